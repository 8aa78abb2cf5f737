// The draw check report on real competition folders, read through the
// shipped report layouts: what each section lists for the faults a start list
// can have, by category and by course, and a whole draw that comes out clean
// until a number is taken twice and another left out.

#include "startlists/StlCheckReport.h"

#include "core/MLTranslator.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "startlists/StartNumbers.h"
#include "startlists/StlOrgRules.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

constexpr TWKZeit Z1 = 36000;   // one hour after the zero time
constexpr TWKZeit None = WKZeitNone;
// Gives the slot that lies the given number of minutes after Z1, at 600 units a minute: m(1) is Z1
// + 600, and m(-1) lies before Z1.
constexpr TWKZeit m(int minutes) { return Z1 + minutes * 600; }

// Times at or above WKZeitNone give an empty cell, which row() and shownRow() then drop, so a
// participant without a time shows no time column at all.
QString at(TWKZeit t) { return t < WKZeitNone ? WKZeitToStr(t, SSMMSS) : QString(); }

// Section titles in the source language, passed through t() before any comparison with the report.
const char *const Missing = "Teilnehmer ohne Startnummer oder Startzeit";
const char *const Overlap = "Ueberschneidung von Startzeiten";
const char *const Outside = "Startzeiten, die nicht in die Startlisten-Organisation passen";
const char *const Numbers = "Doppelte oder fehlende Startnummern";
const char *const RisingKat = "Kategorien mit nicht aufsteigenden Startnummern";
const char *const RisingBahn = "Strecken mit nicht aufsteigenden Startnummern";

// Every expected text goes through the same translation as the report, so the tests hold under
// whichever language table is loaded.
QString t(const char *text) { return MLTranslate(QString::fromUtf8(text)); }
QString ok() { return t("+++ keine Fehler"); }

// The cells of a row that hold something, joined by '|'.
QString shownRow(const QString &row)
{
    // Splits the row on tabs and keeps only the filled cells. For example, "a\t\tb" becomes "a|b",
    // so an empty column does not leave a gap.
    QStringList cells;
    for (const QString &cell : row.split('\t'))
        if (!cell.isEmpty())
            cells << cell;
    return cells.join('|');
}

// Builds an expected row by the same rule as shownRow, so empty number or time cells vanish on
// both sides of the comparison.
QString row(std::initializer_list<QString> cells)
{
    QStringList shown;
    for (const QString &c : cells)
        if (!c.isEmpty())
            shown << c;
    return shown.join('|');
}

// The report as a reader takes it in: each section's title, the row of
// column titles under it, and the rows it lists (empty rows left out).
struct TShown
{
    struct Section
    {
        QString title, columns;
        QStringList rows;
    };
    std::vector<Section> sections;
    // The text of the mode header row, which is kept apart and never becomes a section.
    QString mode;

    // Returns nullptr when the translated title appears in no section.
    const Section *find(const char *title) const
    {
        for (const Section &s : sections)
            if (s.title == t(title))
                return &s;
        return nullptr;
    }
    // Returns a "<no section>" placeholder for an absent section, so the comparison fails with a
    // readable value instead of dereferencing null.
    QStringList rows(const char *title) const
    {
        const Section *s = find(title);
        return s ? s->rows : QStringList{"<no section>"};
    }
};

TShown shown(const TRptDocument &doc)
{
    const QStringList titles{t(Missing), t(Overlap), t(Outside), t(Numbers), t(RisingKat), t(RisingBahn)};
    const QString modeWord = t("Modus der Startnummern-Vergabe:");
    TShown s;
    bool columnsNext = false;
    // Rows before the first recognised title are dropped. The row right after a title is taken as
    // its column titles, and every later non-empty row is added to the last section opened,
    // including rows that come after the mode header.
    for (int i = 0; i < doc.Rows.Count(); ++i) {
        const quint8 kind = doc.Rows.Kinds[i];
        const QString text = shownRow(doc.Rows.Strings[i]);
        if (kind == rkEmpty)
            continue;
        // A group header opens a section only when its text is one of the six known titles, and
        // other headers fall through to the branches below.
        if (kind == rkGroupHeader && titles.contains(text)) {
            s.sections.push_back({text, {}, {}});
            columnsNext = true;
        } else if (kind == rkGroupHeader && text.startsWith(modeWord)) {
            s.mode = text;
        } else if (columnsNext) {
            s.sections.back().columns = text;
            columnsNext = false;
        } else if (!s.sections.empty()) {
            s.sections.back().rows << text;
        }
    }
    return s;
}

