// What a power cut leaves of what the program acknowledged: the program's
// press path (the PC clock's feed, its file kept beside the competition as
// the window keeps it) or card path (the card entry of a finish workstation)
// writes into a competition and prints "ack N" the moment item N is
// acknowledged (a press stored, a card the station would be told of). The
// script scripts/power-cut-test.sh runs it on an ext4 image, copies the
// image at a moment after an acknowledgement (the disk as it is at a cut:
// what the file system has not written yet is not in the copy), mounts the
// copy and counts here what of the acknowledged items is there.
//
//   power_cut_run make presses|cards <folder> <runners>
//   power_cut_run presses <folder> <feeds> <count> <interval-ms>
//   power_cut_run cards <folder> <log> <count> <interval-ms>
//   power_cut_run count presses|cards <folder> <feeds> <acknowledged>
//
// presses and cards print "ack N" and then wait to be killed. count stores
// first what the feed's file kept (as the next start does), then prints
// "acknowledged A, present P, lost L"; exit code 1 when L is not 0.
#include "tools/CardRun.h"
#include "tools/ChipRun.h"

#include "core/WKZeit.h"
#include "devices/SIDecode.h"
#include "finish/CardEntry.h"
#include "finish/FinishFeed.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

const std::vector<int> Controls{31, 32, 100};
constexpr qint32 CardBase = 500000;

void acknowledged(int n)
{
    std::printf("ack %d\n", n);
    std::fflush(stdout);
}

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        QThread::sleep(60);
}

// The PC clock's feed as the finish window has it: kept in the feed file
// below `feeds`, stored into the competition in `folder`.
struct ClockOnFile
{
    ClockOnFile(const QString &folder, const QString &feeds) : journal(folder), punches(journal, chiprun::Zero)
    {
        clock.Rule = StoreClockTime;
        clock.Punches = &punches;
        clock.Keep(feeds + QStringLiteral("/clock.pxq"));
    }
    TFinishJournal journal;
    TFinishPunches punches;
    TFinishFeed clock;
};

int presses(const QString &folder, const QString &feeds, int count, int intervalMs)
{
    ClockOnFile run(folder, feeds);
    TFinishFeed &clock = run.clock;
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            QThread::msleep(intervalMs);
        const TPunchOutcome o = clock.Push(chiprun::press(n));
        if (o.result == TPunchResult::Failed) {
            std::fprintf(stderr, "press %d not stored: %s\n", n, qPrintable(o.error));
            return 2;
        }
        acknowledged(n);
    }
    waitToBeKilled();
}

TControlCard cardOf(int id)
{
    TControlCard card;
    card.CardType = 6;
    card.CardNumber = CardBase + id;
    card.Valid = true;
    card.StartPunch = card.ClearPunch = card.CheckPunch = card.LastPunch = card.FinishPunch =
        TSIPunch{0, -1, WKZeitNone};
    const std::vector<CardRunPunch> punches = RunnerPunches(id, Controls);
    card.PunchCount = int(punches.size());
    for (size_t k = 0; k < punches.size(); ++k)
        card.Punches[k] = TSIPunch{quint16(punches[k].code), 0, punches[k].seconds * 10};
    return card;
}

int cards(const QString &folder, const QString &log, int count, int intervalMs)
{
    TCardEntry entry(folder, QString(), CardRunEntrySettings(log), nullptr);
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            QThread::msleep(intervalMs);
        const TCardEntryResult r = entry.Enter(cardOf(n));
        if (!r.Acknowledge()) {
            std::fprintf(stderr, "card of runner %d not stored: %s\n", n, qPrintable(r.error));
            return 2;
        }
        acknowledged(n);
    }
    waitToBeKilled();
}

int count(bool ofPresses, const QString &folder, const QString &feeds, int acked)
{
    int present = 0;
    if (ofPresses) {
        // What the file kept is stored as the next start stores it.
        {
            ClockOnFile run(folder, feeds);
            TFinishFeed &clock = run.clock;
            for (int before = -1; clock.Count() > 0 && clock.Count() != before;) {
                before = clock.Count();
                clock.Work();
            }
            if (clock.Count() > 0)
                std::fprintf(stderr, "%d kept presses could not be stored\n", clock.Count());
        }
        std::vector<bool> there(size_t(acked) + 1, false);
        Table log(folder, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next()) {
            const TWKZeit zeit = TFinishJournal::RecordOf(log).zeit;
            for (int n = 1; n <= acked; ++n)
                if (zeit == chiprun::pressTime(n))
                    there[size_t(n)] = true;
        }
        for (int n = 1; n <= acked; ++n)
            present += there[size_t(n)];
    } else {
        Table siTeiln(folder, QStringLiteral("SITeiln"));
        siTeiln.open();
        for (int n = 1; n <= acked; ++n)
            present += siTeiln.locate(QStringLiteral("IdNr"), n)
                       && siTeiln.fieldByName(QStringLiteral("SIKartenNr")).asInteger() == CardBase + n;
    }
    Database::closeAll(folder);
    std::printf("acknowledged %d, present %d, lost %d\n", acked, present, acked - present);
    return present == acked ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: power_cut_run make presses|cards <folder> <runners>\n"
                         "       power_cut_run presses <folder> <feeds> <count> <interval-ms>\n"
                         "       power_cut_run cards <folder> <log> <count> <interval-ms>\n"
                         "       power_cut_run count presses|cards <folder> <feeds> <acknowledged>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString mode = a.value(1);
    if (mode == QLatin1String("make") && a.size() == 5) {
        const int runners = a[4].toInt();
        if (a[2] == QLatin1String("presses"))
            chiprun::makeCompetition(a[3], runners);
        else
            MakeCardRunCompetition(a[3], {runners, Controls, 1, [](int id) { return CardBase + id; }});
        Database::closeAll(a[3]);
        return 0;
    }
    if (mode == QLatin1String("presses") && a.size() == 6)
        return presses(a[2], a[3], a[4].toInt(), a[5].toInt());
    if (mode == QLatin1String("cards") && a.size() == 6)
        return cards(a[2], a[3], a[4].toInt(), a[5].toInt());
    if (mode == QLatin1String("count") && a.size() == 6)
        return count(a[2] == QLatin1String("presses"), a[3], a[4], a[5].toInt());
    return usage();
}
