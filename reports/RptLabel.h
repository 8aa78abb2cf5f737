#pragma once

#include "reports/RptFont.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class RptMetricsProvider;

// One column of a report layout: what it shows (FieldId), where (Left and
// Width in 0.1 mm from the left margin), how (alignment, own font).
class TRptLabel
{
public:
    QString Key;       // identifier, also the translation key of the default caption
    QString TitleKey;  // translation key of the caption
    QString UserTitle; // caption typed by the user; empty means the translated TitleKey
    int FieldId = -1;  // 0 fixed text, 56 empty column, else chosen by each window
    bool Visible = true;
    int Left = -1;
    int Width = -1;
    quint8 Alignment = 0; // 0 left, 1 centre, 2 right
    std::optional<RptFont> Font;

    // Preview and text-output values, set by PrepareLayout and TextWidth.
    int LeftPx = -1;
    int WidthPx = -1;
    int CharCount = 0;

    // Gives the column its own copy of a font; nullptr removes its own font.
    void SetFont(const RptFont *font);
    QString GetTitle() const;

    // The column as a layout file line: Key,"TitleKey","UserTitle",FieldId,Visible,Left,Width,Alignment,font
    QString AsString() const;
    // Reads a layout file line; false when a number or the font cannot be read.
    // Positions, widths and font sizes out of range are brought into it and,
    // with cuts given, noted under `where`.
    bool FromString(const QString &text, LayoutLimits::Cuts *cuts = nullptr, const QString &where = {});

    // CharCount from the preview width and the average character width of the
    // column's own font at the preview's size (cellMargin without own font).
    void ComputeCharCount(const RptMetricsProvider &metrics, double previewUnitsPerInch, int cellMargin);
};

// The columns of the group header or of one line layout, in layout order,
// each with its caption.
class TRptLabelListe
{
public:
    QStringList Strings;     // captions
    QList<TRptLabel> Objects; // columns

    bool Used = false;
    int RowHeight = 0;
    int MaxDescent = 0;
    int PrintRowHeight = 0;
    int PrintMaxDescent = 0;

    int Count() const { return int(Objects.size()); }
    void Add(const QString &caption, const TRptLabel &label);
    void Clear();

    // Cell of the column found by the occurrence rule; nothing when none is found.
    void SetCell(QString &row, int occurrence, int fieldId, const QString &cell) const;
    void SetCaption(const QString &caption, int occurrence, int fieldId);
    // Index of the column found by the occurrence rule, -1 when there is none:
    // occurrence > 0 counts the visible columns with that id from 1; otherwise the
    // first column with the id, visible or hidden.
    int FindColumn(int occurrence, int fieldId) const;

    // The empty row of this layout: one tab per column.
    QString EmptyRow() const { return QString(Count(), '\t'); }

    // Computes every CharCount and returns their sum over the visible columns.
    int TextWidth(const RptMetricsProvider &metrics, double previewUnitsPerInch, int cellMargin);
    int RightEdge() const;
    int RightEdgeMM() const;
    bool HasVisibleColumns() const;
    int CountVisible(int fieldId) const;
    // PrintRowHeight and PrintMaxDescent over the visible columns, each in its
    // own font or the default font, at unitsPerInch (254 on paper: 0.1 mm).
    void MeasurePrintRow(const RptMetricsProvider &metrics, const RptFont &defaultFont, double unitsPerInch);

    // Where the text of a cell may be drawn, from rowLeft to rowRight at
    // most: its box (from the column's left edge to its right edge less the
    // margin) and, on the side its alignment lets a wider text run over, the
    // room up to the box of the nearest visible cell of the row that has
    // something to show. A narrow time column so keeps all of a control's
    // name ("Posten 1", right-aligned) over the empty columns before it
    // instead of losing its first letters. Positions on paper (Left, Width)
    // or on the screen (LeftPx, WidthPx).
    struct Room
    {
        int left, right;
    };
    enum class Units { Paper, Screen };
    Room CellRoom(const QStringList &cells, int column, Units units, int margin, int rowLeft, int rowRight) const;
};

// Row kinds of a report.
enum RptRowKind : quint8 {
    rkGroupHeader = 1,
    rkText = 2,
    rkEmpty = 3,
    rkPageBreak = 5,
    rkKeepTogether = 6,
    rkLine1 = 101, // 101..105: data row of line layout 1..5
};

inline bool IsDataRow(quint8 kind) { return kind >= 101 && kind <= 105; }
inline bool IsControlRow(quint8 kind) { return kind == rkPageBreak || kind == rkKeepTogether; }

// The report rows: each a text and its kind.
class TRptZeilenListe
{
public:
    QStringList Strings;
    QList<quint8> Kinds;

    int Count() const { return int(Strings.size()); }
    void Add(const QString &text, quint8 kind)
    {
        Strings.append(text);
        Kinds.append(kind);
    }
    void Clear()
    {
        Strings.clear();
        Kinds.clear();
    }
    void RemoveFirst(int n)
    {
        Strings.remove(0, n);
        Kinds.remove(0, n);
    }
};

// Replaces the text before the (index+1)-th tab; a row with fewer tabs stays as it is.
void PutTabField(QString &row, int index, const QString &cell);
// The row text split at the tabs into at most maxCells cells.
QStringList SplitCells(const QString &row, int maxCells);

// Encloses the text in double quotes, doubling the quotes inside.
QString QuotedStr(const QString &text);
// Takes the quotes off a quoted text; a text not starting with a quote stays as it is.
QString DequotedStr(const QString &text);
