// The finish windows on a workstation of the test run's PostgreSQL server:
// the competition's folder holds its settings files only, every table lies
// on the server. A card read through the readout window from the station
// simulator, the space bar of the PC-clock window, a time evaluation saved,
// a card given to another runner in the chip panel, a time typed by hand.
#include "finish/FinishJournal.h"
#include "finish/LiveList.h"
#include "finish/PXBerErg.h"
#include "finish/PXStempelDlg.h"
#include "finish/PXZielEingabe.h"
#include "finish/PXSelectAutoErg.h"
#include "finish/PXZielErg.h"
#include "finish/PXZielFinishSI.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielFinishTT.h"
#include "finish/PXZielPrewarn.h"
#include "finish/PXZielReports.h"
#include "finish/PXZielSIKartenLesen.h"
#include "finish/PXZielSpeaker.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/PXZielZeitenAuswertenSI.h"
#include "finish/tests/LiveListRows.h"

#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenDB.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/EventMoment.h"
#include "platform/IniFile.h"
#include "platform/LockWait.h"
#include "core/StartOpening.h"
#include "platform/SerialPort.h"
#include "platform/ServerLook.h"
#include "platform/ServerStatus.h"
#include "platform/ServerAnswer.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/InterfaceReport.h"
#include "reports/RptGrids.h"
#include "shell/PXMainForm.h"
#include "shell/FormRegistry.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ServerWorkstation.h"
#include "controls/WindowUtil.h"
#include "platform/widgets/TypeAhead.h"
#include "testing/ModalDialogs.h"
#include "testing/RealMessageBoxes.h"
#include "testing/RecordedSounds.h"
#include "testing/ServerSessions.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

namespace {

class TServerReadoutForm : public TPXZielSIKartenLesenForm
{
public:
    using TPXZielSIKartenLesenForm::TPXZielSIKartenLesenForm;
    using TPXZielSIKartenLesenForm::fld_LesName;
    using TPXZielSIKartenLesenForm::ReportGrid;
    using TPXZielSIKartenLesenForm::m_treiber;
};

class TServerFinishForm : public TPXZielFinishPCForm
{
public:
    using TPXZielFinishPCForm::TPXZielFinishPCForm;
    using TPXZielFinishPCForm::ChildDB;
    using TPXZielFinishPCForm::ChildDBGrid;
    using TPXZielFinishPCForm::fld_CodeNr;
    using TPXZielFinishPCForm::fld_StartNr;
    // The text of a column in a row of the grid as shown.
    QString cell(int row, const char *field)
    {
        TDWTableModel *m = ChildDBGrid->tableModel();
        return m->data(m->index(row, ChildDBGrid->FindColumn(field)), Qt::DisplayRole).toString();
    }
};

class TServerEvalForm : public TPXZielZeitenAuswertenForm
{
public:
    using TPXZielZeitenAuswertenForm::TPXZielZeitenAuswertenForm;
    using TPXZielZeitenAuswertenForm::ChildDB;
};

// The results window with the server stopped at one step of its making
// (`StopAt`, set by the test, runs the stop).
class TStoppedErgForm : public TPXZielErgForm
{
public:
    enum class Step { OpenTables, ReportDialogs };
    using TPXZielErgForm::TPXZielErgForm;
    static inline Step StopAtStep = Step::OpenTables;
    static inline std::function<void()> StopAt;

protected:
    void stopAt(Step step)
    {
        if (step == StopAtStep && StopAt)
            std::exchange(StopAt, {})();
    }
    void OpenTables() override
    {
        stopAt(Step::OpenTables);
        TPXZielErgForm::OpenTables();
    }
    void CreateReportDialogs() override
    {
        stopAt(Step::ReportDialogs);
        TPXZielErgForm::CreateReportDialogs();
    }
};

class TServerEvalSIForm : public TPXZielZeitenAuswertenSIForm
{
public:
    using TPXZielZeitenAuswertenSIForm::TPXZielZeitenAuswertenSIForm;
    using TPXZielZeitenAuswertenSIForm::ChildDBGrid;
    using TPXZielZeitenAuswertenSIForm::fld_SIKartenNr;
};

class TServerEntryForm : public TPXZielEingabeForm
{
public:
    using TPXZielEingabeForm::TPXZielEingabeForm;
    using TPXZielEingabeForm::fld_StartNr;
    using TPXZielEingabeForm::fld_Ziel;
};

class TServerSpeakerForm : public TPXZielSpeakerForm
{
public:
    using TPXZielSpeakerForm::TPXZielSpeakerForm;
    using TPXZielSpeakerForm::RunningDBGrid;
    using TPXZielSpeakerForm::RunningTimer;
};

class TServerPrewarnForm : public TPXZielPrewarnForm
{
public:
    using TPXZielPrewarnForm::TPXZielPrewarnForm;
    using TPXZielPrewarnForm::RunningDBGrid;
    using TPXZielPrewarnForm::RunningTimer;
};

class TServerErgForm : public TPXZielErgForm
{
public:
    using TPXZielErgForm::TPXZielErgForm;
    using TPXZielErgForm::ChildDBReport;
    using TPXZielErgForm::ErgAutoTimer;
    using TPXZielErgForm::m_report;
    using TPXZielErgForm::miDruckerReport;
    using TPXZielErgForm::miPublishReport;
    using TPXZielErgForm::miInterfaceReport;
    using TPXZielErgForm::miLabelReport;
    using TPXZielErgForm::miEMail;
    // Called after each row's line of an interface file, with its number.
    std::function<void(int)> AfterInterfaceLine;

protected:
    void WriteInterfaceFile() override
    {
        m_interfaceLines = 0;
        TPXZielErgForm::WriteInterfaceFile();
    }
    void GetInterfaceLine(QString &line) override
    {
        TPXZielErgForm::GetInterfaceLine(line);
        if (AfterInterfaceLine)
            AfterInterfaceLine(++m_interfaceLines);
    }

private:
    int m_interfaceLines = 0;
};

constexpr int kPatience = 15000;
const QDate kDay(2026, 12, 13);

int seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

// Competition 1 on the server: zero time 10:00, the course 31, 32, 100,
// individual starts; Anna (start number 10, card 500001) and Max (12).
class FinishOnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!workstation.start(home.path()))
            GTEST_SKIP() << "no test server (run through ctest)";
        InstallDefaultLayouts();
        InstallDefaultLabelLayouts();
        TPXWKCfg cfg;
        cfg.SetDefaults();
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(kDay);
        cfg.StZT[1] = cfg.ZT = 10 * WKZeitHour;
        cfg.ChipSystem = 1;
        cfg.SIOptionsOK = true;
        cfg.SIReadSplitTimes = true;
        cfg.SIReadFinishTime = true;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        ASSERT_EQ(db(), QStringLiteral("PXWK0001"));
        AppCfg().SheetMode = 0; // no quick results: nothing to print
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartTyp1", 1}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}});
        int p = 0;
        for (int code : {31, 32, 100})
            add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", QString("P%1").arg(code)}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", 500001},
                      {"Name", "Berger"}, {"Vorname", "Anna"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 12}, {"Start1", 1200}, {"Name", "Huber"}, {"Vorname", "Max"}});
        SetClock([] { return QDateTime(kDay, QTime(10, 40, 7, 300)); });
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TChildFormAllg *>(w))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        workstation.stop();
    }

    static QString db() { return WKDaten().WKDatabase(); }
    static void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(db(), table, values); }
    static int teiln(int id, const char *field) { return RowValue(db(), "Teiln", "IdNr", id, field).toInt(); }
    static void key(QWidget *control, int code, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(control, &press);
    }
    // The readout window opens the station's line as it starts: the simulator's.
    static void useStationLine(const SIStationSimulator &station)
    {
        SerialPort line;
        line.Settings.Device = station.devicePath();
        line.SavePortSettings();
    }
    // The readout window shown and talking to the simulator's station: false
    // when the station was not found.
    static bool startReadout(TServerReadoutForm &form, const SIStationSimulator &station)
    {
        form.show();
        form.m_treiber->ClosePort();
        form.m_treiber->ComPort->Settings.Device = station.devicePath();
        form.m_treiber->Timeouts.ProbeMs = 3000;
        QSignalSpy probed(form.m_treiber, &TSIV3LeseTreiber::StationProbed);
        form.miSIrestartClick();
        return QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience);
    }
    // Runner 3, Eva Christ, with the card 500002.
    void addEva()
    {
        add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 13}, {"Start1", 600}, {"SIKartenNr1", 500002},
                      {"Name", "Christ"}, {"Vorname", "Eva"}});
    }
    // The readout window opened on the station's line and talking to it.
    void openReadout(SIStationSimulator &station, QPointer<TServerReadoutForm> &form)
    {
        ASSERT_TRUE(station.isOpen());
        useStationLine(station);
        form = TChildFormAllg::Create<TServerReadoutForm>(nullptr, nullptr);
        ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
        ASSERT_TRUE(startReadout(*form, station));
    }
    // Nothing of the competition lies in its folder but its settings.
    void expectNoTablesInTheFolder() const { EXPECT_FALSE(Database::exists(WKDaten().WKFolder)); }

    TempHome home;
    ServerWorkstation workstation;
    ScriptedMessages messages;
};

