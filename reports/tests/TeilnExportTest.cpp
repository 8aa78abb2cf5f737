/*
 * Tests the participant export in three forms: delimited, fixed-width and IOF XML. They also cover
 * the header, club and address lines, the XML competitor status, course-length rounding and the
 * label field blocks. The fixture fills one database with a category, courses, clubs, addresses
 * and participants, opens the tables and sets the global CSV and zero-time settings. Each test
 * then changes AppCfg or WKCfg as it needs and reaches a participant through line(), which locates
 * the record and calls WriteTeiln. The label tests read what a TLabelPrintOut queued per field
 * number through queued().
 */
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/XMLUtil.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/IofDtd.h"
#include "core/tests/PrintQt.h"
#include "reports/DWLabels.h"
#include "reports/TeilnExport.h"
#include "reports/RptValues.h"
#include "testing/TestSupport.h"

#include "core/tests/KeptSettings.h"
#include <QDate>

namespace {

// One competition: a category on a course, two clubs, addresses and three
// participants (a full one, one with an ampersand and a euro sign in the
// name, one without club, address and times).
class TeilnExport : public CompetitionFixture
{
protected:
    KeptSettings kept; // first: what the test opens goes before the settings it uses
    // The records must be added before the tables open, or the open tables would not see them;
    // later tests that add rows therefore call refresh().
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 4}});
        add("Bahnen", {{"BahnNr", 4}, {"Bez", "Lang"}, {"StartZ11", 0}, {"StartTyp1", 1}});
        add("BahnTeil", {{"BahnNr", 4}, {"TbNr", 1}, {"BahnKm", 6.4}, {"BahnHm", 120}});
        add("BahnTeil", {{"BahnNr", 4}, {"TbNr", 2}, {"BahnKm", 1.25}, {"BahnHm", 0}});
        add("Club", {{"ClubNr", 10}, {"Abk", "OLC"}, {"Ort", "Wien"}, {"Nat", "aut"}, {"Num1", 4}, {"Text2", "Zwei"},
                     {"AdressIdNr", -1}, {"AdressIdNr2", 5}, {"AdressIdNr3", 99}});
        add("Club", {{"ClubNr", 11}, {"Abk", ""}, {"Ort", "Graz & Umgebung"}, {"Nat", "HER"}, {"AdressIdNr", 6}});
        add("Adress", {{"IdNr", 5}, {"Name", "Meier Hans"}, {"Strasse", "Hauptstr. 1"}, {"Zus", "Stiege 2"},
                       {"PLZ", "1010"}, {"Ort", "Wien"}, {"Tel", "01 234"}, {"EMail", "m@x.at"}});
        add("Adress", {{"IdNr", 6}, {"Name", "Kassa"}, {"Strasse", "Ring 3"}, {"Ort", "Graz"}});
        // Times are in tenths of a second. Start1 6000 is 10:00 after zero time, Ziel1 43234 is
        // 1:12:03, so the run time is 37234, shown as 1:02:03.
        add("Teiln", {{"IdNr", 1}, {"StartNr", 12}, {"SIKartenNr1", 123456}, {"DBIdNr", "A77"}, {"Name", "Meier"},
                      {"Vorname", "Hans"}, {"Jgg", 85}, {"Maennlich", true}, {"StBlock1", 3}, {"Start1", 6000},
                      {"Ziel1", 43234}, {"NCKen1", 0}, {"ClubNr", 10}, {"KatNr", 1}, {"Num1", 7}, {"Num3", 0},
                      {"Text1", "T1"}, {"AdressIdNr", 5}, {"ClubIdNr", 3}, {"MietSIKarte", true},
                      {"IstStartgeld", 12.5}});
        // The ampersand, umlaut and euro sign exercise escaping: XML gives &amp; and &#8364; but
        // keeps the ö, while labels keep the text as stored.
        add("Teiln", {{"IdNr", 2}, {"StartNr", 13}, {"Name", QString::fromUtf8("Smith & S\u00f6hne \u20ac")},
                      {"Vorname", "Ann"}, {"Jgg", 1}, {"Maennlich", false}, {"Start1", 6600}, {"Ziel1", 50000},
                      {"NCKen1", 3}, {"ClubNr", 11}, {"KatNr", 1}});
        // Has no club, address, card or finish time, so every column that depends on them must
        // stay empty but present.
        add("Teiln", {{"IdNr", 3}, {"StartNr", 14}, {"Name", "Ohne"}, {"Vorname", "Club"}, {"KatNr", 1},
                      {"Start1", 7200}});
        // Opened on the fixture's database after the rows exist; TearDown closes the same five
        // tables.
        for (Table *t : {&teiln, &kat, &club, &adress, &bahnen}) {
            t->setDatabaseName(db);
            t->open();
        }
        AppCfg().CSVDelim = 1;       // ";"
        AppCfg().CSVStringDelim = 0; // double quote
        AppCfg().ExcelFormat = false;
        AppCfg().InterfaceFormat = 0;
        // 36000 tenths make an hour, so zero time is 9:00:00 and Start1 6000 becomes the clock
        // time 9:10:00.
        WKCfg().StZT[1] = 9 * 36000; // 9:00:00
    }
    // InterfaceFormat is reset here because several tests switch it to fixed width (1) or XML (2).
    void TearDown() override
    {
        for (Table *t : {&teiln, &kat, &club, &adress, &bahnen})
            t->close();
        AppCfg().InterfaceFormat = 0;
        CompetitionFixture::TearDown();
    }
    // EXPECT_TRUE rather than ASSERT_TRUE, since this helper returns a value; on a failed locate
    // the line of whatever record is current is written.
    QString line(int id, int format = SSMMSS)
    {
        EXPECT_TRUE(teiln.locate("IdNr", id));
        return WriteTeiln(1, format, bahnen, kat, club, adress, teiln);
    }

    // Declared after kept, so C++ destroys it, and the tables below, before kept restores the
    // settings.
    TempHome home;
    Table teiln{"", "Teiln"}, kat{"", "Kat"}, club{"", "Club"}, adress{"", "Adress"}, bahnen{"", "Bahnen"};
};

