// The draw on real competition folders: its invariants over many seeds for
// every start type and vacancy placing, vacancy rows, shifting, the club
// separation, the organisation check, and that a failed draw leaves the old
// start list.

#include "startlists/StlDraw.h"

#include "core/MLTranslator.h"
#include "core/WarteBox.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Tests the start-time draw and the steps it is built from on competition folders filled through
// DrawFolder. Each folder test writes Kat, Teiln, Club or Bahnen rows, runs one entry point such
// as DrawStartZeiten, DrawAll, SyncVakant, ShiftStartZeiten, SeparateClubs or CheckStlOrg, and
// reads the tables back. ScriptedMessages records every message the code shows, so tests check its
// texts and captions. The pure steps SlotTimes, DrawOrder, BuildSlotGrid and
// SeparateClubNeighbours are tested on plain vectors with no folder. Times are in tenths of a
// second, so an interval of 600 is one minute.
constexpr TWKZeit Z1 = 36000;   // one hour after the zero time

// Builds draw settings around a caller-owned source: only its address is stored, so the source
// must outlive every draw that uses them. The caption is what the tests later expect on message
// boxes. drawVacant 0, 1 and 2 place vacancies first, drawn among the entries, or last.
TDrawSettings settingsWith(TDrawRandom &random, int drawVacant = 0, TDrawUnitKind kind = TDrawUnitKind::Kat)
{
    TDrawSettings s;
    s.kind = kind;
    s.drawVacant = drawVacant;
    s.random = &random;
    s.caption = "Startliste erstellen - Kategorien";
    return s;
}

// ---- the invariants over many seeds ----------------------------------------

struct DrawCase
{
    // Used as the suffix of the instantiated test name.
    const char *name;
    // 0 is a mass start, 1 a single start and 2 a double start, as the instantiated cases are
    // named.
    int startType;
    // The step between start times; mass starts use 0.
    TWKZeit interval;
    int drawVacant;
};

class DrawInvariants : public ::testing::TestWithParam<DrawCase>
{
};

