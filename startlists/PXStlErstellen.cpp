/*
 * Draws and edits start lists one unit at a time, a category here or a course in the subclass at
 * the end. For the current unit, ShowKat reads its start-list organisation and participants into
 * m_grid, and fillTable draws that grid. Rows can be moved by dragging with the mouse, and each
 * drop saves only the rows it touched. The menu actions redraw start times, assign start numbers
 * or separate clubs through the draw engine, then rebuild the grid, and any change sets
 * m_stlChanged so that closing offers the check report. The set-up order matters: BeforeCreate
 * refuses early, AssignTables sets m_loading, OpenTables caches the counts and faults, and
 * InitForm clears m_loading and shows the first unit.
 */
#include "startlists/PXStlErstellen.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/WarteBox.h"
#include "entries/KatDialogs.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"
#include "startlists/CourseDialogs.h"
#include "startlists/CourseRules.h"
#include "startlists/StartNumbers.h"
#include "startlists/StlCheckReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Help contexts for the category window and the course window; the course constructor overrides
// this one.
constexpr int kKatHelp = 4070;
constexpr int kBahnHelp = 4080;
// Red marks rows beyond the slot count, and aqua marks the name cell being dragged.
const QColor kRed(255, 0, 0);
const QColor kAqua(0, 255, 255);
const QColor kLime(0, 255, 0);

// Joins two UTF-8 texts with the separator literal between them; every two-line message in this
// file is built this way.
QString twoLines(const char *first, const char *second)
{
    return QString::fromUtf8(first) + QStringLiteral("\\\\n") + QString::fromUtf8(second);
}

// Shown after a draw or a numbering when CheckStnoRange reports duplicate or missing start
// numbers.
const char *const kNrMulti = "Es wurden Startnummern mehrfach oder gar nicht vergeben.";
const char *const kPrintCheck = "Drucken Sie den Prüfbericht.";

} // namespace

