#pragma once

#include <QObject>
#include <QVariant>

#include <atomic>
#include <functional>

class QThread;

// Looks at the database server from a thread of its own, through that
// thread's own sessions (Database::open there): what a window asks the
// server every few seconds (the settings counter) never holds the window's
// thread, however long the server keeps silent. One look at a time; one
// asked while the last is still out is left out (the next tick asks again).
class ServerLook : public QObject
{
    Q_OBJECT
public:
    explicit ServerLook(QObject *parent = nullptr);
    // Waits for a look still out (as long as a session waits for the server
    // at most) and ends the thread with its sessions.
    ~ServerLook() override;

    // Runs `look` on the look's thread; `done` gets its result on this
    // object's thread, unless it threw (the server away: the next look tells).
    // False when a look is still out.
    bool ask(std::function<QVariant()> look, std::function<void(const QVariant &)> done);
    bool busy() const { return m_busy; }

private:
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    std::atomic<bool> m_busy{false};
};
