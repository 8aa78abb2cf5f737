#pragma once

#include "reports/RptFont.h"

#include <QMargins>
#include <QStringList>

#include <functional>

class QPainter;
class QPrinter;
class TRptDocument;
class TRptLabelListe;
class TPrintBox;

// Prints a report: page header (left text and date, title and page number,
// the product line), the captions of the used line layouts, the rows with
// their page-break and keep-together rules, and a continuation header on
// pages that go on with a group. Lays out in tenths of a millimetre; each
// copy is its own print job.
class TRptPrintOut
{
public:
    TRptPrintOut(const QString &title, const QString &leftText, TRptDocument &grid);
    ~TRptPrintOut();

    bool PrintHeader = true;
    QString DateText;

    // Prints all copies on ReportPrinter(); tells the user when there is no
    // printer. False when nothing or not every copy was printed (no
    // printer, the printer refused, the user aborted).
    bool Print();

    // Called before each job starts (copy counted from 1): tests point each
    // job at its own file, or press the box's abort button.
    std::function<void(QPrinter &, int copy)> OnBeginJob;
    TPrintBox *Box() const { return m_box; }

    // The page geometry of the last copy, in 0.1 mm.
    QMargins EffectiveMargins() const { return QMargins(m_left, m_top, m_right, m_bottom); }
    int PrintWidth() const { return m_printWidth; }
    int AverageCharWidth() const { return m_avgWidth; }

private:
    void PreparePage();
    void PrintRows();
    void SkipControlRows();
    int RowsHeight(int n) const;
    int rowHeight(int row) const;
    void PrintPageHeader();
    void PrintCaptions();
    void PrintRow();
    void PrintCells(int row, quint8 kind, bool italic);
    void PrintCell(const TRptLabelListe &layout, int column, const QStringList &cells, bool italic, int rowHeight);
    void CollectSubHeaderRows();
    void PrintContinuedHeader();
    void PrintSubHeaderRows();
    void setFont(const RptFont &font);
    int textWidth(const RptFont &font, const QString &text) const;
    void drawText(int x, int y, const QString &text);

    TRptDocument &m_grid;
    QString m_title;
    QString m_leftText;
    QString m_groupHeader;
    QStringList m_subHeaderRows;
    int m_row = 0;
    int m_pos = 0;
    int m_page = 0;
    bool m_printedContent = false;
    double m_scaleX = 1, m_scaleY = 1;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_printableHeight = 0;
    int m_avgWidth = 0;
    int m_penWidth = 1;
    int m_lineHeight = 0;
    int m_descent = 0;
    int m_printWidth = 0;
    RptFont m_captionFont;
    int m_captionWidth = 0;
    QPainter *m_painter = nullptr;
    QPrinter *m_printer = nullptr;
    TPrintBox *m_box = nullptr;
};
