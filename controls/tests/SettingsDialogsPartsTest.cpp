// The widget halves of domain settings and questions: the choice lists the
// settings dialogs fill, the default font, and the program's own dialogs
// answering the message service's questions.
#include "controls/ControlsMessageService.h"
#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "controls/SettingsCombos.h"
#include "controls/TOLNameToV10Form.h"
#include "core/AppCfg.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/Table.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {
// Records the boxes like the test responder, but answers the questions with
// the program's own dialogs, so a test can drive them.
class DialogQuestions : public ScriptedMessages
{
public:
    std::optional<int> askNumber(const NumberRequest &request) override { return dialogs.askNumber(request); }
    int askNameSplit(Table &table) override { return dialogs.askNameSplit(table); }
    TControlsMessageService dialogs;
};
} // namespace

TEST(SettingsCombos, SportIdentStationCommunication)
{
    QComboBox combo;
    combo.addItem("alt");
    FillSIStationCommCombo(&combo);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(SIStationCommChar(&combo), QChar('S'));
    SetSIStationCommCombo(&combo, 'M');
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(SIStationCommChar(&combo), QChar('M'));
    EXPECT_EQ(combo.toolTip(), "Die angeschlossene Station wird direkt gelesen oder programmiert.");
    SetSIStationCommCombo(&combo, 'x');
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.toolTip(), "Die angeschlossene Station dient als Master-Station.");
}

TEST(SettingsCombos, TimingAndChipSystems)
{
    TPXWKCfg cfg;
    cfg.TimeTaking = 2;
    cfg.ChipSystem = 1;
    QComboBox timing, chips;
    FillTimeTakingCombo(&timing, cfg);
    FillChipSystemCombo(&chips, cfg);
    EXPECT_EQ(timing.count(), 4);
    EXPECT_EQ(timing.currentIndex(), 2);
    EXPECT_EQ(timing.itemText(2), "zs_AlgeTiming");
    EXPECT_EQ(chips.count(), 2);
    EXPECT_EQ(chips.currentIndex(), 1);
    EXPECT_EQ(chips.itemText(1), "cs_SPORTIdent");
}

TEST(SettingsCombos, StartTypesCarryTheirStoredValues)
{
    QComboBox combo;
    FillStartTypeDBCombo(&combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "Massenstart");
    EXPECT_EQ(combo.itemData(2).toString(), "2");
}

TEST(SettingsCombos, DefaultFontIsArialElevenPlain)
{
    const QFont font = CreateDefaultFont();
    EXPECT_EQ(font.family().toUpper(), "ARIAL");
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.fixedPitch());
}

TEST(ControlsMessageService, FirstStartNumberDialogTakesFiveDigitsAndCancels)
{
    DialogQuestions messages;
    // Types the text and presses OK, then (when the dialog is still open) Cancel.
    auto drive = [](const QString &text, bool thenCancel) {
        WhenDialogOpens<TNummernForm>([text, thenCancel](TNummernForm &form) {
            EXPECT_EQ(form.fld_Nummer->maxLength(), 5);
            form.fld_Nummer->setText(text);
            form.btn_OK->click();
            if (thenCancel && form.isVisible())
                form.btn_Cancel->click();
        });
    };
    drive("250", false);
    EXPECT_EQ(AskFirstStartNo(-5), 250);

    drive("99999", false);
    EXPECT_EQ(AskFirstStartNo(1), 99999);

    // A sixth digit cannot be typed; cancel gives -1.
    WhenDialogOpens<TNummernForm>([](TNummernForm &form) {
        form.fld_Nummer->setText("100000");
        EXPECT_EQ(form.fld_Nummer->text(), "10000");
        form.btn_Cancel->click();
    });
    EXPECT_EQ(AskFirstStartNo(1), -1);
}

// The name split question shows the dialog on the archive table; the choice
// made there divides the names.
TEST(ControlsMessageService, NameSplitDialogChoiceDividesArchiveNames)
{
    TempHome home;
    DialogQuestions messages;
    TPXAppCfg appCfg;
    TPXWKCfg wkCfg;
    auto data = TPXWKDaten::Create(appCfg, wkCfg);
    wkCfg.WKNr = 3;
    ASSERT_EQ(data->CreateWK(wkCfg), 0);
    ASSERT_EQ(data->OpenWK(), 0);
    {
        Table ar;
        ar.setTableName("ArTeiln");
        data->SetArchiveDatabase(ar);
        ar.open();
        ar.append();
        ar.setValue("IdNr", 1);
        ar.setValue("Name", "Anna Berger");
        ar.post();
    }
    int shown = 0;
    WhenDialogOpens<TOLNameToV10Form>([&shown](TOLNameToV10Form &form) {
        ++shown;
        form.rb_FirstNameFirst->setChecked(true);   // "Vorname Nachname"
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    data->UpgradeArchive(false);
    EXPECT_EQ(shown, 1);

    Table ar;
    ar.setTableName("ArTeiln");
    data->SetArchiveDatabase(ar);
    ar.open();
    ar.first();
    EXPECT_EQ(ar.value("Name").toString() + '/' + ar.value("Vorname").toString(), "Berger/Anna");
}