// Every field, the last included, is followed by the delimiter, so 38 fields give 38 semicolons.
// Text fields are quoted and numbers are not.
TEST_F(TeilnExport, DelimitedParticipantLine)
{
    const QString sex = MLTranslate("M_Male");
    // Jgg 85 is written as stored, and Num2 is empty where Num1 and Num3 are set. IstStartgeld
    // 12.5 appears quoted as "12,50".
    EXPECT_EQ(line(1), "12;123456;\"A77\";\"Meier\";\"Hans\";85;" + sex + ";3;0;10:00;1:12:03;1:02:03;0;10;\"OLC\";"
                       "\"Wien\";\"aut\";1;\"H21\";\"Herren 21\";7;;0;\"T1\";\"\";\"\";\"Meier Hans\";\"Hauptstr. 1\";"
                       "\"Stiege 2\";\"1010\";\"Wien\";\"01 234\";\"\";\"m@x.at\";3;X;\"12,50\";0;");
    EXPECT_EQ(line(1).count(';'), 38);
    // Without club and address the columns stay, empty; the times in the
    // hour form when the list goes to a spreadsheet.
    AppCfg().ExcelFormat = true;
    // With delimiter 0, fields are split on tab; the trailing delimiter makes a 39th, empty
    // element after the split.
    AppCfg().CSVDelim = 0;
    AppCfg().CSVStringDelim = 2;
    // Participant 3's start 7200 is 12 minutes after zero time, written 0:12:00 in the spreadsheet
    // form instead of 12:00.
    const QStringList cols = line(3).split('\t');
    ASSERT_EQ(cols.size(), 39);
    EXPECT_EQ(cols[9], "0:12:00");
    EXPECT_EQ(cols[10], "");
    EXPECT_EQ(cols[14], "");
    EXPECT_EQ(cols[26], "");
    EXPECT_EQ(cols[38], "");
}

// A value holding the field delimiter and the text delimiter must be written so that
// ReadImportField gives back the original text.
TEST_F(TeilnExport, DelimitedLineWithTheTextDelimiterInsideAValueReadsBackWhole)
{
    // Name holds both ';' and '"'. Vorname is wrapped in double quotes, and Text1 is two single
    // quotes, so each delimiter choice meets a clash.
    add("Teiln", {{"IdNr", 9}, {"StartNr", 19}, {"Name", "O'Neil; \"Sen\""}, {"Vorname", "\"Jack\""}, {"KatNr", 1},
                  {"Text1", "''"}});
    teiln.refresh();
    struct Case
    {
        int delim, stringDelim;
        QString nameField; // as written
    };
    // Inside a quoted field the active quote character is doubled. With double quotes the single
    // quote stays as is; with single quotes the double quotes stay as is.
    const std::vector<Case> cases = {
        {1, 0, "\"O'Neil; \"\"Sen\"\"\""},
        {1, 1, "'O''Neil; \"Sen\"'"},
        {0, 0, "\"O'Neil; \"\"Sen\"\"\""},
    };
    for (const Case &c : cases) {
        AppCfg().CSVDelim = c.delim;
        AppCfg().CSVStringDelim = c.stringDelim;
        const QString text = line(9);
        const QChar delimiter = CSVDelimiterChar();
        const QChar quote = CSVStringDelimiter().at(0);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(c.nameField));
        QStringList fields;
        // ReadImportField advances position itself (1-based). The loop ends once position passes
        // the end, so the trailing delimiter adds no empty 39th field.
        for (int position = 1; position <= text.size();)
            fields << ReadImportField(text, position, false, quote, delimiter, 0);
        // Indexes follow the column order of the delimited line: 3 surname, 4 first name, 18
        // category short name, 23 Text1.
        ASSERT_EQ(fields.size(), 38);
        EXPECT_EQ(fields[3], "O'Neil; \"Sen\"");
        EXPECT_EQ(fields[4], "\"Jack\"");
        EXPECT_EQ(fields[23], "''");
        EXPECT_EQ(fields[18], "H21");
    }
}

