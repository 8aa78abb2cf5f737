#pragma once

#include "finish/FinishPunches.h"
#include "finish/PXZielFinishPC.h"

#include "deviceviews/DeviceStation.h"
#include "devices/SIV3Driv.h"

#include <memory>

class QButtonGroup;
class QLabel;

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

// What the finish windows with a SportIdent station share: the station
// started in autosend mode (or only listened to), its code and mode shown at
// the top, its punches taken from the driver's queue in arrival order, one
// write each through the punch service (finish/FinishPunches.h). A punch that
// cannot be written at all stays in the queue for the next pass, and the
// status bar names it.
class TPXZielFinishSIBaseForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishSIBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielFinishSIBaseForm() override;

    // Commands the station to send its punches (display: show its code and
    // timing point, filter the journal on it); the answer comes later.
    virtual void StartSIStation(bool display);
    // Listens to the station without commanding it.
    virtual void StartSIReceiveOnly();
    void WMSIData();
    void WMSIError();
    void ProcessStempelQueue();
    void miSIRestartClick() { StartSIStation(true); }
    void miCommCfgClick();

    TSIV3Treiber *Treiber;
    TFinishSIStation *Station;

protected:
    // --- state ---
    bool StartPoint = false; // the station is a start station
    int StationLED = 1;      // the lamp's state when no queue is being worked
    std::unique_ptr<TFinishPunches> Punches;

    // --- controls ---
    QLineEdit *fld_IstCodeNr, *fld_IstMode, *fld_IstAuto;
    QWidget *StationPanel;
    QMenu *miSIStation;
    QAction *miSIRestart, *miCommCfg, *tbSIRestart, *tbCommCfg;

    // --- hooks ---
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateCaption() override;
    void UpdateActions() override;

    // Whether the station's mode makes it a start point of this window.
    virtual bool UsesStartPoint() const { return true; }
    // The station answered (autosend: it sends its punches). PCSI takes its code
    // for the PC-clock times; the timing-device windows for the device times.
    virtual void StationStarted(bool display, bool autosend, int codeNumber);
    // While true the punches wait in the queue (STOP).
    virtual bool HoldsPunches() const { return false; }
    // A punch came while they are held: the counters show how many wait.
    virtual void WaitingChanged() {}
    // One punch into the journal.
    virtual TPunchOutcome ProcessPunch(const TOnlineStempel &punch) = 0;
    static QString PunchText(const TOnlineStempel &punch);
    // The SportIdent and timing-device windows take no PC-clock times.
    void SpaceKeyDown(QWidget *) override {}
    void AppendingEnded() override;
    // The preset start number; -1 when empty or not a number.
    int PresetStartNr() const;
    // Hides the code number and the PC clock (the station gives both).
    void HideCodeAndClock();

private:
    void stationAnswered(const TPostenDaten::Entry &entry);
    void stationFailed();
    bool m_starting = false;
    bool m_display = false;
};

// "Zeitnahme (SPORTident - ohne Chip-System)": every punch of the station is
// a time; the start number is preset or typed later in the grid.
class TPXZielFinishSIForm : public TPXZielFinishSIBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    void InitForm() override;
    TPunchOutcome ProcessPunch(const TOnlineStempel &punch) override;
};

// "Zeitnahme (PC-Uhr - Chip-System SPORTident)": the space bar takes the
// times, the station's punches tell whose they are. STOP holds the punches
// in the queue (the counter blinks), START works through them.
class TPXZielFinishPCSIForm : public TPXZielFinishSIBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishPCSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

    virtual void btn_RestartAutoAssignClick();
    void btn_StopAutoAssignClick();
    void BlinkTimerTimer();

protected:
    QToolButton *btn_RestartAutoAssign, *btn_StopAutoAssign;
    QLineEdit *fld_AnzNotassigned;
    QTimer *BlinkTimer;
    QMenu *miAutoassign;
    bool m_blinkOn = true; // the counter shows its blink colour

    void InitForm() override;
    QList<TDWColumn> JournalColumns() const override;
    bool UsesStartPoint() const override { return false; }
    void StationStarted(bool display, bool autosend, int codeNumber) override;
    bool HoldsPunches() const override;
    void WaitingChanged() override;
    TPunchOutcome ProcessPunch(const TOnlineStempel &punch) override;
    // The space bar records PC-clock times here.
    void SpaceKeyDown(QWidget *control) override { TPXZielFinishPCForm::SpaceKeyDown(control); }
    // The counter's colours while it blinks.
    virtual void Blink(bool on);
    // START: everything that waited.
    virtual void ProcessHeldQueues();
};

// "Zeitnahme (SPORTident - Chip-System SPORTident)": the station's 'T'
// records are the times, the card punches tell whose they are; with
// "Stempel direkt als Zeit speichern" each card punch is its owner's time.
class TPXZielFinishSISIForm : public TPXZielFinishPCSIForm
{
    Q_OBJECT
public:
    TPXZielFinishSISIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    QCheckBox *cb_ZielzeitStempel;

    void InitForm() override;
    bool UsesStartPoint() const override { return true; }
    void StationStarted(bool, bool, int) override {}
    TPunchOutcome ProcessPunch(const TOnlineStempel &punch) override;
    void SpaceKeyDown(QWidget *) override {}
};
