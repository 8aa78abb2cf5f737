// The competition data object over real folders under a temporary program
// folder: data root, names, creating, listing, opening, version decisions,
// checks, upgrades and repairs.

#include "core/PXWKDaten.h"

#include "core/AppCfg.h"
#include "core/ProgramVersion.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>
#include <optional>

namespace {

class WKDatenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appCfg = std::make_unique<TPXAppCfg>();
        wkCfg = std::make_unique<TPXWKCfg>();
        data = TPXWKDaten::Create(*appCfg, *wkCfg);
    }

    QString root() const { return home.path() + '/'; }
    QString wkFolder(int nr) const { return root() + QStringLiteral("PXWK%1").arg(nr, 4, 10, QLatin1Char('0')); }

    int createWK(int nr, const QString &name = QStringLiteral("Lauf"))
    {
        wkCfg->SetDefaults();
        wkCfg->WKNr = nr;
        wkCfg->Name = name;
        return data->CreateWK(*wkCfg);
    }

    int openWK(int nr)
    {
        wkCfg->WKNr = nr;
        return data->OpenWK();
    }

    // Rewrites the data version label of a competition.
    // Removes a table from a folder's database, as a lost table file would.
    static void dropTable(const QString &folder, const QString &table)
    {
        Database::release(folder);
        Database::open(folder).dropTable(table);
        Database::release(folder);
    }

    // Fills a competition's participant table with enough records to span
    // several pages.
    static void fillTeiln(const QString &folder, int count)
    {
        Table t(folder, "Teiln");
        t.open();
        Transaction tr(t.database());
        for (int i = 1; i <= count; ++i) {
            t.append();
            t.setValue("IdNr", i);
            t.setValue("Name", QStringLiteral("Läuferin mit langem Namen %1").arg(i));
            t.setValue("Vorname", QStringLiteral("Vorname %1").arg(i));
            t.post();
        }
        tr.commit();
        t.close();
    }

    static qint64 scalar(const QString &folder, const QString &sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(Database::open(folder).handle(), sql.toUtf8().constData(), -1, &s, nullptr);
        const qint64 v = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    }

    // What a program that ended without closing the competition leaves
    // beside its file: its mark of use, held by nobody any more.
    static void leaveUseMark(const QString &folder)
    {
        Database::closeAll(folder);
        QFile mark(folder + "/" + Database::fileName() + ".open.lck");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }

    // Overwrites one page of the folder's database file with bytes that are
    // no page of the engine (page 1 holds the file's header), or with zeros
    // as a disk that lost the pages leaves them.
    static void spoilPage(const QString &folder, qint64 page, bool zeros = false)
    {
        const qint64 size = scalar(folder, "PRAGMA page_size");
        Database::closeAll(folder);
        QFile file(folder + "/" + Database::fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((page - 1) * size));
        ASSERT_EQ(file.write(QByteArray(int(size), page == 1 || zeros ? '\0' : '\xA5')), size);
    }

    static QList<qint64> pagesOf(const QString &folder, const QString &table)
    {
        QList<qint64> pages;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(Database::open(folder).handle(),
                           "SELECT pageno FROM dbstat WHERE name = ?1 ORDER BY pageno", -1, &s, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            pages << sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return pages;
    }

    void setLabel(int nr, const QString &label)
    {
        IniFile ini(wkFolder(nr) + "/WK.CFG");
        ini.WriteString("Event", "DBVersion", label);
    }

    TempHome home;
    ScriptedMessages messages;
    std::unique_ptr<TPXAppCfg> appCfg;
    std::unique_ptr<TPXWKCfg> wkCfg;
    std::unique_ptr<TPXWKDaten> data;
};

} // namespace

// ---------------------------------------------------------------- data root

TEST_F(WKDatenTest, FreshProgramFolderBecomesWorkingDataRoot)
{
    EXPECT_TRUE(data->IsDataRoot(home.path()));
    EXPECT_TRUE(QFileInfo(root() + "SILog").isDir());
    EXPECT_TRUE(QFileInfo(root() + "Backup").isDir());
    EXPECT_EQ(data->CheckTemplates(), 0);
    EXPECT_EQ(data->CheckArchiveTemplates(), 0);
    EXPECT_EQ(data->CheckArchive(), 0);
    EXPECT_TRUE(data->CheckArchiveStructure());
    EXPECT_EQ(data->GetMaxWKNumber(), 0);
    EXPECT_TRUE(data->WKFolder.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WKDatenTest, TableListsInFixedOrder)
{
    EXPECT_EQ(data->WKTableNames,
              QStringList({"Teiln", "TeilnZeit", "Adress", "Club", "Kat", "Bahnen", "BahnTeil", "BahnPosten",
                           "FinishLog", "SpKat", "SITeiln", "SITeilnSC6", "SIStation", "SIPunch"}));
    EXPECT_EQ(data->ArchiveTableNames, QStringList({"ArTeiln", "ArAdress", "ArClub", "ArKat", "SILost"}));
    EXPECT_EQ(data->CatType1Names.size(), 10);
    EXPECT_EQ(data->CatType2Names.at(9), "Cat_type2_9");
    EXPECT_EQ(data->GetCatType1Name(0), "Cat_type1_0");
    EXPECT_EQ(data->GetCatType1Name(-1), "");
    EXPECT_EQ(data->GetCatType2Name(10), "");
}

TEST_F(WKDatenTest, FolderNames)
{
    EXPECT_EQ(data->GetWKFolder(0), root());
    EXPECT_EQ(data->GetWKFolder(7), root() + "PXWK0007/");
    EXPECT_EQ(data->GetWKDatabaseName(7), "PXWK0007");
    EXPECT_EQ(data->GetWKDatabaseName(0), "");
    EXPECT_EQ(data->ArchiveFolder, root() + "Archive");
    EXPECT_EQ(data->TemplateFolder, root() + "DB");
    EXPECT_EQ(data->ArchiveTemplateFolder, root() + "DB");
    EXPECT_EQ(data->SILogFolder, root() + "SILog");
    EXPECT_EQ(data->BackupFolder, root() + "Backup");
}

TEST_F(WKDatenTest, CardLogAndBackupNames)
{
    struct Case
    {
        bool remote;
        int wki, number, suffix;
        const char *name;
    };
    const std::vector<Case> cases = {
        {true, 3, 0, 0, "silog0003R.sid"},  {true, 3, 0, 2, "silog00032R.sid"},
        {false, 3, 12, 0, "silog0012.sid"}, {false, 3, 0, 0, "silog0003.sid"},
        {false, 1, 9999, 15, "silog999915.sid"},
    };
    for (const auto &c : cases) {
        appCfg->IsRemote = c.remote;
        appCfg->WKI = c.wki;
        EXPECT_EQ(data->GetSILogFileName(c.number, c.suffix), root() + "SILog/" + c.name) << c.name;
    }
    EXPECT_EQ(TUrWKDaten::GetSILogName(0), "silog.sid");
    EXPECT_EQ(TUrWKDaten::GetSILogName(2), "silog2.sid");

    appCfg->WKI = 42;
    const QString backup = data->GetBackupFolderName();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(root()) + "Backup/WK0042_\\d{8}_\\d{6}$")
                    .match(backup)
                    .hasMatch())
        << backup.toStdString();
}

// ---------------------------------------------------------------- creating and listing

TEST_F(WKDatenTest, CreateCompetitionsAndFindHighest)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(createWK(7, "Sieben"), 0);
    EXPECT_EQ(data->GetMaxWKNumber(), 7);
    EXPECT_TRUE(QFileInfo(wkFolder(7) + "/WK.CFG").isFile());
    EXPECT_EQ(TUrWKDaten::GetWKDBVersion(wkFolder(7)), CurrentDBVersion());
    EXPECT_EQ(data->GetWKName("PXWK0007"), "Sieben");
    EXPECT_EQ(data->GetWKName("PXWK0099"), "Neuer Wettkampf");
    EXPECT_EQ(data->CheckWKFiles(wkFolder(7)), 0);
    // Created, not opened.
    EXPECT_TRUE(data->WKFolder.isEmpty());
}

TEST_F(WKDatenTest, ListWKsSkipsFoldersThatAreNoCompetitions)
{
    ASSERT_EQ(createWK(3, "Drei"), 0);
    ASSERT_EQ(createWK(7, "Sieben"), 0);
    for (const char *name : {"PXWK12", "PXWKABCD", "PXWK00123", "Other"})
        QDir(home.path()).mkdir(name);

    QStringList list;
    data->ListWKs(list, true);
    list.sort();
    EXPECT_EQ(list, QStringList({"    3 Drei", "    7 Sieben"}));
    EXPECT_EQ(data->GetMaxWKNumber(), 7);

    wkCfg->WKNr = 7;
    data->ListWKs(list, false);
    EXPECT_EQ(list, QStringList({"    3 Drei"}));
}

