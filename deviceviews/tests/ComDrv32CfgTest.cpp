// The port settings dialog, driven offscreen.
#include "deviceviews/ComDrv32Cfg.h"
#include "deviceviews/SIDriverView.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Each field's stored value maps to a combo selection, and OK writes back what is selected.
TEST(ComDrv32Cfg, StartsAtThePortsValuesAndWritesThemBackOnOK)
{
    TempHome home;
    SerialPort port;
    // The baud value 10 shows as "38400", and the data value 2 shows as "7".
    port.Settings = {3, 10, 2, 1, 2, 2, 1, true, false, "/dev/ttyUSB1"};
    TComDrv32CfgForm dialog(nullptr, &port, QString());
    EXPECT_EQ(dialog.windowTitle(), "Port Einstellungen");
    EXPECT_EQ(dialog.cboPort->currentText(), "3");
    EXPECT_EQ(dialog.cboBaud->currentText(), "38400");
    EXPECT_EQ(dialog.cboData->currentText(), "7");
    EXPECT_EQ(dialog.cboParity->currentIndex(), 1);
    EXPECT_EQ(dialog.cboStop->currentText(), "2");
    EXPECT_EQ(dialog.cboHwFlow->currentIndex(), 2);
    EXPECT_EQ(dialog.cboSwFlow->currentIndex(), 1);
    EXPECT_EQ(dialog.cboDTR->currentIndex(), 1);
    EXPECT_EQ(dialog.cboDevCheck->currentIndex(), 0);
    EXPECT_EQ(dialog.cboDevice->currentText(), "/dev/ttyUSB1");
    // The baud combo has 15 entries and the port combo has 16.
    EXPECT_EQ(dialog.cboBaud->count(), 15);
    EXPECT_EQ(dialog.cboPort->count(), 16);

    dialog.cboPort->setCurrentIndex(0);
    dialog.cboBaud->setCurrentIndex(5);
    dialog.cboData->setCurrentIndex(3);
    dialog.cboParity->setCurrentIndex(0);
    dialog.cboStop->setCurrentIndex(0);
    dialog.cboHwFlow->setCurrentIndex(0);
    dialog.cboSwFlow->setCurrentIndex(0);
    dialog.cboDTR->setCurrentIndex(0);
    dialog.cboDevCheck->setCurrentIndex(1);
    // The surrounding spaces must be trimmed on OK.
    dialog.cboDevice->setCurrentText(" /dev/pts/9 ");
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Port and baud are stored one above the combo index (0 gives 1, 5 gives 6), data is stored as
    // the index itself, and DTR and the device check follow their combo index as false/true.
    const SerialPortSettings expected{1, 6, 3, 0, 0, 0, 0, false, true, "/dev/pts/9"};
    EXPECT_EQ(port.Settings, expected);
}

TEST(ComDrv32Cfg, CancelLeavesTheValuesButTheClosedPortStaysClosed)
{
    TempHome home;
    SIStationSimulator station;
    SerialPort port;
    port.Settings.Device = station.devicePath();
    ASSERT_TRUE(port.Connect());
    const SerialPortSettings before = port.Settings;
    TComDrv32CfgForm dialog(nullptr, &port, "SI-Station");
    EXPECT_EQ(dialog.windowTitle(), "SI-Station");
    // Opening the dialog alone closes a connected port.
    EXPECT_FALSE(port.Connected());
    dialog.cboBaud->setCurrentIndex(0);
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel keeps the old values even though the baud combo was changed.
    EXPECT_EQ(port.Settings, before);
    EXPECT_FALSE(port.Connected());
}

// The driver's port command: closes the port, shows the dialog and saves on OK.
TEST(ComDrv32Cfg, DriverSavesWhatTheDialogSet)
{
    TempHome home;
    SIStationSimulator station;
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    driver.ComPort->Settings.Device = station.devicePath();
    // The probe waits for the simulated station.
    driver.Timeouts.ProbeMs = 3000;   // room for a busy machine
    driver.StartStation();
    // The test waits up to 15 s for the driver to finish starting before it requires a connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.IdleDispatch(); }, 15000));
    ASSERT_TRUE(driver.ComPort->Connected());
    // The handler is registered before the modal exec and runs once the dialog appears.
    WhenDialogOpens<TComDrv32CfgForm>([](TComDrv32CfgForm &dialog) {
        dialog.cboBaud->setCurrentIndex(9);
        dialog.btnOK->click();
    });
    view.ConfigurePort();
    // ConfigurePort closes the port and does not reopen it.
    EXPECT_FALSE(driver.ComPort->Connected());
    const IniFile ini(AppFile("Pendrix.ini"));
    // Baud index 9 is saved as 10 in the program's ini file.
    EXPECT_EQ(ini.ReadInteger("ComPort", "V10Baudrate", 0), 10);
}
} // namespace
