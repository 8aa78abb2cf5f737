#include "core/ArchivCatMap.h"
#include "core/CourseInfo.h"
#include "core/PXWKZeiten.h"
#include "core/Placings.h"
#include "core/TimeTexts.h"
#include "core/TeilnZeitSatz.h"
#include "core/ZielQuelle.h"
#include "core/tests/CompetitionFixture.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"
#include "testing/WriteRace.h"

#include <functional>



namespace {
constexpr TWKZeit N = WKZeitNone;

class TimesFixture : public CompetitionFixture
{
protected:
    void addKat(int katNr, int bahnNr, TWKZeit startZ1 = N, int startTyp = 1)
    {
        add("Kat", {{"KatNr", katNr}, {"KatKurz", QString("K%1").arg(katNr)}, {"KatLang", QString("Kat %1").arg(katNr)},
                    {"BahnNr1", bahnNr}, {"StartZ11", startZ1}, {"StartTyp1", startTyp}});
    }
    void addTeiln(int id, int katNr, const std::map<QString, QVariant> &more = {})
    {
        std::map<QString, QVariant> v{{"IdNr", id}, {"KatNr", katNr}, {"Name", QString("T%1").arg(id)}};
        v.insert(more.begin(), more.end());
        add("Teiln", v);
    }
    int teilnInt(int id, const QString &field) { return valueOf("Teiln", "IdNr", id, field).toInt(); }
};

} // namespace

TEST_F(TimesFixture, TimeRecordLoadsAssignsAndSavesInOrder)
{
    addCourse(1, {{1, 31}, {1, 32}, {1, 31}});
    addPunches(5, {{31, 100}, {45, 150}, {32, 200}, {31, 300}, {31, 400}});
    Table teilnZeit(db, "TeilnZeit"), bahnPosten(db, "BahnPosten"), bahnTeil(db, "BahnTeil"), bahnen(db, "Bahnen");
    bahnPosten.setIndexName("PNr");
    bahnTeil.setIndexName("TbNr");
    for (Table *t : {&teilnZeit, &bahnPosten, &bahnTeil, &bahnen})
        t->open();

    TTeilnZeitSatz s;
    ASSERT_TRUE(s.Load(5, teilnZeit, bahnPosten, bahnTeil, bahnen, 1));
    EXPECT_TRUE(s.HasPunches);
    EXPECT_EQ(s.PartCount, 1);
    ASSERT_EQ(s.Controls.size(), 3u);
    EXPECT_EQ(s.Controls[0].Zeit, 100);
    EXPECT_EQ(s.Controls[1].Zeit, 200);
    EXPECT_EQ(s.Controls[2].Zeit, 300);
    ASSERT_EQ(s.Extras.size(), 2u);

    s.Save(teilnZeit);
    teilnZeit.refresh();
    ASSERT_TRUE(teilnZeit.locate("TeilnIdNr", 5));
    const std::vector<std::pair<int, int>> expected = {{31, 100}, {32, 200}, {31, 300}, {45, 150}, {31, 400}, {-1, N}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(teilnZeit.fieldByName(QString("CodeNr%1").arg(i + 1)).asInteger(), expected[i].first) << i;
        EXPECT_EQ(teilnZeit.fieldByName(QString("Zeit%1").arg(i + 1)).asInteger(), expected[i].second) << i;
    }
    EXPECT_EQ(teilnZeit.fieldByName("CodeNr50").asInteger(), -1);
    EXPECT_EQ(teilnZeit.fieldByName("Zeit50").asInteger(), N);

    // Assigned again from the pairs it saved, on the course already loaded,
    // extras appended to the list before: the same as a whole load.
    TTeilnZeitSatz again = s;
    again.AppendExtraPunches();
    again.ReloadPunches(s.PairsToSave());
    TTeilnZeitSatz whole;
    ASSERT_TRUE(whole.Load(5, teilnZeit, bahnPosten, bahnTeil, bahnen, 1));
    const auto listed = [](const TTeilnZeitSatz &t) {
        std::vector<std::array<int, 5>> out;
        for (const auto &c : t.Controls)
            out.push_back({c.TbNr, c.PNr, c.CodeNr, c.Zeit, c.LegZeit});
        for (const auto &e : t.Extras)
            out.push_back({-2, -2, e.CodeNr, e.Zeit, 0});
        return out;
    };
    EXPECT_EQ(listed(again), listed(whole));
    EXPECT_EQ(again.PartCount, whole.PartCount);
    EXPECT_EQ(again.TeilnIdNr, 5);

    // A new participant gets its own record; loading and saving again keeps one record each.
    TTeilnZeitSatz other(6);
    other.Extras.AddZeit(31, 700);
    other.Save(teilnZeit);
    ASSERT_TRUE(s.Load(5, teilnZeit, bahnPosten, bahnTeil, bahnen, 1));
    s.Save(teilnZeit);
    teilnZeit.refresh();
    EXPECT_EQ(teilnZeit.recordCount(), 2);

    // Without a course every punch stays an extra.
    EXPECT_FALSE(s.Load(5, teilnZeit, bahnPosten, bahnTeil, bahnen, 0));
    EXPECT_EQ(s.Extras.size(), 5u);
    EXPECT_TRUE(s.Controls.empty());
    // An unknown course fails the whole load.
    EXPECT_FALSE(s.Load(5, teilnZeit, bahnPosten, bahnTeil, bahnen, 9));
    EXPECT_TRUE(s.Extras.empty());
}

