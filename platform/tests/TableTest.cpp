#include "platform/ChangeStamp.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/GermanCollation.h"
#include "platform/KeyDrawing.h"
#include "platform/LockWait.h"
#include "platform/ReadTransaction.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/HeldWrite.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <thread>

namespace {

TableDef peopleDef()
{
    TableDef def;
    def.name = "People";
    def.integer("IdNr").str("Name", 30).str("Vorname", 20).integer("KatNr", -1).integer("Start1", 36000001);
    def.primary({"IdNr"});
    def.index("Name", {"Name", "Vorname"}, true);
    def.index("KatNr", {"KatNr", "Name"}, true);
    return def;
}

struct Person
{
    int id;
    const char *name;
    const char *first;
    int kat;
};

// A database with one table of a few people, on each engine.
class TableFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        folder = m_db->name();
        Database &db = Database::open(folder, true);
        db.createTable(peopleDef(), 0);
        Table t(folder, "People");
        t.open();
        const std::vector<Person> people = {
            {1, "Müller", "Hans", 2}, {2, "Maier", "Eva", 1}, {3, "O'Brien", "Pat", 2},
            {4, "müller", "Anna", 1}, {5, "Zander", "Udo", 3}, {6, "Mueller", "Tim", 2},
        };
        for (const Person &p : people) {
            t.append();
            t.setValue("IdNr", p.id);
            t.setValue("Name", QString::fromUtf8(p.name));
            t.setValue("Vorname", p.first);
            t.setValue("KatNr", p.kat);
            t.post();
        }
    }
    void TearDown() override
    {
        if (!folder.isEmpty())
            Database::closeAll(folder);
        m_db.reset();
    }

    // Gives person `id` another first name, on the calling thread's connection.
    void rename(int id, const QString &first)
    {
        Table t(folder, "People");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", id));
        t.edit();
        t.setValue("Vorname", first);
        t.post();
    }
    // Writes as another workstation would: on a thread and connection of
    // its own, released when done.
    void onAnotherConnection(const std::function<void()> &write)
    {
        std::thread other([&] {
            write();
            Database::release(folder);
        });
        other.join();
    }
    void renameElsewhere(int id, const QString &first)
    {
        onAnotherConnection([&] { rename(id, first); });
    }

    static QList<int> ids(Table &t)
    {
        QList<int> out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName("IdNr").asInteger();
        return out;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, TableFixture, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(TableFixture, OrdersByNamedIndexAndKeepsCurrentRecord)
{
    Table t(folder, "People");
    t.open();
    EXPECT_EQ(ids(t), (QList<int>{1, 2, 3, 4, 5, 6}));
    t.setIndexName("Name");
    // German order ignoring case: Maier, Mueller, Müller/müller (by first name), O'Brien, Zander.
    EXPECT_EQ(ids(t), (QList<int>{2, 6, 4, 1, 3, 5}));
    ASSERT_TRUE(t.locate("IdNr", 3));
    t.setIndexName("KatNr");
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 3);
    EXPECT_EQ(t.recordCount(), 6);
    EXPECT_THROW(t.setIndexName("Nope"), DatabaseError);
    EXPECT_EQ(t.indexName(), "KatNr");
}

// The live screens read their tables again only when the stamp moved: a
// write moves it, by this connection or by another one (another thread's
// here, as another workstation's), and on the file a read alone does not
// (the server's stamp also moves with other databases' writes).
TEST_P(TableFixture, TheChangeStampMovesWithEveryWrite)
{
    Database &db = Database::open(folder);
    const DataChangeStamp before = ReadChangeStamp(db);
    {
        Table t(folder, "People");
        t.open();
        EXPECT_EQ(ids(t).size(), 6);
    }
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(ReadChangeStamp(db), before);
    }
    rename(1, "Hanna");
    const DataChangeStamp own = ReadChangeStamp(db);
    EXPECT_NE(own, before);
    renameElsewhere(2, "Eve");
    EXPECT_NE(ReadChangeStamp(db), own);
}

// A commit that overlaps another: on a server a transaction can get its id
// before another one and commit after it. The stamp taken between the two
// commits moves at the second one too.
TEST_P(TableFixture, TheStampMovesWhenAnOverlappingTransactionCommits)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "a file has one writer at a time: no commit overlaps another";
    Database &db = Database::open(folder);
    HeldWrite first(folder, [&] { rename(2, "Eve"); });
    ASSERT_TRUE(first.ok());
    rename(1, "Hanna"); // begun after the held one, committed before it
    const DataChangeStamp between = ReadChangeStamp(db);
    first.commit();
    ASSERT_TRUE(first.ok());
    EXPECT_NE(ReadChangeStamp(db), between);
}

// A reader that writes keeps the stamp after its own commit only when
// nothing else was committed since it read: else its next look reads again.
TEST_P(TableFixture, AfterAnOwnCommitTheStampKeptMissesNoOtherCommit)
{
    Database &db = Database::open(folder);
    const auto ownCommit = [&](const DataChangeStamp &read) {
        Transaction tx(db);
        rename(1, "Hanna");
        const OwnCommit own = BeforeOwnCommit(db);
        tx.commit();
        return StampAfterOwnCommit(db, read, own);
    };
    const DataChangeStamp read = ReadChangeStamp(db);
    renameElsewhere(2, "Eve");
    const DataChangeStamp kept = ownCommit(read);
    EXPECT_EQ(kept, read);
    EXPECT_NE(ReadChangeStamp(db), kept);

    // Nothing else since: the stamp after the commit is the one now (on the
    // server, when no other database of it was written meanwhile).
    const DataChangeStamp again = ReadChangeStamp(db);
    const DataChangeStamp keptAlone = ownCommit(again);
    if (GetParam() == Engine::Sqlite) {
        EXPECT_NE(keptAlone, again);
        EXPECT_EQ(ReadChangeStamp(db), keptAlone);
    }

    // Another window of this program writes through the same connection
    // between the read and the own commit: that is no own commit either.
    const DataChangeStamp beforeWindow = ReadChangeStamp(db);
    rename(3, "Ida");
    EXPECT_EQ(ownCommit(beforeWindow), beforeWindow);
}

// A file's transaction begins and commits by statements the connection
// keeps: a begin or a commit that another's lock refused leaves them ready
// for the next transaction, and the refused one taken back whole.
TEST_P(TableFixture, ABeginOrCommitRefusedByAnothersLockLeavesTheNextTransactionWorking)
{
    if (GetParam() == Engine::Server)
        GTEST_SKIP() << "the server locks rows, not the whole database";
    Database &db = Database::open(folder);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db.filePath()).constData(), &other), SQLITE_OK);
    const auto otherRuns = [&](const char *sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr); };
    // The other one writes: the begin is refused.
    ASSERT_EQ(otherRuns("BEGIN IMMEDIATE"), SQLITE_OK);
    {
        const LockWaitLimit none(0);
        EXPECT_THROW({ Transaction tx(db); }, DatabaseError);
    }
    ASSERT_EQ(otherRuns("ROLLBACK"), SQLITE_OK);
    // The other one reads: the commit is refused.
    ASSERT_EQ(otherRuns("BEGIN; SELECT count(*) FROM People"), SQLITE_OK);
    {
        Transaction tx(db);
        rename(1, "Hanna");
        const LockWaitLimit none(0);
        EXPECT_THROW(tx.commit(), DatabaseError);
    }
    ASSERT_EQ(otherRuns("COMMIT"), SQLITE_OK);
    for (int round = 0; round < 2; ++round) {
        Transaction tx(db);
        rename(2, round == 0 ? "Eve" : "Ida");
        tx.commit();
    }
    sqlite3_close(other);
    Table t(folder, "People");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Hans");
    ASSERT_TRUE(t.locate("IdNr", 2));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Ida");
}

