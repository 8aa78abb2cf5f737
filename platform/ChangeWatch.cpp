#include "platform/ChangeWatch.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/ReadTransaction.h"
#include "platform/Sqlite_p.h"

#include <QSet>

using px::ChangeLogTable;
using px::Stmt;

namespace {

// On a server: the sum of the tables' object identities, which is another
// once any of them is made anew (a new table takes a later identity), and
// its names' places, bound from `first` on by bindIdentities.
QString identitiesSql(size_t tables)
{
    QString sum;
    for (size_t i = 0; i < tables; ++i)
        sum += (i ? QStringLiteral(" + ") : QString()) + QStringLiteral("to_regclass(?)::oid::bigint");
    return "(" + sum + ")";
}

void bindIdentities(Stmt &s, int first, const std::vector<const Table *> &tables)
{
    for (size_t i = 0; i < tables.size(); ++i)
        s.bindText(first + int(i),
                   tables[i]->database().schemaRef() + "." + px::quoteIdent(tables[i]->definition().name));
}

} // namespace

ChangeMark TablesMark(const std::vector<const Table *> &tables)
{
    ChangeMark mark;
    qint64 identities = 0;
    for (const Table *t : tables) {
        mark = t->changeMark();
        if (mark.empty())
            return ChangeMark();
        identities += mark.schemaVersion;
    }
    // On a file every table's mark holds the file's schema version.
    if (!tables.empty() && tables.front()->database().isServer())
        mark.schemaVersion = identities;
    return mark;
}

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
                         + names + "))::int, " + identitiesSql(tables.size()),
                     tables.front()->tableName());
            for (int b = 1; b <= 3; ++b)
                now.bindText(b, mark.snapshot);
            for (size_t i = 0; i < tables.size(); ++i)
                now.bindText(4 + int(i), tables[i]->tableName());
            bindIdentities(now, 4 + int(tables.size()), tables);
            // A table made anew: its records are not those read.
            if (!now.step() || now.isNull(1) || now.int64(1) != 0 || now.isNull(3)
                || now.int64(3) != mark.schemaVersion)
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
    // The statement of a file, kept for the connection it was made on: only
    // the mark is bound at each look.
    const Database *madeOn = nullptr;
    sqlite3 *handle = nullptr;
    std::unique_ptr<Stmt> kept, schema;
    // The schema's version the kept statement was last run against (-1 when
    // not known), and how often the engine had prepared it anew by then: it
    // does so on the first run after any change of the schema, so a look
    // whose mark holds that version needs no statement of its own to ask.
    qint64 schemaSeen = -1;
    int reprepared = 0;

    // The names' places in a server's statement: "lower(?), lower(?), ...",
    // bound from `first` on by bindNames.
    QString places() const
    {
        QString names;
        for (size_t i = 0; i < tables.size(); ++i)
            names += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("lower(?)");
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
    return TablesMark(d->tables);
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
    std::vector<QSet<qint64>> seen(d->tables.size());
    const auto take = [&](Stmt &s, int nameColumn, int ridColumn) {
        const int t = d->tableOf(s.text(nameColumn));
        if (t < 0)
            return true;
        const qint64 rid = s.int64(ridColumn);
        if (seen[size_t(t)].contains(rid))
            return true;
        seen[size_t(t)].insert(rid);
        changed[size_t(t)].push_back(Bookmark(rid));
        return int(changed[size_t(t)].size()) <= limit;
    };
    try {
        ReadTransaction read(db);
        if (db.isServer()) {
            // As Table::changesSince asks it: the entries of transactions the
            // mark's snapshot could not see, also those still running then.
            Stmt s(db,
                   "SELECT 0, pg_current_snapshot()::text, ((SELECT max(below) FROM " + log
                       + "_trimmed) > pg_snapshot_xmin(?::pg_snapshot)::text::bigint)::int, "
                       + identitiesSql(d->tables.size())
                       + " UNION ALL SELECT 1, tbl, NULL::int, rid FROM (SELECT DISTINCT tbl, rid FROM " + log
                       + " WHERE xid >= pg_snapshot_xmin(?::pg_snapshot)::text::bigint AND NOT "
                         "pg_visible_in_snapshot(xid::text::xid8, ?::pg_snapshot) AND lower(tbl) IN ("
                       + d->places() + ")) x",
                   table);
            s.bindText(1, mark.snapshot);
            bindIdentities(s, 2, d->tables);
            const int after = 2 + int(d->tables.size());
            s.bindText(after, mark.snapshot);
            s.bindText(after + 1, mark.snapshot);
            d->bindNames(s, after + 2);
            QString snapshot;
            bool head = false;
            while (s.step()) {
                if (s.int64(0) == 0) {
                    if (s.isNull(2) || s.int64(2) != 0)
                        return std::nullopt; // trimmed past the mark
                    if (s.isNull(3) || s.int64(3) != mark.schemaVersion)
                        return std::nullopt; // a table made anew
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
            // Every entry since the mark, as the log holds them: few between
            // two looks, and sorted out here (a record written twice, other
            // tables) more cheaply than by the engine. The schema's version
            // by a statement of its own: as a table-valued function it is
            // prepared anew at each run.
            d->kept = std::make_unique<Stmt>(db,
                                             "SELECT 0, NULL, (SELECT min(seq) FROM " + log + "), (SELECT max(seq) FROM "
                                                 + log + ") UNION ALL SELECT 1, tbl, rid, NULL FROM " + log
                                                 + " WHERE seq > ?",
                                             table, true);
            d->schema = std::make_unique<Stmt>(db, "PRAGMA " + db.schemaRef() + ".schema_version", table, true);
            d->madeOn = &db;
            d->handle = db.handle();
            d->schemaSeen = -1;
            d->reprepared = sqlite3_stmt_status(d->kept->get(), SQLITE_STMTSTATUS_REPREPARE, 0);
        }
        // A table made anew (or given its log) changes the schema. Asked
        // when the mark rests on another version than the statement last
        // saw; otherwise the statement's run tells below.
        bool asked = false;
        if (mark.schemaVersion != d->schemaSeen) {
            Stmt &v = *d->schema;
            d->schemaSeen = v.step() ? v.int64(0) : -1;
            v.reset();
            if (d->schemaSeen != mark.schemaVersion)
                return std::nullopt;
            asked = true;
        }
        Stmt &s = *d->kept;
        struct Reset
        {
            Stmt &s;
            ~Reset() { s.reset(); }
        } reset{s};
        s.bindInt64(1, mark.seq);
        std::optional<qint64> oldest, newest;
        bool head = false;
        bool first = true;
        while (s.step()) {
            if (first) {
                first = false;
                const int now = sqlite3_stmt_status(s.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
                if (now != d->reprepared) {
                    // The schema changed since the statement last ran: to
                    // the mark's version when just asked, else unknown.
                    d->reprepared = now;
                    if (!asked) {
                        d->schemaSeen = -1;
                        return std::nullopt;
                    }
                }
            }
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
