#include "platform/ReadTransaction.h"

#include "platform/Database.h"
#include "platform/Pg_p.h"
#include "platform/Table.h"

#include <sqlite3.h>

ReadTransaction::ReadTransaction(Database &db) : m_db(&db)
{
    begin();
}

ReadTransaction::ReadTransaction(const Table &table)
{
    if (!table.active() || table.isMemoryTable())
        return;
    m_db = &table.database();
    begin();
}

void ReadTransaction::begin()
{
    // Inside a write transaction or another read: that one already gives
    // the snapshot.
    if (m_db->inTransaction())
        return;
    if (m_db->isServer()) {
        // One whose BEGIN was given up is nobody's snapshot: its statement
        // ends it once the server answers, and begins this one.
        if (m_db->serverSession()->transactionHeld())
            return;
        m_db->exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    } else {
        if (!sqlite3_get_autocommit(m_db->handle()))
            return;
        if (!m_db->beginRead())
            m_db->exec(QStringLiteral("BEGIN DEFERRED"));
    }
    m_began = true;
}

ReadTransaction::~ReadTransaction()
{
    if (!m_began)
        return;
    // Only reads happened: ending it cannot lose anything, and a failure to
    // end it (the connection gone) leaves nothing to take back.
    if (m_db->isServer())
        m_db->serverSession()->end("COMMIT");
    else if (!m_db->endRead())
        sqlite3_exec(m_db->handle(), "COMMIT", nullptr, nullptr, nullptr);
}
