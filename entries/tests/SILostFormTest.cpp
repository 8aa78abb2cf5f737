// The lost-card window, its search and range dialogs and the import window,
// offscreen on a real archive and competition database.
#include "entries/PXSILostForm.h"

#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Subclass that only re-exports protected members of TPXSILostForm: the report settings, the range
// dialog, report building, the grid and report datasets, and the interface-line writer. The tests
// use these members to drive and inspect the form. Q_OBJECT is why the file ends by including its
// moc output.
class TTestSILostForm : public TPXSILostForm
{
    Q_OBJECT
public:
    using TPXSILostForm::TPXSILostForm;
    using TPXSILostForm::m_report;
    using TPXSILostForm::m_bereichSILostForm;
    using TPXSILostForm::BuildReport;
    using TPXSILostForm::ChildDB;
    using TPXSILostForm::ChildDBReport;
    using TPXSILostForm::GetInterfaceLine;
    using TPXSILostForm::ReportMemDB;
};

namespace {

// Two lost cards go into the archive's SILost: 7001 dated 3 May 2024 and 500100 dated 1 June 2024.
// One club and one category go into the competition so report rows can show their names.
class SILostFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddRow(archive, "SILost", {{"SIKartenNr", 7001}, {"Datum", DateToDays(QDate(2024, 5, 3))}, {"Text", "gestohlen"}});
        AddRow(archive, "SILost", {{"SIKartenNr", 500100}, {"Datum", DateToDays(QDate(2024, 6, 1))}, {"Text", "Wald"}});
        AddRow(competition, "Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        AddRow(competition, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}});
    }
    // The QPointer is null if the form was never opened or is already gone, so the delete is
    // harmless then. Flushing DeferredDelete events destroys widgets queued with deleteLater
    // before the folders in the members are removed.
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TTestSILostForm *open()
    {
        // The form is created with no parent and no owner and kept in the QPointer, so TearDown is
        // the one place that deletes it.
        form = TChildFormAllg::Create<TTestSILostForm>(nullptr, nullptr);
        return form;
    }
    // Walks ReportMemDB from first to eof and collects IdNr in report order. This moves the
    // dataset's cursor, so callers must locate again afterwards.
    QList<int> reportIds()
    {
        QList<int> ids;
        for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
            ids << form->ReportMemDB->fieldByName("IdNr").asInteger();
        return ids;
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder folders{CompetitionFolder::WithArchive};
    const QString archive = folders.archive(), competition = folders.path();
    QPointer<TTestSILostForm> form;
};

TEST_F(SILostFormTest, NewEntryTakesTheDateAndAListedCardIsRefused)
{
    open();
    // The new row is expected to take its Datum from the record the cursor stands on, so the
    // cursor is put on 7001 first.
    ASSERT_TRUE(form->ChildDB->locate("SIKartenNr", 7001));
    form->miInsertClick();
    EXPECT_EQ(form->ChildDB->fieldByName("Datum").asFloat(), DateToDays(QDate(2024, 5, 3)));
    form->ChildDB->fieldByName("SIKartenNr").setText("500100");
    form->ChildDB->setValue("Text", "doppelt");
    // 500100 is already listed, so posting is refused with one message and SilentAbort. The row
    // stays open, which is why the same row can be corrected and posted below.
    EXPECT_THROW(form->miPostClick(), SilentAbort);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet.")});
    form->ChildDB->fieldByName("SIKartenNr").setText("8123");
    // "4.5.24" is expected to be read as 4 May 2024, as checked on disk below.
    form->ChildDB->fieldByName("Datum").setText("4.5.24");
    form->miPostClick();
    // A separate Table on the archive file shows that the post reached the database and not only
    // the form's dataset.
    Table t(archive, "SILost");
    t.open();
    ASSERT_TRUE(t.locate("SIKartenNr", 8123));
    EXPECT_EQ(t.fieldByName("Datum").asFloat(), DateToDays(QDate(2024, 5, 4)));
}

TEST_F(SILostFormTest, ListReportAndItsFileLine)
{
    open();
    TBereichSILostForm &range = *form->m_bereichSILostForm;
    range.show();
    // The first click with OK is refused with "Kein Satz ausgewählt". The test expects the second
    // click of the same button to select every record so that OK accepts.
    range.fr_SILost->btn_Alles->click();
    range.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Kein Satz ausgewählt")});
    range.fr_SILost->btn_Alles->click();
    range.btn_OKClick();
    ASSERT_EQ(range.result(), QDialog::Accepted);
    form->m_report.ReportVariant = 1;
    form->BuildReport();
    // Variant 1 lists the SILost records in card-number order, 7001 before 500100.
    EXPECT_EQ(reportIds(), (QList<int>{7001, 500100}));
    ASSERT_TRUE(form->ReportMemDB->locate("IdNr", 7001));
    QString line;
    // GetInterfaceLine writes the current ReportMemDB record, so the locate above decides the row.
    // The format is date as dd.MM.yyyy, card, quoted text, each followed by ';'.
    form->GetInterfaceLine(line);
    EXPECT_EQ(line, "03.05.2024;7001;\"gestohlen\";");
}

TEST_F(SILostFormTest, CheckReportListsTheFirstParticipantOfALostCard)
{
    open();
    // The check report is variant 2. With no participants it has no records, and the grid shows
    // only the "keine verlorenen SI-Karten" text.
    form->miRptCheckClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 2);
    EXPECT_TRUE(reportIds().isEmpty());
    EXPECT_TRUE(form->ChildDBReport->Rows.Strings.join('|').contains("keine verlorenen SI-Karten"));

