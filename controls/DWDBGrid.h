#pragma once

#include "platform/Table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDWFieldEX;
class QCompleter;
class QTimer;

// The width of a grid column that shows card numbers whole: cards are
// numbered up to 16,777,215, eight digits in the view's font, with the
// cell's text margins and the grid line.
int CardNoColumnWidth(const QAbstractItemView &view);

// One column of a data grid.
struct TDWColumn
{
    QString fieldName{};
    QString title{};        // empty: the field name
    int width = 64;
    bool visible = true;
    bool readOnly = false;
    QStringList pickList{}; // texts of the drop-down list, when the column has one
    int dropDownRows = 0;   // rows the drop-down list shows at once; 0: the default 7
    bool editButton = false; // a "…" button at the right end of the cell (editButtonClicked)
};

// The rows of a table component for a view. Row r is the record r + 1 in the
// table's order; while a record is being inserted it is one more row at the
// end. Only the rows on screen are ever read, and never while the view
// paints: they are read where the table is read again (opened, refreshed,
// written), under the patience of whoever does that, the rows shown last
// and those around the current record, with what the window works out of
// them (cellText, the colours). data() answers from what was read; a row it
// has not read shows "…" and is read by the model's timer, which paints it
// then. A text or colour that would wait for the database (another
// workstation's lock, a server away) or fails shows the same way. Texts come
// from the field's extension when it has one.
class TDWTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TDWTableModel(QObject *parent = nullptr);

    // The text of a row that could not be read yet.
    static QString NotReadText() { return QStringLiteral("…"); }
    // How long the model's own read of rows it could not show waits for
    // another workstation's lock, and when it tries again after it failed.
    static constexpr int ReadPatienceMs = 25;
    static constexpr int ReadRetryMs = 250;
    // The rows the view had room for when it last painted, `last` possibly
    // beyond the rows there are (the grid says so).
    void setShownRows(int first, int last);

    void setTable(Table *table);
    Table *table() const { return m_table; }
    void setColumns(const QList<TDWColumn> &columns);
    const QList<TDWColumn> &columns() const { return m_columns; }
    TDWColumn &column(int index) { return m_columns[index]; }

    Field *fieldOf(int column) const;
    TDWFieldEX *extensionOf(int column) const;
    bool isReadOnly(int column) const;
    // The view row of the table's current record; -1 when there is none.
    int currentRow() const;
    QVariant valueAt(int row, int column) const;

    void setBoldColumns(const QSet<int> &columns);
    // Background of a cell; an invalid colour keeps the view's own.
    std::function<QColor(int row, int column)> cellColor;
    // Text colour of a cell; an invalid colour keeps the view's own.
    std::function<QColor(int row, int column)> textColor;
    // Shown text of a cell worked out from its row (a sum, a joined name);
    // a null text keeps the field's own.
    std::function<QString(int row, int column)> cellText;
    // What the row's texts and colours look up, read without working them
    // out: when given, a read of rows asks it for each row instead of every
    // cell's text and colours, which the paint then works out once.
    std::function<void(int row)> readLookups;
    // The text colour depends on the row alone: a paint asks it once a row.
    bool rowTextColours = false;

    // While it stands, the view paints: nothing changes under it, so a
    // row's text colour is worked out once (rowTextColours).
    class Painting
    {
    public:
        explicit Painting(const TDWTableModel &model);
        ~Painting();
        Painting(const Painting &) = delete;
        Painting &operator=(const Painting &) = delete;

    private:
        const TDWTableModel &m_model;
    };

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Moves the table to the row, puts it into edit mode and hands the text
    // to the field. A refused text throws SilentAbort, a database failure
    // DatabaseError; the table is back in browse mode when the edit was
    // started here.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void repaintRow(int row);
    bool readsHeld() const { return m_readsHeld > 0; }

    // While held, a reset or a move of the table reads no rows: a refresh
    // followed by a jump to a record reads once, where the table then
    // stands, when the last hold ends (under the patience of whoever holds
    // it; left to the model's timer when the hold ends by an exception).
    class ReadsHeld
    {
    public:
        explicit ReadsHeld(TDWTableModel &model);
        ~ReadsHeld();
        ReadsHeld(const ReadsHeld &) = delete;
        ReadsHeld &operator=(const ReadsHeld &) = delete;

    private:
        QPointer<TDWTableModel> m_model;
    };

signals:
    // The last hold ended: a grid that skipped following the table follows it now.
    void readsReleased();

private:
    void tableReset();
    // A view whose records are still those it had, or those with one
    // record more or less, is told just that: it keeps its current cell,
    // its place and its layout. False when it must be reset.
    bool followRecords();
    void tableStateChanged();
    // What data() answers for a row that is read.
    QVariant cellData(const QModelIndex &index, int role) const;
    bool rowRead(int row) const;
    // A row could not be shown: the timer reads it.
    void missed(int row) const;
    // Reads the rows from first to last and, with texts, works out their
    // texts and colours once, so that a paint finds what they look up;
    // false when something could not be read (the failure is caught).
    bool readRows(int first, int last, bool texts);
    // At a reset: the rows the view will show, under the caller's patience.
    void readShownRows();
    // When the table moved to a record not read: the rows around it.
    void readAroundCurrent();
    // From the timer: the rows missed, under the model's own patience.
    void readMissedRows();
    QPointer<Table> m_table;
    QList<TDWColumn> m_columns;
    // Each column's field, by its place in the table's fields (-1: none),
    // found by name once for a layout of the table's fields.
    static constexpr int NotFoundYet = -2;
    mutable std::shared_ptr<const void> m_fieldsLayout;
    mutable std::vector<std::pair<QString, int>> m_fieldsFound;
    QSet<int> m_boldColumns;
    int m_rows = 0;
    // The records the view was told of, in its order (none while a new
    // record is being inserted: the view is reset when that ends).
    std::vector<Bookmark> m_records;
    int m_shownFirst = -1, m_shownLast = -1;
    mutable int m_missFirst = -1, m_missLast = -1;
    QTimer *m_readTimer;
    int m_readsHeld = 0;
    bool m_readDue = false;
    // The text colour of the row painted last (rowTextColours, while painting).
    QVariant paintedTextColour(const QModelIndex &index) const;
    mutable int m_painting = 0;
    mutable int m_colourRow = -1;
    mutable QVariant m_rowForeground;
};

