/*
 * Turns integers, amounts and booleans, given directly or as field values, into report cell texts.
 * Each field form first checks for an invalid or null variant, which gives an empty text, and
 * otherwise converts the value and passes it to the value form. Amounts take the separators,
 * decimal count and symbol position from the current system format.
 */
#include "reports/RptValues.h"

#include "core/MLTranslator.h"
#include "platform/SystemFormats.h"

#include <cmath>

namespace {
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Digits with thousand separators and the decimals of the user's format.
QString formatAmount(double value, int decimals)
{
    const SystemFormats &f = SystemFormats::current();
    // 15 significant digits, as the currency type keeps them.
    const QString fixed = QString::number(std::fabs(value), 'f', decimals);
    const int dot = fixed.indexOf('.');
    QString whole = dot < 0 ? fixed : fixed.left(dot);
    const QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
    // Separators are inserted every three digits from the right, and since fabs removed the sign
    // no separator can lead; with ',' as the separator, 1234567 gives 1,234,567.
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, f.thousandSeparator);
    return frac.isEmpty() ? whole : whole + f.decimalSeparator + frac;
}
} // namespace

QString IntToRptStr(qint64 value, bool showZero)
{
    if (value < 0 || (value == 0 && !showZero))
        return {};
    return QString::number(value);
}

QString IntFieldToRptStr(const QVariant &field, bool showZero)
{
    return isNull(field) ? QString() : IntToRptStr(field.toLongLong(), showZero);
}

QString TwoDigitIntToRptStr(qint64 value, bool showZero)
{
    QString s = IntToRptStr(value, showZero);
    // Only one-character results are padded: an empty result stays empty, 7 becomes 07 and 123
    // stays 123.
    if (s.size() == 1)
        s.prepend('0');
    return s;
}

QString TwoDigitFieldToRptStr(const QVariant &field, bool showZero)
{
    return isNull(field) ? QString() : TwoDigitIntToRptStr(field.toLongLong(), showZero);
}

QString CurrToRptStr(double value, bool showZero)
{
    // A negative amount is formatted from its absolute value, and the minus goes in front of the
    // whole text, symbol included; -5 with a leading $ and two decimals gives -$5.00.
    if (value == 0 && !showZero)
        return {};
    const SystemFormats &f = SystemFormats::current();
    const QString amount = formatAmount(value, f.currencyDecimals);
    const QString text = f.currencySymbolFirst ? f.currencySymbol + amount : amount + ' ' + f.currencySymbol;
    return value < 0 ? '-' + text : text;
}

QString CurrFieldToRptStr(const QVariant &field, bool showZero)
{
    return isNull(field) ? QString() : CurrToRptStr(field.toDouble(), showZero);
}

QString SexFieldToRptStr(const QVariant &field)
{
    if (isNull(field))
        return {};
    return field.toBool() ? MLTranslate("M_Male") : MLTranslate("W_Female");
}

QString BoolFieldToCrossStr(const QVariant &field)
{
    return !isNull(field) && field.toBool() ? QStringLiteral("X") : QString();
}

QString BoolFieldToCrossZeroStr(const QVariant &field)
{
    if (isNull(field))
        return {};
    return field.toBool() ? QStringLiteral("X") : QStringLiteral("0");
}
