#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// A time of the competition: a signed count of tenths of a second.
// 0 .. 36000000 is a time (up to 1000 hours); the values above are codes.
using TWKZeit = std::int32_t;

constexpr TWKZeit WKZeitMax = 36000000;
constexpr TWKZeit WKZeitNone = 36000001;      // no time: empty field
constexpr TWKZeit WKZeitZeroText = 36000100;  // shown as "0.00"
constexpr TWKZeit WKZeitSecond = 10;
constexpr TWKZeit WKZeitMinute = 600;
constexpr TWKZeit WKZeitHour = 36000;
constexpr TWKZeit WKZeitDay = 864000;

// Text format of a time; the ordinal is what INI files and properties store.
enum TWKZeitTyp : int { MMMSS = 0, SSMMSS = 1, MMM = 2, SSMM = 3, MMMSSZ = 4, SSMMSSZ = 5 };

inline bool IsHourFormat(int format) { return format == SSMMSS || format == SSMM || format == SSMMSSZ; }
inline bool IsWKZeit(TWKZeit t) { return t >= 0 && t <= WKZeitMax; }

TWKZeit AddWKZeit(TWKZeit a, TWKZeit b);
TWKZeit SubWKZeit(TWKZeit a, TWKZeit b);

QString WKZeitToStr(TWKZeit t, int format);
QString WKZeitToStrHours(TWKZeit t, int format);
QString WKZeitToClockStr(TWKZeit zero, TWKZeit t, int format);
// A time as a list shows it, by the list's clock choice: the time of day
// from zero when clockTime, else the time itself (a run time, a start after
// zero).
QString WKZeitToClockOrStr(TWKZeit t, int format, bool clockTime, TWKZeit zero);

// 36000001 for an empty text, -1 for an error, else the time.
TWKZeit StrToWKZeit(const QString &text, int format);
TWKZeit ClockStrToWKZeit(TWKZeit zero, const QString &text, int format);
TWKZeit DateTimeToWKZeit(TWKZeit zero, int format, const QTime &timeOfDay);
TWKZeit DateTimeToWKZeit(TWKZeit zero, int format, const QDateTime &dateTime);

// 1-based position of the first separator (".", "," or the time separator), 0 when none.
int FindTimeSeparator(const QString &text);
bool IsTimeSeparator(QChar c);

// Result status of a participant (field NCKen + stage digit).
enum TStatus : int {
    StatusOK = 0, StatusNichtAngetreten = 1, StatusAufgegeben = 2, StatusFehlstempel = 3,
    StatusDisqualifiziert = 4, StatusZeitUeberschritten = 5, StatusUser2 = 6, StatusUser3 = 7,
    StatusUser4 = 8, StatusUser5 = 9
};

int StatusSortRank(int code);
QString StatusText(int code);
QString ResultToStr(TWKZeit t, int status, int format);
