// The speaker's live list and its timing points on a competition file on
// disk: the rows read for one category, places and gaps with ties, statuses
// and runners on the course, the split places at the chosen points, the
// highlights of a later pass, the sort choices, the cell texts; the choice
// of points stored in SpKat; a read only when the database changed.
#include "finish/SpeakerControls.h"
#include "finish/SpeakerList.h"

#include "core/tests/CompetitionFixture.h"
#include "testing/TableRows.h"
#include "testing/HeldWrite.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <thread>

namespace {

constexpr TWKZeit N = WKZeitNone;

class SpeakerTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Course 1: seven points on one part, the last one the finish.
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
        int p = 0;
        for (int code : {31, 32, 33, 34, 35, 36, 100})
            add("BahnPosten",
                {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", QString("Posten %1").arg(code)}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 3}, {"KatKurz", "Offen"}, {"KatLang", "Offen"}, {"StartTyp1", 1}});
        // Now 20000; P1 and P2 tie, P3 is 600 behind, P4 is on the course,
        // P5 gave up with a finish, P6 starts in the future.
        runner(1, 0, 18000);
        runner(2, 0, 18000);
        runner(3, 0, 18600);
        runner(4, 6000, N);
        runner(5, 0, 17000, 2);
        runner(6, 25000, N);
        add("Teiln", {{"IdNr", 7}, {"KatNr", 2}, {"StartNr", 107}, {"Start1", 0}, {"Ziel1", 1000}});
    }
    void runner(int id, TWKZeit start, TWKZeit finish, int status = 0)
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", 1}, {"StartNr", 100 + id}, {"Name", QString("Name%1").arg(id)},
                      {"Vorname", "V"}, {"Start1", start}, {"Ziel1", finish},
                      {"Zeit1", finish < N ? finish - start : N}, {"NCKen1", status}});
    }
    void showPoints(int kat, const QList<int> &positions)
    {
        for (int pos : positions)
            add("SpKat", {{"IdNr", 100 * kat + pos}, {"KatNr", kat}, {"TbNr", 1}, {"PNr", pos}, {"CodeNr", 30 + pos},
                          {"Show", true}});
    }
    // The participant's punches anew (the record replaced).
    void setPunches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs)
    {
        {
            Table t(db, "TeilnZeit");
            t.open();
            if (t.locate("TeilnIdNr", id))
                t.deleteRecord();
        }
        addPunches(id, pairs);
    }
    void setTeiln(int id, const QString &field, const QVariant &value)
    {
        Table t(db, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", id));
        t.edit();
        t.setValue(field, value);
        t.post();
    }
    // The rows after one pass at `now` as the window makes them: read, listed, passed.
    std::vector<TSpeakerRow> firstPass(TSpeakerReader &reader, TSpeakerSource &source,
                                       const QList<TSpeakerPoint> &points, TWKZeit now)
    {
        reader.Read(1, source);
        std::vector<TSpeakerRow> rows = SpeakerRows(source);
        SpeakerPass(rows, source, points, now, false);
        return rows;
    }
    static const TSpeakerRow &row(const std::vector<TSpeakerRow> &rows, int id)
    {
        for (const TSpeakerRow &r : rows)
            if (r.IdNr == id)
                return r;
        throw std::out_of_range("no row");
    }
    static QList<int> order(const std::vector<TSpeakerRow> &rows)
    {
        QList<int> ids;
        for (const TSpeakerRow &r : rows)
            ids << r.IdNr;
        return ids;
    }
};

