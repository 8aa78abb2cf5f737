#include "controls/DWDBGrid.h"

#include "controls/DWFieldEX.h"
#include "controls/WindowUtil.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/LockWait.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/SystemFormats.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>

namespace {
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// The text of a value of a field without extension.
QString plainText(const QVariant &v, FieldType type)
{
    if (isNull(v))
        return {};
    switch (type) {
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case FieldType::Float:
    case FieldType::Currency:
        return QString::number(v.toDouble(), 'g', 15).replace('.', SystemFormats::current().decimalSeparator);
    default: return v.toString();
    }
}

void reportDatabaseError(const DatabaseError &e)
{
    if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        ShowDBISAMError(*engine, engine->tableName());
    else
        ShowDBError(e.message(), e.tableName());
}

QSet<int> indexColumns(const TDWTableModel &model)
{
    QSet<int> bold;
    Table *t = model.table();
    if (!t || !t->active())
        return bold;
    const QStringList fields = t->indexFields();
    for (int c = 0; c < model.columns().size(); ++c) {
        for (const QString &f : fields)
            if (f.compare(model.columns()[c].fieldName, Qt::CaseInsensitive) == 0)
                bold.insert(c);
    }
    return bold;
}

// Tells the model which rows the view's viewport has room for now: from its
// first row as far down as it reaches, also where no row is yet (rows the
// next read adds at the end are shown there).
void noteShownRows(const QTableView &view, TDWTableModel &model)
{
    const int first = view.rowAt(0);
    if (first < 0)
        return;
    int last = view.rowAt(view.viewport()->height() - 1);
    if (last < 0) {
        const int height = std::max(1, view.rowHeight(first));
        last = first + (view.viewport()->height() + height - 1) / height - 1;
    }
    model.setShownRows(first, last);
}

// How many rows a grid that has not painted yet is taken to show.
constexpr int UnknownShownRows = 40;

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    default: return false;
    }
}
} // namespace

// ============================================================================
// TDWTableModel

TDWTableModel::TDWTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_readTimer = new QTimer(this);
    m_readTimer->setSingleShot(true);
    connect(m_readTimer, &QTimer::timeout, this, &TDWTableModel::readMissedRows);
}

void TDWTableModel::setShownRows(int first, int last)
{
    m_shownFirst = first;
    m_shownLast = last;
}

void TDWTableModel::setTable(Table *table)
{
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        connect(table, &Table::dataChanged, this, &TDWTableModel::tableReset);
        connect(table, &Table::stateChanged, this, &TDWTableModel::tableStateChanged);
        connect(table, &Table::currentChanged, this, &TDWTableModel::readAroundCurrent);
        connect(table, &Table::fieldChanged, this, [this] { repaintRow(currentRow()); });
    }
    tableReset();
}

void TDWTableModel::setColumns(const QList<TDWColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_boldColumns.clear();
    endResetModel();
    readShownRows();
}

void TDWTableModel::tableReset()
{
    if (!followRecords()) {
        beginResetModel();
        const bool active = m_table && m_table->active();
        const bool inserting = active && m_table->state() == TableState::Insert;
        m_rows = active ? m_table->recordCount() + (inserting ? 1 : 0) : 0;
        m_records = active && !inserting ? m_table->bookmarks() : std::vector<Bookmark>();
        endResetModel();
    }
    readShownRows();
}

bool TDWTableModel::followRecords()
{
    if (!m_table || !m_table->active() || m_table->state() != TableState::Browse || m_columns.isEmpty()
        || m_rows != int(m_records.size()))
        return false;
    const std::vector<Bookmark> &now = m_table->bookmarks();
    const size_t before = m_records.size();
    const size_t after = now.size();
    if (after > before + 1 || before > after + 1)
        return false;
    const size_t common = std::min(before, after);
    const size_t at = size_t(std::mismatch(m_records.begin(), m_records.begin() + qsizetype(common), now.begin()).first
                             - m_records.begin());
    if (after == before) {
        if (at != before)
            return false;
    } else if (after > before) {
        // One record more, at `at`: the rest follow it unchanged.
        if (!std::equal(m_records.begin() + qsizetype(at), m_records.end(), now.begin() + qsizetype(at) + 1))
            return false;
        beginInsertRows(QModelIndex(), int(at), int(at));
        m_records.insert(m_records.begin() + qsizetype(at), now[at]);
        m_rows = int(after);
        endInsertRows();
    } else {
        if (!std::equal(m_records.begin() + qsizetype(at) + 1, m_records.end(), now.begin() + qsizetype(at)))
            return false;
        beginRemoveRows(QModelIndex(), int(at), int(at));
        m_records.erase(m_records.begin() + qsizetype(at));
        m_rows = int(after);
        endRemoveRows();
    }
    // Any record may have been read again: each row is painted anew.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    return true;
}

bool TDWTableModel::rowRead(int row) const
{
    // The row being inserted is the table's current record.
    if (m_table->state() == TableState::Insert && row == m_table->recordCount())
        return true;
    return m_table->isRead(row + 1);
}

