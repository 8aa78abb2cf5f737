/*
 * GoogleTest cases that drive the data-aware grid, the selection grid, the sort-order combobox and
 * the automatic numbering against tables prepared by DataFixture. GridFixture shows an active,
 * focused grid over the participants with a time extension on Start1, a category lookup on KatNr
 * and a flag on Bezahlt, so that keys sent to the focus widget reach the grid or its cell editor
 * as a user's would. Tests type, press keys and click, then check both the grid's model and what
 * stored() reads back from the table. Messages shown during a test are checked through
 * ScriptedMessages. AuswahlFixture shows a two-column selection grid; the combobox and numbering
 * cases use DataFixture alone.
 */
#include "core/DWDBAutoInc.h"
#include "core/FieldRules.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/tests/DataFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/IniFile.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

namespace {
// A shown, active grid on the participants, ordered by IdNr.
class GridFixture : public DataFixture
{
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        kat = std::make_unique<Table>(folder, "Kat");
        kat->open();
        teiln = std::make_unique<Table>(folder, "Teiln");
        teiln->open();
        // IdNr is made read-only, so Tab skips it and its current-row cell is aqua. The tests show
        // that the sixth column's two extra flags make Vorname behave as read-only too.
        teiln->fieldByName("IdNr").readOnly = true;
        grid = std::make_unique<TDWDBGrid>();
        grid->SetDataSet(teiln.get());
        grid->SetColumns({{"IdNr", "Id", 40},
                          {"Name", "Name", 100},
                          {"Start1", "Start", 70},
                          {"KatNr", "Kat", 50},
                          {"Bezahlt", "Bez", 30},
                          {"Vorname", "Vorname", 80, true, true}});
        start.SetField(&teiln->fieldByName("Start1"));
        start.SetWKZeitTyp(MMMSS);
        katKurz.SetRefTable(kat.get());
        katKurz.SetField(&teiln->fieldByName("KatNr"));
        katKurz.AttachToGrid(grid.get(), "KatNr");
        paid.SetField(&teiln->fieldByName("Bezahlt"));
        grid->resize(600, 300);
        grid->show();
        grid->activateWindow();
        // Keys go to QApplication::focusWidget(), so without an active window the typing helpers
        // would reach nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
        grid->setFocus();
    }
    void TearDown() override
    {
        // The grid goes first because it holds a pointer to teiln.
        grid.reset();
        teiln.reset();
        kat.reset();
        DataFixture::TearDown();
    }

    void goTo(int row, const QString &field)
    {
        // Row is the zero-based model row. FindColumn counts only the configured columns, not the
        // indicator.
        grid->setCurrentIndex(grid->tableModel()->index(row, grid->FindColumn(field)));
    }
    // Types into the current cell: the first key opens the editor, the rest go where the focus is.
    void type(const QString &text)
    {
        // Each character goes through toLatin1, so only Latin-1 text can be typed.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    QString cell(int row, const QString &field, int role = Qt::DisplayRole)
    {
        return grid->tableModel()->index(row, grid->FindColumn(field)).data(role).toString();
    }

    std::unique_ptr<Table> kat;
    std::unique_ptr<Table> teiln;
    std::unique_ptr<TDWDBGrid> grid;
    TDWFieldEXWKZeit start;
    TDWFieldEXKatKurz katKurz;
    TDWFieldEXBoolean paid;
};
} // namespace

