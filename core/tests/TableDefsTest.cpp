/*
 * Checks the table definitions that the competition and archive databases are built from: both
 * name lists in their fixed order, lookup by name regardless of case, that each definition's
 * fields and indexes agree, and that the template database built from them is made only once and
 * gives a new record its declared defaults.
 */
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(TableDefs, ListsInTheirFixedOrder)
{
    // These fourteen competition tables and the five archive tables make up the 19 that the
    // template test below expects.
    EXPECT_EQ(CompetitionTableNames(),
              (QStringList{"Teiln", "TeilnZeit", "Adress", "Club", "Kat", "Bahnen", "BahnTeil", "BahnPosten",
                           "FinishLog", "SpKat", "SITeiln", "SITeilnSC6", "SIStation", "SIPunch"}));
    EXPECT_EQ(ArchiveTableNames(), (QStringList{"ArTeiln", "ArAdress", "ArClub", "ArKat", "SILost"}));
    ASSERT_NE(FindTableDef("arteiln"), nullptr);
    EXPECT_EQ(FindTableDef("arteiln")->name, "ArTeiln");
    EXPECT_EQ(FindTableDef("Nope"), nullptr);
}

TEST(TableDefs, EveryIndexNamesFieldsOfItsTable)
{
    for (const QList<TableDef> *list : {&CompetitionTableDefs(), &ArchiveTableDefs()})
        for (const TableDef &def : *list) {
            QStringList seen;
            for (const FieldDef &f : def.fields) {
                // Field names must differ without regard to case, so "Name" and "name" in one
                // table would fail here.
                EXPECT_FALSE(seen.contains(f.name, Qt::CaseInsensitive)) << def.name.toStdString() << "." << f.name.toStdString();
                seen << f.name;
            }
            ASSERT_FALSE(def.indexes.isEmpty()) << def.name.toStdString();
            // The first index of every table must have an empty name; the test takes that one as
            // the primary index.
            EXPECT_TRUE(def.indexes.first().name.isEmpty()) << def.name.toStdString() << " has no primary index";
            for (const IndexDef &i : def.indexes)
                for (const QString &f : i.fields)
                    EXPECT_NE(def.findField(f), nullptr) << def.name.toStdString() << " index " << i.name.toStdString();
        }
}

TEST(TableDefs, TemplateDatabaseIsGeneratedOnceAndDefaultsApply)
{
    TempHome home;
    QString folder = home.file("DB");
    // The first call creates the 19 tables and returns their count; the second finds them there
    // and returns 0.
    EXPECT_EQ(EnsureTemplateDatabase(folder, 0), 19);
    EXPECT_EQ(EnsureTemplateDatabase(folder, 0), 0);
    Database &db = Database::open(folder);
    EXPECT_EQ(db.tableNames().size(), 19);
    EXPECT_EQ(db.tableDef("Teiln"), *FindTableDef("Teiln"));

    Table t(folder, "Teiln");
    t.open();
    t.append();
    EXPECT_TRUE(t.fieldByName("Maennlich").asBoolean());
    EXPECT_TRUE(t.fieldByName("MldKen6").asBoolean());
    EXPECT_EQ(t.fieldByName("Start1").asInteger(), 36000001);
    EXPECT_EQ(t.fieldByName("KatNr").asInteger(), -1);
    EXPECT_TRUE(t.fieldByName("IdNr").isNull());
    t.cancel();
    t.close();
    Database::release(folder);
}
