#include "platform/SecretStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A session bus address that leads nowhere: the keyring cannot take the
// secret, and the store must say so instead of reporting success.
TEST(SecretStore, KeyringThatRefusesReportsFailure)
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("kein-bus").toUtf8());
    {
        std::unique_ptr<SecretStore> store = SecretStore::createKeyringStore();
        EXPECT_FALSE(store->write("Test/Upload", "geheim"));
        // Kept for the run all the same.
        EXPECT_EQ(store->read("Test/Upload"), "geheim");
        EXPECT_FALSE(store->write("Test/Other", "x"));
    }
    if (previous.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

// Both keep the secret for the run; only the lasting one says it was stored.
TEST(SecretStore, MemoryStoreKeepsAndRemoves)
{
    for (bool lasting : {true, false}) {
        SCOPED_TRACE(lasting ? "lasting" : "for this run");
        MemorySecretStore store(lasting);
        EXPECT_EQ(store.write("k", "v"), lasting);
        EXPECT_EQ(store.read("k"), "v");
        EXPECT_TRUE(store.write("k", QString()));   // nothing left to lose
        EXPECT_EQ(store.read("k"), QString());
    }
}
