#include "platform/ChangeWatch.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/ServerLook.h"
#include "platform/Table.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

namespace {

TableDef numberedDef(const QString &name)
{
    TableDef def;
    def.name = name;
    def.integer("IdNr").str("Name", 30);
    def.primary({"IdNr"});
    return def;
}

// Two tables of one database, each with records 1..3, on each engine, and a
// reader of the change log over both.
class ChangeLogReaderTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        folder = m_db->name();
        Database &db = Database::open(folder, true);
        for (const char *name : {"Runners", "Clubs"}) {
            db.createTable(numberedDef(name), 0);
            Table t(folder, name);
            t.open();
            for (int id = 1; id <= 3; ++id) {
                t.append();
                t.setValue("IdNr", id);
                t.setValue("Name", QString("N%1").arg(id));
                t.post();
            }
        }
        runners.setDatabaseName(folder);
        runners.setTableName("Runners");
        clubs.setDatabaseName(folder);
        clubs.setTableName("Clubs");
        runners.open();
        clubs.open();
    }
    void TearDown() override
    {
        reader.reset();
        runners.close();
        clubs.close();
        if (!folder.isEmpty())
            Database::closeAll(folder);
        m_db.reset();
    }
    // Another connection (another workstation) writes or deletes.
    void elsewhere(const std::function<void()> &write)
    {
        std::thread other([&] {
            write();
            Database::release(folder);
        });
        other.join();
    }
    void rename(const char *table, int id)
    {
        Table t(folder, table);
        t.open();
        ASSERT_TRUE(t.locate("IdNr", id));
        t.edit();
        t.setValue("Name", "anders");
        t.post();
    }
    void remove(const char *table, int id)
    {
        Table t(folder, table);
        t.open();
        ASSERT_TRUE(t.locate("IdNr", id));
        t.deleteRecord();
    }
    Bookmark bookmarkOf(Table &t, int id)
    {
        t.refresh();
        return t.locate("IdNr", id) ? t.bookmark() : 0;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString folder;
    Table runners, clubs;
    std::unique_ptr<ChangeLogReader> reader;
};

INSTANTIATE_TEST_SUITE_P(Engines, ChangeLogReaderTest, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(ChangeLogReaderTest, EachTablesRecordsWrittenOrDeletedSinceTheMark)
{
    const Bookmark runner1 = bookmarkOf(runners, 1), runner2 = bookmarkOf(runners, 2), club3 = bookmarkOf(clubs, 3);
    const struct
    {
        const char *what;
        std::function<void()> change;
        std::vector<Bookmark> runners, clubs;
    } cases[] = {
        {"nothing written", [] {}, {}, {}},
        {"a runner renamed", [&] { rename("Runners", 2); }, {runner2}, {}},
        {"a runner renamed twice and a club deleted",
         [&] {
             rename("Runners", 1);
             rename("Runners", 1);
             remove("Clubs", 3);
         },
         {runner1},
         {club3}},
        {"two runners, by another workstation",
         [&] {
             elsewhere([&] {
                 rename("Runners", 2);
                 remove("Runners", 1);
             });
         },
         {runner1, runner2},
         {}},
    };
    reader = std::make_unique<ChangeLogReader>(std::vector<const Table *>{&runners, &clubs});
    ChangeMark mark;
    {
        ReadTransaction read(runners.database());
        mark = reader->mark();
    }
    ASSERT_FALSE(mark.empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ReadTransaction read(runners.database());
        auto changed = reader->changesSince(mark, 10);
        ASSERT_TRUE(changed);
        ASSERT_EQ(changed->size(), 2u);
        for (auto &records : *changed)
            std::sort(records.begin(), records.end());
        std::vector<Bookmark> expectedRunners = c.runners, expectedClubs = c.clubs;
        std::sort(expectedRunners.begin(), expectedRunners.end());
        EXPECT_EQ((*changed)[0], expectedRunners);
        EXPECT_EQ((*changed)[1], expectedClubs);
    }
    // The mark moved on with each look: nothing since the last.
    auto after = reader->changesSince(mark, 10);
    ASSERT_TRUE(after);
    EXPECT_TRUE((*after)[0].empty() && (*after)[1].empty());
}

TEST_P(ChangeLogReaderTest, NothingWhenTheLogCannotTell)
{
    reader = std::make_unique<ChangeLogReader>(std::vector<const Table *>{&runners, &clubs});
    ChangeMark mark = reader->mark();
    rename("Clubs", 1);
    rename("Clubs", 2);
    // More records of one table than asked for: the caller reads whole.
    ChangeMark kept = mark;
    EXPECT_FALSE(reader->changesSince(kept, 1));
    ASSERT_TRUE(reader->changesSince(kept, 2));
    ChangeMark empty;
    EXPECT_FALSE(reader->changesSince(empty, 10));
}

// A table made after the mark changes the file's schema: the look that
// follows cannot tell what the records hold and sends the caller to a whole
// read; the mark taken then serves the looks after it. A server's log
// follows its snapshot, whatever the schema.
TEST_P(ChangeLogReaderTest, ATableMadeSinceTheMarkSendsToAWholeRead)
{
    const Bookmark runner1 = bookmarkOf(runners, 1), runner2 = bookmarkOf(runners, 2);
    const struct
    {
        const char *what;
        bool elsewhere;
    } cases[] = {{"made here", false}, {"made by another workstation", true}};
    reader = std::make_unique<ChangeLogReader>(std::vector<const Table *>{&runners, &clubs});
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ChangeMark mark;
        {
            ReadTransaction read(runners.database());
            mark = reader->mark();
            ASSERT_TRUE(reader->changesSince(mark, 10)); // the statement made and run
        }
        const auto makeTable = [&] { Database::open(folder, true).createTable(numberedDef(QString("Made%1").arg(++made)), 0); };
        if (c.elsewhere)
            elsewhere(makeTable);
        else
            makeTable();
        rename("Runners", 2);
        {
            ReadTransaction read(runners.database());
            const auto changed = reader->changesSince(mark, 10);
            if (GetParam() == Engine::Sqlite) {
                EXPECT_FALSE(changed);
            } else {
                ASSERT_TRUE(changed);
                EXPECT_EQ((*changed)[0], std::vector<Bookmark>{runner2});
            }
            mark = reader->mark();
        }
        rename("Runners", 1);
        for (int look = 0; look < 2; ++look) {
            ReadTransaction read(runners.database());
            const auto changed = reader->changesSince(mark, 10);
            ASSERT_TRUE(changed) << "look " << look;
            EXPECT_EQ((*changed)[0], look == 0 ? std::vector<Bookmark>{runner1} : std::vector<Bookmark>{});
        }
    }
}

