// The time evaluation's work record on a competition file on disk: punches
// edited, inserted and deleted, the ascending check, and the save that
// writes TeilnZeit and Teiln together or not at all.
#include "core/tests/CompetitionFixture.h"
#include "finish/ResultList.h"
#include "finish/TimeEvaluation.h"
#include "finish/tests/headless/EngineCompetition.h"

#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "testing/TestServer.h"

#include <thread>

namespace {

constexpr TWKZeit N = WKZeitNone;
using Pairs = QList<std::pair<int, int>>;

class TimeEvaluationTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        addCourse(2, {{1, 31}, {1, 32}, {1, 31}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 3}, {"KatKurz", "M"}, {"BahnNr1", 1}, {"StartTyp1", 0}, {"StartZ11", 3000}});
        add("Kat", {{"KatNr", 4}, {"KatKurz", "O"}, {"BahnNr1", -1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 5}, {"KatKurz", "X"}, {"BahnNr1", 99}, {"StartTyp1", 1}});
    }
    void runner(int id, int kat, TWKZeit start, const std::vector<std::pair<int, TWKZeit>> &punches,
                int status = 0)
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"StartNr", id * 10}, {"Start1", start}, {"NCKen1", status}});
        if (!punches.empty())
            addPunches(id, punches);
    }
    int teiln(int id, const char *field) { return valueOf("Teiln", "IdNr", id, field).toInt(); }
    Pairs stored(int id)
    {
        Pairs list;
        for (int i = 1; i <= 50; ++i) {
            const QVariant code = valueOf("TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i));
            if (!code.isValid() || code.toInt() < 0)
                break;
            list.append({code.toInt(), valueOf("TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()});
        }
        return list;
    }
    static Pairs controls(const TTimeEvaluation &e)
    {
        Pairs list;
        for (const TBahnZeit &c : e.Record.Controls)
            list.append({c.CodeNr, c.Zeit});
        return list;
    }
    static Pairs extras(const TTimeEvaluation &e)
    {
        Pairs list;
        for (const TTeilnZeit &x : e.Record.Extras)
            list.append({x.CodeNr, x.Zeit});
        return list;
    }
};

} // namespace

// A punch inserted out of order takes its place, and every punch after it
// moves on: of two controls with one code the earlier punch has the first.
TEST_F(TimeEvaluationTest, AnInsertedPunchReassignsAllInTimeOrderAndTheSaveWritesThem)
{
    runner(1, 2, 6000, {{31, 9000}, {32, 8000}, {100, 9500}, {77, 8500}});
    TTimeEvaluation e(db, 1);
    ASSERT_TRUE(e.Load(1));
    EXPECT_TRUE(e.HasCourse);
    EXPECT_EQ(e.CourseName, "2 Bahn 2");
    EXPECT_EQ(controls(e), (Pairs{{31, 9000}, {32, 8000}, {31, N}, {100, 9500}}));
    EXPECT_EQ(extras(e), (Pairs{{77, 8500}}));
    EXPECT_EQ(e.Lines([](TWKZeit t) { return t == N ? QString() : QString::number(t); }),
              (QStringList{"31\t\t9000", "32\t\t8000", "31\t\t", "100\t\t9500", "77\t\t8500"}));
    EXPECT_FALSE(TimesAscending(e.Record, 6000));

    ASSERT_TRUE(e.InsertPunch(0, 7000));
    EXPECT_EQ(controls(e), (Pairs{{31, 7000}, {32, 8000}, {31, 9000}, {100, 9500}}));
    EXPECT_EQ(extras(e), (Pairs{{77, 8500}}));
    EXPECT_TRUE(TimesAscending(e.Record, 6000));

    e.Save(6000, 0);
    EXPECT_EQ(stored(1), (Pairs{{31, 7000}, {32, 8000}, {31, 9000}, {100, 9500}, {77, 8500}}));
    EXPECT_EQ(teiln(1, "Start1"), 6000);
    EXPECT_EQ(teiln(1, "Ziel1"), 9500);
    EXPECT_EQ(teiln(1, "Zeit1"), 3500);
    TResultListSettings s;
    TResultListBuilder results(db, s);
    results.Load();
    EXPECT_EQ(results.RankingTime(1), 3500);

    // Editing a control, deleting an extra; lines they do not work on change nothing.
    EXPECT_TRUE(e.EditControl(1, 8100));
    EXPECT_FALSE(e.EditControl(4, 8100));
    EXPECT_FALSE(e.DeleteExtra(3));
    EXPECT_FALSE(e.InsertPunch(4, 100));
    EXPECT_TRUE(e.DeleteExtra(4));
    EXPECT_FALSE(e.DeleteExtra(4));
    e.Save(6000, 0);
    EXPECT_EQ(stored(1), (Pairs{{31, 7000}, {32, 8100}, {31, 9000}, {100, 9500}}));
}

TEST_F(TimeEvaluationTest, TimesAreAscendingFromTheStartOn)
{
    struct Case
    {
        const char *name;
        TWKZeit start;
        std::vector<TWKZeit> times; // of course 1: 31, 32, 100
        bool ascending;
    };
    const std::vector<Case> cases = {
        {"FirstControlBeforeTheStart", 6000, {5990, 7000, 8000}, false},
        {"MissingFirstThenOneBeforeTheStart", 6000, {N, 5990, 8000}, true},
        {"EqualTimes", 6000, {6000, 7000, 7000}, true},
        {"NoStart", N, {5990, 7000, 8000}, true},
        {"ALaterControlEarlier", 6000, {7000, 6500, 8000}, false},
        {"MissingControlsCountAsLater", 6000, {7000, N, N}, true},
        {"AfterAMissingOneAnythingGoes", 6000, {8000, N, 7000}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTeilnZeitSatz r(1);
        const int codes[] = {31, 32, 100};
        for (int i = 0; i < 3; ++i) {
            r.Controls.AddControl(1, i + 1, codes[i]);
            r.Controls.back().Zeit = c.times[size_t(i)];
        }
        EXPECT_EQ(TimesAscending(r, c.start), c.ascending);
    }
    EXPECT_TRUE(TimesAscending(TTeilnZeitSatz(1), 6000)); // no controls
}

TEST_F(TimeEvaluationTest, StartStatusAndTheCourseThatIsNot)
{
    runner(1, 3, N, {{31, 4000}, {100, 9000}});                 // mass start 3000
    runner(2, 4, 6000, {{31, 7000}, {100, 9000}, {32, 8000}});  // no course
    runner(3, 5, 6000, {{31, 7000}, {100, 9000}});              // a course that is gone
    runner(4, 1, 6000, {{31, 7000}, {32, 8000}, {100, 9000}}, 7); // a status of the user

    TTimeEvaluation e(db, 1);
    ASSERT_TRUE(e.Load(1));
    EXPECT_TRUE(e.Mass);
    EXPECT_EQ(e.Start, 3000);
    e.Save(e.Start, 0);
    EXPECT_EQ(teiln(1, "Start1"), 3000);
    EXPECT_EQ(teiln(1, "Zeit1"), 6000);

    // Without course, or with one missing from Bahnen, every punch is an
    // extra punch; a save keeps them all and the latest is the finish.
    for (int id : {2, 3}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(e.Load(id));
        EXPECT_FALSE(e.HasCourse);
        EXPECT_EQ(e.CourseName, "");
        EXPECT_EQ(e.ControlCount(), 0);
        const Pairs before = extras(e);
        EXPECT_EQ(before.size(), id == 2 ? 3 : 2);
        e.Save(6000, 0);
        EXPECT_EQ(teiln(id, "Ziel1"), 9000);
        EXPECT_EQ(stored(id), before);
    }

    ASSERT_TRUE(e.Load(4));
    EXPECT_EQ(e.Status, 7);
    e.Save(6000, -1); // the list shows no status: the stored one stays
    EXPECT_EQ(teiln(4, "NCKen1"), 7);
    e.Save(6000, 3);
    EXPECT_EQ(teiln(4, "NCKen1"), 3);
    EXPECT_FALSE(e.Load(99));
}

TEST_F(TimeEvaluationTest, OfMoreThanFiftyPunchesTheCoursePunchesAreKeptFirst)
{
    std::vector<std::pair<int, TWKZeit>> punches;
    for (int i = 0; i < 47; ++i)
        punches.push_back({200 + i, 6100 + i});
    punches.push_back({31, 7000});
    punches.push_back({32, 8000});
    punches.push_back({100, 9000});
    runner(1, 1, 6000, punches);
    TTimeEvaluation e(db, 1);
    ASSERT_TRUE(e.Load(1));
    // Four more extras than the record may store.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(e.InsertPunch(0, 6050 + i));
    EXPECT_EQ(e.LineCount(), 3 + 51);
    e.Save(6000, 0);
    const Pairs s = stored(1);
    ASSERT_EQ(s.size(), 50);
    EXPECT_EQ(s.mid(0, 3), (Pairs{{31, 6050}, {32, 8000}, {100, 9000}}));
    EXPECT_EQ(e.LineCount(), 50);
}

TEST_F(TimeEvaluationTest, AFailedSaveWritesNothing)
{
    runner(1, 1, 6000, {{31, 7000}, {32, 8000}, {100, 9000}});
    TTimeEvaluation e(db, 1);
    ASSERT_TRUE(e.Load(1));
    ASSERT_TRUE(e.EditControl(2, 9900));
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    EXPECT_ANY_THROW(e.Save(6000, 0));
    EXPECT_EQ(stored(1), (Pairs{{31, 7000}, {32, 8000}, {100, 9000}}));
    EXPECT_EQ(teiln(1, "NCKen1"), 0);
}

TEST_F(TimeEvaluationTest, TheTimeListsMeasureTheirColumns)
{
    struct Case
    {
        const char *name;
        int width, length, extra;
        QList<int> steps, edges;
    };
    const std::vector<Case> cases = {
        // u = 2.5: each half goes to its even neighbour (2, 10, 2, 12).
        {"PunchListHalvesToEven", 30, 5, 7, {1, 4, 1, 0}, {2, 12, 14, 26}},
        {"TimeListSSMMSS", 310, 9, 22, {2, 4, 1, 12, 1, 0}, {20, 60, 70, 190, 200, 290}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeitListEdges(c.width, c.length, c.extra, c.steps), c.edges);
    }
    EXPECT_EQ(ZeitInputLength(MMMSS), 8);
    EXPECT_EQ(ZeitInputLength(SSMMSS), 9);
    EXPECT_EQ(ZeitInputLength(MMM), 5);
    EXPECT_EQ(ZeitInputLength(SSMM), 5);
    EXPECT_EQ(ZeitInputLength(MMMSSZ), 10);
    EXPECT_EQ(ZeitInputLength(SSMMSSZ), 11);
    EXPECT_EQ(ZeitLineKind("31\tPosten\t", false), TZeitLineKind::NoTime);
    EXPECT_EQ(ZeitLineKind("77\t\t1:20:00", true), TZeitLineKind::Extra);
    EXPECT_EQ(ZeitLineKind("31\tPosten\t1:20:00", false), TZeitLineKind::Normal);
}

// A card or a time stored at another workstation while the office corrects
// the participant is kept by the office's save.
TEST_F(TimeEvaluationTest, APunchStoredMeanwhileElsewhereIsKept)
{
    runner(1, 1, 6000, {{31, 7000}, {32, 8000}});
    TTimeEvaluation e(db, 1);
    ASSERT_TRUE(e.Load(1));
    ASSERT_TRUE(e.EditControl(0, 7100));
    {
        // Another workstation: the finish and a second time at 32.
        Table t(db, "TeilnZeit");
        t.open();
        ASSERT_TRUE(t.locate("TeilnIdNr", 1));
        t.edit();
        t.setValue("CodeNr3", 100);
        t.setValue("Zeit3", 9000);
        t.setValue("CodeNr4", 32);
        t.setValue("Zeit4", 8500);
        t.post();
    }
    e.Save(6000, 0);
    EXPECT_EQ(stored(1), (Pairs{{31, 7100}, {32, 8000}, {100, 9000}, {32, 8500}}));
    EXPECT_EQ(teiln(1, "Ziel1"), 9000);
    // Saved again without a change elsewhere: nothing is added twice.
    e.Save(6000, 0);
    EXPECT_EQ(stored(1), (Pairs{{31, 7100}, {32, 8000}, {100, 9000}, {32, 8500}}));
}

// A save keeps a finish the punches did not give when they give none (an
// imported one, one of unknown source), as the recalculation of the times
// does; a finish the punches give is theirs, and one they gave goes with
// them. On a file and on the server.
class TimeEvaluationFinish : public EngineCompetition {};

TEST_P(TimeEvaluationFinish, TheSaveKeepsAFinishThePunchesDidNotGiveWhenTheyGiveNone)
{
    struct Case
    {
        const char *name;
        int source;   // where the stored finish 9500 came from
        std::vector<std::pair<int, TWKZeit>> punches;
        TWKZeit finish;
        int sourceAfter;
    };
    const std::vector<Case> cases = {
        {"ImportedWithoutPunches", ZielQuelle::Import, {}, 9500, ZielQuelle::Import},
        {"UnknownWithoutPunches", ZielQuelle::Unbekannt, {}, 9500, ZielQuelle::Unbekannt},
        {"ImportedPunchesWithoutFinish", ZielQuelle::Import, {{31, 7000}, {32, 8000}}, 9500, ZielQuelle::Import},
        {"ImportedPunchesWithFinish", ZielQuelle::Import, {{31, 7000}, {32, 8000}, {100, 9000}}, 9000,
         ZielQuelle::Stempel},
        {"OfPunchesThatNoLongerGiveIt", ZielQuelle::Stempel, {{31, 7000}}, N, ZielQuelle::Stempel},
    };
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    for (const auto &[pnr, code] : std::vector<std::pair<int, int>>{{1, 31}, {2, 32}, {3, 100}})
        AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", pnr}, {"CodeNr", code}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        AddRow(name, "Teiln",
               {{"IdNr", id}, {"KatNr", 1}, {"StartNr", id}, {"Start1", 6000}, {"Ziel1", 9500}, {"Zeit1", 3500},
                {ZielQuelle::Field(1), c.source}});
        if (!c.punches.empty())
            AddPunches(name, id, c.punches);
        TTimeEvaluation e(name, 1);
        ASSERT_TRUE(e.Load(id));
        e.Save(e.Start, 3);   // the status changed, nothing else
        const auto stored = [&](const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); };
        EXPECT_EQ(stored("Ziel1"), c.finish);
        EXPECT_EQ(stored("ZielQuelle1"), c.sourceAfter);
        EXPECT_EQ(stored("Zeit1"), SubWKZeit(c.finish, 6000));
        EXPECT_EQ(stored("NCKen1"), 3);
        EXPECT_EQ(e.Ziel, c.finish);
    }
}

