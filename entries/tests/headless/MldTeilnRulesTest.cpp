// The rules of the participant entry window on a real competition database,
// without a window: the checks in their fixed order, the values of a new row,
// the fee of the category, the insert filter and the step to the next
// participant without card.
#include "entries/MldTeilnRules.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "testing/TestSupport.h"

#include <functional>

namespace {

// Fixture with categories 1 and 2, the vacant club 0, club 1 and two participants; the cases below
// collide on purpose with participant 1's start number 10, card 123456 and club id 5 in club 1,
// and with participant 2's start number 11.
class MldTeilnRules : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // The expected message texts below are the untranslated German texts, so the translation
        // table is set up before any check shows a box.
        EnsureTranslationTable();
        WKDaten().WKFolder = db;
        // Category 1 has a first fee of 12.5 and a second of 20.0; category 2 has no second fee,
        // which the SecondEmpty case reads back as 0.0.
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.5},
                    {"Startgeld2", 20.0}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 10.0},
                    {"Maennlich", false}});
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        add("Teiln", {{"IdNr", 1}, {"Name", "Meier"}, {"KatNr", 1}, {"ClubNr", 1}, {"ClubIdNr", 5},
                      {"StartNr", 10}, {"SIKartenNr1", 123456}, {"Maennlich", true}, {"StBlock1", 2},
                      {"IstStartGeld", 12.5}, {"Start1", 6000}});
        add("Teiln", {{"IdNr", 2}, {"Name", "Huber"}, {"KatNr", 2}, {"ClubNr", 1}, {"StartNr", 11},
                      {"SIKartenNr1", 500001}, {"Maennlich", false}, {"IstStartGeld", 10.0}, {"Start1", 6600}});
        // The four member tables are opened once per test on the fixture database and stay open
        // across every case of a test.
        teiln.setDatabaseName(db);
        teiln.setTableName("Teiln");
        kat.setDatabaseName(db);
        kat.setTableName("Kat");
        club.setDatabaseName(db);
        club.setTableName("Club");
        bahnen.setDatabaseName(db);
        bahnen.setTableName("Bahnen");
        for (Table *t : {&teiln, &kat, &club, &bahnen})
            t->open();
    }
    // Closes the tables first and only then runs the base teardown, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        for (Table *t : {&teiln, &kat, &club, &bahnen})
            t->close();
        CompetitionFixture::TearDown();
    }

    TempHome home;
    // Records every box that is shown and answers questions from a scripted list; the check cases
    // read its texts, captions and default buttons.
    ScriptedMessages messages;
    Table teiln, kat, club, bahnen;
};

using Values = std::map<QString, QVariant>;

// A new row that passes every check, changed by the case's values.
void newRow(Table &teiln, const Values &changes)
{
    // The row is left in insert state; every caller cancels it afterwards, so no test stores it.
    teiln.append();
    WKDaten().InitTeilnRecord(teiln);
    // The defaults differ from both fixture rows in start number (12), card (654321) and club id
    // (6), so they trip no duplicate check.
    Values v = {{"Name", "Neu"}, {"Vorname", "Nina"}, {"Maennlich", false}, {"KatNr", 2}, {"ClubNr", 1},
                {"IstStartGeld", 10.0}, {"StartNr", 12}, {"SIKartenNr1", 654321}, {"ClubIdNr", 6},
                {"Start1", 6000}};
    // A change replaces the default of its field; a change to QVariant() writes a null into that
    // field.
    for (const auto &[field, value] : changes)
        v[field] = value;
    for (const auto &[field, value] : v)
        teiln.setValue(field, value);
}

// With allOff the start number and duplicate card checks are skipped, as the
// StartNumberNotAskedWhenHidden and DuplicateCardNotLookedForWhenHidden cases show.
TeilnCheckSettings allOn() { return TeilnCheckSettings{true, true, true, true, 1}; }
TeilnCheckSettings allOff() { return TeilnCheckSettings{}; }