    // Abel and Berg both carry lost card 500100, and Cron's 4711 is not listed. Only one report
    // record, for 500100, is expected, naming only the first participant, Abel.
    AddRow(competition, "Teiln", {{"IdNr", 1}, {"Name", "Abel"}, {"ClubNr", 1}, {"KatNr", 1}, {"SIKartenNr1", 500100}});
    AddRow(competition, "Teiln", {{"IdNr", 2}, {"Name", "Berg"}, {"ClubNr", 1}, {"KatNr", 1}, {"SIKartenNr1", 500100}});
    AddRow(competition, "Teiln", {{"IdNr", 3}, {"Name", "Cron"}, {"ClubNr", 1}, {"KatNr", 1}, {"SIKartenNr1", 4711}});
    // The refresh rebuilds the report from the tables, so the rows added after opening are seen.
    form->miReportRefreshClick();
    EXPECT_EQ(reportIds(), QList<int>{500100});
    ASSERT_GT(form->ChildDBReport->Rows.Count(), 0);
    // The participant line is the grid's last row. It shows the club as short name plus place
    // ("OLG Bonn") and the category's long name.
    const QString row = form->ChildDBReport->Rows.Strings.last();
    EXPECT_TRUE(row.contains("Abel")) << row.toStdString();
    EXPECT_FALSE(row.contains("Berg")) << row.toStdString();
    EXPECT_TRUE(row.contains("OLG Bonn")) << row.toStdString();
    EXPECT_TRUE(row.contains("Herren 21")) << row.toStdString();
}

