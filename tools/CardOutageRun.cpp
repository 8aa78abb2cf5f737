// Card readout on a database server that goes away during a card's readout
// and comes back: a server of this run's own (testing/pg-server.sh), the
// reading process (this program started again with --reader: the real
// driver, the card-entry service and the readout on the server's
// competition), and the station simulator on a pseudo-terminal playing the
// runners. While one card is being read the server is stopped, kept away for
// the given time and started again; the runners come one after the other
// (--interval-ms apart), each waits for the beep (up to --patience seconds,
// then he puts the card in again).
//
// Right after each acknowledgement the run looks on the server (a session of
// its own) whether that card is stored: one that is not was acknowledged
// before it was stored. At the end every card sent must be stored whole:
// its card in SITeiln, its punches in TeilnZeit, its finish in Teiln.
// Every runner's card must also carry his course's run time (finish less
// start) and no extra punch of the finish (code 99): a card stored against a
// course the reader could not read has neither. With --unknown-every N every
// Nth runner puts in a card nobody owns: it goes to a new reserve place
// (stored when its card is in SITeiln).
// Prints the figures; exit code 1 when a card is lost, was acknowledged
// before it was stored, or lacks its run time or has a code 99.
//
// Usage: card_outage_run [--cards N] [--outage-seconds S] [--immediate] [--patience S] [--interval-ms MS]
//                        [--unknown-every N]
#include "finish/CardEntry.h"
#include "finish/CardReadout.h"

#include "core/SIKartenTXT.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TestServer.h"
#include "tools/CardRun.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <atomic>
#include <optional>
#include <set>
#include <thread>

