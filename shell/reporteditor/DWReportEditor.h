#pragma once

#include "reports/ReportLayoutEdit.h"
#include "shell/ChildFormAllg.h"

#include <QDialog>

#include <array>
#include <memory>

class QMenu;
class TDWGrid;
class TDWHorzRuler;
class TDWVertRuler;
class TDWLAyoutScroller;
class TRptLabel;
struct RptFont;

// "Berichts-Layout Editor": the column layouts of one report layout file
// (group header and line layouts 1 to 5), each shown as one row of columns
// whose widths are dragged on a millimetre scale, with the layout's default
// font, the print settings and the reset to the standard layout. It works on
// its own copy of the layout, loaded from the file; the report window that
// opened it reads the file again when the editor has closed.
class TReportEditorForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TReportEditorForm(QWidget *owner, IMainFormUtil *mainFormUtil, const QString &layoutFile);
    ~TReportEditorForm() override;

    // Made and set up like every work window, on the layout file; columnsEditable
    // false (a window whose columns are fixed) keeps columns from being inserted or deleted.
    static TReportEditorForm *Open(QWidget *owner, const QString &layoutFile, bool columnsEditable = true);

    static constexpr int EditorHelpContext = 10115;
    // Grid lines of the editor grids, taken off each column's width.
    static constexpr int GridLineWidth = 1;
    static constexpr int LineCount = 6; // the group header and line layouts 1..5

    TRptDocument &Layout() const;
    // 0 the group header layout, 1..5 the line layouts.
    LayoutLineEdit &Line(int line) const { return *m_lines[size_t(line)]; }
    TDWGrid *Grid(int line) const { return m_grids[size_t(line)]; }
    // The grid the commands act on (the focused one) and its current column.
    int CurrentLine() const { return m_currentLine; }
    void SetCurrent(int line, int column);
    int CurrentColumn() const;
    // The selected columns, or the current one when none is selected.
    QList<int> TargetColumns() const;

    void ShowLayout();
    void ShowPrinterWidth();
    // Page width in pixels of the layout's printer; 200 mm when it cannot be asked.
    int PageWidthPx();

    // --- commands on the focused grid ---
    void pmdtFormatClick(int alignment);
    void miTextClick();
    void SetColumnText(const QString &text);
    void miFontClick();
    void SetColumnFont(const RptFont &font);
    void miSetDefaultFontClick();
    void miSetStandardTextClick();
    void miAdjustColWidthsClick();
    void miCloneColumnsClick();
    void miInsertColumnClick();
    void InsertColumn(const TRptLabel &chosen, int chosenIndex);
    void miDeleteColumnClick();
    // A column was dragged to another place or to another width.
    void ColumnMoved(int line, int from, int to);
    void ColumnResized(int line, int column, int width);

    // --- window commands ---
    void miDefaultFontClick();
    void SetDefaultFont(const RptFont &font);
    void miDruckerClick();
    void miAutoSetClick();
    void miSetStandardLayoutClick();

    TDWHorzRuler *DWHorzRuler1;
    TDWVertRuler *DWVertRuler1; // fills pnLeft
    TDWLAyoutScroller *DWLAyoutScroller1;
    QWidget *pnLeft;
    QWidget *pnSize;
    QWidget *pnDruckerRand;
    TDWGrid *grHeader, *grLine1, *grLine2, *grLine3, *grLine4, *grLine5;
    QAction *miDefaultFont, *miAutoSet, *miDrucker, *miSetStandardLayout;
    QAction *tbSetDefaultFont, *tbAutoSet, *tbDrucker, *tbResetLayout;
    QMenu *ReportLayoutMenu;
    QAction *pmdtLinks, *pmdtRechts, *pmdtZentriert, *miFont, *miText, *miSetDefaultFont, *miSetStandardText,
        *miCloneColumns, *miAdjustColWidths;

signals:
    // The editor has closed (the close query said yes).
    void EditorClosed();

protected:
    void UpdateActions() override;
    void UpdateCaption() override;
    void CancelRecord() override;
    void PostRecord() override;
    void CloseTables() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class CellPainter;
    friend class CellPainter;

    void buildEditorMenus();
    void showLayoutLine(int line);
    void clearEditorGrid(int line);
    void fillGrid(int line);
    void adjustRowHeight(int line, const RptFont &font);
    void placeLines();
    void growWorkArea();
    void reloaded();
    void popupMenu(int line, const QPoint &at);
    int lineOf(const QObject *grid) const;

    QString m_layoutFile;
    int m_zoom = 100;
    int m_currentLine = 1;
    int m_pageWidthPx = 800;
    bool m_filling = false;
    std::array<std::unique_ptr<LayoutLineEdit>, LineCount> m_lines;
    std::array<TDWGrid *, LineCount> m_grids{};
    std::array<QWidget *, LineCount> m_separators{};
};

// The modal frame the report window shows the editor in; it closes when the
// editor does.
class TReportEditorHost : public QDialog
{
    Q_OBJECT
public:
    TReportEditorHost(QWidget *owner, const QString &layoutFile, bool columnsEditable = true);
    TReportEditorForm *Editor() const { return m_editor; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TReportEditorForm *m_editor;
};

// Registers the layout editor with the window registry.
void RegisterReportEditorWindows();