// A course read for a store only (the view not kept) has the parts and
// controls a course read that keeps the view has, and leaves the course
// tables' views as they were; a course written meanwhile is read as it now is.
TEST_F(TimesFixture, ACourseReadWithoutItsViewIsTheSameCourse)
{
    addCourse(1, {{1, 31}, {1, 32}, {2, 33}, {2, 31}, {3, 99}});
    addCourse(2, {{1, 40}, {1, 41}});
    Table bahnPosten(db, "BahnPosten"), bahnTeil(db, "BahnTeil"), bahnen(db, "Bahnen");
    bahnPosten.setIndexName("PNr");
    bahnTeil.setIndexName("TbNr");
    for (Table *t : {&bahnPosten, &bahnTeil, &bahnen})
        t->open();
    const auto controlsOf = [](const TTeilnZeitSatz &s) {
        std::vector<std::array<int, 3>> out;
        for (const auto &c : s.Controls)
            out.push_back({c.TbNr, c.PNr, c.CodeNr});
        return out;
    };
    for (const int course : {1, 2, 1}) {
        SCOPED_TRACE(course);
        TTeilnZeitSatz kept, plain;
        plain.KeepCourseView = false;
        bahnPosten.setFilter({FilterCondition{"CodeNr", 41}});
        ASSERT_TRUE(plain.LoadCourse(course, bahnen, bahnPosten, bahnTeil));
        EXPECT_EQ(bahnPosten.recordCount(), 1);
        EXPECT_EQ(bahnTeil.recordCount(), 4);
        ASSERT_TRUE(kept.LoadCourse(course, bahnen, bahnPosten, bahnTeil));
        EXPECT_EQ(plain.PartCount, kept.PartCount);
        EXPECT_EQ(controlsOf(plain), controlsOf(kept));
        bahnTeil.clearFilter();
    }
    add("BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", 3}, {"CodeNr", 42}});
    TTeilnZeitSatz plain;
    plain.KeepCourseView = false;
    ASSERT_TRUE(plain.LoadCourse(2, bahnen, bahnPosten, bahnTeil));
    EXPECT_EQ(controlsOf(plain), (std::vector<std::array<int, 3>>{{1, 1, 40}, {1, 2, 41}, {1, 3, 42}}));
    EXPECT_FALSE(plain.LoadCourse(9, bahnen, bahnPosten, bahnTeil));
}

