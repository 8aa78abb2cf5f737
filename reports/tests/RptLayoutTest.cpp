/*
 * Tests how report layouts are written to and read from files: the comma line that stores one
 * column, the text of a font, the sections and keys of a saved .rpf file, the bounds put on values
 * out of range when loading and the one message that lists them, the standard layout found in a
 * Default folder, and how web-server settings and passwords are stored. Files go into a TempHome
 * folder and are compared byte by byte or section by section; ScriptedMessages collects the
 * messages a load would show.
 */
#include "reports/LayoutLimits_p.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Key and TitleKey both get the key, so a saved line shows the name twice.
TRptLabel column(const QString &key, int fieldId, bool visible, int left, int width, int alignment = 0)
{
    TRptLabel l;
    l.Key = key;
    l.TitleKey = key;
    l.FieldId = fieldId;
    l.Visible = visible;
    l.Left = left;
    l.Width = width;
    l.Alignment = quint8(alignment);
    return l;
}

// Returns the lines of one section up to the next line that starts with '[', keeping the CRLF of
// its last line, or an empty string when the section is missing. The start skips the brackets and
// the CRLF, four characters beyond the name: for "Line1" it is at + 5 + 4; end + 2 keeps the CRLF
// before the next '['.
QString sectionText(const QByteArray &file, const QString &section)
{
    const QString text = QString::fromLatin1(file);
    const int at = text.indexOf('[' + section + "]\r\n");
    if (at < 0)
        return {};
    const int start = at + int(section.size()) + 4;
    const int end = text.indexOf("\r\n[", start);
    return text.mid(start, end < 0 ? -1 : end + 2 - start);
}

} // namespace

TEST(RptColumnText, WritesTheColumnLineExactly)
{
    TRptLabel l = column("StNr", 5, true, 100, 150, 2);
    l.TitleKey = "Stnr";
    l.UserTitle = "Nr. \"x\"";
    // The order is Key, quoted TitleKey, quoted UserTitle with its quotes doubled, field id,
    // visible as 1 or 0, Left, Width and Alignment, then the font fields; a column without its own
    // font ends with a comma.
    EXPECT_EQ(l.AsString(), "StNr,\"Stnr\",\"Nr. \"\"x\"\"\",5,1,100,150,2,");

    TRptLabel back;
    ASSERT_TRUE(back.FromString(l.AsString()));
    EXPECT_EQ(back.Key, "StNr");
    EXPECT_EQ(back.TitleKey, "Stnr");
    EXPECT_EQ(back.UserTitle, "Nr. \"x\"");
    EXPECT_EQ(back.FieldId, 5);
    EXPECT_TRUE(back.Visible);
    EXPECT_EQ(back.Left, 100);
    EXPECT_EQ(back.Width, 150);
    EXPECT_EQ(back.Alignment, 2);
    EXPECT_FALSE(back.Font.has_value());
}

// Commas and quotes inside either title, alone or side by side, must come back unchanged after a
// save and a load.
TEST(RptColumnText, TitlesSurviveSavingAndLoading)
{
    struct Case
    {
        QString titleKey;
        QString userTitle;
    };
    const std::vector<Case> cases = {
        {",", ""},
        {",abc", "x"},
        {"Name", "Zeit, \"netto\" ; brutto"},
        {"", ""},
        {"\"", "a\"b"},
        {"Summe %4", "%1 von %9"}, // placeholders in titles are plain text
        {"a\",b", "Zeit\", netto"},      // a quote followed by a comma inside a title
        {"\",", "\",\","},
        {"x\"\"", "\"\",\"\""},
    };
    for (const Case &c : cases) {
        TRptLabel l = column("K", 7, false, 10, 20, 1);
        l.TitleKey = c.titleKey;
        l.UserTitle = c.userTitle;
        TRptLabel back;
        ASSERT_TRUE(back.FromString(l.AsString())) << l.AsString().toStdString();
        EXPECT_EQ(back.TitleKey, c.titleKey) << l.AsString().toStdString();
        EXPECT_EQ(back.UserTitle, c.userTitle) << l.AsString().toStdString();
        EXPECT_FALSE(back.Visible);
        EXPECT_EQ(back.Width, 20);
    }
}

