// Speed of recomputing times and placings and of checking the stored punches
// against the cards on a big event (300 categories with their own courses of
// 15 controls, 20,000 participants with stored punches and a stored card each),
// each figure beside the same work done straight on SQLite on the same file:
// narrow SELECTs, the computation in memory, UPDATE of the changed rows only,
// one transaction, synchronous=EXTRA. Warm figures are the best of five calls
// in this process after one to warm up; first calls the best of five fresh
// processes of this program (`times_bench --child WORK FOLDER`). The best, not
// the median: on a machine shared with other work the median measures the
// others' load as much as this program. Prints the figures; not a test.
#include "core/PXWKZeiten.h"
#include "core/Placings.h"
#include "core/SITimeCheck.h"
#include "core/Ranking.h"
#include "core/SIKartenDB.h"
#include "core/TableDefs.h"
#include "core/TeilnZeitSatz.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "tools/BenchSql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace {
// BENCH_SMALL set: a tenth of the event (the same category size), small enough
// to run under a profiler such as callgrind.
const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
// Controls per course, with codes 31 to 45 in order; every runner punches all of them.
constexpr int Controls = 15;
// Posts timed by the post work; its figures are divided by this.
constexpr int Posts = 50;

// The time checks compare with the cards as read under these settings: every
// punch from the card, times counted from midnight.
TSICheckSettings checkSettings()
{
    // Both fill and the check use these settings, so the cards written are read back under the
    // same zero date and time.
    TSICheckSettings s;
    s.clockTime = false;
    s.zeroTime = 0;
    s.zeroDate = QDate(2026, 12, 13);
    s.readSplitTimes = true;
    s.readFinishTime = true;
    return s;
}
// Builds an empty card record for runner id under those settings. fill adds a card number and
// punches, and straightCheck builds one with id -1 and refills it for each card row.
TDBSITeilnSatz cardOf(int id)
{
    const TSICheckSettings s = checkSettings();
    return TDBSITeilnSatz(id, 0, s.zeroDate, s.zeroTime, s.clockTime, s.card);
}

// Runners repeat the same 500 starts, 600 apart; ids 500 and 1000 share the first at 360000.
int startOf(int id) { return 360000 + (id % 500) * 600; }
// Id 501: start 360600, control 3 at 360600 + 3600 + 16 = 364216. The id % 97 term spreads apart
// runners who share a start.
int punchTime(int id, int control) { return startOf(id) + control * 1200 + id % 97; }

void fill(const QString &db)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), bahnen(db, "Bahnen"), bahnTeil(db, "BahnTeil"), bahnPosten(db, "BahnPosten"),
        teiln(db, "Teiln"), teilnZeit(db, "TeilnZeit"), siTeiln(db, "SITeiln");
    for (Table *t : {&kat, &bahnen, &bahnTeil, &bahnPosten, &teiln, &teilnZeit, &siTeiln})
        t->open();
    // Category k runs course k, which has one part of 15 controls; all categories share first
    // start 360000 and start type 1.
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("BahnNr1", k);
        kat.setValue("StartZ11", 360000);
        kat.setValue("StartTyp1", 1);
        kat.post();
        bahnen.append();
        bahnen.setValue("BahnNr", k);
        bahnen.post();
        bahnTeil.append();
        bahnTeil.setValue("BahnNr", k);
        bahnTeil.setValue("TbNr", 1);
        bahnTeil.post();
        for (int p = 1; p <= Controls; ++p) {
            bahnPosten.append();
            bahnPosten.setValue("BahnNr", k);
            bahnPosten.setValue("TbNr", 1);
            bahnPosten.setValue("PNr", p);
            bahnPosten.setValue("CodeNr", 30 + p);
            bahnPosten.post();
        }
    }
    // Runners are dealt round-robin over the categories. Each TeilnZeit row holds the course's 15
    // codes in order with their punch times.
    for (int id = 1; id <= Participants; ++id) {
        const int start = startOf(id);
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("KatNr", 1 + id % Categories);
        teiln.setValue("Name", QString("Name %1").arg(id));
        teiln.setValue("Start1", start);
        teiln.post();
        teilnZeit.append();
        teilnZeit.setValue("TeilnIdNr", id);
        for (int p = 1; p <= Controls; ++p) {
            teilnZeit.setValue(QString("CodeNr%1").arg(p), 30 + p);
            teilnZeit.setValue(QString("Zeit%1").arg(p), punchTime(id, p));
        }
        teilnZeit.post();
    }
    tx.commit();
    // The cards, read as they were stored. The table component is opened
    // anew now and then: it keeps every record it appended, and the bench's
    // peak memory is a figure of its own.
    for (Table *t : {&kat, &bahnen, &bahnTeil, &bahnPosten, &teiln, &teilnZeit})
        t->close();
    Transaction cards(d);
    for (int id = 1; id <= Participants; ++id) {
        if (id % 2000 == 0) {
            siTeiln.close();
            siTeiln.open();
        }
        // The card carries the same codes and times as the stored punches, which is the "every
        // card agrees" state the check work measures.
        TDBSITeilnSatz card = cardOf(id);
        card.CardNumber = 100000 + id;
        for (int p = 1; p <= Controls; ++p)
            card.Punches.Add(quint16(30 + p), punchTime(id, p));
        card.WriteToTable(siTeiln);
    }
    cards.commit();
}

