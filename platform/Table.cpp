#include "platform/Table.h"

#include "platform/ChangeStamp.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Pg_p.h"
#include "platform/ReadTransaction.h"
#include "platform/Sqlite_p.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using namespace px;

namespace {

constexpr int FetchBlock = 64;        // records read per statement
constexpr size_t CacheLimit = 8192;   // records kept before the cache starts over
// Records changed since the last read that a refresh puts in their places;
// with more it reads the view whole.
constexpr int CatchUpLimit = 128;

struct Row
{
    qint64 chg = -1;   // -1: the record could not be read (deleted elsewhere)
    std::vector<QVariant> values;
};

struct OrderPart
{
    int field;
    bool caseInsensitive;
    bool descending;
    bool operator==(const OrderPart &) const = default;
};

// Who holds which table in this process. Open-file-description locks already
// separate the components of one process; the registry is what remains when
// the file system refuses such locks.
struct LockCounts
{
    int shared = 0;
    int exclusive = 0;
    int locks = 0;
};
QMutex registryMutex;
QHash<QString, LockCounts> &lockRegistry()
{
    static QHash<QString, LockCounts> registry;
    return registry;
}

enum class LockResult { Granted, Refused, Unsupported };

LockResult ofdLock(int fd, short type, off_t start, bool wait = false)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
        return LockResult::Granted;
    if (errno == EAGAIN || errno == EACCES)
        return LockResult::Refused;
    return LockResult::Unsupported;
}

// Whether someone else (another descriptor) holds a lock on the byte.
bool ofdHeldElsewhere(int fd, off_t start)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

constexpr off_t OpenByte = 0;   // shared while open, exclusive for exclusive open
constexpr off_t LockByte = 1;   // the table lock

bool isText(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo;
}

// Which fields an edit wrote: the key of the update statement prepared for
// exactly those fields.
constexpr int MaxFields = 256;
struct FieldMask
{
    std::array<quint64, MaxFields / 64> words{};
    void set(int i) { words[size_t(i) / 64] |= quint64(1) << (i % 64); }
    bool test(int i) const { return words[size_t(i) / 64] >> (i % 64) & 1; }
    void setFirst(int n)
    {
        words = {};
        for (int i = 0; i < n; ++i)
            set(i);
    }
    bool operator==(const FieldMask &) const = default;
};
struct FieldMaskHash
{
    size_t operator()(const FieldMask &m) const noexcept
    {
        size_t h = 0;
        for (quint64 w : m.words)
            h = h * 1099511628211ull ^ size_t(w);
        return h;
    }
};

const QVariant &nullValue()
{
    static const QVariant null;
    return null;
}

// Field names to positions. Callers mostly spell a name as the table does, so
// that look-up needs no allocation; other spellings are matched ignoring case.
class NameIndex
{
public:
    void clear()
    {
        m_exact.clear();
        m_folded.clear();
    }
    void add(const QString &name, int position)
    {
        m_exact.emplace(name, position);   // the first of equal names stays
        m_folded.emplace(name.toCaseFolded(), position);
    }
    int find(const QString &name) const   // -1 when unknown
    {
        auto it = m_exact.find(name);
        if (it != m_exact.end())
            return it->second;
        auto folded = m_folded.find(name.toCaseFolded());
        return folded == m_folded.end() ? -1 : folded->second;
    }

private:
    // Field names are short: a plain hash over the characters and a byte
    // comparison beat the general string routines on this hot path.
    struct Hash
    {
        size_t operator()(const QString &s) const noexcept
        {
            size_t h = 1469598103934665603ull;
            for (QChar c : s)
                h = (h ^ c.unicode()) * 1099511628211ull;
            return h;
        }
    };
    struct Equal
    {
        bool operator()(const QString &a, const QString &b) const noexcept
        {
            return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
        }
    };
    using Map = std::unordered_map<QString, int, Hash, Equal>;
    Map m_exact;
    Map m_folded;
};

// The name index of a field list, shared by every table open on that list.
// Windows open the same tables again and again on one parsed definition, and
// making the index was a good part of an open. The list is keyed by its data:
// the entry keeps a copy of the list, so that data cannot change or be freed
// while its entry lives.
std::shared_ptr<const NameIndex> namesOf(const QList<FieldDef> &fields)
{
    struct Entry
    {
        QList<FieldDef> fields;
        std::shared_ptr<const NameIndex> names;
    };
    static std::mutex mutex;
    static std::unordered_map<const void *, Entry> cache;
    const std::lock_guard lock(mutex);
    const auto found = cache.find(fields.constData());
    if (found != cache.end() && found->second.fields.size() == fields.size())
        return found->second.names;
    auto names = std::make_shared<NameIndex>();
    for (int i = 0; i < fields.size(); ++i)
        names->add(fields[i].name, i);
    if (cache.size() >= 512)
        cache.clear();
    cache[fields.constData()] = Entry{fields, names};
    return names;
}

const std::shared_ptr<const NameIndex> &noNames()
{
    static const std::shared_ptr<const NameIndex> none = std::make_shared<NameIndex>();
    return none;
}

} // namespace

struct Table::Impl
{
    Table *q;
    Database *db = nullptr;
    std::unique_ptr<Database> memoryDb;
    TableDef def;
    std::shared_ptr<const NameIndex> defNames = noNames();     // names of def.fields
    std::shared_ptr<const NameIndex> fieldNames = noNames();   // names of the field objects (q->m_fields)
    QString name;   // as stored
    int locale = 0;
    QString quotedName;
    QString selectList, columnList;

    // locks
    QString lockKey;
    int lockFd = -1;
    bool ofd = true;
    // On a server, locks of the session instead of lock files: they end with
    // the session, also when the program dies.
    bool serverOpenLock = false, serverOpenExclusive = false, serverTableLock = false;

    // Runs one of the server's advisory lock functions on this table's key
    // and the kind (Database::ServerLockKind); its boolean answer.
    bool serverLock(const char *function, int kind)
    {
        Stmt stmt(*db, QString("SELECT %1(?, ?)::int").arg(QLatin1String(function)), name);
        stmt.bindInt64(1, db->serverLockKey(name));
        stmt.bindInt64(2, kind);
        return stmt.step() && stmt.int64(0) != 0;
    }
    bool sharedCounted = false, exclusiveCounted = false, lockCounted = false;

    // The table lock on a server: refused at once while another program
    // holds it; while other workstations are only writing to the table
    // (each transaction holds the key shared), it waits for their
    // transactions to end, as long as the session waits for any lock.
    bool takeServerTableLock()
    {
        if (serverLock("pg_try_advisory_lock", Database::TableLock))
            return true;
        Stmt held(*db,
                  "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM pg_database "
                  "WHERE datname = current_database()) AND classid = ?::bigint::oid AND objid = ? AND objsubid = 2 "
                  "AND mode = 'ExclusiveLock' AND granted AND pid <> pg_backend_pid()",
                  name);
        held.bindInt64(1, qint64(quint32(db->serverLockKey(name))));
        held.bindInt64(2, Database::TableLock);
        if (held.step())
            return false;
        Stmt wait(*db, "SELECT pg_advisory_lock(?, ?)", name);
        wait.bindInt64(1, db->serverLockKey(name));
        wait.bindInt64(2, Database::TableLock);
        wait.run();
        return true;
    }
    quint64 keyDrawingLockedIn = 0;   // the transaction that holds the key-drawing lock

    // view
    std::vector<OrderPart> order;
    QStringList customOrder;
    bool customOrderCi = false;
    std::vector<qint64> ids;
    mutable QHash<qint64, int> pos;
    mutable bool posValid = false;
    mutable int scansSinceChange = 0; // single look-ups by scanning since the view last changed
    int cur = -1;
    std::unordered_map<qint64, Row> cache;
    // How far the file was written when the identities were read: commits
    // of other connections, this connection's rows of this table, and its
    // changes that name no table.
    struct ViewStamp
    {
        qint64 others = 0;
        qint64 own = 0;
        qint64 unnamed = 0;
        bool operator==(const ViewStamp &) const = default;
    };
    // What the identities were read for: the view's statement, its values and
    // the stamp taken before reading. While all three are the same, `ids` is
    // the whole view and a refresh has nothing to read. Kept only for a file
    // outside a transaction; on a server or inside a transaction a refresh
    // always reads.
    struct IdsSource
    {
        QString sql;
        QVariantList values;
        ViewStamp stamp;
    };
    std::optional<IdsSource> idsSource;
    // Where the database's change log stood when the identities were read,
    // and for which view: a refresh then reads from the log which records
    // were written or deleted since, and puts only those in their places.
    // Taken outside transactions only: one taken back could hand its entries'
    // numbers out again.
    struct LogMark
    {
        QString sql;
        QVariantList values;
        qint64 seq = 0;             // file: the newest entry seen
        // A table made anew forgets its log: on a file the schema version
        // then, on a server the table's object identity.
        qint64 schemaVersion = 0;
        QString snapshot;           // server: which transactions the read saw
    };
    std::optional<LogMark> logMark;
    // Whether writes to the table leave entries in the change log, and the
    // file's schema version when that was looked up (0 on a server).
    struct LogKnown
    {
        qint64 schemaVersion = 0;
        bool there = false;
    };
    std::optional<LogKnown> logKnown;

    // The file's schema version: it moves with every table, index or
    // trigger made or dropped, by anyone. 0 on a server.
    qint64 schemaVersion()
    {
        if (db->isServer())
            return 0;
        Stmt &stmt = query(QStringLiteral("PRAGMA main.schema_version"));
        ResetAfter done{stmt};
        return stmt.step() ? stmt.int64(0) : 0;
    }

    // Whether the table keeps its change log; `install` gives it one when it
    // has none (a file of a program that kept none), never inside a
    // transaction of the caller, which might take it back.
    bool hasChangeLog(bool install)
    {
        if (memoryDb || db->isMemory())
            return false;
        const qint64 version = schemaVersion();
        if (logKnown && logKnown->schemaVersion == version && (logKnown->there || !install))
            return logKnown->there;
        bool there = false;
        if (db->isServer()) {
            Stmt find(*db,
                      "SELECT (EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass(?) AND tgname = ?) "
                      "AND to_regclass(?) IS NOT NULL AND to_regclass(?) IS NOT NULL)::int",
                      name);
            find.bindText(1, db->schemaRef() + "." + quotedName);
            find.bindText(2, name + "$log");
            find.bindText(3, changeLog());
            find.bindText(4, changeLog() + "_trimmed");
            there = find.step() && find.int64(0) != 0;
        } else {
            Stmt find(*db,
                      "SELECT count(*) FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ? AND name IN "
                      "(?, ?, ?, ?)",
                      name);
            find.bindText(1, name);
            int b = 2;
            for (const char *kind : {"i", "u", "r", "d"})
                find.bindText(b++, name + "$log" + kind);
            there = find.step() && find.int64(0) == 4;
        }
        if (!there && install && !db->inTransaction()) {
            try {
                Transaction tr(*db);
                for (const QString &sql : changeLogStatements(db->schemaRef(), name, db->isServer()))
                    db->exec(sql, name);
                tr.commit();
                there = true;
            } catch (const DatabaseError &) {
                // A read-only file, or another workstation doing the same at
                // once: the table is read whole until it is opened again.
            }
        }
        logKnown = LogKnown{schemaVersion(), there};
        return there;
    }
    // See dataGeneration(); drawn from one counter for all tables, so a
    // number is never met again.
    quint64 generation = 0;
    void dataMayHaveChanged()
    {
        static std::atomic<quint64> counter{0};
        generation = ++counter;
    }

    // edit buffer. Insert: the new record. Edit: the record as read, taken
    // out of the cache (no copy), with the new values beside it in `edits`
    // until post() puts them in.
    Row buf;
    qint64 bufRid = 0;
    // A write of this table whose COMMIT went out and whose answer was given
    // up or lost (EngineCode::NotKnown): the same write tried again looks on
    // the server first and takes its own record for done.
    struct UnknownWrite
    {
        enum Kind { Insert, Update, Delete } kind = Insert;
        qint64 rid = 0;
        qint64 chg = 0;   // the record's change count once the write is in
    };
    std::optional<UnknownWrite> unknownWrite;
    // The record rid as the server has it now: its change count and values;
    // nothing when it is not there.
    std::optional<Row> serverRow(qint64 rid)
    {
        Stmt &stmt = fetchOne();
        stmt.reset();
        stmt.bindInt64(1, rid);
        std::optional<Row> row;
        if (stmt.step()) {
            row.emplace();
            row->chg = stmt.int64(1);
            stmt.appendValues(2, fieldTypes, row->values);
        }
        stmt.reset();
        return row;
    }
    // The records cached are those read since the view was last read whole
    // (`readEpoch`), less those the change log named since. A record taken
    // out for an edit in an earlier epoch goes back in as read, but only
    // until the next refresh (`readBefore`).
    quint64 readEpoch = 0;
    quint64 bufEpoch = 0;
    std::vector<qint64> readBefore;
    std::vector<std::pair<int, QVariant>> edits;
    FieldMask changed;
    int insertReturn = -1;

    // statements
    std::vector<FieldType> fieldTypes;   // of def.fields, for reading rows
    Stmt fetchStmt, fetchOneStmt;
    Stmt insertStmt;
    Stmt deleteStmt;
    std::unordered_map<FieldMask, Stmt, FieldMaskHash> updateStmts;   // by the fields written
    std::map<QString, Stmt> queryStmts;              // queries of the view, by their text
    // The heads of the statements that read records by a list of keys, made
    // once for each column and list of fields: a reader that keeps what it
    // read asks for a record or two at each look, with many fields.
    struct InHead
    {
        QString column;
        QStringList fields;
        QString head;
        QHash<int, QString> statements; // by the number of places
    };
    std::vector<InHead> inHeads;

    bool batchOnly = false;               // open() leaves the identities unread
    Table *owner = nullptr;               // set for a cursor opened alongside
    std::vector<Table *> companions;      // cursors opened alongside this one

    // The outermost transaction in which no other program held the table lock
    // when this table first wrote: while it lasts, nobody else can write, so
    // the look-up at the lock file is not repeated for every record.
    quint64 lockCheckedIn = 0;

    int disableCount = 0;
    bool pendingData = false;
    bool pendingCurrent = false;

    explicit Impl(Table *table) : q(table) {}

    // A field as compared in the order; `of` names the table it is read from
    // where a statement reads the table twice.
    QString fieldExpr(int field, bool ci, const QString &of = QString()) const
    {
        const FieldDef &f = def.fields[field];
        QString e = of.isEmpty() ? quoteIdent(f.name) : of + "." + quoteIdent(f.name);
        if (isText(f.type))
            return db->isServer() ? serverSortKey(e, ci) : e + " COLLATE " + collationName(locale, ci);
        return e;
    }
    // The value compared with fieldExpr: on the server a text is compared by its key.
    QString paramExpr(int field, bool ci) const
    {
        return isText(def.fields[field].type) && db->isServer() ? serverSortKey("?::text", ci) : QStringLiteral("?");
    }

