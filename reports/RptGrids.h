#pragma once

#include "reports/RptDocument.h"

#include <QAbstractScrollArea>

// The report of a window as an on-screen preview: the captions of the used line
// layouts, a rule, then one row per report row, zoomable. Everything but the
// drawing lives in TRptDocument, so windows fill it through the same row
// interface whether or not it is shown.
class TReportGrid : public QAbstractScrollArea, public TRptDocument
{
    Q_OBJECT
public:
    explicit TReportGrid(QWidget *owner = nullptr);

    // The grid row at the top of the scrolled body.
    int TopRow() const;

protected:
    int ControlWidth() const override;
    void RowsRefreshed(bool scrollToEnd, bool repaintAll) override;
    void GeometryChanged() override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateScrollBars();
    int fixedHeight() const;
    void drawRow(QPainter &p, int gridRow, const QRect &rect);
    void drawCaptionRow(QPainter &p, int line, const QRect &rect);
    void drawCell(QPainter &p, const TRptLabelListe &layout, int column, const QStringList &cells, const QRect &rowRect);
};
