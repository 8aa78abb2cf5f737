/*
 * Links a report line layout to the layout editor's grid. Show copies the visible columns of a
 * TRptLabelListe into Columns and turns their widths from 0.1 mm into pixels. The editing commands
 * then change Columns or the column objects by position, and WriteBack writes captions, order and
 * pixel widths back into the layout. Positions index Columns, while each EditorColumn's index
 * points into the list's Objects and Strings, so Delete has to renumber them. FitLinesToPage
 * scales several editors and the document together.
 */
#include "reports/ReportLayoutEdit.h"

#include "core/MLTranslator.h"
#include "reports/RptDocument.h"
#include "reports/RptLabel.h"

#include <cmath>

QList<int> ColumnPixelWidths(const QList<int> &widthsMM10, int pixelsPerMM, int gridLineWidth)
{
    QList<int> result;
    double carry = 0.0;
    for (int mm10 : widthsMM10) {
        const double exact = mm10 * double(pixelsPerMM) / 10.0;
        int px = int(std::lround(exact));
        // The rounding error is summed and paid back once it passes a whole pixel. At 3 px/mm,
        // three 15 (1.5 mm) columns are 4.5 px each: the first two round to 5 and 5 and leave a
        // carry of -1.0, the third pushes it to -1.5, takes 1 off and becomes 4, so the right edge
        // sits at 14 px for an exact 13.5.
        carry += exact - px;
        if (std::fabs(carry) > 1.0) {
            const int whole = int(std::trunc(carry));
            px += whole;
            carry -= whole;
        }
        // Can come out zero or negative for narrow columns; Show and Insert raise it to 1.
        result.append(px - gridLineWidth);
    }
    return result;
}

int ColumnWidthMM10(int gridWidthPx, int gridLineWidth, int pixelsPerMM)
{
    // With no scale the width is 0 rather than a division by zero.
    if (pixelsPerMM <= 0)
        return 0;
    // The grid line is added back before converting: 9 px with a 1 px line at 4 px/mm give 10 / 4
    // × 10 = 25.
    return int(std::lround(double(gridWidthPx + gridLineWidth) / pixelsPerMM * 10.0));
}

LayoutLineEdit::LayoutLineEdit(TRptLabelListe &list)
    : m_list(&list)
{
}

TRptLabel &LayoutLineEdit::Label(int position) const { return m_list->Objects[Columns[position].index]; }

QString LayoutLineEdit::StandardCaption(const TRptLabel &label)
{
    return label.TitleKey.isEmpty() ? QString() : MLTranslate(label.TitleKey);
}

void LayoutLineEdit::Show(int pixelsPerMM, int gridLineWidth)
{
    // Rebuilt from scratch, so editor captions and widths not yet written back are lost; hidden
    // columns are skipped.
    Columns.clear();
    QList<int> widths;
    for (int i = 0; i < m_list->Count(); ++i) {
        const TRptLabel &l = m_list->Objects[i];
        if (!l.Visible)
            continue;
        EditorColumn c;
        c.index = i;
        c.caption = l.UserTitle.isEmpty() ? StandardCaption(l) : l.UserTitle;
        Columns.append(c);
        // Negative stored widths count as 0.
        widths.append(std::max(0, l.Width));
    }
    const QList<int> px = ColumnPixelWidths(widths, pixelsPerMM, gridLineWidth);
    for (int i = 0; i < Columns.size(); ++i)
        Columns[i].widthPx = std::max(1, px[i]);
}

void LayoutLineEdit::WriteBack(int pixelsPerMM, int gridLineWidth)
{
    int left = 0;
    for (const EditorColumn &c : Columns) {
        TRptLabel &l = m_list->Objects[c.index];
        // A caption equal to the standard one is stored as no user title, so the column keeps
        // following its translated title key.
        l.UserTitle = c.caption == StandardCaption(l) ? QString() : c.caption;
        m_list->Strings[c.index] = l.UserTitle.isEmpty() ? StandardCaption(l) : l.UserTitle;
        // Columns are packed from 0 in the order shown, each Left being the sum of the widths
        // before it.
        l.Left = left;
        l.Width = ColumnWidthMM10(c.widthPx, gridLineWidth, pixelsPerMM);
        left += l.Width;
    }
}

void LayoutLineEdit::Move(int from, int to)
{
    if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to)
        return;
    Columns.move(from, to);
}

void LayoutLineEdit::SetAlignment(const QList<int> &positions, int alignment)
{
    // Alignment is clamped to 0 left, 1 centred, 2 right; positions out of range are skipped, as
    // in the other commands.
    for (int p : positions)
        if (p >= 0 && p < Count())
            Label(p).Alignment = quint8(qBound(0, alignment, 2));
}

void LayoutLineEdit::SetCaption(const QList<int> &positions, const QString &text)
{
    // Only the editor caption changes; the layout receives it on WriteBack.
    for (int p : positions)
        if (p >= 0 && p < Count())
            Columns[p].caption = text;
}

void LayoutLineEdit::SetFont(const QList<int> &positions, const RptFont *font)
{
    for (int p : positions)
        if (p >= 0 && p < Count())
            Label(p).SetFont(font);
}

