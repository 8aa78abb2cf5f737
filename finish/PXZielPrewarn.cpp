#include "finish/PXZielPrewarn.h"

#include "finish/LiveList.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Clock.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/MainFormUtil.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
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

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TPXZielPrewarnForm::TPXZielPrewarnForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Ankündigung"));
    HelpContext = 5120;
    WorkPanel->resize(860, 440);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 2);
    auto *pointLabel = new QLabel(QStringLiteral("&Zeitnahmepunkt"), WorkPanel);
    fld_Posten = new QComboBox(WorkPanel);
    fld_Posten->setObjectName(QStringLiteral("fld_Posten"));
    fld_Posten->setToolTip(QStringLiteral("Zeitnahmepunkt, der angekündigt wird"));
    fld_Posten->setMinimumWidth(200);
    pointLabel->setBuddy(fld_Posten);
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
    for (QWidget *w : std::initializer_list<QWidget *>{pointLabel, fld_Posten, formatLabel, fld_RptzeitFormat,
                                                        fld_StartZeitAbs, nameLabel, fld_NameLayout})
        top->addWidget(w);
    top->addStretch();
    layout->addLayout(top);

    RunningDBGrid = new TLiveListGrid(WorkPanel);
    RunningDBGrid->setObjectName(QStringLiteral("RunningDBGrid"));
    layout->addWidget(RunningDBGrid, 1);
    TLiveListModel *model = RunningDBGrid->listModel();
    model->setTitles({QStringLiteral("M"), QStringLiteral("Stnr"), QStringLiteral("Text1"), QStringLiteral("Name"),
                      QStringLiteral("Kategorie"), QStringLiteral("Verein"), QStringLiteral("Uhrzeit"),
                      QStringLiteral("Zeit"), QStringLiteral("Zeitnahmepunkt"), QStringLiteral("Text2"),
                      QStringLiteral("Text3"), QStringLiteral("Num1"), QStringLiteral("Num2"), QStringLiteral("Num3")});
    model->rows = [this] { return int(Shown.size()); };
    model->text = [this](int row, int column) { return CellText(RunningDB[size_t(Shown[size_t(row)])], column); };
    model->highlighted = [this](int row, int column) {
        return RunningDB[size_t(Shown[size_t(row)])].SelTime == 0
               && (column == ColName || column == ColZeit || column == ColUhrzeit);
    };
    model->alignment = [](int column) -> Qt::Alignment {
        return column == ColStartNr || column == ColUhrzeit || column == ColZeit || column >= ColNum1
                   ? Qt::AlignRight
                   : Qt::AlignLeft;
    };
    const int widths[ColumnCount] = {22, 44, 70, 180, 60, 150, 80, 70, 160, 70, 70, 50, 50, 50};
    for (int c = 0; c < ColumnCount; ++c)
        RunningDBGrid->setColumnWidth(c, widths[c]);
    RunningDBGrid->fitTitles();

    tbClearSelTime = new QAction(style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("Löschen"), this);
    tbClearSelTime->setObjectName(QStringLiteral("tbClearSelTime"));
    tbClearSelTime->setToolTip(QStringLiteral("Alle farbigen Markierungen aufheben"));
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbClearSelTime);

    // Nothing is edited, searched as records or reported here; no save shortcut.
    for (QAction *a : {miReport, tbReport, miSuchen, tbSuchen, miFirst, miPrior, miNext, miLAst, miInsert, tbInsert,
                       miDelete, tbDelete, miPost, tbPost, miCancel, tbCancel, tbReset})
        a->setVisible(false);
    miPost->setShortcut(QKeySequence());
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    miClearSelTime = miBearbeiten->addAction(QStringLiteral("Löschen"));
    miClearSelTime->setObjectName(QStringLiteral("miClearSelTime"));
    QAction *viewBefore = miView->actions().value(0);
    const auto option = [&](const char *name, const char *text, bool TPXAppCfg::*setting) {
        QAction *a = AddColumnOption(viewBefore, name, QLatin1String(text), setting, {});
        connect(a, &QAction::triggered, this, [this] { applyColumnOptions(); });
    };
    option("miShowStno", "Startnummer", &TPXAppCfg::ShowStno);
    option("miShowClub", "Verein", &TPXAppCfg::ShowClub);
    option("miShowT1", "Text1", &TPXAppCfg::ShowT1);
    option("miShowT2", "Text2", &TPXAppCfg::ShowT2);
    option("miShowT3", "Text3", &TPXAppCfg::ShowT3);
    option("miShowN1", "Num1", &TPXAppCfg::ShowN1);
    option("miShowN2", "Num2", &TPXAppCfg::ShowN2);
    option("miShowN3", "Num3", &TPXAppCfg::ShowN3);
    miSetupdateIntervall = miOptions->addAction(QStringLiteral("Update-Intervall"));
    miSetupdateIntervall->setObjectName(QStringLiteral("miSetupdateIntervall"));
    miSetWatchTime = miOptions->addAction(QStringLiteral("Zeitraum"));
    miSetWatchTime->setObjectName(QStringLiteral("miSetWatchTime"));

    RunningTimer = new QTimer(this);
    RunningTimer->setObjectName(QStringLiteral("RunningTimer"));

    const auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const SilentAbort &) {
            }
        };
    };
    connect(RunningTimer, &QTimer::timeout, this, guarded(&TPXZielPrewarnForm::RunningTimerTimer));
    connect(tbClearSelTime, &QAction::triggered, this, guarded(&TPXZielPrewarnForm::miClearSelTimeClick));
    connect(miClearSelTime, &QAction::triggered, this, guarded(&TPXZielPrewarnForm::miClearSelTimeClick));
    connect(miSetupdateIntervall, &QAction::triggered, this,
            guarded(&TPXZielPrewarnForm::miSetupdateIntervallClick));
    connect(miSetWatchTime, &QAction::triggered, this, guarded(&TPXZielPrewarnForm::miSetWatchTimeClick));
    connect(fld_Posten, &QComboBox::activated, this, guarded(&TPXZielPrewarnForm::fld_PostenClick));
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this,
            [this] { RunningDBGrid->listModel()->repaint(); });
    connect(RunningDBGrid, &TLiveListGrid::rowDoubleClicked, this, [this](int row) { RunningDBGridDblClick(row); });
    connect(RunningDBGrid, &TLiveListGrid::rowRightClicked, this, [this](int row) { RunningDBGridRightClick(row); });
}

TPXZielPrewarnForm::~TPXZielPrewarnForm() = default;

QString TPXZielPrewarnForm::settingsSection() const { return SectionName() + QStringLiteral("Settings"); }

// ---------------------------------------------------------------------------
// Tables and settings

void TPXZielPrewarnForm::AssignTables()
{
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    ZeroTime = WKCfg().StZT[size_t(Stage)];
    TChildForm::AssignTables();
    // Shared: the window only reads, and the workstations taking times must
    // go on writing.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        t->setExclusive(false);
        WKDaten().SetWKDatabase(*t);
    }
}

void TPXZielPrewarnForm::OpenTables()
{
    OpenTable(*ChildDB);
    Reader = std::make_unique<TPrewarnReader>(WKDaten().WKFolder, Stage);
}

void TPXZielPrewarnForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 5120;
    if (!LoadPrewarnSettings()) {
        ShowError(QStringLiteral("Keine Zeitnahmepunkte definiert"));
        Reader.reset();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    fld_RptzeitFormat->SetWKZeitTyp(AppCfg().RptZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(AppCfg().StZAbs);
    fld_NameLayout->SetNameLayout(AppCfg().NameLayout);
    fld_RptzeitFormatChange();
    RunningTimer->setInterval(std::max(UpdateInterval, MinInterval));
    UpdateCaption();
    fld_PostenClick();
}

void TPXZielPrewarnForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    CheckColumnOptions();
    applyColumnOptions();
}

void TPXZielPrewarnForm::applyColumnOptions()
{
    const TPXAppCfg &cfg = AppCfg();
    const std::pair<int, bool> columns[] = {{ColStartNr, cfg.ShowStno}, {ColClub, cfg.ShowClub},
                                            {ColText1, cfg.ShowT1},     {ColText2, cfg.ShowT2},
                                            {ColText3, cfg.ShowT3},     {ColNum1, cfg.ShowN1},
                                            {ColNum2, cfg.ShowN2},      {ColNum3, cfg.ShowN3}};
    for (const auto &[column, shown] : columns)
        RunningDBGrid->setColumnHidden(column, !shown);
}

void TPXZielPrewarnForm::ResetGridLayout()
{
    TPXAppCfg &cfg = AppCfg();
    cfg.ShowStno = cfg.ShowClub = true;
    cfg.ShowT1 = cfg.ShowT2 = cfg.ShowT3 = cfg.ShowN1 = cfg.ShowN2 = cfg.ShowN3 = false;
    try {
        cfg.Save();
    } catch (const std::exception &) {
    }
    CheckColumnOptions();
    applyColumnOptions();
    TChildForm::ResetGridLayout();
}

bool TPXZielPrewarnForm::LoadPrewarnSettings()
{
    const IniFile ini(AppCfg().IniName);
    Control = ini.ReadInteger(settingsSection(), QStringLiteral("Control"), -1);
    UpdateInterval = ini.ReadInteger(settingsSection(), QStringLiteral("UpdateInterval"), 5000);
    WatchTime = ini.ReadInteger(settingsSection(), QStringLiteral("WatchTime"), 30);
    fld_Posten->clear();
    try {
        for (const TPrewarnPoint &p : PrewarnPoints(WKDaten().WKFolder))
            fld_Posten->addItem(p.Text, p.CodeNr);
    } catch (const DatabaseError &e) {
        SetStatusText(e.message());
    }
    int at = fld_Posten->findData(Control);
    if (at < 0) {
        at = fld_Posten->count() > 0 ? 0 : -1;
        Control = at < 0 ? -1 : fld_Posten->itemData(at).toInt();
    }
    fld_Posten->setCurrentIndex(at);
    return fld_Posten->count() > 0;
}

void TPXZielPrewarnForm::StorePrewarnSettings()
{
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(settingsSection(), QStringLiteral("Control"), Control);
    ini.WriteInteger(settingsSection(), QStringLiteral("UpdateInterval"), UpdateInterval);
    ini.WriteInteger(settingsSection(), QStringLiteral("WatchTime"), WatchTime);
    ini.UpdateFile();
}

void TPXZielPrewarnForm::CloseTables()
{
    RunningTimer->stop();
    try {
        StorePrewarnSettings();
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

void TPXZielPrewarnForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miView->setEnabled(true);
    miOptions->setEnabled(true); // the base ties it to the report
}

void TPXZielPrewarnForm::UpdateCaption()
{
    TChildForm::UpdateCaption();
    if (!InWorkMode())
        return;
    QString text = windowTitle() + QStringLiteral(" - ");
    if (Control > 0)
        text += fld_Posten->currentText();
    setWindowTitle(text);
}

// ---------------------------------------------------------------------------
// The list

QString TPXZielPrewarnForm::FormatZeit(TWKZeit t) const
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    return fld_StartZeitAbs->ZeitAbsolut() ? WKZeitToClockStr(ZeroTime, t, format) : WKZeitToStr(t, format);
}

QString TPXZielPrewarnForm::lookup(QHash<int, QString> &cache, int nr, const QString &table) const
{
    if (nr < 0)
        return {};
    auto it = cache.constFind(nr);
    if (it == cache.constEnd()) {
        Table t(WKDaten().WKFolder, table);
        t.open();
        it = cache.insert(nr, table == QLatin1String("Club") ? ClubNameByNr(nr, t) : KatKurzByNr(nr, t));
    }
    return *it;
}

QString TPXZielPrewarnForm::CellText(const TPrewarnRow &row, int column) const
{
    auto *self = const_cast<TPXZielPrewarnForm *>(this);
    switch (column) {
    case ColSel: return row.Sel ? QStringLiteral("X") : QString();
    case ColStartNr: return row.StartNr > 0 ? QString::number(row.StartNr) : QString();
    case ColText1: return row.Text[0];
    case ColText2: return row.Text[1];
    case ColText3: return row.Text[2];
    case ColName: return PersonName(row.Name, row.Vorname, fld_NameLayout->NameLayout());
    case ColKat: return lookup(self->KatTexts, row.KatNr, QStringLiteral("Kat"));
    case ColClub: return lookup(self->ClubTexts, row.ClubNr, QStringLiteral("Club"));
    case ColUhrzeit: return FormatZeit(row.SIZiel);
    case ColZeit: return WKZeitToStr(row.SIZeit, fld_RptzeitFormat->WKZeitTyp());
    case ColBez: return row.Bez;
    case ColNum1:
    case ColNum2:
    case ColNum3: {
        const int n = row.Num[size_t(column - ColNum1)];
        return n >= 0 ? QString::number(n) : QString();
    }
    default: return {};
    }
}

void TPXZielPrewarnForm::ShowRows()
{
    const int current = RunningDBGrid->currentIndex().row();
    const TPrewarnRow *was = current >= 0 && size_t(current) < Shown.size() ? &RunningDB[size_t(Shown[size_t(current)])]
                                                                            : nullptr;
    const int idNr = was ? was->IdNr : 0, tbNr = was ? was->TbNr : 0, pNr = was ? was->PNr : 0;
    const int scroll = RunningDBGrid->scrollPosition();
    const int column = std::max(RunningDBGrid->currentIndex().column(), 0);
    Shown.clear();
    for (size_t i = 0; i < RunningDB.size(); ++i)
        if (PrewarnRowShown(RunningDB[i]))
            Shown.push_back(int(i));
    RunningDBGrid->listModel()->reset();
    for (size_t r = 0; r < Shown.size() && idNr != 0; ++r) {
        const TPrewarnRow &row = RunningDB[size_t(Shown[r])];
        if (row.IdNr == idNr && row.TbNr == tbNr && row.PNr == pNr) {
            RunningDBGrid->setCurrentIndex(RunningDBGrid->listModel()->index(int(r), column));
            break;
        }
    }
    RunningDBGrid->setScrollPosition(scroll);
}

void TPXZielPrewarnForm::RunningTimerTimer()
{
    RunningTimer->stop();
    struct Restart
    {
        TPXZielPrewarnForm *form;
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
        Reader->Read(Control, Source);
    } catch (const std::exception &e) {
        SetStatusText(errorText(e));
        return;
    }
    const TWKZeit now = DateTimeToWKZeit(ZeroTime, fld_RptzeitFormat->WKZeitTyp(), clock);
    PrewarnPass(RunningDB, Source, Control, now, WatchTime, !SuppressHighlights);
    SuppressHighlights = false;
    ShowRows();
}

void TPXZielPrewarnForm::Rebuild()
{
    RunningTimer->stop();
    RunningDB.clear();
    Shown.clear();
    ClubTexts.clear();
    KatTexts.clear();
    RunningDBGrid->listModel()->reset();
    if (Reader)
        Reader->Forget();
    UpdateActions();
    SuppressHighlights = true;
    RunningTimerTimer();
}

// ---------------------------------------------------------------------------
// User actions: each one runs between passes

void TPXZielPrewarnForm::fld_PostenClick()
{
    RunningTimer->stop();
    const QVariant code = fld_Posten->currentData();
    Control = code.isValid() ? code.toInt() : -1;
    UpdateCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    Rebuild();
}

void TPXZielPrewarnForm::RefreshData()
{
    TChildForm::RefreshData();
    Rebuild();
}

void TPXZielPrewarnForm::miClearSelTimeClick()
{
    for (TPrewarnRow &r : RunningDB)
        r.SelTime = -1;
    RunningDBGrid->listModel()->repaint();
}

void TPXZielPrewarnForm::miSetupdateIntervallClick()
{
    RunningTimer->stop();
    TNummernForm dialog(this, UpdateInterval, QStringLiteral("Update-Intervall für Zeiten (ms)"),
                        QStringLiteral("Update-Intervall"));
    if (dialog.exec() == QDialog::Accepted) {
        UpdateInterval = dialog.Value();
        StorePrewarnSettings();
        RunningTimer->setInterval(std::max(UpdateInterval, MinInterval));
    }
    if (Reader)
        RunningTimer->start();
}

void TPXZielPrewarnForm::miSetWatchTimeClick()
{
    RunningTimer->stop();
    TNummernForm dialog(this, WatchTime, QStringLiteral("Zeitraum rückwärts (min)"), QStringLiteral("Zeitraum"));
    if (dialog.exec() == QDialog::Accepted) {
        WatchTime = dialog.Value();
        StorePrewarnSettings();
    }
    Rebuild();
}

void TPXZielPrewarnForm::fld_RptzeitFormatChange()
{
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    RunningDBGrid->listModel()->repaint();
}

void TPXZielPrewarnForm::RunningDBGridDblClick(int row)
{
    if (row < 0 || size_t(row) >= Shown.size())
        return;
    RunningTimer->stop();
    TPrewarnRow &r = RunningDB[size_t(Shown[size_t(row)])];
    r.SelTime = r.SelTime < 0 ? 0 : -1;
    RunningDBGrid->listModel()->repaint();
    if (Reader)
        RunningTimer->start();
}

void TPXZielPrewarnForm::RunningDBGridRightClick(int row)
{
    if (row < 0 || size_t(row) >= Shown.size())
        return;
    TPrewarnRow &r = RunningDB[size_t(Shown[size_t(row)])];
    r.Sel = !r.Sel; // a marked row is hidden until the list is rebuilt
    ShowRows();
}
