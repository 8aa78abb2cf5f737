/*
 * Tests the row model of TRptDocument: tab-separated row strings built and filled by field id and
 * occurrence, the kind code stored with each row, trimming in log mode, row heights after
 * ShowRows, and reapplying a changed saved layout to rows already built. The last two tests check
 * the RptValues helpers that turn numbers, money, sex and flags into cell text and that strip
 * style marks from a cell.
 */
#include "reports/RptDocument.h"
#include "reports/RptValues.h"
#include "reports/tests/FixedMetrics.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Key is the field id as text; by default the column sits at Left 0 and is 100 wide.
TRptLabel column(int fieldId, bool visible, int left = 0, int width = 100)
{
    TRptLabel l;
    l.Key = QString::number(fieldId);
    l.FieldId = fieldId;
    l.Visible = visible;
    l.Left = left;
    l.Width = width;
    return l;
}

} // namespace

TEST(RptRows, CellsByFieldIdAndOccurrence)
{
    TRptDocument doc;
    TRptLabelListe &line = doc.LineColumns(1);
    line.Add("a", column(7, false));
    line.Add("b", column(3, true));
    line.Add("c", column(7, true));
    line.Add("d", column(7, true));

    QString empty;
    doc.NewLineRow(1, empty);
    // Four columns give four tab-terminated empty cells, the hidden one included.
    EXPECT_EQ(empty, "\t\t\t\t");

    struct Case
    {
        int occurrence;
        int fieldId;
        QString expected;
    };
    // Occurrence 0 and -1 pick the first column with the id, shown or not (column a); from 1 up
    // they count only visible columns with that id, so 1 is column c and 2 is column d.
    const std::vector<Case> cases = {
        {0, 7, "x\t\t\t\t"},  // first with the id, even hidden
        {-1, 7, "x\t\t\t\t"},
        {1, 7, "\t\tx\t\t"},  // first visible
        {2, 7, "\t\t\tx\t"},
        {3, 7, "\t\t\t\t"},   // no third visible: nothing
        {0, 3, "\tx\t\t\t"},
        {1, 99, "\t\t\t\t"},  // field the layout lacks: dropped
    };
    for (const Case &c : cases) {
        // Each case starts from the empty row, so only its own cell is set.
        QString row = empty;
        doc.SetLineCell(1, row, c.occurrence, c.fieldId, "x");
        EXPECT_EQ(row, c.expected) << c.occurrence << "/" << c.fieldId;
    }

    QString row = "a\tb\tc\t";
    // The index counts tab-terminated fields from zero: field 2 of "a\tb\tc\t" is c.
    PutTabField(row, 2, "neu");
    EXPECT_EQ(row, "a\tb\tneu\t");
    QString shortRow = "a\tb";
    PutTabField(shortRow, 1, "neu");
    EXPECT_EQ(shortRow, "a\tb"); // fewer tabs: unchanged
    EXPECT_EQ(doc.CountVisibleColumns(1, 7), 2);

    // The title's occurrence counts visible columns the same way as SetLineCell, so occurrence 2
    // of id 7 is column d, index 3 in Strings.
    doc.SetLineColumnTitle(1, "Zweite", 2, 7);
    EXPECT_EQ(line.Strings[3], "Zweite");
}

TEST(RptRows, KindsAndHeaderRows)
{
    TRptDocument doc;
    doc.HeaderColumns.Add("K", column(1, true));
    doc.HeaderColumns.Add("N", column(2, true));
    QString h;
    doc.NewHeaderRow(h);
    doc.SetHeaderCell(h, "H10", 0, 2);
    doc.AddHeaderRow(h);
    doc.AddLineRow(3, "x\t");
    doc.AddTextRow("", false);
    doc.AddTextRow("Text", false);
    doc.AddEmptyRow();
    doc.AddPageBreak();
    doc.AddKeepTogether(4);
    // The AddTextRow call with empty text adds no row, so seven calls leave six rows; the header
    // text went to the id-2 column, and the keep-together count is stored as the row text.
    EXPECT_EQ(doc.Rows.Strings, QStringList({"\tH10\t", "x\t", "Text", "", "", "4"}));
    EXPECT_EQ(doc.Rows.Kinds, QList<quint8>({1, 103, 2, 3, 5, 6}));
}

