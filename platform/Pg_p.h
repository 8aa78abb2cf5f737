#pragma once

// Internal to the table layer: statements on a PostgreSQL server session,
// shaped like the SQLite ones so the layer above writes its queries once.

#include "platform/TableSchema.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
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
//
// What the session is at any moment lives here: ready, owing the answer to
// a statement it gave up waiting for, inside a transaction a statement here
// began (transactionHeld) or one it gave up, or lost. A statement ends done,
// refused (it threw and wrote nothing), not known (a COMMIT or a write
// outside a transaction that went out and whose answer was given up or
// lost: EngineCode::NotKnown, it may be on the server) or lost (the session
// is gone before anything went out: EngineCode::DriveNotReady).
class PgSession
{
public:
    // ownsConnection: the connection is closed with the session (a session
    // opened for one question); else its owner closes it after the session.
    explicit PgSession(pg_conn *conn, bool ownsConnection = false);
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;
    pg_conn *conn() const { return m_conn; }
    // It gave up waiting for an answer that has not been read since.
    bool owesAnswer() const { return m_owedHeardAt >= 0; }
    // Counts what was sent to the server on it: a statement that failed
    // after the count moved went out.
    quint64 sent() const { return m_sent; }
    void noteSent() { ++m_sent; }
    // Counts new sessions: what was prepared on an earlier one is gone.
    quint64 generation() const { return m_generation; }
    // A transaction begun and not yet ended, as far as the session last saw.
    bool transactionOpen() const { return m_transactionOpen; }
    // One of them that a statement here began and nobody has ended: not one
    // whose BEGIN, or a statement outside any, was given up unanswered.
    bool transactionHeld() const { return m_transactionOpen && m_ownedTransaction; }
    // Runs what must follow a new session (locks the old one held, taken
    // again). Its failures do not fail the statement that found the loss.
    std::function<void()> onRenewed;

    // Runs `statement` (which throws the EngineError of its failure) by the
    // rules above; `repeatable`: it may run again when the session was lost
    // in the middle of it (a read, a lock, a BEGIN).
    void run(bool repeatable, const std::function<void()> &statement);
    // The same for a statement that decides what is stored (`decides`: a
    // COMMIT, a write outside a transaction): when it went out and its
    // answer was given up or lost, it fails as EngineCode::NotKnown.
    void runDeciding(bool repeatable, bool decides, const QString &tableName,
                     const std::function<void()> &statement);
    // Ends the open transaction with COMMIT or ROLLBACK; nothing of it
    // throws (on a lost session there is nothing left to end).
    void end(const char *sql);
    // The statements of the open transaction that changed rows inside a
    // savepoint of their own (PgStmt's inserts, updates and deletes): each
    // took an id of its own, which the server forgets as running once the
    // savepoint is released. A counter moved (setval) is none of them.
    int writtenSavepoints() const { return m_writtenSavepoints; }
    void noteWrittenSavepoint() { ++m_writtenSavepoints; }

    // Waiting for an answer given up at heardAt (ms of a steady clock, when
    // the session last heard from the server), or nothing owed any more.
    void noteOwed(qint64 heardAt);
    void forgetOwed();
    qint64 owedHeardAt() const { return m_owedHeardAt; }
    // The first of this thread's sessions that owe an answer, and the next.
    static PgSession *firstOwing();
    PgSession *nextOwing() const { return m_nextOwing; }

private:
    void renew();
    void noteState();
    // Reads an answer the session owes; a transaction the server then holds
    // that nobody here holds any more (begun or left behind by a statement
    // given up) is rolled back. Throws LockFailed while the answer is owed.
    void settle();
    pg_conn *m_conn;
    bool m_ownsConnection = false;
    qint64 m_owedHeardAt = -1;
    quint64 m_sent = 0;
    // This thread's sessions that owe an answer, linked through themselves:
    // a session destroyed leaves the list with nothing of it left behind.
    PgSession *m_prevOwing = nullptr;
    PgSession *m_nextOwing = nullptr;
    qint64 m_failedAt = -1;   // when the last slow attempt at a new session failed (ms of a steady clock)
    quint64 m_generation = 0;
    bool m_transactionOpen = false;
    bool m_ownedTransaction = false;   // one begun by a statement here and not yet ended (end(), a COMMIT)
    bool m_renewing = false;
    int m_writtenSavepoints = 0;
};