    void setDef(TableDef newDef)
    {
        orderText.reset();
        locateTexts.clear();
        whereTexts.clear();
        defaultRow.reset();
        if (newDef.fields.size() > MaxFields)
            throw DatabaseError(QString("Mehr als %1 Felder").arg(MaxFields), newDef.name);
        def = std::move(newDef);
        defNames = namesOf(def.fields);
    }

    void indexFieldObjects()
    {
        // The field objects are made from the definition, one per field in
        // its order, or there are none.
        fieldNames = q->m_fields.empty() ? noNames() : defNames;
    }

    int fieldOrThrow(const QString &fieldName) const
    {
        const int i = defNames->find(fieldName);
        if (i >= 0)
            return i;
        throw DatabaseError(QString("Feld '%1' nicht gefunden").arg(fieldName), name);
    }

    void resolveOrder(const QString &indexName)
    {
        orderText.reset();
        order.clear();
        if (!customOrder.isEmpty()) {
            for (const QString &f : customOrder)
                order.push_back(OrderPart{fieldOrThrow(f), customOrderCi, false});
            return;
        }
        const IndexDef *idx = def.findIndex(indexName);
        if (!idx) {
            if (indexName.isEmpty())
                return;   // no primary index: the order of entry
            throw DatabaseError(QString("Index '%1' nicht gefunden").arg(indexName), name);
        }
        for (const QString &f : idx->fields)
            order.push_back(OrderPart{fieldOrThrow(f), idx->caseInsensitive, idx->descending});
    }

    struct Binding
    {
        QVariant value;
        FieldType type;
    };

    // The view's conditions (range and filter) as text and values.
    QString viewWhere(std::vector<Binding> &bindings) const
    {
        QStringList conds;
        auto rangePart = [&](const QVariantList &values, const char *op) {
            int n = std::min<int>(int(values.size()), int(order.size()));
            if (n == 0)
                return;
            QStringList lhs, rhs;
            for (int i = 0; i < n; ++i) {
                lhs << fieldExpr(order[size_t(i)].field, order[size_t(i)].caseInsensitive);
                rhs << paramExpr(order[size_t(i)].field, order[size_t(i)].caseInsensitive);
                bindings.push_back({values[i], def.fields[order[size_t(i)].field].type});
            }
            if (n == 1)
                conds << lhs.first() + " " + op + " " + rhs.first();
            else
                conds << "(" + lhs.join(", ") + ") " + op + " (" + rhs.join(", ") + ")";
        };
        rangePart(q->m_rangeStart, ">=");
        rangePart(q->m_rangeEnd, "<=");
        conditionParts(q->m_filter, conds, bindings);
        return conds.isEmpty() ? QString() : " WHERE " + conds.join(" AND ");
    }

    // Whether a condition compares its field with its value (else it asks
    // for null or not null, and binds nothing).
    static bool comparesValue(const FilterCondition &c)
    {
        return c.op != FilterCondition::IsNull && c.op != FilterCondition::NotNull && c.value.isValid()
               && !c.value.isNull();
    }

    // Conditions of a filter as texts and values.
    void conditionParts(const QList<FilterCondition> &conditions, QStringList &conds,
                        std::vector<Binding> &bindings) const
    {
        for (const FilterCondition &c : conditions) {
            int f = fieldOrThrow(c.field);
            switch (c.op) {
            case FilterCondition::IsNull: conds << quoteIdent(def.fields[f].name) + " IS NULL"; continue;
            case FilterCondition::NotNull: conds << quoteIdent(def.fields[f].name) + " IS NOT NULL"; continue;
            default: break;
            }
            if (!comparesValue(c)) {
                conds << quoteIdent(def.fields[f].name) + (c.op == FilterCondition::NotEqual ? " IS NOT NULL" : " IS NULL");
                continue;
            }
            static const char *ops[] = {"=", "<>", "<", "<=", ">", ">="};
            conds << fieldExpr(f, c.caseInsensitive) + " " + ops[c.op] + " " + paramExpr(f, c.caseInsensitive);
            bindings.push_back({c.value, def.fields[f].type});
        }
    }

    // The texts of batch reads by conditions, made once for each shape:
    // the fields read, then each condition's field, comparison (or null
    // asked), letter case. A finish time reads its runner and his course so,
    // and building the text cost more than the reads. With the order each
    // was made for.
    struct WhereText
    {
        QString orderBy, sql;
    };
    std::map<std::vector<int>, WhereText> whereTexts;

    // The text of the view's order, made again only when what it is made of
    // changed: every look-up, placed record and narrow read asks for it, and
    // writing it anew cost as much as the statement it goes into.
    struct OrderText
    {
        std::vector<OrderPart> order;
        const Database *db = nullptr;
        int locale = -1;
        QString text;
    };
    mutable std::optional<OrderText> orderText;
    QString orderBy() const
    {
        if (orderText && orderText->db == db && orderText->locale == locale && orderText->order == order)
            return orderText->text;
        QStringList parts;
        for (const OrderPart &p : order)
            parts << fieldExpr(p.field, p.caseInsensitive) + (p.descending ? " DESC" : "")
                         + (db->isServer() ? serverNullsOrder(p.descending) : QString());
        parts << "_rid";
        orderText = OrderText{order, db, locale, " ORDER BY " + parts.join(", ")};
        return orderText->text;
    }

    // A new record's values: the definition's defaults, each of its field's
    // type, worked out once for the definition.
    std::optional<std::vector<QVariant>> defaultRow;
    const std::vector<QVariant> &newRowValues()
    {
        if (!defaultRow) {
            std::vector<QVariant> values(size_t(def.fields.size()));
            for (int i = 0; i < def.fields.size(); ++i) {
                const FieldDef &f = def.fields[i];
                if (f.defaultValue.isValid())
                    values[size_t(i)] = convertToType(f.defaultValue, f.type);
            }
            defaultRow = std::move(values);
        }
        return *defaultRow;
    }

    // The text of a look-up by one field's value, made once for each field
    // and letter case: a finish time alone looks up its runner, his category
    // and course and his punches, and building the text cost more than the
    // look-up. Keyed by field * 4 + (records read whole) * 2 + (letter case
    // ignored).
    std::unordered_map<int, QString> locateTexts;
    const QString &locateText(int field, bool ci, bool whole)
    {
        QString &sql = locateTexts[field * 4 + (whole ? 2 : 0) + (ci ? 1 : 0)];
        if (sql.isEmpty())
            sql = "SELECT " + (whole ? selectList : QStringLiteral("_rid")) + " FROM " + quotedName + " WHERE "
                  + fieldExpr(field, ci) + " = " + paramExpr(field, ci);
        return sql;
    }

    // A record a look-up read whole (its row from column 0 on: _rid, _chg,
    // the fields), kept as fetched; one kept as read already stays.
    void keepLookedUp(const Stmt &stmt)
    {
        const qint64 rid = stmt.int64(0);
        const qint64 chg = stmt.int64(1);
        if (const auto kept = cache.find(rid);
            kept != cache.end() && kept->second.chg == chg && kept->second.values.size() == fieldTypes.size())
            return;
        if (cache.size() > CacheLimit)
            cache.clear();
        keepRow(stmt);
    }
    // The record a statement's row holds from column 0 on (_rid, _chg, the
    // fields), kept as read.
    void keepRow(const Stmt &stmt)
    {
        Row &row = cache[stmt.int64(0)];
        row.chg = stmt.int64(1);
        row.values.clear();
        stmt.appendValues(2, fieldTypes, row.values);
    }

    // A query prepared on first use and kept while the table is open: placing
    // each written record and every locate would otherwise parse it anew.
    // Reset by the caller's ResetAfter, so no read stays open between calls.
    Stmt &query(const QString &sql)
    {
        auto it = queryStmts.find(sql);
        if (it == queryStmts.end())
            it = queryStmts.emplace(sql, Stmt(*db, sql, name, true)).first;
        it->second.reset();
        return it->second;
    }
    struct ResetAfter
    {
        Stmt &stmt;
        ~ResetAfter() { stmt.reset(); }
    };

    void bindAll(Stmt &stmt, const std::vector<Binding> &bindings, int first = 1)
    {
        for (size_t i = 0; i < bindings.size(); ++i)
            stmt.bind(first + int(i), bindings[i].value, bindings[i].type);
    }

    // The fields of the records whose `column` holds one of `keys`.
    void forEachIn(const QString &column, FieldType type, const QVariantList &keys, const QStringList &fields,
                   const std::function<void(const BatchRow &)> &row);

    bool stampable() const { return db && !memoryDb && !db->isServer() && !db->isMemory() && !db->inTransaction(); }

    ViewStamp viewStamp() const
    {
        return {ReadChangeStamp(*db).others, db->ownWritesTo(writesKey()), db->ownWritesUnnamed()};
    }
    // The table's name as the connection counts its own writes, made once.
    mutable QString writesKeyOf;
    mutable std::string writesKeyText;
    const std::string &writesKey() const
    {
        if (writesKeyOf != name || writesKeyText.empty()) {
            writesKeyOf = name;
            writesKeyText = Database::OwnWritesKey(name);
        }
        return writesKeyText;
    }

    static QVariantList valuesOf(const std::vector<Binding> &bindings)
    {
        QVariantList values;
        values.reserve(qsizetype(bindings.size()));
        for (const Binding &b : bindings)
            values << b.value;
        return values;
    }

    // The text is kept while the view is asked the same way: a refresh asks
    // for it every time.
    struct IdsText
    {
        QString table, where, order, sql;
    };
    mutable std::optional<IdsText> idsText;
    QString idsQuery(std::vector<Binding> &bindings) const
    {
        const QString where = viewWhere(bindings);
        const QString order = orderBy();
        if (!idsText || idsText->table != quotedName || idsText->where != where || idsText->order != order)
            idsText = IdsText{quotedName, where, order, "SELECT _rid FROM " + quotedName + where + order};
        return idsText->sql;
    }

    // How the view is asked now and, where one can be taken, the file's
    // stamp: worked out once for a refresh, before it reads anything.
    struct ViewNow
    {
        QString sql;
        QVariantList values;
        std::optional<ViewStamp> stamp;
    };
    ViewNow viewNow() const
    {
        ViewNow now;
        std::vector<Binding> bindings;
        now.sql = idsQuery(bindings);
        now.values = valuesOf(bindings);
        if (stampable())
            now.stamp = viewStamp();
        return now;
    }

    // Whether nothing was written to the file since the identities were read
    // and the view is still asked the same way.
    bool idsStillCurrent(const ViewNow &now) const
    {
        return idsSource && now.stamp && now.sql == idsSource->sql && now.values == idsSource->values
               && *now.stamp == idsSource->stamp;
    }

    // Before a write of one record by its own transaction: the stamp, when the
    // identities are the whole view up to it.
    std::optional<ViewStamp> stampBeforeOwnWrite() const
    {
        if (!idsSource || !stampable())
            return std::nullopt;
        ViewStamp now = viewStamp();
        if (!(now == idsSource->stamp))
            return std::nullopt;
        return now;
    }

    // Right after that write's commit.
    std::optional<ViewStamp> stampAfterOwnWrite(const std::optional<ViewStamp> &before) const
    {
        if (!before)
            return std::nullopt;
        return viewStamp();
    }

    // Once the written record is put into `ids`: they stay the whole view
    // when that write of one row was the only change to the file since. A
    // view read again meanwhile keeps its own source.
    void ownWritePlaced(const std::optional<ViewStamp> &before, const std::optional<ViewStamp> &after)
    {
        if (!idsSource || !before || !(idsSource->stamp == *before)) {
            if (idsSource && !before)
                idsSource.reset();
            return;
        }
        if (after && after->others == before->others && after->own == before->own + 1
            && after->unnamed == before->unnamed)
            idsSource->stamp = *after;
        else
            idsSource.reset();
    }

    QString changeLog() const { return db->schemaRef() + "." + ChangeLogTable; }
    // On a file, the texts that read the change log at a catch-up, made once
    // while the table is open: 0 the log's range; n its first n entries
    // after a place for one table.
    std::map<int, QString> logTexts;
    const QString &logText(int entries)
    {
        QString &text = logTexts[entries];
        if (text.isEmpty()) {
            const QString log = changeLog();
            text = entries == 0 ? "SELECT (SELECT min(seq) FROM " + log + "), (SELECT max(seq) FROM " + log + ")"
                                : "SELECT rid FROM " + log + " WHERE seq > ? AND tbl = ? LIMIT " + QString::number(entries);
        }
        return text;
    }
    // On a server, the table's name for to_regclass: its identity is another
    // once the table is made anew.
    QString regclassName() const { return db->schemaRef() + "." + quotedName; }

    // The change log's state now, for the view asked by sql and values.
    std::optional<LogMark> readLogMark(const QString &sql, const QVariantList &values)
    {
        if (!db || memoryDb || db->isMemory() || db->inTransaction() || !hasChangeLog(false))
            return std::nullopt;
        LogMark mark;
        mark.sql = sql;
        mark.values = values;
        if (db->isServer()) {
            Stmt &now = query("SELECT pg_current_snapshot()::text, to_regclass(?)::oid::bigint");
            ResetAfter done{now};
            now.bindText(1, regclassName());
            if (!now.step() || now.isNull(1))
                return std::nullopt;
            mark.snapshot = now.text(0);
            mark.schemaVersion = now.int64(1);
        } else {
            mark.schemaVersion = schemaVersion();
            Stmt &newest = query("SELECT max(seq) FROM " + changeLog());
            ResetAfter done{newest};
            mark.seq = newest.step() && !newest.isNull(0) ? newest.int64(0) : 0;
        }
        return mark;
    }

