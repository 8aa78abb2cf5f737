/*
 * Checks the multi-language translator: loading the table file, looking texts up by key in the
 * chosen language column, overrides from an ini file, translating the captions of a form's
 * widgets, menus and actions, and naming shortcuts. writeTable writes the table as Windows-1252
 * lines with byte 166 between columns; Language picks the column, and language 1 gives the key
 * itself. The first TMLTranslator built becomes Global, and MLTranslate and MLTranslateForm go
 * through it. Setting Language changes lookups only after LoadTable, while SetLanguage also
 * retranslates a form whose native captions SaveOriginals kept. Each test gets its own TempHome,
 * its own message recorder and an owner widget.
 */
#include "core/Konst.h"
#include "controls/MLFormTranslator.h"
#include "core/WKZeit.h"
#include "platform/AppDir.h"
#include "platform/Win1252.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Writes a table file: lines of UTF-8 text with "|" standing for the
// separator byte 166, stored as Windows-1252 with CR LF.
void writeTable(const QString &path, const QStringList &lines)
{
    // The pipe is swapped before encoding so the table rows can be written as plain literals.
    // Every line, the last included, ends in CR LF.
    QByteArray bytes;
    for (QString line : lines)
        bytes += Win1252::encode(line.replace('|', QChar(0xA6))) + "\r\n";
    writeFileBytes(path, bytes);
}

// Row 1 names the languages. Keys are matched trimmed and without regard to letter case, and
// values are trimmed. A later row with the same key wins, and an empty or missing column falls
// back to the key. The escaped line break, written in the file as two backslashes and n, comes
// back from a lookup as CR LF.
const QStringList kTable = {
    "Native|English|Deutsch|",
    "Datei|File|Datei",
    "Hilfe|Help|",                     // no German: the key shows
    "  Teilnehmer  |  Runner  | Teilnehmer ",
    "DATEI|FILE|DATEI",                // the same key again, other letter case: wins
    "Zeile1\\\\nZeile2|Line1\\\\nLine2|Zeile 1\\\\nZeile 2",
    "Text1|Text1|Text1",
    "Ende|End",                        // fewer columns than language 3
    "",
    "Nur Schluessel",
    "Key_Shift|Shift+|Umsch+",
    "Key_Ctrl|Ctrl+|Strg+",
};

class TranslatorTest : public ::testing::Test
{
protected:
    TempHome home;
    // Holds the message boxes a test raises, so they are checked instead of shown.
    ScriptedMessages messages;
    // Parent for translators that are not tied to a form.
    QWidget owner;
};

TEST_F(TranslatorTest, NoTranslatorGivesTheTrimmedKey)
{
    // No translator exists before the first one is built.
    EXPECT_EQ(TMLTranslator::Global(), nullptr);
    // Even without a translator, keys are trimmed and the escaped line break becomes CR LF.
    EXPECT_EQ(MLTranslate("  Zeile1\\\\nZeile2\t"), "Zeile1\r\nZeile2");
}

struct LookupCase { int language; const char *key; const char *expected; };