TEST_P(TableFixture, EofBofAndRecNo)
{
    Table t(folder, "People");
    t.open();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 1);
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 6);
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 6);
    t.prior();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 5);
    t.setRecNo(2);
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 2);
}

TEST_P(TableFixture, RangeAndFilterWithApostrophe)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("KatNr");
    t.setRange({2}, {2});
    EXPECT_EQ(ids(t), (QList<int>{6, 1, 3}));
    t.cancelRange();
    EXPECT_EQ(t.recordCount(), 6);

    t.setFilter({{"Name", QString("O'Brien")}});
    EXPECT_EQ(ids(t), (QList<int>{3}));
    t.setFilter({{"Name", QString::fromUtf8("MÜLLER"), FilterCondition::Equal, true}});
    EXPECT_EQ(ids(t), (QList<int>{4, 1}));
    t.setFilter({{"Name", QString("x' OR '1'='1")}});
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_TRUE(t.eof() && t.bof());
    t.clearFilter();
    EXPECT_EQ(t.recordCount(), 6);
}

TEST_P(TableFixture, LocateFindKeyAndBookmarks)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("Name");
    EXPECT_TRUE(t.locate("Name", QString::fromUtf8("MÜLLER"), {true, false}));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Anna");   // first in order
    EXPECT_FALSE(t.locate("Name", QString::fromUtf8("MÜLLER")));
    EXPECT_TRUE(t.locate({"Name", "Vorname"}, {QString::fromUtf8("müller"), "Hans"}, {true, false}));
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 1);
    EXPECT_TRUE(t.locate("Name", "o'b", {true, true}));
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 3);

    Bookmark b = t.bookmark();
    EXPECT_TRUE(t.findKey({QString::fromUtf8("MAIER")}));
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 2);
    t.findNearest({"N"});
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 3);
    t.findNearest({"ZZZ"});
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 5);
    ASSERT_TRUE(t.gotoBookmark(b));
    EXPECT_EQ(t.fieldByName("IdNr").asInteger(), 3);
    t.deleteRecord();
    EXPECT_FALSE(t.gotoBookmark(b));
    EXPECT_FALSE(t.bookmarkValid(b));
}

// A look-up that reads the records it finds lands on the first in the view's
// order with its fields as they are stored now: also for a record read
// before and changed since by another workstation, and where several share
// the value; a value nobody has finds nothing and leaves the cursor.
TEST_P(TableFixture, ALookUpThatReadsTheRecordLandsOnItAsStoredNow)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("Name");
    const LocateOptions whole{.readsRecord = true};
    struct Case
    {
        const char *field;
        QVariant value;
        int id;          // 0: none found
        QString first;   // its first name then
        std::function<void()> before = {};
    };
    const std::vector<Case> cases{
        {"IdNr", 5, 5, "Udo"},
        {"IdNr", 2, 2, "Evi", [&] { renameElsewhere(2, "Evi"); }},
        {"KatNr", 1, 2, "Evi"},   // Maier before müller in the order of names
        {"KatNr", 2, 6, "Tim"},   // Mueller, Müller, O'Brien: Mueller first
        {"IdNr", 99, 0, ""},
    };
    // Every record read once, as a list shows them.
    for (t.first(); !t.eof(); t.next())
        t.fieldByName("Vorname").asString();
    for (const Case &one : cases) {
        SCOPED_TRACE(std::string(one.field) + " " + one.value.toString().toStdString());
        if (one.before)
            one.before();
        t.locate("IdNr", 1);
        EXPECT_EQ(t.locate(one.field, one.value, whole), one.id != 0);
        EXPECT_EQ(t.fieldByName("IdNr").asInteger(), one.id != 0 ? one.id : 1);
        EXPECT_EQ(t.fieldByName("Vorname").asString(), one.id != 0 ? one.first : QString("Hans"));
    }
    // Written on from there as from any record.
    ASSERT_TRUE(t.locate("IdNr", 2, whole));
    t.edit();
    t.setValue("Vorname", "Eva");
    t.post();
    onAnotherConnection([&] {
        Table other(folder, "People");
        other.open();
        ASSERT_TRUE(other.locate("IdNr", 2));
        EXPECT_EQ(other.fieldByName("Vorname").asString(), "Eva");
    });
}

// Reads by conditions keep the text of each shape of them: conditions on one
// field that differ in comparison, in a value or none, or in letter case, and
// the view's order changed between two reads, each give their own rows, the
// first time and again.
TEST_P(TableFixture, ReadsByConditionsOfOneFieldKeepTheirOwnShapes)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("Name");
    t.edit();
    t.fieldByName("KatNr").clear();
    t.post();
    const int nullKat = t.fieldByName("IdNr").asInteger();
    struct Case
    {
        FilterCondition condition;
        QList<int> ids;
    };
    const auto idsWhere = [&t](const FilterCondition &c) {
        QList<int> ids;
        t.forEachRowWhere({c}, {"IdNr"}, [&](const BatchRow &row) { ids << int(row.integer(0)); });
        return ids;
    };
    const auto allBut = [nullKat](QList<int> ids) {
        ids.removeAll(nullKat);
        return ids;
    };
    // In the order of names.
    const QList<int> byName = {2, 6, 4, 1, 3, 5};
    for (int round = 0; round < 2; ++round) {
        const std::vector<Case> cases = {
            {{"KatNr", 2}, allBut({6, 1, 3})},
            {{"KatNr", 2, FilterCondition::NotEqual}, allBut({2, 4, 5})},
            {{"KatNr", QVariant()}, {nullKat}},
            {{"KatNr", QVariant(), FilterCondition::NotEqual}, allBut(byName)},
            {{"KatNr", 2, FilterCondition::GreaterEqual}, allBut({6, 1, 3, 5})},
            {{"Name", QString::fromUtf8("MÜLLER"), FilterCondition::Equal, true}, {4, 1}},
            {{"Name", QString::fromUtf8("MÜLLER")}, {}},
        };
        for (const Case &c : cases)
            EXPECT_EQ(idsWhere(c.condition), c.ids) << round << " " << c.condition.field.toStdString() << " " << c.condition.op;
    }
    t.setIndexName("");
    EXPECT_EQ(idsWhere({"KatNr", 2}), allBut({1, 3, 6}));
}

