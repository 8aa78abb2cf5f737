#include "shell/reporteditor/DWReportEditor.h"

#include "controls/WindowUtil.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "reports/DWGrid.h"
#include "reports/DWLayoutComp.h"
#include "reports/DWPrintDlg.h"
#include "reports/DWReportColSelectDlg.h"
#include "reports/LayoutTextDlg.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/FormRegistry.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Height of the strip placeLines puts above each visible grid.
constexpr int SeparatorHeight = 6;
// Width of the page-edge marker pnDruckerRand.
constexpr int MarkerWidth = 7;
// The vertical ruler fills the left panel, so millimetre 0 of both rulers
// meets the corner of the work area.
constexpr int LeftPanelWidth = VertRulerGeometry::Width;

// Starts from base so fields a QFont does not carry keep their values; the size is taken only when
// the font has a point size, since pixel-sized fonts report -1.
RptFont fromQFont(const QFont &font, const RptFont &base)
{
    RptFont f = base;
    f.name = font.family();
    if (font.pointSize() > 0)
        f.size = font.pointSize();
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    f.pitch = font.fixedPitch() ? RptFont::FixedPitch : RptFont::VariablePitch;
    return f;
}

// The point size is clamped to at least 1 because QFont needs a positive size; the pitch is not
// passed to the dialog.
QFont toDialogFont(const RptFont &f)
{
    QFont font(f.name);
    font.setPointSize(std::max(1, f.size));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

} // namespace

// Draws the caption cells: light green in selected columns of the focused
// grid, aqua in its current column when none is selected; the text in the
// column's font, on the line's base line.
class TReportEditorForm::CellPainter : public QStyledItemDelegate
{
public:
    // Parented to the line's grid, so it is deleted with that grid.
    CellPainter(TReportEditorForm &editor, int line)
        : QStyledItemDelegate(editor.Grid(line)), m_editor(editor), m_line(line)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TDWGrid *grid = m_editor.Grid(m_line);
        const LayoutLineEdit &line = m_editor.Line(m_line);
        const int column = index.column();
        const bool focused = m_editor.CurrentLine() == m_line;
        QColor background = grid->palette().color(QPalette::Base);
        if (focused && grid->IsColumnSelected(column))
            background = TDWGrid::SelectedColour();
        else if (focused && grid->SelectedCount() == 0 && column == grid->currentColumn())
            background = QColor(0, 255, 255);
        p->fillRect(option.rect, background);
        // Columns past the line's count (the empty placeholder column from clearEditorGrid) get
        // only the background.
        if (column >= line.Count())
            return;
        const TRptDocument &doc = m_editor.Layout();
        const TRptLabel &label = line.Label(column);
        // A label without its own font is drawn in the document's default font.
        const RptFont &font = label.Font ? *label.Font : doc.DefaultFont;
        const QFont qfont = font.toQFont(doc.PreviewUnitsPerInch());
        const QFontMetrics fm(qfont);
        QRect r = option.rect.adjusted(2, 0, -2, 0);
        // Shifts the bottom edge by the difference between this font's descent and the line's
        // MaxDescent; the clip below keeps the text inside the cell.
        r.setBottom(r.bottom() - (fm.descent() - line.List().MaxDescent));
        // Alignment codes are 0 left, 1 centred, 2 right, the same values the alignment menu
        // passes to pmdtFormatClick.
        const Qt::Alignment horizontal =
            label.Alignment == 2 ? Qt::AlignRight : label.Alignment == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
        // save and restore keep the clip, font and pen from leaking into later cells.
        p->save();
        p->setClipRect(option.rect);
        p->setFont(qfont);
        p->setPen(grid->palette().color(QPalette::Text));
        p->drawText(r, int(horizontal | Qt::AlignBottom | Qt::TextSingleLine), line.Columns[column].caption);
        p->restore();
    }

private:
    TReportEditorForm &m_editor;
    int m_line;
};

