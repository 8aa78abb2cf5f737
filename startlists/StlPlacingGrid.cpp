/*
 * Keeps the placing grid of one unit and reads and writes its participants in the competition
 * folder. Build takes the slot placement from BuildSlotGrid, turning each slot into a row and
 * adding, below the slots, the participants BuildSlotGrid left unplaced, sorted by insertUnplaced.
 * CanStartDrag, CanDrop and Drop change the rows in place; RowsToSave turns a range of slot rows
 * into start times and, under the number lock, start numbers. ReadPlaceUnit loads the unit's
 * organisation and members with their texts, and SaveGridRows writes a list of TGridWrite in one
 * transaction.
 */
#include "startlists/StlPlacingGrid.h"

#include "core/TableHelpers.h"
#include "startlists/StlDraw_p.h"

#include <algorithm>
#include <unordered_map>

using namespace stldraw;

namespace {

// "----" marks a missing number; insertUnplaced reads it back with toInt, where it is not a
// number.
QString stnoText(qint32 startNr) { return startNr > 0 ? QString::number(startNr) : QStringLiteral("----"); }
QString blockText(qint32 block) { return block > 0 ? QString::number(block) : QString(); }

TPlaceRow participantRow(const TPlaceTeiln &p, TWKZeit time)
{
    TPlaceRow row;
    row.time = time;
    row.idNr = p.t.IdNr;
    row.stno = stnoText(p.t.StartNr);
    row.name = p.name;
    row.club = p.club;
    row.block = blockText(p.t.StBlock);
    row.kat = p.kat;
    return row;
}

} // namespace

// Example: current 3 and next 1 give 1; current 4 and next 1 stay 4; current 1 and next 3 stay 1;
// next 0 never changes the state.
int MergeGridState(int current, int next)
{
    if (next == 2 || next == 4 || next == 5)
        return next;
    if (next == 1)
        return current == 2 || current == 4 || current == 5 ? current : 1;
    if (next == 3)
        return current == 0 || current == 3 ? 3 : current;
    return current;
}

void TPlacingGrid::Clear()
{
    m_org = TStlOrg();
    // The empty grid: a single row with no time, counted as slot row 1, so IsSlot is false for it.
    m_rows.assign(1, TPlaceRow());
    m_slotCount = 1;
    m_state = 0;
    m_stnoLocked = false;
}

void TPlacingGrid::Build(const TStlOrg &org, int slotCount, const std::vector<TPlaceTeiln> &teiln, bool startNoCat)
{
    Clear();
    m_org = org;
    std::vector<TDrawTeiln> list;
    list.reserve(teiln.size());
    for (const TPlaceTeiln &p : teiln)
        list.push_back(p.t);
    // One placing for the window and the club separation: they must agree
    // on which participant sits in which slot.
    const TSlotGrid grid = BuildSlotGrid(
        org, slotCount, list, [&](int i) { return teiln[size_t(i)].name; },
        [&](int i) { return teiln[size_t(i)].club; });
    // The state comes from the same placement as the rows.
    m_state = grid.state;
    // Without a first start the grid stays the single empty row and no participant is listed.
    if (org.HasFirstStart()) {
        // With no slot rows the empty row stays as the only slot, and unplaced participants still
        // go below it.
        if (!grid.rows.empty()) {
            m_rows.clear();
            for (const TSlotRow &s : grid.rows) {
                // A negative ref is a free slot: only its time is kept.
                if (s.ref < 0) {
                    TPlaceRow row;
                    row.time = s.slotTime;
                    m_rows.push_back(row);
                } else {
                    m_rows.push_back(participantRow(teiln[size_t(s.ref)], s.slotTime));
                }
            }
            // Set before the unplaced rows are added, so every row after it is an unplaced row.
            m_slotCount = int(m_rows.size());
        }
        for (int i : grid.unplaced)
            insertUnplaced(participantRow(teiln[size_t(i)], teiln[size_t(i)].t.Start), teiln[size_t(i)].t.StartNr);
    }
    // The lock needs category numbering, a first number, interval 0 and a consistent draw (state
    // 0).
    m_stnoLocked = startNoCat && org.StartNr1 > 0 && org.StartInt == 0 && m_state == 0;
}

