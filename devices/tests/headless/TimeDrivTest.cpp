// The timing-device drivers between the port and the window: cutting records
// from what arrives, errors, hand-entered times, settings and the connection.
#include "devices/AlgeDriv.h"
#include "devices/ReiDriv.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "testing/HeadlessApplication.h"
#include "testing/TestSupport.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Upper bound for anything the device should do; only reached when a test fails.
constexpr int kPatience = 10000;

// A window of a timing driver: takes the times on WM_TIMERECORD, oldest
// first, and notes the errors it is told of.
struct Owner
{
    explicit Owner(TTimeTreiber &driver, bool handlesErrors = true)
    {
        driver.OwnerHandlesErrors = handlesErrors;
        QObject::connect(&driver, &TTimeTreiber::WM_TIMERECORD, [this, &driver] {
            while (auto time = driver.TimePunchList.TakeFirst())
                times.push_back(*time);
        });
        QObject::connect(&driver, &TTimeTreiber::WM_TIMEERROR, [this, &driver] { errors << driver.LastError; });
        QObject::connect(&driver, &TTimeTreiber::ErrorMessage, [this](const QString &text) { messages << text; });
    }
    std::vector<qint32> bibs() const
    {
        std::vector<qint32> out;
        for (const TTimeOnlineStempel &t : times)
            out.push_back(t.Bib);
        return out;
    }
    std::vector<TTimeOnlineStempel> times;
    QList<quint32> errors;
    QStringList messages;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Hands the chunks to the driver as separate receive events.
void receive(TTimeTreiber &driver, const QList<QByteArray> &chunks)
{
    for (const QByteArray &chunk : chunks) {
        driver.ComPortReceiveData(chunk);
        settle();
    }
}

QByteArray rei(int bib) { return TimeLineSimulator::rei2Line(bib, 1, 360000 + bib); }
QByteArray alge(int bib) { return TimeLineSimulator::algeLine(0, bib, 1, 360000 + bib); }

struct CutCase
{
    const char *name;
    QList<QByteArray> chunks;   // one receive event each
    std::vector<qint32> bibs;   // start numbers of the times that arrive
    int readErrors;
};

void PrintTo(const CutCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string cutName(const ::testing::TestParamInfo<CutCase> &info)
{
    return info.param.name;
}

class REICutting : public ::testing::TestWithParam<CutCase>
{
protected:
    TempHome home;
};

TEST_P(REICutting, LosesNoWholeRecord)
{
    const CutCase &c = GetParam();
    TREITreiber driver;
    Owner owner(driver);
    receive(driver, c.chunks);
    EXPECT_EQ(owner.bibs(), c.bibs);
    EXPECT_EQ(owner.errors.size(), c.readErrors) << owner.errors.size();
    for (quint32 e : owner.errors)
        EXPECT_EQ(e, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, REICutting,
    ::testing::Values(
        CutCase{"OneRecord", {rei(1)}, {1}, 0},
        CutCase{"NoiseBeforeARecordIsDropped", {"abc 12" + rei(1)}, {1}, 0},
        CutCase{"SplitOverTwoReceiveEvents", {rei(1).left(20), rei(1).mid(20)}, {1}, 0},
        CutCase{"SplitByteByByte", [] { QList<QByteArray> l; for (char c : rei(1)) l << QByteArray(1, c); return l; }(), {1}, 0},
        CutCase{"StrayLineEndsBetweenRecords", {rei(1) + "\r\n\r\n\x01" + rei(2)}, {1, 2}, 0},
        CutCase{"NoiseBetweenRecords", {rei(1) + "xyz\x05\x1f" + rei(2) + rei(3)}, {1, 2, 3}, 0},
        CutCase{"ARecordThatLostAByteLeavesTheNextWhole", {QByteArray(rei(1)).remove(30, 1) + rei(2)}, {2}, 1},
        CutCase{"ARecordWithAByteTooManyLeavesTheNextWhole", {QByteArray(rei(1)).insert(30, 'x') + rei(2)}, {2}, 1},
        CutCase{"ACutOffRecordLeavesTheNextWhole", {rei(1).left(25), rei(2)}, {2}, 1},
        CutCase{"AStrayStartByteBeforeARecord", {QByteArray(1, REI::DLE) + rei(1) + rei(2)}, {1, 2}, 1},
        CutCase{"AStatusRecordIsCutButNotUnderstood", {QByteArray(1, REI::DC2) + QByteArray(17, '1') + "\r\n" + rei(1)}, {1}, 1},
        CutCase{"Position30NotZeroIsDroppedSilently", {TimeLineSimulator::rei2Line(1, 1, 1000, '5') + rei(2)}, {2}, 0}),
    cutName);

class ALGECutting : public ::testing::TestWithParam<CutCase>
{
protected:
    TempHome home;
};

TEST_P(ALGECutting, ResynchronisesAtTheNextCR)
{
    const CutCase &c = GetParam();
    TAlgeTreiber driver;
    Owner owner(driver);
    receive(driver, c.chunks);
    EXPECT_EQ(owner.bibs(), c.bibs);
    EXPECT_EQ(owner.errors.size(), c.readErrors);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ALGECutting,
    ::testing::Values(
        CutCase{"OneRecord", {alge(1)}, {1}, 0},
        CutCase{"SplitOverTwoReceiveEvents", {alge(1).left(9), alge(1).mid(9)}, {1}, 0},
        CutCase{"AStrayByteBeforeARecord", {"x" + alge(1) + alge(2)}, {1, 2}, 1},
        CutCase{"StrayByteOnItsOwnEvent", {alge(1), "x", alge(2) + alge(3)}, {1, 2, 3}, 1},
        CutCase{"BlanksAndLineFeedsBeforeARecordAreDropped", {alge(1) + "\n" + alge(2) + "  " + alge(3)}, {1, 2, 3}, 0},
        CutCase{"NoiseLineBetweenRecords", {alge(1) + "garbage\r" + alge(2)}, {1, 2}, 1},
        CutCase{"NoiseWithoutCRBetweenRecords", {alge(1) + "gar\x07" "bage" + alge(2)}, {1, 2}, 1},
        CutCase{"PrinterLinesAreReadErrors", {"P 1 2 3\r" + alge(1)}, {1}, 1},
        CutCase{"PrinterLineLongerThanARecord", {"P" + QByteArray(40, '-') + "\r" + alge(1)}, {1}, 1},
        CutCase{"ALineThatLostItsCRLeavesTheNextWhole", {alge(1).chopped(1) + alge(2)}, {2}, 1},
        CutCase{"ALineThatLostAByteLeavesTheNextWhole", {QByteArray(alge(1)).remove(12, 1) + alge(2)}, {2}, 1},
        CutCase{"AnEmptyLineIsAReadError", {alge(1) + "\r" + alge(2)}, {1, 2}, 1}),
    cutName);

TEST(ALGEDriver, CutsTheLinesOfItsDeviceType)
{
    TempHome home;
    for (int type : {1, 2}) {
        TAlgeTreiber driver;
        driver.DeviceType = quint8(type);
        Owner owner(driver);
        receive(driver, {TimeLineSimulator::algeLine(type, 0, 0, 1000) + "x" + TimeLineSimulator::algeLine(type, 0, 1, 2000)});
        ASSERT_EQ(owner.times.size(), 2u) << type;
        EXPECT_EQ(owner.times[0], (TTimeOnlineStempel{quint8(type == 1 ? 1 : 2), -1, -1, 1000}));
        EXPECT_EQ(owner.times[1], (TTimeOnlineStempel{2, -1, -1, 2000}));
        EXPECT_EQ(owner.errors.size(), 1);
    }
}

// Two damaged lines in a row on an ALGE S3: a line cut off after its eight
// blanks, then one that lost the first digit of its hour. Cut at the CR, the
// tail looks like a line whose hour starts with a blank: a read error, never
// the time 0:28:16.8 nor a finish without a time. The next line is whole.
TEST(ALGEDriver, TwoDamagedLinesInARowAreOneReadError)
{
    TempHome home;
    const qint32 sent = 6 * 36000 + 28 * 600 + 16 * 10 + 8;
    const QByteArray line = TimeLineSimulator::algeLine(2, 0, 1, sent);
    ASSERT_EQ(line.mid(8, 11), "06:28:16.87");
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        int readErrors;
    };
    const std::vector<Case> cases = {
        {"cut-off line, then a line without its first digit",
         {QByteArray(8, ' '), QByteArray(line).remove(8, 1), TimeLineSimulator::algeLine(2, 0, 1, sent + 10)}, 1},
        {"line without its first digit alone", {QByteArray(line).remove(8, 1) + TimeLineSimulator::algeLine(2, 0, 1, sent + 10)}, 1},
        {"line with a byte too many in its time", {QByteArray(line).insert(12, 'x') + TimeLineSimulator::algeLine(2, 0, 1, sent + 10)}, 1},
        {"line with a digit too many in its hour", {QByteArray(line).insert(9, '1') + TimeLineSimulator::algeLine(2, 0, 1, sent + 10)}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAlgeTreiber driver;
        driver.DeviceType = 2;
        Owner owner(driver);
        receive(driver, c.chunks);
        ASSERT_EQ(owner.times.size(), 1u);
        EXPECT_EQ(owner.times[0], (TTimeOnlineStempel{2, -1, -1, sent + 10}));
        EXPECT_EQ(owner.errors, QList<quint32>(c.readErrors, 1u));
    }
}

// The base cuts by the lengths the device driver gives: bytes that cannot
// start a record are skipped, a record waits for its last byte, and a start
// byte of unknown length takes the rest of what has arrived.
class HashDriver : public TTimeTreiber
{
public:
    using TTimeTreiber::TTimeTreiber;
    QList<QByteArray> parsed;

protected:
    bool IsRecordStart(quint8 byte) override { return byte == '#' || byte == '?'; }
    int FixedRecordLength(quint8 byte) override { return byte == '#' ? 4 : 0; }
    void ParseRecord(const QByteArray &record) override
    {
        if (record.startsWith('?'))
            ReportError(ErrRead, record);
        else
            parsed << record;
    }
};

TEST(TimeTreiber, CutsByTheDeviceDriversLengths)
{
    TempHome home;
    HashDriver driver;
    Owner owner(driver);
    receive(driver, {"xx#ab", "c#de", "fyy?rest#ghi"});
    EXPECT_EQ(driver.parsed, (QList<QByteArray>{"#abc", "#def"}));
    EXPECT_EQ(owner.errors, QList<quint32>{1});
    EXPECT_TRUE(driver.LineBuffer().isEmpty());
}

TEST(TimeTreiber, BuffersAreBoundedAndOverflowIsAReadError)
{
    TempHome home;
    {
        // Noise that never ends a line cannot pile up.
        TAlgeTreiber driver;
        Owner owner(driver);
        receive(driver, {QByteArray(TTimeTreiber::BufferSize, 'n'), QByteArray(10, 'n')});
        EXPECT_EQ(owner.errors, QList<quint32>{1});
        EXPECT_TRUE(driver.LineBuffer().isEmpty());
        receive(driver, {alge(7)});
        EXPECT_EQ(owner.bibs(), std::vector<qint32>{7});
    }
    {
        // A burst bigger than the buffers in one receive event loses nothing.
        TREITreiber driver;
        Owner owner(driver);
        QByteArray burst;
        std::vector<qint32> bibs;
        for (int bib = 1; bib <= 600; ++bib) {
            burst += rei(bib);
            bibs.push_back(bib);
        }
        ASSERT_GT(burst.size(), 3 * TTimeTreiber::BufferSize);
        receive(driver, {burst});
        EXPECT_EQ(owner.bibs(), bibs);
        EXPECT_TRUE(owner.errors.isEmpty());
    }
}

TEST(TimeTreiber, ErrorTextsBeginWithTheDeviceName)
{
    TempHome home;
    TREITreiber rei;
    EXPECT_EQ(rei.ErrorText(1, {}), "MicroGate-REI2: Lesefehler");
    EXPECT_EQ(rei.ErrorText(2, {}), "MicroGate-REI2: Gerät nicht bereit");
    EXPECT_EQ(rei.ErrorText(7, {}), "MicroGate-REI2: Allgemeiner Fehler, Code: 7");
    TAlgeTreiber alge;
    EXPECT_EQ(alge.ErrorText(1, {}), "Time taking driver: Lesefehler");
}

TEST(TimeTreiber, HandTimesArriveAsRecordsOfTheDevice)
{
    TempHome home;
    TREITreiber rei;
    Owner reiOwner(rei);
    rei.InjectRecord(1, 42, 1000);
    rei.InjectRecord(2, 43, 2000);
    settle();
    ASSERT_EQ(reiOwner.times.size(), 2u);
    EXPECT_EQ(reiOwner.times[0], (TTimeOnlineStempel{101, 42, -1, 1000}));
    EXPECT_EQ(reiOwner.times[1], (TTimeOnlineStempel{102, 43, 255, 2000}));

    TAlgeTreiber alge;
    Owner algeOwner(alge);
    // Also while the port is closed (after a "not ready" or while its settings are edited).
    alge.ClosePort();
    ASSERT_FALSE(alge.IdleDispatch());
    alge.InjectRecord(1, 42, 1000);
    alge.DeviceType = 2;
    alge.InjectRecord(1, 42, 2000);
    settle();
    ASSERT_EQ(algeOwner.times.size(), 2u);
    EXPECT_EQ(algeOwner.times[0], (TTimeOnlineStempel{1, 42, -1, 1000}));
    EXPECT_EQ(algeOwner.times[1], (TTimeOnlineStempel{2, -1, -1, 2000}));
    EXPECT_TRUE(algeOwner.errors.isEmpty());
}

TEST(TimeTreiber, EachDeviceKeepsItsSettingsInItsOwnSection)
{
    TempHome home;
    const QString ini = AppFile(ProgramBaseName() + ".ini");
    {
        IniFile file(ini);
        file.WriteInteger("MicroGate-REI2", "V10Port", 3);
        file.WriteInteger("Time taking driver", "V10Port", 5);
        file.WriteInteger("Time taking driver", "V10Baudrate", 7);
        file.WriteInteger("Time taking driver", "Type", 3);
        file.UpdateFile();
    }
    TREITreiber reiDriver;
    TAlgeTreiber algeDriver;
    TREITreiber &rei = reiDriver;
    TAlgeTreiber &algeD = algeDriver;
    EXPECT_EQ(rei.ComPort->SettingsSection, "MicroGate-REI2");
    EXPECT_EQ(rei.ComPort->Settings.Port, 3);
    EXPECT_EQ(rei.ComPort->Settings.BaudRate, 6);
    EXPECT_EQ(algeD.ComPort->SettingsSection, "Time taking driver");
    EXPECT_EQ(algeD.ComPort->Settings.Port, 5);
    EXPECT_EQ(algeD.ComPort->Settings.BaudRate, 7);
    // Type 3 only comes from a hand-edited file; it reads lines as type 0 does.
    EXPECT_EQ(algeD.DeviceType, 3);
    Owner owner(algeD);
    receive(algeD, {alge(9)});
    EXPECT_EQ(owner.bibs(), std::vector<qint32>{9});

    algeD.DeviceType = 1;
    algeD.SaveDeviceSettings();
    EXPECT_EQ(IniFile(ini).ReadInteger("Time taking driver", "Type", -1), 1);
    EXPECT_EQ(TAlgeTreiber().DeviceType, 1);
    EXPECT_EQ(IniFile(ini).ReadInteger("MicroGate-REI2", "Type", -1), -1);
}

TEST(TimeTreiber, APortThatDoesNotOpenIsToldWithItsCauseAndEndsTheAction)
{
    TempHome home;
    TREITreiber driver;
    driver.ComPort->Settings.Device = home.file("no-such-device");
    Owner owner(driver);
    EXPECT_THROW(driver.InitDevice(), SilentAbort);
    // The port and why it stays shut.
    EXPECT_EQ(owner.messages, QStringList{QString::fromUtf8("MicroGate-REI2: Schnittstelle nicht bereit (%1: Gerät nicht "
                                                            "vorhanden)")
                                              .arg(driver.ComPort->Settings.Device)});
    EXPECT_EQ(driver.LEDState(), 1);
    EXPECT_TRUE(driver.IdleDispatch());
    EXPECT_EQ(driver.TimeReplyTimeout, 5);
}

// Another program's lock file holds the port: the message says whose file
// it is and whether its process runs.
TEST(TimeTreiber, APortHeldByAnotherProgramsLockFileNamesTheFile)
{
    TempHome home;
    TimeLineSimulator device{TimeLineSimulator::Device::ALGE, 0};
    ASSERT_TRUE(device.isOpen());
    HeldPortLock held(device.devicePath());
    ASSERT_TRUE(held.ready()) << held.problem();
    TAlgeTreiber driver;
    driver.ComPort->Settings.Device = device.devicePath();
    Owner owner(driver);
    EXPECT_THROW(driver.InitDevice(), SilentAbort);
    const QString user = driver.ComPort->RefusingLock() ? driver.ComPort->RefusingLock()->Owner : QString();
    EXPECT_EQ(owner.messages, QStringList{QString::fromUtf8("Time taking driver: Schnittstelle nicht bereit (%1, "
                                                            "gesperrt durch die Sperrdatei %2 des Benutzers %3, "
                                                            "Prozess %4)")
                                              .arg(device.devicePath(), held.file(), user)
                                              .arg(held.pid())});
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(driver.LEDState(), 1);
}

// A port another window of this same program holds: said so, not as a
// stranger's lock file with this program's own process.
TEST(TimeTreiber, APortHeldByAnotherWindowOfThisProgramSaysSo)
{
    TempHome home;
    TimeLineSimulator device{TimeLineSimulator::Device::ALGE, 0};
    ASSERT_TRUE(device.isOpen());
    TAlgeTreiber first;
    first.ComPort->Settings.Device = device.devicePath();
    first.InitDevice();
    ASSERT_EQ(first.LEDState(), 0);
    TAlgeTreiber second;
    second.ComPort->Settings.Device = device.devicePath();
    Owner owner(second);
    EXPECT_THROW(second.InitDevice(), SilentAbort);
    EXPECT_EQ(owner.messages,
              QStringList{QString::fromUtf8("Time taking driver: Schnittstelle nicht bereit (%1, von einem anderen "
                                            "Fenster dieses Programms belegt)")
                              .arg(device.devicePath())});
    EXPECT_EQ(second.LEDState(), 1);
}

// A device unplugged: the port goes away under the driver. The lamp turns
// red, and the error names the port, for the owner that handles errors as
// for the user; times received before stay for the owner.
TEST(TimeTreiber, ADeviceThatGoesAwayIsNotReadyAndNamesItsPort)
{
    TempHome home;
    for (const bool ownerHandles : {true, false}) {
        SCOPED_TRACE(ownerHandles ? "owner handles errors" : "the user is told");
        auto device = std::make_unique<TimeLineSimulator>(TimeLineSimulator::Device::ALGE, 0);
        ASSERT_TRUE(device->isOpen());
        const QString path = device->devicePath();
        TAlgeTreiber driver;
        Owner owner(driver, ownerHandles);
        driver.ComPort->Settings.Device = path;
        driver.InitDevice();
        ASSERT_TRUE(driver.ComPort->Connected());
        device->sendRaw(alge(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.times.size() == 1; }, kPatience));
        device.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.LastError != 0; }, kPatience));
        QTest::qWait(20);
        EXPECT_EQ(driver.LastError, 2u);
        EXPECT_TRUE(driver.LastErrorText.startsWith("Time taking driver: Gerät nicht bereit (" + path))
            << driver.LastErrorText.toStdString();
        EXPECT_EQ(owner.errors, ownerHandles ? QList<quint32>{2} : QList<quint32>{});
        EXPECT_EQ(owner.messages, ownerHandles ? QStringList{} : QStringList{driver.LastErrorText});
        EXPECT_FALSE(driver.ComPort->Connected());
        EXPECT_EQ(driver.LEDState(), 1);
        EXPECT_EQ(owner.bibs(), std::vector<qint32>{1});
    }
}

