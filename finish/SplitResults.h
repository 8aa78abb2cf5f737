#pragma once

#include "core/WKZeit.h"

#include <array>
#include <vector>

class TTeilnZeitSatz;

// The values behind the discipline columns and the split-time rows of the
// result lists, one row per participant: a time, its place (-1: none) and
// its gap to the best, for each discipline of the course (1 to 10) or each
// timing point (1 to 50). Index 0 is not used, so position k is slot k.
template <int N> struct TPlacedTimes
{
    static constexpr int Count = N;
    int idNr = 0;
    std::array<int, N + 1> pl;
    std::array<TWKZeit, N + 1> zeit, zeitDiff;
    TPlacedTimes() { clear(); }
    explicit TPlacedTimes(int id) : idNr(id) { clear(); }
    void clear()
    {
        pl.fill(-1);
        zeit.fill(WKZeitNone);
        zeitDiff.fill(WKZeitNone);
    }
};
// Disciplines: a course has at most ten with columns.
using TDisciplineTimes = TPlacedTimes<10>;
// Timing points: cumulative times (SIZeiten) and leg times (SITeilZeiten).
using TSplitTimes = TPlacedTimes<50>;

// Places and gaps of column k over the rows of one group: equal times share
// a place, the next different time gets its row number (1, 1, 3); rows
// without a time (36000001 and above, a missed control among them) keep
// place -1. The rows stay in their order.
void CalcDisciplinePlaceColumn(std::vector<TDisciplineTimes> &rows, int k);
void CalcSplitPlaceColumn(std::vector<TSplitTimes> &rows, int k);
// Both columns 1 to c of the cumulative and the leg tables.
void CalcSplitPlaces(std::vector<TSplitTimes> &splits, std::vector<TSplitTimes> &legs, int c);

// The cumulative time at each course control of a loaded, relative time
// record (a control without punch keeps its mark 36000101), and the leg
// times, each from the last punched control before it. `leg` gets the
// participant's id too.
void FillSplitTimes(const TTeilnZeitSatz &record, TSplitTimes &split, TSplitTimes &leg);
// The times of disciplines 1 to 10 of a loaded, relative time record.
void FillDisciplineTimes(const TTeilnZeitSatz &record, TDisciplineTimes &row);
