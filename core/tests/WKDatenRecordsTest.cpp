// Upgrades that fail half-way, the data migrations, record defaults, the
// archive club copy, the reserve category and places, and the SportIdent
// station texts, on real competition folders under a temporary program folder.

#include "core/PXWKDaten.h"

#include "core/AppCfg.h"
#include "core/DWDBAutoInc.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Value every time field is expected to hold when it has no time; for the V98 DBIsam label the
// migration turns the old 3600001 into it, while for V100 the stored 3600001 stays.
constexpr int NoTime = 36000001;

// Each test starts with competition 3 created and opened under a temporary program folder, with
// message boxes answered by the script in messages; members are destroyed in reverse order, so the
// data object goes before its configs and the temporary folder goes last.
class WKRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appCfg = std::make_unique<TPXAppCfg>();
        wkCfg = std::make_unique<TPXWKCfg>();
        // Create is given both configs by reference, and later changes to appCfg reach the data
        // object, such as IsRemote in ArchiveUpgradeAsksAndRefusalAborts or ArchiveCopyClubno in
        // the club tests; so both configs must live as long as the data object.
        data = TPXWKDaten::Create(*appCfg, *wkCfg);
        // CreateWK and OpenWK both take the competition number from wkCfg, so it is set first; a
        // fatal failure here keeps the test body from running.
        wkCfg->WKNr = 3;
        ASSERT_EQ(data->CreateWK(*wkCfg), 0);
        ASSERT_EQ(data->OpenWK(), 0);
        // WKFolder is only filled by opening, so it is copied after OpenWK; later tests compare
        // against this copy after failed opens.
        folder = data->WKFolder;
    }

    // A table of the open competition, opened.
    std::unique_ptr<Table> wkTable(const QString &name)
    {
        // The name goes in before SetWKDatabase and open, so the table opens the named table of
        // the competition's database; the caller owns the result.
        auto table = std::make_unique<Table>();
        table->setTableName(name);
        data->SetWKDatabase(*table);
        table->open();
        return table;
    }

    std::unique_ptr<Table> archiveTable(const QString &name)
    {
        // Same as wkTable, but against the archive folder, for the Ar tables and SILost.
        auto table = std::make_unique<Table>();
        table->setTableName(name);
        data->SetArchiveDatabase(*table);
        table->open();
        return table;
    }

    // Appends, sets only the given fields and posts, without any Init*Record call, so every other
    // field keeps what append gives it; QVariantMap walks its keys in sorted order, so fields are
    // set alphabetically.
    static void insert(Table &table, const QVariantMap &values)
    {
        table.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            table.setValue(it.key(), it.value());
        table.post();
    }

    // Every table of a folder: its stored structure and every record, as text.
    static QStringList dump(const QString &folder, const QStringList &tables)
    {
        // Snapshot for before and after comparisons: one header line per table with each field's
        // name, numeric type and size and the index count, then one line per record with its
        // values joined by '|'.
        QStringList out;
        Database &db = Database::open(folder);
        for (const QString &name : tables) {
            if (!db.hasTable(name)) {
                // A table that is gone shows as a line of its own instead of failing, so a dropped
                // table still makes two snapshots differ.
                out << name + ": missing";
                continue;
            }
            const TableDef def = db.tableDef(name);
            QStringList fields;
            for (const FieldDef &f : def.fields)
                fields << f.name + ':' + QString::number(int(f.type)) + ':' + QString::number(f.size);
            out << name + ": " + fields.join(',') + " indexes " + QString::number(def.indexes.size());
            // Read through a separate table object on the folder, not through the data object, so
            // the snapshot also works for the archive folder.
            Table table(folder, name);
            table.open();
            for (table.first(); !table.eof(); table.next()) {
                QStringList values;
                for (int i = 0; i < table.fieldCount(); ++i)
                    values << table.field(i).value().toString();
                out << "  " + values.join('|');
            }
            table.close();
        }
        return out;
    }

    TempHome home;
    ScriptedMessages messages;
    std::unique_ptr<TPXAppCfg> appCfg;
    std::unique_ptr<TPXWKCfg> wkCfg;
    std::unique_ptr<TPXWKDaten> data;
    QString folder;
};

// Replaces a competition table by an older layout of it.
void replaceTable(const QString &folder, TableDef def)
{
    // The database is released before the older layout is created and again afterwards, so later
    // opens of the folder get a fresh handle that sees the new definition; locale 0 is passed for
    // the table.
    Database::release(folder);
    Database::open(folder).createTable(def, 0);
    Database::release(folder);
}

} // namespace

// ---------------------------------------------------------------- upgrades

