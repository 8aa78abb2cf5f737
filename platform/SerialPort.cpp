#include "platform/SerialPort.h"

#include "platform/AppDir.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSerialPort>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200,
                              38400, 56000, 57600, 115200, 128000, 256000};

// The folders the port component looks in for a port's lock file, in its order.
const QStringList &lockFolders()
{
    static const QStringList folders = {
        QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    return folders;
}

// The ports this program has open, by device: one device is open in one
// port at most (its lock file keeps it closed to the others).
struct OpenPorts
{
    QMutex mutex;
    QHash<QString, const SerialPort *> byDevice;
};

OpenPorts &openPorts()
{
    static OpenPorts ports;
    return ports;
}

// One name for a device however it was given (a link such as
// /dev/serial/by-id/... and the device it points to).
QString deviceKey(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

QString userName(uid_t uid)
{
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

// Why device did not open, read from the device itself: the port component
// names a refused open and a busy one alike.
SerialPortOpenFailure openFailureOf(const QString &device, const QString &componentText)
{
    SerialPortOpenFailure failure;
    failure.User = userName(::geteuid());
    const QByteArray path = QFile::encodeName(device);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0) {
        failure.What = errno == EACCES ? SerialPortOpenFailure::NoPermission : SerialPortOpenFailure::NotFound;
        return failure;
    }
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        failure.What = SerialPortOpenFailure::NoPermission;
        // The usual way on: the group the device lets read and write.
        if ((status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
            if (const group *entry = ::getgrgid(status.st_gid)) {
                failure.Group = QString::fromLocal8Bit(entry->gr_name);
                for (char **member = entry->gr_mem; member && *member; ++member)
                    if (failure.User == QString::fromLocal8Bit(*member))
                        failure.InGroupFile = true;
            } else {
                failure.Group = QString::number(status.st_gid);
            }
        }
        return failure;
    }
    failure.What = SerialPortOpenFailure::Other;
    failure.Text = componentText;
    return failure;
}

} // namespace

QString SerialPortLockFile(const QString &device)
{
    // /dev/pts/5 is marked as LCK..pts_5, a device outside /dev by its whole path.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QStringLiteral("/LCK.."));
    for (const QString &folder : lockFolders()) {
        const QFileInfo info(folder);
        if (!info.isReadable())
            continue;
        if (QFile::exists(folder + name) || info.isWritable())
            return folder + name;
    }
    return QString();
}

std::optional<SerialPortLock> FindSerialPortLock(const QString &device)
{
    const QString file = SerialPortLockFile(device);
    struct stat status = {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &status) != 0)
        return std::nullopt;
    SerialPortLock lock;
    lock.File = file;
    lock.Owner = userName(status.st_uid);
    // The first line names the process: this component writes its number
    // alone, older serial programs pad it with blanks.
    QFile reader(file);
    if (reader.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 pid = reader.readLine(64).trimmed().toLongLong(&ok);
        if (ok && pid > 0) {
            lock.Pid = pid;
            lock.Running = ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
        }
    }
    return lock;
}

