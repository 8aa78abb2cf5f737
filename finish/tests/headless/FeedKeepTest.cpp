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
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kPatience = 30000;
constexpr TWKZeit Zero = 10 * WKZeitHour;
const QDateTime kPressed(QDate(2026, 12, 13), QTime(11, 0, 0, 250));

TFinishRecord press(TWKZeit zeit, int startNr) { return PCClockRecord(zeit, startNr, 100, kPressed); }

// The program that took the times: started again with PENDRIX_FEED_CHILD set
// to a file, it takes three PC-clock times into a feed kept there (nothing
// can store them: the feed has no rule), says "taken" and waits to be killed.
// With PENDRIX_FEED_STORING set to a competition's folder it takes one time,
// which its rule begins to store there: it says "storing" from inside the
// store and waits there.
const bool feedChildRan = [] {
    const char *path = std::getenv("PENDRIX_FEED_CHILD");
    if (!path)
        return false;
    TFinishFeed feed;
    feed.Keep(QString::fromLocal8Bit(path));
    if (const char *competition = std::getenv("PENDRIX_FEED_STORING")) {
        static TFinishJournal journal(QString::fromLocal8Bit(competition));
        static TFinishPunches punches(journal, Zero);
        feed.Punches = &punches;
        feed.Rule = [](TFinishPunches &, const TFeedItem &) -> TPunchOutcome {
            std::printf("storing\n");
            std::fflush(stdout);
            for (;;)
                pause();
        };
        feed.Push(press(18000, 10));
    }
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
        clock.Rule = StoreClockTime;
        clock.Punches = &punches;
        chips.Rule = [afterPunch, beforePunch](TFinishPunches &punches, const TFeedItem &item) {
            if (beforePunch)
                beforePunch();
            const TPunchOutcome o = punches.AssignStempel(std::get<TOnlineStempel>(item));
            if (afterPunch)
                afterPunch(o);
            return o;
        };
        chips.Punches = &punches;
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
    // The lines as files of every version hold them.
    EXPECT_EQ(lineA, "+ 1111111111111111 P 0 100 555 3 378000\n");
    EXPECT_EQ(lineB, "+ 2222222222222222 T 2 17 1 378123\n");
    TFinishRecord unread;
    unread.zeit = 18000;
    EXPECT_EQ(TFeedFile::Line({0xabcULL, unread}), "+ 0000000000000abc C -1 -1 -1 -1 18000\n");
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
        {"blanks behind the lines", head + lineA + lineB + QByteArray(300, ' '), {a.token, b.token}},
        {"the last line torn, blanks behind it", head + lineA + lineB.left(20) + QByteArray(300, ' '), {a.token}},
        {"a later format", "PXFEED 2\n" + lineA, {}},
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

    // The moment an item arrived goes with it, on a line of its own that
    // a program without it passes over.
    const TFeedEntry stamped{0x4444444444444444ULL, press(18040, 14), kPressed.toMSecsSinceEpoch()};
    const QList<TFeedEntry> back = TFeedFile::Parse(head + TFeedFile::Line(stamped) + lineA);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].arrived, stamped.arrived);
    EXPECT_EQ(back[1].arrived, 0);
    EXPECT_TRUE(TFeedFile::LaterFormat("PXFEED 2\n"));
    EXPECT_FALSE(TFeedFile::LaterFormat(head));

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
    // With nothing left waiting nothing reads from it, and it keeps its length.
    const qint64 length = QFileInfo(path).size();
    ASSERT_TRUE(file.Remove(c.token, true));
    EXPECT_TRUE(file.Load().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), length);
}

