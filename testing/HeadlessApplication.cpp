#include "testing/HeadlessApplication.h"

#include <QEvent>

namespace {
int s_depth = 0;
int s_nested = 0;

bool fromTheLoop(const QEvent *event)
{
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

HeadlessApplication::HeadlessApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv)
{
}

bool HeadlessApplication::notify(QObject *receiver, QEvent *event)
{
    if (!fromTheLoop(event))
        return QCoreApplication::notify(receiver, event);
    if (s_depth > 0)
        ++s_nested;
    ++s_depth;
    struct Leave
    {
        ~Leave() { --s_depth; }
    } leave;
    return QCoreApplication::notify(receiver, event);
}

int HeadlessApplication::NestedDeliveries() { return s_nested; }

void HeadlessApplication::ResetNestedDeliveries() { s_nested = 0; }