TPXStlErstellenForm::TPXStlErstellenForm(QWidget *owner, IMainFormUtil *util) : TChildForm(owner, util)
{
    setObjectName(QStringLiteral("TPXStlErstellenForm"));
    setWindowTitle(QStringLiteral("Startliste erstellen - Kategorien"));
    // These are the category defaults; the course constructor runs after this one and replaces the
    // caption, help context, table, key fields and texts.
    HelpContext = kKatHelp;
    WorkPanel->resize(700, 460);

    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    auto *vakantBox = new QGroupBox(QStringLiteral("Vakantplätze platzieren"), WorkPanel);
    vakantBox->setObjectName(QStringLiteral("grp_StlVakant"));
    auto *vakantLayout = new QHBoxLayout(vakantBox);
    fld_StlVakant = new QComboBox(vakantBox);
    fld_StlVakant->setObjectName(QStringLiteral("fld_StlVakant"));
    fld_StlVakant->setToolTip(QStringLiteral("Wohin die Vakantplätze bei der Auslosung kommen"));
    vakantLayout->addWidget(fld_StlVakant);
    auto *formatBox = new QGroupBox(QStringLiteral("Zeitformat"), WorkPanel);
    formatBox->setObjectName(QStringLiteral("grp_Zeitformat"));
    auto *formatLayout = new QHBoxLayout(formatBox);
    fld_StartzeitFormat = new TDWWKZeitTypCombo(formatBox);
    fld_StartzeitFormat->setObjectName(QStringLiteral("fld_StartzeitFormat"));
    fld_StartZeitAbs = new TDWWKZeitAbsCombo(formatBox);
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    // Wide enough for "Relativ zur Nullzeit" without cutting it.
    fld_StartZeitAbs->setFixedWidth(std::max(fld_StartZeitAbs->width(), fld_StartZeitAbs->fontMetrics().horizontalAdvance(
                                                                            fld_StartZeitAbs->itemText(0)) + 40));
    formatLayout->addWidget(fld_StartzeitFormat);
    formatLayout->addWidget(fld_StartZeitAbs);
    top->addWidget(vakantBox);
    top->addWidget(formatBox);
    top->addStretch();
    layout->addLayout(top);

    tbl_Kat = new QTableWidget(WorkPanel);
    tbl_Kat->setObjectName(QStringLiteral("tbl_Kat"));
    tbl_Kat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_Kat->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl_Kat->setSelectionBehavior(QAbstractItemView::SelectItems);
    tbl_Kat->setWordWrap(false);
    tbl_Kat->verticalHeader()->hide();
    tbl_Kat->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tbl_Kat->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: aqua; selection-color: black; }"));
    // The viewport's mouse events go through eventFilter, which implements moving rows by
    // dragging.
    tbl_Kat->viewport()->installEventFilter(this);
    layout->addWidget(tbl_Kat, 1);

    // Creates a named menu item wired to a member handler of this window.
    const auto menuAction = [this](QMenu *menu, const char *name, const QString &text, void (TPXStlErstellenForm::*handler)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // A toolbar button only triggers its menu item, so both run one handler; UpdateActions enables
    // each of the pair separately.
    const auto button = [this](const char *name, const QString &hint, QAction *item) {
        QAction *a = mntb_bearbeiten->addAction(hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, item, &QAction::trigger);
        return a;
    };
    QMenu *zeiten = mn_Bearbeiten->addMenu(QStringLiteral("Startzeiten"));
    zeiten->setObjectName(QStringLiteral("miStlZeiten"));
    miStlZeitenKat = menuAction(zeiten, "miStlZeitenKat", QStringLiteral("Kategorie"), &TPXStlErstellenForm::miStlZeitenKatClick);
    miStlZeitenAlles = menuAction(zeiten, "miStlZeitenAlles", QStringLiteral("Alle Kategorien"),
                                  &TPXStlErstellenForm::miStlZeitenAllesClick);
    miStlZeitenVerschieben = menuAction(zeiten, "miStlZeitenVerschieben", QStringLiteral("Nur verschieben"),
                                        &TPXStlErstellenForm::miStlZeitenVerschiebenClick);
    QMenu *nummern = mn_Bearbeiten->addMenu(QStringLiteral("Startnummern"));
    nummern->setObjectName(QStringLiteral("miStlStartNr"));
    miStlStartNraktKat = menuAction(nummern, "miStlStartNraktKat", QStringLiteral("Nur diese Kategorie"),
                                    &TPXStlErstellenForm::miStlStartNraktKatClick);
    miStlStartNrKat = menuAction(nummern, "miStlStartNrKat", QStringLiteral("Kategorien"),
                                 &TPXStlErstellenForm::miStlStartNrKatClick);
    miStlStartNrClub = menuAction(nummern, "miStlStartNrClub", QStringLiteral("Vereine"),
                                  &TPXStlErstellenForm::miStlStartNrClubClick);
    QMenu *trennen = mn_Bearbeiten->addMenu(QStringLiteral("Verein trennen"));
    trennen->setObjectName(QStringLiteral("miStlClubTrennen"));
    miStlClubTrennenKat = menuAction(trennen, "miStlClubTrennenKat", QStringLiteral("Kategorie"),
                                     &TPXStlErstellenForm::miStlClubTrennenKatClick);
    miStlClubTrennenAlles = menuAction(trennen, "miStlClubTrennenAlles", QStringLiteral("Alle Kategorien"),
                                       &TPXStlErstellenForm::miStlClubTrennenAllesClick);
    // The menus of the draw come before help and closing.
    for (QAction *m : {zeiten->menuAction(), nummern->menuAction(), trennen->menuAction()}) {
        // Removing and inserting moves each submenu in front of the context-help item.
        mn_Bearbeiten->removeAction(m);
        mn_Bearbeiten->insertAction(miHIlfeKontext, m);
    }

    mntb_bearbeiten->addSeparator();
    tbFirst = button("tbFirst", QStringLiteral("Zur ersten Kategorie"), miFirst);
    tbPrior = button("tbPrior", QStringLiteral("Vorherige Kategorie"), miPrior);
    tbNext = button("tbNext", QStringLiteral("Nächste Kategorie"), miNext);
    tbLast = button("tbLast", QStringLiteral("Zur letzten Kategorie"), miLAst);
    tbFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    tbPrior->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    tbNext->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    tbLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    mntb_bearbeiten->addSeparator();
    tbStlZeitenKat = button("tbStlZeitenKat", QStringLiteral("Diese Kategorie neu auslosen"), miStlZeitenKat);
    tbStlZeitenAlles = button("tbStlZeitenAlles", QStringLiteral("Alle Kategorien neu auslosen"), miStlZeitenAlles);
    tbStlStartNraktKat = button("tbStlStartNraktKat", QStringLiteral("Neue Startnummern nur für diese Kategorie vergeben"),
                                miStlStartNraktKat);
    tbStlStartNrKat = button("tbStlStartNrKat", QStringLiteral("Startnummern kategorienweise vergeben"), miStlStartNrKat);
    tbStlStartNrClub = button("tbStlStartNrClub", QStringLiteral("Startnummern vereinsweise vergeben"), miStlStartNrClub);
    tbStlClubTrennenKat = button("tbStlClubTrennenKat",
                                 QStringLiteral("Teilnehmer des gleichen Vereins trennen in dieser Kategorie"),
                                 miStlClubTrennenKat);
    tbStlClubTrennenAlles = button("tbStlClubTrennenAlles",
                                   QStringLiteral("Teilnehmer des gleichen Vereins trennen in allen Kategorien"),
                                   miStlClubTrennenAlles);
    tbStlZeitenKat->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    tbStlZeitenAlles->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    tbStlStartNraktKat->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    tbStlStartNrKat->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    tbStlStartNrClub->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    tbStlClubTrennenKat->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    tbStlClubTrennenAlles->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    tbSuchen->setToolTip(QStringLiteral("Kategorie suchen"));
    tbReport->setToolTip(QStringLiteral("Bericht: Prüfung Startlisten-Auslosung"));

    // The grid is the record: nothing to insert, delete or store.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, tbInsert, tbDelete, tbPost, tbCancel})
        a->setVisible(false);
    miView->menuAction()->setVisible(false);
    miOptions->menuAction()->setVisible(false);

    // Asked in miStlStartNrClubClick when numbers were last assigned by category; the course
    // window replaces the text.
    m_clubQuestion = twoLines("Die Startnummern wurden zuletzt kategorienweise vergeben.",
                              "Sind Sie sicher, dass Sie das ändern wollen?");
    // Hints and messages are indexed by the grid state 0..5. State 0 has no message, because
    // ShowKat shows messages only for states 1..5. State 5 is also set by ShowKat when the unit
    // cannot be read.
    m_stateHint[0] = QStringLiteral("Zum Setzen eines Teilnehmers verschieben Sie den Namen mit der Maus");
    m_stateHint[1] = QStringLiteral("Losen Sie die Kategorie neu aus oder schieben Sie die roten Einträge in die Startliste");
    m_stateMessage[1] = twoLines("Diese Kategorie wurde nicht vollständig ausgelost.", "Beachten Sie die rot markierten Einträge!");
    m_stateHint[2] = QStringLiteral("Keine Teilnehmer oder Vakante in dieser Kategorie");
    m_stateMessage[2] = QStringLiteral("Kein Teilnehmer in dieser Kategorie");
    m_stateHint[3] = QStringLiteral("Überprüfen Sie die roten Einträge; losen Sie ggf. neu aus oder verschieben Sie die "
                                    "roten Einträge");
    m_stateMessage[3] = twoLines("Eine oder mehrere Startzeiten dieser Kategorie entsprechen nicht der "
                                 "Startlisten-Organisation.",
                                 "Beachten Sie die rot markierten Einträge und die freien Plätze in der Tabelle!");
    m_stateHint[4] = QStringLiteral("Keine Auslosung mehr möglich: einige Teilnehmer haben Zielzeiten");
    m_stateMessage[4] = twoLines("Teilnehmer dieser Kategorie haben bereits Zielzeiten.",
                                 "Eine Auslosung ist nicht mehr möglich.");
    m_stateHint[5] = QStringLiteral("Für diese Kategorie ist keine 1. Startzeit definiert.");
    m_stateMessage[5] = m_stateHint[5];

    // activated fires only on a user's choice; the index 0..2 goes straight into
    // WKCfg().DrawVacant, which the base stores when the window closes.
    connect(fld_StlVakant, &QComboBox::activated, this, [this](int i) {
        if (!m_loading && i >= 0)
            WKCfg().DrawVacant = std::uint8_t(i);
    });
    // Both time-format boxes lead to settingsChanged, which reads both boxes together.
    connect(fld_StartzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { settingsChanged(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { settingsChanged(); });
    // Moving to another unit (navigation, search, sort order) shows its grid.
    connect(ChildDB, &Table::currentChanged, this, [this] {
        // Only in browse state and only for a different key, so the rebuild ShowKat does for the
        // unit already shown is not repeated.
        if (!m_loading && ChildDB->state() == TableState::Browse && CurrentKey() != m_shownKey)
            ShowKat();
    });
}

TPXStlErstellenForm::~TPXStlErstellenForm() = default;

TDrawSettings TPXStlErstellenForm::Settings() const
{
    // The unit kind follows m_course, and the stage comes from AssignTables, so this is only
    // meaningful after AssignTables has run.
    TDrawSettings s = DrawSettingsOf(m_course ? TDrawUnitKind::Bahn : TDrawUnitKind::Kat, WorkCaption);
    s.stage = m_stage;
    return s;
}

int TPXStlErstellenForm::CurrentKey() const
{
    // -1 means no unit; the per-unit actions return early on it and ShowKat shows an empty grid.
    if (!ChildDB->active() || ChildDB->isEmpty())
        return -1;
    return FieldAsInt(ChildDB->fieldByName(KeyField));
}

QString TPXStlErstellenForm::FormatStartZeit(TWKZeit t) const
{
    // Formats with the window's chosen format and absolute flag, relative to the competition's
    // zero time.
    return WKZeitToClockOrStr(t, m_timeFormat, m_absolute, WKCfg().ZeroTime());
}

// ---------------------------------------------------------------- creation and closing

void TPXStlErstellenForm::BeforeCreate()
{
    TChildForm::BeforeCreate();
    // The draw rewrites whole start lists: nobody else may hold the data.
    // Refused before anything is built, so only the table's message shows.
    if (WKDaten().CheckWKTables() != 0)
        throw SilentAbort();
    // The base's question is used unless overridden; the course window asks about categories
    // without a course.
    if (!AskOpenQuestion())
        throw SilentAbort();
}

void TPXStlErstellenForm::AssignTables()
{
    // Stage is at least 1, even when the configuration holds 0.
    m_stage = std::max(1, WKCfg().CurStage);
    // The browse table and the report table use the same table name and database.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(m_tableName);
        WKDaten().SetWKDatabase(*t);
    }
    // m_loading stays true until the end of InitForm, so the combo signals raised while the boxes
    // are set here change no settings.
    m_loading = true;
    m_timeFormat = AppCfg().StZFormat;
    m_absolute = AppCfg().StZAbs;
    fld_StartzeitFormat->SetWKZeitTyp(m_timeFormat);
    fld_StartZeitAbs->SetZeitAbsolut(m_absolute);
}

void TPXStlErstellenForm::OpenTables()
{
    OpenTable(*ChildDB);
    OpenTable(*RptDB);
    const QString folder = WKDaten().WKDatabase();
    const TDrawSettings s = Settings();
    // Counts, organisation faults and finish times are computed once here; RefreshData does not
    // recompute them. m_counts feeds ShowKat's slot count and CheckStnoRange, and m_hasFinishTimes
    // disables the all-unit actions.
    m_counts = ::CountTeilnPerKat(folder, s);
    m_orgFault = StlOrgFault(folder, s);
    // The organisation counts as OK exactly when no fault text came back.
    m_orgOK = m_orgFault.isEmpty();
    m_hasFinishTimes = HasZielZeiten(folder, m_stage);
}

void TPXStlErstellenForm::InitForm()
{
    TChildForm::InitForm();
    m_report.HeaderText = WKCfg().Name;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Prüfung Startlisten-Auslosung"));
    fld_StlVakant->clear();
    // The item index is the stored DrawVacant value; the clamp keeps an out-of-range stored value
    // from selecting no item.
    for (const char *word : {"vorne", "auslosen", "hinten"})
        fld_StlVakant->addItem(MLTranslate(QLatin1String(word)));
    fld_StlVakant->setCurrentIndex(std::clamp(int(WKCfg().DrawVacant), 0, 2));
    // Courses are sorted only by number, and categories by number or by their short name.
    if (m_course)
        fld_indexname->SetIndexList({QStringLiteral("Nr")}, {QString()});
    else
        fld_indexname->SetIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")}, {QString(), QStringLiteral("KatKurz")});
    m_stlChanged = false;
    QString warning;
    // Both warnings are joined with CRLF and shown in a single box before the first unit appears.
    if (!m_orgOK)
        warning += MLTranslate(QStringLiteral("Die Startlisten-Organisation ist fehlerhaft.")) + QStringLiteral("\r\n")
                   + m_orgFault + QStringLiteral("\r\n");
    if (m_hasFinishTimes)
        warning += MLTranslate(QStringLiteral("Einige Teilnehmer haben bereits Zielzeiten.")) + QStringLiteral("\r\n");
    if (!warning.isEmpty())
        ShowMessageBox(WorkCaption,
                       warning + MLTranslate(QStringLiteral("Die Startlisten-Auslosung ist deshalb nur eingeschränkt möglich.")));
    m_loading = false;
    // m_opening suppresses the unit's state message for this first showing, since the opening
    // warning has already been given.
    m_opening = true;
    ShowKat();
    m_opening = false;
}

void TPXStlErstellenForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        AppCfg().StZAbs = m_absolute;
        AppCfg().StZFormat = std::uint8_t(m_timeFormat);
    }
    // The report table is closed before the browse table.
    for (Table *t : {RptDB, ChildDB})
        CloseTable(*t);
    // The base stores WK.CFG (the numbering mode, the place of vacancies)
    // when the window closes, except in network mode.
    TChildForm::CloseTables();
}

