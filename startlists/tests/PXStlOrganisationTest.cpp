// The start organisation windows on a real competition folder, driven with
// synthesised mouse events: dragging from the side list and within the grid,
// refused drops, auto-scroll, double-click, "Anpassen", the reports, the
// opening refusals and WK.CFG in network mode.
#include "startlists/PXStlOrganisation.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "startlists/PXStlOrgKat.h"
#include "startlists/tests/WindowFolder.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Joins the entries as "time=text" separated by commas, so a failed column comparison prints what
// the grid actually held.
QString shown(const std::map<TWKZeit, QString> &m)
{
    QStringList parts;
    for (const auto &[t, text] : m)
        parts << QString("%1=%2").arg(t).arg(text);
    return parts.join(", ");
}

// Re-exports protected members of the window classes so the tests can reach the report, the
// channel spin box and both tables; nothing else is added.
template <class Base>
class TTestOrgForm : public Base
{
public:
    using Base::Base;
    using Base::ChildDBReport;
    using Base::fld_StlDefStartboxen;
    using Base::tbl_Kat;
    using Base::tbl_Org;
};
using TKatForm = TTestOrgForm<TPXStlOrganisationKatForm>;
using TBahnForm = TTestOrgForm<TPXStlOrganisationBahnForm>;

// Builds the event with the local position derived from the global one, and delivers it
// synchronously through sendEvent, so the window's handler has run before the call returns; button
// is the one that changes, buttons the ones held after the event.
void send(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// A drag as the mouse makes it: press on the source, moves (the pointer stays
// grabbed by the source), release over the target point.
void drag(QWidget *source, const QPoint &from, const QPoint &toGlobal)
{
    const QPoint start = source->mapToGlobal(from);
    send(source, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // A short first step away from the press point, so the source sees movement while the button
    // is held before the pointer jumps to the target.
    send(source, QEvent::MouseMove, start + QPoint(8, 0), Qt::NoButton, Qt::LeftButton);
    send(source, QEvent::MouseMove, toGlobal, Qt::NoButton, Qt::LeftButton);
    // The release goes to the source widget, not to whatever lies under the target point, because
    // the source keeps the grab for the whole drag.
    send(source, QEvent::MouseButtonRelease, toGlobal, Qt::LeftButton, Qt::NoButton);
}

QPoint cellCentre(QTableWidget *t, int row, int col)
{
    // Scrolls the cell into view first, so that its visual rectangle lies inside the viewport and
    // the returned global point really lands on that cell.
    t->scrollToItem(t->item(row, col));
    return t->viewport()->mapToGlobal(t->visualRect(t->model()->index(row, col)).center());
}

// Each test builds a fresh competition folder through the base fixture and opens at most one
// course window and one category window, held in the two QPointer fields.
class OrgWindowTest : public WindowFolderTest
{
protected:
    void SetUp() override
    {
        WindowFolderTest::SetUp();
        // The default interval of 600 matches the interval most tests give their categories.
        WKCfg().WKNr = 1;
        WKCfg().FileName = folder + "/WK.CFG";
        WKCfg().DefVakant = 0;
        WKCfg().DefStartint = 600;
        WKCfg().DefStartType = 1;
        WKCfg().Save(); // a window reads WK.CFG as it opens
        // The time format is fixed to MMMSS so that report rows can be compared with strings built
        // by WKZeitToStr(..., MMMSS).
        AppCfg().StZAbs = false;
        AppCfg().StZFormat = MMMSS;
        AppCfg().IsRemote = false;
    }
    void TearDown() override
    {
        // A window already deleted by a test leaves its QPointer null, and deleting null does
        // nothing, so both pointers can be deleted here unconditionally.
        for (QWidget *w : {static_cast<QWidget *>(kat.data()), static_cast<QWidget *>(bahn.data())})
            delete w;
        WindowFolderTest::TearDown();
    }
    void addKat(int nr, const QString &kurz, int box, TWKZeit first, TWKZeit interval, int type, int vakant,
                int entries, int bahn = 1)
    {
        // A category with box -1 and first start WKZeitNone is unplaced and appears in the side
        // list; a vakant of 1 adds one extra slot, as the first test shows.
        add("Kat", {{"KatNr", nr}, {"KatKurz", kurz}, {"KatLang", kurz + " lang"}, {"Startbox1", box},
                    {"StartZ11", first}, {"StartInt1", interval}, {"StartTyp1", type}, {"Vakant", vakant},
                    {"BahnNr1", bahn}});
        // m_id carries on across calls, so participant IdNr values stay unique over all categories
        // of a test.
        for (int i = 0; i < entries; ++i)
            add("Teiln", {{"IdNr", ++m_id}, {"KatNr", nr}, {"ClubNr", 1}, {"Name", QString("L%1").arg(m_id)}});
    }
    QVariant value(const QString &table, const QString &key, int nr, const QString &field)
    {
        // Reads straight from the table files in the folder, so a check sees what the window has
        // saved, not what it shows.
        return RowValue(folder, table, key, nr, field);
    }
    void openKat()
    {
        kat = TChildFormAllg::Create<TKatForm>(nullptr, nullptr);
        // A fixed size keeps the cell, header and edge positions used by the mouse tests
        // predictable.
        kat->resize(900, 500);
        kat->show();
        // Replacing the dialog runner lets a drop from the side list or a double-click get an
        // answer without a modal dialog blocking the test.
        kat->RunOrgDialog = [this](TPXStlOrgKatForm &d) { return answerDialog(d); };
    }
    // Counts every dialog the window asks for; answer 1 presses OK, 4 presses reset and returns
    // the dialog's own result, and any other answer returns 2 without touching the dialog, which
    // the tests use as a cancel.
    int answerDialog(TPXStlOrgKatForm &d)
    {
        ++dialogs;
        if (dialogAnswer == 1) {
            d.btn_OKClick();
            return d.result();
        }
        if (dialogAnswer == 4) {
            d.btn_resetClick();
            return d.result();
        }
        return 2;
    }
    // The cell texts of a channel column by row time.
    std::map<TWKZeit, QString> column(int channel)
    {
        std::map<TWKZeit, QString> m;
        const TOrgGrid &g = kat ? kat->Grid() : bahn->Grid();
        // Grid row 0 is skipped because grid rows are one ahead of the widget's rows, as rowOf
        // shows; empty cells are left out so the map holds only occupied start times.
        for (int r = 1; r < g.RowCount(); ++r)
            if (!g.Cell(channel, r).text.isEmpty())
                m[g.RowTime(r)] = g.Cell(channel, r).text.trimmed();
        return m;
    }
    int rowOf(TWKZeit t)
    {
        const TOrgGrid &g = kat ? kat->Grid() : bahn->Grid();
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.RowTime(r) == t)
                return r - 1; // the widget's row
        return -1;
    }

    QPointer<TKatForm> kat;
    QPointer<TBahnForm> bahn;
    int dialogs = 0;
    int dialogAnswer = 1;
    int m_id = 0;
};

TEST_F(OrgWindowTest, OpensWithLabelsSideListAndChannelCount)
{
    // Three entries plus one vacancy give four slots at 0, 600, 1200 and 1800 in channel 2.
    addKat(1, "H21", 2, 0, 600, 1, 1, 3);
    addKat(2, "D21", -1, WKZeitNone, WKZeitNone, 0, -1, 2);
    // Set above the highest channel in use, to show that opening pulls it back down to 2.
    WKCfg().DefStartboxes = 6;
    openKat();
    EXPECT_EQ(kat->windowTitle(), QString("Startlisten-Organisation Kategorien"));
    EXPECT_EQ(column(2), (std::map<TWKZeit, QString>{
                             {0, "H21   1"}, {600, "H21   2"}, {1200, "H21   3"}, {1800, "H21   4"}}));
    EXPECT_EQ(kat->tbl_Org->columnCount(), 2);
    EXPECT_EQ(kat->tbl_Org->horizontalHeaderItem(1)->text(), QString("Kanal 2"));
    EXPECT_EQ(kat->tbl_Kat->item(0, 0)->text(), QString(" D21"));
    EXPECT_EQ(kat->tbl_Kat->horizontalHeaderItem(0)->text(), QString("Übrige Kat."));
    // The channel count follows the highest channel in use and cannot go below it.
    EXPECT_EQ(WKCfg().DefStartboxes, 2);
    EXPECT_EQ(kat->fld_StlDefStartboxen->minimum(), 2);
    // Raising the spin box widens the table and is written straight into WK.CFG settings.
    kat->fld_StlDefStartboxen->setValue(5);
    EXPECT_EQ(kat->tbl_Org->columnCount(), 5);
    EXPECT_EQ(WKCfg().DefStartboxes, 5);
    EXPECT_EQ(kat->fld_StlDefStartboxen->minimum(), 5);
}

TEST_F(OrgWindowTest, DragFromTheSideListOpensTheDialogAndPlacesTheCategory)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 2);
    addKat(2, "D21", -1, WKZeitNone, WKZeitNone, 0, -1, 3);
    addKat(3, "H35", 2, 2400, 600, 1, 0, 1);
    openKat();
    // H21 holds 0 and 600 in channel 1 and H35 starts at 2400 in channel 2, so D21's three entries
    // fit at 1200, 1800 and 2400 in channel 1.
    const QPoint target = cellCentre(kat->tbl_Org, rowOf(1200), 0);
    drag(kat->tbl_Kat->viewport(), kat->tbl_Kat->visualItemRect(kat->tbl_Kat->item(0, 0)).center(), target);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(value("Kat", "KatNr", 2, "Startbox1").toInt(), 1);
    EXPECT_EQ(value("Kat", "KatNr", 2, "StartZ11").toInt(), 1200);
    EXPECT_EQ(column(1), (std::map<TWKZeit, QString>{
                             {0, "H21   1"}, {600, "H21   2"}, {1200, "D21   1"}, {1800, "D21   2"}, {2400, "D21   3"}}))
        << shown(column(1)).toStdString();
    EXPECT_TRUE(kat->Grid().Side().empty());
    // The side list keeps a single blank row when it has no categories left.
    EXPECT_EQ(kat->tbl_Kat->rowCount(), 1);
    EXPECT_TRUE(kat->tbl_Kat->item(0, 0)->text().isEmpty());

    // Cancelled: the category stays where it was.
    addKat(4, "H40", -1, WKZeitNone, WKZeitNone, 0, -1, 1);
    // The refresh is needed so that the window re-reads the category added after it opened.
    kat->miRefreshClick();
    dialogAnswer = 2;
    drag(kat->tbl_Kat->viewport(), kat->tbl_Kat->visualItemRect(kat->tbl_Kat->item(0, 0)).center(),
         cellCentre(kat->tbl_Org, rowOf(0), 0));
    EXPECT_EQ(dialogs, 2);
    // After the cancelled drop, H40 is still first in the side list and its first start is still
    // unset.
    EXPECT_EQ(kat->Grid().SideIndex(4), 0);
    EXPECT_EQ(value("Kat", "KatNr", 4, "StartZ11").toInt(), WKZeitNone);
}

