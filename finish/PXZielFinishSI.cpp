/*
 * Builds three finish-timing windows around one SportIdent station, each pairing the window with a
 * TFinishSIDevice that owns the station row, the driver, the menus and a feed of punches. Init
 * claims a port-settings slot, loads it, attaches the station and starts it. A start opens the
 * port and sets the station mode; the queued ModeSet answer triggers a system-data read, and the
 * block-13 answer is handled by stationAnswered or stationFailed. m_starting is the shared flag
 * that lets only the answers of the current start through. Failures fall back to listening only or
 * to offline, and each window differs only in its options and in the Rule that decides what a
 * punch becomes.
 */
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


// ---------------------------------------------------------------------------
// The station

TFinishSIStation::TFinishSIStation(QWidget *window, QWidget *topPanel, int slot)
    : TDeviceStation(window, topPanel), Slot(slot)
{
    // The device later takes this pointer as its own Treiber, so both objects drive the same
    // station.
    Treiber = new TSIV3Treiber(window);
    LEDPanel->setToolTip(QStringLiteral("Status der SI-Station"));
}

TFinishSIStation::~TFinishSIStation()
{
    // A port still open is closed (its settings kept); one its window closed
    // already, or never opened (the window could not open), writes nothing.
    if (Treiber->ComPort->Connected())
        Treiber->ClosePort();
}

// The view is built on the same driver, so the lamp, trace and port dialog show this station.
TDriverView *TFinishSIStation::MakeView() { return new TSIDriverView(Treiber, m_window); }

int ClaimFinishSISlot()
{
    // Only indexes 1 to 4 of the flags are read, so the array needs at least five entries. With
    // slots 1 and 2 taken, the loop marks 3 and returns it.
    auto &inUse = AppCfg().FinishSISlotInUse;
    for (int slot = 1; slot <= 4; ++slot)
        if (!inUse[size_t(slot)]) {
            inUse[size_t(slot)] = true;
            return slot;
        }
    // Slot 5 is never marked, so every window opened after the fourth shares it.
    return 5;
}

// ---------------------------------------------------------------------------
// The station as a finish window holds it

