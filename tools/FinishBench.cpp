// Speed of the finish on a big event. `finish_bench results [--runners N]`:
// the result lists of N participants (20,000 unless told, a category per 67;
// times, statuses, out-of-competition runners, runners without a finish),
// built into the report grid through the shipped layouts, beside the same
// work straight on SQLite on the same file: the categories read once, the
// runners' cells by one SELECT in the list's order, places counted as the
// rows come, the same cells formatted into the same report rows (see
// straightList()); then a round in which another workstation moves some
// finishes and each side ranks again, stores the places that changed and
// makes the list. The two run alternately in one process;
// the best of five after one to warm up (on a shared machine the median
// measures the others' load as much as this program). `finish_bench space`:
// one space press at the finish on a journal of 100,000 times, then the
// press through the real window (`finish_bench window [--runners N] [--up-to press|grid] [--pause MS]` alone,
// tools/FinishBenchWindow.cpp). After the
// result lists, the split places of every category (ten timing points a
// course, the punches of every finisher) and the IOF XML result list of all
// categories, ours alone. `finish_bench card`: one card from the driver to
// the acknowledgement (tools/FinishBenchCard.cpp). `finish_bench prot`: the
// finish reports' choice of 20,000 participants read (Fill) and renewed as
// each show of the dialog renews it (UpdateList). `finish_bench live
// [--runners N]`: the passes of the speaker and the pre-warning beside the
// same passes straight on SQLite (see live()). `finish_bench iof [--runners
// N]`: the IOF XML result list beside the same list straight on SQLite (see
// iofResults()). Prints the figures; not a test.
#include "core/ListValues.h"
#include "core/MLTranslator.h"
#include "core/Placings.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "core/TextUtil.h"
#include "core/XMLList.h"
#include "core/PXWKZeiten.h"
#include "core/WKCfg.h"
#include "core/XMLUtil.h"
#include "reports/RptValues.h"
#include "reports/TeilnExport.h"
#include "finish/FinishFeed.h"
#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"
#include "finish/ResultExport.h"
#include "finish/PrewarnList.h"
#include "finish/ResultList.h"
#include "finish/SpeakerList.h"
#include "finish/ZielProt.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "startlists/StlListen.h"
#include "tools/BenchSql.h"
#include "tools/FinishBenchCard.h"
#include "tools/FinishBenchPress.h"
#include "tools/FinishBenchWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Clubs = 200;
constexpr int Runs = 5;
constexpr int Controls = 10;

int startOf(int id) { return 36000 + (id % 400) * 300; }
// About one in twenty has a status, one in fifty runs out of competition, one
// in twenty-five has no finish (yet); equal times come up in every category.
int statusOf(int id) { return id % 20 == 7 ? 1 + id % 5 : 0; }
bool akOf(int id) { return id % 50 == 3; }
bool finishedOf(int id) { return id % 25 != 11; }
int runOf(int id) { return 18000 + (id * 37) % 9000 / 10 * 10; }

// `punches`: the timing points of the courses and the punches of the
// finishers, for the split places.
void fill(const QString &db, bool punches)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), bahnen(db, "Bahnen"), bahnTeil(db, "BahnTeil"), club(db, "Club"), teiln(db, "Teiln"),
        posten(db, "BahnPosten"), zeit(db, "TeilnZeit");
    for (Table *t : {&kat, &bahnen, &bahnTeil, &club, &teiln, &posten, &zeit})
        t->open();
    for (int c = 1; c <= Clubs; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Abk", QString("OL%1").arg(c));
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Nat", "SUI");
        club.post();
    }
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("BahnNr1", k);
        kat.setValue("StartTyp1", 1);
        kat.setValue("EtOK1", true);
        kat.post();
        bahnen.append();
        bahnen.setValue("BahnNr", k);
        bahnen.setValue("Bez", QString("Bahn %1").arg(k));
        bahnen.post();
        bahnTeil.append();
        bahnTeil.setValue("BahnNr", k);
        bahnTeil.setValue("TbNr", 1);
        bahnTeil.setValue("BahnKm", 4.5 + k % 7);
        bahnTeil.setValue("BahnHm", 100 + k % 200);
        bahnTeil.post();
        for (int p = 1; punches && p <= Controls; ++p) {
            posten.append();
            posten.setValue("BahnNr", k);
            posten.setValue("TbNr", 1);
            posten.setValue("PNr", p);
            posten.setValue("CodeNr", p == Controls ? 100 : 30 + (k + p * 7) % 60);
            posten.setValue("Bez", QString("P%1").arg(p));
            posten.post();
        }
    }
    for (int id = 1; id <= Participants; ++id) {
        const int start = startOf(id);
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("StartNr", id);
        teiln.setValue("KatNr", 1 + id % Categories);
        teiln.setValue("ClubNr", 1 + id % Clubs);
        teiln.setValue("Name", QString("Name %1").arg(id));
        teiln.setValue("Vorname", QString("Vorname %1").arg(id % 97));
        teiln.setValue("Jgg", id % 60 + 40);
        teiln.setValue("Start1", start);
        teiln.setValue("MldKen1", true);
        if (finishedOf(id)) {
            teiln.setValue("Ziel1", start + runOf(id));
            teiln.setValue("Zeit1", runOf(id));
        }
        teiln.setValue("NCKen1", statusOf(id));
        teiln.setValue("AKKen1", akOf(id));
        teiln.post();
        if (!punches || !finishedOf(id))
            continue;
        // The punches along the course; one in thirteen misses a control.
        const int k = 1 + id % Categories;
        zeit.append();
        zeit.setValue("TeilnIdNr", id);
        int pair = 0;
        for (int p = 1; p <= Controls; ++p) {
            if (id % 13 == 5 && p == 4)
                continue;
            ++pair;
            zeit.setValue(QString("CodeNr%1").arg(pair), p == Controls ? 100 : 30 + (k + p * 7) % 60);
            zeit.setValue(QString("Zeit%1").arg(pair),
                          start + (p == Controls ? runOf(id) : runOf(id) * p / Controls + (id * p) % 90 * 10));
        }
        zeit.post();
    }
    tx.commit();
}

