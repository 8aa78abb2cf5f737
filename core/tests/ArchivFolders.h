#pragma once

// An archive and a competition folder side by side, each with all its
// tables, in a fresh program folder; what the test leaves of the competition
// data object and the settings is forgotten when it ends.

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

class ArchivFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archive = m_dir.filePath("Archive");
        wk = m_dir.filePath("WK0001");
        for (const auto &[folder, defs] : {std::pair{archive, &ArchiveTableDefs()}, {wk, &CompetitionTableDefs()}}) {
            QDir().mkpath(folder);
            Database &d = Database::open(folder, true);
            for (const TableDef &def : *defs)
                d.createTable(def, 0);
        }
    }
    void TearDown() override
    {
        Database::release(archive);
        Database::release(wk);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    // The records of a table of the competition.
    int count(const QString &table) { return RowCount(wk, table); }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString archive, wk;
};
