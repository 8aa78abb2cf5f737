/*
 * Tests the competitor record TSITeilnSatz on its own, with no station attached. They cover
 * building and resetting a record, turning card 5 half-day clock times and card 6 weekday times
 * into competition times and back, and how SetStartFinish shifts punches under the three flags
 * that SISettingsGuard sets for one scope. They also check the time and punch texts, the punch
 * list widget, the trace output and the two number dialogs. The modal dialogs are answered by a
 * zero-delay timer that fires inside their own event loop.
 */
#include "devices/AESDriv.h"
#include "devices/SIKarten.h"
#include "devices/tests/SISettingsGuard.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr TWKZeit N = WKZeitNone;
// Times are counted in tenths of a second: 3600 seconds times 10 gives 36000 for an hour, and 60
// times 10 gives 600 for a minute.
constexpr TWKZeit H = 36000;   // one hour
constexpr TWKZeit M = 600;     // one minute

// The day of the zero time in most records below; the constructor turns it into ZeroWeekday 0, and
// the weekday cases count from it.
const QDate kSunday(2026, 12, 13);

// Collects the punch times in list order, so whole lists of shifted times can be compared at once.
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
    // With the first flag set, ClockTime is true, as TextsAndPunchList relies on.
    TSITeilnSatz r(12, SSMMSS, kSunday, 10 * H, true);
    EXPECT_EQ(r.RecNr, 12);
    EXPECT_EQ(r.CardType, 5);
    EXPECT_EQ(r.ZeroTime12, 10 * H);
    EXPECT_EQ(r.ZeroWeekday, 0);
    EXPECT_EQ(r.StartPunch.Weekday, -1);
    EXPECT_EQ(r.StartPunch.Time, N);
    r.CardNumber = 5;
    r.Punches.Add(31, 100);
    // Init clears the card data but keeps RecNr. A zero time of 14:00 is stored as 2:00 on the
    // 12-hour chip clock.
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
    // With zero 10:00 and chip 9:30, the chip time lies before the zero time, so it is read as
    // 21:30. That is 11.5 hours after zero, 11.5 × 36000 = 414000. Each case is also converted
    // back, so both directions must agree.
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
    // Zero time is Sunday 10:00. Monday 9:00 is 23 hours later, 23 × 36000 = 828000. With the
    // weekday flag off, the weekday is ignored and any time before 10:00 falls on the next day.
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
        // The guard's flags are, in order, use weekday, use 12 hours and use start punch, as the
        // cases' field names show; the guard holds them only for this loop pass.
        SISettingsGuard settings({c.useWeekday, false, false});
        TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, false);
        EXPECT_EQ(r.Card6ToWKZeit(c.weekday, c.time), c.expected);
    }
    TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, false);
    qint32 day, time;
    // 828000 is 23 hours after Sunday 10:00, so it comes back as Monday (day 1) at 9:00. A time of
    // N gives day -1.
    r.WKZeitToCard6(828000, day, time);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(time, 9 * H);
    r.WKZeitToCard6(N, day, time);
    EXPECT_EQ(day, -1);
    EXPECT_EQ(time, N);
}

TEST(TSITeilnSatz, Card5PunchesAfterTheStartMoveIntoTheNextHalfDay)
{
    SISettingsGuard settings({false, false, false});
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    r.Punches.Add(31, 10 * M);              // read as 0:10
    r.Punches.Add(32, 11 * H + 55 * M);
    // The 0:10 punch lies before the 11:50 start, so it gains 12 hours and becomes 12:10; 11:55 is
    // after the start and stays.
    r.SetStartFinish(11 * H + 50 * M, N);   // start 11:50 after the zero time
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
    // With 12-hour mode on, a punch more than 30 minutes earlier than the one before gains 12
    // hours. Exactly 30 minutes earlier still stays where it is.
    const std::vector<Case> cases = {
        {"past the 12-hour turn", true, {t1150, 5 * M}, {t1150, 12 * H + 5 * M}},
        {"20 minutes earlier stays", true, {t1150, t1150 - 20 * M}, {t1150, t1150 - 20 * M}},
        {"31 minutes earlier moves on", true, {t1150, t1150 - 31 * M}, {t1150, t1150 - 31 * M + 12 * H}},
        {"30 minutes earlier stays", true, {t1150, t1150 - 30 * M}, {t1150, t1150 - 30 * M}},
        {"without the setting nothing moves", false, {t1150, 5 * M}, {t1150, 5 * M}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SISettingsGuard settings({false, c.use12h, false});
        TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
        for (TWKZeit t : c.punches)
            r.Punches.Add(31, t);
        r.SetStartFinish(N, N);
        EXPECT_EQ(punchTimes(r), c.expected);
    }
}

TEST(TSITeilnSatz, Card5Use12HMovesTheFinishAfterTheLastPunch)
{
    SISettingsGuard settings({false, true, false});
    // The finish punch follows the same rule: 0:05 after an 11:00 punch becomes 12:05.
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    r.Punches.Add(31, 11 * H);
    r.FinishPunch.Time = 5 * M;
    r.SetStartFinish(N, N);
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
        SISettingsGuard settings({false, false, c.useStart});
        TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
        r.CardType = quint8(c.cardType);
        r.StartPunch.Time = H;
        r.Punches.Add(31, 30 * M);
        r.SetStartFinish(10 * M, N);
        EXPECT_EQ(r.StartRef, c.startRef);
        EXPECT_EQ(punchTimes(r), std::vector<TWKZeit>{c.punch});
    }
}

