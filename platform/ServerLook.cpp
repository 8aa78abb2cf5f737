#include "platform/ServerLook.h"

#include "platform/ChangeWatch.h"
#include "platform/Database.h"
#include "platform/Pg_p.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <vector>
#include <utility>

namespace {

// The program's one thread of periodic looks, made at the first look and
// ended with the program, its sessions with it.
class LooksThread
{
public:
    LooksThread()
    {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("ServerLook"));
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_thread->start();
        // The thread's sessions are made before the looks' tables, so that
        // they end after them when the thread ends.
        post([ended = m_ended] {
            px::endWaitsWhen(ended);
            Database::closeAll(QString());
        });
    }
    // Waits for a look still out a moment; one that waits for a stalled
    // server then has its session cut (what it asked goes nowhere anyway).
    // A thread still not ended is left to the process's end rather than
    // held up for.
    ~LooksThread()
    {
        m_thread->quit();
        if (!m_thread->wait(QDeadlineTimer(AnswerGraceMs))) {
            m_ended->store(true);
            if (!m_thread->wait(QDeadlineTimer(CutLimitMs))) {
                // The thread goes on with the process: so does what it reads.
                qWarning("The server's periodic looks did not end in time; the program ends without them.");
                return;
            }
        }
        delete m_worker;
        delete m_thread;
        delete m_ended;
    }
    // Runs `work` on the thread after what is asked before it.
    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
    }

private:
    // A look's answer on its way; then the wait for a cut session, which a
    // new session (a read tried again) may follow.
    static constexpr int AnswerGraceMs = 1000;
    static constexpr int CutLimitMs = 6000;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    std::atomic<bool> *m_ended = new std::atomic<bool>(false);
};

LooksThread *looksMade = nullptr;
bool looksEnded = false;

// Nothing once the program's looks have ended.
LooksThread *looks()
{
    if (!looksMade && !looksEnded) {
        looksMade = new LooksThread;
        static bool endAdded = false;
        if (!std::exchange(endAdded, true))
            qAddPostRoutine([] {
                looksEnded = true;
                EndServerLooks();
            });
    }
    return looksMade;
}

quint64 nextLookId()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// On the looks' thread: the tables of each change look and the mark of its
// last answer.
struct LookTables
{
    QString database;
    std::vector<std::unique_ptr<Table>> tables;
    ChangeMark mark;
};
thread_local std::map<quint64, LookTables> lookTables;
// On the looks' thread: the database each ServerLook keeps its session to.
thread_local std::map<quint64, QString> lookDatabases;

// On the looks' thread: the session to `database` ends, unless a look
// there still needs it.
void letGo(const QString &database)
{
    if (database.isEmpty())
        return;
    for (const auto &[id, look] : lookTables)
        if (look.database == database)
            return;
    for (const auto &[id, name] : lookDatabases)
        if (name == database)
            return;
    try {
        Database::closeAll(database);
    } catch (const std::exception &) {
        // The server away: the session goes with the thread at the latest.
    }
}

void dropLook(quint64 id)
{
    const auto found = lookTables.find(id);
    if (found == lookTables.end())
        return;
    const QString database = found->second.database;
    try {
        lookTables.erase(found);
    } catch (const std::exception &) {
        // The server away: the tables are closed all the same.
    }
    letGo(database);
}

} // namespace

ServerLook::ServerLook(QObject *parent)
    : QObject(parent), m_id(nextLookId()), m_busy(std::make_shared<std::atomic<bool>>(false))
{
}

namespace {

// Hands what a look found to the window's thread, which alone asks whether
// its receiver still lives, and where the pointer that tells it goes: the
// looks' thread only moves it on and never touches what the window's thread
// frees with the receiver.
template <typename T, typename Answer> void answerOnTheWindowsThread(QPointer<T> &&receiver, Answer &&answer)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver = std::move(receiver), answer = std::forward<Answer>(answer)]() mutable {
            if (receiver)
                answer();
        },
        Qt::QueuedConnection);
}

} // namespace