TEST_F(GridFixture, TypedCellIsStoredWhenTheRowIsLeft)
{
    ScriptedMessages messages;
    // Row 1 starts with no start time; row 0 shows "10:00" and category H21.
    EXPECT_EQ(cell(1, "Start1"), "");
    EXPECT_EQ(cell(0, "Start1"), "10:00");
    EXPECT_EQ(cell(0, "KatNr"), "H21");

    goTo(1, "Start1");
    type("12:34");
    EXPECT_NE(grid->cellEditor(), nullptr);
    // Moving to another cell of the same row keeps the record in edit without posting it.
    key(Qt::Key_Tab);   // into the Kat column
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("KatNr"));
    EXPECT_EQ(teiln->state(), TableState::Edit);
    // A single "d" is enough for the lookup to resolve to D10, whose number 3 is checked below.
    type("d");
    key(Qt::Key_Return);
    EXPECT_EQ(cell(1, "KatNr"), "D10");
    // The table still holds the value it had before the edit.
    EXPECT_EQ(stored("Teiln", 2, "Start1"), 36000001);   // not posted yet

    key(Qt::Key_Up);   // leaving the row posts it
    EXPECT_EQ(teiln->state(), TableState::Browse);
    // recNo is one-based, while the grid row is zero-based; row 0 is record 1.
    EXPECT_EQ(teiln->recNo(), 1);
    EXPECT_EQ(stored("Teiln", 2, "Start1"), 7540);
    EXPECT_EQ(stored("Teiln", 2, "KatNr"), 3);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(GridFixture, RefusedCellEntryKeepsTheEditorAndTheFocus)
{
    ScriptedMessages messages;
    goTo(0, "Start1");
    // An entry the time format refuses leaves the typed text in the editor.
    type("12:60");
    key(Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(MMMSS, false)});
    ASSERT_NE(grid->cellEditor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellEditor());
    EXPECT_EQ(grid->cellEditor()->text(), "12:60");

    // Moving away is refused too, and the record keeps its value.
    key(Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellEditor());
    // The refused move shows the format message a second time.
    EXPECT_EQ(messages.shown.size(), 2);
    // 6000 is the value behind the "10:00" that row 0 shows.
    EXPECT_EQ(teiln->fieldByName("Start1").value(), 6000);

    // Escape gives up the entry.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->cellEditor(), nullptr);
    EXPECT_EQ(teiln->state(), TableState::Browse);
    // Escape cancels the whole edit, not only the editor, so the table is back in Browse.
    EXPECT_EQ(cell(0, "Start1"), "10:00");
}

TEST_F(GridFixture, AppendedRecordIsNumberedAndStored)
{
    TDWDBAutoInc autoInc;
    // With the numbering attached, the appended record gets the next IdNr, 4, which stored() below
    // looks it up by.
    autoInc.SetDataSet(teiln.get());
    teiln->append();
    EXPECT_EQ(grid->tableModel()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    goTo(3, "Name");
    type("Neu");
    key(Qt::Key_Tab);
    EXPECT_EQ(cell(3, "Name"), "Neu");
    key(Qt::Key_Up);
    EXPECT_EQ(teiln->state(), TableState::Browse);
    EXPECT_EQ(grid->tableModel()->rowCount(), 4);
    EXPECT_EQ(stored("Teiln", 4, "Name"), "Neu");

    // An appended record left untouched is dropped.
    teiln->append();
    EXPECT_EQ(grid->tableModel()->rowCount(), 5);
    key(Qt::Key_Up);
    EXPECT_EQ(teiln->state(), TableState::Browse);
    EXPECT_EQ(grid->tableModel()->rowCount(), 4);
}

TEST_F(GridFixture, AmbiguousLookupOpensTheDropDownList)
{
    ScriptedMessages messages;
    goTo(0, "KatNr");
    // "h2" matches both H21 and H21K, so the list opens rather than a message being shown. The
    // field keeps its old number 1.
    type("h2");
    key(Qt::Key_Return);
    ASSERT_NE(grid->cellEditor(), nullptr);
    QCompleter *completer = grid->cellEditor()->findChild<QCompleter *>();
    ASSERT_NE(completer, nullptr);
    EXPECT_TRUE(completer->popup()->isVisible());
    EXPECT_EQ(completer->popup()->currentIndex().data().toString(), "H21");
    EXPECT_EQ(teiln->fieldByName("KatNr").value(), 1);
    EXPECT_TRUE(messages.shown.isEmpty());
    // Once the list is hidden, the Escape after it reaches the cell editor.
    completer->popup()->hide();
    key(Qt::Key_Escape);
}

// Tab in the open list takes the highlighted entry and goes on to the next
// column, as it does from a cell without a list; the list shows the rows the
// column asks for.
TEST_F(GridFixture, TabLeavesTheOpenListWithTheHighlightedEntry)
{
    ScriptedMessages messages;
    // dropDownRows of the column becomes the completer's maxVisibleItems.
    grid->tableModel()->column(grid->FindColumn("KatNr")).dropDownRows = 10;
    goTo(0, "KatNr");
    type("h2");
    key(Qt::Key_Return);
    ASSERT_NE(grid->cellEditor(), nullptr);
    QCompleter *completer = grid->cellEditor()->findChild<QCompleter *>();
    ASSERT_NE(completer, nullptr);
    ASSERT_TRUE(completer->popup()->isVisible());
    EXPECT_EQ(completer->maxVisibleItems(), 10);
    // While the list is open the keys go to it, as a real keyboard's do.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    // Down moves from H21 to H21K, the second match.
    EXPECT_EQ(completer->popup()->currentIndex().data().toString(), "H21K");
    QTest::keyClick(completer->popup(), Qt::Key_Tab);
    EXPECT_FALSE(completer->popup()->isVisible());
    // Tab goes on from KatNr to Bezahlt, the next column, and the field takes H21K's number 2.
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("Bezahlt"));
    EXPECT_EQ(cell(0, "KatNr"), "H21K");
    EXPECT_EQ(teiln->fieldByName("KatNr").value(), 2);
    EXPECT_TRUE(messages.shown.isEmpty());
    key(Qt::Key_Escape);
}

