// finish_bench card: one card from the driver's data signal to
// the station's acknowledgement, without the time on the wire: the station
// simulator reads a card into the real driver, then the clock runs while the
// card is entered (owner, card log written to the disk, card, punches and
// participant in one committed transaction) and acknowledged; for card 5
// and card 6 on a competition of 20,000 participants. Each figure stands
// beside the card's own time on the wire at 38400 baud: the aim is under
// 15 % of it. Beside it the same work straight on SQLite for other
// runners: a 960-byte record to a log file made durable, the card's owner
// looked up by its number, his category and its course (the course's
// controls in their order) read, then in one transaction the card, its
// punches and the runner's finish; one after each card, so that a disk that
// is faster or slower for a while counts for both.
//
// With --other, another workstation shares the competition: a second
// process (this program as "card-writer") writes one card of yet another
// runner between each two of ours, and between each two of the straight
// writes, the way a second readout or a PC-clock finish does at an event.
//
// Usage: finish_bench card [--runners N] [--cards N] [--other]   (BENCH_DIR: where the competition lies)
#include "tools/FinishBenchCard.h"

#include "finish/CardEntry.h"
#include "finish/CardReadout.h"

#include "core/SIKartenTXT.h"
#include "core/TableDefs.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Database.h"
#include "platform/SerialPort.h"
#include "platform/Table.h"
#include "tools/BenchSql.h"
#include "tools/CardRun.h"
#include "tools/Figures.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QDate ZeroDate = CardRunZeroDate;
constexpr TWKZeit ZeroTime = CardRunZeroTime;
const std::vector<int> Codes = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50};

qint32 card5Of(int id) { return 10000 + id; }
qint32 card6Of(int id) { return 500000 + id; }

void makeCompetition(const QString &folder, int runners)
{
    MakeCardRunCompetition(folder, {runners, Codes, 300, [](int id) { return id % 2 ? card5Of(id) : card6Of(id); }});
}