    // The records of this table written or deleted since `from`, and in `to`
    // the log's state now; false when the log cannot tell (trimmed past
    // `from`, the table made anew, more than `limit` records). Inside a read
    // transaction: the mark and the records are of one state.
    bool changedSince(const LogMark &from, LogMark &to, std::vector<qint64> &changed, int limit)
    {
        if (db->isServer()) {
            Stmt &now = query("SELECT pg_current_snapshot()::text, ((SELECT max(below) FROM " + changeLog()
                              + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, "
                                "to_regclass(?)::oid::bigint");
            ResetAfter nowDone{now};
            now.bindText(1, from.snapshot);
            now.bindText(2, regclassName());
            if (!now.step() || now.isNull(1) || now.int64(1) != 0 || now.isNull(2)
                || now.int64(2) != from.schemaVersion)
                return false;
            to.snapshot = now.text(0);
            to.schemaVersion = from.schemaVersion;
            // Entries of transactions the last read could not see: also
            // those still running then.
            Stmt &list = query("SELECT DISTINCT rid FROM " + changeLog()
                               + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND tbl = ? AND NOT "
                                 "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot) LIMIT "
                               + QString::number(limit + 1));
            ResetAfter listDone{list};
            list.bindText(1, from.snapshot);
            list.bindText(2, name);
            list.bindText(3, from.snapshot);
            while (list.step())
                changed.push_back(list.int64(0));
        } else {
            // A table made anew starts its records over: the file's schema
            // version moved. Asked by the pragma itself: its table form
            // (pragma_schema_version) compiles a statement at every use.
            if (schemaVersion() != from.schemaVersion)
                return false;
            Stmt &range = query(logText(0));
            ResetAfter rangeDone{range};
            if (!range.step())
                return false;
            const qint64 newest = range.isNull(1) ? 0 : range.int64(1);
            if (newest < from.seq)
                return false;
            to.schemaVersion = from.schemaVersion;
            to.seq = from.seq;
            if (newest > from.seq) {
                if (range.int64(0) > from.seq + 1)
                    return false;   // trimmed past the last read
                to.seq = newest;
                // The entries as they stand, a record written twice listed
                // twice: the distinct ones are taken here, where the engine
                // would build a temporary table for them at every look. More
                // entries than a few times the limit: too many to tell.
                const int entryLimit = 4 * (limit + 1);
                Stmt &list = query(logText(entryLimit + 1));
                ResetAfter listDone{list};
                list.bindInt64(1, from.seq);
                list.bindText(2, name);
                int entries = 0;
                const size_t before = changed.size();
                while (list.step()) {
                    ++entries;
                    changed.push_back(list.int64(0));
                }
                if (entries > entryLimit)
                    return false;
                std::sort(changed.begin() + qsizetype(before), changed.end());
                changed.erase(std::unique(changed.begin() + qsizetype(before), changed.end()), changed.end());
            }
        }
        return int(changed.size()) <= limit;
    }

    // Brings the identities up to date from the change log: each record
    // written or deleted since the last read leaves the list and comes back
    // where it now lies in the view. False when the log cannot tell (none,
    // another view, entries trimmed away, too many changes, a key the seek
    // cannot place): the caller reads the view whole.
    bool catchUp(const ViewNow &now)
    {
        // Inside a transaction too: its own writes are in the log as well, and
        // when it is taken back every table of the database reads its view
        // whole again (afterRollback), which forgets a mark taken meanwhile.
        if (!logMark || !db)
            return false;
        if (now.sql != logMark->sql || now.values != logMark->values)
            return false;
        try {
            const std::optional<ViewStamp> &stamp = now.stamp;
            LogMark mark = *logMark;
            std::vector<qint64> changed;
            if (db->isServer()) {
                if (const std::optional<bool> done = catchUpAtOnce())
                    return *done;
                // By steps the statements must see one snapshot, which a
                // writing transaction on a server does not give.
                if (db->inTransaction())
                    return false;
                // Mostly nothing of this table changed: told in one round trip,
                // without a transaction.
                Stmt &any = query("SELECT pg_current_snapshot()::text, ((SELECT max(below) FROM " + changeLog()
                                  + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, EXISTS (SELECT 1 FROM "
                                  + changeLog()
                                  + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND tbl = ? AND NOT "
                                    "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot))::int, "
                                    "to_regclass(?)::oid::bigint");
                ResetAfter anyDone{any};
                any.bindText(1, logMark->snapshot);
                any.bindText(2, logMark->snapshot);
                any.bindText(3, name);
                any.bindText(4, logMark->snapshot);
                any.bindText(5, regclassName());
                if (!any.step() || any.isNull(1) || any.int64(1) != 0 || any.isNull(3)
                    || any.int64(3) != logMark->schemaVersion)
                    return false;
                if (any.int64(2) == 0) {
                    logMark->snapshot = any.text(0);
                    idsSource.reset();
                    return true;
                }
            }
            // One state of the database for the statements that follow. It
            // ends through the session, which then knows that a session lost
            // inside it has no transaction left and opens a new one for the
            // next statement.
            ::ReadTransaction read(*db);
            if (!changedSince(*logMark, mark, changed, CatchUpLimit))
                return false;
            if (int(changed.size()) > CatchUpLimit || (!changed.empty() && !placeChanged(changed)))
                return false;
            logMark = std::move(mark);
            idsSource.reset();
            if (stamp)
                idsSource = IdsSource{now.sql, now.values, *stamp};
            forgetRows(changed);
            return true;
        } catch (const DatabaseError &) {
            return false;   // read whole, which reports what is wrong
        }
    }

    // Texts of the statements that put records in their places, made once
    // for the view they were made for: a catch-up or a post places a record
    // or two, and writing the texts anew cost more than the seeks.
    // Forgotten whenever the table is opened: its definition may be another.
    struct PlaceTexts
    {
        QString table, where, orderBy;
        QString successor;
        QString atOnce;
        std::map<int, QString> byPlaces;
    };
    PlaceTexts placeTexts;
    PlaceTexts &placeTextsFor(const QString &where)
    {
        const QString by = orderBy();
        if (placeTexts.table != quotedName || placeTexts.where != where || placeTexts.orderBy != by)
            placeTexts = PlaceTexts{quotedName, where, by, QString(), QString(), {}};
        return placeTexts;
    }

    // Whether every part of the order is ascending: then a record's successor
    // is found by comparing keys, unless its key has a null.
    bool ascendingOrder() const
    {
        return !order.empty()
               && std::none_of(order.begin(), order.end(), [](const OrderPart &p) { return p.descending; });
    }

    // The changed records among `places` identities, with their keys of the
    // order, in the view's order. With an ascending order each comes with its
    // successor in the view as successorSql finds it (null when its key has
    // a null), so the records are placed without a statement each; the
    // view's conditions are bound three times, then the identities.
    const QString &placeSql(const QString &where, int places)
    {
        PlaceTexts &t = placeTextsFor(where);
        QString &sql = t.byPlaces[places];
        if (sql.isEmpty()) {
            const QString successor = ascendingOrder() ? ", " + successorOfRow(where, t.orderBy) : QString();
            const QStringList marks(places, QStringLiteral("?"));
            sql = "SELECT c._rid" + (order.empty() ? QString() : ", " + rowKeys().join(", ")) + successor + " FROM "
                  + quotedName + " c" + (where.isEmpty() ? " WHERE " : where + " AND ") + "c._rid IN ("
                  + marks.join(", ") + ")" + t.orderBy;
        }
        return sql;
    }

    // The fields of the order of the row read as "c".
    QStringList rowKeys() const
    {
        QStringList keys;
        for (const OrderPart &p : order)
            keys << "c." + quoteIdent(def.fields[p.field].name);
        return keys;
    }

    // The successor in the view of the row read as "c", as successorSql finds
    // it for given values (ascending order; null when the key has a null).
    // The view's conditions are bound twice.
    QString successorOfRow(const QString &where, const QString &orderBy) const
    {
        QStringList mine, theirs, equal;
        for (const OrderPart &p : order) {
            mine << fieldExpr(p.field, p.caseInsensitive, QStringLiteral("c"));
            theirs << fieldExpr(p.field, p.caseInsensitive, QStringLiteral("s"));
            equal << theirs.last() + " = " + mine.last();
        }
        const QString head = "SELECT s._rid FROM " + quotedName + " s" + (where.isEmpty() ? " WHERE " : where + " AND ");
        const QString later = theirs.size() == 1 ? theirs.first() + " > " + mine.first()
                                                 : "(" + theirs.join(", ") + ") > (" + mine.join(", ") + ")";
        return "COALESCE((" + head + equal.join(" AND ") + " AND s._rid > c._rid ORDER BY s._rid LIMIT 1), (" + head
               + later + orderBy + " LIMIT 1))";
    }

    // The successor in the view of a record with a key of the order without
    // nulls (ascending): the same key and a later identity, or else the next
    // greater key. Two seeks, because a row value that ends in the identity
    // is not matched to the index, asked in one statement (on a server one
    // round trip fewer inside the writing transaction).
    const QString &successorSql(const QString &where)
    {
        PlaceTexts &t = placeTextsFor(where);
        if (t.successor.isEmpty()) {
            QStringList lhs, rhs, equal;
            for (const OrderPart &p : order) {
                QString e = fieldExpr(p.field, p.caseInsensitive);
                lhs << e;
                rhs << paramExpr(p.field, p.caseInsensitive);
                equal << e + " = " + rhs.last();
            }
            const QString head = "SELECT _rid FROM " + quotedName + (where.isEmpty() ? " WHERE " : where + " AND ");
            const QString cond = lhs.size() == 1 ? lhs.first() + " > " + rhs.first()
                                                 : "(" + lhs.join(", ") + ") > (" + rhs.join(", ") + ")";
            t.successor = "SELECT COALESCE((" + head + equal.join(" AND ") + " AND _rid > ? ORDER BY _rid LIMIT 1), ("
                          + head + cond + t.orderBy + " LIMIT 1))";
        }
        return t.successor;
    }

    // The changed records out of the list, and those in the view back in at
    // their places, the last in the order first: each is put before its
    // successor, which then is either unchanged or already placed.
    struct Placed
    {
        qint64 rid;
        std::vector<QVariant> key;
        std::optional<qint64> successor; // 0: the last in the view
    };

    // A row of a placing statement from column `first` on: the record, its
    // key of the order and, when asked, its successor. The successor is left
    // out when the key has a null: comparing keys does not find it then.
    Placed placedRow(const Stmt &in, int first, bool withSuccessor) const
    {
        Placed row{in.int64(first), {}, std::nullopt};
        bool plain = withSuccessor;
        for (size_t k = 0; k < order.size(); ++k) {
            row.key.push_back(in.value(first + int(k) + 1, def.fields[order[k].field].type));
            plain = plain && row.key.back().isValid() && !row.key.back().isNull();
        }
        const int successor = first + int(order.size()) + 1;
        if (plain)
            row.successor = in.isNull(successor) ? 0 : in.int64(successor);
        return row;
    }

    bool placeChanged(const std::vector<qint64> &changed)
    {
        std::vector<Binding> bindings;
        const QString where = viewWhere(bindings);
        // As many places in the list as the changes need, in steps of powers
        // of two: few statements to keep, and the engine does not build a
        // list of CatchUpLimit values for one or two records.
        int places = 1;
        while (places < int(changed.size()))
            places *= 2;
        places = std::min(places, CatchUpLimit);
        const bool withSuccessors = ascendingOrder();
        Stmt &in = query(placeSql(where, places));
        std::vector<Placed> rows;
        {
            ResetAfter done{in};
            int next = 1;
            for (int times = withSuccessors ? 3 : 1; times > 0; --times) {
                bindAll(in, bindings, next);
                next += int(bindings.size());
            }
            for (int i = 0; i < places; ++i) {
                if (i < int(changed.size()))
                    in.bindInt64(next + i, changed[size_t(i)]);
                else
                    in.bindNull(next + i);
            }
            while (in.step())
                rows.push_back(placedRow(in, 0, withSuccessors));
        }
        placeRows(changed, rows, where, bindings);
        return true;
    }

    // Takes the changed records out of the list and puts those still in the
    // view (`rows`, in the view's order) back at their places, the last first:
    // each goes before its successor, which then is either unchanged or
    // already placed.
    void placeRows(const std::vector<qint64> &changed, const std::vector<Placed> &rows, const QString &where,
                   const std::vector<Binding> &bindings)
    {
        // Mostly the records changed stay where they were (their keys did
        // not move them; this program's own writes are placed already): the
        // list stays as it is, and so do the positions known. Looked up one by
        // one while few, or while the positions are known anyway.
        if ((changed.size() <= 8 || posValid) && rows.size() == changed.size()) {
            const auto inPlace = [&](const Placed &row) {
                const int p = row.successor ? positionOf(row.rid) : -1;
                return p >= 0
                       && (p + 1 == int(ids.size()) ? *row.successor == 0 : ids[size_t(p) + 1] == *row.successor);
            };
            if (std::all_of(rows.begin(), rows.end(), inPlace))
                return;
        }
        if (changed.size() <= 8) {
            for (qint64 rid : changed) {
                auto it = std::find(ids.begin(), ids.end(), rid);
                if (it != ids.end())
                    ids.erase(it);
            }
        } else {
            const std::unordered_set<qint64> gone(changed.begin(), changed.end());
            ids.erase(std::remove_if(ids.begin(), ids.end(), [&](qint64 rid) { return gone.count(rid) != 0; }),
                      ids.end());
        }
        posValid = false;
        scansSinceChange = 0;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (it->successor)
                insertBefore(it->rid, *it->successor);
            else
                insertByKey(it->rid, it->key, where, bindings);
        }
    }

    // A catch-up on a server in one statement, so in one snapshot and one
    // round trip: the new mark, whether the log was trimmed past the last
    // one, the records changed since, and those still in the view with their
    // keys and successors in the view's order. Nothing when the order or a
    // changed record's key cannot be placed that way: the caller catches up
    // by steps inside a read transaction.
    std::optional<bool> catchUpAtOnce()
    {
        if (!ascendingOrder())
            return std::nullopt;
        std::vector<Binding> bindings;
        const QString where = viewWhere(bindings);
        PlaceTexts &t = placeTextsFor(where);
        if (t.atOnce.isEmpty()) {
            const QString log = changeLog();
            const QStringList none(qsizetype(order.size()), QStringLiteral("NULL"));
            QString table = regclassName();
            table.replace(QLatin1Char('\''), QStringLiteral("''"));
            t.atOnce = "WITH ch AS (SELECT DISTINCT rid FROM " + log
                       + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND tbl = ? AND NOT "
                         "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot) LIMIT "
                       + QString::number(CatchUpLimit + 1)
                       + ") SELECT 0 AS part, 0::bigint AS ord, pg_current_snapshot()::text, ((SELECT max(below) FROM "
                       + log + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, "
                         "(SELECT string_agg(rid::text, ',') FROM ch), NULL::bigint, "
                       + none.join(", ") + ", NULL::bigint, to_regclass('" + table
                       + "')::oid::bigint UNION ALL SELECT 1, row_number() OVER (" + t.orderBy.mid(1)
                       + "), NULL, NULL, NULL, c._rid, " + rowKeys().join(", ") + ", "
                       + successorOfRow(where, t.orderBy) + ", NULL::bigint FROM " + quotedName + " c"
                       + (where.isEmpty() ? " WHERE " : where + " AND ") + "c._rid IN (SELECT rid FROM ch) ORDER BY 1, 2";
        }
        Stmt &once = query(t.atOnce);
        LogMark mark = *logMark;
        std::vector<qint64> changed;
        std::vector<Placed> rows;
        {
            ResetAfter done{once};
            once.bindText(1, logMark->snapshot);
            once.bindText(2, name);
            once.bindText(3, logMark->snapshot);
            once.bindText(4, logMark->snapshot);
            int next = 5;
            for (int times = 0; times < 3; ++times) {
                bindAll(once, bindings, next);
                next += int(bindings.size());
            }
            if (!once.step() || once.isNull(3) || once.int64(3) != 0)
                return false;   // the log was trimmed past the last read
            const int identity = 5 + int(order.size()) + 2;
            if (once.isNull(identity) || once.int64(identity) != logMark->schemaVersion)
                return false;   // the table was made anew
            mark.snapshot = once.text(2);
            if (!once.isNull(4))
                for (const QString &rid : once.text(4).split(QLatin1Char(',')))
                    changed.push_back(rid.toLongLong());
            if (int(changed.size()) > CatchUpLimit)
                return false;
            while (once.step()) {
                rows.push_back(placedRow(once, 5, true));
                if (!rows.back().successor)
                    return std::nullopt;   // a null in the key
            }
        }
        placeRows(changed, rows, where, bindings);
        logMark = std::move(mark);
        idsSource.reset();
        forgetRows(changed);
        return true;
    }

