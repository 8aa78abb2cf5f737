// Split-time and discipline results: places and gaps at every timing point
// and in every discipline, and the rows that show them, built on a
// competition folder on disk through the shipped layouts.

#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "finish/ResultExport.h"
#include "finish/ResultList.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest uses these overloads when a comparison of a QString or QStringList fails, so the
// message shows the text, and a list shows its items joined by "|".
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

constexpr TWKZeit Min = WKZeitMinute;

TEST(SplitPlaces, EqualTimesShareAPlaceAndRowsWithoutATimeHaveNone)
{
    // Only column 3 is filled. The two 2400s tie for place 1 and place 2 is skipped, so 2700 is
    // 3rd and 3000 is 4th. The gaps are counted from 2400: 300 and 600. WKZeitNoPunch and
    // WKZeitNone get no place and no gap.
    const TWKZeit times[] = {3000, 2400, WKZeitNoPunch, 2400, 2700, WKZeitNone};
    std::vector<TSplitTimes> rows;
    for (int i = 0; i < 6; ++i) {
        // The constructor's argument becomes idNr, so row i has id i + 1. The checks below use
        // this to prove the rows are not re-sorted.
        rows.emplace_back(i + 1);
        rows.back().zeit[3] = times[i];
    }
    CalcSplitPlaceColumn(rows, 3);
    const int places[] = {4, 1, -1, 1, 3, -1};
    const TWKZeit gaps[] = {600, 0, WKZeitNone, 0, 300, WKZeitNone};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[size_t(i)].idNr, i + 1); // the rows keep their order
        EXPECT_EQ(rows[size_t(i)].pl[3], places[i]) << i;
        EXPECT_EQ(rows[size_t(i)].zeitDiff[3], gaps[i]) << i;
        // Column 2 was never computed, so it must still hold -1; only the column passed in is
        // calculated.
        EXPECT_EQ(rows[size_t(i)].pl[2], -1);
    }
    std::vector<TDisciplineTimes> none;
    // An empty vector must return without touching any element.
    CalcDisciplinePlaceColumn(none, 1); // an empty group is no fault
}

class SplitResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(f.home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.addClub(1, "Bern");
        f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Mittel"}});
        f.add("BahnTeil", {{"BahnNr", 7}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.0}});
        // Code 100, the fourth post, is the one named "Ziel". It closes each runner's punch list
        // below.
        const int codes[] = {31, 32, 33, 100};
        for (int p = 1; p <= 4; ++p)
            f.add("BahnPosten", {{"BahnNr", 7}, {"TbNr", 1}, {"PNr", p}, {"CodeNr", codes[p - 1]},
                                 {"Bez", p == 4 ? QString("Ziel") : QString::number(codes[p - 1])}});
        // The last argument ties the category to course 7, just as categories 2 and 3 are tied to
        // courses 8 and 9 further down.
        f.addKat(1, 0, Min, 1, 0, 7);
    }

    // A runner started at 0 with its punches (code, time); its finish is the
    // last one.
    void runner(int id, const QString &name, const QList<std::pair<int, TWKZeit>> &punches, int kat = 1)
    {
        // The finish is the time of the last punch. With no punches it is WKZeitNone, and no
        // TeilnZeit row is written, so the runner has no punch record at all.
        f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", 1}, {"Name", name}, {"Start1", 0},
                        {"Ziel1", punches.isEmpty() ? WKZeitNone : punches.last().second}, {"MldKen1", true}});
        // Punches go into numbered pairs starting at 1: CodeNr1/Zeit1, CodeNr2/Zeit2 and so on.
        std::map<QString, QVariant> row{{"TeilnIdNr", id}};
        for (int i = 0; i < punches.size(); ++i) {
            row[QString("CodeNr%1").arg(i + 1)] = punches[i].first;
            row[QString("Zeit%1").arg(i + 1)] = punches[i].second;
        }
        if (!punches.isEmpty())
            f.add("TeilnZeit", row);
    }
    void abc()
    {
        // A punches every point and C punches every point, while B misses 32. At the finish, B's
        // 11700 beats the 12000 shared by A and C.
        runner(1, "A", {{31, 3000}, {32, 6000}, {33, 9000}, {100, 12000}});
        runner(2, "B", {{31, 3000}, {33, 8400}, {100, 11700}});
        runner(3, "C", {{31, 3600}, {32, 5400}, {33, 9000}, {100, 12000}});
    }
    void layout(int variant)
    {
        doc = std::make_unique<TRptDocument>();
        // The variant is zero-padded to three digits, so 71 loads 005050071.rpf.
        ASSERT_TRUE(doc->LoadLayout(reportDir + QString("/Default/005050%1.rpf").arg(variant, 3, 10, QChar('0'))));
    }
    QString cell(int row, int occurrence, int fieldId) const
    {
        const quint8 kind = doc->Rows.Kinds[row];
        // Group headers use the header columns, while line rows, of kind 100 + n, use line layout
        // n.
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc->HeaderColumns : doc->LineColumns(kind - 100);
        const int column = layout.FindColumn(occurrence, fieldId);
        // "<no column>" tells a field the layout lacks apart from a cell that is present but
        // empty.
        return column < 0 ? QString("<no column>") : doc->Rows.Strings[row].split('\t').value(column);
    }
    // The cells of one field in the rows of one line layout, occurrence by
    // occurrence, a row a string joined by "|".
    QStringList rows(int line, int fieldId, int occurrences) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i) {
            // Only rows of the asked line layout count; headers, keep-together and empty rows are
            // skipped.
            if (doc->Rows.Kinds[i] != 100 + line)
                continue;
            QStringList cells;
            for (int o = 1; o <= occurrences; ++o)
                cells << cell(i, o, fieldId);
            list << cells.join('|');
        }
        return list;
    }
    // K keep-together, H header, E empty, 1/2/3 line rows.
    QString shape() const
    {
        QString s;
        for (quint8 k : doc->Rows.Kinds)
            s += k == rkKeepTogether ? 'K' : k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : QChar('0' + k - 100);
        return s;
    }
    QList<int> keeps() const
    {
        // A keep-together row carries its number as its string.
        QList<int> list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkKeepTogether)
                list << doc->Rows.Strings[i].toInt();
        return list;
    }

    DrawFolder f;
    QString reportDir;
    std::unique_ptr<TRptDocument> doc;
};

