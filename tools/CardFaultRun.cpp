// Card readout at the finish under faults: a station simulator plays the
// runners putting their cards in, spoils some of the frames it sends, and
// the reading process (this program started again with --reader: the real
// driver, the card-entry service, the card log and the competition's tables
// on disk) is killed with SIGKILL at random moments and started again. A card
// the station did not acknowledge is put in again, as a runner does.
//
// At the end every card the station acknowledged must be stored whole: its
// card in SITeiln, its punches in TeilnZeit, card number and finish in
// Teiln, and a record in the card log; and nothing may be half-written: each
// runner has all three of SITeiln, TeilnZeit and a finish, or none, and the
// log is whole records only. An acknowledgement that reaches the station
// while no card is in it (the runner took it out just before) loses nothing:
// those are counted apart. Prints the figures; exit code 1 when the check
// finds anything.
//
// Usage: card_fault_run [--cards N] [--kill-percent P] [--fault-percent F] [--seed S] [--dir DIR]
#include "finish/CardEntry.h"

#include "core/SIKartenTXT.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "tools/CardRun.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <set>

namespace {

const std::vector<int> Controls = {31, 32, 33};

// What the runners and the check agree on.
bool isCard5(int id) { return id % 2 == 1; }
qint32 cardOf(int id) { return isCard5(id) ? 10000 + id : 500000 + id; }

// The runner's own card read again after a restart: yes, overwrite it.
class OwnCardQuestions : public TCardQuestions
{
public:
    int OwnerStartNo(int, qint32) override { return -1; }
    bool YesNo(const QString &, const QString &) override { return true; }
};

// ---- the reading process -------------------------------------------------

int runReader(const QString &folder, const QString &device, const QString &logFile)
{
    OwnCardQuestions questions;
    return RunCardReader(folder, device, logFile, &questions);
}

// ---- the run ---------------------------------------------------------------

struct Options
{
    int cards = 1000;
    int killPercent = 15;
    int faultPercent = 10;
    quint32 seed = 4711;
    QString dir;
};

struct Findings
{
    int acknowledged = 0;
    int toAnEmptyStation = 0; // acknowledgements that found no card in the station
    int missing = 0;
    int halfWritten = 0;
    qint64 logBytes = 0;
    QStringList notes;
};

Findings check(const QString &folder, const QString &logFile, const QList<qint32> &acked, int runners)
{
    Findings f;
    f.logBytes = QFileInfo(logFile).size();
    if (f.logBytes % SILogRecordSize != 0) {
        ++f.halfWritten;
        f.notes << QString("log of %1 bytes").arg(f.logBytes);
    }
    std::set<qint32> logged;
    {
        QFile file(logFile);
        if (file.open(QIODevice::ReadOnly)) {
            TTxtSITeilnSatz r(-1, SSMMSS, CardRunZeroDate, CardRunZeroTime, false);
            for (int n = 0; n < int(f.logBytes / SILogRecordSize); ++n) {
                r.RecNr = n;
                ReadSILogRecord(r, file);
                logged.insert(r.CardNumber);
            }
        }
    }
    Table si(folder, "SITeiln"), zeit(folder, "TeilnZeit"), teiln(folder, "Teiln");
    for (Table *t : {&si, &zeit, &teiln})
        t->open();
    for (int id = 1; id <= runners; ++id) {
        if (!teiln.locate("IdNr", id))
            continue;
        const bool card = si.locate("IdNr", id);
        const bool times = zeit.locate("TeilnIdNr", id);
        const bool finish = teiln.fieldByName("Ziel1").asInteger() < WKZeitNone;
        if (card != times || card != finish) {
            ++f.halfWritten;
            f.notes << QString("runner %1: card %2, punches %3, finish %4").arg(id).arg(card).arg(times).arg(finish);
        }
    }
    std::set<qint32> ackedSet;
    for (qint32 number : acked) {
        if (number > 0)
            ackedSet.insert(number);
        else
            ++f.toAnEmptyStation;
    }
    f.acknowledged = int(ackedSet.size());
    for (qint32 number : ackedSet) {
        const int id = number >= 500000 ? number - 500000 : number - 10000;
        const bool stored = CardStoredWhole(si, zeit, teiln, id, number, Controls) && logged.count(number);
        if (!stored) {
            ++f.missing;
            f.notes << QString("acknowledged card %1 not stored").arg(number);
        }
    }
    return f;
}

int run(const Options &o, const QString &self)
{
    QTemporaryDir temp(o.dir.isEmpty() ? QDir::tempPath() + "/card_fault_run-XXXXXX" : o.dir + "/card_fault_run-XXXXXX");
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QString folder = temp.filePath("PXWK0001");
    QDir().mkpath(folder);
    const QString logFile = temp.filePath("silog0001.sid");
    const int runners = std::max(o.cards, 2);
    MakeCardRunCompetition(folder, {runners, Controls, 1, cardOf});
    Database::release(folder);

    SIStationSimulator station;
    if (!station.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    CardReaderProcess reader(self, {"--reader", folder, station.devicePath(), logFile}, station.devicePath());
    if (!reader.start()) {
        std::fprintf(stderr, "the reading process did not start: %s\n", reader.firstLine().constData());
        return 2;
    }
    QRandomGenerator random(o.seed);
    const SIStationSimulator::Fault faults[] = {
        SIStationSimulator::Fault::WrongSum, SIStationSimulator::Fault::Garbage, SIStationSimulator::Fault::Split,
        SIStationSimulator::Fault::DoubledStx, SIStationSimulator::Fault::Truncated, SIStationSimulator::Fault::Repeat,
        SIStationSimulator::Fault::Drop};
    int reads = 0, kills = 0, injected = 0, gaveUp = 0;
    QElapsedTimer clock;
    clock.start();
    for (int id = 1; id <= o.cards; ++id) {
        bool acknowledged = false;
        for (int attempt = 0; attempt < 20 && !acknowledged; ++attempt) {
            ++reads;
            if (int(random.bounded(100)) < o.faultPercent) {
                station.pushFault(faults[random.bounded(int(std::size(faults)))]);
                ++injected;
            }
            const int acksBefore = station.ackCount();
            InsertRunnerCard(station, isCard5(id), cardOf(id), RunnerPunches(id, Controls));
            const bool killNow = int(random.bounded(100)) < o.killPercent;
            const int killAfterMs = int(random.bounded(80));
            QElapsedTimer wait;
            wait.start();
            while (station.ackCount() == acksBefore && wait.elapsed() < 3000) {
                if (killNow && wait.elapsed() >= killAfterMs)
                    break;
                QThread::msleep(1);
            }
            if (killNow) {
                reader.kill();
                station.releaseLine();
                ++kills;
            }
            acknowledged = station.ackCount() > acksBefore;
            station.removeCard();
            QThread::msleep(5);
            if (killNow && !reader.start()) {
                std::fprintf(stderr, "the reading process did not start again: %s\n", reader.firstLine().constData());
                return 2;
            }
        }
        if (!acknowledged)
            ++gaveUp;
    }
    QThread::msleep(200);
    reader.kill();

    const QList<qint32> acked = station.ackedCards();
    const Findings f = check(folder, logFile, acked, runners);
    std::printf("card_fault_run: %d cards, %d reads (%d with a spoilt frame), %d kills of the reading process, "
                "%d cards never acknowledged, %.1f s\n",
                o.cards, reads, injected, kills, gaveUp, clock.elapsed() / 1000.0);
    std::printf("acknowledged cards: %d; missing from SITeiln, TeilnZeit, Teiln or the log: %d; half-written: %d; "
                "card log %lld bytes (%lld records)\n",
                f.acknowledged, f.missing, f.halfWritten, f.logBytes, f.logBytes / SILogRecordSize);
    std::printf("acknowledgements with no card in the station (taken out just before, nothing lost): %d\n",
                f.toAnEmptyStation);
    for (const QString &note : f.notes.mid(0, 20))
        std::printf("  %s\n", qPrintable(note));
    Database::release(folder);
    return f.missing == 0 && f.halfWritten == 0 && f.acknowledged > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--reader"))
        return runReader(args[2], args[3], args[4]);
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == "--cards")
            o.cards = value.toInt();
        else if (key == "--kill-percent")
            o.killPercent = value.toInt();
        else if (key == "--fault-percent")
            o.faultPercent = value.toInt();
        else if (key == "--seed")
            o.seed = value.toUInt();
        else if (key == "--dir")
            o.dir = value;
    }
    return run(o, QCoreApplication::applicationFilePath());
}
