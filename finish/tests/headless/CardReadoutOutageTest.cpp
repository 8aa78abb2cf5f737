// The card readout on a competition of a database server that goes away
// while a card is in the station and comes back: cards from the station
// simulator on a real pseudo-terminal, the real driver, a server of the
// test's own that is stopped and started again.
#include "finish/CardEntry.h"
#include "finish/CardReadout.h"
#include "finish/tests/headless/ReadoutCompetition.h"

#include "core/ReservePlaces.h"
#include "core/SIKartenTXT.h"
#include "core/TableDefs.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Database.h"
#include "platform/SerialPort.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

namespace {

constexpr int kPatience = 30000;
const QString kFolder = QStringLiteral("PXWK0001");
const QDate kSunday(2026, 12, 13);
constexpr TWKZeit kZero = 360000; // 10:00:00

qint32 cardOf(int id) { return 700000 + id; }

struct Outage
{
    const char *name;
    bool immediate;         // the server stopped without telling its sessions
    bool takenOutWhileAway; // the runner takes the card out and the next one puts his in
};

class CardReadoutOutage : public ::testing::TestWithParam<Outage>
{
protected:
    void SetUp() override
    {
        QString why;
        if (!server.ready(&why))
            GTEST_SKIP() << why.toStdString();
        server.use();
        MakeReadoutCompetition(kFolder, 3, cardOf);

        const TCardEntrySettings settings = SilentReadoutSettings(kZero, kSunday, home.file("silog0001.sid"));
        logFile = settings.logFile;
        entry = std::make_unique<TCardEntry>(kFolder, QString(), settings, nullptr);

        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        driver.OwnerHandlesErrors = true;
        driver.Timeouts.ProbeMs = 3000;
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());

        readout = std::make_unique<TCardReadout>(driver, *entry);
        readout->OnCard = [this](const TControlCard &card, const TCardEntryResult &r) {
            handled << card.CardNumber;
            outcomes << r.outcome;
            takenOut << r.read.TakenOutBeforeAnswer;
        };
        readout->OnWaiting = [this](const TControlCard &card, const TCardEntryResult &) {
            waiting << card.CardNumber;
            waitingCounts << readout->CardsWaiting();
        };
        QObject::connect(&driver, &TAESTreiber::WM_SIDATA, readout.get(), [this] { readout->ProcessReadCards(); });
    }
    void TearDown() override
    {
        readout.reset();
        entry.reset();
        driver.ClosePort();
        Database::closeAll(kFolder);
    }

    void insert(int id)
    {
        station.insertCard6(cardOf(id), SIStationSimulator::card6Blocks(cardOf(id), 0, -1, seconds(10, 30, id),
                                                                        {{31, seconds(10, 10, id), 0}}));
    }
    static int seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }
    void removeCard()
    {
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driver.CardPresent; }, kPatience));
    }
    bool stored(int id)
    {
        Table si(kFolder, "SITeiln");
        si.open();
        return si.locate("IdNr", id) && si.fieldByName("SIKartenNr").asInteger() == cardOf(id);
    }
    qint64 loggedCards() const { return QFileInfo(logFile).size() / SILogRecordSize; }

    TempHome home;
    OwnTestServer server;
    QString logFile;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    std::unique_ptr<TCardEntry> entry;
    std::unique_ptr<TCardReadout> readout;
    QList<qint32> handled, waiting;
    QList<int> waitingCounts;
    QList<TCardOutcome> outcomes;
    QList<bool> takenOut;
};

