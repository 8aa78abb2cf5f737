// Cards from the station simulator on a real pseudo-terminal, read by the
// real driver and entered into a competition on disk: what the tables, the
// card log and the station see of each card.
#include "finish/CardEntry.h"
#include "finish/CardReadout.h"
#include "finish/FinishJournal.h"
#include "finish/tests/headless/ReadoutCompetition.h"
#include "finish/tests/headless/RefusingWKDaten.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/PXWKZeiten.h"
#include "core/RecordInit.h"
#include "core/SIKartenTXT.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/DbError.h"
#include "platform/LockWait.h"
#include "platform/ServerAnswer.h"
#include "platform/Pg_p.h"
#include "platform/SerialPort.h"
#include "testing/HeadlessApplication.h"
#include "testing/CommitCutProxy.h"
#include "testing/HeldWrite.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"
#include "testing/WriteRace.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {
constexpr int kPatience = 15000;
const QDate kSunday(2026, 12, 13);
constexpr TWKZeit kZero = 360000; // 10:00:00
constexpr qint32 kCard = 123456;

int seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

// Answers the card entry's questions from a script and records them; whileOpen
// runs while a question is open (the runner at the station meanwhile).
class ScriptedQuestions : public TCardQuestions
{
public:
    int OwnerStartNo(int startNo, qint32 cardNumber) override
    {
        asked << QStringLiteral("Startnummer? %1 für %2").arg(startNo).arg(cardNumber);
        open();
        return startNos.isEmpty() ? -1 : startNos.takeFirst();
    }
    bool YesNo(const QString &caption, const QString &text) override
    {
        asked << caption + QStringLiteral(" | ") + text;
        open();
        if (answers.isEmpty()) {
            ADD_FAILURE() << "unscripted question: " << text.toStdString();
            return false;
        }
        return answers.takeFirst();
    }
    QStringList asked;
    QList<int> startNos;
    QList<bool> answers;
    std::function<void()> whileOpen;

private:
    void open()
    {
        if (auto f = std::exchange(whileOpen, {}))
            f();
    }
};

class CardDesk : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        ASSERT_TRUE(m_archive.isValid());
        Database &archive = Database::open(m_archive.path(), true);
        for (const TableDef &def : ArchiveTableDefs())
            if (def.name == QLatin1String("SILost"))
                archive.createTable(def, 0);
        data = TPXWKDaten::Create(app, wk);

        addCourse(31, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 31}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "OK"}, {"KatLang", "Ohne Strecke"}, {"StartTyp1", 1}});
        add("Club", {{"ClubNr", 3}, {"Ort", "Tannheim"}, {"Abk", "OLG"}});
        add("Teiln", {{"IdNr", 1}, {"StartNr", 12}, {"Name", "Berger"}, {"Vorname", "Anna"}, {"KatNr", 1},
                      {"ClubNr", 3}, {"SIKartenNr1", kCard}, {"Start1", 600}, {"NCKen1", 4}});
        add("Teiln", {{"IdNr", 2}, {"StartNr", 13}, {"Name", "Kurz"}, {"Vorname", "Eva"}, {"KatNr", 2},
                      {"SIKartenNr1", 222222}, {"Start1", 600}});

        settings.zeroTime = kZero;
        settings.zeroDate = kSunday;
        settings.readSplitTimes = true;
        settings.readFinishTime = true;
        settings.logFile = home.file("silog0001.sid");

        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        driver.OwnerHandlesErrors = true;
        driver.Timeouts.ProbeMs = 3000;
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool()) << PortNotOpened(*driver.ComPort);
    }
    void TearDown() override
    {
        readout.reset();
        entry.reset();
        driver.ClosePort();
        data.reset();
        Database::release(m_archive.path());
        CompetitionFixture::TearDown();
    }

    // The desk as a window runs it: the entry service behind the driver.
    void open()
    {
        entry = std::make_unique<TCardEntry>(db, m_archive.path(), settings, &questions);
        readout = std::make_unique<TCardReadout>(driver, *entry);
        readout->OnCard = [this](const TControlCard &card, const TCardEntryResult &r) {
            handled << card.CardNumber;
            results << r;
        };
        QObject::connect(&driver, &TAESTreiber::WM_SIDATA, readout.get(), [this] { readout->ProcessReadCards(); });
    }

    void insertCard6(qint32 number, const std::vector<SIStationSimulator::Punch6> &punches)
    {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1, punches));
    }
    // Inserts the card and waits until the desk has handled it.
    TCardEntryResult read(qint32 number, const std::vector<SIStationSimulator::Punch6> &punches)
    {
        const int before = int(results.size());
        insertCard6(number, punches);
        if (!QTest::qWaitFor([&] { return int(results.size()) > before; }, kPatience)) {
            ADD_FAILURE() << "card " << number << " not handled";
            return {};
        }
        return results.last();
    }
    void removeCard()
    {
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driver.CardPresent; }, kPatience));
    }
    bool waitForAnswers(int acks, int naks)
    {
        return QTest::qWaitFor([&] { return station.ackCount() >= acks && station.nakCount() >= naks; }, kPatience)
               && station.ackCount() == acks && station.nakCount() == naks;
    }
    qint64 logSize() const { return QFileInfo(settings.logFile).size(); }
    // A connection of its own to the competition's file, as another
    // workstation has: SQLITE_OK when it opened.
    int connectAsAnotherWorkstation(sqlite3 **other) const
    {
        return sqlite3_open_v2(QString(db + "/" + Database::fileName()).toUtf8().constData(), other,
                               SQLITE_OPEN_READWRITE, nullptr);
    }
    // Runs a statement as another workstation does: on a connection of its
    // own to the file.
    void sql(const char *statement) const
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(connectAsAnotherWorkstation(&other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close_v2(other);
    }
    QList<std::pair<int, int>> storedPunches(int id)
    {
        QList<std::pair<int, int>> pairs;
        for (int i = 1; i <= 50; ++i) {
            const int code = valueOf("TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i)).toInt();
            if (code < 0)
                break;
            pairs << std::pair{code, valueOf("TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()};
        }
        return pairs;
    }

    TempHome home;
    TPXAppCfg app;
    TPXWKCfg wk;
    std::unique_ptr<TPXWKDaten> data;
    QTemporaryDir m_archive;
    TCardEntrySettings settings;
    ScriptedQuestions questions;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    std::unique_ptr<TCardEntry> entry;
    std::unique_ptr<TCardReadout> readout;
    QList<qint32> handled;
    QList<TCardEntryResult> results;
};

const std::vector<SIStationSimulator::Punch6> kRun = {{31, seconds(10, 5, 0), 0}, {100, seconds(10, 21, 30), 0}};

TEST_F(CardDesk, CardIsStoredAcknowledgedAndShownOnce)
{
    add("Teiln", {{"IdNr", 4}, {"StartNr", 14}, {"Name", "Berger"}, {"Vorname", "Anna"}, {"KatNr", 1},
                  {"ClubNr", 3}, {"SIKartenNr1", kCard + 1}, {"Start1", 600}, {"NCKen1", 4}});
    struct Case
    {
        const char *name;
        qint32 card;
        int id;
        bool readFinishTime;
        QList<std::pair<int, int>> punches;
        TWKZeit finish, runTime;
        QString missing;
    };
    const std::vector<Case> cases = {
        {"split and finish times from the card", kCard, 1, true, {{31, 3000}, {100, 12900}}, 12900, 12300, "32"},
        {"split times only", kCard + 1, 4, false, {{31, 3000}}, WKZeitNone, WKZeitNone, "32, 100"},
    };
    open();
    int acks = 0;
    int stored = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        entry->Settings.readFinishTime = c.readFinishTime;
        const TCardEntryResult r = read(c.card, kRun);
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_TRUE(waitForAnswers(++acks, 0));

        EXPECT_EQ(r.owner, c.id);
        EXPECT_EQ(storedPunches(c.id), c.punches);
        EXPECT_EQ(valueOf("Teiln", "IdNr", c.id, "Ziel1").toInt(), c.finish);
        EXPECT_EQ(valueOf("Teiln", "IdNr", c.id, "Zeit1").toInt(), c.runTime);
        EXPECT_EQ(valueOf("Teiln", "IdNr", c.id, "NCKen1").toInt(), 0);
        EXPECT_EQ(valueOf("Teiln", "IdNr", c.id, "Start1").toInt(), 600);
        EXPECT_EQ(valueOf("SITeiln", "IdNr", c.id, "SICnt").toInt(), 1);
        EXPECT_EQ(valueOf("SITeiln", "IdNr", c.id, "SIKartenNr").toInt(), c.card);
        EXPECT_EQ(logSize(), ++stored * SILogRecordSize);

        const TReadResultLines lines =
            ReadResultLines(r.read, TReadResultFormat{SSMMSS, true, kZero, QTime(10, 22, 5)});
        EXPECT_EQ(lines.cells.value(76), "10:22:05");
        EXPECT_EQ(lines.cells.value(5), QString::number(c.id == 1 ? 12 : 14));
        EXPECT_EQ(lines.cells.value(140), QString::number(c.card));
        EXPECT_EQ(lines.cells.value(1), "Anna Berger");
        EXPECT_EQ(lines.cells.value(4), "10:01:00");
        EXPECT_EQ(lines.cells.value(2), "OLG Tannheim");
        EXPECT_EQ(lines.cells.value(15), "D21");
        EXPECT_EQ(lines.cells.value(3), "Damen 21");
        EXPECT_EQ(lines.texts, QStringList{"     *** Zeiten fehlen: " + c.missing});
        EXPECT_FALSE(lines.errorSound);

        // The same card again while it is still shown: only acknowledged.
        removeCard();
        const TCardEntryResult again = read(c.card, kRun);
        EXPECT_EQ(again.outcome, TCardOutcome::Repeated);
        EXPECT_TRUE(waitForAnswers(++acks, 0));
        EXPECT_EQ(valueOf("SITeiln", "IdNr", c.id, "SICnt").toInt(), 1);
        EXPECT_EQ(logSize(), stored * SILogRecordSize);
        EXPECT_TRUE(questions.asked.isEmpty());
        removeCard();
    }
}

// Every finish station writes the card's finish slot. With the finish time
// read from the card, that time is the finish: on the course's last point
// ("Ziel", code 99, as the course window makes it) and for a card on a
// reserve place, cards 5 and 6, before and after noon; with the finish time
// not read from the card, nothing of it is taken.
TEST_F(CardDesk, FinishPunchOfTheCardIsTheFinish)
{
    addCourse(41, {{1, 31}, {1, 32}, {1, 99}});
    add("Kat", {{"KatNr", 3}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 41}, {"StartTyp1", 1}});
    struct Case
    {
        const char *name;
        int type;
        qint32 card;
        int id;           // 0: unknown, a reserve place
        int start;        // seconds of the day, start punch and drawn start
        int finish;       // seconds of the day of the finish punch
        bool readFinish;
    };
    const std::vector<Case> cases = {
        {"card 5 in the morning", 5, 50010, 10, seconds(10, 30, 0), seconds(11, 10, 0), true},
        {"card 5 over noon", 5, 50011, 11, seconds(11, 40, 0), seconds(12, 7, 30), true},
        {"card 6 over noon", 6, 600012, 12, seconds(11, 50, 0), seconds(12, 31, 0), true},
        {"card 5 on a reserve place", 5, 50099, 0, seconds(11, 0, 0), seconds(11, 40, 0), true},
        {"card 6 on a reserve place", 6, 600099, 0, seconds(11, 55, 0), seconds(12, 20, 0), true},
        {"card 5, finish not from the card", 5, 50013, 13, seconds(11, 40, 0), seconds(12, 7, 30), false},
        {"card 6, finish not from the card", 6, 600014, 14, seconds(11, 50, 0), seconds(12, 31, 0), false},
    };
    for (const Case &c : cases)
        if (c.id > 0)
            add("Teiln", {{"IdNr", c.id}, {"StartNr", 100 + c.id}, {"Name", "Läufer"}, {"KatNr", 3},
                          {"SIKartenNr1", c.card}, {"Start1", (c.start - kZero / 10) * 10}});
    {
        Table kat(db, "Kat");
        kat.open();
        data->EnsureReserveCategory(kat); // as the readout window makes it
    }
    settings.mode = TCardEntryMode::Silent;
    settings.readStartTime = true;
    open();
    int acks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        entry->Settings.readFinishTime = c.readFinish;
        const int before = int(results.size());
        // The controls 31 and 32 on the way; the finish only in the finish slot.
        if (c.type == 5)
            station.insertCard5(SIStationSimulator::card5Image(c.card, 0, c.start % 43200, c.finish % 43200, -1,
                                                               {{31, (c.start + 600) % 43200},
                                                                {32, (c.finish - 300) % 43200}}));
        else
            station.insertCard6(c.card, SIStationSimulator::card6Blocks(c.card, 0, c.start, c.finish,
                                                                        {{31, c.start + 600, 0},
                                                                         {32, c.finish - 300, 0}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(results.size()) > before; }, kPatience));
        const TCardEntryResult r = results.last();
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_TRUE(waitForAnswers(++acks, 0));
        EXPECT_EQ(r.reserveMade, c.id == 0);
        const TWKZeit start = (c.start - kZero / 10) * 10;
        const TWKZeit finish = c.readFinish ? (c.finish - kZero / 10) * 10 : WKZeitNone;
        EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "Start1").toInt(), start);
        EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "Ziel1").toInt(), finish);
        EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "Zeit1").toInt(), SubWKZeit(finish, start));
        EXPECT_EQ(r.read.Finish, finish);
        const QStringList texts = ReadResultLines(r.read, {}).texts;
        if (c.id > 0) {
            EXPECT_EQ(texts, c.readFinish ? QStringList{} : QStringList{"     *** Zeiten fehlen: 99"});
        }
        removeCard();
    }
    // The finish is among the stored punches: recalculating the times keeps it.
    EXPECT_EQ(RecalcTimes(db, 1), 0);
}

