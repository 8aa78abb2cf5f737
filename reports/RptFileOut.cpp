/*
 * Turns a report's rows into a fixed-width text file or into HTML pages. The text renderer sets
 * the report width from the widest layout, writes a header block and the captions of the used line
 * layouts, then one padded line per row, skipping control rows. The HTML renderer reuses that row
 * loop but writes each page body into a work file of a private folder, which the HTML writer then
 * includes in a preformatted block. With separate pages, each group header row closes the current
 * page and starts a numbered one, and an index page linking them is written last to the main file
 * name. Every finished file is appended to the report's OutputFiles.
 */
#include "reports/RptFileOut.h"

#include "platform/widgets/Application.h"
#include "core/MLTranslator.h"
#include "core/TextUtil.h"
#include "platform/Win1252.h"
#include "reports/HTMLWrtr.h"
#include "reports/PrintBoxes.h"
#include "reports/RptDocument.h"
#include "reports/RptText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

// Shows the wait cursor for its lifetime, so the cursor is restored even when a write error throws
// out of Execute.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Width of a layout in characters, measured with the preview's metrics, resolution and cell
// margin.
int textWidthOf(TRptDocument &grid, TRptLabelListe &list)
{
    return list.TextWidth(grid.Metrics(), grid.PreviewUnitsPerInch(), grid.CellMargin());
}

// A cell for the HTML page: escaped, while the window's own bold tags stay markup.
QString htmlCellText(const QString &text)
{
    // Escaping first and then restoring only the two bold tags keeps any other markup from the
    // window as visible text; for example "<b>Sum</b>" becomes "&lt;b&gt;Sum&lt;/b&gt;" and is
    // then turned back into "<b>Sum</b>".
    QString t = HTMLEscape(text);
    t.replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"));
    t.replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"));
    return t;
}

bool hasGroupHeader(const TRptDocument &grid)
{
    // True as soon as any row has the group header kind.
    return grid.Rows.Kinds.contains(quint8(rkGroupHeader));
}

} // namespace

TRptTXTFileout::TRptTXTFileout(const QString &title, const QString &fileName, const QString &leftText,
                               TRptDocument &grid)
    : DateText(NowText()), m_grid(grid), m_title(title), m_fileName(fileName), m_leftText(leftText)
{
    // The width is never below 60 and grows to the widest of the header layout and the five line
    // layouts.
    m_width = qMax(60, textWidthOf(grid, grid.HeaderColumns));
    for (int line = 1; line <= 5; ++line)
        m_width = qMax(m_width, textWidthOf(grid, grid.LineColumns(line)));
    // Each renderer starts a fresh list, so OutputFiles only names the files written by this run.
    m_grid.OutputFiles.clear();
}

TRptTXTFileout::~TRptTXTFileout() = default;

void TRptTXTFileout::writeLine(const QString &line)
{
    // Every line ends in CR LF; a short write throws, so a full disk stops the report instead of
    // leaving a silently cut file.
    const QByteArray bytes = Win1252::encode(line) + "\r\n";
    if (m_out->write(bytes) != bytes.size())
        throw EFileWriteError(m_out->fileName());
}

void TRptTXTFileout::Execute()
{
    WaitCursor wait;
    // Truncate empties an existing file, so a shorter report leaves no tail of an older one.
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileWriteError(m_fileName);
    {
        // The box is destroyed when this block ends, before the file is closed and checked.
        std::unique_ptr<TFilePrintBox> box(new TFilePrintBox(DialogOwner(), m_title, m_fileName));
        ShowAndPaint(box.get());
        WriteReport();
    }
    m_file.close();
    // Closing flushes buffered data, so a late write failure only shows here and is reported as a
    // write error too.
    if (m_file.error() != QFileDevice::NoError)
        throw EFileWriteError(m_fileName);
    // Only a file that was closed without error is recorded.
    m_grid.OutputFiles.append(m_fileName);
}

void TRptTXTFileout::WriteReport()
{
    // An empty report writes nothing, not even the header, leaving the truncated file empty.
    if (m_grid.Rows.Count() == 0)
        return;
    WriteHeaderBlock();
    WriteColumnTitles();
    // m_row is a member so WriteRow and the HTML overrides read the current row from it.
    for (m_row = 0; m_row < m_grid.Rows.Count(); ++m_row)
        if (!IsControlRow(m_grid.Rows.Kinds[m_row]))
            WriteRow();
}

