// The card readout window, driven offscreen: cards from the station
// simulator through the real driver into a competition on disk, the log
// grid, the error sound of a lost card, the quick-result labels printed to a
// PDF file and the card log report.
#include "finish/PXZielSIKartenLesen.h"
#include "deviceviews/DeviceStation.h"
#include "controls/ControlsMessageService.h"
#include "finish/CardReadout.h"
#include "finish/OLZielSIStationenAuslesen.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenTXT.h"
#include "core/TextUtil.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/tests/PrintQt.h"
#include "controls/NummernForm.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SerialPort.h"
#include "platform/Sound.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "testing/ModalDialogs.h"
#include "testing/RealMessageBoxes.h"
#include "testing/RecordedSounds.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <QMainWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

class TTestReadoutForm : public TPXZielSIKartenLesenForm
{
    Q_OBJECT
public:
    using TPXZielSIKartenLesenForm::TPXZielSIKartenLesenForm;
    using TPXZielSIKartenLesenForm::fld_LesKartenNr;
    using TPXZielSIKartenLesenForm::fld_LesName;
    using TPXZielSIKartenLesenForm::fld_SchnellwModus;
    using TPXZielSIKartenLesenForm::fld_SISilentMode;
    using TPXZielSIKartenLesenForm::m_logFileName;
    using TPXZielSIKartenLesenForm::ReportGrid;
    using TPXZielSIKartenLesenForm::m_station;
    using TPXZielSIKartenLesenForm::m_treiber;
    using TPXZielSIKartenLesenForm::ChildDBReport;
};

namespace {

constexpr int kPatience = 15000;
const QDate kSunday(2026, 12, 13);

int seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

class ReadoutFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        InstallDefaultLabelLayouts();
        folder = m_dir.filePath("PXWK0001");
        archive = m_dir.filePath("Archive");
        QDir().mkpath(folder);
        QDir().mkpath(archive);
        WKDaten().WKFolder = folder;
        WKDaten().ArchiveFolder = archive;
        WKDaten().SILogFolder = home.file("SILog");
        QDir().mkpath(WKDaten().SILogFolder);
        AppCfg().WKI = 1;
        for (const auto &[f, defs] : {std::pair{folder, CompetitionTableDefs()}, std::pair{archive, ArchiveTableDefs()}}) {
            Database &d = Database::open(f, true);
            for (const TableDef &def : defs)
                d.createTable(def, 0);
        }
        WKCfg().Name = "Testlauf";
        WKCfg().SIOptionsOK = true;
        WKCfg().StZT[1] = 360000;
        WKCfg().StZTDate[1] = DateToDays(kSunday);
        WKCfg().SIReadSplitTimes = true;
        WKCfg().SIReadFinishTime = true;
        AppCfg().StZAbs = true;
        AppCfg().SheetMode = 1;
        // The course 31, 32, 100 and its runners.
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"StartTyp1", 1}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Wald"}});
        int p = 0;
        for (const auto &[code, name] : {std::pair{31, "Brücke"}, {32, "Mulde"}, {100, "Ziel"}})
            add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", name}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Club", {{"ClubNr", 3}, {"Ort", "Tannheim"}, {"Abk", "OLG"}});
        for (int id = 1; id <= 30; ++id)
            add("Teiln", {{"IdNr", id}, {"StartNr", 10 + id}, {"Name", QString("Läuferin%1").arg(id)},
                          {"Vorname", "Anna"}, {"KatNr", 1}, {"ClubNr", 3}, {"SIKartenNr1", 500000 + id},
                          {"Start1", 600}});
        ASSERT_TRUE(station.isOpen());
        // The window opens its line as it starts: the simulator's, never a
        // serial port of the machine the tests run on.
        SerialPort line;
        line.Settings.Device = station.devicePath();
        line.SavePortSettings();
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::release(folder);
        Database::release(archive);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    QVariant value(const QString &table, const QString &key, int id, const QString &field)
    {
        return RowValue(folder, table, key, id, field);
    }

    // The window with its station on the simulator's line.
    TTestReadoutForm *open()
    {
        form = TChildFormAllg::Create<TTestReadoutForm>(nullptr, nullptr);
        if (!form)
            return nullptr;
        form->show();
        form->m_treiber->ClosePort();
        form->m_treiber->ComPort->Settings.Device = station.devicePath();
        form->m_treiber->Timeouts.ProbeMs = 3000;
        QSignalSpy probed(form->m_treiber, &TSIV3LeseTreiber::StationProbed);
        form->miSIrestartClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        return form;
    }
    void read(qint32 number, const std::vector<SIStationSimulator::Punch6> &punches, int acks)
    {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1, punches));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= acks; }, kPatience)) << number;
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    }
    // A card read into the driver without the line: the window takes it as from the station.
    void feed(qint32 number, const std::vector<SIStationSimulator::Punch6> &punches)
    {
        auto card = std::make_unique<TControlCard>();
        card->CardType = 6;
        card->CardNumber = number;
        card->Valid = true;
        card->PunchCount = quint8(punches.size());
        for (size_t i = 0; i < punches.size(); ++i)
            card->Punches[i] = TSIPunch{quint16(punches[i].code), punches[i].weekday, punches[i].seconds * 10};
        card->StartPunch = card->FinishPunch = card->ClearPunch = card->CheckPunch = card->LastPunch =
            TSIPunch{0, -1, WKZeitNone};
        form->m_treiber->CardList.Add(std::move(card));
        emit form->m_treiber->WM_SIDATA();
    }
    // The rows of the log, without the empty ones.
    QStringList logTexts() const
    {
        QStringList texts;
        for (int i = 0; i < form->ReportGrid->Rows.Count(); ++i)
            if (form->ReportGrid->Rows.Kinds[i] != rkEmpty && !form->ReportGrid->Rows.Strings[i].isEmpty())
                texts << form->ReportGrid->Rows.Strings[i];
        return texts;
    }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder, archive;
    SIStationSimulator station;
    QPointer<TTestReadoutForm> form;
};

const std::vector<SIStationSimulator::Punch6> kRun = {{31, seconds(10, 5, 0), 0}, {100, seconds(10, 21, 30), 0}};

