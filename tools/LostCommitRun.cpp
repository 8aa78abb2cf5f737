// PC-clock presses whose COMMIT answer is lost: a server of this run's own
// (testing/pg-server.sh) behind a proxy (testing/CommitCutProxy.h) that lets
// the server do each press's COMMIT and then breaks the connection before the
// answer comes back. The feed of the PC clock (its file, its tokens, its
// retry when the server answers again) stores every press; at the end the
// run counts each press's records in the journal.
// Prints "presses stored once each: N of M"; exit code 1 when a press is
// missing or stored more than once.
//
// --chips: a PC clock with chips on the server (presses leading by one: each
// runner's card punch gives him the oldest free press), the answer to every
// punch's COMMIT lost. --kills K: the same on a competition file, the program
// that takes the items killed (SIGKILL) K times at random moments (right
// after a store, before the feed could strike the item off, or before it)
// and started again. Both print "punches doubled: D, runners shifted: S,
// without finish: F"; exit code 1 when one is not 0.
//
// Usage: lost_commit_run [--presses N] | --chips [--runners N] | --kills K [--runners N] [--seed S]
#include "core/TableDefs.h"
#include "finish/FinishFeed.h"
#include "tools/ChipRun.h"

#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString Folder = QStringLiteral("PXWK0001");
constexpr TWKZeit Zero = 10 * WKZeitHour;

