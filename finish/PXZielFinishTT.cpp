/*
 * Builds and drives the timing-device part of the finish windows (ALGE, MicroGate or the base
 * device). TFinishTimeDevice creates a driver of its kind, a view station with a lamp, menu or
 * tool actions, and a feed that takes the driver's records and passes each to a rule the window
 * sets. Without chips the device has its own row that shows the timing point, and opening checks
 * the code field against BahnPosten. With chips it shares the station's row and tool buttons, and
 * the station's held and released signals hold and release the feed. The window calls Init after
 * construction, then StartTimeTreiber or StopTimeTreiber from actions and errors, and Close on
 * shutdown.
 */
#include "finish/PXZielFinishTT.h"

#include "finish/FinishLogReport.h"
#include "finish/PXZielFinishSI.h"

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

// The name of the timing point of the code; false when no course has it.
bool pointOf(int code, QString &name)
{
    // The table is opened again on each call. On a miss, name is left untouched, so the caller's
    // default text stays in place.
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
// The device as a finish window holds it

TFinishTimeDevice::TFinishTimeDevice(TPXZielFinishPCForm &window, Kind kind, TFinishSIDevice *station)
    : QObject(&window), DeviceKind(kind), m_window(window), m_station(station)
{
    // The feed's pass lambdas call Treiber, which is only set by CreateTimeTreiber, so passes rely
    // on Init having run first.
    Feed = new TFinishFeed(this);
    Feed->setObjectName(QStringLiteral("DeviceFeed"));
    window.showFeed(Feed);
    // Lamp 2 marks a running pass. After the pass it shows 0 when the port is connected and 1 when
    // it is not; only a window without a station is told that a pass starts.
    connect(Feed, &TFinishFeed::passStarted, this, [this] {
        if (!m_station)
            m_window.devicePassStarting();
        Treiber->SetLED(2);
    });
    connect(Feed, &TFinishFeed::passEnded, this, [this] { Treiber->SetLED(Online() ? 0 : 1); });
    // Without a station the device gets its own row and returns here, so fld_AnzZeiten and
    // TimeLEDPanel stay null and holdWithStation is never wired.
    if (!m_station) {
        DevicePanel = window.addDeviceRow(QStringLiteral("DevicePanel"));
        window.addToRow(DevicePanel, new QLabel(QStringLiteral("Zeitnahme-System:"), DevicePanel));
        fld_IstMode = window.addShownField(DevicePanel, "fld_IstMode", QStringLiteral("Zeitnahmepunkt"), 170);
        return;
    }
    QWidget *row = m_station->StationPanel;
    // The counter of waiting times starts hidden at "0" and is shown only while the station holds
    // the times.
    fld_AnzZeiten = window.addShownField(row, "fld_AnzZeiten", QStringLiteral("Anzahl Zeiten in der Warteschlange"), 44);
    fld_AnzZeiten->setAlignment(Qt::AlignCenter);
    fld_AnzZeiten->setText(QStringLiteral("0"));
    fld_AnzZeiten->hide();
    // The device's lamp has its own panel beside the station's.
    TimeLEDPanel = new QWidget(row);
    TimeLEDPanel->setObjectName(QStringLiteral("TimeLEDPanel"));
    TimeLEDPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *ledRow = new QHBoxLayout(TimeLEDPanel);
    ledRow->setContentsMargins(0, 0, 0, 0);
    ledRow->addStretch();
    window.addToRow(row, TimeLEDPanel);
    holdWithStation();
}

TFinishTimeDevice::~TFinishTimeDevice() = default;

void TFinishTimeDevice::holdWithStation()
{
    // STOP holds the times with the punches; START writes the times before
    // the punches look for them.
    connect(m_station, &TFinishSIDevice::held, this, [this] {
        // On hold, the feed keeps its times and the counter shows how many are already waiting.
        Feed->SetHeld(true);
        fld_AnzZeiten->setText(QString::number(Feed->Count()));
        fld_AnzZeiten->show();
    });
    // The counter is hidden and reset before the feed is unheld, and Work then runs the times that
    // waited.
    connect(m_station, &TFinishSIDevice::released, this, [this] {
        fld_AnzZeiten->hide();
        fld_AnzZeiten->setText(QStringLiteral("0"));
        Feed->SetHeld(false);
        Feed->Work();
    });
    connect(Feed, &TFinishFeed::waiting, this, [this](int count) {
        fld_AnzZeiten->setText(QString::number(count));
        // The counter is shown only while the station's own counter of unassigned punches is
        // shown, so the two appear together.
        fld_AnzZeiten->setVisible(m_station->fld_AnzNotassigned->isVisible());
    });
    connect(m_station, &TFinishSIDevice::blinked, this, [this](bool on) {
        QPalette p = fld_AnzZeiten->palette();
        // The counter blinks in step with the station: light green when on, the window's button
        // colour when off, always with dark blue text.
        p.setColor(QPalette::Base, on ? QColor(0xC0, 0xDC, 0xC0) : m_window.palette().color(QPalette::Button));
        p.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
        fld_AnzZeiten->setPalette(p);
    });
    // One emit gives the counter its colours before the station's first real blink.
    emit m_station->blinked(true);
}

void TFinishTimeDevice::CreateTimeTreiber()
{
    // The driver is parented to the window. Its lamp goes into TimeLEDPanel with a station and
    // into DevicePanel without one.
    switch (DeviceKind) {
    case Kind::MicroGate: Treiber = new TREITreiber(&m_window); break;
    case Kind::Alge: Treiber = new TAlgeTreiber(&m_window); break;
    case Kind::Base: Treiber = new TTimeTreiber(&m_window); break;
    }
    Station = new TTimeStation(&m_window, m_station ? TimeLEDPanel : DevicePanel, Treiber);
    Station->LEDPanel->setToolTip(Treiber->LEDHint);
    // From here the feed takes the driver's records as they arrive.
    Feed->ListenTo(*Treiber);
    QWidget *row = m_station ? m_station->StationPanel : DevicePanel;
    fld_algeTyp = makeAlgeTypeCombo(row);
    m_window.addToRow(row, fld_algeTyp);
    makeMenu();
    // The error signal is queued, so WMTimeError runs after the driver's own call has returned.
    // EndOnAbort wraps the handler.
    connect(Treiber, &TTimeTreiber::WM_TIMEERROR, this, EndOnAbort([this] { WMTimeError(); }),
            Qt::QueuedConnection);
    Station->Attach();
    // This is set only after Attach; from then on the driver leaves its errors to this owner.
    Treiber->OwnerHandlesErrors = true;
}

void TFinishTimeDevice::makeMenu()
{
    miTT = m_window.addDeviceMenu(MenuTitle(DeviceKind), "miTT", "miTTRestart", "miTTCommCfg", miTTRestart, miTTCommCfg,
                                  [this] { miTTRestartClick(); }, [this] { miTTCommCfgClick(); });
    if (m_station) {
        // The station's tool buttons start and set up either device.
        const QString device = MenuTitle(DeviceKind);
        // With a station, each tool button gets a menu that offers the device and SPORTident, and
        // no separate device buttons are made.
        auto *restartMenu = new QMenu(&m_window);
        restartMenu->addAction(device, miTTRestart, &QAction::trigger);
        restartMenu->addAction(QStringLiteral("SPORTident"), m_station->miSIRestart, &QAction::trigger);
        m_station->tbSIRestart->setMenu(restartMenu);
        auto *cfgMenu = new QMenu(&m_window);
        cfgMenu->addAction(device, miTTCommCfg, &QAction::trigger);
        cfgMenu->addAction(QStringLiteral("SPORTident"), m_station->miCommCfg, &QAction::trigger);
        m_station->tbCommCfg->setMenu(cfgMenu);
        return;
    }
    tbTTRestart = m_window.addToolAction("tbTTRestart", QStringLiteral("Starten"),
                                         QStringLiteral("Verbindung zum Zeitnahme-System starten"), miTTRestart);
    tbTTCommCfg = m_window.addToolAction("tbTTCommCfg", QStringLiteral("Einstellen"),
                                         QStringLiteral("Einstellungen für die serielle Schnittstelle"), miTTCommCfg);
}

QComboBox *TFinishTimeDevice::makeAlgeTypeCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("fld_algeTyp"));
    combo->setToolTip(QStringLiteral("ALGE-Gerät"));
    combo->addItems({MLTranslate(QStringLiteral("ALGE Tdc8000, Timy")), MLTranslate(QStringLiteral("ALGE S4")),
                     MLTranslate(QStringLiteral("ALGE S3"))});
    // The combo exists for every kind but is shown only for ALGE.
    combo->setVisible(DeviceKind == Kind::Alge);
    if (auto *alge = qobject_cast<TAlgeTreiber *>(Treiber))
        combo->setCurrentIndex(qBound(0, int(alge->DeviceType), 2));
    connect(combo, &QComboBox::activated, this, [this](int index) {
        if (auto *alge = qobject_cast<TAlgeTreiber *>(Treiber)) {
            // A choice is stored at once, with the index as the device type.
            alge->DeviceType = quint8(index);
            alge->SaveDeviceSettings();
        }
    });
    return combo;
}

