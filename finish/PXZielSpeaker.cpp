/*
 * Shows the runners of one category live for the speaker, with place, time behind and split times
 * at up to MaxSpeakerControls chosen timing points, re-sorted by the order picked in the tool bar.
 * The constructor builds the controls and columns. InitForm fills the sort and category choices,
 * restores the stored category and sort order, then runs the category change, which reloads the
 * rows, loads the category's timing points, shows their columns and makes a first pass. Later
 * passes go through Pass, which builds the rows late if the reload's read failed. KatNr, m_points,
 * RunningDB and the sort combo are shared by all handlers, and every change of category, points or
 * data stops RunningTimer before touching them.
 */
#include "finish/PXZielSpeaker.h"

#include "finish/LiveList.h"
#include "finish/PXSelectControlDlg.h"

#include "controls/DWCombo.h"
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/Table.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

using F = TPXZielSpeakerForm;

} // namespace

// The base class gets the list's column roles, and the start and finish time columns with their
// menu names, captions and config flags.
TPXZielSpeakerForm::TPXZielSpeakerForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TLiveListFormOf(owner, mainFormUtil, {F::ColSel, F::ColStartNr, F::ColName, F::ColClub,
                                            {F::ColText1, F::ColText2, F::ColText3}, F::ColNum1},
                      {{F::ColStart, "miShowStart", "Startzeit", &TPXAppCfg::ShowStart, true},
                       {F::ColZiel, "miShowFinishTime", "Zielzeit", &TPXAppCfg::ShowFinishTime, true}})
{
    setWindowTitle(QStringLiteral("Speaker Unterstuetzung")); // shown as the menu names it
    HelpContext = 5100;
    WorkPanel->resize(900, 460);
    QHBoxLayout *top = AddChoiceRow();
    AddTimeChoices(top);
    fld_ShowSel = new QCheckBox(QStringLiteral("Nur &markierte Teilnehmer zeigen"), WorkPanel);
    fld_ShowSel->setObjectName(QStringLiteral("fld_ShowSel"));
    auto *searchLabel = new QLabel(QStringLiteral("Start&nummer"), WorkPanel);
    fld_SuchStartnr = new TDWIntegerEdit(WorkPanel);
    fld_SuchStartnr->setObjectName(QStringLiteral("fld_SuchStartnr"));
    fld_SuchStartnr->setTypingLimit(5);
    fld_SuchStartnr->SetShowNull(false);
    fld_SuchStartnr->setMaximumWidth(70);
    fld_SuchStartnr->setToolTip(QStringLiteral("Schnellsuche: Startnummer <Enter>"));
    searchLabel->setBuddy(fld_SuchStartnr);
    top->addWidget(fld_ShowSel);
    top->addStretch();
    top->addWidget(searchLabel);
    top->addWidget(fld_SuchStartnr);

    constexpr Qt::Alignment Left = Qt::AlignLeft;
    std::vector<TLiveListColumn> columns{{QStringLiteral("M"), 22},
                                         {QStringLiteral("Stnr"), 44},
                                         {QStringLiteral("Text1"), 70, Left},
                                         {QStringLiteral("Pl"), 34},
                                         {QStringLiteral("Zeit"), 70},
                                         {MLTranslate(QStringLiteral("Time_behind")), 70},
                                         {QStringLiteral("Name"), 180, Left},
                                         {QStringLiteral("Verein"), 150, Left},
                                         {QStringLiteral("Start"), 70},
                                         {QStringLiteral("Ziel"), 70}};
    // One column per timing point, P1 up to PMaxSpeakerControls, placed between Ziel and Text2.
    for (int k = 1; k <= MaxSpeakerControls; ++k)
        columns.push_back({QStringLiteral("P%1").arg(k), 110});
    columns.insert(columns.end(), {{QStringLiteral("Text2"), 70, Left},
                                   {QStringLiteral("Text3"), 70, Left},
                                   {QStringLiteral("Num1"), 50},
                                   {QStringLiteral("Num2"), 50},
                                   {QStringLiteral("Num3"), 50}});
    AddList(columns);
    // The point columns stay hidden until a category's points are loaded; SetupSplitColumns then
    // shows those in use.
    for (int k = 0; k < MaxSpeakerControls; ++k)
        RunningDBGrid->setColumnHidden(ColP1 + k, true);

    // The tool bar: category, sort order, timing points, then clearing the highlights.
    QAction *before = tbClearSelTime;
    // The category combo, the sort combo and the points action are all inserted before
    // tbClearSelTime, so that action stays last on the bar.
    fld_KatFilter = new QComboBox(mntb_bearbeiten);
    fld_KatFilter->setObjectName(QStringLiteral("fld_KatFilter"));
    fld_KatFilter->setToolTip(QStringLiteral("Kategorie, die angezeigt werden soll"));
    fld_KatFilter->setPlaceholderText(QStringLiteral("Bitte wählen"));
    fld_KatFilter->setMinimumWidth(120);
    mntb_bearbeiten->insertWidget(before, fld_KatFilter);
    fld_ZielMonIndex = new QComboBox(mntb_bearbeiten);
    fld_ZielMonIndex->setObjectName(QStringLiteral("fld_ZielMonIndex"));
    fld_ZielMonIndex->setToolTip(QStringLiteral("Aktuelle Sortierreihenfolge"));
    fld_ZielMonIndex->setMinimumWidth(140);
    mntb_bearbeiten->insertWidget(before, fld_ZielMonIndex);
    tbSelectControls = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                   QStringLiteral("Zwischenzeiten"), this);
    tbSelectControls->setObjectName(QStringLiteral("tbSelectControls"));
    tbSelectControls->setToolTip(QStringLiteral("Wählen Sie die Zeitnahmepunkte"));
    mntb_bearbeiten->insertAction(before, tbSelectControls);

    miSelectControls = new QAction(QStringLiteral("Zwischenzeiten"), miBearbeiten);
    miSelectControls->setObjectName(QStringLiteral("miSelectControls"));
    miBearbeiten->insertAction(miClearSelTime, miSelectControls);
    // On an empty View menu value(0) gives null, and the entry and separator are appended.
    QAction *viewBefore = miView->actions().value(0);
    miVmSelectControls = new QAction(QStringLiteral("Zwischenzeiten"), miView);
    miVmSelectControls->setObjectName(QStringLiteral("miVmSelectControls"));
    miView->insertAction(viewBefore, miVmSelectControls);
    miView->insertSeparator(viewBefore);

    connect(tbSelectControls, &QAction::triggered, this, Guarded([this] { miSelectControlsClick(); }));
    connect(miSelectControls, &QAction::triggered, this, Guarded([this] { miSelectControlsClick(); }));
    connect(miVmSelectControls, &QAction::triggered, this, Guarded([this] { miSelectControlsClick(); }));
    connect(fld_ShowSel, &QCheckBox::clicked, this, Guarded([this] { fld_ShowSelClick(); }));
    connect(fld_KatFilter, &QComboBox::activated, this, Guarded([this] { fld_KatFilterChange(); }));
    connect(fld_ZielMonIndex, &QComboBox::activated, this, Guarded([this] { fld_ZielMonIndexChange(); }));
    connect(fld_SuchStartnr, &QLineEdit::returnPressed, this, Guarded([this] { SearchStartNr(); }));
}

