/*
 * Checks the text helpers behind fixed-width and delimited import, year handling and date formats.
 * PadText, ExtractCSVField and ReadImportField work on 1-based positions, and each call advances
 * the position past the field it read. Two year rules are pinned down: ExpandYear with JggFromYear
 * and JggToStr for the stored year of birth, and CenturyWindowYear for typed two-digit dates. The
 * date tests switch the short date format held in SystemFormats::current() per locale. They end
 * with pinForTests, so later tests such as NowText see dd.MM.yyyy again.
 */
#include "core/TextUtil.h"

#include "platform/SystemFormats.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Input text, target width, alignment code and expected result.
struct PadCase { const char *text; int width; int alignment; const char *expected; };

TEST(TextUtil, PadText)
{
    // Alignment 0 pads or cuts on the right and 2 on the left; 1 centres and puts the odd space on
    // the right (" ab  "). Text that is too long keeps its right end under 1 and 2 ("abcdef" at
    // width 4 gives "cdef"). Outer spaces are trimmed first, so " abcdef " centred at 4 also gives
    // "cdef". The unknown code 7 acts like 0, and width 0 gives an empty string.
    const std::vector<PadCase> cases = {
        {"abc", 5, 0, "abc  "}, {"abc", 5, 2, "  abc"}, {"abc", 5, 1, " abc "},
        {"abcdef", 4, 0, "abcd"}, {"abcdef", 4, 2, "cdef"}, {"abcdef", 4, 1, "cdef"},
        {"ab", 5, 1, " ab  "}, {"  ab ", 6, 1, "  ab  "}, {"ab", 3, 1, "ab "},
        {"abc", 5, 7, "abc  "}, {"", 3, 0, "   "}, {"abc", 0, 0, ""}, {"abc", 3, 2, "abc"},
        {" abcdef ", 4, 1, "cdef"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadText(c.text, c.width, c.alignment), QString(c.expected))
            << '"' << c.text << "\" " << c.width << '/' << c.alignment;
}

struct CsvCase
{
    QString line;
    QChar delimiter;
    QChar quote;
    std::vector<QString> fields;
    std::vector<int> positions; // position after each field
};

TEST(TextUtil, ExtractCSVField)
{
    // Positions are 1-based and point just past the field's delimiter. At the end of the line they
    // stay at length + 1, and further reads return empty fields: "a;\"b;c\";d" ends at 10.
    const std::vector<CsvCase> cases = {
        {"a;\"b;c\";d", ';', '"', {"a", "b;c", "d", ""}, {3, 9, 10, 10}},
        {"x;;y", ';', '"', {"x", "", "y", ""}, {3, 4, 5, 5}},
        {"a;", ';', '"', {"a", ""}, {3, 3}},
        // A quote without its closing quote runs to the end of the line.
        {"a;\"bc", ';', '"', {"a", "bc", ""}, {3, 6, 6}},
        // A quote as the last character gives an empty field.
        {"a;\"", ';', '"', {"a", ""}, {3, 4}},
        // The closing quote followed by something else: no delimiter skipped.
        {"\"ab\"c;d", ';', '"', {"ab", "c", "d"}, {5, 7, 8}},
        {"\"\";z", ';', '"', {"", "z"}, {4, 5}},
        {"1\t2", '\t', '"', {"1", "2"}, {3, 4}},
        {"", ';', '"', {""}, {1}},
        // A doubled quote inside a quoted value is one quote of the value.
        {"1;\"\"\"Jack\"\"\";x", ';', '"', {"1", "\"Jack\"", "x"}, {3, 14, 15}},
        {"\"a\"\"\";b", ';', '"', {"a\"", "b"}, {7, 8}},
        {"'O''Brien';'x'", ';', '\'', {"O'Brien", "x"}, {12, 15}},
        {"\"open \"\" end", ';', '"', {"open \" end"}, {13}},
    };
    for (const auto &c : cases) {
        // Each case reads its fields in sequence from position 1, as an import of that line would.
        int position = 1;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(ExtractCSVField(position, c.line, c.delimiter, c.quote), c.fields[i])
                << c.line.toStdString() << " field " << i;
            EXPECT_EQ(position, c.positions[i]) << c.line.toStdString() << " field " << i;
        }
    }
}

