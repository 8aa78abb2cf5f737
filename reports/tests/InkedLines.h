#pragma once

#include <QImage>

#include <algorithm>
#include <utility>
#include <vector>

// For the tests that look at the pixels of a drawn grid or printed page:
// the first and last column of dark pixels of each line of text below row y.
inline std::vector<std::pair<int, int>> inkedLines(const QImage &image, int y)
{
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (; y < image.height(); ++y) {
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        if (last < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.push_back({first, last});
        inLine = true;
        lines.back() = {std::min(lines.back().first, first), std::max(lines.back().second, last)};
    }
    return lines;
}