// An owned file keeps its length while items come and go (a line flushed
// then changes nothing but the data), whether some wait or none; a file
// whose lines grew long begins anew once nothing waits, and keeps that length.
TEST(FeedFile, AFileKeepsItsLengthWhileItemsComeAndGo)
{
    QTemporaryDir dir;
    TFeedFile file(dir.filePath("Warteschlangen/clock.pxq"));
    ASSERT_TRUE(file.Own());
    const QString path = file.Path();
    const qint64 length = QFileInfo(path).size();
    ASSERT_GT(length, 0);
    QList<qint64> sizes;
    quint64 token = 0x100;
    // Each item stored before the next arrives (none left after each), then
    // items that wait behind one another.
    for (int i = 0; i < 400; ++i) {
        const TFeedEntry e{++token, press(18000 + i, 10), kPressed.toMSecsSinceEpoch() + i};
        ASSERT_TRUE(file.Add(e));
        ASSERT_TRUE(file.Remove(e.token, true));
        sizes << QFileInfo(path).size();
    }
    EXPECT_EQ(sizes, QList<qint64>(sizes.size(), length));
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_LT(read.readAll().count('\n'), 400) << "never begun anew";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(file.Add(TFeedEntry{++token, press(19000 + i, 11)}));
    ASSERT_TRUE(file.Remove(token, false));
    EXPECT_EQ(file.Load().size(), 19);
    EXPECT_EQ(QFileInfo(path).size(), length);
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
    // Starts the program that takes the times on path (storingOn: its rule
    // begins to store the one it takes on that competition) and gives what
    // it says once it took them: "taken" or "storing" (nothing when it said
    // nothing in time).
    static QByteArray startFeedChild(QProcess &child, const QString &path, const QString &storingOn = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_FEED_CHILD", path);
        if (!storingOn.isEmpty())
            env.insert("PENDRIX_FEED_STORING", storingOn);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForReadyRead(kPatience))
            return {};
        return child.readLine().trimmed();
    }
    void storeTimes(TFinishFeed &feed)
    {
        feed.Rule = StoreClockTime;
        feed.Punches = punches.get();
    }
    // What spoils a feed's place under it: its one file removed, or the
    // waiting folder moved away and a file put where it was.
    static void removeKeptFile(const QString &folder)
    {
        const QDir own(TFeedFile::HostFolder(folder));
        const QStringList names = own.entryList({"*.pxq"}, QDir::Files);
        ASSERT_EQ(names.size(), 1);
        ASSERT_TRUE(QFile::remove(own.filePath(names[0])));
    }
    static void moveFolderAway(const QString &folder) { ASSERT_TRUE(QDir().rename(folder, folder + ".alt")); }
    static void replaceFolderByFile(const QString &folder)
    {
        moveFolderAway(folder);
        writeFileBytes(folder, "x");
    }
    // The items the files of path's kind keep on the disk.
    static qsizetype keptOnDisk(const QString &path)
    {
        qsizetype kept = 0;
        for (const QString &file : TFeedFile::Kind(TFeedFile::Place(path)))
            kept += TFeedFile(file).Load().size();
        return kept;
    }
    // A feed made anew on path (a window opened again) finds `waiting` items
    // in the file and stores them all.
    void storeKept(const QString &path, int waiting)
    {
        TFinishFeed feed;
        storeTimes(feed);
        feed.Keep(path);
        EXPECT_EQ(feed.Count(), waiting);
        feed.Work();
        // A pass gives the event loop its turn after a few milliseconds:
        // the rest follows by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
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
    ASSERT_EQ(startFeedChild(child, path), "taken");
    child.kill();
    ASSERT_TRUE(child.waitForFinished(kPatience));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    storeKept(path, 3);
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

// Killed while its time is being stored (the line flushed beside the store),
// the program leaves the time in its file: the next feed stores it.
TEST_F(FeedKeep, ATimeWhoseStoreWasCutShortByAKillIsStoredByTheNext)
{
    const QString path = files.filePath("Warteschlangen/clock.pxq");
    QProcess child;
    ASSERT_EQ(startFeedChild(child, path, db), "storing");
    child.kill();
    ASSERT_TRUE(child.waitForFinished(kPatience));

    storeKept(path, 1);
    EXPECT_EQ(stored(), (QList<std::pair<int, TWKZeit>>{{10, 18000}}));
}

// Two feeds of one kind (two windows of one class) on one file name: each
// keeps its items in a file of its own. The one that stores its last item
// empties only its own; the other's item, its feed closed before it could
// be stored, is on the disk and stored once by the next feed of the kind.
TEST_F(FeedKeep, TwoFeedsOfOneKindKeepTheirOwnItemsWhateverTheOtherDoes)
{
    const QString path = files.filePath("Warteschlangen/clock.pxq");
    {
        TFinishFeed a, b;
        storeTimes(a);
        a.Keep(path);
        b.Keep(path); // no rule: its items only wait
        b.Push(press(18010, 11));
        a.Push(press(18000, 10));
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(b.Count(), 1);
        EXPECT_EQ(stored(), (QList<std::pair<int, TWKZeit>>{{10, 18000}}));
        // A feed made while both live takes nothing of theirs.
        TFinishFeed c;
        c.Keep(path);
        EXPECT_EQ(c.Count(), 0);
    }
    storeKept(path, 1);
    EXPECT_EQ(stored(), (QList<std::pair<int, TWKZeit>>{{10, 18000}, {11, 18010}}));
    TFinishFeed once;
    once.Keep(path);
    EXPECT_EQ(once.Count(), 0);
}

// The same with two processes: while the program that took three times
// lives, a feed of this one on the same name neither takes nor empties
// them; killed, it leaves them to the next feed, which stores each once.
TEST_F(FeedKeep, AFeedOfAnotherProcessKeepsItsItemsUntilItIsGone)
{
    add("Teiln", {{"IdNr", 13}, {"KatNr", 1}, {"StartNr", 13}, {"Start1", 600}});
    const QString path = files.filePath("Warteschlangen/clock.pxq");
    QProcess child;
    ASSERT_EQ(startFeedChild(child, path), "taken");
    {
        TFinishFeed feed;
        storeTimes(feed);
        feed.Keep(path);
        EXPECT_EQ(feed.Count(), 0) << "the other program's items were taken";
        feed.Push(press(18030, 13));
        EXPECT_EQ(feed.Count(), 0);
    }
    EXPECT_EQ(TFeedFile(TFeedFile::Place(path)).Load().size(), 3);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(kPatience));
    storeKept(path, 3);
    const QList<std::pair<int, TWKZeit>> expected{{13, 18030}, {10, 18000}, {11, 18010}, {12, 18020}};
    EXPECT_EQ(stored(), expected);
    TFinishFeed again;
    storeTimes(again);
    again.Keep(path);
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(stored(), expected);
}

