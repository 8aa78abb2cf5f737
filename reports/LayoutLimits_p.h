#pragma once

#include <QtGlobal>

// What a report (.rpf) or label (.lmf) layout file may ask for. Layout files
// are edited by hand and passed between event offices, so every size and
// count they hold is brought into these ranges when read; the layout saved
// afterwards holds the bounded value. The ranges are far beyond any real
// sheet, so a sound layout never changes.
namespace LayoutLimits {

// Positions and widths keep -1, the mark of a value not set.
constexpr int Unset = -1;
// Report columns, in 0.1 mm from the left margin: one metre.
constexpr int ColumnMax = 10000;
// Report page margins in 0.1 mm (the print dialog takes three digits).
constexpr int ReportMarginMax = 999;
// Preview zoom in percent.
constexpr int ZoomMin = 10;
constexpr int ZoomMax = 400;
// Copies per print (the print dialog takes two digits).
constexpr int CopiesMax = 99;
// Font size in points.
constexpr int FontSizeMin = 1;
constexpr int FontSizeMax = 200;
// Label field position and width in mm (1000 stands for "to the right edge").
constexpr int LabelFieldMax = 1000;
// Label sheet margins in mm.
constexpr int LabelMarginMax = 500;

inline int bound(int low, int value, int high) { return qBound(low, value, high); }

} // namespace LayoutLimits
