// The start lists as report rows, built on competition folders on disk and
// read back cell by cell through the shipped standard layouts.

#include "DrawFolder.h"

#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "startlists/StlListen.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

// One minute in TWKZeit units; the tests build every start time and interval from it, so a start
// at t0 + Min prints one minute after t0.
constexpr TWKZeit Min = WKZeitMinute;

// One report row as a test reads it.
struct Row
{
    // Row kind code: rkKeepTogether, rkGroupHeader, rkEmpty, or 100 + n for a line-n row, as
    // shape() and cell() assume.
    quint8 kind;
    // For every other kind these are the cells joined by tabs, which cell() splits again.
    QString text; // keep-together: the row count
};

// Each test gets a fresh DrawFolder on disk. SetUp installs the standard layouts once, and build()
// reloads one of them into a new document on every call, so a test may build several lists in
// turn.
class StlListenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reportDir = QDir(f.home.path()).filePath("Report");
        // ASSERT stops the test here if no layouts were written, before build() would try to load
        // a file that is not there.
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
    }

    // The list of that kind through its standard layout.
    QList<int> build(const TStlListSelection &s, TStlListSettings settings = {})
    {
        // A new document per call keeps the rows of an earlier build in the same test out of the
        // next one.
        doc = std::make_unique<TRptDocument>();
        // The list kind, padded to two digits, completes the file name: a kind of 3 loads
        // Default/004090003.rpf.
        EXPECT_TRUE(doc->LoadLayout(reportDir + QString("/Default/0040900%1.rpf").arg(s.kind, 2, 10, QChar('0'))));
        TStlListBuilder builder(f.folder, settings);
        // The builder fills the document's rows and returns the participant ids in the order they
        // were listed.
        return builder.Build(s, *doc);
    }
    QList<Row> rows() const
    {
        QList<Row> list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            list << Row{doc->Rows.Kinds[i], doc->Rows.Strings[i]};
        return list;
    }
    // The cell of a field id in a participant row (line 1) or a header row.
    QString cell(int row, int fieldId) const
    {
        const quint8 kind = doc->Rows.Kinds[row];
        // Header rows take their columns from HeaderColumns; line rows use the layout of line kind
        // - 100. Callers pass only header or line rows, never keep-together or empty ones.
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc->HeaderColumns : doc->LineColumns(kind - 100);
        const int column = layout.FindColumn(0, fieldId);
        // A field the layout has no column for yields "<no column>", so it fails a comparison
        // visibly instead of matching an empty cell; value() gives an empty string when the row
        // has fewer cells.
        return column < 0 ? QString("<no column>") : doc->Rows.Strings[row].split('\t').value(column);
    }
    // The row kinds as letters: K keep-together, H header, E empty, 1/2 line rows.
    QString shape() const
    {
        QString s;
        for (quint8 k : doc->Rows.Kinds)
            s += k == rkKeepTogether ? 'K' : k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : QChar('0' + k - 100);
        return s;
    }
    // Only line-1 rows are read, so the result holds one entry per listed participant, in list
    // order.
    QStringList column(int fieldId) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkLine1)
                list << cell(i, fieldId);
        return list;
    }
    // Keep-together rows carry the number of rows to keep together as their text; this collects
    // those numbers in order.
    QList<int> keepMarks() const
    {
        QList<int> marks;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkKeepTogether)
                marks << doc->Rows.Strings[i].toInt();
        return marks;
    }
    // Club defaults to 1 and the name to empty; the -1 is passed to addTeiln unchanged.
    void teiln(int id, int kat, TWKZeit start, int stno, const QString &name = {}, int club = 1)
    {
        f.addTeiln(id, kat, club, -1, start, stno, name);
    }

    DrawFolder f;
    QString reportDir;
    std::unique_ptr<TRptDocument> doc;
};