TEST_F(GridFixture, KeysAndCharactersInTheCellEditor)
{
    goTo(0, "Start1");
    // The letter is dropped, so "1a2" leaves "12".
    type("1a2");   // the time column takes digits and separators only
    ASSERT_NE(grid->cellEditor(), nullptr);
    EXPECT_EQ(grid->cellEditor()->text(), "12");
    type(":345678");   // MMMSS: at most 8 characters
    // The ninth character is refused, so of "12:345678" only "12:34567" remains.
    EXPECT_EQ(grid->cellEditor()->text(), "12:34567");

    key(Qt::Key_Escape);

    // A field without extension takes what its kind takes.
    goTo(0, "Name");
    type("a1");
    EXPECT_EQ(grid->cellEditor()->text(), "a1");
    key(Qt::Key_Escape);
    // With bare field names, the extensions no longer apply, so StartNr is edited as a plain
    // number field. Its editor keeps digits and the minus sign and drops the letter.
    grid->SetColumns({{"IdNr"}, {"StartNr"}});
    teiln->fieldByName("IdNr").readOnly = false;
    goTo(0, "StartNr");
    type("1x-2");
    ASSERT_NE(grid->cellEditor(), nullptr);
    EXPECT_EQ(grid->cellEditor()->text(), "1-2");
    key(Qt::Key_Escape);
    // The fixture's columns and IdNr's read-only flag are put back for the rest of the test.
    grid->SetColumns({{"IdNr", "Id", 40}, {"Name", "Name", 100}, {"Start1", "Start", 70},
                      {"KatNr", "Kat", 50}, {"Bezahlt", "Bez", 30}, {"Vorname", "Vorname", 80, true, true}});
    teiln->fieldByName("IdNr").readOnly = true;

    goTo(0, "Start1");
    type("12:34567");
    // With the whole text selected, Home moves in the text instead of replacing it.
    grid->cellEditor()->selectAll();
    key(Qt::Key_Home);
    EXPECT_FALSE(grid->cellEditor()->hasSelectedText());
    EXPECT_EQ(grid->cellEditor()->cursorPosition(), 0);
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("Start1"));
    key(Qt::Key_Escape);

    // Tab skips read-only columns; the last writable one goes on to the next row.
    goTo(0, "Name");
    key(Qt::Key_Tab);
    // From Name, Tab reaches Start1. From Bezahlt, the only column left is Vorname, which is
    // skipped, so Tab wraps to the next row's first writable column.
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("Start1"));
    goTo(0, "Bezahlt");
    key(Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("Name"));
}

TEST_F(GridFixture, NumbersAndTimesAreRightAligned)
{
    const std::vector<std::pair<const char *, Qt::Alignment>> columns = {
        {"IdNr", Qt::AlignRight},    // a number
        {"Start1", Qt::AlignRight},  // a time
        {"Name", Qt::AlignLeft},     // a text
        {"KatNr", Qt::AlignLeft},    // a number shown as the category's name
    };
    TDWTableModel *m = grid->tableModel();
    for (const auto &[field, alignment] : columns) {
        const auto a = m->index(0, grid->FindColumn(field)).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(a & Qt::AlignHorizontal_Mask, alignment) << field;
    }
}