TEST_F(TimesFixture, GetStartTimeFromCourseOrCategory)
{
    struct Case
    {
        const char *name;
        TWKZeit courseStart;   // N: no course start
        int courseType;
        bool withCourse;
        TWKZeit katStart;
        int katType;
        TWKZeit expected;
        bool mass;
    };
    const TWKZeit own = 612000;
    const std::vector<Case> cases = {
        {"course mass start", 600000, 0, true, 500000, 0, 600000, true},
        {"course individual start", 600000, 1, true, 500000, 0, own, false},
        {"course without first start: category mass start", N, 0, true, 600000, 0, 600000, true},
        {"no course, individual start", N, 0, false, 600000, 1, own, false},
        {"no first start anywhere", N, 0, true, N, 0, own, false},
    };
    int katNr = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int bahnNr = c.withCourse ? katNr : -1;
        if (c.withCourse)
            addCourse(bahnNr, {{1, 31}}, c.courseStart, c.courseType);
        addKat(katNr, bahnNr, c.katStart, c.katType);
        addTeiln(katNr, katNr, {{"Start1", own}});
        Table teiln(db, "Teiln"), bahnen(db, "Bahnen"), kat(db, "Kat");
        for (Table *t : {&teiln, &bahnen, &kat})
            t->open();
        ASSERT_TRUE(teiln.locate("IdNr", katNr));
        kat.last();
        const Bookmark katPos = kat.bookmark();
        bool mass = false;
        EXPECT_EQ(GetStartTime(teiln, bahnen, mass, 1, kat), c.expected);
        EXPECT_EQ(mass, c.mass);
        EXPECT_EQ(kat.bookmark(), katPos);
        ++katNr;
    }
    Table teiln(db, "Teiln"), bahnen(db, "Bahnen"), kat(db, "Kat");
    for (Table *t : {&teiln, &bahnen, &kat})
        t->open();
    teiln.edit();
    teiln.setValue("KatNr", 77);   // no such category
    bool mass = false;
    EXPECT_EQ(GetStartTime(teiln, bahnen, mass, 1, kat), N);
    EXPECT_TRUE(mass);
    teiln.cancel();
}

