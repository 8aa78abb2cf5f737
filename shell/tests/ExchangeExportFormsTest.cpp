// The two export dialogs offscreen on a real competition: the file written
// in the chosen form, the chosen archive file kind, a file that cannot be
// written reported to the user, and a locked table refusing the export.
#include "shell/ExchangeExportForms.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/ArchivExport.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "reports/TeilnExport.h"
#include "testing/FailSync.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

// Builds a fresh competition in a temporary folder for every test. The data is one category, one
// club and two participants in both of them. A participant export therefore has a header and two
// data rows, and a category or club archive has a header and one row, which is what the row counts
// in the cases below expect.
class ExchangeExportFormsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        // WKFolder points at the temporary folder before the database opens there, so the dialogs
        // work on this competition.
        folder = m_dir.path();
        WKDaten().WKFolder = folder;
        Database &d = Database::open(folder, true);
        // Every competition table is created, including ones no row is added to, so the export
        // dialogs find all the tables they open.
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 1}, {"StartNr", 10}, {"Name", "Alt"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 1}, {"StartNr", 11}, {"Name", "Neu"}});
        AppCfg().CSVDelim = 1;
        AppCfg().CSVStringDelim = 0;
    }
    // Releases the database of this folder before the configurations are freed, in the reverse
    // order of SetUp.
    void TearDown() override
    {
        Database::release(folder);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    // Splits on LF only, so each line keeps its CR: "a\r\nb\r\n" gives {"a\r", "b\r"}. The empty
    // piece after the final newline is dropped. This is why the expected header lines end in "\r".
    QList<QByteArray> lines(const QString &file)
    {
        QList<QByteArray> l = readFileBytes(file).split('\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }

    TempHome home;
    ScriptedMessages messages;
    // m_dir holds the competition and out receives the exported files. The folder listing in the
    // disk test therefore sees only export files.
    QTemporaryDir m_dir, out;
    QString folder;
};

// Format 0 is checked in CSVFile and format 1 in SSDFile. Both file names are set each time, so
// the test also shows that the form picks the file by format.
TEST_F(ExchangeExportFormsTest, ParticipantExchangeFileInBothForms)
{
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        // A new dialog for each format, with its tables opened before the write as the dialog does
        // before its file dialog.
        TPXWKExportForm form(nullptr);
        EXPECT_TRUE(form.TryOpenExportTables());
        AppCfg().InterfaceFormat = std::uint8_t(format);
        form.ExportReport().CSVFile = out.path() + "/wk.csv";
        form.ExportReport().SSDFile = out.path() + "/wk.ssd";
        ASSERT_TRUE(form.WriteExportFile());
        const QList<QByteArray> rows = lines(format == 1 ? form.ExportReport().SSDFile : form.ExportReport().CSVFile);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0], Win1252::encode(TeilnHeader()) + "\r");
        if (format == 1) {
            EXPECT_EQ(rows[1].size(), 463); // 462 and the CR
        }
    }
    // Neither format may have shown any message box.
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ExchangeExportFormsTest, ArchiveFileOfTheChosenKind)
{
    // The choice is the combo index: 0 category, 1 club, 2 participants. Each kind has its own
    // header, and its row count follows from the SetUp data.
    const struct
    {
        int choice;
        QString header;
        int rows;
    } cases[] = {{0, GetArchivKatHeader(), 2}, {1, GetArchivClubHeader(), 2}, {2, GetArchivTeilnHeader(), 3}};
    for (const auto &c : cases) {
        TPXArchivExportierenForm form(nullptr);
        // Each new dialog starts at the first kind.
        EXPECT_EQ(form.fld_Auswahl->currentIndex(), 0);
        form.fld_Auswahl->setCurrentIndex(c.choice);
        AppCfg().InterfaceFormat = 0;
        form.ExportReport().CSVFile = out.path() + "/ar.csv";
        ASSERT_TRUE(form.WriteExportFile());
        const QList<QByteArray> rows = lines(form.ExportReport().CSVFile);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows[0], Win1252::encode(c.header) + "\r");
    }
}

