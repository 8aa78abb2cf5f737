#include "testing/QueuedCallOrder.h"

#include <QEvent>

#include <dlfcn.h>

void QueuedCallDelivered(const QEvent *event)
{
    if (event->type() != QEvent::MetaCall)
        return;
    // Found once: the preloaded library is there from the start or never.
    static void (*const delivered)() =
        reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pendrix_queued_call_delivered"));
    if (delivered)
        delivered();
}
