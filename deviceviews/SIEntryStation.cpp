/*
 * An entry window's SportIdent station. The constructor adds the lamp panel, the menu and tool
 * actions, and creates the reader driver with its saved port settings. Attach must run once the
 * window is open: it creates the driver view and docks the lamp. Until then, ConfigurePort does
 * nothing. Cards read by the driver are announced through cardsRead, and the window drains them
 * with TakeCards.
 */
#include "deviceviews/SIEntryStation.h"

#include "core/MLTranslator.h"
#include "deviceviews/SIDriverView.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

TSIEntryStation::TSIEntryStation(QWidget *window, QMenuBar *menuBar, QToolBar *toolBar, QAction *before,
                                 QWidget *topPanel)
    : QObject(window), m_window(window)
{
    LEDPanel = new QWidget(topPanel);
    LEDPanel->setObjectName(QStringLiteral("LEDPanel"));
    auto *led = new QHBoxLayout(LEDPanel);
    led->setContentsMargins(0, 0, 0, 0);
    // Before the stretch that ends the row.
    if (auto *row = qobject_cast<QBoxLayout *>(topPanel->layout()))
        row->insertWidget(row->count() - 1, LEDPanel);

    QMenu *si = menuBar->addMenu(QStringLiteral("SPORTident"));
    miSIRestart = si->addAction(QStringLiteral("Starten"));
    miSIRestart->setObjectName(QStringLiteral("miSIRestart"));
    connect(miSIRestart, &QAction::triggered, this, [this] { Start(); });
    miCommCfg = si->addAction(QStringLiteral("Einstellen"));
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    connect(miCommCfg, &QAction::triggered, this, [this] { ConfigurePort(); });
    // Each tool button only triggers its menu action, so both paths share one handler.
    const auto tool = [&](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, window);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        toolBar->insertAction(before, a);
    };
    tool("tbSIRestart", QStringLiteral("Starten"), QStringLiteral("SI-Lesestation starten"), miSIRestart);
    tool("tbCommCfg", QStringLiteral("Einstellen"),
         MLTranslate(QStringLiteral("Einstellungen fuer die serielle Schnittstelle")), miCommCfg);

    // The driver is parented to the window and loads its saved port settings straight away.
    Treiber = new TSIV3LeseTreiber(window);
    Treiber->ComPort->LoadPortSettings();
    connect(Treiber, &TAESTreiber::WM_SIDATA, this, &TSIEntryStation::cardsRead);
}

TSIEntryStation::~TSIEntryStation()
{
    // The view is deleted before the port is closed.
    delete m_view;
    Treiber->ClosePort();
}

void TSIEntryStation::Attach()
{
    m_view = new TSIDriverView(Treiber, m_window);
    m_view->AttachLED(LEDPanel);
    // An empty block set makes the driver read card numbers only.
    Treiber->BlockSet.clear();
}

void TSIEntryStation::Start() { Treiber->StartStation(); }

void TSIEntryStation::ConfigurePort()
{
    if (m_view)
        m_view->ConfigurePort();
}

QList<TControlCard> TSIEntryStation::TakeCards()
{
    QList<TControlCard> cards;
    // Taking cards until none is left empties the driver's list, copying each card in order.
    while (auto card = Treiber->CardList.TakeFirst())
        cards << *card;
    return cards;
}
