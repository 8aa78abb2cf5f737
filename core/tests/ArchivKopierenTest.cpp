// Copying the archive's categories or clubs into a competition: the checks
// that refuse a copy, what a copy brings along (numbers, defaults, addresses
// shared by clubs copied once), and a copy that fails or whose process dies
// half way leaving the competition as it was.
#include "core/ArchivKopieren.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "core/tests/ArchivFolders.h"
#include "core/tests/PrintQt.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills the archive that the base fixture has just created with two categories, two addresses and
// three clubs. Club 5 and club 9 both reach address 3, and club 0 stands for no club.
class ArchivKopieren : public ArchivFoldersTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first because it creates the folders and the archive tables that
        // AddRow writes into.
        ArchivFoldersTest::SetUp();
        // Category 7 sets every field that the checks read, so each value in the copy can be
        // traced back to this record.
        AddRow(archive, "ArKat", {{"KatNr", 7}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.5},
                                  {"Maennlich", true}, {"AlterVon", 21}, {"Startgeld2", 15.0}, {"KatTyp1", 2},
                                  {"KatTyp2", 3}});
        // Category 12 leaves Startgeld unset, so the copy must show that field's default of 0.0.
        AddRow(archive, "ArKat", {{"KatNr", 12}, {"KatKurz", "D16"}, {"KatLang", "Damen 16"}, {"Maennlich", false},
                                  {"AlterVon", 16}});
        // Address 3 is shared by both clubs; club 9's second link 0 is no
        // second address, its third points nowhere.
        AddRow(archive, "ArAdress", {{"IdNr", 0}, {"Name", "Erste"}, {"Ort", "Bonn"}});
        // The e-mail address shows that a shared address keeps its other fields, not only its
        // name, when it is copied once.
        AddRow(archive, "ArAdress", {{"IdNr", 3}, {"Name", "Geteilt"}, {"Ort", "Köln"}, {"EMail", "a@b.de"}});
        // Club 5 links archive address 0 first and address 3 second. In the club test these become
        // competition addresses 5 and 6.
        AddRow(archive, "ArClub", {{"ClubNr", 5}, {"Ort", "Bonn"}, {"Abk", "OLB"}, {"Nat", "GER"}, {"Num1", 4},
                                   {"Text1", "T1"}, {"AdressIdNr", 0}, {"AdressIdNr2", 3}});
        // The 77 in the third link matches no archive address, and the club test expects it to
        // become -1.
        AddRow(archive, "ArClub", {{"ClubNr", 9}, {"Ort", "Köln"}, {"Abk", "SGK"}, {"AdressIdNr", 3},
                                   {"AdressIdNr2", 0}, {"AdressIdNr3", 77}});
        // This record only arrives when the competition has no clubs at all. A vacant club already
        // present in the competition keeps its own Ort.
        AddRow(archive, "ArClub", {{"ClubNr", 0}, {"Ort", "Ohne Verein"}});
    }
    // Reads one field of the first competition record whose key field equals value.
    QVariant at(const QString &table, const QString &key, int value, const QString &field)
    {
        return RowValue(wk, table, key, value, field);
    }
    // Every record of every table of the competition, as text.
    QStringList contents() { return AllRows(wk); }
    // Runs the copy between this fixture's two folders. An empty progress callback means nobody is
    // told about the steps.
    TArchivCopyResult copy(TArchivCopyKind kind, QString *error = nullptr, const TArchivCopyProgress &progress = {})
    {
        return CopyArchivToWK(WKDaten(), archive, wk, kind, error, progress);
    }
};

