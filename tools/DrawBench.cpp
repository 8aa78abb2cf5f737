// Speed of drawing every start list of a big event (300 categories, 20,000
// participants in 200 clubs, individual, double and mass starts, start blocks,
// 10 % vacant places) with club separation and start numbers by category, in
// one run and one transaction; beside it the same work done straight on
// SQLite on the same file (narrow SELECTs, the same steps in memory, UPDATE of
// the changed rows, one transaction, synchronous=EXTRA). Figures are the best
// of five calls after one to warm up; the best, not the median, because the
// machine is shared with other work. Prints the figures; not a test.
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "tools/BenchSql.h"
#include "startlists/StartNumbers.h"
#include "startlists/StlDraw.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// BENCH_SMALL shrinks the event to 30 categories and 2,000 participants. In integer division both
// sizes give 66 participants per category (2000 / 30 and 20000 / 300), so perKat and the vacancies
// per category stay the same.
const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Clubs = 200;
constexpr int Runs = 5;

// Start type of category k: every tenth category gets 0, the others divisible by 7 get 2, and the
// rest get 1. The %10 test comes first, so k = 70 gives 0, k = 14 gives 2 and k = 3 gives 1.
int typeOf(int k) { return k % 10 == 0 ? 0 : k % 7 == 0 ? 2 : 1; }

void fill(const QString &db)
{
    // Creates the competition's tables in the folder, then writes categories, clubs and
    // participants inside one transaction that commit ends.
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), club(db, "Club"), teiln(db, "Teiln");
    for (Table *t : {&kat, &club, &teiln})
        t->open();
    const int perKat = Participants / Categories;
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("Startbox1", 1 + k % 6);
        // The first start moves by 600 every six categories: k = 1..5 get 36000 and k = 6..11 get
        // 36600. Type-0 categories get an interval of 0, all others 600.
        kat.setValue("StartZ11", 36000 + (k / 6) * 600);
        kat.setValue("StartTyp1", typeOf(k));
        kat.setValue("StartInt1", typeOf(k) == 0 ? 0 : 600);
        // perKat / 10 vacancies per category, which is 6 with 66 participants per category.
        kat.setValue("Vakant", perKat / 10);
        kat.post();
    }
    for (int c = 1; c <= Clubs; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Abk", QString("OL%1").arg(c));
        club.post();
    }
    for (int id = 1; id <= Participants; ++id) {
        teiln.append();
        teiln.setValue("IdNr", id);
        // Participants go round robin over the categories: id 1 goes to category 2 and id 300 to
        // category 1. In the club formula below, r = id % Categories is fixed within one category,
        // so the club is 1 + r % 188 plus a value from 0 to 11. That gives at most 12 neighbouring
        // clubs per category; r = 5 gives clubs 6 to 17, and the highest possible number is 199.
        teiln.setValue("KatNr", 1 + id % Categories);
        // Few clubs per category, so the separation has work to do.
        teiln.setValue("ClubNr", 1 + (id * 7 + (id % Categories)) % 12 + (id % Categories) % (Clubs - 12));
        teiln.setValue("Name", QString("Name %1").arg(id));
        teiln.setValue("Vorname", QString("Vorname %1").arg(id % 97));
        // Multiples of 11 get block 1, other multiples of 13 get block 2, and the rest get -1. 143
        // = 11 * 13 lands in block 1 because the %11 test comes first.
        teiln.setValue("StBlock1", id % 11 == 0 ? 1 : id % 13 == 0 ? 2 : -1);
        teiln.post();
    }
    tx.commit();
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Only DrawAll is timed: drawing, club separation and start numbers from 1 for all categories. A
// failed draw ends the program with code 2, so no figures are printed for it.
double ours(const QString &db, TDrawRandom &random)
{
    TDrawSettings s;
    s.random = &random;
    TDrawOptions o;
    o.separateClubs = true;
    o.firstStartNo = 1;
    QElapsedTimer t;
    t.start();
    const TDrawResult r = DrawAll(db, s, o);
    const double elapsed = ms(t);
    if (!r.ok) {
        std::fprintf(stderr, "draw failed\n");
        std::exit(2);
    }
    return elapsed;
}

// ---- the same work straight on SQLite -------------------------------------