TEST_F(WKRecordsTest, UpgradeFailingHalfWayLeavesEveryTableAndRecordAsBefore)
{
    // Teiln in an older layout (Start without the stage digit, no Text3):
    // the upgrade rebuilds it first, and must give that back too.
    TableDef oldTeiln = *FindTableDef("Teiln");
    oldTeiln.fields.removeIf([](const FieldDef &f) { return f.name == "Text3"; });
    for (FieldDef &f : oldTeiln.fields)
        if (f.name == "Start1")
            f.name = "Start";
    replaceTable(folder, oldTeiln);
    // Kat in a layout without its key: two categories share number 5, which
    // the rebuilt table refuses half-way through the upgrade.
    TableDef oldKat = *FindTableDef("Kat");
    oldKat.indexes.clear();
    // Kat is replaced after Teiln, so both tables are in old layouts when the upgrade starts.
    replaceTable(folder, oldKat);
    {
        auto teiln = wkTable("Teiln");
        // These records use the old field name Start, which only the older layout has.
        insert(*teiln, {{"IdNr", 1}, {"Name", "Berger"}, {"Start", 3000}});
        insert(*teiln, {{"IdNr", 2}, {"Name", "Huber"}, {"Start", 3600}});
        auto club = wkTable("Club");
        insert(*club, {{"ClubNr", 1}, {"Ort", "Graz"}});
        auto kat = wkTable("Kat");
        insert(*kat, {{"KatNr", 5}, {"KatKurz", "H21"}});
        insert(*kat, {{"KatNr", 5}, {"KatKurz", "D21"}});
    }
    // V101A is a label the upgrade path handles, so opening converts instead of refusing.
    IniFile(folder + "/WK.CFG").WriteString("Event", "DBVersion", "V101A");
    // The snapshot is taken after the records and the label are written, so a rollback must bring
    // back the old layouts as well as the records.
    const QStringList before = dump(folder, data->WKTableNames);

    // OK answers the question about the earlier version, letting the upgrade run into the
    // duplicate key.
    messages.answer(ModalResult::OK);
    // OpenWK takes the number from wkCfg.
    wkCfg->WKNr = 3;
    EXPECT_EQ(data->OpenWK(), -1);
    EXPECT_TRUE(messages.texts().contains("Die Wettkampfdaten konnten nicht konvertiert werden."));

    // Both the rebuilt Teiln, done before Kat failed, and Kat itself must be back in their old
    // layouts for these snapshots to match.
    EXPECT_EQ(dump(folder, data->WKTableNames), before);
    EXPECT_FALSE(Database::open(folder).hasTable("TTT"));
    EXPECT_EQ(TUrWKDaten::GetWKDBVersion(folder), "V101A");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter("upgrade").size(), 0);
}

// An upgrade of a competition already in the current layout must give back the same structures and
// records.
TEST_F(WKRecordsTest, RepeatedUpgradeKeepsEveryRecord)
{
    {
        auto teiln = wkTable("Teiln");
        insert(*teiln, {{"IdNr", 1}, {"Name", "Berger"}, {"Vorname", "Anna"}, {"Start1", 3000}});
        auto club = wkTable("Club");
        insert(*club, {{"ClubNr", 4}, {"Ort", "Graz"}, {"Abk", "SV"}});
    }
    const QStringList before = dump(folder, data->WKTableNames);
    // UpgradeWK is called directly on the open competition, with no question to answer.
    ASSERT_TRUE(data->UpgradeWK());
    EXPECT_EQ(dump(folder, data->WKTableNames), before);
    EXPECT_EQ(data->OldDataVersion, "V101");
}

namespace {
// One label family with the values expected after opening; the stored record is the same for every
// case.
struct MigrationCase
{
    const char *label;
    // Both cases expect the stored -1 to become 5.
    int scVersionAfter;
    int siZeit1, siZeit2, siZeit3, siZeit40, siLastPosten;   // after the upgrade
    // Expected SIZeit of the punch; its WKZeit of 1200 is expected unchanged in every case.
    int punchSIZeit;
};
// Printed into the test's name by the test runner: the case's own data, no raw bytes.
void PrintTo(const MigrationCase &c, std::ostream *os) { *os << c.label; }
// Runs each MigrationCase on a fresh competition of the WKRecordsTest fixture.
class MigrationTest : public WKRecordsTest, public ::testing::WithParamInterface<MigrationCase>
{};
} // namespace

