/*
 * Draws a report preview inside a scroll area: fixed rows at the top hold the captions of the used
 * line layouts, with the last fixed row drawn as a black rule, and the body rows below scroll one
 * row per vertical step. Rows, layouts, row heights and the default column width come from the
 * TRptDocument base; this class only turns them into scroll ranges and painting. The scroll ranges
 * depend on RowHeight and DefaultColWidth, so they are recomputed on every row refresh, geometry
 * change and resize. Each body row is split at its tabs into cells, and each cell is drawn in its
 * column's font plus the style marks at its start.
 */
#include "reports/RptGrids.h"

#include "reports/RptAlign_p.h"
#include "reports/RptMetrics.h"

#include <QPainter>
#include <QScrollBar>

namespace {
// Fill colour of the caption rows above the rule.
const QColor kFixedColor(255, 255, 192);
} // namespace

TReportGrid::TReportGrid(QWidget *owner)
    : QAbstractScrollArea(owner)
{
    // Empty when the grid has no owner.
    OwnerClassName = owner ? QString::fromLatin1(owner->metaObject()->className()) : QString();
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Created hidden; the document side keeps working without it being shown.
    hide();
}

// Drawing width without the scroll bars; the widget's own width when there is no viewport.
int TReportGrid::ControlWidth() const { return viewport() ? viewport()->width() : width(); }

// Negative heights of fixed rows count as zero here, as in paintEvent.
int TReportGrid::fixedHeight() const
{
    int h = 0;
    for (int r = 0; r < FixedRows(); ++r)
        h += qMax(0, RowHeight(r));
    return h;
}

// The vertical value counts body rows, so value 0 shows the first row after the fixed rows.
int TReportGrid::TopRow() const { return FixedRows() + verticalScrollBar()->value(); }