TEST_F(FinishOnServer, CardIsReadThroughTheReadoutWindowIntoTheServer)
{
    // A card reported lost in the archive on the server.
    AddRow(WKDaten().ArchiveDatabase(), "SILost",
           {{"SIKartenNr", 500002}, {"Datum", QDateTime(QDate(2026, 11, 2), QTime(0, 0))}, {"Text", "Im Wald verloren"}});
    addEva();
    SIStationSimulator station;
    QPointer<TServerReadoutForm> form;
    ASSERT_NO_FATAL_FAILURE(openReadout(station, form));

    const auto read = [&](qint32 number, const std::vector<SIStationSimulator::Punch6> &punches, int acks) {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1, punches));
        EXPECT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= acks; }, kPatience)) << number;
        station.removeCard();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    };
    read(500001, {{31, seconds(10, 5, 0), 0}, {32, seconds(10, 9, 0), 0}, {100, seconds(10, 21, 30), 0}}, 1);
    EXPECT_EQ(teiln(1, "Ziel1"), 12900);
    EXPECT_EQ(RowCount(db(), "SITeiln"), 1);
    EXPECT_EQ(form->fld_LesName->text(), "Anna Berger");
    read(500002, {{31, seconds(10, 6, 0), 0}, {32, seconds(10, 9, 0), 0}, {100, seconds(10, 20, 0), 0}}, 2);
    EXPECT_EQ(teiln(3, "Ziel1"), 12000);
    QStringList rows;
    for (int i = 0; i < form->ReportGrid->Rows.Count(); ++i)
        rows << form->ReportGrid->Rows.Strings[i];
    EXPECT_EQ(rows.filter("als verloren gemeldet").size(), 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    expectNoTablesInTheFolder();
}

TEST_F(FinishOnServer, TheSpaceBarOfThePCClockWindowStoresTheTime)
{
    QPointer<TServerFinishForm> form = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    ASSERT_EQ(log.recordCount(), 1);
    log.first();
    const TFinishRecord r = TFinishJournal::RecordOf(log);
    EXPECT_EQ(r.zeit, 40 * 600 + 70);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), r.zeit);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    expectNoTablesInTheFolder();
}

// On the server too the rows follow what changes in the runners while the
// window is open: a finish replaced, a runner entered and then typed here
// shows with his name.
TEST_F(FinishOnServer, ThePCClockWindowsRowsFollowTheRunners)
{
    QPointer<TServerFinishForm> form = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_EQ(teiln(1, "Ziel1"), 40 * 600 + 70);
    ASSERT_EQ(form->cell(0, "FCode"), QString());
    ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 40 * 600 + 500}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->cell(0, "FCode").startsWith("Zielzeit ersetzt durch"); }, kPatience))
        << form->cell(0, "FCode").toStdString();

    add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 14}, {"Start1", 600}, {"Name", "Maier"}, {"Vorname", "Lena"}});
    form->fld_StartNr->setText("14");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->cell(1, "Name").contains("Maier"); }, kPatience));
    EXPECT_EQ(teiln(3, "Ziel1"), 40 * 600 + 70);
    EXPECT_EQ(form->cell(1, "FCode"), QString());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    delete form.data();
}

TEST_F(FinishOnServer, ATimeEvaluationIsSaved)
{
    AppCfg().RptZFormat = MMMSS;
    AppCfg().StZAbs = false;
    add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 31}, {"Zeit1", 1200}, {"CodeNr2", 32}, {"Zeit2", 1500},
                      {"CodeNr3", 100}, {"Zeit3", 3000}});
    QPointer<TServerEvalForm> form = TChildFormAllg::Create<TServerEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    ASSERT_EQ(form->ZeitenLines().size(), 3);
    form->SelectZeile(2);
    WhenDialogOpens<TPXStempelForm>([](TPXStempelForm &d) {
        d.fld_CodeZeit->setText(WKZeitToStr(3100, MMMSS));
        d.btn_OK->click();
    });
    form->miStempelEditClick();
    form->miPostClick();
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(RowValue(db(), "TeilnZeit", "TeilnIdNr", 1, "Zeit3").toInt(), 3100);
    EXPECT_EQ(teiln(1, "Ziel1"), 3100);
    EXPECT_EQ(teiln(1, "Zeit1"), 2500);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    expectNoTablesInTheFolder();
}

TEST_F(FinishOnServer, TheChipPanelGivesACardToAnotherRunner)
{
    AppCfg().RptZFormat = MMMSS;
    AppCfg().StZAbs = false;
    {
        TDBSITeilnSatz card(1, MMMSS, kDay, 10 * WKZeitHour, false);
        card.CardNumber = 500001;
        card.ReadTime = 45550.5;
        for (const auto &[code, time] : std::vector<std::pair<int, TWKZeit>>{{31, 1200}, {32, 1500}, {100, 3000}})
            card.Punches.Add(quint16(code), time);
        Table si(db(), "SITeiln");
        si.open();
        ASSERT_TRUE(card.SaveToTable(si));
    }
    QPointer<TServerEvalSIForm> form = TChildFormAllg::Create<TServerEvalSIForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    form->ChildDBGrid->setCurrentIndex(m->index(1, 0));
    ASSERT_EQ(form->fld_SIKartenNr->text(), "");
    WhenDialogOpens<TNummernForm>([](TNummernForm &d) {
        d.fld_Nummer->setText("500001");
        d.btn_OK->click();
    });
    form->tbRefSIKarteSuchenClick();
    ASSERT_EQ(form->fld_SIKartenNr->text(), "500001");
    form->btn_AssignSIKarteClick();
    EXPECT_EQ(messages.texts(), QStringList{MLTranslate("Dieser Chip ist jetzt mindestens zwei Teilnehmern "
                                                       "zugeordnet.\\\\nBitte überprüfen!")});
    EXPECT_EQ(teiln(2, "SIKartenNr1"), 500001);
    EXPECT_EQ(teiln(2, "Ziel1"), 3000);
    expectNoTablesInTheFolder();
}

TEST_F(FinishOnServer, ATimeIsTypedByHand)
{
    AppCfg().RptZFormat = MMMSS;
    AppCfg().StZAbs = false;
    QPointer<TServerEntryForm> form = TChildFormAllg::Create<TServerEntryForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_StartNr->setText("12");
    key(form->fld_StartNr, Qt::Key_Return);
    form->fld_Ziel->setText(WKZeitToStr(3000, MMMSS));
    key(form->fld_Ziel, Qt::Key_Return);
    EXPECT_EQ(form->LastResult(), 1);
    EXPECT_EQ(teiln(2, "Ziel1"), 3000);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    expectNoTablesInTheFolder();
}

// A journal whose numbers reach the end of their range (a restored or edited
// table): the next press takes the last number at once, the one after it is
// refused with a message instead of the workstation hanging.
TEST_F(FinishOnServer, AJournalNumberAtTheEndOfItsRangeStopsThePressesWithAMessage)
{
    add("FinishLog", {{"IdNr", 2147483646}, {"StartNr", -1}, {"CodeNr", 100}, {"Zeit", 30000}});
    QPointer<TServerFinishForm> form = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(teiln(1, "Ziel1"), 40 * 600 + 70);
    EXPECT_EQ(RowValue(db(), "FinishLog", "IdNr", 2147483647, "StartNr").toInt(), 10);
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(form->StatusText(1).startsWith("1 Zeit nicht gespeichert, wartet: Keine neue Nummer mehr frei"))
        << form->StatusText(1).toStdString();
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 2);
}

// The same workstation on a server of the test alone, which is stopped on
// purpose.
class FinishOnOwnServer : public FinishOnServer
{
protected:
    void SetUp() override
    {
        QString why;
        if (!own.ready(&why))
            GTEST_SKIP() << why.toStdString();
        own.standForTheRunsServer();
        FinishOnServer::SetUp();
    }
    OwnTestServer own;
};

// Presses while the server is away wait; the status bar counts them in
// German instead of showing the client library's words, and is cleared
// once they are written.
TEST_F(FinishOnOwnServer, PressesWhileTheServerIsAwayAreCountedAndTheTextGoesOnceTheyAreWritten)
{
    QPointer<TServerFinishForm> form = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_CodeNr->setText("100");
    ASSERT_TRUE(own.halt());
    form->fld_StartNr->setText("10");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(form->StatusText(1), "1 Zeit nicht gespeichert, wartet: Server nicht erreichbar – Netzwerk und Server prüfen")
        << form->StatusText(1).toStdString();
    SetClock([] { return QDateTime(kDay, QTime(10, 40, 9)); });
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(form->StatusText(1), "2 Zeiten nicht gespeichert, warten: Server nicht erreichbar – Netzwerk und Server prüfen")
        << form->StatusText(1).toStdString();
    ASSERT_TRUE(own.resume());
    // Written without a further press, by the feed's own tries: the waiting
    // text goes with the last of them and the last time is told again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
    EXPECT_TRUE(form->StatusText(1).startsWith("Letzte aufgezeichnete Zeit: ")) << form->StatusText(1).toStdString();
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 2);
    EXPECT_EQ(teiln(1, "Ziel1"), 40 * 600 + 70);
}

