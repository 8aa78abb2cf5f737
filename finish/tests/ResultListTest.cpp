// The result lists as report rows, built on competition folders on disk and
// read back cell by cell through the shipped standard layouts.

#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "finish/ResultList.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString and QStringList values in failure messages; a list prints its items
// joined by '|'.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

// T0 is sixty of these minutes; runner() starts each runner id minutes after it.
constexpr TWKZeit Min = WKZeitMinute;
constexpr TWKZeit T0 = 60 * Min;

// Each test starts with club 1 Bern, course 7 Lang with one part of 5.25 km and 120 m, and
// category 1. The shipped layouts are installed under the home's Report folder.
class ResultListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(f.home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.addClub(1, "Bern");
        f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Lang"}});
        f.add("BahnTeil", {{"BahnNr", 7}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.25}, {"BahnHm", 120}});
        // The last argument ties the category to course 7, which is what the course list test
        // groups by.
        f.addKat(1, T0, Min, 1, 0, 7);
    }

    // A participant of category kat started at T0 + its id minutes.
    void runner(int id, TWKZeit runTime, int status = 0, bool ak = false, int kat = 1)
    {
        // Different ids give distinct starts. A WKZeitNone run time is stored as the finish itself
        // instead of being added to the start.
        const TWKZeit start = T0 + id * Min;
        f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", 1}, {"Name", QString("L%1").arg(id)},
                        {"Start1", start}, {"Ziel1", runTime == WKZeitNone ? WKZeitNone : start + runTime},
                        {"NCKen1", status}, {"AKKen1", ak}, {"MldKen1", true}});
    }

    // Every call loads a new document, so rows from an earlier build never carry over. By
    // category, variant 1 loads layout 001 and any other variant loads 031. By course, variant 11
    // loads 011 and any other variant loads 033.
    QList<TResultPlace> build(const QList<int> &groups, TResultListSettings s, bool byCourse = false)
    {
        doc = std::make_unique<TRptDocument>();
        EXPECT_TRUE(doc->LoadLayout(reportDir + QString("/Default/005050%1.rpf").arg(byCourse ? (s.variant == 11 ? "011" : "033") : (s.variant == 1 ? "001" : "031"))));
        TResultListBuilder builder(f.folder, s);
        return byCourse ? builder.BuildCourseResults(groups, *doc) : builder.BuildCategoryResults(groups, *doc);
    }
    QString cell(int row, int fieldId) const
    {
        // Group header rows read the header columns and line rows read their own line's columns
        // (kind minus 100). A missing field yields "<no column>", which a test can tell apart from
        // an empty cell.
        const quint8 kind = doc->Rows.Kinds[row];
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc->HeaderColumns : doc->LineColumns(kind - 100);
        const int column = layout.FindColumn(0, fieldId);
        return column < 0 ? QString("<no column>") : doc->Rows.Strings[row].split('\t').value(column);
    }
    // Only line-1 rows count, so headers, line-3 text rows and empty rows are skipped.
    QStringList column(int fieldId) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkLine1)
                list << cell(i, fieldId);
        return list;
    }
    QStringList headers(int fieldId) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkGroupHeader)
                list << cell(i, fieldId);
        return list;
    }
    // K keep-together, H header, E empty, 1/3 line rows.
    QString shape() const
    {
        QString s;
        for (quint8 k : doc->Rows.Kinds)
            s += k == rkKeepTogether ? 'K' : k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : QChar('0' + k - 100);
        return s;
    }

    DrawFolder f;
    QString reportDir;
    std::unique_ptr<TRptDocument> doc;
};