TEST_F(ReadoutFormTest, CardReadIsStoredAcknowledgedAndLogged)
{
    AddRow(archive, "SILost", {{"SIKartenNr", 500002}, {"Datum", QDateTime(QDate(2026, 11, 2), QTime(0, 0))},
                               {"Text", "Im Wald verloren"}});
    RecordedSounds sounds;
    ASSERT_TRUE(open());
    read(500001, kRun, 1);
    EXPECT_EQ(value("Teiln", "IdNr", 1, "Ziel1").toInt(), 12900);
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500001");
    EXPECT_EQ(form->fld_LesName->text(), "Anna Läuferin1");
    QStringList rows = logTexts();
    ASSERT_EQ(rows.size(), 2) << rows.join("|").toStdString();
    EXPECT_TRUE(rows[0].contains("Anna Läuferin1")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains("10:21:30")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "     *** Zeiten fehlen: 32");
    EXPECT_TRUE(sounds.types.isEmpty());

    // The lost card: two lines about it and the error sound; it is entered all the same.
    read(500002, {{31, seconds(10, 6, 0), 0}, {32, seconds(10, 9, 0), 0}, {100, seconds(10, 20, 0), 0}}, 2);
    rows = logTexts();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3], "     ##### Diese SI-Karte wurde als verloren gemeldet! #####");
    EXPECT_EQ(rows[4], "     02.11.2026 Im Wald verloren");
    EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Error});
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Ziel1").toInt(), 12000);
    EXPECT_EQ(form->QuickQueue().Items(), (QList<qint32>{1, 2}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ReadoutFormTest, UnknownCardIsAskedAboutAndCardsReadMeanwhileFollow)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    read(500001, kRun, 1);
    ASSERT_EQ(form->fld_LesKartenNr->text(), "500001");
    // The unknown card's start number is asked for; meanwhile its runner
    // pulls it out and the next runner's card is read.
    DialogOpensLater<QDialog> askOwner([&](QDialog &dialog) {
        // The box names the card read: the bottom panel still shows the runner before.
        EXPECT_EQ(dialog.windowTitle(), "Definieren Sie den Eigentümer dieser SI-Karte – SI-Karte 999999");
        auto *numberBox = qobject_cast<TNummernForm *>(&dialog);
        ASSERT_TRUE(numberBox);
        EXPECT_EQ(numberBox->fld_Label->text(), "SI-Karte 999999\r\nGeben Sie hier die Startnummer ein:");
        station.removeCard();
        station.insertCard6(500003, SIStationSimulator::card6Blocks(500003, 0, -1, -1, kRun));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->CardList.Count() == 1; }, kPatience));
        dialog.reject();
    });
    messages.answer(ModalResult::No);
    station.insertCard6(999999, SIStationSimulator::card6Blocks(999999, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 2; }, kPatience));
    EXPECT_EQ(station.ackedCards(), (QList<qint32>{500001, 500003}));
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Ziel1").toInt(), 12900);
    EXPECT_EQ(messages.captions(), QStringList{"SI-Karte nicht gefunden"});
    // "Nein" to the reserve: not in the log file, no reserve place.
    EXPECT_EQ(QFileInfo(form->m_logFileName).size(), 2 * SILogRecordSize);
    Table teiln(folder, "Teiln");
    teiln.open();
    EXPECT_FALSE(teiln.locate("KatNr", 11000));
}

// Her finish came from the finish clock; her card brings its own: the log
// says which finish went. Put in again after another runner's card, "Nein"
// to overwriting keeps her first read, the station answers, the log says so.
TEST_F(ReadoutFormTest, TheLogSaysWhichFinishTheCardReplacedAndWhichReadWasNotTaken)
{
    ASSERT_TRUE(SetRowValues(folder, "Teiln", "IdNr", 3, {{"Ziel1", 18000}, {"Zeit1", 17400}}));
    add("TeilnZeit", {{"TeilnIdNr", 3}, {"CodeNr1", 100}, {"Zeit1", 18000}});
    add("FinishLog", {{"IdNr", 1}, {"StartNr", 13}, {"CodeNr", 100}, {"Zeit", 18000}, {"FCode", 0}});
    ASSERT_TRUE(open());
    const std::vector<SIStationSimulator::Punch6> way = {{31, seconds(10, 5, 0), 0}, {32, seconds(10, 12, 0), 0}};
    station.insertCard6(500003, SIStationSimulator::card6Blocks(500003, 0, -1, seconds(10, 41, 42), way));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= 1; }, kPatience));
    station.removeCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Ziel1").toInt(), 25020);
    QStringList rows = logTexts();
    EXPECT_TRUE(rows.contains("     Zielzeit 10:30:00 (Zeitnahme) durch 10:41:42 der SI-Karte ersetzt"))
        << rows.join("|").toStdString();

    read(500001, kRun, 2);
    messages.answer(ModalResult::No);
    read(500003, kRun, 3);
    EXPECT_EQ(messages.texts(), QStringList{"Für diesen Teilnehmer wurde bereits ein Chip eingelesen.\r\n"
                                            "Dieser wird jetzt überschrieben."});
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Ziel1").toInt(), 25020);
    rows = logTexts();
    EXPECT_EQ(rows.last(), "     *** SI-Karte 500003 nicht übernommen: die zuerst eingelesene SI-Karte von Stnr 13 "
                           "Anna Läuferin3 bleibt gespeichert")
        << rows.join("|").toStdString();
}

// A card read right that cannot be stored (here a folder stands where the
// card log should be, which stops root too) is not acknowledged, and the
// volunteer is told why instead of being sent to read a good card again.
TEST_F(ReadoutFormTest, CardThatCannotBeStoredIsReportedWithItsCause)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    const QString log = form->m_logFileName;
    QFile::remove(log);
    ASSERT_TRUE(QDir().mkpath(log));
    station.insertCard6(500001, SIStationSimulator::card6Blocks(500001, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.nakCount() == 1; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts().isEmpty(); }, kPatience));
    const QString shown = messages.texts().constFirst();
    EXPECT_TRUE(shown.startsWith("Die SI-Karte wurde richtig gelesen, konnte aber nicht gespeichert werden."))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Die SI-Karten Log-Datei kann nicht geschrieben werden:")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(log)) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Fehlerhafte SI-Karte")) << shown.toStdString();
    EXPECT_EQ(station.ackCount(), 0);
    EXPECT_EQ(value("Teiln", "IdNr", 1, "Ziel1").toInt(), WKZeitNone);
    station.removeCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));

    // The folder taken away, the same card is stored.
    ASSERT_TRUE(QDir(log).removeRecursively());
    read(500001, kRun, 1);
    EXPECT_EQ(value("Teiln", "IdNr", 1, "Ziel1").toInt(), 12900);
    EXPECT_EQ(messages.texts().size(), 1);
}