// Each column is padded to a fixed width, numbers right-aligned and text left-aligned, with no
// delimiters. The widths here add up to 462.
TEST_F(TeilnExport, FixedWidthParticipantLineColumns)
{
    AppCfg().InterfaceFormat = 1;
    struct Col { int width; QString text; bool right; };
    const QString sex = MLTranslate("M_Male").left(3);
    const std::vector<Col> cols = {
        {5, "12", true}, {8, "123456", true}, {8, "A77", false}, {24, "Meier", false}, {16, "Hans", false},
        {2, "85", true}, {3, sex, false}, {5, "3", true}, {1, "0", false}, {11, "10:00", true},
        {11, "1:12:03", true}, {11, "1:02:03", true}, {2, "0", true}, {5, "10", true}, {10, "OLC", false},
        {30, "Wien", false}, {3, "aut", false}, {5, "1", true}, {6, "H21", false}, {20, "Herren 21", false},
        {5, "7", true}, {5, "", true}, {5, "0", true}, {20, "T1", false}, {20, "", false}, {20, "", false},
        {24, "Meier Hans", false}, {24, "Hauptstr. 1", false}, {24, "Stiege 2", false}, {10, "1010", false},
        {30, "Wien", false}, {20, "01 234", false}, {20, "", false}, {30, "m@x.at", false}, {5, "3", true},
        {1, "X", false}, {12, "12,50", true}, {1, "0", false},
    };
    ASSERT_EQ(cols.size(), 38u);
    const QString l = line(1);
    // The surname starts at offset 5+8+8 = 21. The club block starts at offset 112 and is 10+30+3
    // = 43 wide.
    ASSERT_EQ(l.size(), 462);
    int pos = 0;
    // pos accumulates the widths, so a single wrong width shifts every later column and the
    // message names the first that differs.
    for (size_t i = 0; i < cols.size(); ++i) {
        const Col &c = cols[i];
        const QString cell = c.right ? c.text.rightJustified(c.width) : c.text.leftJustified(c.width);
        EXPECT_EQ(l.mid(pos, c.width), cell) << "column " << i + 1 << " at " << pos + 1;
        pos += c.width;
    }
    // The surname starts at 22, the club abbreviation at 113 (1-based).
    EXPECT_EQ(l.mid(21, 5), "Meier");
    EXPECT_EQ(l.mid(112, 3), "OLC");

    // Participant 3 keeps the full 462 characters; missing club and address data become blanks,
    // not shorter lines.
    const QString bare = line(3);
    EXPECT_EQ(bare.size(), 462);
    EXPECT_EQ(bare.mid(112, 43), QString(43, ' ')); // club columns
    // The address block starts at offset 261. Its eight columns 24+24+24+10+30+20+20+30 make 182,
    // the same width WriteAdress and EmptyAdress use below.
    EXPECT_EQ(bare.mid(261, 182), QString(182, ' ')); // address columns
}

// Header lines have no trailing delimiter, unlike the data lines, so 37 separators give 38 names.
TEST_F(TeilnExport, HeaderLines)
{
    const QString header = TeilnHeader();
    EXPECT_EQ(header.count(';'), 37);
    const QStringList names = header.split(';');
    EXPECT_EQ(names[0], MLTranslate("Stnr"));
    EXPECT_EQ(names[20], MLTranslate("Num") + "1");
    EXPECT_EQ(names[25], MLTranslate("Text") + "3");
    EXPECT_EQ(names[37], MLTranslate("Bezahlt"));
    EXPECT_FALSE(header.endsWith(';'));

    // Club, lost-card and course headers are separated by ';' here as well, with the fixture's
    // CSVDelim of 1.
    const QStringList clubNames = ClubHeader().split(';');
    ASSERT_EQ(clubNames.size(), 32);
    EXPECT_EQ(clubNames[8], MLTranslate("Name1"));
    EXPECT_EQ(clubNames[18], MLTranslate("Zeile22"));
    EXPECT_EQ(SILostHeader(), MLTranslate("Datum") + ";" + MLTranslate("SI-Karte") + ";" + MLTranslate("Text"));
    const QStringList course = CourseHeader().split(';');
    ASSERT_EQ(course.size(), 42);
    EXPECT_EQ(course[41], MLTranslate("Hm_Climbmeter") + "10");
}

