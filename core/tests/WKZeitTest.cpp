/*
 * Checks the WKZeit conversions against tables of cases: formatting a value in each format,
 * parsing text back, bounded addition and subtraction, clock times relative to a zero time,
 * separator search and status texts. The cases show that a value counts tenths of a second, so
 * 37234 is 1 h 2 min 3.4 s. A parser returns -1 for unreadable text, while WKZeitNone stands for
 * no time at all.
 */
#include "core/WKZeit.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase { TWKZeit t; int format; const char *text; };

TEST(WKZeit, Formatting)
{
    // Values past 36000000 (1000 hours) and the unknown format 6 give empty text; MMM and SSMM
    // drop the seconds, and only the Z formats show tenths, after a comma.
    const FormatCase cases[] = {
        {37234, SSMMSS, "1:02:03"}, {37234, SSMM, "1:02"}, {37234, SSMMSSZ, "1:02:03,4"},
        {37234, MMMSS, "62:03"}, {37234, MMM, "62"}, {37234, MMMSSZ, "62:03,4"},
        {1234, SSMMSS, "2:03"}, {1234, SSMMSSZ, "2:03,4"},
        {0, SSMMSS, "0:00"}, {0, MMMSS, "0:00"}, {0, SSMM, "0"}, {0, MMM, "0"},
        {36000000, SSMMSS, "1000:00:00"}, {36000000, MMMSS, "60000:00"},
        {WKZeitNone, SSMMSS, ""}, {WKZeitZeroText, MMMSS, "0.00"}, {36000101, SSMMSS, ""},
        {36000010, MMM, ""}, {1234, 6, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WKZeitToStr(c.t, c.format), QString(c.text)) << c.t << " format " << c.format;
}

TEST(WKZeit, FormattingWithHours)
{
    EXPECT_EQ(WKZeitToStrHours(3030, SSMMSS), "0:05:03");
    EXPECT_EQ(WKZeitToStrHours(3030, SSMM), "0:05");
    EXPECT_EQ(WKZeitToStrHours(3034, SSMMSSZ), "0:05:03,4");
    EXPECT_EQ(WKZeitToStrHours(3030, MMMSS), "5:03");
    EXPECT_EQ(WKZeitToStrHours(37230, SSMMSS), "1:02:03");
}

struct ParseCase { const char *text; int format; TWKZeit expected; };

TEST(WKZeit, Parsing)
{
    // "12:34" in MMMSS is 12×600 + 34×10 = 7540. Blank text is no time. A wrong number of parts or
    // a field past 59 gives -1. '.' and ',' separate like ':'. In SSMM, "10:30" reads as hours and
    // minutes: 378000.
    const ParseCase cases[] = {
        {"12:34", MMMSS, 7540}, {"12:34,5", MMMSS, -1}, {"12:3", MMMSS, -1}, {"12:60", MMMSS, -1},
        {"-1:00", MMMSS, -1}, {"   ", MMMSS, WKZeitNone}, {"", SSMMSS, WKZeitNone},
        {"60000:00", MMMSS, 36000000}, {"62.03", MMMSS, 37230}, {"1234", MMMSS, -1},
        {"12:34,5", MMMSSZ, 7545}, {"12:34", MMMSSZ, -1},
        {"5:03", SSMMSS, 3030}, {"1:5:03", SSMMSS, 39030}, {"1:60:00", SSMMSS, -1},
        {"999:59:59", SSMMSS, 35999990}, {"1000:00:00", SSMMSS, -1},
        {"1.02.03", SSMMSS, 37230}, {"1,02,03", SSMMSS, 37230}, {"1:02:03", SSMMSS, 37230},
        {" 1:02:03\t", SSMMSS, 37230}, {":02:03", SSMMSS, -1}, {"1::03", SSMMSS, -1},
        {"12", MMM, 7200}, {"12:30", MMM, -1},
        {"30", SSMM, 18000}, {"10:30", SSMM, 378000},
        {"1:02:03,4", SSMMSSZ, 37234}, {"1:02:03", SSMMSSZ, -1},
        {"a:00", MMMSS, -1}, {"1:00", 6, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToWKZeit(c.text, c.format), c.expected) << '"' << c.text << "\" format " << c.format;
}

TEST(WKZeit, Arithmetic)
{
    // An operand above 36000000 makes the sum no time, yet two in-range operands may add past it,
    // as 40000000 shows.
    EXPECT_EQ(AddWKZeit(36000001, 5), WKZeitNone);
    EXPECT_EQ(AddWKZeit(5, 36000002), WKZeitNone);
    EXPECT_EQ(AddWKZeit(30000000, 10000000), 40000000);
    // A first operand above 36000000 comes back unchanged; a negative difference or a second
    // operand above it is no time.
    EXPECT_EQ(SubWKZeit(36000001, 100), 36000001);
    EXPECT_EQ(SubWKZeit(36000100, 100), 36000100);
    EXPECT_EQ(SubWKZeit(100, 36000001), WKZeitNone);
    EXPECT_EQ(SubWKZeit(100, 200), WKZeitNone);
    EXPECT_EQ(SubWKZeit(200, 200), 0);
    // Values of a damaged file: no overflow, and what leaves the range is no time.
    EXPECT_EQ(AddWKZeit(-2135654145, -1526735877), WKZeitNone);
    EXPECT_EQ(AddWKZeit(-5, 3), -2);
    EXPECT_EQ(SubWKZeit(36000000, -2147483647), WKZeitNone);
    EXPECT_EQ(SubWKZeit(-2147483647, 5), WKZeitNone);
    EXPECT_EQ(SubWKZeit(100, -50), 150);
}

TEST(WKZeit, ClockTimes)
{
    // 828000 (23 h) plus 72000 (2 h) wraps past midnight to 1:00:00; clock text shows hours even
    // in MMMSS.
    EXPECT_EQ(WKZeitToClockStr(828000, 72000, SSMMSS), "1:00:00");
    EXPECT_EQ(WKZeitToClockStr(0, 3030, SSMMSS), "0:05:03");
    EXPECT_EQ(WKZeitToClockStr(0, 3030, MMMSS), "0:05:03");
    EXPECT_EQ(WKZeitToClockStr(360000, 37230, SSMMSS), "11:02:03");
    EXPECT_EQ(WKZeitToClockStr(WKZeitNone, 100, SSMMSS), "");
    EXPECT_EQ(WKZeitToClockStr(360000, WKZeitZeroText, SSMMSS), "0.00");
    EXPECT_EQ(WKZeitToClockStr(360000, WKZeitNone, SSMMSS), "");

    // The result counts from the zero time 360000 (10 h), so 10:30:00 is 18000; an earlier clock
    // time is no time instead of wrapping.
    EXPECT_EQ(ClockStrToWKZeit(360000, "10:30:00", SSMMSS), 18000);
    EXPECT_EQ(ClockStrToWKZeit(360000, "9:30:00", SSMMSS), WKZeitNone);
    EXPECT_EQ(ClockStrToWKZeit(360000, "", SSMMSS), WKZeitNone);
    EXPECT_EQ(ClockStrToWKZeit(360000, "x", SSMMSS), -1);

    // 9:59:59.95 lies half a tenth before the zero time and wraps to 863999.5, cut to 863999; the
    // format sets the precision kept, so 10:05:07.89 gives 3000, 3070 or 3078.
    EXPECT_EQ(DateTimeToWKZeit(360000, SSMMSSZ, QTime(9, 59, 59, 950)), 863999);
    EXPECT_EQ(DateTimeToWKZeit(360000, SSMM, QTime(10, 5, 7, 890)), 3000);
    EXPECT_EQ(DateTimeToWKZeit(360000, SSMMSS, QTime(10, 5, 7, 890)), 3070);
    EXPECT_EQ(DateTimeToWKZeit(360000, SSMMSSZ, QTime(10, 5, 7, 890)), 3078);
}

TEST(WKZeit, Separators)
{
    // The position counts from 1 and is that of the first separator; 0 means none.
    EXPECT_EQ(FindTimeSeparator("12:34"), 3);
    EXPECT_EQ(FindTimeSeparator("1.2:3"), 2);
    EXPECT_EQ(FindTimeSeparator("1234"), 0);
    EXPECT_TRUE(IsTimeSeparator(','));
    EXPECT_FALSE(IsTimeSeparator(';'));
}

TEST(WKZeit, Status)
{
    const int ranks[][2] = {{0, 0}, {1, 5}, {2, 3}, {3, 1}, {4, 2}, {5, 4}, {6, 6}, {9, 9}, {12, 12}};
    for (const auto &r : ranks)
        EXPECT_EQ(StatusSortRank(r[0]), r[1]);
    EXPECT_EQ(StatusText(3), "Fehlst");
    EXPECT_EQ(StatusText(10), "");
    EXPECT_EQ(ResultToStr(37230, 10, SSMMSS), "");
    EXPECT_EQ(ResultToStr(37230, 2, SSMMSS), "Aufg");
    EXPECT_EQ(ResultToStr(37230, 0, SSMMSS), "1:02:03");
}

} // namespace
