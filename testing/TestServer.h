#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

// The two engines under the table layer, for suites that run on both.
enum class Engine { Sqlite, Server };
std::string EngineName(Engine engine);   // "Sqlite", "Server": test names

// The PostgreSQL server of this test run (testing/pg-server.sh, started by
// CTest before the tests): "127.0.0.1:port", or empty when there is none
// (a test program run by hand without it).
QString TestServerAddress();
// The server of this run set as the program's server (Database::setServer).
// False when there is none.
bool UseTestServer();

// A PostgreSQL server of one test alone (testing/pg-server.sh in a folder of
// its own), for a test that stops and starts it: the run's server is shared
// with tests running beside it. Stopped and removed at the end.
class OwnTestServer
{
public:
    OwnTestServer();
    ~OwnTestServer();
    OwnTestServer(const OwnTestServer &) = delete;
    OwnTestServer &operator=(const OwnTestServer &) = delete;
    // False (with the reason) when it could not be started.
    bool ready(QString *why = nullptr) const;
    // "127.0.0.1:port".
    const QString &address() const { return m_address; }
    // Sets it as the program's server (Database::setServer).
    void use() const;
    // Stands for the run's server (TestServerAddress, PENDRIX_TEST_SERVER)
    // until it goes, for the fixtures that set up their workstation there.
    void standForTheRunsServer();
    // Stops it as a server that goes away does, its databases kept; fast:
    // the sessions are told, immediate: they are dropped without a word.
    bool halt(bool immediate = false);
    // Starts it again on the same port.
    bool resume();
    // A login role `user` that must give `password` (the role "pendrix"
    // stays trusted); encrypted: admitted over TLS only, as an event's
    // server admits a workstation.
    bool requirePassword(const QString &user, const QString &password, bool encrypted = false);
    // Runs a statement as the trusted role "pendrix".
    bool sql(const QString &statement);
    // The server's log (its refused logins among others).
    QString log() const;

private:
    bool script(const QStringList &arguments, QString *output = nullptr);
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_address;
    std::optional<QByteArray> m_runsServer;   // PENDRIX_TEST_SERVER before standForTheRunsServer
    QString m_why;
};

// One empty database of either engine for one test: a temporary folder, or a
// database name of its own on the test server, dropped again at the end.
// `name` is what Table::setDatabaseName and Database::open take.
class TestDatabase
{
public:
    explicit TestDatabase(Engine engine);
    ~TestDatabase();
    // False (with the reason) when the engine cannot be had here.
    bool ready(QString *why = nullptr) const;
    const QString &name() const { return m_name; }
    Engine engine() const { return m_engine; }

private:
    Engine m_engine;
    QString m_name;
    QString m_why;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Skips the test when the database of its engine cannot be had.
#define PX_REQUIRE_DATABASE(db)                                                                                        \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (!(db).ready(&why_))                                                                                        \
            GTEST_SKIP() << why_.toStdString();                                                                        \
    } while (0)

// The program's own server database names ("DB", "Archive", "PXWKnnnn") are
// the same for every test process of a run on the one test server: tests
// that use them take turns through this lock (held from construction to
// destruction, released by the system when a process dies), one for each
// server (the test server's address when it is made, TestServerAddress).
class ServerNamesTurn
{
public:
    ServerNamesTurn();
    ~ServerNamesTurn();
    ServerNamesTurn(const ServerNamesTurn &) = delete;
    ServerNamesTurn &operator=(const ServerNamesTurn &) = delete;

private:
    int m_fd = -1;
};
