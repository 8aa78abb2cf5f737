/*
 * Builds outgoing mail in wire form and mailto links. Header text passes through StripHeaderBreaks
 * and then plain or encoded-word form, and addresses pass through CleanAddress. BuildMailMessage
 * writes the headers and then either one base64 text body or a multipart/mixed body with the text
 * and one base64 attachment. The attachment's content type and charset come from the file's suffix
 * and bytes.
 */
#include "platform/MailMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

// CR is dropped and LF becomes a blank, so "a\r\nb" becomes "a b".
QString StripHeaderBreaks(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

namespace {

bool plainAscii(const QString &text)
{
    // Tab and every other control character count as not plain, as does anything above '~'.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Base64 encoded words; each word holds whole UTF-8 characters so that a
// reader decoding word by word never sees half a character.
QByteArray encodedWords(const QString &text)
{
    const QByteArray prefix = "=?UTF-8?B?";
    const int maxPayload = 45; // bytes: 60 base64 characters, 72 with the frame
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        QString ch(text.at(i));
        // A surrogate pair stays together; a lone high surrogate at the end goes on its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        const QByteArray bytes = ch.toUtf8();
        // A character is never split across words, so a word may carry fewer than 45 bytes; an
        // empty text gives an empty result.
        if (chunk.size() + bytes.size() > maxPayload) {
            words << prefix + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << prefix + chunk.toBase64() + "?=";
    // CRLF plus a blank folds the header, so each word starts a continuation line.
    return words.join("\r\n ");
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Base64 is cut into lines of 76 characters, each ended by CRLF.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// The charset a text attachment is written in. The program's published
// pages are Windows-1252 and say so in their meta tag; a mail program takes
// the MIME header's charset over the page's own, so claiming UTF-8 for them
// would turn every umlaut of a start list into a replacement character.
QByteArray textCharset(const QByteArray &bytes, bool html)
{
    if (html) {
        static const QRegularExpression meta(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        // Only the first 4096 bytes are searched, read as Latin-1 so that every byte maps to one
        // character.
        const QRegularExpressionMatch m = meta.match(QString::fromLatin1(bytes.left(4096)));
        if (m.hasMatch())
            return m.captured(1).toLatin1();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are taken as windows-1252; pure ASCII counts as UTF-8.
    return utf8.hasError() ? QByteArrayLiteral("windows-1252") : QByteArrayLiteral("UTF-8");
}

QByteArray contentType(const QString &file, const QByteArray &bytes)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return "text/html; charset=" + textCharset(bytes, true);
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=" + textCharset(bytes, false);
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

QByteArray rfc2822Date(const QDateTime &date)
{
    const QLocale c = QLocale::c();
    // The offset is in minutes: 3600 s gives 60 and then "+0100", and -5400 s gives -90 and then
    // "-0130".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The C locale gives English day and month names whatever the user's locale.
    return (c.toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

} // namespace

QByteArray EncodeHeaderWord(const QString &text)
{
    const QString clean = StripHeaderBreaks(text);
    // ASCII text holding "=?" is still encoded, so that a reader never takes it for an encoded
    // word.
    if (plainAscii(clean) && !clean.contains(QLatin1String("=?")))
        return clean.toLatin1();
    return encodedWords(clean);
}

QString CleanAddress(const QString &address)
{
    QString out;
    for (QChar c : address)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('<') && c != QLatin1Char('>')
            && !c.isSpace())
            out += c;
    return out;
}

QByteArray FormatMailbox(const QString &name, const QString &address)
{
    const QByteArray addr = "<" + CleanAddress(address).toUtf8() + ">";
    const QString clean = StripHeaderBreaks(name).trimmed();
    if (clean.isEmpty())
        return addr;
    if (!plainAscii(clean))
        return encodedWords(clean) + " " + addr;
    // A name with any of these characters is sent as a quoted string.
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool quote = false;
    for (QChar c : clean)
        quote = quote || specials.contains(c);
    if (!quote)
        return clean.toLatin1() + " " + addr;
    QString escaped = clean;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return "\"" + escaped.toLatin1() + "\" " + addr;
}

bool BuildMailMessage(const MailMessage &message, QByteArray &out, QString *error, const QDateTime &date)
{
    QByteArray attachment;
    if (!message.attachment.isEmpty()) {
        QFile file(message.attachment);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        attachment = file.readAll();
    }
    const QByteArray from = CleanAddress(message.from).toUtf8();
    const QByteArray boundary = "=_Pendrix_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    QString body = message.body;
    // Both steps together turn CRLF and lone LF into CRLF without doubling CR; a lone CR stays as
    // it is.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));

    out.clear();
    out += "From: <" + from + ">\r\n";
    out += "To: " + FormatMailbox(message.toName, message.to) + "\r\n";
    out += "Subject: " + EncodeHeaderWord(message.subject) + "\r\n";
    out += "Date: " + rfc2822Date(date) + "\r\n";
    // The Message-ID domain is the sender's address from '@' onward, '@' included; without '@' the
    // fixed "@pendrix" stands in its place.
    const qsizetype at = from.indexOf('@');
    out += "Message-ID: <" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "."
           + QByteArray::number(date.toMSecsSinceEpoch()) + (at >= 0 ? from.mid(at) : QByteArray("@pendrix"))
           + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Without an attachment the message is a single text part, and no boundary is written.
    if (message.attachment.isEmpty()) {
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(body.toUtf8());
        return true;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(body.toUtf8());
    const QString fileName = QFileInfo(message.attachment).fileName();
    QByteArray nameParam = EncodeHeaderWord(fileName);
    // Folding and quotes are removed so that the encoded words fit inside the quoted name and
    // filename parameters.
    nameParam.replace("\r\n ", "");
    nameParam.replace('"', "");
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + contentType(fileName, attachment) + "; name=\"" + nameParam + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + nameParam + "\"\r\n\r\n";
    out += base64Lines(attachment);
    out += "--" + boundary + "--\r\n";
    return true;
}

QString BuildMailTo(MailToField field, const QStringList &addresses)
{
    QString text = field == MailToField::To   ? QStringLiteral("mailto:")
                   : field == MailToField::CC ? QStringLiteral("mailto:?CC=")
                                              : QStringLiteral("mailto:?BCC=");
    for (const QString &address : addresses)
        text += QString::fromLatin1(QUrl::toPercentEncoding(CleanAddress(address), "@")) + QLatin1Char(',');
    return text;
}
