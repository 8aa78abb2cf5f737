#pragma once

#include "reports/RptFont.h"

#include <QList>
#include <QString>

class TRptDocument;
class TRptLabel;
class TRptLabelListe;

// One column as the layout editor shows it: which column of the layout it
// is, its width on screen and the caption typed so far.
struct EditorColumn
{
    int index = -1;   // into the layout line's columns
    int widthPx = 0;  // grid column width, the grid line taken off
    QString caption;  // the caption cell's text
};

// Screen widths of columns given in 0.1 mm: each rounded, the remainders
// carried on so that the right edges stay where the millimetres put them;
// the grid line is taken off each.
QList<int> ColumnPixelWidths(const QList<int> &widthsMM10, int pixelsPerMM, int gridLineWidth);
// The width in 0.1 mm of a grid column of that many pixels.
int ColumnWidthMM10(int gridWidthPx, int gridLineWidth, int pixelsPerMM);

// The editor's view of one line layout (or the group header): the visible
// columns in the order shown, and every command of the editor on them. The
// column objects of the layout take alignment and fonts at once; captions,
// widths and the order go into them with WriteBack.
class LayoutLineEdit
{
public:
    explicit LayoutLineEdit(TRptLabelListe &list);

    TRptLabelListe &List() const { return *m_list; }
    QList<EditorColumn> Columns;

    int Count() const { return int(Columns.size()); }
    TRptLabel &Label(int position) const;
    // The caption a column shows when the user typed none.
    static QString StandardCaption(const TRptLabel &label);

    // The visible columns in layout order with their screen widths.
    void Show(int pixelsPerMM, int gridLineWidth);
    // Captions, Left (running from 0 in the order shown) and widths back into
    // the layout; hidden columns keep their values.
    void WriteBack(int pixelsPerMM, int gridLineWidth);

    void Move(int from, int to);
    // positions: the selected columns, or the current one when none is selected.
    void SetAlignment(const QList<int> &positions, int alignment);
    void SetCaption(const QList<int> &positions, const QString &text);
    // nullptr: the columns use the layout's default font again.
    void SetFont(const QList<int> &positions, const RptFont *font);
    void SetStandardText(int position);
    // Every selected column gets the width of the current one.
    void AdjustWidths(const QList<int> &selected, int current);
    // Every other shown column with the current column's field gets its
    // width, caption, own font, alignment and title key.
    void CloneColumns(int current);
    // The hidden columns of the line ("Spalte einfuegen" offers them), as indexes.
    QList<int> HiddenColumns() const;
    // Shows a column after the current position (first into an empty line): an
    // index of a hidden column, or a new empty column added to the layout.
    // Returns its position.
    int Insert(int afterPosition, const TRptLabel &chosen, int chosenIndex, int pixelsPerMM, int gridLineWidth);
    // Hides the column; an empty column leaves the layout altogether.
    void Delete(int position);
    // Total width of the shown columns in pixels, grid lines included.
    int TotalWidth(int gridLineWidth) const;
    // Widths cut to whole pixels and own fonts scaled by the factor.
    void Scale(double factor);

private:
    TRptLabelListe *m_list;
};

// "Seitenbreite": fits the widest line of the editor to the page; the default
// font scales with it and the side margins go. False when no line has a width.
bool FitLinesToPage(TRptDocument &doc, QList<LayoutLineEdit *> lines, int pageWidthPx, int gridLineWidth);
