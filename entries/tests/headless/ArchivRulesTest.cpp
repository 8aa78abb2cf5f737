// Taking runners of the archive into the entries, without a window: the
// copy of person, card, category, club and address into a participant row,
// what is written when the row is stored and what is left when it is
// cancelled, the questions before a runner is taken, the archive-category
// map and the quick search, on a real competition and archive on disk.
#include "entries/ArchivRules.h"

#include "core/AppCfg.h"
#include "core/DWDBAutoInc.h"
#include "core/PXWKDaten.h"
#include "core/ArchivCatMap.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// Builds a real competition (WKNr 4) and archive on disk through TPXWKDaten. It opens their tables
// through it and prepares the category map and the TArchivCopy that each test drives.
class ArchivFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appCfg = std::make_unique<TPXAppCfg>();
        wkCfg = std::make_unique<TPXWKCfg>();
        data = TPXWKDaten::Create(*appCfg, *wkCfg);
        wkCfg->WKNr = 4;
        // CreateWK and OpenWK are expected to return 0. Failing here ends the test before any
        // table is used.
        ASSERT_EQ(data->CreateWK(*wkCfg), 0);
        ASSERT_EQ(data->OpenWK(), 0);

        for (auto [nr, kurz, male, age] : std::vector<std::tuple<int, const char *, bool, int>>{
                 {1, "H21", true, 21}, {2, "D21", false, 21}, {3, "H12", true, 10}, {4, "H45", true, 45}})
            add(wk("Kat"), {{"KatNr", nr}, {"KatKurz", kurz}, {"Maennlich", male}, {"AlterVon", age}});
        // Club 1 "Wien"/"OLC" is expected to match archive club 13, "wien"/"olc", despite the
        // different letter case.
        add(wk("Club"), {{"ClubNr", 1}, {"Ort", "Wien"}, {"Abk", "OLC"}});
        // Participant 1 owns address 1, "Alte Anschrift", which overwriting from the archive is
        // expected to remove.
        add(wk("Adress"), {{"IdNr", 1}, {"Name", "Alte Anschrift"}});
        add(wk("Teiln"), {{"IdNr", 1}, {"Name", "Huber"}, {"Vorname", "Eva"}, {"ClubNr", 1}, {"AdressIdNr", 1}});

        add(ar("ArKat"), {{"KatNr", 31}, {"KatKurz", "HE"}});
        add(ar("ArKat"), {{"KatNr", 32}, {"KatKurz", "DE"}});
        // Archive address 0 belongs to archive club 12 (AdressIdNr 0) and is expected to be copied
        // with that club.
        add(ar("ArAdress"), {{"IdNr", 0}, {"Name", "Obmann"}, {"Ort", "Graz"}});
        add(ar("ArAdress"), {{"IdNr", 7}, {"Name", "Läufer"}, {"Strasse", "Hauptplatz 1"}, {"PLZ", "8010"},
                             {"Ort", "Graz"}, {"EMail", "a@b.at"}});
        add(ar("ArClub"), {{"ClubNr", 12}, {"Ort", "Graz"}, {"Abk", "SV"}, {"AdressIdNr", 0}});
        add(ar("ArClub"), {{"ClubNr", 13}, {"Ort", "wien"}, {"Abk", "olc"}});
        // 1: club to copy, address, card, archive category; 2: known club, no card, no category.
        add(ar("ArTeiln"), {{"IdNr", 1}, {"DBIdNr", "A-1"}, {"Name", "Berger"}, {"Vorname", "Max"}, {"Jgg", 1990},
                            {"Maennlich", true}, {"ClubNr", 12}, {"KatNr", 31}, {"SIKartenNr", 500123},
                            {"AdressIdNr", 7}, {"Text1", "t1"}, {"Num2", 5}, {"ClubIdNr", 77}});
        // Runner 2 has KatNr and SIKartenNr -1, so it has no archive category and no card. Runner
        // 3 has ClubNr -1 and so no club.
        add(ar("ArTeiln"), {{"IdNr", 2}, {"DBIdNr", "A-2"}, {"Name", "Moser"}, {"Vorname", "Anna"}, {"Jgg", 2000},
                            {"Maennlich", false}, {"ClubNr", 13}, {"KatNr", -1}, {"SIKartenNr", -1}});
        add(ar("ArTeiln"), {{"IdNr", 3}, {"Name", "Ohneverein"}, {"ClubNr", -1}, {"KatNr", 32}});

        // The tables are opened through SetWKDatabase and SetArchiveDatabase, as data sets them
        // up, rather than by path.
        for (const char *name : {"Teiln", "Club", "Adress", "Kat"})
            tables[name] = open(name, false);
        for (const char *name : {"ArTeiln", "ArClub", "ArAdress", "ArKat"})
            tables[name] = open(name, true);
        // Attaches the number generators to Club, Adress and Teiln. The club generator gives the
        // provisional club number 2 after clubs 0 and 1, and the club test switches it off.
        clubNumbers.SetDataSet(&t("Club"));
        adressNumbers.SetDataSet(&t("Adress"));
        teilnNumbers.SetDataSet(&t("Teiln"));
        // The map is a memory table. PrepareArchiveCatMap fills one row per ArKat record and reads
        // any mapping stored in the competition's config file.
        map.setMemoryTable(ArchiveCatMapDef());
        map.open();
        PrepareArchiveCatMap(map, t("ArKat"), t("Kat"), wkCfg->FileName);
        copy = std::make_unique<TArchivCopy>(*data, t("Club"), t("Adress"), t("ArClub"), t("ArAdress"));
    }

    void TearDown() override
    {
        // copy holds references to the tables, so it is destroyed before them.
        copy.reset();
        tables.clear();
    }

    // Builds "folder|table" strings that add splits again at the '|'.
    QString wk(const char *name) { return data->WKFolder + '|' + name; }
    QString ar(const char *name) { return data->ArchiveFolder + '|' + name; }
    // Writes one record through a Table of its own, apart from the tables the fixture keeps open.
    static void add(const QString &where, const std::map<QString, QVariant> &values)
    {
        const QStringList parts = where.split('|');
        Table table(parts[0], parts[1]);
        table.open();
        table.append();
        for (const auto &[field, value] : values)
            table.setValue(field, value);
        table.post();
    }
    std::unique_ptr<Table> open(const QString &name, bool archive)
    {
        auto table = std::make_unique<Table>();
        table->setTableName(name);
        if (archive)
            data->SetArchiveDatabase(*table);
        else
            data->SetWKDatabase(*table);
        table->open();
        return table;
    }
    Table &t(const char *name) { return *tables.at(name); }

    // Every table of the competition and the archive, with every record, as text.
    QStringList dumpAll()
    {
        QStringList out;
        for (const auto &[folder, names] :
             {std::pair{data->WKFolder, data->WKTableNames}, std::pair{data->ArchiveFolder, data->ArchiveTableNames}}) {
            for (const QString &name : names) {
                Table table(folder, name);
                table.open();
                out << name + QStringLiteral(": %1").arg(table.recordCount());
                for (table.first(); !table.eof(); table.next()) {
                    QStringList values;
                    for (int i = 0; i < table.fieldCount(); ++i)
                        values << table.field(i).value().toString();
                    out << "  " + values.join('|');
                }
            }
        }
        return out;
    }

    // Takes archive runner `id` into a new participant row (left in insert).
    ArchivPending takeNew(int id, ArchivCopyOptions options = {}, int byAge = -1)
    {
        // InitTeilnRecord fills the new row's defaults before the copy. The callback returns the
        // category the age-and-sex rule would choose, or -1. The returned ArchivPending holds what
        // Store still has to write.
        EXPECT_TRUE(t("ArTeiln").locate("IdNr", id));
        t("Teiln").append();
        data->InitTeilnRecord(t("Teiln"));
        return copy->CopyFromArchiv(t("Teiln"), t("ArTeiln"), map, options, [byAge] { return byAge; });
    }
    void store(ArchivPending pending)
    {
        // Store receives the post as a callback, so the tests can swap in a post that fails.
        copy->Store(t("Teiln"), pending, [this] { t("Teiln").post(); });
    }

    TempHome home;
    ScriptedMessages messages;
    std::unique_ptr<TPXAppCfg> appCfg;
    std::unique_ptr<TPXWKCfg> wkCfg;
    std::unique_ptr<TPXWKDaten> data;
    std::map<std::string, std::unique_ptr<Table>> tables;
    TDWDBAutoInc clubNumbers, adressNumbers, teilnNumbers;
    Table map;
    std::unique_ptr<TArchivCopy> copy;
};

