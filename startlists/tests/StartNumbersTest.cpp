// Start numbers by category, course and club, and the check of a unit's
// block, on real competition folders.

#include "startlists/StartNumbers.h"

#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A first start shared by most categories here; the 600-unit intervals below put the next slots at
// Z1 + 600, Z1 + 1200 and so on.
constexpr TWKZeit Z1 = 36000;

// Builds draw settings that differ from the defaults only in the unit kind, so by default numbers
// are handed out per category.
TDrawSettings kinds(TDrawUnitKind kind = TDrawUnitKind::Kat)
{
    TDrawSettings s;
    s.kind = kind;
    return s;
}

// Reads each participant's StartNr from the folder, keyed by IdNr, so call it again after every
// assignment to see the new numbers.
std::map<int, int> numbers(DrawFolder &f)
{
    std::map<int, int> n;
    for (const TDrawTeiln &p : f.teiln())
        n[p.IdNr] = p.StartNr;
    return n;
}

// Categories 1 to 3 share the first start, and category 11000 has none and holds a reserve entry
// numbered 77.
TEST(AssignStnoKat, CategoriesGetAdjoiningBlocksInStartOrder)
{
    DrawFolder f;
    f.addKat(1, Z1, 600, 1, 1);
    f.addKat(2, Z1, 600, 1, -1);
    f.addKat(3, Z1, 600, 1, 0);
    f.addKat(11000, WKZeitNone, WKZeitNone, 0, -1);
    f.addTeiln(1, 1, 4, -1, Z1 + 1200);
    f.addTeiln(2, 1, 4, -1, Z1);
    f.addTeiln(3, 1, 0, -1, Z1 + 600, -1, "Vakant");
    f.addTeiln(4, 3, 4, -1, WKZeitNone);   // no time: after the timed ones
    f.addTeiln(5, 3, 4, -1, Z1 + 600);
    f.addTeiln(6, 11000, -1, -1, WKZeitNone, 77, "Reserve");
    // Category 1 is numbered by start time: participant 2 at Z1 gets 1, the vacancy at Z1 + 600
    // gets 2, participant 1 at Z1 + 1200 gets 3. Category 2 has nobody, so category 3 goes on at
    // 4. In category 3, participant 5 is timed and gets 4, and participant 4 with no time gets 5.
    ASSERT_TRUE(AssignStnoAllKat(f.folder, kinds(), 1));
    const std::map<int, int> n = numbers(f);
    EXPECT_EQ(n.at(2), 1);
    EXPECT_EQ(n.at(3), 2);
    EXPECT_EQ(n.at(1), 3);
    EXPECT_EQ(n.at(5), 4);
    EXPECT_EQ(n.at(4), 5);
    EXPECT_EQ(n.at(6), 77);   // the reserve keeps what it had
    EXPECT_EQ(f.value("Kat", "KatNr", 1, "StartNr1").toInt(), 1);
    EXPECT_EQ(f.value("Kat", "KatNr", 2, "StartNr1").toInt(), 4);
    // Category 2 holds no participants, so its block is empty and its first number equals category
    // 3's.
    EXPECT_EQ(f.value("Kat", "KatNr", 3, "StartNr1").toInt(), 4);
    // The reserve category gets no first number, which stays at -1.
    EXPECT_EQ(f.value("Kat", "KatNr", 11000, "StartNr1").toInt(), -1);

    // One category alone, from 50; the counter runs on behind it.
    int counter = 50;
    // Only category 3 is renumbered: its two participants take 50 and 51, and the counter is left
    // at 52, ready for the next category.
    ASSERT_TRUE(AssignStnoKat(f.folder, kinds(), 3, counter));
    EXPECT_EQ(counter, 52);
    EXPECT_EQ(numbers(f).at(5), 50);
    EXPECT_EQ(f.value("Kat", "KatNr", 3, "StartNr1").toInt(), 50);
}

