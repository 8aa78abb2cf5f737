#pragma once

#include "startlists/StlDraw.h"

#include <QString>

#include <vector>

// The placing grid of the draw windows without a screen: one row per start
// slot of a unit (a category or a course) with the participant drawn into
// it, and below the slots the participants whose start time fits no slot.
// The user moves names between rows; the grid says which moves it takes, how
// the rows shift, and which start times (and numbers) the moved rows must
// get in the table. Rows are counted from 1 as the window shows them.

// One participant as the grid shows him.
struct TPlaceTeiln
{
    TDrawTeiln t;
    QString name, club, kat;   // person name, club text, category short name
};

// One row of the grid.
struct TPlaceRow
{
    TWKZeit time = WKZeitNone;   // slot rows: the slot's time; unplaced rows: the participant's own
    qint32 idNr = -1;            // the participant in the row, -1 for a free slot
    QString stno;                // start number text, "----" for none; empty on a free slot
    QString name, club, block, kat;

    bool Free() const { return idNr < 0; }
};

// A start time (and, with the number lock, a start number) the table must take.
struct TGridWrite
{
    qint32 idNr = -1;
    TWKZeit start = WKZeitNone;
    qint32 startNr = -1;   // -1: the number stays
};

// Grid states, in the order of their meaning: 0 drawn and consistent, 1 not
// completely drawn, 2 no participants, 3 times that fit no slot or free
// slots, 4 finish times, 5 no first start.
// A new state is taken over by priority: 2, 4 and 5 always; 1 unless the
// grid is in 2, 4 or 5; 3 only over 0 and 3.
int MergeGridState(int current, int next);

class TPlacingGrid
{
public:
    // An empty grid: one empty row, no slot.
    TPlacingGrid() { Clear(); }

    void Clear();
    // The grid of a unit with `slotCount` places (entries + vacant places):
    // slot rows in slot order, each participant (in the order given) in the
    // slot his start time belongs to, the others below in start-time order.
    // startNoCat: the last numbering ran by category (locks mass-start numbers).
    void Build(const TStlOrg &org, int slotCount, const std::vector<TPlaceTeiln> &teiln, bool startNoCat);

    const TStlOrg &Org() const { return m_org; }
    int State() const { return m_state; }
    void SetState(int state) { m_state = MergeGridState(m_state, state); }
    // The start numbers belong to the slot rows: a mass start numbered by
    // category, drawn consistently. A drop on a free slot lifts the lock.
    bool StnoLocked() const { return m_stnoLocked; }

    int RowCount() const { return int(m_rows.size()); }
    // n: the rows 1..n are slot rows (at least 1, the empty grid's row).
    int SlotCount() const { return m_slotCount; }
    const TPlaceRow &Row(int row) const { return m_rows[size_t(row - 1)]; }
    bool IsSlot(int row) const { return row >= 1 && row <= m_slotCount && Row(row).time != WKZeitNone; }
    bool IsUnplaced(int row) const { return row > m_slotCount && row <= RowCount(); }
    // The row that holds the participant, 0 when none.
    int RowOf(qint32 idNr) const;
    // 1 when the participant sits in an even slot row (the second place of a
    // double-start pair), else 0.
    int IsSecondOfPair(qint32 idNr) const;

    // A drag may begin on the name column of a row with a participant,
    // except when finish times forbid any change.
    static constexpr int NameColumn = 2;
    bool CanStartDrag(int row, int column) const;
    // A drop is taken on a slot row in the name column or right of it; a
    // participant from below the slots only on a free slot.
    bool CanDrop(int from, int to, int column) const;
    // Moves the participant of row `from` to slot row `to`. On a taken slot
    // the rows between shift by one towards `from` and keep their slot times;
    // on a free slot the participant goes alone and `from` is emptied (an
    // unplaced row disappears). False when the drop is refused.
    bool Drop(int from, int to);

    // The writes that make the table follow the slot rows first..last (in
    // either order): every participant in a slot row gets the row's time;
    // with the number lock also the number StartNr1 + row - 1. Unplaced rows
    // are never written.
    std::vector<TGridWrite> RowsToSave(int first, int last) const;

private:
    void insertUnplaced(TPlaceRow row, qint32 startNr);
    static void moveContent(TPlaceRow &to, const TPlaceRow &from, bool withStno);

    TStlOrg m_org;
    std::vector<TPlaceRow> m_rows;
    int m_slotCount = 1;
    int m_state = 0;
    bool m_stnoLocked = false;
};

// ---- on the competition folder ----
// The organisation and the participants of one unit (entry counts aside),
// with their texts; false when the unit does not exist.
bool ReadPlaceUnit(const QString &folder, const TDrawSettings &settings, int unitNr, TStlOrg &org,
                   std::vector<TPlaceTeiln> &teiln);

struct TGridSaveResult
{
    bool ok = true;   // false: nothing was stored (an error was shown)
    int written = 0;  // participants whose time or number changed
};
// Writes the grid's rows in one transaction; only changed values are
// written. A participant that no longer exists is reported as "Datenbank
// inkonsistent" and nothing is stored.
TGridSaveResult SaveGridRows(const QString &folder, const TDrawSettings &settings, const std::vector<TGridWrite> &writes);
