#include "platform/SystemFormats.h"

#include <QLocale>

SystemFormats &SystemFormats::current()
{
    static SystemFormats formats;
    return formats;
}

void SystemFormats::loadFromSystemLocale()
{
    const QLocale locale = QLocale::system();
    SystemFormats &f = current();
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : time) {
        if (!c.isLetter() && !c.isSpace()) {
            f.timeSeparator = c;
            break;
        }
    }
    if (!locale.decimalPoint().isEmpty())
        f.decimalSeparator = locale.decimalPoint().at(0);
    if (!locale.groupSeparator().isEmpty())
        f.thousandSeparator = locale.groupSeparator().at(0);
    f.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    f.shortTimeFormat = time;
    f.currencySymbol = locale.currencySymbol();
    const QString sample = locale.toCurrencyString(1.0);
    f.currencySymbolFirst = sample.startsWith(f.currencySymbol);
}

void SystemFormats::pinForTests()
{
    current() = SystemFormats{};
}