TEST(RptColumnText, ReadsFontsAndRefusesBadNumbers)
{
    TRptLabel l;
    // Semicolons are accepted between fields and blanks around a number are ignored; the font
    // holds name, size, style letters, pitch, colour and one more field.
    ASSERT_TRUE(l.FromString("Zeit,\"Zeit\",\"\",12;1; 300 ,200,2,Courier New,9,BI,2,clBlue,0"));
    ASSERT_TRUE(l.Font.has_value());
    EXPECT_EQ(l.Font->name, "Courier New");
    EXPECT_EQ(l.Font->size, 9);
    EXPECT_TRUE(l.Font->bold && l.Font->italic && !l.Font->underline);
    EXPECT_EQ(l.Font->pitch, 2);
    EXPECT_EQ(l.Font->color, clBlue);
    EXPECT_EQ(l.Left, 300);
    // Written back with commas and without the blanks.
    EXPECT_EQ(l.AsString(), "Zeit,\"Zeit\",\"\",12,1,300,200,2,Courier New,9,BI,2,clBlue,0");

    // A font name that looks like a placeholder is written as it was read.
    TRptLabel odd;
    ASSERT_TRUE(odd.FromString("Zeit,\"Zeit\",\"\",12,1,300,200,2,Font%2,9,,2,clBlue,0"));
    EXPECT_EQ(odd.AsString(), "Zeit,\"Zeit\",\"\",12,1,300,200,2,Font%2,9,,2,clBlue,0");

    TRptLabel bad;
    // A width that is not a number makes the whole line fail.
    EXPECT_FALSE(bad.FromString("Zeit,\"Zeit\",\"\",12,1,300,breit,2,"));
    TRptLabel noFlag;
    EXPECT_TRUE(noFlag.FromString("A,\"a\",\"\",3"));
    EXPECT_FALSE(noFlag.Visible); // a missing visible flag hides the column
}

TEST(RptFontText, DefaultFontAndLenientReading)
{
    // The default font is ARIAL 11 without style letters, in clWindowText.
    RptFont f = CreateDefaultRptFont();
    EXPECT_EQ(f.toText(), "ARIAL,11,,1,clWindowText,1");
    // Fields may be split by semicolons and have blanks around them; the style letters are read in
    // either case, written back as US, and the colour in $ hex form.
    ASSERT_TRUE(f.fromText(" Times ; gross ; su ; x ; $00123456 ; 0"));
    EXPECT_EQ(f.name, "Times");
    EXPECT_EQ(f.size, 11); // not a number: kept
    EXPECT_TRUE(f.underline && f.strikeOut && !f.bold);
    // The pitch "x" is not a number, so the old 1 is kept, as the size is.
    EXPECT_EQ(f.pitch, 1);
    EXPECT_EQ(f.color, 0x123456);
    EXPECT_EQ(f.toText(), "Times,11,US,1,$00123456,0");
    const RptFont before = f;
    // A text with too few fields is refused and leaves the font as it was.
    EXPECT_FALSE(f.fromText("Arial,10"));
    EXPECT_EQ(f, before);
}