// A proxy that can cut the server's commit answers, made the program's
// server; null (and said why) when the server or the proxy is not there.
std::unique_ptr<CommitCutProxy> throughProxy(OwnTestServer &server)
{
    QString why;
    if (!server.ready(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return nullptr;
    }
    auto proxy = std::make_unique<CommitCutProxy>(server.address());
    if (!proxy->ok()) {
        std::fprintf(stderr, "no proxy\n");
        return nullptr;
    }
    ServerSettings s = ServerSettings::fromServerName(proxy->address(), QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
    return proxy;
}

int run(int presses)
{
    OwnTestServer server;
    std::unique_ptr<CommitCutProxy> proxy = throughProxy(server);
    if (!proxy)
        return 2;
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toUtf8());
    {
        Database &d = Database::open(Folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    AddRow(Folder, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(Folder, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(Folder, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
    AddRow(Folder, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    for (int nr = 1; nr <= presses; ++nr)
        AddRow(Folder, "Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});

    int waited = 0;
    QElapsedTimer clock;
    clock.start();
    {
        TFinishJournal journal(Folder);
        TFinishPunches punches(journal, Zero);
        TFinishFeed feed;
        feed.Rule = StoreClockTime;
        feed.Punches = &punches;
        feed.Keep(home.filePath("clock.pxq"));
        for (int nr = 1; nr <= presses; ++nr) {
            proxy->armCut();
            feed.Push(PCClockRecord(18000 + 10 * nr, nr, 100, QDateTime::currentDateTime()));
            QElapsedTimer patience;
            patience.start();
            while (feed.Count() > 0 && patience.elapsed() < 60000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QCoreApplication::sendPostedEvents();
            }
            if (feed.Count() > 0) {
                std::fprintf(stderr, "press %d still waits after 60 s\n", nr);
                break;
            }
            ++waited;
        }
    }
    std::map<int, int> recordsOf;
    {
        Table log(Folder, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            ++recordsOf[TFinishJournal::RecordOf(log).startNr];
    }
    int once = 0, twice = 0, lost = 0;
    for (int nr = 1; nr <= presses; ++nr) {
        const int n = recordsOf.count(nr) ? recordsOf[nr] : 0;
        once += n == 1;
        twice += n > 1;
        lost += n == 0;
    }
    std::printf("commit answers lost: %d\n", proxy->cuts());
    std::printf("presses stored once each: %d of %d (more than once: %d, not stored: %d), %.1f s\n", once, presses,
                twice, lost, clock.elapsed() / 1000.0);
    Database::closeAll(Folder);
    return once == presses && waited == presses ? 0 : 1;
}

bool drain(chiprun::Feeds &feeds)
{
    QElapsedTimer patience;
    patience.start();
    while (feeds.waiting() > 0 && patience.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
    }
    return feeds.waiting() == 0;
}

int report(const chiprun::Audit &a, int runners)
{
    std::printf("runners: %d, presses in the journal: %d, cards in the journal: %d\n", runners, a.presses, a.punches);
    std::printf("punches doubled: %d, runners shifted: %d, without finish: %d, before start: %d\n", a.punchesDoubled,
                a.runnersShifted, a.withoutFinish, a.beforeStart);
    return a.clean() && a.presses == runners && a.punches == runners ? 0 : 1;
}

// The server's answer to every punch's COMMIT lost.
int runChips(int runners)
{
    OwnTestServer server;
    std::unique_ptr<CommitCutProxy> proxy = throughProxy(server);
    if (!proxy)
        return 2;
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toUtf8());
    chiprun::makeCompetition(Folder, runners);
    QElapsedTimer clock;
    clock.start();
    {
        chiprun::Feeds feeds(Folder, home.path());
        for (const chiprun::Event &e : chiprun::events(runners)) {
            if (!e.isPress)
                proxy->armCut();
            feeds.push(e);
            if (!drain(feeds)) {
                std::fprintf(stderr, "an item still waits after 60 s\n");
                break;
            }
        }
    }
    std::printf("commit answers lost: %d, %.1f s\n", proxy->cuts(), clock.elapsed() / 1000.0);
    const int rc = report(chiprun::audit(Folder, runners), runners);
    Database::closeAll(Folder);
    return rc;
}

// The program that takes the items, started by runKills: it stores what its
// files hold, goes on from the first event not in the journal, and kills
// itself after `calls` stores (killAfter: right after the store, before the
// strike-off; else just before it). calls 0: never; exit code 0 when done.
int killChild(const QString &folder, const QString &dir, int runners, int calls, bool killAfter)
{
    int made = 0;
    chiprun::Feeds feeds(folder, dir);
    const auto count = [&](bool after) {
        if (calls > 0 && after == killAfter && ++made >= calls)
            raise(SIGKILL);
    };
    feeds.beforePunch = feeds.beforePress = [&] { count(false); };
    feeds.afterPress = [&] { count(true); };
    feeds.afterPunch = [&](const TPunchOutcome &) { count(true); };
    // Read back: what the files held is stored first, the presses before the punches.
    // A pass gives the event loop its turn after a few milliseconds: each
    // feed is worked until what it read back is stored (or a try failed).
    for (TFinishFeed *feed : {&feeds.clock, &feeds.chips})
        for (int before = -1; feed->Count() > 0 && feed->Count() != before;) {
            before = feed->Count();
            feed->Work();
        }
    const chiprun::Audit now = chiprun::audit(folder, runners);
    int pressesDone = now.presses, punchesDone = now.punches;
    for (const chiprun::Event &e : chiprun::events(runners)) {
        if (e.isPress ? e.runner <= pressesDone : e.runner <= punchesDone)
            continue;
        feeds.push(e);
        ++(e.isPress ? pressesDone : punchesDone);
    }
    return feeds.waiting() == 0 ? 0 : 1;
}

int runKills(int kills, int runners, quint32 seed)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("wk")), dir = base.filePath(QStringLiteral("feeds"));
    QDir().mkpath(folder);
    chiprun::makeCompetition(folder, runners);
    Database::closeAll(folder);
    QRandomGenerator random(seed);
    int killed = 0, starts = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int calls = killed < kills ? int(random.bounded(1, 7)) : 0;
        const bool after = random.bounded(2) == 1;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--kill-child"), folder, dir, QString::number(runners), QString::number(calls),
                     after ? QStringLiteral("after") : QStringLiteral("before")});
        ++starts;
        if (!child.waitForFinished(120000)) {
            std::fprintf(stderr, "the program did not end\n");
            child.kill();
            return 2;
        }
        if (child.exitStatus() == QProcess::CrashExit) {
            ++killed;
            continue;
        }
        if (child.exitCode() != 0) {
            std::fprintf(stderr, "the program ended with %d\n", child.exitCode());
            return 2;
        }
        if (killed >= kills)
            break;
        std::fprintf(stderr, "all runners done after %d kills: more runners are needed\n", killed);
        break;
    }
    std::printf("kills (SIGKILL): %d, program starts: %d, seed %u, %.1f s\n", killed, starts, seed,
                clock.elapsed() / 1000.0);
    const int rc = report(chiprun::audit(folder, runners), runners);
    Database::closeAll(folder);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--kill-child"))
        return killChild(args.value(2), args.value(3), args.value(4).toInt(), args.value(5).toInt(),
                         args.value(6) == QLatin1String("after"));
    int presses = 50, runners = 0, kills = -1;
    bool chips = false;
    quint32 seed = QRandomGenerator::global()->generate();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--chips"))
            chips = true;
        else if (i + 1 < args.size() && args[i] == QLatin1String("--presses"))
            presses = std::max(1, args[++i].toInt());
        else if (i + 1 < args.size() && args[i] == QLatin1String("--runners"))
            runners = std::max(2, args[++i].toInt());
        else if (i + 1 < args.size() && args[i] == QLatin1String("--kills"))
            kills = std::max(0, args[++i].toInt());
        else if (i + 1 < args.size() && args[i] == QLatin1String("--seed"))
            seed = args[++i].toUInt();
    }
    if (kills >= 0)
        return runKills(kills, runners > 0 ? runners : 2 * kills + 20, seed);
    if (chips)
        return runChips(runners > 0 ? runners : 50);
    return run(presses);
}
