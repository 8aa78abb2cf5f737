// The reader driver against the station simulator on a real pseudo-terminal.
#include "devices/SIV3ReadDriv.h"
#include "devices/tests/SIBytes.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QElapsedTimer>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Fault = SIStationSimulator::Fault;
constexpr int kBaud4800 = 6;
constexpr int kBaud38400 = 10;
// Upper bound for anything the station should do; only reached when a test fails.
constexpr int kPatience = 15000;

// An online punch record without its CRC: code, card 6 number, seconds of the day.
QByteArray punch(char kind, int code, qint32 card, int seconds, int subsecond = 0)
{
    const int pm = seconds >= 43200 ? 1 : 0;
    return bytes({kind, ((code >> 8) << 6) | (1 << 1) | pm, code & 0xFF, (card >> 16) & 0xFF, (card >> 8) & 0xFF,
                  card & 0xFF, 0, ((seconds % 43200) >> 8) & 0xFF, (seconds % 43200) & 0xFF, subsecond});
}

// The texts a driver gave the user, from a spy on UserError.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

std::vector<SIStationSimulator::Punch6> card6Punches(int count)
{
    std::vector<SIStationSimulator::Punch6> list;
    for (int i = 0; i < count; ++i)
        list.push_back({31 + i, 36000 + 10 * i, 3});
    return list;
}

class Reader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.isOpen());
        driver = std::make_unique<TSIV3LeseTreiber>();
        driver->ComPort->Settings.Device = station.devicePath();
        driver->OwnerHandlesErrors = true;
        // A probe answer may be late on a busy machine; only the dead-station test shortens it.
        driver->Timeouts.ProbeMs = 3000;
        QObject::connect(driver.get(), &TAESTreiber::WM_SIERROR, [this] { errors << driver->LastError; });
        QObject::connect(driver.get(), &TAESTreiber::WM_SIDATA, [this] { ++dataPosts; });
    }
    void TearDown() override { driver.reset(); }
    bool waitFor(const std::function<bool()> &done, int ms = kPatience)
    {
        return QTest::qWaitFor(done, ms);
    }
    // Runs what the driver completes by a signal; the signal's flag, or
    // nothing when it never came.
    template <typename Signal> std::optional<bool> completed(Signal signal, const std::function<void()> &begin)
    {
        QSignalSpy spy(driver.get(), signal);
        begin();
        if (!waitFor([&] { return spy.count() > 0; }))
            return std::nullopt;
        return spy.at(0).at(0).toBool();
    }
    std::optional<bool> probe()
    {
        return completed(&TSIV3LeseTreiber::StationProbed, [&] { driver->ProbeStation(); });
    }
    std::optional<bool> setMode(char mode)
    {
        return completed(&TSIV3LeseTreiber::ModeSet, [&] { driver->SetMSMode(mode); });
    }
    // Starts reading, as a window does; again after the port was closed by an error.
    void start()
    {
        ASSERT_EQ(completed(&TSIV3LeseTreiber::StationProbed, [&] { driver->StartStation(); }), true)
            << PortNotOpened(*driver->ComPort);
        ASSERT_TRUE(driver->ComPort->Connected()) << PortNotOpened(*driver->ComPort);
    }
    // Shorter waits for tests whose station leaves answers out; still room
    // for an answer written byte by byte on a busy machine.
    void shortWaits()
    {
        driver->Timeouts.ReplyMs = 2500;
        driver->Timeouts.BlocksMs = 1000;
    }
    bool readCard5(int number)
    {
        const int before = driver->CardList.Count();
        station.insertCard5(SIStationSimulator::card5Image(number, 0, 3600, 7200, -1, {{31, 3700}}));
        if (!waitFor([&] { return driver->CardList.Count() > before; }))
            return false;
        return driver->CardList.Items(driver->CardList.Count() - 1).CardNumber == number;
    }
    void removeCard()
    {
        station.removeCard();
        if (driver->ComPort->Connected())
            waitFor([&] { return !driver->CardPresent; });
    }

    TempHome home;
    SIStationSimulator station;
    std::unique_ptr<TSIV3LeseTreiber> driver;
    QList<quint32> errors;
    int dataPosts = 0;
};