TEST_F(TranslatorTest, LoadTable)
{
    writeTable(GetMLFileName(), kTable);
    // Built after the file is written; as the first translator, it becomes Global.
    TMLTranslator tr(&owner);
    EXPECT_EQ(TMLTranslator::Global(), &tr);
    // Language 3 is the Deutsch column: Datei in any case or spacing gives the later DATEI row,
    // and an empty or absent German cell gives the key. Language 2 works the same for English.
    // Language 1 gives the trimmed key with its line break, whatever the rows say.
    const std::vector<LookupCase> cases = {
        {3, "Datei", "DATEI"}, {3, "datei", "DATEI"}, {3, " DATEI ", "DATEI"},
        {3, "Hilfe", "Hilfe"}, {3, "Teilnehmer", "Teilnehmer"}, {3, "Ende", "Ende"},
        {3, "Zeile1\\\\nZeile2", "Zeile 1\r\nZeile 2"}, {3, "Unbekannt\\\\nText", "Unbekannt\r\nText"},
        {2, "Datei", "FILE"}, {2, "Hilfe", "Help"}, {2, "Teilnehmer", "Runner"}, {2, "Ende", "End"},
        {2, "Zeile1\\\\nZeile2", "Line1\r\nLine2"}, {2, "Nur Schluessel", "Nur Schluessel"},
        {1, "Datei", "Datei"}, {1, "Zeile1\\\\nZeile2", "Zeile1\r\nZeile2"}, {1, " Hilfe ", "Hilfe"},
    };
    for (const auto &c : cases) {
        tr.Language = c.language;
        // Language takes effect only when LoadTable runs.
        tr.LoadTable();
        EXPECT_EQ(MLTranslate(c.key), QString(c.expected)) << "language " << c.language << ": " << c.key;
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(TranslatorTest, OverridesApplyOnlyToOtherLanguagesThanNative)
{
    writeTable(GetMLFileName(), kTable);
    {
        // The ini is written and closed before the translator that reads it is built.
        TMLTranslatorCfg cfg;
        cfg.Open();
        cfg.SetOverride("text1", "Lizenz");
        cfg.SetOverride("Datei", "Ablage");
        cfg.SetOverride("Nicht in der Tabelle", "wirkt nicht");
        cfg.Close();
    }
    TMLTranslator tr(&owner);
    for (const int language : {2, 3}) {
        tr.Language = language;
        tr.LoadTable();
        // Override keys ignore letter case: text1 replaces Text1, and Datei replaces the DATEI
        // row.
        EXPECT_EQ(MLTranslate("Text1"), "Lizenz") << language;
        EXPECT_EQ(MLTranslate("DATEI"), "Ablage") << language;
        // An override whose key has no row has no effect.
        EXPECT_EQ(MLTranslate("Nicht in der Tabelle"), "Nicht in der Tabelle");
    }
    tr.Language = 1;
    tr.LoadTable();
    // Language 1 ignores overrides.
    EXPECT_EQ(MLTranslate("Text1"), "Text1");
    EXPECT_EQ(MLTranslate("Datei"), "Datei");
}

TEST_F(TranslatorTest, OverrideFile)
{
    TMLTranslatorCfg cfg;
    cfg.Open();
    EXPECT_EQ(cfg.GetOverride("Text1"), ""); // missing file: no overrides
    cfg.SetOverride("Text1", "Lizenz");
    cfg.SetOverride("Num1", "Punkte");
    cfg.Close();
    // Read as raw bytes to check the section and key as they were written.
    const QString ini = QString::fromLatin1(readFileBytes(GetMLTranslatorIniName()));
    EXPECT_TRUE(ini.contains("[Overrides]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Text1=Lizenz"));

    cfg.Open();
    // Lookup ignores letter case.
    EXPECT_EQ(cfg.GetOverride("TEXT1"), "Lizenz");
    cfg.SetOverride("Text1", ""); // an empty text deletes the key
    cfg.Close();
    cfg.Open();
    EXPECT_EQ(cfg.GetOverride("Text1"), "");
    // Deleting one key leaves the others.
    EXPECT_EQ(cfg.GetOverride("Num1"), "Punkte");
}

struct NamesCase { QString firstLine; QStringList names; };

TEST_F(TranslatorTest, LanguageNames)
{
    // A name counts only when a separator follows it. A line that yields one name or none gives
    // the defaults Native, Deutsch, English, in that order.
    const std::vector<NamesCase> cases = {
        {"Native|English|Deutsch|", {"Native", "English", "Deutsch"}},
        {"Native|English|Deutsch", {"Native", "English"}},
        {"Native|English", {"Native", "Deutsch", "English"}},
        {"", {"Native", "Deutsch", "English"}},
    };
    for (const auto &c : cases) {
        writeTable(GetMLFileName(), {c.firstLine, "Datei|File|Datei"});
        TMLTranslator tr(&owner);
        EXPECT_EQ(tr.LanguageNames, c.names) << c.firstLine.toStdString();
    }
    QFile::remove(GetMLFileName());
    TMLTranslator missing(&owner);
    EXPECT_EQ(missing.LanguageNames, QStringList({"Native", "Deutsch", "English"}));
}

TEST_F(TranslatorTest, MissingTableSaysSoAndLeavesTextsAlone)
{
    TMLTranslator tr(&owner);
    tr.Language = 3;
    tr.LoadTable();
    // One message is shown, with caption Fehler and an English text, and lookups keep returning
    // the key.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].caption, "Fehler");
    EXPECT_EQ(messages.shown[0].text, "No translation table found. Please reinstall the application.");
    EXPECT_EQ(MLTranslate("Datei"), "Datei");
}

TEST_F(TranslatorTest, OnlyTheFirstTranslatorIsGlobal)
{
    auto first = std::make_unique<TMLTranslator>(&owner);
    // The second translator does not take Global while the first lives.
    TMLTranslator second(&owner);
    EXPECT_EQ(TMLTranslator::Global(), first.get());
    first.reset();
    // Destroying the first clears Global rather than handing it to the second.
    EXPECT_EQ(TMLTranslator::Global(), nullptr);
}

// A small form with one of each kind of caption, and contents that must stay.
struct Form
{
    QMainWindow window;
    QLabel *label;
    QPushButton *button;
    QCheckBox *check;
    QGroupBox *group;
    QLineEdit *edit;
    QTableWidget *table;
    QTabWidget *tabs;
    QMenu *menu;
    QAction *action;

    // Uses kTable's keys in every caption kind, with Alt letters on the label, the group, the menu
    // and the action.
    Form()
    {
        window.setWindowTitle("Teilnehmer");
        auto *central = new QWidget(&window);
        auto *layout = new QVBoxLayout(central);
        group = new QGroupBox("&Datei", central);
        label = new QLabel("&Datei", group);
        button = new QPushButton("Hilfe", group);
        button->setToolTip("Teilnehmer");
        check = new QCheckBox("Zeile1\\\\nZeile2", group);
        edit = new QLineEdit("Datei", central);
        edit->setPlaceholderText("Teilnehmer");
        table = new QTableWidget(2, 2, central);
        // Setting the header labels creates the header items that captions() reads.
        table->setHorizontalHeaderLabels({"Datei", "Ende"});
        table->setItem(0, 0, new QTableWidgetItem("Datei"));
        tabs = new QTabWidget(central);
        tabs->addTab(new QWidget, "Teilnehmer");
        layout->addWidget(group);
        layout->addWidget(edit);
        layout->addWidget(table);
        layout->addWidget(tabs);
        window.setCentralWidget(central);
        menu = window.menuBar()->addMenu("&Datei");
        action = menu->addAction("&Ende");
        action->setStatusTip("Hilfe");
        menu->addSeparator();
    }

    // The captions come in a fixed order, and the expected lists below follow that order.
    QStringList captions() const
    {
        return {window.windowTitle(), label->text(), button->text(), button->toolTip(), check->text(),
                group->title(), edit->placeholderText(), table->horizontalHeaderItem(0)->text(),
                table->horizontalHeaderItem(1)->text(), tabs->tabText(0), menu->title(),
                menu->menuAction()->text(), action->text(), action->statusTip()};
    }
};

TEST_F(TranslatorTest, SwitchingLanguagesBackAndForth)
{
    writeTable(GetMLFileName(), kTable);
    Form form;
    TMLTranslator tr(&form.window);
    // SaveOriginals records the native captions, so each later language is translated from them
    // and not from an earlier translation.
    tr.SaveOriginals();

    // The Alt letters of label, group, menu and item stay on their letter
    // where the translation has it ("&Ende" is "&End"); "FILE" has no "d".
    const QStringList german = {"Teilnehmer", "&DATEI", "Hilfe", "Teilnehmer", "Zeile 1\r\nZeile 2", "&DATEI",
                                "Teilnehmer", "DATEI", "Ende", "Teilnehmer", "&DATEI", "&DATEI", "&Ende", "Hilfe"};
    const QStringList english = {"Runner", "FILE", "Help", "Runner", "Line1\r\nLine2", "FILE", "Runner", "FILE",
                                 "End", "Runner", "FILE", "FILE", "&End", "Help"};
    const QStringList native = {"Teilnehmer", "&Datei", "Hilfe", "Teilnehmer", "Zeile1\r\nZeile2", "&Datei",
                                "Teilnehmer", "Datei", "Ende", "Teilnehmer", "&Datei", "&Datei", "&Ende", "Hilfe"};

    // Switching through 3, 2, 3 and then 1 shows that every switch starts from the saved
    // originals, and that language 1 restores them.
    tr.SetLanguage(3);
    EXPECT_EQ(form.captions(), german);
    tr.SetLanguage(2);
    EXPECT_EQ(form.captions(), english);
    tr.SetLanguage(3);
    EXPECT_EQ(form.captions(), german);
    tr.SetLanguage(1);
    EXPECT_EQ(form.captions(), native);

    // Contents are never captions.
    EXPECT_EQ(form.edit->text(), "Datei");
    EXPECT_EQ(form.table->item(0, 0)->text(), "Datei");
    // Translating raised no message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

// A caption's Alt letter survives its translation: on the same letter, at
// the start of a word where there is one; a translation with a letter of its
// own keeps that; one without the letter has none.
TEST_F(TranslatorTest, TranslatedCaptionsKeepTheirAltLetter)
{
    // The English column has its own Alt letter only in &Model.
    writeTable(GetMLFileName(), {"Native|English|Deutsch|", "Datum|Date|Datum", "Nullzeit|Zero time|Nullzeit",
                                 "Zeitnahme|Timing|Zeitnahme", "Modell|&Model|Modell", "Kasse|Cash|Kasse"});
    TMLTranslator tr(&owner);
    // Null&zeit gives &Zero time because Z starts a word there. Zeit&nahme gives Timi&ng, keeping
    // n. Zeitnahm&e gives Timing because it has no e. Mode&ll takes the translation's own &Model.
    // &Kasse gives Cash because it has no k.
    const struct
    {
        int language;
        const char *caption;
        const char *shown;
    } cases[] = {
        {3, "&Datum", "&Datum"},       {2, "&Datum", "&Date"},
        {3, "Null&zeit", "Null&zeit"}, {2, "Null&zeit", "&Zero time"},
        {2, "Zeitnahm&e", "Timing"},   {2, "Zeit&nahme", "Timi&ng"},
        {2, "Mode&ll", "&Model"},      {2, "&Kasse", "Cash"},
    };
    for (const auto &c : cases) {
        tr.Language = c.language;
        tr.LoadTable();
        // A fresh form for each case keeps earlier translations from carrying over.
        QWidget form;
        auto *label = new QLabel(QString::fromUtf8(c.caption), &form);
        auto *button = new QPushButton(QString::fromUtf8(c.caption), &form);
        MLTranslateForm(&form);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown)) << c.language << " " << c.caption;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.shown)) << c.language << " " << c.caption;
    }
}