// Each of the windows that take or read times, opened while the server is
// away, does not open: it names no drive, asks nothing as it goes (it never
// stood) and writes none of the settings it never loaded (the time format,
// the clock times, its timing point): the program's INI file stays as it
// was, byte for byte.
TEST_F(FinishOnOwnServer, AWindowOpenedWhileTheServerIsAwaySavesNothingAndAsksNothing)
{
    struct Case
    {
        const char *window;
        std::function<TChildFormAllg *()> open;
    };
    const QList<Case> cases = {
        {"PC-Uhr", [] { return TChildFormAllg::Create<TPXZielFinishPCForm>(nullptr, nullptr); }},
        {"ALGE", [] { return TChildFormAllg::Create<TPXZielFinishAlgeForm>(nullptr, nullptr); }},
        {"SI-Karten lesen", [] { return TChildFormAllg::Create<TPXZielSIKartenLesenForm>(nullptr, nullptr); }},
        {"Zeiten auswerten", [] { return TChildFormAllg::Create<TPXZielZeitenAuswertenForm>(nullptr, nullptr); }},
        {"PC-Uhr mit Chip", [] { return TChildFormAllg::Create<TPXZielFinishPCSIForm>(nullptr, nullptr); }},
        {"Weitere Berichte", [] { return TChildFormAllg::Create<TPXZielReportsForm>(nullptr, nullptr); }},
        {"Ergebnisse", [] { return TChildFormAllg::Create<TPXZielErgForm>(nullptr, nullptr); }},
    };
    // Clock times to the tenth, names first name first, timing point 100.
    AppCfg().StZAbs = true;
    AppCfg().RptZFormat = std::uint8_t(SSMMSSZ);
    AppCfg().NameLayout = 1;
    AppCfg().Save();
    {
        IniFile settings(AppCfg().IniName);
        for (const char *section : {"TPXZielFinishPCFormSettings", "TPXZielFinishAlgeFormSettings"})
            settings.WriteInteger(QLatin1String(section), QStringLiteral("Control"), 100);
        settings.UpdateFile();
    }
    const QByteArray ini = readFileBytes(AppCfg().IniName);
    ASSERT_FALSE(ini.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(own.halt());
        messages.shown.clear();
        // Whoever is asked says yes, as an operator would to a window that
        // does not work.
        messages.answers = {ModalResult::Yes, ModalResult::Yes};
        QStringList asked;
        messages.onShow = [&](const MessageBoxRequest &box) {
            if (box.buttons.size() > 1)
                asked << box.text;
        };
        QPointer<TChildFormAllg> form = c.open();
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.join(" | ").toStdString(), "") << "a question was asked";
        EXPECT_EQ(messages.texts().join(" | ").toStdString(), "");
        EXPECT_TRUE(!form || form->isHidden()) << "the window stands";
        // Its opener waits for the server with the one German box.
        EXPECT_TRUE(form && form->NotOpenedForAwayData());
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QByteArray after = readFileBytes(AppCfg().IniName);
        QStringList changed;
        const QList<QByteArray> before = ini.split('\n');
        for (const QByteArray &line : after.split('\n'))
            if (!before.contains(line))
                changed << QString::fromUtf8(line.trimmed());
        EXPECT_TRUE(after == ini) << "the settings were changed: " << changed.join(" ").toStdString();
        messages.onShow = {};
        messages.answers.clear();
        ASSERT_TRUE(own.resume());
    }
}

// The server stops while the results window is being made (as its tables
// open, as its report dialogs read theirs): no drive is named,
// nothing is asked or said, the window does not stand and its opener waits
// for the server, and the program's settings stay as they were.
TEST_F(FinishOnOwnServer, TheResultsWindowWhoseServerStopsWhileItIsMadeWaitsForIt)
{
    using Step = TStoppedErgForm::Step;
    const std::vector<std::pair<const char *, Step>> steps = {{"OpenTables", Step::OpenTables},
                                                              {"ReportDialogs", Step::ReportDialogs}};
    AppCfg().Save();
    const QByteArray ini = readFileBytes(AppCfg().IniName);
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        messages.shown.clear();
        TStoppedErgForm::StopAtStep = step;
        TStoppedErgForm::StopAt = [&] { ASSERT_TRUE(own.halt()); };
        QPointer<TChildFormAllg> form = TChildFormAllg::Create<TStoppedErgForm>(nullptr, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts().join(" | ").toStdString(), "");
        EXPECT_TRUE(!form || form->isHidden()) << "the window stands";
        EXPECT_TRUE(form && form->NotOpenedForAwayData());
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(readFileBytes(AppCfg().IniName) == ini) << "the settings were changed";
        ASSERT_TRUE(own.resume());
    }
    TStoppedErgForm::StopAt = {};
}

// The time evaluation open while the server stops: going from runner to
// runner says the outage in German in the window's status line, with no box
// for any of them; once the server is back the next runner shows his times
// and the line is cleared.
TEST_F(FinishOnOwnServer, TheTimeEvaluationGoingFromRunnerToRunnerWhileTheServerIsAwaySaysItOnce)
{
    add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 31}, {"Zeit1", 1200}, {"CodeNr2", 32}, {"Zeit2", 1500},
                      {"CodeNr3", 100}, {"Zeit3", 3000}});
    add("TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 31}, {"Zeit1", 1800}});
    QPointer<TServerEvalForm> form = TChildFormAllg::Create<TServerEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    ASSERT_EQ(form->ZeitenLines().size(), 3);
    ASSERT_TRUE(own.halt());
    messages.shown.clear();
    const QString away = "Server nicht erreichbar – Netzwerk und Server prüfen";
    for (int move = 0; move < 3; ++move) {
        SCOPED_TRACE(move);
        try {
            if (move % 2 == 0)
                form->ChildDB->next();
            else
                form->ChildDB->prior();
        } catch (const std::exception &) {
            // The cursor may not move without the server; what matters is what is said.
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts().join(" | ").toStdString(), "");
        EXPECT_EQ(form->StatusText(1), away) << form->StatusText(1).toStdString();
        EXPECT_TRUE(form->ZeitenLines().isEmpty());
    }
    ASSERT_TRUE(own.resume());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                form->ChildDB->locate("IdNr", 2);
            } catch (const std::exception &) {
            }
            return form->ZeitenLines().size() == 3 && form->StatusText(1).isEmpty();
        },
        kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(messages.texts().join(" | ").toStdString(), "");
}

// The time evaluation shows no runner while the server is away and says so;
// once the server answers again it shows him and the line is cleared,
// without another runner being chosen.
TEST_F(FinishOnOwnServer, TheTimeEvaluationShowsItsRunnerOnceTheServerIsBack)
{
    add("TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 31}, {"Zeit1", 1800}});
    QPointer<TServerEvalForm> form = TChildFormAllg::Create<TServerEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(own.halt());
    messages.shown.clear();
    try {
        form->ChildDB->next();
    } catch (const std::exception &) {
        // The cursor may not move without the server.
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(form->StatusText(1), "Server nicht erreichbar – Netzwerk und Server prüfen") << form->StatusText(1).toStdString();
    ASSERT_TRUE(form->ZeitenLines().isEmpty());
    ASSERT_TRUE(own.resume());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1).isEmpty() && !form->ZeitenLines().isEmpty(); },
                                kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(messages.texts().join(" | ").toStdString(), "");
}

// The preliminary results written as an IOF XML result list while the server
// is away: one box says so in German, naming no drive.
TEST_F(FinishOnOwnServer, TheResultListWrittenAsIOFXMLWhileTheServerIsAwayIsSaidInOneBox)
{
    ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 3000}, {"Zeit1", 2400}}));
    QPointer<TPXZielErgForm> form = TChildFormAllg::Create<TPXZielErgForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        d.rb_TypKatClick();
        d.rb_KatAlle->click();
        d.btn_OKClick();
    });
    form->miVorlaeufigClick();
    ASSERT_TRUE(form->InReportMode()) << messages.texts().join('|').toStdString();
    const QString file = QDir(home.path()).filePath("ergebnisse.xml");
    WhenDialogOpens<TInterfaceReportForm>([&](TInterfaceReportForm &d) {
        d.rb_XML->click();
        d.fld_Dateiname->setText(file);
        d.btn_OKClick();
    });
    ASSERT_TRUE(own.halt());
    messages.shown.clear();
    form->miInterfaceReportClick();
    QCoreApplication::processEvents();
    const QString said = messages.texts().join(" | ");
    EXPECT_EQ(messages.shown.size(), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("Laufwerk") || said.contains("Datei:")) << said.toStdString();
    EXPECT_TRUE(said.contains("Server nicht erreichbar")) << said.toStdString();
    ASSERT_TRUE(own.resume());
}

// The results written as a CSV interface file while the server goes away
// after its first rows: one German box names the server, and the file is
// the whole one written before, byte for byte, with nothing of the cut one
// beside it. Once the server is back the file is written whole again.
TEST_F(FinishOnOwnServer, AnInterfaceFileWrittenWhileTheServerGoesAwayIsTheOneWrittenBefore)
{
    for (int id = 1; id <= 6; ++id) {
        if (id > 2)
            add("Teiln", {{"IdNr", id}, {"KatNr", 1}, {"StartNr", 20 + id}, {"Start1", 600},
                          {"Name", QStringLiteral("Läufer%1").arg(id)}, {"Vorname", "Jörg"}});
        ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", id, {{"Ziel1", 3000 + 10 * id}, {"Zeit1", 2400 + 10 * id}}));
    }
    QPointer<TServerErgForm> form = TChildFormAllg::Create<TServerErgForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        d.rb_TypKatClick();
        d.rb_KatAlle->click();
        d.btn_OKClick();
    });
    form->miVorlaeufigClick();
    ASSERT_TRUE(form->InReportMode()) << messages.texts().join('|').toStdString();
    const QString folder = home.file("export");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath("ergebnisse.csv");
    const auto writeCSV = [&] {
        WhenDialogOpens<TInterfaceReportForm>([&](TInterfaceReportForm &d) {
            d.rb_CSV->click();
            d.fld_Dateiname->setText(file);
            d.btn_OKClick();
        });
        form->miInterfaceReportClick();
        QCoreApplication::processEvents();
    };
    writeCSV();
    const QByteArray before = readFileBytes(file);
    ASSERT_EQ(before.count("\r\n"), 7) << before.toStdString(); // the header and six runners
    ASSERT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    // Anna's time is corrected; the file is written again and the server
    // goes away after its second row.
    ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 2900}, {"Zeit1", 2300}}));
    form->AfterInterfaceLine = [&](int row) {
        if (row == 2)
            ASSERT_TRUE(own.halt());
    };
    writeCSV();
    form->AfterInterfaceLine = {};
    const QString said = messages.texts().join(" | ");
    EXPECT_EQ(messages.shown.size(), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith("Die Schnittstellen-Datei wurde nicht geschrieben: Server nicht erreichbar"))
        << said.toStdString();
    const QByteArray after = readFileBytes(file);
    EXPECT_TRUE(after == before) << after.count("\r\n") << " lines instead of the file written before:\n"
                                 << after.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"ergebnisse.csv"});

    ASSERT_TRUE(own.resume());
    messages.shown.clear();
    writeCSV();
    const QByteArray again = readFileBytes(file);
    EXPECT_EQ(again.count("\r\n"), 7) << again.toStdString();
    EXPECT_FALSE(again == before);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// The official result made while the server is away, gone before the list
