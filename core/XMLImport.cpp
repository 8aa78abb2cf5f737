#include "core/XMLImport.h"

#include "core/FileUtil.h"
#include "platform/Win1252.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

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

qsizetype lineAt(QStringView text, qsizetype offset)
{
    return std::count(text.cbegin(), text.cbegin() + offset, u'\n') + 1;
}

// A file of 16- or 32-bit units: told by its byte-order mark, or else by the
// zero bytes around its first character, which is '<' or white space and so
// below 0x80 (XML's own way of telling). Width 1: bytes of some encoding
// that the XML declaration names.
struct Units
{
    int width = 1;
    bool bigEndian = false;
    int mark = 0; // bytes of the byte-order mark
};

Units unitsOf(const QByteArray &b)
{
    if (b.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return {4, true, 4};
    if (b.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return {4, false, 4};
    if (b.startsWith("\xFE\xFF"))
        return {2, true, 2};
    if (b.startsWith("\xFF\xFE"))
        return {2, false, 2};
    if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] != 0)
        return {4, true, 0};
    if (b.size() >= 4 && b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        return {4, false, 0};
    if (b.size() >= 2 && b[0] == 0 && b[1] != 0)
        return {2, true, 0};
    if (b.size() >= 2 && b[0] != 0 && b[1] == 0)
        return {2, false, 0};
    return {};
}

// The text of a file of 16- or 32-bit units up to the first unit that is no
// character (a lone surrogate, beyond U+10FFFF, cut short); `bad` is that
// unit's offset, -1 when there is none.
QString decodeUnits(const QByteArray &bytes, const Units &u, qsizetype &bad)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto unit = [&](qsizetype at) {
        char32_t v = 0;
        for (int k = 0; k < u.width; ++k)
            v |= char32_t(b[at + k]) << (8 * (u.bigEndian ? u.width - 1 - k : k));
        return v;
    };
    // Two bytes a UTF-16 unit; four a UTF-32 character, at most two units.
    QString text(n / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype length = 0;
    bad = -1;
    for (qsizetype i = u.mark; i < n;) {
        if (n - i < u.width) {
            bad = i;
            break;
        }
        const char32_t c = unit(i);
        if (u.width == 4) {
            if (c > 0x10FFFF || QChar::isSurrogate(c)) {
                bad = i;
                break;
            }
            if (QChar::requiresSurrogates(c)) {
                out[length++] = QChar::highSurrogate(c);
                out[length++] = QChar::lowSurrogate(c);
            } else {
                out[length++] = char16_t(c);
            }
            i += 4;
        } else if (QChar::isHighSurrogate(c) && n - i >= 4 && QChar::isLowSurrogate(unit(i + 2))) {
            out[length++] = char16_t(c);
            out[length++] = char16_t(unit(i + 2));
            i += 4;
        } else if (QChar::isSurrogate(c)) {
            bad = i;
            break;
        } else {
            out[length++] = char16_t(c);
            i += 2;
        }
    }
    text.truncate(length);
    return text;
}

// What the pre-scan found that the stream reader must not be given.
enum class Crowding { None, StartTag, DeclaredAttributes, ParameterEntity, EntityCharacters };
struct Crowded
{
    Crowding kind = Crowding::None;
    qsizetype at = -1; // offset of the tag, the declaration or the reference
};

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// An entity's replacement text: its literal value with the character
// references replaced (they are read when the entity is declared, so
// "&#60;b" is a tag once the entity is used); references to other entities
// stay, they are read where the entity is used.
QString replacementText(QStringView literal)
{
    QString out;
    out.reserve(literal.size());
    const qsizetype n = literal.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (literal[i] == u'&' && i + 1 < n && literal[i + 1] == u'#') {
            // The longest reference to a character: "&#x10FFFF;" or "&#1114111;".
            qsizetype end = i + 2;
            while (end < n && end < i + 10 && literal[end] != u';')
                ++end;
            if (end < n && literal[end] == u';') {
                QStringView digits = literal.sliced(i + 2, end - i - 2);
                bool ok = false;
                uint code = 0;
                if (digits.startsWith(u'x'))
                    code = digits.sliced(1).toUInt(&ok, 16);
                else
                    code = digits.toUInt(&ok, 10);
                if (ok && code <= 0x10FFFF) {
                    const char32_t c = code;
                    out += QString::fromUcs4(&c, 1);
                    i = end;
                    continue;
                }
            }
        }
        out += literal[i];
    }
    return out;
}

