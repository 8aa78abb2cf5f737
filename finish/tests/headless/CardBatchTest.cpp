// Stored cards entered at once: a station's backup memory read from the
// station simulator on a real pseudo-terminal by the real station driver,
// and card log files on disk, into a competition on disk; what the tables,
// the card log and the report lines show of each card.
#include "finish/CardBatchReport.h"
#include "finish/CardEntry.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenTXT.h"
#include "core/WKCfg.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "devices/SIV3Driv.h"
#include "platform/SerialPort.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "testing/HeadlessApplication.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int kPatience = 15000;
const QDate kSunday(2026, 12, 13);
constexpr TWKZeit kZero = 360000; // 10:00:00
using Sim = SIStationSimulator;

// Any question in a batch is a fault.
class NoQuestions : public TCardQuestions
{
public:
    int OwnerStartNo(int startNo, qint32) override
    {
        ADD_FAILURE() << "asked for a start number, card's " << startNo;
        return -1;
    }
    bool YesNo(const QString &, const QString &text) override
    {
        ADD_FAILURE() << "asked: " << text.toStdString();
        return false;
    }
};

// The cards of the memory: card 5 and card 6 by turns, as "sisim backup" fills it.
qint32 memoryCard(int i) { return i % 2 == 0 ? 10001 + i : 500001 + i; }

QStringList texts(const TCardBatchBlock &block)
{
    QStringList list;
    for (const TCardBatchLine &line : block.lines)
        list << line.text;
    return list;
}

class CardBatch : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        data = TPXWKDaten::Create(app, wk);
        addCourse(31, {{1, 31}, {1, 32}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 31}, {"StartTyp1", 1}});
        add("Club", {{"ClubNr", 3}, {"Ort", "Tannheim"}, {"Abk", "OLG"}, {"Nat", "SUI"}});
        settings.zeroTime = kZero;
        settings.zeroDate = kSunday;
        settings.readFinishTime = true;
        settings.logFile = home.file("silog0001.sid");
    }
    void TearDown() override
    {
        data.reset();
        CompetitionFixture::TearDown();
    }
    void addRunner(int id, qint32 card)
    {
        add("Teiln", {{"IdNr", id}, {"StartNr", 100 + id}, {"Name", QString("Läufer%1").arg(id)}, {"Vorname", "Max"},
                      {"KatNr", 1}, {"ClubNr", 3}, {"SIKartenNr1", card}, {"Start1", 600}, {"Jgg", 88},
                      {"Text1", "Gast"}, {"Num2", 7}});
    }
    int count(const QString &table)
    {
        Table t(db, table);
        t.open();
        return t.recordCount();
    }
    // Every field of every row of a table, in key order.
    QStringList contents(const QString &table)
    {
        Table t(db, table);
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            QStringList fields;
            for (int i = 0; i < t.fieldCount(); ++i)
                fields << t.field(i).asString();
            rows << fields.join('|');
        }
        return rows;
    }
    std::unique_ptr<TCardEntry> batchEntry()
    {
        TCardEntrySettings s = settings;
        s.mode = TCardEntryMode::Batch;
        return std::make_unique<TCardEntry>(db, QString(), s, &questions);
    }
    qint64 logSize() const { return QFileInfo(settings.logFile).size(); }

    TempHome home;
    TPXAppCfg app;
    TPXWKCfg wk;
    std::unique_ptr<TPXWKDaten> data;
    TCardEntrySettings settings;
    NoQuestions questions;
};

// The station driver reads the memory as the station dialog does: the
// count, then records until finished, decoded into its card list.
QList<TControlCard> readStationMemory(Sim &station)
{
    TSIV3Treiber driver;
    driver.ComPort->Settings.Device = station.devicePath();
    driver.OwnerHandlesErrors = true;
    driver.Timeouts.ProbeMs = 3000;
    QSignalSpy probed(&driver, &TSIV3Treiber::StationProbed);
    driver.StartStation();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
    QSignalSpy counted(&driver, &TSIV3Treiber::BackupCardCountRead);
    driver.GetBackupCardCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, kPatience));
    const int max = counted.value(0).value(1).toInt();
    QList<QByteArray> records;
    quint16 address = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        QSignalSpy spy(&driver, &TSIV3Treiber::BackupRecordRead);
        driver.ReadBackupCards(address);
        if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, kPatience) || !spy.at(0).at(0).toBool()) {
            ADD_FAILURE() << "record at " << address << " not read";
            break;
        }
        if (!spy.at(0).at(3).toByteArray().isEmpty())
            records << spy.at(0).at(3).toByteArray();
        address = quint16(spy.at(0).at(2).toUInt());
        if (spy.at(0).at(1).toBool() || records.size() >= max)
            break;
    }
    driver.DecodeBackupCards(records);
    QList<TControlCard> cards;
    for (int i = 0; i < driver.CardList.Count(); ++i)
        cards << driver.CardList.Items(i);
    driver.ClosePort();
    return cards;
}