// A card stored by an old version: no card type, old time values (3600001 was
// "no time" then), and fields the old table lacked.
TEST_P(MigrationTest, SportIdentTimesAndCardType)
{
    const MigrationCase &c = GetParam();
    {
        auto si = wkTable("SITeiln");
        // SCVersion -1 stands for the missing card type; SIZeit40, SILastPosten and SIClear are
        // not set here, so their values after opening come from the upgrade.
        insert(*si, {{"IdNr", 1}, {"SCVersion", -1}, {"SIZeit1", 3600001}, {"SIZeit2", 3612000}, {"SIZeit3", 1200}});
        auto punch = wkTable("SIPunch");
        insert(*punch, {{"IdNr", 1}, {"SIZeit", 3601200}, {"WKZeit", 1200}});
    }
    // The label chooses which conversion OpenWK runs; OK answers its question.
    IniFile(folder + "/WK.CFG").WriteString("Event", "DBVersion", c.label);
    messages.answer(ModalResult::OK);
    ASSERT_EQ(data->OpenWK(), 0);

    auto si = wkTable("SITeiln");
    si->first();
    EXPECT_EQ(si->value("SCVersion").toInt(), c.scVersionAfter);
    EXPECT_EQ(si->value("SIZeit1").toInt(), c.siZeit1);
    EXPECT_EQ(si->value("SIZeit2").toInt(), c.siZeit2);
    EXPECT_EQ(si->value("SIZeit3").toInt(), c.siZeit3);
    EXPECT_EQ(si->value("SIZeit40").toInt(), c.siZeit40);
    EXPECT_EQ(si->value("SILastPosten").toInt(), c.siLastPosten);
    EXPECT_EQ(si->value("SIClear").toInt(), NoTime);
    auto punch = wkTable("SIPunch");
    punch->first();
    EXPECT_EQ(punch->value("SIZeit").toInt(), c.punchSIZeit);
    EXPECT_EQ(punch->value("WKZeit").toInt(), 1200);
}

// For V98 DBIsam every stored time at or above 3600001 is expected 32400000 larger (3612000
// becomes 36012000, the punch's 3601200 becomes 36001200) and 1200 stays; for V100 the stored
// times stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Families, MigrationTest,
    ::testing::Values(
        // The fields filled for the missing card type hold the new "no time"
        // and are not converted a second time.
        MigrationCase{"V98 DBIsam", 5, NoTime, 36012000, 1200, NoTime, NoTime, 36001200},
        MigrationCase{"V100", 5, 3600001, 3612000, 1200, NoTime, NoTime, 3601200}),
    [](const ::testing::TestParamInfo<MigrationCase> &info) { return TestParamName(info.param.label); });

// ---------------------------------------------------------------- archive names

TEST_F(WKRecordsTest, ArchiveNamesAreSplitOnceAfterAsking)
{
    {
        auto ar = archiveTable("ArTeiln");
        insert(*ar, {{"IdNr", 1}, {"Name", "Berger Anna"}});
        insert(*ar, {{"IdNr", 2}, {"Name", "Huber Max Peter"}});
        insert(*ar, {{"IdNr", 3}, {"Name", "Solo"}});
    }
    messages.answerNameSplit(1);   // "Nachname Vorname": split at the last blank
    // With false no confirmation box is expected, but the name split is still asked.
    data->UpgradeArchive(false);
    EXPECT_EQ(messages.nameSplitsAsked, QStringList({"ArTeiln"}));

    auto ar = archiveTable("ArTeiln");
    QStringList names;
    for (ar->first(); !ar->eof(); ar->next())
        names << ar->value("Name").toString() + '/' + ar->value("Vorname").toString();
    // Split at the last blank: Huber Max Peter keeps Huber Max as name and Peter as first name;
    // Solo has no blank and gets an empty first name.
    EXPECT_EQ(names, QStringList({"Berger/Anna", "Huber Max/Peter", "Solo/"}));
    ar->close();

    // First names exist now: a second upgrade asks nothing.
    data->UpgradeArchive(false);
    EXPECT_EQ(messages.nameSplitsAsked.size(), 1);
}

TEST_F(WKRecordsTest, ArchiveUpgradeAsksAndRefusalAborts)
{
    // Cancel refuses the conversion, which UpgradeArchive reports by throwing SilentAbort instead
    // of returning.
    messages.answer(ModalResult::Cancel);
    EXPECT_THROW(data->UpgradeArchive(true), SilentAbort);
    EXPECT_EQ(messages.shown.last().caption, "Archiv-Datenbank fehlerhaft");

    // In remote mode the text points to the server PC instead; Dir is set to the temporary program
    // folder, an existing folder.
    appCfg->IsRemote = true;
    appCfg->Dir = home.path();
    EXPECT_THROW(data->UpgradeArchive(true), SilentAbort);
    EXPECT_TRUE(messages.texts().last().contains("Server-PC"));
}