// A report document with the window's shipped layout.
struct ReportDoc
{
    // Installs the default layouts in the folder's Report directory and loads the one that matches
    // the unit kind. loaded records whether that succeeded, and build() checks it.
    explicit ReportDoc(const DrawFolder &f, TDrawUnitKind kind)
    {
        const QString dir = f.home.file("Report");
        InstallDefaultLayouts(dir);
        loaded = doc.LoadStandardLayout(dir + (kind == TDrawUnitKind::Kat ? "/004070001.rpf" : "/004080001.rpf"));
    }
    TRptDocument doc;
    bool loaded = false;
};

// formatStart is set to at(), so the report prints times in the same way the expected rows do.
TStlCheckSettings checkSettings(TDrawUnitKind kind = TDrawUnitKind::Kat, bool startNoCat = true)
{
    TStlCheckSettings s;
    s.kind = kind;
    s.startNoCat = startNoCat;
    s.formatStart = at;
    return s;
}

// Also checks that a built report leaves its columns not editable.
TShown build(const DrawFolder &f, const TStlCheckSettings &s)
{
    ReportDoc r(f, s.kind);
    EXPECT_TRUE(r.loaded);
    BuildStlCheckReport(f.folder, s, r.doc);
    EXPECT_FALSE(r.doc.ColumnsEditable);
    return shown(r.doc);
}

// In expected rows, club 1 prints as "Adorf" and any other club as "Bedorf", and a number of 0 or
// less prints as an empty cell.
struct TP
{
    int id, kat, club;
    TWKZeit start;
    int stno;
};

// A row of line layout 1 for participant p of the list, by category.
QString katRow(const TP &p)
{
    return row({QString("Kategorie %1").arg(p.kat), p.club == 1 ? "Adorf" : "Bedorf",
                p.stno > 0 ? QString::number(p.stno) : QString(), at(p.start), QString("Läufer %1").arg(p.id)});
}
// The same in line layout 2, with the category's channel in front.
QString katStartRow(const TP &p, int channel) { return QString::number(channel) + "|" + katRow(p); }

// ---- by category -----------------------------------------------------------

struct KatCase
{
    // A null expected means every section must show only "+++ keine Fehler". reserve adds category
    // 11000 before the participants are entered.
    const char *name;
    std::vector<TP> teiln;
    std::function<std::map<const char *, QStringList>(const std::vector<TP> &)> expected;
    bool startNoCat = true;
    bool reserve = false;
};

// Channel 1: category 1 (interval 600) and category 4 (the same); channel 2:
// category 2, a mass start; channel 3: category 3, double starts; category 5
// has no first start.
void addKats(DrawFolder &f)
{
    f.addClub(1, "Adorf");
    f.addClub(2, "Bedorf");
    f.addKat(1, Z1, 600, 1, 0, -1, 1);
    f.addKat(2, Z1, 0, 0, 0, -1, 2);
    f.addKat(3, Z1, 600, 2, 0, -1, 3);
    f.addKat(4, Z1, 600, 1, 0, -1, 1);
    f.addKat(5, None, None, 0, -1, -1, -1);
}

// Lets gtest print a case by its name.
void PrintTo(const KatCase &c, std::ostream *os) { *os << c.name; }

class CheckByKat : public ::testing::TestWithParam<KatCase>
{
};

