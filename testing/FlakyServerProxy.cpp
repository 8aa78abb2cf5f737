#include "testing/FlakyServerProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    return a;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

struct Pair
{
    int client = -1;
    int server = -1;
};

void closePair(Pair &p)
{
    if (p.client >= 0)
        ::close(p.client);
    if (p.server >= 0)
        ::close(p.server);
    p.client = p.server = -1;
}

// Passes what one side sent to the other; false when the pair is done.
bool pass(int from, int to)
{
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    return n > 0 && sendAll(to, buffer, size_t(n));
}

} // namespace

FlakyServerProxy::FlakyServerProxy(const QString &server, int passes, int awayMs)
    : m_passes(passes), m_awayMs(awayMs)
{
    m_serverPort = server.section(QLatin1Char(':'), -1).toInt();
    if (listenOn(0))
        m_thread = std::thread([this] { run(); });
}

FlakyServerProxy::~FlakyServerProxy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

bool FlakyServerProxy::listenOn(int port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in a = loopback(port);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    return true;
}

void FlakyServerProxy::run()
{
    std::vector<Pair> pairs;
    std::chrono::steady_clock::time_point wentAwayAt;
    while (!m_stop) {
        if (m_listen < 0) {
            if (std::chrono::steady_clock::now() - wentAwayAt >= std::chrono::milliseconds(m_awayMs))
                m_staying = true;
            // Away: every attempt is refused until the server stays.
            if (!m_staying || !listenOn(m_port)) {
                ::usleep(20000);
                continue;
            }
        }
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        bool gone = false;
        for (size_t i = 0; i < pairs.size() && !gone; ++i) {
            Pair &p = pairs[i];
            const short fromClient = fds[1 + 2 * i].revents, fromServer = fds[2 + 2 * i].revents;
            if ((fromServer & (POLLIN | POLLHUP | POLLERR)) && !pass(p.server, p.client)) {
                closePair(p);
                continue;
            }
            if (!(fromClient & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (!m_staying && m_passed >= m_passes) {
                gone = true;
                break;
            }
            ++m_passed;
            if (!pass(p.client, p.server))
                closePair(p);
        }
        if (gone) {
            // Gone: every open connection ends, and nothing listens any more.
            m_away = true;
            wentAwayAt = std::chrono::steady_clock::now();
            for (Pair &p : pairs)
                closePair(p);
            pairs.clear();
            ::close(m_listen);
            m_listen = -1;
            continue;
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(m_serverPort);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
            pairs.push_back(Pair{client, server});
        } else {
            ::close(client);
            if (server >= 0)
                ::close(server);
        }
    }
    for (Pair &p : pairs)
        closePair(p);
}