// The first place where the reader would be kept busy for minutes, in one
// pass over the text:
// - a start tag with more than `limit` attributes. The stream reader checks
//   each attribute of a tag against all before it. An attribute is counted
//   at its equals sign before a quote; an equals sign inside a quoted value
//   is none.
// - an internal subset whose attribute-list declarations declare more than
//   `limit` attributes in all: the reader checks each declared attribute
//   against all declared before it, whatever their elements.
// - a parameter-entity reference in the internal subset: it would bring in
//   declarations this scan cannot count (character references spell them).
// - a reference to a general entity whose text holds such a start tag, also
//   through the entities it refers to in turn: the element arrives at every
//   reference, so the reference counts as the tag.
// - the reference at which all references together have brought more than
//   `entityLimit` characters beyond their own length: a few hundred
//   kilobytes of references to one entity of a few thousand characters of
//   elements make millions of them, while references to letters or short
//   words (declared for the accented letters of names) make the text no
//   longer, however many there are.
// No list this program reads declares anything or has more than a handful
// of attributes. Comments, CDATA sections and processing instructions are
// skipped.
class MarkupCount
{
public:
    MarkupCount(int limit, qint64 entityLimit) : m_limit(limit), m_entityLimit(entityLimit) {}

    Crowded document(QStringView text) { return scan(text); }

private:
    struct Entity
    {
        QString text;      // the replacement text
        QStringList refs;  // the entities its text refers to, each time it does
        bool crowded = false; // a crowded start tag in it or in what it refers to
        qint64 chars = 0;     // the characters one reference brings, all in
        bool busy = false, done = false;
    };
    static constexpr qint64 Plenty = qint64(1) << 60; // sums stop here, far above any limit

    Crowded scan(QStringView text);
    Crowded reference(QStringView name, qsizetype at);
    const Entity *facts(const QString &name);

    int m_limit;
    qint64 m_entityLimit;
    qint64 m_brought = 0;            // by the document's references so far
    QHash<QString, Entity> m_entities;
    QStringList *m_refs = nullptr;   // while an entity's text is scanned: its references
};

// The document, or an entity's text (m_refs set): its references are only
// collected then, and declarations in it declare nothing.
Crowded MarkupCount::scan(QStringView text)
{
    const int limit = m_limit;
    const qsizetype n = text.size();
    const auto past = [&](qsizetype from, QStringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    // The next markup or reference at or after `from`.
    const auto next = [&](qsizetype from) {
        for (; from < n; ++from)
            if (text[from] == u'<' || text[from] == u'&')
                return from;
        return n;
    };
    const auto nameStart = [](QChar c) { return c.isLetter() || c == u'_' || c == u':' || c.unicode() >= 0x80; };
    qsizetype i = next(0);
    while (i < n) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u'&')) {
            // A reference in the content. A character reference is text.
            qsizetype end = i + 1;
            while (end < n && text[end] != u';' && text[end] != u'<' && text[end] != u'&' && !isSpace(text[end]))
                ++end;
            if (end < n && text[end] == u';' && end > i + 1 && text[i + 1] != u'#') {
                const Crowded c = reference(text.sliced(i + 1, end - i - 1), i);
                if (c.kind != Crowding::None)
                    return c;
                i = end + 1;
            } else {
                i = end;
            }
        } else if (rest.startsWith(u"<!--")) {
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
                } else if (subset > 0 && text.sliced(j).startsWith(u"<!ENTITY")) {
                    // A general entity's name and literal value (the first
                    // declaration of a name is the one that holds); a
                    // parameter entity's or an external one's go by.
                    qsizetype k = j + 8;
                    while (k < n && isSpace(text[k]))
                        ++k;
                    const qsizetype name = k;
                    while (k < n && !isSpace(text[k]) && text[k] != u'"' && text[k] != u'\'' && text[k] != u'>'
                           && text[k] != u'%')
                        ++k;
                    const QStringView entity = text.sliced(name, k - name);
                    while (k < n && isSpace(text[k]))
                        ++k;
                    if (!entity.isEmpty() && k < n && (text[k] == u'"' || text[k] == u'\'')) {
                        const qsizetype close = text.indexOf(text[k], k + 1);
                        if (close < 0)
                            break;
                        const QString key = entity.toString();
                        if (!m_refs && !m_entities.contains(key))
                            m_entities[key].text = replacementText(text.sliced(k + 1, close - k - 1));
                        j = close;
                    } else {
                        j = k - 1;
                    }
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
                    qsizetype k = j + 1;
                    while (k < n && isSpace(text[k]))
                        ++k;
                    if (k < n && (text[k] == u'"' || text[k] == u'\'') && ++attributes > limit)
                        return {Crowding::StartTag, i};
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
            i = j < n && text[j] == u'<' ? j : j + 1;
        }
        i = next(i);
    }
    return {};
}

Crowded MarkupCount::reference(QStringView name, qsizetype at)
{
    if (m_entities.isEmpty() && !m_refs)
        return {};
    if (m_refs) {
        m_refs->append(name.toString());
        return {};
    }
    const Entity *e = facts(name.toString());
    if (!e)
        return {}; // not declared here: the reader skips it
    if (e->crowded)
        return {Crowding::StartTag, at};
    // A reference that brings no more than it takes up in the document (a
    // letter, a short word) makes the text no longer: only what it brings
    // beyond that counts.
    const qint64 beyond = e->chars - (name.size() + 2);
    if (beyond > 0)
        m_brought = std::min(Plenty, m_brought + beyond);
    if (m_brought > m_entityLimit)
        return {Crowding::EntityCharacters, at};
    return {};
}

