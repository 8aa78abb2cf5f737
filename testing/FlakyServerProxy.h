#pragma once

#include "testing/LoopbackProxy.h"

#include <atomic>

// A TCP proxy in front of a PostgreSQL server that answers for a moment:
// the first `passes` requests of the program (each piece it sends, on any
// connection) go through; at the next one the server is gone (every
// connection open through the proxy is closed and further attempts are
// refused, as at a server that stopped or a cable that came out) for
// `awayMs` or until stay() is called, after which the server stays: every
// connection goes through again, on the same address. Runs on a thread of
// its own from construction to destruction.
class FlakyServerProxy : public LoopbackProxy
{
public:
    // server: "127.0.0.1:port".
    FlakyServerProxy(const QString &server, int passes, int awayMs);
    ~FlakyServerProxy() override;

    // From now on the server answers every connection.
    void stay() { m_staying = true; }
    // Whether the server has gone away once (the passes are used up).
    bool wentAway() const { return m_away; }
    // Requests passed through so far.
    int passed() const { return m_passed; }

private:
    void relay() override;
    int m_passes = 0;
    int m_awayMs = 0;
    std::atomic<int> m_passed{0};
    std::atomic<bool> m_away{false};
    std::atomic<bool> m_staying{false};
};
