// The IOF XML start list written from real competition folders and checked
// against the IOF DTD with xmllint.

#include "startlists/StlXmlStartList.h"

#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "core/tests/IofDtd.h"
#include "core/tests/KeptSettings.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr TWKZeit Z1 = WKZeitHour; // the first start, an hour after the zero time

class StlXml : public ::testing::Test
{
protected:
    KeptSettings kept; // first: the windows and folders go before the settings they use
    DrawFolder f;
    QTemporaryDir out;

    void addCourse(int nr, const QString &name, const QList<double> &legs)
    {
        f.add("Bahnen", {{"BahnNr", nr}, {"Bez", name}, {"StartTyp1", 1}, {"StartZ11", WKZeitNone}});
        int tb = 0;
        for (double km : legs)
            f.add("BahnTeil", {{"BahnNr", nr}, {"TbNr", ++tb}, {"BahnKm", km}, {"BahnHm", 10}});
    }
    void addKat(int nr, const QString &lang, int course)
    {
        f.add("Kat", {{"KatNr", nr}, {"KatKurz", QString("K%1").arg(nr)}, {"KatLang", lang}, {"BahnNr1", course},
                      {"StartTyp1", 1}});
    }
    void addRunner(int id, int kat, const QString &name = {}, const QString &given = QStringLiteral("Eva"))
    {
        f.add("Teiln", {{"IdNr", id}, {"StartNr", 100 + id}, {"KatNr", kat}, {"ClubNr", -1},
                        {"Name", name.isEmpty() ? QString("Läufer %1").arg(id) : name}, {"Vorname", given},
                        {"Start1", Z1 + 600 * id}, {"SIKartenNr1", 400000 + id}});
    }