void TRptTXTFileout::WriteHeaderBlock()
{
    const int w = m_width;
    writeLine(QString(w, '-'));
    // Date right-aligned: with width 60, a 10-character left text and a 16-character date the gap
    // is 34 spaces; a gap below zero is treated as none.
    const int gap = w - int(m_leftText.size() + DateText.size());
    writeLine(m_leftText + QString(qMax(0, gap), ' ') + DateText);
    writeLine(m_title);
    const QString product = MLTranslate(ProductLine());
    // The product line is centred between dashes: with width 60 and 21 characters, b is 19 and the
    // line is 59 long, so one dash is added to reach 60.
    const int b = qMax(0, (w - int(product.size())) / 2);
    QString line = QString(b, '-') + product + QString(b, '-');
    if (line.size() < w)
        line += '-';
    writeLine(line);
    writeLine(QString());
}

void TRptTXTFileout::WriteColumnTitles()
{
    // One caption line per used line layout, holding only its visible columns, each padded to the
    // column's character count and followed by one space.
    for (int line : m_grid.UsedLines()) {
        const TRptLabelListe &layout = m_grid.LineColumns(line);
        QString text;
        for (int i = 0; i < layout.Count(); ++i) {
            const TRptLabel &col = layout.Objects[i];
            if (col.Visible)
                text += PadText(layout.Strings.value(i), col.CharCount, col.Alignment) + ' ';
        }
        writeLine(text);
    }
    writeLine(QString());
}

void TRptTXTFileout::WriteRow()
{
    const quint8 kind = m_grid.Rows.Kinds[m_row];
    const TRptLabelListe &layout = m_grid.LayoutOfKind(kind);
    // The row string is cut into as many cells as its layout has columns; the loop also stops at
    // the shorter of the two counts.
    const QStringList cells = SplitCells(m_grid.Rows.Strings[m_row], layout.Count());
    QString text;
    // An empty row is a blank line whatever its cells hold.
    if (kind == rkEmpty) {
        writeLine(QString());
        return;
    }
    for (int i = 0; i < cells.size() && i < layout.Count(); ++i) {
        const TRptLabel &col = layout.Objects[i];
        if (!col.Visible)
            continue;
        QString cell = TrimText(cells[i]);
        // Text rows are not padded: their visible cells are trimmed and joined with single spaces.
        if (kind == rkText) {
            text += cell + ' ';
            continue;
        }
        QString before, after;
        if (kind == rkGroupHeader) {
            // The window's bold tags around the group title take no width.
            if (i == 0 && cell.startsWith(QLatin1String("<b>"))) {
                before = QStringLiteral("<b>");
                cell.remove(0, 3);
            }
            // The closing tag is only taken from the last cell of the row and is put back after
            // the padding, so the tag does not eat into the column width.
            if (i == cells.size() - 1 && cell.contains(QLatin1String("</b>"))) {
                after = QStringLiteral("</b>");
                cell.remove(QStringLiteral("</b>"));
            }
        }
        text += before + PadText(cell, col.CharCount, col.Alignment) + after + ' ';
    }
    writeLine(text);
}

// --- HTML ------------------------------------------------------------------

TRptHTMLFileout::TRptHTMLFileout(const QString &title, THTMLWriter &writer, const QString &leftText,
                                 TRptDocument &grid)
    : TRptTXTFileout(title, grid.HTMLFile, leftText, grid), m_writer(writer)
{
    // Both work files live in the temporary folder, so they vanish with it.
    m_workFile = m_workDir.filePath(QStringLiteral("TTT.TXT"));
    m_colTitlesFile = m_workDir.filePath(QStringLiteral("ColTitles.TXT"));
}

TRptHTMLFileout::~TRptHTMLFileout() = default;

void TRptHTMLFileout::Execute()
{
    WaitCursor wait;
    // Unlike the text renderer, the file is not opened here; BeginPage opens the work file and the
    // writer owns the HTML file.
    std::unique_ptr<TFilePrintBox> box(new TFilePrintBox(DialogOwner(), m_title, m_grid.HTMLFile));
    ShowAndPaint(box.get());
    WriteReport();
}

void TRptHTMLFileout::DeleteGroupPages()
{
    const QFileInfo main(m_grid.HTMLFile);
    const QString ext = main.suffix().isEmpty() ? QString() : '.' + main.suffix();
    // Matches only this report's group pages: for "report.htm" it matches "report_0001.htm" but
    // not "other_0001.htm" or "report_1.htm"; escaping keeps dots or brackets in the name literal.
    const QRegularExpression ownPage('^' + QRegularExpression::escape(main.completeBaseName()) + QStringLiteral("_\\d{4}")
                                     + QRegularExpression::escape(ext) + '$');
    QDir dir = main.absoluteDir();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!ownPage.match(name).hasMatch())
            continue;
        // Stops at the first file that cannot be removed and leaves any further old pages in
        // place.
        if (!dir.remove(name))
            break;
    }
}

