#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

// The one scale shared by the layout editor and its rulers: screen pixels per
// millimetre at the user's scale factor.
// Pixels per millimetre at a screen resolution and scale factor, rounded.
int LayoutPixelsPerMMFor(int screenPixelsPerInch, double scaleFactor);
// The current scale: LayoutPixelsPerMM() is 4 at 96 pixels per inch and factor 1.
int LayoutPixelsPerMM();
double LayoutScaleFactor();
// New pixels per millimetre divided by the previous ones, after the last change.
double LayoutScaleRatio();
// Multiplies the scale factor and recomputes the scale.
void SetLayoutScale(double factor);
// Back to factor 1; screenPixelsPerInch 0 asks the primary screen (96 without one).
void ResetLayoutScale(int screenPixelsPerInch = 0);

// One tick of a millimetre ruler.
struct RulerTick
{
    int mm = 0;     // the millimetre it marks
    int at = 0;     // where it is drawn along the ruler (x across, y down)
    int length = 0; // 6, 9 at every 5 mm, 12 at every 10 mm
    bool operator==(const RulerTick &) const = default;
};

// Ticks from the first whole millimetre at or after the scroll offset while
// they lie inside the ruler's length; millimetre 0 lies start pixels from
// the ruler's beginning, and no tick is drawn before it.
QList<RulerTick> RulerTicks(int length, int offset, int pixelsPerMM, int start);

// The ruler above the lines without painting: millimetre 0 stands 20 pixels
// right of its left end, over the left edge of the work area beside the
// vertical ruler; the ticks rise from the bottom edge.
struct HorzRulerGeometry
{
    static constexpr int Start = 20;
    static QList<RulerTick> Ticks(int width, int offset, int pixelsPerMM)
    {
        return RulerTicks(width, offset, pixelsPerMM, Start);
    }
    // Where the centimetre number of a tick at every 10 mm is written (x, y).
    static QPoint NumberPosition(const RulerTick &tick) { return {tick.at + 2, 1}; }
    static bool HasNumber(const RulerTick &tick) { return tick.mm >= 0 && tick.mm % 10 == 0; }
};

// The ruler left of the lines without painting: it stands beside the work
// area, so millimetre 0 is its top edge; the ticks reach left from its right
// edge and the centimetre numbers stand below their ticks at the left.
struct VertRulerGeometry
{
    static constexpr int Start = 0;
    static constexpr int Width = 20;
    static QList<RulerTick> Ticks(int height, int offset, int pixelsPerMM)
    {
        return RulerTicks(height, offset, pixelsPerMM, Start);
    }
    static QPoint NumberPosition(const RulerTick &tick) { return {1, tick.at + 1}; }
    static bool HasNumber(const RulerTick &tick) { return tick.mm >= 0 && tick.mm % 10 == 0; }
};

// A millimetre ruler: light yellow, Arial 8 pt, showing the layout from its
// scroll offset on.
class TDWRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TDWRuler(QWidget *owner);

    int Offset() const { return m_offset; }
    // The scroll position the ruler shows; repaints.
    void SetOffset(int offset);

protected:
    int m_offset = 0;
};

// The ruler above the layout editor's lines, 20 pixels high.
class TDWHorzRuler : public TDWRuler
{
    Q_OBJECT
public:
    explicit TDWHorzRuler(QWidget *owner);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The ruler left of the layout editor's lines, 20 pixels wide: it measures
// the lines' heights and follows the work area when it scrolls down.
class TDWVertRuler : public TDWRuler
{
    Q_OBJECT
public:
    explicit TDWVertRuler(QWidget *owner);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A scroll box that keeps its rulers in step with its scroll position. Made
// anew for every editor, it resets the layout scale.
class TDWLAyoutScroller : public QScrollArea
{
    Q_OBJECT
public:
    explicit TDWLAyoutScroller(QWidget *owner);

    TDWRuler *HorzRuler = nullptr;
    TDWRuler *VertRuler = nullptr;
    // Pixels the work area reaches beyond its content: 5 mm.
    int Margin = 20;

    // Brings each ruler whose offset differs to the scroll position.
    void SyncRulers();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
};
