#pragma once

#include "finish/FinishFeed.h"
#include "finish/PXZielFinishPC.h"

#include "deviceviews/DeviceStation.h"
#include "devices/SIV3Driv.h"

class QMenu;

// The SportIdent station of a finish window: the station driver, its view
// (lamp, trace, port dialog) and the menu "SI-Station" with "Starten" and
// "Einstellen". The port settings are those of one of the finish windows'
// program-wide slots ("ComPort1" to "ComPort5").
class TFinishSIStation : public TDeviceStation
{
    Q_OBJECT
public:
    TFinishSIStation(QWidget *window, QWidget *topPanel, int slot);
    ~TFinishSIStation() override;

    TSIV3Treiber *Treiber;
    int Slot;

    // "Starten" of the menu; the window says what starting means.
    void Start() override { emit startRequested(); }

signals:
    void startRequested();

protected:
    TDriverView *MakeView() override;
};

// Claims the first free of the four port-settings slots of the finish
// windows; 5 when all are taken. A slot is never given back while the
// program runs.
int ClaimFinishSISlot();

// A SportIdent station at the finish, as a finish window holds it: the
// station row (its code, timing point and autosend state, its lamp), the
// menu "SI-Station", the station started in autosend mode (or only listened
// to), and the feed that takes its punches into the journal in arrival order
// (the window gives the feed its rule). With START and STOP the punches can
// be held in the feed ("Automatische Zuordnung").
class TFinishSIDevice : public QObject
{
    Q_OBJECT
public:
    struct TOptions
    {
        // The station's mode may make it a start point (the punches then are start times).
        bool startPoint = true;
        // START and STOP hold and release the punches.
        bool autoAssign = false;
        // The station's 'T' records or a timing device give the times: START
        // and STOP are "Automatischer Empfang".
        bool receiving = false;
    };
    TFinishSIDevice(TPXZielFinishPCForm &window, TOptions options);
    ~TFinishSIDevice() override;

    TFinishSIStation *Station;
    TSIV3Treiber *Treiber;
    // The station's punches on their way into the journal.
    TFinishFeed *Feed;

    bool StartPoint = false; // the station is a start station
    int StationLED = 1;      // the lamp's state when no pass runs

    QWidget *StationPanel;
    QLineEdit *fld_IstCodeNr, *fld_IstMode, *fld_IstAuto;
    QMenu *miSIStation;
    QAction *miSIRestart, *miCommCfg, *tbSIRestart, *tbCommCfg;
    // START and STOP with the counter of waiting punches (autoAssign only).
    QToolButton *btn_RestartAutoAssign = nullptr, *btn_StopAutoAssign = nullptr;
    QLineEdit *fld_AnzNotassigned = nullptr;
    QTimer *BlinkTimer = nullptr;
    QMenu *miAutoassign = nullptr;

    // The window's hooks.
    void Init();
    void Close();
    void UpdateActions();

    // Commands the station to send its punches (display: show its code and
    // timing point, filter the journal on it); the answer comes later.
    void StartSIStation(bool display);
    // Listens to the station without commanding it.
    void StartSIReceiveOnly();
    void WMSIError();
    void ProcessStempelQueue() { Feed->Work(); }
    void miSIRestartClick() { StartSIStation(true); }
    void miCommCfgClick();
    void btn_RestartAutoAssignClick();
    void btn_StopAutoAssignClick();
    void BlinkTimerTimer();

signals:
    // A start of the station begins; its answer comes later.
    void starting();
    // The station answered its start (autosend: it sends its punches).
    void stationStarted(bool display, bool autosend, int codeNumber);
    // The station is only listened to (not commanded, or not reachable).
    void receiveOnly();
    // STOP and START: what else the window holds waits and goes with the punches.
    void held();
    void released();
    // The counter's colours while it blinks.
    void blinked(bool on);

private:
    void stationAnswered(const TPostenDaten::Entry &entry);
    // The station did not answer its start; portOpened false: its port did
    // not even open (and the box said why), so it is not opened again.
    void stationFailed(bool portOpened = true);
    // No station: the lamp red, "Offline".
    void GoOffline();
    void blink(bool on);
    void addAutoAssign();

    TPXZielFinishPCForm &m_window;
    TOptions m_options;
    bool m_starting = false;
    bool m_display = false;
    bool m_blinkOn = true; // the counter shows its blink colour
    // Init ran: the port's settings are its slot's, loaded.
    bool m_initialised = false;
};

// "Zeitnahme (SPORTident - ohne Chip-System)": every punch of the station is
// a time; the start number is preset or typed later in the grid.
class TPXZielFinishSIForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    void InitForm() override;
};

// "Zeitnahme (PC-Uhr - Chip-System SPORTident)": the space bar takes the
// times, the station's punches tell whose they are. STOP holds the punches
// in the feed (the counter blinks), START works through them.
class TPXZielFinishPCSIForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishPCSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    void InitForm() override;
};

// "Zeitnahme (SPORTident - Chip-System SPORTident)": the station's 'T'
// records are the times, the card punches tell whose they are; with
// "Stempel direkt als Zeit speichern" each card punch is its owner's time.
class TPXZielFinishSISIForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishSISIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    QCheckBox *cb_ZielzeitStempel;

    void InitForm() override;
};