TEST_F(SpeakerTest, PlacesGapsStatusesAndRunnersOnTheCourse)
{
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    std::vector<TSpeakerRow> rows = firstPass(reader, source, {}, 20000);
    ASSERT_EQ(rows.size(), 6u); // category 1 only
    ApplySortOrder(rows, SortZeit, 0);
    EXPECT_EQ(order(rows), (QList<int>{4, 1, 2, 3, 6, 5}));

    const struct
    {
        int id;
        int place;
        TWKZeit zeit;
        const char *zeitText, *diffText;
    } cases[] = {
        {1, 1, 18000, "30:00", "0:00"},  // the leader's gap without "+"
        {2, 1, 18000, "30:00", "0:00"},  // a tie shares place 1
        {3, 3, 18600, "31:00", "+1:00"}, // the next after both
        {4, -1, 14000, "23:20", ""},     // on the course: running time, no place
        {5, -1, N, "Aufg", ""},           // a status shows its text and gets no place
        {6, -1, N, "", ""},               // a start in the future: no running time
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const TSpeakerRow &r = row(rows, c.id);
        EXPECT_EQ(r.Pl, c.place);
        EXPECT_EQ(r.Zeit, c.zeit);
        EXPECT_EQ(ResultToStr(r.Zeit, r.ncKen, MMMSS), c.zeitText);
        EXPECT_EQ(SpeakerDiffText(r.Diff, MMMSS), c.diffText);
        EXPECT_EQ(r.SelTime, SelTimeNone); // the first pass marks nothing
    }
    EXPECT_EQ(row(rows, 3).Diff, 600);

    // The runner on the course counts up with the clock; with a minute format
    // a pass reads the clock cut to the minute, so the time changes per minute.
    SpeakerPass(rows, source, {}, 20600, true);
    EXPECT_EQ(row(rows, 4).Zeit, 14600);
    EXPECT_EQ(row(rows, 4).SelTime, SelTimeNone);

    // A finish arrives: the name and the place light up, the places move.
    setTeiln(4, "Ziel1", 23000);
    EXPECT_TRUE(reader.Read(1, source));
    const TSpeakerPassResult changed = SpeakerPass(rows, source, {}, 24000, true);
    EXPECT_TRUE(changed.placesChanged);
    EXPECT_EQ(row(rows, 4).Zeit, 17000);
    EXPECT_EQ(row(rows, 4).Pl, 1);
    EXPECT_EQ(row(rows, 1).Pl, 2);
    EXPECT_EQ(row(rows, 3).Pl, 4);
    EXPECT_EQ(row(rows, 1).Diff, 1000);
    EXPECT_EQ(row(rows, 4).SelTime, SelTimeChanged);
    EXPECT_TRUE(SpeakerCellHighlighted(row(rows, 4), TSpeakerCell::Name));
    EXPECT_TRUE(SpeakerCellHighlighted(row(rows, 4), TSpeakerCell::Place));
    EXPECT_FALSE(SpeakerCellHighlighted(row(rows, 4), TSpeakerCell::Other));
    EXPECT_FALSE(SpeakerCellHighlighted(row(rows, 1), TSpeakerCell::Name));
}

TEST_F(SpeakerTest, SplitPlacesIgnoreTheStatusAndANewTimeLightsItsCell)
{
    showPoints(1, {1, 2});
    setPunches(1, {{31, 5000}, {32, 9000}});
    setPunches(2, {{31, 5200}});
    setPunches(5, {{31, 4800}});
    const QList<TSpeakerPoint> points = LoadSpeakerControls(db, 1, 1);
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0], (TSpeakerPoint{31, "31 Posten 31", 1, 1}));

    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    std::vector<TSpeakerRow> rows = firstPass(reader, source, points, 20000);
    const struct
    {
        int id, place;
        const char *text;
    } cases[] = {
        {5, 1, "8:00 (1)"},   // gave up, yet leads at the point
        {1, 2, "+0:20 (2)"},
        {2, 3, "+0:40 (3)"},
        {3, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(row(rows, c.id).SIPl[0], c.place);
        EXPECT_EQ(SpeakerSplitText(row(rows, c.id), 1, MMMSS), c.text);
    }
    EXPECT_EQ(SpeakerSplitText(row(rows, 1), 2, MMMSS), "15:00 (1)");
    EXPECT_EQ(SpeakerSplitDiffText(row(rows, 1), 1, MMMSS), "+0:20");
    ApplySortOrder(rows, SortSplit1, 2);
    EXPECT_EQ(order(rows).mid(0, 3), (QList<int>{5, 1, 2}));
    // A choice for a point that is not chosen leaves the order.
    const QList<int> before = order(rows);
    ApplySortOrder(rows, SortSplit1 + 2, 2);
    EXPECT_EQ(order(rows), before);

    // P3 reaches the second point: that cell lights up, the place does not.
    setPunches(3, {{31, 5100}, {32, 8000}});
    ASSERT_TRUE(reader.Read(1, source));
    const TSpeakerPassResult result = SpeakerPass(rows, source, points, 20100, true);
    EXPECT_TRUE(result.splitsChanged);
    EXPECT_FALSE(result.placesChanged);
    const TSpeakerRow &p3 = row(rows, 3);
    EXPECT_EQ(p3.SelTime, 2 + 4);
    EXPECT_TRUE(SpeakerCellHighlighted(p3, TSpeakerCell::Split, 2));
    EXPECT_FALSE(SpeakerCellHighlighted(p3, TSpeakerCell::Split, 1));
    EXPECT_FALSE(SpeakerCellHighlighted(p3, TSpeakerCell::Place));
    EXPECT_EQ(p3.SIPl[1], 1);
    EXPECT_EQ(row(rows, 1).SIPl[1], 2);
    EXPECT_EQ(SpeakerSplitText(row(rows, 1), 2, MMMSS), "+1:40 (2)");
}

