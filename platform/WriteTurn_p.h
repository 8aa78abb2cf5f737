#pragma once

#include "platform/LockWait.h"

#include <QElapsedTimer>
#include <QString>

struct sqlite3;

// Fair turns at a database file's write lock between workstations.
//
// The engine's own busy wait sleeps longer and longer between its tries,
// while a workstation writing back to back frees the lock only for a moment
// between two transactions: the waiting one kept missing that moment until
// its busy timeout ran out. So a workstation that waits for the write lock
// marks itself as waiting in a small lock file beside the database ("*.turn.lck",
// left out of back-ups like the table lock files; an
// open-file-description lock on its first byte, released by the system when
// the process ends), and polls the lock in short steps. Before it takes the
// write lock itself, a workstation that sees another one waiting lets it go
// first, for a bounded time. The waiting mark goes as soon as its owner has
// the write lock, so two busy workstations take turns.
class WriteTurn
{
public:
    static constexpr int BusyTimeoutMs = LockWaitLimit::TableWaitMs; // then the engine gives up (10258)
    static constexpr int MaxYieldMs = 1000;     // never held back longer by another one's mark

    explicit WriteTurn(const QString &databaseFile);
    ~WriteTurn();
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;

    // Installs the busy handler on the connection.
    void install(sqlite3 *db);
    // Before the outermost transaction takes the write lock.
    void beforeWriteLock();
    // After it has it, or has given up.
    void afterWriteLock();

private:
    static int onBusy(void *self, int count);
    bool open();
    bool othersWaiting();
    void markWaiting(bool on);

    QString m_file;
    int m_fd = -1;
    bool m_takingWriteLock = false;
    bool m_marked = false;
    QElapsedTimer m_waiting;
};
