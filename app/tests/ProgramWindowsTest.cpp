// The windows of the whole program meet the main window's menus here, above
// every library that brings windows.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class ProgramWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        ClearFormRegistry();
        ASSERT_TRUE(EnsureTranslationTable());
        TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    }
    void TearDown() override
    {
        delete form.data();
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        ClearFormRegistry();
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
        "TPXWKKopierenForm", "TPXWKImportForm", "TPXWKExportForm", "TPXArchivImportierenForm",
        "TPXArchivExportierenForm", "TMailGenForm",
        "TPXMldTeilnehmerForm", "TPXMldDirektForm", "TPXMldStartgeldForm",
        "TPXMldImportForm", "TPXStlOrganisationBahnForm", "TPXStlOrganisationKatForm",
        "TPXStlErstellenBahnForm", "TPXStlErstellenForm", "TPXStlListenForm", "TPXZielEingabeForm",
        "TPXZielZeitenAuswertenForm", "TPXZielFinishPCForm", "TPXZielSpeakerForm", "TPXZielPrewarnForm",
        "TPXZielErgForm", "TPXZielReportsForm", "TPXZielSIKartenLesenForm",
        "TPXZielFinishSIForm", "TPXZielFinishAlgeForm", "TPXZielFinishMGForm", "TPXMldTeilnehmerSIForm",
        "TPXMldDirektSIForm", "TPXZielZeitenAuswertenSIForm", "TPXZielFinishPCSIForm",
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
