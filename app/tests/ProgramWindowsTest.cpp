// The windows of the whole program meet the main window's menus here, above
// every library that brings windows.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/SilentAbort.h"
#include "reports/DefaultLayouts.h"
#include "platform/Table.h"
#include "platform/IniFile.h"
#include "platform/widgets/QtMessageService.h"
#include "testing/TableRows.h"
#include "shell/ChildFormAllg.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/FormRegistry.h"
#include "shell/MailGenForm.h"
#include "shell/PXMainForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "shell/tests/ServerWorkstation.h"
#include "testing/ModalDialogs.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMenu>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include "controls/DWCombo.h"

#include <functional>
#include <iostream>

#include <gtest/gtest.h>

namespace {

class ProgramWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(BeginProgram()); }
    void TearDown() override
    {
        delete form.data();
        ForgetProgramState();
        HelpViewer::Quit();
    }

    QPointer<TPXMainForm> form;
};

} // namespace

// Every window the menus open is one the program registers, or one not built
// yet whose item stays disabled. Shrink the list as the windows arrive.
TEST_F(ProgramWindowsTest, EveryWindowOfTheMenusIsRegisteredOrNotBuiltYet)
{
    const QStringList notBuiltYet = {};
    RegisterProgramWindows();
    form = TPXMainForm::Create();
    ForgetAskedFormClasses();
    WKCfg().WKNr = 3;
    for (int chips : {0, 1})
        for (int timing : {0, 1, 2, 3}) {
            WKCfg().ChipSystem = chips;
            WKCfg().TimeTaking = timing;
            form->UpdateMenuState();
        }
    const QStringList asked = AskedFormClasses();
    EXPECT_TRUE(asked.contains("TPXWKBearbeitenForm"));
    QStringList missing;
    for (const QString &name : asked)
        if (!IsChildFormRegistered(name) && !IsDialogRegistered(name) && !notBuiltYet.contains(name))
            missing << name;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    for (const QString &name : notBuiltYet) {
        EXPECT_FALSE(IsChildFormRegistered(name) || IsDialogRegistered(name))
            << name.toStdString() << " is registered now: take it off the list";
        EXPECT_TRUE(asked.contains(name)) << name.toStdString() << " is no window of the menus";
    }
}

namespace {

// The whole program on either engine: a workstation on the test server keeps
// every table there and only the settings files in its folders.
class ProgramWindowsOnEngine : public ProgramWindowsTest, public ::testing::WithParamInterface<Engine>
{
protected:
    void SetUp() override
    {
        ProgramWindowsTest::SetUp();
        if (GetParam() == Engine::Server && !workstation.start(home.path()))
            GTEST_SKIP() << "no test server (run through ctest)";
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWKOpener({});
        workstation.stop();
        ProgramWindowsTest::TearDown();
    }

    TempHome home;
    ServerWorkstation workstation;
};

} // namespace

namespace {

// Competition 5 "Stadtlauf" with a category on a course with one timing
// point and a club: every window of the program has something to show.
void MakeStadtlauf()
{
    TPXWKCfg cfg;
    cfg.WKNr = 5;
    cfg.Name = QStringLiteral("Stadtlauf");
    ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
    const QString db = WKDaten().WKDatabaseOf(5);
    {
        Table kat(db, QStringLiteral("Kat"));
        kat.open();
        kat.append();
        kat.setValue("KatNr", 1);
        kat.setValue("KatKurz", QStringLiteral("H21"));
        kat.setValue("KatLang", QStringLiteral("Herren 21"));
        kat.setValue("BahnNr1", 1);
        kat.post();
        Table bahnen(db, QStringLiteral("Bahnen"));
        bahnen.open();
        bahnen.append();
        WKDaten().InitBahnenRecord(bahnen);
        bahnen.setValue("BahnNr", 1);
        bahnen.setValue("Bez", QStringLiteral("Bahn A"));
        bahnen.post();
        // A timing point: the pre-warning window closes at once without one.
        Table posten(db, QStringLiteral("BahnPosten"));
        posten.open();
        posten.append();
        WKDaten().InitBahnPostenRecord(posten);
        posten.setValue("BahnNr", 1);
        posten.setValue("TbNr", 1);
        posten.setValue("PNr", 1);
        posten.setValue("CodeNr", 31);
        posten.setValue("Bez", QStringLiteral("Brücke"));
        posten.post();
        Table club(db, QStringLiteral("Club"));
        club.open();
        club.append();
        club.setValue("ClubNr", 1);
        club.setValue("Abk", QStringLiteral("OLV"));
        club.setValue("Ort", QStringLiteral("Würzburg"));
        club.setValue("Nat", QStringLiteral("GER"));
        club.post();
    }
}

// The menus on a window's menu bars, at any depth, that are shown but hold
// nothing to choose.
QStringList EmptyMenus(const QWidget *window)
{
    QStringList empty;
    std::function<void(const QMenu *, const QString &)> walk = [&](const QMenu *menu, const QString &path) {
        bool any = false;
        for (const QAction *a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            any = true;
            if (a->menu())
                walk(a->menu(), path + QStringLiteral(" / ") + a->text());
        }
        if (!any)
            empty << path;
    };
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (const QAction *a : bar->actions())
            if (a->isVisible() && a->menu())
                walk(a->menu(), a->text());
    return empty;
}

} // namespace