// Every wait of a session for the server is bounded. A server that sends
// nothing for AnswerSilenceMs while an answer is due is asked whether it
// answers at all, by a new session that must get an answer within
// LivenessMs: a server that answers it, a refusal included (no free
// session, starting up), is only busy (a long statement, a lock another
// holds, its processes slow) and is waited for further, up to BusyLimitMs
// in all: then the wait is given up as at the end of a patience (below),
// the session kept, never cut while the server answers new sessions; one
// that does not answer (a network that swallows packets, a
// server PC without power, a server stopped in its tracks) has gone
// silent, and the session is cut as if the server had closed it. The
// kernel's keepalives and user timeout bound the same on the wire
// (connectTo), where a statement is not waiting.
//
// A thread that may not wait long waits for an answer no longer than its
// patience for another's lock (LockWaitLimit::patience: a limit that
// stands; on the window's thread without one, the table layer's own wait)
// and AnswerGraceMs for the way to the server and back, counted from the
// session's last byte (an answer that keeps coming, a long list, is not
// cut): then the statement is cancelled on the server and fails with
// EngineCode::LockFailed (detail ServerSlowDetail), as behind another's
// lock. The session is kept; it owes the answer, which its next statement
// reads first (waiting no longer than that patience then, and failing the
// same way while it does not come). Other threads without a limit wait by
// the rules above alone.
constexpr int AnswerSilenceMs = 2000;
constexpr int LivenessMs = 1500;
constexpr int BusyLimitMs = 60000;
constexpr int AnswerGraceMs = 500;

// This thread's waits for an answer end once *ended is set (from any
// thread), the session cut as a silent server's but without saying the
// server silent: the program's end does not wait for a look out on a
// stalled server. nullptr: no such end.
void endWaitsWhen(const std::atomic<bool> *ended);

// Until the answer to what was sent can be read without waiting
// (PQisBusy false): at once, after the session was cut by the rule above,
// or not at all when the thread's patience ran out (the session owes the answer then).
void awaitAnswer(PgSession &session);
// Reads what the session owes, waiting no longer than the thread's
// patience; true when nothing is owed any more (read, or the session lost).
bool settleOwed(PgSession &session);
// PQexec, PQexecParams, PQexecPrepared and PQprepare with that bound: the
// last result (nullptr when nothing could be sent or its answer was given
// up; PQerrorMessage says why).
pg_result *execBounded(PgSession &session, const char *sql);
pg_result *execParamsBounded(PgSession &session, const char *sql, int count, const char *const *values,
                             const int *lengths, const int *formats, int resultFormat = 0);
pg_result *execPreparedBounded(PgSession &session, const char *name, int count, const char *const *values,
                               const int *lengths, const int *formats);
pg_result *prepareBounded(PgSession &session, const char *name, const char *sql);

// Whether a session of this program found the server silent (above, or a
// new session that did not get ready in its time) and no session was opened
// since. While it was, no session asks the server again on its own: the
// program's server status probes for it in the background (ServerStatus)
// and every session tries again once a probe got through.
bool serverFoundSilent();
void noteServerSilent(bool silent);
// Whether the server of the program's settings answers a new session within
// ms (Database.cpp): any word of it counts, a refused login or session
// too; only a new session that hears nothing is one of a silent server.
// Nothing of it is reported anywhere.
bool serverAnswersWithin(int ms);
// The server's code (SQLSTATE) in the client library's verbose message;
// empty when the server said none (it did not answer).
QByteArray serverCodeIn(const QString &verboseMessage);

// The client library's verbose message of a failed login (or statement) in
// the words of its default verbosity: without the codes and the server's
// source lines (in any language), each line once; of several tries (with
// and without encryption) the first one's answer alone.
QString plainDetail(const QString &verbose);

// Completes a session begun by PQconnectStartParams (reset: opens the
// session of conn anew, as PQreset does) within timeoutMs. False, the reason
// in detail, when it did not get ready; a server that answered and refused
// the login throws ServerLoginRefused (passwordGiven: the program sent one
// of its own). A session that is not ready in time counts as a silent server.
bool finishConnecting(pg_conn *conn, bool reset, int timeoutMs, bool passwordGiven, QString *detail);

// The statement text with each ? outside quotes replaced by $1, $2, ...
QByteArray numberPlaceholders(const QString &sql, int *count = nullptr);

// Throws the EngineError for a failed result (or a lost session); the result is freed.
[[noreturn]] void throwPg(PgSession &session, pg_result *result, const QString &tableName);
// Runs text without parameters (one or more statements) on the session as
// it is; throws on failure.
void pgExecOnce(PgSession &session, const QString &sql, const QString &tableName = {});
// The same, the session opened anew when it was lost (PgSession::run). A
// COMMIT that went out and whose answer was given up or lost, and a write
// outside a transaction likewise, throw EngineCode::NotKnown.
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
    bool m_commit = false;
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
