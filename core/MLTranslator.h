#pragma once

#include <QString>

class QWidget;

// The global translator's lookup of a German text; the trimmed text with its
// line-break marks expanded while no translator exists.
QString MLTranslate(const QString &text);

// Translates every caption of a form; nothing while no translator exists.
void MLTranslateForm(QWidget *form);

// Every "\\n" mark (backslash, backslash, n) becomes CR LF.
QString ExpandLineBreaks(const QString &text);

// Every "&" removed.
QString RemoveAmpersands(const QString &text);
