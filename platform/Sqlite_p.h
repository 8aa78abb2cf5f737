#pragma once

// Internal to the table layer: a thin wrapper over prepared SQLite statements.

#include "platform/DbError.h"
#include "platform/TableSchema.h"

#include <QString>
#include <QStringList>
#include <QDateTime>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <vector>

class Database;

namespace px {

class PgStmt;

// "name" with inner quotes doubled: identifiers in statements built by the
// layer itself (names come from table definitions, never from input).
QString quoteIdent(const QString &name);
// Collation of a text field in a table of that sort order.
QString collationName(int localeId, bool caseInsensitive);
// The table in every database file that holds each table's definition, sort
// order and engine version: the layer's catalogue of its tables.
inline constexpr char MetaTable[] = "_pxtables";
// The change log of every database: the records each write touched, by table.
inline constexpr char ChangeLogTable[] = "_pxchanges";
// What gives a table its entries in the change log (and makes the log where
// it is missing); statements that may run again.
QStringList changeLogStatements(const QString &schema, const QString &tableName, bool server);
// On the server: the byte-string key of a text expression that sorts as the
// German collations do (GermanSortKeyFunctionsSql), public.pxsort_cs/_ci.
QString serverSortKey(const QString &expression, bool caseInsensitive);
// On the server: where null sorts in an order, so it sorts as in the file
// engine (below every value): " NULLS FIRST" ascending, " NULLS LAST" descending.
inline QString serverNullsOrder(bool descending) { return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"); }

[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &tableName);

class Stmt
{
public:
    Stmt();
    Stmt(sqlite3 *db, const QString &sql, const QString &tableName, bool persistent = false);
    // On the database's own engine: SQLite or a server session.
    Stmt(const Database &db, const QString &sql, const QString &tableName, bool persistent = false);
    ~Stmt();
    Stmt(Stmt &&other) noexcept;
    Stmt &operator=(Stmt &&other) noexcept;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool valid() const { return m_stmt != nullptr || m_pg != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    void reset();
    // Binds converted to the field type; an invalid QVariant binds NULL. 1-based.
    void bind(int index, const QVariant &value, FieldType type);
    void bindInt64(int index, qint64 value);
    void bindText(int index, const QString &value);
    void bindNull(int index);
    // true while a row is there; throws on failure.
    bool step();
    // Runs a statement without rows to its end.
    void run();

    qint64 int64(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    // 'n' null, 'i' integer, 'f' real, 't' text, 'b' bytes.
    char kind(int column) const;
    // The column as a whole number: `none` for null, a real cut, a text read
    // as a number (0 when it is none). One call for what batch reads ask of
    // every cell.
    qint64 integer(int column, qint64 none) const;
    // Records the last run wrote or deleted.
    qint64 changes() const;
    QString text(int column) const;
    QVariant value(int column, FieldType type) const;
    // Columns first.. of the current row, one per type, appended to `out`.
    void appendValues(int first, const std::vector<FieldType> &types, std::vector<QVariant> &out) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
    std::unique_ptr<PgStmt> m_pg;
};

// The value converted to what a field of that type holds; invalid stays invalid.
QVariant convertToType(const QVariant &value, FieldType type, bool *ok = nullptr);

} // namespace px

namespace px {
double DateTimeToDays(const QDateTime &dt);
QDateTime DaysToDateTime(double days);
} // namespace px
