/*
 * Tests that copy a database into another folder with backupTo and bring one back with
 * restoreFrom. The helpers texts and add each open their own Table on Notes for a single read or
 * append. The fixture gives every test a source folder whose Notes table holds one posted record,
 * "committed", and an empty target folder. The tests check several things: a copy taken while a
 * raw second connection holds an uncommitted delete; a refused copy inside the source's own
 * Transaction; a copy into a missing folder; a copy taken from the server; and a restore into
 * either engine.
 */
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "platform/tests/NotesTable.h"
#include "testing/TestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Lists the Text of every Notes record in the order first/next walks them; the list is empty when
// the table has none.
QStringList texts(const QString &folder)
{
    Table t(folder, "Notes");
    t.open();
    QStringList list;
    for (t.first(); !t.eof(); t.next())
        list << t.value("Text").toString();
    return list;
}

// Appends and posts one record on a Table opened for this call only.
void add(const QString &folder, int id, const QString &text)
{
    Table t(folder, "Notes");
    t.open();
    t.append();
    t.setValue("IdNr", id);
    t.setValue("Text", text);
    t.post();
}

class DatabaseBackupTest : public ::testing::Test
{
protected:
    // Both folders are made here because backupTo into a folder that does not exist throws
    // EngineError (see FailedCopyLeavesNoFile).
    void SetUp() override
    {
        source = m_dir.path() + "/src";
        target = m_dir.path() + "/dst";
        QDir().mkpath(source);
        QDir().mkpath(target);
        Database::open(source, true).createTable(notesDef(), 0);
        add(source, 1, "committed");
    }
    void TearDown() override
    {
        // Releases the connections of both folders before m_dir, destroyed after TearDown, removes
        // the directory.
        Database::release(source);
        Database::release(target);
    }
    QTemporaryDir m_dir;
    QString source, target;
};

