#include "testing/TestServer.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>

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
    const QByteArray fromEnv = qgetenv("PENDRIX_TEST_SERVER");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv).trimmed();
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
    static std::atomic<int> counter{0};
    m_name = QString("T%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    Database::dropServerDatabase(m_name);
}

TestDatabase::~TestDatabase()
{
    if (m_engine == Engine::Sqlite) {
        Database::closeAll(m_name);
        return;
    }
    if (m_name.isEmpty())
        return;
    try {
        Database::dropServerDatabase(m_name);
    } catch (...) {
    }
}

bool TestDatabase::ready(QString *why) const
{
    if (why)
        *why = m_why;
    return !m_name.isEmpty();
}

ServerNamesTurn::ServerNamesTurn()
{
    const QByteArray path = QDir::temp().absoluteFilePath(QStringLiteral("pendrix-server-names-%1.lock").arg(getuid())).toLocal8Bit();
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

ServerNamesTurn::~ServerNamesTurn()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