// A plain result keys on finish minus start. Statuses 3, 4, 2, 5, 1 follow as WKZeitNone + 1 to +
// 5. Out of competition and status 9 share ResultOutOfCompetition. A missing start or finish gives
// WKZeitNone whatever the flag.
TEST(ResultRanking, KeysOfTimesStatusesAndOutOfCompetition)
{
    const struct
    {
        bool ak;
        int status;
        TWKZeit finish, start, key;
    } cases[] = {
        {false, 0, 70 * Min, 40 * Min, 30 * Min},
        {false, 3, 70 * Min, 40 * Min, WKZeitNone + 1}, // missing punch first
        {false, 4, 70 * Min, 40 * Min, WKZeitNone + 2}, // disqualified
        {false, 2, WKZeitNone, 40 * Min, WKZeitNone + 3}, // gave up
        {false, 5, 70 * Min, 40 * Min, WKZeitNone + 4}, // over time
        {false, 1, WKZeitNone, 40 * Min, WKZeitNone + 5}, // did not start
        {false, 9, WKZeitNone, 40 * Min, ResultOutOfCompetition},
        {true, 0, 70 * Min, 40 * Min, ResultOutOfCompetition},
        {true, 1, 70 * Min, 40 * Min, ResultOutOfCompetition}, // out of competition goes before the status
        {true, 0, WKZeitNone, 40 * Min, WKZeitNone},           // no result at all
        {false, 0, WKZeitNone, 40 * Min, WKZeitNone},
        {false, 0, 70 * Min, WKZeitNone, WKZeitNone},
        // Reserved values in the finish field are no finish.
        {false, 0, WKZeitZeroText, 40 * Min, WKZeitNone},
        {false, 0, WKZeitNone + 101, 40 * Min, WKZeitNone},
        {true, 0, WKZeitZeroText, 40 * Min, WKZeitNone},
    };
    // Traced for the first case: 70 - 40 minutes gives a key of 30 minutes.
    for (const auto &c : cases)
        EXPECT_EQ(ResultRankingTime(c.ak, c.status, c.finish, c.start), c.key)
            << c.ak << " " << c.status << " " << c.finish << " " << c.start;
}

// Traced: L2 and L3 tie at 30:00 and share place 1, and L4 takes place 3. L6 (status 3) comes
// before L5 (status 1), then L7 and L8 share the out-of-competition key. L9 and L10 are left out,
// so the header shows 7 of 9 entered.
TEST_F(ResultListTest, TiesShareAPlaceAndTheUnplacedFollowWithoutPlaces)
{
    runner(4, 31 * Min);
    runner(2, 30 * Min);
    runner(3, 30 * Min);
    runner(5, 25 * Min, 1);        // did not start
    runner(6, 28 * Min, 3);        // missing punch
    runner(7, 29 * Min, 0, true);  // out of competition with a finish
    runner(8, WKZeitNone, 9);      // user status 9: the same key
    runner(9, WKZeitNone, 0, true); // out of competition, no finish: not listed
    runner(10, WKZeitNone);         // no finish: not listed, but entered

    TResultListSettings s;
    s.variant = 1;
    s.timeText = "14:05";
    const QList<TResultPlace> places = build({1}, s);
    // The shape is E, K, header, E, the three placed rows, E, the four unplaced rows and trailing
    // empty rows.
    EXPECT_EQ(shape(), "EKHE111E1111EEE");
    EXPECT_EQ(column(1), (QStringList{"L2", "L3", "L4", "L6", "L5", "L7", "L8"}));
    EXPECT_EQ(column(26), (QStringList{"1", "1", "3", "", "", MLTranslate("AK_notclass"), ""}));
    EXPECT_EQ(column(16), (QStringList{"30:00", "30:00", "31:00", StatusText(3), StatusText(1), "29:00", StatusText(9)}));
    // Field 122 holds the gap to the leader and is filled only for placed rows.
    EXPECT_EQ(column(122), (QStringList{"0:00", "0:00", "1:00", "", "", "", ""}));
    EXPECT_EQ(headers(3), QStringList{"Kategorie 1  (7/9)"});
    EXPECT_EQ(headers(16), QStringList{MLTranslate("Vorlaeufiges Ergebnis") + "  14:05"});
    ASSERT_EQ(places.size(), 7);
    // Index 2 is L4: id 4, place 3, one minute behind.
    EXPECT_EQ(places[2], (TResultPlace{4, 3, Min}));
    EXPECT_EQ(places[3].place, -1);

    // The official list names the course text instead of counting entries.
    s.variant = 31;
    build({1}, s);
    EXPECT_EQ(headers(3), QStringList{"Kategorie 1  (7)"});
    // The 5.25 km part prints as 5.3 in the official header.
    EXPECT_EQ(headers(68), QStringList{"5.3 " + MLTranslate("km_Kilometer") + "  120 " + MLTranslate("Hm_Climbmeter")});
}

