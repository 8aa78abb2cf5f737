/*
 * Checks how a TTeilnZeitSatz places punches, given as code and time pairs, on its course controls
 * and keeps the rest as extras. From those it derives leg times, part times, the missing controls
 * and the finish. Each test builds a record, either with withCourse or by adding controls
 * directly, then feeds punches through AssignPunch, AssignPunches, Extras.AddZeit or
 * MergeCardPunches. It reads the results back through controlTimes and extras. Times stay absolute
 * until MakeRelative turns them relative to the start. CardPunches supplies card punches and a
 * settable card finish time for the merge tests.
 */
#include "core/SICardPunches.h"
#include "core/TeilnZeitSatz.h"

#include <gtest/gtest.h>

namespace {

// One course entry: part number, position within the part and control code, in the order
// AddControl takes them.
struct Ctl
{
    qint32 part, pos, code;
};

// Appends each entry in vector order, so entry k becomes Controls[k]; the tests index Controls by
// that order.
TTeilnZeitSatz withCourse(const std::vector<Ctl> &course)
{
    TTeilnZeitSatz s(7);
    for (const Ctl &c : course)
        s.Controls.AddControl(c.part, c.pos, c.code);
    return s;
}

// Collects each control's time in course order so a whole course can be compared at once; a
// control without a punch appears as N in the expectations.
std::vector<TWKZeit> controlTimes(const TTeilnZeitSatz &s)
{
    std::vector<TWKZeit> v;
    for (const TBahnZeit &c : s.Controls)
        v.push_back(c.Zeit);
    return v;
}

// Lists the unplaced punches as (code, time) pairs in the order Extras holds them, which the tests
// expect to be sorted by time.
std::vector<std::pair<qint32, TWKZeit>> extras(const TTeilnZeitSatz &s)
{
    std::vector<std::pair<qint32, TWKZeit>> v;
    for (const TTeilnZeit &e : s.Extras)
        v.push_back({e.CodeNr, e.Zeit});
    return v;
}

// Only FinishPunchTime carries data here: it returns the finish field, so a test can set or leave
// out the card's finish slot. The start punch is always none and LoadFromTable always fails.
class CardPunches : public TSICardRecordBase
{
public:
    void SetStartFinish(TWKZeit, TWKZeit) override {}
    bool LoadFromTable(Table &) override { return false; }
    TWKZeit StartPunchTime() const override { return WKZeitNone; }
    TWKZeit FinishPunchTime() const override { return finish; }
    TWKZeit finish = WKZeitNone;
};

constexpr TWKZeit N = WKZeitNone;

} // namespace

TEST(TTeilnZeitSatz, AssignPunchFillsRepeatedCodesInCourseOrder)
{
    // One AssignPunch call: the punch fed in, the expected return value, and the previous time and
    // position that AssignPunch reports through its out parameters.
    struct Punch
    {
        qint32 code;
        TWKZeit time;
        int result;
        TWKZeit previous;
        qint32 pos;
    };
    struct Case
    {
        const char *name;
        std::vector<Punch> punches;
        std::vector<TWKZeit> times;
        std::vector<std::pair<qint32, TWKZeit>> extras;
    };
    // The course is 31, 32, 31, so code 31 has two places. Repeating 31@300 finds the third
    // control already at 300, returns 0 and reports 300 as previous. A third 31 punch at 400, with
    // both places filled, returns -5 and becomes an extra. Code 45 is not on the course: it
    // returns -1 with position -1.
    const std::vector<Case> cases = {
        {"visits in order", {{31, 100, 0, N, 1}, {32, 200, 0, N, 2}, {31, 300, 0, N, 3}}, {100, 200, 300}, {}},
        {"same time again stays on its control",
         {{31, 100, 0, N, 1}, {31, 300, 0, N, 3}, {31, 300, 0, 300, 3}},
         {100, N, 300},
         {}},
        {"third punch of a twice-visited code is extra",
         {{31, 100, 0, N, 1}, {31, 300, 0, N, 3}, {31, 400, -5, 300, 3}},
         {100, N, 300},
         {{31, 400}}},
        {"code not in course", {{45, 150, -1, N, -1}, {32, 200, 0, N, 2}}, {N, 200, N}, {{45, 150}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so assignments from one case never carry into the next.
        TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 31}});
        for (const Punch &p : c.punches) {
            // Left uninitialised: the checks below expect AssignPunch to write previous and pos on
            // every path tested.
            TWKZeit previous;
            qint32 pos, part;
            EXPECT_EQ(s.AssignPunch(p.code, p.time, true, previous, pos, part), p.result) << p.code << " " << p.time;
            EXPECT_EQ(previous, p.previous);
            EXPECT_EQ(pos, p.pos);
        }
        EXPECT_EQ(controlTimes(s), c.times);
        EXPECT_EQ(extras(s), c.extras);
    }
}

