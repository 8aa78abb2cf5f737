// The split reports of the time evaluation read back cell by cell through
// the shipped layouts: codes and times in rows as wide as line layout 2,
// extra punches and controls without time marked, at most five pairs of rows,
// participants without punches left out; then the result labels of a
// selection printed from the window to PDF.
#include "finish/PXBerProt.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/ZeitenReports.h"
#include "controls/DWEdit.h"
#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "platform/Clock.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptGrids.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"

#include <QDir>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>

#include <gtest/gtest.h>

#include <ostream>

// Gives googletest a readable form of QString and QStringList values for failure messages; list
// items are joined by "|" so empty cells still show.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit Min = WKZeitMinute;

// A course of twelve controls 31..42 then the finish 100. Runner 1 misses 32
// and punches 50 on the way; runner 2 has no stored punches; runner 3 is
// clean; runner 4 has all twelve and two extras.
class ZeitenReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        // The layouts go into the temporary home's Report folder, and build() later loads them
        // from its Default subfolder. An empty result from InstallDefaultLayouts fails the setup.
        reportDir = QDir(f.home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.addClub(1, "Bern");
        f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Kurz"}});
        f.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Lang"}});
        for (int b : {1, 2})
            f.add("BahnTeil", {{"BahnNr", b}, {"TbNr", 1}, {"Bez", "Lauf"}});
        // Position numbers count from 1 within each course, so p is reset before the second
        // course.
        int p = 0;
        for (int code : {31, 32, 100})
            f.add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
        p = 0;
        for (int code = 31; code <= 42; ++code)
            f.add("BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
        // The two categories differ only in their last argument, 1 and 2, which matches the course
        // numbers added above.
        f.addKat(1, N, 0, 1, 0, 1);
        f.addKat(2, N, 0, 1, 0, 2);
        // Runner 1 skips 32 and punches 50, which is not on course 1. That gives the expected
        // "*32" with "-----" and a trailing "*50".
        runner(1, 1, {{31, 5 * Min}, {50, 6 * Min}, {100, 9 * Min}});
        runner(2, 1, {});
        runner(3, 1, {{31, 4 * Min}, {32, 5 * Min}, {100, 8 * Min}});
        // Each of runner 4's codes is punched at that many minutes: 31 gives 31:00 and 42 gives
        // 42:00. The extras 60 and 61 follow at 50 and 51 minutes.
        std::vector<std::pair<int, TWKZeit>> all;
        for (int code = 31; code <= 42; ++code)
            all.push_back({code, code * Min});
        all.push_back({60, 50 * Min});
        all.push_back({61, 51 * Min});
        runner(4, 2, all);
        // With MMMSS, five minutes prints as "5:00".
        settings.timeFormat = MMMSS;
        list = std::make_unique<TZielProtList>(f.folder, 1);
        list->Fill();
    }
    // Adds a participant with start number 10+id and name "L<id>". Punches are stored in their
    // given order as CodeNrN/ZeitN from N=1. An empty list writes no TeilnZeit row, which is how
    // runner 2 has no punches.
    void runner(int id, int kat, const std::vector<std::pair<int, TWKZeit>> &punches)
    {
        f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", 1}, {"StartNr", 10 + id},
                        {"Name", QString("L%1").arg(id)}, {"Start1", 0}, {"MldKen1", true}});
        if (punches.empty())
            return;
        std::map<QString, QVariant> v{{"TeilnIdNr", id}};
        for (size_t i = 0; i < punches.size(); ++i) {
            v[QString("CodeNr%1").arg(i + 1)] = punches[i].first;
            v[QString("Zeit%1").arg(i + 1)] = punches[i].second;
        }
        f.add("TeilnZeit", v);
    }
    // The report with the shipped layout, its line 2 cut to `columns` visible time columns.
    QList<qint32> build(int variant, int columns = -1)
    {
        // A fresh document for each call, so rows() reads only the latest build.
        doc = std::make_unique<TRptDocument>();
        // The variant is appended to the file name, so variant 1 loads 005070001.rpf. EXPECT is
        // used here, not ASSERT, because this function returns a value.
        EXPECT_TRUE(doc->LoadLayout(reportDir + QString("/Default/00507000%1.rpf").arg(variant)));
        if (columns >= 0) {
            int seen = 0;
            for (TRptLabel &l : doc->LineColumns(2).Objects)
                if (l.FieldId == 23)
                    l.Visible = ++seen <= columns;
        }
        const TZeitenReports reports(f.folder, settings);
        // Variant 2 builds the missing-times report and any other value builds the split report.
        // Either returns the ids of the participants it printed.
        return variant == 2 ? reports.BuildMissingTimesReport(*doc, list->Rows())
                            : reports.BuildSplitReport(*doc, list->Rows());
    }
    // Each line-2 row's visible time cells joined by spaces, the participant lines as their name.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < doc->Rows.Count(); ++i) {
            const quint8 kind = doc->Rows.Kinds[i];
            const QStringList cells = doc->Rows.Strings[i].split('\t');
            if (kind == rkLine1) {
                // A participant line yields only the cell of field 1, which holds the name.
                out << cells.value(doc->LineColumns(1).FindColumn(0, 1));
            } else if (kind == rkLine1 + 1) {
                QStringList shown;
                // FindColumn returns a negative index after the last occurrence, which ends the
                // loop. Empty cells are skipped, so short rows join without extra spaces.
                for (int occ = 1;; ++occ) {
                    const int c = doc->LineColumns(2).FindColumn(occ, 23);
                    if (c < 0)
                        break;
                    if (!cells.value(c).isEmpty())
                        shown << cells.value(c);
                }
                out << shown.join(' ');
            }
        }
        return out;
    }

    DrawFolder f;
    QString reportDir;
    TZielReportSettings settings;
    std::unique_ptr<TZielProtList> list;
    std::unique_ptr<TRptDocument> doc;
};