QString TFinishTimeDevice::MenuTitle(Kind kind)
{
    switch (kind) {
    case Kind::MicroGate: return QStringLiteral("MicroGate");
    case Kind::Alge: return QStringLiteral("ALGE");
    case Kind::Base: break;
    }
    // The base device, and any kind not listed, gets the title "ZN-System".
    return QStringLiteral("ZN-System");
}

void TFinishTimeDevice::Init()
{
    CreateTimeTreiber();
    m_window.keepTopRowWhole();
    // With a station the start skips the code check and the window caption is left as it is.
    if (m_station) {
        StartTimeTreiber(false);
        return;
    }
    m_window.UpdateCaption();
    if (m_window.MainFormUtil)
        m_window.MainFormUtil->RenameWindow(m_window.windowTitle(), &m_window);
    StartTimeTreiber(true);
}

void TFinishTimeDevice::Close()
{
    if (!Treiber)
        return;
    // Records still in the driver go into the feed before the port closes. A failing ClosePort is
    // ignored, and the lamp shows 1 (offline) afterwards.
    Feed->Collect();
    try {
        Treiber->ClosePort();
    } catch (...) {
    }
    Treiber->SetLED(1);
}

void TFinishTimeDevice::UpdateActions()
{
    if (miTT && m_station)
        miTT->setEnabled(true);
}

