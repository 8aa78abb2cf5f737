/*
 * Opens sessions of its own through libpq against a test server's database "pendrix". Each query
 * function opens one session, runs one parameterised query against pg_stat_activity, clears the
 * result and finishes the session whatever its status. A session or query that fails yields an
 * empty list or false, not an error. FullServer keeps the sessions it opened until release().
 */
#include "testing/ServerSessions.h"

#include "platform/PgApi_p.h"

#include <QStringList>

#include <utility>

pg_conn *OpenServerSession(const QString &address, const char *user, const char *applicationName)
{
    const QByteArray host = address.section(':', 0, 0).toUtf8(), port = address.section(':', 1).toUtf8();
    // Without a name the keywords end before it.
    const char *keys[] = {"host", "port", "user", "dbname", applicationName ? "application_name" : nullptr, nullptr};
    const char *values[] = {host.constData(), port.constData(), user, "pendrix", applicationName, nullptr};
    // The 0 for expand_dbname makes "pendrix" a plain database name, never read as a connection
    // string.
    return px::libpq().PQconnectdbParams(keys, values, 0);
}

QList<pid_t> ProgramSessionProcesses(const QString &address, const char *askedAs, const QDateTime &since)
{
    const px::PqApi &pq = px::libpq();
    PGconn *conn = OpenServerSession(address, "pendrix", askedAs);
    QList<pid_t> pids;
    if (pq.PQstatus(conn) == CONNECTION_OK) {
        const QByteArray from =
            since.isValid() ? since.toUTC().toString(Qt::ISODateWithMs).toUtf8() : QByteArray("-infinity");
        const char *params[] = {from.constData()};
        PGresult *r = pq.PQexecParams(conn,
                                      "SELECT pid FROM pg_stat_activity WHERE application_name = 'Pendrix' "
                                      "AND backend_start >= $1::timestamptz",
                                      1, nullptr, params, nullptr, nullptr, 0);
        // Rows are read only from a successful query; any other status leaves the list empty.
        if (pq.PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int row = 0; row < pq.PQntuples(r); ++row)
                pids << pid_t(QByteArray(pq.PQgetvalue(r, row, 0)).toInt());
        pq.PQclear(r);
    }
    pq.PQfinish(conn);
    return pids;
}

bool SessionProcessesIdle(const QString &address, const char *askedAs, const QList<pid_t> &pids)
{
    const px::PqApi &pq = px::libpq();
    PGconn *conn = OpenServerSession(address, "pendrix", askedAs);
    bool idle = false;
    if (pq.PQstatus(conn) == CONNECTION_OK) {
        QStringList numbers;
        for (pid_t pid : pids)
            numbers << QString::number(pid);
        // Pids 12 and 34 give the array literal "{12,34}"; an empty list gives "{}", which matches
        // no row, so the count is 0 and the answer is true.
        const QByteArray list = "{" + numbers.join(',').toUtf8() + "}";
        const char *params[] = {list.constData()};
        PGresult *r = pq.PQexecParams(conn,
                                      "SELECT count(*) FROM pg_stat_activity WHERE pid = ANY ($1::int[]) "
                                      "AND state IS DISTINCT FROM 'idle'",
                                      1, nullptr, params, nullptr, nullptr, 0);
        // IS DISTINCT FROM counts a null state as busy too; only a count of exactly "0" means
        // idle.
        idle = pq.PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(pq.PQgetvalue(r, 0, 0)) == "0";
        pq.PQclear(r);
    }
    pq.PQfinish(conn);
    return idle;
}

FullServer::FullServer(const QString &address)
{
    const px::PqApi &pq = px::libpq();
    // More than any server of the tests gives (pg-server.sh: 200).
    for (int i = 0; i < 1000; ++i) {
        PGconn *conn = OpenServerSession(address, "pendrix", "FullServer");
        if (pq.PQstatus(conn) == CONNECTION_OK) {
            m_sessions << conn;
            continue;
        }
        // The message is copied before PQfinish frees the connection it belongs to.
        const QByteArray why = pq.PQerrorMessage(conn);
        pq.PQfinish(conn);
        // Only a refusal for lack of slots sets m_full; another error, or 1000 sessions all
        // opened, leaves it false.
        m_full = why.contains("too many clients") || why.contains("remaining connection slots");
        return;
    }
}

void FullServer::release()
{
    // std::exchange empties m_sessions before finishing them, so the destructor after an explicit
    // release() finishes nothing twice.
    for (PGconn *conn : std::exchange(m_sessions, {}))
        px::libpq().PQfinish(conn);
}