void TRptHTMLFileout::WriteReport()
{
    if (m_grid.Rows.Count() == 0)
        return;
    if (!m_workDir.isValid())
        throw EFileWriteError(m_workFile);
    // A report without groups has nothing to split: it stays one page.
    m_separate = m_grid.HTMLSeparatePages && hasGroupHeader(m_grid);
    if (m_separate)
        DeleteGroupPages();
    m_writer.Filename = m_grid.HTMLFile;
    // m_row is set to 0 before BeginPage so the header table is written for the first page.
    m_row = 0;
    BeginPage();
    WriteColumnTitles();
    for (m_row = 0; m_row < m_grid.Rows.Count(); ++m_row)
        if (!IsControlRow(m_grid.Rows.Kinds[m_row]))
            WriteRow();
    EndPage();
    m_grid.OutputFiles.append(m_grid.HTMLFile);
    if (m_separate)
        WriteIndexPage();
}

void TRptHTMLFileout::BeginPage()
{
    m_writer.BeginFile();
    m_writer.WriteTitle(HTMLEscape(m_leftText + QStringLiteral(" - ") + m_title));
    m_writer.WriteBody(QString(), clWhite, false, clNone, clNone, clNone, clWindowText);
    m_writer.StartFont(3, 0, clWindowText, QStringLiteral("ARIAL"));
    // The header table is only written while m_row points into the rows.
    if (m_row < m_grid.Rows.Count())
        WriteHeaderTable();
    m_writer.EndFont();
    // Closes the previous work file before reopening the same path empty for the new page body;
    // the page head itself goes through the writer, not m_file.
    m_file.close();
    m_file.setFileName(m_workFile);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileWriteError(m_workFile);
    // From here on writeLine sends the page body text into the work file.
    m_out = &m_file;
}

void TRptHTMLFileout::WriteHeaderTable()
{
    auto strong = [](const QString &text) {
        return THTMLWriter::StyledText(hsNobr, THTMLWriter::StyledText(hsBold, HTMLEscape(text)));
    };
    m_writer.StartTable(0, -100, QString(), QString(), QString(), clNone, clWhite, clWhite, clWhite, 0, 0);
    m_writer.StartRow();
    m_writer.WriteSimpleCell(strong(m_leftText));
    m_writer.WriteCell(strong(DateText), 1, 1, QStringLiteral("right"), QString(), 0);
    m_writer.EndRow();
    m_writer.StartRow();
    m_writer.WriteSimpleCell(strong(m_title));
    m_writer.WriteCell(THTMLWriter::StyledText(hsNobr, THTMLWriter::StyledText(hsSmall, HTMLEscape(MLTranslate(ProductLine())))),
                       1, 1, QStringLiteral("right"), QString(), 0);
    m_writer.EndRow();
    m_writer.EndTable();
    m_writer.WriteRule();
}

void TRptHTMLFileout::EndPage()
{
    // The work file must be closed so its content is complete before the writer includes it.
    m_file.close();
    m_writer.StartStyle(hsPre);
    m_writer.StartFont(2, 0, m_grid.DefaultFont.color, QStringLiteral("Courier New"));
    if (m_separate) {
        // The first page's body starts with the column titles, so it is copied once to the titles
        // file; every later group page includes that copy before its own body.
        if (!m_pages.isEmpty()) {
            m_writer.IncludeFile(m_colTitlesFile);
        } else {
            QFile::remove(m_colTitlesFile);
            if (!QFile::copy(m_workFile, m_colTitlesFile))
                throw EFileWriteError(m_colTitlesFile);
        }
    }
    // The body is included after the titles, both inside the preformatted block in the default
    // font colour.
    m_writer.IncludeFile(m_workFile);
    m_writer.EndFont();
    m_writer.EndStyle(hsPre);
    // Group pages and the first page get a link back to the main file, given by its bare file name
    // so it resolves in the same folder.
    if (m_separate)
        m_writer.WriteText(m_writer.LinkText(HTMLEscape(MLTranslate("Zurück zur Hauptseite")),
                                             QFileInfo(m_grid.HTMLFile).fileName())
                           + THTMLWriter::BreakTag());
    QFile::remove(m_workFile);
    m_writer.EndFile();
}