// Builds the widget tree, loads the layout file into the document and wraps each line's columns in
// a LayoutLineEdit; it fills nothing on screen, which Open does afterwards.
TReportEditorForm::TReportEditorForm(QWidget *owner, IMainFormUtil *mainFormUtil, const QString &layoutFile)
    : TChildFormAllg(owner, mainFormUtil), m_layoutFile(layoutFile)
{
    setObjectName(QStringLiteral("TReportEditorForm"));
    setWindowTitle(QStringLiteral("Berichts-Layout Editor"));
    HelpContext = EditorHelpContext;

    // The work area holds the horizontal ruler on top and, below it, the left panel with the
    // vertical ruler next to the scroller.
    WorkPanel->resize(760, 420);
    auto *work = new QVBoxLayout(WorkPanel);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    DWHorzRuler1 = new TDWHorzRuler(WorkPanel);
    DWHorzRuler1->setObjectName(QStringLiteral("DWHorzRuler1"));
    work->addWidget(DWHorzRuler1);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    pnLeft = new QWidget(WorkPanel);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    pnLeft->setFixedWidth(LeftPanelWidth);
    auto *left = new QVBoxLayout(pnLeft);
    left->setContentsMargins(0, 0, 0, 0);
    DWVertRuler1 = new TDWVertRuler(pnLeft);
    DWVertRuler1->setObjectName(QStringLiteral("DWVertRuler1"));
    left->addWidget(DWVertRuler1);
    row->addWidget(pnLeft);
    DWLAyoutScroller1 = new TDWLAyoutScroller(WorkPanel);
    DWLAyoutScroller1->setObjectName(QStringLiteral("DWLAyoutScroller1"));
    DWLAyoutScroller1->HorzRuler = DWHorzRuler1;
    DWLAyoutScroller1->VertRuler = DWVertRuler1;
    row->addWidget(DWLAyoutScroller1, 1);
    work->addLayout(row, 1);

    // pnSize is created without a parent and handed to the scroller below; it holds the
    // separators, the grids and the page marker.
    pnSize = new QWidget;
    pnSize->setObjectName(QStringLiteral("pnSize"));
    pnSize->setAutoFillBackground(true);
    // Needs one name per line, so it must have at least LineCount entries.
    const char *gridNames[] = {"grHeader", "grLine1", "grLine2", "grLine3", "grLine4", "grLine5"};
    for (int i = 0; i < LineCount; ++i) {
        auto *separator = new QWidget(pnSize);
        separator->setFixedHeight(SeparatorHeight);
        m_separators[size_t(i)] = separator;
        auto *grid = new TDWGrid(pnSize);
        grid->setObjectName(QLatin1String(gridNames[i]));
        // Each grid has exactly one row; its cells show the captions and its header shows the
        // titles.
        grid->setRowCount(1);
        grid->verticalHeader()->hide();
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setFrameShape(QFrame::NoFrame);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        QHeaderView *header = grid->horizontalHeader();
        // Movable sections let the user drag columns; ColumnMoved undoes the visual move and
        // reorders the line instead.
        header->setSectionsMovable(true);
        header->setSectionResizeMode(QHeaderView::Interactive);
        // A minimum of 1 lets the user shrink a column to almost nothing without the header
        // refusing the width.
        header->setMinimumSectionSize(1);
        header->setStretchLastSection(false);
        header->setHighlightSections(false);
        header->setAutoFillBackground(true);
        // One delegate per line, bound to the line index i.
        grid->setItemDelegate(new CellPainter(*this, i));
        // The filter turns focus-in on a grid into SetCurrent, so clicking a grid makes it the
        // target of the commands.
        grid->installEventFilter(this);
        connect(header, &QHeaderView::sectionMoved, this,
                [this, i](int, int from, int to) { ColumnMoved(i, from, to); });
        connect(header, &QHeaderView::sectionResized, this,
                [this, i](int column, int, int width) { ColumnResized(i, column, width); });
        // Ignored while filling so that refilling a grid does not switch the current line.
        connect(grid, &QTableWidget::currentCellChanged, this, [this, i](int, int column) {
            if (!m_filling)
                SetCurrent(i, column);
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint &at) { popupMenu(i, at); });
        m_grids[size_t(i)] = grid;
    }
    // Named aliases for the same grids held in m_grids.
    grHeader = m_grids[0];
    grLine1 = m_grids[1];
    grLine2 = m_grids[2];
    grLine3 = m_grids[3];
    grLine4 = m_grids[4];
    grLine5 = m_grids[5];
    // Child of pnSize so it scrolls with the lines; placeLines sets its geometry.
    pnDruckerRand = new QWidget(pnSize);
    pnDruckerRand->setObjectName(QStringLiteral("pnDruckerRand"));
    pnDruckerRand->setAutoFillBackground(true);
    pnDruckerRand->setToolTip(QStringLiteral("Rechter Rand fuer den Drucker"));
    QPalette marker = pnDruckerRand->palette();
    marker.setColor(QPalette::Window, QColor(128, 128, 128));
    pnDruckerRand->setPalette(marker);
    DWLAyoutScroller1->setWidget(pnSize);

    buildEditorMenus();

    // The owner class name is cleared before the layout file is loaded.
    ChildDBReport->OwnerClassName = QString();
    ChildDBReport->LoadLayout(m_layoutFile);
    for (int i = 0; i < LineCount; ++i)
        m_lines[size_t(i)] = std::make_unique<LayoutLineEdit>(i == 0 ? ChildDBReport->HeaderColumns
                                                                     : ChildDBReport->LineColumns(i));
    // Keeps the stored zoom and edits at 100; PostRecord and CloseTables put m_zoom back.
    m_zoom = ChildDBReport->Zoom;
    ChildDBReport->Zoom = 100;
    ChildDBReport->PrepareLayout();
}

TReportEditorForm::~TReportEditorForm() = default;