// ---- the same work straight on SQLite -------------------------------------


std::optional<qint64> opt(sqlite3_stmt *s, int c)
{
    // NULL becomes nullopt, so a missing start time or type stays distinct from 0.
    if (sqlite3_column_type(s, c) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(s, c);
}
// NULL reads as 0.
qint64 num(sqlite3_stmt *s, int c) { return sqlite3_column_int64(s, c); }

// Recomputes finish, start and run time of every runner from the stored punches in one write
// transaction, and answers the number of rows updated.
int straightRecalc(Sql &db)
{
    // BEGIN IMMEDIATE takes the write lock before the reads, so no other writer can change rows
    // between read and UPDATE.
    db.exec("BEGIN IMMEDIATE");
    struct Kat
    {
        qint64 katNr, bahnNr;
        std::optional<qint64> startZ1, startTyp;
    };
    std::vector<Kat> kats;
    db.select("SELECT KatNr, BahnNr1, StartZ11, StartTyp1 FROM Kat ORDER BY KatNr", [&](sqlite3_stmt *s) {
        kats.push_back({num(s, 0), num(s, 1), opt(s, 2), opt(s, 3)});
    });
    std::unordered_map<qint64, std::pair<std::optional<qint64>, std::optional<qint64>>> bahnen;
    db.select("SELECT BahnNr, StartZ11, StartTyp1 FROM Bahnen",
              [&](sqlite3_stmt *s) { bahnen.emplace(num(s, 0), std::make_pair(opt(s, 1), opt(s, 2))); });
    std::unordered_map<qint64, int> parts;
    db.select("SELECT BahnNr, count(*) FROM BahnTeil GROUP BY BahnNr",
              [&](sqlite3_stmt *s) { parts[num(s, 0)] = int(num(s, 1)); });
    std::unordered_map<qint64, TBahnZeitList> courses;
    // ORDER BY hands each course's controls to AddControl in part and control order.
    db.select("SELECT BahnNr, TbNr, PNr, CodeNr FROM BahnPosten ORDER BY BahnNr, TbNr, PNr", [&](sqlite3_stmt *s) {
        courses[num(s, 0)].AddControl(qint32(num(s, 1)), qint32(num(s, 2)), qint32(num(s, 3)));
    });
    // One code and time column pair per stored punch slot, up to MaxPairs.
    QByteArray sql = "SELECT TeilnIdNr";
    for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i)
        sql += ", CodeNr" + QByteArray::number(i) + ", Zeit" + QByteArray::number(i);
    std::vector<TTeilnZeit> pairs;
    // All runners' pairs sit in one vector. punches maps IdNr to an offset and count in it, which
    // the subspan below cuts out.
    std::unordered_map<qint64, std::pair<size_t, size_t>> punches;
    punches.reserve(size_t(Participants));
    db.select(sql + " FROM TeilnZeit", [&](sqlite3_stmt *s) {
        const size_t first = pairs.size();
        for (int i = 0; i < TTeilnZeitSatz::MaxPairs; ++i) {
            // A NULL or negative code ends the runner's list, and later slots are ignored.
            const qint64 code = sqlite3_column_type(s, 1 + 2 * i) == SQLITE_NULL ? -1 : num(s, 1 + 2 * i);
            if (code < 0)
                break;
            pairs.push_back({qint32(code), TWKZeit(num(s, 2 + 2 * i))});
        }
        punches.emplace(num(s, 0), std::make_pair(first, pairs.size() - first));
    });
    struct Runner
    {
        qint64 rid, id;
        std::optional<qint64> start;
        qint64 ziel, zeit;
    };
    std::unordered_map<qint64, std::vector<Runner>> byKat;
    // _rid is the row key the UPDATE uses; runners are grouped by KatNr.
    db.select("SELECT _rid, IdNr, KatNr, Start1, Ziel1, Zeit1 FROM Teiln", [&](sqlite3_stmt *s) {
        byKat[num(s, 2)].push_back({num(s, 0), num(s, 1), opt(s, 3), num(s, 4), num(s, 5)});
    });
    sqlite3_stmt *update = db.prepare("UPDATE Teiln SET Ziel1 = ?, Start1 = ?, Zeit1 = ?, _chg = _chg + 1 WHERE _rid = ?");
    int changed = 0;
    TTeilnZeitSatz course, times;
    for (const Kat &k : kats) {
        const auto b = bahnen.find(k.bahnNr);
        // Categories without a course, or whose course is not in Bahnen, are skipped along with
        // their runners.
        if (k.bahnNr <= 0 || b == bahnen.end())
            continue;
        // course holds what a category's runners share; times is copied from it for each runner.
        course.Reset(-1);
        course.Controls = courses[k.bahnNr];
        course.PartCount = parts[k.bahnNr];
        std::optional<qint64> massStart;
        // A start time on the course wins. It counts as a mass start only when the course's start
        // type is 0, and the category is then not consulted. Otherwise the category's time is a
        // mass start when its type is 0. A NULL type never equals 0.
        if (b->second.first && *b->second.first < WKZeitNone) {
            if (b->second.second == 0)
                massStart = b->second.first;
        } else if (k.startZ1 && *k.startZ1 < WKZeitNone && k.startTyp == 0) {
            massStart = k.startZ1;
        }
        for (const Runner &r : byKat[k.katNr]) {
            const auto p = punches.find(r.id);
            // Runners without stored punches keep their row unchanged.
            if (p == punches.end())
                continue;
            // A mass start overrides the runner's own Start1; with no start at all, WKZeitNone is
            // used.
            const TWKZeit start = massStart ? TWKZeit(*massStart) : r.start ? TWKZeit(*r.start) : WKZeitNone;
            times = course;
            times.TeilnIdNr = qint32(r.id);
            times.SetStoredPunches(std::span(pairs).subspan(p->second.first, p->second.second));
            times.AssignPunches();
            times.SetStartFinish(start, WKZeitNone);
            const TWKZeit runTime = SubWKZeit(times.Finish, start);
            // Unchanged rows are not written. A NULL Start1 never compares equal to start, so such
            // a runner is always written.
            if (r.ziel == times.Finish && r.zeit == runTime && r.start == start)
                continue;
            sqlite3_bind_int64(update, 1, times.Finish);
            sqlite3_bind_int64(update, 2, start);
            sqlite3_bind_int64(update, 3, runTime);
            sqlite3_bind_int64(update, 4, r.rid);
            db.step(update);
            ++changed;
        }
    }
    sqlite3_finalize(update);
    db.exec("COMMIT");
    return changed;
}

