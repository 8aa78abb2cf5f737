/*
 * Tests the SportIdent settings dialog against a competition configuration built by the fixture.
 * SetUp installs a settings object with chip system 1 and a stored zero time and date, and
 * TearDown puts a fresh object back. Each test opens the form, edits its fields, calls the OK
 * handler and then checks the stored flags, the ini file, the messages shown and whether the time
 * recalculation ran. The recalculation is detected only through the progress window it opens, as
 * recorded by ScriptedMessages.
 */
#include "core/AppCfg.h"
#include "core/FieldRules.h"
#include "core/PXWKDaten.h"
#include "controls/DWEdit.h"
#include "core/WKCfg.h"
#include "core/tests/CompetitionFixture.h"
#include "deviceviews/PXSICfgDlg.h"
#include "platform/IniFile.h"
#include "platform/SystemFormats.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Each test starts in local mode with unconfirmed options and a zero time of 10:00:00 on
// 13.12.2026 for race 1.
class SICfgDialog : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        auto cfg = std::make_unique<TPXWKCfg>();
        cfg->FileName = m_dir.filePath("WK.CFG");
        cfg->ChipSystem = 1;
        // The form shows this stored zero time as "10:00:00", as the first test checks.
        cfg->StZT[1] = 360000;
        cfg->StZTDate[1] = 46369;   // 13.12.2026
        FreeWKDaten();   // it keeps the settings object it was made on
        SetWKCfg(std::move(cfg));
        // Network mode refuses every change, so it is switched off here; the refusal case sets it
        // on again.
        AppCfg().IsRemote = false;
        WKDaten().WKFolder = db;
    }
    void TearDown() override
    {
        // Freed before the swap for the same reason as in SetUp.
        FreeWKDaten();
        SetWKCfg(std::make_unique<TPXWKCfg>());
        AppCfg().IsRemote = false;
        CompetitionFixture::TearDown();
    }
    // Only an Open event with this exact caption counts; other progress events, such as updates or
    // closes, are ignored.
    static bool recalculated(const ScriptedMessages &m)
    {
        for (const auto &p : m.progress)
            if (p.kind == ScriptedMessageService::ProgressEvent::Open && p.caption == "Prüfe Zeiten...")
                return true;
        return false;
    }
};

} // namespace