// Box texts are compared verbatim, including the untranslated umlaut spellings.
const QString Incomplete = "unvollstaendige Eingabe";
const QString CardTaken = "Diese Chipnummer wurde bereits einem anderen Teilnehmer zugeordnet.";
const QString CardQuestion = "Soll diese Chipnummer trotzdem für diesen Teilnehmer eingetragen werden?";
const QString VacantName = "Für den Vakantplatz bitte als Namen \"Vakant\" eintragen.";

// The thirteen checks in their order: each row is one new (or edited) row,
// the answers scripted for the question, the field the window focuses (empty:
// stored) and every box shown.
TEST_F(MldTeilnRules, ChecksInTheirFixedOrder)
{
    // An empty field means the check let the row through; shown lists every box in the order it
    // appeared.
    struct Case
    {
        const char *name;
        std::function<void(Table &)> prepare;
        TeilnCheckSettings settings;
        QList<ModalResult> answers;
        QString field;
        QStringList shown;
    };
    // edit works on a stored row, so its own start number and card are not counted as taken
    // (OwnStartNumberKept, OwnCardKept), and the club id is not required for it.
    const auto insert = [](Values v) { return [v](Table &t) { newRow(t, v); }; };
    const auto edit = [](int id, Values v) {
        return [id, v](Table &t) {
            ASSERT_TRUE(t.locate("IdNr", id));
            t.edit();
            for (const auto &[field, value] : v)
                t.setValue(field, value);
        };
    };
    // When two fields are wrong the earlier check decides: empty name with missing category
    // focuses Name, but empty name with no start number focuses StartNr, so the start number is
    // checked first.
    const std::vector<Case> cases = {
        {"AllGood", insert({}), allOn(), {}, "", {}},
        {"EmptyNameAndCategoryFocusName", insert({{"Name", ""}, {"KatNr", -1}}), allOn(), {}, "Name", {Incomplete + ": Name"}},
        {"BlankNameIsEmpty", insert({{"Name", "  "}}), allOff(), {}, "Name", {Incomplete + ": Name"}},
        {"StartNumberBeforeName", insert({{"Name", ""}, {"StartNr", QVariant()}}), allOn(), {}, "StartNr",
         {Incomplete + ": StartNr"}},
        {"StartNumberNotAskedWhenHidden", insert({{"StartNr", -1}}), allOff(), {}, "", {}},
        {"StartTimeMissing", insert({{"Start1", WKZeitNone}}), allOn(), {}, "Start1", {Incomplete + ": Start1"}},
        {"StartTimeNull", insert({{"Start1", QVariant()}}), allOn(), {}, "Start1", {Incomplete + ": Start1"}},
        {"SexMissing", insert({{"Maennlich", QVariant()}}), allOff(), {}, "Maennlich", {Incomplete + ": Maennlich"}},
        {"CategoryMissing", insert({{"KatNr", -1}}), allOff(), {}, "KatNr", {Incomplete + ": KatNr"}},
        {"ClubIdRequiredForNewRow", insert({{"ClubIdNr", -1}}), allOn(), {}, "ClubIdNr", {Incomplete + ": ClubIdNr"}},
        {"ClubIdNotRequiredForEdit", edit(2, {{"ClubIdNr", -1}}), allOn(), {}, "", {}},
        {"FeeNull", insert({{"IstStartGeld", QVariant()}}), allOff(), {}, "IstStartgeld", {Incomplete + ": IstStartgeld"}},
        {"StartNumberTaken", insert({{"StartNr", 10}}), allOn(), {}, "StartNr", {"Startnummer schon vorhanden"}},
        {"OwnStartNumberKept", edit(1, {{"Name", "Meyer"}}), allOn(), {}, "", {}},
        {"ClubIdTakenInClub", insert({{"ClubIdNr", 5}}), allOn(), {}, "ClubIdNr",
         {"Laeufer-Id im Verein schon vorhanden"}},
        {"ClubIdFreeInOtherClub", insert({{"ClubIdNr", 5}, {"ClubNr", 0}, {"Name", "Vakant"}}), allOn(), {}, "",
         {}},
        {"DuplicateCardDeclined", insert({{"SIKartenNr1", 123456}}), allOn(), {ModalResult::No}, "SIKartenNr1",
         {CardTaken, CardQuestion}},
        {"DuplicateCardAcceptedThenUnknownCategory", insert({{"SIKartenNr1", 123456}, {"KatNr", 7}}), allOn(),
         {ModalResult::Yes}, "KatNr", {CardTaken, CardQuestion, "Kategorie unbekannt"}},
        {"DuplicateCardNotLookedForWhenHidden", insert({{"SIKartenNr1", 123456}}), allOff(), {}, "", {}},
        {"OwnCardKept", edit(1, {{"Vorname", "Max"}}), allOn(), {}, "", {}},
        {"UnknownClub", insert({{"ClubNr", 9}}), allOn(), {}, "ClubNr", {"Verein unbekannt"}},
        {"NoClubPasses", insert({{"ClubNr", -1}}), allOn(), {}, "", {}},
        {"NoClubFromArchivePasses", insert({{"ClubNr", -10}}), allOn(), {}, "", {}},
        {"VacantClubNeedsVakant", insert({{"ClubNr", 0}}), allOn(), {}, "Name", {VacantName}},
        {"VacantClubAnyCase", insert({{"ClubNr", 0}, {"Name", "vAKANT"}}), allOn(), {}, "", {}},
    };
    // Each case starts from a cleared message log and the fixture rows, because the row of the
    // previous case is cancelled at the end of the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        messages.answers = c.answers;
        c.prepare(teiln);
        TeilnLastStored last;
        EXPECT_EQ(CheckTeilnRecord(teiln, kat, club, c.settings, last), c.field);
        // Joining with "|" compares the number, order and wording of the boxes in one assertion.
        EXPECT_EQ(messages.texts().join("|").toStdString(), c.shown.join("|").toStdString());
        // Only the duplicate card cases script an answer: their second box is the question,
        // captioned with the card number and with No as the default button.
        if (!c.answers.isEmpty()) {
            ASSERT_GE(messages.shown.size(), 2);
            EXPECT_EQ(messages.shown[1].caption, "Doppelte Chipnummer: 123456");
            EXPECT_EQ(messages.shown[1].focused, ModalResult::No);
        }
        // Discards the inserted or edited row so later cases see only the two fixture
        // participants.
        teiln.cancel();
    }
}

