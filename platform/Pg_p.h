#pragma once

// Internal to the table layer: statements on a PostgreSQL server session,
// shaped like the SQLite ones so the layer above writes its queries once.

#include "platform/TableSchema.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

struct pg_conn;
struct pg_result;

namespace px {

// The statement text with each ? outside quotes replaced by $1, $2, ...
QByteArray numberPlaceholders(const QString &sql, int *count = nullptr);

// Throws the EngineError for a failed result (or a lost session); the result is freed.
[[noreturn]] void throwPg(pg_conn *conn, pg_result *result, const QString &tableName);
// Runs text without parameters (one or more statements); throws on failure.
void pgExec(pg_conn *conn, const QString &sql, const QString &tableName = {});

class PgStmt
{
public:
    PgStmt(pg_conn *conn, const QString &sql, const QString &tableName, bool persistent);
    ~PgStmt();
    PgStmt(const PgStmt &) = delete;
    PgStmt &operator=(const PgStmt &) = delete;

    void reset();
    void bindText(int index, const QByteArray &utf8);
    void bindBytes(int index, const QByteArray &bytes);
    void bindNull(int index);
    bool step();
    qint64 changes() const { return m_changes; }

    bool isNull(int column) const;
    const char *raw(int column) const;
    int length(int column) const;
    // 'i' integer, 'f' real, 't' text, 'b' bytes by the column's server type.
    char kind(int column) const;
    QByteArray bytes(int column) const;

private:
    void execute();
    pg_result *runPlain(const char *const *values, const int *lengths, const int *formats);
    pg_result *runGuarded(const char *const *values, const int *lengths, const int *formats);
    pg_conn *m_conn;
    QByteArray m_sql;
    QByteArray m_name;   // prepared on the server when not empty
    bool m_prepared = false;
    bool m_write = false;
    QString m_table;
    int m_count = 0;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null, m_binary;
    pg_result *m_res = nullptr;
    int m_row = -1;
    int m_rows = 0;
    qint64 m_changes = 0;
};

} // namespace px
