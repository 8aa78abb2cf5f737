/*
 * Computes the places and gaps behind the discipline and timing-point columns of the result lists,
 * and fills each participant's cumulative and leg times from a time record. The Fill functions run
 * once per participant and write a time into slot k of each row. The Calc functions then rank one
 * column at a time across a group's rows and write each place and gap back into the same rows
 * without moving them. Times of 0 or below become WKZeitNone, so the ranking never places them.
 */
#include "finish/SplitResults.h"

#include "core/TeilnZeitSatz.h"

#include <algorithm>
#include <numeric>

namespace {

// Ranks through an index permutation; the stable sort keeps equal times in row order. Times at or
// above WKZeitNone sort last, so the loop stops at the first of them and they keep place -1.
// Example: times 50, 50, 70 give places 1, 1, 3 and gaps 0, 0, 20.
template <int N> void placeColumn(std::vector<TPlacedTimes<N>> &rows, int k)
{
    if (k < 1 || k > N || rows.empty())
        return;
    // The order of the times, not of the rows: the rows stay where the
    // participant's other columns expect them.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rows[a].zeit[size_t(k)] < rows[b].zeit[size_t(k)]; });
    const TWKZeit best = rows[order.front()].zeit[size_t(k)];
    TWKZeit previous = 0;
    int place = 1;
    for (size_t r = 0; r < order.size(); ++r) {
        TPlacedTimes<N> &row = rows[order[r]];
        const TWKZeit t = row.zeit[size_t(k)];
        if (t >= WKZeitNone)
            break;
        if (t != previous)
            place = int(r) + 1;
        row.pl[size_t(k)] = place;
        row.zeitDiff[size_t(k)] = SubWKZeit(t, best);
        previous = t;
    }
}

} // namespace

void CalcDisciplinePlaceColumn(std::vector<TDisciplineTimes> &rows, int k) { placeColumn(rows, k); }
void CalcSplitPlaceColumn(std::vector<TSplitTimes> &rows, int k) { placeColumn(rows, k); }

void CalcSplitPlaces(std::vector<TSplitTimes> &splits, std::vector<TSplitTimes> &legs, int c)
{
    // The column count is capped at Count (50), so a larger c never indexes past the arrays.
    for (int k = 1; k <= std::min(c, TSplitTimes::Count); ++k) {
        CalcSplitPlaceColumn(splits, k);
        CalcSplitPlaceColumn(legs, k);
    }
}

void FillSplitTimes(const TTeilnZeitSatz &record, TSplitTimes &split, TSplitTimes &leg)
{
    const int c = std::min(int(record.Controls.size()), TSplitTimes::Count);
    for (int k = 1; k <= c; ++k) {
        const TWKZeit t = record.Controls[size_t(k - 1)].Zeit;
        split.zeit[size_t(k)] = t <= 0 ? WKZeitNone : t;
    }
    leg.idNr = split.idNr;
    TWKZeit lastPunched = 0;
    // lastPunched starts at 0, so the first leg is the first cumulative time itself. Example:
    // controls at 120, missed, 300 give a third leg of 300 - 120 = 180.
    for (int k = 1; k <= c; ++k) {
        const TWKZeit at = split.zeit[size_t(k)];
        const TWKZeit t = SubWKZeit(at, lastPunched);
        leg.zeit[size_t(k)] = t <= 0 ? WKZeitNone : t;
        // A missed control keeps its mark; the next leg counts from the
        // last control that was punched.
        if (at < WKZeitNone)
            lastPunched = at;
    }
}

void FillDisciplineTimes(const TTeilnZeitSatz &record, TDisciplineTimes &row)
{
    const int parts = std::min(record.PartCount, TDisciplineTimes::Count);
    for (int k = 1; k <= parts; ++k) {
        const TWKZeit t = record.PartTime[size_t(k)];
        row.zeit[size_t(k)] = t <= 0 ? WKZeitNone : t;
    }
}
