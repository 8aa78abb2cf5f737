// The fee window and its settings dialog, offscreen on a real competition
// database: opening without clubs, the paid sums and fee titles of the grid,
// the settings dialog, and the club statement printed to PDF.
#include "entries/OLMldStgCfg.h"
#include "entries/PXMldStartgeldForm.h"

#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Subclass that only re-exports protected members of TPXMldStartgeldForm, namely its report
// settings, grid, report dataset and ShowReportMode, so the tests can reach them. Q_OBJECT is why
// the file ends by including its moc output.
class TTestStartgeldForm : public TPXMldStartgeldForm
{
    Q_OBJECT
public:
    using TPXMldStartgeldForm::TPXMldStartgeldForm;
    using TPXMldStartgeldForm::m_report;
    using TPXMldStartgeldForm::ChildDBGrid;
    using TPXMldStartgeldForm::ChildDBReport;
    using TPXMldStartgeldForm::ShowReportMode;
};

namespace {

class StartgeldFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pins the system formats so the expected amount texts, such as "22,00 €", do not depend
        // on the machine running the tests.
        SystemFormats::pinForTests();
        // Club 0 ("Vakant") exists in every case. Without a club numbered above zero the window
        // refuses to open, and club 0 is left out of the grid and the sums.
        competition.add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        WKCfg().Name = "Bergheimer Nacht-OL";
        WKCfg().RentSIPrice = 2.5;
        // names[0] is a placeholder because the fees are indexed 1 to 5. Fee i costs i, except
        // Essen, which costs 8.
        const char *names[] = {"", "Essen", "Zelt", "Bus", "Karte", "Rabatt"};
        for (size_t i = 1; i <= 5; ++i) {
            WKCfg().EFName[i] = names[i];
            WKCfg().EFAmount[i] = double(i);
        }
        WKCfg().EFAmount[1] = 8.0;
        WKCfg().FileName = folder + "/WK.CFG";
        // The settings dialog reads WK.CFG again, so the file must hold these values before any
        // dialog opens.
        WKCfg().Save(); // the settings dialog reads WK.CFG again
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The worked example: club 1 ordered two meals and paid 5 as a whole;
    // two of its three participants paid (10 and 12), all three rent a card.
    void addExample()
    {
        // The runner data gives a worked example. Entry fees 10+12+18 = 40, plus 2 meals × 8 = 16,
        // plus 3 rented cards × 2,50 = 7,50, make 63,50, which is the statement's expected Summe.
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bergheim"}, {"Abk", "OLG"}, {"SGAnz1", 2}, {"SG1", 5.0}});
        competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}});
        const struct
        {
            int id;
            const char *name;
            double fee;
            bool paid;
        } runners[] = {{1, "Abel", 10, true}, {2, "Bode", 12, true}, {3, "Cramer", 18, false}};
        for (const auto &r : runners)
            competition.add("Teiln", {{"IdNr", r.id}, {"ClubNr", 1}, {"KatNr", 1}, {"Name", r.name}, {"IstStartgeld", r.fee},
                          {"Bezahlt", r.paid}, {"MietSIKarte", true}});
        competition.add("Teiln", {{"IdNr", 4}, {"ClubNr", 0}, {"KatNr", 1}, {"Name", "Vakant"}, {"IstStartgeld", 50.0},
                      {"Bezahlt", true}});
    }
    QString gridText(int row, int column)
    {
        // Reads the cell's display text from the grid's model, as the grid shows it.
        const QAbstractItemModel *m = form->ChildDBGrid->model();
        return m->data(m->index(row, column), Qt::DisplayRole).toString();
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    const QString folder = competition.path();
    QPointer<TTestStartgeldForm> form;
};

TEST_F(StartgeldFormTest, DoesNotOpenWithoutANumberedClub)
{
    // Only club 0 exists here, so creating the window is expected to show "Kein Verein
    // eingegeben".
    form = TChildFormAllg::Create<TTestStartgeldForm>(nullptr, nullptr);
    EXPECT_TRUE(messages.texts().contains("Kein Verein eingegeben")) << messages.texts().join('|').toStdString();
}

// Every title fits its column as the header draws it, bold while its column
// is the order's: "Bez.-Einzeln" shows the club number's order too and read
// "Bez.-Einzelr".
TEST_F(StartgeldFormTest, EveryColumnTitleFitsItsColumn)
{
    addExample();
    form = TChildFormAllg::Create<TTestStartgeldForm>(nullptr, nullptr);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    TDWDBGrid *grid = form->ChildDBGrid;
    QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *m = grid->model();
    // MarkIndexColumns sets a bold font on the columns of the current order, so the fonts read in
    // the loop reflect it.
    grid->MarkIndexColumns();
    int bold = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        QStyleOptionHeader title;
        title.initFrom(header);
        title.text = m->headerData(c, Qt::Horizontal).toString();
        // Measures the title with the column's own header font resolved against the header's font,
        // so a bold title is measured bold.
        title.fontMetrics = QFontMetrics(m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().resolve(header->font()));
        bold += m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
        // CT_HeaderSection gives the size the style needs to draw this title. The column must be
        // at least that wide.
        const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &title, QSize(), header);
        EXPECT_GE(grid->columnWidth(c), needed.width()) << title.text.toStdString();
    }
    EXPECT_EQ(bold, 2); // "Nr" and "Bez.-Einzeln": the club number
}

