#include "platform/ChangeWatch.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/ReadTransaction.h"
#include "platform/Sqlite_p.h"

using px::ChangeLogTable;
using px::Stmt;

std::optional<bool> AnyChangedSince(const std::vector<const Table *> &tables, ChangeMark &mark)
{
    if (tables.empty())
        return false;
    if (mark.empty())
        return std::nullopt;
    Database &db = tables.front()->database();
    if (db.isMemory())
        return std::nullopt;
    for (const Table *t : tables)
        if (!t->active() || &t->database() != &db)
            return std::nullopt;
    // The log names a table as its definition spells it.
    QString names;
    for (size_t i = 0; i < tables.size(); ++i)
        names += i ? QStringLiteral(", lower(?)") : QStringLiteral("lower(?)");
    const QString log = db.schemaRef() + "." + ChangeLogTable;
    try {
        ReadTransaction read(db);
        if (db.isServer()) {
            // As Table::changesSince asks it: the entries of transactions the
            // mark's snapshot could not see, also those still running then.
            Stmt now(db,
                     "SELECT pg_current_snapshot()::text, ((SELECT max(below) FROM " + log
                         + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, EXISTS (SELECT 1 FROM "
                         + log
                         + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND NOT "
                           "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot) AND lower(tbl) IN ("
                         + names + "))::int",
                     tables.front()->tableName());
            for (int b = 1; b <= 3; ++b)
                now.bindText(b, mark.snapshot);
            for (size_t i = 0; i < tables.size(); ++i)
                now.bindText(4 + int(i), tables[i]->tableName());
            if (!now.step() || now.isNull(1) || now.int64(1) != 0)
                return std::nullopt;
            mark.snapshot = now.text(0);
            return now.int64(2) != 0;
        }
        Stmt now(db,
                 "SELECT (SELECT schema_version FROM pragma_schema_version), (SELECT min(seq) FROM " + log
                     + "), (SELECT max(seq) FROM " + log + "), EXISTS (SELECT 1 FROM " + log
                     + " WHERE seq > ? AND lower(tbl) IN (" + names + "))",
                 tables.front()->tableName());
        now.bindInt64(1, mark.seq);
        for (size_t i = 0; i < tables.size(); ++i)
            now.bindText(2 + int(i), tables[i]->tableName());
        // A table made anew (or given its log) changes the schema.
        if (!now.step() || now.int64(0) != mark.schemaVersion)
            return std::nullopt;
        const qint64 newest = now.isNull(2) ? 0 : now.int64(2);
        if (newest < mark.seq)
            return std::nullopt;
        if (newest > mark.seq && now.int64(1) > mark.seq + 1)
            return std::nullopt; // trimmed past the mark
        mark.seq = newest;
        return now.int64(3) != 0;
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}

struct ChangeLogReader::Impl
{
    std::vector<const Table *> tables;
    // The statement of a file, kept for the connection it was made on.
    const Database *madeOn = nullptr;
    sqlite3 *handle = nullptr;
    std::unique_ptr<Stmt> kept, schema;

    // The names' places in a statement: "?, ?, ..." (`lower`: "lower(?),
    // ..."), bound from `first` on by bindNames.
    QString places(bool lower) const
    {
        QString names;
        for (size_t i = 0; i < tables.size(); ++i)
            names += (i ? QStringLiteral(", ") : QString()) + (lower ? QStringLiteral("lower(?)") : QStringLiteral("?"));
        return names;
    }
    void bindNames(Stmt &s, int first) const
    {
        for (size_t i = 0; i < tables.size(); ++i)
            s.bindText(first + int(i), tables[i]->tableName());
    }
    // The table of a log entry, -1 when none of ours (the log spells a
    // table's name as its definition does).
    int tableOf(const QString &name) const
    {
        for (size_t i = 0; i < tables.size(); ++i)
            if (name.compare(tables[i]->tableName(), Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
};

ChangeLogReader::ChangeLogReader(std::vector<const Table *> tables) : d(std::make_unique<Impl>())
{
    d->tables = std::move(tables);
}

ChangeLogReader::~ChangeLogReader() = default;

ChangeMark ChangeLogReader::mark() const
{
    ChangeMark mark;
    for (const Table *t : d->tables) {
        mark = t->changeMark();
        if (mark.empty())
            return ChangeMark();
    }
    return mark;
}

std::optional<std::vector<std::vector<Bookmark>>> ChangeLogReader::changesSince(ChangeMark &mark, int limit)
{
    std::vector<std::vector<Bookmark>> changed(d->tables.size());
    if (d->tables.empty())
        return changed;
    if (mark.empty())
        return std::nullopt;
    Database &db = d->tables.front()->database();
    if (db.isMemory())
        return std::nullopt;
    for (const Table *t : d->tables)
        if (!t->active() || &t->database() != &db)
            return std::nullopt;
    const QString log = db.schemaRef() + "." + ChangeLogTable;
    const QString table = d->tables.front()->tableName();
    // Each entry of one of the tables once; the first row (kind 0) tells
    // where the log stands, whatever place the engine gives it.
    const auto take = [&](Stmt &s, int nameColumn, int ridColumn) {
        const int t = d->tableOf(s.text(nameColumn));
        if (t < 0)
            return true;
        changed[size_t(t)].push_back(Bookmark(s.int64(ridColumn)));
        return int(changed[size_t(t)].size()) <= limit;
    };
    try {
        ReadTransaction read(db);
        if (db.isServer()) {
            // As Table::changesSince asks it: the entries of transactions the
            // mark's snapshot could not see, also those still running then.
            Stmt s(db,
                   "SELECT 0, pg_current_snapshot()::text, ((SELECT max(below) FROM " + log
                       + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, NULL::bigint "
                         "UNION ALL SELECT 1, tbl, NULL::int, rid FROM (SELECT DISTINCT tbl, rid FROM "
                       + log
                       + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND NOT "
                         "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot) AND lower(tbl) IN ("
                       + d->places(true) + ")) x",
                   table);
            for (int b = 1; b <= 3; ++b)
                s.bindText(b, mark.snapshot);
            d->bindNames(s, 4);
            QString snapshot;
            bool head = false;
            while (s.step()) {
                if (s.int64(0) == 0) {
                    if (s.isNull(2) || s.int64(2) != 0)
                        return std::nullopt; // trimmed past the mark
                    snapshot = s.text(1);
                    head = true;
                } else if (!take(s, 1, 3)) {
                    return std::nullopt;
                }
            }
            if (!head)
                return std::nullopt;
            mark.snapshot = snapshot;
            return changed;
        }
        if (!d->kept || d->madeOn != &db || d->handle != db.handle()) {
            d->kept.reset();
            d->schema.reset();
            // The log's table names compare without case (its column's
            // collation). The schema's version by a statement of its own:
            // as a table-valued function it is prepared anew at each run.
            d->kept = std::make_unique<Stmt>(db,
                                             "SELECT 0, NULL, (SELECT min(seq) FROM " + log + "), (SELECT max(seq) FROM "
                                                 + log + ") UNION ALL SELECT DISTINCT 1, tbl, rid, NULL FROM " + log
                                                 + " WHERE seq > ? AND tbl IN (" + d->places(false)
                                                 + ")",
                                             table, true);
            d->schema = std::make_unique<Stmt>(db, "PRAGMA " + db.schemaRef() + ".schema_version", table, true);
            d->madeOn = &db;
            d->handle = db.handle();
        }
        {
            // A table made anew (or given its log) changes the schema.
            Stmt &v = *d->schema;
            const bool same = v.step() && v.int64(0) == mark.schemaVersion;
            v.reset();
            if (!same)
                return std::nullopt;
        }
        Stmt &s = *d->kept;
        struct Reset
        {
            Stmt &s;
            ~Reset() { s.reset(); }
        } reset{s};
        s.bindInt64(1, mark.seq);
        d->bindNames(s, 2);
        std::optional<qint64> oldest, newest;
        bool head = false;
        while (s.step()) {
            if (s.int64(0) == 0) {
                oldest = s.isNull(2) ? std::optional<qint64>() : s.int64(2);
                newest = s.isNull(3) ? 0 : s.int64(3);
                head = true;
            } else if (!take(s, 1, 2)) {
                return std::nullopt;
            }
        }
        if (!head || *newest < mark.seq)
            return std::nullopt;
        if (*newest > mark.seq && oldest.value_or(0) > mark.seq + 1)
            return std::nullopt; // trimmed past the mark
        mark.seq = *newest;
        return changed;
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}
