/*
 * Checks the report print dialog against a document. It opens showing the document's orientation,
 * paper size, copies, margins and page separation, and OK either shows one error message or writes
 * copies and margins back. A fixture registers an A4 PDF printer as the report printer and clears
 * it when destroyed, so the dialog reads its paper from that printer.
 */
#include "controls/DWEdit.h"
#include "reports/DWPrintDlg.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// Builds an A4 PDF printer with zero margins that writes into a temporary home, and makes it the
// report printer for as long as the fixture lives.
struct PdfPrinterFixture
{
    PdfPrinterFixture()
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file("x.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        SetReportPrinter(&printer);
    }
    // The destructor body runs before the members are destroyed, so the registration is cleared
    // while the printer still exists.
    ~PdfPrinterFixture() { SetReportPrinter(nullptr); }
    TempHome home;
    QPrinter printer;
};
} // namespace

TEST(DWPrintDialog, ShowsTheLayoutsSettings)
{
    PdfPrinterFixture f;
    TRptDocument doc;
    doc.Orientation = 1;
    doc.Copies = 2;
    doc.MarginLeft = 159; // whole millimetres, rounded toward zero
    doc.MarginTop = 100;
    doc.SeparatePages = true;
    TDWPrintDialog dlg(nullptr, doc);
    EXPECT_EQ(dlg.windowTitle(), "Bericht drucken");
    EXPECT_EQ(dlg.fld_Orientation->text(), "Quer");
    EXPECT_EQ(dlg.fld_Size->text(), "297 x 210 mm_Millimeter");
    EXPECT_EQ(dlg.fld_DrKopien->Value(), 2);
    // The document keeps margins in tenths of a millimetre and the fields show whole millimetres:
    // 159 shows as 15, 100 as 10.
    EXPECT_EQ(dlg.fld_DrLRand->Value(), 15);
    EXPECT_EQ(dlg.fld_DrORand->Value(), 10);
    EXPECT_EQ(dlg.fld_DrRRand->text(), "0");
    EXPECT_TRUE(dlg.fld_DrSeitenTrennen->isChecked());
    EXPECT_TRUE(dlg.btn_OK->isDefault());
    EXPECT_TRUE(dlg.btn_OK2->isHidden());
}

// A printer keeps a margin it cannot print on; the sheet is still the sheet.
TEST(DWPrintDialog, SheetSizeIsThePaperNotItsPrintableArea)
{
    const struct
    {
        const char *name;
        QPageSize::PageSizeId size;
        double margin;
        int orientation;
        const char *shown;
    } cases[] = {
        {"A4 with a printer's margins", QPageSize::A4, 3.5, 0, "210 x 297 mm_Millimeter"},
        {"A4 across", QPageSize::A4, 3.5, 1, "297 x 210 mm_Millimeter"},
        {"A5 without margins", QPageSize::A5, 0, 0, "148 x 210 mm_Millimeter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PdfPrinterFixture f;
        f.printer.setPageSize(QPageSize(c.size));
        // A 3.5 mm margin shrinks the printable area, yet the expected text is still the full
        // sheet.
        f.printer.setPageMargins(QMarginsF(c.margin, c.margin, c.margin, c.margin), QPageLayout::Millimeter);
        TRptDocument doc;
        doc.Orientation = c.orientation;
        TDWPrintDialog dlg(nullptr, doc);
        EXPECT_EQ(dlg.fld_Size->text(), c.shown);
    }
}

TEST(DWPrintDialog, ChecksCopiesAndMargins)
{
    PdfPrinterFixture f;
    ScriptedMessages messages;
    TRptDocument doc;
    TDWPrintDialog dlg(nullptr, doc);
    dlg.show();

    struct Case
    {
        QString copies, top, left, right, bottom;
        QString error; // empty: accepted
    };
    // Copies 0 is out of range, and a left margin of 256 or a bottom margin of 300 goes past the
    // 255 mm limit; only the last row is valid.
    const std::vector<Case> cases = {
        {"0", "0", "0", "0", "0", "Wert nicht im erlaubten Bereich"},
        {"1", "0", "256", "0", "0", "Es ist maximal ein Rand von 255 mm erlaubt."},
        {"1", "0", "0", "0", "300", "Es ist maximal ein Rand von 255 mm erlaubt."},
        {"3", "255", "5", "7", "12", ""},
    };
    for (const Case &c : cases) {
        messages.shown.clear();
        // Clears the result so that an Accepted left by an earlier case cannot make a rejected
        // case pass.
        dlg.setResult(0);
        dlg.fld_DrKopien->setText(c.copies);
        dlg.fld_DrORand->setText(c.top);
        dlg.fld_DrLRand->setText(c.left);
        dlg.fld_DrRRand->setText(c.right);
        dlg.fld_DrURand->setText(c.bottom);
        dlg.btn_OKClick();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(messages.shown.isEmpty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        } else {
            // ASSERT ends the case before shown[0] is read when no message came.
            ASSERT_EQ(messages.shown.size(), 1) << c.error.toStdString();
            EXPECT_EQ(messages.shown[0].text, c.error);
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        }
    }
    // Only the accepted last case reaches the document, in millimetres times ten: top 255 becomes
    // 2550, left 5 becomes 50. Orientation keeps its default 0.
    EXPECT_EQ(doc.Copies, 3);
    EXPECT_EQ(doc.MarginTop, 2550);
    EXPECT_EQ(doc.MarginLeft, 50);
    EXPECT_EQ(doc.MarginRight, 70);
    EXPECT_EQ(doc.MarginBottom, 120);
    EXPECT_EQ(doc.Orientation, 0);
}