TEST(TTeilnZeitSatz, AssignPunchesKeepsUnplacedAsExtrasInTimeOrder)
{
    TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 31}});
    // The extras are added out of time order: 400, 100, 250, 200, 300.
    for (auto [code, time] : std::vector<std::pair<qint32, TWKZeit>>{{31, 400}, {31, 100}, {99, 250}, {32, 200}, {31, 300}})
        s.Extras.AddZeit(code, time);
    // Placement goes by time: 31@100 takes the first control, 32@200 the second, and 31@300 the
    // third. 31@400 finds no free 31 and 99 is not on the course, so both stay as extras, with 250
    // before 400.
    s.AssignPunches();
    EXPECT_EQ(controlTimes(s), (std::vector<TWKZeit>{100, 200, 300}));
    EXPECT_EQ(extras(s), (std::vector<std::pair<qint32, TWKZeit>>{{99, 250}, {31, 400}}));
}

TEST(TTeilnZeitSatz, ExtrasKeepArrivalOrderForEqualTimes)
{
    TTeilnZeitList list;
    list.AddZeit(1, 500);
    list.AddZeit(2, 300);
    list.AddZeit(3, 500);
    list.AddZeit(4, 300);
    std::vector<qint32> codes;
    for (const TTeilnZeit &e : list)
        codes.push_back(e.CodeNr);
    // AddZeit keeps the list sorted by time, and equal times keep their arrival order: the 300s
    // come as 2, 4 and the 500s as 1, 3.
    EXPECT_EQ(codes, (std::vector<qint32>{2, 4, 1, 3}));
}

