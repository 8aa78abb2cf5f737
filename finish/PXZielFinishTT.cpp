#include "finish/PXZielFinishTT.h"

#include "finish/FinishLogReport.h"

#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "deviceviews/DeviceStation.h"
#include "devices/AlgeDriv.h"
#include "devices/ReiDriv.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/MainFormUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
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

QString recordText(const TTimeOnlineStempel &record)
{
    QString text = MLTranslate(record.Kind % 2 == 1 ? QStringLiteral("Startzeit") : QStringLiteral("Zielzeit"));
    if (record.Bib > 0)
        text += QLatin1Char(' ') + MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(record.Bib);
    if (record.Time >= 0 && record.Time < WKZeitDay)
        text += QLatin1Char(' ')
              + QTime::fromMSecsSinceStartOfDay(record.Time * 100).toString(QStringLiteral("HH:mm:ss,z")).left(10);
    return text;
}

// The name of the timing point of the code; false when no course has it.
bool pointOf(int code, QString &name)
{
    Table posten(WKDaten().WKDatabase(), QStringLiteral("BahnPosten"));
    posten.setIndexName(QStringLiteral("PNr"));
    posten.open();
    if (!posten.locate(QStringLiteral("CodeNr"), code))
        return false;
    name = posten.fieldByName(QStringLiteral("Bez")).asString();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The device

TFinishTimeDevice::TFinishTimeDevice(QWidget *window, QWidget *ledRow, Kind kind) : QObject(window), DeviceKind(kind)
{
    switch (kind) {
    case Kind::MicroGate: Treiber = new TREITreiber(window); break;
    case Kind::Alge: Treiber = new TAlgeTreiber(window); break;
    case Kind::Base: Treiber = new TTimeTreiber(window); break;
    }
    Station = new TTimeStation(window, ledRow, Treiber);
    Station->LEDPanel->setToolTip(Treiber->LEDHint);
    // Taken into the window's queue at once: a restart of the device would empty the driver's.
    connect(Treiber, &TTimeTreiber::WM_TIMERECORD, this, [this] {
        TakeRecords();
        emit recordsArrived();
    }, Qt::QueuedConnection);
    connect(Treiber, &TTimeTreiber::WM_TIMEERROR, this, &TFinishTimeDevice::errorReported, Qt::QueuedConnection);
}

TFinishTimeDevice::~TFinishTimeDevice() = default;

void TFinishTimeDevice::TakeRecords()
{
    while (auto record = Treiber->TimePunchList.TakeFirst())
        Queue.push_back(*record);
}

void TFinishTimeDevice::Start()
{
    TakeRecords();
    Treiber->OwnerHandlesErrors = false;
    struct Restore
    {
        TTimeTreiber *t;
        ~Restore() { t->OwnerHandlesErrors = true; }
    } restore{Treiber};
    Treiber->InitDevice();
}

void TFinishTimeDevice::Stop()
{
    TakeRecords();
    try {
        Treiber->ClosePort();
    } catch (...) {
    }
    Treiber->SetLED(1);
}

bool TFinishTimeDevice::Online() const { return Treiber->ComPort->Connected(); }

QString TFinishTimeDevice::MenuTitle(Kind kind)
{
    switch (kind) {
    case Kind::MicroGate: return QStringLiteral("MicroGate");
    case Kind::Alge: return QStringLiteral("ALGE");
    case Kind::Base: break;
    }
    return QStringLiteral("ZN-System");
}

QComboBox *TFinishTimeDevice::MakeAlgeTypeCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("fld_algeTyp"));
    combo->setToolTip(QStringLiteral("ALGE-Gerät"));
    combo->addItems({MLTranslate(QStringLiteral("ALGE Tdc8000, Timy")), MLTranslate(QStringLiteral("ALGE S4")),
                     MLTranslate(QStringLiteral("ALGE S3"))});
    combo->setVisible(DeviceKind == Kind::Alge);
    if (auto *alge = qobject_cast<TAlgeTreiber *>(Treiber))
        combo->setCurrentIndex(qBound(0, int(alge->DeviceType), 2));
    connect(combo, &QComboBox::activated, this, [this](int index) {
        if (auto *alge = qobject_cast<TAlgeTreiber *>(Treiber)) {
            alge->DeviceType = quint8(index);
            alge->SaveDeviceSettings();
        }
    });
    return combo;
}

