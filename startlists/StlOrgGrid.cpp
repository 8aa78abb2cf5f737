/*
 * Lays out the start organisation as a grid with one column per start channel and one row per
 * start time. Each unit (with its entries and vacant places) is painted as a run of fixed-width
 * cell texts from its first start onward. Rebuild clears the grid, paints every unit and then adds
 * the missing whole-minute rows; RedrawChannel repaints a single column in place. Units with no
 * first start or no channel are kept in a side list instead. The free functions compute a unit's
 * slot count and last start, pack first starts together per channel, give the report order and
 * split overlapping cells back into unit names.
 */
#include "startlists/StlOrgGrid.h"

#include "core/TextUtil.h"

#include <QStringList>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kColorCount = 13;
const QString kGap = QStringLiteral("   ");

} // namespace

unsigned OrgChannelRgb(int index)
{
    static const unsigned colors[kColorCount] = {0x0000FF, 0xFF0000, 0x008000, 0xFF00FF, 0x000000, 0x00FFFF, 0xFFFF00,
                                                 0x800080, 0x800000, 0x00FF00, 0x808000, 0x000080, 0x008080};
    // The double modulo keeps negative indexes in the table: -1 gives ((-1 % 13) + 13) % 13 = 12.
    return colors[((index % kColorCount) + kColorCount) % kColorCount];
}

int OrgSlotCount(const TStlOrg &unit, int entries)
{
    const int n = std::max(0, entries) + unit.VakantPlaces();
    // A unit with no entries and no vacant places still takes one slot.
    return n > 0 ? n : 1;
}

TWKZeit OrgLastStart(const TStlOrg &unit, int entries)
{
    const int n = std::max(0, entries) + unit.VakantPlaces();
    // Without slots, interval or a usable start type, the first start is also the last.
    if (n <= 0 || unit.Vakant < 0 || !unit.HasFirstStart() || unit.StartInt == WKZeitNone || unit.StartTyp == 0)
        return unit.StartZ1;
    // Start type 2 starts two at each time: 5 slots take (5 + 1) / 2 = 3 times, so the last start
    // is StartZ1 + 2 intervals.
    const int times = unit.StartTyp == 2 ? (n + 1) / 2 : n;
    return AddWKZeit(unit.StartZ1, TWKZeit((times - 1) * qint64(unit.StartInt)));
}

TOrgGrid::TOrgGrid(int cellWidth) : m_width(cellWidth) { Clear(); }

void TOrgGrid::Clear()
{
    m_colCount = 2;
    m_times = {0};
    m_cells.assign(2, std::vector<TOrgCell>(2));
    m_colorCounter.assign(2, -1);
    m_side.clear();
}

const TOrgCell &TOrgGrid::Cell(int col, int row) const { return m_cells[size_t(col)][size_t(row)]; }

int TOrgGrid::FirstKey(int col, int row) const
{
    if (col < 1 || col >= m_colCount || row < 1 || row >= RowCount())
        return -1;
    const TOrgCell &c = Cell(col, row);
    return c.keys.empty() ? -1 : c.keys.front();
}

int TOrgGrid::SideIndex(int key) const
{
    for (size_t i = 0; i < m_side.size(); ++i)
        if (m_side[i].key == key)
            return int(i);
    return -1;
}

void TOrgGrid::RemoveSide(int key)
{
    const int i = SideIndex(key);
    if (i >= 0)
        m_side.erase(m_side.begin() + i);
}

void TOrgGrid::insertRow(int row, TWKZeit t)
{
    // The time list is one shorter than the cell columns, so the time of cell row r sits at index
    // r - 1.
    m_times.insert(m_times.begin() + (row - 1), t);
    for (auto &column : m_cells)
        column.insert(column.begin() + row, TOrgCell{});
}

// Keeps the row times ascending. With rows at 1:00 and 3:00, t = 2:00 inserts a new row 2 and
// returns 2, and t = 3:00 returns the existing row.
int TOrgGrid::FindTimeRow(TWKZeit t)
{
    for (int r = 1; r < RowCount(); ++r) {
        if (RowTime(r) == t)
            return r;
        if (RowTime(r) > t) {
            insertRow(r, t);
            return r;
        }
    }
    insertRow(RowCount(), t);
    return RowCount() - 1;
}