TEST(RptLayoutFile, SavesVisibleColumnsByLeftThenHidden)
{
    TempHome home;
    TRptDocument doc;
    doc.OwnerClassName = "TPXTeilnForm";
    doc.LineColumns(1).Add("a", column("Hidden", 1, false, 500, 100));
    doc.LineColumns(1).Add("b", column("Right", 2, true, 300, 100));
    doc.LineColumns(1).Add("c", column("Left", 3, true, 100, 100));
    // The .rpf ending is added to the name, and LayoutName is taken from OwnerClassName.
    doc.SaveLayout(home.file("001234005"));
    EXPECT_EQ(doc.LayoutFileName, home.file("001234005.rpf"));
    EXPECT_EQ(doc.LayoutName, "TPXTeilnForm");

    const QByteArray bytes = readFileBytes(home.file("001234005.rpf"));
    // Visible columns are written by Left, then hidden ones, and the ColumnN keys are numbered in
    // that written order.
    EXPECT_EQ(sectionText(bytes, "Line1"),
              "Column0=Left,\"Left\",\"\",3,1,100,100,0,\r\n"
              "Column1=Right,\"Right\",\"\",2,1,300,100,0,\r\n"
              "Column2=Hidden,\"Hidden\",\"\",1,0,500,100,0,\r\n");
    EXPECT_EQ(sectionText(bytes, "Line2"), ""); // no columns, no section
}

TEST(RptLayoutFile, ColumnsAtTheSameLeftKeepTheirOrderOverSaves)
{
    TempHome home;
    TRptDocument doc;
    // Two visible columns share Left 50 and two hidden ones share Left -1.
    doc.LineColumns(1).Add("a", column("First", 1, false, -1, -1));
    doc.LineColumns(1).Add("b", column("Second", 100, false, -1, -1));
    doc.LineColumns(1).Add("c", column("Third", 100, true, 50, 100));
    doc.LineColumns(1).Add("d", column("Fourth", 7, true, 50, 100));
    // Columns with equal Left stay in the order they were added, and the same order must survive a
    // load and a second save.
    const QString expected = "Column0=Third,\"Third\",\"\",100,1,50,100,0,\r\n"
                             "Column1=Fourth,\"Fourth\",\"\",7,1,50,100,0,\r\n"
                             "Column2=First,\"First\",\"\",1,0,-1,-1,0,\r\n"
                             "Column3=Second,\"Second\",\"\",100,0,-1,-1,0,\r\n";
    doc.SaveLayout(home.file("a.rpf"));
    EXPECT_EQ(sectionText(readFileBytes(home.file("a.rpf")), "Line1"), expected);
    TRptDocument again;
    ASSERT_TRUE(again.LoadLayout(home.file("a.rpf")));
    again.SaveLayout(home.file("b.rpf"));
    EXPECT_EQ(sectionText(readFileBytes(home.file("b.rpf")), "Line1"), expected);
}

