// The participant search by the key of the current sort order, on a real
// participant table.
#include "entries/TeilnSearch.h"

#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"

#include <gtest/gtest.h>

namespace {

// Six participants whose surnames differ only by umlaut, its spelling or first name, with start
// numbers 10 to 60 and cards 500100 to 500600 in steps of 100, so each search has one known IdNr
// to land on.
class TeilnSearch : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Each row gives the IdNr, start number, number in the first card field and category of
        // one participant.
        const struct
        {
            int id, startNr, card, kat;
            const char *name, *vorname;
        } people[] = {{1, 30, 500300, 2, "Zöllner", "Jan"}, {2, 10, 500100, 1, "Müller", "Anna"},
                      {3, 20, 500200, 1, "Maier", "Bernd"}, {4, 40, 500400, 3, "Mueller", "Carl"},
                      {5, 50, 500500, 2, "Öztürk", "Deniz"}, {6, 60, 500600, 1, "Müller", "Bärbel"}};
        for (const auto &p : people)
            add("Teiln", {{"IdNr", p.id}, {"StartNr", p.startNr}, {"SIKartenNr1", p.card}, {"KatNr", p.kat},
                          {"Name", QString::fromUtf8(p.name)}, {"Vorname", QString::fromUtf8(p.vorname)}});
        // The table is bound here but opened only by idAfter, once an index has been chosen.
        teiln.setDatabaseName(db);
        teiln.setTableName("Teiln");
    }
    void TearDown() override
    {
        // The table is closed before the fixture's own teardown runs.
        teiln.close();
        CompetitionFixture::TearDown();
    }
    // Sets the sort order, opens the table on first use and searches in the mode that order
    // implies; it returns the IdNr of the row the cursor stands on, whether or not the key was
    // found, and reports the search's result through found.
    int idAfter(const QString &index, const QString &entry, bool *found = nullptr)
    {
        teiln.setIndexName(index);
        if (!teiln.active())
            teiln.open();
        // Each search starts from the first row, whatever an earlier call left the cursor on.
        teiln.first();
        const QString card = SIKartenFieldName(1);
        const bool ok = SearchTeiln(teiln, SuchTeilnModeFor(index, card), entry, card);
        if (found)
            *found = ok;
        return teiln.fieldByName("IdNr").asInteger();
    }
    Table teiln;
};

TEST_F(TeilnSearch, ModeFollowsTheIndex)
{
    const QString card = SIKartenFieldName(1);
    EXPECT_EQ(card, "SIKartenNr1");
    EXPECT_EQ(SIKartenFieldName(-1), "SIKartenNr");
    // Every club order maps to Verein; only the first card field gives SIKarte, so SIKartenNr2
    // gives None, as does the empty primary order.
    const std::vector<std::pair<QString, SuchTeilnMode>> cases = {
        {"KatNr", SuchTeilnMode::Kategorie},   {"ClubNr", SuchTeilnMode::Verein},
        {"ClubIdNr", SuchTeilnMode::Verein},   {"ClubNrKat", SuchTeilnMode::Verein},
        {"ClubNrName", SuchTeilnMode::Verein}, {"StartNr", SuchTeilnMode::StartNr},
        {"SIKartenNr1", SuchTeilnMode::SIKarte}, {"DBIdNr", SuchTeilnMode::DBIdNr},
        {"Name", SuchTeilnMode::Name},         {"", SuchTeilnMode::None},
        {"SIKartenNr2", SuchTeilnMode::None}};
    for (const auto &[index, mode] : cases)
        EXPECT_EQ(SuchTeilnModeFor(index, card), mode) << index.toStdString();
}

// Any case or prefix of "Müller" lands on IdNr 2, Anna, the first Müller in name order.
TEST_F(TeilnSearch, NameWithUmlautsInAnyCase)
{
    // "Müller" and "Mueller" are different names; case does not matter.
    for (const char *typed : {"müller", "MÜLLER", "Müller", "mül"})
        EXPECT_EQ(idAfter("Name", QString::fromUtf8(typed)), 2) << typed;
    EXPECT_EQ(teiln.fieldByName("Name").asString(), QString::fromUtf8("Müller"));
    // In the index order: the next Müller is Bärbel, after Anna.
    teiln.next();
    EXPECT_EQ(teiln.fieldByName("Vorname").asString(), QString::fromUtf8("Bärbel"));
    // "mueller" finds Carl (IdNr 4), not a Müller, so ü is not matched as ue.
    EXPECT_EQ(idAfter("Name", "mueller"), 4);
    EXPECT_EQ(idAfter("Name", QString::fromUtf8("öz")), 5);
    EXPECT_EQ(idAfter("Name", "ma"), 3);
}

TEST_F(TeilnSearch, NumbersLandOnTheNearestKey)
{
    // An exact start number lands on its own participant: 20 is Bernd, IdNr 3.
    EXPECT_EQ(idAfter("StartNr", "20"), 3);
    EXPECT_EQ(idAfter("StartNr", "25"), 1);   // 30 is the next start number
    EXPECT_EQ(idAfter("KatNr", "2"), 5);       // category 2 in name order: Öztürk before Zöllner
    bool found = false;
    // An exact card number is found and reported as found.
    EXPECT_EQ(idAfter("SIKartenNr1", "500400", &found), 4);
    EXPECT_TRUE(found);
    EXPECT_EQ(idAfter("SIKartenNr1", "500250", &found), 1);   // none has it: the nearest, 500300
    EXPECT_FALSE(found);
    EXPECT_EQ(idAfter("", "123"), 1);   // the primary order has nothing to search: stays
}

TEST_F(TeilnSearch, EntryChecks)
{
    // Only blanks count as an incomplete start number; letters make a card number wrong; an empty
    // name is incomplete, while an empty category is accepted.
    EXPECT_EQ(SuchTeilnInputProblem(SuchTeilnMode::StartNr, " "), "unvollstaendige Eingabe: Startnummer");
    EXPECT_FALSE(SuchTeilnInputProblem(SuchTeilnMode::SIKarte, "12a").isEmpty());
    EXPECT_EQ(SuchTeilnInputProblem(SuchTeilnMode::StartNr, "12"), "");
    EXPECT_EQ(SuchTeilnInputProblem(SuchTeilnMode::Name, ""), "unvollstaendige Eingabe: Name");
    EXPECT_EQ(SuchTeilnInputProblem(SuchTeilnMode::Kategorie, ""), "");
}

} // namespace