// Club 10 links three addresses. The first id is -1, the second is address 5, and the third, 99,
// does not exist.
TEST_F(TeilnExport, ClubAndAddressLines)
{
    ASSERT_TRUE(club.locate("ClubNr", 10));
    // Only the second address is set (the third one is missing): empty, address, empty.
    const QString quotedEmpty = QString("\"\";").repeated(8);
    // Each address slot is eight fields; the missing first and third slots become eight empty
    // quoted fields each, not fewer fields.
    EXPECT_EQ(WriteClub(club, adress), "10;\"OLC\";\"Wien\";\"aut\";4;;\"\";\"Zwei\";" + quotedEmpty
                                           + "\"Meier Hans\";\"Hauptstr. 1\";\"Stiege 2\";\"1010\";\"Wien\";\"01 234\";"
                                             "\"\";\"m@x.at\";"
                                           + quotedEmpty);
    AppCfg().InterfaceFormat = 1;
    const QString fixed = WriteClub(club, adress);
    // 644 = 98 characters of club fields plus three 182-character address blocks at offsets 98,
    // 280 and 462.
    ASSERT_EQ(fixed.size(), 644);
    EXPECT_EQ(fixed.left(98), QString("   10OLC       Wien                          aut    4     "
                                      "                    Zwei                "));
    EXPECT_EQ(fixed.mid(98, 182), QString(182, ' '));
    EXPECT_EQ(fixed.mid(280, 24), QString("Meier Hans").leftJustified(24));
    // 280 + 24*3 skips name, street and addition to reach the postcode column of the second block.
    EXPECT_EQ(fixed.mid(280 + 72, 10), QString("1010      "));
    EXPECT_EQ(fixed.mid(462, 182), QString(182, ' '));
    ASSERT_TRUE(adress.locate("IdNr", 5));
    EXPECT_EQ(WriteAdress(adress).size(), 182);
    EXPECT_EQ(EmptyAdress(), QString(182, ' '));
}