void TPXStlErstellenForm::closeEvent(QCloseEvent *event)
{
    // The close is intercepted only once per change: it must not already be closing, must be in
    // work mode with changes made and no pending edits, and the user must agree; then the check
    // report opens instead of closing.
    if (!Closing && InWorkMode() && m_stlChanged && !HasPendingChanges()
        && AskOkCancel(WorkCaption, twoLines("Sie haben Startzeiten/Startnummern neu vergeben.",
                                             "Zur Sicherheit sollten Sie jetzt den Prüfbericht anschauen."))) {
        event->ignore();
        // Asked once: closing the report or the window again closes.
        m_stlChanged = false;
        miReportClick();
        return;
    }
    TChildForm::closeEvent(event);
}

// Leaving the report counts as having checked it, so a later close does not ask again.
void TPXStlErstellenForm::miReportEndeClick()
{
    m_stlChanged = false;
    TChildForm::miReportEndeClick();
}

void TPXStlErstellenForm::UpdateCaption()
{
    if (!InWorkMode()) {
        TChildForm::UpdateCaption();
        return;
    }
    QString shortText;
    if (ChildDB->active() && !ChildDB->isEmpty())
        shortText = ChildDB->fieldByName(ShortField).asString();
    // The title shows the current unit's short text in brackets, or empty brackets when there is
    // no unit.
    setWindowTitle(WorkCaption + QStringLiteral(" [") + shortText + QStringLiteral("]"));
}

