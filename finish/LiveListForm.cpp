/*
 * Base of the finish's live windows, which show the participants in a list refreshed by a timer
 * while other workstations keep writing times. The grid holds no rows of its own: its model
 * callbacks map each grid row through m_shown to a position in the descendant's rows. Each tick
 * runs pass(). It stops the timer while it works, reads the source (on a server only within a
 * lock-wait limit), lets the descendant update its rows through Pass, and then shows them again on
 * the same participant. On a server a ChangeLook asks the change log every tick, and the reader
 * reads only after it reports a change. Column visibility and the output choices live in AppCfg
 * and are saved on closing, but only by a window that opened.
 */
#include "finish/LiveListForm.h"

#include "finish/FinishFeed.h"
#include "finish/LiveList.h"
#include "finish/LiveTables.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/NummernForm.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/ServerLook.h"
#include "platform/Table.h"
#include "shell/MainFormUtil.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The timer never runs faster than this: a pass reads the database, and the
// workstations taking times share it.
constexpr int MinInterval = 500;

} // namespace

// Builds the column options in the order start number, the window's own, club, Text1 to Text3,
// Num1 to Num3. Each option becomes a view-menu item placed before the action that was first in
// the view menu. The timer is created here but gets its interval only in InitListChoices.
TLiveListForm::TLiveListForm(QWidget *owner, IMainFormUtil *mainFormUtil, const TLiveColumns &columns,
                             std::initializer_list<TLiveColumnOption> ownOptions)
    : TChildForm(owner, mainFormUtil), m_columns(columns)
{
    tbClearSelTime = new QAction(style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("Löschen"), this);
    tbClearSelTime->setObjectName(QStringLiteral("tbClearSelTime"));
    tbClearSelTime->setToolTip(QStringLiteral("Alle farbigen Markierungen aufheben"));
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbClearSelTime);

    // Nothing is edited, searched as records or reported here; no save shortcut.
    for (QAction *a : {miReport, tbReport, miSuchen, tbSuchen, miFirst, miPrior, miNext, miLAst, miInsert, tbInsert,
                       miDelete, tbDelete, miPost, tbPost, miCancel, tbCancel, tbReset})
        a->setVisible(false);
    // The save shortcut is cleared as well, so no key combination stays bound to the hidden post
    // action.
    miPost->setShortcut(QKeySequence());
    // The index-name combo sits in the toolbar as a widget; hiding the action that widgetForAction
    // ties to it hides the combo.
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    miClearSelTime = miBearbeiten->addAction(QStringLiteral("Löschen"));
    miClearSelTime->setObjectName(QStringLiteral("miClearSelTime"));

    // The columns every list has, the window's own after the start number.
    m_options.push_back({m_columns.StartNr, "miShowStno", "Startnummer", &TPXAppCfg::ShowStno, true});
    // The window's own options go directly after the start number, so the view menu lists them
    // before the club.
    m_options.insert(m_options.end(), ownOptions);
    m_options.insert(m_options.end(),
                     {{m_columns.Club, "miShowClub", "Verein", &TPXAppCfg::ShowClub, true},
                      {m_columns.Text[0], "miShowT1", "Text1", &TPXAppCfg::ShowT1, false},
                      {m_columns.Text[1], "miShowT2", "Text2", &TPXAppCfg::ShowT2, false},
                      {m_columns.Text[2], "miShowT3", "Text3", &TPXAppCfg::ShowT3, false},
                      {m_columns.Num1, "miShowN1", "Num1", &TPXAppCfg::ShowN1, false},
                      {m_columns.Num1 + 1, "miShowN2", "Num2", &TPXAppCfg::ShowN2, false},
                      {m_columns.Num1 + 2, "miShowN3", "Num3", &TPXAppCfg::ShowN3, false}});
    QAction *viewBefore = miView->actions().value(0);
    for (const TLiveColumnOption &o : m_options) {
        QAction *a = AddColumnOption(viewBefore, o.Name, QLatin1String(o.Text), o.Setting, {});
        // Any toggle re-applies every option, because applyColumnOptions reads all settings from
        // AppCfg at once.
        connect(a, &QAction::triggered, this, [this] { applyColumnOptions(); });
    }
    miSetupdateIntervall = miOptions->addAction(QStringLiteral("Update-Intervall"));
    miSetupdateIntervall->setObjectName(QStringLiteral("miSetupdateIntervall"));

    RunningTimer = new QTimer(this);
    RunningTimer->setObjectName(QStringLiteral("RunningTimer"));

    // Guarded swallows SilentAbort, so a refusal ends only that tick or click and never reaches
    // the event loop.
    connect(RunningTimer, &QTimer::timeout, this, Guarded([this] { RunningTimerTimer(); }));
    connect(tbClearSelTime, &QAction::triggered, this, Guarded([this] { miClearSelTimeClick(); }));
    connect(miClearSelTime, &QAction::triggered, this, Guarded([this] { miClearSelTimeClick(); }));
    connect(miSetupdateIntervall, &QAction::triggered, this, Guarded([this] { miSetupdateIntervallClick(); }));
}