TEST(TTeilnZeitSatz, PairsToSaveAssignedFirstThenExtrasAtMostFifty)
{
    struct Case
    {
        const char *name;
        int controls;       // codes 100.., punched at 10 x position
        int unpunched;      // every n-th control without punch (0: none)
        std::vector<std::pair<qint32, TWKZeit>> extras;
        size_t pairs;
        std::vector<std::pair<qint32, TWKZeit>> head;   // the first pairs
        std::pair<qint32, TWKZeit> last;
    };
    // First case: every second control unpunched leaves 100@10 and 102@30 assigned, followed by
    // the extras in time order, 31@5 then 45@15. Second case: 52 punched controls are cut to 50,
    // the last being code 149 at 500. Third case: 49 controls plus two extras make 51, so only
    // 7@1, the earlier extra, is kept.
    const std::vector<Case> cases = {
        {"assigned then extras", 3, 2, {{45, 15}, {31, 5}}, 4, {{100, 10}, {102, 30}, {31, 5}, {45, 15}}, {45, 15}},
        {"52 assigned keep the first 50", 52, 0, {}, 50, {{100, 10}}, {149, 500}},
        {"extras past 50 are dropped", 49, 0, {{7, 1}, {8, 2}}, 50, {{100, 10}}, {7, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTeilnZeitSatz s;
        for (int i = 0; i < c.controls; ++i) {
            s.Controls.AddControl(1, i + 1, 100 + i);
            // The && guards the modulo, so unpunched 0 never divides by zero.
            if (!(c.unpunched && (i + 1) % c.unpunched == 0))
                s.Controls.back().Zeit = 10 * (i + 1);
        }
        for (auto [code, time] : c.extras)
            s.Extras.AddZeit(code, time);
        const std::vector<TTeilnZeit> pairs = s.PairsToSave();
        // ASSERT ends the case early so that head indexing and pairs.back() never read past a
        // short result.
        ASSERT_EQ(pairs.size(), c.pairs);
        for (size_t k = 0; k < c.head.size(); ++k) {
            EXPECT_EQ(pairs[k].CodeNr, c.head[k].first);
            EXPECT_EQ(pairs[k].Zeit, c.head[k].second);
        }
        EXPECT_EQ(pairs.back().CodeNr, c.last.first);
        EXPECT_EQ(pairs.back().Zeit, c.last.second);
    }
}

TEST(TTeilnZeitSatz, LegAndPartTimesWithAControlWithoutPunch)
{
    // Two parts: 31, 32, 33 | 41, 42. Control 32 has no punch.
    TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 33}, {2, 1, 41}, {2, 2, 42}});
    const TWKZeit start = 10000;
    // Absolute times for 31, 32, 33, 41 and 42; 32 has none, and 41 and 42 share 12000.
    const std::vector<TWKZeit> punches = {10600, N, 11500, 12000, 12000};
    for (size_t k = 0; k < punches.size(); ++k)
        s.Controls[k].Zeit = punches[k];
    // With no finish given, the finish becomes the last control's time, 12000.
    s.SetStartFinish(start, N);
    EXPECT_EQ(s.Finish, 12000);
    // Run on absolute times here, and again after MakeRelative, to show that the missing list is
    // the same both ways.
    s.CollectMissing();
    EXPECT_TRUE(s.MissingFlag);
    EXPECT_EQ(s.MissingText, QStringLiteral("32"));
    // The start of 10000 is subtracted throughout. Leg times skip the unpunched 32: 33 counts
    // 11500 - 10600 = 900, 41 counts 12000 - 11500 = 500, and 42's zero gap gives no leg. The
    // unpunched control becomes WKZeitNoPunch.
    s.MakeRelative();

    struct Row
    {
        TWKZeit time, leg;
    };
    const std::vector<Row> expected = {
        {600, 600},           // from the start
        {WKZeitNoPunch, N},   // no punch
        {1500, 900},          // counts from the last punched control
        {2000, 500},
        {2000, N},            // same time as before: leg 0 is no leg
    };
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.Controls[k].Zeit, expected[k].time);
        EXPECT_EQ(s.Controls[k].LegZeit, expected[k].leg);
    }
    // Part 1 ends at 33, 1500 after the start. Part 2 ends at 42 (2000) and lasts 2000 - 1500 =
    // 500. Part 3 has no controls and gets no time.
    EXPECT_EQ(s.Start, 0);
    EXPECT_EQ(s.Finish, 2000);
    EXPECT_EQ(s.PartEnd[1], 1500);
    EXPECT_EQ(s.PartTime[1], 1500);
    EXPECT_EQ(s.PartEnd[2], 2000);
    EXPECT_EQ(s.PartTime[2], 500);
    EXPECT_EQ(s.PartTime[3], N);

    s.CollectMissing();
    EXPECT_EQ(s.MissingText, QStringLiteral("32"));
}

TEST(TTeilnZeitSatz, MissingTextJoinsCodes)
{
    TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 45}, {1, 3, 46}, {1, 4, 47}});
    s.Controls[0].Zeit = 100;
    s.Controls[2].Zeit = 300;
    // 45 and 47 have no time, so their codes are joined with comma and space in course order.
    s.CollectMissing();
    EXPECT_TRUE(s.MissingFlag);
    EXPECT_EQ(s.MissingText, QStringLiteral("45, 47"));
    s.Controls[1].Zeit = 200;
    s.Controls[3].Zeit = 400;
    // Once every control is punched, the flag clears and the text is emptied rather than kept from
    // the previous call.
    s.CollectMissing();
    EXPECT_FALSE(s.MissingFlag);
    EXPECT_EQ(s.MissingText, QString());
}

TEST(TTeilnZeitSatz, ComputeLegTimesNeverWritesPastTenParts)
{
    TTeilnZeitSatz s;
    // Twelve parts with one control each, timed 100, 200, ... up to 1200.
    for (int part = 1; part <= 12; ++part)
        s.Controls.AddControl(part, 1, 30 + part);
    for (size_t k = 0; k < s.Controls.size(); ++k)
        s.Controls[k].Zeit = TWKZeit(100 * (k + 1));
    s.Start = 0;
    s.ComputeLegTimes();
    // Only parts 1 to 10 are checked in PartEnd and PartTime. Parts 11 and 12 still get leg times:
    // the last control's leg is 1200 - 1100 = 100.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(s.PartEnd[size_t(i)], 100 * i);
        EXPECT_EQ(s.PartTime[size_t(i)], 100);
    }
    EXPECT_EQ(s.Controls.back().LegZeit, 100);
}

