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
