#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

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

    QSerialPort *m_port;
    QString m_lastError;
};