TEST_F(WKDatenTest, FillWKTableSortsByNumber)
{
    ASSERT_EQ(createWK(7, "Sieben"), 0);
    ASSERT_EQ(createWK(3, "Drei"), 0);
    {
        IniFile ini(wkFolder(3) + "/WK.CFG");
        ini.WriteInteger("Event", "StZT1", 360000);
    }
    QDir(home.path()).mkdir("PXWK0005");   // no WK.CFG: not listed

    Table list;
    list.setMemoryTable(TUrWKDaten::WKListDef());
    wkCfg->WKNr = 3;
    data->FillWKTable(list, true);
    ASSERT_EQ(list.recordCount(), 2);
    list.first();
    EXPECT_EQ(list.value("WKNr").toInt(), 3);
    EXPECT_EQ(list.value("Bez").toString(), "Drei");
    EXPECT_EQ(list.value("Nullzeit").toInt(), 360000);
    list.next();
    EXPECT_EQ(list.value("WKNr").toInt(), 7);
    EXPECT_EQ(list.value("Nullzeit").toInt(), 36000001);

    data->FillWKTable(list, false);
    EXPECT_EQ(list.recordCount(), 1);
}

TEST_F(WKDatenTest, CreateRefusesNumbersOutsideOneTo9999)
{
    writeFileBytes(root() + "keep.txt", "data root file");
    for (int nr : {0, -1, 10000}) {
        EXPECT_EQ(createWK(nr), -1) << nr;
    }
    EXPECT_EQ(readFileBytes(root() + "keep.txt"), "data root file");
    EXPECT_TRUE(data->IsDataRoot(home.path()));
    EXPECT_EQ(messages.texts().count("Ordner kann nicht erstellt werden"), 3);
}

TEST_F(WKDatenTest, CreateOnExistingFolderAsksFirst)
{
    ASSERT_EQ(createWK(4), 0);
    writeFileBytes(wkFolder(4) + "/mine.txt", "keep me");

    messages.answer(ModalResult::No);
    EXPECT_EQ(createWK(4), -1);
    EXPECT_EQ(messages.shown.at(0).caption, "Neuen Wettkampf anlegen");
    EXPECT_EQ(messages.texts().last(), "Ordner kann nicht erstellt werden");
    EXPECT_EQ(readFileBytes(wkFolder(4) + "/mine.txt"), "keep me");

    messages.answer(ModalResult::Yes);
    EXPECT_EQ(createWK(4, "Neu"), 0);
    EXPECT_FALSE(QFileInfo::exists(wkFolder(4) + "/mine.txt"));
    EXPECT_EQ(data->GetWKName("PXWK0004"), "Neu");
}

// Two-line messages carry the translator's line-break mark, so each box
// shows two lines and never the mark itself.
TEST_F(WKDatenTest, MessagesOfTwoLinesShowALineBreak)
{
    ASSERT_EQ(createWK(4), 0);
    messages.answer(ModalResult::No);
    EXPECT_EQ(createWK(4), -1);
    ASSERT_EQ(createWK(2), 0);
    setLabel(2, "DBIsam 3");   // before 9.6
    EXPECT_EQ(openWK(2), -1);
    setLabel(2, "V102");       // a later program
    EXPECT_EQ(openWK(2), -1);
    dropTable(data->TemplateFolder, "SIPunch");
    EXPECT_EQ(createWK(5), -1);

    const QStringList expected = {
        "Wettkampfordner existiert bereits.\r\nÜberschreiben?",
        "Wettkämpfe von früheren Versionen als 9.6 werden nicht unterstützt.\r\n"
        "Bitte wenden Sie sich an die Dornwick Hotline.",
        "Die Daten dieses Wettkampfes stammen aus einer neueren Programm-Version.\r\n"
        "Sie können mit dieser Version nicht bearbeitet werden.",
        "Vorlagen-Dateien sind nicht vollständig.\r\nBitte installieren Sie die Vorlagen-Dateien neu.",
    };
    for (const QString &text : expected)
        EXPECT_TRUE(messages.texts().contains(text)) << text.toStdString();
    for (const QString &text : messages.texts())
        EXPECT_FALSE(text.contains("\\n")) << text.toStdString();
}

// ---------------------------------------------------------------- opening

TEST_F(WKDatenTest, OpenCompetitionAndKeepItWhenAnotherFails)
{
    ASSERT_EQ(createWK(3, "Drei"), 0);
    ASSERT_EQ(createWK(7, "Sieben"), 0);
    setLabel(7, "V102");   // refused

    ASSERT_EQ(openWK(3), 0);
    EXPECT_EQ(data->WKFolder, wkFolder(3));
    EXPECT_EQ(data->WKDatabaseName, "PXWK0003");
    EXPECT_EQ(wkCfg->Name, "Drei");

    EXPECT_EQ(openWK(7), -1);
    EXPECT_EQ(data->WKFolder, wkFolder(3));
    EXPECT_EQ(data->WKDatabaseName, "PXWK0003");
    EXPECT_EQ(wkCfg->Name, "Drei");
    EXPECT_EQ(wkCfg->FileName, wkFolder(3) + "/WK.CFG");

    EXPECT_EQ(openWK(5), -1);   // no folder: no message, the caller reports it
    EXPECT_EQ(data->WKFolder, wkFolder(3));
    EXPECT_EQ(wkCfg->Name, "Drei");

    Table teiln;
    teiln.setTableName("Teiln");
    data->SetWKDatabase(teiln);
    EXPECT_EQ(teiln.databaseName(), wkFolder(3));
}

TEST_F(WKDatenTest, SetDatabaseDoesNothingWithoutCompetition)
{
    Table table(QStringLiteral("/elsewhere"), QStringLiteral("Teiln"));
    data->SetWKDatabase(table);
    EXPECT_EQ(table.databaseName(), "/elsewhere");
    data->SetArchiveDatabase(table);
    EXPECT_EQ(table.databaseName(), data->ArchiveFolder);
}

TEST(ClassifyDBVersion, Decisions)
{
    struct Case
    {
        const char *label;
        WKVersionAction action;
    };
    const std::vector<Case> cases = {
        {"V101C", WKVersionAction::Current},     {"V101A", WKVersionAction::Upgrade},
        {"V101", WKVersionAction::Upgrade},      {"V100", WKVersionAction::Upgrade},
        {"V101D", WKVersionAction::Newer},       {"V102", WKVersionAction::Newer},
        {"V1000", WKVersionAction::Newer},       {"V95", WKVersionAction::Paradox},
        {"V98", WKVersionAction::Paradox},       {"", WKVersionAction::Paradox},
        {"V98 DBIsam", WKVersionAction::Upgrade}, {"V96DBIsam", WKVersionAction::Upgrade96},
        {"DBIsam 3", WKVersionAction::TooOld},   {"V95 DBIsam", WKVersionAction::TooOld},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(ClassifyDBVersion(c.label, "V101C")), int(c.action)) << c.label;
}

namespace {
struct VersionCase
{
    const char *label;
    bool remote;
    ModalResult answer;   // None: no question expected
    int result;
    const char *caption;  // of the first box, "" when none
    const char *labelAfter;
};

// Printed into the test's name by the test runner: the case's own data, no raw bytes.
void PrintTo(const VersionCase &c, std::ostream *os) { *os << c.label << (c.remote ? " remote" : ""); }

class OpenVersionTest : public WKDatenTest, public ::testing::WithParamInterface<VersionCase>
{};
} // namespace

TEST_P(OpenVersionTest, DecidesByLabel)
{
    const VersionCase &c = GetParam();
    ASSERT_EQ(createWK(2), 0);
    setLabel(2, c.label);
    if (c.answer != ModalResult::None)
        messages.answer(c.answer);
    appCfg->IsRemote = c.remote;
    appCfg->Dir = home.path();

    EXPECT_EQ(openWK(2), c.result);
    if (*c.caption) {
        ASSERT_FALSE(messages.shown.isEmpty()) << c.label;
    }
    if (!messages.shown.isEmpty()) {
        EXPECT_EQ(messages.shown.first().caption.toStdString(), std::string(c.caption));
    }
    EXPECT_EQ(TUrWKDaten::GetWKDBVersion(wkFolder(2)), c.labelAfter);
    EXPECT_EQ(data->WKFolder, c.result == 0 ? wkFolder(2) : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Labels, OpenVersionTest,
    ::testing::Values(
        VersionCase{"V101C", false, ModalResult::None, 0, "", "V101C"},
        VersionCase{"V101A", false, ModalResult::OK, 0, "Wettkampf aus frueherer Version", "V101C"},
        VersionCase{"V101A", false, ModalResult::Cancel, -1, "Wettkampf aus frueherer Version", "V101A"},
        VersionCase{"V101A", true, ModalResult::None, -1, "Wettkampf aus frueherer Version", "V101A"},
        VersionCase{"V95", false, ModalResult::None, -1, "Daten im alten Paradox-Format (BDE)", "V95"},
        VersionCase{"V101D", false, ModalResult::None, -1, "Wettkampf aus neuerer Version", "V101D"},
        VersionCase{"V102", false, ModalResult::None, -1, "Wettkampf aus neuerer Version", "V102"},
        VersionCase{"DBIsam 3", false, ModalResult::None, -1, "Fehler", "DBIsam 3"}),
    // Label, where the competition lies and the answer given, e.g. "V101A_Remote_None".
    [](const ::testing::TestParamInfo<VersionCase> &info) {
        const VersionCase &c = info.param;
        const char *answer = c.answer == ModalResult::OK       ? "OK"
                             : c.answer == ModalResult::Cancel ? "Cancel"
                                                               : "None";
        return TestParamName(c.label) + (c.remote ? "_Remote_" : "_") + answer;
    });

TEST_F(WKDatenTest, UpgradeFromV96ConfirmsSportIdentSettings)
{
    ASSERT_EQ(createWK(2), 0);
    setLabel(2, "V96DBIsam");
    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(2), 0);
    EXPECT_TRUE(wkCfg->SIOptionsOK);
    EXPECT_EQ(data->OldDataVersion, "V96");
    EXPECT_EQ(TUrWKDaten::GetWKDBVersion(wkFolder(2)), CurrentDBVersion());
}