// The floor: what the reads and writes of one card cost on this disk
// without the program around them.
class StraightCard
{
public:
    StraightCard(const QString &folder, const QString &logPath) : m_sql(folder), m_log(logPath)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append);
        QByteArray card = "INSERT OR REPLACE INTO SITeiln (IdNr, SIKartenNr, SIZiel";
        QByteArray values = ") VALUES (?, ?, ?";
        QByteArray times = "INSERT OR REPLACE INTO TeilnZeit (TeilnIdNr, Start, Ziel, Zeit";
        QByteArray timeValues = ") VALUES (?, ?, ?, ?";
        for (int k = 1; k <= Punches; ++k) {
            card += QByteArray(", SIP") + QByteArray::number(k) + ", SIZeit" + QByteArray::number(k);
            values += ", ?, ?";
            times += QByteArray(", CodeNr") + QByteArray::number(k) + ", Zeit" + QByteArray::number(k);
            timeValues += ", ?, ?";
        }
        m_card = m_sql.prepare(card + values + ")");
        m_times = m_sql.prepare(times + timeValues + ")");
        m_runner = m_sql.prepare("UPDATE Teiln SET SIKartenNr1 = ?, NCKen1 = 0, Ziel1 = ?, Zeit1 = ? WHERE IdNr = ?");
        m_owner = m_sql.prepare("SELECT IdNr, StartNr, KatNr, Name, Vorname, Start1, Ziel1, NCKen1 FROM Teiln WHERE "
                                "SIKartenNr1 = ?");
        m_category = m_sql.prepare("SELECT KatKurz, KatLang, BahnNr1, StartTyp1 FROM Kat WHERE KatNr = ?");
        m_course = m_sql.prepare("SELECT Bez, StartZ11, StartTyp1 FROM Bahnen WHERE BahnNr = ?");
        m_controls = m_sql.prepare("SELECT PNr, CodeNr FROM BahnPosten WHERE BahnNr = ? AND TbNr = 1 ORDER BY PNr");
    }
    ~StraightCard()
    {
        for (sqlite3_stmt *s : {m_card, m_times, m_runner, m_owner, m_category, m_course, m_controls})
            sqlite3_finalize(s);
    }
    // The card `card` of the runner `id` (its owner, found by the number).
    void store(int id, qint32 card, int finish)
    {
        m_log.write(QByteArray(960, char(id)));
        m_log.flush();
        ::fdatasync(m_log.handle());
        // The owner, his category and its course, before the write transaction.
        qint64 kat = -1, bahn = -1;
        sqlite3_bind_int(m_owner, 1, card);
        if (sqlite3_step(m_owner) == SQLITE_ROW) {
            id = sqlite3_column_int(m_owner, 0);
            kat = sqlite3_column_int64(m_owner, 2);
            sqlite3_column_text(m_owner, 3);
            sqlite3_column_text(m_owner, 4);
        }
        sqlite3_reset(m_owner);
        sqlite3_bind_int64(m_category, 1, kat);
        if (sqlite3_step(m_category) == SQLITE_ROW)
            bahn = sqlite3_column_int64(m_category, 2);
        sqlite3_reset(m_category);
        sqlite3_bind_int64(m_course, 1, bahn);
        while (sqlite3_step(m_course) == SQLITE_ROW) {
        }
        sqlite3_reset(m_course);
        sqlite3_bind_int64(m_controls, 1, bahn);
        while (sqlite3_step(m_controls) == SQLITE_ROW) {
        }
        sqlite3_reset(m_controls);
        m_sql.exec("BEGIN IMMEDIATE");
        int c = 0;
        sqlite3_bind_int(m_card, ++c, id);
        sqlite3_bind_int(m_card, ++c, card);
        sqlite3_bind_int(m_card, ++c, finish);
        int t = 0;
        sqlite3_bind_int(m_times, ++t, id);
        sqlite3_bind_int(m_times, ++t, 0);
        sqlite3_bind_int(m_times, ++t, finish);
        sqlite3_bind_int(m_times, ++t, finish);
        for (int k = 0; k < Punches; ++k) {
            sqlite3_bind_int(m_card, ++c, Codes[k]);
            sqlite3_bind_int(m_card, ++c, 36060 + k * 120);
            sqlite3_bind_int(m_times, ++t, Codes[k]);
            sqlite3_bind_int(m_times, ++t, 360600 + k * 1200);
        }
        m_sql.step(m_card);
        m_sql.step(m_times);
        sqlite3_bind_int(m_runner, 1, card);
        sqlite3_bind_int(m_runner, 2, finish);
        sqlite3_bind_int(m_runner, 3, finish);
        sqlite3_bind_int(m_runner, 4, id);
        m_sql.step(m_runner);
        m_sql.exec("COMMIT");
    }

private:
    static constexpr int Punches = 20;
    Sql m_sql;
    QFile m_log;
    sqlite3_stmt *m_card = nullptr, *m_times = nullptr, *m_runner = nullptr;
    sqlite3_stmt *m_owner = nullptr, *m_category = nullptr, *m_course = nullptr, *m_controls = nullptr;
};

// "--runners N" and "--cards N" over the defaults given.
void readCounts(const QStringList &args, int &runners, int &cards)
{
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--runners")
            runners = args[++i].toInt();
        else if (args[i] == "--cards")
            cards = args[++i].toInt();
    }
}

