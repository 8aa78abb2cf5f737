// The SportIdent and timing-device finish windows, driven offscreen through
// their real drivers on pseudo-terminals: the station simulator (autosend
// punches, 'T' records, a start station, a readout station) and the ALGE and
// MicroGate line simulators, on an opened competition (zero time 10:00, the
// course 31, 32, 100, individual starts; runner 10 with card 500010,
// runner 20 with card 500020, runner 12 without a start time).
#include "finish/PXStempelDlg.h"
#include "finish/PXZielFinishSI.h"
#include "finish/PXZielFinishTT.h"

#include <QComboBox>

#include "controls/ControlsMessageService.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/OLWKDaten.h"
#include "core/TableHelpers.h"
#include "devices/AlgeDriv.h"
#include "platform/SilentAbort.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/RealMessageBoxes.h"
#include "testing/RecordedSounds.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kPatience = 15000;
// Card 6 numbers: the station's three bytes carry them as they are.
constexpr int CardA = 500010, CardB = 500020;

// The station's controls and state as the window's own.
#define TEST_ACCESS(T)                                                                                                 \
    using T::fld_StartNr;                                                                                              \
    using T::fld_CodeNr;                                                                                               \
    using T::ChildDBGrid;                                                                                              \
    using T::ChildDB;                                                                                                  \
    using T::btn_CancelTime;                                                                                           \
    TSIV3Treiber *&Treiber{m_station->Treiber};                                                                          \
    QLineEdit *&fld_IstCodeNr{m_station->fld_IstCodeNr};                                                                 \
    QLineEdit *&fld_IstMode{m_station->fld_IstMode};                                                                     \
    QLineEdit *&fld_IstAuto{m_station->fld_IstAuto};                                                                     \
    bool &StartPoint{m_station->StartPoint};                                                                             \
    std::unique_ptr<TFinishJournal> &Journal{m_journal};                                                               \
    void miSIRestartClick() { m_station->miSIRestartClick(); }
#define AUTO_ASSIGN_ACCESS                                                                                             \
    QToolButton *&btn_StopAutoAssign{m_station->btn_StopAutoAssign};                                                     \
    QToolButton *&btn_RestartAutoAssign{m_station->btn_RestartAutoAssign};                                               \
    QLineEdit *&fld_AnzNotassigned{m_station->fld_AnzNotassigned};                                                       \
    void BlinkTimerTimer() { m_station->BlinkTimerTimer(); }

class TTestSIForm : public TPXZielFinishSIForm
{
public:
    using TPXZielFinishSIForm::TPXZielFinishSIForm;
    TEST_ACCESS(TPXZielFinishSIForm);
};

class TTestPCSIForm : public TPXZielFinishPCSIForm
{
public:
    using TPXZielFinishPCSIForm::TPXZielFinishPCSIForm;
    TEST_ACCESS(TPXZielFinishPCSIForm);
    AUTO_ASSIGN_ACCESS
};

class TTestSISIForm : public TPXZielFinishSISIForm
{
public:
    using TPXZielFinishSISIForm::TPXZielFinishSISIForm;
    TEST_ACCESS(TPXZielFinishSISIForm);
    using TPXZielFinishSISIForm::cb_ZielzeitStempel;
};

class TTestAlgeSIForm : public TPXZielFinishAlgeSIForm
{
public:
    using TPXZielFinishAlgeSIForm::TPXZielFinishAlgeSIForm;
    TEST_ACCESS(TPXZielFinishAlgeSIForm);
    AUTO_ASSIGN_ACCESS
    int &StationCode{m_stationCode};
    QLineEdit *&fld_AnzZeiten{m_device->fld_AnzZeiten};
};

class TTestAlgeForm : public TPXZielFinishAlgeForm
{
public:
    using TPXZielFinishAlgeForm::TPXZielFinishAlgeForm;
    using TPXZielFinishAlgeForm::fld_StartNr;
    QComboBox *&fld_algeTyp{m_device->fld_algeTyp};
    QLineEdit *&fld_IstMode{m_device->fld_IstMode};
    void miTTRestartClick() { m_device->miTTRestartClick(); }
};

class TTestMGForm : public TPXZielFinishMGForm
{
public:
    using TPXZielFinishMGForm::TPXZielFinishMGForm;
};

// An online punch record without its CRC: code, card number, seconds of the
// day; a station error mark when errorMark is set.
QByteArray punchRecord(char kind, int code, qint32 card, int seconds, bool errorMark = false)
{
    const int pm = seconds >= 43200 ? 1 : 0;
    const int half = seconds % 43200;
    QByteArray r;
    for (int b : {int(kind), ((code >> 8) << 6) | (1 << 1) | pm, code & 0xFF, (card >> 16) & 0xFF, (card >> 8) & 0xFF,
                  card & 0xFF, 0, errorMark ? 0xFF : (half >> 8) & 0xFF, errorMark ? 0xEE : half & 0xFF, 0})
        r += char(b);
    return r;
}

