// The clubs window and the club and address dialogs, offscreen on a real
// competition database: what the user does, and what ends up in the tables.
#include "entries/ClubDialogs.h"
#include "entries/OLMldClubForm.h"

#include "controls/DWDBEdit.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

class TTestClubForm : public TOLMldClubForm
{
    Q_OBJECT
public:
    using TOLMldClubForm::TOLMldClubForm;
    using TOLMldClubForm::m_report;
    using TOLMldClubForm::BereichClubForm;
    using TOLMldClubForm::BuildReport;
    using TOLMldClubForm::ChildDB;
    using TOLMldClubForm::GetInterfaceLine;
    using TOLMldClubForm::PrintLabels;
    using TOLMldClubForm::ReportAddresses;
    using TOLMldClubForm::ReportMemDB;
};

namespace {

// Typing into an edit bound to a field, as the user would.
void type(TDWDBEdit *edit, const QString &text)
{
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand; a field
    // binding that listens to edits then takes the text as it would from typing.
    edit->setText(text);
    emit edit->textEdited(text);
}

// Each test starts with four clubs. Club 0 is the vacant club with no address. Club 1 has address
// 1 and is used by participant 1. Club 2 has addresses 2 and 3 and is not used. Club 3 has only a
// first address, number 4.
class ClubFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        competition.add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}, {"AdressIdNr", 1}});
        competition.add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"Abk", "TuS"}, {"AdressIdNr", 2}, {"AdressIdNr2", 3}});
        competition.add("Club", {{"ClubNr", 3}, {"Ort", "Würzburg"}, {"Abk", "LG"}, {"AdressIdNr", 4}});
        competition.add("Adress", {{"IdNr", 1}, {"Name", "Anna Abel"}, {"Strasse", "Rheinweg 1"}, {"PLZ", "53111"},
                       {"Ort", "Bonn"}});
        competition.add("Adress", {{"IdNr", 2}, {"Name", "Bernd Berg"}, {"Strasse", "Domplatz 2"}, {"PLZ", "50667"},
                       {"Ort", "Köln"}});
        competition.add("Adress", {{"IdNr", 3}, {"Name", "Kasse TuS"}, {"PLZ", "50668"}, {"Ort", "Köln"}});
        competition.add("Adress", {{"IdNr", 4}, {"Name", "Clara Gruß"}, {"Strasse", "Mainkai 4"}, {"PLZ", "97070"},
                       {"Ort", "Würzburg"}});
        competition.add("Teiln", {{"IdNr", 1}, {"ClubNr", 1}, {"Name", "Zander"}});
    }
    void TearDown() override
    {
        // The form may already be gone, since tests delete it themselves and the QPointer is then
        // null. Deferred deletes are flushed so nothing queued outlives the competition folder and
        // the settings the members free.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Reads the row through RowValue on the folder, not through the form's table, so assertions
    // see what the database holds, not what the form buffers.
    QVariant valueOf(const QString &table, const QString &key, int value, const QString &field)
    {
        return RowValue(folder, table, key, value, field);
    }
    bool exists(const QString &table, const QString &key, int value)
    {
        // The key field of a found row always holds a value, so an invalid QVariant means there is
        // no row with that key.
        return valueOf(table, key, value, key).isValid();
    }
    int count(const QString &table) { return RowCount(folder, table); }
    TTestClubForm *open()
    {
        // The window has no parent, so TearDown or the test must delete it; the QPointer turns
        // null if it goes earlier.
        form = TChildFormAllg::Create<TTestClubForm>(nullptr, nullptr);
        return form;
    }

    // Member order matters: CompetitionFolder must follow TempHome and ScriptedMessages, and
    // folder is initialised from competition, so it must stay declared after it.
    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    const QString folder = competition.path();
    QPointer<TTestClubForm> form;
};

