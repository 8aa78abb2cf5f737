/*
 * Shows the start organisation of the categories, or of the courses in the derived window, as a
 * grid of start channels by start-time rows, with units that have no place yet listed beside it.
 * AssignTables points every cursor at the competition database, and OpenTables opens them.
 * InitForm then counts entries and calls FillOrgGrids, which reads the units into m_units,
 * rebuilds m_grid from them and copies it into the two table widgets through ShowGrids. Mouse
 * events on both viewports run through eventFilter, startDrag, dragMove and dragEnd, and end in
 * DropUnit. DropUnit writes through m_orgDB or opens the edit dialog, and AfterUnitChanged redraws
 * the result. m_loading stays true while the window fills its own fields, so the field handlers
 * write nothing back to the configuration.
 */
#include "startlists/PXStlOrganisation.h"

#include "controls/DWCombo.h"
#include "controls/SettingsCombos.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TimeTexts.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "entries/KatDialogs.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"
#include "startlists/CourseDialogs.h"
#include "startlists/PXStlOrgKat.h"
#include "startlists/StlOrgReport.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kKatHelp = 4010;
constexpr int kBahnHelp = 4030;
// Pixels the mouse must travel on the organisation grid before a drag starts; the side list uses
// the platform's own drag distance instead.
constexpr int kOrgDragDistance = 5;

// Builds a stage-numbered field name, e.g. sf("StartZ1"-style base "Startbox", 1) gives
// "Startbox1".
QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// The buddy lets the label's mnemonic move focus to the field it names.
QLabel *Label(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

// Qt's own drag is off because dragging is done by the event filter on the viewport. Per-item
// scrolling makes each scrollbar step one row or column, which dragMove relies on. With mouse
// tracking off, the viewport gets move events only while a button is held.
QTableWidget *OrgTable(QWidget *parent, const char *name, const char *hint)
{
    auto *g = new QTableWidget(parent);
    g->setObjectName(QLatin1String(name));
    g->setToolTip(QString::fromUtf8(hint));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setDragEnabled(false);
    g->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    g->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    g->setWordWrap(false);
    g->setTextElideMode(Qt::ElideNone);
    g->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: aqua; selection-color: black; }"));
    g->viewport()->setMouseTracking(false);
    return g;
}

} // namespace