// A finish punched before the drawn start (a start list slip, a card not
// cleared) comes a whole turn of the chip clock later: the card is stored as
// it comes, and the log says that its finish lay before the start.
TEST_F(CardDesk, AFinishBeforeTheStartIsStoredWithALogLine)
{
    addCourse(41, {{1, 31}, {1, 32}, {1, 99}});
    add("Kat", {{"KatNr", 3}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 41}, {"StartTyp1", 1}});
    const struct
    {
        int type;
        qint32 card;
        int id;
        TWKZeit turn;
    } cases[] = {{5, 50020, 20, 12 * WKZeitHour}, {6, 600021, 21, 24 * WKZeitHour}};
    const int start = seconds(11, 3, 0), finish = seconds(10, 59, 42);
    for (const auto &c : cases)
        add("Teiln", {{"IdNr", c.id}, {"StartNr", 100 + c.id}, {"Name", "Läufer"}, {"KatNr", 3},
                      {"SIKartenNr1", c.card}, {"Start1", (start - kZero / 10) * 10}});
    settings.mode = TCardEntryMode::Silent;
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const int before = int(results.size());
        if (c.type == 5)
            station.insertCard5(SIStationSimulator::card5Image(c.card, 0, -1, finish % 43200, -1,
                                                               {{31, (finish - 600) % 43200}, {32, (finish - 300) % 43200}}));
        else
            station.insertCard6(c.card, SIStationSimulator::card6Blocks(c.card, 0, -1, finish,
                                                                        {{31, finish - 600, 0}, {32, finish - 300, 0}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(results.size()) > before; }, kPatience));
        const TCardEntryResult r = results.last();
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_EQ(valueOf("Teiln", "IdNr", c.id, "Ziel1").toInt(), (finish - kZero / 10) * 10 + c.turn);
        const QStringList texts = ReadResultLines(r.read, {}).texts;
        EXPECT_TRUE(texts.contains(QString("     *** Zielzeit der SI-Karte vor der Startzeit: %1 Stunden später "
                                           "gerechnet, bitte prüfen!")
                                       .arg(c.turn / WKZeitHour)))
            << texts.join("\n").toStdString();
        removeCard();
    }
}

// The finish clock gave Anna her finish; her card has no finish punch and
// none of the finish control: stored as it comes, her finish is gone, and
// the log says which time of the finish clock it took away.
TEST_F(CardDesk, ACardWithoutAFinishSaysWhichFinishItReplaced)
{
    ASSERT_TRUE(SetRowValues(db, "Teiln", "IdNr", 1, {{"Ziel1", 18000}, {"Zeit1", 17400}}));
    add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 100}, {"Zeit1", 18000}});
    add("FinishLog", {{"IdNr", 1}, {"StartNr", 12}, {"CodeNr", 100}, {"Zeit", 18000}, {"FCode", 0}});
    open();
    const TCardEntryResult r = read(kCard, {{31, seconds(10, 5, 0), 0}, {32, seconds(10, 12, 0), 0}});
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), WKZeitNone);
    const TReadResultFormat format;
    const QStringList texts = ReadResultLines(r.read, format).texts;
    EXPECT_TRUE(texts.contains("     *** SI-Karte ohne Zielzeit: die Zielzeit " + FinishTimeText(18000, format)
                               + " der Zeitnahme ist ersetzt, dort aber noch zugeordnet. Bitte prüfen!"))
        << texts.join("\n").toStdString();
    removeCard();

    // The same card again: nothing more is replaced, nothing more said.
    ASSERT_EQ(read(kCard, {{31, seconds(10, 5, 0), 0}, {32, seconds(10, 12, 0), 0}}).outcome, TCardOutcome::Repeated);
    EXPECT_EQ(results.last().read.ReplacedFinish, WKZeitNone);
}

