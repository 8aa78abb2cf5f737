// Two real processes on one database, a folder or a database of the test
// server: the test program starts itself again as the other workstation
// (PENDRIX_TABLE_CHILD names what it does).
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// The other workstation. Actions (fields separated by "|"):
//   hold|folder|mode         open Teiln (mode: shared, exclusive, lock), say "ready", wait for a line
//   edit|folder|id|value     set Vorname of record IdNr=id and post
//   delete|folder|id         delete record IdNr=id
//   insert|folder|id|value   append record IdNr=id with that Vorname
//   write|folder|id|value|ms set Vorname of record IdNr=id inside a transaction,
//                            say "ready", then commit after ms milliseconds, or
//                            with ms 0 once a line comes
//   count|folder|id|n        n times: add one to Zaehler of record IdNr=id, reading
//                            it anew and trying again whenever someone else
//                            changed it first (prints "ok <retries>")
// Prints "ok" or "error <code>".
int runChild(const std::string &command)
{
    QStringList parts = QString::fromStdString(command).split('|');
    const QString action = parts.value(0), folder = parts.value(1);
    if (!folder.contains('/'))
        UseTestServer();
    try {
        Table t(folder, "Teiln");
        if (action == "count") {
            t.open();
            const int id = parts.value(2).toInt(), n = parts.value(3).toInt();
            int retries = 0;
            for (int i = 0; i < n;) {
                if (!t.locate("IdNr", id))
                    throw EngineError(EngineCode::FileNotFound, "Teiln", "no such record");
                t.edit();
                t.setValue("Zaehler", t.fieldByName("Zaehler").asInteger() + 1);
                try {
                    t.post();
                    ++i;
                } catch (const EngineError &e) {
                    if (e.code() != EngineCode::RecordChanged)
                        throw;
                    t.cancel();
                    t.refresh();
                    ++retries;
                }
            }
            std::cout << "ok " << retries << std::endl;
            return 0;
        }
        if (action == "write") {
            t.open();
            Transaction tx(t);
            if (!t.locate("IdNr", parts.value(2).toInt()))
                throw EngineError(EngineCode::FileNotFound, "Teiln", "no such record");
            t.edit();
            t.setValue("Vorname", parts.value(3));
            t.post();
            std::cout << "ready" << std::endl;
            if (const int ms = parts.value(4).toInt(); ms > 0) {
                usleep(useconds_t(ms) * 1000);
            } else {
                std::string line;
                std::getline(std::cin, line);
            }
            tx.commit();
            std::cout << "ok" << std::endl;
            return 0;
        }
        if (action == "insert") {
            t.open();
            t.append();
            t.setValue("IdNr", parts.value(2).toInt());
            t.setValue("Vorname", parts.value(3));
            t.post();
        } else if (action == "hold") {
            t.setExclusive(parts.value(2) == "exclusive");
            t.open();
            if (parts.value(2) == "lock")
                t.lockTable();
            std::cout << "ready" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        } else {
            t.open();
            if (!t.locate("IdNr", parts.value(2).toInt()))
                throw EngineError(EngineCode::FileNotFound, "Teiln", "no such record");
            if (action == "edit") {
                t.edit();
                t.setValue("Vorname", parts.value(3));
                t.post();
            } else {
                t.deleteRecord();
            }
        }
        // Closed as a program that ends normally closes it.
        t.close();
        Database::closeAll(folder);
        std::cout << "ok" << std::endl;
    } catch (const EngineError &e) {
        std::cout << "error " << e.code() << std::endl;
    }
    return 0;
}

// Runs before main() of the test program when it is the child.
const bool childRan = [] {
    if (const char *command = std::getenv("PENDRIX_TABLE_CHILD")) {
        std::fflush(stdout);
        int rc = runChild(command);
        std::cout.flush();
        _exit(rc);
    }
    return false;
}();

