#pragma once

#include <QChar>
#include <QString>

// The user's number, date and time formats, as the original read them from
// the Windows regional settings. Taken from the system locale at start-up;
// tests pin them so results do not depend on the machine.
struct SystemFormats
{
    QChar timeSeparator = ':';
    QChar decimalSeparator = ',';
    QChar thousandSeparator = '.';
    QString shortDateFormat = "dd.MM.yyyy"; // QDate::toString pattern
    QString shortTimeFormat = "HH:mm";
    QString currencySymbol = QStringLiteral("\u20AC");
    bool currencySymbolFirst = false;
    int currencyDecimals = 2;

    static SystemFormats &current();
    static void loadFromSystemLocale();
    static void pinForTests();
};