void TDWTableModel::missed(int row) const
{
    m_missFirst = m_missFirst < 0 ? row : std::min(m_missFirst, row);
    m_missLast = std::max(m_missLast, row);
    if (!m_readTimer->isActive())
        m_readTimer->start(0);
}

bool TDWTableModel::readRows(int first, int last, bool texts)
{
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first > last)
        return true;
    try {
        m_table->readRows(first + 1, last + 1);
        // What the window works out of a row (a looked-up name, a colour)
        // may read other tables: it is read now, where waiting is allowed.
        if (!texts)
            return true;
        if (readLookups) {
            for (int row = first; row <= last; ++row)
                readLookups(row);
            return true;
        }
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < m_columns.size(); ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole)})
                    cellData(index(row, column), role);
    } catch (...) {
        return false;
    }
    return true;
}

namespace {
// Whether the table's database answers as far as the program knows: a
// server found away is not asked again until its probe finds it back.
bool databaseAnswers(const Table &table)
{
    return table.isMemoryTable() || !table.database().isServer() || ServerStatus::instance().reachable();
}
} // namespace

TDWTableModel::ReadsHeld::ReadsHeld(TDWTableModel &model) : m_model(&model) { ++model.m_readsHeld; }

TDWTableModel::ReadsHeld::~ReadsHeld()
{
    if (!m_model || --m_model->m_readsHeld > 0)
        return;
    TDWTableModel &model = *m_model;
    emit model.readsReleased();
    if (!model.m_readDue)
        return;
    model.m_readDue = false;
    if (std::uncaught_exceptions() == 0) {
        model.readShownRows();
        return;
    }
    if (model.m_table && model.m_table->active() && model.m_rows > 0) {
        const int cur = std::max(model.currentRow(), 0);
        model.missed(std::max(cur - UnknownShownRows, 0));
        model.missed(std::min(cur + UnknownShownRows, model.m_rows - 1));
    }
}

void TDWTableModel::readShownRows()
{
    if (m_readsHeld > 0) {
        m_readDue = true;
        return;
    }
    m_readTimer->stop();
    m_missFirst = m_missLast = -1;
    if (!m_table || !m_table->active() || m_rows == 0)
        return;
    // A write transaction of the caller is not the place, nor a server
    // known to be away: the timer reads them, after it or once it is back.
    if (m_table->database().inTransaction() || !databaseAnswers(*m_table)) {
        const int cur = std::max(currentRow(), 0);
        missed(std::max(cur - UnknownShownRows, 0));
        missed(std::min(cur + UnknownShownRows, m_rows - 1));
        return;
    }
    const bool painted = m_shownFirst >= 0 && m_shownLast >= m_shownFirst;
    const int shown = painted ? m_shownLast - m_shownFirst + 1 : UnknownShownRows;
    const int cur = std::max(currentRow(), 0);
    // The view stays where it was when the current record is in sight,
    // else it goes to the current record, which may then stand at its top
    // or at its bottom. A grid that never painted (not shown yet) gets its
    // rows; their texts are worked out as it paints them.
    bool read = true;
    if (painted && cur >= m_shownFirst && cur <= m_shownLast && m_shownFirst < m_rows)
        read = readRows(m_shownFirst, m_shownLast, true);
    else
        read = readRows(cur - shown, cur + shown, painted);
    if (!read) {
        // Read by the timer, under its own patience; the view shows
        // what it could not read as not read meanwhile.
        missed(std::max(cur - shown, 0));
        missed(std::min(cur + shown, m_rows - 1));
        if (painted && m_shownFirst < m_rows) {
            missed(m_shownFirst);
            missed(std::min(m_shownLast, m_rows - 1));
        }
        m_readTimer->start(ReadRetryMs);
    }
}

void TDWTableModel::readAroundCurrent()
{
    // The table moved to a record the view has not read (a jump to the end,
    // a search): the view follows it there.
    if (m_readsHeld > 0) {
        m_readDue = true;
        return;
    }
    const int cur = currentRow();
    if (!m_table || !m_table->active() || cur < 0 || cur >= m_rows || rowRead(cur))
        return;
    const bool painted = m_shownFirst >= 0 && m_shownLast >= m_shownFirst;
    const int shown = painted ? m_shownLast - m_shownFirst + 1 : UnknownShownRows;
    if (m_table->database().inTransaction() || !databaseAnswers(*m_table)
        || !readRows(cur - shown, cur + shown, painted)) {
        missed(std::max(cur - shown, 0));
        missed(std::min(cur + shown, m_rows - 1));
    }
}

