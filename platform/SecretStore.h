#pragma once

#include <QHash>
#include <QString>

#include <memory>

// Where the program keeps passwords (upload, e-mail) so they never sit in a
// settings file in clear: the desktop keyring when one runs, otherwise memory
// for the running program only.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored secret, or the empty text when there is none.
    virtual QString read(const QString &key) = 0;
    // An empty secret removes the key. False when the store refused it.
    virtual bool write(const QString &key, const QString &secret) = 0;

    // The store in force: the installed one, else the keyring when a keyring
    // service answers on the session bus, else memory for this run (whose
    // writes report failure). PENDRIX_SECRET_STORE=memory skips the keyring
    // for a lasting memory store (test runs that must not touch the user's keyring).
    static SecretStore &instance();
    // Not owned; nullptr goes back to the default store.
    static void install(SecretStore *store);
    // The keyring store itself, whether a keyring answers or not.
    static std::unique_ptr<SecretStore> createKeyringStore();
};

// Secrets in memory. A store that stands in for a missing keyring is not
// lasting: it keeps a password for the run but says that it did not store
// it, so the dialog can tell the user it is gone at the end of the run.
class MemorySecretStore : public SecretStore
{
public:
    explicit MemorySecretStore(bool lasting = true) : m_lasting(lasting) {}
    QString read(const QString &key) override { return m_secrets.value(key); }
    bool write(const QString &key, const QString &secret) override;

private:
    QHash<QString, QString> m_secrets;
    bool m_lasting;
};
