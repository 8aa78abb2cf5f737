#include "core/FieldRules.h"
#include "core/tests/PrintQt.h"

#include <gtest/gtest.h>

namespace {
constexpr TWKZeit None = WKZeitNone;
constexpr TWKZeit Zero10 = 360000;   // 10:00 as the zero time
constexpr std::optional<TWKZeit> Invalid = std::nullopt;

struct TimeEntryCase
{
    int format;
    const char *text;
    TWKZeit expected;
    int usedFormat;
};
} // namespace

TEST(FieldRules, TimeEntryFallsBackToShorterFormats)
{
    const std::vector<TimeEntryCase> cases = {
        {SSMMSSZ, "1:02:03,4", 37234, SSMMSSZ},
        {SSMMSSZ, "1:02:03", 37230, SSMMSS},   // no tenth: read as SSMMSS
        {SSMMSSZ, "1:02", 620, SSMMSS},        // one minute two seconds
        {SSMMSSZ, "1:2", 37200, SSMM},         // only SSMM takes a one-digit tail
        {SSMMSS, "10", 6000, SSMM},
        {SSMMSS, "1:02", 620, SSMMSS},
        {SSMM, "1:02:03", -1, -1},             // SSMM has no fallback
        {MMMSSZ, "62:03,4", 37234, MMMSSZ},
        {MMMSSZ, "62:03", 37230, MMMSS},
        {MMMSSZ, "62", 37200, MMM},
        {MMMSSZ, "62:3", -1, -1},
        {MMMSS, "12", 7200, MMM},
        {MMM, "12:30", -1, -1},                // MMM has no fallback
        {MMMSS, "", None, MMMSS},
        {MMMSS, "  ", None, MMMSS},
        {SSMMSS, "-1:00", -1, -1},
    };
    for (const auto &c : cases) {
        int used = -2;
        EXPECT_EQ(StrToWKZeitFallback(c.text, c.format, &used), c.expected) << c.format << " " << c.text;
        EXPECT_EQ(used, c.usedFormat) << c.format << " " << c.text;
    }
}