// Builds the settings row, the two grids and the menu entries. The tables are created here but
// named and pointed at the database only in AssignTables.
TPXStlOrganisationKatForm::TPXStlOrganisationKatForm(QWidget *owner, IMainFormUtil *util)
    : TChildForm(owner, util), m_grid(15)
{
    setObjectName(QStringLiteral("TPXStlOrganisationKatForm"));
    setWindowTitle(QStringLiteral("Startlisten-Organisation Kategorien"));
    HelpContext = kKatHelp;
    WorkPanel->resize(760, 480);
    TeilnDB = new Table(this);
    BahnenDB = new Table(this);
    // The cursor the window edits through: the base's record cursor would
    // count every stored drop as a pending change of the window.
    m_orgDB = new Table(this);

    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    fld_StlDefStartboxen = new QSpinBox(WorkPanel);
    fld_StlDefStartboxen->setObjectName(QStringLiteral("fld_StlDefStartboxen"));
    // The same range that AssignTables clamps the stored channel count to.
    fld_StlDefStartboxen->setRange(1, 99);
    fld_StlDefStartboxen->setToolTip(QStringLiteral("Anzahl Startkanäle"));
    fld_StlDefVakant = new QSpinBox(WorkPanel);
    fld_StlDefVakant->setObjectName(QStringLiteral("fld_StlDefVakant"));
    fld_StlDefVakant->setRange(0, 1000);
    fld_StlDefVakant->setToolTip(QStringLiteral("Vorgabe: Anzahl Vakante in %"));
    fld_StlDefStartInt = new QLineEdit(WorkPanel);
    fld_StlDefStartInt->setObjectName(QStringLiteral("fld_StlDefStartInt"));
    fld_StlDefStartInt->setToolTip(QStringLiteral("Vorgabe: Startintervall"));
    fld_StlDefStartTyp = new QComboBox(WorkPanel);
    fld_StlDefStartTyp->setObjectName(QStringLiteral("fld_StlDefStartTyp"));
    fld_StartzeitFormat = new TDWWKZeitTypCombo(WorkPanel);
    fld_StartzeitFormat->setObjectName(QStringLiteral("fld_StartzeitFormat"));
    fld_StartZeitAbs = new TDWWKZeitAbsCombo(WorkPanel);
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    top->addWidget(Label(WorkPanel, "lbl_StlDefStartboxen", "Startkanäle", fld_StlDefStartboxen));
    top->addWidget(fld_StlDefStartboxen);
    top->addWidget(Label(WorkPanel, "lbl_StlDefVakant", "% Vakante", fld_StlDefVakant));
    top->addWidget(fld_StlDefVakant);
    top->addWidget(Label(WorkPanel, "lbl_StlDefStartInt", "Startintervall", fld_StlDefStartInt));
    top->addWidget(fld_StlDefStartInt);
    top->addWidget(Label(WorkPanel, "lbl_StlDefStartTyp", "Start-Typ", fld_StlDefStartTyp));
    top->addWidget(fld_StlDefStartTyp);
    top->addWidget(Label(WorkPanel, "lbl_StartzeitFormat", "Zeitformat", fld_StartzeitFormat));
    top->addWidget(fld_StartzeitFormat);
    top->addWidget(fld_StartZeitAbs);
    top->addStretch();
    layout->addLayout(top);
    // The row never squeezes its fields below their text: the window is as
    // wide as the row needs.
    fld_StlDefStartInt->setFixedWidth(
        std::max(80, fld_StlDefStartInt->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00,0")) + 12));


    // The organisation grid takes all spare width; the side list gets stretch 0 and a fixed width
    // set in ShowGrids.
    auto *grids = new QHBoxLayout;
    tbl_Org = OrgTable(WorkPanel, "tbl_Org", "Doppelklick: ändern, Ziehen: verschieben der Kategorie");
    tbl_Kat = OrgTable(WorkPanel, "tbl_Kat", "Ziehen Sie die Kategorie in die Startliste");
    tbl_Kat->verticalHeader()->hide();
    tbl_Kat->setColumnCount(1);
    tbl_Kat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grids->addWidget(tbl_Org, 1);
    grids->addWidget(tbl_Kat, 0);
    layout->addLayout(grids, 1);
    // The filter sits on the viewports because mouse events over the cells arrive there, not at
    // the table widgets.
    for (QTableWidget *g : {tbl_Org, tbl_Kat})
        g->viewport()->installEventFilter(this);

    auto *menu = mn_Bearbeiten->addMenu(QStringLiteral("Startliste"));
    menu->setObjectName(QStringLiteral("miStlOrganisation"));
    menu->setToolTip(QStringLiteral("Organisation anpassen, prüfen"));
    miStlAnpassen = menu->addAction(QStringLiteral("Anpassen"));
    miStlAnpassen->setObjectName(QStringLiteral("miStlAnpassen"));
    miStlPruefen = menu->addAction(QStringLiteral("Prüfen"));
    miStlPruefen->setObjectName(QStringLiteral("miStlPruefen"));
    tbStlAnpassen = mntb_bearbeiten->addAction(QStringLiteral("Anpassen"));
    tbStlAnpassen->setObjectName(QStringLiteral("tbStlAnpassen"));
    tbStlPruefen = mntb_bearbeiten->addAction(QStringLiteral("Prüfen"));
    tbStlPruefen->setObjectName(QStringLiteral("tbStlPruefen"));
    // The menu entry and the toolbar button share one handler, so both always do the same thing.
    for (QAction *a : {miStlAnpassen, tbStlAnpassen}) {
        a->setToolTip(QStringLiteral("Startzeit-Überschneidungen korrigieren"));
        connect(a, &QAction::triggered, this, [this] { miStlAnpassenClick(); });
    }
    for (QAction *a : {miStlPruefen, tbStlPruefen}) {
        a->setToolTip(QStringLiteral("Startlisten-Organisation prüfen"));
        connect(a, &QAction::triggered, this, [this] { miStlPruefenClick(); });
    }
    tbSuchen->setToolTip(QStringLiteral("Kategorie suchen"));
    // The grid is the record: nothing to insert, delete, store or step through.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, tbInsert, tbDelete, tbPost, tbCancel, miFirst, miPrior,
                       miNext, miLAst, miLabelReport, tbLabelReport, miInterfaceReport, tbInterfaceReport})
        a->setVisible(false);
    miView->menuAction()->setVisible(false);
    miOptions->menuAction()->setVisible(false);

    // A user change stores the count, adds channels to the grid and raises the minimum, so
    // channels can only be added here. FillOrgGrids lowers the minimum itself, under m_loading,
    // when it sets the count from the data.
    connect(fld_StlDefStartboxen, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_loading)
            return;
        WKCfg().DefStartboxes = n;
        m_grid.AddChannels(n);
        fld_StlDefStartboxen->setMinimum(n);
        ShowGrids();
    });
    connect(fld_StlDefVakant, &QSpinBox::valueChanged, this, [this](int n) {
        if (!m_loading)
            WKCfg().DefVakant = n;
    });
    // The field is rewritten from the stored value in every case. Text that does not parse as a
    // time therefore falls back to the last valid interval, and valid text is shown again in the
    // current format.
    connect(fld_StlDefStartInt, &QLineEdit::editingFinished, this, [this] {
        if (m_loading)
            return;
        const TWKZeit t = StrToWKZeit(fld_StlDefStartInt->text(), m_timeFormat);
        if (IsWKZeit(t))
            WKCfg().DefStartint = t;
        fld_StlDefStartInt->setText(WKZeitToStr(WKCfg().DefStartint, m_timeFormat));
    });
    // The chosen index is stored as the default start type; AssignTables clamps it back into 0..2
    // on the next open.
    connect(fld_StlDefStartTyp, &QComboBox::activated, this, [this](int i) {
        if (!m_loading && i >= 0)
            WKCfg().DefStartType = i;
    });
    // Both combos lead to the same redisplay, since the format and the absolute flag together
    // decide how every start time is shown.
    connect(fld_StartzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { settingsChanged(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { settingsChanged(); });
}

TPXStlOrganisationKatForm::~TPXStlOrganisationKatForm() = default;

// The absolute flag is read first because an absolute clock display needs an hour format.
// EnsureHourFormat may switch the format combo, and its change signal brings control back here.
void TPXStlOrganisationKatForm::settingsChanged()
{
    if (m_loading)
        return;
    m_absolute = fld_StartZeitAbs->ZeitAbsolut();
    if (m_absolute && !fld_StartzeitFormat->EnsureHourFormat())
        return; // the combo's change comes back here with the hour format
    m_timeFormat = fld_StartzeitFormat->WKZeitTyp();
    // Only after both settings are known are the interval field and the grids drawn again in the
    // new format.
    fld_StlDefStartInt->setText(WKZeitToStr(WKCfg().DefStartint, m_timeFormat));
    FillOrgGrids();
}

// Kind and stage are what the read and count helpers need to pick the unit table and the
// stage-numbered fields.
TDrawSettings TPXStlOrganisationKatForm::UnitSettings() const
{
    TDrawSettings s;
    s.kind = m_course ? TDrawUnitKind::Bahn : TDrawUnitKind::Kat;
    s.stage = m_stage;
    return s;
}

// SilentAbort ends the window's creation without a further message. AskOpenQuestion is the hook
// where the course variant asks its question.
void TPXStlOrganisationKatForm::BeforeCreate()
{
    TChildForm::BeforeCreate();
    // Refused before anything is built, so no second box follows.
    // Opening each table alone shows which one is in use and why.
    if (WKDaten().CheckWKTables() != 0)
        throw SilentAbort();
    if (!AskOpenQuestion())
        throw SilentAbort();
}

void TPXStlOrganisationKatForm::AssignTables()
{
    // The stage is fixed at 1, so every sf() name in this window ends in 1.
    m_stage = 1;
    // Three cursors stand on the unit table: ChildDB for the base, RptDB for search and report,
    // and m_orgDB for the edits.
    for (Table *t : {ChildDB, RptDB, m_orgDB}) {
        t->setTableName(m_tableName);
        WKDaten().SetWKDatabase(*t);
    }
    TeilnDB->setTableName(QStringLiteral("Teiln"));
    WKDaten().SetWKDatabase(*TeilnDB);
    BahnenDB->setTableName(QStringLiteral("Bahnen"));
    WKDaten().SetWKDatabase(*BahnenDB);
    // Stays true until the end of InitForm, so neither the values set below nor the first
    // FillOrgGrids write back to the configuration.
    m_loading = true;
    fld_StlDefStartboxen->setValue(std::clamp(WKCfg().DefStartboxes, 1, 99));
    fld_StlDefVakant->setValue(std::max(0, WKCfg().DefVakant));
    FillStartTypeCombo(fld_StlDefStartTyp);
    fld_StlDefStartTyp->setMinimumWidth(fld_StlDefStartTyp->sizeHint().width()); // "Massenstart" whole
    fld_StlDefStartTyp->setCurrentIndex(std::clamp(WKCfg().DefStartType, 0, 2));
    m_timeFormat = AppCfg().StZFormat;
    m_absolute = AppCfg().StZAbs;
    fld_StartzeitFormat->SetWKZeitTyp(m_timeFormat);
    fld_StartZeitAbs->SetZeitAbsolut(m_absolute);
    fld_StlDefStartInt->setText(WKZeitToStr(WKCfg().DefStartint, m_timeFormat));
}

void TPXStlOrganisationKatForm::OpenTables()
{
    OpenTable(*TeilnDB);
    OpenTable(*m_orgDB);
    OpenTable(*RptDB);
    OpenTable(*m_orgDB);
    // In the course variant the unit table is Bahnen itself, so the separate course table is
    // opened only for categories.
    if (!m_course)
        OpenTable(*BahnenDB);
}

// m_counts is filled before the grids are drawn, and m_loading is cleared only after the window
// has been filled once.
void TPXStlOrganisationKatForm::InitForm()
{
    TChildForm::InitForm();
    m_report.HeaderText = WKCfg().Name;
    CountTeilnPerKat();
    FillOrgGrids();
    m_loading = false;
}

void TPXStlOrganisationKatForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        // The display format and absolute flag are kept in the application settings for the next
        // window.
        AppCfg().StZAbs = m_absolute;
        AppCfg().StZFormat = std::uint8_t(m_timeFormat);
    }
    for (Table *t : {TeilnDB, BahnenDB, m_orgDB, RptDB, ChildDB})
        CloseTable(*t);
    // The base stores WK.CFG when the window closes, except in network mode,
    // where the competition's settings belong to the server.
    TChildForm::CloseTables();
}

