/*
 * Holds what the proxies share: a listening socket on a loopback port, one outgoing connection to
 * the server's loopback port for each accepted client, and the copy, send and close steps their
 * relay() loops use. The constructor keeps only the port after the last colon and listens on a
 * port the system picks; start() runs relay() on m_thread, and stop() sets m_stop and joins.
 */
#include "testing/LoopbackProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    return a;
}

} // namespace

LoopbackProxy::LoopbackProxy(const QString &server)
{
    m_serverPort = server.section(QLatin1Char(':'), -1).toInt();
    listenOn(0);
}

LoopbackProxy::~LoopbackProxy()
{
    stop();
    stopListening();
}

void LoopbackProxy::start()
{
    m_thread = std::thread([this] { relay(); });
}

void LoopbackProxy::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool LoopbackProxy::listenOn(int port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in a = loopback(port);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        stopListening();
        return false;
    }
    // Read back with getsockname, so a port of 0 gives the one the system chose. SO_REUSEADDR lets
    // the same port be bound again soon after it was closed.
    m_port = ntohs(a.sin_port);
    return true;
}

void LoopbackProxy::stopListening()
{
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

bool LoopbackProxy::accept(Pair &pair)
{
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return false;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(m_serverPort);
    // If the server refuses, the client is closed at once and the pair is left unset.
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return false;
    }
    pair.client = client;
    pair.server = server;
    return true;
}

bool LoopbackProxy::sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // With MSG_NOSIGNAL, a peer that closed gives an error instead of SIGPIPE. A partial send
        // loops on the rest.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool LoopbackProxy::pass(int from, int to)
{
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    // A recv of 0 means the peer closed; that, like an error, gives false.
    return n > 0 && sendAll(to, buffer, size_t(n));
}

void LoopbackProxy::closePair(Pair &pair)
{
    if (pair.client >= 0)
        ::close(pair.client);
    if (pair.server >= 0)
        ::close(pair.server);
    pair.client = pair.server = -1;
}
