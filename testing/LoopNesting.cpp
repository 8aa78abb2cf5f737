#include "testing/LoopNesting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>

namespace {
int s_depth = 0;
int s_deepest = 0;
int s_nested = 0;

// Only the application's thread is counted: another thread's loop (a look
// at the server, a worker) delivers its events beside it, not inside it.
bool fromTheLoop(const QEvent *event)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    switch (event->type()) {
    case QEvent::Timer:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::MetaCall:
        return true;
    default:
        return false;
    }
}
} // namespace

namespace LoopNesting {

Delivery::Delivery(const QEvent *event)
    : m_counted(fromTheLoop(event))
{
    if (!m_counted)
        return;
    if (s_depth > 0)
        ++s_nested;
    ++s_depth;
    s_deepest = std::max(s_deepest, s_depth);
}

Delivery::~Delivery()
{
    if (m_counted)
        --s_depth;
}

int NestedDeliveries() { return s_nested; }

int DeepestDelivery() { return s_deepest; }

void Reset()
{
    s_nested = 0;
    s_deepest = s_depth;
}

} // namespace LoopNesting
