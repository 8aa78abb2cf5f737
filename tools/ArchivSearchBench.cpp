// Speed of the archive window's quick search in an archive of 50,000
// runners: the user types a surname letter by letter, then the first two
// letters of the first name, and after each key press the runner table
// moves to the nearest key and the data grid repaints its page, as the
// archive window does; then card numbers typed digit by digit. Beside each
// key press the same work straight on SQLite on the same file, alternately:
// one SELECT of the page of rows from the nearest key (same German text
// order) shown in a plain table widget of the same size and columns and
// repainted. Prints median, 95th percentile and worst key press of both and
// the ratio of the medians; not a test.
#include "entries/ArchivRules.h"

#include "controls/DWDBGrid.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const int Runners = qEnvironmentVariableIsSet("BENCH_SMALL") ? 5000 : 50000;
constexpr int Words = 200;       // names typed
constexpr int PageRows = 25;     // rows a grid page shows

const char *const Surnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                                "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann",
                                "Hartmann", "Lange", "Schmitt", "Werner", "Krause", "Meier", "Lehmann", "Öztürk",
                                "Groß", "Weiß", "Jäger", "Huber", "Kaiser", "Fuchs", "Peters", "Lang", "Scholz"};
const char *const Firstnames[] = {"Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hannes", "Ida",
                                  "Jonas", "Käthe", "Lukas", "Marie", "Noah", "Olga", "Paul", "Rosa", "Sven",
                                  "Tilda", "Uwe", "Vera", "Willi", "Zoe", "Jörg", "Bärbel"};

int collate(void *ci, int an, const void *a, int bn, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), an, static_cast<const char *>(b), bn, ci != nullptr);
}

struct Figures
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double at(double q)
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    }
};

