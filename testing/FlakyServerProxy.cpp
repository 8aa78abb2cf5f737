/*
 * Relays each connection accepted on the loopback port to the server, counting every piece a
 * client sends across all connections; server-to-client traffic is not counted. Once the count
 * reaches passes, the next client piece is dropped unsent, every pair is closed and the listening
 * socket is shut. relay() then retries every 20 ms until awayMs has passed or stay() was called,
 * listens again on the same port, and from then on relays without limit.
 */
#include "testing/FlakyServerProxy.h"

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
    std::vector<pollfd> fds;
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
        if (!waitForTraffic(pairs, fds))
            continue;
        bool gone = false;
        for (size_t i = 0; i < pairs.size() && !gone; ++i) {
            Pair &p = pairs[i];
            if (readable(fds[2 + 2 * i]) && !pass(p.server, p.client)) {
                closePair(p);
                continue;
            }
            if (!readable(fds[1 + 2 * i]))
                continue;
            // The piece that would go past the limit is never sent to the server; m_staying lifts
            // the limit.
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
        // Accepted after the loop over the pairs, so the new pair is only polled from the next
        // round on.
        if (Pair pair; accept(pair))
            pairs.push_back(pair);
    }
    for (Pair &p : pairs)
        closePair(p);
}
