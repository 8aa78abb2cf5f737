#pragma once

#include "testing/LoopbackProxy.h"

#include <atomic>

// A TCP proxy in front of a PostgreSQL server whose network can go silent:
// it passes everything on until silence(true), and from then on nothing at
// all (as a cable pulled, a switch gone, the server PC without power): what
// either side sends stays where it is, new connections are not taken up,
// nothing is refused or closed. silence(false) lets everything through
// again as it was. Runs on a thread of its own from construction to
// destruction.
class SilentServerProxy : public LoopbackProxy
{
public:
    // server: "127.0.0.1:port".
    explicit SilentServerProxy(const QString &server);
    ~SilentServerProxy() override;

    void silence(bool silent) { m_silent = silent; }
    bool silent() const { return m_silent; }
    // Connections taken up so far (each try of a login is one or two).
    int connections() const { return m_connections; }

private:
    void relay() override;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_connections{0};
};
