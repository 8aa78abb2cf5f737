#pragma once

#include <QString>

class QIODevice;

// Text builders of the IOF XML 2.0.3 writers (entry, start and result lists).
// The lists are written piece by piece as plain text; every value and
// attribute value goes through XMLEscape. The documents declare ISO-8859-1,
// so whoever writes the text to a file writes it as Latin-1 bytes: XMLEscape
// has already turned every character outside Latin-1 into a character
// reference.

// The document head: XML declaration, DOCTYPE with the IOF DTD, the root
// start tag and the IOFVersion element, joined by CR LF (none after the last).
QString XMLHeader(const QString &rootName);

QString XMLStartTag(const QString &name);
QString XMLEndTag(const QString &name);
QString XMLEndTag2(const QString &name);
// <name>escaped value</name>
QString XMLElement(const QString &name, const QString &value);
// <name attribute="escaped value"/>
QString XMLEmptyElementAttr(const QString &name, const QString &attribute, const QString &value);
// <name attribute="escaped value">
QString XMLStartTagAttr(const QString &name, const QString &attribute, const QString &value);
// <name a1="v1" a2="v2" a3="v3">
QString XMLStartTagAttr3(const QString &name, const QString &attribute1, const QString &attribute2,
                         const QString &attribute3, const QString &value1, const QString &value2,
                         const QString &value3);

// & < > and " as entity references; characters outside ISO-8859-1 as
// numeric character references (&#8364; for the euro sign). Characters XML
// 1.0 forbids (control characters other than tab, CR and LF, half surrogate
// pairs, U+FFFE and U+FFFF) are dropped.
QString XMLEscape(const QString &text);

// The CountryId element for a country code, followed by CR LF: the code in
// upper case when it is one of the IOF codes, else "other".
QString XMLCountry(const QString &code);

// SportIdent code numbers 31 and above are controls; 30 and below belong to
// special stations (start, finish, clear, check).
bool IsControlCode(int code);

// Writes the pieces of a list to a file as lines of Latin-1 bytes, each ended
// by CR LF. A list with one line missing is worse than none: after the first
// write that fails nothing more is written and ok() stays false.
class TXMLLineWriter
{
public:
    explicit TXMLLineWriter(QIODevice &file, bool ok = true) : m_file(file), m_ok(ok) {}
    void put(const QString &piece);
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

private:
    QIODevice &m_file;
    bool m_ok;
};
