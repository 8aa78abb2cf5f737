// The way from a device to the finish journal without a window: the station
// simulator and the ALGE line simulator on pseudo-terminals, the real drivers,
// the feed with the punch service's rules, on a competition file on disk
// (zero time 10:00, the course 31, 32, 100; runner 10 with card 123456).
#include "finish/FinishFeed.h"
#include "finish/tests/headless/FinishCompetition.h"

#include "devices/AlgeDriv.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SerialPort.h"
#include "tools/sisim/SIStationSimulator.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kPatience = 15000;
constexpr int CardA = 123456;

int secondsAt(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

// An online punch record as the station sends it (without its CRC): code,
// card number, seconds of the day; a station error mark when errorMark is set.
QByteArray punchRecord(int code, qint32 card, int seconds, bool errorMark = false)
{
    const int pm = seconds >= 43200 ? 1 : 0;
    const int half = seconds % 43200;
    QByteArray r;
    for (int b : {int('S'), ((code >> 8) << 6) | (1 << 1) | pm, code & 0xFF, (card >> 16) & 0xFF, (card >> 8) & 0xFF,
                  card & 0xFF, 0, errorMark ? 0xFF : (half >> 8) & 0xFF, errorMark ? 0xEE : half & 0xFF, 0})
        r += char(b);
    return r;
}

TOnlineStempel punch(int code, int card, int seconds)
{
    TOnlineStempel p;
    p.Code = quint16(code);
    p.CardNumber = card;
    p.Time = seconds * 10;
    return p;
}

class FinishFeedTest : public FinishCompetition
{
protected:
    void SetUp() override
    {
        FinishCompetition::SetUp();
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", CardA}});
        openJournal();
        feed.Punches = punches.get();
        QObject::connect(&feed, &TFinishFeed::handled, &feed, [this](const TPunchOutcome &o, const QString &what) {
            outcomes.append(o.result);
            texts.append(what);
        });
    }
    // Every punch a time at its code, as the window without chips stores it.
    void storeEveryPunchAsATime()
    {
        feed.Rule = [](TFinishPunches &punches, const TFeedItem &item) {
            return punches.AppendStempelZeit(std::get<TOnlineStempel>(item), false, -1);
        };
    }
    void listenToStation()
    {
        ASSERT_TRUE(station.isOpen());
        reader.ComPort->Settings.Device = station.devicePath();
        ASSERT_TRUE(reader.OpenPort());
        feed.ListenTo(reader);
    }
    QList<TWKZeit> times()
    {
        QList<TWKZeit> zeiten;
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            zeiten.append(TFinishJournal::RecordOf(log).zeit);
        return zeiten;
    }
    bool journalHas(int count)
    {
        return QTest::qWaitFor([&] { return times().size() >= count; }, kPatience) && times().size() == count;
    }

    TFinishFeed feed;
    QList<TPunchResult> outcomes;
    QStringList texts;
    SIStationSimulator station;
    TSIV3LeseTreiber reader;
};

TEST_F(FinishFeedTest, StationPunchesReachTheJournalInArrivalOrder)
{
    storeEveryPunchAsATime();
    listenToStation();
    station.sendPunch(punchRecord(100, 555, secondsAt(10, 30, 0)));
    station.sendPunch(punchRecord(100, 556, secondsAt(10, 30, 1)));
    station.sendPunch(punchRecord(100, 557, secondsAt(10, 30, 2), true)); // the station's error mark
    station.sendPunch(punchRecord(100, 558, secondsAt(10, 30, 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 4; }, kPatience));
    EXPECT_EQ(times(), (QList<TWKZeit>{18000, 18010, 18030}));
    EXPECT_EQ(outcomes, (QList<TPunchResult>{TPunchResult::Stored, TPunchResult::Stored, TPunchResult::Dropped,
                                             TPunchResult::Stored}));
    EXPECT_EQ(texts.value(0), "Stempel Chip 555, Code 100, 10:30:00");
    // The feed took them out of the driver: nobody else reads the driver's list.
    EXPECT_EQ(reader.PunchList.Count(), 0);
    EXPECT_EQ(feed.Count(), 0);
}

TEST_F(FinishFeedTest, AnItemThatCannotBeWrittenWaitsWithTheOnesBehindIt)
{
    storeEveryPunchAsATime();
    Database::open(db).exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END",
                            "FinishLog");
    const TPunchOutcome first = feed.Push(punch(100, 555, secondsAt(10, 30, 0)));
    const TPunchOutcome second = feed.Push(punch(100, 556, secondsAt(10, 30, 5)));
    // Each push tried the oldest first and stopped at it: the first comes
    // back refused with the database's reason, the second waits untried.
    EXPECT_EQ(outcomes, (QList<TPunchResult>{TPunchResult::Failed, TPunchResult::Failed}));
    EXPECT_EQ(first.result, TPunchResult::Failed);
    EXPECT_FALSE(first.error.isEmpty());
    EXPECT_EQ(second.result, TPunchResult::Failed);
    EXPECT_TRUE(second.error.isEmpty());
    EXPECT_EQ(feed.Count(), 2);
    EXPECT_TRUE(times().isEmpty());
    Database::open(db).exec("DROP TRIGGER refuseLog", "FinishLog");
    feed.Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
    EXPECT_EQ(times(), (QList<TWKZeit>{18000, 18050}));
}