// Only the gaps between existing rows are filled, not the time after the last row. Rows at 1:00
// and 3:30 gain rows 2:00 and 3:00. The scan then meets 3:30 again, which is below the next minute
// 4:00, so it is skipped.
void TOrgGrid::FillMinuteRows()
{
    TWKZeit m = WKZeitMinute;
    for (int r = 1; r < RowCount(); ++r) {
        const TWKZeit t = RowTime(r);
        if (t == m) {
            m += WKZeitMinute;
        } else if (t > m) {
            insertRow(r, m);
            m += WKZeitMinute;
        }
    }
}

void TOrgGrid::AddChannels(int channel)
{
    // Columns are indexed by channel number, so channel 4 needs five columns; new columns get the
    // current row count and an unstarted colour counter.
    if (m_colCount >= channel + 1)
        return;
    m_colCount = channel + 1;
    m_cells.resize(size_t(m_colCount), std::vector<TOrgCell>(size_t(RowCount())));
    m_colorCounter.resize(size_t(m_colCount), -1);
}

bool TOrgGrid::HasOverlap(int channel) const
{
    if (channel < 1 || channel >= m_colCount)
        return false;
    for (int r = 1; r < RowCount(); ++r)
        if (Cell(channel, r).text.size() > m_width)
            return true;
    return false;
}

bool TOrgGrid::IsOrgEmpty() const { return m_colCount == 2 && RowCount() == 2 && Cell(1, 1).text.isEmpty(); }

int TOrgGrid::NextChannelColor(int channel)
{
    int &counter = m_colorCounter[size_t(channel)];
    // Starts at -1, so the first unit painted in a channel gets colour 0; further units cycle
    // through the 13 colours.
    counter = (counter + 1) % kColorCount;
    return counter;
}

void TOrgGrid::PaintUnit(const TStlOrg &unit, int entries)
{
    // A unit without a channel has no column to be painted into; it waits in
    // the side list with those that have no first start.
    if (!unit.HasFirstStart() || unit.Startbox < 1) {
        if (SideIndex(unit.Nr) < 0)
            m_side.push_back({unit.Nr, QStringLiteral(" ") + unit.Kurz});
        return;
    }
    AddChannels(unit.Startbox);
    const int channel = unit.Startbox;
    const int n = OrgSlotCount(unit, entries);
    const int color = NextChannelColor(channel);
    TWKZeit t = unit.StartZ1;
    for (int i = 1; i <= n; ++i) {
        QString text;
        // Start type 0 is painted once, marked with an asterisk; the loop stops after the first
        // slot.
        if (unit.StartTyp == 0)
            text = unit.Kurz + kGap + QStringLiteral("*");
        else if (unit.StartTyp == 2)
            text = i % 2 == 1 ? unit.Kurz + kGap + QStringLiteral("%1/%2").arg(i).arg(i + 1) : QString();
        else
            text = unit.Kurz + kGap + QString::number(i);
        const int r = FindTimeRow(t);
        TOrgCell &c = cell(channel, r);
        if (!text.isEmpty()) {
            // A leading space plus padding to width - 1 keeps every appended text exactly one cell
            // width long, which OrgOverlaps relies on to split a cell.
            c.text += QStringLiteral(" ") + PadText(text, m_width - 1, 0);
            c.keys.push_back(unit.Nr);
        }
        // The colour is set even on the empty second slot of a pair.
        c.color = color;
        // Pairs share a time. For n = 3: slot 1 "1/2" and the blank slot 2 both land on StartZ1,
        // then slot 3 "3/4" lands on StartZ1 + interval.
        if (!(unit.StartTyp == 2 && i % 2 == 1))
            t = AddWKZeit(t, unit.StartInt == WKZeitNone ? 0 : unit.StartInt);
        if (unit.StartTyp == 0)
            break;
    }
}

void TOrgGrid::Rebuild(const std::vector<TStlOrg> &units, const std::function<int(int)> &entries)
{
    Clear();
    for (const TStlOrg &u : units)
        PaintUnit(u, entries(u.Nr));
    // Minute rows are added only after all units are painted, so they fit between the start-time
    // rows that painting created.
    FillMinuteRows();
}

