// A PC-clock press whose runner another workstation changes while the press
// is being stored: the other's transaction has written his new start and
// commits only once the press waits for it (on a file at the press's write
// lock, on the server at the runner's record, which the press has read
// before). The press is stored once, for its runner, over the other's
// change, which stays.
#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"
#include "finish/tests/headless/EngineCompetition.h"
#include "finish/tests/headless/ProgramWaits.h"

#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/PgApi_p.h"
#include "testing/HeldWrite.h"
#include "testing/ServerSessions.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int kPatienceMs = 30000;

class PressOverAnotherEdit : public EngineCompetition
{
protected:
    void SetUp() override
    {
        EngineCompetition::SetUp();
        if (IsSkipped())
            return;
        AddCourseWithCategory(name, {31, 100});
        for (int id = 1; id <= 3; ++id)
            AddRow(name, "Teiln", {{"IdNr", id}, {"KatNr", 1}, {"StartNr", 10 * id}, {"Start1", 600}});
        journal = std::make_unique<TFinishJournal>(name);
        punches = std::make_unique<TFinishPunches>(*journal, 10 * WKZeitHour);
        // The journal has read the runners once.
        ASSERT_EQ(punches->StorePCZeit(PCClockRecord(17000, 30, 100, now())).result, TPunchResult::Stored);
    }
    void TearDown() override
    {
        punches.reset();
        journal.reset();
        EngineCompetition::TearDown();
    }
    static QDateTime now() { return QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5)); }
    int teiln(int id, const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); }
    // The journal's records, as (start number, result code).
    QList<std::pair<int, int>> records()
    {
        QList<std::pair<int, int>> list;
        Table &log = journal->FinishLog();
        log.refresh();
        for (log.first(); !log.eof(); log.next()) {
            const TFinishRecord r = TFinishJournal::RecordOf(log);
            list.append({r.startNr, r.fCode});
        }
        return list;
    }

    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
};

TEST_P(PressOverAnotherEdit, ThePressIsStoredOnceForItsRunnerAndTheOtherChangeStays)
{
    struct Case
    {
        const char *name;
        int id, code;
        TWKZeit time;
        TWKZeit finish; // Ziel1 afterwards
    };
    const std::vector<Case> cases = {
        {"at the finish", 1, 100, 18000, 18000},
        {"at a split point", 2, 31, 9000, WKZeitNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<std::pair<int, int>> before = records();
        ProgramWaits waits(name);
        ASSERT_TRUE(waits.ready());
        // Another workstation moves the runner's start and keeps its
        // transaction open until the press waits for it.
        HeldWrite other(name, [&] { ASSERT_TRUE(SetRowValues(name, "Teiln", "IdNr", c.id, {{"Start1", 1200}})); });
        ASSERT_TRUE(other.ok());
        std::atomic<bool> stop{false};
        std::thread release([&] {
            QElapsedTimer waited;
            waited.start();
            while (!stop && !waits.now() && waited.elapsed() < kPatienceMs)
                QThread::msleep(2);
            other.commit();
        });
        const TPunchOutcome o = punches->StorePCZeit(PCClockRecord(c.time, 10 * c.id, c.code, now()));
        stop = true;
        release.join();
        ASSERT_TRUE(other.ok());

        EXPECT_EQ(o.result, TPunchResult::Stored) << o.error.toStdString();
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        // One record more, the runner's.
        EXPECT_EQ(records(), (before + QList<std::pair<int, int>>{{10 * c.id, FinishCode::Entered}}));
        const TFinishRecord stored = journal->Record(o.idNr);
        EXPECT_EQ(stored.startNr, 10 * c.id);
        EXPECT_EQ(stored.zeit, c.time);
        // The other workstation's start stays, and the run time follows it.
        EXPECT_EQ(teiln(c.id, "Start1"), 1200);
        EXPECT_EQ(teiln(c.id, "Ziel1"), c.finish);
        EXPECT_EQ(teiln(c.id, "Zeit1"), SubWKZeit(c.finish, 1200));
        EXPECT_EQ(RowValue(name, "TeilnZeit", "TeilnIdNr", c.id, "CodeNr1").toInt(), c.code);
        EXPECT_EQ(RowValue(name, "TeilnZeit", "TeilnIdNr", c.id, "Zeit1").toInt(), c.time);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PressOverAnotherEdit, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

} // namespace