void LayoutLineEdit::SetStandardText(int position)
{
    if (position < 0 || position >= Count())
        return;
    // Unlike SetCaption, this clears the user title in the layout at once.
    Label(position).UserTitle.clear();
    Columns[position].caption = StandardCaption(Label(position));
}

void LayoutLineEdit::AdjustWidths(const QList<int> &selected, int current)
{
    if (current < 0 || current >= Count())
        return;
    for (int p : selected)
        if (p >= 0 && p < Count())
            Columns[p].widthPx = Columns[current].widthPx;
}

void LayoutLineEdit::CloneColumns(int current)
{
    if (current < 0 || current >= Count())
        return;
    // A copy, so the values handed on stay those of the current column while the loop writes the
    // others.
    const TRptLabel model = Label(current);
    for (int p = 0; p < Count(); ++p) {
        // Matched by field id among the shown columns only; hidden columns with that field are
        // left as they are.
        if (p == current || Label(p).FieldId != model.FieldId)
            continue;
        Columns[p].widthPx = Columns[current].widthPx;
        Columns[p].caption = Columns[current].caption;
        TRptLabel &l = Label(p);
        l.Font = model.Font;
        l.Alignment = model.Alignment;
        l.TitleKey = model.TitleKey;
    }
}

QList<int> LayoutLineEdit::HiddenColumns() const
{
    QList<int> hidden;
    for (int i = 0; i < m_list->Count(); ++i)
        if (!m_list->Objects[i].Visible)
            hidden.append(i);
    return hidden;
}

int LayoutLineEdit::Insert(int afterPosition, const TRptLabel &chosen, int chosenIndex, int pixelsPerMM,
                           int gridLineWidth)
{
    int index = chosenIndex;
    // An index outside the list means chosen is appended to the layout as a new column under its
    // own title.
    if (index < 0 || index >= m_list->Count()) {
        // A new empty column joins the layout under its default caption.
        m_list->Add(chosen.GetTitle(), chosen);
        index = m_list->Count() - 1;
    }
    TRptLabel &l = m_list->Objects[index];
    l.Visible = true;
    EditorColumn c;
    c.index = index;
    c.caption = l.UserTitle.isEmpty() ? StandardCaption(l) : l.UserTitle;
    // The same conversion as ColumnPixelWidths for a single column, without a carry from
    // neighbours.
    c.widthPx = std::max(1, int(std::lround(std::max(0, l.Width) * double(pixelsPerMM) / 10.0)) - gridLineWidth);
    // afterPosition -1 puts the column first; a position past the end appends it, e.g.
    // afterPosition 5 in a three-column line gives 3.
    const int position = Count() == 0 ? 0 : qBound(0, afterPosition + 1, Count());
    Columns.insert(position, c);
    return position;
}

void LayoutLineEdit::Delete(int position)
{
    if (position < 0 || position >= Count())
        return;
    const int index = Columns[position].index;
    Columns.removeAt(position);
    // A column with field id 56 is removed from Objects and Strings; any other column is only
    // hidden and stays in the layout.
    if (m_list->Objects[index].FieldId == 56) {
        m_list->Objects.removeAt(index);
        m_list->Strings.removeAt(index);
        // Later entries moved down by one, so the indexes above the removed one follow them.
        for (EditorColumn &c : Columns)
            if (c.index > index)
                --c.index;
    } else {
        m_list->Objects[index].Visible = false;
    }
}

int LayoutLineEdit::TotalWidth(int gridLineWidth) const
{
    int total = 0;
    // Each column adds its grid line back.
    for (const EditorColumn &c : Columns)
        total += c.widthPx + gridLineWidth;
    return total;
}

void LayoutLineEdit::Scale(double factor)
{
    for (int p = 0; p < Count(); ++p) {
        // Widths are truncated and fonts rounded; columns without an own font use the default
        // font, which FitLinesToPage scales itself.
        Columns[p].widthPx = std::max(1, int(Columns[p].widthPx * factor));
        TRptLabel &l = Label(p);
        if (l.Font)
            l.Font->size = std::max(1, int(std::lround(l.Font->size * factor)));
    }
}

bool FitLinesToPage(TRptDocument &doc, QList<LayoutLineEdit *> lines, int pageWidthPx, int gridLineWidth)
{
    int widest = 0;
    // Lines without shown columns do not count for the widest width but are still scaled.
    for (const LayoutLineEdit *line : lines)
        if (line->Count() > 0)
            widest = std::max(widest, line->TotalWidth(gridLineWidth));
    if (widest <= 0 || pageWidthPx <= 0)
        return false;
    // Example: a page of 800 px and a widest line of 1000 px give a factor of 0.8, and a default
    // font size of 10 becomes 8.
    const double factor = double(pageWidthPx) / widest;
    doc.DefaultFont.size = std::max(1, int(std::lround(doc.DefaultFont.size * factor)));
    // The document changes at once; the scaled widths reach the layouts only through WriteBack.
    doc.MarginLeft = doc.MarginRight = 0;
    for (LayoutLineEdit *line : lines)
        line->Scale(factor);
    return true;
}