// Report and adjust need at least one placed unit in the grid. The check is always offered. While
// loading, only the base actions are updated.
void TPXStlOrganisationKatForm::UpdateActions()
{
    TChildForm::UpdateActions();
    if (m_loading)
        return;
    const bool any = !m_grid.IsOrgEmpty();
    for (QAction *a : {miReport, tbReport, miStlAnpassen, tbStlAnpassen})
        a->setEnabled(any);
    miStlPruefen->setEnabled(true);
    tbStlPruefen->setEnabled(true);
}

// Each of these cursors is refreshed only if it is open; BahnenDB is not open in the course
// variant.
void TPXStlOrganisationKatForm::RefreshData()
{
    TChildForm::RefreshData();
    for (Table *t : {RptDB, TeilnDB, BahnenDB})
        if (t->active())
            t->refresh();
    FillOrgGrids();
}

void TPXStlOrganisationKatForm::CountTeilnPerKat() { m_counts = ::CountTeilnPerKat(WKDaten().WKDatabase(), UnitSettings()); }

void TPXStlOrganisationKatForm::ReadUnits() { m_units = ReadStlOrgs(WKDaten().WKDatabase(), UnitSettings()); }

// Linear search by number; nullptr when no unit has that key. The pointer points into m_units, so
// callers that reread the list copy the unit first, as DropUnit and EditOrgCell do.
const TStlOrg *TPXStlOrganisationKatForm::Unit(int key) const
{
    for (const TStlOrg &u : m_units)
        if (u.Nr == key)
            return &u;
    return nullptr;
}