TEST_F(TimesFixture, RecalcTimesFromPunches)
{
    addCourse(1, {{1, 31}, {1, 32}});
    addKat(1, 1, 360000, 0);   // mass start
    addTeiln(1, 1);
    addPunches(1, {{31, 361000}, {32, 362000}});
    // An imported finish without stored punches stays as it is.
    addTeiln(2, 1, {{"Ziel1", 370000}, {"Zeit1", 10000}, {"Start1", 360000}});
    // Without a course nothing is computed.
    addKat(2, -1, 360000, 0);
    addTeiln(3, 2, {{"Ziel1", 380000}});

    ScriptedMessages messages;
    EXPECT_EQ(RecalcTimes(db, 1), 1);
    EXPECT_EQ(teilnInt(1, "Start1"), 360000);
    EXPECT_EQ(teilnInt(1, "Ziel1"), 362000);
    EXPECT_EQ(teilnInt(1, "Zeit1"), 2000);
    EXPECT_EQ(teilnInt(2, "Ziel1"), 370000);
    EXPECT_EQ(teilnInt(2, "Zeit1"), 10000);
    EXPECT_EQ(teilnInt(3, "Ziel1"), 380000);
    EXPECT_EQ(RecalcTimes(db, 0), 0);   // nothing changed since
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The punches decide the finish when they hold the course's last control;
// when they do not, a finish set another way (typed, imported with the
// participants, the record edited) stays and the run time follows it, also
// when it is the time of a control punched on the way. A finish the punches
// gave on the course as it was goes once the runner's course no longer ends
// in the control they hold.
TEST_F(TimesFixture, RecalcTimesKeepsAFinishThePunchesDoNotHold)
{
    // Every runner has a category and a course of his own (both numbered as
    // him), the course 31, 32, 100 with a mass start at 0; categories and
    // courses from 100 on are there to be moved to.
    const auto setControl = [this](int bahnNr, int pNr, int code) {
        Table t(db, "BahnPosten");
        t.open();
        ASSERT_TRUE(t.locate(QStringList{"BahnNr", "PNr"}, {bahnNr, pNr}));
        t.edit();
        t.setValue("CodeNr", code);
        t.post();
    };
    addCourse(100, {{1, 31}, {1, 32}, {1, 101}});
    addKat(100, 100, 0, 0);
    const std::vector<std::pair<int, TWKZeit>> card = {{31, 5000}, {32, 9000}, {100, 18000}};
    const struct
    {
        const char *name;
        std::vector<std::pair<int, TWKZeit>> punches;
        TWKZeit storedFinish;
        std::function<void(int id)> change; // after a first run
        TWKZeit finish, runTime;
        int storedSource = ZielQuelle::Unbekannt; // where the stored finish came from
    } cases[] = {
        {"finish edited, last control not punched", {{31, 5000}, {32, 9000}}, 19000, {}, 19000, 19000},
        {"imported finish, no control punched", {{45, 700}}, 21000, {}, 21000, 21000, ZielQuelle::Import},
        {"the punched finish beats the stored one", card, 19000, {}, 18000, 18000},
        {"no finish anywhere", {{31, 5000}, {32, 9000}}, N, {}, N, N},
        {"a reserved value is no finish", {{31, 5000}}, 36000005, {}, N, N},
        {"a hand finish at the last control's time, the finish unit missed him", {{31, 5000}, {32, 9000}}, 9000, {},
         9000, 9000},
        {"the finish punch of a card read before the category had a course", {{31, 5000}, {32, 9000}, {99, 18000}},
         18000, {}, N, N, ZielQuelle::Stempel},
        {"the course's controls replaced: it ends in another control", card, N,
         [&](int id) {
             setControl(id, 3, 101);
             setControl(id, 2, 33);
         },
         N, N},
        {"the runner moved to a category on another course", card, N,
         [this](int id) { SetRowValues(db, "Teiln", "IdNr", id, {{"KatNr", 100}}); }, N, N},
        {"a control added after the finish control", card, N,
         [this](int id) { add("BahnPosten", {{"BahnNr", id}, {"TbNr", 1}, {"PNr", 4}, {"CodeNr", 101}}); }, N, N},
        {"the course's last code edited", card, N, [&](int id) { setControl(id, 3, 101); }, N, N},
        {"the category put on another course", card, N,
         [this](int id) { SetRowValues(db, "Kat", "KatNr", id, {{"BahnNr1", 100}}); }, N, N},
    };
    int id = 0;
    for (const auto &c : cases) {
        ++id;
        addCourse(id, {{1, 31}, {1, 32}, {1, 100}});
        addKat(id, id, 0, 0);
        addTeiln(id, id, {{"Ziel1", c.storedFinish}, {"Zeit1", 1}, {"ZielQuelle1", c.storedSource}});
        addPunches(id, c.punches);
    }
    ScriptedMessages messages;
    EXPECT_EQ(RecalcTimes(db, 1), id);
    id = 0;
    for (const auto &c : cases) {
        ++id;
        if (!c.change)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teilnInt(id, "Ziel1"), 18000); // the card's finish
        c.change(id);
    }
    RecalcTimes(db, 1);
    id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        EXPECT_EQ(teilnInt(id, "Ziel1"), c.finish);
        EXPECT_EQ(teilnInt(id, "Zeit1"), c.runTime);
        EXPECT_EQ(teilnInt(id, "Start1"), 0);
    }
    EXPECT_EQ(RecalcTimes(db, 1), 0); // the kept finish is stable
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A finish goes or stays by where it came from, not by the codes of the
// punches, on both engines. Runner 1 runs 31, 32, 100; runner 2 runs 31, 32,
// 200, the only course that ends in 200; course 9 ends in 32 (mass starts at
// 0). A finish the punches gave goes when they no longer give it, also when
// no course ends in its code any more; one that came another way stays, also
// when it is the time of a control that ends another course.
class FinishSourceEngines : public ::testing::TestWithParam<Engine>
{
protected:
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(db.name(), table, values); }
    void addCourse(int bahnNr, const std::vector<int> &codes)
    {
        add("Bahnen", {{"BahnNr", bahnNr}, {"StartZ11", 0}, {"StartTyp1", 0}});
        add("BahnTeil", {{"BahnNr", bahnNr}, {"TbNr", 1}});
        int pNr = 0;
        for (int code : codes)
            add("BahnPosten", {{"BahnNr", bahnNr}, {"TbNr", 1}, {"PNr", ++pNr}, {"CodeNr", code}});
        add("Kat", {{"KatNr", bahnNr}, {"KatKurz", QString("K%1").arg(bahnNr)}, {"BahnNr1", bahnNr},
                    {"StartZ11", 0}, {"StartTyp1", 0}});
    }
    void addPunches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs) { AddPunches(db.name(), id, pairs); }
    int teilnInt(int id, const QString &field)
    {
        Table t(db.name(), "Teiln");
        t.open();
        return t.locate("IdNr", id) ? t.fieldByName(field).asInteger() : -99;
    }

    TestDatabase db{GetParam()};
    ScriptedMessages messages;
};

