#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Access to a layout file (.rpf) in the Windows private-profile format:
// Windows-1252, CR LF, sections in file order, keys in section order. New keys
// go to the end of their section, new sections to the end of the file, an
// erased section disappears with its keys; values are read up to their first
// 2047 characters. Kept behind this small class so that the layout file code
// does not depend on how the program's INI files are handled elsewhere.
class RptIniFile
{
public:
    explicit RptIniFile(const QString &fileName);

    bool exists() const { return m_exists; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // The values of a section in the order they stand in the file.
    QStringList ReadSectionValues(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void EraseSection(const QString &section);

    // Writes the file; false when it cannot be written.
    bool UpdateFile();

private:
    struct Line
    {
        QString key; // empty for a line that is no key (comment, blank)
        QString value;
        QString raw;
    };
    struct Section
    {
        QString name;
        QList<Line> lines;
    };

    const Section *find(const QString &section) const;
    Section *find(const QString &section);
    const Line *findKey(const QString &section, const QString &key) const;

    QString m_fileName;
    bool m_exists = false;
    QList<Section> m_sections; // the first one, without a name, holds lines before any section
};