// Course 7 gives category 3 channel 3. Category 4 (channel 4) and category 11000 are left out, and
// so is participant 7, who has no start time. The order is 60:00 (id 4), then at 61:00 channel 1
// by start number (20, then 30) before channel 2 (12), then 62:00 (id 5). Field 66 holds the
// channel, 5 the start number and 4 the start time.
TEST_F(StlListenTest, StarterListRunsByTimeThenChannelThenStartNumber)
{
    const TWKZeit t0 = 60 * Min;
    f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Lang"}, {"Startbox1", 3}, {"StartZ11", 0}, {"StartTyp1", 1}});
    f.addKat(1, t0, Min, 1, 0, -1, 2);  // channel 2
    f.addKat(2, t0, Min, 1, 0, -1, 1);  // channel 1
    f.addKat(3, t0, Min, 1, 0, 7, -1);  // no channel of its own: the course's 3
    f.addKat(4, t0, Min, 1, 0, -1, 4);  // channel 4 is not chosen
    f.addKat(11000, t0, Min, 1, 0, -1, 1);
    teiln(1, 1, t0 + Min, 12);
    teiln(2, 2, t0 + Min, 30);
    teiln(3, 2, t0 + Min, 20);
    teiln(4, 3, t0, 5);
    teiln(5, 1, t0 + 2 * Min, 1);  // exactly at "bis"
    teiln(6, 1, t0 + 3 * Min, 2);  // after it
    teiln(7, 2, WKZeitNone, 3);    // no start time
    teiln(8, 4, t0, 4);
    teiln(9, 11000, t0, 9);

    TStlListSelection s;
    s.kind = StlListStarter;
    s.channels = {1, 2, 3};
    s.bis = t0 + 2 * Min; // "von" empty: from 0
    const QList<int> ids = build(s, {1, 0, MMMSS, false, 0});
    // Participant 6 at 63:00 lies past "bis" and is dropped; participant 5 at exactly 62:00 stays
    // in.
    EXPECT_EQ(ids, (QList<int>{4, 3, 2, 1, 5}));
    EXPECT_EQ(shape(), "EE11111"); // no headers, no keep-together marks
    EXPECT_EQ(column(66), (QStringList{"3", "1", "1", "2", "2"}));
    EXPECT_EQ(column(5), (QStringList{"5", "20", "30", "12", "1"}));
    EXPECT_EQ(column(4), (QStringList{"60:00", "61:00", "61:00", "61:00", "62:00"}));

    // A window from 61:00 on, as clock times at zero time 10:00.
    s.von = t0 + Min;
    // With no "bis" the window has no upper end: id 4 at 60:00 drops out and id 6 at 63:00 comes
    // in, so the start numbers run 20, 30, 12, 1, 2.
    s.bis = WKZeitNone;
    build(s, {1, 0, SSMMSS, true, 10 * WKZeitHour});
    EXPECT_EQ(column(5), (QStringList{"20", "30", "12", "1", "2"}));
    // As a clock time at zero time 10:00, 61:00 prints as 11:01:00.
    EXPECT_EQ(column(4).first(), "11:01:00");

    // No channel chosen: nothing at all.
    s.channels.clear();
    EXPECT_TRUE(build(s).isEmpty());
    EXPECT_EQ(doc->Rows.Count(), 0);
}

// Category 1 is at start place 2 and category 2 at start place 10. Choosing 10 gives only
// participant 2, and -1 takes both.
TEST_F(StlListenTest, StarterListTakesOnlyTheChosenStartPlace)
{
    f.addKat(1, 0, Min, 1, 0, -1, 1);
    f.addKat(2, 0, Min, 1, 0, -1, 1);
    f.set("Kat", "KatNr", 1, "StartPlatz1", 2);
    f.set("Kat", "KatNr", 2, "StartPlatz1", 10);
    teiln(1, 1, Min, 1);
    teiln(2, 2, Min, 2);
    TStlListSelection s;
    s.kind = StlListStarter;
    s.channels = {1};
    s.startPlace = 10;
    EXPECT_EQ(build(s), QList<int>{2});
    s.startPlace = -1;
    EXPECT_EQ(build(s), (QList<int>{1, 2}));
}

// How many rows a group asks to keep together: n + 2 up to 5 participants,
// then 5, in the club list 7; a category text row adds one.
struct KeepCase
{
    const char *name;
    int kind;
    bool byIndex;
    int participants;
    bool katText;
    // Expected keep-together number for the one group built.
    int mark;
};
// Names each case in gtest output by its name field.
void PrintTo(const KeepCase &c, std::ostream *os) { *os << c.name; }

class StlKeepTogetherTest : public StlListenTest, public ::testing::WithParamInterface<KeepCase>
{
};