// One category of single starts, every start at 10:00 after zero.
TEST_F(ResultListTest, OneCategoryRankedWithTiesStatusesAndStoredPlaces)
{
    f.addKat(2, T0, Min, 1, 0, -1);
    const struct
    {
        int id;
        TWKZeit run;
        int status;
        bool ak, entered;
    } entries[] = {
        {1, 18600, 0, false, true}, {2, WKZeitNone, 1, false, true}, {3, 18000, 0, false, true},
        {4, 17000, 3, false, true}, {5, 18000, 0, false, true},      {6, 17400, 0, true, true},
        {7, WKZeitNone, 4, false, true}, {8, WKZeitNone, 0, true, true}, {9, WKZeitNone, 0, false, false},
    };
    for (const auto &e : entries)
        f.add("Teiln", {{"IdNr", e.id}, {"KatNr", 2}, {"ClubNr", 1}, {"Name", QString("L%1").arg(e.id)},
                        {"Start1", 6000}, {"Ziel1", e.run == WKZeitNone ? WKZeitNone : 6000 + e.run},
                        {"Zeit1", e.run}, {"NCKen1", e.status}, {"AKKen1", e.ak}, {"MldKen1", e.entered}});
    TResultListSettings s;
    s.variant = 1;
    s.timeFormat = SSMMSS;
    const QList<TResultPlace> places = build({2}, s);
    // Traced: L3 and L5 tie at 18000 (30:00) and L1 follows at 18600. L4 ran only 17000, but
    // status 3 puts it after them and ahead of L7 (status 4) and L2 (status 1), with L6 out of
    // competition. L8 has no finish and L9 is not entered, giving 7 of 8 entered.
    EXPECT_EQ(column(1), (QStringList{"L3", "L5", "L1", "L4", "L7", "L2", "L6"}));
    EXPECT_EQ(shape(), "EKHE111E1111EEE");
    EXPECT_EQ(column(26), (QStringList{"1", "1", "3", "", "", "", MLTranslate("AK_notclass")}));
    EXPECT_EQ(column(16),
              (QStringList{"30:00", "30:00", "31:00", StatusText(3), StatusText(4), StatusText(1), "29:00"}));
    EXPECT_EQ(column(122), (QStringList{"0:00", "0:00", "1:00", "", "", "", ""}));
    EXPECT_EQ(headers(3), QStringList{"Kategorie 2  (7/8)"});
    QList<int> placeMemory;
    for (const TResultPlace &p : places)
        placeMemory << p.place;
    EXPECT_EQ(placeMemory, (QList<int>{1, 1, 3, -1, -1, -1, -1}));
    // 18600 - 18000 = 600 behind the leader.
    EXPECT_EQ(places[2].diff, 600);

    // Result type 1 keeps only the placed rows. Type 2 with number 1 cuts after place 1, which
    // keeps both tied runners.
    s.resultType = 1;
    build({2}, s);
    EXPECT_EQ(column(1), (QStringList{"L3", "L5", "L1"}));
    s.resultType = 2;
    s.resultNum = 1;
    build({2}, s);
    EXPECT_EQ(column(1), (QStringList{"L3", "L5"}));

    // A list of stored places has them computed first.
    s = {};
    s.variant = 3;
    TResultListBuilder(f.folder, s).PrepareResultReport();
    QList<int> stored;
    for (const auto &e : entries)
        stored << f.value("Teiln", "IdNr", e.id, "Pl1").toInt();
    EXPECT_EQ(stored, (QList<int>{3, 0, 1, 0, 1, 0, 0, 0, 0}));
}

// Times of 20, 21, 22, 22 and 23 minutes give places 1, 2, 3, 3 and 5. The disqualified L6 follows
// with no place. Type 1 drops it, and type 2 cuts after the given place.
TEST_F(ResultListTest, CutOffsEndTheGroupAtTheRankedOrAtAPlace)
{
    runner(1, 20 * Min);
    runner(2, 21 * Min);
    runner(3, 22 * Min);
    runner(4, 22 * Min);
    runner(5, 23 * Min);
    runner(6, 20 * Min, 4); // disqualified
    const struct
    {
        int type, num;
        QStringList places;
    } cases[] = {
        {0, 0, {"1", "2", "3", "3", "5", ""}},
        {1, 0, {"1", "2", "3", "3", "5"}},
        {2, 3, {"1", "2", "3", "3"}}, // everybody tied at the last place is shown
        {2, 1, {"1"}},
    };
    for (const auto &c : cases) {
        TResultListSettings s;
        s.variant = 31;
        s.resultType = c.type;
        s.resultNum = c.num;
        build({1}, s);
        EXPECT_EQ(column(26), c.places) << c.type << "/" << c.num;
    }
}