// ---------------------------------------------------------------- checks and repair

TEST_F(WKDatenTest, MissingTableIsReportedAndRepaired)
{
    ASSERT_EQ(createWK(3), 0);
    dropTable(wkFolder(3), "TeilnZeit");

    EXPECT_EQ(data->CheckWKFiles(wkFolder(3)), 2);
    setLabel(3, "V100");
    EXPECT_EQ(data->CheckWKFiles(wkFolder(3)), 0);
    setLabel(3, CurrentDBVersion());

    messages.shown.clear();
    messages.answer(ModalResult::Cancel);
    EXPECT_EQ(openWK(3), -1);
    EXPECT_TRUE(messages.captions().contains("Wettkampf reparieren"));

    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_TRUE(Database::open(wkFolder(3)).hasTable("TeilnZeit"));
    EXPECT_EQ(data->CheckWKFiles(), 0);
}

// A competition stored by an earlier version under the same data version
// label lacks the field that says where each finish came from: it opens
// without a question, the field added and empty in its records. An earlier
// finish counts as of no known source: one the punches give on the runner's
// course is theirs from the first recalculation on and goes once they no
// longer give one; any other stays, also when it is the time of a control
// that ends another course.
TEST_F(WKDatenTest, ACompetitionOfAnEarlierVersionOpensWithWhereEachFinishCameFrom)
{
    ASSERT_EQ(createWK(4), 0);
    const QString folder = wkFolder(4);
    {
        TableDef earlier = *FindTableDef("Teiln");
        earlier.fields.removeIf([](const FieldDef &f) { return f.name.startsWith("ZielQuelle"); });
        Database &db = Database::open(folder);
        const int locale = std::max(0, db.tableLocale("Teiln"));
        db.dropTable("Teiln");
        db.createTable(earlier, locale);
    }
    // Course 1 runs 31, 32, 100, course 2 ends in 32; mass starts at 0.
    for (const auto &[bahnNr, codes] : {std::pair{1, std::vector{31, 32, 100}}, std::pair{2, std::vector{31, 32}}}) {
        AddRow(folder, "Bahnen", {{"BahnNr", bahnNr}, {"StartZ11", 0}, {"StartTyp1", 0}});
        AddRow(folder, "BahnTeil", {{"BahnNr", bahnNr}, {"TbNr", 1}});
        for (int p = 0; p < int(codes.size()); ++p)
            AddRow(folder, "BahnPosten", {{"BahnNr", bahnNr}, {"TbNr", 1}, {"PNr", p + 1}, {"CodeNr", codes[size_t(p)]}});
        AddRow(folder, "Kat", {{"KatNr", bahnNr}, {"KatKurz", QString("K%1").arg(bahnNr)}, {"BahnNr1", bahnNr}});
    }
    // Runner 1's card gave his finish; runner 2's was typed as the time of
    // his last control, when the finish unit missed him.
    AddRow(folder, "Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"Name", "Karte"}, {"Start1", 0}, {"Ziel1", 18000}, {"Zeit1", 18000}});
    AddRow(folder, "TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 31}, {"Zeit1", 5000}, {"CodeNr2", 32}, {"Zeit2", 9000},
                                 {"CodeNr3", 100}, {"Zeit3", 18000}});
    AddRow(folder, "Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"Name", "Hand"}, {"Start1", 0}, {"Ziel1", 9500}, {"Zeit1", 9500}});
    AddRow(folder, "TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 31}, {"Zeit1", 5000}, {"CodeNr2", 32}, {"Zeit2", 9500}});
    Database::release(folder);

    messages.shown.clear();
    ASSERT_EQ(openWK(4), 0);
    EXPECT_FALSE(messages.captions().contains("Wettkampf reparieren"));
    EXPECT_FALSE(messages.captions().contains("Wettkampf aus frueherer Version"));
    const TableDef now = Database::open(folder).tableDef("Teiln");
    ASSERT_NE(now.findField("ZielQuelle1"), nullptr);
    const auto finishOf = [&](int id) { return RowValue(folder, "Teiln", "IdNr", id, "Ziel1").toInt(); };
    EXPECT_EQ(RowValue(folder, "Teiln", "IdNr", 1, "Name").toString(), "Karte");

    EXPECT_EQ(data->RecalcTimes(1), 0);
    EXPECT_EQ(finishOf(1), 18000);
    EXPECT_EQ(finishOf(2), 9500);
    // Course 1 ends in another control now.
    ASSERT_TRUE(SetRowValues(folder, "BahnPosten", "CodeNr", 100, {{"CodeNr", 101}}));
    EXPECT_EQ(data->RecalcTimes(1), 1);
    EXPECT_EQ(finishOf(1), WKZeitNone);
    EXPECT_EQ(finishOf(2), 9500);

    // Opened again, nothing is added twice.
    ASSERT_EQ(openWK(4), 0);
    EXPECT_EQ(Database::open(folder).tableDef("Teiln"), now);
}

TEST_F(WKDatenTest, CheckWKTablesNamesFirstTableInUse)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_EQ(data->CheckWKTables(), 0);

    Table adress(data->WKFolder, "Adress");
    adress.open();
    EXPECT_EQ(data->CheckWKTables(), 3);
    EXPECT_EQ(data->CheckWKTables(wkFolder(3) + "/"), 3);
    adress.close();
    EXPECT_EQ(data->CheckWKTables(), 0);
}

TEST_F(WKDatenTest, ArchiveChecks)
{
    EXPECT_EQ(data->CheckArchive(root() + "Nowhere"), -1);

    dropTable(data->ArchiveFolder, "ArKat");
    EXPECT_EQ(data->CheckArchive(), 4);
    writeFileBytes(data->ArchiveFolder + "/ArKat.DB", "old format");
    EXPECT_EQ(data->CheckArchive(), -10);
}

TEST_F(WKDatenTest, DamagedArchiveIsUpgradedWhenOpening)
{
    ASSERT_EQ(createWK(3), 0);
    dropTable(data->ArchiveFolder, "ArClub");

    messages.answer(ModalResult::Cancel);
    EXPECT_EQ(openWK(3), -1);
    EXPECT_TRUE(messages.captions().contains("Archiv-Datenbank fehlerhaft"));

    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_EQ(data->CheckArchive(), 0);
    EXPECT_TRUE(data->CheckArchiveStructure());
}

TEST_F(WKDatenTest, RepairAndLocaleChangeKeepCompetitionUsable)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_EQ(data->RepairWKTables(), 0);
    EXPECT_EQ(data->RepairArchiveTables(), 0);
    EXPECT_EQ(data->ChangeWKLocale(), 0);
    EXPECT_EQ(data->CheckWKTables(), 0);
    EXPECT_EQ(data->CheckWKFiles(), 0);
}

