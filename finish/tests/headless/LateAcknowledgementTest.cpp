// The card readout when a card's store has to wait for another workstation:
// the runner takes the card out before the beep and the next runner puts hers
// in. The station simulator on a real pseudo-terminal, the real driver and
// card entry; on a competition file another process holds the write lock,
// on the server another session holds the first runner's record
// (SELECT ... FOR UPDATE). The test program starts itself again as that
// other process.
#include "finish/CardEntry.h"
#include "finish/CardReadout.h"
#include "finish/tests/headless/ReadoutCompetition.h"
#include "finish/tests/headless/WriteBeginWatch.h"

#include "core/SIKartenTXT.h"
#include "core/TableDefs.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Database.h"
#include "platform/PgApi_p.h"
#include "platform/SerialPort.h"
#include "platform/Table.h"
#include "testing/ServerSessions.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPatience = 30000;
// How long the other workstation keeps the lock after the store of the
// first card has begun to wait for it.
constexpr int kHoldMs = 1500;
// From the first runner taking the card out to the next one putting hers in.
constexpr int kNextRunnerMs = 100;
const QDate kSunday(2026, 12, 13);
constexpr TWKZeit kZero = 360000; // 10:00:00

qint32 cardOf(int id) { return 500884 + id; }
int seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

// The other process on a file: takes the write lock of the database file,
// says "locked", and keeps it until the release file is there.
const bool childRan = [] {
    const char *asked = std::getenv("PENDRIX_WRITE_LOCK_CHILD");
    if (!asked)
        return false;
    const QStringList files = QString::fromLocal8Bit(asked).split('\n');
    sqlite3 *db = nullptr;
    int rc = 1;
    if (files.size() == 2
        && sqlite3_open_v2(files[0].toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            std::cout << "locked" << std::endl;
            QElapsedTimer held;
            held.start();
            while (!QFileInfo::exists(files[1]) && held.elapsed() < 120000)
                QThread::msleep(5);
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1;
        }
    }
    sqlite3_close(db);
    _exit(rc);
}();

// Another workstation that holds what the store of runner 1's card needs.
class OtherWorkstation
{
public:
    virtual ~OtherWorkstation() = default;
    // Takes the lock; false when it could not.
    virtual bool Hold() = 0;
    // Runs on the runners' thread: whether the program waits for the lock now.
    virtual bool ProgramWaits() = 0;
    // Runs on the runners' thread.
    virtual void Release() = 0;
};

// A process of its own with the file's write lock; the program's wait is
// seen at its connection's BEGIN IMMEDIATE.
class FileWriteLock : public OtherWorkstation
{
public:
    FileWriteLock(const QString &folder, const QString &releaseFile) : m_folder(folder), m_release(releaseFile) {}
    ~FileWriteLock() override
    {
        m_programWrite.reset();
        Release();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000))
            m_process.kill();
    }
    bool Hold() override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_WRITE_LOCK_CHILD", Database::open(m_folder).filePath() + '\n' + m_release);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(kPatience))
                return false;
        if (m_process.readLine().trimmed() != "locked")
            return false;
        m_programWrite.emplace(m_folder);
        return true;
    }
    bool ProgramWaits() override { return m_programWrite && m_programWrite->begun(); }
    void Release() override
    {
        QFile file(m_release);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.close();
    }

private:
    QString m_folder, m_release;
    QProcess m_process;
    std::optional<WriteBeginWatch> m_programWrite;
};

// A session of its own on the server that holds runner 1's Teiln record.
class ServerRecordLock : public OtherWorkstation
{
public:
    explicit ServerRecordLock(const QString &name) : m_table(Database::open(name).schemaRef() + ".\"Teiln\"") {}
    ~ServerRecordLock() override
    {
        Release();
        if (m_conn)
            px::libpq().PQfinish(m_conn);
    }
    bool Hold() override
    {
        m_conn = OpenServerSession(TestServerAddress());
        if (px::libpq().PQstatus(m_conn) != CONNECTION_OK)
            return false;
        return command("BEGIN")
               && rows("SELECT * FROM " + m_table.toUtf8() + " WHERE \"IdNr\" = 1 FOR UPDATE") == 1;
    }
    bool ProgramWaits() override
    {
        return rows("SELECT pid FROM pg_stat_activity WHERE pg_backend_pid() = ANY(pg_blocking_pids(pid))") > 0;
    }
    void Release() override
    {
        if (m_conn && !m_released)
            m_released = command("COMMIT");
    }

private:
    bool command(const QByteArray &sql)
    {
        const px::PqApi &pq = px::libpq();
        PGresult *r = pq.PQexec(m_conn, sql.constData());
        const bool ok = pq.PQresultStatus(r) == PGRES_COMMAND_OK;
        pq.PQclear(r);
        return ok;
    }
    int rows(const QByteArray &sql)
    {
        const px::PqApi &pq = px::libpq();
        PGresult *r = pq.PQexec(m_conn, sql.constData());
        const int n = pq.PQresultStatus(r) == PGRES_TUPLES_OK ? pq.PQntuples(r) : -1;
        pq.PQclear(r);
        return n;
    }

    QString m_table;
    pg_conn *m_conn = nullptr;
    bool m_released = false;
};