TFinishSIDevice::TFinishSIDevice(TPXZielFinishPCForm &window, TOptions options)
    : QObject(&window), m_window(window), m_options(options)
{
    // The station's code, timing point and autosend state, then its lamp.
    StationPanel = window.addDeviceRow(QStringLiteral("StationPanel"));
    window.addToRow(StationPanel, new QLabel(QStringLiteral("SI-Station:"), StationPanel));
    fld_IstCodeNr = window.addShownField(StationPanel, "fld_IstCodeNr", QStringLiteral("Code-Nr."), 48);
    fld_IstMode = window.addShownField(StationPanel, "fld_IstMode", QStringLiteral("Zeitnahmepunkt"), 170);
    fld_IstAuto = window.addShownField(StationPanel, "fld_IstAuto", QStringLiteral("Status Autosend"), 90);
    // Slot 0 is only a placeholder; Init replaces it with a claimed slot before any settings are
    // loaded.
    Station = new TFinishSIStation(&window, StationPanel, 0);
    Treiber = Station->Treiber;

    Feed = new TFinishFeed(this);
    Feed->setObjectName(QStringLiteral("StationFeed"));
    // From here on every punch the driver reports enters the feed, whatever the station's start
    // state.
    Feed->ListenTo(*Treiber);
    window.showFeed(Feed);
    // During a pass the lamp shows 2. When the pass ends it returns to StationLED, the state the
    // last start left: 0 autosend, 1 offline, 3 listening only.
    connect(Feed, &TFinishFeed::passStarted, this, [this] {
        m_window.devicePassStarting();
        Treiber->SetLED(2);
    });
    connect(Feed, &TFinishFeed::passEnded, this, [this] { Treiber->SetLED(StationLED); });

    miSIStation = window.addDeviceMenu(QStringLiteral("SI-Station"), "miSIStation", "miSIRestart", "miCommCfg",
                                       miSIRestart, miCommCfg, [this] { miSIRestartClick(); }, [this] { miCommCfgClick(); });
    tbSIRestart = window.addToolAction("tbSIRestart", QStringLiteral("Starten"), QStringLiteral("SI-Station starten"),
                                       miSIRestart);
    tbCommCfg = window.addToolAction("tbCommCfg", QStringLiteral("Einstellen"),
                                     QStringLiteral("Einstellungen für die serielle Schnittstelle"), miCommCfg);

    // The driver's answers come as queued calls: no box opens inside its pass.
    connect(Station, &TFinishSIStation::startRequested, this, EndOnAbort([this] { StartSIStation(true); }));
    // Errors reach the device through this signal because Init sets OwnerHandlesErrors.
    connect(Treiber, &TAESTreiber::WM_SIERROR, this, EndOnAbort([this] { WMSIError(); }), Qt::QueuedConnection);
    connect(Treiber, &TSIV3LeseTreiber::ModeSet, this,
            [this](bool ok) {
                // Answers that arrive after Close, after a fallback to listening only, or before a
                // new start reset the flag are dropped here.
                if (!m_starting)
                    return;
                // A mode that was set successfully leads to the system-data read; a failure goes
                // to stationFailed with its default, which tries listening only.
                if (ok)
                    Treiber->ReadSystemBlock(1, TPostenDaten{});
                else
                    EndOnAbort([this] { stationFailed(); })();
            },
            Qt::QueuedConnection);
    connect(Treiber, &TSIV3Treiber::SystemDataRead, this,
            [this](bool ok, int block, const TPostenDaten &record) {
                // Other blocks leave m_starting set, so the start still waits for this one.
                if (!m_starting || block != 13) // entry 1, the current setting
                    return;
                // Cleared before handling, so a repeated answer cannot start the station twice.
                m_starting = false;
                // Capturing by reference is sound here because the lambda runs at once, while ok
                // and record still live.
                EndOnAbort([&] {
                    if (ok)
                        stationAnswered(record.Entries[1]); // entry n lives at index n
                    else
                        stationFailed();
                })();
            },
            Qt::QueuedConnection);
    // Without this option the START/STOP widgets and BlinkTimer stay null, and Close and the
    // handlers below rely on that.
    if (m_options.autoAssign)
        addAutoAssign();
}

TFinishSIDevice::~TFinishSIDevice() = default;