TEST_F(WKDatenTest, DamagedIndexIsFoundWhenOpeningAfterAnUncleanEndAndRepaired)
{
    ASSERT_EQ(createWK(3), 0);
    fillTeiln(wkFolder(3), 300);
    spoilPage(wkFolder(3), scalar(wkFolder(3), "SELECT rootpage FROM sqlite_master WHERE name = 'Teiln$Name'"));
    leaveUseMark(wkFolder(3));

    messages.shown.clear();
    messages.answer(ModalResult::Cancel);
    EXPECT_EQ(openWK(3), -1);
    EXPECT_TRUE(messages.captions().contains("Wettkampf reparieren"));

    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_TRUE(Database::open(wkFolder(3)).checkIntegrity());
    Table t(wkFolder(3), "Teiln");
    t.setIndexName("Name");
    t.open();
    EXPECT_EQ(t.recordCount(), 300);
    t.first();
    t.edit();
    t.setValue("Name", "Neu");
    EXPECT_NO_THROW(t.post());
    t.close();
    // Sound now: the repair has nothing to do and says nothing.
    messages.shown.clear();
    EXPECT_EQ(data->RepairWKTables(), 0);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Opening reads only the pages it needs; every page is read (and a damaged
// index found) only when there is a reason to doubt the file, and once it
// checked whole the next opening has none.
TEST_F(WKDatenTest, OpeningChecksEveryPageOnlyWhenThereIsAReason)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> reason;
        bool checked;
    };
    const std::vector<Case> cases = {
        {"closed normally", [](const QString &) {}, false},
        {"the program before ended without closing", [](const QString &f) { leaveUseMark(f); }, true},
        {"restored or copied", [](const QString &f) { Database::requestFullCheck(f); }, true},
    };
    int nr = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(createWK(++nr), 0);
        fillTeiln(wkFolder(nr), 300);
        spoilPage(wkFolder(nr), scalar(wkFolder(nr), "SELECT rootpage FROM sqlite_master WHERE name = 'Teiln$Name'"));
        c.reason(wkFolder(nr));
        messages.shown.clear();
        messages.answer(ModalResult::Cancel);
        EXPECT_EQ(openWK(nr), c.checked ? -1 : 0);
        EXPECT_EQ(messages.captions().contains("Wettkampf reparieren"), c.checked);
    }

    // Sound files: checked once, then opened without a check.
    ASSERT_EQ(createWK(9), 0);
    leaveUseMark(wkFolder(9));
    ASSERT_EQ(openWK(9), 0);
    EXPECT_FALSE(Database::open(wkFolder(9)).wantsFullCheck());
    Database::requestFullCheck(wkFolder(9));
    Database::closeAll(wkFolder(9));
    ASSERT_EQ(openWK(9), 0);
    Database::closeAll(wkFolder(9));
    EXPECT_FALSE(Database::open(wkFolder(9)).wantsFullCheck());
}

TEST_F(WKDatenTest, RepairNamesTheTableWithLostRecords)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(openWK(3), 0);
    fillTeiln(wkFolder(3), 300);
    const qint64 leaf = scalar(wkFolder(3), "SELECT pageno FROM dbstat WHERE name = 'Teiln' AND pagetype = 'leaf' "
                                            "ORDER BY pageno LIMIT 1 OFFSET 1");
    if (leaf < 0)
        GTEST_SKIP() << "engine built without the page statistics table";
    spoilPage(wkFolder(3), leaf);

    // An upgrade of the damaged file fails and leaves no empty copy behind.
    EXPECT_FALSE(data->UpgradeWK());
    EXPECT_EQ(QDir(wkFolder(3)).entryList({"*.before-upgrade", "*.failed-upgrade"}, QDir::Files), QStringList());

    messages.shown.clear();
    EXPECT_EQ(data->RepairWKTables(), 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.contains("Teiln")) << messages.shown.first().text.toStdString();
    EXPECT_TRUE(Database::open(wkFolder(3)).checkIntegrity());
    const qint64 left = scalar(wkFolder(3), "SELECT count(*) FROM Teiln");
    EXPECT_GT(left, 200);
    EXPECT_LT(left, 300);
    EXPECT_TRUE(data->UpgradeWK());
}

// The file's catalogue of table definitions and a page of participants
// lost together: the repair writes the catalogue anew from the program's
// own definitions, saves every readable participant, and the competition
// opens again, now and later.
TEST_F(WKDatenTest, RepairRebuildsLostTableDefinitionsAndTheCompetitionOpensAgain)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(openWK(3), 0);
    fillTeiln(wkFolder(3), 500);
    const QList<qint64> catalogue = pagesOf(wkFolder(3), "_pxtables");
    const QList<qint64> teiln = pagesOf(wkFolder(3), "Teiln");
    if (catalogue.isEmpty() || teiln.size() < 4)
        GTEST_SKIP() << "engine built without the page statistics table";
    // Every page of the catalogue but its first, and one in the middle of the participants.
    for (qint64 page : catalogue.size() > 1 ? catalogue.mid(1) : catalogue)
        spoilPage(wkFolder(3), page, true);
    spoilPage(wkFolder(3), teiln.at(teiln.size() / 2), true);

    messages.shown.clear();
    EXPECT_EQ(data->RepairWKTables(), 0);
    EXPECT_TRUE(messages.texts().join('\n').contains("Teiln")) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(messages.texts().join('\n').contains("_pxtables"));
    Database &db = Database::open(wkFolder(3));
    EXPECT_TRUE(db.checkIntegrity());
    for (const QString &name : data->WKTableNames) {
        EXPECT_TRUE(db.hasTable(name)) << name.toStdString();
        if (const TableDef *def = FindTableDef(name)) {
            EXPECT_EQ(db.tableDef(name).fields, def->fields) << name.toStdString();
        }
    }
    const qint64 left = scalar(wkFolder(3), "SELECT count(*) FROM Teiln");
    EXPECT_GT(left, 400);
    EXPECT_LT(left, 500);
    EXPECT_TRUE(data->UpgradeWK());

    // Opened afresh, twice: no question, every participant saved still there.
    for (int round = 0; round < 2; ++round) {
        Database::closeAll(wkFolder(3));
        messages.shown.clear();
        ASSERT_EQ(openWK(3), 0) << messages.texts().join('\n').toStdString();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
        Table t(wkFolder(3), "Teiln");
        t.setIndexName("Name");
        t.open();
        EXPECT_EQ(t.recordCount(), left);
    }
}

// A file whose pages are sound but whose catalogue lacks a table that still
// holds its records (left so by a repair of an earlier version): opening
// asks, mends the catalogue and keeps the records.
TEST_F(WKDatenTest, TableMissingFromTheCatalogueIsMendedWhenOpening)
{
    ASSERT_EQ(createWK(3), 0);
    fillTeiln(wkFolder(3), 50);
    Database::closeAll(wkFolder(3));
    {
        sqlite3 *db = Database::open(wkFolder(3)).handle();
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM _pxtables WHERE name IN ('Teiln', 'Club')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    Database::closeAll(wkFolder(3));
    EXPECT_EQ(data->CheckWKFiles(wkFolder(3)), 1);

    messages.shown.clear();
    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(3), 0) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.captions().contains("Wettkampf reparieren"));
    EXPECT_EQ(data->CheckWKFiles(), 0);
    EXPECT_EQ(scalar(wkFolder(3), "SELECT count(*) FROM Teiln"), 50);
    EXPECT_EQ(Database::open(wkFolder(3)).tableDef("Club").fields, FindTableDef("Club")->fields);
}

TEST_F(WKDatenTest, DamagedFileIsReportedAsDamagedNeverAsMissing)
{
    ASSERT_EQ(createWK(3), 0);
    spoilPage(wkFolder(3), 1);

    messages.shown.clear();
    EXPECT_NE(data->CheckWKFiles(wkFolder(3)), 0);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_FALSE(messages.shown.first().text.contains("nicht gefunden")) << messages.shown.first().text.toStdString();
    EXPECT_TRUE(messages.shown.first().text.contains("korrupt")) << messages.shown.first().text.toStdString();

    // Opening it warns before anything else happens, and a file that
    // cannot be mended is not opened.
    messages.shown.clear();
    messages.answer(ModalResult::OK);
    EXPECT_EQ(openWK(3), -1);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.first().caption, "Wettkampf reparieren");
    EXPECT_TRUE(messages.texts().join('\n').contains("beschädigt"));
}

// ---------------------------------------------------------------- network and client/server

