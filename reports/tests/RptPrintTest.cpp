#include "reports/DefaultLayouts.h"
#include "reports/PrintBoxes.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptPrintOut.h"
#include "reports/RptText.h"
#include "reports/tests/InkedLines.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A file printer on A4 without unprintable borders, in place of the program's printer.
class PdfPrinter
{
public:
    explicit PdfPrinter(const QString &file)
        : printer(QPrinter::HighResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        SetReportPrinter(&printer);
    }
    ~PdfPrinter() { SetReportPrinter(nullptr); }
    QPrinter printer;
};

// The text of each page as pdftotext reads it.
QStringList pdfPages(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

TRptLabel col(int fieldId, int left, int width, int alignment = 0)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Left = left;
    l.Width = width;
    l.Alignment = quint8(alignment);
    return l;
}

struct PrintReport
{
    TRptDocument doc;
    PrintReport()
    {
        doc.HeaderColumns.Add("Kategorie", col(10, 0, 600));
        doc.LineColumns(1).Add("Nr", col(1, 0, 150, 2));
        doc.LineColumns(1).Add("Name", col(2, 200, 600));
        doc.LineColumns(1).Add("Zeit", col(4, 900, 250, 2));
        doc.UseLine(1);
        doc.PrepareLayout();
    }
    void group(const QString &title)
    {
        QString h;
        doc.NewHeaderRow(h);
        doc.SetHeaderCell(h, title, 0, 10);
        doc.AddHeaderRow(h);
    }
    void runners(int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            QString r;
            doc.NewLineRow(1, r);
            doc.SetLineCell(1, r, 0, 1, QString::number(i));
            doc.SetLineCell(1, r, 0, 2, QStringLiteral("Laeufer%1").arg(i, 4, 10, QChar('0')));
            doc.SetLineCell(1, r, 0, 4, "12:34");
            doc.AddLineRow(1, r);
        }
    }
    void print(const QString &file)
    {
        PdfPrinter pdf(file);
        TRptPrintOut out("Ergebnisliste", "Testlauf 2026", doc);
        out.DateText = "Sa 12.12.2026 14:00";
        out.Print();
    }
};

int countRunners(const QString &page)
{
    return int(page.count(QStringLiteral("Laeufer")));
}

} // namespace

TEST(RptPrint, ThreeGroupsWithContinuationAndKeepTogether)
{
    TempHome home;
    ScriptedMessages messages;

    // How many runner rows a first and a continued page hold.
    PrintReport calibration;
    calibration.group("Kalibrierung");
    calibration.runners(1, 300);
    calibration.print(home.file("cal.pdf"));
    const QStringList cal = pdfPages(home.file("cal.pdf"));
    ASSERT_GE(cal.size(), 3);
    const int firstPage = countRunners(cal[0]);
    const int nextPage = countRunners(cal[1]);
    ASSERT_GT(firstPage, 20);

    // Group 1 small; group 2 runs onto page 2 and leaves 7 free rows there;
    // group 3 asks to be kept together with its 9 runners.
    PrintReport r;
    r.group("H21 Elite");
    r.runners(1, 5);
    r.group("D21 Elite");
    r.runners(100, (firstPage - 6) + (nextPage - 7));
    r.doc.AddKeepTogether(10);
    r.group("H35 Senioren");
    r.runners(500, 9);
    r.print(home.file("erg.pdf"));

    const QStringList pages = pdfPages(home.file("erg.pdf"));
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages[i];
        EXPECT_TRUE(page.contains("Testlauf 2026")) << i;
        EXPECT_TRUE(page.contains("Sa 12.12.2026 14:00")) << i;
        EXPECT_TRUE(page.contains("Ergebnisliste")) << i;
        EXPECT_TRUE(page.contains(QStringLiteral("Seite %1").arg(i + 1))) << i;
        EXPECT_TRUE(page.contains(ProductLine())) << i;
        EXPECT_TRUE(page.contains("Name")) << i; // the captions
    }
    EXPECT_TRUE(pages[0].contains("H21 Elite"));
    EXPECT_TRUE(pages[0].contains("D21 Elite"));
    // Page 2 goes on with group 2 under its repeated header.
    const QRegularExpression continued("D21 Elite\\s+\\(Forts\\.\\)");
    EXPECT_TRUE(continued.match(pages[1]).hasMatch()) << pages[1].toStdString();
    EXPECT_LT(pages[1].indexOf("(Forts.)"), pages[1].indexOf("Laeufer"));
    EXPECT_FALSE(continued.match(pages[0]).hasMatch());
    // Group 3 would have fitted by the group header rule but is kept whole on page 3.
    EXPECT_FALSE(pages[1].contains("H35 Senioren"));
    EXPECT_TRUE(pages[2].contains("H35 Senioren"));
    EXPECT_FALSE(pages[2].contains("(Forts.)"));
    for (int i = 500; i < 509; ++i)
        EXPECT_TRUE(pages[2].contains(QStringLiteral("Laeufer%1").arg(i, 4, 10, QChar('0')))) << i;
    EXPECT_EQ(countRunners(pages[1]), nextPage - 7);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(RptPrint, SeparatePagesPageBreaksAndCopies)
{
    TempHome home;
    ScriptedMessages messages;
    PrintReport r;
    r.doc.AddEmptyRow();
    r.group("Gruppe A");
    r.runners(1, 2);
    r.doc.AddEmptyRow();
    r.group("Gruppe B");
    r.runners(3, 2);
    r.doc.AddPageBreak();
    r.runners(5, 1);
    r.doc.AddPageBreak(); // last row: no empty page
    r.doc.SeparatePages = true;
    r.doc.Copies = 3;

    PdfPrinter pdf(home.file("unused.pdf"));
    TRptPrintOut out("Liste", "Lauf", r.doc);
    out.OnBeginJob = [&](QPrinter &printer, int copy) {
        printer.setOutputFileName(home.file(QStringLiteral("kopie%1.pdf").arg(copy)));
    };
    out.Print();
    for (int copy = 1; copy <= 3; ++copy) {
        const QStringList pages = pdfPages(home.file(QStringLiteral("kopie%1.pdf").arg(copy)));
        ASSERT_EQ(pages.size(), 3) << copy;
        EXPECT_TRUE(pages[0].contains("Gruppe A") && pages[0].contains("Seite 1"));
        EXPECT_FALSE(pages[0].contains("Gruppe B"));
        EXPECT_TRUE(pages[1].contains("Gruppe B") && pages[1].contains("Seite 2"));
        EXPECT_TRUE(pages[2].contains("Laeufer0005") && pages[2].contains("(Forts.)"));
    }
}