// Creates and prepares the form: ColumnsEditable is set before initialize, the page width is known
// before the lines are shown and placed, and the modified flag is cleared last so building the
// view does not count as an edit.
TReportEditorForm *TReportEditorForm::Open(QWidget *owner, const QString &layoutFile, bool columnsEditable)
{
    auto *form = new TReportEditorForm(owner, nullptr, layoutFile);
    form->Layout().ColumnsEditable = columnsEditable;
    form->initialize();
    form->ShowPrinterWidth();
    form->ShowLayout();
    form->SetModified(false);
    form->UpdateActions();
    return form;
}

void TReportEditorForm::buildEditorMenus()
{
    // Creates a named action connected to a member handler.
    const auto action = [this](const char *name, const QString &caption, auto handler) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    miDefaultFont = action("miDefaultFont", QStringLiteral("Vorgabe-Font"), &TReportEditorForm::miDefaultFontClick);
    miAutoSet = action("miAutoSet", QStringLiteral("Seitenbreite"), &TReportEditorForm::miAutoSetClick);
    miDrucker = action("miDrucker", QStringLiteral("Drucker-Einstellungen"), &TReportEditorForm::miDruckerClick);
    miSetStandardLayout = action("miSetStandardLayout", QStringLiteral("Standard-Layout"),
                                 &TReportEditorForm::miSetStandardLayoutClick);
    // Insert and delete act on columns here, without the record questions.
    disconnect(miInsert, &QAction::triggered, this, nullptr);
    // The base class's handlers are removed from both actions before the column handlers are
    // connected.
    disconnect(miDelete, &QAction::triggered, this, nullptr);
    connect(miInsert, &QAction::triggered, this, &TReportEditorForm::miInsertColumnClick);
    connect(miDelete, &QAction::triggered, this, &TReportEditorForm::miDeleteColumnClick);
    miInsert->setText(QStringLiteral("Spalte einfuegen"));
    miDelete->setText(QStringLiteral("Spalte loeschen"));
    // Delete has no keyboard shortcut in the editor.
    miDelete->setShortcut(QKeySequence());

    // The edit menu is rebuilt from scratch with only the editor's commands.
    mn_Bearbeiten->clear();
    QMenu *layoutMenu = mn_Bearbeiten->addMenu(QStringLiteral("Layout"));
    layoutMenu->setObjectName(QStringLiteral("miLayout"));
    for (QAction *a : {miDefaultFont, miAutoSet, miDrucker})
        layoutMenu->addAction(a);
    layoutMenu->addSeparator();
    layoutMenu->addAction(miSetStandardLayout);
    QMenu *columnMenu = mn_Bearbeiten->addMenu(QStringLiteral("Spalte"));
    columnMenu->setObjectName(QStringLiteral("miSpalte"));
    columnMenu->addAction(miInsert);
    columnMenu->addAction(miDelete);
    mn_Bearbeiten->addAction(miPost);
    mn_Bearbeiten->addAction(miCancel);
    mn_Bearbeiten->addAction(miHIlfeKontext);
    mn_Bearbeiten->addAction(miClose);

    // Toolbar actions only trigger their menu action, so each command has one handler.
    const auto tool = [this](const char *name, QStyle::StandardPixmap icon, const QString &hint, QAction *menuItem) {
        auto *a = new QAction(style()->standardIcon(icon), hint, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        return a;
    };
    tbSetDefaultFont = tool("tbSetDefaultFont", QStyle::SP_FileDialogDetailedView,
                            QStringLiteral("Vorgabe-Font fuer das Layout einstellen"), miDefaultFont);
    tbAutoSet = tool("tbAutoSet", QStyle::SP_ToolBarHorizontalExtensionButton,
                     QStringLiteral("Bericht auf die Seitenbreite anpassen"), miAutoSet);
    tbDrucker = tool("tbDrucker", QStyle::SP_ComputerIcon, QStringLiteral("Drucker-Einstellungen aendern"), miDrucker);
    tbResetLayout = tool("tbReset", QStyle::SP_BrowserReload, QStringLiteral("Layout zuruecksetzen auf Standard-Vorgabe"),
                         miSetStandardLayout);
    // The inherited toolbar buttons get editor captions, with the text equal to the tooltip.
    tbInsert->setToolTip(QStringLiteral("Spalte einfuegen"));
    tbInsert->setText(tbInsert->toolTip());
    tbDelete->setToolTip(QStringLiteral("Spalte loeschen"));
    tbDelete->setText(tbDelete->toolTip());
    tbPost->setToolTip(QStringLiteral("Layout speichern"));
    tbPost->setText(tbPost->toolTip());
    tbCancel->setToolTip(QStringLiteral("Aenderungen verwerfen"));
    tbCancel->setText(tbCancel->toolTip());
    tbClose->setToolTip(QStringLiteral("Editor schliessen"));
    tbClose->setText(tbClose->toolTip());
    mntb_bearbeiten->clear();
    for (QAction *a : {tbSetDefaultFont, tbAutoSet, tbDrucker, tbResetLayout})
        mntb_bearbeiten->addAction(a);
    mntb_bearbeiten->addSeparator();
    for (QAction *a : {tbInsert, tbDelete})
        mntb_bearbeiten->addAction(a);
    mntb_bearbeiten->addSeparator();
    for (QAction *a : {tbPost, tbCancel})
        mntb_bearbeiten->addAction(a);
    mntb_bearbeiten->addSeparator();
    mntb_bearbeiten->addAction(tbHilfeKontext);
    mntb_bearbeiten->addAction(tbClose);

    // Context menu shown by popupMenu over a grid.
    ReportLayoutMenu = new QMenu(this);
    ReportLayoutMenu->setObjectName(QStringLiteral("ReportLayoutMenu"));
    QMenu *alignment = ReportLayoutMenu->addMenu(QStringLiteral("Ausrichtung"));
    alignment->setObjectName(QStringLiteral("pmdtFormat"));
    // The value is the alignment code stored in the label.
    const auto align = [&](const char *name, const QString &caption, int value) {
        auto *a = alignment->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        // The checks are not exclusive by themselves; popupMenu sets all three before each
        // showing.
        connect(a, &QAction::triggered, this, [this, value] { pmdtFormatClick(value); });
        return a;
    };
    pmdtLinks = align("pmdtLinks", QStringLiteral("Links"), 0);
    pmdtRechts = align("pmdtRechts", QStringLiteral("Rechts"), 2);
    pmdtZentriert = align("pmdtZentriert", QStringLiteral("Zentriert"), 1);
    const auto item = [this](const char *name, const QString &caption, auto handler) {
        QAction *a = ReportLayoutMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    miFont = item("miFont", QStringLiteral("Font"), &TReportEditorForm::miFontClick);
    miText = item("miText", QStringLiteral("Text"), &TReportEditorForm::miTextClick);
    ReportLayoutMenu->addSeparator();
    miSetDefaultFont = item("miSetDefaultFont", QStringLiteral("Vorgabe-Font setzen"),
                            &TReportEditorForm::miSetDefaultFontClick);
    miSetStandardText = item("miSetStandardText", QStringLiteral("Vorgabe-Text setzen"),
                             &TReportEditorForm::miSetStandardTextClick);
    ReportLayoutMenu->addSeparator();
    miCloneColumns = item("miCloneColumns", QStringLiteral("Serienspalten anpassen"),
                          &TReportEditorForm::miCloneColumnsClick);
    miAdjustColWidths = item("miAdjustColWidths", QStringLiteral("Spaltenbreiten anpassen"),
                             &TReportEditorForm::miAdjustColWidthsClick);
}

// The edited document is ChildDBReport.
TRptDocument &TReportEditorForm::Layout() const { return *ChildDBReport; }

// Maps a grid back to its line index, or -1 for any other object.
int TReportEditorForm::lineOf(const QObject *grid) const
{
    for (int i = 0; i < LineCount; ++i)
        if (m_grids[size_t(i)] == grid)
            return i;
    return -1;
}

// Makes a line the target of the commands; an out-of-range line is ignored. Moving the grid's
// current cell is done under m_filling, with the previous flag value restored, so the
// currentCellChanged handler does not re-enter.
void TReportEditorForm::SetCurrent(int line, int column)
{
    if (line < 0 || line >= LineCount)
        return;
    const int previous = m_currentLine;
    m_currentLine = line;
    TDWGrid *grid = Grid(line);
    if (column >= 0 && column < grid->columnCount() && grid->currentColumn() != column) {
        const bool filling = m_filling;
        m_filling = true;
        grid->setCurrentCell(0, column);
        m_filling = filling;
    }
    // The fixed row shows which grid the commands act on.
    for (int i = 0; i < LineCount; ++i) {
        QPalette p = Grid(i)->horizontalHeader()->palette();
        p.setColor(QPalette::Button, palette().color(i == line ? QPalette::Button : QPalette::Mid));
        Grid(i)->horizontalHeader()->setPalette(p);
    }
    // Both the old and the new grid are repainted, because CellPainter colours cells by whether
    // their line is current.
    Grid(previous)->viewport()->update();
    grid->viewport()->update();
}

// Returns -1 when the grid has no current column or it points at the placeholder column of an
// empty line.
int TReportEditorForm::CurrentColumn() const
{
    const TDWGrid *grid = Grid(m_currentLine);
    const int column = grid->currentColumn();
    return column >= 0 && column < Line(m_currentLine).Count() ? column : -1;
}

// Selected columns of the current grid win; otherwise only the current column; otherwise an empty
// list.
QList<int> TReportEditorForm::TargetColumns() const
{
    const QList<int> selected = Grid(m_currentLine)->SelectedColumns();
    if (!selected.isEmpty())
        return selected;
    const int current = CurrentColumn();
    return current < 0 ? QList<int>{} : QList<int>{current};
}

// ---------------------------------------------------------------------------
// Showing the layout

void TReportEditorForm::ShowLayout()
{
    for (int i = 0; i < LineCount; ++i)
        showLayoutLine(i);
    placeLines();
}

// A grid is shown when its line's list has entries, and filled only when the line has columns; a
// visible line with no columns gets the placeholder column.
void TReportEditorForm::showLayoutLine(int line)
{
    LayoutLineEdit &edit = Line(line);
    const bool visible = edit.List().Count() > 0;
    m_separators[size_t(line)]->setVisible(visible);
    Grid(line)->setVisible(visible);
    edit.Show(LayoutPixelsPerMM(), GridLineWidth);
    if (visible && edit.Count() > 0)
        fillGrid(line);
    else
        clearEditorGrid(line);
    Grid(line)->SyncColumnFlags();
    Grid(line)->viewport()->update();
}

// Rebuilds the header and cell items and the column widths from the line. Setting widths fires
// sectionResized, which m_filling blocks from being written back. The grid height is header plus
// row plus 5, e.g. header 24 and row 20 give 49; the width is the line's total plus 2.
void TReportEditorForm::fillGrid(int line)
{
    const LayoutLineEdit &edit = Line(line);
    TDWGrid *grid = Grid(line);
    m_filling = true;
    const int current = grid->currentColumn();
    grid->setColumnCount(edit.Count());
    for (int c = 0; c < edit.Count(); ++c) {
        auto *head = new QTableWidgetItem(edit.Label(c).GetTitle());
        grid->setHorizontalHeaderItem(c, head);
        auto *cell = new QTableWidgetItem(edit.Columns[c].caption);
        grid->setItem(0, c, cell);
        grid->setColumnWidth(c, edit.Columns[c].widthPx);
    }
    // The row is at least 8 pixels high even when the list reports less.
    const int rowHeight = std::max(edit.List().RowHeight, 8);
    grid->setRowHeight(0, rowHeight);
    grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() + rowHeight + 5);
    grid->setFixedWidth(std::max(1, edit.TotalWidth(GridLineWidth)) + 2);
    // The current column is kept only when it still exists after the refill.
    if (current >= 0 && current < edit.Count())
        grid->setCurrentCell(0, current);
    m_filling = false;
}

// Shows a single blank column so an empty line still has a grid to click and insert into. Its
// width is five row heights, e.g. a row of 20 gives a column of 100 and a grid of 102.
void TReportEditorForm::clearEditorGrid(int line)
{
    TDWGrid *grid = Grid(line);
    m_filling = true;
    grid->setColumnCount(1);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
    grid->setItem(0, 0, new QTableWidgetItem(QString()));
    grid->setRowHeight(0, grid->verticalHeader()->defaultSectionSize());
    grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() + grid->rowHeight(0) + 5);
    m_filling = false;
    // Called after m_filling is cleared; it may only raise the row height for the default font.
    adjustRowHeight(line, Layout().DefaultFont);
    grid->setColumnWidth(0, 5 * grid->rowHeight(0));
    grid->setFixedWidth(grid->columnWidth(0) + 2);
}