TEST_P(CardReadoutOutage, CardWaitsUnansweredWhileTheServerIsAwayAndIsStoredAfter)
{
    const Outage o = GetParam();
    // A card before: the sessions are open and in use.
    insert(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 1; }, kPatience));
    removeCard();

    ASSERT_TRUE(server.halt(o.immediate));
    insert(2);
    // Tried at once and again while the server is away: neither answered nor dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.size() >= 2; }, kPatience));
    EXPECT_TRUE(readout->Waiting());
    EXPECT_EQ(readout->CardsWaiting(), 1);
    EXPECT_EQ(waitingCounts.first(), 1);
    EXPECT_EQ(handled, QList<qint32>{cardOf(1)});
    EXPECT_EQ(station.ackCount(), 1);
    EXPECT_EQ(station.nakCount(), 0);
    if (o.takenOutWhileAway) {
        removeCard();
        insert(3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.CardList.Count() == 1; }, kPatience));
        EXPECT_EQ(station.ackCount(), 1);
        // The card read meanwhile waits behind the kept one: the next attempt counts both.
        ASSERT_TRUE(QTest::qWaitFor([&] { return waitingCounts.last() == 2; }, kPatience));
        EXPECT_EQ(waiting.last(), cardOf(2));
        EXPECT_EQ(readout->CardsWaiting(), 2);
    }

    ASSERT_TRUE(server.resume());
    const QList<qint32> expected = o.takenOutWhileAway ? QList<qint32>{cardOf(1), cardOf(2), cardOf(3)}
                                                       : QList<qint32>{cardOf(1), cardOf(2)};
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == expected.size(); }, kPatience));
    EXPECT_EQ(handled, expected);
    EXPECT_EQ(outcomes, QList<TCardOutcome>(expected.size(), TCardOutcome::Stored));
    EXPECT_FALSE(readout->Waiting());
    EXPECT_EQ(readout->CardsWaiting(), 0);
    // The card taken out while it waited was stored without its beep, and the log says so.
    EXPECT_EQ(takenOut, o.takenOutWhileAway ? (QList<bool>{false, true, false}) : (QList<bool>{false, false}));
    for (int id = 1; id <= int(expected.size()); ++id)
        EXPECT_TRUE(stored(id)) << id;
    // The card taken out is not answered: the station holds another runner's card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 2; }, kPatience));
    EXPECT_EQ(station.ackedCards(), (QList<qint32>{cardOf(1), o.takenOutWhileAway ? cardOf(3) : cardOf(2)}));
    EXPECT_EQ(station.nakCount(), 0);
    EXPECT_EQ(loggedCards(), expected.size());
}

// A runner whose card is not answered puts it in again, maybe twice: the
// count of waiting cards counts cards, not readings, and none is lost.
class CardPutInAgain : public CardReadoutOutage
{
};

TEST_P(CardPutInAgain, WhileTheServerIsAwayCountsTheCardOnce)
{
    ASSERT_TRUE(server.halt(GetParam().immediate));
    insert(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readout->Waiting(); }, kPatience));
    for (int again = 1; again <= 2; ++again) {
        removeCard();
        insert(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.CardList.Count() == again; }, kPatience));
    }
    EXPECT_EQ(readout->CardsWaiting(), 1);
    removeCard();
    insert(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.CardList.Count() == 3; }, kPatience));
    EXPECT_EQ(readout->CardsWaiting(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waitingCounts.isEmpty() && waitingCounts.last() == 2; }, kPatience));

    ASSERT_TRUE(server.resume());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readout->Waiting() && driver.CardList.Count() == 0; }, kPatience));
    EXPECT_TRUE(stored(2));
    EXPECT_TRUE(stored(3));
}

