/*
 * Ranks one category by sorting row indices by key, with unranked rows moved behind every time and
 * ids breaking ties. It then walks that order so that rows with equal keys share a place.
 */
#include "core/Ranking.h"

#include <algorithm>
#include <numeric>

std::vector<int> RankPlaces(const std::vector<TRankRow> &rows)
{
    const auto keyOf = [&](size_t i) { return rows[i].ranked ? rows[i].key : UnrankedKey; };
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TWKZeit ka = keyOf(a), kb = keyOf(b);
        return ka != kb ? ka < kb : rows[a].id < rows[b].id;
    });
    std::vector<int> places(rows.size(), 0);
    // next is one more than the number of rows placed so far, and place only catches up with it on
    // a new key: keys 500, 500, 700 give places 1, 1, 3.
    int next = 1, place = 1;
    TWKZeit previous = 0;
    for (size_t i : order) {
        const TWKZeit key = keyOf(i);
        // Sorted: once a key is no run time, no later one is either.
        if (key >= WKZeitMax)
            break;
        if (key != previous)
            place = next;
        previous = key;
        places[i] = place;
        ++next;
    }
    return places;
}
