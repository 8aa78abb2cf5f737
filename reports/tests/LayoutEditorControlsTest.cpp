/*
 * Tests the parts of the report layout editor. These include the millimetre scale and the two
 * rulers that follow a scroll box, column selection in a model and in the grid, and
 * LayoutLineEdit. LayoutLineEdit shows a line's visible columns in pixels, edits them and writes
 * them back as tenths of a millimetre. The text and new-column dialogs are tested as well. Scale
 * tests hold a ScaleAt96, because the layout scale is shared state that each test must start from
 * and leave at factor 1 on a 96 dpi screen.
 */
#include "reports/DWGrid.h"
#include "reports/DWLayoutComp.h"
#include "reports/DWReportColSelectDlg.h"
#include "reports/LayoutTextDlg.h"
#include "reports/ReportLayoutEdit.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a visible column at left edge 0 whose Key is "Feld" plus the field id and whose TitleKey
// defaults to that Key; widths are in tenths of a millimetre.
TRptLabel column(int fieldId, int width, bool visible = true, const QString &titleKey = {})
{
    TRptLabel l;
    l.Key = QStringLiteral("Feld%1").arg(fieldId);
    l.TitleKey = titleKey.isEmpty() ? l.Key : titleKey;
    l.FieldId = fieldId;
    l.Width = width;
    l.Left = 0;
    l.Visible = visible;
    return l;
}

// Restores the scale of a 96 dpi screen whatever a test set.
struct ScaleAt96
{
    // Resetting on construction and again on destruction keeps a factor set by one test out of the
    // next.
    ScaleAt96() { ResetLayoutScale(96); }
    ~ScaleAt96() { ResetLayoutScale(96); }
};

} // namespace