TEST_F(SpeakerTest, AtMostFivePointsAreShownAndOnlyThoseOfTheCourse)
{
    showPoints(1, {1, 2, 3, 4, 5, 6});
    // A point no longer in the course is passed over.
    add("SpKat", {{"IdNr", 99}, {"KatNr", 1}, {"TbNr", 1}, {"PNr", 9}, {"CodeNr", 99}, {"Show", true}});
    const QList<TSpeakerPoint> points = LoadSpeakerControls(db, 1, 1);
    QList<int> codes;
    for (const TSpeakerPoint &p : points)
        codes << p.CodeNr;
    EXPECT_EQ(codes, (QList<int>{31, 32, 33, 34, 35}));
    EXPECT_TRUE(LoadSpeakerControls(db, 2, 1).isEmpty());
    EXPECT_TRUE(LoadSpeakerControls(db, 0, 1).isEmpty());

    // Six points handed to the pass: the sixth has no place to go.
    setPunches(1, {{31, 100}, {32, 200}, {33, 300}, {34, 400}, {35, 500}, {36, 600}});
    QList<TSpeakerPoint> six = points;
    six.append({36, "36 Posten 36", 1, 6});
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    const std::vector<TSpeakerRow> rows = firstPass(reader, source, six, 20000);
    EXPECT_EQ(row(rows, 1).SIZeit[4], 500);
}

TEST_F(SpeakerTest, NoCategoryGivesAnEmptyListAndAReadOnlyWhenSomethingChanged)
{
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    EXPECT_TRUE(reader.Read(0, source));
    EXPECT_TRUE(source.Teiln.empty());
    EXPECT_TRUE(SpeakerRows(source).empty());

    EXPECT_TRUE(reader.Read(1, source));
    EXPECT_EQ(source.Teiln.size(), 6u);
    EXPECT_TRUE(source.HasCourse);
    EXPECT_EQ(source.Course.size(), 7u);
    EXPECT_FALSE(reader.Read(1, source)); // nothing changed: the source stays
    EXPECT_EQ(source.Teiln.size(), 6u);
    EXPECT_TRUE(reader.Read(2, source)); // another category
    EXPECT_EQ(source.Teiln.size(), 1u);
    EXPECT_FALSE(reader.Read(2, source));

    // A write by another workstation (another connection to the file).
    std::thread other([this] { setTeiln(7, "Ziel1", 1200); Database::release(db); });
    other.join();
    EXPECT_TRUE(reader.Read(2, source));
    EXPECT_EQ(source.Teiln[0].Ziel, 1200);
    // A write by this program's own connection.
    setTeiln(7, "Ziel1", 1300);
    EXPECT_TRUE(reader.Read(2, source));
    EXPECT_EQ(source.Teiln[0].Ziel, 1300);
    reader.Forget();
    EXPECT_TRUE(reader.Read(2, source));

    // A category without a course: no point has a time.
    add("Teiln", {{"IdNr", 8}, {"KatNr", 3}, {"Start1", 0}});
    setPunches(8, {{31, 500}});
    ASSERT_TRUE(reader.Read(3, source));
    EXPECT_FALSE(source.HasCourse);
    std::vector<TSpeakerRow> rows = SpeakerRows(source);
    SpeakerPass(rows, source, {{31, "31", 1, 1}}, 2000, true);
    EXPECT_EQ(rows[0].SIZeit[0], N);
}