    // Writes the list with freshly opened tables, as the window does.
    bool write(const QString &file, StlXmlGroups groups, const QList<int> &ids)
    {
        Table teiln(f.folder, "Teiln"), kat(f.folder, "Kat"), bahnen(f.folder, "Bahnen"),
            bahnTeil(f.folder, "BahnTeil"), club(f.folder, "Club"), adress(f.folder, "Adress");
        for (Table *t : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
            t->open();
        return WriteXmlStartList(file, groups, ids, StlXmlTables{teiln, kat, bahnen, bahnTeil, club, adress}, 1,
                                 SSMMSS);
    }
    QString list(StlXmlGroups groups, const QList<int> &ids)
    {
        const QString file = out.filePath("start.xml");
        EXPECT_TRUE(write(file, groups, ids));
        return QString::fromLatin1(readFileBytes(file));
    }
};

// ClassShortName of every ClassStart, in file order.
QStringList classNames(const QString &xml)
{
    QStringList names;
    static const QRegularExpression re("<ClassStart>\r\n<ClassShortName>(.*)</ClassShortName>\r\n");
    for (const auto &m : re.globalMatch(xml))
        names << m.captured(1);
    return names;
}

// The Family name and CourseLength of every PersonStart, in file order.
QStringList runners(const QString &xml)
{
    QStringList list;
    static const QRegularExpression re("<Family>(.*)</Family>(?:.|\r\n)*?<CourseLength>(.*)</CourseLength>");
    for (const auto &m : re.globalMatch(xml))
        list << m.captured(1) + " " + m.captured(2);
    return list;
}

TEST_F(StlXml, CategoryListHasAClassPerCategoryAndCourseListOnePerCourse)
{
    SKIP_WITHOUT_IOF_FILES();
    addCourse(1, "Lang & Steil", {3.0, 2.25});
    addCourse(2, "Kurz", {1.0625});
    addKat(1, "Damen & Herren 21", 1);
    addKat(2, "Jugend <18>", 1);
    addKat(3, "Offen", 2);
    addRunner(1, 1, "Arndt");
    addRunner(2, 1, "Berg");
    addRunner(3, 2, "Conrad");
    addRunner(4, 3, "Dietz");
    const QList<int> ids = {1, 2, 3, 4};

    const QString byKat = list(StlXmlGroups::Categories, ids);
    EXPECT_EQ(IofDtdErrors(byKat), "");
    EXPECT_EQ(classNames(byKat), QStringList({"Damen &amp; Herren 21", "Jugend &lt;18&gt;", "Offen"}));
    EXPECT_EQ(runners(byKat), QStringList({"Arndt 5250", "Berg 5250", "Conrad 5250", "Dietz 1062"}));
    EXPECT_TRUE(byKat.contains("<Clock>" + WKZeitToClockStr(WKCfg().StZT[1], Z1 + 600, SSMMSS) + "</Clock>"))
        << byKat.toStdString();

    const QString byCourse = list(StlXmlGroups::Courses, ids);
    EXPECT_EQ(IofDtdErrors(byCourse), "");
    EXPECT_EQ(classNames(byCourse), QStringList({"Lang &amp; Steil", "Kurz"}));
    EXPECT_EQ(runners(byCourse), runners(byKat));
    // The record of a runner sits inside its class, the course length last in Start.
    EXPECT_TRUE(byCourse.contains("<CourseLength>5250</CourseLength>\r\n</Start>\r\n</PersonStart>\r\n"
                                  "<PersonStart>"));
    EXPECT_TRUE(byCourse.endsWith("</PersonStart>\r\n</ClassStart>\r\n</StartList>\r\n"));

    // The run decides: a category met again after another opens a class again.
    EXPECT_EQ(classNames(list(StlXmlGroups::Categories, {1, 3, 2})),
              QStringList({"Damen &amp; Herren 21", "Jugend &lt;18&gt;", "Damen &amp; Herren 21"}));
    // The user's output form and list kind are given back.
    EXPECT_EQ(AppCfg().InterfaceFormat, 0);
    EXPECT_TRUE(AppCfg().XMLListKind.isEmpty());
}

TEST_F(StlXml, CourseLengthIsWholeMetresWithHalvesToEven)
{
    SKIP_WITHOUT_IOF_FILES();
    const struct
    {
        QList<double> legs; // km, as entered
        const char *metres;
    } cases[] = {
        {{3.0, 2.25}, "5250"}, {{1.0625}, "1062"}, {{1.1875}, "1188"}, {{0.5, 0.5625}, "1062"},
        {{2.0, -1.0}, "2000"}, // a negative length counts as nothing
        {{}, "0"},             // a course without disciplines
    };
    QList<int> ids;
    QStringList expected;
    int nr = 0;
    for (const auto &c : cases) {
        ++nr;
        addCourse(nr, QString("Bahn %1").arg(nr), c.legs);
        addKat(nr, QString("Kategorie %1").arg(nr), nr);
        addRunner(nr, nr, QString("R%1").arg(nr));
        ids << nr;
        expected << QString("R%1 %2").arg(nr).arg(c.metres);
    }
    for (StlXmlGroups groups : {StlXmlGroups::Categories, StlXmlGroups::Courses}) {
        const QString xml = list(groups, ids);
        EXPECT_EQ(runners(xml), expected);
        EXPECT_EQ(IofDtdErrors(xml), "");
    }
}

TEST_F(StlXml, EmptyReportIsTheHeadAndTheEndTag)
{
    SKIP_WITHOUT_IOF_FILES();
    const QString file = out.filePath("leer.xml");
    ASSERT_TRUE(write(file, StlXmlGroups::Categories, {}));
    const QByteArray bytes = readFileBytes(file);
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                     "<!DOCTYPE StartList SYSTEM \"IOFdata.dtd\">\r\n"
                     "<StartList>\r\n"
                     "<IOFVersion version=\"2.0.3\" />\r\n"
                     "</StartList>\r\n");
    EXPECT_EQ(IofDtdErrors(QString::fromLatin1(bytes)), "");
}

// A runner whose category or course has gone, or who never had one, still
// appears, in a class with an empty name; an id no longer in the table is
// left out.
TEST_F(StlXml, EveryRunnerStaysInsideAClass)
{
    SKIP_WITHOUT_IOF_FILES();
    addCourse(1, "Lang", {4.0});
    addKat(1, "Herren", 1);
    addKat(2, "Ohne Bahn", -1);
    addKat(3, "Bahn fehlt", 7);
    addRunner(1, 1, "Mit");
    addRunner(2, 2, "OhneBahn");
    addRunner(3, 3, "BahnFehlt");
    addRunner(4, 9, "KatFehlt");
    addRunner(5, -1, "OhneKat");
    const QList<int> ids = {1, 2, 3, 4, 5, 42};

    const QString byKat = list(StlXmlGroups::Categories, ids);
    EXPECT_EQ(IofDtdErrors(byKat), "");
    EXPECT_EQ(classNames(byKat), QStringList({"Herren", "Ohne Bahn", "Bahn fehlt", "", ""}));
    EXPECT_EQ(runners(byKat), QStringList({"Mit 4000", "OhneBahn 0", "BahnFehlt 0", "KatFehlt 0", "OhneKat 0"}));

    const QString byCourse = list(StlXmlGroups::Courses, ids);
    EXPECT_EQ(IofDtdErrors(byCourse), "");
    // No course (-1) is one group however it came about; course 7 is another.
    EXPECT_EQ(classNames(byCourse), QStringList({"Lang", "", "", ""}));
    EXPECT_EQ(runners(byCourse).size(), 5);
}