double elapsedMs(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

struct Figure
{
    const char *what;
    std::vector<double> ours, sql;
    qsizetype rows = 0, sqlRows = 0;
};

double best(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void print(const Figure &f)
{
    std::printf("%-44s ours %8.1f ms   straight SQLite %8.1f ms   ratio %.2fx   (%lld / %lld rows)\n", f.what,
                best(f.ours), best(f.sql), best(f.ours) / best(f.sql), static_cast<long long>(f.rows),
                static_cast<long long>(f.sqlRows));
}

// The same lists straight on SQLite, into the same report rows, as a
// competent hand writes them: the categories with their courses' lengths
// read once into a map, the number listed and entered of each by one
// grouping pass; the runners' cells the list prints with their ranking key
// by one SELECT, ordered by category and key; places and the gap to the
// category's best counted as the rows come, in one pass. Each row made from the layout's columns (found once) with the
// cells the list prints, by the same text functions; an empty row before
// the unplaced, the category's header with its keep-together mark, three
// empty rows after it.
void straightList(Sql &sql, const TRptDocument &layout, const TResultListSettings &settings, TRptZeilenListe &rows)
{
    // No result (not listed): 36000001; a status or out of competition
    // sorts behind every time.
    const QByteArray key =
        "CASE WHEN t.AKKen1 = 1 AND t.Ziel1 <= 36000000 THEN 36000010 "
        "WHEN t.NCKen1 > 0 THEN 36000001 + CASE t.NCKen1 WHEN 1 THEN 5 WHEN 2 THEN 3 WHEN 3 THEN 1 WHEN 4 THEN 2 "
        "WHEN 5 THEN 4 ELSE t.NCKen1 END "
        "WHEN t.Ziel1 <= 36000000 AND t.Start1 <= 36000000 AND t.Ziel1 >= t.Start1 THEN t.Ziel1 - t.Start1 "
        "ELSE 36000001 END";
    const QByteArray query =
        "SELECT r.KatNr, r.IdNr, r.rk, r.StartNr, r.Name, r.Vorname, r.Jgg, r.ClubNr, c.Abk, c.Ort, c.Nat, r.NCKen1, "
        "r.AKKen1, r.Ziel1, r.Start1, r.SIKartenNr1, r.Text1, r.Text2, r.Text3, r.Num1, r.Num2, r.Num3, a.Ort, "
        "c.ClubNr IS NOT NULL "
        "FROM (SELECT IdNr, KatNr, ClubNr, AdressIdNr, StartNr, Name, Vorname, Jgg, NCKen1, AKKen1, Ziel1, Start1, "
        "SIKartenNr1, Text1, Text2, Text3, Num1, Num2, Num3, MldKen1, " + key + " AS rk FROM Teiln t "
        "WHERE ifnull(t.ClubNr, -1) <> 0 AND t.KatNr <> 11000) r "
        "LEFT JOIN Club c ON c.ClubNr = r.ClubNr LEFT JOIN Adress a ON a.IdNr = r.AdressIdNr AND r.AdressIdNr > 0 "
        "ORDER BY r.KatNr, r.rk, r.IdNr";
    struct Category
    {
        QString lang, kurz;
        double km = 0;
        int hm = 0;
        bool course = false;
        qint64 listed = 0, entered = 0;
    };
    QHash<qint64, Category> categories;
    sql.select("SELECT k.KatNr, k.KatLang, k.KatKurz, b.BahnNr IS NOT NULL, p.km, p.hm FROM Kat k "
               "LEFT JOIN (SELECT DISTINCT BahnNr FROM Bahnen) b ON b.BahnNr = k.BahnNr1 "
               "LEFT JOIN (SELECT BahnNr, sum(max(0, ifnull(BahnKm, 0))) AS km, sum(max(0, ifnull(BahnHm, 0))) AS hm "
               "FROM BahnTeil GROUP BY BahnNr) p ON p.BahnNr = k.BahnNr1",
               [&](sqlite3_stmt *s) {
                   categories.insert(sqlite3_column_int64(s, 0),
                                     {ColumnText(s, 1), ColumnText(s, 2), sqlite3_column_double(s, 4),
                                      int(sqlite3_column_int64(s, 5)), sqlite3_column_int64(s, 3) != 0});
               });
    // The number listed and entered of each category, by one pass that
    // sorts nothing.
    sql.select("SELECT KatNr, sum(rk <> 36000001), sum(rk <> 36000001 OR MldKen1 = 1) FROM (SELECT KatNr, MldKen1, "
               + key + " AS rk FROM Teiln t WHERE ifnull(t.ClubNr, -1) <> 0 AND t.KatNr <> 11000) GROUP BY KatNr",
               [&](sqlite3_stmt *s) {
                   const auto it = categories.find(sqlite3_column_int64(s, 0));
                   if (it != categories.end()) {
                       it->listed = sqlite3_column_int64(s, 1);
                       it->entered = sqlite3_column_int64(s, 2);
                   }
               });
    const int v = settings.variant;
    const bool preliminary = ResultVariant::PreliminaryCategory(v);
    const TRptLabelListe &line = layout.LineColumns(1), &head = layout.HeaderColumns;
    // The column of each cell, found once.
    enum Cell { Place, ClubCell, Nat, Person, Result, Gap, Ort, Lang, Kurz, Year, StartNr, Card, T1, T2, T3, N1, N2, N3 };
    const int ids[] = {v == 6 ? 60 : 26, 2, 46, 1, 16, 122, 67, 3, 15, 48, 5, 140, 43, 44, 45, 40, 41, 42};
    int column[std::size(ids)];
    for (size_t i = 0; i < std::size(ids); ++i)
        column[i] = line.FindColumn(0, ids[i]);
    const int headLang = head.FindColumn(0, 3), headKurz = head.FindColumn(0, 15),
              headTitle = preliminary ? head.FindColumn(0, 16) : -1, headCourse = preliminary ? -1 : head.FindColumn(0, 68);
    const QString title = MLTranslate(QStringLiteral("Vorlaeufiges Ergebnis")) + QStringLiteral("  ") + settings.timeText;
    const QString notClassed = MLTranslate(QStringLiteral("AK_notclass"));
    const auto optional = [](sqlite3_stmt *s, int c) {
        return sqlite3_column_type(s, c) == SQLITE_NULL ? std::optional<qint64>() : sqlite3_column_int64(s, c);
    };
    const auto join = [](const QStringList &cells) {
        qsizetype size = cells.size();
        for (const QString &c : cells)
            size += c.size();
        QString row;
        row.reserve(size);
        for (const QString &c : cells) {
            row += c;
            row += QLatin1Char('\t');
        }
        return row;
    };
    QStringList cells;
    rows.Add(QString(), rkEmpty);
    qint64 kat = -1, best = 0, previous = -1, place = 0, listed = 0;
    const Category *category = nullptr;
    bool unplaced = false, first = true;
    sql.select(query, [&](sqlite3_stmt *s) {
        const qint64 rk = sqlite3_column_int64(s, 2);
        if (rk == 36000001)
            return; // not listed
        const qint64 k = sqlite3_column_int64(s, 0);
        if (k != kat) {
            const auto it = categories.constFind(k);
            if (it == categories.constEnd())
                return; // no such category: nobody to list
            category = &*it;
            if (kat >= 0)
                for (int i = 0; i < 3; ++i)
                    rows.Add(QString(), rkEmpty);
            rows.Add(QStringLiteral("6"), rkKeepTogether);
            const QString counts = QStringLiteral("  (") + QString::number(category->listed)
                                   + (preliminary ? QLatin1Char('/') + QString::number(category->entered) : QString())
                                   + QLatin1Char(')');
            cells = QStringList(head.Count());
            if (headLang >= 0)
                cells[headLang] = category->lang + counts;
            if (headKurz >= 0)
                cells[headKurz] = category->kurz + counts;
            if (headTitle >= 0)
                cells[headTitle] = title;
            if (headCourse >= 0 && category->course)
                cells[headCourse] = StlCourseLengthText(category->km, category->hm);
            rows.Add(join(cells), rkGroupHeader);
            rows.Add(QString(), rkEmpty);
            kat = k;
            best = rk;
            previous = -1;
            listed = 0;
            unplaced = false;
            first = true;
        }
        // The place: the runners before him with a smaller key, plus one.
        ++listed;
        if (rk != previous)
            place = listed;
        previous = rk;
        if (rk >= 36000000 && !unplaced) {
            unplaced = true;
            if (!first)
                rows.Add(QString(), rkEmpty);
        }
        first = false;
        const bool ak = sqlite3_column_int64(s, 12) != 0;
        cells.fill(QString(), line.Count()); // the list's buffer kept from row to row
        const auto put = [&](Cell c, const auto &text) {
            if (column[c] >= 0)
                cells[column[c]] = text();
        };
        put(Place, [&] { return unplaced ? (ak ? notClassed : QString()) : QString::number(place); });
        const std::optional<qint64> club = optional(s, 7);
        put(ClubCell, [&] {
            const QString abk = ColumnText(s, 8), ort = ColumnText(s, 9);
            if (club.value_or(-1) < 0 || sqlite3_column_int64(s, 23) == 0)
                return QString();
            return abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort;
        });
        put(Nat, [&] { return ColumnText(s, 10); });
        put(Person, [&] { return PersonName(ColumnText(s, 4), ColumnText(s, 5), settings.nameLayout); });
        put(Result, [&] {
            return ResultToStr(SubWKZeit(TWKZeit(ColumnNumber(s, 13, WKZeitNone)), TWKZeit(ColumnNumber(s, 14, WKZeitNone))),
                               int(ColumnNumber(s, 11, 0)), settings.timeFormat);
        });
        put(Gap, [&] { return WKZeitToStr(SubWKZeit(TWKZeit(rk), TWKZeit(best)), settings.timeFormat); });
        put(Ort, [&] { return ColumnText(s, 22); });
        put(Lang, [&] { return category->lang; });
        put(Kurz, [&] { return category->kurz; });
        put(Year, [&] { return JggToStr(optional(s, 6)); });
        put(StartNr, [&] { return ListNumber(optional(s, 3), false); });
        put(Card, [&] { return ListNumber(optional(s, 15), false); });
        put(T1, [&] { return ColumnText(s, 16); });
        put(T2, [&] { return ColumnText(s, 17); });
        put(T3, [&] { return ColumnText(s, 18); });
        put(N1, [&] { return ListNumber(optional(s, 19), true); });
        put(N2, [&] { return ListNumber(optional(s, 20), true); });
        put(N3, [&] { return ListNumber(optional(s, 21), true); });
        rows.Add(join(cells), rkLine1);
    });
    if (kat >= 0)
        for (int i = 0; i < 3; ++i)
            rows.Add(QString(), rkEmpty);
}

// The first row where two reports differ, -1 when they are the same.
qsizetype firstDifference(const TRptZeilenListe &a, const TRptZeilenListe &b)
{
    for (qsizetype i = 0; i < std::max(a.Count(), b.Count()); ++i)
        if (i >= a.Count() || i >= b.Count() || a.Strings[i] != b.Strings[i] || a.Kinds[i] != b.Kinds[i])
            return i;
    return -1;
}

int splitsAndXml(const QString &folder, const QList<int> &kats);

int results(const QString &folder, const QString &reportDir)
{
    QList<int> kats;
    for (int k = 1; k <= Categories; ++k)
        kats << k;
    Sql sql(folder);
    Figure preliminary{"preliminary result, all categories", {}, {}};
    Figure official{"official result by category", {}, {}};
    Figure stored{"places changed and stored, then a list", {}, {}};
    // Before each side's round of stored places, another workstation moves
    // the finish of every seventh runner (a different seventh each round)
    // five minutes later, and before the other side's round back: each
    // side finds as many places changed, ranks every category again, stores
    // the places that changed and makes the list. (Every seventh: a share of
    // each category, whose places move against the others'.)
    sqlite3_stmt *move = sql.prepare("UPDATE Teiln SET Ziel1 = Ziel1 + ?1, Zeit1 = Zeit1 + ?1 "
                                     "WHERE IdNr % 7 = ?2 AND Ziel1 <= 36000000");
    const auto moveFinishes = [&](int run, int by) {
        sql.exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(move, 1, by);
        sqlite3_bind_int(move, 2, run % 7);
        sql.step(move);
        sql.exec("COMMIT");
    };
    const auto storedPlaces = [&] {
        std::vector<qint64> places;
        sql.select("SELECT ifnull(Pl1, -1) FROM Teiln ORDER BY IdNr",
                   [&](sqlite3_stmt *s) { places.push_back(sqlite3_column_int64(s, 0)); });
        return places;
    };
    const auto changed = [](const std::vector<qint64> &a, const std::vector<qint64> &b) {
        qsizetype n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    };
    qsizetype oursChanged = 0, straightChanged = 0;
    bool same = true;
    for (int run = 0; run <= Runs; ++run) {
        for (Figure *f : {&preliminary, &official, &stored}) {
            TRptDocument doc;
            if (!doc.LoadLayout(reportDir + (f == &preliminary ? "/Default/005050001.rpf" : "/Default/005050031.rpf"))) {
                std::fprintf(stderr, "no result layout in %s\n", qPrintable(reportDir));
                return 1;
            }
            TResultListSettings s;
            s.variant = f == &preliminary ? 1 : 31;
            s.timeFormat = SSMMSS;
            s.timeText = QStringLiteral("12:00");
            std::vector<qint64> before;
            if (f == &stored) {
                moveFinishes(run, 3000);
                before = storedPlaces();
            }
            QElapsedTimer t;
            t.start();
            if (f == &stored) {
                Table kat(folder, "Kat"), teiln(folder, "Teiln");
                kat.open();
                teiln.open();
                StorePlacings(kat, teiln, 1);
            }
            TResultListBuilder builder(folder, s);
            builder.BuildCategoryResults(kats, doc);
            const double ms = elapsedMs(t);
            if (f == &stored) {
                oursChanged = changed(before, storedPlaces());
                moveFinishes(run, -3000);
                before = storedPlaces();
            }
            TRptZeilenListe rows;
            t.start();
            if (f == &stored) {
                sql.exec("BEGIN IMMEDIATE");
                // Every place in one pass over the runners (a window
                // function), then only the places that changed written,
                // each found by its runner's key.
                sql.exec("UPDATE Teiln SET Pl1 = x.p FROM (SELECT IdNr, CASE WHEN AKKen1 = 0 AND NCKen1 = 0 "
                         "AND Zeit1 <= 36000000 THEN RANK() OVER (PARTITION BY KatNr ORDER BY AKKen1 <> 0 OR "
                         "NCKen1 <> 0 OR Zeit1 > 36000000, Zeit1) ELSE 0 END AS p FROM Teiln) x WHERE x.IdNr = "
                         "Teiln.IdNr AND Teiln.Pl1 IS NOT x.p");
                sql.exec("COMMIT");
            }
            straightList(sql, doc, s, rows);
            const double sqlMs = elapsedMs(t);
            if (f == &stored) {
                straightChanged = changed(before, storedPlaces());
            } else if (const qsizetype at = firstDifference(doc.Rows, rows); at >= 0 && same) {
                same = false;
                std::printf("  %s: row %lld differs: ours \"%s\", straight \"%s\"\n", f->what, static_cast<long long>(at),
                            qPrintable(doc.Rows.Strings.value(at)), qPrintable(rows.Strings.value(at)));
            }
            if (run == 0)
                continue;
            f->ours.push_back(ms);
            f->sql.push_back(sqlMs);
            f->rows = doc.Rows.Count();
            f->sqlRows = rows.Count();
        }
    }
    sqlite3_finalize(move);
    std::printf("%d participants in %d categories, best of %d\n", Participants, Categories, Runs);
    for (const Figure *f : {&preliminary, &official, &stored})
        print(*f);
    std::printf("  places changed in the last round: ours %lld, straight %lld%s\n", static_cast<long long>(oursChanged),
                static_cast<long long>(straightChanged), same ? "; the lists' rows are the same" : "");
    return splitsAndXml(folder, kats);
}

// The split places of every category as the split lists of single runners
// and clubs compute them, and the IOF XML result list of all categories.
int splitsAndXml(const QString &folder, const QList<int> &kats)
{
    std::vector<double> splits, xml;
    int placed = 0;
    QByteArray file;
    QTemporaryDir out;
    for (int run = 0; run <= Runs; ++run) {
        TResultListSettings s;
        s.variant = 7;
        s.timeFormat = SSMMSS;
        QElapsedTimer t;
        t.start();
        {
            TResultListBuilder builder(folder, s);
            builder.Load();
            builder.CalcSplitPlacings();
            placed = 0;
            for (int id = 1; id <= Participants; ++id)
                if (const TSplitTimes *row = builder.SplitTimes(id))
                    placed += row->pl[Controls] > 0;
        }
        const double splitMs = elapsedMs(t);

        TRptDocument doc;
        s.variant = 31;
        TResultListBuilder builder(folder, s);
        QList<int> ids;
        QHash<int, int> places;
        for (const TResultPlace &p : builder.BuildCategoryResults(kats, doc)) {
            ids << p.idNr;
            places.insert(p.idNr, p.place);
        }
        t.start();
        Table teiln(folder, "Teiln"), kat(folder, "Kat"), bahnen(folder, "Bahnen"), bahnTeil(folder, "BahnTeil"),
            club(folder, "Club"), adress(folder, "Adress");
        bahnTeil.setIndexName("TbNr");
        for (Table *tb : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
            tb->open();
        const QString name = out.filePath("result.xml");
        if (!WriteXMLResultsByCategory(name, {teiln, kat, bahnen, bahnTeil, club, adress}, ids, places, 1, SSMMSS)) {
            std::fprintf(stderr, "the result list could not be written\n");
            return 1;
        }
        const double xmlMs = elapsedMs(t);
        if (run == 0)
            continue;
        splits.push_back(splitMs);
        xml.push_back(xmlMs);
        QFile f(name);
        file.resize(f.open(QIODevice::ReadOnly) ? int(f.size()) : 0);
    }
    std::printf("%-44s ours %8.1f ms   (%d runners placed at the finish control)\n",
                "split places, all categories", best(splits), placed);
    std::printf("%-44s ours %8.1f ms   (%lld bytes)\n", "IOF XML result list, all categories", best(xml),
                static_cast<long long>(file.size()));
    return 0;
}

// `finish_bench iof [--runners N]`: the IOF XML result list of every
// category of N participants (20,000 unless told; a category per 67), in the
// order of the official result list, beside the same list straight on
// SQLite: the participants with their addresses, the clubs, the categories
// and the course lengths each read by one SELECT into maps, the starts by
// the program's start rule, each club's element made once, the same
// elements written in the list's order by the same text functions, through
// the same kind of file (written beside its name and put in place whole).
// The two files must be the same bytes. Best of five after one to warm up.
qsizetype straightIof(Sql &sql, const QString &folder, const QString &fileName, const QList<int> &ids,
                      const QHash<int, int> &places)
{
    const QString crlf = QStringLiteral("\r\n");
    struct Runner
    {
        int katNr = -1, clubNr = -1;
        bool male = false, ak = false, hasAddress = false;
        QString name, vorname, dbId, street, city, zip, tel, fax, mail;
        int jgg = -1, status = -1;
        QVariant katField, card, startNr, start;
        TWKZeit ziel = 0;
    };
    QHash<int, Runner> runners;
    runners.reserve(ids.size());
    sql.select("SELECT t.IdNr, t.KatNr, t.ClubNr, t.Maennlich, t.AKKen1, t.Name, t.Vorname, t.DBIdNr, t.Jgg, "
               "t.NCKen1, t.SIKartenNr1, t.StartNr, t.Start1, t.Ziel1, a.IdNr, a.Strasse, a.Ort, a.PLZ, a.Tel, a.Fax, "
               "a.EMail FROM Teiln t LEFT JOIN Adress a ON a.IdNr = t.AdressIdNr",
               [&](sqlite3_stmt *s) {
                   const auto value = [s](int c) {
                       return sqlite3_column_type(s, c) == SQLITE_NULL ? QVariant() : QVariant(sqlite3_column_int64(s, c));
                   };
                   Runner r;
                   r.katNr = int(ColumnNumber(s, 1, -1));
                   r.katField = value(1);
                   r.clubNr = int(ColumnNumber(s, 2, -1));
                   r.male = ColumnNumber(s, 3, 0) != 0;
                   r.ak = ColumnNumber(s, 4, 0) != 0;
                   r.name = ColumnText(s, 5);
                   r.vorname = ColumnText(s, 6);
                   r.dbId = ColumnText(s, 7);
                   r.jgg = int(ColumnNumber(s, 8, -1));
                   r.status = int(ColumnNumber(s, 9, -1));
                   r.card = value(10);
                   r.startNr = value(11);
                   r.start = value(12);
                   r.ziel = TWKZeit(ColumnNumber(s, 13, 0));
                   r.hasAddress = sqlite3_column_type(s, 14) != SQLITE_NULL;
                   r.street = ColumnText(s, 15);
                   r.city = ColumnText(s, 16);
                   r.zip = ColumnText(s, 17);
                   r.tel = ColumnText(s, 18);
                   r.fax = ColumnText(s, 19);
                   r.mail = ColumnText(s, 20);
                   runners.insert(int(sqlite3_column_int64(s, 0)), std::move(r));
               });
    QHash<int, QString> clubs;
    sql.select("SELECT ClubNr, Abk, Ort, Nat FROM Club", [&](sqlite3_stmt *s) {
        const int nr = int(sqlite3_column_int64(s, 0));
        if (clubs.contains(nr))
            return;
        const QString abk = ColumnText(s, 1), ort = ColumnText(s, 2);
        clubs.insert(nr, XMLStartTag("Club") + crlf + XMLElement("ClubId", IntToRptStr(nr, true)) + crlf
                             + XMLElement("ShortName", abk.isEmpty() ? ort : abk + ' ' + ort) + crlf
                             + XMLCountry(ColumnText(s, 3)) + XMLEndTag2("Club") + crlf);
    });
    QHash<int, double> km;
    sql.select("SELECT b.BahnNr, t.BahnKm FROM Bahnen b LEFT JOIN BahnTeil t ON t.BahnNr = b.BahnNr",
               [&](sqlite3_stmt *s) {
                   km[int(sqlite3_column_int64(s, 0))] += std::max(0.0, sqlite3_column_double(s, 1));
               });
    QHash<int, std::pair<QString, QString>> kats; // name, course length
    sql.select("SELECT KatNr, KatLang, BahnNr1 FROM Kat", [&](sqlite3_stmt *s) {
        const int nr = int(sqlite3_column_int64(s, 0));
        const auto course = km.constFind(int(ColumnNumber(s, 2, -1)));
        if (!kats.contains(nr))
            kats.insert(nr, {ColumnText(s, 1), course == km.constEnd() ? QString() : CourseLengthMetres(*course)});
    });
    Table kat(folder, "Kat"), bahnen(folder, "Bahnen");
    kat.open();
    bahnen.open();
    const TStartTimeBook starts(kat, bahnen, 1);
    const TWKZeit zero = WKCfg().StZT[1];

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    TXMLLineWriter out(file);
    out.put(XMLHeader("ResultList"));
    std::optional<int> open;
    for (int id : ids) {
        const auto it = runners.constFind(id);
        if (it == runners.constEnd())
            continue;
        const Runner &r = *it;
        const auto kat = kats.constFind(r.katNr);
        if (!open || *open != r.katNr) {
            if (open)
                out.put(XMLEndTag("ClassResult"));
            out.put(XMLStartTag("ClassResult"));
            out.put(XMLElement("ClassShortName", kat == kats.constEnd() ? QString() : kat->first));
            open = r.katNr;
        }
        const TWKZeit start = starts.Of(r.katField, r.start);
        QString x = XMLStartTag("PersonResult") + crlf;
        x += XMLStartTagAttr("Person", "sex", r.male ? "M" : "F") + crlf;
        x += XMLStartTag("PersonName") + crlf + XMLElement("Family", r.name) + crlf + XMLElement("Given", r.vorname)
             + crlf + XMLEndTag2("PersonName") + crlf;
        x += XMLElement("PersonId", r.dbId) + crlf;
        const int birthYear = ExpandYear(r.jgg);
        if (birthYear > 0)
            x += XMLStartTag("BirthDate") + crlf + XMLElement("Date", QString::number(birthYear)) + crlf
                 + XMLEndTag2("BirthDate") + crlf;
        if (r.hasAddress)
            x += XMLStartTagAttr3("Address", "street", "city", "zipCode", r.street, r.city, r.zip) + crlf
                 + XMLEndTag2("Address") + crlf
                 + XMLStartTagAttr3("Tele", "phoneNumber", "faxNumber", "mailAddress", r.tel, r.fax, r.mail) + crlf
                 + XMLEndTag2("Tele") + crlf;
        x += XMLEndTag2("Person") + crlf;
        const auto club = clubs.constFind(r.clubNr);
        if (club != clubs.constEnd())
            x += *club;
        const QString runTime = WKZeitToStr(SubWKZeit(r.ziel, start), SSMMSS);
        const int place = places.value(id, -1);
        x += XMLStartTag("Result") + crlf + XMLElement("StartNumber", IntFieldToRptStr(r.startNr, false)) + crlf
             + XMLStartTag("CCard") + crlf + XMLElement("CCardId", IntFieldToRptStr(r.card, false)) + crlf
             + XMLEmptyElementAttr("PunchingUnitType", "value", "SI") + crlf + XMLEndTag2("CCard") + crlf
             + XMLStartTag("StartTime") + crlf + XMLElement("Clock", WKZeitToClockStr(zero, start, SSMMSS)) + crlf
             + XMLEndTag2("StartTime") + crlf + XMLStartTag("FinishTime") + crlf
             + XMLElement("Clock", WKZeitToClockStr(zero, r.ziel, SSMMSS)) + crlf + XMLEndTag2("FinishTime") + crlf
             + XMLElement("Time", runTime) + crlf
             + XMLElement("ResultPosition", place > 0 ? QString::number(place) : QString()) + crlf
             + XMLEmptyElementAttr("CompetitorStatus", "value", XMLCompetitorStatus(r.status, !runTime.isEmpty(), r.ak))
             + crlf + XMLElement("CourseLength", kat == kats.constEnd() ? QString() : kat->second) + crlf
             + XMLEndTag2("Result") + crlf + XMLEndTag2("PersonResult");
        out.put(x);
    }
    if (open)
        out.put(XMLEndTag("ClassResult"));
    out.put(XMLEndTag("ResultList"));
    return out.ok() && file.commit() ? qsizetype(ids.size()) : -1;
}

int iofResults(const QString &folder, const QStringList &args)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--runners"))
            Participants = std::max(100, args[i + 1].toInt());
    Categories = std::max(1, Participants * 3 / 200);
    fill(folder, false);
    QList<int> kats;
    for (int k = 1; k <= Categories; ++k)
        kats << k;
    TRptDocument doc;
    TResultListSettings settings;
    settings.variant = 31;
    settings.timeFormat = SSMMSS;
    TResultListBuilder builder(folder, settings);
    QList<int> ids;
    QHash<int, int> places;
    for (const TResultPlace &p : builder.BuildCategoryResults(kats, doc)) {
        ids << p.idNr;
        places.insert(p.idNr, p.place);
    }
    Sql sql(folder);
    sql.useProgramCollations();
    QTemporaryDir out;
    const QString ours = out.filePath("ours.xml"), straight = out.filePath("straight.xml");
    Figure xml{"IOF XML result list, all categories", {}, {}};
    for (int run = 0; run <= Runs; ++run) {
        QElapsedTimer t;
        t.start();
        {
            Table teiln(folder, "Teiln"), kat(folder, "Kat"), bahnen(folder, "Bahnen"), bahnTeil(folder, "BahnTeil"),
                club(folder, "Club"), adress(folder, "Adress");
            bahnTeil.setIndexName("TbNr");
            for (Table *tb : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
                tb->open();
            if (!WriteXMLResultsByCategory(ours, {teiln, kat, bahnen, bahnTeil, club, adress}, ids, places, 1, SSMMSS)) {
                std::fprintf(stderr, "the result list could not be written\n");
                return 1;
            }
        }
        const double oursMs = elapsedMs(t);
        t.start();
        if (straightIof(sql, folder, straight, ids, places) < 0) {
            std::fprintf(stderr, "the straight result list could not be written\n");
            return 1;
        }
        const double sqlMs = elapsedMs(t);
        if (run == 0)
            continue;
        xml.ours.push_back(oursMs);
        xml.sql.push_back(sqlMs);
    }
    const auto bytes = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    xml.rows = xml.sqlRows = ids.size();
    std::printf("%d participants in %d categories, best of %d\n", Participants, Categories, Runs);
    print(xml);
    const QByteArray a = bytes(ours), b = bytes(straight);
    if (a != b) {
        qsizetype at = 0;
        while (at < std::min(a.size(), b.size()) && a[at] == b[at])
            ++at;
        std::printf("  the files differ from byte %lld: ours \"%s\", straight \"%s\"\n", static_cast<long long>(at),
                    a.mid(std::max<qsizetype>(0, at - 40), 100).constData(),
                    b.mid(std::max<qsizetype>(0, at - 40), 100).constData());
    } else {
        std::printf("  the same %lld bytes\n", static_cast<long long>(a.size()));
    }
    return 0;
}

// One space press at the finish: the PC clock's time with a start number and
// the finish code, appended, checked, entered for the runner (punches, finish,
// run time) and committed; on a journal of 100,000 times, each press for
// another of the 20,000 runners. Beside it the same writes straight on SQLite:
// the record inserted, the runner read, the finish written, one commit.
// Then the press as the window takes it, from the key to stored: into the
// clock feed's file of the workstation (flushed), stored by the feed's rule,
// struck off the file.
void addFinishControls(const QString &folder)
{
    Transaction tx(folder);
    Table posten(folder, "BahnPosten");
    posten.open();
    for (int k = 1; k <= Categories; ++k) {
        posten.append();
        posten.setValue("BahnNr", k);
        posten.setValue("TbNr", 1);
        posten.setValue("PNr", 1);
        posten.setValue("CodeNr", 100);
        posten.post();
    }
    tx.commit();
}

void fillJournal(Sql &sql, int rows)
{
    sql.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *s = sql.prepare("INSERT INTO FinishLog (IdNr, SILesezeit, SIManzeit, SICnt, StartNr, LNr, CodeNr, "
                                  "Zeit, BahnNr, TbNr, PNr, FCode, SIKartenNr, SITag, SIZeit) "
                                  "VALUES (?, 0, 0, 68, -1, -1, 100, ?, -1, -1, -1, -1, -1, -1, 36000001)");
    for (int i = 1; i <= rows; ++i) {
        sqlite3_bind_int(s, 1, i);
        sqlite3_bind_int(s, 2, 36000 + i * 3);
        sql.step(s);
    }
    sqlite3_finalize(s);
    sql.exec("COMMIT");
}

int spacePress(const QString &folder)
{
    constexpr int JournalRows = 100000;
    const int presses = qEnvironmentVariableIsSet("BENCH_SMALL") ? 50 : 300;
    addFinishControls(folder);
    {
        Sql sql(folder);
        fillJournal(sql, JournalRows);
    }
    TFinishJournal journal(folder);
    Sql sql(folder);
    StraightPress straightPresses(sql);
    std::vector<double> ours, straight;
    QElapsedTimer t;
    const QDateTime now = QDateTime::currentDateTime();
    // Ours first, then the straight writes: a write of another connection
    // between two presses is another workstation's, after which the journal
    // reads its cursors again (as it must at a busy finish).
    for (int i = 0; i < presses; ++i) {
        // The runners come in another order than their start numbers.
        const int startNr = 1 + (i * 7919) % Participants;
        const TWKZeit time = startOf(startNr) + runOf(startNr) + 10;
        t.start();
        const TFinishRecord r = journal.Store(PCClockRecord(time, startNr, 100, now));
        ours.push_back(elapsedMs(t));
        if (r.fCode != FinishCode::Entered) {
            std::fprintf(stderr, "press %d for %d: result code %d\n", i, startNr, r.fCode);
            return 1;
        }
    }
    // One straight press, for another runner than ours (`offset`).
    const auto straightPress = [&](int i, int offset) {
        const TWKZeit time = startOf(1 + (i * 7919) % Participants) + runOf(1 + (i * 7919) % Participants) + 10;
        return straightPresses.press(1 + (i * 7919 + offset) % Participants, time);
    };
    for (int i = 0; i < presses; ++i)
        straight.push_back(straightPress(i, 3));
    // From the key to stored, in blocks beside blocks of straight presses
    // (the disk's other load meets both alike); the first press of a block
    // finds the straight side's write and reads the journal's cursors again.
    std::vector<double> fed, straightBeside;
    {
        QTemporaryDir home;
        TFinishPunches punches(journal, 0);
        TFinishFeed feed;
        feed.Rule = StoreClockTime;
        feed.Punches = &punches;
        feed.Keep(QDir(home.path()).filePath(QStringLiteral("Warteschlangen/clock.pxq")));
        TPunchResult result = TPunchResult::Stored;
        QObject::connect(&feed, &TFinishFeed::handled, [&](const TPunchOutcome &o, const QString &) { result = o.result; });
        constexpr int Block = 25;
        for (int i = 0; i < presses; ++i) {
            const int startNr = 1 + (i * 7919 + 11) % Participants;
            const TWKZeit time = startOf(startNr) + runOf(startNr) + 10;
            t.start();
            feed.Push(PCClockRecord(time, startNr, 100, now));
            fed.push_back(elapsedMs(t));
            if (feed.Count() != 0 || result != TPunchResult::Stored) {
                std::fprintf(stderr, "press %d for %d through the feed: not stored\n", i, startNr);
                return 1;
            }
            if ((i + 1) % Block == 0)
                for (int k = i + 1 - Block; k <= i; ++k)
                    straightBeside.push_back(straightPress(k, 5));
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("one space press on a journal of %d times, %d runners, %d presses\n", JournalRows, Participants,
                presses);
    std::printf("%-44s ours %8.2f ms median %8.2f ms worst   straight SQLite %8.2f ms median %8.2f ms worst\n",
                "append, check, runner's times, commit", median(ours), worst(ours), median(straight),
                worst(straight));
    std::printf("%-44s ours %8.2f ms median %8.2f ms worst   straight SQLite %8.2f ms median   ratio %.2fx\n",
                "press from key to stored (file, store, off)", median(fed), worst(fed), median(straightBeside),
                median(fed) / median(straightBeside));
    return 0;
}

// `finish_bench live [--runners N]`: the passes of the speaker's live
// screens on N participants (20,000 unless told) in categories of 2,000,
// each with five punches: one speaker pass on a category with five chosen
// points, one pre-warning pass at a code every participant passes. Before
// each pass another connection writes a punch and a finish of a runner of
// the category, as another workstation at the finish does; the pass reads
// what it needs again and brings its rows up to date. Beside each, the same
// pass straight on SQLite: the rows read by one joined SELECT (the speaker:
// the category's runners with their punches; the pre-warning: the records
// with a time at the code within the watch time, with their runners), the
// same rows worked out by the same functions. Ours and straight run
// alternately; best of nine after one to warm up. Then ours alone with
// nothing changed (only the clock moves).
constexpr int LivePerKat = 2000;

// The runner's columns both straight live passes read first (IdNr, KatNr,
// StartNr, Name, Vorname, ClubNr, Text1-3, Num1-3, Start1), into the
// speaker's or the pre-warning's row.
template <typename Runner> void readRunner(sqlite3_stmt *s, Runner &r)
{
    r.IdNr = int(sqlite3_column_int64(s, 0));
    r.KatNr = int(ColumnNumber(s, 1, -1));
    r.StartNr = int(ColumnNumber(s, 2, -1));
    r.Name = ColumnText(s, 3);
    r.Vorname = ColumnText(s, 4);
    r.ClubNr = int(ColumnNumber(s, 5, -1));
    for (int i = 0; i < 3; ++i) {
        r.Text[size_t(i)] = ColumnText(s, 6 + i);
        r.Num[size_t(i)] = int(ColumnNumber(s, 9 + i, -1));
    }
    r.Start = TWKZeit(ColumnNumber(s, 12, WKZeitNone));
}
constexpr int LiveCode = 33;
constexpr int LiveWatch = 30;
const int LiveCodes[] = {31, 32, 33, 34, 35, 36, 100};

void fillLive(const QString &db, int kats)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), bahnen(db, "Bahnen"), bahnTeil(db, "BahnTeil"), posten(db, "BahnPosten"),
        teiln(db, "Teiln"), zeit(db, "TeilnZeit"), spKat(db, "SpKat");
    for (Table *t : {&kat, &bahnen, &bahnTeil, &posten, &teiln, &zeit, &spKat})
        t->open();
    for (int k = 1; k <= kats; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("BahnNr1", k);
        kat.setValue("StartTyp1", 1);
        kat.post();
        bahnen.append();
        bahnen.setValue("BahnNr", k);
        bahnen.post();
        bahnTeil.append();
        bahnTeil.setValue("BahnNr", k);
        bahnTeil.setValue("TbNr", 1);
        bahnTeil.post();
        for (int p = 0; p < 7; ++p) {
            posten.append();
            posten.setValue("BahnNr", k);
            posten.setValue("TbNr", 1);
            posten.setValue("PNr", p + 1);
            posten.setValue("CodeNr", LiveCodes[p]);
            posten.setValue("Bez", QString("Posten %1").arg(LiveCodes[p]));
            posten.post();
        }
    }
    for (int p = 1; p <= 5; ++p) {
        spKat.append();
        spKat.setValue("IdNr", p);
        spKat.setValue("KatNr", 1);
        spKat.setValue("TbNr", 1);
        spKat.setValue("PNr", p);
        spKat.setValue("CodeNr", LiveCodes[p - 1]);
        spKat.setValue("Show", true);
        spKat.post();
    }
    for (int id = 1; id <= kats * LivePerKat; ++id) {
        const int start = (id % 600) * 60;
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("StartNr", id);
        teiln.setValue("KatNr", 1 + (id - 1) / LivePerKat);
        teiln.setValue("ClubNr", 1 + id % 200);
        teiln.setValue("Name", QString("Name %1").arg(id));
        teiln.setValue("Vorname", QString("Vorname %1").arg(id % 97));
        teiln.setValue("Start1", start);
        if (id % 3 == 0) {
            teiln.setValue("Ziel1", start + 30000 + id % 3000);
            teiln.setValue("Zeit1", 30000 + id % 3000);
        }
        teiln.setValue("NCKen1", id % 40 == 7 ? 2 : 0);
        teiln.post();
        zeit.append();
        zeit.setValue("TeilnIdNr", id);
        for (int p = 1; p <= 5; ++p) {
            zeit.setValue(QString("CodeNr%1").arg(p), LiveCodes[p - 1]);
            zeit.setValue(QString("Zeit%1").arg(p), start + p * 4000 + (id * 37) % 2000);
        }
        zeit.post();
    }
    tx.commit();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printPass(const char *what, const std::vector<double> &ms, size_t rows)
{
    std::printf("%-52s best %7.1f ms   median %7.1f ms   (%zu rows)\n", what, best(ms), median(ms), rows);
}

// The columns of a TeilnZeit record's pairs, as "z.CodeNr1, ..., z.Zeit50".
QByteArray pairColumns()
{
    QByteArray c;
    for (const char *kind : {"CodeNr", "Zeit"})
        for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i)
            c += QByteArray(c.isEmpty() ? "" : ", ") + "z." + kind + QByteArray::number(i);
    return c;
}

// The pairs of the row from column `first` on, up to the first unset code.
void readPairs(sqlite3_stmt *s, int first, std::vector<TTeilnZeit> &punches)
{
    for (int i = 0; i < TTeilnZeitSatz::MaxPairs; ++i) {
        const qint64 code = ColumnNumber(s, first + i, -1);
        if (code < 0)
            break;
        punches.push_back({int(code), TWKZeit(ColumnNumber(s, first + TTeilnZeitSatz::MaxPairs + i, WKZeitNone))});
    }
}

// The controls of every course, straight.
QHash<int, TPrewarnCourse> straightCourses(Sql &sql)
{
    QHash<int, TPrewarnCourse> courses;
    sql.select("SELECT BahnNr, TbNr, PNr, CodeNr, Bez FROM BahnPosten ORDER BY BahnNr, TbNr, PNr",
               [&](sqlite3_stmt *s) {
                   TPrewarnCourse &c = courses[int(sqlite3_column_int64(s, 0))];
                   const int tbNr = int(sqlite3_column_int64(s, 1)), pNr = int(sqlite3_column_int64(s, 2));
                   c.Controls.AddControl(tbNr, pNr, int(sqlite3_column_int64(s, 3)));
                   c.Bez.insert(qint64(tbNr) * 65536 + pNr, ColumnText(s, 4));
               });
    return courses;
}

// What a speaker pass reads, straight: the category's runners (no vacant
// places) with their punches in one SELECT, the category's course.
class StraightSpeaker
{
public:
    explicit StraightSpeaker(Sql &sql) : m_sql(sql)
    {
        m_runners = sql.prepare("SELECT t.IdNr, t.KatNr, t.StartNr, t.Name, t.Vorname, t.ClubNr, t.Text1, t.Text2, "
                                "t.Text3, t.Num1, t.Num2, t.Num3, t.Start1, t.Ziel1, t.Zeit1, t.NCKen1, t.AKKen1, "
                                + pairColumns()
                                + " FROM Teiln t LEFT JOIN TeilnZeit z ON z.TeilnIdNr = t.IdNr "
                                  "WHERE t.KatNr = ? AND t.ClubNr IS NOT 0 ORDER BY t.IdNr");
        m_course = sql.prepare("SELECT p.TbNr, p.PNr, p.CodeNr FROM Kat k JOIN BahnPosten p ON p.BahnNr = k.BahnNr1 "
                               "WHERE k.KatNr = ? ORDER BY p.TbNr, p.PNr");
    }
    ~StraightSpeaker()
    {
        sqlite3_finalize(m_runners);
        sqlite3_finalize(m_course);
    }
    void read(int katNr, TSpeakerSource &source)
    {
        source = TSpeakerSource();
        m_sql.exec("BEGIN");
        sqlite3_bind_int(m_runners, 1, katNr);
        while (sqlite3_step(m_runners) == SQLITE_ROW) {
            sqlite3_stmt *s = m_runners;
            TSpeakerTeiln p;
            readRunner(s, p);
            p.Ziel = TWKZeit(ColumnNumber(s, 13, WKZeitNone));
            p.Zeit = TWKZeit(ColumnNumber(s, 14, WKZeitNone));
            p.NCKen = int(ColumnNumber(s, 15, 0));
            p.AK = ColumnNumber(s, 16, 0) != 0;
            readPairs(s, 17, p.Punches);
            source.Index.insert(p.IdNr, int(source.Teiln.size()));
            source.Teiln.push_back(std::move(p));
        }
        sqlite3_reset(m_runners);
        sqlite3_bind_int(m_course, 1, katNr);
        while (sqlite3_step(m_course) == SQLITE_ROW) {
            source.Course.AddControl(int(sqlite3_column_int64(m_course, 0)), int(sqlite3_column_int64(m_course, 1)),
                                     int(sqlite3_column_int64(m_course, 2)));
            source.HasCourse = true;
        }
        sqlite3_reset(m_course);
        m_sql.exec("COMMIT");
    }

private:
    Sql &m_sql;
    sqlite3_stmt *m_runners = nullptr;
    sqlite3_stmt *m_course = nullptr;
};

// What a pre-warning pass reads, straight. Whole: every record joined with
// its runner (no vacant places) and his category's course in one SELECT,
// the records with a time at the code within the watch time picked out as
// the rows come (the pairs' cells read up to the first unset code; a
// condition in the statement over fifty pairs costs the engine more); the
// courses. Caught up, as the program's reader does it: the records and
// runners written since the last read, from the database's change log, each
// runner's record read again by its number (the categories or courses
// changed: whole).
class StraightPrewarn
{
public:
    explicit StraightPrewarn(Sql &sql) : m_sql(sql)
    {
        const QByteArray columns = "SELECT t.IdNr, t.KatNr, t.StartNr, t.Name, t.Vorname, t.ClubNr, t.Text1, t.Text2, "
                                   "t.Text3, t.Num1, t.Num2, t.Num3, t.Start1, k.BahnNr1, "
                                   + pairColumns() + ", z._rid, t._rid";
        const QByteArray from = " FROM TeilnZeit z JOIN Teiln t ON t.IdNr = z.TeilnIdNr LEFT JOIN Kat k ON "
                                "k.KatNr = t.KatNr WHERE t.ClubNr IS NOT 0";
        m_records = sql.prepare(columns + from);
        m_runner = sql.prepare(columns + from + " AND z.TeilnIdNr = ?");
        m_changes = sql.prepare("SELECT seq, tbl, rid FROM _pxchanges WHERE seq > ? ORDER BY seq");
        m_lastSeq = sql.prepare("SELECT coalesce(max(seq), 0) FROM _pxchanges");
        m_recordOwner = sql.prepare("SELECT TeilnIdNr FROM TeilnZeit WHERE _rid = ?");
        m_runnerId = sql.prepare("SELECT IdNr FROM Teiln WHERE _rid = ?");
    }
    ~StraightPrewarn()
    {
        for (sqlite3_stmt *s : {m_records, m_runner, m_changes, m_lastSeq, m_recordOwner, m_runnerId})
            sqlite3_finalize(s);
    }
    void read(int control, TWKZeit windowStart, TPrewarnSource &source)
    {
        m_sql.exec("BEGIN");
        readWhole(control, windowStart, source);
        m_sql.exec("COMMIT");
    }
    void catchUp(int control, TWKZeit windowStart, TPrewarnSource &source)
    {
        m_sql.exec("BEGIN");
        std::set<int> touched;
        bool whole = false;
        sqlite3_bind_int64(m_changes, 1, m_seq);
        while (sqlite3_step(m_changes) == SQLITE_ROW) {
            m_seq = sqlite3_column_int64(m_changes, 0);
            const QByteArray table = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_changes, 1)));
            const qint64 rid = sqlite3_column_int64(m_changes, 2);
            if (table.compare("TeilnZeit", Qt::CaseInsensitive) == 0)
                touched.insert(owner(m_recordOwner, m_recordOf, rid));
            else if (table.compare("Teiln", Qt::CaseInsensitive) == 0)
                touched.insert(owner(m_runnerId, m_runnerOf, rid));
            else if (table.compare("Kat", Qt::CaseInsensitive) == 0 || table.compare("Bahnen", Qt::CaseInsensitive) == 0
                     || table.compare("BahnPosten", Qt::CaseInsensitive) == 0)
                whole = true;
        }
        sqlite3_reset(m_changes);
        if (whole) {
            readWhole(control, windowStart, source);
        } else {
            touched.erase(-1);
            for (int id : touched) {
                source.Records.erase(id);
                source.Teiln.remove(id);
                sqlite3_bind_int(m_runner, 1, id);
                while (sqlite3_step(m_runner) == SQLITE_ROW)
                    take(m_runner, control, windowStart, source);
                sqlite3_reset(m_runner);
            }
        }
        m_sql.exec("COMMIT");
    }

private:
    void readWhole(int control, TWKZeit windowStart, TPrewarnSource &source)
    {
        source = TPrewarnSource();
        m_recordOf.clear();
        m_runnerOf.clear();
        sqlite3_step(m_lastSeq);
        m_seq = sqlite3_column_int64(m_lastSeq, 0);
        sqlite3_reset(m_lastSeq);
        source.Courses = straightCourses(m_sql);
        while (sqlite3_step(m_records) == SQLITE_ROW)
            take(m_records, control, windowStart, source);
        sqlite3_reset(m_records);
    }
    // The participant of a changed record or runner: as kept, else as it is now; -1 when gone.
    int owner(sqlite3_stmt *lookup, const QHash<qint64, int> &kept, qint64 rid)
    {
        const auto it = kept.constFind(rid);
        if (it != kept.constEnd())
            return *it;
        int id = -1;
        sqlite3_bind_int64(lookup, 1, rid);
        if (sqlite3_step(lookup) == SQLITE_ROW)
            id = int(ColumnNumber(lookup, 0, -1));
        sqlite3_reset(lookup);
        return id;
    }
    void take(sqlite3_stmt *s, int control, TWKZeit windowStart, TPrewarnSource &source)
    {
        bool wanted = false;
        for (int i = 0; i < TTeilnZeitSatz::MaxPairs && !wanted; ++i) {
            const qint64 code = ColumnNumber(s, 14 + i, -1);
            if (code < 0)
                break;
            wanted = code == control && ColumnNumber(s, 14 + TTeilnZeitSatz::MaxPairs + i, WKZeitNone) >= windowStart;
        }
        if (!wanted)
            return;
        TPrewarnTeiln t;
        readRunner(s, t);
        const auto course = source.Courses.constFind(int(ColumnNumber(s, 13, -1)));
        t.CourseNr = course == source.Courses.constEnd() ? -1 : course.key();
        TPrewarnRecord record;
        record.TeilnIdNr = t.IdNr;
        readPairs(s, 14, record.Punches);
        record.Arrivals =
            PrewarnArrivals(record.Punches, course == source.Courses.constEnd() ? nullptr : &*course, control);
        const int rids = 14 + 2 * TTeilnZeitSatz::MaxPairs;
        m_recordOf.insert(sqlite3_column_int64(s, rids), t.IdNr);
        m_runnerOf.insert(sqlite3_column_int64(s, rids + 1), t.IdNr);
        source.Teiln.insert(t.IdNr, t);
        source.Records.insert_or_assign(t.IdNr, std::move(record));
    }

    Sql &m_sql;
    sqlite3_stmt *m_records = nullptr, *m_runner = nullptr, *m_changes = nullptr, *m_lastSeq = nullptr,
                 *m_recordOwner = nullptr, *m_runnerId = nullptr;
    qint64 m_seq = 0;                  // the change log read up to here
    QHash<qint64, int> m_recordOf;     // TeilnZeit record -> participant, of those kept
    QHash<qint64, int> m_runnerOf;     // Teiln record -> participant, of those kept
};