// Only grows the row, never shrinks it, and keeps the grid's fixed height in step.
void TReportEditorForm::adjustRowHeight(int line, const RptFont &font)
{
    TDWGrid *grid = Grid(line);
    const QFontMetrics fm(font.toQFont(Layout().PreviewUnitsPerInch()));
    if (fm.height() > grid->rowHeight(0)) {
        grid->setRowHeight(0, fm.height());
        grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() + fm.height() + 5);
    }
}

// Stacks the visible grids top to bottom, each under its separator. The panel is at least 60
// pixels high and includes the scroller's margin; the marker sits one pixel past the page width.
void TReportEditorForm::placeLines()
{
    int y = 0;
    for (int i = 0; i < LineCount; ++i) {
        if (Grid(i)->isHidden())
            continue;
        m_separators[size_t(i)]->setGeometry(0, y, pnSize->width(), SeparatorHeight);
        y += SeparatorHeight;
        Grid(i)->move(0, y);
        y += Grid(i)->height();
    }
    const int height = std::max(y + DWLAyoutScroller1->Margin, 60);
    pnSize->resize(pnSize->width(), height);
    pnDruckerRand->setGeometry(m_pageWidthPx + 1, 0, MarkerWidth, height);
    // The page edge stays in sight over a line wider than the page.
    pnDruckerRand->raise();
}

