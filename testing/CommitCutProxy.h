#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A TCP proxy between the program and a PostgreSQL server that loses the
// answer to a COMMIT on purpose: once armed, it passes the next COMMIT the
// program sends on to the server, waits until the server has answered it
// (the commit is done) and then closes both connections without passing the
// answer on, as a network that breaks at that moment would. Everything else
// passes unchanged (the proxy declines encryption so it can read the
// statements). Runs on a thread of its own from construction to destruction.
class CommitCutProxy
{
public:
    // server: "127.0.0.1:port".
    explicit CommitCutProxy(const QString &server);
    ~CommitCutProxy();
    CommitCutProxy(const CommitCutProxy &) = delete;
    CommitCutProxy &operator=(const CommitCutProxy &) = delete;

    bool ok() const { return m_port > 0; }
    // "127.0.0.1:port" of the proxy.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The answer to the next COMMIT is lost.
    void armCut() { ++m_armed; }
    // Answers lost so far.
    int cuts() const { return m_cuts; }

private:
    void run();
    int m_listen = -1;
    int m_port = 0;
    int m_serverPort = 0;
    std::atomic<int> m_armed{0};
    std::atomic<int> m_cuts{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