TEST_F(OrgWindowTest, DragWithinTheGridMovesWithoutTheDialog)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 2);
    addKat(2, "D21", 1, 1800, 600, 1, 0, 1);
    WKCfg().DefStartboxes = 3;
    openKat();
    // Opening lowers the channel count to the highest channel in use, so channel 3 has to be added
    // before it can be a target.
    kat->fld_StlDefStartboxen->setValue(3);
    // Dragging H21 by its row at time 0 to row 600 of channel 3 moves the whole category: its two
    // entries land at 600 and 1200, and no dialog is asked for.
    drag(kat->tbl_Org->viewport(), kat->tbl_Org->visualRect(kat->tbl_Org->model()->index(rowOf(0), 0)).center(),
         cellCentre(kat->tbl_Org, rowOf(600), 2));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(value("Kat", "KatNr", 1, "Startbox1").toInt(), 3);
    EXPECT_EQ(value("Kat", "KatNr", 1, "StartZ11").toInt(), 600);
    EXPECT_EQ(column(1), (std::map<TWKZeit, QString>{{1800, "D21   1"}}));
    EXPECT_EQ(column(3), (std::map<TWKZeit, QString>{{600, "H21   1"}, {1200, "H21   2"}}));
}

TEST_F(OrgWindowTest, DropsOutsideTheCellsAreRefusedAndOverlapsShown)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 3);
    addKat(2, "D21", 2, 0, 600, 1, 0, 2);
    openKat();
    const QString hint = "Ziehen Sie die Kategorie auf einen vorhandenen Startplatz in der Tabelle.\r\nGgf. muessen "
                         "Sie dafuer die Anzahl der Startkanaele erhoehen.";
    // Each case drags D21 off its first slot in channel 2 to a point outside the cells and lists
    // the messages the drop must show.
    struct Case
    {
        const char *name;
        QPoint target;
        QStringList messages;
    };
    QHeaderView *top = kat->tbl_Org->horizontalHeader();
    QHeaderView *side = kat->tbl_Org->verticalHeader();
    const std::vector<Case> cases = {
        {"on a channel header", top->mapToGlobal(QPoint(top->sectionViewportPosition(0) + 10, top->height() / 2)),
         {hint}},
        {"on the time column", side->mapToGlobal(QPoint(side->width() / 2, side->sectionViewportPosition(0) + 5)),
         {hint}},
        {"on the side list", kat->tbl_Kat->viewport()->mapToGlobal(QPoint(5, 5)), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the messages added by this case are compared, since the list keeps growing over the
        // loop.
        const int before = messages.texts().size();
        drag(kat->tbl_Org->viewport(), kat->tbl_Org->visualRect(kat->tbl_Org->model()->index(rowOf(0), 1)).center(),
             c.target);
        EXPECT_EQ(messages.texts().mid(before), c.messages) << messages.texts().mid(before).join('|').toStdString();
        // Whatever the target, a refused drop must leave D21 in channel 2 at time 0.
        EXPECT_EQ(value("Kat", "KatNr", 2, "Startbox1").toInt(), 2);
        EXPECT_EQ(value("Kat", "KatNr", 2, "StartZ11").toInt(), 0);
    }

    // A drop on a taken slot is taken: the cell and the channel header turn red.
    drag(kat->tbl_Org->viewport(), kat->tbl_Org->visualRect(kat->tbl_Org->model()->index(rowOf(0), 1)).center(),
         cellCentre(kat->tbl_Org, rowOf(600), 0));
    // H21 holds 0, 600 and 1200 in channel 1; D21 moved to 600 takes 600 and 1200, so two slots
    // hold both categories.
    EXPECT_EQ(value("Kat", "KatNr", 2, "Startbox1").toInt(), 1);
    EXPECT_TRUE(kat->Grid().HasOverlap(1));
    EXPECT_EQ(kat->tbl_Org->item(rowOf(600), 0)->background().color(), QColor(Qt::red));
    EXPECT_EQ(kat->tbl_Org->horizontalHeaderItem(0)->foreground().color(), QColor(Qt::red));
    // The grid row is the widget row plus one, and the cell lists the keys of both categories that
    // meet there.
    EXPECT_EQ(kat->Grid().Cell(1, rowOf(600) + 1).keys, (std::vector<int>{1, 2}));
}