TEST(TextUtil, ReadImportField)
{
    // Fixed-width mode: each call takes the given width from the position, trims spaces and
    // advances by exactly that width, even past the line's 15 characters (20, then 25).
    const QString fixed = "  12Meier     X";
    int position = 1;
    EXPECT_EQ(ReadImportField(fixed, position, true, '"', ';', 4), "12");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(ReadImportField(fixed, position, true, '"', ';', 10), "Meier");
    EXPECT_EQ(position, 15);
    EXPECT_EQ(ReadImportField(fixed, position, true, '"', ';', 5), "X");
    EXPECT_EQ(position, 20);
    EXPECT_EQ(ReadImportField(fixed, position, true, '"', ';', 5), "");
    EXPECT_EQ(position, 25);

    // Delimited mode ignores the width and trims spaces around each field, inside quotes too: "\"
    // Meier \"" gives "Meier".
    const QString delimited = " 12 ;\" Meier \";x";
    position = 1;
    EXPECT_EQ(ReadImportField(delimited, position, false, '"', ';', 0), "12");
    EXPECT_EQ(ReadImportField(delimited, position, false, '"', ';', 0), "Meier");
    EXPECT_EQ(ReadImportField(delimited, position, false, '"', ';', 0), "x");
    EXPECT_EQ(ReadImportField(delimited, position, false, '"', ';', 0), "");
}

TEST(TextUtil, ExpandYear)
{
    // Values 0 to 99 become 20xx when not above the current year's last two digits, otherwise
    // 19xx: in 2004, 4 gives 2004 and 5 gives 1905. Values such as 100, 1987 and -1 pass through
    // unchanged.
    const int cases[][3] = {
        // year, current year, result
        {25, 2004, 1925}, {4, 2004, 2004}, {5, 2004, 1905}, {0, 2004, 2000}, {99, 2004, 1999},
        {100, 2004, 100}, {1987, 2004, 1987}, {-1, 2004, -1}, {26, 2026, 2026}, {27, 2026, 1927},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandYear(c[0], c[1]), c[2]) << c[0] << " in " << c[1];
}

// The year of birth: one stored form (the year within its century) whatever
// was typed or read, one printed form (two digits).
TEST(TextUtil, YearOfBirthIsStoredAndPrintedOneWay)
{
    // Full years keep only their last two digits (2000 gives 0); two-digit values and -1 are kept
    // as they are.
    const int stored[][2] = {{1999, 99}, {2009, 9}, {1988, 88}, {85, 85}, {9, 9}, {0, 0}, {2000, 0}, {-1, -1}};
    for (const auto &c : stored)
        EXPECT_EQ(JggFromYear(c[0]), c[1]) << c[0];
    struct Printed
    {
        QVariant jgg;
        const char *text;
    } printed[] = {{88, "88"}, {9, "09"}, {0, "00"}, {1988, "88"}, {-1, ""}, {QVariant(), ""}};
    for (const Printed &p : printed)
        EXPECT_EQ(JggToStr(p.jgg), p.text) << p.jgg.toString().toStdString();
    EXPECT_EQ(JggToStr(std::optional<qint64>(5)), "05");
    EXPECT_EQ(JggToStr(std::optional<qint64>()), "");
    // Read back as the full year the age rules go by.
    EXPECT_EQ(ExpandYear(JggFromYear(1999), 2026), 1999);
    EXPECT_EQ(ExpandYear(JggFromYear(2009), 2026), 2009);
}

// The formats a locale gives, as the program reads them at start-up (German
// and US short dates have two-digit years).
void useLocaleFormats(const char *name)
{
    // Only shortDateFormat is replaced, taken from the locale's short date format; the other
    // SystemFormats fields are not touched.
    SystemFormats::current().shortDateFormat = QLocale(QString::fromLatin1(name)).dateFormat(QLocale::ShortFormat);
}

