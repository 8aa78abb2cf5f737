#include "platform/Pg_p.h"

#include "platform/DbError.h"
#include "platform/PgApi_p.h"
#include "platform/SharedLibrary.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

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
    if (state.startsWith("23"))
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

bool isWrite(const QString &sql)
{
    static const char *const heads[] = {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "SELECT setval"};
    for (const char *h : heads)
        if (sql.startsWith(QLatin1String(h), Qt::CaseInsensitive))
            return true;
    return false;
}

std::atomic<int> statementCounter{0};

} // namespace

void throwPg(pg_conn *conn, pg_result *result, const QString &tableName)
{
    QByteArray state = result ? QByteArray(libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString detail = QString::fromUtf8(result ? libpq().PQresultErrorMessage(result) : libpq().PQerrorMessage(conn)).trimmed();
    if (result)
        libpq().PQclear(result);
    if (state.isEmpty() && libpq().PQstatus(conn) != CONNECTION_OK)
        state = "08006";
    throw EngineError(engineCodeForState(state), tableName, detail);
}

void pgExec(pg_conn *conn, const QString &sql, const QString &tableName)
{
    PGresult *r = libpq().PQexec(conn, sql.toUtf8().constData());
    ExecStatusType s = libpq().PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throwPg(conn, r, tableName);
    libpq().PQclear(r);
}

PgStmt::PgStmt(pg_conn *conn, const QString &sql, const QString &tableName, bool persistent)
    : m_conn(conn), m_write(isWrite(sql)), m_table(tableName)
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
    if (m_prepared && libpq().PQstatus(m_conn) == CONNECTION_OK && libpq().PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
        PGresult *r = libpq().PQexec(m_conn, ("DEALLOCATE " + m_name).constData());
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
    const bool guard = m_write && libpq().PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
    if (guard)
        pgExec(m_conn, "SAVEPOINT pxstmt", m_table);
    if (!m_name.isEmpty() && !m_prepared) {
        PGresult *p = libpq().PQprepare(m_conn, m_name.constData(), m_sql.constData(), 0, nullptr);
        if (libpq().PQresultStatus(p) != PGRES_COMMAND_OK) {
            if (guard) {
                PGresult *back = libpq().PQexec(m_conn, "ROLLBACK TO SAVEPOINT pxstmt; RELEASE SAVEPOINT pxstmt");
                libpq().PQclear(back);
            }
            throwPg(m_conn, p, m_table);
        }
        libpq().PQclear(p);
        m_prepared = true;
    }
    PGresult *r = m_prepared ? libpq().PQexecPrepared(m_conn, m_name.constData(), m_count, values.data(), lengths.data(),
                                              formats.data(), 0)
                             : libpq().PQexecParams(m_conn, m_sql.constData(), m_count, nullptr, values.data(), lengths.data(),
                                            formats.data(), 0);
    ExecStatusType s = libpq().PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        if (guard) {
            PGresult *back = libpq().PQexec(m_conn, "ROLLBACK TO SAVEPOINT pxstmt; RELEASE SAVEPOINT pxstmt");
            libpq().PQclear(back);
        }
        throwPg(m_conn, r, m_table);
    }
    if (guard)
        pgExec(m_conn, "RELEASE SAVEPOINT pxstmt", m_table);
    const char *affected = libpq().PQcmdTuples(r);
    m_changes = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
    m_res = r;
    m_rows = s == PGRES_TUPLES_OK ? libpq().PQntuples(r) : 0;
    m_row = -1;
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
