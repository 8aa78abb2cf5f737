#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSerialPort;

// The line settings, in their stored form (the values the settings files
// keep for them).
struct SerialPortSettings
{
    int Port = 1;         // 1..16: COM1..COM16, on Linux /dev/ttyS0../dev/ttyS15
    int BaudRate = 6;     // 1..15: 110 ... 256000 baud (6 = 4800, 10 = 38400)
    int DataBits = 3;     // 0..3: 5..8 bits
    int Parity = 0;       // 0..4: none, odd, even, mark, space
    int StopBits = 0;     // 0..2: 1, 1.5, 2
    int HwFlow = 0;       // 0..2: none, RTS on, RTS/CTS
    int SwFlow = 0;       // 0..1: none, XON/XOFF
    bool EnableDTROnOpen = false;
    bool CheckLineStatus = false;
    // A device path (/dev/ttyUSB0, a pseudo-terminal); wins over Port when set.
    QString Device;

    bool operator==(const SerialPortSettings &) const = default;
};

// A lock file that keeps a port from opening. Serial programs mark the port
// they use with a file "LCK..<device>" in the system's lock folder; the port
// stays closed to everyone else while that file is there. A file whose
// process is gone is removed on the next open, but only by a user who may
// remove it: one left by another user (root's, in a lock folder where each
// user may remove only his own files) blocks the port until that user or an
// administrator removes it.
struct SerialPortLock
{
    QString File;   // its full path
    QString Owner;  // the user the file belongs to (the number when he has no name)
    qint64 Pid = 0; // the process it names; 0 when it names none
    bool Running = false; // that process still runs
};

// Why a port did not open, as far as the system says it: the device is not
// there, the user may not open it (the group that may, and whether the user
// is in it), or something else (the port component's text).
struct SerialPortOpenFailure
{
    enum Kind { None, NotFound, NoPermission, Other };
    Kind What = None;
    QString Group;           // NoPermission: the device's group when it may read and write it
    bool InGroupFile = false; // NoPermission: the user is in that group, but not in this login
    QString User;            // the user this program runs as
    QString Text;            // Other: the port component's own words
};

// Where the lock file of device (a path) is, or would be made, as the port
// component looks for it: the first lock folder that holds it, else the first
// one it may write; empty when there is none.
QString SerialPortLockFile(const QString &device);
// The lock file of device when there is one.
std::optional<SerialPortLock> FindSerialPortLock(const QString &device);

// Who in this program has device open, in the user's words: the nearest of
// the open port's owners (its driver, the driver's window) that goes by a
// name in the program's window list (its property "WorkCaption"). Empty when
// no port of this program has device open, or none of its owners has such a
// name.
QString SerialPortHolder(const QString &device);

// The serial-port component of the device drivers: the stored settings, open
// and close, send, and the received bytes as a signal.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    SerialPortSettings Settings;
    QString SettingsSection = QStringLiteral("ComPort");
    int InputTimeout = 5000;  // milliseconds; kept for the drivers that set it

    // The INI file of the settings; empty: the program INI file.
    QString IniName;

    // The nine keys (and V10Device) of SettingsSection; a missing key gives its default.
    void LoadPortSettings();
    void SavePortSettings();

    // The device that Connect opens.
    QString PortName() const;

    bool Connect();
    void Disconnect();
    bool Connected() const;
    // Writes all bytes; false when the port is closed or the write fails.
    bool SendData(const QByteArray &bytes);
    // What the system holds for the port now, read at once and handed out by
    // ReceiveData before this returns (without waiting for more).
    void ReceivePending();
    QString LastErrorText() const { return m_lastError; }
    // Why the last Connect failed, when it was not another program's lock file.
    const SerialPortOpenFailure &OpenFailure() const { return m_openFailure; }
    // The lock file that kept the last Connect from opening the port.
    const std::optional<SerialPortLock> &RefusingLock() const { return m_refusingLock; }

    static int BaudRateValue(int stored);   // 6 -> 4800; 0 for an unknown value
    static int BaudRateStored(int baud);    // 4800 -> 6; 0 for an unknown rate

signals:
    void ReceiveData(const QByteArray &bytes);
    // The port failed; a lost device has already been closed.
    void Error(const QString &text);

private:
    QString iniName() const;
    void onReadyRead();
    void onError(int error);
    bool applySettings();
    // The port goes into, and out of, the list SerialPortHolder looks in.
    void noteOpen();
    void noteClosed();

    QSerialPort *m_port;
    QString m_openDevice; // the device as noted open
    QString m_lastError;
    std::optional<SerialPortLock> m_refusingLock;
    SerialPortOpenFailure m_openFailure;
};