// A clock time is a time of day: hours and minutes without seconds are the
// hour and its minutes, with or without a leading zero; a running time is
// read as its format says.
TEST(FieldRules, TypedClockAndRunningTimes)
{
    struct Case
    {
        int format;
        const char *text;
        bool absolute;
        std::optional<TWKZeit> stored;
    };
    const TWKZeit nextDay = 864000 - Zero10;   // a clock time before 10:00 belongs to the next day
    const std::vector<Case> cases = {
        {SSMMSS, "09:30:00", true, 342000 + nextDay},
        {SSMMSS, "10:30:00", true, 18000},
        {SSMMSS, "10:00:00", true, 0},
        // Hours and minutes.
        {SSMMSS, "12:30", true, 90000},
        {SSMMSS, "9:30", true, 342000 + nextDay},
        {SSMMSS, "09:30", true, 342000 + nextDay},
        {SSMMSS, "9.30", true, 342000 + nextDay},
        {SSMMSS, "0:45", true, 27000 + nextDay},
        {SSMM, "12", true, 72000},
        {SSMM, "09", true, 324000 + nextDay},
        {SSMM, "0:09", true, 5400 + nextDay},        // the way h:mm shows nine past midnight
        {SSMMSSZ, "12:30", true, 90000},             // SSMMSS read it
        // With the seconds given, every part is where it is typed.
        {SSMMSS, "0:45:00", true, 531000},
        {SSMMSS, "0:09:30", true, 5700 + nextDay},
        {SSMMSSZ, "0:09:30,5", true, 5705 + nextDay},
        // A minute format keeps minutes and seconds.
        {MMMSS, "12:30", true, 7500 + nextDay},
        // A clock time ends before midnight; a run time does not.
        {SSMMSS, "23:59:59", true, 863990 - Zero10},
        {SSMMSS, "24:00:00", true, Invalid},
        {SSMMSS, "24:00", true, Invalid},
        {SSMMSS, "25:00:00", true, Invalid},
        {SSMMSS, "999:59:59", true, Invalid},
        {SSMM, "24:00", true, Invalid},
        {SSMM, "24", true, Invalid},
        {MMMSS, "1440:00", true, Invalid},
        {SSMMSS, "25:00:00", false, 900000},
        // Running times are never shifted.
        {SSMMSS, "12:30", false, 7500},
        {SSMMSS, "09:30", false, 5700},
        {SSMM, "12", false, 7200},
        {SSMMSS, "0:45:00", false, 27000},
        // Digits alone, as typed on the numeric keypad: separators before
        // every pair from the right.
        {SSMMSS, "173000", true, 270000},
        {SSMMSS, "103000", true, 18000},
        {SSMMSS, "1730", true, 270000},              // as "17:30"
        {SSMMSS, "13000", true, 54000 + nextDay},    // 1:30:00, before the zero time
        {SSMMSSZ, "173000", true, 270000},
        {SSMM, "1730", true, 270000},
        {SSMMSS, "4530", false, 27300},              // 45:30 of running time
        {SSMMSS, "14530", false, 63300},             // 1:45:30
        {MMMSS, "4530", false, 27300},
        {MMMSS, "12030", false, 72300},              // 120:30
        {MMMSSZ, "4530", false, 27300},
        {SSMMSS, "246000", true, Invalid},           // 24:60:00
        {SSMMSS, "176100", true, Invalid},
        {SSMMSS, "17 30 00", true, Invalid},
        {SSMMSS, "17:30.00", true, 270000},          // the keypad's point is a separator too
        // Empty and invalid.
        {SSMMSS, "", true, None},
        {SSMMSS, "12:3x", true, Invalid},
        {MMMSS, "1:60", false, Invalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WKZeitFieldEntry(c.text, c.format, c.absolute, Zero10), c.stored)
            << c.text << " " << c.format << (c.absolute ? " clock" : " running");
    // Without a zero time a clock time gives no time.
    EXPECT_EQ(WKZeitFieldEntry("12:30:00", SSMMSS, true, None), None);
}

// Keypad digits fill the format's parts from the right; the first part takes
// at most two digits of hours or three of minutes. One digit more is a slip
// ("0231455" for 02:31:45) and refused, never read as another time.
TEST(FieldRules, KeypadDigitsTakeNoMoreThanTheFormatHolds)
{
    struct Case
    {
        int format;
        bool absolute;
        const char *text;
        std::optional<TWKZeit> stored;
    };
    const TWKZeit nextDay = 864000 - Zero10;
    const TWKZeit h023145 = 2 * 36000 + 31 * 600 + 45 * 10;
    const std::vector<Case> cases = {
        // Hours, minutes and seconds: six digits at most.
        {SSMMSS, false, "023145", h023145},
        {SSMMSS, false, "104530", 387300},            // 10:45:30 of running time
        {SSMMSS, false, "0231455", Invalid},
        {SSMMSS, false, "1045300", Invalid},
        {SSMMSS, true, "023145", h023145 + nextDay},
        {SSMMSS, true, "173000", 270000},
        {SSMMSS, true, "0231455", Invalid},
        {SSMMSS, true, "1730000", Invalid},
        // Tenths: the digits are the hours, minutes and seconds, as in SSMMSS.
        {SSMMSSZ, false, "023145", h023145},
        {SSMMSSZ, false, "0231455", Invalid},
        {SSMMSSZ, true, "173000", 270000},
        {SSMMSSZ, true, "0173000", Invalid},
        // Hours and minutes: four digits.
        {SSMM, false, "0230", 90000},
        {SSMM, false, "02300", Invalid},
        {SSMM, true, "1730", 270000},
        {SSMM, true, "01730", Invalid},
        // Minutes and seconds: three digits of minutes, two of seconds.
        {MMMSS, false, "12030", 72300},
        {MMMSS, false, "120300", Invalid},
        {MMMSSZ, false, "12030", 72300},
        {MMMSSZ, false, "012030", Invalid},
        // Typed with separators, the parts say where they are.
        {SSMMSS, false, "102:31:45", 102 * 36000 + h023145 - 2 * 36000},
        {MMMSS, false, "1203:00", 1203 * 600},
        // Minutes alone are the format's own text.
        {MMM, false, "12030", 12030 * 600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WKZeitFieldEntry(c.text, c.format, c.absolute, Zero10), c.stored)
            << c.text << " " << c.format << (c.absolute ? " clock" : " running");
}

TEST(FieldRules, PlaceholderSaysTheFormat)
{
    const struct
    {
        int format;
        bool absolute;
        const char *shown;
    } cases[] = {
        {SSMMSS, true, "hh:mm:ss"}, {SSMM, true, "hh:mm"},     {SSMMSSZ, true, "hh:mm:ss,z"},
        {SSMMSS, false, "h:mm:ss"}, {SSMM, false, "h:mm"},     {MMMSS, false, "mmm:ss"},
        {MMM, false, "mmm"},        {MMMSSZ, false, "mmm:ss,z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WKZeitPlaceholder(c.format, c.absolute), c.shown) << c.format << " " << c.absolute;
}

TEST(FieldRules, TimeDisplay)
{
    EXPECT_EQ(WKZeitFieldText(90000, SSMMSS, true, Zero10), "12:30:00");
    EXPECT_EQ(WKZeitFieldText(531000, SSMMSS, true, Zero10), "0:45:00");
    EXPECT_EQ(WKZeitFieldText(7500, SSMMSS, false, Zero10), "12:30");
    EXPECT_EQ(WKZeitFieldText(None, SSMMSS, true, Zero10), "");
    EXPECT_EQ(WKZeitFieldText(37234, MMMSSZ, false, Zero10), "62:03,4");
}

TEST(FieldRules, CharacterSetsAndLengths)
{
    EXPECT_EQ(WKZeitCharSet(MMM), "0123456789");
    EXPECT_EQ(WKZeitCharSet(MMMSS), "0123456789,.:");
    EXPECT_EQ(IntegerCharSet(false), "0123456789");
    EXPECT_EQ(IntegerCharSet(true), "0123456789+-");
    EXPECT_EQ(CurrencyCharSet(false), "0123456789,");
    EXPECT_EQ(BooleanCharSet("J", ""), "Jj");
    EXPECT_EQ(BooleanCharSet("X", "N"), "XxNn");
    const std::vector<std::pair<int, int>> lengths = {{MMMSS, 8}, {SSMMSS, 9}, {MMM, 5},
                                                      {SSMM, 5},  {MMMSSZ, 10}, {SSMMSSZ, 11}};
    for (auto [format, length] : lengths)
        EXPECT_EQ(WKZeitValidLength(format), length) << format;

    EXPECT_TRUE(IsCharAllowed("012", '1'));
    EXPECT_FALSE(IsCharAllowed("012", 'a'));
    EXPECT_TRUE(IsCharAllowed("012", QChar(8)));   // backspace always
    EXPECT_TRUE(IsCharAllowed("", 'a'));           // empty set allows everything
}

TEST(FieldRules, IntegerRules)
{
    struct Show
    {
        bool isNull;
        qint64 value;
        bool showNull;
        const char *text;
    };
    for (const auto &c : std::vector<Show>{{true, 5, true, ""},
                                           {false, -1, true, ""},
                                           {false, 0, false, ""},
                                           {false, 0, true, "0"},
                                           {false, 42, false, "42"}})
        EXPECT_EQ(IntegerFieldText(c.isNull, c.value, c.showNull), c.text) << c.value;

    EXPECT_EQ(IntegerEditText(0, false, false), "");
    EXPECT_EQ(IntegerEditText(-1, false, false), "");
    EXPECT_EQ(IntegerEditText(-1, false, true), "-1");
    EXPECT_EQ(IntegerEditText(0, true, false), "0");

    struct Parse
    {
        const char *text;
        std::optional<int> value;
    };
    for (const auto &c : std::vector<Parse>{{"12", 12},
                                            {" 12 ", 12},
                                            {"+5", 5},
                                            {"-5", -5},
                                            {"007", 7},
                                            {"2147483647", 2147483647},
                                            {"2147483648", std::nullopt},
                                            {"1a", std::nullopt},
                                            {"1 2", std::nullopt},
                                            {"", std::nullopt},
                                            {"-", std::nullopt},
                                            {"+-1", std::nullopt}})
        EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;

    EXPECT_EQ(IntegerFormatMessage(true), "Format für ganze Zahlen: [+-] XXXX");
    EXPECT_EQ(IntegerFormatMessage(false), "Format für ganze Zahlen: XXXX");
}

TEST(FieldRules, BooleanRules)
{
    const QString txTrue = BooleanLetter("Ja");
    EXPECT_EQ(txTrue, "J");
    EXPECT_EQ(BooleanLetter("x"), "X");
    EXPECT_EQ(BooleanFieldText(false, true, txTrue, ""), "J");
    EXPECT_EQ(BooleanFieldText(false, false, txTrue, ""), "");
    EXPECT_EQ(BooleanFieldText(true, true, txTrue, ""), "");
    EXPECT_TRUE(BooleanEntry("j", txTrue));
    EXPECT_TRUE(BooleanEntry("J", txTrue));
    EXPECT_FALSE(BooleanEntry("", txTrue));
    EXPECT_FALSE(BooleanEntry("N", txTrue));
}

TEST(FieldRules, LookupByExactTextThenUniqueBeginning)
{
    LookupList list;
    list.add("H21K", 2);
    list.add("H21", 1);
    list.add("D10", 3);
    list.add("h21", 9);   // already there, letter case ignored
    ASSERT_EQ(list.texts(), QStringList({"D10", "H21", "H21K"}));

    using R = LookupList::Result;
    struct Case
    {
        const char *typed;
        R::Kind kind;
        int number;
    };
    const std::vector<Case> cases = {
        {"H21", R::Exact, 1},     // exact although H21K begins with it too
        {"h21k", R::Exact, 2},
        {"h2", R::Refused, -1},   // H21 and H21K both begin with it
        {"H21K5", R::Refused, -1},
        {"D", R::UniquePrefix, 3},
        {"d1", R::UniquePrefix, 3},
        {"A", R::Refused, -1},
        {"Z", R::Refused, -1},    // after the last entry
        {"", R::Empty, -1},
        {"  ", R::Empty, -1},
    };
    for (const auto &c : cases) {
        const R r = list.resolve(c.typed);
        EXPECT_EQ(r.kind, c.kind) << c.typed;
        EXPECT_EQ(r.number, c.number) << c.typed;
    }
    // A refused text tells where the drop-down list opens.
    EXPECT_EQ(list.resolve("h2").index, 1);

    LookupList clubs;
    clubs.add("Wien ABC", 10);
    clubs.add("Graz XY", 11);
    EXPECT_EQ(clubs.resolve("wien").number, 10);   // beginning of a mixed-case text

    LookupList empty;
    EXPECT_EQ(empty.resolve("H").kind, R::Refused);
    EXPECT_EQ(empty.resolve("").kind, R::Empty);
}

// Clubs are also found by their abbreviation, the short name of an entry.
TEST(FieldRules, LookupByShortName)
{
    LookupList clubs;
    clubs.add("Bonn OLG", 1, "OLG");
    clubs.add("Köln SV", 2, "SV");
    clubs.add("Svendborg OK", 3, "OK");
    clubs.add("Aachen SVA", 4, "SVA");
    clubs.add("Berlin", 5);
    using R = LookupList::Result;
    const struct
    {
        const char *typed;
        R::Kind kind;
        int number, index;
    } cases[] = {
        {"olg", R::Exact, 1, 2},
        {"SV", R::Exact, 2, 3},          // its short name, although a place begins with it too
        {"ok", R::Exact, 3, 4},
        {"ol", R::UniquePrefix, 1, 2},   // no place begins with it, one short name does
        {"s", R::UniquePrefix, 3, 4},    // the beginning of one place comes first
        {"o", R::Refused, -1, 2},        // OLG and OK: the list opens at the first
        {"Berlin", R::Exact, 5, 1},
    };
    for (const auto &c : cases) {
        const R r = clubs.resolve(c.typed);
        EXPECT_EQ(r.kind, c.kind) << c.typed;
        EXPECT_EQ(r.number, c.number) << c.typed;
        EXPECT_EQ(r.index, c.index) << c.typed;
    }
    // Two clubs with one abbreviation: the user picks from the list.
    clubs.add("Wien OLG", 6, "OLG");
    EXPECT_EQ(clubs.resolve("OLG").kind, R::Refused);
    EXPECT_EQ(clubs.resolve("OLG").index, 2);
}

TEST(FieldRules, SplitName)
{
    struct Case
    {
        const char *name;
        int method;
        const char *surname;
        const char *firstName;
    };
    const std::vector<Case> cases = {
        {"Meier", NachnameVorname, "Meier", ""},
        {"Meier", VornameNachname, "Meier", ""},
        {"Meier", NachnameKommaVorname, "Meier", ""},
        {"Anna Maria Meier", VornameNachname, "Maria Meier", "Anna"},
        {"Anna Maria Meier", NachnameVorname, "Anna Maria", "Meier"},
        {"Meier, Anna Maria", NachnameKommaVorname, "Meier", "Anna Maria"},
        {"Meier ,  Anna ", NachnameKommaVorname, "Meier", "Anna"},
        {" Meier Anna", NachnameVorname, "Meier", "Anna"},
        {"Anna Meier", NameUnchanged, "Anna Meier", ""},
    };
    for (const auto &c : cases) {
        const SplitNameResult r = SplitName(c.name, c.method);
        EXPECT_EQ(r.surname, c.surname) << c.name << " " << c.method;
        EXPECT_EQ(r.firstName, c.firstName) << c.name << " " << c.method;
    }
}