TEST_P(CheckByKat, ListsWhatIsWrong)
{
    const KatCase &c = GetParam();
    DrawFolder f;
    addKats(f);
    if (c.reserve)
        f.addKat(11000, None, None, 0, -1);
    for (const TP &p : c.teiln)
        f.addTeiln(p.id, p.kat, p.club, -1, p.start, p.stno);
    const TShown s = build(f, checkSettings(TDrawUnitKind::Kat, c.startNoCat));

    // With no expected function the map is empty, so every section is compared with the single "no
    // faults" row.
    const std::map<const char *, QStringList> expected = c.expected ? c.expected(c.teiln) : std::map<const char *, QStringList>{};
    // Four sections always appear, and the list of categories with rising numbers is added only
    // when numbering is by category. The size assertion catches any extra section.
    std::vector<const char *> sections{Missing, Overlap, Outside, Numbers};
    if (c.startNoCat)
        sections.push_back(RisingKat);
    ASSERT_EQ(s.sections.size(), sections.size());
    for (const char *title : sections) {
        SCOPED_TRACE(title);
        const auto it = expected.find(title);
        EXPECT_EQ(s.rows(title), it == expected.end() ? QStringList{ok()} : it->second);
    }
    EXPECT_EQ(s.mode, t("Modus der Startnummern-Vergabe:") + "  " + t(c.startNoCat ? "nach Kategorien" : "nach Vereinen"));
}

// Category 1 has three runners on consecutive minutes numbered 1 to 3, and mass-start category 2
// has two runners, both at m(0).
const std::vector<TP> cleanKats{{1, 1, 1, m(0), 1}, {2, 1, 2, m(1), 2}, {3, 1, 1, m(2), 3},
                                {4, 2, 2, m(0), 4}, {5, 2, 1, m(0), 5}};

