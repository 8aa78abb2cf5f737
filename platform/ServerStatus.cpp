#include "platform/ServerStatus.h"

#include "platform/Database.h"
#include "platform/DbError.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// The refusal held while no session logs in: set and cleared by the thread
// that found it, at once, so no other thread tries meanwhile.
QMutex refusalMutex;
std::unique_ptr<ServerLoginRefused> &refusalHeld()
{
    static std::unique_ptr<ServerLoginRefused> held;
    return held;
}

void holdRefusal(const ServerLoginRefused *refusal)
{
    QMutexLocker lock(&refusalMutex);
    refusalHeld() = refusal ? std::make_unique<ServerLoginRefused>(*refusal) : nullptr;
}

} // namespace

std::unique_ptr<ServerLoginRefused> ServerStatus::heldRefusal()
{
    QMutexLocker lock(&refusalMutex);
    return refusalHeld() ? std::make_unique<ServerLoginRefused>(*refusalHeld()) : nullptr;
}

ServerStatus::ServerStatus()
{
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(ProbeIntervalMs);
    connect(m_probeTimer, &QTimer::timeout, this, &ServerStatus::probe);
    // Made by whichever thread asked first; it belongs to the main one (its
    // timer goes with it).
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    qAddPostRoutine([] {
        ServerStatus &status = instance();
        if (status.m_probeThread.joinable())
            status.m_probeThread.join();
    });
}

ServerStatus &ServerStatus::instance()
{
    static ServerStatus *status = new ServerStatus;   // lives as long as the program
    return *status;
}

void ServerStatus::report(bool reachable, const QString &detail, bool tried)
{
    // A session was opened, or a try found the server away rather than
    // refusing: the refusal is over either way. A session of before found
    // lost says nothing about the login.
    if (reachable || tried)
        holdRefusal(nullptr);
    else if (heldRefusal())
        return;
    ServerStatus &status = instance();
    // The state and its signal belong to the main thread: a session of another
    // thread hands its finding over.
    if (QThread::currentThread() == status.thread()) {
        status.apply(reachable, detail);
        return;
    }
    QMetaObject::invokeMethod(&status, [reachable, detail] { instance().apply(reachable, detail); },
                              Qt::QueuedConnection);
}

void ServerStatus::reportRefused(const ServerLoginRefused &refusal)
{
    holdRefusal(&refusal);
    const QString detail = refusal.detail();
    ServerStatus &status = instance();
    if (QThread::currentThread() == status.thread()) {
        status.apply(false, detail, true);
        return;
    }
    QMetaObject::invokeMethod(&status, [detail] { instance().apply(false, detail, true); }, Qt::QueuedConnection);
}

void ServerStatus::reportSlow(bool slow)
{
    ServerStatus &status = instance();
    const std::thread::id reporter = std::this_thread::get_id();
    if (QThread::currentThread() == status.thread()) {
        status.applySlow(reporter, slow);
        return;
    }
    QMetaObject::invokeMethod(&status, [reporter, slow] { instance().applySlow(reporter, slow); },
                              Qt::QueuedConnection);
}

void ServerStatus::applySlow(std::thread::id thread, bool slow)
{
    const bool was = this->slow();
    if (slow)
        m_slowThreads.insert(thread);
    else
        m_slowThreads.erase(thread);
    if (this->slow() != was)
        emit slowChanged(this->slow());
}

void ServerStatus::apply(bool reachable, const QString &detail, bool refused)
{
    // A session opened (again) says the server takes sessions, not that
    // what another session owes has come: slow stays as the sessions say.
    if (!reachable) {
        m_detail = detail;
        ++m_losses;
    }
    const bool wasRefused = m_refused;
    m_refused = !reachable && refused;
    if (m_refused && !wasRefused)
        m_refusedSince = QDateTime::currentDateTime();
    else if (!m_refused)
        m_refusedSince = QDateTime();
    // Answered after a refused login: the login is taken again. Anything
    // else the server does next is said as such.
    if (reachable && wasRefused)
        m_loginTakenAgain = true;
    else if (!reachable)
        m_loginTakenAgain = false;
    // A refused login is not asked again on its own.
    if (m_refused)
        m_probeTimer->stop();
    else if (!reachable && !m_reachable && QCoreApplication::instance() && !m_probeTimer->isActive())
        m_probeTimer->start();
    if (reachable == m_reachable) {
        emit stateChanged();
        return;
    }
    m_reachable = reachable;
    m_changedAt = QDateTime::currentDateTime();
    if (reachable) {
        m_detail.clear();
        m_probeTimer->stop();
    } else if (QCoreApplication::instance() && !m_refused) {
        m_probeTimer->start();
    }
    emit reachableChanged(reachable);
    emit stateChanged();
}

void ServerStatus::probe()
{
    // One probe at a time; each waits at most the connect timeout, away from
    // the main thread.
    if (m_probing || m_refused || !Database::server().enabled())
        return;
    tryOnce(false);
}

void ServerStatus::RetryLogin()
{
    if (m_probing || !Database::server().enabled())
        return;
    tryOnce(true);
}

void ServerStatus::tryOnce(bool retry)
{
    m_probing = true;
    m_retrying = retry;
    if (retry)
        emit stateChanged();
    if (m_probeThread.joinable())
        m_probeThread.join(); // done: its answer came
    m_probeThread = std::thread([] {
        bool answered = false;
        try {
            // Its finding (answered, refused, away) is reported by the session.
            Database::probeServer();
            answered = true;
        } catch (const std::exception &) {
            // Still away (the next probe follows) or refused.
        }
        QMetaObject::invokeMethod(&instance(), [answered] {
            ServerStatus &status = instance();
            status.m_probing = false;
            const bool retried = std::exchange(status.m_retrying, false);
            if (answered)
                status.apply(true, {});
            else if (retried)
                emit status.stateChanged();
        }, Qt::QueuedConnection);
    });
}