// Maps the competition status code, whether the runner ran, and the out-of-competition flag to an
// IOF CompetitorStatus value.
TEST(TeilnExportXML, CompetitorStatus)
{
    struct Case { int status; bool run; QString value; bool ak = false; };
    // Codes 6 to 11 and -1 become NotCompeting whether or not the runner ran. Only code 0 without
    // a run becomes Inactive.
    const std::vector<Case> cases = {
        {0, true, "OK"}, {0, false, "Inactive"}, {1, true, "DidNotStart"}, {2, true, "DidNotFinish"},
        {3, true, "MisPunch"}, {4, true, "Disqualified"}, {5, true, "OverTime"}, {10, false, "NotCompeting"},
        {6, true, "NotCompeting"}, {7, true, "NotCompeting"}, {8, false, "NotCompeting"}, {9, true, "NotCompeting"},
        {11, true, "NotCompeting"}, {-1, true, "NotCompeting"},
        // Out of competition: never "OK" beside an empty place; a status of
        // his own still tells what became of his run.
        {0, true, "NotCompeting", true}, {0, false, "NotCompeting", true}, {3, true, "MisPunch", true},
        {1, false, "DidNotStart", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMLCompetitorStatus(c.status, c.run, c.ak), c.value) << c.status << " " << c.ak;
}

// The XML fragment is compared line by line, split on CRLF. The two-digit Jgg 85 appears as birth
// year 1985.
TEST_F(TeilnExport, EntryFragmentExactly)
{
    AppCfg().InterfaceFormat = 2;
    AppCfg().XMLListKind = "EntryList";
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // EntryDate is taken from the current date, so the expectation is built from today rather than
    // fixed.
    EXPECT_EQ(line(1).split("\r\n"),
              QStringList({"<Entry>", "<Person sex=\"M\">", "<PersonName>", "<Family>Meier</Family>",
                           "<Given>Hans</Given>", "</PersonName>", "<PersonId>A77</PersonId>", "<BirthDate>",
                           "<Date>1985</Date>", "</BirthDate>",
                           "<Address street=\"Hauptstr. 1\" city=\"Wien\" zipCode=\"1010\">", "</Address>",
                           "<Tele phoneNumber=\"01 234\" faxNumber=\"\" mailAddress=\"m@x.at\">", "</Tele>",
                           "</Person>", "<CCard>", "<CCardId>123456</CCardId>", "<PunchingUnitType value=\"SI\"/>",
                           "</CCard>", "<EntryClass sequence=\"1\">", "<ClassShortName>Herren 21</ClassShortName>",
                           "</EntryClass>", "<EntryDate>", "<Date>" + today + "</Date>", "</EntryDate>",
                           "</Entry>"}));
    EXPECT_TRUE(line(2).contains(QString::fromUtf8("<Family>Smith &amp; S\u00f6hne &#8364;</Family>")));
}

// The fragments are wrapped in their list headers and end tags and validated against the IOF DTD;
// the test is skipped where the DTD files are not installed.
TEST_F(TeilnExport, ListsMadeOfTheFragmentsValidate)
{
    SKIP_WITHOUT_IOF_FILES();
    AppCfg().InterfaceFormat = 2;
    const QString nl = "\r\n";

    AppCfg().XMLListKind = "EntryList";
    QString entry = XMLHeader("EntryList") + nl;
    // Club 10 gets participants 1 to 3 and club 11 only 2 and 3, so participant 1 appears once in
    // the list.
    for (int clubNr : {10, 11}) {
        ASSERT_TRUE(club.locate("ClubNr", clubNr));
        entry += XMLStartTag("ClubEntry") + nl + WriteClub(club, adress) + nl;
        for (int id : {1, 2, 3})
            if (clubNr == 10 || id != 1)
                entry += line(id) + nl;
        entry += XMLEndTag("ClubEntry") + nl;
    }
    entry += XMLEndTag("EntryList") + nl;
    // IofDtdErrors returns an empty string when the document validates.
    EXPECT_EQ(IofDtdErrors(entry), "");
    // The short name joins abbreviation and place. Club 11 has no abbreviation, so only its place
    // appears. Its country HER gives "other" while aut gives AUT.
    EXPECT_TRUE(entry.contains("<ShortName>OLC Wien</ShortName>\r\n<CountryId value=\"AUT\"/>"));
    EXPECT_TRUE(entry.contains("<ShortName>Graz &amp; Umgebung</ShortName>\r\n<CountryId value=\"other\"/>"));
    EXPECT_TRUE(entry.contains("<ContactType value=\"entry\"/>"));

    AppCfg().XMLListKind = "StartList";
    QString start = XMLHeader("StartList") + nl + XMLStartTag("ClassStart") + nl
                    + XMLElement("ClassShortName", "H21") + nl;
    for (int id : {1, 2, 3})
        start += line(id, MMMSS) + nl;
    start += XMLEndTag("ClassStart") + nl + XMLEndTag("StartList") + nl;
    EXPECT_EQ(IofDtdErrors(start), "");
    // 7650 metres is the sum of course 4's legs, 6.4 km + 1.25 km.
    EXPECT_TRUE(start.contains("<StartTime>\r\n<Clock>09:10:00</Clock>\r\n</StartTime>\r\n"
                               "<CourseLength>7650</CourseLength>"));
    // The participant without a club gets no club element.
    EXPECT_EQ(start.count("<Club>"), 2);
    EXPECT_FALSE(start.contains("<Contact>"));

    AppCfg().XMLListKind = "ResultList";
    // A runner with a user status (6 to 9) in the same list.
    add("Teiln", {{"IdNr", 5}, {"StartNr", 16}, {"Name", "Eigen"}, {"Vorname", "Status"}, {"KatNr", 1},
                  {"Start1", 7200}, {"Ziel1", 20000}, {"NCKen1", 7}});
    teiln.refresh();
    // Result fragments leave Result and PersonResult open; they are closed here after each
    // participant.
    QString result = XMLHeader("ResultList") + nl + XMLStartTag("ClassResult") + nl
                     + XMLElement("ClassShortName", "H21") + nl;
    int place = 0;
    for (int id : {1, 2, 3, 5}) {
        QString person = line(id, MMMSS);
        // The place is not known when a fragment is written, so the fragment carries one $$$$$
        // mark that the caller replaces.
        EXPECT_EQ(person.count("$$$$$"), 1);
        person.replace("$$$$$", QString::number(++place));
        result += person + XMLEndTag("Result") + nl + XMLEndTag("PersonResult") + nl;
    }
    result += XMLEndTag("ClassResult") + nl + XMLEndTag("ResultList") + nl;
    EXPECT_EQ(IofDtdErrors(result), "");
    // Participant 1 is OK with run time 1:02:03. Participant 2 with code 3 gives MisPunch,
    // participant 3 without a finish gives Inactive, and participant 5 with code 7 gives
    // NotCompeting.
    EXPECT_TRUE(result.contains("<Time>1:02:03</Time>\r\n<ResultPosition>1</ResultPosition>\r\n"
                                "<CompetitorStatus value=\"OK\"/>"));
    EXPECT_TRUE(result.contains("<CompetitorStatus value=\"MisPunch\"/>"));
    // Participant 3 has a start but no finish.
    EXPECT_TRUE(result.contains("<CompetitorStatus value=\"Inactive\"/>"));
    EXPECT_TRUE(result.contains("<CompetitorStatus value=\"NotCompeting\"/>"));
    EXPECT_TRUE(result.contains("<FinishTime>\r\n<Clock>10:12:03</Clock>"));
}

// IOF XML declares its clock times HH:MM:SS: the hours before ten with their
// leading zero, at any zero time and across midnight, in start and result
// lists alike.
TEST_F(TeilnExport, IofClockTimesHaveTwoHourDigits)
{
    // Start and finish are tenths of a second after the zero hour. The expected clocks are wall
    // times with two-digit hours.
    struct Case
    {
        int zeroHour;
        TWKZeit start, ziel;
        const char *startClock, *finishClock;
    };
    // For example, zero hour 23 with finish 42000 (70 minutes) wraps past midnight to 00:10:00.
    const Case cases[] = {
        {9, 6000, 28330, "09:10:00", "09:47:13"},
        {0, 3030, 36000, "00:05:03", "01:00:00"},
        {10, 0, 1000, "10:00:00", "10:01:40"},
        {23, 30000, 42000, "23:50:00", "00:10:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startClock);
        // StZT[1] is the category's zero time, set in tenths like every other time here.
        WKCfg().StZT[1] = c.zeroHour * WKZeitHour;
        TeilnXMLValues v;
        v.start = c.start;
        v.ziel = c.ziel;
        v.status = 0;
        v.katFound = true;
        for (const char *kind : {"StartList", "ResultList"}) {
            AppCfg().XMLListKind = kind;
            for (int format : {SSMMSS, MMMSS}) {
                const QString x = WriteTeilnXML(v, 1, format);
                EXPECT_TRUE(x.contains(QStringLiteral("<StartTime>\r\n<Clock>%1</Clock>").arg(c.startClock)))
                    << x.toStdString();
                // FinishTime must appear in result lists and must not appear in start lists.
                EXPECT_EQ(x.contains(QStringLiteral("<FinishTime>\r\n<Clock>%1</Clock>").arg(c.finishClock)),
                          QLatin1String(kind) == QLatin1String("ResultList"))
                    << x.toStdString();
            }
        }
    }
}

// Each participant's course length comes from the legs of the course his category uses, even when
// consecutive participants are on different courses.
TEST_F(TeilnExport, CourseLengthOfAWholeStartListFollowsTheCourses)
{
    AppCfg().InterfaceFormat = 2;
    AppCfg().XMLListKind = "StartList";
    add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"BahnNr1", 5}});
    add("Bahnen", {{"BahnNr", 5}, {"StartZ11", 0}, {"StartTyp1", 1}});
    add("BahnTeil", {{"BahnNr", 5}, {"TbNr", 1}, {"BahnKm", 3.2}});
    add("Teiln", {{"IdNr", 4}, {"StartNr", 15}, {"Name", "Damen"}, {"KatNr", 2}, {"Start1", 7800}});
    for (Table *t : {&kat, &bahnen, &teiln})
        t->refresh();
    Table bahnTeil(db, "BahnTeil");
    bahnTeil.open();
    // The fragment is cut between the CourseLength tags; 14 is the length of "<CourseLength>".
    const auto length = [&](int id) {
        EXPECT_TRUE(teiln.locate("IdNr", id));
        const QString x = WriteTeiln(1, SSMMSS, bahnen, kat, club, adress, teiln, &bahnTeil);
        const int at = x.indexOf("<CourseLength>") + 14;
        return x.mid(at, x.indexOf("</CourseLength>") - at);
    };
    // Participants 1 and 2 share category 1 on course 4 (7650 m), participant 4 is on course 5
    // (3200 m), and asking for 1 again gives 7650 again, not the last length computed.
    EXPECT_EQ(length(1), "7650");
    EXPECT_EQ(length(2), "7650");
    EXPECT_EQ(length(4), "3200");
    EXPECT_EQ(length(1), "7650");

    // A course changed elsewhere shows once the caller refreshes its component.
    Table other(db, "BahnTeil");
    other.open();
    ASSERT_TRUE(other.locate(QStringList{"BahnNr", "TbNr"}, QVariantList{4, 2}));
    other.edit();
    other.setValue("BahnKm", 2.35);
    other.post();
    // Without this refresh the passed component would still hold the old leg. With it, 6.4 + 2.35
    // km gives 8750.
    bahnTeil.refresh();
    EXPECT_EQ(length(1), "8750");
}