// Names a club office types: markup characters, quotes, letters beyond
// Latin-1, a stray control character. The file stays well-formed ISO-8859-1.
TEST_F(StlXml, SpecialCharactersAreEscaped)
{
    SKIP_WITHOUT_IOF_FILES();
    addCourse(1, "A&B \"lang\" <1>", {2.5});
    addKat(1, "H&D 'Offen'", 1);
    addRunner(1, 1, "Łukasiewicz & Söhne", "<Zoë>");
    addRunner(2, 1, "O'Neil \"Ace\"", "Jürgen €");
    addRunner(3, 1, "Bell\x07", "Tab\tEnde"); // a control character pasted from elsewhere
    for (StlXmlGroups groups : {StlXmlGroups::Categories, StlXmlGroups::Courses}) {
        const QString file = out.filePath("sonder.xml");
        ASSERT_TRUE(write(file, groups, {1, 2, 3}));
        const QByteArray bytes = readFileBytes(file);
        const QString xml = QString::fromLatin1(bytes);
        EXPECT_EQ(IofDtdErrors(xml), "");
        EXPECT_TRUE(xml.contains("<Family>&#321;ukasiewicz &amp; S\u00f6hne</Family>")) << bytes.toStdString();
        EXPECT_TRUE(xml.contains("<Given>&lt;Zo\u00eb&gt;</Given>"));
        EXPECT_TRUE(xml.contains("<Given>J\u00fcrgen &#8364;</Given>"));
        EXPECT_TRUE(bytes.contains("S\xf6hne")); // one Latin-1 byte, not UTF-8
        EXPECT_TRUE(xml.contains("<Family>Bell</Family>")); // XML 1.0 has no place for it
        EXPECT_EQ(classNames(xml).first(), groups == StlXmlGroups::Categories
                                               ? QString("H&amp;D 'Offen'")
                                               : QString("A&amp;B &quot;lang&quot; &lt;1&gt;"));
    }
}

// A list that cannot be written completely says so and leaves the list of
// the previous run as it was, without a stray half file beside it.
TEST_F(StlXml, AFailedWriteLeavesThePreviousListAndSaysSo)
{
    addCourse(1, "Lang", {4.0});
    addKat(1, "Herren", 1);
    QList<int> ids;
    for (int id = 1; id <= 60; ++id) {
        addRunner(id, 1);
        ids << id;
    }
    EXPECT_FALSE(write(out.filePath("fehlt/start.xml"), StlXmlGroups::Categories, ids));
    EXPECT_FALSE(QFile::exists(out.filePath("fehlt")));

    const QString file = out.filePath("start.xml");
    writeFileBytes(file, "vorige Liste");
    // The disk fills up after 4 KB (the limit applies to root too).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = write(file, StlXmlGroups::Categories, ids);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFileBytes(file), "vorige Liste");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"start.xml"});

    // With room again the whole list replaces it.
    ASSERT_TRUE(write(file, StlXmlGroups::Categories, ids));
    EXPECT_EQ(runners(QString::fromLatin1(readFileBytes(file))).size(), 60);
}

