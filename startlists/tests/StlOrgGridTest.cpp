// The start organisation grid without a screen: slot labels, time rows,
// overlaps, closing up ("Anpassen"), the report order and the overlap list.
#include "startlists/StlOrgGrid.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Kurz and Lang get the same text. box is the channel; type 0 is a mass start, 1 individual and 2
// a double start, as the case names below use them.
TStlOrg unit(int nr, const QString &kurz, int box, TWKZeit first, TWKZeit interval, int type, int vakant)
{
    TStlOrg u;
    u.Nr = nr;
    u.Kurz = u.Lang = kurz;
    u.Startbox = box;
    u.StartZ1 = first;
    u.StartInt = interval;
    u.StartTyp = type;
    u.Vakant = vakant;
    return u;
}

// The map is captured by value so the closure outlives the caller's temporary. Numbers not in the
// map count 0 entries.
std::function<int(int)> counts(std::map<int, int> m)
{
    return [m](int nr) {
        const auto it = m.find(nr);
        return it == m.end() ? 0 : it->second;
    };
}

// A leading space plus the text padded, or cut, to width - 1, so every label is exactly 15
// characters.
QString label(const QString &text, int width = 15) { return QStringLiteral(" ") + text.leftJustified(width - 1, ' ', true); }

// The cell texts of a channel by row time.
std::map<TWKZeit, QString> column(const TOrgGrid &g, int channel)
{
    std::map<TWKZeit, QString> m;
    // Row 0 is skipped, and so are cells without text; the rest are keyed by their row time.
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cell(channel, r).text.isEmpty())
            m[g.RowTime(r)] = g.Cell(channel, r).text;
    return m;
}

} // namespace

TEST(OrgGrid, SlotLabelsByStartType)
{
    struct Case
    {
        const char *name;
        TStlOrg unit;
        int entries;
        std::map<TWKZeit, QString> cells;
    };
    const std::vector<Case> cases = {
        {"individual 3 + 1 vacant in channel 2", unit(1, "H21", 2, 0, 600, 1, 1), 3,
         {{0, label("H21   1")}, {600, label("H21   2")}, {1200, label("H21   3")}, {1800, label("H21   4")}}},
        {"double start with 5 slots", unit(2, "D21", 2, 0, 600, 2, 0), 5,
         {{0, label("D21   1/2")}, {600, label("D21   3/4")}, {1200, label("D21   5/6")}}},
        {"mass start with 10 entries", unit(3, "M", 2, 1200, 0, 0, 0), 10, {{1200, label("M   *")}}},
        {"no slot still shows one", unit(4, "E", 2, 600, 600, 1, 0), 0, {{600, label("E   1")}}},
        {"vacancies not set count as none", unit(5, "F", 2, 0, 600, 1, -1), 1, {{0, label("F   1")}}},
        {"a long name is cut", unit(6, "Herren-Senioren", 2, 0, 600, 1, 0), 1, {{0, label("Herren-Senioren   1")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOrgGrid g;
        g.Rebuild({c.unit}, counts({{c.unit.Nr, c.entries}}));
        EXPECT_EQ(g.ColCount(), 3); // widened to channel 2
        EXPECT_EQ(column(g, 2), c.cells);
        for (const auto &[time, text] : c.cells) {
            EXPECT_EQ(text.size(), 15);
            EXPECT_EQ(g.Cell(2, g.FindTimeRow(time)).keys, std::vector<int>{c.unit.Nr});
            EXPECT_EQ(g.Cell(2, g.FindTimeRow(time)).color, 0); // blue, the channel's first colour
        }
        EXPECT_FALSE(g.HasOverlap(2));
        EXPECT_TRUE(g.Side().empty());
    }
}

// Unit A has one slot at 900 and unit B one at 3000. Rows come at each 600 step from 0 to 3000,
// with 900 (1:30) slotted between 600 and 1200.
TEST(OrgGrid, RowsAreSortedFullMinutesAndOffMinutes)
{
    TOrgGrid g;
    g.Rebuild({unit(1, "A", 1, 900, 600, 1, 0), unit(2, "B", 1, 3000, 600, 1, 0)}, counts({{1, 1}, {2, 1}}));
    std::vector<TWKZeit> times;
    for (int r = 1; r < g.RowCount(); ++r)
        times.push_back(g.RowTime(r));
    // 1:30 sits between 1:00 and 2:00; every minute up to the last row, none after.
    EXPECT_EQ(times, (std::vector<TWKZeit>{0, 600, 900, 1200, 1800, 2400, 3000}));
}

// H21 covers 0, 600 and 1200 on channel 1 and D21 starts there at 600, so only that row clashes.
// H35 has channel 2 to itself.
TEST(OrgGrid, OverlapsAreFoundWithBothNames)
{
    TOrgGrid g;
    const std::vector<TStlOrg> units = {unit(1, "H21", 1, 0, 600, 1, 0), unit(2, "D21", 1, 600, 600, 1, 0),
                                        unit(3, "H35", 2, 0, 600, 1, 0)};
    const auto n = counts({{1, 3}, {2, 1}, {3, 2}});
    g.Rebuild(units, n);
    EXPECT_TRUE(g.HasOverlap(1));
    EXPECT_FALSE(g.HasOverlap(2));
    const int row = g.FindTimeRow(600);
    EXPECT_EQ(g.Cell(1, row).keys, (std::vector<int>{1, 2}));
    EXPECT_EQ(g.Cell(1, row).color, 1); // the second category of the channel: red
    EXPECT_EQ(g.FirstKey(1, row), 1);
    const std::vector<TOrgOverlap> overlaps = OrgOverlaps(g);
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0].channel, 1);
    EXPECT_EQ(overlaps[0].time, 600);
    // The overlap entry names both units, separated by three spaces.
    EXPECT_EQ(overlaps[0].names, QStringLiteral("H21   D21"));

    // Moving D21 away and drawing channel 1 again clears the overlap.
    std::vector<TStlOrg> moved = units;
    moved[1].Startbox = 3;
    // RedrawChannel repaints channel 1 from the moved list, without D21. PaintUnit then draws D21
    // in channel 3, which widens the grid to four columns.
    g.RedrawChannel(1, moved, n);
    g.PaintUnit(moved[1], 1);
    EXPECT_FALSE(g.HasOverlap(1));
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.FirstKey(3, row), 2);
}