TEST_F(SplitResultsTest, PlacesAndGapsAtEveryTimingPointAndOnEveryLeg)
{
    abc();
    TResultListSettings s;
    s.variant = 71;
    layout(71);
    TResultListBuilder builder(f.folder, s);
    // In the table below, index 0 of each array is unused; indices 1 to 4 are the timing points
    // 31, 32, 33 and Ziel.
    builder.BuildCategoryResults({1}, *doc);

    const struct
    {
        int id;
        int place[5], legPlace[5];
        TWKZeit diff[5], leg[5];
    } expected[] = {
        {1, {0, 1, 2, 2, 2}, {0, 1, 2, 1, 1}, {0, 0, 600, 600, 300}, {0, 3000, 3000, 3000, 3000}},
        {2, {0, 1, -1, 1, 1}, {0, 1, -1, 3, 3}, {0, 0, WKZeitNone, 0, 0}, {0, 3000, WKZeitNoPunch, 5400, 3300}},
        {3, {0, 3, 1, 2, 2}, {0, 3, 1, 2, 1}, {0, 600, 0, 600, 300}, {0, 3600, 1800, 3600, 3000}},
    };
    for (const auto &e : expected) {
        // Both pointers must be present for every runner, including B with its missed control.
        const TSplitTimes *split = builder.SplitTimes(e.id);
        const TSplitTimes *leg = builder.LegTimes(e.id);
        ASSERT_TRUE(split && leg) << e.id;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(split->pl[size_t(k)], e.place[k]) << e.id << " at " << k;
            EXPECT_EQ(split->zeitDiff[size_t(k)], e.diff[k]) << e.id << " at " << k;
            // Legs are counted from the last punched point. B's leg to 33 is 8400 - 3000 = 5400,
            // the slowest of 3000, 3600 and 5400, so it is 3rd.
            EXPECT_EQ(leg->pl[size_t(k)], e.legPlace[k]) << e.id << " leg " << k;
            EXPECT_EQ(leg->zeit[size_t(k)], e.leg[k]) << e.id << " leg " << k;
        }
        // The course has four points, so index 5 stays unplaced.
        EXPECT_EQ(split->pl[5], -1); // no fifth timing point
    }

    // B is first overall; no status is set by a missed control here.
    EXPECT_EQ(rows(1, 1, 1), (QStringList{"B", "A", "C"}));
    // B is placed 1st at the finish, and A and C tie at 12000 and share place 2.
    EXPECT_EQ(rows(1, 26, 1), (QStringList{"1", "2", "2"}));
    // Five columns per row: one names row, a split and a leg row each.
    EXPECT_EQ(shape(), "EKH2EK122EK122EK122EEEE");
    EXPECT_EQ(keeps(), (QList<int>{6, 3, 3, 3}));
    // Field 23 is asked for five occurrences. The fifth is empty because there are only four
    // points, and B's cell at 32 is empty because he missed it. The 3000 time units print as 5:00.
    EXPECT_EQ(rows(2, 23, 5), (QStringList{"31|32|33|Ziel|",                           // names
                                           "5:00||14:00|19:30|", "5:00||9:00|5:30|",   // B
                                           "5:00|10:00|15:00|20:00|", "5:00|5:00|5:00|5:00|", // A
                                           "6:00|9:00|15:00|20:00|", "6:00|3:00|6:00|5:00|"})); // C
    // Row 1 is B's split row. His place shows in parentheses at every point he punched.
    EXPECT_EQ(rows(2, 119, 4)[1], "(1)||(1)|(1)");
    // Row 5 is C's split row. His gaps of 600, 0, 600 and 300 print as 1:00, 0:00, 1:00 and 0:30.
    EXPECT_EQ(rows(2, 120, 4)[5], "1:00|0:00|1:00|0:30");
}