// Against the line simulator on a real pseudo-terminal.
class TimeOnLine : public ::testing::Test
{
protected:
    void SetUp() override { HeadlessApplication::ResetNestedDeliveries(); }
    // Restarts, init exchanges and timeouts included, the driver never runs
    // an event loop of its own.
    void TearDown() override { EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0); }
    void open(TTimeTreiber &driver)
    {
        ASSERT_TRUE(device.isOpen());
        driver.ComPort->Settings.Device = device.devicePath();
        ASSERT_NO_THROW(driver.InitDevice()) << PortNotOpened(*driver.ComPort);
        ASSERT_TRUE(driver.ComPort->Connected()) << PortNotOpened(*driver.ComPort);
    }
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kPatience); }

    TempHome home;
    TimeLineSimulator device{TimeLineSimulator::Device::ALGE, 0};
};

TEST_F(TimeOnLine, ReadErrorsReachTheOwnerWhenItHandlesThem)
{
    TAlgeTreiber driver;
    Owner owner(driver);
    open(driver);
    EXPECT_EQ(driver.LEDState(), 0);
    device.sendRaw(alge(1) + "noise\r" + alge(2));
    ASSERT_TRUE(waitFor([&] { return owner.times.size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return owner.errors.size() == 1; }));
    EXPECT_EQ(owner.errors, QList<quint32>{1});
    EXPECT_EQ(driver.LastError, 1u);
    EXPECT_TRUE(owner.messages.isEmpty());
    EXPECT_TRUE(driver.ComPort->Connected());
}