const KatCase katCases[] = {
    {"Clean", cleanKats, nullptr},
    {"NumberedByClub", cleanKats, nullptr, false},
    {"ReserveEntriesNeedNeitherTimeNorNumber", {{1, 1, 1, m(0), 1}, {2, 11000, 1, None, -1}}, nullptr, true, true},
    {"CategoryWithoutFirstStartTakesNoPartInTheTimeChecks", {{1, 5, 1, m(0) + 7, 1}, {2, 5, 2, m(0) + 7, 2}}, nullptr},
    {"Numbers1225",
     {{1, 1, 1, m(0), 1}, {2, 1, 2, m(1), 2}, {3, 1, 1, m(2), 2}, {4, 1, 2, m(3), 5}},
     [](const std::vector<TP> &p) {
         // Both holders of 2 are listed, followed by one row for each gap below the highest number
         // 5, which are 3 and 4.
         return std::map<const char *, QStringList>{
             {Numbers, {katRow(p[1]), katRow(p[2]), row({"3", t("*** fehlt")}), row({"4", t("*** fehlt")})}}};
     }},
    {"NumberTakenThreeTimesListsItsMiddleHolderTwice",
     {{1, 1, 1, m(0), 1}, {2, 1, 2, m(1), 2}, {3, 1, 1, m(2), 2}, {4, 1, 2, m(3), 2}},
     [](const std::vector<TP> &p) {
         // The holders of 2 are listed pair by pair, (p[1], p[2]) and then (p[2], p[3]), so p[2]
         // appears twice. No number below the highest, 2, is missing.
         return std::map<const char *, QStringList>{
             {Numbers, {katRow(p[1]), katRow(p[2]), katRow(p[2]), katRow(p[3])}}};
     }},
    {"NoStartNumberButATime",
     {{1, 1, 1, m(0), 1}, {2, 1, 2, m(1), -1}, {3, 1, 1, m(2), 2}, {4, 1, 2, m(3), 0}},
     [](const std::vector<TP> &p) {
         // Participants without a number sort first (-1 before 0).
         return std::map<const char *, QStringList>{{Missing, {katRow(p[1]), katRow(p[3])}}};
     }},
    {"NoStartTime",
     {{1, 1, 1, None, 1}, {2, 1, 2, m(0), 2}},
     [](const std::vector<TP> &p) { return std::map<const char *, QStringList>{{Missing, {katRow(p[0])}}}; }},
    {"DoubleStartPairsShareTheirTime",
     {{1, 3, 1, m(0), 1}, {2, 3, 2, m(0), 2}, {3, 3, 1, m(1), 3}, {4, 3, 2, m(1), 4}},
     [](const std::vector<TP> &) { return std::map<const char *, QStringList>{{RisingKat, {"Kategorie 3"}}}; }},
    {"ThirdRunnerOnADoubleStartTime",
     {{1, 3, 1, m(0), 1}, {2, 3, 2, m(0), 2}, {3, 3, 1, m(0), 3}},
     [](const std::vector<TP> &p) {
         // Three runners share one double-start time, and the overlap lists only the first two, on
         // channel 3.
         return std::map<const char *, QStringList>{{Overlap, {katStartRow(p[0], 3), katStartRow(p[1], 3)}},
                                                    {RisingKat, {"Kategorie 3"}}};
     }},
    {"TwoCategoriesShareAChannel",
     {{1, 1, 1, m(0), 1}, {2, 1, 2, m(1), 2}, {3, 4, 1, m(0), 3}, {4, 4, 2, m(1), 4}},
     [](const std::vector<TP> &p) {
         // Categories 1 and 4 use the same slots on channel 1. The overlap rows come grouped by
         // time, the two at m(0) first and then the two at m(1).
         return std::map<const char *, QStringList>{
             {Overlap, {katStartRow(p[0], 1), katStartRow(p[2], 1), katStartRow(p[1], 1), katStartRow(p[3], 1)}}};
     }},
    {"MassStartOffItsFirstStart",
     {{1, 2, 1, m(0), 1}, {2, 2, 2, m(1), 2}},
     [](const std::vector<TP> &p) { return std::map<const char *, QStringList>{{Outside, {katStartRow(p[1], 2)}}}; }},
    {"IntervalStartsOffTheSlots",
     // Half a minute after the first start and a minute before it; the
     // number of the early one does not rise with its time.
     {{1, 1, 1, m(0), 1}, {2, 1, 2, m(0) + 300, 2}, {3, 1, 1, m(-1), 3}, {4, 1, 2, m(9), 4}},
     [](const std::vector<TP> &p) {
         // The rows come in time order: p[2] at m(-1) first, then p[1] at m(0) + 300. p[3] at m(9)
         // is not listed.
         return std::map<const char *, QStringList>{{Outside, {katStartRow(p[2], 1), katStartRow(p[1], 1)}},
                                                    {RisingKat, {"Kategorie 1"}}};
     }},
};

// Each case is named after its name field, which therefore has to be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Cases, CheckByKat, ::testing::ValuesIn(katCases),
                         [](const ::testing::TestParamInfo<KatCase> &i) { return std::string(i.param.name); });

// Every section begins with two empty rows, its title, an empty row, the
// column titles and an empty row; "+++ keine Fehler" when it finds nothing.
TEST(CheckReport, SectionsBeginAlike)
{
    DrawFolder f;
    // Loads a specific language table, so the expected rows depend on that table and not on the
    // default one.
    ASSERT_TRUE(EnsureTranslationTable());
    TMLTextTable german;
    german.Language = 3;
    german.LoadTable();
    addKats(f);
    ReportDoc r(f, TDrawUnitKind::Kat);
    ASSERT_TRUE(r.loaded);
    BuildStlCheckReport(f.folder, checkSettings(), r.doc);
    QStringList rows;
    for (int i = 0; i < r.doc.Rows.Count(); ++i) {
        const quint8 kind = r.doc.Rows.Kinds[i];
        // Each row is written as its kind followed by its filled cells, and an empty row is
        // written as "", so the exact layout of empty rows is compared too.
        rows << (kind == rkEmpty ? QString() : QString("%1 %2").arg(kind).arg(shownRow(r.doc.Rows.Strings[i])));
    }
    const QString columns = "Kategorie|Verein|Stnr|Start|Name";
    QStringList expected;
    // Title and "no faults" rows have kind 1, and the column-title row has kind 100 plus the
    // section's line layout: 1 plain, 2 with the channel, 3 for the category list.
    const auto section = [&](const char *title, int line, const QString &cols, const QString &ok) {
        expected << "" << "" << "1 " + t(title) << "" << QString("%1 %2").arg(100 + line).arg(cols) << "" << "1 " + ok;
    };
    section(Missing, 1, columns, ok());
    section(Overlap, 2, "Kanal|" + columns, ok());
    section(Outside, 2, "Kanal|" + columns, ok());
    section(Numbers, 1, columns, ok());
    // The mode block comes between the number check and the list of categories with rising
    // numbers, and two empty rows close the report.
    expected << "" << "" << "1 " + t("Modus der Startnummern-Vergabe:") + "  " + t("nach Kategorien") << "";
    section(RisingKat, 3, "Kategorie", ok());
    expected << "" << "";
    EXPECT_EQ(rows, expected);
    // The German screen texts.
    EXPECT_TRUE(rows.contains("1 Überschneidung von Startzeiten")) << rows.join('\n').toStdString();
}