// A competition as an event office enters it: age classes on three courses
// (the long one in two disciplines, the short one a mass start), clubs with
// addresses, runners with and without club, year, card and address, all in
// start order.
TEST_F(StlXml, DemonstrationCompetitionValidates)
{
    SKIP_WITHOUT_IOF_FILES();
    addCourse(1, "Lang", {2.6, 7.2});
    addCourse(2, "Mittel", {6.4});
    addCourse(3, "Kurz", {3.9});
    f.set("Bahnen", "BahnNr", 3, "StartTyp1", 0);
    f.set("Bahnen", "BahnNr", 3, "StartZ11", Z1 + 5 * WKZeitHour);
    const char *kats[] = {"Herren Elite", "Damen Elite", "Herren 35", "Damen 35", "Herren 45", "Damen 45",
                          "Herren 55", "Damen 55", "Männliche Jugend 16", "Weibliche Jugend 16", "Schüler 12",
                          "Schülerinnen 12", "Offene Klasse"};
    for (int k = 1; k <= 13; ++k)
        addKat(k, QString::fromUtf8(kats[k - 1]), k <= 4 ? 1 : k <= 8 ? 2 : 3);
    const char *orte[] = {"Musterhausen", "Bergheim", "Köln", "Würzburg"};
    for (int c = 1; c <= 4; ++c) {
        f.add("Adress", {{"IdNr", c}, {"Name", QString("Meldestelle %1").arg(c)}, {"Strasse", "Am Hang 3"},
                         {"PLZ", QString::number(50000 + c * 111)}, {"Ort", QString::fromUtf8(orte[c - 1])},
                         {"EMail", QString("ol@verein%1.de").arg(c)}});
        f.add("Club", {{"ClubNr", c}, {"Ort", QString::fromUtf8(orte[c - 1])}, {"Abk", c == 2 ? "OLG" : "TSV"},
                       {"Nat", c == 4 ? "AUT" : "GER"}, {"AdressIdNr", c}});
    }
    const char *surnames[] = {"Müller", "Schäfer", "Weiß", "Öztürk", "Groß", "Becker", "Koch"};
    QList<int> ids;
    for (int id = 1; id <= 50; ++id) {
        const int kat = 1 + id % 13;
        f.add("Teiln", {{"IdNr", id}, {"StartNr", 100 + id}, {"SIKartenNr1", id % 7 == 3 ? -1 : 500100 + id},
                        {"Name", QString::fromUtf8(surnames[id % 7])}, {"Vorname", id % 2 ? "Anna" : "Jörg"},
                        {"Jgg", id % 5 == 0 ? -1 : (id * 7) % 100}, {"Maennlich", id % 2 == 0}, {"KatNr", kat},
                        {"ClubNr", id % 6 == 5 ? -1 : 1 + id % 4}, {"AdressIdNr", id % 9 == 0 ? 1 : -1},
                        {"Start1", Z1 + 600 * (id / 13)}});
        ids << id;
    }
    // Report order: by category, then by course.
    QList<int> byKat = ids, byCourse = ids;
    const auto kat = [](int id) { return 1 + id % 13; };
    const auto course = [&](int id) { return kat(id) <= 4 ? 1 : kat(id) <= 8 ? 2 : 3; };
    std::stable_sort(byKat.begin(), byKat.end(), [&](int a, int b) { return kat(a) < kat(b); });
    std::stable_sort(byCourse.begin(), byCourse.end(), [&](int a, int b) { return course(a) < course(b); });

    const QString katList = list(StlXmlGroups::Categories, byKat);
    EXPECT_EQ(IofDtdErrors(katList), "");
    EXPECT_EQ(classNames(katList).size(), 13);
    EXPECT_EQ(runners(katList).size(), 50);
    EXPECT_TRUE(katList.contains("<ClassShortName>M\u00e4nnliche Jugend 16</ClassShortName>"));
    EXPECT_TRUE(katList.contains("<Date>19")); // years of birth with four digits

    const QString courseList = list(StlXmlGroups::Courses, byCourse);
    EXPECT_EQ(IofDtdErrors(courseList), "");
    EXPECT_EQ(classNames(courseList), QStringList({"Lang", "Mittel", "Kurz"}));
    const auto onCourse = [&](int nr) {
        return int(std::count_if(ids.begin(), ids.end(), [&](int id) { return course(id) == nr; }));
    };
    EXPECT_EQ(runners(courseList).filter(QRegularExpression(" 9800$")).size(), onCourse(1));
    // The mass start gives every runner of the short course its start time.
    const QString shortCourse = courseList.mid(courseList.indexOf("<ClassShortName>Kurz<"));
    const QString massStart = WKZeitToClockStr(WKCfg().StZT[1], Z1 + 5 * WKZeitHour, SSMMSS);
    EXPECT_EQ(shortCourse.count("<Clock>" + massStart + "</Clock>"), onCourse(3));
}

} // namespace
