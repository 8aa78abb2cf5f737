#pragma once

#include <QString>

// Text helpers of the report renderers, in their own namespace so they never
// meet a general helper of the same name at link time.
namespace reports {

// Pads or cuts a text to width: alignment 2 right-aligned (a longer text keeps
// its last characters), 1 centred (trimmed, then blanks on both sides, the odd
// one on the right; a longer text keeps its last characters), otherwise left-
// aligned (a longer text keeps its first characters).
QString PadText(const QString &text, int width, int alignment);

// The current weekday abbreviation, date and time in the user's formats.
QString NowText();

} // namespace reports

// The short product text the printed page header and the text-file header show;
// set by the main window at start-up.
QString ProductLine();
void SetProductLine(const QString &text);