// A stored time's strike-off is not flushed by itself when the journal holds
// the time's token: one lost in a crash (the file still names the time as
// waiting) makes the next feed look the time up by its token, and it is
// not stored again.
TEST_F(FeedKeep, ATimeWhoseStrikeOffWasLostIsFoundByItsTokenAndNotStoredAgain)
{
    const QString path = files.filePath("Warteschlangen/clock.pxq");
    quint64 token = 0;
    {
        TFinishFeed feed;
        storeTimes(feed);
        TPunchOutcome outcome;
        QObject::connect(&feed, &TFinishFeed::handled, [&](const TPunchOutcome &o, const QString &) { outcome = o; });
        feed.Keep(path);
        feed.Push(press(18000, 10));
        ASSERT_EQ(feed.Count(), 0);
        EXPECT_TRUE(outcome.tokenKept);
        token = quint64(journal->Record(outcome.idNr).token);
    }
    ASSERT_NE(token, 0u);
    ASSERT_TRUE(TFeedFile(path).Add(TFeedEntry{token, press(18000, 10)}));
    storeKept(path, 1);
    EXPECT_EQ(stored(), (QList<std::pair<int, TWKZeit>>{{10, 18000}}));
}

// The files of a kind, in the workstation's folder: the first nobody holds
// is claimed, the items of every other one nobody holds are taken over into
// it (an item in two of them, left by a crash during a takeover, once) and
// their files go, and so do those in the folder above from before the
// folders per workstation; a file another feed holds, a symbolic link and
// a file of a later format stay as they are.
TEST(FeedFile, AClaimTakesOverTheFilesOfFeedsThatAreGoneAndLeavesOthersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("k.pxq");
    const QString place = TFeedFile::Place(path);
    const QString folder = QFileInfo(place).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), dir.path());
    const auto member = [&](int n) { return folder + "/k." + QString::number(n) + ".pxq"; };
    const TFeedEntry a{0xa1ULL, press(18000, 10)}, b{0xb2ULL, press(18010, 11)}, c{0xc3ULL, press(18020, 12)},
        d{0xd4ULL, press(18030, 13)}, e{0xe5ULL, press(18040, 14)};
    ASSERT_TRUE(TFeedFile(place).Add(QList<TFeedEntry>{a, b}));
    ASSERT_TRUE(TFeedFile(member(2)).Add(QList<TFeedEntry>{b, c}));
    TFeedFile held(member(3));
    ASSERT_TRUE(held.Own());
    ASSERT_TRUE(held.Add(d));
    // Before the folders per workstation: in the folder above.
    ASSERT_TRUE(TFeedFile(path).Add(e));
    // A link to a file elsewhere, and a file of a later format.
    const QString target = dir.filePath("elsewhere.txt");
    const QByteArray targetBytes = "not a feed\n", laterBytes = "PXFEED 2\n+ 00000000000000f6 Z 1\n";
    writeFileBytes(target, targetBytes);
    ASSERT_TRUE(QFile::link(target, member(4)));
    writeFileBytes(member(5), laterBytes);
    EXPECT_EQ(TFeedFile::Kind(place), (QStringList{place, member(2), member(3), member(4), member(5)}));
    EXPECT_TRUE(TFeedFile::InUse(member(3)));
    EXPECT_FALSE(TFeedFile::InUse(place));

    QList<TFeedEntry> waiting;
    QStringList later;
    std::unique_ptr<TFeedFile> own = TFeedFile::Claim(path, waiting, nullptr, &later);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Path(), place);
    QList<quint64> tokens;
    for (const TFeedEntry &one : std::as_const(waiting))
        tokens << one.token;
    EXPECT_EQ(tokens, (QList<quint64>{a.token, b.token, c.token, e.token}));
    EXPECT_EQ(TFeedFile(place).Load().size(), 4);
    EXPECT_FALSE(QFileInfo::exists(member(2)));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(TFeedFile(member(3)).Load().size(), 1);
    EXPECT_EQ(later, QStringList{member(5)});
    EXPECT_EQ(readFileBytes(member(5)), laterBytes);
    EXPECT_EQ(readFileBytes(target), targetBytes);
    // Other claims while it is held: a file of their own each, empty, never
    // the link or the later one.
    QList<TFeedEntry> more;
    std::unique_ptr<TFeedFile> next = TFeedFile::Claim(path, more);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Path(), member(2));
    EXPECT_TRUE(more.isEmpty());
    std::unique_ptr<TFeedFile> third = TFeedFile::Claim(path, more);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Path(), member(6));
    ASSERT_TRUE(third->Add(a));
    EXPECT_EQ(readFileBytes(member(5)), laterBytes);
    EXPECT_EQ(readFileBytes(target), targetBytes);
    EXPECT_TRUE(QFileInfo(member(4)).isSymLink());
}