// Every window of the program opens on a 1920x1080 screen at a size where
// nothing is cut: caption, controls, bars, column headers and short values
// like a nation "GER". A work window keeps the size the user gives it. On
// the server as on the file engine: a window that took the competition's
// folder for its database would not open there.
TEST_P(ProgramWindowsOnEngine, EveryWindowOpensUncutAndKeepsTheSizeItIsGiven)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080));
    ScriptedMessages messages;
    ASSERT_TRUE(EnsureTranslationTable());
    InstallDefaultLayouts();
    InstallDefaultLabelLayouts();
    SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
    ASSERT_NO_FATAL_FAILURE(MakeStadtlauf());
    AppCfg().WKI = 5;
    RegisterProgramWindows();
    InstallAccelerators();
    InstallWindowFitting();
    form = TPXMainForm::Create();
    ASSERT_FALSE(WKDaten().WKFolder.isEmpty());

    const auto open = [this](const QString &name) {
        QPointer<TChildFormAllg> window;
        try {
            window = CreateChildForm(name, form, MainFormUtil());
        } catch (const SilentAbort &) {
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return window;
    };
    // A window that asks before it closes (the finish journal) is told yes.
    const auto close = [&messages](QPointer<TChildFormAllg> &window) {
        messages.answers = {ModalResult::Yes};
        if (window)
            window->close();
        messages.answers.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // A window that opens a dialog as it starts (the card readout asks for
    // its settings when none are stored) gets it closed.
    ModalWatch<QDialog> closeDialogs;
    for (const QString &name : RegisteredChildForms()) {
        SCOPED_TRACE(name.toStdString());
        QPointer<TChildFormAllg> window = open(name);
        if (!window) {
            ADD_FAILURE() << "did not open: " << messages.texts().join(" | ").toStdString();
            continue;
        }
        EXPECT_EQ(CutParts(window).join("\n").toStdString(), "");
        EXPECT_EQ(EmptyMenus(window).join(", ").toStdString(), ""); // a menu of the bar that opens with nothing in it
        if (window->minimumSize() == window->maximumSize()) { // a window of fixed size
            close(window);
            continue;
        }
        const QSize given = window->size() + QSize(40, 30);
        window->resize(given);
        close(window);
        window = open(name);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), given);
        close(window);
    }
    closeDialogs.stop();
    for (const QString &name : RegisteredDialogs()) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QDialog> dialog(CreateRegisteredDialog(name, form, 0));
        if (!dialog)
            continue;
        dialog->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(CutParts(dialog.get()).join("\n").toStdString(), "");
        if (dialog->minimumSize() == dialog->maximumSize()
            || (dialog->layout() && dialog->layout()->sizeConstraint() == QLayout::SetFixedSize))
            continue;
        const QSize given = dialog->size() + QSize(40, 30);
        dialog->resize(given);
        dialog->hide();
        dialog.reset(CreateRegisteredDialog(name, form, 0));
        dialog->show();
        EXPECT_EQ(dialog->size(), given);
    }
    SetWKOpener({});
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramWindowsOnEngine, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