// The same rows on both sides: participants, places and split times.
bool sameRows(std::vector<TSpeakerRow> a, std::vector<TSpeakerRow> b)
{
    const auto key = [](const TSpeakerRow &r) { return std::tuple(r.IdNr, r.Pl, r.Zeit, r.SIZeit, r.SIPl); };
    const auto byId = [](const TSpeakerRow &x, const TSpeakerRow &y) { return x.IdNr < y.IdNr; };
    std::sort(a.begin(), a.end(), byId);
    std::sort(b.begin(), b.end(), byId);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const TSpeakerRow &x, const TSpeakerRow &y) { return key(x) == key(y); });
}

bool sameRows(const std::vector<TPrewarnRow> &a, const std::vector<TPrewarnRow> &b)
{
    const auto key = [](const TPrewarnRow &r) { return std::tuple(r.IdNr, r.TbNr, r.PNr, r.SIZiel, r.SIZeit); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const TPrewarnRow &x, const TPrewarnRow &y) { return key(x) == key(y); });
}

int live(const QString &folder, const QStringList &args)
{
    int runners = 20000;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--runners"))
            runners = std::max(LivePerKat, args[i + 1].toInt());
    const int kats = runners / LivePerKat;
    runners = kats * LivePerKat;
    fillLive(folder, kats);
    // A caught-up pass takes well under a millisecond at 2,000 runners: the
    // best of many runs, so that one slice of the scheduler's does not decide.
    constexpr int LiveRuns = 25;
    const TWKZeit now = 36000 + 12000; // the first ones are back, most on the course

    Sql sql(folder);
    sql.useProgramCollations();
    // Another workstation, through a connection of its own (after its
    // commit each side's connection finds the file changed, as at a real
    // finish): a runner of the category punches code 33 and finishes, a
    // different one before each pass.
    Sql other(folder);
    sqlite3_stmt *punch = other.prepare("UPDATE TeilnZeit SET Zeit3 = Zeit3 + 10 WHERE TeilnIdNr = ?");
    sqlite3_stmt *finish =
        other.prepare("UPDATE Teiln SET Ziel1 = Start1 + 30000 + ?2, Zeit1 = 30000 + ?2 WHERE IdNr = ?1");
    int writes = 0;
    const auto otherWorkstation = [&] {
        const int id = 1 + (++writes * 7919) % LivePerKat;
        other.exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(punch, 1, id);
        other.step(punch);
        sqlite3_bind_int(finish, 1, id);
        sqlite3_bind_int(finish, 2, writes);
        other.step(finish);
        other.exec("COMMIT");
    };

    const QList<TSpeakerPoint> points = LoadSpeakerControls(folder, 1, 1);
    TSpeakerReader speaker(folder, 1);
    TSpeakerSource source, straightSource;
    StraightSpeaker straight(sql);
    speaker.Read(1, source);
    std::vector<TSpeakerRow> rows = SpeakerRows(source);
    SpeakerPass(rows, source, points, now, false);
    straight.read(1, straightSource);
    std::vector<TSpeakerRow> straightRows = SpeakerRows(straightSource);
    SpeakerPass(straightRows, straightSource, points, now, false);
    // Both read the category whole, through its index.
    Figure speakerPass{"speaker pass after another's write", {}, {}};
    std::vector<double> unchanged;
    bool same = true;
    for (int run = 0; run <= LiveRuns; ++run) {
        otherWorkstation();
        QElapsedTimer t;
        t.start();
        speaker.Read(1, source);
        SpeakerPass(rows, source, points, now + run * 10, true);
        ApplySortOrder(rows, SortZeit, int(points.size()));
        const double ours = elapsedMs(t);
        t.start();
        straight.read(1, straightSource);
        SpeakerPass(straightRows, straightSource, points, now + run * 10, true);
        ApplySortOrder(straightRows, SortZeit, int(points.size()));
        const double sqlMs = elapsedMs(t);
        same = same && sameRows(rows, straightRows);
        speakerPass.rows = qsizetype(rows.size());
        speakerPass.sqlRows = qsizetype(straightRows.size());
        t.start();
        speaker.Read(1, source); // nothing changed since
        SpeakerPass(rows, source, points, now + run * 10 + 5, true);
        ApplySortOrder(rows, SortZeit, int(points.size()));
        const double still = elapsedMs(t);
        if (run == 0)
            continue;
        speakerPass.ours.push_back(ours);
        speakerPass.sql.push_back(sqlMs);
        unchanged.push_back(still);
    }
    std::printf("%d participants, %d in the category, %lld points, best of %d\n", runners, LivePerKat,
                static_cast<long long>(points.size()), LiveRuns);
    print(speakerPass);
    printPass("speaker pass, nothing changed (ours)", unchanged, rows.size());
    if (!same)
        std::printf("  the rows differ from the straight pass's\n");

    TPrewarnReader prewarn(folder, 1);
    TPrewarnSource psource, straightPsource;
    StraightPrewarn straightPrewarn(sql);
    std::vector<TPrewarnRow> prows, straightProws;
    prewarn.Read(LiveCode, psource);
    PrewarnPass(prows, psource, LiveCode, now, LiveWatch, false);
    straightPrewarn.read(LiveCode, now - LiveWatch * 600, straightPsource);
    PrewarnPass(straightProws, straightPsource, LiveCode, now, LiveWatch, false);
    // Caught up: both read the change log and the one or two records
    // written since. Whole: both read every record (the reader told to
    // forget what it keeps).
    Figure prewarnPass{"pre-warning pass after a write, caught up", {}, {}};
    Figure prewarnWhole{"pre-warning pass, every record read", {}, {}};
    unchanged.clear();
    same = true;
    for (int run = 0; run <= LiveRuns; ++run) {
        otherWorkstation();
        const TWKZeit at = now + run * 10;
        QElapsedTimer t;
        // Each side first after the write in every other run: the first
        // read after another's commit meets the file alone.
        double ours = 0, sqlMs = 0;
        const auto oursPass = [&] {
            t.start();
            prewarn.Read(LiveCode, psource);
            PrewarnPass(prows, psource, LiveCode, at, LiveWatch, true);
            ours = elapsedMs(t);
        };
        const auto straightPass = [&] {
            t.start();
            straightPrewarn.catchUp(LiveCode, at - LiveWatch * 600, straightPsource);
            PrewarnPass(straightProws, straightPsource, LiveCode, at, LiveWatch, true);
            sqlMs = elapsedMs(t);
        };
        if (run % 2 == 0) {
            oursPass();
            straightPass();
        } else {
            straightPass();
            oursPass();
        }
        same = same && sameRows(prows, straightProws);
        prewarnPass.rows = qsizetype(prows.size());
        prewarnPass.sqlRows = qsizetype(straightProws.size());
        t.start();
        prewarn.Forget();
        prewarn.Read(LiveCode, psource);
        PrewarnPass(prows, psource, LiveCode, at, LiveWatch, true);
        const double oursWhole = elapsedMs(t);
        t.start();
        straightPrewarn.read(LiveCode, at - LiveWatch * 600, straightPsource);
        PrewarnPass(straightProws, straightPsource, LiveCode, at, LiveWatch, true);
        const double sqlWhole = elapsedMs(t);
        same = same && sameRows(prows, straightProws);
        prewarnWhole.rows = qsizetype(prows.size());
        prewarnWhole.sqlRows = qsizetype(straightProws.size());
        t.start();
        prewarn.Read(LiveCode, psource); // nothing changed since
        PrewarnPass(prows, psource, LiveCode, at + 5, LiveWatch, true);
        const double still = elapsedMs(t);
        if (run == 0)
            continue;
        prewarnPass.ours.push_back(ours);
        prewarnPass.sql.push_back(sqlMs);
        prewarnWhole.ours.push_back(oursWhole);
        prewarnWhole.sql.push_back(sqlWhole);
        unchanged.push_back(still);
    }
    std::printf("%d participants with %d punches, code %d on every course, watch time %d min, best of %d\n",
                runners, runners * 5, LiveCode, LiveWatch, LiveRuns);
    print(prewarnPass);
    print(prewarnWhole);
    printPass("pre-warning pass, nothing changed (ours)", unchanged, prows.size());
    if (!same)
        std::printf("  the rows differ from the straight pass's\n");
    sqlite3_finalize(punch);
    sqlite3_finalize(finish);
    return 0;
}


