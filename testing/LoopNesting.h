#pragma once

class QEvent;

// How deep the events that only the event loop delivers (a timer, a socket
// notifier, a queued call) nest on the application's thread of a test
// program. One that arrives while another one is still being handled means
// someone ran an event loop or processEvents inside a handler. The
// application of each test main brackets every delivery with a Delivery.
namespace LoopNesting {

class Delivery
{
public:
    explicit Delivery(const QEvent *event);
    ~Delivery();
    Delivery(const Delivery &) = delete;
    Delivery &operator=(const Delivery &) = delete;

private:
    bool m_counted;
};

// Loop events delivered inside another loop event's handler since the last reset.
int NestedDeliveries();
// The deepest nesting since the last reset: 1 when every handler ran on its
// own, 0 when no loop event came at all.
int DeepestDelivery();
void Reset();

} // namespace LoopNesting
