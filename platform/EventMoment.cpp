#include "platform/EventMoment.h"

#include <QElapsedTimer>

qint64 MonotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

qint64 TEventMoment::Age(quint64 timestamp, qint64 now)
{
    if (timestamp == 0)
        return 0;
    const qint64 offset = now - qint64(timestamp);
    // The soonest an event was ever handled after it happened is the offset
    // between the two clocks; a later one is that much older.
    if (!m_known || offset < m_offset || offset - m_offset > MaxAgeMs) {
        m_offset = offset;
        m_known = true;
        return 0;
    }
    return offset - m_offset;
}
