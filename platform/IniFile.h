#pragma once

#include "platform/FolderSync.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

// A settings file in the classic Windows INI form, read and written as
// Windows-1252 text with CR LF line ends, because other programs and older
// versions read the same files (program INI file, WK.CFG, translator overrides).
//
// Section and key names compare without letter case. A write touches only the
// line of its key: every other line (unknown keys and sections, comments, blank
// lines, their order and spelling) stays as it was. A key written into a missing
// section appends the section at the end; a new key goes after the last line of
// its section. When a name occurs twice, the first occurrence counts.
//
// The file is read once when the object is made. Writes collect in memory and
// go to disk with UpdateFile() or when the object is destroyed; the new text
// is written to a temporary file in the same folder which then replaces the
// old one, so a crash never leaves half a file, and the folder is synced
// after it, so a power cut after UpdateFile() said so keeps the new file. An
// object with an empty file name holds no keys and never writes.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);
    // The text given in place of the file's: a copy of the file kept
    // elsewhere (a server's), to be read or written to fileName.
    IniFile(const QString &fileName, const QByteArray &text);
    ~IniFile();

    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString FileName() const { return m_fileName; }

    // The value with surrounding blanks removed; the default when the key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal text; a missing key or a text that is no whole number gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Stored as "1"/"0"; any non-zero number reads as true, anything unreadable as the default.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // A number with either "." or "," as decimal separator; unreadable gives the default.
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;
    // Left, top, width, height stored as "[l,t,w,h]"; round, curly or no
    // brackets are read too. Each part is trimmed and at most 10 characters of
    // it are read; a part that is missing or no number keeps its default.
    QRect ReadRect(const QString &section, const QString &key, const QRect &defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    // Written with the system's decimal separator, up to 15 significant digits.
    void WriteFloat(const QString &section, const QString &key, double value);
    void WriteRect(const QString &section, const QString &key, const QRect &value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Key names of a section in file order.
    QStringList ReadSection(const QString &section) const;
    // Section names in file order, each once.
    QStringList ReadSections() const;
    // Key and value pairs of a section in file order.
    QList<std::pair<QString, QString>> ReadSectionValues(const QString &section) const;

    void DeleteKey(const QString &section, const QString &key);
    // Removes the section with all its lines (every occurrence of it).
    void EraseSection(const QString &section);

    // Writes pending changes; true when there was nothing to write or the file
    // was replaced and is on the disk. Not in place: the changes stay pending
    // and the old file is untouched. In place but not yet safe (the folder
    // could not be synced): the new file is read from now on but may not
    // survive a power cut; nothing is pending.
    PlaceResult UpdateFile();
    bool Modified() const { return m_modified; }
    // The bytes the file holds once the pending changes are written.
    QByteArray Text() const;
    // Forgets the pending changes: nothing is written, not even when the
    // object is destroyed (the file's new text goes elsewhere first, and
    // that failed).
    void DiscardChanges() { m_modified = false; }

    // The text parser behind ReadFloat, for values kept outside an INI file.
    static bool ParseFloat(const QString &text, double *value);
    // The text WriteFloat stores.
    static QString FloatToText(double value);

private:
    struct Line
    {
        enum Kind { Other, Section, Key } kind = Other;
        QString text;  // the line as read or written, without its line end
        QString name;  // section or key name, trimmed
        QString value; // key value, trimmed
    };

    static Line parseLine(const QString &text);
    void parse(const QByteArray &bytes);
    int findSection(const QString &section) const;
    int sectionEnd(int sectionLine) const;
    int findKey(const QString &section, const QString &key) const;
    const QString *findValue(const QString &section, const QString &key) const;
    // Lookups by name go through an index of the lines, made on the first
    // lookup after the lines were added or removed: the program reads
    // hundreds of keys from files of hundreds of lines.
    // A write that adds a line keeps the index; one that removes lines
    // makes it anew on the next lookup.
    // A section or key name as the index keys it: equal when the names are
    // equal ignoring letter case, hashed without making a folded copy.
    struct Name
    {
        QString text;
        bool operator==(const Name &other) const { return text.compare(other.text, Qt::CaseInsensitive) == 0; }
        static size_t hash(const QString &text, size_t seed) noexcept;
        friend size_t qHash(const Name &name, size_t seed = 0) noexcept { return hash(name.text, seed); }
    };
    struct SectionIndex
    {
        int line = -1;             // the section's first line
        QHash<Name, int> keys;     // key name: its line less the section's
        int lastKey = 0;           // the largest of them
    };
    void buildIndex() const;
    const SectionIndex *sectionIndex(const QString &section) const;
    void indexKey(SectionIndex &section, int line) const;
    void linesMoved() { m_indexed = false; }

    QString m_fileName;
    QList<Line> m_lines;
    bool m_modified = false;
    mutable bool m_indexed = false;
    // By section name. Keys count from their section's line, so a
    // line added inside a section moves only the sections after it.
    mutable QHash<Name, SectionIndex> m_sections;
};

// A settings file that was not stored: not written (the old file is still in
// place), or inPlace: written and in use, but its folder could not be synced,
// so a power cut now may bring the old one back.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &fileName, bool inPlace = false);
    QString fileName;
    bool inPlace = false;
};
