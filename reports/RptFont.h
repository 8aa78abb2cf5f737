#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

namespace LayoutLimits {
class Cuts;
}

// A colour as layout files store it: an RGB value in the byte order 0x00BBGGRR,
// or a system colour (0xFF0000nn, nn the system colour index).
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clWindow = TColor(0xFF000005);
// No colour: an attribute or setting that is left out.
constexpr TColor clNone = 0x1FFFFFFF;

// The colour's name (clRed, clWindowText, ...) or "$" + 8 hexadecimal digits.
QString ColorToString(TColor color);
// Reads what ColorToString writes (also a plain decimal number); false when it cannot.
bool StringToColor(const QString &text, TColor &color);
// The RGB value, system colours resolved as the desktop shows them.
QColor ColorToQColor(TColor color);

// A report font: what a layout file keeps of a font.
struct RptFont
{
    enum Pitch { DefaultPitch = 0, VariablePitch = 1, FixedPitch = 2 };

    QString name = QStringLiteral("ARIAL");
    int size = 11; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int pitch = VariablePitch;
    TColor color = clWindowText;
    int charset = 1;

    // name, size, style letters (B, I, U, S), pitch, colour, character set, joined with ",".
    QString toText() const;
    // Fields split at "," or ";" and trimmed; a size, pitch or character set that is
    // not a number keeps its previous value. False (font unchanged) when the text
    // cannot be read. A size out of range is brought into it and, with cuts
    // given, noted under `where`.
    bool fromText(const QString &text, LayoutLimits::Cuts *cuts = nullptr, const QString &where = {});

    // The font drawn with pixelSize pixels of height for its point size at
    // unitsPerInch logical units per inch.
    QFont toQFont(double unitsPerInch) const;

    bool operator==(const RptFont &) const = default;
};

// The program's default font (CreateDefaultFont) as a report font: the font of
// every column without its own font.
RptFont CreateDefaultRptFont();

// Style marks at the start of a cell: the characters with the codes 1 to 4.
struct RptStyles
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool any() const { return bold || italic || underline || strikeOut; }
};

// Removes every leading character with a code below 8 and returns the styles
// of the marks 1 to 4 among them.
RptStyles ExtractStyleChars(QString &text);

// The font with the style marks added.
RptFont WithStyles(RptFont font, const RptStyles &styles);
