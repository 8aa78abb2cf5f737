// A feed's waiting items kept in the workstation's file: the file's lines
// read as they were written (and a line torn by a crash is passed over),
// items survive a kill -9 of the program that took them and are stored once
// by the next one, and a time taken while the server is away is stored when
// the server is back, without another press.
#include "core/TableDefs.h"
#include "core/tests/CompetitionFixture.h"
#include "finish/FinishFeed.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kPatience = 30000;
constexpr TWKZeit Zero = 10 * WKZeitHour;
const QDateTime kPressed(QDate(2026, 12, 13), QTime(11, 0, 0, 250));

TFinishRecord press(TWKZeit zeit, int startNr) { return PCClockRecord(zeit, startNr, 100, kPressed); }

// The program that took the times: started again with PENDRIX_FEED_CHILD set
// to a file, it takes three PC-clock times into a feed kept there (nothing
// can store them: the feed has no rule), says "taken" and waits to be killed.
const bool feedChildRan = [] {
    const char *path = std::getenv("PENDRIX_FEED_CHILD");
    if (!path)
        return false;
    TFinishFeed feed;
    feed.Keep(QString::fromLocal8Bit(path));
    for (int i = 0; i < 3; ++i)
        feed.Push(press(18000 + 10 * i, 10 + i));
    std::printf("taken\n");
    std::fflush(stdout);
    for (;;)
        pause();
}();

// A PC clock with chips, presses leading by one: runner n's press, then
// the punch of runner n - 1's card, who crossed the line before.
constexpr int ChipCard = 700000;
TFinishRecord chipPress(int runner) { return PCClockRecord(18000 + 100 * runner, -1, 100, kPressed.addMSecs(runner)); }
TOnlineStempel chipPunch(int runner)
{
    TOnlineStempel p;
    p.Code = 100;
    p.CardNumber = ChipCard + runner;
    p.Time = Zero + 18000 + 100 * runner + 5;
    return p;
}

// The feeds of a PC clock with chips on the competition in folder, kept in
// files in dir, each item stored as the window stores it.
struct ChipFeeds
{
    ChipFeeds(const QString &folder, const QString &dir, const std::function<void(const TPunchOutcome &)> &afterPunch = {},
              const std::function<void()> &beforePunch = {})
        : journal(folder), punches(journal, Zero)
    {
        clock.Rule = [this](const TFeedItem &item) {
            LockWaitLimit limit(25);
            punches.SetToken(TFinishFeed::StoringToken(), TFinishFeed::StoringMayBeStored());
            return punches.StorePCZeit(std::get<TFinishRecord>(item));
        };
        chips.Rule = [this, afterPunch, beforePunch](const TFeedItem &item) {
            if (beforePunch)
                beforePunch();
            LockWaitLimit limit(25);
            punches.SetToken(TFinishFeed::StoringToken(), TFinishFeed::StoringMayBeStored());
            const TPunchOutcome o = punches.AssignStempel(std::get<TOnlineStempel>(item));
            if (afterPunch)
                afterPunch(o);
            return o;
        };
        clock.Keep(dir + "/clock.pxq");
        chips.Keep(dir + "/chips.pxq");
    }
    // Presses and punches of runners from..to, presses leading by one.
    void run(int from, int to)
    {
        for (int n = from; n <= to; ++n) {
            clock.Push(chipPress(n));
            if (n > 1)
                chips.Push(chipPunch(n - 1));
        }
    }
    TFinishJournal journal;
    TFinishPunches punches;
    TFinishFeed clock, chips;
};

bool sameItem(const TFeedItem &a, const TFeedItem &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *p = std::get_if<TOnlineStempel>(&a)) {
        const auto &q = std::get<TOnlineStempel>(b);
        return p->TRecord == q.TRecord && p->Code == q.Code && p->CardNumber == q.CardNumber
               && p->Weekday == q.Weekday && p->Time == q.Time;
    }
    if (const auto *t = std::get_if<TTimeOnlineStempel>(&a))
        return *t == std::get<TTimeOnlineStempel>(b);
    return std::get<TFinishRecord>(a) == std::get<TFinishRecord>(b);
}