// Fifty stored cards, three of them unknown: each entered without a
// question and logged; entered again, each is overwritten and the unknown
// ones find the reserve places they got the first time.
TEST_F(CardBatch, StationMemoryIsEnteredWithoutQuestions)
{
    constexpr int kCards = 50;
    const QList<int> unknown = {4, 17, 38};
    QList<QByteArray> memory;
    for (int i = 0; i < kCards; ++i) {
        const int finish = 11 * 3600 + 60 * i; // seconds of the day, growing with the order
        if (i % 2 == 0)
            memory << Sim::card5Image(memoryCard(i), 0, finish - 900, finish, -1, {{31, finish - 300}});
        else
            memory << Sim::backupRecords6(Sim::card6Blocks(memoryCard(i), 0, finish - 900, finish,
                                                           {{31, finish - 300, 0}, {32, finish - 200, 0}}));
        if (!unknown.contains(i))
            addRunner(i + 1, memoryCard(i));
    }
    Sim station;
    ASSERT_TRUE(station.isOpen());
    station.setBackupMemory(memory);
    TStationCards read;
    read.BoardNumber = "4711";
    read.ModeText = "SI-Karten lesen";
    read.CodeNumber = "10";
    read.Cards = readStationMemory(station);
    ASSERT_EQ(read.Cards.size(), kCards);
    const int runners = count("Teiln");

    QStringList first, again;
    for (int i = 0; i < kCards; ++i) {
        first << (unknown.contains(i) ? "eingefügt in Reserveplatz" : "neu eingetragen");
        again << "überschrieben"; // the unknown ones onto the reserve places they made
    }
    const QDateTime now(kSunday, QTime(12, 30, 5));
    const TCardBatchBlock block = EnterStationCards(*batchEntry(), read, now);
    EXPECT_EQ(block.header, "13.12.2026 12:30:05  SI-Station 4711  SI-Karten lesen 10");
    EXPECT_EQ(texts(block), first);
    EXPECT_EQ(logSize(), kCards * SILogRecordSize);
    EXPECT_EQ(count("Teiln"), runners + 3);
    EXPECT_EQ(station.ackCount() + station.nakCount(), 0);
    // A runner's card: the time of the course's last control is the finish.
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Ziel1").toInt(), (11 * 3600 + 60 - 200 - kZero / 10) * 10);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "NCKen1").toInt(), 0);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 2, "SIKartenNr").toInt(), memoryCard(1));
    QList<qint32> reserves;
    for (int i : unknown) {
        const TCardBatchLine &line = block.lines[i];
        EXPECT_EQ(line.owner.KatNr, 11000);
        EXPECT_EQ(line.owner.SIKartenNr, memoryCard(i));
        reserves << line.owner.IdNr;
    }

    const TCardBatchBlock second = EnterStationCards(*batchEntry(), read, now);
    EXPECT_EQ(texts(second), again);
    EXPECT_EQ(count("Teiln"), runners + 3);
    for (int k = 0; k < unknown.size(); ++k)
        EXPECT_EQ(second.lines[unknown[k]].owner.IdNr, reserves[k]);
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 2, "SICnt").toInt(), 2);
    EXPECT_EQ(logSize(), 2 * kCards * SILogRecordSize);

    // A card not read whole, and one without a number: reported, the next entered.
    TStationCards faulty = read;
    faulty.Cards = {read.Cards[0], read.Cards[1], read.Cards[2]};
    faulty.Cards[0].Valid = false;
    faulty.Cards[1].CardNumber = 0;
    const TCardBatchBlock third = EnterStationCards(*batchEntry(), faulty, now);
    EXPECT_EQ(texts(third), (QStringList{"Fehlerhafte SI-Karte", "Fehlerhafte SI-Karte", "überschrieben"}));
    EXPECT_FALSE(third.lines[0].ok);
    EXPECT_EQ(third.lines[0].cardNumber, memoryCard(0));
    EXPECT_EQ(logSize(), (2 * kCards + 1) * SILogRecordSize);
}