QMenu *TFinishTimeDevice::MakeMenu(QMenuBar *menuBar, QAction *&restart, QAction *&commCfg)
{
    QMenu *menu = menuBar->addMenu(MenuTitle(DeviceKind));
    menu->setObjectName(QStringLiteral("miTT"));
    restart = menu->addAction(QStringLiteral("Starten"));
    restart->setObjectName(QStringLiteral("miTTRestart"));
    commCfg = menu->addAction(QStringLiteral("Einstellen"));
    commCfg->setObjectName(QStringLiteral("miTTCommCfg"));
    return menu;
}

// ---------------------------------------------------------------------------
// Without chips

TPXZielFinishTTBaseForm::TPXZielFinishTTBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Basis Zeitnahme (TT-System - ohne Chip-System)"));
    HelpContext = 5030;
    DevicePanel = AddDeviceRow(QStringLiteral("DevicePanel"));
    AddToRow(DevicePanel, new QLabel(QStringLiteral("Zeitnahme-System:"), DevicePanel));
    fld_IstMode = new QLineEdit(DevicePanel);
    fld_IstMode->setObjectName(QStringLiteral("fld_IstMode"));
    fld_IstMode->setToolTip(QStringLiteral("Zeitnahmepunkt"));
    fld_IstMode->setReadOnly(true);
    fld_IstMode->setFocusPolicy(Qt::NoFocus);
    fld_IstMode->setFixedWidth(170);
    AddToRow(DevicePanel, fld_IstMode);
    fld_Ziel->hide();
    lbl_StartNr->setText(QStringLiteral("&Vorbelegung Startnummer"));
}

TPXZielFinishTTBaseForm::~TPXZielFinishTTBaseForm() = default;

void TPXZielFinishTTBaseForm::CreateTimeTreiber()
{
    Device = new TFinishTimeDevice(this, DevicePanel, DeviceKind());
    fld_algeTyp = Device->MakeAlgeTypeCombo(DevicePanel);
    AddToRow(DevicePanel, fld_algeTyp);
    miTT = Device->MakeMenu(mn_Bearbeiten, miTTRestart, miTTCommCfg);
    connect(miTTRestart, &QAction::triggered, this, [this] { guarded([&] { miTTRestartClick(); }); });
    connect(miTTCommCfg, &QAction::triggered, this, [this] { guarded([&] { miTTCommCfgClick(); }); });
    const auto tool = [this](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        mntb_bearbeiten->insertAction(tbHilfeKontext, a);
        return a;
    };
    tbTTRestart = tool("tbTTRestart", QStringLiteral("Starten"), QStringLiteral("Verbindung zum Zeitnahme-System starten"),
                       miTTRestart);
    tbTTCommCfg = tool("tbTTCommCfg", QStringLiteral("Einstellen"),
                       QStringLiteral("Einstellungen für die serielle Schnittstelle"), miTTCommCfg);
    connect(Device, &TFinishTimeDevice::recordsArrived, this, [this] { guarded([&] { WMTimeRecord(); }); });
    connect(Device, &TFinishTimeDevice::errorReported, this, [this] { guarded([&] { WMTimeError(); }); });
    Device->Station->Attach();
    Device->Treiber->OwnerHandlesErrors = true;
}

void TPXZielFinishTTBaseForm::OpenTables()
{
    TPXZielFinishPCForm::OpenTables();
    Punches = std::make_unique<TFinishPunches>(*Journal, ZeroTime);
}

void TPXZielFinishTTBaseForm::InitForm()
{
    TPXZielFinishPCForm::InitForm();
    ZielzeitTimer->stop();
    CreateTimeTreiber();
    KeepTopRowWhole();
    UpdateCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    StartTimeTreiber(true);
}

void TPXZielFinishTTBaseForm::CloseTables()
{
    if (Device)
        Device->Stop();
    Punches.reset();
    TPXZielFinishPCForm::CloseTables();
}

void TPXZielFinishTTBaseForm::UpdateCaption()
{
    TPXZielFinishPCForm::UpdateCaption();
    if (Initialising || InReportMode() || !Device)
        return;
    const QString state = Device->Online() ? Device->Treiber->ComPort->PortName() + QLatin1Char(':')
                                           : MLTranslate(QStringLiteral("Offline"));
    setWindowTitle(WorkCaption + QStringLiteral(" - ") + state);
}

