#pragma once

#include <QByteArray>

#include <optional>

// Number fields of the timing devices' text records.
namespace TimeRecordText {

// Blanks, then at least one digit and nothing else: the value. Anything
// else (an empty or blank field, a sign, a letter) is no number.
std::optional<int> Number(const QByteArray &field);

// Hours, minutes, seconds and tenths as tenths of the day; WKZeitNone when one
// is not a number or the time is no time of day (hour 24 and up, minutes or
// seconds of 60 and up).
qint32 TimeOfDay(std::optional<int> hours, std::optional<int> minutes, std::optional<int> seconds,
                 std::optional<int> tenths);

// The value right-aligned in width places with leading zeros; zeros when it is
// 0 or less or does not fit.
QByteArray Digits(qint32 value, int width);

} // namespace TimeRecordText
