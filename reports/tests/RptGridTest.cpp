#include "reports/RptGrids.h"
#include "reports/tests/FixedMetrics.h"
#include "reports/tests/InkedLines.h"

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

TEST(RptGrid, PreviewDrawsCaptionsRuleAndRows)
{
    FixedMetrics metrics;
    QWidget owner;
    TReportGrid grid(&owner);
    EXPECT_TRUE(grid.isHidden());
    EXPECT_EQ(grid.OwnerClassName, "QWidget");
    grid.SetMetrics(&metrics);
    TRptLabel col;
    col.FieldId = 1;
    col.Left = 0;
    col.Width = 500;
    grid.LineColumns(1).Add("Name", col);
    grid.UseLine(1);
    grid.PrepareLayout();
    grid.ClearRows();
    for (int i = 0; i < 100; ++i)
        grid.AddLineRow(1, QString(QChar(1)) + "Zeile " + QString::number(i) + '\t');
    grid.PrepareLayout();
    grid.ShowRows();
    grid.resize(400, 300);
    grid.show();

    const QImage image = grid.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 255, 192)); // caption row
    const int ruleY = grid.RowHeight(0);
    EXPECT_EQ(image.pixelColor(1, ruleY), QColor(Qt::black));
    EXPECT_GT(grid.verticalScrollBar()->maximum(), 0);

    // Appending with refresh scrolls the last row into view.
    grid.AppendLine1Row("Ende\t", true);
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
}

namespace {

TRptLabel column(int left, int width, int alignment, bool visible = true)
{
    TRptLabel l;
    l.FieldId = 23;
    l.Left = left;
    l.Width = width;
    // On the screen at twice the scale (the preview sets these itself).
    l.LeftPx = 2 * left;
    l.WidthPx = 2 * width;
    l.Alignment = quint8(alignment);
    l.Visible = visible;
    return l;
}

} // namespace

// Where a cell's text may run beyond its box: over the cells of its row that
// show nothing, on the side its alignment lets it run over, never over a
// neighbour's text nor past the row.
TEST(RptGrid, CellRoomReachesOverEmptyNeighbours)
{
    // Boxes (margin 10): 60..210, 225..295, 310..400, 410..560, 600..690.
    TRptLabelListe layout;
    layout.Add("Zeit1", column(60, 160, 2));
    layout.Add("Platz1", column(225, 80, 2));
    layout.Add("Rückstand1", column(310, 100, 1));
    layout.Add("Zeit2", column(410, 160, 0));
    layout.Add("Platz2", column(600, 100, 2));
    struct Case
    {
        const char *name;
        QStringList cells;
        int column;
        int left, right;
    };
    const std::vector<Case> cases = {
        {"right-aligned, nothing before it", {"Posten 1", "", "", "Posten 2", ""}, 0, 0, 210},
        {"right-aligned over the empty cells before it", {"", "", "", "", ""}, 1, 0, 295},
        {"right-aligned up to a neighbour's text", {"1:02", "", "", "", ""}, 1, 210, 295},
        {"style marks and blanks show nothing", {QString(QChar(1)) + " ", "", "", "", ""}, 1, 0, 295},
        {"centred over an empty row", {"", "", "", "", ""}, 2, 0, 700},
        {"centred between two texts", {"Posten 1", "", "", "Posten 2", ""}, 2, 210, 410},
        {"left-aligned to the row's end", {"", "", "", "Posten 2", ""}, 3, 410, 700},
        {"left-aligned up to a neighbour's text", {"", "", "", "Posten 2", "(3)"}, 3, 410, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TRptLabelListe::Room paper = layout.CellRoom(c.cells, c.column, TRptLabelListe::Units::Paper, 10, 0, 700);
        EXPECT_EQ(paper.left, c.left);
        EXPECT_EQ(paper.right, c.right);
        const TRptLabelListe::Room screen =
            layout.CellRoom(c.cells, c.column, TRptLabelListe::Units::Screen, 20, 0, 1400);
        EXPECT_EQ(screen.left, 2 * c.left);
        EXPECT_EQ(screen.right, 2 * c.right);
    }
    // A hidden column shows nothing, whatever its cell holds.
    layout.Objects[1].Visible = false;
    const TRptLabelListe::Room room =
        layout.CellRoom({"", "(3)", "", "", ""}, 2, TRptLabelListe::Units::Paper, 10, 0, 700);
    EXPECT_EQ(room.left, 0);
}

// A control's name in a time column too narrow for it shows whole over the
// empty columns before it: "Posten 1" read ")osten 1" on the screen.
TEST(RptGrid, AControlNameWiderThanItsColumnShowsWhole)
{
    FixedMetrics metrics;
    QWidget owner;
    TReportGrid grid(&owner);
    grid.SetMetrics(&metrics);
    // Line 1 holds the name in a wide column, line 2 in a narrow right-aligned
    // one after an empty column, as the split-time lists do.
    grid.LineColumns(1).Add("Name", column(0, 600, 0));
    grid.LineColumns(2).Add("Platz", column(0, 150, 2));
    grid.LineColumns(2).Add("Zeit1", column(200, 80, 2));
    grid.UseLine(1);
    grid.UseLine(2);
    grid.PrepareLayout();
    grid.ClearRows();
    grid.AddLineRow(1, "Posten 1\t");
    grid.AddLineRow(2, "\tPosten 1\t");
    grid.PrepareLayout();
    grid.ShowRows();
    grid.resize(600, 300);
    grid.show();
    const QImage image = grid.viewport()->grab().toImage();
    // Below the black rule under the captions.
    int rule = 0;
    while (rule < image.height() && image.pixelColor(1, rule) != QColor(Qt::black))
        ++rule;
    while (rule < image.height() && image.pixelColor(1, rule) == QColor(Qt::black))
        ++rule;
    const std::vector<std::pair<int, int>> lines = inkedLines(image, rule);
    ASSERT_EQ(lines.size(), 2u);
    const auto wide = lines[0], narrow = lines[1];
    const TRptLabel &zeit = grid.LineColumns(2).Objects[1];
    EXPECT_LT(narrow.first, grid.CellMargin() + zeit.LeftPx) << "the name is wider than its column";
    EXPECT_NEAR(narrow.second - narrow.first, wide.second - wide.first, 2);
}
