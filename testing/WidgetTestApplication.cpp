/*
 * Passes every event on to the program's own notify, after opening a LoopNesting delivery for it
 * and reporting it to QueuedCallDelivered.
 */
#include "testing/WidgetTestApplication.h"

#include "testing/LoopNesting.h"
#include "testing/QueuedCallOrder.h"

bool WidgetTestApplication::notify(QObject *receiver, QEvent *event)
{
    const LoopNesting::Delivery delivery(event);
    QueuedCallDelivered(event);
    return PendrixApplication::notify(receiver, event);
}