// A table object opened again on another table keeps nothing of the first
// one's: its look-ups, reads by conditions and new records' defaults are the
// second table's, though they have the same shapes.
TEST_P(TableFixture, ATableOpenedOnAnotherTableTakesItsTextsAndDefaults)
{
    {
        Database &db = Database::open(folder);
        TableDef clubs;
        clubs.name = "Clubs";
        clubs.integer("IdNr").str("Name", 30).integer("KatNr", 5).integer("Start1", 7);
        clubs.primary({"IdNr"});
        db.createTable(clubs, 0);
        AddRow(folder, "Clubs", {{"IdNr", 2}, {"Name", "SV West"}});
    }
    Table t(folder, "People");
    t.open();
    const auto namesWhere = [&t](int kat) {
        QStringList names;
        t.forEachRowWhere({{"KatNr", kat}}, {"Name"}, [&](const BatchRow &row) { names << row.text(0); });
        return names;
    };
    ASSERT_TRUE(t.locate("IdNr", 2));
    EXPECT_EQ(t.fieldByName("Name").asString(), "Maier");
    EXPECT_EQ(namesWhere(1).size(), 2);
    t.append();
    EXPECT_EQ(t.fieldByName("KatNr").asInteger(), -1);
    t.cancel();
    t.close();
    t.setTableName("Clubs");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 2));
    EXPECT_EQ(t.fieldByName("Name").asString(), "SV West");
    EXPECT_EQ(namesWhere(5), QStringList{"SV West"});
    EXPECT_TRUE(namesWhere(1).isEmpty());
    t.append();
    EXPECT_EQ(t.fieldByName("KatNr").asInteger(), 5);
    EXPECT_EQ(t.fieldByName("Start1").asInteger(), 7);
    t.cancel();
}

// Bookmarks visited one by one, many times in a row and across changes of
// the view (a record inserted in the middle, one deleted, a new order): each
// visit lands on its own record.
TEST_P(TableFixture, ManyBookmarkVisitsFollowTheChangingView)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("Name");
    const auto bookmarks = [&t] {
        std::map<int, Bookmark> byId;
        for (t.first(); !t.eof(); t.next())
            byId[t.fieldByName("IdNr").asInteger()] = t.bookmark();
        return byId;
    };
    const auto visitAll = [&t](const std::map<int, Bookmark> &byId, int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (auto it = byId.rbegin(); it != byId.rend(); ++it) {
                ASSERT_TRUE(t.gotoBookmark(it->second)) << it->first;
                ASSERT_EQ(t.fieldByName("IdNr").asInteger(), it->first);
            }
    };
    visitAll(bookmarks(), 5);

    t.append();
    t.setValue("IdNr", 7);
    t.setValue("Name", "Meyer"); // between Maier and Mueller
    t.post();
    ASSERT_TRUE(t.locate("IdNr", 5));
    t.deleteRecord();
    std::map<int, Bookmark> byId = bookmarks();
    EXPECT_EQ(byId.count(5), 0u);
    visitAll(byId, 5);
    t.setIndexName(QString());
    visitAll(byId, 5);
    EXPECT_EQ(t.recNoOf(byId.at(7)), 6); // entry order: the new record is last
}

TEST_P(TableFixture, HooksThatAbortLeaveStateAlone)
{
    Table t(folder, "People");
    t.open();
    t.hooks.beforePost = [](Table &tb) {
        if (tb.fieldByName("Name").asString().isEmpty())
            Abort();
    };
    t.hooks.beforeDelete = [](Table &) { Abort(); };
    t.append();
    t.setValue("IdNr", 7);
    EXPECT_THROW(t.post(), SilentAbort);
    EXPECT_EQ(t.state(), TableState::Insert);
    t.setValue("Name", "Neu");
    t.post();
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(t.recordCount(), 7);
    EXPECT_THROW(t.deleteRecord(), SilentAbort);
    EXPECT_EQ(t.recordCount(), 7);
}

TEST_P(TableFixture, SecondComponentSeesChangesAfterRefreshAndStalePostFails)
{
    Table a(folder, "People"), b(folder, "People");
    a.open();
    b.open();
    ASSERT_TRUE(a.locate("IdNr", 5));
    ASSERT_TRUE(b.locate("IdNr", 5));
    b.edit();   // reads the record before a changes it
    a.edit();
    a.setValue("Vorname", "Ulf");
    a.post();
    EXPECT_EQ(b.fieldByName("Vorname").asString(), "Udo");
    b.setValue("Vorname", "Uwe");
    try {
        b.post();
        FAIL() << "stale post accepted";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), EngineCode::RecordChanged);
        EXPECT_EQ(e.tableName(), "People");
    }
    b.cancel();
    b.refresh();
    EXPECT_EQ(b.fieldByName("Vorname").asString(), "Ulf");
    b.edit();
    b.setValue("Vorname", "Uwe");
    b.post();
    a.refresh();
    EXPECT_EQ(a.fieldByName("Vorname").asString(), "Uwe");
}

// A refresh reads nothing again when nothing was written since its last read;
// every kind of write must still show: by another component on this
// connection, by another connection, by a statement that names no row, each
// also right after a post of the refreshing component itself.
TEST_P(TableFixture, RefreshSeesEveryWriteSinceItsLastRead)
{
    const auto appendPerson = [this](int id) {
        Table t(folder, "People");
        t.open();
        t.append();
        t.setValue("IdNr", id);
        t.setValue("Name", QString("Neu %1").arg(id));
        t.post();
    };
    struct Case
    {
        const char *what;
        std::function<void()> write;
        QList<int> seen;   // IdNr in key order after the refresh
    };
    const std::vector<Case> cases = {
        {"another component appends", [&] { appendPerson(7); }, {1, 2, 3, 4, 5, 6, 7}},
        {"another connection appends", [&] { onAnotherConnection([&] { appendPerson(8); }); }, {1, 2, 3, 4, 5, 6, 8}},
        {"another connection deletes",
         [&] {
             onAnotherConnection([&] {
                 Table t(folder, "People");
                 t.open();
                 ASSERT_TRUE(t.locate("IdNr", 2));
                 t.deleteRecord();
             });
         },
         {1, 3, 4, 5, 6}},
        {"the table emptied by one statement", [&] { Database::open(folder).exec("DELETE FROM \"People\""); }, {}},
        {"another connection makes the table anew, its records numbered from the start",
         [&] {
             onAnotherConnection([&] {
                 Database::open(folder).createTable(peopleDef(), 0);
                 appendPerson(9);
             });
         },
         {9}},
    };
    for (const bool ownPostFirst : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ownPostFirst ? ", after a post of its own" : ""));
            TearDown();
            SetUp();
            Table view(folder, "People");
            view.open();
            view.refresh();
            // In the order of a key too (caught up by other statements).
            Table byName(folder, "People");
            byName.setIndexName("Name");
            byName.open();
            byName.refresh();
            QList<int> expected = c.seen;
            if (ownPostFirst) {
                ASSERT_TRUE(view.locate("IdNr", 3));
                view.edit();
                view.setValue("Vorname", "Paul");
                view.post();
                view.refresh();
                EXPECT_EQ(ids(view), (QList<int>{1, 2, 3, 4, 5, 6}));
            }
            c.write();
            view.refresh();
            EXPECT_EQ(ids(view), expected);
            EXPECT_EQ(view.recordCount(), expected.size());
            byName.refresh();
            Table whole(folder, "People");
            whole.setIndexName("Name");
            whole.open();
            EXPECT_EQ(ids(byName), ids(whole));
        }
    }
}