TLiveListForm::~TLiveListForm() = default;

// The timer stops on construction; the destructor starts it again only while a reader exists, so a
// window whose reader was closed meanwhile stays stopped.
TLiveListForm::TimerHold::TimerHold(TLiveListForm *f) : form(f) { form->RunningTimer->stop(); }

TLiveListForm::TimerHold::~TimerHold()
{
    if (form->HasReader())
        form->RunningTimer->start();
}

// For a SectionName of "X" this gives "XSettings".
QString TLiveListForm::SettingsSection() const { return SectionName() + QStringLiteral("Settings"); }

// Database errors supply their own message; any other exception's what() is decoded in the local
// 8-bit encoding.
QString TLiveListForm::ErrorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

// ---------------------------------------------------------------------------
// The panel

QHBoxLayout *TLiveListForm::AddChoiceRow()
{
    // Must run before AddList, which adds the grid to m_panel.
    m_panel = new QVBoxLayout(WorkPanel);
    m_panel->setContentsMargins(0, 0, 0, 0);
    m_panel->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    m_panel->addLayout(row);
    return row;
}

void TLiveListForm::AddTimeChoices(QHBoxLayout *row)
{
    // The three combos are kept because FormatZeit and NameText read them on every paint.
    const TOutputChoices choices =
        MakeOutputChoices(WorkPanel, QStringLiteral("Zeit&format"), QStringLiteral("&Namen"));
    fld_RptzeitFormat = choices.Format;
    fld_StartZeitAbs = choices.Clock;
    fld_NameLayout = choices.Names;
    choices.AddTo(row);
    // Format and clock changes share one handler, so switching to clock time can also force an
    // hour format.
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    // The name layout affects only how cells are painted, so a repaint is enough and nothing is
    // read again.
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this, [this] {
        if (RunningDBGrid)
            RunningDBGrid->listModel()->repaint();
    });
}

