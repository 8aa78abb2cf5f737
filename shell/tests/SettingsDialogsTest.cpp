/*
 * Drives the shell's settings dialogs through their buttons and checks what they show, what they
 * return and what they write to settings files. Each test gets a temporary home and a
 * ScriptedMessages object, which records shown boxes and supplies queued answers. The global
 * program settings are freed before and after every test. A derived fixture fills a report folder
 * for the layout-set dialog's save and read paths. A closing test watches whether a modal dialog
 * blocks the help window.
 */
#include "core/AppCfg.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/IniFile.h"
#include "shell/DWMLOverrideDialog.h"
#include "shell/MLSelectForm.h"
#include "shell/NetzwerkFehlerForm.h"
#include "shell/OLSaveRPFForm.h"
#include "shell/UrMainAllgForm.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SettingsDialogsTest : public ::testing::Test
{
protected:
    // Freeing on both sides keeps one test's global settings from reaching the next.
    void SetUp() override { FreeAppCfg(); }
    void TearDown() override { FreeAppCfg(); }
    // Being members, home and messages exist before SetUp runs and are destroyed only after
    // TearDown.
    TempHome home;
    ScriptedMessages messages;
};

TEST_F(SettingsDialogsTest, NetworkErrorDialogEndsTheProcessWithCodeFour)
{
    TNetzwerkFehlerForm form(nullptr, nullptr);
    EXPECT_EQ(form.windowTitle(), "Netzwerk-Verbindung unterbrochen");
    // EXPECT_EXIT runs the click in a child process, so this form stays alive for the retry check
    // that follows.
    EXPECT_EXIT(form.btn_Close->click(), ::testing::ExitedWithCode(4), "");
    // Staying in the program only closes the dialog.
    form.btn_Retry->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(SettingsDialogsTest, LanguageDialogListsLanguagesAndSortOrders)
{
    QWidget owner;
    TMLTranslator translator(&owner);
    translator.LanguageNames = {"Native", "English", "Deutsch"};
    // The expectations show language numbers counting from 1 in LanguageNames, so 3 is "Deutsch".
    // The first name is not offered, which leaves two entries, with English carrying 2.
    translator.Language = 3;
    TMLSelectForm form(nullptr, translator, 1031);
    ASSERT_EQ(form.fld_Language->count(), 2);
    EXPECT_EQ(form.fld_Language->item(0)->text(), "English");
    EXPECT_EQ(form.fld_Language->item(0)->data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(form.fld_Language->currentItem()->text(), "Deutsch");
    EXPECT_EQ(form.fld_LanguageId->currentItem()->text(), "German (Standard)");

    form.fld_Language->setCurrentRow(0);
    form.btn_OK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Language(), 2);
    EXPECT_EQ(form.LocaleId(), 1031);
}

TEST_F(SettingsDialogsTest, LanguageDialogWithoutSortOrderDoesNothingOnOK)
{
    QWidget owner;
    TMLTranslator translator(&owner);
    TMLSelectForm form(nullptr, translator, 4711);
    // A locale id with no matching sort order leaves that list unselected, and OK then leaves the
    // result at 0 instead of accepting.
    EXPECT_EQ(form.fld_LanguageId->selectedItems().size(), 0);
    form.btn_OK->click();
    EXPECT_EQ(form.result(), 0);
}

TEST_F(SettingsDialogsTest, FieldNameDialogShowsKeysAndStoresNames)
{
    ASSERT_TRUE(EnsureTranslationTable());
    {
        // The overrides are written and the config closed in their own scope, so they are in place
        // before the dialog is built.
        TMLTranslatorCfg cfg;
        cfg.Open();
        cfg.SetOverride("Text1", "Lizenz");
        cfg.SetOverride("Cat_type1_0", "Elite");
        cfg.Close();
    }
    QWidget owner;
    TMLTranslator translator(&owner);
    translator.SetLanguage(2);

    TDWMLOverrideDialog form(nullptr);
    // The labels show the keys while the rest is translated.
    EXPECT_EQ(form.labelFor("Cat_type1_0")->text(), "Cat_type1_0");
    EXPECT_EQ(form.PageControl1->tabText(2), MLTranslate("Cat_type1"));
    EXPECT_NE(form.PageControl1->tabText(2), "Cat_type1");
    EXPECT_EQ(form.editFor("Text1")->text(), "Lizenz");
    EXPECT_EQ(form.editFor("Cat_type1_0")->text(), "Elite");
    EXPECT_EQ(form.editFor("Text2")->text(), "");
    EXPECT_NE(form.editFor("Address_Line2"), nullptr);
    EXPECT_NE(form.editFor("Cat_type2_9"), nullptr);

    // Clearing an edit removes its key on OK (checked below), while an override left untouched
    // keeps its value.
    form.editFor("Text1")->clear();
    form.editFor("Club_Num2")->setText("Mitglieder");
    form.btn_OK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    const IniFile ini(GetMLTranslatorIniName());
    EXPECT_FALSE(ini.ValueExists("Overrides", "Text1"));
    EXPECT_EQ(ini.ReadString("Overrides", "Club_Num2", ""), "Mitglieder");
    EXPECT_EQ(ini.ReadString("Overrides", "Cat_type1_0", ""), "Elite");
}

TEST_F(SettingsDialogsTest, HelpButtonsOpenTheDialogsSection)
{
    // Without the help file the user is told where it should be.
    {
        TOLSaveRPFForm form(nullptr);
        form.btn_Hilfe->click();
        // Without the help file, the Hilfe button only reports the path where the file was
        // expected.
        EXPECT_EQ(messages.texts().last(), "Hilfe-Datei wurde nicht gefunden: " + AppHelpName());
    }
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    QWidget owner;
    TMLTranslator translator(&owner);
    struct Case
    {
        std::function<QDialog *()> make;
        int context;
    };
    // Each case pairs a dialog factory with the help context it must carry. The third lambda
    // captures translator by reference, so translator must outlive the loop.
    const std::vector<Case> cases = {
        {[] { return new TOLSaveRPFForm(nullptr); }, 10320},
        {[] { return new TDWMLOverrideDialog(nullptr); }, 10260},
        {[&] { return new TMLSelectForm(nullptr, translator, 0); }, 10270},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        SCOPED_TRACE(dialog->objectName().toStdString());
        QPushButton *help = nullptr;
        // The button is found by its caption; if several match, the last one wins.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "Hilfe")
                help = b;
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isEnabled());
        // Comparing the box count before and after the click proves that, with the file present,
        // only the viewer opens and no message appears.
        const qsizetype boxes = messages.shown.size();
        help->click();
        EXPECT_EQ(messages.shown.size(), boxes);
        ASSERT_NE(HelpViewer::Window(), nullptr);
        EXPECT_TRUE(HelpViewer::Window()->isVisible());
        EXPECT_EQ(dialog->property("HelpContext").toInt(), c.context);
    }
    // Quitting the viewer keeps its window from reaching later tests.
    HelpViewer::Quit();
}