// Held (STOP) the arrivals are counted for the window; paused (a time being
// written by hand) they wait silently. Either way nothing is written until
// the feed goes on, and then in arrival order.
TEST_F(FinishFeedTest, HeldOrPausedItemsWaitAndGoOnInOrder)
{
    const struct
    {
        const char *name;
        bool held;
    } cases[] = {{"held", true}, {"paused", false}};
    int second = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storeEveryPunchAsATime();
        QSignalSpy waiting(&feed, &TFinishFeed::waiting);
        const int before = int(times().size());
        if (c.held)
            feed.SetHeld(true);
        else
            feed.Pause();
        for (int i = 0; i < 3; ++i)
            feed.Push(punch(100, 600 + i, secondsAt(10, 40, ++second)));
        QCoreApplication::processEvents();
        EXPECT_EQ(times().size(), before);
        EXPECT_EQ(feed.Count(), 3);
        EXPECT_EQ(waiting.size(), c.held ? 3 : 0);
        if (c.held) {
            EXPECT_EQ(waiting.last().at(0).toInt(), 3);
            feed.SetHeld(false);
            feed.Work();
        } else {
            feed.Resume();
        }
        ASSERT_TRUE(journalHas(before + 3));
        // 10:40:0s is 24000 + 10 s tenths after the zero time.
        EXPECT_EQ(times().mid(before), (QList<TWKZeit>{24000 + 10 * (second - 2), 24000 + 10 * (second - 1),
                                                        24000 + 10 * second}));
    }
}

// The timing device's records are taken out of the driver as they come: a
// restart of the device (which empties the driver) loses none of those that
// wait.
TEST_F(FinishFeedTest, DeviceRecordsWaitingInTheFeedSurviveARestartOfTheDevice)
{
    TimeLineSimulator line(TimeLineSimulator::Device::ALGE, 0);
    ASSERT_TRUE(line.isOpen());
    TAlgeTreiber alge;
    alge.ComPort->Settings.Device = line.devicePath();
    alge.InitDevice();
    ASSERT_TRUE(alge.ComPort->Connected());
    feed.ListenTo(alge);
    feed.Rule = [](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendDeviceZeit(std::get<TTimeOnlineStempel>(item), 100, -1);
    };
    feed.Pause();
    line.sendTime(0, 1, Zero + 18000);
    line.sendTime(0, 1, Zero + 18010);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 2; }, kPatience));
    feed.Collect();
    alge.InitDevice();
    ASSERT_TRUE(alge.ComPort->Connected());
    feed.Resume();
    ASSERT_TRUE(journalHas(2));
    EXPECT_EQ(times(), (QList<TWKZeit>{18000, 18010}));
    EXPECT_EQ(texts.value(0), "Zielzeit 10:30:00,0");
    alge.ClosePort();
}

// One rule for every source: a time whose runner cannot be written is kept,
// marked as not assigned, with what the operator typed beside it (the PC
// clock's start number) but never with a runner the device only guessed.
TEST_F(FinishFeedTest, ATimeThatCannotBeStoredForItsRunnerIsKept)
{
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    const struct
    {
        const char *name;
        TFeedItem item;
        TFeedRule rule;
        int keptStartNr;
    } cases[] = {
        {"PC clock", PCClockRecord(18000, 10, 100, ClockNow()),
         StoreClockTime, 10},
        {"device with preset number", TTimeOnlineStempel{2, -1, 1, Zero + 18100},
         [](TFinishPunches &p, const TFeedItem &i) { return p.AppendDeviceZeit(std::get<TTimeOnlineStempel>(i), 100, 10); },
         -1},
        {"station punch with preset number", punch(100, 555, secondsAt(10, 30, 20)),
         [](TFinishPunches &p, const TFeedItem &i) { return p.AppendStempelZeit(std::get<TOnlineStempel>(i), false, 10); },
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed.Rule = c.rule;
        // What became of it comes back to the one that pushed it.
        const TPunchOutcome got = feed.Push(c.item);
        ASSERT_EQ(got.result, TPunchResult::Kept);
        EXPECT_TRUE(got.error.contains("refused")) << got.error.toStdString();
        const TFinishRecord kept = journal->Record(got.idNr);
        EXPECT_EQ(kept.startNr, c.keptStartNr);
        EXPECT_EQ(kept.fCode, FinishCode::NotAssigned);
        EXPECT_EQ(feed.Count(), 0);
    }
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), WKZeitNone);
}

// A long queue (the items of a long outage) is stored in slices: a pass
// gives the event loop its turn back long before the last item, however
// slow each store is (a store on a server under load can take a second),
// so the window keeps answering, and the rest follows by itself, in order.
TEST_F(FinishFeedTest, ALongQueueIsStoredInSlicesBetweenWhichTheWindowAnswers)
{
    const struct
    {
        const char *name;
        int items;
        int storeMs;
    } cases[] = {{"many quick stores", 100, 2}, {"a few slow ones", 4, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> stored;
        feed.Rule = [&](TFinishPunches &, const TFeedItem &item) {
            QThread::msleep(c.storeMs);
            stored << std::get<TFinishRecord>(item).startNr;
            TPunchOutcome o;
            o.result = TPunchResult::Stored;
            return o;
        };
        feed.SetHeld(true);
        for (int n = 1; n <= c.items; ++n)
            feed.Push(PCClockRecord(18000 + n, n, 100, QDateTime(QDate(2026, 12, 13), QTime(11, 0))));
        feed.SetHeld(false);
        // What the window has to do meanwhile (a key, a paint) gets its turn
        // before the last item is stored.
        qsizetype storedWhenAnswered = -1;
        QTimer::singleShot(0, [&] { storedWhenAnswered = stored.size(); });
        feed.Work();
        EXPECT_GT(stored.size(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
        EXPECT_GE(storedWhenAnswered, 1);
        EXPECT_LT(storedWhenAnswered, c.items);
        QList<int> expected;
        for (int n = 1; n <= c.items; ++n)
            expected << n;
        EXPECT_EQ(stored, expected);
    }
}

} // namespace