double straight(const QString &folder, TDrawRandom &random)
{
    // The timer starts before the connection is opened, so the straight figure includes opening
    // the file as well as reading, working in memory and writing.
    QElapsedTimer t;
    t.start();
    Sql db(folder);
    // BEGIN IMMEDIATE takes the write lock at once, so the reads and the later UPDATEs run in one
    // transaction.
    db.exec("BEGIN IMMEDIATE");
    std::vector<TStlOrg> kats;
    db.select("SELECT KatNr, StartZ11, StartInt1, StartTyp1, Vakant, StartNr1 FROM Kat WHERE KatNr <> 11000 ORDER BY KatNr",
              [&](sqlite3_stmt *s) {
                  TStlOrg o;
                  o.Nr = int(ColumnNumber(s, 0, -1));
                  o.StartZ1 = TWKZeit(ColumnNumber(s, 1, WKZeitNone));
                  o.StartInt = TWKZeit(ColumnNumber(s, 2, WKZeitNone));
                  o.StartTyp = int(ColumnNumber(s, 3, 0));
                  o.Vakant = int(ColumnNumber(s, 4, -1));
                  o.StartNr1 = int(ColumnNumber(s, 5, -1));
                  kats.push_back(o);
              });
    std::unordered_map<qint64, QString> clubs;
    db.select("SELECT ClubNr, Ort, Abk FROM Club", [&](sqlite3_stmt *s) {
        const QString abk = ColumnText(s, 2);
        // The club label is "Abk Ort", or Ort alone when Abk is empty; club 5 gives "OL5 Ort 5".
        clubs.emplace(ColumnNumber(s, 0, -1), abk.isEmpty() ? ColumnText(s, 1) : abk + ' ' + ColumnText(s, 1));
    });
    struct Row
    {
        qint64 rid;
        TDrawTeiln t;
    };
    // Rows are appended in the query's order, so each category's vector keeps the Name, Vorname
    // order. rid is kept so the UPDATEs can address each row.
    std::unordered_map<int, std::vector<Row>> byKat;
    db.select("SELECT _rid, IdNr, KatNr, ClubNr, StBlock1, StartNr, Start1, Ziel1, Name, Vorname FROM Teiln "
              "ORDER BY KatNr, Name, Vorname",
              [&](sqlite3_stmt *s) {
                  Row r;
                  r.rid = ColumnNumber(s, 0, 0);
                  r.t.IdNr = qint32(ColumnNumber(s, 1, -1));
                  r.t.KatNr = qint32(ColumnNumber(s, 2, -1));
                  r.t.ClubNr = qint32(ColumnNumber(s, 3, -1));
                  r.t.StBlock = qint32(ColumnNumber(s, 4, -1));
                  r.t.StartNr = qint32(ColumnNumber(s, 5, -1));
                  r.t.Start = TWKZeit(ColumnNumber(s, 6, WKZeitNone));
                  r.t.Ziel = TWKZeit(ColumnNumber(s, 7, WKZeitNone));
                  r.t.Name = ColumnText(s, 8);
                  r.t.Vorname = ColumnText(s, 9);
                  byKat[r.t.KatNr].push_back(std::move(r));
              });
    // The three UPDATEs are prepared once and rebound for every changed row; each one also raises
    // _chg by one.
    sqlite3_stmt *start = db.prepare("UPDATE Teiln SET Start1 = ?, _chg = _chg + 1 WHERE _rid = ?");
    sqlite3_stmt *stno = db.prepare("UPDATE Teiln SET StartNr = ?, _chg = _chg + 1 WHERE _rid = ?");
    sqlite3_stmt *first = db.prepare("UPDATE Kat SET StartNr1 = ?, _chg = _chg + 1 WHERE KatNr = ?");
    // Start numbers run on across categories in KatNr order. With 66 numbered entries in category
    // 1, category 2 starts at 67.
    int counter = 1;
    for (const TStlOrg &k : kats) {
        // operator[] yields an empty vector for a category without participants, so that category
        // is still walked and its StartNr1 still checked.
        std::vector<Row> &rows = byKat[k.Nr];
        std::vector<TDrawTeiln> list;
        for (const Row &r : rows)
            list.push_back(r.t);
        if (k.HasFirstStart()) {
            // order[i] is an index into list, and the i-th drawn participant gets the i-th slot
            // time. The slot grid then reorders for club separation. Only grid rows with ref >= 0
            // point back into list and are written there.
            const std::vector<int> order = DrawOrder(list, 0, random);
            const std::vector<TWKZeit> times = SlotTimes(k, int(order.size()));
            for (size_t i = 0; i < order.size(); ++i)
                list[size_t(order[i])].Start = times[i];
            TSlotGrid grid = BuildSlotGrid(
                k, int(list.size()), list, [&](int i) { return list[size_t(i)].Name; },
                [&](int i) { return clubs[list[size_t(i)].ClubNr]; });
            SeparateClubNeighbours(grid.rows, "Vakant");
            for (const TSlotRow &r : grid.rows)
                if (r.ref >= 0)
                    list[size_t(r.ref)].Start = r.slotTime;
        }
        // The category's first number is written only when it differs from the running counter.
        if (k.StartNr1 != counter) {
            sqlite3_bind_int64(first, 1, counter);
            sqlite3_bind_int64(first, 2, k.Nr);
            db.step(first);
        }
        // NumberingOrder gives the indices in numbering order, and each index gets the next
        // counter value.
        for (int i : NumberingOrder(list, {}))
            list[size_t(i)].StartNr = counter++;
        // list was built from rows in the same order, so list[i] belongs to rows[i]. Only a Start
        // or StartNr that changed causes an UPDATE.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].t.Start != list[i].Start) {
                sqlite3_bind_int64(start, 1, list[i].Start);
                sqlite3_bind_int64(start, 2, rows[i].rid);
                db.step(start);
            }
            if (rows[i].t.StartNr != list[i].StartNr) {
                sqlite3_bind_int64(stno, 1, list[i].StartNr);
                sqlite3_bind_int64(stno, 2, rows[i].rid);
                db.step(stno);
            }
        }
    }
    // The statements are finalized before COMMIT, which ends the transaction opened by BEGIN
    // IMMEDIATE.
    sqlite3_finalize(start);
    sqlite3_finalize(stno);
    sqlite3_finalize(first);
    db.exec("COMMIT");
    return ms(t);
}