TEST(RptLayoutFile, FreshFileBytes)
{
    TempHome home;
    TRptDocument doc;
    doc.LayoutName = "Ergebnisliste";
    doc.Title = "Ergebnisse M\u00fcller";
    doc.EMailText = QStringList({"Hallo", "Gruss"});
    doc.HTMLFile = "/tmp/erg.htm";
    doc.Copies = 2;
    doc.MarginLeft = 150;
    TRptLabel l = column("StNr", 5, true, 100, 150, 2);
    l.TitleKey = "Stnr";
    l.UserTitle = "Nr. \"x\"";
    doc.HeaderColumns.Add("Nr", l);
    doc.SaveLayout(home.file("x.rpf"));

    // The title is stored in Windows-1252, so the ü is the single byte FC; each section is set off
    // by an empty line, and a section like [Line1] with no columns is left out.
    const QByteArray expected =
        "[General]\r\nName=Ergebnisliste\r\nTitle=Ergebnisse M\xfcller\r\nVer=V98\r\n"
        "DefaultFont=ARIAL,11,,1,clWindowText,1\r\nZoom=100\r\n"
        "\r\n[Files]\r\nCSVType=0\r\nAsHTM=1\r\nInterfacetoWeb=0\r\nPublishtoWeb=0\r\nHTMSepP=0\r\n"
        "HTM=/tmp/erg.htm\r\nTXT=\r\nSSD=\r\nCSV=\r\nXML=\r\n"
        "\r\n[Web]\r\nInterfaceWebserver=;;;;;1\r\nPublishWebserver=;;;;;1\r\nEMailSubject=\r\n"
        "\r\n[EMailText]\r\nCount=2\r\nItem0=Hallo\r\nItem1=Gruss\r\n"
        "\r\n[Printer]\r\nName=\r\nOrientation=0\r\nSP=0\r\nLR=150\r\nOR=0\r\nRR=0\r\nUR=0\r\nCopies=2\r\n"
        "\r\n[Header]\r\nColumn0=StNr,\"Stnr\",\"Nr. \"\"x\"\"\",5,1,100,150,2,\r\n";
    EXPECT_EQ(readFileBytes(home.file("x.rpf")), expected);

    TRptDocument back;
    ASSERT_TRUE(back.LoadLayout(home.file("x.rpf")));
    EXPECT_EQ(back.Title, doc.Title);
    EXPECT_EQ(back.EMailText, doc.EMailText);
    EXPECT_EQ(back.Copies, 2);
    EXPECT_EQ(back.MarginLeft, 150);
    ASSERT_EQ(back.HeaderColumns.Count(), 1);
    // On loading, the caption shown is the UserTitle, not the TitleKey.
    EXPECT_EQ(back.HeaderColumns.Strings[0], "Nr. \"x\""); // caption: the user's title
    back.SaveLayout();
    // Saving again keeps the bytes of the sections it rewrites key by key.
    EXPECT_EQ(sectionText(readFileBytes(home.file("x.rpf")), "Header"),
              "Column0=StNr,\"Stnr\",\"Nr. \"\"x\"\"\",5,1,100,150,2,\r\n");
}

TEST(RptLayoutFile, ReadingRules)
{
    TempHome home;
    ScriptedMessages messages;
    // Copies 0 and CSVType 5 are out of range; the B column has a width that is not a number; the
    // keys jump from Column1 to Column7; and Column8 is empty.
    writeFileBytes(home.file("r.rpf"),
                   "[Printer]\r\nCopies=0\r\n[Files]\r\nCSVType=5\r\n"
                   "[Line1]\r\nColumn0=A,\"A\",\"\",1,1,0,100,0,\r\n"
                   "Column1=B,\"B\",\"\",2,1,100,breit,0,\r\n"
                   "Column7=C,\"C\",\"\",3,1,200,100,0,\r\nColumn8=\r\n");
    TRptDocument doc;
    doc.EMailText = QStringList({"bleibt"});
    doc.OwnerClassName = "TFenster";
    // The name has no .rpf ending; the load still reads r.rpf, as the values below show.
    EXPECT_FALSE(doc.LoadLayout(home.file("r"))); // the bad column line makes the load fail
    EXPECT_EQ(doc.Copies, 1);
    // The bad CSVType falls back to 0, while only the Copies value is named in the message.
    EXPECT_EQ(doc.InterfaceType, 0);
    // A file without an [EMailText] section leaves the lines already held in place.
    EXPECT_EQ(doc.EMailText, QStringList({"bleibt"}));
    EXPECT_EQ(doc.LayoutName, "TFenster");
    ASSERT_EQ(doc.LineColumns(1).Count(), 2);
    EXPECT_EQ(doc.LineColumns(1).Objects[0].Key, "A");
    // The bad B line is skipped, Column7 is read despite the gap, and the empty Column8 adds
    // nothing.
    EXPECT_EQ(doc.LineColumns(1).Objects[1].Key, "C");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.contains("Printer/Copies: 0, jetzt 1"))
        << messages.shown.first().text.toStdString();

    messages.shown.clear();
    TRptDocument missing;
    EXPECT_FALSE(missing.LoadLayout(home.file("gibtsnicht.rpf")));
    // A missing file leaves the defaults in place: publishing as HTML on and one copy.
    EXPECT_TRUE(missing.PublishAsHTML);
    EXPECT_EQ(missing.Copies, 1);
    TRptDocument unnamed;
    EXPECT_FALSE(unnamed.LoadLayout());
    EXPECT_TRUE(messages.shown.isEmpty()) << "a missing layout has nothing cut";
}

