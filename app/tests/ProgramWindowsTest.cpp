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
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QPointer>
#include <QTableWidget>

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
