/*
 * Money holds an amount as a signed 64-bit count of ten-thousandths (raw 125000 for 12,50). The
 * tests cover parsing and fixed and currency text, round trips through text and double, and exact
 * addition.
 */
#include "core/Money.h"

#include <gtest/gtest.h>

// Lets gtest print a Money in a failure message as four decimals with a point.
void PrintTo(const Money &m, std::ostream *os) { *os << m.toFixed(4, '.').toStdString(); }

TEST(Money, ParseAndFormat)
{
    struct Case
    {
        const char *text;
        std::int64_t raw;
        const char *fixed2;
        const char *currency;
    };
    // System formats are pinned: "," decimal, "." thousands, symbol after.
    const std::vector<Case> cases = {
        {"12,50", 125000, "12,50", "12,50 \u20AC"},
        {"12", 120000, "12,00", "12,00 \u20AC"},
        {",5", 5000, "0,50", "0,50 \u20AC"},
        {"7,", 70000, "7,00", "7,00 \u20AC"},
        {" 0 ", 0, "0,00", "0,00 \u20AC"},
        {"-3,456", -34560, "-3,46", "-3,46 \u20AC"},
        {"+1234567,891", 12345678910, "1234567,89", "1.234.567,89 \u20AC"},
        {"0,00005", 1, "0,00", "0,00 \u20AC"},      // fifth decimal rounds
        {"0,00004", 0, "0,00", "0,00 \u20AC"},
        {"-0,005", -50, "-0,01", "-0,01 \u20AC"},   // halves away from zero
        {"-0,004", -40, "0,00", "0,00 \u20AC"},     // no "-0,00"
        {"00000000000000000001", 10000, "1,00", "1,00 \u20AC"},
    };
    for (const auto &c : cases) {
        const std::optional<Money> m = Money::parse(c.text);
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->raw(), c.raw) << c.text;
        EXPECT_EQ(m->toFixed(2), c.fixed2) << c.text;
        EXPECT_EQ(m->toCurrencyString(), c.currency) << c.text;
    }
    // Rejected: empty or sign-only text, a second comma, a point as the decimal sign, a space
    // inside, an exponent, and the 15-digit whole number, whereas the 20 characters of leading
    // zeros before 1 parse.
    for (const char *bad : {"", "-", "+", ",", "1,2,3", "1.5", "abc", "1 000", "12e3", "123456789012345"})
        EXPECT_FALSE(Money::parse(bad).has_value()) << bad;
}

TEST(Money, RoundTripThroughTextAndCurrencyField)
{
    for (std::int64_t raw : {0LL, 1LL, 5000LL, 125000LL, -34560LL, 99999999999999LL, 999999999999999999LL}) {
        const Money m = Money::fromRaw(raw);
        EXPECT_EQ(Money::parse(m.toFixed(4)), m) << raw;
        // A currency field stores a double: exact up to hundreds of billions.
        if (raw < 9000000000000000LL) {
            // Above 2^53, about 9e15, a double no longer holds every integer exactly, so the
            // 18-digit raw value skips this check.
            EXPECT_EQ(Money::fromDouble(m.toDouble()), m) << raw;
        }
    }
    // Amounts add exactly where floating point would not.
    EXPECT_EQ(Money::fromDouble(0.1) + Money::fromDouble(0.2), Money::fromDouble(0.3));
    // The double nearest 2.675 lies just below it, yet the result is 2.68, so the amount counts as
    // 2,675.
    EXPECT_EQ(Money::fromDouble(2.675).toFixed(2, '.'), "2.68");
    EXPECT_EQ(Money::fromCents(-150).toFixed(2, '.'), "-1.50");
}