// A network folder or a database server away at the start: the start says
// so in a box that waits for it by itself, and offers to work locally for
// this run only or to end. Whatever the answer, the INI file keeps the
// stored mode and the last competition for the next start, and a local run
// opens no local competition of the server's number.
TEST(WKDatenStartTest, DataAwayAtTheStartAreWaitedForOrLeftForThisRunOnly)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    enum class Away { Folder, Server };
    enum class Answer { Local, End, Wait };
    const struct
    {
        const char *what;
        Away away;
        QString servername;
        Answer answer;
    } cases[] = {
        {"folder away, local", Away::Folder, {}, Answer::Local},
        {"folder away, end", Away::Folder, {}, Answer::End},
        {"folder away, there again while the box waits", Away::Folder, {}, Answer::Wait},
        {"nobody listening, local", Away::Server, QString("127.0.0.1:%1").arg(closedPort), Answer::Local},
        {"nobody listening, end", Away::Server, QString("127.0.0.1:%1").arg(closedPort), Answer::End},
        {"never answers, local", Away::Server, QString("127.0.0.1:%1").arg(silent.serverPort()), Answer::Local},
        {"no server named", Away::Server, QString(), Answer::Local},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        ScriptedMessages messages;
        QDir(home.path()).mkpath("PXWK0002");
        QDir(home.path()).mkpath("PXWK0009");
        const QString share = home.path() + "/share";
        const QByteArray ini = c.away == Away::Folder
                                   ? "[General]\r\nWKI=2\r\n[Remote]\r\nIsRemote=1\r\nDir=" + share.toUtf8() + "\r\n"
                                   : "[General]\r\nWKI=2\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\n"
                                     "Servername=" + c.servername.toUtf8() + "\r\nDir=" + share.toUtf8() + "\r\n";
        writeFileBytes(home.file("Pendrix.ini"), ini);
        TPXAppCfg appCfg;
        TPXWKCfg wkCfg;
        ASSERT_TRUE(appCfg.IsRemote);
        if (c.answer == Answer::Local)
            messages.answer(ModalResult::Ignore);
        else if (c.answer == Answer::End)
            messages.answer(ModalResult::Cancel);
        else
            messages.onShow = [share](const MessageBoxRequest &) {
                QTimer::singleShot(600, [share] { QDir().mkpath(share); });
            };

        std::unique_ptr<TPXWKDaten> data;
        bool ended = false;
        try {
            data = TPXWKDaten::Create(appCfg, wkCfg);
        } catch (const SilentAbort &) {
            ended = true;
        }
        if (c.servername.isEmpty() && c.away == Away::Server) {
            // Nothing to wait for: said, and local for this run.
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_TRUE(messages.texts()[0].contains("kein Server eingestellt"));
        } else {
            ASSERT_EQ(messages.shown.size(), 1);
            const MessageBoxRequest &box = messages.shown[0];
            EXPECT_TRUE(box.text.contains(c.away == Away::Folder ? "Der Netzwerk-Ordner " + QDir::toNativeSeparators(share)
                                                                          + " wurde nicht gefunden."
                                                                    : "Der Datenbank-Server " + c.servername
                                                                          + " antwortet nicht."))
                << box.text.toStdString();
            EXPECT_TRUE(box.text.contains("versucht es alle 2 Sekunden von selbst wieder"));
            EXPECT_EQ(box.buttons, QList<ModalResult>({ModalResult::Ignore, ModalResult::Cancel}));
            EXPECT_EQ(box.buttonTexts, QStringList({"&Lokal arbeiten (nur diesmal)", "&Beenden"}));
        }
        EXPECT_EQ(ended, c.answer == Answer::End);
        if (c.answer == Answer::Local) {
            ASSERT_TRUE(data);
            EXPECT_FALSE(appCfg.IsRemote);
            EXPECT_TRUE(appCfg.LocalThisRun());
            EXPECT_EQ(appCfg.WKI, 0) << "no local competition of the server's number";
            EXPECT_EQ(data->ArchiveFolder, home.path() + "/Archive");
            EXPECT_FALSE(data->IsClientServer());
            EXPECT_FALSE(Database::server().enabled());
            // What the run saves keeps the stored choice for the next start.
            appCfg.SetLastWK(9);
            appCfg.Save();
            const IniFile saved(home.file("Pendrix.ini"));
            EXPECT_TRUE(saved.ReadBool("Remote", "IsRemote", false));
            EXPECT_EQ(saved.ReadInteger("General", "WKI", 0), 2);
        } else if (c.answer == Answer::Wait) {
            ASSERT_TRUE(data);
            EXPECT_TRUE(appCfg.IsRemote);
            EXPECT_FALSE(appCfg.LocalThisRun());
            EXPECT_EQ(appCfg.WKI, 2);
            EXPECT_EQ(data->ArchiveFolder, share + "/Archive");
            EXPECT_EQ(readFileBytes(home.file("Pendrix.ini")), ini);
        } else {
            EXPECT_EQ(readFileBytes(home.file("Pendrix.ini")), ini);
        }
        Database::setServer({});
    }
}

// With the server reachable, the template database and the archive are the
// server's "DB" and "Archive", created there on the first start.
TEST(WKDatenStartTest, ClientServerModeRunsOnTheServer)
{
    const QString address = TestServerAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no test server (run through ctest)";
    ServerNamesTurn turn;
    TempHome home;
    ScriptedMessages messages;
    TPXAppCfg appCfg;
    TPXWKCfg wkCfg;
    appCfg.IsRemote = true;
    appCfg.IsClientServer = true;
    appCfg.Servername = address;
    appCfg.ServerUser = "pendrix";
    appCfg.Dir = home.path() + "/server";
    QDir(home.path()).mkpath("server");

    auto data = TPXWKDaten::Create(appCfg, wkCfg);
    EXPECT_TRUE(appCfg.IsRemote);
    EXPECT_FALSE(appCfg.LocalThisRun());
    ASSERT_TRUE(data->IsClientServer());
    EXPECT_EQ(data->TemplateDatabase(), "DB");
    EXPECT_EQ(data->ArchiveDatabase(), "Archive");
    EXPECT_TRUE(Database::exists("DB"));
    EXPECT_TRUE(Database::exists("Archive"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/server/DB"));
    EXPECT_TRUE(Database::open("DB").hasTable(CompetitionTableDefs().first().name));
    Database::dropServerDatabase("DB");
    Database::dropServerDatabase("Archive");
    Database::setServer({});
}

TEST(WKDatenStartTest, NetworkFolderIsTheDataRoot)
{
    TempHome home;
    ScriptedMessages messages;
    TPXAppCfg appCfg;
    TPXWKCfg wkCfg;
    const QString share = home.path() + "/share";
    QDir().mkpath(share);
    appCfg.IsRemote = true;
    appCfg.Dir = share;

    auto data = TPXWKDaten::Create(appCfg, wkCfg);
    EXPECT_TRUE(appCfg.IsRemote);
    EXPECT_FALSE(appCfg.LocalThisRun());
    EXPECT_TRUE(data->IsDataRoot(share));
    EXPECT_EQ(data->GetWKFolder(1), share + "/PXWK0001/");
    // The card log and back-ups stay in the program folder.
    EXPECT_EQ(data->SILogFolder, home.path() + "/SILog");
}

// The network folder as the settings give it: none (the key missing, empty
// or blank) means the program's data folder; a relative name lies below the
// data folder, never below the folder the program was started from; a folder
// the user chose is taken as it stands. Competition folders are made there
// and nowhere else.
TEST(WKDatenStartTest, CompetitionFoldersLieInTheDataFolderOrTheChosenOne)
{
    struct Case
    {
        const char *what;
        std::optional<QString> dir; // with "~" for the program folder; none: not in the settings
        QString root;               // below the program folder
        bool remote;                // still network mode after the start (else local for this run)
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "", true},
        {"empty", QString(), "", true},
        {"blank", QString("   "), "", true},
        {"relative", QString("Netz"), "Netz/", true},
        {"relative, not there", QString("Fehlt"), "", false},
        {"chosen", QString("~/share"), "share/", true},
        {"chosen with separator", QString("~/share/"), "share/", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        ScriptedMessages messages;
        QDir(home.path()).mkpath("Netz");
        QDir(home.path()).mkpath("share");
        {
            IniFile ini(AppIniName());
            ini.WriteBool("Remote", "IsRemote", true);
        }
        TPXAppCfg appCfg;
        ASSERT_TRUE(appCfg.IsRemote);
        if (c.dir)
            appCfg.Dir = QString(*c.dir).replace('~', home.path());
        TPXWKCfg wkCfg;
        if (!c.remote)
            messages.answer(ModalResult::Ignore); // "Lokal arbeiten (nur diesmal)"
        auto data = TPXWKDaten::Create(appCfg, wkCfg);
        EXPECT_EQ(appCfg.IsRemote, c.remote);
        const QString root = home.path() + '/' + c.root;
        EXPECT_EQ(data->DataRoot().toStdString(), root.toStdString());
        if (data->DataRoot() != root)
            continue;
        EXPECT_EQ(data->GetWKFolder(1).toStdString(), (root + "PXWK0001/").toStdString());
        EXPECT_TRUE(data->IsDataRoot(root));
        wkCfg.SetDefaults();
        wkCfg.WKNr = 1;
        wkCfg.Name = QStringLiteral("Lauf");
        ASSERT_EQ(data->CreateWK(wkCfg), 0);
        EXPECT_TRUE(QFileInfo(root + "PXWK0001/WK.CFG").isFile());
        EXPECT_TRUE(Database::exists(root + "PXWK0001"));
        Database::closeAll(root + "PXWK0001");
    }
}

// ---------------------------------------------------------------- client/server mode

namespace {

// The data object in client/server mode on the test server: the templates,
// the archive and every competition's tables are server databases, the
// competition folders hold the settings files only.
class ServerWKDatenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString address = TestServerAddress();
        if (address.isEmpty())
            GTEST_SKIP() << "no test server (run through ctest)";
        turn = std::make_unique<ServerNamesTurn>();
        appCfg.IsRemote = true;
        appCfg.IsClientServer = true;
        appCfg.Servername = address;
        appCfg.ServerUser = "pendrix";
        appCfg.Dir = home.path() + "/server";
        QDir(home.path()).mkpath("server");
        data = TPXWKDaten::Create(appCfg, wkCfg);
        ASSERT_TRUE(data->IsClientServer());
    }
    void TearDown() override
    {
        if (!turn)
            return;
        data.reset();
        for (const char *name : {"DB", "Archive", "PXWK0001", "PXWK0002", "PXWK0003"})
            Database::dropServerDatabase(name);
        Database::setServer({});
    }

    QString wkFolder(int nr) const { return home.path() + QStringLiteral("/server/PXWK%1").arg(nr, 4, 10, QLatin1Char('0')); }
    int createWK(int nr)
    {
        wkCfg.SetDefaults();
        wkCfg.WKNr = nr;
        wkCfg.Name = QStringLiteral("Lauf %1").arg(nr);
        return data->CreateWK(wkCfg);
    }
    int openWK(int nr)
    {
        wkCfg.WKNr = nr;
        return data->OpenWK();
    }
    static void addRunner(const QString &database, int id, const QString &name)
    {
        Table t(database, "Teiln");
        t.open();
        t.append();
        t.setValue("IdNr", id);
        t.setValue("Name", name);
        t.post();
    }
    static QStringList runners(const QString &database)
    {
        Table t(database, "Teiln");
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.fieldByName("Name").asString();
        return names;
    }

    std::unique_ptr<ServerNamesTurn> turn;
    TempHome home;
    ScriptedMessages messages;
    TPXAppCfg appCfg;
    TPXWKCfg wkCfg;
    std::unique_ptr<TPXWKDaten> data;
};

} // namespace