// A runner's finish taken by the finish clock or typed in "Zeiten
// eingeben", then his card: the log says which finish went, and names the
// finish clock only when its journal holds the time for him.
TEST_F(CardDesk, AFinishTheCardReplacesIsLoggedWithWhereItCameFrom)
{
    const TReadResultFormat format;
    const QString old = FinishTimeText(18000, format);
    const TWKZeit cardFinish = (seconds(10, 41, 42) - kZero / 10) * 10;
    const struct
    {
        const char *name;
        bool onFinishClock;
        bool cardFinish;
        QString line;
    } cases[] = {
        {"the finish clock's time, the card's finish", true, true,
         "     Zielzeit " + old + " (Zeitnahme) durch " + FinishTimeText(cardFinish, format) + " der SI-Karte ersetzt"},
        {"a typed time, the card's finish", false, true,
         "     Zielzeit " + old + " durch " + FinishTimeText(cardFinish, format) + " der SI-Karte ersetzt"},
        {"a typed time, a card without a finish", false, false,
         "     *** SI-Karte ohne Zielzeit: die bisherige Zielzeit " + old + " ist ersetzt. Bitte prüfen!"},
    };
    int id = 10;
    for (const auto &c : cases) {
        ++id;
        add("Teiln", {{"IdNr", id}, {"StartNr", 100 + id}, {"Name", "Läufer"}, {"KatNr", 1},
                      {"SIKartenNr1", 700000 + id}, {"Start1", 600}, {"Ziel1", 18000}, {"Zeit1", 17400}});
        add("TeilnZeit", {{"TeilnIdNr", id}, {"CodeNr1", 100}, {"Zeit1", 18000}});
        if (c.onFinishClock)
            add("FinishLog", {{"IdNr", id}, {"StartNr", 100 + id}, {"CodeNr", 100}, {"Zeit", 18000}, {"FCode", 0}});
    }
    settings.mode = TCardEntryMode::Silent;
    open();
    id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const int before = int(results.size());
        station.insertCard6(700000 + id,
                            SIStationSimulator::card6Blocks(700000 + id, 0, -1, c.cardFinish ? seconds(10, 41, 42) : -1,
                                                            {{31, seconds(10, 5, 0), 0}, {32, seconds(10, 12, 0), 0}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(results.size()) > before; }, kPatience));
        const TCardEntryResult r = results.last();
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_EQ(valueOf("Teiln", "IdNr", id, "Ziel1").toInt(), c.cardFinish ? cardFinish : WKZeitNone);
        const QStringList texts = ReadResultLines(r.read, format).texts;
        EXPECT_TRUE(texts.contains(c.line)) << texts.join("\n").toStdString();
        EXPECT_FALSE(texts.join("\n").contains("der Zeitnahme ist ersetzt")) << texts.join("\n").toStdString();
        removeCard();
    }
}

TEST_F(CardDesk, ResultRowShowsTimesInTheChosenFormat)
{
    TReadResult r;
    r.StartNr = 0;
    r.SIKartenNr = 0;
    r.Start = 600;
    r.Finish = 12900;
    r.KatNr = 2;
    r.HasControls = false;
    r.Rented = true;
    struct Case
    {
        bool clock;
        const char *start, *finish;
    };
    for (const Case &c : {Case{true, "10:01:00", "10:21:30"}, Case{false, "1:00", "21:30"}}) {
        const TReadResultLines lines = ReadResultLines(r, TReadResultFormat{SSMMSS, c.clock, kZero, QTime(11, 0)});
        EXPECT_EQ(lines.cells.value(4), c.start);
        EXPECT_EQ(lines.cells.value(21), c.finish);
        EXPECT_EQ(lines.cells.value(16), "20:30");
        EXPECT_EQ(lines.cells.value(5), "");   // start number 0 not shown
        EXPECT_EQ(lines.texts, (QStringList{"     *** Keine Strecke zugeordnet",
                                            "     ##### Diese SI-Karte wurde gemietet. #####"}));
    }
}

TEST_F(CardDesk, UnknownCardGoesToAReservePlaceOnlyWhenAllowed)
{
    // Silent: a reserve place without any question.
    settings.mode = TCardEntryMode::Silent;
    open();
    const TCardEntryResult r = read(999999, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_TRUE(r.reserveMade);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_TRUE(waitForAnswers(1, 0));
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "KatNr").toInt(), 11000);
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "ClubNr").toInt(), -1);
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "Name").toString(), "Reserve");
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "SIKartenNr1").toInt(), 999999);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", r.owner, "SIKartenNr").toInt(), 999999);
    const TReadResultLines lines = ReadResultLines(r.read, TReadResultFormat{});
    EXPECT_EQ(lines.cells.value(1), "Reserve");
    EXPECT_TRUE(lines.texts.isEmpty()) << lines.texts.join('|').toStdString();
    removeCard();

    // Asked: no start number, "Nein" to the reserve: nothing stored, logged or acknowledged.
    entry->Settings.mode = TCardEntryMode::Interactive;
    questions.answers = {false};
    const TCardEntryResult refused = read(888888, kRun);
    EXPECT_EQ(refused.outcome, TCardOutcome::Dropped);
    EXPECT_EQ(questions.asked,
              (QStringList{"Startnummer? -1 für 888888", "SI-Karte nicht gefunden | Soll diese SI-Karte einstweilen auf einem "
                                             "Reserveplatz zwischengespeichert werden?"}));
    EXPECT_TRUE(waitForAnswers(1, 1));
    EXPECT_EQ(logSize(), SILogRecordSize);
    Table teiln(db, "Teiln");
    teiln.open();
    EXPECT_FALSE(teiln.locate("SIKartenNr1", 888888));
}

// The reserve place of a card without owner comes from the maker the entry
// is given (a window passes the competition's), never from whatever data
// object the process holds: the place it makes holds the card; when it makes
// none, the card is neither stored nor acknowledged.
TEST_F(CardDesk, ReservePlacesComeFromTheMakerTheEntryIsGiven)
{
    settings.mode = TCardEntryMode::Silent;
    open();
    QList<int> calls;
    const struct
    {
        const char *name;
        TReservePlaceMaker maker;
        TCardOutcome outcome;
        int owner;
        const char *ownerName;
    } cases[] = {
        {"a place of the maker's own", [&](Table &teiln) {
             calls << 1;
             teiln.append();
             InitTeilnDefaults(teiln);
             teiln.setValue("IdNr", 900);
             teiln.setValue("KatNr", ReservePlace::KatNr);
             teiln.setValue("Name", "Nachmeldung Ziel 2");
             teiln.post();
             return 900;
         }, TCardOutcome::Stored, 900, "Nachmeldung Ziel 2"},
        {"the program's maker", [&](Table &teiln) {
             calls << 2;
             return AddReserveTeiln(teiln);
         }, TCardOutcome::Stored, 901, "Reserve"},
        {"a maker that makes no place", [&](Table &) {
             calls << 3;
             return -1;
         }, TCardOutcome::Dropped, -1, nullptr},
        {"no maker", TReservePlaceMaker(), TCardOutcome::Dropped, -1, nullptr},
    };
    qint32 card = 600000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        entry->Settings.makeReservePlace = c.maker;
        const TCardEntryResult r = read(++card, kRun);
        EXPECT_EQ(r.outcome, c.outcome) << r.error.toStdString();
        EXPECT_EQ(r.Acknowledge(), c.outcome == TCardOutcome::Stored);
        Table teiln(db, "Teiln");
        teiln.open();
        if (c.owner > 0) {
            EXPECT_TRUE(r.reserveMade);
            EXPECT_EQ(r.owner, c.owner);
            EXPECT_EQ(valueOf("Teiln", "IdNr", c.owner, "Name").toString(), c.ownerName);
            EXPECT_EQ(valueOf("Teiln", "IdNr", c.owner, "SIKartenNr1").toInt(), card);
            EXPECT_EQ(valueOf("SITeiln", "IdNr", c.owner, "SIKartenNr").toInt(), card);
        } else {
            EXPECT_FALSE(teiln.locate("SIKartenNr1", card));
        }
        removeCard();
    }
    EXPECT_EQ(calls, (QList<int>{1, 2, 3}));
}

// The desk makes the reserve place of an unknown card with the maker it is
// given (the program's own by default), never with the data object the
// process happens to hold: one that makes no place changes nothing here.
TEST_F(CardDesk, AnUnknownCardNeverReachesForTheProcesssDataObject)
{
    const RefusingWKDaten::Installed refusing;
    settings.mode = TCardEntryMode::Silent;
    open();
    const TCardEntryResult r = read(999999, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_TRUE(r.reserveMade);
    EXPECT_TRUE(waitForAnswers(1, 0));
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "KatNr").toInt(), ReservePlace::KatNr);
    EXPECT_EQ(valueOf("Teiln", "IdNr", r.owner, "SIKartenNr1").toInt(), 999999);
    EXPECT_EQ(RefusingWKDaten::asked(), 0);
}

TEST_F(CardDesk, StartNumberGivenForAnUnknownCardFindsTheOwner)
{
    open();
    questions.startNos = {13};
    questions.answers = {true}; // Eva's own card 222222 is replaced
    const TCardEntryResult r = read(777777, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_EQ(r.owner, 2);
    EXPECT_FALSE(r.reserveMade);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "SIKartenNr1").toInt(), 777777);
    // Without a course every punch is kept, the last one the finish.
    EXPECT_EQ(storedPunches(2), (QList<std::pair<int, int>>{{31, 3000}, {100, 12900}}));
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Ziel1").toInt(), 12900);
    EXPECT_EQ(ReadResultLines(r.read, {}).texts, QStringList{"     *** Keine Strecke zugeordnet"});
}

