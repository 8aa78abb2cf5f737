#pragma once

#include "core/SIControlCard.h"

#include <QList>
#include <QObject>

class QAction;
class QMenuBar;
class QToolBar;
class QWidget;
class TSIDriverView;
class TSIV3LeseTreiber;

// The SportIdent station at an entry desk, as both entry windows with a
// station have it: the menu "SPORTident" with "Starten" and "Einstellen" and
// their tool buttons, the reader driver, and its port lamp in the window's
// LED panel. The window decides what a card does to its entries.
class TSIEntryStation : public QObject
{
    Q_OBJECT
public:
    // The commands go onto menuBar and toolBar (before the action before),
    // the lamp's panel at the end of topPanel's row; window owns the
    // driver's dialogs.
    TSIEntryStation(QWidget *window, QMenuBar *menuBar, QToolBar *toolBar, QAction *before, QWidget *topPanel);
    ~TSIEntryStation() override;

    TSIV3LeseTreiber *Treiber;
    QAction *miSIRestart, *miCommCfg;
    QWidget *LEDPanel;

    // When the window has opened: the lamp goes into its panel, and only card
    // numbers are read (a card 6 is queued without reading its blocks).
    void Attach();
    void Start();
    void ConfigurePort();
    // The cards read since the last call, oldest first.
    QList<TControlCard> TakeCards();

signals:
    // The driver has cards waiting.
    void cardsRead();

private:
    QWidget *m_window;
    TSIDriverView *m_view = nullptr;
};