// ---- by course -------------------------------------------------------------

// Course 1 "Lang" (channel 1, individual) is run by K1 and K2, course 2
// "Kurz" (channel 2, double start) by K3 and K4; K6 has no course.
void addCourses(DrawFolder &f)
{
    f.addClub(1, "Adorf");
    f.addClub(2, "Bedorf");
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"Startbox1", 1}, {"StartZ11", Z1}, {"StartInt1", 600},
                     {"StartTyp1", 1}, {"Vakant", 0}});
    f.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}, {"Startbox1", 2}, {"StartZ11", Z1}, {"StartInt1", 600},
                     {"StartTyp1", 2}, {"Vakant", 0}});
    // The categories' own organisation plays no part by course.
    f.addKat(1, None, None, 0, -1, 1);
    f.addKat(2, None, None, 0, -1, 1);
    f.addKat(3, None, None, 0, -1, 2);
    f.addKat(4, None, None, 0, -1, 2);
    f.addKat(6, Z1, 600, 1, 0, -1);
}

// The course name comes from the category number, matching addCourses: 1 and 2 run "Lang", 3 and 4
// run "Kurz", and any other category has none.
QString bahnRow(const TP &p)
{
    const QString course = p.kat <= 2 ? "Lang" : p.kat <= 4 ? "Kurz" : "";
    return row({QString("K%1").arg(p.kat), course, p.club == 1 ? "Adorf" : "Bedorf",
                p.stno > 0 ? QString::number(p.stno) : QString(), at(p.start), QString("Läufer %1").arg(p.id)});
}

struct BahnCase
{
    const char *name;
    std::vector<TP> teiln;
    std::function<std::map<const char *, QStringList>(const std::vector<TP> &)> expected;
};

void PrintTo(const BahnCase &c, std::ostream *os) { *os << c.name; }

class CheckByCourse : public ::testing::TestWithParam<BahnCase>
{
};

TEST_P(CheckByCourse, ListsWhatIsWrong)
{
    const BahnCase &c = GetParam();
    DrawFolder f;
    addCourses(f);
    for (const TP &p : c.teiln)
        f.addTeiln(p.id, p.kat, p.club, -1, p.start, p.stno);
    const TShown s = build(f, checkSettings(TDrawUnitKind::Bahn));

    const std::map<const char *, QStringList> expected = c.expected ? c.expected(c.teiln) : std::map<const char *, QStringList>{};
    // Numbering by course always shows five sections, the last of them listing courses instead of
    // categories.
    ASSERT_EQ(s.sections.size(), 5u);
    for (const char *title : {Missing, Overlap, Outside, Numbers, RisingBahn}) {
        SCOPED_TRACE(title);
        const auto it = expected.find(title);
        EXPECT_EQ(s.rows(title), it == expected.end() ? QStringList{ok()} : it->second);
    }
    EXPECT_EQ(s.mode, t("Modus der Startnummern-Vergabe:") + "  " + t("nach Strecken"));
    // By course the column titles gain the translated course column, and the rising list has only
    // that column.
    const QString columns = "Kategorie|" + MLTranslate("Strecke_PX") + "|Verein|Stnr|Start|Name";
    EXPECT_EQ(s.find(Missing)->columns, columns);
    EXPECT_EQ(s.find(Overlap)->columns, "Kanal|" + columns);
    EXPECT_EQ(s.find(RisingBahn)->columns, MLTranslate("Strecke_PX"));
}