TEST(RptPrint, AbortStopsLaterCopies)
{
    TempHome home;
    ScriptedMessages messages;
    PrintReport r;
    r.group("G");
    r.runners(1, 3);
    r.doc.Copies = 3;
    PdfPrinter pdf(home.file("unused.pdf"));
    TRptPrintOut out("Liste", "Lauf", r.doc);
    out.OnBeginJob = [&](QPrinter &printer, int copy) {
        printer.setOutputFileName(home.file(QStringLiteral("k%1.pdf").arg(copy)));
        if (copy == 2)
            out.Box()->OKButton->click();
    };
    out.Print();
    EXPECT_EQ(pdfPages(home.file("k1.pdf")).size(), 1);
    EXPECT_TRUE(pdfPages(home.file("k3.pdf")).isEmpty());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Ausdruck abgebrochen");
    EXPECT_EQ(messages.shown[0].caption, "Liste");
}

// Without an installed printer a report prints as "PDF-Datei": the file is
// asked for each time, the last one proposed; cancelled, nothing is printed
// and nothing is said.
TEST(RptPrint, WithoutAPrinterPrintsIntoThePdfFileAskedFor)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    TempHome home;
    ScriptedMessages messages;
    PrintReport r;
    r.runners(1, 1);
    const QString pdf = home.file("liste.pdf");
    TRptPrintOut out("Liste", "Lauf", r.doc);
    WhenDialogOpens<QFileDialog>([&](QFileDialog &f) {
        f.selectFile(pdf);
        QMetaObject::invokeMethod(&f, "accept");
    });
    out.Print();
    EXPECT_TRUE(pdfPages(pdf).join('\n').contains("Liste")) << pdf.toStdString();
    ASSERT_TRUE(QFile::remove(pdf));
    QString proposed;
    WhenDialogOpens<QFileDialog>([&](QFileDialog &f) {
        proposed = f.selectedFiles().value(0);
        f.reject();
    });
    out.Print();
    EXPECT_EQ(proposed, pdf);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// A column title a little wider than its column is printed whole: the
// preliminary result list's "Rückstand" lost its first letter.
TEST(RptPrint, AColumnTitleWiderThanItsColumnIsPrintedWhole)
{
    TempHome home;
    ScriptedMessages messages;
    const QString reports = home.file("Report");
    ASSERT_FALSE(InstallDefaultLayouts(reports).isEmpty());
    TRptDocument doc;
    ASSERT_TRUE(doc.LoadLayout(reports + "/Default/005050001.rpf"));
    doc.UseLine(1);
    doc.PrepareLayout();
    QString h;
    doc.NewHeaderRow(h);
    doc.AddHeaderRow(h);
    QString r;
    doc.NewLineRow(1, r);
    doc.SetLineCell(1, r, 0, 1, "Berger Anna");
    doc.SetLineCell(1, r, 0, 16, "45:12");
    doc.SetLineCell(1, r, 0, 122, "+1:02");
    doc.AddLineRow(1, r);
    const QString pdf = home.file("vorlaeufig.pdf");
    {
        PdfPrinter printer(pdf);
        TRptPrintOut out("Vorläufiges Ergebnis", "Testlauf", doc);
        out.Print();
    }
    const QString page = pdfPages(pdf).value(0);
    EXPECT_TRUE(page.contains(QStringLiteral("Rückstand"))) << page.toStdString();
}

