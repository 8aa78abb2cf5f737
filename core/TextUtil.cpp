/*
 * Trims, pads and converts text for lists, import and export, reads fields from delimited or
 * fixed-width import lines, and turns two-digit years and typed or stored dates into full dates.
 * ExtractCSVField and ReadImportField share a 1-based position that each call moves on to the next
 * field, so a caller reads a line field by field with one variable. Stored dates are day counts
 * from one base date. A typed date is tried as three numbers first, then in the system's short
 * format, and a one- or two-digit year goes into a century window around the given current year.
 */
#include "core/TextUtil.h"

#include "platform/SystemFormats.h"
#include "platform/Win1252.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

// Every character up to code 32 counts as blank, so tabs, line breaks and zero characters go too.
QString TrimText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

QString NowText()
{
    const SystemFormats &f = SystemFormats::current();
    const QDateTime now = QDateTime::currentDateTime();
    // The weekday comes from the program locale built from the system locale; the date always gets
    // a four-digit year.
    return SystemFormats::programLocale(QLocale::system()).toString(now.date(), QStringLiteral("ddd")) + ' '
        + now.date().toString(SystemFormats::withFourDigitYear(f.shortDateFormat)) + ' ' + now.time().toString(f.shortTimeFormat);
}

QString PadText(const QString &text, int width, int alignment)
{
    // A zero or negative width gives an empty text whatever the alignment.
    if (width <= 0)
        return {};
    // Right alignment does not trim: "abc" at width 5 gives "  abc", at width 2 "bc".
    if (alignment == 2)
        return text.size() >= width ? text.right(width) : QString(width - text.size(), ' ') + text;
    if (alignment == 1) {
        QString t = TrimText(text);
        if (t.size() > width)
            return t.right(width);
        const qsizetype pad = width - t.size();
        // Blanks go on both sides in pairs; an odd one stays on the right.
        return QString(pad / 2, ' ') + t + QString(pad - pad / 2, ' ');
    }
    // Left alignment keeps the text untrimmed: "abcdef" at width 4 gives "abcd", "ab" gives "ab
    // ".
    return text.size() >= width ? text.left(width) : text + QString(width - text.size(), ' ');
}

