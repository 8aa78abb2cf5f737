#pragma once

#include "core/TextUtil.h"

#include <QString>

// Text helpers of the report renderers. Filling to a column width and the
// date line are the shared text helpers; the renderers name them here.
namespace reports {

using ::NowText;
using ::PadText;

} // namespace reports

// The short product text the printed page header and the text-file header show;
// set by the main window at start-up.
QString ProductLine();
void SetProductLine(const QString &text);