QString TPXStlOrganisationKatForm::FormatStartZeit(TWKZeit t) const
{
    // Shown as a clock time measured from the competition's zero time when m_absolute is set,
    // otherwise as a plain time in m_timeFormat.
    return WKZeitToClockOrStr(t, m_timeFormat, m_absolute, WKCfg().ZeroTime());
}

void TPXStlOrganisationKatForm::FillOrgGrids()
{
    SetHourglass();
    // The guard restores the cursor and updates the actions on every exit, including one by an
    // exception from the read.
    struct Done
    {
        TPXStlOrganisationKatForm *f;
        ~Done()
        {
            RestoreCursor();
            f->UpdateActions();
        }
    } done{this};
    ReadUnits();
    m_grid.Rebuild(m_units, [this](int nr) { return EntryCount(nr); });
    // The channel count follows the highest channel in use.
    const int channels = m_grid.ColCount() - 1;
    const bool loading = m_loading;
    m_loading = true;
    // The minimum is lowered before the value is set, so the count can also shrink. E.g. with
    // minimum 6 and a grid needing 4: minimum 1, value 4, minimum 4. m_loading is saved and
    // restored so the handler neither repaints in between nor clears a loading state set by
    // InitForm.
    fld_StlDefStartboxen->setMinimum(1);
    fld_StlDefStartboxen->setValue(channels);
    fld_StlDefStartboxen->setMinimum(channels);
    m_loading = loading;
    WKCfg().DefStartboxes = channels;
    ShowGrids();
}

// Grid row and column 0 are headers and are not shown, so grid cell (c, r) becomes table cell
// (r-1, c-1).
void TPXStlOrganisationKatForm::ShowGrids()
{
    const int w = m_grid.CellWidth();
    const QFontMetrics fm(tbl_Org->font());
    const int rowHeight = fm.height() + 6;
    // Resizing the table can reset the scroll position, so the position is saved here and restored
    // after filling.
    const int hScroll = tbl_Org->horizontalScrollBar()->value(), vScroll = tbl_Org->verticalScrollBar()->value();
    tbl_Org->setColumnCount(m_grid.ColCount() - 1);
    tbl_Org->setRowCount(m_grid.RowCount() - 1);
    const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
    for (int r = 1; r < m_grid.RowCount(); ++r) {
        auto *head = new QTableWidgetItem(FormatStartZeit(m_grid.RowTime(r)));
        head->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A row whose time is not a whole minute, e.g. half a minute past, gets the tooltip colour
        // in its header.
        if (m_grid.RowTime(r) % WKZeitMinute != 0)
            head->setBackground(info);
        tbl_Org->setVerticalHeaderItem(r - 1, head);
        tbl_Org->setRowHeight(r - 1, rowHeight);
    }
    for (int c = 1; c < m_grid.ColCount(); ++c) {
        auto *head = new QTableWidgetItem(MLTranslate(QStringLiteral("Kanal")) + QStringLiteral(" ") + QString::number(c));
        // A channel whose units overlap gets a red header; miStlAnpassenClick tests the same
        // HasOverlap after adjusting.
        head->setForeground(m_grid.HasOverlap(c) ? QColor(Qt::red) : QColor(Qt::black));
        tbl_Org->setHorizontalHeaderItem(c - 1, head);
        tbl_Org->setColumnWidth(c - 1, 70);
        for (int r = 1; r < m_grid.RowCount(); ++r) {
            const TOrgCell &cell = m_grid.Cell(c, r);
            auto *item = new QTableWidgetItem(cell.text);
            // Text longer than the cell width in characters is marked red instead of being cut
            // off, since eliding is turned off.
            if (cell.text.size() > w) {
                item->setBackground(QColor(Qt::red));
                item->setForeground(QColor(Qt::black));
            } else if (cell.color >= 0) {
                // The channel colour is made fully opaque by setting the top alpha byte.
                item->setForeground(QColor::fromRgb(QRgb(0xFF000000u | OrgChannelRgb(cell.color))));
            }
            tbl_Org->setItem(r - 1, c - 1, item);
        }
    }
    tbl_Org->horizontalScrollBar()->setValue(hScroll);
    tbl_Org->verticalScrollBar()->setValue(vScroll);

    const QString title = MLTranslate(m_sideTitle);
    tbl_Kat->setHorizontalHeaderItem(0, new QTableWidgetItem(title));
    const int width = std::max(m_sideWidth, tbl_Kat->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 20);
    tbl_Kat->setColumnWidth(0, width);
    const std::vector<TOrgSideItem> &side = m_grid.Side();
    // The side list always keeps one row, and that row is first emptied. An empty list therefore
    // shows a blank row rather than a name left over from the last fill.
    tbl_Kat->setRowCount(std::max<int>(1, int(side.size())));
    tbl_Kat->setItem(0, 0, new QTableWidgetItem());
    for (size_t i = 0; i < side.size(); ++i)
        tbl_Kat->setItem(int(i), 0, new QTableWidgetItem(side[i].text));
    for (int r = 0; r < tbl_Kat->rowCount(); ++r)
        tbl_Kat->setRowHeight(r, fm.height() + 10);
    // The fixed width covers the column, the vertical scrollbar and both frame edges, so the
    // column never needs horizontal scrolling.
    tbl_Kat->setFixedWidth(tbl_Kat->verticalScrollBar()->sizeHint().width() + width + 2 + 2 * tbl_Kat->frameWidth());
}