INSTANTIATE_TEST_SUITE_P(Engines, CardPutInAgain, ::testing::Values(Outage{"Fast", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The server stopped without a word while a card's transaction is open (the
// reserve place for an unknown card being made): what the desk had read of
// categories and courses is gone with the transaction. The card waits, and
// it and every card after it are stored against their runner's course: the
// run time from the start, the finish punch as the finish, no extra punch.
class CardDeskAcrossAStop : public CardReadoutOutage
{
protected:
    QList<int> codes(int id)
    {
        Table zeit(kFolder, "TeilnZeit");
        zeit.open();
        QList<int> out;
        if (!zeit.locate("TeilnIdNr", id))
            return out;
        for (int i = 1; i <= 50; ++i) {
            const int code = zeit.fieldByName(QString("CodeNr%1").arg(i)).asInteger();
            if (code < 0)
                break;
            out << code;
        }
        return out;
    }
    int teilnValue(int id, const char *field)
    {
        Table teiln(kFolder, "Teiln");
        teiln.open();
        return teiln.locate("IdNr", id) ? teiln.fieldByName(field).asInteger() : -1;
    }
};

TEST_P(CardDeskAcrossAStop, CardsAfterItCarryTheirCoursesRunTime)
{
    bool stopped = false;
    entry->Settings.makeReservePlace = [&](Table &teiln) {
        if (!stopped) {
            stopped = true;
            EXPECT_TRUE(server.halt(GetParam().immediate));
        }
        return AddReserveTeiln(teiln);
    };
    insert(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 1; }, kPatience));
    removeCard();

    const qint32 unknown = cardOf(99);
    station.insertCard6(unknown, SIStationSimulator::card6Blocks(unknown, 0, -1, seconds(10, 40, 0),
                                                                 {{31, seconds(10, 20, 0), 0}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting.isEmpty(); }, kPatience));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(station.ackCount(), 1);
    ASSERT_TRUE(server.resume());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.contains(unknown); }, kPatience));
    removeCard();
    for (int id = 2; id <= 3; ++id) {
        insert(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled.contains(cardOf(id)); }, kPatience)) << id;
        removeCard();
    }
    EXPECT_EQ(outcomes, QList<TCardOutcome>(4, TCardOutcome::Stored));
    EXPECT_EQ(station.ackCount(), 4);
    for (int id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        const int finish = teilnValue(id, "Ziel1");
        EXPECT_LT(finish, WKZeitNone);
        EXPECT_EQ(teilnValue(id, "Zeit1"), finish - 600);
        EXPECT_EQ(codes(id), QList<int>{31});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CardDeskAcrossAStop,
                         ::testing::Values(Outage{"Immediate", true, false}, Outage{"Fast", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The status bar while cards wait for the database: how many, the first of
// them and the time of the last attempt.
TEST(CardsWaiting, TheStatusBarSaysHowManyCardsWait)
{
    struct Case
    {
        int count;
        QString text;
    };
    const std::vector<Case> cases = {
        {1, "Datenbank nicht erreichbar, 1 SI-Karte wartet: 700002  11:42:07"},
        {3, "Datenbank nicht erreichbar, 3 SI-Karten warten, die erste: 700002  11:42:07"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CardsWaitingText(c.count, 700002, QTime(11, 42, 7)), c.text) << c.count;
}

// A server that refused the login is not a database away: the cards that
// wait say the refusal and the way on.
TEST(CardsWaiting, ALoginRefusedIsSaidAsSuch)
{
    Database::setServer(ServerSettings::fromServerName(QStringLiteral("127.0.0.1:1"), QStringLiteral("gast"), QString()));
    ServerStatus::reportRefused(ServerLoginRefused(ServerLoginRefused::WrongPassword, QStringLiteral("refused")));
    struct Restore
    {
        ~Restore()
        {
            ServerStatus::report(true);
            Database::setServer({});
        }
    } restore;
    EXPECT_EQ(CardsWaitingText(2, 700002, QTime(11, 42, 7)),
              "2 SI-Karten warten, die erste: 700002  11:42:07 – Anmeldung am Server abgelehnt (Passwort falsch) – "
              "beheben, dann „Wiederholen“ im Hauptfenster");
}

INSTANTIATE_TEST_SUITE_P(Engines, CardReadoutOutage,
                         ::testing::Values(Outage{"Fast", false, false}, Outage{"Immediate", true, false},
                                           Outage{"FastCardTakenOut", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