TPXZielSpeakerForm::~TPXZielSpeakerForm() = default;

// ---------------------------------------------------------------------------
// Tables and settings

void TPXZielSpeakerForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 5100;
    // Sort items are five fixed orders followed by one item per timing point; SetupSplitColumns
    // later renames the point items from SortSplit1 on.
    fld_ZielMonIndex->clear();
    for (const char *text : {"Zeit", "Startzeit", "Startnr.", "Zielzeit", "Name"})
        fld_ZielMonIndex->addItem(MLTranslate(QLatin1String(text)));
    for (int k = 1; k <= MaxSpeakerControls; ++k)
        fld_ZielMonIndex->addItem(MLTranslate(QStringLiteral("Zwischenzeit")) + QStringLiteral(" %1").arg(k));
    fld_ZielMonIndex->setCurrentIndex(0);
    fillCategories();
    LoadSpeakerSettings();
    UpdateInterval = AppCfg().SpUpdateInterval;
    InitListChoices();
    // Called directly because activated is emitted only by a user's choice: this loads the rows
    // for the restored category.
    fld_KatFilterChange();
}

void TPXZielSpeakerForm::fillCategories()
{
    fld_KatFilter->clear();
    try {
        Table kat(WKDaten().WKDatabase(), QStringLiteral("Kat"));
        kat.setIndexName(QStringLiteral("KatKurz"));
        kat.open();
        // Null category numbers and ReserveKatNr are left out; each item's data is the KatNr that
        // findData and fld_KatFilterChange read.
        const BatchRows r = kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz")});
        for (int i = 0; i < r.size(); ++i)
            if (!r.isNull(i, 0) && r.integer(i, 0) != TOLWKDaten::ReserveKatNr)
                fld_KatFilter->addItem(r.text(i, 1), int(r.integer(i, 0)));
    } catch (const DatabaseError &e) {
        // The combo was cleared first, so after a database error it stays empty and the message
        // goes to the status bar.
        SetStatusText(e.message());
    }
}