// A start number given for a card of nobody names the runner's own card
// before it is replaced: "Ja" stores the card for him, "Nein" asks for
// another start number and leaves his card as it was.
TEST_F(CardDesk, AStartNumberGivenForACardSaysWhoseCardItReplaces)
{
    open();
    const QString replaces = "Stnr 13  Eva Kurz | Dieser Teilnehmer hat die SI-Karte 222222.\\\\n"
                             "Sie wird durch die SI-Karte 777777 ersetzt.";
    // "Nein", then no other number, and no reserve place: nothing stored.
    questions.startNos = {13};
    questions.answers = {false, false};
    ASSERT_EQ(read(777777, kRun).outcome, TCardOutcome::Dropped);
    EXPECT_EQ(questions.asked, (QStringList{"Startnummer? -1 für 777777", replaces, "Startnummer? -1 für 777777",
                                            "SI-Karte nicht gefunden | Soll diese SI-Karte einstweilen auf einem "
                                            "Reserveplatz zwischengespeichert werden?"}));
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "SIKartenNr1").toInt(), 222222);
    removeCard();

    questions.asked.clear();
    questions.startNos = {13};
    questions.answers = {true};
    const TCardEntryResult r = read(777777, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_EQ(questions.asked, (QStringList{"Startnummer? -1 für 777777", replaces}));
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "SIKartenNr1").toInt(), 777777);
}

TEST_F(CardDesk, CardsAlreadyReadAreAskedAbout)
{
    open();
    const TCardEntryResult first = read(kCard, kRun);
    ASSERT_EQ(first.outcome, TCardOutcome::Stored);
    removeCard();
    // Anna has got another card: it would overwrite the one she has read.
    // "Nein": her first card stays, the new one is not taken.
    {
        Table t(db, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 1));
        t.edit();
        t.setValue("SIKartenNr1", 444444);
        t.post();
    }
    questions.asked.clear();
    questions.answers = {false};
    const TCardEntryResult kept = read(444444, kRun);
    EXPECT_EQ(kept.outcome, TCardOutcome::Repeated);
    EXPECT_EQ(questions.asked, (QStringList{"Stnr 12  Anna Berger | Für diesen Teilnehmer wurde bereits ein Chip "
                                            "eingelesen.\\\\nDieser wird jetzt überschrieben."}));
    EXPECT_EQ(KeptFirstReadText(kept), "     *** SI-Karte 444444 nicht übernommen: die zuerst eingelesene SI-Karte "
                                       "von Stnr 12 Anna Berger bleibt gespeichert");
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 1, "SIKartenNr").toInt(), kCard);
    removeCard();

    // Eva runs with Anna's old card: asked for by start number, then whether
    // a card read for somebody else is hers.
    questions.asked.clear();
    questions.startNos = {13};
    questions.answers = {true, true};
    const TCardEntryResult eva = read(kCard, kRun);
    ASSERT_EQ(eva.outcome, TCardOutcome::Stored);
    EXPECT_EQ(eva.owner, 2);
    EXPECT_EQ(questions.asked, (QStringList{"Startnummer? -1 für 123456",
                                            "Stnr 13  Eva Kurz | Dieser Teilnehmer hat die SI-Karte 222222.\\\\n"
                                            "Sie wird durch die SI-Karte 123456 ersetzt.",
                                            "Stnr 13  Eva Kurz | Diese SI-Karte wurde bereits für einen anderen "
                                            "Läufer eingelesen.\\\\nTrotzdem für diesen Läufer lesen?"}));
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 2, "SIKartenNr").toInt(), kCard);
}

// Anna's card put in once more after another runner's, "Nein" to
// overwriting: her first read stays, the card is answered (the runner hears
// the beep), and the log says the second read was not taken.
TEST_F(CardDesk, ACardPutInTwiceKeepsItsFirstReadOnNein)
{
    add("Teiln", {{"IdNr", 5}, {"StartNr", 15}, {"Name", "Moser"}, {"Vorname", "Lea"}, {"KatNr", 1},
                  {"SIKartenNr1", 555555}, {"Start1", 600}});
    open();
    ASSERT_EQ(read(kCard, kRun).outcome, TCardOutcome::Stored);
    const auto first = storedPunches(1);
    removeCard();
    ASSERT_EQ(read(555555, kRun).outcome, TCardOutcome::Stored);
    removeCard();
    ASSERT_TRUE(waitForAnswers(2, 0));

    questions.answers = {false};
    const TCardEntryResult again = read(kCard, {{31, seconds(10, 6, 0), 0}});
    EXPECT_EQ(again.outcome, TCardOutcome::Repeated);
    EXPECT_TRUE(again.keptFirstRead);
    EXPECT_TRUE(waitForAnswers(3, 0));
    EXPECT_EQ(questions.asked, (QStringList{"Stnr 12  Anna Berger | Für diesen Teilnehmer wurde bereits ein Chip "
                                            "eingelesen.\\\\nDieser wird jetzt überschrieben."}));
    EXPECT_EQ(KeptFirstReadText(again), "     *** SI-Karte 123456 nicht übernommen: die zuerst eingelesene SI-Karte "
                                        "von Stnr 12 Anna Berger bleibt gespeichert");
    EXPECT_EQ(storedPunches(1), first);
}

// The owner found by the card number itself, no question before: whether
// another runner's stored card has the number is told by one look-up (after
// a question, by reading the cards afresh: CardsAlreadyReadAreAskedAbout).
TEST_F(CardDesk, ACardStoredForAnotherRunnerIsAskedAboutForItsNewOwner)
{
    open();
    ASSERT_EQ(read(kCard, kRun).outcome, TCardOutcome::Stored);
    removeCard();
    // The card passes from Anna to Eva; a card of nobody comes between, so
    // that kCard is not the card just read again.
    ASSERT_TRUE(SetRowValues(db, "Teiln", "IdNr", 1, {{"SIKartenNr1", 444444}}));
    ASSERT_TRUE(SetRowValues(db, "Teiln", "IdNr", 2, {{"SIKartenNr1", kCard}}));
    questions.answers = {false};
    ASSERT_EQ(read(555555, kRun).outcome, TCardOutcome::Dropped);
    removeCard();
    questions.asked.clear();
    const QString somebodyElse = "Stnr 13  Eva Kurz | Diese SI-Karte wurde bereits für einen anderen Läufer "
                                 "eingelesen.\\\\nTrotzdem für diesen Läufer lesen?";
    questions.answers = {true};
    const TCardEntryResult eva = read(kCard, kRun);
    ASSERT_EQ(eva.outcome, TCardOutcome::Stored);
    EXPECT_EQ(eva.owner, 2);
    EXPECT_EQ(questions.asked, QStringList{somebodyElse});
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 1, "SIKartenNr").toInt(), kCard);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 2, "SIKartenNr").toInt(), kCard);
}

TEST_F(CardDesk, LostCardIsEnteredAndReported)
{
    AddRow(m_archive.path(), "SILost",
           {{"SIKartenNr", kCard}, {"Datum", QDateTime(QDate(2026, 11, 2), QTime(0, 0))}, {"Text", "Im Wald"}});
    open();
    const TCardEntryResult r = read(kCard, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored);
    const TReadResultLines lines = ReadResultLines(r.read, {});
    EXPECT_EQ(lines.texts, (QStringList{"     *** Zeiten fehlen: 32",
                                        "     ##### Diese SI-Karte wurde als verloren gemeldet! #####",
                                        "     02.11.2026 Im Wald"}));
    EXPECT_TRUE(lines.errorSound);
}

TEST_F(CardDesk, CardInsertedDuringAQuestionIsEnteredAfterIt)
{
    open();
    // While the question about the unknown card is open, its runner takes it
    // out and the next one puts Anna's card in.
    questions.whileOpen = [&] {
        station.removeCard();
        insertCard6(kCard, kRun);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.CardList.Count() == 1; }, kPatience));
    };
    questions.answers = {true};
    insertCard6(999999, kRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, kPatience));
    EXPECT_EQ(handled, (QList<qint32>{999999, kCard}));
    EXPECT_EQ(results[0].outcome, TCardOutcome::Stored);
    EXPECT_TRUE(results[0].reserveMade);
    EXPECT_EQ(results[1].outcome, TCardOutcome::Stored);
    EXPECT_EQ(results[1].owner, 1);
    // Only the card still in the station hears its acknowledgement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() == 1; }, kPatience));
    EXPECT_EQ(station.ackedCards(), QList<qint32>{kCard});
    EXPECT_EQ(logSize(), 2 * SILogRecordSize);
}

