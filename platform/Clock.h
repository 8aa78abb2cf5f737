#pragma once

#include <QDateTime>

#include <functional>

// The time of day everything at the finish reads (read times, log rows,
// times taken by the PC clock): the system clock, or the clock a test or a
// benchmark sets, so a read at "10:21:30" can be checked to the second.
QDateTime ClockNow();
// Empty: the system clock again.
void SetClock(std::function<QDateTime()> clock);
