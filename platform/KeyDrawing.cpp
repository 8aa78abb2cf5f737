#include "platform/KeyDrawing.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Pg_p.h"
#include "platform/Sqlite_p.h"
#include "platform/Table.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace px;

namespace {

struct KeyColumn
{
    QString table;    // as stored
    QString column;   // as stored
    qint64 greatest;  // the greatest key the field holds
};

qint64 greatestValue(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt: return std::numeric_limits<qint16>::max();
    case FieldType::Word: return std::numeric_limits<quint16>::max();
    default: return std::numeric_limits<qint32>::max();   // what a drawn key is handed out as
    }
}

KeyColumn keyColumn(Table &table, const QString &field)
{
    if (!table.active())
        throw DatabaseError("Tabelle nicht geöffnet", table.tableName());
    const TableDef &def = table.definition();
    for (const FieldDef &f : def.fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return {def.name, f.name, greatestValue(f.type)};
    throw DatabaseError(QString("Feld '%1' nicht gefunden").arg(field), def.name);
}

// A key above what the field holds would be stored as another number (or
// refused by the engine at every try): no new record can have one.
int checkedKey(qint64 key, const KeyColumn &column)
{
    if (key > column.greatest)
        throw DatabaseError(QString("Keine neue Nummer mehr frei: Die Nummern im Feld %1 der Tabelle %2 sind bis zur "
                                    "größten möglichen Nummer %3 vergeben. Es kann kein weiterer Eintrag angelegt werden.")
                                .arg(column.column, column.table)
                                .arg(column.greatest),
                            column.table);
    return int(key);
}

// Keys written without the counter (a copied or restored table) lie above
// it: the counter moves on past `target`, only ever forward. nextval never
// hands out a number twice, whoever draws at the same time, so a short way
// is walked with it. A long way is taken in one step: between the reading
// of the counter and its setting, inside this one statement, the others
// would have to draw more numbers than the way is long to pass the target,
// which a long way (a restored table, a number near the end of the range)
// rules out; and walking it would take a statement as long as the way.
void moveCounterPast(Database &db, const QString &sequence, qint64 drawn, qint64 target, const QString &name)
{
    constexpr qint64 ShortWay = 10000;
    if (target - drawn <= ShortWay) {
        Stmt walk(db, "SELECT max(nextval(to_regclass(?::text))) FROM generate_series(1::bigint, ?::bigint)", name);
        walk.bindText(1, sequence);
        walk.bindInt64(2, target - drawn);
        walk.run();
        return;
    }
    Stmt jump(db, "SELECT setval(to_regclass(?::text), ?::bigint) FROM " + sequence + " WHERE last_value < ?::bigint",
              name);
    jump.bindText(1, sequence);
    jump.bindInt64(2, target);
    jump.bindInt64(3, target);
    jump.run();
}

// The counter `sequence` brought up to the greatest key the column holds.
// Taken when the table's keys were written without it (a restore, a copy)
// or the counter was made for keys already there, before anybody draws: a
// draw then never has to move it a long way (which would be a write inside
// the drawing transaction of its own that takes no id).
void catchUpCounter(Database &db, const QString &sequence, const QString &tableRef, const QString &column,
                    const QString &name)
{
    Stmt read(db,
              "SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END, (SELECT max(" + quoteIdent(column)
                  + ") FROM " + tableRef + ") FROM " + sequence,
              name);
    if (!read.step() || read.isNull(1))
        return;
    const qint64 drawn = read.int64(0), greatest = read.int64(1);
    read.reset();
    if (greatest > drawn)
        moveCounterPast(db, sequence, drawn, greatest, name);
}

QString counterName(const QString &schema, const QString &table, const QString &column)
{
    return schema + "." + quoteIdent(table + "$" + column + "$key");
}

QString counterName(const Database &db, const KeyColumn &key)
{
    return counterName(db.schemaRef(), key.table, key.column);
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
    if (!counterExists(db, counter, key.table)) {
        try {
            db.exec("CREATE SEQUENCE IF NOT EXISTS " + counter + " AS bigint", key.table);
        } catch (const DatabaseError &) {
            // Another workstation made it at the same moment.
            if (!counterExists(db, counter, key.table))
                throw;
        }
    }
    catchUpCounter(db, counter, db.schemaRef() + "." + quoteIdent(key.table), key.column, key.table);
}

void CatchUpKeyCounters(Database &db, const QString &schema, const TableDef &def, const QString &tableName)
{
    if (!db.isServer())
        return;
    // The table's counters are named after it and the field: "table$field$key".
    Stmt list(db,
              "SELECT c.relname FROM pg_class c WHERE c.relkind = 'S' AND c.relnamespace = to_regnamespace(?::text)::oid",
              tableName);
    list.bindText(1, schema);
    const QString head = tableName + "$", tail = QStringLiteral("$key");
    std::vector<std::pair<QString, QString>> counters;   // name, field
    while (list.step()) {
        const QString name = list.text(0);
        if (!name.startsWith(head, Qt::CaseInsensitive) || !name.endsWith(tail) || name.size() <= head.size() + tail.size())
            continue;
        const QString field = name.mid(head.size(), name.size() - head.size() - tail.size());
        for (const FieldDef &f : def.fields)
            if (f.name.compare(field, Qt::CaseInsensitive) == 0 && IsIntegerType(f.type))
                counters.emplace_back(name, f.name);
    }
    list.reset();
    for (const auto &[name, field] : counters)
        catchUpCounter(db, schema + "." + quoteIdent(name), schema + "." + quoteIdent(tableName), field, tableName);
}

int DrawKey(Table &table, const QString &field, int minimum)
{
    const KeyColumn key = keyColumn(table, field);
    Database &db = table.database();
    if (!db.isServer()) {
        const qint64 top = table.greatestValue(key.column).value_or(0);
        return checkedKey(std::max<qint64>(top + 1, minimum), key);
    }
    const QString name = key.table;
    const QString greatest = "SELECT max(" + quoteIdent(key.column) + ") FROM " + quoteIdent(name);
    // The counter is a sequence of the server: nextval never waits for
    // another transaction and never gives a number twice. Keys written
    // without it are caught up by moving the counter past them.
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
                return checkedKey(drawn, key);
            moveCounterPast(db, sequence, drawn, target, name);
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
