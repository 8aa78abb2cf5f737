#pragma once

#include "core/SIControlCard.h"
#include "devices/TimeDriv.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenuBar;
class QToolBar;
class QWidget;
class TDriverView;
class TSIV3LeseTreiber;

// A device at a work window, whatever the device: the driver, its view (lamp,
// trace window, error boxes, port dialog) and the panel in the window's top
// row that holds the lamp; on request the menu with "Starten" and
// "Einstellen" and their tool buttons. The window decides what the device's
// data do to its tables. TSIStation and TTimeStation say which driver.
class TDeviceStation : public QObject
{
    Q_OBJECT
public:
    ~TDeviceStation() override;

    QWidget *LEDPanel;
    // Set by AddCommands.
    QAction *miSIRestart = nullptr;
    QAction *miCommCfg = nullptr;

    // The menu menuTitle with "Starten" and "Einstellen" on menuBar, and their
    // tool buttons on toolBar before the action before.
    void AddCommands(QMenuBar *menuBar, const QString &menuTitle, QToolBar *toolBar, QAction *before,
                     const QString &startHint);
    // When the window has opened: the view is made and the lamp goes into its panel.
    void Attach();
    virtual void Start() = 0;
    // The port settings dialog of the view (after Attach).
    void ConfigurePort();

protected:
    // The lamp's panel goes at the end of topPanel's row (before the stretch
    // that ends it); window owns the driver's dialogs.
    TDeviceStation(QWidget *window, QWidget *topPanel);
    virtual TDriverView *MakeView() = 0;

    QWidget *m_window;

private:
    TDriverView *m_view = nullptr;
};

// The SportIdent reader at a window: the cards read, oldest first.
class TSIStation : public TDeviceStation
{
    Q_OBJECT
public:
    // The reader driver is made here and owned by window.
    TSIStation(QWidget *window, QWidget *topPanel);
    ~TSIStation() override;

    TSIV3LeseTreiber *Treiber;

    void Start() override;
    // The cards read since the last call, oldest first.
    QList<TControlCard> TakeCards();

signals:
    // The driver has cards waiting.
    void cardsRead();

protected:
    TDriverView *MakeView() override;
};

// A timing device (ALGE, MicroGate) at a window: the times taken, oldest first.
class TTimeStation : public TDeviceStation
{
    Q_OBJECT
public:
    // driver: made by the window for its device type, owned by it.
    TTimeStation(QWidget *window, QWidget *topPanel, TTimeTreiber *driver);
    ~TTimeStation() override;

    QPointer<TTimeTreiber> Treiber;

    // Opens the connection and greets the device.
    void Start() override;
    // The times taken since the last call, oldest first.
    QList<TTimeOnlineStempel> TakeTimes();

signals:
    // The driver has times waiting.
    void timesRead();

protected:
    TDriverView *MakeView() override;
};