    // The records the log named as written or deleted: read again when they
    // are asked for. Every other record read stays as it was read, since no
    // write reached it.
    void forgetRows(const std::vector<qint64> &changed)
    {
        if (changed.empty())
            return;
        dataMayHaveChanged();
        for (const qint64 rid : changed)
            cache.erase(rid);
    }

    void loadIds()
    {
        ++readEpoch;
        std::vector<Binding> bindings;
        QString sql = idsQuery(bindings);
        idsSource.reset();
        logMark.reset();
        std::optional<ViewStamp> stamp;
        if (stampable())
            stamp = viewStamp();
        // Before the identities: what is written in between is read again
        // by the next catch-up, which puts it where it then lies.
        std::optional<LogMark> mark = readLogMark(sql, valuesOf(bindings));
        // Texts differ with the kinds of locates and filters used; no other
        // query is running while the identities are read, so the kept ones can go.
        if (queryStmts.size() >= 64)
            queryStmts.clear();
        Stmt &stmt = query(sql);
        ResetAfter done{stmt};
        bindAll(stmt, bindings);
        ids.clear();
        while (stmt.step())
            ids.push_back(stmt.int64(0));
        posValid = false;
        scansSinceChange = 0;
        if (stamp)
            idsSource = IdsSource{sql, valuesOf(bindings), *stamp};
        logMark = std::move(mark);
        dataMayHaveChanged();
    }

    // Puts a record just written at its place in the view without reading all
    // identities again: one indexed seek for its successor in the order.
    // Answers its position, -1 when it is not in the view.
    int placeRow(qint64 rid, bool isNew)
    {
        if (!isNew) {
            auto it = std::find(ids.begin(), ids.end(), rid);
            if (it != ids.end())
                ids.erase(it);
        }
        posValid = false;
        scansSinceChange = 0;
        std::vector<Binding> bindings;
        QString where = viewWhere(bindings);
        if (!where.isEmpty()) {
            Stmt &member = query("SELECT 1 FROM " + quotedName + where + " AND _rid = ?");
            ResetAfter done{member};
            bindAll(member, bindings);
            member.bindInt64(int(bindings.size()) + 1, rid);
            if (!member.step())
                return -1;   // no longer in the view
        }
        // The position is taken from the iterator insert() answers: the list may
        // move to new memory, so begin() is read only after the insert.
        if (order.empty()) {
            auto placed = ids.insert(std::lower_bound(ids.begin(), ids.end(), rid), rid);
            return int(placed - ids.begin());
        }
        const Row &row = cache.at(rid);
        std::vector<QVariant> key;
        for (const OrderPart &p : order)
            key.push_back(row.values[size_t(p.field)]);
        return insertByKey(rid, key, where, bindings);
    }

    // Puts a record with that key of the order into `ids` before its
    // successor in the view (bindings: those of where, the view's
    // conditions). Answers its position.
    int insertByKey(qint64 rid, const std::vector<QVariant> &key, const QString &where,
                    const std::vector<Binding> &bindings)
    {
        posValid = false;
        scansSinceChange = 0;
        if (order.empty()) {
            auto placed = ids.insert(std::lower_bound(ids.begin(), ids.end(), rid), rid);
            return int(placed - ids.begin());
        }
        bool plain = true;
        for (size_t k = 0; k < order.size(); ++k)
            plain = plain && !order[k].descending && key[k].isValid() && !key[k].isNull();
        if (!plain)
            return insertBefore(rid, successorStepwise(rid, key, where, bindings));
        std::vector<Binding> keys;
        for (size_t k = 0; k < order.size(); ++k)
            keys.push_back({key[k], def.fields[order[k].field].type});
        Stmt &next = query(successorSql(where));
        ResetAfter nextDone{next};
        const int nb = int(bindings.size()), nk = int(keys.size());
        bindAll(next, bindings);
        bindAll(next, keys, nb + 1);
        next.bindInt64(nb + nk + 1, rid);
        bindAll(next, bindings, nb + nk + 2);
        bindAll(next, keys, 2 * nb + nk + 2);
        return insertBefore(rid, next.step() && !next.isNull(0) ? next.int64(0) : 0);
    }

    // Puts the record before its successor (0: at the end); its position.
    int insertBefore(qint64 rid, qint64 successor)
    {
        if (successor == 0) {
            ids.push_back(rid);
            return int(ids.size()) - 1;
        }
        auto placed = ids.insert(std::find(ids.begin(), ids.end(), successor), rid);
        return int(placed - ids.begin());
    }

    // The successor in the view of a record with that key where a key may be
    // null or the order descending: one indexed seek per level, from the
    // deepest: the same key and a later identity, then the same first fields
    // and a later value of the next, and so on. Nulls lie before every value,
    // as both engines order them (ascending; after them descending). 0: none.
    qint64 successorStepwise(qint64 rid, const std::vector<QVariant> &key, const QString &where,
                             const std::vector<Binding> &bindings)
    {
        const QString head = "SELECT _rid FROM " + quotedName + (where.isEmpty() ? " WHERE " : where + " AND ");
        const int n = int(order.size());
        for (int level = n; level >= 0; --level) {
            QStringList conds;
            std::vector<Binding> values = bindings;
            const auto isNull = [&](int k) { return !key[size_t(k)].isValid() || key[size_t(k)].isNull(); };
            for (int k = 0; k < level; ++k) {
                const OrderPart &p = order[size_t(k)];
                if (isNull(k)) {
                    conds << quoteIdent(def.fields[p.field].name) + " IS NULL";
                } else {
                    conds << fieldExpr(p.field, p.caseInsensitive) + " = " + paramExpr(p.field, p.caseInsensitive);
                    values.push_back({key[size_t(k)], def.fields[p.field].type});
                }
            }
            if (level == n) {
                conds << QStringLiteral("_rid > ?");
            } else {
                const OrderPart &p = order[size_t(level)];
                const QString column = quoteIdent(def.fields[p.field].name);
                if (isNull(level)) {
                    if (p.descending)
                        continue;   // nulls come last: nothing after on this level
                    conds << column + " IS NOT NULL";
                } else {
                    const QString e = fieldExpr(p.field, p.caseInsensitive), v = paramExpr(p.field, p.caseInsensitive);
                    conds << (p.descending ? "(" + e + " < " + v + " OR " + column + " IS NULL)" : e + " > " + v);
                    values.push_back({key[size_t(level)], def.fields[p.field].type});
                }
            }
            Stmt &seek = query(head + conds.join(" AND ") + orderBy() + " LIMIT 1");
            ResetAfter done{seek};
            bindAll(seek, values);
            if (level == n)
                seek.bindInt64(int(values.size()) + 1, rid);
            if (seek.step())
                return seek.int64(0);
        }
        return 0;
    }