// A card log as the readout writes it: one record per card read.
class LogFile : public CardBatch
{
protected:
    void SetUp() override
    {
        CardBatch::SetUp();
        for (int id = 1; id <= 4; ++id)
            addRunner(id, 700000 + id);
        file = home.file("fremd.sid");
        QFile log;
        ASSERT_TRUE(OpenSILog(file, log));
        for (qint32 card : {700001, 700002, 999999, 700003, 700004}) {
            TTxtSITeilnSatz r(-1, SSMMSS, kSunday, kZero, false);
            r.CardType = 6;
            r.CardNumber = card;
            r.StartNumber = 5;
            r.ReadTime = QDateTimeToValue(QDateTime(kSunday, QTime(11, 40, 0)));
            r.StartPunch = r.ClearPunch = r.CheckPunch = r.LastPunch = {0, -1, WKZeitNone};
            r.FinishPunch = {0, 0, 20000};
            r.Punches.Add(31, 8000);
            r.Punches.Add(32, 15000);
            WriteSILogRecord(r, log);
        }
    }
    TLogEntryStatus enter(TCardBatchBlock &block) { return EnterLogCards(*batchEntry(), file, block); }

    QString file;
};

TEST_F(LogFile, EnteredTwiceChangesNothingTheSecondTime)
{
    TCardBatchBlock block;
    ASSERT_EQ(enter(block), TLogEntryStatus::Entered);
    EXPECT_EQ(block.header, "Datei: " + file);
    EXPECT_EQ(texts(block), (QStringList{"neu eingetragen", "neu eingetragen", "eingefügt in Reserveplatz",
                                         "neu eingetragen", "neu eingetragen"}));
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Zeit1").toInt(), 15000 - 600); // the last control is the finish
    // Nothing is written to any log.
    EXPECT_FALSE(QFileInfo::exists(settings.logFile));
    EXPECT_EQ(QFileInfo(file).size(), 5 * SILogRecordSize);
    const int runners = count("Teiln");
    const QStringList times = contents("TeilnZeit");

    ASSERT_EQ(enter(block), TLogEntryStatus::Entered);
    EXPECT_EQ(texts(block), (QStringList{"überschrieben", "überschrieben", "überschrieben", "überschrieben",
                                         "überschrieben"}));
    EXPECT_EQ(count("Teiln"), runners);
    EXPECT_EQ(contents("TeilnZeit"), times);
}

// One unknown card logged over and over (a runner who put it in again and
// again): the first copy makes the reserve place, every later one overwrites
// it and says so.
TEST_F(LogFile, RepeatedUnknownCardMakesOneReservePlace)
{
    const QString repeated = home.file("wiederholt.sid");
    {
        QFile log;
        ASSERT_TRUE(OpenSILog(repeated, log));
        for (int n = 0; n < 100; ++n) {
            TTxtSITeilnSatz r(-1, SSMMSS, kSunday, kZero, false);
            r.CardType = 6;
            r.CardNumber = 999999;
            r.StartPunch = r.ClearPunch = r.CheckPunch = r.LastPunch = {0, -1, WKZeitNone};
            r.FinishPunch = {0, 0, 20000 + n};
            r.Punches.Add(31, 8000);
            WriteSILogRecord(r, log);
        }
    }
    const int runners = count("Teiln");
    TCardBatchBlock block;
    ASSERT_EQ(EnterLogCards(*batchEntry(), repeated, block), TLogEntryStatus::Entered);
    ASSERT_EQ(block.lines.size(), 100);
    EXPECT_EQ(texts(block), QStringList{"eingefügt in Reserveplatz"} + QStringList(99, "überschrieben"));
    EXPECT_EQ(count("Teiln"), runners + 1);
    for (const TCardBatchLine &line : block.lines)
        EXPECT_EQ(line.owner.IdNr, block.lines[0].owner.IdNr);
    // The last copy's finish is the one stored.
    EXPECT_EQ(valueOf("Teiln", "IdNr", block.lines[0].owner.IdNr, "Ziel1").toInt(), 20099);
}

TEST_F(LogFile, RecordsThatCannotBeEnteredAreReportedAndSkipped)
{
    QByteArray bytes = readFileBytes(file);
    struct Case
    {
        const char *name;
        int record;
        int offset;
        QByteArray value;
    };
    const std::vector<Case> cases = {
        {"record not readable (marker set)", 1, SILogOffset::Marker, QByteArray(1, '\x01')},
        {"card number 0", 3, SILogOffset::CardNumber, QByteArray(4, '\0')},
    };
    for (const Case &c : cases)
        bytes.replace(c.record * SILogRecordSize + c.offset, c.value.size(), c.value);
    writeFileBytes(file, bytes);

    TCardBatchBlock block;
    ASSERT_EQ(enter(block), TLogEntryStatus::Entered);
    EXPECT_EQ(texts(block), (QStringList{"neu eingetragen", "Fehlerhafte SI-Karte", "eingefügt in Reserveplatz",
                                         "Fehlerhafte SI-Karte", "neu eingetragen"}));
    EXPECT_EQ(block.lines[1].cardNumber, -5);
    EXPECT_EQ(block.lines[3].startNumber, 5);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 4, "SIKartenNr1").toInt(), 700004);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Ziel1").toInt(), WKZeitNone);
    EXPECT_EQ(count("SITeiln"), 3);
}

