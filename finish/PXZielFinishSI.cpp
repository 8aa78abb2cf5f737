#include "finish/PXZielFinishSI.h"

#include "finish/FinishLogReport.h"

#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "deviceviews/SIDriverView.h"
#include "platform/DbError.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/Table.h"
#include "shell/MainFormUtil.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

QLineEdit *shownField(QWidget *row, const char *name, const QString &hint, int width)
{
    auto *e = new QLineEdit(row);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    TPXZielFinishPCForm::AddToRow(row, e);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------
// The station

TFinishSIStation::TFinishSIStation(QWidget *window, QWidget *topPanel, int slot)
    : TDeviceStation(window, topPanel), Slot(slot)
{
    Treiber = new TSIV3Treiber(window);
    LEDPanel->setToolTip(QStringLiteral("Status der SI-Station"));
}

TFinishSIStation::~TFinishSIStation() { Treiber->ClosePort(); }

TDriverView *TFinishSIStation::MakeView() { return new TSIDriverView(Treiber, m_window); }

int ClaimFinishSISlot()
{
    auto &inUse = AppCfg().FinishSISlotInUse;
    for (int slot = 1; slot <= 4; ++slot)
        if (!inUse[size_t(slot)]) {
            inUse[size_t(slot)] = true;
            return slot;
        }
    return 5;
}

// ---------------------------------------------------------------------------
// What every window with a station shares

TPXZielFinishSIBaseForm::TPXZielFinishSIBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    // The station's code, timing point and autosend state, then its lamp.
    StationPanel = AddDeviceRow(QStringLiteral("StationPanel"));
    auto *title = new QLabel(QStringLiteral("SI-Station:"), StationPanel);
    AddToRow(StationPanel, title);
    fld_IstCodeNr = shownField(StationPanel, "fld_IstCodeNr", QStringLiteral("Code-Nr."), 48);
    fld_IstMode = shownField(StationPanel, "fld_IstMode", QStringLiteral("Zeitnahmepunkt"), 170);
    fld_IstAuto = shownField(StationPanel, "fld_IstAuto", QStringLiteral("Status Autosend"), 90);
    Station = new TFinishSIStation(this, StationPanel, 0);
    Treiber = Station->Treiber;

    miSIStation = mn_Bearbeiten->addMenu(QStringLiteral("SI-Station"));
    miSIStation->setObjectName(QStringLiteral("miSIStation"));
    miSIRestart = miSIStation->addAction(QStringLiteral("Starten"));
    miSIRestart->setObjectName(QStringLiteral("miSIRestart"));
    miCommCfg = miSIStation->addAction(QStringLiteral("Einstellen"));
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    connect(miSIRestart, &QAction::triggered, this, [this] { guarded([&] { miSIRestartClick(); }); });
    connect(miCommCfg, &QAction::triggered, this, [this] { guarded([&] { miCommCfgClick(); }); });
    const auto tool = [this](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        mntb_bearbeiten->insertAction(tbHilfeKontext, a);
        return a;
    };
    tbSIRestart = tool("tbSIRestart", QStringLiteral("Starten"), QStringLiteral("SI-Station starten"), miSIRestart);
    tbCommCfg = tool("tbCommCfg", QStringLiteral("Einstellen"),
                     QStringLiteral("Einstellungen für die serielle Schnittstelle"), miCommCfg);

    // The driver's answers come as queued calls: no box opens inside its pass.
    connect(Station, &TFinishSIStation::startRequested, this, [this] { guarded([&] { StartSIStation(true); }); });
    connect(Treiber, &TAESTreiber::WM_SIDATA, this, [this] { guarded([&] { WMSIData(); }); }, Qt::QueuedConnection);
    connect(Treiber, &TAESTreiber::WM_SIERROR, this, [this] { guarded([&] { WMSIError(); }); }, Qt::QueuedConnection);
    connect(Treiber, &TSIV3LeseTreiber::ModeSet, this,
            [this](bool ok) {
                if (!m_starting)
                    return;
                if (ok)
                    Treiber->ReadSystemBlock(1, TPostenDaten{});
                else
                    guarded([&] { stationFailed(); });
            },
            Qt::QueuedConnection);
    connect(Treiber, &TSIV3Treiber::SystemDataRead, this,
            [this](bool ok, int block, const TPostenDaten &record) {
                if (!m_starting || block != 13) // entry 1, the current setting
                    return;
                m_starting = false;
                guarded([&] {
                    if (ok)
                        stationAnswered(record.Entries[1]); // entry n lives at index n
                    else
                        stationFailed();
                });
            },
            Qt::QueuedConnection);
}

