#include "platform/Pg_p.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/LockWait.h"
#include "platform/PgApi_p.h"
#include "platform/ServerAnswer.h"
#include "platform/ServerStatus.h"
#include "platform/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <unordered_map>

namespace px {

const PqApi &libpq()
{
    // The soname's number is the library's interface, unchanged for decades.
    static PqApi api;
    static QString error;
    static const LibrarySymbol symbols[] = {
#define PX_PQ_SLOT(f) {#f, reinterpret_cast<void **>(&api.f)},
        PX_PQ_FUNCTIONS(PX_PQ_SLOT)
#undef PX_PQ_SLOT
    };
    static const bool loaded = OpenSharedLibrary("libpq.so.5", symbols, &error);
    if (!loaded)
        throw EngineError(EngineCode::DriveNotReady, QString(), error);
    return api;
}

QByteArray numberPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    if (count)
        *count = n;
    return out.toUtf8();
}

namespace {

int engineCodeForState(const QByteArray &state)
{
    if (state == "23502")
        return 20000 + 19;   // a required field left empty, as the file engine numbers it
    // A trigger's refusal (RAISE EXCEPTION) is a rule of the database, as
    // a constraint is: the file engine reports both alike.
    if (state.startsWith("23") || state == "P0001")
        return EngineCode::KeyViolation;
    if (state == "40P01" || state == "55P03" || state == "40001" || state == "57014")
        return EngineCode::LockFailed;
    if (state == "42P01" || state == "3F000" || state == "3D000")
        return EngineCode::FileNotFound;
    if (state == "53100")
        return EngineCode::WriteError;
    if (state == "53200")
        return EngineCode::OutOfMemory;
    if (state.startsWith("08") || state.startsWith("57P"))
        return EngineCode::DriveNotReady;
    if (state == "42501" || state == "28000" || state == "28P01")
        return EngineCode::LockedByOther2;
    if (state == "XX001")
        return EngineCode::CorruptFile;
    if (state == "XX002")
        return EngineCode::CorruptIndex;
    return 20000 + 1;
}

bool startsWithOneOf(const QString &sql, std::initializer_list<const char *> heads)
{
    for (const char *h : heads)
        if (sql.startsWith(QLatin1String(h), Qt::CaseInsensitive))
            return true;
    return false;
}

// Ends a transaction with what it wrote.
bool isCommit(const QString &sql) { return startsWithOneOf(sql.trimmed(), {"COMMIT", "END"}); }

bool isWrite(const QString &sql)
{
    return startsWithOneOf(sql, {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "SELECT setval"});
}

// A statement that takes an id of its own for the savepoint it runs in
// whenever it changes a row: it marks the rows with that id. Moving a
// counter (setval) marks nothing: at most it gives the transaction its own
// id, which the transaction shows anyway.
bool takesIdWhenWriting(const QString &sql)
{
    return startsWithOneOf(sql, {"INSERT", "UPDATE", "DELETE"});
}

std::atomic<int> statementCounter{0};

// A server that let an attempt wait long (no answer at all: the network is
// gone) is not asked again sooner than this: a window refreshing its tables
// one after the other (each a statement) would else wait the connect timeout
// once per table. A refusal comes at once and costs nothing to repeat.
constexpr qint64 RenewPauseMs = 3000;
constexpr qint64 SlowAttemptMs = 500;
// A session opened anew while work waits for it gets ready within this or
// counts as one of a silent server.
constexpr int RenewTimeoutMs = 3000;
// How long a silent server is left to the server status's probe before a
// session tries it again itself (a program whose probe does not run).
constexpr qint64 SilentHoldMs = 20000;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace {

std::atomic<qint64> silentSince{-1}; // ms of a steady clock; -1: not silent

// The first of this thread's sessions that gave up waiting for an answer
// and have not read it since (a session belongs to the thread that opened
// it); the others hang on it (PgSession::nextOwing).
thread_local PgSession *firstOwingSession = nullptr;

// Asks the server to cancel what conn runs, from a thread of its own: the
// request is a connection of its own, which a server that does not answer
// would hold as long as the network lets it.
void cancelOnServer(pg_conn *conn)
{
    const PqApi &pq = libpq();
    PGcancel *cancel = pq.PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256] = {};
        libpq().PQcancel(cancel, error, int(sizeof error));
        libpq().PQfreeCancel(cancel);
    }).detach();
}

