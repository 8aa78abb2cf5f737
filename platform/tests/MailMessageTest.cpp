#include "platform/MailMessage.h"

#include <gtest/gtest.h>

TEST(MailMessage, HeaderWords)
{
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"Ergebnisse", "Ergebnisse"},
        {"Zeile\r\nBcc: x@y", "Zeile Bcc: x@y"},
        {"Grüße", "=?UTF-8?B?R3LDvMOfZQ==?="},
        {"=?UTF-8?B?eA==?=", "=?UTF-8?B?PT9VVEYtOD9CP2VBPT0/PQ==?="}, // a text that looks encoded stays itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeHeaderWord(QString::fromUtf8(c.text)), QByteArray(c.expected)) << c.text;
}

TEST(MailMessage, LongNonAsciiTextIsSplitIntoShortWords)
{
    const QByteArray encoded = EncodeHeaderWord(QString(60, QChar(0x00fc)) + QStringLiteral("€"));
    for (const QByteArray &line : encoded.split('\n')) {
        EXPECT_LE(line.trimmed().size(), 75);
        EXPECT_TRUE(line.trimmed().startsWith("=?UTF-8?B?"));
    }
    QString back;
    for (const QByteArray &line : encoded.split('\n'))
        back += QString::fromUtf8(QByteArray::fromBase64(line.trimmed().mid(10).chopped(2)));
    EXPECT_EQ(back, QString(60, QChar(0x00fc)) + QStringLiteral("€"));
}

TEST(MailMessage, Mailboxes)
{
    EXPECT_EQ(FormatMailbox("Anna", "a@b.de"), "Anna <a@b.de>");
    EXPECT_EQ(FormatMailbox("Müller, Anna", "a@b.de"), "=?UTF-8?B?TcO8bGxlciwgQW5uYQ==?= <a@b.de>");
    EXPECT_EQ(FormatMailbox("Lauf \"Nord\", e.V.", "a@b.de"), "\"Lauf \\\"Nord\\\", e.V.\" <a@b.de>");
    EXPECT_EQ(FormatMailbox("X\r\nBcc: z@z", "a@b.de\r\n>"), "\"X Bcc: z@z\" <a@b.de>");
    EXPECT_EQ(FormatMailbox("", " a@b.de "), "<a@b.de>");
}

TEST(MailMessage, MailToLinks)
{
    const QStringList addresses = {"anna@ol-nord.de", "b&c@x.de", "d?e@x.de", "f@x.de\r\nbody=x"};
    EXPECT_EQ(BuildMailTo(MailToField::BCC, addresses.mid(0, 1)), "mailto:?BCC=anna@ol-nord.de,");
    EXPECT_EQ(BuildMailTo(MailToField::CC, addresses), "mailto:?CC=anna@ol-nord.de,b%26c@x.de,d%3Fe@x.de,f@x.debody%3Dx,");
    EXPECT_EQ(BuildMailTo(MailToField::To, {}), "mailto:");
}

TEST(MailMessage, MissingAttachmentFails)
{
    QByteArray out;
    QString error;
    EXPECT_FALSE(BuildMailMessage({"a@b.de", "X", "x@y.de", "s", "t", "/nicht/da.htm"}, out, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(BuildMailMessage({"a@b.de", "X", "x@y.de", "s", "t", QString()}, out, &error));
    EXPECT_TRUE(out.contains("\r\nSubject: s\r\n"));
}