void TFinishSIDevice::addAutoAssign()
{
    const auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(StationPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        // Clicking START or STOP leaves the keyboard focus where it was, for example in the grid.
        b->setFocusPolicy(Qt::NoFocus);
        m_window.addToRow(StationPanel, b);
        return b;
    };
    btn_RestartAutoAssign = button("btn_RestartAutoAssign", QStringLiteral("START"),
                                   QStringLiteral("F9: Automatische Zuordnung neu starten"));
    btn_StopAutoAssign = button("btn_StopAutoAssign", QStringLiteral("STOP"),
                                QStringLiteral("F12: Automatische Zuordnung anhalten"));
    // Exclusive, so exactly one of START and STOP shows as pressed; START pressed means punches
    // flow.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(btn_RestartAutoAssign);
    group->addButton(btn_StopAutoAssign);
    btn_RestartAutoAssign->setChecked(true);
    fld_AnzNotassigned = m_window.addShownField(StationPanel, "fld_AnzNotassigned",
                                    QStringLiteral("Anzahl Stempel in der Warteschlange"), 44);
    fld_AnzNotassigned->setAlignment(Qt::AlignCenter);
    fld_AnzNotassigned->setText(QStringLiteral("0"));
    fld_AnzNotassigned->setAutoFillBackground(true);
    // The counter is coloured once before it is hidden, so it shows its blink colour the first
    // time STOP reveals it.
    blink(true);
    fld_AnzNotassigned->hide();
    BlinkTimer = new QTimer(this);
    BlinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
    // Each timeout swaps the colour, so one full yellow-and-back cycle takes 1.5 s.
    BlinkTimer->setInterval(750);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { BlinkTimerTimer(); });
    connect(btn_RestartAutoAssign, &QToolButton::clicked, this, EndOnAbort([this] { btn_RestartAutoAssignClick(); }));
    connect(btn_StopAutoAssign, &QToolButton::clicked, this, EndOnAbort([this] { btn_StopAutoAssignClick(); }));
    // The feed reports its waiting count, so the counter tracks punches held while STOP is
    // pressed.
    connect(Feed, &TFinishFeed::waiting, this, [this](int count) { fld_AnzNotassigned->setText(QString::number(count)); });

    if (m_options.receiving) {
        btn_RestartAutoAssign->setToolTip(QStringLiteral("F9: Automatischen Empfang neu starten"));
        btn_StopAutoAssign->setToolTip(QStringLiteral("F12: Automatischen Empfang anhalten"));
    }

    // F9 and F12 press the buttons their hints name.
    miAutoassign = m_window.mn_Bearbeiten->addMenu(m_options.receiving ? QStringLiteral("Automatischer Empfang")
                                                                       : QStringLiteral("Automatische Zuordnung"));
    miAutoassign->setObjectName(QStringLiteral("miAutoassign"));
    QAction *stop = miAutoassign->addAction(QStringLiteral("Anhalten"));
    stop->setObjectName(QStringLiteral("miStopAutoAssign"));
    stop->setShortcut(Qt::Key_F12);
    QAction *restart = miAutoassign->addAction(QStringLiteral("Neu starten"));
    restart->setObjectName(QStringLiteral("miRestartAutoAssign"));
    restart->setShortcut(Qt::Key_F9);
    // The shortcuts click the buttons, so F9/F12 take the same path and leave the same checked
    // state as a mouse click.
    connect(stop, &QAction::triggered, btn_StopAutoAssign, &QToolButton::click);
    connect(restart, &QAction::triggered, btn_RestartAutoAssign, &QToolButton::click);
}

void TFinishSIDevice::Init()
{
    // The port settings of the window's slot.
    Station->Slot = ClaimFinishSISlot();
    // The slot names the settings section; slot 2 gives "ComPort2". This must precede
    // LoadPortSettings.
    Treiber->ComPort->SettingsSection = QStringLiteral("ComPort") + QString::number(Station->Slot);
    Treiber->ComPort->LoadPortSettings();
    // Set only after the slot's settings are loaded; Close checks it before it closes, and so
    // writes, the port.
    m_initialised = true;
    Station->Attach();
    Treiber->OwnerHandlesErrors = true;
    m_window.keepTopRowWhole();
    m_window.UpdateCaption();
    StartSIStation(true);
}

// Clearing m_starting first makes any queued answer that arrives during or after closing a no-op.
void TFinishSIDevice::Close()
{
    m_starting = false;
    // A window that could not open never loaded its slot's port settings:
    // closing its port would write the driver's defaults into the program's
    // settings.
    if (m_initialised) {
        // A failing close is swallowed so the blink timer is still stopped.
        try {
            Treiber->ClosePort();
        } catch (const std::exception &) {
        }
    }
    // Null unless the autoAssign option built the START/STOP row.
    if (BlinkTimer)
        BlinkTimer->stop();
}

void TFinishSIDevice::UpdateActions()
{
    miSIStation->setEnabled(true);
    // The toolbar buttons follow the menu, which is always enabled here.
    for (QAction *a : {tbSIRestart, tbCommCfg})
        a->setEnabled(miSIStation->isEnabled());
}

void TFinishSIDevice::miCommCfgClick()
{
    Station->ConfigurePort();
    // The caption is refreshed and the main form renames its entry under the new title before the
    // station restarts on the new settings.
    m_window.UpdateCaption();
    if (m_window.MainFormUtil)
        m_window.MainFormUtil->RenameWindow(m_window.windowTitle(), &m_window);
    StartSIStation(true);
}