// The records read stay read across a refresh unless a write reached them
// since: a grid that shows the same rows after a refresh reads only what
// changed, and never shows a value from before a write.
TEST_P(TableFixture, ARefreshReadsAgainOnlyTheRecordsWrittenSince)
{
    const auto appendPeople = [this](int from, int to) {
        Table t(folder, "People");
        t.open();
        Transaction tr(t);
        for (int id = from; id <= to; ++id) {
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", QString("Neu %1").arg(id));
            t.post();
        }
        tr.commit();
    };
    struct Case
    {
        const char *what;
        std::function<void()> write;
        std::string rows;   // each record of the view after the refresh: IdNr, first name, read (+) or not (-)
    };
    const std::vector<Case> cases = {
        {"nothing written", [] {}, "1 Hans + 2 Eva + 3 Pat + 4 Anna + 5 Udo + 6 Tim +"},
        {"another connection renames one", [&] { renameElsewhere(3, "Paul"); },
         "1 Hans + 2 Eva + 3 Paul - 4 Anna + 5 Udo + 6 Tim +"},
        {"another component on this connection renames one", [&] { rename(5, "Ute"); },
         "1 Hans + 2 Eva + 3 Pat + 4 Anna + 5 Ute - 6 Tim +"},
        {"a statement on this connection renames one",
         [&] { Database::open(folder).exec("UPDATE \"People\" SET \"Vorname\" = 'Eve' WHERE \"IdNr\" = 2"); },
         "1 Hans + 2 Eve - 3 Pat + 4 Anna + 5 Udo + 6 Tim +"},
        {"another connection deletes one and appends one",
         [&] {
             onAnotherConnection([&] {
                 Table t(folder, "People");
                 t.open();
                 ASSERT_TRUE(t.locate("IdNr", 4));
                 t.deleteRecord();
                 appendPeople(7, 7);
             });
         },
         "1 Hans + 2 Eva + 3 Pat + 5 Udo + 6 Tim + 7  -"},
    };
    const auto shown = [](Table &view) {
        QStringList rows;
        const int id = view.fieldIndex("IdNr"), first = view.fieldIndex("Vorname");
        for (int recNo = 1; recNo <= view.recordCount(); ++recNo) {
            const bool read = view.isRead(recNo);
            rows << QString("%1 %2 %3")
                        .arg(view.valueAt(recNo, id).toInt())
                        .arg(view.valueAt(recNo, first).toString(), read ? "+" : "-");
        }
        return rows.join(' ').toStdString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Table view(folder, "People");
        view.open();
        view.readRows(1, view.recordCount());
        c.write();
        view.refresh();
        EXPECT_EQ(shown(view), c.rows);
    }

    // More written than the log is asked for: everything is read again.
    Table view(folder, "People");
    view.open();
    view.readRows(1, view.recordCount());
    onAnotherConnection([&] { appendPeople(100, 400); });
    renameElsewhere(1, "Jan");
    view.refresh();
    ASSERT_GT(view.recordCount(), 6);
    EXPECT_FALSE(view.isRead(1));
    EXPECT_FALSE(view.isRead(2));
    EXPECT_EQ(view.valueAt(1, view.fieldIndex("Vorname")).toString(), "Jan");
}

// A statement that fails half way has written rows it takes back, and
// emptying a table in one go writes rows the engine does not name one by one:
// one after the other must still read the emptied table again.
TEST_P(TableFixture, RefreshSeesATableEmptiedAfterAStatementFailedHalfWay)
{
    Database &db = Database::open(folder);
    TableDef scratchDef = peopleDef();
    scratchDef.name = "Scratch";
    db.createTable(scratchDef, 0);
    {
        Table scratch(folder, "Scratch");
        scratch.open();
        for (int id = 1; id <= 7; ++id) {
            scratch.append();
            scratch.setValue("IdNr", id);
            scratch.post();
        }
    }
    Table view(folder, "People");
    view.open();
    view.refresh();
    ASSERT_EQ(view.recordCount(), 6);
    // Six rows written, the seventh clashes with the first: all taken back.
    EXPECT_THROW(db.exec("UPDATE \"Scratch\" SET \"KatNr\" = 9, \"IdNr\" = CASE WHEN \"IdNr\" = 7 THEN 1 ELSE "
                         "\"IdNr\" END"),
                 EngineError);
    {
        Table other(folder, "People");
        other.open();
        other.lockTable();
        other.emptyTable();
        other.unlockTable();
    }
    view.refresh();
    EXPECT_EQ(view.recordCount(), 0);
    EXPECT_EQ(ids(view), QList<int>{});
}

// A refresh after another workstation wrote puts each record it wrote or
// deleted where a whole read of the view would: in the middle of the order,
// moved by a changed key, into or out of a range or filter, changed twice,
// written and deleted again, many at once.
TEST_P(TableFixture, RefreshAfterAnotherConnectionsWriteMatchesAWholeRead)
{
    const auto writeElsewhere = [this](const std::function<void(Table &)> &write) {
        onAnotherConnection([&] {
            Table t(folder, "People");
            t.open();
            write(t);
        });
    };
    const auto add = [](Table &t, int id, const QString &name, int kat) {
        t.append();
        t.setValue("IdNr", id);
        t.setValue("Name", name);
        t.setValue("KatNr", kat);
        t.post();
    };
    const auto change = [](Table &t, int id, const QString &name, int kat) {
        ASSERT_TRUE(t.locate("IdNr", id));
        t.edit();
        t.setValue("Name", name);
        t.setValue("KatNr", kat);
        t.post();
    };
    const auto remove = [](Table &t, int id) {
        ASSERT_TRUE(t.locate("IdNr", id));
        t.deleteRecord();
    };
    struct Case
    {
        const char *what;
        std::function<void(Table &)> write;
        QList<int> byName;   // IdNr in the order of the index "Name" afterwards
    };
    const std::vector<Case> cases = {
        {"a record added in the middle of the order", [&](Table &t) { add(t, 7, "Nagel", 2); },
         {2, 6, 4, 1, 7, 3, 5}},
        {"a record deleted", [&](Table &t) { remove(t, 1); }, {2, 6, 4, 3, 5}},
        {"a key changed: the record moves to the front", [&](Table &t) { change(t, 5, "Abel", 2); },
         {5, 2, 6, 4, 1, 3}},
        {"a record changed where it stays in the order", [&](Table &t) { change(t, 1, "Müller", 3); },
         {2, 6, 4, 1, 3, 5}},
        {"a record changed twice",
         [&](Table &t) {
             change(t, 2, "Zorn", 3);
             change(t, 2, "Peters", 2);
         },
         {6, 4, 1, 3, 2, 5}},
        {"a record leaves the range and the filter", [&](Table &t) { change(t, 3, "O'Brien", 3); },
         {2, 6, 4, 1, 3, 5}},
        {"a record added and deleted again",
         [&](Table &t) {
             add(t, 7, "Nagel", 2);
             remove(t, 7);
         },
         {2, 6, 4, 1, 3, 5}},
        {"many records in one transaction",
         [&](Table &t) {
             Transaction tr(t);
             for (int id = 10; id < 30; ++id)
                 add(t, id, QString("Neu %1").arg(id), 2);
             remove(t, 4);
             change(t, 6, "Aal", 2);
             tr.commit();
         },
         {6, 2, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 3, 5}},
    };
    struct View
    {
        const char *what;
        std::function<void(Table &)> set;
    };
    const std::vector<View> views = {
        {"by name", [](Table &t) { t.setIndexName("Name"); }},
        {"a range of the category", [](Table &t) {
             t.setIndexName("KatNr");
             t.setRange({2}, {2});
         }},
        {"a filter on the category", [](Table &t) { t.setFilter({FilterCondition{"KatNr", 2}}); }},
    };
    for (const View &v : views) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + v.what);
            TearDown();
            SetUp();
            Table view(folder, "People");
            view.open();
            v.set(view);
            view.refresh();
            writeElsewhere(c.write);
            view.refresh();
            Table whole(folder, "People");
            whole.open();
            v.set(whole);
            EXPECT_EQ(ids(view), ids(whole));
            EXPECT_EQ(view.recordCount(), whole.recordCount());
            if (v.what == views.front().what) {
                EXPECT_EQ(ids(view), c.byName);
            }
            // A second write after the first catch-up.
            writeElsewhere([&](Table &t) { add(t, 99, "Mitte", 2); });
            view.refresh();
            whole.refresh();
            EXPECT_EQ(ids(view), ids(whole));
        }
    }
}