// is asked for or while it is chosen: one German box names the server (no
// drive, no table), and the empty list is neither printed nor published nor
// written as an interface file: its commands are off, and a click that
// comes all the same puts nothing out. Refreshed once the server is back,
// the list is whole and goes out as ever.
TEST_F(FinishOnOwnServer, AResultListMadeWhileTheServerIsAwayIsNeitherPrintedNorPublished)
{
    ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 3000}, {"Zeit1", 2400}}));
    ASSERT_TRUE(SetRowValues(db(), "Teiln", "IdNr", 2, {{"Ziel1", 3700}, {"Zeit1", 2500}}));
    const QString folder = home.file("export");
    const QString pdf = QDir(folder).filePath("offiziell.pdf");
    const QString text = QDir(folder).filePath("offiziell.txt");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    SetReportPrinter(&printer);
    struct PrinterBack
    {
        ~PrinterBack() { SetReportPrinter(nullptr); }
    } printerBack;
    struct Case
    {
        const char *name;
        bool awayBeforeTheChoice; // else it goes while the list is chosen
    };
    for (const Case &c : {Case{"gone before the list is asked for", true}, Case{"gone while it is chosen", false}}) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        QPointer<TServerErgForm> form = TChildFormAllg::Create<TServerErgForm>(nullptr, nullptr);
        ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
        // Printed and published as the layout says, without a dialog.
        form->m_report.ShowPrintDialog = false;
        form->m_report.ShowPublishDialog = false;
        const auto publishAsText = [&] {
            form->ChildDBReport->PublishAsHTML = false;
            form->ChildDBReport->PublishToWeb = false;
            form->ChildDBReport->TextFile = text;
        };
        messages.shown.clear();
        if (c.awayBeforeTheChoice)
            ASSERT_TRUE(own.halt());
        WhenDialogOpens<TBereichPXErgebnisForm>([&](TBereichPXErgebnisForm &d) {
            d.rb_TypKatClick();
            d.rb_KatAlle->click();
            if (!c.awayBeforeTheChoice)
                ASSERT_TRUE(own.halt());
            d.btn_OKClick();
        });
        form->miOffiziellClick();
        ASSERT_TRUE(form->InReportMode());
        const QString said = messages.texts().join(" | ");
        EXPECT_EQ(messages.shown.size(), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith(MLTranslate("Bericht konnte nicht vollstaendig erzeugt werden"))
                    && said.contains("Server nicht erreichbar"))
            << said.toStdString();
        EXPECT_FALSE(said.contains("Laufwerk") || said.contains("Datei:")) << said.toStdString();
        for (QAction *output : {form->miDruckerReport, form->miPublishReport, form->miInterfaceReport,
                                form->miLabelReport})
            EXPECT_FALSE(output->isEnabled()) << output->objectName().toStdString();
        publishAsText();
        messages.shown.clear();
        form->miDruckerReportClick();
        form->miPublishReportClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "an empty list was put out";
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        EXPECT_TRUE(form->StatusText(1).startsWith("Bericht nicht vollständig")) << form->StatusText(1).toStdString();

        ASSERT_TRUE(own.resume());
        form->miReportRefreshClick();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        EXPECT_TRUE(form->miDruckerReport->isEnabled());
        EXPECT_TRUE(form->miPublishReport->isEnabled());
        publishAsText();
        form->miDruckerReportClick();
        form->miPublishReportClick();
        EXPECT_TRUE(PdfText(pdf).contains("Berger")) << PdfText(pdf).toStdString();
        EXPECT_TRUE(readFileBytes(text).contains("Berger")) << readFileBytes(text).toStdString();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A PC-clock window closed with a press kept on the workstation, opened again
// while the server is away: a box says in German that the window waits for
// the server (no drive, no words of the client library), the window opens
// by itself once the server is back and stores the kept press, once.
TEST_F(FinishOnOwnServer, AWindowThatCouldNotOpenForTheServerOpensOnceItIsBackAndStoresTheKeptTimes)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    QPointer<TServerFinishForm> first = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(first);
    first->fld_CodeNr->setText("100");
    ASSERT_TRUE(own.halt());
    first->fld_StartNr->setText("10");
    key(first->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_EQ(first->ClockFeed()->Count(), 1);
    messages.answer(ModalResult::Yes); // close with the time kept
    first->close();
    delete first.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    messages.shown.clear();
    messages.onShow = [&](const MessageBoxRequest &box) {
        if (box.caption == "Server nicht erreichbar")
            QTimer::singleShot(500, [&] { own.resume(); });
    };
    QPointer<TChildFormAllg> form = OpenWorkWindow(QStringLiteral("TPXZielFinishPCForm"), nullptr, nullptr);
    messages.onShow = {};
    ASSERT_TRUE(form) << messages.texts().join(" | ").toStdString();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    const MessageBoxRequest box = messages.shown.first();
    EXPECT_EQ(box.caption, "Server nicht erreichbar");
    EXPECT_TRUE(box.text.startsWith("Der Datenbank-Server " + own.address()
                                    + " antwortet nicht. Das Fenster „Zeitnahme (PC-Uhr - ohne Chip-System)“"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Sobald er antwortet, öffnet sich das Fenster.")) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("Laufwerk") || box.text.contains("onnection")) << box.text.toStdString();
    auto *finish = qobject_cast<TPXZielFinishPCForm *>(form.data());
    ASSERT_TRUE(finish);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finish->ClockFeed()->Count() == 0; }, kPatience));
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 1);
    EXPECT_EQ(teiln(1, "Ziel1"), 40 * 600 + 70);
    delete form.data();
}

// The grid paints what it read: the server stopped while the journal's grid
// shows its last rows, the grid scrolled to its first ones (written since
// they were read) shows them as not read yet, the program goes on, a press is kept, and
// once the server is back the press is stored and the rows are shown.
TEST_F(FinishOnOwnServer, TheGridScrolledWhileTheServerIsAwayPaintsWithoutTheServer)
{
    QPointer<TServerFinishForm> form = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->fld_CodeNr->setText("100");
    for (int i = 0; i < 200; ++i)
        add("FinishLog", {{"IdNr", i + 1}, {"Zeit", 20000 + 10 * i}, {"SICnt", 100}, {"StartNr", i % 2 ? 10 : 12},
                          {"CodeNr", 100}, {"FCode", 0}});
    form->show();
    form->ChildDB->refresh();
    form->ChildDB->last();
    QTest::qWait(50);
    ASSERT_EQ(form->ChildDBGrid->tableModel()->rowCount(), 200);
    // The journal read again after its first rows were written meanwhile
    // (another workstation's corrections), the grid at its end: those rows
    // are not read when the server goes.
    Database::open(db()).exec("UPDATE \"FinishLog\" SET \"SICnt\" = 100 WHERE \"IdNr\" <= 100");
    form->ChildDB->refresh();
    ASSERT_TRUE(own.halt());

    QString top;
    bool threw = false;
    try {
        form->ChildDBGrid->verticalScrollBar()->setValue(0);
        form->ChildDBGrid->viewport()->repaint();
        top = form->cell(0, "Zeit");
        QTest::qWait(300);
    } catch (const std::exception &e) {
        threw = true;
        ADD_FAILURE() << "the paint threw: " << e.what();
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(top, "…");
    form->fld_StartNr->setText("10");
    key(form->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(form->ClockFeed()->Count(), 1);

    ASSERT_TRUE(own.resume());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 201);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->cell(0, "Zeit") != "…"; }, kPatience));
}

// The PC-clock window asked for from the main window while the server is
// away: a box waits for the server. The runner's number and the space bar
// typed over it are not its answer ("Abbrechen"): the box waits on, and once
// the server is back the window opens, the number goes into "Startnummer"
// and the press is stored for it at the moment of its key.
TEST_F(FinishOnOwnServer, KeysTypedOverTheBoxThatWaitsForTheServerGoToTheWindowThatOpens)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    QPointer<TPXMainForm> main = TPXMainForm::Create();
    ASSERT_TRUE(main);
    main->show();
    QElapsedTimer clock;
    clock.start();
    const QDateTime base(kDay, QTime(10, 40, 7));
    SetClock([base, clock] { return base.addMSecs(clock.elapsed()); });
    // The window system's clock: the test's own, from an origin of its own.
    const auto stamp = [&clock] { return quint64(clock.elapsed() + 2000000000); };
    ASSERT_TRUE(own.halt());
    RealMessageBoxes boxes(messages); // the program's own boxes
    qint64 pressed = -1, back = -1;
    bool standsAfterThePress = false;
    {
        DialogOpensLater<QMessageBox> box(
            [&](QMessageBox &shown) {
                QWidget *keyboard = shown.focusWidget() ? shown.focusWidget() : &shown;
                for (const auto &[key, text] :
                     {std::pair{Qt::Key_1, "1"}, std::pair{Qt::Key_0, "0"}, std::pair{Qt::Key_Space, " "}})
                    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                        QKeyEvent event(type, key, Qt::NoModifier, QString::fromLatin1(text));
                        if (key == Qt::Key_Space && type == QEvent::KeyPress)
                            pressed = clock.elapsed();
                        event.setTimestamp(stamp());
                        QApplication::sendEvent(keyboard, &event);
                    }
                standsAfterThePress = shown.isVisible();
                // The server answers again a while later: the box goes by itself.
                QTest::qWait(1500);
                back = clock.elapsed();
                if (own.resume())
                    (void)QTest::qWaitFor([&] { return !shown.isVisible(); }, kPatience);
            },
            [](QMessageBox &shown) { return shown.windowTitle() == "Server nicht erreichbar"; });
        EXPECT_TRUE(main->OpenChildForm(QStringLiteral("TPXZielFinishPCForm"), false)) << "the window did not open";
        ASSERT_TRUE(box.answered());
    }
    EXPECT_TRUE(standsAfterThePress) << "the space bar answered the box";
    QPointer<TPXZielFinishPCForm> form = FindFormOfClass<TPXZielFinishPCForm>();
    ASSERT_TRUE(form);
    const auto stored = [] {
        Table log(db(), QStringLiteral("FinishLog"));
        log.open();
        return log.recordCount();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() > 0; }, kPatience)) << "the keys were lost";
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    ASSERT_EQ(log.recordCount(), 1);
    log.first();
    const TFinishRecord r = TFinishJournal::RecordOf(log);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(teiln(1, "Ziel1"), r.zeit);
    // At the moment of its key, not when the window took it.
    const qint64 late = base.addMSecs(pressed).msecsTo(r.readTime);
    std::printf("[ figure ] a press typed over the box that waits for the server, the window open %lld ms after "
                "the key: stored %lld ms after its key\n",
                static_cast<long long>(back - pressed), static_cast<long long>(late));
    EXPECT_LE(std::abs(late), 500);
    EXPECT_GE(back - pressed, 1500);
    delete form.data();
    delete main.data();
}


