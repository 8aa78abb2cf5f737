/*
 * Holds a profile file in memory as sections of lines, each line keeping its raw text, so
 * comments, blank lines and untouched keys are written back exactly as read. Lookups of sections
 * and keys ignore case and take the first match; writes change the value and raw text of an
 * existing key or insert a new key line. Nothing reaches the disk until UpdateFile, which rebuilds
 * the whole text and replaces the file through a save file. Section 0 has no name, holds the lines
 * before the first header and is skipped by every lookup.
 */
#include "reports/RptIniFile.h"

#include "platform/Win1252.h"

#include <QFile>
#include <QSaveFile>

namespace {
// Reads return at most this many characters; the full value stays in memory and in the file.
constexpr int kMaxValueLength = 2047;
}

RptIniFile::RptIniFile(const QString &fileName)
    : m_fileName(fileName)
{
    // The unnamed section is always there, even when the file cannot be read, so lines and
    // UpdateFile have a first section.
    m_sections.append(Section{});
    QFile f(fileName);
    // An unreadable or missing file leaves an empty profile with exists() false; writes still
    // work.
    if (!f.open(QIODevice::ReadOnly))
        return;
    m_exists = true;
    const QString text = Win1252::decode(f.readAll());
    QStringList lines = text.split('\n');
    // Drops the piece after the final newline so no extra blank line is written back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith('[')) {
            const int close = t.indexOf(']');
            // Text after "]" is dropped; without "]" the rest of the line is the name. Example: "[
            // A ] x" gives the name "A".
            m_sections.append(Section{t.mid(1, close < 0 ? -1 : close - 1).trimmed(), {}});
            continue;
        }
        Line l;
        l.raw = line;
        const int eq = line.indexOf('=');
        // A line starting with "=" or ";" keeps only its raw text and is no key.
        if (eq > 0 && !t.startsWith(';')) {
            l.key = line.left(eq).trimmed();
            l.value = line.mid(eq + 1).trimmed();
        }
        m_sections.last().lines.append(l);
    }
}

const RptIniFile::Section *RptIniFile::find(const QString &section) const
{
    // Starts at 1 so the unnamed section is never found; a later section with the same name is
    // written back but never read.
    for (int i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    return nullptr;
}

RptIniFile::Section *RptIniFile::find(const QString &section)
{
    return const_cast<Section *>(std::as_const(*this).find(section));
}

const RptIniFile::Line *RptIniFile::findKey(const QString &section, const QString &key) const
{
    const Section *s = find(section);
    if (!s)
        return nullptr;
    for (const Line &l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

QString RptIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = findKey(section, key);
    return l ? l->value.left(kMaxValueLength) : def;
}

int RptIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString v = ReadString(section, key, QString());
    bool ok = false;
    int n = v.toInt(&ok);
    // Hexadecimal with a 0x prefix is accepted: "0x1F" reads as 31. An empty or missing value
    // gives def.
    if (!ok && (v.startsWith("0x") || v.startsWith("0X")))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool RptIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero number is true; a value that is no number gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool RptIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) != nullptr;
}

QStringList RptIniFile::ReadSectionValues(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                out.append(l.value.left(kMaxValueLength));
    return out;
}

void RptIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section *s = find(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    const QString raw = key + '=' + value;
    for (Line &l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = value;
            // Rebuilt from the key as the file spells it; the spacing the line had around "=" is
            // lost.
            l.raw = l.key + '=' + value;
            return;
        }
    // After the last key, so blank lines that close the section stay behind it.
    int at = int(s->lines.size());
    // Example: lines "a=1", "b=2", "", "" put the new key at index 2, before the two blank lines.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{key, value, raw});
}

void RptIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void RptIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void RptIniFile::EraseSection(const QString &section)
{
    // Erases only the first section with the name; section 0 can never be erased.
    for (int i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.removeAt(i);
            return;
        }
}

bool RptIniFile::UpdateFile()
{
    QString text;
    for (int i = 0; i < m_sections.size(); ++i) {
        const Section &s = m_sections[i];
        // Section 0 is written without a header line.
        if (i > 0)
            text += '[' + s.name + "]\r\n";
        for (const Line &l : s.lines)
            text += l.raw + "\r\n";
    }
    QSaveFile f(m_fileName);
    // The save file replaces the target only on commit, so a failed write leaves the old file in
    // place.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Win1252::encode(text));
    if (!f.commit())
        return false;
    m_exists = true;
    return true;
}