void TLiveListForm::AddList(const std::vector<TLiveListColumn> &columns)
{
    RunningDBGrid = new TLiveListGrid(WorkPanel);
    RunningDBGrid->setObjectName(QStringLiteral("RunningDBGrid"));
    m_panel->addWidget(RunningDBGrid, 1);
    TLiveListModel *model = RunningDBGrid->listModel();
    QStringList titles;
    QList<Qt::Alignment> alignments;
    for (const TLiveListColumn &c : columns) {
        titles << c.Title;
        alignments << c.Align;
    }
    model->setTitles(titles);
    // Before calling these callbacks the grid must have been reset after m_shown changed, or
    // text() could index past it. With m_shown {0,3,4}, grid row 1 reads RowText(3, column).
    model->rows = [this] { return int(m_shown.size()); };
    model->text = [this](int row, int column) { return RowText(size_t(m_shown[size_t(row)]), column); };
    model->highlighted = [this](int row, int column) { return RowHighlighted(size_t(m_shown[size_t(row)]), column); };
    // Columns past the given list default to right alignment.
    model->alignment = [alignments](int column) { return alignments.value(column, Qt::AlignRight); };
    for (size_t c = 0; c < columns.size(); ++c)
        RunningDBGrid->setColumnWidth(int(c), columns[c].Width);
    RunningDBGrid->fitTitles();
    connect(RunningDBGrid, &TLiveListGrid::rowDoubleClicked, this,
            Guarded([this](int row) { RunningDBGridDblClick(row); }));
    connect(RunningDBGrid, &TLiveListGrid::rowRightClicked, this,
            Guarded([this](int row) { RunningDBGridRightClick(row); }));
}

// ---------------------------------------------------------------------------
// Tables and settings

TWKZeit TLiveListForm::zeroTime() const { return WKCfg().StZT[size_t(m_stage)]; }

void TLiveListForm::AssignTables()
{
    // CurStage is clamped to 1..MaxStages, so 0 becomes 1. m_stage indexes StZT in zeroTime and is
    // passed to the reader, so it is set before the tables open.
    m_stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    TChildForm::AssignTables();
    // Shared: the window only reads the participants, and the workstations
    // taking times must go on writing them.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        t->setExclusive(false);
        WKDaten().SetWKDatabase(*t);
    }
}

void TLiveListForm::OpenTables()
{
    OpenTable(*ChildDB);
    const QString database = WKDaten().WKDatabase();
    // The reader opens on the same database path that AssignTables gave both tables.
    OpenReader(database);
    // On a server the window asks the change log off its thread: its reader
    // takes no stamp of its own there.
    if (Database::isServerName(database)) {
        // The reader is switched to told changes before the look exists, so no stamp is taken by
        // the reader on a server.
        ReaderFollowsChangesTold();
        m_changeLook = std::make_unique<ChangeLook>(database, TLiveTables::names());
    }
}

std::optional<LockWaitLimit> TLiveListForm::ReadPatience() const
{
    // On a local database reads wait without a limit. Callers keep the returned value alive across
    // their read.
    if (!OnServer())
        return std::nullopt;
    return std::optional<LockWaitLimit>(std::in_place, FeedLockWaitMs);
}

void TLiveListForm::ReadFailed(const std::exception &e)
{
    // A slow server or another's lock passes by itself: said so, in German.
    m_readFailure = IsLockFailure(e) ? WriteFailureReason(e) : ErrorText(e);
    SetStatusText(m_readFailure);
}

void TLiveListForm::InitListChoices()
{
    LoadOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    // Applies the hour rule to the loaded choices.
    fld_RptzeitFormatChange();
    // The interval never drops below MinInterval: a stored 200 runs at 500.
    RunningTimer->setInterval(std::max(UpdateInterval, MinInterval));
}

void TLiveListForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    CheckColumnOptions();
    applyColumnOptions();
}

void TLiveListForm::applyColumnOptions()
{
    const TPXAppCfg &cfg = AppCfg();
    for (const TLiveColumnOption &o : m_options)
        RunningDBGrid->setColumnHidden(o.Column, !(cfg.*o.Setting));
}

void TLiveListForm::ResetGridLayout()
{
    TPXAppCfg &cfg = AppCfg();
    for (const TLiveColumnOption &o : m_options)
        cfg.*o.Setting = o.Shown;
    // A failed save is ignored; the grid still shows the reset columns for this session.
    try {
        cfg.Save();
    } catch (const std::exception &) {
    }
    CheckColumnOptions();
    applyColumnOptions();
    TChildForm::ResetGridLayout();
}