int secondsAt(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

class FinishDeviceForms : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram([] {}, {.mainWindow = false, .zeroTime = 10 * WKZeitHour}));
        addFinishCourse();
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", CardA},
                      {"Name", "Berger"}, {"Vorname", "Anna"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 20}, {"Start1", 1200}, {"SIKartenNr1", CardB},
                      {"Name", "Huber"}, {"Vorname", "Max"}});
        add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 12}, {"Name", "Ried"}, {"Vorname", "Eva"}});
        add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"StartNr", 45}, {"Start1", 900}, {"Name", "Moser"}, {"Vorname", "Uli"}});
        SetClock([this] { return now; });
        ASSERT_TRUE(station.isOpen());
        // Every slot of the finish windows and the timing devices are on the simulators' lines.
        for (int slot = 1; slot <= 5; ++slot)
            setDevice(QStringLiteral("ComPort%1").arg(slot), station.devicePath());
        // Never the machine's own serial ports: a timing test puts its line simulator here.
        for (const char *section : {"Time taking driver", "MicroGate-REI2"})
            setDevice(QLatin1String(section), QStringLiteral("/nonexistent/pendrix-test-line"));
    }
    void TearDown() override
    {
        delete form.data();
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    static void setDevice(const QString &section, const QString &path)
    {
        SerialPort port;
        port.SettingsSection = section;
        port.LoadPortSettings();
        port.Settings.Device = path;
        port.SavePortSettings();
    }
    void autosend(int mode, int code, bool on = true)
    {
        SIStationSimulator::SystemData data;
        data.mode = mode;
        data.codeNumber = code;
        data.autoSend = on;
        station.setSystemData(data);
    }
    template <typename T> T *open()
    {
        form = TChildFormAllg::Create<T>(nullptr, nullptr);
        if (form)
            form->show();
        return static_cast<T *>(form.data());
    }
    // The station has answered the window's start.
    template <typename T> bool started(T *f)
    {
        const bool done = QTest::qWaitFor(
            [&] { return !f->fld_IstAuto->text().isEmpty() || !messages.texts().isEmpty(); }, kPatience);
        // A line another program's lock file holds closed: the box names the file.
        for (const QString &text : messages.texts())
            if (text.contains(QStringLiteral("Sperrdatei")))
                ADD_FAILURE() << text.toStdString();
        return done;
    }
    QList<TFinishRecord> journal()
    {
        QList<TFinishRecord> records;
        Table log(WKDaten().WKFolder, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            records.append(TFinishJournal::RecordOf(log));
        return records;
    }
    bool journalHas(int count)
    {
        return QTest::qWaitFor([&] { return journal().size() >= count; }, kPatience) && journal().size() == count;
    }
    int teiln(int id, const char *field) { return RowValue(WKDaten().WKFolder, "Teiln", "IdNr", id, field).toInt(); }
    void space(QWidget *control)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(control, &key);
    }
    // Another workstation writing: this test program started again as the
    // lock holder of the finish window's tests, with the competition's write
    // lock until its input is closed.
    static void holdWriteLock(QProcess &holder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_HOLD_WRITE_LOCK", "-1 " + Database::open(WKDaten().WKFolder).filePath());
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(holder.waitForReadyRead(kPatience));
        ASSERT_EQ(holder.readLine().trimmed(), "held");
    }

    SIStationSimulator station;
    QDateTime now{QDate(2024, 9, 15), QTime(10, 30, 0)};
    QPointer<TChildFormAllg> form;
};

TEST_F(FinishDeviceForms, SIWindowTakesEveryPunchAsATimeAtItsTimingPoint)
{
    autosend(4, 100);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    EXPECT_EQ(f->fld_IstCodeNr->text(), "100");
    EXPECT_EQ(f->fld_IstMode->text(), "P100");
    EXPECT_FALSE(f->StartPoint);
    EXPECT_EQ(f->StatusText(1), "Online");
    EXPECT_EQ(f->Treiber->LEDState, 0);
    EXPECT_TRUE(f->windowTitle().startsWith("Zeitnahme (SPORTident - ohne Chip-System) - /dev/"));
    EXPECT_FALSE(f->fld_CodeNr->isVisible());

    // Two punches, an error mark and a punch before the zero time (the next day).
    RecordedSounds sounds;
    station.sendPunch(punchRecord('S', 100, 555, secondsAt(10, 30, 0)));
    station.sendPunch(punchRecord('S', 100, 556, secondsAt(10, 30, 1)));
    station.sendPunch(punchRecord('S', 100, 557, secondsAt(10, 30, 2), true));
    station.sendPunch(punchRecord('S', 100, 558, secondsAt(9, 0, 0)));
    ASSERT_TRUE(journalHas(3));
    QList<std::pair<int, int>> got;
    for (const TFinishRecord &r : journal())
        got.append({r.zeit, r.siCnt});
    EXPECT_EQ(got, (QList<std::pair<int, int>>{{18000, 65}, {18010, 65}, {23 * WKZeitHour, 65}}));
    for (const TFinishRecord &r : journal()) {
        EXPECT_EQ(r.codeNr, 100);
        EXPECT_EQ(r.startNr, -1);
    }
    EXPECT_EQ(sounds.types.count(SoundType::Standard), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->SIDevice()->Feed->Count() == 0; }, kPatience));

    // A start station: code 1 and SICnt 73; a preset start number gets its start time.
    autosend(3, 31);
    f->miSIRestartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->StartPoint; }, kPatience));
    EXPECT_EQ(f->fld_IstMode->text(), SIStationModeText(3));
    station.sendPunch(punchRecord('S', 31, 559, secondsAt(10, 2, 0)));
    ASSERT_TRUE(journalHas(4));
    EXPECT_EQ(journal().value(3).codeNr, 1);
    EXPECT_EQ(journal().value(3).siCnt, 73);
    f->fld_StartNr->setText("12");
    station.sendPunch(punchRecord('S', 31, 560, secondsAt(10, 3, 0)));
    ASSERT_TRUE(journalHas(5));
    EXPECT_EQ(journal().value(4).startNr, 12);
    EXPECT_EQ(journal().value(4).siCnt, 73 | 256);
    EXPECT_EQ(teiln(3, "Start1"), 1800);
    EXPECT_TRUE(f->fld_StartNr->text().isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A station port that is not there: the window says so once, with the port
// and the way on, and stays offline (it does not try the port again to
// listen only, which would say it a second time).
TEST_F(FinishDeviceForms, AStationPortThatDoesNotOpenIsToldOnce)
{
    const QString path = QStringLiteral("/nonexistent/pendrix-ttyUSB0");
    setDevice(QStringLiteral("ComPort1"), path);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts().isEmpty(); }, kPatience));
    QTest::qWait(500); // a second box would have come by now
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(" | ").toStdString();
    const QString box = messages.texts()[0];
    EXPECT_TRUE(box.startsWith("SI-Station nicht bereit (Gerät nicht vorhanden)")) << box.toStdString();
    EXPECT_TRUE(box.contains("Versuchter Anschluss: " + path)) << box.toStdString();
    EXPECT_EQ(f->StatusText(1), "Offline");
    EXPECT_EQ(f->Treiber->LEDState, 1);
}

