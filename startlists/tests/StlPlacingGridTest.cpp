// The placing grid of the draw windows without a screen: where participants
// land, the grid states, the drop rules, the rows written back, and the
// writing itself on a real competition folder.
#include "startlists/StlPlacingGrid.h"

#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr TWKZeit T0 = 36000; // an hour after the zero time
constexpr TWKZeit I = 600;

// Builds unit 1 from its first start, interval, start type, vacant places and first start number.
// The cases use type 0 with interval 0 for a mass start, 1 for an individual start and 2 for a
// double start, and a first number of -1 for none.
TStlOrg org(TWKZeit interval, int type, int vakant = 0, int startNr1 = -1, TWKZeit first = T0)
{
    TStlOrg o;
    o.Nr = 1;
    o.StartZ1 = first;
    o.StartInt = interval;
    o.StartTyp = type;
    o.Vakant = vakant;
    o.StartNr1 = startNr1;
    return o;
}

// Builds a participant of category 1. A start number of -1 and a finish of WKZeitNone stand for
// none, and name and club read "N<id>" and "C<club>" so rows can be matched by text.
TPlaceTeiln p(qint32 id, TWKZeit start, qint32 stno = -1, TWKZeit ziel = WKZeitNone, qint32 club = 1)
{
    TPlaceTeiln t;
    t.t.IdNr = id;
    t.t.KatNr = 1;
    t.t.ClubNr = club;
    t.t.Start = start;
    t.t.StartNr = stno;
    t.t.Ziel = ziel;
    t.name = QString("N%1").arg(id);
    t.club = QString("C%1").arg(club);
    return t;
}

// The grid as "row:id" for the participants, "row:-" for a free slot, with
// a bar between the slot rows and the unplaced rows.
QString layout(const TPlacingGrid &g)
{
    // Rows count from 1. The bar goes in front of row SlotCount() + 1, so two slots and three rows
    // read "1 - | 2". When RowCount() does not pass SlotCount(), no bar appears.
    QStringList parts;
    for (int r = 1; r <= g.RowCount(); ++r) {
        if (r == g.SlotCount() + 1)
            parts << "|";
        parts << (g.Row(r).Free() ? QString("-") : QString::number(g.Row(r).idNr));
    }
    return parts.join(' ');
}

QString stnos(const TPlacingGrid &g)
{
    QStringList parts;
    for (int r = 1; r <= g.RowCount(); ++r)
        parts << g.Row(r).stno;
    return parts.join(' ');
}

} // namespace