// Each case runs forty seeds on one folder. Vacancy count, entry count, blocks and clubs all vary
// with the seed, so one run covers many shapes of category.
TEST_P(DrawInvariants, HoldForEverySeed)
{
    const DrawCase c = GetParam();
    DrawFolder f;
    ScriptedMessages messages;
    // The folder is reused across seeds. SCOPED_TRACE tags every failure with the seed that caused
    // it.
    for (quint64 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Emptying the three tables before each seed keeps rows from the previous seed out of the
        // counts below.
        for (const char *table : {"Teiln", "Kat", "Club"}) {
            Table t(f.folder, table);
            t.emptyTable();
        }
        TSeededDrawRandom setup(seed * 7919);
        Transaction filling(f.folder);
        // -1 means no vacancy setting; seed 4 gives 3 and seed 5 gives -1.
        const int vakant = int(seed % 5) - 1;   // -1 .. 3
        // The category has 6 to 12 real entries.
        const int entries = 6 + int(seed % 7);
        // Every third seed has no blocks at all, so the no-block path of the drawn-vacancy placing
        // is covered too.
        const bool blocks = seed % 3 != 0;
        f.addClub(1, "Aarau");
        f.addClub(2, "Baden");
        f.addKat(1, Z1, c.interval, c.startType, vakant);
        for (int i = 1; i <= entries; ++i) {
            // Picks block -1 (none), 1 or 2; without blocks, every entry stays at -1.
            const int block = blocks ? std::vector<int>{-1, 1, 2}[size_t(setup.Below(3))] : -1;
            f.addTeiln(i, 1, 1 + setup.Below(2), block, WKZeitNone, 500 + i);
        }
        // Vacancy rows already there, some too many.
        for (int i = 0; i < int(seed % 3); ++i)
            f.addTeiln(100 + i, 1, 0, -1, WKZeitNone, -1, "Vakant");
        // A category without first start keeps everything.
        f.addKat(2, WKZeitNone, 600, 1, 4);
        // Category 2 has no first start, so the draw must leave both of its rows exactly as
        // written, including the fixed 40000 and the missing time.
        f.addTeiln(200, 2, 1, -1, 40000, 7);
        f.addTeiln(201, 2, 2, -1, WKZeitNone, 8);
        filling.commit();
        // This snapshot is compared row by row after both draws.
        const std::vector<TDrawTeiln> before2 = f.teiln(2);

        // The draw source is seeded with the bare seed, so a failing seed can be replayed alone.
        TSeededDrawRandom random(seed);
        const TDrawSettings s = settingsWith(random, c.drawVacant);
        ASSERT_TRUE(DrawStartZeiten(f.folder, s, 1).ok);
        // Drawing a category with no first start must still report success.
        ASSERT_TRUE(DrawStartZeiten(f.folder, s, 2).ok);

        const std::vector<TDrawTeiln> all = f.teiln(1);
        std::vector<TDrawTeiln> vac, real;
        // Rows with ClubNr 0 are vacancies; all other rows are real entries.
        for (const TDrawTeiln &p : all)
            (p.ClubNr == 0 ? vac : real).push_back(p);
        // The vacancy rows match the setting whatever was there before, with -1 counted as none.
        // For seed 2, the setting is 1 and two rows were already present, so one is deleted.
        EXPECT_EQ(int(vac.size()), std::max(vakant, 0));
        EXPECT_EQ(int(real.size()), entries);

        // Exactly the series of the start type.
        std::vector<TWKZeit> times;
        // The sorted start times must be exactly the series the start type gives for the total row
        // count, so there are no gaps and no extra shared times.
        for (const TDrawTeiln &p : all)
            times.push_back(p.Start);
        std::sort(times.begin(), times.end());
        TStlOrg org;
        org.StartZ1 = Z1;
        org.StartInt = c.interval;
        org.StartTyp = c.startType;
        // For a double start with 7 rows, this is Z1, Z1, Z1+600, Z1+600, Z1+1200, Z1+1200,
        // Z1+1800.
        EXPECT_EQ(times, SlotTimes(org, int(all.size())));

        // Block order, and start numbers untouched.
        for (const TDrawTeiln &a : real) {
            // Drawing assigns times only; start numbers stay as written.
            EXPECT_EQ(a.StartNr, 500 + a.IdNr);
            for (const TDrawTeiln &b : real) {
                // An entry in a lower block never starts after one in a higher block. Block -1
                // counts as the lowest, so unblocked entries come first.
                if (a.StBlock < b.StBlock) {
                    EXPECT_LE(a.Start, b.Start) << a.IdNr << " before " << b.IdNr;
                }
            }
        }
        // The highest block is taken over all rows, vacancies included.
        int maxBlock = 0;
        for (const TDrawTeiln &p : all)
            maxBlock = std::max(maxBlock, int(p.StBlock));
        for (const TDrawTeiln &v : vac)
            for (const TDrawTeiln &p : real) {
                // When vacancies are placed first, each one starts no later than every real entry.
                if (c.drawVacant == 0) {
                    EXPECT_LE(v.Start, p.Start);
                }
                // When vacancies are placed last, each one starts no earlier than every real
                // entry.
                if (c.drawVacant == 2) {
                    EXPECT_GE(v.Start, p.Start);
                }
                // Drawn vacancies are only bounded when blocks exist: they come before the highest
                // block and after the unblocked entries. Without blocks they may fall anywhere.
                if (c.drawVacant == 1 && maxBlock >= 1 && p.StBlock == maxBlock) {
                    EXPECT_LE(v.Start, p.Start);
                }
                if (c.drawVacant == 1 && maxBlock >= 1 && p.StBlock < 0) {
                    EXPECT_GE(v.Start, p.Start);
                }
            }

        // Category 2 must be unchanged in row order, identity and time.
        const std::vector<TDrawTeiln> after2 = f.teiln(2);
        ASSERT_EQ(after2.size(), before2.size());
        for (size_t i = 0; i < after2.size(); ++i) {
            EXPECT_EQ(after2[i].IdNr, before2[i].IdNr);
            EXPECT_EQ(after2[i].Start, before2[i].Start);
        }
    }
}