TEST_F(FinishDeviceForms, APunchThatCannotBeWrittenWaitsInTheQueueAndKeepsItsPlace)
{
    autosend(4, 100);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    RecordedSounds sounds;
    station.sendPunch(punchRecord('S', 100, 555, secondsAt(10, 30, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->StatusText(1).contains("nicht gespeichert"); }, kPatience));
    EXPECT_TRUE(f->StatusText(1).startsWith("Stempel Chip 555, Code 100, 10:30:00")) << f->StatusText(1).toStdString();
    EXPECT_TRUE(f->StatusText(1).contains("voll"));
    // In German, with how many wait.
    EXPECT_TRUE(f->StatusText(1).contains(" nicht gespeichert, 1 Zeit/Stempel wartet: von der Datenbank abgelehnt: voll"))
        << f->StatusText(1).toStdString();
    EXPECT_FALSE(f->StatusText(1).contains("engine error"));
    EXPECT_TRUE(sounds.types.contains(SoundType::Error));
    EXPECT_EQ(f->SIDevice()->Feed->Count(), 1);
    EXPECT_TRUE(journal().isEmpty());
    // Written again: the waiting punch goes first, with the next one behind it.
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
    station.sendPunch(punchRecord('S', 100, 556, secondsAt(10, 30, 5)));
    ASSERT_TRUE(journalHas(2)); // the failed write left nothing behind to be posted later
    EXPECT_EQ(journal().value(0).zeit, 18000);
    EXPECT_EQ(journal().value(1).zeit, 18050);

    // A punch that comes while a time is being inserted by hand waits for it.
    f->SIDevice()->Feed->Pause();
    station.sendPunch(punchRecord('S', 100, 557, secondsAt(10, 31, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->SIDevice()->Feed->Count() == 1; }, kPatience));
    QTest::qWait(50);
    EXPECT_EQ(journal().size(), 2);
    f->SIDevice()->Feed->Resume();
    ASSERT_TRUE(journalHas(3));
    EXPECT_EQ(journal().value(2).zeit, 18600);
}

TEST_F(FinishDeviceForms, AReadoutStationIsOnlyListenedTo)
{
    autosend(5, 10);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Treiber->LEDState == 3; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts().isEmpty(); }, kPatience));
    // The window's own notice, under the window's name (a short text is widened to it).
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().value(0).trimmed(), "Lesestationen sind hier nicht erlaubt.");
    EXPECT_EQ(f->fld_IstMode->text(), SIStationModeText(5));
    EXPECT_EQ(f->StatusText(1), "Nur Empfang möglich");
    // Its punches still come.
    station.sendPunch(punchRecord('S', 10, 555, secondsAt(10, 30, 0)));
    ASSERT_TRUE(journalHas(1));
    EXPECT_EQ(f->Treiber->LEDState, 3);

    // A station that does not send by itself is only listened to as well.
    autosend(4, 100, false);
    f->miSIRestartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 2; }, kPatience));
    EXPECT_EQ(messages.texts().value(1).trimmed(), "Diese Station ist nicht im Autosend-Modus.");
}

// A punch kept through a close is stored when the window opens again, and
// the station comes up only listened to: the status bar says both.
TEST_F(FinishDeviceForms, AfterARestartTheKeptPunchesAndTheStationStateAreBothSaid)
{
    autosend(5, 10);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Treiber->LEDState == 3; }, kPatience));
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    station.sendPunch(punchRecord('S', 10, 555, secondsAt(10, 30, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->SIDevice()->Feed->Count() == 1; }, kPatience));
    messages.answer(ModalResult::Yes);
    f->close();
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");

    f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(journalHas(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Treiber->LEDState == 3; }, kPatience));
    // Whichever came last, neither hides the other.
    QTest::qWait(300);
    const QString status = f->StatusText(1);
    EXPECT_TRUE(status.contains("1 Zeit/Stempel vom letzten Mal gespeichert")) << status.toStdString();
    EXPECT_TRUE(status.contains("Nur Empfang möglich")) << status.toStdString();
}

TEST_F(FinishDeviceForms, PCSIGivesTheOldestFreeTimeToTheCardAndHoldsPunchesWhileStopped)
{
    autosend(4, 100);
    auto *f = open<TTestPCSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    EXPECT_EQ(f->fld_CodeNr->text(), "100"); // the PC-clock times are taken at the station's point
    now = QDateTime(QDate(2024, 9, 15), QTime(10, 30, 0));
    space(f->ChildDBGrid);
    now = now.addSecs(1);
    space(f->ChildDBGrid);
    ASSERT_EQ(journal().size(), 2);
    station.sendPunch(punchRecord('S', 100, CardA, secondsAt(10, 30, 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().value(0).startNr == 10; }, kPatience));
    EXPECT_EQ(journal().value(0).siZeit, 18030);
    EXPECT_EQ(journal().value(1).startNr, -1);

    // STOP: ten punches wait, the counter shows them and blinks.
    f->btn_StopAutoAssign->click();
    for (int i = 0; i < 10; ++i)
        station.sendPunch(punchRecord('S', 100, 700000 + i, secondsAt(10, 40, i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fld_AnzNotassigned->text() == "10"; }, kPatience));
    EXPECT_TRUE(f->fld_AnzNotassigned->isVisible());
    const QColor first = f->fld_AnzNotassigned->palette().color(QPalette::Base);
    f->BlinkTimerTimer();
    EXPECT_NE(f->fld_AnzNotassigned->palette().color(QPalette::Base), first);
    EXPECT_EQ(journal().size(), 2);
    // START takes all ten in arrival order (in slices: the window answers between them).
    f->btn_RestartAutoAssign->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 12; }, kPatience)) << journal().size();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(journal().value(2 + i).siKartenNr, 700000 + i);
    EXPECT_FALSE(f->fld_AnzNotassigned->isVisible());
    EXPECT_EQ(f->fld_AnzNotassigned->text(), "0");
}