TEST_F(ArchivKopieren, CategoriesKeepTheArchiveNumbersAndGetTheDefaults)
{
    AddRow(wk, "Club", {{"ClubNr", 40}, {"Ort", "Da"}}); // clubs do not stand in the way of categories
    // Records every (done, total) pair the copy reports. This shows that there is one step more
    // than the archive has categories.
    QList<std::pair<int, int>> steps;
    ASSERT_EQ(copy(TArchivCopyKind::Kat, nullptr, [&](int done, int total) { steps << std::pair{done, total}; }),
              TArchivCopyResult::Copied);
    // Two archive categories give three steps, each with the same total, and done counts up by
    // one.
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(count("Kat"), 2);
    const struct
    {
        int katNr;
        const char *field;
        QVariant expected;
    } cells[] = {{7, "KatKurz", "H21"},   {7, "KatLang", "Herren 21"}, {7, "Startgeld", 12.5},
                 {7, "Startgeld2", 15.0}, {7, "Maennlich", true},      {7, "AlterVon", 21},
                 {7, "KatTyp1", 2},       {7, "KatTyp2", 3},           {12, "KatKurz", "D16"},
                 {12, "Maennlich", false}, {12, "Startgeld", 0.0},     {12, "AlterVon", 16},
                 // what the archive does not know: the category defaults
                 {7, "BahnNr1", -1},      {7, "StartZ11", WKZeitNone}, {7, "StartNr1", -1},
                 {7, "EtOK1", true},      {7, "ArchivIdNr", -1},       {7, "StartgeldEt", 0.0}};
    // Both sides are compared as text, so an int, a double, a bool or a time compares by how it
    // prints. For example, Startgeld 12.5 must print as "12.5".
    for (const auto &c : cells)
        EXPECT_EQ(at("Kat", "KatNr", c.katNr, c.field).toString(), c.expected.toString()) << c.katNr << c.field;
    // The competition's club 40 is still the only club, so a category copy leaves the club table
    // alone.
    EXPECT_EQ(count("Club"), 1);
}