// The lambda names each instance after its case, such as
// StartTypes/DrawInvariants.HoldForEverySeed/SingleVacantLast. The last case uses a 300 interval
// to vary the step.
INSTANTIATE_TEST_SUITE_P(StartTypes, DrawInvariants,
                         ::testing::Values(DrawCase{"MassVacantFirst", 0, 0, 0}, DrawCase{"MassVacantDrawn", 0, 0, 1},
                                           DrawCase{"SingleVacantFirst", 1, 600, 0},
                                           DrawCase{"SingleVacantDrawn", 1, 600, 1},
                                           DrawCase{"SingleVacantLast", 1, 600, 2},
                                           DrawCase{"DoubleVacantFirst", 2, 600, 0},
                                           DrawCase{"DoubleVacantDrawn", 2, 600, 1},
                                           DrawCase{"DoubleVacantLast", 2, 300, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the pure steps ----------------------------------------------------------

TEST(SlotTimes, FollowTheStartType)
{
    struct Case
    {
        int type;
        TWKZeit interval;
        int n;
        std::vector<TWKZeit> times;
    };
    // In a double start, two entries share each time. An odd count leaves the last time with one
    // entry, so 5 entries give Z1, Z1, Z1+600, Z1+600, Z1+1200. A count of 0 gives an empty
    // series.
    const std::vector<Case> cases = {
        {0, 0, 3, {Z1, Z1, Z1}},
        {1, 600, 3, {Z1, Z1 + 600, Z1 + 1200}},
        {2, 600, 5, {Z1, Z1, Z1 + 600, Z1 + 600, Z1 + 1200}},
        {2, 600, 1, {Z1}},
        {1, 600, 0, {}},
    };
    for (const Case &c : cases) {
        TStlOrg org;
        org.StartZ1 = Z1;
        org.StartInt = c.interval;
        org.StartTyp = c.type;
        EXPECT_EQ(SlotTimes(org, c.n), c.times) << c.type << " " << c.n;
    }
}

// A source that answers the same number every time: every key is equal.
class ConstantRandom : public TDrawRandom
{
public:
    // A constant uniform value makes every random key equal, so the order falls entirely to the
    // tie rules.
    double Uniform() override { return 0.25; }
    // Always answers the largest value allowed, n - 1.
    int Below(int n) override { return n - 1; }
};

// DrawOrder returns indices into t in start order; idsOf maps them to IdNr for readable
// expectations.
TEST(DrawOrder, EqualKeysGoByIdNrAndVacanciesFollowTheSetting)
{
    ConstantRandom same;
    std::vector<TDrawTeiln> t(5);
    const int ids[] = {9, 3, 7, 5, 1};
    const int blocks[] = {2, 3, -1, 2, -1};
    for (int i = 0; i < 5; ++i) {
        t[size_t(i)].IdNr = ids[i];
        t[size_t(i)].StBlock = blocks[i];
        t[size_t(i)].ClubNr = 1;
    }
    // A vacancy keeps its own block only in the drawn placing. In the first and last placings,
    // both vacancies sort together by IdNr.
    t[3].ClubNr = 0;   // IdNr 5 is a vacancy with block 2 of its own
    t[4].ClubNr = 0;   // IdNr 1 is a vacancy without block
    auto idsOf = [&](const std::vector<int> &order) {
        std::vector<int> r;
        for (int i : order)
            r.push_back(t[size_t(i)].IdNr);
        return r;
    };
    // Vacancies first (1, 5 by IdNr), then the unblocked 7, then block 2 (9) and block 3 (3).
    EXPECT_EQ(idsOf(DrawOrder(t, 0, same)), (std::vector<int>{1, 5, 7, 9, 3}));
    // Real entries in block order (7, 9, 3), then the vacancies by IdNr (1, 5).
    EXPECT_EQ(idsOf(DrawOrder(t, 2, same)), (std::vector<int>{7, 9, 3, 1, 5}));
    // Drawn: the vacancy without block takes a block below the highest (3),
    // here the last one the source allows, 2; the one with block 2 keeps it.
    EXPECT_EQ(idsOf(DrawOrder(t, 1, same)), (std::vector<int>{7, 1, 5, 9, 3}));
}

// Default settings leave the source to the program, which seeds it once. Two categories with
// identical entries must then get different orders, which they would not if the source were
// reseeded per category.
TEST(DrawOrder, OneProgramSourceGivesTwoCategoriesDifferentOrders)
{
    DrawFolder f;
    ScriptedMessages messages;
    for (int k = 1; k <= 2; ++k) {
        // Each category starts at Z1 on its own start channel k, so the two series do not meet.
        f.addKat(k, Z1, 600, 1, 0, -1, k);
        for (int i = 1; i <= 12; ++i)
            f.addTeiln(k * 100 + i, k, 1);
    }
    TDrawSettings s;   // the program's source, seeded once
    ASSERT_TRUE(DrawAll(f.folder, s).ok);
    std::vector<int> rank1, rank2;
    for (const TDrawTeiln &p : f.teiln())
        (p.KatNr == 1 ? rank1 : rank2).push_back((p.Start - Z1) / 600);
    EXPECT_NE(rank1, rank2);
}

// ---- vacancy rows ------------------------------------------------------------

TEST(SyncVakant, RowsFollowTheVacantPlaces)
{
    struct Case
    {
        const char *name;
        int vakant;
        int present;
        int rowsAfter;
        // The whole expected line after the unit name; when it is empty, no message may be shown
        // at all.
        QString message;   // part of the one message shown, empty: none
    };
    // Rows are added or removed until they match the setting. Adding to zero existing rows is
    // silent, while adding to some, or removing any, is reported as one message.
    const std::vector<Case> cases = {
        {"not set", -1, 0, 0, {}},
        {"not set removes", -1, 2, 0, "2 Vakantplätze wurden gelöscht."},
        {"all new", 3, 0, 3, {}},
        {"some new", 3, 1, 3, "2 Vakantplätze wurden hinzugefügt."},
        {"too many", 3, 5, 3, "2 Vakantplätze wurden gelöscht."},
        {"in step", 2, 2, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrawFolder f;
        ScriptedMessages messages;
        f.addKat(1, Z1, 600, 1, c.vakant);
        f.addTeiln(1, 1, 4);
        for (int i = 0; i < c.present; ++i)
            f.addTeiln(10 + i, 1, 0, -1, WKZeitNone, -1, "Vakant");
        TSeededDrawRandom random(1);
        // Only the vacancy rows are synchronised here; no times are drawn.
        const TDrawResult r = SyncVakant(f.folder, settingsWith(random), 1);
        ASSERT_TRUE(r.ok);
        int rows = 0;
        for (const TDrawTeiln &p : f.teiln(1))
            if (p.ClubNr == 0) {
                ++rows;
                // Every vacancy row, old or new, carries the name "Vakant".
                EXPECT_EQ(p.Name, "Vakant");
            }
        EXPECT_EQ(rows, c.rowsAfter);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(messages.texts().size(), 1);
            // The message names the unit with its label and name, followed by CRLF and the count
            // line.
            EXPECT_TRUE(messages.texts()[0].contains("Kategorie Kategorie 1\r\n" + c.message))
                << messages.texts()[0].toStdString();
            EXPECT_EQ(messages.captions()[0], "Startliste erstellen - Kategorien");
        }
        // After every case, including "not set", the vacancy club 0 exists with Ort "Vakant".
        EXPECT_EQ(f.value("Club", "ClubNr", 0, "Ort").toString(), "Vakant");
    }
}

TEST(SyncVakant, CategoryWithoutFirstStartGetsNoRowsAndNoClub)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addKat(1, WKZeitNone, 600, 1, 3);
    f.addTeiln(1, 1, 4, -1, 40000);
    TSeededDrawRandom random(1);
    const TDrawResult r = DrawStartZeiten(f.folder, settingsWith(random), 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.unitsDrawn, 0);
    EXPECT_EQ(f.teiln().size(), 1u);
    EXPECT_EQ(f.teiln()[0].Start, 40000);
    EXPECT_FALSE(f.value("Club", "ClubNr", 0, "Ort").isValid());
}

// A course carries the start settings and the vacancy count. Its categories 3 and 4 have none of
// their own and are drawn together as course 1.
TEST(SyncVakant, ACourseTakesItsVacanciesFromItsCategories)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartZ11", Z1}, {"StartInt1", 600}, {"StartTyp1", 1}, {"Vakant", 2}});
    f.addKat(4, WKZeitNone, WKZeitNone, 0, -1, 1);
    f.addKat(3, WKZeitNone, WKZeitNone, 0, -1, 1);
    for (int i = 1; i <= 3; ++i)
        f.addTeiln(i, 3, 1);
    for (int i = 4; i <= 5; ++i)
        f.addTeiln(i, 4, 1);
    TSeededDrawRandom random(3);
    // The unit kind Bahn makes unit number 1 a course number, not a category number.
    ASSERT_TRUE(DrawStartZeiten(f.folder, settingsWith(random, 0, TDrawUnitKind::Bahn), 1).ok);
    std::vector<TWKZeit> times;
    for (const TDrawTeiln &p : f.teiln()) {
        if (p.ClubNr == 0) {
            // New vacancy rows go to the course's lowest category number.
            EXPECT_EQ(p.KatNr, 3);   // the lower category number
        }
        times.push_back(p.Start);
    }
    std::sort(times.begin(), times.end());
    // 5 entries and 2 vacancies give 7 single starts, from Z1 to Z1 + 6 * 600.
    EXPECT_EQ(times, (std::vector<TWKZeit>{Z1, Z1 + 600, Z1 + 1200, Z1 + 1800, Z1 + 2400, Z1 + 3000, Z1 + 3600}));
    EXPECT_TRUE(messages.texts().isEmpty());

    // Fewer places: the last category gives up its vacancy rows first.
    f.add("Teiln", {{"IdNr", 20}, {"KatNr", 4}, {"ClubNr", 0}, {"Name", "Vakant"}});
    // Before this, category 3 holds the two drawn vacancies and category 4 the one just added.
    // Lowering the course to 1 deletes two, starting with category 4.
    f.set("Bahnen", "BahnNr", 1, "Vakant", 1);
    ASSERT_TRUE(SyncVakant(f.folder, settingsWith(random, 0, TDrawUnitKind::Bahn), 1).ok);
    int in3 = 0, in4 = 0;
    for (const TDrawTeiln &p : f.teiln())
        if (p.ClubNr == 0)
            (p.KatNr == 3 ? in3 : in4)++;
    EXPECT_EQ(in3, 1);
    EXPECT_EQ(in4, 0);
    ASSERT_EQ(messages.texts().size(), 1);
    // A course's message starts with the translated course label and the course's Bez.
    EXPECT_TRUE(messages.texts()[0].startsWith(MLTranslate("Strecke_PX") + " Lang\r\n2 Vakantplätze wurden gelöscht."))
        << messages.texts()[0].toStdString();
}

// Category 1 has setting 1 and two rows, so one is deleted; category 2 has setting 0 and one row,
// so one is deleted. That makes 2 in total, shown as one message per category in category order.
TEST(SyncVakant, DrawOfAllShowsEachCategorysMessageAndLeavesTheReserveAlone)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addKat(1, Z1, 600, 1, 1);
    f.addKat(2, Z1, 600, 1, 0, -1, 2);
    // 11000 is the reserve: despite Vakant 5, it gets no vacancy rows, and its member's time 12345
    // stays.
    f.addKat(11000, WKZeitNone, WKZeitNone, 0, 5);
    f.addTeiln(1, 1, 4);
    f.addTeiln(2, 1, 0, -1, WKZeitNone, -1, "Vakant");
    f.addTeiln(3, 1, 0, -1, WKZeitNone, -1, "Vakant");
    f.addTeiln(4, 2, 4);
    f.addTeiln(5, 2, 0, -1, WKZeitNone, -1, "Vakant");
    f.addTeiln(6, 11000, -1, -1, 12345, -1, "Reserve");
    TSeededDrawRandom random(5);
    TWarteBox box("Kategorie", "Startzeiten auslosen für alle Kategorien/Strecken");
    // The progress box is handed to the draw of all units.
    const TDrawResult r = DrawAll(f.folder, settingsWith(random), {}, &box);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.vacanciesDeleted, 2);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith("Kategorie Kategorie 1\r\n1 Vakantplätze wurden gelöscht.")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[1].startsWith("Kategorie Kategorie 2\r\n1 Vakantplätze wurden gelöscht."));
    EXPECT_EQ(f.teiln(11000).size(), 1u);
    EXPECT_EQ(f.teiln(11000)[0].Start, 12345);
}