bool TPXStlOrganisationKatForm::LocateUnit(int key)
{
    // The cursor is refreshed only while browsing, so that a record in edit is not thrown away.
    if (m_orgDB->state() == TableState::Browse)
        m_orgDB->refresh();
    // The key must be valid, be found in the table and be present in m_units. Otherwise the two
    // disagree and the error is shown. On success m_orgDB stands on the unit's record, which the
    // dialog and the direct writes both need.
    if (key < 0 || !m_orgDB->locate(m_keyField, key) || !Unit(key)) {
        ShowDBError(QStringLiteral("Datenbank inkonsistent"), m_tableName);
        return false;
    }
    return true;
}

int TPXStlOrganisationKatForm::EditKatOrg(int count, int channel, TWKZeit time)
{
    // The dialog edits the record m_orgDB stands on and is deleted when this returns. Results
    // follow the dialog: 1 stored, 4 removed, 2 cancelled.
    std::unique_ptr<TPXStlOrgKatForm> dialog(TPXStlOrgKatForm::CreateForKat(
        this, *m_orgDB, count, channel, time, m_stage, WKCfg().ZeroTime(), m_absolute, m_timeFormat));
    // When RunOrgDialog is set, it runs the dialog in place of exec.
    return RunOrgDialog ? RunOrgDialog(*dialog) : dialog->exec();
}

// The unit's old channel is redrawn from the fresh units. A placed unit leaves the side list. It
// is painted again only when it is not in its old channel, since the redraw already drew it there.
// E.g. moved from channel 2 to 3: channel 2 is redrawn without it, and it is painted into channel
// 3.
void TPXStlOrganisationKatForm::AfterUnitChanged(int key, int oldChannel, bool repaintUnit)
{
    ReadUnits();
    const auto entries = [this](int nr) { return EntryCount(nr); };
    m_grid.RedrawChannel(oldChannel, m_units, entries);
    const TStlOrg *u = Unit(key);
    if (repaintUnit && u) {
        if (u->HasFirstStart() && u->Startbox >= 1)
            m_grid.RemoveSide(key);
        if (!(u->HasFirstStart() && u->Startbox == oldChannel))
            m_grid.PaintUnit(*u, EntryCount(key));
    }
    m_grid.FillMinuteRows();
    ShowGrids();
    UpdateActions();
}

void TPXStlOrganisationKatForm::DropUnit(int key, int col, int row)
{
    // Grid indices start at 1. dragEnd passes (0, 0) for a drop on the headers, which lands here
    // and shows the hint.
    if (col < 1 || row < 1 || col >= m_grid.ColCount() || row >= m_grid.RowCount()) {
        ShowMessageBox(WorkCaption, QStringLiteral("Ziehen Sie die Kategorie auf einen vorhandenen Startplatz in der "
                                                   "Tabelle.\\\\nGgf. muessen Sie dafuer die Anzahl der Startkanaele "
                                                   "erhoehen."));
        return;
    }
    if (!LocateUnit(key))
        return;
    // Copied, because AfterUnitChanged rereads m_units and would leave a pointer dangling.
    const TStlOrg unit = *Unit(key);
    const TWKZeit time = m_grid.RowTime(row);
    // A unit that already has a channel and first start is moved by writing the two fields
    // directly, without a dialog.
    if (unit.HasFirstStart() && unit.Startbox > 0) {
        try {
            m_orgDB->edit();
            m_orgDB->setValue(sf("Startbox", m_stage), col);
            m_orgDB->setValue(sf("StartZ1", m_stage), time);
            m_orgDB->post();
        } catch (const EngineError &error) {
            // The cancel leaves the cursor out of edit mode, so the next LocateUnit can refresh
            // it.
            m_orgDB->cancel();
            ShowDBISAMError(error, m_tableName);
            return;
        }
        // Within the same channel no repaint is asked for, since redrawing that channel already
        // shows the new time.
        AfterUnitChanged(key, unit.Startbox, unit.Startbox != col);
    } else {
        // An unplaced unit opens the dialog preset with the drop's channel and time; only a stored
        // result redraws the grid.
        const int result = EditKatOrg(EntryCount(key), col, time);
        if (result == 1)
            AfterUnitChanged(key, unit.Startbox, true);
    }
}

void TPXStlOrganisationKatForm::EditSideUnit(int key)
{
    if (!LocateUnit(key))
        return;
    const int oldChannel = Unit(key)->Startbox;
    // Opened from the side list, so the dialog gets no preset channel or time.
    if (EditKatOrg(EntryCount(key), -1, WKZeitNone) == 1)
        AfterUnitChanged(key, oldChannel, true);
}