    void buildPos() const
    {
        if (posValid)
            return;
        pos.clear();
        pos.reserve(qsizetype(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            pos.insert(ids[i], int(i));
        posValid = true;
    }

    // A single look-up scans (cheap, and nothing to rebuild after each change);
    // many look-ups in a row build the map first, also when they come one by
    // one (a loop of gotoBookmark over a big view would scan it every time).
    int positionOf(qint64 rid, bool many = false) const
    {
        if (!posValid && !many && ++scansSinceChange <= 16) {
            auto it = std::find(ids.begin(), ids.end(), rid);
            return it == ids.end() ? -1 : int(it - ids.begin());
        }
        buildPos();
        auto it = pos.constFind(rid);
        return it == pos.constEnd() ? -1 : it.value();
    }

    // The statements a cursor needs are prepared when first used: a table
    // opened for batch work never fetches, inserts or deletes through them,
    // and preparing them is most of what opening costs in a fresh process.
    void prepareStatements()
    {
        QStringList cols;
        fieldTypes.clear();
        for (const FieldDef &f : def.fields) {
            cols << quoteIdent(f.name);
            fieldTypes.push_back(f.type);
        }
        columnList = cols.join(", ");
        selectList = "_rid, _chg, " + columnList;
        fetchStmt = Stmt();
        fetchOneStmt = Stmt();
        insertStmt = Stmt();
        deleteStmt = Stmt();
        updateStmts.clear();
        queryStmts.clear();
        inHeads.clear();
    }
    Stmt &fetch()
    {
        if (!fetchStmt.valid()) {
            QStringList marks(FetchBlock, "?");
            fetchStmt = Stmt(*db, "SELECT " + selectList + " FROM " + quotedName + " WHERE _rid IN (" + marks.join(", ") + ")",
                             name, true);
        }
        return fetchStmt;
    }
    // One record, as a look-up lands on it: a list of 64 places with one
    // filled costs the engine more than the record itself.
    Stmt &fetchOne()
    {
        if (!fetchOneStmt.valid())
            fetchOneStmt = Stmt(*db, "SELECT " + selectList + " FROM " + quotedName + " WHERE _rid = ?", name, true);
        return fetchOneStmt;
    }
    Stmt &insert()
    {
        if (!insertStmt.valid()) {
            QStringList valueMarks(def.fields.size(), "?");
            insertStmt = Stmt(*db,
                              "INSERT INTO " + quotedName + " (" + columnList + ") VALUES (" + valueMarks.join(", ") + ")"
                                  + (db->isServer() ? " RETURNING _rid" : ""),
                              name, true);
        }
        return insertStmt;
    }
    Stmt &remove()
    {
        if (!deleteStmt.valid())
            deleteStmt = Stmt(*db, "DELETE FROM " + quotedName + " WHERE _rid = ? AND _chg = ?", name, true);
        return deleteStmt;
    }

    // Reads the records around position p (in the direction of travel) that are not cached yet.
    void fetchAround(int p, int block = FetchBlock)
    {
        if (cache.size() > CacheLimit)
            cache.clear();
        int n = int(ids.size());
        int start = std::max(0, p - FetchBlock / 4);
        std::vector<qint64> wanted;
        wanted.reserve(FetchBlock);
        if (p >= 0 && p < n && !cache.count(ids[size_t(p)]))
            wanted.push_back(ids[size_t(p)]);
        for (int i = start; i < n && int(wanted.size()) < block; ++i) {
            qint64 rid = ids[size_t(i)];
            if (i != p && !cache.count(rid))
                wanted.push_back(rid);
            if (i > p + FetchBlock)
                break;
        }
        if (wanted.empty())
            return;
        Stmt &fetchStmt = wanted.size() == 1 ? fetchOne() : fetch();
        fetchStmt.reset();
        if (wanted.size() == 1) {
            fetchStmt.bindInt64(1, wanted.front());
        } else {
            for (int i = 0; i < FetchBlock; ++i) {
                if (i < int(wanted.size()))
                    fetchStmt.bindInt64(i + 1, wanted[size_t(i)]);
                else
                    fetchStmt.bindNull(i + 1);
            }
        }
        int nf = int(def.fields.size());
        while (fetchStmt.step())
            keepRow(fetchStmt);
        fetchStmt.reset();
        // Records gone since the identities were read stay visible as empty ones
        // until the next refresh; editing them fails as changed by another user.
        for (qint64 rid : wanted)
            if (!cache.count(rid)) {
                Row gone;
                gone.values.resize(size_t(nf));
                cache[rid] = std::move(gone);
            }
    }

    // The cursor came to its record by a look-up (locate, findKey), not by
    // moving through the view: its record is read alone. A look-up mostly
    // reads one record and moves on to another far away, and the records
    // around it would cost more than the one wanted (and go again with the
    // next refresh). Moving on from there reads blocks again.
    bool lookedUp = false;
    bool landingFromLookup = false;

    const Row &rowAt(int p)
    {
        qint64 rid = ids[size_t(p)];
        auto it = cache.find(rid);
        if (it == cache.end()) {
            fetchAround(p, lookedUp && p == cur ? 1 : FetchBlock);
            it = cache.find(rid);
        }
        return it->second;
    }

    // Edit state: the slot holding the field's new value (made on first use).
    QVariant &editSlot(int field)
    {
        for (auto &e : edits)
            if (e.first == field)
                return e.second;
        edits.emplace_back(field, buf.values[size_t(field)]);
        return edits.back().second;
    }

    const QVariant &bufferValue(int field) const
    {
        if (q->m_state == TableState::Edit)
            for (const auto &e : edits)
                if (e.first == field)
                    return e.second;
        return buf.values[size_t(field)];
    }

    // Edit state left without writing: the record goes back into the cache as read.
    void restoreEditedRow()
    {
        if (q->m_state == TableState::Edit && bufRid != 0 && !cache.count(bufRid)) {
            if (bufEpoch != readEpoch)
                readBefore.push_back(bufRid);
            cache[bufRid] = std::move(buf);
        }
        edits.clear();
    }

    const QVariant &currentValue(int field)
    {
        if (q->m_state == TableState::Edit || q->m_state == TableState::Insert)
            return bufferValue(field);
        if (q->m_state == TableState::Inactive || cur < 0 || cur >= int(ids.size()))
            return nullValue();
        return rowAt(cur).values[size_t(field)];
    }

    // ---- locks ----
    void acquireOpenLock(bool exclusive)
    {
        if (memoryDb)
            return;
        lockKey = db->isServer() ? "server:" + db->folder() + "/" + name.toLower()
                                 : QFileInfo(db->folder() + "/" + name + ".lck").absoluteFilePath();
        {
            QMutexLocker lock(&registryMutex);
            LockCounts &c = lockRegistry()[lockKey];
            if (c.exclusive > 0 || (exclusive && c.shared > 0))
                throw EngineError(EngineCode::NeedExclusive, name, "table is open in this program");
            (exclusive ? c.exclusive : c.shared)++;
            (exclusive ? exclusiveCounted : sharedCounted) = true;
        }
        if (db->isServer()) {
            ofd = false;
            bool granted = false;
            try {
                granted = serverLock(exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared", Database::OpenLock);
            } catch (...) {
                releaseLocks();
                throw;
            }
            if (!granted) {
                releaseLocks();
                throw EngineError(EngineCode::NeedExclusive, name, "table is open in another program");
            }
            serverOpenLock = true;
            serverOpenExclusive = exclusive;
            return;
        }
        QByteArray path = lockKey.toLocal8Bit();
        lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd < 0) {
            // A read-only share: rely on the registry alone.
            ofd = false;
            return;
        }
        LockResult r = ofdLock(lockFd, exclusive ? F_WRLCK : F_RDLCK, OpenByte);
        if (r == LockResult::Refused) {
            releaseLocks();
            throw EngineError(EngineCode::NeedExclusive, name, "table is open in another program");
        }
        ofd = r == LockResult::Granted;
    }

    void releaseLocks()
    {
        if (db && db->isServer() && (serverOpenLock || serverTableLock)) {
            // A lost session has dropped them already.
            try {
                if (serverTableLock)
                    serverLock("pg_advisory_unlock", Database::TableLock);
                if (serverOpenLock)
                    serverLock(serverOpenExclusive ? "pg_advisory_unlock" : "pg_advisory_unlock_shared", Database::OpenLock);
            } catch (const DatabaseError &) {
            }
        }
        serverOpenLock = serverTableLock = false;
        if (lockFd >= 0) {
            ::close(lockFd);   // drops every lock of this descriptor
            lockFd = -1;
        }
        QMutexLocker lock(&registryMutex);
        if (!lockKey.isEmpty() && lockRegistry().contains(lockKey)) {
            LockCounts &c = lockRegistry()[lockKey];
            if (sharedCounted)
                --c.shared;
            if (exclusiveCounted)
                --c.exclusive;
            if (lockCounted)
                --c.locks;
            if (c.shared == 0 && c.exclusive == 0 && c.locks == 0)
                lockRegistry().remove(lockKey);
        }
        sharedCounted = exclusiveCounted = lockCounted = false;
    }

    void checkNotLockedElsewhere()
    {
        if (memoryDb || q->m_locked)
            return;
        {
            QMutexLocker lock(&registryMutex);
            auto it = lockRegistry().constFind(lockKey);
            if (it != lockRegistry().constEnd() && it->locks > 0)
                throw EngineError(EngineCode::LockedByOther, name, "table is locked");
        }
        // Another program's lock is looked up once per write transaction: on
        // a file the write lock this transaction holds keeps every other
        // program from writing until it ends, so a table lock taken meanwhile
        // guards nothing this transaction could still spoil; on a server the
        // hold taken below lasts as long.
        const quint64 serial = db->transactionSerial();
        if (serial != 0 && serial == lockCheckedIn)
            return;
        if (ofd && lockFd >= 0 && ofdHeldElsewhere(lockFd, LockByte))
            throw EngineError(EngineCode::LockedByOther, name, "table is locked by another program");
        // A server has no write lock of the whole database: each writing
        // transaction holds the table lock's key shared until it ends, so no
        // table lock is granted while it writes.
        if (db->isServer() && !serverLock("pg_try_advisory_xact_lock_shared", Database::TableLock))
            throw EngineError(EngineCode::LockedByOther, name, "table is locked by another program");
        lockCheckedIn = serial;
    }

    // ---- signals ----
    void emitData()
    {
        if (disableCount > 0)
            pendingData = true;
        else
            emit q->dataChanged();
    }
    void emitCurrent()
    {
        if (disableCount > 0)
            pendingCurrent = true;
        else
            emit q->currentChanged();
    }

    void afterRollback()
    {
        // Records written inside the rolled-back transaction are gone again.
        dataMayHaveChanged();
        cache.clear();
        try {
            qint64 rid = (cur >= 0 && cur < int(ids.size())) ? ids[size_t(cur)] : 0;
            loadIds();
            int p = rid ? positionOf(rid) : -1;
            if (p < 0) {
                // Also a view that was empty may hold rows now.
                cur = ids.empty() ? -1 : std::min(std::max(cur, 0), int(ids.size()) - 1);
                q->m_eof = q->m_bof = ids.empty();
            } else {
                cur = p;
            }
        } catch (...) {
        }
        emitData();
    }
};

// ===========================================================================
// Field

bool Field::isNull() const
{
    const QVariant &v = m_table->d->currentValue(m_index);
    return !v.isValid() || v.isNull();
}

QVariant Field::value() const
{
    return m_table->d->currentValue(m_index);
}

void Field::setValue(const QVariant &value)
{
    Table &t = *m_table;
    if (t.m_state != TableState::Edit && t.m_state != TableState::Insert)
        throw DatabaseError("Tabelle ist nicht im Bearbeitungsmodus", t.m_tableName);
    bool ok = true;
    QVariant converted = convertToType(value, m_def.type, &ok);
    if (!ok)
        throw DatabaseError(QString("'%1' ist kein gültiger Wert für Feld '%2'").arg(value.toString(), m_def.name),
                            t.m_tableName);
    if (m_def.type == FieldType::String && m_def.size > 0 && converted.isValid())
        converted = converted.toString().left(m_def.size);
    QVariant &slot = t.m_state == TableState::Edit ? t.d->editSlot(m_index) : t.d->buf.values[size_t(m_index)];
    if (onValidate) {
        QVariant previous = std::exchange(slot, std::move(converted));
        try {
            onValidate(*this);
        } catch (...) {
            slot = std::move(previous);
            throw;
        }
    } else {
        slot = std::move(converted);
    }
    t.d->changed.set(m_index);
    t.m_modified = true;
    if (onChange)
        onChange(*this);
    if (t.d->disableCount == 0)
        emit t.fieldChanged(m_index);
}

void Field::clear()
{
    setValue(QVariant());
}

QString Field::asString() const
{
    QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_def.type) {
    case FieldType::Boolean: return v.toBool() ? "True" : "False";
    case FieldType::Date: return DaysToDateTime(v.toDouble()).date().toString("dd.MM.yyyy");
    case FieldType::Time: return DaysToDateTime(v.toDouble()).time().toString("HH:mm:ss");
    case FieldType::DateTime: return DaysToDateTime(v.toDouble()).toString("dd.MM.yyyy HH:mm:ss");
    default: return v.toString();
    }
}

int Field::asInteger() const
{
    qint64 v = asLargeInt();
    if (v < INT_MIN || v > INT_MAX)
        throw DatabaseError(QString("'%1' ist kein gültiger Integerwert").arg(v), m_table->m_tableName);
    return int(v);
}

qint64 Field::asLargeInt() const
{
    const QVariant &v = m_table->d->currentValue(m_index);
    // What the table stores for integer fields, read without a conversion.
    if (v.typeId() == QMetaType::Int)
        return *static_cast<const int *>(v.constData());
    if (v.typeId() == QMetaType::LongLong)
        return *static_cast<const qlonglong *>(v.constData());
    if (!v.isValid())
        return 0;
    if (IsIntegerType(m_def.type))
        return v.toLongLong();
    if (m_def.type == FieldType::Boolean)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    qint64 r = 0;
    if (isText(m_def.type))
        r = v.toString().trimmed().toLongLong(&ok);
    else if (IsFloatType(m_def.type) || IsDateType(m_def.type)) {
        double d = v.toDouble(&ok);
        r = qint64(d);
    }
    if (!ok)
        throw DatabaseError(QString("'%1' ist kein gültiger Integerwert").arg(v.toString()), m_table->m_tableName);
    return r;
}

double Field::asFloat() const
{
    QVariant v = value();
    if (!v.isValid())
        return 0.0;
    bool ok = false;
    double d = isText(m_def.type) ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw DatabaseError(QString("'%1' ist kein gültiger Gleitkommawert").arg(v.toString()), m_table->m_tableName);
    return d;
}

bool Field::asBoolean() const
{
    const QVariant &v = m_table->d->currentValue(m_index);
    if (v.typeId() == QMetaType::Bool)
        return *static_cast<const bool *>(v.constData());
    if (!v.isValid())
        return false;
    return convertToType(v, FieldType::Boolean).toBool();
}

QDateTime Field::asDateTime() const
{
    QVariant v = value();
    if (!v.isValid())
        return {};
    return DaysToDateTime(v.toDouble());
}

void Field::setAsDateTime(const QDateTime &v)
{
    setValue(v.isValid() ? QVariant(v) : QVariant());
}

QString Field::displayText() const
{
    return onGetText ? onGetText(*this, true) : asString();
}

QString Field::editText() const
{
    return onGetText ? onGetText(*this, false) : asString();
}

void Field::setText(const QString &text)
{
    if (onSetText) {
        onSetText(*this, text);
        return;
    }
    if (text.isEmpty() && !isText(m_def.type))
        clear();
    else
        setValue(text);
}

// ===========================================================================
// Table: addressing and order

Table::Table(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

Table::Table(const QString &databaseName, const QString &tableName, QObject *parent) : Table(parent)
{
    m_databaseName = databaseName;
    m_tableName = tableName;
}

Table::~Table()
{
    // A component that goes is closed without its hooks: one that refused
    // would keep its locks and stay in its connection's list of open tables.
    hooks = Hooks();
    try {
        close();
    } catch (...) {
    }
}

namespace {
void requireOpen(const Table &t)
{
    if (!t.active())
        throw DatabaseError("Tabelle ist nicht geöffnet", t.tableName());
}

void requireClosed(const Table &t, const char *what)
{
    if (t.active())
        throw DatabaseError(QString("%1: Tabelle ist geöffnet").arg(what), t.tableName());
}
} // namespace

void Table::setDatabaseName(const QString &folder)
{
    requireClosed(*this, "DatabaseName");
    m_databaseName = folder;
}

void Table::setTableName(const QString &name)
{
    requireClosed(*this, "TableName");
    if (name.compare(m_tableName, Qt::CaseInsensitive) != 0) {
        m_fields.clear();
        d->indexFieldObjects();
    }
    m_tableName = name;
}

void Table::setMemoryTable(const TableDef &def)
{
    requireClosed(*this, "MemoryTable");
    m_memoryDef = std::make_unique<TableDef>(def);
    m_fields.clear();
    d->indexFieldObjects();
    m_tableName = def.name;
    m_databaseName = ":memory:";
}

void Table::setExclusive(bool exclusive)
{
    requireClosed(*this, "Exclusive");
    m_exclusive = exclusive;
}

void Table::setIndexName(const QString &indexName)
{
    QString previousName = m_indexName;
    QStringList previousCustom = d->customOrder;
    m_indexName = indexName;
    d->customOrder.clear();
    if (!active())
        return;
    try {
        d->resolveOrder(m_indexName);
    } catch (...) {
        m_indexName = previousName;
        d->customOrder = previousCustom;
        d->resolveOrder(m_indexName);
        throw;
    }
    // A range belongs to the order it was set on.
    m_rangeStart.clear();
    m_rangeEnd.clear();
    refresh();
}

void Table::setIndexFieldNames(const QStringList &fields, bool caseInsensitive)
{
    d->customOrder = fields;
    d->customOrderCi = caseInsensitive;
    m_indexName.clear();
    if (!active())
        return;
    d->resolveOrder(m_indexName);
    m_rangeStart.clear();
    m_rangeEnd.clear();
    refresh();
}

QStringList Table::indexFields() const
{
    QStringList out;
    for (const OrderPart &p : d->order)
        out << d->def.fields[p.field].name;
    return out;
}

QStringList Table::indexNames() const
{
    QStringList out;
    for (const IndexDef &i : definition().indexes)
        out << i.name;
    return out;
}

const TableDef &Table::definition() const
{
    if (!active())
        throw DatabaseError("Tabelle ist nicht geöffnet", m_tableName);
    return d->def;
}

Database &Table::database() const
{
    if (!active())
        throw DatabaseError("Tabelle ist nicht geöffnet", m_tableName);
    return *d->db;
}

// ===========================================================================
// open and close

void Table::open()
{
    if (active())
        return;
    if (hooks.beforeOpen)
        hooks.beforeOpen(*this);
    try {
        if (d->owner) {
            d->db = d->owner->d->db;
        } else if (m_memoryDef) {
            d->memoryDb.reset(new Database(":memory:", true));
            d->memoryDb->connect(true);
            d->memoryDb->createTable(*m_memoryDef, 0);
            d->db = d->memoryDb.get();
        } else {
            if (m_tableName.isEmpty())
                throw DatabaseError("Kein Tabellenname", m_tableName);
            d->db = &Database::open(m_databaseName);
        }
        Database &db = *d->db;
        Database::TableMeta meta = db.tableMeta(m_tableName);
        d->setDef(std::move(meta.def));
        d->name = d->def.name;
        d->locale = meta.locale;
        const QString &version = meta.engineVersion;
        if (version.section('.', 0, 0) != EngineVersion().section('.', 0, 0))
            throw EngineError(EngineCode::OldVersion, d->name, "table version " + version);
        d->quotedName = quoteIdent(d->name);
        d->placeTexts = {};
        d->logTexts.clear();
        d->resolveOrder(m_indexName);
        if (!d->owner)
            d->acquireOpenLock(m_exclusive);
        d->prepareStatements();
        d->ids.clear();
        d->idsSource.reset();
        d->logMark.reset();
        d->dataMayHaveChanged();
        d->posValid = false;
        d->scansSinceChange = 0;
        if (!d->batchOnly) {
            // A cursor finds out at once when the stored table does not match its definition.
            d->fetch();
            d->insert();
            d->remove();
            // A file from before the change log gets it here, once.
            d->logKnown.reset();
            d->hasChangeLog(!d->owner);
            d->loadIds();
        }
    } catch (...) {
        d->owner = nullptr;
        d->releaseLocks();
        d->fetchStmt = Stmt();
        d->fetchOneStmt = Stmt();
        d->insertStmt = Stmt();
        d->deleteStmt = Stmt();
        d->updateStmts.clear();
        d->queryStmts.clear();
        d->db = nullptr;
        d->memoryDb.reset();
        throw;
    }
    // Keep the field objects (and what extensions hooked into them) when the shape is unchanged.
    bool same = int(m_fields.size()) == d->def.fields.size();
    for (int i = 0; same && i < d->def.fields.size(); ++i)
        same = m_fields[size_t(i)]->m_def == d->def.fields[i];
    if (!same) {
        m_fields.clear();
        for (int i = 0; i < d->def.fields.size(); ++i)
            m_fields.push_back(std::make_unique<Field>(this, i, d->def.fields[i]));
        d->indexFieldObjects();
    }
    d->db->attach(this);
    d->cache.clear();
    d->lookedUp = false;
    d->cur = d->ids.empty() ? -1 : 0;
    m_bof = true;
    m_eof = d->ids.empty();
    m_state = TableState::Browse;
    m_modified = false;
    emit stateChanged();
    d->emitData();
    if (hooks.afterOpen)
        hooks.afterOpen(*this);
}

void Table::openForBatch()
{
    d->batchOnly = true;
    try {
        open();
    } catch (...) {
        d->batchOnly = false;
        throw;
    }
    d->batchOnly = false;
}

void Table::openAlongside(const Table &owner)
{
    requireOpen(owner);
    if (active())
        return;
    m_databaseName = owner.m_databaseName;
    m_tableName = owner.m_tableName;
    if (owner.m_memoryDef)
        m_memoryDef = std::make_unique<TableDef>(*owner.m_memoryDef);
    d->owner = const_cast<Table *>(&owner);
    open();
    d->owner->d->companions.push_back(this);
}

void Table::close()
{
    if (!active())
        return;
    if (hooks.beforeClose)
        hooks.beforeClose(*this);
    while (!d->companions.empty())
        d->companions.back()->close();
    if (d->owner) {
        auto &list = d->owner->d->companions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        d->owner = nullptr;
    }
    m_state = TableState::Inactive;
    m_modified = false;
    m_locked = false;
    d->edits.clear();
    d->buf = Row();
    d->db->detach(this);
    d->fetchStmt = Stmt();
    d->fetchOneStmt = Stmt();
    d->insertStmt = Stmt();
    d->deleteStmt = Stmt();
    d->updateStmts.clear();
    d->queryStmts.clear();
    d->releaseLocks();
    d->ids.clear();
    d->idsSource.reset();
    d->logMark.reset();
    d->dataMayHaveChanged();
    d->pos.clear();
    d->posValid = false;
    d->scansSinceChange = 0;
    d->cache.clear();
    d->cur = -1;
    d->db = nullptr;
    d->memoryDb.reset();
    m_eof = m_bof = true;
    emit stateChanged();
    d->emitData();
    if (hooks.afterClose)
        hooks.afterClose(*this);
}


void Table::refresh()
{
    requireOpen(*this);
    if (m_state != TableState::Browse) {
        if (m_modified)
            post();
        else
            cancel();
    }
    if (hooks.beforeRefresh)
        hooks.beforeRefresh(*this);
    qint64 rid = bookmark();
    int old = d->cur;
    // Records read stay read when nothing was written since, or when the
    // change log names what was; read whole, the view reads them again too.
    const Impl::ViewNow now = d->viewNow();
    if (!d->idsStillCurrent(now) && !d->catchUp(now)) {
        d->loadIds();
        d->cache.clear();
    }
    for (const qint64 rid : d->readBefore)
        d->cache.erase(rid);
    d->readBefore.clear();
    int p = rid ? d->positionOf(rid) : -1;
    d->cur = p >= 0 ? p : std::min(std::max(old, 0), int(d->ids.size()) - 1);
    if (d->ids.empty())
        d->cur = -1;
    m_eof = d->ids.empty();
    m_bof = d->ids.empty();
    d->emitData();
    if (hooks.afterRefresh)
        hooks.afterRefresh(*this);
}

// ===========================================================================
// locks

void Table::lockTable()
{
    requireOpen(*this);
    if (m_locked || d->memoryDb)
        return;
    {
        QMutexLocker lock(&registryMutex);
        LockCounts &c = lockRegistry()[d->lockKey];
        if (c.locks > 0)
            throw EngineError(EngineCode::LockedByOther, d->name, "table is locked in this program");
        ++c.locks;
        d->lockCounted = true;
    }
    if (d->db->isServer()) {
        bool granted = false;
        try {
            granted = d->takeServerTableLock();
        } catch (...) {
            QMutexLocker lock(&registryMutex);
            --lockRegistry()[d->lockKey].locks;
            d->lockCounted = false;
            throw;
        }
        if (!granted) {
            QMutexLocker lock(&registryMutex);
            --lockRegistry()[d->lockKey].locks;
            d->lockCounted = false;
            throw EngineError(EngineCode::LockedByOther, d->name, "table is locked by another program");
        }
        d->serverTableLock = true;
    }
    if (d->ofd && d->lockFd >= 0) {
        LockResult r = ofdLock(d->lockFd, F_WRLCK, LockByte);
        if (r != LockResult::Granted) {
            QMutexLocker lock(&registryMutex);
            --lockRegistry()[d->lockKey].locks;
            d->lockCounted = false;
            if (r == LockResult::Refused)
                throw EngineError(EngineCode::LockedByOther, d->name, "table is locked by another program");
            throw EngineError(EngineCode::LockFailed, d->name, "table lock failed");
        }
    }
    m_locked = true;
}

void Table::lockKeyDrawing()
{
    requireOpen(*this);
    Database &db = *d->db;
    if (!db.isServer() || !db.inTransaction())
        return;
    const quint64 serial = db.transactionSerial();
    Table::Impl &owner = d->owner ? *d->owner->d : *d;
    if (owner.keyDrawingLockedIn == serial)
        return;
    // Waits as long as the session waits for any lock; ends with the transaction.
    Stmt stmt(db, "SELECT pg_advisory_xact_lock(?, ?)", d->name);
    stmt.bindInt64(1, db.serverLockKey(d->name));
    stmt.bindInt64(2, Database::KeyDrawingLock);
    stmt.run();
    owner.keyDrawingLockedIn = serial;
}

void Table::unlockTable()
{
    if (!m_locked)
        return;
    if (d->ofd && d->lockFd >= 0)
        ofdLock(d->lockFd, F_UNLCK, LockByte);
    if (d->serverTableLock) {
        try {
            d->serverLock("pg_advisory_unlock", Database::TableLock);
        } catch (const DatabaseError &) {
        }
        d->serverTableLock = false;
    }
    QMutexLocker lock(&registryMutex);
    if (d->lockCounted) {
        --lockRegistry()[d->lockKey].locks;
        d->lockCounted = false;
    }
    m_locked = false;
}

void Table::emptyTable()
{
    if (active()) {
        if (!m_exclusive && !m_locked && !d->memoryDb)
            throw EngineError(EngineCode::NeedExclusive, d->name, "emptying needs exclusive access");
        if (m_state != TableState::Browse)
            cancel();
        d->checkNotLockedElsewhere();
        Transaction tr(*d->db);
        const qint64 named = d->db->ownWritesTo(d->writesKey());
        d->db->exec("DELETE FROM " + d->quotedName, d->name);
        // The engine may empty the table at once, without naming its rows.
        if (d->db->handle() && !d->db->isServer()) {
            const qint64 unnamed = sqlite3_changes64(d->db->handle()) - (d->db->ownWritesTo(d->writesKey()) - named);
            if (unnamed > 0)
                d->db->countOwnWrites(d->name, unnamed);
        }
        tr.commit();
        d->ids.clear();
        d->idsSource.reset();
        d->logMark.reset();
        d->dataMayHaveChanged();
        d->posValid = false;
        d->scansSinceChange = 0;
        d->cache.clear();
        d->cur = -1;
        m_eof = m_bof = true;
        d->emitData();
        return;
    }
    Table exclusiveCopy(m_databaseName, m_tableName);
    if (m_memoryDef)
        return;   // a closed in-memory table holds nothing
    exclusiveCopy.setExclusive(true);
    exclusiveCopy.open();
    exclusiveCopy.emptyTable();
    exclusiveCopy.close();
}

// ===========================================================================
// navigation

namespace {
// Leaves the edit and insert states the way the engine does before moving:
// a changed record is posted, an unchanged one cancelled.
void checkBrowseMode(Table &t)
{
    if (t.state() == TableState::Edit || t.state() == TableState::Insert) {
        if (t.modified())
            t.post();
        else
            t.cancel();
    }
}
} // namespace

void Table::first()
{
    requireOpen(*this);
    checkBrowseMode(*this);
    if (hooks.beforeScroll)
        hooks.beforeScroll(*this);
    d->lookedUp = false;
    d->cur = d->ids.empty() ? -1 : 0;
    m_bof = true;
    m_eof = d->ids.empty();
    d->emitCurrent();
    if (hooks.afterScroll)
        hooks.afterScroll(*this);
}

void Table::last()
{
    requireOpen(*this);
    checkBrowseMode(*this);
    if (hooks.beforeScroll)
        hooks.beforeScroll(*this);
    d->lookedUp = false;
    d->cur = int(d->ids.size()) - 1;
    m_eof = true;
    m_bof = d->ids.empty();
    d->emitCurrent();
    if (hooks.afterScroll)
        hooks.afterScroll(*this);
}

int Table::moveBy(int distance)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    int n = int(d->ids.size());
    if (n == 0) {
        m_eof = m_bof = true;
        return 0;
    }
    int target = std::clamp(d->cur + distance, 0, n - 1);
    int moved = target - d->cur;
    if (moved != 0) {
        if (hooks.beforeScroll)
            hooks.beforeScroll(*this);
        d->lookedUp = false;
        d->cur = target;
    }
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    if (moved != 0) {
        d->emitCurrent();
        if (hooks.afterScroll)
            hooks.afterScroll(*this);
    }
    return moved;
}

void Table::next()
{
    moveBy(1);
}

void Table::prior()
{
    moveBy(-1);
}

bool Table::isEmpty() const
{
    return d->ids.empty() && m_state != TableState::Insert;
}

int Table::recNo() const
{
    if (m_state == TableState::Insert)
        return -1;
    return d->cur + 1;
}

void Table::setRecNo(int recNo)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    if (d->ids.empty())
        return;
    int target = std::clamp(recNo - 1, 0, int(d->ids.size()) - 1);
    if (hooks.beforeScroll)
        hooks.beforeScroll(*this);
    d->lookedUp = std::exchange(d->landingFromLookup, false);
    d->cur = target;
    m_eof = m_bof = false;
    d->emitCurrent();
    if (hooks.afterScroll)
        hooks.afterScroll(*this);
}

