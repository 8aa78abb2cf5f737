#pragma once

#include "core/WKZeit.h"

#include <vector>

// One participant as the ranking of a category sees it: the run time to rank
// by and whether the participant may be ranked at all (not out of competition,
// not given up or disqualified).
struct TRankRow
{
    qint32 id = 0;
    TWKZeit key = WKZeitNone;
    bool ranked = true;
};

// The key a participant is ranked by: unranked ones sort after every time.
constexpr TWKZeit UnrankedKey = 36000010;

// The places of one category, in the order of `rows`: ascending keys, equal
// keys share a place and the next key skips as many (1, 1, 3); equal keys are
// told apart by id for a stable order only. A key of 36000000 or more is no
// run time: that participant and every unranked one gets place 0.
std::vector<int> RankPlaces(const std::vector<TRankRow> &rows);
