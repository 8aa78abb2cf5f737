#pragma once

#include "testing/LoopbackProxy.h"

#include <atomic>

// A TCP proxy between the program and a PostgreSQL server that loses the
// answer to a COMMIT on purpose: once armed, it passes the next COMMIT the
// program sends on to the server, waits until the server has answered it
// (the commit is done) and then closes both connections without passing the
// answer on, as a network that breaks at that moment would. Everything else
// passes unchanged (the proxy declines encryption so it can read the
// statements). Runs on a thread of its own from construction to destruction.
class CommitCutProxy : public LoopbackProxy
{
public:
    // server: "127.0.0.1:port".
    explicit CommitCutProxy(const QString &server);
    ~CommitCutProxy() override;

    // The answer to the next COMMIT is lost.
    void armCut() { ++m_armed; }
    // Answers lost so far.
    int cuts() const { return m_cuts; }

private:
    void relay() override;
    std::atomic<int> m_armed{0};
    std::atomic<int> m_cuts{0};
};
