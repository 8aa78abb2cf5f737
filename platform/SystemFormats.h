#pragma once

#include <QChar>
#include <QString>

class QLocale;

// The user's number, date and time formats, as the regional settings give
// them. Taken from the system locale at start-up (see programLocale);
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
    // The program's screens and lists are German: a German system locale
    // (Germany, Austria, Switzerland, ...) gives its own formats, any other
    // the formats of Germany, so a date never shows an English month or day.
    static QLocale programLocale(const QLocale &system);
    static void loadFromSystemLocale();
    // The formats of one locale; the short date always shows four-digit
    // years, so no date loses its century when it is shown and read back.
    static void loadFromLocale(const QLocale &locale);
    static void pinForTests();
    // The date format with every year field written with four digits.
    static QString withFourDigitYear(const QString &format);
};
