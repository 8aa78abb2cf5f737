/*
 * Holds one process-wide time source, empty until SetClock fills it, which ClockNow calls in place
 * of the system clock.
 */
#include "platform/Clock.h"

namespace {
std::function<QDateTime()> &clockSource()
{
    // Made on first use, so it exists whenever either function is first called.
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime ClockNow()
{
    const std::function<QDateTime()> &source = clockSource();
    return source ? source() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock) { clockSource() = std::move(clock); }

void ReadLocalTimeZoneOnce()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