TEST_F(OrgWindowTest, LabelsThatRepeatStillFindTheirOwnRecord)
{
    // Two categories whose labels read the same: the cut short names are equal.
    addKat(1, "Herren-Elite-A", 1, 0, 600, 1, 0, 1);
    addKat(2, "Herren-Elite-B", 1, 1800, 600, 1, 0, 1);
    openKat();
    kat->fld_StlDefStartboxen->setValue(2);
    // K2's entry at 1800 is dragged into channel 2; only the record the cell belongs to may
    // change, not the other one with the same label.
    drag(kat->tbl_Org->viewport(), kat->tbl_Org->visualRect(kat->tbl_Org->model()->index(rowOf(1800), 0)).center(),
         cellCentre(kat->tbl_Org, rowOf(600), 1));
    EXPECT_EQ(value("Kat", "KatNr", 2, "Startbox1").toInt(), 2);
    EXPECT_EQ(value("Kat", "KatNr", 1, "Startbox1").toInt(), 1);
}

TEST_F(OrgWindowTest, DraggingNearTheEdgesScrolls)
{
    for (int i = 1; i <= 6; ++i)
        addKat(i, QString("K%1").arg(i), i, 0, 600, 1, 0, 40);
    WKCfg().DefStartboxes = 8;
    openKat();
    kat->fld_StlDefStartboxen->setValue(8);
    QWidget *vp = kat->tbl_Org->viewport();
    QScrollBar *v = kat->tbl_Org->verticalScrollBar();
    QScrollBar *h = kat->tbl_Org->horizontalScrollBar();
    ASSERT_GT(v->maximum(), 0);
    const QPoint start = vp->mapToGlobal(kat->tbl_Org->visualRect(kat->tbl_Org->model()->index(0, 0)).center());
    send(vp, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(vp, QEvent::MouseMove, start + QPoint(8, 0), Qt::NoButton, Qt::LeftButton);
    const QPoint bottom = vp->mapToGlobal(QPoint(vp->width() / 2, vp->height() - 3));
    // Each move that stays near the bottom edge scrolls one step, so two moves there leave the bar
    // at 2.
    send(vp, QEvent::MouseMove, bottom, Qt::NoButton, Qt::LeftButton);
    send(vp, QEvent::MouseMove, bottom, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(v->value(), 2);
    // A move over the channel header, above the viewport, scrolls one step back up.
    const QPoint header = kat->tbl_Org->horizontalHeader()->mapToGlobal(QPoint(vp->width() / 2, 3));
    send(vp, QEvent::MouseMove, header, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(v->value(), 1);
    // The horizontal checks run only when the eight channels are wider than the window.
    if (h->maximum() > 0) {
        const QPoint right = vp->mapToGlobal(QPoint(vp->width() - 3, vp->height() / 2));
        send(vp, QEvent::MouseMove, right, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(h->value(), 1);
        const QPoint left = kat->tbl_Org->verticalHeader()->mapToGlobal(QPoint(3, vp->height() / 2));
        send(vp, QEvent::MouseMove, left, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(h->value(), 0);
    }
    // The release over the side list ends the drag without placing anything, so K1 stays in
    // channel 1.
    send(vp, QEvent::MouseButtonRelease, kat->tbl_Kat->viewport()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
         Qt::NoButton);
    EXPECT_EQ(value("Kat", "KatNr", 1, "Startbox1").toInt(), 1);
}

TEST_F(OrgWindowTest, DoubleClickEditsAndEntfernenSendsBackToTheSideList)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 2);
    openKat();
    dialogAnswer = 4;
    const QPoint p = cellCentre(kat->tbl_Org, rowOf(600), 0);
    QWidget *vp = kat->tbl_Org->viewport();
    // Press, release and double-click in that order, as a real double-click arrives; answer 4
    // makes the dialog reset the category.
    send(vp, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    send(vp, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    send(vp, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    // The move after the double-click starts no drag.
    send(vp, QEvent::MouseMove, p + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    send(vp, QEvent::MouseButtonRelease, p + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialogs, 1);
    // The reset clears the first start, empties the channel column and puts H21 first in the side
    // list.
    EXPECT_EQ(value("Kat", "KatNr", 1, "StartZ11").toInt(), WKZeitNone);
    EXPECT_TRUE(column(1).empty());
    EXPECT_EQ(kat->Grid().SideIndex(1), 0);
    // The time rows stay until the grid is built again; then it is empty.
    EXPECT_TRUE(kat->findChild<QAction *>("miStlAnpassen")->isEnabled());
    kat->miRefreshClick();
    EXPECT_FALSE(kat->findChild<QAction *>("miStlAnpassen")->isEnabled());
}

TEST_F(OrgWindowTest, AnpassenClosesUpAndReportsOverlapsLeft)
{
    // Phases 0 and 300 of interval 600: first starts 600 and 900 become 0 and 300.
    addKat(1, "H21", 1, 600, 600, 1, 0, 3);
    addKat(2, "D21", 1, 900, 600, 1, 0, 3);
    // Two intervals in one channel cannot be closed up without an overlap.
    addKat(3, "H35", 2, 900, 600, 1, 0, 3);
    addKat(4, "D35", 2, 600, 300, 1, 0, 3);
    // Type 0 with interval 0 is a mass start, which Anpassen does not move.
    addKat(5, "M", 3, 1200, 0, 0, 0, 10);
    openKat();
    kat->miStlAnpassenClick();
    EXPECT_EQ(value("Kat", "KatNr", 1, "StartZ11").toInt(), 0);
    EXPECT_EQ(value("Kat", "KatNr", 2, "StartZ11").toInt(), 300);
    EXPECT_EQ(value("Kat", "KatNr", 4, "StartZ11").toInt(), 0);   // phase 0 first
    EXPECT_EQ(value("Kat", "KatNr", 3, "StartZ11").toInt(), 300); // then phase 300
    EXPECT_EQ(value("Kat", "KatNr", 5, "StartZ11").toInt(), 1200); // the mass start keeps it
    EXPECT_FALSE(kat->Grid().HasOverlap(1));
    // Channel 2 holds intervals 300 and 600 and is left with an overlap, which is reported by the
    // single message below.
    EXPECT_TRUE(kat->Grid().HasOverlap(2));
    EXPECT_EQ(messages.texts(), QStringList{"Unterschiedliche Startintervalle innerhalb eines Startkanals.\r\nBitte "
                                            "manuell korrigieren."});
    // The earlier time rows stay.
    EXPECT_GE(rowOf(1800), 0);
    // D21's first entry now sits in the row for 300.
    EXPECT_EQ(column(1).at(300), QString("D21   1"));
}

// Report rows are tab-separated with empty cells in between; empty cells are dropped and the rest
// joined with '|', so a row can be matched by its visible values only.
QStringList shownRows(const TRptZeilenListe &rows)
{
    QStringList shown;
    for (int i = 0; i < rows.Count(); ++i) {
        QStringList cells;
        for (const QString &cell : rows.Strings[i].split('\t'))
            if (!cell.isEmpty())
                cells << cell;
        shown << cells.join('|');
    }
    return shown;
}

TEST_F(OrgWindowTest, TheTwoReports)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    // Type 2 shows as "Doppelstart"; for five entries at interval 600 the row is expected to list
    // first start 0 and last start 1200.
    addKat(1, "H21", 1, 0, 600, 2, 0, 5);
    addKat(2, "D21", 1, 600, 600, 1, 1, 1);
    addKat(3, "H35", -1, WKZeitNone, WKZeitNone, 0, -1, 1);
    openKat();
    kat->miReportClick();
    ASSERT_TRUE(kat->InReportMode());
    const QStringList org = shownRows(kat->ChildDBReport->Rows);
    const QString h21 = QStringList{"H21 lang", "Lang", "1", WKZeitToStr(0, MMMSS), WKZeitToStr(1200, MMMSS),
                                    WKZeitToStr(600, MMMSS), "0", "5", "Doppelstart"}
                            .join('|');
    EXPECT_TRUE(org.contains(h21))
        << org.join('\n').toStdString();
    // Report mode has to be ended before the second report can be opened.
    kat->miReportEndeClick();

    kat->miStlPruefenClick();
    ASSERT_TRUE(kat->InReportMode());
    const QStringList check = shownRows(kat->ChildDBReport->Rows);
    // The check lists the unplaced H35, an empty section, and the overlap of H21 and D21 at 600 in
    // channel 1.
    EXPECT_TRUE(check.contains("H35 lang")) << check.join('\n').toStdString();
    EXPECT_TRUE(check.contains(MLTranslate("+++ keine gefunden")));
    EXPECT_TRUE(check.contains("1|" + WKZeitToStr(600, MMMSS) + "|H21   D21")) << check.join('\n').toStdString();
}

TEST_F(OrgWindowTest, OpeningIsRefusedWithoutExclusiveAccess)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 1);
    // Another open handle on the participants table keeps the window from getting the exclusive
    // access it needs.
    Table holder(folder, "Teiln");
    holder.open();
    // Opening shows exactly one message and then aborts silently.
    EXPECT_THROW(openKat(), SilentAbort);
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().value(0).startsWith("Für diese Aufgabe wird exklusiver Zugriff"))
        << messages.texts().value(0).toStdString();
}

// A window of this program holds the data the organisation needs alone:
// the box names that window, not "the other programs".
TEST_F(OrgWindowTest, ExclusiveAccessKeptByAWindowOfThisProgramNamesTheWindow)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 1);
    QWidget drawWindow;
    drawWindow.setWindowTitle("Startliste erstellen - Kategorien [H21]");
    // The table is parented to a window of this program, which is what the message has to name.
    auto *held = new Table(folder, "Teiln", &drawWindow);
    held->open();
    EXPECT_THROW(openKat(), SilentAbort);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    const QString box = messages.texts().value(0);
    EXPECT_TRUE(box.startsWith("Für diese Aufgabe wird exklusiver Zugriff")) << box.toStdString();
    EXPECT_TRUE(box.contains("Schließen Sie dazu das Fenster „Startliste erstellen - Kategorien [H21]“ dieses Programms."))
        << box.toStdString();
    EXPECT_FALSE(box.contains("anderen Programme")) << box.toStdString();
}

// A window keeps its report choice as a hidden dialog with the dialog's own
// tables open: the box names the window on screen, which the volunteer can
// close, not the dialog that is not there. A dialog on screen is named itself.
TEST_F(OrgWindowTest, ExclusiveAccessKeptByAHiddenDialogNamesItsWindowOnScreen)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 1);
    // The same hold is tried once with the dialog hidden and once with it shown; before counts
    // earlier messages, so each pass looks only at its own.
    for (bool dialogShown : {false, true}) {
        SCOPED_TRACE(dialogShown ? "dialog shown" : "dialog hidden");
        const int before = messages.texts().size();
        QWidget entries;
        entries.setWindowTitle("Meldungen");
        entries.show();
        // The dialog is a child of the visible window, so the hidden case has to be traced to its
        // parent.
        auto *choice = new QDialog(&entries);
        choice->setWindowTitle(QString::fromUtf8("Bericht auswählen"));
        choice->setVisible(dialogShown);
        auto *held = new Table(folder, "Teiln", choice);
        held->open();
        EXPECT_THROW(openKat(), SilentAbort);
        ASSERT_EQ(messages.texts().size(), before + 1) << messages.texts().join('|').toStdString();
        const QString box = messages.texts().value(before);
        const QString named = dialogShown ? QString::fromUtf8("„Bericht auswählen“") : QString::fromUtf8("„Meldungen“");
        EXPECT_TRUE(box.contains("Schließen Sie dazu das Fenster " + named + " dieses Programms.")) << box.toStdString();
    }
}

