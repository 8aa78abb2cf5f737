#include "core/Ranking.h"

#include <gtest/gtest.h>

namespace {

struct RankCase
{
    const char *name;
    std::vector<TRankRow> rows;
    std::vector<int> places;   // in the order of rows
};

void PrintTo(const RankCase &c, std::ostream *os) { *os << c.name; }

class Ranking : public ::testing::TestWithParam<RankCase>
{
};

TEST_P(Ranking, PlacesInTheOrderGiven)
{
    EXPECT_EQ(RankPlaces(GetParam().rows), GetParam().places);
}

constexpr TWKZeit N = WKZeitNone;

INSTANTIATE_TEST_SUITE_P(
    Cases, Ranking,
    ::testing::Values(
        RankCase{"Empty", {}, {}},
        RankCase{"OneRunner", {{7, 3000, true}}, {1}},
        RankCase{"AscendingTimes", {{1, 3100, true}, {2, 2900, true}, {3, 3000, true}}, {3, 1, 2}},
        // Equal times share the place; the next one skips as many.
        RankCase{"TiesSkipPlaces", {{1, 3000, true}, {2, 3100, true}, {3, 3000, true}, {4, 3200, true}}, {1, 3, 1, 4}},
        RankCase{"UnrankedStatusGetsNoPlace", {{1, 1000, false}, {2, 3000, true}, {3, 2000, false}}, {0, 1, 0}},
        // No time, and 1000 hours and more, are no run times.
        RankCase{"NoRunTime", {{1, N, true}, {2, 36000000, true}, {3, 35999999, true}, {4, 10, true}}, {0, 0, 2, 1}},
        // A run time of zero is still the best.
        RankCase{"ZeroTime", {{1, 0, true}, {2, 0, true}, {3, 5, true}}, {1, 1, 3}},
        RankCase{"NobodyRanked", {{1, 100, false}, {2, N, true}}, {0, 0}}),
    [](const ::testing::TestParamInfo<RankCase> &info) { return std::string(info.param.name); });

} // namespace
