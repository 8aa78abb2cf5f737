// The pre-warning list on a competition file on disk: the watch time, the
// highlights of later passes, a corrected time, the code fields up to the
// first unset one, a participant passing the code twice, and the choice of
// timing points over all courses. On both engines: the source kept between
// passes and brought up to date from the changes since gives what a whole
// read gives, change by change.
#include "finish/PrewarnList.h"

#include "core/tests/CompetitionFixture.h"
#include "testing/HeldWrite.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <functional>

namespace {

constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit Now = 40000;
constexpr int Watch = 30; // minutes: the window opens at Now - 18000

class PrewarnTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Code 31 is "A" on course 1 and "B" on course 2; course 2 passes it twice.
        course(1, {{31, "A"}, {100, "Ziel"}});
        course(2, {{31, "B"}, {32, "Brücke"}, {31, "B"}, {100, "Ziel"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
        for (int id = 1; id <= 6; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", id <= 3 ? 1 : 2}, {"StartNr", 10 + id},
                          {"Name", QString("Name%1").arg(id)}, {"Start1", 1000 * id}});
    }
    void course(int nr, const std::vector<std::pair<int, QString>> &points)
    {
        add("Bahnen", {{"BahnNr", nr}});
        add("BahnTeil", {{"BahnNr", nr}, {"TbNr", 1}});
        int p = 0;
        for (const auto &[code, bez] : points)
            add("BahnPosten", {{"BahnNr", nr}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", bez}});
    }
    void setPunches(int id, const std::map<QString, QVariant> &fields)
    {
        {
            Table t(db, "TeilnZeit");
            t.open();
            if (t.locate("TeilnIdNr", id))
                t.deleteRecord();
        }
        std::map<QString, QVariant> v = fields;
        v["TeilnIdNr"] = id;
        add("TeilnZeit", v);
    }
    void TearDown() override
    {
        m_reader.reset(); // its tables close before the file does
        CompetitionFixture::TearDown();
    }
    TPrewarnReader &reader()
    {
        if (!m_reader)
            m_reader = std::make_unique<TPrewarnReader>(db, 1);
        return *m_reader;
    }
    void pass(TWKZeit now, bool highlight)
    {
        reader().Read(31, source);
        PrewarnPass(rows, source, 31, now, Watch, highlight);
    }
    QList<QList<int>> listed() const // IdNr, PNr, time at the point, highlight
    {
        QList<QList<int>> l;
        for (const TPrewarnRow &r : rows)
            l.append({r.IdNr, r.PNr, r.SIZiel, r.SelTime});
        return l;
    }

    std::unique_ptr<TPrewarnReader> m_reader;
    TPrewarnSource source;
    std::vector<TPrewarnRow> rows;
};

TEST_F(PrewarnTest, TheWatchTimeAndTheHighlightsOfLaterPasses)
{
    setPunches(1, {{"CodeNr1", 31}, {"Zeit1", Now - 18000}});   // exactly at the window's start
    setPunches(2, {{"CodeNr1", 31}, {"Zeit1", Now - 18600}});   // 31 minutes ago
    setPunches(3, {{"CodeNr1", 100}, {"Zeit1", Now - 100}});    // another code
    pass(Now, false);
    EXPECT_EQ(listed(), (QList<QList<int>>{{1, 1, Now - 18000, -1}}));
    const TPrewarnRow &r = rows.front();
    EXPECT_EQ(r.SIZeit, Now - 18000 - 1000);
    EXPECT_EQ(r.Bez, "A");
    EXPECT_EQ(r.StartNr, 11);
    EXPECT_EQ(r.KatNr, 1);

    // A later arrival is highlighted; the first row stays as it was.
    setPunches(4, {{"CodeNr1", 31}, {"Zeit1", Now - 50}});
    pass(Now, true);
    EXPECT_EQ(listed(), (QList<QList<int>>{{1, 1, Now - 18000, -1}, {4, 1, Now - 50, 0}}));
    EXPECT_EQ(rows.back().Bez, "B");

    // A minute later the first one has left the watch time.
    pass(Now + 600, true);
    EXPECT_EQ(listed(), (QList<QList<int>>{{4, 1, Now - 50, 0}}));
}

TEST_F(PrewarnTest, ACorrectedTimeGivesOneRowWithTheNewTimeHighlighted)
{
    setPunches(1, {{"CodeNr1", 31}, {"Zeit1", Now - 300}});
    pass(Now, false);
    setPunches(1, {{"CodeNr1", 31}, {"Zeit1", Now - 200}});
    pass(Now, true);
    EXPECT_EQ(listed(), (QList<QList<int>>{{1, 1, Now - 200, 0}}));
    EXPECT_EQ(rows.front().SIZeit, Now - 200 - 1000);
}

TEST_F(PrewarnTest, OnlyTheCodeFieldsBeforeTheFirstUnsetOneCount)
{
    // Code 31 after an unset field: the record does not hold it.
    setPunches(1, {{"CodeNr1", 100}, {"Zeit1", Now - 10}, {"CodeNr3", 31}, {"Zeit3", Now - 20}});
    // Passing code 31 twice on course 2: two rows, at positions 1 and 3.
    setPunches(5, {{"CodeNr1", 31}, {"Zeit1", Now - 900}, {"CodeNr2", 32}, {"Zeit2", Now - 600},
                   {"CodeNr3", 31}, {"Zeit3", Now - 300}});
    // A record without its participant is passed over, as is a vacant place.
    setPunches(77, {{"CodeNr1", 31}, {"Zeit1", Now - 5}});
    add("Teiln", {{"IdNr", 8}, {"KatNr", 1}, {"ClubNr", 0}, {"Start1", 0}});
    setPunches(8, {{"CodeNr1", 31}, {"Zeit1", Now - 5}});
    pass(Now, false);
    EXPECT_EQ(listed(), (QList<QList<int>>{{5, 1, Now - 900, -1}, {5, 3, Now - 300, -1}}));
    // A marked row is hidden, as is a row without a time.
    rows.front().Sel = true;
    EXPECT_FALSE(PrewarnRowShown(rows.front()));
    EXPECT_TRUE(PrewarnRowShown(rows.back()));
    EXPECT_FALSE(PrewarnRowShown(TPrewarnRow{}));
}

TEST_F(PrewarnTest, OnlyChangedDatabasesAreReadAgain)
{
    setPunches(1, {{"CodeNr1", 31}, {"Zeit1", Now - 300}});
    EXPECT_TRUE(reader().Read(31, source));
    EXPECT_EQ(source.Records.size(), 1u);
    EXPECT_FALSE(reader().Read(31, source));
    EXPECT_EQ(source.Records.size(), 1u);
    EXPECT_TRUE(reader().Read(100, source)); // another point
    EXPECT_TRUE(source.Records.empty());
    setPunches(2, {{"CodeNr1", 31}, {"Zeit1", Now - 200}});
    EXPECT_TRUE(reader().Read(31, source));
    EXPECT_EQ(source.Records.size(), 2u);
}

TEST_F(PrewarnTest, OneChoicePerCodeWithItsNamesJoined)
{
    const QList<TPrewarnPoint> points = PrewarnPoints(db);
    EXPECT_EQ(points, (QList<TPrewarnPoint>{{100, "100 Ziel"}, {31, "31 A; B"}, {32, "32 Brücke"}}));
    // A name the entry already contains is not joined again.
    EXPECT_EQ(PrewarnPoints(QList<TCoursePointName>{{31, "Turm"}, {31, "Tur"}, {31, "See"}}),
              (QList<TPrewarnPoint>{{31, "31 Turm; See"}}));
    EXPECT_TRUE(PrewarnPoints(QList<TCoursePointName>{}).isEmpty());
}

// The source a reader keeps and brings up to date, against a whole read by a
// new reader after each change: the rows of a first pass over each are the
// same (participant, point, times, name, category, point name).
class PrewarnKept : public ::testing::TestWithParam<Engine>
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
        // Code 31 is the first control of course 1 and the second of course 2.
        course(1, {{31, "A"}, {100, "Ziel"}});
        course(2, {{32, "Brücke"}, {31, "B"}, {100, "Ziel"}});
        course(3, {{33, "C"}, {31, "D"}, {100, "Ziel"}});
        AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        AddRow(db, "Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
        for (int id = 1; id <= 4; ++id) {
            AddRow(db, "Teiln", {{"IdNr", id}, {"KatNr", id <= 2 ? 1 : 2}, {"StartNr", 10 + id},
                                 {"Name", QString("Name%1").arg(id)}, {"Start1", 1000 * id}});
            setPunches(id, {{31, Now - 100 * id}, {32, Now - 50 * id}, {100, Now - 10 * id}});
        }
    }
    void TearDown() override
    {
        reader.reset();
        if (m_db)
            Database::closeAll(db);
        m_db.reset();
    }
    void course(int nr, const std::vector<std::pair<int, QString>> &points)
    {
        AddRow(db, "Bahnen", {{"BahnNr", nr}});
        AddRow(db, "BahnTeil", {{"BahnNr", nr}, {"TbNr", 1}});
        int p = 0;
        for (const auto &[code, bez] : points)
            AddRow(db, "BahnPosten", {{"BahnNr", nr}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", bez}});
    }
    // The participant's punches: his record written anew, or made.
    void setPunches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs)
    {
        Table t(db, "TeilnZeit");
        t.open();
        if (t.locate("TeilnIdNr", id))
            t.edit();
        else
            t.append();
        t.setValue("TeilnIdNr", id);
        for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i) {
            const bool set = i <= int(pairs.size());
            t.setValue(QString("CodeNr%1").arg(i), set ? pairs[size_t(i - 1)].first : -1);
            t.setValue(QString("Zeit%1").arg(i), set ? pairs[size_t(i - 1)].second : WKZeitNone);
        }
        t.post();
    }
    void setControl(int bahnNr, int pNr, const std::map<QString, QVariant> &values)
    {
        Table t(db, "BahnPosten");
        t.open();
        ASSERT_TRUE(t.locate(QStringList{"BahnNr", "PNr"}, {bahnNr, pNr}));
        t.edit();
        for (const auto &[field, v] : values)
            t.setValue(field, v);
        t.post();
    }
    void remove(const QString &table, const QString &key, int value)
    {
        Table t(db, table);
        t.open();
        ASSERT_TRUE(t.locate(key, value));
        t.deleteRecord();
    }
    static QStringList listed(const TPrewarnSource &source)
    {
        std::vector<TPrewarnRow> rows;
        PrewarnPass(rows, source, 31, Now, Watch, false);
        QStringList l;
        for (const TPrewarnRow &r : rows)
            l << QString("%1 %2/%3 %4 %5 %6 K%7 %8 S%9")
                     .arg(r.IdNr)
                     .arg(r.TbNr)
                     .arg(r.PNr)
                     .arg(r.SIZiel)
                     .arg(r.SIZeit)
                     .arg(r.Name)
                     .arg(r.KatNr)
                     .arg(r.Bez)
                     .arg(r.StartNr);
        return l;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString db;
    std::unique_ptr<TPrewarnReader> reader;
};

TEST_P(PrewarnKept, TheSourceBroughtUpToDateIsTheOneReadWhole)
{
    const struct
    {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"a punch corrected", [&] { setPunches(1, {{31, Now - 30}, {32, Now - 20}}); }},
        {"a new runner with punches",
         [&] {
             AddRow(db, "Teiln", {{"IdNr", 5}, {"KatNr", 2}, {"StartNr", 15}, {"Name", "Neu"}, {"Start1", 700}});
             setPunches(5, {{32, Now - 400}, {31, Now - 300}});
         }},
        {"a runner changes category", [&] { SetRowValues(db, "Teiln", "IdNr", 2, {{"KatNr", 2}}); }},
        {"a runner renamed and his start moved",
         [&] { SetRowValues(db, "Teiln", "IdNr", 3, {{"Name", "Anders"}, {"Start1", 1500}, {"StartNr", 33}}); }},
        {"punches that no longer hold the code", [&] { setPunches(4, {{32, Now - 60}, {100, Now - 10}}); }},
        {"punches that hold the code again", [&] { setPunches(4, {{32, Now - 60}, {31, Now - 55}}); }},
        {"a record before its runner", [&] { setPunches(6, {{31, Now - 700}}); }},
        {"the runner after his record",
         [&] { AddRow(db, "Teiln", {{"IdNr", 6}, {"KatNr", 1}, {"StartNr", 16}, {"Name", "Spät"}, {"Start1", 0}}); }},
        {"a runner becomes a vacant place", [&] { SetRowValues(db, "Teiln", "IdNr", 5, {{"ClubNr", 0}}); }},
        {"a record deleted", [&] { remove("TeilnZeit", "TeilnIdNr", 1); }},
        {"a runner deleted", [&] { remove("Teiln", "IdNr", 6); }},
        {"a category's course changed", [&] { SetRowValues(db, "Kat", "KatNr", 1, {{"BahnNr1", 3}}); }},
        {"a runner's category changed back", [&] { SetRowValues(db, "Teiln", "IdNr", 2, {{"KatNr", 1}}); }},
        {"a control given the code", [&] { setControl(3, 1, {{"CodeNr", 31}}); }},
        {"a control given another code", [&] { setControl(2, 2, {{"CodeNr", 35}}); }},
        {"a control renamed", [&] { setControl(3, 2, {{"Bez", "Dach"}}); }},
        {"a control with the code added", [&] {
             AddRow(db, "BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", 4}, {"CodeNr", 31}, {"Bez", "E"}});
         }},
        {"a control renamed and a category's course changed", [&] {
             setControl(3, 2, {{"Bez", "Turm"}});
             SetRowValues(db, "Kat", "KatNr", 2, {{"BahnNr1", 3}});
         }},
    };
    reader = std::make_unique<TPrewarnReader>(db, 1);
    TPrewarnSource kept;
    ASSERT_TRUE(reader->Read(31, kept));
    EXPECT_EQ(listed(kept).size(), 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(reader->Read(31, kept));
        TPrewarnReader fresh(db, 1);
        TPrewarnSource whole;
        ASSERT_TRUE(fresh.Read(31, whole));
        EXPECT_EQ(listed(kept), listed(whole));
        // Nothing changed since (on a server, others' commits move the stamp).
        if (GetParam() == Engine::Sqlite) {
            EXPECT_FALSE(reader->Read(31, kept));
        }
    }
}

