// The serial-port component on a real pseudo-terminal, and its settings in an INI file.
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "testing/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// A pseudo-terminal pair; the component opens the slave side by its path.
class Pty
{
public:
    Pty()
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    int master = -1;
    int slave = -1;
    QString path;
};

TEST(SerialPort, SettingsDefaultWithoutTheSection)
{
    TempHome home;
    SerialPort port;
    port.Settings.Port = 7;
    port.Settings.Device = "/dev/null";
    port.LoadPortSettings();
    EXPECT_EQ(port.Settings, SerialPortSettings{});
    EXPECT_EQ(port.Settings.Port, 1);
    EXPECT_EQ(SerialPort::BaudRateValue(port.Settings.BaudRate), 4800);
    EXPECT_EQ(port.Settings.DataBits, 3);
    EXPECT_EQ(port.PortName(), "/dev/ttyS0");
}

TEST(SerialPort, EachDeviceKindKeepsItsOwnSection)
{
    TempHome home;
    SerialPort si;
    si.Settings.Port = 3;
    si.Settings.BaudRate = 10;
    si.Settings.EnableDTROnOpen = true;
    si.SavePortSettings();
    SerialPort rei;
    rei.SettingsSection = "MicroGate-REI2";
    rei.Settings.Port = 5;
    rei.Settings.Parity = 2;
    rei.Settings.Device = "/dev/ttyUSB0";
    rei.SavePortSettings();

    const IniFile ini(AppFile("Pendrix.ini"));
    EXPECT_EQ(ini.ReadInteger("ComPort", "V10Port", 0), 3);
    EXPECT_EQ(ini.ReadInteger("ComPort", "V10Baudrate", 0), 10);
    EXPECT_TRUE(ini.ReadBool("ComPort", "V10DTR", false));
    EXPECT_EQ(ini.ReadInteger("MicroGate-REI2", "V10Port", 0), 5);

    SerialPort again;
    again.LoadPortSettings();
    EXPECT_EQ(again.Settings, si.Settings);
    again.SettingsSection = "MicroGate-REI2";
    again.LoadPortSettings();
    EXPECT_EQ(again.Settings, rei.Settings);
    // The device path wins over the port number.
    EXPECT_EQ(again.PortName(), "/dev/ttyUSB0");
}

TEST(SerialPort, BaudRateTable)
{
    const int rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(SerialPort::BaudRateValue(i + 1), rates[i]);
        EXPECT_EQ(SerialPort::BaudRateStored(rates[i]), i + 1);
    }
    EXPECT_EQ(SerialPort::BaudRateValue(0), 0);
    EXPECT_EQ(SerialPort::BaudRateStored(4801), 0);
}

TEST(SerialPort, ModemLinesRefusedByAPseudoTerminalAreNotFatal)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SerialPort port;
    port.Settings.Device = pty.path;
    port.Settings.EnableDTROnOpen = true;
    port.Settings.HwFlow = 1;
    QSignalSpy errors(&port, &SerialPort::Error);
    ASSERT_TRUE(port.Connect()) << port.LastErrorText().toStdString();
    EXPECT_TRUE(port.SendData("\x02\x02q\x03"));
    char buffer[16] = {};
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::read(pty.master, buffer, sizeof buffer) == 4; }, 5000));
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("\x02\x02q\x03"));

    QSignalSpy received(&port, &SerialPort::ReceiveData);
    ASSERT_EQ(::write(pty.master, "\x06", 1), 1);
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("\x06"));
    EXPECT_TRUE(errors.isEmpty());
    port.Disconnect();
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(port.SendData("x"));
}

TEST(SerialPort, LostDeviceIsClosedAtTheFirstError)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SerialPort port;
    port.Settings.Device = pty.path;
    ASSERT_TRUE(port.Connect());
    ::close(pty.slave);
    pty.slave = -1;
    QSignalSpy errors(&port, &SerialPort::Error);
    pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(port.Connected());
}

TEST(SerialPort, MissingDeviceDoesNotOpen)
{
    TempHome home;
    SerialPort port;
    port.Settings.Device = home.file("no-such-tty");
    QSignalSpy errors(&port, &SerialPort::Error);
    EXPECT_FALSE(port.Connect());
    EXPECT_FALSE(port.LastErrorText().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}
} // namespace
