#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class IniFile;

// The German text of the program is the key of every text shown; the
// translation table "Pendrix.MLF" in the program folder gives the text for the
// chosen language, and "MLTranslator.INI" lets the user rename single texts.
//
// Table file: Windows-1252 lines, columns separated by the character 166 ("¦").
// Line 1 names the languages, each followed by the separator; every further
// line is a key (column 1, language 1) followed by its text in language 2, 3...

// The global translator's lookup of a German text; the trimmed text with its
// line-break marks expanded while no translator exists.
QString MLTranslate(const QString &text);

// Every "\\n" mark (backslash, backslash, n) becomes CR LF.
QString ExpandLineBreaks(const QString &text);

// Every "&" removed.
QString RemoveAmpersands(const QString &text);

// AppFile("Pendrix.MLF") and AppFile("MLTranslator.INI").
QString GetMLFileName();
QString GetMLTranslatorIniName();

// Writes the translation table that comes with the program into the program
// folder when it is missing there. Start-up calls it before the first
// translator exists. False when the file could not be written.
bool EnsureTranslationTable();

// The user's own names for single texts: section Overrides of "MLTranslator.INI".
class TMLTranslatorCfg
{
public:
    TMLTranslatorCfg();
    ~TMLTranslatorCfg();

    void Open();
    // The user's text for the key; empty when there is none or the file is unreadable.
    QString GetOverride(const QString &key) const;
    // An empty text deletes the key. Write errors are ignored.
    void SetOverride(const QString &key, const QString &text);
    // Writes pending changes and frees the file.
    void Close();

private:
    std::unique_ptr<IniFile> m_ini;
};

// The text table of the chosen language. The first one made while the
// program runs becomes the global table behind MLTranslate; the main
// window's form translator (controls/MLFormTranslator.h) is that one.
class TMLTextTable
{
public:
    TMLTextTable();
    virtual ~TMLTextTable();
    TMLTextTable(const TMLTextTable &) = delete;
    TMLTextTable &operator=(const TMLTextTable &) = delete;

    // The global table, nullptr before the first one exists.
    static TMLTextTable *Global();

    int Language = 1; // 1 = the native language, the keys themselves
    QStringList LanguageNames;
    QString FileName;

    // Loads the entries of the current language (nothing for language 1).
    void LoadTable();
    // Reads the language names from line 1 of the table file.
    void LoadLanguageNames();

    QString TranslateText(const QString &text) const;
    static QString ExpandLineBreaks(const QString &text) { return ::ExpandLineBreaks(text); }

    // Number of loaded table entries (one per distinct key).
    int TableCount() const { return int(m_table.size()); }

private:
    QHash<QString, QString> m_table; // case-folded key -> translation
};

// The text of a key shortcut in its stored encoding: the key code in the
// low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000. Key names come translated
// from "Key_Shift", "Key_Ctrl", "Key_Alt", "Key_Enter", ...
QString ShortCutToTextML(int shortcut);

// The modifier bits of a shortcut value, and their translated names
// ("Key_Shift", "Key_Ctrl", "Key_Alt") in that order.
constexpr int ScShift = 0x2000;
constexpr int ScCtrl = 0x4000;
constexpr int ScAlt = 0x8000;
QString ShortCutModifierText(int shortcut);
