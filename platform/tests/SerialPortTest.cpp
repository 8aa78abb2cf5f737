// The serial-port component on a real pseudo-terminal, and its settings in an INI file.
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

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

// A lock file of another program keeps the port closed, and the port names
// it: its file, its owner and its process. One whose process is gone and
// that we may remove (our own) is taken over by the open.
TEST(SerialPort, ALockFileNotOursToTakeKeepsThePortClosedAndIsNamed)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    {
        SCOPED_TRACE("a live process holds the port");
        HeldPortLock held(pty.path);
        ASSERT_TRUE(held.ready()) << held.problem();
        SerialPort port;
        port.Settings.Device = pty.path;
        EXPECT_FALSE(port.Connect());
        ASSERT_TRUE(port.RefusingLock().has_value());
        EXPECT_EQ(port.RefusingLock()->File, held.file());
        EXPECT_EQ(port.RefusingLock()->Owner, userName(::geteuid()));
        EXPECT_EQ(port.RefusingLock()->Pid, held.pid());
        EXPECT_TRUE(port.RefusingLock()->Running);
        EXPECT_TRUE(QFile::exists(held.file()));
    }
    {
        SCOPED_TRACE("our own lock file of a process that is gone");
        const QString file = SerialPortLockFile(pty.path);
        writeFileBytes(file, QByteArray::number(EndedProcessId()) + "\n");
        SerialPort port;
        port.Settings.Device = pty.path;
        EXPECT_TRUE(port.Connect()) << port.LastErrorText().toStdString();
        EXPECT_FALSE(port.RefusingLock().has_value());
        port.Disconnect();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// The fault CI met: root's program was killed with the port open and left
// its lock file; an ordinary user may not remove it from the lock folder,
// so the port stays closed to him, and the port says whose file it is. Only
// root can make a file another user cannot remove; this test then opens the
// port with the file rights of the user nobody.
TEST(SerialPort, RootsLockFileOfAProcessThatIsGoneIsNamedToAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave a lock file that another user may not remove";
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    const QString file = SerialPortLockFile(pty.path);
    ASSERT_FALSE(file.isEmpty());
    struct stat folder = {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &folder), 0);
    if (!(folder.st_mode & S_ISVTX))
        GTEST_SKIP() << "in a lock folder without the sticky bit every user may remove any lock file";
    const qint64 gone = EndedProcessId();
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly | QIODevice::NewOnly)) << "the pseudo-terminal has a lock file";
    writeFileBytes(file, QByteArray::number(gone) + "\n");
    struct Remove
    {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{file};
    // The user may use the device itself; only the lock file is in the way.
    ASSERT_EQ(::fchmod(pty.slave, 0666), 0);

    SerialPort port;
    port.Settings.Device = pty.path;
    const uid_t nobody = 65534;
    ::setfsuid(nobody); // this thread only, until it is given back
    const bool opened = port.Connect();
    ::setfsuid(0);
    EXPECT_FALSE(opened);
    ASSERT_TRUE(port.RefusingLock().has_value()) << port.LastErrorText().toStdString();
    EXPECT_EQ(port.RefusingLock()->File, file);
    EXPECT_EQ(port.RefusingLock()->Owner, "root");
    EXPECT_EQ(port.RefusingLock()->Pid, gone);
    EXPECT_FALSE(port.RefusingLock()->Running);
    EXPECT_TRUE(QFile::exists(file));

    // Root himself takes it over.
    EXPECT_TRUE(port.Connect()) << port.LastErrorText().toStdString();
    port.Disconnect();
}
} // namespace