TEST_F(ArchivKopieren, ClubsKeepTheirNumbersAndSharedAddressesAreCopiedOnce)
{
    // With only the vacant club present, the club copy is allowed, and this club keeps its
    // "Vakant" Ort.
    AddRow(wk, "Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
    AddRow(wk, "Adress", {{"IdNr", 4}, {"Name", "Teilnehmer-Adresse"}}); // numbering goes on after it
    QList<std::pair<int, int>> steps;
    QString error;
    // When the copy does not succeed, the error text is printed with the failed assertion.
    ASSERT_EQ(copy(TArchivCopyKind::Clubs, &error, [&](int done, int total) { steps << std::pair{done, total}; }),
              TArchivCopyResult::Copied)
        << error.toStdString();
    // Three archive clubs give four steps, which again is one more than the number of records.
    EXPECT_EQ(steps.size(), 4);
    EXPECT_EQ(steps.last(), (std::pair{4, 4}));

    // The result is the vacant club 0 plus archive clubs 5 and 9. Archive club 0 does not replace
    // or duplicate the existing club 0.
    EXPECT_EQ(count("Club"), 3);
    EXPECT_EQ(at("Club", "ClubNr", 0, "Ort").toString(), "Vakant") << "the vacant club stays";
    EXPECT_EQ(count("Adress"), 3) << "the competition's own, the archive's 0 and the shared 3 once";
    EXPECT_EQ(at("Adress", "IdNr", 4, "Name").toString(), "Teilnehmer-Adresse");
    // New address numbers continue after the competition's highest, which is 4. Archive address 0
    // becomes 5, and the shared archive address 3 becomes 6.
    EXPECT_EQ(at("Adress", "IdNr", 5, "Name").toString(), "Erste");
    EXPECT_EQ(at("Adress", "IdNr", 6, "Name").toString(), "Geteilt");
    EXPECT_EQ(at("Adress", "IdNr", 6, "EMail").toString(), "a@b.de");
    // ArchivIdNr keeps the archive club number. Club 9's first link to address 3 reuses
    // competition address 6, and Num2, SGAnz1 and StBlock1 get their defaults.
    const struct
    {
        int clubNr;
        const char *field;
        QVariant expected;
    } cells[] = {{5, "Ort", "Bonn"},        {5, "Abk", "OLB"},         {5, "Nat", "GER"},
                 {5, "Num1", 4},            {5, "Num2", -1},           {5, "Text1", "T1"},
                 {5, "ArchivIdNr", 5},      {5, "AdressIdNr", 5},      {5, "AdressIdNr2", 6},
                 {5, "AdressIdNr3", -1},    {5, "SGAnz1", 0},          {5, "StBlock1", -1},
                 {9, "Ort", "Köln"},        {9, "ArchivIdNr", 9},      {9, "AdressIdNr", 6},
                 {9, "AdressIdNr2", -1},    {9, "AdressIdNr3", -1}};
    for (const auto &c : cells)
        EXPECT_EQ(at("Club", "ClubNr", c.clubNr, c.field).toString(), c.expected.toString()) << c.clubNr << c.field;
}

TEST_F(ArchivKopieren, ArchiveClubZeroComesAlongIntoACompetitionWithoutClubs)
{
    ASSERT_EQ(copy(TArchivCopyKind::Clubs), TArchivCopyResult::Copied);
    // The competition starts without clubs, so all three archive clubs, club 0 included, are
    // copied.
    EXPECT_EQ(count("Club"), 3);
    EXPECT_EQ(at("Club", "ClubNr", 0, "Ort").toString(), "Ohne Verein");
}

// Each case prepares the competition (or holds a table elsewhere) and names
// the result; a refusal changes nothing.
TEST_F(ArchivKopieren, Checks)
{
    // One row of the table-driven check. It says how to prepare the competition, which table to
    // hold locked and which result to expect.
    struct Case
    {
        const char *name;
        TArchivCopyKind kind;
        std::function<void(const QString &wk)> prepare;
        const char *lockedTable; // held by another component for the run: (folder, table)
        // Chooses whether lockedTable is locked in the archive folder or in the competition
        // folder.
        bool lockInArchive;
        TArchivCopyResult expected;
    };
    const auto kat = [](const QString &wk) { AddRow(wk, "Kat", {{"KatNr", 1}, {"KatKurz", "X"}}); };
    const auto vacant = [](const QString &wk) { AddRow(wk, "Club", {{"ClubNr", 0}, {"Ort", "Vakant"}}); };
    const auto club = [](const QString &wk) { AddRow(wk, "Club", {{"ClubNr", 5}, {"Ort", "Bonn"}}); };
    const auto nothing = [](const QString &) {};
    // Each refusal depends only on the kind of copy. Categories block a category copy, and any
    // club other than the lone vacant one blocks a club copy.
    const std::vector<Case> cases = {
        {"one category refuses the categories", TArchivCopyKind::Kat, kat, nullptr, false,
         TArchivCopyResult::KatDefined},
        {"clubs do not refuse the categories", TArchivCopyKind::Kat, club, nullptr, false,
         TArchivCopyResult::Copied},
        {"the vacant club alone accepts the clubs", TArchivCopyKind::Clubs, vacant, nullptr, false,
         TArchivCopyResult::Copied},
        {"one other club refuses the clubs", TArchivCopyKind::Clubs, club, nullptr, false,
         TArchivCopyResult::ClubsDefined},
        {"a second club besides the vacant one refuses",
         TArchivCopyKind::Clubs, [&](const QString &wk) { vacant(wk), club(wk); }, nullptr, false,
         TArchivCopyResult::ClubsDefined},
        {"categories do not refuse the clubs", TArchivCopyKind::Clubs, kat, nullptr, false,
         TArchivCopyResult::Copied},
        {"a locked table comes before the category check", TArchivCopyKind::Kat, kat, "Kat", false,
         TArchivCopyResult::NoExclusiveAccess},
        {"a locked address table refuses the clubs", TArchivCopyKind::Clubs, nothing, "Adress", false,
         TArchivCopyResult::NoExclusiveAccess},
        {"a locked archive table refuses", TArchivCopyKind::Kat, nothing, "ArKat", true,
         TArchivCopyResult::NoExclusiveAccess},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares the one competition, so these tables are emptied first. Otherwise an
        // earlier case's records or copies would change the next case's result.
        for (const char *table : {"Kat", "Club", "Adress"})
            Table(wk, table).emptyTable();
        c.prepare(wk);
        // This snapshot of every competition table is what any refusal must leave untouched.
        const QStringList before = contents();
        QString error;
        TArchivCopyResult result;
        if (c.lockedTable) {
            // The lock is taken by a separate Table in this same process. That is enough to deny
            // the copy exclusive access.
            Table other(c.lockInArchive ? archive : wk, c.lockedTable);
            other.open();
            other.lockTable();
            result = copy(c.kind, &error);
            // The lock must be released before the next case, or that case would be refused for
            // the wrong reason.
            other.unlockTable();
        } else {
            result = copy(c.kind, &error);
        }
        EXPECT_EQ(result, c.expected);
        if (result != TArchivCopyResult::Copied) {
            EXPECT_EQ(contents(), before);
        }
        if (result == TArchivCopyResult::NoExclusiveAccess) {
            // A refusal for lack of exclusive access also fills in the error text.
            EXPECT_FALSE(error.isEmpty());
        }
        // For every result met here, ArchivCopyMessage has text exactly when the copy did not
        // succeed.
        EXPECT_EQ(ArchivCopyMessage(result).isEmpty(), result == TArchivCopyResult::Copied);
    }
    // No lock is left behind: the competition's tables can be locked again.
    for (const char *table : {"Kat", "Club", "Adress"}) {
        // A lock left over from any case above would make this lockTable call throw.
        Table t(wk, table);
        t.open();
        EXPECT_NO_THROW(t.lockTable()) << table;
    }
}

// A failure at the third step (the archive's second record), in this process
// and in a child killed with SIGKILL there: the competition holds exactly
// what it held before, and a later copy succeeds.
TEST_F(ArchivKopieren, FailureHalfWayLeavesTheCompetitionAsItWas)
{
    // The competition holds a vacant club, an address and a runner, so that any partial write or
    // deletion would show in the comparison.
    AddRow(wk, "Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
    AddRow(wk, "Adress", {{"IdNr", 1}, {"Name", "Bleibt"}});
    AddRow(wk, "Teiln", {{"IdNr", 1}, {"Name", "Bleibt"}, {"ClubNr", 0}});
    const QStringList before = contents();
    for (TArchivCopyKind kind : {TArchivCopyKind::Kat, TArchivCopyKind::Clubs}) {
        // The trace shows the kind as a number, so the log tells the category pass apart from the
        // club pass.
        SCOPED_TRACE(int(kind));
        QString error;
        // Throwing from the progress callback at done == 3 aborts the copy after its first record.
        // The copy reports Failed and passes the exception's message on as the error text.
        EXPECT_EQ(copy(kind, &error,
                       [](int done, int) {
                           if (done == 3)
                               throw std::runtime_error("Datenträger voll");
                       }),
                  TArchivCopyResult::Failed);
        EXPECT_EQ(error, "Datenträger voll");
        // Nothing from the first record or from the earlier steps is still visible after the
        // failure.
        EXPECT_EQ(contents(), before);

        // Both databases are released before the fork, so the child's copy opens them itself and
        // does not work through handles opened in the parent.
        Database::release(archive);
        Database::release(wk);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child kills itself at the third step, so its copy gets no chance to undo
            // anything or to close the databases.
            copy(kind, nullptr, [](int done, int) {
                if (done == 3)
                    ::kill(::getpid(), SIGKILL);
            });
            ::_exit(0); // not reached when the copy got that far
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Checks that the child really died of SIGKILL, which proves the copy reached the third
        // step before stopping.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        // The competition shows no trace of the child's unfinished copy.
        EXPECT_EQ(contents(), before);
    }
    // After two aborted copies of each kind, both copies still succeed. Nothing was left locked,
    // and no half-copied record blocks the checks.
    EXPECT_EQ(copy(TArchivCopyKind::Kat), TArchivCopyResult::Copied);
    EXPECT_EQ(copy(TArchivCopyKind::Clubs), TArchivCopyResult::Copied);
    EXPECT_EQ(count("Kat"), 2);
    // The three clubs are the vacant club 0 plus archive clubs 5 and 9.
    EXPECT_EQ(count("Club"), 3);
}

// The same on both engines (the server one is the network mode): another
// component's lock refuses, a failure half way changes nothing, and a copy
// brings the clubs with their shared address once.
class ArchivKopierenEngines : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        // Creating the data object here, before any TestDatabase exists, keeps the program's own
        // engine from replacing the test server later.
        WKDaten(); // made now: later it would set the program's own engine over the test server
    }
    void TearDown() override { FreeWKDaten(); }

    TempHome home;
    ScriptedMessages messages;
};

