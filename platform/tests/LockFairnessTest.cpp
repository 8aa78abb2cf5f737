// Two real processes writing back to back into one database folder: each
// gets the write lock again and again, none is held off until the lock
// fails (10258). The test program starts itself again as the workstations
// (PENDRIX_LOCK_CHILD names the folder, the run time and the side).
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

TableDef runsDef()
{
    TableDef def;
    def.name = "Runs";
    def.integer("Nr").str("Side", 10);
    def.primary({"Nr"});
    return def;
}

// Writes transactions of a few records back to back for the given time;
// prints the transactions done, the lock failures and other errors.
int writeBackToBack(const QString &folder, int ms, const QString &side)
{
    Database &db = Database::open(folder);
    Table runs(folder, "Runs");
    runs.open();
    int writes = 0, failures = 0, other = 0;
    int nr = side == QLatin1String("A") ? 0 : 100000000;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        try {
            Transaction tr(db);
            for (int i = 0; i < 5; ++i) {
                runs.append();
                runs.setValue("Nr", ++nr);
                runs.setValue("Side", side);
                runs.post();
            }
            tr.commit();
            ++writes;
        } catch (const EngineError &e) {
            ++(e.code() == EngineCode::LockFailed ? failures : other);
        }
    }
    std::printf("%d %d %d\n", writes, failures, other);
    return 0;
}

const bool childRan = [] {
    if (const char *command = std::getenv("PENDRIX_LOCK_CHILD")) {
        const QStringList parts = QString::fromLocal8Bit(command).split('|');
        const int rc = writeBackToBack(parts.value(0), parts.value(1).toInt(), parts.value(2));
        std::fflush(stdout);
        _exit(rc);
    }
    return false;
}();

TEST(LockFairness, TwoProcessesWritingBackToBackBothGetTheirTurns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Database::open(dir.path(), true).createTable(runsDef(), 0);
    Database::release(dir.path());

    QProcess sides[2];
    const char *names[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_LOCK_CHILD", dir.path() + "|4000|" + names[i]);
        sides[i].setProcessEnvironment(env);
        sides[i].start(QCoreApplication::applicationFilePath(), {});
    }
    int total = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sides[i].waitForFinished(60000)) << names[i];
        const QStringList f = QString::fromLocal8Bit(sides[i].readAllStandardOutput()).trimmed().split(' ');
        ASSERT_EQ(f.size(), 3) << names[i];
        EXPECT_GT(f[0].toInt(), 0) << "side " << names[i] << " never wrote";
        EXPECT_EQ(f[1].toInt(), 0) << "side " << names[i] << " lock failures";
        EXPECT_EQ(f[2].toInt(), 0) << "side " << names[i] << " other errors";
        total += f[0].toInt() * 5;
    }
    Table runs(dir.path(), "Runs");
    runs.open();
    EXPECT_EQ(runs.recordCount(), total);
    runs.close();
    Database::release(dir.path());
}

} // namespace