// A time typed by hand comes to the journal as it came to the desk: behind
// the presses that wait. With chips: one time assigned, another workstation
// holding the write lock (or not), two presses without a number, STOP, runner
// 20's punch held, "Zeit manuell einfügen" 10:30:30, the lock goes, START:
// runner 20 gets the oldest free time, 10:30:00, and the hand time is kept
// after the presses.
class HandTimeOrder : public FinishDeviceForms, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HandTimeOrder, AHandTimeGoesInBehindThePressesThatWaitAndAHeldPunchTakesTheOldestFreeTime)
{
    const bool locked = GetParam();
    autosend(4, 100);
    auto *f = open<TTestPCSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    f->Journal->Store(PCClockRecord(17400, 10, 100, now)); // 10:29:00
    ASSERT_EQ(teiln(1, "Ziel1"), 17400);

    // Another workstation writing (this test program again, with the lock until its input ends).
    QProcess holder;
    if (locked) {
        ASSERT_NO_FATAL_FAILURE(holdWriteLock(holder));
    }
    now = QDateTime(QDate(2024, 9, 15), QTime(10, 30, 0));
    space(f->ChildDBGrid);
    now = now.addSecs(1);
    space(f->ChildDBGrid);
    EXPECT_EQ(f->ClockFeed()->Count(), locked ? 2 : 0);
    f->btn_StopAutoAssign->click();
    station.sendPunch(punchRecord('S', 100, CardB, secondsAt(10, 30, 40)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fld_AnzNotassigned->text() == "1"; }, kPatience));
    WhenDialogOpens<TPXStempelForm>([](TPXStempelForm &d) {
        d.fld_CodeNr->setText("100");
        d.fld_CodeZeit->setText("10:30:30");
        d.btn_OK->click();
    });
    f->btn_InsertTimeClick();
    EXPECT_EQ(f->ClockFeed()->Count(), locked ? 3 : 0);
    if (locked) {
        EXPECT_EQ(journal().size(), 1); // nothing went past the lock, the hand time neither
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(kPatience));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->ClockFeed()->Count() == 0; }, kPatience));
    }
    f->btn_RestartAutoAssign->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return teiln(2, "Ziel1") != WKZeitNone; }, kPatience));

    EXPECT_EQ(teiln(2, "Ziel1"), 18000);
    QList<std::pair<int, int>> got; // time, start number
    for (const TFinishRecord &r : journal())
        got.append({r.zeit, r.startNr});
    EXPECT_EQ(got, (QList<std::pair<int, int>>{{17400, 10}, {18000, 20}, {18010, -1}, {18300, -1}}));
    EXPECT_EQ(journal().value(3).siCnt, FinishSource::Hand | FinishSource::CodeKnown);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutALock, HandTimeOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("BehindALock") : std::string("WithoutALock");
                         });

// A card punch and "Zuordnung löschen" on runner 10's 10:30:00, both behind
// another workstation's lock, are written in the order they came. A punch
// that comes while the command waits waits behind it: the time is freed
// first, and runner 20's punch takes it, the oldest free time, not 10:30:10.
// A punch that came before the command goes before it: runner 20 gets
// 10:30:10, the free time there was, as he would without the lock.
class CommandAndPunchOrder : public FinishDeviceForms, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CommandAndPunchOrder, ACardPunchWaitsBehindACommandWaitingForTheLock)
{
    const bool punchFirst = GetParam();
    autosend(4, 100);
    auto *f = open<TTestPCSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    const int assigned = f->Journal->Store(PCClockRecord(18000, 10, 100, now)).idNr; // 10:30:00
    f->Journal->Store(PCClockRecord(18100, -1, 100, now));                          // 10:30:10, free
    ASSERT_EQ(teiln(1, "Ziel1"), 18000);
    f->ChildDB->refresh();
    ASSERT_TRUE(f->ChildDB->locate(QStringLiteral("IdNr"), assigned));

    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(holdWriteLock(holder));
    const auto punch = [&] {
        station.sendPunch(punchRecord('S', 100, CardB, secondsAt(10, 30, 40)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->WaitingCount() == 1; }, kPatience));
    };
    if (punchFirst) {
        ASSERT_NO_FATAL_FAILURE(punch());
        QTest::qWait(300);
    }
    f->btn_CancelTime->click();
    ASSERT_TRUE(f->CommandWaiting());
    if (!punchFirst) {
        ASSERT_NO_FATAL_FAILURE(punch());
    }
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    // The feed's own retry may come first: the order is kept all the same.
    f->SIDevice()->Feed->Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->CommandWaiting() && f->WaitingCount() == 0; }, kPatience));

    EXPECT_EQ(teiln(1, "Ziel1"), WKZeitNone);
    EXPECT_EQ(teiln(2, "Ziel1"), punchFirst ? 18100 : 18000);
    QList<std::pair<int, int>> got; // time, start number
    for (const TFinishRecord &r : journal())
        got.append({r.zeit, r.startNr});
    EXPECT_EQ(got, punchFirst ? (QList<std::pair<int, int>>{{18000, -1}, {18100, 20}})
                              : (QList<std::pair<int, int>>{{18000, 20}, {18100, -1}}));
}

INSTANTIATE_TEST_SUITE_P(PunchBeforeOrAfterTheClick, CommandAndPunchOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("PunchBeforeTheClick") : std::string("PunchAfterTheClick");
                         });