TEST(GridState, NewStatesAreTakenOverByPriority)
{
    struct Case
    {
        int current, next, expected;
    };
    // The cases rank the states: 0 gives way to any state, 3 gives way to 1, and 1 gives way to 2,
    // 4 and 5. Between 2 and 4 the newer one wins, and a repeated state stays.
    const std::vector<Case> cases = {
        {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}, //
        {3, 1, 1}, {1, 3, 1}, {2, 1, 2}, {4, 1, 4}, {5, 1, 5}, //
        {2, 3, 2}, {4, 3, 4}, {3, 3, 3}, {4, 2, 2}, {2, 4, 4}, {1, 5, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MergeGridState(c.current, c.next), c.expected) << c.current << " then " << c.next;
}

TEST(PlacingGrid, ParticipantsLandInTheirSlots)
{
    struct Case
    {
        const char *name;
        TStlOrg org;
        int slotCount;
        std::vector<TPlaceTeiln> teiln;
        QString layout;
        int state;
    };
    // Worked examples follow. In "between two slots" the slots lie at T0 and T0 + I, so T0 + I/2
    // matches neither: participant 2 goes below the bar and row 2 stays free. In "more
    // participants than rows" the numbers 3 and 1 fill the two rows, and number 5, the highest, is
    // left unplaced.
    const std::vector<Case> cases = {
        {"double start, last of five places", org(I, 2), 5, {p(1, T0 + 2 * I)}, "- - - - 1", 3},
        {"double start, one place", org(I, 2), 1, {p(1, T0)}, "1", 0},
        {"double start, the lower number takes the first place", org(I, 2), 2, {p(1, T0, 12), p(2, T0, 7)}, "2 1", 0},
        {"double start, both places taken", org(I, 2), 2, {p(1, T0, 12), p(2, T0, 15), p(3, T0, 7)},
         "1 2 | 3", 3},
        {"between two slots", org(I, 1), 2, {p(1, T0), p(2, T0 + I / 2)}, "1 - | 2", 3},
        {"before the first slot and after the last", org(I, 1), 2, {p(1, T0 - I), p(2, T0 + 2 * I)}, "- - | 1 2", 3},
        {"mass start in number order", org(0, 0), 3, {p(1, T0, 5), p(2, T0, 3), p(3, T0, 9)}, "2 1 3", 0},
        {"mass start, another time", org(0, 0), 2, {p(1, T0, 1), p(2, T0 + I, 2)}, "1 - | 2", 3},
        {"mass start, more participants than rows", org(0, 0), 2, {p(1, T0, 5), p(2, T0, 3), p(3, T0, 1)},
         "3 2 | 1", 3},
        {"no time", org(I, 1), 2, {p(1, T0), p(2, WKZeitNone)}, "1 - | 2", 1},
        {"vacant places and nobody", org(I, 1, 2), 2, {}, "- -", 1},
        {"nobody and no vacant place set", org(I, 1, -1), 0, {}, "-", 2},
        {"no first start", org(I, 1, 0, -1, WKZeitNone), 2, {p(1, T0)}, "-", 5},
        {"a finish time", org(I, 1), 2, {p(1, T0), p(2, T0 + I, -1, 50000)}, "1 2", 4},
        {"no slots at all", org(I, 1), 0, {p(1, T0)}, "- | 1", 3},
    };
    for (const Case &c : cases) {
        TPlacingGrid g;
        g.Build(c.org, c.slotCount, c.teiln, true);
        EXPECT_EQ(layout(g), c.layout) << c.name;
        EXPECT_EQ(g.State(), c.state) << c.name;
    }
}

TEST(PlacingGrid, SlotRowsShowTheirTimesAndTheParticipantsCells)
{
    TPlacingGrid g;
    TPlaceTeiln a = p(1, T0 + 2 * I, 42);
    a.t.StBlock = 2;
    a.kat = "H21";
    TPlaceTeiln b = p(2, T0, -1);
    b.t.StBlock = -1;
    // The double start pairs its slots, so the five slot times run T0, T0, T0 + I, T0 + I, T0 +
    // 2*I, and a, starting at T0 + 2*I, takes row 5.
    g.Build(org(I, 2), 5, {a, b}, true);
    std::vector<TWKZeit> times;
    for (int r = 1; r <= g.SlotCount(); ++r)
        times.push_back(g.Row(r).time);
    EXPECT_EQ(times, (std::vector<TWKZeit>{T0, T0, T0 + I, T0 + I, T0 + 2 * I}));
    const TPlaceRow &row = g.Row(5);
    EXPECT_EQ(row.stno, "42");
    EXPECT_EQ(row.name, "N1");
    EXPECT_EQ(row.club, "C1");
    EXPECT_EQ(row.block, "2");
    EXPECT_EQ(row.kat, "H21");
    // b starts at T0 with no number and with block -1, so it takes row 1, where the number shows
    // as "----" and the block as empty.
    EXPECT_EQ(g.Row(1).stno, "----");
    EXPECT_EQ(g.Row(1).block, "");
    EXPECT_EQ(g.IsSecondOfPair(2), 0);
    EXPECT_EQ(g.IsSecondOfPair(1), 0); // row 5 is the first place of its pair
}

TEST(PlacingGrid, UnplacedRowsGoByTimeThenNumber)
{
    TPlacingGrid g;
    // A mass start at T0 with one slot: everybody else is unplaced.
    g.Build(org(0, 0), 1,
            {p(1, T0, 1), p(2, T0 + 2 * I, 30), p(3, T0 + I, 20), p(4, T0 + I, 10), p(5, T0 + I, -1), p(6, WKZeitNone),
             p(7, T0 + I, 15)},
            true);
    EXPECT_EQ(layout(g), "1 | 5 4 7 3 2 6");
}

TEST(PlacingGrid, DropOnATakenSlotShiftsTheRowsBetween)
{
    struct Case
    {
        const char *name;
        int from, to;
        QString layout, stnos;
    };
    // Individual start, four participants numbered 1..4 in rows 1..4.
    const std::vector<Case> cases = {
        {"upwards", 4, 2, "1 4 2 3", "1 4 2 3"},
        {"downwards", 1, 3, "2 3 1 4", "2 3 1 4"},
        {"onto itself", 2, 2, "1 2 3 4", "1 2 3 4"},
    };
    for (const Case &c : cases) {
        TPlacingGrid g;
        g.Build(org(I, 1), 4, {p(1, T0, 1), p(2, T0 + I, 2), p(3, T0 + 2 * I, 3), p(4, T0 + 3 * I, 4)}, true);
        ASSERT_TRUE(g.Drop(c.from, c.to)) << c.name;
        EXPECT_EQ(layout(g), c.layout) << c.name;
        EXPECT_EQ(stnos(g), c.stnos) << c.name;
        // Every moved participant takes the time of his new row; nothing else is written.
        std::vector<TGridWrite> w = g.RowsToSave(c.from, c.to);
        // A drop between slots gives one write per row from source to target, both included.
        // Dropping 4 onto 2 writes rows 2, 3 and 4, and a drop onto itself writes one.
        ASSERT_EQ(int(w.size()), std::abs(c.to - c.from) + 1) << c.name;
        for (const TGridWrite &x : w) {
            EXPECT_EQ(x.start, g.Row(g.RowOf(x.idNr)).time) << c.name;
            // -1 leaves the start numbers untouched, because here they travel with their owners.
            EXPECT_EQ(x.startNr, -1) << c.name;
        }
    }
}

TEST(PlacingGrid, MassStartNumbersStayWithTheirRowsWhileLocked)
{
    TPlacingGrid g;
    g.Build(org(0, 0, 0, 100), 3, {p(1, T0, 100), p(2, T0, 101), p(3, T0, 102)}, true);
    ASSERT_TRUE(g.StnoLocked());
    // The numbers are locked, so they stay with the rows. After participant 3 moves to row 1, the
    // writes in row order give participant 3 number 100 and participant 2, now in row 3, number
    // 102.
    ASSERT_TRUE(g.Drop(3, 1));
    EXPECT_EQ(layout(g), "3 1 2");
    EXPECT_EQ(stnos(g), "100 101 102");
    const std::vector<TGridWrite> w = g.RowsToSave(3, 1);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].idNr, 3);
    EXPECT_EQ(w[0].startNr, 100);
    EXPECT_EQ(w[2].idNr, 2);
    EXPECT_EQ(w[2].startNr, 102);

    // Numbered by club, or without a first number, the numbers travel with their owners.
    for (auto [startNoCat, startNr1] : {std::pair{false, 100}, std::pair{true, -1}}) {
        TPlacingGrid h;
        h.Build(org(0, 0, 0, startNr1), 2, {p(1, T0, 100), p(2, T0, 101)}, startNoCat);
        EXPECT_FALSE(h.StnoLocked());
    }
}