// Another workstation writes (its process holds the competition file's write
// lock) while a card is put in: the fields show that card and its runner,
// the status bar says why it waits, the station gives no answer and nothing
// is boxed; once the lock goes the card is stored by itself, once, and
// answered. The holder is this test program started again (see the finish
// window's tests: PENDRIX_HOLD_WRITE_LOCK).
TEST_F(ReadoutFormTest, ACardPutInUnderAnotherWorkstationsLockWaitsAndIsStoredOnceAfter)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    read(500001, kRun, 1);
    ASSERT_EQ(form->fld_LesName->text(), "Anna Läuferin1");

    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_HOLD_WRITE_LOCK", "-1 " + Database::open(folder).filePath());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(holder.waitForReadyRead(kPatience));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    station.insertCard6(500002, SIStationSimulator::card6Blocks(500002, 0, -1, -1, kRun));
    const QString waiting =
        "1 SI-Karte wartet: eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == waiting; }, kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500002");
    EXPECT_EQ(form->fld_LesName->text(), "Anna Läuferin2");
    // Tried again and again meanwhile: neither answered nor refused, no box.
    QTest::qWait(3 * TCardReadout::LockRetryMs);
    EXPECT_EQ(form->StatusText(1), waiting);
    EXPECT_EQ(station.ackCount(), 1);
    EXPECT_EQ(station.nakCount(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Ziel1").toInt(), WKZeitNone);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 2; }, kPatience));
    EXPECT_EQ(station.ackedCards().last(), 500002);
    EXPECT_EQ(station.nakCount(), 0);
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Ziel1").toInt(), 12900);
    EXPECT_EQ(value("SITeiln", "IdNr", 2, "SICnt").toInt(), 1);
    EXPECT_TRUE(form->StatusText(1).isEmpty()) << form->StatusText(1).toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(QFileInfo(form->m_logFileName).size(), 2 * SILogRecordSize);
}

// The boxes and dialogs a card brings open over the card readout, also while
// the main window has the focus, and the readout has the focus again after
// them: it never hides behind the main window.
TEST_F(ReadoutFormTest, BoxesACardBringsOpenOverTheReadoutAndGiveItTheFocusBack)
{
    ASSERT_TRUE(open());
    QMainWindow main;
    main.setWindowTitle("Pendrix");
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, kPatience));

    TControlsMessageService dialogs; // the program's own boxes and dialogs
    MessageService::install(&dialogs);
    struct Back
    {
        ScriptedMessages &m;
        ~Back() { MessageService::install(&m); }
    } back{messages};
    ModalWatch<QDialog> watch; // rejects each: no start number, no reserve place
    const QList<ModalSeen> &seen = watch.seen;
    station.insertCard6(999999, SIStationSimulator::card6Blocks(999999, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, kPatience));
    watch.stop();
    for (const ModalSeen &s : seen)
        EXPECT_EQ(s.over, form.data()) << s.title.toStdString() << " over "
                                       << (s.over ? s.over->windowTitle().toStdString() : "nothing");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.data(); }, kPatience))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    station.removeCard();
}

// A pseudo-terminal the user may not open: its owner's own rights taken
// away, the group's left (as a serial port belongs to root and its group).
class DeniedPty
{
public:
    DeniedPty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        if (::chmod(QFile::encodeName(m_path).constData(), 0060) != 0)
            m_path.clear();
    }
    ~DeniedPty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }
    QString group() const
    {
        struct stat status = {};
        ::stat(QFile::encodeName(m_path).constData(), &status);
        const struct group *entry = ::getgrgid(status.st_gid);
        return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(status.st_gid);
    }

private:
    int m_master = -1;
    QString m_path;
};

// A port that does not open, seen the way a new user meets it: the window
// starts its station as it opens, over the main window. One box names the
// port, why it stays shut and the way on; then the readout is in front, not
// the main window behind it.
TEST_F(ReadoutFormTest, APortThatDoesNotOpenSaysWhyOnceAndTheReadoutComesToTheFront)
{
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    DeniedPty denied;
    const struct
    {
        const char *name;
        QString path;
        QStringList said;
    } cases[] = {
        {"missing device", "/nonexistent/pendrix-ttyUSB0",
         {"SI-Station nicht bereit (Gerät nicht vorhanden)", "Versuchter Anschluss: /nonexistent/pendrix-ttyUSB0",
          "„SPORTident / Einstellen“"}},
        {"no permission", denied.path(),
         {QString("SI-Station nicht bereit (keine Berechtigung: Benutzer %1 nicht in der Gruppe %2)")
              .arg(user, denied.group()),
          "Versuchter Anschluss: " + denied.path(),
          QString("sudo usermod -aG %1 %2").arg(denied.group(), user)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (QByteArray(c.name) == "no permission" && ::geteuid() == 0) {
            std::printf("[  SKIPPED ] \"no permission\": root opens every device, whatever its rights\n");
            continue;
        }
        ASSERT_FALSE(c.path.isEmpty()) << "no pseudo-terminal";
        SerialPort line;
        line.Settings.Device = c.path;
        line.SavePortSettings();

        QMainWindow main;
        main.setWindowTitle("Pendrix");
        main.show();
        QApplication::setActiveWindow(&main);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, kPatience));
        TControlsMessageService dialogs;
        MessageService::install(&dialogs);
        struct Back
        {
            ScriptedMessages &m;
            ~Back() { MessageService::install(&m); }
        } back{messages};
        QStringList boxes;
        ModalWatch<QDialog> watch([&](QDialog &box) {
            QStringList texts;
            for (const QLabel *label : box.findChildren<QLabel *>())
                texts << label->text();
            boxes << texts.join("\n");
        });
        form = TChildFormAllg::Create<TTestReadoutForm>(nullptr, nullptr);
        ASSERT_TRUE(form);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, kPatience));
        // Whatever else would come has come by then.
        QTest::qWait(1000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, kPatience));
        watch.stop();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
        for (const QString &part : c.said)
            EXPECT_TRUE(boxes[0].contains(part)) << boxes[0].toStdString() << "\nlacks: " << part.toStdString();
        EXPECT_EQ(boxes[0].count(c.path), 1) << boxes[0].toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.data(); }, kPatience))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReadoutFormTest, DriverErrorsAreShownInTheStatusBar)
{
    ASSERT_TRUE(open());
    form->m_treiber->LastError = TAESTreiber::ErrRead;
    form->WMSIError();
    EXPECT_TRUE(form->StatusText(1).contains(": Lesefehler")) << form->StatusText(1).toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
    form->m_treiber->LastError = TAESTreiber::ErrNotReady;
    form->WMSIError();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("nicht bereit")) << messages.texts()[0].toStdString();
    EXPECT_FALSE(form->m_treiber->ComPort->Connected());
}

