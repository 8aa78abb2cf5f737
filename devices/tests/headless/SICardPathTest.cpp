// A card from the station's bytes into the competition, under a plain
// QCoreApplication: the driver reads it from the station simulator on a real
// pseudo-terminal, the card record takes it, and one store writes SITeiln,
// TeilnZeit and Teiln. No widget can exist here, and no event loop may run
// inside another one anywhere on the way.
#include "core/SIKartenDB.h"
#include "core/TeilnZeitSatz.h"
#include "core/tests/CompetitionFixture.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"
#include "testing/HeadlessApplication.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Upper bound in milliseconds for each wait on the simulator or the driver. A wait ends as soon as
// its condition holds, so this only matters when something goes wrong.
constexpr int kPatience = 15000;
const QDate kSunday(2026, 12, 13);

// The detector itself: a loop run inside a timer's handler is seen.
TEST(HeadlessLoops, NestedLoopInAHandlerIsNoticed)
{
    ASSERT_NE(dynamic_cast<HeadlessApplication *>(QCoreApplication::instance()), nullptr);
    // The counter is cleared first, so that only deliveries made by this test's own handlers are
    // counted.
    HeadlessApplication::ResetNestedDeliveries();
    bool ran = false;
    // This handler runs its own QEventLoop until a second zero-delay timer quits it. That second
    // timer is delivered while the outer delivery is still in progress, and ran is set only after
    // the inner loop returns.
    QTimer::singleShot(0, [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, kPatience));
    EXPECT_GT(HeadlessApplication::NestedDeliveries(), 0);

    // Handlers that only post and return are no nesting.
    HeadlessApplication::ResetNestedDeliveries();
    int calls = 0;
    // The outer handler only schedules the inner one and returns. The two calls are therefore
    // delivered one after the other, and calls reaches 2 without any nesting.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { ++calls; }); ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, kPatience));
    EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0);
}

class CardPath : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 33}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartZ11", 0},
                    {"StartTyp1", 0}});
        add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"Name", "Runner"}, {"Start1", 36000}});
        // The simulator must have opened its pseudo-terminal, because its device path is what the
        // driver's port opens.
        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        // With OwnerHandlesErrors set, failures arrive as WM_SIERROR and are collected in errors.
        // Each step of the test below expects that list to stay empty.
        driver.OwnerHandlesErrors = true;
        driver.Timeouts.ProbeMs = 3000;   // room for a busy machine
        QObject::connect(&driver, &TAESTreiber::WM_SIERROR, [this] { errors << driver.LastError; });
    }
    void TearDown() override
    {
        // The port is closed before the competition fixture is torn down.
        driver.ClosePort();
        CompetitionFixture::TearDown();
    }

    TempHome home;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    QList<quint32> errors;
};

TEST_F(CardPath, CardFromTheStationIsStoredInAllThreeTables)
{
    struct Case
    {
        const char *name;
        qint32 number;
        std::function<void()> insert;
    };
    // Both cards are stored for participant 4 with the same times. The second store overwrites the
    // first, so the same checks hold after each case.
    const std::vector<Case> cases = {
        {"card 5", 12345,
         [&] {
             station.insertCard5(SIStationSimulator::card5Image(12345, 0, 3600, 7200, -1,
                                                                {{31, 3700}, {32, 3800}, {33, 3900}}));
         }},
        {"card 6", 500123,
         [&] {
             station.insertCard6(500123, SIStationSimulator::card6Blocks(500123, 0, 3600, 7200,
                                                                         {{31, 3700, 3}, {32, 3800, 3}, {33, 3900, 3}}));
         }},
    };
    HeadlessApplication::ResetNestedDeliveries();
    QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
    driver.StartStation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
    // The station must answer the probe with success before any card is inserted.
    ASSERT_TRUE(probed.at(0).at(0).toBool());

    Table siTeiln(db, "SITeiln"), teilnZeit(db, "TeilnZeit"), teiln(db, "Teiln");
    Table bahnen(db, "Bahnen"), bahnPosten(db, "BahnPosten"), bahnTeil(db, "BahnTeil");
    for (Table *t : {&siTeiln, &teilnZeit, &teiln, &bahnen, &bahnPosten, &bahnTeil})
        t->open();
    int acks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.insert();
        // The wait also ends on the first error, so a failed read fails at once instead of after
        // the full patience.
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.CardList.Count() == 1 || !errors.isEmpty(); }, kPatience));
        ASSERT_TRUE(errors.isEmpty());
        const std::unique_ptr<TControlCard> card = driver.CardList.TakeFirst();
        ASSERT_EQ(card->CardNumber, c.number);

        TDBSITeilnSatz record(4, SSMMSS, kSunday, 0, false, TSICardSettings{});
        record.AssignCard(*card);
        EXPECT_EQ(record.RecNr, 4);
        // The start comes from Teiln as 36000. The finish comes from the card: its 7200 seconds
        // read as 72000, in tenths.
        record.SetStartFinish(36000, WKZeitNone);
        EXPECT_EQ(record.StartPunch.Time, 36000);
        EXPECT_EQ(record.FinishPunch.Time, 72000);
        TTeilnZeitSatz times(4);
        ASSERT_TRUE(times.LoadWithCardUsing(4, record, teilnZeit, bahnPosten, bahnTeil, bahnen, 1, true, true));
        ASSERT_TRUE(teiln.locate("IdNr", 4));
        // The row callback fills the Teiln fields. Zeit1 is finish minus start: 72000 − 36000 =
        // 36000.
        ASSERT_TRUE(StoreReadCard(record, times, siTeiln, teilnZeit, teiln, [&](Table &t) {
            t.setValue("SIKartenNr1", record.CardNumber);
            t.setValue("Ziel1", record.FinishPunch.Time);
            t.setValue("Zeit1", record.FinishPunch.Time - 36000);
        }));
        // Acknowledged only once stored.
        driver.Acknowledge(true);
        // The station's ackCount rises by one per card, so acks counts the acknowledgements seen
        // so far.
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == acks + 1; }, kPatience));
        ++acks;

        EXPECT_EQ(valueOf("SITeiln", "IdNr", 4, "SIKartenNr").toInt(), c.number);
        // The expected 33 is the code of the card's third punch. The 38000 checked next is punch
        // 32's 3800 seconds, in tenths.
        EXPECT_EQ(valueOf("SITeiln", "IdNr", 4, "SIP3").toInt(), 33);
        EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", 4, "CodeNr2").toInt(), 32);
        EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", 4, "Zeit2").toInt(), 38000);
        EXPECT_EQ(valueOf("Teiln", "IdNr", 4, "SIKartenNr1").toInt(), c.number);
        EXPECT_EQ(valueOf("Teiln", "IdNr", 4, "Zeit1").toInt(), 36000);

        // The card is removed and the test waits for CardPresent to clear, so that the next insert
        // is read as a new card.
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driver.CardPresent; }, kPatience));
    }
    // The check covers the whole path: the probe, both reads, the stores and the acknowledgements.
    EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0);
}
} // namespace