TEST(FeedFile, ItemsReadBackAsWrittenAndAStoredOrTornOneIsPassedOver)
{
    TOnlineStempel punch;
    punch.Code = 100;
    punch.CardNumber = 555;
    punch.Weekday = 3;
    punch.Time = 378000;
    const TFeedEntry a{0x1111111111111111ULL, punch};
    const TFeedEntry b{0x2222222222222222ULL, TTimeOnlineStempel{2, 17, 1, 378123}};
    const TFeedEntry c{0x3333333333333333ULL, press(18000, 10)};
    const QByteArray head = "PXFEED 1\n";
    const QByteArray lineA = TFeedFile::Line(a), lineB = TFeedFile::Line(b), lineC = TFeedFile::Line(c);
    const struct
    {
        const char *name;
        QByteArray bytes;
        QList<quint64> waiting;
    } cases[] = {
        {"three items", head + lineA + lineB + lineC, {a.token, b.token, c.token}},
        {"the second stored", head + lineA + lineB + lineC + "- 2222222222222222\n", {a.token, c.token}},
        {"the last line torn", head + lineA + lineB + lineC.chopped(1), {a.token, b.token}},
        {"a line cut short", head + lineA + "+ 3333333333333333 C 1734087600250 4 10\n", {a.token}},
        {"the same token twice", head + lineA + lineA, {a.token}},
        {"a line without a token", head + "+ xyz C -1 4 10 100 18000\n" + lineB, {b.token}},
        {"no header", lineA + lineB, {}},
        {"empty", QByteArray(), {}},
    };
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        const QList<TFeedEntry> got = TFeedFile::Parse(one.bytes);
        QList<quint64> tokens;
        for (const TFeedEntry &e : got)
            tokens << e.token;
        EXPECT_EQ(tokens, one.waiting);
        for (const TFeedEntry &e : got)
            for (const TFeedEntry &written : {a, b, c}) {
                if (written.token == e.token) {
                    EXPECT_TRUE(sameItem(e.item, written.item));
                }
            }
    }

    // On the disk: a file torn by a crash takes the next item without losing it.
    QTemporaryDir dir;
    const QString path = dir.filePath("feed.pxq");
    QFile torn(path);
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
    torn.write(head + lineA + lineB.left(10));
    torn.close();
    TFeedFile file(path);
    ASSERT_TRUE(file.Add(c));
    ASSERT_EQ(file.Load().size(), 2);
    EXPECT_EQ(file.Load().value(1).token, c.token);
    ASSERT_TRUE(file.Remove(a.token, false));
    ASSERT_EQ(file.Load().size(), 1);
    // With nothing left waiting the file is emptied down to its header.
    ASSERT_TRUE(file.Remove(c.token, true));
    EXPECT_TRUE(file.Load().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), head.size());
}

class FeedKeep : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        for (int nr = 10; nr <= 12; ++nr)
            add("Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});
        journal = std::make_unique<TFinishJournal>(db);
        punches = std::make_unique<TFinishPunches>(*journal, Zero);
    }
    void TearDown() override
    {
        punches.reset();
        journal.reset();
        CompetitionFixture::TearDown();
    }
    void storeTimes(TFinishFeed &feed)
    {
        feed.Rule = [this](const TFeedItem &item) {
            LockWaitLimit limit(25);
            punches->SetToken(TFinishFeed::StoringToken(), TFinishFeed::StoringMayBeStored());
            return punches->StorePCZeit(std::get<TFinishRecord>(item));
        };
    }
    QList<std::pair<int, TWKZeit>> stored()
    {
        QList<std::pair<int, TWKZeit>> out;
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            out << std::pair{TFinishJournal::RecordOf(log).startNr, TFinishJournal::RecordOf(log).zeit};
        return out;
    }

    QTemporaryDir files;
    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
};

// Killed (-9) after it took three times and before it could store them, the
// program leaves them in its file; the next feed on the file stores each once.
TEST_F(FeedKeep, TimesTakenByAProgramKilledBeforeTheyWereStoredAreStoredOnceByTheNext)
{
    ASSERT_FALSE(feedChildRan);
    const QString path = files.filePath("Warteschlangen/clock.pxq");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_FEED_CHILD", path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForReadyRead(kPatience));
    ASSERT_EQ(child.readLine().trimmed(), "taken");
    child.kill();
    ASSERT_TRUE(child.waitForFinished(kPatience));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    {
        TFinishFeed feed;
        storeTimes(feed);
        feed.Keep(path);
        EXPECT_EQ(feed.Count(), 3);
        feed.Work();
        EXPECT_EQ(feed.Count(), 0);
    }
    const QList<std::pair<int, TWKZeit>> expected{{10, 18000}, {11, 18010}, {12, 18020}};
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 11, "Ziel1").toInt(), 18010);
    // Stored, they are off the file: a feed made again finds nothing waiting.
    TFinishFeed again;
    storeTimes(again);
    again.Keep(path);
    EXPECT_EQ(again.Count(), 0);
    again.Work();
    EXPECT_EQ(stored(), expected);
}