TEST(TSITeilnSatz, Card6PunchBeforeTheStartIsOnTheNextDayWithinTheFinish)
{
    SISettingsGuard settings({false, false, false});
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    r.CardType = 6;
    r.Punches.Add(31, 23 * H);
    r.Punches.Add(32, 30 * M);   // after midnight
    r.Punches.Add(33, 2 * H);    // after the finish: left as it is
    // Start is 22:00 and finish is 25:00. The 0:30 punch plus 24 hours is 24:30, inside the
    // finish, so it moves. The 2:00 punch would become 26:00, past the finish, so it stays.
    r.SetStartFinish(22 * H, 24 * H + H);
    EXPECT_EQ(punchTimes(r), (std::vector<TWKZeit>{23 * H, 24 * H + 30 * M, 2 * H}));
}

TEST(TSITeilnSatz, TextsAndPunchList)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, true);
    EXPECT_EQ(r.ZeitText(N), QString());
    EXPECT_EQ(r.ZeitText(WKZeitZeroText), QStringLiteral("0.00"));
    EXPECT_EQ(r.ZeitText(36000101), QStringLiteral("-----"));
    // With ClockTime set, the zero time of 10:00 is added, so one hour of competition time shows
    // as 11:00:00.
    EXPECT_EQ(r.ZeitText(H), QStringLiteral("11:00:00"));
    r.ClockTime = false;
    EXPECT_EQ(r.ZeitText(H), QStringLiteral("1:00:00"));

    r.Punches.Add(31, 10 * M);
    r.Punches.Add(45, 20 * M);
    // PunchCodeText and PunchZeitText take a zero-based punch index, and an index past the end
    // gives an empty text.
    EXPECT_EQ(r.PunchCodeText(1), QStringLiteral("45"));
    EXPECT_EQ(r.PunchZeitText(2), QString());
    QListWidget list;
    r.FillPunchList(&list);
    // The list holds an empty first line and then one line per punch, and the last line is
    // selected.
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), QString());
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("\t31\t10:00"));
    EXPECT_EQ(list.item(2)->text(), QStringLiteral("\t45\t20:00"));
    EXPECT_EQ(list.currentRow(), 2);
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
    // Codes 999 and 1000 are dropped and 998 is kept; the order of the rest is unchanged.
    EXPECT_EQ(codes, (std::vector<quint16>{31, 45, 998}));
}

TEST(TSITeilnSatz, DateTimeValues)
{
    // A value of 1.5 is one and a half days after midnight at the start of 1899-12-30, so day 0 is
    // that date. A value of 0 gives an invalid QDateTime rather than that moment.
    EXPECT_EQ(QDateTimeToValue(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_EQ(ValueToQDateTime(1.5), QDateTime(QDate(1899, 12, 31), QTime(12, 0)));
    EXPECT_FALSE(ValueToQDateTime(0).isValid());
    const QDateTime dt(QDate(2026, 12, 12), QTime(14, 5, 7, 250));
    EXPECT_EQ(ValueToQDateTime(QDateTimeToValue(dt)), dt);
}

TEST(TSITeilnSatz, PunchListKeepsTheSelectedLine)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    for (quint16 code : {31, 32, 33})
        r.Punches.Add(code, 600);
    QListWidget list;
    r.FillPunchList(&list);
    list.setCurrentRow(1);
    r.FillPunchList(&list);
    EXPECT_EQ(list.currentRow(), 1);
    r.Punches.Clear();
    // After Clear only the empty first line is left, so the selection falls back to row 0.
    r.FillPunchList(&list);   // the line is gone: the last line
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.currentRow(), 0);
}

TEST(TSITeilnSatz, TracePunchesInLinesOfAtMost255Characters)
{
    TAESTreiber driver(nullptr);
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    for (int i = 0; i < 40; ++i)
        r.Punches.Add(quint16(100 + i), 36000 + i);   // " 100 1:00:00" = 12 characters each
    // TraceEnabled is a static flag shared by all drivers, so its value is saved here and restored
    // after the test.
    const bool previous = TAESTreiber::TraceEnabled;
    TAESTreiber::TraceEnabled = false;
    driver.fld_Trace->clear();
    r.TracePunches(&driver);
    EXPECT_TRUE(driver.fld_Trace->toPlainText().isEmpty());
    TAESTreiber::TraceEnabled = true;
    r.TracePunches(&driver);
    TAESTreiber::TraceEnabled = previous;
    const QStringList lines = driver.fld_Trace->toPlainText().split('\n');
    // 21 punches of 12 characters make 252, and 252 + 14 reaches 255: the line is written.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(" 100 1:00:00 101 1:00:00"));
    EXPECT_EQ(lines[0].size(), 21 * 12);
    EXPECT_EQ(lines[1].size(), 19 * 12);
}

TEST(TSITeilnSatz, NumberDialogs)
{
    struct Case
    {
        const char *name;
        std::function<int()> ask;
        QString caption;
        bool accept;
        int result;
    };
    const std::vector<Case> cases = {
        {"owner of a known number", [] { return AskOwnerStartNo(17); }, "Startnummer nicht gefunden", true, 17},
        {"owner of a card", [] { return AskOwnerStartNo(0); }, "Definieren Sie den Eigentümer dieser SI-Karte", false, -1},
        {"card number", [] { return AskSICardNo(123456); }, "Suche SI-Karte", true, 123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString caption;
        // The zero-delay timer fires only once the dialog's modal event loop runs. It notes the
        // caption of the visible dialog and then accepts or rejects it.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                if (dialog && dialog->isVisible()) {
                    caption = dialog->windowTitle();
                    c.accept ? dialog->accept() : dialog->reject();
                }
            }
        });
        // A rejected owner dialog returns -1; an accepted one returns the number it was given.
        EXPECT_EQ(c.ask(), c.result);
        EXPECT_EQ(caption, c.caption);
    }
}
