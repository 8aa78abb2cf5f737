/*
 * Lets the user check and correct the recorded times of one stage's participants. A grid of
 * participants sits on the left; on the right are the course, the owner-drawn list of punches
 * (TZeitListDelegate), the start, finish and running-time edits, and the valuation status. Each
 * time the grid's current participant changes, ShowTeilnZeiten loads that participant's IdNr into
 * the TTimeEvaluation m_eval and fills every field from it. Punch edits go through m_eval, and
 * MarkChanged puts the grid row into edit so that leaving asks first. PostRecord checks the order
 * of the times, saves through m_eval and reloads. m_loading keeps the filling itself from counting
 * as a change. AssignTables must fix m_stage before OpenTables builds m_eval.
 */
#include "finish/PXZielZeitenAuswerten.h"

#include "finish/ManualTimeEntry.h"
#include "finish/PXStempelDlg.h"
#include "finish/PXBerProt.h"
#include "finish/QuickResult.h"
#include "finish/ZeitenReports.h"

#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "entries/SuchTeilnForm.h"
#include "platform/OutsideSignals.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStringListModel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Help context of this window; it is set in the constructor and again in InitForm.
constexpr int EvaluationHelp = 5070;
// Field that identifies a participant: the evaluation is loaded by it, and a saved participant is
// found again by it after the grid refreshes.
const QString IdNrF = QStringLiteral("IdNr");

// Runs a UI handler and ends it quietly on SilentAbort, so an aborted action leaves no error
// behind; any other exception passes on to the caller.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The owner-drawn time lists

TZeitListDelegate::TZeitListDelegate(QObject *parent, QList<int> steps, int extra, QList<Column> columns)
    : QStyledItemDelegate(parent), m_steps(std::move(steps)), m_extra(extra), m_columns(std::move(columns))
{
}