// The length is the sum of the legs in metres; an exact half metre goes to the even whole number
// and anything else to the nearest.
TEST_F(TeilnExport, CourseLengthRoundsAHalfMetreToTheEvenNeighbour)
{
    AppCfg().InterfaceFormat = 2;
    AppCfg().XMLListKind = "StartList";
    struct Case
    {
        QList<double> legs; // km
        QString metres;
    };
    // 1062.5 m becomes 1062 and 1063.5 m becomes 1064. Legs of 0.5 and 0.5625 km add to 1062.5 m,
    // which gives 1062. 0.5 m gives 0 and 301.5 m gives 302.
    const std::vector<Case> cases = {
        {{1.0625}, "1062"},      {{1.0635}, "1064"},     {{0.5, 0.5625}, "1062"}, {{0.0005}, "0"},
        {{0.1, 0.2, 0.0015}, "302"}, {{2.0004}, "2000"}, {{2.0006}, "2001"},
    };
    int courseNr = 10;
    // Course, category and participant share the number courseNr, from 11 up, so each case has its
    // own course.
    for (const Case &c : cases) {
        ++courseNr;
        add("Kat", {{"KatNr", courseNr}, {"KatKurz", "K"}, {"BahnNr1", courseNr}});
        add("Bahnen", {{"BahnNr", courseNr}, {"StartZ11", 0}, {"StartTyp1", 1}});
        int leg = 0;
        for (double km : c.legs)
            add("BahnTeil", {{"BahnNr", courseNr}, {"TbNr", ++leg}, {"BahnKm", km}});
        add("Teiln", {{"IdNr", courseNr}, {"StartNr", courseNr}, {"Name", "L"}, {"KatNr", courseNr}, {"Start1", 7800}});
    }
    for (Table *t : {&kat, &bahnen, &teiln})
        t->refresh();
    courseNr = 10;
    for (const Case &c : cases) {
        ++courseNr;
        ASSERT_TRUE(teiln.locate("IdNr", courseNr));
        // No BahnTeil component is passed here, yet the lengths are still expected from the legs
        // added above.
        const QString x = WriteTeiln(1, SSMMSS, bahnen, kat, club, adress, teiln, nullptr);
        EXPECT_TRUE(x.contains("<CourseLength>" + c.metres + "</CourseLength>")) << c.legs.first() << "\n" << qPrintable(x);
    }
}