// A start number typed into a free time while this window's own station
// gives that time to a card's runner: the number is refused, and the
// status bar names the station's punch, not another workstation.
TEST_F(FinishDeviceForms, ANumberRefusedForTheWindowsOwnPunchIsNotBlamedOnAnotherWorkstation)
{
    autosend(4, 100);
    auto *f = open<TTestPCSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    const int free = f->Journal->Store(PCClockRecord(18000, -1, 100, now)).idNr; // 10:30:00
    f->ChildDB->refresh();
    ASSERT_TRUE(f->ChildDB->locate(QStringLiteral("IdNr"), free));
    // The operator types runner 20 into the row ...
    f->ChildDB->edit();
    f->ChildDB->setValue(QStringLiteral("StartNr"), 20);
    // ... as runner 10's card punches at the station.
    station.sendPunch(punchRecord('S', 100, CardA, secondsAt(10, 30, 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Journal->Record(free).startNr == 10; }, kPatience));
    try {
        f->miPostClick();
    } catch (const SilentAbort &) {
    }
    EXPECT_EQ(f->Journal->Record(free).startNr, 10);
    EXPECT_EQ(teiln(2, "Ziel1"), WKZeitNone);
    EXPECT_EQ(f->StatusText(1), "Zuordnung nicht gespeichert: inzwischen durch einen Stempel an der Station dieses "
                                "Fensters vergeben – nochmals versuchen");
}

// The "Stempel" column shows every punch time, the one at the zero time too.
TEST_F(FinishDeviceForms, ThePunchColumnShowsAPunchAtTheZeroTime)
{
    autosend(4, 100);
    auto *f = open<TTestPCSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    const struct
    {
        int seconds; // of the day; the zero time is 10:00:00
        const char *shown;
    } cases[] = {
        {secondsAt(10, 0, 0), "10:00:00"},
        {secondsAt(10, 0, 1), "10:00:01"},
        {secondsAt(11, 15, 30), "11:15:30"},
    };
    int card = 710000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // No free time waits: the punch is stored waiting for one.
        const int count = int(journal().size());
        station.sendPunch(punchRecord('S', 100, ++card, c.seconds));
        ASSERT_TRUE(journalHas(count + 1));
        const TFinishRecord r = journal().value(count);
        EXPECT_EQ(r.siKartenNr, card);
        EXPECT_EQ(r.zeit, WKZeitNone);
        TDWTableModel *m = f->ChildDBGrid->tableModel();
        const int column = f->ChildDBGrid->FindColumn("SIZeit");
        ASSERT_GE(column, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() == count + 1; }, kPatience));
        EXPECT_EQ(m->data(m->index(count, column), Qt::DisplayRole).toString(), QString(c.shown));
    }
}

// The "Chip-Nr" column of the chip windows shows the card of each stored punch.
TEST_F(FinishDeviceForms, TheChipColumnShowsTheCardOfEachPunch)
{
    autosend(4, 100);
    const std::vector<int> cards = {777777, 710001};
    const auto check = [&]<typename T>(const char *window) {
        SCOPED_TRACE(window);
        auto *f = open<T>();
        ASSERT_TRUE(f);
        ASSERT_TRUE(started(f));
        const int first = int(journal().size());
        int seconds = secondsAt(10, 40, 0);
        for (int card : cards)
            station.sendPunch(punchRecord('S', 100, card, ++seconds));
        ASSERT_TRUE(journalHas(first + int(cards.size())));
        TDWTableModel *m = f->ChildDBGrid->tableModel();
        const int column = f->ChildDBGrid->FindColumn("SIKartenNr");
        ASSERT_GE(column, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() == first + int(cards.size()); }, kPatience));
        for (int row = first; row < m->rowCount(); ++row) {
            const int card = journal().value(row).siKartenNr;
            EXPECT_TRUE(std::find(cards.begin(), cards.end(), card) != cards.end()) << card;
            EXPECT_EQ(m->data(m->index(row, column), Qt::DisplayRole).toString(), QString::number(card));
        }
        delete form.data();
    };
    check.operator()<TTestPCSIForm>("PC-Uhr");
    check.operator()<TTestSISIForm>("SPORTident");
}

TEST_F(FinishDeviceForms, SISIStoresACardPunchAsItsOwnersTime)
{
    autosend(4, 100);
    auto *f = open<TTestSISIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    f->cb_ZielzeitStempel->setChecked(true);
    station.sendPunch(punchRecord('S', 100, CardA, secondsAt(10, 30, 0)));
    ASSERT_TRUE(journalHas(1));
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.siCnt, 193);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
    // Without the box a 'T' record is a time and the card's punch finds it.
    f->cb_ZielzeitStempel->setChecked(false);
    station.sendPunch(punchRecord('T', 100, 0, secondsAt(10, 31, 0)));
    ASSERT_TRUE(journalHas(2));
    station.sendPunch(punchRecord('S', 100, CardB, secondsAt(10, 31, 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().value(1).startNr == 20; }, kPatience));
    EXPECT_EQ(teiln(2, "Ziel1"), 18600);
}

TEST_F(FinishDeviceForms, TheFifthStationWindowOfARunUsesTheFifthPortSection)
{
    EXPECT_EQ(ClaimFinishSISlot(), 1);
    EXPECT_EQ(ClaimFinishSISlot(), 2);
    EXPECT_EQ(ClaimFinishSISlot(), 3);
    autosend(4, 100);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Treiber->ComPort->SettingsSection, "ComPort4");
    ASSERT_TRUE(started(f));
    delete f;
    auto *g = open<TTestSIForm>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Treiber->ComPort->SettingsSection, "ComPort5"); // slots are never given back
    ASSERT_TRUE(started(g));
    EXPECT_EQ(ClaimFinishSISlot(), 5);
}

