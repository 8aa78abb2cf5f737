/*
 * Holds one process-wide set of display formats, filled from the system locale after programLocale
 * turns any non-German locale into Germany's. loadFromLocale sets the separators, short formats
 * and currency fields of current(), leaving currencyDecimals alone; pinForTests restores every
 * default.
 */
#include "platform/SystemFormats.h"

#include <QLocale>

SystemFormats &SystemFormats::current()
{
    static SystemFormats formats;
    return formats;
}

QLocale SystemFormats::programLocale(const QLocale &system)
{
    // German of any country is kept; French gives German (Germany).
    if (system.language() == QLocale::German)
        return system;
    return QLocale(QLocale::German, QLocale::Germany);
}

void SystemFormats::loadFromSystemLocale()
{
    loadFromLocale(programLocale(QLocale::system()));
}

QString SystemFormats::withFourDigitYear(const QString &format)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        // Any run of y, whatever its length, becomes yyyy: dd.MM.yy gives dd.MM.yyyy.
        if (format.at(i) == 'y') {
            qsizetype n = 0;
            while (i + n < format.size() && format.at(i + n) == 'y')
                ++n;
            out += QStringLiteral("yyyy");
            i += n;
        } else if (format.at(i) == '\'') {
            // Quoted text stays as it is.
            const qsizetype close = format.indexOf('\'', i + 1);
            const qsizetype end = close < 0 ? format.size() : close + 1;
            out += format.mid(i, end - i);
            i = end;
        } else {
            out += format.at(i++);
        }
    }
    return out;
}

void SystemFormats::loadFromLocale(const QLocale &locale)
{
    SystemFormats &f = current();
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : time) {
        // The first character neither letter nor space is the separator: HH:mm gives ':'; none
        // found keeps the previous one.
        if (!c.isLetter() && !c.isSpace()) {
            f.timeSeparator = c;
            break;
        }
    }
    if (!locale.decimalPoint().isEmpty())
        f.decimalSeparator = locale.decimalPoint().at(0);
    if (!locale.groupSeparator().isEmpty())
        f.thousandSeparator = locale.groupSeparator().at(0);
    f.shortDateFormat = withFourDigitYear(locale.dateFormat(QLocale::ShortFormat));
    f.shortTimeFormat = time;
    f.currencySymbol = locale.currencySymbol();
    const QString sample = locale.toCurrencyString(1.0);
    f.currencySymbolFirst = sample.startsWith(f.currencySymbol);
}

void SystemFormats::pinForTests()
{
    current() = SystemFormats{};
}