// One course, one category and one club, all numbered 1, give every list kind a group 1.
// Participant i starts at i minutes with start number i.
TEST_P(StlKeepTogetherTest, MarkCoversTheGroup)
{
    const KeepCase &c = GetParam();
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}});
    f.addKat(1, 0, Min, 1, 0, 1, 1);
    if (c.katText)
        f.set("Kat", "KatNr", 1, "KatTx", "Startpflicht ab 9:30");
    f.addClub(1, "Bergheim");
    for (int i = 1; i <= c.participants; ++i)
        teiln(i, 1, i * Min, i);
    TStlListSelection s;
    s.kind = c.kind;
    s.byIndex = c.byIndex;
    s.groups = {1};
    build(s);
    EXPECT_EQ(keepMarks(), QList<int>{c.mark});
}

// Traced against the rule above: 5 runners mark 5 + 2 = 7; 6 runners are capped at 5, or 6 with
// the category text row; 1 runner with text gives 1 + 2 + 1 = 4. Clubs cap at 7, so 6 runners give
// 7 and 2 runners give 4; three runners in a course give 3 + 2 = 5.
INSTANTIATE_TEST_SUITE_P(
    Groups, StlKeepTogetherTest,
    ::testing::Values(KeepCase{"KatFive", StlListKat, false, 5, false, 7},
                      KeepCase{"KatSix", StlListKat, false, 6, false, 5},
                      KeepCase{"KatOneWithText", StlListKat, false, 1, true, 4},
                      KeepCase{"KatSixWithText", StlListKat, false, 6, true, 6},
                      KeepCase{"KatByIndexSix", StlListKat, true, 6, false, 5},
                      KeepCase{"ClubFive", StlListClub, false, 5, false, 7},
                      KeepCase{"ClubSix", StlListClub, false, 6, false, 7},
                      KeepCase{"ClubTwo", StlListClub, false, 2, false, 4},
                      KeepCase{"CourseSix", StlListBahn, false, 6, false, 5},
                      KeepCase{"CourseByIndexThree", StlListBahn, true, 3, false, 5}),
    [](const auto &info) { return std::string(info.param.name); });

// Participants 3 and 1 share 3:00, so start number 2 comes before 7; participant 4 at 1:00 leads.
// The header count (3) leaves out untimed Abel.
TEST_F(StlListenTest, CategoriesByTimeListOnlyRunnersWithAStartTime)
{
    f.addKat(1, 0, Min, 1, 0, -1, 1);
    f.addKat(2, 0, Min, 1, 0, -1, 1);
    f.set("Kat", "KatNr", 1, "KatTx", "Startpflicht ab 9:30");
    teiln(1, 1, 3 * Min, 7, "Zander");
    teiln(2, 1, WKZeitNone, 8, "Abel");
    teiln(3, 1, 3 * Min, 2, "Mayer"); // same time: the lower start number first
    teiln(4, 1, 1 * Min, 9, "Berg");
    teiln(5, 2, WKZeitNone, 10, "Ohne");

    TStlListSelection s;
    s.kind = StlListKat;
    s.groups = {1, 2};
    EXPECT_EQ(build(s), (QList<int>{4, 3, 1}));
    // Category 2 has nobody with a start time and is left out.
    EXPECT_EQ(shape(), "KH2E111EEE");
    // Field 3 is the header's category name with the count, and field 15 the short form; row 2 is
    // the line-2 row that carries the category text (field 35).
    EXPECT_EQ(cell(1, 3), "Kategorie 1  (3)");
    EXPECT_EQ(cell(1, 15), "K1  (3)");
    EXPECT_EQ(cell(2, 35), "Startpflicht ab 9:30");

    // In another order everybody is listed and counted, with two closing rows.
    s.byIndex = true;
    s.subIndex = "Name";
    // By name: Abel, Berg, Mayer, Zander, then category 2 with Ohne. Untimed runners count in the
    // header (4), their time cells stay empty, and this shape has no category text row.
    EXPECT_EQ(build(s), (QList<int>{2, 4, 3, 1, 5}));
    EXPECT_EQ(shape(), "KHE1111EEKHE1EE");
    EXPECT_EQ(cell(1, 3), "Kategorie 1  (4)");
    EXPECT_EQ(column(4), (QStringList{"", "1:00", "3:00", "3:00", ""}));
}