TEST(PlacingGrid, UnplacedParticipantsGoOnlyToFreeSlots)
{
    TPlacingGrid g;
    g.Build(org(I, 1), 3, {p(1, T0), p(2, T0 + I / 2), p(3, T0 + 5 * I)}, true);
    ASSERT_EQ(layout(g), "1 - - | 2 3");
    EXPECT_FALSE(g.CanDrop(4, 1, 2));          // a taken slot
    EXPECT_FALSE(g.Drop(4, 1));
    EXPECT_FALSE(g.CanDrop(4, 5, 2));          // an unplaced row is no target
    EXPECT_FALSE(g.CanDrop(4, 2, 1));          // the number column is no target
    ASSERT_TRUE(g.Drop(5, 3));
    EXPECT_EQ(layout(g), "1 - 3 | 2");
    // Moving an unplaced participant onto a free slot writes only that participant, with the
    // slot's time of T0 + 2*I.
    const std::vector<TGridWrite> w = g.RowsToSave(5, 3);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].idNr, 3);
    EXPECT_EQ(w[0].start, T0 + 2 * I);
    // A placed participant moved to a free slot leaves his row empty.
    ASSERT_TRUE(g.Drop(1, 2));
    EXPECT_EQ(layout(g), "- 1 3 | 2");
    // The emptied row keeps its slot time, and only its participant's cells are cleared.
    EXPECT_EQ(g.Row(1).time, T0);
    EXPECT_EQ(g.Row(1).name, "");
}