void TPXZielSpeakerForm::LoadSpeakerSettings()
{
    const IniFile ini(AppCfg().IniName);
    KatNr = ini.ReadInteger(SettingsSection(), QStringLiteral("ClassNo"), 0);
    const int sort = ini.ReadInteger(SettingsSection(), QStringLiteral("SortOrder"), 0);
    // A stored sort order outside the combo's items falls back to the first.
    fld_ZielMonIndex->setCurrentIndex(sort >= 0 && sort < fld_ZielMonIndex->count() ? sort : 0);
    const int at = fld_KatFilter->findData(KatNr);
    // A stored category that is no longer in the combo gives index -1: no item is current and
    // KatNr becomes 0, so the list starts without a category.
    fld_KatFilter->setCurrentIndex(at);
    if (at < 0)
        KatNr = 0;
    // The option always starts off; it is only written on closing.
    fld_ShowSel->setChecked(false);
}

void TPXZielSpeakerForm::StoreListSettings()
{
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(SettingsSection(), QStringLiteral("ClassNo"), KatNr);
    ini.WriteInteger(SettingsSection(), QStringLiteral("SortOrder"), fld_ZielMonIndex->currentIndex());
    ini.WriteBool(SettingsSection(), QStringLiteral("ShowSelected"), fld_ShowSel->isChecked());
    ini.UpdateFile();
}