namespace {

const QString Folder = QStringLiteral("PXWK0001");
const std::vector<int> Controls = {31, 32, 33};

qint32 cardOf(int id) { return 500000 + id; }
// A card nobody owns, put in instead of the runner's own.
qint32 unknownCardOf(int id) { return 900000 + id; }

// ---- the reading process -------------------------------------------------

int runReader(const QString &address, const QString &device, const QString &logFile)
{
    UseRunServer(address);
    return RunCardReader(Folder, device, logFile, nullptr, [](TCardReadout &readout) {
        readout.OnWaiting = [](const TControlCard &card, const TCardEntryResult &) {
            std::printf("waiting %d\n", card.CardNumber);
            std::fflush(stdout);
        };
    });
}

// ---- the run ---------------------------------------------------------------

struct Options
{
    int cards = 60;
    int outageSeconds = 10;
    bool immediate = false;
    int patienceSeconds = 60;
    int intervalMs = 300;   // from one runner taking his card out to the next putting his in
    int unknownEvery = 0;   // every Nth card is one nobody owns; 0: none
    bool unknown(int id) const { return unknownEvery > 0 && id % unknownEvery == 0; }
};

// Whether the card of runner id is stored whole; nullopt while the server
// cannot be asked.
// An unknown card: on a reserve place, stored when its card is in SITeiln.
std::optional<bool> storedWhole(int id, bool unknown)
{
    try {
        Table si(Folder, "SITeiln"), zeit(Folder, "TeilnZeit"), teiln(Folder, "Teiln");
        for (Table *t : {&si, &zeit, &teiln})
            t->open();
        if (unknown)
            return si.locate("SIKartenNr", unknownCardOf(id));
        return CardStoredWhole(si, zeit, teiln, id, cardOf(id), Controls);
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}

// Asks until the server answers (it may be away for a while).
bool storedWholeWaiting(int id, bool unknown)
{
    for (;;) {
        if (const std::optional<bool> s = storedWhole(id, unknown))
            return *s;
        QThread::msleep(250);
    }
}

// What the runners' rows hold once the server stays: runners without their
// course's run time (Zeit1 none or not finish less start) and the punches of
// code 99 (the finish taken for an extra punch) in TeilnZeit.
struct RunTimes
{
    QList<int> withoutRunTime;
    int finishPunches = 0;
};
RunTimes runTimes(const Options &o)
{
    for (;;) {
        try {
            RunTimes r;
            Table teiln(Folder, "Teiln"), zeit(Folder, "TeilnZeit");
            teiln.open();
            zeit.open();
            for (int id = 1; id <= o.cards; ++id) {
                if (o.unknown(id))
                    continue;
                if (!teiln.locate("IdNr", id)) {
                    r.withoutRunTime << id;
                    continue;
                }
                const TWKZeit start = teiln.fieldByName("Start1").asInteger();
                const TWKZeit finish = teiln.fieldByName("Ziel1").asInteger();
                const Field &run = teiln.fieldByName("Zeit1");
                if (run.isNull() || run.asInteger() >= WKZeitNone || finish >= WKZeitNone
                    || run.asInteger() != finish - start)
                    r.withoutRunTime << id;
            }
            for (zeit.first(); !zeit.eof(); zeit.next())
                for (int i = 1; i <= 50; ++i) {
                    const Field &code = zeit.fieldByName(QString("CodeNr%1").arg(i));
                    if (!code.isNull() && code.asInteger() == 99)
                        ++r.finishPunches;
                }
            return r;
        } catch (const DatabaseError &) {
            QThread::msleep(250);
        }
    }
}

int run(const Options &o, const QString &self)
{
    const std::unique_ptr<OwnTestServer> own = StartRunServer();
    if (!own)
        return 2;
    OwnTestServer &server = *own;
    UseRunServer(server.address());
    QTemporaryDir temp;
    const QString logFile = temp.filePath("silog0001.sid");
    MakeCardRunCompetition(Folder, {o.cards, Controls, 1, cardOf});

    SIStationSimulator station;
    if (!station.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    CardReaderProcess reader(self, {"--reader", server.address(), station.devicePath(), logFile},
                             station.devicePath());
    if (!reader.start()) {
        std::fprintf(stderr, "the reading process did not start: %s\n", reader.firstLine().constData());
        return 2;
    }

    // The server's stop begins as the card of a third of the way goes in;
    // the runners go on coming meanwhile, each waiting for his beep.
    const int outageCard = std::max(1, o.cards / 3);
    QRandomGenerator random(20261213);
    QElapsedTimer clock;
    clock.start();
    RunServerOutage serverOutage(server, clock);
    const auto &haltBegan = serverOutage.haltBegan, &haltDone = serverOutage.haltDone,
               &resumeBegan = serverOutage.resumeBegan, &resumeDone = serverOutage.resumeDone;
    std::thread outage;
    struct Read
    {
        int id;
        qint64 insertedAt, ackedAt;   // ms of the run; ackedAt -1: none
    };
    QList<Read> reads;
    int ackedBeforeStored = 0, gaveUp = 0;
    QList<int> earlyAcks, checkedLater;
    for (int id = 1; id <= o.cards; ++id) {
        bool acknowledged = false;
        for (int attempt = 0; attempt < 3 && !acknowledged; ++attempt) {
            if (id == outageCard && attempt == 0) {
                outage = std::thread([&] { serverOutage.Run(o.immediate, o.outageSeconds); });
                QThread::msleep(random.bounded(0, 30));
            }
            const int acksBefore = station.ackCount();
            Read r{id, clock.elapsed(), -1};
            InsertRunnerCard(station, false, o.unknown(id) ? unknownCardOf(id) : cardOf(id), RunnerPunches(id, Controls));
            while (station.ackCount() == acksBefore && clock.elapsed() - r.insertedAt < qint64(o.patienceSeconds) * 1000)
                QThread::msleep(2);
            acknowledged = station.ackCount() > acksBefore;
            if (acknowledged) {
                r.ackedAt = clock.elapsed();
                // Put in after the server was down and answered before it was
                // started again: it cannot have been stored.
                const bool whileDown = haltDone >= 0 && r.insertedAt >= haltDone
                                       && (resumeBegan < 0 || r.ackedAt < resumeBegan);
                // At once: the beep may only come for a stored card. While the
                // server cannot be asked, it is asked when it is back.
                const std::optional<bool> stored = storedWhole(id, o.unknown(id));
                if (!stored)
                    checkedLater << id;
                if (whileDown || (stored && !*stored)) {
                    ++ackedBeforeStored;
                    earlyAcks << id;
                }
            }
            reads << r;
            station.removeCard();
            // The next runner steps up.
            QThread::msleep(o.intervalMs);
        }
        if (!acknowledged)
            ++gaveUp;
    }
    if (outage.joinable())
        outage.join();
    QThread::msleep(300);
    reader.stop();
    if (!serverOutage.ok) {
        std::fprintf(stderr, "the server could not be stopped or started again\n");
        return 2;
    }

    for (int id : checkedLater)
        if (!storedWholeWaiting(id, o.unknown(id)) && !earlyAcks.contains(id)) {
            ++ackedBeforeStored;
            earlyAcks << id;
        }
    std::set<qint32> acked;
    for (qint32 card : station.ackedCards())
        if (card > 0)
            acked.insert(card);
    int stored = 0;
    QList<int> lost;
    for (int id = 1; id <= o.cards; ++id) {
        if (storedWholeWaiting(id, o.unknown(id)))
            ++stored;
        else
            lost << id;
    }
    // The cards that went in while the server was away.
    int duringOutage = 0, answeredWhileAway = 0;
    qint64 longestWait = 0;
    for (const Read &r : reads) {
        if (r.insertedAt < haltBegan || r.insertedAt > resumeDone)
            continue;
        ++duringOutage;
        if (r.ackedAt >= 0 && r.ackedAt < resumeDone)
            ++answeredWhileAway;
        if (r.ackedAt >= 0)
            longestWait = std::max(longestWait, r.ackedAt - r.insertedAt);
    }
    const qint64 logged = QFileInfo(logFile).size() / SILogRecordSize;
    std::printf("card_outage_run: server stopped (%s) as card %d went in: stop %.1f s, away %.1f s in all "
                "(from the stop's start to the end of the new start); run %.1f s\n",
                o.immediate ? "immediate" : "fast", cardOf(outageCard), (haltDone - haltBegan) / 1000.0,
                (resumeDone - haltBegan) / 1000.0, clock.elapsed() / 1000.0);
    std::printf("cards sent: %d (%d insertions), acknowledged: %d, stored: %d, lost: %d, "
                "acknowledged before stored: %d, never acknowledged: %d, card log records: %lld\n",
                o.cards, int(reads.size()), int(acked.size()), stored, int(lost.size()), ackedBeforeStored, gaveUp,
                static_cast<long long>(logged));
    std::printf("cards put in while the server was away: %d, answered before it was back: %d, longest wait for "
                "the beep %.1f s; %d attempts of the reader found the database away and kept the card\n",
                duringOutage, answeredWhileAway, longestWait / 1000.0, int(reader.output().count("waiting ")));
    const RunTimes times = runTimes(o);
    const int runners = o.unknownEvery > 0 ? o.cards - o.cards / o.unknownEvery : o.cards;
    std::printf("runners' cards: %d, with their course's run time: %d, code-99 punches: %d; reserve places made: %d\n",
                runners, runners - int(times.withoutRunTime.size()), times.finishPunches, o.cards - runners);
    for (int id : times.withoutRunTime.mid(0, 20))
        std::printf("  without its course's run time: card %d\n", cardOf(id));
    for (int id : lost.mid(0, 20))
        std::printf("  lost: card %d\n", cardOf(id));
    for (int id : earlyAcks.mid(0, 20))
        std::printf("  acknowledged before stored: card %d\n", cardOf(id));
    Database::closeAll(Folder);
    return lost.isEmpty() && ackedBeforeStored == 0 && int(acked.size()) == o.cards && times.withoutRunTime.isEmpty()
                   && times.finishPunches == 0
               ? 0
               : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--reader"))
        return runReader(args[2], args[3], args[4]);
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &key = args[i];
        const QString value = args.value(i + 1);
        if (key == "--immediate") {
            o.immediate = true;
            continue;
        }
        if (key == "--cards")
            o.cards = std::max(3, value.toInt());
        else if (key == "--outage-seconds")
            o.outageSeconds = std::max(1, value.toInt());
        else if (key == "--patience")
            o.patienceSeconds = std::max(1, value.toInt());
        else if (key == "--interval-ms")
            o.intervalMs = std::max(1, value.toInt());
        else if (key == "--unknown-every")
            o.unknownEvery = std::max(0, value.toInt());
        ++i;
    }
    return run(o, QCoreApplication::applicationFilePath());
}