void TPXZielFinishTTBaseForm::UpdateActions()
{
    TPXZielFinishPCForm::UpdateActions();
    if (isVisible() && Device) {
        UpdateCaption();
        if (MainFormUtil)
            MainFormUtil->RenameWindow(windowTitle(), this);
    }
}

void TPXZielFinishTTBaseForm::StartTimeTreiber(bool check)
{
    ShowStatus(QString());
    fld_StartNr->setFocus();
    const int code = TypedNumber(fld_CodeNr->text());
    QString point = MLTranslate(QStringLiteral("Start"));
    if (check && code != 1 && !pointOf(code, point)) {
        ShowError(QStringLiteral("Kein Zeitnahmepunkt mit dieser Codenr. definiert"));
        fld_CodeNr->setFocus();
        return;
    }
    try {
        Device->Start();
        if (check) {
            fld_IstMode->setText(point);
            fld_FilterCodeNr->SetValue(code);
            fld_FilterCodeNr->setEnabled(false);
            cb_FilterCodeNr->setChecked(true);
            cb_FilterCodeNrClick();
        }
        ShowStatus(MLTranslate(QStringLiteral("Online")));
        UpdateActions();
    } catch (...) {
        if (check)
            fld_IstMode->clear();
        StopTimeTreiber();
    }
}

void TPXZielFinishTTBaseForm::StopTimeTreiber()
{
    Device->Stop();
    UpdateActions();
    ShowStatus(MLTranslate(QStringLiteral("Offline")));
}

void TPXZielFinishTTBaseForm::miTTCommCfgClick()
{
    Device->Station->ConfigurePort();
    UpdateCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    StartTimeTreiber(false);
}

void TPXZielFinishTTBaseForm::fld_algeTypClick() { emit fld_algeTyp->activated(fld_algeTyp->currentIndex()); }

void TPXZielFinishTTBaseForm::WMTimeRecord()
{
    // A time being written holds the device's records back; they wait.
    if (Busy || Appending || !Punches)
        return;
    Busy = true;
    Device->Treiber->SetLED(2);
    ProcessZeitQueue();
}

void TPXZielFinishTTBaseForm::AppendingEnded()
{
    if (Device && !Device->Queue.empty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMTimeRecord(); }); });
}

void TPXZielFinishTTBaseForm::WMTimeError()
{
    if (Device->Treiber->LastError == TTimeTreiber::ErrRead) {
        const QString text = Device->Treiber->ErrorText(TTimeTreiber::ErrRead, {});
        StartTimeTreiber(false);
        ShowStatus(text);
        return;
    }
    StopTimeTreiber();
}

void TPXZielFinishTTBaseForm::ProcessZeitQueue()
{
    ShowStatus(QString());
    std::deque<TTimeOnlineStempel> &queue = Device->Queue;
    const int n = int(queue.size());
    const int code = TypedNumber(fld_CodeNr->text());
    const int done = WorkThroughQueue(n, [&](int i, QString &what) {
        const TTimeOnlineStempel record = queue[size_t(i)];
        what = recordText(record);
        return Punches->AppendDeviceZeit(record, code, TypedNumber(fld_StartNr->text()));
    });
    queue.erase(queue.begin(), queue.begin() + done);
    Device->Treiber->SetLED(Device->Online() ? 0 : 1);
    if (done == n && !queue.empty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMTimeRecord(); }); });
}

TPXZielFinishMGForm::TPXZielFinishMGForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (MicroGate - ohne Chip-System)"));
}

TPXZielFinishAlgeForm::TPXZielFinishAlgeForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (ALGE - ohne Chip-System)"));
}

// ---------------------------------------------------------------------------
// With chips

