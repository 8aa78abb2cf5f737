// The rules of clubs and addresses on a real competition database, without a
// window: numbering, the checks before a club is stored in their order, what
// may be deleted, and the writes of a club with its addresses in one
// transaction.
#include "entries/ClubRules.h"

#include "core/MLTranslator.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Runs the club rules against a competition database that SetUp fills with club 0 (Ort "Vakant"),
// clubs 1 to 4, three Adress rows and one Teiln row in club 3. Club 4 is the only club with
// address links: to 1 and 2, which exist, and to 99, which has no row. Each test opens its own
// Table objects on this data. Several tests change or delete a row through a second Table before
// the rule runs, so the rule meets a stale record. Results are read back from the stored rows
// through valueOf, and the messages shown are compared through messages.texts().
class ClubRules : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"Abk", "TuS"}});
        add("Club", {{"ClubNr", 3}, {"Ort", "Aachen"}, {"Abk", ""}});
        add("Club", {{"ClubNr", 4}, {"Ort", "Düren"}, {"Abk", "SV"}, {"AdressIdNr", 1}, {"AdressIdNr2", 2},
                     {"AdressIdNr3", 99}});
        add("Adress", {{"IdNr", 1}, {"Name", "Erste"}});
        add("Adress", {{"IdNr", 2}, {"Name", "Zweite"}});
        add("Adress", {{"IdNr", 3}, {"Name", "Fremde"}});
        // The only participant makes club 3 the club in use, which the renumbering and delete
        // checks rely on.
        add("Teiln", {{"IdNr", 1}, {"ClubNr", 3}, {"Name", "Abel"}});
    }
    // Reads the key column itself from the row found by key = value; the tests take an invalid
    // QVariant to mean that no such row exists.
    bool exists(const QString &table, const QString &key, int value)
    {
        return valueOf(table, key, value, key).isValid();
    }

    TempHome home;
    // Stands in for the message boxes; tests compare the texts it gathered and clear shown between
    // cases.
    ScriptedMessages messages;
};