TEST_F(ClubFormTest, NewClubNumberedAndCheckedOnSave)
{
    // The same insert is checked with both numbering modes. The window is reopened each pass so it
    // reads the changed AppCfg setting.
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive);
        AppCfg().ArchiveCopyClubno = archive;
        open();
        form->miInsertClick();
        ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
        // Without the archive setting the proposed number follows the highest club, 3, giving 4.
        // With it the test expects 90001.
        const int expected = archive ? 90001 : 4;
        EXPECT_EQ(form->ChildDB->fieldByName("ClubNr").asInteger(), expected);
        // The place of another club, in other letter case: refused.
        form->ChildDB->setValue("Ort", "KÖLN");
        form->ChildDB->setValue("Abk", "tus");
        messages.shown.clear();
        EXPECT_THROW(form->miPostClick(), SilentAbort);
        EXPECT_EQ(messages.texts(), QStringList{"Verein schon vorhanden"});
        // The passes use different abbreviations because the first pass stores a club with Ort
        // "KÖLN". A second "SC" would clash with it.
        const QString abk = archive ? "ESV" : "SC";
        form->ChildDB->setValue("Abk", abk);
        form->miPostClick();
        EXPECT_EQ(valueOf("Club", "ClubNr", expected, "Abk").toString(), abk);
        // Deleting the window before the next open() starts the next pass on a freshly built form.
        delete form.data();
    }
}