// A refresh inside a transaction catches up with what another workstation
// wrote before it began (also a record whose key has a null) and with the
// transaction's own writes; after the transaction is taken back or committed
// the view is what a whole read gives.
TEST_P(TableFixture, RefreshInsideATransactionMatchesAWholeRead)
{
    const auto appendElsewhere = [this](int id, const QString &name, const QVariant &first = "X") {
        onAnotherConnection([&] {
            Table t(folder, "People");
            t.open();
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", name);
            t.setValue("Vorname", first);
            t.setValue("KatNr", 2);
            t.post();
        });
    };
    const auto wholeIds = [this] {
        Table whole(folder, "People");
        whole.open();
        whole.setIndexName("Name");
        return ids(whole);
    };
    Table view(folder, "People");
    view.open();
    view.setIndexName("Name");
    view.refresh();
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "taken back");
        const int base = commit ? 20 : 10;
        appendElsewhere(base, "Mitte", commit ? QVariant() : QVariant("X"));
        {
            Transaction tr(view);
            view.refresh();
            EXPECT_EQ(ids(view), wholeIds());
            view.append();
            view.setValue("IdNr", base + 1);
            view.setValue("Name", "Aachen");
            view.setValue("Vorname", "Y");
            view.post();
            ASSERT_TRUE(view.locate("IdNr", 2));
            view.edit();
            view.setValue("Name", "Zuletzt");
            view.post();
            view.refresh();
            EXPECT_EQ(ids(view).front(), base + 1);
            EXPECT_EQ(ids(view).back(), 2);
            if (commit)
                tr.commit();
        }
        appendElsewhere(base + 2, "Berg");
        view.refresh();
        EXPECT_EQ(ids(view), wholeIds());
        EXPECT_EQ(ids(view).contains(base + 1), commit);
    }
}

// A refresh after another workstation wrote one record reads that record,
// not the whole view again; also on a file written before the change log was
// kept, which gets it when a table of it is opened.
TEST_P(TableFixture, RefreshAfterAnotherConnectionsWriteReadsOnlyWhatChanged)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the rows read are counted on the file engine";
    for (const bool fileWithoutLog : {false, true}) {
        SCOPED_TRACE(fileWithoutLog ? "a file without the change log" : "a new file");
        TearDown();
        SetUp();
        {
            Table t(folder, "People");
            t.open();
            Transaction tr(t);
            for (int id = 100; id < 400; ++id) {
                t.append();
                t.setValue("IdNr", id);
                t.setValue("Name", QString("Läufer %1").arg(id));
                t.post();
            }
            tr.commit();
        }
        if (fileWithoutLog) {
            Database &db = Database::open(folder);
            for (const char *kind : {"i", "u", "r", "d"})
                db.exec(QString("DROP TRIGGER IF EXISTS \"People$log%1\"").arg(kind));
            db.exec("DROP TABLE IF EXISTS _pxchanges");
            Database::closeAll(folder);
        }
        Table view(folder, "People");
        view.setIndexName("Name");
        view.open();
        onAnotherConnection([&] {
            Table t(folder, "People");
            t.open();
            ASSERT_TRUE(t.locate("IdNr", 250));
            t.edit();
            t.setValue("Name", "Aal");
            t.post();
        });
        sqlite3 *handle = Database::open(folder).handle();
        int rows = 0;
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_ROW,
            [](unsigned, void *count, void *, void *) {
                ++*static_cast<int *>(count);
                return 0;
            },
            &rows);
        view.refresh();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        EXPECT_LT(rows, 30);
        EXPECT_EQ(view.recordCount(), 306);
        view.first();
        EXPECT_EQ(view.fieldByName("IdNr").asInteger(), 250);
        Table whole(folder, "People");
        whole.setIndexName("Name");
        whole.open();
        EXPECT_EQ(ids(view), ids(whole));
    }
}

TEST_P(TableFixture, TransactionSpansTablesAndRollsBack)
{
    Table a(folder, "People");
    a.open();
    {
        Transaction tr(folder);
        a.append();
        a.setValue("IdNr", 8);
        a.post();
        EXPECT_EQ(a.recordCount(), 7);
    }   // no commit
    EXPECT_EQ(a.recordCount(), 6);
    {
        Transaction tr(a);
        a.append();
        a.setValue("IdNr", 9);
        a.post();
        tr.commit();
    }
    Table b(folder, "People");
    b.open();
    EXPECT_EQ(b.recordCount(), 7);
}

// Keys drawn for new records: above every key stored, also those written
// without drawing (a restored or copied table), at least the minimum asked,
// and never the key of a record that exists.
TEST_P(TableFixture, DrawnKeysPassEveryStoredKey)
{
    Table t(folder, "People");
    t.open();
    const auto appendDrawn = [&](int minimum) {
        Transaction tr(t);
        t.append();
        const int key = DrawKey(t, "IdNr", minimum);
        t.setValue("IdNr", key);
        t.post();
        tr.commit();
        return key;
    };
    EXPECT_EQ(appendDrawn(1), 7);
    EXPECT_EQ(appendDrawn(1), 8);
    // Written as a restore would: the next key passes it.
    t.append();
    t.setValue("IdNr", 100);
    t.post();
    EXPECT_EQ(appendDrawn(1), 101);
    // A key drawn by a transaction taken back may be drawn again or left as
    // a gap, but never lands on a stored one.
    int takenBack = 0;
    {
        Transaction tr(t);
        takenBack = DrawKey(t, "IdNr", 1);
    }
    EXPECT_GT(takenBack, 101);
    const int afterGap = appendDrawn(1);
    EXPECT_GE(afterGap, takenBack);
    EXPECT_EQ(appendDrawn(500), 500);
    EXPECT_EQ(appendDrawn(1), 501);
    EXPECT_EQ(ids(t), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 100, 101, afterGap, 500, 501}));
    EXPECT_THROW(DrawKey(t, "NoSuchField", 1), DatabaseError);
    // A key written through another table object, and keys a filtered view
    // hides: passed all the same.
    Table other(folder, "People");
    other.open();
    other.append();
    other.setValue("IdNr", 600);
    other.post();
    t.setFilter({{QStringLiteral("IdNr"), 1}});
    EXPECT_EQ(appendDrawn(1), 601);
}

