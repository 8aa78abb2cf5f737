#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

TableDef notesDef()
{
    TableDef def;
    def.name = "Notes";
    def.integer("IdNr").str("Text", 20);
    def.primary({"IdNr"});
    return def;
}

QStringList texts(const QString &folder)
{
    Table t(folder, "Notes");
    t.open();
    QStringList list;
    for (t.first(); !t.eof(); t.next())
        list << t.value("Text").toString();
    return list;
}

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
    ASSERT_EQ(sqlite3_open_v2(Database::open(source).filePath().toUtf8().constData(), &other,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM Notes", nullptr, nullptr, nullptr), SQLITE_OK);

    Database::open(source).backupTo(target);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    EXPECT_EQ(texts(target), QStringList{"committed"});
    EXPECT_TRUE(texts(source).isEmpty());
    EXPECT_TRUE(Database::open(target).checkIntegrity());
}

TEST_F(DatabaseBackupTest, ReplacesAnOlderCopyAndRefusesInsideOwnTransaction)
{
    Database::open(source).backupTo(target);
    Database::release(target);
    add(source, 2, "later");
    {
        Transaction tx(source);
        EXPECT_THROW(Database::open(source).backupTo(target), DatabaseError);
    }
    Database::open(source).backupTo(target);
    EXPECT_EQ(texts(target), (QStringList{"committed", "later"}));
    EXPECT_FALSE(QFileInfo::exists(target + "/" + Database::fileName() + ".part"));
}

TEST_F(DatabaseBackupTest, FailedCopyLeavesNoFile)
{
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
    def.index("Name", {"Name"}, true);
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
    EXPECT_EQ(Database::open(target.path()).tableDef("Teiln"), Database::open(server.name()).tableDef("Teiln"));
    copy.close();
    Database::closeAll(target.path());
}

} // namespace