// Ranks each category's runners and writes only the places that differ; answers the number
// written.
int straightRank(Sql &db)
{
    db.exec("BEGIN IMMEDIATE");
    std::vector<qint64> kats;
    db.select("SELECT KatNr FROM Kat ORDER BY KatNr", [&](sqlite3_stmt *s) { kats.push_back(num(s, 0)); });
    struct Runner
    {
        qint64 rid, pl;
    };
    std::unordered_map<qint64, std::pair<std::vector<TRankRow>, std::vector<Runner>>> byKat;
    db.select("SELECT _rid, KatNr, IdNr, AKKen1, NCKen1, Zeit1, Pl1 FROM Teiln", [&](sqlite3_stmt *s) {
        auto &k = byKat[num(s, 1)];
        // The third field is true only when AKKen1 and NCKen1 are both 0.
        k.first.push_back({qint32(num(s, 2)), TWKZeit(num(s, 5)), num(s, 3) == 0 && num(s, 4) == 0});
        // Both vectors are filled in the same callback, so index i of places belongs to the runner
        // at index i here.
        k.second.push_back({num(s, 0), num(s, 6)});
    });
    sqlite3_stmt *update = db.prepare("UPDATE Teiln SET Pl1 = ?, _chg = _chg + 1 WHERE _rid = ?");
    int written = 0;
    for (qint64 katNr : kats) {
        // operator[] gives an empty pair for a category without runners, which writes nothing.
        auto &k = byKat[katNr];
        const std::vector<int> places = RankPlaces(k.first);
        for (size_t i = 0; i < places.size(); ++i) {
            if (k.second[i].pl == places[i])
                continue;
            sqlite3_bind_int64(update, 1, places[i]);
            sqlite3_bind_int64(update, 2, k.second[i].rid);
            db.step(update);
            ++written;
        }
    }
    sqlite3_finalize(update);
    db.exec("COMMIT");
    return written;
}

