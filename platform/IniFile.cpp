/*
 * Parses Windows-1252 bytes into a list of Line records, each keeping its original text beside its
 * parsed kind, name and value, so writing the list back reproduces every untouched line. Lookups
 * go through a case-insensitive index of sections, with key positions stored as offsets from their
 * section's line; it is built lazily on the first lookup. Writes edit or insert lines and patch
 * the index in place, while removals only mark it stale for rebuilding. UpdateFile joins the lines
 * with CR LF, writes them through a QSaveFile and commits with CommitIntoPlace, and the destructor
 * does the same for pending changes.
 */
#include "platform/IniFile.h"

#include "platform/FolderSync.h"
#include "platform/SystemFormats.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace {

// The hash of a name over its characters folded one by one, as the names
// compare: equal names ignoring letter case give equal hashes.
size_t nameHash(const QString &name, size_t seed) noexcept
{
    // FNV-1a over the folded code points, with the seed mixed into the offset basis.
    size_t h = 1469598103934665603ull ^ seed;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        char32_t f;
        if (c.unicode() < 0x80) {
            // ASCII fast path: A to Z become a to z by adding 32, with no table lookup.
            f = c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode();
        } else if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            // A surrogate pair folds as one code point and both units are consumed; a lone
            // surrogate takes the else branch and folds as itself.
            f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
            ++i;
        } else {
            f = c.toCaseFolded().unicode();
        }
        h = (h ^ f) * 1099511628211ull;
    }
    return h;
}

// A value must stay on its own line: a line break inside it would turn the
// rest of the text into keys of its own.
QString oneLine(const QString &value)
{
    // Each CR and LF becomes a space, so "a\r\nb" is stored as "a  b" with two spaces.
    QString out = value;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

} // namespace

size_t IniFile::Name::hash(const QString &text, size_t seed) noexcept
{
    return nameHash(text, seed);
}

// The message depends on written, and fileName and inPlace are kept so a catcher can tell a failed
// write from an unsynced one.
IniWriteError::IniWriteError(const QString &name, bool written)
    : std::runtime_error(
          (written ? "Datei ist geschrieben und gilt, ist aber noch nicht sicher auf dem Datenträger: " + name
                   : "Datei kann nicht geschrieben werden: " + name)
              .toStdString()),
      fileName(name), inPlace(written)
{
}

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    // With no name there are no lines, and UpdateFile later reports success without writing.
    if (m_fileName.isEmpty())
        return;
    QFile file(m_fileName);
    // A missing or unreadable file leaves no lines; the first UpdateFile after a write creates it.
    if (!file.open(QIODevice::ReadOnly))
        return;
    parse(file.readAll());
}

IniFile::IniFile(const QString &fileName, const QByteArray &text) : m_fileName(fileName) { parse(text); }

void IniFile::parse(const QByteArray &bytes)
{
    const QString text = Win1252::decode(bytes);
    // Splits on LF only: "a\r\nb\r\n" gives "a\r", "b\r" and a final empty row, which is dropped;
    // the CRs are chopped below. Text() adds CR LF after every line, so a file without a final
    // line end gains one when written.
    QStringList rows = text.split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    m_lines.reserve(rows.size());
    for (QString &row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        m_lines.append(parseLine(row));
    }
}

IniFile::~IniFile()
{
    // Only a warning is possible here; a write that is in place but not synced also counts as
    // failed, because PlaceResult is true only when both hold.
    if (m_modified && !UpdateFile())
        qWarning("Settings file %s could not be written", qPrintable(m_fileName));
}

IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        line.kind = Line::Section;
        // The name lies between '[' and the first ']', or runs to the end when ']' is missing: "[
        // Main ] ; x" gives "Main".
        line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        return line;
    }
    if (trimmed.startsWith(QLatin1Char(';')))
        return line;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    // A line with no '=' or starting with '=' stays Other, keeping its text but never found as a
    // key.
    if (eq <= 0)
        return line;
    line.name = trimmed.left(eq).trimmed();
    if (line.name.isEmpty())
        return line;
    line.kind = Line::Key;
    // Everything after the first '=' is the value: "a = b=c" gives name "a" and value "b=c".
    line.value = trimmed.mid(eq + 1).trimmed();
    return line;
}