namespace {

// The program with competition 5 open and every window registered, for the
// tests that open each window in turn.
class EveryProgramWindow : public ProgramWindowsTest
{
protected:
    void SetUp() override
    {
        ProgramWindowsTest::SetUp();
        ASSERT_TRUE(EnsureTranslationTable());
        InstallDefaultLayouts();
        InstallDefaultLabelLayouts();
        SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
        ASSERT_NO_FATAL_FAILURE(MakeStadtlauf());
        AppCfg().WKI = 5;
        RegisterProgramWindows();
        form = TPXMainForm::Create();
        ASSERT_FALSE(WKDaten().WKFolder.isEmpty());
    }
    void TearDown() override
    {
        closeDialogs.stop();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWKOpener({});
        ProgramWindowsTest::TearDown();
    }
    QPointer<TChildFormAllg> open(const QString &name)
    {
        QPointer<TChildFormAllg> window;
        try {
            window = CreateChildForm(name, form, MainFormUtil());
        } catch (const SilentAbort &) {
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return window;
    }
    // A window that asks before it closes (the finish journal) is told yes.
    void close(QPointer<TChildFormAllg> &window)
    {
        messages.answers = {ModalResult::Yes};
        if (window)
            window->close();
        messages.answers.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempHome home;
    ScriptedMessages messages;
    // A window that opens a dialog as it starts (the card readout asks for
    // its settings when none are stored) gets it closed.
    ModalWatch<QDialog> closeDialogs;
};

bool HasTimeBox(const QWidget *window)
{
    return !window->findChildren<TDWWKZeitAbsCombo *>().isEmpty()
           || !window->findChildren<TDWWKZeitTypCombo *>().isEmpty();
}

} // namespace

// The clock choice and the format of start times are one setting for the
// whole program: a window that shows them writes them back only as it shows
// them after loading them. Opening and closing any window, or any dialog,
// leaves both as they were. The table printed lists the windows with a time
// box.
TEST_F(EveryProgramWindow, OpeningAndClosingLeavesTheClockChoiceAndTheStartTimeFormat)
{
    struct Setting
    {
        bool clock;
        int format;
    };
    const Setting settings[] = {{true, SSMMSSZ}, {false, SSMM}};
    const auto text = [](bool clock, int format) {
        return QStringLiteral("%1/%2").arg(clock ? "Uhrzeit" : "relativ").arg(format);
    };
    QStringList table;
    // openAndClose: -1 when the window did not open, else whether it has a time box.
    const auto check = [&](const QString &name, const Setting &s, const std::function<int()> &openAndClose) {
        AppCfg().StZAbs = s.clock;
        AppCfg().StZFormat = std::uint8_t(s.format);
        AppCfg().Save();
        const int box = openAndClose();
        if (box < 0)
            return;
        const bool clock = AppCfg().StZAbs;
        const int format = AppCfg().StZFormat;
        EXPECT_EQ(clock, s.clock) << name.toStdString();
        EXPECT_EQ(format, s.format) << name.toStdString();
        if (box == 0)
            return;
        if (!table.isEmpty() && table.last().startsWith(name + QLatin1Char(' ')))
            table.last() += QStringLiteral("  |  %1 -> %2").arg(text(s.clock, s.format), text(clock, format));
        else
            table << QStringLiteral("%1  |  %2 -> %3").arg(name, text(s.clock, s.format), text(clock, format));
    };
    QStringList withTimeBox;
    for (const QString &name : RegisteredChildForms())
        for (const Setting &s : settings)
            check(name, s, [&] {
                QPointer<TChildFormAllg> window = open(name);
                if (!window)
                    return -1;
                const bool box = HasTimeBox(window);
                if (box && !withTimeBox.contains(name))
                    withTimeBox << name;
                close(window);
                return int(box);
            });
    closeDialogs.stop();
    for (const QString &name : RegisteredDialogs())
        for (const Setting &s : settings)
            check(name, s, [&] {
                std::unique_ptr<QDialog> dialog(CreateRegisteredDialog(name, form, 0));
                if (!dialog)
                    return -1;
                dialog->show();
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                const bool box = HasTimeBox(dialog.get());
                dialog->reject();
                dialog.reset();
                if (box && !withTimeBox.contains(name))
                    withTimeBox << name;
                return int(box);
            });
    EXPECT_TRUE(withTimeBox.contains("TPXStlErstellenForm")) << withTimeBox.join(", ").toStdString();
    std::cout << "window  |  StZAbs/StZFormat before -> after\n" << table.join("\n").toStdString() << std::endl;
}

// A work window opened from the main window comes to the front and takes
// the keyboard, also one that showed a box or a progress box while it was
// made (the start list draw, the speaker).
TEST_F(EveryProgramWindow, EveryWorkWindowOpensInFrontOfTheMainWindow)
{
    QStringList behind;
    for (const QString &name : RegisteredChildForms()) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.data(); }, 5000));
        QPointer<TChildFormAllg> window = open(name);
        if (!window)
            continue;
        if (!QTest::qWaitFor([&] { return !window || QApplication::activeWindow() == window.data(); }, 5000))
            behind << name;
        close(window);
    }
    EXPECT_EQ(behind.join(", ").toStdString(), "");
}

