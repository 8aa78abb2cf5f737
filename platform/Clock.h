#pragma once

#include <QDateTime>

#include <functional>

// The time of day everything at the finish reads (read times, log rows,
// times taken by the PC clock): the system clock, or the clock a test or a
// benchmark sets, so a read at "10:21:30" can be checked to the second.
QDateTime ClockNow();
// Empty: the system clock again.
void SetClock(std::function<QDateTime()> clock);

// Called first in main, before any thread: the local time zone is read once.
// Without TZ the C library looks at /etc/localtime again at every conversion
// of a local time, a look-up in the file system for every reading of the
// clock and several for every time taken. TZ=":/etc/localtime" names the
// same zone, read once; a zone set in TZ stays as it is.
void ReadLocalTimeZoneOnce();
