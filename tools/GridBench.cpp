// Speed of the data grid on a big event: 20,000 participants shown in a
// TDWDBGrid with a time column and a category lookup column, painted
// offscreen page by page. Prints one line per figure.
#include "controls/DWDBGrid.h"
#include "controls/DWFieldEX.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int Participants = 20000;
constexpr int Categories = 300;

void print(const char *what, double ms) { std::printf("%-44s %10.3f ms\n", what, ms); }
} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication below is built, because the platform plugin is chosen
    // when it is constructed; the grid then paints without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    Database &db = Database::open(folder, true);
    db.createTable(*FindTableDef("Teiln"), 0);
    db.createTable(*FindTableDef("Kat"), 0);
    {
        Table kat(folder, "Kat");
        kat.open();
        // All 300 categories go in under one transaction, committed once after the loop, and the
        // participants below are written the same way.
        Transaction tr(kat);
        for (int i = 1; i <= Categories; ++i) {
            kat.append();
            kat.setValue("KatNr", i);
            kat.setValue("KatKurz", QString("K%1").arg(i));
            kat.post();
        }
        tr.commit();
        Table t(folder, "Teiln");
        t.open();
        Transaction tr2(t);
        for (int i = 0; i < Participants; ++i) {
            t.append();
            t.setValue("IdNr", i + 1);
            t.setValue("StartNr", i + 1);
            t.setValue("Name", QString("Name%1").arg(i));
            // Categories cycle from 1 to 300, so each one gets 66 or 67 of the 20,000
            // participants.
            t.setValue("KatNr", 1 + i % Categories);
            // Start times rise by 10 with each participant: 36000, 36010, and so on up to 235990
            // for the last one.
            t.setValue("Start1", 36000 + 10 * i);
            t.post();
        }
        tr2.commit();
    }

    QElapsedTimer timer;
    Table kat(folder, "Kat");
    kat.open();
    Table teiln(folder, "Teiln");
    // The timer starts before open, so the first figure covers opening the table, setting the Name
    // index, building the grid with its columns and lookup, and the first paint.
    timer.start();
    teiln.open();
    teiln.setIndexName("Name");
    TDWDBGrid grid;
    grid.SetDataSet(&teiln);
    const auto column = [](const char *field, const char *title, int width) {
        TDWColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromLatin1(title);
        c.width = width;
        return c;
    };
    grid.SetColumns({column("StartNr", "Nr", 50), column("Name", "Name", 150), column("KatNr", "Kat", 60),
                     column("Start1", "Start", 80)});
    TDWFieldEXKatKurz katKurz;
    katKurz.SetRefTable(&kat);
    katKurz.SetField(&teiln.fieldByName("KatNr"));
    katKurz.AttachToGrid(&grid, "KatNr");
    TDWFieldEXWKZeit start;
    start.SetWKZeitTyp(SSMMSS);
    start.SetField(&teiln.fieldByName("Start1"));
    grid.resize(500, 600);
    grid.show();
    // Lets the grid show and paint its first page before the timer is read.
    QApplication::processEvents();
    print("open in name order and show the first page", timer.nsecsElapsed() / 1e6);

    // Page down through the whole table, painting every page.
    QScrollBar *bar = grid.verticalScrollBar();
    // Rounds up: with a maximum of 100 and a page step of 30 this gives 4. The loop then sets
    // values 0, 30, 60, 90 and 120, and the scroll bar clamps the last one to 100.
    const int pages = (bar->maximum() + bar->pageStep() - 1) / bar->pageStep();
    timer.restart();
    double worst = 0;
    QElapsedTimer page;
    for (int p = 0; p <= pages; ++p) {
        page.start();
        bar->setValue(p * bar->pageStep());
        // repaint paints at once instead of queuing the paint, so each page's time includes its
        // painting.
        grid.viewport()->repaint();
        worst = std::max(worst, page.nsecsElapsed() / 1e6);
    }
    const double all = timer.nsecsElapsed() / 1e6;
    std::printf("%-44s %10d\n", "pages painted", pages + 1);
    print("average page", all / (pages + 1));
    print("slowest page", worst);

    timer.restart();
    grid.setFocus();
    // Row Participants - 1 is the last row in Name order, and column 1 is the Name column.
    grid.setCurrentIndex(grid.tableModel()->index(Participants - 1, 1));
    grid.viewport()->repaint();
    print("jump to the last row (cursor follows)", timer.nsecsElapsed() / 1e6);
    return 0;
}