// Both cases share one folder, in which participants 1 and 2 start together at 600 and 3 starts
// alone at 1200.
TEST(AssignStnoKat, DoubleStartPairsFollowTheRowsOnlyWhenShown)
{
    struct Case
    {
        const char *name;
        bool shown;
        std::map<int, int> expected;
    };
    // Participants 1 and 2 share 600; row 1 of the pair holds 2.
    const std::vector<Case> cases = {
        {"shown", true, {{2, 1}, {1, 2}, {3, 3}}},
        {"not shown", false, {{1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case &c : cases) {
        DrawFolder f;
        f.addKat(1, 600, 600, 2, 0);
        f.addTeiln(1, 1, 4, -1, 600);
        f.addTeiln(2, 1, 4, -1, 600);
        f.addTeiln(3, 1, 4, -1, 1200);
        int counter = 1;
        // A default-constructed callback stays empty in the "not shown" case, and the shared time
        // is then split 1 before 2.
        TSecondOfPair second;
        if (c.shown)
            second = [](qint32 id) { return id == 1 ? 1 : 0; };
        ASSERT_TRUE(AssignStnoKat(f.folder, kinds(), 1, counter, second));
        const std::map<int, int> n = numbers(f);
        for (const auto &[id, nr] : c.expected)
            EXPECT_EQ(n.at(id), nr) << c.name << " " << id;
    }
}

// With the course as the unit, numbers run through each course and take in every category assigned
// to it.
TEST(AssignStnoKat, CoursesNumberEveryCategoryThatRunsThem)
{
    DrawFolder f;
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Kurz"}, {"StartZ11", Z1}, {"StartInt1", 600}, {"StartTyp1", 1}});
    f.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Lang"}, {"StartZ11", Z1}, {"StartInt1", 600}, {"StartTyp1", 1}});
    f.addKat(1, WKZeitNone, WKZeitNone, 0, -1, 1);
    f.addKat(2, WKZeitNone, WKZeitNone, 0, -1, 2);
    f.addKat(3, WKZeitNone, WKZeitNone, 0, -1, 1);
    int id = 0;
    // Ids 1 to 7 start one slot apart in that order. Course 1 takes categories 1 and 3, which are
    // ids 1 to 4, and numbers them 1 to 4. Course 2 then takes category 2's ids 5 to 7 as 5 to 7,
    // so its first number is 5.
    for (int k : {1, 1, 3, 3, 2, 2, 2}) {
        ++id;
        f.addTeiln(id, k, 4, -1, Z1 + 600 * id);
    }
    ASSERT_TRUE(AssignStnoAllKat(f.folder, kinds(TDrawUnitKind::Bahn), 1));
    const std::map<int, int> n = numbers(f);
    EXPECT_EQ(n.at(1), 1);
    EXPECT_EQ(n.at(4), 4);
    EXPECT_EQ(n.at(5), 5);
    EXPECT_EQ(n.at(7), 7);
    EXPECT_EQ(f.value("Bahnen", "BahnNr", 2, "StartNr1").toInt(), 5);
}

TEST(AssignStnoClub, ClubAfterClubWithTheVacanciesLast)
{
    DrawFolder f;
    f.addClub(0, "Vakant");
    f.addClub(7, "Zug");
    f.addClub(3, "Aarau");
    f.addKat(1, Z1, 600, 1, 1);
    f.add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 7}, {"Name", "Berger"}});
    f.add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 0}, {"Name", "Vakant"}});
    f.add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"ClubNr", 3}, {"Name", "Zeller"}});
    f.add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"ClubNr", 3}, {"Name", "Amrein"}});
    f.add("Teiln", {{"IdNr", 5}, {"KatNr", 1}, {"ClubNr", 9}, {"Name", "Ohne"}, {"StartNr", 44}});
    // Club 3 (Aarau) is numbered first and club 7 (Zug) second. Within club 3, Amrein (id 4) takes
    // 10 before Zeller (id 3), so the id order does not decide there. The vacancies of club 0
    // follow last, at 13.
    ASSERT_TRUE(AssignStnoAllClubs(f.folder, 10));
    const std::map<int, int> n = numbers(f);
    EXPECT_EQ(n.at(4), 10);
    EXPECT_EQ(n.at(3), 11);
    EXPECT_EQ(n.at(1), 12);
    EXPECT_EQ(n.at(2), 13);
    EXPECT_EQ(n.at(5), 44);   // club 9 is not in the club table
    // Numbering by club writes no category block, so StartNr1 keeps -1.
    EXPECT_EQ(f.value("Kat", "KatNr", 1, "StartNr1").toInt(), -1);

    int counter = 100;
    // Only club 7 is numbered: its one member takes 100, and the counter moves on to 101.
    ASSERT_TRUE(AssignStnoClub(f.folder, 7, counter));
    EXPECT_EQ(counter, 101);
    EXPECT_EQ(numbers(f).at(1), 100);
}

