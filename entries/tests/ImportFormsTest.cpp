// The two participant import windows offscreen on a real competition
// database: the option checks of "Import", the run and its report, and what
// the windows keep in the program settings.
#include "entries/PXMldImportForm.h"
#include "shell/PXWKImportForm.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"
#include "core/tests/IofDtd.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Subclass that only lifts the protected report grid ChildDBReport into public view, so the tests
// can read the rows a run produced; Q_OBJECT needs the moc output included at the end of the file.
class TTestMldImportForm : public TPXMldImportForm
{
    Q_OBJECT
public:
    using TPXMldImportForm::TPXMldImportForm;
    using TPXMldImportForm::ChildDBReport;
};

// Same lift of ChildDBReport for the exchange import window.
class TTestWKImportForm : public TPXWKImportForm
{
    Q_OBJECT
public:
    using TPXWKImportForm::TPXWKImportForm;
    using TPXWKImportForm::ChildDBReport;
};

namespace {

// The fixture builds one competition per test: category 1 (H21), club 1 and one participant with
// IdNr 1, start number 10 and name Alt. Each test checks teilnCount() against that single row to
// see whether an import wrote anything.
class ImportFormsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"Startgeld", 12.0}});
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        competition.add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 1}, {"StartNr", 10}, {"Name", "Alt"}});
        // Fixed delimiter settings before any window is created, because the windows read the
        // program settings when they open and write their choices back after a run.
        AppCfg().CSVDelim = 1;
        AppCfg().CSVStringDelim = 0;
    }
    // Deleting through the QPointers is harmless when a test never made that window, since data()
    // is then null.
    void TearDown() override
    {
        delete mld.data();
        delete wk.data();
        // Objects queued with deleteLater go now, while the competition folder and the temporary
        // home still exist; those members are destroyed only after TearDown returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Rows in the competition's participant table, read fresh from the folder rather than through
    // a window.
    int teilnCount() { return RowCount(folder, "Teiln"); }
    // A delimited file: the header (or the first line given) and the lines.
    QString writeFile(const QStringList &lines, const QString &first = QString())
    {
        // Every call writes the same file name, so a later writeFile replaces the earlier content
        // while the window's file field keeps pointing at it.
        const QString name = m_files.filePath("meld.csv");
        // Only a null QString selects the standard participant header; an empty string passed by a
        // caller would become an empty first line instead.
        QString text = (first.isNull() ? TeilnHeader() : first) + "\r\n";
        for (const QString &l : lines)
            text += l + "\r\n";
        // Encoded as Windows-1252, so names such as "Fünf" or "Läufer" reach the importer as
        // single bytes.
        writeFileBytes(name, Win1252::encode(text));
        return name;
    }
    static QString line(const QStringList &cols)
    {
        // Every line has 38 fields; the given columns fill from the left and the rest stay empty.
        // For example, line({"11", "", "", "Neu"}) gives "11;;;Neu" followed by 34 more
        // semicolons.
        QStringList f(38);
        for (int i = 0; i < cols.size(); ++i)
            f[i] = cols[i];
        return f.join(';');
    }
    // Rows are joined with newlines so one contains() can look for a text anywhere in the report.
    static QString rowsOf(const TReportGrid &grid) { return grid.Rows.Strings.join('\n'); }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    // Initialised from competition, which works only because competition is declared above and is
    // therefore constructed first.
    const QString folder = competition.path();
    QTemporaryDir m_files;
    // QPointer turns null if the window is deleted elsewhere, which keeps the delete in TearDown
    // valid.
    QPointer<TTestMldImportForm> mld;
    QPointer<TTestWKImportForm> wk;
};

TEST_F(ImportFormsTest, EntryWindowOpensWithTheGentleChoices)
{
    // Settings written before Create are the ones the window shows; the three expectations below
    // map each setting to its radio button.
    AppCfg().EvImportTeilnAction = 0;
    AppCfg().EvImportClubNew = true;
    AppCfg().EvImportTeilnIdentField = "Name";
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    EXPECT_TRUE(mld->rb_TeilnAddUpdate->isChecked());
    EXPECT_TRUE(mld->rb_WKImportClubUse->isChecked());
    EXPECT_TRUE(mld->rb_IdentName->isChecked());
    EXPECT_FALSE(mld->rb_WKImportKatNeu->isVisible());
}