TEST_F(ClubFormTest, VacantAndUsedClubsStay)
{
    open();
    // Renaming the vacant club is refused with the number-range message: its number 0 lies outside
    // 1 - 999999.
    const QString range = "Erlaubte Werte: 1 - 999999";
    struct Case
    {
        const char *name;
        int nr;
        std::map<QString, QVariant> change; // empty: delete
        QString shown;
    };
    const std::vector<Case> cases = {
        {"RenameVacant", 0, {{"Ort", "Frei"}}, range},
        {"RenumberVacant", 0, {{"ClubNr", 9}},
         QString::fromUtf8("Die Nummer des Vakant-Vereins darf nicht verändert werden.")},
        {"RenumberUsed", 1, {{"ClubNr", 9}}, "Verein wird noch verwendet"},
        {"DeleteVacant", 0, {}, QString::fromUtf8("Der Vakant-Verein darf nicht gelöscht werden.")},
        {"DeleteUsed", 1, {}, "Verein wird noch verwendet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // Each case moves the window's own table to the club and then edits or deletes it there.
        ASSERT_TRUE(form->ChildDB->locate("ClubNr", c.nr));
        if (c.change.empty()) {
            // The confirmation is answered Yes, so the refusal that follows comes from the rule
            // and not from the user.
            messages.answer(ModalResult::Yes); // "Verein wirklich löschen?"
            EXPECT_THROW(form->miDeleteClick(), SilentAbort);
        } else {
            form->ChildDB->edit();
            for (const auto &[f, v] : c.change)
                form->ChildDB->setValue(f, v);
            EXPECT_THROW(form->miPostClick(), SilentAbort);
            // The failed edit is dropped so the next case starts from browsing, not from a row
            // still in Edit.
            form->miCancelClick();
        }
        // The delete cases show the confirmation first, so the refusal is compared as the last
        // message.
        EXPECT_EQ(messages.texts().last(), c.shown);
        EXPECT_TRUE(exists("Club", "ClubNr", c.nr));
    }
    EXPECT_EQ(valueOf("Club", "ClubNr", 0, "Ort").toString(), "Vakant");

    // An unused club goes with its two addresses.
    messages.shown.clear();
    // Club 2 has no participant, so it may go. Its first and second addresses, 2 and 3, go with
    // it, while club 1's address stays.
    ASSERT_TRUE(form->ChildDB->locate("ClubNr", 2));
    messages.answer(ModalResult::Yes);
    form->miDeleteClick();
    EXPECT_FALSE(exists("Club", "ClubNr", 2));
    EXPECT_FALSE(exists("Adress", "IdNr", 2));
    EXPECT_FALSE(exists("Adress", "IdNr", 3));
    EXPECT_TRUE(exists("Adress", "IdNr", 1));
}

TEST_F(ClubFormTest, VacantClubPutBackWhenMissing)
{
    {
        // The Table is scoped so it is closed before the window opens on the same table.
        Table club(folder, "Club");
        club.open();
        ASSERT_TRUE(club.locate("ClubNr", 0));
        club.deleteRecord();
    }
    open();
    EXPECT_TRUE(exists("Club", "ClubNr", 0));
}

TEST_F(ClubFormTest, AddressEditedFromItsColumn)
{
    open();
    // Club 3 has no second address, so EditAddressClick(2) opens the dialog for a new one.
    ASSERT_TRUE(form->ChildDB->locate("ClubNr", 3));
    // The address dialog, answered as the user would: a name, then OK.
    WhenDialogOpens<TAdressForm>([](TAdressForm &dialog) {
        EXPECT_TRUE(dialog.IsNew());
        EXPECT_TRUE(dialog.windowTitle().contains("LG Würzburg"));
        type(dialog.fld_Name, "Dora Dorn");
        dialog.btn_OKClick();
    });
    form->EditAddressClick(2);
    // The dialog puts the new address number into the club row, which is left in Edit until
    // posted. Addresses 1 to 4 exist, so the new number is above 4.
    ASSERT_EQ(form->ChildDB->state(), TableState::Edit);
    const int id = form->ChildDB->fieldByName("AdressIdNr2").asInteger();
    EXPECT_GT(id, 4);
    form->miPostClick();
    EXPECT_EQ(valueOf("Club", "ClubNr", 3, "AdressIdNr2").toInt(), id);
    EXPECT_EQ(valueOf("Adress", "IdNr", id, "Name").toString(), "Dora Dorn");
    // The grid shows the address with its name.
    TDWTableModel *model = form->findChild<TDWDBGrid *>("ChildDBGrid")->tableModel();
    int column = 0;
    while (column < model->columnCount() && model->columns()[column].fieldName != "AdressIdNr2")
        ++column;
    ASSERT_LT(column, model->columnCount());
    EXPECT_TRUE(model->data(model->index(model->currentRow(), column), Qt::DisplayRole).toString().startsWith(
        "Dora Dorn"));

    // Deleting it from the dialog leaves the club without it.
    WhenDialogOpens<TAdressForm>([](TAdressForm &dialog) { dialog.btn_LoeschenClick(); });
    form->EditAddressClick(2);
    form->miPostClick();
    EXPECT_EQ(valueOf("Club", "ClubNr", 3, "AdressIdNr2").toInt(), -1);
    EXPECT_FALSE(exists("Adress", "IdNr", id));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Every word of a PDF with its page and top-left corner.
struct Word
{
    int page;
    double x, y;
    QString text;
};
// Runs pdftotext -bbox, which writes each page as a page element and each word as a word element
// with its box in points. Each page match increments the counter, so the first page is 1. Each
// word gets xMin, yMin and its text. A failed or timed-out run (60 s) gives an empty list, which
// the caller asserts against.
std::vector<Word> pdfWords(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> words;
    int page = 0;
    static const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page"))
            ++page;
        else
            words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return words;
}

TEST_F(ClubFormTest, ReportInterfaceFileAndAddressLabels)
{
    open();
    TBereichClubForm &range = *form->BereichClubForm;
    range.show();
    // The counter reads chosen/all, and the four include the vacant club 0.
    EXPECT_EQ(range.fr_Club->fld_Anz->text(), "4/4"); // club 0 can be chosen here
    // The first click of btn_Alles leaves no club chosen, as the message after OK shows. The
    // second click chooses them all again.
    range.fr_Club->btn_Alles->click();
    range.btn_OK->click();
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Kein Verein ausgewählt")});
    range.fr_Club->btn_Alles->click();
    // Only the first address of each club is asked for, which the label check at the end relies
    // on.
    range.fld_ShowAdresse1->setChecked(true);
    range.fld_ShowAdresse2->setChecked(false);
    range.btn_OK->click();
    ASSERT_EQ(range.result(), QDialog::Accepted);
    form->ReportAddresses = range.CheckedAddresses();
    // BuildReport fills ReportMemDB with one row per chosen club, keyed by IdNr, expected here in
    // club-number order.
    form->BuildReport();
    QList<int> ids;
    for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
        ids << form->ReportMemDB->fieldByName("IdNr").asInteger();
    EXPECT_EQ(ids, (QList<int>{0, 1, 2, 3}));

    // The interface line of a club carries its addresses; a lost club "???".
    ASSERT_TRUE(form->ReportMemDB->locate("IdNr", 2));
    QString line;
    form->GetInterfaceLine(line);
    EXPECT_TRUE(line.contains("Bernd Berg")) << line.toStdString();
    EXPECT_TRUE(line.contains("Kasse TuS")) << line.toStdString();

    // Labels of the three real clubs on the shipped 3 x 8 sheet: one row of
    // three, each with its name, street and place.
    form->ReportMemDB->first();
    // Only the in-memory report row is deleted; the Club table keeps club 0.
    form->ReportMemDB->deleteRecord(); // not the vacant club, it has no address
    // InstallDefaultLabelLayouts puts Adressen3x8.lmf into AppCfg().LayoutDir, where it is read a
    // few lines below.
    InstallDefaultLabelLayouts();
    const QString pdf = competition.filePath("etiketten.pdf");
    // A4 PDF with zero margins, so word positions in the file map straight to the label grid on
    // the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    SetReportPrinter(&printer);
    // The label dialog is turned off so printing runs without a modal window.
    form->m_report.ShowLabelDialog = false;
    form->Reports().LabelLayoutFile = AppCfg().LayoutDir + "/Adressen3x8.lmf";
    messages.shown.clear();
    form->PrintLabels();
    // The printer lives on this stack frame, so the report printer is unset right after printing.
    SetReportPrinter(nullptr);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    const std::vector<Word> words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    // Returns the first word with exactly this text, or null.
    const auto find = [&words](const QString &text) -> const Word * {
        for (const Word &w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    };
    std::set<int> columns;
    double firstRow = -1;
    for (const char *name : {"Abel", "Berg", "Gruß"}) {
        SCOPED_TRACE(name);
        const Word *w = find(QString::fromUtf8(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->page, 1);
        if (firstRow < 0)
            firstRow = w->y;
        // Labels in one row share their top edge; 2 points allow for rounding.
        EXPECT_NEAR(w->y, firstRow, 2.0); // one row
        // A4 is 595 points wide, so x divided by a third of that gives the label column. For
        // example, x = 220 falls in column 1.
        columns.insert(int(w->x / (595.0 / 3)));
    }
    EXPECT_EQ(columns, (std::set<int>{0, 1, 2}));
    for (const char *text : {"Rheinweg", "53111", "Domplatz", "50667", "Mainkai", "97070", "Würzburg"})
        EXPECT_NE(find(QString::fromUtf8(text)), nullptr) << text;
    EXPECT_EQ(find("Kasse"), nullptr); // the second address was not asked for
}

TEST_F(ClubFormTest, ClubDialogNewClubStoredOrRemovedAgain)
{
    Table club(folder, "Club"), adress(folder, "Adress");
    club.open();
    adress.open();
    // Counts taken before any dialog, so each way of ending can be checked to leave the tables as
    // they were.
    const int clubs = count("Club"), addresses = count("Adress");
    enum class End { Cancel, CloseBox, Escape };
    for (End end : {End::Cancel, End::CloseBox, End::Escape}) {
        SCOPED_TRACE(int(end));
        {
            // Number -1 asks for a new club. The dialog stores the row at once, numbered 4 after
            // club 3 and named "Verein 4".
            TClubForm dialog(nullptr, -1, club, adress);
            ASSERT_TRUE(dialog.Prepared());
            EXPECT_TRUE(dialog.IsNew());
            EXPECT_FALSE(dialog.fld_ClubNr->isReadOnly());
            // Stored at once: other windows see it while the dialog is open.
            EXPECT_EQ(count("Club"), clubs + 1);
            EXPECT_EQ(valueOf("Club", "ClubNr", 4, "Ort").toString(), "Verein 4");
            dialog.show();
            if (end == End::Cancel)
                dialog.btn_Abbrechen->click();
            else if (end == End::CloseBox)
                dialog.close();
            else
                dialog.reject();
            // Cancel, the close box and reject all give Result -1 and remove the row made on
            // opening.
            EXPECT_EQ(dialog.Result(), -1);
        }
        EXPECT_EQ(count("Club"), clubs);
        EXPECT_EQ(count("Adress"), addresses);
    }
    {
        // A caller that drops the dialog without an answer leaves nothing behind either.
        TClubForm dialog(nullptr, -1, club, adress);
        type(dialog.fld_Ort, "Halbfertig");
    }
    EXPECT_EQ(count("Club"), clubs);
    EXPECT_EQ(count("Adress"), addresses);

    TClubForm dialog(nullptr, -1, club, adress);
    ASSERT_TRUE(dialog.Prepared());
    // Typed 0, or a number too long to type that came in otherwise.
    for (int nr : {0, 1000000}) {
        SCOPED_TRACE(nr);
        messages.shown.clear();
        if (nr == 0)
            type(dialog.fld_ClubNr, "0");
        else
            dialog.ClubDB().setValue("ClubNr", nr);
        // Both numbers are refused with the range message, and the dialog stays open with Result
        // -1.
        dialog.btn_OKClick();
        EXPECT_EQ(messages.texts(), QStringList{"Erlaubte Werte: 1 - 999999"});
        EXPECT_EQ(dialog.Result(), -1);
    }
    type(dialog.fld_ClubNr, "77");
    type(dialog.fld_Ort, "Jülich");
    type(dialog.fld_Abk, "SV");
    type(dialog.fld_Name, "Eva Ernst");
    messages.shown.clear();
    dialog.btn_OKClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // After OK, Result is the stored club's number. The name typed in the dialog makes a new
    // address linked through AdressIdNr.
    EXPECT_EQ(dialog.Result(), 77);
    EXPECT_EQ(valueOf("Club", "ClubNr", 77, "Ort").toString(), QString::fromUtf8("Jülich"));
    const int id = valueOf("Club", "ClubNr", 77, "AdressIdNr").toInt();
    EXPECT_EQ(valueOf("Adress", "IdNr", id, "Name").toString(), "Eva Ernst");
    EXPECT_EQ(count("Club"), clubs + 1);
}

TEST_F(ClubFormTest, ClubDialogOnExistingClubs)
{
    Table club(folder, "Club"), adress(folder, "Adress");
    club.open();
    adress.open();
    {
        // The vacant club is edited with its number kept.
        TClubForm dialog(nullptr, 0, club, adress);
        ASSERT_TRUE(dialog.Prepared());
        EXPECT_FALSE(dialog.IsNew());
        // An existing club's number cannot be typed over; the vacant club is opened by passing 0.
        EXPECT_TRUE(dialog.fld_ClubNr->isReadOnly());
        type(dialog.fld_Nat, "GER");
        dialog.btn_OKClick();
        EXPECT_EQ(dialog.Result(), 0);
        EXPECT_EQ(valueOf("Club", "ClubNr", 0, "Nat").toString(), "GER");
        // It had no address: one was made and linked.
        EXPECT_GT(valueOf("Club", "ClubNr", 0, "AdressIdNr").toInt(), 4);
    }
    {
        // Cancel on an existing club stores nothing typed.
        TClubForm dialog(nullptr, 2, club, adress);
        // Renaming club 2 to club 1's Ort and Abk is refused as a duplicate. Cancel afterwards
        // must drop the club fields and the address name typed.
        type(dialog.fld_Ort, "Bonn");
        type(dialog.fld_Abk, "OLG");
        dialog.btn_OKClick();
        EXPECT_EQ(messages.texts(), QStringList{"Verein schon vorhanden"});
        type(dialog.fld_Name, "Niemand");
        dialog.btn_Abbrechen->click();
    }
    EXPECT_EQ(valueOf("Club", "ClubNr", 2, "Ort").toString(), QString::fromUtf8("Köln"));
    EXPECT_EQ(valueOf("Adress", "IdNr", 2, "Name").toString(), "Bernd Berg");
    EXPECT_TRUE(exists("Club", "ClubNr", 2));
    // EditClub runs the same dialog modally.
    WhenDialogOpens<TClubForm>([](TClubForm &dialog) {
        type(dialog.fld_Abk, "TuS 1848");
        dialog.btn_OK->click();
    });
    // EditClub returns the club number, 2, after OK in the modal dialog.
    EXPECT_EQ(EditClub(2, club, adress), 2);
    EXPECT_EQ(valueOf("Club", "ClubNr", 2, "Abk").toString(), "TuS 1848");
}

TEST_F(ClubFormTest, AddressDialogNewAndCancel)
{
    Table adress(folder, "Adress");
    adress.open();
    {
        // A new address is stored on opening (5 rows), deleting is disabled, and closing removes
        // the row again (back to 4).
        TAdressForm dialog(nullptr, -1, "Zander", adress);
        ASSERT_TRUE(dialog.Prepared());
        EXPECT_FALSE(dialog.btn_Loeschen->isEnabled());
        EXPECT_EQ(count("Adress"), 5);
        dialog.show();
        dialog.close();
        EXPECT_EQ(dialog.Result(), -1);
    }
    EXPECT_EQ(count("Adress"), 4);
    {
        TAdressForm dialog(nullptr, 1, "OLG Bonn", adress);
        EXPECT_TRUE(dialog.btn_Loeschen->isEnabled());
        type(dialog.fld_Strasse, "Rheinweg 9");
        dialog.btn_Abbrechen->click();
        // Cancel on an existing address returns its number, 1, and keeps the stored street.
        EXPECT_EQ(dialog.Result(), 1);
    }
    EXPECT_EQ(valueOf("Adress", "IdNr", 1, "Strasse").toString(), "Rheinweg 1");
}

TEST_F(ClubFormTest, ClubSearchAndChoice)
{
    Table club(folder, "Club");
    club.open();
    club.first();
    {
        TSuchClubForm dialog(nullptr, club);
        // On the number index the dialog searches by number and starts with the current club, club
        // 0.
        EXPECT_FALSE(dialog.ByPlace());
        EXPECT_EQ(dialog.fld_ClubNr->text(), "0");
        dialog.fld_ClubNr->setText("2");
        // OK moves the caller's table cursor to the club found, here club 2.
        dialog.btn_OKClick();
    }
    EXPECT_EQ(club.fieldByName("ClubNr").asInteger(), 2);
    club.setIndexName("OrtAbk");
    {
        TSuchClubForm dialog(nullptr, club);
        // On the OrtAbk index it searches by place and starts with the current club's place, Köln.
        // Lowercase "w" still finds Würzburg, club 3.
        ASSERT_TRUE(dialog.ByPlace());
        EXPECT_EQ(dialog.fld_Club->text(), QString::fromUtf8("Köln"));
        dialog.fld_Club->setText("w");
        dialog.btn_OKClick();
    }
    EXPECT_EQ(club.fieldByName("ClubNr").asInteger(), 3);

    TBereichClubForm choice(nullptr, false);
    choice.show();
    EXPECT_EQ(choice.fr_Club->fld_Anz->text(), "4/4");
    // SetFiltered(true) leaves out the vacant club, so 4/4 becomes 3/3.
    choice.SetFiltered(true); // the vacant club left out
    EXPECT_EQ(choice.fr_Club->fld_Anz->text(), "3/3");
    EXPECT_EQ(choice.CheckedAddresses(), QList<int>{1}); // as AppCfg().ClubShowAddress
    choice.HideAdressOptions();
    EXPECT_FALSE(choice.grp_Adressen->isVisible());
    // With the address options hidden, no address is asked for whatever was ticked.
    EXPECT_TRUE(choice.CheckedAddresses().isEmpty());
}

} // namespace

#include "ClubFormTest.moc"
