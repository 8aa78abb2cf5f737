/*
 * Keeps one shared screen scale for the layout editor and draws its millimetre rulers. A static
 * built on first use holds the scale factor, the pixels per millimetre derived from it and the
 * screen resolution, and the ratio of the last change; every setter ends in recompute. RulerTicks
 * turns a ruler's length, scroll offset and that scale into tick positions, which both ruler
 * widgets paint. The scroll box resets the scale when it is made and pushes its scroll bar values
 * into the rulers' offsets after scrolling and resizing.
 */
#include "reports/DWLayoutComp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

namespace {

struct LayoutScale
{
    double factor = 1.0;
    int pixelsPerMM = 4;
    double ratio = 1.0;
    int screenPixelsPerInch = 96;
};

LayoutScale &scale()
{
    // Built on first use; without a primary screen it stays at 96 pixels per inch, which gives 4
    // pixels per millimetre.
    static LayoutScale s = [] {
        LayoutScale l;
        if (auto *screen = QGuiApplication::primaryScreen())
            l.screenPixelsPerInch = qRound(screen->logicalDotsPerInchX());
        l.pixelsPerMM = LayoutPixelsPerMMFor(l.screenPixelsPerInch, 1.0);
        return l;
    }();
    return s;
}

void recompute()
{
    LayoutScale &s = scale();
    const int previous = s.pixelsPerMM;
    // Never 0: every width in the editor is divided by it.
    s.pixelsPerMM = std::max(1, LayoutPixelsPerMMFor(s.screenPixelsPerInch, s.factor));
    // The previous value is checked because the first one is not clamped to 1. Example: 4 pixels
    // per mm zoomed by 1.5 gives 96 / 25.4 * 1.5 = 5.67, rounded to 6, so the ratio is 1.5.
    s.ratio = previous > 0 ? double(s.pixelsPerMM) / previous : 1.0;
}

} // namespace

int LayoutPixelsPerMMFor(int screenPixelsPerInch, double scaleFactor)
{
    // 96 / 25.4 = 3.78 rounds to 4; at factor 2.25 the result is 8.50, which rounds to 9.
    return int(std::lround(screenPixelsPerInch / 25.4 * scaleFactor));
}

int LayoutPixelsPerMM() { return scale().pixelsPerMM; }
double LayoutScaleFactor() { return scale().factor; }
double LayoutScaleRatio() { return scale().ratio; }

void SetLayoutScale(double factor)
{
    // Factors accumulate: two calls with 1.5 leave the factor at 2.25.
    scale().factor *= factor;
    recompute();
}

void ResetLayoutScale(int screenPixelsPerInch)
{
    LayoutScale &s = scale();
    if (screenPixelsPerInch > 0)
        s.screenPixelsPerInch = screenPixelsPerInch;
    else if (auto *screen = QGuiApplication::primaryScreen())
        s.screenPixelsPerInch = qRound(screen->logicalDotsPerInchX());
    s.factor = 1.0;
    recompute();
    // A reset is no zoom step, so the ratio is 1 whatever the scale was before.
    s.ratio = 1.0;
}

QList<RulerTick> RulerTicks(int length, int offset, int pixelsPerMM, int start)
{
    QList<RulerTick> ticks;
    if (pixelsPerMM <= 0)
        return ticks;
    // The first whole millimetre at or after the offset.
    int mm = offset >= 0 ? (offset + pixelsPerMM - 1) / pixelsPerMM : -((-offset) / pixelsPerMM);
    // Ticks continue while their pixel lies before the visible end, which is length pixels past
    // the offset.
    for (; mm * pixelsPerMM < length + offset; ++mm) {
        RulerTick t;
        t.mm = mm;
        t.at = std::max(start, start + mm * pixelsPerMM - offset);
        t.length = mm % 10 == 0 ? 12 : mm % 5 == 0 ? 9 : 6;
        ticks.append(t);
    }
    return ticks;
}

TDWRuler::TDWRuler(QWidget *owner)
    : QWidget(owner)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    setFont(f);
}

void TDWRuler::SetOffset(int offset)
{
    // Skips the repaint when the offset is unchanged.
    if (m_offset == offset)
        return;
    m_offset = offset;
    update();
}

TDWHorzRuler::TDWHorzRuler(QWidget *owner)
    : TDWRuler(owner)
{
    setFixedHeight(20);
    resize(200, 20);
}

void TDWHorzRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 192));
    p.setPen(Qt::black);
    p.setFont(font());
    const int base = height() - 1;
    p.drawLine(HorzRulerGeometry::Start, base, width(), base);
    for (const RulerTick &t : HorzRulerGeometry::Ticks(width(), m_offset, LayoutPixelsPerMM())) {
        p.drawLine(t.at, base, t.at, base - t.length);
        if (HorzRulerGeometry::HasNumber(t)) {
            const QPoint at = HorzRulerGeometry::NumberPosition(t);
            // Only non-negative multiples of 10 mm get a number, the centimetre count mm / 10.
            p.drawText(QRect(at.x(), at.y(), 40, height()), Qt::AlignLeft | Qt::AlignTop, QString::number(t.mm / 10));
        }
    }
}

TDWVertRuler::TDWVertRuler(QWidget *owner)
    : TDWRuler(owner)
{
    setFixedWidth(VertRulerGeometry::Width);
    resize(VertRulerGeometry::Width, 200);
}

void TDWVertRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 192));
    p.setPen(Qt::black);
    p.setFont(font());
    const int base = width() - 1;
    p.drawLine(base, VertRulerGeometry::Start, base, height());
    for (const RulerTick &t : VertRulerGeometry::Ticks(height(), m_offset, LayoutPixelsPerMM())) {
        p.drawLine(base, t.at, base - t.length, t.at);
        if (VertRulerGeometry::HasNumber(t)) {
            const QPoint at = VertRulerGeometry::NumberPosition(t);
            p.drawText(QRect(at.x(), at.y(), width() - at.x(), 40), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(t.mm / 10));
        }
    }
}

TDWLAyoutScroller::TDWLAyoutScroller(QWidget *owner)
    : QScrollArea(owner)
{
    // Each new editor starts at factor 1; Margin is computed after the reset so that it matches 5
    // mm at that scale.
    ResetLayoutScale();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // Both scroll directions reach 5 mm beyond the work area.
    Margin = 5 * LayoutPixelsPerMM();
}

void TDWLAyoutScroller::SyncRulers()
{
    if (HorzRuler && HorzRuler->Offset() != horizontalScrollBar()->value())
        HorzRuler->SetOffset(horizontalScrollBar()->value());
    if (VertRuler && VertRuler->Offset() != verticalScrollBar()->value())
        VertRuler->SetOffset(verticalScrollBar()->value());
}

void TDWLAyoutScroller::scrollContentsBy(int dx, int dy)
{
    // The scroll bars already hold the new values here; only the ruler for the direction that
    // moved is updated.
    QScrollArea::scrollContentsBy(dx, dy);
    if (dx != 0 && HorzRuler)
        HorzRuler->SetOffset(horizontalScrollBar()->value());
    if (dy != 0 && VertRuler)
        VertRuler->SetOffset(verticalScrollBar()->value());
}

void TDWLAyoutScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A resize can change the scroll ranges and with them the values, so both rulers are checked
    // against their scroll bars.
    SyncRulers();
}