TEST_F(DatabaseBackupTest, CopyIsTheCommittedStateWhileAnotherConnectionWrites)
{
    // Another workstation in the middle of its write transaction.
    sqlite3 *other = nullptr;
    // A plain connection to the database file itself, outside Database, stands for another
    // workstation.
    ASSERT_EQ(sqlite3_open_v2(Database::open(source).filePath().toUtf8().constData(), &other,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the DELETE stays uncommitted until after
    // backupTo.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM Notes", nullptr, nullptr, nullptr), SQLITE_OK);

    Database::open(source).backupTo(target);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    // The copy holds the state before the other connection's commit, while the source, read after
    // that commit, holds no records.
    EXPECT_EQ(texts(target), QStringList{"committed"});
    EXPECT_TRUE(texts(source).isEmpty());
    EXPECT_TRUE(Database::open(target).checkIntegrity());
}

TEST_F(DatabaseBackupTest, ReplacesAnOlderCopyAndRefusesInsideOwnTransaction)
{
    // The target is released after the first copy, so the second copy must replace a file that
    // already exists there.
    Database::open(source).backupTo(target);
    Database::release(target);
    add(source, 2, "later");
    {
        // Inside the source's own transaction backupTo throws DatabaseError; once tx goes out of
        // scope, the same call succeeds.
        Transaction tx(source);
        EXPECT_THROW(Database::open(source).backupTo(target), DatabaseError);
    }
    Database::open(source).backupTo(target);
    EXPECT_EQ(texts(target), (QStringList{"committed", "later"}));
    // The copy is written beside the target under the ".part" name, and no such file may remain
    // once the copy has succeeded.
    EXPECT_FALSE(QFileInfo::exists(target + "/" + Database::fileName() + ".part"));
}

TEST_F(DatabaseBackupTest, FailedCopyLeavesNoFile)
{
    // Neither "missing" nor "deeper" exists, and the failed copy must not create either.
    const QString missing = m_dir.path() + "/missing/deeper";
    EXPECT_THROW(Database::open(source).backupTo(missing), EngineError);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A back-up taken from the server is the file a local back-up is: opened as
// a local database it has the tables, records and German order of the server database.
TEST(ServerBackup, WritesTheSameFileALocalBackUpIs)
{
    TestDatabase server(Engine::Server);
    PX_REQUIRE_DATABASE(server);
    TableDef def;
    def.name = "Teiln";
    def.integer("IdNr").str("Name", 24).field(FieldType::Float, "Zeit");
    def.primary({"IdNr"});
    // A unique index on Name, which the copy is read through below.
    def.index("Name", {"Name"}, true);
    // The locale number given here decides the order Maier, Müller, Zander that the copy's Name
    // index must reproduce.
    Database::open(server.name(), true).createTable(def, 1031);
    {
        Table t(server.name(), "Teiln");
        t.open();
        const std::vector<std::pair<int, const char *>> rows = {{1, "Zander"}, {2, "Müller"}, {3, "Maier"}};
        for (const auto &[id, name] : rows) {
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", QString::fromUtf8(name));
            t.setValue("Zeit", id * 0.5);
            t.post();
        }
    }
    QTemporaryDir target;
    Database::open(server.name()).backupTo(target.path());
    ASSERT_TRUE(QFileInfo::exists(target.path() + "/" + Database::fileName()));
    // A server back-up must leave no ".backup-part" file beside the finished file.
    EXPECT_FALSE(QFileInfo::exists(target.path() + "/.backup-part"));
    Table copy(target.path(), "Teiln");
    copy.setIndexName("Name");
    copy.open();
    QStringList names;
    for (copy.first(); !copy.eof(); copy.next())
        names << copy.fieldByName("Name").asString();
    EXPECT_EQ(names, QStringList({"Maier", "Müller", "Zander"}));
    ASSERT_TRUE(copy.locate("IdNr", 3));
    EXPECT_DOUBLE_EQ(copy.fieldByName("Zeit").asFloat(), 1.5);
    // Field, key and index definitions of the copy must equal the server table's.
    EXPECT_EQ(Database::open(target.path()).tableDef("Teiln"), Database::open(server.name()).tableDef("Teiln"));
    copy.close();
    Database::closeAll(target.path());
}

// A back-up restored into a database of either engine: the back-up's tables
// with their records, identities and change counts replace what was there,
// tables it does not hold go, and a back-up that cannot be read changes nothing.
class DatabaseRestore : public ::testing::TestWithParam<Engine>
{
};

TEST_P(DatabaseRestore, TheBackUpReplacesEveryTable)
{
    // The back-up is built locally. Record 2 is edited, which raises its change count; record 1 is
    // deleted, which leaves a gap in the identities; and record 3 has a null Text.
    TestDatabase target(GetParam());
    PX_REQUIRE_DATABASE(target);
    QTemporaryDir backup;
    Database::open(backup.path(), true).createTable(notesDef(), 1031);
    for (const auto &[id, text] : std::vector<std::pair<int, QString>>{{1, "Zander"}, {2, "Müller"}, {3, QString()}})
        add(backup.path(), id, text);
    {
        // A change count of its own on one record, and a gap in the identities.
        Table t(backup.path(), "Notes");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 2));
        t.edit();
        t.setValue("Text", "Maier");
        t.post();
        ASSERT_TRUE(t.locate("IdNr", 1));
        t.deleteRecord();
    }
    Database::closeAll(backup.path());

    // What the target held before: other records in Notes, a table the back-up lacks.
    TableDef other;
    other.name = "Other";
    other.integer("IdNr");
    Database::open(target.name(), true).createTable(notesDef(), 0);
    Database::open(target.name()).createTable(other, 0);
    add(target.name(), 9, "alt");

    // Nothing to restore from: the target stays as it was.
    QTemporaryDir empty;
    // An empty folder holds no back-up: restoreFrom throws, and the target's "alt" record
    // survives.
    EXPECT_THROW(Database::open(target.name()).restoreFrom(empty.path()), EngineError);
    EXPECT_EQ(texts(target.name()), QStringList({"alt"}));

    Database::open(target.name()).restoreFrom(backup.path());
    Database &db = Database::open(target.name());
    EXPECT_FALSE(db.hasTable("Other"));
    EXPECT_EQ(db.tableDef("Notes"), Database::open(backup.path()).tableDef("Notes"));
    EXPECT_EQ(db.tableLocale("Notes"), 1031);
    // Record 1 is gone, record 2 reads "Maier" and record 3's null Text reads as an empty string.
    EXPECT_EQ(texts(target.name()), QStringList({"Maier", ""}));

    Table restored(target.name(), "Notes");
    restored.open();
    Table original(backup.path(), "Notes");
    original.open();
    // Row by row, the bookmark, change count and null flag of Text must match the back-up's.
    const BatchRows a = restored.readBatch({"IdNr", "Text"}), b = original.readBatch({"IdNr", "Text"});
    ASSERT_EQ(a.size(), b.size());
    for (int r = 0; r < a.size(); ++r) {
        EXPECT_EQ(a.bookmark(r), b.bookmark(r));
        EXPECT_EQ(a.changeCount(r), b.changeCount(r));
        EXPECT_EQ(a.isNull(r, 1), b.isNull(r, 1));
    }
    // New records get identities past the restored ones.
    restored.append();
    restored.setValue("IdNr", 4);
    restored.post();
    // The new record's bookmark lies past the last restored one, so restored identities are not
    // reused.
    EXPECT_GT(restored.bookmark(), a.bookmark(a.size() - 1));
    restored.close();
    original.close();
    Database::closeAll(backup.path());
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseRestore, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const auto &info) { return EngineName(info.param); });

} // namespace