// The same with the program's own boxes as real windows: the draw says as
// it opens that runners have finish times, the speaker reads the category
// chosen last time under "Bitte warten". Each box gives the focus back to
// the main window it came from; the new window comes to the front after it.
TEST_F(EveryProgramWindow, TheDrawAndTheSpeakerComeToTheFrontAfterTheBoxesTheyShowOnOpening)
{
    AddRow(WKDaten().WKFolder, "Teiln",
           {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 1}, {"Start1", 600}, {"Ziel1", 3000}, {"Zeit1", 2400},
            {"Name", QStringLiteral("Berger")}});
    {
        IniFile ini(AppCfg().IniName);
        ini.WriteInteger("TPXZielSpeakerFormSettings", "ClassNo", 1);
        ini.UpdateFile();
    }
    QtMessageService boxes;
    MessageService::install(&boxes);
    QStringList behind;
    for (const QString name : {"TPXStlErstellenForm", "TPXZielSpeakerForm"}) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.data(); }, 5000));
        QPointer<TChildFormAllg> window = open(name);
        if (!window) {
            ADD_FAILURE() << name.toStdString() << " did not open";
            continue;
        }
        if (!QTest::qWaitFor([&] { return !window || QApplication::activeWindow() == window.data(); }, 5000))
            behind << name;
        close(window);
    }
    MessageService::install(&messages);
    EXPECT_EQ(behind.join(", ").toStdString(), "");
}

// "EMails erzeugen" opens the address dialog on the open competition's clubs.
TEST_F(ProgramWindowsTest, EMailsErzeugenListsTheOpenCompetitionsClubs)
{
    TempHome home;
    ScriptedMessages messages;
    SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
    TPXWKCfg cfg;
    cfg.WKNr = 5;
    cfg.Name = QStringLiteral("Staffel");
    ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
    AppCfg().WKI = 5;
    RegisterProgramWindows();
    form = TPXMainForm::Create();
    ASSERT_FALSE(WKDaten().WKFolder.isEmpty());
    {
        Table adress(WKDaten().WKFolder, QStringLiteral("Adress")), club(WKDaten().WKFolder, QStringLiteral("Club"));
        adress.open();
        club.open();
        adress.append();
        adress.setValue("IdNr", 1);
        adress.setValue("Name", QStringLiteral("Kassenwart"));
        adress.setValue("EMail", QStringLiteral("kasse@ol-bonn.de"));
        adress.post();
        club.append();
        club.setValue("ClubNr", 10);
        club.setValue("Ort", QStringLiteral("Bonn"));
        club.setValue("AdressIdNr", 1);
        club.post();
    }
    ASSERT_TRUE(form->miWKEMails->isEnabled());
    QString shown;
    QStringList mails;
    {
        DialogOpensLater<TMailGenForm> look([&](TMailGenForm &dialog) {
            shown = dialog.windowTitle();
            for (int row = 0; row < dialog.fr_Adressen->rowCount(); ++row)
                mails << dialog.fr_Adressen->item(row, 1)->text();
        });
        form->miWKEMails->trigger();
    }
    SetWKOpener({});
    EXPECT_EQ(shown, QStringLiteral("EMails erzeugen"));
    EXPECT_EQ(mails, QStringList{QStringLiteral("kasse@ol-bonn.de")});
}
