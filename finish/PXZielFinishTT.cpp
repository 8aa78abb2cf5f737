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

template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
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
// The device as a finish window holds it

TFinishTimeDevice::TFinishTimeDevice(TPXZielFinishPCForm &window, Kind kind, TFinishSIDevice *station)
    : QObject(&window), DeviceKind(kind), m_window(window), m_station(station)
{
    Feed = new TFinishFeed(this);
    Feed->setObjectName(QStringLiteral("DeviceFeed"));
    window.showFeed(Feed);
    connect(Feed, &TFinishFeed::passStarted, this, [this] {
        if (!m_station)
            m_window.ShowStatus(QString());
        Treiber->SetLED(2);
    });
    connect(Feed, &TFinishFeed::passEnded, this, [this] { Treiber->SetLED(Online() ? 0 : 1); });
    if (!m_station) {
        DevicePanel = window.addDeviceRow(QStringLiteral("DevicePanel"));
        window.addToRow(DevicePanel, new QLabel(QStringLiteral("Zeitnahme-System:"), DevicePanel));
        fld_IstMode = new QLineEdit(DevicePanel);
        fld_IstMode->setObjectName(QStringLiteral("fld_IstMode"));
        fld_IstMode->setToolTip(QStringLiteral("Zeitnahmepunkt"));
        fld_IstMode->setReadOnly(true);
        fld_IstMode->setFocusPolicy(Qt::NoFocus);
        fld_IstMode->setFixedWidth(170);
        window.addToRow(DevicePanel, fld_IstMode);
        return;
    }
    QWidget *row = m_station->StationPanel;
    fld_AnzZeiten = new QLineEdit(row);
    fld_AnzZeiten->setObjectName(QStringLiteral("fld_AnzZeiten"));
    fld_AnzZeiten->setToolTip(QStringLiteral("Anzahl Zeiten in der Warteschlange"));
    fld_AnzZeiten->setReadOnly(true);
    fld_AnzZeiten->setFocusPolicy(Qt::NoFocus);
    fld_AnzZeiten->setFixedWidth(44);
    fld_AnzZeiten->setAlignment(Qt::AlignCenter);
    fld_AnzZeiten->setText(QStringLiteral("0"));
    window.addToRow(row, fld_AnzZeiten);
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
        Feed->SetHeld(true);
        fld_AnzZeiten->setText(QString::number(Feed->Count()));
        fld_AnzZeiten->show();
    });
    connect(m_station, &TFinishSIDevice::released, this, [this] {
        fld_AnzZeiten->hide();
        fld_AnzZeiten->setText(QStringLiteral("0"));
        Feed->SetHeld(false);
        Feed->Work();
    });
    connect(Feed, &TFinishFeed::waiting, this, [this](int count) {
        fld_AnzZeiten->setText(QString::number(count));
        fld_AnzZeiten->setVisible(m_station->fld_AnzNotassigned->isVisible());
    });
    connect(m_station, &TFinishSIDevice::blinked, this, [this](bool on) {
        QPalette p = fld_AnzZeiten->palette();
        p.setColor(QPalette::Base, on ? QColor(0xC0, 0xDC, 0xC0) : m_window.palette().color(QPalette::Button));
        p.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
        fld_AnzZeiten->setPalette(p);
    });
    emit m_station->blinked(true);
}

void TFinishTimeDevice::CreateTimeTreiber()
{
    switch (DeviceKind) {
    case Kind::MicroGate: Treiber = new TREITreiber(&m_window); break;
    case Kind::Alge: Treiber = new TAlgeTreiber(&m_window); break;
    case Kind::Base: Treiber = new TTimeTreiber(&m_window); break;
    }
    Station = new TTimeStation(&m_window, m_station ? TimeLEDPanel : DevicePanel, Treiber);
    Station->LEDPanel->setToolTip(Treiber->LEDHint);
    Feed->ListenTo(*Treiber);
    QWidget *row = m_station ? m_station->StationPanel : DevicePanel;
    fld_algeTyp = makeAlgeTypeCombo(row);
    m_window.addToRow(row, fld_algeTyp);
    makeMenu();
    connect(Treiber, &TTimeTreiber::WM_TIMEERROR, this, [this] { guarded([&] { WMTimeError(); }); },
            Qt::QueuedConnection);
    Station->Attach();
    Treiber->OwnerHandlesErrors = true;
}

void TFinishTimeDevice::makeMenu()
{
    miTT = m_window.mn_Bearbeiten->addMenu(MenuTitle(DeviceKind));
    miTT->setObjectName(QStringLiteral("miTT"));
    miTTRestart = miTT->addAction(QStringLiteral("Starten"));
    miTTRestart->setObjectName(QStringLiteral("miTTRestart"));
    miTTCommCfg = miTT->addAction(QStringLiteral("Einstellen"));
    miTTCommCfg->setObjectName(QStringLiteral("miTTCommCfg"));
    connect(miTTRestart, &QAction::triggered, this, [this] { guarded([&] { miTTRestartClick(); }); });
    connect(miTTCommCfg, &QAction::triggered, this, [this] { guarded([&] { miTTCommCfgClick(); }); });
    if (m_station) {
        // The station's tool buttons start and set up either device.
        const QString device = MenuTitle(DeviceKind);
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
    const auto tool = [this](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, &m_window);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        m_window.mntb_bearbeiten->insertAction(m_window.tbHilfeKontext, a);
        return a;
    };
    tbTTRestart = tool("tbTTRestart", QStringLiteral("Starten"), QStringLiteral("Verbindung zum Zeitnahme-System starten"),
                       miTTRestart);
    tbTTCommCfg = tool("tbTTCommCfg", QStringLiteral("Einstellen"),
                       QStringLiteral("Einstellungen für die serielle Schnittstelle"), miTTCommCfg);
}

