/*
 * Tests of the report layout editor, run offscreen on a layout file that the fixture writes with a
 * group header and one line layout of four visible columns and a hidden fifth. Each test opens the
 * editor through TReportEditorForm::Open and drives it through its command methods, its grid
 * headers or the modal dialogs it opens. It then checks the grids in pixels and the file read back
 * with TRptDocument::LoadLayout. Widths in the file are tenths of a millimetre. The grids show
 * them as millimetres times ppm, the pixels per millimetre read after opening, less the one-pixel
 * grid line.
 */
#include "shell/reporteditor/DWReportEditor.h"

#include "controls/Accelerators.h"
#include "controls/MLFormTranslator.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "platform/IniFile.h"
#include "reports/DWGrid.h"
#include "reports/DWLayoutComp.h"
#include "reports/DWPrintDlg.h"
#include "controls/DWEdit.h"
#include "reports/DWReportColSelectDlg.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptGrids.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds one layout column whose Key and TitleKey are both key; left and width are in tenths of a
// millimetre, so a width of 400 shows as a 40 mm column.
TRptLabel column(int fieldId, const QString &key, int left, int width, bool visible = true)
{
    TRptLabel l;
    l.Key = key;
    l.TitleKey = key;
    l.FieldId = fieldId;
    l.Left = left;
    l.Width = width;
    l.Visible = visible;
    return l;
}