// A punch committed by a transaction that began before another one's write
// and ends after it: the pass between the two commits reads the other write,
// the next pass the punch.
TEST_P(PrewarnKept, APunchCommittedAfterALaterWriteIsReadAtTheNextPass)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "a file has one writer at a time: no commit overlaps another";
    reader = std::make_unique<TPrewarnReader>(db, 1);
    TPrewarnSource kept;
    ASSERT_TRUE(reader->Read(31, kept));
    {
        HeldWrite punch(db, [&] { setPunches(1, {{31, Now - 30}, {32, Now - 20}}); });
        ASSERT_TRUE(punch.ok());
        SetRowValues(db, "Teiln", "IdNr", 3, {{"Name", "Anders"}});
        EXPECT_TRUE(reader->Read(31, kept));
        punch.commit();
        ASSERT_TRUE(punch.ok());
    }
    EXPECT_TRUE(reader->Read(31, kept));
    TPrewarnReader fresh(db, 1);
    TPrewarnSource whole;
    ASSERT_TRUE(fresh.Read(31, whole));
    EXPECT_EQ(listed(kept), listed(whole));
    EXPECT_TRUE(listed(kept).contains(QString("1 1/1 %1 %2 Name1 K1 A S11").arg(Now - 30).arg(Now - 30 - 1000)));
}

INSTANTIATE_TEST_SUITE_P(Engines, PrewarnKept, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

} // namespace
