#pragma once

#include "reports/RptFont.h"
#include "reports/RptLabel.h"
#include "reports/WebServer.h"

#include <QString>
#include <QStringList>

#include <array>

class RptMetricsProvider;

// The report of a window without its screen: the layout (group header and five
// line layouts, printer and output settings, kept in a .rpf layout file) and the
// rows a window fills by field id. The preview widget (TReportGrid), the printer
// and the text, HTML and interface-file writers all read it.
class TRptDocument
{
public:
    TRptDocument();
    virtual ~TRptDocument();

    // --- layout and settings -------------------------------------------------
    QString LayoutFileName;
    // False after SaveLayout when the keyring refused an upload password: it
    // is then kept for this run only, and the dialogs say so.
    bool PasswordsKept = true;
    QString LayoutName;
    QString Title;
    QString LayoutVersion = QStringLiteral("V98");
    RptFont DefaultFont = CreateDefaultRptFont();
    int Zoom = 100;
    bool ColumnsEditable = true;
    bool LogMode = false;
    int MaxLogRows = 500;
    quint8 InterfaceType = 0; // 0 CSV, 1 SSD, 2 XML
    bool PublishAsHTML = true;
    bool InterfaceToWeb = false;
    bool PublishToWeb = false;
    TWebServer InterfaceWebServer;
    TWebServer PublishWebServer;
    QStringList OutputFiles;
    QString EMailSubject;
    QStringList EMailText;
    bool HTMLSeparatePages = false;
    QString HTMLFile, TextFile, SSDFile, CSVFile, XMLFile;
    QString PrinterName;
    quint8 Orientation = 0; // 0 portrait, 1 landscape
    bool SeparatePages = false;
    int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0; // 0.1 mm
    int Copies = 1;
    bool RepeatSubHeader = false;
    int SubHeaderLine = 1;

    TRptLabelListe HeaderColumns;
    std::array<TRptLabelListe, 5> LineColumnList;
    TRptZeilenListe Rows;

    // Line layout 1..5.
    TRptLabelListe &LineColumns(int line) { return LineColumnList[size_t(line - 1)]; }
    const TRptLabelListe &LineColumns(int line) const { return LineColumnList[size_t(line - 1)]; }
    // The layout a row of that kind belongs to: header, its line layout, or line 1.
    const TRptLabelListe &LayoutOfKind(quint8 kind) const;

    // --- character metrics ---------------------------------------------------
    // Not owned; the Qt metrics of the screen unless a test hands in its own.
    void SetMetrics(const RptMetricsProvider *metrics);
    const RptMetricsProvider &Metrics() const { return *m_metrics; }

    // --- layout operations ---------------------------------------------------
    bool LoadLayout(const QString &fileName = QString());
    // False when the file could not be written; the old file then stays whole.
    bool SaveLayout(const QString &fileName = QString());
    bool LoadStandardLayout(const QString &fileName = QString());
    void ResetLayout();
    void UseLine(int line);
    bool LineHasVisibleColumns(int line) const;
    int CountVisibleColumns(int line, int fieldId) const;
    void SetLineColumnTitle(int line, const QString &caption, int occurrence, int fieldId);
    QString GetInterfaceFileName() const;
    void PrepareLayout();
    void ShowRows();
    void ClearRows();
    int ReapplyLayout();
    int Zoomed(double pixels) const;
    int MM10ToPixels(int mm10) const;

    // --- row interface -------------------------------------------------------
    void NewLineRow(int line, QString &row) const;
    void NewHeaderRow(QString &row) const;
    void SetLineCell(int line, QString &row, int occurrence, int fieldId, const QString &cell) const;
    void SetHeaderCell(QString &row, const QString &cell, int occurrence, int fieldId) const;
    void AddLineRow(int line, const QString &row);
    void AddHeaderRow(const QString &row);
    void AddTextRow(const QString &text, bool refresh);
    void AppendLine1Row(const QString &row, bool refresh);
    void AddEmptyRow();
    void AddPageBreak();
    void AddKeepTogether(int n);

    // --- preview geometry (set by PrepareLayout and ShowRows) ----------------
    int CellMargin() const { return m_cellMargin; }
    int WidestRow() const { return m_widestRow; }
    int DefaultColWidth() const { return m_defaultColWidth; }
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    int RowCount() const { return m_rowCount; }
    int FixedRows() const { return m_fixedRows; }
    // Height of grid row i (caption rows, rule row, then one per report row); -1 hidden.
    int RowHeight(int gridRow) const;
    // Pixels per inch at which the preview draws fonts (screen resolution and zoom).
    double PreviewUnitsPerInch() const;
    // The used line layouts in the order 1..5.
    QList<int> UsedLines() const;

    // Name written for an empty LayoutName: the class name of the owner window.
    QString OwnerClassName;

protected:
    // The preview's width, for the default column width.
    virtual int ControlWidth() const { return 0; }
    // Called when rows were appended with the refresh flag, or the rows were
    // laid out anew; the widget scrolls and repaints.
    virtual void RowsRefreshed(bool scrollToEnd, bool repaintAll);
    virtual void GeometryChanged() {}

    void WidenTo(int width);
    void SetDefaultColWidth(int width) { m_defaultColWidth = width; }

private:
    void AfterAppend();

    const RptMetricsProvider *m_metrics = nullptr;
    int m_cellMargin = 0;
    int m_widestRow = 0;
    int m_defaultColWidth = 0;
    int m_defaultRowHeight = 0;
    int m_rowCount = 3;
    int m_fixedRows = 2;
    QList<int> m_rowHeights; // grid rows with a height other than the default
};
