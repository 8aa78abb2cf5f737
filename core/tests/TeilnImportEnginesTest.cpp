// A whole entry file on both engines: refused lines, the counts, and a
// cancelled run of mode 0 that leaves the competition as it was.
#include "core/TeilnImport.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/tests/PrintQt.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class TeilnImportEngines : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        // Made now: making it later would set the program's own (local) data
        // engine over the test server.
        WKDaten();
    }
    // Frees the data that SetUp made with WKDaten().
    void TearDown() override { FreeWKDaten(); }

    TempHome home;
    ScriptedMessages messages;
};

// Builds one semicolon-separated line with TeilnCol::Count fields; every field is empty except the
// given columns, each at its own position.
QString line(const std::map<int, QString> &cols)
{
    QStringList f(TeilnCol::Count);
    for (const auto &[c, v] : cols)
        f[c] = v;
    return f.join(';');
}

TEST_P(TeilnImportEngines, WholeFileWithRefusalsAndACancelledReplace)
{
    using namespace TeilnCol;
    TestDatabase db(GetParam());
    PX_REQUIRE_DATABASE(db);
    {
        // Creates every competition table, then category 1 "H21", runner IdNr 1 with start number
        // 1 named "Alt", and card rows 1234 for IdNr 1 and 8888 for IdNr 2.
        Database &d = Database::open(db.name(), true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        Table kat(db.name(), "Kat"), teiln(db.name(), "Teiln");
        kat.open();
        kat.append();
        kat.setValue("KatNr", 1);
        kat.setValue("KatKurz", "H21");
        kat.post();
        teiln.open();
        teiln.append();
        teiln.setValue("IdNr", 1);
        teiln.setValue("StartNr", 1);
        teiln.setValue("Name", "Alt");
        teiln.post();
        Table siTeiln(db.name(), "SITeiln");
        siTeiln.open();
        for (const auto &[id, card] : {std::pair{1, 1234}, std::pair{2, 8888}}) {
            siTeiln.append();
            siTeiln.setValue("IdNr", id);
            siTeiln.setValue("SIKartenNr", card);
            siTeiln.post();
        }
    }
    QTemporaryDir files;
    const QString file = files.filePath("meld.csv");
    // The first line is a header, not an entry.
    QString text = "Stnr;Chip-Nr\r\n";
    text += line({{Stnr, "1"}, {Name, "O'Neil"}, {KatNr, "1"}, {Abk, "TSV"}, {Ort, "Bonn"}}) + "\r\n";
    // Category 9 does not exist in Kat.
    text += line({{Stnr, "2"}, {Name, "Fremd"}, {KatNr, "9"}}) + "\r\n";
    text += line({{Name, "Ohne"}, {KatNr, "1"}}) + "\r\n";
    // A card record that cannot be linked: the engine refuses the key.
    text += line({{Stnr, "1"}, {Name, "O'Neil"}, {KatNr, "1"}, {Chip, "8888"}}) + "\r\n";
    text += line({{Stnr, "3"}, {Name, "Neu"}, {Kurz, "h21"}}) + "\r\n";
    // The file is written in Windows-1252 with CRLF line ends.
    writeFileBytes(file, Win1252::encode(text));

    TTeilnImportSettings s;
    // Default settings here; the second run below changes only the mode.
    const TImportResult r = ImportTeilnFile(db.name(), file, s);
    ASSERT_EQ(r.outcome, TImportResult::Done) << r.error.toStdString();
    // Over the five entry lines the run expects two changes, one insert, one new club and three
    // refused lines, and it still ends as Done.
    EXPECT_EQ(r.counts.teilnChanged, 2);
    EXPECT_EQ(r.counts.teilnInserted, 1); // after the refused key
    EXPECT_EQ(r.counts.clubsInserted, 1);
    EXPECT_EQ(r.counts.teilnErrors, 3);
    {
        Table teiln(db.name(), "Teiln");
        teiln.open();
        ASSERT_TRUE(teiln.locate("StartNr", 1));
        EXPECT_EQ(teiln.value("Name").toString(), "O'Neil");
        // Only one runner was added, so the table now holds two.
        EXPECT_EQ(teiln.recordCount(), 2);
    }

    s.mode = imReplace;
    // In replace mode the progress callback throws TImportCancelled at position 4, which ends the
    // run as Cancelled.
    const TImportResult cancelled = ImportTeilnFile(db.name(), file, s, [](int position, int, const QString &) {
        if (position == 4)
            throw TImportCancelled();
    });
    EXPECT_EQ(cancelled.outcome, TImportResult::Cancelled);
    Table teiln(db.name(), "Teiln");
    teiln.open();
    // Still the same two records: the cancelled replace left the competition as it was.
    EXPECT_EQ(teiln.recordCount(), 2);
    teiln.close();
    Database::closeAll(db.name());
}

INSTANTIATE_TEST_SUITE_P(Engines, TeilnImportEngines, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

} // namespace
