/*
 * Keeps each thread's lock-wait budget in thread-local variables: a LockWaitLimit sets the limit
 * and counts what waited() reports, a LockWaitSuspended clears both while it lives, and a
 * NoWaitScope sets a flag. Each destructor puts back what its constructor saw, so scopes must end
 * in the reverse order of their start.
 */
#include "platform/LockWait.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {
thread_local int limitMs = -1;
thread_local qint64 spentNs = 0; // waited under the innermost limit
thread_local bool noWait = false;
} // namespace

LockWaitLimit::LockWaitLimit(int ms) : m_previousMs(limitMs), m_previousSpentNs(spentNs)
{
    const int left = current();
    // An inner limit is capped by what is left of the outer one, so 5000 ms inside an outer limit
    // with 2000 ms left gives 2000; a negative ms becomes 0.
    limitMs = left >= 0 ? std::min(std::max(0, ms), left) : std::max(0, ms);
    spentNs = 0;
}

LockWaitLimit::~LockWaitLimit()
{
    limitMs = m_previousMs;
    spentNs += m_previousSpentNs;
}

int LockWaitLimit::current()
{
    if (limitMs < 0)
        return -1;
    // Spent nanoseconds round up to whole milliseconds: 1 ns spent under a 10 ms limit leaves 9.
    return int(std::max<qint64>(0, limitMs - (spentNs + 999999) / 1000000));
}

LockWaitSuspended::LockWaitSuspended() : m_previousMs(limitMs), m_previousSpentNs(spentNs)
{
    limitMs = -1;
    spentNs = 0;
}

LockWaitSuspended::~LockWaitSuspended()
{
    limitMs = m_previousMs;
    spentNs = m_previousSpentNs;
}

int LockWaitLimit::patience()
{
    if (const int left = current(); left >= 0)
        return left;
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? TableWaitMs : -1;
}

void LockWaitLimit::waited(qint64 nsecs)
{
    if (nsecs > 0)
        spentNs += nsecs;
}

NoWaitScope::NoWaitScope() : m_previous(noWait) { noWait = true; }

NoWaitScope::~NoWaitScope() { noWait = m_previous; }

bool NoWaitScope::active() { return noWait; }