// Rows are neither removed nor filled to whole minutes here, and the side list is left as it is.
void TOrgGrid::RedrawChannel(int channel, const std::vector<TStlOrg> &units, const std::function<int(int)> &entries)
{
    if (channel < 1 || channel >= m_colCount)
        return;
    for (int r = 1; r < RowCount(); ++r)
        cell(channel, r) = TOrgCell{};
    m_colorCounter[size_t(channel)] = -1;
    for (const TStlOrg &u : units)
        if (u.Startbox == channel && u.HasFirstStart())
            PaintUnit(u, entries(u.Nr));
}

std::vector<TOrgNewStart> AdjustFirstStarts(const std::vector<TStlOrg> &units, const std::function<int(int)> &entries)
{
    struct Item
    {
        int channel;
        TWKZeit phase, first;
        int nr;
        const TStlOrg *unit;
    };
    std::vector<Item> items;
    for (const TStlOrg &u : units) {
        // An interval not set cannot be closed up; such a unit keeps its start.
        if (!u.HasFirstStart() || u.StartInt == 0 || u.StartInt == WKZeitNone || u.StartInt < 0)
            continue;
        // The phase is the first start modulo the interval. Units on the same channel with the
        // same phase form one group that is packed back to back.
        items.push_back({u.Startbox, u.StartZ1 % u.StartInt, u.StartZ1, u.Nr, &u});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return std::tie(a.channel, a.phase, a.first, a.nr) < std::tie(b.channel, b.phase, b.first, b.nr);
    });
    std::vector<TOrgNewStart> result;
    if (items.empty())
        return result;
    // Each group starts at its phase value. With a 60 s interval, unit A with 4 entries and 1
    // vacant place starts at 0 and the next unit in its group at 300 s.
    TWKZeit t = items.front().phase;
    for (size_t i = 0; i < items.size(); ++i) {
        const TStlOrg &u = *items[i].unit;
        result.push_back({u.Nr, t});
        if (i + 1 == items.size())
            break;
        const Item &next = items[i + 1];
        if (next.channel == items[i].channel && next.phase == items[i].phase) {
            int s = std::max(0, entries(u.Nr)) + u.VakantPlaces();
            if (s == 0)
                s = 1;
            // A pair start needs half the slots, rounded up.
            if (u.StartTyp == 2)
                s = (s + 1) / 2;
            t = AddWKZeit(t, TWKZeit(qint64(s) * u.StartInt));
        } else {
            t = next.phase;
        }
    }
    return result;
}

std::vector<int> OrgReportOrder(const std::vector<TStlOrg> &units, const std::function<int(int)> &startPlace)
{
    struct Item
    {
        int channel;
        TWKZeit phase, first, interval;
        int place, nr;
    };
    std::vector<Item> items;
    for (const TStlOrg &u : units) {
        if (!u.HasFirstStart())
            continue;
        // Without a positive interval the first start itself serves as the phase.
        const TWKZeit phase = u.StartInt > 0 && u.StartInt != WKZeitNone ? u.StartZ1 % u.StartInt : u.StartZ1;
        items.push_back({u.Startbox, phase, u.StartZ1, u.StartInt, startPlace(u.Nr), u.Nr});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return std::tie(a.channel, a.phase, a.first, a.interval, a.place, a.nr) <
               std::tie(b.channel, b.phase, b.first, b.interval, b.place, b.nr);
    });
    std::vector<int> order;
    for (const Item &i : items)
        order.push_back(i.nr);
    return order;
}

std::vector<TOrgOverlap> OrgOverlaps(const TOrgGrid &grid)
{
    std::vector<TOrgOverlap> list;
    for (int c = 1; c < grid.ColCount(); ++c)
        for (int r = 1; r < grid.RowCount(); ++r) {
            QString text = grid.Cell(c, r).text;
            if (text.size() <= grid.CellWidth())
                continue;
            QStringList names;
            while (!text.isEmpty()) {
                const qsizetype gap = text.indexOf(kGap);
                // Each width-sized chunk begins with a unit's short name, so the part before the
                // first gap, trimmed, is that unit's name.
                names << (gap < 0 ? text : text.left(gap)).trimmed();
                text = text.mid(grid.CellWidth());
            }
            list.push_back({c, grid.RowTime(r), names.join(kGap)});
        }
    return list;
}