bool TFinishTimeDevice::Online() const { return Treiber && Treiber->ComPort->Connected(); }

void TFinishTimeDevice::StartTimeTreiber(bool check)
{
    // "Start" is the point's name for code 1, which is never looked up. For example, with code 31
    // and check set, a missing BahnPosten entry shows the error and leaves the device unstarted.
    QString point = MLTranslate(QStringLiteral("Start"));
    const int code = TypedNumber(m_window.fld_CodeNr->text());
    if (!m_station) {
        m_window.ShowStationState(QString());
        m_window.fld_StartNr->setFocus();
        if (check && code != 1 && !pointOf(code, point)) {
            ShowError(QStringLiteral("Kein Zeitnahmepunkt mit dieser Codenr. definiert"));
            m_window.fld_CodeNr->setFocus();
            return;
        }
    }
    try {
        // What the driver holds goes into the feed first: the restart empties the driver.
        Feed->Collect();
        // While InitDevice runs, the driver does not hand errors to the owner, so a failure
        // arrives here as an exception. Restore sets the flag back on both the normal and the
        // throwing path.
        Treiber->OwnerHandlesErrors = false;
        struct Restore
        {
            TTimeTreiber *t;
            ~Restore() { t->OwnerHandlesErrors = true; }
        } restore{Treiber};
        Treiber->InitDevice();
    } catch (...) {
        // On failure the shown point is cleared only when it was going to be set, and the device
        // is stopped, which also updates the actions and the state.
        if (check)
            fld_IstMode->clear();
        StopTimeTreiber();
        return;
    }
    if (check) {
        // A checked start shows the point and locks the list filter to this code.
        fld_IstMode->setText(point);
        m_window.fld_FilterCodeNr->SetValue(code);
        m_window.fld_FilterCodeNr->setEnabled(false);
        m_window.cb_FilterCodeNr->setChecked(true);
        m_window.cb_FilterCodeNrClick();
    }
    if (!m_station)
        m_window.ShowStationState(MLTranslate(QStringLiteral("Online")));
    m_window.UpdateActions();
}

void TFinishTimeDevice::StopTimeTreiber()
{
    Close();
    m_window.UpdateActions();
    if (!m_station)
        m_window.ShowStationState(MLTranslate(QStringLiteral("Offline")));
}

void TFinishTimeDevice::miTTCommCfgClick()
{
    // After the port is set up the caption may change, and the device restarts without the code
    // check.
    Station->ConfigurePort();
    m_window.UpdateCaption();
    if (!m_station && m_window.MainFormUtil)
        m_window.MainFormUtil->RenameWindow(m_window.windowTitle(), &m_window);
    StartTimeTreiber(false);
}

// Re-emitting activated stores the current index exactly as a user choice would.
void TFinishTimeDevice::fld_algeTypClick() { emit fld_algeTyp->activated(fld_algeTyp->currentIndex()); }

