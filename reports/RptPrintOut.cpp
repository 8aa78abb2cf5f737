/*
 * Prints a report. Print opens one print job per copy, and PreparePage turns the printer's pixel
 * geometry into a painter scaled to 0.1 mm units and measures every layout. PrintRows then walks
 * the document's rows and decides before each row whether a new page must start. Members carry the
 * shared state: m_pos is the vertical cursor in 0.1 mm, m_row the current row and m_page the page
 * count, while m_groupHeader and m_subHeaderRows keep the current group so a later page can repeat
 * it. m_painter and m_printer are set only inside Print's copy loop, so PreparePage and every
 * Print* helper must run there.
 */
#include "reports/RptPrintOut.h"

#include "platform/widgets/Application.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TextUtil.h"
#include "reports/PrintBoxes.h"
#include "reports/Printers.h"
#include "reports/RptAlign_p.h"
#include "reports/RptDocument.h"
#include "reports/RptMetrics.h"
#include "reports/RptText.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <memory>

namespace {

// Layout units: tenths of a millimetre.
constexpr double kUnitsPerInch = 254.0;

} // namespace

// DateText is fixed once at construction, so every page of every copy shows the same text.
TRptPrintOut::TRptPrintOut(const QString &title, const QString &leftText, TRptDocument &grid)
    : DateText(NowText()), m_grid(grid), m_title(title), m_leftText(leftText)
{
}

TRptPrintOut::~TRptPrintOut() = default;

// Fonts are built for 254 units per inch, which matches the painter scale of one unit per 0.1 mm
// that PreparePage sets.
void TRptPrintOut::setFont(const RptFont &font) { m_painter->setFont(font.toQFont(kUnitsPerInch)); }

int TRptPrintOut::textWidth(const RptFont &font, const QString &text) const
{
    return m_grid.Metrics().textWidth(font, kUnitsPerInch, text);
}