TPXZielFinishTTBaseSIForm::TPXZielFinishTTBaseSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCSIForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Basis Zeitnahme (TT-System - Chip-System SPORTident)"));
    HelpContext = 5040;
    btn_RestartAutoAssign->setToolTip(QStringLiteral("F9: Automatischen Empfang neu starten"));
    btn_StopAutoAssign->setToolTip(QStringLiteral("F12: Automatischen Empfang anhalten"));
    miAutoassign->setTitle(QStringLiteral("Automatischer Empfang"));
    tbSIRestart->setToolTip(QStringLiteral("Gerät starten"));
    fld_AnzZeiten = new QLineEdit(StationPanel);
    fld_AnzZeiten->setObjectName(QStringLiteral("fld_AnzZeiten"));
    fld_AnzZeiten->setToolTip(QStringLiteral("Anzahl Zeiten in der Warteschlange"));
    fld_AnzZeiten->setReadOnly(true);
    fld_AnzZeiten->setFocusPolicy(Qt::NoFocus);
    fld_AnzZeiten->setFixedWidth(44);
    fld_AnzZeiten->setAlignment(Qt::AlignCenter);
    fld_AnzZeiten->setText(QStringLiteral("0"));
    AddToRow(StationPanel, fld_AnzZeiten);
    fld_AnzZeiten->hide();
    // The timing device's lamp has its own panel beside the station's.
    TimeLEDPanel = new QWidget(StationPanel);
    TimeLEDPanel->setObjectName(QStringLiteral("TimeLEDPanel"));
    TimeLEDPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *ledRow = new QHBoxLayout(TimeLEDPanel);
    ledRow->setContentsMargins(0, 0, 0, 0);
    ledRow->addStretch();
    AddToRow(StationPanel, TimeLEDPanel);
    Blink(true);
    HideCodeAndClock();
}

TPXZielFinishTTBaseSIForm::~TPXZielFinishTTBaseSIForm() = default;

void TPXZielFinishTTBaseSIForm::CreateTimeTreiber()
{
    Device = new TFinishTimeDevice(this, TimeLEDPanel, DeviceKind());
    fld_algeTyp = Device->MakeAlgeTypeCombo(StationPanel);
    AddToRow(StationPanel, fld_algeTyp);
    miTT = Device->MakeMenu(mn_Bearbeiten, miTTRestart, miTTCommCfg);
    connect(miTTRestart, &QAction::triggered, this, [this] { guarded([&] { miTTRestartClick(); }); });
    connect(miTTCommCfg, &QAction::triggered, this, [this] { guarded([&] { miTTCommCfgClick(); }); });
    // The tool buttons start and set up either device.
    const QString device = TFinishTimeDevice::MenuTitle(DeviceKind());
    auto *restartMenu = new QMenu(this);
    restartMenu->addAction(device, miTTRestart, &QAction::trigger);
    restartMenu->addAction(QStringLiteral("SPORTident"), miSIRestart, &QAction::trigger);
    tbSIRestart->setMenu(restartMenu);
    auto *cfgMenu = new QMenu(this);
    cfgMenu->addAction(device, miTTCommCfg, &QAction::trigger);
    cfgMenu->addAction(QStringLiteral("SPORTident"), miCommCfg, &QAction::trigger);
    tbCommCfg->setMenu(cfgMenu);
    connect(Device, &TFinishTimeDevice::recordsArrived, this, [this] { guarded([&] { WMTimeRecord(); }); });
    connect(Device, &TFinishTimeDevice::errorReported, this, [this] { guarded([&] { WMTimeError(); }); });
    Device->Station->Attach();
    Device->Treiber->OwnerHandlesErrors = true;
}

void TPXZielFinishTTBaseSIForm::InitForm()
{
    StationCode = -1;
    TPXZielFinishPCSIForm::InitForm();
    ZielzeitTimer->stop();
    CreateTimeTreiber();
    KeepTopRowWhole();
    StartTimeTreiber();
}

void TPXZielFinishTTBaseSIForm::CloseTables()
{
    if (Device)
        Device->Stop();
    TPXZielFinishPCSIForm::CloseTables();
}

void TPXZielFinishTTBaseSIForm::UpdateActions()
{
    TPXZielFinishPCSIForm::UpdateActions();
    if (miTT)
        miTT->setEnabled(true);
}

void TPXZielFinishTTBaseSIForm::StartSIStation(bool display)
{
    StationCode = -1;
    TPXZielFinishPCSIForm::StartSIStation(display);
}

void TPXZielFinishTTBaseSIForm::StartSIReceiveOnly()
{
    TPXZielFinishPCSIForm::StartSIReceiveOnly();
    StationCode = -1;
}

