#pragma once

#include "platform/EventMoment.h"

#include <QDateTime>

class QEvent;

// The clock of a window that takes times by key: every key event it sees
// tells how the window system's clock stands to ours, and while a key is
// being handled (a Press in scope) Now() is the moment that key went down,
// on the program's clock (ClockNow); outside one it is ClockNow itself.
class TKeyClock
{
public:
    // Any event the window sees: a key press or release is measured (the
    // keys only: a test's mouse carries made-up times). Returns the key's
    // age in milliseconds, 0 for anything else. A key typed before the
    // window had the keyboard and handed on to it (TTypedAheadKey) brings
    // its age along.
    qint64 Seen(const QEvent &event);

    // The handling of one key of the given age: Now() is its moment until
    // the Press goes.
    class Press
    {
    public:
        Press(TKeyClock &clock, qint64 ageMs) : m_clock(clock), m_outer(clock.m_pressAgeMs) { clock.m_pressAgeMs = ageMs; }
        ~Press() { m_clock.m_pressAgeMs = m_outer; }
        Press(const Press &) = delete;
        Press &operator=(const Press &) = delete;

    private:
        TKeyClock &m_clock;
        qint64 m_outer;
    };

    QDateTime Now() const;
    // The age of the key being handled (0 outside one).
    qint64 PressAgeMs() const { return m_pressAgeMs; }

private:
    TEventMoment m_moment;
    qint64 m_pressAgeMs = 0;
};