// Category 1 has interval 0 and is treated as a mass start at 30:00. Category 2 starts
// individually and sits at start place 3.
TEST_F(StlListenTest, MassStartShowsItsTimeInHeaderAndRows)
{
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}});
    f.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"BahnKm", 3.0}, {"BahnHm", 0}});
    f.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 2}, {"BahnKm", 2.24}, {"BahnHm", -1}});
    f.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Bahn B"}});
    f.add("BahnTeil", {{"BahnNr", 2}, {"TbNr", 1}, {"BahnKm", 4.04}, {"BahnHm", 120}});
    f.addKat(1, 30 * Min, 0, 0, 0, 1, 1); // mass start at 30:00
    f.addKat(2, 10 * Min, Min, 1, 0, 2, 1);
    f.set("Kat", "KatNr", 2, "StartPlatz1", 3);
    teiln(1, 1, 44 * Min, 1);
    teiln(2, 1, WKZeitNone, 2);
    teiln(3, 2, 12 * Min, 3);

    TStlListSelection s;
    s.kind = StlListKat;
    s.groups = {1, 2};
    build(s);
    const QString km = " " + MLTranslate("km_Kilometer"), hm = " " + MLTranslate("Hm_Climbmeter");
    // Row 9 is category 2's header: K H E 1 1 E E E K H.
    ASSERT_EQ(shape(), "KHE11EEEKHE1EEE");
    EXPECT_EQ(cell(1, 4), MLTranslate("Start") + ": 30:00");
    // The course parts add up: 3.0 + 2.24 = 5.24 prints as 5.2.
    EXPECT_EQ(cell(1, 27), "5.2" + km); // no climb part at climb 0
    EXPECT_EQ(cell(1, 51), "");
    // In a mass start every row shows the mass start time, both for participant 1's stored 44:00
    // and for participant 2, who has no time.
    EXPECT_EQ(column(4).mid(0, 2), (QStringList{"30:00", "30:00"}));
    EXPECT_EQ(cell(9, 4), ""); // individual start: no start in the header
    EXPECT_EQ(cell(9, 27), "4.0" + km + "  120" + hm);
    EXPECT_EQ(cell(9, 51), MLTranslate("Startplatz") + " 3");
    // Field 68 repeats the course length of each participant's category in every row.
    EXPECT_EQ(column(68), (QStringList{"5.2" + km, "5.2" + km, "4.0" + km + "  120" + hm}));
}

// Course 1 holds categories 1 and 2, course 2 holds category 3. By time: id 2 at 1:00, then ids 3
// and 1 at 2:00 ordered by start number (5 before 11), then course B. Untimed id 4 is neither
// listed nor counted.
TEST_F(StlListenTest, CoursesJoinTheirCategoriesInStartOrder)
{
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"StartZ11", 0}, {"StartTyp1", 1}});
    f.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Bahn B"}});
    f.addKat(1, 0, Min, 1, 0, 1, 1);
    f.addKat(2, 0, Min, 1, 0, 1, 2);
    f.addKat(3, 0, Min, 1, 0, 2, 3);
    teiln(1, 1, 2 * Min, 11);
    teiln(2, 2, 1 * Min, 21);
    teiln(3, 2, 2 * Min, 5);
    teiln(4, 1, WKZeitNone, 12);
    teiln(5, 3, 5 * Min, 31);

    TStlListSelection s;
    s.kind = StlListBahn;
    s.groups = {1, 2};
    EXPECT_EQ(build(s), (QList<int>{2, 3, 1, 5}));
    EXPECT_EQ(shape(), "KHE111EEEKHE1EEE");
    EXPECT_EQ(cell(1, 27), "Bahn A  (3)");
    // Field 15 is the short category name of each runner.
    EXPECT_EQ(column(15), (QStringList{"K2", "K2", "K1", "K3"}));

    s.byIndex = true; // entry order, runners without a time too
    EXPECT_EQ(build(s), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(cell(1, 27), "Bahn A  (4)");
}

