// An item is stored once whatever became of an earlier store of it: its first
// store's transaction is still open (the program was closed or killed while
// the server had not yet done its COMMIT) when the program started again on
// the same feed file stores it once more. The journal keeps one record a
// token: the second store waits for the first, then finds it and writes
// nothing. A journal made while the token's index was a plain one (maybe with
// a token on two records already) gets the unique one when it is opened,
// every row kept.
#include "finish/FinishFeed.h"
#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"
#include "finish/tests/headless/EngineCompetition.h"
#include "finish/tests/headless/ProgramWaits.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kPatienceMs = 30000;
constexpr TWKZeit Zero = 10 * WKZeitHour;
constexpr int Card = 700010;
const QDateTime kPressed(QDate(2026, 12, 13), QTime(11, 0, 0, 250));

TOnlineStempel cardPunch(TWKZeit zeit)
{
    TOnlineStempel p;
    p.Code = 100;
    p.CardNumber = Card;
    p.Time = Zero + zeit + 5;
    return p;
}

TPunchOutcome assignPunch(TFinishPunches &punches, const TFeedItem &item)
{
    return punches.AssignStempel(std::get<TOnlineStempel>(item));
}

// The first store of an item, as the program before the restart made it: on
// a session of its own (another thread's), through the feed's store, in a
// transaction that stays open, as one whose COMMIT the server has not read
// yet, until commit().
class HeldStore
{
public:
    HeldStore(const QString &name, const TFeedEntry &entry, const TFeedRule &rule)
    {
        m_thread = std::thread([this, name, entry, rule] {
            try {
                TFinishJournal journal(name);
                TFinishPunches punches(journal, Zero);
                Transaction tx(name);
                const TPunchOutcome o = StoreFeedItem(punches, rule, entry, false);
                {
                    std::unique_lock lock(m_mutex);
                    m_outcome = o;
                    m_step = Step::Written;
                    m_changed.notify_all();
                    m_changed.wait(lock, [this] { return m_step == Step::Commit; });
                }
                tx.commit();
            } catch (const std::exception &e) {
                std::lock_guard lock(m_mutex);
                m_outcome.result = TPunchResult::Failed;
                m_outcome.error = QString::fromUtf8(e.what());
            }
            Database::release(name);
            std::lock_guard lock(m_mutex);
            m_step = Step::Done;
            m_changed.notify_all();
        });
        waitFor(Step::Written);
    }
    ~HeldStore()
    {
        commit();
        m_thread.join();
    }
    HeldStore(const HeldStore &) = delete;
    HeldStore &operator=(const HeldStore &) = delete;

    // What its store gave, committed or not.
    TPunchOutcome outcome() const
    {
        std::lock_guard lock(m_mutex);
        return m_outcome;
    }
    // Commits and returns once it is committed.
    void commit()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_step == Step::Written)
                m_step = Step::Commit;
            m_changed.notify_all();
        }
        waitFor(Step::Done);
    }

private:
    enum class Step { Writing, Written, Commit, Done };
    void waitFor(Step step)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_step == step || m_step == Step::Done; });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Step m_step = Step::Writing;
    TPunchOutcome m_outcome;
    std::thread m_thread;
};

// One item of each kind whose token is kept: a press without a number, a
// press for a runner, and a card's punch that fills a press made before.
struct Case
{
    const char *name;
    TFeedItem item;
    TFeedRule rule;
    int newRecords; // the journal's records more once the item is stored
};

class TokenOnce : public EngineCompetition
{
protected:
    void SetUp() override
    {
        EngineCompetition::SetUp();
        if (IsSkipped())
            return;
        AddCourseWithCategory(name, {31, 100});
        AddRow(name, "Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", Card}});
        AddRow(name, "Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 20}, {"Start1", 600}});
        journal = std::make_unique<TFinishJournal>(name);
        punches = std::make_unique<TFinishPunches>(*journal, Zero);
    }
    void TearDown() override
    {
        punches.reset();
        journal.reset();
        EngineCompetition::TearDown();
    }
    std::vector<Case> cases()
    {
        return {
            {"a press without number", PCClockRecord(18000, -1, 100, kPressed), StoreClockTime, 1},
            {"a press for a runner", PCClockRecord(18100, 20, 100, kPressed.addMSecs(100)), StoreClockTime, 1},
            {"a card's punch filling a press", cardPunch(18200), assignPunch, 0},
        };
    }
    // Before the card's punch: the press of its runner, free.
    void pressBefore(const Case &c)
    {
        if (std::holds_alternative<TOnlineStempel>(c.item)) {
            ASSERT_EQ(punches->StorePCZeit(PCClockRecord(18200, -1, 100, kPressed.addMSecs(200))).result,
                      TPunchResult::Stored);
        }
    }
    int records()
    {
        Table &log = journal->FinishLog();
        log.refresh();
        int n = 0;
        for (log.first(); !log.eof(); log.next())
            ++n;
        return n;
    }
    // The records of the journal that hold the card's punch.
    int punchRecords()
    {
        Table &log = journal->FinishLog();
        log.refresh();
        int n = 0;
        for (log.first(); !log.eof(); log.next())
            n += TFinishJournal::RecordOf(log).siKartenNr == Card;
        return n;
    }

    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
};

