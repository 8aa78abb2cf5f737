#pragma once

#include <QByteArray>
#include <QString>

// SportIdent card 6 stores its personal data in the DOS code page 850.
// Every byte has a character; bytes below 0x80 are ASCII (zero bytes included).
QString Cp850ToUnicode(const QByteArray &bytes);
