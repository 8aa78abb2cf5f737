#pragma once

// What the tests of the start-list windows start from: a competition folder
// with every table that the competition data object points at, the German
// translation table and the default report layouts, a fresh program folder
// and scripted messages; the settings are forgotten when the test ends. A
// test deletes its windows in its own TearDown before calling this one.

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/tests/KeptSettings.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

class WindowFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        InstallDefaultLayouts();
        folder = m_dir.path();
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        WKDaten().WKFolder = folder;
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::release(folder);
        FreeWKDaten();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }

    KeptSettings kept; // first: the windows and the folder go before the settings they use
    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
};
