// The windows of the whole program meet the main window's menus here, above
// every library that brings windows.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/Table.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/FormRegistry.h"
#include "shell/MailGenForm.h"
#include "shell/PXMainForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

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
    const QStringList notBuiltYet = {
        "TPXZielEingabeForm",
        "TPXZielZeitenAuswertenForm", "TPXZielSpeakerForm", "TPXZielPrewarnForm",
        "TPXZielReportsForm",
        "TPXZielFinishSIForm", "TPXZielFinishAlgeForm", "TPXZielFinishMGForm",
        "TPXZielZeitenAuswertenSIForm", "TPXZielFinishPCSIForm",
        "TPXZielFinishSISIForm", "TPXZielFinishAlgeSIForm", "TPXZielFinishMGSIForm"};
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
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<TMailGenForm *>(QApplication::activeModalWidget())) {
            shown = dialog->windowTitle();
            for (int row = 0; row < dialog->fr_Adressen->rowCount(); ++row)
                mails << dialog->fr_Adressen->item(row, 1)->text();
            dialog->reject();
        }
    });
    look.start(5);
    form->miWKEMails->trigger();
    look.stop();
    SetWKOpener({});
    EXPECT_EQ(shown, QStringLiteral("EMails erzeugen"));
    EXPECT_EQ(mails, QStringList{QStringLiteral("kasse@ol-bonn.de")});
}