TEST_F(MldTeilnRules, RemembersTheGroupAndComputesTheRunTime)
{
    // Start1 6000 and Ziel1 9000 give a run time Zeit1 of 9000 − 6000 = 3000 once the check
    // passes.
    newRow(teiln, {{"Ziel1", 9000}, {"KatNr", 1}, {"ClubNr", 1}, {"Maennlich", true}});
    TeilnLastStored last;
    EXPECT_EQ(CheckTeilnRecord(teiln, kat, club, allOn(), last), "");
    EXPECT_EQ(last.clubNr, 1);
    EXPECT_EQ(last.katNr, 1);
    EXPECT_EQ(teiln.fieldByName("Zeit1").asInteger(), 3000);
    teiln.cancel();

    // The group is remembered before a later check refuses the row.
    newRow(teiln, {{"KatNr", 7}, {"ClubNr", -1}});
    // Category 7 does not exist, so the check refuses the row, yet last already holds its category
    // 7 and club -1.
    EXPECT_EQ(CheckTeilnRecord(teiln, kat, club, allOff(), last), "KatNr");
    EXPECT_EQ(last.katNr, 7);
    EXPECT_EQ(last.clubNr, -1);
    teiln.cancel();
}

TEST_F(MldTeilnRules, NewRowTakesOverTheCurrentRow)
{
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    // With true the start number is the highest stored one plus one: 11 + 1 = 12; with false it is
    // -1.
    const TeilnNewValues v = RememberTeilnValues(teiln, true, 1);
    EXPECT_EQ(v.startNr, 12); // highest 11 + 1
    EXPECT_EQ(v.katNr, 1);
    EXPECT_EQ(v.clubNr, 1);
    EXPECT_EQ(v.stBlock, 2);
    EXPECT_TRUE(v.maennlich);
    EXPECT_EQ(RememberTeilnValues(teiln, false, 1).startNr, -1);

    teiln.append();
    // Values taken over from participant 1; the card is not taken over (-1) and, with no courses
    // in Bahnen, no start time is set.
    FillNewTeilnRecord(teiln, bahnen, kat, v, 1);
    EXPECT_EQ(teiln.fieldByName("KatNr").asInteger(), 1);
    EXPECT_EQ(teiln.fieldByName("StartNr").asInteger(), 12);
    EXPECT_EQ(teiln.fieldByName("StBlock1").asInteger(), 2);
    EXPECT_EQ(teiln.fieldByName("SIKartenNr1").asInteger(), -1);
    EXPECT_EQ(teiln.fieldByName("Start1").asInteger(), WKZeitNone); // no course gives a start
    teiln.cancel();

    ASSERT_TRUE(teiln.locate("IdNr", 2));
    // Participant 2 has no start block stored, so -1 comes back, and its sex is taken over as
    // female.
    const TeilnNewValues w = RememberTeilnValues(teiln, false, 1);
    EXPECT_FALSE(w.maennlich);
    EXPECT_EQ(w.stBlock, -1);
}