// Club 4's header shows number, short name joined with town, and nation. Field 60 counts the whole
// category: category 1 holds ids 1, 3 and 4, so it shows 3 even though Klein's club is not chosen.
TEST_F(StlListenTest, ClubListCountsTheCategoryOfEachRunner)
{
    f.add("Club", {{"ClubNr", 4}, {"Abk", "LG"}, {"Ort", "Würzburg"}, {"Nat", "GER"}});
    f.add("Club", {{"ClubNr", 5}, {"Ort", "Ohne Abk"}});
    f.addKat(1, 0, Min, 1, 0, -1, 1);
    f.addKat(2, 0, Min, 1, 0, -1, 1);
    teiln(1, 1, Min, 1, "Zeller", 4);
    teiln(2, 2, Min, 2, "Arndt", 4);
    teiln(3, 1, Min, 3, "Klein", 6); // its club is not chosen
    teiln(4, 1, Min, 4, "Mohr", 4);

    TStlListSelection s;
    s.kind = StlListClub;
    s.groups = {5, 4}; // club 5 has nobody and is left out
    s.subIndex = "Name";
    // Sorted by name: Arndt, Mohr, Zeller.
    EXPECT_EQ(build(s), (QList<int>{2, 4, 1}));
    EXPECT_EQ(shape(), "KHE111EEE");
    EXPECT_EQ(cell(1, 6), "4");
    EXPECT_EQ(cell(1, 2), "LG Würzburg");
    EXPECT_EQ(cell(1, 46), "GER");
    EXPECT_EQ(column(60), (QStringList{"1", "3", "3"}));
}

// Participant 1: name layout 1 puts the surname first, after the AK_notclass text because AKKen1
// is set. Start 90 minutes prints as 1:30:00 in SSMMSS. Start number 0 stays empty, Jgg 0 prints
// "00", and the town comes from address 40.
TEST_F(StlListenTest, ParticipantRowCells)
{
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}});
    f.addKat(1, 0, Min, 1, 0, 1, 1);
    f.set("Kat", "KatNr", 1, "StartPlatz1", 2);
    f.add("Club", {{"ClubNr", 3}, {"Abk", "SC"}, {"Ort", "Köln"}, {"Nat", "GER"}});
    f.add("Adress", {{"IdNr", 40}, {"Ort", "Bonn"}});
    f.add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 3}, {"Name", "Groß"}, {"Vorname", "Jörg"}, {"Jgg", 0},
                    {"Num1", 0}, {"Num2", 7}, {"Text1", "Tx"}, {"AKKen1", true}, {"SIKartenNr1", 500123},
                    {"AdressIdNr", 40}, {"Start1", 90 * Min}, {"StartNr", 0}});
    f.add("Teiln", {{"IdNr", 2}, {"KatNr", 77}, {"ClubNr", 99}, {"Name", "Fremd"}, {"SIKartenNr1", 0}});

    TStlListSelection s;
    s.kind = StlListTeiln;
    s.teiln = {1, 2, 3}; // 3 is gone meanwhile
    TStlListSettings settings;
    settings.nameLayout = 1;
    settings.timeFormat = SSMMSS;
    EXPECT_EQ(build(s, settings), (QList<int>{1, 2, 3}));
    const QList<std::pair<int, QString>> first = {
        {1, MLTranslate("AK_notclass") + " Groß Jörg"}, {2, "SC Köln"}, {3, "Kategorie 1"}, {15, "K1"},
        {4, "1:30:00"}, {5, ""}, {27, "Bahn A"}, {40, "0"}, {41, "7"}, {42, ""}, {43, "Tx"}, {46, "GER"},
        {48, "00"}, {51, "2"}, {67, "Bonn"}, {140, "500123"}};
    for (const auto &[id, text] : first)
        EXPECT_EQ(cell(0, id), text) << "field id " << id;
    // Unknown category and club: "???"; no start time, no card.
    EXPECT_EQ(cell(1, 3), "???");
    EXPECT_EQ(cell(1, 2), "???");
    EXPECT_EQ(cell(1, 4), "");
    EXPECT_EQ(cell(1, 140), "");
    EXPECT_EQ(cell(1, 48), "");
    EXPECT_EQ(cell(2, 1), "???");
}