// The option checks stop "Import" before anything is read, with their message.
TEST_F(ImportFormsTest, OptionChecksOfImport)
{
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    // Each case names itself for SCOPED_TRACE, changes the window, queues answers for the message
    // boxes, and gives the expected ending of the last message.
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QList<ModalResult> answers;
        QString shown;
    };
    // All cases run in this order on one window, so each one starts from the state the previous
    // case left behind.
    const std::vector<Case> cases = {
        {"NoFile", [&] { mld->fld_ImportFilename->clear(); }, {},
         MLTranslate("unvollstaendige Eingabe") + ": ASCII-Import-Datei"},
        {"MissingFile", [&] { mld->fld_ImportFilename->setText(m_files.filePath("fehlt.csv")); }, {},
         "Datei nicht gefunden"},
        {"OwnDelimiterEmpty",
         [&] {
             // A file holding only the header exists, so the file checks pass and the empty
             // own-delimiter field is the next thing refused.
             mld->fld_ImportFilename->setText(writeFile({}));
             mld->fld_CSVDelimiter->setCurrentIndex(4);
             mld->fld_CSVDelimiterChar->clear();
         },
         {}, MLTranslate("unvollstaendige Eingabe") + ": Trennzeichen"},
        {"OtherHeaderDeclined",
         [&] {
             // Moves the delimiter choice away from the one the previous case set, so that check
             // passes again.
             mld->fld_CSVDelimiter->setCurrentIndex(1);
             // The first line differs from the standard header, which brings up the question; the
             // queued No declines it.
             mld->fld_ImportFilename->setText(writeFile({line({"11", "", "", "Neu", "", "", "", "", "", "", "", "", "",
                                                               "", "", "", "", "1"})},
                                                        "Startnummer;Karte;Id"));
         },
         {ModalResult::No}, "Weiter mit dem Import?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the messages of this case count, so the record of earlier ones is cleared.
        messages.shown.clear();
        c.prepare();
        for (ModalResult a : c.answers)
            messages.answer(a);
        mld->miReportClick();
        // Every refusal leaves the window in work mode with the participant table still at its
        // single row.
        EXPECT_TRUE(mld->InWorkMode());
        ASSERT_FALSE(messages.texts().isEmpty());
        EXPECT_TRUE(messages.texts().last().endsWith(c.shown)) << messages.texts().last().toStdString();
        EXPECT_EQ(teilnCount(), 1);
    }
}

// A run: one line updated, one new, one refused; the report lists the
// refused line and the counts.
TEST_F(ImportFormsTest, EntryImportRunsAndReports)
{
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    // Column 17 carries category 9, which the competition lacks, so this line ends up refused and
    // listed in the report.
    const QString refused = line({"12", "", "", "Fremd", "", "", "", "", "", "", "", "", "", "", "", "", "", "9"});
    // Start number 10 matches the existing participant, so with identification by start number
    // that row is changed; start number 11 is new and gets inserted.
    mld->fld_ImportFilename->setText(writeFile({line({"10", "", "", "Alt", "Anna", "", "", "", "", "", "", "", "", "1",
                                                      "", "", "", "1"}),
                                                line({"11", "", "", "Neu", "Nils", "", "", "", "", "", "", "", "", "",
                                                      "", "", "", "1"}),
                                                refused}));
    mld->rb_identStartNr->setChecked(true);
    messages.answer(ModalResult::Yes); // import although category 9 is missing
    mld->miReportClick();
    ASSERT_TRUE(mld->InReportMode()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(mld->LastResult().counts.teilnInserted, 1);
    EXPECT_EQ(mld->LastResult().counts.teilnChanged, 1);
    EXPECT_EQ(mld->LastResult().counts.teilnErrors, 1);
    const QString rows = rowsOf(*mld->ChildDBReport);
    EXPECT_TRUE(rows.contains(refused)) << rows.toStdString();
    EXPECT_TRUE(rows.contains("Kategorie unbekannt"));
    EXPECT_TRUE(rows.contains("Anzahl Import-Zeilen: 3"));
    // Old row changed plus one inserted gives 2; the refused line is not stored.
    EXPECT_EQ(teilnCount(), 2);
    // The run stores the window's choices in the settings: the default action becomes 3 and the
    // identification becomes "StartNr".
    EXPECT_EQ(AppCfg().EvImportTeilnAction, 3);
    EXPECT_EQ(AppCfg().EvImportTeilnIdentField, "StartNr");
}

// The entry import creates no categories. Before it starts it names every
// category of the file the competition lacks and where to create it; No
// leaves everything as it was, Yes imports the rest and the report names
// them again.
TEST_F(ImportFormsTest, MissingCategoriesAreNamedBeforeTheImportAndInTheReport)
{
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    // Builds an entry with the category number in column 17 and the short name in column 18.
    const auto entry = [](const char *nr, const char *name, const char *katNr, const char *kurz) {
        return line({nr, "", "", name, "Vorname", "", "", "", "", "", "", "", "", "1", "", "", "", katNr, kurz});
    };
    // H21 exists; D21, d21, number 9 and D35 do not. The expected list "D21, Nr. 9, D35" names D21
    // once for both spellings, and a number without a short name appears as "Nr. 9".
    mld->fld_ImportFilename->setText(writeFile({entry("21", "Eins", "", "H21"), entry("22", "Zwei", "", "D21"),
                                                entry("23", "Drei", "", "d21"), entry("24", "Vier", "9", ""),
                                                entry("25", "Fünf", "", "D35")}));
    mld->rb_identStartNr->setChecked(true);

    // The single No must stop the run before any row is written.
    messages.answer(ModalResult::No);
    mld->miReportClick();
    EXPECT_TRUE(mld->InWorkMode());
    ASSERT_EQ(messages.shown.size(), 1);
    const QString question = messages.texts().first();
    for (const char *named : {"D21, Nr. 9, D35", "Einstellungen / Kategorien", "Trotzdem importieren?"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(named))) << question.toStdString();
    // The question opens with No focused, so an unthinking Enter keeps the database unchanged.
    EXPECT_EQ(messages.shown.first().focused, ModalResult::No);
    EXPECT_EQ(teilnCount(), 1);

    messages.answer(ModalResult::Yes);
    mld->miReportClick();
    ASSERT_TRUE(mld->InReportMode()) << messages.texts().join('|').toStdString();
    // Only Eins (H21) is inserted; the four lines with missing categories count as errors.
    EXPECT_EQ(mld->LastResult().counts.teilnInserted, 1);
    EXPECT_EQ(mld->LastResult().counts.teilnErrors, 4);
    const QString rows = rowsOf(*mld->ChildDBReport);
    EXPECT_TRUE(rows.contains("*** Kategorien fehlen im Wettkampf: D21, Nr. 9, D35")) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QString::fromUtf8("„Einstellungen / Kategorien“"))) << rows.toStdString();
}

