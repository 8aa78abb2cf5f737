// The start organisation of a category or course: the vacancy preset, the
// checks before storing, removal, and the two dialogs on real tables.

#include "startlists/PXStlOrgKat.h"
#include "startlists/StlOrgRules.h"

#include "controls/DWDBEdit.h"
#include "platform/SilentAbort.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Halves round to even: 25 at 10% is 2.5, giving 2; 15 gives 1.5, rounded to 2; 35 gives 4 and 45
// gives 4. Any non-zero percent yields at least 1, even for 0 entries, and 7 or 9 at 50% both give
// 4.
TEST(StlOrgRules, VacancyPresetRoundsHalvesToEven)
{
    struct Case
    {
        int entries, percent, vakant;
    };
    const std::vector<Case> cases = {
        {25, 10, 2}, {15, 10, 2}, {35, 10, 4}, {45, 10, 4}, {3, 10, 1}, {5, 10, 1},
        {0, 10, 1}, {25, 0, 0}, {200, 10, 20}, {7, 50, 4}, {9, 50, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PresetVakant(c.entries, c.percent), c.vakant) << c.entries << " " << c.percent;
}

// A category record in edit mode with the values given, checked.
struct CheckCase
{
    const char *name;
    std::map<QString, QVariant> values;
    QString message;   // empty: passes
    // StartInt1 as it stands after PrepareStlOrgRecord and the check.
    int intervalAfter;
};

TEST(StlOrgRules, ChecksInOrder)
{
    // Each case changes one field of this good record, so its message is the one check that field
    // fails.
    const std::map<QString, QVariant> good{
        {"Startbox1", 2}, {"Vakant", 0}, {"StartZ11", 36000}, {"StartInt1", 600}, {"StartTyp1", 1}};
    auto with = [&](std::map<QString, QVariant> change) {
        std::map<QString, QVariant> v = good;
        for (const auto &[k, x] : change)
            v[k] = x;
        return v;
    };
    const std::vector<CheckCase> cases = {
        {"good", good, {}, 600},
        {"no channel", with({{"Startbox1", -1}}), "unvollstaendige Eingabe: Startbox1", 600},
        {"channel 0", with({{"Startbox1", 0}}), "Erlaubte Werte: 1 - 99", 600},
        {"no vacant places", with({{"Vakant", -1}}), "unvollstaendige Eingabe: Vakant", 600},
        {"no first start", with({{"StartZ11", WKZeitNone}}), "unvollstaendige Eingabe: StartZ11", 600},
        {"mass start drops the interval", with({{"StartTyp1", 0}}), {}, 0},
        {"no interval", with({{"StartInt1", WKZeitNone}}), "unvollstaendige Eingabe: StartInt1", WKZeitNone},
        {"zero interval", with({{"StartInt1", 0}, {"StartTyp1", 2}}), "Das Startintervall muss größer als 0 sein.", 0},
    };
    for (const CheckCase &c : cases) {
        // A fresh folder per case; ScriptedMessages collects the texts of the messages shown.
        DrawFolder f;
        ScriptedMessages messages;
        f.addKat(1, WKZeitNone, WKZeitNone, 0, -1);
        Table kat(f.folder, "Kat");
        kat.open();
        kat.edit();
        for (const auto &[k, v] : c.values)
            kat.setValue(k, v);
        PrepareStlOrgRecord(kat, 1);
        // A non-empty result from the check means the store was refused.
        const bool aborted = !CheckStlOrgRecord(kat, 1).isEmpty();
        EXPECT_EQ(aborted, !c.message.isEmpty()) << c.name;
        EXPECT_EQ(messages.texts().join('|'), c.message) << c.name;
        EXPECT_EQ(kat.value("StartInt1").toInt(), c.intervalAfter) << c.name;
        // Cancel leaves the record unstored before the folder goes away.
        kat.cancel();
    }
}

class StlOrgDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Category 1 starts without start organisation but with start place 3, which only the last
        // dialog test checks for.
        f.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"StartPlatz1", 3}});
        kat = std::make_unique<Table>(f.folder, "Kat");
        kat->open();
    }
    // Runs the dialog on category 1; `act` clicks in it.
    int run(int entries, int channel, TWKZeit firstStart, const std::function<void(TPXStlOrgKatForm &)> &act)
    {
        // The arguments are the entry count, the dropped channel and the first start; the tests
        // read result() as 1 after OK, 2 after Cancel and 4 after Entfernen.
        std::unique_ptr<TPXStlOrgKatForm> d(
            TPXStlOrgKatForm::CreateForKat(nullptr, *kat, entries, channel, firstStart, 1, 0, false, MMMSS));
        act(*d);
        return d->result();
    }
    QVariant stored(const QString &field) { return f.value("Kat", "KatNr", 1, field); }

    DrawFolder f;
    ScriptedMessages messages;
    std::unique_ptr<Table> kat;
};

