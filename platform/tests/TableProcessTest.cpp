// Two real processes on one database folder: the test program starts itself
// again as the other workstation (PENDRIX_TABLE_CHILD names what it does).
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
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
// Prints "ok" or "error <code>".
int runChild(const std::string &command)
{
    QStringList parts = QString::fromStdString(command).split('|');
    const QString action = parts.value(0), folder = parts.value(1);
    try {
        Table t(folder, "Teiln");
        if (action == "hold") {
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
    QString line()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return "timeout";
        return QString::fromUtf8(m_process.readLine()).trimmed();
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

class TwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(childRan);
        folder = m_dir.path();
        TableDef def;
        def.name = "Teiln";
        def.integer("IdNr").str("Name", 24).str("Vorname", 16);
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
    void TearDown() override { Database::release(folder); }

    static int codeOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EngineError &e) {
            return e.code();
        }
        return 0;
    }

    QTemporaryDir m_dir;
    QString folder;
};

TEST_F(TwoProcesses, ExclusiveOpenRefusedWhileTheOtherHasTheTableOpen)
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

TEST_F(TwoProcesses, StalePostAndDeleteFailWithRecordChanged)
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
TEST_F(TwoProcesses, BatchWriteRespectsTheOthersLockAndItsStaleRecords)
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

TEST_F(TwoProcesses, LockedTableRefusesLocksAndWrites)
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

} // namespace