// Takes the smallest time. The vector must not be empty; each caller fills it with Runs values.
double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    // offscreen lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The temporary folder holds the competition file and is removed when main returns.
    QTemporaryDir dir;
    const QString db = dir.path();
    {
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filling the competition: %.0f ms\n", ms(t));
    }
    // One generator with a fixed seed feeds every draw below in turn, on both sides.
    TSeededDrawRandom random(20260101);

    // The first draw also makes every vacancy row (2,000 of them).
    const double firstDraw = ours(db, random);
    std::vector<double> oursRuns, straightRuns;
    // Six passes: the first (i = 0) warms up and is dropped, and the other five are kept. Each
    // pass times our draw and the straight one back to back, so both meet the same load on the
    // shared machine.
    for (int i = 0; i <= Runs; ++i) {
        const double a = ours(db, random);
        const double b = straight(db, random);
        if (i > 0) {
            oursRuns.push_back(a);
            straightRuns.push_back(b);
        }
    }
    // One category alone, as the draw window draws the category it shows.
    std::vector<double> oneRuns;
    // Pass i draws category 1 + i, so category 1 is the warm-up and categories 2 to 6 are timed. A
    // failure returns 2 without printing anything.
    for (int i = 0; i <= Runs; ++i) {
        TDrawSettings one;
        one.random = &random;
        QElapsedTimer t;
        t.start();
        if (!DrawStartZeiten(db, one, 1 + i).ok)
            return 2;
        if (i > 0)
            oneRuns.push_back(ms(t));
    }
    const double o = best(oursRuns), s = best(straightRuns);
    std::printf("\n%d categories, %d participants: draw, club separation and start numbers of all, one transaction\n",
                Categories, Participants);
    std::printf("%-44s %10.1f ms\n", "first draw (vacancy rows made)", firstDraw);
    std::printf("%-44s %10.1f ms   (goal: under 500 ms)\n", "draw again (best of 5)", o);
    std::printf("%-44s %10.1f ms\n", "the same straight on SQLite (best of 5)", s);
    // A ratio above 1 means our draw took longer than the straight one.
    std::printf("%-44s %10.2f\n", "ratio ours / straight", o / s);
    std::printf("%-44s %10.1f ms\n", "one category drawn alone (best of 5)", best(oneRuns));
    return 0;
}