void TRptHTMLFileout::NewGroupPage(const QString &title)
{
    m_titles.append(title);
    const QFileInfo main(m_grid.HTMLFile);
    const QString ext = main.suffix().isEmpty() ? QString() : '.' + main.suffix();
    // The page number is the count of titles so far, four digits with leading zeros: the third
    // group of "report.htm" gives "report_0003.htm".
    const QString name = main.completeBaseName() + QStringLiteral("_%1").arg(m_titles.size(), 4, 10, QChar('0')) + ext;
    // The writer gets the full path, while m_pages keeps the bare name for relative links.
    m_writer.Filename = main.dir().filePath(name);
    m_pages.append(name);
}

void TRptHTMLFileout::WriteIndexPage()
{
    m_writer.Filename = m_grid.HTMLFile;
    m_row = 0;
    // Removing the titles file makes the index page's EndPage-free path leave no copy behind; the
    // index is written straight after BeginPage.
    QFile::remove(m_colTitlesFile);
    // BeginPage writes the head and header table to the main file name and opens an empty work
    // file that is only closed and removed below.
    BeginPage();
    m_writer.StartTable(50, -100, QString(), QString(), QString(), clNone, clWhite, clWhite, clWhite, 0, 0);
    const QDir dir = QFileInfo(m_grid.HTMLFile).dir();
    for (int i = 0; i < m_pages.size(); ++i) {
        m_writer.StartRow();
        m_writer.WriteSimpleCell(THTMLWriter::StyledText(hsNobr, m_writer.LinkText(htmlCellText(m_titles[i]), m_pages[i])));
        m_writer.EndRow();
        // The full path, so an upload finds the page wherever the current folder is.
        m_grid.OutputFiles.append(dir.filePath(m_pages[i]));
    }
    m_writer.EndTable();
    m_writer.EndFile();
    m_file.close();
    QFile::remove(m_workFile);
}

QString TRptHTMLFileout::FormatCell(const QString &text, const std::optional<RptFont> &font, const RptStyles &marks) const
{
    // Without a column font and without style marks the text is returned unchanged.
    if (!font && !marks.any())
        return text;
    RptStyles styles = marks;
    // A bold mark alone does not make the text bold; bold only comes from the column font.
    styles.bold = false;
    if (font) {
        styles.bold = styles.bold || font->bold;
        styles.italic = styles.italic || font->italic;
        styles.underline = styles.underline || font->underline;
        styles.strikeOut = styles.strikeOut || font->strikeOut;
    }
    QString t = text;
    if (styles.bold)
        t = THTMLWriter::StyledText(hsBold, t);
    if (styles.italic)
        t = THTMLWriter::StyledText(hsItalic, t);
    // Underline and strike-out both end up as underline.
    if (styles.underline || styles.strikeOut)
        t = THTMLWriter::StyledText(hsUnderline, t);
    // A bold mark on a column whose font is not bold colours the text blue instead; otherwise a
    // column font supplies its colour.
    if (marks.bold && !styles.bold)
        t = THTMLWriter::FontText(t, 2, 0, clBlue, QString());
    else if (font)
        t = THTMLWriter::FontText(t, 2, 0, font->color, QString());
    return t;
}

void TRptHTMLFileout::WriteRow()
{
    const quint8 kind = m_grid.Rows.Kinds[m_row];
    if (kind == rkEmpty) {
        writeLine(QString());
        return;
    }
    const TRptLabelListe &layout = m_grid.LayoutOfKind(kind);
    const QStringList cells = SplitCells(m_grid.Rows.Strings[m_row], layout.Count());
    QString text;
    QString groupTitle;
    for (int i = 0; i < cells.size() && i < layout.Count(); ++i) {
        const TRptLabel &col = layout.Objects[i];
        if (!col.Visible)
            continue;
        // Style characters at the start of the cell are taken off before padding, so they count
        // for no width.
        QString cell = cells[i];
        const RptStyles marks = ExtractStyleChars(cell);
        if (kind == rkText) {
            text += FormatCell(htmlCellText(cell), col.Font, marks) + ' ';
            continue;
        }
        const QString padded = PadText(cell, col.CharCount, col.Alignment);
        // The group title collects the padded, unescaped cells; it is escaped only where the index
        // page writes it.
        groupTitle += padded + ' ';
        text += FormatCell(htmlCellText(padded), col.Font, marks) + ' ';
    }
    // The group header row opens its own page: the old page is finished, the new page named and
    // begun, and the row becomes the first body line of the new page.
    if (kind == rkGroupHeader && m_separate) {
        EndPage();
        NewGroupPage(groupTitle);
        BeginPage();
    }
    writeLine(text);
}
