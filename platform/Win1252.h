#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 ("ANSI") text, the encoding of every file other programs read:
// INI files, WK.CFG, layouts, exchange files, text lists.
namespace Win1252 {

// Characters that have no Windows-1252 byte become '?'.
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

// The Unicode character of one byte (the five unassigned bytes map to U+0081 etc.).
QChar toUnicode(unsigned char byte);
// The byte of one character, or -1 when the character has none.
int fromUnicode(QChar c);

} // namespace Win1252