TEST(TTeilnZeitSatz, SetStartFinishTakesLastControlOrLastExtra)
{
    TTeilnZeitSatz s;
    s.Extras.AddZeit(31, 700);
    s.Extras.AddZeit(32, 500);
    // Without controls the finish falls back to the latest extra, 700, not the one added last,
    // 500.
    s.SetStartFinish(100, N);
    EXPECT_EQ(s.Finish, 700);
    // An explicit finish time takes precedence over the extras.
    s.SetStartFinish(100, 900);
    EXPECT_EQ(s.Finish, 900);
    s.Controls.AddControl(1, 1, 31);
    // Once a course exists, the extras no longer decide the finish.
    s.SetStartFinish(100, N);
    EXPECT_EQ(s.Finish, N);   // the last control, also without a time
    TTeilnZeitSatz empty;
    // A record with neither controls nor extras leaves the finish unset.
    empty.SetStartFinish(100, N);
    EXPECT_EQ(empty.Finish, N);
}

TEST(TTeilnZeitSatz, RemovePunches)
{
    TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 31}});
    s.Controls[0].Zeit = 100;
    s.Controls[2].Zeit = 300;
    s.Extras.AddZeit(31, 400);
    // part is written by each call but not checked here.
    qint32 part, pos;
    TWKZeit time;
    EXPECT_EQ(s.RemoveLastPunch(31, part, time, pos), 0);   // the extra first
    EXPECT_EQ(time, 400);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(s.RemoveLastPunch(31, part, time, pos), 0);   // then the last control
    EXPECT_EQ(time, 300);
    EXPECT_EQ(pos, 3);
    // 32 is on the course but has no time: the call returns -5 and still reports its position.
    EXPECT_EQ(s.RemoveLastPunch(32, part, time, pos), -5);
    EXPECT_EQ(pos, 2);
    // A code that is neither on the course nor among the extras gives -1.
    EXPECT_EQ(s.RemoveLastPunch(99, part, time, pos), -1);
    // RemovePunch needs the exact time: 31 has no punch at 200, so -1; at 100 it clears control 1.
    EXPECT_EQ(s.RemovePunch(31, part, 200, pos), -1);
    EXPECT_EQ(s.RemovePunch(31, part, 100, pos), 0);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(controlTimes(s), (std::vector<TWKZeit>{N, N, N}));
}

TEST(TTeilnZeitSatz, MergeCardPunchesBySettings)
{
    // Course 31, 32, 100 (100 is the last control). Stored: 31@100, 32@200, 100@900.
    // Card: 31@110, 32@210, 100@910, 55@150.
    CardPunches card;
    for (auto [code, time] : std::vector<std::pair<qint32, TWKZeit>>{{31, 110}, {32, 210}, {100, 910}, {55, 150}})
        card.Punches.Add(quint16(code), time);
    struct Case
    {
        bool split, finish;
        std::vector<std::pair<qint32, TWKZeit>> extras;
    };
    // split chooses whether the card's split punches replace the stored ones, including the
    // off-course 55@150. finish chooses whether the card's 100@910 on the last control replaces
    // the stored 100@900. Every result is in time order.
    const std::vector<Case> cases = {
        {true, true, {{31, 110}, {55, 150}, {32, 210}, {100, 910}}},
        {false, false, {{31, 100}, {32, 200}, {100, 900}}},
        {false, true, {{31, 100}, {32, 200}, {100, 910}}},
        {true, false, {{31, 110}, {55, 150}, {32, 210}, {100, 900}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.split << c.finish);
        TTeilnZeitSatz s = withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 100}});
        s.Extras.AddZeit(31, 100);
        s.Extras.AddZeit(32, 200);
        s.Extras.AddZeit(100, 900);
        s.MergeCardPunches(card, c.split, c.finish);
        EXPECT_EQ(extras(s), c.extras);
    }
    // A default-constructed record makes MergeCardPunches throw std::out_of_range. A record built
    // with 7 and no course still merges in CardFinishPunchIsTheFinish.
    TTeilnZeitSatz noCourse;
    EXPECT_THROW(noCourse.MergeCardPunches(card, true, false), std::out_of_range);
}

