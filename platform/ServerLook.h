#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class Database;

// Looks at the database server from the program's one thread of periodic
// looks (the change looks' one, below), through that thread's sessions
// (Database::open there): what a window asks the server every few seconds
// (the settings counter) never holds the window's thread, however long the
// server keeps silent, and every periodic look at one database shares one
// session there. One look of each ServerLook at a time; one asked while its
// last is still out is left out (the next tick asks again).
class ServerLook : public QObject
{
    Q_OBJECT
public:
    explicit ServerLook(QObject *parent = nullptr);
    // What it asked goes on without it (its result goes nowhere); the
    // session of its database on the looks' thread ends unless another
    // look there needs it.
    ~ServerLook() override;

    // Runs `look` on the looks' thread; `done` gets its result on the
    // window's thread (where the look lives), unless it threw (the server
    // away: the next look tells).
    // False when a look is still out, or the program's looks have ended.
    bool ask(std::function<QVariant()> look, std::function<void(const QVariant &)> done);
    // The same with the looks' thread's session to `database`, kept there
    // for this look's next asks; the session to the database it looked at
    // before ends, unless another look there needs it.
    bool ask(const QString &database, std::function<QVariant(Database &)> look,
             std::function<void(const QVariant &)> done);
    bool busy() const { return m_busy->load(); }

private:
    quint64 m_id;
    std::shared_ptr<std::atomic<bool>> m_busy;
};

// Whether any of some tables of a database changed since the last look,
// asked through the change log on the looks' thread (one thread and its
// sessions for all of them in the program, the settings look's too): a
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

    // Asks; `done` gets on the window's thread whether anything changed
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
// asked before it; `done` gets its result on the window's thread (the
// receiver's) while the receiver lives, unless the look threw (the server
// away or slow: said by the server status). What the window would otherwise wait for once, such as the
// first session to another database, is asked there. False once the
// program's looks have ended.
bool PostLook(QObject *receiver, std::function<QVariant()> look, std::function<void(const QVariant &)> done);

// Ends the program's looks (the thread and its sessions), as the program's
// end does; a look asked after it starts them anew.
void EndServerLooks();
