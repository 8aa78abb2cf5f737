#include "platform/ServerLook.h"

#include "platform/ChangeWatch.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <exception>
#include <map>
#include <utility>

ServerLook::ServerLook(QObject *parent) : QObject(parent)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ServerLook"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

ServerLook::~ServerLook()
{
    // The thread's sessions end with it.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

bool ServerLook::ask(std::function<QVariant()> look, std::function<void(const QVariant &)> done)
{
    if (m_busy.exchange(true))
        return false;
    QPointer<ServerLook> self = this;
    QMetaObject::invokeMethod(
        m_worker,
        [self, look = std::move(look), done = std::move(done), busy = &m_busy] {
            QVariant result;
            bool answered = false;
            try {
                result = look();
                answered = true;
            } catch (const std::exception &) {
                // Away or refused: said by the server status.
            }
            busy->store(false);
            if (!answered || !self)
                return;
            QMetaObject::invokeMethod(self.data(), [self, done, result] {
                if (self)
                    done(result);
            }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void ServerLook::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

namespace {

// The thread of the change looks, made at the first and ended with the
// program (nothing once it ended).
ServerLook *changeLooksMade = nullptr;
bool changeLooksEnded = false;

ServerLook *changeLooks()
{
    if (!changeLooksMade && !changeLooksEnded) {
        changeLooksMade = new ServerLook;
        qAddPostRoutine([] {
            changeLooksEnded = true;
            delete std::exchange(changeLooksMade, nullptr);
        });
    }
    return changeLooksMade;
}

// On the looks' thread: the tables of each look and the mark of its last answer.
struct LookTables
{
    QString database;
    std::vector<std::unique_ptr<Table>> tables;
    ChangeMark mark;
};
thread_local std::map<quint64, LookTables> lookTables;

void dropLook(quint64 id)
{
    const auto found = lookTables.find(id);
    if (found == lookTables.end())
        return;
    const QString database = found->second.database;
    try {
        lookTables.erase(found);
        for (const auto &[other, look] : lookTables)
            if (look.database == database)
                return;
        // The last look at it: its session ends.
        Database::closeAll(database);
    } catch (const std::exception &) {
        // The server away: the session goes with the thread at the latest.
    }
}

} // namespace

ChangeLook::ChangeLook(const QString &database, const QStringList &tables, QObject *parent)
    : QObject(parent), m_database(database), m_tables(tables), m_out(std::make_shared<std::atomic<bool>>(false))
{
    static std::atomic<quint64> counter{0};
    m_id = ++counter;
}

ChangeLook::~ChangeLook()
{
    const quint64 id = m_id;
    if (ServerLook *looks = changeLooksMade)
        looks->post([id] { dropLook(id); });
}

bool ChangeLook::ask(std::function<void(bool)> done)
{
    ServerLook *looks = changeLooks();
    if (!looks || m_out->exchange(true))
        return false;
    QPointer<ChangeLook> self = this;
    const quint64 id = m_id;
    const QString database = m_database;
    const QStringList names = m_tables;
    looks->post([self, id, database, names, done = std::move(done), out = m_out] {
        bool answered = false, changed = true;
        try {
            // The thread's sessions are made before its tables, so that they
            // end after them when the thread ends.
            Database::closeAll(QString());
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
        if (!answered)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, changed] {
                if (self)
                    done(changed);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool PostLook(QObject *receiver, std::function<QVariant()> look, std::function<void(const QVariant &)> done)
{
    ServerLook *looks = changeLooks();
    if (!looks)
        return false;
    QPointer<QObject> to = receiver;
    looks->post([to, look = std::move(look), done = std::move(done)] {
        QVariant result;
        try {
            result = look();
        } catch (const std::exception &) {
            return; // away or slow: said by the server status
        }
        if (!to)
            return;
        QMetaObject::invokeMethod(
            to.data(),
            [to, done, result] {
                if (to)
                    done(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}