// The dialog opens with Cancel disabled. OK then marks the options as confirmed, both in memory
// and in the SPORTident section of the file.
TEST_F(SICfgDialog, NewCompetitionIsConfirmedWithOK)
{
    ScriptedMessages messages;
    TPXSICfgForm form(nullptr, 1);
    EXPECT_FALSE(form.btn_Abbruch->isEnabled());
    EXPECT_EQ(form.fld_NzDatum->text(), "13.12.2026");
    EXPECT_EQ(form.fld_Nullzeit->text(), "10:00:00");
    EXPECT_TRUE(form.rb_SINormal->isChecked());
    EXPECT_TRUE(form.fld_SIReadSplitTimes->isChecked());
    form.btn_OKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(WKCfg().SIOptionsOK);
    EXPECT_TRUE(IniFile(WKCfg().FileName).ReadBool("SPORTident", "SIOptionsOK", false));
    EXPECT_FALSE(recalculated(messages));   // nothing differs
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The three radio buttons map onto the SC6UseWeekday and SC5Use12H flags. Reopening the form must
// select the same button again.
TEST_F(SICfgDialog, DurationMapsOntoTwoFlags)
{
    struct Case
    {
        const char *name;
        int choice;   // 0 normal, 1 12-24 h, 2 more than 24 h
        bool weekday, use12h;
    };
    const std::vector<Case> cases = {{"under 12 h", 0, false, false}, {"12 to 24 h", 1, false, true},
                                     {"more than 24 h", 2, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WKCfg().ChipSystem = 0;   // no recalculation here
        {
            ScriptedMessages messages;
            TPXSICfgForm form(nullptr, 1);
            // The order matches Case::choice, so index 2 is the "more than 24 h" button.
            QRadioButton *choices[] = {form.rb_SINormal, form.rb_SISC5Use12H, form.rb_SISC6UseWeekday};
            choices[c.choice]->setChecked(true);
            form.btn_OKClick();
            EXPECT_EQ(WKCfg().SC6UseWeekday, c.weekday);
            EXPECT_EQ(WKCfg().SC5Use12H, c.use12h);
            EXPECT_FALSE(recalculated(messages));
        }
        // The first form has already been destroyed, so this one reads only what OK saved.
        TPXSICfgForm again(nullptr, 1);
        QRadioButton *choices[] = {again.rb_SINormal, again.rb_SISC5Use12H, again.rb_SISC6UseWeekday};
        EXPECT_TRUE(choices[c.choice]->isChecked());
    }
}

// Weekday without 12 h is none of the three choices. The form shows it as "more than 24 h", which
// sets 12 h as well, so it counts as a change and recalculates under chip system 1.
TEST_F(SICfgDialog, WeekdayWithout12HOpensAsMoreThan24AndCountsAsChanged)
{
    WKCfg().SC6UseWeekday = true;
    WKCfg().SC5Use12H = false;
    ScriptedMessages messages;
    TPXSICfgForm form(nullptr, 1);
    EXPECT_TRUE(form.rb_SISC6UseWeekday->isChecked());
    EXPECT_TRUE(form.SettingsChanged());
    form.btn_OKClick();
    EXPECT_TRUE(WKCfg().SC5Use12H);
    EXPECT_TRUE(recalculated(messages));
}

// Toggling split times recalculates under chip system 1 only; under 0 the dialog still accepts.
TEST_F(SICfgDialog, ChangingSplitTimesRecalculatesWithSportIdentOnly)
{
    for (int chipSystem : {1, 0}) {
        SCOPED_TRACE(chipSystem);
        WKCfg().ChipSystem = chipSystem;
        ScriptedMessages messages;
        TPXSICfgForm form(nullptr, 1);
        form.fld_SIReadSplitTimes->setChecked(!form.fld_SIReadSplitTimes->isChecked());
        form.btn_OKClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(recalculated(messages), chipSystem == 1);
    }
}

// OK without a change keeps the stored date and recalculates nothing, also
// under the formats of locales whose short date has a two-digit year.
TEST_F(SICfgDialog, OKWithoutAChangeKeepsTheDate)
{
    for (const char *locale : {"de_DE", "en_US", "C"}) {
        SCOPED_TRACE(locale);
        // Only the date format changes; the stored day number and its text must still round-trip.
        SystemFormats::current().shortDateFormat = QLocale(QLatin1String(locale)).dateFormat(QLocale::ShortFormat);
        WKCfg().SIOptionsOK = true;
        ScriptedMessages messages;
        TPXSICfgForm form(nullptr, 1);
        EXPECT_TRUE(form.fld_NzDatum->text().contains("2026")) << form.fld_NzDatum->text().toStdString();
        EXPECT_FALSE(form.SettingsChanged());
        form.btn_OKClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(WKCfg().StZTDate[1], 46369);
        EXPECT_FALSE(recalculated(messages));
    }
    // Returns the formats to the pinned test state after the loop has changed them.
    SystemFormats::pinForTests();
}

TEST_F(SICfgDialog, RefusedEntries)
{
    struct Case
    {
        const char *name;
        QString date, time;
        bool remote;
        QString message;
        bool zeroTimeFocused = false;
    };
    // The message for a zero time outside the clock day, as given for the SSMMSS format.
    const QString noClockTime = WKZeitFormatMessageFor(SSMMSS, true);
    const std::vector<Case> cases = {
        {"empty date", "", "10:00:00", false, "unvollstaendige Eingabe: Datum"},
        {"empty zero time", "13.12.2026", "", false, "unvollstaendige Eingabe: Nullzeit", true},
        {"date that does not convert", "31.02.2026", "10:00:00", false, "Datum/Uhrzeit fehlerhaft"},
        {"network mode", "13.12.2026", "10:00:00", true,
         "Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."},
        {"zero time at midnight", "13.12.2026", "24:00:00", false, noClockTime, true},
        {"zero time past midnight", "13.12.2026", "25:00:00", false, noClockTime, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppCfg().IsRemote = c.remote;
        ScriptedMessages messages;
        TPXSICfgForm form(nullptr, 1);
        form.fld_NzDatum->setText(c.date);
        form.fld_Nullzeit->setText(c.time);
        form.btn_OKClick();
        // Every refusal keeps the dialog open, shows exactly one message and leaves the options
        // unconfirmed.
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_FALSE(WKCfg().SIOptionsOK);
        if (c.zeroTimeFocused) {
            EXPECT_EQ(form.focusWidget(), form.fld_Nullzeit);
        }
    }
    // A short date without leading zeros is accepted and stored as the day number of 1.3.2026.
    AppCfg().IsRemote = false;
    ScriptedMessages messages;
    TPXSICfgForm form(nullptr, 1);
    form.fld_NzDatum->setText("1.3.2026");
    form.btn_OKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(WKCfg().StZTDate[1], 46082);
}