class FinishTimingForms : public FinishDeviceForms
{
protected:
    void useLine(TimeLineSimulator &line, const QString &section) { setDevice(section, line.devicePath()); }
    // The window's options live in the program's settings, the devices' in
    // the settings file of the ports.
    static QString portIni() { return AppFile(ProgramBaseName() + QStringLiteral(".ini")); }
    static void writeIni(const QString &section, const QString &key, int value, const QString &file = AppCfg().IniName)
    {
        IniFile ini(file);
        ini.WriteInteger(section, key, value);
        ini.UpdateFile();
    }
};

TEST_F(FinishTimingForms, AlgeWithoutChipsTakesThePresetNumberAndKeepsItsDeviceType)
{
    TimeLineSimulator line(TimeLineSimulator::Device::ALGE, 0);
    ASSERT_TRUE(line.isOpen());
    useLine(line, QStringLiteral("Time taking driver"));
    writeIni(QStringLiteral("Time taking driver"), QStringLiteral("Type"), 0, portIni());
    writeIni(QStringLiteral("TPXZielFinishAlgeFormSettings"), QStringLiteral("Control"), 100);
    auto *f = open<TTestAlgeForm>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fld_IstMode->text(), "P100");
    EXPECT_EQ(f->StatusText(1), "Online");
    EXPECT_TRUE(f->fld_algeTyp->isVisible());
    EXPECT_EQ(f->fld_algeTyp->currentIndex(), 0);

    f->fld_StartNr->setText("45");
    line.sendTime(0, 1, 10 * WKZeitHour + 18000);
    ASSERT_TRUE(journalHas(1));
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.siCnt, 321);
    EXPECT_EQ(r.startNr, 45);
    EXPECT_EQ(r.codeNr, 100);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_TRUE(f->fld_StartNr->text().isEmpty());

    // The device type goes into the program's settings at once.
    f->fld_algeTyp->setCurrentIndex(2);
    emit f->fld_algeTyp->activated(2);
    EXPECT_EQ(IniFile(portIni()).ReadInteger(QStringLiteral("Time taking driver"), QStringLiteral("Type"), -1), 2);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(FinishTimingForms, MicroGateStartImpulseWithBibIsTheRunnersStart)
{
    TimeLineSimulator line(TimeLineSimulator::Device::REI2);
    ASSERT_TRUE(line.isOpen());
    useLine(line, QStringLiteral("MicroGate-REI2"));
    writeIni(QStringLiteral("TPXZielFinishMGFormSettings"), QStringLiteral("Control"), 100);
    auto *f = open<TTestMGForm>();
    ASSERT_TRUE(f);
    line.sendTime(12, 0, 10 * WKZeitHour + 600);
    ASSERT_TRUE(journalHas(1));
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.codeNr, 1);
    EXPECT_EQ(r.siCnt, 105);
    EXPECT_EQ(r.startNr, 12);
    EXPECT_EQ(teiln(3, "Start1"), 600);
}

TEST_F(FinishTimingForms, AnUnknownTimingPointKeepsTheDeviceOffline)
{
    TimeLineSimulator line(TimeLineSimulator::Device::ALGE, 0);
    useLine(line, QStringLiteral("Time taking driver"));
    writeIni(QStringLiteral("TPXZielFinishAlgeFormSettings"), QStringLiteral("Control"), 77);
    auto *f = open<TTestAlgeForm>();
    ASSERT_TRUE(f);
    EXPECT_EQ(messages.texts(), QStringList{"Kein Zeitnahmepunkt mit dieser Codenr. definiert"});
    EXPECT_TRUE(f->windowTitle().endsWith(" - Offline"));
    // "Starten" starts it without the check.
    f->miTTRestartClick();
    EXPECT_EQ(f->StatusText(1), "Online");
}

TEST_F(FinishTimingForms, AlgeWithChipsGivesTheImpulseToTheCardThatPunchesNext)
{
    TimeLineSimulator line(TimeLineSimulator::Device::ALGE, 0);
    useLine(line, QStringLiteral("Time taking driver"));
    writeIni(QStringLiteral("Time taking driver"), QStringLiteral("Type"), 0, portIni());
    autosend(4, 100);
    auto *f = open<TTestAlgeSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->StationCode == 100; }, kPatience));
    line.sendTime(0, 1, 10 * WKZeitHour + 18000);
    ASSERT_TRUE(journalHas(1));
    EXPECT_EQ(journal().value(0).codeNr, 100);
    station.sendPunch(punchRecord('S', 100, CardA, secondsAt(10, 30, 4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().value(0).startNr == 10; }, kPatience));
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);

    // STOP: times and punches wait; START writes the times before the punches look for them.
    f->btn_StopAutoAssign->click();
    station.sendPunch(punchRecord('S', 100, CardB, secondsAt(10, 31, 4)));
    line.sendTime(0, 1, 10 * WKZeitHour + 18600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->fld_AnzZeiten->text() == "1"; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->SIDevice()->Feed->Count() == 1; }, kPatience));
    EXPECT_TRUE(f->fld_AnzZeiten->isVisible());
    EXPECT_EQ(journal().size(), 1);
    f->btn_RestartAutoAssign->click();
    ASSERT_EQ(journal().size(), 2);
    EXPECT_EQ(journal().value(1).startNr, 20);
    EXPECT_EQ(teiln(2, "Ziel1"), 18600);
}

// The help file's section of a context, up to the next one.
QString helpSection(int context)
{
    QFile file(AppHelpName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("name=\"%1\"").arg(context));
    if (start < 0)
        return {};
    const qsizetype end = html.indexOf(QStringLiteral("<h2"), start);
    return html.mid(start, end < 0 ? -1 : end - start);
}