// The places follow the times the list shows: a finisher whose stored run
// time is missing or differs is ranked by finish minus start at the first
// pass. A vacant place is nobody's row.
TEST_F(SpeakerTest, PlacesFollowTheShownTimesAndVacantPlacesAreLeftOut)
{
    add("Teiln", {{"IdNr", 10}, {"KatNr", 2}, {"StartNr", 110}, {"Start1", 0}, {"Ziel1", 1500}, {"Zeit1", 1500}});
    add("Teiln", {{"IdNr", 11}, {"KatNr", 2}, {"ClubNr", 0}, {"Name", "Vakant"}, {"Start1", 0}, {"Ziel1", 900}});
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    ASSERT_TRUE(reader.Read(2, source));
    std::vector<TSpeakerRow> rows = SpeakerRows(source);
    ASSERT_EQ(order(rows), (QList<int>{10, 7})); // 7 has a finish but no stored run time
    SpeakerPass(rows, source, {}, 20000, false);
    EXPECT_EQ(row(rows, 7).Zeit, 1000);
    EXPECT_EQ(row(rows, 7).Pl, 1);
    EXPECT_EQ(row(rows, 10).Pl, 2);
    EXPECT_EQ(row(rows, 10).Diff, 500);
}

TEST_F(SpeakerTest, SortChoices)
{
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    std::vector<TSpeakerRow> rows = firstPass(reader, source, {}, 20000);
    const struct
    {
        int choice;
        QList<int> ids;
    } cases[] = {
        {SortStart, {1, 2, 3, 5, 4, 6}},   // start, then start number
        {SortStartNr, {1, 2, 3, 4, 5, 6}},
        {SortZiel, {5, 1, 2, 3, 4, 6}},
        {SortZeit, {4, 1, 2, 3, 6, 5}},
    };
    for (const auto &c : cases) {
        ApplySortOrder(rows, c.choice, 0);
        EXPECT_EQ(order(rows), c.ids) << c.choice;
    }
    setTeiln(3, "Name", "aaron");
    setTeiln(1, "Name", "Zeller");
    reader.Read(1, source);
    rows = SpeakerRows(source);
    ApplySortOrder(rows, SortName, 0);
    EXPECT_EQ(order(rows).first(), 3); // without regard to case
    EXPECT_EQ(order(rows).last(), 1);
}

// ---------------------------------------------------------------- the choice of points

class SpeakerControlsTest : public SpeakerTest
{
protected:
    QStringList texts(const QList<TSpeakerControlItem> &items)
    {
        QStringList t;
        for (const TSpeakerControlItem &i : items)
            t << SpeakerControlItemText(i.TbNr, i.PNr, i.CodeNr, i.Bez);
        return t;
    }
    QList<bool> checks(const QList<TSpeakerControlItem> &items)
    {
        QList<bool> c;
        for (const TSpeakerControlItem &i : items)
            c << i.Checked;
        return c;
    }
    ScriptedMessages messages;
};

TEST_F(SpeakerControlsTest, ItemTextsReadBack)
{
    EXPECT_EQ(SpeakerControlItemText(1, 2, 31, "Brücke"), "   1   2  31 Brücke");
    const struct
    {
        const char *text;
        int tb, p, code;
    } cases[] = {
        {"   1   2  31 Brücke", 1, 2, 31},
        {"  10 120 999 x", 10, 120, 999},
        {"   a   2  31 x", -1, 2, 31},
        {"   1", 1, -1, -1},
    };
    for (const auto &c : cases) {
        int tb, p, code;
        ParseSpeakerControlItem(c.text, tb, p, code);
        EXPECT_EQ((QList<int>{tb, p, code}), (QList<int>{c.tb, c.p, c.code})) << c.text;
    }
}

TEST_F(SpeakerControlsTest, FiveAreAcceptedSixRefused)
{
    EXPECT_TRUE(CheckMax(0));
    EXPECT_TRUE(CheckMax(5));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(CheckMax(6));
    EXPECT_EQ(messages.texts(), QStringList{"Maximal dürfen 5 Zwischenzeiten angezeigt werden"});
}