TEST_F(OrgWindowTest, NetworkModeLeavesWkCfgAlone)
{
    addKat(1, "H21", 1, 0, 600, 1, 0, 1);
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "network" : "local");
        // The file is removed first, so its existence afterwards shows whether this window wrote
        // it.
        QFile::remove(folder + "/WK.CFG");
        AppCfg().IsRemote = remote;
        openKat();
        kat->fld_StlDefStartboxen->setValue(4);
        // Closing and deleting the window leaves kat null, so the next pass and TearDown start
        // clean.
        kat->close();
        delete kat.data();
        EXPECT_EQ(QFile::exists(folder + "/WK.CFG"), !remote);
    }
}

TEST_F(OrgWindowTest, CourseWindowAsksAboutCategoriesWithoutCourseAndPlacesCourses)
{
    // Course 1 is placed in channel 1 from 0 at interval 600; course 2 has no start data and goes
    // to the side list.
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"Startbox1", 1}, {"StartZ11", 0}, {"StartInt1", 600},
                   {"StartTyp1", 1}, {"Vakant", 0}});
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}});
    addKat(1, "H21", -1, WKZeitNone, WKZeitNone, 0, -1, 4, 1);
    addKat(2, "D21", -1, WKZeitNone, WKZeitNone, 0, -1, 6, 1);
    // H35 has no course, which makes the course window ask before it opens.
    addKat(3, "H35", -1, WKZeitNone, WKZeitNone, 0, -1, 1, -1);
    // Answering No aborts the opening without a window and after exactly one question.
    messages.answer(ModalResult::No);
    EXPECT_THROW(bahn = TChildFormAllg::Create<TBahnForm>(nullptr, nullptr), SilentAbort);
    EXPECT_TRUE(bahn.isNull());
    ASSERT_EQ(messages.texts().size(), 1);

    messages.answer(ModalResult::Yes);
    bahn = TChildFormAllg::Create<TBahnForm>(nullptr, nullptr);
    bahn->resize(900, 500);
    bahn->show();
    bahn->RunOrgDialog = [this](TPXStlOrgKatForm &d) { return answerDialog(d); };
    EXPECT_EQ(bahn->windowTitle(), QString("Startlisten-Organisation Strecken"));
    // The course's slots are counted from the entries of the categories on that course.
    EXPECT_EQ(column(1).size(), 10u); // 4 + 6 participants of the two categories
    EXPECT_EQ(column(1).at(0), QString("Lang   1"));
    EXPECT_EQ(bahn->Grid().Cell(1, 1).text.size(), 29);
    EXPECT_EQ(bahn->tbl_Kat->item(0, 0)->text(), QString(" Kurz"));
    // Course "Kurz" dropped at 600 in channel 1 meets course "Lang", which already holds that
    // slot, so channel 1 shows an overlap.
    drag(bahn->tbl_Kat->viewport(), bahn->tbl_Kat->visualItemRect(bahn->tbl_Kat->item(0, 0)).center(),
         cellCentre(bahn->tbl_Org, rowOf(600), 0));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(value("Bahnen", "BahnNr", 2, "StartZ11").toInt(), 600);
    EXPECT_TRUE(bahn->Grid().HasOverlap(1));
}

} // namespace