// Category 1 has five entries and two vacancies, so its block must be exactly StartNr1 to StartNr1
// + 6 (100 to 106), with every number held once, and no number of another category may fall inside
// it.
TEST(CheckStnoRange, TheBlockHoldsExactlyTheUnit)
{
    struct Case
    {
        const char *name;
        std::vector<int> numbers;   // of the 5 entries and 2 vacancies
        int otherCategory;          // number held by a participant of category 2
        int startNr1;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"exact", {100, 101, 102, 103, 104, 105, 106}, 1, 100, true},
        {"one missing", {100, 101, 102, 103, 104, 105, -1}, 1, 100, false},
        {"taken twice", {100, 101, 102, 103, 104, 105, 105}, 1, 100, false},
        {"another category inside", {100, 101, 102, 103, 104, 105, 106}, 103, 100, false},
        {"another category in place of one outside", {100, 101, 102, 103, 104, 105, 107}, 106, 100, false},
        {"the block of another category", {1, 2, 3, 4, 5, 6, 7}, 1, 100, false},
        {"no first number", {1, 1, 1, 1, 1, 1, 1}, 1, -1, true},
    };
    for (const Case &c : cases) {
        DrawFolder f;
        f.addKat(1, Z1, 600, 1, 2);
        f.addKat(2, Z1, 600, 1, 0);
        f.set("Kat", "KatNr", 1, "StartNr1", c.startNr1);
        for (int i = 0; i < 7; ++i)
            f.addTeiln(i + 1, 1, i < 5 ? 4 : 0, -1, Z1, c.numbers[size_t(i)]);
        f.addTeiln(20, 2, 4, -1, Z1, c.otherCategory);
        EXPECT_EQ(CheckStnoRange(f.folder, kinds(), 1), c.ok) << c.name;
        // Passing the count of entries per category must not change any verdict.
        TKatAnzList counts;
        counts.Add(1, 5);
        EXPECT_EQ(CheckStnoRange(f.folder, kinds(), 1, &counts), c.ok) << c.name;
    }
}

// Category 1 is created with -1 vacancies, and only its two entries (10 and 11) make up the block.
TEST(CheckStnoRange, VacantPlacesNotSetCountAsNone)
{
    DrawFolder f;
    f.addKat(1, Z1, 600, 1, -1);
    f.set("Kat", "KatNr", 1, "StartNr1", 10);
    f.addTeiln(1, 1, 4, -1, Z1, 10);
    f.addTeiln(2, 1, 4, -1, Z1 + 600, 11);
    EXPECT_TRUE(CheckStnoRange(f.folder, kinds(), 1));
    // A number of another category right next to the block does not count against it.
    f.addTeiln(3, 2, 4, -1, Z1, 9);   // just outside the block
    EXPECT_TRUE(CheckStnoRange(f.folder, kinds(), 1));
}

TEST(DrawWithNumbers, OneRunDrawsSeparatesAndNumbers)
{
    DrawFolder f;
    f.addClub(1, "Aarau");
    f.addClub(2, "Baden");
    f.addKat(1, Z1, 600, 1, 2);
    f.addKat(2, Z1, 600, 2, 0, -1, 2);
    for (int i = 1; i <= 6; ++i)
        f.addTeiln(i, 1, 1 + i % 2);
    for (int i = 11; i <= 13; ++i)
        f.addTeiln(i, 2, 1);
    ScriptedMessages messages;
    // The fixed seed makes the draw repeat exactly, so the assertions on the numbers stay stable
    // from run to run.
    TSeededDrawRandom random(9);
    TDrawSettings s = kinds();
    s.random = &random;
    TDrawOptions o;
    o.separateClubs = true;
    o.firstStartNo = 1;
    const TDrawResult r = DrawAll(f.folder, s, o);
    ASSERT_TRUE(r.ok);
    // Numbering starts at 1 and eleven numbers are handed out, so the next free number is 12.
    EXPECT_EQ(r.nextStartNo, 12);
    EXPECT_TRUE(CheckStnoRange(f.folder, s, 1));
    EXPECT_TRUE(CheckStnoRange(f.folder, s, 2));
    // In category 1 the numbers rise with the start times.
    std::map<TWKZeit, int> byTime;
    // The map orders the start times of category 1, and each number must be strictly greater than
    // the one before. last starts at 0 because numbers start at 1.
    for (const TDrawTeiln &p : f.teiln(1))
        byTime[p.Start] = p.StartNr;
    int last = 0;
    for (const auto &[t, nr] : byTime) {
        EXPECT_GT(nr, last);
        last = nr;
    }
}

} // namespace
