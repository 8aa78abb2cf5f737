#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A TCP proxy in front of a PostgreSQL server that answers for a moment:
// the first `passes` requests of the program (each piece it sends, on any
// connection) go through; at the next one the server is gone (every
// connection open through the proxy is closed and further attempts are
// refused, as at a server that stopped or a cable that came out) for
// `awayMs` or until stay() is called, after which the server stays: every
// connection goes through again, on the same address. Runs on a thread of
// its own from construction to destruction.
class FlakyServerProxy
{
public:
    // server: "127.0.0.1:port".
    FlakyServerProxy(const QString &server, int passes, int awayMs);
    ~FlakyServerProxy();
    FlakyServerProxy(const FlakyServerProxy &) = delete;
    FlakyServerProxy &operator=(const FlakyServerProxy &) = delete;

    bool ok() const { return m_port > 0; }
    // "127.0.0.1:port" of the proxy.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // From now on the server answers every connection.
    void stay() { m_staying = true; }
    // Whether the server has gone away once (the passes are used up).
    bool wentAway() const { return m_away; }
    // Requests passed through so far.
    int passed() const { return m_passed; }

private:
    void run();
    bool listenOn(int port);
    int m_listen = -1;
    int m_port = 0;
    int m_serverPort = 0;
    int m_passes = 0;
    int m_awayMs = 0;
    std::atomic<int> m_passed{0};
    std::atomic<bool> m_away{false};
    std::atomic<bool> m_staying{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