TPXZielFinishSIBaseForm::~TPXZielFinishSIBaseForm() = default;

void TPXZielFinishSIBaseForm::HideCodeAndClock()
{
    for (QWidget *w : {static_cast<QWidget *>(lbl_CodeNr), static_cast<QWidget *>(fld_CodeNr),
                       static_cast<QWidget *>(fld_Ziel)})
        w->hide();
    lbl_StartNr->setText(QStringLiteral("&Vorbelegung Startnummer"));
}

int TPXZielFinishSIBaseForm::PresetStartNr() const { return TypedNumber(fld_StartNr->text()); }

void TPXZielFinishSIBaseForm::OpenTables()
{
    TPXZielFinishPCForm::OpenTables();
    Punches = std::make_unique<TFinishPunches>(*Journal, ZeroTime);
}

void TPXZielFinishSIBaseForm::InitForm()
{
    TPXZielFinishPCForm::InitForm();
    // The port settings of the window's slot.
    Station->Slot = ClaimFinishSISlot();
    Treiber->ComPort->SettingsSection = QStringLiteral("ComPort") + QString::number(Station->Slot);
    Treiber->ComPort->LoadPortSettings();
    Station->Attach();
    Treiber->OwnerHandlesErrors = true;
    KeepTopRowWhole();
    UpdateCaption();
    StartSIStation(true);
}

void TPXZielFinishSIBaseForm::CloseTables()
{
    m_starting = false;
    try {
        Treiber->ClosePort();
    } catch (const std::exception &) {
    }
    Punches.reset();
    TPXZielFinishPCForm::CloseTables();
}

void TPXZielFinishSIBaseForm::UpdateCaption()
{
    TPXZielFinishPCForm::UpdateCaption();
    if (Initialising || InReportMode())
        return;
    const QString state = Treiber->ComPort->Connected() ? Treiber->ComPort->PortName() + QLatin1Char(':')
                                                         : MLTranslate(QStringLiteral("Offline"));
    setWindowTitle(WorkCaption + QStringLiteral(" - ") + state);
}

void TPXZielFinishSIBaseForm::UpdateActions()
{
    TPXZielFinishPCForm::UpdateActions();
    if (isVisible()) {
        UpdateCaption();
        if (MainFormUtil)
            MainFormUtil->RenameWindow(windowTitle(), this);
    }
    miSIStation->setEnabled(true);
    for (QAction *a : {tbSIRestart, tbCommCfg})
        a->setEnabled(miSIStation->isEnabled());
}

void TPXZielFinishSIBaseForm::miCommCfgClick()
{
    Station->ConfigurePort();
    UpdateCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    StartSIStation(true);
}

void TPXZielFinishSIBaseForm::StartSIStation(bool display)
{
    ShowStatus(QString());
    if (UsesStartPoint())
        StartPoint = false;
    m_display = display;
    m_starting = false;
    if (Treiber->ComPort->Connected())
        Treiber->ClosePort();
    if (!Treiber->OpenPort()) {
        stationFailed();
        return;
    }
    // The station itself is addressed; then its current setting is read.
    m_starting = true;
    Treiber->SetMSMode('M');
}

void TPXZielFinishSIBaseForm::stationAnswered(const TPostenDaten::Entry &entry)
{
    const int code = entry.CodeNumber;
    if (m_display) {
        fld_IstCodeNr->setText(QString::number(code));
        QString name = MLTranslate(QStringLiteral("Unbekannter Zeitnahmepunkt"));
        try {
            Table posten(WKDaten().WKDatabase(), QStringLiteral("BahnPosten"));
            posten.setIndexName(QStringLiteral("PNr"));
            posten.open();
            if (posten.locate(QStringLiteral("CodeNr"), code))
                name = posten.fieldByName(QStringLiteral("Bez")).asString();
        } catch (const std::exception &) {
        }
        fld_IstMode->setText(name);
    }
    fld_IstAuto->setText(MLTranslate(entry.AutoSend ? QStringLiteral("AS_On") : QStringLiteral("AS_Off")));
    bool autosend = false;
    if (entry.Mode == 5) {
        ShowError(QStringLiteral("Lesestationen sind hier nicht erlaubt."));
        fld_IstMode->setText(SIStationModeText(entry.Mode));
        StartSIReceiveOnly();
    } else if (!entry.AutoSend) {
        ShowError(QStringLiteral("Diese Station ist nicht im Autosend-Modus."));
        StartSIReceiveOnly();
    } else {
        autosend = true;
        if (UsesStartPoint()) {
            StartPoint = entry.Mode == 3 || entry.Mode == 12;
            if (StartPoint)
                fld_IstMode->setText(SIStationModeText(entry.Mode));
        }
        StationLED = 0;
        Treiber->SetLED(0);
        if (m_display) {
            fld_FilterCodeNr->SetValue(StartPoint ? 1 : code);
            fld_FilterCodeNr->setEnabled(false);
            cb_FilterCodeNr->setChecked(true);
            cb_FilterCodeNrClick();
            ShowStatus(MLTranslate(QStringLiteral("Online")));
        }
    }
    StationStarted(m_display, autosend, code);
    UpdateActions();
}

void TPXZielFinishSIBaseForm::StationStarted(bool, bool, int) {}

void TPXZielFinishSIBaseForm::stationFailed()
{
    m_starting = false;
    if (m_display) {
        for (QLineEdit *e : {fld_IstCodeNr, fld_IstMode, fld_IstAuto})
            e->clear();
        StartPoint = false;
    }
    StartSIReceiveOnly();
}

void TPXZielFinishSIBaseForm::StartSIReceiveOnly()
{
    if (UsesStartPoint())
        StartPoint = false;
    m_starting = false;
    Treiber->ClosePort();
    if (Treiber->OpenPort()) {
        // Not commanded, but its punches still come and are taken.
        StationLED = 3;
        Treiber->SetLED(3);
        ShowStatus(MLTranslate(QStringLiteral("Nur Empfang möglich")));
    } else {
        StationLED = 1;
        Treiber->SetLED(1);
        ShowStatus(MLTranslate(QStringLiteral("Offline")));
    }
    UpdateActions();
}

void TPXZielFinishSIBaseForm::WMSIData()
{
    if (HoldsPunches()) {
        WaitingChanged();
        return;
    }
    // A time being written holds the punches back; they wait in the queue.
    if (Busy || Appending || !Punches)
        return;
    Busy = true;
    Treiber->SetLED(2);
    ProcessStempelQueue();
}

void TPXZielFinishSIBaseForm::AppendingEnded()
{
    if (!Treiber->PunchList.isEmpty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMSIData(); }); });
}

void TPXZielFinishSIBaseForm::WMSIError()
{
    if (Treiber->LastError == TAESTreiber::ErrRead) {
        const QString text = Treiber->ErrorText(TAESTreiber::ErrRead, {});
        StartSIStation(false);
        ShowStatus(text);
        return;
    }
    StartSIReceiveOnly();
}

QString TPXZielFinishSIBaseForm::PunchText(const TOnlineStempel &punch)
{
    QString text = MLTranslate(QStringLiteral("Stempel")) + QLatin1Char(' ');
    if (punch.TRecord != 0xFF && punch.CardNumber > 0)
        text += MLTranslate(QStringLiteral("Chip")) + QLatin1Char(' ') + QString::number(punch.CardNumber) + QStringLiteral(", ");
    text += MLTranslate(QStringLiteral("Code")) + QLatin1Char(' ') + QString::number(punch.Code);
    if (punch.Time >= 0 && punch.Time < WKZeitDay)
        text += QStringLiteral(", ") + QTime::fromMSecsSinceStartOfDay(punch.Time * 100).toString(QStringLiteral("HH:mm:ss"));
    return text;
}

void TPXZielFinishSIBaseForm::ProcessStempelQueue()
{
    ShowStatus(QString());
    TOnlineStempelList &queue = Treiber->PunchList;
    // Only the punches there now: those that arrive meanwhile wait for the next pass.
    const int n = queue.Count();
    const int done = WorkThroughQueue(n, [&](int i, QString &what) {
        const TOnlineStempel punch = queue.Items(i);
        what = PunchText(punch);
        return ProcessPunch(punch);
    });
    for (int i = 0; i < done; ++i)
        queue.Delete(0);
    Treiber->SetLED(StationLED);
    if (done == n && !queue.isEmpty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMSIData(); }); });
}

// ---------------------------------------------------------------------------
// SportIdent without chips

TPXZielFinishSIForm::TPXZielFinishSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishSIBaseForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (SPORTident - ohne Chip-System)"));
    HelpContext = 5030;
    HideCodeAndClock();
}

void TPXZielFinishSIForm::InitForm()
{
    TPXZielFinishSIBaseForm::InitForm();
    ZielzeitTimer->stop();
    ChildDBGrid->setFocus();
}

TPunchOutcome TPXZielFinishSIForm::ProcessPunch(const TOnlineStempel &punch)
{
    return Punches->AppendStempelZeit(punch, StartPoint, PresetStartNr());
}

// ---------------------------------------------------------------------------
// PC clock with chips

TPXZielFinishPCSIForm::TPXZielFinishPCSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishSIBaseForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (PC-Uhr - Chip-System SPORTident)"));
    HelpContext = 5040;
    const auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(StationPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        AddToRow(StationPanel, b);
        return b;
    };
    btn_RestartAutoAssign = button("btn_RestartAutoAssign", QStringLiteral("START"),
                                   QStringLiteral("F9: Automatische Zuordnung neu starten"));
    btn_StopAutoAssign = button("btn_StopAutoAssign", QStringLiteral("STOP"),
                                QStringLiteral("F12: Automatische Zuordnung anhalten"));
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(btn_RestartAutoAssign);
    group->addButton(btn_StopAutoAssign);
    btn_RestartAutoAssign->setChecked(true);
    fld_AnzNotassigned = shownField(StationPanel, "fld_AnzNotassigned",
                                    QStringLiteral("Anzahl Stempel in der Warteschlange"), 44);
    fld_AnzNotassigned->setAlignment(Qt::AlignCenter);
    fld_AnzNotassigned->setText(QStringLiteral("0"));
    fld_AnzNotassigned->setAutoFillBackground(true);
    Blink(true);
    fld_AnzNotassigned->hide();
    BlinkTimer = new QTimer(this);
    BlinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
    BlinkTimer->setInterval(750);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { BlinkTimerTimer(); });
    connect(btn_RestartAutoAssign, &QToolButton::clicked, this, [this] { guarded([&] { btn_RestartAutoAssignClick(); }); });
    connect(btn_StopAutoAssign, &QToolButton::clicked, this, [this] { guarded([&] { btn_StopAutoAssignClick(); }); });

    // F9 and F12 press the buttons their hints name.
    miAutoassign = mn_Bearbeiten->addMenu(QStringLiteral("Automatische Zuordnung"));
    miAutoassign->setObjectName(QStringLiteral("miAutoassign"));
    QAction *stop = miAutoassign->addAction(QStringLiteral("Anhalten"));
    stop->setObjectName(QStringLiteral("miStopAutoAssign"));
    stop->setShortcut(Qt::Key_F12);
    QAction *restart = miAutoassign->addAction(QStringLiteral("Neu starten"));
    restart->setObjectName(QStringLiteral("miRestartAutoAssign"));
    restart->setShortcut(Qt::Key_F9);
    connect(stop, &QAction::triggered, btn_StopAutoAssign, &QToolButton::click);
    connect(restart, &QAction::triggered, btn_RestartAutoAssign, &QToolButton::click);
}

void TPXZielFinishPCSIForm::InitForm()
{
    TPXZielFinishSIBaseForm::InitForm();
    HelpContext = 5040;
}