TEST_F(SpeakerControlsTest, ASaveRewritesTheCategoryAndLeavesTheOthers)
{
    showPoints(2, {3});
    QList<TSpeakerControlItem> items = LoadSpeakerControlItems(db, 1, 1);
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[1], (TSpeakerControlItem{1, 2, 32, "Posten 32", false}));
    QList<bool> checked = checks(items);
    checked[0] = checked[2] = true;
    // A point that cannot be one (code 0) is not stored.
    QStringList itemTexts = texts(items);
    itemTexts << SpeakerControlItemText(1, 8, 0, "kein Code");
    checked << true;
    SaveControls(db, 1, itemTexts, checked);
    EXPECT_EQ(RowCount(db, "SpKat"), 1 + 7);
    items = LoadSpeakerControlItems(db, 1, 1);
    EXPECT_EQ(checks(items), (QList<bool>{true, false, true, false, false, false, false}));
    EXPECT_EQ(LoadSpeakerControls(db, 1, 1).size(), 2);
    // Other categories untouched; new records take the next free numbers.
    EXPECT_EQ(RowValue(db, "SpKat", "IdNr", 203, "KatNr").toInt(), 2);
    EXPECT_EQ(RowValue(db, "SpKat", "IdNr", 204, "KatNr").toInt(), 1);
    EXPECT_EQ(RowValue(db, "SpKat", "IdNr", 210, "Show").toBool(), false);

    // A point added to the course since shows unchecked.
    add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 8}, {"CodeNr", 37}, {"Bez", "Neu"}});
    items = LoadSpeakerControlItems(db, 1, 1);
    ASSERT_EQ(items.size(), 8);
    EXPECT_FALSE(items.last().Checked);

    // A category without a course lists nothing; OK deletes its records.
    showPoints(3, {1});
    EXPECT_TRUE(LoadSpeakerControlItems(db, 3, 1).isEmpty());
    SaveControls(db, 3, {}, {});
    Table spKat(db, "SpKat");
    spKat.open();
    spKat.setFilter({{"KatNr", 3}});
    EXPECT_TRUE(spKat.isEmpty());
}