QString SerialPortHolder(const QString &device)
{
    OpenPorts &ports = openPorts();
    const QMutexLocker locker(&ports.mutex);
    const SerialPort *port = ports.byDevice.value(deviceKey(device));
    for (const QObject *owner = port; owner; owner = owner->parent()) {
        const QString name = owner->property("WorkCaption").toString();
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

SerialPort::SerialPort(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialPort::~SerialPort()
{
    // Closing from here would emit signals into a half-destroyed owner.
    m_port->blockSignals(true);
    noteClosed();
}

void SerialPort::noteOpen()
{
    m_openDevice = deviceKey(PortName());
    OpenPorts &ports = openPorts();
    const QMutexLocker locker(&ports.mutex);
    ports.byDevice.insert(m_openDevice, this);
}

void SerialPort::noteClosed()
{
    if (m_openDevice.isEmpty())
        return;
    OpenPorts &ports = openPorts();
    const QMutexLocker locker(&ports.mutex);
    if (ports.byDevice.value(m_openDevice) == this)
        ports.byDevice.remove(m_openDevice);
    m_openDevice.clear();
}

QString SerialPort::iniName() const
{
    return IniName.isEmpty() ? AppFile(ProgramBaseName() + QStringLiteral(".ini")) : IniName;
}

void SerialPort::LoadPortSettings()
{
    const IniFile ini(iniName());
    const QString &s = SettingsSection;
    Settings.Port = ini.ReadInteger(s, "V10Port", 1);
    Settings.BaudRate = ini.ReadInteger(s, "V10Baudrate", 6);
    Settings.Parity = ini.ReadInteger(s, "V10Parity", 0);
    Settings.DataBits = ini.ReadInteger(s, "V10Databits", 3);
    Settings.StopBits = ini.ReadInteger(s, "V10Stopbits", 0);
    Settings.HwFlow = ini.ReadInteger(s, "V10HWFlow", 0);
    Settings.SwFlow = ini.ReadInteger(s, "V10SWFlow", 0);
    Settings.EnableDTROnOpen = ini.ReadBool(s, "V10DTR", false);
    Settings.CheckLineStatus = ini.ReadBool(s, "V10CheckDev", false);
    Settings.Device = ini.ReadString(s, "V10Device", QString());
}

void SerialPort::SavePortSettings()
{
    IniFile ini(iniName());
    const QString &s = SettingsSection;
    ini.WriteInteger(s, "V10Port", Settings.Port);
    ini.WriteInteger(s, "V10Baudrate", Settings.BaudRate);
    ini.WriteInteger(s, "V10Parity", Settings.Parity);
    ini.WriteInteger(s, "V10Databits", Settings.DataBits);
    ini.WriteInteger(s, "V10Stopbits", Settings.StopBits);
    ini.WriteInteger(s, "V10HWFlow", Settings.HwFlow);
    ini.WriteInteger(s, "V10SWFlow", Settings.SwFlow);
    ini.WriteBool(s, "V10DTR", Settings.EnableDTROnOpen);
    ini.WriteBool(s, "V10CheckDev", Settings.CheckLineStatus);
    ini.WriteString(s, "V10Device", Settings.Device);
    ini.UpdateFile();
}

QString SerialPort::PortName() const
{
    if (!Settings.Device.trimmed().isEmpty())
        return Settings.Device.trimmed();
    return QStringLiteral("/dev/ttyS%1").arg(qBound(1, Settings.Port, 16) - 1);
}

int SerialPort::BaudRateValue(int stored)
{
    return stored >= 1 && stored <= 15 ? kBaudRates[stored - 1] : 0;
}

int SerialPort::BaudRateStored(int baud)
{
    for (int i = 0; i < 15; ++i)
        if (kBaudRates[i] == baud)
            return i + 1;
    return 0;
}

bool SerialPort::applySettings()
{
    const int baud = BaudRateValue(Settings.BaudRate);
    if (baud == 0 || !m_port->setBaudRate(baud)) {
        m_lastError = m_port->errorString();
        return false;
    }
    static const QSerialPort::DataBits dataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                     QSerialPort::Data7, QSerialPort::Data8};
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                     QSerialPort::TwoStop};
    bool ok = m_port->setDataBits(dataBits[qBound(0, Settings.DataBits, 3)])
              && m_port->setParity(parities[qBound(0, Settings.Parity, 4)])
              && m_port->setStopBits(stopBits[qBound(0, Settings.StopBits, 2)]);
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (Settings.HwFlow == 2)
        flow = QSerialPort::HardwareControl;
    else if (Settings.SwFlow == 1)
        flow = QSerialPort::SoftwareControl;
    ok = ok && m_port->setFlowControl(flow);
    if (!ok) {
        m_lastError = m_port->errorString();
        return false;
    }
    // Modem lines: a device without them (a pseudo-terminal) refuses, and that
    // does not keep the port from working.
    m_port->setDataTerminalReady(Settings.EnableDTROnOpen);
    if (Settings.HwFlow == 1)
        m_port->setRequestToSend(true);
    m_port->clearError();
    return true;
}

bool SerialPort::Connect()
{
    if (m_port->isOpen())
        return true;
    m_lastError.clear();
    m_refusingLock.reset();
    m_openFailure = {};
    m_port->setPortName(PortName());
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The error has been taken (and cleared) by onError already.
        if (m_port->error() != QSerialPort::NoError)
            m_lastError = m_port->errorString();
        // A lock file after a failed open is why the port stayed closed: the
        // open takes the port's lock file first and removes its own when the
        // device then fails.
        m_refusingLock = FindSerialPortLock(PortName());
        if (!m_refusingLock)
            m_openFailure = openFailureOf(PortName(), m_lastError);
        m_port->clearError();
        return false;
    }
    if (!applySettings()) {
        m_openFailure.What = SerialPortOpenFailure::Other;
        m_openFailure.Text = m_lastError;
        m_port->close();
        m_port->clearError();
        return false;
    }
    // Whatever the device sent while nobody listened is stale now.
    m_port->clear(QSerialPort::AllDirections);
    m_port->clearError();
    noteOpen();
    return true;
}

void SerialPort::Disconnect()
{
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
    noteClosed();
}

bool SerialPort::Connected() const
{
    return m_port->isOpen();
}

bool SerialPort::SendData(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return false;
    if (Settings.CheckLineStatus) {
        // Only a device that reports its lines can say it is not there.
        const QSerialPort::PinoutSignals pins = m_port->pinoutSignals();
        if (m_port->error() == QSerialPort::NoError && !(pins & QSerialPort::DataSetReadySignal)) {
            m_lastError = QStringLiteral("device not ready");
            return false;
        }
        m_port->clearError();
    }
    if (m_port->write(bytes) != bytes.size())
        return false;
    m_port->flush();
    return m_port->isOpen();
}

void SerialPort::ReceivePending()
{
    if (!m_port->isOpen())
        return;
    // Each successful wait reads what is there and emits readyRead.
    while (m_port->waitForReadyRead(0)) {
    }
    // Nothing more there is no fault of the port.
    if (m_port->error() == QSerialPort::TimeoutError)
        m_port->clearError();
    onReadyRead();
}

void SerialPort::onReadyRead()
{
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        emit ReceiveData(bytes);
}

void SerialPort::onError(int error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::UnsupportedOperationError:   // modem lines of a pseudo-terminal
    case QSerialPort::TimeoutError:
        return;
    default:
        break;
    }
    m_lastError = m_port->errorString();
    // Open failures are answered by Connect. A lost device keeps failing:
    // close at the first error.
    const bool lost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
                      || error == QSerialPort::WriteError;
    if (lost && m_port->isOpen()) {
        m_port->close();
        noteClosed();
    }
    m_port->clearError();
    if (lost)
        emit Error(m_lastError);
}