// A key written far above the counter (a restored or edited table) is passed
// in one step, also next to the end of the field's range; beyond that end no
// key is drawn, and the refusal says why.
TEST_P(TableFixture, DrawnKeysPassAFarKeyAndStopAtTheEndOfTheRange)
{
    Table t(folder, "People");
    t.open();
    const auto write = [&](int key) {
        t.append();
        t.setValue("IdNr", key);
        t.post();
    };
    const auto appendDrawn = [&] {
        Transaction tr(t);
        t.append();
        const int key = DrawKey(t, "IdNr", 1);
        t.setValue("IdNr", key);
        t.post();
        tr.commit();
        return key;
    };
    EXPECT_EQ(appendDrawn(), 7);
    write(1000000);
    EXPECT_EQ(appendDrawn(), 1000001);
    write(2147483646);
    EXPECT_EQ(appendDrawn(), 2147483647);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Transaction tr(t);
        try {
            const int key = DrawKey(t, "IdNr", 1);
            ADD_FAILURE() << "drawn " << key;
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().startsWith("Keine neue Nummer mehr frei")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("2147483647")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(t.recordCount(), 11);
}

// Inside a caller's transaction a post that fails must leave the caller's
// earlier writes in place and take back what its beforeWrite hook wrote.
TEST_P(TableFixture, FailedPostInsideTransactionKeepsEarlierWrites)
{
    TableDef logDef = peopleDef();
    logDef.name = "Log";
    Database::open(folder).createTable(logDef, 0);
    struct Case
    {
        const char *what;
        bool withHook;
        int code;
    };
    const std::vector<Case> cases = {
        {"record changed by another cursor", false, EngineCode::RecordChanged},
        {"key violation after the hook wrote", true, EngineCode::KeyViolation},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        Table a(folder, "People"), stale(folder, "People"), other(folder, "People"), log(folder, "Log");
        for (Table *t : {&a, &stale, &other, &log})
            t->open();
        ASSERT_TRUE(stale.locate("IdNr", 5));
        stale.edit();   // reads the record before the others change it
        const QString name = QString("Runde %1").arg(round);
        {
            Transaction tr(folder);
            ASSERT_TRUE(a.locate("IdNr", 1));
            a.edit();
            a.setValue("Vorname", name);
            a.post();
            if (c.withHook) {
                a.hooks.beforeWrite = [&log](Table &) {
                    log.append();
                    log.setValue("IdNr", 1);
                    log.post();
                };
                a.append();
                a.setValue("IdNr", 2);   // taken
            } else {
                ASSERT_TRUE(other.locate("IdNr", 5));
                other.edit();
                other.setValue("Vorname", name);
                other.post();
                a.cancel();
                a.hooks.beforeWrite = nullptr;
            }
            Table &failing = c.withHook ? a : stale;
            if (!c.withHook)
                stale.setValue("Vorname", "Veraltet");
            try {
                failing.post();
                ADD_FAILURE() << "post accepted";
            } catch (const EngineError &e) {
                EXPECT_EQ(e.code(), c.code);
            }
            failing.cancel();
            if (c.withHook) {
                // The same cursor's next insert in the same transaction goes through.
                a.hooks.beforeWrite = nullptr;
                a.append();
                a.setValue("IdNr", 7);
                a.post();
            }
            tr.commit();
        }
        Table check(folder, "People");
        check.open();
        EXPECT_EQ(check.recordCount(), c.withHook ? 7 : 6);
        ASSERT_TRUE(check.locate("IdNr", 1));
        EXPECT_EQ(check.fieldByName("Vorname").asString(), name);
        ASSERT_TRUE(check.locate("IdNr", 5));
        EXPECT_EQ(check.fieldByName("Vorname").asString(), c.withHook ? QString("Runde 1") : name);
        log.refresh();
        EXPECT_EQ(log.recordCount(), 0);
    }
}

// A transaction taken back re-reads the rows of every open cursor; one that
// stood on no record (its view was empty) must land on a record when rows
// written meanwhile are there now, or editing and deleting reach past the rows.
TEST_P(TableFixture, RollbackBringsAnEmptyViewOntoItsNewRows)
{
    Table view(folder, "People"), writer(folder, "People");
    view.open();
    view.setFilter({{"KatNr", 7}});
    ASSERT_EQ(view.recordCount(), 0);
    writer.open();
    writer.append();
    writer.setValue("IdNr", 70);
    writer.setValue("Name", "Neu");
    writer.setValue("KatNr", 7);
    writer.post();   // committed; the view has not been refreshed
    {
        Transaction tr(folder);
    }   // taken back
    ASSERT_EQ(view.recordCount(), 1);
    EXPECT_EQ(view.recNo(), 1);
    EXPECT_FALSE(view.eof());
    EXPECT_EQ(view.fieldByName("IdNr").asInteger(), 70);
    view.edit();
    view.setValue("Vorname", "Ida");
    view.post();
    view.deleteRecord();
    EXPECT_EQ(view.recordCount(), 0);
    EXPECT_TRUE(view.eof() && view.bof());
}

// Scroll hooks may take their time (a detail window, a question); no read of
// the table may stay open meanwhile, or other workstations cannot commit.
TEST_P(TableFixture, NoReadOpenWhileScrollHooksRun)
{
    Table t(folder, "People");
    t.open();
    t.setIndexName("Name");
    if (GetParam() == Engine::Server)
        GTEST_SKIP() << "reads SQLite's own list of statements; a server's result arrives whole";
    sqlite3 *handle = t.database().handle();
    int busyCalls = 0, calls = 0;
    t.hooks.afterScroll = [&](Table &) {
        ++calls;
        for (sqlite3_stmt *s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
            if (sqlite3_stmt_busy(s)) {
                ++busyCalls;
                break;
            }
    };
    struct Case
    {
        const char *what;
        std::function<void()> move;
    };
    const std::vector<Case> cases = {
        {"locate", [&] { EXPECT_TRUE(t.locate("Name", "Zander")); }},
        {"findKey", [&] { EXPECT_TRUE(t.findKey({QString("Maier")})); }},
        {"findNearest", [&] { t.findNearest({"N"}); }},
        {"findNearest past the end", [&] { t.findNearest({"ZZZ"}); }},
        {"last", [&] { t.last(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.first();
        calls = busyCalls = 0;
        c.move();
        EXPECT_GT(calls, 0);
        EXPECT_EQ(busyCalls, 0);
    }
}

// A table component that goes while open gives up its locks and leaves the
// connection's list of open tables, even when its beforeClose hook refuses.
TEST_P(TableFixture, DestroyedTableReleasesItsLocksDespiteAnAbortingHook)
{
    {
        Table t(folder, "People");
        t.open();
        t.lockTable();
        t.hooks.beforeClose = [](Table &) { Abort(); };
    }
    Table exclusive(folder, "People");
    exclusive.setExclusive(true);
    EXPECT_NO_THROW(exclusive.open());
    exclusive.lockTable();
    exclusive.close();
    Database::closeAll(folder);   // would reach the destroyed component
}

// A full disk makes the engine take back the whole transaction at once. A
// caller that caught the failure and writes on must not see its later writes
// stored one by one outside the transaction: nothing of it may remain.
TEST_P(TableFixture, WritesAfterTheEngineTookBackTheTransactionAreRefused)
{
    if (GetParam() == Engine::Server)
        GTEST_SKIP() << "fills SQLite's page limit";
    Table a(folder, "People");
    a.open();
    Database &db = a.database();
    {
        Transaction tr(folder);
        ASSERT_TRUE(a.locate("IdNr", 1));
        a.edit();
        a.setValue("Vorname", "Vorher");
        a.post();
        sqlite3_stmt *pages = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "PRAGMA page_count", -1, &pages, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(pages), SQLITE_ROW);
        const qint64 count = sqlite3_column_int64(pages, 0);
        sqlite3_finalize(pages);
        db.exec(QString("PRAGMA max_page_count=%1").arg(count));
        a.append();
        a.setValue("IdNr", 99);
        a.setValue("Name", QString(30, 'x'));
        for (int i = 0; i < 2000 && a.state() == TableState::Insert; ++i) {
            try {
                a.post();
                a.append();
                a.setValue("IdNr", 100 + i);
                a.setValue("Name", QString(30, 'y'));
            } catch (const EngineError &e) {
                EXPECT_EQ(e.code(), EngineCode::WriteError);
                break;
            }
        }
        a.cancel();
        db.exec("PRAGMA max_page_count=1073741823");
        ASSERT_TRUE(a.locate("IdNr", 5));
        a.edit();
        a.setValue("Vorname", "Danach");
        EXPECT_THROW(a.post(), DatabaseError);
        a.cancel();
        EXPECT_THROW(a.deleteRecord(), DatabaseError);
        EXPECT_THROW(Transaction inner(db), DatabaseError);
        EXPECT_THROW(tr.commit(), DatabaseError);
    }
    Table check(folder, "People");
    check.open();
    EXPECT_EQ(check.recordCount(), 6);
    ASSERT_TRUE(check.locate("IdNr", 1));
    EXPECT_EQ(check.fieldByName("Vorname").asString(), "Hans");
    ASSERT_TRUE(check.locate("IdNr", 5));
    EXPECT_EQ(check.fieldByName("Vorname").asString(), "Udo");
}

// After a post the cursor stands on the record written, also when placing it
// makes the list of identities grow into new memory (the first record of an
// empty table, a record placed between others).
TEST_P(TableFixture, CursorStandsOnTheRecordJustPosted)
{
    TableDef plain;
    plain.name = "Plain";
    plain.integer("Nr").str("Text", 10);
    Database::open(folder).createTable(plain, 0);
    struct Case
    {
        const char *table;
        const char *index;
        std::vector<std::pair<int, const char *>> rows;   // IdNr or Nr, Name or Text
    };
    const std::vector<Case> cases = {
        {"Plain", "", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}},
        {"People", "Name", {{11, "Mahler"}, {12, "Mahn"}, {13, "Maier"}, {14, "Mai"}, {15, "Mainz"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Table t(folder, c.table);
        t.setIndexName(c.index);
        t.open();
        const QString key = t.fieldByName(t.field(0).fieldName()).fieldName();
        const QString text = t.field(1).fieldName();
        for (const auto &[nr, value] : c.rows) {
            t.append();
            t.setValue(key, nr);
            t.setValue(text, value);
            t.post();
            ASSERT_GE(t.recNo(), 1);
            ASSERT_LE(t.recNo(), t.recordCount());
            EXPECT_EQ(t.fieldByName(key).asInteger(), nr);
            EXPECT_EQ(t.bookmarkAt(t.recNo()), t.bookmark());
            t.edit();
            t.setValue(text, QString(value) + "x");
            t.post();
            EXPECT_EQ(t.fieldByName(text).asString(), QString(value) + "x");
        }
    }
}

TEST_P(TableFixture, ExclusiveOpenRefusedWhileOpen)
{
    Table a(folder, "People");
    a.open();
    Table b(folder, "People");
    b.setExclusive(true);
    try {
        b.open();
        FAIL() << "exclusive open accepted";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), EngineCode::NeedExclusive);
    }
    a.close();
    b.open();
    EXPECT_THROW(a.open(), EngineError);
}

TEST(MemoryTable, StartsEmptyOnEveryOpen)
{
    TableDef def;
    def.name = "WKList";
    def.integer("WKNr").str("Bez", 60);
    Table t;
    t.setMemoryTable(def);
    t.open();
    for (int nr : {3, 1, 2}) {
        t.append();
        t.setValue("WKNr", nr);
        t.setValue("Bez", QString("WK %1").arg(nr));
        t.post();
    }
    t.setIndexFieldNames({"WKNr"});
    t.first();
    EXPECT_EQ(t.fieldByName("WKNr").asInteger(), 1);
    t.close();
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
}

// Date kinds hold calendar day numbers with the time of day as the fraction,
// the same in summer and winter: the card read-out and the settings count
// days that way, and a date at midnight is a whole number.
TEST(MemoryTable, DateValuesAreCalendarDayNumbersInEveryTimeZone)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    TableDef def;
    def.name = "Zeiten";
    def.integer("Nr").field(FieldType::DateTime, "Lesezeit").field(FieldType::Date, "Datum");
    Table t;
    t.setMemoryTable(def);
    t.open();
    struct Case
    {
        QDateTime written;
        double days;
        const char *shown;
    };
    const std::vector<Case> cases = {
        {QDateTime(QDate(2026, 7, 1), QTime(12, 0)), 46204.5, "01.07.2026 12:00:00"},
        {QDateTime(QDate(2026, 1, 15), QTime(6, 0)), 46037.25, "15.01.2026 06:00:00"},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25, "29.12.1899 06:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        t.append();
        t.fieldByName("Lesezeit").setAsDateTime(c.written);
        t.setValue("Datum", c.written.date());
        t.post();
        EXPECT_DOUBLE_EQ(t.fieldByName("Lesezeit").asFloat(), c.days);
        EXPECT_EQ(t.fieldByName("Datum").asFloat(), std::trunc(c.days));
        EXPECT_EQ(t.fieldByName("Lesezeit").asString(), c.shown);
        EXPECT_EQ(t.fieldByName("Lesezeit").asDateTime(), c.written);
    }
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(GermanCollation, OrderAndCase)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool ci;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Müller", "müller", true, 0},   {"Müller", "müller", false, -1}, {"Muller", "Müller", true, -1},
        {"Müller", "Mullerb", true, -1}, {"Strasse", "Straße", true, -1}, {"Straße", "Strasst", true, -1},
        {"Äpfel", "Apfelz", true, -1},   {"Zander", "Öse", true, 1},      {"abc", "abc", false, 0},
        // The capital sharp s is the upper case of ß: one key ignoring case, sorted as "ss".
        {"MEIẞNER", "Meißner", true, 0}, {"STRAẞE", "Strasst", true, -1}, {"STRAẞE", "Strasse", true, 1},
    };
    for (const Case &c : cases) {
        int r = GermanCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.ci);
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.expected) << c.a << " vs " << c.b;
        int back = GermanCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a), c.ci);
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.expected) << c.b << " vs " << c.a;
    }
}

} // namespace

