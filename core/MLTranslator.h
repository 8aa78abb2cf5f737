#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class IniFile;
class QAbstractItemModel;
class QWidget;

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

// Translates every caption of a form; nothing while no translator exists.
void MLTranslateForm(QWidget *form);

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

// The translator of a form. The first one made while the program runs becomes
// the global translator behind MLTranslate and MLTranslateForm; the main
// window owns it.
class TMLTranslator : public QObject
{
    Q_OBJECT
public:
    explicit TMLTranslator(QWidget *owner);
    ~TMLTranslator() override;

    // The global translator, nullptr before the first one exists.
    static TMLTranslator *Global();

    int Language = 1; // 1 = the native language, the keys themselves
    QStringList LanguageNames;
    QString FileName;

    // Restores the owner's original captions, loads the table of language n
    // and translates the owner again.
    void SetLanguage(int n);

    // Loads the entries of the current language (nothing for language 1).
    void LoadTable();
    // Reads the language names from line 1 of the table file.
    void LoadLanguageNames();

    QString TranslateText(const QString &text) const;
    static QString ExpandLineBreaks(const QString &text) { return ::ExpandLineBreaks(text); }

    // Translates the captions of root and of every object below it.
    void TranslateComponents(QWidget *root);
    // Translates the captions of one object.
    void TranslateComponent(QObject *component);

    // Records the untranslated captions of the owner and everything below it,
    // and puts them back.
    void SaveOriginals();
    void RestoreOriginals();

    // Number of loaded table entries (one per distinct key).
    int TableCount() const { return int(m_table.size()); }

private:
    struct Originals
    {
        QPointer<QObject> component;
        QHash<QString, QString> values; // upper-case caption name -> value without "&"
    };

    QWidget *owner() const;
    void translateCaptions(QObject *component, QSet<QAbstractItemModel *> *models);

    QHash<QString, QString> m_table; // case-folded key -> translation
    QHash<QObject *, Originals> m_originals;
};

// The text of a key shortcut in the original's encoding: the key code in the
// low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000. Key names come translated
// from "Key_Shift", "Key_Ctrl", "Key_Alt", "Key_Enter", ...
QString ShortCutToTextML(int shortcut);

// The shortcut value of the first key of a Qt key sequence; -1 when the key
// has no code in that encoding.
int KeySequenceToShortCut(const QKeySequence &sequence);

// The menu text of a Qt key sequence: ShortCutToTextML of its first key, the
// translated modifiers with Qt's own name for keys without a code.
QString KeySequenceToTextML(const QKeySequence &sequence);

// A menu item's text and shortcut ("Datei\tCtrl+S", as Qt hands it to the
// style) with the shortcut part in the translated form.
QString MenuItemTextML(const QString &textAndShortcut);

// Makes every menu of the program show its shortcuts with translated key
// names (a style that rewrites the shortcut part of menu items). Start-up
// installs it once.
void RedirectShortCutToText();