// Polls the session's socket for `events` up to ms; false when nothing came.
bool waitForSocket(pg_conn *conn, short events, int ms)
{
    const int fd = libpq().PQsocket(conn);
    if (fd < 0)
        return true; // nothing to wait on: the next call says what became of it
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, std::max(0, ms));
        if (n < 0 && errno == EINTR)
            continue;
        return n != 0;
    }
}

// Collects the results of what was sent, as PQexec does: the last one;
// nothing when the wait was given up (the session owes the answer).
pg_result *lastResult(PgSession &session)
{
    const PqApi &pq = libpq();
    pg_conn *conn = session.conn();
    session.noteSent();
    PGresult *last = nullptr;
    for (;;) {
        awaitAnswer(session);
        if (session.owesAnswer()) {
            if (last)
                pq.PQclear(last);
            return nullptr;
        }
        PGresult *r = pq.PQgetResult(conn);
        if (!r)
            break;
        if (last)
            pq.PQclear(last);
        last = r;
        const ExecStatusType s = pq.PQresultStatus(r);
        if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT || s == PGRES_COPY_BOTH || pq.PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return last;
}

// The server's reason in the client library's verbose words: its code
// (SQLSTATE), or empty when the server did not say one.
QByteArray stateIn(const QString &verbose)
{
    // A code begins with a digit: "FATAL:  28P01: ..." (the severity is not one).
    static const QRegularExpression code(QStringLiteral(":\\s+([0-9][0-9A-Z]{4}):\\s"));
    const QRegularExpressionMatch m = code.match(verbose);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

QString plainDetail(const QString &verbose)
{
    static const QRegularExpression code(QStringLiteral("(:\\s+)[0-9][0-9A-Z]{4}:\\s"));
    // "LOCATION:  auth_failed, auth.c:323", in the client library's language
    // ("ORT:  ..."): a word, then a function and a C file with its line.
    static const QRegularExpression source(
        QStringLiteral("^\\s*[^\\s:]+:\\s+(?:[A-Za-z_][A-Za-z0-9_]*,\\s+)?[A-Za-z0-9_./-]+\\.c:[0-9]+\\s*$"));
    QStringList lines;
    bool answered = false;
    for (QString line : verbose.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (source.match(line).hasMatch())
            continue;
        if (code.match(line).hasMatch()) {
            // A second answer with a code of its own is the client library's
            // next try (without encryption after the encrypted one): the
            // first one says why the login was refused.
            if (answered)
                break;
            answered = true;
        }
        line.replace(code, QStringLiteral("\\1"));
        if (!lines.contains(line))
            lines << line;
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

namespace {

QString passwordFilePath()
{
    const QByteArray set = qgetenv("PGPASSFILE");
    if (!set.isEmpty())
        return QString::fromLocal8Bit(set);
    return QDir::home().filePath(QStringLiteral(".pgpass"));
}

// A login the server answered and refused, or nothing for any other failure.
void throwIfRefused(pg_conn *conn, const QString &verbose, bool passwordGiven)
{
    const PqApi &pq = libpq();
    const QString detail = plainDetail(verbose);
    const QString file = passwordFilePath();
    if (pq.PQconnectionNeedsPassword(conn)) {
        // libpq leaves a password file that others may read alone.
        struct stat st = {};
        const bool ignored = !passwordGiven && ::stat(QFile::encodeName(file).constData(), &st) == 0
                             && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
        throw ServerLoginRefused(ignored ? ServerLoginRefused::PasswordFileIgnored : ServerLoginRefused::NoPassword,
                                 detail, file);
    }
    const QByteArray state = stateIn(verbose);
    if (state == "28P01")
        throw ServerLoginRefused(ServerLoginRefused::WrongPassword, detail, passwordGiven ? QString() : file);
    if (state == "28000" || state == "42501")
        throw ServerLoginRefused(ServerLoginRefused::NotAdmitted, detail);
    if (state == "3D000")
        throw ServerLoginRefused(ServerLoginRefused::NoDatabase, detail);
}

} // namespace

bool serverFoundSilent()
{
    const qint64 since = silentSince.load();
    return since >= 0 && steadyMs() - since < SilentHoldMs;
}

void noteServerSilent(bool silent) { silentSince.store(silent ? steadyMs() : -1); }

namespace {

thread_local const std::atomic<bool> *waitsEnded = nullptr;
// How soon a wait that may be ended sees it.
constexpr int EndSeenMs = 200;

// Until PQisBusy is false, by the rules of awaitAnswer; false when the
// session heard nothing of the server for patienceMs (-1: no such bound),
// or a server that answers new sessions kept it waiting BusyLimitMs, and
// the wait was given up. heardAt: when the session last heard from
// the server, brought up to date as it does. A new session the server
// answers says it is there, not that it answers this one: it does not end
// the silence that patience counts.
bool waitForAnswer(pg_conn *conn, qint64 patienceMs, qint64 &heardAt)
{
    const PqApi &pq = libpq();
    const qint64 began = steadyMs();
    qint64 aliveAt = began;   // the server's last sign: a byte, or a new session answered
    while (pq.PQisBusy(conn)) {
        const qint64 now = steadyMs();
        const qint64 silent = now - heardAt;
        if (patienceMs >= 0 && silent >= patienceMs) {
            // What came meanwhile counts, without waiting for more.
            if (!waitForSocket(conn, POLLIN, 0))
                return false;
            if (!pq.PQconsumeInput(conn))
                return true; // lost: the result says so
            heardAt = aliveAt = steadyMs();
            continue;
        }
        const qint64 quiet = now - aliveAt;
        const bool ended = waitsEnded && waitsEnded->load();
        if (quiet >= AnswerSilenceMs || ended) {
            // Busy, or gone silent: a server that answers a new session at
            // once is only busy. Past BusyLimitMs the wait is given up (the
            // answer owed, as at the end of a patience), never cut: the
            // server is there. A wait that was ended is cut all the same.
            if (!ended && serverAnswersWithin(LivenessMs)) {
                if (steadyMs() - began >= BusyLimitMs)
                    return false;
                aliveAt = steadyMs();
                continue;
            }
            // Cut as a server that closed it: the library reads the end and
            // says the session is lost.
            if (!ended)
                noteServerSilent(true);
            const int fd = pq.PQsocket(conn);
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
            pq.PQconsumeInput(conn);
            return true;
        }
        qint64 wait = AnswerSilenceMs - quiet;
        if (patienceMs >= 0)
            wait = std::min(wait, patienceMs - silent);
        if (waitsEnded)
            wait = std::min<qint64>(wait, EndSeenMs);
        if (!waitForSocket(conn, POLLIN, int(wait)))
            continue;
        if (!pq.PQconsumeInput(conn))
            return true; // lost: the result says so
        heardAt = aliveAt = steadyMs();
    }
    return true;
}

} // namespace

void awaitAnswer(PgSession &session)
{
    // The window's thread waits for a busy server no longer than for
    // another's lock (its limit, or without one the table layer's own
    // wait), plus the way there and back.
    const int limit = LockWaitLimit::patience();
    qint64 heardAt = steadyMs();
    if (waitForAnswer(session.conn(), limit >= 0 ? qint64(limit) + AnswerGraceMs : -1, heardAt))
        return;
    // Given up: the statement is cancelled on the server, the session kept;
    // its next statement reads the answer first.
    session.noteOwed(heardAt);
    cancelOnServer(session.conn());
    ServerStatus::reportSlow(true);
}

void endWaitsWhen(const std::atomic<bool> *ended) { waitsEnded = ended; }

PgSession::PgSession(pg_conn *conn, bool ownsConnection) : m_conn(conn), m_ownsConnection(ownsConnection) {}

PgSession::~PgSession()
{
    forgetOwed();
    if (m_ownsConnection && m_conn)
        libpq().PQfinish(m_conn);
}

void PgSession::noteOwed(qint64 heardAt)
{
    if (m_owedHeardAt < 0) {
        m_nextOwing = firstOwingSession;
        if (m_nextOwing)
            m_nextOwing->m_prevOwing = this;
        m_prevOwing = nullptr;
        firstOwingSession = this;
    }
    m_owedHeardAt = heardAt;
}

void PgSession::forgetOwed()
{
    if (m_owedHeardAt < 0)
        return;
    if (m_prevOwing)
        m_prevOwing->m_nextOwing = m_nextOwing;
    else if (firstOwingSession == this)
        firstOwingSession = m_nextOwing;
    if (m_nextOwing)
        m_nextOwing->m_prevOwing = m_prevOwing;
    m_prevOwing = m_nextOwing = nullptr;
    m_owedHeardAt = -1;
    // Slow while another session of this thread still owes its answer.
    ServerStatus::reportSlow(firstOwingSession != nullptr);
}

PgSession *PgSession::firstOwing() { return firstOwingSession; }

} // namespace px

bool ServerAnswersAgain()
{
    using namespace px;
    const PqApi &pq = libpq();
    for (PgSession *s = PgSession::firstOwing(); s; s = s->nextOwing()) {
        pg_conn *conn = s->conn();
        // A session lost owes nothing any more; its next statement says so.
        if (pq.PQstatus(conn) != CONNECTION_OK || (pq.PQisBusy(conn) && !pq.PQconsumeInput(conn)))
            continue;
        if (pq.PQisBusy(conn))
            return false;
    }
    return true;
}

namespace px {

bool settleOwed(PgSession &session)
{
    if (!session.owesAnswer())
        return true;
    const PqApi &pq = libpq();
    pg_conn *conn = session.conn();
    // A limit that stands is waited anew for what is owed. Without one the
    // window's thread waits for a session silent since before it gave up no
    // longer than its patience in all, counted from the session's last byte
    // (but for the way there and back):
    // the statements after a given-up one (its transaction's end, a table
    // opened, a report) do not wait that patience again each while the
    // server stays still.
    const int limit = LockWaitLimit::patience();
    const bool sinceHeard = limit >= 0 && LockWaitLimit::current() < 0;
    // Each result of what was given up, and the end of a pipeline it was sent in.
    for (int rounds = 0; rounds < 64; ++rounds) {
        if (pq.PQstatus(conn) != CONNECTION_OK) {
            session.forgetOwed(); // lost: nothing comes any more
            return true;
        }
        if (pq.PQpipelineStatus(conn) != PQ_PIPELINE_OFF && pq.PQexitPipelineMode(conn) == 1)
            continue;
        // What came meanwhile, without waiting.
        if (pq.PQisBusy(conn) && !pq.PQconsumeInput(conn))
            continue;
        // At least the way to the server and back, though: an answer on its
        // way when the server went on is read, not given up again.
        qint64 heardAt =
            sinceHeard ? std::max(session.owedHeardAt(), steadyMs() - limit + AnswerGraceMs) : steadyMs();
        const bool came = waitForAnswer(conn, limit, heardAt);
        if (sinceHeard)
            session.noteOwed(heardAt);
        if (!came)
            return false;
        if (pq.PQstatus(conn) != CONNECTION_OK)
            continue;
        PGresult *r = pq.PQgetResult(conn);
        if (r) {
            pq.PQclear(r);
            continue;
        }
        if (pq.PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
            continue; // the next command's results, or the sync
        session.forgetOwed();
        return true;
    }
    return false;
}

// Each sends only once the session owes no answer: nothing otherwise.
pg_result *execBounded(PgSession &session, const char *sql)
{
    return settleOwed(session) && libpq().PQsendQuery(session.conn(), sql) ? lastResult(session) : nullptr;
}

pg_result *execParamsBounded(PgSession &session, const char *sql, int count, const char *const *values,
                             const int *lengths, const int *formats, int resultFormat)
{
    return settleOwed(session)
                   && libpq().PQsendQueryParams(session.conn(), sql, count, nullptr, values, lengths, formats,
                                                resultFormat)
               ? lastResult(session)
               : nullptr;
}

pg_result *execPreparedBounded(PgSession &session, const char *name, int count, const char *const *values,
                               const int *lengths, const int *formats)
{
    return settleOwed(session)
                   && libpq().PQsendQueryPrepared(session.conn(), name, count, values, lengths, formats, 0)
               ? lastResult(session)
               : nullptr;
}

pg_result *prepareBounded(PgSession &session, const char *name, const char *sql)
{
    return settleOwed(session) && libpq().PQsendPrepare(session.conn(), name, sql, 0, nullptr)
               ? lastResult(session)
               : nullptr;
}

bool finishConnecting(pg_conn *conn, bool reset, int timeoutMs, bool passwordGiven, QString *detail)
{
    const PqApi &pq = libpq();
    // The server's refusal with its code: a login refused is told from a
    // server away by it.
    pq.PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    struct Plain
    {
        pg_conn *conn;
        ~Plain() { libpq().PQsetErrorVerbosity(conn, PQERRORS_DEFAULT); }
    } plain{conn};
    const qint64 deadline = steadyMs() + timeoutMs;
    bool started = reset ? pq.PQresetStart(conn) == 1 : pq.PQstatus(conn) != CONNECTION_BAD;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (started && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        const qint64 left = deadline - steadyMs();
        if (left <= 0 || !waitForSocket(conn, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, int(left))) {
            timedOut = true;
            break;
        }
        state = reset ? pq.PQresetPoll(conn) : pq.PQconnectPoll(conn);
    }
    if (started && !timedOut && pq.PQstatus(conn) == CONNECTION_OK)
        return true;
    const QString verbose = QString::fromUtf8(pq.PQerrorMessage(conn)).trimmed();
    if (!timedOut)
        throwIfRefused(conn, verbose, passwordGiven);
    // A server without a free session (or starting up) answered: said in
    // the user's words, with the server's after them.
    if (const QString refused = timedOut ? QString() : ServerSessionRefusedText(stateIn(verbose));
        !refused.isEmpty()) {
        if (detail)
            *detail = refused + QStringLiteral(" (") + plainDetail(verbose) + QLatin1Char(')');
        return false;
    }
    if (timedOut) {
        // A session half made is closed by the next reset or by PQfinish.
        noteServerSilent(true);
        if (detail)
            *detail = QStringLiteral("timeout expired (no answer within %1 ms)").arg(timeoutMs);
        if (const int fd = pq.PQsocket(conn); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    } else if (detail) {
        *detail = plainDetail(verbose);
    }
    return false;
}

QByteArray serverCodeIn(const QString &verboseMessage) { return stateIn(verboseMessage); }

void throwPg(PgSession &session, pg_result *result, const QString &tableName)
{
    pg_conn *conn = session.conn();
    // No answer within the thread's patience: as behind another's lock.
    if (!result && session.owesAnswer())
        throw EngineError(EngineCode::LockFailed, tableName, ServerSlowDetail());
    QByteArray state = result ? QByteArray(libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    // The server's own sentence and its detail, without the severity and the
    // context lines (the function a trigger ran): the text a user is shown.
    QString detail;
    if (result) {
        const char *primary = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        const char *more = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
        if (primary && *primary)
            detail = QString::fromUtf8(primary) + (more && *more ? "\n" + QString::fromUtf8(more) : QString());
    }
    if (detail.isEmpty())
        detail = QString::fromUtf8(result ? libpq().PQresultErrorMessage(result) : libpq().PQerrorMessage(conn)).trimmed();
    if (result)
        libpq().PQclear(result);
    if (state.isEmpty() && libpq().PQstatus(conn) != CONNECTION_OK)
        state = "08006";
    // Our own cancel of a statement given up before, landed on this one: the
    // server was slow, nobody else holds anything.
    if (state == "57014" && detail.contains(QLatin1String("user request")))
        throw EngineError(EngineCode::LockFailed, tableName, ServerSlowDetail());
    throw EngineError(engineCodeForState(state), tableName, detail);
}

void pgExecOnce(PgSession &session, const QString &sql, const QString &tableName)
{
    PGresult *r = execBounded(session, sql.toUtf8().constData());
    ExecStatusType s = libpq().PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throwPg(session, r, tableName);
    libpq().PQclear(r);
}

void PgSession::runDeciding(bool repeatable, bool decides, const QString &tableName,
                            const std::function<void()> &statement)
{
    const quint64 before = m_sent;
    try {
        run(repeatable, statement);
    } catch (const EngineError &e) {
        // Sent, and its answer given up or lost: the server may have done it.
        const bool unanswered = owesAnswer() || libpq().PQstatus(m_conn) != CONNECTION_OK;
        if (decides && m_sent != before && unanswered && e.code() != EngineCode::NotKnown)
            throw EngineError(EngineCode::NotKnown, tableName.isEmpty() ? e.tableName() : tableName, e.detail());
        throw;
    }
}

void pgExec(PgSession &session, const QString &sql, const QString &tableName)
{
    // A COMMIT decides the transaction, a write outside one itself.
    const bool decides = isCommit(sql) || (isWrite(sql) && !session.transactionOpen());
    session.runDeciding(!isWrite(sql) && !isCommit(sql), decides, tableName,
                        [&] { pgExecOnce(session, sql, tableName); });
}

void PgSession::noteState()
{
    const PqApi &pq = libpq();
    if (pq.PQstatus(m_conn) == CONNECTION_OK)
        m_transactionOpen = pq.PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    if (!m_transactionOpen) {
        m_writtenSavepoints = 0;
        // Ended by a statement (a COMMIT run as one): nobody holds it any
        // more, and one the server holds later without a BEGIN answered
        // here is nobody's either.
        m_ownedTransaction = false;
    }
}

void PgSession::settle()
{
    const PqApi &pq = libpq();
    if (!owesAnswer())
        return;
    if (!settleOwed(*this))
        throw EngineError(EngineCode::LockFailed, QString(), ServerSlowDetail());
    // What the server holds now that nobody here does: a transaction whose
    // BEGIN or last statement was given up and whose owner has ended it.
    if (pq.PQstatus(m_conn) == CONNECTION_OK && pq.PQtransactionStatus(m_conn) != PQTRANS_IDLE
        && !m_ownedTransaction) {
        pq.PQclear(execBounded(*this, "ROLLBACK"));
        if (owesAnswer())
            throw EngineError(EngineCode::LockFailed, QString(), ServerSlowDetail());
    }
    noteState();
}

void PgSession::renew()
{
    const PqApi &pq = libpq();
    // A login the server refused is not tried again on its own: the user
    // asks for it (ServerStatus::RetryLogin).
    if (const std::unique_ptr<ServerLoginRefused> held = ServerStatus::heldRefusal())
        throw ServerLoginRefused(*held);
    // A new session is a wait of its own (the connect timeout): not where
    // nothing may wait, not again at once after a slow failed try, and not
    // while the server was found silent (the server status probes for it).
    const bool silent = serverFoundSilent();
    if (NoWaitScope::active() || silent || (m_failedAt >= 0 && steadyMs() - m_failedAt < RenewPauseMs)) {
        QString detail = QString::fromUtf8(pq.PQerrorMessage(m_conn)).trimmed();
        if (silent) {
            detail = QStringLiteral("the server does not answer");
            ServerStatus::report(false, detail);
        }
        throw EngineError(EngineCode::DriveNotReady, QString(), detail);
    }
    // The same connection object with the same settings (those of the
    // session travel with the request): statements keep their handle.
    const qint64 began = steadyMs();
    ++m_generation;
    // What the old session owed and held is gone with it.
    forgetOwed();
    m_transactionOpen = false;
    m_ownedTransaction = false;
    m_writtenSavepoints = 0;
    QString detail;
    bool ready = false;
    try {
        ready = finishConnecting(m_conn, true, RenewTimeoutMs, !Database::server().password.isEmpty(), &detail);
    } catch (const ServerLoginRefused &e) {
        ServerStatus::reportRefused(e);
        throw;
    }
    if (!ready) {
        if (steadyMs() - began >= SlowAttemptMs)
            m_failedAt = steadyMs();
        ServerStatus::report(false, detail, true);
        throw EngineError(EngineCode::DriveNotReady, QString(), detail);
    }
    noteServerSilent(false);
    m_failedAt = -1;
    ServerStatus::report(true);
    if (!onRenewed)
        return;
    m_renewing = true;
    try {
        onRenewed();
    } catch (const std::exception &) {
        // What could not be taken again is missed later, where it is used.
    }
    m_renewing = false;
}

void PgSession::run(bool repeatable, const std::function<void()> &statement)
{
    const PqApi &pq = libpq();
    bool renewed = false;
    // Lost before: a new session, unless its owner still holds a transaction
    // begun on the old one (its statements fail until it is ended, not run
    // outside it). One that nobody holds (its BEGIN or a statement given up
    // unanswered) is forgotten with the old session.
    if (pq.PQstatus(m_conn) != CONNECTION_OK && !transactionHeld() && !m_renewing) {
        renew();
        renewed = true;
    }
    for (;;) {
        // An answer given up before is read first (failing as that did while it does not come).
        if (pq.PQstatus(m_conn) == CONNECTION_OK)
            settle();
        const bool outside = pq.PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        try {
            statement();
            noteState();
            if (outside && m_transactionOpen)
                m_ownedTransaction = true;
            return;
        } catch (const EngineError &e) {
            if (pq.PQstatus(m_conn) == CONNECTION_OK) {
                noteState();
                throw;
            }
            // A write may have been done before the answer was lost: only the
            // caller can tell whether to do it again. (A new session says
            // itself whether the server answers.)
            if (renewed || !outside || !repeatable || m_renewing || NoWaitScope::active()) {
                ServerStatus::report(false, e.detail());
                throw;
            }
        }
        renew();
        renewed = true;
    }
}

void PgSession::end(const char *sql)
{
    const PqApi &pq = libpq();
    if (pq.PQstatus(m_conn) == CONNECTION_OK)
        pq.PQclear(execBounded(*this, sql));
    m_transactionOpen = false;
    m_ownedTransaction = false;
    noteState();
    // Not sent or not answered in time: the owner is done with it all the
    // same, and the session's next statement ends what the server holds.
    if (owesAnswer())
        m_transactionOpen = false;
}

PgStmt::PgStmt(PgSession &session, const QString &sql, const QString &tableName, bool persistent)
    : m_session(session), m_conn(session.conn()), m_generation(session.generation()), m_write(isWrite(sql)),
      m_commit(isCommit(sql)), m_takesId(takesIdWhenWriting(sql)), m_table(tableName)
{
    m_sql = numberPlaceholders(sql, &m_count);
    if (persistent)
        m_name = "pxs" + QByteArray::number(++statementCounter);
    m_values.resize(size_t(m_count));
    m_null.assign(size_t(m_count), true);
    m_binary.assign(size_t(m_count), false);
}

PgStmt::~PgStmt()
{
    if (m_res)
        libpq().PQclear(m_res);
    if (m_prepared && m_generation == m_session.generation() && libpq().PQstatus(m_conn) == CONNECTION_OK
        && !m_session.owesAnswer() && libpq().PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
        PGresult *r = execBounded(m_session, ("DEALLOCATE " + m_name).constData());
        libpq().PQclear(r);
    }
}

void PgStmt::reset()
{
    if (m_res)
        libpq().PQclear(m_res);
    m_res = nullptr;
    m_row = -1;
    m_rows = 0;
    m_null.assign(size_t(m_count), true);
    m_binary.assign(size_t(m_count), false);
}

void PgStmt::bindText(int index, const QByteArray &utf8)
{
    if (index < 1 || index > m_count)
        return;
    m_values[size_t(index - 1)] = utf8;
    m_null[size_t(index - 1)] = false;
    m_binary[size_t(index - 1)] = false;
}

void PgStmt::bindBytes(int index, const QByteArray &bytes)
{
    bindText(index, bytes);
    if (index >= 1 && index <= m_count)
        m_binary[size_t(index - 1)] = true;
}

void PgStmt::bindNull(int index)
{
    if (index >= 1 && index <= m_count)
        m_null[size_t(index - 1)] = true;
}

void PgStmt::execute()
{
    std::vector<const char *> values{};
    values.resize(size_t(m_count));
    std::vector<int> lengths(static_cast<size_t>(m_count)), formats(static_cast<size_t>(m_count));
    for (size_t i = 0; i < size_t(m_count); ++i) {
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
        lengths[i] = int(m_values[i].size());
        formats[i] = m_binary[i] ? 1 : 0;
    }
    // A failed statement would spoil the whole open transaction on the server;
    // the file engine keeps the writes before it, so each write inside a
    // transaction gets a savepoint of its own to fall back to.
    PGresult *r = nullptr;
    // A write outside a transaction decides itself, as a COMMIT does.
    const bool decides = m_commit || (m_write && !m_session.transactionOpen());
    m_session.runDeciding(!m_write && !m_commit, decides, m_table, [&] {
        // What was prepared on a session before the last one is not there.
        if (m_generation != m_session.generation()) {
            m_prepared = false;
            m_generation = m_session.generation();
        }
        const bool guard = m_write && libpq().PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
        r = guard ? runGuarded(values.data(), lengths.data(), formats.data())
                  : runPlain(values.data(), lengths.data(), formats.data());
    });
    const ExecStatusType s = libpq().PQresultStatus(r);
    const char *affected = libpq().PQcmdTuples(r);
    m_changes = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
    m_res = r;
    m_rows = s == PGRES_TUPLES_OK ? libpq().PQntuples(r) : 0;
    m_row = -1;
}

namespace {

bool succeeded(const PqApi &pq, const PGresult *r)
{
    const ExecStatusType s = pq.PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

} // namespace

pg_result *PgStmt::runPlain(const char *const *values, const int *lengths, const int *formats)
{
    const PqApi &pq = libpq();
    if (!m_name.isEmpty() && !m_prepared) {
        PGresult *p = prepareBounded(m_session, m_name.constData(), m_sql.constData());
        if (pq.PQresultStatus(p) != PGRES_COMMAND_OK)
            throwPg(m_session, p, m_table);
        pq.PQclear(p);
        m_prepared = true;
    }
    PGresult *r = m_prepared
                      ? execPreparedBounded(m_session, m_name.constData(), m_count, values, lengths, formats)
                      : execParamsBounded(m_session, m_sql.constData(), m_count, values, lengths, formats);
    if (!succeeded(pq, r))
        throwPg(m_session, r, m_table);
    return r;
}

pg_result *PgStmt::runGuarded(const char *const *values, const int *lengths, const int *formats)
{
    // The savepoint, the statement (prepared first when new) and the release
    // go to the server together and come back together: one round trip
    // instead of three or four while the transaction holds its row locks.
    const PqApi &pq = libpq();
    if (!settleOwed(m_session) || !pq.PQenterPipelineMode(m_conn))
        throwPg(m_session, nullptr, m_table);
    const bool prepare = !m_name.isEmpty() && !m_prepared;
    const bool sent =
        pq.PQsendQueryParams(m_conn, "SAVEPOINT pxstmt", 0, nullptr, nullptr, nullptr, nullptr, 0)
        && (!prepare || pq.PQsendPrepare(m_conn, m_name.constData(), m_sql.constData(), 0, nullptr))
        && (m_name.isEmpty()
                ? pq.PQsendQueryParams(m_conn, m_sql.constData(), m_count, nullptr, values, lengths, formats, 0)
                : pq.PQsendQueryPrepared(m_conn, m_name.constData(), m_count, values, lengths, formats, 0))
        && pq.PQsendQueryParams(m_conn, "RELEASE SAVEPOINT pxstmt", 0, nullptr, nullptr, nullptr, nullptr, 0)
        && pq.PQpipelineSync(m_conn);
    if (sent)
        m_session.noteSent();
    // Each command's results end with an empty one; the sync comes last.
    const int commands = prepare ? 4 : 3;
    std::vector<PGresult *> results(size_t(commands), nullptr);
    bool complete = sent;
    // Each wait for the server bounded (awaitAnswer).
    const auto next = [&]() -> PGresult * {
        awaitAnswer(m_session);
        return m_session.owesAnswer() ? nullptr : pq.PQgetResult(m_conn);
    };
    for (int i = 0; complete && i < commands; ++i) {
        results[size_t(i)] = next();
        if (!results[size_t(i)]) {
            complete = false;
            break;
        }
        while (PGresult *more = next())
            pq.PQclear(more);
    }
    if (complete) {
        PGresult *sync = next();
        complete = sync && pq.PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        pq.PQclear(sync);
    }
    // Given up in the middle: the pipeline ends once the session has read what it owes.
    const bool left = !m_session.owesAnswer() && pq.PQexitPipelineMode(m_conn) == 1;
    const auto freeAllBut = [&](PGresult *keep) {
        for (PGresult *r : results)
            if (r != keep)
                pq.PQclear(r);
    };
    if (!complete || !left) {
        // The session broke down in the middle; its error says why.
        freeAllBut(nullptr);
        throwPg(m_session, nullptr, m_table);
    }
    PGresult *statement = results[size_t(prepare ? 2 : 1)];
    // A statement prepared stays so on the server whatever became of the rest.
    if (prepare && succeeded(pq, results[1]))
        m_prepared = true;
    for (int i = 0; i < commands; ++i) {
        PGresult *r = results[size_t(i)];
        if (succeeded(pq, r))
            continue;
        // The first failure is the cause; what followed it was not run.
        freeAllBut(r);
        if (i > 0)
            pq.PQclear(execBounded(m_session, "ROLLBACK TO SAVEPOINT pxstmt; RELEASE SAVEPOINT pxstmt"));
        throwPg(m_session, r, m_table);
    }
    freeAllBut(statement);
    // A statement that changed rows took one id, its savepoint's (one that
    // changed none took none). What took none must not be counted: the stamp
    // kept after the commit would take as many commits of others for its own.
    if (const char *affected = pq.PQcmdTuples(statement);
        m_takesId && affected && *affected && std::strtoll(affected, nullptr, 10) > 0)
        m_session.noteWrittenSavepoint();
    return statement;
}

bool PgStmt::step()
{
    if (!m_res)
        execute();
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

bool PgStmt::isNull(int column) const
{
    return !m_res || m_row < 0 || m_row >= m_rows || libpq().PQgetisnull(m_res, m_row, column);
}

const char *PgStmt::raw(int column) const
{
    return isNull(column) ? "" : libpq().PQgetvalue(m_res, m_row, column);
}

int PgStmt::length(int column) const
{
    return isNull(column) ? 0 : libpq().PQgetlength(m_res, m_row, column);
}

char PgStmt::kind(int column) const
{
    // Type numbers of the built-in types, fixed in every server.
    switch (libpq().PQftype(m_res, column)) {
    case 16: case 20: case 21: case 23: case 26: return 'i';   // bool, int8, int2, int4, oid
    case 700: case 701: case 1700: return 'f';                 // float4, float8, numeric
    case 17: return 'b';                                       // bytea
    default: return 't';
    }
}

QByteArray PgStmt::bytes(int column) const
{
    if (isNull(column))
        return {};
    size_t n = 0;
    unsigned char *p = libpq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw(column)), &n);
    QByteArray out(reinterpret_cast<const char *>(p), qsizetype(n));
    libpq().PQfreemem(p);
    return out;
}

} // namespace px
