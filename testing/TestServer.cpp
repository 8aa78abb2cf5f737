/*
 * Finds the test run's PostgreSQL server and gives tests throwaway databases: a temporary folder
 * for SQLite, or a per-process database name on the server. TestServerAddress takes the address
 * from the environment or from a file, and UseTestServer points the program at it. TestDatabase
 * and OwnTestServer keep a reason when setup fails, which ready() hands back so a test can skip.
 * ServerNamesTurn makes tests that share fixed database names take turns, through an exclusive
 * flock on a per-user, per-server file in the temp folder. OwnTestServer runs each action (start,
 * stop, halt, resume, password, sql) as a bash child running pg-server.sh that must exit with 0.
 */
#include "testing/TestServer.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

std::string EngineName(Engine engine)
{
    return engine == Engine::Sqlite ? "Sqlite" : "Server";
}

QString TestServerAddress()
{
    // The environment variable wins over the file, but an empty variable counts as unset, so the
    // file is read then.
    const QByteArray fromEnv = qgetenv("PENDRIX_TEST_SERVER");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv).trimmed();
    // With no such file the address is empty, which callers take as no server.
    QFile file(QStringLiteral(PENDRIX_TEST_SERVER_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool UseTestServer()
{
    const QString address = TestServerAddress();
    if (address.isEmpty())
        return false;
    // The login role and the database are both "pendrix", with an empty password.
    ServerSettings s = ServerSettings::fromServerName(address, QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
    return true;
}

TestDatabase::TestDatabase(Engine engine) : m_engine(engine)
{
    if (engine == Engine::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_name = m_dir->path();
        return;
    }
    if (!UseTestServer()) {
        m_why = QStringLiteral("no test server: run the tests with ctest (it starts testing/pg-server.sh) "
                               "or set PENDRIX_TEST_SERVER=host:port");
        return;
    }
    // The process id and a counter shared by all instances in the process keep names apart across
    // parallel test programs: the second database of process 4711 is "T4711_2".
    static std::atomic<int> counter{0};
    m_name = QString("T%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // Dropping first clears a database of that name left by an earlier process that had the same
    // id.
    Database::dropServerDatabase(m_name);
}

TestDatabase::~TestDatabase()
{
    if (m_engine == Engine::Sqlite) {
        // The folder itself goes with m_dir after this body; only the connections on it are closed
        // here, before that.
        Database::closeAll(m_name);
        return;
    }
    // An empty name means the constructor found no server, so there is nothing to drop.
    if (m_name.isEmpty())
        return;
    // Any exception is swallowed, since one leaving a destructor would end the program.
    try {
        Database::dropServerDatabase(m_name);
    } catch (...) {
    }
}

bool TestDatabase::ready(QString *why) const
{
    if (why)
        *why = m_why;
    // Readiness is judged by the name alone; m_why is set only on the failure path.
    return !m_name.isEmpty();
}

ServerNamesTurn::ServerNamesTurn()
{
    // One turn per server: a test on a server of its own shares the names
    // with nobody.
    QString server = TestServerAddress();
    server.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    const QByteArray path =
        QDir::temp()
            .absoluteFilePath(QStringLiteral("pendrix-server-names-%1-%2.lock").arg(getuid()).arg(server))
            .toLocal8Bit();
    // If the file cannot be opened, m_fd stays negative and the test runs without waiting for its
    // turn.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // flock waits until the holder closes its descriptor; an interrupting signal gives EINTR and
    // the loop tries again, while any other error stops waiting.
    if (m_fd >= 0)
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

ServerNamesTurn::~ServerNamesTurn()
{
    // Closing the descriptor releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

OwnTestServer::OwnTestServer() : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    QString output;
    // The script is expected to write the server's address into server/address inside the same
    // folder.
    if (!script({QStringLiteral("start"), m_dir->filePath(QStringLiteral("server"))}, &output)) {
        m_why = QStringLiteral("a server of its own could not be started: ") + output;
        return;
    }
    QFile file(m_dir->filePath(QStringLiteral("server/address")));
    if (file.open(QIODevice::ReadOnly))
        m_address = QString::fromUtf8(file.readAll()).trimmed();
    if (m_address.isEmpty())
        m_why = QStringLiteral("the server of its own wrote no address");
}

OwnTestServer::~OwnTestServer()
{
    // Set only after standForTheRunsServer. An empty saved value is treated as unset, so the
    // variable is removed rather than set empty.
    if (m_runsServer) {
        if (m_runsServer->isEmpty())
            qunsetenv("PENDRIX_TEST_SERVER");
        else
            qputenv("PENDRIX_TEST_SERVER", *m_runsServer);
    }
    // Stop is run whenever the folder exists, also after a failed start.
    if (m_dir && m_dir->isValid())
        script({QStringLiteral("stop"), m_dir->filePath(QStringLiteral("server"))});
}

void OwnTestServer::standForTheRunsServer()
{
    // Only the first call saves the original value, so a second call does not overwrite it with
    // this server's own address.
    if (!m_runsServer)
        m_runsServer = qgetenv("PENDRIX_TEST_SERVER");
    qputenv("PENDRIX_TEST_SERVER", m_address.toUtf8());
}

bool OwnTestServer::ready(QString *why) const
{
    if (why)
        *why = m_why;
    return !m_address.isEmpty();
}

void OwnTestServer::use() const
{
    ServerSettings s = ServerSettings::fromServerName(m_address, QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
}

bool OwnTestServer::halt(bool immediate)
{
    return script({QStringLiteral("halt"), m_dir->filePath(QStringLiteral("server")),
                   immediate ? QStringLiteral("immediate") : QStringLiteral("fast")});
}

bool OwnTestServer::resume()
{
    return script({QStringLiteral("resume"), m_dir->filePath(QStringLiteral("server"))});
}

bool OwnTestServer::requirePassword(const QString &user, const QString &password, bool encrypted)
{
    QStringList arguments{QStringLiteral("password"), m_dir->filePath(QStringLiteral("server")), user, password};
    if (encrypted)
        arguments << QStringLiteral("encrypted");
    return script(arguments);
}

bool OwnTestServer::sql(const QString &statement)
{
    return script({QStringLiteral("sql"), m_dir->filePath(QStringLiteral("server")), statement});
}

QString OwnTestServer::log() const
{
    // The log is data/server.log under the server folder; empty when it cannot be read.
    QFile file(QDir(m_dir->filePath(QStringLiteral("server/data"))).filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool OwnTestServer::script(const QStringList &arguments, QString *output)
{
    QProcess process;
    // Merged channels put the script's stdout and stderr into one text for the reason and the
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(PENDRIX_SOURCE_DIR "/testing/pg-server.sh")} + arguments);
    // Waits up to 180000 ms (three minutes); a script still running then counts as failed.
    const bool done = process.waitForFinished(180000);
    const QString said = QString::fromUtf8(process.readAll()).trimmed();
    if (output)
        *output = said;
    const bool ok = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Why the server did not stop or start again, in the test's output.
    if (!ok)
        std::fprintf(stderr, "pg-server.sh %s: %s\n", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(said));
    return ok;
}