void TPXStlOrganisationKatForm::EditOrgCell(int col, int row)
{
    // FirstKey gives -1 for an empty cell, and a double-click there does nothing.
    const int key = m_grid.FirstKey(col, row);
    if (key < 0 || !LocateUnit(key))
        return;
    const TStlOrg before = *Unit(key);
    const int result = EditKatOrg(EntryCount(key), -1, WKZeitNone);
    // Both stored (1) and removed (4) change the grid; a cancel leaves it as it is.
    if (result != 1 && result != 4)
        return;
    ReadUnits();
    const TStlOrg *after = Unit(key);
    // The channel is drawn again in any case: the first start, interval or
    // slots may have changed without the channel changing.
    m_grid.RedrawChannel(before.Startbox, m_units, [this](int nr) { return EntryCount(nr); });
    // The unit is painted when it lost its first start or moved to another channel; one that
    // stayed in its channel is already drawn by the redraw.
    if (after && (!after->HasFirstStart() || after->Startbox != before.Startbox))
        m_grid.PaintUnit(*after, EntryCount(key));
    m_grid.FillMinuteRows();
    ShowGrids();
    UpdateActions();
}

// ---------------------------------------------------------------- drag and drop

bool TPXStlOrganisationKatForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the two viewports are handled here; every other object goes to the base filter.
    const bool fromOrg = watched == tbl_Org->viewport();
    const bool fromKat = watched == tbl_Kat->viewport();
    if (!fromOrg && !fromKat)
        return TChildForm::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            // A left press only records where a drag might start; the drag itself begins in the
            // move handler once the distance is passed.
            m_pressSource = watched;
            m_pressPos = mouse->position().toPoint();
            m_dragging = false;
            m_doubleClicked = false;
            m_dragKey = -1;
        }
        break;
    case QEvent::MouseButtonDblClick: {
        // The double-click ends whatever drag its first click began.
        m_doubleClicked = true;
        m_dragging = false;
        m_pressSource = nullptr;
        const QModelIndex index = (fromOrg ? tbl_Org : tbl_Kat)->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return true;
        if (fromOrg) {
            EditOrgCell(index.column() + 1, index.row() + 1);
        } else if (size_t(index.row()) < m_grid.Side().size()) {
            EditSideUnit(m_grid.Side()[size_t(index.row())].key);
        }
        return true;
    }
    case QEvent::MouseMove:
        if (!m_pressSource || !(mouse->buttons() & Qt::LeftButton))
            break;
        if (!m_dragging) {
            // E.g. a press at (10,10) on the organisation grid and a move to (13,12) gives
            // distance 5, which is not below 5, so the drag starts.
            const int distance = m_pressSource == tbl_Org->viewport() ? kOrgDragDistance
                                                                      : QApplication::startDragDistance();
            if ((mouse->position().toPoint() - m_pressPos).manhattanLength() < distance)
                break;
            startDrag(m_pressSource, m_pressPos);
            // When startDrag finds no unit under the press, the source is cleared, so no further
            // moves try again until the next press.
            if (!m_dragging) {
                m_pressSource = nullptr;
                break;
            }
        }
        dragMove(mouse->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton)
            break;
        // A release without a drag falls through to the base filter, so a plain click still
        // selects the cell.
        if (m_dragging) {
            dragEnd(mouse->globalPosition().toPoint());
            return true;
        }
        m_pressSource = nullptr;
        break;
    default:
        break;
    }
    return TChildForm::eventFilter(watched, event);
}

void TPXStlOrganisationKatForm::startDrag(QObject *source, const QPoint &local)
{
    // A double-click blocks any drag until the next press clears m_doubleClicked.
    m_dragging = false;
    if (m_doubleClicked)
        return;
    if (source == tbl_Kat->viewport()) {
        const QModelIndex index = tbl_Kat->indexAt(local);
        if (index.isValid() && size_t(index.row()) < m_grid.Side().size())
            m_dragKey = m_grid.Side()[size_t(index.row())].key;
    } else {
        const QModelIndex index = tbl_Org->indexAt(local);
        if (index.isValid())
            m_dragKey = m_grid.FirstKey(index.column() + 1, index.row() + 1);
    }
    if (m_dragKey < 0)
        return;
    m_dragging = true;
    // The cursor set here is restored by dragEnd, which is the only place the drag ends.
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
}