// ---------------------------------------------------------------- defaults

TEST_F(WKRecordsTest, NewParticipantDefaults)
{
    auto teiln = wkTable("Teiln");
    // Append comes first because InitTeilnRecord fills the record being inserted and does not post
    // it.
    teiln->append();
    data->InitTeilnRecord(*teiln);
    EXPECT_TRUE(teiln->fieldByName("IdNr").isNull());
    EXPECT_TRUE(teiln->value("Maennlich").toBool());
    EXPECT_FALSE(teiln->value("Bezahlt").toBool());
    EXPECT_EQ(teiln->value("KatNr").toInt(), -1);
    EXPECT_EQ(teiln->value("Name").toString(), "");
    // Each of the six stage-numbered field groups gets the same defaults.
    for (int s = 1; s <= 6; ++s) {
        const QString d = QString::number(s);
        EXPECT_TRUE(teiln->value("MldKen" + d).toBool()) << s;
        EXPECT_FALSE(teiln->value("AKKen" + d).toBool()) << s;
        for (const char *time : {"Start", "Ziel", "Zeit"})
            EXPECT_EQ(teiln->value(time + d).toInt(), NoTime) << time << s;
        EXPECT_EQ(teiln->value("Pl" + d).toInt(), -1);
        EXPECT_EQ(teiln->value("SIKartenNr" + d).toInt(), -1);
    }
    // cancel drops the unposted record; the absence of any message box shows that every field the
    // defaults set exists in Teiln.
    teiln->cancel();
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WKRecordsTest, EveryDefaultOperationFitsItsTemplateTable)
{
    // One Init*Record per table, with one field whose default is checked; archive marks SILost,
    // which lives in the archive.
    struct Case
    {
        const char *table;
        bool archive;
        std::function<void(Table &)> init;
        const char *field;
        QVariant value;
    };
    // The lambdas below capture d by reference and are only called inside this test, while data
    // still exists.
    TPXWKDaten &d = *data;
    const std::vector<Case> cases = {
        {"TeilnZeit", false, [&](Table &t) { d.InitTeilnZeitRecord(t); }, "Zeit50", NoTime},
        {"Kat", false, [&](Table &t) { d.InitKatRecord(t); }, "StartZ16", NoTime},
        {"Bahnen", false, [&](Table &t) { d.InitBahnenRecord(t); }, "Startbox6", -1},
        {"BahnTeil", false, [&](Table &t) { d.InitBahnTeilRecord(t); }, "BahnHm", -1},
        {"BahnPosten", false, [&](Table &t) { d.InitBahnPostenRecord(t); }, "CodeNr", -1},
        {"FinishLog", false, [&](Table &t) { d.InitFinishLogRecord(t); }, "SIZeit", NoTime},
        {"Club", false, [&](Table &t) { d.InitClubRecord(t); }, "StBlock6", -1},
        {"Adress", false, [&](Table &t) { d.InitAdressRecord(t); }, "EMail", ""},
        {"SIStation", false, [&](Table &t) { d.InitSIStationRecord(t); }, "CPCAutosend", false},
        {"SIPunch", false, [&](Table &t) { d.InitSIPunchRecord(t); }, "WKZeit", NoTime},
        {"SILost", true, [&](Table &t) { d.InitSILostRecord(t); }, "SIKartenNr", -1},
    };
    for (const Case &c : cases) {
        // Each table is opened with its real competition or archive layout, so a default aimed at
        // a field the layout lacks would produce a message.
        auto table = c.archive ? archiveTable(c.table) : wkTable(c.table);
        table->append();
        c.init(*table);
        EXPECT_EQ(table->value(c.field), c.value) << c.table;
        table->cancel();
    }
    // On failure the message texts are printed to show which field was missing.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(WKRecordsTest, MissingFieldIsReportedAndTheCallerGoesOn)
{
    // A table Kurz with only the short and long name fields, so InitKatRecord misses every other
    // field it sets.
    TableDef def;
    def.name = "Kurz";
    def.str("KatKurz", 10).str("KatLang", 30);
    Table table;
    table.setMemoryTable(def);
    table.open();
    table.append();
    data->InitKatRecord(table);
    EXPECT_EQ(table.value("KatKurz").toString(), "");
    EXPECT_EQ(table.value("KatLang").toString(), "");
    // Exactly one message although several Kat fields are missing, so the report comes once per
    // call and not once per field.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.startsWith("Datenbank inkonsistent"));
    // The record is still being inserted, so the caller can go on filling it and post.
    EXPECT_EQ(table.state(), TableState::Insert);
}

// The defaults of a punch record and of a journal record are found by name
// once for a layout of fields and then set by position: tables of other
// layouts, used by turns, each get them in their own fields, and a layout
// that lacks one is still reported every time.
TEST_F(WKRecordsTest, FixedDefaultsFollowEachTablesOwnLayout)
{
    // Builds one memory table of the journal's fields: in the listed order, reversed, or without
    // SIZeit.
    const auto memoryTable = [](const char *name, bool reversed, bool withoutSIZeit) {
        TableDef def;
        def.name = name;
        QStringList fields{"SILesezeit", "SIManzeit", "SICnt", "CodeNr", "StartNr", "LNr", "BahnNr",
                           "TbNr",       "PNr",       "FCode", "SITag",  "SIKartenNr", "Zeit"};
        if (!withoutSIZeit)
            fields << "SIZeit";
        if (reversed)
            std::reverse(fields.begin(), fields.end());
        // Fields starting with SIL or SIM (SILesezeit, SIManzeit) are floats and all others
        // integers; SIKartenNr starts with SIK and stays an integer.
        for (const QString &f : fields)
            if (f.startsWith("SIL") || f.startsWith("SIM"))
                def.field(FieldType::Float, f);
            else
                def.integer(f);
        auto t = std::make_unique<Table>();
        t->setMemoryTable(def);
        t->open();
        return t;
    };
    auto inOrder = memoryTable("A", false, false);
    auto reversed = memoryTable("B", true, false);
    auto lacking = memoryTable("C", false, true);
    // Two rounds cycling A, B and C: each call meets a layout different from the one before, and
    // the second round meets every layout again, so positions kept from an earlier call must not
    // be applied to another table.
    for (int round = 0; round < 2; ++round)
        for (Table *t : {inOrder.get(), reversed.get(), lacking.get()}) {
            t->append();
            data->InitFinishLogRecord(*t);
            EXPECT_EQ(t->value("SICnt").toInt(), -1) << t->tableName().toStdString() << round;
            EXPECT_EQ(t->value("Zeit").toInt(), NoTime) << t->tableName().toStdString() << round;
            EXPECT_EQ(t->value("SIManzeit").toDouble(), 0.0) << t->tableName().toStdString() << round;
            if (t != lacking.get())
                EXPECT_EQ(t->value("SIZeit").toInt(), NoTime) << t->tableName().toStdString() << round;
            t->cancel();
        }
    // The table without SIZeit, once in each round.
    EXPECT_EQ(messages.shown.size(), 2);
}

// ---------------------------------------------------------------- reserve category and places

TEST_F(WKRecordsTest, ReserveCategory)
{
    // Existing short names, whether number 11000 is already taken, and the short name expected on
    // the new category.
    struct Case
    {
        QStringList shortNames;
        bool with11000;
        const char *created;   // "" when nothing is created
    };
    // Traced: no categories gives Res; res taken gives Res01, so names compare without regard to
    // case; RES and res01 both taken give nothing; an existing 11000 gives nothing whatever the
    // names.
    const std::vector<Case> cases = {
        {{}, false, "Res"},
        {{"res"}, false, "Res01"},
        {{"RES", "res01"}, false, ""},
        {{}, true, ""},
    };
    int run = 0;
    for (const Case &c : cases) {
        auto kat = wkTable("Kat");
        // All categories are removed first so each case starts from an empty Kat.
        while (!kat->isEmpty()) {
            kat->first();
            kat->deleteRecord();
        }
        int nr = 1;
        for (const QString &name : c.shortNames)
            insert(*kat, {{"KatNr", nr++}, {"KatKurz", name}});
        if (c.with11000)
            insert(*kat, {{"KatNr", 11000}, {"KatKurz", "X"}});
        // Counted before, to show that exactly one record or none is added.
        const int before = kat->recordCount();

        data->EnsureReserveCategory(*kat);
        // created is non-empty exactly when a category is expected.
        if (*c.created) {
            ASSERT_EQ(kat->recordCount(), before + 1) << run;
            // The created category is looked up by number 11000, and locate makes it current for
            // the checks below.
            ASSERT_TRUE(kat->locate("KatNr", 11000));
            EXPECT_EQ(kat->value("KatKurz").toString(), c.created) << run;
            EXPECT_EQ(kat->value("KatLang").toString(), "Reserve");
            EXPECT_EQ(kat->value("StartZ11").toInt(), NoTime);
        } else {
            EXPECT_EQ(kat->recordCount(), before) << run;
        }
        ++run;
    }
}

TEST_F(WKRecordsTest, ReserveParticipantsGetTheNextNumbers)
{
    // One participant with IdNr 7: each reserve gets the highest IdNr plus one, first 8, then 9,
    // and the table is left on the new record.
    auto teiln = wkTable("Teiln");
    insert(*teiln, {{"IdNr", 7}, {"Name", "Berger"}});
    EXPECT_EQ(data->AddReserveTeiln(*teiln), 8);
    EXPECT_EQ(teiln->value("IdNr").toInt(), 8);
    EXPECT_EQ(teiln->value("KatNr").toInt(), 11000);
    EXPECT_EQ(teiln->value("ClubNr").toInt(), -1);
    EXPECT_EQ(teiln->value("Name").toString(), "Reserve");
    EXPECT_EQ(data->AddReserveTeiln(*teiln), 9);

    // A failing post passes to the caller and leaves nothing behind.
    teiln->hooks.beforePost = [](Table &t) { throw EngineError(EngineCode::WriteError, t.tableName(), "disk full"); };
    EXPECT_THROW(data->AddReserveTeiln(*teiln), EngineError);
    EXPECT_EQ(teiln->state(), TableState::Browse);
    // The failed reserve leaves only Berger and the two earlier reserves.
    EXPECT_EQ(teiln->recordCount(), 3);
}

// Worker of the test below: adds reserve places to the competition named in
// the environment. Does nothing when run on its own.
TEST(ReserveWorker, AddReservePlaces)
{
    // Set by the parent test to its competition folder.
    const QString wkFolder = qEnvironmentVariable("PENDRIX_RESERVE_WORKER");
    if (wkFolder.isEmpty())
        GTEST_SKIP() << "runs only as the worker of ReserveParticipantsFromTwoProcesses";
    TPXAppCfg app;
    TPXWKCfg wk;
    // A data object of this process's own over default configs; no competition is opened, and the
    // table is opened by its folder.
    auto data = TPXWKDaten::Create(app, wk);
    Table teiln(wkFolder, "Teiln");
    teiln.open();
    // 40 reserves per worker, added while the other worker adds to the same table.
    for (int i = 0; i < 40; ++i)
        ASSERT_GT(data->AddReserveTeiln(teiln), 0);
}

// Starts this test binary twice, each run filtered to the worker test on the fixture's competition
// folder; PENDRIX_HOME points both at the same temporary program folder.
TEST_F(WKRecordsTest, ReserveParticipantsFromTwoProcessesNeverShareANumber)
{
    QList<QProcess *> workers;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_RESERVE_WORKER", folder);
        env.insert("PENDRIX_HOME", home.path());
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ReserveWorker.AddReservePlaces"});
        workers << p;
    }
    for (QProcess *p : workers) {
        // Each worker gets up to 120 seconds; its output is printed if it fails.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        delete p;
    }
    auto teiln = wkTable("Teiln");
    QSet<int> ids;
    for (teiln->first(); !teiln->eof(); teiln->next())
        ids.insert(teiln->value("IdNr").toInt());
    // 80 records with 80 distinct numbers: 40 from each worker, and no IdNr shared.
    EXPECT_EQ(teiln->recordCount(), 80);
    EXPECT_EQ(ids.size(), 80);
}