// ---- a failed draw -----------------------------------------------------------

TEST(DrawTransaction, AFailureLeavesTheOldStartList)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addKat(1, Z1, 600, 1, 2);
    for (int i = 1; i <= 6; ++i)
        f.addTeiln(i, 1, 1, -1, Z1 + 6000 + i * 600);
    const std::vector<TDrawTeiln> before = f.teiln();
    {
        // Another workstation holds the participant table locked.
        Table other(f.folder, "Teiln");
        // A second table handle holds a lock on Teiln, so the draw cannot write.
        other.open();
        other.lockTable();
        TSeededDrawRandom random(1);
        EXPECT_FALSE(DrawStartZeiten(f.folder, settingsWith(random), 1).ok);
        // The lock is released before the rows are read back through the folder.
        other.unlockTable();
    }
    // The failure is reported to the user, not only returned.
    EXPECT_FALSE(messages.texts().isEmpty());
    const std::vector<TDrawTeiln> after = f.teiln();
    ASSERT_EQ(after.size(), before.size());   // no vacancy rows were kept
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].Start, before[i].Start);
}

// ---- only shift ----------------------------------------------------------------

TEST(ShiftStartZeiten, KeepsTheOrderAndClosesGaps)
{
    DrawFolder f;
    ScriptedMessages messages;
    // A double start: shifting keeps the existing order and refills the series from Z1 without
    // gaps.
    f.addKat(1, Z1, 600, 2, 0);
    f.addTeiln(1, 1, 1, -1, 50000);
    f.addTeiln(2, 1, 1, -1, 41000);
    f.addTeiln(3, 1, 1, -1, 41000);
    f.addTeiln(4, 1, 1, -1, WKZeitNone);
    // 36100 is 100 tenths after Z1; as the earliest time, it moves to Z1.
    f.addTeiln(5, 1, 1, -1, 36100);
    TSeededDrawRandom random(1);
    ASSERT_TRUE(ShiftStartZeiten(f.folder, settingsWith(random), 1).ok);
    std::map<int, TWKZeit> start;
    for (const TDrawTeiln &p : f.teiln())
        start[p.IdNr] = p.Start;
    // The order by old time is 5 (36100), then 2 and 3 (both 41000), then 1 (50000). This fills
    // Z1, Z1, Z1+600, Z1+600.
    EXPECT_EQ(start[5], Z1);
    EXPECT_EQ(start[2], Z1);   // the second of the double start
    EXPECT_EQ(start[3], Z1 + 600);
    EXPECT_EQ(start[1], Z1 + 600);
    EXPECT_EQ(start[4], WKZeitNone);   // without a time it stays without
}