QComboBox *TFinishTimeDevice::makeAlgeTypeCombo(QWidget *parent)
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

QString TFinishTimeDevice::MenuTitle(Kind kind)
{
    switch (kind) {
    case Kind::MicroGate: return QStringLiteral("MicroGate");
    case Kind::Alge: return QStringLiteral("ALGE");
    case Kind::Base: break;
    }
    return QStringLiteral("ZN-System");
}

void TFinishTimeDevice::Init()
{
    CreateTimeTreiber();
    m_window.keepTopRowWhole();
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
    QString point = MLTranslate(QStringLiteral("Start"));
    const int code = TypedNumber(m_window.fld_CodeNr->text());
    if (!m_station) {
        m_window.ShowStatus(QString());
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
        Treiber->OwnerHandlesErrors = false;
        struct Restore
        {
            TTimeTreiber *t;
            ~Restore() { t->OwnerHandlesErrors = true; }
        } restore{Treiber};
        Treiber->InitDevice();
    } catch (...) {
        if (check)
            fld_IstMode->clear();
        StopTimeTreiber();
        return;
    }
    if (check) {
        fld_IstMode->setText(point);
        m_window.fld_FilterCodeNr->SetValue(code);
        m_window.fld_FilterCodeNr->setEnabled(false);
        m_window.cb_FilterCodeNr->setChecked(true);
        m_window.cb_FilterCodeNrClick();
    }
    if (!m_station)
        m_window.ShowStatus(MLTranslate(QStringLiteral("Online")));
    m_window.UpdateActions();
}

void TFinishTimeDevice::StopTimeTreiber()
{
    Close();
    m_window.UpdateActions();
    if (!m_station)
        m_window.ShowStatus(MLTranslate(QStringLiteral("Offline")));
}

void TFinishTimeDevice::miTTCommCfgClick()
{
    Station->ConfigurePort();
    m_window.UpdateCaption();
    if (!m_station && m_window.MainFormUtil)
        m_window.MainFormUtil->RenameWindow(m_window.windowTitle(), &m_window);
    StartTimeTreiber(false);
}

void TFinishTimeDevice::fld_algeTypClick() { emit fld_algeTyp->activated(fld_algeTyp->currentIndex()); }

void TFinishTimeDevice::WMTimeError()
{
    if (Treiber->LastError == TTimeTreiber::ErrRead) {
        const QString text = Treiber->ErrorText(TTimeTreiber::ErrRead, {});
        StartTimeTreiber(false);
        m_window.ShowStatus(text);
        return;
    }
    StopTimeTreiber();
}

// ---------------------------------------------------------------------------
// Without chips

TPXZielFinishTTBaseForm::TPXZielFinishTTBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil, TFinishTimeDevice::Kind kind)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Basis Zeitnahme (TT-System - ohne Chip-System)"));
    HelpContext = 5030;
    m_takesPCTimes = false;
    fld_Ziel->hide();
    lbl_StartNr->setText(QStringLiteral("&Vorbelegung Startnummer"));
    Device = new TFinishTimeDevice(*this, kind);
    Device->Feed->Rule = PunchRule([this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendDeviceZeit(std::get<TTimeOnlineStempel>(item), TypedNumber(fld_CodeNr->text()),
                                        PresetStartNr());
    });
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
    m_takesPCTimes = false;
    m_cardColumns = true;
    Station = new TFinishSIDevice(*this, {.startPoint = true, .autoAssign = true});
    Station->btn_RestartAutoAssign->setToolTip(QStringLiteral("F9: Automatischen Empfang neu starten"));
    Station->btn_StopAutoAssign->setToolTip(QStringLiteral("F12: Automatischen Empfang anhalten"));
    Station->miAutoassign->setTitle(QStringLiteral("Automatischer Empfang"));
    Station->tbSIRestart->setToolTip(QStringLiteral("Gerät starten"));
    Device = new TFinishTimeDevice(*this, kind, Station);
    HideCodeAndClock();
    Station->Feed->Rule = PunchRule([this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AssignStempelAtStation(std::get<TOnlineStempel>(item), Station->StartPoint);
    });
    Device->Feed->Rule = PunchRule([this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendDeviceZeitSI(std::get<TTimeOnlineStempel>(item), m_stationCode, PresetStartNr());
    });
    // The station's code is the timing point of the device times while the
    // station is commanded and sends by itself.
    connect(Station, &TFinishSIDevice::starting, this, [this] { m_stationCode = -1; });
    connect(Station, &TFinishSIDevice::receiveOnly, this, [this] { m_stationCode = -1; });
    connect(Station, &TFinishSIDevice::stationStarted, this, [this](bool display, bool autosend, int codeNumber) {
        if (display && autosend)
            m_stationCode = Station->StartPoint ? 1 : codeNumber;
    });
}

void TPXZielFinishTTBaseSIForm::InitForm()
{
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
