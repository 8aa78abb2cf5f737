#pragma once

#include <QString>

#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

// The common part of the test proxies between the program and a server on
// 127.0.0.1: the port the proxy listens on, each connection it accepts paired
// with one of its own to the server, and a thread of its own that runs the
// proxy's relay() from start() until stop(). A proxy calls start() last in
// its constructor and stop() first in its destructor: the relay works on the
// proxy's own members.
class LoopbackProxy
{
public:
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    bool ok() const { return m_port > 0; }
    // "127.0.0.1:port" of the proxy.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // A connection of the program and the proxy's own to the server.
    struct Pair
    {
        int client = -1;
        int server = -1;
    };

protected:
    // server: "127.0.0.1:port". Listens on a free port (ok() when it does).
    explicit LoopbackProxy(const QString &server);
    virtual ~LoopbackProxy();

    // Passes on the bytes of the program's connections until stopping().
    virtual void relay() = 0;
    void start();
    void stop();
    bool stopping() const { return m_stop; }

    // Listens on the port (0: a free one), again after stopListening().
    bool listenOn(int port);
    int port() const { return m_port; }
    void stopListening();
    // Accepts the connection that waits and connects it to the server; false,
    // and nothing left open, when either fails.
    bool accept(Pair &pair);
    // Waits up to 50 ms for the listening socket and the pairs' sockets;
    // false when nothing came. fds then holds what came on the listening
    // socket, then on each pair's client and server socket (pairs[i]:
    // fds[1 + 2 * i] and fds[2 + 2 * i]).
    template <typename P> bool waitForTraffic(const std::vector<P> &pairs, std::vector<pollfd> &fds) const
    {
        fds.assign(1, pollfd{m_listen, POLLIN, 0});
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        return ::poll(fds.data(), fds.size(), 50) > 0;
    }
    // Whether a socket polled has something to read (or is done).
    static bool readable(const pollfd &fd) { return fd.revents & (POLLIN | POLLHUP | POLLERR); }

    static bool sendAll(int fd, const char *data, size_t size);
    // Passes what one side sent to the other; false when the pair is done.
    static bool pass(int from, int to);
    static void closePair(Pair &pair);

    // Listening while >= 0.
    int m_listen = -1;

private:
    int m_port = 0;
    int m_serverPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
