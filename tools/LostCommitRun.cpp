// PC-clock presses whose COMMIT answer is lost: a server of this run's own
// (testing/pg-server.sh) behind a proxy (testing/CommitCutProxy.h) that lets
// the server do each press's COMMIT and then breaks the connection before the
// answer comes back. The feed of the PC clock (its file, its tokens, its
// retry when the server answers again) stores every press; at the end the
// run counts each press's records in the journal.
// Prints "presses stored once each: N of M"; exit code 1 when a press is
// missing or stored more than once.
//
// Usage: lost_commit_run [--presses N]
#include "core/TableDefs.h"
#include "finish/FinishFeed.h"

#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

const QString Folder = QStringLiteral("PXWK0001");
constexpr TWKZeit Zero = 10 * WKZeitHour;

int run(int presses)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    CommitCutProxy proxy(server.address());
    if (!proxy.ok()) {
        std::fprintf(stderr, "no proxy\n");
        return 2;
    }
    ServerSettings s = ServerSettings::fromServerName(proxy.address(), QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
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
        feed.Rule = [&](const TFeedItem &item) { return StoreClockTime(punches, item); };
        feed.Keep(home.filePath("clock.pxq"));
        for (int nr = 1; nr <= presses; ++nr) {
            proxy.armCut();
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
    std::printf("commit answers lost: %d\n", proxy.cuts());
    std::printf("presses stored once each: %d of %d (more than once: %d, not stored: %d), %.1f s\n", once, presses,
                twice, lost, clock.elapsed() / 1000.0);
    Database::closeAll(Folder);
    return once == presses && waited == presses ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int presses = 50;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--presses"))
            presses = std::max(1, args[++i].toInt());
    return run(presses);
}