void TLiveListForm::CloseTables()
{
    // Stopped first so that no tick runs against tables being closed.
    RunningTimer->stop();
    // A window that did not open never loaded its choices: it saves none.
    try {
        // Save failures are swallowed so that the tables and the reader still close.
        if (Opened) {
            StoreListSettings();
            SaveOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
            AppCfg().Save();
        }
    } catch (const std::exception &) {
    }
    for (Table *t : {ChildDB, RptDB})
        CloseTable(*t);
    // The change look goes before the reader it reports to.
    m_changeLook.reset();
    CloseReader();
    TChildForm::CloseTables();
}

// ---------------------------------------------------------------------------
// Caption and actions

void TLiveListForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miView->setEnabled(true);
    miOptions->setEnabled(true); // the base ties it to the report
}

void TLiveListForm::UpdateCaption()
{
    TChildForm::UpdateCaption();
    // Outside work mode the caption stays as the base set it.
    if (InWorkMode())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + CaptionChoice());
}

void TLiveListForm::RetitleWindow()
{
    UpdateCaption();
    // MainFormUtil may be null; then only the window's own title changes.
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
}

// ---------------------------------------------------------------------------
// The list

QString TLiveListForm::FormatZeit(TWKZeit t) const
{
    // Uses the current combos and the zero time of the current stage.
    return WKZeitToClockOrStr(t, fld_RptzeitFormat->WKZeitTyp(), fld_StartZeitAbs->ZeitAbsolut(), zeroTime());
}

QString TLiveListForm::CachedText(QHash<int, QString> &cache, int nr, const QString &table,
                                  QString (*byNr)(int, Table &)) const
{
    // A negative number reads nothing and gives an empty text.
    if (nr < 0)
        return {};
    auto it = cache.constFind(nr);
    if (it == cache.constEnd()) {
        // Asked while the list paints: a text that cannot be read now is
        // shown empty and read at a later paint.
        try {
            // A fresh table is opened for each miss, under the same lock-wait limit as a pass.
            const auto patience = ReadPatience();
            Table t(WKDaten().WKDatabase(), table);
            t.open();
            it = cache.insert(nr, byNr(nr, t));
        } catch (const SilentAbort &) {
            throw;
        } catch (const std::exception &) {
            return {};
        }
    }
    return *it;
}

QString TLiveListForm::ClubText(int clubNr) const
{
    return CachedText(m_clubTexts, clubNr, QStringLiteral("Club"), ClubNameByNr);
}

QString TLiveListForm::NameText(const QString &name, const QString &vorname) const
{
    return PersonName(name, vorname, fld_NameLayout->NameLayout());
}

void TLiveListForm::ShowRows()
{
    // Back to the same participant and scroll position afterwards.
    const int current = RunningDBGrid->currentIndex().row();
    // Without a current row the key is all zeros, which RowKey's convention reads as nobody.
    const std::array<int, 3> key =
        current >= 0 && size_t(current) < m_shownKeys.size() ? m_shownKeys[size_t(current)] : std::array<int, 3>{};
    const int scroll = RunningDBGrid->scrollPosition();
    // A missing current column falls back to column 0.
    const int column = std::max(RunningDBGrid->currentIndex().column(), 0);
    m_shown.clear();
    m_shownKeys.clear();
    for (size_t i = 0; i < RowCount(); ++i)
        if (RowListed(i)) {
            m_shown.push_back(int(i));
            m_shownKeys.push_back(RowKey(i));
        }
    // The model is reset before the current index is set, because rows may have moved or gone.
    RunningDBGrid->listModel()->reset();
    // The search is skipped when the key is nobody.
    for (size_t r = 0; r < m_shown.size() && key[0] != 0; ++r)
        if (m_shownKeys[r] == key) {
            RunningDBGrid->setCurrentIndex(RunningDBGrid->listModel()->index(int(r), column));
            break;
        }
    // Restored last, since setting the current index may scroll the view.
    RunningDBGrid->setScrollPosition(scroll);
}

