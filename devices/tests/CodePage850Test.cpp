/*
 * Checks Cp850ToUnicode on card holders' names. Each byte string must become the given UTF-8 text,
 * and a zero byte inside the text must survive the conversion.
 */
#include "devices/CodePage850.h"

#include <gtest/gtest.h>

TEST(CodePage850, LettersOfCardHolders)
{
    struct Case
    {
        QByteArray bytes;
        const char *utf8;
    };
    const std::vector<Case> cases = {
        {"Meier", "Meier"},
        {"M\x81ller", "Müller"},
        {"K\x94niz", "Köniz"},
        {"\x8E\x99\x9A\xE1", "ÄÖÜß"},
        {"Jos\x82 \x90", "José É"},
        {"\xB5\xD0\xE0\xF0\xFF", "ÁðÓ\u00AD\u00A0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cp850ToUnicode(c.bytes), QString::fromUtf8(c.utf8)) << c.utf8;
    // Zero bytes stay in the text.
    EXPECT_EQ(Cp850ToUnicode(QByteArray("a\0b", 3)), QString::fromLatin1("a\0b", 3));
}
