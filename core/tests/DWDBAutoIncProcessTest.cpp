// Two workstations numbering new records of one table at the same time, on a
// folder and on the test server: the test program starts itself again as the
// other workstation.
#include "core/DWDBAutoInc.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int RecordsEach = 150;

// Appends RecordsEach records numbered by TDWDBAutoInc; returns the first
// engine error code, 0 when every record was stored.
int appendNumbered(const QString &folder, const QString &who)
{
    try {
        Table t(folder, "Numbered");
        t.open();
        TDWDBAutoInc autoInc;
        autoInc.SetDataSet(&t);
        for (int i = 0; i < RecordsEach; ++i) {
            t.append();
            t.setValue("Von", who);
            t.post();
        }
        return 0;
    } catch (const EngineError &e) {
        return e.code();
    }
}

const bool childRan = [] {
    if (const char *folder = std::getenv("PENDRIX_AUTOINC_CHILD")) {
        const QString name = QString::fromLocal8Bit(folder);
        if (!name.contains('/'))
            UseTestServer();
        const int code = appendNumbered(name, "child");
        std::cout << (code == 0 ? std::string("ok") : "error " + std::to_string(code)) << std::endl;
        _exit(0);
    }
    return false;
}();

} // namespace

class DWDBAutoIncProcesses : public ::testing::TestWithParam<Engine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, DWDBAutoIncProcesses, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

// On a server nothing else keeps the two apart: drawing a number locks the
// drawing of the table's keys until the record is written.
TEST_P(DWDBAutoIncProcesses, TwoWorkstationsNeverDrawTheSameNumber)
{
    ASSERT_FALSE(childRan);
    TestDatabase db(GetParam());
    PX_REQUIRE_DATABASE(db);
    const QString folder = db.name();
    TableDef def;
    def.name = "Numbered";
    def.integer("Nr").str("Von", 10, "");
    def.primary({"Nr"});
    Database::open(folder, true).createTable(def, 0);

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_AUTOINC_CHILD", folder);
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(other.waitForStarted(30000));

    EXPECT_EQ(appendNumbered(folder, "parent"), 0);
    ASSERT_TRUE(other.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), "ok");

    Table t(folder, "Numbered");
    t.open();
    QSet<int> numbers;
    for (t.first(); !t.eof(); t.next())
        numbers.insert(t.fieldByName("Nr").asInteger());
    EXPECT_EQ(t.recordCount(), 2 * RecordsEach);
    EXPECT_EQ(numbers.size(), 2 * RecordsEach);
    EXPECT_EQ(*std::max_element(numbers.begin(), numbers.end()), 2 * RecordsEach);
    t.close();
    Database::closeAll(folder);
}