int Table::recordCount() const
{
    return int(d->ids.size());
}

Bookmark Table::bookmark() const
{
    if (!active() || d->cur < 0 || d->cur >= int(d->ids.size()))
        return 0;
    return d->ids[size_t(d->cur)];
}

bool Table::bookmarkValid(Bookmark bookmark) const
{
    return active() && bookmark != 0 && d->positionOf(bookmark) >= 0;
}

int Table::recNoOf(Bookmark bookmark) const
{
    if (!active() || bookmark == 0)
        return 0;
    return d->positionOf(bookmark) + 1;
}

bool Table::gotoBookmark(Bookmark bookmark)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    int p = bookmark ? d->positionOf(bookmark) : -1;
    if (p < 0)
        return false;
    if (hooks.beforeScroll)
        hooks.beforeScroll(*this);
    d->cur = p;
    m_eof = m_bof = false;
    d->emitCurrent();
    if (hooks.afterScroll)
        hooks.afterScroll(*this);
    return true;
}

// Moves to the first of the candidates (in view order); false when none is in the view.
bool Table::moveToFirstOf(const std::vector<qint64> &candidates)
{
    int best = -1;
    for (qint64 rid : candidates) {
        int p = d->positionOf(rid, candidates.size() > 4);
        if (p >= 0 && (best < 0 || p < best))
            best = p;
    }
    if (best < 0)
        return false;
    d->landingFromLookup = true;
    try {
        setRecNo(best + 1);
    } catch (...) {
        d->landingFromLookup = false;
        throw;
    }
    d->landingFromLookup = false;
    return true;
}

bool Table::locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    if (fields.size() != values.size())
        throw DatabaseError("Locate: Anzahl der Felder und Werte verschieden", m_tableName);
    QStringList conds;
    std::vector<Impl::Binding> bindings;
    for (int i = 0; i < fields.size(); ++i) {
        int f = d->fieldOrThrow(fields[i]);
        const FieldDef &fd = d->def.fields[f];
        const QVariant &v = values[i];
        if (!v.isValid() || v.isNull() || (isText(fd.type) && v.toString().isEmpty() && options.partialKey)) {
            if (!v.isValid() || v.isNull())
                conds << quoteIdent(fd.name) + " IS NULL";
            continue;
        }
        if (isText(fd.type) && options.partialKey) {
            if (d->db->isServer()) {
                // The field's beginning of the value's length, compared in German order.
                conds << serverSortKey(QString("left(%1, length(?::text))").arg(quoteIdent(fd.name)),
                                       options.caseInsensitive)
                             + " = " + serverSortKey("?::text", options.caseInsensitive);
                bindings.push_back({v, fd.type});
            } else {
                conds << QString("pxprefix(%1, ?, %2)").arg(quoteIdent(fd.name)).arg(options.caseInsensitive ? 1 : 0);
            }
            bindings.push_back({v, fd.type});
        } else {
            conds << d->fieldExpr(f, options.caseInsensitive) + " = " + d->paramExpr(f, options.caseInsensitive);
            bindings.push_back({v, fd.type});
        }
    }
    QString sql = "SELECT _rid FROM " + d->quotedName + (conds.isEmpty() ? QString() : " WHERE " + conds.join(" AND "));
    Stmt &stmt = d->query(sql);
    std::vector<qint64> found;
    {
        Impl::ResetAfter done{stmt};
        d->bindAll(stmt, bindings);
        while (stmt.step())
            found.push_back(stmt.int64(0));
    }
    return moveToFirstOf(found);
}

bool Table::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    const int f = d->fieldOrThrow(field);
    const FieldDef &fd = d->def.fields[f];
    // A null and a text's beginning are looked up by the general way.
    if (!value.isValid() || value.isNull() || (isText(fd.type) && options.partialKey))
        return locate(QStringList{field}, QVariantList{value}, options);
    Stmt &stmt = d->query(d->locateText(f, options.caseInsensitive, options.readsRecord));
    std::vector<qint64> found;
    {
        Impl::ResetAfter done{stmt};
        stmt.bind(1, value, fd.type);
        while (stmt.step()) {
            found.push_back(stmt.int64(0));
            if (options.readsRecord)
                d->keepLookedUp(stmt);
        }
    }
    return moveToFirstOf(found);
}