// A file that cannot be written (no folder can be made where a file lies,
// a folder without write rights): the items wait in memory, the feed says
// so once with the folder and why, and writes them, in their order, as soon
// as it can.
TEST(FeedKeeping, ItemsThatCannotBePutOnTheDiskAreToldAndWrittenOnceTheyCan)
{
    struct Case
    {
        const char *name;
        std::function<bool(const QString &folder)> spoil; // false: the case does not hold here
        std::function<void(const QString &folder)> mend;
    };
    const std::vector<Case> cases{
        {"a file in place of the folder",
         [](const QString &folder) {
             QFile f(folder);
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
         },
         [](const QString &folder) { QFile::remove(folder); }},
        {"a folder without write rights",
         [](const QString &folder) {
             // Root writes into any folder: the case says nothing then.
             return ::geteuid() != 0 && QDir().mkpath(folder)
                    && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         [](const QString &folder) {
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Warteschlangen");
        if (!one.spoil(folder)) {
            std::printf("[ SKIPPED  ] %s: not unwritable for this user (root)\n", one.name);
            continue;
        }
        TFinishFeed feed;
        QList<QStringList> told;
        int keptAgain = 0;
        QObject::connect(&feed, &TFinishFeed::keepFailed, [&](const QString &f, const QString &why) { told << QStringList{f, why}; });
        QObject::connect(&feed, &TFinishFeed::keptAgain, [&] { ++keptAgain; });
        feed.Keep(folder + "/clock.pxq");
        feed.Push(press(18000, 10));
        feed.Push(press(18010, 11));
        EXPECT_EQ(feed.Count(), 2);
        EXPECT_EQ(feed.NotKeptCount(), 2);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].value(0), folder);
        EXPECT_FALSE(told[0].value(1).isEmpty());
        one.mend(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return feed.NotKeptCount() == 0; }, kPatience));
        EXPECT_EQ(keptAgain, 1);
        EXPECT_EQ(told.size(), 1);
        QList<TFeedEntry> onDisk;
        for (const QString &file : TFeedFile::Kind(TFeedFile::Place(folder + "/clock.pxq")))
            onDisk += TFeedFile(file).Load();
        ASSERT_EQ(onDisk.size(), 2);
        EXPECT_EQ(std::get<TFinishRecord>(onDisk[0].item).startNr, 10);
        EXPECT_EQ(std::get<TFinishRecord>(onDisk[1].item).startNr, 11);
    }
}

