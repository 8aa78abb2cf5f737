/*
 * Hooks SQLite's statement trace onto the program's connection to a folder. At the first BEGIN
 * IMMEDIATE it sees, it runs the given SQL in a transaction of its own on a second connection to
 * the same file. The destructor removes the trace before closing the second connection.
 */
#include "testing/WriteRace.h"

#include "platform/Database.h"

#include <sqlite3.h>

WriteBeforeWriteLock::WriteBeforeWriteLock(const QString &folder, const QByteArray &sql)
    : m_folder(folder), m_sql(sql)
{
    if (sqlite3_open_v2(Database::open(folder).filePath().toUtf8().constData(), &m_other, SQLITE_OPEN_READWRITE,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(m_other);
        m_other = nullptr;
        return;
    }
    // The second connection waits up to 10 s for a lock instead of failing at once with busy.
    sqlite3_busy_timeout(m_other, 10000);
    sqlite3_trace_v2(Database::open(folder).handle(), SQLITE_TRACE_STMT, &WriteBeforeWriteLock::onStatement, this);
}

WriteBeforeWriteLock::~WriteBeforeWriteLock()
{
    if (!m_other)
        return;
    sqlite3_trace_v2(Database::open(m_folder).handle(), 0, nullptr, nullptr);
    sqlite3_close(m_other);
}

int WriteBeforeWriteLock::onStatement(unsigned, void *context, void *statement, void *)
{
    auto *self = static_cast<WriteBeforeWriteLock *>(context);
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    // The trace fires as the statement starts, before it takes the write lock, so the other
    // connection's commit lands first; m_written limits this to one time.
    if (!self->m_written && sql && QByteArray(sql) == "BEGIN IMMEDIATE") {
        self->m_written = true;
        sqlite3_exec(self->m_other, ("BEGIN IMMEDIATE; " + self->m_sql + "; COMMIT").constData(), nullptr, nullptr,
                     nullptr);
    }
    return 0;
}