void IniFile::buildIndex() const
{
    m_sections.clear();
    // Keys count in the first occurrence of their section only, and there the
    // first line of a name counts.
    SectionIndex *current = nullptr;
    // Keys above the first section header are never indexed, so lookups cannot reach them. A
    // repeated section header sets current to null, so its keys are skipped too.
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Line::Section) {
            const Name section{line.name};
            current = nullptr;
            if (!m_sections.contains(section)) {
                current = &m_sections[section];
                current->line = i;
            }
        } else if (line.kind == Line::Key && current) {
            indexKey(*current, i);
        }
    }
    m_indexed = true;
}

void IniFile::indexKey(SectionIndex &section, int line) const
{
    if (m_lines[line].kind != Line::Key)
        return;
    const Name key{m_lines[line].name};
    if (!section.keys.contains(key)) {
        // Offsets are relative to the section line; lastKey lets WriteString tell whether an
        // inserted line lands above any indexed key.
        section.keys.insert(key, line - section.line);
        section.lastKey = std::max(section.lastKey, line - section.line);
    }
}

const IniFile::SectionIndex *IniFile::sectionIndex(const QString &section) const
{
    if (!m_indexed)
        buildIndex();
    const auto it = m_sections.constFind(Name{section.trimmed()});
    return it == m_sections.constEnd() ? nullptr : &*it;
}

int IniFile::findSection(const QString &section) const
{
    const SectionIndex *s = sectionIndex(section);
    return s ? s->line : -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    // The end is the next section header or the end of the list, so trailing comments and blank
    // lines belong to the section.
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    const SectionIndex *s = sectionIndex(section);
    if (!s)
        return -1;
    const auto it = s->keys.constFind(Name{key.trimmed()});
    return it == s->keys.constEnd() ? -1 : s->line + *it;
}

const QString *IniFile::findValue(const QString &section, const QString &key) const
{
    const int i = findKey(section, key);
    return i < 0 ? nullptr : &m_lines[i].value;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString *value = findValue(section, key);
    return value ? *value : defaultValue;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString *value = findValue(section, key);
    if (!value)
        return defaultValue;
    bool ok = false;
    // The value is already trimmed; "1.5" or "12abc" fail and give the default.
    const int n = value->toInt(&ok, 10);
    return ok ? n : defaultValue;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // "yes" or "true" are no numbers and give the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    const QString *value = findValue(section, key);
    double n = 0;
    return value && ParseFloat(*value, &n) ? n : defaultValue;
}

QRect IniFile::ReadRect(const QString &section, const QString &key, const QRect &defaultValue) const
{
    const QString *value = findValue(section, key);
    if (!value)
        return defaultValue;
    QString text = *value;
    // One opening and one closing mark are removed independently, so "(1,2,3,4]" is read too.
    if (!text.isEmpty() && QStringLiteral("[({").contains(text.front()))
        text.remove(0, 1);
    if (!text.isEmpty() && QStringLiteral("])}").contains(text.back()))
        text.chop(1);
    const QStringList parts = text.split(QLatin1Char(','));
    int n[4] = {defaultValue.left(), defaultValue.top(), defaultValue.width(), defaultValue.height()};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        // "[10, 20, x]" gives 10 and 20, and the width and height keep their defaults.
        const int v = parts[i].trimmed().left(10).toInt(&ok, 10);
        if (ok)
            n[i] = v;
    }
    return QRect(n[0], n[1], n[2], n[3]);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString name = key.trimmed();
    const QString text = oneLine(value);
    const int s = findSection(section);
    if (s < 0) {
        // A blank line separates the new section from the previous text unless the last line is
        // already blank.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(parseLine(QString()));
        m_lines.append(parseLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
        m_lines.append(parseLine(name + QLatin1Char('=') + text));
        if (m_indexed) {
            const Name newSection{m_lines[m_lines.size() - 2].name};
            // The new header's index entry is added directly, so the index stays usable.
            if (!m_sections.contains(newSection)) {
                SectionIndex &added = m_sections[newSection];
                added.line = int(m_lines.size() - 2);
                indexKey(added, int(m_lines.size() - 1));
            }
        }
        m_modified = true;
        return;
    }
    const int k = findKey(section, name);
    if (k >= 0) {
        // The stored spelling of the key name is kept, but the line is rebuilt as name=value, so
        // "A = 1" rewritten with 1 becomes "A=1" and still counts as a change.
        const Line replaced = parseLine(m_lines[k].name + QLatin1Char('=') + text);
        if (replaced.text != m_lines[k].text) {
            m_lines[k] = replaced;
            m_modified = true;
        }
        return;
    }
    // After the section's last non-blank line, so blank lines that separate
    // it from the next section stay in between.
    int at = sectionEnd(s);
    while (at > s + 1 && m_lines[at - 1].text.trimmed().isEmpty())
        --at;
    m_lines.insert(at, parseLine(name + QLatin1Char('=') + text));
    if (m_indexed) {
        // The lines after it moved down by one: the sections after it, and
        // keys of this section below it (blank lines and comments are not
        // indexed, so as settings are written that is none).
        SectionIndex *own = nullptr;
        // The own section's line s is below at, so it never shifts; every section at or after at
        // moves down by one.
        for (SectionIndex &index : m_sections) {
            if (index.line >= at)
                ++index.line;
            else if (index.line == s)
                own = &index;
        }
        if (own) {
            // Key offsets are walked only when some key lies at or below the insertion point.
            if (own->line + own->lastKey >= at) {
                for (int &offset : own->keys)
                    if (own->line + offset >= at)
                        ++offset;
                ++own->lastKey;
            }
            // The new line's offset is at minus the section line.
            indexKey(*own, at);
        }
    }
    m_modified = true;
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToText(value));
}