TEST(PlacingGrid, DragRules)
{
    TPlacingGrid g;
    // Participant 2 starts at T0 + 7, matches no slot and becomes unplaced row 4. Row 9 lies past
    // the last row.
    g.Build(org(I, 1), 3, {p(1, T0), p(2, T0 + 7)}, true);
    EXPECT_TRUE(g.CanStartDrag(1, 2));
    EXPECT_FALSE(g.CanStartDrag(1, 3)); // only the name column
    EXPECT_FALSE(g.CanStartDrag(2, 2)); // a free slot
    EXPECT_TRUE(g.CanStartDrag(4, 2));  // an unplaced participant
    EXPECT_FALSE(g.CanStartDrag(9, 2));

    TPlacingGrid finished;
    finished.Build(org(I, 1), 2, {p(1, T0), p(2, T0 + I, -1, 90000)}, true);
    // A finish time anywhere in the grid blocks dragging. Row 1's participant has no finish time
    // and still can't be dragged, and drops fail too.
    EXPECT_FALSE(finished.CanStartDrag(1, 2));
    EXPECT_FALSE(finished.Drop(1, 2));

    // The empty grid's row is no slot.
    TPlacingGrid empty;
    // The lone participant at T0 + 3 sits in unplaced row 2. The single free row above it is no
    // slot, so nothing can be dropped there.
    empty.Build(org(I, 1, 0), 0, {p(1, T0 + 3)}, true);
    EXPECT_FALSE(empty.IsSlot(1));
    EXPECT_FALSE(empty.Drop(2, 1));
}

// ---- on the folder ----

class GridSave : public ::testing::Test, public DrawFolder
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        addClub(1, "OLG Nord");
        addKat(1, T0, I, 1, 0);
        for (int id = 1; id <= 3; ++id)
            addTeiln(id, 1, 1, -1, T0 + (id - 1) * I, id);
        settings.stage = 1;
    }
    TDrawSettings settings;
};

TEST_F(GridSave, MovedRowsAreWrittenAndNothingElse)
{
    TStlOrg o;
    std::vector<TPlaceTeiln> t;
    ASSERT_TRUE(ReadPlaceUnit(folder, settings, 1, o, t));
    TPlacingGrid g;
    g.Build(o, 3, t, true);
    ASSERT_EQ(layout(g), "1 2 3");
    EXPECT_EQ(g.Row(1).club, "OLG Nord");
    ASSERT_TRUE(g.Drop(3, 1));
    const TGridSaveResult r = SaveGridRows(folder, settings, g.RowsToSave(3, 1));
    EXPECT_TRUE(r.ok);
    // The drop of 3 onto 1 rewrites all three start times: 3 takes T0, and 1 and 2 each move one
    // interval later.
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Start1").toInt(), T0);
    EXPECT_EQ(value("Teiln", "IdNr", 1, "Start1").toInt(), T0 + I);
    EXPECT_EQ(value("Teiln", "IdNr", 2, "Start1").toInt(), T0 + 2 * I);
    EXPECT_EQ(value("Teiln", "IdNr", 3, "StartNr").toInt(), 3); // no lock: numbers stay

    // Saving again changes nothing.
    EXPECT_EQ(SaveGridRows(folder, settings, g.RowsToSave(1, 3)).written, 0);
}

