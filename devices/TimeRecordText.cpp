/*
 * Parses and formats the fixed-width number fields of device text records. Bad input gives
 * std::nullopt from Number or WKZeitNone from TimeOfDay instead of throwing, and Digits always
 * returns exactly width bytes.
 */
#include "devices/TimeRecordText.h"

#include "core/WKZeit.h"

namespace TimeRecordText {

std::optional<int> Number(const QByteArray &field)
{
    qsizetype i = 0;
    while (i < field.size() && field.at(i) == ' ')
        ++i;
    // At most nine digits are accepted, so value * 10 stays within int; for example "  42" gives
    // 42.
    if (i == field.size() || field.size() - i > 9)
        return std::nullopt;
    int value = 0;
    for (; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

qint32 TimeOfDay(std::optional<int> hours, std::optional<int> minutes, std::optional<int> seconds,
                 std::optional<int> tenths)
{
    if (!hours || !minutes || !seconds || !tenths)
        return WKZeitNone;
    if (*hours > 23 || *minutes >= 60 || *seconds >= 60 || *tenths > 9)
        return WKZeitNone;
    // For example 1:05:00.3 gives 36000 + 3000 + 0 + 3 = 39003 tenths.
    return *hours * 36000 + *minutes * 600 + *seconds * 10 + *tenths;
}

QByteArray Digits(qint32 value, int width)
{
    // Zero or a negative value gives empty text here, which falls to the all-zero result.
    QByteArray text = value > 0 ? QByteArray::number(value) : QByteArray();
    if (text.isEmpty() || text.size() > width)
        return QByteArray(width, '0');
    return text.rightJustified(width, '0');
}

} // namespace TimeRecordText