// A batch read gives the listed fields of the view (range and filter bound, not
// pasted), in the view's order or as stored, nulls told apart from zeros.
TEST_P(TableFixture, BatchReadFollowsTheViewAndKeepsNulls)
{
    Table t(folder, "People");
    t.setIndexName("Name");
    t.open();
    t.setFilter({{"Name", "O'Brien", FilterCondition::NotEqual}});
    {
        Table writer(folder, "People");
        writer.open();
        ASSERT_TRUE(writer.locate("IdNr", 5));
        writer.edit();
        writer.fieldByName("KatNr").clear();
        writer.post();
    }
    const BatchRows view = t.readBatch({"IdNr", "kATnR", "Name"});
    ASSERT_EQ(view.columns(), 3);
    QList<int> order;
    for (int r = 0; r < view.size(); ++r)
        order << int(view.integer(r, 0));
    // The view's order, with a change made through another component since the view was read.
    EXPECT_EQ(order, QList<int>({2, 6, 4, 1, 5}));
    EXPECT_TRUE(view.isNull(4, 1));
    EXPECT_EQ(view.integer(4, 1), 0);
    EXPECT_FALSE(view.isNull(0, 1));
    EXPECT_EQ(view.text(3, 2), QString::fromUtf8("Müller"));
    EXPECT_EQ(view.text(0, 1), "1");

    const BatchRows stored = t.readBatch({"IdNr"}, Table::BatchOrder::Stored);
    QList<int> inFile;
    for (int r = 0; r < stored.size(); ++r)
        inFile << int(stored.integer(r, 0));
    EXPECT_EQ(inFile, QList<int>({1, 2, 4, 5, 6}));
    EXPECT_THROW((void)t.readBatch({"NoSuchField"}), DatabaseError);
}