// Another program's lock file holds the station's port: the window's box
// says the station is not ready, with the file, its owner and its process,
// the port tried and where another is chosen.
TEST_F(ReadoutFormTest, APortHeldByAnotherProgramsLockFileNamesTheFileAndItsOwner)
{
    const QString port = station.devicePath();
    HeldPortLock held(port);
    ASSERT_TRUE(held.ready()) << held.problem();
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts().isEmpty(); }, kPatience));
    ASSERT_TRUE(form->m_treiber->ComPort->RefusingLock().has_value());
    const QString box = messages.texts().constLast();
    EXPECT_EQ(box, QString::fromUtf8("SI-Station nicht bereit (%1, gesperrt durch die Sperrdatei %2 des Benutzers %3, "
                                     "Prozess %4)\r\n\r\nVersuchter Anschluss: %1\r\nDen Anschluss der Station wählen "
                                     "Sie unter „SPORTident / Einstellen“, dann „Starten“.")
                       .arg(port, held.file(), form->m_treiber->ComPort->RefusingLock()->Owner)
                       .arg(held.pid()));
    EXPECT_EQ(form->m_treiber->LEDState, 1);
}

// The box of a station that is not ready names the port tried and where
// another is chosen; once "Starten" brings the station up, the status bar
// no longer says it is not ready.
TEST_F(ReadoutFormTest, NotReadyNamesThePortAndGoesWhenTheStationIsBack)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->LEDState == 0; }, kPatience));
    const QString port = form->m_treiber->ComPort->PortName();
    ASSERT_FALSE(port.isEmpty());
    form->m_treiber->LastError = TAESTreiber::ErrNotReady;
    form->WMSIError();
    ASSERT_EQ(messages.texts().size(), 1);
    const QString box = messages.texts()[0];
    EXPECT_TRUE(box.contains(port)) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8("„SPORTident / Einstellen“"))) << box.toStdString();
    EXPECT_TRUE(form->StatusText(1).contains("nicht bereit")) << form->StatusText(1).toStdString();

    form->m_station->miSIRestart->trigger(); // "Starten"
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->StatusText(1).contains("nicht bereit"); }, kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(form->m_treiber->LEDState, 0);
}

TEST_F(ReadoutFormTest, FullSheetOfQuickResultsPrintsByItself)
{
    const QString layoutFile = home.file("schnell.lmf");
    {
        TLabelLayout layout;
        layout.Name = "3 x 8";
        layout.Cols = 3;
        layout.Rows = 8;
        // The name, then name, time and leg of the first two controls.
        const struct
        {
            int nr, x, y;
        } fields[] = {{1, 3, 6}, {139, 3, 12}, {23, 25, 12}, {24, 45, 12}, {139, 3, 18}, {23, 25, 18}, {24, 45, 18}};
        for (const auto &field : fields) {
            auto f = std::make_unique<TLabelFeld>();
            f->FieldNr = field.nr;
            f->X = field.x;
            f->Y = field.y;
            f->Width = 20;
            layout.Fields.push_back(std::move(f));
        }
        layout.Save(layoutFile);
    }
    const QString pdf = home.file("labels.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    SetReportPrinter(&printer);
    struct Reset
    {
        ~Reset() { SetReportPrinter(nullptr); }
    } reset;

    ASSERT_TRUE(open());
    // "Automatisch": the sheet is chosen once.
    WhenDialogOpens<TDWLabelPrintDialog>([&](TDWLabelPrintDialog &dialog) {
        dialog.LayoutFile = layoutFile;
        dialog.accept();
    });
    form->fld_SchnellwModus->setCurrentIndex(QuickResultMode::Automatic);
    form->fld_SchnellwModusClick();
    EXPECT_EQ(form->m_labelsPerPage, 24);
    EXPECT_EQ(form->fld_SchnellwModus->itemText(2), "Automatisch [24]");

    // 23 runners, one of them twice: 22 labels wait.
    for (int id = 1; id <= 22; ++id)
        feed(500000 + id, kRun);
    messages.answer(ModalResult::Yes); // overwrite her card read before
    feed(500001, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->CardList.isEmpty(); }, kPatience));
    EXPECT_EQ(form->QuickQueue().Count(), 22);
    feed(500023, kRun);
    feed(500024, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->QuickQueue().isEmpty(); }, kPatience));
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList words = PdfWords(pdf);
    for (int id = 1; id <= 24; ++id)
        EXPECT_EQ(words.count(QString("Läuferin%1").arg(id)), 1) << id;
    // The second control has no punch: marked, without time and leg.
    EXPECT_EQ(words.count("*Mulde"), 24);
    EXPECT_EQ(words.count("-----"), 48);
    EXPECT_EQ(messages.texts().size(), 1); // the question about the runner read twice
}

// Labels of quick results still waiting at the program's end: the end asks
// once whether to print them (and "Nein" leaves them unprinted), not once
// when it asks every window and again when it closes them.
TEST_F(ReadoutFormTest, TheEndAsksOnceForTheQuickResultsLeftToPrint)
{
    ASSERT_TRUE(open());
    feed(500001, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->QuickQueue().Count() == 1; }, kPatience));
    messages.shown.clear();
    messages.answer(ModalResult::No);
    ASSERT_TRUE(form->AskToEnd());
    form->close();
    EXPECT_FALSE(form && form->isVisible());
    EXPECT_EQ(messages.texts().filter("Schnellwertungs-Abschnitte").size(), 1) << messages.texts().join(" | ").toStdString();
}

TEST_F(ReadoutFormTest, CardLogReportListsTheLogFile)
{
    ASSERT_TRUE(open());
    feed(500001, kRun);
    feed(500002, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(form->m_logFileName).size() == 2 * SILogRecordSize; },
                                kPatience));
    WhenDialogOpens<QFileDialog>([&](QFileDialog &dialog) {
        dialog.selectFile(form->m_logFileName);
        static_cast<QDialog &>(dialog).accept();
    });
    form->miSILogReportClick();
    ASSERT_TRUE(form->InReportMode());
    int line1 = 0, line2 = 0;
    for (quint8 kind : form->ChildDBReport->Rows.Kinds) {
        line1 += kind == rkLine1;
        line2 += kind == rkLine1 + 1;
    }
    EXPECT_EQ(line1, 2);
    EXPECT_EQ(line2, 4); // one pair each: two punches, and none
}

// The result texts of the report's card rows, in order.
QStringList entryTexts(const TRptDocument &doc)
{
    QStringList texts;
    const int column = doc.LineColumns(1).FindColumn(0, 0);
    for (int i = 0; i < doc.Rows.Count(); ++i)
        if (doc.Rows.Kinds[i] == rkLine1)
            texts << doc.Rows.Strings[i].split('\t').value(column);
    return texts;
}

