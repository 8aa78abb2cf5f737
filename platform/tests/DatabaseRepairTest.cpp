/*
 * Builds a real database file in a temporary folder and damages it by overwriting pages, to test
 * Database::repair and the error reported on open. SetUp posts People (400 records, plus a unique
 * Name index over Name and Vorname) and Clubs (one record) in a single committed transaction.
 * scalar runs one SQL query on the raw handle and is used to find pages and count rows. spoilPage
 * releases every connection before writing into the file. ids reads People through an optional
 * index, and renameFails tries one edit and returns the engine's error code, or 0 when the edit
 * works.
 */
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// The leaf-page test expects that losing the third leaf keeps more than People / 2 records and
// fewer than People.
constexpr int People = 400;

TableDef peopleDef()
{
    TableDef def;
    def.name = "People";
    def.integer("IdNr").str("Name", 40).str("Vorname", 40).integer("KatNr", -1);
    def.primary({"IdNr"});
    def.index("Name", {"Name", "Vorname"}, true);
    return def;
}

TableDef clubDef()
{
    TableDef def;
    def.name = "Clubs";
    def.integer("ClubNr").str("Ort", 30);
    def.primary({"ClubNr"});
    return def;
}

// A real database file whose pages the cases below overwrite the way a
// failing disk or a cut network copy leaves them.
class DatabaseRepair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path();
        Database &db = Database::open(folder, true);
        db.createTable(peopleDef(), 0);
        db.createTable(clubDef(), 0);
        Transaction tr(db);
        Table t(folder, "People");
        t.open();
        for (int i = 1; i <= People; ++i) {
            t.append();
            t.setValue("IdNr", i);
            // Long names enlarge each row, so People spans several leaf pages; the dbstat query
            // with OFFSET 2 depends on this.
            t.setValue("Name", QStringLiteral("Läufer mit einem langen Namen %1").arg(i));
            // The unique Name index holds because Name already contains i; Vorname repeats every
            // 17 records.
            t.setValue("Vorname", QStringLiteral("Vorname %1").arg(i % 17));
            t.setValue("KatNr", i % 7);
            t.post();
        }
        Table c(folder, "Clubs");
        c.open();
        c.append();
        c.setValue("ClubNr", 1);
        c.setValue("Ort", "Wien");
        c.post();
        tr.commit();
        t.close();
        c.close();
    }
    void TearDown() override { Database::release(folder); }

    qint64 scalar(const QString &sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(Database::open(folder).handle(), sql.toUtf8().constData(), -1, &s, nullptr);
        // -1 when the statement cannot be prepared (for example, no dbstat table) or returns no
        // row; finalizing a null statement does nothing.
        const qint64 v = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    }

    // Fills the page with bytes that are no b-tree page, with every
    // connection to the file closed, as another program would.
    void spoilPage(qint64 page)
    {
        // The page size is read while a connection is still open, because the release below closes
        // it. Pages count from 1, so with 4096-byte pages, page 3 starts at byte 8192.
        const qint64 size = scalar("PRAGMA page_size");
        Database::release(folder);
        QFile file(folder + "/" + Database::fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((page - 1) * size));
        ASSERT_EQ(file.write(QByteArray(int(size), '\xA5')), size);
    }

    // An empty index name reads People in its own order; "Name" reads through the unique Name
    // index.
    QList<int> ids(const QString &index = {})
    {
        Table t(folder, "People");
        t.setIndexName(index);
        t.open();
        QList<int> out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName("IdNr").asInteger();
        return out;
    }

    int renameFails()
    {
        Table t(folder, "People");
        t.open();
        t.first();
        try {
            t.edit();
            t.setValue("Name", "Neu");
            t.post();
        } catch (const EngineError &e) {
            return e.code();
        }
        return 0;
    }

    QTemporaryDir m_dir;
    QString folder;
};

TEST_F(DatabaseRepair, SoundFileIsLeftAlone)
{
    const Database::RepairReport r = Database::open(folder).repair();
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(r.lostRows.isEmpty());
    EXPECT_EQ(ids().size(), People);
}

TEST_F(DatabaseRepair, DamagedIndexRootIsBuiltAnewFromTheRecords)
{
    // The root page of the People$Name index is located through sqlite_master.
    spoilPage(scalar("SELECT rootpage FROM sqlite_master WHERE name = 'People$Name'"));
    // The records still read in their own order, but no edit gets through.
    EXPECT_EQ(ids().size(), People);
    const int code = renameFails();
    EXPECT_TRUE(code == EngineCode::CorruptFile || code == EngineCode::CorruptIndex) << code;

    const Database::RepairReport r = Database::open(folder).repair();
    EXPECT_TRUE(r.damaged);
    EXPECT_TRUE(r.repaired);
    EXPECT_TRUE(r.lostRows.isEmpty()) << r.lostRows.join(',').toStdString();
    EXPECT_EQ(ids().size(), People);
    EXPECT_EQ(ids("Name").size(), People);
    EXPECT_EQ(renameFails(), 0);
    EXPECT_TRUE(Database::open(folder).checkIntegrity());
    EXPECT_EQ(scalar("SELECT count(*) FROM Clubs"), 1);
}

TEST_F(DatabaseRepair, DamagedRecordPageSavesTheOtherRecordsAndNamesTheTable)
{
    // Picks the third leaf page of People by number. scalar returns -1 when dbstat is unavailable.
    const qint64 leaf = scalar("SELECT pageno FROM dbstat WHERE name = 'People' AND pagetype = 'leaf' "
                               "ORDER BY pageno LIMIT 1 OFFSET 2");
    if (leaf < 0)
        GTEST_SKIP() << "engine built without the page statistics table";
    spoilPage(leaf);

    const Database::RepairReport r = Database::open(folder).repair();
    EXPECT_TRUE(r.damaged);
    EXPECT_TRUE(r.repaired);
    // The report names only People as having lost rows; Clubs keeps its one record.
    EXPECT_EQ(r.lostRows, QStringList({"People"}));
    const QList<int> left = ids();
    EXPECT_GT(left.size(), People / 2);
    EXPECT_LT(left.size(), People);
    EXPECT_TRUE(left.contains(1));
    EXPECT_TRUE(left.contains(People));
    EXPECT_EQ(ids("Name").size(), left.size());
    EXPECT_EQ(renameFails(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM Clubs"), 1);
    // A record appended after the repair gets a number never used before.
    Table t(folder, "People");
    t.open();
    t.append();
    t.setValue("IdNr", People + 1);
    t.setValue("Name", "Neu");
    t.post();
    // _rid is read directly: after the repair, a new row's number must lie beyond every number
    // handed out before.
    EXPECT_GT(scalar("SELECT max(_rid) FROM People"), People);
}

TEST_F(DatabaseRepair, DamagedHeaderIsReportedAsDamagedNotAsMissing)
{
    const qint64 size = scalar("PRAGMA page_size");
    Database::release(folder);
    {
        QFile file(folder + "/" + Database::fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Zeros over the whole first page destroy the file header while the file itself stays in
        // place.
        ASSERT_EQ(file.write(QByteArray(int(size), '\0')), size);
    }
    try {
        Database::open(folder);
        FAIL() << "a damaged file opened";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), EngineCode::CorruptHeader);
    }
}

} // namespace