void TPXZielFinishTTBaseSIForm::StationStarted(bool display, bool autosend, int codeNumber)
{
    if (display && autosend)
        StationCode = StartPoint ? 1 : codeNumber;
}

void TPXZielFinishTTBaseSIForm::StartTimeTreiber()
{
    try {
        Device->Start();
        UpdateActions();
    } catch (...) {
        StopTimeTreiber();
    }
}

void TPXZielFinishTTBaseSIForm::StopTimeTreiber()
{
    Device->Stop();
    UpdateActions();
}

void TPXZielFinishTTBaseSIForm::miTTCommCfgClick()
{
    Device->Station->ConfigurePort();
    UpdateCaption();
    StartTimeTreiber();
}

void TPXZielFinishTTBaseSIForm::fld_algeTypClick() { emit fld_algeTyp->activated(fld_algeTyp->currentIndex()); }

void TPXZielFinishTTBaseSIForm::WMTimeRecord()
{
    if (HoldsPunches()) {
        WaitingChanged();
        return;
    }
    if (Busy || Appending || !Punches)
        return;
    Busy = true;
    Device->Treiber->SetLED(2);
    ProcessZeitQueue();
}

void TPXZielFinishTTBaseSIForm::AppendingEnded()
{
    TPXZielFinishPCSIForm::AppendingEnded();
    if (Device && !Device->Queue.empty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMTimeRecord(); }); });
}

void TPXZielFinishTTBaseSIForm::WMTimeError()
{
    if (Device->Treiber->LastError == TTimeTreiber::ErrRead) {
        const QString text = Device->Treiber->ErrorText(TTimeTreiber::ErrRead, {});
        StartTimeTreiber();
        ShowStatus(text);
        return;
    }
    StopTimeTreiber();
}

void TPXZielFinishTTBaseSIForm::ProcessZeitQueue()
{
    std::deque<TTimeOnlineStempel> &queue = Device->Queue;
    const int n = int(queue.size());
    const int done = WorkThroughQueue(n, [&](int i, QString &what) {
        const TTimeOnlineStempel record = queue[size_t(i)];
        what = recordText(record);
        return Punches->AppendDeviceZeitSI(record, StationCode, PresetStartNr());
    });
    queue.erase(queue.begin(), queue.begin() + done);
    Device->Treiber->SetLED(Device->Online() ? 0 : 1);
    if (done == n && !queue.empty())
        QTimer::singleShot(0, this, [this] { guarded([&] { WMTimeRecord(); }); });
}

void TPXZielFinishTTBaseSIForm::WaitingChanged()
{
    TPXZielFinishPCSIForm::WaitingChanged();
    if (!Device)
        return;
    Device->TakeRecords();
    fld_AnzZeiten->setText(QString::number(Device->Queue.size()));
    fld_AnzZeiten->setVisible(fld_AnzNotassigned->isVisible());
}

void TPXZielFinishTTBaseSIForm::ProcessHeldQueues()
{
    fld_AnzZeiten->hide();
    fld_AnzZeiten->setText(QStringLiteral("0"));
    // The waiting times are in the journal before the waiting punches look for them.
    Busy = true;
    Device->Treiber->SetLED(2);
    ProcessZeitQueue();
    TPXZielFinishPCSIForm::ProcessHeldQueues();
}

void TPXZielFinishTTBaseSIForm::Blink(bool on)
{
    TPXZielFinishPCSIForm::Blink(on);
    if (!fld_AnzZeiten)
        return;
    QPalette p = fld_AnzZeiten->palette();
    p.setColor(QPalette::Base, on ? QColor(0xC0, 0xDC, 0xC0) : palette().color(QPalette::Button));
    p.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    fld_AnzZeiten->setPalette(p);
}

TPunchOutcome TPXZielFinishTTBaseSIForm::ProcessPunch(const TOnlineStempel &punch)
{
    return Punches->AssignStempelAtStation(punch, StartPoint);
}

TPXZielFinishMGSIForm::TPXZielFinishMGSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseSIForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (MicroGate - Chip-System SPORTident)"));
}

TPXZielFinishAlgeSIForm::TPXZielFinishAlgeSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseSIForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (ALGE - Chip-System SPORTident)"));
}