// A layout file of a result list (group header and one line layout) in a
// fresh program folder, and an A4 PDF printer without margins.
class ReportEditorTest : public ::testing::Test
{
protected:
    // Runs before each test. FreeAppCfg drops the settings of an earlier test, and Report/Default
    // is made so a standard layout can be put there. The file's zoom of 150 lets the tests check
    // that the editor shows 100 while the file keeps 150. The printer has no margins, so its page
    // width is the full 210 mm of A4 that the margin marker and the auto fit are checked against.
    void SetUp() override
    {
        FreeAppCfg();
        EnsureTranslationTable();
        QDir(home.path()).mkpath("Report/Default");
        file = home.file("Report/001110001.rpf");
        TRptDocument doc;
        doc.Title = "Ergebnisliste";
        doc.Zoom = 150;
        doc.HeaderColumns.Add("Kategorie", column(10, "Kategorie", 0, 400));
        TRptLabelListe &line = doc.LineColumns(1);
        line.Add("Platz", column(1, "Platz", 0, 100));
        line.Add("Name", column(2, "Name", 100, 400));
        line.Add("Verein", column(3, "Verein", 500, 300));
        line.Add("Zeit", column(4, "Zeit", 800, 200));
        // Hidden, so the grid shows four columns and HiddenColumns names list index 4.
        line.Add("Jahrgang", column(5, "Jahrgang", 0, 120, false));
        ASSERT_TRUE(doc.SaveLayout(file));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file("x.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        SetReportPrinter(&printer);
    }
    void TearDown() override
    {
        // A test may already have closed the editor; the QPointer is then null and the delete does
        // nothing. The report printer is cleared here, before the QPrinter member is destroyed, so
        // it does not point at a destroyed printer.
        delete editor.data();
        SetReportPrinter(nullptr);
        FreeAppCfg();
    }

    void open()
    {
        editor = TReportEditorForm::Open(nullptr, file);
        editor->show();
        // Read once the editor is open; the 4 the member starts with is used only before that.
        ppm = LayoutPixelsPerMM();
    }

    // Keys in stored order, the hidden columns too when visibleOnly is false.
    static QStringList keysOf(const TRptLabelListe &list, bool visibleOnly = true)
    {
        QStringList keys;
        for (const TRptLabel &l : list.Objects)
            if (l.Visible || !visibleOnly)
                keys << l.Key;
        return keys;
    }

    TempHome home;
    ScriptedMessages messages;
    QPrinter printer;
    QString file;
    QPointer<TReportEditorForm> editor;
    int ppm = 4;
};

TEST_F(ReportEditorTest, ShowsTheVisibleColumnsOnTheMillimetreScale)
{
    open();
    EXPECT_EQ(editor->windowTitle(), "Berichts-Layout Editor - Ergebnisliste");
    EXPECT_EQ(editor->property("HelpContext").toInt(), 10115);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_FALSE(editor->findChild<QAction *>("miPost")->isEnabled());
    // The window works at zoom 100 although the file says 150.
    EXPECT_EQ(editor->Layout().Zoom, 100);

    TDWGrid *grid = editor->grLine1;
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Name");
    // 100 tenths are 10 mm; one pixel goes to the grid line, so at 4 px per mm the column is 39 px
    // wide.
    EXPECT_EQ(grid->columnWidth(0), 10 * ppm - 1);
    EXPECT_EQ(grid->columnWidth(1), 40 * ppm - 1);
    EXPECT_TRUE(editor->grHeader->isVisible());
    EXPECT_FALSE(editor->grLine2->isVisible());
    EXPECT_EQ(editor->Line(1).HiddenColumns(), QList<int>{4});
    // The printer margin marker stands at the page width.
    EXPECT_EQ(editor->pnDruckerRand->x(), 210 * ppm + 1);
    // The work area is one and a half page widths: at 4 px per mm, 210 * 4 * 3 / 2 = 1260 px.
    EXPECT_EQ(editor->pnSize->width(), 210 * ppm * 3 / 2);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ReportEditorTest, MenusInGermanWithTheirLetters)
{
    QWidget owner;
    // A translator on a throwaway owner switches the texts to the configured language;
    // InstallAccelerators gives each menu text its & letter, which the loop checks.
    TMLTranslator german(&owner);
    german.SetLanguage(AppCfg().Language);
    InstallAccelerators();
    open();
    // Lets posted events be handled before the menu texts are read.
    QCoreApplication::processEvents();
    auto *bar = editor->findChild<QMenuBar *>("mn_Bearbeiten");
    ASSERT_TRUE(bar);
    QStringList texts;
    for (QAction *a : bar->actions()) {
        EXPECT_TRUE(a->text().contains('&')) << a->text().toStdString();
        texts << QString(a->text()).remove('&');
    }
    EXPECT_EQ(texts, (QStringList{"Layout", "Spalte", "Speichern", "Zurücksetzen", "Hilfe", "Schließen"}));
    QStringList columnItems;
    for (QAction *a : editor->findChild<QMenu *>("miSpalte")->actions())
        columnItems << QString(a->text()).remove('&');
    EXPECT_EQ(columnItems, (QStringList{"Spalte einfügen", "Spalte löschen"}));
    EXPECT_EQ(editor->findChild<QAction *>("tbClose")->toolTip(), "Editor schließen");
}

TEST_F(ReportEditorTest, MovedResizedAndHiddenColumnsAreSavedWithTheWindowsZoom)
{
    open();
    editor->SetCurrent(1, 0);
    // Drag "Zeit" to the front, widen "Name" to 50 mm, hide "Verein".
    editor->grLine1->horizontalHeader()->moveSection(3, 0);
    // Moving visual section 3 to place 0 gives Zeit, Platz, Name, Verein and marks the layout
    // modified, which enables saving.
    EXPECT_TRUE(editor->IsModified());
    EXPECT_TRUE(editor->findChild<QAction *>("miPost")->isEnabled());
    EXPECT_EQ(editor->grLine1->horizontalHeaderItem(0)->text(), "Zeit");
    // After the move, visual section 2 is Name; 50 * ppm - 1 pixels plus the grid line make 50 mm,
    // stored as 500.
    editor->grLine1->horizontalHeader()->resizeSection(2, 50 * ppm - 1);
    editor->SetCurrent(1, 3);
    ASSERT_EQ(editor->Line(1).Label(3).Key, "Verein");
    // Deleting hides the column; the file still lists Verein, as the second key list shows.
    editor->miDeleteColumnClick();
    editor->miPostClick();
    EXPECT_FALSE(editor->IsModified());

    TRptDocument saved;
    ASSERT_TRUE(saved.LoadLayout(file));
    // The file keeps its own zoom of 150 although the editor worked at 100.
    EXPECT_EQ(saved.Zoom, 150);
    const TRptLabelListe &line = saved.LineColumns(1);
    EXPECT_EQ(keysOf(line), (QStringList{"Zeit", "Platz", "Name"}));
    // Hidden columns follow the visible ones, in the order of their places.
    EXPECT_EQ(keysOf(line, false), (QStringList{"Zeit", "Platz", "Name", "Jahrgang", "Verein"}));
    // Each Left is the sum of the widths before it: Zeit 0, Platz 0 + 200 = 200, Name 200 + 100 =
    // 300.
    EXPECT_EQ(line.Objects[0].Left, 0);
    EXPECT_EQ(line.Objects[0].Width, 200);
    EXPECT_EQ(line.Objects[1].Left, 200);
    EXPECT_EQ(line.Objects[2].Left, 300);
    EXPECT_EQ(line.Objects[2].Width, 500);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ReportEditorTest, ResetDropsTheEdits)
{
    open();
    // The file's bytes before any edit, so it can be shown that Reset never writes.
    const QByteArray before = readFileBytes(file);
    editor->SetCurrent(1, 1);
    editor->pmdtFormatClick(2);
    // A caption with a quote and a comma, to check that it is kept exactly as typed.
    editor->SetColumnText("Läufer \",x");
    EXPECT_EQ(editor->Line(1).Columns[1].caption, "Läufer \",x");
    // Reset reloads the layout from the file, so the caption and the alignment return to Name and
    // 0.
    editor->miCancelClick();
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(editor->Line(1).Columns[1].caption, "Name");
    EXPECT_EQ(editor->Line(1).Label(1).Alignment, 0);
    EXPECT_EQ(readFileBytes(file), before);

    // A caption typed, stored and read back; one equal to the title key is not stored.
    editor->SetCurrent(1, 1);
    editor->SetColumnText("Läufer \",x");
    editor->SetCurrent(1, 0);
    // Platz equals the column's title key, so no user title is stored for it.
    editor->SetColumnText("Platz");
    editor->miPostClick();
    TRptDocument saved;
    saved.LoadLayout(file);
    EXPECT_EQ(saved.LineColumns(1).Objects[1].UserTitle, "Läufer \",x");
    EXPECT_TRUE(saved.LineColumns(1).Objects[0].UserTitle.isEmpty());
}

TEST_F(ReportEditorTest, ColumnsAreInsertedAndDeleted)
{
    open();
    editor->SetCurrent(1, 0);
    // -1 marks a column that is not in the list yet; it goes in right after the current column 0,
    // at index 1, and becomes current.
    editor->InsertColumn(TDWReportColSelectForm::NewEmptyColumn(), -1);
    ASSERT_EQ(editor->grLine1->columnCount(), 5);
    EXPECT_EQ(editor->Line(1).Label(1).FieldId, 56);
    EXPECT_EQ(editor->CurrentColumn(), 1);
    // List index 4 is the hidden Jahrgang; it is shown again after the current column 1, at index
    // 2.
    editor->InsertColumn(editor->Line(1).List().Objects[4], 4); // "Jahrgang" comes back
    EXPECT_EQ(editor->Line(1).Label(2).Key, "Jahrgang");
    editor->miPostClick();
    {
        TRptDocument saved;
        saved.LoadLayout(file);
        // Platz, the new empty column and Jahrgang come first; the three others follow in their
        // old order.
        EXPECT_EQ(keysOf(saved.LineColumns(1)), (QStringList{"Platz", MLTranslate("Leere Spalte"), "Jahrgang", "Name",
                                                             "Verein", "Zeit"}));
    }
    editor->SetCurrent(1, 1);
    editor->miDeleteColumnClick();
    editor->miPostClick();
    TRptDocument saved;
    saved.LoadLayout(file);
    // Six columns before and five after: the deleted empty column leaves the list, while a deleted
    // field column stays in it hidden.
    EXPECT_EQ(saved.LineColumns(1).Count(), 5);

    // A grid whose only column goes shows an empty grid; commands there do nothing.
    editor->SetCurrent(0, 0);
    // The header line's only column goes; the grid still has one column but no current column
    // (-1).
    editor->miDeleteColumnClick();
    EXPECT_EQ(editor->grHeader->columnCount(), 1);
    EXPECT_EQ(editor->CurrentColumn(), -1);
    // These commands run with no current column, and the test passes only if they return.
    editor->pmdtFormatClick(2);
    editor->miCloneColumnsClick();

}

TEST_F(ReportEditorTest, FixedColumnsCannotBeInsertedOrDeleted)
{
    // false marks the columns as fixed: insert and delete are disabled, and the delete command
    // leaves the four columns.
    editor = TReportEditorForm::Open(nullptr, file, false);
    editor->show();
    EXPECT_FALSE(editor->findChild<QAction *>("miInsert")->isEnabled());
    EXPECT_FALSE(editor->findChild<QAction *>("tbDelete")->isEnabled());
    editor->SetCurrent(1, 0);
    editor->miDeleteColumnClick();
    EXPECT_EQ(editor->grLine1->columnCount(), 4);
    // Their look can still change.
    editor->pmdtFormatClick(2);
    // A format change still marks the layout modified and enables saving, while insert stays off.
    EXPECT_TRUE(editor->IsModified());
    EXPECT_FALSE(editor->findChild<QAction *>("miInsert")->isEnabled());
    EXPECT_TRUE(editor->findChild<QAction *>("miPost")->isEnabled());
}

TEST_F(ReportEditorTest, SelectedColumnsTakeFontAlignmentAndWidth)
{
    open();
    TDWGrid *grid = editor->grLine1;
    editor->SetCurrent(1, 0);
    // Columns 1 and 2 join the selection, which TargetColumns then returns instead of the current
    // column.
    grid->Selection().Click(1, true, false);
    grid->Selection().Click(2, true, false);
    EXPECT_EQ(editor->TargetColumns(), (QList<int>{1, 2}));

    // The pop-up menu shows the current column's alignment; width matching
    // needs a selection.
    emit grid->customContextMenuRequested(grid->visualRect(grid->model()->index(0, 2)).center());
    // Opening the pop-up at a cell of column 2 makes it current; its alignment 0 checks Links, and
    // the selection enables width matching.
    EXPECT_EQ(editor->CurrentColumn(), 2);
    EXPECT_TRUE(editor->pmdtLinks->isChecked());
    EXPECT_FALSE(editor->pmdtRechts->isChecked());
    EXPECT_TRUE(editor->miAdjustColWidths->isEnabled());
    // Hidden so the open pop-up does not stay over the rest of the test.
    editor->ReportLayoutMenu->hide();

    RptFont big = editor->Layout().DefaultFont;
    big.size = 24;
    big.bold = true;
    // The row height before the 24-point bold font, which must grow it.
    const int rowBefore = grid->rowHeight(0);
    editor->SetColumnFont(big);
    editor->pmdtFormatClick(1);
    // Both selected columns take the current column's width, so columns 1 and 2 both match column
    // 2.
    editor->miAdjustColWidthsClick();
    EXPECT_GT(grid->rowHeight(0), rowBefore);
    for (int c : {1, 2}) {
        EXPECT_EQ(editor->Line(1).Label(c).Font, big);
        EXPECT_EQ(editor->Line(1).Label(c).Alignment, 1);
        EXPECT_EQ(grid->columnWidth(c), grid->columnWidth(2));
    }
    // Column 0 was not selected and has no font of its own.
    EXPECT_FALSE(editor->Line(1).Label(0).Font.has_value());
    // The default-font command drops the columns' own font, leaving Font empty.
    editor->miSetDefaultFontClick();
    EXPECT_FALSE(editor->Line(1).Label(1).Font.has_value());

    // Without a selection the commands act on the current column alone.
    grid->SetDWAllowMultiColSelection(true);
    editor->SetCurrent(1, 3);
    emit grid->customContextMenuRequested(grid->visualRect(grid->model()->index(0, 3)).center());
    EXPECT_FALSE(editor->miAdjustColWidths->isEnabled());
    editor->ReportLayoutMenu->hide();
    editor->pmdtFormatClick(2);
    EXPECT_EQ(editor->Line(1).Label(3).Alignment, 2);
    // Column 1 keeps its alignment 1, so only column 3 changed.
    EXPECT_EQ(editor->Line(1).Label(1).Alignment, 1);
}

TEST_F(ReportEditorTest, PrinterSettingsComeWithOkInsteadOfPrint)
{
    open();
    bool printHidden = false;
    // Runs when the print dialog opens: it records that the print button is hidden and the OK
    // button shown, sets a 15 mm left margin and accepts.
    WhenDialogOpens<TDWPrintDialog>([&](TDWPrintDialog &dialog) {
        printHidden = dialog.btn_OK->isHidden() && dialog.btn_OK2->isVisible();
        dialog.fld_DrLRand->SetValue(15);
        dialog.btn_OK2->click();
    });
    editor->miDruckerClick();
    EXPECT_TRUE(printHidden);
    EXPECT_TRUE(editor->IsModified());
    // 15 mm is stored as 150 tenths of a millimetre, and the layout counts as modified until
    // saved.
    EXPECT_EQ(editor->Layout().MarginLeft, 150);
    editor->miPostClick();
    TRptDocument saved;
    saved.LoadLayout(file);
    EXPECT_EQ(saved.MarginLeft, 150);
}

TEST_F(ReportEditorTest, PageWidthAndDefaultFont)
{
    open();
    RptFont font = editor->Layout().DefaultFont;
    font.size = 20;
    // Setting the default font marks the layout modified and grows each row to at least the font's
    // line height at the preview resolution.
    editor->SetDefaultFont(font);
    EXPECT_TRUE(editor->IsModified());
    EXPECT_GE(editor->grLine1->rowHeight(0), QFontMetrics(font.toQFont(editor->Layout().PreviewUnitsPerInch())).height());

    // Lines of 100 mm fitted to 210 mm.
    editor->miAutoSetClick();
    // The line is 100 mm wide, because Zeit ends at 800 + 200 tenths. Fitting it to the 210 mm
    // page scales by 2.1, so the font of size 20 becomes 42 and the left margin becomes 0.
    EXPECT_EQ(editor->Layout().DefaultFont.size, 42);
    EXPECT_EQ(editor->Layout().MarginLeft, 0);
    // Adds each column's pixel width and its grid line.
    int total = 0;
    for (int c = 0; c < 4; ++c)
        total += editor->grLine1->columnWidth(c) + 1;
    // Each width is cut to whole pixels, the grid lines come on top.
    EXPECT_NEAR(total, 210 * ppm, 10);
}

// Millimetre 0 of both rulers stands at the corner of the work area; the
// ruler on the left measures the lines' heights and goes with them when
// they scroll down.
TEST_F(ReportEditorTest, RulersMeasureTheWorkAreaAlsoScrolledDown)
{
    open();
    // The vertical ruler is found by its object name; the scroller holds it so it can move it with
    // the lines.
    auto *vert = editor->findChild<TDWVertRuler *>("DWVertRuler1");
    ASSERT_TRUE(vert);
    EXPECT_TRUE(vert->isVisible());
    EXPECT_EQ(editor->DWLAyoutScroller1->VertRuler, vert);
    const QPoint corner = editor->pnSize->mapToGlobal(QPoint(0, 0));
    // Millimetre 0 of the left ruler, at VertRulerGeometry::Start, is level with the work area's
    // top, its right edge touches the area's left edge, and the top ruler starts at the same
    // corner.
    EXPECT_EQ(vert->mapToGlobal(QPoint(0, VertRulerGeometry::Start)).y(), corner.y());
    EXPECT_EQ(vert->mapToGlobal(QPoint(vert->width(), 0)).x(), corner.x());
    EXPECT_EQ(editor->DWHorzRuler1->mapToGlobal(QPoint(HorzRulerGeometry::Start, 0)).x(), corner.x());
    EXPECT_GE(vert->height(), editor->DWLAyoutScroller1->viewport()->height());

    // Tall lines in a low window scroll down.
    RptFont font = editor->Layout().DefaultFont;
    // A 48-point font makes the lines taller than the window at its minimum height, so a vertical
    // scroll range appears.
    font.size = 48;
    editor->SetDefaultFont(font);
    editor->resize(editor->width(), editor->minimumHeight());
    QApplication::processEvents();
    QScrollBar *down = editor->DWLAyoutScroller1->verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    // Scrolls by 10 mm and 3 px, capped at the range, so the offset is not a whole millimetre.
    down->setValue(std::min(down->maximum(), 10 * ppm + 3));
    EXPECT_EQ(vert->Offset(), down->value());
    // The ticks for the ruler's height at the current offset; the first twelve are checked.
    const QList<RulerTick> ticks = VertRulerGeometry::Ticks(vert->height(), vert->Offset(), ppm);
    ASSERT_FALSE(ticks.isEmpty());
    const QImage picture = vert->grab().toImage();
    for (const RulerTick &t : ticks.mid(0, 12)) {
        SCOPED_TRACE(t.mm);
        // Each millimetre of the work area lies level with its tick.
        EXPECT_EQ(vert->mapToGlobal(QPoint(0, t.at)).y(), editor->pnSize->mapToGlobal(QPoint(0, t.mm * ppm)).y());
        // Each tick is drawn black from the right edge inwards for its length, and the pixel one
        // further left is not black.
        EXPECT_EQ(picture.pixelColor(vert->width() - 1 - t.length, t.at), QColor(Qt::black));
        EXPECT_NE(picture.pixelColor(vert->width() - 2 - t.length, t.at), QColor(Qt::black));
    }
    // Back at the top, the ruler's offset is 0 again.
    down->setValue(0);
    EXPECT_EQ(vert->Offset(), 0);
}

TEST_F(ReportEditorTest, StandardLayoutIsWrittenAtOnce)
{
    TRptDocument standard;
    standard.LineColumns(1).Add("Nr", column(1, "Nr", 0, 150));
    // A standard layout with the single column Nr, under Report/Default with the same file name.
    ASSERT_TRUE(standard.SaveLayout(home.file("Report/Default/001110001.rpf")));
    open();
    // No keeps the four columns. Yes loads the standard layout, writes it at once and leaves
    // nothing modified.
    messages.answer(ModalResult::No);
    editor->miSetStandardLayoutClick();
    EXPECT_EQ(editor->grLine1->columnCount(), 4);
    messages.answer(ModalResult::Yes);
    editor->miSetStandardLayoutClick();
    EXPECT_EQ(editor->grLine1->columnCount(), 1);
    EXPECT_FALSE(editor->IsModified());
    TRptDocument saved;
    saved.LoadLayout(file);
    EXPECT_EQ(keysOf(saved.LineColumns(1)), QStringList{"Nr"});
    // The same notice comes both times, before each answer.
    EXPECT_EQ(messages.texts(), (QStringList{"Der Bericht wird auf das Standard-Layout zurueckgesetzt.",
                                             "Der Bericht wird auf das Standard-Layout zurueckgesetzt."}));
}

TEST_F(ReportEditorTest, FailedSaveLeavesTheOldLayoutWhole)
{
    open();
    const QByteArray before = readFileBytes(file);
    editor->SetCurrent(1, 0);
    editor->SetColumnText("Rang");
    // The file system refuses every byte beyond a few: the layout cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // 64 bytes, fewer than the layout file needs.
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    editor->miPostClick();
    // The old limit comes back before any check, so later writes in the process are not cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(readFileBytes(file), before);
    EXPECT_TRUE(editor->IsModified());
    EXPECT_EQ(messages.texts(), QStringList{"Das Layout konnte nicht gespeichert werden."});
    // No partly written or extra file is left next to the layout.
    EXPECT_EQ(QDir(home.file("Report")).entryList(QDir::Files), QStringList{"001110001.rpf"});
    // With the limit back, the same pending edit is saved.
    editor->miPostClick();
    EXPECT_NE(readFileBytes(file), before);
}

// Without an installed printer, "PDF-Datei" is the printer: the layout
// naming a printer that is not there takes its page, and nothing is said.
TEST_F(ReportEditorTest, WithoutAPrinterTheLayoutTakesThePageOfThePdfFile)
{
    // The fixture's PDF printer is taken away, so the program chooses the printer itself.
    SetReportPrinter(nullptr);
    TRptDocument doc;
    doc.LoadLayout(file);
    doc.PrinterName = "Nirgendwo";
    doc.SaveLayout(file);
    // Skipped where a printer is installed, since the expectations hold only without one.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    open();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(ReportPrinterName(ReportPrinter()), "PDF-Datei");
    const long pageMM = std::lround(ReportPrinter().pageRect(QPrinter::Millimeter).width());
    EXPECT_GT(pageMM, 150); // an A4 sheet
    // The margin marker stands at the PDF page's width in millimetres times ppm, plus one pixel.
    EXPECT_EQ(editor->pnDruckerRand->x(), pageMM * ppm + 1);
}

TEST_F(ReportEditorTest, ClosingAsksAboutUnsavedEditsAndGivesTheZoomBack)
{
    // The host dialog opens the editor on the file.
    TReportEditorHost host(nullptr, file);
    host.show();
    TReportEditorForm *e = host.Editor();
    e->SetCurrent(1, 0);
    e->pmdtFormatClick(1);
    messages.answer(ModalResult::Yes);
    // Closing with an unsaved alignment asks about it; Yes stores it, and the host ends as
    // accepted.
    host.reject();
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.result(), QDialog::Accepted);
    // After closing, the editor's layout holds the file's zoom of 150 again, and the file has it
    // too.
    EXPECT_EQ(e->Layout().Zoom, 150);
    TRptDocument saved;
    saved.LoadLayout(file);
    EXPECT_EQ(saved.LineColumns(1).Objects[0].Alignment, 1);
    EXPECT_EQ(saved.Zoom, 150);
}

} // namespace
