// The copy dialog's option rules and the checks that refuse a copy before
// anything is touched.
#include "shell/PXWKKopierenForm.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "core/WKKopieren.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

class WKKopierenFormTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTranslationTable(); }
    void TearDown() override
    {
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    TempHome home;
    ScriptedMessages messages;
};

TEST_F(WKKopierenFormTest, OptionRules)
{
    // A fresh form starts with Alles checked, and while it is checked each of the five detail
    // boxes stays disabled.
    TPXWKKopierenForm form(nullptr);
    EXPECT_TRUE(form.cb_Alles->isChecked());
    for (QCheckBox *b : {form.cb_WKCfg, form.cb_Kat, form.cb_Club, form.cb_Bahnen, form.cb_Teiln})
        EXPECT_FALSE(b->isEnabled());

    // Unchecking Alles enables all five detail boxes so single parts can be chosen.
    form.cb_Alles->setChecked(false);
    for (QCheckBox *b : {form.cb_WKCfg, form.cb_Kat, form.cb_Club, form.cb_Bahnen, form.cb_Teiln})
        EXPECT_TRUE(b->isEnabled());
    // Participants bring categories and clubs.
    form.cb_Teiln->setChecked(true);
    EXPECT_TRUE(form.cb_Kat->isChecked());
    EXPECT_TRUE(form.cb_Club->isChecked());
    // Once participants are chosen, their own Alles box becomes usable; clearing start times stays
    // disabled as long as that box is checked.
    EXPECT_TRUE(form.cb_TeilnAlles->isEnabled());
    EXPECT_FALSE(form.cb_TeilnClearStartZ->isEnabled());
    form.cb_TeilnAlles->setChecked(false);
    EXPECT_TRUE(form.cb_TeilnClearStartZ->isEnabled());
    // Start times cleared means finish times cleared too.
    form.cb_TeilnClearStartZ->setChecked(true);
    EXPECT_TRUE(form.cb_TeilnClearZiel->isChecked());
    // Checking TeilnAlles again also unchecks clearing start times, so a complete copy never
    // carries that option.
    form.cb_TeilnAlles->setChecked(true);
    EXPECT_FALSE(form.cb_TeilnClearStartZ->isChecked());
    // "Komplett" and clearing the start organisation exclude each other.
    EXPECT_TRUE(form.cb_KatAlles->isChecked());
    EXPECT_FALSE(form.cb_KatClearStl->isChecked());
    // Unchecking KatAlles checks KatClearStl and enables it at the same moment.
    form.cb_KatAlles->setChecked(false);
    EXPECT_TRUE(form.cb_KatClearStl->isChecked());
    EXPECT_TRUE(form.cb_KatClearStl->isEnabled());

    // Options() mirrors the boxes: courses stays false because cb_Bahnen was never checked, and
    // katComplete is false because KatAlles was unchecked.
    const TWKCopyOptions o = form.Options();
    EXPECT_TRUE(o.teiln && o.kat && o.clubs && !o.katComplete && !o.courses);
}

TEST_F(WKKopierenFormTest, ChecksRefuseWithTheirMessage)
{
    TPXWKKopierenForm form(nullptr);
    // Each step below is refused by a different check: an empty source list, an entry that does
    // not start with a number, nothing chosen once Alles is off, and courses chosen with none of
    // their options.
    form.fld_WKQuelle->clear();
    EXPECT_FALSE(form.CheckCopy());
    form.fld_WKQuelle->addItem("  abc Kein Wettkampf");
    form.fld_WKQuelle->setCurrentIndex(0);
    EXPECT_FALSE(form.CheckCopy());
    form.fld_WKQuelle->clear();
    form.fld_WKQuelle->addItem("    7 Vorjahr");
    form.fld_WKQuelle->setCurrentIndex(0);
    form.cb_Alles->setChecked(false);
    EXPECT_FALSE(form.CheckCopy());
    form.cb_Bahnen->setChecked(true);
    form.cb_BahnenAlles->setChecked(false);
    form.cb_BahnenClearStl->setChecked(false);
    EXPECT_FALSE(form.CheckCopy());
    const QStringList expected = {MLTranslate("Kein Wettkampf ausgewaehlt"),
                                  MLTranslate("Wettkampfdaten sind nicht vollstaendig"),
                                  MLTranslate("Keine Daten zum Kopieren ausgewaehlt"),
                                  MLTranslate("Keine Optionen fuer Strecken ausgewaehlt")};
    // Exactly four messages are expected, one per refusal, in the order the checks ran.
    ASSERT_EQ(messages.texts().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(messages.texts()[i].contains(expected[i])) << messages.texts()[i].toStdString();
}

} // namespace