TEST_F(ServerWKDatenTest, CompetitionIsCreatedOpenedAndCheckedOnTheServer)
{
    ASSERT_EQ(createWK(3), 0);
    EXPECT_TRUE(QFileInfo(wkFolder(3) + "/WK.CFG").isFile());
    EXPECT_FALSE(Database::exists(wkFolder(3)));
    ASSERT_TRUE(Database::exists("PXWK0003"));
    for (const TableDef &def : CompetitionTableDefs())
        EXPECT_TRUE(Database::open("PXWK0003").hasTable(def.name)) << def.name.toStdString();

    ASSERT_EQ(openWK(3), 0);
    EXPECT_EQ(data->WKDatabaseName, "PXWK0003");
    EXPECT_EQ(data->CheckWKFiles(), 0);
    EXPECT_EQ(data->CheckWKTables(), 0);
    Table teiln;
    data->SetWKDatabase(teiln);
    EXPECT_EQ(teiln.databaseName(), "PXWK0003");
    {
        Table adress("PXWK0003", "Adress");
        adress.open();
        EXPECT_NE(data->CheckWKTables(), 0);
    }
    EXPECT_EQ(data->CheckWKTables(), 0);

    // Created again over the old one: asked first, and the old records are gone.
    addRunner("PXWK0003", 1, "Alt");
    messages.answer(ModalResult::Yes);
    ASSERT_EQ(createWK(3), 0);
    EXPECT_EQ(runners("PXWK0003"), QStringList());

    // Deleted: the folder and the server database.
    EXPECT_EQ(DeleteWKFolder(data->DataRoot(), wkFolder(3), "PXWK0003"), DeleteStatus::Deleted);
    EXPECT_FALSE(QFileInfo::exists(wkFolder(3)));
    EXPECT_FALSE(Database::exists("PXWK0003"));
}

// A workstation of the network does not convert older data by itself: it
// says so and leaves the competition as it is. The conversion itself works
// on the server database and keeps the records.
TEST_F(ServerWKDatenTest, OlderCompetitionIsUpgradedOnTheServer)
{
    ASSERT_EQ(createWK(2), 0);
    addRunner("PXWK0002", 1, "Läuferin");
    // The settings are the server's: the label is stored there.
    wkCfg.DBVersion = "V101A";
    wkCfg.Save();
    EXPECT_EQ(openWK(2), -1);
    EXPECT_TRUE(messages.captions().contains("Wettkampf aus frueherer Version"));
    EXPECT_EQ(TUrWKDaten::GetWKDBVersion(wkFolder(2)), "V101A");

    wkCfg.SetFileFolder(wkFolder(2));
    wkCfg.ServerDatabase = "PXWK0002";
    wkCfg.Load();
    wkCfg.DBVersion = CurrentDBVersion();
    wkCfg.Save();
    ASSERT_EQ(openWK(2), 0);
    Database::open("PXWK0002").dropTable("SITeilnSC6");
    EXPECT_TRUE(data->UpgradeWK());
    EXPECT_TRUE(Database::open("PXWK0002").hasTable("SITeilnSC6"));
    EXPECT_EQ(runners("PXWK0002"), QStringList({"Läuferin"}));
    EXPECT_EQ(data->CheckWKFiles(), 0);
    EXPECT_FALSE(Database::exists(wkFolder(2)));
}

// A competition an earlier version stored on the server lacks the field that
// says where each finish came from: it opens with the field added, its
// records and finishes as they were.
TEST_F(ServerWKDatenTest, ACompetitionOfAnEarlierVersionOpensWithWhereEachFinishCameFrom)
{
    ASSERT_EQ(createWK(2), 0);
    {
        TableDef earlier = *FindTableDef("Teiln");
        earlier.fields.removeIf([](const FieldDef &f) { return f.name.startsWith("ZielQuelle"); });
        Database &db = Database::open("PXWK0002");
        const int locale = std::max(0, db.tableLocale("Teiln"));
        db.dropTable("Teiln");
        db.createTable(earlier, locale);
    }
    AddRow("PXWK0002", "Teiln", {{"IdNr", 1}, {"Name", "Früher"}, {"Ziel1", 9500}});
    ASSERT_EQ(openWK(2), 0);
    EXPECT_FALSE(messages.captions().contains("Wettkampf reparieren"));
    ASSERT_NE(Database::open("PXWK0002").tableDef("Teiln").findField("ZielQuelle1"), nullptr);
    EXPECT_EQ(runners("PXWK0002"), QStringList({"Früher"}));
    EXPECT_EQ(RowValue("PXWK0002", "Teiln", "IdNr", 1, "Ziel1").toInt(), 9500);
    EXPECT_EQ(RowValue("PXWK0002", "Teiln", "IdNr", 1, "ZielQuelle1").toInt(), 0);
}

TEST_F(ServerWKDatenTest, MissingTableIsRepairedOnTheServer)
{
    ASSERT_EQ(createWK(3), 0);
    addRunner("PXWK0003", 1, "Bleibt");
    Database::open("PXWK0003").dropTable("TeilnZeit");

    messages.answer(ModalResult::Cancel);
    EXPECT_EQ(openWK(3), -1);
    EXPECT_TRUE(messages.captions().contains("Wettkampf reparieren"));

    messages.answer(ModalResult::OK);
    ASSERT_EQ(openWK(3), 0);
    EXPECT_TRUE(Database::open("PXWK0003").hasTable("TeilnZeit"));
    EXPECT_EQ(data->CheckWKFiles(), 0);
    EXPECT_EQ(data->RepairWKTables(), 0);
    EXPECT_EQ(data->RepairArchiveTables(), 0);
    EXPECT_EQ(data->ChangeWKLocale(), 0);
    EXPECT_EQ(data->CheckWKTables(), 0);
    EXPECT_EQ(runners("PXWK0003"), QStringList({"Bleibt"}));
}

// A back-up taken from the server is the same folder a local one is; restored,
// it replaces the competition's tables on the server and its settings files in
// the folder, and the folder still holds no database of its own.
TEST_F(ServerWKDatenTest, BackUpAndRestoreThroughTheServer)
{
    ASSERT_EQ(createWK(3), 0);
    ASSERT_EQ(openWK(3), 0);
    addRunner("PXWK0003", 1, "Vorher");
    const QString cardLog = data->GetSILogFileName(0, 0);
    writeFileBytes(cardLog, "log before");

    QTemporaryDir backup;
    ASSERT_TRUE(BackupWKFolder(wkFolder(3), cardLog, backup.path(), [] {}, "PXWK0003").complete);
    EXPECT_TRUE(QFileInfo(backup.path() + "/WK.CFG").isFile());
    EXPECT_EQ(runners(backup.path()), QStringList({"Vorher"}));
    EXPECT_EQ(readFileBytes(backup.path() + "/" + BackupCardLogName()), "log before");
    Database::closeAll(backup.path());

    addRunner("PXWK0003", 2, "Nachher");
    IniFile(wkFolder(3) + "/WK.CFG").WriteString("Event", "Name", "Geändert");
    writeFileBytes(cardLog, "log after");

    const RestoreResult result = RestoreWKFolder(backup.path(), wkFolder(3), cardLog, [] {}, "PXWK0003");
    ASSERT_EQ(result.status, RestoreStatus::Done) << result.detail.toStdString();
    EXPECT_EQ(runners("PXWK0003"), QStringList({"Vorher"}));
    EXPECT_EQ(IniFile(wkFolder(3) + "/WK.CFG").ReadString("Event", "Name", ""), "Lauf 3");
    EXPECT_FALSE(QFileInfo::exists(wkFolder(3) + "/" + Database::fileName()));
    EXPECT_EQ(readFileBytes(cardLog), "log before");
    EXPECT_EQ(openWK(3), 0);
    EXPECT_EQ(data->CheckWKFiles(), 0);

    // A folder without a database restores nothing and changes nothing.
    QTemporaryDir empty;
    writeFileBytes(empty.path() + "/WK.CFG", "");
    EXPECT_EQ(RestoreWKFolder(empty.path(), wkFolder(3), cardLog, [] {}, "PXWK0003").status, RestoreStatus::NoDatabase);
    EXPECT_EQ(runners("PXWK0003"), QStringList({"Vorher"}));
}