// Report folder with two layouts, a lock file and a subfolder.
class LayoutSetTest : public SettingsDialogsTest
{
protected:
    void SetUp() override
    {
        SettingsDialogsTest::SetUp();
        // The report folder is taken from the settings built for this test's home.
        report = AppCfg().ReportDir;
        QDir().mkpath(report + "/Default");
        // The two layouts differ in the letter case of their extension and both must be copied,
        // while the lock file and the Default subfolder must not.
        writeFileBytes(report + "/001110001.rpf", "a");
        writeFileBytes(report + "/002110001.RPF", "b");
        writeFileBytes(report + "/layout.lck", "");
        writeFileBytes(report + "/Default/001110001.rpf", "d");
    }
    QString report;
};

TEST_F(LayoutSetTest, SaveCopiesLayoutFilesButNoLockFilesOrFolders)
{
    TOLSaveRPFForm form(nullptr);
    EXPECT_EQ(form.folder(), report + "/MyRPF");
    form.btn_Save->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QStringList copied = QDir(report + "/MyRPF").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Sorting makes the comparison independent of listing order.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"001110001.rpf", "002110001.RPF"}));
    EXPECT_EQ(AppCfg().RPFSave, report + "/MyRPF");
    EXPECT_EQ(IniFile(AppIniName()).ReadString("Files", "RPFSave", ""), report + "/MyRPF");
}