TEST_F(Reader, ReadsCard5AndAcknowledges)
{
    start();
    EXPECT_EQ(driver->LEDState, 0);
    station.insertCard5(SIStationSimulator::card5Image(12345, 77, 3600, 7200, -1, {{31, 3700}, {32, 3800}}));
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; }));
    EXPECT_TRUE(driver->CardPresent);
    EXPECT_EQ(driver->CardType, 5);
    const TControlCard &card = driver->CardList.Items(0);
    EXPECT_EQ(card.CardNumber, 12345);
    EXPECT_EQ(card.StartNumber, 77);
    EXPECT_EQ(card.StartPunch.Time, 36000);
    EXPECT_EQ(card.FinishPunch.Time, 72000);
    EXPECT_EQ(card.CheckPunch.Time, SITimeNone);
    EXPECT_EQ(card.PunchCount, 3);
    EXPECT_EQ(card.Punches[1].Code, 32);
    EXPECT_EQ(card.Punches[1].Time, 38000);
    ASSERT_TRUE(waitFor([&] { return dataPosts >= 1; }));
    EXPECT_EQ(driver->LEDState, 0);

    driver->Acknowledge(true);
    ASSERT_TRUE(waitFor([&] { return station.ackCount() == 1; }));
    removeCard();
    EXPECT_EQ(driver->CardNumber, -1);

    // No card in the station: nothing is acknowledged. The next card's ACK is
    // then the second one the station sees.
    driver->Acknowledge(true);
    ASSERT_TRUE(readCard5(4711));
    driver->Acknowledge(true);
    ASSERT_TRUE(waitFor([&] { return station.ackCount() == 2; }));
    driver->Acknowledge(false);
    ASSERT_TRUE(waitFor([&] { return station.nakCount() == 1; }));
    EXPECT_EQ(station.ackCount(), 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Reader, ReadsCard6WithEachBlockSet)
{
    struct Case
    {
        QString blockSet;
        int punches;
        int blockRequests;   // 'a' commands the station sees
        bool punchesRead;
        bool nameRead;
        bool birthRead;
    };
    const std::vector<Case> cases = {
        {"8", 40, 1, true, true, false},
        {"6", 40, 3, true, true, false},
        {"6", 20, 2, true, true, false},
        {"6", 0, 1, false, true, false},
        {"01", 40, 2, false, true, true},
        {"", 40, 0, false, false, false},
    };
    start();
    qint32 number = 500000;
    for (const Case &c : cases) {
        SCOPED_TRACE(("block set '" + c.blockSet + "', punches " + QString::number(c.punches)).toStdString());
        driver->BlockSet = c.blockSet;
        const int requestsBefore = station.commandCount('a');
        ++number;
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 42, 36000, 39000, card6Punches(c.punches),
                                                                    {"M\x81ller", "Anna", "OLG K\x94niz", "SUI", "F",
                                                                     "19800215"}));
        ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; }));
        const auto card = driver->CardList.TakeFirst();
        EXPECT_EQ(card->CardType, 6);
        EXPECT_EQ(card->CardNumber, number);
        EXPECT_EQ(station.commandCount('a') - requestsBefore, c.blockRequests);
        if (c.punchesRead) {
            EXPECT_EQ(card->PunchCount, c.punches);
            EXPECT_EQ(card->Punches[c.punches - 1].Code, 30 + c.punches);
            EXPECT_EQ(card->Punches[c.punches - 1].Weekday, 3);
            EXPECT_EQ(card->Punches[c.punches - 1].Time, (36000 + 10 * (c.punches - 1)) * 10);
        } else {
            EXPECT_EQ(card->Punches[0].Code, 0);
        }
        EXPECT_EQ(card->Surname, c.nameRead ? QString::fromUtf8("Müller") : QString());
        EXPECT_EQ(card->Club, c.nameRead ? QString::fromUtf8("OLG Köniz") : QString());
        if (c.nameRead) {
            EXPECT_EQ(card->StartNumber, 42);
        }
        EXPECT_EQ(SIDateTimeToDate(card->BirthDate), c.birthRead ? QDate(1980, 2, 15) : QDate(1899, 12, 30));
        driver->Acknowledge(true);
        removeCard();
    }
    EXPECT_EQ(station.ackCount(), int(cases.size()));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Reader, ReadsCard6ThatTheStationSendsUnasked)
{
    start();
    station.setAutoSendCard6(true);
    station.insertCard6(700123, SIStationSimulator::card6Blocks(700123, 0, 36000, 39000, card6Punches(3)));
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; }));
    EXPECT_EQ(driver->CardList.Items(0).CardNumber, 700123);
    EXPECT_EQ(driver->CardList.Items(0).PunchCount, 3);
    EXPECT_EQ(station.commandCount('a'), 0);
}

TEST_F(Reader, Card6TakenOutDuringTheReadQueuesNothing)
{
    shortWaits();
    start();
    driver->BlockSet = "6";
    station.pushFault(Fault::None);   // the announcement
    station.pushFault(Fault::Drop);   // block 0 never comes
    station.insertCard6(600001, SIStationSimulator::card6Blocks(600001, 0, 36000, 39000, card6Punches(3)));
    // "Not ready" from the missing answer, then the read error of the read;
    // the window finds the last one in LastError and the port closed.
    ASSERT_TRUE(waitFor([&] { return errors.size() >= 2; }));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(driver->LastError, 1u);
    EXPECT_TRUE(driver->CardList.isEmpty());
    EXPECT_FALSE(driver->ComPort->Connected());
    EXPECT_EQ(driver->LEDState, 1);
}

