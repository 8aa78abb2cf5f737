#pragma once

#include "testing/LoopbackProxy.h"

#include "platform/Database.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

// A TCP proxy between the program and a PostgreSQL server that loses or
// holds a chosen answer of the server on purpose. Armed to cut, it passes
// the next COMMIT the program sends on to the server, waits until the server
// has answered it (the commit is done) and then closes both connections
// without passing the answer on, as a network that breaks at that moment
// would. Armed to hold, it passes the next statement that begins with the
// words given (a COMMIT, a BEGIN, a look-up's SELECT) and keeps everything
// the server sends on that connection from then on back for the time given,
// as a server whose process stalls just before it answers, then passes it
// on. Everything else passes unchanged (the proxy declines encryption so it
// can read the statements). Runs on a thread of its own from construction
// to destruction.
class CommitCutProxy : public LoopbackProxy
{
public:
    // server: "127.0.0.1:port".
    explicit CommitCutProxy(const QString &server);
    ~CommitCutProxy() override;

    // The answer to the next COMMIT is lost.
    void armCut() { ++m_armed; }
    // Answers lost so far.
    int cuts() const { return m_cuts; }
    // The answer to the next statement beginning with `head` (as sent, case
    // not minded) comes ms late. One hold armed at a time.
    void holdAnswer(const QByteArray &head, int ms);
    // Answers held so far (each counted when its hold began).
    int holds() const { return m_holds; }

private:
    void relay() override;
    std::atomic<int> m_armed{0};
    std::atomic<int> m_cuts{0};
    std::mutex m_holdMutex;
    QByteArray m_holdHead;   // empty: no hold armed
    int m_holdMs = 0;
    std::atomic<int> m_holds{0};
};

// The program's server is the proxy from use() on (in front of the server
// of the settings then: user, password and database kept), the server of
// the settings when this was made once it goes. The database named
// is closed on the way in and out, so that its session goes through the
// proxy and back.
class ServerThroughProxy
{
public:
    explicit ServerThroughProxy(QString database = {}) : m_database(std::move(database)) {}
    ~ServerThroughProxy();
    ServerThroughProxy(const ServerThroughProxy &) = delete;
    ServerThroughProxy &operator=(const ServerThroughProxy &) = delete;
    void use(const CommitCutProxy &proxy);

private:
    QString m_database;
    ServerSettings m_before = Database::server();
};
