#pragma once

#include "reports/RptMetrics.h"

#include <cmath>

// Metrics that depend only on the font size: a character is half as wide as the
// font is high, the descent a fifth of the height; bold adds a tenth. 96 dpi.
class FixedMetrics : public RptMetricsProvider
{
public:
    RptFontMetrics measure(const RptFont &font, double unitsPerInch) const override
    {
        const double px = font.size * unitsPerInch / 72.0;
        RptFontMetrics m;
        m.height = int(std::lround(px));
        m.averageCharWidth = qMax(1, int(std::lround(px * (font.bold ? 0.55 : 0.5))));
        m.descent = int(std::lround(px / 5));
        m.externalLeading = 0;
        return m;
    }
    int textWidth(const RptFont &font, double unitsPerInch, const QString &text) const override
    {
        return int(text.size()) * measure(font, unitsPerInch).averageCharWidth;
    }
    int screenPixelsPerInch() const override { return 96; }
};
