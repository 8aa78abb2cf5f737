#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kService = QStringLiteral("Pendrix");

// The keyring is asked only when a service that QtKeychain can talk to is on
// the session bus (running or startable); without one every job would fail
// after a D-Bus timeout.
bool keyringAvailable()
{
    // Without a session bus address the D-Bus library would try to launch a
    // bus of its own for this process; a keyring could not live there anyway.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5")};
    for (const QString &name : names)
        if (bus.interface()->isServiceRegistered(name))
            return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (activatable.isValid())
        for (const QString &name : names)
            if (activatable.value().contains(name))
                return true;
    return false;
}

// Runs one keychain job to its end. The job reports through a signal; the
// wait is bounded so a keyring that never answers cannot hang the program.
bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

// The keyring, with the values it holds cached, so saving the settings again
// and again does not write unchanged secrets. When the keyring fails once,
// the values stay in memory for the rest of the run.
class KeychainSecretStore : public SecretStore
{
public:
    QString read(const QString &key) override
    {
        if (m_known.contains(key) || m_failed)
            return m_known.value(key);
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        QString secret;
        if (runJob(job))
            secret = job.textData();
        else if (job.error() != QKeychain::EntryNotFound)
            fail(job);
        m_known.insert(key, secret);
        return secret;
    }

    bool write(const QString &key, const QString &secret) override
    {
        // Once the keyring failed, even an unchanged secret lives in memory
        // only; an empty one has nothing to lose.
        if (m_failed) {
            m_known.insert(key, secret);
            return secret.isEmpty();
        }
        if (m_known.contains(key) && m_known.value(key) == secret)
            return true;
        m_known.insert(key, secret);
        std::unique_ptr<QKeychain::Job> job;
        if (secret.isEmpty()) {
            job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        } else {
            auto writeJob = std::make_unique<QKeychain::WritePasswordJob>(kService);
            writeJob->setTextData(secret);
            job = std::move(writeJob);
        }
        job->setKey(key);
        if (!runJob(*job) && !(secret.isEmpty() && job->error() == QKeychain::EntryNotFound)) {
            fail(*job);
            return false;
        }
        return true;
    }

private:
    void fail(const QKeychain::Job &job)
    {
        qWarning("Keyring not usable (%s); passwords are kept for this run only", qPrintable(job.errorString()));
        m_failed = true;
    }

    QHash<QString, QString> m_known;
    bool m_failed = false;
};

SecretStore *&installed()
{
    static SecretStore *store = nullptr;
    return store;
}

} // namespace

bool MemorySecretStore::write(const QString &key, const QString &secret)
{
    if (secret.isEmpty())
        m_secrets.remove(key);
    else
        m_secrets.insert(key, secret);
    return m_lasting || secret.isEmpty();
}

SecretStore &SecretStore::instance()
{
    if (installed())
        return *installed();
    static std::unique_ptr<SecretStore> fallback;
    if (!fallback) {
        if (qEnvironmentVariable("PENDRIX_SECRET_STORE") == QLatin1String("memory"))
            fallback = std::make_unique<MemorySecretStore>();
        else if (keyringAvailable())
            fallback = std::make_unique<KeychainSecretStore>();
        else
            fallback = std::make_unique<MemorySecretStore>(false);
    }
    return *fallback;
}

void SecretStore::install(SecretStore *store) { installed() = store; }

std::unique_ptr<SecretStore> SecretStore::createKeyringStore() { return std::make_unique<KeychainSecretStore>(); }
