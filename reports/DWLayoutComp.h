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

// One tick of a horizontal millimetre ruler.
struct RulerTick
{
    int mm = 0;     // the millimetre it marks
    int x = 0;      // where it is drawn
    int length = 0; // 6, 9 at every 5 mm, 12 at every 10 mm
    bool operator==(const RulerTick &) const = default;
};

// The ruler's drawing without painting: ticks from the first whole
// millimetre at or after the scroll offset while they lie inside the width;
// every tick 20 pixels right of the ruler's start, never left of it.
struct HorzRulerGeometry
{
    static constexpr int Start = 20;
    static QList<RulerTick> Ticks(int width, int offset, int pixelsPerMM);
    // Where the centimetre number of a tick at every 10 mm is written (x, y).
    static QPoint NumberPosition(const RulerTick &tick) { return {tick.x + 2, 1}; }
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