TEST(TextUtil, DatesKeepTheirCenturyUnderEveryLocale)
{
    // Taking the current year keeps every two-digit case inside the century window, whatever year
    // the test runs in.
    const int year = QDate::currentDate().year();
    const int twoDigits = year % 100;
    // Dates of this year: a two-digit year always lands in the current century's window.
    const QDate date(year, 9, 15);
    const QString yy = QString::number(twoDigits).rightJustified(2, '0');
    const QString yyyy = QString::number(year);
    struct Case
    {
        const char *locale;
        QString typed;
    };
    // Every locale must accept dotted dates with two- or four-digit years and ISO dates. C also
    // reads month names and d/M/yy, en_US reads M/d/yy, and de_DE tolerates surrounding spaces and
    // a trailing dot.
    const std::vector<Case> cases = {
        {"C", "15.09." + yyyy},  {"C", "15.9." + yy},     {"C", yyyy + "-09-15"},  {"C", "15 Sep " + yyyy},
        {"C", "15 Sep " + yy},   {"C", "15/9/" + yy},     {"de_DE", "15.09." + yyyy}, {"de_DE", "15.9." + yy},
        {"de_DE", "15.09." + yy}, {"de_DE", yyyy + "-09-15"}, {"de_DE", " 15.9." + yyyy + ". "},
        {"en_US", "15.09." + yyyy}, {"en_US", "15.9." + yy}, {"en_US", "9/15/" + yy}, {"en_US", "09/15/" + yyyy},
        {"en_US", yyyy + "-09-15"},
    };
    for (const Case &c : cases) {
        useLocaleFormats(c.locale);
        EXPECT_EQ(ShortStrToDate(c.typed), date) << c.locale << ": \"" << c.typed.toStdString() << '"';
    }
    for (const char *locale : {"C", "de_DE", "en_US"}) {
        useLocaleFormats(locale);
        // Shown with four digits, and read back as the same date.
        const QString shown = DaysToShortStr(DateToDays(date));
        EXPECT_TRUE(shown.contains(yyyy)) << locale << ": " << shown.toStdString();
        EXPECT_EQ(ShortStrToDate(shown), date) << locale << ": " << shown.toStdString();
        const QDate old(1987, 3, 4);
        EXPECT_EQ(ShortStrToDate(DaysToShortStr(DateToDays(old))), old) << locale;
        // An impossible day, a three-digit year, month 13, a missing year, trailing text and empty
        // input all give an invalid QDate.
        for (const char *bad : {"", "31.02.2024", "15.09.202", "Sept", "15.13.2024", "1.2", "15.09.2024x"})
            EXPECT_FALSE(ShortStrToDate(QString::fromLatin1(bad)).isValid()) << locale << ": \"" << bad << '"';
    }
    // loadFromLocale yields four-digit years, even though both locales' own short formats use two.
    SystemFormats::loadFromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(SystemFormats::current().shortDateFormat, "dd.MM.yyyy");
    SystemFormats::loadFromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(SystemFormats::current().shortDateFormat, "M/d/yyyy");
    // Resets SystemFormats after the locale switches above.
    SystemFormats::pinForTests();
}

TEST(TextUtil, TwoDigitYearsGoIntoTheCenturyWindow)
{
    // Two-digit years map into the window from 50 years before to 49 years after the current year.
    // In 2026, 75 gives 2075 and 76 gives 1976; in 2001, 50 gives 2050 and 51 gives 1951. Full
    // years such as 2024 and 1899 are kept.
    const int cases[][3] = {
        // typed year, current year, result
        {24, 2026, 2024}, {80, 2026, 1980}, {75, 2026, 2075}, {76, 2026, 1976}, {0, 2026, 2000},
        {99, 2001, 1999}, {50, 2001, 2050}, {51, 2001, 1951}, {2024, 2026, 2024}, {1899, 2026, 1899},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CenturyWindowYear(c[0], c[1]), c[2]) << c[0] << " in " << c[1];
    // The optional second argument fixes the current year, so the window can be tested
    // independently of the clock.
    EXPECT_EQ(ShortStrToDate("1.1.80", 2026), QDate(1980, 1, 1));
    EXPECT_EQ(ShortStrToDate("1.1.75", 2026), QDate(2075, 1, 1));
}

