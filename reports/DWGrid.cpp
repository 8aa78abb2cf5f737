/*
 * Adds column selection to a string grid, kept apart from the view's own current cell.
 * ColumnSelection holds one flag per column. TDWGrid switches off the view's built-in selection
 * and editing, passes each mouse press to ColumnSelection::Click and then repaints. Its delegate
 * tints the current row's cells in selected columns before normal painting. The flags follow the
 * columns only through Sync, Move, Remove and Insert, and the query methods treat out-of-range
 * columns as unselected.
 */
#include "reports/DWGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Cells of the current row in selected columns are light green.
class SelectedColumnPainter : public QStyledItemDelegate
{
public:
    explicit SelectedColumnPainter(TDWGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The tint is filled first, so the base painting then draws the cell's text over the
        // green.
        if (index.row() == m_grid->currentRow() && m_grid->IsColumnSelected(index.column()))
            p->fillRect(option.rect, TDWGrid::SelectedColour());
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    TDWGrid *m_grid;
};

} // namespace

// While disabled the flags are kept but report 0, and they count again once selection is
// re-enabled.
int ColumnSelection::SelectedCount() const { return Enabled ? int(m_flags.count(true)) : 0; }

bool ColumnSelection::IsSelected(int column) const
{
    return Enabled && column >= 0 && column < m_flags.size() && m_flags[column];
}

// Resizing keeps the existing flags, drops those past columnCount and treats a negative count as
// 0.
void ColumnSelection::Sync(int columnCount) { m_flags.resize(std::max(0, columnCount), false); }

void ColumnSelection::Clear() { m_flags.fill(false); }

void ColumnSelection::Click(int column, bool ctrlOrShift, bool rightButton)
{
    if (!Enabled)
        return;
    // A Ctrl or Shift click on an out-of-range column toggles nothing and falls through to the
    // clearing below.
    if (ctrlOrShift && column >= 0 && column < m_flags.size()) {
        m_flags[column] = !m_flags[column];
        return;
    }
    // A right click on an already selected column keeps the whole selection, so a pop-up menu can
    // act on all of it. A right click elsewhere clears it.
    if (rightButton && IsSelected(column))
        return;
    Clear();
}

void ColumnSelection::Move(int from, int to)
{
    // A move with either index out of range is ignored, leaving the flags unchanged.
    if (from < 0 || to < 0 || from >= m_flags.size() || to >= m_flags.size())
        return;
    m_flags.move(from, to);
}

void ColumnSelection::Remove(int column)
{
    if (column >= 0 && column < m_flags.size())
        m_flags.removeAt(column);
}

void ColumnSelection::Insert(int column)
{
    // The position is clamped: a negative column inserts at the front, one past the end appends.
    m_flags.insert(qBound(0, column, int(m_flags.size())), false);
}

QList<int> ColumnSelection::Selected() const
{
    QList<int> list;
    if (!Enabled)
        return list;
    for (int i = 0; i < m_flags.size(); ++i)
        if (m_flags[i])
            list.append(i);
    return list;
}

TDWGrid::TDWGrid(QWidget *owner)
    : QTableWidget(owner)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new SelectedColumnPainter(this));
}

void TDWGrid::SetDWAllowMultiColSelection(bool on)
{
    m_selection.Enabled = on;
    m_selection.Clear();
    viewport()->update();
}

void TDWGrid::mousePressEvent(QMouseEvent *event)
{
    // The base class handles the press first, so its change of current cell is done before the
    // column selection is updated.
    QTableWidget::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const bool right = event->button() == Qt::RightButton;
    // A right click moves the current cell to the clicked column but keeps the current row. The
    // clicked row is used only when there is no current row yet.
    if (right)
        setCurrentCell(currentRow() < 0 ? index.row() : currentRow(), index.column());
    const bool toggle = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    m_selection.Click(index.column(), toggle, right);
    viewport()->update();
    // The signal comes after the selection update and repaint, so a handler sees the new
    // selection.
    if (right)
        emit RightPressed(index.column());
}

void TDWGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableWidget::mouseReleaseEvent(event);
    // The signal is emitted for every button, after the base class has handled the release.
    emit MouseReleased(event->button());
}
