// The program set up as one workstation of the test run's PostgreSQL server:
// its settings in the test's home folder, whose competition folders hold the
// settings files only, every table on the server. The program's own server
// database names ("DB", "Archive", "PXWKnnnn") are shared by every test
// process of the run, so a workstation holds its turn from start to stop and
// drops what it made when it stops.
#pragma once

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "testing/TestServer.h"

#include <QDir>
#include <QString>

#include <memory>

class ServerWorkstation
{
public:
    ServerWorkstation() = default;
    ~ServerWorkstation() { stop(); }
    ServerWorkstation(const ServerWorkstation &) = delete;
    ServerWorkstation &operator=(const ServerWorkstation &) = delete;

    // home: the test's home folder. False when this run has no server (the
    // test skips).
    bool start(const QString &home)
    {
        if (TestServerAddress().isEmpty())
            return false;
        m_turn = std::make_unique<ServerNamesTurn>();
        EnsureTranslationTable();
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        auto app = std::make_unique<TPXAppCfg>();
        app->IsRemote = true;
        app->IsClientServer = true;
        app->Servername = TestServerAddress();
        app->ServerUser = "pendrix";
        app->Dir = home + "/server";
        QDir(home).mkpath("server");
        SetAppCfg(std::move(app));
        SetWKCfg(std::make_unique<TPXWKCfg>());
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
        return WKDaten().IsClientServer();
    }

    // Frees the program's settings and drops the program databases and the
    // competitions 1 to 9 on the server. Windows on them are closed first.
    void stop()
    {
        if (!m_turn)
            return;
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        QStringList names{QStringLiteral("DB"), QStringLiteral("Archive")};
        for (int nr = 1; nr <= 9; ++nr)
            names << QStringLiteral("PXWK%1").arg(nr, 4, 10, QLatin1Char('0'));
        for (const QString &name : names)
            Database::dropServerDatabase(name);
        Database::setServer({});
        m_turn.reset();
    }

    bool started() const { return m_turn != nullptr; }

private:
    std::unique_ptr<ServerNamesTurn> m_turn;
};