// Without an owner that handles errors the user is told and the driver
// restarts the connection, but only after the times received before the
// restart have reached the owner.
TEST_F(TimeOnLine, ARestartAfterAReadErrorLosesNoTimeAlreadyReceived)
{
    TAlgeTreiber driver;
    Owner owner(driver, false);
    open(driver);
    device.sendRaw(alge(1) + "noise\r" + "more noise\r" + alge(2));
    ASSERT_TRUE(waitFor([&] { return owner.times.size() == 2 && !owner.messages.isEmpty(); }));
    EXPECT_EQ(owner.bibs(), (std::vector<qint32>{1, 2}));
    EXPECT_EQ(owner.messages, QStringList{"Time taking driver: Lesefehler"});
    ASSERT_TRUE(waitFor([&] { return driver.ComPort->Connected() && driver.IdleDispatch(); }));
    EXPECT_EQ(driver.LEDState(), 0);
    device.sendRaw(alge(3));
    ASSERT_TRUE(waitFor([&] { return owner.times.size() == 3; }));
    EXPECT_EQ(owner.times[2].Bib, 3);
    EXPECT_TRUE(owner.errors.isEmpty());
}

// A device with an init string: the first record after it is the answer, and
// no answer within the reply time closes the port as "not ready".
class InitDriver : public TTimeTreiber
{
public:
    using TTimeTreiber::TTimeTreiber;
    QByteArray answer;
    QList<QByteArray> parsed;

protected:
    QByteArray GetInitString() override { return "INIT\r"; }
    bool CheckInitAnswer(const QByteArray &a) override
    {
        answer = a;
        return a == "OK\r";
    }
    bool IsRecordStart(quint8 byte) override { return byte != '\r'; }
    int FixedRecordLength(quint8) override { return 3; }
    void ParseRecord(const QByteArray &record) override { parsed << record; }
};