void TDWTableModel::readMissedRows()
{
    if (m_missFirst < 0 || !m_table || !m_table->active())
        return;
    bool read = false;
    try {
        if (databaseAnswers(*m_table)) {
            const LockWaitLimit patience(ReadPatienceMs);
            read = readRows(m_missFirst, m_missLast, true);
        }
    } catch (...) {
    }
    if (!read) {
        m_readTimer->start(ReadRetryMs);
        return;
    }
    const int first = m_missFirst;
    const int last = std::min(m_missLast, m_rows - 1);
    m_missFirst = m_missLast = -1;
    if (first <= last && !m_columns.isEmpty())
        emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

void TDWTableModel::tableStateChanged()
{
    const int rows = m_table && m_table->active()
                         ? m_table->recordCount() + (m_table->state() == TableState::Insert ? 1 : 0)
                         : 0;
    // Entering or leaving the insert row changes the rows; starting or ending
    // an edit only the current one (an open cell editor survives it).
    if (rows != m_rows)
        tableReset();
    else
        repaintRow(currentRow());
}

void TDWTableModel::repaintRow(int row)
{
    if (row >= 0 && row < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

Field *TDWTableModel::fieldOf(int column) const
{
    if (!m_table || !m_table->active() || column < 0 || column >= m_columns.size())
        return nullptr;
    // The paint asks for every cell's field: found by name once.
    std::shared_ptr<const void> layout = m_table->fieldLayout();
    if (layout != m_fieldsLayout || m_fieldsFound.size() != size_t(m_columns.size())) {
        m_fieldsLayout = std::move(layout);
        m_fieldsFound.assign(size_t(m_columns.size()), {QString(), NotFoundYet});
    }
    auto &[name, index] = m_fieldsFound[size_t(column)];
    if (index == NotFoundYet || name != m_columns[column].fieldName) {
        name = m_columns[column].fieldName;
        index = m_table->fieldIndex(name);
    }
    return index < 0 ? nullptr : &m_table->field(index);
}

TDWFieldEX *TDWTableModel::extensionOf(int column) const
{
    Field *f = fieldOf(column);
    return f ? TDWFieldEX::of(*f) : nullptr;
}

bool TDWTableModel::isReadOnly(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return true;
    Field *f = fieldOf(column);
    return m_columns[column].readOnly || !f || f->readOnly;
}

int TDWTableModel::currentRow() const
{
    if (!m_table || !m_table->active())
        return -1;
    if (m_table->state() == TableState::Insert)
        return m_table->recordCount();
    return m_table->recNo() - 1;
}

QVariant TDWTableModel::valueAt(int row, int column) const
{
    Field *f = fieldOf(column);
    if (!f)
        return {};
    if (m_table->state() == TableState::Insert && row == m_table->recordCount())
        return f->value();
    return m_table->valueAt(row + 1, f->index());
}

void TDWTableModel::setBoldColumns(const QSet<int> &columns)
{
    if (columns == m_boldColumns)
        return;
    m_boldColumns = columns;
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

int TDWTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int TDWTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDWTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: break;
    case Qt::TextAlignmentRole: return cellData(index, role);
    default: return {};
    }
    // A paint never reads and never waits: what is not read shows as such.
    const auto notRead = [&] {
        missed(index.row());
        return role == Qt::DisplayRole ? QVariant(NotReadText()) : QVariant();
    };
    if (!m_table || !m_table->active() || !rowRead(index.row()))
        return notRead();
    try {
        const NoWaitScope noWait;
        if (m_painting > 0 && rowTextColours && role == Qt::ForegroundRole)
            return paintedTextColour(index);
        return cellData(index, role);
    } catch (...) {
        return notRead();
    }
}

QVariant TDWTableModel::paintedTextColour(const QModelIndex &index) const
{
    if (m_colourRow != index.row()) {
        m_colourRow = -1;
        m_rowForeground = cellData(index, Qt::ForegroundRole);
        m_colourRow = index.row();
    }
    return m_rowForeground;
}

TDWTableModel::Painting::Painting(const TDWTableModel &model) : m_model(model)
{
    ++m_model.m_painting;
    m_model.m_colourRow = -1;
}

TDWTableModel::Painting::~Painting()
{
    --m_model.m_painting;
    m_model.m_colourRow = -1;
}

QVariant TDWTableModel::cellData(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        Field *f = fieldOf(index.column());
        // A column without a field of the table is worked out from its row.
        if (!f)
            return cellText && role == Qt::DisplayRole ? QVariant(cellText(index.row(), index.column())) : QVariant();
        if (cellText && role == Qt::DisplayRole) {
            const QString text = cellText(index.row(), index.column());
            if (!text.isNull())
                return text;
        }
        const QVariant v = valueAt(index.row(), index.column());
        if (TDWFieldEX *ext = TDWFieldEX::of(*f))
            return ext->GetText(v, role == Qt::DisplayRole);
        return plainText(v, f->dataType());
    }
    case Qt::TextAlignmentRole: {
        // Numbers, amounts and times line up at their last digit.
        Field *f = fieldOf(index.column());
        if (!f)
            return {};
        bool number = false;
        if (TDWFieldEX *ext = TDWFieldEX::of(*f)) {
            number = qobject_cast<TDWFieldEXWKZeit *>(ext) || qobject_cast<TDWFieldEXInteger *>(ext)
                  || qobject_cast<TDWFieldEXCurrency *>(ext);
        } else {
            switch (f->dataType()) {
            case FieldType::SmallInt:
            case FieldType::Integer:
            case FieldType::Word:
            case FieldType::LargeInt:
            case FieldType::Float:
            case FieldType::Currency:
            case FieldType::Time: number = true; break;
            default: break;
            }
        }
        return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter
                                                        : Qt::AlignLeft | Qt::AlignVCenter));
    }
    case Qt::BackgroundRole:
        if (cellColor) {
            const QColor c = cellColor(index.row(), index.column());
            if (c.isValid())
                return c;
        }
        return {};
    case Qt::ForegroundRole:
        if (textColor) {
            const QColor c = textColor(index.row(), index.column());
            if (c.isValid())
                return c;
        }
        return {};
    default: return {};
    }
}