// The server's processes behind the program's sessions (its application
// name), asked by a session of the test's own.
QList<pid_t> programBackends(const OwnTestServer &server)
{
    return ProgramSessionProcesses(server.address(), "finish_tests");
}

// The server's processes behind the program's sessions stopped (SIGSTOP)
// while each waits for its next statement, tried again until so (the
// program going on meanwhile): one stopped in the middle of a statement may
// hold what the server's other processes need, and another workstation's
// write or a new session would wait for the stall as well.
QList<pid_t> stoppedIdle(const OwnTestServer &server)
{
    const QDeadlineTimer deadline(kPatience);
    for (;;) {
        const QList<pid_t> pids = programBackends(server);
        for (pid_t pid : pids)
            ::kill(pid, SIGSTOP);
        if (pids.isEmpty() || SessionProcessesIdle(server.address(), "finish_tests", pids))
            return pids;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the program's sessions were never idle together";
            return pids;
        }
        for (pid_t pid : pids)
            ::kill(pid, SIGCONT);
        QTest::qWait(20);
    }
}

// A key as the keyboard gives it: its code and the text it types.
struct TypedKey
{
    Qt::Key key;
    const char *text;
};
const TypedKey kKey0{Qt::Key_0, "0"}, kKey1{Qt::Key_1, "1"}, kKey2{Qt::Key_2, "2"}, kKey3{Qt::Key_3, "3"},
    kKey4{Qt::Key_4, "4"}, kSpaceKey{Qt::Key_Space, " "}, kBackspace{Qt::Key_Backspace, "\b"},
    kDelete{Qt::Key_Delete, "\x7f"}, kHome{Qt::Key_Home, ""}, kEnd{Qt::Key_End, ""}, kLeft{Qt::Key_Left, ""};

// The keys pressed and let go one after the other over a box, each with the
// window system's time of its moment (that clock's origin far from ours).
// Returns the moment the last one went down, on the program's clock.
qint64 typeOver(QWidget &box, const std::vector<TypedKey> &keys)
{
    qint64 last = -1;
    for (const TypedKey &typed : keys)
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QWidget *keyboard = box.focusWidget() ? box.focusWidget() : &box;
            QKeyEvent event(type, typed.key, Qt::NoModifier, QString::fromLatin1(typed.text));
            const qint64 now = MonotonicMs();
            if (type == QEvent::KeyPress)
                last = now;
            event.setTimestamp(quint64(now + 3000000000LL));
            QApplication::sendEvent(keyboard, &event);
        }
    return last;
}

bool isServerAwayBox(QMessageBox &box) { return box.windowTitle() == "Server nicht erreichbar"; }

// The rows of the finish journal, and its last one.
int finishRows()
{
    Table log(WKDaten().WKDatabase(), QStringLiteral("FinishLog"));
    log.open();
    return log.recordCount();
}
TFinishRecord lastFinishRow()
{
    Table log(WKDaten().WKDatabase(), QStringLiteral("FinishLog"));
    log.open();
    log.last();
    return TFinishJournal::RecordOf(log);
}

// A start number typed over the box that waits for the server, for the
// PC-clock window asked for, is edited as the window's "Startnummer" edits
// it: Backspace and Delete take a digit away, the arrows, Home and End move
// where the next one goes. The space bar after it takes the time for the
// number the field shows.
TEST_F(FinishOnOwnServer, ANumberTypedOverTheBoxThatWaitsForTheServerIsEditedAsTheFieldEditsIt)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    QPointer<TPXMainForm> main = TPXMainForm::Create();
    ASSERT_TRUE(main);
    main->show();
    struct Case
    {
        const char *typed;
        std::vector<TypedKey> keys;
        int startNr;
    };
    const std::vector<Case> cases = {
        {"1 4 Backspace 0 Space", {kKey1, kKey4, kBackspace, kKey0, kSpaceKey}, 10},
        {"3 1 Home Delete End 2 Space", {kKey3, kKey1, kHome, kDelete, kEnd, kKey2, kSpaceKey}, 12},
        {"2 Left 1 Space", {kKey2, kLeft, kKey1, kSpaceKey}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const int rows = finishRows();
        ASSERT_TRUE(own.halt());
        {
            RealMessageBoxes boxes(messages);
            DialogOpensLater<QMessageBox> box(
                [&](QMessageBox &shown) {
                    typeOver(shown, c.keys);
                    QTest::qWait(300);
                    if (own.resume())
                        (void)QTest::qWaitFor([&] { return !shown.isVisible(); }, kPatience);
                },
                isServerAwayBox);
            EXPECT_TRUE(main->OpenChildForm(QStringLiteral("TPXZielFinishPCForm"), false)) << "the window did not open";
            ASSERT_TRUE(box.answered());
        }
        QPointer<TPXZielFinishPCForm> form = FindFormOfClass<TPXZielFinishPCForm>();
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finishRows() > rows; }, kPatience)) << "the keys were lost";
        EXPECT_EQ(finishRows(), rows + 1);
        EXPECT_EQ(lastFinishRow().startNr, c.startNr);
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete main.data();
}