void TRptPrintOut::drawText(int x, int y, const QString &text)
{
    // The rectangle is too wide to clip and two lines high, and top alignment puts the top of the
    // text at y.
    m_painter->drawText(QRect(x, y, 100000, m_lineHeight * 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        text);
}

bool TRptPrintOut::Print()
{
    QPrinter &printer = ReportPrinter();
    if (!CheckPrinterAvailable(printer))
        return false;
    m_printer = &printer;
    const QString printerName = ReportPrinterName(printer);
    // The box lives until Print returns; m_box lets Box() reach it only while printing.
    std::unique_ptr<TPrintBox> box(new TPrintBox(DialogOwner(), m_title, printerName));
    m_box = box.get();
    // Only the box takes input while the report prints.
    box->setWindowModality(Qt::ApplicationModal);
    ShowAndPaint(box.get());

    // A copy count below 1 still prints once.
    const int copies = qMax(1, m_grid.Copies);
    TPrintHeap heap;
    box->SetPrinting(true);
    bool printed = true;
    for (int copy = 1; copy <= copies; ++copy) {
        printer.setDocName(m_title);
        // Each copy is its own job with a copy count of 1, so this loop makes the copies, not the
        // driver.
        printer.setCopyCount(1);
        // The callback runs before the painter begins, so it can still change the printer settings
        // for this copy.
        if (OnBeginJob)
            OnBeginJob(printer, copy);
        QPainter painter;
        // When a job cannot start, the copies already printed stay printed, the result becomes
        // false and no later copy is tried.
        if (!BeginPrintJob(painter, printer)) {
            box->SetPrinting(false);
            ShowError("Der Drucker kann nicht benutzt werden.");
            printed = false;
            break;
        }
        m_painter = &painter;
        if (copies > 1)
            box->ShowCopy(copy, copies);
        // The layout is prepared again for each copy because every copy has a new painter, whose
        // transform, pen and font start unset.
        PreparePage();
        PrintRows();
        // The abort flag is read only after all rows are drawn; printer.abort() discards the job
        // before the painter ends.
        const bool aborted = box->Aborted();
        if (aborted)
            printer.abort();
        painter.end();
        m_painter = nullptr;
        if (aborted) {
            printed = false;
            break;
        }
    }
    box->SetPrinting(false);
    m_box = nullptr;
    return printed;
}

void TRptPrintOut::PreparePage()
{
    QPrinter &p = *m_printer;
    // page is the printable area and paper the whole sheet, both in device pixels, and the
    // millimetre size of the printable area gives pixels per 0.1 mm.
    const QRect page = p.pageRect(QPrinter::DevicePixel).toRect();
    const QRect paper = p.paperRect(QPrinter::DevicePixel).toRect();
    const double horzSize = p.pageRect(QPrinter::Millimeter).width();
    const double vertSize = p.pageRect(QPrinter::Millimeter).height();
    // At 600 dpi, a 200 mm printable width is 4724 px, which gives 4724 / 2000 ≈ 2.36 px per unit.
    m_scaleX = page.width() / (horzSize * 10.0);
    m_scaleY = page.height() / (vertSize * 10.0);
    const int offsetX = page.left() - paper.left();
    const int offsetY = page.top() - paper.top();

    // The document margins count from the paper edge, but drawing starts at the printable area, so
    // the hardware offset is taken off and a margin smaller than that offset becomes 0. A left
    // margin of 150 with an offset of 50 units leaves m_left = 100.
    m_left = qMax(0, m_grid.MarginLeft - int(std::lround(offsetX / m_scaleX)));
    m_top = qMax(0, m_grid.MarginTop - int(std::lround(offsetY / m_scaleY)));
    m_right = qMax(0, m_grid.MarginRight - int(std::lround((paper.width() - page.width() - offsetX) / m_scaleX)));
    m_bottom = qMax(0, m_grid.MarginBottom - int(std::lround((paper.height() - page.height() - offsetY) / m_scaleY)));
    // PrintRows takes m_top plus this height as its bottom limit.
    m_printableHeight = int(std::lround(page.height() / m_scaleY)) - m_top - m_bottom;

    // Logical units of 0.1 mm from the top left of the printable area.
    m_painter->resetTransform();
    // The transform is reset first so the scale is set fresh, not multiplied onto an earlier one.
    m_painter->scale(m_scaleX, m_scaleY);

    const RptFontMetrics def = m_grid.Metrics().measure(m_grid.DefaultFont, kUnitsPerInch);
    m_avgWidth = def.averageCharWidth;
    // The pen is a sixteenth of the font height and at least 1 unit; a height of 45 gives 2.8,
    // which rounds to 3.
    m_penWidth = qMax(1, int(std::lround(def.height / 16.0)));
    m_lineHeight = def.height + def.externalLeading;
    m_descent = def.descent;

    // Every header and line layout is measured in paper units here because rowHeight later reads
    // PrintRowHeight.
    m_grid.HeaderColumns.MeasurePrintRow(m_grid.Metrics(), m_grid.DefaultFont, kUnitsPerInch);
    for (int line = 1; line <= 5; ++line)
        m_grid.LineColumns(line).MeasurePrintRow(m_grid.Metrics(), m_grid.DefaultFont, kUnitsPerInch);

    // The print width is the widest right edge of all layouts; with a page header it is at least
    // 60 average characters wide.
    m_printWidth = m_grid.HeaderColumns.RightEdgeMM();
    for (int line = 1; line <= 5; ++line)
        m_printWidth = qMax(m_printWidth, m_grid.LineColumns(line).RightEdgeMM());
    if (PrintHeader)
        m_printWidth = qMax(m_printWidth, 60 * m_avgWidth);

    m_captionFont = m_grid.DefaultFont;
    m_captionFont.bold = m_captionFont.italic = m_captionFont.underline = m_captionFont.strikeOut = false;
    // Captions use the default font, plain, at two thirds of its size; size 10 becomes 6.67, which
    // rounds to 7.
    m_captionFont.size = qMax(1, int(std::lround(m_grid.DefaultFont.size * 2.0 / 3.0)));
    // The width includes one space at each end, the same text PrintPageHeader draws.
    m_captionWidth = textWidth(m_captionFont, ' ' + MLTranslate(ProductLine()) + ' ');

    m_painter->setPen(QPen(Qt::black, m_penWidth, Qt::SolidLine));
    setFont(m_grid.DefaultFont);
}

int TRptPrintOut::rowHeight(int row) const
{
    const quint8 kind = m_grid.Rows.Kinds[row];
    if (kind == rkGroupHeader)
        return m_grid.HeaderColumns.PrintRowHeight;
    if (IsDataRow(kind))
        return m_grid.LineColumns(kind - 100).PrintRowHeight;
    // An empty row is half a line high; a line height of 45 gives 22.5, which rounds to 23.
    if (kind == rkEmpty)
        return int(std::lround(m_lineHeight / 2.0));
    if (IsControlRow(kind))
        return 0;
    return m_lineHeight;
}

int TRptPrintOut::RowsHeight(int n) const
{
    int h = 0;
    // The loop sums n + 1 rows starting at the current one and stops at the last row, so n = 1
    // covers the current row and the one after it.
    for (int r = m_row; r <= m_row + n && r < m_grid.Rows.Count(); ++r)
        h += rowHeight(r);
    return h;
}

// Empty rows and control rows are passed over, so m_row ends on the first printable row or at
// Count().
void TRptPrintOut::SkipControlRows()
{
    while (m_row < m_grid.Rows.Count()) {
        const quint8 kind = m_grid.Rows.Kinds[m_row];
        if (kind != rkEmpty && !IsControlRow(kind))
            break;
        ++m_row;
    }
}

void TRptPrintOut::PrintRows()
{
    // m_pos starts below the limit, so fits() fails for the first row and its page header is
    // printed.
    const int bottomLimit = m_top + m_printableHeight;
    m_pos = bottomLimit + 1;
    m_row = 0;
    m_page = 0;
    m_groupHeader.clear();
    m_subHeaderRows.clear();
    m_printedContent = false;
    SkipControlRows();
    auto fits = [&](int height) { return m_pos + height <= bottomLimit; };

    while (m_row < m_grid.Rows.Count()) {
        const quint8 kind = m_grid.Rows.Kinds[m_row];
        bool newPage = false;
        if (kind == rkGroupHeader) {
            // A group header starts a new page when it and the next five rows do not fit. With
            // SeparatePages it also starts one whenever content has already been printed, so each
            // group begins a page.
            newPage = !fits(RowsHeight(5)) || (m_grid.SeparatePages && m_printedContent);
        } else if (kind == rkPageBreak) {
            newPage = true;
        } else if (kind == rkKeepTogether) {
            bool ok = false;
            // The keep-together row holds its row count as text, and text that is not a number
            // counts as 1.
            int n = m_grid.Rows.Strings[m_row].trimmed().toInt(&ok);
            if (!ok)
                n = 1;
            newPage = !fits(RowsHeight(n));
        } else {
            newPage = !fits(RowsHeight(1));
        }
        if (newPage) {
            PrintPageHeader();
            PrintCaptions();
            // After the control rows are skipped there may be no row left, and then the loop ends
            // without printing.
            SkipControlRows();
            if (m_row >= m_grid.Rows.Count())
                break;
            // A page that does not start with a group header continues the last group, so that
            // group's header is repeated with the continuation mark, followed by its sub-header
            // rows when they are enabled.
            if (m_grid.Rows.Kinds[m_row] != rkGroupHeader && !m_groupHeader.isEmpty()) {
                PrintContinuedHeader();
                if (m_grid.RepeatSubHeader && !m_subHeaderRows.isEmpty())
                    PrintSubHeaderRows();
            }
        }
        PrintRow();
        ++m_row;
    }
}

void TRptPrintOut::PrintPageHeader()
{
    SkipControlRows();
    if (m_row >= m_grid.Rows.Count())
        return;
    // newPage is called only from the second page on, because the first page is already open when
    // the painter begins.
    if (m_page > 0)
        m_printer->newPage();
    m_pos = m_top;
    ++m_page;
    if (!PrintHeader)
        return;
    const int L = m_left;
    const int W = m_printWidth;
    QPainter &p = *m_painter;
    setFont(m_grid.DefaultFont);
    p.setPen(QPen(Qt::black, m_penWidth, Qt::SolidLine));

    m_pos += m_penWidth + 1;
    p.drawLine(L, m_pos, L + W, m_pos);
    m_pos += 2 * m_penWidth;
    drawText(L + m_avgWidth, m_pos, m_leftText);
    // The date is right-aligned: its measured width is taken off the right edge, one average
    // character in.
    drawText(L + W - m_avgWidth - textWidth(m_grid.DefaultFont, DateText), m_pos, DateText);
    m_pos += m_lineHeight;
    drawText(L + m_avgWidth, m_pos, m_title);
    const QString pageText = MLTranslate("Seite") + ' ' + QString::number(m_page);
    drawText(L + W - m_avgWidth - textWidth(m_grid.DefaultFont, pageText), m_pos, pageText);

    // The product line is centred in the print width unless the title plus two characters reaches
    // further. With W = 1800 and a caption width of 200, x = 800 unless the title needs more.
    const int x = qMax((W - m_captionWidth) / 2, textWidth(m_grid.DefaultFont, m_title) + 2 * m_avgWidth);
    setFont(m_captionFont);
    p.drawText(QRect(L + x, m_pos, m_captionWidth, m_lineHeight),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, ' ' + MLTranslate(ProductLine()) + ' ');
    setFont(m_grid.DefaultFont);

    m_pos += m_lineHeight + m_penWidth;
    p.drawLine(L, m_pos, L + W, m_pos);
    m_pos += m_lineHeight;
}

void TRptPrintOut::PrintCaptions()
{
    if (!PrintHeader)
        return;
    SkipControlRows();
    if (m_row >= m_grid.Rows.Count())
        return;
    setFont(m_grid.DefaultFont);
    // There is one caption line for each used line layout, and each title is placed and aligned
    // like its column's cells.
    for (int line : m_grid.UsedLines()) {
        const TRptLabelListe &layout = m_grid.LineColumns(line);
        for (int i = 0; i < layout.Count(); ++i) {
            const TRptLabel &col = layout.Objects[i];
            if (!col.Visible)
                continue;
            // A title wider than its column goes on past the column's edge
            // away from its alignment: cut, "Rückstand" read "ückstand".
            m_painter->drawText(QRect(m_left + col.Left, m_pos, qMax(0, col.Width - m_avgWidth), m_lineHeight),
                                alignFlags(col.Alignment) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                                layout.Strings.value(i));
        }
        m_pos += m_lineHeight;
    }
    // A blank line separates the captions from the first row.
    m_pos += m_lineHeight;
}

void TRptPrintOut::PrintCell(const TRptLabelListe &layout, int column, const QStringList &cells, bool italic,
                             int rowHeight)
{
    const TRptLabel &col = layout.Objects[column];
    if (!col.Visible)
        return;
    QString cell = cells.value(column);
    const RptStyles styles = ExtractStyleChars(cell);
    // Style characters are stripped from the cell text and applied to the column's font, or to the
    // default font when the column has none. The italic flag is added for continuation headers.
    RptFont font = WithStyles(col.Font.value_or(m_grid.DefaultFont), styles);
    font.italic = font.italic || italic;
    const int descent = m_grid.Metrics().measure(font, kUnitsPerInch).descent;
    // Cells of one row share a baseline: the box bottom is raised by the layout's largest descent
    // minus this font's descent. A row height of 50, a largest descent of 12 and this font's
    // descent of 8 put the bottom 46 below m_pos.
    const int bottom = m_pos + rowHeight - (layout.PrintMaxDescent - descent);
    // The box is one average character narrower than the column, which leaves a gap before the
    // next column.
    const QRect box(m_left + col.Left, m_pos, qMax(0, col.Width - m_avgWidth), qMax(0, bottom - m_pos));
    const TRptLabelListe::Room room =
        layout.CellRoom(cells, column, TRptLabelListe::Units::Paper, m_avgWidth, 0, m_printWidth);
    QPainter &p = *m_painter;
    p.save();
    // Clipping uses the room that CellRoom grants the cell, not the box. Because TextDontClip is
    // set, that clip rectangle is the only limit on the text, and save/restore drops it before the
    // next cell.
    p.setClipRect(QRect(m_left + room.left, box.top(), room.right - room.left, box.height()));
    setFont(font);
    p.setPen(ColorToQColor(font.color));
    p.drawText(box, alignFlags(col.Alignment) | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, cell);
    p.restore();
}

void TRptPrintOut::PrintCells(int row, quint8 kind, bool italic)
{
    const TRptLabelListe &layout = m_grid.LayoutOfKind(kind);
    QString text = m_grid.Rows.Strings[row];
    // An empty row is given one space, so SplitCells still gets text.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    const QStringList cells = SplitCells(text, layout.Count());
    // Text rows bypass PrintCell: each piece is drawn top-aligned and unclipped from its column's
    // left edge, ignoring column width, visibility and the shared baseline.
    if (kind == rkText) {
        for (int i = 0; i < cells.size() && i < layout.Count(); ++i) {
            QString cell = cells[i];
            const RptFont font = WithStyles(m_grid.DefaultFont, ExtractStyleChars(cell));
            setFont(font);
            m_painter->setPen(ColorToQColor(font.color));
            drawText(m_left + layout.Objects[i].Left, m_pos, cell);
        }
        setFont(m_grid.DefaultFont);
        return;
    }
    for (int i = 0; i < cells.size() && i < layout.Count(); ++i)
        PrintCell(layout, i, cells, italic, layout.PrintRowHeight);
    setFont(m_grid.DefaultFont);
}

void TRptPrintOut::PrintRow()
{
    const quint8 kind = m_grid.Rows.Kinds[m_row];
    if (kind == rkGroupHeader) {
        // The header text is kept for the continuation header on later pages.
        m_groupHeader = m_grid.Rows.Strings[m_row];
        if (m_grid.RepeatSubHeader)
            CollectSubHeaderRows();
    }
    if (kind != rkEmpty && !IsControlRow(kind)) {
        PrintCells(m_row, kind, false);
        // Only printable rows count as content for the SeparatePages rule.
        m_printedContent = true;
    }
    // The cursor moves on for every row, by 0 for control rows.
    m_pos += rowHeight(m_row);
}

void TRptPrintOut::CollectSubHeaderRows()
{
    m_subHeaderRows.clear();
    // The sub-header line is clamped to 1..5, and its data rows have that number plus 100 as their
    // kind.
    const quint8 wanted = quint8(100 + qBound(1, m_grid.SubHeaderLine, 5));
    // The scan runs forward from the group header and collects matching rows. The first non-data
    // row after a match ends the run, and so does any following group header.
    for (int r = m_row + 1; r < m_grid.Rows.Count(); ++r) {
        const quint8 kind = m_grid.Rows.Kinds[r];
        if (kind == wanted)
            m_subHeaderRows.append(m_grid.Rows.Strings[r]);
        else if (!IsDataRow(kind) && !m_subHeaderRows.isEmpty())
            break;
        // The next group's sub-header rows never belong to this one.
        if (kind == rkGroupHeader)
            break;
    }
}

void TRptPrintOut::PrintContinuedHeader()
{
    const TRptLabelListe &layout = m_grid.HeaderColumns;
    const QStringList cells = SplitCells(m_groupHeader.isEmpty() ? QStringLiteral(" ") : m_groupHeader, layout.Count());
    // lastRight follows the right end of the last visible column's box, so the continuation mark
    // can start three characters after it.
    int lastRight = m_left;
    for (int i = 0; i < cells.size() && i < layout.Count(); ++i) {
        PrintCell(layout, i, cells, true, layout.PrintRowHeight);
        const TRptLabel &col = layout.Objects[i];
        if (col.Visible)
            lastRight = m_left + col.Left + qMax(0, col.Width - m_avgWidth);
    }
    RptFont italic = m_grid.DefaultFont;
    italic.italic = true;
    setFont(italic);
    m_painter->setPen(ColorToQColor(italic.color));
    m_painter->drawText(QRect(lastRight + 3 * m_avgWidth, m_pos, 100000, layout.PrintRowHeight),
                        Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, MLTranslate("(Forts.)"));
    // Half a line of space follows the continuation header.
    m_pos += layout.PrintRowHeight + int(std::lround(m_lineHeight / 2.0));
    setFont(m_grid.DefaultFont);
}

void TRptPrintOut::PrintSubHeaderRows()
{
    // The line is clamped the same way as in CollectSubHeaderRows, so the rows are drawn with the
    // layout they were collected for.
    const int line = qBound(1, m_grid.SubHeaderLine, 5);
    const TRptLabelListe &layout = m_grid.LineColumns(line);
    for (const QString &row : std::as_const(m_subHeaderRows)) {
        const QStringList cells = SplitCells(row.isEmpty() ? QStringLiteral(" ") : row, layout.Count());
        for (int i = 0; i < cells.size() && i < layout.Count(); ++i)
            PrintCell(layout, i, cells, false, layout.PrintRowHeight);
        m_pos += layout.PrintRowHeight;
    }
    // A blank line separates the repeated sub-headers from the rows that follow.
    m_pos += m_lineHeight;
    setFont(m_grid.DefaultFont);
}
