#pragma once

#include "core/TableDefs.h"
#include "core/WKZeit.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

// Appends the punch record of runner id: (code, time) pairs in their order.
inline void AddPunches(const QString &folder, int id, const std::vector<std::pair<int, TWKZeit>> &pairs)
{
    std::map<QString, QVariant> v{{"TeilnIdNr", id}};
    for (size_t i = 0; i < pairs.size(); ++i) {
        v[QString("CodeNr%1").arg(i + 1)] = pairs[i].first;
        v[QString("Zeit%1").arg(i + 1)] = pairs[i].second;
    }
    AddRow(folder, "TeilnZeit", v);
}

// A competition database with every competition table, in a fresh folder.
class CompetitionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        db = m_dir.path();
        Database &d = Database::open(db, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    void TearDown() override { Database::release(db); }

    // Appends one record with the given values (the table's defaults for the rest).
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(db, table, values); }
    QVariant valueOf(const QString &table, const QString &keyField, int key, const QString &field)
    {
        Table t(db, table);
        t.open();
        if (!t.locate(keyField, key))
            return {};
        return t.value(field);
    }
    // A course with its parts and controls: each control is (part, code).
    void addCourse(int bahnNr, const std::vector<std::pair<int, int>> &controls, TWKZeit startZ1 = 36000001,
                   int startTyp = 1)
    {
        add("Bahnen", {{"BahnNr", bahnNr}, {"Bez", QString("Bahn %1").arg(bahnNr)}, {"StartZ11", startZ1},
                       {"StartTyp1", startTyp}});
        std::map<int, int> positions;
        for (const auto &[part, code] : controls) {
            if (!positions.count(part))
                add("BahnTeil", {{"BahnNr", bahnNr}, {"TbNr", part}});
            add("BahnPosten", {{"BahnNr", bahnNr}, {"TbNr", part}, {"PNr", ++positions[part]}, {"CodeNr", code}});
        }
    }
    void addPunches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs) { AddPunches(db, id, pairs); }

    QTemporaryDir m_dir;
    QString db;
};
