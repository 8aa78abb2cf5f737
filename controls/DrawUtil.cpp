/*
 * Stateless printing and painting helpers for the list layouts: choosing a printer, measuring a
 * font as the layouts expect and drawing a bevelled one-pixel frame; the frame saves and restores
 * the painter's state around its drawing.
 */
#include "controls/DrawUtil.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

int SelectPrinter(QPrinter &printer, const QString &printerName, int orientation)
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    int index = -1;
    if (!printerName.isEmpty() && names.contains(printerName)) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
        // A named printer in error falls through to the default.
        if (!info.isNull() && info.state() != QPrinter::Error) {
            printer.setPrinterName(printerName);
            index = int(names.indexOf(printerName));
        }
    }
    if (index < 0) {
        const QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull()) {
            printer.setPrinterName(def.printerName());
            // Only the default printer gets its page size reset; a named one keeps the size
            // already set on printer.
            printer.setPageSize(def.defaultPageSize());
            // Stays -1 when the default is not among the available names.
            index = int(names.indexOf(def.printerName()));
        }
    }
    // Any orientation other than 1 gives portrait.
    printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return index;
}

TCharMetrics GetCharMetrics(const QFontMetrics &metrics)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    TCharMetrics m;
    // Integer division truncates: 52 letters advancing 418 pixels give AvgWidth 8.
    m.AvgWidth = std::int16_t(metrics.horizontalAdvance(letters) / 52);
    m.Height = std::int16_t(metrics.height());
    m.ExternalLeading = std::int16_t(metrics.leading());
    m.Descent = std::int16_t(metrics.descent());
    // Height 20 gives 1.25, rounded to 1; height 24 gives 1.5, rounded to 2; tiny fonts still give
    // 1.
    m.Height16 = std::int16_t(qMax(1, int(std::lround(metrics.height() / 16.0))));
    return m;
}

TCharMetrics GetCharMetrics(const QPainter &painter) { return GetCharMetrics(painter.fontMetrics()); }

void Draw3DFrame(QPainter &painter, const QRect &rect, int raised, const QPalette &palette)
{
    if (rect.isEmpty())
        return;
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor topLeft = raised > 0 ? highlight : shadow;
    const QColor bottomRight = raised > 0 ? shadow : highlight;
    painter.save();
    // A width-0 cosmetic pen without antialiasing keeps each edge exactly one device pixel wide.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(topLeft, 0));
    // QRect's right() and bottom() are its last pixels, so the frame lies inside rect.
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(QPen(bottomRight, 0));
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter.restore();
}

void Draw3DFrame(QPainter &painter, const QRect &rect, int raised)
{
    Draw3DFrame(painter, rect, raised, QApplication::palette());
}