// ---------------------------------------------------------------- clubs from the archive

namespace {
class ClubFromArchiveTest : public WKRecordsTest
{
protected:
    // The archive holds club 12, which points at address 0 twice and at address 5 once; the
    // competition's Club and Adress tables are opened and given number counters.
    void SetUp() override
    {
        WKRecordsTest::SetUp();
        arClub = archiveTable("ArClub");
        arAdress = archiveTable("ArAdress");
        insert(*arAdress, {{"IdNr", 0}, {"Name", "Obmann"}, {"Ort", "Graz"}});
        insert(*arAdress, {{"IdNr", 5}, {"Name", "Kassier"}, {"Ort", "Leoben"}});
        insert(*arClub, {{"ClubNr", 12}, {"Ort", "Graz"}, {"Abk", "SV"}, {"Nat", "AUT"}, {"AdressIdNr", 0},
                         {"AdressIdNr2", 0}, {"AdressIdNr3", 5}});
        club = wkTable("Club");
        adress = wkTable("Adress");
        // With the counter attached, a club posted without ClubNr gets the next number, as the
        // first test below expects.
        clubNumbers.SetDataSet(club.get());
        adressNumbers.SetDataSet(adress.get());
    }

    // Copies archive club archiveNr into the competition; the tests expect the competition's club
    // number back, or -10 on failure.
    int add(int archiveNr) { return data->AddClubFromArchive(archiveNr, *club, *arAdress, *arClub, *adress); }