TEST_F(StlOrgDialog, DroppingANewCategoryPresetsFromTheDefaults)
{
    const int r = run(25, 4, 6000, [](TPXStlOrgKatForm &d) {
        EXPECT_FALSE(d.btn_reset->isEnabled());   // not organised yet
        EXPECT_EQ(d.fld_Anz->text(), "25");
        // 25 entries preset 2 vacancies, the same as PresetVakant(25, 10) above.
        EXPECT_EQ(d.fld_Vakant->text(), "2");
        d.btn_OK->click();
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(stored("Startbox1").toInt(), 4);
    EXPECT_EQ(stored("StartZ11").toInt(), 6000);
    EXPECT_EQ(stored("Vakant").toInt(), 2);
    EXPECT_EQ(stored("StartTyp1").toInt(), 0);
    EXPECT_EQ(stored("StartInt1").toInt(), 0);   // the default is a mass start
    EXPECT_EQ(kat->value("KatNr").toInt(), 1);
}

TEST_F(StlOrgDialog, AnOrganisedCategoryKeepsItsPlacesIntervalAndType)
{
    f.set("Kat", "KatNr", 1, "Vakant", 0);
    f.set("Kat", "KatNr", 1, "StartInt1", 1200);
    f.set("Kat", "KatNr", 1, "StartTyp1", 2);
    f.set("Kat", "KatNr", 1, "StartZ11", 3000);
    kat->refresh();
    // Channel and first start come from the drop (5, 9000); vacancies, interval and type keep the
    // stored 0, 1200 and 2.
    const int r = run(25, 5, 9000, [](TPXStlOrgKatForm &d) {
        EXPECT_TRUE(d.btn_reset->isEnabled());
        EXPECT_EQ(d.fld_StartTyp->currentIndex(), 2);
        d.btn_OK->click();
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(stored("Startbox1").toInt(), 5);
    EXPECT_EQ(stored("StartZ11").toInt(), 9000);
    EXPECT_EQ(stored("Vakant").toInt(), 0);
    EXPECT_EQ(stored("StartInt1").toInt(), 1200);
    EXPECT_EQ(stored("StartTyp1").toInt(), 2);
}

TEST_F(StlOrgDialog, ARefusedEntryKeepsTheDialogOpenAndStoresNothing)
{
    const int r = run(10, 0, WKZeitNone, [](TPXStlOrgKatForm &d) {
        d.fld_Startbox->setText("0");
        // setText does not emit textEdited in Qt, so the test emits it as a user edit would.
        emit d.fld_Startbox->textEdited("0");
        d.btn_OK->click();
        // Result 0: the dialog is still open after the refused OK.
        EXPECT_EQ(d.result(), 0);
        d.btn_Cancel->click();
    });
    EXPECT_EQ(r, 2);
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts()[0], "Erlaubte Werte: 1 - 99");
    // Startbox1 keeps its unorganised -1.
    EXPECT_EQ(stored("Startbox1").toInt(), -1);
}

TEST_F(StlOrgDialog, AStoreThatFailsIsShownAndKeepsTheDialogOpen)
{
    Table other(f.folder, "Kat");
    other.open();
    const int r = run(25, 4, 6000, [&](TPXStlOrgKatForm &d) {
        // While the other handle holds the lock the store fails, a message is shown and the dialog
        // stays open; after unlocking, a second OK stores.
        other.lockTable();   // another workstation holds the category table
        d.btn_OK->click();
        EXPECT_EQ(d.result(), 0);
        EXPECT_FALSE(messages.texts().isEmpty());
        other.unlockTable();
        d.btn_OK->click();
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(stored("Startbox1").toInt(), 4);
}

TEST_F(StlOrgDialog, EntfernenClearsAllButTheStartPlace)
{
    f.set("Kat", "KatNr", 1, "Vakant", 3);
    f.set("Kat", "KatNr", 1, "StartInt1", 600);
    f.set("Kat", "KatNr", 1, "StartTyp1", 1);
    f.set("Kat", "KatNr", 1, "StartZ11", 3000);
    f.set("Kat", "KatNr", 1, "Startbox1", 2);
    f.set("Kat", "KatNr", 1, "StartNr1", 100);
    kat->refresh();
    // Entfernen resets channel, vacancies and start number to -1, times to WKZeitNone and type to
    // 0; StartPlatz1 keeps its 3.
    const int r = run(5, 0, WKZeitNone, [](TPXStlOrgKatForm &d) { d.btn_reset->click(); });
    EXPECT_EQ(r, 4);
    EXPECT_EQ(stored("Startbox1").toInt(), -1);
    EXPECT_EQ(stored("Vakant").toInt(), -1);
    EXPECT_EQ(stored("StartNr1").toInt(), -1);
    EXPECT_EQ(stored("StartZ11").toInt(), WKZeitNone);
    EXPECT_EQ(stored("StartInt1").toInt(), WKZeitNone);
    EXPECT_EQ(stored("StartTyp1").toInt(), 0);
    EXPECT_EQ(stored("StartPlatz1").toInt(), 3);
}

TEST(StlOrgBahnDialog, EditsTheCourseAndHasNoStartPlace)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Lang"}});
    Table bahnen(f.folder, "Bahnen");
    bahnen.open();
    std::unique_ptr<TPXStlOrgBahnForm> d(
        TPXStlOrgBahnForm::CreateForBahn(nullptr, bahnen, 10, 1, 1200, 1, 0, false, MMMSS));
    // The course dialog has no start place field, and its reset button has its own object name.
    EXPECT_EQ(d->fld_Startplatz, nullptr);
    EXPECT_EQ(d->property("HelpContext").toInt(), 4040);
    EXPECT_EQ(d->btn_reset->objectName(), "btn_resetBahn");
    d->fld_StartTyp->setCurrentIndex(1);
    // setCurrentIndex does not emit activated in Qt, so the test emits it as a user choice would.
    emit d->fld_StartTyp->activated(1);
    d->btn_OK->click();
    EXPECT_EQ(d->result(), 1);
    EXPECT_EQ(f.value("Bahnen", "BahnNr", 7, "Startbox1").toInt(), 1);
    EXPECT_EQ(f.value("Bahnen", "BahnNr", 7, "StartTyp1").toInt(), 1);
    EXPECT_EQ(f.value("Bahnen", "BahnNr", 7, "StartInt1").toInt(), 300);
    // 10 entries preset 1 vacancy, as PresetVakant(10, 10) gives.
    EXPECT_EQ(f.value("Bahnen", "BahnNr", 7, "Vakant").toInt(), 1);
}

} // namespace