// With a PC-clock window open, the results window is asked for while the
// server is away: a number and the space bar typed over the box that waits
// for it are the finish window's, a press at the moment of its key for that
// number, and the results window opens untouched by them. With no finish
// window open they are refused, each with a beep.
TEST_F(FinishOnOwnServer, KeysTypedOverAnotherWindowsWaitingBoxGoToTheOpenFinishWindow)
{
    RegisterChildForm<TPXZielErgForm>();
    QPointer<TPXMainForm> main = TPXMainForm::Create();
    ASSERT_TRUE(main);
    main->show();
    const QDateTime base(kDay, QTime(10, 40, 7));
    const qint64 origin = MonotonicMs();
    SetClock([base, origin] { return base.addMSecs(MonotonicMs() - origin); });
    const std::vector<TypedKey> typed = {kKey1, kKey2, kSpaceKey};
    for (const bool finishOpen : {true, false}) {
        SCOPED_TRACE(finishOpen ? "a PC-clock window open" : "no finish window open");
        QPointer<TServerFinishForm> finish;
        if (finishOpen) {
            finish = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
            ASSERT_TRUE(finish) << messages.texts().join('|').toStdString();
            finish->fld_CodeNr->setText("100");
            finish->show();
        }
        const int rows = finishRows();
        RecordedSounds sounds;
        ASSERT_TRUE(own.halt());
        qint64 pressed = -1;
        int kept = -1;
        QList<unsigned> soundsOfTheKeys;
        {
            RealMessageBoxes boxes(messages);
            DialogOpensLater<QMessageBox> box(
                [&](QMessageBox &shown) {
                    const qsizetype before = sounds.types.size();
                    pressed = typeOver(shown, typed);
                    soundsOfTheKeys = sounds.types.mid(before);
                    kept = finish ? finish->ClockFeed()->Count() : 0;
                    QTest::qWait(300);
                    if (own.resume())
                        (void)QTest::qWaitFor([&] { return !shown.isVisible(); }, kPatience);
                },
                isServerAwayBox);
            EXPECT_TRUE(main->OpenChildForm(QStringLiteral("TPXZielErgForm"), true)) << "the window did not open";
            ASSERT_TRUE(box.answered());
        }
        QPointer<TPXZielErgForm> results = FindFormOfClass<TPXZielErgForm>();
        ASSERT_TRUE(results);
        QTest::qWait(TTypeAhead::SettleMs + 200);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a key opened a list in the results window";
        if (finishOpen) {
            // None refused (the window's error sound for a time that waits is its own).
            EXPECT_FALSE(soundsOfTheKeys.contains(SoundType::Standard));
            EXPECT_EQ(kept, 1) << "the press was not taken while the box waited";
            EXPECT_TRUE(QTest::qWaitFor([&] { return finishRows() > rows; }, kPatience)) << "the press was lost";
            EXPECT_EQ(finishRows(), rows + 1);
            if (finishRows() > rows) {
                const TFinishRecord r = lastFinishRow();
                EXPECT_EQ(r.startNr, 12);
                // At the moment of its key.
                const qint64 late = base.addMSecs(pressed - origin).msecsTo(r.readTime);
                EXPECT_LE(std::abs(late), 500) << late;
            }
            EXPECT_EQ(finish->fld_StartNr->text(), "");
        } else {
            EXPECT_EQ(soundsOfTheKeys, QList<unsigned>(qsizetype(typed.size()), SoundType::Standard));
            EXPECT_EQ(finishRows(), rows);
        }
        delete results.data();
        delete finish.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete main.data();
}

// The server's main process (the parent of its sessions' processes): while
// it stands still, the sessions there go on answering, but a new one waits.
pid_t serverMainProcess(const OwnTestServer &server)
{
    const QList<pid_t> backends = programBackends(server);
    if (backends.isEmpty())
        return 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(backends.first()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            return pid_t(line.mid(5).trimmed().toInt());
    return 0;
}

// Processes of the server stopped (SIGSTOP) until released, at the latest
// when this goes, or by themselves once `ms` passed (selfRelease: the
// window's thread need not come back for it). over(): `ms` passed since
// they were stopped; released(): they go on.
class Stall
{
public:
    Stall(QList<pid_t> pids, int ms, bool selfRelease = false) : m_pids(std::move(pids))
    {
        for (pid_t pid : std::as_const(m_pids))
            if (pid > 0)
                ::kill(pid, SIGSTOP);
        m_thread = std::thread([this, ms, selfRelease] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_over = true;
            if (selfRelease)
                release();
        });
    }
    Stall(pid_t pid, int ms) : Stall(QList<pid_t>{pid}, ms) {}
    ~Stall()
    {
        release();
        m_thread.join();
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (pid_t pid : std::exchange(m_pids, {}))
            if (pid > 0)
                ::kill(pid, SIGCONT);
        m_released = true;
    }
    bool over() const { return m_over; }
    bool released() const { return m_released; }

private:
    std::mutex m_mutex;
    QList<pid_t> m_pids;
    std::atomic<bool> m_over{false}, m_released{false};
    std::thread m_thread;
};

// The card readout window opened while the server takes no new session (its
// main process stands still; the window's sessions go on) holds the
// window's thread for no session to the archive of lost cards: the window
// stands long before the server could have answered one. A card read
// meanwhile is stored and acknowledged, its line saying that whether the
// card was reported lost was not checked; once the server takes sessions
// again, the archive is opened without a word and a card reported lost is
// said so.
TEST_F(FinishOnOwnServer, TheReadoutWindowOpensWhileTheServerTakesNoNewSessionAndChecksLostCardsOnceItDoes)
{
    AddRow(WKDaten().ArchiveDatabase(), "SILost",
           {{"SIKartenNr", 500002}, {"Datum", QDateTime(QDate(2026, 11, 2), QTime(0, 0))}, {"Text", "Im Wald verloren"}});
    AddRow(WKDaten().ArchiveDatabase(), "SILost",
           {{"SIKartenNr", 500003}, {"Datum", QDateTime(QDate(2026, 11, 9), QTime(0, 0))}, {"Text", "Am Ziel verloren"}});
    // No session of this thread to the archive yet: the window makes its first.
    Database::closeAll(WKDaten().ArchiveDatabase());
    addEva();
    add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"StartNr", 14}, {"Start1", 600}, {"SIKartenNr1", 500003},
                  {"Name", "Roth"}, {"Vorname", "Jan"}});
    // A new session waits for the stalled server as long as the stall lasts.
    static constexpr int StallMs = 8000;
    ServerSettings settings = Database::server();
    settings.connectTimeoutSeconds = 4 * StallMs / 1000;
    Database::setServer(settings);
    SIStationSimulator station;
    ASSERT_TRUE(station.isOpen());
    useStationLine(station);
    const pid_t main = serverMainProcess(own);
    ASSERT_GT(main, 0);
    QPointer<TServerReadoutForm> form;
    Stall stall(main, StallMs);
    form = TChildFormAllg::Create<TServerReadoutForm>(nullptr, nullptr);
    EXPECT_FALSE(stall.over()) << "the window's thread waited for the server";
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(startReadout(*form, station));
    const auto read = [&](qint32 number, int acks) {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1,
                                                                    {{31, seconds(10, 6, 0), 0},
                                                                     {32, seconds(10, 9, 0), 0},
                                                                     {100, seconds(10, 20, 0), 0}}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= acks; }, kPatience)) << number;
        station.removeCard();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    };
    const auto lines = [&] {
        QStringList rows;
        for (int i = 0; i < form->ReportGrid->Rows.Count(); ++i)
            rows << form->ReportGrid->Rows.Strings[i];
        return rows;
    };
    // Stored and acknowledged; not said lost, and not said unlost either.
    read(500002, 1);
    EXPECT_EQ(teiln(3, "Ziel1"), 12000);
    EXPECT_EQ(lines().filter("wurde als verloren gemeldet").size(), 0) << lines().join('\n').toStdString();
    EXPECT_EQ(lines().filter("Nicht geprüft, ob die SI-Karte als verloren gemeldet ist").size(), 1)
        << lines().join('\n').toStdString();
    stall.release();
    // Once the archive is open, the next card's check is made.
    const int before = lines().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ArchivePending(); }, 6 * StallMs));
    read(500003, 2);
    EXPECT_EQ(teiln(4, "Ziel1"), 12000);
    const QStringList after = lines().mid(before);
    EXPECT_EQ(after.filter("wurde als verloren gemeldet").size(), 1) << after.join('\n').toStdString();
    EXPECT_EQ(after.filter("Nicht geprüft").size(), 0) << after.join('\n').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The server's processes behind the workstation's sessions stall while it
// still takes new sessions. A press of the PC-clock window gives up and is
// kept; another window asked for meanwhile holds the window's thread no
// longer than its patience for another's lock, long before the stall ends:
// a box says the server answers slowly and waits for it, and once the
// server answers the window opens by itself and the kept press is stored,
// once.
TEST_F(FinishOnOwnServer, AWindowAskedForWhileTheServerIsSlowWaitsForItAndOpensOnceItAnswers)
{
    RegisterChildForm<TPXZielZeitenAuswertenForm>();
    QPointer<TServerFinishForm> clock = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(clock) << messages.texts().join('|').toStdString();
    clock->fld_CodeNr->setText("100");
    QCoreApplication::processEvents();
    const QList<pid_t> backends = programBackends(own);
    ASSERT_FALSE(backends.isEmpty());
    // Far longer than anybody may wait at a window.
    static constexpr int StallMs = 40000;
    Stall stall(stoppedIdle(own), StallMs);
    const auto releaseAll = [&stall] { stall.release(); };
    clock->fld_StartNr->setText("10");
    key(clock->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_EQ(clock->ClockFeed()->Count(), 1) << "the press was not kept";
    QCoreApplication::processEvents();
    ASSERT_TRUE(ServerStatus::instance().slow());

    messages.shown.clear();
    QElapsedTimer asked;
    qint64 boxAfter = -1;
    bool stallOverAtTheBox = true;
    messages.onShow = [&](const MessageBoxRequest &box) {
        if (box.caption != "Server antwortet langsam")
            return;
        boxAfter = asked.elapsed();
        stallOverAtTheBox = stall.over();
        QTimer::singleShot(500, releaseAll);
    };
    asked.start();
    QPointer<TChildFormAllg> form = OpenWorkWindow(QStringLiteral("TPXZielZeitenAuswertenForm"), nullptr, nullptr);
    messages.onShow = {};
    releaseAll();
    std::printf("[ figure ] a window asked for on a server whose processes stall (up to %d ms): the box after %lld "
                "ms, the window open after %lld ms\n",
                StallMs, static_cast<long long>(boxAfter), static_cast<long long>(asked.elapsed()));
    ASSERT_TRUE(form) << messages.texts().join(" | ").toStdString();
    // The one box (again, should the server be slow again as it goes on).
    ASSERT_FALSE(messages.shown.isEmpty());
    for (const MessageBoxRequest &shown : std::as_const(messages.shown))
        EXPECT_EQ(shown.caption, "Server antwortet langsam") << shown.text.toStdString();
    const MessageBoxRequest box = messages.shown.first();
    EXPECT_EQ(box.caption, "Server antwortet langsam");
    EXPECT_TRUE(box.text.startsWith("Der Datenbank-Server " + own.address()
                                    + " antwortet langsam. Das Fenster „Zeiten auswerten“"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Sobald er antwortet, öffnet sich das Fenster.")) << box.text.toStdString();
    EXPECT_FALSE(stallOverAtTheBox) << "the window's thread waited for the stalled server";
    EXPECT_LT(boxAfter, StallMs / 2);
    EXPECT_TRUE(form->isVisible() || !form->NotOpenedForAwayData());
    // The kept press is stored once, at its key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock->ClockFeed()->Count() == 0; }, kPatience));
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 1);
    EXPECT_EQ(teiln(1, "Ziel1"), 40 * 600 + 70);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().slow());
    delete form.data();
}

// The status line's words for the server's state (the main window's label
// says them so, with the time after them).
QString serverStateWords()
{
    const ServerStatus &status = ServerStatus::instance();
    if (!status.reachable())
        return QStringLiteral("Server nicht erreichbar");
    return status.slow() ? QStringLiteral("Server antwortet langsam") : QStringLiteral("Server (wieder) erreichbar");
}

// The server's processes behind the workstation's sessions stall for longer
// than a minute (90 s) while it takes new sessions: busy, not away. A press
// of the PC-clock window gives up and is kept; the looks' thread waits for
// its look; a new session answers meanwhile; a window is asked for. The
// server is said slow until the answers owed have come, never away or back;
// the window's box waits for the window's own answer, one box, and the
// window opens once the server answers; the kept press is stored once.
TEST_F(FinishOnOwnServer, AStallOfOverAMinuteIsSaidSlowThroughoutAndTheWindowsBoxWaitsForIt)
{
    RegisterChildForm<TPXZielZeitenAuswertenForm>();
    QPointer<TServerFinishForm> clock = TChildFormAllg::Create<TServerFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(clock) << messages.texts().join('|').toStdString();
    clock->fld_CodeNr->setText("100");
    // A periodic look with its session on the looks' thread before the stall.
    ChangeLook look(db(), {QStringLiteral("Teiln")});
    bool looked = false;
    ASSERT_TRUE(look.ask([&](bool) { looked = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, kPatience));
    QCoreApplication::processEvents();
    ASSERT_FALSE(ServerStatus::instance().slow());

    static constexpr int StallMs = 90000;
    QElapsedTimer since;
    QStringList said;   // the status line as it changed: "<s> s: <words>"
    int saidAway = 0;
    const auto note = [&] {
        const QString words = serverStateWords();
        if (said.isEmpty() || !said.last().endsWith(words))
            said << QStringLiteral("%1 s: %2").arg(since.elapsed() / 1000).arg(words);
    };
    QObject context;
    QObject::connect(&ServerStatus::instance(), &ServerStatus::stateChanged, &context, note);
    QObject::connect(&ServerStatus::instance(), &ServerStatus::slowChanged, &context, note);
    QObject::connect(&ServerStatus::instance(), &ServerStatus::reachableChanged, &context,
                     [&](bool reachable) { saidAway += reachable ? 0 : 1; });
    Stall stall(stoppedIdle(own), StallMs, true);
    since.start();
    clock->fld_StartNr->setText("10");
    key(clock->fld_StartNr, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_EQ(clock->ClockFeed()->Count(), 1) << "the press was not kept";
    QCoreApplication::processEvents();
    note();
    ASSERT_TRUE(ServerStatus::instance().slow());
    // A new session the server answers (as its probe's, a window's first to
    // another database): it is there, and still owes the press's answer.
    ASSERT_NO_THROW(Database::probeServer());
    QCoreApplication::processEvents();
    note();
    // The looks' thread asks every second through the stall.
    QTimer looks;
    QObject::connect(&looks, &QTimer::timeout, &context, [&] { look.ask([](bool) {}); });
    looks.start(1000);
    // What the status line and the PC-clock window say after 75 s.
    QString at75, clockAt75;
    QTimer::singleShot(75000, &context, [&] {
        at75 = serverStateWords();
        clockAt75 = clock ? clock->StatusText(1) : QString();
    });

    messages.shown.clear();
    QTest::qWait(3000);
    QElapsedTimer asked;
    asked.start();
    QPointer<TChildFormAllg> form = OpenWorkWindow(QStringLiteral("TPXZielZeitenAuswertenForm"), nullptr, nullptr);
    const qint64 openedAfter = asked.elapsed();
    const bool stallOverAtTheOpening = stall.released();
    looks.stop();
    std::printf("[ figure ] stall of %d ms: the window asked for at %lld s opened %s after %lld ms (%s)\n", StallMs,
                static_cast<long long>(since.elapsed() - openedAfter) / 1000, form ? "" : "NOT",
                static_cast<long long>(openedAfter), stallOverAtTheOpening ? "after the stall" : "DURING the stall");
    for (const MessageBoxRequest &box : std::as_const(messages.shown))
        std::printf("[ figure ] box: %s: %s\n", qPrintable(box.caption), qPrintable(box.text.section('\n', 0, 0)));
    std::printf("[ figure ] status line: %s\n", qPrintable(said.join(" | ")));
    std::printf("[ figure ] after 75 s: status line \"%s\", PC-clock window \"%s\"\n", qPrintable(at75),
                qPrintable(clockAt75));
    EXPECT_EQ(saidAway, 0) << "the server was said away";
    EXPECT_EQ(at75.toStdString(), "Server antwortet langsam");
    EXPECT_TRUE(clockAt75.contains("Server antwortet langsam")) << clockAt75.toStdString();
    ASSERT_TRUE(form) << messages.texts().join(" | ").toStdString();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(messages.shown.first().caption, "Server antwortet langsam");
    EXPECT_TRUE(stallOverAtTheOpening) << "the box closed before the server answered";
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock->ClockFeed()->Count() == 0; }, kPatience));
    Table log(db(), QStringLiteral("FinishLog"));
    log.open();
    EXPECT_EQ(log.recordCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().slow());
    delete form.data();
}