// Another workstation changes the participant while the office reviews
// him: the save is refused in words that say what to do, nothing of it is
// written, and the save asked for again stores the office's times over his
// record as it is now, the other's change kept.
TEST_P(TimeEvaluationFinish, ASaveAfterAnotherWorkstationsChangeIsRefusedInWordsAndTheNextStoresIt)
{
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    for (const auto &[pnr, code] : std::vector<std::pair<int, int>>{{1, 31}, {2, 32}, {3, 100}})
        AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", pnr}, {"CodeNr", code}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    AddRow(name, "Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 1}, {"Start1", 6000}, {"Ziel1", 9000},
                           {"Zeit1", 3000}, {ZielQuelle::Field(1), ZielQuelle::Stempel}});
    AddPunches(name, 1, {{31, 7000}, {32, 8000}, {100, 9000}});
    const auto stored = [&](const char *field) { return RowValue(name, "Teiln", "IdNr", 1, field).toInt(); };

    TTimeEvaluation e(name, 1);
    ASSERT_TRUE(e.Load(1));
    ASSERT_TRUE(e.EditControl(2, 9900));
    // On a connection of its own, as another workstation writes.
    std::thread other([&] {
        EXPECT_TRUE(SetRowValues(name, "Teiln", "IdNr", 1, {{"Num1", 7}}));
        Database::release(name);
    });
    other.join();

    QString text;
    try {
        e.Save(e.Start, 3);
        ADD_FAILURE() << "the save went over the other workstation's change unseen";
    } catch (const std::exception &error) {
        text = TTimeEvaluation::SaveFailureText(error);
    }
    EXPECT_EQ(text.toStdString(), "Die Zeiten wurden nicht gespeichert. Inzwischen von einer anderen Arbeitsstation "
                                  "geändert – nochmals versuchen (Datei: Teilnehmer)");
    EXPECT_EQ(stored("Ziel1"), 9000);
    EXPECT_EQ(stored("NCKen1"), 0);
    EXPECT_EQ(RowValue(name, "TeilnZeit", "TeilnIdNr", 1, "Zeit3").toInt(), 9000);

    e.Save(e.Start, 3);
    EXPECT_EQ(stored("Ziel1"), 9900);
    EXPECT_EQ(stored("Zeit1"), 3900);
    EXPECT_EQ(stored("NCKen1"), 3);
    EXPECT_EQ(stored("Num1"), 7);
    EXPECT_EQ(RowValue(name, "TeilnZeit", "TeilnIdNr", 1, "Zeit3").toInt(), 9900);
}

INSTANTIATE_TEST_SUITE_P(Engines, TimeEvaluationFinish, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });
