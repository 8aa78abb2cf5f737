#include "finish/PXZielSpeaker.h"

#include "finish/LiveList.h"
#include "finish/PXSelectControlDlg.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/WarteBox.h"
#include "platform/Clock.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/MainFormUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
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

QString number(int n) { return n > 0 ? QString::number(n) : QString(); }

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TPXZielSpeakerForm::TPXZielSpeakerForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Speaker Unterstützung"));
    HelpContext = 5100;
    WorkPanel->resize(900, 460);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 2);
    auto *formatLabel = new QLabel(QStringLiteral("Zeit&format"), WorkPanel);
    fld_RptzeitFormat = new TDWWKZeitTypCombo(WorkPanel);
    fld_RptzeitFormat->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    formatLabel->setBuddy(fld_RptzeitFormat);
    fld_StartZeitAbs = new TDWWKZeitAbsCombo(WorkPanel);
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    auto *nameLabel = new QLabel(QStringLiteral("&Namen"), WorkPanel);
    fld_NameLayout = new TDWNameLayoutCombo(WorkPanel);
    fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    nameLabel->setBuddy(fld_NameLayout);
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
    for (QWidget *w : std::initializer_list<QWidget *>{formatLabel, fld_RptzeitFormat, fld_StartZeitAbs, nameLabel,
                                                        fld_NameLayout, fld_ShowSel})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(searchLabel);
    top->addWidget(fld_SuchStartnr);
    layout->addLayout(top);

    RunningDBGrid = new TLiveListGrid(WorkPanel);
    RunningDBGrid->setObjectName(QStringLiteral("RunningDBGrid"));
    layout->addWidget(RunningDBGrid, 1);
    TLiveListModel *model = RunningDBGrid->listModel();
    QStringList titles{QStringLiteral("M"),       QStringLiteral("Stnr"),   QStringLiteral("Text1"),
                       QStringLiteral("Pl"),      QStringLiteral("Zeit"),   MLTranslate(QStringLiteral("Time_behind")),
                       QStringLiteral("Name"),    QStringLiteral("Verein"), QStringLiteral("Start"),
                       QStringLiteral("Ziel")};
    for (int k = 1; k <= MaxSpeakerControls; ++k)
        titles << QStringLiteral("P%1").arg(k);
    titles << QStringLiteral("Text2") << QStringLiteral("Text3") << QStringLiteral("Num1") << QStringLiteral("Num2")
           << QStringLiteral("Num3");
    model->setTitles(titles);
    model->rows = [this] { return int(Shown.size()); };
    model->text = [this](int row, int column) { return CellText(RunningDB[size_t(Shown[size_t(row)])], column); };
    model->highlighted = [this](int row, int column) {
        const TSpeakerRow &r = RunningDB[size_t(Shown[size_t(row)])];
        if (column == ColName)
            return SpeakerCellHighlighted(r, TSpeakerCell::Name);
        if (column == ColPl)
            return SpeakerCellHighlighted(r, TSpeakerCell::Place);
        if (column >= ColP1 && column < ColP1 + MaxSpeakerControls)
            return SpeakerCellHighlighted(r, TSpeakerCell::Split, column - ColP1 + 1);
        return false;
    };
    model->alignment = [](int column) -> Qt::Alignment {
        return column == ColName || column == ColClub || column == ColText1 || column == ColText2
                       || column == ColText3
                   ? Qt::AlignLeft
                   : Qt::AlignRight;
    };
    const int widths[ColumnCount] = {22, 44, 70, 34, 70, 70, 180, 150, 70, 70, 110, 110, 110, 110, 110, 70, 70, 50, 50, 50};
    for (int c = 0; c < ColumnCount; ++c)
        RunningDBGrid->setColumnWidth(c, widths[c]);
    RunningDBGrid->fitTitles();
    for (int k = 0; k < MaxSpeakerControls; ++k)
        RunningDBGrid->setColumnHidden(ColP1 + k, true);

    // The tool bar: category, sort order, timing points, clearing the highlights.
    QAction *before = tbHilfeKontext;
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
    tbClearSelTime = new QAction(style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("Löschen"), this);
    tbClearSelTime->setObjectName(QStringLiteral("tbClearSelTime"));
    tbClearSelTime->setToolTip(QStringLiteral("Alle farbigen Markierungen aufheben"));
    mntb_bearbeiten->insertAction(before, tbClearSelTime);

    // Nothing is edited, searched as records or reported here.
    for (QAction *a : {miReport, tbReport, miSuchen, tbSuchen, miFirst, miPrior, miNext, miLAst, miInsert, tbInsert,
                       miDelete, tbDelete, miPost, tbPost, miCancel, tbCancel, tbReset})
        a->setVisible(false);
    miPost->setShortcut(QKeySequence());
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    miSelectControls = miBearbeiten->addAction(QStringLiteral("Zwischenzeiten"));
    miSelectControls->setObjectName(QStringLiteral("miSelectControls"));
    miClearSelTime = miBearbeiten->addAction(QStringLiteral("Löschen"));
    miClearSelTime->setObjectName(QStringLiteral("miClearSelTime"));
    QAction *viewBefore = miView->actions().value(0);
    miVmSelectControls = new QAction(QStringLiteral("Zwischenzeiten"), miView);
    miVmSelectControls->setObjectName(QStringLiteral("miVmSelectControls"));
    miView->insertAction(viewBefore, miVmSelectControls);
    miView->insertSeparator(viewBefore);
    const auto option = [&](const char *name, const char *text, bool TPXAppCfg::*setting) {
        QAction *a = AddColumnOption(viewBefore, name, QLatin1String(text), setting, {});
        connect(a, &QAction::triggered, this, [this] { applyColumnOptions(); });
    };
    option("miShowStno", "Startnummer", &TPXAppCfg::ShowStno);
    option("miShowStart", "Startzeit", &TPXAppCfg::ShowStart);
    option("miShowFinishTime", "Zielzeit", &TPXAppCfg::ShowFinishTime);
    option("miShowClub", "Verein", &TPXAppCfg::ShowClub);
    option("miShowT1", "Text1", &TPXAppCfg::ShowT1);
    option("miShowT2", "Text2", &TPXAppCfg::ShowT2);
    option("miShowT3", "Text3", &TPXAppCfg::ShowT3);
    option("miShowN1", "Num1", &TPXAppCfg::ShowN1);
    option("miShowN2", "Num2", &TPXAppCfg::ShowN2);
    option("miShowN3", "Num3", &TPXAppCfg::ShowN3);
    miSetupdateIntervall = miOptions->addAction(QStringLiteral("Update-Intervall"));
    miSetupdateIntervall->setObjectName(QStringLiteral("miSetupdateIntervall"));

    RunningTimer = new QTimer(this);
    RunningTimer->setObjectName(QStringLiteral("RunningTimer"));
    RunningTimer->setInterval(AppCfg().SpUpdateInterval);

    // Every handler is entered from the event loop: a refusal ends it there.
    const auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const SilentAbort &) {
            }
        };
    };
    connect(RunningTimer, &QTimer::timeout, this, guarded(&TPXZielSpeakerForm::RunningTimerTimer));
    connect(tbSelectControls, &QAction::triggered, this, guarded(&TPXZielSpeakerForm::miSelectControlsClick));
    connect(miSelectControls, &QAction::triggered, this, guarded(&TPXZielSpeakerForm::miSelectControlsClick));
    connect(miVmSelectControls, &QAction::triggered, this, guarded(&TPXZielSpeakerForm::miSelectControlsClick));
    connect(tbClearSelTime, &QAction::triggered, this, guarded(&TPXZielSpeakerForm::miClearSelTimeClick));
    connect(miClearSelTime, &QAction::triggered, this, guarded(&TPXZielSpeakerForm::miClearSelTimeClick));
    connect(miSetupdateIntervall, &QAction::triggered, this,
            guarded(&TPXZielSpeakerForm::miSetupdateIntervallClick));
    connect(fld_ShowSel, &QCheckBox::clicked, this, guarded(&TPXZielSpeakerForm::fld_ShowSelClick));
    connect(fld_KatFilter, &QComboBox::activated, this, guarded(&TPXZielSpeakerForm::fld_KatFilterChange));
    connect(fld_ZielMonIndex, &QComboBox::activated, this, guarded(&TPXZielSpeakerForm::fld_ZielMonIndexChange));
    connect(fld_SuchStartnr, &QLineEdit::returnPressed, this, guarded(&TPXZielSpeakerForm::SearchStartNr));
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this,
            [this] { RunningDBGrid->listModel()->repaint(); });
    connect(RunningDBGrid, &TLiveListGrid::rowDoubleClicked, this, [this](int row) {
        try {
            RunningDBGridDblClick(row);
        } catch (const SilentAbort &) {
        }
    });
    connect(RunningDBGrid, &TLiveListGrid::rowRightClicked, this, [this](int row) {
        try {
            RunningDBGridRightClick(row);
        } catch (const SilentAbort &) {
        }
    });
}

TPXZielSpeakerForm::~TPXZielSpeakerForm() = default;

QString TPXZielSpeakerForm::settingsSection() const { return SectionName() + QStringLiteral("Settings"); }

template <class F> void TPXZielSpeakerForm::withTimerStopped(F f)
{
    RunningTimer->stop();
    struct Restart
    {
        TPXZielSpeakerForm *form;
        ~Restart()
        {
            if (form->ChildDB->active())
                form->RunningTimer->start();
        }
    } restart{this};
    f();
}

// ---------------------------------------------------------------------------
// Tables and settings

void TPXZielSpeakerForm::AssignTables()
{
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    ZeroTime = WKCfg().StZT[size_t(Stage)];
    TChildForm::AssignTables();
    // Shared: the window only reads the participants, and the workstations
    // taking times must go on writing them.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        t->setExclusive(false);
        WKDaten().SetWKDatabase(*t);
    }
}

void TPXZielSpeakerForm::OpenTables()
{
    OpenTable(*ChildDB);
    Reader = std::make_unique<TSpeakerReader>(WKDaten().WKFolder, Stage);
}

void TPXZielSpeakerForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 5100;
    fld_ZielMonIndex->clear();
    for (const char *text : {"Zeit", "Startzeit", "Startnr.", "Zielzeit", "Name"})
        fld_ZielMonIndex->addItem(MLTranslate(QLatin1String(text)));
    for (int k = 1; k <= MaxSpeakerControls; ++k)
        fld_ZielMonIndex->addItem(MLTranslate(QStringLiteral("Zwischenzeit")) + QStringLiteral(" %1").arg(k));
    fld_ZielMonIndex->setCurrentIndex(0);
    fillCategories();
    LoadSpeakerSettings();
    fld_RptzeitFormat->SetWKZeitTyp(AppCfg().RptZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(AppCfg().StZAbs);
    fld_NameLayout->SetNameLayout(AppCfg().NameLayout);
    fld_RptzeitFormatChange();
    RunningTimer->setInterval(std::max(AppCfg().SpUpdateInterval, MinInterval));
    fld_KatFilterChange();
}

void TPXZielSpeakerForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    CheckColumnOptions();
    applyColumnOptions();
}

void TPXZielSpeakerForm::applyColumnOptions()
{
    const TPXAppCfg &cfg = AppCfg();
    const std::pair<int, bool> columns[] = {{ColStartNr, cfg.ShowStno}, {ColStart, cfg.ShowStart},
                                            {ColZiel, cfg.ShowFinishTime}, {ColClub, cfg.ShowClub},
                                            {ColText1, cfg.ShowT1},       {ColText2, cfg.ShowT2},
                                            {ColText3, cfg.ShowT3},       {ColNum1, cfg.ShowN1},
                                            {ColNum2, cfg.ShowN2},        {ColNum3, cfg.ShowN3}};
    for (const auto &[column, shown] : columns)
        RunningDBGrid->setColumnHidden(column, !shown);
}

void TPXZielSpeakerForm::ResetGridLayout()
{
    TPXAppCfg &cfg = AppCfg();
    cfg.ShowStno = cfg.ShowStart = cfg.ShowFinishTime = cfg.ShowClub = true;
    cfg.ShowT1 = cfg.ShowT2 = cfg.ShowT3 = cfg.ShowN1 = cfg.ShowN2 = cfg.ShowN3 = false;
    try {
        cfg.Save();
    } catch (const std::exception &) {
    }
    CheckColumnOptions();
    applyColumnOptions();
    TChildForm::ResetGridLayout();
}

void TPXZielSpeakerForm::fillCategories()
{
    fld_KatFilter->clear();
    try {
        Table kat(WKDaten().WKFolder, QStringLiteral("Kat"));
        kat.setIndexName(QStringLiteral("KatKurz"));
        kat.open();
        const BatchRows r = kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz")});
        for (int i = 0; i < r.size(); ++i)
            if (!r.isNull(i, 0) && r.integer(i, 0) != TOLWKDaten::ReserveKatNr)
                fld_KatFilter->addItem(r.text(i, 1), int(r.integer(i, 0)));
    } catch (const DatabaseError &e) {
        SetStatusText(e.message());
    }
}

