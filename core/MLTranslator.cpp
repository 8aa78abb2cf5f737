/*
 * Provides the program's text translation. A table file holds one key per line and one column per
 * language; TMLTextTable loads it into a hash keyed by case-folded text, and per-key overrides
 * live in a separate INI file. The first TMLTextTable created becomes the global table that
 * MLTranslate uses. Without one, texts are only trimmed and have their line breaks expanded.
 * EnsureTranslationTable writes the table file from a compiled-in resource when it is missing. The
 * constructor loads only the language names, so LoadTable must run after Language is set.
 */
#include "core/MLTranslator.h"

#include "core/MsgBox.h"
#include "core/TextUtil.h"
#include "platform/AppDir.h"
#include "platform/FolderSync.h"
#include "platform/IniFile.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr QChar ColumnSeparator(0x00A6); // byte 166 of Windows-1252
const char OverridesSection[] = "Overrides";

// Set by the first table constructed and cleared by its destructor; later tables never replace it.
TMLTextTable *g_global = nullptr;

// Reads the table file as text lines (CR LF or LF); false when it cannot be read.
bool readTableLines(const QString &fileName, QStringList &lines)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error after opening counts as unreadable, so a partial file is not parsed.
    if (file.error() != QFileDevice::NoError)
        return false;
    // The bytes are decoded as Windows-1252 and split on LF; the CR of a CR LF line is removed in
    // the loop below.
    lines = Win1252::decode(bytes).split('\n');
    for (QString &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return true;
}

} // namespace

QString ExpandLineBreaks(const QString &text)
{
    QString s = text;
    // A doubled backslash followed by n becomes CR LF.
    return s.replace(QStringLiteral("\\\\n"), QStringLiteral("\r\n"));
}

QString RemoveAmpersands(const QString &text)
{
    QString s = text;
    return s.remove('&');
}

QString MLTranslate(const QString &text)
{
    if (g_global)
        return g_global->TranslateText(text);
    return ExpandLineBreaks(TrimText(text));
}

QString GetMLFileName() { return AppFile(ProgramBaseName() + ".MLF"); }

QString GetMLTranslatorIniName() { return AppFile(QStringLiteral("MLTranslator.INI")); }

