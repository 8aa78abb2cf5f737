/*
 * Checks the SportIdent card record: how card 5 chip times on a 12-hour clock and card 6 chip
 * times as weekday plus time become competition times counted from the zero time, and how
 * SetStartFinish moves punches past a clock turn. It also checks the texts, trace lines and
 * chip-time copies built from a record. Times are in tenths of a second, since H = 36000 is one
 * hour. Each record is built from card data, the competition date, the zero time and ClockTime.
 * Some tests pass three switches last: the first turns on card 6 weekdays, the second the 12-hour
 * moves of card 5, the third the punched start.
 */
#include "core/SIKarten.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// WKZeitNone marks a missing time, and the cases below expect it to pass through each conversion
// unchanged.
constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit H = 36000;   // one hour
constexpr TWKZeit M = 600;     // one minute

// A Sunday: records built on it get ZeroWeekday 0, and card 6 weekdays are counted from it.
const QDate kSunday(2026, 12, 13);

// Collects the punch times in list order, so a whole list can be compared in one expectation.
std::vector<TWKZeit> punchTimes(const TSITeilnSatz &r)
{
    std::vector<TWKZeit> v;
    for (const TTeilnStempel &p : r.Punches)
        v.push_back(p.Time);
    return v;
}

} // namespace

TEST(TSITeilnSatz, InitEmptiesAndKeepsRecordNumber)
{
    // A new record has card type 5, and its start punch has weekday -1 and no time until a card is
    // read.
    TSITeilnSatz r(12, SSMMSS, kSunday, 10 * H, true);
    EXPECT_EQ(r.RecNr, 12);
    EXPECT_EQ(r.CardType, 5);
    EXPECT_EQ(r.ZeroTime12, 10 * H);
    EXPECT_EQ(r.ZeroWeekday, 0);
    EXPECT_EQ(r.StartPunch.Weekday, -1);
    EXPECT_EQ(r.StartPunch.Time, N);
    r.CardNumber = 5;
    r.Punches.Add(31, 100);
    // Init clears the card data but keeps RecNr. 14:00 as zero time becomes 2:00 on the 12-hour
    // chip clock, and the 16th, three days after the Sunday, gives weekday 3.
    r.Init(MMMSS, 14 * H, QDate(2026, 12, 16), false);
    EXPECT_EQ(r.RecNr, 12);
    EXPECT_EQ(r.CardNumber, 0);
    EXPECT_TRUE(r.Punches.isEmpty());
    EXPECT_EQ(r.ZeroTime12, 2 * H);
    EXPECT_EQ(r.ZeroWeekday, 3);   // a Wednesday
}

TEST(TSITeilnSatz, Card5ClockConversions)
{
    struct Case
    {
        TWKZeit zero, chip, competition;
    };
    // First case: 9:30 is half an hour before the 10:00 zero, so it counts from the next half-day:
    // 12 h - 0.5 h = 11.5 h = 414000. Fourth case: 72000 is 2:00, where the 14:00 zero stands on
    // the chip clock, so 72000 + 5000 lies 5000 after the zero.
    const std::vector<Case> cases = {
        {10 * H, 9 * H + 30 * M, 414000},   // before the zero time: the next half-day
        {10 * H, 10 * H, 0},
        {10 * H, 11 * H, H},
        {14 * H, 72000 + 5000, 5000},       // 14:00 lies at 2:00 on the 12-hour chip clock
        {10 * H, N, N},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chip);
        TSITeilnSatz r(-1, SSMMSS, kSunday, c.zero, false);
        EXPECT_EQ(r.Card5ToWKZeit(c.chip), c.competition);
        // The reverse conversion must give back the chip time, so each case checks both
        // directions.
        EXPECT_EQ(r.WKZeitToCard5(c.competition), c.chip);
    }
}

TEST(TSITeilnSatz, Card6WeekdayTimes)
{
    struct Case
    {
        int weekday;
        TWKZeit time;
        bool useWeekday;
        TWKZeit expected;
    };
    // With the zero at Sunday 10:00: Monday 9:00 lies 23 h on (828000), Saturday 9:00 lies 5 × 24
    // + 23 = 143 h on (5148000), and Sunday 9:00 with weekdays lies 167 h on (6012000). Without
    // the weekday switch, days 6 and 0 are read like a plain next-day time, 23 h on.
    const std::vector<Case> cases = {
        {1, 9 * H, false, 828000},    // Monday 9:00 after Sunday 10:00
        {1, 9 * H, true, 828000},
        {6, 9 * H, true, 5148000},    // Saturday: five days and 23 hours
        {6, 9 * H, false, 828000},
        {0, 9 * H, true, 6012000},    // Sunday 9:00 lies before the zero time: a week on
        {0, 9 * H, false, 828000},
        {0, 11 * H, false, H},
        {-1, 11 * H, false, H},       // no weekday counts as Sunday
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.weekday << " " << c.useWeekday);
        // Only the first switch, the weekday one, changes between cases.
        TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, false, {c.useWeekday, false, false});
        EXPECT_EQ(r.Card6ToWKZeit(c.weekday, c.time), c.expected);
    }
    TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, false);
    qint32 day, time;
    // 828000 is Monday 9:00 on the chip: 23 h after Sunday 10:00.
    r.WKZeitToCard6(828000, day, time);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(time, 9 * H);
    // A missing time comes back as weekday -1 and no time.
    r.WKZeitToCard6(N, day, time);
    EXPECT_EQ(day, -1);
    EXPECT_EQ(time, N);
}

