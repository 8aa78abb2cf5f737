#include "platform/KeyDrawing.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Pg_p.h"
#include "platform/Sqlite_p.h"
#include "platform/Table.h"

#include <algorithm>

using namespace px;

namespace {

struct KeyColumn
{
    QString table;    // as stored
    QString column;   // as stored
};

KeyColumn keyColumn(Table &table, const QString &field)
{
    if (!table.active())
        throw DatabaseError("Tabelle nicht geöffnet", table.tableName());
    const TableDef &def = table.definition();
    for (const FieldDef &f : def.fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return {def.name, f.name};
    throw DatabaseError(QString("Feld '%1' nicht gefunden").arg(field), def.name);
}

QString counterName(const Database &db, const KeyColumn &key)
{
    return db.schemaRef() + "." + quoteIdent(key.table + "$" + key.column + "$key");
}

bool counterExists(Database &db, const QString &counter, const QString &table)
{
    Stmt find(db, "SELECT (to_regclass(?::text) IS NOT NULL)::int", table);
    find.bindText(1, counter);
    return find.step() && find.int64(0) != 0;
}

} // namespace

void PrepareKeyDrawing(Table &table, const QString &field)
{
    const KeyColumn key = keyColumn(table, field);
    Database &db = table.database();
    if (!db.isServer() || db.inTransaction())
        return;
    const QString counter = counterName(db, key);
    if (counterExists(db, counter, key.table))
        return;
    try {
        db.exec("CREATE SEQUENCE IF NOT EXISTS " + counter + " AS bigint", key.table);
    } catch (const DatabaseError &) {
        // Another workstation made it at the same moment.
        if (!counterExists(db, counter, key.table))
            throw;
    }
}

int DrawKey(Table &table, const QString &field, int minimum)
{
    const KeyColumn key = keyColumn(table, field);
    Database &db = table.database();
    const QString name = key.table;
    const QString greatest = "SELECT max(" + quoteIdent(key.column) + ") FROM " + quoteIdent(name);
    if (!db.isServer()) {
        Stmt stmt(db, greatest, name);
        const qint64 top = stmt.step() && !stmt.isNull(0) ? stmt.int64(0) : 0;
        return int(std::max<qint64>(top + 1, minimum));
    }
    // The counter is a sequence of the server: nextval never waits for
    // another transaction and never gives a number twice. Keys written
    // without it (a copied or restored table) are caught up by moving the
    // counter on past them, only ever forward.
    const QString sequence = counterName(db, key);
    for (int attempt = 0;; ++attempt) {
        // nextval of no counter (to_regclass answers null) is null, not a
        // failure that would take the caller's transaction back.
        Stmt draw(db, "SELECT nextval(to_regclass(?::text)), (" + greatest + ")", name);
        draw.bindText(1, sequence);
        if (!draw.step())
            throw DatabaseError("no key drawn", name);
        if (!draw.isNull(0)) {
            const qint64 drawn = draw.int64(0);
            const qint64 target = std::max<qint64>(draw.isNull(1) ? 0 : draw.int64(1), qint64(minimum) - 1);
            if (drawn > target)
                return int(drawn);
            Stmt skip(db, "SELECT max(nextval(to_regclass(?::text))) FROM generate_series(1::bigint, ?::bigint)", name);
            skip.bindText(1, sequence);
            skip.bindInt64(2, target - drawn);
            skip.run();
            continue;
        }
        if (attempt >= 3)
            throw DatabaseError("Der Schlüsselzähler kann nicht angelegt werden", name);
        // No counter yet. Made inside a savepoint: a workstation making it at
        // the same moment makes this statement fail, and the caller's
        // transaction must live on; the counter is there either way then.
        const bool inTransaction = db.inTransaction();
        if (inTransaction)
            db.exec("SAVEPOINT pxkey", name);
        try {
            db.exec("CREATE SEQUENCE IF NOT EXISTS " + sequence + " AS bigint", name);
            if (inTransaction)
                db.exec("RELEASE SAVEPOINT pxkey", name);
        } catch (const DatabaseError &) {
            if (!inTransaction)
                continue;
            db.exec("ROLLBACK TO SAVEPOINT pxkey", name);
            db.exec("RELEASE SAVEPOINT pxkey", name);
        }
    }
}