// The card is taken out while its read waits for the answer: a read error at
// once, the card counts as gone, and the next card is read.
TEST_F(Reader, CardTakenOutBeforeItsAnswerIsAReadErrorAndGone)
{
    shortWaits();
    start();
    struct Case
    {
        const char *name;
        char request;   // the command the read sends
        std::function<void(int number)> insert;
    };
    const std::vector<Case> cases = {
        {"card 5", '1', [&](int n) { station.insertCard5(SIStationSimulator::card5Image(n, 0, 3600, 7200, -1, {{31, 3700}})); }},
        {"card 6 block by block", 'a', [&](int n) {
             driver->BlockSet = "6";
             station.insertCard6(n, SIStationSimulator::card6Blocks(n, 0, 36000, 39000, card6Punches(3)));
         }},
    };
    int number = 620000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        station.pushFault(Fault::None);   // the announcement
        station.pushFault(Fault::Drop);   // the answer never comes
        const int requests = station.commandCount(c.request);
        c.insert(++number);
        ASSERT_TRUE(waitFor([&] { return station.commandCount(c.request) > requests; }));
        station.removeCard();
        ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors, (QList<quint32>{1}));
        EXPECT_FALSE(driver->CardPresent);
        EXPECT_TRUE(driver->ComPort->Connected());
        EXPECT_TRUE(driver->CardList.isEmpty());
        ASSERT_TRUE(readCard5(++number));
        driver->CardList.Clear();
        removeCard();
    }
}

// The card leaves the station as its last block goes out: the read is complete
// and the card is queued.
TEST_F(Reader, Card6RemovedRightAfterItsLastBlockIsKept)
{
    start();
    station.setTrailer(SIStationSimulator::frame("FO"), 3);   // after 'f' and blocks 0 and 6
    station.insertCard6(600002, SIStationSimulator::card6Blocks(600002, 0, 36000, 39000, card6Punches(35)));
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1 || !errors.isEmpty(); }));
    ASSERT_EQ(driver->CardList.Count(), 1);
    EXPECT_EQ(driver->CardList.Items(0).CardNumber, 600002);
    EXPECT_EQ(driver->CardList.Items(0).Punches[34].Code, 65);
    EXPECT_FALSE(driver->CardPresent);
    EXPECT_TRUE(errors.isEmpty());
}

// A station may send a frame twice. Every block answer names its block: a
// block that comes again is skipped, wherever the copy lands, and a block
// that never comes is a read error. Right punches or an error, never a wrong card.
TEST_F(Reader, Card6BlockSentTwiceIsTakenOnce)
{
    struct Case
    {
        const char *name;
        QString blockSet;
        int copied;        // the block whose frame comes twice
        int behindFrame;   // the copy rides behind this frame (0 the announcement, 1 the first block, ...)
        int dropped;       // a block frame that never comes (-1: none)
    };
    const std::vector<Case> cases = {
        {"triple, block 0 twice in a row", "8", 0, 1, -1},
        {"triple, block 0 again behind block 6", "8", 0, 2, -1},
        {"triple, block 6 twice in a row", "8", 6, 2, -1},
        {"triple, block 7 again after the read", "8", 7, 3, -1},
        {"one by one, block 0 twice in a row", "6", 0, 1, -1},
        {"one by one, block 0 again behind block 6", "6", 0, 2, -1},
        {"one by one, block 6 twice in a row", "6", 6, 2, -1},
        {"one by one, block 7 again after the read", "6", 7, 3, -1},
        {"triple, block 6 missing and block 0 twice", "8", 0, 3, 2},
    };
    shortWaits();
    start();
    qint32 number = 610000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        driver->CardList.Clear();
        driver->BlockSet = c.blockSet;
        ++number;
        const auto blocks = SIStationSimulator::card6Blocks(number, 7, 36000, 39000, card6Punches(40));
        station.setTrailer(SIStationSimulator::frame(SIStationSimulator::card6BlockMessage(c.copied, blocks.at(c.copied))),
                           c.behindFrame);
        if (c.dropped >= 0) {
            for (int frame = 0; frame < c.dropped; ++frame)
                station.pushFault(Fault::None);
            station.pushFault(Fault::Drop);
        }
        station.insertCard6(number, blocks);
        ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() > 0 || !errors.isEmpty(); }));
        if (c.dropped >= 0) {
            EXPECT_EQ(errors, (QList<quint32>{1}));
            EXPECT_TRUE(driver->CardList.isEmpty());
        } else {
            ASSERT_EQ(driver->CardList.Count(), 1);
            const TControlCard &card = driver->CardList.Items(0);
            EXPECT_EQ(card.CardNumber, number);
            ASSERT_EQ(card.PunchCount, 40);
            for (int k = 0; k < 40; ++k) {
                EXPECT_EQ(card.Punches[k].Code, 31 + k) << k;
                EXPECT_EQ(card.Punches[k].Time, (36000 + 10 * k) * 10) << k;
            }
            driver->Acknowledge(true);
        }
        // The removal comes after every copy: by then nothing more is read or queued.
        removeCard();
        EXPECT_FALSE(driver->ReadingCard6);
        EXPECT_TRUE(driver->IdleDispatch());
        EXPECT_EQ(driver->CardList.Count(), c.dropped >= 0 ? 0 : 1);
        if (c.dropped < 0) {
            EXPECT_TRUE(errors.isEmpty());
        }
        if (!driver->ComPort->Connected())
            start();
    }
}