const BahnCase bahnCases[] = {
    {"Clean", {{1, 1, 1, m(0), 1}, {2, 2, 2, m(1), 2}, {3, 1, 1, m(2), 3}, {4, 3, 1, m(0), 4}}, nullptr},
    {"TwoCategoriesOfOneCourseAtOneTime",
     {{1, 1, 1, m(0), 1}, {2, 2, 2, m(0), 2}},
     [](const std::vector<TP> &p) {
         // Two categories of one individual-start course at the same time overlap on the course's
         // channel 1.
         return std::map<const char *, QStringList>{{Overlap, {"1|" + bahnRow(p[0]), "1|" + bahnRow(p[1])}},
                                                    {RisingBahn, {"Lang"}}};
     }},
    {"DoubleStartPairFromTwoCategoriesOfTheCourse",
     {{1, 3, 1, m(0), 1}, {2, 4, 2, m(0), 2}},
     [](const std::vector<TP> &) { return std::map<const char *, QStringList>{{RisingBahn, {"Kurz"}}}; }},
    {"CourseStartOffItsSlots",
     {{1, 1, 1, m(0), 1}, {2, 2, 2, m(0) + 300, 2}},
     [](const std::vector<TP> &p) { return std::map<const char *, QStringList>{{Outside, {"1|" + bahnRow(p[1])}}}; }},
    {"CategoryWithoutCourse",
     // Its own organisation would put both on one slot; without a course they take no part.
     {{1, 6, 1, m(0), -1}, {2, 6, 2, m(0), 1}},
     [](const std::vector<TP> &p) { return std::map<const char *, QStringList>{{Missing, {bahnRow(p[0])}}}; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckByCourse, ::testing::ValuesIn(bahnCases),
                         [](const ::testing::TestParamInfo<BahnCase> &i) { return std::string(i.param.name); });

// ---- a whole draw ----------------------------------------------------------

// Twelve categories in six channels, two per channel one after the other,
// one of them a mass start; four clubs; organised, drawn, clubs separated,
// numbered by category, then checked.
TEST(CheckReport, AWholeDrawComesOutCleanUntilANumberIsTakenTwice)
{
    DrawFolder f;
    ScriptedMessages messages;
    for (int c = 1; c <= 4; ++c)
        f.addClub(c, QString("Verein %1").arg(c));
    int id = 0;
    for (int k = 1; k <= 12; ++k) {
        f.add("Kat", {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"KatLang", QString("Kategorie %1").arg(k)}});
        // Each category gets 3 + k % 5 entries, between 3 and 7. Club 1 + (id * 7) % 4 spreads the
        // entries over all four clubs.
        for (int i = 0; i < 3 + k % 5; ++i) {
            ++id;
            f.addTeiln(id, k, 1 + (id * 7) % 4, 1 + i % 2);
        }
    }
    // Organise: the first category of a channel starts at the first start,
    // the second after the last slot of the first.
    const TKatAnzList counts = CountTeilnPerKat(f.folder, {});
    TStlOrgDefaults defaults;
    defaults.defStartint = 600;
    defaults.defStartType = 1;
    defaults.defVakant = 10;
    {
        Table kat(f.folder, "Kat");
        kat.open();
        std::map<int, TWKZeit> next;
        for (kat.first(); !kat.eof(); kat.next()) {
            // Channels repeat every six categories, so categories 1 and 7 share channel 1, 2 and 8
            // share channel 2, and so on.
            const int nr = kat.value("KatNr").toInt(), channel = (nr - 1) % 6 + 1;
            const int entries = counts.Count(nr);
            kat.edit();
            // The first category of a channel starts at Z1, and each later one starts at the slot
            // left in next[] by its predecessor.
            PresetStlOrg(kat, 1, channel, next.count(channel) ? next[channel] : Z1, entries, defaults);
            if (nr == 5) {   // the mass start
                kat.setValue("StartTyp1", 0);
                kat.setValue("StartInt1", 0);
            }
            PrepareStlOrgRecord(kat, 1);
            // An empty message means the record passed the organisation check.
            EXPECT_EQ(CheckStlOrgRecord(kat, 1), QString());
            kat.post();
            const int places = entries + kat.value("Vakant").toInt();
            // The next category of the channel starts after all the places of this one. For
            // example, 4 entries and 2 vacant places take 6 × 600 = 3600, while the mass start
            // takes a single 600 slot.
            next[channel] = kat.value("StartZ11").toInt() + (nr == 5 ? 600 : places * 600);
        }
    }
    TSeededDrawRandom random(32);
    TDrawSettings s;
    s.random = &random;
    s.showSepResult = false;
    // Each step runs on the result of the one before: check the organisation, draw, separate the
    // clubs, then number from 1.
    ASSERT_TRUE(CheckStlOrg(f.folder, s));
    ASSERT_TRUE(DrawAll(f.folder, s).ok);
    ASSERT_TRUE(SeparateClubsAll(f.folder, s).ok);
    ASSERT_TRUE(AssignStnoAllKat(f.folder, s, 1));

    // Number 1 is checked once more: it must give five sections, each showing only "no faults".
    const TShown clean = build(f, checkSettings());
    ASSERT_EQ(clean.sections.size(), 5u);
    for (const TShown::Section &section : clean.sections)
        EXPECT_EQ(section.rows, QStringList{ok()}) << section.title.toStdString();
    EXPECT_EQ(clean.mode, t("Modus der Startnummern-Vergabe:") + "  " + t("nach Kategorien"));

    // Number 7 given a second time, to the holder of 9: 9 goes missing.
    Table teiln(f.folder, "Teiln");
    teiln.open();
    ASSERT_TRUE(teiln.locate("StartNr", 7));
    const TP seven{teiln.value("IdNr").toInt(), teiln.value("KatNr").toInt(), 0, teiln.value("Start1").toInt(), 7};
    const QString sevenClub = QString("Verein %1").arg(teiln.value("ClubNr").toInt());
    ASSERT_TRUE(teiln.locate("StartNr", 9));
    // Its number field is already 7, because that is what the report will show once the edit below
    // is posted.
    const TP nine{teiln.value("IdNr").toInt(), teiln.value("KatNr").toInt(), 0, teiln.value("Start1").toInt(), 7};
    const QString nineClub = QString("Verein %1").arg(teiln.value("ClubNr").toInt());
    teiln.edit();
    teiln.setValue("StartNr", 7);
    teiln.post();
    teiln.close();
    // Builds the expected row of a holder of 7 with the club name captured above, since TP's club
    // field is not used here.
    const auto shownOf = [](const TP &p, const QString &club) {
        return row({QString("Kategorie %1").arg(p.kat), club, "7", at(p.start), QString("Läufer %1").arg(p.id)});
    };
    const TShown faulty = build(f, checkSettings());
    // The two holders in the order they were entered.
    const QStringList holders = seven.id < nine.id ? QStringList{shownOf(seven, sevenClub), shownOf(nine, nineClub)}
                                                   : QStringList{shownOf(nine, nineClub), shownOf(seven, sevenClub)};
    // Only the number was changed, so the time sections stay free of faults.
    EXPECT_EQ(faulty.rows(Numbers), holders + QStringList{row({"9", t("*** fehlt")})});
    EXPECT_EQ(faulty.rows(Missing), QStringList{ok()});
    EXPECT_EQ(faulty.rows(Overlap), QStringList{ok()});
    EXPECT_EQ(faulty.rows(Outside), QStringList{ok()});
}

} // namespace