// With LogMode on, appending the 501st row leaves 401 rows: rows 1 to 100, a fifth of 500, go from
// the front.
TEST(RptRows, LogModeDropsTheOldestFifth)
{
    TRptDocument doc;
    doc.LineColumns(1).Add("a", column(1, true));
    doc.LogMode = true;
    for (int i = 1; i <= 501; ++i)
        doc.AppendLine1Row(QString::number(i) + '\t', i % 2 == 0);
    ASSERT_EQ(doc.Rows.Count(), 401);
    EXPECT_EQ(doc.Rows.Strings.first(), "101\t");
    EXPECT_EQ(doc.Rows.Strings.last(), "501\t");
}

TEST(RptRows, ShowRowsHeightsByKind)
{
    FixedMetrics metrics;
    TRptDocument doc;
    doc.SetMetrics(&metrics);
    doc.LineColumns(1).Add("a", column(1, true, 0, 254));
    doc.LineColumns(2).Add("b", column(1, true));
    doc.LineColumns(2).Objects[0].Font = RptFont{"Big", 22};
    doc.UseLine(1);
    doc.UseLine(2);
    doc.PrepareLayout();
    // 11 pt at 96 dpi is 14.67 pixels: height 15; 22 pt: 29.
    EXPECT_EQ(doc.LineColumns(1).RowHeight, 15);
    EXPECT_EQ(doc.LineColumns(2).RowHeight, 29);
    EXPECT_EQ(doc.LineColumns(1).Objects[0].WidthPx, 96); // 25.4 mm
    // The rows of the report start after the fixed rows: below, index 1 is the last caption row
    // and index 2 the rule.
    EXPECT_EQ(doc.FixedRows(), 3);

    doc.ShowRows(); // empty report: one half-height row
    ASSERT_EQ(doc.Rows.Count(), 1);
    EXPECT_EQ(doc.RowCount(), 4);
    // Half of 15, rounded down, gives 7.
    EXPECT_EQ(doc.RowHeight(3), 7);
    // 15 × 5 / 4 is 18.75, rounded up to 19.
    EXPECT_EQ(doc.RowHeight(1), 19); // last caption row: 5/4 of 15
    EXPECT_EQ(doc.RowHeight(2), 1);  // rule row

    doc.Rows.Clear();
    doc.AddLineRow(2, "x\t");
    doc.AddPageBreak();
    doc.AddTextRow("t", false);
    doc.ShowRows();
    EXPECT_EQ(doc.RowHeight(3), 29);
    EXPECT_EQ(doc.RowHeight(4), -1);
    EXPECT_EQ(doc.RowHeight(5), 15);

    doc.Zoom = 200;
    doc.PrepareLayout();
    // Zoom 200 doubles the pixel width, 96 becoming 192.
    EXPECT_EQ(doc.LineColumns(1).Objects[0].WidthPx, 192);
    EXPECT_EQ(doc.CellMargin(), 14); // average width 7 at 96 dpi, zoomed
}