// "Log-Datei" > "Eintragen" enters a log file once, on the command: a
// rebuild of the report shows its lines again and enters nothing; entered
// again, nothing new is made. A file of an older version enters nothing.
TEST_F(ReadoutFormTest, LogFileIsEnteredOnceByItsCommand)
{
    ASSERT_TRUE(open());
    feed(500001, kRun);
    feed(500002, kRun);
    DialogOpensLater<QDialog> noStartNumber([](QDialog &dialog) { dialog.reject(); });
    messages.answer(ModalResult::No);
    feed(600000, kRun); // nobody's: no reserve place
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->CardList.isEmpty(); }, kPatience));
    const QString log = form->m_logFileName;
    ASSERT_EQ(QFileInfo(log).size(), 2 * SILogRecordSize);
    // The log of another workstation: the two cards and an unknown one.
    const QString other = home.file("zweiter-pc.sid");
    {
        QByteArray bytes = readFileBytes(log);
        bytes += bytes.mid(0, SILogRecordSize);
        qToLittleEndian<qint32>(600000, bytes.data() + 2 * SILogRecordSize + SILogOffset::CardNumber);
        writeFileBytes(other, bytes);
    }
    const int questionsBefore = int(messages.texts().size());
    WhenDialogOpens<QFileDialog>([&](QFileDialog &dialog) {
        dialog.selectFile(other);
        static_cast<QDialog &>(dialog).accept();
    });
    messages.answer(ModalResult::Yes);
    form->miSILogRestoreClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(messages.captions().mid(questionsBefore), QStringList{"SI-Karten aus der Log-Datei eintragen"});
    EXPECT_EQ(entryTexts(*form->ChildDBReport),
              (QStringList{"überschrieben", "überschrieben", "eingefügt in Reserveplatz"}));
    const int header = int(form->ChildDBReport->Rows.Kinds.indexOf(quint8(rkGroupHeader)));
    ASSERT_GE(header, 0);
    EXPECT_EQ(form->ChildDBReport->Rows.Strings[header].split('\t').value(0), "Datei: " + other);
    EXPECT_EQ(value("SITeiln", "IdNr", 1, "SICnt").toInt(), 2);
    Table teiln(folder, "Teiln");
    teiln.open();
    const int runners = teiln.recordCount();
    // The competition's log is not written by an entry.
    EXPECT_EQ(QFileInfo(log).size(), 2 * SILogRecordSize);

    form->miReportRefreshClick();
    form->miReportClick();
    EXPECT_EQ(entryTexts(*form->ChildDBReport).size(), 3);
    EXPECT_EQ(value("SITeiln", "IdNr", 1, "SICnt").toInt(), 2);

    form->miReportEndeClick();
    form->EnterLogFile(other);
    EXPECT_EQ(entryTexts(*form->ChildDBReport), (QStringList{"überschrieben", "überschrieben", "überschrieben"}));
    teiln.refresh();
    EXPECT_EQ(teiln.recordCount(), runners);

    form->miReportEndeClick();
    writeFileBytes(other, readFileBytes(other).left(2000));
    const int boxes = int(messages.texts().size());
    form->EnterLogFile(other);
    EXPECT_EQ(messages.texts().mid(boxes), QStringList{"Die Log-Datei stammt aus einer älteren Version."});
    EXPECT_FALSE(form->InReportMode());
    EXPECT_EQ(value("SITeiln", "IdNr", 1, "SICnt").toInt(), 3);
}

// "Lese-Station auslesen": a station memory of fifty cards, three of them
// unknown, read by the station dialog from the simulator on the readout's
// own line and entered without a question or an acknowledgement; saved
// again, every card is overwritten and the unknown ones find their reserve
// places again. Closed, the dialog hands the line back to the readout.
TEST_F(ReadoutFormTest, StationMemoryIsEnteredThroughTheStationDialog)
{
    for (int id = 31; id <= 47; ++id)
        add("Teiln", {{"IdNr", id}, {"StartNr", 10 + id}, {"Name", QString("Läuferin%1").arg(id)},
                      {"Vorname", "Anna"}, {"KatNr", 1}, {"ClubNr", 3}, {"SIKartenNr1", 500000 + id},
                      {"Start1", 600}});
    QList<QByteArray> memory;
    for (int n = 1; n <= 50; ++n) {
        const int finish = seconds(10, 30, 0) + 20 * n;
        memory << SIStationSimulator::backupRecords6(SIStationSimulator::card6Blocks(
            500000 + n, 0, -1, finish, {{31, finish - 600, 0}, {32, finish - 300, 0}, {100, finish - 10, 0}}));
    }
    station.setBackupMemory(memory);
    ASSERT_TRUE(open());
    // The probe of the window's opening and the one of open() have both ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    const QString log = form->m_logFileName;
    Table teiln(folder, "Teiln");
    teiln.open();
    const int runners = teiln.recordCount();

    form->miSIStationenAuslesenClick();
    ASSERT_TRUE(form->InReportMode());
    QPointer<TOLZielSIStationenAuslesenForm> dialog = form->findChild<TOLZielSIStationenAuslesenForm *>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(form->m_treiber->ComPort->Connected());
    dialog->btn_PostenLesenClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Busy() && !dialog->Saved(); }, kPatience));
    ASSERT_EQ(dialog->StationCards().Cards.size(), 50);

    // Saved again, the unknown cards overwrite the reserve places they made.
    QStringList first(47, "neu eingetragen"), again(50, "überschrieben");
    for (int k = 0; k < 3; ++k)
        first << "eingefügt in Reserveplatz";
    dialog->btn_SaveToDBClick();
    EXPECT_EQ(entryTexts(*form->ChildDBReport), first);
    EXPECT_EQ(QFileInfo(log).size(), 50 * SILogRecordSize);
    teiln.refresh();
    EXPECT_EQ(teiln.recordCount(), runners + 3);
    EXPECT_EQ(value("Teiln", "IdNr", 47, "Ziel1").toInt(), (seconds(10, 30, 0) + 20 * 47 - 10 - 36000) * 10);

    dialog->btn_SaveToDBClick();
    EXPECT_EQ(entryTexts(*form->ChildDBReport), first + again);
    EXPECT_EQ(QFileInfo(log).size(), 100 * SILogRecordSize);
    teiln.refresh();
    EXPECT_EQ(teiln.recordCount(), runners + 3);
    EXPECT_EQ(value("SITeiln", "IdNr", 1, "SICnt").toInt(), 2);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(station.ackCount() + station.nakCount(), 0);

    QSignalSpy probed(form->m_treiber, &TSIV3LeseTreiber::StationProbed);
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
    // Reading goes on: the next card is entered and acknowledged.
    messages.answer(ModalResult::Yes); // her card was entered from the station: overwrite it
    read(500001, kRun, 1);
    EXPECT_EQ(value("SITeiln", "IdNr", 1, "SICnt").toInt(), 3);
}