// Selects the document's printer; if it is not found, the error is shown, the printer name is
// cleared and 200 mm is used. Otherwise the page width in millimetres is rounded, e.g. 190.4 gives
// 190, then scaled by pixels per mm.
int TReportEditorForm::PageWidthPx()
{
    QPrinter &printer = ReportPrinter();
    SelectReportPrinter(printer, Layout().PrinterName, Layout().Orientation);
    if (!PrinterAvailable(printer)) {
        ShowError(QStringLiteral("Drucker nicht gefunden"));
        Layout().PrinterName.clear();
        return 200 * LayoutPixelsPerMM();
    }
    return int(std::lround(printer.pageRect(QPrinter::Millimeter).width())) * LayoutPixelsPerMM();
}

// The panel is made 1.5 times the page width, e.g. 800 gives 1200, then widened for any longer
// line; the form is sized to show the left panel, the page, the marker gap and 10 pixels, plus the
// frame outside the work panel.
void TReportEditorForm::ShowPrinterWidth()
{
    m_pageWidthPx = PageWidthPx();
    pnSize->resize(m_pageWidthPx * 3 / 2, pnSize->height());
    growWorkArea();
    placeLines();
    resize(LeftPanelWidth + m_pageWidthPx + 1 + 10 + (width() - WorkPanel->width()), height());
}