// A card 5 image the station sends twice is one card while that card is in
// the station; an image nobody asked for is still a card, and so is the same
// card read again after it was taken out.
TEST_F(Reader, Card5ImageSentTwiceIsQueuedOnce)
{
    start();
    const QByteArray image = SIStationSimulator::card5Image(3333, 0, 3600, 7200, -1, {{31, 3700}, {32, 3800}});
    station.setTrailer(SIStationSimulator::frame(SIStationSimulator::card5Message(image)), 1);
    station.insertCard5(image);
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; }));
    removeCard();
    EXPECT_EQ(driver->CardList.Count(), 1);

    // The same card again: read again.
    station.insertCard5(image);
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 2; }));
    EXPECT_EQ(driver->CardList.Items(1).CardNumber, 3333);
    removeCard();

    // An image the station sends by itself is a card; its copy is not.
    const QByteArray unasked = SIStationSimulator::card5Image(4444, 0, 3600, 7200, -1, {{33, 3900}});
    station.sendRaw(SIStationSimulator::frame(SIStationSimulator::card5Message(unasked)).repeated(2));
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 3; }));
    ASSERT_TRUE(readCard5(5555));
    EXPECT_EQ(driver->CardList.Count(), 4);
    EXPECT_EQ(driver->CardList.Items(2).CardNumber, 4444);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Reader, ReceivesOnlinePunchesWhileIdle)
{
    start();
    station.sendPunch(punch('S', 31, 500001, 50000, 0x80));
    station.sendPunch(punch('T', 300, 500002, 3600));
    station.sendPunch(bytes({'3', 45, 0x30, 0x39, 0x0E, 0x10}));
    ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 3; }));
    const TOnlineStempel &s = driver->PunchList.Items(0);
    EXPECT_EQ(s.TRecord, 0);
    EXPECT_EQ(s.Code, 31);
    EXPECT_EQ(s.CardNumber, 500001);
    EXPECT_EQ(s.Weekday, 1);
    EXPECT_EQ(s.Time, 500005);   // 13:53:20 and half a second
    EXPECT_EQ(driver->PunchList.Items(1).TRecord, 0xFF);
    EXPECT_EQ(driver->PunchList.Items(1).Code, 300);
    EXPECT_EQ(driver->PunchList.Items(2).Code, 45);
    EXPECT_EQ(driver->PunchList.Items(2).Time, 36000);
    ASSERT_TRUE(waitFor([&] { return dataPosts == 3; }));

    // A spoilt CRC drops the 'S' record with a read error; a 'T' record is never checked.
    station.pushFault(Fault::WrongSum);
    station.sendPunch(punch('S', 32, 500001, 50010));
    station.pushFault(Fault::WrongSum);
    station.sendPunch(punch('T', 33, 500001, 50020));
    ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 4 && !errors.isEmpty(); }));
    EXPECT_EQ(driver->PunchList.Items(3).Code, 33);
    EXPECT_EQ(errors, (QList<quint32>{1}));

    // With the check switched off the spoilt record is taken.
    driver->CRCCheckEnabled = false;
    station.pushFault(Fault::WrongSum);
    station.sendPunch(punch('S', 34, 500001, 50030));
    ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 5; }));
}