class OtherWorkstation
{
public:
    explicit OtherWorkstation(const QString &command)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_TABLE_CHILD", command);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~OtherWorkstation()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
        }
    }
    // The next line the other process writes.
    QString line(int timeoutMs = 30000)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(timeoutMs))
                return "timeout";
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Ends the process at once, as a crash or a pulled plug would (SIGKILL).
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    // Lets a holding process go and waits for its end.
    QString release()
    {
        m_process.write("\n");
        m_process.closeWriteChannel();
        QString result = line();
        m_process.waitForFinished(30000);
        return result;
    }

private:
    QProcess m_process;
};

class TwoProcesses : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(childRan);
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        folder = m_db->name();
        TableDef def;
        def.name = "Teiln";
        def.integer("IdNr").str("Name", 24).str("Vorname", 16).integer("Zaehler", 0);
        def.primary({"IdNr"});
        Database::open(folder, true).createTable(def, 0);
        Table t(folder, "Teiln");
        t.open();
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setValue("IdNr", i);
            t.setValue("Name", QString("N%1").arg(i));
            t.setValue("Vorname", "alt");
            t.post();
        }
    }
    void TearDown() override
    {
        if (!folder.isEmpty())
            Database::closeAll(folder);
        m_db.reset();
    }

    static int codeOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EngineError &e) {
            return e.code();
        }
        return 0;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, TwoProcesses, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

// Both workstations add one to the same record a thousand times each, every
// time reading, changing and posting: a post over a change it has not seen
// is refused (8708) and tried again, so no update is lost.
TEST_P(TwoProcesses, ThousandConflictingEditsEachLoseNoUpdate)
{
    constexpr int Edits = 1000;
    OtherWorkstation a("count|" + folder + "|1|" + QString::number(Edits));
    OtherWorkstation b("count|" + folder + "|1|" + QString::number(Edits));
    const QString ra = a.line(100000), rb = b.line(100000);
    ASSERT_TRUE(ra.startsWith("ok")) << ra.toStdString();
    ASSERT_TRUE(rb.startsWith("ok")) << rb.toStdString();
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    EXPECT_EQ(t.fieldByName("Zaehler").asInteger(), 2 * Edits);
    std::cout << "retries after a refused post: " << ra.mid(3).toStdString() << " and " << rb.mid(3).toStdString()
              << std::endl;
}

// An exclusive open is refused while the other workstation has the table
// open, and possible again as soon as that program is killed: its locks end
// with it (with the process on SQLite, with the session on the server).
TEST_P(TwoProcesses, ExclusiveOpenFreeTheMomentTheHolderIsKilled)
{
    OtherWorkstation other("hold|" + folder + "|shared");
    ASSERT_EQ(other.line(), "ready");
    Table t(folder, "Teiln");
    t.setExclusive(true);
    EXPECT_EQ(codeOf([&] { t.open(); }), EngineCode::NeedExclusive);
    other.kill();
    // The server learns of the dead session from its closed socket; a moment.
    int code = -1;
    for (int i = 0; i < 100 && code != 0; ++i) {
        code = codeOf([&] { t.open(); });
        if (code != 0)
            usleep(20000);
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(t.active());
}

// A record stored by one workstation (a card read out there) is there for the
// other at its next look, without waiting.
TEST_P(TwoProcesses, RecordStoredOverThereIsSeenAtOnce)
{
    Table t(folder, "Teiln");
    t.open();
    EXPECT_FALSE(t.locate("IdNr", 700));
    OtherWorkstation other("insert|" + folder + "|700|Karte");
    ASSERT_EQ(other.line(), "ok");
    t.refresh();
    ASSERT_TRUE(t.locate("IdNr", 700));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Karte");
}

TEST_P(TwoProcesses, ExclusiveOpenRefusedWhileTheOtherHasTheTableOpen)
{
    Table t(folder, "Teiln");
    t.setExclusive(true);
    {
        OtherWorkstation other("hold|" + folder + "|shared");
        ASSERT_EQ(other.line(), "ready");
        EXPECT_EQ(codeOf([&] { t.open(); }), EngineCode::NeedExclusive);
        EXPECT_EQ(other.release(), "ok");
    }
    EXPECT_EQ(codeOf([&] { t.open(); }), 0);
    t.close();

    OtherWorkstation other("hold|" + folder + "|exclusive");
    ASSERT_EQ(other.line(), "ready");
    Table shared(folder, "Teiln");
    EXPECT_EQ(codeOf([&] { shared.open(); }), EngineCode::NeedExclusive);
    EXPECT_EQ(other.release(), "ok");
}

TEST_P(TwoProcesses, StalePostAndDeleteFailWithRecordChanged)
{
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 2));
    t.edit();
    {
        OtherWorkstation other("edit|" + folder + "|2|neu");
        EXPECT_EQ(other.line(), "ok");
    }
    t.setValue("Vorname", "meins");
    EXPECT_EQ(codeOf([&] { t.post(); }), EngineCode::RecordChanged);
    t.cancel();
    t.refresh();
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "neu");

    // Deleted over there: both posting and deleting here fail the same way.
    ASSERT_TRUE(t.locate("IdNr", 3));
    {
        OtherWorkstation other("delete|" + folder + "|3");
        EXPECT_EQ(other.line(), "ok");
    }
    t.edit();
    t.setValue("Vorname", "weg");
    EXPECT_EQ(codeOf([&] { t.post(); }), EngineCode::RecordChanged);
    t.cancel();
    EXPECT_EQ(codeOf([&] { t.deleteRecord(); }), EngineCode::RecordChanged);
    t.refresh();
    EXPECT_EQ(t.recordCount(), 2);
}

