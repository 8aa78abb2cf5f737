#include "platform/WriteTurn_p.h"

#include "platform/LockWait.h"

#include <sqlite3.h>

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct flock firstByte(short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fl;
}

} // namespace

WriteTurn::WriteTurn(const QString &databaseFile) : m_file(databaseFile + QStringLiteral(".turn.lck")) {}

WriteTurn::~WriteTurn()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WriteTurn::install(sqlite3 *db) { sqlite3_busy_handler(db, &WriteTurn::onBusy, this); }

bool WriteTurn::open()
{
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

bool WriteTurn::othersWaiting()
{
    if (!open())
        return false;
    struct flock fl = firstByte(F_WRLCK);
    // Our own mark never conflicts with our own description of the file.
    return fcntl(m_fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

void WriteTurn::markWaiting(bool on)
{
    if (on == m_marked || !open())
        return;
    struct flock fl = firstByte(on ? F_WRLCK : F_UNLCK);
    // Another workstation may hold the mark already: then it goes first and
    // this one simply keeps polling.
    if (fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
        m_marked = on;
}

void WriteTurn::beforeWriteLock()
{
    QElapsedTimer yielding;
    yielding.start();
    // A thread that may not wait long lets the other one go first only as long.
    const int limit = LockWaitLimit::current();
    const int yieldMs = limit >= 0 ? std::min(limit, MaxYieldMs) : MaxYieldMs;
    while (othersWaiting() && yielding.elapsed() < yieldMs)
        sqlite3_sleep(1);
    LockWaitLimit::waited(yielding.nsecsElapsed());
    m_takingWriteLock = true;
}

void WriteTurn::afterWriteLock()
{
    m_takingWriteLock = false;
    markWaiting(false);
}

int WriteTurn::onBusy(void *self, int count)
{
    auto *turn = static_cast<WriteTurn *>(self);
    if (count == 0) {
        turn->m_waiting.start();
        if (turn->m_takingWriteLock)
            turn->markWaiting(true);
    }
    // The thread's limit is one for all its statements: what is left of it.
    const int limit = LockWaitLimit::current();
    if (limit == 0 || turn->m_waiting.elapsed() >= BusyTimeoutMs)
        return 0;
    // The lock is free only between two transactions of the other one:
    // short steps catch that moment.
    QElapsedTimer slept;
    slept.start();
    sqlite3_sleep(1);
    LockWaitLimit::waited(slept.nsecsElapsed());
    return 1;
}