// What one reference to the entity brings, worked out once per entity, the
// entities it refers to first (without recursion: a chain of thousands of
// entities is only a few kilobytes). A reference back to an entity being
// worked out brings nothing: the reader stops there.
const MarkupCount::Entity *MarkupCount::facts(const QString &name)
{
    const auto found = m_entities.find(name);
    if (found == m_entities.end())
        return nullptr;
    struct Step
    {
        Entity *entity;
        qsizetype next = 0; // the reference looked at next
    };
    const auto begin = [&](Entity &e, std::vector<Step> &stack) {
        QStringList refs;
        m_refs = &refs;
        e.crowded = scan(e.text).kind != Crowding::None;
        m_refs = nullptr;
        e.refs = std::move(refs);
        e.busy = true;
        stack.push_back({&e});
    };
    std::vector<Step> stack;
    if (!found->done && !found->busy)
        begin(*found, stack);
    while (!stack.empty()) {
        Step &step = stack.back();
        Entity &e = *step.entity;
        if (step.next < e.refs.size()) {
            const auto child = m_entities.find(e.refs[step.next++]);
            if (child != m_entities.end() && !child->done && !child->busy)
                begin(*child, stack);
            continue;
        }
        e.chars = e.text.size();
        for (const QString &ref : std::as_const(e.refs)) {
            const auto child = m_entities.constFind(ref);
            if (child == m_entities.constEnd() || !child->done)
                continue;
            e.crowded = e.crowded || child->crowded;
            e.chars = std::min(Plenty, e.chars + child->chars);
        }
        e.busy = false;
        e.done = true;
        stack.pop_back();
    }
    return &*found;
}

} // namespace

bool TXMLImport::Parse(QIODevice &device, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Every file is decoded here and the stream reader reads the text, so
    // the count below sees exactly what the reader would. Files that declare
    // ISO-8859-1 come from Windows programs and hold the Windows-1252 letters
    // in 0x80-0x9F (the reader would turn the euro sign into a control
    // character); a byte or unit that is no character is reported with its
    // line (the reader reports a bad UTF-8 byte on the first line, whatever
    // line it stands on).
    const QByteArray bytes = device.readAll();
    QString text;
    const Units units = unitsOf(bytes);
    if (units.width > 1) {
        qsizetype bad = -1;
        text = decodeUnits(bytes, units, bad);
        if (bad >= 0)
            return fail(QStringLiteral("Zeichen ist in der Kodierung %1 nicht gültig (%2)")
                            .arg(units.width == 4 ? QStringLiteral("UTF-32") : QStringLiteral("UTF-16"))
                            .arg(lineAt(text, text.size())));
    } else {
        const QByteArray encoding = declaredEncoding(bytes);
        if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "iso_8859-1" || encoding == "l1"
            || encoding == "windows-1252" || encoding == "cp1252") {
            text = Win1252::decode(bytes);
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
            if (bad >= 0)
                return fail(QStringLiteral("Zeichen ist in der Kodierung %1 nicht gültig (%2)")
                                .arg(QString::fromLatin1(encoding.isEmpty() ? QByteArray("utf-8") : encoding).toUpper())
                                .arg(lineAt(bytes, bad)));
            text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        } else {
            // Any other code page as the reader would decode it after the
            // declaration (some spell '<' and '=' in bytes that are no
            // ASCII: UTF-7, ISO-2022-JP).
            QStringDecoder decoder(encoding.constData());
            if (!decoder.isValid())
                return fail(QStringLiteral("Die Kodierung %1 wird nicht unterstützt (1)")
                                .arg(QString::fromLatin1(encoding).toUpper()));
            text = decoder(bytes);
        }
    }

    // Crowded markup is refused before the reader meets it.
    MarkupCount count(kMaxAttributes, kMaxEntityCharacters);
    const Crowded crowded = count.document(text);
    if (crowded.kind != Crowding::None) {
        const qsizetype line = lineAt(text, crowded.at);
        switch (crowded.kind) {
        case Crowding::StartTag:
            return fail(QStringLiteral("Element mit mehr als %1 Attributen: die Datei ist beschädigt (%2)")
                            .arg(kMaxAttributes)
                            .arg(line));
        case Crowding::DeclaredAttributes:
            return fail(QStringLiteral("Dokumenttyp deklariert mehr als %1 Attribute: die Datei ist beschädigt (%2)")
                            .arg(kMaxAttributes)
                            .arg(line));
        case Crowding::EntityCharacters:
            return fail(QStringLiteral("Entitäten bringen mehr als %1 Zeichen in die Datei: die Datei wird nicht "
                                       "gelesen (%2)")
                            .arg(kMaxEntityCharacters)
                            .arg(line));
        default:
            return fail(QStringLiteral("Parameter-Entität im Dokumenttyp: die Datei wird nicht gelesen (%1)").arg(line));
        }
    }

    // No entity resolver is set: QXmlStreamReader then neither loads the
    // external DTD nor expands an external entity; such a reference arrives
    // as an EntityReference token and is dropped below. Given text, the
    // reader keeps it as it is whatever the declaration names.
    QXmlStreamReader xml;
    xml.addData(text);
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