void print(const char *what, Figures &f)
{
    std::printf("%-34s median %7.3f ms   95%% %7.3f ms   worst %7.3f ms\n", what, f.at(0.5), f.at(0.95), f.at(1.0));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    Database &db = Database::open(folder, true);
    db.createTable(*FindTableDef("ArTeiln"), 0);
    QRandomGenerator random(4711);
    {
        Table t(folder, "ArTeiln");
        t.open();
        Transaction tr(t);
        for (int i = 1; i <= Runners; ++i) {
            t.append();
            t.setValue("IdNr", i);
            t.setValue("DBIdNr", QString("AUT%1").arg(i, 6, 10, QChar('0')));
            // Surnames with a number suffix now and then: many equal names, many distinct keys.
            const QString name = QString::fromUtf8(Surnames[random.bounded(int(std::size(Surnames)))]);
            t.setValue("Name", random.bounded(3) == 0 ? name : name + QString::number(random.bounded(400)));
            t.setValue("Vorname", QString::fromUtf8(Firstnames[random.bounded(int(std::size(Firstnames)))]));
            t.setValue("Jgg", 1940 + random.bounded(80));
            t.setValue("Maennlich", random.bounded(2) == 0);
            t.setValue("ClubNr", 1 + random.bounded(500));
            t.setValue("KatNr", 1 + random.bounded(40));
            t.setValue("SIKartenNr", 100000 + i * 7);
            t.post();
        }
        tr.commit();
    }

    // What the user types: a runner's name letter by letter, then two letters of the first name.
    struct Press
    {
        QString name, vorname;
    };
    std::vector<Press> presses;
    {
        Table t(folder, "ArTeiln");
        t.open();
        for (int w = 0; w < Words; ++w) {
            t.setRecNo(1 + random.bounded(t.recordCount()));
            const QString name = t.value("Name").toString(), vorname = t.value("Vorname").toString();
            for (int n = 1; n <= name.size(); ++n)
                presses.push_back({name.left(n), QString()});
            for (int n = 1; n <= 2; ++n)
                presses.push_back({name, vorname.left(n)});
        }
    }

    // The same look-up straight on SQLite: the page of rows from the nearest
    // key, read by one SELECT and shown in a plain table widget of the same
    // size and columns.
    sqlite3 *raw = nullptr;
    const QByteArray path = (folder + "/" + Database::fileName()).toUtf8();
    if (sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.constData());
        return 1;
    }
    static int ci = 1;
    for (const char *locale : {"PX0", "PX1031"}) {
        sqlite3_create_collation_v2(raw, locale, SQLITE_UTF8, nullptr, collate, nullptr);
        sqlite3_create_collation_v2(raw, (QByteArray(locale) + "_CI").constData(), SQLITE_UTF8, &ci, collate,
                                    nullptr);
    }
    const char *columns = "SELECT DBIdNr, Name, Vorname, Jgg, ClubNr, KatNr, SIKartenNr FROM ArTeiln";
    sqlite3_stmt *byName = nullptr, *byCard = nullptr;
    if (sqlite3_prepare_v2(raw,
                           (QByteArray(columns) + " WHERE (Name COLLATE PX0_CI, Vorname COLLATE PX0_CI) >= (?1, ?2)"
                                                  " ORDER BY Name COLLATE PX0_CI, Vorname COLLATE PX0_CI, _rid LIMIT 25")
                               .constData(),
                           -1, &byName, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(raw,
                              (QByteArray(columns) + " WHERE SIKartenNr >= ?1 ORDER BY SIKartenNr, _rid LIMIT 25")
                                  .constData(),
                              -1, &byCard, nullptr)
               != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
        return 1;
    }
    const QList<std::pair<QString, int>> heads = {{"Db Id", 55},  {"Nachname", 99},  {"Vorname", 80}, {"Jgg", 24},
                                                   {"Verein", 138}, {"Kategorie", 64}, {"SI-Karte", 45}};
    QTableWidget plain(PageRows, int(heads.size()));
    plain.resize(900, 28 + PageRows * 22);
    for (int c = 0; c < heads.size(); ++c) {
        plain.setHorizontalHeaderItem(c, new QTableWidgetItem(heads[c].first));
        plain.setColumnWidth(c, heads[c].second);
        for (int r = 0; r < PageRows; ++r)
            plain.setItem(r, c, new QTableWidgetItem);
    }
    plain.show();
    long long rows = 0;
    // One page of rows into the widget and painted.
    const auto showPage = [&](sqlite3_stmt *stmt) {
        int r = 0;
        for (; sqlite3_step(stmt) == SQLITE_ROW && r < PageRows; ++r) {
            for (int c = 0; c < heads.size(); ++c)
                plain.item(r, c)->setText(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            rows += sqlite3_column_bytes(stmt, 1) > 0;
        }
        for (; r < PageRows; ++r)
            for (int c = 0; c < heads.size(); ++c)
                plain.item(r, c)->setText(QString());
        sqlite3_reset(stmt);
        plain.viewport()->repaint();
    };

    QElapsedTimer timer;
    Table runners(folder, "ArTeiln");
    runners.setIndexName("Name");
    timer.start();
    runners.open();
    TDWDBGrid grid;
    grid.resize(900, 28 + PageRows * 22);
    grid.SetDataSet(&runners);
    QList<TDWColumn> gridColumns;
    const QStringList fields = {"DBIdNr", "Name", "Vorname", "Jgg", "ClubNr", "KatNr", "SIKartenNr"};
    for (int c = 0; c < heads.size(); ++c)
        gridColumns << TDWColumn{fields[c], heads[c].first, heads[c].second};
    grid.SetColumns(gridColumns);
    grid.show();
    QApplication::processEvents();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;

    // Each key press on both sides, one after the other.
    Figures ours, straight;
    for (const Press &p : presses) {
        timer.restart();
        RunQuickSearch(runners, ArchivQuickSearch::Name, p.name, p.vorname);
        grid.viewport()->repaint();
        ours.add(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const QByteArray name = p.name.toUtf8(), vorname = p.vorname.toUtf8();
        sqlite3_bind_text(byName, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(byName, 2, vorname.constData(), int(vorname.size()), SQLITE_TRANSIENT);
        showPage(byName);
        straight.add(double(timer.nsecsElapsed()) / 1e6);
    }
    Figures card, straightCard;
    runners.setIndexName("SIKartenNr");
    for (int i = 0; i < 1000; ++i) {
        const QString typed = QString::number(100000 + random.bounded(Runners) * 7).left(1 + i % 6);
        timer.restart();
        RunQuickSearch(runners, ArchivQuickSearch::SIKartenNr, typed, QString());
        grid.viewport()->repaint();
        card.add(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        sqlite3_bind_int64(byCard, 1, typed.toLongLong());
        showPage(byCard);
        straightCard.add(double(timer.nsecsElapsed()) / 1e6);
    }
    runners.close();
    sqlite3_finalize(byName);
    sqlite3_finalize(byCard);
    sqlite3_close_v2(raw);

    std::printf("archive of %d runners, %zu key presses typing %d names\n", Runners, presses.size(), Words);
    std::printf("%-34s %7.3f ms\n", "open in name order and show", openMs);
    print("name key press (search + repaint)", ours);
    print("  straight SQLite page + repaint", straight);
    std::printf("%-34s %7.2f\n", "  ratio of the medians", ours.at(0.5) / std::max(straight.at(0.5), 1e-6));
    print("card key press (search + repaint)", card);
    print("  straight SQLite page + repaint", straightCard);
    std::printf("%-34s %7.2f\n", "  ratio of the medians", card.at(0.5) / std::max(straightCard.at(0.5), 1e-6));
    return rows > 0 ? 0 : 1;
}
