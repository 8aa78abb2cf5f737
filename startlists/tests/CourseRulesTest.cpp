// Number proposals, limits and the cascades of courses, disciplines and
// timing points on a real competition folder.

#include "startlists/CourseRules.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// The cases pin the proposal for the existing point numbers of one discipline, where 99 is the
// finish. For example, {1, 2, 99} gives 3, a lone finish gives 1, {97, 98, 99} gives 100 and an
// empty list gives 99.
TEST(CourseRules, PointNumberProposals)
{
    struct Case
    {
        QList<int> points;
        int proposal;
    };
    const std::vector<Case> cases = {
        {{1, 2, 99}, 3}, {{99}, 1}, {{97, 98, 99}, 100}, {{99, 100}, 101}, {{}, 99},
        {{99, 2, 1}, 3},   // order of the input does not matter
        {{5}, 1},          // a lone point below the finish
        {{1, 2, 3, 150}, 151},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProposePointNumber(c.points), c.proposal) << QStringList([&] {
            QStringList s;
            for (int p : c.points)
                s << QString::number(p);
            return s;
        }()).join(',').toStdString();
}

// A discipline proposal is one above the highest number and never below 1: {1, 3, 2} gives 4, and
// {-1} gives 1.
TEST(CourseRules, DisciplineNumbersStartAtOne)
{
    EXPECT_EQ(ProposeDisciplineNumber({}), 1);
    EXPECT_EQ(ProposeDisciplineNumber({1, 3, 2}), 4);
    EXPECT_EQ(ProposeDisciplineNumber({-1}), 1);   // a record without number never proposes 0
}

// An empty text means the step is allowed. Inserting is refused at 10 disciplines. For points,
// going by the messages, the first count is held against 50 for the whole course and the second
// against 20 for one discipline. Deleting the last discipline or the last point is refused.
TEST(CourseRules, LimitsAndLastRecords)
{
    EXPECT_TRUE(DisciplineInsertProblem(9).isEmpty());
    EXPECT_EQ(DisciplineInsertProblem(10), "Es sind max. 10 Disziplinen erlaubt.");
    EXPECT_TRUE(PointInsertProblem(49, 19).isEmpty());
    EXPECT_EQ(PointInsertProblem(50, 3), QString::fromUtf8("Es sind max. 50 Zeitnahmepunkte für die gesamte Strecke erlaubt."));
    EXPECT_EQ(PointInsertProblem(30, 20), "Es sind max. 20 Zeitnahmepunkte pro Disziplin erlaubt.");
    EXPECT_EQ(DisciplineDeleteProblem(1), "Es muss mindestens 1 Disziplin definiert werden.");
    EXPECT_TRUE(DisciplineDeleteProblem(2).isEmpty());
    EXPECT_EQ(PointDeleteProblem(1), "Es muss mindestens 1 Zeitnahmepunkt pro Disziplin definiert werden.");
    EXPECT_TRUE(PointDeleteProblem(2).isEmpty());
}

// Each test gets a temporary folder with every competition table created empty; the rules take the
// folder name and open their own tables on it.
class CourseFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path();
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    void TearDown() override
    {
        Database::release(folder);
        FreeWKDaten();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    // A course with disciplines 1..parts, each with `points` points before its finish.
    void addCourse(int nr, int parts, int points)
    {
        add("Bahnen", {{"BahnNr", nr}, {"Bez", QString("Bahn %1").arg(nr)}, {"StartZ11", 3600}});
        for (int tb = 1; tb <= parts; ++tb) {
            add("BahnTeil", {{"BahnNr", nr}, {"TbNr", tb}, {"Bez", QString("Teil %1").arg(tb)}, {"BahnKm", 4.5},
                             {"BahnHm", 120}});
            for (int p = 1; p <= points; ++p)
                add("BahnPosten", {{"BahnNr", nr}, {"TbNr", tb}, {"PNr", p}, {"CodeNr", 30 + p}, {"Bez", "Posten"}});
            add("BahnPosten", {{"BahnNr", nr}, {"TbNr", tb}, {"PNr", 99}, {"CodeNr", 99}, {"Bez", "Ziel"}});
        }
    }
    // Counts through a newly opened table with a BahnNr filter, so it sees only what is stored.
    int count(const QString &table, int bahnNr)
    {
        Table t(folder, table);
        t.open();
        t.setFilter({{"BahnNr", bahnNr}});
        t.refresh();
        return t.recordCount();
    }

    TempHome home;
    QTemporaryDir m_dir;
    QString folder;
};

