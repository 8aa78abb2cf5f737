#pragma once

#include <QChar>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

// An amount of money: a signed count of ten-thousandths, so fees and
// payments add up exactly. Floating point appears only where a value crosses
// into or out of a table's currency field (fromDouble / toDouble).
class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t tenThousandths) { return Money(tenThousandths); }
    // Whole units and cents (both signed the same way: -1, -50 is -1.50).
    static constexpr Money fromCents(std::int64_t cents) { return Money(cents * 100); }
    // Rounds to four decimals, halves away from zero; out of range clamps.
    static Money fromDouble(double value);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const;
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    // Text in the user's number format: optional sign, digits, optionally the
    // decimal separator and more digits (rounded to four decimals). Blanks at
    // both ends are ignored. nullopt for anything else or an amount out of range.
    static std::optional<Money> parse(const QString &text, QChar decimalSeparator);
    static std::optional<Money> parse(const QString &text);   // system decimal separator

    // Fixed point: no thousands separator, `decimals` (0..4) digits, rounded
    // halves away from zero.
    QString toFixed(int decimals, QChar decimalSeparator) const;
    QString toFixed(int decimals) const;   // system decimal separator
    // The system's currency format: thousands separators, symbol.
    QString toCurrencyString(int decimals) const;
    QString toCurrencyString() const;      // the system's currency decimals

    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_raw + b.m_raw); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_raw - b.m_raw); }
    friend constexpr Money operator-(Money a) { return Money(-a.m_raw); }
    Money &operator+=(Money b) { m_raw += b.m_raw; return *this; }
    Money &operator-=(Money b) { m_raw -= b.m_raw; return *this; }
    friend constexpr Money operator*(Money a, std::int64_t n) { return Money(a.m_raw * n); }
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    constexpr explicit Money(std::int64_t raw) : m_raw(raw) {}
    // Digits of |raw| rounded to `decimals`, as whole units and fraction digits.
    void split(int decimals, QString *units, QString *fraction, bool *negative) const;
    std::int64_t m_raw = 0;
};
