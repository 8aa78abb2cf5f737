/*
 * Converts amounts between their count of ten-thousandths, doubles and text. Parsing builds the
 * count digit by digit without floating point. Every text output goes through split, which rounds
 * the magnitude to the wanted decimals and returns unit and fraction digits for toFixed and
 * toCurrencyString to join. The overloads without a separator or decimal count read them from
 * SystemFormats::current() on each call.
 */
#include "core/Money.h"

#include "platform/SystemFormats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}
} // namespace

Money Money::fromDouble(double value)
{
    // NaN has no amount and becomes zero.
    if (std::isnan(value))
        return Money();
    const double scaled = std::round(value * double(Scale));   // std::round: halves away from zero
    // double(INT64_MAX) rounds up to 2^63, so >= catches every value whose cast would leave the
    // range; both ends clamp to plus or minus INT64_MAX.
    if (scaled >= 9.2233720368547758e18)
        return Money(INT64_MAX);
    if (scaled <= -9.2233720368547758e18)
        return Money(-INT64_MAX);
    return Money(std::int64_t(scaled));
}

// Division and remainder both truncate toward zero, so the two parts share the sign: raw -15000
// gives -1 + -0.5 = -1.5.
double Money::toDouble() const
{
    // Split so that the whole part keeps all its digits.
    return double(m_raw / Scale) + double(m_raw % Scale) / double(Scale);
}

std::optional<Money> Money::parse(const QString &text, QChar decimalSeparator)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    auto isDigit = [&](qsizetype at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
    std::int64_t units = 0;
    int significant = 0;   // unit digits after leading zeros
    int digits = 0;
    // Leading zeros count in digits but not in significant, so "000012" stays within the 14-digit
    // limit.
    for (; isDigit(i); ++i, ++digits) {
        if (significant == 0 && s[i] == '0')
            continue;
        // 14 digits keep every amount well inside the range of the type.
        if (++significant > 14)
            return std::nullopt;
        units = units * 10 + (s[i].unicode() - '0');
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    // Only the first four fraction digits are kept, the fifth decides rounding, and any later
    // digits are read but ignored. With ',' as separator, "1,23456" gives units 1, fraction 2345
    // and fifth digit 6, so raw = 10000 + 2345 + 1 = 12346.
    if (i < s.size() && s[i] == decimalSeparator) {
        for (++i; isDigit(i); ++i, ++fractionDigits) {
            const int digit = s[i].unicode() - '0';
            if (fractionDigits < 4)
                fraction = fraction * 10 + digit;
            else if (fractionDigits == 4)
                roundUp = digit >= 5;
        }
    }
    // Trailing characters fail, and so does text with no digit at all, such as "" or "-". With ','
    // as separator, ",5" passes as 0.5.
    if (i != s.size() || digits + fractionDigits == 0)
        return std::nullopt;
    for (int k = fractionDigits; k < 4; ++k)
        fraction *= 10;
    const std::int64_t raw = units * Scale + fraction + (roundUp ? 1 : 0);
    return Money(negative ? -raw : raw);
}

std::optional<Money> Money::parse(const QString &text)
{
    return parse(text, SystemFormats::current().decimalSeparator);
}

void Money::split(int decimals, QString *units, QString *fraction, bool *negative) const
{
    decimals = std::clamp(decimals, 0, 4);
    *negative = m_raw < 0;
    // Work on the magnitude as unsigned so that the most negative value is safe.
    std::uint64_t magnitude = m_raw < 0 ? std::uint64_t(0) - std::uint64_t(m_raw) : std::uint64_t(m_raw);
    // With raw 12350 and 2 decimals, step is 100 and rounded is 123. The remainder 50 doubled is
    // 100 >= 100, so rounded becomes 124, split into "1" and "24".
    const std::uint64_t step = std::uint64_t(pow10(4 - decimals));
    std::uint64_t rounded = magnitude / step;
    if (magnitude % step * 2 >= step)
        ++rounded;
    const std::uint64_t base = std::uint64_t(pow10(decimals));
    *units = QString::number(rounded / base);
    *fraction = decimals > 0 ? QString::number(rounded % base).rightJustified(decimals, '0') : QString();
    // An amount that rounds to zero shows no minus sign: raw -40 with 2 decimals gives 0 and 80 <
    // 100, so "0.00".
    if (rounded == 0)
        *negative = false;
}

QString Money::toFixed(int decimals, QChar decimalSeparator) const
{
    QString units, fraction;
    bool negative = false;
    split(decimals, &units, &fraction, &negative);
    QString s = negative ? QStringLiteral("-") + units : units;
    if (!fraction.isEmpty())
        s += decimalSeparator + fraction;
    return s;
}

QString Money::toFixed(int decimals) const { return toFixed(decimals, SystemFormats::current().decimalSeparator); }

QString Money::toCurrencyString(int decimals) const
{
    const SystemFormats &f = SystemFormats::current();
    QString units, fraction;
    bool negative = false;
    split(decimals, &units, &fraction, &negative);
    QString grouped;
    // A separator goes before each digit whose count of following digits is a multiple of three:
    // "1234567" becomes 1.234.567 with '.' as thousands separator.
    for (int i = 0; i < units.size(); ++i) {
        if (i > 0 && (units.size() - i) % 3 == 0)
            grouped += f.thousandSeparator;
        grouped += units[i];
    }
    if (!fraction.isEmpty())
        grouped += f.decimalSeparator + fraction;
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (f.currencySymbol.isEmpty())
        return sign + grouped;
    return f.currencySymbolFirst ? sign + f.currencySymbol + grouped : sign + grouped + ' ' + f.currencySymbol;
}

QString Money::toCurrencyString() const { return toCurrencyString(SystemFormats::current().currencyDecimals); }