bool Table::findKey(const QVariantList &values)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    int n = std::min<int>(int(values.size()), int(d->order.size()));
    if (n == 0)
        throw DatabaseError("FindKey: kein Index", m_tableName);
    QStringList conds;
    std::vector<Impl::Binding> bindings;
    for (int i = 0; i < n; ++i) {
        const OrderPart &p = d->order[size_t(i)];
        if (!values[i].isValid() || values[i].isNull()) {
            conds << quoteIdent(d->def.fields[p.field].name) + " IS NULL";
            continue;
        }
        conds << d->fieldExpr(p.field, p.caseInsensitive) + " = " + d->paramExpr(p.field, p.caseInsensitive);
        bindings.push_back({values[i], d->def.fields[p.field].type});
    }
    Stmt &stmt = d->query("SELECT _rid FROM " + d->quotedName + " WHERE " + conds.join(" AND "));
    std::vector<qint64> found;
    {
        Impl::ResetAfter done{stmt};
        d->bindAll(stmt, bindings);
        while (stmt.step())
            found.push_back(stmt.int64(0));
    }
    return moveToFirstOf(found);
}

void Table::findNearest(const QVariantList &values)
{
    requireOpen(*this);
    checkBrowseMode(*this);
    int n = std::min<int>(int(values.size()), int(d->order.size()));
    if (n == 0)
        throw DatabaseError("FindNearest: kein Index", m_tableName);
    std::vector<Impl::Binding> bindings;
    QString where = d->viewWhere(bindings);
    QStringList lhs, rhs;
    for (int i = 0; i < n; ++i) {
        const OrderPart &p = d->order[size_t(i)];
        lhs << d->fieldExpr(p.field, p.caseInsensitive);
        rhs << d->paramExpr(p.field, p.caseInsensitive);
        bindings.push_back({values[i], d->def.fields[p.field].type});
    }
    bool descending = d->order.front().descending;
    QString cond = (n == 1 ? lhs.first() : "(" + lhs.join(", ") + ")") + (descending ? " <= " : " >= ")
                   + (n == 1 ? rhs.first() : "(" + rhs.join(", ") + ")");
    QString sql = "SELECT _rid FROM " + d->quotedName + (where.isEmpty() ? " WHERE " : where + " AND ") + cond
                  + d->orderBy() + " LIMIT 1";
    qint64 rid = 0;
    {
        // Finished before the scroll hooks run: an open read would keep other
        // workstations from committing meanwhile.
        Stmt stmt(*d->db, sql, d->name);
        d->bindAll(stmt, bindings);
        if (stmt.step())
            rid = stmt.int64(0);
    }
    if (rid && gotoBookmark(rid))
        return;
    last();
}

void Table::setRange(const QVariantList &start, const QVariantList &end)
{
    if (active())
        checkBrowseMode(*this);
    m_rangeStart = start;
    m_rangeEnd = end;
    if (active()) {
        refresh();
        first();
    }
}

void Table::cancelRange()
{
    if (!hasRange())
        return;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    if (active())
        refresh();
}

void Table::setFilter(const QList<FilterCondition> &conditions)
{
    if (active())
        checkBrowseMode(*this);
    m_filter = conditions;
    if (active()) {
        refresh();
        first();
    }
}

void Table::clearFilter()
{
    if (m_filter.isEmpty())
        return;
    m_filter.clear();
    if (active())
        refresh();
}

// ===========================================================================
// editing

void Table::append()
{
    requireOpen(*this);
    checkBrowseMode(*this);
    if (hooks.beforeInsert)
        hooks.beforeInsert(*this);
    int n = int(d->def.fields.size());
    d->buf.values = d->newRowValues();
    d->buf.chg = 0;
    d->edits.clear();
    d->changed = {};
    d->bufRid = 0;
    d->insertReturn = d->cur;
    m_state = TableState::Insert;
    m_modified = false;
    emit stateChanged();
    if (hooks.onNewRecord) {
        try {
            hooks.onNewRecord(*this);
        } catch (...) {
            m_state = TableState::Browse;
            m_modified = false;
            emit stateChanged();
            throw;
        }
    }
    // Defaults set by onNewRecord are written even when the user changes nothing else.
    d->changed.setFirst(n);
    m_modified = false;
    d->emitCurrent();
    if (hooks.afterInsert)
        hooks.afterInsert(*this);
}

void Table::insert()
{
    append();
}

void Table::edit()
{
    requireOpen(*this);
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        return;
    if (d->ids.empty()) {
        append();
        return;
    }
    if (hooks.beforeEdit)
        hooks.beforeEdit(*this);
    d->rowAt(d->cur);
    d->bufRid = d->ids[size_t(d->cur)];
    auto cached = d->cache.find(d->bufRid);
    d->buf = std::move(cached->second);
    d->bufEpoch = d->readEpoch;
    d->cache.erase(cached);
    d->edits.clear();
    d->changed = {};
    m_state = TableState::Edit;
    m_modified = false;
    emit stateChanged();
    if (hooks.afterEdit)
        hooks.afterEdit(*this);
}

void Table::post()
{
    requireOpen(*this);
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        return;
    if (hooks.beforePost)
        hooks.beforePost(*this);
    bool inserting = m_state == TableState::Insert;
    Database &db = *d->db;
    qint64 rid = d->bufRid;
    bool reorder = inserting;
    // The same post after one whose answer did not come: done when the
    // server holds it (the record inserted, or changed to these values).
    bool storedBefore = false;
    if (const auto unknown = std::exchange(d->unknownWrite, std::nullopt)) {
        const bool same = inserting ? unknown->kind == Impl::UnknownWrite::Insert
                                    : unknown->kind == Impl::UnknownWrite::Update && unknown->rid == rid;
        if (same) {
            try {
                const std::optional<Row> there = d->serverRow(unknown->rid);
                storedBefore = there && there->chg == unknown->chg;
                for (int i = 0; storedBefore && !inserting && i < int(d->def.fields.size()); ++i) {
                    if (!d->changed.test(i))
                        continue;
                    const QVariant &mine = d->bufferValue(i);
                    const QVariant &theirs = there->values[size_t(i)];
                    storedBefore = mine == theirs || (mine.isNull() == theirs.isNull() && mine.toString() == theirs.toString());
                }
            } catch (...) {
                d->unknownWrite = unknown; // still not known
                throw;
            }
            if (storedBefore)
                rid = unknown->rid;
        }
    }
    const auto before = d->stampBeforeOwnWrite();
    decltype(d->stampAfterOwnWrite(before)) after;
    if (!storedBefore) {
        // Inside the caller's transaction the one statement below is atomic by
        // itself; a savepoint is only needed to take back what beforeWrite wrote.
        std::unique_ptr<Transaction> tr;
        if (!db.inTransaction() || hooks.beforeWrite)
            tr.reset(new Transaction(db, this));
        else
            db.requireLiveTransaction(d->name);
        if (hooks.beforeWrite)
            hooks.beforeWrite(*this);
        d->checkNotLockedElsewhere();
        int n = int(d->def.fields.size());
        if (inserting) {
            Stmt &stmt = d->insert();
            stmt.reset();
            for (int i = 0; i < n; ++i)
                stmt.bind(i + 1, d->buf.values[size_t(i)], d->def.fields[i].type);
            if (db.isServer()) {
                stmt.step();
                rid = stmt.int64(0);
            } else {
                stmt.run();
                rid = sqlite3_last_insert_rowid(db.handle());
            }
            stmt.reset();
        } else {
            auto it = d->updateStmts.find(d->changed);
            if (it == d->updateStmts.end()) {
                QStringList sets;
                for (int i = 0; i < n; ++i)
                    if (d->changed.test(i))
                        sets << quoteIdent(d->def.fields[i].name) + " = ?";
                sets << "_chg = _chg + 1";
                it = d->updateStmts
                         .emplace(d->changed, Stmt(db,
                                                   "UPDATE " + d->quotedName + " SET " + sets.join(", ")
                                                       + " WHERE _rid = ? AND _chg = ?",
                                                   d->name, true))
                         .first;
            }
            Stmt &stmt = it->second;
            stmt.reset();
            int b = 1;
            for (int i = 0; i < n; ++i)
                if (d->changed.test(i))
                    stmt.bind(b++, d->bufferValue(i), d->def.fields[i].type);
            stmt.bindInt64(b++, rid);
            stmt.bindInt64(b++, d->buf.chg);
            stmt.run();
            stmt.reset();
            if (stmt.changes() == 0)
                throw EngineError(EngineCode::RecordChanged, d->name, "record changed or deleted by another user");
        }
        if (tr) {
            try {
                tr->commit();
            } catch (const EngineError &e) {
                if (e.code() == EngineCode::NotKnown)
                    d->unknownWrite = Impl::UnknownWrite{inserting ? Impl::UnknownWrite::Insert
                                                                   : Impl::UnknownWrite::Update,
                                                         rid, inserting ? 0 : d->buf.chg + 1};
                throw;
            }
        }
        after = d->stampAfterOwnWrite(before);
    }
    // A changed field of the order, range or filter can move the record.
    for (const OrderPart &p : d->order)
        reorder = reorder || d->changed.test(p.field);
    for (const FilterCondition &c : m_filter)
        reorder = reorder || d->changed.test(d->fieldOrThrow(c.field));
    Row stored = std::move(d->buf);
    for (auto &e : d->edits)
        stored.values[size_t(e.first)] = std::move(e.second);
    d->edits.clear();
    stored.chg = inserting ? 0 : stored.chg + 1;
    d->cache[rid] = std::move(stored);
    d->buf = Row();
    m_state = TableState::Browse;
    m_modified = false;
    if (reorder) {
        int old = inserting ? d->insertReturn : d->cur;
        int p = d->placeRow(rid, inserting);
        d->cur = p >= 0 ? p : std::min(std::max(old, 0), int(d->ids.size()) - 1);
        if (d->ids.empty())
            d->cur = -1;
        m_eof = m_bof = d->ids.empty();
        d->ownWritePlaced(before, after);
        d->dataMayHaveChanged();
        d->emitData();
    } else {
        d->ownWritePlaced(before, after);
        d->dataMayHaveChanged();
        d->emitCurrent();
    }
    emit stateChanged();
    if (hooks.afterPost)
        hooks.afterPost(*this);
}

void Table::cancel()
{
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        return;
    if (hooks.beforeCancel)
        hooks.beforeCancel(*this);
    if (m_state == TableState::Insert)
        d->cur = std::min(d->insertReturn, int(d->ids.size()) - 1);
    // A write not known to be stored is no longer tried again: a refresh shows what the server holds.
    d->unknownWrite.reset();
    d->restoreEditedRow();
    d->buf = Row();
    m_state = TableState::Browse;
    m_modified = false;
    emit stateChanged();
    d->emitCurrent();
    if (hooks.afterCancel)
        hooks.afterCancel(*this);
}

void Table::deleteRecord()
{
    requireOpen(*this);
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    if (m_state == TableState::Edit)
        cancel();
    if (d->ids.empty())
        throw DatabaseError("Keine Datensätze vorhanden", m_tableName);
    if (hooks.beforeDelete)
        hooks.beforeDelete(*this);
    qint64 rid = d->ids[size_t(d->cur)];
    qint64 chg = d->rowAt(d->cur).chg;
    // The same delete after one whose answer did not come: done when the
    // record is gone from the server.
    bool goneBefore = false;
    if (const auto unknown = std::exchange(d->unknownWrite, std::nullopt);
        unknown && unknown->kind == Impl::UnknownWrite::Delete && unknown->rid == rid) {
        try {
            goneBefore = !d->serverRow(rid);
        } catch (...) {
            d->unknownWrite = unknown;
            throw;
        }
    }
    const auto before = d->stampBeforeOwnWrite();
    decltype(d->stampAfterOwnWrite(before)) after;
    if (!goneBefore) {
        std::unique_ptr<Transaction> tr;
        if (!d->db->inTransaction())
            tr.reset(new Transaction(*d->db, this));
        else
            d->db->requireLiveTransaction(d->name);
        d->checkNotLockedElsewhere();
        Stmt &deleteStmt = d->remove();
        deleteStmt.reset();
        deleteStmt.bindInt64(1, rid);
        deleteStmt.bindInt64(2, chg);
        deleteStmt.run();
        deleteStmt.reset();
        if (deleteStmt.changes() == 0)
            throw EngineError(EngineCode::RecordChanged, d->name, "record changed or deleted by another user");
        if (tr) {
            try {
                tr->commit();
            } catch (const EngineError &e) {
                if (e.code() == EngineCode::NotKnown)
                    d->unknownWrite = Impl::UnknownWrite{Impl::UnknownWrite::Delete, rid, 0};
                throw;
            }
        }
        after = d->stampAfterOwnWrite(before);
    }
    int p = d->positionOf(rid);
    if (p >= 0)
        d->ids.erase(d->ids.begin() + p);
    d->ownWritePlaced(before, after);
    d->dataMayHaveChanged();
    d->posValid = false;
    d->scansSinceChange = 0;
    d->cache.erase(rid);
    d->cur = std::min(d->cur, int(d->ids.size()) - 1);
    m_eof = d->ids.empty() || d->cur == int(d->ids.size()) - 1 ? d->ids.empty() : false;
    m_bof = d->ids.empty();
    d->emitData();
    if (hooks.afterDelete)
        hooks.afterDelete(*this);
}

// ===========================================================================
// fields and positioned reading

Field *Table::findField(const QString &name) const
{
    const int i = d->fieldNames->find(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

std::shared_ptr<const void> Table::fieldLayout() const
{
    return m_fields.empty() ? nullptr : d->fieldNames;
}

Field &Table::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DatabaseError(QString("Feld '%1' nicht gefunden").arg(name), m_tableName);
    return *f;
}

int Table::fieldIndex(const QString &name) const
{
    Field *f = findField(name);
    return f ? f->index() : -1;
}

QVariant Table::valueAt(int recNo, int fieldIndex)
{
    if (!active() || recNo < 1 || recNo > int(d->ids.size()) || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    int p = recNo - 1;
    if (m_state == TableState::Edit && p == d->cur)
        return d->bufferValue(fieldIndex);
    return d->rowAt(p).values[size_t(fieldIndex)];
}

bool Table::isRead(int recNo) const
{
    if (!active() || recNo < 1 || recNo > int(d->ids.size()))
        return false;
    const int p = recNo - 1;
    return (m_state == TableState::Edit && p == d->cur) || d->cache.count(d->ids[size_t(p)]) > 0;
}

void Table::readRows(int firstRecNo, int lastRecNo)
{
    if (!active())
        return;
    const int first = std::max(firstRecNo, 1) - 1;
    const int last = std::min(lastRecNo, int(d->ids.size())) - 1;
    if (first > last)
        return;
    // What is read here stays together: a cache about to start over starts
    // over now, not between two blocks of the rows.
    if (d->cache.size() + size_t(last - first + 1 + 2 * FetchBlock) > CacheLimit)
        d->cache.clear();
    for (int p = first; p <= last; ++p)
        if (!d->cache.count(d->ids[size_t(p)]))
            d->fetchAround(p);
}

Bookmark Table::bookmarkAt(int recNo)
{
    if (!active() || recNo < 1 || recNo > int(d->ids.size()))
        return 0;
    return d->ids[size_t(recNo - 1)];
}

const std::vector<Bookmark> &Table::bookmarks() const
{
    static const std::vector<Bookmark> none;
    return active() ? d->ids : none;
}

void Table::disableControls()
{
    ++d->disableCount;
}

void Table::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0) {
        bool data = d->pendingData || d->pendingCurrent;
        d->pendingData = d->pendingCurrent = false;
        if (data)
            emit dataChanged();
    }
}

