// The station's backup memory and system data, read by the station driver
// from the station simulator on a real pseudo-terminal under a plain
// QCoreApplication: no event loop may run inside another one on the way.
#include "devices/SIV3Driv.h"
#include "platform/SerialPort.h"
#include "testing/HeadlessApplication.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {
// Upper bound in milliseconds for each wait on the simulator or the driver.
constexpr int kPatience = 15000;
using Sim = SIStationSimulator;

// Card images whose finish times grow with their order in the memory.
QByteArray card5(int number, int finish)
{
    // The card starts 900 seconds before its finish and holds one punch, code 31, 300 seconds
    // before it. Only the number and the finish vary, so the decode order can be checked through
    // the finish times.
    return Sim::card5Image(number, 0, finish - 900, finish, -1, {{31, finish - 300}});
}
QList<QByteArray> card6(qint32 number, int finish, int punches = 2)
{
    // Punch i has code 31 + i and is timed at finish − 300 + i seconds, so punch 1 lies at finish
    // − 299.
    std::vector<Sim::Punch6> list;
    for (int i = 0; i < punches; ++i)
        list.push_back({31 + i, finish - 300 + i, 3});
    // The list holds the card's backup records. The linear case below counts three of them for
    // each card 6, and first() is the one that stands for block 0.
    return Sim::backupRecords6(Sim::card6Blocks(number, 77, finish - 900, finish, list, {"Muster", "Max", "OLG", "SUI", {}, {}}));
}

QByteArray frame(const QByteArray &message)
{
    return Sim::frame(message);
}

// A record answer as the station frames it, with the image stored reversed.
QByteArray recordAnswer(int address, const QByteArray &image, int length = 0x80)
{
    // Layout: the command byte 't', a zero, the address's high byte, its low byte, the length
    // byte, then the reversed image.
    QByteArray stored = image;
    std::reverse(stored.begin(), stored.end());
    return QByteArray("t") + char(0) + char(address >> 8) + char(address & 0xFF) + char(length) + stored;
}

struct Step
{
    // The fields follow BackupRecordRead's four arguments in order: success, finished, the next
    // address to ask for, and the record.
    bool ok = false;
    bool finished = false;
    quint16 address = 0;
    QByteArray record;
};

class Station : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test on this fixture starts with an opened simulator and a station that has
        // answered the probe with success.
        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        driver.OwnerHandlesErrors = true;
        driver.Timeouts.ProbeMs = 3000;   // room for a busy machine
        // OwnerHandlesErrors sends failures to errors. The dump and trace lines are kept for the
        // checks.
        QObject::connect(&driver, &TAESTreiber::WM_SIERROR, [this] { errors << driver.LastError; });
        QObject::connect(&driver, &TAESTreiber::DumpLine, [this](const QString &line) { dump << line; });
        QObject::connect(&driver, &TAESTreiber::TraceLine, [this](const QString &line) { trace << line; });
        HeadlessApplication::ResetNestedDeliveries();
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());
    }
    void TearDown() override
    {
        // This check sits in TearDown, so it covers every test on this fixture, including the
        // probe in SetUp.
        EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0);
        driver.ClosePort();
    }

    std::optional<int> count()
    {
        QSignalSpy spy(&driver, &TSIV3LeseTreiber::BackupCardCountRead);
        driver.GetBackupCardCount();
        // Each helper returns nullopt when its signal does not come within the patience. count and
        // systemData also return nullopt when the signal reports failure.
        if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience) || !spy.at(0).at(0).toBool())
            return std::nullopt;
        return spy.at(0).at(1).toInt();
    }
    std::optional<Step> read(quint16 address)
    {
        QSignalSpy spy(&driver, &TSIV3LeseTreiber::BackupRecordRead);
        driver.ReadBackupCards(address);
        // A failed read still yields a Step, so the caller can see ok as false together with the
        // address the driver reports.
        if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience))
            return std::nullopt;
        const QList<QVariant> &a = spy.at(0);
        return Step{a.at(0).toBool(), a.at(1).toBool(), quint16(a.at(2).toUInt()), a.at(3).toByteArray()};
    }
    // As the readout window does: the count, then records until finished or
    // as many as counted. The addresses asked for go to requested.
    QList<QByteArray> readout(QList<int> &requested)
    {
        QList<QByteArray> records;
        const std::optional<int> max = count();
        EXPECT_TRUE(max.has_value());
        // Address 0 asks for the newest record, and each answer names the address to ask for next.
        quint16 address = 0;
        // The guard caps the loop at 1000 reads in case the driver never reports finished.
        for (int guard = 0; guard < 1000; ++guard) {
            requested << address;
            const std::optional<Step> step = read(address);
            EXPECT_TRUE(step && step->ok);
            if (!step || !step->ok)
                break;
            if (!step->record.isEmpty())
                records << step->record;
            address = step->address;
            // If the count failed, value_or(0) makes the size check true at once, and the loop
            // stops after the first step.
            if (step->finished || records.size() >= max.value_or(0))
                break;
        }
        return records;
    }
    std::optional<TPostenDaten> systemData(int block)
    {
        QSignalSpy spy(&driver, &TSIV3Treiber::SystemDataRead);
        // An empty TPostenDaten goes in, and the filled one comes back as the signal's third
        // argument.
        driver.ReadSystemData(block, TPostenDaten{});
        if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience) || !spy.at(0).at(0).toBool())
            return std::nullopt;
        return spy.at(0).at(2).value<TPostenDaten>();
    }

    SIStationSimulator station;
    TSIV3Treiber driver;
    QList<quint32> errors;
    QStringList dump, trace;
};