// Draws one tab-separated line of the time list in fixed columns: the style paints background,
// selection and focus with the text removed, then each part is drawn in its own column rectangle.
void TZeitListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = opt.text;
    // Cleared so the style does not also draw the whole line as one text under the column texts.
    opt.text.clear();
    // The selection and focus as the style draws them, the texts in our columns.
    opt.widget ? opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget)
               : QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
    const QStringList parts = line.split(QLatin1Char('\t'));
    // Pixel offsets of the column edges for this row's width, built from the time field length,
    // the extra width and the unit steps given to the constructor.
    const QList<int> edges = ZeitListEdges(option.rect.width(), Length, m_extra, m_steps);
    // Rows from FirstExtra on are the punches beyond the course's controls. With 5 controls, rows
    // 0 to 4 are controls and rows 5 and up are extra. A negative FirstExtra marks no row as
    // extra.
    const bool extra = FirstExtra >= 0 && index.row() >= FirstExtra;
    // Default pen: the highlighted text colour on a selected row, so the text stays readable over
    // the selection, else the normal text colour.
    QColor colour = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    switch (ZeitLineKind(line, extra)) {
    case TZeitLineKind::NoTime:
        colour = QColor(Qt::magenta); // fuchsia
        break;
    case TZeitLineKind::Extra:
        colour = QColor(Qt::red);
        break;
    case TZeitLineKind::Normal:
        break;
    }
    // Save and restore keep the pen change from reaching whatever the view paints after this row.
    painter->save();
    painter->setPen(colour);
    // Parts beyond the configured columns, and columns beyond the parts, are simply not drawn.
    for (int i = 0; i < parts.size() && i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        // A left edge of -1 means the row's own left border; any column whose edges fall outside
        // the computed list is skipped rather than indexed out of range.
        if (c.left < -1 || c.right >= edges.size())
            continue;
        const int left = option.rect.left() + (c.left < 0 ? 0 : edges[c.left]);
        const int right = option.rect.left() + edges[c.right];
        // qMax keeps the width at zero when the edges cross on a very narrow row.
        const QRect cell(left, option.rect.top(), qMax(0, right - left), option.rect.height());
        painter->drawText(cell, int(c.align | Qt::AlignVCenter | Qt::TextSingleLine), parts[i]);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// The window

TPXZielZeitenAuswertenForm::TPXZielZeitenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeiten auswerten"));
    HelpContext = EvaluationHelp;
    // Initial size of the work area only; the splitter and layouts share it out afterwards.
    WorkPanel->resize(900, 520);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_formatPanel = new QWidget(WorkPanel);
    m_formatPanel->setObjectName(QStringLiteral("FormatPanel"));
    auto *top = new QHBoxLayout(m_formatPanel);
    top->setContentsMargins(4, 2, 4, 2);
    // One call builds the time-format, clock-or-relative and name-layout choices; the three combos
    // are kept for the reload and report code.
    const TOutputChoices choices =
        MakeOutputChoices(m_formatPanel, QStringLiteral("Zeitformat"), QStringLiteral("Namen"));
    fld_RptzeitFormat = choices.Format;
    fld_StartZeitAbs = choices.Clock;
    fld_NameLayout = choices.Names;
    choices.AddTo(top, 12);
    top->addStretch();
    choices.FitWidths();
    m_formatPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_formatPanel);

    auto *splitter = new QSplitter(Qt::Horizontal, WorkPanel);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setToolTip(QStringLiteral("Ziehen Sie hier, um mehr Zeiten zu sehen"));
    ChildDBGrid = new TDWDBGrid(splitter);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    ChildDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ChildDBGrid->setMinimumWidth(300);
    splitter->addWidget(ChildDBGrid);
    splitter->setChildrenCollapsible(false);

    m_rightPanel = new QWidget(splitter);
    m_rightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto *groups = new QHBoxLayout(m_rightPanel);
    groups->setContentsMargins(2, 0, 2, 0);
    grp_Zeiten = new QGroupBox(QStringLiteral("Zeiten"), m_rightPanel);
    grp_Zeiten->setObjectName(QStringLiteral("grp_Zeiten"));
    auto *times = new QVBoxLayout(grp_Zeiten);
    times->setContentsMargins(4, 4, 4, 4);
    // The course: number and name, length, climb.
    auto *coursePanel = new QWidget(grp_Zeiten);
    coursePanel->setObjectName(QStringLiteral("CoursePanel"));
    coursePanel->setToolTip(QStringLiteral("Strecke"));
    auto *course = new QHBoxLayout(coursePanel);
    course->setContentsMargins(0, 0, 0, 0);
    // Builds a read-only course field that takes no focus, so tabbing passes straight from the
    // time list to the time edits.
    const auto shown = [&](const char *name, int width) {
        auto *e = new QLineEdit(coursePanel);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMinimumWidth(width);
        return e;
    };
    fld_BahnName = shown("fld_BahnName", 160);
    // Wide enough for the line a participant without course shows.
    fld_BahnName->setMinimumWidth(fld_BahnName->fontMetrics().horizontalAdvance(
                                      QStringLiteral("- Keine Strecke definiert für diese Kategorie -"))
                                  + 16);
    fld_BahnKm = shown("fld_BahnKm", 40);
    fld_BahnHm = shown("fld_BahnHm", 40);
    course->addWidget(fld_BahnName, 1);
    course->addWidget(fld_BahnKm);
    course->addWidget(new QLabel(QStringLiteral("km"), coursePanel));
    course->addWidget(fld_BahnHm);
    course->addWidget(new QLabel(QStringLiteral("Hm"), coursePanel));
    times->addWidget(coursePanel);

    fld_TeilnZeiten = new QListView(grp_Zeiten);
    fld_TeilnZeiten->setObjectName(QStringLiteral("fld_TeilnZeiten"));
    fld_TeilnZeiten->setToolTip(QStringLiteral("Zeit bearbeiten: Rechtsklick/Einfg/Entf"));
    fld_TeilnZeiten->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fld_TeilnZeiten->setSelectionMode(QAbstractItemView::SingleSelection);
    fld_TeilnZeiten->setContextMenuPolicy(Qt::CustomContextMenu);
    fld_TeilnZeiten->setMinimumWidth(300);
    // The list's lines come from m_eval->Lines through FillZeitenList; the model only holds those
    // strings.
    m_zeitenModel = new QStringListModel(this);
    fld_TeilnZeiten->setModel(m_zeitenModel);
    // Code right-aligned in 2u..6u, name left in 7u..19u, time right in 20u..20u+L.
    m_zeitenDelegate = new TZeitListDelegate(this, {2, 4, 1, 12, 1, 0}, 22,
                                           {{0, 1, Qt::AlignRight}, {2, 3, Qt::AlignLeft}, {4, 5, Qt::AlignRight}});
    fld_TeilnZeiten->setItemDelegate(m_zeitenDelegate);
    times->addWidget(fld_TeilnZeiten, 1);

    auto *fields = new QFormLayout;
    fld_Start = new TDWWKZeitEdit(grp_Zeiten);
    fld_Start->setObjectName(QStringLiteral("fld_Start"));
    fld_Ziel = new TDWWKZeitEdit(grp_Zeiten);
    fld_Ziel->setObjectName(QStringLiteral("fld_Ziel"));
    fld_Zeit = new TDWWKZeitEdit(grp_Zeiten);
    fld_Zeit->setObjectName(QStringLiteral("fld_Zeit"));
    fld_NCKen = new QComboBox(grp_Zeiten);
    fld_NCKen->setObjectName(QStringLiteral("fld_NCKen"));
    fields->addRow(QStringLiteral("Start"), fld_Start);
    fields->addRow(QStringLiteral("Ziel"), fld_Ziel);
    fields->addRow(QStringLiteral("Zeit"), fld_Zeit);
    fields->addRow(QStringLiteral("Wert."), fld_NCKen);
    times->addLayout(fields);
    groups->addWidget(grp_Zeiten, 1);
    splitter->addWidget(m_rightPanel);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    // Lookup tables of the grid (KatDB, ClubDB, BahnenDB) and separate cursors for reports
    // (Rpt...), so report code can locate in them without moving the grid's lookups.
    KatDB = NewTable("KatDB");
    ClubDB = NewTable("ClubDB");
    BahnenDB = NewTable("BahnenDB");
    RptKatDB = NewTable("RptKatDB");
    RptBahnenDB = NewTable("RptBahnenDB");

    // The popup of the time list.
    StempelMenu = new QMenu(fld_TeilnZeiten);
    StempelMenu->setObjectName(QStringLiteral("StempelMenu"));
    miStempelEdit = StempelMenu->addAction(QStringLiteral("Ändern"));
    miStempelEdit->setObjectName(QStringLiteral("miStempelEdit"));
    miStempelInsert = StempelMenu->addAction(QStringLiteral("Einfügen"));
    miStempelInsert->setObjectName(QStringLiteral("miStempelInsert"));
    miStempelInsert->setShortcut(QKeySequence(Qt::Key_Insert));
    miStempelDelete = StempelMenu->addAction(QStringLiteral("Löschen"));
    miStempelDelete->setObjectName(QStringLiteral("miStempelDelete"));
    miStempelDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    // Insert and Delete act only while the time list has focus, so the same keys keep their usual
    // meaning in the edits.
    for (QAction *a : {miStempelInsert, miStempelDelete}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        fld_TeilnZeiten->addAction(a);
    }
    connect(miStempelEdit, &QAction::triggered, this, [this] { guarded([&] { miStempelEditClick(); }); });
    connect(miStempelInsert, &QAction::triggered, this, [this] { guarded([&] { miStempelInsertClick(); }); });
    connect(miStempelDelete, &QAction::triggered, this, [this] { guarded([&] { miStempelDeleteClick(); }); });
    // The right-clicked row becomes current first, so the menu acts on the line under the mouse.
    connect(fld_TeilnZeiten, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex under = fld_TeilnZeiten->indexAt(at);
        if (under.isValid())
            fld_TeilnZeiten->setCurrentIndex(under);
        const int line = SelectedLine();
        // Before OpenTables has built the evaluation, no line counts as a control line.
        const int controls = m_eval ? m_eval->ControlCount() : 0;
        miStempelEdit->setEnabled(line >= 0 && line < controls);
        miStempelInsert->setEnabled(line >= 0 && line < controls);
        miStempelDelete->setEnabled(line >= controls);
        StempelMenu->exec(fld_TeilnZeiten->viewport()->mapToGlobal(at));
    });
    connect(fld_TeilnZeiten, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([&] { fld_TeilnZeitenDblClick(); }); });

    // Menus of the work mode: the split reports and the result labels.
    miBerichte = mn_Bearbeiten->addMenu(QStringLiteral("Berichte"));
    miBerichte->setObjectName(QStringLiteral("miBerichte"));
    miZwischenzeiten = miBerichte->addAction(QStringLiteral("Zwischenzeiten"));
    miZwischenzeiten->setObjectName(QStringLiteral("miZwischenzeiten"));
    miFehlendeZeiten = miBerichte->addAction(QStringLiteral("Fehlende Zeiten"));
    miFehlendeZeiten->setObjectName(QStringLiteral("miFehlendeZeiten"));
    miEtiketten = mn_Bearbeiten->addMenu(QStringLiteral("Etiketten"));
    miEtiketten->setObjectName(QStringLiteral("miEtiketten"));
    miaktSchnellwertung = miEtiketten->addAction(QStringLiteral("Aktueller Teilnehmer"));
    miaktSchnellwertung->setObjectName(QStringLiteral("miaktSchnellwertung"));
    miSchnellwertung = miEtiketten->addAction(QStringLiteral("Auswahl"));
    miSchnellwertung->setObjectName(QStringLiteral("miSchnellwertung"));
    connect(miZwischenzeiten, &QAction::triggered, this, [this] { guarded([&] { miZwischenzeitenClick(); }); });
    connect(miFehlendeZeiten, &QAction::triggered, this, [this] { guarded([&] { miFehlendeZeitenClick(); }); });
    connect(miaktSchnellwertung, &QAction::triggered, this,
            [this] { guarded([&] { miaktSchnellwertungClick(); }); });
    connect(miSchnellwertung, &QAction::triggered, this, [this] { guarded([&] { miSchnellwertungClick(); }); });
    miCheckZeiten = mn_Bearbeiten->addAction(QStringLiteral("Zeiten überprüfen"));
    miCheckZeiten->setObjectName(QStringLiteral("miCheckZeiten"));
    connect(miCheckZeiten, &QAction::triggered, this, [this] { guarded([&] { miCheckZeitenClick(); }); });
    tbCheckZeiten = new QAction(QStringLiteral("Zeiten überprüfen"), this);
    tbCheckZeiten->setObjectName(QStringLiteral("tbCheckZeiten"));
    tbCheckZeiten->setToolTip(QStringLiteral("Start, Ziel und Laufzeit aller Teilnehmer aus den Zeiten neu berechnen"));
    // The tool button only triggers the menu action, so both run the same guarded handler; their
    // enabled states are set separately in UpdateActions.
    connect(tbCheckZeiten, &QAction::triggered, miCheckZeiten, &QAction::trigger);
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbCheckZeiten);
    miSuchen->setText(QStringLiteral("Suchen nach ..."));
    tbSuchen->setToolTip(QStringLiteral("Teilnehmer suchen"));

    // The participants are chosen in the grid; none is typed, added or deleted here.
    UseGridNavigation(QStringLiteral("Teilnehmer suchen"), QString(), QString());
    // Adding, deleting and the generic report make no sense in this window: the participants are
    // only chosen here.
    for (QAction *a : {miInsert, tbInsert, miDelete, tbDelete, miReport})
        a->setVisible(false);
    // The report button prints the split times, as "Berichte" > "Zwischenzeiten".
    disconnect(tbReport, &QAction::triggered, miReport, &QAction::trigger);
    connect(tbReport, &QAction::triggered, miZwischenzeiten, &QAction::trigger);
    tbFehlendeZeiten = AddMenuTool("tbFehlendeZeiten", QStringLiteral("Fehlende Zeiten"),
                                   QStringLiteral("Bericht mit allen fehlenden und überzähligen Zwischenzeiten"),
                                   miFehlendeZeiten, tbCheckZeiten);
    tbaktSchnellwertung = AddMenuTool("tbaktSchnellwertung", QStringLiteral("Etikett"),
                                      QStringLiteral("Etikett (Urkunde) mit den Zeiten dieses Teilnehmers drucken"),
                                      miaktSchnellwertung, tbCheckZeiten);
    tbSchnellwertung = AddMenuTool("tbSchnellwertung", QStringLiteral("Etiketten-Auswahl"),
                                   QStringLiteral("Mehrere Teilnehmer für Etiketten auswählen"), miSchnellwertung,
                                   tbCheckZeiten);

    // A change of format or clock mode re-reads the shown participant, since all times in the
    // edits and the list are formatted text.
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    // The name layout only affects how the grid paints names, so a repaint suffices.
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this, [this] { ChildDBGrid->viewport()->update(); });
    // textEdited fires for typing only, not for SetTime, so loading a participant does not mark
    // him changed.
    connect(fld_Start, &QLineEdit::textEdited, this, [this] { fld_StartChange(); });
    // activated fires only on a user choice, not on setCurrentIndex in ShowTeilnZeiten.
    connect(fld_NCKen, &QComboBox::activated, this, [this] { fld_NCKenChange(); });
}

