// What a power cut leaves of what the program acknowledged: the program's
// press path (the PC clock's feed, its file kept beside the competition as
// the window keeps it), card path (the card entry of a finish workstation),
// settings store (WK.CFG as the settings dialog stores it), back-up and
// restore (the competition's back-up dialog) write and print "ack N" the
// moment item N is acknowledged (a press stored, a card the station would be
// told of, settings said stored, a back-up or restore said done). The script
// scripts/power-cut-test.sh runs it on an ext4 image, copies the image at a
// moment after an acknowledgement (the disk as it is at a cut: what the file
// system has not written yet is not in the copy), mounts the copy and counts
// here what of the acknowledged items is there.
//
//   power_cut_run make <kind> <folder> <side> <count>
//   power_cut_run <kind> <folder> <side> <count> <interval-ms>
//   power_cut_run count <kind> <folder> <side> <acknowledged>
//
// kind: presses (side: the folder of the feed files), cards (side: the card
// log), settings, backup or restore (side: a folder of the run's own, for the
// card log and the back-ups). folder is a competition folder named PXWK0001.
// settings stores N gives the competition the name "Lauf N" and the zero
// time of N; backup N backs the competition up into its own folder N;
// restore N restores back-up N, made with its own name, runners and card log.
// The writers print "ack N" and then wait to be killed. count stores first
// what the feed's file kept (as the next start does), then prints
// "acknowledged A, present P, lost L"; exit code 1 when L is not 0.
#include "tools/CardRun.h"
#include "tools/ChipRun.h"

#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/WKZeit.h"
#include "devices/SIDecode.h"
#include "finish/CardEntry.h"
#include "finish/FinishFeed.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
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

// The settings store of the competition's settings dialog: store n names
// the competition "Lauf n" and gives it a zero time of its own.
TWKZeit zeroOf(int n) { return CardRunZeroTime + n * 60 * 10; }

void storeSettings(const QString &folder, int n)
{
    TPXWKCfg cfg;
    cfg.SetFileFolder(folder);
    cfg.Load();
    cfg.Name = QStringLiteral("Lauf %1").arg(n);
    cfg.StZT[1] = zeroOf(n);
    cfg.Save();
}

// The store the settings in folder are from: -1 when they are none of the run's.
int storedSettings(const QString &folder)
{
    TPXWKCfg cfg;
    cfg.SetFileFolder(folder);
    if (!QFileInfo(cfg.FileName).isFile())
        return -1;
    cfg.Load();
    bool ok = false;
    const int n = cfg.Name.mid(5).toInt(&ok);
    return cfg.Name.startsWith(QLatin1String("Lauf ")) && ok && cfg.ZeroTime() == zeroOf(n) ? n : -1;
}

int settings(const QString &folder, int count, int intervalMs)
{
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            QThread::msleep(intervalMs);
        try {
            storeSettings(folder, n);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "settings %d not stored: %s\n", n, e.what());
            return 2;
        }
        acknowledged(n);
    }
    waitToBeKilled();
}

// The card log of the competition and the back-ups, below side.
QString cardLogOf(const QString &side) { return side + QStringLiteral("/SILog/silog0001.sid"); }
QString backupOf(const QString &side, int n) { return side + QStringLiteral("/Backup/WK0001_%1").arg(n); }
// Back-up n of a restore run holds n + 1 card records of its own letter; the
// competition before the first restore one.
QByteArray cardLogBytes(int n) { return QByteArray(960 * (n + 1), char('a' + n % 26)); }
constexpr int RestoreRunners0 = 50;

bool writeWhole(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

void makeCompetition(const QString &folder, int runners, int settingsStore)
{
    QDir().mkpath(folder);
    MakeCardRunCompetition(folder, {runners, Controls, 1, [](int id) { return CardBase + id; }});
    Database::closeAll(folder);
    storeSettings(folder, settingsStore);
}

int runnersIn(const QString &folder)
{
    if (!Database::exists(folder))
        return -1;
    int n = -1;
    {
        Table teiln(folder, QStringLiteral("Teiln"));
        teiln.open();
        n = teiln.recordCount();
    }
    Database::closeAll(folder);
    return n;
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The back-up dialog: the folder made, the back-up taken, "done".
int backups(const QString &folder, const QString &side, int count, int intervalMs)
{
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            QThread::msleep(intervalMs);
        const QString target = backupOf(side, n);
        if (!QDir().mkdir(target)) {
            std::fprintf(stderr, "no folder %s\n", qPrintable(target));
            return 2;
        }
        const FileCopyResult r = BackupWKFolder(folder, cardLogOf(side), target, {});
        if (!r.complete) {
            std::fprintf(stderr, "back-up %d not complete: %s %s\n", n, qPrintable(r.failedFile), qPrintable(r.detail));
            return 2;
        }
        acknowledged(n);
    }
    waitToBeKilled();
}

// The restore of the back-up dialog, back-up n over the competition.
int restores(const QString &folder, const QString &side, int count, int intervalMs)
{
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            QThread::msleep(intervalMs);
        const RestoreResult r = RestoreWKFolder(backupOf(side, n), folder, cardLogOf(side), {});
        if (r.status != RestoreStatus::Done) {
            std::fprintf(stderr, "restore %d failed: %s\n", n, qPrintable(r.detail));
            return 2;
        }
        acknowledged(n);
    }
    waitToBeKilled();
}

