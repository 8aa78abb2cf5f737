#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <sys/types.h>

struct pg_conn;

// A session of the caller's own as `user` on the database "pendrix" of the
// server at address ("127.0.0.1:port"), named applicationName where one is
// given. Whether it opened is its status; the caller finishes it.
pg_conn *OpenServerSession(const QString &address, const char *user = "pendrix", const char *applicationName = nullptr);

// The server's processes behind the program's sessions (its application
// name; where `since` is valid, only those begun at or after it), asked by
// a session of the caller's own named askedAs on the server at address
// ("127.0.0.1:port"). Empty when that session cannot be opened.
QList<pid_t> ProgramSessionProcesses(const QString &address, const char *askedAs, const QDateTime &since = {});

// Whether each of the server's processes `pids` waits for its client's next
// statement, asked as above. Asked while they stand still (SIGSTOP): none
// was stopped in the middle of a statement, where it may hold what the
// server's other processes need (a new session's start, the pages another
// session writes to).
bool SessionProcessesIdle(const QString &address, const char *askedAs, const QList<pid_t> &pids);

// Every session the server at address has to give taken by sessions of the
// caller's own (as the trusted role, so the slots kept for administrators
// too): a new session of the program is refused with "too many clients"
// (SQLSTATE 53300) until release() or the end.
class FullServer
{
public:
    explicit FullServer(const QString &address);
    ~FullServer() { release(); }
    FullServer(const FullServer &) = delete;
    FullServer &operator=(const FullServer &) = delete;
    // Whether the last try was refused as one too many.
    bool full() const { return m_full; }
    void release();

private:
    QList<pg_conn *> m_sessions;
    bool m_full = false;
};