void TPXZielSpeakerForm::LoadSpeakerSettings()
{
    const IniFile ini(AppCfg().IniName);
    KatNr = ini.ReadInteger(settingsSection(), QStringLiteral("ClassNo"), 0);
    const int sort = ini.ReadInteger(settingsSection(), QStringLiteral("SortOrder"), 0);
    fld_ZielMonIndex->setCurrentIndex(sort >= 0 && sort < fld_ZielMonIndex->count() ? sort : 0);
    const int at = fld_KatFilter->findData(KatNr);
    fld_KatFilter->setCurrentIndex(at);
    if (at < 0)
        KatNr = 0;
    // The option always starts off; it is only written on closing.
    fld_ShowSel->setChecked(false);
}

void TPXZielSpeakerForm::StoreSpeakerSettings()
{
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(settingsSection(), QStringLiteral("ClassNo"), KatNr);
    ini.WriteInteger(settingsSection(), QStringLiteral("SortOrder"), fld_ZielMonIndex->currentIndex());
    ini.WriteBool(settingsSection(), QStringLiteral("ShowSelected"), fld_ShowSel->isChecked());
    ini.UpdateFile();
}

void TPXZielSpeakerForm::CloseTables()
{
    RunningTimer->stop();
    try {
        StoreSpeakerSettings();
        AppCfg().StZAbs = fld_StartZeitAbs->ZeitAbsolut();
        AppCfg().RptZFormat = std::uint8_t(fld_RptzeitFormat->WKZeitTyp());
        AppCfg().NameLayout = fld_NameLayout->NameLayout();
        AppCfg().Save();
    } catch (const std::exception &) {
    }
    for (Table *t : {ChildDB, RptDB})
        CloseTable(*t);
    Reader.reset();
    TChildForm::CloseTables();
}

// ---------------------------------------------------------------------------
// Caption and actions

void TPXZielSpeakerForm::UpdateActions()
{
    TChildForm::UpdateActions();
    const bool chosen = KatNr > 0;
    for (QAction *a : {miSelectControls, miVmSelectControls, tbSelectControls})
        a->setEnabled(chosen);
    miView->setEnabled(true);
    miOptions->setEnabled(true); // the base ties it to the report
}

void TPXZielSpeakerForm::UpdateCaption()
{
    TChildForm::UpdateCaption();
    if (!InWorkMode())
        return;
    QString kat = MLTranslate(QStringLiteral("Bitte wählen"));
    if (KatNr > 0)
        try {
            Table t(WKDaten().WKFolder, QStringLiteral("Kat"));
            t.open();
            kat = KatLangByNr(KatNr, t);
        } catch (const DatabaseError &) {
        }
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + kat);
}

// ---------------------------------------------------------------------------
// The list

QString TPXZielSpeakerForm::FormatZeit(TWKZeit t) const
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    return fld_StartZeitAbs->ZeitAbsolut() ? WKZeitToClockStr(ZeroTime, t, format) : WKZeitToStr(t, format);
}

QString TPXZielSpeakerForm::CellText(const TSpeakerRow &row, int column) const
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    switch (column) {
    case ColSel: return row.Sel ? QStringLiteral("X") : QString();
    case ColStartNr: return number(row.StartNr);
    case ColText1: return row.Text[0];
    case ColText2: return row.Text[1];
    case ColText3: return row.Text[2];
    case ColPl: return number(row.Pl);
    case ColZeit: return ResultToStr(row.Zeit, row.ncKen, format);
    case ColDiff: return SpeakerDiffText(row.Diff, format);
    case ColName: return PersonName(row.Name, row.Vorname, fld_NameLayout->NameLayout());
    case ColClub: {
        if (row.ClubNr < 0)
            return {};
        auto &texts = const_cast<QHash<int, QString> &>(ClubTexts);
        auto it = texts.constFind(row.ClubNr);
        if (it == texts.constEnd()) {
            Table club(WKDaten().WKFolder, QStringLiteral("Club"));
            club.open();
            it = texts.insert(row.ClubNr, ClubNameByNr(row.ClubNr, club));
        }
        return *it;
    }
    case ColStart: return FormatZeit(row.Start);
    case ColZiel: return FormatZeit(row.Ziel);
    case ColNum1:
    case ColNum2:
    case ColNum3: {
        const int n = row.Num[size_t(column - ColNum1)];
        return n >= 0 ? QString::number(n) : QString();
    }
    default:
        if (column >= ColP1 && column < ColP1 + MaxSpeakerControls && column - ColP1 < Points.size())
            return SpeakerSplitText(row, column - ColP1 + 1, format);
        return {};
    }
}

void TPXZielSpeakerForm::ShowRows()
{
    // Back to the same participant and scroll position afterwards.
    const int current = RunningDBGrid->currentIndex().row();
    const int idNr = current >= 0 && size_t(current) < Shown.size() ? RunningDB[size_t(Shown[size_t(current)])].IdNr : 0;
    const int scroll = RunningDBGrid->scrollPosition();
    const int column = std::max(RunningDBGrid->currentIndex().column(), 0);
    Shown.clear();
    const bool onlyMarked = fld_ShowSel->isChecked();
    for (size_t i = 0; i < RunningDB.size(); ++i)
        if (!onlyMarked || RunningDB[i].Sel)
            Shown.push_back(int(i));
    RunningDBGrid->listModel()->reset();
    for (size_t r = 0; r < Shown.size() && idNr != 0; ++r)
        if (RunningDB[size_t(Shown[r])].IdNr == idNr) {
            RunningDBGrid->setCurrentIndex(RunningDBGrid->listModel()->index(int(r), column));
            break;
        }
    RunningDBGrid->setScrollPosition(scroll);
}

void TPXZielSpeakerForm::ReloadRunning()
{
    TWarteBox box(QStringLiteral("Aktualisiere die Anzeige ..."), WorkCaption);
    box.Show();
    RunningTimer->stop();
    fld_ShowSel->setChecked(false);
    ClubTexts.clear();
    RunningDB.clear();
    try {
        Reader->Forget();
        Reader->Read(KatNr, Source);
        if (KatNr > 0)
            RunningDB = SpeakerRows(Source);
    } catch (const std::exception &e) {
        SetStatusText(errorText(e));
    }
    Shown.clear();
    RunningDBGrid->listModel()->reset();
    ShowRows();
    SuppressHighlights = true;
}

void TPXZielSpeakerForm::LoadSpeakerControls()
{
    Points.clear();
    try {
        Points = ::LoadSpeakerControls(WKDaten().WKFolder, KatNr, Stage);
    } catch (const DatabaseError &e) {
        SetStatusText(e.message());
    }
}

void TPXZielSpeakerForm::SetupSplitColumns()
{
    TLiveListModel *model = RunningDBGrid->listModel();
    const int sort = fld_ZielMonIndex->currentIndex();
    for (int k = 1; k <= MaxSpeakerControls; ++k) {
        const bool shown = k <= Points.size() && Points[k - 1].CodeNr > 0;
        const QString text = shown ? Points[k - 1].Text
                                   : MLTranslate(QStringLiteral("Zwischenzeit")) + QStringLiteral(" %1").arg(k);
        model->setTitle(ColP1 + k - 1, shown ? text : QStringLiteral("P%1").arg(k));
        RunningDBGrid->setColumnHidden(ColP1 + k - 1, !shown);
        fld_ZielMonIndex->setItemText(SortSplit1 + k - 1, text);
    }
    RunningDBGrid->fitTitles();
    fld_ZielMonIndex->setCurrentIndex(sort);
}

void TPXZielSpeakerForm::FirstPass()
{
    SuppressHighlights = true;
    RunningTimerTimer();
    if (!Shown.empty())
        RunningDBGrid->setCurrentIndex(RunningDBGrid->listModel()->index(0, ColName));
    RunningDBGrid->setScrollPosition(0);
}

void TPXZielSpeakerForm::RunningTimerTimer()
{
    RunningTimer->stop();
    struct Restart
    {
        TPXZielSpeakerForm *form;
        ~Restart()
        {
            if (form->Reader)
                form->RunningTimer->start();
        }
    } restart{this};
    if (!Reader)
        return;
    const QDateTime clock = ClockNow();
    SetStateText(clock.time().toString(QStringLiteral("hh:mm:ss")));
    try {
        Reader->Read(KatNr, Source);
    } catch (const std::exception &e) {
        // The list stays as it was; the next pass tries again.
        SetStatusText(errorText(e));
        return;
    }
    const TWKZeit now = DateTimeToWKZeit(ZeroTime, fld_RptzeitFormat->WKZeitTyp(), clock);
    SpeakerPass(RunningDB, Source, Points, now, !SuppressHighlights);
    SuppressHighlights = false;
    ApplySortOrder(RunningDB, fld_ZielMonIndex->currentIndex(), int(Points.size()));
    ShowRows();
}