TEST_F(CardDesk, ChangeByAnotherWorkstationIsStoredOver)
{
    AddRow(db, "SITeiln", {{"IdNr", 1}, {"SIKartenNr", kCard}, {"SICnt", 1}});
    open();
    // While the office is asked whether to overwrite the stored card, another
    // workstation changes the runner.
    questions.whileOpen = [&] {
        Table other(db, "Teiln");
        other.open();
        ASSERT_TRUE(other.locate("IdNr", 1));
        other.edit();
        other.setValue("Num1", 7);
        other.post();
    };
    questions.answers = {true};
    const TCardEntryResult r = read(kCard, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_EQ(r.retries, 0); // read again under the card's write lock: stored at the first try
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Num1").toInt(), 7);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), 12900);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 1, "SICnt").toInt(), 2);
    EXPECT_TRUE(waitForAnswers(1, 0));
}

// Between two cards the service reads runners and cards again only when
// somebody wrote: a card number given meanwhile by another window of this
// program finds its runner, and a start time changed by another workstation
// is the one the next read of that card computes with, at the first try.
TEST_F(CardDesk, WritesBetweenTwoCardsAreSeenByTheNextCard)
{
    add("Teiln", {{"IdNr", 4}, {"StartNr", 14}, {"Name", "Berger"}, {"KatNr", 1}, {"Start1", 600}});
    open();
    ASSERT_EQ(read(kCard, kRun).outcome, TCardOutcome::Stored);
    removeCard();
    {
        Table window(db, "Teiln"); // this program, its one connection to the file
        window.open();
        ASSERT_TRUE(window.locate("IdNr", 4));
        window.edit();
        window.setValue("SIKartenNr1", kCard + 4);
        window.post();
    }
    const TCardEntryResult byWindow = read(kCard + 4, kRun);
    ASSERT_EQ(byWindow.outcome, TCardOutcome::Stored) << byWindow.error.toStdString();
    EXPECT_EQ(byWindow.owner, 4);
    removeCard();
    // Another workstation moves runner 1's start to 10:02:00.
    sql("UPDATE Teiln SET Start1 = 1200 WHERE IdNr = 1");
    questions.answers = {true}; // read before: store it again
    const TCardEntryResult again = read(kCard, kRun);
    ASSERT_EQ(again.outcome, TCardOutcome::Stored) << again.error.toStdString();
    EXPECT_EQ(again.retries, 0);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Zeit1").toInt(), 12900 - 1200);
}

// What is committed after the desk's look at runners and punches and before
// its card's own commit is read by the next card: a finish time that made a
// runner's row of punches meanwhile is there when his card comes, and his
// card is stored over it and answered. Written by another workstation as the
// card's write begins or while a question about the card is open, or by a
// finish window of this program (the desk's own connection) while the
// question is open.
TEST_F(CardDesk, ACommitBetweenTheLookAndTheCardsWriteIsReadByTheNextCard)
{
    const auto finishByAnotherWorkstation = [](int id) {
        return QString("INSERT INTO TeilnZeit (TeilnIdNr, Ziel, CodeNr1, Zeit1) VALUES (%1, 12000, 100, 12000); "
                       "UPDATE Teiln SET Ziel1 = 12000, Zeit1 = 11400 WHERE IdNr = %1")
            .arg(id)
            .toUtf8();
    };
    std::optional<WriteBeforeWriteLock> asTheWriteBegins;
    struct Case
    {
        const char *name;
        std::function<void(int id, int startNr)> writeFinish; // arranges the finish of that runner
    };
    const std::vector<Case> cases = {
        {"another workstation, as the card's write begins",
         [&](int id, int) { asTheWriteBegins.emplace(db, finishByAnotherWorkstation(id)); }},
        {"another workstation, while the question is open",
         [&](int id, int) { questions.whileOpen = [&, id] { sql(finishByAnotherWorkstation(id).constData()); }; }},
        {"a finish window of this program, while the question is open",
         [&](int, int startNr) {
             questions.whileOpen = [&, startNr] {
                 TFinishJournal journal(db);
                 journal.Store(PCClockRecord(12000, startNr, 100, QDateTime(kSunday, QTime(10, 20))));
             };
         }},
    };
    // Per case a runner without a card, whose start number is given for an
    // unknown card, and a runner whose finish is written meanwhile.
    for (int i = 0; i < int(cases.size()); ++i) {
        add("Teiln", {{"IdNr", 10 + i}, {"StartNr", 30 + i}, {"Name", "Vorn"}, {"KatNr", 1}, {"Start1", 600}});
        add("Teiln", {{"IdNr", 20 + i}, {"StartNr", 40 + i}, {"Name", "Hinten"}, {"KatNr", 1},
                      {"SIKartenNr1", 600000 + i}, {"Start1", 600}});
    }
    open();
    int acks = 0, naks = 0;
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[size_t(i)].name);
        const int later = 20 + i;
        cases[size_t(i)].writeFinish(later, 40 + i);
        questions.startNos = {30 + i};
        const TCardEntryResult first = read(700000 + i, kRun);
        ASSERT_EQ(first.outcome, TCardOutcome::Stored) << first.error.toStdString();
        EXPECT_EQ(first.owner, 10 + i);
        ++acks;
        EXPECT_FALSE(bool(questions.whileOpen)); // the question was asked
        if (asTheWriteBegins) {
            EXPECT_TRUE(asTheWriteBegins->written());
        }
        asTheWriteBegins.reset();
        removeCard();
        ASSERT_EQ(valueOf("TeilnZeit", "TeilnIdNr", later, "TeilnIdNr").toInt(), later);

        const TCardEntryResult next = read(600000 + i, kRun);
        EXPECT_EQ(next.outcome, TCardOutcome::Stored) << next.error.toStdString();
        if (next.outcome == TCardOutcome::Stored) {
            ++acks;
            EXPECT_EQ(next.owner, later);
            EXPECT_EQ(valueOf("Teiln", "IdNr", later, "Ziel1").toInt(), 12900);
        } else {
            ++naks;
        }
        EXPECT_TRUE(waitForAnswers(acks, naks));
        removeCard();
    }
}

// Another workstation that holds the competition file's write lock for a
// moment: taken when the constructor returns, let go holdMs later by a
// thread of its own.
class ShortHold
{
public:
    ShortHold(const QString &file, int holdMs)
    {
        m_thread = std::thread([this, file, holdMs] {
            sqlite3 *other = nullptr;
            const bool taken =
                sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            {
                std::lock_guard lock(m_mutex);
                m_state = taken ? Taken : Failed;
            }
            m_changed.notify_all();
            if (taken) {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_close_v2(other);
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state != Taking; });
    }
    ~ShortHold() { m_thread.join(); }
    bool taken()
    {
        std::lock_guard lock(m_mutex);
        return m_state == Taken;
    }

private:
    enum State { Taking, Taken, Failed };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = Taking;
    std::thread m_thread;
};

// While a question about a card is open the program goes on: other windows
// save, device feeds store. Behind another workstation's short hold of the
// write lock each of them waits with its own patience, not with what is left
// of the moment the desk allows a card: the save is stored once the hold
// ends, not refused.
TEST_F(CardDesk, WhileAQuestionIsOpenOthersWaitForTheLockWithTheirOwnPatience)
{
    constexpr int kHoldMs = 300;
    struct Case
    {
        const char *name;
        int patienceMs; // -1: none of its own, the table layer's
    };
    const std::vector<Case> cases = {
        {"another window's save", -1},
        {"a feed with a patience of its own", 5000},
    };
    open();
    int saves = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString refused;
        qint64 waitedMs = -1;
        questions.whileOpen = [&] {
            ShortHold hold(db + "/" + Database::fileName(), kHoldMs);
            ASSERT_TRUE(hold.taken());
            QElapsedTimer waited;
            waited.start();
            try {
                std::optional<LockWaitLimit> own;
                if (c.patienceMs >= 0)
                    own.emplace(c.patienceMs);
                ASSERT_TRUE(SetRowValues(db, "Teiln", "IdNr", 2, {{"Num1", ++saves}}));
            } catch (const std::exception &e) {
                refused = QString::fromUtf8(e.what());
            }
            waitedMs = waited.elapsed();
        };
        questions.answers = {false}; // no reserve place: the card is not stored
        EXPECT_EQ(read(999999, kRun).outcome, TCardOutcome::Dropped);
        removeCard();
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString() << " after " << waitedMs << " ms";
        EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Num1").toInt(), saves);
    }
}

// Categories and courses written by another workstation while the desk is
// open: the next card is stored against the course as it now is, never
// against a category the desk could not find (that card would get no run
// time and its finish as an extra punch).
TEST_F(CardDesk, CategoriesAndCoursesWrittenMeanwhileAreReadAgain)
{
    addCourse(32, {{1, 31}, {1, 33}, {1, 100}});
    // The category made anew by another window of this program (its rows
    // sorted by collations of this program, which another connection lacks).
    const auto makeCategoryAnew = [&] {
        Table kat(db, "Kat");
        kat.open();
        ASSERT_TRUE(kat.locate("KatNr", 1));
        kat.deleteRecord();
        add("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 31}, {"StartTyp1", 1}});
    };
    struct Case
    {
        const char *name;
        std::function<void()> change; // after the desk's first card
        QString missing;              // the runner's course as changed
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, "32"},
        {"the category made anew", makeCategoryAnew, "32"},
        {"the category moved to another course",
         [&] { sql("UPDATE Kat SET BahnNr1 = 32 WHERE KatNr = 1"); }, "33"},
        {"the course made anew with another control", [&] {
             sql("UPDATE Kat SET BahnNr1 = 31 WHERE KatNr = 1; DELETE FROM BahnPosten WHERE BahnNr = 31; "
                 "INSERT INTO BahnPosten (BahnNr, TbNr, PNr, CodeNr) VALUES (31, 1, 1, 31), (31, 1, 2, 34), "
                 "(31, 1, 3, 100)");
         },
         "34"},
    };
    settings.mode = TCardEntryMode::Silent;
    questions.answers = QList<bool>(8, true); // the card read before: stored again
    open();
    int acks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const TCardEntryResult r = read(kCard, kRun);
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_TRUE(waitForAnswers(++acks, 0));
        EXPECT_EQ(r.owner, 1);
        EXPECT_EQ(storedPunches(1), (QList<std::pair<int, int>>{{31, 3000}, {100, 12900}}));
        EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), 12900);
        EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Zeit1").toInt(), 12300);
        EXPECT_EQ(r.read.MissingText, c.missing);
        removeCard();
        entry->LastCardDone = false;
    }
    // A category that truly has no course stays one: its runner's card is
    // stored as such a card always was, every punch an extra one.
    const TCardEntryResult without = read(222222, kRun);
    ASSERT_EQ(without.outcome, TCardOutcome::Stored) << without.error.toStdString();
    EXPECT_EQ(without.owner, 2);
    EXPECT_FALSE(without.read.HasControls);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Ziel1").toInt(), 12900);
}