// The program that took them, started by the test below with
// PENDRIX_CHIP_CHILD set to "folder|dir": it takes runners 1 to 3 and is
// killed (-9) right after the store of the first punch, before its feed
// could strike it off.
TEST(ChipKeepChild, TakesRunnersAndIsKilledAfterThePunchsStore)
{
    const char *arg = std::getenv("PENDRIX_CHIP_CHILD");
    if (!arg)
        GTEST_SKIP() << "run by ChipKeep";
    const QStringList parts = QString::fromLocal8Bit(arg).split('|');
    ChipFeeds feeds(parts.value(0), parts.value(1), [](const TPunchOutcome &o) {
        if (o.result == TPunchResult::Stored)
            raise(SIGKILL);
    });
    feeds.run(1, 3);
    FAIL() << "the first punch was not stored";
}

class ChipKeep : public CompetitionFixture
{
protected:
    static constexpr int Runners = 6;
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        for (int n = 1; n <= Runners; ++n)
            add("Teiln", {{"IdNr", n}, {"KatNr", 1}, {"StartNr", n}, {"Start1", 600}, {"SIKartenNr1", ChipCard + n}});
    }
    QTemporaryDir files;
};

// Killed right after a chip punch gave its runner his press, before the
// feed struck the punch off: the next program finds the punch by its token
// in the record it filled and applies it no second time, so every runner
// keeps his own press and no later runner gets the next one's.
TEST_F(ChipKeep, APunchStoredJustBeforeAKillIsAppliedOnceAndEveryRunnerKeepsHisTime)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_CHIP_CHILD", db + "|" + files.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ChipKeepChild.*"});
    ASSERT_TRUE(child.waitForFinished(kPatience));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    // The punch was stored.
    ASSERT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), 18100) << child.readAllStandardError().toStdString();

    {
        ChipFeeds feeds(db, files.path());
        EXPECT_EQ(feeds.chips.Count(), 1); // read back: the killed program could not strike it off
        feeds.clock.Work();
        feeds.chips.Work();
        feeds.run(3, Runners);
        feeds.chips.Push(chipPunch(Runners));
        EXPECT_EQ(feeds.clock.Count() + feeds.chips.Count(), 0);
    }
    Table log(db, QStringLiteral("FinishLog"));
    log.open();
    std::map<int, int> recordsOfCard;
    for (log.first(); !log.eof(); log.next())
        ++recordsOfCard[TFinishJournal::RecordOf(log).siKartenNr];
    for (int n = 1; n <= Runners; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(valueOf("Teiln", "IdNr", n, "Ziel1").toInt(), 18000 + 100 * n);
        EXPECT_EQ(recordsOfCard[ChipCard + n], 1);
    }
}