TEST(TextUtil, SmallHelpers)
{
    EXPECT_EQ(FillString('-', 3), "---");
    EXPECT_EQ(FillString('-', 0), "");
    EXPECT_EQ(FillString('-', -2), "");
    EXPECT_EQ(RepeatString("ab", 3), "ababab");
    EXPECT_EQ(RepeatString("ab", 0), "");
    EXPECT_EQ(CountChar("a;b;;c", ';'), 3);
    EXPECT_EQ(TabsToSemicolons("a\tb\t"), "a;b;");

    // Leading spaces are trimmed, the text is upper-cased and cut after the second delimiter. With
    // fewer than two delimiters, the trailing space is trimmed and the rest returned.
    EXPECT_EQ(CutAtSecondChar(" stnr;name;vorname;jgg", ';'), "STNR;NAME;");
    EXPECT_EQ(CutAtSecondChar("stnr;name ", ';'), "STNR;NAME");
    EXPECT_EQ(CutAtSecondChar("", ';'), "");

    // Spaces are trimmed and a sign is accepted; empty, non-numeric, decimal and too-large text
    // all give -1.
    const std::pair<const char *, int> ints[] = {{"42", 42}, {" 42 ", 42}, {"-7", -7}, {"+3", 3}, {"", -1},
                                                  {"4a", -1}, {"-", -1}, {"99999999999", -1}, {"1.5", -1}};
    for (const auto &[text, value] : ints)
        EXPECT_EQ(StrToIntOrMinus1(text), value) << '"' << text << '"';
}

TEST(TextUtil, BytesToString)
{
    // Seven bytes with an embedded NUL and the byte 0xFC. The result keeps the NUL and turns 0xFC
    // into U+00FC; true strips only the outer spaces.
    const QByteArray bytes("\x20Mo\xfc\0r ", 7);
    EXPECT_EQ(BytesToString(bytes, false), QString(" Mo\u00fc") + QChar(0) + "r ");
    EXPECT_EQ(BytesToString(bytes, true), QString("Mo\u00fc") + QChar(0) + "r");
    EXPECT_EQ(BytesToString(QByteArray(), true), "");
}

TEST(TextUtil, NowTextUsesTheShortFormats)
{
    // German weekday abbreviation, date in the pinned short format, time.
    const QStringList parts = NowText().split(' ');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QLocale(QLocale::German).toString(QDate::currentDate(), "ddd"));
    EXPECT_EQ(parts[1], QDate::currentDate().toString("dd.MM.yyyy"));
}

// Whatever the machine's locale, dates, times and numbers come out German: a
// German locale of any country keeps its own, any other gives Germany's.
TEST(TextUtil, TheProgramsFormatsAreGermanInEveryLocale)
{
    // For each system locale, programLocale must give a German locale. de_CH keeps its point as
    // decimal separator and the others use a comma; every one prints dates as dd.MM.yyyy.
    const struct
    {
        const char *system;
        const char *date;
        QChar decimal;
        const char *weekday; // of Sunday, 13 December 2026
    } cases[] = {
        {"C", "dd.MM.yyyy", ',', "So."},     {"en_US", "dd.MM.yyyy", ',', "So."},
        {"fr_FR", "dd.MM.yyyy", ',', "So."}, {"de_DE", "dd.MM.yyyy", ',', "So."},
        {"de_CH", "dd.MM.yyyy", '.', "So."}, {"de_AT", "dd.MM.yyyy", ',', "So."},
    };
    for (const auto &c : cases) {
        const QLocale program = SystemFormats::programLocale(QLocale(QString::fromLatin1(c.system)));
        EXPECT_EQ(program.language(), QLocale::German) << c.system;
        SystemFormats::loadFromLocale(program);
        EXPECT_EQ(SystemFormats::current().shortDateFormat, c.date) << c.system;
        EXPECT_EQ(SystemFormats::current().decimalSeparator, c.decimal) << c.system;
        EXPECT_EQ(DaysToShortStr(DateToDays(QDate(2026, 12, 13))), "13.12.2026") << c.system;
        EXPECT_EQ(program.toString(QDate(2026, 12, 13), "ddd"), c.weekday) << c.system;
    }
    // Resets SystemFormats after loadFromLocale changed it for each case.
    SystemFormats::pinForTests();
}

} // namespace