TEST_F(ZeitenReportsTest, SplitReportMarksExtrasAndGapsAndCutsAtFivePairs)
{
    list->Rows()[3].Selected = false; // runner 4 comes below with narrow rows
    // Runner 2 is still selected but is left out because he has no punches.
    EXPECT_EQ(build(1), (QList<qint32>{1, 3}));
    // Runner 1's code row reads 31, then the missing 32 with "*", then the finish, then the extra
    // 50 with "*". His time row holds "-----" under the missing control.
    EXPECT_EQ(rows(), (QStringList{"L1", "31 *32 100 *50", "5:00 ----- 9:00 6:00", "L3", "31 32 100",
                                   "4:00 5:00 8:00"}));

    // Two columns: runner 4's fourteen entries are cut to five pairs of rows, ten entries.
    for (TZielProtRow &r : list->Rows())
        r.Selected = r.IdNr == 4;
    // With two columns, fourteen entries would need seven pairs of rows. The cut at five pairs
    // keeps 31..40 and drops 41, 42, 60 and 61.
    EXPECT_EQ(build(1, 2), QList<qint32>{4});
    EXPECT_EQ(rows(), (QStringList{"L4", "31 32", "31:00 32:00", "33 34", "33:00 34:00", "35 36", "35:00 36:00",
                                   "37 38", "37:00 38:00", "39 40", "39:00 40:00"}));

    // A layout without a time column: the participant lines alone.
    for (TZielProtRow &r : list->Rows())
        r.Selected = true;
    EXPECT_EQ(build(1, 0), (QList<qint32>{1, 3, 4}));
    EXPECT_EQ(rows(), (QStringList{"L1", "L3", "L4"}));
}

TEST_F(ZeitenReportsTest, MissingTimesReportTakesGapsAndExtrasOnly)
{
    // Runner 3 is clean, so he is left out. Runner 1 has a gap and an extra, and runner 4 has
    // extras.
    EXPECT_EQ(build(2), (QList<qint32>{1, 4}));
    EXPECT_EQ(rows().mid(0, 3), (QStringList{"L1", "31 *32 100 *50", "5:00 ----- 9:00 6:00"}));
    // Index 6 is runner 4's second code row. The shipped layout fits ten codes per row, so after
    // 31..40 this row holds 41 and 42 and then the extras 60 and 61.
    EXPECT_EQ(rows().value(6), "41 42 *60 *61");
}