TEST_F(ResultListTest, AnAnnulledCategoryHasNoPlacesInTheOfficialList)
{
    // EtOK1 false annuls category 1 in the official list.
    f.set("Kat", "KatNr", 1, "EtOK1", false);
    runner(1, 20 * Min);
    runner(2, 21 * Min);
    TResultListSettings s;
    s.variant = 31;
    const QList<TResultPlace> places = build({1}, s);
    // The header appends the translated annulled text after the count.
    EXPECT_EQ(headers(3), QStringList{"Kategorie 1  (2)  " + MLTranslate("Anulliert")});
    EXPECT_EQ(column(26), (QStringList{"", ""}));
    // The files and labels written from the list show no places either; the gaps stay.
    EXPECT_EQ(places, (QList<TResultPlace>{{1, -1, 0}, {2, -1, Min}}));
    // The preliminary list ranks it as any other.
    s.variant = 1;
    build({1}, s);
    EXPECT_EQ(column(26), (QStringList{"1", "2"}));
}

// Categories 1 and 2 share course 7 and are ranked together: L2 at 21 minutes before L1 at 22.
// L3's category has another course, and runner 5 stays out despite its one-minute run.
TEST_F(ResultListTest, CourseListsRankTheCategoriesOfTheCourseTogether)
{
    f.addKat(2, T0, Min, 1, 0, 7);
    f.addKat(3, T0, Min, 1, 0, -1); // another course
    f.addKat(11000, T0, Min, 1, 0, 7);
    runner(1, 22 * Min, 0, false, 1);
    runner(2, 21 * Min, 0, false, 2);
    runner(3, 20 * Min, 0, false, 3);
    runner(4, 19 * Min, 0, false, 11000); // reserve: never listed
    f.add("Teiln", {{"IdNr", 5}, {"KatNr", 1}, {"ClubNr", 0}, {"Start1", T0}, {"Ziel1", T0 + Min}}); // vacant
    TResultListSettings s;
    s.variant = 33;
    build({7}, s, true);
    EXPECT_EQ(column(1), (QStringList{"L2", "L1"}));
    // Field 15 gives each row's category short name.
    EXPECT_EQ(column(15), (QStringList{"K2", "K1"}));
    // The official course header shows only the count; variant 11 below adds the entered count,
    // "(2/2)".
    EXPECT_EQ(headers(27), QStringList{"Lang  (2)"});
    s.variant = 11;
    s.timeText = "09:30";
    build({7}, s, true);
    EXPECT_EQ(headers(27), QStringList{"Lang  (2/2)"});
    EXPECT_EQ(headers(16), QStringList{MLTranslate("Vorlaeufiges Ergebnis") + "  09:30"});
}

// The builder keeps what it built: rows added afterwards to other layouts still measure gaps from
// the first row of its list.
TEST_F(ResultListTest, RowsForTheOtherListsKeepTheGapOfTheFirstRow)
{
    f.add("Club", {{"ClubNr", 2}, {"Abk", "OLG"}, {"Ort", "Thun"}, {"Nat", "SUI"}});
    f.set("Kat", "KatNr", 1, "KatTx", "Herren Elite");
    f.set("Kat", "KatNr", 1, "EtOK1", false);
    runner(1, 20 * Min);
    runner(2, 22 * Min);
    TResultListSettings s;
    s.variant = 31;
    TResultListBuilder builder(f.folder, s);
    doc = std::make_unique<TRptDocument>();
    ASSERT_TRUE(doc->LoadLayout(reportDir + "/Default/005050031.rpf"));
    builder.BuildCategoryResults({1}, *doc);
    // The category text row stands under the header.
    EXPECT_EQ(shape(), "EKH3E11EEE");
    ASSERT_TRUE(doc->LoadLayout(reportDir + "/Default/004090003.rpf")); // with a club header
    doc->ClearRows();
    // Club 2's header joins its abbreviation and place; club 1 shows Bern. Field 6 holds the club
    // number, in the order the headers were added.
    builder.AddClubHeader(*doc, 2);
    builder.AddClubHeader(*doc, 1);
    builder.AddResultRow(*doc, 2, 2, 1);
    builder.AddResultRow(*doc, 99, 1, 1);
    EXPECT_EQ(headers(2), (QStringList{"OLG Thun", "Bern"}));
    EXPECT_EQ(headers(6), (QStringList{"2", "1"}));
    EXPECT_EQ(column(1), (QStringList{"L2", "???"}));
    ASSERT_TRUE(doc->LoadLayout(reportDir + "/Default/005050031.rpf"));
    doc->ClearRows();
    builder.AddResultRow(*doc, 2, 2, 1);
    // L2 ran 22:00 and the first row of the list built above ran 20:00, so the gap is 2:00.
    EXPECT_EQ(column(122), QStringList{"2:00"});
    doc->ClearRows();
    builder.AddCategorySubHeader(*doc, 1, 5);
    EXPECT_TRUE(builder.AddCategoryTextRow(*doc, 1));
    EXPECT_EQ(shape(), "E33"); // an emptied grid shows one empty row
    EXPECT_EQ(cell(1, 35), "");
    // The sub header leaves field 35 empty, and the text row carries the category's KatTx.
    EXPECT_EQ(cell(2, 35), "Herren Elite");
}