bool TDWTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || isReadOnly(index.column()))
        return false;
    Field *f = fieldOf(index.column());
    Table &t = *m_table;
    if (index.row() != currentRow()) {
        if (t.state() != TableState::Browse)
            return false;
        t.setRecNo(index.row() + 1);
    }
    const bool started = t.state() == TableState::Browse;
    if (started)
        t.edit();
    try {
        f->setText(value.toString());
    } catch (...) {
        if (started && !t.modified())
            t.cancel();
        throw;
    }
    repaintRow(index.row());
    return true;
}

Qt::ItemFlags TDWTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isReadOnly(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDWTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole) {
        const TDWColumn &c = m_columns[section];
        return c.title.isEmpty() ? c.fieldName : c.title;
    }
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(m_boldColumns.contains(section));
        return font;
    }
    return {};
}

// ============================================================================
// Cell editor and delegate

TDWDBGridEditor::TDWDBGridEditor(TDWDBGrid *grid, int column, QWidget *parent)
    : QLineEdit(parent), m_grid(grid), m_column(column)
{
    setFrame(false);
}

void TDWDBGridEditor::dropDown(const QStringList &texts, const QString &text, int at, int rows)
{
    if (!m_completer) {
        m_completer = new QCompleter(this);
        m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->setWidget(this);
        connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
                [this](const QString &picked) { setText(picked); });
    }
    m_completer->setModel(new QStringListModel(texts, m_completer));
    m_completer->setMaxVisibleItems(rows > 0 ? rows : 7);
    int first = at >= 0 && at < texts.size() ? at : 0;
    for (int i = 0; at < 0 && i < texts.size(); ++i) {
        if (texts[i].startsWith(text, Qt::CaseInsensitive)) {
            first = i;
            break;
        }
    }
    setText(text);
    m_completer->complete();
    // Filters run last installed first, and showing the list installs the
    // completer's: this one goes in after it, to see Tab before the
    // completer, which would close the list and keep the cell.
    m_completer->popup()->installEventFilter(this);
    if (QAbstractItemView *popup = m_completer->popup())
        popup->setCurrentIndex(m_completer->completionModel()->index(first, 0));
}

bool TDWDBGridEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QAbstractItemView *popup = m_completer->popup();
            const QModelIndex current = popup->currentIndex();
            if (current.isValid())
                setText(current.data().toString());
            popup->hide();
            // The cell's own Tab: stored, and the next cell.
            QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(this, &again);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TDWDBGridEditor::keyPressEvent(QKeyEvent *event)
{
    // With Ctrl the keys move in the grid, not in the text.
    if ((event->modifiers() & Qt::ControlModifier) && isNavigationKey(event->key())) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        // These move or delete within the cell; a fully selected text is
        // deselected first, so the key does not replace it.
        if (!text().isEmpty() && selectedText() == text())
            deselect();
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    default: break;
    }
    const QString typed = event->text();
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !typed.isEmpty() && typed.at(0).isPrint()) {
        QString accepted;
        TDWFieldEX *ext = m_grid->tableModel()->extensionOf(m_column);
        const Field *field = m_grid->tableModel()->fieldOf(m_column);
        for (QChar c : typed) {
            if (ext ? !ext->IsValidChar(c) : (field && !FieldTakesChar(*field, c))) {
                QApplication::beep();
                return;
            }
            accepted += c;
        }
        const int limit = m_grid->editLimit(m_column);
        if (limit > 0 && !hasSelectedText() && text().size() + accepted.size() > limit) {
            QApplication::beep();
            return;
        }
        if (accepted != typed) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), accepted);
            QLineEdit::keyPressEvent(&changed);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

namespace {
// The "…" button at the right end of a cell of a column with an edit button.
QRect editButtonRect(const QRect &cell)
{
    const int w = std::min(cell.height(), 20);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}
} // namespace

class TDWDBGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDWDBGridDelegate(TDWDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QList<TDWColumn> &columns = m_grid->tableModel()->columns();
        if (index.column() < 0 || index.column() >= columns.size() || !columns[index.column()].editButton) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRect button = editButtonRect(option.rect);
        QStyleOptionViewItem text(option);
        text.rect.setRight(button.left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton look;
        look.rect = button.adjusted(1, 1, -1, -1);
        look.text = QStringLiteral("…");
        look.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &look, painter, w);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new TDWDBGridEditor(m_grid, index.column(), parent);
        m_grid->m_editor = editor;
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<TDWDBGridEditor *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    // Enter stores the cell at once (the view would do it later from the
    // event loop), so a refused text is answered while the user still types.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && object == m_grid->m_editor) {
                m_grid->commitCellEditor();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    // A refused text leaves the editor open (the grid checks the flag when
    // asked to close it); nothing is thrown across the view.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        try {
            model->setData(index, static_cast<TDWDBGridEditor *>(editor)->text(), Qt::EditRole);
        } catch (const SilentAbort &) {
            m_grid->m_commitRefused = true;
        } catch (const DatabaseError &e) {
            m_grid->m_commitRefused = true;
            reportDatabaseError(e);
        }
    }