// Backup memory -------------------------------------------------------------

TEST(BackupCount, PointerIsAlignedDownToAWholeRecord)
{
    struct Case
    {
        int pointer, end, count;
    };
    const std::vector<Case> cases = {
        {256 + 128 * 9 + 40, 256 + 1152, 10},
        {256, 256, 1},
        {256 + 127, 256, 1},
        {384, 384, 2},
        // Below the first record: nothing, not a count from a wrapped subtraction.
        {100, 256, 0},
        {0, 256, 0},
    };
    for (const Case &c : cases) {
        quint16 end = 0;
        // The record count is the return value, and end is filled as an output parameter.
        EXPECT_EQ(TSIV3LeseTreiber::BackupCardCount(quint16(c.pointer), end), c.count) << c.pointer;
        EXPECT_EQ(end, c.end) << c.pointer;
    }
}

TEST_F(Station, PointerAnswerFromTheStation)
{
    QList<QByteArray> records;
    for (int i = 0; i < 10; ++i)
        records << card5(1000 + i, 3600 + 60 * i);
    station.setBackupMemory(records);
    // Ten records and a pointer of 1448 repeat the first BackupCount case: ten records, with the
    // last one at 1408.
    station.setBackupPointer(1448);
    driver.TraceEnabled = true;

    QSignalSpy spy(&driver, &TSIV3LeseTreiber::BackupPointerRead);
    driver.ReadBackupPointer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience));
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(1).toUInt(), 1448u);
    // The trace must hold these exact frames of the pointer exchange. On failure the whole trace
    // is printed.
    EXPECT_TRUE(trace.contains(QStringLiteral("L 02 74 10 00 10 05 A8 10 01 10 00 03"))) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("S 02 02 74 FF FF 10 01 03")));

    // After the pointer and the count, BackupEnd holds the start of the newest record.
    EXPECT_EQ(count(), 10);
    EXPECT_EQ(driver.BackupEnd, 1408);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Station, MemoryIsReadNewestFirstAndDecodedInTimeOrder)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> records;   // as written, oldest first
        int ring;
        QList<int> requested;
        QList<qint32> numbers;       // the cards, oldest first
    };
    // Linear: nine records from 256 up, the newest at 1280.
    QList<QByteArray> linear;
    // These five cards make 1 + 3 + 1 + 3 + 1 = 9 records, at 256, 384 and so on up to 1280.
    linear << card5(11, 3600) << card6(500001, 3700) << card5(12, 3800) << card6(500002, 3900) << card5(13, 4000);
    // Wrapped: a ring of six records written nine times; the first card 6 is
    // overwritten, the second lies across the wrap (block 0 at the top end,
    // blocks 6 and 7 above it and at 256).
    QList<QByteArray> wrapped;
    // Nine records written into six slots (256 to 896) fill them once and then overwrite the first
    // three. Card 500009 loses every block, so four cards remain.
    wrapped << card6(500009, 3500) << card5(21, 3600) << card6(500003, 3700) << card5(22, 3800) << card5(23, 3900);
    const std::vector<Case> cases = {
        {"linear", linear, 0, {0, 1152, 1024, 896, 768, 640, 512, 384, 256}, {11, 500001, 12, 500002, 13}},
        {"wrapped", wrapped, 6, {0, 384, 256, 896, 768, 640}, {21, 500003, 22, 23}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        station.setBackupMemory(c.records, c.ring);
        // CardList is cleared for each case, so the count check sees only this case's cards.
        driver.CardList.Clear();
        QList<int> requested;
        const QList<QByteArray> records = readout(requested);
        EXPECT_EQ(requested, c.requested);
        ASSERT_EQ(records.size(), c.requested.size());
        // The records arrive newest first, and the cards must come out oldest first; the growing
        // finish times check that order.
        driver.DecodeBackupCards(records);
        ASSERT_EQ(driver.CardList.Count(), c.numbers.size());
        qint32 finish = 0;
        for (int i = 0; i < driver.CardList.Count(); ++i) {
            const TControlCard &card = driver.CardList.Items(i);
            EXPECT_EQ(card.CardNumber, c.numbers.at(i)) << i;
            EXPECT_GT(card.FinishPunch.Time, finish) << i;
            finish = card.FinishPunch.Time;
            if (card.CardType == 6) {
                // Decoded from the byte the block starts at: the number inside
                // the block, the names and the punches are where they belong.
                EXPECT_EQ(card.Card6Number, card.CardNumber);
                EXPECT_EQ(card.StartNumber, 77);
                EXPECT_EQ(card.Surname, QStringLiteral("Muster"));
                EXPECT_EQ(card.PunchCount, 2);
                EXPECT_EQ(card.Punches[1].Code, 32);
                // Punch 1 was written at finish − 299 seconds, which in tenths is 10·(finish/10 −
                // 299). For example, a finish of 37000 gives 34010.
                EXPECT_EQ(card.Punches[1].Time, 10 * (card.FinishPunch.Time / 10 - 299));
            }
        }
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(Station, EmptyMemoryEndsAtOnce)
{
    station.setBackupMemory({});
    // With nothing stored, the count is 0 and the very first read reports finished with no record.
    EXPECT_EQ(count(), 0);
    const std::optional<Step> step = read(0);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->ok);
    EXPECT_TRUE(step->finished);
    EXPECT_TRUE(step->record.isEmpty());
    EXPECT_EQ(driver.LEDState, 0);
}

TEST_F(Station, Card6WithoutItsPunchBlocksGetsEmptyOnes)
{
    // The station wrote block 0 of the newest card 6 but not yet blocks 6 and 7.
    QList<QByteArray> records{card5(11, 3600), card6(500004, 3700, 5).first()};
    station.setBackupMemory(records);
    QList<int> requested;
    const QList<QByteArray> read = readout(requested);
    // The two records read are the card 5 and the lone block 0.
    ASSERT_EQ(read.size(), 2);
    driver.DecodeBackupCards(read);
    ASSERT_EQ(driver.CardList.Count(), 2);
    const TControlCard &card = driver.CardList.Items(1);
    EXPECT_EQ(card.CardType, 6);
    EXPECT_EQ(card.CardNumber, 500004);
    // The punch count of 5 is still taken, while each punch the card lacks is decoded from zero
    // bytes.
    EXPECT_EQ(card.PunchCount, 5);
    // Zero bytes hold no usable punch record.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(card.Punches[k].Code, 999) << k;
        EXPECT_EQ(card.Punches[k].Time, SITimeInvalidRecord) << k;
    }
}