// One of the tables made anew by another workstation (its records gone,
// numbered from the start again, or none at all): neither the reader nor
// the watch of all tables can tell what changed, and the caller reads whole.
TEST_P(ChangeLogReaderTest, AWatchedTableMadeAnewSendsToAWholeRead)
{
    reader = std::make_unique<ChangeLogReader>(std::vector<const Table *>{&runners, &clubs});
    const std::vector<const Table *> both{&runners, &clubs};
    for (const bool withRecords : {false, true}) {
        SCOPED_TRACE(withRecords ? "with a record" : "empty");
        ChangeMark readerMark, watchMark;
        {
            ReadTransaction read(runners.database());
            readerMark = reader->mark();
            watchMark = TablesMark(both);
            // Looked at once, as a reader does at every look.
            ASSERT_TRUE(reader->changesSince(readerMark, 10));
            ASSERT_EQ(AnyChangedSince(both, watchMark), std::optional<bool>(false));
        }
        ASSERT_FALSE(readerMark.empty());
        ASSERT_FALSE(watchMark.empty());
        elsewhere([&] {
            Database::open(folder).createTable(numberedDef("Clubs"), 0);
            if (withRecords) {
                Table t(folder, "Clubs");
                t.open();
                t.append();
                t.setValue("IdNr", 9);
                t.post();
            }
        });
        ReadTransaction read(runners.database());
        EXPECT_FALSE(reader->changesSince(readerMark, 10));
        EXPECT_FALSE(AnyChangedSince(both, watchMark));
        // A mark taken after it serves again.
        readerMark = reader->mark();
        watchMark = TablesMark(both);
        ASSERT_TRUE(reader->changesSince(readerMark, 10));
        EXPECT_EQ(AnyChangedSince(both, watchMark), std::optional<bool>(false));
    }
}

// A window's periodic look at its tables, asked on the looks' thread through
// sessions of that thread: it says that something changed at its first look,
// then whether another connection wrote any of the tables since the last.
TEST_P(ChangeLogReaderTest, AChangeLookTellsFromItsOwnThreadWhetherTheTablesChanged)
{
    ChangeLook look(folder, {"Runners", "Clubs"});
    const auto ask = [&look]() -> std::optional<bool> {
        std::optional<bool> said;
        if (!look.ask([&said](bool changed) { said = changed; }))
            return std::nullopt;
        (void)QTest::qWaitFor([&said] { return said.has_value(); }, 60000);
        return said;
    };
    EXPECT_EQ(ask(), std::optional<bool>(true)) << "the first look";
    EXPECT_EQ(ask(), std::optional<bool>(false)) << "nothing written since";
    clubs.append();
    clubs.setValue("IdNr", 7);
    clubs.setValue("Name", QStringLiteral("Neu"));
    clubs.post();
    EXPECT_EQ(ask(), std::optional<bool>(true)) << "a club written here";
    EXPECT_EQ(ask(), std::optional<bool>(false)) << "nothing written since";
}

} // namespace
