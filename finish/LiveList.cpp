/*
 * The model keeps only titles and green columns; rows, cell texts, highlights and alignment come
 * from callbacks the window sets. reset and repaint tell the views to read again. The grid is
 * read-only with single-row selection and fixed row heights. It sends header right clicks to
 * titleRightClick and body right and double clicks out as signals.
 */
#include "finish/LiveList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>

TLiveListModel::TLiveListModel(QObject *parent) : QAbstractTableModel(parent) {}

void TLiveListModel::setTitles(const QStringList &titles)
{
    beginResetModel();
    m_titles = titles;
    endResetModel();
}

void TLiveListModel::setTitle(int column, const QString &title)
{
    // A column out of range or an unchanged title is ignored; only that header section is
    // refreshed, with no model reset.
    if (column < 0 || column >= m_titles.size() || m_titles[column] == title)
        return;
    m_titles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TLiveListModel::reset()
{
    beginResetModel();
    endResetModel();
}

void TLiveListModel::repaint()
{
    // An empty model emits nothing, since index(-1, ...) would be invalid.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TLiveListModel::switchGreen(int column)
{
    if (m_green.contains(column))
        m_green.remove(column);
    else
        m_green.insert(column);
    // Every cell's foreground in that column changes, so the whole body is repainted, and the
    // header section as well.
    repaint();
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int TLiveListModel::rowCount(const QModelIndex &parent) const
{
    // Without a rows callback the list shows no rows.
    return parent.isValid() || !rows ? 0 : rows();
}

int TLiveListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant TLiveListModel::data(const QModelIndex &index, int role) const
{
    // A row past the current count gets nothing, for a view reading before it has caught up with a
    // shrunken list.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A cell whose text cannot be made stays empty.
        try {
            // Swallowing the exception keeps one bad cell from breaking the painting of the whole
            // grid.
            return text ? text(index.row(), index.column()) : QString();
        } catch (const std::exception &) {
            return QString();
        }
    case Qt::BackgroundRole:
        if (highlighted && highlighted(index.row(), index.column()))
            return highlightColor();
        return {};
    case Qt::ForegroundRole:
        if (m_green.contains(index.column()))
            return QColor(Qt::darkGreen);
        return {};
    case Qt::TextAlignmentRole:
        if (alignment)
            return QVariant(int(alignment(index.column()) | Qt::AlignVCenter));
        return {};
    default: return {};
    }
}

QVariant TLiveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_titles[section];
    if (role == Qt::ForegroundRole && m_green.contains(section))
        return QColor(Qt::darkGreen);
    return {};
}

TLiveListGrid::TLiveListGrid(QWidget *parent) : QTableView(parent), m_model(new TLiveListModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint &at) { titleRightClick(horizontalHeader()->logicalIndexAt(at)); });
}

void TLiveListGrid::fitTitles()
{
    const QFontMetrics metrics(horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The title's text with the header's margins and a sort mark's room.
        const int wanted = metrics.horizontalAdvance(m_model->titles().value(c)) + 24;
        if (columnWidth(c) < wanted)
            setColumnWidth(c, wanted);
    }
}

void TLiveListGrid::titleRightClick(int column)
{
    // A click outside every column is ignored and does not flip the arming.
    if (column < 0)
        return;
    // Clicks 1, 3, 5 … switch the colour; clicks 2, 4 … only re-arm. The count is shared by all
    // columns.
    const bool change = m_titleArmed;
    m_titleArmed = !m_titleArmed;
    if (change)
        m_model->switchGreen(column);
}

int TLiveListGrid::scrollPosition() const { return verticalScrollBar()->value(); }
void TLiveListGrid::setScrollPosition(int value) { verticalScrollBar()->setValue(value); }

void TLiveListGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) {
            setCurrentIndex(at);
            emit rowRightClicked(at.row());
        }
        // Every right click is consumed, so the base view never sees it. A right click outside the
        // rows changes neither the selection nor anything else.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TLiveListGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A double click outside the rows or with another button keeps the base view's handling.
    if (event->button() == Qt::LeftButton && at.isValid()) {
        emit rowDoubleClicked(at.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}