TEST(BackupDecode, Card5WithoutTheCard6MarkStaysCard5)
{
    // A card 5 image: series 1, valid, bytes 4 to 7 no card 6 mark.
    QByteArray image = card5(65000, 3600);
    TSIV3LeseTreiber driver;
    // The leading zero byte stands in the place of the byte that records read from the station
    // carry before the image; the 129-byte records below show that byte.
    driver.DecodeBackupCards({QByteArray(1, '\0') + image});
    ASSERT_EQ(driver.CardList.Count(), 1);
    EXPECT_EQ(driver.CardList.Items(0).CardType, 5);
    EXPECT_EQ(driver.CardList.Items(0).CardNumber, 65000);
    // The finish of 3600 seconds comes back as 36000, in tenths.
    EXPECT_EQ(driver.CardList.Items(0).FinishPunch.Time, 36000);
}

TEST_F(Station, WrongRecordAnswersAreTriedAgain)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
    };
    const QByteArray image = card5(11, 3600);
    // The frame reader cuts a memory answer by its length byte: a short one
    // arrives whole and must not be taken as a record.
    const std::vector<Case> cases = {
        {"short", QByteArray("t") + char(10) + char(1) + char(0) + char(1) + char(0x55)},
        {"other command", QByteArray("q") + char(1) + char(0)},
        {"other address", recordAnswer(384, image)},
    };
    // The request below asks for 256, which holds card 11's image. The record at 384 holds another
    // card.
    station.setBackupMemory({image, card5(12, 3700), card5(13, 3800)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 't' count taken before the request shows exactly one new request, then exactly one
        // more after the wrong answer.
        const int before = station.commandCount('t');
        // While the simulator is silent, the raw frame sent below is the only answer the driver
        // gets to its first request.
        station.setSilent(true);
        QSignalSpy spy(&driver, &TSIV3LeseTreiber::BackupRecordRead);
        driver.ReadBackupCards(256);
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.commandCount('t') == before + 1; }, kPatience));
        station.sendRaw(frame(c.answer));
        // Once it answers again, the simulator serves the driver's retry with the right record.
        station.setSilent(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience));
        EXPECT_TRUE(spy.at(0).at(0).toBool());
        const QByteArray record = spy.at(0).at(3).toByteArray();
        // 129 bytes: one byte ahead of the 128-byte image.
        ASSERT_EQ(record.size(), 129);
        EXPECT_EQ(record.mid(1), image);
        EXPECT_TRUE(QTest::qWaitFor([&] { return station.commandCount('t') == before + 2; }, kPatience));
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Station, FiveSilentTriesAbortWithAReadError)
{
    station.setBackupMemory({card5(11, 3600)});
    station.setSilent(true);
    // A 200 ms reply timeout keeps five silent tries well inside the patience.
    driver.Timeouts.LongReplyMs = 200;
    const std::optional<Step> step = read(256);
    ASSERT_TRUE(step);
    EXPECT_FALSE(step->ok);
    // The failed step reports the same address that was asked for.
    EXPECT_EQ(step->address, 256);
    // Each silent try closed the port; the next one opened it again.
    // Five times "nicht bereit", then the read error. The owner reads
    // LastError when a message arrives, so the last two may both show the read error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() >= 6; }, kPatience));
    EXPECT_EQ(errors.size(), 6);
    EXPECT_GE(errors.count(4), 4);
    EXPECT_EQ(errors.last(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return station.commandCount('t') == 5; }, kPatience));
}