// The finish station writes the card's finish slot, not a punch: with the
// finish time read from the card, that time is the finish, on the course's
// last point or, without a course, as the finish point's punch.
TEST(TTeilnZeitSatz, CardFinishPunchIsTheFinish)
{
    struct Case
    {
        const char *name;
        bool withCourse;
        bool split, finish;
        std::vector<std::pair<qint32, TWKZeit>> punches; // on the card
        TWKZeit finishPunch;
        std::vector<TWKZeit> controls; // 31, 32, 99 after the merge
        TWKZeit result;                // the finish SetStartFinish finds
    };
    // The last course point is 99. With the finish read, the card's 990 lands on 99, but a card
    // punch on 99 itself (970) wins over the finish slot. Without finish reading, the stored 800
    // stays. Without a course the finish still comes out as 990.
    const std::vector<Case> cases = {
        {"both from the card", true, true, true, {{31, 110}, {32, 210}}, 990, {110, 210, 990}, 990},
        {"finish only, splits stored", true, false, true, {{31, 110}, {32, 210}}, 990, {100, 200, 990}, 990},
        {"no finish punch", true, true, true, {{31, 110}, {32, 210}}, N, {110, 210, N}, N},
        {"finish station punching as a control", true, true, true, {{31, 110}, {32, 210}, {99, 970}}, 990,
         {110, 210, 970}, 970},
        {"finish not read from the card", true, true, false, {{31, 110}, {32, 210}}, 990, {110, 210, 800}, 800},
        {"no course, both", false, true, true, {{31, 110}, {32, 210}}, 990, {}, 990},
        {"no course, finish only", false, false, true, {{31, 110}, {32, 210}}, 990, {}, 990},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CardPunches card;
        for (auto [code, time] : c.punches)
            card.Punches.Add(quint16(code), time);
        card.finish = c.finishPunch;
        TTeilnZeitSatz s = c.withCourse ? withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 99}}) : TTeilnZeitSatz(7);
        // Stored before: the splits of a PC finish, and an old finish.
        s.Extras.AddZeit(31, 100);
        s.Extras.AddZeit(32, 200);
        s.Extras.AddZeit(99, 800);
        s.MergeCardPunches(card, c.split, c.finish);
        // Places the merged extras on the course, so SetStartFinish can take the finish from the
        // last control.
        s.AssignPunches();
        s.SetStartFinish(0, N);
        if (c.withCourse) {
            EXPECT_EQ(controlTimes(s), c.controls);
        }
        EXPECT_EQ(s.Finish, c.result);
        // Merged again over what it stored, the record stays the same.
        const std::vector<TTeilnZeit> saved = s.PairsToSave();
        // Rebuilt from the saved pairs and merged with the same card, the record must keep the
        // same finish and pair count, so a second read of one card adds no extra pairs.
        TTeilnZeitSatz again = c.withCourse ? withCourse({{1, 1, 31}, {1, 2, 32}, {1, 3, 99}}) : TTeilnZeitSatz(7);
        again.SetStoredPunches(saved);
        again.MergeCardPunches(card, c.split, c.finish);
        again.AssignPunches();
        again.SetStartFinish(0, N);
        EXPECT_EQ(again.Finish, s.Finish);
        EXPECT_EQ(again.PairsToSave().size(), saved.size());
    }
}

TEST(TTeilnZeitSatz, CardContributesItsFirstFiftyPunches)
{
    CardPunches card;
    for (int i = 0; i < 60; ++i)
        card.Punches.Add(quint16(31 + i), 1000 - i);
    TTeilnZeitSatz s;
    EXPECT_TRUE(s.LoadCardPunches(card));
    EXPECT_TRUE(s.HasPunches);
    // Only the first 50 card punches, times 1000 down to 951, are taken and then sorted by time,
    // so the front is 951 and the back 1000.
    ASSERT_EQ(s.Extras.size(), 50u);
    EXPECT_EQ(s.Extras.front().Zeit, 951);   // sorted by time
    EXPECT_EQ(s.Extras.back().Zeit, 1000);
}
