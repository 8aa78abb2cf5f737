#pragma once

// How long a statement of this thread's connections waits for a lock that
// another connection holds (a file's write lock, a row or key lock on a
// server) before it fails with EngineCode::LockFailed. Without a limit the
// table layer's own waits apply (about ten seconds). A window that must keep
// taking input sets a short one around a write and tries again later
// instead of waiting. Limits nest; the innermost applies.
class LockWaitLimit
{
public:
    explicit LockWaitLimit(int ms);
    ~LockWaitLimit();
    LockWaitLimit(const LockWaitLimit &) = delete;
    LockWaitLimit &operator=(const LockWaitLimit &) = delete;

    // The limit of this thread in milliseconds; -1 when none is set.
    static int current();

private:
    int m_previous;
};