// Another workstation holds the file's write lock (a connection of its own)
// while a card is put in: the card waits, neither answered nor refused, is
// tried again, and is stored once by itself when the lock goes.
TEST_F(CardDesk, ACardUnderAnotherWorkstationsLockWaitsAndIsStoredOnceAfter)
{
    open();
    QList<qint32> waitingCards;
    readout->OnWaiting = [&](const TControlCard &card, const TCardEntryResult &) { waitingCards << card.CardNumber; };
    sqlite3 *other = nullptr;
    ASSERT_EQ(connectAsAnotherWorkstation(&other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    insertCard6(kCard, kRun);
    // Kept and tried again while the lock holds.
    const bool waited = QTest::qWaitFor([&] { return waitingCards.size() >= 2; }, kPatience);
    EXPECT_TRUE(waited);
    EXPECT_EQ(waitingCards.value(0), kCard);
    EXPECT_EQ(station.ackCount(), 0);
    EXPECT_EQ(station.nakCount(), 0);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    ASSERT_TRUE(waited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, kPatience));
    EXPECT_EQ(results.last().outcome, TCardOutcome::Stored) << results.last().error.toStdString();
    EXPECT_TRUE(waitForAnswers(1, 0));
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), 12900);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 1, "SICnt").toInt(), 1);
    EXPECT_EQ(logSize(), SILogRecordSize);
}

TEST_F(CardDesk, CardThatCannotBeLoggedIsNeitherStoredNorAcknowledged)
{
    settings.logFile = home.file("no such folder/silog0001.sid");
    open();
    const TCardEntryResult r = read(kCard, kRun);
    EXPECT_EQ(r.outcome, TCardOutcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(waitForAnswers(0, 1));
    EXPECT_FALSE(valueOf("SITeiln", "IdNr", 1, "IdNr").isValid());
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), WKZeitNone);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "NCKen1").toInt(), 4);
    // Read again once the log can be written, it is entered.
    removeCard();
    entry->Settings.logFile = home.file("silog0001.sid");
    EXPECT_EQ(read(kCard, kRun).outcome, TCardOutcome::Stored);
    EXPECT_TRUE(waitForAnswers(1, 1));
}

// A card read right that cannot be stored for a reason of the desk (the card
// log, the database) is refused, and the volunteer is told the cause instead
// of being sent to read a good card again and again. The causes fail for
// root too: a folder missing, a folder where the log should be, the
// database refusing the write of the card or of the runner's times (its own
// text and the table are shown).
TEST_F(CardDesk, CardThatCannotBeStoredNamesTheCause)
{
    struct Case
    {
        const char *name;
        std::function<void()> spoil, mend;
        QStringList causes; // each in the text shown
    };
    const QString goodLog = settings.logFile;
    const std::vector<Case> cases = {
        {"log folder missing", [&] { entry->Settings.logFile = home.file("fehlt/silog0001.sid"); },
         [&] { entry->Settings.logFile = goodLog; }, {"Die SI-Karten Log-Datei kann nicht geschrieben werden:"}},
        {"a folder in the log's place", [&] {
             entry->Settings.logFile = home.file("ordner.sid");
             QDir().mkpath(entry->Settings.logFile);
         },
         [&] { entry->Settings.logFile = goodLog; }, {home.file("ordner.sid")}},
        {"database refuses the card", [&] {
             sql("CREATE TRIGGER refuse BEFORE INSERT ON SITeiln BEGIN SELECT RAISE(ABORT, 'kein Platz'); END");
         },
         [&] { sql("DROP TRIGGER refuse"); }, {"kein Platz", "Datei: SI-Karten der Teilnehmer"}},
        {"database refuses the times", [&] {
             sql("CREATE TRIGGER refuse BEFORE INSERT ON TeilnZeit BEGIN SELECT RAISE(ABORT, 'Zeiten gesperrt'); END");
         },
         [&] { sql("DROP TRIGGER refuse"); }, {"Zeiten gesperrt", "Datei: Zeiten der Teilnehmer"}},
    };
    open();
    int acks = 0, naks = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const TCardEntryResult r = read(kCard, kRun);
        EXPECT_EQ(r.outcome, TCardOutcome::Failed);
        EXPECT_TRUE(waitForAnswers(acks, ++naks));
        for (const QString &cause : c.causes)
            EXPECT_TRUE(r.error.contains(cause)) << r.error.toStdString();
        const QString shown = CardEntryFailureText(r);
        EXPECT_TRUE(shown.startsWith("Die SI-Karte wurde richtig gelesen, konnte aber nicht gespeichert werden."))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(r.error));
        EXPECT_FALSE(shown.contains("Fehlerhafte SI-Karte"));
        EXPECT_FALSE(valueOf("SITeiln", "IdNr", 1, "IdNr").isValid());
        EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), WKZeitNone);
        removeCard();
        // Mended, the same card is stored.
        c.mend();
        ASSERT_EQ(read(kCard, kRun).outcome, TCardOutcome::Stored);
        EXPECT_TRUE(waitForAnswers(++acks, naks));
        removeCard();
        sql("DELETE FROM SITeiln; DELETE FROM TeilnZeit; UPDATE Teiln SET Ziel1 = 36000001 WHERE IdNr = 1");
        entry->LastCardDone = false;
    }
    // A card not read whole keeps its own text.
    TCardEntryResult bad;
    bad.outcome = TCardOutcome::BadCard;
    EXPECT_EQ(CardEntryFailureText(bad), "Fehlerhafte SI-Karte.\\\\nLesen Sie diese SI-Karte noch einmal!");
}

// A failure of the whole transaction names no table: the database file
// full when the transaction is committed. The text names the database,
// where the table would stand, and never leaves that line empty.
TEST_F(CardDesk, AFullDatabaseIsNamedByItsFile)
{
    settings.mode = TCardEntryMode::Silent;
    open();
    // Thrown inside the card's transaction, as the commit on a full disk throws it.
    entry->Settings.makeReservePlace = [](Table &) -> int {
        throw EngineError(EngineCode::WriteError, QString(), "database or disk is full");
    };
    const TCardEntryResult r = read(999999, kRun);
    ASSERT_EQ(r.outcome, TCardOutcome::Failed);
    EXPECT_EQ(r.error.toStdString(),
              ("Platten-Speicher zu klein\r\nDatenbank: " + QDir::toNativeSeparators(db + "/Pendrix.db")).toStdString());
    EXPECT_FALSE(CardEntryFailureText(r).contains("Datei: \r\n"));
    EXPECT_TRUE(waitForAnswers(0, 1));
}

TEST_F(CardDesk, StoredCardsOfALogAreEnteredWithoutQuestions)
{
    open();
    const TCardEntryResult first = read(kCard, kRun);
    ASSERT_EQ(first.outcome, TCardOutcome::Stored);
    removeCard();
    const TCardEntryResult unknown = [&] {
        entry->Settings.mode = TCardEntryMode::Silent;
        return read(999999, kRun);
    }();
    ASSERT_EQ(unknown.outcome, TCardOutcome::Stored);
    removeCard();

    // The log read back into another desk in batch mode: the known card is
    // overwritten, the unknown one gets another reserve place.
    TCardEntrySettings batch = settings;
    batch.mode = TCardEntryMode::Batch;
    batch.logFile.clear();
    TCardEntry again(db, QString(), batch, nullptr);
    QFile log;
    ASSERT_TRUE(OpenSILog(settings.logFile, log));
    QList<TCardEntryResult> entered;
    for (int n = 0; n < 2; ++n) {
        TTxtSITeilnSatz record(n, SSMMSS, kSunday, kZero, false);
        ReadSILogRecord(record, log);
        entered << again.EnterLogRecord(record);
    }
    ASSERT_EQ(entered[0].outcome, TCardOutcome::Stored) << entered[0].error.toStdString();
    EXPECT_EQ(entered[0].owner, 1);
    EXPECT_TRUE(entered[0].alreadyRead);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 1, "SICnt").toInt(), 2);
    EXPECT_EQ(storedPunches(1), (QList<std::pair<int, int>>{{31, 3000}, {100, 12900}}));
    // The card kept on a reserve place before is found there.
    ASSERT_EQ(entered[1].outcome, TCardOutcome::Stored);
    EXPECT_FALSE(entered[1].reserveMade);
    EXPECT_EQ(entered[1].owner, unknown.owner);
    EXPECT_EQ(log.size(), 2 * SILogRecordSize);
    EXPECT_TRUE(questions.asked.isEmpty());
}
// Control 31 at 10:05:00, which ends the course: the finish.
TControlCard cardAt31(qint32 number)
{
    TControlCard c;
    c.CardType = 6;
    c.CardNumber = number;
    c.Valid = true;
    c.StartPunch = c.ClearPunch = c.CheckPunch = c.LastPunch = c.FinishPunch = TSIPunch{0, -1, WKZeitNone};
    c.PunchCount = 1;
    c.Punches[0] = TSIPunch{31, 0, (10 * 3600 + 300) * 10};
    return c;
}