// ---------------------------------------------------------------------------
// The window

class TTestEvalForm : public TPXZielZeitenAuswertenForm
{
public:
    using TPXZielZeitenAuswertenForm::TPXZielZeitenAuswertenForm;
    using TPXZielZeitenAuswertenForm::ChildDBReport;
    using TPXZielZeitenAuswertenForm::fld_Start;
    using TPXZielZeitenAuswertenForm::m_report;
};

// Runs the evaluation window inside the program with one course whose controls have descriptions
// "P<code>", and the same three kinds of runner as above.
class EvaluationReports : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        SetUpProgram([] {});
        const QString db = WKDaten().WKFolder;
        AddRow(db, "Club", {{"ClubNr", 1}, {"Ort", "Bern"}});
        AddRow(db, "Bahnen", {{"BahnNr", 1}, {"Bez", "Kurz"}});
        AddRow(db, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}});
        int p = 0;
        for (int code : {31, 32, 100})
            AddRow(db, "BahnPosten",
                   {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", QString("P%1").arg(code)}});
        AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        const struct
        {
            int id;
            std::vector<std::pair<int, TWKZeit>> punches;
        } people[] = {{1, {{31, 5 * Min}, {50, 6 * Min}, {100, 9 * Min}}},
                      {2, {}},
                      {3, {{31, 4 * Min}, {32, 5 * Min}, {100, 8 * Min}}}};
        for (const auto &person : people) {
            AddRow(db, "Teiln", {{"IdNr", person.id}, {"KatNr", 1}, {"ClubNr", 1}, {"StartNr", 10 + person.id},
                                 {"Name", QString("Läufer%1").arg(person.id)}, {"Start1", 0}, {"MldKen1", true}});
            if (person.punches.empty())
                continue;
            std::map<QString, QVariant> v{{"TeilnIdNr", person.id}};
            for (size_t i = 0; i < person.punches.size(); ++i) {
                v[QString("CodeNr%1").arg(i + 1)] = person.punches[i].first;
                v[QString("Zeit%1").arg(i + 1)] = person.punches[i].second;
            }
            AddRow(db, "TeilnZeit", v);
        }
        AppCfg().RptZFormat = MMMSS;
        AppCfg().StZAbs = false;
    }
    void TearDown() override
    {
        // Deleting through the QPointer does nothing once the form is gone. Posted deferred
        // deletes are then flushed so they run before the program state is torn down.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    QPointer<TTestEvalForm> form;
};

TEST_F(EvaluationReports, SplitReportAndLabelsOfASelection)
{
    form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(form && form->Dialog());
    // The handler must be registered before the menu call that opens the range dialog. Clicking OK
    // accepts the selection the dialog starts with.
    WhenDialogOpens<TBereichPXZielProtForm>([](TBereichPXZielProtForm &d) { d.btn_OK->click(); });
    form->miZwischenzeitenClick();
    ASSERT_TRUE(form->InReportMode());
    QStringList names, cells;
    const TRptDocument &doc = *form->ChildDBReport;
    for (int i = 0; i < doc.Rows.Count(); ++i) {
        const QStringList row = doc.Rows.Strings[i].split('\t');
        if (doc.Rows.Kinds[i] == rkLine1)
            names << row.value(doc.LineColumns(1).FindColumn(0, 1));
        else if (doc.Rows.Kinds[i] == rkLine1 + 1)
            for (int occ = 1; occ <= 4; ++occ)
                cells << row.value(doc.LineColumns(2).FindColumn(occ, 23));
    }
    // The runner without punches is left out.
    EXPECT_EQ(names, (QStringList{"Läufer1", "Läufer3"}));
    // The first eight cells are runner 1's code row followed by his time row.
    EXPECT_EQ(cells.mid(0, 8), (QStringList{"31", "*32", "100", "*50", "5:00", "-----", "9:00", "6:00"}));
    // Report mode is left before the label half starts.
    form->miReportEndeClick();

    // Without pdftotext the label half is skipped, and the report checks above have already run.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString layoutFile = home.file("schnell.lmf");
    {
        TLabelLayout layout;
        layout.Name = "2 x 4";
        layout.Cols = 2;
        layout.Rows = 4;
        const struct
        {
            int nr, x, y;
        } fields[] = {{1, 3, 6}, {139, 3, 12}, {23, 25, 12}, {139, 3, 18}, {23, 25, 18}};
        for (const auto &field : fields) {
            auto f = std::make_unique<TLabelFeld>();
            f->FieldNr = field.nr;
            f->X = field.x;
            f->Y = field.y;
            f->Width = 20;
            layout.Fields.push_back(std::move(f));
        }
        layout.Save(layoutFile);
    }
    const QString pdf = home.file("labels.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Report printing goes to this PDF printer instead of a real one.
    SetReportPrinter(&printer);
    struct Reset
    {
        // Clears the printer when the scope is left, including through a failed ASSERT.
        ~Reset() { SetReportPrinter(nullptr); }
    } reset;
    // Runner 1 alone is chosen: his label alone, his missing control marked.
    WhenDialogOpens<TBereichPXZielProtForm>([layoutFile](TBereichPXZielProtForm &d) {
        for (TZielProtRow &r : d.List().Rows())
            r.Selected = r.IdNr == 1;
        // The label dialog opens only after OK is clicked, so its handler is registered inside the
        // first one, before the click.
        WhenDialogOpens<TDWLabelPrintDialog>([layoutFile](TDWLabelPrintDialog &dialog) {
            dialog.LayoutFile = layoutFile;
            dialog.accept();
        });
        d.btn_OK->click();
    });
    form->miSchnellwertungClick();
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList words = PdfWords(pdf);
    EXPECT_EQ(words.count("Läufer1"), 1) << words.join(' ').toStdString();
    EXPECT_EQ(words.count("Läufer3"), 0);
    EXPECT_EQ(words.count("*P32"), 1) << words.join(' ').toStdString();
    EXPECT_EQ(words.count("-----"), 1) << words.join(" ").toStdString();
    EXPECT_EQ(words.count("5:00"), 1);
}

// The reports and labels of the menus have their tool buttons, usable
// while nothing is changed, as the menus are.
TEST_F(EvaluationReports, ToolButtonsGiveTheReportsAndLabelsOfTheMenus)
{
    form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(form);
    // The form is shown because isVisible on a toolbar or action is false while its window is
    // hidden.
    form->show();
    const struct
    {
        const char *button;
        QString hint;
        int variant; // of the report or label the button starts
    } cases[] = {
        {"tbReport", "Bericht ausgeben", 1},
        {"tbFehlendeZeiten", "Bericht mit allen fehlenden und überzähligen Zwischenzeiten", 2},
        {"tbaktSchnellwertung", "Etikett (Urkunde) mit den Zeiten dieses Teilnehmers drucken", 11},
        {"tbSchnellwertung", "Mehrere Teilnehmer für Etiketten auswählen", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = form->findChild<QAction *>(c.button);
        ASSERT_TRUE(button);
        bool onToolBar = false;
        // An action's associated objects include its menus and toolbars. At least one visible
        // toolbar must carry it.
        for (QObject *o : button->associatedObjects())
            if (auto *bar = qobject_cast<QToolBar *>(o))
                onToolBar = onToolBar || bar->isVisible();
        EXPECT_TRUE(onToolBar);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), c.hint);
        // The choice of participants (or of the label layout) is cancelled.
        form->m_report.ReportVariant = 0;
        WhenDialogOpens<QDialog>([](QDialog &) {});
        button->trigger();
        EXPECT_EQ(form->m_report.ReportVariant, c.variant);
        // Because the dialog is cancelled, the window never enters report mode.
        EXPECT_FALSE(form->InReportMode());
    }
    // A participant changed and not saved: no report and no label.
    emit form->fld_Start->textEdited("1:00");
    ASSERT_TRUE(form->IsModified());
    // All four actions must be disabled while the change is unsaved.
    for (const auto &c : cases)
        EXPECT_FALSE(form->findChild<QAction *>(c.button)->isEnabled()) << c.button;
}

} // namespace
