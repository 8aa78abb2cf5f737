/*
 * Tests the file outputs of a report: the text writer TRptTXTFileout, the HTML writer
 * TRptHTMLFileout as one page or as one page per header group behind an index, and THTMLWriter's
 * checks on tag structure. Each test builds a ReportFixture, adds rows, runs Execute into a
 * temporary home folder, and compares the written file, decoded from Windows-1252, with the
 * OutputFiles list that Execute fills. PadText is tested on its own for cells wider than their
 * column.
 */
#include "platform/Win1252.h"
#include "core/TextUtil.h"
#include "reports/HTMLWrtr.h"
#include "reports/RptFileOut.h"
#include "reports/RptText.h"
#include "reports/tests/ReportFixture.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The outputs are written in Windows-1252, so they are decoded with it before being compared.
QString decodeFile(const QString &path) { return Win1252::decode(readFileBytes(path)); }

QStringList filesIn(const QString &dir)
{
    // Sorted by name, so the listing compares as a fixed list.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(RptText, CellsLongerThanTheirColumn)
{
    // Alignment 2 keeps the right end of a text too long for its width, 0 the left end: "12345" in
    // 3 characters gives "345" or "123".
    EXPECT_EQ(PadText("12345", 3, 2), "345");
    EXPECT_EQ(PadText("12345", 3, 0), "123");
}

TEST(RptTextFile, HeaderBlockCaptionsAndRows)
{
    TempHome home;
    ReportFixture f;
    f.addGroup(QString(QChar(1)) + "<b>H21</b>", 0);
    f.addRunner(7, " Anna Alt ", QString(QChar(2)) + "1:02:03");
    f.doc.AddTextRow("frei\t", false);
    f.doc.AddEmptyRow();
    f.doc.AddPageBreak();
    f.doc.AddKeepTogether(2);
    f.addRunner(123456, "Ein sehr langer Name ueber zwanzig", "");
    // The product line is a setting outside the document, so it is set back after Execute.
    SetProductLine("Pendrix 2026");

    TRptTXTFileout out("Ergebnisse", home.file("erg.txt"), "Testlauf", f.doc);
    out.DateText = "Sa 12.12.2026 14:00";
    EXPECT_EQ(out.ReportWidth(), 60);
    out.Execute();
    SetProductLine("Pendrix");

    // The title block is as wide as ReportWidth: 60 dashes; the left text and the date with 60 − 8
    // − 19 = 33 blanks between them; the report name; and the product line set in the middle of
    // the dashes, 24 + 12 + 24 = 60; then the captions framed by empty lines.
    const QString expected = QString(60, '-') + "\r\n"
        + "Testlauf" + QString(60 - 8 - 19, ' ') + "Sa 12.12.2026 14:00\r\n"
        + "Ergebnisse\r\n"
        + QString(24, '-') + "Pendrix 2026" + QString(24, '-') + "\r\n"
        + "\r\n"
        + "   Nr Name                       Zeit \r\n"
        + "\r\n"
        + "<b>H21                 </b> \r\n"
        + "    7 Anna Alt                1:02:03 \r\n"
        + "frei  \r\n" // the empty second cell is written too
        + "\r\n"
        + "23456 Ein sehr langer Name            \r\n";
    // The mark before the header title is dropped while its markup stays, with H21 and 17 blanks
    // filling the 20 characters; the name loses its outer blanks; 123456 keeps its right five
    // digits and the long name its first 20; the page break and the keep-together row write
    // nothing.
    EXPECT_EQ(decodeFile(home.file("erg.txt")).toStdString(), expected.toStdString());
    EXPECT_EQ(f.doc.OutputFiles, QStringList({home.file("erg.txt")}));
}

TEST(RptTextFile, LongLeftTextAndEmptyReport)
{
    TempHome home;
    ReportFixture f;
    f.addRunner(1, "A", "1");
    // The 50-character left text and the 20-character date make 70 characters, more than the width
    // of 60, so they are joined with no blank between.
    TRptTXTFileout out("T", home.file("a.txt"), QString(50, 'L'), f.doc);
    out.DateText = QString(20, 'D');
    out.Execute();
    EXPECT_TRUE(decodeFile(home.file("a.txt")).contains("\r\n" + QString(50, 'L') + QString(20, 'D') + "\r\n"));

    // No rows: the text file exists and is empty.
    ReportFixture empty;
    // With no rows the file is created with no bytes at all, not even the title block.
    TRptTXTFileout none("T", home.file("leer.txt"), "L", empty.doc);
    none.Execute();
    EXPECT_TRUE(QFileInfo::exists(home.file("leer.txt")));
    EXPECT_EQ(readFileBytes(home.file("leer.txt")), QByteArray());

    // A folder that cannot be written: the error reaches the caller, nothing is recorded.
    TRptTXTFileout bad("T", home.file("fehlt/x.txt"), "L", f.doc);
    EXPECT_THROW(bad.Execute(), EFileWriteError);
    EXPECT_TRUE(f.doc.OutputFiles.isEmpty());
}

TEST(RptHtmlFile, SeparatePagesWithIndex)
{
    TempHome home;
    const QString dir = home.file("web");
    QDir().mkpath(dir);
    // Of these stale files only erg_0007.htm is gone after Execute: numbered pages of the same
    // base name are removed, while other names and extensions stay.
    for (const char *stale : {"erg_0007.htm", "erg_notes.htm", "ergebnis_0001.htm", "erg_0001.txt"})
        writeFileBytes(dir + '/' + stale, "alt");

    ReportFixture f;
    f.addRunner(99, "Vor der ersten Gruppe", "");
    f.addGroup("H21", 2, 1);
    f.addGroup("<b>D21</b>", 1, 10);
    f.addRunner(11, QString::fromUtf8("<M\u00fcller & S\u00f6hne>"), "9:59");
    f.addGroup(QString::fromUtf8("\u0141odz \u2013 Neu"), 1, 20);
    f.doc.HTMLFile = dir + "/erg.htm";
    f.doc.HTMLSeparatePages = true;

    THTMLWriter writer;
    TRptHTMLFileout out("Ergebnisse", writer, "Testlauf", f.doc);
    out.DateText = "Sa 12.12.2026 14:00";
    // The current folder is taken before Execute, so the work-file check below looks where Execute
    // ran.
    const QString before = QDir::currentPath();
    out.Execute();

    EXPECT_EQ(filesIn(dir), QStringList({"erg.htm", "erg_0001.htm", "erg_0001.txt", "erg_0002.htm", "erg_0003.htm",
                                         "erg_notes.htm", "ergebnis_0001.htm"}));
    // The index comes first, then the pages erg_0001 to erg_0003, one for each header group.
    EXPECT_EQ(f.doc.OutputFiles, QStringList({dir + "/erg.htm", dir + "/erg_0001.htm", dir + "/erg_0002.htm",
                                              dir + "/erg_0003.htm"}));
    // No work file is left behind, here or in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(before).filePath("TTT.TXT")));
    EXPECT_FALSE(QFileInfo::exists(QDir(before).filePath("ColTitles.TXT")));

    const QString index = decodeFile(dir + "/erg.htm");
    EXPECT_TRUE(index.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"));
    EXPECT_TRUE(index.contains("<title>Testlauf - Ergebnisse</title>"));
    EXPECT_TRUE(index.contains("<table border=50 width=100% bordercolor=#FFFFFF bordercolorlight=#FFFFFF "
                               "bordercolordark=#FFFFFF>"));
    // The index links each header's text to its page; a character Windows-1252 lacks, such as Ł,
    // becomes a numeric reference, while the en dash stays a character.
    EXPECT_TRUE(index.contains("<td><nobr><a href=\"erg_0001.htm\">H21                  </a></nobr></td>"));
    EXPECT_TRUE(index.contains("<a href=\"erg_0002.htm\"><b>D21</b>"));
    EXPECT_TRUE(index.contains("<a href=\"erg_0003.htm\">&#321;odz \u2013 Neu"));
    EXPECT_TRUE(index.endsWith("</table>\r\n</body>\r\n</html>\r\n"));

    const QString page2 = decodeFile(dir + "/erg_0002.htm");
    EXPECT_TRUE(page2.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"));
    const int titles = page2.indexOf("   Nr Name                       Zeit ");
    // The runner added before the first header is expected on page 2 too, between the captions and
    // the D21 header, with its name cut to 20 characters.
    const int early = page2.indexOf("   99 Vor der ersten Grupp ");
    const int header = page2.indexOf("<b>D21</b>" + QString(11, ' ') + "\r\n");
    const int runner = page2.indexOf("   10 Laeufer 10");
    // Markup characters in cell text are escaped, while the <b> in the D21 header title is kept as
    // markup.
    const int mueller = page2.indexOf("   11 &lt;M\u00fcller &amp; S\u00f6hne&gt;");
    const int back = page2.indexOf("<a href=\"erg.htm\">Zurück zur Hauptseite</a><br>");
    EXPECT_GE(titles, 0);
    EXPECT_LT(titles, early);
    EXPECT_LT(early, header);
    EXPECT_LT(header, runner);
    EXPECT_LT(runner, mueller);
    EXPECT_LT(mueller, back);
    EXPECT_FALSE(page2.contains("H21"));
    EXPECT_FALSE(page2.contains("Laeufer 20"));
    // Windows-1252 bytes for the umlauts.
    EXPECT_TRUE(readFileBytes(dir + "/erg_0002.htm").contains("&lt;M\xfcller &amp; S\xf6hne&gt;"));
    EXPECT_TRUE(decodeFile(dir + "/erg_0001.htm").contains("<pre><font size=2 face=\"Courier New\" color=#000000>"));
}

// The bold font is given to the Name column and PrepareLayout is run again, so the rows added next
// use the new layout.
TEST(RptHtmlFile, SinglePageFormatsCellsAndSkipsEmptyReport)
{
    TempHome home;
    ReportFixture f;
    f.doc.LineColumns(1).Objects[1].Font = RptFont{"Arial", 10, true};
    f.doc.PrepareLayout();
    f.addRunner(1, QString(QChar(1)) + "Fett", QString(QChar(1)) + "1:00");
    f.doc.AddTextRow(QString(QChar(2)) + "a<b>b</b>", false);
    f.doc.HTMLFile = home.file("eins.htm");

    THTMLWriter writer;
    TRptHTMLFileout out("Liste", writer, "Lauf", f.doc);
    out.Execute();
    const QString page = decodeFile(home.file("eins.htm"));
    // Bold mark in a column without own font: blue, not bold; with a bold column font: bold.
    EXPECT_TRUE(page.contains("<font size=2 color=#0000FF>      1:00</font>"));
    EXPECT_TRUE(page.contains("<font size=2 color=#000000><b>Fett                </b></font>"));
    // The mark before the text row gives italics around the text; the markup in the text is kept.
    EXPECT_TRUE(page.contains("<i>a<b>b</b></i>"));
    EXPECT_FALSE(page.contains("Zurück zur Hauptseite"));
    EXPECT_EQ(f.doc.OutputFiles, QStringList({home.file("eins.htm")}));

    // An empty report writes no HTML file and leaves an old one as it was.
    writeFileBytes(home.file("alt.htm"), "alt");
    ReportFixture empty;
    empty.doc.HTMLFile = home.file("alt.htm");
    empty.doc.HTMLSeparatePages = true;
    TRptHTMLFileout none("Liste", writer, "Lauf", empty.doc);
    none.Execute();
    EXPECT_EQ(readFileBytes(home.file("alt.htm")), QByteArray("alt"));
    // In single-page mode an empty report creates no new file either.
    ReportFixture empty2;
    empty2.doc.HTMLFile = home.file("neu.htm");
    TRptHTMLFileout none2("Liste", writer, "Lauf", empty2.doc);
    none2.Execute();
    EXPECT_FALSE(QFileInfo::exists(home.file("neu.htm")));
}

// Each case starts with BeginFile, so no state is carried over from the case before, whose error
// left the document open; the message is compared exactly.
TEST(HTMLWriter, StructureErrors)
{
    TempHome home;
    THTMLWriter w;
    w.Filename = home.file("w.htm");
    struct Case
    {
        const char *message;
        std::function<void(THTMLWriter &)> act;
    };
    const std::vector<Case> cases = {
        {"Closing non-existent font", [](THTMLWriter &w) { w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone); w.EndFont(); }},
        {"Unclosed tags found when closing font", [](THTMLWriter &w) {
             w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone);
             w.StartFont(2, 0, clNone, {});
             w.StartStyle(hsBold);
             w.EndFont();
         }},
        {"Tag not allowed in head block", [](THTMLWriter &w) { w.WriteTitle("t"); w.StartFont(2, 0, clNone, {}); }},
        {"Can only have one title", [](THTMLWriter &w) { w.WriteTitle("t"); w.WriteTitle("u"); }},
        {"No title text supplied", [](THTMLWriter &w) { w.WriteTitle(""); }},
        {"Effect b already being applied", [](THTMLWriter &w) {
             w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone);
             w.StartStyle(hsBold);
             w.StartStyle(hsBold);
         }},
        {"Table rows can only appear within a table", [](THTMLWriter &w) { w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone); w.StartRow(); }},
        {"Table cell must occur within a table row", [](THTMLWriter &w) {
             w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone);
             w.StartTable(0, 0, {}, {}, {}, clNone, clNone, clNone, clNone, 0, 0);
             w.WriteSimpleCell("x");
         }},
        {"Table(s) not closed at end of document", [](THTMLWriter &w) {
             w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone);
             w.StartTable(0, 0, {}, {}, {}, clNone, clNone, clNone, clNone, 0, 0);
             w.EndFile();
         }},
        {"No URL or name supplied", [](THTMLWriter &w) { (void)w.LinkText("x", {}); }},
    };
    for (const Case &c : cases) {
        w.BeginFile();
        try {
            c.act(w);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EHTMLError &e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    w.BeginFile();
    try {
        w.WriteBody({}, clNone, false, clNone, clNone, clNone, clNone);
        w.IncludeFile(home.file("fehlt.txt"));
        ADD_FAILURE();
    } catch (const EHTMLError &e) {
        EXPECT_EQ(e.Message, "File " + home.file("fehlt.txt") + " doesn't exist");
    }

    // A file without title gets "Home page" and a closing body.
    w.BeginFile();
    w.WriteBody({}, clWhite, false, clNone, clNone, clNone, clBlack);
    w.EndFile();
    EXPECT_EQ(readFileBytes(home.file("w.htm")),
              "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
              "<title>Home page</title>\r\n</head>\r\n<body bgcolor=#FFFFFF text=#000000>\r\n</body>\r\n</html>\r\n");
    // The low byte is written first: 0x00FF8000 has bytes 00, 80 and FF from low to high, giving
    // #0080FF.
    EXPECT_EQ(THTMLWriter::ColorText(0x00FF8000), "#0080FF");
}
