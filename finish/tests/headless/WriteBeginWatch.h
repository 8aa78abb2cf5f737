#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <atomic>

// Notes when this program's connection to the file begins a write (its
// BEGIN IMMEDIATE, in which the engine waits for another's write lock),
// from construction to destruction. begun() may be asked from another
// thread.
class WriteBeginWatch
{
public:
    explicit WriteBeginWatch(const QString &folder) : m_folder(folder)
    {
        sqlite3_trace_v2(Database::open(m_folder).handle(), SQLITE_TRACE_STMT, &WriteBeginWatch::onStatement, this);
    }
    ~WriteBeginWatch() { sqlite3_trace_v2(Database::open(m_folder).handle(), 0, nullptr, nullptr); }
    WriteBeginWatch(const WriteBeginWatch &) = delete;
    WriteBeginWatch &operator=(const WriteBeginWatch &) = delete;
    bool begun() const { return m_begun; }

private:
    static int onStatement(unsigned, void *context, void *statement, void *)
    {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (sql && QByteArray(sql) == "BEGIN IMMEDIATE")
            static_cast<WriteBeginWatch *>(context)->m_begun = true;
        return 0;
    }

    QString m_folder;
    std::atomic<bool> m_begun{false};
};
