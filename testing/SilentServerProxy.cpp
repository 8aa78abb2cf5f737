/*
 * Relays bytes between each connection it accepts and that connection's own to the server, on the
 * proxy's thread. While m_silent is set it neither reads, accepts nor closes anything.
 */
#include "testing/SilentServerProxy.h"

#include <unistd.h>

#include <vector>

SilentServerProxy::SilentServerProxy(const QString &server) : LoopbackProxy(server)
{
    if (ok())
        start();
}

SilentServerProxy::~SilentServerProxy()
{
    stop();
}

void SilentServerProxy::relay()
{
    std::vector<Pair> pairs;
    std::vector<pollfd> fds;
    while (!stopping()) {
        // Sockets are not polled while silent, so unread bytes stay in the sockets and new clients
        // wait unaccepted.
        if (m_silent) {
            ::usleep(20000);
            continue;
        }
        // Checked again after the wait: silence set while polling leaves what came unread.
        if (!waitForTraffic(pairs, fds) || m_silent)
            continue;
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair &p = pairs[i];
            // The server side is read first; a pair done there skips its client side.
            if (readable(fds[2 + 2 * i]) && !pass(p.server, p.client)) {
                closePair(p);
                continue;
            }
            if (readable(fds[1 + 2 * i]) && !pass(p.client, p.server))
                closePair(p);
        }
        // Closed pairs are dropped only after the loop, so fds[1 + 2 * i] stays matched to
        // pairs[i] while it runs.
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
        if (!(fds[0].revents & POLLIN))
            continue;
        if (Pair pair; accept(pair)) {
            pairs.push_back(pair);
            ++m_connections;
        }
    }
    for (Pair &p : pairs)
        closePair(p);
}