// Walks from the last row upwards to count how many rows fit below the fixed rows; the maximum is
// the body count less that number, so scrolling to the end shows a full last page. Example: 10
// body rows of 20 px and 70 px free gives fit 3, range 0..7 and page step 3.
void TReportGrid::updateScrollBars()
{
    // Vertical: one step per body row; the last page shows as many rows as fit.
    const int body = RowCount() - FixedRows();
    const int avail = viewport()->height() - fixedHeight();
    int fit = 0, used = 0;
    for (int r = RowCount() - 1; r >= FixedRows(); --r) {
        const int h = RowHeight(r);
        // A row with negative height takes no space but still counts as fitting.
        if (h < 0) {
            ++fit;
            continue;
        }
        if (used + h > avail)
            break;
        used += h;
        ++fit;
    }
    verticalScrollBar()->setRange(0, qMax(0, body - fit));
    verticalScrollBar()->setPageStep(qMax(1, fit));
    // The horizontal range is how far the column width exceeds the viewport.
    horizontalScrollBar()->setRange(0, qMax(0, DefaultColWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(qMax(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(qMax(1, CellMargin()));
}

void TReportGrid::RowsRefreshed(bool scrollToEnd, bool)
{
    // The range must be updated before jumping to the end, or the value would be held to the old
    // maximum.
    updateScrollBars();
    if (scrollToEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TReportGrid::GeometryChanged()
{
    updateScrollBars();
    viewport()->update();
}

void TReportGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows are at least as wide as the viewport and widened to the widest row plus four margins.
    // Example: widest 500, margin 4, viewport 400 gives 516 and a horizontal range of 116.
    const int needed = WidestRow() + 4 * CellMargin();
    SetDefaultColWidth(viewport()->width() >= needed ? viewport()->width() : needed);
    // The horizontal range depends on the width just set.
    updateScrollBars();
}

// Clicks and double clicks have no effect on the preview.
void TReportGrid::mousePressEvent(QMouseEvent *) {}
void TReportGrid::mouseDoubleClickEvent(QMouseEvent *) {}

void TReportGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int width = qMax(DefaultColWidth(), viewport()->width());
    const int dx = -horizontalScrollBar()->value();
    int y = 0;
    // Fixed rows are painted at the top without vertical scrolling, shifted only by the horizontal
    // scroll.
    for (int r = 0; r < FixedRows(); ++r) {
        const int h = qMax(0, RowHeight(r));
        drawRow(p, r, QRect(dx, y, width, h));
        y += h;
    }
    // Body text is drawn past its boxes, so this clip keeps it off the fixed rows.
    p.setClipRect(QRect(0, y, viewport()->width(), viewport()->height() - y));
    for (int r = TopRow(); r < RowCount() && y < viewport()->height(); ++r) {
        const int h = RowHeight(r);
        // Rows of zero or negative height are not drawn and take no space.
        if (h <= 0)
            continue;
        drawRow(p, r, QRect(dx, y, width, h));
        y += h;
    }
}

void TReportGrid::drawRow(QPainter &p, int gridRow, const QRect &rect)
{
    // The last fixed row is the rule; the fixed rows before it show the captions of the used lines
    // with the same index.
    if (gridRow == FixedRows() - 1) {
        p.fillRect(rect, Qt::black);
        return;
    }
    if (gridRow < FixedRows()) {
        p.fillRect(rect, kFixedColor);
        const QList<int> used = UsedLines();
        if (gridRow < used.size())
            drawCaptionRow(p, used[gridRow], rect);
        return;
    }
    const int index = gridRow - FixedRows();
    // A grid row beyond the stored rows stays blank.
    if (index >= Rows.Count())
        return;
    p.fillRect(rect, palette().color(QPalette::Base));
    const quint8 kind = Rows.Kinds[index];
    // Empty rows and page-break or keep-together rows show only the background.
    if (kind == rkEmpty || IsControlRow(kind))
        return;
    const TRptLabelListe &layout = LayoutOfKind(kind);
    const QStringList cells = SplitCells(Rows.Strings[index], layout.Count());
    const int x0 = rect.left() + CellMargin();
    for (int i = 0; i < cells.size() && i < layout.Count(); ++i) {
        const TRptLabel &col = layout.Objects[i];
        // Text rows are drawn from the column's left edge, unclipped and top-left aligned,
        // whatever the column's alignment; all other kinds go through drawCell.
        if (kind == rkText) {
            if (!col.Visible)
                continue;
            QString cell = cells[i];
            const RptStyles styles = ExtractStyleChars(cell);
            const RptFont font = WithStyles(col.Font.value_or(DefaultFont), styles);
            p.setFont(font.toQFont(PreviewUnitsPerInch()));
            p.setPen(ColorToQColor(font.color));
            p.drawText(QRect(x0 + col.LeftPx, rect.top(), 100000, rect.height()), Qt::AlignLeft | Qt::AlignTop, cell);
        } else {
            drawCell(p, layout, i, cells, rect);
        }
    }
}

void TReportGrid::drawCaptionRow(QPainter &p, int line, const QRect &rect)
{
    const TRptLabelListe &layout = LineColumns(line);
    // All captions use the default font in blue, aligned as their columns and centred vertically.
    p.setFont(DefaultFont.toQFont(PreviewUnitsPerInch()));
    p.setPen(Qt::blue);
    const int x0 = rect.left() + CellMargin();
    for (int i = 0; i < layout.Count(); ++i) {
        const TRptLabel &col = layout.Objects[i];
        if (!col.Visible)
            continue;
        const QRect box(x0 + col.LeftPx, rect.top(), qMax(0, col.WidthPx - CellMargin()), rect.height());
        // A title wider than its column goes on past its edge, as printed.
        p.drawText(box, alignFlags(col.Alignment) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   layout.Strings.value(i));
    }
}

void TReportGrid::drawCell(QPainter &p, const TRptLabelListe &layout, int columnIndex, const QStringList &cells,
                           const QRect &rowRect)
{
    const TRptLabel &column = layout.Objects[columnIndex];
    if (!column.Visible)
        return;
    QString cell = cells.value(columnIndex);
    const RptStyles styles = ExtractStyleChars(cell);
    const RptFont font = WithStyles(column.Font.value_or(DefaultFont), styles);
    const int descent = Metrics().measure(font, PreviewUnitsPerInch()).descent;
    const int x0 = rowRect.left() + CellMargin();
    QRect box(x0 + column.LeftPx, rowRect.top(), qMax(0, column.WidthPx - CellMargin()), rowRect.height());
    // Moves the bottom by the font's descent less the layout's largest descent, so bottom-aligned
    // cells in different fonts share one baseline. Example: descent 3, MaxDescent 5 lifts the
    // bottom by 2 px, leaving the baseline 5 px above the row bottom, as for a descent-5 font.
    box.setBottom(box.bottom() + descent - layout.MaxDescent);
    // Row limits are passed relative to x0, the origin of the column positions, so the room never
    // leaves the row.
    const TRptLabelListe::Room room = layout.CellRoom(cells, columnIndex, TRptLabelListe::Units::Screen, CellMargin(),
                                                      rowRect.left() - x0, rowRect.right() + 1 - x0);
    // Clip, font and pen are restored so the next cell starts from the row's state.
    p.save();
    p.setClipRect(QRect(x0 + room.left, box.top(), room.right - room.left, box.height()).intersected(rowRect));
    p.setFont(font.toQFont(PreviewUnitsPerInch()));
    p.setPen(ColorToQColor(font.color));
    p.drawText(box, alignFlags(column.Alignment) | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, cell);
    p.restore();
}