TEST_F(Station, AnAddressBelowTheMemoryDoesNotWrapRound)
{
    struct Case
    {
        const char *name;
        quint16 end;
        bool finished;
        quint16 next;
    };
    // The station answers the newest record at address 64, below the memory.
    const std::vector<Case> cases = {
        {"end known: the ring goes on at the top", 1408, false, 1408},
        {"end unknown: nothing more to read", 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting BackupEnd directly stands for what a count would have left. 1408 is the end
        // found for the ten-record memory above.
        driver.BackupEnd = c.end;
        const int before = station.commandCount('t');
        station.setSilent(true);
        QSignalSpy spy(&driver, &TSIV3LeseTreiber::BackupRecordRead);
        driver.ReadBackupCards(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.commandCount('t') == before + 1; }, kPatience));
        // The raw answer carries 64 as its address.
        station.sendRaw(frame(recordAnswer(64, card5(11, 3600))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience));
        station.setSilent(false);
        EXPECT_TRUE(spy.at(0).at(0).toBool());
        // With an end known, the next address is that end, 1408. With none, the readout is
        // finished and the next address is 0.
        EXPECT_EQ(spy.at(0).at(1).toBool(), c.finished);
        EXPECT_EQ(spy.at(0).at(2).toUInt(), c.next);
    }
}