// Right after the window opened its station, "Lese-Station auslesen" takes
// the line: the readout's probe still waiting ends there and never opens the
// line under the dialog's read.
TEST_F(ReadoutFormTest, StationDialogTakesTheLineWhileTheReadoutStillProbes)
{
    QList<QByteArray> memory;
    for (int n = 1; n <= 3; ++n)
        memory << SIStationSimulator::backupRecords6(
            SIStationSimulator::card6Blocks(500000 + n, 0, -1, seconds(10, 30, n), {{31, seconds(10, 20, 0), 0}}));
    station.setBackupMemory(memory);
    ASSERT_TRUE(open());
    form->m_treiber->StartStation(); // a probe queued or waiting for the line to settle

    form->miSIStationenAuslesenClick();
    QPointer<TOLZielSIStationenAuslesenForm> dialog = form->findChild<TOLZielSIStationenAuslesenForm *>();
    ASSERT_TRUE(dialog);
    QTest::qWait(form->m_treiber->Timeouts.SettleMs + 200);
    EXPECT_FALSE(form->m_treiber->ComPort->Connected());
    dialog->btn_PostenLesenClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Busy(); }, kPatience));
    EXPECT_EQ(dialog->StationCards().Cards.size(), 3);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    QSignalSpy probed(form->m_treiber, &TSIV3LeseTreiber::StationProbed);
    messages.answer(ModalResult::OK); // the read is not saved: close all the same
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
    EXPECT_TRUE(probed.first().at(0).toBool());
}

// A long file shows its progress; cards read meanwhile are entered after it.
TEST_F(ReadoutFormTest, CardsReadWhileABatchRunsAreEnteredAfterIt)
{
    ASSERT_TRUE(open());
    feed(500001, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(form->m_logFileName).size() == SILogRecordSize; }, kPatience));
    const QString copy = home.file("kopie.sid");
    writeFileBytes(copy, readFileBytes(form->m_logFileName).repeated(300));

    // The station's memory is entered while a card waits in the reader's list.
    TStationCards station;
    station.BoardNumber = "4711";
    station.ModeText = "SI-Karten lesen";
    station.CodeNumber = "10";
    TControlCard card;
    card.CardType = 6;
    card.CardNumber = 500003;
    card.Valid = true;
    card.StartPunch = card.ClearPunch = card.CheckPunch = card.LastPunch = TSIPunch{0, -1, WKZeitNone};
    card.FinishPunch = TSIPunch{0, 0, seconds(10, 30, 0) * 10};
    station.Cards = {card};
    form->BeginStationEntry();
    EXPECT_FALSE(form->m_treiber->ComPort->Connected());
    feed(500002, kRun);
    form->EnterStationCards(station);
    EXPECT_EQ(entryTexts(*form->ChildDBReport), QStringList{"neu eingetragen"});
    EXPECT_EQ(value("SITeiln", "IdNr", 2, "IdNr"), QVariant());
    EXPECT_EQ(form->m_treiber->CardList.Count(), 1);
    EXPECT_EQ(QFileInfo(form->m_logFileName).size(), 2 * SILogRecordSize);
    form->EndStationEntry();
    EXPECT_TRUE(form->m_treiber->CardList.isEmpty());
    EXPECT_EQ(value("SITeiln", "IdNr", 2, "SIKartenNr").toInt(), 500002);

    form->miReportEndeClick();
    messages.progress.clear();
    form->EnterLogFile(copy);
    EXPECT_EQ(entryTexts(*form->ChildDBReport).size(), 300);
    ASSERT_FALSE(messages.progress.isEmpty());
    EXPECT_EQ(messages.progress.first().kind, ScriptedMessageService::ProgressEvent::Open);
    EXPECT_EQ(messages.progress.last().kind, ScriptedMessageService::ProgressEvent::Close);
    EXPECT_LE(messages.progress.size(), 110);
    EXPECT_EQ(messages.progress[messages.progress.size() - 2].position, 300);
}

// "Löschen" empties the competition's own log, whichever file was listed,
// and keeps the cards in a copy; a second emptying keeps its own copy.
TEST_F(ReadoutFormTest, ClearingTheLogKeepsACopy)
{
    ASSERT_TRUE(open());
    feed(500001, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(form->m_logFileName).size() == SILogRecordSize; }, kPatience));
    const QString log = form->m_logFileName;
    const QByteArray before = readFileBytes(log);
    const QString other = home.file("anderer.sid");
    writeFileBytes(other, before + before);
    form->ShowLogReport(other);
    form->miReportEndeClick();

    messages.answer(ModalResult::No);
    form->miSILogClearClick();
    EXPECT_EQ(readFileBytes(log), before);
    messages.answer(ModalResult::Yes);
    form->miSILogClearClick();
    EXPECT_EQ(messages.texts().last(), "Die SI-Karten Log-Datei wird gelöscht.");
    EXPECT_EQ(QFileInfo(log).size(), 0);
    const QFileInfo info(log);
    const QString copy1 = info.dir().filePath(info.completeBaseName() + "_1.sid");
    EXPECT_EQ(readFileBytes(copy1), before);
    EXPECT_EQ(readFileBytes(other), before + before);

    // The readout goes on writing the emptied log from its start.
    feed(500002, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(log).size() == SILogRecordSize; }, kPatience));
    messages.answer(ModalResult::Yes);
    form->miSILogClearClick();
    EXPECT_EQ(readFileBytes(copy1), before);
    EXPECT_EQ(QFileInfo(info.dir().filePath(info.completeBaseName() + "_2.sid")).size(), SILogRecordSize);
}

