// What the user sees of a timing driver: the lamp, the error boxes, the port
// settings command and the trace window behind the debug key.
#include "devices/AESDriv.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "devices/ReiDriv.h"
#include "deviceviews/TimeDrivView.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// Runs several rounds of event processing, so calls queued while earlier ones are handled also run
// before the checks.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The owner geometry is what the trace window is placed against. The messages are captured for the
// whole test.
class TimeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.setWindowTitle("Zeitnehmung");
        owner.setGeometry(500, 100, 600, 400);
    }
    TempHome home;
    ScriptedMessages messages;
    QWidget owner;
};

// No key file gives no window and no message. A wrong key gives one message and no window. The
// valid key opens the trace window flush to the left of the owner, with the same top and height.
TEST_F(TimeView, TraceWindowOnlyWithTheDebugKey)
{
    {
        TREITreiber driver;
        TTimeTreiberView view(&driver, &owner);
        EXPECT_FALSE(view.isVisible());
        EXPECT_FALSE(driver.TraceEnabled);
        EXPECT_TRUE(messages.texts().isEmpty());
    }
    writeFileBytes(home.file("timedeb.cfg"), "NOT THE KEY\r\n");
    {
        TREITreiber driver;
        TTimeTreiberView view(&driver, &owner);
        EXPECT_FALSE(view.isVisible());
        EXPECT_FALSE(driver.TraceEnabled);
        EXPECT_EQ(messages.texts(), QStringList{"No valid Debug Key"});
    }
    writeFileBytes(home.file("timedeb.cfg"), (TAESTreiber::DebugKey() + "\r\n").toLatin1());
    TREITreiber driver;
    TTimeTreiberView view(&driver, &owner);
    // Still one message: the valid key adds none.
    EXPECT_EQ(messages.texts().size(), 1);
    ASSERT_TRUE(view.isVisible());
    EXPECT_TRUE(driver.TraceEnabled);
    EXPECT_EQ(view.windowTitle(), "Debug Fenster REI - Zeitnehmung");
    EXPECT_EQ(view.geometry().top(), owner.geometry().top());
    EXPECT_EQ(view.geometry().height(), owner.geometry().height());
    EXPECT_EQ(view.geometry().right() + 1, owner.geometry().left());

    // Received bytes in hexadecimal, then as text; errors with their text.
    driver.ComPortReceiveData(QByteArray("AB\x10", 3));
    // Settled so that the received bytes are in the trace before the error line is written.
    settle();
    driver.ReportError(1);
    const QStringList lines = view.fld_Trace->toPlainText().split('\n');
    EXPECT_EQ(lines, (QStringList{"L 41 42 10", "AB.", "*** Fehler: MicroGate-REI2: Lesefehler"}));

    // A long trace keeps its last lines.
    for (int i = 0; i < 600; ++i)
        driver.ReportError(1);
    // Past 600 errors the trace holds at most 501 blocks.
    EXPECT_LE(view.fld_Trace->blockCount(), 501);
    view.close();
    // Closing the window switches tracing off in the driver.
    EXPECT_FALSE(driver.TraceEnabled);
}

TEST_F(TimeView, LampAndErrorBoxesFollowTheDriver)
{
    TREITreiber driver;
    TTimeTreiberView view(&driver, &owner);
    QWidget panel;
    view.AttachLED(&panel);
    EXPECT_EQ(view.COMPortLED->parentWidget(), &panel);
    EXPECT_EQ(view.COMPortLED->toolTip(), "Status von MicroGate-REI2");
    // The lamp starts at state 1 before the port opens and then follows SetLED.
    EXPECT_EQ(view.COMPortLED->State(), 1);
    driver.SetLED(0);
    EXPECT_EQ(view.COMPortLED->State(), 0);
    EXPECT_EQ(TTimePortLED::ColorOf(3), QColor(0xFF, 0xFB, 0xF0));
    EXPECT_EQ(TTimePortLED::ColorOf(0), TPortLED::ColorOf(0));

    // The box opens after the driver's pass, not inside it.
    emit driver.ErrorMessage("MicroGate-REI2: Lesefehler");
    // The box is queued, so nothing is shown until events are processed.
    EXPECT_TRUE(messages.texts().isEmpty());
    settle();
    EXPECT_EQ(messages.texts(), QStringList{"MicroGate-REI2: Lesefehler"});
}

// ConfigurePort closes an open port and puts the lamp back to 1. OK stores the baud choice under
// the driver's own section, not under ComPort.
TEST_F(TimeView, PortSettingsCloseThePortAndOKSavesThem)
{
    TimeLineSimulator device;
    TREITreiber driver;
    TTimeTreiberView view(&driver, &owner);
    driver.ComPort->Settings.Device = device.devicePath();
    driver.InitDevice();
    ASSERT_TRUE(driver.ComPort->Connected());
    WhenDialogOpens<TComDrv32CfgForm>([](TComDrv32CfgForm &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Port Einstellungen");
        dialog.cboBaud->setCurrentIndex(9);
        dialog.btnOK->click();
    });
    view.ConfigurePort();
    EXPECT_FALSE(driver.ComPort->Connected());
    EXPECT_EQ(driver.LEDState(), 1);
    EXPECT_EQ(view.COMPortLED->State(), 1);
    EXPECT_EQ(IniFile(AppFile("Pendrix.ini")).ReadInteger("MicroGate-REI2", "V10Baudrate", 0), 10);
    EXPECT_EQ(IniFile(AppFile("Pendrix.ini")).ReadInteger("ComPort", "V10Baudrate", 0), 0);
}
} // namespace
