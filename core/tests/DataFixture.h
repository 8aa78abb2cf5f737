/*
 * Gives each test a fresh folder database in a temporary directory. SetUp creates four tables and
 * fills them with a few rows through fill, and TearDown releases the folder again. Tests read
 * values back through stored, which finds a row by a key field (IdNr unless another is named).
 * fill works only after its table has been created.
 */
#pragma once

#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A competition-like folder database with categories, clubs, addresses and
// participants, small enough to read at a glance.
class DataFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and the test body is then skipped.
        ASSERT_TRUE(m_dir.isValid());
        // folder is set before any table exists, because fill, stored and TearDown all work on it.
        folder = m_dir.path();
        Database &db = Database::open(folder, true);

        TableDef kat;
        kat.name = "Kat";
        kat.integer("KatNr").str("KatKurz", 6, "").str("KatLang", 20, "");
        kat.primary({"KatNr"});
        db.createTable(kat, 0);

        TableDef club;
        club.name = "Club";
        club.integer("ClubNr").str("Ort", 30, "").str("Abk", 10, "");
        club.primary({"ClubNr"});
        db.createTable(club, 0);

        TableDef adr;
        adr.name = "Adressen";
        adr.integer("IdNr").str("Name", 30, "").str("Strasse", 30, "").str("Zus", 30, "").str("PLZ", 8, "")
            .str("Ort", 30, "");
        adr.primary({"IdNr"});
        db.createTable(adr, 0);

        TableDef teiln;
        teiln.name = "Teiln";
        teiln.integer("IdNr").integer("StartNr", -1).str("Name", 30, "").str("Vorname", 20, "")
            .integer("KatNr", -1).integer("ClubNr", -1).integer("Start1", 36000001)
            .field(FieldType::Currency, "Startgeld", 0.0).field(FieldType::Boolean, "Bezahlt", false);
        teiln.primary({"IdNr"});
        teiln.index("StartNr", {"StartNr"});
        teiln.index("Name", {"Name", "Vorname"}, true);
        db.createTable(teiln, 0);

        fill("Kat", {"KatNr", "KatKurz", "KatLang"},
             {{1, "H21", "Herren 21"}, {2, "H21K", "Herren 21 Kurz"}, {3, "D10", "Damen 10"}});
        fill("Club", {"ClubNr", "Ort", "Abk"}, {{10, "Wien", "ABC"}, {11, "Graz", ""}});
        fill("Adressen", {"IdNr", "Name", "Strasse", "Zus", "PLZ", "Ort"},
             {{5, "Meier", "Hauptstr. 1", "", "1010", "Wien"}});
        // The third participant's ClubNr of -1 matches no Club row, and Start1 takes three
        // different values, one of them 36000001.
        fill("Teiln", {"IdNr", "StartNr", "Name", "Vorname", "KatNr", "ClubNr", "Start1"},
             {{1, 101, "Meier", "Anna", 1, 10, 6000},
              {2, 102, "Huber", "Max", 3, 11, 36000001},
              {3, 103, "Berger", "Eva", 2, -1, 0}});
    }
    // This runs before m_dir is destroyed with the fixture, so the database releases the folder
    // before its directory is removed.
    void TearDown() override { Database::release(folder); }

    void fill(const QString &table, const QStringList &fields, const QList<QVariantList> &rows)
    {
        Table t(folder, table);
        t.open();
        for (const QVariantList &row : rows) {
            t.append();
            // Values are matched to fields by position, so every row needs a value for each listed
            // field.
            for (int i = 0; i < fields.size(); ++i)
                t.setValue(fields[i], row[i]);
            // Each row is posted before the next append starts a new one.
            t.post();
        }
    }

    // A value as stored, read through a component of its own.
    QVariant stored(const QString &table, int id, const QString &field, const QString &key = "IdNr")
    {
        return RowValue(folder, table, key, id, field);
    }

    QTemporaryDir m_dir;
    QString folder;
};
