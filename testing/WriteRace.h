#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// Another workstation that writes at the worst moment: on its own connection
// it runs `sql` once, just as this program's connection to `folder` starts a
// write transaction (BEGIN IMMEDIATE), so the write lands after everything
// the program read beforehand. Detaches when destroyed.
class WriteBeforeWriteLock
{
public:
    WriteBeforeWriteLock(const QString &folder, const QByteArray &sql);
    ~WriteBeforeWriteLock();
    WriteBeforeWriteLock(const WriteBeforeWriteLock &) = delete;
    WriteBeforeWriteLock &operator=(const WriteBeforeWriteLock &) = delete;

    bool opened() const { return m_other != nullptr; }
    bool written() const { return m_written; }

private:
    static int onStatement(unsigned, void *context, void *statement, void *);

    QString m_folder;
    QByteArray m_sql;
    sqlite3 *m_other = nullptr;
    bool m_written = false;
};