QList<TDWColumn> TPXZielFinishPCSIForm::JournalColumns() const
{
    QList<TDWColumn> columns = TPXZielFinishSIBaseForm::JournalColumns();
    int at = 0;
    while (at < columns.size() && columns[at].fieldName != QLatin1String("StartNr"))
        ++at;
    columns.insert(at + 1, TDWColumn{QStringLiteral("SIZeit"), QStringLiteral("Stempel"), 80, true, true});
    columns.insert(at + 2, TDWColumn{QStringLiteral("SIKartenNr"), QStringLiteral("Chip-Nr"), 70, true, true});
    return columns;
}

void TPXZielFinishPCSIForm::StationStarted(bool display, bool, int codeNumber)
{
    // The PC-clock times of this window are taken at the station's timing point.
    if (display)
        fld_CodeNr->SetValue(codeNumber);
}

bool TPXZielFinishPCSIForm::HoldsPunches() const { return btn_StopAutoAssign->isChecked(); }

TPunchOutcome TPXZielFinishPCSIForm::ProcessPunch(const TOnlineStempel &punch) { return Punches->AssignStempel(punch); }

void TPXZielFinishPCSIForm::WaitingChanged() { fld_AnzNotassigned->setText(QString::number(Treiber->PunchList.Count())); }

void TPXZielFinishPCSIForm::btn_StopAutoAssignClick()
{
    btn_StopAutoAssign->setChecked(true);
    fld_AnzNotassigned->show();
    WaitingChanged();
    BlinkTimer->start();
}

void TPXZielFinishPCSIForm::btn_RestartAutoAssignClick()
{
    btn_RestartAutoAssign->setChecked(true);
    BlinkTimer->stop();
    fld_AnzNotassigned->hide();
    fld_AnzNotassigned->setText(QStringLiteral("0"));
    Blink(true);
    if (Busy || Appending || !Punches)
        return;
    ProcessHeldQueues();
}

void TPXZielFinishPCSIForm::ProcessHeldQueues()
{
    Busy = true;
    Treiber->SetLED(2);
    ProcessStempelQueue();
}

void TPXZielFinishPCSIForm::BlinkTimerTimer()
{
    if (!fld_AnzNotassigned->isVisible()) {
        BlinkTimer->stop();
        return;
    }
    m_blinkOn = !m_blinkOn;
    Blink(m_blinkOn);
}

void TPXZielFinishPCSIForm::Blink(bool on)
{
    QPalette p = fld_AnzNotassigned->palette();
    p.setColor(QPalette::Base, on ? QColor(Qt::yellow) : palette().color(QPalette::Button));
    p.setColor(QPalette::Text, Qt::red);
    fld_AnzNotassigned->setPalette(p);
}

// ---------------------------------------------------------------------------
// SportIdent with chips

TPXZielFinishSISIForm::TPXZielFinishSISIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCSIForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (SPORTident - Chip-System SPORTident)"));
    HelpContext = 5040;
    btn_RestartAutoAssign->setToolTip(QStringLiteral("F9: Automatischen Empfang neu starten"));
    btn_StopAutoAssign->setToolTip(QStringLiteral("F12: Automatischen Empfang anhalten"));
    fld_AnzNotassigned->setToolTip(QStringLiteral("Anzahl Zeiten/Stempel in der Warteschlange"));
    miAutoassign->setTitle(QStringLiteral("Automatischer Empfang"));
    cb_ZielzeitStempel = new QCheckBox(QStringLiteral("Stempel &direkt als Zeit speichern"), BottomPanel);
    cb_ZielzeitStempel->setObjectName(QStringLiteral("cb_ZielzeitStempel"));
    if (auto *bottom = qobject_cast<QBoxLayout *>(BottomPanel->layout()))
        bottom->insertWidget(bottom->count() - 2, cb_ZielzeitStempel);
    HideCodeAndClock();
}

void TPXZielFinishSISIForm::InitForm()
{
    TPXZielFinishPCSIForm::InitForm();
    ZielzeitTimer->stop();
    ChildDBGrid->setFocus();
}

TPunchOutcome TPXZielFinishSISIForm::ProcessPunch(const TOnlineStempel &punch)
{
    if (punch.TRecord == 0xFF)
        return Punches->AppendStationZeit(punch, StartPoint, PresetStartNr());
    if (cb_ZielzeitStempel->isChecked())
        return Punches->StoreStempelAsZeit(punch, StartPoint);
    return Punches->AssignStempelAtStation(punch, StartPoint);
}
