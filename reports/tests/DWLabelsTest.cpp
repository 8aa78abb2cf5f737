/*
 * Tests TLabelLayout, which reads and saves .lmf files in the V98 form and in the older V97 form,
 * bounds out-of-range numbers and reports them, and reads layout names and installed defaults. It
 * also tests TLabelPrintOut, which queues texts per label and prints them across the sheet grid.
 * Printing tests install a PdfPrinter as the report printer, print into a PDF file in a temporary
 * home, and read back word positions with the pdftotext tool and fonts with pdffonts. Positions
 * are compared in points, with one millimetre equal to 72 / 25.4 pt. ScriptedMessages collects
 * every message shown, so each test can require none or exactly the expected warning.
 */
#include "core/tests/PrintQt.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/LayoutLimits_p.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptPrintOut.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

// A file printer on A4 in place of the program's printer.
class PdfPrinter
{
public:
    // borderMM sets all four page margins; the margin test uses 10 to get a 10 mm border that
    // cannot be printed on.
    explicit PdfPrinter(const QString &file, double borderMM = 0)
        : printer(QPrinter::HighResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(borderMM, borderMM, borderMM, borderMM), QPageLayout::Millimeter);
        SetReportPrinter(&printer);
    }
    // Clears the report printer, so it never points at this object after it is destroyed.
    ~PdfPrinter() { SetReportPrinter(nullptr); }
    QPrinter printer;
};