TEST(OrgGrid, SideListAndEmptyGrid)
{
    TOrgGrid g;
    EXPECT_TRUE(g.IsOrgEmpty());
    // Unit 7 has no channel and no first start; unit 3 has channel 0. Both wait in the side list,
    // and the grid stays empty.
    g.Rebuild({unit(7, "H21", -1, WKZeitNone, WKZeitNone, 0, -1), unit(3, "D21", 0, 600, 600, 1, 0)}, counts({}));
    EXPECT_TRUE(g.IsOrgEmpty());
    ASSERT_EQ(g.Side().size(), 2u);
    EXPECT_EQ(g.Side()[0].text, QStringLiteral(" H21"));
    EXPECT_EQ(g.Side()[1].key, 3); // a first start without channel waits too
    // After removing unit 7 the side list shifts, so unit 3 moves to index 0.
    g.RemoveSide(7);
    EXPECT_EQ(g.SideIndex(7), -1);
    EXPECT_EQ(g.SideIndex(3), 0);
}

TEST(OrgGrid, ChannelColoursCycleThroughThirteen)
{
    TOrgGrid g;
    g.AddChannels(3);
    EXPECT_EQ(g.ColCount(), 4);
    std::vector<int> seen;
    // Fourteen draws on one channel: colours 0 to 12, then 0 again.
    for (int i = 0; i < 14; ++i)
        seen.push_back(g.NextChannelColor(3));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[12], 12);
    EXPECT_EQ(seen[13], 0);
    EXPECT_EQ(OrgChannelRgb(0), 0x0000FFu);
    EXPECT_EQ(OrgChannelRgb(12), 0x008080u);
}