// Years of birth print in one form, two digits, also one stored in full
// before the years were stored one way.
TEST_F(StlListenTest, YearsOfBirthPrintInOneForm)
{
    f.addKat(1, 0, Min, 1, 0, 1, 1);
    const int years[] = {1988, 85, 9};
    for (int i = 0; i < 3; ++i)
        f.add("Teiln", {{"IdNr", i + 1}, {"KatNr", 1}, {"Name", QString("L%1").arg(i)}, {"Jgg", years[i]}});
    TStlListSelection s;
    s.kind = StlListTeiln;
    s.teiln = {1, 2, 3};
    EXPECT_EQ(build(s, TStlListSettings()), (QList<int>{1, 2, 3}));
    // Only the last two digits are kept, padded to two: 1988 gives "88", 9 gives "09".
    EXPECT_EQ((QStringList{cell(0, 48), cell(1, 48), cell(2, 48)}), (QStringList{"88", "85", "09"}));
}

// Category 11000 is the reserve. Every kind from StlListTeiln to StlListBahn is built in both
// orders. Only the category list asks for 11000 itself, and the reserve runner must stay out even
// there.
TEST_F(StlListenTest, ReserveCategoryAppearsInNoList)
{
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}});
    f.addKat(1, 0, Min, 1, 0, 1, 1);
    f.addKat(11000, 0, Min, 1, 0, 1, 1);
    f.addClub(1, "Bergheim");
    teiln(1, 1, Min, 1);
    teiln(2, 11000, Min, 2);
    for (int kind = StlListTeiln; kind <= StlListBahn; ++kind)
        for (bool byIndex : {false, true}) {
            TStlListSelection s;
            s.kind = kind;
            s.byIndex = byIndex;
            s.teiln = {1, 2};
            s.groups = kind == StlListKat ? QList<int>{1, 11000} : QList<int>{1};
            s.channels = {1};
            const QList<int> ids = build(s);
            EXPECT_FALSE(ids.contains(2)) << "kind " << kind;
            EXPECT_TRUE(ids.contains(1)) << "kind " << kind;
            // The participant list is built from explicit ids, so only its content is checked, not
            // its size.
            if (kind != StlListTeiln) {
                EXPECT_EQ(ids.size(), 1) << "kind " << kind;
            }
        }
}

// The list's start time follows the competition data object's rules for
// every mix of course and category organisation.
TEST_F(StlListenTest, StartTimeAgreesWithTheCompetitionData)
{
    f.add("Bahnen", {{"BahnNr", 1}, {"StartZ11", 20 * Min}, {"StartTyp1", 0}});  // mass start
    f.add("Bahnen", {{"BahnNr", 2}, {"StartZ11", 20 * Min}, {"StartTyp1", 1}});  // individual
    f.add("Bahnen", {{"BahnNr", 3}});                                            // not organised
    int id = 0;
    for (int bahn : {1, 2, 3, 9, -1})
        for (int typ : {0, 1}) {
            const int kat = 10 * (bahn + 2) + typ;
            f.addKat(kat, 5 * Min, typ ? Min : 0, typ, 0, bahn, 1);
            ++id;
            teiln(id, kat, 7 * Min, id);
            ++id;
            teiln(id, kat, WKZeitNone, id);
        }
    ++id;
    teiln(id, 99, 7 * Min, id);
    Table teilnT(f.folder, "Teiln"), kat(f.folder, "Kat"), bahnen(f.folder, "Bahnen");
    for (Table *t : {&teilnT, &kat, &bahnen})
        t->open();
    TStlListBuilder builder(f.folder, {});
    // Load() reads the tables before StartTimeOf is asked; the builder's answer must equal
    // GetStartTime for every participant row.
    builder.Load();
    for (teilnT.first(); !teilnT.eof(); teilnT.next()) {
        bool mass = false;
        EXPECT_EQ(builder.StartTimeOf(teilnT.value("IdNr").toInt()), GetStartTime(teilnT, bahnen, mass, 1, kat))
            << "participant " << teilnT.value("IdNr").toInt();
    }
}

TEST(StlCourseLength, OneDecimalAndClimbOnlyAboveZero)
{
    const QString km = " " + MLTranslate("km_Kilometer"), hm = " " + MLTranslate("Hm_Climbmeter");
    // One decimal, rounded: 5.26 gives 5.3. Climb is appended only above zero, so 0 and -5 print
    // the length alone.
    EXPECT_EQ(StlCourseLengthText(5.26, 120), "5.3" + km + "  120" + hm);
    EXPECT_EQ(StlCourseLengthText(12.0, 0), "12.0" + km);
    EXPECT_EQ(StlCourseLengthText(0.0, -5), "0.0" + km);
}

} // namespace