private:
    TDWDBGrid *m_grid;
};

int CardNoColumnWidth(const QAbstractItemView &view)
{
    // An item view keeps the focus frame's margin and one pixel free on each
    // side of a cell's text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return view.fontMetrics().horizontalAdvance(QStringLiteral("16777215")) + 2 * margin + 1;
}

// ============================================================================
// TDWDBGrid

namespace {

// The row indicator's column: as wide as the grid makes it, whatever its
// rows hold. The view asks for its size whenever the rows were read anew
// (after every time stored at the finish), and measured from its rows it
// would measure up to 200 of them each time for a width that is fixed.
class TIndicatorHeader : public QHeaderView
{
public:
    explicit TIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the view's own header is.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    QSize sizeHint() const override { return {minimumWidth(), 0}; }
};

// The column titles: their height measured again only when a title, its
// font, the columns shown or the header's own font or style changed. The
// view asks for it whenever the rows were read anew, and the rows being
// read anew (after every time stored at the finish) forgets what the
// header measured last.
class TColumnHeader : public QHeaderView
{
public:
    explicit TColumnHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // As the view's own header is.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    QSize sizeHint() const override
    {
        QList<QVariant> titles;
        if (QAbstractItemModel *m = model()) {
            titles.reserve(2 * count());
            for (int section = 0; section < count(); ++section) {
                if (isSectionHidden(section)) {
                    titles << QVariant();
                    continue;
                }
                titles << m->headerData(section, Qt::Horizontal, Qt::DisplayRole)
                       << m->headerData(section, Qt::Horizontal, Qt::FontRole);
            }
        }
        if (!m_measured.isValid() || titles != m_titles) {
            m_measured = QHeaderView::sizeHint();
            m_titles = std::move(titles);
        }
        return m_measured;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_measured = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize m_measured;
    mutable QList<QVariant> m_titles;
};

} // namespace

TDWDBGrid::TDWDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDWTableModel(this))
{
    setHorizontalHeader(new TColumnHeader(this));
    setVerticalHeader(new TIndicatorHeader(this));
    setModel(m_model);
    connect(m_model, &TDWTableModel::readsReleased, this, [this] {
        if (std::exchange(m_followDue, false))
            followTable();
    });
    // The column the volunteer was in outlasts a reset of the rows.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (currentIndex().isValid())
            m_columnBeforeReset = currentIndex().column();
    });
    setItemDelegate(new TDWDBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    // Every row has the same height, so the view never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(19);
    horizontalHeader()->setHighlightSections(false);
    m_model->cellColor = [this](int row, int column) {
        if (row == m_model->currentRow() && m_model->isReadOnly(column))
            return currentReadOnlyColor();
        return QColor();
    };
}

void TDWDBGrid::SetDataSet(Table *table)
{
    if (Table *old = m_model->table())
        disconnect(old, nullptr, this, nullptr);
    m_model->setTable(table);
    if (table) {
        connect(table, &Table::currentChanged, this, &TDWDBGrid::followTable);
        connect(table, &Table::dataChanged, this, &TDWDBGrid::followTable);
        connect(table, &Table::stateChanged, this, &TDWDBGrid::followTable);
    }
    bindFocus();
    followTable();
}

namespace {

// A column is never narrower than its title: a cut header leaves the reader
// guessing what the column holds. The title is measured bold, as it shows
// while its column is the order's ("Bez.-Einzeln" lost its last letter then).
int widthForTitle(const QTableView &view, int column, int width)
{
    const QHeaderView *header = view.horizontalHeader();
    const QString title = view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    QFont bold = header->font();
    bold.setBold(true);
    return std::max(width, QFontMetrics(bold).horizontalAdvance(title) + margin);
}

} // namespace

void TDWDBGrid::SetColumns(const QList<TDWColumn> &columns)
{
    m_model->setColumns(columns);
    m_columnBeforeReset = -1;
    for (int c = 0; c < columns.size(); ++c) {
        setColumnWidth(c, widthForTitle(*this, c, columns[c].width));
        setColumnHidden(c, !columns[c].visible);
    }
    bindFocus();
    followTable();
}

void TDWDBGrid::bindFocus()
{
    QPointer<TDWDBGrid> self(this);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        Field *f = m_model->fieldOf(c);
        // A message about the field names it by the column's title.
        if (f && !m_model->columns()[c].title.isEmpty())
            f->displayLabel = PlainCaption(m_model->columns()[c].title);
        if (!f || f->onFocusControl)
            continue;
        f->onFocusControl = [self](Field &field) {
            if (!self)
                return;
            const int column = self->FindColumn(field.fieldName());
            const int row = self->m_model->currentRow();
            self->setFocus(Qt::OtherFocusReason);
            if (column >= 0 && row >= 0)
                self->setCurrentIndex(self->m_model->index(row, column));
        };
    }
}