TEST(TSITeilnSatz, Card5PunchesAfterTheStartMoveIntoTheNextHalfDay)
{
    // Zero time 0 makes chip and competition times equal, so only the moves show.
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false, {false, false, false});
    r.Punches.Add(31, 10 * M);              // read as 0:10
    r.Punches.Add(32, 11 * H + 55 * M);
    r.SetStartFinish(11 * H + 50 * M, N);   // start 11:50 after the zero time
    // 0:10 lies before the 11:50 start on the 12-hour clock, so 12 h are added (12:10). 11:55 is
    // already after the start and stays.
    EXPECT_EQ(punchTimes(r), (std::vector<TWKZeit>{12 * H + 10 * M, 11 * H + 55 * M}));
}

TEST(TSITeilnSatz, Card5Use12HMovesPunchesMoreThan30MinutesEarlier)
{
    struct Case
    {
        const char *name;
        bool use12h;
        std::vector<TWKZeit> punches, expected;
    };
    const TWKZeit t1150 = 11 * H + 50 * M;
    // Each punch is compared with the one before it. 11:50 then 0:05 is a drop of more than 30
    // minutes, so 0:05 gets 12 h added. Drops of 20 or exactly 30 minutes stay, and 31 minutes
    // moves.
    const std::vector<Case> cases = {
        {"past the 12-hour turn", true, {t1150, 5 * M}, {t1150, 12 * H + 5 * M}},
        {"20 minutes earlier stays", true, {t1150, t1150 - 20 * M}, {t1150, t1150 - 20 * M}},
        {"31 minutes earlier moves on", true, {t1150, t1150 - 31 * M}, {t1150, t1150 - 31 * M + 12 * H}},
        {"30 minutes earlier stays", true, {t1150, t1150 - 30 * M}, {t1150, t1150 - 30 * M}},
        {"without the setting nothing moves", false, {t1150, 5 * M}, {t1150, 5 * M}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false, {false, c.use12h, false});
        for (TWKZeit t : c.punches)
            r.Punches.Add(31, t);
        // With no start and no finish, only the 12-hour switch can move a punch here.
        r.SetStartFinish(N, N);
        EXPECT_EQ(punchTimes(r), c.expected);
    }
}

TEST(TSITeilnSatz, Card5Use12HMovesTheFinishAfterTheLastPunch)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false, {false, true, false});
    r.Punches.Add(31, 11 * H);
    r.FinishPunch.Time = 5 * M;
    r.SetStartFinish(N, N);
    // The finish at 0:05 lies more than 30 minutes before the last punch at 11:00, so it is moved
    // like a punch, to 12:05.
    EXPECT_EQ(r.FinishPunch.Time, 12 * H + 5 * M);
}

TEST(TSITeilnSatz, StartPunchReplacesTheDrawnStart)
{
    struct Case
    {
        bool useStart;
        int cardType;
        TWKZeit startRef;
        TWKZeit punch;
    };
    // Drawn start 0:10, start punch 1:00, a punch read as 0:30.
    const std::vector<Case> cases = {
        {false, 5, 10 * M, 30 * M},
        {true, 5, H, 30 * M + 12 * H},   // before the punched start: the next turn
        {false, 6, 10 * M, 30 * M},
        {true, 6, H, 30 * M + 24 * H},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.useStart << " card " << c.cardType);
        TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false, {false, false, c.useStart});
        r.CardType = quint8(c.cardType);
        // The punched start at 1:00 is later than the drawn start of 0:10 given to SetStartFinish.
        r.StartPunch.Time = H;
        r.Punches.Add(31, 30 * M);
        r.SetStartFinish(10 * M, N);
        // With the third switch, StartRef takes the punched 1:00. The punch at 0:30 then lies
        // before the start and moves one clock turn on: 12 h on card 5, 24 h on card 6.
        EXPECT_EQ(r.StartRef, c.startRef);
        EXPECT_EQ(punchTimes(r), std::vector<TWKZeit>{c.punch});
    }
}

TEST(TSITeilnSatz, Card6PunchBeforeTheStartIsOnTheNextDayWithinTheFinish)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false, {false, false, false});
    r.CardType = 6;
    r.Punches.Add(31, 23 * H);
    r.Punches.Add(32, 30 * M);   // after midnight
    r.Punches.Add(33, 2 * H);    // after the finish: left as it is
    // Start 22:00, finish 25:00, which is 1:00 the next day. 23:00 lies after the start and stays.
    // 0:30 + 24 h = 24:30 is within the finish and moves. 2:00 + 24 h = 26:00 would pass the
    // finish.
    r.SetStartFinish(22 * H, 24 * H + H);
    EXPECT_EQ(punchTimes(r), (std::vector<TWKZeit>{23 * H, 24 * H + 30 * M, 2 * H}));
}