TEST_F(GridSave, AMissingParticipantStoresNothing)
{
    ScriptedMessages messages;
    TStlOrg o;
    std::vector<TPlaceTeiln> t;
    ASSERT_TRUE(ReadPlaceUnit(folder, settings, 1, o, t));
    TPlacingGrid g;
    g.Build(o, 3, t, true);
    ASSERT_TRUE(g.Drop(3, 1));
    {
        // This Table is a separate object, destroyed at the closing brace before the save runs.
        Table teiln(folder, "Teiln");
        teiln.open();
        ASSERT_TRUE(teiln.locate("IdNr", 2));
        teiln.deleteRecord();
    }
    const TGridSaveResult r = SaveGridRows(folder, settings, g.RowsToSave(3, 1));
    // The missing record fails the whole save with nothing written, and the last message names the
    // inconsistent database.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.written, 0);
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().contains("Datenbank inkonsistent")) << messages.texts().join("; ").toStdString();
    // The rows before the missing one are not written either.
    EXPECT_EQ(value("Teiln", "IdNr", 3, "Start1").toInt(), T0 + 2 * I);
    EXPECT_EQ(value("Teiln", "IdNr", 1, "Start1").toInt(), T0);
}

TEST_F(GridSave, ACourseShowsTheCategoriesOfAllItsParticipants)
{
    add("Bahnen", {{"BahnNr", 5}, {"Bez", "Lang"}, {"StartZ11", T0}, {"StartInt1", I}, {"StartTyp1", 1}, {"Vakant", 0}});
    addKat(2, WKZeitNone, I, 1, 0, 5);
    addKat(3, WKZeitNone, I, 1, 0, 5);
    addTeiln(10, 2, 1, -1, T0 + I);
    addTeiln(11, 3, 1, -1, T0);
    addTeiln(12, 1, 1, -1, T0 + 2 * I); // category 1 runs no course
    TDrawSettings s = settings;
    s.kind = TDrawUnitKind::Bahn;
    TStlOrg o;
    std::vector<TPlaceTeiln> t;
    ASSERT_TRUE(ReadPlaceUnit(folder, s, 5, o, t));
    TPlacingGrid g;
    g.Build(o, 2, t, true);
    // Only participants of categories 2 and 3, which run course 5, are read, so participant 12 is
    // left out. They sort by time, 11 at T0 before 10 at T0 + I, and each row shows its own
    // category.
    EXPECT_EQ(layout(g), "11 10");
    EXPECT_EQ(g.Row(1).kat, "K3");
    EXPECT_EQ(g.Row(2).kat, "K2");
    // Course 6 is not in the folder, so reading it fails.
    EXPECT_FALSE(ReadPlaceUnit(folder, s, 6, o, t));
}

TEST_F(GridSave, LockedMassStartNumbersAreWrittenWithTheRows)
{
    add("Kat", {{"KatNr", 2}, {"KatKurz", "M"}, {"KatLang", "Massenstart"}, {"StartZ11", T0}, {"StartInt1", 0},
                {"StartTyp1", 0}, {"Vakant", 0}, {"StartNr1", 100}});
    addTeiln(21, 2, 1, -1, T0, 100);
    addTeiln(22, 2, 1, -1, T0, 101);
    addTeiln(23, 2, 1, -1, T0, 102);
    TStlOrg o;
    std::vector<TPlaceTeiln> t;
    ASSERT_TRUE(ReadPlaceUnit(folder, settings, 2, o, t));
    TPlacingGrid g;
    g.Build(o, 3, t, true);
    ASSERT_TRUE(g.StnoLocked());
    ASSERT_TRUE(g.Drop(3, 1));
    const TGridSaveResult r = SaveGridRows(folder, settings, g.RowsToSave(3, 1));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written, 3);
    // Locked numbers stay with the rows. After 23 moves to row 1 it takes 100, and 21 and 22 shift
    // to 101 and 102. The start time of 23 stays T0, since all three participants were entered at
    // T0.
    EXPECT_EQ(value("Teiln", "IdNr", 23, "StartNr").toInt(), 100);
    EXPECT_EQ(value("Teiln", "IdNr", 21, "StartNr").toInt(), 101);
    EXPECT_EQ(value("Teiln", "IdNr", 22, "StartNr").toInt(), 102);
    EXPECT_EQ(value("Teiln", "IdNr", 23, "Start1").toInt(), T0);
}
