#include "testing/WidgetTestApplication.h"

#include "testing/LoopNesting.h"

bool WidgetTestApplication::notify(QObject *receiver, QEvent *event)
{
    const LoopNesting::Delivery delivery(event);
    return PendrixApplication::notify(receiver, event);
}
