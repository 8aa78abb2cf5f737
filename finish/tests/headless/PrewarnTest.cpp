// The pre-warning list on a competition file on disk: the watch time, the
// highlights of later passes, a corrected time, the code fields up to the
// first unset one, a participant passing the code twice, and the choice of
// timing points over all courses.
#include "finish/PrewarnList.h"

#include "core/tests/CompetitionFixture.h"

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

} // namespace