TEST_F(TranslatorTest, TranslateFormWithoutOriginals)
{
    writeTable(GetMLFileName(), kTable);
    TMLTranslator tr(&owner);
    tr.Language = 2;
    tr.LoadTable();
    Form form;
    // Without SaveOriginals, one pass still translates the current captions, and the line edit's
    // text stays as it is.
    MLTranslateForm(&form.window);
    EXPECT_EQ(form.label->text(), "FILE");
    EXPECT_EQ(form.window.windowTitle(), "Runner");
    EXPECT_EQ(form.edit->text(), "Datei");
}

TEST_F(TranslatorTest, CaptionWithTabIsReported)
{
    TMLTranslator tr(&owner);
    QWidget form;
    auto *label = new QLabel("A\tB", &form);
    // The translator has no table loaded. The caption with a tab is reported once, with a message
    // starting with that caption, and is left as it is.
    MLTranslateForm(&form);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("A\tB")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(label->text(), "A\tB");
}

struct ShortCutCase { int shortcut; const char *german; const char *plain; };

TEST_F(TranslatorTest, ShortCutTexts)
{
    // Codes carry Shift as 0x2000, Ctrl as 0x4000 and Alt as 0x8000 on top of the key: 0x6000 |
    // 116 is Shift and Ctrl with F5, written Shift first. 96 + 7 is keypad 7, written as 7. A code
    // without a name becomes #$ and the hex of the key and modifier bits together, so 0x4000 |
    // 0xBB gives Strg+#$40BB.
    const std::vector<ShortCutCase> cases = {
        {0x6000 | 116, "Umsch+Strg+F5", "Key_ShiftKey_CtrlF5"},
        {0x4000 | 'S', "Strg+S", "Key_CtrlS"},
        {0x8000 | '1', "Alt+1", "Key_Alt1"},
        {13, "Eingabe", "Key_Enter"},
        {8, "Rücktaste", "Key_BkSp"},
        {9, "Tab", "Key_Tab"},
        {27, "Esc", "Key_Esc"},
        {32, "Leertaste", "Key_Space"},
        {33, "Bild auf", "Key_PgUp"},
        {40, "Unten", "Key_Down"},
        {45, "Einfg", "Key_Ins"},
        {0x2000 | 46, "Umsch+Entf", "Key_ShiftKey_Del"},
        {96 + 7, "7", "7"},
        {112, "F1", "F1"},
        {135, "F24", "F24"},
        {0x4000 | 0xBB, "Strg+#$40BB", "Key_Ctrl#$40BB"},
        {0x14, "#$14", "#$14"},
    };
    // Without a translator, the symbolic key names are joined as they are, with no separator
    // between them.
    for (const auto &c : cases)
        EXPECT_EQ(ShortCutToTextML(c.shortcut), QString(c.plain)) << c.shortcut;

    // The shipped table supplies the German names.
    ASSERT_TRUE(EnsureTranslationTable());
    TMLTranslator tr(&owner);
    tr.Language = 3;
    tr.LoadTable();
    for (const auto &c : cases)
        EXPECT_EQ(ShortCutToTextML(c.shortcut), QString(c.german)) << c.shortcut;

    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)), 0x6000 | 116);
    // Keypad 7 maps back to 103, that is 96 + 7.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::KeypadModifier | Qt::Key_7)), 103);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_Return)), 13);
    // Plus has no code and gives -1.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_Plus)), -1);
    EXPECT_EQ(KeySequenceToTextML(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)), "Umsch+Strg+F5");
    // Ctrl with Plus still gets a text: Strg+ followed by the plus.
    EXPECT_EQ(KeySequenceToTextML(QKeySequence(Qt::CTRL | Qt::Key_Plus)), "Strg++");
    // Only the part after the tab is read as a shortcut and translated.
    EXPECT_EQ(MenuItemTextML("Drucken\tCtrl+Shift+F5"), "Drucken\tUmsch+Strg+F5");
    EXPECT_EQ(MenuItemTextML("Drucken"), "Drucken");
}