TEST_F(SplitResultsTest, TimingPointsSpreadOverBlocksOfTheLayoutsColumns)
{
    // 23 timing points; the fifth block ends the rows.
    f.add("Bahnen", {{"BahnNr", 8}, {"Bez", "Lang"}});
    f.add("BahnTeil", {{"BahnNr", 8}, {"TbNr", 1}, {"Bez", "Lauf"}});
    QList<std::pair<int, TWKZeit>> punches;
    for (int p = 1; p <= 23; ++p) {
        f.add("BahnPosten", {{"BahnNr", 8}, {"TbNr", 1}, {"PNr", p}, {"CodeNr", 40 + p}, {"Bez", QString::number(40 + p)}});
        // Point p is punched at p minutes, so the last split reads 23:00.
        punches << std::pair{40 + p, TWKZeit(p * Min)};
    }
    f.addKat(2, 0, Min, 1, 0, 8);
    runner(1, "A", punches, 2);
    const struct
    {
        int columns; // visible time columns of line 2
        QString shape;
        QString lastSplitRow;
        QList<int> keeps;
    } cases[] = {
        {5, "EKH22222EK12222222222EEEE", "21:00|22:00|23:00||", {6 + 4 * 3, 3 + 4 * 2}},
        {4, "EKH22222EK12222222222EEEE", "17:00|18:00|19:00|20:00|<no column>", {6 + 5 * 3, 3 + 5 * 2}},
        // Without a time column in line 2 no split rows, no division by zero.
        {0, "EKHEK1EEEEE", "", {6, 3}},
    };
    for (const auto &c : cases) {
        layout(71);
        TRptLabelListe &line2 = doc->LineColumns(2);
        int seen = 0;
        // Field 23 columns after the first c.columns are hidden. The "<no column>" expected for
        // the fifth occurrence in the four-column case shows that a hidden column is not found.
        for (TRptLabel &column : line2.Objects)
            if (column.FieldId == 23 && ++seen > c.columns)
                column.Visible = false;
        TResultListSettings s;
        s.variant = 71;
        // Each case gets a fresh builder on a freshly loaded layout, because the previous case
        // edited its columns.
        TResultListBuilder(f.folder, s).BuildCategoryResults({2}, *doc);
        EXPECT_EQ(shape(), c.shape) << c.columns;
        EXPECT_EQ(keeps(), c.keeps) << c.columns;
        const QStringList splits = rows(2, 23, 5);
        EXPECT_EQ(splits.isEmpty() ? QString() : splits[splits.size() - 2], c.lastSplitRow) << c.columns;
    }
}

TEST_F(SplitResultsTest, ByCourseEveryRunnerWithoutSplitsGetsItsGap)
{
    abc();
    runner(4, "D", {}); // no punch record: no split rows
    // runner() gave D no finish because D has no punches. Setting 13000 by hand gives D a result
    // slower than 12000 and puts D last.
    f.set("Teiln", "IdNr", 4, "Ziel1", 13000);
    TResultListSettings s;
    s.variant = 73;
    layout(73);
    TResultListBuilder(f.folder, s).BuildCourseResults({7}, *doc);
    EXPECT_EQ(rows(1, 1, 1), (QStringList{"B", "A", "C", "D"}));
    EXPECT_TRUE(shape().endsWith("K1EEEEE")) << shape().toStdString();
    EXPECT_EQ(keeps().first(), 7);
}

