#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

class QFontMetrics;
class QPainter;
class QPalette;
class QPrinter;

// Selects the printer of that name when it exists and is usable, else the
// system's default printer (reset to its defaults); then sets the
// orientation (0 portrait, 1 landscape). Returns the index of the selected
// printer in QPrinterInfo::availablePrinterNames(), -1 when there is no
// printer at all.
int SelectPrinter(QPrinter &printer, const QString &printerName, int orientation);

// Character metrics of a font as the list layouts use them.
struct TCharMetrics
{
    std::int16_t AvgWidth = 0;       // width of "A".."Z" and "a".."z" divided by 52
    std::int16_t Height = 0;         // ascent + descent
    std::int16_t ExternalLeading = 0;
    std::int16_t Descent = 0;
    std::int16_t Height16 = 1;       // Height / 16 rounded, at least 1
};
TCharMetrics GetCharMetrics(const QFontMetrics &metrics);
TCharMetrics GetCharMetrics(const QPainter &painter);

// A one-pixel frame just inside rect: raised (> 0) with left and top edges in
// the button highlight colour and right and bottom edges in the button shadow
// colour, sunken otherwise.
void Draw3DFrame(QPainter &painter, const QRect &rect, int raised);
void Draw3DFrame(QPainter &painter, const QRect &rect, int raised, const QPalette &palette);
