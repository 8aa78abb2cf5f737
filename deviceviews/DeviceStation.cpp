/*
 * Ties a device driver to a work window. The constructor places an empty lamp panel in the
 * window's top row. AddCommands adds the Starten and Einstellen menu entries and tool buttons that
 * fire them. Attach builds the driver's view through the subclass's MakeView and puts its lamp
 * into that panel, and ConfigurePort does nothing until Attach has run. TSIStation makes a
 * SportIdent reader driver parented to the window; TTimeStation holds a timing driver the window
 * made, through a QPointer.
 */
#include "deviceviews/DeviceStation.h"

#include "core/MLTranslator.h"
#include "deviceviews/SIDriverView.h"
#include "deviceviews/TimeDrivView.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

TDeviceStation::TDeviceStation(QWidget *window, QWidget *topPanel)
    : QObject(window)
    , m_window(window)
{
    LEDPanel = new QWidget(topPanel);
    LEDPanel->setObjectName(QStringLiteral("LEDPanel"));
    auto *led = new QHBoxLayout(LEDPanel);
    led->setContentsMargins(0, 0, 0, 0);
    // Before the stretch that ends the row.
    if (auto *row = qobject_cast<QBoxLayout *>(topPanel->layout()))
        row->insertWidget(row->count() - 1, LEDPanel);
}

TDeviceStation::~TDeviceStation() { delete m_view; }

void TDeviceStation::AddCommands(QMenuBar *menuBar, const QString &menuTitle, QToolBar *toolBar, QAction *before,
                                 const QString &startHint)
{
    QMenu *menu = menuBar->addMenu(menuTitle);
    miSIRestart = menu->addAction(QStringLiteral("Starten"));
    miSIRestart->setObjectName(QStringLiteral("miSIRestart"));
    connect(miSIRestart, &QAction::triggered, this, [this] { Start(); });
    miCommCfg = menu->addAction(QStringLiteral("Einstellen"));
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    connect(miCommCfg, &QAction::triggered, this, [this] { ConfigurePort(); });
    // Each tool button only triggers its menu action, so the menu entry's handler is the one place
    // the command runs; the button belongs to m_window.
    const auto tool = [&](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, m_window);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        toolBar->insertAction(before, a);
    };
    tool("tbSIRestart", QStringLiteral("Starten"), startHint, miSIRestart);
    tool("tbCommCfg", QStringLiteral("Einstellen"),
         MLTranslate(QStringLiteral("Einstellungen für die serielle Schnittstelle")), miCommCfg);
}

void TDeviceStation::Attach()
{
    // A second Attach replaces the earlier view instead of keeping two.
    delete m_view;
    m_view = MakeView();
    m_view->AttachLED(LEDPanel);
}

void TDeviceStation::ConfigurePort()
{
    if (m_view)
        m_view->ConfigurePort();
}

// ---------------------------------------------------------------- SportIdent

TSIStation::TSIStation(QWidget *window, QWidget *topPanel)
    : TDeviceStation(window, topPanel)
{
    Treiber = new TSIV3LeseTreiber(window);
    Treiber->ComPort->LoadPortSettings();
    connect(Treiber, &TAESTreiber::WM_SIDATA, this, &TSIStation::cardsRead);
}

TSIStation::~TSIStation()
{
    // A port still open is closed (its settings kept); one its window closed
    // already, or never opened (the window could not open), writes nothing.
    if (Treiber->ComPort->Connected())
        Treiber->ClosePort();
}

void TSIStation::Start() { Treiber->StartStation(); }

QList<TControlCard> TSIStation::TakeCards() { return Treiber->TakeCards(); }

TDriverView *TSIStation::MakeView() { return new TSIDriverView(Treiber, m_window); }

// ---------------------------------------------------------------- timing devices

TTimeStation::TTimeStation(QWidget *window, QWidget *topPanel, TTimeTreiber *driver)
    : TDeviceStation(window, topPanel)
    , Treiber(driver)
{
    connect(driver, &TTimeTreiber::WM_TIMERECORD, this, &TTimeStation::timesRead);
}

TTimeStation::~TTimeStation()
{
    // Treiber is a QPointer: it is null once the window has destroyed the driver, and then there
    // is nothing to close.
    if (Treiber)
        Treiber->ClosePort();
}

void TTimeStation::Start()
{
    if (Treiber)
        Treiber->InitDevice();
}

QList<TTimeOnlineStempel> TTimeStation::TakeTimes()
{
    // An empty list once the driver is gone.
    return Treiber ? Treiber->TakeRecords() : QList<TTimeOnlineStempel>();
}

TDriverView *TTimeStation::MakeView() { return new TTimeTreiberView(Treiber, m_window); }