TEST(RptLayoutFile, SizesAndCountsOutOfRangeAreBoundedAndSavedBounded)
{
    TempHome home;
    ScriptedMessages messages;
    writeFileBytes(home.file("big.rpf"),
                   "[General]\r\nZoom=2147483647\r\nDefaultFont=ARIAL,99999,,1,clWindowText,1\r\n"
                   "[EMailText]\r\nCount=2000000000\r\nItem0=eins\r\nItem1=zwei\r\n"
                   "[Printer]\r\nOrientation=7\r\nLR=-40\r\nOR=2147483647\r\nRR=5000\r\nUR=100\r\n"
                   "Copies=2000000000\r\n"
                   "[Line1]\r\nColumn0=A,\"A\",\"\",1,1,-2147483647,2147483647,300,ARIAL,-5,,1,clWindowText,1\r\n"
                   "Column1=B,\"B\",\"\",2,1,100,300,2,\r\n");
    struct Case
    {
        const char *name;
        std::function<int(const TRptDocument &)> value;
        int expected;
    };
    // Bounds shown here: zoom at most 400, font size 1 to 200, margins 0 to 999, copies at most
    // 99, column Left at least -1, width at most 10000; the e-mail count is cut to the two items
    // present, orientation 7 becomes 1 and alignment 300 becomes 2.
    const std::vector<Case> cases = {
        {"zoom", [](const TRptDocument &d) { return d.Zoom; }, 400},
        {"default font size", [](const TRptDocument &d) { return d.DefaultFont.size; }, 200},
        {"e-mail lines", [](const TRptDocument &d) { return int(d.EMailText.size()); }, 2},
        {"orientation", [](const TRptDocument &d) { return int(d.Orientation); }, 1},
        {"left margin", [](const TRptDocument &d) { return d.MarginLeft; }, 0},
        {"top margin", [](const TRptDocument &d) { return d.MarginTop; }, 999},
        {"right margin", [](const TRptDocument &d) { return d.MarginRight; }, 999},
        {"bottom margin", [](const TRptDocument &d) { return d.MarginBottom; }, 100},
        {"copies", [](const TRptDocument &d) { return d.Copies; }, 99},
        {"column left", [](const TRptDocument &d) { return d.LineColumns(1).Objects[0].Left; }, -1},
        {"column width", [](const TRptDocument &d) { return d.LineColumns(1).Objects[0].Width; }, 10000},
        {"column alignment", [](const TRptDocument &d) { return int(d.LineColumns(1).Objects[0].Alignment); }, 2},
        {"column font size", [](const TRptDocument &d) { return d.LineColumns(1).Objects[0].Font->size; }, 1},
        {"sound column left", [](const TRptDocument &d) { return d.LineColumns(1).Objects[1].Left; }, 100},
        {"sound column width", [](const TRptDocument &d) { return d.LineColumns(1).Objects[1].Width; }, 300},
    };
    TRptDocument doc;
    ASSERT_TRUE(doc.LoadLayout(home.file("big.rpf")));
    ASSERT_EQ(doc.LineColumns(1).Count(), 2);
    for (const Case &c : cases)
        EXPECT_EQ(c.value(doc), c.expected) << c.name;
    // One message names each value that was cut, where it stood and what it is now.
    ASSERT_EQ(messages.shown.size(), 1);
    // Each cut entry gives section, key, and for a column also the part in German, then the value
    // read, "jetzt" and the bounded value, after the file name.
    const QString said = messages.shown.first().text;
    EXPECT_TRUE(said.contains("big.rpf")) << said.toStdString();
    for (const char *cut : {"General/Zoom: 2147483647, jetzt 400", "General/DefaultFont Schriftgröße: 99999, jetzt 200",
                            "Printer/LR: -40, jetzt 0", "Printer/OR: 2147483647, jetzt 999", "Printer/RR: 5000, jetzt 999",
                            "Printer/Copies: 2000000000, jetzt 99", "Line1/Column0 Links: -2147483647, jetzt -1",
                            "Line1/Column0 Breite: 2147483647, jetzt 10000", "Line1/Column0 Schriftgröße: -5, jetzt 1"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(cut))) << cut << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains("UR")) << "a value in range is not named";
    EXPECT_FALSE(said.contains("Column1")) << "a value in range is not named";
    messages.shown.clear();

    // What is saved is the bounded layout, and it reads back the same.
    doc.SaveLayout();
    const QByteArray saved = readFileBytes(home.file("big.rpf"));
    for (const char *line : {"Zoom=400\r\n", "Count=2\r\n", "Copies=99\r\n", "OR=999\r\n", "LR=0\r\n",
                             "Column0=A,\"A\",\"\",1,1,-1,10000,2,ARIAL,1,,1,clWindowText,1\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
    TRptDocument back;
    ASSERT_TRUE(back.LoadLayout(home.file("big.rpf")));
    for (const Case &c : cases)
        EXPECT_EQ(c.value(back), c.expected) << c.name << " after saving";
    EXPECT_TRUE(messages.shown.isEmpty()) << "the saved layout holds nothing to cut";

    // A zoom at or below zero (also from the window's zoom box) still measures
    // the columns: the text output keeps its characters.
    for (int zoom : {0, -100, 100}) {
        back.Zoom = zoom;
        EXPECT_EQ(back.Zoomed(100), zoom == 100 ? 100 : 10) << zoom;
        EXPECT_GT(back.PreviewUnitsPerInch(), 0) << zoom;
    }
}

// A layout with tens of thousands of columns in a line (every one of them a
// field of each exported row) keeps the first ones up to the bound, and says so.
TEST(RptLayoutFile, ColumnsPastTheBoundAreCountedNotRead)
{
    TempHome home;
    ScriptedMessages messages;
    QByteArray file = "[General]\r\nZoom=100\r\n[Header]\r\nColumn0=K,\"K\",\"\",1,1,0,100,0,\r\n[Line1]\r\n";
    // 50000 columns are written, far above LayoutLimits::ColumnsMax.
    constexpr int written = 50000;
    for (int i = 0; i < written; ++i)
        file += QStringLiteral("Column%1=F%1,\"F\",\"\",%1,1,%2,10,0,\r\n").arg(i).arg(i % 9000).toLatin1();
    writeFileBytes(home.file("breit.rpf"), file);

    TRptDocument doc;
    ASSERT_TRUE(doc.LoadLayout(home.file("breit.rpf")));
    // The first ColumnsMax columns are kept, starting with F0, and the [Header] section is read in
    // full.
    ASSERT_EQ(doc.LineColumns(1).Count(), LayoutLimits::ColumnsMax);
    EXPECT_EQ(doc.LineColumns(1).Objects.first().Key, "F0");
    EXPECT_EQ(doc.HeaderColumns.Count(), 1);
    ASSERT_EQ(messages.shown.size(), 1);
    // The message names the line, the count read and the bound, as "Line1 Spalten: 50000, jetzt"
    // followed by the bound.
    EXPECT_TRUE(messages.shown.first().text.contains(QStringLiteral("Line1 Spalten: %1, jetzt %2")
                                                         .arg(written)
                                                         .arg(LayoutLimits::ColumnsMax)))
        << messages.shown.first().text.toStdString();

    doc.SaveLayout();
    messages.shown.clear();
    TRptDocument back;
    ASSERT_TRUE(back.LoadLayout(home.file("breit.rpf")));
    EXPECT_EQ(back.LineColumns(1).Count(), LayoutLimits::ColumnsMax);
    // The saved file now holds only ColumnsMax columns, so reading it again cuts nothing and shows
    // no message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(RptLayoutFile, StandardLayoutComesFromDefaultFolder)
{
    TempHome home;
    QDir(home.path()).mkpath("Report/Default");
    TRptDocument std;
    std.Title = "Standard";
    std.SaveLayout(home.file("Report/Default/001000001.rpf"));

    TRptDocument doc;
    // For Report/001000001.rpf the layout is read from Report/Default/001000001.rpf, yet
    // LayoutFileName keeps the name that was asked for.
    EXPECT_TRUE(doc.LoadStandardLayout(home.file("Report/001000001.rpf")));
    EXPECT_EQ(doc.Title, "Standard");
    EXPECT_EQ(doc.LayoutFileName, home.file("Report/001000001.rpf"));
    // Without a layout file name there is nothing to look up, and the call returns false.
    EXPECT_FALSE(TRptDocument().LoadStandardLayout());
}

// The settings file trims its lines: web-server fields with blanks at either
// end (or a separator, or a leading quote) must still read back as written.
TEST(RptLayoutFile, WebServerFieldsReadBackAsWritten)
{
    TempHome home;
    // Each URL tries a case the trimming would break: a leading blank, a trailing tab, leading
    // control characters, a semicolon inside the URL, and a leading quote.
    for (const QString &url : {QStringLiteral(" ftp.example.org"), QStringLiteral("ftp.example.org\t"),
                               QStringLiteral("\x0b\x01host"), QStringLiteral("ftp://h/d;type=i"),
                               QStringLiteral("\"quoted")}) {
        TRptDocument doc;
        doc.PublishWebServer.URL = url;
        doc.PublishWebServer.HostDir = QStringLiteral(" dir ");
        doc.SaveLayout(home.file("w.rpf"));
        TRptDocument back;
        ASSERT_TRUE(back.LoadLayout(home.file("w.rpf")));
        EXPECT_EQ(back.PublishWebServer.URL, url);
        EXPECT_EQ(back.PublishWebServer.HostDir, " dir ");
        EXPECT_EQ(back.PublishWebServer.UseDialUp, doc.PublishWebServer.UseDialUp);
    }
}

TEST(RptLayoutFile, PasswordNeverWrittenInClear)
{
    TempHome home;
    TRptDocument doc;
    doc.PublishWebServer.URL = "ftp.example.org";
    doc.PublishWebServer.Password = "geheim";
    doc.SaveLayout(home.file("w.rpf"));
    // The password is left out of the file and read back from the secret store.
    EXPECT_FALSE(readFileBytes(home.file("w.rpf")).contains("geheim"));
    TRptDocument back;
    back.LoadLayout(home.file("w.rpf"));
    EXPECT_EQ(back.PublishWebServer.URL, "ftp.example.org");
    EXPECT_EQ(back.PublishWebServer.Password, "geheim"); // from the secret store

    // A file of an earlier version with the password in clear: read, then moved on saving.
    writeFileBytes(home.file("alt.rpf"), "[Web]\r\nInterfaceWebserver=host;dir;user;alt;;0\r\n");
    TRptDocument old;
    old.LoadLayout(home.file("alt.rpf"));
    EXPECT_EQ(old.InterfaceWebServer.Password, "alt");
    EXPECT_FALSE(old.InterfaceWebServer.UseDialUp);
    old.SaveLayout();
    // The save rewrites the line without the password, which is read back from the secret store
    // along with the other fields.
    EXPECT_FALSE(readFileBytes(home.file("alt.rpf")).contains("alt;"));
    TRptDocument again;
    again.LoadLayout(home.file("alt.rpf"));
    EXPECT_EQ(again.InterfaceWebServer.Password, "alt");
    EXPECT_EQ(again.InterfaceWebServer.HostDir, "dir");
}