TEST_F(TimeOnLine, TheInitStringIsAnsweredByTheFirstRecord)
{
    InitDriver driver;
    Owner owner(driver);
    device.setReply("OK\rT1\r");
    open(driver);
    EXPECT_TRUE(driver.InitPending());
    EXPECT_FALSE(driver.IdleDispatch());
    EXPECT_EQ(driver.TimeReplyTimeout, 2);
    ASSERT_TRUE(waitFor([&] { return !driver.InitPending(); }));
    EXPECT_EQ(device.received(), "INIT\r");
    EXPECT_EQ(driver.answer, "OK\r");
    EXPECT_TRUE(driver.IdleDispatch());
    EXPECT_EQ(driver.TimeReplyTimeout, 5);
    EXPECT_TRUE(owner.errors.isEmpty());
    EXPECT_TRUE(driver.ComPort->Connected());
    // What came behind the answer is the device's, not the answer's.
    device.setReply({});
    device.sendRaw("T2\r");
    ASSERT_TRUE(waitFor([&] { return driver.parsed.size() == 1; }));
    EXPECT_EQ(driver.parsed, QList<QByteArray>{"T2\r"});
}

TEST_F(TimeOnLine, AWrongOrMissingAnswerIsNotReady)
{
    {
        InitDriver driver;
        Owner owner(driver);
        device.setReply("NO\r");
        open(driver);
        ASSERT_TRUE(waitFor([&] { return !owner.errors.isEmpty(); }));
        EXPECT_EQ(owner.errors, QList<quint32>{2});
        EXPECT_EQ(driver.answer, "NO\r");
    }
    {
        InitDriver driver;
        Owner owner(driver, false);
        driver.WaitUnitMs = 20;
        device.setReply({});
        open(driver);
        ASSERT_TRUE(waitFor([&] { return !owner.messages.isEmpty(); }));
        EXPECT_EQ(owner.messages, QStringList{"Time taking driver: Gerät nicht bereit"});
        EXPECT_FALSE(driver.ComPort->Connected());
        EXPECT_EQ(driver.LEDState(), 1);
        EXPECT_EQ(driver.TimeReplyTimeout, 5);
        settle();
        // "Not ready" closes the port and leaves it closed.
        QTest::qWait(50);
        EXPECT_FALSE(driver.ComPort->Connected());
    }
}

