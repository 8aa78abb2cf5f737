#pragma once

#include "reports/RptFont.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;

// One field of a label: a fixed text (FieldNr 0), a horizontal line
// (FieldNr 11) or a data field showing the datum with that report field
// number. Positions are in mm from the label's top left, converted in place
// to printer pixels when the label is printed.
class TLabelFeld
{
public:
    QString Key;   // translation key naming the field (layout version V98 only)
    QString Text;  // fixed text
    int X = -1;    // left edge
    int Y = -1;    // base line of the text
    int Width = -1; // 1000 mm: to the right edge of the label
    quint8 Alignment = 0; // 0 left, 1 centred, 2 right
    int FieldNr = 0;
    std::optional<RptFont> Font; // none: the layout's default font

    static constexpr int FixedText = 0;
    static constexpr int Line = 11;
    static constexpr int FullWidth = 1000;

    // What the field is listed as: a data field's text; a fixed text's
    // translated key, else the translated "Text".
    QString Caption() const;

    // The field as a line of the layout file in either version.
    QString AsV98() const;
    QString AsV97() const;
    // Reads a field line; false when the line cannot be read.
    // Read a field line; positions, widths and font sizes out of range are
    // brought into it and, with cuts given, noted under `where`.
    bool FromV98(const QString &line, const RptFont &defaultFont, LayoutLimits::Cuts *cuts = nullptr,
                 const QString &where = {});
    bool FromV97(const QString &line, const RptFont &defaultFont, LayoutLimits::Cuts *cuts = nullptr,
                 const QString &where = {});
};

// The name of a label layout file ([General] Name), the file name without
// folder when it has none; empty when there is no such file.
QString ReadLabelLayoutName(const QString &fileName);

// A sheet of equal labels in rows and columns and the fields of one label,
// kept in a ".lmf" file (an INI file) in the program's "Layout" folder.
//
// The sheet is measured on the program's printer (ReportPrinter()), selected
// by the layout's printer name and orientation.
class TLabelLayout
{
public:
    // Defaults; with a file name, the file (expanded to a full path) is loaded,
    // else only the printer is selected and measured.
    explicit TLabelLayout(const QString &fileName = QString());
    ~TLabelLayout();

    TLabelLayout(const TLabelLayout &) = delete;
    TLabelLayout &operator=(const TLabelLayout &) = delete;

    // True when the file existed and every field line could be read, and the
    // sheet has at least one row and one column. False empties FileName;
    // the fields read so far stay.
    bool Load(const QString &fileName = QString());
    // Writes the file (errors are not reported); the fields sorted by y, then x.
    void Save(const QString &fileName = QString());
    // Selects the printer by name and orientation and measures the sheet.
    void SelectPrinter();
    void CalcMetrics();
    // Whether the version writes field lines in the newer form.
    bool IsV98() const;

    QString Name;
    QString Ver = QStringLiteral("V98");
    quint8 Cols = 1;
    quint8 Rows = 1;
    RptFont DefaultFont;
    int LR = 0, OR = 0, RR = 0, UR = 0; // margins in mm
    QString PrinterName;
    quint8 Orientation = 0; // 0 portrait, 1 landscape
    QString FileName;

    // The fields in file order; the layout owns them.
    std::vector<std::unique_ptr<TLabelFeld>> Fields;
    QStringList Captions() const;

    // Measured on the printer, in printer pixels.
    int LeftMargin = 0, RightMargin = 0, BottomMargin = 0, TopMargin = 0;
    int PrintWidth = 0, PrintHeight = 0;
    int LabelWidth = 0, LabelHeight = 0;
    double PixelsPerMMX = 1, PixelsPerMMY = 1;
};

// Prints labels: a window queues, label by label, the texts of its data
// fields, then Print() places the labels across the sheet, then down, then
// onto the next sheet. Printing converts the layout's field positions to
// printer pixels, so a printed layout is neither printed nor saved again.
class TLabelPrintOut
{
public:
    TLabelPrintOut(const QString &title, TLabelLayout &layout);
    ~TLabelPrintOut();

    TLabelPrintOut(const TLabelPrintOut &) = delete;
    TLabelPrintOut &operator=(const TLabelPrintOut &) = delete;

    bool ShowPrintBox = true;

    // Opens the next label.
    void NewLabel();
    // Queues the text for the fields with that number: all of them for
    // occurrence 0 or less, else only the n-th one (1 = the first). Leading
    // characters 1 to 4 make that one text bold, italic, underlined or struck out.
    void SetField(const QString &text, int fieldNr, int occurrence = 0);
    // False when the labels did not all reach the printer (no layout, no
    // printer, the printer refused, the user aborted); a queue without labels
    // has nothing to print and is no failure.
    bool Print();

    // The queue: each text with the index of its field, 9999 for a new label.
    struct Entry
    {
        QString text;
        int field;
    };
    static constexpr int NextLabel = 9999;
    const QList<Entry> &Queue() const { return m_queue; }

private:
    void ScaleFields();
    void StartNextLabel();
    void DrawFixedFields();
    void DrawText(const TLabelFeld &field, QString text, bool styleMarks);
    bool DrawPlainText(int left, int baseline, const TLabelFeld &field, const QString &text);
    void UseFont(const RptFont &font);

    // The glyphs of the Latin-1 characters in each font used so far.
    struct PlainGlyphs;
    PlainGlyphs &GlyphsOfFont();
    std::vector<std::unique_ptr<PlainGlyphs>> m_glyphs;

    QString m_title;
    TLabelLayout &m_layout;
    QList<TLabelFeld *> m_fields;
    QList<Entry> m_queue;
    quint8 m_col = 0, m_row = 1;
    int m_x = 0, m_y = 0;
    int m_lineWidth = 1;
    QPainter *m_painter = nullptr;
    QPrinter *m_printer = nullptr;
};
