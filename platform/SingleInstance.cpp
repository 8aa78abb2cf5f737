#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcInstance, "pendrix.instance", QtWarningMsg)

namespace {

// What the running copy answers when it has taken the command line.
constexpr char kAnswerTaken = 1;

// Age after which a lock file that names no process counts as left behind.
constexpr qint64 kUnnamedLockStaleMs = 10000;

std::function<void()> &onShowOnce()
{
    static std::function<void()> handler;
    return handler;
}

// Reads one framed command line from a socket as the bytes arrive.
class Reception : public QObject
{
public:
    Reception(QLocalSocket *socket, std::function<void(const QByteArray &)> done)
        : QObject(socket), m_socket(socket), m_done(std::move(done))
    {
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
    }

    void read()
    {
        switch (m_frame.Append(m_socket->readAll())) {
        case CommandLineFrame::State::Waiting:
            return;
        case CommandLineFrame::State::Refused:
            m_socket->abort();
            return;
        case CommandLineFrame::State::Complete:
            break;
        }
        if (m_answered)
            return;
        m_answered = true;
        m_done(m_frame.Message());
        m_socket->write(QByteArray(1, kAnswerTaken));
        m_socket->flush();
        m_socket->disconnectFromServer();
    }

private:
    QLocalSocket *m_socket;
    std::function<void(const QByteArray &)> m_done;
    CommandLineFrame m_frame;
    bool m_answered = false;
};

} // namespace

QByteArray CommandLineFrame::Frame(const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

CommandLineFrame::State CommandLineFrame::Append(const QByteArray &bytes)
{
    if (m_state != State::Waiting)
        return m_state;
    m_buffer += bytes;
    if (m_buffer.size() < 4)
        return m_state;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > kMaxLength) {
        m_buffer.clear();
        return m_state = State::Refused;
    }
    if (quint32(m_buffer.size()) < 4 + length)
        return m_state;
    // Whatever follows the frame is not ours to read.
    m_message = m_buffer.mid(4, length);
    m_buffer.clear();
    return m_state = State::Complete;
}

InstanceManager::InstanceManager(const QString &instanceName, QObject *parent)
    : QObject(parent), m_name(instanceName)
{
    m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
}

InstanceManager::~InstanceManager()
{
    if (m_server)
        m_server->close();
    m_received.clear();
}

QString InstanceManager::lockFileName() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }

QString InstanceManager::socketName() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket"); }

InstanceManager::Outcome InstanceManager::start(const QByteArray &commandLine, int waitMs, int answerMs)
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFileName());
    // Age alone never makes the lock stale: a copy may run for days. A lock
    // whose process is gone is taken over by tryLock all the same.
    m_lock->setStaleLockTime(0);

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (m_lock->tryLock(0)) {
            if (!listen())
                return Outcome::Failed;
            qCInfo(lcInstance) << "listening on" << socketName();
            return Outcome::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("Sperrdatei %1 kann nicht angelegt werden").arg(lockFileName());
            return Outcome::Failed;
        }
        // A lock file that names no process is left by a copy that died
        // between making it and writing into it (tryLock never sees it as
        // stale). A starting copy writes within moments, so an old one is dead.
        qint64 pid = 0;
        QString host, app;
        const QFileInfo lockInfo(lockFileName());
        if (!m_lock->getLockInfo(&pid, &host, &app) && lockInfo.exists()
            && qAbs(lockInfo.lastModified().msecsTo(QDateTime::currentDateTime())) > kUnnamedLockStaleMs
            && m_lock->removeStaleLockFile()) {
            qCInfo(lcInstance) << "removed a lock file that names no process";
            continue;
        }
        // Another copy holds the lock. Its socket may not listen yet (it is
        // starting) or no more (it is ending): keep trying within the wait.
        QLocalSocket socket;
        socket.connectToServer(socketName());
        const int left = int(qMax<qint64>(1, waitMs - waited.elapsed()));
        if (socket.waitForConnected(qMin(left, 500)))
            return handOver(socket, commandLine, answerMs);
        if (waited.elapsed() >= waitMs) {
            qCInfo(lcInstance) << "running copy did not answer";
            return Outcome::Busy;
        }
        QThread::msleep(50);
    }
}

InstanceManager::Outcome InstanceManager::handOver(QLocalSocket &socket, const QByteArray &commandLine, int answerMs)
{
    socket.write(CommandLineFrame::Frame(commandLine));
    QElapsedTimer waited;
    waited.start();
    while (socket.bytesAvailable() < 1) {
        const int left = int(answerMs - waited.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            if (socket.bytesAvailable() >= 1)
                break;
            qCInfo(lcInstance) << "running copy gave no answer";
            return Outcome::Busy;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == kAnswerTaken ? Outcome::HandedOver : Outcome::Proceed;
}

bool InstanceManager::listen()
{
    // A socket file left by a copy that crashed would make listen fail.
    QLocalServer::removeServer(socketName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketName())) {
        m_error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceManager::acceptConnection);
    return true;
}

void InstanceManager::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto *reception = new Reception(socket, [this](const QByteArray &text) {
            m_received = text;
            qCInfo(lcInstance) << "another copy reported in:" << text;
            CallOnShowOnce();
            emit reportedIn();
        });
        reception->read();
    }
}

QString InstanceName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

QByteArray ProcessCommandLine()
{
    QStringList parts;
    for (const QString &arg : QCoreApplication::arguments())
        parts << (arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    return parts.join(QLatin1Char(' ')).toUtf8();
}

void SetOnShowOnce(std::function<void()> handler) { onShowOnce() = std::move(handler); }

void CallOnShowOnce()
{
    if (onShowOnce())
        onShowOnce()();
}
