#include "finish/KeyClock.h"

#include "platform/Clock.h"

#include <QKeyEvent>

TEventMoment::TEventMoment() { m_clock.start(); }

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

qint64 TKeyClock::Seen(const QEvent &event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return 0;
    return m_moment.Age(static_cast<const QKeyEvent &>(event).timestamp());
}

QDateTime TKeyClock::Now() const { return ClockNow().addMSecs(-m_pressAgeMs); }