// With no first start, the shift writes nothing, yet it still reports success.
TEST(ShiftStartZeiten, WithoutFirstStartChangesNothing)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addKat(1, WKZeitNone, 600, 1, 0);
    f.addTeiln(1, 1, 1, -1, 50000);
    f.addTeiln(2, 1, 1, -1, 41000);
    TSeededDrawRandom random(1);
    ASSERT_TRUE(ShiftStartZeiten(f.folder, settingsWith(random), 1).ok);
    EXPECT_EQ(f.teiln()[0].Start, 50000);
    EXPECT_EQ(f.teiln()[1].Start, 41000);
}

// ---- club separation -----------------------------------------------------------

std::vector<TSlotRow> rowsOf(const QString &clubs)
{
    // Each character makes one row: a letter is its club, a space is a free slot with no club or
    // name, and 'V' is a vacancy named "Vakant". The ref field keeps the original position, so a
    // permutation can be checked later.
    std::vector<TSlotRow> rows;
    for (int i = 0; i < clubs.size(); ++i) {
        TSlotRow r;
        r.ref = i;
        r.club = clubs[i] == ' ' ? QString() : QString(clubs[i]);
        r.name = clubs[i] == 'V' ? QString("Vakant") : clubs[i] == ' ' ? QString() : QString("Name %1").arg(i);
        rows.push_back(r);
    }
    return rows;
}
// The inverse of rowsOf: it reads the club letters back, with an empty club shown as a space.
QString clubsOf(const std::vector<TSlotRow> &rows)
{
    QString s;
    for (const TSlotRow &r : rows)
        s += r.club.isEmpty() ? QString(" ") : r.club;
    return s;
}