// System data ---------------------------------------------------------------

TEST_F(Station, StationInfoFromBlock0)
{
    struct Case
    {
        const char *name;
        QByteArray software;
        int hardware;
        int version;
        quint32 serial, cpu;
        bool info, timer, radio, clock;
    };
    // In the 580 case these four bytes come back whole as both serial and CPU number. The other
    // two cases expect the upper 16 bits, 0x0001, as serial and the lower, 0xE240, as CPU number.
    const quint32 number = 0x0001E240;
    const std::vector<Case> cases = {
        {"version 580", "580", 0x87, 580, number, number, true, true, true, true},
        {"version 240", "240", 0x07, 240, 0x0001, 0xE240, false, true, true, true},
        {"no number", "5A0", 0x05, 240, 0x0001, 0xE240, false, true, false, true},
    };
    driver.TraceEnabled = true;
    QSignalSpy notified(&driver, &TAESTreiber::WM_SISTATIONDATA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sim::SystemData data;
        data.serialNumber = number;
        data.function = 5;
        data.software = c.software;
        data.hardware = c.hardware;
        data.board = 0x32;
        data.memoryKB = 128;
        station.setSystemData(data);
        // SoftwareVersion is cleared before each read, so the check sees the value this read set.
        driver.SoftwareVersion = 0;
        const std::optional<TPostenDaten> info = systemData(0);
        ASSERT_TRUE(info);
        EXPECT_EQ(driver.SoftwareVersion, c.version);
        EXPECT_EQ(info->SoftwareText, QString::fromLatin1(c.software));
        EXPECT_EQ(info->SerialNumber, c.serial);
        EXPECT_EQ(info->CPUNumber, c.cpu);
        EXPECT_EQ(info->HardwareInfo, c.info);
        EXPECT_EQ(info->HasExtTimer, c.timer);
        EXPECT_EQ(info->HasRFModule, c.radio);
        EXPECT_EQ(info->HasRTClock, c.clock);
        EXPECT_EQ(info->BoardVersion, 2);
        EXPECT_EQ(info->MemoryKB, 128);
        EXPECT_EQ(info->StationFunction, 5);
        // The expected production date is the same in all three cases.
        EXPECT_EQ(SIDateTimeToDate(info->ProductionDate), QDate(2008, 3, 1));
    }
    // One WM_SISTATIONDATA is expected for each block-0 read.
    EXPECT_EQ(notified.count(), int(cases.size()));
    ASSERT_FALSE(dump.isEmpty());
    // The dump's last line is the block read in the last case.
    EXPECT_TRUE(dump.last().startsWith(QStringLiteral("$00h: 00 01 E2 40 05 35 41 30 08 03 01 05 32 80")))
        << dump.last().toStdString();
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Station, CurrentSettingAndSwitchOff)
{
    Sim::SystemData data;
    data.mode = 4;
    data.codeNumber = 200;
    data.autoSend = true;
    station.setSystemData(data);
    // With NotifyStationData off, reading system data must emit no WM_SISTATIONDATA, which the
    // count below checks.
    driver.NotifyStationData = false;
    QSignalSpy notified(&driver, &TAESTreiber::WM_SISTATIONDATA);

    QSignalSpy spy(&driver, &TSIV3Treiber::SystemDataRead);
    driver.ReadSystemBlock(1, TPostenDaten{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience));
    ASSERT_TRUE(spy.at(0).at(0).toBool());
    // Asked for block 1, the driver reports 13 as the block it read, and the setting lands in
    // Entries[1].
    EXPECT_EQ(spy.at(0).at(1).toInt(), 13);
    const auto entry = spy.at(0).at(2).value<TPostenDaten>().Entries[1];
    EXPECT_EQ(entry.Mode, 4);
    EXPECT_EQ(entry.CodeNumber, 200);
    EXPECT_TRUE(entry.AutoSend);
    EXPECT_FALSE(entry.Training);
    EXPECT_EQ(notified.count(), 0);

    // The simulator changes mode and code number, and a read of block 13 must show both in the
    // same entry.
    station.setMode(3, 31);
    const std::optional<TPostenDaten> again = systemData(13);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Entries[1].Mode, 3);
    EXPECT_EQ(again->Entries[1].CodeNumber, 31);

    QSignalSpy off(&driver, &TSIV3Treiber::StationSwitchedOff);
    driver.SwitchOffStation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !off.isEmpty(); }, kPatience));
    EXPECT_TRUE(off.at(0).at(0).toBool());
    EXPECT_TRUE(station.isSwitchedOff());
    // After switching off, the LED state is 0 and no error was raised.
    EXPECT_EQ(driver.LEDState, 0);
    EXPECT_TRUE(errors.isEmpty());

    // A station switched off answers nothing: the link's failure, not a read error.
    driver.Timeouts.LongReplyMs = 300;
    EXPECT_FALSE(systemData(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kPatience));
    EXPECT_EQ(errors, QList<quint32>{4});
}