bool TPXStlErstellenForm::unitActionsAllowed() const
{
    const int s = m_grid.State();
    // Per-unit actions need a current unit and grid state 0, 1 or 3, so an empty unit (2), finish
    // times (4) and no first start (5) exclude them.
    return CurrentKey() >= 0 && (s == 0 || s == 1 || s == 3);
}

void TPXStlErstellenForm::UpdateActions()
{
    // While Creating, the actions may not exist yet.
    if (Creating)
        return;
    TChildForm::UpdateActions();
    const bool unit = unitActionsAllowed();
    for (QAction *a : {miStlZeitenKat, tbStlZeitenKat, miStlClubTrennenKat, tbStlClubTrennenKat})
        a->setEnabled(unit);
    // Whole-competition actions follow the finish-time flag cached when the tables opened.
    for (QAction *a : {miStlZeitenAlles, tbStlZeitenAlles, miStlClubTrennenAlles, tbStlClubTrennenAlles, miStlStartNrKat,
                       tbStlStartNrKat, miStlStartNrClub, tbStlStartNrClub})
        a->setEnabled(!m_hasFinishTimes);
    for (QAction *a : {miStlStartNraktKat, tbStlStartNraktKat})
        a->setEnabled(WKCfg().StartNoCat && unit);
    // Shifting is always enabled; its handler itself returns when there is no unit.
    miStlZeitenVerschieben->setEnabled(true);
    for (QAction *a : {tbFirst, tbPrior, tbNext, tbLast})
        a->setEnabled(ChildDB->active() && !ChildDB->isEmpty());
}