TEST_F(GridFixture, ReadOnlyCellsOfTheCurrentRowAreAqua)
{
    goTo(1, "Name");
    // Aqua is RGB 0,255,255. Only read-only cells of the current row get it; writable cells and
    // other rows have no background.
    const QColor aqua(0, 255, 255);
    TDWTableModel *m = grid->tableModel();
    EXPECT_EQ(m->index(1, grid->FindColumn("IdNr")).data(Qt::BackgroundRole).value<QColor>(), aqua);
    EXPECT_EQ(m->index(1, grid->FindColumn("Vorname")).data(Qt::BackgroundRole).value<QColor>(), aqua);
    EXPECT_FALSE(m->index(1, grid->FindColumn("Name")).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->index(0, grid->FindColumn("IdNr")).data(Qt::BackgroundRole).isValid());

    // A click into a read-only column selects the row but keeps the column.
    const QRect r = grid->visualRect(m->index(2, grid->FindColumn("IdNr")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // The row moves to the clicked one, while the column stays Name from goTo above.
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("Name"));
    EXPECT_EQ(teiln->recNo(), 3);
}

TEST_F(GridFixture, DoubleClickTogglesAFlag)
{
    TDWTableModel *m = grid->tableModel();
    const QRect r = grid->visualRect(m->index(1, grid->FindColumn("Bezahlt")));
    // Each double click flips the flag; the first also puts the record into edit. After three
    // clicks the flag is set again, and post stores true.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(teiln->state(), TableState::Edit);
    EXPECT_EQ(cell(1, "Bezahlt"), "X");
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(cell(1, "Bezahlt"), "");
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    teiln->post();
    EXPECT_EQ(stored("Teiln", 2, "Bezahlt"), true);
}

TEST_F(GridFixture, ColumnsWidthsAndIndexTitles)
{
    // The lookup ignores case. StartNr is a table field but not a grid column, so it gives -1.
    EXPECT_EQ(grid->FindColumn("startnr"), -1);
    EXPECT_EQ(grid->FindColumn("start1"), 2);
    EXPECT_EQ(grid->FirstEditableColumn(), 2);   // Name, counting the indicator

    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid.get());
    // Each column counts one pixel more than its set width, the indicator counts 20 and the
    // vertical scroll bar counts its extent. Hiding Vorname drops its 81, and hiding the vertical
    // header turns 20 into 8.
    EXPECT_EQ(grid->GetTotalWidth(), scrollBar + 20 + 41 + 101 + 71 + 51 + 31 + 81);
    grid->SetColumnVisible("Vorname", false);
    EXPECT_TRUE(grid->isColumnHidden(5));
    EXPECT_EQ(grid->GetTotalWidth(), scrollBar + 20 + 41 + 101 + 71 + 51 + 31);
    grid->verticalHeader()->hide();
    EXPECT_EQ(grid->GetTotalWidth(), scrollBar + 8 + 41 + 101 + 71 + 51 + 31);
    // Without the indicator, Name is column 1.
    EXPECT_EQ(grid->FirstEditableColumn(), 1);

    auto bold = [&](const QString &field) {
        return grid->tableModel()
            ->headerData(grid->FindColumn(field), Qt::Horizontal, Qt::FontRole)
            .value<QFont>()
            .bold();
    };
    // The index on Name bolds the titles of both Name and Vorname. With no index name, IdNr is
    // bolded instead.
    teiln->setIndexName("Name");
    grid->MarkIndexColumns();
    EXPECT_TRUE(bold("Name"));
    EXPECT_TRUE(bold("Vorname"));
    EXPECT_FALSE(bold("IdNr"));
    teiln->setIndexName("");
    grid->MarkIndexColumns();
    EXPECT_TRUE(bold("IdNr"));
    EXPECT_FALSE(bold("Name"));
}