// The texts each field number received, in queue order.
QMap<int, QStringList> queued(const TLabelLayout &layout, const TLabelPrintOut &out)
{
    // The key is the layout field's FieldNr, not its index, so two fields with one number collect
    // their texts in one list.
    QMap<int, QStringList> m;
    // NextLabel entries separate labels in the queue and carry no field, so they are skipped.
    for (const auto &e : out.Queue())
        if (e.field != TLabelPrintOut::NextLabel)
            m[layout.Fields[size_t(e.field)]->FieldNr] << e.text;
    return m;
}

// Appends one field per number, in the order given, and returns the layout for chaining.
TLabelLayout &layoutWithFields(TLabelLayout &layout, std::initializer_list<int> numbers)
{
    for (int nr : numbers) {
        auto f = std::make_unique<TLabelFeld>();
        f->FieldNr = nr;
        layout.Fields.push_back(std::move(f));
    }
    return layout;
}

// Two participants are printed into one queue, each list holding participant 1's text and then
// participant 2's. The differing arguments of the two PrintTeiln calls change the name order and
// the time forms.
TEST_F(TeilnExport, ParticipantLabelBlock)
{
    TLabelLayout layout;
    // Number 1 is listed twice so that both fields must receive the name.
    layoutWithFields(layout, {5, 1, 131, 130, 48, 47, 4, 21, 16, 140, 40, 41, 42, 43, 44, 45, 50, 1});
    TLabelPrintOut out("Etiketten", layout);
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    PrintTeiln(0, true, bahnen, kat, 2, teiln, out, SSMMSS);
    ASSERT_TRUE(teiln.locate("IdNr", 2));
    PrintTeiln(1, false, bahnen, kat, 0, teiln, out, SSMMSS);
    const auto m = queued(layout, out);
    EXPECT_EQ(m[5], QStringList({"12", "13"}));
    // Both fields with the number 1 get the name.
    EXPECT_EQ(m[1], QStringList({"Meier, Hans", "Meier, Hans", QString::fromUtf8("Ann Smith & S\u00f6hne \u20ac"),
                                 QString::fromUtf8("Ann Smith & S\u00f6hne \u20ac")}));
    EXPECT_EQ(m[131][0], "Meier");
    EXPECT_EQ(m[130][0], "Hans");
    // Participant 2's Jgg 1 is printed with two digits as 01.
    EXPECT_EQ(m[48], QStringList({"85", "01"}));
    EXPECT_EQ(m[47][0], "A77");
    // The first call gives the start as a clock time (9:00 + 10 min). The second gives 6600 tenths
    // as the run-time form 11:00.
    EXPECT_EQ(m[4], QStringList({"9:10:00", "11:00"}));   // clock time, then run-time form
    EXPECT_EQ(m[21], QStringList({"10:12:03", "1:23:20"}));
    // Run times 43234 - 6000 = 37234 with status 0, and 50000 - 6600 = 43400 with status 3.
    EXPECT_EQ(m[16], QStringList({ResultToStr(37234, 0, SSMMSS), ResultToStr(43400, 3, SSMMSS)}));
    EXPECT_EQ(m[140], QStringList({"123456", ""}));
    EXPECT_EQ(m[40][0], "7");
    EXPECT_EQ(m[41][0], "");
    EXPECT_EQ(m[42][0], "0");
    EXPECT_EQ(m[43][0], "T1");
    EXPECT_EQ(m[50], QStringList({"3", ""}));
}

// Course 4 (7.65 km, 120 m climb) and course 5 (2.04 km, no climb) show the length to one decimal.
// The climb part is left out when the climb is 0.
TEST_F(TeilnExport, CourseCategoryClubAndAddressLabelBlocks)
{
    TLabelLayout layout;
    layoutWithFields(layout, {10, 27, 68, 9, 15, 3, 35, 17, 49, 6, 2, 46, 40, 41, 43, 44, 19, 8, 7, 20, 32, 33, 34, 1});
    Table bahnTeil(db, "BahnTeil");
    bahnTeil.open();
    add("Bahnen", {{"BahnNr", 5}, {"Bez", "Kurz"}});
    add("BahnTeil", {{"BahnNr", 5}, {"TbNr", 1}, {"BahnKm", 2.04}, {"BahnHm", 0}});
    bahnen.refresh();
    bahnTeil.refresh();

    // 7.65 km is printed as 7.7 and 2.04 km as 2.0.
    struct Case { int course; QString length; };
    const std::vector<Case> cases = {
        {4, "7.7 " + MLTranslate("km_Kilometer") + "  120 " + MLTranslate("Hm_Climbmeter")},
        {5, "2.0 " + MLTranslate("km_Kilometer")},
    };
    for (const Case &c : cases) {
        TLabelPrintOut out("Etiketten", layout);
        ASSERT_TRUE(bahnen.locate("BahnNr", c.course));
        PrintCourse(out, bahnen, bahnTeil);
        const auto m = queued(layout, out);
        EXPECT_EQ(m[10], QStringList({QString::number(c.course)}));
        EXPECT_EQ(m[68], QStringList({c.length}));
    }

    // With false for the category and address and true for the club, field 17 and the address name
    // (field 1) are not queued, but the club's Num1 (40) and Text2 (44) are.
    TLabelPrintOut out("Etiketten", layout);
    ASSERT_TRUE(kat.locate("KatNr", 1));
    PrintKat(out, kat, false);
    ASSERT_TRUE(club.locate("ClubNr", 10));
    PrintClub(out, club, true);
    ASSERT_TRUE(adress.locate("IdNr", 5));
    PrintAdress(out, adress, false);
    auto m = queued(layout, out);
    EXPECT_EQ(m[9], QStringList({"1"}));
    EXPECT_EQ(m[15], QStringList({"H21"}));
    EXPECT_EQ(m[3], QStringList({"Herren 21"}));
    EXPECT_FALSE(m.contains(17));
    EXPECT_EQ(m[6], QStringList({"10"}));
    EXPECT_EQ(m[2], QStringList({"OLC Wien"}));
    EXPECT_EQ(m[46], QStringList({"aut"}));
    EXPECT_EQ(m[40], QStringList({"4"}));
    EXPECT_EQ(m[44], QStringList({"Zwei"}));
    EXPECT_EQ(m[19], QStringList({"1010"}));
    EXPECT_EQ(m[20], QStringList({"Stiege 2"}));
    EXPECT_EQ(m[34], QStringList({"m@x.at"}));
    EXPECT_FALSE(m.contains(1));

    // The flags swapped: field 17 appears as zero currency, field 40 is no longer queued, and the
    // address name fills field 1.
    TLabelPrintOut more("Etiketten", layout);
    PrintKat(more, kat, true);
    PrintClub(more, club, false);
    PrintAdress(more, adress, true);
    m = queued(layout, more);
    EXPECT_EQ(m[17], QStringList({CurrToRptStr(0, true)}));
    EXPECT_EQ(m[49], QStringList({CurrToRptStr(0, true)}));
    EXPECT_FALSE(m.contains(40));
    EXPECT_EQ(m[1], QStringList({"Meier Hans"}));
}

// A participant's whole label: what of address, category, course and club is
// there, and nothing of what is not.
TEST_F(TeilnExport, ParticipantLabelTakesWhatItsRecordLinksTo)
{
    // Only fields the record leads to are queued, since the whole map is compared.
    TLabelLayout layout;
    layoutWithFields(layout, {12, 26, 1, 19, 15, 17, 10, 68, 6, 2});
    Table bahnTeil(db, "BahnTeil");
    bahnTeil.open();
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    // Gives participant 1 place 2, so field 26 shows 2 for him and stays empty for participant 3.
    teiln.edit();
    teiln.setValue("Pl1", 2);
    teiln.post();
    struct Case
    {
        int id;
        QMap<int, QStringList> expected;
    };
    const QString km = "7.7 " + MLTranslate("km_Kilometer") + "  120 " + MLTranslate("Hm_Climbmeter");
    // The name is given-first here ("Hans Meier", "Club Ohne"). Participant 3 gets no postcode or
    // club fields because his record links to no address or club.
    const std::vector<Case> cases = {
        {1, {{12, {"Stadtlauf"}}, {26, {"2"}}, {1, {"Hans Meier"}}, {19, {"1010"}}, {15, {"H21"}},
             {17, {CurrToRptStr(0, true)}}, {10, {"4"}}, {68, {km}}, {6, {"10"}}, {2, {"OLC Wien"}}}},
        // No place, no own address, no club.
        {3, {{12, {"Stadtlauf"}}, {26, {""}}, {1, {"Club Ohne"}}, {15, {"H21"}}, {17, {CurrToRptStr(0, true)}},
             {10, {"4"}}, {68, {km}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        TLabelPrintOut out("Etiketten", layout);
        ASSERT_TRUE(teiln.locate("IdNr", c.id));
        // The settings' text "Stadtlauf" goes into field 12 of every label.
        PrintTeilnLabel(out, TeilnLabelSettings{"Stadtlauf", 1, false, 0, SSMMSS}, teiln, adress, kat, bahnen,
                        bahnTeil, club);
        EXPECT_EQ(queued(layout, out), c.expected);
    }
}

} // namespace
