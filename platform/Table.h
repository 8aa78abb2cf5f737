#pragma once

#include "platform/TableSchema.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Database;
class Table;

// What a table component is doing with its current record.
enum class TableState { Inactive, Browse, Edit, Insert };

// A record's identity that survives reordering, filtering and refreshing;
// 0 is "no bookmark".
using Bookmark = qint64;

// One field of a table component's current record. Owned by the table; the
// same object lives as long as the table keeps its structure (closing and
// reopening keep it), so extensions may hold on to it.
class Field
{
public:
    const QString &fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    bool required() const { return m_def.required; }
    int index() const { return m_index; }
    Table &table() const { return *m_table; }

    bool isNull() const;
    QVariant value() const;   // null: an invalid QVariant
    // Only in the edit and insert states; converts to the field's type.
    void setValue(const QVariant &value);
    void clear();             // to null

    // Conversions in the engine's manner: null gives 0, false or the empty text.
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    void setAsString(const QString &v) { setValue(v); }
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(v); }
    void setAsDateTime(const QDateTime &v);

    // The text shown (display) or edited; onGetText decides when set.
    QString displayText() const;
    QString editText() const;
    // Typed text into the field; onSetText decides when set.
    void setText(const QString &text);

    bool readOnly = false;
    // The field's name on screen: the title of its grid column or the label
    // of the edit that shows it (set by that control). Messages about the
    // field name it so.
    QString displayLabel;
    QString displayName() const { return displayLabel.isEmpty() ? fieldName() : displayLabel; }
    // Puts the input focus on the control bound to the field (set by that control).
    std::function<void(Field &)> onFocusControl;
    void focusControl() { if (onFocusControl) onFocusControl(*this); }
    // Hooks of a field extension. Throwing from onSetText/onValidate refuses the input.
    std::function<QString(const Field &, bool display)> onGetText;
    std::function<void(Field &, const QString &text)> onSetText;
    std::function<void(Field &)> onValidate;   // before a new value is stored
    std::function<void(Field &)> onChange;     // after a new value is stored
    QObject *tag = nullptr;                    // the extension bound to the field

    Field(Table *table, int index, const FieldDef &def) : m_table(table), m_index(index), m_def(def) {}
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

private:
    friend class Table;
    Table *m_table;
    int m_index;
    FieldDef m_def;
};

// A condition of the structured filter: field <op> value. Values are always
// bound, never pasted into statement text.
struct FilterCondition
{
    enum Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, IsNull, NotNull };
    QString field;
    QVariant value;
    Op op = Equal;
    bool caseInsensitive = false;
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;   // text fields: the field begins with the value
    // The record found is read whole by the look-up itself, for a caller
    // that reads the record it lands on at once (one statement instead of
    // two). For a field that few records share: each record found is read.
    bool readsRecord = false;
};

// One record of a batch read while it is being read: its listed fields read
// straight from the engine. Valid only inside the call it is handed to.
class BatchRow
{
public:
    bool isNull(int column) const;
    qint64 integer(int column) const;   // null 0
    double real(int column) const;
    QString text(int column) const;
    Bookmark bookmark() const;
    qint64 changeCount() const;

private:
    friend class Table;
    explicit BatchRow(void *statement) : m_stmt(statement) {}
    void *m_stmt;
};

// What a batch read delivers: the listed fields of every record of a view,
// in the view's order, as plain numbers and texts instead of one QVariant per
// cell. Conversions follow Field's: null reads as 0, false or the empty text.
class BatchRows
{
public:
    int size() const { return int(m_rids.size()); }
    int columns() const { return m_columns; }
    bool isNull(int row, int column) const { return cell(row, column).kind == Null; }
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;
    bool boolean(int row, int column) const { return integer(row, column) != 0; }
    QString text(int row, int column) const;
    // The record's identity (a bookmark of the table) and its change count as
    // read: a BatchWrite of the row fails with 8708 when someone changed it since.
    Bookmark bookmark(int row) const { return m_rids[size_t(row)]; }
    qint64 changeCount(int row) const { return m_chg[size_t(row)]; }

private:
    friend class Table;
    enum Kind : quint8 { Null, Int, Real, Text };
    struct Cell
    {
        union {
            qint64 i;
            double f;
        };
        qint32 text;   // into m_texts
        Kind kind;
    };
    // Cells live in blocks of equal size: the number of rows is not known
    // before the read, and a growing vector would copy (and fault in) every
    // cell again at each doubling, most of a first read's time.
    static constexpr int BlockBits = 14;
    static constexpr size_t BlockSize = size_t(1) << BlockBits;
    const Cell &cell(int row, int column) const
    {
        const size_t i = size_t(row) * size_t(m_columns) + size_t(column);
        return m_blocks[i >> BlockBits][i & (BlockSize - 1)];
    }
    Cell &appendCell();
    int m_columns = 0;
    size_t m_cellCount = 0;
    std::vector<qint64> m_rids, m_chg;
    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    std::vector<QString> m_texts;
};