TEST_F(Station, ThreeWrongBlockAnswersGiveAReadError)
{
    station.setSilent(true);
    QSignalSpy spy(&driver, &TSIV3Treiber::SystemDataRead);
    driver.ReadSystemData(0, TPostenDaten{});
    // The first 's' request is awaited before the wrong answers are sent, so they arrive as its
    // answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.commandCount('s') == 1; }, kPatience));
    // Answers for block 1 instead of block 0.
    const QByteArray wrong = frame(QByteArray("s") + char(10) + char(0x10) + QByteArray(14, '\x01'));
    // After the third wrong answer the read reports failure.
    station.sendRaw(wrong + wrong + wrong);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience));
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty() && station.commandCount('s') == 3; }, kPatience));
    EXPECT_EQ(errors, QList<quint32>{1});
    // Exactly three requests are made, and the single error is 1, the same value as the read error
    // in the silent-tries test.
    EXPECT_EQ(station.commandCount('s'), 3);
}

TEST(StationFunction, Names)
{
    struct Case
    {
        int function;
        char mode;
        const char *text;
    };
    // For function 7 the text depends on the mode: 'M' gives Master-Station and 'S' gives Normale
    // Station. Function 0 with 'M' also gives Master-Station.
    const std::vector<Case> cases = {
        {1, 'M', "Normale Station"}, {4, 'M', "Normale Station"}, {2, 'S', "Thermo-Drucker"},
        {3, 'S', "Time Master"},     {5, 'S', "Master-Station"},  {7, 'M', "Master-Station"},
        {7, 'S', "Normale Station"}, {0, 'M', "Master-Station"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSIV3Treiber::StationFunctionText(c.function, c.mode), QString::fromUtf8(c.text))
            << c.function << c.mode;
}
} // namespace