// A batch write obeys the other workstation's table lock, and its changes
// count as changes there: the other's stale post fails.
TEST_P(TwoProcesses, BatchWriteRespectsTheOthersLockAndItsStaleRecords)
{
    Table t(folder, "Teiln");
    t.open();
    const BatchRows rows = t.readBatch({"IdNr"});
    ASSERT_GE(rows.size(), 2);
    {
        OtherWorkstation other("hold|" + folder + "|lock");
        ASSERT_EQ(other.line(), "ready");
        BatchWrite w(t, {"Vorname"});
        w.setValue(0, "batch");
        EXPECT_EQ(codeOf([&] { w.write(rows.bookmark(0), rows.changeCount(0)); }), EngineCode::LockedByOther);
        EXPECT_EQ(other.release(), "ok");
    }
    BatchWrite w(t, {"Vorname"});
    {
        Transaction tx(t);
        for (int r = 0; r < 2; ++r) {
            w.setValue(0, "batch");
            w.write(rows.bookmark(r), rows.changeCount(r));
        }
        tx.commit();
    }
    OtherWorkstation writer("edit|" + folder + "|" + QString::number(rows.integer(0, 0)) + "|y");
    EXPECT_EQ(writer.line(), "ok");   // it reads after the batch: not stale
    t.refresh();
    ASSERT_TRUE(t.locate("IdNr", int(rows.integer(1, 0))));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "batch");
    w.setValue(0, "again");
    EXPECT_EQ(codeOf([&] { w.write(rows.bookmark(1), rows.changeCount(1)); }), EngineCode::RecordChanged);
}

TEST_P(TwoProcesses, LockedTableRefusesLocksAndWrites)
{
    OtherWorkstation other("hold|" + folder + "|lock");
    ASSERT_EQ(other.line(), "ready");
    Table t(folder, "Teiln");
    t.open();
    EXPECT_EQ(codeOf([&] { t.lockTable(); }), EngineCode::LockedByOther);
    t.edit();
    t.setValue("Vorname", "x");
    EXPECT_EQ(codeOf([&] { t.post(); }), EngineCode::LockedByOther);
    t.cancel();
    EXPECT_EQ(other.release(), "ok");
    EXPECT_EQ(codeOf([&] { t.lockTable(); }), 0);
    OtherWorkstation writer("edit|" + folder + "|1|y");
    EXPECT_EQ(writer.line(), "error 10241");
    t.unlockTable();
}