void TPXStlErstellenForm::RefreshData()
{
    TChildForm::RefreshData();
    if (ChildDB->active())
        ChildDB->refresh();
    ShowKat();
}

void TPXStlErstellenForm::settingsChanged()
{
    // While the boxes are set from the settings, one box changes before the
    // other holds its stored value: what they show then is no choice.
    if (m_loading)
        return;
    // The absolute flag is taken first, because absolute times need an hour format, which
    // EnsureHourFormat may first have to switch to.
    m_absolute = fld_StartZeitAbs->ZeitAbsolut();
    if (m_absolute && !fld_StartzeitFormat->EnsureHourFormat())
        return; // the combo's change comes back here with the hour format
    m_timeFormat = fld_StartzeitFormat->WKZeitTyp();
    ShowKat();
}

// ---------------------------------------------------------------- the grid

void TPXStlErstellenForm::ShowKat()
{
    // The grid is cleared first, so that with no unit or a failed read the table shows empty
    // rather than the previous unit.
    m_grid.Clear();
    UpdateCaption();
    const int key = CurrentKey();
    // Remembered so that the currentChanged handler does not rebuild this unit again.
    m_shownKey = key;
    try {
        TStlOrg org;
        std::vector<TPlaceTeiln> teiln;
        if (key >= 0 && ReadPlaceUnit(WKDaten().WKDatabase(), Settings(), key, org, teiln))
            m_grid.Build(org, m_counts.Count(key) + org.VakantPlaces(), teiln, WKCfg().StartNoCat);
        else if (key >= 0)
            m_grid.SetState(5); // the reserve category is never drawn
    } catch (const EngineError &e) {
        // After a database error the table is still filled from whatever the grid holds.
        ShowDBISAMError(e, e.tableName());
    }
    fillTable();
    updateGridHint();
    UpdateActions();
    tbl_Kat->setFocus();
    const int state = m_grid.State();
    // State messages appear only for an existing unit in states 1..5, and never during opening.
    if (key >= 0 && state >= 1 && state <= 5 && !m_opening)
        ShowError(m_stateMessage[state]);
}

void TPXStlErstellenForm::fillTable()
{
    // Courses get an extra category column; the six widths cover both layouts.
    const QStringList headers = m_course ? QStringList{QStringLiteral("Start"), QStringLiteral("Stnr"), QStringLiteral("Name"),
                                                       QStringLiteral("Verein"), QStringLiteral("Block"), QStringLiteral("Kat")}
                                         : QStringList{QStringLiteral("Start"), QStringLiteral("Stnr"), QStringLiteral("Name"),
                                                       QStringLiteral("Verein"), QStringLiteral("Block")};
    const int widths[] = {65, 45, 235, 235, 45, 65};
    // Headers and widths are set only when the column count differs, so widths the user has
    // dragged survive a change of unit.
    if (tbl_Kat->columnCount() != headers.size()) {
        tbl_Kat->setColumnCount(int(headers.size()));
        for (int c = 0; c < headers.size(); ++c) {
            tbl_Kat->setHorizontalHeaderItem(c, new QTableWidgetItem(MLTranslate(headers[c])));
            tbl_Kat->setColumnWidth(c, widths[c]);
        }
    }
    const int rows = m_grid.RowCount();
    const int n = m_grid.SlotCount();
    tbl_Kat->setRowCount(rows);
    const int rowHeight = tbl_Kat->fontMetrics().height() + 6;
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Grid rows are 1-based, and table rows are r - 1.
    for (int r = 1; r <= rows; ++r) {
        const TPlaceRow &row = m_grid.Row(r);
        QString start;
        if (r <= n)
            start = m_grid.IsSlot(r) ? FormatStartZeit(row.time) : QString();
        else
            start = row.time == WKZeitNone ? QStringLiteral("----") : FormatStartZeit(row.time);
        const QStringList cells = {start, row.stno, row.name, row.club, row.block, row.kat};
        for (int c = 0; c < headers.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setForeground(r > n ? kRed : QColor(Qt::black));
            // The Start and number columns are right-aligned on the button face colour.
            if (c <= 1) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                item->setBackground(face);
            } else {
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
            tbl_Kat->setItem(r - 1, c, item);
        }
        tbl_Kat->setRowHeight(r - 1, rowHeight);
    }
}