// Undoes the ConnectOutside hook made in InitForm, so server-status changes no longer reach this
// window.
TPXZielZeitenAuswertenForm::~TPXZielZeitenAuswertenForm() { DropOutsideConnections(this); }

// ---------------------------------------------------------------------------
// Tables

void TPXZielZeitenAuswertenForm::AssignTables()
{
    m_loading = false;
    // Stage 0 is treated as stage 1. With CurStage 0, m_stage is 1 and the chip column is
    // "SIKartenNr1".
    m_stage = WKCfg().CurStage < 1 ? 1 : WKCfg().CurStage;
    // Suffix for the stage-dependent fields, such as the chip number here and the course number in
    // HasKatCourse.
    m_stageDigit = QString::number(m_stage);
    BeforeAttachTables();
    // The grid table and its report cursor both use "Teiln", as each lookup table and its report
    // twin use the same table.
    const QList<std::pair<Table *, const char *>> tables = {{ChildDB, "Teiln"},  {RptDB, "Teiln"},
                                                            {KatDB, "Kat"},      {ClubDB, "Club"},
                                                            {BahnenDB, "Bahnen"}, {RptKatDB, "Kat"},
                                                            {RptBahnenDB, "Bahnen"}};
    for (const auto &[t, name] : tables) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    // The club lookup is ordered by this index.
    ClubDB->setIndexName(QStringLiteral("OrtAbk"));
    WorkGrid = ChildDBGrid;
    ChildDBGrid->SetDataSet(ChildDB);
    // The IdNr column is created with its fourth flag false, unlike all other columns; the ids
    // come from it.
    ChildDBGrid->SetColumns({TDWColumn{QStringLiteral("StartNr"), QStringLiteral("Stnr"), 50, true, true},
                             TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 150, true, true},
                             TDWColumn{QStringLiteral("Vorname"), QStringLiteral("Vorname"), 100, true, true},
                             TDWColumn{QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 70, true, true},
                             TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Verein"), 150, true, true},
                             TDWColumn{QStringLiteral("SIKartenNr") + m_stageDigit, QStringLiteral("Chip-Nr"), 70, true,
                                       true},
                             TDWColumn{IdNrF, QStringLiteral("IdNr"), 40, false, true}});
}