TEST_F(Reader, ProbeFallsBackToTheOtherBaudRate)
{
    struct Case
    {
        int stationBaud;
        int portSetting;
        int found;
    };
    for (const Case &c : std::vector<Case>{{4800, kBaud38400, kBaud4800}, {38400, kBaud4800, kBaud38400}}) {
        SCOPED_TRACE(c.stationBaud);
        errors.clear();
        station.setBaudRate(c.stationBaud);
        driver->ComPort->Settings.BaudRate = c.portSetting;
        EXPECT_EQ(probe(), true);
        EXPECT_EQ(driver->ComPort->Settings.BaudRate, c.found);
        EXPECT_TRUE(driver->ComPort->Connected());
        EXPECT_TRUE(errors.isEmpty());   // the first silence is not reported
        EXPECT_TRUE(driver->IdleDispatch());

        ASSERT_TRUE(readCard5(100 + c.found));
        removeCard();
        driver->ClosePort();
        const IniFile ini(AppFile("Pendrix.ini"));
        EXPECT_EQ(ini.ReadInteger("ComPort", "V10Baudrate", 0), c.found);
        EXPECT_EQ(ini.ReadString("ComPort", "V10Device", ""), station.devicePath());
    }
}

// One answer of the probe lost or spoilt on the line is no missing station:
// the probe asks again at the same rate before it tries the other one, and
// the rate found is the station's.
TEST_F(Reader, ProbeAsksAgainWhenAnAnswerIsLost)
{
    struct Case
    {
        Fault fault;
        int portSetting;
    };
    driver->Timeouts.ProbeMs = 1500;
    station.setBaudRate(38400);
    int number = 200;
    for (const Case &c : std::vector<Case>{{Fault::Drop, kBaud38400},
                                           {Fault::Drop, kBaud4800},
                                           {Fault::Truncated, kBaud38400},
                                           {Fault::Garbage, kBaud38400}}) {
        SCOPED_TRACE(int(c.fault) * 100 + c.portSetting);
        errors.clear();
        driver->ComPort->Settings.BaudRate = c.portSetting;
        station.pushFault(c.fault);
        EXPECT_EQ(probe(), true);
        EXPECT_EQ(driver->ComPort->Settings.BaudRate, kBaud38400);
        EXPECT_TRUE(driver->ComPort->Connected());
        EXPECT_TRUE(errors.isEmpty()) << errors.size();
        ASSERT_TRUE(readCard5(++number));
        removeCard();
        driver->ClosePort();
    }
}

// A message the station sends while the reopened port settles (a card taken
// out just then) is no answer to the probe, which has asked nothing yet.
TEST_F(Reader, MessageWhileThePortSettlesIsNoAnswer)
{
    start();
    driver->ClosePort();
    driver->Timeouts.SettleMs = 400;
    QSignalSpy probed(driver.get(), &TSIV3LeseTreiber::StationProbed);
    driver->ProbeStation();
    ASSERT_TRUE(driver->ComPort->Connected());
    station.sendRaw(SIStationSimulator::frame("FO"));
    ASSERT_TRUE(waitFor([&] { return !probed.isEmpty(); }));
    EXPECT_TRUE(probed.at(0).at(0).toBool());
    EXPECT_EQ(station.commandCount('q'), 2);
    EXPECT_TRUE(errors.isEmpty());
}

// A card put in while the opened port settles is announced once only: its
// announcement, come in just as the settling ends, is read, not cleared away
// with the line's leftovers, and the card is read after the probe.
TEST_F(Reader, CardPutInWhileThePortSettlesIsRead)
{
    driver->Timeouts.SettleMs = 200;
    QSignalSpy probed(driver.get(), &TSIV3LeseTreiber::StationProbed);
    driver->ProbeStation();
    ASSERT_TRUE(driver->ComPort->Connected());
    station.insertCard6(600123, SIStationSimulator::card6Blocks(600123, 0, -1, -1, {{31, 3700, 0}}));
    station.flush();
    // The announcement waits in the port while the settling runs out: both
    // are there for the same turn of the event loop.
    QThread::msleep(driver->Timeouts.SettleMs + 100);
    ASSERT_TRUE(waitFor([&] { return !probed.isEmpty(); }));
    EXPECT_TRUE(probed.at(0).at(0).toBool());
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; })) << station.commands().toStdString();
    EXPECT_EQ(driver->CardList.Items(0).CardNumber, 600123);
    EXPECT_TRUE(errors.isEmpty());
}

