#pragma once

#include <QtGlobal>

// Milliseconds on the program's monotonic clock: one origin for the whole
// program, so that moments taken in different places compare.
qint64 MonotonicMs();

// The moment an input event happened, on the program's monotonic clock.
// Every key and mouse event carries the time it happened on the window
// system's clock (in milliseconds, its own origin); the offset between that
// clock and ours is the smallest ever seen (the event handled the soonest
// after it happened), so an event handled late, behind a busy moment of the
// window, is still dated when it happened. Events without a time of their
// own are as old as the moment they are handled.
class TEventMoment
{
public:
    // Called as the event is handled: how many milliseconds ago it happened.
    qint64 Age(quint64 timestamp) { return Age(timestamp, MonotonicMs()); }
    // The same with our clock's reading given (milliseconds): an event
    // handled at that moment.
    qint64 Age(quint64 timestamp, qint64 now);
    // A time further back than this is not believed: the window system's
    // clock was set anew (or wrapped), and its offset is taken afresh.
    static constexpr qint64 MaxAgeMs = 60000;

private:
    qint64 m_offset = 0;
    bool m_known = false;
};