// The server goes away, a time is taken: it waits, and once the server is
// back it is stored by the feed itself, with nothing pressed again.
class FeedOnServer : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        QString why;
        if (!server.ready(&why))
            GTEST_SKIP() << why.toStdString();
        server.use();
        Database &d = Database::open(kFolder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        AddRow(kFolder, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartZ11", 36000001}, {"StartTyp1", 1}});
        AddRow(kFolder, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
        AddRow(kFolder, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
        AddRow(kFolder, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        for (int nr = 10; nr <= 11; ++nr)
            AddRow(kFolder, "Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});
        journal = std::make_unique<TFinishJournal>(kFolder);
        punches = std::make_unique<TFinishPunches>(*journal, Zero);
        feed.Rule = [this](const TFeedItem &item) {
            LockWaitLimit limit(25);
            punches->SetToken(TFinishFeed::StoringToken(), TFinishFeed::StoringMayBeStored());
            return punches->StorePCZeit(std::get<TFinishRecord>(item));
        };
        feed.Keep(home.file("clock.pxq"));
    }
    void TearDown() override
    {
        punches.reset();
        journal.reset();
        Database::closeAll(kFolder);
    }
    int journalRows()
    {
        Table log(kFolder, QStringLiteral("FinishLog"));
        log.open();
        return log.recordCount();
    }

    const QString kFolder = QStringLiteral("PXWK0001");
    TempHome home;
    OwnTestServer server;
    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
    TFinishFeed feed;
};

TEST_P(FeedOnServer, ATimeTakenWhileTheServerIsAwayIsStoredWhenItIsBack)
{
    feed.Push(press(18000, 10)); // the session is open and in use
    ASSERT_EQ(journalRows(), 1);
    ASSERT_TRUE(server.halt(GetParam()));
    feed.Push(press(18010, 11));
    EXPECT_EQ(feed.Count(), 1);
    ASSERT_TRUE(server.resume());
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
    EXPECT_EQ(journalRows(), 2);
    EXPECT_EQ(RowValue(kFolder, "Teiln", "IdNr", 11, "Ziel1").toInt(), 18010);
}

INSTANTIATE_TEST_SUITE_P(Outage, FeedOnServer, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Immediate" : "Fast"); });

// The server stops at once (the sessions dropped without a word) and is
// back, just as a chip punch is being stored: the journal kept across it
// reads its runners, categories and courses anew, and the next punches are
// checked as before (the runner's time, his card kept, his finish), never
// "before start" from a runner row read empty.
class ServerOutage : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        QString why;
        if (!server.ready(&why))
            GTEST_SKIP() << why.toStdString();
        server.use();
        Database &d = Database::open(kFolder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        AddRow(kFolder, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
        AddRow(kFolder, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
        AddRow(kFolder, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
        AddRow(kFolder, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        for (int n = 1; n <= Runners; ++n)
            AddRow(kFolder, "Teiln",
                   {{"IdNr", n}, {"KatNr", 1}, {"StartNr", n}, {"Start1", 600}, {"SIKartenNr1", ChipCard + n}});
    }
    void TearDown() override { Database::closeAll(kFolder); }

    static constexpr int Runners = 5;
    const QString kFolder = QStringLiteral("PXWK0001");
    TempHome home;
    OwnTestServer server;
};

TEST_P(ServerOutage, AJournalKeptAcrossAStopDuringAPunchsStoreChecksTheNextPunchesAsBefore)
{
    const bool immediate = GetParam();
    int punch = 0;
    bool stopped = false;
    {
        ChipFeeds feeds(kFolder, home.file("feeds"), {}, [&] { ++punch; });
        // The second punch's store meets a server gone and back just as it
        // has found the press it fills, before it reads the runner.
        feeds.journal.FinishLog().hooks.beforeEdit = [&](Table &) {
            if (punch == 2 && !stopped) {
                stopped = true;
                ASSERT_TRUE(server.halt(immediate));
                // Back a moment later, while the feed waits to try again.
                QTimer::singleShot(2000, [&] { ASSERT_TRUE(server.resume()); });
            }
        };
        feeds.run(1, Runners);
        feeds.chips.Push(chipPunch(Runners));
        ASSERT_TRUE(QTest::qWaitFor([&] { return feeds.clock.Count() + feeds.chips.Count() == 0; }, kPatience));
    }
    ASSERT_GE(punch, Runners);
    ASSERT_TRUE(stopped);
    Table log(kFolder, QStringLiteral("FinishLog"));
    log.open();
    for (log.first(); !log.eof(); log.next()) {
        const TFinishRecord r = TFinishJournal::RecordOf(log);
        SCOPED_TRACE(r.idNr);
        EXPECT_GT(r.startNr, 0);
        EXPECT_EQ(r.fCode, FinishCode::Entered);
        EXPECT_EQ(r.siKartenNr, ChipCard + r.startNr);
    }
    EXPECT_EQ(log.recordCount(), Runners);
    log.close();
    for (int n = 1; n <= Runners; ++n)
        EXPECT_EQ(RowValue(kFolder, "Teiln", "IdNr", n, "Ziel1").toInt(), 18000 + 100 * n) << n;
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerOutage, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "ImmediateInPunchStore" : "FastInPunchStore"); });

// The connection breaks right after the server has done a press's COMMIT and
// before its answer arrives: the feed tries the press again on a new
// session, finds it by its token and writes it no second time.
TEST(LostCommitAnswer, APressWhoseCommitAnswerIsLostIsStoredOnce)
{
    const QString address = TestServerAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no test server (run through ctest)";
    CommitCutProxy proxy(address);
    ASSERT_TRUE(proxy.ok());
    // The program's server is the proxy, until the test ends.
    struct ServerAgain
    {
        ServerSettings before = Database::server();
        ~ServerAgain() { Database::setServer(before); }
    } again;
    TempHome home;
    TestDatabase base(Engine::Server);
    PX_REQUIRE_DATABASE(base);
    const QString name = base.name();
    // Made: from now on through the proxy.
    ServerSettings settings = ServerSettings::fromServerName(proxy.address(), QStringLiteral("pendrix"), QString());
    settings.database = QStringLiteral("pendrix");
    Database::setServer(settings);
    {
        Database &d = Database::open(name, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    constexpr int Presses = 3;
    for (int nr = 1; nr <= Presses; ++nr)
        AddRow(name, "Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});
    {
        TFinishJournal journal(name);
        TFinishPunches punches(journal, Zero);
        TFinishFeed feed;
        feed.Rule = [&](const TFeedItem &item) {
            LockWaitLimit limit(25);
            punches.SetToken(TFinishFeed::StoringToken(), TFinishFeed::StoringMayBeStored());
            return punches.StorePCZeit(std::get<TFinishRecord>(item));
        };
        feed.Keep(home.file("clock.pxq"));
        for (int nr = 1; nr <= Presses; ++nr) {
            SCOPED_TRACE(nr);
            proxy.armCut();
            feed.Push(press(18000 + 10 * nr, nr));
            ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
            EXPECT_EQ(proxy.cuts(), nr);
        }
    }
    Table log(name, QStringLiteral("FinishLog"));
    log.open();
    QList<int> startNrs;
    for (log.first(); !log.eof(); log.next())
        startNrs << TFinishJournal::RecordOf(log).startNr;
    EXPECT_EQ(startNrs, (QList<int>{1, 2, 3}));
    for (int nr = 1; nr <= Presses; ++nr)
        EXPECT_EQ(RowValue(name, "Teiln", "IdNr", nr, "Ziel1").toInt(), 18000 + 10 * nr);
    log.close();
    Database::closeAll(name);
}

// The same on the server: the answer to each punch's COMMIT is lost; the
// feed tries the punch again on a new session, finds it by its token in the
// press it filled, and no runner gets another's time.
TEST(LostCommitAnswer, AChipPunchWhoseCommitAnswerIsLostIsAppliedOnce)
{
    const QString address = TestServerAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no test server (run through ctest)";
    CommitCutProxy proxy(address);
    ASSERT_TRUE(proxy.ok());
    struct ServerAgain
    {
        ServerSettings before = Database::server();
        ~ServerAgain() { Database::setServer(before); }
    } again;
    TempHome home;
    TestDatabase base(Engine::Server);
    PX_REQUIRE_DATABASE(base);
    const QString name = base.name();
    ServerSettings settings = ServerSettings::fromServerName(proxy.address(), QStringLiteral("pendrix"), QString());
    settings.database = QStringLiteral("pendrix");
    Database::setServer(settings);
    {
        Database &d = Database::open(name, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    constexpr int Runners = 3;
    for (int n = 1; n <= Runners; ++n)
        AddRow(name, "Teiln", {{"IdNr", n}, {"KatNr", 1}, {"StartNr", n}, {"Start1", 600}, {"SIKartenNr1", ChipCard + n}});
    {
        ChipFeeds feeds(name, home.file("feeds"));
        const auto drained = [&] {
            return QTest::qWaitFor([&] { return feeds.clock.Count() + feeds.chips.Count() == 0; }, kPatience);
        };
        for (int n = 1; n <= Runners + 1; ++n) {
            SCOPED_TRACE(n);
            if (n <= Runners)
                feeds.clock.Push(chipPress(n));
            ASSERT_TRUE(drained());
            if (n == 1)
                continue;
            proxy.armCut();
            feeds.chips.Push(chipPunch(n - 1));
            ASSERT_TRUE(drained());
            EXPECT_EQ(proxy.cuts(), n - 1);
        }
    }
    Table log(name, QStringLiteral("FinishLog"));
    log.open();
    std::map<int, int> recordsOfCard;
    for (log.first(); !log.eof(); log.next())
        ++recordsOfCard[TFinishJournal::RecordOf(log).siKartenNr];
    for (int n = 1; n <= Runners; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(RowValue(name, "Teiln", "IdNr", n, "Ziel1").toInt(), 18000 + 100 * n);
        EXPECT_EQ(recordsOfCard[ChipCard + n], 1);
    }
    log.close();
    Database::closeAll(name);
}

} // namespace