// A second start of the station while the first one probes (the window's own
// start, then "Starten"): the second probe begins on the open port once it
// has settled, and a card announced just then is read all the same.
TEST_F(Reader, CardPutInAsASecondProbeBeginsIsRead)
{
    driver->Timeouts.SettleMs = 300;
    QSignalSpy probed(driver.get(), &TSIV3LeseTreiber::StationProbed);
    driver->ProbeStation();
    driver->ClosePort(); // the first probe opens the line again when it asks
    driver->ProbeStation();
    ASSERT_TRUE(waitFor([&] { return !probed.isEmpty(); }));
    ASSERT_FALSE(driver->IdleDispatch());
    station.insertCard6(600124, SIStationSimulator::card6Blocks(600124, 0, -1, -1, {{31, 3700, 0}}));
    station.flush();
    QThread::msleep(driver->Timeouts.SettleMs + 100);
    ASSERT_TRUE(waitFor([&] { return probed.size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; })) << station.commands().toStdString();
    EXPECT_EQ(driver->CardList.Items(0).CardNumber, 600124);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Reader, DeadStationIsNotReady)
{
    driver->Timeouts.ProbeMs = 40;
    driver->Timeouts.SettleMs = 3;
    station.setSilent(true);
    driver->ComPort->Settings.BaudRate = kBaud4800;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(probe(), false);
    // Four probes of their full time each, measured on the monotonic clock.
    EXPECT_GE(clock.elapsed(), 4 * 40);
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(errors, (QList<quint32>{4}));
    EXPECT_EQ(driver->LastError, 4u);
    EXPECT_FALSE(driver->ComPort->Connected());
    EXPECT_EQ(driver->LEDState, 1);
    EXPECT_EQ(driver->ComPort->Settings.BaudRate, kBaud4800);
    EXPECT_FALSE(driver->SuppressErrors);
    EXPECT_TRUE(driver->IdleDispatch());
    // Twice at each rate; the last one may still be on its way to the station.
    ASSERT_TRUE(waitFor([&] { return station.commandCount('q') >= 4; }));
    EXPECT_EQ(station.commandCount('q'), 4);

    // Without owner handling the text goes to the user (the driver's view shows it).
    QSignalSpy told(driver.get(), &TAESTreiber::UserError);
    driver->OwnerHandlesErrors = false;
    EXPECT_EQ(completed(&TSIV3LeseTreiber::StationProbed, [&] { driver->StartStation(); }), false);
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
    EXPECT_EQ(texts(told), QStringList{"SI-Station nicht bereit"});
}

TEST_F(Reader, SurvivesFaultsInCardAnswersWithoutLosingALaterCard)
{
    shortWaits();
    struct Case
    {
        const char *name;
        SIStationSimulator::FaultSpec fault;
        bool faultyCardRead;
    };
    const std::vector<Case> cases = {
        {"dropped answer", {Fault::Drop, 0}, false},
        {"delayed answer", {Fault::Delay, 300}, true},
        {"wrong sum", {Fault::WrongSum, 0}, false},
        {"garbage before the answer", {Fault::Garbage, 0}, true},
        {"answer split at every byte", {Fault::Split, 0}, true},
        {"doubled STX", {Fault::DoubledStx, 0}, true},
        {"bytes lost in the answer", {Fault::Truncated, 0}, false},
    };
    start();
    int number = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        driver->CardList.Clear();
        station.pushFault(Fault::None);   // the card announcement
        station.pushFault(c.fault);       // the card image
        ++number;
        station.insertCard5(SIStationSimulator::card5Image(number, 0, 3600, 7200, -1, {{31, 3700}}));
        if (c.faultyCardRead) {
            ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1; }));
            EXPECT_EQ(driver->CardList.Items(0).CardNumber, number);
            EXPECT_TRUE(errors.isEmpty());
            driver->CardList.Clear();
        } else {
            ASSERT_TRUE(waitFor([&] { return errors.contains(1u); }));
            EXPECT_TRUE(driver->CardList.isEmpty());
        }
        removeCard();
        if (!driver->ComPort->Connected())
            start();
        ++number;
        ASSERT_TRUE(readCard5(number));
        removeCard();
    }
}

// Without a window that handles errors the driver tells the user and recovers
// on its own: a spoilt card image is a read error, the next card is read.
TEST_F(Reader, ShowsReadErrorsAndRecoversOnItsOwn)
{
    QSignalSpy told(driver.get(), &TAESTreiber::UserError);
    driver->OwnerHandlesErrors = false;
    start();
    station.pushFault(Fault::None);
    station.pushFault(Fault::WrongSum);
    station.insertCard5(SIStationSimulator::card5Image(2001, 0, 3600, 7200, -1, {{31, 3700}}));
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
    EXPECT_EQ(texts(told), QStringList{"SI-Station : Lesefehler"});
    EXPECT_TRUE(driver->CardList.isEmpty());
    EXPECT_TRUE(driver->ComPort->Connected());
    removeCard();
    ASSERT_TRUE(readCard5(2002));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Reader, SurvivesFaultsInPunchRecordsWithoutLosingALaterPunch)
{
    struct Case
    {
        const char *name;
        SIStationSimulator::FaultSpec fault;
        bool faultyPunchRead;
    };
    const std::vector<Case> cases = {
        {"dropped", {Fault::Drop, 0}, false},
        {"delayed", {Fault::Delay, 50}, true},
        {"wrong CRC", {Fault::WrongSum, 0}, false},
        {"garbage before", {Fault::Garbage, 0}, true},
        {"split at every byte", {Fault::Split, 0}, true},
        {"doubled STX", {Fault::DoubledStx, 0}, true},
        {"bytes lost", {Fault::Truncated, 0}, false},
    };
    start();
    int code = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver->PunchList.Clear();
        station.pushFault(c.fault);
        station.sendPunch(punch('S', ++code, 500001, 36000));
        station.sendPunch(punch('S', ++code, 500001, 36010));
        ASSERT_TRUE(waitFor([&] {
            return !driver->PunchList.isEmpty() && driver->PunchList.Items(driver->PunchList.Count() - 1).Code == code;
        }));
        EXPECT_EQ(driver->PunchList.Count(), c.faultyPunchRead ? 2 : 1);
    }
}