TEST_F(MldTeilnRules, FirstRowOfAnEmptyTable)
{
    // A filter on a missing IdNr empties the visible rows without deleting anything.
    teiln.setFilter({FilterCondition{"IdNr", 999}});
    teiln.refresh();
    ASSERT_TRUE(teiln.isEmpty());
    // The next start number looks at every row, not only the filtered view:
    // two participants never share one.
    const TeilnNewValues v = RememberTeilnValues(teiln, true, 1);
    // Without a current row the category, club and block fall back to -1 and the sex to male.
    EXPECT_EQ(v.startNr, 12);
    EXPECT_EQ(v.katNr, -1);
    EXPECT_EQ(v.clubNr, -1);
    EXPECT_EQ(v.stBlock, -1);
    EXPECT_TRUE(v.maennlich);

    // A second table object deletes every row, so the next start number starts at 1.
    Table empty(db, "Teiln");
    empty.open();
    while (!empty.isEmpty()) {
        empty.first();
        empty.deleteRecord();
    }
    EXPECT_EQ(RememberTeilnValues(empty, true, 1).startNr, 1);
    empty.append();
    FillNewTeilnRecord(empty, bahnen, kat, RememberTeilnValues(empty, true, 1), 1);
    TeilnLastStored last;
    empty.setValue("Name", "Erster");
    // No category yet: the check asks for one; club -1 is no club and passes.
    EXPECT_EQ(CheckTeilnRecord(empty, kat, club, allOff(), last), "KatNr");
    EXPECT_EQ(empty.fieldByName("StartNr").asInteger(), 1);
    empty.cancel();
}

TEST_F(MldTeilnRules, FeeOfTheCategory)
{
    // second chooses Startgeld2 instead of Startgeld; an empty second fee, an unknown, a missing
    // or a null category all give 0.0.
    struct Case
    {
        const char *name;
        QVariant katNr;
        bool second;
        double fee;
    };
    const std::vector<Case> cases = {
        {"First", 1, false, 12.5}, {"Second", 1, true, 20.0}, {"SecondEmpty", 2, true, 0.0},
        {"Unknown", 9, false, 0.0}, {"None", -1, false, 0.0}, {"Null", QVariant(), false, 0.0},
    };
    for (const Case &c : cases) {
        newRow(teiln, {{"KatNr", c.katNr}});
        EXPECT_DOUBLE_EQ(GetKatStartgeld(teiln, kat, c.second).toDouble(), c.fee) << c.name;
        teiln.cancel();
    }
}

