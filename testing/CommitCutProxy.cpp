#include "testing/CommitCutProxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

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

quint32 be32(const char *p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
           | quint32(quint8(p[3]));
}

struct Pair
{
    int client = -1;
    int server = -1;
    bool started = false; // the startup message has passed
    bool commitPending = false; // a COMMIT was sent and has not run yet
    QByteArray fromClient; // bytes not yet passed: an incomplete message
};

void closePair(Pair &p)
{
    if (p.client >= 0)
        ::close(p.client);
    if (p.server >= 0)
        ::close(p.server);
    p.client = p.server = -1;
}

} // namespace

CommitCutProxy::CommitCutProxy(const QString &server)
{
    m_serverPort = server.section(QLatin1Char(':'), -1).toInt();
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

CommitCutProxy::~CommitCutProxy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void CommitCutProxy::run()
{
    std::vector<Pair> pairs;
    char buffer[65536];
    while (!m_stop) {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        // fds holds the pairs of before this round; one accepted below waits
        // for the next round's poll.
        const size_t polled = pairs.size();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(m_serverPort));
            if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                pairs.push_back(Pair{client, server, false, false, {}});
            } else {
                if (client >= 0)
                    ::close(client);
                if (server >= 0)
                    ::close(server);
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            Pair &p = pairs[i];
            const short fromClient = fds[1 + 2 * i].revents, fromServer = fds[2 + 2 * i].revents;
            if (fromServer & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n <= 0 || !sendAll(p.client, buffer, size_t(n))) {
                    closePair(p);
                    continue;
                }
            }
            if (!(fromClient & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closePair(p);
                continue;
            }
            p.fromClient.append(buffer, n);
            // Message by message: the startup one has no type byte.
            for (;;) {
                const qsizetype head = p.started ? 5 : 4;
                if (p.fromClient.size() < head)
                    break;
                const quint32 length = be32(p.fromClient.constData() + head - 4);
                const qsizetype whole = head - 4 + qsizetype(length);
                if (length < 4 || p.fromClient.size() < whole)
                    break;
                const QByteArray message = p.fromClient.left(whole);
                p.fromClient.remove(0, whole);
                if (!p.started) {
                    const quint32 code = length == 8 ? be32(message.constData() + 4) : 0;
                    if (code == 80877103 || code == 80877104) { // TLS or GSS encryption asked: declined
                        sendAll(p.client, "N", 1);
                        continue;
                    }
                    p.started = true;
                }
                // A COMMIT comes as a simple query, or parsed (after the
                // statement's name) and run at the next Sync.
                const char type = message.at(0);
                QByteArray text;
                if (type == 'Q')
                    text = QByteArray(message.constData() + 5);
                else if (type == 'P')
                    text = QByteArray(message.constData() + 5 + qstrlen(message.constData() + 5) + 1);
                if (text.trimmed().toUpper().startsWith("COMMIT"))
                    p.commitPending = true;
                if (!sendAll(p.server, message.constData(), size_t(message.size()))) {
                    closePair(p);
                    break;
                }
                const bool runs = type == 'Q' || type == 'S';
                if (runs && p.commitPending && m_armed > 0) {
                    // The server's answer says the commit is done; the program never hears it.
                    pollfd answer{p.server, POLLIN, 0};
                    if (::poll(&answer, 1, 10000) > 0)
                        (void)::recv(p.server, buffer, sizeof buffer, 0);
                    --m_armed;
                    ++m_cuts;
                    closePair(p);
                    break;
                }
                if (runs)
                    p.commitPending = false;
            }
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
    }
    for (Pair &p : pairs)
        closePair(p);
}