class TDWDBGrid;

// The cell editor: the field extension's characters and length, and the
// keys that stay in the cell.
class TDWDBGridEditor : public QLineEdit
{
    Q_OBJECT
public:
    TDWDBGridEditor(TDWDBGrid *grid, int column, QWidget *parent);
    int column() const { return m_column; }
    // The drop-down list of the column's texts showing rows at once, at the
    // entry at (else at the first that begins with text).
    void dropDown(const QStringList &texts, const QString &text, int at = -1, int rows = 0);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Tab in the open list: the highlighted entry, then on to the next cell.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDWDBGrid *m_grid;
    int m_column;
    QCompleter *m_completer = nullptr;
};

// The data grid of the work windows, on a table component.
class TDWDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDWDBGrid(QWidget *parent = nullptr);

    void SetDataSet(Table *table);
    Table *DataSet() const { return m_model->table(); }
    TDWTableModel *tableModel() const { return m_model; }
    void SetColumns(const QList<TDWColumn> &columns);
    int ColumnCount() const { return m_model->columnCount(); }

    // The background of read-only cells of the current row.
    static QColor currentReadOnlyColor() { return QColor(0x00, 0xFF, 0xFF); }

    void FocusEditor();
    int GetTotalWidth() const;
    // The grid column (the indicator counted) of the first visible writable column; 0 when none.
    int FirstEditableColumn() const;
    int FindColumn(const QString &fieldName) const;
    void SetColumnVisible(const QString &fieldName, bool visible);
    void MarkIndexColumns();
    void SetPickList(int column, const QStringList &texts);
    // Opens the column's drop-down list in the cell editor at the entry at
    // (-1: the first that begins with text).
    void DropDownPickList(int column, const QString &text, int at = -1);

    // The open cell editor, or nullptr.
    TDWDBGridEditor *cellEditor() const;
    // Stores the open editor's text; false (editor kept open) when refused.
    bool commitCellEditor();
    // The limit of typed characters in a column (0: none).
    int editLimit(int column) const;

    // Stores the record being edited when the cursor leaves it. The window
    // that owns the grid may take this over with its own save rules; false
    // when the record could not be stored (the cursor stays).
    std::function<bool()> PostPending;

signals:
    // The "…" button of a cell was clicked (also a double click in the cell,
    // or Ctrl+Enter); the cell's row is the table's current record.
    void editButtonClicked(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void commitData(QWidget *editor) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TDWDBGridDelegate;
    friend class TDWDBGridEditor;
    bool isTabStop(int column) const;
    bool hasEditButton(int column) const;
    void clickEditButton(const QModelIndex &index);
    // Checks before posting put the focus on a failing field's column.
    void bindFocus();
    void followTable();
    // Posts a pending edit before the cursor leaves the record; false when it failed.
    bool postPending();
    TDWTableModel *m_model;
    QPointer<TDWDBGridEditor> m_editor;
    bool m_commitRefused = false;
    bool m_syncing = false;
    bool m_followDue = false; // the table moved while the model's reads were held
    int m_columnBeforeReset = -1; // the current cell's column when the rows were last reset
};

// The selection grid of range and search dialogs: the user chooses one row or
// several. Until the first click or space bar every row counts as chosen.
class TDWDBAuswahlGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDWDBAuswahlGrid(QWidget *parent = nullptr);

    void SetDataSet(Table *table);
    Table *DataSet() const { return m_model->table(); }
    TDWTableModel *tableModel() const { return m_model; }
    void SetColumns(const QList<TDWColumn> &columns);

    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multi);
    bool AllRows() const { return m_allRows; }
    bool IsChosen(int row) const;
    // The chosen records, in table order.
    QList<Bookmark> SelectedRows() const;
    // Before a window uses the choice: every row in the all-rows state; a
    // choice that no longer fits the table is cleared.
    void SelectAll();
    void MarkIndexColumns();
    // No row chosen, and the all-rows state ends.
    void UnselectAll();
    // The all-rows state: every row counts as chosen until the next click.
    void SetAllRows(bool all);
    // Adds the record to the choice (a dialog that chooses by a rule).
    void ChooseRecord(Bookmark bookmark);
    int SelectedCount() const { return int(m_chosen.size()); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle(int row);
    Bookmark bookmarkOf(int row) const;
    TDWTableModel *m_model;
    QSet<Bookmark> m_chosen;
    bool m_allRows = true;
    bool m_multiSelect = true;
    bool m_syncing = false;
};