void TPXStlErstellenForm::updateGridHint()
{
    // The clamp keeps an unexpected state inside the six-entry arrays.
    const QString hint = MLTranslate(m_stateHint[std::clamp(m_grid.State(), 0, 5)]);
    tbl_Kat->setToolTip(hint);
    SetStatusText(hint);
}

bool TPXStlErstellenForm::DropRow(int from, int to)
{
    // The grid moves the row in memory first; false means the move was refused and nothing was
    // saved.
    if (!m_grid.Drop(from, to))
        return false;
    fillTable();
    tbl_Kat->setCurrentCell(to - 1, TPlacingGrid::NameColumn);
    // Only the rows between from and to are written. A failed save reloads the unit, so the grid
    // never shows placements the table lacks.
    const TGridSaveResult saved = SaveGridRows(WKDaten().WKDatabase(), Settings(), m_grid.RowsToSave(from, to));
    if (saved.written > 0)
        m_stlChanged = true;
    if (!saved.ok)
        ShowKat(); // the grid shows again what the table holds
    return true;
}

// ---------------------------------------------------------------- drag and drop

bool TPXStlErstellenForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tbl_Kat->viewport())
        return TChildForm::eventFilter(watched, event);
    // Used only in the mouse cases below, where the event type guarantees a mouse event.
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton)
            break;
        const QModelIndex index = tbl_Kat->indexAt(mouse->position().toPoint());
        // A drag can start only from a cell the grid allows; the pressed row is stored 1-based,
        // with 0 meaning none.
        m_pressed = index.isValid() && m_grid.CanStartDrag(index.row() + 1, index.column());
        m_pressPos = mouse->position().toPoint();
        m_pressRow = index.isValid() ? index.row() + 1 : 0;
        m_dragging = false;
        break;
    }
    case QEvent::MouseMove:
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        if (!m_dragging) {
            // The drag begins only after the platform's start-drag distance, so a plain click
            // still selects.
            if ((mouse->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                break;
            m_dragging = true;
            QApplication::setOverrideCursor(Qt::DragMoveCursor);
            // The source name turns aqua and the selection turns lime while dragging; dragEnd
            // restores both.
            if (QTableWidgetItem *item = tbl_Kat->item(m_pressRow - 1, TPlacingGrid::NameColumn))
                item->setBackground(kAqua);
            tbl_Kat->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: lime; selection-color: black; }"));
        }
        dragMove(mouse->position().toPoint());
        // Consumed, so the table does not move its own selection while dragging.
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (m_dragging) {
            dragEnd(mouse->position().toPoint());
            // A release that ends a drag is consumed; a plain click falls through to the table.
            return true;
        }
        break;
    default:
        break;
    }
    return TChildForm::eventFilter(watched, event);
}

void TPXStlErstellenForm::dragMove(const QPoint &local)
{
    QScrollBar *v = tbl_Kat->verticalScrollBar();
    // The row height comes from the first row, with 20 when the table is empty.
    const int rowHeight = tbl_Kat->rowCount() > 0 ? tbl_Kat->rowHeight(0) : 20;
    if (local.y() < 0) {
        // Over the header: one row up.
        if (v->value() > 0)
            v->setValue(v->value() - 1);
        return;
    }
    const QModelIndex index = tbl_Kat->indexAt(local);
    const bool accepted = index.isValid() && m_grid.CanDrop(m_pressRow, index.row() + 1, index.column());
    if (accepted) {
        tbl_Kat->setCurrentCell(index.row(), index.column());
        // Over an accepted cell within one row of the bottom, the view scrolls down one step.
        if (local.y() >= tbl_Kat->viewport()->height() - rowHeight)
            v->setValue(v->value() + 1);
    }
}

void TPXStlErstellenForm::dragEnd(const QPoint &local)
{
    m_dragging = false;
    QApplication::restoreOverrideCursor();
    tbl_Kat->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: aqua; selection-color: black; }"));
    const int from = m_pressRow;
    const QModelIndex index = tbl_Kat->indexAt(local);
    if (index.isValid() && m_grid.CanDrop(from, index.row() + 1, index.column()))
        DropRow(from, index.row() + 1);
    else
        fillTable();
}

// ---------------------------------------------------------------- actions

void TPXStlErstellenForm::runAndShow(const std::function<bool()> &action)
{
    // Every action runs through here. If it throws, the cursor is restored and the grid reloaded
    // before rethrowing; m_stlChanged is set only when the action reports a change.
    SetHourglass();
    bool changed = false;
    try {
        changed = action();
    } catch (...) {
        RestoreCursor();
        ShowKat();
        throw;
    }
    if (changed)
        m_stlChanged = true;
    RestoreCursor();
    ShowKat();
}

void TPXStlErstellenForm::miStlZeitenKatClick()
{
    const int key = CurrentKey();
    if (key < 0)
        return;
    runAndShow([&] {
        const QString folder = WKDaten().WKDatabase();
        const TDrawSettings s = Settings();
        const TDrawResult r = DrawStartZeiten(folder, s, key);
        // Numbers are checked only after a successful draw, against the participant counts cached
        // when the tables opened.
        if (r.ok && !CheckStnoRange(folder, s, key, &m_counts))
            ShowMessageBox(QStringLiteral("Startzeiten auslosen"), twoLines(kNrMulti, kPrintCheck));
        return r.ok;
    });
}

