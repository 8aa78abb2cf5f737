#include "core/XMLImport.h"

#include "core/FileUtil.h"
#include "platform/Win1252.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

XMLImportFileError::XMLImportFileError(const QString &fileName)
    : std::runtime_error(("Die Datei " + fileName + " kann nicht geschrieben werden.").toStdString())
{
}

TXMLImport::TXMLImport()
    : m_tempFileName(MakeTempName() + QStringLiteral(".txt"))
{
    TXMLImport::Start();
}

TXMLImport::~TXMLImport()
{
    m_tempFile.close();
    QFile::remove(m_tempFileName);
}

void TXMLImport::Start()
{
    m_ignored.clear();
    m_rootName = QStringLiteral("Unknown");
    m_tempFile.close();
    m_tempFile.setFileName(m_tempFileName);
    if (!m_tempFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::Finish()
{
    if (!m_tempFile.isOpen())
        return;
    const bool ok = m_tempFile.flush();
    m_tempFile.close();
    if (!ok || m_tempFile.error() != QFileDevice::NoError)
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::XmlProlog(const QString &version, const QString &encoding, int standalone)
{
    m_version = version;
    m_encoding = encoding;
    m_standalone = standalone;
}

void TXMLImport::PI(const QString &, const QString &) {}
void TXMLImport::StartTag(const QString &, const QXmlStreamAttributes &) {}
void TXMLImport::EndTag(const QString &) {}
void TXMLImport::EmptyTag(const QString &, const QXmlStreamAttributes &) {}
void TXMLImport::Comment(const QString &) {}
void TXMLImport::Content(const QString &) {}
void TXMLImport::DtdRead(const QString &rootName) { m_rootName = rootName; }

void TXMLImport::WriteLine(const QString &line)
{
    const QByteArray bytes = Win1252::encode(line) + "\r\n";
    if (!m_tempFile.isOpen() || m_tempFile.write(bytes) != bytes.size())
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::AddIgnoredName(const QString &name)
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_ignored.begin(), m_ignored.end(), name, less);
    if (it != m_ignored.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    m_ignored.insert(it, name);
}

bool TXMLImport::IsIgnoredName(const QString &name) const
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_ignored.begin(), m_ignored.end(), name, less);
    return it != m_ignored.end() && it->compare(name, Qt::CaseInsensitive) == 0;
}

bool TXMLImport::ParseFile(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return Parse(file, error);
}

namespace {

// The encoding named in the XML declaration at the start of the bytes, in
// lower case; empty when there is none.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.mid(start, 5) != "<?xml")
        return {};
    const qsizetype end = bytes.indexOf("?>", start);
    if (end < 0)
        return {};
    static const QRegularExpression pattern(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(bytes.mid(start, end - start)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// Offset of the first byte that is no part of a well-formed UTF-8 sequence;
// -1 when all are.
qsizetype firstBadUtf8(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int more = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, code = c & 0x07, least = 0x10000;
        } else {
            return i;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (b[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

int lineAt(const QByteArray &bytes, qsizetype offset)
{
    return int(std::count(bytes.cbegin(), bytes.cbegin() + offset, '\n')) + 1;
}

// What the pre-scan found that the stream reader must not be given.
enum class Crowding { None, StartTag, DeclaredAttributes, ParameterEntity };
struct Crowded
{
    Crowding kind = Crowding::None;
    qsizetype at = -1; // offset of the tag, the declaration or the reference
};

// The first place where the reader would be kept busy for minutes, in one
// pass over the text: a start tag with more than `limit` attributes, an
// internal subset whose attribute-list declarations declare more than
// `limit` attributes in all, or a parameter-entity reference in the internal
// subset. The stream reader checks each attribute of a tag against all
// before it, and each declared attribute against all declared before it,
// whatever their elements; a parameter entity would bring in declarations
// this scan cannot count (character references spell them). No list this
// program reads declares anything or has more than a handful of attributes.
// Comments, CDATA sections and processing instructions are skipped; an
// equals sign inside a quoted value is no attribute.
Crowded crowdedMarkup(QStringView text, int limit)
{
    const qsizetype n = text.size();
    const auto past = [&](qsizetype from, QStringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    const auto nameStart = [](QChar c) { return c.isLetter() || c == u'_' || c == u':' || c.unicode() >= 0x80; };
    qsizetype i = text.indexOf(u'<');
    while (i >= 0 && i < n) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u"<!--")) {
            i = past(i + 4, u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = past(i + 9, u"]]>");
        } else if (rest.startsWith(u"<?")) {
            i = past(i + 2, u"?>");
        } else if (rest.startsWith(u"<!")) {
            // A declaration: its end is the first '>' outside quotes and
            // outside the internal subset, whose comments and instructions
            // may hold anything. In an attribute-list declaration each
            // declared attribute ends in its default: a quoted value (also
            // after #FIXED), #REQUIRED or #IMPLIED.
            qsizetype j = i + 2;
            int subset = 0;
            int declared = 0;
            qsizetype attlist = -1; // the attribute-list declaration being read
            QChar quote;
            for (; j < n; ++j) {
                const QChar c = text[j];
                if (!quote.isNull()) {
                    if (c == quote) {
                        quote = QChar();
                        if (attlist >= 0 && ++declared > limit)
                            return {Crowding::DeclaredAttributes, attlist};
                    }
                } else if (subset > 0 && text.sliced(j).startsWith(u"<!--")) {
                    j = past(j + 4, u"-->") - 1;
                } else if (subset > 0 && text.sliced(j).startsWith(u"<?")) {
                    j = past(j + 2, u"?>") - 1;
                } else if (subset > 0 && text.sliced(j).startsWith(u"<!ATTLIST")) {
                    attlist = j;
                    j += 8;
                } else if (attlist >= 0
                           && (text.sliced(j).startsWith(u"#REQUIRED") || text.sliced(j).startsWith(u"#IMPLIED"))) {
                    if (++declared > limit)
                        return {Crowding::DeclaredAttributes, attlist};
                    ++j;
                } else if (subset > 0 && c == u'%' && j + 1 < n && nameStart(text[j + 1])) {
                    return {Crowding::ParameterEntity, j};
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'[') {
                    ++subset;
                } else if (c == u']') {
                    subset = std::max(0, subset - 1);
                } else if (c == u'>') {
                    attlist = -1;
                    if (subset == 0)
                        break;
                }
            }
            i = j + 1;
        } else if (rest.startsWith(u"</")) {
            i = past(i + 2, u">");
        } else {
            int attributes = 0;
            QChar quote;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                const QChar c = text[j];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > limit)
                        return {Crowding::StartTag, i};
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
            i = j < n && text[j] == u'<' ? j : j + 1;
        }
        if (i < n)
            i = text.indexOf(u'<', i);
    }
    return {};
}

} // namespace

bool TXMLImport::Parse(QIODevice &device, QString *error)
{
    // The encodings that files of this field come in are decoded here, not
    // by the stream reader: files that declare ISO-8859-1 come from Windows
    // programs and hold the Windows-1252 letters in 0x80-0x9F (the reader
    // would turn the euro sign into a control character), and the reader
    // reports a byte that is bad in UTF-8 on the first line whatever line
    // it stands on. Anything else (UTF-16, other code pages) is left to the
    // reader as it comes.
    const QByteArray bytes = device.readAll();
    const QByteArray encoding = declaredEncoding(bytes);
    const bool utf16 = bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")
                       || (bytes.size() >= 2 && (bytes[0] == 0 || bytes[1] == 0));
    QString text;
    bool decoded = false;
    if (!utf16) {
        if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "iso_8859-1" || encoding == "l1"
            || encoding == "windows-1252" || encoding == "cp1252") {
            text = Win1252::decode(bytes);
            decoded = true;
        } else if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii"
                   || encoding == "ascii") {
            const bool ascii = encoding == "us-ascii" || encoding == "ascii";
            qsizetype bad = -1;
            if (ascii) {
                const auto it = std::find_if(bytes.cbegin(), bytes.cend(), [](char c) { return c & 0x80; });
                bad = it == bytes.cend() ? -1 : it - bytes.cbegin();
            } else {
                bad = firstBadUtf8(bytes);
            }
            if (bad >= 0) {
                if (error)
                    *error = QStringLiteral("Zeichen ist in der Kodierung %1 nicht gültig (%2)")
                                 .arg(QString::fromLatin1(encoding.isEmpty() ? QByteArray("utf-8") : encoding).toUpper())
                                 .arg(lineAt(bytes, bad));
                return false;
            }
            text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
            decoded = true;
        }
    }
    // Crowded markup is refused before the reader meets it.
    // Its markup is ASCII in every encoding that is not UTF-16.
    {
        QString other;
        if (!decoded && utf16) {
            const auto bom = QStringConverter::encodingForData(bytes);
            QStringDecoder decoder(bom ? *bom : bytes.at(0) == 0 ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
            other = decoder(bytes);
        } else if (!decoded) {
            other = QString::fromLatin1(bytes);
        }
        const QStringView markup = decoded ? QStringView(text) : QStringView(other);
        const Crowded crowded = crowdedMarkup(markup, kMaxAttributes);
        if (crowded.kind != Crowding::None) {
            if (error) {
                const qsizetype line = std::count(markup.cbegin(), markup.cbegin() + crowded.at, u'\n') + 1;
                switch (crowded.kind) {
                case Crowding::StartTag:
                    *error = QStringLiteral("Element mit mehr als %1 Attributen: die Datei ist beschädigt (%2)")
                                 .arg(kMaxAttributes)
                                 .arg(line);
                    break;
                case Crowding::DeclaredAttributes:
                    *error = QStringLiteral("Dokumenttyp deklariert mehr als %1 Attribute: die Datei ist beschädigt (%2)")
                                 .arg(kMaxAttributes)
                                 .arg(line);
                    break;
                default:
                    *error = QStringLiteral("Parameter-Entität im Dokumenttyp: die Datei wird nicht gelesen (%1)").arg(line);
                    break;
                }
            }
            return false;
        }
    }

    QBuffer raw;
    raw.setData(bytes);
    raw.open(QIODevice::ReadOnly);

    // No entity resolver is set: QXmlStreamReader then neither loads the
    // external DTD nor expands an external entity; such a reference arrives
    // as an EntityReference token and is dropped below.
    QXmlStreamReader xml;
    if (decoded)
        xml.addData(text);
    else
        xml.setDevice(&raw);
    bool pending = false; // a start tag waits to learn whether the element is empty
    QString pendingName;
    QXmlStreamAttributes pendingAttributes;
    qint64 pendingOffset = 0;

    const auto flushPending = [&] {
        if (pending) {
            pending = false;
            StartTag(pendingName, pendingAttributes);
        }
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && pending) {
            // <x/> ends where its start tag ended; <x></x> reads on to "</x>".
            pending = false;
            if (xml.characterOffset() == pendingOffset) {
                EmptyTag(pendingName, pendingAttributes);
            } else {
                StartTag(pendingName, pendingAttributes);
                EndTag(xml.name().toString());
            }
            continue;
        }
        if (token == QXmlStreamReader::Characters && xml.isWhitespace())
            continue; // indentation between elements
        flushPending();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            XmlProlog(xml.documentVersion().toString(), xml.documentEncoding().toString(),
                      xml.isStandaloneDocument() ? 1 : 0);
            break;
        case QXmlStreamReader::DTD:
            DtdRead(xml.dtdName().toString());
            break;
        case QXmlStreamReader::StartElement:
            pending = true;
            pendingName = xml.name().toString();
            pendingAttributes = xml.attributes();
            pendingOffset = xml.characterOffset();
            break;
        case QXmlStreamReader::EndElement:
            EndTag(xml.name().toString());
            break;
        case QXmlStreamReader::Characters:
            Content(xml.text().toString());
            break;
        case QXmlStreamReader::Comment:
            Comment(xml.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            PI(xml.processingInstructionTarget().toString(), xml.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    flushPending();
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    return true;
}
