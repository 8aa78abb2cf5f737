#pragma once

#include "reports/RptFont.h"

#include <QHash>

// What a report needs to know of a font on a device, in the device's units.
struct RptFontMetrics
{
    int averageCharWidth = 0; // width of "A".."Z" + "a".."z" divided by 52
    int height = 0;              // ascent + descent
    int descent = 0;
    int externalLeading = 0;
};

// Measures report fonts. The preview asks it for screen pixels at a zoom, the
// printer for tenths of a millimetre; tests hand the document a fixed provider
// so that widths and character counts do not depend on the machine's screen.
class RptMetricsProvider
{
public:
    virtual ~RptMetricsProvider() = default;
    // Font metrics with the font drawn at unitsPerInch logical units per inch.
    virtual RptFontMetrics measure(const RptFont &font, double unitsPerInch) const = 0;
    // Width of a text in the font at unitsPerInch.
    virtual int textWidth(const RptFont &font, double unitsPerInch, const QString &text) const = 0;
    // Pixels per inch of the screen the preview is drawn on.
    virtual int screenPixelsPerInch() const = 0;
};

// Qt's font metrics; the screen resolution of the primary screen.
class QtRptMetrics : public RptMetricsProvider
{
public:
    RptFontMetrics measure(const RptFont &font, double unitsPerInch) const override;
    int textWidth(const RptFont &font, double unitsPerInch, const QString &text) const override;
    int screenPixelsPerInch() const override;

    static const QtRptMetrics &instance();

private:
    // Reports measure the same few fonts for every cell.
    mutable QHash<QString, RptFontMetrics> m_cache;
};
