#pragma once

// Internal to the table layer: statements on a PostgreSQL server session,
// shaped like the SQLite ones so the layer above writes its queries once.

#include "platform/TableSchema.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace px {

// One session with the server, as a Database holds it. A session that was
// lost (the server stopped or restarted, the network gone) is opened anew
// before the next statement outside a transaction, or when a statement that
// only reads finds it lost on the way (once: a second loss is the caller's
// error). A transaction the session was lost in is not carried over to a new
// one: its statements fail until its owner ends it, and the next one starts
// on a new session.
class PgSession
{
public:
    explicit PgSession(pg_conn *conn) : m_conn(conn) {}
    pg_conn *conn() const { return m_conn; }
    // Counts new sessions: what was prepared on an earlier one is gone.
    quint64 generation() const { return m_generation; }
    // A transaction begun and not yet ended, as far as the session last saw.
    bool transactionOpen() const { return m_transactionOpen; }
    // Runs what must follow a new session (locks the old one held, taken
    // again). Its failures do not fail the statement that found the loss.
    std::function<void()> onRenewed;

    // Runs `statement` (which throws the EngineError of its failure) by the
    // rules above; `repeatable`: it may run again when the session was lost
    // in the middle of it (a read, a lock, a BEGIN).
    void run(bool repeatable, const std::function<void()> &statement);
    // Ends the open transaction with COMMIT or ROLLBACK; nothing of it
    // throws (on a lost session there is nothing left to end).
    void end(const char *sql);
    // The statements of the open transaction that changed rows inside a
    // savepoint of their own (PgStmt's inserts, updates and deletes): each
    // took an id of its own, which the server forgets as running once the
    // savepoint is released. A counter moved (setval) is none of them.
    int writtenSavepoints() const { return m_writtenSavepoints; }
    void noteWrittenSavepoint() { ++m_writtenSavepoints; }

private:
    void renew();
    void noteState();
    pg_conn *m_conn;
    qint64 m_failedAt = -1;   // when the last slow attempt at a new session failed (ms of a steady clock)
    quint64 m_generation = 0;
    bool m_transactionOpen = false;
    bool m_renewing = false;
    int m_writtenSavepoints = 0;
};

// The statement text with each ? outside quotes replaced by $1, $2, ...
QByteArray numberPlaceholders(const QString &sql, int *count = nullptr);

// Throws the EngineError for a failed result (or a lost session); the result is freed.
[[noreturn]] void throwPg(pg_conn *conn, pg_result *result, const QString &tableName);
// Runs text without parameters (one or more statements); throws on failure.
void pgExec(pg_conn *conn, const QString &sql, const QString &tableName = {});
// The same on a session, opened anew when it was lost (PgSession).
void pgExec(PgSession &session, const QString &sql, const QString &tableName = {});

class PgStmt
{
public:
    PgStmt(PgSession &session, const QString &sql, const QString &tableName, bool persistent);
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
    PgSession &m_session;
    pg_conn *m_conn;
    quint64 m_generation = 0;   // the session's when this was prepared
    QByteArray m_sql;
    QByteArray m_name;   // prepared on the server when not empty
    bool m_prepared = false;
    bool m_write = false;
    bool m_takesId = false;   // a write whose changed rows take its savepoint an id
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