// Scrolls the organisation grid by one row or column per mouse move while dragging. Points in a
// header strip have negative viewport coordinates and scroll back; the last row strip or the right
// half of a column width scroll forward. E.g. with a 24-pixel header, y = -10 scrolls up one row
// unless already at the top. Up is tested before left, left before down, and down before right.
void TPXStlOrganisationKatForm::dragMove(const QPoint &global)
{
    QWidget *vp = tbl_Org->viewport();
    const QPoint p = vp->mapFromGlobal(global);
    const int headerHeight = tbl_Org->horizontalHeader()->height();
    const int headerWidth = tbl_Org->verticalHeader()->width();
    QScrollBar *v = tbl_Org->verticalScrollBar();
    QScrollBar *h = tbl_Org->horizontalScrollBar();
    const bool inColumns = p.x() >= -headerWidth && p.x() < vp->width();
    const bool inRows = p.y() >= -headerHeight && p.y() < vp->height();
    const int rowHeight = tbl_Org->rowCount() > 0 ? tbl_Org->rowHeight(0) : 20;
    const int colWidth = tbl_Org->columnCount() > 0 ? tbl_Org->columnWidth(0) : 70;
    if (inColumns && p.y() < 0 && p.y() >= -headerHeight && v->value() > 0)
        v->setValue(v->value() - 1);
    else if (inRows && p.x() < 0 && p.x() >= -headerWidth && h->value() > 0)
        h->setValue(h->value() - 1);
    else if (inColumns && p.y() >= vp->height() - rowHeight && p.y() < vp->height())
        v->setValue(v->value() + 1);
    else if (inRows && p.x() >= vp->width() - colWidth / 2 && p.x() < vp->width()) {
        // Scrolling right stops once as many whole columns are visible as the configured channel
        // count.
        int visible = 0;
        for (int c = 0; c < tbl_Org->columnCount(); ++c)
            if (!tbl_Org->isColumnHidden(c) && tbl_Org->columnViewportPosition(c) >= 0 &&
                tbl_Org->columnViewportPosition(c) + tbl_Org->columnWidth(c) <= vp->width())
                ++visible;
        if (visible < WKCfg().DefStartboxes)
            h->setValue(h->value() + 1);
    }
}

void TPXStlOrganisationKatForm::dragEnd(const QPoint &global)
{
    // The drag state is cleared before anything else, so a refused drop leaves no drag running.
    m_dragging = false;
    m_pressSource = nullptr;
    QApplication::restoreOverrideCursor();
    const int key = m_dragKey;
    m_dragKey = -1;
    // Only the organisation grid takes a drop; on its headers or beside its
    // rows the drop is refused with the hint.
    if (!tbl_Org->rect().contains(tbl_Org->mapFromGlobal(global)))
        return;
    const QPoint p = tbl_Org->viewport()->mapFromGlobal(global);
    // Inside the table but outside the viewport (on a header) the index stays invalid, and
    // DropUnit shows the hint.
    const QModelIndex index = tbl_Org->viewport()->rect().contains(p) ? tbl_Org->indexAt(p) : QModelIndex();
    if (!index.isValid())
        DropUnit(key, 0, 0);
    else
        DropUnit(key, index.column() + 1, index.row() + 1);
}

// ---------------------------------------------------------------- actions

void TPXStlOrganisationKatForm::miStlAnpassenClick()
{
    SetHourglass();
    struct Done
    {
        TPXStlOrganisationKatForm *f;
        ~Done()
        {
            RestoreCursor();
            f->UpdateActions();
        }
    } done{this};
    ReadUnits();
    // AdjustFirstStarts computes new first starts for the units that need them. Each is written in
    // turn, and the loop stops at the first unit that cannot be located or stored; writes before
    // it stay.
    const std::vector<TOrgNewStart> starts = AdjustFirstStarts(m_units, [this](int nr) { return EntryCount(nr); });
    for (const TOrgNewStart &s : starts) {
        if (!LocateUnit(s.key))
            break;
        try {
            m_orgDB->edit();
            m_orgDB->setValue(sf("StartZ1", m_stage), s.firstStart);
            m_orgDB->post();
        } catch (const EngineError &error) {
            m_orgDB->cancel();
            ShowDBISAMError(error, m_tableName);
            break;
        }
    }
    // The grid is drawn again from the table; the time rows it has stay.
    ReadUnits();
    // The current time rows and channel count are saved, so the rebuild keeps the rows and
    // channels the user added rather than only those the data needs.
    std::vector<TWKZeit> times;
    for (int r = 1; r < m_grid.RowCount(); ++r)
        times.push_back(m_grid.RowTime(r));
    const int channels = m_grid.ColCount() - 1;
    m_grid.Rebuild(m_units, [this](int nr) { return EntryCount(nr); });
    m_grid.AddChannels(channels);
    for (TWKZeit t : times)
        m_grid.FindTimeRow(t);
    m_grid.FillMinuteRows();
    ShowGrids();
    // Overlaps that adjusting could not remove are reported once, whatever the number of channels
    // affected.
    for (int c = 1; c < m_grid.ColCount(); ++c)
        if (m_grid.HasOverlap(c)) {
            ShowError(QStringLiteral("Unterschiedliche Startintervalle innerhalb eines Startkanals.\\\\nBitte manuell "
                                     "korrigieren."));
            break;
        }
}

void TPXStlOrganisationKatForm::miStlPruefenClick()
{
    // Changes of the base record are settled before the report runs.
    if (!CheckSaveChanges())
        return;
    m_checkReport = true;
    // The guard clears m_checkReport on every exit from ShowReportMode, including an exception.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_checkReport};
    // Variant 2 makes BuildReport build the check report instead of the organisation list.
    m_report.ReportVariant = 2;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Prüfung Startlisten-Organisation"));
    ShowReportMode();
}

bool TPXStlOrganisationKatForm::SelectReport()
{
    // The normal report is variant 1 and carries the window's caption.
    m_report.ReportVariant = 1;
    m_report.ReportCaption = WorkCaption;
    return true;
}

void TPXStlOrganisationKatForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXStlOrganisationKatForm::BuildReport()
{
    // Dispatches on the variant chosen by SelectReport or miStlPruefenClick.
    TChildForm::BuildReport();
    if (m_report.ReportVariant == 2)
        BuildOrgCheckReport();
    else
        BuildOrgReport();
}

