#pragma once

#include "core/WKZeit.h"
#include "startlists/StlDraw.h"

#include <QString>

#include <functional>
#include <vector>

// The start organisation laid out on a time grid without a screen: columns
// are start channels (column 0 holds the times), rows are start times (row 0
// holds the headers). Every organised unit (category or course) writes one
// label per start slot into its channel from its first start on; a cell
// holding more than one label is an overlap. Each label carries the number of
// its unit, so the window finds the record by key and never by the label
// text (labels are cut and may repeat).

struct TOrgCell
{
    QString text;            // the labels, each exactly `cellWidth` characters
    int color = -1;          // colour index of the last label, -1 none
    std::vector<int> keys;   // unit number of each label, in text order
};

struct TOrgSideItem
{
    int key = -1;
    QString text;   // " " + label
};

class TOrgGrid
{
public:
    // cellWidth: 15 for categories, 29 for courses; every label is a blank and
    // the text padded or cut to cellWidth - 1.
    explicit TOrgGrid(int cellWidth = 15);

    int CellWidth() const { return m_width; }
    int ColCount() const { return m_colCount; }          // time column included
    int RowCount() const { return int(m_times.size()) + 1; }   // header row included
    TWKZeit RowTime(int row) const { return m_times[size_t(row - 1)]; }
    const TOrgCell &Cell(int col, int row) const;
    // The first label's unit of a channel cell, -1 when it is empty.
    int FirstKey(int col, int row) const;
    const std::vector<TOrgSideItem> &Side() const { return m_side; }
    // Index of the side item of the unit, -1 when it is not listed.
    int SideIndex(int key) const;
    void RemoveSide(int key);

    // The empty grid: one channel, one row at time 0, no side items.
    void Clear();
    // Every unit in list order; `entries` gives the entry count of a unit.
    void Rebuild(const std::vector<TStlOrg> &units, const std::function<int(int)> &entries);
    // Clears the channel's cells and paints again every unit placed in it.
    void RedrawChannel(int channel, const std::vector<TStlOrg> &units, const std::function<int(int)> &entries);
    // One unit: its slot labels into its channel, or into the side list when
    // it has no first start (or no channel to be shown in).
    void PaintUnit(const TStlOrg &unit, int entries);
    // The row of time t; a missing time gets a row in time order.
    int FindTimeRow(TWKZeit t);
    // Every full minute from 1:00 up to the last row gets a row.
    void FillMinuteRows();
    // At least channels 1..channel.
    void AddChannels(int channel);
    bool HasOverlap(int channel) const;
    bool IsOrgEmpty() const;
    int NextChannelColor(int channel);

private:
    TOrgCell &cell(int col, int row) { return m_cells[size_t(col)][size_t(row)]; }
    void insertRow(int row, TWKZeit t);

    int m_width;
    int m_colCount = 2;
    std::vector<TWKZeit> m_times;                 // row 1.. in order
    std::vector<std::vector<TOrgCell>> m_cells;   // [col][row], row 0 unused
    std::vector<int> m_colorCounter;              // per column
    std::vector<TOrgSideItem> m_side;
};

// The 13 channel colours as 0xRRGGBB, by colour index.
unsigned OrgChannelRgb(int index);

// The slots of a unit as the grid shows them: entries plus vacant places
// (not set counts as none), at least 1.
int OrgSlotCount(const TStlOrg &unit, int entries);

// The last start: the first start for no slot, unset values, a mass start;
// otherwise one interval per further start time (two slots share a time in a
// double start).
TWKZeit OrgLastStart(const TStlOrg &unit, int entries);

// "Anpassen": the units of each channel and phase (first start modulo
// interval) start back to back from the phase, in the order of their present
// first starts; mass starts and units without a first start or interval keep
// theirs. Answers the new first start of each unit it moves, in that order.
struct TOrgNewStart
{
    int key = -1;
    TWKZeit firstStart = WKZeitNone;
};
std::vector<TOrgNewStart> AdjustFirstStarts(const std::vector<TStlOrg> &units, const std::function<int(int)> &entries);

// The organised units in report order: channel, phase, first start, interval,
// start place, number (startPlace gives a unit's start place; -1 for courses).
std::vector<int> OrgReportOrder(const std::vector<TStlOrg> &units, const std::function<int(int)> &startPlace);

// The overlaps of the grid, column by column, row by row: channel, time and
// the labels of the cell joined by three blanks.
struct TOrgOverlap
{
    int channel = 0;
    TWKZeit time = 0;
    QString names;
};
std::vector<TOrgOverlap> OrgOverlaps(const TOrgGrid &grid);