TEST_F(Reader, PunchBehindAnAnswerIsKept)
{
    start();
    // The probe's answer and a punch arrive in one block.
    QByteArray record = punch('S', 55, 500009, 40000);
    const quint16 crc = SIStationSimulator::crc(record);
    record.append(char(crc >> 8));
    record.append(char(crc & 0xFF));
    station.setTrailer(SIStationSimulator::frame(record));
    EXPECT_EQ(probe(), true);
    ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 1; }));
    EXPECT_EQ(driver->PunchList.Items(0).Code, 55);
}

// A punch that arrives just before the answer a card read waits for goes to
// the punch list, and the answer after it is the card.
TEST_F(Reader, PunchJustBeforeAnAnswerIsKeptAndTheAnswerTaken)
{
    start();
    QByteArray record = punch('S', 56, 500010, 40010);
    const quint16 crc = SIStationSimulator::crc(record);
    record.append(char(crc >> 8));
    record.append(char(crc & 0xFF));
    struct Case
    {
        const char *name;
        std::function<void(int number)> insert;
    };
    const std::vector<Case> cases = {
        {"card 5 image", [&](int n) { station.insertCard5(SIStationSimulator::card5Image(n, 0, 3600, 7200, -1, {{31, 3700}})); }},
        {"card 6 block", [&](int n) {
             driver->BlockSet = "6";
             station.insertCard6(n, SIStationSimulator::card6Blocks(n, 0, 36000, 39000, card6Punches(3)));
         }},
    };
    int number = 800000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver->PunchList.Clear();
        station.setLeader(SIStationSimulator::frame(record), 1);   // after the announcement
        c.insert(++number);
        ASSERT_TRUE(waitFor([&] { return driver->CardList.Count() == 1 || !errors.isEmpty(); }));
        ASSERT_EQ(driver->CardList.Count(), 1);
        EXPECT_EQ(driver->CardList.TakeFirst()->CardNumber, number);
        ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 1; }));
        EXPECT_EQ(driver->PunchList.Items(0).Code, 56);
        EXPECT_TRUE(errors.isEmpty());
        removeCard();
    }
}

TEST_F(Reader, QueuedCardsAndPunchesOutliveClearingTheLink)
{
    start();
    ASSERT_TRUE(readCard5(321));
    station.sendPunch(punch('S', 31, 500001, 36000));
    ASSERT_TRUE(waitFor([&] { return driver->PunchList.Count() == 1; }));
    driver->ClearBuffers();
    start();
    driver->ClosePort();
    EXPECT_EQ(driver->CardList.Count(), 1);
    EXPECT_EQ(driver->PunchList.Count(), 1);
}

TEST_F(Reader, SetsTheCommunicationMode)
{
    start();
    EXPECT_EQ(setMode('M'), true);
    EXPECT_EQ(setMode('S'), true);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(station.commandCount('p'), 2);
    // A wrong echo is a read error and ends the action.
    station.pushFault(Fault::WrongSum);
    EXPECT_EQ(setMode('M'), false);
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, (QList<quint32>{1}));
    EXPECT_TRUE(driver->IdleDispatch());
}
} // namespace

namespace {
// The base driver's own recovery: reopen the port and greet the station.
TEST(AESReconnect, GreetsTheStationAgain)
{
    TempHome home;
    SIStationSimulator station;
    TAESTreiber driver;
    driver.ComPort->Settings.Device = station.devicePath();
    driver.OwnerHandlesErrors = true;
    driver.CardPresent = true;
    driver.CardNumber = 5;
    driver.NotifyStationData = false;
    const auto reconnect = [&] {
        QSignalSpy done(&driver, &TAESTreiber::Reconnected);
        driver.Reconnect();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, kPatience));
        return done.isEmpty() ? false : done.at(0).at(0).toBool();
    };
    EXPECT_TRUE(reconnect());
    EXPECT_TRUE(driver.ComPort->Connected());
    EXPECT_FALSE(driver.CardPresent);
    EXPECT_EQ(driver.CardNumber, -1);
    EXPECT_TRUE(driver.NotifyStationData);
    EXPECT_TRUE(driver.IdleDispatch());
    EXPECT_EQ(station.commandCount('H'), 1);
    EXPECT_EQ(driver.LastError, 0u);

    driver.Timeouts.ProbeMs = 20;
    station.setSilent(true);
    EXPECT_FALSE(reconnect());
    EXPECT_EQ(driver.LastError, 4u);
    EXPECT_FALSE(driver.ComPort->Connected());
    EXPECT_TRUE(driver.IdleDispatch());
}
} // namespace