TEST_F(MldTeilnRules, InsertFilterFollowsTheSortOrder)
{
    // clubNr 4 and katNr 7: an index on the club filters on ClubNr, an index on the category on
    // KatNr, every other index or none gives no filter.
    const TeilnLastStored last{4, 7};
    struct Case
    {
        QString index;
        QString field;
        int value;
    };
    const std::vector<Case> cases = {{"ClubIdNr", "ClubNr", 4}, {"ClubNrName", "ClubNr", 4}, {"KatNr", "KatNr", 7},
                                     {"Name", "", 0},           {"", "", 0},                 {"StartNr", "", 0}};
    for (const Case &c : cases) {
        const QList<FilterCondition> f = InsertFilterFor(c.index, last);
        if (c.field.isEmpty()) {
            EXPECT_TRUE(f.isEmpty()) << c.index.toStdString();
            continue;
        }
        ASSERT_EQ(f.size(), 1);
        EXPECT_EQ(f[0].field, c.field);
        EXPECT_EQ(f[0].value.toInt(), c.value);
    }
}

TEST_F(MldTeilnRules, NextParticipantWithoutCard)
{
    // Both -1 and a null card count as no card; participant 4 with card 7 is skipped.
    add("Teiln", {{"IdNr", 3}, {"Name", "Ohne"}, {"KatNr", 1}, {"SIKartenNr1", -1}});
    add("Teiln", {{"IdNr", 4}, {"Name", "Mit"}, {"KatNr", 1}, {"SIKartenNr1", 7}});
    add("Teiln", {{"IdNr", 5}, {"Name", "Null"}, {"KatNr", 1}, {"SIKartenNr1", QVariant()}});
    teiln.refresh();
    teiln.first();
    ASSERT_TRUE(JumpToNextWithoutCard(teiln, 1));
    EXPECT_EQ(teiln.fieldByName("IdNr").asInteger(), 3);
    // The current row is not looked at: the next one without card is 5.
    ASSERT_TRUE(JumpToNextWithoutCard(teiln, 1));
    EXPECT_EQ(teiln.fieldByName("IdNr").asInteger(), 5);
    // With no later row without card the jump fails and the current row stays participant 5.
    EXPECT_FALSE(JumpToNextWithoutCard(teiln, 1));
    EXPECT_EQ(teiln.fieldByName("IdNr").asInteger(), 5);
}

TEST_F(MldTeilnRules, NextIdNrLooksAboveTheLastOneAndFallsBack)
{
    Table ids(db, "Teiln");
    ids.open();
    int hint = 0;
    // Rows 1 and 2 exist: the next IdNr is 3, and the hint becomes the highest IdNr seen (2), not
    // the returned value.
    EXPECT_EQ(NextTeilnIdNr(ids, hint), 3);
    EXPECT_EQ(hint, 2);
    add("Teiln", {{"IdNr", 3}, {"Name", "Dritte"}});
    add("Teiln", {{"IdNr", 9}, {"Name", "Von anderswo"}}); // another workstation, with a gap
    // The search above the hint finds row 9 added elsewhere and returns 9 + 1 = 10, not the free
    // 4.
    EXPECT_EQ(NextTeilnIdNr(ids, hint), 10);
    // The rows from the hint up are deleted elsewhere: the whole table decides.
    Table other(db, "Teiln");
    other.open();
    for (int id : {3, 9}) {
        ASSERT_TRUE(other.locate("IdNr", id));
        other.deleteRecord();
    }
    EXPECT_EQ(NextTeilnIdNr(ids, hint), 3);
    while (!other.isEmpty()) {
        other.first();
        other.deleteRecord();
    }
    // With every row deleted the next IdNr is 1.
    EXPECT_EQ(NextTeilnIdNr(ids, hint), 1);
}

} // namespace