TEST_F(StartgeldFormTest, GridShowsClubsAboveZeroWithTheirPaidSumsAndFeeNames)
{
    addExample();
    form = TChildFormAllg::Create<TTestStartgeldForm>(nullptr, nullptr);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const QAbstractItemModel *m = form->ChildDBGrid->model();
    // Only club 1 appears, because club 0 is left out.
    ASSERT_EQ(m->rowCount(), 1); // the vacant club stays out
    EXPECT_EQ(gridText(0, 1), "OLG Bergheim");
    // 22,00 is 10 + 12 from the two paid participants. Cramer's unpaid 18 and club 0's 50 are not
    // counted.
    EXPECT_EQ(gridText(0, 3), "22,00 \u20AC"); // "Bez.-Einzeln"
    // The fee columns start at column 4 with EFName[1], so fee 3 is column 6.
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Essen");

    // Renaming fee 3 in the settings shows at once in the grid's title.
    WhenDialogOpens<TOLMldStgCfgForm>([](TOLMldStgCfgForm &dialog) {
        dialog.fld_Name[3]->setText("Shuttle");
        dialog.btn_OKClick();
    });
    form->miEinstellungenClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(WKCfg().EFName[3], "Shuttle");
    EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), "Shuttle");
}

TEST_F(StartgeldFormTest, SettingsAreRefusedInNetworkModeAndNeedEveryField)
{
    // Each case sets network mode, the name field to clear (1 to 5, or 0 for none), and the single
    // message expected.
    struct Case
    {
        const char *name;
        bool remote;
        int emptyName; // 0: none
        QString shown;
    };
    const std::vector<Case> cases = {
        {"NetworkMode", true, 0, "Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."},
        {"EmptyName", false, 4, "unvollstaendige Eingabe: Bezeichnung 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppCfg().IsRemote = c.remote;
        // Messages accumulate across cases, so only those shown after this point are compared.
        const qsizetype before = messages.texts().size();
        TOLMldStgCfgForm dialog(nullptr);
        // Fee 1 is renamed so that any store would change EFName[1] from "Essen".
        dialog.fld_Name[1]->setText("Frühstück");
        if (c.emptyName)
            dialog.fld_Name[size_t(c.emptyName)]->clear();
        dialog.btn_OKClick();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(messages.texts().mid(before), QStringList{c.shown});
        EXPECT_EQ(WKCfg().EFName[1], "Essen"); // nothing stored
    }
    // IsRemote is reset so the rest of the run does not continue in network mode.
    AppCfg().IsRemote = false;
}

TEST_F(StartgeldFormTest, ClubStatementPrintedToPdfShowsCommaAmountsAndTheEuroSign)
{
    // The PDF is read back as text with pdftotext, so the test is skipped without it.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    addExample();
    form = TChildFormAllg::Create<TTestStartgeldForm>(nullptr, nullptr);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    form->m_report.ReportVariant = 22;
    form->ShowReportMode();
    ASSERT_TRUE(form->InReportMode());

    const QString pdf = competition.filePath("abrechnung.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Routes the report's printing to this PDF printer with no print dialog. The printer is reset
    // to nullptr afterwards, before it goes out of scope.
    SetReportPrinter(&printer);
    form->m_report.ShowPrintDialog = false;
    form->Reports().Print();
    SetReportPrinter(nullptr);

    QProcess p;
    // "-layout" keeps each label on the same text line as its amount, which the line lambda relies
    // on. "-" sends the text to standard output.
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Each text with its amount on one line of the page.
    const auto line = [&text](const QString &label, const QString &amount) {
        // True when one line both contains the label and, after trimming, ends with the amount.
        for (const QString &l : text.split('\n'))
            if (l.contains(label) && l.trimmed().endsWith(amount))
                return true;
        return false;
    };
    EXPECT_TRUE(line("Summe", "63,50 \u20AC")) << text.toStdString();
    EXPECT_TRUE(line("Bezahlt", "32,00 \u20AC")) << text.toStdString();
    // 31,50 equals the expected Summe 63,50 minus Bezahlt 32,00.
    EXPECT_TRUE(line("Betrag", "31,50 \u20AC")) << text.toStdString(); // "Offener": a ligature in the PDF
    EXPECT_TRUE(line("2 x Essen", "16,00 \u20AC")) << text.toStdString();
    EXPECT_FALSE(text.contains("Vakant")); // the vacant club is in no sum
}

} // namespace

#include "StartgeldFormTest.moc"