TEST_F(LogFile, FileOfAnOlderVersionEntersNothing)
{
    QByteArray bytes = readFileBytes(file);
    bytes.chop(60); // records of another size
    writeFileBytes(file, bytes);
    TCardBatchBlock block;
    EXPECT_EQ(enter(block), TLogEntryStatus::OlderVersion);
    EXPECT_TRUE(block.lines.isEmpty());
    EXPECT_EQ(count("SITeiln"), 0);
    EXPECT_EQ(readFileBytes(file), bytes); // not saved away: it is not the competition's log
    EXPECT_EQ(EnterLogCards(*batchEntry(), home.file("fehlt.sid"), block), TLogEntryStatus::NotOpened);
}

// The readout's own entry, open since before the batch, stores the runner's
// card over the punches the batch stored for her.
TEST_F(LogFile, ReadoutAfterABatchStoresOverItsPunches)
{
    struct Overwrite : TCardQuestions
    {
        int OwnerStartNo(int, qint32) override { return -1; }
        bool YesNo(const QString &, const QString &) override { return true; }
    } overwrite;
    settings.mode = TCardEntryMode::Interactive;
    TCardEntry readout(db, QString(), settings, &overwrite);
    TCardBatchBlock block;
    ASSERT_EQ(enter(block), TLogEntryStatus::Entered);
    TControlCard card;
    card.CardType = 6;
    card.CardNumber = 700001;
    card.Valid = true;
    card.StartPunch = card.ClearPunch = card.CheckPunch = card.LastPunch = card.FinishPunch = TSIPunch{0, -1, WKZeitNone};
    card.PunchCount = 2;
    card.Punches[0] = TSIPunch{31, 0, (10 * 3600 + 900) * 10};
    card.Punches[1] = TSIPunch{32, 0, (10 * 3600 + 1700) * 10};
    const TCardEntryResult r = readout.Enter(card);
    ASSERT_EQ(r.outcome, TCardOutcome::Stored) << r.error.toStdString();
    EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", 1, "Zeit2").toInt(), 17000);
    EXPECT_EQ(count("TeilnZeit"), 5); // one row each: four runners and the reserve place
}

// The report line of a card by report field id, through the shipped layouts
// of both batches.
TEST_F(LogFile, ReportLinesShowTheParticipantOrTheCard)
{
    TCardBatchBlock block;
    ASSERT_EQ(enter(block), TLogEntryStatus::Entered);
    block.lines[1].ok = false;
    block.lines[1].text = "Fehlerhafte SI-Karte";
    const QString reportDir = QDir(home.path()).filePath("Report");
    ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
    for (int variant : {8, 9}) {
        SCOPED_TRACE(variant);
        TRptDocument doc;
        ASSERT_TRUE(doc.LoadLayout(reportDir + QString("/Default/00611000%1.rpf").arg(variant)));
        const auto cell = [&](const QString &row, int fieldId) {
            const int column = doc.LineColumns(1).FindColumn(0, fieldId);
            return column < 0 ? QString("<no column>") : row.split('\t').value(column);
        };
        struct Case
        {
            int line;
            std::map<int, QString> cells;
        };
        const std::vector<Case> cases = {
            {0, {{76, "13.12.2026 11:40:00"}, {140, "700001"}, {0, "neu eingetragen"}, {2, "OLG Tannheim"},
                 {46, "SUI"}, {1, "Max Läufer1"}, {3, "Damen 21"}, {15, "D21"}, {48, "88"}, {5, "101"},
                 {43, "Gast"}, {44, ""}, {40, ""}, {41, "7"}}},
            {1, {{76, "13.12.2026 11:40:00"}, {140, "700002"}, {0, "Fehlerhafte SI-Karte"}, {5, "5"}, {1, ""},
                 {2, ""}}},
            {2, {{140, "999999"}, {0, "eingefügt in Reserveplatz"}, {1, "Reserve"}, {2, ""}, {5, ""}}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            const QString row = LogLine(block.lines[c.line], doc);
            for (const auto &[fieldId, text] : c.cells)
                EXPECT_EQ(cell(row, fieldId), text) << "field " << fieldId;
        }
    }

    // The blocks' rows: a log file's header, then its lines; a station's
    // closed by an empty row.
    TRptDocument doc;
    ASSERT_TRUE(doc.LoadLayout(reportDir + "/Default/006110008.rpf"));
    TCardBatchBlock station = block;
    station.station = true;
    station.lines = {block.lines[0]};
    BuildCardBatchReport({block, station}, doc);
    QString shape;
    for (quint8 k : doc.Rows.Kinds)
        shape += k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : k == rkText ? 'T' : k == rkLine1 ? '1' : '?';
    EXPECT_EQ(shape, "EHE11111EHE1E");
}

} // namespace