void IniFile::WriteRect(const QString &section, const QString &key, const QRect &value)
{
    WriteString(section, key,
                QStringLiteral("[%1,%2,%3,%4]").arg(value.left()).arg(value.top()).arg(value.width()).arg(value.height()));
}

bool IniFile::SectionExists(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::ValueExists(const QString &section, const QString &key) const { return findKey(section, key) >= 0; }

QStringList IniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const auto &pair : ReadSectionValues(section))
        keys << pair.first;
    return keys;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Line &line : m_lines) {
        if (line.kind != Line::Section)
            continue;
        const QString folded = line.name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        names << line.name;
    }
    return names;
}

QList<std::pair<QString, QString>> IniFile::ReadSectionValues(const QString &section) const
{
    QList<std::pair<QString, QString>> out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    // A hash of the folded names keeps a section of many keys (translator
    // overrides, label fields) linear; a list searched per key made 100,000
    // keys take most of a minute.
    QSet<QString> seen;
    for (int i = s + 1; i < end; ++i) {
        const Line &line = m_lines[i];
        if (line.kind != Line::Key)
            continue;
        const QString folded = line.name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        out.append({line.name, line.value});
    }
    return out;
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    const int k = findKey(section, key);
    if (k < 0)
        return;
    m_lines.removeAt(k);
    // Later lines moved up, so the index is dropped and rebuilt on the next lookup.
    linesMoved();
    m_modified = true;
}

void IniFile::EraseSection(const QString &section)
{
    // Each pass removes the indexed first occurrence, from its header to the next one; the rebuilt
    // index then finds a later duplicate, until none is left.
    for (int s = findSection(section); s >= 0; s = findSection(section)) {
        m_lines.remove(s, sectionEnd(s) - s);
        linesMoved();
        m_modified = true;
    }
}

QByteArray IniFile::Text() const
{
    QByteArray bytes;
    for (const Line &line : m_lines) {
        bytes += Win1252::encode(line.text);
        bytes += "\r\n";
    }
    return bytes;
}

PlaceResult IniFile::UpdateFile()
{
    // Nothing pending, or no file name, counts as done and synced.
    if (!m_modified || m_fileName.isEmpty())
        return {true, true};
    const QByteArray bytes = Text();
    QSaveFile file(m_fileName);
    // A short write (a full disk, a size limit) shows only in the flush:
    // committing after it would put a cut-off file in place of the old one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return {};
    }
    // Stored only once the new name is synced into the folder: until then a
    // power cut brings the old file back. A file in place whose folder could
    // not be synced holds the changes already: writing it again changes nothing.
    const PlaceResult placed = CommitIntoPlace(file);
    if (placed.inPlace)
        m_modified = false;
    return placed;
}

bool IniFile::ParseFloat(const QString &text, double *value)
{
    QString s = text.trimmed();
    // "1.234,5" is rejected rather than guessed.
    if (s.contains(QLatin1Char('.')) && s.contains(QLatin1Char(',')))
        return false; // grouped digits: no way to tell which mark is the decimal one
    // "3,5" becomes "3.5"; results that are infinite or NaN are rejected below.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double n = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(n))
        return false;
    *value = n;
    return true;
}

QString IniFile::FloatToText(double value)
{
    // Example: 0.1 gives "0.1", stored as "0,1" when the system uses a comma, which ParseFloat
    // reads back. Exponent forms like "1e+20" carry no '.' and stay as they are.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), SystemFormats::current().decimalSeparator);
    return text;
}