// On an empty folder the next number is 1. CreateCourse stores one discipline, named after its
// number, and the finish 99 with code 99; with only the finish there, the point proposal is 1.
TEST_F(CourseFolder, NewCourseGetsNumberOneWithDisciplineAndFinish)
{
    EXPECT_EQ(NextCourseNumber(folder), 1);
    EXPECT_EQ(CreateCourse(folder), 1);
    Table teil(folder, "BahnTeil");
    teil.open();
    ASSERT_EQ(teil.recordCount(), 1);
    EXPECT_EQ(teil.value("TbNr").toInt(), 1);
    EXPECT_EQ(teil.value("Bez").toString(), MLTranslate("Disziplin") + " 1");
    Table posten(folder, "BahnPosten");
    posten.open();
    ASSERT_EQ(posten.recordCount(), 1);
    EXPECT_EQ(posten.value("BahnNr").toInt(), 1);
    EXPECT_EQ(posten.value("TbNr").toInt(), 1);
    EXPECT_EQ(posten.value("PNr").toInt(), 99);
    EXPECT_EQ(posten.value("CodeNr").toInt(), 99);
    EXPECT_EQ(posten.value("Bez").toString(), MLTranslate("Ziel"));
    EXPECT_EQ(PointNumbers(folder, 1, 1), QList<int>{99});
    EXPECT_EQ(ProposePointNumber(PointNumbers(folder, 1, 1)), 1);
}

TEST_F(CourseFolder, DeletingACourseRemovesItsDetailsAndNoOtherCourses)
{
    // Course 1 holds 2 disciplines of 16 point rows each. Course 2 holds one discipline with 3
    // points and its finish, 4 rows, and must survive the delete.
    addCourse(1, 2, 15);
    addCourse(2, 1, 3);
    DeleteCourse(folder, 1);
    EXPECT_EQ(count("Bahnen", 1), 0);
    EXPECT_EQ(count("BahnTeil", 1), 0);
    EXPECT_EQ(count("BahnPosten", 1), 0);
    EXPECT_EQ(count("BahnTeil", 2), 1);
    EXPECT_EQ(count("BahnPosten", 2), 4);
}

TEST_F(CourseFolder, CascadesAreAllOrNothing)
{
    // Course 1 has 2 disciplines × 4 rows = 8 points; course 5 has 1 discipline and 2 points.
    addCourse(1, 2, 3);
    addCourse(5, 1, 1);
    // Course 5 already has discipline 1: the renumbering clashes half-way and
    // must leave course 1 whole.
    EXPECT_ANY_THROW(RenumberCourseDetails(folder, 1, 5));
    EXPECT_EQ(count("BahnTeil", 1), 2);
    EXPECT_EQ(count("BahnPosten", 1), 8);
    EXPECT_EQ(count("BahnTeil", 5), 1);
    EXPECT_EQ(count("BahnPosten", 5), 2);

    // Inside a caller's transaction that rolls back, a delete leaves nothing behind either.
    {
        // The Transaction leaves scope without a commit. Inside it the delete is visible; after
        // it, every row of course 1 is back.
        Transaction tx(folder);
        DeleteCourse(folder, 1);
        EXPECT_EQ(count("BahnPosten", 1), 0);
    }
    EXPECT_EQ(count("Bahnen", 1), 1);
    EXPECT_EQ(count("BahnTeil", 1), 2);
    EXPECT_EQ(count("BahnPosten", 1), 8);
}