void TFinishSIDevice::StartSIStation(bool display)
{
    m_window.ShowStationState(QString());
    if (m_options.startPoint)
        StartPoint = false;
    emit starting();
    m_display = display;
    // Off while the port is reopened, so answers to an earlier start cannot be taken for this one.
    m_starting = false;
    if (Treiber->ComPort->Connected())
        Treiber->ClosePort();
    if (!Treiber->OpenPort()) {
        // The box has said why the port stays shut; opening it again to
        // listen only would say it a second time.
        stationFailed(false);
        return;
    }
    // The station itself is addressed; then its current setting is read.
    m_starting = true;
    Treiber->SetMSMode('M');
}

void TFinishSIDevice::stationAnswered(const TPostenDaten::Entry &entry)
{
    const int code = entry.CodeNumber;
    if (m_display) {
        fld_IstCodeNr->setText(QString::number(code));
        QString name = MLTranslate(QStringLiteral("Unbekannter Zeitnahmepunkt"));
        // Any database error leaves the fallback name; the station still starts.
        try {
            Table posten(WKDaten().WKDatabase(), QStringLiteral("BahnPosten"));
            posten.setIndexName(QStringLiteral("PNr"));
            posten.open();
            // For example, code 100 found in BahnPosten shows that row's Bez; if no row matches,
            // the "Unbekannter" text stays.
            if (posten.locate(QStringLiteral("CodeNr"), code))
                name = posten.fieldByName(QStringLiteral("Bez")).asString();
        } catch (const std::exception &) {
        }
        fld_IstMode->setText(name);
    }
    // The autosend state is shown even for a start without display, unlike the code and name.
    fld_IstAuto->setText(MLTranslate(entry.AutoSend ? QStringLiteral("AS_On") : QStringLiteral("AS_Off")));
    bool autosend = false;
    // Mode 5 is refused and the station is only listened to. A station not in autosend is treated
    // the same way.
    if (entry.Mode == 5) {
        m_window.showNotice(MLTranslate(QStringLiteral("Lesestationen sind hier nicht erlaubt.")), MsgDlgType::Warning);
        fld_IstMode->setText(SIStationModeText(entry.Mode));
        StartSIReceiveOnly();
    } else if (!entry.AutoSend) {
        m_window.showNotice(MLTranslate(QStringLiteral("Diese Station ist nicht im Autosend-Modus.")),
                            MsgDlgType::Warning);
        StartSIReceiveOnly();
    } else {
        autosend = true;
        if (m_options.startPoint) {
            // Only with the startPoint option; mode 3 or 12 makes it a start station and shows the
            // mode text instead of the post name.
            StartPoint = entry.Mode == 3 || entry.Mode == 12;
            if (StartPoint)
                fld_IstMode->setText(SIStationModeText(entry.Mode));
        }
        StationLED = 0;
        Treiber->SetLED(0);
        if (m_display) {
            // The journal filter is locked to the station; a code-100 station filters on 100, a
            // start station on 1.
            m_window.fld_FilterCodeNr->SetValue(StartPoint ? 1 : code);
            m_window.fld_FilterCodeNr->setEnabled(false);
            m_window.cb_FilterCodeNr->setChecked(true);
            m_window.cb_FilterCodeNrClick();
            m_window.ShowStationState(MLTranslate(QStringLiteral("Online")));
        }
    }
    // Emitted in all three outcomes; the autosend flag tells listeners which one it was.
    emit stationStarted(m_display, autosend, code);
    m_window.UpdateActions();
}