// The program started again stores the item it finds in its feed file while
// the first store's transaction is still open: the store waits (in the
// feed, tried again), the first one commits, and the item is in the journal
// once, the record the first store made.
TEST_P(TokenOnce, AnItemWhoseFirstStoreIsStillOpenIsStoredOnceByTheFeedStartedAgain)
{
    quint64 token = 0x51a70001;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ++token;
        pressBefore(c);
        const int before = records();
        QTemporaryDir files;
        const QString path = files.filePath("Warteschlangen/clock.pxq");
        const TFeedEntry entry{token, c.item};
        HeldStore first(name, entry, c.rule);
        ASSERT_EQ(first.outcome().result, TPunchResult::Stored) << first.outcome().error.toStdString();
        // The item as the program before left it in its file.
        ASSERT_TRUE(TFeedFile(path).Add(entry));

        TFinishFeed feed;
        feed.Rule = c.rule;
        feed.Punches = punches.get();
        QList<TPunchOutcome> outcomes;
        QObject::connect(&feed, &TFinishFeed::handled,
                         [&](const TPunchOutcome &o, const QString &) { outcomes << o; });
        feed.Keep(path);
        ASSERT_EQ(feed.Count(), 1);
        feed.Work();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kPatienceMs));
        first.commit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatienceMs));

        EXPECT_EQ(records(), before + c.newRecords);
        EXPECT_EQ(punchRecords(), std::holds_alternative<TOnlineStempel>(c.item) ? 1 : 0);
        EXPECT_EQ(journal->FindToken(qint64(token)), first.outcome().idNr);
        ASSERT_FALSE(outcomes.isEmpty());
        EXPECT_EQ(outcomes.last().result, TPunchResult::Stored) << outcomes.last().error.toStdString();
        EXPECT_EQ(outcomes.last().idNr, first.outcome().idNr);
    }
}

// The same store made with the patience of a window: it waits for the first
// store's transaction, which commits while it waits, and then takes the
// record the first one made as its own.
TEST_P(TokenOnce, ASecondStoreWaitsForTheFirstAndTakesItsRecord)
{
    quint64 token = 0x51a70101;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ++token;
        pressBefore(c);
        const int before = records();
        ProgramWaits waits(name);
        ASSERT_TRUE(waits.ready());
        HeldStore first(name, TFeedEntry{token, c.item}, c.rule);
        ASSERT_EQ(first.outcome().result, TPunchResult::Stored) << first.outcome().error.toStdString();
        std::atomic<bool> stop{false};
        std::thread release([&] {
            QElapsedTimer waited;
            waited.start();
            while (!stop && !waits.now() && waited.elapsed() < kPatienceMs)
                QThread::msleep(2);
            first.commit();
        });
        punches->SetToken(token, true);
        const TPunchOutcome o = c.rule(*punches, c.item);
        punches->SetToken(0, false);
        stop = true;
        release.join();

        EXPECT_EQ(o.result, TPunchResult::Stored) << o.error.toStdString();
        EXPECT_EQ(o.idNr, first.outcome().idNr);
        EXPECT_EQ(records(), before + c.newRecords);
        EXPECT_EQ(punchRecords(), std::holds_alternative<TOnlineStempel>(c.item) ? 1 : 0);
        EXPECT_EQ(journal->FindToken(qint64(token)), first.outcome().idNr);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TokenOnce, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

// A competition whose journal was made with a plain index on the token, a
// token on two records already (an item stored twice before), some records
// with no token and some with 0: opened, the journal's index is the unique
// one, every row is still there, the doubled token is on its first record
// alone, and a second record of a token is refused by the engine.
class OldTokenIndex : public EngineCompetition
{
};

TEST_P(OldTokenIndex, AJournalWithThePlainIndexGetsTheUniqueOneAndKeepsEveryRow)
{
    {
        Database &d = Database::open(name);
        d.deleteIndex("FinishLog", "Kennung");
        d.addIndex("FinishLog", IndexDef{"Kennung", {"Kennung"}, false});
    }
    const QList<QVariant> tokens{7, 9, 7, 0, 0, QVariant(), QVariant()};
    for (int i = 0; i < tokens.size(); ++i) {
        std::map<QString, QVariant> row{{"IdNr", i + 1}, {"Zeit", 18000 + i}, {"CodeNr", 100}};
        if (!tokens[i].isNull())
            row["Kennung"] = tokens[i];
        AddRow(name, "FinishLog", row);
    }
    ASSERT_FALSE(Database::open(name).tableDef("FinishLog").findIndex("Kennung")->unique);

    TFinishJournal journal(name);
    const TableDef def = Database::open(name).tableDef("FinishLog");
    const IndexDef *index = def.findIndex("Kennung");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->unique);
    QList<std::pair<int, TWKZeit>> rows;
    int withSeven = 0;
    Table &log = journal.FinishLog();
    log.refresh();
    for (log.first(); !log.eof(); log.next()) {
        const TFinishRecord r = TFinishJournal::RecordOf(log);
        rows << std::pair{r.idNr, r.zeit};
        withSeven += r.token == 7;
    }
    EXPECT_EQ(rows, (QList<std::pair<int, TWKZeit>>{
                        {1, 18000}, {2, 18001}, {3, 18002}, {4, 18003}, {5, 18004}, {6, 18005}, {7, 18006}}));
    EXPECT_EQ(withSeven, 1);
    EXPECT_EQ(journal.FindToken(7), 1);
    EXPECT_EQ(journal.FindToken(9), 2);
    // Records without a token stay many.
    EXPECT_GE(journal.Append(PCClockRecord(18100, -1, 100, kPressed)), 0);
    EXPECT_GE(journal.Append(PCClockRecord(18110, -1, 100, kPressed)), 0);
    try {
        AddRow(name, "FinishLog", {{"IdNr", 100}, {"Zeit", 18200}, {"CodeNr", 100}, {"Kennung", 9}});
        ADD_FAILURE() << "a second record of token 9 was written";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), EngineCode::KeyViolation);
    }
    // Opened again, nothing changes.
    TFinishJournal again(name);
    EXPECT_EQ(again.FindToken(7), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, OldTokenIndex, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

} // namespace