TEST_F(SplitResultsTest, DisciplineColumnsCarryTimeAndPlaceOfEachDiscipline)
{
    f.add("Bahnen", {{"BahnNr", 9}, {"Bez", "Duathlon"}});
    const char *names[] = {"Lauf 1", "Rad", "Lauf 2"};
    for (int part = 1; part <= 3; ++part) {
        f.add("BahnTeil", {{"BahnNr", 9}, {"TbNr", part}, {"Bez", names[part - 1]}});
        // Each part of course 9 has one post, codes 61 to 63. A part's time is the gap between
        // consecutive posts: for A that is 10:00, 30:00 and 20:00.
        f.add("BahnPosten", {{"BahnNr", 9}, {"TbNr", part}, {"PNr", 1}, {"CodeNr", 60 + part}});
    }
    f.addKat(3, 0, Min, 1, 0, 9);
    runner(1, "A", {{61, 10 * Min}, {62, 40 * Min}, {63, 60 * Min}}, 3);
    runner(2, "B", {{61, 12 * Min}, {62, 38 * Min}, {63, 62 * Min}}, 3);
    // C's total of 61 minutes ranks him between A's 60 and B's 62. His missing bike time leaves
    // his second and third discipline cells empty.
    runner(3, "C", {{61, 11 * Min}, {63, 61 * Min}}, 3); // missed the bike's end
    const struct
    {
        int variant, discipline;
        QStringList names, times, places;
    } cases[] = {
        {131, 0, {"A", "C", "B"},
         {"10:00|30:00|20:00", "11:00||", "12:00|26:00|24:00"}, {"(1)|(2)|(1)", "(2)||", "(3)|(1)|(2)"}},
        // The standing after discipline 2 fills the columns up to it.
        {101, 2, {"B", "A"}, {"12:00|26:00|", "10:00|30:00|"}, {"(2)|(1)|", "(1)|(2)|"}},
    };
    for (const auto &c : cases) {
        layout(c.variant);
        TResultListSettings s;
        s.variant = c.variant;
        s.discipline = c.discipline;
        TResultListBuilder(f.folder, s).BuildCategoryResults({3}, *doc);
        QStringList names = rows(1, 1, 1);
        // The first line-1 row holds the discipline names and has no runner name.
        EXPECT_EQ(names.takeFirst(), ""); // the discipline names row
        EXPECT_EQ(names, c.names) << c.variant;
        QStringList times = rows(1, 38, 3);
        EXPECT_EQ(times.takeFirst(), "Lauf 1|Rad|Lauf 2") << c.variant;
        EXPECT_EQ(times, c.times) << c.variant;
        EXPECT_EQ(rows(1, 39, 3).mid(1), c.places) << c.variant;
    }
}

TEST_F(SplitResultsTest, ALabelOfASplitListMarksAMissedControl)
{
    abc();
    TResultListSettings s;
    s.variant = 71;
    layout(71);
    TResultListBuilder builder(f.folder, s);
    const QList<TResultPlace> places = builder.BuildCategoryResults({1}, *doc);
    // B must lead the list, since the label is filled for B's result.
    ASSERT_EQ(places.first().idNr, 2);

    TLabelLayout labels;
    // Field numbers 139, 23 and 24 repeat four times. Each repetition takes the next timing point,
    // so each field collects four texts.
    for (int nr : {26, 122, 139, 23, 24, 139, 23, 24, 139, 23, 24, 139, 23, 24}) {
        auto field = std::make_unique<TLabelFeld>();
        field->FieldNr = nr;
        labels.Fields.push_back(std::move(field));
    }
    TLabelPrintOut out("Etiketten", labels);
    Table teiln(f.folder, "Teiln"), kat(f.folder, "Kat"), bahnen(f.folder, "Bahnen"), bahnTeil(f.folder, "BahnTeil"),
        club(f.folder, "Club"), adress(f.folder, "Adress");
    // Every table must be open before FillResultLabel reads from it.
    for (Table *t : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
        t->open();
    ResultLabelSettings settings;
    settings.variant = 71;
    out.NewLabel();
    FillResultLabel(out, {teiln, kat, bahnen, bahnTeil, club, adress}, builder, 2, 1, 0, settings);
    // The texts of each field number, in the order they were queued.
    QMap<int, QStringList> texts;
    // NextLabel entries only separate labels and carry no field, so they are skipped.
    for (const auto &entry : out.Queue())
        if (entry.field != TLabelPrintOut::NextLabel)
            texts[labels.Fields[size_t(entry.field)]->FieldNr] << entry.text;
    EXPECT_EQ(texts[26], QStringList{"1"});
    EXPECT_EQ(texts[122], QStringList{"0:00"});
    // The missed control 32 is marked with a leading "*", and its split and leg both print as
    // "-----".
    EXPECT_EQ(texts[139], (QStringList{"31", "*32", "33", "Ziel"}));
    EXPECT_EQ(texts[23], (QStringList{"5:00", "-----", "14:00", "19:30"}));
    EXPECT_EQ(texts[24], (QStringList{"5:00", "-----", "9:00", "5:30"}));
}

} // namespace