// The style that menus draw through gets the translated shortcut text.
class RecordingStyle : public QProxyStyle
{
public:
    // Text of the last menu item drawn; the members are mutable because the overridden style
    // methods are const.
    mutable QString drawn;
    mutable QString measured;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *, const QWidget *) const override
    {
        // Nothing is painted, so the painter may be null.
        if (element == CE_MenuItem)
            drawn = qstyleoption_cast<const QStyleOptionMenuItem *>(option)->text;
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *) const override
    {
        if (type == CT_MenuItem)
            measured = qstyleoption_cast<const QStyleOptionMenuItem *>(option)->text;
        // Returns the size unchanged; only the text matters here.
        return size;
    }
};

TEST_F(TranslatorTest, MenusShowTranslatedShortCuts)
{
    ASSERT_TRUE(EnsureTranslationTable());
    TMLTranslator tr(&owner);
    tr.Language = 3;
    tr.LoadTable();
    QStyle *original = QApplication::style();
    // The name is kept so the application style can be restored at the end, since later tests in
    // the process share it.
    const QString originalName = original->name();
    // Installs a proxy style as the application style.
    RedirectShortCutToText();
    QStyle *redirected = QApplication::style();
    ASSERT_NE(dynamic_cast<QProxyStyle *>(redirected), nullptr);

    // Route the redirecting style onto a recorder to see what it hands on.
    auto *recorder = new RecordingStyle;
    // QProxyStyle takes ownership of its base style, so recorder is not deleted here.
    static_cast<QProxyStyle *>(redirected)->setBaseStyle(recorder);
    QMenu menu;
    QAction *print = menu.addAction("Drucken");
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    menu.sizeHint();
    QStyleOptionMenuItem option;
    option.initFrom(&menu);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    // The text is built by hand with the native shortcut text, in the item-tab-shortcut form that
    // menu items carry.
    option.text = "Drucken\t" + print->shortcut().toString(QKeySequence::NativeText);
    // The recorder never uses the null painter.
    redirected->drawControl(QStyle::CE_MenuItem, &option, nullptr, &menu);
    EXPECT_EQ(recorder->drawn, "Drucken\tUmsch+Strg+F5");
    redirected->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(10, 10), &menu);
    EXPECT_EQ(recorder->measured, "Drucken\tUmsch+Strg+F5");
    // Setting a style by name replaces the proxy with a fresh style of the original kind.
    QApplication::setStyle(originalName);
}