    std::unique_ptr<Table> arClub, arAdress, club, adress;
    TDWDBAutoInc clubNumbers, adressNumbers;
};
} // namespace

TEST_F(ClubFromArchiveTest, CopiesClubWithItsAddresses)
{
    insert(*club, {{"Ort", "Wien"}, {"Abk", "OLC"}});   // takes number 1
    // Number 2 follows club 1, which was just inserted; the counter gives it, not the archive's
    // 12.
    EXPECT_EQ(add(12), 2);
    ASSERT_TRUE(club->locate("ClubNr", 2));
    EXPECT_EQ(club->value("ArchivIdNr").toInt(), 12);
    EXPECT_EQ(club->value("Nat").toString(), "AUT");
    EXPECT_EQ(club->value("Num1").toInt(), -1);
    EXPECT_EQ(club->value("AdressIdNr2").toInt(), -1) << "second address id 0 is none";
    ASSERT_TRUE(adress->locate("IdNr", club->value("AdressIdNr")));
    EXPECT_EQ(adress->value("Name").toString(), "Obmann");
    ASSERT_TRUE(adress->locate("IdNr", club->value("AdressIdNr3")));
    EXPECT_EQ(adress->value("Name").toString(), "Kassier");
    // Two addresses, although the archive club names three ids: only Obmann and Kassier are
    // copied.
    EXPECT_EQ(adress->recordCount(), 2);

    // The same club again: found by place and short name, nothing copied.
    EXPECT_EQ(add(12), 2);
    EXPECT_EQ(club->recordCount(), 3); // with the vacant club 0 of every competition
    // An archive number that does not exist gives -10 with no message box.
    EXPECT_EQ(add(99), -10);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ClubFromArchiveTest, KeepsArchiveNumberWhenAsked)
{
    appCfg->ArchiveCopyClubno = true;
    clubNumbers.Enabled = false;   // as the windows do while the archive number is kept
    EXPECT_EQ(add(12), 12);
    ASSERT_TRUE(club->locate("ClubNr", 12));
    // Two records, the vacant club and club 12; a second add finds it and copies nothing.
    EXPECT_EQ(club->recordCount(), 2); // with the vacant club
    EXPECT_EQ(add(12), 12);
    EXPECT_EQ(club->recordCount(), 2);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ClubFromArchiveTest, SameClubUnderAnotherNumberIsUsedWithANotice)
{
    appCfg->ArchiveCopyClubno = true;
    clubNumbers.Enabled = false;
    // Same place and short name as archive club 12, but in other letter case and numbered 3: it is
    // matched, returned as 3 and announced once.
    insert(*club, {{"ClubNr", 3}, {"Ort", "GRAZ"}, {"Abk", "sv"}});
    EXPECT_EQ(add(12), 3);
    EXPECT_EQ(club->recordCount(), 2); // with the vacant club
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.first().caption, "Verein bereits im Wettkampf eingetragen");
    EXPECT_EQ(messages.shown.first().text,
              "Die vorhandene Club-Nr. unterscheidet sich vom Archiv.\r\nDiese wird verwendet.");
}