// Only widens the panel, leaving 50 pixels beyond the widest visible line.
void TReportEditorForm::growWorkArea()
{
    for (int i = 0; i < LineCount; ++i) {
        if (Grid(i)->isHidden())
            continue;
        const int total = Line(i).TotalWidth(GridLineWidth);
        if (total > pnSize->width())
            pnSize->resize(total + 50, pnSize->height());
    }
}

// ---------------------------------------------------------------------------
// Base-class hooks

void TReportEditorForm::UpdateActions()
{
    // Skipped while the base class is still creating the form.
    if (Creating)
        return;
    TChildFormAllg::UpdateActions();
    miPost->setEnabled(Modified);
    miCancel->setEnabled(Modified);
    tbPost->setEnabled(Modified);
    tbCancel->setEnabled(Modified);
    // Insert and delete follow the document's ColumnsEditable flag, not the selection.
    const bool editable = Layout().ColumnsEditable;
    for (QAction *a : {miInsert, miDelete, tbInsert, tbDelete})
        a->setEnabled(editable);
}

void TReportEditorForm::UpdateCaption() { setWindowTitle(WorkCaption + QStringLiteral(" - ") + Layout().Title); }

// Redoes the constructor's zoom handling after the document has been loaded again, then redraws
// with the modified flag cleared.
void TReportEditorForm::reloaded()
{
    m_zoom = Layout().Zoom;
    Layout().Zoom = 100;
    Layout().PrepareLayout();
    ShowPrinterWidth();
    SetModified(false);
    ShowLayout();
    UpdateActions();
    update();
}

// Discards the edits by reading the layout file again.
void TReportEditorForm::CancelRecord()
{
    Layout().LoadLayout(m_layoutFile);
    reloaded();
}

// Writes every line back into the document and saves with the stored zoom, then returns to 100
// whether or not the save succeeded; on failure the form stays modified.
void TReportEditorForm::PostRecord()
{
    for (int i = 0; i < LineCount; ++i)
        Line(i).WriteBack(LayoutPixelsPerMM(), GridLineWidth);
    Layout().Zoom = m_zoom;
    const bool saved = Layout().SaveLayout(m_layoutFile);
    Layout().Zoom = 100;
    if (!saved) {
        ShowError(QStringLiteral("Das Layout konnte nicht gespeichert werden."));
        return;
    }
    SetModified(false);
    UpdateActions();
}

// The document leaves the editor with its own zoom.
void TReportEditorForm::CloseTables()
{
    Layout().Zoom = m_zoom;
    TChildFormAllg::CloseTables();
}

// EditorClosed is emitted only when the base class accepted the close.
void TReportEditorForm::closeEvent(QCloseEvent *event)
{
    TChildFormAllg::closeEvent(event);
    if (event->isAccepted())
        emit EditorClosed();
}

// Focus on any grid makes its line current; the event is always passed on.
bool TReportEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    const int line = lineOf(watched);
    if (line >= 0 && event->type() == QEvent::FocusIn)
        SetCurrent(line, Grid(line)->currentColumn());
    return TChildFormAllg::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Column commands

void TReportEditorForm::ColumnMoved(int line, int from, int to)
{
    if (m_filling)
        return;
    TDWGrid *grid = Grid(line);
    // The grid's columns stay in their logical order; the order lives in the line.
    m_filling = true;
    grid->horizontalHeader()->moveSection(to, from);
    m_filling = false;
    // Moves involving the placeholder column change nothing in the line.
    if (from >= Line(line).Count() || to >= Line(line).Count())
        return;
    Line(line).Move(from, to);
    grid->Selection().Move(from, to);
    fillGrid(line);
    SetCurrent(line, to);
    SetModified(true);
}

// Stores the dragged width in the line and widens the grid and the work area; the stacking is
// unchanged because heights do not change.
void TReportEditorForm::ColumnResized(int line, int column, int width)
{
    if (m_filling || column >= Line(line).Count())
        return;
    Line(line).Columns[column].widthPx = width;
    Grid(line)->setFixedWidth(Line(line).TotalWidth(GridLineWidth) + 2);
    growWorkArea();
    SetModified(true);
}