// The view's current row follows the table's cursor.
void TDWDBGrid::followTable()
{
    if (m_syncing)
        return;
    // A refresh and the jump after it: the view goes once, to where the table ends up.
    if (m_model->readsHeld()) {
        m_followDue = true;
        return;
    }
    const int row = m_model->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = currentIndex().isValid()      ? currentIndex().column()
                 : m_columnBeforeReset >= 0 ? m_columnBeforeReset
                                            : FirstEditableColumn() - 1;
    m_columnBeforeReset = -1;
    column = qBound(0, column, qMax(0, m_model->columnCount() - 1));
    if (m_model->columnCount() == 0 || (currentIndex().row() == row && currentIndex().column() == column))
        return;
    m_syncing = true;
    // The whole grid is painted again after it: moved there bit by bit, its
    // picture (rows and row headers) would be scrolled along for nothing.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // After a reset the view lays its rows out only later: scrolled to the
    // row now, it would go no further than the rows it had before.
    executeDelayedItemsLayout();
    setCurrentIndex(m_model->index(row, column));
    setUpdatesEnabled(updates);
    m_syncing = false;
    viewport()->update();
}

bool TDWDBGrid::postPending()
{
    Table *t = m_model->table();
    if (!t || !t->active() || (t->state() != TableState::Edit && t->state() != TableState::Insert))
        return true;
    if (PostPending && !(t->state() == TableState::Insert && !t->modified()))
        return PostPending();
    try {
        if (t->state() == TableState::Insert && !t->modified())
            t->cancel();
        else
            t->post();
        return true;
    } catch (const SilentAbort &) {
    } catch (const DatabaseError &e) {
        reportDatabaseError(e);
    }
    return false;
}

void TDWDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();
    Table *t = m_model->table();
    if (m_syncing || !t || !t->active() || !current.isValid() || current.row() == previous.row())
        return;
    m_syncing = true;
    const int targetRow = current.row();
    const int column = current.column();
    if (!postPending()) {
        // The record stays current until it can be stored.
        setCurrentIndex(m_model->index(m_model->currentRow(), qMax(0, previous.column())));
        m_syncing = false;
        return;
    }
    try {
        if (targetRow < t->recordCount())
            t->setRecNo(targetRow + 1);
    } catch (const DatabaseError &e) {
        reportDatabaseError(e);
    }
    const int row = m_model->currentRow();
    if (row >= 0 && (currentIndex().row() != row || currentIndex().column() != column))
        setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

TDWDBGridEditor *TDWDBGrid::cellEditor() const
{
    return state() == QAbstractItemView::EditingState ? m_editor.data() : nullptr;
}

bool TDWDBGrid::commitCellEditor()
{
    TDWDBGridEditor *editor = cellEditor();
    if (!editor)
        return true;
    m_commitRefused = false;
    commitData(editor);
    if (m_commitRefused) {
        m_commitRefused = false;
        editor->setFocus();
        return false;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TDWDBGrid::commitData(QWidget *editor)
{
    m_commitRefused = false;
    QTableView::commitData(editor);
}

void TDWDBGrid::paintEvent(QPaintEvent *event)
{
    noteShownRows(*this, *m_model);
    const TDWTableModel::Painting painting(*m_model);
    QTableView::paintEvent(event);
}

void TDWDBGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // What the user is typing is never replaced by a repaint of the record
    // (starting or giving up the edit repaints it).
    TDWDBGridEditor *editor = cellEditor();
    if (!editor) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QString text = editor->text();
    const int cursor = editor->cursorPosition();
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (editor->text() != text) {
        editor->setText(text);
        editor->setCursorPosition(cursor);
    }
}

void TDWDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A refused entry keeps the editor, its text and the focus.
    if (m_commitRefused) {
        m_commitRefused = false;
        editor->setFocus();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

int TDWDBGrid::editLimit(int column) const
{
    Field *f = m_model->fieldOf(column);
    if (f && f->dataType() == FieldType::String && f->size() > 0)
        return f->size();
    if (TDWFieldEX *ext = m_model->extensionOf(column))
        return ext->ValidLength;
    return 0;
}

bool TDWDBGrid::isTabStop(int column) const { return !isColumnHidden(column) && !m_model->isReadOnly(column); }

QModelIndex TDWDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveNext && cursorAction != MovePrevious)
        return QTableView::moveCursor(cursorAction, modifiers);
    const QModelIndex cur = currentIndex();
    const int columns = m_model->columnCount();
    if (!cur.isValid() || columns == 0)
        return QTableView::moveCursor(cursorAction, modifiers);
    const int step = cursorAction == MoveNext ? 1 : -1;
    int row = cur.row();
    int column = cur.column();
    // Tab goes only to writable columns, on to the next row at the end.
    for (int tries = 0; tries < 2 * columns; ++tries) {
        column += step;
        if (column >= columns) {
            if (row + 1 >= m_model->rowCount())
                return cur;
            ++row;
            column = 0;
        } else if (column < 0) {
            if (row == 0)
                return cur;
            --row;
            column = columns - 1;
        }
        if (isTabStop(column))
            return m_model->index(row, column);
    }
    return cur;
}

void TDWDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (state() == QAbstractItemView::EditingState && isNavigationKey(event->key())) {
        if (!commitCellEditor())
            return;
    }
    // Ctrl+Enter is the button of a cell that has one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ControlModifier) && currentIndex().isValid()
        && hasEditButton(currentIndex().column())) {
        if (commitCellEditor())
            clickEditButton(currentIndex());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState) {
        Table *t = m_model->table();
        try {
            if (t && t->active() && t->state() != TableState::Browse) {
                t->cancel();
                return;
            }
        } catch (const DatabaseError &e) {
            reportDatabaseError(e);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool TDWDBGrid::hasEditButton(int column) const
{
    return column >= 0 && column < m_model->columnCount() && m_model->columns()[column].editButton;
}

void TDWDBGrid::clickEditButton(const QModelIndex &index)
{
    // The row of the button becomes current first; the column stays where it was.
    if (index.row() != m_model->currentRow()) {
        const int column = currentIndex().isValid() ? currentIndex().column() : index.column();
        setCurrentIndex(m_model->index(index.row(), column));
        if (m_model->currentRow() != index.row())
            return; // the record before could not be stored
    }
    emit editButtonClicked(index.column());
}

void TDWDBGrid::mousePressEvent(QMouseEvent *event)
{
    if (!commitCellEditor()) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton && hasEditButton(index.column())
        && editButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        clickEditButton(index);
        event->accept();
        return;
    }
    // A read-only column is not entered: the click only selects the row.
    if (index.isValid() && event->button() == Qt::LeftButton && m_model->isReadOnly(index.column())) {
        int column = currentIndex().isValid() ? currentIndex().column() : FirstEditableColumn() - 1;
        if (column < 0)
            column = index.column();
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(m_model->index(index.row(), column));
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TDWDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click anywhere in such a cell does what its button does.
    if (index.isValid() && event->button() == Qt::LeftButton && hasEditButton(index.column())) {
        if (commitCellEditor())
            clickEditButton(index);
        event->accept();
        return;
    }
    Field *f = index.isValid() ? m_model->fieldOf(index.column()) : nullptr;
    if (f && f->dataType() == FieldType::Boolean && !m_model->isReadOnly(index.column())) {
        Table *t = m_model->table();
        try {
            if (index.row() != m_model->currentRow())
                setCurrentIndex(index);
            if (t->state() == TableState::Browse)
                t->edit();
            f->setValue(!f->asBoolean());
        } catch (const SilentAbort &) {
        } catch (const DatabaseError &e) {
            reportDatabaseError(e);
        }
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TDWDBGrid::FocusEditor()
{
    if (TDWDBGridEditor *editor = cellEditor())
        editor->setFocus();
    else
        setFocus();
}

int TDWDBGrid::GetTotalWidth() const
{
    const int line = showGrid() ? 1 : 0;
    int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    width += verticalHeader()->isVisible() ? line + 19 : 8;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!isColumnHidden(c))
            width += columnWidth(c) + line;
    }
    return width;
}

int TDWDBGrid::FirstEditableColumn() const
{
    const int indicator = verticalHeader()->isVisible() ? 1 : 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isTabStop(c))
            return c + indicator;
    }
    return 0;
}

int TDWDBGrid::FindColumn(const QString &fieldName) const
{
    const QList<TDWColumn> &columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void TDWDBGrid::SetColumnVisible(const QString &fieldName, bool visible)
{
    const int c = FindColumn(fieldName);
    if (c < 0 || isColumnHidden(c) == !visible)
        return;
    m_model->column(c).visible = visible;
    setColumnHidden(c, !visible);
    try {
        if (Table *t = m_model->table(); t && t->active())
            t->refresh();
    } catch (const std::exception &) {
    }
}

void TDWDBGrid::MarkIndexColumns() { m_model->setBoldColumns(indexColumns(*m_model)); }

void TDWDBGrid::SetPickList(int column, const QStringList &texts)
{
    if (column >= 0 && column < m_model->columnCount())
        m_model->column(column).pickList = texts;
}

void TDWDBGrid::DropDownPickList(int column, const QString &text, int at)
{
    TDWDBGridEditor *editor = cellEditor();
    if (editor && editor->column() == column)
        editor->dropDown(m_model->columns()[column].pickList, text, at, m_model->columns()[column].dropDownRows);
}

// ============================================================================
// TDWDBAuswahlGrid

TDWDBAuswahlGrid::TDWDBAuswahlGrid(QWidget *parent) : QTableView(parent), m_model(new TDWTableModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The choice is drawn by the grid itself, not by the view's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QPalette header = horizontalHeader()->palette();
    header.setColor(QPalette::Button, palette().color(QPalette::ToolTipBase));
    header.setColor(QPalette::ButtonText, Qt::blue);
    horizontalHeader()->setPalette(header);
    verticalHeader()->setPalette(header);
    m_model->cellColor = [this](int row, int) {
        const bool chosen = m_multiSelect ? IsChosen(row) : row == m_model->currentRow();
        return chosen ? TDWDBGrid::currentReadOnlyColor() : QColor();
    };
}

void TDWDBAuswahlGrid::SetDataSet(Table *table)
{
    if (Table *old = m_model->table())
        disconnect(old, nullptr, this, nullptr);
    m_model->setTable(table);
    if (table) {
        connect(table, &Table::currentChanged, this, [this] {
            if (m_syncing || m_model->columnCount() == 0)
                return;
            m_syncing = true;
            setCurrentIndex(m_model->index(m_model->currentRow(), qMax(0, currentIndex().column())));
            m_syncing = false;
            viewport()->update();
        });
    }
}

void TDWDBAuswahlGrid::SetColumns(const QList<TDWColumn> &columns)
{
    m_model->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c) {
        setColumnWidth(c, widthForTitle(*this, c, columns[c].width));
        setColumnHidden(c, !columns[c].visible);
    }
}