ServerLook::~ServerLook()
{
    if (LooksThread *thread = looksMade)
        thread->post([id = m_id] {
            const auto found = lookDatabases.find(id);
            if (found == lookDatabases.end())
                return;
            const QString database = found->second;
            lookDatabases.erase(found);
            letGo(database);
        });
}

bool ServerLook::ask(std::function<QVariant()> look, std::function<void(const QVariant &)> done)
{
    LooksThread *thread = looks();
    if (!thread || m_busy->exchange(true))
        return false;
    thread->post([self = QPointer<ServerLook>(this), look = std::move(look), done = std::move(done),
                  busy = m_busy]() mutable {
        QVariant result;
        bool answered = false;
        try {
            result = look();
            answered = true;
        } catch (const std::exception &) {
            // Away or refused: said by the server status.
        }
        busy->store(false);
        answerOnTheWindowsThread(std::move(self), [done = std::move(done), result, answered] {
            if (answered)
                done(result);
        });
    });
    return true;
}

bool ServerLook::ask(const QString &database, std::function<QVariant(Database &)> look,
                     std::function<void(const QVariant &)> done)
{
    return ask(
        [id = m_id, database, look = std::move(look)] {
            QString &mine = lookDatabases[id];
            if (mine != database)
                letGo(std::exchange(mine, database));
            return look(Database::open(database));
        },
        std::move(done));
}

ChangeLook::ChangeLook(const QString &database, const QStringList &tables, QObject *parent)
    : QObject(parent), m_database(database), m_tables(tables), m_out(std::make_shared<std::atomic<bool>>(false))
{
    m_id = nextLookId();
}

ChangeLook::~ChangeLook()
{
    const quint64 id = m_id;
    if (LooksThread *thread = looksMade)
        thread->post([id] { dropLook(id); });
}

bool ChangeLook::ask(std::function<void(bool)> done)
{
    LooksThread *thread = looks();
    if (!thread || m_out->exchange(true))
        return false;
    const quint64 id = m_id;
    const QString database = m_database;
    const QStringList names = m_tables;
    thread->post([self = QPointer<ChangeLook>(this), id, database, names, done = std::move(done),
                  out = m_out]() mutable {
        bool answered = false, changed = true;
        try {
            LookTables &look = lookTables[id];
            if (look.tables.size() != size_t(names.size())) {
                look.tables.clear();
                look.mark = ChangeMark();
                look.database = database;
                for (const QString &name : names) {
                    look.tables.push_back(std::make_unique<Table>(database, name));
                    look.tables.back()->open();
                }
            }
            std::vector<const Table *> tables;
            for (const auto &t : look.tables)
                tables.push_back(t.get());
            if (look.mark.empty()) {
                const ReadTransaction read(*look.tables.front());
                look.mark = TablesMark(tables);
            } else if (const std::optional<bool> any = AnyChangedSince(tables, look.mark)) {
                changed = *any;
            } else {
                look.mark = TablesMark(tables);
            }
            answered = true;
        } catch (const std::exception &) {
            // Away or slow: said by the server status; the next look asks again.
        }
        out->store(false);
        answerOnTheWindowsThread(std::move(self), [done = std::move(done), changed, answered] {
            if (answered)
                done(changed);
        });
    });
    return true;
}

bool PostLook(QObject *receiver, std::function<QVariant()> look, std::function<void(const QVariant &)> done)
{
    LooksThread *thread = looks();
    if (!thread)
        return false;
    thread->post([to = QPointer<QObject>(receiver), look = std::move(look), done = std::move(done)]() mutable {
        QVariant result;
        bool answered = false;
        try {
            result = look();
            answered = true;
        } catch (const std::exception &) {
            // Away or slow: said by the server status.
        }
        answerOnTheWindowsThread(std::move(to), [done = std::move(done), result, answered] {
            if (answered)
                done(result);
        });
    });
    return true;
}

void EndServerLooks() { delete std::exchange(looksMade, nullptr); }