// Every word of a PDF with its page (from 1) and top-left corner in points.
struct Word
{
    // Page counts from 1 because the first page tag raises the counter from 0.
    int page;
    double x, y;
    QString text;
    // xMax of the word's box, so the tests can check right-aligned and centred texts and compare
    // widths.
    double right = 0;
};
// Runs pdftotext with -bbox and scans its markup in order. A page tag advances the page number;
// each word tag yields xMin, yMin, xMax and the text. If the tool fails or takes longer than 60
// seconds the result is empty, so later lookups fail on their null checks.
std::vector<Word> pdfWords(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> words;
    int page = 0;
    // Static so the pattern is compiled once; the first alternative only counts pages, the second
    // captures the word's box and text.
    static const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page"))
            ++page;
        else
            words.push_back(
                {page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(4), m.captured(3).toDouble()});
    }
    return words;
}
// Returns the first word with exactly this text in document order, or nullptr.
const Word *findWord(const std::vector<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// Returns the raw table that pdffonts prints; the exit code is not checked, so a failure gives
// whatever was printed, possibly nothing.
QString pdfFonts(const QString &file)
{
    QProcess p;
    p.start("pdffonts", {file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The layout owns the new field through its unique_ptr; the returned pointer stays valid while the
// layout keeps the field, which lets callers set Alignment afterwards.
TLabelFeld *addField(TLabelLayout &layout, int nr, int x, int y, int width, const QString &text = QString())
{
    auto f = std::make_unique<TLabelFeld>();
    f->FieldNr = nr;
    f->X = x;
    f->Y = y;
    f->Width = width;
    f->Text = text;
    layout.Fields.push_back(std::move(f));
    return layout.Fields.back().get();
}

// A complete file in the exact bytes the saver writes, with CRLF endings and blank lines between
// sections, so a round trip can be compared byte for byte. Field0's text holds doubled quotes and
// a comma inside quotes and carries its own font, as does Field3; Field1 and Field2 end after the
// alignment with nothing after the last comma, and Field2 has an empty key.
const QByteArray V98File = "[General]\r\n"
                           "Name=Adressen 3 x 8\r\n"
                           "Ver=V98\r\n"
                           "Rows=8\r\n"
                           "Cols=3\r\n"
                           "DefaultFont=Arial,10,,1,clWindowText,1\r\n"
                           "LR=5\r\n"
                           "OR=12\r\n"
                           "RR=5\r\n"
                           "UR=12\r\n"
                           "\r\n"
                           "[Printer]\r\n"
                           "Name=Etiketten\r\n"
                           "Orientation=0\r\n"
                           "\r\n"
                           "[FieldList]\r\n"
                           "Field0=Kopf,\"Start \"\"A\"\", Ziel\",0,5,6,1000,1,Arial,12,BI,1,clWindowText,1\r\n"
                           "Field1=Name,\"\",1,5,14,60,0,\r\n"
                           "Field2=,\"\",11,5,16,60,0,\r\n"
                           "Field3=Ort,\"\",8,40,20,25,2,Courier New,9,,2,$00123456,0\r\n";

TEST(LabelLayout, V98FileRoundTripByteForByte)
{
    TempHome home;
    const QString file = home.file("adr.lmf");
    writeFileBytes(file, V98File);
    TLabelLayout layout(file);
    EXPECT_EQ(layout.FileName, file);
    EXPECT_EQ(layout.Name, "Adressen 3 x 8");
    EXPECT_EQ(layout.Rows, 8);
    EXPECT_EQ(layout.Cols, 3);
    EXPECT_EQ(layout.LR, 5);
    EXPECT_EQ(layout.UR, 12);
    EXPECT_EQ(layout.PrinterName, "Etiketten");
    ASSERT_EQ(layout.Fields.size(), 4u);
    const TLabelFeld &kopf = *layout.Fields[0];
    EXPECT_EQ(kopf.Key, "Kopf");
    // A doubled quote inside quotes reads as one quote, and the comma inside the quotes stays part
    // of the text.
    EXPECT_EQ(kopf.Text, "Start \"A\", Ziel");
    EXPECT_EQ(kopf.Width, 1000);
    EXPECT_EQ(kopf.Alignment, 1);
    ASSERT_TRUE(kopf.Font);
    EXPECT_TRUE(kopf.Font->bold && kopf.Font->italic);
    EXPECT_EQ(kopf.Font->size, 12);
    // Nothing after the trailing comma means the field has no font of its own.
    EXPECT_FALSE(layout.Fields[1]->Font);
    EXPECT_EQ(layout.Fields[2]->FieldNr, 11);
    EXPECT_EQ(layout.Fields[3]->Font->name, "Courier New");
    EXPECT_EQ(layout.Captions()[0], "Kopf");

    layout.Save();
    EXPECT_EQ(QString::fromLatin1(readFileBytes(file)), QString::fromLatin1(V98File));
    // A name ending in .txt is saved as .lmf, and FileName follows the new file.
    layout.Save(home.file("kopie.txt"));
    EXPECT_EQ(layout.FileName, home.file("kopie.lmf"));
    EXPECT_EQ(QString::fromLatin1(readFileBytes(home.file("kopie.lmf"))), QString::fromLatin1(V98File));
}

TEST(LabelLayout, V97FileWithoutVersionAndName)
{
    TempHome home;
    const QString file = home.file("alt.lmf");
    // No Ver or Name line, so the file is read as V97 and named after its file. Field2 is
    // separated by semicolons with spaces, and the empty Field3 is dropped, which leaves 3 fields.
    writeFileBytes(file, "[General]\r\nRows=2\r\nCols=2\r\nDefaultFont=Arial,10,,1,clWindowText,1\r\n"
                         "[FieldList]\r\nField0=\"Name\",5,10,60,0,1,0,0\r\nField1=\"Kopf\",5,4,1000,1,0,14,1\r\n"
                         "Field2=\"Klein\"; 5; 20; 30; 2; 0; 0; 2\r\nField3=\r\n");
    TLabelLayout layout(file);
    EXPECT_EQ(layout.FileName, file);
    EXPECT_EQ(layout.Name, "alt.lmf");
    EXPECT_EQ(layout.Ver, "V97");
    ASSERT_EQ(layout.Fields.size(), 3u);
    EXPECT_EQ(layout.Fields[0]->FieldNr, 1);
    EXPECT_EQ(layout.Fields[0]->Text, "Name");
    // Field0 has size 0 and style 0 and so gets no font, while Field2 with size 0 and style 2 gets
    // one at size 10, the DefaultFont size here, in italic.
    EXPECT_FALSE(layout.Fields[0]->Font);
    ASSERT_TRUE(layout.Fields[1]->Font);
    EXPECT_EQ(layout.Fields[1]->Font->size, 14);
    EXPECT_TRUE(layout.Fields[1]->Font->bold);
    ASSERT_TRUE(layout.Fields[2]->Font);
    EXPECT_EQ(layout.Fields[2]->Font->size, 10);
    EXPECT_TRUE(layout.Fields[2]->Font->italic);

    // Written back in the old form, top to bottom.
    layout.Save();
    const QString text = QString::fromLatin1(readFileBytes(file));
    // Saved sorted by Y: Kopf at Y 4 comes first, and Klein's font size is written out as 10.
    EXPECT_TRUE(text.contains("Field0=\"Kopf\",5,4,1000,1,0,14,1\r\nField1=\"Name\",5,10,60,0,1,0,0\r\n"
                              "Field2=\"Klein\",5,20,30,2,0,10,2\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Ver=V98"));
}

TEST(LabelLayout, SavingSortsByYThenX)
{
    TempHome home;
    TLabelLayout layout;
    EXPECT_EQ(layout.Ver, "V98");
    addField(layout, 1, 5, 20, 30);
    addField(layout, 2, 50, 10, 30);
    // Y 10 comes before Y 20, and within Y 10 the field at X 40 comes before the one at X 50,
    // giving the field numbers 3, 2, 1 in the saved lines.
    addField(layout, 3, 40, 10, 30);
    // A name without an extension is saved with .lmf added.
    layout.Save(home.file("neu"));
    const QString text = QString::fromLatin1(readFileBytes(home.file("neu.lmf")));
    EXPECT_TRUE(text.contains("Field0=,\"\",3,40,10,30,0,\r\nField1=,\"\",2,50,10,30,0,\r\nField2=,\"\",1,5,20,30,0,\r\n"))
        << text.toStdString();
}

TEST(LabelLayout, RefusedFiles)
{
    TempHome home;
    struct Case { QByteArray content; size_t fieldsKept; };
    // fieldsKept counts the fields read before the failing line: a field number of x stops after
    // Field0, and an unclosed quote keeps none.
    const std::vector<Case> cases = {
        {"[General]\r\nVer=V98\r\n[FieldList]\r\nField0=A,\"\",1,5,10,60,0,\r\nField1=B,\"\",x,5,10,60,0,\r\n", 1},
        {"[General]\r\nVer=V98\r\n[FieldList]\r\nField0=A,\"offen,1,5,10,60,0,\r\n", 0},
        {"[FieldList]\r\nField0=\"Name\",5,10,60,0,1,0\r\n", 0}, // V97 needs seven numbers
        {"[General]\r\nRows=0\r\nCols=3\r\n", 0},                  // no row: no label cell
        {"[General]\r\nRows=8\r\nCols=0\r\n", 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString file = home.file(QString("bad%1.lmf").arg(i));
        writeFileBytes(file, cases[i].content);
        TLabelLayout layout(file);
        EXPECT_EQ(layout.FileName, "") << i;
        EXPECT_EQ(layout.Fields.size(), cases[i].fieldsKept) << i;
    }
    // A missing file leaves FileName empty and Rows and Cols at 1.
    TLabelLayout missing(home.file("fehlt.lmf"));
    EXPECT_EQ(missing.FileName, "");
    EXPECT_EQ(missing.Rows, 1);
    EXPECT_EQ(missing.Cols, 1);
}

TEST(LabelLayout, SizesOutOfRangeAreBoundedAndSavedBounded)
{
    TempHome home;
    ScriptedMessages messages;
    const QString file = home.file("gross.lmf");
    writeFileBytes(file, "[General]\r\nName=Gross\r\nVer=V98\r\nRows=2\r\nCols=2\r\n"
                         "DefaultFont=Arial,2147483647,,1,clWindowText,1\r\nLR=-3\r\nOR=2147483647\r\nRR=10\r\nUR=600\r\n"
                         "[Printer]\r\nName=\r\nOrientation=-1\r\n"
                         "[FieldList]\r\nField0=Name,\"\",1,-2147483647,2147483647,2147483647,9,\r\n"
                         "Field1=Ort,\"\",8,21,26,1000,2,Arial,0,,1,clWindowText,1\r\n");
    // Out-of-range values load clamped, and all of them are listed in one message as "key: old,
    // jetzt new"; a value in range such as RR=10 is not mentioned. The bounds shown are font size
    // 1 to 200, LR, OR and UR up to 500 with LR raised to 0, X no lower than -1, Y and width at
    // most 1000, alignment at most 2, and Orientation -1 read as 0.
    TLabelLayout layout(file);
    ASSERT_EQ(layout.FileName, file);
    ASSERT_EQ(layout.Fields.size(), 2u);
    const TLabelFeld &wild = *layout.Fields[0];
    const TLabelFeld &sound = *layout.Fields[1];
    EXPECT_EQ(layout.DefaultFont.size, 200);
    EXPECT_EQ(std::vector<int>({layout.LR, layout.OR, layout.RR, layout.UR}), std::vector<int>({0, 500, 10, 500}));
    EXPECT_EQ(layout.Orientation, 0);
    EXPECT_EQ(std::vector<int>({wild.X, wild.Y, wild.Width, int(wild.Alignment)}), std::vector<int>({-1, 1000, 1000, 2}));
    EXPECT_EQ(std::vector<int>({sound.X, sound.Y, sound.Width, int(sound.Alignment)}), std::vector<int>({21, 26, 1000, 2}));
    ASSERT_TRUE(sound.Font.has_value());
    EXPECT_EQ(sound.Font->size, 1);
    ASSERT_EQ(messages.shown.size(), 1);
    const QString said = messages.shown.first().text;
    for (const char *cut : {"General/DefaultFont Schriftgröße: 2147483647, jetzt 200", "General/LR: -3, jetzt 0",
                            "General/OR: 2147483647, jetzt 500", "General/UR: 600, jetzt 500",
                            "FieldList/Field0 X: -2147483647, jetzt -1", "FieldList/Field0 Y: 2147483647, jetzt 1000",
                            "FieldList/Field0 Breite: 2147483647, jetzt 1000", "FieldList/Field1 Schriftgröße: 0, jetzt 1"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(cut))) << cut << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains("RR")) << said.toStdString();
    messages.shown.clear();

    // An empty name saves to the layout's own file with the clamped values. Name's Y is now 1000,
    // so Ort at Y 26 sorts first and becomes Field0.
    layout.Save(QString());
    const QByteArray saved = readFileBytes(file);
    for (const char *line : {"DefaultFont=Arial,200,,1,clWindowText,1\r\n", "OR=500\r\n", "LR=0\r\n", "UR=500\r\n",
                             "Field0=Ort,\"\",8,21,26,1000,2,Arial,1,,1,clWindowText,1\r\n",
                             "Field1=Name,\"\",1,-1,1000,1000,2,\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();

    // A file of the older form bounds its numbers the same way.
    const QString old = home.file("alt.lmf");
    // In the V97 form, -9 becomes -1, 5000 and 99999 become 1000, alignment 7 becomes 2 and the
    // font size becomes 200.
    writeFileBytes(old, "[FieldList]\r\nField0=\"Name\",-9,5000,99999,7,1,2147483647,1\r\n");
    TLabelLayout v97(old);
    ASSERT_EQ(v97.Fields.size(), 1u);
    const TLabelFeld &f = *v97.Fields[0];
    EXPECT_EQ(std::vector<int>({f.X, f.Y, f.Width, int(f.Alignment)}), std::vector<int>({-1, 1000, 1000, 2}));
    ASSERT_TRUE(f.Font.has_value());
    EXPECT_EQ(f.Font->size, 200);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.contains("FieldList/Field0 Schriftgröße: 2147483647, jetzt 200"))
        << messages.shown.first().text.toStdString();

    // Fields past the bound are counted, not read.
    messages.shown.clear();
    QByteArray many = "[General]\r\nVer=V98\r\n[FieldList]\r\n";
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("Field%1=Name,\"\",1,1,%2,20,0,\r\n").arg(i).arg(i % 900).toLatin1();
    writeFileBytes(home.file("viele.lmf"), many);
    TLabelLayout crowded(home.file("viele.lmf"));
    // Fields beyond LabelFieldsMax are not read, and the single message names the count found.
    EXPECT_EQ(crowded.Fields.size(), size_t(LayoutLimits::LabelFieldsMax));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.contains(
        QStringLiteral("FieldList Felder: 5000, jetzt %1").arg(LayoutLimits::LabelFieldsMax)))
        << messages.shown.first().text.toStdString();
}

TEST(LabelLayout, LayoutName)
{
    TempHome home;
    writeFileBytes(home.file("a.lmf"), "[General]\r\nName=Startnummern\r\n");
    writeFileBytes(home.file("b.lmf"), "[General]\r\nRows=2\r\n");
    // The Name value when present, else the file name, and an empty string for a missing file or
    // an empty path.
    EXPECT_EQ(ReadLabelLayoutName(home.file("a.lmf")), "Startnummern");
    EXPECT_EQ(ReadLabelLayoutName(home.file("b.lmf")), "b.lmf");
    EXPECT_EQ(ReadLabelLayoutName(home.file("c.lmf")), "");
    EXPECT_EQ(ReadLabelLayoutName(""), "");
}

TEST(LabelPrintOut, SetFieldByOccurrence)
{
    TempHome home;
    TLabelLayout layout;
    addField(layout, 5, 0, 10, 20);
    addField(layout, 7, 0, 20, 20);
    addField(layout, 7, 30, 20, 20);
    addField(layout, 7, 0, 30, 20);
    // Fields in layout order: index 0 has number 5, and indexes 1 to 3 have number 7.
    TLabelPrintOut out("Etiketten", layout);
    out.NewLabel();
    out.SetField("eins", 5, 2);  // only one field 5
    out.SetField("alle", 7, 0);
    out.SetField("zweite", 7, 2);
    out.SetField("keines", 9, 0);
    QStringList queue;
    for (const auto &e : out.Queue())
        queue << QString("%1@%2").arg(e.text).arg(e.field);
    // NewLabel queues "NL" at 9999. Occurrence 0 fills every field with that number (indexes 1, 2,
    // 3), occurrence 2 fills the second one (index 2), and an occurrence past the count or an
    // unknown number queues nothing.
    EXPECT_EQ(queue, QStringList({"NL@9999", "alle@1", "alle@2", "alle@3", "zweite@2"}));
}

TEST(LabelPrintOut, ThreeByEightSheetPutsThe25thLabelOnPage2)
{
    TempHome home;
    ScriptedMessages messages;
    PdfPrinter pdf(home.file("etiketten.pdf"));
    TLabelLayout layout;
    layout.Rows = 8;
    layout.Cols = 3;
    layout.DefaultFont.size = 10;
    // Field 0 with a fixed text is printed on every label, which the count of 25 below checks;
    // "Vorab" gets none.
    addField(layout, 0, 5, 8, 50, "Kopf");
    addField(layout, 1, 5, 16, 50);
    addField(layout, 11, 5, 18, 50);
    TLabelPrintOut out("Etiketten", layout);
    out.ShowPrintBox = false;
    out.SetField("Vorab", 1); // before the first label: top left, without fixed fields
    for (int i = 1; i <= 25; ++i) {
        out.NewLabel();
        out.SetField(QString("Etikett%1").arg(i, 2, 10, QChar('0')), 1);
    }
    out.Print();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // 3 x 8 gives 24 labels per sheet, so label 25 is the only one on page 2.
    const std::vector<Word> words = pdfWords(home.file("etiketten.pdf"));
    int kopf = 0, pages = 0;
    for (const Word &w : words) {
        kopf += w.text == "Kopf";
        pages = qMax(pages, w.page);
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(kopf, 25);
    std::map<int, const Word *> label;
    for (int i = 1; i <= 25; ++i) {
        label[i] = findWord(words, QString("Etikett%1").arg(i, 2, 10, QChar('0')));
        ASSERT_NE(label[i], nullptr) << i;
        EXPECT_EQ(label[i]->page, i <= 24 ? 1 : 2) << i;
    }
    const Word *vorab = findWord(words, "Vorab");
    ASSERT_NE(vorab, nullptr);
    EXPECT_EQ(vorab->page, 1);
    // Vorab fills field 1 like the labels do, so it sits at label 1's height.
    EXPECT_NEAR(vorab->y, label[1]->y, 1.0);
    // Across first (A4: 70 mm = 198.4 pt per label), then down (297 / 8 mm = 105.2 pt).
    EXPECT_NEAR(label[2]->x - label[1]->x, 198.4, 1.0);
    EXPECT_NEAR(label[2]->y, label[1]->y, 1.0);
    EXPECT_NEAR(label[4]->x, label[1]->x, 1.0);
    EXPECT_NEAR(label[4]->y - label[1]->y, 105.2, 1.0);
    EXPECT_NEAR(label[24]->y - label[1]->y, 7 * 105.2, 2.0);
    // The 25th opens the next sheet at the top left.
    EXPECT_NEAR(label[25]->x, label[1]->x, 1.0);
    EXPECT_NEAR(label[25]->y, label[1]->y, 1.0);
    // With zero margins the field's X of 5 mm is 5 / 25.4 * 72 = 14.2 pt from the page edge.
    EXPECT_NEAR(label[1]->x, 5 / 25.4 * 72, 1.0);
}

TEST(LabelPrintOut, FieldsThatDoNotFitTheLabel)
{
    struct Case { int x, width; bool warned, printed; };
    // A4 in 3 columns: a label is 70 mm wide.
    const std::vector<Case> cases = {
        {10, 1000, false, true},  // to the right edge: cut silently
        {10, 65, true, true},     // 5 mm too wide: cut with the warning
        {75, 20, true, false},    // beyond the label: left out
        {10, 40, false, true},
    };
    for (const Case &c : cases) {
        // Each case gets its own home, message list and printer, so warnings and PDF words never
        // carry over from one case to the next.
        TempHome home;
        ScriptedMessages messages;
        PdfPrinter pdf(home.file("f.pdf"));
        TLabelLayout layout;
        layout.Cols = 3;
        addField(layout, 2, c.x, 10, c.width);
        TLabelPrintOut out("Etiketten", layout);
        out.ShowPrintBox = false;
        out.NewLabel();
        out.SetField("Text", 2);
        out.Print();
        const QStringList texts = messages.texts();
        if (c.warned) {
            ASSERT_EQ(texts.size(), 1) << c.x << " " << c.width;
            EXPECT_EQ(messages.captions()[0], "Warnung");
            EXPECT_TRUE(texts[0].startsWith("Einige Felder passen nicht auf das verwendete Etikett.")) << texts[0].toStdString();
            EXPECT_TRUE(texts[0].endsWith("Überprüfen Sie bitte ggf. die Druckereinstellung und das Layout."));
        } else {
            EXPECT_TRUE(texts.isEmpty()) << c.x << " " << c.width;
        }
        EXPECT_EQ(findWord(pdfWords(home.file("f.pdf")), "Text") != nullptr, c.printed) << c.x << " " << c.width;
    }
}

TEST(LabelPrintOut, TextsSitInTheirFieldByAlignment)
{
    // Texts of Latin-1 letters and texts with other letters are drawn by two
    // ways: both must read back whole and sit alike in their field.
    const QStringList texts = {"Jörg-Groß", "Łódź-Wrocław"};
    // Points per millimetre.
    constexpr double pt = 72 / 25.4;
    for (int alignment : {0, 1, 2}) {
        TempHome home;
        ScriptedMessages messages;
        PdfPrinter pdf(home.file("a.pdf"));
        TLabelLayout layout;
        layout.Cols = 3;
        addField(layout, 1, 5, 10, 30)->Alignment = alignment;
        addField(layout, 2, 38, 10, 30)->Alignment = alignment;
        TLabelPrintOut out("Etiketten", layout);
        out.ShowPrintBox = false;
        out.NewLabel();
        out.SetField(texts[0], 1);
        out.SetField(texts[1], 2);
        out.Print();
        const std::vector<Word> words = pdfWords(home.file("a.pdf"));
        std::vector<const Word *> found;
        for (int i = 0; i < 2; ++i) {
            found.push_back(findWord(words, texts[i]));
            ASSERT_NE(found[i], nullptr) << alignment << " " << texts[i].toStdString();
            // Field 1 spans 5 to 35 mm and field 2 spans 38 to 68 mm (5 + 33); alignment 0 is
            // checked at the left edge, 2 at the right edge and 1 at the centre.
            const double left = (5 + 33 * i) * pt, right = left + 30 * pt;
            const Word &w = *found[i];
            if (alignment == 0)
                EXPECT_NEAR(w.x, left, 1.5) << texts[i].toStdString();
            else if (alignment == 2)
                EXPECT_NEAR(w.right, right, 1.5) << texts[i].toStdString();
            else
                EXPECT_NEAR((w.x + w.right) / 2, (left + right) / 2, 1.5) << texts[i].toStdString();
        }
        // Both texts share one line height whichever way they were drawn.
        EXPECT_NEAR(found[0]->y, found[1]->y, 1.0) << alignment;
    }
}

TEST(LabelPrintOut, StyleMarksApplyToOneText)
{
    TempHome home;
    ScriptedMessages messages;
    PdfPrinter pdf(home.file("s.pdf"));
    TLabelLayout layout;
    layout.Rows = 2;
    addField(layout, 3, 5, 10, 60);
    TLabelPrintOut out("Etiketten", layout);
    out.ShowPrintBox = false;
    out.NewLabel();
    // A leading QChar(1) makes only this text bold; the next label's text is regular again.
    out.SetField(QString(QChar(1)) + "Fett", 3);
    out.NewLabel();
    out.SetField("Normal", 3);
    out.Print();
    const std::vector<Word> words = pdfWords(home.file("s.pdf"));
    EXPECT_NE(findWord(words, "Fett"), nullptr);
    EXPECT_NE(findWord(words, "Normal"), nullptr);
    // Lines starting with a word character are the header and one line per font, which skips the
    // dashed rule, so 3 lines mean exactly two faces.
    const QStringList fontLines = pdfFonts(home.file("s.pdf")).split('\n').filter(QRegularExpression("^\\w"));
    // Header line plus one regular and one bold face.
    EXPECT_EQ(fontLines.filter("Bold").size(), 1) << pdfFonts(home.file("s.pdf")).toStdString();
    EXPECT_EQ(fontLines.size(), 3) << pdfFonts(home.file("s.pdf")).toStdString();
}

// Labels printed after a report sit where they sit printed alone. The report
// and the labels share the program's printer, and the report's scale (0.1 mm
// to printer pixels) stayed with it: the labels came out 1200/254 times too
// large, two of 21 on the sheet.
TEST(LabelPrintOut, LabelsAfterAReportSitAsPrintedAlone)
{
    struct Case
    {
        const char *name;
        bool ownPrinter; // the program's printer, which asks for the PDF file; else a file printer
    };
    const std::vector<Case> cases = {{"file printer", false}, {"the program's printer", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With an installed printer the program's printer is that one and would not ask for a PDF
        // file, so this case is skipped.
        if (c.ownPrinter && !QPrinterInfo::availablePrinterNames().isEmpty())
            continue; // the program's printer is an installed one here
        TempHome home;
        ScriptedMessages messages;
        std::unique_ptr<PdfPrinter> filePrinter;
        if (!c.ownPrinter)
            filePrinter = std::make_unique<PdfPrinter>(home.file("leer.pdf"));
        // Where the next print job writes.
        const auto printTo = [&](const QString &file) {
            if (filePrinter)
                filePrinter->printer.setOutputFileName(file);
            else
                WhenDialogOpens<QFileDialog>([file](QFileDialog &d) {
                    d.selectFile(file);
                    QMetaObject::invokeMethod(&d, "accept");
                });
        };
        const auto printLabels = [&](const QString &file) {
            printTo(file);
            TLabelLayout layout;
            // 7 x 3 = 21 labels, all on one sheet.
            layout.Rows = 7;
            layout.Cols = 3;
            addField(layout, 1, 5, 10, 60);
            TLabelPrintOut out("Etiketten", layout);
            out.ShowPrintBox = false;
            for (int i = 1; i <= 21; ++i) {
                out.NewLabel();
                out.SetField(QString("Etikett%1").arg(i, 2, 10, QChar('0')), 1);
            }
            EXPECT_TRUE(out.Print());
            return pdfWords(file);
        };
        const std::vector<Word> alone = printLabels(home.file("allein.pdf"));

        // A one-row report printed through the same report printer between the two label runs.
        TRptDocument doc;
        TRptLabel name;
        name.FieldId = 2;
        name.Left = 0;
        name.Width = 600;
        doc.LineColumns(1).Add("Name", name);
        doc.UseLine(1);
        doc.PrepareLayout();
        QString row;
        doc.NewLineRow(1, row);
        doc.SetLineCell(1, row, 0, 2, "Berger Anna");
        doc.AddLineRow(1, row);
        printTo(home.file("bericht.pdf"));
        TRptPrintOut report("Ergebnisliste", "Testlauf", doc);
        ASSERT_TRUE(report.Print());
        ASSERT_NE(findWord(pdfWords(home.file("bericht.pdf")), "Anna"), nullptr);

        const std::vector<Word> after = printLabels(home.file("danach.pdf"));
        for (int i = 1; i <= 21; ++i) {
            const QString text = QString("Etikett%1").arg(i, 2, 10, QChar('0'));
            const Word *first = findWord(alone, text), *then = findWord(after, text);
            ASSERT_NE(first, nullptr) << i;
            ASSERT_NE(then, nullptr) << i;
            EXPECT_EQ(then->page, first->page) << i;
            EXPECT_NEAR(then->x, first->x, 0.5) << i;
            EXPECT_NEAR(then->y, first->y, 0.5) << i;
            // Width is compared as well as position, since a changed scale would stretch the text
            // as well as move it.
            EXPECT_NEAR(then->right - then->x, first->right - first->x, 0.5) << i;
        }
        // All 21 on the first sheet: three across, seven down.
        EXPECT_EQ(findWord(after, "Etikett21")->page, 1);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    }
}

TEST(LabelLayout, MarginsWithinTheUnprintableBorderCountAsZero)
{
    TempHome home;
    // 10 mm on each side cannot be printed on.
    PdfPrinter pdf(home.file("m.pdf"), 10);
    TLabelLayout layout;
    layout.LR = 5;
    layout.OR = 15;
    layout.Cols = 2;
    layout.CalcMetrics();
    // LR of 5 lies inside the 10 mm border and counts as 0; OR of 15 leaves 15 - 10 = 5 mm as
    // TopMargin.
    EXPECT_EQ(layout.LeftMargin, 0);
    EXPECT_NEAR(layout.TopMargin, 5 * layout.PixelsPerMMY, layout.PixelsPerMMY / 2);
    // 210 - 2 * 10 = 190 mm can be printed across, and two columns split it evenly.
    EXPECT_NEAR(layout.PrintWidth, 190 * layout.PixelsPerMMX, layout.PixelsPerMMX);
    EXPECT_EQ(layout.LabelWidth, layout.PrintWidth / 2);
}

TEST(LabelPrintOut, SheetWithoutRowsIsRefused)
{
    TempHome home;
    ScriptedMessages messages;
    PdfPrinter pdf(home.file("z.pdf"));
    TLabelLayout layout;
    layout.Rows = 0;
    layout.CalcMetrics();
    TLabelPrintOut out("Etiketten", layout);
    out.NewLabel();
    // Rows 0 gives no grid, so Print shows the load message and never creates the PDF file.
    out.Print();
    EXPECT_EQ(messages.texts(), QStringList({"Das Layout konnte nicht geladen werden."}));
    EXPECT_FALSE(QFileInfo::exists(home.file("z.pdf")));
}

} // namespace

TEST(LabelLayout, ShippedLayoutsWrittenWhenMissingAndReadable)
{
    TempHome home;
    const QString dir = home.file("Layout");
    // Into a folder that does not exist yet, all four shipped layouts are written and their paths
    // returned.
    const QStringList written = InstallDefaultLabelLayouts(dir);
    ASSERT_EQ(written.size(), 4);
    for (const QString &file : written) {
        const QByteArray shipped = readFileBytes(file);
        TLabelLayout layout(file);
        EXPECT_EQ(layout.FileName, file);
        EXPECT_GE(layout.Fields.size(), 4u) << file.toStdString();
        // Shipped in the form the program writes.
        layout.Save();
        // Saving a shipped file reproduces its bytes, so the shipped files are in the saver's own
        // form.
        EXPECT_EQ(readFileBytes(file), shipped) << file.toStdString();
    }
    writeFileBytes(written[0], "[General]\r\nName=Eigenes\r\n");
    // Once a layout file exists, nothing is written or returned, and the user's edited file keeps
    // its content.
    EXPECT_TRUE(InstallDefaultLabelLayouts(dir).isEmpty());
    EXPECT_EQ(ReadLabelLayoutName(written[0]), "Eigenes");
}
