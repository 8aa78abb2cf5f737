/*
 * Tests the Win1252 codec: all 256 bytes survive decode then encode, chosen bytes from the
 * 0x80–0x9F block and the Latin-1 range map both ways, and a character outside the code page
 * encodes as '?'.
 */
#include "platform/Win1252.h"

#include <gtest/gtest.h>

TEST(Win1252, RoundTripOfEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(Win1252::encode(Win1252::decode(all)), all);
}

TEST(Win1252, HighBlockAndLatin1)
{
    const struct { unsigned char byte; char16_t unicode; } cases[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0x81, 0x0081},
        {0xC4, 0x00C4}, {0xFC, 0x00FC}, {0xDF, 0x00DF}, {0xA6, 0x00A6},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Win1252::toUnicode(c.byte).unicode(), c.unicode);
        EXPECT_EQ(Win1252::fromUnicode(QChar(c.unicode)), c.byte);
    }
    // The CJK character has no byte in the code page, so it becomes '?'.
    EXPECT_EQ(Win1252::encode(QStringLiteral("M\u00fcller \u20ac \u4e2d")), QByteArray("M\xfcller \x80 ?"));
}
