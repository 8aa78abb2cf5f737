/*
 * Converts between Windows-1252 bytes and Unicode. Bytes 0x00..0x7F and 0xA0..0xFF share their
 * code point with Unicode, and only 0x80..0x9F go through `kHighBlock`. For example, 0x41 becomes
 * U+0041 and 0xE9 becomes U+00E9.
 */
#include "platform/Win1252.h"

#include <array>

namespace {

// 0x80..0x9F; the unassigned bytes keep their C1 control code.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

namespace Win1252 {

QChar toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighBlock[byte - 0x80]);
    return QChar(char16_t(byte));
}

int fromUnicode(QChar c)
{
    const char16_t u = c.unicode();
    // Code points outside the directly mapped ranges are searched in `kHighBlock`, and a hit at
    // index i gives byte 0x80 + i.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < int(kHighBlock.size()); ++i)
        if (kHighBlock[i] == u)
            return 0x80 + i;
    return -1;
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = fromUnicode(c);
        // A character with no byte becomes a single '?', so the output has one byte per UTF-16
        // unit of the input.
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(toUnicode(static_cast<unsigned char>(b)));
    return out;
}

} // namespace Win1252