// Each case starts from an empty table. Without archive, the result is one above the highest
// number, so {0, 1, 2, 20} gives 21, and only 0 or no rows give 1. With archive the floor is
// 90001: numbers below it give 90001, and {1, 90001} gives 90002. A plain run does not avoid the
// archive range: {5, 95000} gives 95001.
TEST_F(ClubRules, NextNumberWithAndWithoutArchiveNumbers)
{
    struct Case
    {
        const char *name;
        QList<int> numbers; // besides none: the clubs there are
        bool archive;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Empty", {}, false, 1},
        {"OnlyVacant", {0}, false, 1},
        {"OneToTwenty", {0, 1, 2, 20}, false, 21},
        {"OneToTwentyArchive", {0, 1, 2, 20}, true, 90001},
        {"EmptyArchive", {}, true, 90001},
        {"AboveFloorArchive", {1, 90001}, true, 90002},
        {"AboveFloorPlain", {5, 95000}, false, 95001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Table club(db, "Club");
        // The table is opened exclusively and emptied, so each case sees only its own numbers.
        club.setExclusive(true);
        club.open();
        club.emptyTable();
        for (int nr : c.numbers) {
            club.append();
            club.setValue("ClubNr", nr);
            club.setValue("Ort", QString("Ort %1").arg(nr));
            club.post();
        }
        club.setIndexName("OrtAbk"); // the order the window may show does not matter
        EXPECT_EQ(NextClubNr(club, c.archive), c.expected);
    }
}

// One row of the parametrised check. prepare brings the club record into edit or insert,
// allowVacant goes into ClubCheckSettings, field is the field name CheckClubRecord must return,
// and shown lists the expected messages in order.
struct CheckCase
{
    const char *name;
    // Puts club into edit or insert; returns the number when the edit began.
    std::function<int(Table &club)> prepare;
    // True only in the dialog cases, where club 0 may be stored as long as its number stays 0.
    bool allowVacant;
    QString field;      // empty: accepted
    QStringList shown;
};

// -1 as the earlier number marks a new record, so no renumbering rule applies.
std::function<int(Table &)> newClub(int nr, const QString &ort, const QString &abk)
{
    return [=](Table &club) {
        club.append();
        club.setValue("ClubNr", nr);
        club.setValue("Ort", ort);
        club.setValue("Abk", abk);
        return -1;
    };
}

// Returning nr lets the check tell a renumbering, where ClubNr no longer equals nr, from a plain
// edit.
std::function<int(Table &)> editClub(int nr, const std::map<QString, QVariant> &values)
{
    return [=](Table &club) {
        EXPECT_TRUE(club.locate("ClubNr", nr));
        club.edit();
        for (const auto &[f, v] : values)
            club.setValue(f, v);
        return nr;
    };
}

// The case's name in test listings, not its bytes.
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

// Expected for 0 and 1000000, and for storing club 0 when allowVacant is false.
const QString Range = "Erlaubte Werte: 1 - 999999";

class ClubCheck : public ClubRules, public ::testing::WithParamInterface<CheckCase>
{
};

// An accepted record must also post without an exception, so a passed check matches what the table
// stores.
TEST_P(ClubCheck, InOrder)
{
    const CheckCase &c = GetParam();
    Table club(db, "Club"), teiln(db, "Teiln");
    club.open();
    teiln.open();
    const int earlier = c.prepare(club);
    EXPECT_EQ(CheckClubRecord(club, teiln, earlier, ClubCheckSettings{c.allowVacant}), c.field);
    EXPECT_EQ(messages.texts(), c.shown);
    if (c.field.isEmpty()) {
        EXPECT_NO_THROW(club.post());
    }
}

// The cases pin the order of the checks. NumberTakenBeforePlace has both a taken number and a
// duplicate Ort/Abk, yet only the number message appears. Ort and Abk are compared without regard
// to case: KÖLN/tus matches Köln/TuS, and an empty Abk matches Aachen's empty Abk, while another
// Abk (SC) is a different club. -1 counts as a missing ClubNr, not as a Range error. Renumbering
// club 0 gets its own message even where the dialog allows club 0.
INSTANTIATE_TEST_SUITE_P(
    Clubs, ClubCheck,
    ::testing::Values(
        CheckCase{"NewClub", newClub(5, "Jülich", ""), false, {}, {}},
        CheckCase{"NoPlace", newClub(5, "", "X"), false, "Ort", {"unvollstaendige Eingabe: Ort"}},
        CheckCase{"BlankPlace", newClub(5, "   ", "X"), false, "Ort", {"unvollstaendige Eingabe: Ort"}},
        CheckCase{"NoNumber", newClub(-1, "Jülich", ""), false, "ClubNr", {"unvollstaendige Eingabe: ClubNr"}},
        CheckCase{"NewNumberZero", newClub(0, "Jülich", ""), false, "ClubNr", {Range}},
        CheckCase{"NumberAboveRange", newClub(1000000, "Jülich", ""), false, "ClubNr", {Range}},
        CheckCase{"HighestNumber", newClub(999999, "Jülich", ""), false, {}, {}},
        CheckCase{"NumberTakenBeforePlace", newClub(2, "Köln", "TuS"), false, "ClubNr", {"Club-Nr. schon vorhanden"}},
        CheckCase{"SamePlaceOtherCaseAndUmlaut", newClub(5, "KÖLN", "tus"), false, "Ort", {"Verein schon vorhanden"}},
        CheckCase{"SamePlaceNoShortName", newClub(5, "aachen", ""), false, "Ort", {"Verein schon vorhanden"}},
        CheckCase{"SamePlaceOtherShortName", newClub(5, "Köln", "SC"), false, {}, {}},
        CheckCase{"EditKeepsItsOwnPlace", editClub(2, {{"Nat", "GER"}}), false, {}, {}},
        CheckCase{"EditOwnPlaceOtherCase", editClub(2, {{"Ort", "KÖLN"}}), false, {}, {}},
        CheckCase{"EditToAnotherClubsPlace", editClub(4, {{"Ort", "bonn"}, {"Abk", "olg"}}), false, "Ort",
                  {"Verein schon vorhanden"}},
        CheckCase{"RenumberUnused", editClub(4, {{"ClubNr", 40}}), false, {}, {}},
        CheckCase{"RenumberInUse", editClub(3, {{"ClubNr", 30}}), false, "ClubNr", {"Verein wird noch verwendet"}},
        CheckCase{"RenumberVacant", editClub(0, {{"ClubNr", 7}}), false, "ClubNr",
                  {QString::fromUtf8("Die Nummer des Vakant-Vereins darf nicht verändert werden.")}},
        CheckCase{"StoreVacantInWindow", editClub(0, {{"Ort", "Frei"}}), false, "ClubNr", {Range}},
        CheckCase{"StoreVacantInDialog", editClub(0, {{"Ort", "Frei"}}), true, {}, {}},
        CheckCase{"RenumberVacantInDialog", editClub(0, {{"ClubNr", 7}}), true, "ClubNr",
                  {QString::fromUtf8("Die Nummer des Vakant-Vereins darf nicht verändert werden.")}},
        CheckCase{"NewZeroInDialog", newClub(0, "Jülich", ""), true, "ClubNr", {Range}}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// MayDeleteClub refuses club 0 and any club a Teiln row uses, showing one message each, and lets
// club 4 pass.
TEST_F(ClubRules, DeletingRefusedForTheVacantClubAndAClubInUse)
{
    Table club(db, "Club"), teiln(db, "Teiln");
    club.open();
    teiln.open();
    const struct
    {
        int nr;
        bool allowed;
        const char *shown;
    } cases[] = {{0, false, "Der Vakant-Verein darf nicht gelöscht werden."},
                 {3, false, "Verein wird noch verwendet"},
                 {4, true, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nr);
        // Cleared for each case, so a case compares only its own message.
        messages.shown.clear();
        ASSERT_TRUE(club.locate("ClubNr", c.nr));
        EXPECT_EQ(MayDeleteClub(club, teiln), c.allowed);
        EXPECT_EQ(messages.texts(), c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{});
    }
    // A participant stored elsewhere after the window opened counts as well.
    add("Teiln", {{"IdNr", 2}, {"ClubNr", 4}, {"Name", "Berg"}});
    ASSERT_TRUE(club.locate("ClubNr", 4));
    EXPECT_FALSE(MayDeleteClub(club, teiln));
}

// The first delete meets a row another Table changed after it was read. It must throw EngineError
// with RecordChanged and leave the club and both of its addresses. After a refresh the same call
// removes the club together with Adress 1 and 2. The dangling link to 99 does not stop the delete.
TEST_F(ClubRules, DeleteTakesTheAddressesAlongOrNothing)
{
    Table club(db, "Club"), adress(db, "Adress");
    club.open();
    adress.open();
    ASSERT_TRUE(club.locate("ClubNr", 4));
    EXPECT_EQ(club.fieldByName("Ort").asString(), QString::fromUtf8("Düren")); // read before the change
    {
        // Another workstation changes the club meanwhile: the delete fails
        // and the addresses stay.
        Table other(db, "Club");
        other.open();
        ASSERT_TRUE(other.locate("ClubNr", 4));
        other.edit();
        other.setValue("Nat", "GER");
        other.post();
    }
    try {
        DeleteClubWithAddresses(club, adress);
        // Reached only when the call returns without throwing.
        FAIL() << "the stale delete went through";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), EngineCode::RecordChanged);
    }
    EXPECT_TRUE(exists("Club", "ClubNr", 4));
    EXPECT_TRUE(exists("Adress", "IdNr", 1));
    EXPECT_TRUE(exists("Adress", "IdNr", 2));

    // Rereads the rows so that club holds the record as the other Table stored it.
    club.refresh();
    ASSERT_TRUE(club.locate("ClubNr", 4));
    DeleteClubWithAddresses(club, adress);
    EXPECT_FALSE(exists("Club", "ClubNr", 4));
    EXPECT_FALSE(exists("Adress", "IdNr", 1));
    EXPECT_FALSE(exists("Adress", "IdNr", 2));
    EXPECT_TRUE(exists("Adress", "IdNr", 3)); // not the club's
}

// In the first run, another Table stores the club after edit began. The post still succeeds, and
// both the club's own Abk and the other Table's Nat end up stored. In the second run, the club row
// is deleted first: the call throws, and neither write is kept.
TEST_F(ClubRules, ClubAndAddressStoredTogether)
{
    Table club(db, "Club"), adress(db, "Adress");
    club.open();
    adress.open();
    ASSERT_TRUE(club.locate("ClubNr", 4));
    ASSERT_TRUE(adress.locate("IdNr", 1));
    club.edit();
    club.setValue("Abk", "SSV");
    adress.edit();
    adress.setValue("Strasse", "Ringstraße 1");
    {
        // Someone else stored the club meanwhile: once more on top of it.
        Table other(db, "Club");
        other.open();
        ASSERT_TRUE(other.locate("ClubNr", 4));
        other.edit();
        other.setValue("Nat", "GER");
        other.post();
    }
    PostClubWithAddress(club, adress);
    EXPECT_EQ(valueOf("Club", "ClubNr", 4, "Abk").toString(), "SSV");
    EXPECT_EQ(valueOf("Club", "ClubNr", 4, "Nat").toString(), "GER");
    EXPECT_EQ(valueOf("Adress", "IdNr", 1, "Strasse").toString(), QString::fromUtf8("Ringstraße 1"));

    // The club is deleted meanwhile: nothing is stored, the typed values stay.
    ASSERT_TRUE(club.locate("ClubNr", 4));
    ASSERT_TRUE(adress.locate("IdNr", 1));
    club.edit();
    club.setValue("Abk", "TSV");
    adress.edit();
    adress.setValue("Strasse", "Neuweg 2");
    {
        Table other(db, "Club");
        other.open();
        ASSERT_TRUE(other.locate("ClubNr", 4));
        other.deleteRecord();
    }
    // The address row still holds the first run's Strasse, so the address write was undone along
    // with the failed club write.
    EXPECT_THROW(PostClubWithAddress(club, adress), EngineError);
    EXPECT_EQ(valueOf("Adress", "IdNr", 1, "Strasse").toString(), QString::fromUtf8("Ringstraße 1"));
    // The open tables keep the values typed in, and adress stays in Edit.
    EXPECT_EQ(adress.state(), TableState::Edit);
    EXPECT_EQ(adress.fieldByName("Strasse").asString(), "Neuweg 2");
    EXPECT_EQ(club.fieldByName("Abk").asString(), "TSV");
}

// The numbers follow the numbering rule: 5 and then 6 after clubs 0 to 4, and 90001 for archive.
// Each placeholder gets Ort "Verein N", a new Adress row linked in AdressIdNr with an id above the
// seeded 1 to 3, and -1 in AdressIdNr2.
TEST_F(ClubRules, PlaceholderClubsAndTheirFirstAddress)
{
    Table club(db, "Club"), adress(db, "Adress"), teiln(db, "Teiln");
    club.open();
    adress.open();
    teiln.open();
    struct
    {
        bool archive;
        int expected;
    } cases[] = {{false, 5}, {false, 6}, {true, 90001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CreatePlaceholderClub(club, adress, c.archive), c.expected);
        EXPECT_EQ(club.fieldByName("ClubNr").asInteger(), c.expected);
        EXPECT_EQ(club.fieldByName("Ort").asString(), QString("Verein %1").arg(c.expected));
        const int id = club.fieldByName("AdressIdNr").asInteger();
        EXPECT_GT(id, 3);
        EXPECT_TRUE(exists("Adress", "IdNr", id));
        EXPECT_EQ(club.fieldByName("AdressIdNr2").asInteger(), -1);
        // Two placeholders differ by their number, so each may be stored.
        club.edit();
        // Passing its own number as earlier makes the check treat the record as an edit, not a
        // renumbering.
        EXPECT_EQ(CheckClubRecord(club, teiln, c.expected), QString());
        club.cancel();
    }
    EXPECT_TRUE(messages.texts().isEmpty());

    // A link to an address that is gone gets a new empty address.
    ASSERT_TRUE(club.locate("ClubNr", 2));
    club.edit();
    club.setValue("AdressIdNr", 77);
    club.post();
    // The returned id must be stored in the club row on disk, not only in the open record.
    const int id = AddFirstAddress(club, adress);
    EXPECT_EQ(valueOf("Club", "ClubNr", 2, "AdressIdNr").toInt(), id);
    EXPECT_TRUE(exists("Adress", "IdNr", id));
}

// EnsureVacantClub reports whether it added club 0: false while club 0 exists, true once after it
// was deleted, then false again. The row it adds has the translated "Vakant" as Ort.
TEST_F(ClubRules, VacantClubAddedOnceAndReported)
{
    Table club(db, "Club"), adress(db, "Adress");
    club.open();
    adress.open();
    EXPECT_FALSE(EnsureVacantClub(club));
    ASSERT_TRUE(club.locate("ClubNr", 0));
    club.deleteRecord();
    EXPECT_TRUE(EnsureVacantClub(club));
    EXPECT_FALSE(EnsureVacantClub(club));
    EXPECT_EQ(valueOf("Club", "ClubNr", 0, "Ort").toString(), MLTranslate("Vakant"));

    ASSERT_TRUE(club.locate("ClubNr", 0));
    // Cells are (column, text) pairs; the first must be (6, "0"), so the number 0 is not left
    // blank.
    const auto cells = ClubReportCells(club);
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.first(), (std::pair<int, QString>{6, "0"})); // the 0 is shown

    ASSERT_TRUE(club.locate("ClubNr", 4));
    // For link 1 the first cell is at 59, and the address Name "Erste" appears at 1.
    const QList<std::pair<int, QString>> first = ClubAddressReportCells(club, adress, 1);
    EXPECT_EQ(first.first().first, 59);
    EXPECT_TRUE(first.contains(std::pair<int, QString>{1, "Erste"}));
    // The third link points nowhere: only the caption.
    EXPECT_EQ(ClubAddressReportCells(club, adress, 3).size(), 1);
    // A link whose target row is missing gives -1, while link 2 gives its stored id.
    EXPECT_EQ(ClubAddressId(club, adress, 3), -1);
    EXPECT_EQ(ClubAddressId(club, adress, 2), 2);
}

} // namespace
