#pragma once

#include "finish/tests/headless/WriteBeginWatch.h"

#include "platform/Database.h"
#include "platform/PgApi_p.h"
#include "testing/ServerSessions.h"
#include "testing/TestServer.h"

#include <QString>

#include <optional>

// Whether this program's connection waits for another's write: on a file
// its BEGIN IMMEDIATE has begun (the engine waits in it), on the server a
// session of the run is blocked by another (seen through a session of its
// own).
class ProgramWaits
{
public:
    explicit ProgramWaits(const QString &name)
    {
        if (!Database::open(name).isServer()) {
            m_fileWrite.emplace(name);
            return;
        }
        m_conn = OpenServerSession(TestServerAddress());
    }
    ~ProgramWaits()
    {
        if (m_conn)
            px::libpq().PQfinish(m_conn);
    }
    bool ready() const { return !m_conn || px::libpq().PQstatus(m_conn) == CONNECTION_OK; }
    // Asked from another thread than the program's.
    bool now()
    {
        if (!m_conn)
            return m_fileWrite->begun();
        const px::PqApi &pq = px::libpq();
        PGresult *r = pq.PQexec(m_conn, "SELECT pid FROM pg_stat_activity WHERE cardinality(pg_blocking_pids(pid)) > 0");
        const bool waits = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) > 0;
        pq.PQclear(r);
        return waits;
    }

private:
    std::optional<WriteBeginWatch> m_fileWrite;
    pg_conn *m_conn = nullptr;
};