// A batch write: the same fields of many records through one prepared
// statement, inside the caller's transaction (or one of its own per row when
// there is none). Each row is written only when nobody changed it since it was
// read (else EngineError 8708, as Table::post), and not while another
// component or program holds the table lock. Table components on the table
// see the new values after refresh(); the one given here forgets its cached
// copies of the rows written.
class BatchWrite
{
public:
    BatchWrite(Table &table, const QStringList &fields);
    ~BatchWrite();
    // Values of the next row, by position in `fields`.
    void setInteger(int column, qint64 value);
    void setNull(int column);
    void setValue(int column, const QVariant &value);
    // Writes the values set to the record; the row's change count as read.
    void write(Bookmark row, qint64 changeCount);
    int written() const { return m_written; }

    BatchWrite(const BatchWrite &) = delete;
    BatchWrite &operator=(const BatchWrite &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_written = 0;
};

// Where the database's change log stood at a moment: Table::changesSince
// tells the records of a table written or deleted after it. Empty when the
// table keeps no change log.
struct ChangeMark
{
    qint64 seq = -1;           // file: the newest entry seen
    qint64 schemaVersion = 0;  // file: its schema then (a table made anew forgets its log)
    QString snapshot;          // server: which transactions the read saw
    bool empty() const { return seq < 0 && snapshot.isEmpty(); }
};

// A table component: a cursor on one table addressed by (database folder,
// table name), with an order (a named index or a list of fields), an optional
// range on the order's fields and a structured filter.
//
// Positions are counted 1..recordCount() in the current order. Opening reads
// only the record identities in order; records are fetched in blocks as the
// cursor or valueAt() reaches them, so a grid over many rows stays cheap.
// Changes made by other components or processes become visible on refresh().
//
// Posting an edit or deleting a record that someone else changed or deleted
// since it was read throws EngineError RecordChanged (8708); the caller
// refreshes and tries again. Every engine failure is an EngineError carrying
// the code, the table name and the detail text.
class Table : public QObject
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);
    Table(const QString &databaseName, const QString &tableName, QObject *parent = nullptr);
    ~Table() override;

    // --- addressing (change only while closed) ---
    void setDatabaseName(const QString &folder);
    const QString &databaseName() const { return m_databaseName; }
    void setTableName(const QString &name);
    const QString &tableName() const { return m_tableName; }
    // An in-memory table of this shape: each open() starts empty, close() forgets the records.
    void setMemoryTable(const TableDef &def);
    bool isMemoryTable() const { return m_memoryDef != nullptr; }
    // Open with nobody else (component or process) having the table open.
    void setExclusive(bool exclusive);
    bool exclusive() const { return m_exclusive; }

    // --- order (allowed open or closed; open, the current record is kept) ---
    void setIndexName(const QString &indexName);   // empty: the primary index
    const QString &indexName() const { return m_indexName; }
    // An order on arbitrary fields instead of a named index.
    void setIndexFieldNames(const QStringList &fields, bool caseInsensitive = false);
    QStringList indexFields() const;               // fields of the current order
    QStringList indexNames() const;                // named indexes of the table

    // --- open and close ---
    void open();
    // Opens on the same table (and connection) as an open owner without taking
    // locks of its own: a second cursor for look-ups while the owner may hold
    // the table exclusively. Closed together with the owner at the latest.
    void openAlongside(const Table &owner);
    // Opens for batch reads and writes only: the view's identities are not
    // read, so navigation sees no records until refresh().
    void openForBatch();
    void close();               // cancels a pending edit or insert
    bool active() const { return m_state != TableState::Inactive; }
    // Re-reads identities and records, keeping the current record when it
    // still exists. On a file, nothing is read again when nothing was written
    // to it since the last read; where the change log names the records
    // written since, only those are read again.
    void refresh();
    // Moves on whenever the records this component reads may have changed:
    // opened, closed, read again after a write anywhere, or written through
    // it. While it stays the same, texts taken from its records still hold.
    quint64 dataGeneration() const;
    const TableDef &definition() const;   // open tables only
    Database &database() const;           // open tables only

    // --- table lock: no other component or process may lock or write ---
    void lockTable();    // LockedByOther when held elsewhere
    void unlockTable();
    bool isLocked() const { return m_locked; }
    // Inside a write transaction: no other workstation draws a new key of
    // this table (NextFreeNumber) until the transaction ends. A file's write
    // lock does that already; on a server it is a lock of its own, the only
    // one beside the table lock that ordinary writers ever wait for.
    void lockKeyDrawing();
    // Deletes every record. A closed table is taken exclusively for the moment;
    // an open one must be open exclusively or locked.
    void emptyTable();

    // --- navigation ---
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);   // the distance actually moved
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recNo() const;          // 0 when empty, -1 while inserting
    void setRecNo(int recNo);
    int recordCount() const;

    Bookmark bookmark() const;  // 0 when there is no current record
    [[nodiscard]] bool gotoBookmark(Bookmark bookmark);   // false: the record is gone
    bool bookmarkValid(Bookmark bookmark) const;

    // The first record in the current order whose fields equal the values.
    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {});
    // On the current order's first values.size() fields: the first record with
    // that key; the nearest moves to the first record at or after it (else last).
    bool findKey(const QVariantList &values);
    void findNearest(const QVariantList &values);
    // Restricts the view to keys between start and end (both included) on the
    // current order's first fields.
    void setRange(const QVariantList &start, const QVariantList &end);
    void cancelRange();
    bool hasRange() const { return !m_rangeStart.isEmpty() || !m_rangeEnd.isEmpty(); }
    // Restricts the view to records meeting every condition.
    void setFilter(const QList<FilterCondition> &conditions);
    void clearFilter();
    const QList<FilterCondition> &filter() const { return m_filter; }

    // --- editing ---
    void append();          // a new record (defaults applied, then onNewRecord)
    void insert();          // the same; the record's place follows the order after post
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    TableState state() const { return m_state; }
    bool modified() const { return m_modified; }

    // --- fields of the current record ---
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields[size_t(index)]; }
    Field *findField(const QString &name) const;       // letter case ignored
    Field &fieldByName(const QString &name) const;     // DatabaseError when unknown
    int fieldIndex(const QString &name) const;         // -1 when unknown
    // Names the list of field objects: tables opened on the same definition
    // share it, and it stays the same until a table is opened on another.
    // Work done by field names (a record's defaults) holds for every table
    // whose layout is the one it was worked out for.
    std::shared_ptr<const void> fieldLayout() const;
    QVariant value(const QString &name) const { return fieldByName(name).value(); }
    void setValue(const QString &name, const QVariant &v) { fieldByName(name).setValue(v); }

    // --- batch work: whole views without moving the cursor, no hooks ---
    // The order of a batch read: the view's, or the records as they lie in the
    // file (the cheapest, when the caller sorts or groups by itself).
    enum class BatchOrder { View, Stored };
    // The fields named, of every record of the view (range and filter), in
    // one statement. DatabaseError for an unknown field.
    BatchRows readBatch(const QStringList &fields, BatchOrder order = BatchOrder::View) const;
    // The same without keeping the rows: each one is handed to `row` as it is read.
    void forEachBatchRow(const QStringList &fields, const std::function<void(const BatchRow &)> &row,
                         BatchOrder order = BatchOrder::View) const;

    // The fields named of the records that meet `conditions` (not the view's
    // range and filter), in the view's order, each handed to `row` as it is
    // read: one statement, kept prepared while the table is open. `row` must
    // not use this table.
    void forEachRowWhere(const QList<FilterCondition> &conditions, const QStringList &fields,
                         const std::function<void(const BatchRow &)> &row) const;

    // The greatest value the field holds over the whole table (not the
    // view's range and filter); nullopt when no record holds one. One
    // statement, kept prepared while the table is open.
    std::optional<qint64> greatestValue(const QString &field) const;

    // The fields named of the records whose field `key` holds one of
    // `values` (not the view's range and filter), each handed to `row` as it
    // is read, in no particular order: a few statements for many keys, kept
    // prepared while the table is open. A key given twice may give its
    // records twice. `row` must not use this table.
    void forEachRowIn(const QString &key, const QVariantList &values, const QStringList &fields,
                      const std::function<void(const BatchRow &)> &row) const;
    // The same for the records given by their bookmarks; records gone are
    // passed over.
    void forEachRecord(const std::vector<Bookmark> &records, const QStringList &fields,
                       const std::function<void(const BatchRow &)> &row) const;

    // --- what changed: for a reader that keeps what it read ---
    // The change log's state now; taken inside a read transaction, the state
    // that transaction reads. Empty when the table keeps no change log or a
    // write transaction is open (its entries could be taken back).
    ChangeMark changeMark() const;
    // The records of this table written or deleted since `mark`, with the
    // mark moved on to now (the state a read transaction open around it
    // reads). Nothing when the log cannot tell: an empty mark, the log
    // trimmed past it, the table made anew, more than `limit` records; the
    // caller then reads the table whole.
    std::optional<std::vector<Bookmark>> changesSince(ChangeMark &mark, int limit) const;

    // --- positioned reading for grids: no cursor move, no hooks ---
    QVariant valueAt(int recNo, int fieldIndex);
    // Whether valueAt answers the record at recNo without asking the
    // database: it was read and not written since (or is being edited).
    bool isRead(int recNo) const;
    // Reads the records from firstRecNo to lastRecNo (as far as the view
    // has them) that are not read yet, in as few statements as blocks: a
    // grid reads the rows it shows so where it is refreshed, under the
    // patience of whoever refreshes it, and paints only what was read.
    void readRows(int firstRecNo, int lastRecNo);
    Bookmark bookmarkAt(int recNo);
    int recNoOf(Bookmark bookmark) const;   // 0 when not in the view
    // The bookmarks of the view's records in its order (empty when closed).
    const std::vector<Bookmark> &bookmarks() const;

    // While disabled (counted), no signals are sent; enabling sends dataChanged once.
    void disableControls();
    void enableControls();

    // Hooks run around each operation. Throwing from a "before" hook (SilentAbort,
    // an error) stops the operation and leaves the state as it was.
    using Hook = std::function<void(Table &)>;
    struct Hooks
    {
        Hook beforeOpen, afterOpen, beforeClose, afterClose;
        Hook beforeInsert, afterInsert, onNewRecord;
        Hook beforeEdit, afterEdit;
        Hook beforePost, afterPost;
        // Inside the write transaction, right before the record is written: the
        // place to draw a key (NextFreeNumber), so two workstations never take
        // the same one. The write lock is held: no user interaction here.
        Hook beforeWrite;
        Hook beforeCancel, afterCancel;
        Hook beforeDelete, afterDelete;
        Hook beforeScroll, afterScroll;
        Hook beforeRefresh, afterRefresh;
    } hooks;

signals:
    void dataChanged();        // rows, order or view changed: a grid reads them again
    void currentChanged();     // the cursor moved to another record
    void stateChanged();       // browse/edit/insert/inactive
    void fieldChanged(int fieldIndex);   // a value of the current record changed

private:
    friend class Field;
    friend class Database;
    friend class BatchWrite;
    struct Impl;
    std::unique_ptr<Impl> d;
    bool moveToFirstOf(const std::vector<qint64> &candidates);

    QString m_databaseName;
    QString m_tableName;
    std::unique_ptr<TableDef> m_memoryDef;
    bool m_exclusive = false;
    bool m_locked = false;
    QString m_indexName;
    QList<FilterCondition> m_filter;
    QVariantList m_rangeStart, m_rangeEnd;
    TableState m_state = TableState::Inactive;
    bool m_modified = false;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<std::unique_ptr<Field>> m_fields;
};