// A window asked for while the server has no free session (every one of its
// connections taken) and the window needs a new one: its box says so, with
// the way on, not that the server does not answer; the window opens once a
// session is free.
TEST_F(FinishOnOwnServer, AWindowAskedForOnAFullServerSaysTheServerIsFull)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    Database::closeAll(db());
    FullServer full(own.address());
    ASSERT_TRUE(full.full());
    messages.shown.clear();
    messages.onShow = [&](const MessageBoxRequest &) {
        messages.onShow = {};
        QTimer::singleShot(500, [&] { full.release(); });
    };
    QPointer<TChildFormAllg> form = OpenWorkWindow(QStringLiteral("TPXZielFinishPCForm"), nullptr, nullptr);
    messages.onShow = {};
    full.release();
    for (const MessageBoxRequest &box : std::as_const(messages.shown))
        std::printf("[ figure ] window asked for on a full server: %s: %s\n", qPrintable(box.caption),
                    qPrintable(QString(box.text).replace('\n', ' ')));
    ASSERT_TRUE(form) << messages.texts().join(" | ").toStdString();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    const MessageBoxRequest box = messages.shown.first();
    EXPECT_TRUE(box.text.contains("nimmt keine weitere Sitzung an: alle Verbindungen sind belegt")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("max_connections")) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("antwortet nicht") || box.text.contains("Netzwerk")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Sobald er eine Sitzung annimmt, öffnet sich das Fenster.")) << box.text.toStdString();
    delete form.data();
}

// The start opens the last competition while the server's processes behind
// its sessions stall and one of them owes an answer: the competition is not
// taken for one that is not there; a box says the server answers slowly,
// and once it answered the competition opens and stays the last one.
TEST_F(FinishOnOwnServer, TheLastCompetitionOpenedWhileTheServerIsSlowIsWaitedForAndKept)
{
    AppCfg().SetLastWK(1);
    const QList<pid_t> backends = programBackends(own);
    ASSERT_FALSE(backends.isEmpty());
    static constexpr int StallMs = 40000;
    Stall stall(stoppedIdle(own), StallMs);
    const auto releaseAll = [&stall] { stall.release(); };
    {
        // A read of the window's that gave up.
        const LockWaitLimit patience(25);
        Table people(db(), QStringLiteral("Teiln"));
        EXPECT_ANY_THROW(people.open());
    }
    ASSERT_FALSE(ServerAnswersAgain());
    messages.shown.clear();
    QElapsedTimer asked;
    qint64 boxAfter = -1;
    messages.onShow = [&](const MessageBoxRequest &box) {
        if (box.caption != "Server antwortet langsam" || boxAfter >= 0)
            return;
        boxAfter = asked.elapsed();
        QTimer::singleShot(500, releaseAll);
    };
    asked.start();
    WKCfg().WKNr = 1;
    const int result = OpenLastWK(WKDaten());
    messages.onShow = {};
    releaseAll();
    std::printf("[ figure ] the last competition opened on a server whose processes stall (up to %d ms): the box "
                "after %lld ms, opened after %lld ms\n",
                StallMs, static_cast<long long>(boxAfter), static_cast<long long>(asked.elapsed()));
    EXPECT_EQ(result, 0) << messages.texts().join(" | ").toStdString();
    ASSERT_FALSE(messages.shown.isEmpty());
    for (const MessageBoxRequest &shown : std::as_const(messages.shown))
        EXPECT_EQ(shown.caption, "Server antwortet langsam") << shown.text.toStdString();
    EXPECT_TRUE(messages.shown.first().text.startsWith(
        "Der Datenbank-Server " + own.address() + " antwortet langsam. Der zuletzt bearbeitete Wettkampf"))
        << messages.shown.first().text.toStdString();
    EXPECT_GE(boxAfter, 0);
    EXPECT_LT(boxAfter, StallMs / 2);
    EXPECT_EQ(AppCfg().WKI, 1);
    EXPECT_EQ(teiln(1, "StartNr"), 10);
}

// What another workstation writes: a thread of its own with its own session
// (a new one on the server), closed again before it ends.
void writeElsewhere(const std::function<void()> &write)
{
    const QString name = WKDaten().WKDatabase();
    std::thread other([&] {
        try {
            write();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the other workstation could not write: " << e.what();
        }
        Database::closeAll(name);
    });
    other.join();
}

// The speaker's and the pre-warning's lists follow what another workstation
// writes by their ticks alone. While the server's processes behind the
// program's sessions stand still, both windows' thread goes on answering:
// each tick returns without waiting for the server (the look at the change
// log waits on the looks' thread), and so does the pre-warning's list read
// anew for its point chosen meanwhile, which fails as the server answering
// slowly; the speaker's list keeps what it showed. Once the server goes on, both show what the other
// workstation wrote while it stood.
TEST_F(FinishOnOwnServer, TheLiveListsFollowAnotherWorkstationAndNeverWaitForAStalledServer)
{
    using S = TPXZielSpeakerForm;
    using P = TPXZielPrewarnForm;
    // The speaker on category 1, the pre-warning on the finish (30 minutes
    // back from 40:07), a pass every half second.
    AppCfg().SpUpdateInterval = 500;
    {
        IniFile settings(AppCfg().IniName);
        settings.WriteInteger(QStringLiteral("TPXZielSpeakerFormSettings"), QStringLiteral("ClassNo"), 1);
        settings.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("Control"), 100);
        settings.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("UpdateInterval"), 500);
        settings.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("WatchTime"), 30);
        settings.UpdateFile();
    }
    QPointer<TServerSpeakerForm> speaker = TChildFormAllg::Create<TServerSpeakerForm>(nullptr, nullptr);
    QPointer<TServerPrewarnForm> prewarn = TChildFormAllg::Create<TServerPrewarnForm>(nullptr, nullptr);
    ASSERT_TRUE(speaker && prewarn) << messages.texts().join('|').toStdString();
    const auto speakerRows = [&] { return ShownRows(speaker->RunningDBGrid, {S::ColStartNr, S::ColPl}); };
    const auto prewarnRows = [&] { return ShownRows(prewarn->RunningDBGrid, {P::ColStartNr}); };
    EXPECT_EQ(speakerRows(), (QStringList{"12|", "10|"})) << speakerRows().join(' ').toStdString();
    EXPECT_EQ(prewarnRows(), QStringList{}) << prewarnRows().join(' ').toStdString();

    // On a server that answers: Max finishes, Anna is timed at the finish.
    writeElsewhere([] {
        SetRowValues(db(), "Teiln", "IdNr", 2, {{"Ziel1", 24000}, {"Zeit1", 24000 - 1200}});
        AddRow(db(), "TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 100}, {"Zeit1", 23500}});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return speakerRows().contains("12|1"); }, kPatience))
        << speakerRows().join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return prewarnRows() == QStringList{"10"}; }, kPatience))
        << prewarnRows().join(' ').toStdString();

    // The windows' thread beats every 20 ms: the longest stretch between two beats.
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, sinceBeat.restart()); });
    static constexpr int StallMs = 20000;
    const QList<pid_t> backends = programBackends(own);
    ASSERT_FALSE(backends.isEmpty());
    {
        Stall stall(stoppedIdle(own), StallMs, true);
        sinceBeat.start();
        beat.start(20);
        // Anna finishes before Max; Max is timed at the finish.
        writeElsewhere([] {
            SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 23000}, {"Zeit1", 23000 - 600}});
            AddRow(db(), "TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 100}, {"Zeit1", 23800}});
        });
        QTest::qWait(StallMs / 4);
        // The pre-warning's point chosen again, its list read anew: it
        // cannot be read now.
        prewarn->fld_PostenClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return prewarn->StatusText(1).startsWith("Server antwortet langsam"); },
                                    StallMs / 4))
            << prewarn->StatusText(1).toStdString();
        EXPECT_EQ(speakerRows(), (QStringList{"12|1", "10|"}))
            << "the speaker's list changed while the server stood: " << speakerRows().join(' ').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stall.released(); }, 2 * StallMs));
        // The stretch up to now counts too: the thread may just be back.
        longest = std::max(longest, sinceBeat.elapsed());
        beat.stop();
    }
    EXPECT_LT(longest, StallMs / 4) << "the windows' thread waited for the stalled server";
    EXPECT_TRUE(speaker->RunningTimer->isActive() && prewarn->RunningTimer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return speakerRows() == QStringList{"10|1", "12|2"}; }, kPatience))
        << speakerRows().join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return prewarnRows() == QStringList{"10", "12"}; }, kPatience))
        << prewarnRows().join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return prewarn->StatusText(1).isEmpty(); }, kPatience))
        << prewarn->StatusText(1).toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The automatic preliminary result on a server whose processes behind the
