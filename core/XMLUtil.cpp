/*
 * Builds the text pieces of the IOF XML lists: tags, elements and attributes are joined from
 * strings, and every value goes through XMLEscape so the result holds Latin-1 characters only.
 * TXMLLineWriter then writes each piece as Latin-1 bytes with CR LF appended and stops at its
 * first failed write.
 */
#include "core/XMLUtil.h"

#include <QIODevice>
#include <QSet>
#include <QStringList>

namespace {
const QString CRLF = QStringLiteral("\r\n");

// The country codes the IOF DTD allows besides "other".
const QSet<QString> &countryCodes()
{
    // Built once, on first use; the space-separated list becomes a set for constant-time lookup.
    static const QSet<QString> codes = [] {
        const QStringList list = QStringLiteral(
            "ARG AUS AUT BEL BLR BRA BUL CAN CHI CHN COL CRO CUB CZE DEN ECU ESP EST FIN FRA "
            "GBR GER GRE HKG HUN INA IND IRL ISR ITA JAM JPN KAZ KOR LAT LTU MAS MDA MKD NED "
            "NOR NZL PAK POL POR PRK ROM RSA RUS SLO SUI SVK SWE TPE UKR URU USA VEN YOG")
                                     .split(' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return codes;
}

QString attribute(const QString &name, const QString &value)
{
    // The value is escaped, so a double quote in it becomes &quot; and cannot end the attribute
    // early; the name is not escaped.
    return name + QStringLiteral("=\"") + XMLEscape(value) + QLatin1Char('"');
}
} // namespace

QString XMLHeader(const QString &rootName)
{
    // No CR LF after the IOFVersion element: TXMLLineWriter::put ends that piece with its own, as
    // it does every piece.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + CRLF
           + QStringLiteral("<!DOCTYPE ") + rootName + QStringLiteral(" SYSTEM \"IOFdata.dtd\">") + CRLF
           + QLatin1Char('<') + rootName + QLatin1Char('>') + CRLF
           + QStringLiteral("<IOFVersion version=\"2.0.3\" />");
}

QString XMLStartTag(const QString &name) { return QLatin1Char('<') + name + QLatin1Char('>'); }

QString XMLEndTag(const QString &name) { return QStringLiteral("</") + name + QLatin1Char('>'); }

QString XMLEndTag2(const QString &name) { return XMLEndTag(name); }

QString XMLElement(const QString &name, const QString &value)
{
    return XMLStartTag(name) + XMLEscape(value) + XMLEndTag(name);
}

QString XMLEmptyElementAttr(const QString &name, const QString &attr, const QString &value)
{
    return QLatin1Char('<') + name + QLatin1Char(' ') + attribute(attr, value) + QStringLiteral("/>");
}

QString XMLStartTagAttr(const QString &name, const QString &attr, const QString &value)
{
    return QLatin1Char('<') + name + QLatin1Char(' ') + attribute(attr, value) + QLatin1Char('>');
}

QString XMLStartTagAttr3(const QString &name, const QString &attribute1, const QString &attribute2,
                         const QString &attribute3, const QString &value1, const QString &value2,
                         const QString &value3)
{
    return QLatin1Char('<') + name + QLatin1Char(' ') + attribute(attribute1, value1) + QLatin1Char(' ')
           + attribute(attribute2, value2) + QLatin1Char(' ') + attribute(attribute3, value3) + QLatin1Char('>');
}

QString XMLEscape(const QString &text)
{
    QString out;
    // Most text needs few or no references, so its own size plus a little room usually avoids
    // regrowing.
    out.reserve(text.size() + 8);
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        const QChar c = *it;
        // The four markup characters are replaced before the range checks below, for example "A&B"
        // gives "A&amp;B".
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); continue;
        case '<': out += QStringLiteral("&lt;"); continue;
        case '>': out += QStringLiteral("&gt;"); continue;
        case '"': out += QStringLiteral("&quot;"); continue;
        default: break;
        }
        // XML 1.0 has no way at all to hold these, not even as a reference:
        // one of them in a name would make the whole list unreadable for
        // every parser, so it is left out.
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // Latin-1 characters such as ü (U+00FC) are kept as they are, since the declared encoding
        // has a byte for each.
        if (u <= 0xFF) {
            out += c;
            continue;
        }
        // A character beyond Latin-1 has no byte in the declared encoding.
        char32_t code = u;
        // A surrogate pair is read as one code point and both halves are consumed: U+1F600 becomes
        // &#128512;.
        if (c.isHighSurrogate()) {
            if (it + 1 == text.cend() || !(it + 1)->isLowSurrogate())
                continue; // half a pair names no character
            code = QChar::surrogateToUcs4(c, *(it + 1));
            ++it;
        } else if (c.isLowSurrogate()) {
            continue;
        }
        // The reference is written in decimal, so the euro sign U+20AC gives &#8364;.
        out += QStringLiteral("&#") + QString::number(quint32(code)) + QLatin1Char(';');
    }
    return out;
}

QString XMLCountry(const QString &code)
{
    // Letter case of the input does not matter: "ger" becomes "GER"; an empty or unknown code
    // gives "other".
    const QString upper = code.toUpper();
    const QString value = countryCodes().contains(upper) ? upper : QStringLiteral("other");
    return XMLEmptyElementAttr(QStringLiteral("CountryId"), QStringLiteral("value"), value) + CRLF;
}

bool IsControlCode(int code) { return code >= 31; }

void TXMLLineWriter::put(const QString &piece)
{
    if (!m_ok)
        return;
    // CR LF is added to every piece here; the pieces must already be Latin-1 only, as XMLEscape
    // makes them.
    const QByteArray bytes = piece.toLatin1() + "\r\n";
    // A short write counts as a failure just like an error return of -1, and m_ok then stays false
    // for every later put.
    m_ok = m_file.write(bytes) == bytes.size();
}