namespace {
// A station unplugged: the port goes away under the driver, here while a
// card read waits for its answer. The lamp turns red and "nicht bereit" names
// the port, once, for the owner that handles errors as for the user; the
// read that waited then fails as a read error.
TEST(SIPortLost, StationThatGoesAwayIsNotReadyAndNamesItsPort)
{
    TempHome home;
    for (const bool ownerHandles : {true, false}) {
        SCOPED_TRACE(ownerHandles ? "owner handles errors" : "the user is told");
        auto station = std::make_unique<SIStationSimulator>();
        ASSERT_TRUE(station->isOpen());
        const QString path = station->devicePath();
        TSIV3LeseTreiber driver;
        driver.ComPort->Settings.Device = path;
        driver.OwnerHandlesErrors = ownerHandles;
        driver.Timeouts.ProbeMs = 3000;
        driver.Timeouts.ReplyMs = 500;
        QList<quint32> errors;
        QStringList texts;
        QObject::connect(&driver, &TAESTreiber::WM_SIERROR, [&] {
            errors << driver.LastError;
            texts << driver.LastErrorText;
        });
        QObject::connect(&driver, &TAESTreiber::UserError, [&](const QString &text) { texts << text; });
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());
        station->pushFault(SIStationSimulator::Fault::None);
        station->pushFault(SIStationSimulator::Fault::Drop);
        station->insertCard5(SIStationSimulator::card5Image(4321, 0, 3600, 7200, -1, {{31, 3700}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->commandCount('1') == 1; }, kPatience));
        station.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() >= 2; }, kPatience));
        QTest::qWait(20);
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts.at(0).startsWith("SI-Station nicht bereit (" + path)) << texts.at(0).toStdString();
        EXPECT_EQ(texts.at(1), "SI-Station : Lesefehler");
        EXPECT_EQ(errors, ownerHandles ? (QList<quint32>{4, 1}) : QList<quint32>{});
        EXPECT_FALSE(driver.ComPort->Connected());
        EXPECT_EQ(driver.LEDState, 1);
        EXPECT_TRUE(driver.CardList.isEmpty());
    }
}

// Another program's lock file holds the station's port: the station is not
// ready, and the text names the file, its owner and its process. The user is
// told (the driver's view shows it as a box); the owner is not, since the
// open that failed ends the action that needed it.
TEST(SIPortLocked, AStationBehindAnotherProgramsLockFileIsNotReadyAndNamesTheFile)
{
    TempHome home;
    SIStationSimulator station;
    ASSERT_TRUE(station.isOpen());
    const QString path = station.devicePath();
    HeldPortLock held(path);
    ASSERT_TRUE(held.ready()) << held.problem();
    for (const bool ownerHandles : {true, false}) {
        SCOPED_TRACE(ownerHandles ? "owner handles errors" : "the user is told");
        TSIV3LeseTreiber driver;
        driver.ComPort->Settings.Device = path;
        driver.OwnerHandlesErrors = ownerHandles;
        QSignalSpy told(&driver, &TAESTreiber::UserError);
        QSignalSpy posted(&driver, &TAESTreiber::WM_SIERROR);
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        EXPECT_FALSE(probed.at(0).at(0).toBool());
        ASSERT_TRUE(driver.ComPort->RefusingLock().has_value()) << PortNotOpened(*driver.ComPort);
        const QString text = QString::fromUtf8("SI-Station nicht bereit (%1, gesperrt durch die Sperrdatei %2 des "
                                               "Benutzers %3, Prozess %4)")
                                 .arg(path, held.file(), driver.ComPort->RefusingLock()->Owner)
                                 .arg(held.pid());
        EXPECT_EQ(texts(told), QStringList{text});
        EXPECT_EQ(driver.LastErrorText, text);
        EXPECT_EQ(driver.LastError, TAESTreiber::ErrNotReady);
        EXPECT_TRUE(posted.isEmpty());
        EXPECT_EQ(driver.LEDState, 1);
        EXPECT_FALSE(driver.ComPort->Connected());
    }
}
} // namespace
