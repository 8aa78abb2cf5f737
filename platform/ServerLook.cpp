#include "platform/ServerLook.h"

#include <QPointer>
#include <QThread>

#include <exception>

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
