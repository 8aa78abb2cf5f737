// Several workstations taking finish times into one journal at once, on a
// competition file and on the test server: every press is stored under a
// number of its own, nothing is lost, and on the server a workstation's time
// is stored while another one's transaction is still open. The test program
// starts itself again as the other workstation.
#include "finish/FinishJournal.h"
#include "finish/tests/headless/EngineCompetition.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

constexpr int PressesEach = 120;
constexpr int FinishCodeNr = 100;

TWKZeit finishOf(int startNr) { return 6000 + 10 * startNr; }

// Presses the PC clock for the runners from..to (start numbers) in turn;
// the first failure's text, empty when every time was stored for its runner.
std::string pressFor(const QString &folder, int from, int to)
{
    try {
        TFinishJournal journal(folder);
        for (int startNr = from; startNr <= to; ++startNr) {
            const TFinishRecord r = journal.Store(
                PCClockRecord(finishOf(startNr), startNr, FinishCodeNr, QDateTime(QDate(2026, 12, 13), QTime(11, 0))));
            if (r.fCode != FinishCode::Entered)
                return "start number " + std::to_string(startNr) + ": code " + std::to_string(r.fCode);
        }
        return {};
    } catch (const std::exception &e) {
        return std::string("failed: ") + e.what();
    }
}

const bool childRan = [] {
    if (const char *folder = std::getenv("PENDRIX_JOURNAL_CHILD")) {
        const QString name = QString::fromLocal8Bit(folder);
        if (!name.contains('/'))
            UseTestServer();
        const std::string error = pressFor(name, PressesEach + 1, 2 * PressesEach);
        std::cout << (error.empty() ? std::string("ok") : error) << std::endl;
        _exit(0);
    }
    return false;
}();

// A competition whose one course ends at the finish (code 100), with
// `runners` participants numbered 1.. and started at 600.
void makeCompetition(const QString &name, int runners)
{
    MakeCompetitionTables(name);
    AddCourseWithCategory(name, {31, FinishCodeNr});
    Transaction tx(name);
    Table teiln(name, "Teiln");
    teiln.open();
    for (int id = 1; id <= runners; ++id) {
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("StartNr", id);
        teiln.setValue("KatNr", 1);
        teiln.setValue("Start1", 600);
        teiln.post();
    }
    tx.commit();
}

// The journal as (IdNr, start number) in the order of its numbers, and each
// runner's finish.
struct Stored
{
    QList<std::pair<int, int>> journal;
    std::map<int, int> finishOf;
};

Stored readBack(const QString &name)
{
    Stored s;
    Table log(name, "FinishLog");
    log.open();
    for (log.first(); !log.eof(); log.next())
        s.journal << std::pair{log.fieldByName("IdNr").asInteger(), log.fieldByName("StartNr").asInteger()};
    Table teiln(name, "Teiln");
    teiln.open();
    for (teiln.first(); !teiln.eof(); teiln.next())
        s.finishOf[teiln.fieldByName("StartNr").asInteger()] = teiln.fieldByName("Ziel1").asInteger();
    return s;
}

} // namespace

class FinishJournalWorkstations : public ::testing::TestWithParam<Engine>
{
protected:
    void TearDown() override
    {
        if (m_db && m_db->ready())
            Database::closeAll(m_db->name());
        m_db.reset();
    }
    std::unique_ptr<TestDatabase> m_db;
};

INSTANTIATE_TEST_SUITE_P(Engines, FinishJournalWorkstations, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(FinishJournalWorkstations, TwoPressingAtOnceGetNumbersOfTheirOwnAndLoseNoTime)
{
    ASSERT_FALSE(childRan);
    m_db = std::make_unique<TestDatabase>(GetParam());
    PX_REQUIRE_DATABASE(*m_db);
    const QString name = m_db->name();
    makeCompetition(name, 2 * PressesEach);

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_JOURNAL_CHILD", name);
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(other.waitForStarted(30000));
    EXPECT_EQ(pressFor(name, 1, PressesEach), "");
    ASSERT_TRUE(other.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), "ok");

    const Stored s = readBack(name);
    ASSERT_EQ(s.journal.size(), 2 * PressesEach);
    QSet<int> numbers;
    // Each workstation's presses follow each other in the journal's order of entry.
    std::map<bool, int> lastStartNr{{false, 0}, {true, 0}};
    for (const auto &[idNr, startNr] : s.journal) {
        numbers.insert(idNr);
        const bool child = startNr > PressesEach;
        EXPECT_GT(startNr, lastStartNr[child]) << "journal number " << idNr;
        lastStartNr[child] = startNr;
    }
    EXPECT_EQ(numbers.size(), 2 * PressesEach);
    for (int startNr = 1; startNr <= 2 * PressesEach; ++startNr)
        EXPECT_EQ(s.finishOf.at(startNr), finishOf(startNr)) << "start number " << startNr;
}

// On a server the workstations write at the same time: a time taken while
// another workstation's transaction holding a new journal record is still
// open is stored at once, not after that transaction has ended.
TEST_P(FinishJournalWorkstations, ATimeIsStoredWhileAnotherWorkstationsTransactionIsOpen)
{
    if (GetParam() != Engine::Server)
        GTEST_SKIP() << "a file has one writer at a time";
    m_db = std::make_unique<TestDatabase>(GetParam());
    PX_REQUIRE_DATABASE(*m_db);
    const QString name = m_db->name();
    makeCompetition(name, 2);

    TFinishJournal journal(name);
    {
        Transaction open(name);
        EXPECT_EQ(journal.Store(PCClockRecord(finishOf(1), 1, FinishCodeNr, QDateTime())).fCode, FinishCode::Entered);
        // Another workstation: a connection of its own (one per thread).
        std::string otherError = "not run";
        std::thread other([&] {
            otherError = pressFor(name, 2, 2);
            Database::release(name);
        });
        other.join();
        EXPECT_EQ(otherError, "");
        open.commit();
    }
    const Stored s = readBack(name);
    ASSERT_EQ(s.journal.size(), 2);
    EXPECT_NE(s.journal[0].first, s.journal[1].first);
    EXPECT_EQ(s.finishOf.at(1), finishOf(1));
    EXPECT_EQ(s.finishOf.at(2), finishOf(2));
}
