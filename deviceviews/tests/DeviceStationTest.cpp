// A device at a work window: the commands, the lamp's panel in the window's
// top row, and the data of the driver handed to the window in the order read,
// for a SportIdent station and a timing device on pseudo-terminals.
#include "deviceviews/DeviceStation.h"
#include "deviceviews/PortLED.h"
#include "devices/AlgeDriv.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {
constexpr int kPatience = 15000;

// A window with a top row ending in a stretch, a menu bar and a tool bar.
struct Window
{
    Window()
    {
        top = new QWidget(&window);
        auto *row = new QHBoxLayout(top);
        row->addWidget(new QWidget);
        row->addStretch();
        window.setCentralWidget(top);
        tools = window.addToolBar(QStringLiteral("Werkzeuge"));
        help = tools->addAction(QStringLiteral("Hilfe"));
    }
    QMainWindow window;
    QWidget *top;
    QToolBar *tools;
    QAction *help;
};

TEST(DeviceStation, SportIdentCommandsLampAndCardsInTheirOrder)
{
    TempHome home;
    SIStationSimulator sim;
    ASSERT_TRUE(sim.isOpen());
    Window w;
    auto *station = new TSIStation(&w.window, w.top);
    station->AddCommands(w.window.menuBar(), QStringLiteral("SPORTident"), w.tools, w.help,
                         QStringLiteral("SI-Lesestation starten"));

    // The lamp's panel closes the row, before its stretch; the tool buttons
    // stand before the help button.
    auto *row = static_cast<QBoxLayout *>(w.top->layout());
    EXPECT_EQ(row->indexOf(station->LEDPanel), row->count() - 2);
    const QList<QAction *> tools = w.tools->actions();
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools[0]->objectName(), "tbSIRestart");
    EXPECT_EQ(tools[0]->toolTip(), "SI-Lesestation starten");
    EXPECT_EQ(tools[1]->objectName(), "tbCommCfg");
    EXPECT_EQ(tools[2], w.help);
    ASSERT_TRUE(station->miSIRestart && station->miCommCfg);
    EXPECT_EQ(station->miSIRestart->parent()->property("title").toString(), "SPORTident");

    station->Attach();
    auto *lamp = station->LEDPanel->findChild<TPortLED *>();
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->State(), 1);

    int posts = 0;
    QObject::connect(station, &TSIStation::cardsRead, [&] { ++posts; });
    station->Treiber->ComPort->Settings.Device = sim.devicePath();
    station->Treiber->Timeouts.ProbeMs = 3000;
    tools[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lamp->State() == 0; }, kPatience))
        << PortNotOpened(*station->Treiber->ComPort);
    for (int number : {1201, 1202}) {
        sim.insertCard5(SIStationSimulator::card5Image(number, 0, 3600, 7200, -1, {{31, 3700}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->Treiber->CardList.Count() == number - 1200; }, kPatience));
        station->Treiber->Acknowledge(true);
        sim.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !station->Treiber->CardPresent; }, kPatience));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts >= 2; }, kPatience));
    const QList<TControlCard> cards = station->TakeCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].CardNumber, 1201);
    EXPECT_EQ(cards[1].CardNumber, 1202);
    EXPECT_TRUE(station->TakeCards().isEmpty());
}

TEST(DeviceStation, TimingDeviceGivesItsTimesInTheirOrder)
{
    TempHome home;
    TimeLineSimulator sim{TimeLineSimulator::Device::ALGE, 0};
    ASSERT_TRUE(sim.isOpen());
    Window w;
    auto *driver = new TAlgeTreiber(&w.window);
    driver->ComPort->Settings.Device = sim.devicePath();
    auto *station = new TTimeStation(&w.window, w.top, driver);
    // Without commands the station has none; the window starts it itself.
    EXPECT_EQ(station->miSIRestart, nullptr);
    EXPECT_TRUE(w.window.menuBar()->actions().isEmpty());
    station->Attach();
    auto *lamp = station->LEDPanel->findChild<TPortLED *>();
    ASSERT_TRUE(lamp);

    int posts = 0;
    QObject::connect(station, &TTimeStation::timesRead, [&] { ++posts; });
    ASSERT_NO_THROW(station->Start()) << PortNotOpened(*driver->ComPort);
    ASSERT_TRUE(driver->ComPort->Connected()) << PortNotOpened(*driver->ComPort);
    EXPECT_EQ(lamp->State(), 0);
    sim.sendTime(12, 1, 360000);
    sim.sendTime(13, 1, 360100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver->TimePunchList.Count() == 2 && posts > 0; }, kPatience));
    const QList<TTimeOnlineStempel> times = station->TakeTimes();
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(times[0].Bib, 12);
    EXPECT_EQ(times[1].Bib, 13);
    EXPECT_TRUE(station->TakeTimes().isEmpty());
}
} // namespace