namespace {

// A second workstation of the same server: a program folder of its own,
// nothing in it but the [Remote] settings.
struct Workstation
{
    explicit Workstation(const QString &folder)
    {
        const QString address = TestServerAddress();
        appCfg.IsRemote = true;
        appCfg.IsClientServer = true;
        appCfg.Servername = address;
        appCfg.ServerUser = "pendrix";
        appCfg.Dir = folder;
        QDir().mkpath(folder);
        data = TPXWKDaten::Create(appCfg, wkCfg);
    }
    int open(int nr)
    {
        wkCfg.WKNr = nr;
        return data->OpenWK();
    }
    TPXAppCfg appCfg;
    TPXWKCfg wkCfg;
    std::unique_ptr<TPXWKDaten> data;
};

QByteArray serverSettingsOf(const QString &database)
{
    return Database::open(database).storedFiles().files.value(WKCfgFileName());
}

} // namespace

// Two workstations, each with a program folder of its own, on one server:
// what one makes, the other lists and opens; a setting one stores, the other
// reads at its next look; stored by both at once, the later is refused and
// reads the earlier's, never writing over it.
TEST_F(ServerWKDatenTest, TwoWorkstationsShareCompetitionsAndTheirSettings)
{
    Workstation b(home.path() + "/b");
    ASSERT_TRUE(b.data->IsClientServer());
    EXPECT_EQ(b.data->GetMaxWKNumber(), 0);

    ASSERT_EQ(createWK(1), 0);
    ASSERT_EQ(openWK(1), 0);
    addRunner("PXWK0001", 1, "Anna");
    // The server keeps the settings as the file holds them.
    EXPECT_EQ(serverSettingsOf("PXWK0001"), readFileBytes(wkFolder(1) + "/WK.CFG"));

    QStringList listed;
    b.data->ListWKs(listed, true);
    EXPECT_EQ(listed, QStringList{"    1 Lauf 1"});
    EXPECT_EQ(b.data->GetMaxWKNumber(), 1);
    ASSERT_EQ(b.open(1), 0);
    EXPECT_EQ(b.wkCfg.Name, "Lauf 1");
    EXPECT_EQ(b.data->WKDatabaseName, "PXWK0001");
    EXPECT_EQ(runners(b.data->WKDatabase()), QStringList{"Anna"});
    EXPECT_EQ(readFileBytes(home.path() + "/b/PXWK0001/WK.CFG"), readFileBytes(wkFolder(1) + "/WK.CFG"));

    // A changes the zero time; B reads it at its next look.
    EXPECT_FALSE(b.wkCfg.ChangedOnServer());
    wkCfg.StZT[1] = 9 * 3600 * 100;
    wkCfg.Save();
    EXPECT_NE(b.wkCfg.ZeroTime(), wkCfg.ZeroTime());
    EXPECT_TRUE(b.wkCfg.ChangedOnServer());
    EXPECT_FALSE(wkCfg.ChangedOnServer());
    b.wkCfg.Load();
    EXPECT_EQ(b.wkCfg.ZeroTime(), 9 * 3600 * 100);
    EXPECT_FALSE(b.wkCfg.ChangedOnServer());

    // Both read the same settings, both change them: the later is refused
    // and reads again.
    wkCfg.Load();
    b.wkCfg.Load();
    wkCfg.Name = "Stadtlauf";
    wkCfg.Save();
    b.wkCfg.StZT[1] = 10 * 3600 * 100;
    EXPECT_THROW(b.wkCfg.Save(), WKCfgChangedMeanwhile);
    EXPECT_EQ(b.wkCfg.Name, "Stadtlauf");
    EXPECT_EQ(b.wkCfg.ZeroTime(), 9 * 3600 * 100);
    EXPECT_EQ(IniFile(wkFolder(1) + "/WK.CFG").ReadInteger("Event", "StZT1", 0), 9 * 3600 * 100);
    wkCfg.Load();
    EXPECT_EQ(wkCfg.ZeroTime(), 9 * 3600 * 100);
    // Having read again, B stores.
    b.wkCfg.StZT[1] = 10 * 3600 * 100;
    b.wkCfg.Save();
    wkCfg.Load();
    EXPECT_EQ(wkCfg.ZeroTime(), 10 * 3600 * 100);
    EXPECT_EQ(wkCfg.Name, "Stadtlauf");

    // Deleted on one, gone from the other's list.
    ASSERT_EQ(createWK(2), 0);
    b.data->ListWKs(listed, true);
    EXPECT_EQ(listed, QStringList({"    1 Stadtlauf", "    2 Lauf 2"}));
    EXPECT_EQ(DeleteWKFolder(b.data->DataRoot(), b.data->GetWKFolder(2), "PXWK0002"), DeleteStatus::Deleted);
    data->ListWKs(listed, true);
    EXPECT_EQ(listed, QStringList{"    1 Stadtlauf"});
}

// Workstations storing the settings at the same moment, each on a session of
// its own: one of them stores, every other is refused.
TEST_F(ServerWKDatenTest, SettingsStoredAtOnceByManyAreStoredByOne)
{
    ASSERT_EQ(createWK(1), 0);
    constexpr int writers = 6;
    std::vector<std::unique_ptr<TPXWKCfg>> cfgs;
    for (int i = 0; i < writers; ++i) {
        auto cfg = std::make_unique<TPXWKCfg>();
        cfg->SetFileFolder(home.path() + QStringLiteral("/w%1/PXWK0001").arg(i));
        cfg->ServerDatabase = "PXWK0001";
        cfg->Load();
        cfg->Name = QStringLiteral("Schreiber %1").arg(i);
        cfgs.push_back(std::move(cfg));
    }
    std::atomic<int> stored{0}, refused{0}, ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < writers)
                std::this_thread::yield();
            try {
                cfgs[size_t(i)]->Save();
                ++stored;
            } catch (const WKCfgNotStored &) {
                // Changed meanwhile, or (on a very busy machine) the hold of
                // the one storing outlasted the store's patience.
                ++refused;
            }
            Database::closeAll("PXWK0001");
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(refused, writers - 1);
    // The one stored is on the server; the refused read it again.
    wkCfg.Load();
    EXPECT_TRUE(wkCfg.Name.startsWith("Schreiber ")) << wkCfg.Name.toStdString();
    for (const auto &cfg : cfgs)
        EXPECT_EQ(cfg->Name, wkCfg.Name);
}

namespace {
// The workstation's copy of the settings made impossible to write, also for
// root: a folder stands where the file would be.
void blockCopy(const QString &file)
{
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)) << file.toStdString();
}
void unblockCopy(const QString &file) { ASSERT_TRUE(QDir(file).removeRecursively()); }
// A key of the settings text as the server holds it.
QString serverSetting(const QString &database, const char *key)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("WK.CFG");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(serverSettingsOf(database)) < 0)
        return QStringLiteral("(not written)");
    out.close();
    return IniFile(file).ReadString("Event", QLatin1String(key), {});
}
} // namespace

// A workstation whose copy of the settings cannot be written still works
// with the server's: another workstation's new zero time is in its memory
// (said once, in its CopyFailure), and a store of its own (the name alone)
// goes out on top of that zero time, never with the one it had before. Once
// the copy can be written, the next read writes it.
TEST_F(ServerWKDatenTest, SettingsWhoseCopyCannotBeWrittenFollowTheServer)
{
    Workstation b(home.path() + "/b");
    ASSERT_EQ(createWK(1), 0);
    ASSERT_EQ(openWK(1), 0);
    ASSERT_EQ(b.open(1), 0);
    const QString copy = home.path() + "/b/PXWK0001/WK.CFG";
    const QByteArray before = readFileBytes(copy);
    blockCopy(copy);

    wkCfg.StZT[1] = wkCfg.ZT = 9 * WKZeitHour;
    wkCfg.Save();
    ASSERT_TRUE(b.wkCfg.ChangedOnServer());
    EXPECT_NO_THROW(b.wkCfg.Load());
    EXPECT_EQ(b.wkCfg.ZeroTime(), 9 * WKZeitHour);
    EXPECT_FALSE(b.wkCfg.ChangedOnServer());
    EXPECT_TRUE(b.wkCfg.CopyFailure().contains(QDir::toNativeSeparators(copy)))
        << b.wkCfg.CopyFailure().toStdString();
    EXPECT_TRUE(QFileInfo(copy).isDir());

    // "Wettkampf bearbeiten" on B: the name only.
    b.wkCfg.Name = QStringLiteral("Stadtlauf");
    EXPECT_NO_THROW(b.wkCfg.Save());
    const QByteArray stored = serverSettingsOf("PXWK0001");
    EXPECT_EQ(serverSetting("PXWK0001", "StZT1").toInt(), 9 * WKZeitHour);
    EXPECT_EQ(serverSetting("PXWK0001", "Name"), "Stadtlauf");
    wkCfg.Load();
    EXPECT_EQ(wkCfg.ZeroTime(), 9 * WKZeitHour);
    EXPECT_EQ(wkCfg.Name, "Stadtlauf");

    // A copy that memory cannot come from is never stored: it is older
    // than the counter.
    EXPECT_THROW(b.wkCfg.StoreFile(), WKCfgNotStored);
    EXPECT_EQ(serverSettingsOf("PXWK0001"), stored);

    unblockCopy(copy);
    b.wkCfg.Load();
    EXPECT_TRUE(b.wkCfg.CopyFailure().isEmpty());
    EXPECT_EQ(readFileBytes(copy), stored);
    EXPECT_NE(readFileBytes(copy), before);
}


