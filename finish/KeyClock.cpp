/*
 * Seen turns a key event into its age in milliseconds. Now subtracts the age set by the active
 * Press from ClockNow.
 */
#include "finish/KeyClock.h"

#include "platform/Clock.h"
#include "platform/widgets/TypeAhead.h"

#include <QKeyEvent>

qint64 TKeyClock::Seen(const QEvent &event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return 0;
    if (const auto *typed = dynamic_cast<const TTypedAheadKey *>(&event))
        return typed->AgeMs();
    return m_moment.Age(static_cast<const QKeyEvent &>(event).timestamp());
}

QDateTime TKeyClock::Now() const { return ClockNow().addMSecs(-m_pressAgeMs); }