TEST_F(ClubFromArchiveTest, FailedCopyLeavesNothingAndIsReported)
{
    // The address post fails, so the whole copy must be undone.
    adress->hooks.beforePost = [](Table &t) { throw EngineError(EngineCode::WriteError, t.tableName(), "disk full"); };
    EXPECT_EQ(add(12), -10);
    // refresh rereads both tables, so the counts show what is stored and not what the table
    // objects still hold.
    club->refresh();
    adress->refresh();
    EXPECT_EQ(club->recordCount(), 1) << "no club without its addresses, only the vacant club";
    EXPECT_EQ(adress->recordCount(), 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.startsWith("Platten-Speicher zu klein"));
    EXPECT_FALSE(club->isLocked());
}

// ---------------------------------------------------------------- SportIdent texts, first start number

TEST(SIStationTexts, Modes)
{
    // Modes 1, 2, 8 and 255 all give Posten; 9 is not listed.
    const std::vector<std::pair<int, const char *>> modes = {
        {1, "Posten"}, {2, "Posten"}, {3, "Start"}, {4, "Ziel"}, {5, "SI-Karten lesen"},
        {6, "Löschen (ohne Startnr.)"}, {7, "Löschen (vollständig)"}, {8, "Posten"}, {10, "Prüfen"},
        {11, "Thermo-Drucker"}, {12, "Start mit Zeitgeber"}, {13, "Ziel mit Zeitgeber"}, {14, "Time Master"},
        {15, "SPORTident Netzwerk"}, {255, "Posten"}};
    for (const auto &[mode, text] : modes)
        EXPECT_EQ(SIStationModeText(mode), text) << mode;
    EXPECT_EQ(SIModeText(true), "Training");
    EXPECT_EQ(SIModeText(false), "Wettkampf_SIMode");
}