// Fifty cards through the station into the window, cards 5 and 6 by turns,
// the later ones finishing after noon, three of them unknown (silent: reserve
// places), on a course as the course window makes it (its last point "Ziel",
// code 99). The finish stations write only the cards' finish slots. With
// "Startzeit", "Zwischenzeiten" and "Zielzeit" chosen, every runner's finish
// and run time are the card's finish punch's; without "Zielzeit" no finish
// is taken from the cards.
class FiftyCardsTest : public ReadoutFormTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FiftyCardsTest, FinishPunchIsTheFinish)
{
    const bool readFinish = GetParam();
    WKCfg().SIReadStartTime = true;
    WKCfg().SIReadFinishTime = readFinish;
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Bahn B"}, {"StartTyp1", 1}});
    add("BahnTeil", {{"BahnNr", 2}, {"TbNr", 1}, {"Bez", "Wald"}});
    for (const auto &[pnr, code, name] : {std::tuple{1, 31, "Brücke"}, {2, 32, "Mulde"}, {99, 99, "Ziel"}})
        add("BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", pnr}, {"CodeNr", code}, {"Bez", name}});
    add("Kat", {{"KatNr", 2}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
    struct Card
    {
        int type;
        qint32 number;
        int start, finish; // seconds of the day
        bool known;
    };
    const QList<int> unknown = {7, 24, 41};
    std::vector<Card> cards;
    for (int n = 0; n < 50; ++n) {
        const int start = seconds(11, 10, 0) + 60 * n;
        const Card c{n % 2 == 0 ? 5 : 6, n % 2 == 0 ? 40000 + n : 700000 + n, start, start + 900 + 23 * n,
                     !unknown.contains(n)};
        cards.push_back(c);
        if (c.known)
            add("Teiln", {{"IdNr", 100 + n}, {"StartNr", 100 + n}, {"Name", QString("Läufer%1").arg(n)},
                          {"KatNr", 2}, {"SIKartenNr1", c.number}, {"Start1", (start - 36000) * 10}});
    }
    ASSERT_TRUE(open());
    // The probe of the window's opening and the one of open() have both ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    form->fld_SISilentMode->setChecked(true);
    int acks = 0;
    for (const Card &c : cards) {
        SCOPED_TRACE(c.number);
        if (c.type == 5)
            station.insertCard5(SIStationSimulator::card5Image(c.number, 0, c.start % 43200, c.finish % 43200, -1,
                                                               {{31, (c.start + 300) % 43200},
                                                                {32, (c.finish - 120) % 43200}}));
        else
            station.insertCard6(c.number, SIStationSimulator::card6Blocks(c.number, 0, c.start, c.finish,
                                                                          {{31, c.start + 300, 0},
                                                                           {32, c.finish - 120, 0}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() > acks || station.nakCount() > 0; }, kPatience));
        ASSERT_EQ(station.nakCount(), 0) << messages.texts().join('|').toStdString();
        ++acks;
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    Table teiln(folder, "Teiln");
    teiln.open();
    int card5 = 0, overNoon = 0, reserves = 0, finishes = 0;
    for (const Card &c : cards) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(teiln.locate("SIKartenNr1", c.number));
        EXPECT_EQ(teiln.value("KatNr").toInt(), c.known ? 2 : 11000);
        const TWKZeit start = (c.start - 36000) * 10, finish = (c.finish - 36000) * 10;
        const TWKZeit expected = readFinish ? finish : WKZeitNone;
        EXPECT_EQ(teiln.value("Start1").toInt(), start);
        EXPECT_EQ(teiln.value("Ziel1").toInt(), expected);
        EXPECT_EQ(teiln.value("Zeit1").toInt(), SubWKZeit(expected, start));
        card5 += c.type == 5;
        overNoon += c.start < seconds(12, 0, 0) && c.finish >= seconds(12, 0, 0);
        reserves += !c.known;
        finishes += teiln.value("Ziel1").toInt() == finish && teiln.value("Zeit1").toInt() == finish - start;
    }
    const int missing = int(logTexts().filter("*** Zeiten fehlen: 99").size());
    EXPECT_EQ(missing, readFinish ? 0 : 47);
    std::printf("Zielzeit vom Chip %s: %zu cards (%d card 5, %zu card 6), %d over noon, %d reserve places; "
                "finish and run time = the card's finish punch: %d; \"Zeiten fehlen: 99\": %d\n",
                readFinish ? "on " : "off", cards.size(), card5, cards.size() - size_t(card5), overNoon, reserves,
                finishes, missing);
    EXPECT_EQ(card5, 25);
    EXPECT_GT(overNoon, 0);
    EXPECT_EQ(finishes, readFinish ? 50 : 0);
}

INSTANTIATE_TEST_SUITE_P(ChipFinishTime, FiftyCardsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "On" : "Off");
                         });

// Another workstation's write lock on the competition file, held by this
// test program started again until the object goes.
class HeldWriteLock
{
public:
    explicit HeldWriteLock(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_HOLD_WRITE_LOCK", "-1 " + Database::open(folder).filePath());
        m_holder.setProcessEnvironment(env);
        m_holder.start(QCoreApplication::applicationFilePath(), {});
        m_held = m_holder.waitForReadyRead(kPatience) && m_holder.readLine().trimmed() == "held";
    }
    ~HeldWriteLock() { release(); }
    bool held() const { return m_held; }
    bool release()
    {
        if (m_holder.state() == QProcess::NotRunning)
            return true;
        m_holder.closeWriteChannel();
        return m_holder.waitForFinished(kPatience);
    }

private:
    QProcess m_holder;
    bool m_held = false;
};

const QString kOneWaiting = "1 SI-Karte wartet: eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht";
const QString kTwoWaiting = "2 SI-Karten warten: eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht";

// A runner takes his card out while it waits for another workstation's lock
// and the next runner puts hers in: the fields show her card and her, not
// the card before. Once the lock goes both are stored, and each row's
// "Gelesen" is the moment its card was read, not the moment it was stored.
TEST_F(ReadoutFormTest, CardsWaitingForALockShowTheCardReadLastAndLogWhenEachWasRead)
{
    QDateTime now(kSunday, QTime(17, 56, 23));
    SetClock([&now] { return now; });
    struct BackToSystemClock
    {
        ~BackToSystemClock() { SetClock({}); }
    } back;
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    auto *startNo = form->findChild<QLineEdit *>("fld_LesStartNr");
    ASSERT_TRUE(startNo);

    HeldWriteLock lock(folder);
    ASSERT_TRUE(lock.held());
    station.insertCard6(500002, SIStationSimulator::card6Blocks(500002, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == kOneWaiting; }, kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500002");
    station.removeCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));

    now = QDateTime(kSunday, QTime(17, 56, 31));
    station.insertCard6(500003, SIStationSimulator::card6Blocks(500003, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == kTwoWaiting; }, kPatience))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500003");
    EXPECT_EQ(startNo->text(), "13");
    EXPECT_EQ(form->fld_LesName->text(), "Anna Läuferin3");
    // Still so after further attempts at the card that waits first.
    QTest::qWait(3 * TCardReadout::LockRetryMs);
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500003");
    EXPECT_EQ(form->fld_LesName->text(), "Anna Läuferin3");
    EXPECT_EQ(station.ackCount(), 0);

    now = QDateTime(kSunday, QTime(17, 56, 47));
    ASSERT_TRUE(lock.release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 1; }, kPatience));
    EXPECT_EQ(station.ackedCards(), QList<qint32>{500003});
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Ziel1").toInt(), 12900);
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Ziel1").toInt(), 12900);
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500003");
    EXPECT_TRUE(form->StatusText(1).isEmpty()) << form->StatusText(1).toStdString();
    const QStringList rows = logTexts();
    const QStringList second = rows.filter("Anna Läuferin2"), third = rows.filter("Anna Läuferin3");
    ASSERT_EQ(second.size(), 1) << rows.join("|").toStdString();
    ASSERT_EQ(third.size(), 1) << rows.join("|").toStdString();
    EXPECT_TRUE(second[0].contains("17:56:23")) << second[0].toStdString();
    EXPECT_TRUE(third[0].contains("17:56:31")) << third[0].toStdString();
    EXPECT_TRUE(rows.filter("17:56:47").isEmpty()) << rows.join("|").toStdString();
    // The card records keep the same moments.
    for (const auto &[id, read] : {std::pair{2, QTime(17, 56, 23)}, std::pair{3, QTime(17, 56, 31)}})
        EXPECT_EQ(ValueToQDateTime(value("SITeiln", "IdNr", id, "SILesezeit").toDouble()).time().toString(),
                  read.toString())
            << id;
}