// The lookups open before ChildDB, and the evaluation is built last, once the stage from
// AssignTables is known.
void TPXZielZeitenAuswertenForm::OpenTables()
{
    for (Table *t : {BahnenDB, ClubDB, KatDB, RptDB, RptBahnenDB, RptKatDB, ChildDB})
        OpenTable(*t);
    ShowClubAndKatByName(this, *ChildDB, ClubDB, KatDB);
    // A runner without start number shows an empty cell, as in the card readout.
    auto *startNr = new TDWFieldEXInteger(this);
    startNr->ShowNull = false;
    startNr->SetNegativErlaubt(false);
    startNr->SetField(&ChildDB->fieldByName(QStringLiteral("StartNr")));
    m_eval = std::make_unique<TTimeEvaluation>(WKDaten().WKDatabase(), m_stage);
}

void TPXZielZeitenAuswertenForm::InitForm()
{
    TChildForm::InitForm();
    // While set, grid moves do not load, LeaveParticipant lets the grid move freely, and a format
    // change does not reload.
    m_initialising = true;
    HelpContext = EvaluationHelp;
    m_report.HeaderText = WKCfg().Name;
    fld_NCKen->clear();
    // The item order matches the stored status values: index 0 is status 0 "OK", index 2 status 2,
    // and so on, because ShowTeilnZeiten selects index Status and PostRecord saves currentIndex.
    for (const char *s : {"OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb"})
        fld_NCKen->addItem(MLTranslate(QLatin1String(s)));
    fld_NCKen->setCurrentIndex(0);
    const TPXAppCfg &app = AppCfg();
    LoadOutputChoices(app, fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    // Clock times need an hour part, so a format without hours is widened to one.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    // Created before SetupZeitEdits so its time edit gets the same format and zero time.
    m_pxStempelForm = new TPXStempelForm(this);
    SetupZeitEdits();
    const QString card = QStringLiteral("SIKartenNr") + m_stageDigit;
    // Display names and index names pair up by position; entry order has the empty index name,
    // which also disables search in UpdateActions.
    fld_indexname->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                 QStringLiteral("Name"), QStringLiteral("Verein"), QStringLiteral("Kategorie"),
                                 QStringLiteral("Chip-Nr"), QStringLiteral("Verein/Name")},
                                {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"),
                                 QStringLiteral("ClubIdNr"), QStringLiteral("KatNr"), card,
                                 QStringLiteral("ClubNrName")});
    // Leaving a changed participant asks first; "Nein" to the ascending
    // question keeps him and his edits on the screen.
    ChildDBGrid->PostPending = [this] { return LeaveParticipant(); };
    // Loads only after a real move in browse state; the m_loading guard stops PostRecord's refresh
    // and relocate from loading twice.
    connect(ChildDB, &Table::currentChanged, this, [this] {
        if (!m_initialising && !m_loading && ChildDB->state() == TableState::Browse)
            ShowTeilnZeiten();
    });
    ShowTeilnZeiten();
    m_initialising = false;
    // Clock times shown follow a zero time changed by another workstation
    // (the main window reads it into memory; asked here, no read).
    auto *follow = new QTimer(this);
    // Polled, not signalled: FollowZeroTime is cheap when the zero time has not changed.
    connect(follow, &QTimer::timeout, this, [this] { FollowZeroTime(); });
    follow->start(FollowZeroTimeMs);
    // The runner that could not be shown while the server was away is shown
    // once it answers again, not only when the next one is chosen.
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::reachableChanged, this, [this](bool reachable) {
        // No reload while unsaved changes exist, since ShowTeilnZeiten would discard them.
        if (reachable && m_awayShown && !m_loading && !Modified)
            ShowTeilnZeiten();
    });
}

// Reformats the shown times when the stage's zero time differs from the one FillZeitenList last
// used.
void TPXZielZeitenAuswertenForm::FollowZeroTime()
{
    if (!m_eval || zeroTime() == m_shownZero)
        return;
    // Set so reformatted edits cannot mark the record changed; the previous value is restored
    // rather than cleared.
    const bool loading = m_loading;
    m_loading = true;
    for (TDWWKZeitEdit *e : {fld_Start, fld_Ziel})
        e->FollowZeroTime();
    if (m_pxStempelForm)
        m_pxStempelForm->fld_CodeZeit->FollowZeroTime();
    // The list of a runner not shown stays empty.
    if (!m_awayShown)
        FillZeitenList();
    m_loading = loading;
}