// On a server workstations write at the same time: while the other one's
// transaction holds a written record, a record beside it is stored at once
// (a file has one writer at a time; there the post would wait).
TEST_P(TwoProcesses, WritersOnAServerDoNotWaitForEachOther)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "a file has one writer at a time";
    OtherWorkstation other("write|" + folder + "|1|drüben|0");
    ASSERT_EQ(other.line(), "ready");
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 2));
    t.edit();
    t.setValue("Vorname", "hier");
    EXPECT_EQ(codeOf([&] { t.post(); }), 0);
    // The record the other one holds is refused, not overwritten, once it commits.
    ASSERT_TRUE(t.locate("IdNr", 1));
    t.edit();
    t.setValue("Vorname", "auch hier");
    EXPECT_EQ(other.release(), "ok");
    EXPECT_EQ(codeOf([&] { t.post(); }), EngineCode::RecordChanged);
    t.cancel();
    t.refresh();
    ASSERT_TRUE(t.locate("IdNr", 1));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "drüben");
    ASSERT_TRUE(t.locate("IdNr", 2));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "hier");
}

// A table lock asked for while another workstation is writing to the table
// is granted only once that transaction has ended: what it wrote is there
// when the lock holder looks.
TEST_P(TwoProcesses, TableLockWaitsForTheWriteInFlight)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "on a file the write lock keeps the table lock out";
    OtherWorkstation other("write|" + folder + "|3|vorher|300");
    ASSERT_EQ(other.line(), "ready");
    Table t(folder, "Teiln");
    t.open();
    EXPECT_EQ(codeOf([&] { t.lockTable(); }), 0);
    t.refresh();
    ASSERT_TRUE(t.locate("IdNr", 3));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "vorher");
    EXPECT_EQ(other.line(), "ok");
    t.unlockTable();
}

// Opening a file reads every page only after an unclean end: a program that
// was killed while it had the file open leaves its mark of use behind, and
// one killed in the middle of a write also the engine's journal. A program
// that closed, or one that still has the file open, leaves no reason.
TEST_P(TwoProcesses, FullCheckWantedOnlyAfterAnUncleanEnd)
{
    if (GetParam() == Engine::Server)
        GTEST_SKIP() << "a server keeps its files whole itself";
    const QString mark = folder + "/" + Database::fileName() + ".open.lck";
    const QString journal = folder + "/" + Database::fileName() + "-journal";
    struct Case
    {
        const char *name;
        const char *command;   // what the other workstation does
        bool kill;             // it is killed while at it
        bool dropMark;         // its mark of use goes (a program without one)
        bool wanted;
    };
    const Case cases[] = {
        {"closed normally", "edit|%1|1|zu", false, false, false},
        {"still open over there", "hold|%1|shared", false, false, false},
        {"killed while open", "hold|%1|shared", true, false, true},
        {"killed in a write, its mark gone", "write|%1|1|halb|0", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database::closeAll(folder);
        ASSERT_FALSE(QFile::exists(mark));
        {
            OtherWorkstation other(QString::fromLatin1(c.command).arg(folder));
            const QString said = other.line();
            ASSERT_TRUE(said == "ready" || said == "ok") << said.toStdString();
            if (c.kill)
                other.kill();
            if (c.dropMark) {
                ASSERT_TRUE(QFile::remove(mark));
            }
            if (c.kill && c.dropMark) {
                EXPECT_TRUE(QFile::exists(journal));
            }
            EXPECT_EQ(Database::open(folder).wantsFullCheck(), c.wanted);
            Database::closeAll(folder);
        }
        // The engine rolled back what the killed one had begun.
        Table t(folder, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 1));
        EXPECT_NE(t.fieldByName("Vorname").asString(), "halb");
        QString detail;
        EXPECT_TRUE(Database::open(folder).checkIntegrity(&detail)) << detail.toStdString();
        Database::open(folder).fullCheckDone();
        EXPECT_FALSE(Database::open(folder).wantsFullCheck());
    }
}

} // namespace