TEST(LayoutScale, PixelsPerMillimetreFollowTheScreenAndFactor)
{
    ScaleAt96 scale;
    const struct
    {
        int dpi;
        double factor;
        int pixelsPerMM;
    } cases[] = {{96, 1.0, 4}, {120, 1.0, 5}, {144, 1.0, 6}, {96, 2.0, 8}, {96, 0.5, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(LayoutPixelsPerMMFor(c.dpi, c.factor), c.pixelsPerMM) << c.dpi << " " << c.factor;

    EXPECT_EQ(LayoutPixelsPerMM(), 4);
    SetLayoutScale(2.0);
    EXPECT_EQ(LayoutPixelsPerMM(), 8);
    EXPECT_DOUBLE_EQ(LayoutScaleRatio(), 2.0);
    // The test expects 0.5 to act on the current factor 2: the factor becomes 1, 4 pixels per
    // millimetre again, and the ratio reports the step just taken, 0.5.
    SetLayoutScale(0.5);
    EXPECT_EQ(LayoutPixelsPerMM(), 4);
    EXPECT_DOUBLE_EQ(LayoutScaleRatio(), 0.5);
    // A new scroll box starts again from factor 1.
    SetLayoutScale(3.0);
    // Resetting drops the factor 3 back to 1 and the ratio with it.
    ResetLayoutScale(96);
    EXPECT_DOUBLE_EQ(LayoutScaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(LayoutScaleRatio(), 1.0);
}

TEST(HorzRuler, TicksStartAtTheFirstWholeMillimetreOfTheOffset)
{
    // Scrolled by 37 pixels at 4 pixels per millimetre: millimetre 10 at x 23.
    const QList<RulerTick> scrolled = HorzRulerGeometry::Ticks(200, 37, 4);
    ASSERT_FALSE(scrolled.isEmpty());
    // Tick x is 20 plus millimetre times pixels per millimetre minus the offset: 20 + 40 - 37 =
    // 23. Ticks on multiples of 10 are 12 long, on other multiples of 5 they are 9, and all others
    // are 6.
    EXPECT_EQ(scrolled.first(), (RulerTick{10, 23, 12}));
    EXPECT_TRUE(HorzRulerGeometry::HasNumber(scrolled.first()));
    // The number sits 2 pixels right of its tick and 1 pixel from the top.
    EXPECT_EQ(HorzRulerGeometry::NumberPosition(scrolled.first()), QPoint(25, 1));
    // The last tick lies inside the width: mm x 4 < 200 + 37.
    EXPECT_EQ(scrolled.last().mm, 59);

    // At 5 pixels per millimetre a tick every 5 pixels, a number every 50.
    const QList<RulerTick> ticks = HorzRulerGeometry::Ticks(100, 0, 5);
    // ASSERT_GE keeps ticks[10] in range; at 5 px/mm and width 100, millimetres 0 to 19 fit, since
    // 19 x 5 < 100.
    ASSERT_GE(ticks.size(), 11);
    EXPECT_EQ(ticks[0], (RulerTick{0, 20, 12}));
    EXPECT_EQ(ticks[1], (RulerTick{1, 25, 6}));
    EXPECT_EQ(ticks[5], (RulerTick{5, 45, 9}));
    EXPECT_EQ(ticks[10], (RulerTick{10, 70, 12}));
    int numbers = 0;
    for (const RulerTick &t : ticks)
        numbers += HorzRulerGeometry::HasNumber(t) ? 1 : 0;
    // Only ticks on multiples of 10 carry a number.
    EXPECT_EQ(numbers, 2); // 0 and 10 mm in 100 pixels
    // Zero pixels per millimetre gives no ticks at all.
    EXPECT_TRUE(HorzRulerGeometry::Ticks(100, 0, 0).isEmpty());
}

TEST(HorzRuler, FollowsTheScrollBox)
{
    ScaleAt96 scale;
    QWidget window;
    auto *ruler = new TDWHorzRuler(&window);
    auto *box = new TDWLAyoutScroller(&window);
    box->HorzRuler = ruler;
    auto *area = new QWidget;
    area->resize(2000, 100);
    box->setWidget(area);
    box->resize(300, 150);
    window.show();
    // Once shown, the ruler is expected to be 20 pixels high and the box to keep a 20-pixel
    // margin.
    EXPECT_EQ(ruler->height(), 20);
    EXPECT_EQ(box->Margin, 20);
    // Moving the horizontal scroll bar is enough to update the ruler's offset; no other call is
    // made.
    box->horizontalScrollBar()->setValue(37);
    EXPECT_EQ(ruler->Offset(), 37);
    box->horizontalScrollBar()->setValue(0);
    EXPECT_EQ(ruler->Offset(), 0);
}

TEST(VertRuler, MillimetreZeroIsTheTopOfTheWorkArea)
{
    // Scrolled down by 37 pixels at 4 pixels per millimetre: millimetre 10
    // at y 3, its number below it at the left edge.
    const QList<RulerTick> scrolled = VertRulerGeometry::Ticks(100, 37, 4);
    ASSERT_FALSE(scrolled.isEmpty());
    // Unlike the horizontal ruler there is no 20-pixel lead: y is 10 x 4 - 37 = 3.
    EXPECT_EQ(scrolled.first(), (RulerTick{10, 3, 12}));
    EXPECT_EQ(VertRulerGeometry::NumberPosition(scrolled.first()), QPoint(1, 4));
    // 34 x 4 = 136 < 137, while 35 x 4 = 140 is not.
    EXPECT_EQ(scrolled.last().mm, 34); // mm x 4 < 100 + 37

    const QList<RulerTick> ticks = VertRulerGeometry::Ticks(60, 0, 5);
    // With width 60 at 5 px/mm, millimetres 0 to 11 fit, giving 12 ticks.
    ASSERT_EQ(ticks.size(), 12);
    EXPECT_EQ(ticks[0], (RulerTick{0, 0, 12}));
    EXPECT_EQ(ticks[5], (RulerTick{5, 25, 9}));
    EXPECT_EQ(ticks[7], (RulerTick{7, 35, 6}));
    EXPECT_TRUE(VertRulerGeometry::HasNumber(ticks[10]));
    // Only multiples of 10 are numbered, so 5 is not.
    EXPECT_FALSE(VertRulerGeometry::HasNumber(ticks[5]));
}

// The ruler's picture: light yellow, a base line down its right edge and the
// ticks reaching left from it at the scrolled millimetres.
TEST(VertRuler, FollowsTheScrollBoxDownwards)
{
    ScaleAt96 scale;
    QWidget window;
    auto *ruler = new TDWVertRuler(&window);
    auto *box = new TDWLAyoutScroller(&window);
    box->VertRuler = ruler;
    auto *area = new QWidget;
    area->resize(100, 2000);
    box->setWidget(area);
    box->setGeometry(20, 0, 300, 150);
    ruler->setGeometry(0, 0, 20, 150);
    window.resize(320, 150);
    window.show();
    EXPECT_EQ(ruler->width(), 20);
    box->verticalScrollBar()->setValue(37);
    EXPECT_EQ(ruler->Offset(), 37);

    const QImage picture = ruler->grab().toImage();
    const QColor black(Qt::black), yellow(255, 255, 192);
    // Millimetre 10 at y 3, 12 pixels long (x 19 down to 7); millimetre 11 at y 7, 6 long.
    EXPECT_EQ(picture.pixelColor(7, 3), black);
    EXPECT_EQ(picture.pixelColor(6, 3), yellow);
    EXPECT_EQ(picture.pixelColor(13, 7), black);
    EXPECT_EQ(picture.pixelColor(12, 7), yellow);
    // Between the ticks only the base line.
    EXPECT_EQ(picture.pixelColor(19, 5), black);
    EXPECT_EQ(picture.pixelColor(15, 5), yellow);

    box->verticalScrollBar()->setValue(0);
    EXPECT_EQ(ruler->Offset(), 0);
    // At offset 0 millimetre 0 lies on row 0, and its 12-pixel tick reaches x 7.
    EXPECT_EQ(ruler->grab().toImage().pixelColor(7, 0), black); // millimetre 0 at the top
}

TEST(ColumnSelection, ClicksToggleKeepOrClear)
{
    ColumnSelection s;
    // Sync gives the selection one flag per column, here 4.
    s.Sync(4);
    s.Click(1, true, false);
    s.Click(3, true, false);
    EXPECT_EQ(s.Selected(), (QList<int>{1, 3}));
    EXPECT_EQ(s.SelectedCount(), 2);
    s.Click(3, false, true); // right click on a selected column keeps them
    EXPECT_EQ(s.SelectedCount(), 2);
    s.Click(0, false, true); // right click elsewhere clears
    EXPECT_EQ(s.SelectedCount(), 0);
    s.Click(1, true, false);
    s.Click(2, true, false);
    s.Click(3, false, false); // a plain click on a third clears all
    EXPECT_EQ(s.SelectedCount(), 0);

    s.Click(1, true, false);
    s.Click(1, true, false); // a second Ctrl click takes it off again
    EXPECT_FALSE(s.IsSelected(1));
    s.Click(2, true, false);
    // After the second Ctrl click only column 2 is selected; Move carries its flag to column 0.
    s.Move(2, 0);
    EXPECT_EQ(s.Selected(), (QList<int>{0}));
    // Growing to 6 columns keeps the existing flags.
    s.Sync(6);
    EXPECT_EQ(s.Selected(), (QList<int>{0}));
    // With selection disabled the count reads 0 whatever flags are set.
    s.Enabled = false;
    EXPECT_EQ(s.SelectedCount(), 0);
}

TEST(ColumnSelection, GridTogglesWithCtrlClick)
{
    TDWGrid grid;
    grid.setRowCount(1);
    grid.setColumnCount(3);
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, 60);
    grid.SyncColumnFlags();
    grid.resize(300, 100);
    grid.show();
    const auto cellCentre = [&](int c) { return grid.visualRect(grid.model()->index(0, c)).center(); };
    // Clicks go to the centre of each cell's visual rectangle, so they land inside the cell
    // whatever the header sizes are.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    EXPECT_EQ(grid.SelectedColumns(), (QList<int>{0, 2}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1));
    EXPECT_EQ(grid.SelectedCount(), 0);
    // The plain click also makes column 1 the current column.
    EXPECT_EQ(grid.currentColumn(), 1);
    // A Shift click on the current column is expected to select it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(1));
    EXPECT_EQ(grid.SelectedCount(), 1);
    // The selected column's cell of the current row shows light green.
    const QImage picture = grid.viewport()->grab().toImage();
    // The pixel is read 3 pixels inside the cell's corner, clear of the grid lines.
    EXPECT_EQ(picture.pixelColor(grid.visualRect(grid.model()->index(0, 1)).topLeft() + QPoint(3, 3)),
              TDWGrid::SelectedColour());
    grid.SetDWAllowMultiColSelection(false);
    EXPECT_EQ(grid.SelectedCount(), 0);
    // Turning multi-selection back on does not restore the flags cleared by turning it off.
    grid.SetDWAllowMultiColSelection(true);
    EXPECT_EQ(grid.SelectedCount(), 0);
}

// 250 tenths is 25 mm, times 4 is 100 px, less the 1-pixel grid line is 99; 125 gives 50 - 1 = 49.
TEST(LayoutLineEdit, WidthsGoToPixelsAndBack)
{
    // 25.0 mm and 12.5 mm at 4 pixels per millimetre, grid line 1.
    EXPECT_EQ(ColumnPixelWidths({250, 125}, 4, 1), (QList<int>{99, 49}));
    // Remainders are carried: three columns of 0.3 mm x 10 at 4 px/mm are
    // 1.2 px each, the right edges stay at 12 px.
    const QList<int> carried = ColumnPixelWidths({33, 33, 33, 33, 33, 33}, 4, 0);
    int sum = 0;
    for (int w : carried)
        sum += w;
    // 33 tenths at 4 px/mm is 13.2 px; carrying the fractions keeps the six widths within a pixel
    // of 79.2 in total.
    EXPECT_NEAR(sum, 6 * 13.2, 1.0);
    // The reverse step adds the grid line back and divides: (99 + 1) / 4 = 25 mm = 250.
    EXPECT_EQ(ColumnWidthMM10(99, 1, 4), 250);
    EXPECT_EQ(ColumnWidthMM10(49, 1, 4), 125);

    TRptLabelListe list;
    list.Add("a", column(1, 250));
    list.Add("b", column(2, 300, false));
    list.Add("c", column(3, 125));
    LayoutLineEdit line(list);
    line.Show(4, 1);
    // Show lists only the visible columns, so the hidden "b" is left out.
    ASSERT_EQ(line.Count(), 2);
    EXPECT_EQ(line.Columns[0].widthPx, 99);
    EXPECT_EQ(line.Columns[1].widthPx, 49);
    line.WriteBack(4, 1);
    EXPECT_EQ(list.Objects[0].Left, 0);
    EXPECT_EQ(list.Objects[0].Width, 250);
    // WriteBack lays the visible columns side by side: "c" starts where "a" ends, at 250.
    EXPECT_EQ(list.Objects[2].Left, 250);
    EXPECT_EQ(list.Objects[2].Width, 125);
    EXPECT_EQ(list.Objects[1].Width, 300); // hidden columns keep their values
}

TEST(LayoutLineEdit, CaptionsEqualToTheTitleKeyAreNotStored)
{
    TRptLabelListe list;
    list.Add("Name", column(2, 300, true, "Name"));
    list.Add("Zeit", column(4, 200, true, "Zeit"));
    LayoutLineEdit line(list);
    line.Show(4, 1);
    line.SetCaption({0}, "Name");
    line.SetCaption({1}, "Laufzeit \",x");
    line.WriteBack(4, 1);
    // A caption equal to the column's TitleKey is stored as an empty UserTitle; any other text,
    // quotes and commas included, is stored as typed.
    EXPECT_TRUE(list.Objects[0].UserTitle.isEmpty());
    EXPECT_EQ(list.Objects[1].UserTitle, "Laufzeit \",x");
    // SetStandardText puts the TitleKey back as the caption and clears UserTitle in the list at
    // once, without a WriteBack.
    line.SetStandardText(1);
    EXPECT_EQ(line.Columns[1].caption, "Zeit");
    EXPECT_TRUE(list.Objects[1].UserTitle.isEmpty());
}

TEST(LayoutLineEdit, InsertAndDelete)
{
    TRptLabelListe list;
    list.Add("a", column(1, 100));
    list.Add("b", column(2, 200, false));
    list.Add("c", column(3, 300));
    LayoutLineEdit line(list);
    line.Show(4, 1);
    // HiddenColumns gives indexes into the list, not positions in the line.
    EXPECT_EQ(line.HiddenColumns(), QList<int>{1});

    // An empty column goes after the current one and into the layout.
    const int empty = line.Insert(0, TDWReportColSelectForm::NewEmptyColumn(), -1, 4, 1);
    EXPECT_EQ(empty, 1);
    ASSERT_EQ(list.Count(), 4);
    // The new column is appended to the list with field id 56. Its position is 1 in the line and
    // its index is 3 in the list. Its width of 100 tenths (see the column dialog test below) gives
    // 10 x 4 - 1 = 39 px.
    EXPECT_EQ(list.Objects[3].FieldId, 56);
    EXPECT_EQ(line.Columns[1].index, 3);
    EXPECT_EQ(line.Columns[1].widthPx, 39);
    // The hidden column comes back after the last one.
    const int back = line.Insert(2, list.Objects[1], 1, 4, 1);
    // Inserting hands over the list index of the hidden label and makes it visible again.
    EXPECT_EQ(back, 3);
    EXPECT_TRUE(list.Objects[1].Visible);
    EXPECT_TRUE(line.HiddenColumns().isEmpty());

    // Deleting the empty column removes it; another one is only hidden.
    line.Delete(1);
    // The empty column added above is removed from the list outright, taking the count from 4 to
    // 3.
    EXPECT_EQ(list.Count(), 3);
    line.Delete(0);
    // Deleting a listed field only hides it, and it turns up again among the hidden columns.
    EXPECT_FALSE(list.Objects[0].Visible);
    EXPECT_EQ(line.HiddenColumns(), QList<int>{0});
    ASSERT_EQ(line.Count(), 2);
    // The line is now "c" then "b", since "b" was inserted at the end.
    EXPECT_EQ(line.Label(0).FieldId, 3);
    EXPECT_EQ(line.Label(1).FieldId, 2);
    line.Delete(0);
    line.Delete(0);
    EXPECT_EQ(line.Count(), 0);
    // Into an empty line the column goes first.
    EXPECT_EQ(line.Insert(5, list.Objects[2], 2, 4, 1), 0);
}

TEST(LayoutLineEdit, CloneAdjustAlignAndFonts)
{
    TRptLabelListe list;
    list.Add("p1", column(60, 100));
    list.Add("x", column(1, 150));
    list.Add("p2", column(60, 120));
    list.Add("p3", column(60, 140));
    LayoutLineEdit line(list);
    line.Show(4, 1);
    RptFont bold = CreateDefaultRptFont();
    bold.bold = true;
    line.SetFont({0}, &bold);
    line.SetAlignment({0}, 2);
    line.SetCaption({0}, "Posten");
    line.Label(0).TitleKey = "P";
    line.Columns[0].widthPx = 77;
    // Cloning copies width, caption, font, alignment and TitleKey from position 0 to the other
    // columns with the same field id, 60; position 1, field 1, is left alone.
    line.CloneColumns(0);
    for (int p : {2, 3}) {
        EXPECT_EQ(line.Columns[p].widthPx, 77);
        EXPECT_EQ(line.Columns[p].caption, "Posten");
        EXPECT_EQ(line.Label(p).Font, bold);
        EXPECT_EQ(line.Label(p).Alignment, 2);
        EXPECT_EQ(line.Label(p).TitleKey, "P");
    }
    // 150 tenths is 15 mm, 60 px, less the grid line is 59.
    EXPECT_EQ(line.Columns[1].widthPx, 59);
    EXPECT_FALSE(line.Label(1).Font.has_value());

    // AdjustWidths gives the listed positions the width of the column at the last argument's
    // position, here 77.
    line.AdjustWidths({1, 2}, 3);
    EXPECT_EQ(line.Columns[1].widthPx, 77);
    line.Columns[3].widthPx = 10;
    line.AdjustWidths({1}, 3);
    EXPECT_EQ(line.Columns[1].widthPx, 10);
    // A null font clears the column's own font, so the document's default applies.
    line.SetFont({0, 2, 3}, nullptr);
    EXPECT_FALSE(line.Label(0).Font.has_value());
    EXPECT_FALSE(line.Label(3).Font.has_value());
}

TEST(LayoutLineEdit, PageWidthScalesWidthsFontsAndMargins)
{
    TRptDocument doc;
    doc.DefaultFont.size = 12;
    doc.MarginLeft = 100;
    doc.MarginRight = 50;
    TRptLabelListe &l1 = doc.LineColumns(1);
    l1.Add("a", column(1, 1500));
    l1.Add("b", column(2, 1500));
    RptFont big = CreateDefaultRptFont();
    big.size = 15;
    l1.Objects[1].SetFont(&big);
    doc.LineColumns(2).Add("c", column(3, 1000));
    LayoutLineEdit one(doc.LineColumns(1)), two(doc.LineColumns(2)), empty(doc.HeaderColumns);
    for (LayoutLineEdit *e : {&one, &two, &empty})
        e->Show(4, 0);
    // The widest line is 300 mm, the page 200 mm: two thirds.
    ASSERT_TRUE(FitLinesToPage(doc, {&one, &two, &empty}, 800, 0));
    EXPECT_EQ(doc.DefaultFont.size, 8);
    EXPECT_EQ(doc.MarginLeft, 0);
    EXPECT_EQ(doc.MarginRight, 0);
    EXPECT_EQ(one.Columns[0].widthPx, 400);
    EXPECT_EQ(two.Columns[0].widthPx, 266); // cut, not rounded
    EXPECT_EQ(one.Label(1).Font->size, 10);
    one.WriteBack(4, 0);
    // The second column starts after the first: 400 px / 4 = 100 mm = 1000 tenths.
    EXPECT_EQ(doc.LineColumns(1).Objects[1].Left, 1000);

    TRptDocument none;
    LayoutLineEdit nothing(none.LineColumns(1));
    // With no columns there is nothing to fit: false, and the default font size is untouched.
    EXPECT_FALSE(FitLinesToPage(none, {&nothing}, 800, 0));
    EXPECT_EQ(none.DefaultFont.size, CreateDefaultRptFont().size);
}

TEST(LayoutTextDialog, KeepsTheTextToSixtyCharacters)
{
    // The first argument is the text to edit, the second the window title.
    TLayoutTextDialog dlg(nullptr, "Name", "Familienname");
    EXPECT_EQ(dlg.windowTitle(), "Familienname");
    EXPECT_EQ(dlg.fld_FixedText->text(), "Name");
    dlg.show();
    dlg.fld_FixedText->clear();
    dlg.fld_FixedText->setFocus();
    // Sixty-one keystrokes leave 60 characters, so the field accepts at most 60.
    QTest::keyClicks(dlg.fld_FixedText, QString(61, 'x'));
    EXPECT_EQ(dlg.fld_FixedText->text().size(), 60);
    // Return accepts the dialog and Text returns the field's contents.
    QTest::keyClick(dlg.fld_FixedText, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Text(), QString(60, 'x'));
}

TEST(ReportColumnChoice, OffersAnEmptyColumnAndTheHiddenOnes)
{
    TRptLabelListe all;
    all.Add("a", column(1, 100));
    {
        // With no hidden columns the list offers only the empty column.
        TDWReportColSelectForm dlg(nullptr, all);
        EXPECT_EQ(dlg.windowTitle(), "Neue Spalte");
        ASSERT_EQ(dlg.fld_Spalten->count(), 1);
        EXPECT_EQ(dlg.fld_Spalten->item(0)->text(), "Leere Spalte");
        dlg.btn_OKClick();
        // An empty column has no list index, so ChosenIndex is -1; the new label has field id 56,
        // is 10 mm wide and is visible.
        EXPECT_EQ(dlg.ChosenIndex, -1);
        EXPECT_EQ(dlg.Chosen.FieldId, 56);
        EXPECT_EQ(dlg.Chosen.Width, 100);
        EXPECT_TRUE(dlg.Chosen.Visible);
    }
    all.Add("b", column(2, 200, false));
    all.Add("c", column(3, 300, false));
    TDWReportColSelectForm dlg(nullptr, all);
    // The hidden columns follow the empty one, listed as "Feld2" and so on, and row 0 is selected
    // when the dialog opens.
    ASSERT_EQ(dlg.fld_Spalten->count(), 3);
    EXPECT_EQ(dlg.fld_Spalten->item(1)->text(), "Feld2");
    EXPECT_EQ(dlg.fld_Spalten->currentRow(), 0);
    dlg.fld_Spalten->setCurrentRow(2);
    // A double click accepts the highlighted row. ChosenIndex is the list index of "c", and the
    // copy returned is marked visible.
    emit dlg.fld_Spalten->itemDoubleClicked(dlg.fld_Spalten->item(2));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ChosenIndex, 2);
    EXPECT_EQ(dlg.Chosen.FieldId, 3);
    EXPECT_TRUE(dlg.Chosen.Visible);
}