void TPXZielZeitenAuswertenForm::InitWindowBounds()
{
    TChildForm::InitWindowBounds();
    // Only a height of exactly 300 is raised to 600; any other height is left unchanged.
    if (height() == 300)
        resize(width(), 600);
}

void TPXZielZeitenAuswertenForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        StoreOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    }
    SetModified(false);
    // A row left in edit by MarkChanged is cancelled, so closing never posts half an evaluation
    // through the grid.
    if (ChildDB->active() && ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    // The evaluation is dropped before the tables it was built beside are closed.
    m_eval.reset();
    // Of the tables listed, only those open are closed here.
    for (Table *t : {RptBahnenDB, RptKatDB, BahnenDB, ClubDB, KatDB})
        if (t->active())
            CloseTable(*t);
    TChildForm::CloseTables();
}

// Re-reads every open table and then the current participant; ShowTeilnZeiten drops any unsaved
// change of that participant.
void TPXZielZeitenAuswertenForm::RefreshData()
{
    TChildForm::RefreshData();
    for (Table *t : {RptDB, RptKatDB, RptBahnenDB, ClubDB, KatDB, BahnenDB})
        if (t->active())
            t->refresh();
    SetupZeitEdits();
    ShowTeilnZeiten();
}

// While the participant is changed, everything that would read the database or reformat the screen
// is disabled; post and cancel are enabled only then.
void TPXZielZeitenAuswertenForm::UpdateActions()
{
    UpdateCaption();
    const bool unchanged = !Modified;
    for (QMenu *m : {miBerichte, miEtiketten})
        m->menuAction()->setEnabled(unchanged);
    for (QAction *a : {tbReport, tbFehlendeZeiten, tbaktSchnellwertung, tbSchnellwertung})
        a->setEnabled(unchanged);
    // Search needs a named index; entry order has none.
    const bool named = ChildDB->active() && !ChildDB->indexName().isEmpty();
    miSuchen->setEnabled(unchanged && named);
    tbSuchen->setEnabled(unchanged && named);
    fld_RptzeitFormat->setEnabled(unchanged);
    fld_StartZeitAbs->setEnabled(unchanged);
    miCheckZeiten->setEnabled(unchanged);
    tbCheckZeiten->setEnabled(unchanged);
    miPost->setEnabled(Modified);
    tbPost->setEnabled(Modified);
    miCancel->setEnabled(Modified);
    tbCancel->setEnabled(Modified);
}

void TPXZielZeitenAuswertenForm::FocusFirstField()
{
    if (isVisible())
        fld_TeilnZeiten->setFocus();
}

// ---------------------------------------------------------------------------
// The participant on the screen

TWKZeit TPXZielZeitenAuswertenForm::GetStartTime(Table &teiln)
{
    Table &bahnen = &teiln == ChildDB ? *BahnenDB : *RptBahnenDB;
    Table &kat = &teiln == ChildDB ? *KatDB : *RptKatDB;
    return ::GetStartTime(teiln, bahnen, m_mass, m_stage, kat);
}