bool EnsureTranslationTable()
{
    // The table is compiled into the core library; a static library needs its
    // resources registered by hand.
    Q_INIT_RESOURCE(CoreResources);

    const QString target = GetMLFileName();
    // An existing file is kept as it is, so edits made to it in the program folder survive later
    // starts.
    if (QFile::exists(target))
        return true;
    QFile source(QStringLiteral(":/core/translations.txt"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Kept as UTF-8 with LF in the sources so it is easy to edit; the program
    // folder gets the Windows-1252 file with CR LF that other tools read.
    QStringList lines = QString::fromUtf8(source.readAll()).split('\n');
    // A final newline would leave an empty last element; dropping it keeps the written file from
    // ending in an extra blank CR LF line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray bytes;
    for (const QString &line : lines) {
        QString l = line;
        // A source saved with CR LF still gets single CR LF endings.
        if (l.endsWith('\r'))
            l.chop(1);
        bytes += Win1252::encode(l) + "\r\n";
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    return static_cast<bool>(CommitIntoPlace(out));
}

// ---------------------------------------------------------------------------

TMLTranslatorCfg::TMLTranslatorCfg() = default;

TMLTranslatorCfg::~TMLTranslatorCfg() { Close(); }

void TMLTranslatorCfg::Open()
{
    // Reopening first closes the previous INI and saves it.
    Close();
    m_ini = std::make_unique<IniFile>(GetMLTranslatorIniName());
}

QString TMLTranslatorCfg::GetOverride(const QString &key) const
{
    if (!m_ini || key.isEmpty())
        return {};
    return m_ini->ReadString(OverridesSection, key, QString());
}

void TMLTranslatorCfg::SetOverride(const QString &key, const QString &text)
{
    if (!m_ini || key.isEmpty())
        return;
    // An empty text deletes the override key instead of storing an empty value.
    if (text.isEmpty())
        m_ini->DeleteKey(OverridesSection, key);
    else
        m_ini->WriteString(OverridesSection, key, text);
}

void TMLTranslatorCfg::Close()
{
    if (!m_ini)
        return;
    m_ini->UpdateFile(); // a failed write is ignored: the overrides are a convenience
    m_ini.reset();
}

// ---------------------------------------------------------------------------
// The text table.

TMLTextTable::TMLTextTable()
{
    if (!g_global)
        g_global = this;
    FileName = GetMLFileName();
    LoadLanguageNames();
}

TMLTextTable::~TMLTextTable()
{
    if (g_global == this)
        g_global = nullptr;
}

TMLTextTable *TMLTextTable::Global() { return g_global; }

void TMLTextTable::LoadTable()
{
    m_table.clear();
    // With Language 1 the table stays empty, so every text passes through untranslated.
    if (Language == 1)
        return;

    // Overrides are few; read them once instead of once per table line. A
    // missing or unreadable file means no overrides.
    QHash<QString, QString> overrides;
    {
        const IniFile ini(GetMLTranslatorIniName());
        for (const auto &[key, value] : ini.ReadSectionValues(OverridesSection)) {
            const QString folded = key.toCaseFolded();
            // Keys are case-folded so overrides match table keys whatever their case.
            if (!overrides.contains(folded)) // the first occurrence of a name counts
                overrides.insert(folded, value);
        }
    }

    QStringList lines;
    if (!readTableLines(FileName, lines)) {
        ShowError("No translation table found. Please reinstall the application.");
        return;
    }
    m_table.reserve(lines.size());
    // The first line holds the language names, so entries start at index 1.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(ColumnSeparator);
        const QString key = TrimText(columns.at(0));
        if (key.isEmpty())
            continue;
        const QString folded = key.toCaseFolded();
        const auto override = overrides.constFind(folded);
        QString translation;
        // An override wins over the table column. Language N reads column N-1, so with three
        // columns Language 3 reads the last one and Language 4 finds nothing.
        if (override != overrides.constEnd() && !override->isEmpty())
            translation = *override;
        else if (Language >= 1 && Language <= columns.size())
            translation = TrimText(columns.at(Language - 1));
        // A key with no translation is left out, and TranslateText then falls back to the key
        // itself.
        if (translation.isEmpty())
            continue;
        // A key that comes again later wins for every spelling of it.
        m_table.insert(folded, ::ExpandLineBreaks(translation));
    }
}

void TMLTextTable::LoadLanguageNames()
{
    LanguageNames.clear();
    QStringList lines;
    // Names run up to the last separator of the first line: three separators give the first three
    // fields. Fewer than two separators, or an unreadable file, give the three default names.
    const int count = readTableLines(FileName, lines) ? int(lines.value(0).count(ColumnSeparator)) : 0;
    if (count < 2) {
        LanguageNames = {"Native", "Deutsch", "English"};
        return;
    }
    LanguageNames = lines.at(0).split(ColumnSeparator).mid(0, count);
}

QString TMLTextTable::TranslateText(const QString &text) const
{
    const QString key = TrimText(text);
    if (!m_table.isEmpty()) {
        // The lookup uses the trimmed, case-folded text, so "  Save " and "save" find the same
        // entry; a miss returns the trimmed text with its line breaks expanded.
        const auto it = m_table.constFind(key.toCaseFolded());
        if (it != m_table.constEnd())
            return *it;
    }
    return ::ExpandLineBreaks(key);
}

// ---------------------------------------------------------------------------
// Shortcut texts.

QString ShortCutModifierText(int shortcut)
{
    QString s;
    // Modifier words are added in the fixed order Shift, Ctrl, Alt, with no separator between
    // them.
    if (shortcut & ScShift)
        s += MLTranslate("Key_Shift");
    if (shortcut & ScCtrl)
        s += MLTranslate("Key_Ctrl");
    if (shortcut & ScAlt)
        s += MLTranslate("Key_Alt");
    return s;
}

QString ShortCutToTextML(int shortcut)
{
    static const char *const navigation[] = {"Key_Space", "Key_PgUp", "Key_PgDn", "Key_End",  "Key_Home",
                                             "Key_Left",  "Key_Up",   "Key_Right", "Key_Down"};
    // Only the low byte chooses the key name.
    const int key = shortcut & 0xFF;
    QString name;
    // Traced through the branches: 33 reads navigation[1], 100 gives '0' + 4 = '4', 112 gives F1
    // and 135 gives F24. Any other code gives "#$" followed by the low 16 bits of shortcut in
    // upper-case hex.
    if (key == 8)
        name = MLTranslate("Key_BkSp");
    else if (key == 9)
        name = MLTranslate("Key_Tab");
    else if (key == 13)
        name = MLTranslate("Key_Enter");
    else if (key == 27)
        name = MLTranslate("Key_Esc");
    else if (key >= 32 && key <= 40)
        name = MLTranslate(navigation[key - 32]);
    else if (key == 45)
        name = MLTranslate("Key_Ins");
    else if (key == 46)
        name = MLTranslate("Key_Del");
    else if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        name = QChar(key);
    else if (key >= 96 && key <= 105)
        name = QChar('0' + key - 96);
    else if (key >= 112 && key <= 135)
        name = "F" + QString::number(key - 111);
    else
        name = "#$" + QString::number(unsigned(shortcut) & 0xFFFFu, 16).toUpper();
    // The modifier words come before the key name.
    return ShortCutModifierText(shortcut) + name;
}