// program's sessions stand still when its print comes due: the window's
// thread goes on answering at every tick of the cycle, nothing is printed
// meanwhile; once the server goes on, the print comes by itself with what
// another workstation wrote while it stood.
TEST_F(FinishOnOwnServer, TheAutomaticResultWaitsForAStalledServerWithoutHoldingTheWindow)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home.file(QStringLiteral("automatisch.pdf")));
    SetReportPrinter(&printer);
    struct PrinterBack
    {
        ~PrinterBack() { SetReportPrinter(nullptr); }
    } printerBack;
    QDateTime now(kDay, QTime(10, 40, 7));
    SetClock([&now] { return now; });
    AppCfg().AutoResultInt = 30;
    AppCfg().SelDiscipline = 0;
    SetRowValues(db(), "Teiln", "IdNr", 2, {{"Ziel1", 24000}, {"Zeit1", 24000 - 1200}});
    QPointer<TServerErgForm> form = TChildFormAllg::Create<TServerErgForm>(nullptr, nullptr);
    ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
    form->m_report.ShowPrintDialog = false;
    WhenDialogOpens<TPXSelectAutoErgForm>([](TPXSelectAutoErgForm &d) { d.btn_OK->click(); });
    form->miAutomatischClick();
    ASSERT_TRUE(form->InReportMode());
    const auto listed = [&] {
        QStringList names;
        const TReportGrid &doc = *form->ChildDBReport;
        for (int i = 0; i < doc.Rows.Count(); ++i)
            for (const char *name : {"Berger", "Huber"})
                if (doc.Rows.Strings[i].contains(QLatin1String(name)))
                    names << QLatin1String(name);
        return names;
    };
    EXPECT_EQ(listed(), QStringList{"Huber"});
    const QDateTime due = form->NextAutoPrint();
    ASSERT_EQ(due, QDateTime(kDay, QTime(11, 10, 7)));

    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, sinceBeat.restart()); });
    // A tick before the print comes due: a look it asks off the window's
    // thread has its session on the server from then on (stalled too).
    const qsizetype sessions = programBackends(own).size();
    form->ErgAutoTimerTimer();
    (void)QTest::qWaitFor([&] { return programBackends(own).size() > sessions; }, kPatience);
    static constexpr int StallMs = 20000;
    {
        Stall stall(stoppedIdle(own), StallMs, true);
        sinceBeat.start();
        beat.start(20);
        // Anna finishes; the print comes due.
        writeElsewhere([] { SetRowValues(db(), "Teiln", "IdNr", 1, {{"Ziel1", 23000}, {"Zeit1", 23000 - 600}}); });
        now = due;
        form->ErgAutoTimerTimer();
        bool printedMeanwhile = false;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                printedMeanwhile = printedMeanwhile || (!stall.released() && form->NextAutoPrint() != due);
                return stall.released();
            },
            2 * StallMs));
        // The stretch up to now counts too: the thread may just be back.
        longest = std::max(longest, sinceBeat.elapsed());
        beat.stop();
        EXPECT_FALSE(printedMeanwhile) << "printed while the server stood";
    }
    EXPECT_LT(longest, StallMs / 4) << "the window's thread waited for the stalled server";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->NextAutoPrint() != due; }, kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(listed(), (QStringList{"Berger", "Huber"}));
    EXPECT_TRUE(form->ErgAutoTimer->isActive());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// A card read while the server's processes behind the workstation's
// sessions stand still (the server takes new sessions: busy, not away):
// its store is given up after the window's patience, so the window's
// thread goes on answering; the card waits in the station unanswered, the
// status bar saying that the server answers slowly (and the box after ten
// seconds naming the server, not another workstation). Once the server
// goes on, the card is stored once and only then acknowledged.
TEST_F(FinishOnOwnServer, ACardReadWhileTheServerStallsWaitsUnansweredAndIsStoredOnceWhenItGoesOn)
{
    addEva();
    SIStationSimulator station;
    QPointer<TServerReadoutForm> form;
    ASSERT_NO_FATAL_FAILURE(openReadout(station, form));
    const auto insert = [&](qint32 number) {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1,
                                                                    {{31, seconds(10, 6, 0), 0},
                                                                     {32, seconds(10, 9, 0), 0},
                                                                     {100, seconds(10, 20, 0), 0}}));
    };
    // The desk at work: one card stored and answered before the stall.
    insert(500001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= 1; }, kPatience));
    station.removeCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));

    // Every session of this process on the server stands still: nothing of
    // the test reads the server until it goes on by itself.
    static constexpr int StallMs = 20000;
    const QList<pid_t> backends = programBackends(own);
    ASSERT_FALSE(backends.isEmpty());
    // The window's thread answers its timer throughout; an answer of the
    // station before the server went on came before the card was stored.
    QElapsedTimer beat;
    qint64 longestMs = 0;
    bool answeredWhileStalled = false;
    Stall stall(stoppedIdle(own), StallMs, true);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, beat.restart());
        if (station.ackCount() > 1 && !stall.released())
            answeredWhileStalled = true;
    });
    beat.start();
    heartbeat.start(20);
    insert(500002);
    const QString slow = "1 SI-Karte wartet: Server antwortet langsam – wird gleich wieder versucht";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == slow || stall.released(); }, 2 * StallMs))
        << form->StatusText(1).toStdString();
    EXPECT_FALSE(stall.released()) << "the status bar did not say the server answers slowly while it stood still: "
                                   << form->StatusText(1).toStdString();
    EXPECT_EQ(station.ackCount(), 1);
    // Stored once the server goes on, and answered: the card is still in the station.
    EXPECT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= 2; }, StallMs + 3 * kPatience));
    heartbeat.stop();
    EXPECT_TRUE(stall.released());
    EXPECT_FALSE(answeredWhileStalled) << "the card was answered before the server could store it";
    EXPECT_LT(longestMs, 5000) << "the window's thread waited for the stalled server";
    station.removeCard();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    int stored = 0;
    Table si(db(), QStringLiteral("SITeiln"));
    si.open();
    for (si.first(); !si.eof(); si.next())
        stored += si.fieldByName("SIKartenNr").asInteger() == 500002;
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(teiln(3, "Ziel1"), 12000);
    EXPECT_EQ(form->StatusText(1), "");
    const QStringList said = messages.texts();
    EXPECT_EQ(said.filter("andere Arbeitsstation").size(), 0) << said.join('|').toStdString();
    EXPECT_EQ(said.filter("der Server antwortet seit über 10 Sekunden nicht").size(), 1) << said.join('|').toStdString();
}


// Every process of the server stands still (its sessions and its main
// process: a new session hears nothing either), longer than the window's
// wait, and the PC-clock window is asked for meanwhile. Once the server goes
// on, the window opens within seconds on a sound session, after one box.
TEST_F(FinishOnOwnServer, AWindowAskedForWhileEveryServerProcessStandsOpensOnceItGoesOn)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    {
        // The program's sessions there, as at a workstation that worked.
        Table log(db(), QStringLiteral("FinishLog"));
        log.open();
    }
    const pid_t main = serverMainProcess(own);
    ASSERT_GT(main, 0);
    QList<pid_t> pids = stoppedIdle(own);
    pids << main;
    static constexpr int StallMs = 12000;
    Stall stall(pids, StallMs, true);
    messages.shown.clear();
    QElapsedTimer asked;
    asked.start();
    QPointer<TChildFormAllg> form = OpenWorkWindow(QStringLiteral("TPXZielFinishPCForm"), nullptr, nullptr);
    const qint64 openAfter = asked.elapsed();
    std::printf("[ figure ] every server process stopped for %d ms: the PC-clock window open after %lld ms, "
                "%d box(es)\n",
                StallMs, static_cast<long long>(openAfter), int(messages.shown.size()));
    ASSERT_TRUE(form) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(stall.released());
    EXPECT_LT(openAfter, StallMs + 20000);
    EXPECT_LE(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    auto *finish = qobject_cast<TPXZielFinishPCForm *>(form.data());
    ASSERT_TRUE(finish);
    EXPECT_FALSE(finish->NotOpenedForAwayData());
    EXPECT_EQ(finish->ClockFeed()->Count(), 0);
    // The window's session is sound: its journal reads.
    Table log(db(), QStringLiteral("FinishLog"));
    EXPECT_NO_THROW(log.open());
    delete form.data();
}

} // namespace