void TFinishTimeDevice::WMTimeError()
{
    // The window gets whether it was a read error, its text, and how to restart or stop.
    m_window.deviceError(Treiber->LastError == TTimeTreiber::ErrRead, Treiber->ErrorText(TTimeTreiber::ErrRead, {}),
                         [this] { StartTimeTreiber(false); }, [this] { StopTimeTreiber(); });
}

// ---------------------------------------------------------------------------
// Without chips

TPXZielFinishTTBaseForm::TPXZielFinishTTBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil, TFinishTimeDevice::Kind kind)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Basis Zeitnahme (TT-System - ohne Chip-System)"));
    HelpContext = 5030;
    m_takesPCTimes = false;
    // The device gives the times here, so the PC time and the finish field are not used.
    fld_Ziel->hide();
    m_startNrLabel->setText(QStringLiteral("&Vorbelegung Startnummer"));
    m_device = new TFinishTimeDevice(*this, kind);
    // The rule expects a TTimeOnlineStempel; std::get throws std::bad_variant_access for any other
    // item. Each time takes the code field's value and the preset start number.
    m_device->Feed->Rule = [this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendDeviceZeit(std::get<TTimeOnlineStempel>(item), TypedNumber(fld_CodeNr->text()),
                                        PresetStartNr());
    };
}

TPXZielFinishMGForm::TPXZielFinishMGForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseForm(owner, mainFormUtil, TFinishTimeDevice::Kind::MicroGate)
{
    setWindowTitle(QStringLiteral("Zeitnahme (MicroGate - ohne Chip-System)"));
}

TPXZielFinishAlgeForm::TPXZielFinishAlgeForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseForm(owner, mainFormUtil, TFinishTimeDevice::Kind::Alge)
{
    setWindowTitle(QStringLiteral("Zeitnahme (ALGE - ohne Chip-System)"));
}

// ---------------------------------------------------------------------------
// With chips

TPXZielFinishTTBaseSIForm::TPXZielFinishTTBaseSIForm(QWidget *owner, IMainFormUtil *mainFormUtil,
                                                     TFinishTimeDevice::Kind kind)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Basis Zeitnahme (TT-System - Chip-System SPORTident)"));
    HelpContext = 5040;
    // The device takes the times, the station's punches say whose they are.
    m_station = new TFinishSIDevice(*this, {.startPoint = true, .autoAssign = true, .receiving = true});
    m_station->tbSIRestart->setToolTip(QStringLiteral("Gerät starten"));
    m_device = new TFinishTimeDevice(*this, kind, m_station);
    m_takesPCTimes = false;
    m_cardColumns = true;
    HideCodeAndClock();
    // Station items are TOnlineStempel, assigned at the station; device items are
    // TTimeOnlineStempel, appended with the current m_stationCode.
    m_station->Feed->Rule = [this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AssignStempelAtStation(std::get<TOnlineStempel>(item), m_station->StartPoint);
    };
    m_device->Feed->Rule = [this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendDeviceZeitSI(std::get<TTimeOnlineStempel>(item), m_stationCode, PresetStartNr());
    };
    // The station's code is the timing point of the device times while the
    // station is commanded and sends by itself.
    connect(m_station, &TFinishSIDevice::starting, this, [this] { m_stationCode = -1; });
    connect(m_station, &TFinishSIDevice::receiveOnly, this, [this] { m_stationCode = -1; });
    // For example, a display station with autosend and code 45 gives 45, or 1 at a start station.
    // Any other start leaves the -1 set by starting.
    connect(m_station, &TFinishSIDevice::stationStarted, this, [this](bool display, bool autosend, int codeNumber) {
        if (display && autosend)
            m_stationCode = m_station->StartPoint ? 1 : codeNumber;
    });
}

void TPXZielFinishTTBaseSIForm::InitForm()
{
    // The code is reset before the base InitForm, so nothing from a previous session applies.
    // HelpContext is set after that call, so this value is the one that stays.
    m_stationCode = -1;
    TPXZielFinishPCForm::InitForm();
    HelpContext = 5040;
}

TPXZielFinishMGSIForm::TPXZielFinishMGSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseSIForm(owner, mainFormUtil, TFinishTimeDevice::Kind::MicroGate)
{
    setWindowTitle(QStringLiteral("Zeitnahme (MicroGate - Chip-System SPORTident)"));
}

TPXZielFinishAlgeSIForm::TPXZielFinishAlgeSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishTTBaseSIForm(owner, mainFormUtil, TFinishTimeDevice::Kind::Alge)
{
    setWindowTitle(QStringLiteral("Zeitnahme (ALGE - Chip-System SPORTident)"));
}