TStlOrgReportSettings TPXStlOrganisationKatForm::OrgReportSettings() const
{
    return {WKDaten().WKDatabase(), m_stage, m_course, m_timeFormat, m_absolute, WKCfg().ZeroTime()};
}

void TPXStlOrganisationKatForm::BuildOrgReport()
{
    ReadUnits();
    // The builder returns unit numbers, each added to the report as a row.
    for (int nr : BuildStlOrgReport(m_units, m_counts, OrgReportSettings(), *ChildDBReport))
        appendReportRow(nr);
}

void TPXStlOrganisationKatForm::BuildOrgCheckReport()
{
    ReadUnits();
    BuildStlOrgCheckReport(m_units, m_grid, OrgReportSettings(), *ChildDBReport);
}

int TPXStlOrganisationKatForm::SearchUnit()
{
    // The search dialog moves RptDB, and the key is read from the record it stands on afterwards;
    // -1 means cancelled.
    TSuchKatForm dialog(this, *RptDB);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return FieldAsInt(RptDB->fieldByName(m_keyField));
}

void TPXStlOrganisationKatForm::miSuchenClick()
{
    // Filter cleared and data refreshed so the search sees every unit, including ones added since
    // opening.
    RptDB->clearFilter();
    RptDB->refresh();
    // When RunSearch is set, it replaces the search dialog.
    const int key = RunSearch ? RunSearch() : SearchUnit();
    const TStlOrg *u = key >= 0 ? Unit(key) : nullptr;
    if (!u)
        return;
    // A placed unit selects its cell; FindTimeRow returns the grid row, which is one higher than
    // the table row.
    if (u->HasFirstStart() && u->Startbox >= 1) {
        const int row = m_grid.FindTimeRow(u->StartZ1);
        tbl_Org->setCurrentCell(row - 1, u->Startbox - 1);
        tbl_Org->setFocus();
    } else {
        // An unplaced unit selects its side-list row; -1 means it is not listed and nothing is
        // selected.
        const int i = m_grid.SideIndex(key);
        if (i >= 0) {
            tbl_Kat->setCurrentCell(i, 0);
            tbl_Kat->setFocus();
        }
    }
}

// ---------------------------------------------------------------- the course variant

TPXStlOrganisationBahnForm::TPXStlOrganisationBahnForm(QWidget *owner, IMainFormUtil *util)
    : TPXStlOrganisationKatForm(owner, util)
{
    // Runs after the base constructor, so the widgets exist and only names, tooltips, the table
    // settings and the grid are switched to courses.
    setObjectName(QStringLiteral("TPXStlOrganisationBahnForm"));
    setWindowTitle(QStringLiteral("Startlisten-Organisation Strecken"));
    HelpContext = kBahnHelp;
    m_course = true;
    m_tableName = QStringLiteral("Bahnen");
    m_keyField = QStringLiteral("BahnNr");
    m_labelField = QStringLiteral("Bez");
    m_sideTitle = QStringLiteral("Übrige Strecken");
    m_sideWidth = 80;
    m_grid = TOrgGrid(29);
    tbl_Org->setToolTip(QStringLiteral("Doppelklick: ändern, Ziehen: verschieben der Strecke"));
    tbl_Kat->setToolTip(QStringLiteral("Ziehen Sie die Strecke in die Startliste"));
    tbSuchen->setToolTip(QStringLiteral("Strecke suchen"));
}

// Same table setup as categories; the course table name and key field were set in the constructor.
void TPXStlOrganisationBahnForm::AssignTables() { TPXStlOrganisationKatForm::AssignTables(); }

bool TPXStlOrganisationBahnForm::AskOpenQuestion()
{
    // Scans the stage's course number in each category and stops at the first one with none; the
    // question is asked only then, and "yes" opens the window anyway.
    Table kat(WKDaten().WKDatabase(), QStringLiteral("Kat"));
    OpenTable(kat);
    bool missing = false;
    for (kat.first(); !kat.eof() && !missing; kat.next())
        missing = FieldAsInt(kat.fieldByName(sf("BahnNr", m_stage))) <= 0;
    CloseTable(kat);
    return !missing || AskYesNo(windowTitle(), QStringLiteral("Einigen Kategorien ist noch keine Strecke zugeordnet.\\\\nWeiter?"));
}

void TPXStlOrganisationBahnForm::CountTeilnPerKat()
{
    // The slots of a course are its entries plus its vacant places: the
    // vacancy rows are the vacant places and are not counted again.
    TPXStlOrganisationKatForm::CountTeilnPerKat();
}

int TPXStlOrganisationBahnForm::EditKatOrg(int count, int channel, TWKZeit time)
{
    // Same as the category version but with the course dialog, which has no start place field.
    std::unique_ptr<TPXStlOrgBahnForm> dialog(TPXStlOrgBahnForm::CreateForBahn(
        this, *m_orgDB, count, channel, time, m_stage, WKCfg().ZeroTime(), m_absolute, m_timeFormat));
    return RunOrgDialog ? RunOrgDialog(*dialog) : dialog->exec();
}

int TPXStlOrganisationBahnForm::SearchUnit()
{
    TSuchBahnForm dialog(this, *RptDB);
    // The dialog gets a translated title before it runs; the key comes from RptDB as in the
    // category search.
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Suche Strecke")));
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return FieldAsInt(RptDB->fieldByName(m_keyField));
}