void Database::afterRollback(Table *except)
{
    for (Table *t : m_tables) {
        // A server gives back the locks taken inside what was rolled back,
        // also at a savepoint: they are taken again at the next write.
        t->d->lockCheckedIn = 0;
        t->d->keyDrawingLockedIn = 0;
        if (t != except)
            t->d->afterRollback();
    }
}

void Database::retakeServerLocks()
{
    // Without waiting: a workstation that took a table for itself while this
    // one was away keeps it.
    for (Table *t : m_tables) {
        Table::Impl &p = *t->d;
        if (p.serverOpenLock)
            p.serverLock(p.serverOpenExclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared",
                         ServerLockKind::OpenLock);
        if (p.serverTableLock)
            p.serverLock("pg_try_advisory_lock", ServerLockKind::TableLock);
    }
}

// ===========================================================================
// batch work

BatchRows::Cell &BatchRows::appendCell()
{
    const size_t i = m_cellCount++;
    if ((i & (BlockSize - 1)) == 0)
        m_blocks.push_back(std::make_unique_for_overwrite<Cell[]>(BlockSize));
    return m_blocks[i >> BlockBits][i & (BlockSize - 1)];
}

qint64 BatchRows::integer(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Int: return c.i;
    case Real: return qint64(c.f);
    case Text: return m_texts[size_t(c.text)].trimmed().toLongLong();
    default: return 0;
    }
}

double BatchRows::real(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Int: return double(c.i);
    case Real: return c.f;
    case Text: return m_texts[size_t(c.text)].trimmed().toDouble();
    default: return 0.0;
    }
}

QString BatchRows::text(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Int: return QString::number(c.i);
    case Real: return QString::number(c.f);
    case Text: return m_texts[size_t(c.text)];
    default: return {};
    }
}

namespace {
const Stmt &stmtOf(const void *p) { return *static_cast<const Stmt *>(p); }
} // namespace

// Columns 0 and 1 of the statement are the identity and the change count.
bool BatchRow::isNull(int column) const
{
    return stmtOf(m_stmt).isNull(column + 2);
}

qint64 BatchRow::integer(int column) const
{
    return stmtOf(m_stmt).integer(column + 2, 0);
}

double BatchRow::real(int column) const
{
    const Stmt &st = stmtOf(m_stmt);
    switch (st.kind(column + 2)) {
    case 'i': return double(st.int64(column + 2));
    case 'f': return st.real(column + 2);
    case 'n': return 0.0;
    default: return text(column).trimmed().toDouble();
    }
}

QString BatchRow::text(int column) const
{
    return stmtOf(m_stmt).text(column + 2);
}

Bookmark BatchRow::bookmark() const
{
    return stmtOf(m_stmt).int64(0);
}

qint64 BatchRow::changeCount() const
{
    return stmtOf(m_stmt).int64(1);
}

void Table::forEachBatchRow(const QStringList &fields, const std::function<void(const BatchRow &)> &row,
                            BatchOrder order) const
{
    requireOpen(*this);
    QStringList columns;
    for (const QString &f : fields)
        columns << quoteIdent(d->def.fields[d->fieldOrThrow(f)].name);
    std::vector<Impl::Binding> bindings;
    const QString sql = "SELECT _rid, _chg" + (columns.isEmpty() ? QString() : ", " + columns.join(", ")) + " FROM "
                        + d->quotedName + d->viewWhere(bindings)
                        + (order == BatchOrder::View ? d->orderBy() : QStringLiteral(" ORDER BY _rid"));
    // A statement of its own, not one of the view's kept ones: `row` may use
    // this table's cursor meanwhile.
    Stmt stmt(*d->db, sql, d->name);
    d->bindAll(stmt, bindings);
    const BatchRow view(&stmt);
    while (stmt.step())
        row(view);
}

void Table::forEachRowWhere(const QList<FilterCondition> &conditions, const QStringList &fields,
                            const std::function<void(const BatchRow &)> &row) const
{
    requireOpen(*this);
    std::vector<int> shape;
    shape.reserve(size_t(fields.size() + 1 + 3 * conditions.size()));
    for (const QString &f : fields)
        shape.push_back(d->fieldOrThrow(f));
    shape.push_back(-1);
    std::vector<Impl::Binding> bindings;
    for (const FilterCondition &c : conditions) {
        const int f = d->fieldOrThrow(c.field);
        const bool compares = Impl::comparesValue(c);
        // What it makes of the text: its comparison, null asked for, or
        // (without a value) null or not null.
        int kind = int(c.op);
        if (!compares && c.op != FilterCondition::IsNull && c.op != FilterCondition::NotNull)
            kind = c.op == FilterCondition::NotEqual ? int(FilterCondition::NotNull) : int(FilterCondition::IsNull);
        shape.push_back(f);
        shape.push_back(kind);
        shape.push_back(c.caseInsensitive ? 1 : 0);
        if (compares)
            bindings.push_back({c.value, d->def.fields[f].type});
    }
    const QString orderBy = d->orderBy();
    Impl::WhereText &text = d->whereTexts[shape];
    if (text.sql.isEmpty() || text.orderBy != orderBy) {
        QStringList columns;
        for (const QString &f : fields)
            columns << quoteIdent(d->def.fields[d->fieldOrThrow(f)].name);
        QStringList conds;
        std::vector<Impl::Binding> made;
        d->conditionParts(conditions, conds, made);
        text = {orderBy, "SELECT _rid, _chg" + (columns.isEmpty() ? QString() : ", " + columns.join(", ")) + " FROM "
                             + d->quotedName + (conds.isEmpty() ? QString() : " WHERE " + conds.join(" AND ")) + orderBy};
    }
    Stmt &stmt = d->query(text.sql);
    Impl::ResetAfter done{stmt};
    d->bindAll(stmt, bindings);
    const BatchRow view(&stmt);
    while (stmt.step())
        row(view);
}

namespace {
// Keys asked in one statement: lists of keys go in steps of powers of two up
// to this, so a few statements serve every length.
constexpr int KeysPerStatement = 256;
} // namespace

void Table::Impl::forEachIn(const QString &column, FieldType type, const QVariantList &keys, const QStringList &fields,
                            const std::function<void(const BatchRow &)> &row)
{
    auto made = std::find_if(inHeads.begin(), inHeads.end(),
                             [&](const InHead &h) { return h.column == column && h.fields == fields; });
    if (made == inHeads.end()) {
        QStringList columns;
        for (const QString &f : fields)
            columns << quoteIdent(def.fields[fieldOrThrow(f)].name);
        inHeads.push_back({column, fields,
                           "SELECT _rid, _chg" + (columns.isEmpty() ? QString() : ", " + columns.join(", ")) + " FROM "
                               + quotedName + " WHERE " + column + " IN (",
                           {}});
        made = inHeads.end() - 1;
    }
    InHead &in = *made;
    for (qsizetype first = 0; first < keys.size(); first += KeysPerStatement) {
        const int n = int(std::min<qsizetype>(KeysPerStatement, keys.size() - first));
        int places = 1;
        while (places < n)
            places *= 2;
        auto sql = in.statements.constFind(places);
        if (sql == in.statements.constEnd())
            sql = in.statements.insert(places, in.head + QStringList(places, QStringLiteral("?")).join(", ") + ")");
        // A null in the list matches nothing: the places left over hold it.
        Stmt &stmt = query(*sql);
        ResetAfter done{stmt};
        for (int i = 0; i < places; ++i) {
            if (i < n)
                stmt.bind(i + 1, keys[first + i], type);
            else
                stmt.bindNull(i + 1);
        }
        const BatchRow view(&stmt);
        while (stmt.step())
            row(view);
    }
}

void Table::forEachRowIn(const QString &key, const QVariantList &values, const QStringList &fields,
                         const std::function<void(const BatchRow &)> &row) const
{
    requireOpen(*this);
    const FieldDef &f = d->def.fields[d->fieldOrThrow(key)];
    d->forEachIn(quoteIdent(f.name), f.type, values, fields, row);
}

std::optional<qint64> Table::greatestValue(const QString &field) const
{
    requireOpen(*this);
    const FieldDef &f = d->def.fields[d->fieldOrThrow(field)];
    Stmt &stmt = d->query("SELECT max(" + quoteIdent(f.name) + ") FROM " + d->quotedName);
    Impl::ResetAfter reset{stmt};
    if (!stmt.step() || stmt.isNull(0))
        return std::nullopt;
    return stmt.int64(0);
}

void Table::forEachRecord(const std::vector<Bookmark> &records, const QStringList &fields,
                          const std::function<void(const BatchRow &)> &row) const
{
    requireOpen(*this);
    QVariantList keys;
    keys.reserve(qsizetype(records.size()));
    for (Bookmark b : records)
        keys << QVariant(qint64(b));
    d->forEachIn(QStringLiteral("_rid"), FieldType::LargeInt, keys, fields, row);
}

ChangeMark Table::changeMark() const
{
    requireOpen(*this);
    ChangeMark mark;
    if (const std::optional<Impl::LogMark> now = d->readLogMark(QString(), {})) {
        mark.seq = d->db->isServer() ? -1 : now->seq;
        mark.schemaVersion = now->schemaVersion;
        mark.snapshot = now->snapshot;
    }
    return mark;
}

std::optional<std::vector<Bookmark>> Table::changesSince(ChangeMark &mark, int limit) const
{
    requireOpen(*this);
    if (mark.empty() || !d->db || d->memoryDb || d->db->isMemory())
        return std::nullopt;
    Impl::LogMark from, to;
    from.seq = mark.seq;
    from.schemaVersion = mark.schemaVersion;
    from.snapshot = mark.snapshot;
    to = from;
    std::vector<qint64> changed;
    try {
        ::ReadTransaction read(*d->db);
        if (!d->changedSince(from, to, changed, limit))
            return std::nullopt;
    } catch (const DatabaseError &) {
        return std::nullopt;   // read whole, which reports what is wrong
    }
    mark.seq = d->db->isServer() ? -1 : to.seq;
    mark.schemaVersion = to.schemaVersion;
    mark.snapshot = to.snapshot;
    return std::vector<Bookmark>(changed.begin(), changed.end());
}

BatchRows Table::readBatch(const QStringList &fields, BatchOrder order) const
{
    BatchRows r;
    r.m_columns = int(fields.size());
    const size_t expected = d->ids.size() + 16;
    r.m_rids.reserve(expected);
    r.m_chg.reserve(expected);
    forEachBatchRow(fields, [&](const BatchRow &row) {
        const Stmt &st = stmtOf(row.m_stmt);
        r.m_rids.push_back(st.int64(0));
        r.m_chg.push_back(st.int64(1));
        for (int c = 0; c < r.m_columns; ++c) {
            BatchRows::Cell &cell = r.appendCell();
            cell.i = 0;
            cell.text = -1;
            switch (st.kind(c + 2)) {
            case 'i':
                cell.kind = BatchRows::Int;
                cell.i = st.int64(c + 2);
                break;
            case 'f':
                cell.kind = BatchRows::Real;
                cell.f = st.real(c + 2);
                break;
            case 't':
                cell.kind = BatchRows::Text;
                cell.text = qint32(r.m_texts.size());
                r.m_texts.push_back(row.text(c));
                break;
            default: cell.kind = BatchRows::Null; break;
            }
        }
        // The texts of the first row tell how many the others hold.
        if (r.m_rids.size() == 1)
            r.m_texts.reserve(r.m_texts.size() * expected);
    }, order);
    return r;
}

struct BatchWrite::Impl
{
    Table &table;
    std::vector<FieldType> types;
    Stmt stmt;
};

BatchWrite::BatchWrite(Table &table, const QStringList &fields)
{
    requireOpen(table);
    Table::Impl &t = *table.d;
    QStringList sets;
    std::vector<FieldType> types;
    for (const QString &f : fields) {
        const FieldDef &def = t.def.fields[t.fieldOrThrow(f)];
        sets << quoteIdent(def.name) + " = ?";
        types.push_back(def.type);
    }
    sets << "_chg = _chg + 1";
    d.reset(new Impl{table, std::move(types),
                     Stmt(*t.db, "UPDATE " + t.quotedName + " SET " + sets.join(", ") + " WHERE _rid = ? AND _chg = ?",
                          t.name)});
}

BatchWrite::~BatchWrite() = default;

void BatchWrite::setInteger(int column, qint64 value)
{
    const FieldType type = d->types.at(size_t(column));
    if (IsIntegerType(type))
        d->stmt.bindInt64(column + 1, value);
    else
        setValue(column, QVariant(value));
}

void BatchWrite::setNull(int column)
{
    d->stmt.bindNull(column + 1);
}

void BatchWrite::setValue(int column, const QVariant &value)
{
    const FieldType type = d->types.at(size_t(column));
    bool ok = true;
    const QVariant converted = convertToType(value, type, &ok);
    if (!ok)
        throw DatabaseError(QString("'%1' ist kein gültiger Wert").arg(value.toString()), d->table.tableName());
    d->stmt.bind(column + 1, converted, type);
}

void BatchWrite::write(Bookmark row, qint64 changeCount)
{
    Table::Impl &t = *d->table.d;
    Database &db = *t.db;
    std::unique_ptr<Transaction> tr;
    if (!db.inTransaction())
        tr.reset(new Transaction(db));
    else
        db.requireLiveTransaction(t.name);
    t.checkNotLockedElsewhere();
    // Values go with the row, written or not: the next one binds its own.
    Table::Impl::ResetAfter done{d->stmt};
    const int n = int(d->types.size());
    d->stmt.bindInt64(n + 1, row);
    d->stmt.bindInt64(n + 2, changeCount);
    d->stmt.run();
    if (d->stmt.changes() == 0)
        throw EngineError(EngineCode::RecordChanged, t.name, "record changed or deleted by another user");
    if (tr)
        tr->commit();
    t.cache.erase(row);
    t.dataMayHaveChanged();
    ++m_written;
}

quint64 Table::dataGeneration() const { return d->generation; }