// ---------------------------------------------------------------- copy and store

TEST_F(ArchivFixture, TakenRunnerBecomesAnEntryWithClubAddressCategoryAndCard)
{
    const ArchivPending pending = takeNew(1);
    Table &teiln = t("Teiln");
    EXPECT_EQ(teiln.value("Name").toString(), "Berger");
    EXPECT_EQ(teiln.value("DBIdNr").toString(), "A-1");
    EXPECT_EQ(teiln.value("ArchivIdNr").toInt(), 1);
    EXPECT_EQ(teiln.value("ClubIdNr").toInt(), 77);
    EXPECT_EQ(teiln.value("Text1").toString(), "t1");
    EXPECT_EQ(teiln.value("Num2").toInt(), 5);
    // The one archive card is copied into all six stage card fields.
    for (int stage = 1; stage <= 6; ++stage)
        EXPECT_EQ(teiln.value(QString("SIKartenNr%1").arg(stage)).toInt(), 500123);
    EXPECT_FALSE(teiln.value("MietSIKarte").toBool());
    EXPECT_EQ(teiln.value("KatNr").toInt(), 31) << "unmapped: the archive's own number";
    EXPECT_EQ(teiln.value("ClubNr").toInt(), 2) << "the number the copied club will get";
    // Archive club 12 has no match in the competition, so it is only marked for copying and
    // written on Store.
    EXPECT_TRUE(pending.copyClub);
    ASSERT_TRUE(pending.adress);
    // The participant's new address is named "Vorname Name".
    EXPECT_EQ(pending.adress->Name, "Max Berger");

    store(pending);
    ASSERT_TRUE(teiln.locate("Name", "Berger"));
    EXPECT_EQ(teiln.value("ClubNr").toInt(), 2);
    ASSERT_TRUE(t("Club").locate("ClubNr", 2));
    EXPECT_EQ(t("Club").value("Ort").toString(), "Graz");
    EXPECT_EQ(t("Club").value("ArchivIdNr").toInt(), 12);
    ASSERT_TRUE(t("Adress").locate("IdNr", t("Club").value("AdressIdNr")));
    EXPECT_EQ(t("Adress").value("Name").toString(), "Obmann") << "the club's address came with it";
    ASSERT_TRUE(t("Adress").locate("IdNr", teiln.value("AdressIdNr")));
    EXPECT_EQ(t("Adress").value("Name").toString(), "Max Berger");
    EXPECT_EQ(t("Adress").value("Strasse").toString(), "Hauptplatz 1");
    EXPECT_EQ(t("Adress").value("EMail").toString(), "a@b.at");
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ArchivFixture, CancelledEntryLeavesEveryTableAsItWas)
{
    // Cancelling right after the copy leaves every table as it was, because nothing is written
    // before Store.
    const QStringList before = dumpAll();
    takeNew(1);
    t("Teiln").cancel();
    EXPECT_EQ(dumpAll(), before);

    // Overwriting a stored participant, then cancelling: the old address stays.
    ASSERT_TRUE(t("Teiln").locate("IdNr", 1));
    t("Teiln").edit();
    ASSERT_TRUE(t("ArTeiln").locate("IdNr", 1));
    copy->CopyFromArchiv(t("Teiln"), t("ArTeiln"), map, {}, [] { return -1; });
    t("Teiln").cancel();
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(ArchivFixture, OverwrittenParticipantLosesOnlyItsOwnEarlierAddress)
{
    ASSERT_TRUE(t("Teiln").locate("IdNr", 1));
    t("Teiln").edit();
    ASSERT_TRUE(t("ArTeiln").locate("IdNr", 1));
    const ArchivPending pending = copy->CopyFromArchiv(t("Teiln"), t("ArTeiln"), map, {}, [] { return -1; });
    store(pending);
    EXPECT_FALSE(t("Adress").locate("Name", "Alte Anschrift"));
    ASSERT_TRUE(t("Teiln").locate("IdNr", 1));
    ASSERT_TRUE(t("Adress").locate("IdNr", t("Teiln").value("AdressIdNr")));
    EXPECT_EQ(t("Adress").value("Name").toString(), "Max Berger");
    // Two addresses remain, the participant's new one and Obmann for the copied club, since "Alte
    // Anschrift" was removed.
    EXPECT_EQ(t("Adress").recordCount(), 2) << "the participant's and the club's";
}

TEST_F(ArchivFixture, FailedStoreTakesBackClubAndAddressAndKeepsTheRow)
{
    const QStringList before = dumpAll();
    ArchivPending pending = takeNew(1);
    // Stands in the post with one that throws as a failed write would.
    const auto failingPost = [] { throw EngineError(EngineCode::WriteError, "Teiln", "disk full"); };
    EXPECT_THROW(copy->Store(t("Teiln"), pending, failingPost), EngineError);
    // After the throw the row is still being inserted, with provisional club number 2 and no
    // address yet, so it can be stored again.
    EXPECT_EQ(t("Teiln").state(), TableState::Insert);
    EXPECT_EQ(t("Teiln").value("ClubNr").toInt(), 2) << "still the provisional number";
    EXPECT_EQ(t("Teiln").value("AdressIdNr").toInt(), -1);
    t("Teiln").cancel();
    EXPECT_EQ(dumpAll(), before);

    // The second try, after the cause is gone, stores all of it once.
    const ArchivPending again = takeNew(1);
    store(again);
    // Three clubs: 0, Wien 1 and the copied Graz. Three addresses: Alte Anschrift, Obmann and Max
    // Berger.
    EXPECT_EQ(t("Club").recordCount(), 3); // with the vacant club 0 of every competition
    EXPECT_EQ(t("Adress").recordCount(), 3);
}

TEST_F(ArchivFixture, WritesInTheParticipantsOwnWriteTakenBackWithItAndDoneAgainOnTheNextTry)
{
    ArchivPending pending = takeNew(1);
    EXPECT_EQ(pending.provisionalClubNr, 2);
    // Club number 2 is now taken on disk, so the stored club has to get another number.
    add(wk("Club"), {{"ClubNr", 2}, {"Ort", "Linz"}, {"Abk", "SU"}});   // another workstation took number 2
    const QStringList before = dumpAll();

    Table &teiln = t("Teiln");
    bool failOnce = true;
    // The existing hook, which numbers the row, is kept and run first, so WritePending sees the
    // numbered row in the same write.
    const Table::Hook numbering = teiln.hooks.beforeWrite;
    teiln.hooks.beforeWrite = [&](Table &row) {
        if (numbering)
            numbering(row);
        copy->WritePending(row, pending);
        // std::exchange makes only the first post throw.
        if (std::exchange(failOnce, false))
            throw EngineError(EngineCode::WriteError, "Teiln", "disk full");
    };
    EXPECT_THROW(teiln.post(), EngineError);
    EXPECT_EQ(teiln.state(), TableState::Insert);
    // The club and address written by WritePending are undone with the failed row.
    EXPECT_EQ(dumpAll(), before) << "club and address went back with the participant";

    teiln.post();
    // 3 is the next free number once 2 is taken. Clubs are 0, 1, Linz 2 and Graz 3, making four.
    EXPECT_EQ(teiln.value("ClubNr").toInt(), 3);
    ASSERT_TRUE(t("Club").locate("ClubNr", 3));
    EXPECT_EQ(t("Club").value("Ort").toString(), "Graz");
    EXPECT_EQ(t("Club").recordCount(), 4); // with the vacant club
    ASSERT_TRUE(t("Adress").locate("IdNr", teiln.value("AdressIdNr")));
    EXPECT_EQ(t("Adress").value("Name").toString(), "Max Berger");
    EXPECT_EQ(t("Adress").recordCount(), 3);
}

TEST_F(ArchivFixture, ClubFoundOrKeptUnderItsArchiveNumber)
{
    struct Case
    {
        const char *name;
        int runner;
        bool copyClubno;
        int clubNr;
        bool copyClub;
        QStringList shown;
    };
    const QString otherNumber = "Die vorhandene Club-Nr. unterscheidet sich vom Archiv.\r\nDiese wird verwendet.";
    const std::vector<Case> cases = {
        {"KnownByPlaceAndShortNameInOtherCase", 2, false, 1, false, {}},
        {"KnownUnderOtherNumberWhileArchiveNumbersAreKept", 2, true, 1, false, {otherNumber}},
        {"NewKeepsArchiveNumber", 1, true, 12, true, {}},
        {"RunnerWithoutClub", 3, false, -10, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // With archive club numbers kept, the club generator is off, so a new club keeps its
        // archive number 12.
        appCfg->ArchiveCopyClubno = c.copyClubno;
        clubNumbers.Enabled = !c.copyClubno;
        const ArchivPending pending = takeNew(c.runner);
        EXPECT_EQ(t("Teiln").value("ClubNr").toInt(), c.clubNr);
        EXPECT_EQ(pending.copyClub, c.copyClub);
        store(pending);
        EXPECT_EQ(t("Teiln").value("ClubNr").toInt(), c.clubNr);
        // Only positive numbers are looked up. The runner without a club keeps the -10 the case
        // lists.
        if (c.clubNr > 0) {
            EXPECT_TRUE(t("Club").locate("ClubNr", c.clubNr));
        }
        QStringList texts;
        for (const MessageBoxRequest &r : messages.shown)
            texts << r.text;
        EXPECT_EQ(texts, c.shown);
    }
}

TEST_F(ArchivFixture, ClubCopiedMeanwhileElsewhereIsUsedAndNotCopiedTwice)
{
    const ArchivPending pending = takeNew(1);
    // Another client stores a club with archive club 12's place and short name after the copy.
    // Store finds it and uses number 5 instead of copying again.
    add(wk("Club"), {{"ClubNr", 5}, {"Ort", "Graz"}, {"Abk", "SV"}});   // another workstation
    t("Club").refresh();
    store(pending);
    EXPECT_EQ(t("Teiln").value("ClubNr").toInt(), 5);
    EXPECT_EQ(t("Club").recordCount(), 3); // with the vacant club
}

TEST_F(ArchivFixture, ClubChangedByTheUserBeforeStoringIsNotCopied)
{
    const ArchivPending pending = takeNew(1);
    // The user picks club 1 before storing, so the copied club is dropped and only clubs 0 and 1
    // remain.
    t("Teiln").setValue("ClubNr", 1);
    store(pending);
    EXPECT_EQ(t("Club").recordCount(), 2); // with the vacant club
    EXPECT_EQ(t("Teiln").value("ClubNr").toInt(), 1);
}

TEST_F(ArchivFixture, CategoryByMapArchiveNumberOrAgeAndSex)
{
    struct Case
    {
        const char *name;
        int runner;
        bool copyCat;
        int mapTo;   // map archive category 31 there (0: unmapped)
        int byAge;
        int katNr;
    };
    const std::vector<Case> cases = {
        {"MappedCategory", 1, true, 4, 3, 4},
        {"UnmappedKeepsArchiveNumber", 1, true, 0, 3, 31},
        {"CopyOffUsesAgeAndSex", 1, false, 4, 3, 3},
        {"NoArchiveCategoryUsesAgeAndSex", 2, true, 4, 2, 2},
        {"NothingFits", 2, true, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Archive category 31 has a map row because PrepareArchiveCatMap made one per ArKat
        // record.
        ASSERT_TRUE(map.locate("ArKatNr", 31));
        map.edit();
        // -1 leaves 31 unmapped.
        map.setValue("KatNr", c.mapTo > 0 ? c.mapTo : -1);
        map.post();
        // Mapped 31 gives 4, and unmapped gives 31 itself. With copyCat off, or with runner 2
        // having no archive category, the age-and-sex callback decides. -1 from it leaves -1.
        takeNew(c.runner, ArchivCopyOptions{c.copyCat, false}, c.byAge);
        EXPECT_EQ(t("Teiln").value("KatNr").toInt(), c.katNr);
        // Cancelling drops the row so the next case starts with a new one.
        t("Teiln").cancel();
    }
}

TEST_F(ArchivFixture, RentedCardOnlyForRunnersWithoutCard)
{
    // Runner 1 has card 500123 and runner 2 has none. A rented card is set only when asked for and
    // the runner has no card.
    const std::vector<std::tuple<int, bool, bool>> cases = {
        {1, true, false}, {2, true, true}, {2, false, false}, {1, false, false}};
    for (const auto &[runner, setRented, rented] : cases) {
        SCOPED_TRACE(runner);
        takeNew(runner, ArchivCopyOptions{true, setRented});
        EXPECT_EQ(t("Teiln").value("MietSIKarte").toBool(), rented);
        t("Teiln").cancel();
    }
}

// ---------------------------------------------------------------- questions

TEST(ArchivTakeQuestions, WhatEachRowStateAsksAndWhatFollows)
{
    TempHome home;
    const QString overwrite = ArchivOverwriteQuestion(), fresh = ArchivNewEntryQuestion();
    struct Case
    {
        const char *name;
        TableState state;
        bool overwrite;
        bool hasRow;
        QList<ModalResult> answers;
        QStringList asked;
        ArchivTakeStep step;
        bool overwriteAfter;
        QString stateText;
    };
    using R = ModalResult;
    const std::vector<Case> cases = {
        {"EditingYes", TableState::Edit, false, true, {R::Yes}, {overwrite}, ArchivTakeStep::Copy, true, "Überschr."},
        {"EditingNoLeavesTheRow", TableState::Edit, true, true, {R::No}, {overwrite}, ArchivTakeStep::Stop, false, ""},
        {"InsertingAsksNothing", TableState::Insert, false, true, {}, {}, ArchivTakeStep::Copy, false, ""},
        {"BrowsingOverwriteYes", TableState::Browse, true, true, {R::Yes}, {overwrite}, ArchivTakeStep::EditRow, true,
         "Überschr."},
        {"BrowsingOverwriteNo", TableState::Browse, true, true, {R::No}, {overwrite}, ArchivTakeStep::Stop, false, ""},
        {"BrowsingNewEntry", TableState::Browse, false, true, {R::Yes}, {fresh}, ArchivTakeStep::NewRow, false,
         "Einfügen"},
        {"BrowsingNoNewThenOverwrite", TableState::Browse, false, true, {R::No, R::Yes}, {fresh, overwrite},
         ArchivTakeStep::EditRow, true, "Überschr."},
        {"BrowsingNoToBoth", TableState::Browse, false, true, {R::No, R::No}, {fresh, overwrite},
         ArchivTakeStep::Stop, false, ""},
        {"EmptyGridNoNewStops", TableState::Browse, false, false, {R::No}, {fresh}, ArchivTakeStep::Stop, false, ""},
        {"EmptyGridWithOverwriteFlagStartsANewRow", TableState::Browse, true, false, {}, {}, ArchivTakeStep::NewRow,
         false, "Einfügen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        // The answers are used in the order the questions come.
        for (ModalResult r : c.answers)
            messages.answer(r);
        // Browsing with the overwrite flag asks only about overwriting. Without it, the new-entry
        // question comes first and overwriting is asked only after No. With an empty grid, the
        // overwrite question never comes.
        const ArchivTakeDecision d = AskArchivTake(c.state, c.overwrite, c.hasRow);
        EXPECT_EQ(messages.texts(), c.asked);
        for (const MessageBoxRequest &r : messages.shown) {
            EXPECT_EQ(r.caption, "Teilnehmer aus dem Archiv einfügen");
            EXPECT_EQ(r.focused, ModalResult::Yes);
        }
        EXPECT_EQ(d.step, c.step);
        EXPECT_EQ(d.overwrite, c.overwriteAfter);
        // Only an insert in progress keeps its state text.
        EXPECT_EQ(d.changeStateText, c.state != TableState::Insert) << "inserting keeps the state text";
        if (d.changeStateText) {
            EXPECT_EQ(d.stateText, c.stateText);
        }
    }
}

// ---------------------------------------------------------------- category map

TEST_F(ArchivFixture, MapDialogResolvesShortNamesIgnoringCaseAndClearsUnknown)
{
    const std::vector<std::tuple<int, QString, int, QString>> typed = {
        {31, "h21", 1, "H21"},   // other letter case
        {32, "X99", -1, ""},     // unknown: cleared
    };
    for (const auto &[arKat, kurz, nr, shown] : typed) {
        ASSERT_TRUE(map.locate("ArKatNr", arKat));
        map.edit();
        map.setValue("KatKurz", kurz);
        map.post();
    }
    // Short names are matched against the competition's categories ignoring case. The category's
    // own spelling and number are written back, and unknown names are cleared to -1.
    ResolveArchiveCatMap(map, t("Kat"));
    for (const auto &[arKat, kurz, nr, shown] : typed) {
        ASSERT_TRUE(map.locate("ArKatNr", arKat));
        EXPECT_EQ(map.value("KatNr").toInt(), nr) << kurz.toStdString();
        EXPECT_EQ(map.value("KatKurz").toString(), shown);
    }
    // Saved before the unmapping below, so the stored map still sends 31 to 1.
    SaveArchiveCatMap(map, wkCfg->FileName);

    // Clearing a cell unmaps it.
    ASSERT_TRUE(map.locate("ArKatNr", 31));
    map.edit();
    map.setValue("KatKurz", "");
    map.post();
    ResolveArchiveCatMap(map, t("Kat"));
    EXPECT_EQ(MappedKatNr(map, 31), -1);

    // What was stored comes back with the map.
    Table again;
    again.setMemoryTable(ArchiveCatMapDef());
    again.open();
    PrepareArchiveCatMap(again, t("ArKat"), t("Kat"), wkCfg->FileName);
    EXPECT_EQ(MappedKatNr(again, 31), 1);
    ASSERT_TRUE(again.locate("ArKatNr", 31));
    EXPECT_EQ(again.value("KatKurz").toString(), "H21");
    // The AltClasses section lists only 31, the one mapped category, and not the unknown 32.
    EXPECT_EQ(IniFile(wkCfg->FileName).ReadSection("AltClasses"), QStringList{"31"});

    // Copies map's rows over again's, so 31 becomes unmapped there while again keeps its two rows.
    CopyArchiveCatMap(map, again);
    EXPECT_EQ(MappedKatNr(again, 31), -1);
    EXPECT_EQ(again.recordCount(), 2);
}

// ---------------------------------------------------------------- quick search and view options

TEST_F(ArchivFixture, QuickSearchMovesToTheNearestKeyOfItsOrder)
{
    Table &runners = t("ArTeiln");
    // Fields without a quick search, including an empty name, give None.
    EXPECT_EQ(QuickSearchOf("KatNr"), ArchivQuickSearch::None);
    EXPECT_EQ(QuickSearchOf(""), ArchivQuickSearch::None);

    runners.setIndexName("Name");
    // In name order (Berger, Moser, Ohneverein) the search goes to the first key at or after "mo"
    // regardless of case, which is Moser.
    ASSERT_TRUE(RunQuickSearch(runners, QuickSearchOf("Name"), "mo", ""));
    EXPECT_EQ(runners.value("Name").toString(), "Moser");
    // "Berger" with "N" sorts after "Berger Max", so the next key, Moser, is reached.
    ASSERT_TRUE(RunQuickSearch(runners, QuickSearchOf("Name"), "Berger", "N"));
    EXPECT_EQ(runners.value("Name").toString(), "Moser") << "after Berger Max";

    runners.setIndexName("SIKartenNr");
    // 500000 has no exact match, so the search goes to the next card at or above it, 500123, which
    // is runner 1.
    ASSERT_TRUE(RunQuickSearch(runners, QuickSearchOf("SIKartenNr"), "500000", ""));
    EXPECT_EQ(runners.value("IdNr").toInt(), 1);
    const Bookmark at = runners.bookmark();
    // Text that is not a number, or empty, returns false and leaves the cursor where it was.
    EXPECT_FALSE(RunQuickSearch(runners, QuickSearchOf("SIKartenNr"), "12a", ""));
    EXPECT_FALSE(RunQuickSearch(runners, QuickSearchOf("SIKartenNr"), "", ""));
    EXPECT_EQ(runners.bookmark(), at) << "letters move nothing";

    runners.setIndexName("DBIdNr");
    ASSERT_TRUE(RunQuickSearch(runners, QuickSearchOf("DBIdNr"), "A-2", ""));
    EXPECT_EQ(runners.value("IdNr").toInt(), 2);
}

TEST(ArchivViewOptionsTest, DefaultsAndRoundTripInTheWindowSection)
{
    TempHome home;
    ArchivViewOptions options;
    // By default the card and the category columns are shown and DBIdNr is hidden. Name is not
    // optional and always shows.
    EXPECT_TRUE(options.shows("SIKartenNr"));
    EXPECT_TRUE(options.shows("KatNr"));
    EXPECT_FALSE(options.shows("DBIdNr"));
    EXPECT_TRUE(options.shows("Name")) << "not optional";

    const QString file = home.file("Pendrix.ini");
    // As the keys read below show, show[0] is stored as ShowDBId and show[1] as ShowSICardno.
    options.show[0] = true;
    options.show[1] = false;
    {
        IniFile ini(file);
        options.Write(ini, "TOLArchivSuchenForm");
        // UpdateFile writes to disk before this IniFile goes away, so the second IniFile reads
        // from the file.
        ini.UpdateFile();
    }
    const IniFile ini(file);
    EXPECT_TRUE(ini.ReadBool("TOLArchivSuchenForm", "ShowDBId", false));
    EXPECT_FALSE(ini.ReadBool("TOLArchivSuchenForm", "ShowSICardno", true));
    ArchivViewOptions read;
    read.Read(ini, "TOLArchivSuchenForm");
    EXPECT_EQ(read.show, options.show);
}

} // namespace