TEST_P(FinishSourceEngines, AStoredFinishGoesOrStaysByWhereItCameFrom)
{
    PX_REQUIRE_DATABASE(db);
    for (const TableDef &def : CompetitionTableDefs())
        Database::open(db.name(), true).createTable(def, 0);
    addCourse(1, {31, 32, 100});
    addCourse(2, {31, 32, 200});
    addCourse(9, {31, 32});
    const struct
    {
        const char *name;
        int id, katNr;
        std::vector<std::pair<int, TWKZeit>> punches;
        TWKZeit storedFinish;
        int storedSource;
        TWKZeit first, last; // the finish after the first run, and after course 2 ends in 201
    } cases[] = {
        {"typed as the last control's time, its code ends another course", 1, 1, {{31, 5000}, {32, 9000}}, 9000,
         ZielQuelle::Unbekannt, 9000, 9000},
        {"imported as the last control's time, its code ends another course", 2, 1, {{31, 5000}, {32, 9100}}, 9100,
         ZielQuelle::Import, 9100, 9100},
        {"punched on course 2, whose end code then ends no course", 3, 2, {{31, 5000}, {32, 9000}, {200, 18000}}, N,
         ZielQuelle::Unbekannt, 18000, N},
        {"typed on course 2 before the course changed", 4, 2, {{31, 5000}, {32, 9000}}, 17000, ZielQuelle::Unbekannt,
         17000, 17000},
    };
    for (const auto &c : cases) {
        add("Teiln", {{"IdNr", c.id}, {"KatNr", c.katNr}, {"Name", QString("T%1").arg(c.id)}, {"Ziel1", c.storedFinish},
                      {"ZielQuelle1", c.storedSource}});
        addPunches(c.id, c.punches);
    }
    RecalcTimes(db.name(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teilnInt(c.id, "Ziel1"), c.first);
        EXPECT_EQ(teilnInt(c.id, "Zeit1"), c.first);
    }
    ASSERT_TRUE(SetRowValues(db.name(), "BahnPosten", "CodeNr", 200, {{"CodeNr", 201}}));
    RecalcTimes(db.name(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teilnInt(c.id, "Ziel1"), c.last);
        EXPECT_EQ(teilnInt(c.id, "Zeit1"), c.last);
    }
    EXPECT_EQ(RecalcTimes(db.name(), 1), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, FinishSourceEngines, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

// Another workstation stores a card again (new punches, new finish) just
// before the run takes its write lock: the run computes from those punches
// and does not put the old finish back.
TEST_F(TimesFixture, RecalcTimesComputesFromPunchesStoredBeforeItsWriteLock)
{
    addCourse(1, {{1, 31}, {1, 32}});
    addKat(1, 1, 360000, 0);
    addTeiln(1, 1, {{"Start1", 360000}, {"Ziel1", 362000}, {"Zeit1", 2000}});
    addPunches(1, {{31, 361000}, {32, 362000}});

    WriteBeforeWriteLock other(db, "UPDATE TeilnZeit SET Zeit2 = 363000 WHERE TeilnIdNr = 1; "
                                   "UPDATE Teiln SET Ziel1 = 363000, Zeit1 = 3000 WHERE IdNr = 1");
    ASSERT_TRUE(other.opened());

    ScriptedMessages messages;
    RecalcTimes(db, 1);
    ASSERT_TRUE(other.written());
    EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", 1, "Zeit2").toInt(), 363000);
    EXPECT_EQ(teilnInt(1, "Ziel1"), 363000);
    EXPECT_EQ(teilnInt(1, "Zeit1"), 3000);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(TimesFixture, CalcPlacingsWithTiesStatusesAndUnranked)
{
    addKat(1, -1);
    struct Row
    {
        int id;
        TWKZeit zeit;
        int ncKen;
        bool akKen;
        int place;
    };
    const std::vector<Row> rows = {
        {1, 3000, 0, false, 1},
        {2, 3100, 0, false, 3},
        {3, 3000, 0, false, 1},
        {4, N, 0, false, 0},             // no time
        {5, 2000, 2, false, 0},          // gave up
        {6, 1000, 0, true, 0},           // out of competition
        {7, 36000000, 0, false, 0},      // 1000 hours is no run time to rank
    };
    for (const Row &r : rows)
        addTeiln(r.id, 1, {{"Zeit1", r.zeit}, {"NCKen1", r.ncKen}, {"AKKen1", r.akKen}});
    addKat(2, -1);
    addTeiln(8, 2, {{"Zeit1", 5000}});

    Table kat(db, "Kat"), teiln(db, "Teiln");
    teiln.setIndexName("Name");
    kat.open();
    teiln.open();
    teiln.setFilter({{"KatNr", 1}});
    ASSERT_TRUE(teiln.locate("IdNr", 3));

    ScriptedMessages messages;
    EXPECT_EQ(CalcPlacings(kat, teiln, 1), 8);   // every Pl starts at -1
    for (const Row &r : rows)
        EXPECT_EQ(teilnInt(r.id, "Pl1"), r.place) << r.id;
    EXPECT_EQ(teilnInt(8, "Pl1"), 1);
    // The caller's table is where it was, and sees the places.
    EXPECT_EQ(teiln.indexName(), "Name");
    EXPECT_EQ(teiln.filter().size(), 1);
    EXPECT_EQ(teiln.fieldByName("IdNr").asInteger(), 3);
    EXPECT_EQ(teiln.fieldByName("Pl1").asInteger(), 1);

    EXPECT_EQ(CalcPlacings(kat, teiln, 1), 0);   // all places right: nothing written
}

// All categories are placed in one write: a failure in a later category
// leaves the places of the earlier ones as they were, and nothing is counted.
TEST_F(TimesFixture, CalcPlacingsFailureTakesBackEveryPlace)
{
    addKat(1, -1);
    addTeiln(1, 1, {{"Zeit1", 3000}});
    addTeiln(2, 1, {{"Zeit1", 3100}});
    addKat(2, -1);
    addTeiln(3, 2, {{"Zeit1", 5000}});
    // The engine refuses the place of the last participant.
    Database::open(db).exec("CREATE TRIGGER RefusePlace BEFORE UPDATE OF Pl1 ON Teiln WHEN NEW.IdNr = 3 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Table kat(db, "Kat"), teiln(db, "Teiln");
    kat.open();
    teiln.open();
    ScriptedMessages messages;
    EXPECT_EQ(CalcPlacings(kat, teiln, 1), 0);
    EXPECT_EQ(messages.texts().size(), 1);
    for (int id : {1, 2, 3})
        EXPECT_EQ(teilnInt(id, "Pl1"), -1) << id;
}

TEST_F(TimesFixture, CourseHelpers)
{
    addCourse(4, {{1, 31}, {2, 32}});
    {
        Table bahnTeil(db, "BahnTeil");
        bahnTeil.open();
        for (bahnTeil.first(); !bahnTeil.eof(); bahnTeil.next()) {
            bahnTeil.edit();
            const bool first = bahnTeil.fieldByName("TbNr").asInteger() == 1;
            bahnTeil.setValue("BahnHm", first ? -1 : 120);
            bahnTeil.setValue("BahnKm", first ? 2.5 : -1.0);
            bahnTeil.post();
        }
    }
    addCourse(5, {{1, 33}});
    Table bahnTeil(db, "BahnTeil"), bahnen(db, "Bahnen");
    bahnTeil.open();
    bahnen.open();
    bahnTeil.setFilter({{"BahnNr", 5}});
    int climb = -5;
    double length = -5;
    SumCourseLength(4, bahnTeil, climb, length);
    EXPECT_EQ(climb, 120);
    EXPECT_DOUBLE_EQ(length, 2.5);
    EXPECT_EQ(bahnTeil.recordCount(), 1);   // the caller's filter is back

    bahnen.last();
    EXPECT_EQ(CourseNameByNr(4, bahnen), "Bahn 4");
    EXPECT_EQ(bahnen.fieldByName("BahnNr").asInteger(), 5);
    EXPECT_EQ(CourseNameByNr(9, bahnen), "???");
    EXPECT_EQ(CourseNameByNr(-1, bahnen), QString());

    EXPECT_EQ(StartTypeText(0), "Massenstart");
    EXPECT_EQ(StartTypeText(258), "Doppelstart");   // the low byte counts
    EXPECT_EQ(StartTypeText(3), QString());
    EXPECT_TRUE(FinishInputErrorText(52).startsWith("***"));
    EXPECT_EQ(FinishInputErrorText(1), "*** Startnummer unbekannt");
    EXPECT_EQ(FinishInputErrorText(0), QString());
    EXPECT_EQ(FinishInputErrorText(6), QString());
}

TEST_F(TimesFixture, CollectTeilnOfCourse)
{
    addCourse(1, {{1, 31}});
    addCourse(2, {{1, 32}});
    addKat(1, 1);
    addKat(2, 2);
    addKat(3, 1);
    addTeiln(10, 1);
    addTeiln(11, 2);
    addTeiln(12, 3);
    addTeiln(13, 1);
    Table bahnen(db, "Bahnen"), kat(db, "Kat"), teiln(db, "Teiln");
    for (Table *t : {&bahnen, &kat, &teiln})
        t->open();
    ASSERT_TRUE(bahnen.locate("BahnNr", 1));
    QList<qint32> ids{99};
    CollectTeilnOfCourse(bahnen, kat, teiln, ids, 1);
    EXPECT_EQ(ids, (QList<qint32>{10, 13, 12}));
}

TEST_F(TimesFixture, ArchiveCategoryMapInWKCfg)
{
    TableDef mapDef;
    mapDef.name = "CatMap";
    mapDef.integer("ArKatNr").str("ArKatKurz", 6).integer("KatNr").str("KatKurz", 6);
    TableDef arKatDef;
    arKatDef.name = "ArKatMem";
    arKatDef.integer("KatNr").str("KatKurz", 6);
    Table map, arKat, kat(db, "Kat");
    map.setMemoryTable(mapDef);
    arKat.setMemoryTable(arKatDef);
    map.open();
    arKat.open();
    for (auto [nr, kurz] : std::vector<std::pair<int, const char *>>{{100, "H21"}, {101, "D21"}, {102, "H35"}}) {
        arKat.append();
        arKat.setValue("KatNr", nr);
        arKat.setValue("KatKurz", kurz);
        arKat.post();
    }
    addKat(7, -1);
    kat.open();

    const QString cfg = m_dir.filePath("WK.CFG");
    writeFileBytes(cfg, "[Event]\r\nName=Test\r\n[AltClasses]\r\n999=3\r\n");
    FillArchiveCatMap(map, arKat);
    ASSERT_EQ(map.recordCount(), 3);
    map.first();
    map.edit();
    map.setValue("KatNr", 7);
    map.post();
    SaveArchiveCatMap(map, cfg);
    const IniFile ini(cfg);
    EXPECT_EQ(ini.ReadSection("AltClasses"), QStringList{"100"});
    EXPECT_EQ(ini.ReadString("Event", "Name", ""), "Test");

    map.close();
    map.open();
    FillArchiveCatMap(map, arKat);
    LoadArchiveCatMap(map, kat, cfg);
    map.first();
    EXPECT_EQ(map.fieldByName("KatNr").asInteger(), 7);
    EXPECT_EQ(map.fieldByName("KatKurz").asString(), "K7");
    map.next();
    EXPECT_EQ(map.fieldByName("KatNr").asInteger(), -1);
}