TEST(ClubSeparation, SeparatesWhereASwapCan)
{
    struct Case
    {
        QString clubs;
        int separated, notSeparated;
        QString after;
    };
    // AABBCC needs two swaps to become ABACBC. In AAAB, one pair is split and one cannot be, and
    // AAAA leaves all three pairs standing. Neighbouring vacancies and neighbouring free slots do
    // not count as pairs.
    const std::vector<Case> cases = {
        {"AABBCC", 2, 0, "ABACBC"},
        {"AAAB", 1, 1, "AABA"},   // cannot be done: said so, and still the same people
        {"AAAA", 0, 3, "AAAA"},
        {"VVAB", 0, 0, "VVAB"},   // a vacancy pair is not counted
        {"  AB", 0, 0, "  AB"},   // nor a pair of free slots
        {"ABAB", 0, 0, "ABAB"},
        {"AB", 0, 0, "AB"},
        {"", 0, 0, ""},
    };
    for (const Case &c : cases) {
        std::vector<TSlotRow> rows = rowsOf(c.clubs);
        // The name that marks a row as a vacancy is passed in.
        const TClubSepCount n = SeparateClubNeighbours(rows, "Vakant");
        EXPECT_EQ(n.separated, c.separated) << c.clubs.toStdString();
        EXPECT_EQ(n.notSeparated, c.notSeparated) << c.clubs.toStdString();
        EXPECT_EQ(clubsOf(rows), c.after) << c.clubs.toStdString();
        // Every original ref appears exactly once, so separation only reorders rows and never
        // copies or drops one.
        std::multiset<int> refs;
        for (const TSlotRow &r : rows)
            refs.insert(r.ref);
        EXPECT_EQ(int(refs.size()), c.clubs.size());
        for (int i = 0; i < c.clubs.size(); ++i)
            EXPECT_EQ(refs.count(i), 1u);
    }
    // Both counts go into one CRLF-separated text.
    EXPECT_EQ(ClubSepResultText({2, 1}), "2 Paare wurden getrennt.\r\n1 Paare konnten nicht getrennt werden.");
}

// On a category, separation swaps the rows, so the times stay in the series while the entries
// move. Before the separation, the clubs run 1, 1, 2, 2, 3, 3.
TEST(ClubSeparation, OnACategoryMovesTimesAndKeepsTheSeries)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addClub(1, "Aarau");
    f.addClub(2, "Baden");
    f.addClub(3, "Chur");
    f.addKat(1, Z1, 600, 1, 0);
    const int clubs[] = {1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 6; ++i)
        f.addTeiln(i + 1, 1, clubs[i], -1, Z1 + 600 * i, 10 + i);
    TSeededDrawRandom random(1);
    // The result count and the one "Ergebnis" message both come from this call.
    const TDrawResult r = SeparateClubs(f.folder, settingsWith(random), 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.clubs.separated, 2);
    EXPECT_EQ(r.clubs.notSeparated, 0);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.captions()[0], "Ergebnis");
    std::vector<TDrawTeiln> t = f.teiln();
    std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.Start < b.Start; });
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].Start, Z1 + 600 * TWKZeit(i));
        if (i > 0) {
            EXPECT_NE(t[i].ClubNr, t[i - 1].ClubNr);
        }
        // StartNr was written as 10 + i and IdNr as i + 1, so StartNr = 9 + IdNr holds only if
        // each number moved with its holder.
        EXPECT_EQ(t[i].StartNr, 9 + t[i].IdNr);   // numbers move with their holders
    }
}

// Category 1 has three entries from one club, giving two pairs that cannot be split. Category 2
// has no first start and is skipped. Category 3, on channel 2, runs clubs 1, 1, 2, so one pair is
// split. All of this is reported as one total message.
TEST(ClubSeparation, AllCategoriesShowOneTotalAndSkipThoseWithoutFirstStart)
{
    DrawFolder f;
    ScriptedMessages messages;
    f.addClub(1, "Aarau");
    f.addClub(2, "Baden");
    f.addKat(1, Z1, 600, 1, 0);
    f.addKat(2, WKZeitNone, 600, 1, 0);
    f.addKat(3, Z1, 600, 1, 0, -1, 2);
    for (int i = 0; i < 3; ++i) {
        f.addTeiln(1 + i, 1, 1, -1, Z1 + 600 * i);   // one club only
        f.addTeiln(10 + i, 2, 1, -1, 50000 + i);
    }
    f.addTeiln(20, 3, 1, -1, Z1);
    f.addTeiln(21, 3, 1, -1, Z1 + 600);
    f.addTeiln(22, 3, 2, -1, Z1 + 1200);
    TSeededDrawRandom random(1);
    const TDrawResult r = SeparateClubsAll(f.folder, settingsWith(random));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.clubs.separated, 1);
    EXPECT_EQ(r.clubs.notSeparated, 2);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "1 Paare wurden getrennt.\r\n2 Paare konnten nicht getrennt werden.");
    // The skipped category keeps its times 50000, 50001, 50002.
    for (const TDrawTeiln &p : f.teiln(2))
        EXPECT_EQ(p.Start, 50000 + p.IdNr - 10);
}

