#pragma once

#include <QString>

#include <functional>
#include <memory>

// Whether something that may not answer (a folder on a network share whose
// server is gone: on a hard mount a look at it never returns) is there,
// asked off the caller's thread, so the caller (the window's thread with a
// box open) never waits for it. One look at a time; a look that never comes
// back holds nothing but its own thread, which the program's end takes
// with it.
class FolderProbe
{
public:
    // look: true when it is there; called on a thread of its own.
    explicit FolderProbe(std::function<bool()> look);
    // A look at whether folder is a folder.
    static std::function<bool()> IsDir(const QString &folder);
    ~FolderProbe();
    FolderProbe(const FolderProbe &) = delete;
    FolderProbe &operator=(const FolderProbe &) = delete;

    // Whether the last look that came back found it there; a new look begins
    // when none is under way. Never waits.
    bool Ready();
    // Ready, waiting at most ms for the look under way to come back.
    bool WaitReady(int ms);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::function<bool()> m_look;
};
