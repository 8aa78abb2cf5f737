// A PC clock with chips on a server that crashes: a server of this run's own
// (testing/pg-server.sh), one feed pair as the window keeps it (presses
// leading by one, each runner's card punch giving him the oldest free press)
// and one finish journal kept for the whole run. --stops times per run, at a
// random punch, the server is stopped at once (its sessions dropped without a
// word) just as the punch's store begins or just as it has found the press
// it fills, and started again --outage-ms later; the feed stores what waited
// once it is back. Each run has a database of its own.
// Prints a line per run and the totals: "runners without finish: F, records
// before start: B, punches doubled: D, runners shifted: S"; exit code 1 when
// one is not 0.
//
// Usage: chip_crash_run [--runs R] [--stops S] [--runners N] [--outage-ms MS] [--seed S]
#include "tools/ChipRun.h"

#include "platform/Database.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <set>

namespace {

struct Options
{
    int runs = 10, stops = 10, runners = 40, outageMs = 2000;
    quint32 seed = QRandomGenerator::global()->generate();
};

bool drain(chiprun::Feeds &feeds, int ms)
{
    QElapsedTimer patience;
    patience.start();
    while (feeds.waiting() > 0 && patience.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
    }
    return feeds.waiting() == 0;
}

int run(const Options &o)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    server.use();
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toUtf8());
    QRandomGenerator random(o.seed);
    chiprun::Audit total;
    int stopsDone = 0, runsDone = 0;
    QElapsedTimer clock;
    clock.start();
    for (int runNr = 1; runNr <= o.runs; ++runNr) {
        const QString folder = QStringLiteral("PXWK%1").arg(runNr, 4, 10, QLatin1Char('0'));
        chiprun::makeCompetition(folder, o.runners);
        // The punches whose store meets the crash, and where.
        std::set<int> stopAt;
        while (int(stopAt.size()) < std::min(o.stops, o.runners - 1))
            stopAt.insert(int(random.bounded(1, o.runners)));
        int stops = 0;
        bool ok = true;
        {
            chiprun::Feeds feeds(folder, home.filePath(folder));
            int punchOf = 0; // the runner whose punch is being pushed
            bool armed = false, down = false;
            const auto crash = [&] {
                armed = false;
                if (down)
                    return;
                ++stops;
                down = true;
                if (!server.halt(true)) {
                    std::fprintf(stderr, "run %d: the server did not stop\n", runNr);
                    ok = false;
                }
                QTimer::singleShot(o.outageMs, [&] {
                    if (!server.resume()) {
                        std::fprintf(stderr, "run %d: the server did not start again\n", runNr);
                        ok = false;
                    }
                    down = false;
                });
            };
            feeds.beforePunch = [&] {
                // A crash meant for inside a store that filled no press comes now.
                if (armed)
                    crash();
                // Once per punch: not again when the feed tries it again.
                if (stopAt.erase(punchOf)) {
                    armed = random.bounded(2) == 1;
                    if (!armed)
                        crash();
                }
            };
            feeds.journal.FinishLog().hooks.beforeEdit = [&](Table &) {
                if (armed)
                    crash();
            };
            for (const chiprun::Event &e : chiprun::events(o.runners)) {
                if (!e.isPress)
                    punchOf = e.runner;
                feeds.push(e);
                if (!drain(feeds, 120000)) {
                    std::fprintf(stderr, "run %d: an item still waits after 120 s\n", runNr);
                    ok = false;
                    break;
                }
            }
            // The last outage ends before the run's audit.
            QElapsedTimer back;
            back.start();
            while (down && back.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            feeds.journal.FinishLog().hooks.beforeEdit = {};
        }
        const chiprun::Audit a = chiprun::audit(folder, o.runners);
        std::printf("run %d: %d stops, runners %d, without finish %d, before start %d, punches doubled %d, "
                    "runners shifted %d\n",
                    runNr, stops, o.runners, a.withoutFinish, a.beforeStart, a.punchesDoubled, a.runnersShifted);
        std::fflush(stdout);
        total.withoutFinish += a.withoutFinish;
        total.beforeStart += a.beforeStart;
        total.punchesDoubled += a.punchesDoubled;
        total.runnersShifted += a.runnersShifted;
        stopsDone += stops;
        runsDone += ok;
        Database::closeAll(folder);
    }
    std::printf("runs: %d (%d ran through), immediate stops: %d, runners: %d, seed %u, %.1f s\n", o.runs, runsDone,
                stopsDone, o.runs * o.runners, o.seed, clock.elapsed() / 1000.0);
    std::printf("runners without finish: %d, records before start: %d, punches doubled: %d, runners shifted: %d\n",
                total.withoutFinish, total.beforeStart, total.punchesDoubled, total.runnersShifted);
    return total.clean() && runsDone == o.runs ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    for (int i = 1; i + 1 < args.size(); ++i) {
        const QString &key = args[i];
        const int value = args[i + 1].toInt();
        if (key == QLatin1String("--runs"))
            o.runs = std::max(1, value);
        else if (key == QLatin1String("--stops"))
            o.stops = std::max(0, value);
        else if (key == QLatin1String("--runners"))
            o.runners = std::max(3, value);
        else if (key == QLatin1String("--outage-ms"))
            o.outageMs = std::max(0, value);
        else if (key == QLatin1String("--seed"))
            o.seed = args[i + 1].toUInt();
        else
            continue;
        ++i;
    }
    return run(o);
}
