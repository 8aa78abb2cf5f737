#pragma once

#include <QList>
#include <QTableWidget>

// Which columns of a grid are selected, apart from its current cell: a
// Ctrl or Shift click toggles the clicked column, a right click on a
// selected column keeps the selection (for the pop-up menu), any other
// click clears it.
class ColumnSelection
{
public:
    bool Enabled = true;

    // Number of selected columns; 0 while selection is off.
    int SelectedCount() const;
    bool IsSelected(int column) const;
    // Sizes the flags to the column count; new columns are not selected.
    void Sync(int columnCount);
    void Clear();
    // After a click on the column (now the current one).
    void Click(int column, bool ctrlOrShift, bool rightButton);
    // A column moved from one place to another: its flag goes with it.
    void Move(int from, int to);
    void Remove(int column);
    void Insert(int column);
    QList<int> Selected() const;

private:
    QList<bool> m_flags;
};

// A string grid whose columns can also be selected several at a time (the
// cells of the current row in selected columns are light green).
class TDWGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TDWGrid(QWidget *owner = nullptr);

    bool DWAllowMultiColSelection() const { return m_selection.Enabled; }
    // Setting it clears every selection.
    void SetDWAllowMultiColSelection(bool on);
    int SelectedCount() const { return m_selection.SelectedCount(); }
    bool IsColumnSelected(int column) const { return m_selection.IsSelected(column); }
    QList<int> SelectedColumns() const { return m_selection.Selected(); }
    void SyncColumnFlags() { m_selection.Sync(columnCount()); }
    ColumnSelection &Selection() { return m_selection; }

    static QColor SelectedColour() { return QColor(192, 255, 192); }

signals:
    // A mouse button went up over the grid (after a resize of a column, too).
    void MouseReleased(Qt::MouseButton button);
    void RightPressed(int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ColumnSelection m_selection;
};