// The fields are cleared only when the start was meant to display them.
void TFinishSIDevice::stationFailed(bool portOpened)
{
    m_starting = false;
    if (m_display) {
        for (QLineEdit *e : {fld_IstCodeNr, fld_IstMode, fld_IstAuto})
            e->clear();
        StartPoint = false;
    }
    // The port did open, so the station is reopened to listen without commands.
    if (portOpened) {
        StartSIReceiveOnly();
        return;
    }
    if (m_options.startPoint)
        StartPoint = false;
    // The port would not open at all; reopening would repeat the box, so the device goes straight
    // offline.
    GoOffline();
}

void TFinishSIDevice::GoOffline()
{
    StationLED = 1;
    Treiber->SetLED(1);
    m_window.ShowStationState(MLTranslate(QStringLiteral("Offline")));
    // Offline also emits receiveOnly, so listeners get the same signal whether the port listens or
    // is shut.
    emit receiveOnly();
    m_window.UpdateActions();
}

void TFinishSIDevice::StartSIReceiveOnly()
{
    if (m_options.startPoint)
        StartPoint = false;
    m_starting = false;
    // A fresh close and open drops whatever half-finished exchange the start left on the port.
    Treiber->ClosePort();
    if (Treiber->OpenPort()) {
        // Not commanded, but its punches still come and are taken.
        StationLED = 3;
        Treiber->SetLED(3);
        m_window.ShowStationState(MLTranslate(QStringLiteral("Nur Empfang möglich")));
        emit receiveOnly();
        m_window.UpdateActions();
    } else {
        GoOffline();
    }
}

// Tells the window whether the last error was a read error and hands it two follow-ups: restart
// without display, or listen only.
void TFinishSIDevice::WMSIError()
{
    m_window.deviceError(Treiber->LastError == TAESTreiber::ErrRead, Treiber->ErrorText(TAESTreiber::ErrRead, {}),
                         [this] { StartSIStation(false); }, [this] { StartSIReceiveOnly(); });
}

void TFinishSIDevice::btn_StopAutoAssignClick()
{
    btn_StopAutoAssign->setChecked(true);
    // Held punches stay in the feed; the counter shows how many are already waiting.
    Feed->SetHeld(true);
    emit held();
    fld_AnzNotassigned->show();
    fld_AnzNotassigned->setText(QString::number(Feed->Count()));
    BlinkTimer->start();
}

void TFinishSIDevice::btn_RestartAutoAssignClick()
{
    btn_RestartAutoAssign->setChecked(true);
    // The timer stops and the counter is reset to 0 and yellow, so it reappears clean on the next
    // STOP.
    BlinkTimer->stop();
    fld_AnzNotassigned->hide();
    fld_AnzNotassigned->setText(QStringLiteral("0"));
    blink(true);
    Feed->SetHeld(false);
    // What else the window holds goes first (the times before the punches that look for them).
    emit released();
    Feed->Work();
}

void TFinishSIDevice::BlinkTimerTimer()
{
    // The timer stops itself once the counter is hidden, for example after START.
    if (!fld_AnzNotassigned->isVisible()) {
        BlinkTimer->stop();
        return;
    }
    m_blinkOn = !m_blinkOn;
    blink(m_blinkOn);
}

void TFinishSIDevice::blink(bool on)
{
    QPalette p = fld_AnzNotassigned->palette();
    // On is yellow, off is the window's button colour; the text stays red both ways.
    p.setColor(QPalette::Base, on ? QColor(Qt::yellow) : m_window.palette().color(QPalette::Button));
    p.setColor(QPalette::Text, Qt::red);
    fld_AnzNotassigned->setPalette(p);
    // The window can mirror the blink elsewhere through this signal.
    emit blinked(on);
}

// ---------------------------------------------------------------------------
// SportIdent without chips

TPXZielFinishSIForm::TPXZielFinishSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (SPORTident - ohne Chip-System)"));
    HelpContext = 5030;
    m_takesPCTimes = false;
    HideCodeAndClock();
    // Default options: the station may be a start point, and there is no START/STOP row.
    m_station = new TFinishSIDevice(*this, {});
    // Each punch becomes a time carrying the station's start-point state and the preset start
    // number.
    m_station->Feed->Rule = [this](TFinishPunches &punches, const TFeedItem &item) {
        return punches.AppendStempelZeit(std::get<TOnlineStempel>(item), m_station->StartPoint, PresetStartNr());
    };
}