TEST_F(CourseFolder, RenumberingCarriesDisciplinesAndPoints)
{
    // 2 disciplines × (20 points + finish) = 42 rows move from course 3 to course 7.
    addCourse(3, 2, 20);
    RenumberCourseDetails(folder, 3, 7);
    EXPECT_EQ(count("BahnTeil", 3), 0);
    EXPECT_EQ(count("BahnPosten", 3), 0);
    EXPECT_EQ(count("BahnTeil", 7), 2);
    EXPECT_EQ(count("BahnPosten", 7), 42);

    // Moving discipline 2 of course 7 to number 4 takes its 21 points along and leaves the 21 of
    // discipline 1 where they are.
    RenumberDisciplinePoints(folder, 7, 2, 4);
    EXPECT_TRUE(PointNumbers(folder, 7, 2).isEmpty());
    EXPECT_EQ(PointNumbers(folder, 7, 4).size(), 21);
    EXPECT_EQ(PointNumbers(folder, 7, 1).size(), 21);
}

TEST_F(CourseFolder, CategoryUsageSeesEveryCategoryAndClosingSkipsTheReserve)
{
    // Course 4 does not exist in Bahnen, yet usage is read from the categories' course column, so
    // reserve category 11000 counts as a user of course 4. The last argument, 1, is passed alike
    // to both checks.
    addCourse(2, 1, 0);
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"BahnNr1", 4}});
    EXPECT_TRUE(CourseUsedByCategory(folder, 4, 1));   // the reserve counts as a user
    EXPECT_FALSE(CourseUsedByCategory(folder, 2, 1));
    EXPECT_FALSE(CategoryWithoutCourse(folder, 1));
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 2}});
    EXPECT_TRUE(CourseUsedByCategory(folder, 2, 1));
    EXPECT_FALSE(CategoryWithoutCourse(folder, 1));
    // A category with -1 in BahnNr1 has no course, and the check finds it.
    add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"BahnNr1", -1}});
    EXPECT_TRUE(CategoryWithoutCourse(folder, 1));
}

TEST_F(CourseFolder, DuplicateTakesTheNextNumberAndCopiesDetailsNotTheStart)
{
    // Courses 1 to 5 all exist, so the copy of course 3 takes 6, one above the highest.
    for (int nr : {1, 2, 4, 5})
        addCourse(nr, 1, 2);
    addCourse(3, 2, 18);
    EXPECT_EQ(DuplicateCourse(folder, 3), 6);
    Table bahnen(folder, "Bahnen");
    bahnen.open();
    ASSERT_TRUE(bahnen.locate("BahnNr", 6));
    // The copy is named from the translated "Strecke_PX" and its number, not from the source's
    // Bez, and its start time is not the source's 3600.
    EXPECT_EQ(bahnen.value("Bez").toString(), MLTranslate("Strecke_PX") + " 6");
    EXPECT_NE(bahnen.value("StartZ11").toInt(), 3600);
    EXPECT_EQ(DisciplineNumbers(folder, 6), DisciplineNumbers(folder, 3));
    EXPECT_EQ(PointNumbers(folder, 6), PointNumbers(folder, 3));
    Table teil(folder, "BahnTeil");
    teil.open();
    ASSERT_TRUE(teil.locate(QStringList{"BahnNr", "TbNr"}, QVariantList{6, 2}));
    EXPECT_DOUBLE_EQ(teil.value("BahnKm").toDouble(), 4.5);
    EXPECT_EQ(teil.value("BahnHm").toInt(), 120);
    EXPECT_EQ(teil.value("Bez").toString(), "Teil 2");
}

