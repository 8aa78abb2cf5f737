// The category by age and sex, read from a real category table.
#include "core/KatByAge.h"

#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"

namespace {

// A fixed reference year keeps the ages independent of today's date; an age is Year minus the year
// of birth, e.g. 2026 - 2012 = 12.
constexpr int Year = 2026;

class KatByAgeTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Two male categories from 10 (numbers 5 and 7), one from 14, one
        // female from 10; an open category without sex and one without age
        // never count.
        add("Kat", {{"KatNr", 5}, {"KatKurz", "H10a"}, {"Maennlich", true}, {"AlterVon", 10}});
        add("Kat", {{"KatNr", 7}, {"KatKurz", "H10b"}, {"Maennlich", true}, {"AlterVon", 10}});
        add("Kat", {{"KatNr", 9}, {"KatKurz", "H14"}, {"Maennlich", true}, {"AlterVon", 14}});
        add("Kat", {{"KatNr", 20}, {"KatKurz", "D10"}, {"Maennlich", false}, {"AlterVon", 10}});
        add("Kat", {{"KatNr", 30}, {"KatKurz", "Offen"}, {"Maennlich", QVariant()}, {"AlterVon", 0}});
        add("Kat", {{"KatNr", 31}, {"KatKurz", "Lauf"}, {"Maennlich", true}, {"AlterVon", QVariant()}});
        Table kat(db, "Kat");
        kat.open();
        // The rule is built once from the opened table, so every test sees the same six
        // categories.
        rule.Build(kat);
    }
    TKatByAge rule;
};

TEST_F(KatByAgeTest, ChoosesTheNearestLowestAgeOfTheSameSex)
{
    struct Case
    {
        const char *name;
        QVariant jgg, maennlich;
        int expected;
    };
    // Male12: no male category starts at 12, so the nearest lower starting age, 10, applies, and
    // of numbers 5 and 7 the greater, 7, wins. Male40 takes 9, the highest starting age at or
    // below 40. HundredYearsOld gives -1 while NinetyNine still gives 9, and BornThisYear (age 0)
    // finds only Offen, which has no sex and is never counted.
    const std::vector<Case> cases = {
        {"Male10", Year - 10, true, 7},           // equal lowest ages: the greater number
        {"Male12NearestBelow", Year - 12, true, 7},
        {"Male14", Year - 14, true, 9},
        {"Male40", Year - 40, true, 9},
        {"Male9None", Year - 9, true, -1},
        {"Female12", Year - 12, false, 20},
        {"Female9None", Year - 9, false, -1},
        {"TwoDigitYear", (Year - 12) % 100, true, 7}, // 14 in 2026 is 2014
        {"TwoDigitLastCentury", 70, true, 9},       // 1970
        {"SexUnknown", Year - 12, QVariant(), -1},
        {"YearUnknown", QVariant(), true, -1},
        {"YearNegative", -3, true, -1},
        {"BornThisYear", Year, true, -1},
        {"HundredYearsOld", Year - 100, true, -1},
        {"NinetyNine", Year - 99, true, 9},
        {"YearNotANumber", QString("abc"), true, -1},
    };
    // Year of birth and sex come in as QVariant, so a null value, a negative year and a
    // non-numeric text are each checked on their own.
    for (const Case &c : cases)
        EXPECT_EQ(rule.Find(c.jgg, c.maennlich, Year), c.expected) << c.name;
}

TEST_F(KatByAgeTest, NoCategoriesNoResult)
{
    // A rule that was never built is empty and finds -1.
    TKatByAge empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Find(Year - 30, true, Year), -1);
    EXPECT_FALSE(rule.IsEmpty());
}

} // namespace
