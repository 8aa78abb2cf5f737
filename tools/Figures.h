// How the programs of tools/ tell the spread of what they timed: the same
// percentile everywhere, so that figures of two programs can be set side by
// side.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// The value below which the share q (0 to 1) of the times lies; 0 when none
// was timed.
inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One line: what, how many, p50, p95, p99 and the longest, in ms.
inline void PrintPercentiles(const char *what, const std::vector<double> &v)
{
    if (v.empty()) {
        std::printf("%-17s n=0\n", what);
        return;
    }
    std::printf("%-17s n=%-6zu p50 %7.1f ms  p95 %7.1f ms  p99 %7.1f ms  max %7.1f ms\n", what, v.size(),
                Percentile(v, 0.50), Percentile(v, 0.95), Percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
}
