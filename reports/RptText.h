#pragma once

#include <QString>

// The short product text the printed page header and the text-file header show;
// set by the main window at start-up.
QString ProductLine();
void SetProductLine(const QString &text);