// Needs a current column even when columns are selected; the alignment then goes to all target
// columns.
void TReportEditorForm::pmdtFormatClick(int alignment)
{
    if (CurrentColumn() < 0)
        return;
    Line(m_currentLine).SetAlignment(TargetColumns(), alignment);
    Grid(m_currentLine)->viewport()->update();
    SetModified(true);
}

// The dialog starts from the current column's caption and title; the accepted text goes to all
// target columns.
void TReportEditorForm::miTextClick()
{
    const int current = CurrentColumn();
    if (current < 0)
        return;
    LayoutLineEdit &line = Line(m_currentLine);
    TLayoutTextDialog dialog(this, line.Columns[current].caption, line.Label(current).GetTitle());
    if (dialog.exec() == QDialog::Accepted)
        SetColumnText(dialog.Text());
}

void TReportEditorForm::SetColumnText(const QString &text)
{
    if (CurrentColumn() < 0)
        return;
    Line(m_currentLine).SetCaption(TargetColumns(), text);
    fillGrid(m_currentLine);
    SetModified(true);
}

// Starts from the current label's font or the default; fromQFont keeps the starting font's fields
// the dialog cannot set.
void TReportEditorForm::miFontClick()
{
    const int current = CurrentColumn();
    if (current < 0)
        return;
    const TRptLabel &label = Line(m_currentLine).Label(current);
    const RptFont start = label.Font ? *label.Font : Layout().DefaultFont;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, toDialogFont(start), this);
    if (ok)
        SetColumnFont(fromQFont(chosen, start));
}

// The row height is raised for the new font before PrepareLayout and fillGrid, and placeLines
// restacks because the grid may be taller.
void TReportEditorForm::SetColumnFont(const RptFont &font)
{
    if (CurrentColumn() < 0)
        return;
    Line(m_currentLine).SetFont(TargetColumns(), &font);
    adjustRowHeight(m_currentLine, font);
    Layout().PrepareLayout();
    fillGrid(m_currentLine);
    placeLines();
    SetModified(true);
}

void TReportEditorForm::miSetDefaultFontClick()
{
    if (CurrentColumn() < 0)
        return;
    // A null font returns the target columns to the document's default font.
    Line(m_currentLine).SetFont(TargetColumns(), nullptr);
    Layout().PrepareLayout();
    fillGrid(m_currentLine);
    placeLines();
    SetModified(true);
}

// Acts on the current column only, not on the selection.
void TReportEditorForm::miSetStandardTextClick()
{
    const int current = CurrentColumn();
    if (current < 0)
        return;
    Line(m_currentLine).SetStandardText(current);
    fillGrid(m_currentLine);
    SetModified(true);
}

// Passes the selected columns and the current column to AdjustWidths; popupMenu enables this item
// only when columns are selected.
void TReportEditorForm::miAdjustColWidthsClick()
{
    const int current = CurrentColumn();
    if (current < 0)
        return;
    Line(m_currentLine).AdjustWidths(Grid(m_currentLine)->SelectedColumns(), current);
    fillGrid(m_currentLine);
    SetModified(true);
}

void TReportEditorForm::miCloneColumnsClick()
{
    const int current = CurrentColumn();
    if (current < 0)
        return;
    Line(m_currentLine).CloneColumns(current);
    fillGrid(m_currentLine);
    SetModified(true);
}

// The column is chosen from the current line's list; nothing happens if the selection is
// cancelled.
void TReportEditorForm::miInsertColumnClick()
{
    if (!Layout().ColumnsEditable)
        return;
    TRptLabel chosen;
    int index = -1;
    if (SelectReportColumn(this, Line(m_currentLine).List(), chosen, index))
        InsertColumn(chosen, index);
}

// Inserts at the current column (-1 for an empty line) and gets back the new column's position,
// which the selection and the current cell follow. The grid is shown in case the line was hidden.
void TReportEditorForm::InsertColumn(const TRptLabel &chosen, int chosenIndex)
{
    LayoutLineEdit &line = Line(m_currentLine);
    const int position = line.Insert(CurrentColumn(), chosen, chosenIndex, LayoutPixelsPerMM(), GridLineWidth);
    Grid(m_currentLine)->Selection().Insert(position);
    Layout().PrepareLayout();
    m_separators[size_t(m_currentLine)]->show();
    Grid(m_currentLine)->show();
    fillGrid(m_currentLine);
    Grid(m_currentLine)->SyncColumnFlags();
    SetCurrent(m_currentLine, position);
    growWorkArea();
    placeLines();
    SetModified(true);
}

// After deleting, the current column stays at the same index or moves to the new last column; an
// empty line falls back to the placeholder.
void TReportEditorForm::miDeleteColumnClick()
{
    const int current = CurrentColumn();
    if (current < 0 || !Layout().ColumnsEditable)
        return;
    LayoutLineEdit &line = Line(m_currentLine);
    line.Delete(current);
    Grid(m_currentLine)->Selection().Remove(current);
    if (line.Count() > 0) {
        fillGrid(m_currentLine);
        SetCurrent(m_currentLine, std::min(current, line.Count() - 1));
    } else {
        clearEditorGrid(m_currentLine);
    }
    Grid(m_currentLine)->SyncColumnFlags();
    placeLines();
    SetModified(true);
}

