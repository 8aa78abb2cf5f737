/*
 * Wraps every delivery in a LoopNesting::Delivery, which counts the event while it is being
 * handled, and passes the event to QueuedCallDelivered before Qt delivers it.
 */
#include "testing/HeadlessApplication.h"

#include "testing/LoopNesting.h"
#include "testing/QueuedCallOrder.h"

HeadlessApplication::HeadlessApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv)
{
}

bool HeadlessApplication::notify(QObject *receiver, QEvent *event)
{
    const LoopNesting::Delivery delivery(event);
    QueuedCallDelivered(event);
    return QCoreApplication::notify(receiver, event);
}

int HeadlessApplication::NestedDeliveries() { return LoopNesting::NestedDeliveries(); }

void HeadlessApplication::ResetNestedDeliveries() { LoopNesting::Reset(); }
