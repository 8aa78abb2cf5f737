// Speed of recomputing times and placings on a big event: 300 categories with
// their own courses of 15 controls, 20,000 participants with stored punches.
// Prints each figure; not a test.
#include "core/PXWKZeiten.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {
// BENCH_SMALL set: a tenth of the event (the same category size), small enough
// to run under a profiler such as callgrind.
const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Controls = 15;

void fill(const QString &db)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), bahnen(db, "Bahnen"), bahnTeil(db, "BahnTeil"), bahnPosten(db, "BahnPosten"),
        teiln(db, "Teiln"), teilnZeit(db, "TeilnZeit");
    for (Table *t : {&kat, &bahnen, &bahnTeil, &bahnPosten, &teiln, &teilnZeit})
        t->open();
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
    for (int id = 1; id <= Participants; ++id) {
        const int start = 360000 + (id % 500) * 600;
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
            teilnZeit.setValue(QString("Zeit%1").arg(p), start + p * 1200 + id % 97);
        }
        teilnZeit.post();
    }
    tx.commit();
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall time, and the processor time beside it: on a busy machine the first
// varies with the others' load, the second much less.
template <typename F> void measure(const char *what, F f)
{
    QElapsedTimer timer;
    const double cpu = cpuMs();
    timer.start();
    const int n = f();
    std::printf("%-45s %8lld ms  (cpu %6.0f ms, %d records)\n", what, qint64(timer.elapsed()), cpuMs() - cpu, n);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.path();
    measure("filling the competition", [&] {
        fill(db);
        return Participants;
    });
    measure("RecalcTimes, every participant changes", [&] { return RecalcTimes(db, 1); });
    measure("RecalcTimes, nothing changes", [&] { return RecalcTimes(db, 1); });
    Table kat(db, "Kat"), teiln(db, "Teiln");
    kat.open();
    teiln.open();
    measure("CalcPlacings, every place written", [&] { return CalcPlacings(kat, teiln, 1); });
    measure("CalcPlacings, nothing written", [&] { return CalcPlacings(kat, teiln, 1); });
    return 0;
}