// The category's runners and their punches alone, read anew at each pass:
// a runner who changes category between passes, a new runner with punches,
// punches of runners of other categories, on both engines.
class SpeakerEngines : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        db = m_db->name();
        Database &d = Database::open(db, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        AddRow(db, "Bahnen", {{"BahnNr", 1}});
        AddRow(db, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
        int p = 0;
        for (int code : {31, 32, 100})
            AddRow(db, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
        for (int k = 1; k <= 2; ++k)
            AddRow(db, "Kat", {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        // Runners 1 to 600 alternate between the categories, each with his punches.
        Transaction tx(db);
        Table teiln(db, "Teiln"), zeit(db, "TeilnZeit");
        teiln.open();
        zeit.open();
        for (int id = 1; id <= 600; ++id) {
            teiln.append();
            teiln.setValue("IdNr", id);
            teiln.setValue("KatNr", 1 + id % 2);
            teiln.setValue("StartNr", id);
            teiln.setValue("Start1", 0);
            teiln.post();
            zeit.append();
            zeit.setValue("TeilnIdNr", id);
            zeit.setValue("CodeNr1", 31);
            zeit.setValue("Zeit1", 1000 + id);
            zeit.setValue("CodeNr2", 32);
            zeit.setValue("Zeit2", 2000 + id);
            zeit.post();
        }
        tx.commit();
    }
    void TearDown() override
    {
        if (m_db)
            Database::closeAll(db);
        m_db.reset();
    }
    // Each runner of the category read, with the time of his punch at 32.
    static std::map<int, TWKZeit> runners(const TSpeakerSource &source)
    {
        std::map<int, TWKZeit> m;
        for (const TSpeakerTeiln &t : source.Teiln) {
            TWKZeit at32 = N;
            for (const TTeilnZeit &p : t.Punches)
                if (p.CodeNr == 32)
                    at32 = p.Zeit;
            m[t.IdNr] = at32;
        }
        return m;
    }
    static std::map<int, TWKZeit> expected(int kat, const std::map<int, int> &moved = {}, int extra = 0)
    {
        std::map<int, TWKZeit> m;
        for (int id = 1; id <= 600; ++id) {
            const auto it = moved.find(id);
            if ((it == moved.end() ? 1 + id % 2 : it->second) == kat)
                m[id] = 2000 + id;
        }
        if (extra)
            m[extra] = 2000 + extra;
        return m;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString db;
};

TEST_P(SpeakerEngines, OnlyTheCategorysRunnersWithTheirPunches)
{
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    ASSERT_TRUE(reader.Read(2, source));
    EXPECT_EQ(runners(source), expected(2));
    EXPECT_TRUE(source.HasCourse);

    // Runner 1 goes from category 2 to 1, runner 2 from 1 to 2.
    SetRowValues(db, "Teiln", "IdNr", 1, {{"KatNr", 1}});
    SetRowValues(db, "Teiln", "IdNr", 2, {{"KatNr", 2}});
    ASSERT_TRUE(reader.Read(2, source));
    EXPECT_EQ(runners(source), expected(2, {{1, 1}, {2, 2}}));
    ASSERT_TRUE(reader.Read(1, source));
    EXPECT_EQ(runners(source), expected(1, {{1, 1}, {2, 2}}));

    // A new runner of category 1 with his punches; one without any.
    AddRow(db, "Teiln", {{"IdNr", 601}, {"KatNr", 1}, {"StartNr", 601}, {"Start1", 0}});
    AddRow(db, "TeilnZeit", {{"TeilnIdNr", 601}, {"CodeNr1", 32}, {"Zeit1", 2601}});
    AddRow(db, "Teiln", {{"IdNr", 602}, {"KatNr", 1}, {"StartNr", 602}, {"Start1", 0}});
    ASSERT_TRUE(reader.Read(1, source));
    std::map<int, TWKZeit> want = expected(1, {{1, 1}, {2, 2}}, 601);
    want[602] = N;
    EXPECT_EQ(runners(source), want);
}

// The category's course as the tables hold it at each read, without the
// window closed: the category put on another course, then again after a
// refresh (Forget), a control of that course given another code.
TEST_P(SpeakerEngines, TheCategorysCourseAsTheTablesHoldItNow)
{
    const auto codes = [](const TSpeakerSource &source) {
        QList<int> c;
        for (const TBahnZeit &b : source.Course)
            c << b.CodeNr;
        return c;
    };
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    ASSERT_TRUE(reader.Read(1, source));
    EXPECT_EQ(codes(source), (QList<int>{31, 32, 100}));

    AddRow(db, "Bahnen", {{"BahnNr", 2}});
    AddRow(db, "BahnTeil", {{"BahnNr", 2}, {"TbNr", 1}});
    int p = 0;
    for (int code : {31, 33, 100})
        AddRow(db, "BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
    SetRowValues(db, "Kat", "KatNr", 1, {{"BahnNr1", 2}});
    ASSERT_TRUE(reader.Read(1, source));
    EXPECT_TRUE(source.HasCourse);
    EXPECT_EQ(codes(source), (QList<int>{31, 33, 100}));
    reader.Forget();
    ASSERT_TRUE(reader.Read(1, source));
    EXPECT_EQ(codes(source), (QList<int>{31, 33, 100}));

    {
        Table posten(db, "BahnPosten");
        posten.open();
        ASSERT_TRUE(posten.locate(QStringList{"BahnNr", "PNr"}, {2, 2}));
        posten.edit();
        posten.setValue("CodeNr", 34);
        posten.post();
    }
    ASSERT_TRUE(reader.Read(1, source));
    EXPECT_EQ(codes(source), (QList<int>{31, 34, 100}));
    // The other category still runs the first course.
    ASSERT_TRUE(reader.Read(2, source));
    EXPECT_EQ(codes(source), (QList<int>{31, 32, 100}));
}

// A punch committed by a transaction that began before another one's write
// and ends after it: the read between the two commits reads the other write,
// the next read the punch.
TEST_P(SpeakerEngines, APunchCommittedAfterALaterWriteIsReadAtTheNextRead)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "a file has one writer at a time: no commit overlaps another";
    TSpeakerReader reader(db, 1);
    TSpeakerSource source;
    ASSERT_TRUE(reader.Read(2, source));
    {
        HeldWrite punch(db, [&] { SetRowValues(db, "TeilnZeit", "TeilnIdNr", 1, {{"Zeit2", 2500}}); });
        ASSERT_TRUE(punch.ok());
        SetRowValues(db, "Teiln", "IdNr", 3, {{"Name", "Anders"}});
        EXPECT_TRUE(reader.Read(2, source));
        punch.commit();
        ASSERT_TRUE(punch.ok());
    }
    EXPECT_TRUE(reader.Read(2, source));
    std::map<int, TWKZeit> want = expected(2);
    want[1] = 2500;
    EXPECT_EQ(runners(source), want);
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeakerEngines, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

} // namespace