void TPXZielSpeakerForm::StoreUpdateInterval()
{
    AppCfg().SpUpdateInterval = UpdateInterval;
    try {
        // A failed save is ignored; the interval still holds in AppCfg for this session.
        AppCfg().Save();
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------------------
// Caption and actions

void TPXZielSpeakerForm::UpdateActions()
{
    TLiveListFormOf::UpdateActions();
    // Choosing timing points needs a chosen category.
    const bool chosen = KatNr > 0;
    for (QAction *a : {miSelectControls, miVmSelectControls, tbSelectControls})
        a->setEnabled(chosen);
}

QString TPXZielSpeakerForm::CaptionChoice() const
{
    // The category's long name; with no category or on a database error the caption asks for a
    // choice instead.
    if (KatNr > 0)
        try {
            Table t(WKDaten().WKDatabase(), QStringLiteral("Kat"));
            t.open();
            return KatLangByNr(KatNr, t);
        } catch (const DatabaseError &) {
        }
    return MLTranslate(QStringLiteral("Bitte wählen"));
}

// ---------------------------------------------------------------------------
// The list

QString TPXZielSpeakerForm::CellText(const TSpeakerRow &row, int column) const
{
    // The time type chosen in the window applies to the result, the time behind and the splits
    // alike.
    const int format = fld_RptzeitFormat->WKZeitTyp();
    switch (column) {
    case ColPl: return SpeakerPlaceText(row);
    case ColZeit: return ResultToStr(row.Zeit, row.ncKen, format);
    case ColDiff: return SpeakerDiffText(row.Diff, format);
    case ColStart: return FormatZeit(row.Start);
    case ColZiel: return FormatZeit(row.Ziel);
    default:
        // Point columns past the loaded points stay empty: with two points loaded, ColP1 + 2 gives
        // no text.
        if (column >= ColP1 && column < ColP1 + MaxSpeakerControls && column - ColP1 < m_points.size())
            return SpeakerSplitText(row, column - ColP1 + 1, format);
        return {};
    }
}

bool TPXZielSpeakerForm::RowHighlighted(size_t at, int column) const
{
    // Only the name, place and split cells can be highlighted; the split number is passed counting
    // from 1.
    const TSpeakerRow &r = RunningDB[at];
    if (column == ColName)
        return SpeakerCellHighlighted(r, TSpeakerCell::Name);
    if (column == ColPl)
        return SpeakerCellHighlighted(r, TSpeakerCell::Place);
    if (column >= ColP1 && column < ColP1 + MaxSpeakerControls)
        return SpeakerCellHighlighted(r, TSpeakerCell::Split, column - ColP1 + 1);
    return false;
}

// With the option off every row is listed; with it on only rows whose Sel is set.
bool TPXZielSpeakerForm::RowListed(size_t at) const { return !fld_ShowSel->isChecked() || RunningDB[at].Sel; }

void TPXZielSpeakerForm::ReloadRunning()
{
    TWarteBox box(QStringLiteral("Aktualisiere die Anzeige ..."), WorkCaption);
    box.Show();
    RunningTimer->stop();
    // Each reload switches the show-selected option off again.
    fld_ShowSel->setChecked(false);
    ClearShown();
    m_clubTexts.clear();
    RunningDB.clear();
    m_rowsDue = false;
    try {
        const auto patience = ReadPatience();
        // The reader forgets what it read before, then reads the category into m_source; rows are
        // built only for a category above 0.
        m_reader->Forget();
        m_reader->Read(KatNr, m_source);
        if (KatNr > 0)
            RunningDB = SpeakerRows(m_source);
    } catch (const SilentAbort &) {
        // SilentAbort goes on to the caller unreported; any other error is reported and the rows
        // are left for the next pass.
        throw;
    } catch (const std::exception &e) {
        // The rows come with the first pass that reads.
        m_rowsDue = KatNr > 0;
        ReadFailed(e);
    }
    ShowRows();
    // The next pass must not flag the freshly loaded rows as changed.
    m_suppressHighlights = true;
}

void TPXZielSpeakerForm::LoadSpeakerControls()
{
    m_points.clear();
    try {
        // m_points was cleared first, so a database error leaves no points rather than those of
        // the previous category.
        m_points = ::LoadSpeakerControls(WKDaten().WKDatabase(), KatNr, m_stage);
    } catch (const DatabaseError &e) {
        SetStatusText(e.message());
    }
}

void TPXZielSpeakerForm::SetupSplitColumns()
{
    TLiveListModel *model = RunningDBGrid->listModel();
    const int sort = fld_ZielMonIndex->currentIndex();
    for (int k = 1; k <= MaxSpeakerControls; ++k) {
        // A point counts only if it is loaded and has a CodeNr above 0. With two such points, P1
        // and P2 show their texts and the rest are hidden, titled P3 and on, with sort items
        // reading "Zwischenzeit 3" and on.
        const bool shown = k <= m_points.size() && m_points[k - 1].CodeNr > 0;
        const QString text = shown ? m_points[k - 1].Text
                                   : MLTranslate(QStringLiteral("Zwischenzeit")) + QStringLiteral(" %1").arg(k);
        model->setTitle(ColP1 + k - 1, shown ? text : QStringLiteral("P%1").arg(k));
        RunningDBGrid->setColumnHidden(ColP1 + k - 1, !shown);
        fld_ZielMonIndex->setItemText(SortSplit1 + k - 1, text);
    }
    RunningDBGrid->fitTitles();
    // The sort item chosen before the renaming stays chosen.
    fld_ZielMonIndex->setCurrentIndex(sort);
}

void TPXZielSpeakerForm::FirstPass()
{
    m_suppressHighlights = true;
    // The first pass runs at once instead of waiting for the timer; then the first row's name cell
    // is made current and the list scrolls to the top.
    RunningTimerTimer();
    if (!m_shown.empty())
        RunningDBGrid->setCurrentIndex(RunningDBGrid->listModel()->index(0, ColName));
    RunningDBGrid->setScrollPosition(0);
}

void TPXZielSpeakerForm::ReadSource() { m_reader->Read(KatNr, m_source); }

void TPXZielSpeakerForm::Pass(TWKZeit now, bool highlight)
{
    // Rows a failed reload could not build are built here from m_source, and this pass highlights
    // nothing, since every row would look new.
    if (m_rowsDue) {
        RunningDB = SpeakerRows(m_source);
        m_rowsDue = false;
        highlight = false;
    }
    SpeakerPass(RunningDB, m_source, m_points, now, highlight);
    // Re-sorted on every pass because times and places change with each read.
    ApplySortOrder(RunningDB, fld_ZielMonIndex->currentIndex(), int(m_points.size()));
}

// ---------------------------------------------------------------------------
// User actions: each one runs between passes

void TPXZielSpeakerForm::fld_KatFilterChange()
{
    // The order matters: the filter and rows follow the new KatNr, the points load before their
    // columns are set up, and the first pass comes last because it needs both rows and points.
    RunningTimer->stop();
    const QVariant chosen = fld_KatFilter->currentData();
    // The placeholder with no current item gives category 0.
    KatNr = chosen.isValid() ? chosen.toInt() : 0;
    ChildDB->setFilter(KatNr > 0 ? QList<FilterCondition>{{QStringLiteral("KatNr"), KatNr}}
                                 : QList<FilterCondition>{});
    ReloadRunning();
    LoadSpeakerControls();
    SetupSplitColumns();
    RetitleWindow();
    UpdateActions();
    FirstPass();
}

void TPXZielSpeakerForm::fld_ZielMonIndexChange()
{
    // Re-sorts the rows already in memory and redraws; nothing is read.
    ApplySortOrder(RunningDB, fld_ZielMonIndex->currentIndex(), int(m_points.size()));
    ShowRows();
}

void TPXZielSpeakerForm::RefreshData()
{
    TChildForm::RefreshData();
    RunningTimer->stop();
    ReloadRunning();
    UpdateActions();
    FirstPass();
}

void TPXZielSpeakerForm::miSelectControlsClick()
{
    if (KatNr <= 0)
        return;
    RunningTimer->stop();
    const int sort = fld_ZielMonIndex->currentIndex();
    // Only a confirmed choice in the dialog reloads the points and resets the rows.
    if (SelectSpeakerControls(this, WKDaten().WKDatabase(), KatNr, m_stage)) {
        LoadSpeakerControls();
        // The rows' point columns belong to the earlier choice.
        for (TSpeakerRow &r : RunningDB) {
            r.SIZeit.fill(WKZeitNone);
            r.SIDiff.fill(WKZeitNone);
            r.SIPl.fill(-1);
            // A highlight choice above 4 is reset to SelTimeNone; lower choices are kept.
            if (r.SelTime > 4)
                r.SelTime = SelTimeNone;
        }
        SetupSplitColumns();
        ApplySortOrder(RunningDB, sort, int(m_points.size()));
        fld_ZielMonIndex->setCurrentIndex(sort);
    }
    // Whether the choice changed or not, the reader forgets its source and a first pass runs with
    // highlights suppressed.
    m_reader->Forget();
    FirstPass();
}

void TPXZielSpeakerForm::fld_ShowSelClick() { ShowRows(); }

void TPXZielSpeakerForm::SearchStartNr()
{
    // The text is selected so that the next number typed replaces it; it stays there if the search
    // fails.
    fld_SuchStartnr->selectAll();
    bool ok = false;
    // " 42 " gives 42; empty, non-numeric, zero or negative input is ignored without a message.
    const int startNr = fld_SuchStartnr->text().trimmed().toInt(&ok);
    if (!ok || startNr <= 0)
        return;
    // The first row with that start number, looked for among all rows, including those the
    // show-selected option hides.
    const auto it = std::find_if(RunningDB.begin(), RunningDB.end(),
                                 [startNr](const TSpeakerRow &r) { return r.StartNr == startNr; });
    if (it == RunningDB.end()) {
        ShowError(QStringLiteral("Startnummer unbekannt"));
        return;
    }
    // The found row is marked with SelTimeChanged, and the field is cleared only when the search
    // succeeds.
    it->SelTime = SelTimeChanged;
    fld_SuchStartnr->clear();
    RunningDBGrid->listModel()->repaint();
}