// Rows are time slots: in a double start, rows 0 and 1 are Z1, rows 2 and 3 are Z1 + 600, and row
// 4 is Z1 + 1200. Entries sharing a time are ordered by start number.
TEST(SlotGrid, PlacesByTimeAndKeepsDoubleStartPairsByNumber)
{
    TStlOrg org;
    org.StartZ1 = Z1;
    org.StartInt = 600;
    org.StartTyp = 2;
    std::vector<TDrawTeiln> t(4);
    // Z1 + 300 lies between two slots, so the fourth entry gets no row.
    const TWKZeit starts[] = {Z1 + 1200, Z1, Z1, Z1 + 300};
    const int stno[] = {1, 12, 7, 3};
    for (int i = 0; i < 4; ++i) {
        t[size_t(i)].IdNr = i + 1;
        t[size_t(i)].Start = starts[i];
        t[size_t(i)].StartNr = stno[i];
    }
    auto name = [](int i) { return QString("N%1").arg(i); };
    // The same index-to-text callback is given for both name parameters.
    const TSlotGrid grid = BuildSlotGrid(org, 5, t, name, name);
    ASSERT_EQ(grid.rows.size(), 5u);
    EXPECT_EQ(grid.rows[4].ref, 0);   // t + 2I in row 5
    EXPECT_EQ(grid.rows[0].ref, 2);   // 7 before 12 on the first time
    EXPECT_EQ(grid.rows[1].ref, 1);
    EXPECT_EQ(grid.unplaced, std::vector<int>{3});   // between two slots
    EXPECT_EQ(grid.state, 3);
}

// In a mass start all rows share Z1, so the rows are filled in start-number order.
TEST(SlotGrid, MassStartRowsGoByStartNumber)
{
    TStlOrg org;
    org.StartZ1 = Z1;
    org.StartInt = 0;
    org.StartTyp = 0;
    std::vector<TDrawTeiln> t(4);
    const int stno[] = {5, 3, 9, 1};
    for (int i = 0; i < 4; ++i) {
        t[size_t(i)].IdNr = i + 1;
        t[size_t(i)].Start = Z1;
        t[size_t(i)].StartNr = stno[i];
    }
    auto name = [](int i) { return QString("N%1").arg(i); };
    // Three rows for the first three: 3, 5, 9.
    TSlotGrid grid = BuildSlotGrid(org, 3, std::vector<TDrawTeiln>(t.begin(), t.begin() + 3), name, name);
    ASSERT_EQ(grid.rows.size(), 3u);
    // Start numbers 3, 5, 9 belong to refs 1, 0, 2.
    EXPECT_EQ(grid.rows[0].ref, 1);
    EXPECT_EQ(grid.rows[1].ref, 0);
    EXPECT_EQ(grid.rows[2].ref, 2);
    EXPECT_EQ(grid.state, 0);
    // A fourth with number 1 pushes the holder of 9 out of the rows, not out of the list.
    grid = BuildSlotGrid(org, 3, t, name, name);
    // Number 1 takes row 0, and the rows become 1, 3, 5. Ref 2, holding number 9, is listed as
    // unplaced.
    EXPECT_EQ(grid.rows[0].ref, 3);
    EXPECT_EQ(grid.rows[2].ref, 0);
    EXPECT_EQ(grid.unplaced, std::vector<int>{2});
    EXPECT_EQ(grid.state, 3);
}

// ---- organisation check and finish times -----------------------------------