TEST_F(LayoutSetTest, ReadAsksAndOverwrites)
{
    const QString set = home.file("set");
    QDir().mkpath(set);
    writeFileBytes(set + "/001110001.rpf", "from the set");
    TOLSaveRPFForm form(nullptr);
    form.fld_SaveVerz2->setEditText(set);
    // The Yes answer is queued before the click. Only files present in the set are replaced, so
    // 002110001.RPF keeps "b".
    messages.answer(ModalResult::Yes);
    form.btn_Read->click();
    EXPECT_EQ(messages.shown.last().text, "Die aktuellen Berichts-Layouts werden ueberschrieben.");
    EXPECT_EQ(readFileBytes(report + "/001110001.rpf"), "from the set");
    EXPECT_EQ(readFileBytes(report + "/002110001.RPF"), "b");
}

TEST_F(LayoutSetTest, RefusedFolders)
{
    const QString empty = home.file("empty");
    QDir().mkpath(empty);
    struct Case
    {
        QString folder;
        bool read;
        QString message;
    };
    const QString internal = ExpandLineBreaks("Das ist ein interner Ordner des Programms.\\\\nBitte waehlen Sie einen anderen Ordner!");
    // The report folder and its Default subfolder are refused for both save and read, whatever
    // their letter case or trailing slash. An empty folder offers no layouts to read, and a path
    // that cannot be created fails on save.
    const std::vector<Case> cases = {
        {"", false, "unvollstaendige Eingabe: Ordner mit den Berichts-Layouts"},
        {report, false, internal},
        {report.toLower() + "/", true, internal},
        {report + "/DEFAULT", false, internal},
        {report + "/default/", true, internal},
        {empty, true, "Keine Berichts-Layouts in diesem Ordner gefunden"},
        {home.file("no/such/folder"), false, "Ordner kann nicht erstellt werden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TOLSaveRPFForm form(nullptr);
        form.fld_SaveVerz2->setEditText(c.folder);
        // Clearing per case lets the check require exactly one message for this click.
        messages.shown.clear();
        (c.read ? form.btn_Read : form.btn_Save)->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown.first().text, c.message);
        EXPECT_EQ(form.result(), 0);
    }
    // After all refusals, the original layout still holds its first content.
    EXPECT_EQ(readFileBytes(report + "/001110001.rpf"), "a");
}

} // namespace

namespace {

// Records whether the help window is cut off from input by a modal dialog.
class BlockWatch : public QObject
{
public:
    bool blocked = false;
    // Returns false for every event, so nothing is swallowed. Only the object named HelpViewer
    // updates the flag.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->objectName() != QLatin1String("HelpViewer"))
            return false;
        if (event->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked = false;
        return false;
    }
};

} // namespace

TEST_F(SettingsDialogsTest, HelpOfAModalDialogCanBeReadWhileTheDialogRuns)
{
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    TOLSaveRPFForm form(nullptr);
    BlockWatch watch;
    qApp->installEventFilter(&watch);
    bool helpShown = false;
    // Starting at true makes the test fail if the timer lambda never runs.
    bool helpBlocked = true;
    // A zero timer fires only once exec() has started its loop, so the click happens while the
    // dialog is running modally.
    QTimer::singleShot(0, &form, [&] {
        form.btn_Hilfe->click();
        // Processing events lets the viewer appear and receive any block event before the flag is
        // read.
        QCoreApplication::processEvents();
        QWidget *help = HelpViewer::Window();
        helpShown = help && help->isVisible();
        helpBlocked = watch.blocked;
        // Rejecting ends exec(), so the test does not hang.
        form.reject();
    });
    form.exec();
    // The filter is removed before watch leaves scope, so the application never calls a destroyed
    // object.
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(helpShown);
    EXPECT_FALSE(helpBlocked);
    HelpViewer::Quit();
}
