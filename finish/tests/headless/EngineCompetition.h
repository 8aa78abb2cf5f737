#pragma once

#include "core/TableDefs.h"
#include "platform/Database.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// Every competition table, empty, in the database `name`.
inline void MakeCompetitionTables(const QString &name)
{
    Database &d = Database::open(name, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
}

// Course 1 ("Bahn 1") with one part of these controls in their order, and
// category 1 ("H") on it; both with individual starts.
inline void AddCourseWithCategory(const QString &name, std::initializer_list<int> codes)
{
    AddRow(name, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(name, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    int pnr = 0;
    for (int code : codes)
        AddRow(name, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++pnr}, {"CodeNr", code}});
    AddRow(name, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
}

// The competition tables, empty, on a file or on the test server as the
// test's parameter says (`name` the database). A test that adds rows in its
// own SetUp calls this one first and returns when it skipped.
class EngineCompetition : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        base = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*base);
        name = base->name();
        MakeCompetitionTables(name);
    }
    void TearDown() override
    {
        if (base && !name.isEmpty())
            Database::closeAll(name);
    }

    std::unique_ptr<TestDatabase> base;
    QString name;
};