// The time check on a competition where every card agrees with the stored
// punches: both versions of every runner with a card built and compared,
// nothing written. Answers the number of runners whose versions differ.
int straightCheck(Sql &db)
{
    struct Course
    {
        std::optional<qint64> startZ1, startTyp;
        int parts = 0;
        TBahnZeitList controls;
    };
    std::unordered_map<qint64, Course> courses;
    db.select("SELECT BahnNr, StartZ11, StartTyp1 FROM Bahnen", [&](sqlite3_stmt *s) {
        Course &c = courses[num(s, 0)];
        c.startZ1 = opt(s, 1);
        c.startTyp = opt(s, 2);
    });
    db.select("SELECT BahnNr, count(*) FROM BahnTeil GROUP BY BahnNr",
              [&](sqlite3_stmt *s) { courses[num(s, 0)].parts = int(num(s, 1)); });
    db.select("SELECT BahnNr, TbNr, PNr, CodeNr FROM BahnPosten ORDER BY BahnNr, TbNr, PNr", [&](sqlite3_stmt *s) {
        courses[num(s, 0)].controls.AddControl(qint32(num(s, 1)), qint32(num(s, 2)), qint32(num(s, 3)));
    });
    struct Kat
    {
        qint64 bahnNr;
        std::optional<qint64> startZ1, startTyp;
    };
    std::unordered_map<qint64, Kat> kats;
    db.select("SELECT KatNr, BahnNr1, StartZ11, StartTyp1 FROM Kat",
              [&](sqlite3_stmt *s) { kats.emplace(num(s, 0), Kat{num(s, 1), opt(s, 2), opt(s, 3)}); });
    struct Runner
    {
        qint64 katNr;
        std::optional<qint64> start;
    };
    std::unordered_map<qint64, Runner> runners;
    db.select("SELECT IdNr, KatNr, Start1 FROM Teiln",
              [&](sqlite3_stmt *s) { runners.emplace(num(s, 0), Runner{num(s, 1), opt(s, 2)}); });
    QByteArray sql = "SELECT TeilnIdNr";
    for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i)
        sql += ", CodeNr" + QByteArray::number(i) + ", Zeit" + QByteArray::number(i);
    std::unordered_map<qint64, std::vector<TTeilnZeit>> punches;
    db.select(sql + " FROM TeilnZeit", [&](sqlite3_stmt *s) {
        // operator[] creates the runner's list even when its first code is NULL, so the list may
        // be empty.
        std::vector<TTeilnZeit> &pairs = punches[num(s, 0)];
        for (int i = 0; i < TTeilnZeitSatz::MaxPairs; ++i) {
            const qint64 code = sqlite3_column_type(s, 1 + 2 * i) == SQLITE_NULL ? -1 : num(s, 1 + 2 * i);
            if (code < 0)
                break;
            pairs.push_back({qint32(code), TWKZeit(num(s, 2 + 2 * i))});
        }
    });
    // Any card: codes and chip times, and the weekdays a card 6 keeps with
    // each punch (the check cannot know a card's series before it reads it).
    sql = "SELECT IdNr, SCVersion, SIStartP, SIStartTag, SIStart, SIZielP, SIZielTag, SIZiel";
    // 64 punch slots of three columns follow the eight leading columns: slot i sits at columns 8 +
    // 3i, 9 + 3i and 10 + 3i.
    for (int i = 1; i <= 64; ++i)
        sql += ", SIP" + QByteArray::number(i) + ", SITag" + QByteArray::number(i) + ", SIZeit" + QByteArray::number(i);
    // One card and two time records are reused for every row; Reinit and Reset clear them between
    // rows.
    TDBSITeilnSatz card = cardOf(-1);
    TTeilnZeitSatz fromCard, stored;
    int differ = 0;
    db.select(sql + " FROM SITeiln", [&](sqlite3_stmt *s) {
        const auto r = runners.find(num(s, 0));
        // Card rows of unknown runners are skipped and not counted.
        if (r == runners.end())
            return;
        card.Reinit();
        card.CardType = quint8(num(s, 1));
        const bool weekdays = card.IsCard6();
        TSIChipTimes chip;
        chip.Start = {quint16(num(s, 2)), weekdays ? qint32(num(s, 3)) : 0, qint32(num(s, 4))};
        chip.Finish = {quint16(num(s, 5)), weekdays ? qint32(num(s, 6)) : 0, qint32(num(s, 7))};
        // The punch list ends at the first negative code or after 64 slots.
        for (int i = 0; i < 64 && num(s, 8 + 3 * i) >= 0; ++i)
            chip.Punches.push_back(
                {quint16(num(s, 8 + 3 * i)), weekdays ? qint32(num(s, 9 + 3 * i)) : 0, qint32(num(s, 10 + 3 * i))});
        card.SetChipTimes(chip);
        const auto k = kats.find(r->second.katNr);
        // With no category, or a category whose course is missing, both records stay without
        // course controls.
        const auto c = k == kats.end() ? courses.end() : courses.find(k->second.bahnNr);
        // Every category of the bench starts its runners one by one.
        TWKZeit start = r->second.start ? TWKZeit(*r->second.start) : WKZeitNone;
        card.SetStartFinish(start, WKZeitNone);
        // Both records start from the same course, so their assignments can be compared.
        for (TTeilnZeitSatz *t : {&fromCard, &stored}) {
            t->Reset(-1);
            if (c != courses.end()) {
                t->Controls = c->second.controls;
                t->PartCount = c->second.parts;
            }
        }
        fromCard.LoadCardPunches(card);
        fromCard.AssignPunches();
        fromCard.SetStartFinish(start, WKZeitNone);
        const auto p = punches.find(r->first);
        // A runner without stored punches gets an empty span.
        stored.SetStoredPunches(p == punches.end() ? std::span<const TTeilnZeit>() : std::span(p->second));
        stored.AssignPunches();
        stored.SetStartFinish(start, WKZeitNone);
        // The versions count as the same only when start, finish and the counts, codes and times
        // of both the assigned controls and the extras all agree.
        bool same = fromCard.Start == stored.Start && fromCard.Finish == stored.Finish
                    && fromCard.Controls.size() == stored.Controls.size() && fromCard.Extras.size() == stored.Extras.size();
        for (size_t i = 0; same && i < fromCard.Controls.size(); ++i)
            same = fromCard.Controls[i].CodeNr == stored.Controls[i].CodeNr
                   && fromCard.Controls[i].Zeit == stored.Controls[i].Zeit;
        for (size_t i = 0; same && i < fromCard.Extras.size(); ++i)
            same = fromCard.Extras[i].CodeNr == stored.Extras[i].CodeNr && fromCard.Extras[i].Zeit == stored.Extras[i].Zeit;
        differ += same ? 0 : 1;
    });
    return differ;
}