// A card that waits for a lock past the patience brings a box that says so;
// the station goes on behind it, and once the card is stored the box goes:
// it never stands there saying "noch nicht gespeichert" of a stored card.
TEST_F(ReadoutFormTest, TheBoxAboutACardWaitingLongGoesOnceTheCardIsStored)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    RealMessageBoxes boxes(messages); // the program's own boxes

    HeldWriteLock lock(folder);
    ASSERT_TRUE(lock.held());
    station.insertCard6(500002, SIStationSimulator::card6Blocks(500002, 0, -1, -1, kRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == kOneWaiting; }, kPatience))
        << form->StatusText(1).toStdString();
    bool storedWhileOpen = false, goneAfterStore = false;
    {
        DialogOpensLater<QMessageBox> box([&](QMessageBox &shown) {
            EXPECT_TRUE(shown.text().startsWith("Die SI-Karte 500002 ist noch nicht gespeichert: eine andere "
                                                "Arbeitsstation schreibt seit über 10 Sekunden."))
                << shown.text().toStdString();
            EXPECT_EQ(station.ackCount(), 0);
            ASSERT_TRUE(lock.release());
            storedWhileOpen = QTest::qWaitFor([&] { return station.ackCount() == 1; }, kPatience);
            goneAfterStore = QTest::qWaitFor([&] { return !shown.isVisible(); }, kPatience);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.answered(); }, TCardReadout::LockPatienceMs + 2 * kPatience));
    }
    EXPECT_TRUE(storedWhileOpen);
    EXPECT_TRUE(goneAfterStore) << "the box still says the stored card is not stored";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, kPatience));
    EXPECT_EQ(station.ackedCards(), QList<qint32>{500002});
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Ziel1").toInt(), 12900);
    EXPECT_EQ(value("SITeiln", "IdNr", 2, "SICnt").toInt(), 1);
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500002");
}

// The window closed while cards wait for another workstation's lock: the
// question says how many wait and where they go; "Nein" keeps the window
// and its cards waiting, "Ja" hands each card to the card log once (the one
// tried before is there already, the one read behind it is appended), and
// none is answered by the station afterwards.
TEST_F(ReadoutFormTest, ClosingWhileCardsWaitAsksAndKeepsEachCardInTheCardLog)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->m_treiber->IdleDispatch(); }, kPatience));
    const QString logFile = WKDaten().GetSILogFileName(0, 0);
    const auto logged = [&] {
        QList<qint32> cards;
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return cards;
        for (qint64 n = 0; n < file.size() / SILogRecordSize; ++n) {
            TTxtSITeilnSatz record(int(n), SSMMSS, kSunday, 0, false);
            ReadSILogRecord(record, file);
            cards << record.CardNumber;
        }
        return cards;
    };
    HeldWriteLock lock(folder);
    ASSERT_TRUE(lock.held());
    for (const auto &[card, waiting] : {std::pair{500002, kOneWaiting}, std::pair{500003, kTwoWaiting}}) {
        station.insertCard6(card, SIStationSimulator::card6Blocks(card, 0, -1, -1, kRun));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusText(1) == waiting; }, kPatience))
            << form->StatusText(1).toStdString();
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_treiber->CardPresent; }, kPatience));
    }
    EXPECT_EQ(logged(), QList<qint32>{500002});

    messages.answer(ModalResult::No);
    form->close();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().startsWith("2 SI-Karten warten noch auf das Speichern. Beim Schließen werden "
                                                   "sie in die SI-Karten Log-Datei geschrieben"))
        << messages.texts().last().toStdString();
    EXPECT_EQ(form->CardsWaiting(), 2);

    messages.answer(ModalResult::Yes);
    form->close();
    EXPECT_TRUE(!form || !form->isVisible());
    EXPECT_EQ(logged(), (QList<qint32>{500002, 500003}));
    ASSERT_TRUE(lock.release());
    QTest::qWait(3 * TCardReadout::LockRetryMs);
    EXPECT_EQ(station.ackCount(), 0);
}

// "Nein" to overwriting the read a runner had: the fields show the card just
// read and its runner, the card the log line below speaks of, not the
// runner read before.
TEST_F(ReadoutFormTest, ACardReadAgainAndNotTakenIsTheOneTheFieldsShow)
{
    ASSERT_TRUE(open());
    auto *startNo = form->findChild<QLineEdit *>("fld_LesStartNr");
    auto *time = form->findChild<QLineEdit *>("fld_Zeit");
    ASSERT_TRUE(startNo && time);
    read(500005, kRun, 1);
    read(500009, {{31, seconds(10, 6, 0), 0}, {100, seconds(10, 30, 0), 0}}, 2);
    ASSERT_EQ(form->fld_LesName->text(), "Anna Läuferin9");
    messages.answer(ModalResult::No);
    read(500005, kRun, 3);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(logTexts().last(), "     *** SI-Karte 500005 nicht übernommen: die zuerst eingelesene SI-Karte von "
                                 "Stnr 15 Anna Läuferin5 bleibt gespeichert");
    EXPECT_EQ(form->fld_LesKartenNr->text(), "500005");
    EXPECT_EQ(startNo->text(), "15");
    EXPECT_EQ(form->fld_LesName->text(), "Anna Läuferin5");
    // This read brought no time: none of the runner before stays beside her.
    EXPECT_TRUE(time->text().isEmpty()) << time->text().toStdString();
}

} // namespace

#include "SIKartenLesenFormTest.moc"