TEST(CheckStlOrg, FindsMeetingSlotsAndMissingFirstStarts)
{
    struct Kat
    {
        int nr;
        TWKZeit z1, interval;
        // box is the start channel and entries the number of participants added to that category.
        int type, vakant, box, entries;
    };
    struct Case
    {
        const char *name;
        std::vector<Kat> kats;
        bool ok;
        // Empty means only the boolean result is checked for this case.
        const char *fault = ""; // what the draw window says is wrong
    };
    // Single starts from 0 take 0, 600 and 1200 for three entries, so a category at 1800 on the
    // same channel is apart while one at 1200 meets it. Vakant 1 adds a fourth slot at 1800, and
    // -1 adds none. Five double-start entries end at 1200. Mass starts and the reserve 11000 are
    // not checked.
    const std::vector<Case> cases = {
        {"apart", {{1, 0, 600, 1, 0, 2, 3}, {2, 1800, 600, 1, 0, 2, 2}}, true},
        {"meeting on channel 2", {{1, 0, 600, 1, 0, 2, 3}, {2, 1200, 600, 1, 0, 2, 2}}, false,
         "K1 und K2 starten zur selben Zeit am Startkanal 2.\r\nÄndern Sie das unter „Startliste / Organisation / "
         "Kategorien“."},
        {"vacancies count", {{1, 0, 600, 1, 1, 2, 3}, {2, 1800, 600, 1, 0, 2, 2}}, false},
        {"vacancies not set count as none", {{1, 0, 600, 1, -1, 2, 3}, {2, 1800, 600, 1, -1, 2, 2}}, true},
        {"other channel", {{1, 0, 600, 1, 0, 2, 3}, {2, 1200, 600, 1, 0, 3, 2}}, true},
        {"double start takes three times", {{1, 0, 600, 2, 0, 1, 5}, {2, 1200, 600, 1, 0, 1, 1}}, false},
        {"double start ends in time", {{1, 0, 600, 2, 0, 1, 5}, {2, 1800, 600, 1, 0, 1, 1}}, true},
        {"mass starts take no part", {{1, 0, 0, 0, 0, 1, 5}, {2, 0, 0, 0, 0, 1, 5}}, true},
        {"no first start", {{1, 0, 600, 1, 0, 1, 1}, {2, WKZeitNone, 600, 1, 0, 1, 1}}, false,
         "Keine 1. Startzeit: K2\r\nÄndern Sie das unter „Startliste / Organisation / Kategorien“."},
        {"reserve without first start", {{1, 0, 600, 1, 0, 1, 1}, {11000, WKZeitNone, 0, 0, 0, 1, 1}}, true},
    };
    for (const Case &c : cases) {
        DrawFolder f;
        int id = 0;
        for (const Kat &k : c.kats) {
            // The sixth argument stays -1 in every call that passes a start channel.
            f.addKat(k.nr, k.z1, k.interval, k.type, k.vakant, -1, k.box);
            for (int i = 0; i < k.entries; ++i)
                f.addTeiln(++id, k.nr, 1);
        }
        TSeededDrawRandom random(1);
        EXPECT_EQ(CheckStlOrg(f.folder, settingsWith(random)), c.ok) << c.name;
        // The fault text is compared only for the cases that give one.
        if (*c.fault)
            EXPECT_EQ(StlOrgFault(f.folder, settingsWith(random)), QString::fromUtf8(c.fault)) << c.name;
    }
}

// A category without short name is named by its long name, else by its
// number: the list read ", K2" with the first one left blank.
TEST(CheckStlOrg, NamesACategoryWithoutShortName)
{
    struct Case
    {
        const char *kurz, *lang;
        const char *fault;
    };
    // An empty short name falls back to the long name. A short name of one space, with no long
    // name, falls back to the number, so a blank short name counts as empty.
    const std::vector<Case> cases = {
        {"", "Herren 80", "Keine 1. Startzeit: Herren 80, K2"},
        {" ", "", "Keine 1. Startzeit: 1, K2"},
        {"H80", "Herren 80", "Keine 1. Startzeit: H80, K2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kurz);
        DrawFolder f;
        f.add("Kat", {{"KatNr", 1}, {"KatKurz", c.kurz}, {"KatLang", c.lang}, {"StartZ11", WKZeitNone},
                      {"StartInt1", 600}, {"StartTyp1", 1}, {"Vakant", 0}, {"Startbox1", 1}});
        f.addKat(2, WKZeitNone, 600, 1, 0);
        TSeededDrawRandom random(1);
        // Only the first line, the fault itself, is compared; the advice line follows after CRLF.
        EXPECT_EQ(StlOrgFault(f.folder, settingsWith(random)).section("\r\n", 0, 0).toStdString(), c.fault);
    }
    // Two categories of one start channel at one time are named alike.
    DrawFolder f;
    // Both categories start at 0 on channel 1, so they meet, and the nameless one is again named
    // by its long name.
    f.add("Kat", {{"KatNr", 1}, {"KatKurz", ""}, {"KatLang", "Herren 80"}, {"StartZ11", 0}, {"StartInt1", 600},
                  {"StartTyp1", 1}, {"Vakant", 0}, {"Startbox1", 1}});
    f.addTeiln(1, 1, 1);
    f.addKat(2, 0, 600, 1, 0);
    f.addTeiln(2, 2, 1);
    TSeededDrawRandom random(1);
    EXPECT_EQ(StlOrgFault(f.folder, settingsWith(random)).section("\r\n", 0, 0).toStdString(),
              "Herren 80 und K2 starten zur selben Zeit am Startkanal 1.");
}

// A finish time in the reserve 11000 does not count; any finish elsewhere does.
TEST(HasZielZeiten, AnyFinishOutsideTheReserve)
{
    DrawFolder f;
    f.addKat(1, Z1, 600, 1, 0);
    EXPECT_FALSE(HasZielZeiten(f.folder, 1));
    f.add("Teiln", {{"IdNr", 1}, {"KatNr", 11000}, {"ClubNr", -1}, {"Ziel1", 50000}});
    EXPECT_FALSE(HasZielZeiten(f.folder, 1));
    f.add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 3}, {"Ziel1", 50000}});
    EXPECT_TRUE(HasZielZeiten(f.folder, 1));
}

} // namespace
