#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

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
    // Runs `work` on the look's thread after what is asked before it, whatever is out.
    void post(std::function<void()> work);

private:
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    std::atomic<bool> m_busy{false};
};

// Whether any of some tables of a database changed since the last look,
// asked through the change log on the looks' thread (one thread and its
// sessions for all of them in the program, beside the settings look): a
// window that follows what other workstations write reads on its own thread
// only once something changed, and its periodic look never holds it,
// however long the server takes to answer.
class ChangeLook : public QObject
{
    Q_OBJECT
public:
    ChangeLook(const QString &database, const QStringList &tables, QObject *parent = nullptr);
    // Its tables on the looks' thread are closed (the session too, when no
    // other look needs it).
    ~ChangeLook() override;

    // Asks; `done` gets on this object's thread whether anything changed
    // since the last look that answered (true too when the log cannot
    // tell, and at the first look). Nothing when the look failed (the
    // server away or slow) or one is still out: false then.
    bool ask(std::function<void(bool changed)> done);

private:
    quint64 m_id;
    QString m_database;
    QStringList m_tables;
    std::shared_ptr<std::atomic<bool>> m_out;
};

// Runs `look` on the looks' thread (the change looks' one), after what is
// asked before it; `done` gets its result on the receiver's thread while the
// receiver lives, unless the look threw (the server away or slow: said by the
// server status). What the window would otherwise wait for once, such as the
// first session to another database, is asked there. False once the
// program's looks have ended.
bool PostLook(QObject *receiver, std::function<QVariant()> look, std::function<void(const QVariant &)> done);
