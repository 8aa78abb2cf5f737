// The journal commands without a window, on a competition file on disk (zero
// time 10:00, the course 31, 32, 100; runners 10, 20 and 30 with cards):
// another workstation is a second connection to the file that holds its
// write lock and changes rows while it holds it.
#include "finish/JournalCommands.h"
#include "finish/tests/headless/FinishCompetition.h"

#include "platform/Clock.h"
#include "platform/Database.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {

constexpr int kPatience = 15000;

// Another workstation writing: its own connection to the file, holding the
// write lock from hold() to release(), changing rows meanwhile.
class OtherWorkstation
{
public:
    explicit OtherWorkstation(const QString &folder)
    {
        sqlite3_open_v2(QString(folder + "/" + Database::fileName()).toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE,
                        nullptr);
    }
    ~OtherWorkstation()
    {
        release();
        sqlite3_close_v2(m_db);
    }
    bool hold() { return m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool exec(const QString &sql) { return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

class JournalCommandsTest : public FinishCompetition
{
protected:
    void SetUp() override
    {
        FinishCompetition::SetUp();
        for (int nr : {10, 20, 30})
            add("Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}, {"SIKartenNr1", 500000 + nr}});
        openJournal();
        commands.SetJournal(journal.get());
        QObject::connect(&commands, &TJournalCommands::finished, &commands,
                         [this](const TJournalCommands::TResult &r, bool waited) {
                             results.append(r);
                             waits.append(waited);
                         });
    }
    void TearDown() override
    {
        commands.SetJournal(nullptr);
        FinishCompetition::TearDown();
    }
    TFinishRecord time(TWKZeit zeit, int startNr) { return journal->Store(PCClockRecord(zeit, startNr, 100, ClockNow())); }
    bool ended() { return QTest::qWaitFor([this] { return !results.isEmpty(); }, kPatience); }

    TJournalCommands commands;
    QList<TJournalCommands::TResult> results;
    QList<bool> waits;
};

} // namespace

// A command behind another workstation's lock waits, holds the device feed
// behind it and is done once the lock goes: a card punch that came while
// "Zuordnung löschen" waited takes the time the command freed, the oldest.
TEST_F(JournalCommandsTest, ACommandBehindALockHoldsTheFeedAndIsDoneFirst)
{
    const TFinishRecord a = time(18000, 10), free = time(18100, -1);
    TFinishFeed feed;
    feed.Punches = punches.get();
    feed.Rule = [](TFinishPunches &p, const TFeedItem &item) {
        return p.AssignStempel(std::get<TOnlineStempel>(item));
    };
    commands.HoldWhileWaiting(&feed);
    QSignalSpy waiting(&commands, &TJournalCommands::waiting);

    OtherWorkstation other(db);
    ASSERT_TRUE(other.hold());
    EXPECT_FALSE(commands.Cancel(a));
    EXPECT_TRUE(commands.Waiting());
    EXPECT_EQ(commands.WaitingWhat(), "Zuordnung löschen");
    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_TRUE(waiting.first().value(0).toString().startsWith("Zuordnung löschen wartet: "));
    EXPECT_TRUE(feed.Paused());
    // Another command is not taken while one waits.
    EXPECT_FALSE(commands.Delete(free));
    TOnlineStempel punch;
    punch.Code = 100;
    punch.CardNumber = 500020;
    punch.Time = ((10 * 60 + 30) * 60 + 20) * 10;
    feed.Push(punch);
    EXPECT_EQ(feed.Count(), 1);

    other.release();
    ASSERT_TRUE(ended());
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
    EXPECT_EQ(results[0].end, TJournalCommands::TEnd::Done);
    EXPECT_TRUE(waits[0]);
    EXPECT_FALSE(feed.Paused());
    EXPECT_EQ(journal->Record(a.idNr).startNr, 20);
    EXPECT_EQ(journal->Record(free.idNr).startNr, -1);
    EXPECT_TRUE(commands.NotDoneText().isEmpty());
}

// A command acts only on the rows as the operator saw them: another
// workstation that changed one meanwhile (while the command waited for its
// lock) has its change kept, and the command says why it was not done.
TEST_F(JournalCommandsTest, ARowChangedMeanwhileRefusesTheCommand)
{
    const struct
    {
        const char *name;
        std::function<bool(TJournalCommands &, const TFinishRecord &a, const TFinishRecord &b)> command;
        const char *change; // the other workstation's, on the rows a (IdNr %1) and b (IdNr %2)
        const char *notDone;
        int startA, startB; // the runners of a and b afterwards: the other workstation's
    } cases[] = {
        {"Zuordnung löschen on a row that showed runner 10",
         [](TJournalCommands &c, const TFinishRecord &a, const TFinishRecord &) { return c.Cancel(a); },
         "UPDATE FinishLog SET StartNr = 20 WHERE IdNr = %1", "Zuordnung nicht gelöscht", 20, -1},
        {"a typed 30 on a row that showed runner 10",
         [](TJournalCommands &c, const TFinishRecord &a, const TFinishRecord &) { return c.Reassign(a, 30, 100); },
         "UPDATE FinishLog SET StartNr = 20 WHERE IdNr = %1", "Zuordnung nicht gespeichert", 20, -1},
        {"Down from a row that showed runner 10",
         [](TJournalCommands &c, const TFinishRecord &a, const TFinishRecord &b) { return c.Move(a, b); },
         "UPDATE FinishLog SET StartNr = 30 WHERE IdNr = %1", "Zuordnung nicht verschoben", 30, -1},
        {"Down onto a free time taken meanwhile",
         [](TJournalCommands &c, const TFinishRecord &a, const TFinishRecord &b) { return c.Move(a, b); },
         "UPDATE FinishLog SET StartNr = 30 WHERE IdNr = %2", "Zuordnung nicht verschoben", 10, 30},
        {"Zeit löschen of a free time taken meanwhile",
         [](TJournalCommands &c, const TFinishRecord &, const TFinishRecord &b) { return c.Delete(b); },
         "UPDATE FinishLog SET StartNr = 30 WHERE IdNr = %2", "Zeit nicht gelöscht", 10, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Database::open(db).exec("DELETE FROM FinishLog", "FinishLog");
        const TFinishRecord a = time(18000, 10), b = time(18100, -1);
        results.clear();
        OtherWorkstation other(db);
        ASSERT_TRUE(other.hold());
        EXPECT_FALSE(c.command(commands, a, b));
        EXPECT_TRUE(commands.Waiting());
        ASSERT_TRUE(other.exec(QString::fromLatin1(c.change).replace("%1", QString::number(a.idNr)).replace("%2", QString::number(b.idNr))));
        other.release();
        ASSERT_TRUE(ended());
        EXPECT_EQ(results[0].end, TJournalCommands::TEnd::Changed);
        const QString text = QString::fromUtf8(c.notDone)
                             + ": inzwischen von einer anderen Arbeitsstation geändert – nochmals versuchen";
        EXPECT_EQ(results[0].text, text);
        EXPECT_EQ(commands.NotDoneText(), text);
        EXPECT_EQ(journal->Record(a.idNr).startNr, c.startA);
        EXPECT_EQ(journal->Record(b.idNr).startNr, c.startB);
    }
}

// A lock that outlasts the patience: the command is given up, says so until
// the next command, and the feed goes on; a dropped command is not written.
TEST_F(JournalCommandsTest, ACommandGivenUpOrDroppedWritesNothingAndReleasesTheFeed)
{
    const TFinishRecord a = time(18000, 10);
    TFinishFeed feed;
    commands.HoldWhileWaiting(&feed);
    commands.SetPatience(1000);
    OtherWorkstation other(db);
    ASSERT_TRUE(other.hold());
    commands.Cancel(a);
    ASSERT_TRUE(ended());
    EXPECT_EQ(results[0].end, TJournalCommands::TEnd::Failed);
    EXPECT_TRUE(waits[0]);
    EXPECT_TRUE(commands.NotDoneText().startsWith("Zuordnung nicht gelöscht: eine andere Arbeitsstation schreibt seit über"))
        << commands.NotDoneText().toStdString();
    EXPECT_FALSE(feed.Paused());

    commands.SetPatience(TJournalCommands::PatienceMs);
    EXPECT_FALSE(commands.Cancel(a));
    EXPECT_TRUE(commands.NotDoneText().isEmpty()); // the next command
    EXPECT_TRUE(feed.Paused());
    commands.Drop();
    EXPECT_FALSE(commands.Waiting());
    EXPECT_FALSE(feed.Paused());
    other.release();
    QTest::qWait(2 * TFinishFeed::LockRetryMs);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(journal->Record(a.idNr).startNr, 10);
}