void TPXStlErstellenForm::miStlZeitenAllesClick()
{
    runAndShow([&] {
        const QString folder = WKDaten().WKDatabase();
        const TDrawSettings s = Settings();
        TDrawResult r;
        {
            // The wait box closes at the end of this block, before any message box appears.
            TWarteBox box(KatWord, QStringLiteral("Startzeiten auslosen für alle Kategorien/Strecken"));
            r = DrawAll(folder, s, {}, &box);
        }
        if (!r.ok)
            return false;
        // Units are checked until the first failure, so at most one message appears.
        for (const TStlOrg &u : ReadStlOrgs(folder, s))
            if (!CheckStnoRange(folder, s, u.Nr, &m_counts)) {
                ShowMessageBox(QStringLiteral("Startzeiten auslosen"), twoLines(kNrMulti, kPrintCheck));
                break;
            }
        return true;
    });
}

void TPXStlErstellenForm::miStlZeitenVerschiebenClick()
{
    const int key = CurrentKey();
    if (key < 0)
        return;
    runAndShow([&] { return ShiftStartZeiten(WKDaten().WKDatabase(), Settings(), key).ok; });
}

void TPXStlErstellenForm::miStlStartNraktKatClick()
{
    const int key = CurrentKey();
    if (key < 0)
        return;
    // Proposes the unit's first start number, at least 0; an answer of 0 or less cancels.
    const int first = AskFirstStartNo(std::max(0, m_grid.Org().StartNr1));
    if (first <= 0)
        return;
    runAndShow([&] {
        const QString folder = WKDaten().WKDatabase();
        const TDrawSettings s = Settings();
        int counter = first;
        // The shown pairs decide who of a double start gets the lower number.
        const TPlacingGrid &grid = m_grid;
        // The pairing test uses the grid of the shown unit.
        const bool ok = AssignStnoKat(folder, s, key, counter, [&grid](qint32 id) { return grid.IsSecondOfPair(id); });
        if (ok && !CheckStnoRange(folder, s, key, &m_counts))
            ShowMessageBox(QStringLiteral("Startnummern vergeben"), twoLines(kNrMulti, kPrintCheck));
        return ok;
    });
}

void TPXStlErstellenForm::miStlStartNrKatClick()
{
    // Asks for confirmation only when the last numbering was by club.
    if (!WKCfg().StartNoCat
        && !AskYesNo(QStringLiteral("Startnummern vergeben"),
                     twoLines("Die Startnummern wurden zuletzt vereinsweise vergeben.",
                              "Sind Sie sicher, dass Sie das ändern wollen?")))
        return;
    // A stored first number of 0 is proposed as 1.
    const int first = AskFirstStartNo(WKCfg().StartNo1 == 0 ? 1 : WKCfg().StartNo1);
    if (first <= 0)
        return;
    // The numbering mode and first number are stored before the assignment runs, and they stay set
    // even if it fails or throws.
    WKCfg().StartNoCat = true;
    WKCfg().StartNo1 = first;
    const int shown = CurrentKey();
    runAndShow([&] {
        TWarteBox box(KatWord, QStringLiteral("Startnummern vergeben"));
        const TPlacingGrid &grid = m_grid;
        return AssignStnoAllKat(WKDaten().WKDatabase(), Settings(), first, &box, shown,
                                [&grid](qint32 id) { return grid.IsSecondOfPair(id); });
    });
}

void TPXStlErstellenForm::miStlStartNrClubClick()
{
    // Asks only when the last numbering was by category with a first number set.
    if (WKCfg().StartNoCat && WKCfg().StartNo1 >= 1 && !AskYesNo(QStringLiteral("Startnummern vergeben"), m_clubQuestion))
        return;
    const int first = AskFirstStartNo(WKCfg().StartNo1 == 0 ? 1 : WKCfg().StartNo1);
    if (first <= 0)
        return;
    WKCfg().StartNoCat = false;
    WKCfg().StartNo1 = first;
    runAndShow([&] {
        TWarteBox box(QStringLiteral("Verein"), QStringLiteral("Startnummern vergeben"));
        // Club numbering takes no draw settings, so it is the same in the category and course
        // windows.
        return AssignStnoAllClubs(WKDaten().WKDatabase(), first, &box);
    });
}

void TPXStlErstellenForm::miStlClubTrennenKatClick()
{
    const int key = CurrentKey();
    // Separating clubs needs a first start time for the unit.
    if (key < 0 || !m_grid.Org().HasFirstStart())
        return;
    runAndShow([&] { return SeparateClubs(WKDaten().WKDatabase(), Settings(), key).ok; });
}

void TPXStlErstellenForm::miStlClubTrennenAllesClick()
{
    runAndShow([&] { return SeparateClubsAll(WKDaten().WKDatabase(), Settings()).ok; });
}

bool TPXStlErstellenForm::SearchUnit()
{
    TSuchKatForm dialog(this, *ChildDB);
    return dialog.exec() == QDialog::Accepted;
}

void TPXStlErstellenForm::miSuchenClick()
{
    // A search hook, if set, replaces the dialog; the grid is rebuilt only when the search
    // succeeded.
    if (RunSearch ? RunSearch() : SearchUnit())
        ShowKat();
}

