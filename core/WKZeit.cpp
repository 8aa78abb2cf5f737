/*
 * Converts competition times (tenths of a second in an int32, with codes above WKZeitMax) to and
 * from text in six formats, and maps result status codes to sort ranks and translated labels.
 * Formatting goes through WKZeitToStr, which has a fast builder for times not below zero. The
 * clock variants add a zero time, wrap at one day and spell out a zero hour for times under one
 * hour. Parsing first brings every format to one shape, ending in a separator and one tenths
 * digit, and then splits the fields. The time separator is read from the system formats on each
 * call.
 */
#include "core/WKZeit.h"

#include "core/MLTranslator.h"
#include "platform/SystemFormats.h"

#include <limits>

namespace {

QChar timeSep() { return SystemFormats::current().timeSeparator; }

QString twoDigits(int v) { return QString::number(v).rightJustified(2, '0'); }

// Accepts only 1 to 9 ASCII digits, so the value always fits an int. QChar::isDigit is also true
// for other Unicode digits, which the check against '9' turns away.
bool parseWhole(const QString &s, int &value)
{
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    bool ok = false;
    value = s.toInt(&ok);
    return ok;
}

// Index of the first separator at or after from, -1 when none.
int findSeparatorFrom(const QString &text, int from)
{
    for (int i = from; i < text.size(); ++i)
        if (IsTimeSeparator(text.at(i)))
            return i;
    return -1;
}

// Every code unit up to and including the space counts, so tabs, line breaks and other control
// characters are trimmed as well.
bool isBlankOrControl(QChar c) { return c.unicode() <= ' '; }

QString trimBlanksAndControls(const QString &text)
{
    int b = 0, e = text.size();
    while (b < e && isBlankOrControl(text.at(b)))
        ++b;
    while (e > b && isBlankOrControl(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

} // namespace

TWKZeit AddWKZeit(TWKZeit a, TWKZeit b)
{
    // A code in either operand gives no time. With both operands at most WKZeitMax the sum cannot
    // pass the int32 maximum, so only negative operands can leave the range. A sum above WKZeitMax
    // is returned as it is; WKZeitToClockStr checks for this.
    if (a > WKZeitMax || b > WKZeitMax)
        return WKZeitNone;
    // Negative values come only from damaged files (a zero time, a correction);
    // a sum that leaves the value's range is no time at all.
    const qint64 sum = qint64(a) + b;
    return sum < std::numeric_limits<TWKZeit>::min() ? WKZeitNone : TWKZeit(sum);
}

TWKZeit SubWKZeit(TWKZeit a, TWKZeit b)
{
    // A code in a is passed through unchanged, while a code in b yields WKZeitNone. A difference
    // below zero, such as 100 - 250, is also WKZeitNone.
    if (a > WKZeitMax)
        return a;
    if (b > WKZeitMax)
        return WKZeitNone;
    const qint64 d = qint64(a) - b;
    return d < 0 || d > std::numeric_limits<TWKZeit>::max() ? WKZeitNone : TWKZeit(d);
}

namespace {
void appendWhole(QString &s, TWKZeit v) // v >= 0
{
    // Twelve bytes hold the 10 digits of the largest int32. The digits are collected backwards and
    // then appended in reverse. The do-while writes "0" for zero.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0)
        s += QLatin1Char(digits[--n]);
}

void appendTwoDigits(QString &s, int v) // 0 <= v < 100
{
    s += QLatin1Char(char('0' + v / 10));
    s += QLatin1Char(char('0' + v % 10));
}

// A time that is not below zero, built in one string: a grid shows
// hundreds of them at each paint.
QString wholeTimeText(TWKZeit t, int format, QChar ts)
{
    QString s;
    s.reserve(12);
    TWKZeit rest = t;
    // Example: t = 37234 in SSMMSSZ gives h = 1, m = 2 and "1:02", then rest = 34 adds ":03" and
    // ",4". Under one hour the minutes are not padded, so 754 in SSMMSS gives "1:15".
    if (IsHourFormat(format)) {
        const TWKZeit h = t / WKZeitHour;
        rest = t - h * WKZeitHour;
        const int m = rest / WKZeitMinute;
        if (h > 0) {
            appendWhole(s, h);
            s += ts;
            appendTwoDigits(s, m);
        } else {
            appendWhole(s, m);
        }
        if (format == SSMM)
            return s;
        rest -= m * WKZeitMinute;
    } else {
        appendWhole(s, t / WKZeitMinute);
        if (format == MMM)
            return s;
        rest = t % WKZeitMinute;
    }
    s += ts;
    appendTwoDigits(s, rest / WKZeitSecond);
    if (format == SSMMSSZ || format == MMMSSZ) {
        s += QLatin1Char(',');
        // The tenths digit is t % 10, since every whole second is a multiple of 10.
        s += QLatin1Char(char('0' + t % 10));
    }
    return s;
}
} // namespace

QString WKZeitToStr(TWKZeit t, int format)
{
    if (t == WKZeitZeroText)
        return QStringLiteral("0.00");
    // WKZeitNone and every code above it, as well as an unknown format ordinal, give an empty
    // string.
    if (t >= WKZeitNone || format < 0 || format > SSMMSSZ)
        return {};
    const QChar ts = timeSep();
    if (t >= 0)
        return wholeTimeText(t, format, ts);
    // Negative times take this slower QString::number path. Integer division truncates toward
    // zero, so h is never above zero here and no hour is printed.
    QString s;
    if (IsHourFormat(format)) {
        const int h = t / WKZeitHour;
        const int r = t - h * WKZeitHour;
        const int m = r / WKZeitMinute;
        s = h > 0 ? QString::number(h) + ts + twoDigits(m) : QString::number(m);
        if (format == SSMM)
            return s;
        s += ts + twoDigits((r - m * WKZeitMinute) / WKZeitSecond);
        if (format == SSMMSSZ)
            s += ',' + QString::number(t % 10);
        return s;
    }
    s = QString::number(t / WKZeitMinute);
    if (format == MMM)
        return s;
    s += ts + twoDigits((t % WKZeitMinute) / WKZeitSecond);
    if (format == MMMSSZ)
        s += ',' + QString::number(t % 10);
    return s;
}

namespace {
// A time under one hour with an explicit hour: "0" + TS + minutes as two digits.
QString withZeroHour(TWKZeit t, int format)
{
    const QString s = WKZeitToStr(t, format);
    const int m = t / WKZeitMinute;
    // Replaces the unpadded minutes at the start of the normal text. Example: 754 in SSMMSS gives
    // "1:15", m = 1, so the result is "0" + ":01" + ":15" = "0:01:15".
    return QStringLiteral("0") + timeSep() + twoDigits(m) + s.mid(QString::number(m).size());
}
} // namespace

QString WKZeitToStrHours(TWKZeit t, int format)
{
    if (IsHourFormat(format) && t >= 0 && t < WKZeitHour)
        return withZeroHour(t, format);
    return WKZeitToStr(t, format);
}

QString WKZeitToClockOrStr(TWKZeit t, int format, bool clockTime, TWKZeit zero)
{
    return clockTime ? WKZeitToClockStr(zero, t, format) : WKZeitToStr(t, format);
}

QString WKZeitToClockStr(TWKZeit zero, TWKZeit t, int format)
{
    if (t == WKZeitZeroText)
        return QStringLiteral("0.00");
    if (t > WKZeitMax)
        return {};
    TWKZeit c = AddWKZeit(zero, t);
    if (c > WKZeitMax)
        return {};
    // The sum wraps at one day. Example: zero 828000 (23:00) plus t 72000 (2 h) gives 900000 %
    // 864000 = 36000, shown as "1:00:00".
    c %= WKZeitDay;
    if (c < WKZeitHour && format >= 0 && format <= SSMMSSZ)
        return withZeroHour(c, format);
    return WKZeitToStr(c, format);
}

TWKZeit StrToWKZeit(const QString &text, int format)
{
    QString s = trimBlanksAndControls(text.toUpper());
    if (s.isEmpty())
        return WKZeitNone;
    // A minus sign is an error, so negative times cannot be entered.
    if (s.contains('-') || format < 0 || format > SSMMSSZ)
        return -1;
    const QChar ts = timeSep();
    // Shorter formats are padded to the full shape; "12" in MMM becomes "12:00,0". In the tenths
    // formats the text itself must end in a separator and one digit, so "12:34" in MMMSSZ is an
    // error.
    if (format == MMM || format == SSMM)
        s += ts + QStringLiteral("00");
    if (format == MMMSS || format == SSMMSS || format == MMM || format == SSMM)
        s += QStringLiteral(",0");

    if (s.size() < 2 || !IsTimeSeparator(s.at(s.size() - 2)))
        return -1;
    int tenths = 0;
    if (!parseWhole(s.right(1), tenths))
        return -1;
    s.chop(2);

    const int first = findSeparatorFrom(s, 0);
    if (first < 0)
        return -1;
    if (!IsHourFormat(format)) {
        const QString minText = s.left(first);
        const QString secText = s.mid(first + 1);
        int minutes = 0, seconds = 0;
        if (minText.isEmpty() || secText.size() != 2 || !parseWhole(minText, minutes) || !parseWhole(secText, seconds))
            return -1;
        // The largest time, 60000:00, must read back as it is shown.
        const qint64 total = qint64(minutes) * WKZeitMinute + seconds * WKZeitSecond + tenths;
        // 60000:00,0 is exactly WKZeitMax, while 60000:00,1 is above it and is refused.
        if (minutes > 60000 || seconds > 59 || total > WKZeitMax)
            return -1;
        return TWKZeit(total);
    }

    const QString head = s.left(first);
    if (head.isEmpty())
        return -1;
    const QString rest = s.mid(first + 1);
    const int second = findSeparatorFrom(rest, 0);
    QString hourText, minText, secText;
    // With two separators the text is h:m:s; with one it is m:s without hours. Example:
    // "1:02:03,4" has tenths 4, hour 1, minutes 2 and seconds 3, which gives 37234.
    if (second >= 0) {
        hourText = head;
        minText = rest.left(second);
        secText = rest.mid(second + 1);
        if (minText.isEmpty())
            return -1;
    } else {
        minText = head;
        secText = rest;
    }
    if (secText.size() != 2)
        return -1;
    int hours = 0, minutes = 0, seconds = 0;
    if (!hourText.isEmpty() && !parseWhole(hourText, hours))
        return -1;
    if (!parseWhole(minText, minutes) || !parseWhole(secText, seconds))
        return -1;
    if (hours > 999 || minutes > 59 || seconds > 59)
        return -1;
    return hours * WKZeitHour + minutes * WKZeitMinute + seconds * WKZeitSecond + tenths;
}

TWKZeit ClockStrToWKZeit(TWKZeit zero, const QString &text, int format)
{
    const TWKZeit c = StrToWKZeit(text, format);
    // Empty text and errors are passed through. A clock time before zero yields WKZeitNone through
    // SubWKZeit and does not wrap, unlike DateTimeToWKZeit.
    if (c < 0 || c > WKZeitMax)
        return c;
    return SubWKZeit(c, zero);
}

TWKZeit DateTimeToWKZeit(TWKZeit zero, int format, const QTime &timeOfDay)
{
    // Milliseconds are cut to tenths. The result is then cut to the format's precision, so whole
    // minutes for MMM and SSMM and whole seconds for MMMSS and SSMMSS.
    TWKZeit c = timeOfDay.hour() * WKZeitHour + timeOfDay.minute() * WKZeitMinute
                + timeOfDay.second() * WKZeitSecond + timeOfDay.msec() / 100;
    if (format == MMM || format == SSMM)
        c = c / WKZeitMinute * WKZeitMinute;
    else if (format == MMMSS || format == SSMMSS)
        c = c / WKZeitSecond * WKZeitSecond;
    // A time of day before zero is taken as the next day. Example: zero 828000 (23:00) and 00:30
    // give 18000 + 864000 - 828000 = 54000, which is 1:30:00.
    if (c < zero)
        c += WKZeitDay;
    return c - zero;
}

TWKZeit DateTimeToWKZeit(TWKZeit zero, int format, const QDateTime &dateTime)
{
    return DateTimeToWKZeit(zero, format, dateTime.time());
}

bool IsTimeSeparator(QChar c) { return c == '.' || c == ',' || c == ':' || c == timeSep(); }

int FindTimeSeparator(const QString &text)
{
    const int i = findSeparatorFrom(text, 0);
    return i < 0 ? 0 : i + 1;
}

int StatusSortRank(int code)
{
    // Only codes 1 to 5 are permuted: Fehlstempel (3) ranks 1, Disqualifiziert 2, Aufgegeben 3,
    // ZeitUeberschritten 4 and NichtAngetreten (1) 5. Code 0 and codes 6 to 9 keep their own
    // value.
    switch (code) {
    case 1: return 5;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 5: return 4;
    default: return code;
    }
}

QString StatusText(int code)
{
    // The array is indexed by the status code, so its order must match TStatus.
    static const char *const keys[] = {"OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb",
                                       "User2", "User3", "User4", "User5"};
    if (code < 0 || code > 9)
        return {};
    return MLTranslate(QString::fromLatin1(keys[code]));
}

QString ResultToStr(TWKZeit t, int status, int format)
{
    return status != 0 ? StatusText(status) : WKZeitToStr(t, format);
}