// A store whose COMMIT reached the server and whose answer was lost is said
// as not known whether stored, not as "not stored". Memory stays as the
// server had it before and is read again at the next look; a store tried
// again before that asks the server first: after its own lost store or
// none it goes on, after another workstation's it is refused and reads.
TEST_F(ServerWKDatenTest, SettingsStoreWithItsAnswerLostIsNotKnownWhetherStored)
{
    const QString address = TestServerAddress();
    ASSERT_EQ(createWK(1), 0);
    ASSERT_EQ(openWK(1), 0);
    Workstation b(home.path() + "/b");
    ASSERT_EQ(b.open(1), 0);
    CommitCutProxy proxy(address);
    ASSERT_TRUE(proxy.ok());
    const TWKZeit zero = wkCfg.ZeroTime();

    {
        ServerThroughProxy through("PXWK0001");
        through.use(proxy);
        wkCfg.Load();
        wkCfg.StZT[1] = wkCfg.ZT = 9 * WKZeitHour;
        proxy.armCut();
        try {
            wkCfg.Save();
            ADD_FAILURE() << "the store was said done";
        } catch (const WKCfgNotKnownWhetherStored &e) {
            EXPECT_EQ(e.text(), WKCfgNotKnownWhetherStored::text());
        } catch (const WKCfgNotStored &e) {
            ADD_FAILURE() << "said as " << e.text().toStdString();
        }
        EXPECT_EQ(proxy.cuts(), 1);
        EXPECT_EQ(wkCfg.ZeroTime(), zero);
        EXPECT_TRUE(wkCfg.ChangedOnServer());
    }
    // The server holds it; the next look reads it.
    EXPECT_EQ(serverSetting("PXWK0001", "StZT1").toInt(), 9 * WKZeitHour);
    wkCfg.Load();
    EXPECT_EQ(wkCfg.ZeroTime(), 9 * WKZeitHour);
    EXPECT_FALSE(wkCfg.ChangedOnServer());

    // Lost again, and stored again before any look: the server holds that
    // very store, so the next one goes out on top of it.
    {
        ServerThroughProxy through("PXWK0001");
        through.use(proxy);
        wkCfg.Name = QStringLiteral("Stadtlauf");
        proxy.armCut();
        EXPECT_THROW(wkCfg.Save(), WKCfgNotKnownWhetherStored);
    }
    wkCfg.Name = QStringLiteral("Stadtlauf");
    wkCfg.StZT[1] = wkCfg.ZT = 11 * WKZeitHour;
    EXPECT_NO_THROW(wkCfg.Save());
    b.wkCfg.Load();
    EXPECT_EQ(b.wkCfg.Name, "Stadtlauf");
    EXPECT_EQ(b.wkCfg.ZeroTime(), 11 * WKZeitHour);

    // Lost, then another workstation stores: the next store here is refused
    // and memory is the other one's.
    {
        ServerThroughProxy through("PXWK0001");
        through.use(proxy);
        wkCfg.StZT[1] = wkCfg.ZT = 12 * WKZeitHour;
        proxy.armCut();
        EXPECT_THROW(wkCfg.Save(), WKCfgNotKnownWhetherStored);
    }
    b.wkCfg.Load();
    b.wkCfg.Name = QStringLiteral("Nachtlauf");
    b.wkCfg.Save();
    wkCfg.StZT[1] = wkCfg.ZT = 13 * WKZeitHour;
    EXPECT_THROW(wkCfg.Save(), WKCfgChangedMeanwhile);
    EXPECT_EQ(wkCfg.Name, "Nachtlauf");
    EXPECT_EQ(wkCfg.ZeroTime(), 12 * WKZeitHour);
}

// A back-up made in local mode restores onto the server, settings with the
// tables, and opens on every workstation as it was.
TEST_F(ServerWKDatenTest, LocalBackUpRestoresOntoTheServer)
{
    QTemporaryDir backup;
    {
        // The local program: no server, competition 1 in its own folder.
        data.reset();
        TPXAppCfg localApp;
        TPXWKCfg localCfg;
        auto local = TPXWKDaten::Create(localApp, localCfg);
        ASSERT_FALSE(local->IsClientServer());
        localCfg.SetDefaults();
        localCfg.WKNr = 1;
        localCfg.Name = "Vereinsmeisterschaft";
        localCfg.StZT[1] = 11 * 3600 * 100;
        ASSERT_EQ(local->CreateWK(localCfg), 0);
        const QString folder = local->GetWKFolder(1).chopped(1);
        addRunner(folder, 7, "Bert");
        ASSERT_TRUE(BackupWKFolder(folder, QString(), backup.path(), [] {}).complete);
        Database::closeAll(folder);
        Database::closeAll(backup.path());
    }
    data = TPXWKDaten::Create(appCfg, wkCfg);
    ASSERT_TRUE(data->IsClientServer());
    Workstation b(home.path() + "/b");

    ASSERT_EQ(createWK(1), 0);
    ASSERT_EQ(openWK(1), 0);
    const RestoreResult result = RestoreWKFolder(backup.path(), wkFolder(1), QString(), [] {}, "PXWK0001");
    ASSERT_EQ(result.status, RestoreStatus::Done) << result.detail.toStdString();
    EXPECT_EQ(serverSettingsOf("PXWK0001"), readFileBytes(backup.path() + "/WK.CFG"));

    for (Workstation *w : {static_cast<Workstation *>(nullptr), &b}) {
        TPXWKCfg &cfg = w ? w->wkCfg : wkCfg;
        TPXWKDaten &d = w ? *w->data : *data;
        cfg.WKNr = 1;
        ASSERT_EQ(d.OpenWK(), 0);
        EXPECT_EQ(cfg.Name, "Vereinsmeisterschaft");
        EXPECT_EQ(cfg.ZeroTime(), 11 * 3600 * 100);
        EXPECT_EQ(runners(d.WKDatabase()), QStringList{"Bert"});
        EXPECT_FALSE(QFileInfo::exists(d.GetWKFolder(1) + Database::fileName()));
    }
}

// A store whose COMMIT reached the server and whose answer came only after
// the store's patience (a server slow at that moment, nobody else involved)
// is not known whether stored: never said "not stored" nor blamed on another
// workstation. Read again once the server answers, it is there, and the next
// store goes out on top of it.
TEST_F(ServerWKDatenTest, SettingsStoreWithItsAnswerLateIsNotKnownWhetherStored)
{
    const QString address = TestServerAddress();
    ASSERT_EQ(createWK(1), 0);
    ASSERT_EQ(openWK(1), 0);
    CommitCutProxy proxy(address);
    ASSERT_TRUE(proxy.ok());
    {
        ServerThroughProxy through("PXWK0001");
        through.use(proxy);
        wkCfg.Load();
        wkCfg.StZT[1] = wkCfg.ZT = 10 * WKZeitHour;
        proxy.holdAnswer("COMMIT", TUrWKCfg::LockWaitMs + 3000);
        try {
            wkCfg.Save();
            ADD_FAILURE() << "the store was said done";
        } catch (const WKCfgNotKnownWhetherStored &) {
        } catch (const WKCfgNotStored &e) {
            ADD_FAILURE() << "said as " << e.text().toStdString();
        }
        EXPECT_EQ(proxy.holds(), 1);
    }
    EXPECT_EQ(serverSetting("PXWK0001", "StZT1").toInt(), 10 * WKZeitHour);
    // The next look reads it.
    EXPECT_TRUE(wkCfg.ChangedOnServer());
    wkCfg.Load();
    EXPECT_EQ(wkCfg.ZeroTime(), 10 * WKZeitHour);
    wkCfg.Name = QStringLiteral("Abendlauf");
    EXPECT_NO_THROW(wkCfg.Save());
    EXPECT_EQ(serverSetting("PXWK0001", "StZT1").toInt(), 10 * WKZeitHour);
}