void TLiveListForm::ClearShown()
{
    m_shown.clear();
    m_shownKeys.clear();
    RunningDBGrid->listModel()->reset();
}

void TLiveListForm::RunningTimerTimer()
{
    // The answer arrives later. If nothing changed or the reader is gone it does nothing;
    // otherwise the reader is told. A pass runs at once only while the timer is active; a hold by
    // a pass or a dialog leaves the change for the next tick. SilentAbort is swallowed here
    // because this callback runs outside Guarded.
    if (m_changeLook)
        m_changeLook->ask([this](bool changed) {
            if (!changed || !HasReader())
                return;
            ReaderChanged();
            // Read at once, unless a pass or a user action holds the timer:
            // then the next tick reads what was said.
            if (!RunningTimer->isActive())
                return;
            try {
                pass();
            } catch (const SilentAbort &) {
            }
        });
    // Runs on every tick; on a server the reader reads only what it was told changed.
    pass();
}

void TLiveListForm::pass()
{
    // The timer stays stopped during the pass so ticks cannot pile up, and restarts when the hold
    // leaves scope.
    const TimerHold hold(this);
    if (!HasReader())
        return;
    const QDateTime clock = ClockNow();
    SetStateText(clock.time().toString(QStringLiteral("hh:mm:ss")));
    try {
        // The limit stays in force for the whole ReadSource.
        const auto patience = ReadPatience();
        ReadSource();
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &e) {
        // The list stays as it was; the next pass tries again.
        ReadFailed(e);
        return;
    }
    // The status is cleared only while it still shows this failure's text, so a later message is
    // not erased.
    if (!m_readFailure.isEmpty()) {
        if (StatusText(1) == m_readFailure)
            SetStatusText(QString());
        m_readFailure.clear();
    }
    // The time of day converted relative to the stage's zero time in the chosen format.
    const TWKZeit now = DateTimeToWKZeit(zeroTime(), fld_RptzeitFormat->WKZeitTyp(), clock);
    // The first pass after opening passes highlight false, so rows that are already there do not
    // all light up; later passes highlight.
    Pass(now, !m_suppressHighlights);
    m_suppressHighlights = false;
    ShowRows();
}

// ---------------------------------------------------------------------------
// User actions: each one runs between passes

void TLiveListForm::miClearSelTimeClick()
{
    // Only a repaint: clearing highlights does not change which rows are listed.
    ClearHighlights();
    RunningDBGrid->listModel()->repaint();
}

void TLiveListForm::miSetupdateIntervallClick()
{
    // Keeps the timer stopped while the dialog is open; when the hold ends the timer starts with
    // the new interval.
    const TimerHold hold(this);
    TNummernForm dialog(this, UpdateInterval, QStringLiteral("Update-Intervall für Zeiten (ms)"),
                        QStringLiteral("Update-Intervall"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The value is stored as typed; only the timer is floored, so 100 is kept but runs at 500.
    UpdateInterval = dialog.Value();
    StoreUpdateInterval();
    RunningTimer->setInterval(std::max(UpdateInterval, MinInterval));
}

void TLiveListForm::fld_RptzeitFormatChange()
{
    // Clock times need the hours.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    // The grid does not exist before AddList.
    if (RunningDBGrid)
        RunningDBGrid->listModel()->repaint();
}

void TLiveListForm::RunningDBGridDblClick(int row)
{
    // Rows outside m_shown, such as a click below the last row, are ignored.
    if (row < 0 || size_t(row) >= m_shown.size())
        return;
    // Held so that no pass runs between the toggle and the repaint.
    const TimerHold hold(this);
    ToggleHighlight(size_t(m_shown[size_t(row)]));
    RunningDBGrid->listModel()->repaint();
}

void TLiveListForm::RunningDBGridRightClick(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return;
    ToggleMark(size_t(m_shown[size_t(row)]));
    // A mark can change which rows are listed, so the rows are shown anew instead of repainted.
    ShowRows();
}