// The right-clicked column becomes current first; outside any column columnAt gives -1 and the
// current column is left as it was. No alignment is checked when there is no current column.
void TReportEditorForm::popupMenu(int line, const QPoint &at)
{
    SetCurrent(line, Grid(line)->columnAt(at.x()));
    const int current = CurrentColumn();
    const int alignment = current >= 0 ? Line(line).Label(current).Alignment : -1;
    pmdtLinks->setChecked(alignment == 0);
    pmdtRechts->setChecked(alignment == 2);
    pmdtZentriert->setChecked(alignment == 1);
    miAdjustColWidths->setEnabled(Grid(line)->SelectedCount() > 0);
    ReportLayoutMenu->popup(Grid(line)->viewport()->mapToGlobal(at));
}

// ---------------------------------------------------------------------------
// Window commands

void TReportEditorForm::miDefaultFontClick()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, toDialogFont(Layout().DefaultFont), this);
    if (ok)
        SetDefaultFont(fromQFont(chosen, Layout().DefaultFont));
}

// The new default applies to every line; row heights are raised on every line, also empty ones,
// since their placeholder uses the default font.
void TReportEditorForm::SetDefaultFont(const RptFont &font)
{
    Layout().DefaultFont = font;
    Layout().PrepareLayout();
    for (int i = 0; i < LineCount; ++i) {
        if (Line(i).Count() > 0)
            fillGrid(i);
        adjustRowHeight(i, font);
    }
    placeLines();
    SetModified(true);
}

// The print dialog is shown with its second OK button; after accepting, the page width and marker
// are recomputed.
void TReportEditorForm::miDruckerClick()
{
    TDWPrintDialog dialog(this, Layout());
    dialog.btn_OK->hide();
    dialog.btn_OK2->show();
    dialog.btn_OK2->setDefault(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ShowPrinterWidth();
    SetModified(true);
}

// Fits only the visible lines to the page; when FitLinesToPage returns false nothing is redrawn or
// marked modified.
void TReportEditorForm::miAutoSetClick()
{
    const int page = PageWidthPx();
    QList<LayoutLineEdit *> lines;
    for (int i = 0; i < LineCount; ++i)
        if (!Grid(i)->isHidden())
            lines.append(&Line(i));
    if (!FitLinesToPage(Layout(), lines, page, GridLineWidth))
        return;
    Layout().PrepareLayout();
    for (int i = 0; i < LineCount; ++i)
        if (Line(i).Count() > 0)
            fillGrid(i);
    placeLines();
    SetModified(true);
    update();
}

// The standard layout is saved to the file at once, so Cancel cannot bring back the previous
// layout.
void TReportEditorForm::miSetStandardLayoutClick()
{
    if (!AskYesNoDefaultNo(windowTitle(), QStringLiteral("Der Bericht wird auf das Standard-Layout zurueckgesetzt.")))
        return;
    Layout().LoadStandardLayout(m_layoutFile);
    Layout().SaveLayout(m_layoutFile);
    reloaded();
}

// ---------------------------------------------------------------------------

TReportEditorHost::TReportEditorHost(QWidget *owner, const QString &layoutFile, bool columnsEditable)
    : QDialog(owner)
{
    // Embeds the editor as a plain child widget that is not deleted on close; the dialog copies
    // its title and accepts when the editor reports a completed close.
    setObjectName(QStringLiteral("TReportEditorHost"));
    setProperty("HelpContext", TReportEditorForm::EditorHelpContext);
    m_editor = TReportEditorForm::Open(this, layoutFile, columnsEditable);
    m_editor->setWindowFlags(Qt::Widget);
    m_editor->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    m_editor->show();
    setWindowTitle(m_editor->windowTitle());
    connect(m_editor, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(m_editor, &TReportEditorForm::EditorClosed, this, &QDialog::accept);
    resize(m_editor->size().expandedTo(QSize(640, 360)));
    CenterForm(this);
}

void TReportEditorHost::reject()
{
    // The editor's close query decides (unsaved edits); it closes the frame.
    m_editor->close();
}

// The frame never closes by itself; closing the visible editor ends the dialog through
// EditorClosed.
void TReportEditorHost::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_editor->isVisible())
        m_editor->close();
}

// The factory ignores its bool argument and opens the editor on the document's layout file with
// its ColumnsEditable flag.
void RegisterReportEditorWindows()
{
    RegisterReportDialog(QStringLiteral("TReportEditorForm"), [](QWidget *owner, TRptDocument &grid, bool) -> QDialog * {
        return new TReportEditorHost(owner, grid.LayoutFileName, grid.ColumnsEditable);
    });
}