// The choice of "Bericht auswählen" over every participant: filled once, then
// renewed at each show; best of five after one to warm up.
int protList(const QString &folder)
{
    TZielProtList list(folder, 1);
    QElapsedTimer t;
    std::vector<double> fill, update;
    for (int i = 0; i < 6; ++i) {
        t.start();
        list.Fill();
        fill.push_back(elapsedMs(t));
        list.Sort(ByName);
        t.start();
        list.UpdateList();
        update.push_back(elapsedMs(t));
    }
    fill.erase(fill.begin());
    update.erase(update.begin());
    std::printf("finish reports' choice of %d participants (best of 5)\n", int(list.Rows().size()));
    std::printf("%-44s %8.2f ms\n", "Fill", *std::min_element(fill.begin(), fill.end()));
    std::printf("%-44s %8.2f ms\n", "UpdateList (sorted by name)", *std::min_element(update.begin(), update.end()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program starts.
    ReadLocalTimeZoneOnce();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("results");
    if (what == QLatin1String("card"))
        return RunCardBench(app.arguments().mid(2));
    if (what == QLatin1String("card-writer"))
        return RunCardWriter(app.arguments().mid(2));
    if (what == QLatin1String("logentry"))
        return RunLogEntryBench(app.arguments().mid(2));
    if (what == QLatin1String("window")) {
        EnsureTranslationTable();
        return RunWindowPressBench(app.arguments().mid(2));
    }
    if (what == QLatin1String("catchup")) {
        EnsureTranslationTable();
        return RunCatchUpBench(app.arguments().mid(2));
    }
    if (what != QLatin1String("results") && what != QLatin1String("space") && what != QLatin1String("live")
        && what != QLatin1String("prot") && what != QLatin1String("iof")) {
        std::fprintf(stderr, "usage: finish_bench [results [--runners N] | space | window [--runners N] [--up-to press|grid] [--pause MS] | catchup "
                             "[--runners N] [--presses N] [--server] | card | logentry | live [--runners N] | prot | iof [--runners N]]\n");
        return 2;
    }
    EnsureTranslationTable();
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (what == QLatin1String("live"))
        return live(folder, app.arguments().mid(2));
    if (what == QLatin1String("iof"))
        return iofResults(folder, app.arguments().mid(2));
    if (what == QLatin1String("results")) {
        const QStringList args = app.arguments().mid(2);
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("--runners")) {
                Participants = std::max(100, args[i + 1].toInt());
                Categories = std::max(1, Participants * 3 / 200);
            }
    }
    const QString reportDir = QDir(dir.path()).filePath("Report");
    InstallDefaultLayouts(reportDir);
    fill(folder, what == QLatin1String("results"));
    if (what == QLatin1String("prot"))
        return protList(folder);
    if (what == QLatin1String("space")) {
        if (const int failed = spacePress(folder))
            return failed;
        return RunWindowPressBench({});
    }
    return results(folder, reportDir);
}
