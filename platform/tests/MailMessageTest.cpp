/*
 * Checks the mail text helpers: header words stay as they are when plain ASCII and otherwise
 * become UTF-8 base64 encoded words, and line breaks become spaces so a value cannot start a new
 * header. Mailboxes and mailto links are built from names and addresses, and BuildMailMessage
 * fails on a missing attachment and names the attachment's charset after its bytes.
 */
#include "platform/MailMessage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MailMessage, HeaderWords)
{
    struct Case
    {
        const char *text;
        const char *expected;
    };
    // "Zeile\r\nBcc: x@y" keeps one line, with the CRLF turned into one space; a text that already
    // looks like an encoded word is encoded again, so a receiver shows it as typed.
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
    // 61 non-ASCII characters, more than one encoded word of at most 75 characters can hold.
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
    // A plain name is left unquoted.
    EXPECT_EQ(FormatMailbox("Anna", "a@b.de"), "Anna <a@b.de>");
    EXPECT_EQ(FormatMailbox("Müller, Anna", "a@b.de"), "=?UTF-8?B?TcO8bGxlciwgQW5uYQ==?= <a@b.de>");
    // A name with a comma or quotes is quoted, with the inner quotes escaped by backslashes.
    EXPECT_EQ(FormatMailbox("Lauf \"Nord\", e.V.", "a@b.de"), "\"Lauf \\\"Nord\\\", e.V.\" <a@b.de>");
    // CR and LF in the name become spaces; in the address they are dropped along with the ">".
    EXPECT_EQ(FormatMailbox("X\r\nBcc: z@z", "a@b.de\r\n>"), "\"X Bcc: z@z\" <a@b.de>");
    // With no name, only the trimmed address in angle brackets is left.
    EXPECT_EQ(FormatMailbox("", " a@b.de "), "<a@b.de>");
}

TEST(MailMessage, MailToLinks)
{
    const QStringList addresses = {"anna@ol-nord.de", "b&c@x.de", "d?e@x.de", "f@x.de\r\nbody=x"};
    // Every address is followed by a comma, the last one too.
    EXPECT_EQ(BuildMailTo(MailToField::BCC, addresses.mid(0, 1)), "mailto:?BCC=anna@ol-nord.de,");
    // "&", "?" and "=" are percent-encoded, and the CR and LF are dropped, so no address can add a
    // parameter.
    EXPECT_EQ(BuildMailTo(MailToField::CC, addresses), "mailto:?CC=anna@ol-nord.de,b%26c@x.de,d%3Fe@x.de,f@x.debody%3Dx,");
    EXPECT_EQ(BuildMailTo(MailToField::To, {}), "mailto:");
}

TEST(MailMessage, MissingAttachmentFails)
{
    QByteArray out;
    QString error;
    // The sixth field is the attachment path; a path that does not exist fails the build and fills
    // in the error text.
    EXPECT_FALSE(BuildMailMessage({"a@b.de", "X", "x@y.de", "s", "t", "/nicht/da.htm"}, out, &error));
    EXPECT_FALSE(error.isEmpty());
    // An empty attachment path means no attachment, and the build succeeds.
    EXPECT_TRUE(BuildMailMessage({"a@b.de", "X", "x@y.de", "s", "t", QString()}, out, &error));
    EXPECT_TRUE(out.contains("\r\nSubject: s\r\n"));
}

// The attachment's MIME type names the charset the file is really written
// in: a page's own meta charset, else UTF-8 when the bytes are UTF-8, else
// Windows-1252. A mail program believes the header, not the page.
TEST(MailMessage, AttachmentCharsetFollowsTheFile)
{
    struct Case
    {
        const char *file;
        QByteArray bytes;
        const char *type;
    };
    const std::vector<Case> cases = {
        {"verein_1.htm",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
         "<body>B\xf6hm</body></html>",
         "text/html; charset=windows-1252"},
        {"seite.html", "<html><head><meta charset=\"utf-8\"></head><body>B\xc3\xb6hm</body></html>",
         "text/html; charset=utf-8"},
        {"ohne.htm", "<html><body>B\xc3\xb6hm</body></html>", "text/html; charset=UTF-8"},
        {"alt.htm", "<html><body>B\xf6hm</body></html>", "text/html; charset=windows-1252"},
        {"liste.txt", "Gr\xfc\xdf" "e", "text/plain; charset=windows-1252"},
        {"liste2.txt", "Gr\xc3\xbc\xc3\x9f" "e", "text/plain; charset=UTF-8"},
        {"liste.pdf", "%PDF-1.4 \xe2\xe3", "application/pdf"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QByteArray out;
        ASSERT_TRUE(BuildMailMessage({"a@b.de", "X", "x@y.de", "s", "t", path}, out));
        // The type is followed by the file name as the name parameter.
        EXPECT_TRUE(out.contains("Content-Type: " + QByteArray(c.type) + "; name=\"" + c.file + "\"")) << c.file;
    }
}