TEST_P(ArchivKopierenEngines, LockFailureAndCopy)
{
    // One archive database and one competition database, both on the engine under test.
    TestDatabase archiveDb(GetParam()), wkDb(GetParam());
    PX_REQUIRE_DATABASE(archiveDb);
    PX_REQUIRE_DATABASE(wkDb);
    const QString archive = archiveDb.name(), wk = wkDb.name();
    // Creates the same tables as the folder fixture, but in databases named by the TestDatabase
    // objects.
    for (const auto &[name, defs] : {std::pair{archive, &ArchiveTableDefs()}, {wk, &CompetitionTableDefs()}}) {
        Database &d = Database::open(name, true);
        for (const TableDef &def : *defs)
            d.createTable(def, 0);
    }
    // Club 5 links address 3 first and club 9 links it second. The competition starts with only
    // its vacant club and no addresses.
    AddRow(archive, "ArAdress", {{"IdNr", 3}, {"Name", "Geteilt"}});
    AddRow(archive, "ArClub", {{"ClubNr", 5}, {"Ort", "Bonn"}, {"AdressIdNr", 3}});
    AddRow(archive, "ArClub", {{"ClubNr", 9}, {"Ort", "Köln"}, {"AdressIdNr2", 3}});
    AddRow(wk, "Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
    // Lists each record of a competition table as fields 0, 1 and 4 joined by "|". The checks
    // below rely on this field order.
    const auto rows = [&](const QString &table) {
        Table t(wk, table);
        t.open();
        QStringList all;
        for (t.first(); !t.eof(); t.next())
            all << QString("%1|%2|%3").arg(t.value(t.definition().fields.at(0).name).toString(),
                                           t.value(t.definition().fields.at(1).name).toString(),
                                           t.value(t.definition().fields.at(4).name).toString());
        return all;
    };
    const QStringList clubsBefore = rows("Club");
    {
        // Locking the archive's club table through another Table refuses the club copy on either
        // engine.
        Table other(archive, "ArClub");
        other.open();
        other.lockTable();
        EXPECT_EQ(CopyArchivToWK(WKDaten(), archive, wk, TArchivCopyKind::Clubs), TArchivCopyResult::NoExclusiveAccess);
        other.unlockTable();
    }
    QString error;
    // The abort happens at the third step, after archive club 5 and its address have been handled.
    EXPECT_EQ(CopyArchivToWK(WKDaten(), archive, wk, TArchivCopyKind::Clubs, &error,
                             [](int done, int) {
                                 if (done == 3)
                                     throw std::runtime_error("Abbruch");
                             }),
              TArchivCopyResult::Failed);
    EXPECT_EQ(rows("Club"), clubsBefore);
    // The address written before the abort is gone as well, not just the clubs.
    EXPECT_TRUE(rows("Adress").isEmpty());

    ASSERT_EQ(CopyArchivToWK(WKDaten(), archive, wk, TArchivCopyKind::Clubs, &error), TArchivCopyResult::Copied)
        << error.toStdString();
    // Numbering starts at 1 in an empty address table, so the shared archive address 3 becomes
    // address 1, and there is only one such record.
    EXPECT_EQ(rows("Adress"), QStringList{"1|Geteilt|"});
    // ClubNr | Ort | AdressIdNr, in number order; club 9 links the same address second.
    EXPECT_EQ(rows("Club"), (QStringList{"0|Vakant|-1", "5|Bonn|1", "9|Köln|-1"}));
    {
        Table club(wk, "Club");
        club.open();
        // Club 9 shows -1 as its first link above, so the shared address must appear as its second
        // link.
        ASSERT_TRUE(club.locate("ClubNr", 9));
        EXPECT_EQ(club.value("AdressIdNr2").toInt(), 1);
    }
    // Closes both test databases on this engine before the TestDatabase objects go away.
    Database::closeAll(archive);
    Database::closeAll(wk);
}

// Runs the test once on Sqlite and once on the server engine, naming each run after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ArchivKopierenEngines, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

} // namespace