TEST_F(FinishDeviceForms, HelpF1AcceleratorsAndGermanSpelling)
{
    QWidget owner;
    TMLTranslator translator(&owner);
    translator.Language = 3;
    translator.LoadTable();
    const QRegularExpression ascii(QStringLiteral("(ae|oe|ue)(hl|sch|hr|ber|rz|nge|ss|ufig|gt)|naechst|fuer|loesch|einfueg|Geraet"));
    autosend(4, 100);
    const std::vector<std::tuple<const char *, std::function<TChildFormAllg *()>, int>> windows = {
        {"TPXZielFinishSIForm", [this] { return open<TPXZielFinishSIForm>(); }, 5030},
        {"TPXZielFinishPCSIForm", [this] { return open<TPXZielFinishPCSIForm>(); }, 5040},
        {"TPXZielFinishSISIForm", [this] { return open<TPXZielFinishSISIForm>(); }, 5040},
        {"TPXZielFinishAlgeForm", [this] { return open<TPXZielFinishAlgeForm>(); }, 5030},
        {"TPXZielFinishMGSIForm", [this] { return open<TPXZielFinishMGSIForm>(); }, 5040},
    };
    for (const auto &[name, make, help] : windows) {
        SCOPED_TRACE(name);
        QPointer<TChildFormAllg> window(make());
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();
        for (const QString &t : WindowTexts(window, true))
            EXPECT_FALSE(ascii.match(RemoveAmpersands(t)).hasMatch()) << t.toStdString();
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        EXPECT_EQ(HelpContextOf(window), help);
        EXPECT_GE(HelpSectionParagraphs(help), 3);
        // The chip windows' own section leads on to what they share with
        // the PC-clock window: the waiting times, the commands, the close.
        if (help == 5040) {
            const QString section = helpSection(5040);
            EXPECT_TRUE(section.contains("<a href=\"#5030\">")) << section.toStdString();
            for (const char *topic : {"wartet", "Befehl", "Schließen"})
                EXPECT_TRUE(section.contains(QString::fromUtf8(topic))) << topic;
        }
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(help));
        HelpViewer::Quit();
        delete window.data();
    }
}


// A second finish window on a port the first one holds: its box names the
// first window by its name in the window list, for a station's port and a
// timing device's line alike.
TEST_F(FinishTimingForms, ASecondWindowOnAHeldPortNamesTheWindowThatHoldsIt)
{
    TimeLineSimulator line(TimeLineSimulator::Device::ALGE, 0);
    ASSERT_TRUE(line.isOpen());
    useLine(line, QStringLiteral("Time taking driver"));
    writeIni(QStringLiteral("Time taking driver"), QStringLiteral("Type"), 0, portIni());
    autosend(4, 100);
    struct Case
    {
        const char *name;
        std::function<TChildFormAllg *()> holder, second;
        QString port, holderName;
    };
    const std::vector<Case> cases = {
        {"the station's port", [this] { return open<TTestSIForm>(); },
         [] { return TChildFormAllg::Create<TTestPCSIForm>(nullptr, nullptr); }, station.devicePath(),
         QStringLiteral("Zeitnahme (SPORTident - ohne Chip-System)")},
        {"the timing device's line", [this] { return open<TTestAlgeForm>(); },
         [] { return TChildFormAllg::Create<TTestAlgeSIForm>(nullptr, nullptr); }, line.devicePath(),
         QStringLiteral("Zeitnahme (ALGE - ohne Chip-System)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TChildFormAllg> holder(c.holder());
        ASSERT_TRUE(holder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder->StatusText(1) == "Online"; }, kPatience));
        messages.shown.clear();
        QPointer<TChildFormAllg> second(c.second());
        ASSERT_TRUE(second);
        second->show();
        const QString held = QString::fromUtf8("(%1, vom Fenster „%2“ dieses Programms belegt)").arg(c.port, c.holderName);
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.texts().join(" | ").contains(held); }, kPatience))
            << messages.texts().join(" | ").toStdString();
        delete second.data();
        delete holder.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A station's notice comes up by itself when the station answers (a readout
// station, one that does not send by itself). In the window that takes the
// PC clock's times the operator's next space press over it takes a time, not
// the notice's button.
TEST_F(FinishDeviceForms, ASpacePressOverAStationsNoticeTakesTheTime)
{
    RealMessageBoxes boxes(messages); // the program's own boxes
    autosend(5, 100);
    QString notice;
    {
        DialogOpensLater<QDialog> box([&](QDialog &dialog) {
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                notice += label->text();
            QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Space);
        });
        auto *f = open<TTestPCSIForm>();
        ASSERT_TRUE(f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.answered(); }, kPatience));
    }
    EXPECT_TRUE(notice.contains("Lesestationen sind hier nicht erlaubt.")) << notice.toStdString();
    ASSERT_TRUE(journalHas(1));
    EXPECT_EQ(journal().value(0).zeit, 18000); // 10:30:00, the key's moment
}

