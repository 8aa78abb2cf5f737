#pragma once

#include <QDateTime>
#include <QElapsedTimer>

class QEvent;

// The moment a key event happened, on this program's clock. Every key event
// carries the time it happened on the window system's clock (in
// milliseconds, its own origin); the offset between that clock and ours is
// the smallest ever seen (the event handled the soonest after it happened),
// so an event handled late, behind a busy moment of the window, is still
// dated when its key went down. Events without a time of their own are as
// old as the moment they are handled.
class TEventMoment
{
public:
    TEventMoment();
    // Called as the event is handled: how many milliseconds ago it happened.
    qint64 Age(quint64 timestamp) { return Age(timestamp, m_clock.elapsed()); }
    // The same with our clock's reading given (milliseconds).
    qint64 Age(quint64 timestamp, qint64 now);
    // A time further back than this is not believed: the window system's
    // clock was set anew (or wrapped), and its offset is taken afresh.
    static constexpr qint64 MaxAgeMs = 60000;

private:
    QElapsedTimer m_clock;
    qint64 m_offset = 0;
    bool m_known = false;
};

// The clock of a window that takes times by key: every key event it sees
// tells how the window system's clock stands to ours, and while a key is
// being handled (a Press in scope) Now() is the moment that key went down,
// on the program's clock (ClockNow); outside one it is ClockNow itself.
class TKeyClock
{
public:
    // Any event the window sees: a key press or release is measured (the
    // keys only: a test's mouse carries made-up times). Returns the key's
    // age in milliseconds, 0 for anything else.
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