// The file removed or the folder replaced while the feed is open (its
// times wait: the server away, the file locked): the times taken then are
// not written into a file nobody can find again. They go, with those that
// waited before, into a new file, and the next feed stores each once; where
// no file can be made any more the feed says so at once and counts them as
// not kept, for the close question to list. A feed held (STOP) or paused
// (a journal command waits) takes no item after the file went: it finds
// that by itself and writes what waits into a new file, so a crash then
// loses nothing.
TEST_F(FeedKeep, TimesTakenAfterTheFileWentUnderAnOpenFeedAreKeptOrToldNotKept)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder)> spoil;
        bool keepable;
        // Set: the feed stores, but is stopped so; its three times came
        // before the spoil, none after it.
        std::function<void(TFinishFeed &feed)> stop = {};
    };
    const std::vector<Case> cases{
        {"the file removed", removeKeptFile, true},
        {"the folder replaced by an empty one",
         [](const QString &folder) {
             moveFolderAway(folder);
             ASSERT_TRUE(QDir().mkpath(folder));
         },
         true},
        {"the folder replaced by a file", replaceFolderByFile, false},
        {"the file removed while the feed is held (STOP)", removeKeptFile, true,
         [](TFinishFeed &feed) { feed.SetHeld(true); }},
        {"the file removed while the feed is paused (a journal command waits)", removeKeptFile, true,
         [](TFinishFeed &feed) { feed.Pause(); }},
    };
    int round = 0;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        const QString top = files.filePath(QString("round%1/Warteschlangen").arg(++round));
        const QString path = top + "/clock.pxq";
        QStringList told;
        {
            TFinishFeed feed; // no rule: its times wait
            QObject::connect(&feed, &TFinishFeed::keepFailed, [&](const QString &, const QString &why) { told << why; });
            if (one.stop) {
                storeTimes(feed);
                one.stop(feed);
                feed.Keep(path);
                for (int n = 0; n < 3; ++n)
                    feed.Push(press(18000 + 10 * n, 10 + n));
                one.spoil(top);
                EXPECT_TRUE(QTest::qWaitFor([&] { return keptOnDisk(path) == 3; }, kPatience))
                    << "on the disk: " << keptOnDisk(path);
                EXPECT_EQ(feed.Count(), 3);
                EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
                continue; // ended as by a crash: the next feed stores them below
            }
            feed.Keep(path);
            feed.Push(press(18000, 10));
            ASSERT_EQ(feed.NotKeptCount(), 0);
            one.spoil(top);
            feed.Push(press(18010, 11));
            feed.Push(press(18020, 12));
            EXPECT_EQ(feed.Count(), 3);
            EXPECT_EQ(feed.VerifyKept(), one.keepable);
            if (one.keepable) {
                EXPECT_EQ(feed.NotKeptCount(), 0);
                EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
                continue; // closed: the next feed stores them below
            }
            // All three are nowhere on the disk now, said once.
            QList<int> notKept;
            for (const TFeedItem &item : feed.NotKept())
                notKept << std::get<TFinishRecord>(item).startNr;
            EXPECT_EQ(notKept, (QList<int>{10, 11, 12}));
            EXPECT_EQ(told.size(), 1);
        }
    }
    // Started again on the files kept: each time stored once.
    QList<std::pair<int, TWKZeit>> expected;
    const QList<std::pair<int, TWKZeit>> once{{10, 18000}, {11, 18010}, {12, 18020}};
    for (size_t n = 1; n <= cases.size(); ++n) {
        if (!cases[n - 1].keepable)
            continue;
        SCOPED_TRACE(cases[n - 1].name);
        storeKept(files.filePath(QString("round%1/Warteschlangen/clock.pxq").arg(n)), 3);
        expected += once;
    }
    EXPECT_EQ(stored(), expected);
}