TEST_F(ExchangeExportFormsTest, FailuresAreReported)
{
    TPXWKExportForm form(nullptr);
    AppCfg().InterfaceFormat = 0;
    form.ExportReport().CSVFile = out.path() + "/missing/folder/wk.csv";
    // The folders in the path do not exist, so the file cannot be created. The single message must
    // name the path.
    EXPECT_FALSE(form.WriteExportFile());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains("missing/folder/wk.csv")) << messages.texts().first().toStdString();

    // Another component holding Kat exclusively stops the export before the file dialog.
    Table kat(folder, "Kat");
    // Exclusive is set before open, so this table holds Kat exclusively while the dialog tries to
    // open its tables.
    kat.setExclusive(true);
    kat.open();
    EXPECT_FALSE(form.TryOpenExportTables());
    ASSERT_EQ(messages.texts().size(), 2);
    // Only the first 20 characters of the translated sentence are compared, so the message may
    // carry more text after it.
    EXPECT_TRUE(messages.texts().last().contains(MLTranslate("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.").left(20)));
    kat.close();
}

// A disk that reports a write error, or is full: the file there before
// stays, and the box says so in German words, in both export dialogs.
TEST_F(ExchangeExportFormsTest, AFailingOrFullDiskIsSaidAndKeepsTheFileBefore)
{
    struct Case
    {
        const char *what;
        bool full; // else the data's sync fails
        bool archive;
    };
    const Case cases[] = {
        {"competition, write error", false, false},
        {"competition, full disk", true, false},
        {"archive, write error", false, true},
        {"archive, full disk", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both dialogs are driven through their common base type, so each failure is checked on
        // the same calls.
        std::unique_ptr<TExchangeExportForm> form;
        if (c.archive)
            form = std::make_unique<TPXArchivExportierenForm>(nullptr);
        else
            form = std::make_unique<TPXWKExportForm>(nullptr);
        AppCfg().InterfaceFormat = 0;
        const QString file = out.path() + "/export.csv";
        form->ExportReport().CSVFile = file;
        // A file already in place with known content. After the failed write it must still read
        // "vorher".
        writeFileBytes(file, "vorher");
        // Clears the messages of the previous case, so the count of 1 below belongs to this case
        // alone.
        messages.shown.clear();
        bool written = true;
        if (c.full) {
            // SIGXFSZ is ignored, so a write past the 20-byte file size limit fails with an error
            // instead of ending the test process. Limit and handler are restored right after the
            // write, so later cases and tests write normally.
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit previous{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
            rlimit small = previous;
            small.rlim_cur = 20;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            written = form->WriteExportFile();
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, handler);
        } else {
            // Sync failures are armed only while this object lives, that is, for this one write.
            // failed() above zero shows a sync really went wrong.
            FailingSyncs disk(out.path(), PENDRIX_FAIL_SYNC_DATA);
            written = form->WriteExportFile();
            EXPECT_GT(disk.failed(), 0u);
        }
        EXPECT_FALSE(written);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString said = messages.texts().first();
        EXPECT_TRUE(said.startsWith("Die Datei konnte nicht geschrieben werden.\n" + file + "\n")) << said.toStdString();
        EXPECT_TRUE(said.contains("Eine Datei, die vorher dort war, bleibt unverändert.")) << said.toStdString();
        // Qt's words, English or translated, speak of an application that gave up.
        EXPECT_FALSE(said.contains("Writing canceled") || said.contains("abgebrochen")) << said.toStdString();
        // Stores the shown text in the test report under the case name, so the German wording can
        // be read there.
        RecordProperty(c.what, said.toStdString());
        EXPECT_EQ(readFileBytes(file), QByteArray("vorher"));
        // Only export.csv is in the folder, so no partly written file is left beside it.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"export.csv"});
    }
}

} // namespace