QString FillString(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

QString RepeatString(const QString &text, int count) { return count > 0 ? text.repeated(count) : QString(); }

QString BytesToString(const QByteArray &bytes, bool trim)
{
    QString s = Win1252::decode(bytes);
    // A decoding that does not give exactly one character per byte yields an empty text.
    if (s.size() != bytes.size())
        return {};
    if (trim) {
        // Only the space character is removed here, unlike TrimText, so tabs and zero characters
        // at the ends stay.
        qsizetype b = 0, e = s.size();
        while (b < e && s.at(b) == ' ')
            ++b;
        while (e > b && s.at(e - 1) == ' ')
            --e;
        s = s.mid(b, e - b);
    }
    return s;
}

int CountChar(const QString &text, QChar c) { return int(text.count(c)); }

QString TabsToSemicolons(const QString &text)
{
    QString s = text;
    return s.replace('\t', ';');
}

QString CutAtSecondChar(const QString &text, QChar c)
{
    // Both the text and c are upper-cased before searching, so the match ignores case and the
    // result is upper case: "a-b-c" with '-' gives "A-B-".
    const QString upper = text.toUpper();
    const QChar u = c.toUpper();
    const qsizetype first = upper.indexOf(u);
    const qsizetype second = first < 0 ? -1 : upper.indexOf(u, first + 1);
    return TrimText(second < 0 ? upper : upper.left(second + 1));
}

int StrToIntOrMinus1(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    // Only one optional sign followed by digits is accepted, so "1.5", "+" and "12a" give -1; the
    // text "-1" also gives -1.
    qsizetype i = (t.at(0) == '+' || t.at(0) == '-') ? 1 : 0;
    if (i == t.size())
        return -1;
    for (; i < t.size(); ++i)
        if (t.at(i) < '0' || t.at(i) > '9')
            return -1;
    bool ok = false;
    const int v = t.toInt(&ok);
    // A value outside int range fails toInt and gives -1 as well.
    return ok ? v : -1;
}

int ExpandYear(int year, int currentYear)
{
    if (year >= 100)
        return year;
    if (year < 0)
        return -1;
    const int expanded = currentYear / 100 * 100 + year;
    // E.g. year 30 in 2024: 2030 lies after 2024, so 1930 is returned.
    return expanded > currentYear ? expanded - 100 : expanded;
}

int JggFromYear(int year) { return year < 0 ? -1 : year % 100; }

QString JggToStr(const std::optional<qint64> &jgg)
{
    if (!jgg || *jgg < 0)
        return {};
    // Two digits with a leading zero: 9 gives "09", 1988 gives "88".
    return QStringLiteral("%1").arg(*jgg % 100, 2, 10, QLatin1Char('0'));
}

QString JggToStr(const QVariant &jgg)
{
    // A value that does not convert to a number also gives an empty text.
    if (jgg.isNull() || !jgg.isValid())
        return {};
    bool ok = false;
    const qint64 v = jgg.toLongLong(&ok);
    return ok ? JggToStr(std::optional<qint64>(v)) : QString();
}

QString ExtractCSVField(int &position, const QString &line, QChar delimiter, QChar quote)
{
    const int length = int(line.size());
    // A position of 0 or below is rejected too, without moving.
    if (position < 1 || position > length)
        return {};
    const int start = position - 1; // 0-based
    if (line.at(start) == quote) {
        // A quote inside the value is written doubled; a single one closes it.
        QString field;
        qsizetype from = start + 1;
        for (;;) {
            const qsizetype close = line.indexOf(quote, from);
            if (close < 0) {
                // An unclosed quote gives the rest of the line without the opening quote, and the
                // position lands past the end.
                position = length + 1;
                return field + line.mid(from);
            }
            field += QStringView(line).mid(from, close - from);
            // E.g. "a""b",c from 1: "a", then the doubled quote adds one quote, then b, and the
            // position moves to the c, giving a"b.
            if (close + 1 < length && line.at(close + 1) == quote) {
                field += quote;
                from = close + 2;
                continue;
            }
            position = int(close) + 2; // 1-based, just past the closing quote
            if (position <= length && line.at(position - 1) == delimiter)
                ++position;
            return field;
        }
    }
    const qsizetype next = line.indexOf(delimiter, start);
    if (next < 0) {
        position = length + 1;
        return line.mid(start);
    }
    // The position moves just past the delimiter: "a,b" from 1 gives "a" and position 3; "a,"
    // gives position 3, the end, so the next call returns an empty field.
    position = int(next) + 2;
    return line.mid(start, next - start);
}

QString ReadImportField(const QString &line, int &position, bool fixedWidth, QChar quote, QChar delimiter,
                        int width)
{
    if (fixedWidth) {
        // A position below 1 gives an empty field but still moves the position on by width.
        const QString field = position >= 1 ? line.mid(position - 1, qMax(width, 0)) : QString();
        position += width;
        return TrimText(field);
    }
    return TrimText(ExtractCSVField(position, line, delimiter, quote));
}

namespace {

const QDate &dateBase()
{
    static const QDate base(1899, 12, 30);
    return base;
}

} // namespace

QDate DaysToDate(double days)
{
    // Whole days only, the fraction cut off; 0 gives an invalid date, and DateToDays turns an
    // invalid date back into 0.
    return days == 0 ? QDate() : dateBase().addDays(qint64(days));
}

double DateToDays(const QDate &date)
{
    return date.isValid() ? double(dateBase().daysTo(date)) : 0.0;
}

int CenturyWindowYear(int year, int currentYear)
{
    if (year < 0 || year >= 100)
        return year;
    int expanded = currentYear / 100 * 100 + year;
    // The window runs from 50 years before to 49 after: in 2026, 75 gives 2075 (not above 2075),
    // 80 gives 2080, which is above it, so 1980.
    if (expanded > currentYear + 49)
        expanded -= 100;
    else if (expanded < currentYear - 50)
        expanded += 100;
    return expanded;
}

namespace {

enum class DateOrder { DMY, MDY, YMD };

DateOrder systemDateOrder()
{
    const QString &format = SystemFormats::current().shortDateFormat;
    const qsizetype d = format.indexOf('d'), m = format.indexOf('M'), y = format.indexOf('y');
    // The order follows the first d, M and y of the short format: "yyyy-MM-dd" gives YMD,
    // "M/d/yyyy" MDY, anything else DMY.
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return DateOrder::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return DateOrder::MDY;
    return DateOrder::DMY;
}

// Three numbers with one separator between them ("15.9.24", "9/15/2024",
// "2024-09-15"); a German date may end with a dot.
QDate numericDate(const QString &text, int currentYear)
{
    // The second separator must match the first (\2), and blanks are allowed around the
    // separators.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})\\s*([./-])\\s*(\\d{1,2})\\s*\\2\\s*(\\d{1,4})\\.?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QString first = match.captured(1), second = match.captured(3), third = match.captured(4);
    const QChar separator = match.captured(2).at(0);
    QString day, month, year;
    // Three or four digits in front make it year-month-day whatever the separator.
    if (first.size() > 2) {
        year = first, month = second, day = third;
    } else {
        // A two-digit year in front is never guessed; dots always mean day.month.year.
        const DateOrder order = separator == '.' ? DateOrder::DMY : systemDateOrder();
        if (order == DateOrder::MDY)
            month = first, day = second;
        else
            day = first, month = second;
        year = third;
    }
    // A three-digit year, or a day of more than two digits in year-first order, is rejected;
    // impossible days or months give an invalid QDate.
    if (year.size() == 3 || day.size() > 2)
        return {};
    int y = year.toInt();
    if (year.size() <= 2)
        y = CenturyWindowYear(y, currentYear);
    return QDate(y, month.toInt(), day.toInt());
}

} // namespace

QDate ShortStrToDate(const QString &text, int currentYear)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate d = numericDate(t, currentYear);
    if (d.isValid())
        return d;
    // The system's own format, e.g. with a month name ("15 Sep 2024").
    const QString format = SystemFormats::withFourDigitYear(SystemFormats::current().shortDateFormat);
    // Days and months also without a leading zero; month names stay.
    static const QRegularExpression twoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression twoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
    QString loose = format;
    // Only exactly two d or M letters shrink, so day and month names written as ddd or MMM stay
    // names.
    loose.replace(twoDigitDay, QStringLiteral("d")).replace(twoDigitMonth, QStringLiteral("M"));
    for (const QString &f : {format, loose}) {
        d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    // The same with a two-digit year, which Qt would put into the 1900s.
    QString shortYear = loose;
    shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    // Tried only when the format has a four-digit year to shorten.
    if (shortYear != loose) {
        d = QDate::fromString(t, shortYear);
        if (d.isValid())
            return QDate(CenturyWindowYear(d.year() % 100, currentYear), d.month(), d.day());
    }
    return {};
}

QString DaysToShortStr(double days)
{
    // Negative day counts give an empty text as well.
    return days > 0 ? DaysToDate(days).toString(SystemFormats::withFourDigitYear(SystemFormats::current().shortDateFormat))
                    : QString();
}