TEST(AskFirstStartNoTest, AsksThroughTheMessageServiceAndCancelGivesMinusOne)
{
    // A ScriptedMessages of its own, since this test has no fixture.
    ScriptedMessages messages;
    messages.answerNumber(250);
    // AskFirstStartNo returns the number the script answers and passes the given -5 as the box's
    // starting value.
    EXPECT_EQ(AskFirstStartNo(-5), 250);
    ASSERT_EQ(messages.numbersAsked.size(), 1);
    const NumberRequest &asked = messages.numbersAsked.first();
    EXPECT_EQ(asked.caption, "1. Startnummer");
    EXPECT_EQ(asked.label, "Geben Sie die 1. Startnummer ein:");
    EXPECT_EQ(asked.value, -5);
    EXPECT_EQ(asked.maxValue, 99999);
    EXPECT_EQ(asked.maxLength, 5);

    // No number, as a cancelled box gives, makes AskFirstStartNo return -1.
    messages.answerNumber(std::nullopt);
    EXPECT_EQ(AskFirstStartNo(1), -1);
}

// ---------------------------------------------------------------- archive failures, locale

TEST_F(WKRecordsTest, ArchiveThatCannotBeRebuiltStaysAsItWasAndTheCompetitionOpens)
{
    // An archive edited elsewhere: ArKat without its key and a field, and two
    // categories sharing one number; the rebuilt table refuses the second.
    TableDef oldArKat = *FindTableDef("ArKat");
    // Removing the indexes lets two ArKat records share number 1, and dropping KatTyp2 makes the
    // structure check fail.
    oldArKat.indexes.clear();
    oldArKat.fields.removeIf([](const FieldDef &f) { return f.name == "KatTyp2"; });
    // replaceTable works on the archive folder the same way as on a competition folder.
    replaceTable(data->ArchiveFolder, oldArKat);
    {
        auto arKat = archiveTable("ArKat");
        insert(*arKat, {{"KatNr", 1}, {"KatKurz", "H21"}});
        insert(*arKat, {{"KatNr", 1}, {"KatKurz", "D21"}});
        auto arClub = archiveTable("ArClub");
        insert(*arClub, {{"ClubNr", 4}, {"Ort", "Graz"}});
    }
    const QStringList before = dump(data->ArchiveFolder, data->ArchiveTableNames);
    // The structure check reports the old layout before any opening is tried.
    EXPECT_FALSE(data->CheckArchiveStructure());

    messages.answer(ModalResult::OK);
    // OpenWK still returns 0: a failed archive conversion is shown with its caption and text but
    // does not stop the competition from opening.
    EXPECT_EQ(data->OpenWK(), 0);
    EXPECT_TRUE(messages.captions().contains("Archiv-Datenbank fehlerhaft"));
    EXPECT_TRUE(messages.texts().contains("Das Archiv konnte nicht konvertiert werden."));
    // The archive is back as it was, records and layouts, and WKFolder is still the competition
    // from SetUp.
    EXPECT_EQ(dump(data->ArchiveFolder, data->ArchiveTableNames), before);
    EXPECT_EQ(data->WKFolder, folder);
}

TEST_F(WKRecordsTest, LocaleChangeReachesEveryTable)
{
    // A locale id set in appCfg, which ChangeWKLocale writes into every table of the open
    // competition.
    appCfg->DBLanguageId = 1031;
    ASSERT_EQ(data->ChangeWKLocale(), 0);
    Database &db = Database::open(folder);
    for (const QString &name : data->WKTableNames)
        EXPECT_EQ(db.tableLocale(name), 1031) << name.toStdString();
    // The competition reopens with the new locale and without any message.
    wkCfg->WKNr = 3;
    EXPECT_EQ(data->OpenWK(), 0);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WKRecordsTest, LocaleChangeNeedsTheTablesForItself)
{
    // Kat is held open by the test, so ChangeWKLocale cannot get every table for itself and
    // throws.
    auto kat = wkTable("Kat");
    appCfg->DBLanguageId = 1031;
    EXPECT_ANY_THROW(data->ChangeWKLocale());
    // Closed first so the check reads Kat's stored locale, which the failed change left at 0.
    kat->close();
    EXPECT_EQ(Database::open(folder).tableLocale("Kat"), 0);
}
