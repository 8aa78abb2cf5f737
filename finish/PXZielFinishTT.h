#pragma once

#include "finish/PXZielFinishSI.h"

#include "devices/TimeDriv.h"

#include <deque>

class QComboBox;
class TTimeStation;

// The timing device of a finish window (ALGE, MicroGate): its driver and view,
// and the records it delivered, oldest first, until they are written. The
// window keeps them itself: a restart of the device empties the driver's
// queue, and a record that could not be written waits here for the next pass.
class TFinishTimeDevice : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Base, MicroGate, Alge };
    // ledRow: the panel whose row gets the device's lamp.
    TFinishTimeDevice(QWidget *window, QWidget *ledRow, Kind kind);
    ~TFinishTimeDevice() override;

    Kind DeviceKind;
    TTimeTreiber *Treiber;
    TTimeStation *Station;
    std::deque<TTimeOnlineStempel> Queue;

    // Moves what the driver took into Queue.
    void TakeRecords();
    // Opens the connection and greets the device; errors are the user's
    // meanwhile (a port that does not open ends it with a silent abort).
    void Start();
    // Closes the connection (errors ignored), red lamp.
    void Stop();
    bool Online() const;
    // The device type of the ALGE timers (hidden for the other devices):
    // the stored type is shown, a choice is stored at once.
    QComboBox *MakeAlgeTypeCombo(QWidget *parent);
    // The menu "ZN-System" (or the device's name) with "Starten" and "Einstellen".
    QMenu *MakeMenu(QMenuBar *menuBar, QAction *&restart, QAction *&commCfg);
    static QString MenuTitle(Kind kind);

signals:
    void recordsArrived();
    void errorReported();
};

// "Basis Zeitnahme (TT-System - ohne Chip-System)" and its variants: the
// device gives the times, the start number comes from the device's bib or
// from the preset field.
class TPXZielFinishTTBaseForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishTTBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielFinishTTBaseForm() override;

    // check: the code of the timing point must exist (when the window opens).
    virtual void StartTimeTreiber(bool check);
    virtual void StopTimeTreiber();
    void WMTimeRecord();
    void WMTimeError();
    void ProcessZeitQueue();
    void miTTRestartClick() { StartTimeTreiber(false); }
    void miTTCommCfgClick();
    void fld_algeTypClick();

    TFinishTimeDevice *Device = nullptr;

protected:
    std::unique_ptr<TFinishPunches> Punches;
    QLineEdit *fld_IstMode;
    QWidget *DevicePanel;
    QComboBox *fld_algeTyp = nullptr;
    QMenu *miTT = nullptr;
    QAction *miTTRestart = nullptr, *miTTCommCfg = nullptr, *tbTTRestart = nullptr, *tbTTCommCfg = nullptr;

    virtual TFinishTimeDevice::Kind DeviceKind() const { return TFinishTimeDevice::Kind::Base; }
    void CreateTimeTreiber();
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateCaption() override;
    void UpdateActions() override;
    void SpaceKeyDown(QWidget *) override {}
    void AppendingEnded() override;
};

class TPXZielFinishMGForm : public TPXZielFinishTTBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishMGForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    TFinishTimeDevice::Kind DeviceKind() const override { return TFinishTimeDevice::Kind::MicroGate; }
};

class TPXZielFinishAlgeForm : public TPXZielFinishTTBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishAlgeForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    TFinishTimeDevice::Kind DeviceKind() const override { return TFinishTimeDevice::Kind::Alge; }
};

// "Basis Zeitnahme (TT-System - Chip-System SPORTident)" and its variants:
// the device gives the times, a SportIdent station at the same line the
// card punches that give them to the runners. START works through the
// waiting times before the waiting punches.
class TPXZielFinishTTBaseSIForm : public TPXZielFinishPCSIForm
{
    Q_OBJECT
public:
    TPXZielFinishTTBaseSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielFinishTTBaseSIForm() override;

    void StartSIStation(bool display) override;
    void StartSIReceiveOnly() override;
    virtual void StartTimeTreiber();
    virtual void StopTimeTreiber();
    void WMTimeRecord();
    void WMTimeError();
    void ProcessZeitQueue();
    void miTTRestartClick() { StartTimeTreiber(); }
    void miTTCommCfgClick();
    void fld_algeTypClick();

    TFinishTimeDevice *Device = nullptr;
    // The timing point of the device times: the station's code (1 at a
    // start station), -1 without a commanded station.
    int StationCode = -1;

protected:
    QLineEdit *fld_AnzZeiten = nullptr;
    QWidget *TimeLEDPanel;
    QComboBox *fld_algeTyp = nullptr;
    QMenu *miTT = nullptr;
    QAction *miTTRestart = nullptr, *miTTCommCfg = nullptr;

    virtual TFinishTimeDevice::Kind DeviceKind() const { return TFinishTimeDevice::Kind::Base; }
    void CreateTimeTreiber();
    void InitForm() override;
    void CloseTables() override;
    void UpdateActions() override;
    bool UsesStartPoint() const override { return true; }
    void StationStarted(bool display, bool autosend, int codeNumber) override;
    void WaitingChanged() override;
    void ProcessHeldQueues() override;
    void Blink(bool on) override;
    TPunchOutcome ProcessPunch(const TOnlineStempel &punch) override;
    void SpaceKeyDown(QWidget *) override {}
    void AppendingEnded() override;
};

class TPXZielFinishMGSIForm : public TPXZielFinishTTBaseSIForm
{
    Q_OBJECT
public:
    TPXZielFinishMGSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    TFinishTimeDevice::Kind DeviceKind() const override { return TFinishTimeDevice::Kind::MicroGate; }
};

class TPXZielFinishAlgeSIForm : public TPXZielFinishTTBaseSIForm
{
    Q_OBJECT
public:
    TPXZielFinishAlgeSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);

protected:
    TFinishTimeDevice::Kind DeviceKind() const override { return TFinishTimeDevice::Kind::Alge; }
};
