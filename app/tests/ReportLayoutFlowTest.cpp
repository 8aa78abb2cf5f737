// A list window of the program, its report and the layout editor working
// together on a competition: what the editor saves is what the report shows.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "entries/KatDialogs.h"
#include "entries/PXMldKategorienForm.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DWGrid.h"
#include "reports/DWLayoutComp.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/FormRegistry.h"
#include "shell/reporteditor/DWReportEditor.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// Exposes the protected ChildDBReport so the test can read the report grid directly; constructors
// are inherited unchanged and Q_OBJECT needs the .moc include at the end.
class TFlowKatForm : public TPXMldKategorienForm
{
    Q_OBJECT
public:
    using TPXMldKategorienForm::TPXMldKategorienForm;
    using TPXMldKategorienForm::ChildDBReport;
};

namespace {

// Builds "Key:Width" for each visible label in order, so two lists are equal only when the same
// columns show in the same order with the same widths; hidden labels are left out.
QStringList visibleKeys(const TRptLabelListe &list)
{
    QStringList keys;
    for (const TRptLabel &l : list.Objects)
        if (l.Visible)
            keys << QStringLiteral("%1:%2").arg(l.Key).arg(l.Width);
    return keys;
}

class ReportLayoutFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Global configuration and the form registry are reset first so nothing left from a
        // previous test reaches this one; the competition database is then built fresh in the
        // temporary folder.
        FreeWKCfg();
        FreeAppCfg();
        ClearFormRegistry();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        RegisterProgramWindows();
        folder = m_dir.path();
        WKDaten().WKFolder = folder;
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        Table kat(folder, "Kat");
        kat.open();
        // Three categories are enough for the category report to have rows to lay out.
        const char *names[][2] = {{"H21", "Herren 21"}, {"D21", "Damen 21"}, {"H45", "Herren 45"}};
        for (int i = 0; i < 3; ++i) {
            kat.append();
            kat.setValue("KatNr", i + 1);
            kat.setValue("KatKurz", names[i][0]);
            kat.setValue("KatLang", names[i][1]);
            kat.post();
        }
        // PDF output into the temporary home on A4 without margins, set as the report printer, so
        // the report lays out against a known page.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file("x.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        SetReportPrinter(&printer);
    }
    void TearDown() override
    {
        // form is a QPointer, so this is null when the window is already gone; deferred deletions
        // are flushed before the database is released.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetReportPrinter(nullptr);
        Database::release(folder);
        ClearFormRegistry();
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }

    void openReport()
    {
        form = TChildFormAllg::Create<TFlowKatForm>(nullptr, nullptr);
        // The handler must be registered before miReportClick, because the range dialog opens
        // during that call; clicking OK accepts the preset range.
        WhenDialogOpens<TBereichKatForm>([](TBereichKatForm &range) { range.btn_OK->click(); });
        form->miReportClick();
        ASSERT_TRUE(form->InReportMode());
    }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
    QPrinter printer;
    QPointer<TFlowKatForm> form;
};

} // namespace

TEST_F(ReportLayoutFlowTest, EditedLayoutIsShownSavedAndRestored)
{
    openReport();
    TReportGrid &report = *form->ChildDBReport;
    const QString rpf = report.LayoutFileName;
    const QStringList before = visibleKeys(report.LineColumns(1));
    // The edit moves, widens and hides columns, so at least three are needed for the result to
    // differ from the start.
    ASSERT_GE(before.size(), 3) << before.join(' ').toStdString();

    QStringList expected;
    WhenDialogOpens<TReportEditorHost>([&](TReportEditorHost &host) {
        TReportEditorForm &editor = *host.Editor();
        const int ppm = LayoutPixelsPerMM();
        TDWGrid *grid = editor.grLine1;
        const int n = grid->columnCount();
        // The last column to the front, the (new) first one 5 mm wider, the second hidden.
        grid->horizontalHeader()->moveSection(n - 1, 0);
        // ppm is pixels per millimetre, so this adds 5 mm; at 4 pixels per mm the section grows by
        // 20 pixels.
        grid->horizontalHeader()->resizeSection(0, grid->columnWidth(0) + 5 * ppm);
        editor.SetCurrent(1, 1);
        editor.miDeleteColumnClick();
        editor.miPostClick();
        for (int c = 0; c < editor.Line(1).Count(); ++c)
            expected << QStringLiteral("%1:%2").arg(editor.Line(1).Label(c).Key).arg(editor.Line(1).Label(c).Width);
        host.Editor()->findChild<QAction *>("miClose")->trigger();
    });
    form->miReportLayoutClick();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_NE(expected, before);
    // One column was hidden, so one fewer visible key than before.
    EXPECT_EQ(expected.size(), before.size() - 1);

    // The report shows the new layout at once.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->InReportMode());
    EXPECT_EQ(visibleKeys(report.LineColumns(1)), expected);
    // The file holds exactly what the report reads: read and written again
    // over a copy of itself, not a byte changes.
    TRptDocument readBack;
    ASSERT_TRUE(readBack.LoadLayout(rpf));
    EXPECT_EQ(visibleKeys(readBack.LineColumns(1)), expected);
    const QString copy = home.file("copy.rpf");
    ASSERT_TRUE(QFile::copy(rpf, copy));
    ASSERT_TRUE(readBack.SaveLayout(copy));
    // Loading the file and saving it over a copy must give the same bytes, showing that the reader
    // and writer agree.
    EXPECT_EQ(readFileBytes(copy), readFileBytes(rpf));

    // Closed and opened again, the window shows it too.
    form->miReportEndeClick();
    ASSERT_TRUE(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openReport();
    EXPECT_EQ(visibleKeys(form->ChildDBReport->LineColumns(1)), expected);
    // ScriptedMessages records every message shown; none is expected along the whole flow.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

#include "ReportLayoutFlowTest.moc"
