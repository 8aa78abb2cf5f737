// Result lists as interface files and IOF XML, written from a competition
// folder on disk and read back; the XML checked against the IOF DTD.

#include "finish/ResultExport.h"

#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/MLTranslator.h"
#include "core/WKCfg.h"
#include "core/XMLList.h"
#include "core/tests/IofDtd.h"
#include "core/tests/KeptSettings.h"
#include "finish/ResultList.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "startlists/StlXmlStartList.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ResultExportTest : public ::testing::Test
{
protected:
    KeptSettings kept; // first: what the test opens goes before the settings it uses
    DrawFolder f;
    QTemporaryDir out;

    void SetUp() override
    {
        EnsureTranslationTable();
        AppCfg().CSVDelim = 1;       // ";"
        AppCfg().CSVStringDelim = 0; // double quote
        AppCfg().ExcelFormat = false;
        AppCfg().InterfaceFormat = 0;
        f.add("Club", {{"ClubNr", 1}, {"Abk", "A&B"}, {"Ort", "<C>"}, {"Nat", "SUI"}});
        f.add("Bahnen", {{"BahnNr", 3}, {"Bez", "Lang"}, {"StartTyp1", 1}});
        f.add("BahnTeil", {{"BahnNr", 3}, {"TbNr", 1}, {"BahnKm", 7.5}, {"BahnHm", 150}});
        f.add("BahnTeil", {{"BahnNr", 3}, {"TbNr", 2}, {"BahnKm", 5.0}, {"BahnHm", 100}});
        for (int k = 1; k <= 2; ++k)
            f.add("Kat", {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"KatLang", QString("Kategorie %1").arg(k)},
                          {"BahnNr1", 3}, {"StartTyp1", 1}});
        f.add("Kat", {{"KatNr", 9}, {"KatKurz", "K9"}, {"KatLang", "Ohne Bahn"}, {"StartTyp1", 1}});
        const struct
        {
            int id, kat, place;
            bool ak;
        } runners[] = {{1, 1, 1, false}, {2, 2, 1, false}, {3, 1, 12, false}, {4, 1, -1, true}, {5, 9, 1, false}};
        for (const auto &r : runners) {
            f.add("Teiln", {{"IdNr", r.id}, {"StartNr", 100 + r.id}, {"KatNr", r.kat}, {"ClubNr", 1},
                            {"Name", QString("L%1").arg(r.id)}, {"Vorname", "Eva"}, {"Start1", 36000},
                            {"Ziel1", 36000 + 600 * r.id}, {"AKKen1", r.ak}, {"Pl1", r.place}});
            places.insert(r.id, r.place);
        }
        for (Table *t : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress}) {
            t->setDatabaseName(f.folder);
            t->open();
        }
    }
    void TearDown() override { AppCfg().InterfaceFormat = 0; }
    ResultExportTables tables() { return {teiln, kat, bahnen, bahnTeil, club, adress}; }

    QString xml(bool byCourse, const QList<int> &ids)
    {
        const QString file = out.filePath("result.xml");
        EXPECT_TRUE(byCourse ? WriteXMLResultsByCourse(file, tables(), ids, places, 1, SSMMSS)
                             : WriteXMLResultsByCategory(file, tables(), ids, places, 1, SSMMSS));
        return QString::fromLatin1(readFileBytes(file));
    }

    QHash<int, int> places;
    Table teiln{"", "Teiln"}, kat{"", "Kat"}, bahnen{"", "Bahnen"}, bahnTeil{"", "BahnTeil"}, club{"", "Club"},
        adress{"", "Adress"};
};

TEST_F(ResultExportTest, LinesEndWithTheCourseAndThePlace)
{
    const InterfaceLineFormat delimited;
    const QString header = ResultInterfaceHeader(delimited);
    QString tail;
    for (const char *key : {"Strecke Nr", "Strecke_PX", "km_Kilometer", "Hm_Climbmeter", "Pl_Place"})
        tail += ";" + MLTranslate(key);
    EXPECT_TRUE(header.endsWith(tail)) << header.toStdString();
    EXPECT_FALSE(header.endsWith(";"));

    const struct
    {
        int id, place;
        bool fixed;
        QString end;
    } cases[] = {
        {1, 1, false, "3;\"Lang\";12.5;250;1;"},
        {4, -1, false, ";12.5;250;" + MLTranslate("AK_notclass") + ";"},
        {3, 12, true, "    3" + QString("Lang").leftJustified(20) + QString("12.5").rightJustified(12) + "  250   12"},
        // The place the list printed, whatever the participant's record holds.
        {3, 2, false, ";250;2;"},
        {3, -1, false, ";250;;"},
        // No course: empty course columns.
        {5, 1, false, ";\"\";;;1;"},
    };
    for (const auto &c : cases) {
        InterfaceLineFormat format;
        format.fixedWidth = c.fixed;
        AppCfg().InterfaceFormat = c.fixed ? 1 : 0;
        const QString line = GetInterfaceResultLine(tables(), c.id, c.place, 1, SSMMSS, format);
        EXPECT_TRUE(line.endsWith(c.end)) << c.id << ": " << line.toStdString();
    }
    EXPECT_EQ(GetInterfaceResultLine(tables(), 99, 1, 1, SSMMSS, delimited), "???");
}