// ---------------------------------------------------------------- report

bool TPXStlErstellenForm::SelectReport()
{
    // There is only one report, the check of the draw.
    m_report.ReportVariant = 1;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Prüfung Startlisten-Auslosung"));
    return true;
}

void TPXStlErstellenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXStlErstellenForm::BuildReport()
{
    TChildForm::BuildReport();
    BuildCheckReport();
}

// The check report formats times the way the window currently shows them.
void TPXStlErstellenForm::BuildCheckReport()
{
    const TStlCheckSettings s = StlCheckSettingsOf(m_course ? TDrawUnitKind::Bahn : TDrawUnitKind::Kat,
                                                   [this](TWKZeit t) { return FormatStartZeit(t); });
    BuildStlCheckReport(WKDaten().WKDatabase(), s, *ChildDBReport);
}

// ---------------------------------------------------------------- the course window

TPXStlErstellenBahnForm::TPXStlErstellenBahnForm(QWidget *owner, IMainFormUtil *util) : TPXStlErstellenForm(owner, util)
{
    setObjectName(QStringLiteral("TPXStlErstellenBahnForm"));
    setWindowTitle(QStringLiteral("Startliste erstellen - Strecken"));
    HelpContext = kBahnHelp;
    // Switches Settings, the index list and the columns to courses; the base constructor has
    // already built everything with category texts.
    m_course = true;
    m_tableName = QStringLiteral("Bahnen");
    KeyField = QStringLiteral("BahnNr");
    ShortField = QStringLiteral("Bez");
    KatWord = QStringLiteral("Strecke_PX");
    m_clubQuestion = twoLines("Die Startnummern wurden zuletzt nach Strecken vergeben.",
                              "Sind Sie sicher, dass Sie das ändern wollen?");
    m_stateHint[1] = QStringLiteral("Losen Sie die Strecke neu aus oder schieben Sie die roten Einträge in die Startliste");
    m_stateMessage[1] = twoLines("Diese Strecke wurde nicht vollständig ausgelost.", "Beachten Sie die rot markierten Einträge!");
    m_stateHint[2] = QStringLiteral("Keine Teilnehmer oder Vakante mit dieser Strecke");
    m_stateMessage[2] = QStringLiteral("Kein Teilnehmer auf dieser Strecke");
    m_stateMessage[3] = twoLines("Eine oder mehrere Startzeiten dieser Strecke entsprechen nicht der "
                                 "Startlisten-Organisation.",
                                 "Beachten Sie die rot markierten Einträge und die freien Plätze in der Tabelle!");
    m_stateMessage[4] = twoLines("Teilnehmer dieser Strecke haben bereits Zielzeiten.",
                                 "Eine Auslosung ist nicht mehr möglich.");
    m_stateHint[5] = QStringLiteral("Für diese Strecke ist keine 1. Startzeit definiert.");
    m_stateMessage[5] = m_stateHint[5];

    // Only the texts differ from the base; the actions and their handlers stay the same.
    tbSuchen->setToolTip(QStringLiteral("Strecke suchen"));
    const QList<std::pair<QAction *, const char *>> hints = {
        {tbStlZeitenKat, "Diese Strecke neu auslosen"},
        {tbStlZeitenAlles, "Alle Strecken neu auslosen"},
        {tbStlStartNraktKat, "Neue Startnummern nur für diese Strecke vergeben"},
        {tbStlStartNrKat, "Startnummern streckenweise vergeben"},
        {tbStlClubTrennenKat, "Teilnehmer des gleichen Vereins trennen in dieser Strecke"},
        {tbStlClubTrennenAlles, "Teilnehmer des gleichen Vereins trennen in allen Strecken"},
        {tbFirst, "Zur ersten Strecke"},
        {tbPrior, "Vorherige Strecke"},
        {tbNext, "Nächste Strecke"},
        {tbLast, "Zur letzten Strecke"}};
    for (const auto &[action, hint] : hints) {
        action->setText(QString::fromUtf8(hint));
        action->setToolTip(QString::fromUtf8(hint));
    }
    // The separating menu items get course texts here; the start-time and numbering menu items
    // keep their category texts.
    miStlClubTrennenKat->setText(QStringLiteral("Strecke_PX"));
    miStlClubTrennenAlles->setText(QStringLiteral("Alle Strecken"));
}

bool TPXStlErstellenBahnForm::AskOpenQuestion()
{
    // Asks only when some category of the current stage (at least 1) has no course; declining
    // stops the window in BeforeCreate.
    if (!CategoryWithoutCourse(WKDaten().WKDatabase(), std::max(1, WKCfg().CurStage)))
        return true;
    return AskYesNo(windowTitle(), twoLines("Einigen Kategorien ist noch keine Bahn zugeordnet.", "Weiter?"));
}

bool TPXStlErstellenBahnForm::SearchUnit()
{
    // The course search positions the browse table, and miSuchenClick then shows the found course.
    TSuchBahnForm dialog(this, *ChildDB);
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Suche Strecke")));
    return dialog.exec() == QDialog::Accepted;
}