// A command given up while a punch of the station waits in front of it (the
// journal refuses the punch) stays said while the punch waits, beside it, as
// beside the PC clock's presses: the feed's own tries of the punch do not
// blank the line, nor does the punch once it is stored; the next command
// does.
TEST_F(FinishDeviceForms, ACommandGivenUpBehindAWaitingPunchStaysSaidUntilTheNextCommand)
{
    autosend(4, 100);
    auto *f = open<TTestSIForm>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(started(f));
    const int id = f->Journal->Store(PCClockRecord(17000, 10, 100, ClockNow())).idNr;
    f->ChildDB->refresh();
    ASSERT_TRUE(f->ChildDB->locate("IdNr", id));
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    station.sendPunch(punchRecord('S', 100, 555, secondsAt(10, 30, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->StatusText(1).contains("nicht gespeichert"); }, kPatience));
    TFinishFeed *feed = f->SIDevice()->Feed;
    ASSERT_EQ(feed->Count(), 1);

    auto *commands = f->findChild<TJournalCommands *>();
    ASSERT_TRUE(commands);
    commands->SetPatience(300);
    f->btn_CancelTime->click();
    ASSERT_TRUE(f->CommandWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->CommandWaiting(); }, kPatience));
    const QString notDone = "Zuordnung nicht gelöscht: ";
    EXPECT_TRUE(f->StatusText(1).startsWith(notDone)) << f->StatusText(1).toStdString();
    // The feed tries the punch again, at once and then by its own timer.
    int passes = 0;
    QStringList lines;
    QObject::connect(feed, &TFinishFeed::passEnded, f, [&] {
        ++passes;
        lines << f->StatusText(1);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= 2; }, kPatience));
    EXPECT_EQ(feed->Count(), 1);
    EXPECT_EQ(f->Journal->Record(id).startNr, 10);
    for (const QString &line : std::as_const(lines)) {
        EXPECT_TRUE(line.startsWith(notDone)) << line.toStdString();
        EXPECT_TRUE(line.contains("1 Zeit/Stempel wartet")) << line.toStdString();
    }
    EXPECT_TRUE(f->StatusText(1).startsWith(notDone)) << f->StatusText(1).toStdString();

    // The punch is stored: the command not done is still said.
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed->Count() == 0; }, kPatience));
    QTest::qWait(100);
    EXPECT_TRUE(f->StatusText(1).startsWith(notDone)) << f->StatusText(1).toStdString();
    EXPECT_FALSE(f->StatusText(1).contains("wartet")) << f->StatusText(1).toStdString();
    // The next command: done, and the line is free of it.
    f->ChildDB->refresh();
    ASSERT_TRUE(f->ChildDB->locate("IdNr", id));
    f->btn_CancelTime->click();
    EXPECT_EQ(f->Journal->Record(id).startNr, -1);
    EXPECT_FALSE(f->StatusText(1).startsWith(notDone)) << f->StatusText(1).toStdString();
}

// The notice that waiting times cannot be kept on the disk comes once for a
// window, whichever of its feeds finds it (the PC clock's and the
// station's), and never in front of the close question, which says what is
// lost itself: with a file in place of the waiting folder as the window
// opens, and with the folder replaced while it is open, found at the close.
TEST_F(FinishDeviceForms, TheNoticeThatTimesCannotBeKeptComesOnceAndNotInFrontOfTheCloseQuestion)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    const auto replaceFolder = [&] {
        QDir(folder).removeRecursively();
        writeFileBytes(folder, "x");
    };
    const struct
    {
        const char *name;
        bool atOpen;
        int notices;
    } cases[] = {{"a file in place of the folder as the window opens", true, 1},
                 {"the folder replaced while the window is open", false, 0}};
    autosend(4, 100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        if (c.atOpen)
            replaceFolder();
        auto *f = open<TTestPCSIForm>();
        ASSERT_TRUE(f);
        ASSERT_TRUE(started(f));
        if (!c.atOpen)
            replaceFolder();
        QTest::qWait(100);
        messages.answer(ModalResult::No);
        f->close();
        QTest::qWait(100);
        const QStringList texts = messages.texts();
        EXPECT_EQ(texts.filter(QRegularExpression("^Zeiten können nicht auf der Festplatte gesichert werden")).size(),
                  c.notices)
            << texts.join(" | ").toStdString();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().trimmed().endsWith("Wollen Sie wirklich das Fenster schließen?"))
            << texts.join(" | ").toStdString();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QFile::remove(folder));
    }
}

// A box in front of the chip PC-clock window takes no space press or digit
// as an answer: over "SI-Station nicht bereit" (the station's port is not
// there) and over the close question, the runner's number typed and the
// space bar are a press, stored for that number at the moment of its key,
// and the box stands on until it is answered.
TEST_F(FinishDeviceForms, ASpaceOverABoxInFrontOfTheWindowIsAPressNotItsButton)
{
    RealMessageBoxes boxes(messages); // the program's own boxes
    const struct
    {
        const char *name;
        bool stationAway;
        const char *boxStart;
    } cases[] = {{"SI-Station nicht bereit", true, "SI-Station nicht bereit"},
                 {"the close question", false, "Wollen Sie wirklich das Fenster schließen?"}};
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = 1; slot <= 5; ++slot)
            setDevice(QStringLiteral("ComPort%1").arg(slot),
                      c.stationAway ? QStringLiteral("/nonexistent/pendrix-ttyUSB0") : station.devicePath());
        autosend(4, 100);
        now = QDateTime(QDate(2024, 9, 15), QTime(10, 30, 0));
        QString text;
        bool standsAfterThePress = false;
        {
            DialogOpensLater<QMessageBox> box([&](QMessageBox &shown) {
                text = shown.text();
                // The operator's next runner, typed where the keyboard is
                // with the box in front (its button).
                QWidget *keyboard = shown.focusWidget() ? shown.focusWidget() : &shown;
                QTest::keyClicks(keyboard, QStringLiteral("20"));
                QTest::keyClick(keyboard, Qt::Key_Space);
                standsAfterThePress = shown.isVisible() && !shown.clickedButton();
                now = now.addSecs(5); // answered later
            });
            auto *f = open<TTestPCSIForm>();
            ASSERT_TRUE(f);
            if (!c.stationAway) {
                ASSERT_TRUE(started(f));
                f->close(); // the question is answered "Nein" by the watch
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return box.answered(); }, kPatience));
        }
        EXPECT_TRUE(text.startsWith(c.boxStart)) << text.toStdString();
        EXPECT_TRUE(standsAfterThePress) << "the space bar pressed the box's button";
        EXPECT_TRUE(form->isVisible());
        const bool taken = journalHas(stored + 1);
        EXPECT_TRUE(taken) << "the press was spent on the box: no row stored";
        if (taken) {
            const TFinishRecord press = journal().value(stored++);
            EXPECT_EQ(press.startNr, 20);
            EXPECT_EQ(press.zeit, 18000); // 10:30:00, the key's moment
        }
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