// A card whose owner changes while the desk asks about it, on a file and on
// the server. Anna's card 500001 was read before; while the desk asks
// whether to overwrite it, the office gives the card to runner 4: her record
// changed, so the desk's post is refused, and the card is looked up again
// and stored for runner 4 (asked about as a card read for somebody else),
// never for Anna again. A change of anything else of hers is stored over.
class CardOwnerChanges : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        name = m_db->name();
        MakeReadoutCompetition(name, 4, [](int id) { return 500000 + id; });
        settings.zeroTime = kZero;
        settings.zeroDate = kSunday;
        settings.readFinishTime = true;
        entry = std::make_unique<TCardEntry>(name, QString(), settings, &questions);
    }
    void TearDown() override
    {
        entry.reset();
        if (m_db && m_db->ready())
            Database::closeAll(name);
        m_db.reset();
    }
    // A write on a connection of its own (another thread's), as another
    // workstation makes it.
    void asAnotherWorkstation(const std::function<void()> &write)
    {
        bool done = false;
        std::thread other([&] {
            try {
                write();
                done = true;
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
            Database::release(name);
        });
        other.join();
        EXPECT_TRUE(done);
    }
    static TControlCard card(qint32 number) { return cardAt31(number); }
    int teiln(int id, const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); }

    std::unique_ptr<TestDatabase> m_db;
    QString name;
    TCardEntrySettings settings;
    ScriptedQuestions questions;
    std::unique_ptr<TCardEntry> entry;
};

INSTANTIATE_TEST_SUITE_P(Engines, CardOwnerChanges, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(CardOwnerChanges, ACardGivenToAnotherRunnerWhileTheDeskAsksIsStoredForHim)
{
    const QString overwrite = "Für diesen Teilnehmer wurde bereits ein Chip eingelesen.\\\\nDieser wird jetzt "
                              "überschrieben.";
    const QString somebodyElse = "Diese SI-Karte wurde bereits für einen anderen Läufer eingelesen.\\\\n"
                                 "Trotzdem für diesen Läufer lesen?";
    struct Case
    {
        const char *name;
        int runner;                               // whose card is read again
        std::map<int, std::map<QString, QVariant>> change; // by runner, while the desk asks
        int owner;                                // who has the card stored then
        QStringList questions;                    // the texts asked, in order
        int retries;                              // stores given up for the change
    };
    const std::vector<Case> cases = {
        {"the card given to runner 4", 1,
         {{1, {{"SIKartenNr1", -1}}}, {4, {{"SIKartenNr1", 500001}}}}, 4, {overwrite, somebodyElse}, 1},
        {"another field changed", 2, {{2, {{"Num1", 7}}}}, 2, {overwrite}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 number = 500000 + c.runner;
        AddRow(name, "SITeiln", {{"IdNr", c.runner}, {"SIKartenNr", number}, {"SICnt", 1}});
        questions.asked.clear();
        questions.answers = {true, true};
        questions.whileOpen = [&] {
            asAnotherWorkstation([&] {
                for (const auto &[id, values] : c.change)
                    ASSERT_TRUE(SetRowValues(name, "Teiln", "IdNr", id, values));
            });
        };
        const TCardEntryResult r = entry->Enter(card(number));
        ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        EXPECT_EQ(r.owner, c.owner);
        // The store reads the change under its write lock: a runner no
        // longer the owner sends the card back to its look-up.
        EXPECT_EQ(r.retries, c.retries);
        QStringList texts;
        for (const QString &asked : questions.asked)
            texts << asked.section(" | ", 1);
        EXPECT_EQ(texts, c.questions);
        // Only the owner carries the card, with its finish.
        for (int id = 1; id <= 4; ++id)
            EXPECT_EQ(teiln(id, "SIKartenNr1") == number, id == c.owner) << "runner " << id;
        EXPECT_EQ(teiln(c.owner, "Ziel1"), 3000);
        EXPECT_EQ(RowValue(name, "SITeiln", "IdNr", c.owner, "SIKartenNr").toInt(), number);
        if (c.owner == c.runner) {
            EXPECT_EQ(teiln(c.runner, "Num1"), 7);
        }
        entry->LastCardDone = false;
    }
}
// Another workstation stores the finish of the runner a card belongs to (a
// row of his punches and his finish, as the finish clock writes them) after
// the desk's look and before its card is written: while the desk asks for
// the owner's start number, or in the moment before the desk takes the
// file's write lock. The card is stored over that row once and answered
// once: the card's split times and the finish clock's finish (the finish
// time is not read from the card), one row of punches, one card, one log
// record.
class RunnersRowsWrittenMeanwhile : public ::testing::TestWithParam<Engine>
{
protected:
    static constexpr TWKZeit kClockFinish = 12600; // 10:21:00, the finish clock's
    static constexpr TWKZeit kStart = 600;

    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        name = m_db->name();
        // Runner 1 with card 500001; the finish is the course's control 100.
        MakeReadoutCompetition(name, 1, [](int id) { return 500000 + id; });
        AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 2}, {"CodeNr", 100}});
        // Runners without a card, whose start number is given for a card.
        for (int id = 10; id < 13; ++id)
            AddRow(name, "Teiln", {{"IdNr", id}, {"StartNr", id}, {"Name", QString("Läufer %1").arg(id)},
                                   {"KatNr", 1}, {"Start1", kStart}});
        settings.zeroTime = kZero;
        settings.zeroDate = kSunday;
        settings.readSplitTimes = true;
        settings.readFinishTime = false;
        settings.logFile = home.file("silog0001.sid");
        entry = std::make_unique<TCardEntry>(name, QString(), settings, &questions);

        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        driver.OwnerHandlesErrors = true;
        driver.Timeouts.ProbeMs = 3000;
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool()) << PortNotOpened(*driver.ComPort);
        readout = std::make_unique<TCardReadout>(driver, *entry);
        readout->OnCard = [this](const TControlCard &, const TCardEntryResult &r) { results << r; };
        QObject::connect(&driver, &TAESTreiber::WM_SIDATA, readout.get(), [this] { readout->ProcessReadCards(); });
    }
    void TearDown() override
    {
        readout.reset();
        entry.reset();
        driver.ClosePort();
        if (m_db && m_db->ready())
            Database::closeAll(name);
        m_db.reset();
    }

    // The finish clock's store of the runner's finish, on the calling
    // thread's connection.
    void writeClockFinish(int id)
    {
        AddRow(name, "TeilnZeit", {{"TeilnIdNr", id}, {"CodeNr1", 100}, {"Zeit1", kClockFinish}});
        ASSERT_TRUE(SetRowValues(name, "Teiln", "IdNr", id,
                                 {{"Ziel1", kClockFinish}, {"Zeit1", kClockFinish - kStart}}));
    }
    // The same by another workstation: a connection of its own (another thread's).
    void clockFinishByAnotherWorkstation(int id)
    {
        bool done = false;
        std::thread other([&] {
            try {
                writeClockFinish(id);
                done = true;
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
            Database::release(name);
        });
        other.join();
        EXPECT_TRUE(done);
    }
    static QByteArray clockFinishSql(int id)
    {
        return QString("INSERT INTO TeilnZeit (TeilnIdNr, CodeNr1, Zeit1) VALUES (%1, 100, %2); "
                       "UPDATE Teiln SET Ziel1 = %2, Zeit1 = %3, _chg = _chg + 1 WHERE IdNr = %1")
            .arg(id)
            .arg(kClockFinish)
            .arg(kClockFinish - kStart)
            .toUtf8();
    }

    // Inserts the card into the station and waits until the desk has handled it.
    TCardEntryResult read(qint32 number)
    {
        const int before = int(results.size());
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, -1, -1, kRun));
        if (!QTest::qWaitFor([&] { return int(results.size()) > before; }, kPatience)) {
            ADD_FAILURE() << "card " << number << " not handled";
            return {};
        }
        return results.last();
    }
    // The same card handed to the desk directly, as a station's would be.
    static TControlCard card(qint32 number)
    {
        TControlCard c;
        c.CardType = 6;
        c.CardNumber = number;
        c.Valid = true;
        c.StartPunch = c.ClearPunch = c.CheckPunch = c.LastPunch = c.FinishPunch = TSIPunch{0, -1, WKZeitNone};
        c.PunchCount = 2;
        c.Punches[0] = TSIPunch{31, 0, seconds(10, 5, 0) * 10};
        c.Punches[1] = TSIPunch{100, 0, seconds(10, 21, 30) * 10};
        return c;
    }
    QList<std::pair<int, int>> storedPunches(int id)
    {
        QList<std::pair<int, int>> pairs;
        for (int i = 1; i <= 50; ++i) {
            const int code = RowValue(name, "TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i)).toInt();
            if (code < 0)
                break;
            pairs << std::pair{code, RowValue(name, "TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()};
        }
        return pairs;
    }
    // How many rows of the table have this value in the field.
    int rowsWith(const char *table, const char *field, int value)
    {
        Table t(name, table);
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            n += t.fieldByName(field).asInteger() == value ? 1 : 0;
        return n;
    }
    int teiln(int id, const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); }
    // The runner's rows as one card stored over the finish clock's finish leaves them.
    void expectStoredOnceOver(int id, qint32 number)
    {
        EXPECT_EQ(storedPunches(id), (QList<std::pair<int, int>>{{31, 3000}, {100, kClockFinish}}));
        EXPECT_EQ(rowsWith("TeilnZeit", "TeilnIdNr", id), 1);
        EXPECT_EQ(teiln(id, "Ziel1"), kClockFinish);
        EXPECT_EQ(teiln(id, "Zeit1"), kClockFinish - kStart);
        EXPECT_EQ(teiln(id, "SIKartenNr1"), number);
        EXPECT_EQ(rowsWith("SITeiln", "SIKartenNr", number), 1);
        EXPECT_EQ(RowValue(name, "SITeiln", "IdNr", id, "SIKartenNr").toInt(), number);
    }

    std::unique_ptr<TestDatabase> m_db;
    QString name;
    TempHome home;
    TCardEntrySettings settings;
    ScriptedQuestions questions;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    std::unique_ptr<TCardEntry> entry;
    std::unique_ptr<TCardReadout> readout;
    QList<TCardEntryResult> results;
};

INSTANTIATE_TEST_SUITE_P(Engines, RunnersRowsWrittenMeanwhile, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(RunnersRowsWrittenMeanwhile, HisFinishStoredByAnotherWorkstationBeforeTheCardsWriteIsKeptAndTheCardStoredOnce)
{
    std::optional<WriteBeforeWriteLock> beforeTheLock;
    struct Case
    {
        const char *name;
        bool fileOnly; // the server has no write lock of the whole database
        std::function<void(int id)> arrange;
    };
    const std::vector<Case> cases = {
        {"while the start-number question is open", false,
         [&](int id) { questions.whileOpen = [this, id] { clockFinishByAnotherWorkstation(id); }; }},
        {"just before the desk's write lock", true,
         [&](int id) {
             beforeTheLock.emplace(name, clockFinishSql(id));
             ASSERT_TRUE(beforeTheLock->opened());
         }},
    };
    int cards = 0;
    QList<qint32> stored;
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case &c = cases[size_t(i)];
        if (c.fileOnly && GetParam() == Engine::Server)
            continue;
        SCOPED_TRACE(c.name);
        const int id = 10 + i;
        const qint32 number = 700000 + i;
        c.arrange(id);
        questions.startNos = {id};
        const TCardEntryResult r = read(number);
        ++cards;
        EXPECT_FALSE(bool(questions.whileOpen)); // the question was asked
        if (beforeTheLock) {
            EXPECT_TRUE(beforeTheLock->written());
        }
        beforeTheLock.reset();
        EXPECT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        if (r.outcome == TCardOutcome::Stored) {
            stored << number;
            EXPECT_EQ(r.owner, id);
            EXPECT_EQ(r.read.Finish, kClockFinish);
            expectStoredOnceOver(id, number);
        }
        // Answered once each, one log record each.
        EXPECT_TRUE(QTest::qWaitFor([&] { return station.ackCount() + station.nakCount() >= cards; }, kPatience));
        EXPECT_EQ(station.ackedCards(), stored);
        EXPECT_EQ(station.nakCount(), cards - int(stored.size()));
        EXPECT_EQ(QFileInfo(settings.logFile).size(), cards * SILogRecordSize);
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driver.CardPresent; }, kPatience));
    }
    EXPECT_EQ(int(stored.size()), cards);
}