// The other workstation: a process of its own with its own connection to
// the file, writing one card when asked ("id card finish" on a line) and
// answering "ok" once it is committed.
class OtherWorkstation
{
public:
    bool start(const QString &folder, const QString &logPath)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({"card-writer", folder, logPath});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    ~OtherWorkstation()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool writeCard(int id, qint32 card, int finish)
    {
        m_process.write(QByteArray::number(id) + ' ' + QByteArray::number(card) + ' ' + QByteArray::number(finish)
                        + '\n');
        if (!m_process.waitForBytesWritten(10000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return false;
        return m_process.readLine().trimmed() == "ok";
    }

private:
    QProcess m_process;
};

} // namespace

int RunCardBench(const QStringList &args)
{
    int runners = 20000, cards = 100;
    readCounts(args, runners, cards);
    const bool other = args.contains(QStringLiteral("--other"));
    const QString base = qEnvironmentVariable("BENCH_DIR", QDir::tempPath());
    QTemporaryDir temp(base + "/finish_bench-XXXXXX");
    const QString folder = temp.filePath("PXWK0001");
    QDir().mkpath(folder);
    makeCompetition(folder, runners);

    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    driver.ComPort->Settings.Device = station.devicePath();
    driver.BlockSet = QStringLiteral("6");
    QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
    driver.StartStation();
    if (!QTest::qWaitFor([&] { return !probed.isEmpty(); }, 10000) || !probed.at(0).at(0).toBool()) {
        std::fprintf(stderr, "no station\n");
        return 2;
    }
    TCardEntry entry(folder, QString(), CardRunEntrySettings(temp.filePath("silog0001.sid")), nullptr);
    TCardReadout readout(driver, entry);
    StraightCard straightCard(folder, temp.filePath("straight.sid"));
    OtherWorkstation otherStation;
    if (other && !otherStation.start(folder, temp.filePath("other.sid"))) {
        std::fprintf(stderr, "no other workstation\n");
        return 2;
    }
    // The other workstation's runners: from the last one down, none of ours
    // nor of the straight writes.
    int otherCards = 0;
    const auto otherWrites = [&] {
        if (!other)
            return true;
        ++otherCards;
        const int otherId = runners + 1 - otherCards;
        return otherStation.writeCard(otherId, otherId % 2 ? card5Of(otherId) : card6Of(otherId), 300000 + otherCards);
    };

    std::printf("finish_bench: %d participants, %d cards of each type, competition in %s%s\n", runners, cards,
                qPrintable(base), other ? "; another workstation writes one card between each two" : "");
    // Bytes on the wire at 38400 baud, 10 bits a byte: a card 5 is one image
    // of 128 bytes; a card 6 (blocks 0, 6 and 7) three blocks of 128.
    const struct
    {
        const char *name;
        int type;
        double wireMs;
    } kinds[] = {{"card 5", 5, (128 + 10) * 10 / 38.4}, {"card 6", 6, 3 * (128 + 10) * 10 / 38.4 + 2 * 10 / 38.4}};
    int id = 0;
    int failures = 0;
    int straightWrites = 0;
    for (const auto &kind : kinds) {
        std::vector<double> ms, straight;
        for (int n = 0; n < cards; ++n) {
            do
                ++id;
            while ((kind.type == 5) != (id % 2 == 1));
            std::vector<CardRunPunch> punches;
            for (int k = 0; k < 20; ++k)
                punches.push_back({Codes[k], 36060 + k * 120 + id % 60});
            InsertRunnerCard(station, kind.type == 5, kind.type == 5 ? card5Of(id) : card6Of(id), punches);
            // The card on the wire, read into the driver's list: not timed.
            if (!QTest::qWaitFor([&] { return driver.CardList.Count() == 1; }, 10000)) {
                ++failures;
                continue;
            }
            if (!otherWrites())
                ++failures;
            const int acks = station.ackCount();
            QElapsedTimer t;
            t.start();
            readout.ProcessReadCards();
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!QTest::qWaitFor([&] { return station.ackCount() == acks + 1; }, 10000))
                ++failures;
            station.removeCard();
            if (!QTest::qWaitFor([&] { return !driver.CardPresent; }, 10000))
                ++failures;
            // The same writes for a runner the cards of this run never reach,
            // right after each card, so that both meet the disk as it is then;
            // another workstation's write between, as between two cards.
            if (!otherWrites())
                ++failures;
            QElapsedTimer s;
            s.start();
            const int straightId = runners / 2 + straightWrites;
            straightCard.store(straightId, straightId % 2 ? card5Of(straightId) : card6Of(straightId),
                               400000 + straightWrites);
            straight.push_back(s.nsecsElapsed() / 1e6);
            ++straightWrites;
        }
        const double median = Percentile(ms, 0.5);
        const double floor = Percentile(straight, 0.5);
        std::printf("%s: signal to ACK median %.2f ms, 95th percentile %.2f ms, max %.2f ms; on the wire %.0f ms, "
                    "aim under %.1f ms (15 %%): %s\n",
                    kind.name, median, Percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
                    kind.wireMs, kind.wireMs * 0.15, median < kind.wireMs * 0.15 ? "met" : "missed");
        std::printf("%s: straight SQLite (log made durable, one transaction) median %.2f ms, 95th percentile %.2f ms; "
                    "ours/straight %.2f\n",
                    kind.name, floor, Percentile(straight, 0.95), floor > 0 ? median / floor : 0.0);
    }
    driver.ClosePort();
    if (failures)
        std::printf("%d cards were not acknowledged or written\n", failures);
    return failures ? 1 : 0;
}