// ---- the works measured ----------------------------------------------------

// Puts the file into the state a work starts from (not measured).
void prepare(const QString &folder, const char *sql)
{
    Sql db(folder);
    db.exec(sql);
}
// Clears every finish and run time, so a recompute has to write every runner.
const char *const AllTimesChange = "UPDATE Teiln SET Ziel1 = NULL, Zeit1 = NULL, _chg = _chg + 1";
// Sets every place to -1, the "all places new" state of the works that use it.
const char *const AllPlacesChange = "UPDATE Teiln SET Pl1 = -1, _chg = _chg + 1";

double cpuMs()
{
    // Processor time of the whole process, all threads included, from CLOCK_PROCESS_CPUTIME_ID.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The processor time of the last part measured. Beside the wall time: on a
// machine busy with other work the wall time varies with their load, the
// processor time much less (it leaves out waiting for the disk, though).
double lastCpuMs = 0;

// Milliseconds since construction.
struct Clock
{
    QElapsedTimer timer;
    double cpuStart = cpuMs();
    Clock() { timer.start(); }
    // Also stores the processor time since construction in lastCpuMs. Callers read lastCpuMs right
    // after the work returns, so the work's last ms() call sets the figure.
    double ms() const
    {
        lastCpuMs = cpuMs() - cpuStart;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

// A work answers the milliseconds of the part measured: what a caller has at
// hand already (its open tables, its connection) is set up before.
using Measured = std::function<double(const QString &)>;
// Where prepare is null, the order in works() matters: such a work starts from the state the
// previous one left.
struct Work
{
    const char *name;
    const char *title;
    const char *prepare;   // null: the state the previous work left
    Measured ours, straight;
};

// The tables are opened before the clock starts, as a caller would already have them. withTimes
// chooses CalcPlacings, otherwise StorePlacings.
double oursPlacings(const QString &db, bool withTimes)
{
    Table kat(db, "Kat"), teiln(db, "Teiln");
    kat.open();
    teiln.open();
    Clock c;
    withTimes ? CalcPlacings(kat, teiln, 1) : StorePlacings(kat, teiln, 1);
    return c.ms();
}

// The connection is opened before the clock, as in oursPlacings; straightRank runs after
// straightRecalc when times are included.
double straightPlacings(const QString &folder, bool withTimes)
{
    Sql db(folder);
    Clock c;
    if (withTimes)
        straightRecalc(db);
    straightRank(db);
    return c.ms();
}

// Walks the first 50 records in table order and raises each Ziel1 by 1, each with its own post.
double onePost(const QString &db)
{
    Table teiln(db, "Teiln");
    teiln.open();
    teiln.first();
    Clock c;
    for (int i = 0; i < Posts; ++i, teiln.next()) {
        teiln.edit();
        teiln.setValue("Ziel1", teiln.fieldByName("Ziel1").asInteger() + 1);
        teiln.post();
    }
    return c.ms();
}

// The same change in SQL: each row is read by _rid, and its UPDATE matches only while _chg still
// holds the value read. Unlike onePost, choosing the rows is inside the timed part.
double straightPost(const QString &folder)
{
    Sql db(folder);
    Clock c;
    std::vector<std::pair<qint64, qint64>> rows;
    db.select("SELECT _rid, _chg FROM Teiln ORDER BY _rid LIMIT " + QByteArray::number(Posts),
              [&](sqlite3_stmt *s) { rows.emplace_back(num(s, 0), num(s, 1)); });
    sqlite3_stmt *read = db.prepare("SELECT Ziel1, _chg FROM Teiln WHERE _rid = ?");
    sqlite3_stmt *update = db.prepare("UPDATE Teiln SET Ziel1 = ?, _chg = _chg + 1 WHERE _rid = ? AND _chg = ?");
    for (const auto &r : rows) {
        sqlite3_bind_int64(read, 1, r.first);
        sqlite3_step(read);
        const qint64 ziel = num(read, 0), chg = num(read, 1);
        sqlite3_reset(read);
        sqlite3_bind_int64(update, 1, ziel + 1);
        sqlite3_bind_int64(update, 2, r.first);
        sqlite3_bind_int64(update, 3, chg);
        db.step(update);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(update);
    return c.ms();
}

const std::vector<Work> &works()
{
    // Static, so workNamed in a child finds the same entries as the parent. placings-none has no
    // prepare and follows placings, so it finds every place already right.
    static const std::vector<Work> list = {
        {"placings", "CalcPlacings (with RecalcTimes), all places new", AllPlacesChange,
         [](const QString &db) { return oursPlacings(db, true); },
         [](const QString &db) { return straightPlacings(db, true); }},
        {"placings-none", "CalcPlacings, nothing to write", nullptr,
         [](const QString &db) { return oursPlacings(db, true); },
         [](const QString &db) { return straightPlacings(db, true); }},
        // Nothing of the competition open beforehand: the call opens what it needs.
        {"recalc", "RecalcTimes, every runner changes", AllTimesChange,
         [](const QString &db) {
             Clock c;
             // RecalcTimes opens what it needs inside the timed part.
             RecalcTimes(db, 1);
             return c.ms();
         },
         [](const QString &f) {
             Clock c;
             Sql db(f);
             straightRecalc(db);
             return c.ms();
         }},
        {"rank", "ranking step alone, all places new", AllPlacesChange,
         [](const QString &db) { return oursPlacings(db, false); },
         [](const QString &db) { return straightPlacings(db, false); }},
        {"check", "time checks, every card agrees", nullptr,
         [](const QString &db) {
             Clock c;
             CheckSITimes(db, 1, checkSettings());
             return c.ms();
         },
         [](const QString &f) {
             Clock c;
             Sql db(f);
             // A non-zero count of differing runners goes to stderr, and the time is still
             // returned.
             if (const int differ = straightCheck(db))
                 std::fprintf(stderr, "%d cards differ from the stored punches\n", differ);
             return c.ms();
         }},
        {"post", "one post (mean of 50)", nullptr, onePost, straightPost},
    };
    return list;
}

// Null for an unknown name.
const Work *workNamed(const QString &name)
{
    for (const Work &w : works())
        if (name == w.name)
            return &w;
    return nullptr;
}


double best(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// From the kernel's high-water mark of this process image (getrusage would
// report the parent's for a child started by fork and exec).
long peakRssKb()
{
    // Reads the VmHWM line: "VmHWM:  123456 kB" gives 123456. Returns 0 when the file or the line
    // is missing.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Wall and processor milliseconds and peak RSS in kB, as the child printed them.
struct ChildResult
{
    double wall, cpu;
    long rssKb;
};
// Runs the work in a fresh process of this program; answers its times and peak memory.
ChildResult inFreshProcess(const Work &w, bool straight, const QString &db)
{
    QProcess child;
    // The child gets name:straight or name:ours and the folder. It must print exactly three
    // fields, or the parent ends with code 2.
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", QString(w.name) + (straight ? ":straight" : ":ours"), db});
    // No timeout.
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3) {
        std::fprintf(stderr, "child %s failed\n", w.name);
        std::exit(2);
    }
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toLong()};
}

int runChild(const QString &what, const QString &db)
{
    const Work *w = workNamed(what.section(':', 0, 0));
    if (!w)
        return 2;
    // Anything after the first colon other than straight runs ours.
    const bool straight = what.section(':', 1) == "straight";
    const double ms = (straight ? w->straight : w->ours)(db);
    // The three space-separated fields that inFreshProcess splits.
    std::printf("%.3f %.3f %ld\n", ms, lastCpuMs, peakRssKb());
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // Child mode is checked first and needs exactly three arguments with --child first.
    if (argc == 4 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    // BENCH_DIR names a folder to keep the competition in (filled when it
    // holds none), e.g. to run one child under a profiler afterwards.
    QTemporaryDir dir;
    const QString db = qEnvironmentVariableIsSet("BENCH_DIR") ? qEnvironmentVariable("BENCH_DIR") : dir.path();
    // Filled only when the folder holds no competition, so a kept BENCH_DIR is reused as it is.
    if (!Database::exists(db)) {
        Clock c;
        fill(db);
        std::printf("filling the competition: %.0f ms, peak RSS %ld MB\n", c.ms(), peakRssKb() / 1024);
    }
    // Connections are closed before any work runs.
    Database::closeAll(db);
    constexpr int Runs = 5;
    long childRss = 0;
    std::printf("\nwall time, and processor time in brackets (ms; one post: per post)\n");
    std::printf("%-46s %16s %16s %12s | %16s %16s %12s\n", "work", "ours warm", "straight", "ratio", "ours 1st call",
                "straight 1st", "ratio");
    for (const Work &w : works()) {
        // The post figures are per post: divided by 50.
        const double per = std::string(w.name) == "post" ? Posts : 1;
        using Figure = std::pair<double, double>;   // best wall, best processor time
        auto measureWarm = [&](const Measured &f) {
            std::vector<double> wall, cpu;
            // Runs + 1 calls, each after prepare, so every call starts from the same state.
            for (int i = 0; i <= Runs; ++i) {
                if (w.prepare)
                    prepare(db, w.prepare);
                const double ms = f(db);
                if (i > 0) {   // the first call of the process warms up
                    wall.push_back(ms / per);
                    cpu.push_back(lastCpuMs / per);
                }
            }
            return Figure(best(wall), best(cpu));
        };
        auto measureFirst = [&](bool straight) {
            std::vector<double> wall, cpu;
            // No warm-up here: each call is a new process, and all five are kept.
            for (int i = 0; i < Runs; ++i) {
                if (w.prepare)
                    prepare(db, w.prepare);
                const ChildResult r = inFreshProcess(w, straight, db);
                childRss = std::max(childRss, r.rssKb);
                wall.push_back(r.wall / per);
                cpu.push_back(r.cpu / per);
            }
            return Figure(best(wall), best(cpu));
        };
        // Warm runs come first, then the child runs, all on the same file; prepare resets the
        // state before each.
        const Figure oursWarm = measureWarm(w.ours), straightWarm = measureWarm(w.straight);
        const Figure oursFirst = measureFirst(false), straightFirst = measureFirst(true);
        auto cell = [](const Figure &f) { return QString::asprintf("%7.2f (%6.2f)", f.first, f.second); };
        // Ours over straight, for wall time and for processor time; a value above 1 means ours
        // took longer.
        auto ratio = [](const Figure &a, const Figure &b) {
            return QString::asprintf("%4.2f (%4.2f)", a.first / b.first, a.second / b.second);
        };
        std::printf("%-46s %16s %16s %12s | %16s %16s %12s\n", w.title, qPrintable(cell(oursWarm)),
                    qPrintable(cell(straightWarm)), qPrintable(ratio(oursWarm, straightWarm)), qPrintable(cell(oursFirst)),
                    qPrintable(cell(straightFirst)), qPrintable(ratio(oursFirst, straightFirst)));
        // Flushes so each line appears while the next work runs.
        std::fflush(stdout);
    }
    // MB by integer division of kB by 1024.
    std::printf("\npeak RSS: this process %ld MB, largest child %ld MB\n", peakRssKb() / 1024, childRss / 1024);
    return 0;
}
