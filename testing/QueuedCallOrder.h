#pragma once

class QEvent;

// Before the test programs' application delivers a queued call: tells the
// thread sanitizer that whatever was queued before it happened before it
// (testing/QueuedCallOrder.c, preloaded in the thread-sanitizer run). Does
// nothing elsewhere.
void QueuedCallDelivered(const QEvent *event);