int RunCardWriter(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: finish_bench card-writer FOLDER LOGFILE\n");
        return 2;
    }
    StraightCard writer(args[0], args[1]);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList parts = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return 2;
        writer.store(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        std::cout << "ok" << std::endl;
    }
    return 0;
}

// finish_bench logentry: a card log of N cards (card 5 and card 6 by turns,
// 20 punches each, every card a runner's) entered into a competition of
// 20,000 participants, each card in its own committed transaction as at the
// station; then the same file again, every card overwriting. The aim is
// under 20 ms a card.
int RunLogEntryBench(const QStringList &args)
{
    int runners = 20000, cards = 2000;
    readCounts(args, runners, cards);
    cards = std::min(cards, runners);
    const QString base = qEnvironmentVariable("BENCH_DIR", QDir::tempPath());
    QTemporaryDir temp(base + "/finish_bench-XXXXXX");
    const QString folder = temp.filePath("PXWK0001");
    QDir().mkpath(folder);
    makeCompetition(folder, runners);

    const QString logFile = temp.filePath("silog0001.sid");
    {
        QFile log;
        if (!OpenSILog(logFile, log)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(logFile));
            return 2;
        }
        for (int id = 1; id <= cards; ++id) {
            TTxtSITeilnSatz r(-1, SSMMSS, ZeroDate, ZeroTime, false);
            r.CardType = id % 2 ? 5 : 6;
            r.CardNumber = id % 2 ? card5Of(id) : card6Of(id);
            r.ReadTime = QDateTimeToValue(QDateTime(ZeroDate, QTime(12, 0)));
            r.StartPunch = r.ClearPunch = r.CheckPunch = r.LastPunch = {0, -1, WKZeitNone};
            for (int k = 0; k < 20; ++k)
                r.Punches.Add(quint16(Codes[k]), 600 + k * 1200 + id % 600);
            r.FinishPunch = {0, 0, 600 + 20 * 1200 + id % 600};
            WriteSILogRecord(r, log);
        }
    }

    TCardEntrySettings settings;
    settings.mode = TCardEntryMode::Batch;
    settings.zeroTime = ZeroTime;
    settings.zeroDate = ZeroDate;
    settings.readFinishTime = true;
    std::printf("finish_bench logentry: %d participants, a card log of %d cards, competition in %s\n", runners, cards,
                qPrintable(base));
    int failures = 0;
    for (const char *pass : {"entered", "entered again (overwriting)"}) {
        TCardEntry entry(folder, QString(), settings, nullptr);
        TCardBatchBlock block;
        QElapsedTimer t;
        t.start();
        const TLogEntryStatus status = EnterLogCards(entry, logFile, block);
        const double ms = t.nsecsElapsed() / 1e6;
        for (const TCardBatchLine &line : block.lines)
            failures += line.ok ? 0 : 1;
        if (status != TLogEntryStatus::Entered || block.lines.size() != cards)
            ++failures;
        const double perCard = cards > 0 ? ms / cards : 0;
        std::printf("%s: %.0f ms, %.2f ms a card; aim under 20 ms a card: %s\n", pass, ms, perCard,
                    perCard < 20 ? "met" : "missed");
    }
    if (failures)
        std::printf("%d cards were not entered\n", failures);
    return failures ? 1 : 0;
}