TEST(OrgAdjust, ClosesUpEachChannelAndPhase)
{
    struct Case
    {
        const char *name;
        std::vector<TStlOrg> units;
        std::map<int, int> entries;
        std::vector<std::pair<int, TWKZeit>> expected;
    };
    // Channel 1: A (600) moves to 0. B's first start 900 is 300 off the 600 grid, so it keeps that
    // phase and moves to 300.
    const std::vector<Case> cases = {
        {"first starts 600 and 900 become 0 and 300",
         {unit(1, "A", 1, 600, 600, 1, 0), unit(2, "B", 1, 900, 600, 1, 0)}, {{1, 3}, {2, 3}},
         {{1, 0}, {2, 300}}},
        {"same phase: back to back", {unit(1, "A", 1, 600, 600, 1, 0), unit(2, "B", 1, 1200, 600, 1, 0)},
         {{1, 3}, {2, 3}}, {{1, 0}, {2, 1800}}},
        {"order of the present first starts, not numbers",
         {unit(1, "A", 1, 6000, 600, 1, 1), unit(2, "B", 1, 600, 600, 1, 0)}, {{1, 1}, {2, 2}},
         {{2, 0}, {1, 1200}}},
        {"double start counts start times", {unit(1, "A", 1, 0, 600, 2, 0), unit(2, "B", 1, 0, 600, 1, 0)},
         {{1, 5}, {2, 1}}, {{1, 0}, {2, 1800}}},
        {"channels apart", {unit(1, "A", 2, 1200, 600, 1, 0), unit(2, "B", 1, 1200, 600, 1, 0)},
         {{1, 3}, {2, 3}}, {{2, 0}, {1, 0}}},
        {"mass starts and unset intervals keep theirs",
         {unit(1, "M", 1, 1200, 0, 0, 0), unit(2, "N", 1, 1800, WKZeitNone, 1, 0),
          unit(3, "X", 1, WKZeitNone, 600, 1, 0)},
         {{1, 10}}, {}},
        {"no slot counts as one", {unit(1, "A", 1, 600, 600, 1, 0), unit(2, "B", 1, 1200, 600, 1, 0)}, {},
         {{1, 0}, {2, 600}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, TWKZeit>> got;
        for (const TOrgNewStart &s : AdjustFirstStarts(c.units, counts(c.entries)))
            got.emplace_back(s.key, s.firstStart);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(OrgReport, OrderAndLastStart)
{
    const std::vector<TStlOrg> units = {unit(1, "A", 2, 600, 600, 1, 0), unit(2, "B", 1, 1200, 600, 1, 0),
                                        unit(3, "C", 1, 900, 600, 1, 0), unit(4, "M", 1, 600, 0, 0, 0),
                                        unit(5, "N", 1, WKZeitNone, 600, 1, 0)};
    // Unit 5 has no first start and is not listed.
    const std::map<int, int> places = {{1, 1}, {2, 2}, {3, 1}, {4, 1}};
    // Channel 1: phase 0 (B at 1200), phase 300 (C), the mass start's phase is its first start 600.
    EXPECT_EQ(OrgReportOrder(units, [&](int nr) { return places.count(nr) ? places.at(nr) : -1; }),
              (std::vector<int>{2, 3, 4, 1}));

    struct Case
    {
        const char *name;
        TStlOrg unit;
        int entries;
        TWKZeit last;
    };
    const std::vector<Case> cases = {
        {"individual", unit(1, "A", 1, 600, 600, 1, 1), 3, 600 + 3 * 600},
        {"double start 5 slots: the third time", unit(1, "A", 1, 0, 600, 2, 0), 5, 1200},
        {"mass start", unit(1, "A", 1, 600, 0, 0, 0), 9, 600},
        {"no slot", unit(1, "A", 1, 600, 600, 1, 0), 0, 600},
        {"vacancies not set", unit(1, "A", 1, 600, 600, 1, -1), 4, 600},
        {"no interval", unit(1, "A", 1, 600, WKZeitNone, 1, 0), 4, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrgLastStart(c.unit, c.entries), c.last);
    }
}