void TDWDBAuswahlGrid::SetMultiSelect(bool multi)
{
    m_multiSelect = multi;
    viewport()->update();
}

Bookmark TDWDBAuswahlGrid::bookmarkOf(int row) const
{
    Table *t = m_model->table();
    return t && t->active() ? t->bookmarkAt(row + 1) : 0;
}

bool TDWDBAuswahlGrid::IsChosen(int row) const
{
    const Bookmark b = bookmarkOf(row);
    return b != 0 && m_chosen.contains(b);
}

QList<Bookmark> TDWDBAuswahlGrid::SelectedRows() const
{
    QList<Bookmark> rows;
    Table *t = m_model->table();
    if (!t || !t->active())
        return rows;
    for (Bookmark b : m_chosen)
        rows << b;
    std::sort(rows.begin(), rows.end(), [t](Bookmark a, Bookmark b) { return t->recNoOf(a) < t->recNoOf(b); });
    return rows;
}

void TDWDBAuswahlGrid::toggle(int row)
{
    const Bookmark b = bookmarkOf(row);
    if (!b)
        return;
    if (!m_chosen.remove(b))
        m_chosen.insert(b);
}

void TDWDBAuswahlGrid::SelectAll()
{
    Table *t = m_model->table();
    if (!t || !t->active())
        return;
    if (m_allRows) {
        m_chosen.clear();
        for (int r = 1; r <= t->recordCount(); ++r)
            m_chosen.insert(t->bookmarkAt(r));
    } else if (m_chosen.size() > t->recordCount()) {
        m_chosen.clear();
    } else {
        for (Bookmark b : std::as_const(m_chosen)) {
            if (!t->bookmarkValid(b)) {
                m_chosen.clear();
                break;
            }
        }
    }
    viewport()->update();
}

void TDWDBAuswahlGrid::MarkIndexColumns() { m_model->setBoldColumns(indexColumns(*m_model)); }

void TDWDBAuswahlGrid::UnselectAll()
{
    m_allRows = false;
    m_chosen.clear();
    viewport()->update();
}

void TDWDBAuswahlGrid::SetAllRows(bool all)
{
    m_allRows = all;
    viewport()->update();
}

void TDWDBAuswahlGrid::ChooseRecord(Bookmark bookmark)
{
    if (bookmark == 0)
        return;
    m_chosen.insert(bookmark);
    viewport()->update();
}

void TDWDBAuswahlGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    Table *t = m_model->table();
    if (!m_syncing && t && t->active() && current.isValid() && current.row() != previous.row()) {
        m_syncing = true;
        try {
            t->setRecNo(current.row() + 1);
        } catch (const DatabaseError &e) {
            reportDatabaseError(e);
        }
        m_syncing = false;
    }
    viewport()->update();
}

void TDWDBAuswahlGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    m_allRows = false;
    const int row = m_model->currentRow();
    if (event->button() != Qt::LeftButton || m_model->rowCount() == 0 || row < 0) {
        viewport()->update();
        return;
    }
    if (!m_multiSelect) {
        m_chosen = {bookmarkOf(row)};
    } else if (!(event->modifiers() & Qt::ShiftModifier)) {
        toggle(row);
    } else if (!m_chosen.isEmpty()) {
        // Shift: from the clicked row back to the nearest chosen one.
        for (int r = row; r >= 0; --r) {
            const Bookmark b = bookmarkOf(r);
            if (m_chosen.contains(b))
                break;
            m_chosen.insert(b);
        }
    }
    viewport()->update();
}

void TDWDBAuswahlGrid::keyPressEvent(QKeyEvent *event)
{
    QTableView::keyPressEvent(event);
    if (event->key() != Qt::Key_Space)
        return;
    m_allRows = false;
    if (m_multiSelect)
        toggle(m_model->currentRow());
    else
        m_chosen.clear();
    viewport()->update();
}

void TDWDBAuswahlGrid::paintEvent(QPaintEvent *event)
{
    noteShownRows(*this, *m_model);
    const TDWTableModel::Painting painting(*m_model);
    QTableView::paintEvent(event);
}