// A port another window of this program holds: the refusal names that window
// by its name in the window list, as long as it holds the port; a holder
// without such a name keeps the general words.
TEST(TimeTreiber, APortHeldByAnotherWindowOfThisProgramNamesThatWindow)
{
    TempHome home;
    TimeLineSimulator device{TimeLineSimulator::Device::ALGE, 0};
    ASSERT_TRUE(device.isOpen());
    const QString path = device.devicePath();
    // The work windows give their name in the window list as WorkCaption.
    QObject finishWindow, readoutWindow;
    finishWindow.setProperty("WorkCaption", QStringLiteral("Zeitnahme (ALGE - ohne Chip-System)"));
    readoutWindow.setProperty("WorkCaption", QStringLiteral("SI-Karten lesen"));
    TAlgeTreiber finish(&finishWindow), readout(&readoutWindow), unnamed;
    Owner finishOwner(finish), readoutOwner(readout), unnamedOwner(unnamed);
    for (TAlgeTreiber *driver : {&finish, &readout, &unnamed})
        driver->ComPort->Settings.Device = path;
    const auto refused = [&](TAlgeTreiber &driver, Owner &owner) {
        owner.messages.clear();
        EXPECT_THROW(driver.InitDevice(), SilentAbort);
        EXPECT_EQ(driver.LEDState(), 1);
        return owner.messages.join(QLatin1Char('|')).toStdString();
    };
    const std::string byFinish = QString::fromUtf8("Time taking driver: Schnittstelle nicht bereit (%1, vom Fenster "
                                               "„Zeitnahme (ALGE - ohne Chip-System)“ dieses Programms belegt)")
                                 .arg(path)
                                 .toStdString();
    const std::string byReadout = QString::fromUtf8("Time taking driver: Schnittstelle nicht bereit (%1, vom Fenster "
                                                "„SI-Karten lesen“ dieses Programms belegt)")
                                  .arg(path)
                                  .toStdString();
    const std::string byUnnamed = QString::fromUtf8("Time taking driver: Schnittstelle nicht bereit (%1, von einem "
                                                "anderen Fenster dieses Programms belegt)")
                                  .arg(path)
                                  .toStdString();

    finish.InitDevice();
    ASSERT_EQ(finish.LEDState(), 0);
    EXPECT_EQ(refused(readout, readoutOwner), byFinish);
    EXPECT_EQ(refused(unnamed, unnamedOwner), byFinish);
    // The holder gives the port up: the next window opens it, and the
    // refusal names that one now.
    finish.ClosePort();
    readout.InitDevice();
    ASSERT_EQ(readout.LEDState(), 0);
    EXPECT_EQ(refused(finish, finishOwner), byReadout);
    readout.ClosePort();
    unnamed.InitDevice();
    ASSERT_EQ(unnamed.LEDState(), 0);
    EXPECT_EQ(refused(finish, finishOwner), byUnnamed);
}
} // namespace
