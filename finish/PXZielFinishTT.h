#pragma once

#include "finish/FinishFeed.h"
#include "finish/PXZielFinishPC.h"

#include "devices/TimeDriv.h"

class QComboBox;
class QMenu;
class QMenuBar;
class TFinishSIDevice;
class TTimeStation;

// The timing device (ALGE, MicroGate) of a finish window: its driver and view,
// its row (or, with chips, its lamp and counter in the station's row), the
// menu "ZN-System" (or the device's name), and the feed that takes its
// records into the journal in arrival order (the window gives the feed its
// rule). The feed takes the records out of the driver as they come: a
// restart of the device empties the driver, never the feed.
class TFinishTimeDevice : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Base, MicroGate, Alge };
    // station: with chips, the station whose row and tool buttons the device shares.
    TFinishTimeDevice(TPXZielFinishPCForm &window, Kind kind, TFinishSIDevice *station = nullptr);
    ~TFinishTimeDevice() override;

    Kind DeviceKind;
    TTimeTreiber *Treiber = nullptr;
    TTimeStation *Station = nullptr;
    // The device's records on their way into the journal.
    TFinishFeed *Feed;

    // Without chips: the device's row with the timing point.
    QWidget *DevicePanel = nullptr;
    QLineEdit *fld_IstMode = nullptr;
    // With chips: the device's lamp and the counter of waiting times.
    QWidget *TimeLEDPanel = nullptr;
    QLineEdit *fld_AnzZeiten = nullptr;
    QComboBox *fld_algeTyp = nullptr;
    QMenu *miTT = nullptr;
    QAction *miTTRestart = nullptr, *miTTCommCfg = nullptr, *tbTTRestart = nullptr, *tbTTCommCfg = nullptr;

    // The window's hooks.
    void Init();
    void Close();
    void UpdateActions();

    void CreateTimeTreiber();
    // check: the code of the timing point must exist (when the window opens
    // without chips).
    void StartTimeTreiber(bool check);
    void StopTimeTreiber();
    void WMTimeError();
    void ProcessZeitQueue() { Feed->Work(); }
    void miTTRestartClick() { StartTimeTreiber(false); }
    void miTTCommCfgClick();
    void fld_algeTypClick();
    bool Online() const;
    static QString MenuTitle(Kind kind);

private:
    // The device type of the ALGE timers (hidden for the other devices):
    // the stored type is shown, a choice is stored at once.
    QComboBox *makeAlgeTypeCombo(QWidget *parent);
    void makeMenu();
    void holdWithStation();

    TPXZielFinishPCForm &m_window;
    TFinishSIDevice *m_station;
};

// "Basis Zeitnahme (TT-System - ohne Chip-System)" and its variants: the
// device gives the times, the start number comes from the device's bib or
// from the preset field.
class TPXZielFinishTTBaseForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishTTBaseForm(QWidget *owner, IMainFormUtil *mainFormUtil,
                            TFinishTimeDevice::Kind kind = TFinishTimeDevice::Kind::Base);
};

class TPXZielFinishMGForm : public TPXZielFinishTTBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishMGForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};

class TPXZielFinishAlgeForm : public TPXZielFinishTTBaseForm
{
    Q_OBJECT
public:
    TPXZielFinishAlgeForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};

// "Basis Zeitnahme (TT-System - Chip-System SPORTident)" and its variants:
// the device gives the times, a SportIdent station at the same line the
// card punches that give them to the runners. START works through the
// waiting times before the waiting punches.
class TPXZielFinishTTBaseSIForm : public TPXZielFinishPCForm
{
    Q_OBJECT
public:
    TPXZielFinishTTBaseSIForm(QWidget *owner, IMainFormUtil *mainFormUtil,
                              TFinishTimeDevice::Kind kind = TFinishTimeDevice::Kind::Base);

protected:
    // The timing point of the device times: the station's code (1 at a
    // start station), -1 without a commanded station.
    int m_stationCode = -1;

    void InitForm() override;
};

class TPXZielFinishMGSIForm : public TPXZielFinishTTBaseSIForm
{
    Q_OBJECT
public:
    TPXZielFinishMGSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};

class TPXZielFinishAlgeSIForm : public TPXZielFinishTTBaseSIForm
{
    Q_OBJECT
public:
    TPXZielFinishAlgeSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};