TEST_F(ResultExportTest, CourseLengthsRoundAHalfMetreToTheEvenNeighbour)
{
    const struct
    {
        double km;
        QString metres;
    } cases[] = {{12.5, "12500"}, {0.0125, "12"}, {0.0135, "14"}, {1.2344, "1234"}, {1.2346, "1235"}, {0, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(CourseLengthMetres(c.km), c.metres) << c.km;
}

TEST_F(ResultExportTest, XmlResultListGroupsByCategoryOrCourseAndValidates)
{
    SKIP_WITHOUT_IOF_FILES();
    const QString byKat = xml(false, {1, 2, 3, 4, 5});
    EXPECT_EQ(IofDtdErrors(byKat), "");
    EXPECT_EQ(byKat.count("<ClassResult>"), 4); // a new class whenever the category changes
    EXPECT_TRUE(byKat.contains("<ResultPosition>12</ResultPosition>\r\n"));
    EXPECT_TRUE(byKat.contains("<ResultPosition></ResultPosition>\r\n") || byKat.contains("<ResultPosition />"));
    EXPECT_TRUE(byKat.contains("<CourseLength>12500</CourseLength>\r\n</Result>\r\n</PersonResult>"));
    EXPECT_TRUE(byKat.contains("A&amp;B &lt;C&gt;"));
    EXPECT_FALSE(byKat.contains("$$$$$"));

    const QString byCourse = xml(true, {1, 2, 3});
    EXPECT_EQ(IofDtdErrors(byCourse), "");
    EXPECT_EQ(byCourse.count("<ClassResult>"), 1);
    EXPECT_TRUE(byCourse.contains("<ClassResult>\r\n<ClassShortName>Lang</ClassShortName>"));
    EXPECT_EQ(byCourse.count("<PersonResult>"), 3);
}

// The official list of an annulled category prints no places: the files
// written from it carry none either, while a category beside it keeps its
// places. A runner out of competition is not "OK" in the XML.
TEST_F(ResultExportTest, FilesOfTheOfficialListCarryThePlacesAsPrinted)
{
    SKIP_WITHOUT_IOF_FILES();
    f.set("Kat", "KatNr", 1, "EtOK1", false);
    const QString reportDir = QDir(f.home.path()).filePath("Report");
    ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
    TRptDocument doc;
    ASSERT_TRUE(doc.LoadLayout(reportDir + "/Default/005050031.rpf"));
    TResultListSettings settings;
    settings.variant = 31;
    TResultListBuilder builder(f.folder, settings);
    places.clear();
    QList<int> ids;
    for (const TResultPlace &p : builder.BuildCategoryResults({1, 2}, doc)) {
        ids << p.idNr;
        places.insert(p.idNr, p.place);
    }
    ASSERT_EQ(ids, (QList<int>{1, 3, 4, 2}));

    // Family name -> place and status of each PersonResult.
    const QString list = xml(false, ids);
    EXPECT_EQ(IofDtdErrors(list), "");
    static const QRegularExpression person(
        "<Family>(\\w+)</Family>.*?<ResultPosition>([^<]*)</ResultPosition>\\s*<CompetitorStatus value=\"(\\w+)\"",
        QRegularExpression::DotMatchesEverythingOption);
    QStringList results;
    for (auto it = person.globalMatch(list); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        results << m.captured(1) + ":" + m.captured(2) + ":" + m.captured(3);
    }
    EXPECT_EQ(results, (QStringList{"L1::OK", "L3::OK", "L4::NotCompeting", "L2:1:OK"}));

    const InterfaceLineFormat delimited;
    const QString notClassed = MLTranslate("AK_notclass");
    const struct
    {
        int id;
        QString end;
    } lines[] = {{1, ";250;;"}, {3, ";250;;"}, {4, ";250;" + notClassed + ";"}, {2, ";250;1;"}};
    for (const auto &l : lines) {
        const QString line = GetInterfaceResultLine(tables(), l.id, places.value(l.id), 1, SSMMSS, delimited);
        EXPECT_TRUE(line.endsWith(l.end)) << l.id << ": " << line.toStdString();
    }
}

// The records the list has always been made of: the participants' exchange
// records through the start list's grouping, each found by a search,
// finished with the place and the course length (12.5 km for categories 1
// and 2, none for the category without a course).
class RecordByRecord : public TXMLListRecords
{
public:
    RecordByRecord(const ResultExportTables &t, bool byCourse, const QHash<int, int> &places)
        : m_t(t), m_places(places),
          m_inner(StartListXMLRecords(StlXmlTables{t.teiln, t.kat, t.bahnen, t.bahnTeil, t.club, t.adress},
                                      byCourse ? StlXmlGroups::Courses : StlXmlGroups::Categories, 1, SSMMSS))
    {
    }
    QString Root() const override { return "ResultList"; }
    QString GroupElement() const override { return "ClassResult"; }
    bool MoveTo(int key) override
    {
        m_id = key;
        m_katNr = m_t.teiln.locate("IdNr", key) ? m_t.teiln.value("KatNr") : QVariant();
        return m_inner->MoveTo(key);
    }
    int GroupKey() override { return m_inner->GroupKey(); }
    QString GroupHead() override { return m_inner->GroupHead(); }
    QString Record() override
    {
        const int place = m_places.value(m_id, -1);
        const bool course = m_katNr.isValid() && (m_katNr.toInt() == 1 || m_katNr.toInt() == 2);
        return m_inner->Record().replace("$$$$$", place > 0 ? QString::number(place) : QString())
               + "<CourseLength>" + (course ? "12500" : "") + "</CourseLength>\r\n</Result>\r\n</PersonResult>";
    }

private:
    ResultExportTables m_t;
    QHash<int, int> m_places;
    std::unique_ptr<TXMLListRecords> m_inner;
    int m_id = 0;
    QVariant m_katNr;
};

// The result list reads what its records show once for all participants:
// the file is the same bytes as the one made record by record, by category
// and by course, for a participant with an address, one whose club is not
// in the club table, one without a category, a status, a card, a year.
TEST_F(ResultExportTest, XmlResultListIsTheListMadeRecordByRecord)
{
    f.add("Adress", {{"IdNr", 7}, {"Strasse", "Weg 1"}, {"Ort", "Bern"}, {"PLZ", "3000"}, {"Tel", "031 1"}});
    f.set("Teiln", "IdNr", 2, "AdressIdNr", 7);
    f.add("Teiln", {{"IdNr", 6}, {"StartNr", 106}, {"KatNr", 2}, {"ClubNr", 99}, {"Name", "L6"}, {"Vorname", "Ida"},
                    {"Start1", 36000}, {"Ziel1", 39000}, {"Jgg", 85}, {"SIKartenNr1", 12345}, {"NCKen1", 3},
                    {"Maennlich", false}, {"DBIdNr", "X-6"}});
    f.add("Teiln", {{"IdNr", 7}, {"StartNr", 107}, {"ClubNr", 1}, {"Name", "L7"}});
    places.insert(6, 2);
    for (Table *t : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
        t->refresh();
    const QList<int> ids{1, 3, 4, 2, 6, 5, 7, 42};
    for (const bool byCourse : {false, true}) {
        SCOPED_TRACE(byCourse ? "by course" : "by category");
        const QString file = out.filePath("records.xml");
        RecordByRecord records(tables(), byCourse, places);
        ASSERT_TRUE(WriteXMLList(file, records, ids));
        const QString expected = QString::fromLatin1(readFileBytes(file));
        EXPECT_TRUE(expected.contains("Weg 1") && expected.contains("X-6")) << expected.toStdString();
        EXPECT_EQ(xml(byCourse, ids), expected);
    }
}

TEST_F(ResultExportTest, AFailingDriveLeavesThePreviousListWhole)
{
    const QString file = out.filePath("result.xml");
    const auto records = ResultListXMLRecords(tables(), false, places, 1, SSMMSS);
    ASSERT_TRUE(WriteXMLList(file, *records, {1}));
    const QByteArray before = readFileBytes(file);
    // The folder is gone: nothing is written, the old list stays.
    EXPECT_FALSE(WriteXMLList(out.filePath("gone/result.xml"), *records, {1, 2}));
    EXPECT_EQ(readFileBytes(file), before);
}

} // namespace