// The titles' height is kept between reads of the rows, and follows every
// change of what it is measured from.
TEST_F(GridFixture, TheColumnTitlesAreAsHighAsTheirTextsAfterEveryChange)
{
    QHeaderView *header = grid->horizontalHeader();
    const auto height = [&] {
        // Pending events are processed first, so a header relayout that is still queued is
        // measured too.
        QApplication::processEvents();
        return header->sizeHint().height();
    };
    const int oneLine = height();
    ASSERT_GT(oneLine, 0);

    QList<TDWColumn> columns = grid->tableModel()->columns();
    // The line break makes the Start1 title two lines high.
    columns[2].title = QStringLiteral("Start-\nzeit");
    grid->SetColumns(columns);
    const int twoLines = height();
    EXPECT_GT(twoLines, oneLine);
    // Re-reading the rows must not reset the height.
    teiln->refresh();
    EXPECT_EQ(height(), twoLines);

    // Hiding the only two-line column brings the height back to one line; showing it again
    // restores the two lines in the header's actual height as well.
    grid->SetColumnVisible(QStringLiteral("Start1"), false);
    EXPECT_EQ(height(), oneLine);
    grid->SetColumnVisible(QStringLiteral("Start1"), true);
    EXPECT_EQ(height(), twoLines);
    EXPECT_EQ(header->height(), twoLines);

    columns[2].title = QStringLiteral("Start");
    grid->SetColumns(columns);
    EXPECT_EQ(height(), oneLine);
}

// A window whose text colour depends on the row alone has it worked out once
// a row by a paint, and each paint asks it anew; outside a paint every ask
// asks. The current row's read-only cells keep their own background.
TEST_F(GridFixture, ARowsTextColourIsAskedOncePerPaintAndNeverOutlivesIt)
{
    TDWTableModel *m = grid->tableModel();
    ASSERT_GE(m->rowCount(), 3);
    // Every row is red except row 1, which is blue. asked counts the calls to textColor.
    QList<QColor> colours(m->rowCount(), QColor(Qt::red));
    colours[1] = QColor(Qt::blue);
    int asked = 0;
    m->rowTextColours = true;
    m->textColor = [&](int row, int) {
        ++asked;
        return colours.value(row);
    };
    const auto colour = [&](int row, int column) {
        return m->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    };

    grid->viewport()->repaint();
    // One repaint asks at most once per row.
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, m->rowCount());

    // Row 0 changes colour after the repaint, and the new painting must show green, so nothing
    // from the repaint carries over.
    colours[0] = QColor(Qt::green);
    {
        const TDWTableModel::Painting painting(*m);
        // Row 0 is read twice within one painting and must give the same answer each time.
        for (const int row : {0, 1, 0, 2})
            for (int column = 0; column < m->columnCount(); ++column)
                EXPECT_EQ(colour(row, column), colours[row]) << row << " " << column;
    }
    // Row 2 changes between two paintings, and the second painting must show yellow.
    colours[2] = QColor(Qt::yellow);
    {
        const TDWTableModel::Painting painting(*m);
        EXPECT_EQ(colour(2, 0), QColor(Qt::yellow));
    }
    asked = 0;
    colour(1, 0);
    colour(1, 1);
    // Outside a painting, two reads of one row ask twice.
    EXPECT_EQ(asked, 2);

    goTo(1, "Name");
    const TDWTableModel::Painting painting(*m);
    // During a painting, the current row's read-only cell keeps its aqua background; the writable
    // Name cell has none.
    EXPECT_EQ(m->index(1, grid->FindColumn("Vorname")).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 255));
    EXPECT_FALSE(m->index(1, grid->FindColumn("Name")).data(Qt::BackgroundRole).isValid());
}

TEST_F(GridFixture, LargeTableIsReadOnlyAsFarAsShown)
{
    {
        // A second handle fills the table up to id 20000 in one transaction. The names are padded
        // to five digits, so the last is "N20000".
        Table t(folder, "Teiln");
        t.open();
        Transaction tx(t);
        for (int id = 4; id <= 20000; ++id) {
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", QString("N%1").arg(id, 5, 10, QChar('0')));
            t.post();
        }
        tx.commit();
    }
    teiln->refresh();
    EXPECT_EQ(grid->tableModel()->rowCount(), 20000);
    grid->scrollToBottom();
    // Ctrl+End must reach the last record, and the model must read that record's row when it is
    // asked.
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), 19999);
    EXPECT_EQ(teiln->recNo(), 20000);
    EXPECT_EQ(cell(19999, "Name"), "N20000");
    EXPECT_EQ(cell(19999, "Start1"), "");
}