// SaveLayout records the file name in doc; the editor loads the same file, moves and adds columns,
// and saves it; ReapplyLayout on doc then rereads it and moves each cell by field id and
// occurrence, giving the new id-4 column an empty cell. A result of 0 means the cells were moved;
// -1 means they cannot be matched and the rows are left untouched.
TEST(RptRows, ReapplyLayoutMovesCellsOrAsksForRebuild)
{
    TempHome home;
    TRptDocument doc;
    TRptLabelListe &line = doc.LineColumns(1);
    line.Add("a", column(1, true, 0));
    line.Add("b", column(7, true, 100));
    line.Add("c", column(7, true, 200));
    doc.HeaderColumns.Add("h", column(9, true));
    doc.SaveLayout(home.file("l.rpf"));
    doc.AddHeaderRow("Gruppe\t");
    doc.AddLineRow(1, "eins\tsieben-1\tsieben-2\t");
    doc.AddTextRow("frei", false);

    // The editor moves the columns around and adds one.
    TRptDocument editor;
    editor.LoadLayout(home.file("l.rpf"));
    TRptLabelListe &e = editor.LineColumns(1);
    std::swap(e.Objects[0], e.Objects[2]);
    e.Objects[2].Left = 300;
    e.Add("neu", column(4, true, 400));
    editor.SaveLayout();
    ASSERT_EQ(doc.ReapplyLayout(), 0);
    // Saved in Left order: 7, 7, 1, 4.
    EXPECT_EQ(doc.Rows.Strings, QStringList({"Gruppe\t", "sieben-1\tsieben-2\teins\t\t", "frei"}));
    EXPECT_EQ(doc.Rows.Kinds, QList<quint8>({1, 101, 2}));

    // Hiding one of the two columns with id 7: the rows must be rebuilt.
    editor.LoadLayout(home.file("l.rpf"));
    editor.LineColumns(1).Objects[1].Visible = false;
    editor.SaveLayout();
    const QStringList before = doc.Rows.Strings;
    EXPECT_EQ(doc.ReapplyLayout(), -1);
    EXPECT_EQ(doc.Rows.Strings, before);
}

TEST(RptValues, CellTexts)
{
    // The bool argument makes zero print as "0" instead of nothing; -1 stays empty even so.
    EXPECT_EQ(IntToRptStr(-1, true), "");
    EXPECT_EQ(IntToRptStr(0, false), "");
    EXPECT_EQ(IntToRptStr(0, true), "0");
    EXPECT_EQ(IntToRptStr(42, false), "42");
    EXPECT_EQ(IntFieldToRptStr(QVariant(), true), "");
    EXPECT_EQ(IntFieldToRptStr(QVariant(17), false), "17");
    EXPECT_EQ(TwoDigitIntToRptStr(5, false), "05");
    EXPECT_EQ(CurrToRptStr(0, false), "");
    // Money is written with a dot between thousands, a comma before two decimals and a trailing
    // euro sign.
    EXPECT_EQ(CurrToRptStr(1234.5, false), "1.234,50 \u20AC");
    EXPECT_EQ(CurrToRptStr(0, true), "0,00 \u20AC");
    EXPECT_EQ(CurrToRptStr(-7.25, false), "-7,25 \u20AC");
    EXPECT_EQ(CurrFieldToRptStr(QVariant(), true), "");
    EXPECT_EQ(SexFieldToRptStr(QVariant(true)), "M_Male");
    EXPECT_EQ(SexFieldToRptStr(QVariant(false)), "W_Female");
    EXPECT_EQ(SexFieldToRptStr(QVariant()), "");
    EXPECT_EQ(BoolFieldToCrossZeroStr(QVariant(true)), "X");
    EXPECT_EQ(BoolFieldToCrossZeroStr(QVariant(false)), "0");
    EXPECT_EQ(BoolFieldToCrossZeroStr(QVariant()), "");
    EXPECT_EQ(BoolFieldToCrossStr(QVariant(false)), "");
}

TEST(RptValues, StyleMarks)
{
    QString cell = QString(QChar(1)) + QChar(3) + QChar(7) + "Text";
    // The leading mark characters are removed from the cell and returned as style flags.
    const RptStyles s = ExtractStyleChars(cell);
    EXPECT_EQ(cell, "Text");
    EXPECT_TRUE(s.bold && s.underline && !s.italic && !s.strikeOut);
}
