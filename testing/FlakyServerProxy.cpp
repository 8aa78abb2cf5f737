#include "testing/FlakyServerProxy.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

FlakyServerProxy::FlakyServerProxy(const QString &server, int passes, int awayMs)
    : LoopbackProxy(server), m_passes(passes), m_awayMs(awayMs)
{
    if (ok())
        start();
}

FlakyServerProxy::~FlakyServerProxy()
{
    stop();
}

void FlakyServerProxy::relay()
{
    std::vector<Pair> pairs;
    std::chrono::steady_clock::time_point wentAwayAt;
    while (!stopping()) {
        if (m_listen < 0) {
            if (std::chrono::steady_clock::now() - wentAwayAt >= std::chrono::milliseconds(m_awayMs))
                m_staying = true;
            // Away: every attempt is refused until the server stays.
            if (!m_staying || !listenOn(port())) {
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
            stopListening();
            continue;
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
        if (!(fds[0].revents & POLLIN))
            continue;
        if (Pair pair; accept(pair))
            pairs.push_back(pair);
    }
    for (Pair &p : pairs)
        closePair(p);
}