// A control's name in a time column too narrow for it prints whole over the
// empty columns before it: "Posten 1" came out as ")osten 1", its first
// letter cut off by the column's edge.
TEST(RptPrint, AControlNameWiderThanItsColumnPrintsWhole)
{
    TempHome home;
    ScriptedMessages messages;
    TRptDocument doc;
    // Line 1 holds the name in a wide column, line 2 in a narrow right-aligned
    // one after an empty column, as the split-time lists do.
    doc.LineColumns(1).Add("Name", col(1, 0, 600));
    doc.LineColumns(2).Add("Platz", col(26, 0, 150, 2));
    doc.LineColumns(2).Add("Zeit1", col(23, 200, 80, 2));
    doc.UseLine(1);
    doc.UseLine(2);
    doc.PrepareLayout();
    doc.MarginLeft = 200;
    doc.AddLineRow(1, "Posten 1\t");
    doc.AddLineRow(2, "\tPosten 1\t");
    const QString pdf = home.file("namen.pdf");
    {
        PdfPrinter printer(pdf);
        TRptPrintOut out("Zwischenzeiten", "Testlauf", doc);
        out.PrintHeader = false;
        ASSERT_TRUE(out.Print());
    }
    // The page as an image, 10 pixels a millimetre (254 dpi).
    QProcess p;
    p.start("pdftoppm", {"-r", "254", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, home.file("seite")});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    const QImage page(home.file("seite.pgm"));
    ASSERT_FALSE(page.isNull());
    // The dark pixels of each printed line: its first and last column.
    const std::vector<std::pair<int, int>> lines = inkedLines(page, 0);
    ASSERT_EQ(lines.size(), 2u);
    const int columnLeft = 200 + 200; // margin and column, in 0.1 mm
    EXPECT_LT(lines[1].first, columnLeft) << "the name is wider than its column";
    EXPECT_NEAR(lines[1].second - lines[1].first, lines[0].second - lines[0].first, 3);
}

TEST(RptPrint, EffectiveMarginsAndRuleWidth)
{
    TempHome home;
    ScriptedMessages messages;
    struct Case
    {
        int marginLeft;
        int expectedLeft;
    };
    // The printer cannot print the outer inch of the sheet (25.4 mm: exact in PDF points).
    for (const Case &c : std::vector<Case>{{300, 46}, {200, 0}, {254, 0}, {255, 1}}) {
        PrintReport r;
        r.doc.LineColumns(1).Objects[2].Visible = false;
        r.doc.LineColumns(1).Objects[1].Width = 200; // columns end at 40 mm
        r.runners(1, 1);
        r.doc.MarginLeft = c.marginLeft;
        r.doc.MarginTop = 354;
        PdfPrinter pdf(home.file("m.pdf"));
        pdf.printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
        TRptPrintOut out("Liste", "Lauf", r.doc);
        out.Print();
        EXPECT_EQ(out.EffectiveMargins().left(), c.expectedLeft) << c.marginLeft;
        EXPECT_EQ(out.EffectiveMargins().top(), 100);
        EXPECT_EQ(out.EffectiveMargins().right(), 0);
        EXPECT_EQ(out.PrintWidth(), 60 * out.AverageCharWidth());
        EXPECT_GT(out.PrintWidth(), 400);
    }
}

TEST(RptPrint, RepeatedSubHeaderAndGroupHeaderNeedsFiveRows)
{
    TempHome home;
    ScriptedMessages messages;
    PrintReport cal;
    cal.group("Kalibrierung");
    cal.runners(1, 300);
    cal.print(home.file("cal.pdf"));
    const int firstPage = countRunners(pdfPages(home.file("cal.pdf")).value(0));
    ASSERT_GT(firstPage, 20);

    PrintReport r;
    r.doc.LineColumns(2).Add("Etappe", col(20, 0, 800));
    r.doc.RepeatSubHeader = true;
    r.doc.SubHeaderLine = 2;
    r.group("Staffel");
    QString sub;
    r.doc.NewLineRow(2, sub);
    r.doc.SetLineCell(2, sub, 0, 20, "Unterkopf Etappe 1");
    r.doc.AddLineRow(2, sub);
    r.runners(1, firstPage + 10);
    // The group runs onto page 2, where its line-2 row is repeated under the header.
    r.print(home.file("sub.pdf"));
    const QStringList pages = pdfPages(home.file("sub.pdf"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].count("Unterkopf Etappe 1"), 1);
    EXPECT_EQ(pages[1].count("Unterkopf Etappe 1"), 1);
    EXPECT_LT(pages[1].indexOf("(Forts.)"), pages[1].indexOf("Unterkopf"));
    EXPECT_LT(pages[1].indexOf("Unterkopf"), pages[1].indexOf("Laeufer"));

    // A group header needs room for itself and five more rows: with exactly that
    // room it stays on page 1, with one row less it starts page 2.
    for (int shift : {0, 1}) {
        PrintReport g;
        g.group("Erste");
        g.runners(1, firstPage - 5 + shift);
        g.group("Zweite");
        g.runners(1000, 5);
        g.print(home.file("g.pdf"));
        const QStringList gp = pdfPages(home.file("g.pdf"));
        ASSERT_EQ(gp.size(), 1 + shift);
        EXPECT_TRUE(gp.last().contains("Zweite"));
        EXPECT_TRUE(gp.last().contains("Laeufer1004"));
    }
}
