#include "core/TextUtil.h"

#include "platform/SystemFormats.h"
#include "platform/Win1252.h"

#include <QDateTime>
#include <QLocale>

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
    return QLocale::system().toString(now.date(), QStringLiteral("ddd")) + ' '
        + now.date().toString(f.shortDateFormat) + ' ' + now.time().toString(f.shortTimeFormat);
}

QString PadText(const QString &text, int width, int alignment)
{
    if (width <= 0)
        return {};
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
    return text.size() >= width ? text.left(width) : text + QString(width - text.size(), ' ');
}

QString FillString(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

QString RepeatString(const QString &text, int count) { return count > 0 ? text.repeated(count) : QString(); }

QString BytesToString(const QByteArray &bytes, bool trim)
{
    QString s = Win1252::decode(bytes);
    if (s.size() != bytes.size())
        return {};
    if (trim) {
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
    qsizetype i = (t.at(0) == '+' || t.at(0) == '-') ? 1 : 0;
    if (i == t.size())
        return -1;
    for (; i < t.size(); ++i)
        if (t.at(i) < '0' || t.at(i) > '9')
            return -1;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : -1;
}

int ExpandYear(int year, int currentYear)
{
    if (year >= 100)
        return year;
    if (year < 0)
        return -1;
    const int expanded = currentYear / 100 * 100 + year;
    return expanded > currentYear ? expanded - 100 : expanded;
}

QString ExtractCSVField(int &position, const QString &line, QChar delimiter, QChar quote)
{
    const int length = int(line.size());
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
                position = length + 1;
                return field + line.mid(from);
            }
            field += QStringView(line).mid(from, close - from);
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
    position = int(next) + 2;
    return line.mid(start, next - start);
}

QString ReadImportField(const QString &line, int &position, bool fixedWidth, QChar quote, QChar delimiter,
                        int width)
{
    if (fixedWidth) {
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
    return days == 0 ? QDate() : dateBase().addDays(qint64(days));
}

double DateToDays(const QDate &date)
{
    return date.isValid() ? double(dateBase().daysTo(date)) : 0.0;
}

QDate ShortStrToDate(const QString &text)
{
    const QString format = SystemFormats::current().shortDateFormat;
    QDate d = QDate::fromString(text, format);
    if (!d.isValid()) {
        QString loose = format;
        loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
        d = QDate::fromString(text, loose);
    }
    return d;
}

QString DaysToShortStr(double days)
{
    return days > 0 ? DaysToDate(days).toString(SystemFormats::current().shortDateFormat) : QString();
}