// True only when the participant's category exists and names an existing course for this stage. It
// moves the KatDB and BahnenDB cursors as a side effect.
bool TPXZielZeitenAuswertenForm::HasKatCourse(Table &teiln)
{
    return KatDB->locate(QStringLiteral("KatNr"), FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr"))))
           && BahnenDB->locate(QStringLiteral("BahnNr"),
                               FieldAsInt(KatDB->fieldByName(QStringLiteral("BahnNr") + m_stageDigit)));
}

// Zero time of the current stage, read from the configuration each time it is asked.
TWKZeit TPXZielZeitenAuswertenForm::zeroTime() const { return WKCfg().StZT[size_t(m_stage)]; }

QString TPXZielZeitenAuswertenForm::ZeitText(TWKZeit t) const
{
    // WKZeitNone and anything above it show as an empty text, not as a time.
    if (t >= WKZeitNone)
        return QString();
    return WKZeitToClockOrStr(t, fld_RptzeitFormat->WKZeitTyp(), fld_StartZeitAbs->ZeitAbsolut(), zeroTime());
}

// Loads the grid's current participant into the evaluation and fills course, times, status and the
// punch list. It always ends unmodified and out of edit, so any unsaved change is discarded.
void TPXZielZeitenAuswertenForm::ShowTeilnZeiten()
{
    m_loading = true;
    try {
        // Emptied first, so a failed load never leaves the previous runner's punches on screen.
        m_zeitenModel->setStringList({});
        // An empty grid loads id -1.
        const qint32 id = ChildDB->isEmpty() ? -1 : FieldAsInt(ChildDB->fieldByName(IdNrF));
        m_eval->Load(id);
        m_mass = m_eval->Mass;
        if (m_eval->HasCourse) {
            fld_BahnName->setText(m_eval->CourseName);
            // Length with one decimal, for example 7.25 shows as "7.3" or "7.2" depending on the
            // rounding of QString::number.
            fld_BahnKm->setText(QString::number(m_eval->Length, 'f', 1).trimmed());
            // A climb of 0 or less shows as an empty field.
            fld_BahnHm->setText(m_eval->Climb > 0 ? QString::number(m_eval->Climb) : QString());
        } else {
            fld_BahnName->setText(MLTranslate(QStringLiteral("- Keine Strecke definiert für diese Kategorie -")));
            fld_BahnKm->clear();
            fld_BahnHm->clear();
        }
        fld_Start->SetTime(m_eval->Start);
        fld_Ziel->SetTime(m_eval->Ziel);
        fld_Zeit->SetTime(m_eval->Zeit);
        // A status of the user (6 to 9) is no item of the list: none shows, and it is kept.
        // A runner without finish has no valuation yet: "OK" would say he had one.
        const bool noFinish = m_eval->Status == 0 && !IsWKZeit(m_eval->Ziel);
        // Examples: Status 2 with a finish selects "Aufg"; Status 7 selects nothing; Status 0
        // without a valid finish selects nothing rather than "OK".
        fld_NCKen->setCurrentIndex(!noFinish && m_eval->Status >= 0 && m_eval->Status < fld_NCKen->count() ? m_eval->Status
                                                                                                        : -1);
        FillZeitenList();
        // The away notice is cleared by the first runner shown again.
        if (m_awayShown) {
            m_awayShown = false;
            SetStatusText(QString());
        }
    } catch (const std::exception &e) {
        // The server or the drive away: every runner would fail alike. The
        // window's status line says so, in German, until a runner shows again.
        if (IsDataAway(e)) {
            // The list stays empty and m_awayShown set, so FollowZeroTime does not refill it and
            // the server hook reloads once reachable.
            m_zeitenModel->setStringList({});
            m_awayShown = true;
            SetStatusText(WriteFailureReason(e));
        } else {
            // Any other failure gets one general message.
            ShowError(MLTranslate(QStringLiteral("Allgemeiner E/A-Fehler, Code")) + QStringLiteral(" 1"));
        }
    }
    if (ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    SetModified(false);
    EnableTimeEdits();
    m_loading = false;
    UpdateActions();
}

// Rebuilds the list text from the evaluation with the current format, keeping the selection. The
// zero time used is recorded for FollowZeroTime.
void TPXZielZeitenAuswertenForm::FillZeitenList()
{
    const int previous = SelectedLine();
    m_shownZero = zeroTime();
    const QStringList lines = m_eval->Lines([this](TWKZeit t) { return ZeitText(t); });
    m_zeitenModel->setStringList(lines);
    // Lines from this index on are drawn as extra punches; the delegate reads it at paint time,
    // hence the update below.
    m_zeitenDelegate->FirstExtra = m_eval->ControlCount();
    m_zeitenDelegate->Length = ZeitInputLength(fld_RptzeitFormat->WKZeitTyp());
    // The selection stays where it was while that line is there; none stays none.
    const int line = previous < 0 ? -1 : previous < lines.size() ? previous : lines.size() - 1;
    if (line >= 0)
        fld_TeilnZeiten->setCurrentIndex(m_zeitenModel->index(line));
    fld_TeilnZeiten->viewport()->update();
}

QStringList TPXZielZeitenAuswertenForm::ZeitenLines() const { return m_zeitenModel->stringList(); }

int TPXZielZeitenAuswertenForm::SelectedLine() const
{
    const QModelIndex i = fld_TeilnZeiten->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TPXZielZeitenAuswertenForm::SelectZeile(int line)
{
    fld_TeilnZeiten->setCurrentIndex(m_zeitenModel->index(line));
}

// Start is editable only without a mass start, whose start comes from the evaluation. Finish and
// time are shown only; the status stays editable.
void TPXZielZeitenAuswertenForm::EnableTimeEdits()
{
    fld_Start->setEnabled(!m_mass);
    fld_Ziel->setEnabled(false);
    fld_Zeit->setEnabled(false);
    fld_NCKen->setEnabled(true);
}

void TPXZielZeitenAuswertenForm::SetupZeitEdits()
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    const bool clock = fld_StartZeitAbs->ZeitAbsolut();
    // The running time is a duration, so it is never shown as a clock time.
    fld_Zeit->SetWKZeitTyp(format);
    fld_Zeit->SetAbsolute(false);
    for (TDWWKZeitEdit *e : {fld_Start, fld_Ziel}) {
        e->SetWKZeitTyp(format);
        // The zero time is asked through a callback, so the edits use the value current when they
        // convert.
        e->SetZeroTimeNow([this] { return zeroTime(); });
        e->SetAbsolute(clock);
    }
    if (m_pxStempelForm) {
        m_pxStempelForm->fld_CodeZeit->SetWKZeitTyp(format);
        m_pxStempelForm->fld_CodeZeit->SetZeroTimeNow([this] { return zeroTime(); });
        m_pxStempelForm->fld_CodeZeit->SetAbsolute(clock);
    }
}

// Clock mode again forces a format with hours before the edits are set up, then the participant is
// reloaded in the new format.
void TPXZielZeitenAuswertenForm::fld_RptzeitFormatChange()
{
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    SetupZeitEdits();
    if (!m_initialising && m_eval)
        ShowTeilnZeiten();
}

// ---------------------------------------------------------------------------
// Editing

void TPXZielZeitenAuswertenForm::MarkChanged()
{
    if (m_loading)
        return;
    // The participant's record stays in edit while the window is changed:
    // the grid then asks before it moves on.
    if (ChildDB->state() == TableState::Browse && !ChildDB->isEmpty())
        ChildDB->edit();
    SetModified(true);
    UpdateActions();
}

void TPXZielZeitenAuswertenForm::fld_StartChange()
{
    // A disabled start edit, as with a mass start, never marks a change.
    if (fld_Start->isEnabled())
        MarkChanged();
}

void TPXZielZeitenAuswertenForm::fld_NCKenChange()
{
    if (fld_NCKen->isEnabled())
        MarkChanged();
}

// Edits the time of a control line through the punch dialog. Any other line, or none, only beeps.
void TPXZielZeitenAuswertenForm::miStempelEditClick()
{
    const int line = SelectedLine();
    if (line < 0 || line >= m_eval->ControlCount()) {
        Beep();
    } else {
        const TBahnZeit &c = m_eval->Record.Controls[size_t(line)];
        m_pxStempelForm->setWindowTitle(MLTranslate(QStringLiteral("Zeit bearbeiten")));
        // The dialog relates times to the mass start of the evaluation, or else to the start typed
        // in the edit, which may still be unsaved.
        m_pxStempelForm->Start = m_mass ? m_eval->Start : fld_Start->Time();
        m_pxStempelForm->Span = CompetitionSpan(WKCfg().SC5Use12H, WKCfg().SC6UseWeekday);
        m_pxStempelForm->SetStempel(c.CodeNr, c.Zeit);
        if (m_pxStempelForm->exec() == QDialog::Accepted) {
            // The evaluation changes only in memory; nothing is stored before PostRecord.
            m_eval->EditControl(line, m_pxStempelForm->StempelZeit);
            FillZeitenList();
            MarkChanged();
        }
    }
    UpdateActions();
    fld_TeilnZeiten->setFocus();
}

// Inserts a punch at a control line, prefilled from that control's code and time.
void TPXZielZeitenAuswertenForm::miStempelInsertClick()
{
    const int line = SelectedLine();
    if (line < 0 || line >= m_eval->ControlCount()) {
        Beep();
    } else {
        const TBahnZeit &c = m_eval->Record.Controls[size_t(line)];
        m_pxStempelForm->setWindowTitle(MLTranslate(QStringLiteral("Zeit einfügen")));
        m_pxStempelForm->Start = m_mass ? m_eval->Start : fld_Start->Time();
        m_pxStempelForm->Span = CompetitionSpan(WKCfg().SC5Use12H, WKCfg().SC6UseWeekday);
        m_pxStempelForm->SetStempel(c.CodeNr, c.Zeit);
        // A time above WKZeitMax, such as no time at all, inserts nothing even when the dialog is
        // accepted.
        if (m_pxStempelForm->exec() == QDialog::Accepted && m_pxStempelForm->StempelZeit <= WKZeitMax) {
            m_eval->InsertPunch(line, m_pxStempelForm->StempelZeit);
            FillZeitenList();
            MarkChanged();
        }
    }
    UpdateActions();
    fld_TeilnZeiten->setFocus();
}

void TPXZielZeitenAuswertenForm::miStempelDeleteClick()
{
    // DeleteExtra refuses any line that is not an extra punch, including no selection (-1), and
    // the user hears a beep.
    if (m_eval->DeleteExtra(SelectedLine())) {
        FillZeitenList();
        MarkChanged();
    } else {
        Beep();
    }
    UpdateActions();
    fld_TeilnZeiten->setFocus();
}

// Double-clicking edits a control line only; extra lines and empty space beep.
void TPXZielZeitenAuswertenForm::fld_TeilnZeitenDblClick()
{
    const int line = SelectedLine();
    if (line >= 0 && line < m_eval->ControlCount())
        miStempelEditClick();
    else
        Beep();
}

// ---------------------------------------------------------------------------
// Storing

void TPXZielZeitenAuswertenForm::CheckRecord()
{
    const TWKZeit start = fld_Start->Time();
    m_eval->Record.SetStartFinish(start, WKZeitNone);
    if (!TimesAscending(m_eval->Record, start)
        && !AskYesNo(WorkCaption, QStringLiteral("Die Zeiten sind nicht aufsteigend.\\\\nTrotzdem speichern?"))) {
        fld_TeilnZeiten->setFocus();
        Abort();
    }
}

void TPXZielZeitenAuswertenForm::PostRecord()
{
    // A start typed but not yet read: the edit checks it, and keeps the focus when it cannot.
    if (fld_Start->hasFocus() && !fld_Start->ExitCheck())
        Abort();
    fld_TeilnZeiten->setFocus();
    CheckRecord();
    // With a mass start, the evaluation's start is saved instead of the edit's text.
    const TWKZeit start = m_mass ? m_eval->Start : fld_Start->Time();
    const int status = fld_NCKen->currentIndex(); // -1: a status the list does not offer, kept
    try {
        // A failed save shows its reason and aborts, so the window stays changed and the edits are
        // kept.
        m_eval->Save(start, status);
    } catch (const std::exception &e) {
        ShowError(TTimeEvaluation::SaveFailureText(e));
        Abort();
    }
    // The grid row was only in edit as a marker; the data went through m_eval, so the row is
    // cancelled, not posted.
    if (ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    // The id is taken before the refresh, which may move the grid; relocating by it shows the
    // saved runner once, with m_loading stopping the grid's own load.
    const int id = m_eval->IdNr;
    m_loading = true;
    ChildDB->refresh();
    ChildDB->locate(IdNrF, id);
    m_loading = false;
    ShowTeilnZeiten();
}

// Discarding means reloading: the row leaves edit and the participant is read again from the
// database.
void TPXZielZeitenAuswertenForm::CancelRecord()
{
    if (ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    ShowTeilnZeiten();
}

// Called by the grid before it leaves the current participant. It returns true only when
// CheckSaveChanges agrees and nothing is left changed; an abort during saving keeps the runner.
bool TPXZielZeitenAuswertenForm::LeaveParticipant()
{
    if (m_initialising || m_leaving)
        return true;
    // Guards against a second call while the question from the first is open.
    m_leaving = true;
    bool ok = false;
    try {
        ok = CheckSaveChanges() && !Modified;
    } catch (const SilentAbort &) {
    }
    m_leaving = false;
    if (ok && ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    return ok;
}

// Recomputes start, finish and time of all participants of the stage, reports how many changed,
// then re-reads everything. It is disabled while the window is changed, so nothing unsaved is
// lost.
void TPXZielZeitenAuswertenForm::miCheckZeitenClick()
{
    const int changed = WKDaten().RecalcTimes(m_stage);
    ShowMessageBox(MLTranslate(QStringLiteral("Prüfe Zeiten...")),
                   MLTranslate(QStringLiteral("Anzahl geänderte Zeiten")) + QStringLiteral(": ")
                       + QString::number(changed));
    RefreshData();
}

void TPXZielZeitenAuswertenForm::miSuchenClick()
{
    // No search while a participant is changed, matching the disabled search actions.
    if (Modified)
        return;
    {
        TSuchTeilnForm search(this, m_stage, *KatDB, *ClubDB, *ChildDB);
        search.exec();
    }
    ChildDBGrid->setFocus();
}

// ---------------------------------------------------------------------------
// The split reports and the result labels

void TPXZielZeitenAuswertenForm::CreateReportDialogs()
{
    // The selection dialog for the split reports and label choice, built for the current stage.
    m_bereichPXZielProtForm = TBereichPXZielProtForm::CreateForEtappe(this, m_stage);
}

void TPXZielZeitenAuswertenForm::miZwischenzeitenClick()
{
    // Variant 1 is the split report, 2 the missing times report; BuildReport tells them apart.
    m_report.ReportVariant = 1;
    m_report.ReportCaption = MLTranslate(WorkCaption);
    miReportClick();
}

void TPXZielZeitenAuswertenForm::miFehlendeZeitenClick()
{
    m_report.ReportVariant = 2;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Fehlende und überzählige Zeiten"));
    miReportClick();
}

void TPXZielZeitenAuswertenForm::miaktSchnellwertungClick()
{
    // Variant 11 labels the grid's current participant and skips the selection dialog.
    m_report.ReportVariant = 11;
    m_report.LabelTitle = MLTranslate(QStringLiteral("Schnellwertungsabschnitte"));
    m_report.ShowLabelDialog = true;
    Reports().PrintLabels();
}

void TPXZielZeitenAuswertenForm::miSchnellwertungClick()
{
    // Variant 12 labels a selection: nothing prints unless the selection dialog is accepted.
    m_report.ReportVariant = 12;
    if (!SelectReport())
        return;
    m_report.LabelTitle = MLTranslate(QStringLiteral("Schnellwertungsabschnitte"));
    m_report.ShowLabelDialog = true;
    Reports().PrintLabels();
}

// Collects stage, format, clock mode, zero time and name layout for the report builders.
TZielReportSettings TPXZielZeitenAuswertenForm::ReportTimes() const
{
    TZielReportSettings s;
    s.stage = m_stage;
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.clock = fld_StartZeitAbs->ZeitAbsolut();
    s.zeroTime = zeroTime();
    s.nameLayout = fld_NameLayout->NameLayout();
    return s;
}

// Only the split reports (1, 2) and the label selection (12) ask for a range; every other variant
// passes without a dialog.
bool TPXZielZeitenAuswertenForm::SelectReport()
{
    const int v = m_report.ReportVariant;
    if (v != 1 && v != 2 && v != 12)
        return true;
    // The dialog gets the window's current output choices before it opens, so its list is shown
    // the same way.
    TBereichPXZielProtForm &d = *m_bereichPXZielProtForm;
    d.NameLayout = fld_NameLayout->NameLayout();
    d.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    d.ClockMode = fld_StartZeitAbs->ZeitAbsolut();
    d.ZeroTime = zeroTime();
    d.SetEtappe(m_stage);
    return d.exec() == QDialog::Accepted;
}

void TPXZielZeitenAuswertenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXZielZeitenAuswertenForm::BuildReport()
{
    // The rows come from the selection dialog's list; variant 2 builds the missing times report,
    // any other the split report. Every returned id becomes one report row.
    TChildForm::BuildReport();
    const TZeitenReports reports(WKDaten().WKDatabase(), ReportTimes());
    const QList<TZielProtRow> &rows = m_bereichPXZielProtForm->List().Rows();
    TRptDocument &doc = *ChildDBReport;
    const QList<qint32> ids = m_report.ReportVariant == 2 ? reports.BuildMissingTimesReport(doc, rows)
                                                          : reports.BuildSplitReport(doc, rows);
    for (qint32 id : ids) {
        appendReportRow(id);
    }
}

// Re-reads the report tables, then adds one label per selected participant found in RptDB for
// variant 12; for any other variant, one label for the grid's current participant.
void TPXZielZeitenAuswertenForm::FillLabels()
{
    for (Table *t : {RptDB, RptBahnenDB, RptKatDB, ClubDB})
        if (t->active())
            t->refresh();
    TLabelPrintOut *out = Reports().LabelPrintOut();
    if (!out)
        return;
    if (m_report.ReportVariant == 12) {
        for (const TZielProtRow &r : m_bereichPXZielProtForm->List().Rows()) {
            // Selected rows whose participant is no longer in RptDB are skipped rather than
            // printed empty.
            if (!r.Selected || !RptDB->locate(IdNrF, r.IdNr))
                continue;
            out->NewLabel();
            FillResultLabel(r.IdNr);
        }
        return;
    }
    out->NewLabel();
    FillResultLabel(FieldAsInt(ChildDB->fieldByName(IdNrF)));
}

// Prints one quick-result label for the participant. Without a label output or with an id of zero
// or less, nothing is printed.
void TPXZielZeitenAuswertenForm::FillResultLabel(qint32 idNr)
{
    TLabelPrintOut *out = Reports().LabelPrintOut();
    if (!out || idNr <= 0)
        return;
    const QString db = WKDaten().WKDatabase();
    // The course, control and punch tables are opened anew for each label, by database name and
    // with their own indexes.
    Table bahnTeil(db, QStringLiteral("BahnTeil")), bahnPosten(db, QStringLiteral("BahnPosten")),
        teilnZeit(db, QStringLiteral("TeilnZeit"));
    bahnTeil.setIndexName(QStringLiteral("TbNr"));
    bahnPosten.setIndexName(QStringLiteral("PNr"));
    for (Table *t : {&bahnTeil, &bahnPosten, &teilnZeit})
        t->open();
    TQuickResultSettings s;
    s.competition = WKCfg().Name;
    s.stage = m_stage;
    s.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.nameLayout = fld_NameLayout->NameLayout();
    s.zeroTime = zeroTime();
    // The label is the quick-result label of the card desk: one layout fits both.
    PrintQuickResult(*out, idNr, s, *RptDB, *RptKatDB, *RptBahnenDB, bahnTeil, bahnPosten, teilnZeit, *ClubDB);
}
