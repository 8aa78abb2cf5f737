// Speed of the table layer on a big event: 20,000 participants in a fresh
// competition database. Prints one line per figure.
//   table_bench                       SQLite in a temporary folder
//   table_bench --server host:port [user]
//                                     the same work also on that PostgreSQL
//                                     server (database "pendrix", a scratch
//                                     database name dropped again), its
//                                     figures beside SQLite's
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Participants = 20000;
// Number of lookups and edits in each timed loop; the per-operation figures divide by it.
constexpr int Lookups = 1000;

const char *const surnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                                "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann"};
const char *const firstNames[] = {"Anna", "Ben", "Clara", "David", "Eva", "Felix", "Greta", "Hans", "Ida", "Jonas",
                                  "Karla", "Lukas", "Mia", "Noah", "Olga", "Paul"};

// For example, i = 50 gives surnames[2] with suffix 2. i % 24 and i / 24 together fix i, so each i
// from 0 to 19999 gives a distinct name.
QString nameOf(int i)
{
    // Unique surnames: a common name plus a running suffix.
    return QString::fromUtf8(surnames[i % 24]) + QString::number(i / 24);
}

// One output line: a time in ms when ms is set, otherwise a count.
struct Figure
{
    std::string what;
    double value;
    bool ms;
};
// print and count append here. run points it at its own result vector before the first figure, so
// they work only inside run.
std::vector<Figure> *figures = nullptr;

void print(const char *what, double ms)
{
    figures->push_back({what, ms, true});
}

void count(const char *what, int n)
{
    figures->push_back({what, double(n), false});
}

// Produces the same figures in the same order for a folder or a server database name, so main can
// pair two runs by index.
std::vector<Figure> run(const QString &folder)
{
    std::vector<Figure> out;
    figures = &out;
    QElapsedTimer timer;

    const TableDef *def = FindTableDef("Teiln");
    Database::open(folder, true).createTable(*def, 0);
    {
        Table t(folder, "Teiln");
        t.open();
        timer.start();
        // The timing includes opening and committing the single transaction around all the
        // appends.
        Transaction tr(t);
        for (int i = 0; i < Participants; ++i) {
            t.append();
            t.setValue("IdNr", i + 1);
            t.setValue("StartNr", i + 1);
            t.setValue("Name", nameOf(i));
            t.setValue("Vorname", firstNames[i % 16]);
            // KatNr cycles over 300 values, so category 150 holds 67 rows (i = 149, 449, ...,
            // 19949).
            t.setValue("KatNr", 1 + i % 300);
            t.setValue("ClubNr", 1 + i % 500);
            t.setValue("SIKartenNr1", 100000 + i);
            t.post();
        }
        tr.commit();
        print("append 20000 participants (one transaction)", timer.nsecsElapsed() / 1e6);
    }
    Database::release(folder);

    Table t(folder, "Teiln");
    // The index is set before open, so the open itself reads in Name order.
    t.setIndexName("Name");
    timer.start();
    t.open();
    print("open in index order Name (20000 rows)", timer.nsecsElapsed() / 1e6);
    count("  records", t.recordCount());

    timer.start();
    int rows = 0;
    for (t.first(); !t.eof(); t.next())
        rows += t.fieldByName("StartNr").asInteger() > 0;
    print("read all rows in order (StartNr)", timer.nsecsElapsed() / 1e6);

    QRandomGenerator rng(4711);
    timer.start();
    int found = 0;
    // The key is upper-cased, so a hit depends on the case-insensitive compare. Every drawn name
    // exists at this point, so found counts the hits among 1000.
    for (int i = 0; i < Lookups; ++i)
        found += t.locate("Name", nameOf(int(rng.bounded(Participants))).toUpper(), {true, false});
    double locateMs = timer.nsecsElapsed() / 1e6;
    print("1000 locates by name, ignoring case", locateMs);
    print("  per locate", locateMs / Lookups);
    count("  found", found);

    timer.start();
    for (int i = 0; i < Lookups; ++i)
        t.findKey({nameOf(int(rng.bounded(Participants)))});
    print("1000 FindKey on index Name", timer.nsecsElapsed() / 1e6);

    timer.start();
    for (int i = 0; i < Lookups; ++i) {
        // Random record number from 1 to 20000.
        t.setRecNo(1 + int(rng.bounded(Participants)));
        t.edit();
        t.setValue("Start1", int(rng.bounded(36000)));
        t.post();
    }
    double postMs = timer.nsecsElapsed() / 1e6;
    print("1000 edits + posts (each its own commit)", postMs);
    print("  per post", postMs / Lookups);

    timer.start();
    for (int i = 0; i < Lookups; ++i) {
        t.setRecNo(1 + int(rng.bounded(Participants)));
        t.edit();
        // A new Name moves the row within the Name order.
        t.setValue("Name", nameOf(int(rng.bounded(Participants))));
        t.post();
    }
    postMs = timer.nsecsElapsed() / 1e6;
    print("1000 posts changing the order field Name", postMs);
    print("  per post", postMs / Lookups);

    timer.start();
    t.refresh();
    print("refresh", timer.nsecsElapsed() / 1e6);

    timer.start();
    t.setIndexName("KatNr");
    // Range from 150 to 150 on KatNr; recordCount then gives 67 as traced above.
    t.setRange({150}, {150});
    print("switch to index KatNr, range on one category", timer.nsecsElapsed() / 1e6);
    count("  records in range", t.recordCount());
    t.close();
    Database::closeAll(folder);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    const std::vector<Figure> local = run(dir.path());
    std::vector<Figure> server;
    // Index 0 is the program, so a found option sits at 1 or later and needs a value after it. The
    // user is optional and stays empty when missing.
    const int at = int(args.indexOf("--server"));
    if (at > 0 && at + 1 < args.size()) {
        Database::setServer(ServerSettings::fromServerName(args[at + 1], args.value(at + 2), QString()));
        const QString name = QStringLiteral("TableBench");
        // The scratch database is dropped before the run, in case an earlier run left it, and
        // again afterwards.
        Database::dropServerDatabase(name);
        server = run(name);
        Database::dropServerDatabase(name);
    }
    // The server column header is printed only when server figures exist.
    std::printf("%-44s %13s%s\n", "", "SQLite", server.empty() ? "" : "        server");
    for (size_t i = 0; i < local.size(); ++i) {
        const Figure &f = local[i];
        if (f.ms)
            std::printf("%-44s %10.3f ms", f.what.c_str(), f.value);
        else
            std::printf("%-44s %10d   ", f.what.c_str(), int(f.value));
        // Both vectors come from run in the same order, so line i pairs the same figure.
        if (i < server.size()) {
            if (server[i].ms)
                std::printf(" %10.3f ms", server[i].value);
            else
                std::printf(" %10d", int(server[i].value));
        }
        std::printf("\n");
    }
    return 0;
}