// CheckUniqueValue checks a field against a compound key given as field names joined by
// semicolons. A clash shows the given message once and aborts with SilentAbort.
TEST_F(CourseFolder, CompoundUniqueKeys)
{
    ScriptedMessages messages;
    addCourse(1, 2, 1);
    addCourse(2, 1, 1);
    Table teil(folder, "BahnTeil");
    OpenTable(teil);
    teil.setIndexName("TbNr");
    teil.append();
    teil.setValue("BahnNr", 2);
    // TbNr 2 exists only in course 1, so with BahnNr 2 the key is free; TbNr 1 clashes with course
    // 2's own discipline.
    teil.setValue("TbNr", 2);   // free in course 2, taken in course 1
    EXPECT_NO_THROW(CheckUniqueValue(teil.fieldByName("TbNr"), "BahnNr;TbNr", {}, "belegt"));
    teil.setValue("TbNr", 1);
    EXPECT_THROW(CheckUniqueValue(teil.fieldByName("TbNr"), "BahnNr;TbNr", {}, "belegt"), SilentAbort);
    EXPECT_EQ(messages.texts(), QStringList{"belegt"});
    teil.cancel();

    Table posten(folder, "BahnPosten");
    OpenTable(posten);
    ASSERT_TRUE(posten.locate(QStringList{"BahnNr", "TbNr", "PNr"}, QVariantList{1, 2, 1}));
    // An edited record does not clash with itself; changing PNr to 99 clashes with the
    // discipline's finish.
    posten.edit();   // the record's own key may stay
    EXPECT_NO_THROW(CheckUniqueValue(posten.fieldByName("PNr"), "BahnNr;TbNr;PNr", {}, "belegt"));
    posten.setValue("PNr", 99);
    EXPECT_THROW(CheckUniqueValue(posten.fieldByName("PNr"), "BahnNr;TbNr;PNr", {}, "belegt"), SilentAbort);
    // Values given as a list are used instead of the record's.
    EXPECT_NO_THROW(CheckUniqueValue(posten.fieldByName("PNr"), "BahnNr;TbNr;PNr", QVariantList{1, 2, 50}, "x"));
    posten.cancel();
}

} // namespace

namespace {

// MoveToCourse lands on the number or on the next higher course: 7 → 9, while 0 and -4 → 3, the
// lowest.
TEST_F(CourseFolder, SearchMovesToTheCourseOrTheNextHigherOne)
{
    for (int nr : {3, 5, 9})
        add("Bahnen", {{"BahnNr", nr}, {"Bez", "B"}});
    Table bahnen(folder, "Bahnen");
    OpenTable(bahnen);
    struct Case
    {
        int search, found;
    };
    for (const Case c : std::vector<Case>{{7, 9}, {5, 5}, {0, 3}, {-4, 3}}) {
        MoveToCourse(bahnen, c.search);
        EXPECT_EQ(bahnen.value("BahnNr").toInt(), c.found) << c.search;
    }
    EXPECT_EQ(CourseNameOf(bahnen, 5), "B");
    EXPECT_EQ(CourseNameOf(bahnen, 4), "???");   // a category pointing to a deleted course
}

// Categories 1 and 3 are chosen by bookmark. Assigning 2 writes it into BahnNr1, the field that
// CategoryCourseField(1) gives, and assigning -1 takes it away again.
TEST_F(CourseFolder, AssigningAndTakingAwayACourse)
{
    for (int nr : {1, 2, 3})
        add("Kat", {{"KatNr", nr}, {"KatKurz", QString("K%1").arg(nr)}, {"BahnNr1", -1}});
    Table kat(folder, "Kat");
    OpenTable(kat);
    QList<Bookmark> chosen;
    for (kat.first(); !kat.eof(); kat.next())
        if (kat.value("KatNr").toInt() != 2)
            chosen << kat.bookmark();
    AssignCourseToCategories(kat, chosen, CategoryCourseField(1), 2);
    Table check(folder, "Kat");
    OpenTable(check);
    check.setFilter({{"BahnNr1", 2}});
    check.refresh();
    EXPECT_EQ(check.recordCount(), 2);
    AssignCourseToCategories(kat, chosen, CategoryCourseField(1), -1);
    check.refresh();
    EXPECT_EQ(check.recordCount(), 0);
}

} // namespace