// A feed that stores each time at once: when the journal refuses the times
// that came after the file went from under the feed, they are written into
// a new file before anything is told, or said not kept when none can be
// made; once the journal takes writes again, a feed opened on the file
// stores those kept.
TEST_F(FeedKeep, TimesRefusedByTheJournalAfterTheFileWentAreKeptOrToldNotKept)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder)> spoil;
        bool keepable;
    };
    const std::vector<Case> cases{
        {"the file removed", removeKeptFile, true},
        {"the folder replaced by a file", replaceFolderByFile, false},
    };
    const auto refuse = [&](bool on) {
        Database::open(db).exec(on ? "CREATE TRIGGER refuse BEFORE INSERT ON FinishLog BEGIN SELECT "
                                     "RAISE(ABORT, 'refused'); END"
                                   : "DROP TRIGGER refuse",
                                "FinishLog");
    };
    int round = 0;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        const QString top = files.filePath(QString("refused%1/Warteschlangen").arg(++round));
        const QString path = top + "/clock.pxq";
        QStringList told;
        {
            TFinishFeed feed;
            storeTimes(feed);
            QObject::connect(&feed, &TFinishFeed::keepFailed, [&](const QString &, const QString &why) { told << why; });
            feed.Keep(path);
            EXPECT_EQ(feed.Push(press(18000, 10)).result, TPunchResult::Stored);
            one.spoil(top);
            refuse(true);
            EXPECT_EQ(feed.Push(press(18010, 11)).result, TPunchResult::Failed);
            EXPECT_EQ(feed.Push(press(18020, 12)).result, TPunchResult::Failed);
            refuse(false);
            EXPECT_EQ(feed.Count(), 2);
            if (one.keepable) {
                EXPECT_EQ(keptOnDisk(path), 2);
                EXPECT_EQ(feed.NotKeptCount(), 0);
                EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
                continue; // closed: the next feed stores them
            }
            QList<int> notKept;
            for (const TFeedItem &item : feed.NotKept())
                notKept << std::get<TFinishRecord>(item).startNr;
            EXPECT_EQ(notKept, (QList<int>{11, 12}));
            EXPECT_EQ(told.size(), 1);
        }
    }
    storeKept(files.filePath("refused1/Warteschlangen/clock.pxq"), 2);
    EXPECT_EQ(stored(), (QList<std::pair<int, TWKZeit>>{{10, 18000}, {10, 18000}, {11, 18010}, {12, 18020}}));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return feeds.clock.Count() == 0; }, kPatience));
        feeds.chips.Work();
        ASSERT_TRUE(QTest::qWaitFor([&] { return feeds.chips.Count() == 0; }, kPatience));
        feeds.run(3, Runners);
        feeds.chips.Push(chipPunch(Runners));
        EXPECT_TRUE(QTest::qWaitFor([&] { return feeds.clock.Count() + feeds.chips.Count() == 0; }, kPatience));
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