void TPlacingGrid::insertUnplaced(TPlaceRow row, qint32 startNr)
{
    // Start-time order; among equal times a participant without a number
    // goes first, one with a number before the first higher number.
    size_t at = size_t(m_slotCount);
    for (; at < m_rows.size(); ++at) {
        const TPlaceRow &r = m_rows[at];
        if (r.time > row.time)
            break;
        if (r.time == row.time) {
            if (startNr <= 0)
                break;
            bool isNumber = false;
            const int other = r.stno.toInt(&isNumber);
            if (isNumber && other > startNr)
                break;
        }
    }
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), std::move(row));
}

int TPlacingGrid::RowOf(qint32 idNr) const
{
    // Rows are answered from 1; a negative id or an absent participant gives 0.
    if (idNr < 0)
        return 0;
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].idNr == idNr)
            return int(r) + 1;
    return 0;
}

int TPlacingGrid::IsSecondOfPair(qint32 idNr) const
{
    const int row = RowOf(idNr);
    // Only slot rows count; an unplaced participant always gives 0.
    return row >= 1 && row <= m_slotCount && row % 2 == 0 ? 1 : 0;
}

bool TPlacingGrid::CanStartDrag(int row, int column) const
{
    // State 4 (finish times) blocks every drag.
    return column == NameColumn && row >= 1 && row <= RowCount() && !Row(row).Free() && m_state != 4;
}

bool TPlacingGrid::CanDrop(int from, int to, int column) const
{
    if (m_state == 4 || from < 1 || from > RowCount() || Row(from).Free())
        return false;
    if (column < NameColumn || !IsSlot(to))
        return false;
    // Within the slots a drop on a taken row is accepted; from below the slots only a free slot
    // is.
    return !IsUnplaced(from) || Row(to).Free();
}

void TPlacingGrid::moveContent(TPlaceRow &to, const TPlaceRow &from, bool withStno)
{
    to.idNr = from.idNr;
    if (withStno)
        to.stno = from.stno;
    to.name = from.name;
    to.club = from.club;
    to.block = from.block;
    to.kat = from.kat;
}

bool TPlacingGrid::Drop(int from, int to)
{
    if (!CanDrop(from, to, NameColumn))
        return false;
    // A copy, since the shifting below overwrites row `from`.
    const TPlaceRow moving = Row(from);
    auto rowAt = [this](int r) -> TPlaceRow & { return m_rows[size_t(r - 1)]; };
    if (!Row(to).Free()) {
        // The slot times stay where they are; the names shift by one towards
        // the row the participant left.
        const bool withStno = !m_stnoLocked;
        // Example: from 2 to 5 moves the contents of rows 3..5 into 2..4 and the participant into
        // 5. Under the lock the numbers stay with their rows, since they belong to the slots.
        if (to < from)
            for (int r = from; r > to; --r)
                moveContent(rowAt(r), rowAt(r - 1), withStno);
        else
            for (int r = from; r < to; ++r)
                moveContent(rowAt(r), rowAt(r + 1), withStno);
        moveContent(rowAt(to), moving, withStno);
        return true;
    }
    // A drop on a free slot lifts the lock, and the number moves with the participant.
    m_stnoLocked = false;
    moveContent(rowAt(to), moving, true);
    if (IsUnplaced(from)) {
        // Erasing an unplaced row only shifts later unplaced rows, so m_slotCount stays valid.
        m_rows.erase(m_rows.begin() + (from - 1));
    } else {
        TPlaceRow &source = rowAt(from);
        const TWKZeit time = source.time;
        source = TPlaceRow();
        source.time = time;
    }
    return true;
}