// Category 2's only runner has no finish, so it gets no header or rows and only category 1
// appears.
TEST_F(ResultListTest, AGroupWithoutResultsPrintsNothing)
{
    f.addKat(2, T0, Min, 1, 0, 7);
    runner(1, WKZeitNone, 0, false, 2);
    runner(2, 20 * Min);
    TResultListSettings s;
    s.variant = 1;
    build({2, 1}, s);
    EXPECT_EQ(headers(3), QStringList{"Kategorie 1  (1/1)"});
    EXPECT_EQ(column(1), QStringList{"L2"});
}

TEST_F(ResultListTest, APreliminaryListShowsTheStandingAfterADiscipline)
{
    // Course 8 has three parts, each with one control (codes 31 to 33). TeilnZeit stores each
    // runner's punch times at those codes.
    f.add("Bahnen", {{"BahnNr", 8}, {"Bez", "Triathlon"}});
    const char *names[] = {"Schwimmen", "Rad", "Lauf"};
    for (int part = 1; part <= 3; ++part) {
        f.add("BahnTeil", {{"BahnNr", 8}, {"TbNr", part}, {"Bez", names[part - 1]}});
        f.add("BahnPosten", {{"BahnNr", 8}, {"TbNr", part}, {"PNr", 1}, {"CodeNr", 30 + part}});
    }
    f.addKat(2, T0, Min, 1, 0, 8);
    // Runner 1 is faster overall, runner 2 after the bike.
    const struct
    {
        int id;
        TWKZeit split[3];
    } runs[] = {{1, {10 * Min, 40 * Min, 60 * Min}}, {2, {12 * Min, 38 * Min, 70 * Min}}};
    for (const auto &r : runs) {
        // The finish equals the last split, so the overall time is the third split.
        runner(r.id, r.split[2], 0, false, 2);
        const TWKZeit start = T0 + r.id * Min;
        f.add("TeilnZeit", {{"TeilnIdNr", r.id}, {"CodeNr1", 31}, {"Zeit1", start + r.split[0]}, {"CodeNr2", 32},
                            {"Zeit2", start + r.split[1]}, {"CodeNr3", 33}, {"Zeit3", start + r.split[2]}});
    }
    const struct
    {
        int variant, discipline;
        bool byCourse, largeTitle;
        QStringList names, results;
        QString title;
    } cases[] = {
        {1, 2, false, false, {"L2", "L1"}, {"38:00", "40:00"},
         MLTranslate("Vorlaeufiges Ergebnis") + " " + MLTranslate("nach_After") + " Rad  12:00"},
        {11, 1, true, false, {"L1", "L2"}, {"10:00", "12:00"},
         MLTranslate("Vorlaeufiges Ergebnis") + " " + MLTranslate("nach_After") + " Schwimmen  12:00"},
        // The last discipline is the finish: the overall result.
        {1, 3, false, false, {"L1", "L2"}, {"60:00", "70:00"}, MLTranslate("Vorlaeufiges Ergebnis") + "  12:00"},
        {1, 0, false, true, {"L1", "L2"}, {"60:00", "70:00"}, "12:00"},
        // An official list never shows a standing.
        {31, 2, false, false, {"L1", "L2"}, {"60:00", "70:00"}, "<no column>"},
    };
    // Traced: after part 2, L2 leads 38:00 to 40:00, and after part 1, L1 leads 10:00 to 12:00.
    // Part 3 and discipline 0 give the overall 60:00 and 70:00. largeTitle leaves only the time
    // text, and variant 31's header has no field 16.
    for (const auto &c : cases) {
        TResultListSettings s;
        s.variant = c.variant;
        s.discipline = c.discipline;
        s.largeTitle = c.largeTitle;
        s.timeText = "12:00";
        build({c.byCourse ? 8 : 2}, s, c.byCourse);
        EXPECT_EQ(column(1), c.names) << c.variant << "/" << c.discipline;
        EXPECT_EQ(column(16), c.results) << c.variant << "/" << c.discipline;
        EXPECT_EQ(headers(16), QStringList{c.title}) << c.variant << "/" << c.discipline;
    }
}

} // namespace