// A late claim (the folder could not be written when the feed opened):
// the items found then in a file whose feed has gone since are put among
// those waiting in memory by the moment each arrived. A chip punch takes
// the oldest free time, so the punch that came first must be stored first:
// each runner gets his own press.
TEST_F(ChipKeep, APunchFoundByALateClaimIsStoredInItsArrivalOrder)
{
    QDateTime now(QDate(2026, 12, 13), QTime(11, 0));
    SetClock([&] { return now; });
    struct ClockBack
    {
        ~ClockBack() { SetClock({}); }
    } clockBack;
    const QString dir = files.filePath("feeds");
    const QString path = dir + "/chips.pxq";
    const QString folder = TFeedFile::HostFolder(dir);
    TFinishJournal journal(db);
    TFinishPunches punches(journal, Zero);
    for (int n = 1; n <= 2; ++n)
        ASSERT_EQ(StoreClockTime(punches, chipPress(n)).result, TPunchResult::Stored);

    // Another window's feed takes runner 1's punch first; ours opens while
    // the folder cannot be written and takes runner 2's; the other closes
    // before its punch could be stored.
    auto other = std::make_unique<TFinishFeed>();
    other->Keep(path);
    other->Push(chipPunch(1));
    ASSERT_TRUE(QDir().rename(folder, folder + ".alt"));
    writeFileBytes(folder, "x");
    TFinishFeed chips;
    chips.Punches = &punches;
    chips.Rule = [](TFinishPunches &p, const TFeedItem &item) {
        return p.AssignStempel(std::get<TOnlineStempel>(item));
    };
    chips.SetHeld(true);
    chips.Keep(path);
    now = now.addSecs(1);
    chips.Push(chipPunch(2));
    ASSERT_EQ(chips.NotKeptCount(), 1);
    other.reset();
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + ".alt", folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips.NotKeptCount() == 0; }, kPatience));

    QList<int> cards;
    for (const TFeedEntry &e : chips.Waiting())
        cards << std::get<TOnlineStempel>(e.item).CardNumber;
    EXPECT_EQ(cards, (QList<int>{ChipCard + 1, ChipCard + 2}));
    chips.SetHeld(false);
    chips.Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips.Count() == 0; }, kPatience));
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(valueOf("Teiln", "IdNr", n, "Ziel1").toInt(), 18000 + 100 * n) << n;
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
        feed.Rule = StoreClockTime;
        feed.Punches = punches.get();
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

// The competition's tables, with course 1 (one control, code 100) and
// category 1 on it.
void makeCourse100(const QString &name)
{
    {
        Database &d = Database::open(name, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
}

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
        makeCourse100(kFolder);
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

// A competition with course 100 on the test server, reached through a proxy
// that can cut the server's answer to a COMMIT.
class LostCommitAnswer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString address = TestServerAddress();
        if (address.isEmpty())
            GTEST_SKIP() << "no test server (run through ctest)";
        proxy = std::make_unique<CommitCutProxy>(address);
        ASSERT_TRUE(proxy->ok());
        base = std::make_unique<TestDatabase>(Engine::Server);
        PX_REQUIRE_DATABASE(*base);
        name = base->name();
        again.use(*proxy);
        makeCourse100(name);
    }

    std::unique_ptr<CommitCutProxy> proxy;
    ServerThroughProxy again;
    TempHome home;
    std::unique_ptr<TestDatabase> base;
    QString name;
};

// The connection breaks right after the server has done a press's COMMIT and
// before its answer arrives: the feed tries the press again on a new
// session, finds it by its token and writes it no second time.
TEST_F(LostCommitAnswer, APressWhoseCommitAnswerIsLostIsStoredOnce)
{
    constexpr int Presses = 3;
    for (int nr = 1; nr <= Presses; ++nr)
        AddRow(name, "Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});
    {
        TFinishJournal journal(name);
        TFinishPunches punches(journal, Zero);
        TFinishFeed feed;
        feed.Rule = StoreClockTime;
        feed.Punches = &punches;
        feed.Keep(home.file("clock.pxq"));
        for (int nr = 1; nr <= Presses; ++nr) {
            SCOPED_TRACE(nr);
            proxy->armCut();
            feed.Push(press(18000 + 10 * nr, nr));
            ASSERT_TRUE(QTest::qWaitFor([&] { return feed.Count() == 0; }, kPatience));
            EXPECT_EQ(proxy->cuts(), nr);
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
TEST_F(LostCommitAnswer, AChipPunchWhoseCommitAnswerIsLostIsAppliedOnce)
{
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
            proxy->armCut();
            feeds.chips.Push(chipPunch(n - 1));
            ASSERT_TRUE(drained());
            EXPECT_EQ(proxy->cuts(), n - 1);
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