TEST_F(SILostFormTest, SearchByCardOrDate)
{
    Table t(archive, "SILost");
    t.open();
    t.first();
    {
        // The dialog starts on the current record of t, card 7001, and searches by card because t
        // has no Datum index.
        TSuchSILostForm dialog(nullptr, t);
        EXPECT_FALSE(dialog.ByDate());
        EXPECT_EQ(dialog.fld_SIKartenNr->text(), "7001");
        // 8000 is not listed. One message is shown, yet the dialog ends with result 1 and leaves t
        // on the next higher card, 500100.
        dialog.fld_SIKartenNr->setText("8000"); // none: said, and the next one
        dialog.btn_OKClick();
        EXPECT_EQ(dialog.result(), 1);
    }
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Kein Läufer mit dieser SI-Karte gefunden")});
    EXPECT_EQ(t.fieldByName("SIKartenNr").asInteger(), 500100);
    // With the Datum index active, the dialog switches to searching by date.
    t.setIndexName("Datum");
    t.first();
    messages.shown.clear();
    TSuchSILostForm dialog(nullptr, t);
    ASSERT_TRUE(dialog.ByDate());
    // An empty field and an invalid date each keep the dialog open with result 0 and show one
    // message each, in that order.
    for (const char *bad : {"", "31.02.2024x"}) {
        dialog.fld_Datum->setText(bad);
        dialog.btn_OKClick();
        EXPECT_EQ(dialog.result(), 0) << bad;
    }
    EXPECT_EQ(messages.texts(), (QStringList{"unvollstaendige Eingabe: Datum", "Datum/Uhrzeit fehlerhaft"}));
    // 10 May lies between 3 May and 1 June, so the cursor is expected on the next date, card
    // 500100.
    dialog.fld_Datum->setText("10.5.2024");
    dialog.btn_OKClick();
    EXPECT_EQ(t.fieldByName("SIKartenNr").asInteger(), 500100);
}

TEST_F(SILostFormTest, ImportWindowRefusesOrImportsAndLogs)
{
    AppCfg().CSVDelim = 1; // ";"
    AppCfg().CSVStringDelim = 0;
    AppCfg().InterfaceFormat = 0;
    QPointer<TOLSILostImportForm> window = TChildFormAllg::Create<TOLSILostImportForm>(nullptr, nullptr);
    const QString file = folders.filePath("liste.csv");
    // Each refusal names the file field's text, the bytes to write (if any), and the one message
    // expected.
    struct Case
    {
        const char *name;
        QString fileName;
        QByteArray bytes; // written when not empty
        QString shown;
    };
    const std::vector<Case> refusals = {
        {"NoName", "", {}, "unvollstaendige Eingabe: ASCII-Import-Datei"},
        {"Missing", folders.filePath("fehlt.csv"), {}, "Datei nicht gefunden"},
        {"WrongFormatLine", file, "Name;Vorname;Jg\r\n01.07.2024;9001;\"eins\";\r\n",
         QString::fromUtf8("Die Import-Datei hat nicht das korrekte Format.\r\nÜberprüfen Sie die Formatzeile am "
                           "Anfang der Datei!")},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        if (!c.bytes.isEmpty())
            writeFileBytes(c.fileName, c.bytes);
        window->fld_Datei->setText(c.fileName);
        // Every refusal returns false and leaves the window in work mode, so the next case starts
        // from the same state.
        EXPECT_FALSE(window->miImportClick());
        EXPECT_EQ(messages.texts(), QStringList{c.shown}) << messages.texts().join('|').toStdString();
        EXPECT_TRUE(window->InWorkMode());
    }

    // The file has a correct header and three rows: 7001 already exists and counts as changed,
    // card 0 counts as faulty, and 9002 is new and counts as inserted. The archive then holds
    // 7001, 500100 and 9002.
    writeFileBytes(file, Win1252::encode("Datum;SI-Karte;Text\r\n10.06.2024;7001;\"wieder\";\r\n"
                                         "11.06.2024;0;\"null\";\r\n12.06.2024;9002;\"neu\";\r\n"));
    window->fld_Datei->setText(file);
    // rb_Hinzufuegen is chosen so records absent from the file, here 500100, stay in the archive,
    // giving three records.
    window->rb_Hinzufuegen->setChecked(true);
    messages.shown.clear();
    ASSERT_TRUE(window->miImportClick());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(window->InReportMode());
    EXPECT_EQ(window->Log().inserted, 1);
    EXPECT_EQ(window->Log().changed, 1);
    EXPECT_EQ(window->Log().faulty, 1);
    // A successful import remembers its file in AppCfg.
    EXPECT_EQ(AppCfg().SILostImportFile, file);
    Table t(archive, "SILost");
    t.open();
    EXPECT_EQ(t.recordCount(), 3);
    // The window has no parent and TearDown deletes only the form, so it is deleted here.
    delete window.data();
}

} // namespace

#include "SILostFormTest.moc"