// Another workstation adds or deletes a record, or changes one: the refresh
// shows every record at its place, keeps the volunteer's column and leaves
// the view's marks (its current row, an open editor) on the records they were on.
TEST_F(GridFixture, ARefreshKeepsTheCurrentCellAndShowsEachRecordWhereItNowIs)
{
    // Each change goes through a second handle on the same table, as another workstation's would.
    const auto write = [this](const std::function<void(Table &)> &change) {
        Table t(folder, "Teiln");
        t.open();
        change(t);
    };
    const auto add = [](Table &t, int id) {
        t.append();
        t.setValue("IdNr", id);
        t.setValue("Name", QString("N%1").arg(id));
        t.post();
    };
    const auto remove = [](Table &t, int id) {
        ASSERT_TRUE(t.locate("IdNr", id));
        t.deleteRecord();
    };
    // Records 6 and 9 give the current record a neighbour on each side.
    write([&](Table &t) {
        add(t, 6);
        add(t, 9);
    });
    teiln->refresh();
    // The changes add up from case to case: "one before gone" removes the 4 that "one before"
    // added.
    const struct
    {
        const char *name;
        std::function<void(Table &)> change;
    } cases[] = {
        {"one before", [&](Table &t) { add(t, 4); }},
        {"one after", [&](Table &t) { add(t, 12); }},
        {"one before gone", [&](Table &t) { remove(t, 4); }},
        {"one after changed", [](Table &t) {
             ASSERT_TRUE(t.locate("IdNr", 9));
             t.edit();
             t.setValue("Name", "Neun");
             t.post();
         }},
        {"two at once", [&](Table &t) {
             add(t, 5);
             add(t, 7);
         }},
        {"nothing", [](Table &) {}},
        {"the current one gone", [&](Table &t) { remove(t, 6); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(teiln->locate("IdNr", 6));
        // Each case starts on record 6 in the KatNr column.
        goTo(teiln->recNo() - 1, "KatNr");
        ASSERT_EQ(teiln->fieldByName("IdNr").asInteger(), 6);
        // A persistent index on the last row, with its id, shows whether the view's own marks
        // follow their records through the refresh.
        const QPersistentModelIndex last = grid->tableModel()->index(teiln->recordCount() - 1, 0);
        const QString lastId = cell(last.row(), "IdNr");
        write(c.change);
        teiln->refresh();

        Table now(folder, "Teiln");
        now.open();
        // A fresh handle gives the true order, and the rows are compared with it one by one.
        ASSERT_EQ(grid->tableModel()->rowCount(), now.recordCount());
        for (int row = 0; row < now.recordCount(); ++row) {
            now.setRecNo(row + 1);
            EXPECT_EQ(cell(row, "IdNr"), now.fieldByName("IdNr").asString()) << row;
            EXPECT_EQ(cell(row, "Name"), now.fieldByName("Name").asString()) << row;
        }
        EXPECT_EQ(grid->currentIndex().row(), teiln->recNo() - 1);
        EXPECT_EQ(grid->currentIndex().column(), grid->FindColumn("KatNr"));
        // Once record 6 is gone, the table stands on another record, so only the row and column
        // are checked.
        if (QLatin1String(c.name) != QLatin1String("the current one gone"))
            EXPECT_EQ(teiln->fieldByName("IdNr").asInteger(), 6);
        // A mark the view keeps is on its record still (or gone with a reset).
        if (last.isValid())
            EXPECT_EQ(cell(last.row(), "IdNr"), lastId);
    }
}

// --- selection grid ---------------------------------------------------------

namespace {
class AuswahlFixture : public DataFixture
{
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        teiln = std::make_unique<Table>(folder, "Teiln");
        teiln->open();
        grid = std::make_unique<TDWDBAuswahlGrid>();
        grid->SetDataSet(teiln.get());
        grid->SetColumns({{"IdNr"}, {"Name"}});
        grid->resize(300, 200);
        grid->show();
        // Being exposed is enough here, because the clicks and keys are sent to the grid itself,
        // not to the focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void TearDown() override
    {
        grid.reset();
        teiln.reset();
        DataFixture::TearDown();
    }
    void click(int row, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The click lands in the Name column of the row.
        const QRect r = grid->visualRect(grid->tableModel()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, m, r.center());
    }
    QList<int> chosenIds()
    {
        // SelectAll runs before every read. The tests show that this yields every row only while
        // nothing has been clicked.
        grid->SelectAll();
        QList<int> ids;
        for (Bookmark b : grid->SelectedRows())
            ids << teiln->valueAt(teiln->recNoOf(b), teiln->fieldIndex("IdNr")).toInt();
        return ids;
    }
    std::unique_ptr<Table> teiln;
    std::unique_ptr<TDWDBAuswahlGrid> grid;
};
} // namespace

TEST_F(AuswahlFixture, NeverClickedYieldsEveryRow)
{
    // AllRows stays true until the first click.
    EXPECT_TRUE(grid->AllRows());
    EXPECT_EQ(chosenIds(), (QList<int>{1, 2, 3}));
}

TEST_F(AuswahlFixture, SingleSelectYieldsTheClickedRow)
{
    grid->SetMultiSelect(false);
    click(1);
    EXPECT_FALSE(grid->AllRows());
    EXPECT_EQ(chosenIds(), (QList<int>{2}));
    EXPECT_EQ(teiln->recNo(), 2);
    const QColor aqua(0, 255, 255);
    // In single-select mode, the clicked row is aqua and the others have no background. Space then
    // removes the choice, leaving none.
    EXPECT_EQ(grid->tableModel()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), aqua);
    EXPECT_FALSE(grid->tableModel()->index(0, 0).data(Qt::BackgroundRole).isValid());
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_EQ(chosenIds(), QList<int>());
}

TEST_F(AuswahlFixture, MultiSelectTogglesAndShiftFillsBackwards)
{
    click(0);
    EXPECT_EQ(chosenIds(), (QList<int>{1}));
    // A shift-click fills every row from the last clicked row to this one, so rows 0 to 2 are all
    // chosen.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(chosenIds(), (QList<int>{1, 2, 3}));
    // A plain click toggles its row off, and the row's background goes with it.
    click(1);
    EXPECT_EQ(chosenIds(), (QList<int>{1, 3}));
    EXPECT_FALSE(grid->tableModel()->index(1, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(grid->tableModel()->index(2, 0).data(Qt::BackgroundRole).isValid());
    QTest::keyClick(grid.get(), Qt::Key_Space);   // on row 1 again
    EXPECT_EQ(chosenIds(), (QList<int>{1, 2, 3}));

    // A chosen record deleted elsewhere clears the choice.
    {
        // Record 3 is deleted through another handle; after the refresh, the remaining choice is
        // cleared as well.
        Table other(folder, "Teiln");
        other.open();
        ASSERT_TRUE(other.locate("IdNr", 3));
        other.deleteRecord();
    }
    teiln->refresh();
    EXPECT_EQ(chosenIds(), QList<int>());
}

// --- sort-order selector ----------------------------------------------------

TEST_F(DataFixture, IndexSelectorAppliesOnlyItsOwnIndexNames)
{
    // The INI file is written under a temporary home.
    TempHome home;
    Table t(folder, "Teiln");
    t.open();
    const QStringList captions = {"Id", "Startnummer", "Verein"};
    // Names pair with captions by position. The empty name stands for the Id entry, which sets no
    // index.
    const QStringList names = {"", "StartNr", "ClubNr"};   // the table has no index ClubNr

    struct Case
    {
        const char *lastIndex;
        int entry;
        const char *applied;
    };
    // A stored index is applied only when it is both offered here and an index of the table.
    // Otherwise entry 0 is chosen and its empty name replaces the "Name" index set beforehand.
    const std::vector<Case> cases = {
        {"StartNr", 1, "StartNr"},
        {"Name", 0, ""},             // a table index, but not offered here
        {"x' OR 1=1", 0, ""},
        {"-1", 0, ""},
        {"ClubNr", 0, ""},           // offered, but not an index of the table
    };
    for (const auto &c : cases) {
        TDWDBIndexCombobox box;
        box.SetDataSet(&t);
        box.LastIndex = c.lastIndex;
        t.setIndexName("Name");
        box.SetIndexList(captions, names);
        EXPECT_EQ(box.currentIndex(), c.entry) << c.lastIndex;
        EXPECT_EQ(t.indexName(), c.applied) << c.lastIndex;
        EXPECT_EQ(box.LastIndex, c.lastIndex);   // unchanged until the user picks
    }

    // Saved and read back through the window's INI section.
    const QString iniName = home.file("Pendrix.ini");
    {
        IniFile ini(iniName);
        TDWDBIndexCombobox untouched;   // never got a table
        // A box that never got a table saves "-1".
        untouched.SaveLastIndex(ini, "TPXTeilnForm");
        EXPECT_EQ(ini.ReadString("TPXTeilnForm", "LastIndex", ""), "-1");

        TDWDBIndexCombobox box;
        box.SetDataSet(&t);
        box.SetIndexList(captions, names);
        // Picking an entry sets both LastIndex and the table's index.
        box.SelectIndex("StartNr");
        EXPECT_EQ(box.LastIndex, "StartNr");
        EXPECT_EQ(t.indexName(), "StartNr");
        box.SaveLastIndex(ini, "TPXTeilnForm");
    }
    IniFile ini(iniName);
    TDWDBIndexCombobox box;
    box.LoadLastIndex(ini, "TPXTeilnForm");
    EXPECT_EQ(box.LastIndex, "StartNr");
    // A section without the key gives "-1".
    box.LoadLastIndex(ini, "Other");
    EXPECT_EQ(box.LastIndex, "-1");
}

// --- automatic numbers ------------------------------------------------------

TEST_F(DataFixture, AutoIncNumbersNewRecordsOnly)
{
    TableDef numbered;
    numbered.name = "Numbered";
    numbered.integer("KatNr").str("KatKurz", 6, "").str("KatLang", 20, "");
    numbered.primary({"KatNr"});
    Database::open(folder).createTable(numbered, 0);
    Table kat(folder, "Numbered");
    kat.open();
    QList<QString> calls;
    // A handler the window had keeps running, before the number is drawn.
    kat.hooks.beforeWrite = [&](Table &t) { calls << "window " + t.value("KatNr").toString(); };
    TDWDBAutoInc autoInc;
    autoInc.SetDataSet(&kat);
    // Attaching twice must not install a second handler; calls then holds a single entry.
    autoInc.SetDataSet(&kat);   // installed once

    kat.append();
    kat.setValue("KatKurz", "H21");
    kat.post();
    // The first appended record gets number 1 and the second gets 2.
    EXPECT_EQ(stored("Numbered", 1, "KatKurz", "KatNr"), "H21");
    EXPECT_EQ(calls, QList<QString>({"window "}));

    kat.append();
    kat.setValue("KatKurz", "D21");
    kat.post();
    EXPECT_EQ(stored("Numbered", 2, "KatKurz", "KatNr"), "D21");

    // An edited record keeps its number.
    ASSERT_TRUE(kat.locate("KatNr", 1));
    kat.edit();
    kat.setValue("KatLang", "Herren");
    kat.post();
    EXPECT_EQ(stored("Numbered", 1, "KatLang", "KatNr"), "Herren");

    autoInc.FirstId = 100;
    // From here on, the number is set at append time, starting at FirstId.
    autoInc.UpdateAction = TDWDBAutoInc::uaAfterInsert;
    kat.append();
    EXPECT_EQ(kat.value("KatNr"), 100);   // numbered as soon as it is appended
    kat.post();

    // With the numbering off, a number set by hand is stored as it stands.
    autoInc.Enabled = false;
    kat.append();
    kat.setValue("KatNr", 7);
    kat.post();
    EXPECT_EQ(stored("Numbered", 7, "KatNr", "KatNr"), 7);
}