// Records read by a list of keys and by their bookmarks (more keys than one
// statement takes, unknown ones and a null), and the records written or
// deleted since a mark: by this connection and by another one, none twice,
// nothing when the log cannot tell.
TEST_P(TableFixture, RecordsByKeysAndTheChangesSinceAMark)
{
    Table t(folder, "People");
    t.open();
    {
        Transaction tx(folder);
        for (int id = 7; id <= 600; ++id) {
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", QString("N%1").arg(id));
            t.setValue("KatNr", id % 4);
            t.post();
        }
        tx.commit();
    }
    const auto idsIn = [&](const QVariantList &keys) {
        std::set<int> found;
        std::vector<Bookmark> marks;
        t.forEachRowIn("IdNr", keys, {"IdNr", "KatNr"}, [&](const BatchRow &row) {
            EXPECT_TRUE(found.insert(int(row.integer(0))).second);
            EXPECT_EQ(row.integer(1), row.integer(0) <= 6 ? row.integer(1) : row.integer(0) % 4);
            marks.push_back(row.bookmark());
        });
        return std::pair(found, marks);
    };
    QVariantList keys{5};   // twice within one statement: its record once
    std::set<int> want;
    for (int id = 3; id <= 600; id += 2) {
        keys << id;
        want.insert(id);
    }
    keys << 9999 << QVariant();
    const auto [found, marks] = idsIn(keys);
    EXPECT_EQ(found, want);
    EXPECT_TRUE(idsIn({}).first.empty());
    std::set<int> again;
    std::vector<Bookmark> some(marks.begin(), marks.begin() + 3);
    some.push_back(999999);
    t.forEachRecord(some, {"IdNr"}, [&](const BatchRow &row) { again.insert(int(row.integer(0))); });
    EXPECT_EQ(again.size(), 3u);
    EXPECT_THROW(t.forEachRowIn("NoSuchField", {1}, {"IdNr"}, [](const BatchRow &) {}), DatabaseError);

    ChangeMark mark;
    {
        ReadTransaction read(t);
        mark = t.changeMark();
    }
    ASSERT_FALSE(mark.empty());
    ChangeMark still = mark;
    auto none = t.changesSince(still, 10);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    const auto bookmarkOf = [&](int id) {
        EXPECT_TRUE(t.locate("IdNr", id));
        return t.bookmark();
    };
    const Bookmark four = bookmarkOf(4), five = bookmarkOf(5);
    ASSERT_TRUE(t.locate("IdNr", 4));
    t.edit();
    t.setValue("KatNr", 9);
    t.post();
    onAnotherConnection([&] {
        Table w(folder, "People");
        w.open();
        ASSERT_TRUE(w.locate("IdNr", 5));
        w.deleteRecord();
        ASSERT_TRUE(w.locate("IdNr", 4));
        w.edit();
        w.setValue("KatNr", 8);
        w.post();
    });
    ChangeMark before = mark;
    auto changed = t.changesSince(mark, 10);
    ASSERT_TRUE(changed);
    std::sort(changed->begin(), changed->end());
    std::vector<Bookmark> expected{four, five};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*changed, expected);
    // The mark moved on: nothing since.
    auto after = t.changesSince(mark, 10);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
    // A record written again and again is one change, within the limit.
    ChangeMark beforeRewrites = mark;
    t.refresh();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(t.locate("IdNr", 4));
        t.edit();
        t.setValue("KatNr", 20 + i);
        t.post();
    }
    auto rewritten = t.changesSince(beforeRewrites, 1);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(*rewritten, std::vector<Bookmark>{four});
    // More than the limit, and an empty mark: the log cannot tell.
    EXPECT_FALSE(t.changesSince(before, 1));
    ChangeMark emptyMark;
    EXPECT_FALSE(t.changesSince(emptyMark, 10));
}

// A batch write in the caller's transaction: taken back with it, refused with
// 8708 for a record changed since the read, and the cursor sees the new values.
TEST_P(TableFixture, BatchWriteFailsOnChangedRowsAndRollsBackWithTheCaller)
{
    Table t(folder, "People");
    t.open();
    const BatchRows rows = t.readBatch({"IdNr", "Start1"});
    ASSERT_EQ(rows.size(), 6);
    {
        Transaction tx(t);
        BatchWrite w(t, {"Start1"});
        for (int r = 0; r < rows.size(); ++r) {
            w.setInteger(0, 1000 + rows.integer(r, 0));
            w.write(rows.bookmark(r), rows.changeCount(r));
        }
        EXPECT_EQ(w.written(), 6);
    }   // not committed
    ASSERT_TRUE(t.locate("IdNr", 3));
    EXPECT_EQ(t.fieldByName("Start1").asInteger(), 36000001);

    // Someone changes record 3 after the read: its write fails, the others stay written.
    t.edit();
    t.setValue("Vorname", "Pit");
    t.post();
    BatchWrite w(t, {"Start1", "Name"});
    int refused = 0;
    for (int r = 0; r < rows.size(); ++r) {
        w.setInteger(0, 2000 + rows.integer(r, 0));
        w.setValue(1, QString("N%1").arg(rows.integer(r, 0)));
        try {
            w.write(rows.bookmark(r), rows.changeCount(r));
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), EngineCode::RecordChanged);
            EXPECT_EQ(rows.integer(r, 0), 3);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(w.written(), 5);
    ASSERT_TRUE(t.locate("IdNr", 1));
    EXPECT_EQ(t.fieldByName("Start1").asInteger(), 2001);
    ASSERT_TRUE(t.locate("IdNr", 3));
    EXPECT_EQ(t.fieldByName("Start1").asInteger(), 36000001);
    EXPECT_EQ(t.fieldByName("Name").asString(), "O'Brien");
    // The rows written count as changed for a cursor that read them before.
    ASSERT_TRUE(t.locate("IdNr", 1));
    t.edit();
    t.setValue("Vorname", "x");
    EXPECT_NO_THROW(t.post());
}

// An edit keeps the record as read beside the new values: cancel brings the
// old values back, and a second field written later in the same edit is kept.
TEST_P(TableFixture, EditWithoutCopyCancelsAndPostsEveryChangedField)
{
    Table t(folder, "People");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 2));
    t.edit();
    t.setValue("Name", "Neu");
    EXPECT_EQ(t.fieldByName("Name").asString(), "Neu");
    EXPECT_EQ(t.valueAt(t.recNo(), t.fieldIndex("Name")).toString(), "Neu");
    t.cancel();
    EXPECT_EQ(t.fieldByName("Name").asString(), "Maier");
    t.edit();
    t.setValue("Name", "Neu");
    t.setValue("Start1", 5);
    t.setValue("Name", "Neuer");
    t.post();
    Table other(folder, "People");
    other.open();
    ASSERT_TRUE(other.locate("IdNr", 2));
    EXPECT_EQ(other.fieldByName("Name").asString(), "Neuer");
    EXPECT_EQ(other.fieldByName("Start1").asInteger(), 5);
    EXPECT_EQ(other.fieldByName("Vorname").asString(), "Eva");
}