TEST_F(TranslatorTest, ShippedTableCoversTheSymbolicKeys)
{
    ASSERT_TRUE(EnsureTranslationTable());
    const QByteArray bytes = readFileBytes(GetMLFileName());
    // The header ends with a separator, which gives three language names.
    EXPECT_TRUE(bytes.startsWith("Native\xA6" "English\xA6" "Deutsch\xA6\r\n"));

    TMLTranslator tr(&owner);
    EXPECT_EQ(tr.LanguageNames, QStringList({"Native", "English", "Deutsch"}));

    // Every symbolic key has a line with an English and a German text.
    QHash<QString, QStringList> lines;
    // The header line is skipped, and keys are lowered because lookups ignore letter case.
    for (const QString &line : Win1252::decode(bytes).split("\r\n").mid(1)) {
        const QStringList columns = line.split(QChar(0xA6));
        lines.insert(columns.at(0).toLower(), columns);
    }
    QStringList keys = {"M_Male", "W_Female", "G_Sex", "Key_Shift", "Key_Ctrl", "Key_Alt", "Key_Enter",
                        "Key_BkSp", "Key_Tab", "Key_Esc", "Key_Space", "Key_PgUp", "Key_PgDn", "Key_End",
                        "Key_Home", "Key_Left", "Key_Up", "Key_Right", "Key_Down", "Key_Ins", "Key_Del",
                        "AK_notClass", "Start_Fee2", "Address_Line2", "Club_TIdNr", "Strecke_PX",
                        "km_Kilometer", "Hm_Climbmeter", "mm_Millimeter", "nach_After", "Time_behind",
                        "Pl_Place", "SI_KB_Short", "Wettkampf_SIMode", "AS_On", "AS_Off", "wd_Sunday",
                        "zs_None", "cs_None", "cp_None", "cp_RTS/CTS", "EMail_To:", "Club_Address",
                        "Cat_Type1", "Cat_type", "OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb",
                        "User2", "User3", "User4", "User5", "Text1", "Num3"};
    // The category type keys are checked as well.
    for (const auto &type : CatTypeKeys)
        for (const char *key : type)
            keys << key;
    for (const QString &key : keys) {
        const QStringList columns = lines.value(key.toLower());
        // Each row needs exactly three columns, with both translations non-blank.
        ASSERT_EQ(columns.size(), 3) << key.toStdString();
        EXPECT_FALSE(columns.at(1).trimmed().isEmpty()) << key.toStdString();
        EXPECT_FALSE(columns.at(2).trimmed().isEmpty()) << key.toStdString();
    }

    tr.Language = 3;
    tr.LoadTable();
    EXPECT_EQ(MLTranslate("M_Male"), "M");
    EXPECT_EQ(MLTranslate("W_Female"), "W");
    // StatusText goes through the table too: status 3 gives Fehlst in German, and status 1 gives
    // DNS in English.
    EXPECT_EQ(StatusText(3), "Fehlst");
    EXPECT_EQ(MLTranslate("Key_Ctrl"), "Strg+");
    tr.Language = 2;
    tr.LoadTable();
    EXPECT_EQ(StatusText(1), "DNS");
    EXPECT_EQ(MLTranslate("Ja"), "Yes");
}

TEST_F(TranslatorTest, EnsureTranslationTableKeepsAnExistingFile)
{
    writeTable(GetMLFileName(), kTable);
    const QByteArray before = readFileBytes(GetMLFileName());
    // When the file exists, it answers true and leaves the bytes untouched.
    EXPECT_TRUE(EnsureTranslationTable());
    EXPECT_EQ(readFileBytes(GetMLFileName()), before);
}

} // namespace