// A second "Import" in the same window reports as the first one does.
TEST_F(ImportFormsTest, ASecondImportInTheSameWindowReportsItsCounts)
{
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    mld->rb_identStartNr->setChecked(true);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QStringList lines;
        // Start numbers 100 + i in run 1 and 200 + i in run 2 clash neither with each other nor
        // with the existing 10, so every line is new.
        for (int i = 0; i < 22; ++i)
            lines << line({QString::number(100 * run + i), "", "", QString("Läufer%1").arg(i), "Vorname", "", "", "",
                           "", "", "", "", "", "1", "", "", "", "1"});
        mld->fld_ImportFilename->setText(writeFile(lines));
        mld->miReportClick();
        ASSERT_TRUE(mld->InReportMode()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(mld->LastResult().counts.teilnInserted, 22);
        const QString rows = rowsOf(*mld->ChildDBReport);
        EXPECT_TRUE(rows.contains("Anzahl Import-Zeilen: 22")) << rows.toStdString();
        // Report rows separate label and count with a tab; this is the line with the inserted
        // count.
        EXPECT_TRUE(rows.contains("Teilnehmers\t22")) << rows.toStdString(); // inserted
        EXPECT_GT(mld->ChildDBReport->Rows.Count(), 10);
        // Leaving the report returns the window to work mode, which the second "Import" needs.
        mld->miReportEndeClick();
        EXPECT_TRUE(mld->InWorkMode());
    }
    // 1 existing row plus 22 from each run gives 45.
    EXPECT_EQ(teilnCount(), 45);
}

// The file box says which kind of file it wants.
TEST_F(ImportFormsTest, TheFileBoxNamesTheFormat)
{
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    const struct
    {
        QRadioButton *format;
        const char *title;
    } cases[] = {{mld->rb_XML, "XML-Import-Datei"}, {mld->rb_CSV, "ASCII-Import-Datei"},
                 {mld->rb_SSD, "ASCII-Import-Datei"}};
    for (const auto &c : cases) {
        // Checking a format button retitles the file group at once; CSV and SSD share the ASCII
        // title.
        c.format->setChecked(true);
        EXPECT_EQ(mld->gb_ImportFile->title(), c.title);
    }
}

// An XML run leaves the delimiter settings as they were, also when the file
// is not an entry list.
TEST_F(ImportFormsTest, XmlImportKeepsTheDelimiterSettings)
{
    SKIP_WITHOUT_IOF_FILES();
    // A value other than the fixture's 1, so the check at the end shows the XML run did not write
    // delimiter settings.
    AppCfg().CSVDelim = 2;
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    mld->rb_XML->setChecked(true);
    // A start list rather than an entry list: the run ends in the report with the two error lines
    // and imports nothing.
    mld->fld_ImportFilename->setText(PENDRIX_FIXTURES_DIR "/iof/StartList_example.xml");
    mld->miReportClick();
    ASSERT_TRUE(mld->InReportMode());
    const QString rows = rowsOf(*mld->ChildDBReport);
    EXPECT_TRUE(rows.contains("*** Fehlerhafte oder falsche XML-Datei"));
    EXPECT_TRUE(rows.contains("*** XML-Import wurde abgebrochen"));
    EXPECT_EQ(AppCfg().CSVDelim, 2);
    EXPECT_EQ(teilnCount(), 1);
}