class LateAcknowledgement : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        name = m_db->name();
        MakeReadoutCompetition(name, 2, cardOf);

        const TCardEntrySettings settings = SilentReadoutSettings(kZero, kSunday, home.file("silog0001.sid"));
        logFile = settings.logFile;
        entry = std::make_unique<TCardEntry>(name, QString(), settings, nullptr);

        ASSERT_TRUE(station.isOpen());
        driver.ComPort->Settings.Device = station.devicePath();
        driver.OwnerHandlesErrors = true;
        driver.BlockSet = QStringLiteral("6");
        driver.Timeouts.ProbeMs = 3000;
        QSignalSpy probed(&driver, &TSIV3LeseTreiber::StationProbed);
        driver.StartStation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());

        readout = std::make_unique<TCardReadout>(driver, *entry);
        readout->OnCard = [this](const TControlCard &card, const TCardEntryResult &r) {
            handled << card.CardNumber;
            results << r;
        };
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

    void insert(int id)
    {
        station.insertCard6(cardOf(id), SIStationSimulator::card6Blocks(cardOf(id), 0, -1, seconds(10, 30, id),
                                                                        {{31, seconds(10, 10, id), 0}}));
    }
    // The SITeiln records of the runner.
    int cardsStored(int id)
    {
        Table si(name, "SITeiln");
        si.open();
        int n = 0;
        for (si.first(); !si.eof(); si.next())
            n += si.fieldByName("IdNr").asInteger() == id ? 1 : 0;
        return n;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString name;
    TempHome home;
    QString logFile;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    std::unique_ptr<TCardEntry> entry;
    std::unique_ptr<TCardReadout> readout;
    QList<qint32> handled;
    QList<TCardEntryResult> results;
};

INSTANTIATE_TEST_SUITE_P(Engines, LateAcknowledgement, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

// Runner 1's card is read; its store waits for the other workstation. Runner
// 1 takes the card out, runner 2 puts hers in; then the lock goes. The beep
// that was runner 1's must not sound for runner 2's card before it is even
// read: runner 1's card is stored without an answer (the log says it was
// taken out before its beep), runner 2's is read, stored and answered.
TEST_P(LateAcknowledgement, ACardTakenOutWhileItsStoreWaitsGetsNoBeepAndTheNextCardIsReadOnItsOwn)
{
    std::unique_ptr<OtherWorkstation> other;
    if (GetParam() == Engine::Sqlite)
        other = std::make_unique<FileWriteLock>(name, home.file("release"));
    else
        other = std::make_unique<ServerRecordLock>(name);
    ASSERT_TRUE(other->Hold());

    // The runners at the station, while this thread is held up in the store.
    std::atomic<bool> runnersDone{false}, sawTheWait{false};
    std::thread runners([&] {
        QElapsedTimer clock;
        clock.start();
        while (!other->ProgramWaits() && clock.elapsed() < kPatience)
            QThread::msleep(5);
        sawTheWait = other->ProgramWaits();
        clock.restart();
        station.removeCard();
        QThread::msleep(kNextRunnerMs);
        insert(2);
        // Both messages are on the line before the store can end.
        station.flush();
        while (clock.elapsed() < kHoldMs)
            QThread::msleep(5);
        other->Release();
        runnersDone = true;
    });
    insert(1);
    const bool bothHandled = QTest::qWaitFor([&] { return runnersDone && handled.size() >= 2; }, 3 * kPatience);
    other->Release();
    runners.join();
    ASSERT_TRUE(sawTheWait) << "the store of the first card never waited for the other workstation";
    ASSERT_TRUE(bothHandled) << "handled: " << handled.size();

    EXPECT_EQ(handled, (QList<qint32>{cardOf(1), cardOf(2)}));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].outcome, TCardOutcome::Stored) << results[0].error.toStdString();
    EXPECT_EQ(results[1].outcome, TCardOutcome::Stored) << results[1].error.toStdString();
    EXPECT_TRUE(results[0].read.TakenOutBeforeAnswer);
    EXPECT_FALSE(results[1].read.TakenOutBeforeAnswer);
    EXPECT_TRUE(ReadResultLines(results[0].read, {})
                    .texts.contains("     *** SI-Karte gespeichert, aber vor dem Piepton entnommen"));

    // An answer sent for the first card would have come before the second
    // card's own: both go down the one line in order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.ackCount() >= 1; }, kPatience));
    const QList<SIStationSimulator::Ack> acks = station.acks();
    for (const SIStationSimulator::Ack &ack : acks)
        EXPECT_TRUE(ack.read) << "ACK while card " << ack.card << " is in the station, before it was read";
    EXPECT_EQ(station.ackedCards(), QList<qint32>{cardOf(2)});
    EXPECT_EQ(station.nakCount(), 0);
    EXPECT_EQ(cardsStored(1), 1);
    EXPECT_EQ(cardsStored(2), 1);
    for (int id : {1, 2})
        EXPECT_LT(RowValue(name, "Teiln", "IdNr", id, "Ziel1").toInt(), WKZeitNone) << id;
    EXPECT_EQ(QFileInfo(logFile).size(), 2 * SILogRecordSize);
}

} // namespace