// ---------------------------------------------------------------------------
// User actions: each one runs between passes

void TPXZielSpeakerForm::fld_KatFilterChange()
{
    RunningTimer->stop();
    const QVariant chosen = fld_KatFilter->currentData();
    KatNr = chosen.isValid() ? chosen.toInt() : 0;
    ChildDB->setFilter(KatNr > 0 ? QList<FilterCondition>{{QStringLiteral("KatNr"), KatNr}}
                                 : QList<FilterCondition>{});
    ReloadRunning();
    LoadSpeakerControls();
    SetupSplitColumns();
    UpdateCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    UpdateActions();
    FirstPass();
}

void TPXZielSpeakerForm::fld_ZielMonIndexChange()
{
    ApplySortOrder(RunningDB, fld_ZielMonIndex->currentIndex(), int(Points.size()));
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
    if (SelectSpeakerControls(this, WKDaten().WKFolder, KatNr, Stage)) {
        LoadSpeakerControls();
        // The rows' point columns belong to the earlier choice.
        for (TSpeakerRow &r : RunningDB) {
            r.SIZeit.fill(WKZeitNone);
            r.SIDiff.fill(WKZeitNone);
            r.SIPl.fill(-1);
            if (r.SelTime > 4)
                r.SelTime = SelTimeNone;
        }
        SetupSplitColumns();
        ApplySortOrder(RunningDB, sort, int(Points.size()));
        fld_ZielMonIndex->setCurrentIndex(sort);
    }
    Reader->Forget();
    FirstPass();
}

void TPXZielSpeakerForm::miClearSelTimeClick()
{
    for (TSpeakerRow &r : RunningDB)
        r.SelTime = SelTimeNone;
    RunningDBGrid->listModel()->repaint();
}

void TPXZielSpeakerForm::miSetupdateIntervallClick()
{
    withTimerStopped([this] {
        TNummernForm dialog(this, AppCfg().SpUpdateInterval, QStringLiteral("Update-Intervall für Zeiten (ms)"),
                            QStringLiteral("Update-Intervall"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        AppCfg().SpUpdateInterval = dialog.Value();
        try {
            AppCfg().Save();
        } catch (const std::exception &) {
        }
        RunningTimer->setInterval(std::max(dialog.Value(), MinInterval));
    });
}

void TPXZielSpeakerForm::fld_ShowSelClick() { ShowRows(); }

void TPXZielSpeakerForm::fld_RptzeitFormatChange()
{
    // Clock times need the hours.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    RunningDBGrid->listModel()->repaint();
}

void TPXZielSpeakerForm::SearchStartNr()
{
    fld_SuchStartnr->selectAll();
    bool ok = false;
    const int startNr = fld_SuchStartnr->text().trimmed().toInt(&ok);
    if (!ok || startNr <= 0)
        return;
    const auto it = std::find_if(RunningDB.begin(), RunningDB.end(),
                                 [startNr](const TSpeakerRow &r) { return r.StartNr == startNr; });
    if (it == RunningDB.end()) {
        ShowError(QStringLiteral("Startnummer unbekannt"));
        return;
    }
    it->SelTime = SelTimeChanged;
    fld_SuchStartnr->clear();
    RunningDBGrid->listModel()->repaint();
}

void TPXZielSpeakerForm::RunningDBGridDblClick(int row)
{
    if (row < 0 || size_t(row) >= Shown.size())
        return;
    withTimerStopped([this, row] {
        TSpeakerRow &r = RunningDB[size_t(Shown[size_t(row)])];
        r.SelTime = r.SelTime < 0 ? SelTimeChanged : SelTimeNone;
        RunningDBGrid->listModel()->repaint();
    });
}

void TPXZielSpeakerForm::RunningDBGridRightClick(int row)
{
    if (row < 0 || size_t(row) >= Shown.size())
        return;
    TSpeakerRow &r = RunningDB[size_t(Shown[size_t(row)])];
    r.Sel = !r.Sel;
    ShowRows();
}