TEST(TSITeilnSatz, DropInvalidCodes)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    for (quint16 code : {31, 999, 45, 1000, 998})
        r.Punches.Add(code, 100);
    r.DropInvalidCodes();
    std::vector<quint16> codes;
    for (const TTeilnStempel &p : r.Punches)
        codes.push_back(p.Code);
    // 999 and 1000 go, 998 stays, and the rest keep their order.
    EXPECT_EQ(codes, (std::vector<quint16>{31, 45, 998}));
}

TEST(TSITeilnSatz, DateTimeValues)
{
    // 1.5 is a day and a half after day 0, so day 0 is 30 December 1899 at midnight.
    EXPECT_EQ(QDateTimeToValue(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_EQ(ValueToQDateTime(1.5), QDateTime(QDate(1899, 12, 31), QTime(12, 0)));
    // The value 0 gives an invalid date-time, not day 0.
    EXPECT_FALSE(ValueToQDateTime(0).isValid());
    const QDateTime dt(QDate(2026, 12, 12), QTime(14, 5, 7, 250));
    // Milliseconds survive the trip to a double and back.
    EXPECT_EQ(ValueToQDateTime(QDateTimeToValue(dt)), dt);
}


TEST(TSITeilnSatz, TextsAndPunchListLines)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, true);
    EXPECT_EQ(r.ZeitText(N), QString());
    EXPECT_EQ(r.ZeitText(WKZeitZeroText), QStringLiteral("0.00"));
    EXPECT_EQ(r.ZeitText(36000101), QStringLiteral("-----"));
    // With ClockTime on, the 10:00 zero time is added, so 1 h reads 11:00:00. With it off, the
    // same time reads as the running time 1:00:00.
    EXPECT_EQ(r.ZeitText(H), QStringLiteral("11:00:00"));
    r.ClockTime = false;
    EXPECT_EQ(r.ZeitText(H), QStringLiteral("1:00:00"));

    r.Punches.Add(31, 10 * M);
    r.Punches.Add(45, 20 * M);
    // Punch indexes count from 0, so index 2 lies past the two punches and gives an empty text.
    EXPECT_EQ(r.PunchCodeText(1), QStringLiteral("45"));
    EXPECT_EQ(r.PunchZeitText(2), QString());
    // The list starts with an empty line, then each punch has a tab before code and time. Times
    // under an hour show only minutes and seconds.
    EXPECT_EQ(r.PunchListLines(), (QStringList{"", "\t31\t10:00", "\t45\t20:00"}));
}

TEST(TSITeilnSatz, TraceLinesOfAtMost255Characters)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    // No punches give no trace lines.
    EXPECT_TRUE(r.TraceLines().isEmpty());
    for (int i = 0; i < 40; ++i)
        r.Punches.Add(quint16(100 + i), 36000 + i);   // " 100 1:00:00" = 12 characters each
    const QStringList lines = r.TraceLines();
    // 21 punches of 12 characters make 252, and 252 + 14 reaches 255: the line is written.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(" 100 1:00:00 101 1:00:00"));
    EXPECT_EQ(lines[0].size(), 21 * 12);
    // The 19 punches left fill a second line of 228 characters.
    EXPECT_EQ(lines[1].size(), 19 * 12);
}

// Chip times are made in a copy and taken back from one: the record's own
// competition times never change on the way.
TEST(TSITeilnSatz, ChipTimesRoundTripWithoutTouchingTheRecord)
{
    struct Case
    {
        const char *name;
        quint8 cardType;
        TWKZeit zero;
    };
    for (const Case &c : {Case{"card 5", 5, 14 * H}, Case{"card 6", 6, 10 * H}}) {
        SCOPED_TRACE(c.name);
        TSITeilnSatz r(3, SSMMSS, kSunday, c.zero, false);
        r.CardType = c.cardType;
        // The third value is the time, as the checks on StartPunch.Time below show.
        r.StartPunch = {0, -1, 600};
        r.FinishPunch = {0, -1, 2 * H};
        r.Punches.Add(31, H);
        r.Punches.Add(32, H + 30 * M);
        const std::vector<TWKZeit> before = punchTimes(r);
        const TSIChipTimes chip = r.ChipTimes();
        EXPECT_EQ(punchTimes(r), before);
        EXPECT_EQ(r.StartPunch.Time, 600);
        EXPECT_NE(chip.Punches[0].Time, H);   // shifted by the zero time
        TSITeilnSatz back(3, SSMMSS, kSunday, c.zero, false);
        back.CardType = c.cardType;
        // A fresh record with the same zero time and card type gets back the competition times and
        // codes from the chip copy.
        back.SetChipTimes(chip);
        EXPECT_EQ(punchTimes(back), before);
        EXPECT_EQ(back.StartPunch.Time, 600);
        EXPECT_EQ(back.FinishPunch.Time, 2 * H);
        EXPECT_EQ(back.Punches[1].Code, 32);
    }
}
