#include "testing/CommitCutProxy.h"

#include <QByteArray>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

quint32 be32(const char *p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
           | quint32(quint8(p[3]));
}

// A connection of the program to the server, read message by message.
struct Session : LoopbackProxy::Pair
{
    bool started = false; // the startup message has passed
    bool commitPending = false; // a COMMIT was sent and has not run yet
    bool holdPending = false;   // the statement whose answer is held was sent and has not run yet
    qint64 heldUntil = 0;       // what the server sends waits until then (ms of a steady clock)
    QByteArray fromClient; // bytes not yet passed: an incomplete message
};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void CommitCutProxy::holdAnswer(const QByteArray &head, int ms)
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_holdHead = head.trimmed().toUpper();
    m_holdMs = ms;
}

CommitCutProxy::CommitCutProxy(const QString &server)
    : LoopbackProxy(server)
{
    if (ok())
        start();
}

CommitCutProxy::~CommitCutProxy()
{
    stop();
}

void CommitCutProxy::relay()
{
    std::vector<Session> pairs;
    std::vector<pollfd> fds;
    char buffer[65536];
    while (!stopping()) {
        if (!waitForTraffic(pairs, fds))
            continue;
        // fds holds the pairs of before this round; one accepted below waits
        // for the next round's poll.
        const size_t polled = pairs.size();
        if (Session session; (fds[0].revents & POLLIN) && accept(session))
            pairs.push_back(std::move(session));
        bool waitingOnHold = false;
        for (size_t i = 0; i < polled; ++i) {
            Session &p = pairs[i];
            const bool held = p.heldUntil > steadyMs();
            waitingOnHold = waitingOnHold || (held && readable(fds[2 + 2 * i]));
            if (!held && readable(fds[2 + 2 * i]) && !pass(p.server, p.client)) {
                closePair(p);
                continue;
            }
            if (!readable(fds[1 + 2 * i]))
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
                {
                    std::lock_guard<std::mutex> lock(m_holdMutex);
                    if (!m_holdHead.isEmpty() && text.trimmed().toUpper().startsWith(m_holdHead))
                        p.holdPending = true;
                }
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
                if (runs && p.holdPending) {
                    std::lock_guard<std::mutex> lock(m_holdMutex);
                    p.heldUntil = steadyMs() + m_holdMs;
                    p.holdPending = false;
                    m_holdHead.clear();
                    ++m_holds;
                }
                if (runs)
                    p.commitPending = false;
            }
        }
        // An answer held is not read: the poll would only say it again at once.
        if (waitingOnHold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::erase_if(pairs, [](const Session &p) { return p.client < 0; });
    }
    for (Session &p : pairs)
        closePair(p);
}

ServerThroughProxy::~ServerThroughProxy()
{
    if (!m_database.isEmpty())
        Database::closeAll(m_database);
    Database::setServer(m_before);
}

void ServerThroughProxy::use(const CommitCutProxy &proxy)
{
    // The server of the settings now, reached through the proxy.
    ServerSettings settings = Database::server();
    const ServerSettings there = ServerSettings::fromServerName(proxy.address(), settings.user, settings.password);
    settings.host = there.host;
    settings.port = there.port;
    if (!m_database.isEmpty())
        Database::closeAll(m_database);
    Database::setServer(settings);
}