std::vector<TGridWrite> TPlacingGrid::RowsToSave(int first, int last) const
{
    if (first > last)
        std::swap(first, last);
    std::vector<TGridWrite> writes;
    // The range is clamped to the slot rows, so unplaced rows and out-of-range bounds write
    // nothing.
    for (int r = std::max(first, 1); r <= std::min(last, m_slotCount); ++r) {
        const TPlaceRow &row = Row(r);
        if (row.Free() || row.time == WKZeitNone)
            continue;
        TGridWrite w;
        w.idNr = row.idNr;
        w.start = row.time;
        // Example: StartNr1 100, row 3 gives number 102; without the lock startNr stays -1.
        if (m_stnoLocked)
            w.startNr = qint32(m_org.StartNr1 + r - 1);
        writes.push_back(w);
    }
    return writes;
}

// ---- on the competition folder ---------------------------------------------

bool ReadPlaceUnit(const QString &folder, const TDrawSettings &settings, int unitNr, TStlOrg &org,
                   std::vector<TPlaceTeiln> &teiln)
{
    // Cleared first, so a missing unit answers false with an empty list and `org` unchanged.
    teiln.clear();
    TDrawData d(folder, settings);
    d.Open();
    d.ReadUnits();
    const TUnitRow *u = d.Unit(unitNr);
    if (!u)
        return false;
    org = u->org;
    d.ReadClubs();
    d.ReadTeiln();
    std::unordered_map<qint64, QString> katKurz;
    // Course members come from several categories, so their category short names are read in one
    // batch, keyed by KatNr; a category not found leaves `kat` empty.
    if (settings.kind == TDrawUnitKind::Bahn) {
        const BatchRows k = d.kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz")});
        for (int i = 0; i < k.size(); ++i)
            if (!k.isNull(i, 0))
                katKurz.emplace(k.integer(i, 0), k.text(i, 1));
    }
    for (int i : d.Members(unitNr)) {
        TPlaceTeiln p;
        p.t = d.rows[size_t(i)].t;
        p.name = PersonName(p.t.Name, p.t.Vorname, settings.nameLayout);
        p.club = d.ClubText(p.t.ClubNr);
        if (settings.kind == TDrawUnitKind::Bahn) {
            const auto it = katKurz.find(p.t.KatNr);
            p.kat = it == katKurz.end() ? QString() : it->second;
        }
        teiln.push_back(std::move(p));
    }
    return true;
}

TGridSaveResult SaveGridRows(const QString &folder, const TDrawSettings &settings, const std::vector<TGridWrite> &writes)
{
    TGridSaveResult saved;
    // No writes: success with 0 written, without opening a transaction.
    if (writes.empty())
        return saved;
    int written = 0;
    const TDrawResult r = inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &, QStringList &) {
        d.ReadTeiln();
        std::unordered_map<qint32, int> at;
        at.reserve(d.rows.size());
        for (size_t i = 0; i < d.rows.size(); ++i)
            at.emplace(d.rows[i].t.IdNr, int(i));
        // Nothing is written until every participant is found: a row that
        // lost its participant would otherwise leave half a move behind.
        for (const TGridWrite &w : writes)
            if (!at.count(w.idNr))
                throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), QStringLiteral("Teiln"));
        std::vector<bool> changed(d.rows.size(), false);
        for (const TGridWrite &w : writes) {
            // Every id was found above, so the look-up cannot add an entry.
            const int row = at[w.idNr];
            // A participant counts as written when the sum of d.writtenStart and d.writtenStartNr
            // grows over his writes; `changed` counts him once even when he appears in several
            // writes.
            const int before = d.writtenStart + d.writtenStartNr;
            d.WriteStart(row, w.start);
            if (w.startNr >= 0)
                d.WriteStartNr(row, w.startNr);
            if (d.writtenStart + d.writtenStartNr != before && !changed[size_t(row)]) {
                changed[size_t(row)] = true;
                ++written;
            }
        }
    });
    saved.ok = r.ok;
    // The count is reported only when the transaction succeeded.
    saved.written = r.ok ? written : 0;
    return saved;
}