// On the server nothing keeps another workstation's write out between the
// desk's last look and its write: another session's transaction holds a new
// row of the runner's punches, or his record, while the desk writes the
// card, and commits once the desk's write waits for it. The desk's write is
// then refused (a second row of his punches, a record changed since read):
// the runner is read fresh and the card stored once over what the other
// session wrote.
TEST_P(RunnersRowsWrittenMeanwhile, ARowWrittenWhileTheDesksWriteWaitsIsReadFreshAndTheCardStoredOnce)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "on a file the write lock keeps every other write out until the card's commit";
    struct Case
    {
        const char *name;
        std::function<void(int id)> write; // by the other session, for runner 1
        QList<std::pair<int, int>> punches;
        TWKZeit finish;
    };
    const std::vector<Case> cases = {
        {"a row of his punches", [this](int id) { writeClockFinish(id); }, {{31, 3000}, {100, kClockFinish}},
         kClockFinish},
        {"his record", [this](int id) { ASSERT_TRUE(SetRowValues(name, "Teiln", "IdNr", id, {{"Num1", 7}})); },
         {{31, 3000}}, WKZeitNone},
    };
    int deskPid = 0;
    {
        px::PgStmt pid(*Database::open(name).serverSession(), QStringLiteral("SELECT pg_backend_pid()"), {}, false);
        ASSERT_TRUE(pid.step());
        deskPid = QByteArray(pid.raw(0)).toInt();
    }
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case &c = cases[size_t(i)];
        SCOPED_TRACE(c.name);
        // A runner of his own per case: his card is his, no question is asked.
        const int id = 20 + i;
        const qint32 number = 800000 + i;
        AddRow(name, "Teiln", {{"IdNr", id}, {"StartNr", id}, {"Name", "Läufer"}, {"KatNr", 1}, {"Start1", kStart},
                               {"SIKartenNr1", number}});
        HeldWrite other(name, [&] { c.write(id); });
        ASSERT_TRUE(other.ok());
        std::atomic<bool> deskWaited{false};
        std::thread commitWhenTheDeskWaits([&] {
            QElapsedTimer clock;
            clock.start();
            try {
                while (!deskWaited && clock.elapsed() < kPatience) {
                    px::PgStmt blockers(*Database::open(name).serverSession(),
                                        QStringLiteral("SELECT cardinality(pg_blocking_pids(%1))").arg(deskPid), {},
                                        false);
                    deskWaited = blockers.step() && QByteArray(blockers.raw(0)).toInt() > 0;
                    if (!deskWaited)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
            Database::release(name);
            other.commit();
        });
        const TCardEntryResult r = entry->Enter(card(number));
        commitWhenTheDeskWaits.join();
        EXPECT_TRUE(deskWaited) << "the desk's write never waited for the other session";
        EXPECT_TRUE(other.ok());
        EXPECT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
        if (r.outcome != TCardOutcome::Stored)
            continue;
        EXPECT_EQ(r.owner, id);
        EXPECT_EQ(r.retries, 1);
        EXPECT_TRUE(questions.asked.isEmpty());
        EXPECT_EQ(storedPunches(id), c.punches);
        EXPECT_EQ(rowsWith("TeilnZeit", "TeilnIdNr", id), 1);
        EXPECT_EQ(teiln(id, "Ziel1"), c.finish);
        EXPECT_EQ(rowsWith("SITeiln", "SIKartenNr", number), 1);
        if (i == 1) {
            EXPECT_EQ(teiln(id, "Num1"), 7);
        }
    }
}
// The desk stores a card and the answer to its COMMIT comes only after the
// desk's patience: the card waits as for a slow server (neither failed nor
// acknowledged); tried again once the server answers, the desk finds its own
// store and asks nothing. The runner has the card stored once.
TEST(CardStoreAnswerLate, TheCardTriedAgainFindsItsOwnStoreAndAsksNothing)
{
    const QString address = TestServerAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no test server (run through ctest)";
    TestDatabase db(Engine::Server);
    PX_REQUIRE_DATABASE(db);
    const QString name = db.name();
    MakeReadoutCompetition(name, 2, [](int id) { return 500000 + id; });
    Database::closeAll(name);
    CommitCutProxy proxy(address);
    ASSERT_TRUE(proxy.ok());
    ServerThroughProxy through(name);
    through.use(proxy);

    TCardEntrySettings settings;
    settings.zeroTime = kZero;
    settings.zeroDate = kSunday;
    settings.readFinishTime = true;
    ScriptedQuestions questions;
    {
        TCardEntry entry(name, QString(), settings, &questions);
        const TControlCard card = cardAt31(500001);
        proxy.holdAnswer("COMMIT", 3000);
        TCardEntryResult first;
        {
            const LockWaitLimit limit(200);
            first = entry.Enter(card, false);
        }
        EXPECT_EQ(proxy.holds(), 1);
        EXPECT_EQ(first.outcome, TCardOutcome::Failed);
        EXPECT_TRUE(first.notKnown);
        EXPECT_TRUE(first.locked) << "the card must wait to be tried again";
        ASSERT_TRUE(QTest::qWaitFor([] { return ServerAnswersAgain(); }, 60000));
        TCardEntryResult again;
        {
            const LockWaitLimit limit(200);
            again = entry.Enter(card, first.logged);
        }
        EXPECT_EQ(again.outcome, TCardOutcome::Stored) << again.error.toStdString();
        EXPECT_EQ(again.read.IdNr, 1);
    }
    EXPECT_TRUE(questions.asked.isEmpty()) << questions.asked.join(" / ").toStdString();
    EXPECT_EQ(RowValue(name, "SITeiln", "IdNr", 1, "SICnt").toInt(), 1);
    EXPECT_EQ(RowValue(name, "SITeiln", "IdNr", 1, "SIKartenNr").toInt(), 500001);
}

} // namespace