void make(const QString &kind, const QString &folder, const QString &side, int count)
{
    if (kind == QLatin1String("presses")) {
        chiprun::makeCompetition(folder, count + 5);
        Database::closeAll(folder);
    } else if (kind == QLatin1String("cards")) {
        MakeCardRunCompetition(folder, {count + 5, Controls, 1, [](int id) { return CardBase + id; }});
        Database::closeAll(folder);
    } else if (kind == QLatin1String("settings")) {
        QDir().mkpath(folder);
        storeSettings(folder, 0);
    } else if (kind == QLatin1String("backup")) {
        makeCompetition(folder, count + 5, 0);
        writeWhole(cardLogOf(side), cardLogBytes(0));
        QDir().mkpath(side + QStringLiteral("/Backup"));
    } else {
        makeCompetition(folder, RestoreRunners0, 0);
        writeWhole(cardLogOf(side), cardLogBytes(0));
        for (int n = 1; n <= count; ++n) {
            makeCompetition(backupOf(side, n), n, n);
            writeWhole(backupOf(side, n) + '/' + BackupCardLogName(), cardLogBytes(n));
        }
    }
}

// What of the acknowledged settings stores, back-ups or restores is there.
int presentOf(const QString &kind, const QString &folder, const QString &side, int acked)
{
    if (kind == QLatin1String("settings")) {
        const int n = storedSettings(folder);
        if (n < 0)
            std::fprintf(stderr, "settings of no store\n");
        return std::min(std::max(n, 0), acked);
    }
    if (kind == QLatin1String("backup")) {
        // Each back-up whole: the runners, the settings and the card log as the competition has them.
        const int runners = runnersIn(folder);
        int present = 0;
        for (int n = 1; n <= acked; ++n) {
            const QString target = backupOf(side, n);
            const bool whole = runnersIn(target) == runners
                               && bytesOf(target + '/' + WKCfgFileName()) == bytesOf(folder + '/' + WKCfgFileName())
                               && bytesOf(target + '/' + BackupCardLogName()) == bytesOf(cardLogOf(side));
            if (!whole)
                std::fprintf(stderr, "back-up %d: runners %d, settings %s, card log %s\n", n, runnersIn(target),
                             QFileInfo::exists(target + '/' + WKCfgFileName()) ? "there" : "missing",
                             QFileInfo::exists(target + '/' + BackupCardLogName()) ? "there" : "missing");
            present += whole;
        }
        return present;
    }
    // The competition is the one of the restore it shows: its settings, runners and card log agree.
    const int n = storedSettings(folder);
    const int runners = runnersIn(folder);
    const QByteArray log = bytesOf(cardLogOf(side));
    for (const char *aside : {".restore", ".old"})
        if (QFileInfo::exists(folder + QLatin1String(aside)))
            std::fprintf(stderr, "%s%s left beside the competition\n", qPrintable(QFileInfo(folder).fileName()), aside);
    if (n < 0 || runners != (n == 0 ? RestoreRunners0 : n) || log != cardLogBytes(n)) {
        std::fprintf(stderr, "competition of settings store %d, %d runners, card log of %lld bytes\n", n, runners,
                     static_cast<long long>(log.size()));
        return 0;
    }
    return std::min(n, acked);
}

int count(const QString &kind, const QString &folder, const QString &feeds, int acked)
{
    int present = 0;
    if (kind == QLatin1String("settings") || kind == QLatin1String("backup") || kind == QLatin1String("restore")) {
        present = presentOf(kind, folder, feeds, acked);
    } else if (kind == QLatin1String("presses")) {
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
    std::fprintf(stderr, "usage: power_cut_run make <kind> <folder> <side> <count>\n"
                         "       power_cut_run <kind> <folder> <side> <count> <interval-ms>\n"
                         "       power_cut_run count <kind> <folder> <side> <acknowledged>\n"
                         "kind: presses, cards, settings, backup or restore\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString mode = a.value(1);
    const QStringList kinds{"presses", "cards", "settings", "backup", "restore"};
    if (mode == QLatin1String("make") && a.size() == 6 && kinds.contains(a[2])) {
        make(a[2], a[3], a[4], a[5].toInt());
        return 0;
    }
    if (mode == QLatin1String("count") && a.size() == 6 && kinds.contains(a[2]))
        return count(a[2], a[3], a[4], a[5].toInt());
    if (a.size() == 6) {
        const int items = a[4].toInt(), interval = a[5].toInt();
        if (mode == QLatin1String("presses"))
            return presses(a[2], a[3], items, interval);
        if (mode == QLatin1String("cards"))
            return cards(a[2], a[3], items, interval);
        if (mode == QLatin1String("settings"))
            return settings(a[2], items, interval);
        if (mode == QLatin1String("backup"))
            return backups(a[2], a[3], items, interval);
        if (mode == QLatin1String("restore"))
            return restores(a[2], a[3], items, interval);
    }
    return usage();
}