void TPXZielFinishSIForm::InitForm()
{
    TPXZielFinishPCForm::InitForm();
    // The grid gets focus only after the base InitForm has built the window.
    ChildDBGrid->setFocus();
}

// ---------------------------------------------------------------------------
// PC clock with chips

TPXZielFinishPCSIForm::TPXZielFinishPCSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (PC-Uhr - Chip-System SPORTident)"));
    HelpContext = 5040;
    m_cardColumns = true;
    // With startPoint off, StartPoint stays false, so the journal filter always uses the station's
    // own code.
    m_station = new TFinishSIDevice(*this, {.startPoint = false, .autoAssign = true});
    m_station->Feed->Rule = [](TFinishPunches &punches, const TFeedItem &item) {
        // Punches carry no time of their own here; they are assigned to the PC-clock times already
        // taken.
        return punches.AssignStempel(std::get<TOnlineStempel>(item));
    };
    // The PC-clock times of this window are taken at the station's timing point.
    connect(m_station, &TFinishSIDevice::stationStarted, this, [this](bool display, bool, int codeNumber) {
        // Only a start with display sets the code, so a restart after an error keeps the code
        // already shown.
        if (display)
            fld_CodeNr->SetValue(codeNumber);
    });
}

void TPXZielFinishPCSIForm::InitForm()
{
    TPXZielFinishPCForm::InitForm();
    // Set again after the base InitForm, so this value is the one left.
    HelpContext = 5040;
}

// ---------------------------------------------------------------------------
// SportIdent with chips

TPXZielFinishSISIForm::TPXZielFinishSISIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielFinishPCForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeitnahme (SPORTident - Chip-System SPORTident)"));
    HelpContext = 5040;
    m_takesPCTimes = false;
    m_cardColumns = true;
    m_station = new TFinishSIDevice(*this, {.startPoint = true, .autoAssign = true, .receiving = true});
    m_station->fld_AnzNotassigned->setToolTip(QStringLiteral("Anzahl Zeiten/Stempel in der Warteschlange"));
    cb_ZielzeitStempel = new QCheckBox(QStringLiteral("Stempel &direkt als Zeit speichern"), m_bottomPanel);
    cb_ZielzeitStempel->setObjectName(QStringLiteral("cb_ZielzeitStempel"));
    // Placed before the last two widgets of the bottom row; if that layout is not a box layout,
    // the checkbox gets no place in it.
    if (auto *bottom = qobject_cast<QBoxLayout *>(m_bottomPanel->layout()))
        bottom->insertWidget(bottom->count() - 2, cb_ZielzeitStempel);
    HideCodeAndClock();
    m_station->Feed->Rule = [this](TFinishPunches &punches, const TFeedItem &item) {
        const auto &punch = std::get<TOnlineStempel>(item);
        // Items whose TRecord is 0xFF are appended as station times. Other punches are stored as a
        // time when the box is checked, or else assigned at the station.
        if (punch.TRecord == 0xFF)
            return punches.AppendStationZeit(punch, m_station->StartPoint, PresetStartNr());
        // The checkbox is read for each punch, so toggling it takes effect from the next punch on.
        if (cb_ZielzeitStempel->isChecked())
            return punches.StoreStempelAsZeit(punch, m_station->StartPoint);
        return punches.AssignStempelAtStation(punch, m_station->StartPoint);
    };
}

void TPXZielFinishSISIForm::InitForm()
{
    TPXZielFinishPCForm::InitForm();
    // As in the PC form, HelpContext is reassigned after the base InitForm before the grid takes
    // focus.
    HelpContext = 5040;
    ChildDBGrid->setFocus();
}
