#pragma once

#include <QtGlobal>

// How long this thread's connections may wait, all told, for locks that
// other connections hold (a file's write lock, a row or key lock on a
// server) while the limit stands; a statement that would wait longer fails
// with EngineCode::LockFailed. The patience is one for the whole scope, not
// one per statement: a read that runs a dozen statements against a held
// file gives up once, after the limit, instead of a dozen times. Without a
// limit the table layer's own waits apply (TableWaitMs). A window
// that must keep taking input sets a short one around a write and tries
// again later instead of waiting. Limits nest: an inner one never gives
// more than what is left of the one around it, and what it waited counts
// for that one too.
class LockWaitLimit
{
public:
    // How long the table layer waits for a lock another holds when no limit
    // stands: a server session's wait for a row or table, the file
    // engine's wait for the write lock.
    static constexpr int TableWaitMs = 10000;

    explicit LockWaitLimit(int ms);
    ~LockWaitLimit();
    LockWaitLimit(const LockWaitLimit &) = delete;
    LockWaitLimit &operator=(const LockWaitLimit &) = delete;

    // What is left of this thread's limit in milliseconds (0 when it is
    // used up); -1 when none is set.
    static int current();
    // How long this thread may wait now for another's lock or for a server
    // that does not answer: what is left of its limit; without one, on the
    // window's thread (which must keep answering) the table layer's own
    // wait, TableWaitMs; -1 (no bound of its own) on any other thread.
    static int patience();
    // The connection waited this long for another's lock.
    static void waited(qint64 nsecs);

private:
    friend class LockWaitSuspended;
    int m_previousMs;
    qint64 m_previousSpentNs;
};

// No limit on this thread while it lives, the one around it back afterwards
// with what it had left. Around a question box opened inside a limit's
// scope: the box's event loop runs timers, device feeds and other windows,
// and each of those waits with its own patience, not with what is left of
// the one the box's caller set for itself. What they wait does not count
// for that limit either.
class LockWaitSuspended
{
public:
    LockWaitSuspended();
    ~LockWaitSuspended();
    LockWaitSuspended(const LockWaitSuspended &) = delete;
    LockWaitSuspended &operator=(const LockWaitSuspended &) = delete;

private:
    int m_previousMs;
    qint64 m_previousSpentNs;
};

// While it stands, nothing this thread reads waits: no lock is waited for
// (a limit of zero) and a lost server session is not opened anew. A read
// that would wait fails at once with an EngineError. What a grid paints runs
// under it: a row it cannot read now shows as not read and is read later,
// where waiting a moment is allowed.
class NoWaitScope
{
public:
    NoWaitScope();
    ~NoWaitScope();
    NoWaitScope(const NoWaitScope &) = delete;
    NoWaitScope &operator=(const NoWaitScope &) = delete;

    // Whether one stands on this thread.
    static bool active();

private:
    LockWaitLimit m_limit{0};
    bool m_previous;
};