// An entry list looked up by start number would refuse every entry: "Import"
// says so first and offers the identification the file carries; No leaves
// everything as it was, Yes imports with it.
TEST_F(ImportFormsTest, XmlImportOffersTheIdentificationThatFits)
{
    SKIP_WITHOUT_IOF_FILES();
    // H21E and H21A exist, so only the file's other categories get named as missing later.
    competition.add("Kat", {{"KatNr", 2}, {"KatKurz", "H21E"}});
    competition.add("Kat", {{"KatNr", 3}, {"KatKurz", "H21A"}});
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    mld->rb_XML->setChecked(true);
    mld->rb_identStartNr->setChecked(true);
    mld->fld_ImportFilename->setText(PENDRIX_FIXTURES_DIR "/iof/EntryList_example.xml");

    // No to the offer of another identification leaves the start-number choice checked and the
    // table unchanged.
    messages.answer(ModalResult::No);
    mld->miReportClick();
    EXPECT_TRUE(mld->InWorkMode());
    ASSERT_FALSE(messages.captions().isEmpty());
    // The window's name above, the question in lines below.
    EXPECT_EQ(messages.captions().last(), "Meldungen importieren");
    EXPECT_TRUE(messages.texts().last().startsWith("IOF-Meldelisten enthalten keine Startnummern.\r\n"))
        << messages.texts().last().toStdString();
    // Line breaks must be real CR LF pairs, not a backslash and an n shown as text.
    EXPECT_FALSE(messages.texts().last().contains("\\n")) << messages.texts().last().toStdString();
    EXPECT_TRUE(messages.texts().last().contains(QString::fromUtf8("\r\nTeilnehmer mit „Datenbank Id“ identifizieren?")))
        << messages.texts().last().toStdString();
    EXPECT_TRUE(mld->rb_identStartNr->isChecked());
    EXPECT_EQ(teilnCount(), 1);

    // First Yes accepts the offered identification, second Yes accepts importing despite the
    // missing categories.
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::Yes); // imports although the file's H21AK and H35A are missing
    mld->miReportClick();
    ASSERT_TRUE(mld->InReportMode()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().last().contains("H35A, H21AK")) << messages.texts().last().toStdString();
    // The accepted offer is visible in the window and stored in the settings as "DBIdNr".
    EXPECT_TRUE(mld->rb_identDBIdNr->isChecked());
    EXPECT_EQ(AppCfg().EvImportTeilnIdentField, "DBIdNr");
    EXPECT_GT(mld->LastResult().counts.teilnInserted, 0);
    EXPECT_GT(teilnCount(), 1);
}

// The exchange import asks before it overwrites; No changes nothing.
TEST_F(ImportFormsTest, ExchangeImportAsksBeforeOverwriting)
{
    wk = TChildFormAllg::Create<TTestWKImportForm>(nullptr, nullptr);
    // This mode replaces the competition's participants, so "Import" first asks for confirmation.
    wk->rb_TeilnNeu->setChecked(true);
    wk->fld_ImportFilename->setText(writeFile({line({"20", "", "", "Neu", "", "", "", "", "", "", "", "", "", "", "",
                                                     "", "", "1"})}));
    messages.answer(ModalResult::No);
    wk->miReportClick();
    EXPECT_TRUE(wk->InWorkMode());
    EXPECT_EQ(messages.texts().last(), "Der aktuelle Wettkampf wird überschrieben.");
    EXPECT_EQ(teilnCount(), 1);

    messages.answer(ModalResult::Yes);
    wk->miReportClick();
    ASSERT_TRUE(wk->InReportMode());
    EXPECT_EQ(wk->LastResult().counts.teilnInserted, 1);
    EXPECT_EQ(teilnCount(), 1); // mode 0: the old participant went
    // The exchange window stores its own action, 0, in the shared setting.
    EXPECT_EQ(AppCfg().EvImportTeilnAction, 0);
}

// Another component holding a table's lock stops the import before it starts.
TEST_F(ImportFormsTest, LockedTablesStopTheImport)
{
    // A separate table object holding an exclusive lock on Club makes the window's lock request
    // fail.
    Table held(folder, "Club");
    held.open();
    held.lockTable();
    mld = TChildFormAllg::Create<TTestMldImportForm>(nullptr, nullptr);
    mld->fld_ImportFilename->setText(writeFile({}));
    mld->miReportClick();
    EXPECT_TRUE(mld->InWorkMode());
    EXPECT_TRUE(messages.texts().last().startsWith("Für diese Aufgabe wird exklusiver Zugriff"))
        << messages.texts().last().toStdString();
    // The lock is released explicitly before the window is torn down.
    held.unlockTable();
}

} // namespace

#include "ImportFormsTest.moc"
