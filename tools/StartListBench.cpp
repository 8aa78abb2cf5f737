// Speed of writing every start list of a big event (300 categories on 60
// courses, 20,000 participants in 200 clubs with addresses, start times and
// start numbers set) as the start-list window writes them, on the window
// itself with its progress box: the report rows of each list kind, published
// as HTML with one page per group, and the category and course lists as IOF
// XML. Beside the XML figures the same file written straight from SQLite (one
// joined SELECT, the same elements). Figures are the best of five runs after
// one to warm up; the best, not the median, because the machine is shared
// with other work. Prints the figures; not a test.
#include "core/AppCfg.h"
#include "core/TableDefs.h"
#include "core/WKZeit.h"
#include "core/XMLUtil.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/widgets/QtMessageService.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"
#include "startlists/PXBerStl.h"
#include "startlists/PXStlListen.h"
#include "startlists/StlListen.h"
#include "tools/BenchSql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// BENCH_SMALL cuts categories and participants to a tenth, which keeps about 67 participants per
// category; courses and clubs stay as they are.
const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Courses = 60;
constexpr int Clubs = 200;
// Rounds kept for the figures; main runs one more round before them and drops it.
constexpr int Runs = 5;

// Maps a category to a course in 1..Courses, so categories share courses: category 8 and category
// 68 both get course 9.
int courseOf(int k) { return 1 + k % Courses; }

// Creates every competition table in the folder and fills them in one transaction, so start times,
// start numbers, clubs and addresses are already set when the window builds its lists.
void fill(const QString &db)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), club(db, "Club"), adress(db, "Adress"), teiln(db, "Teiln"), bahnen(db, "Bahnen"),
        teil(db, "BahnTeil");
    for (Table *t : {&kat, &club, &adress, &teiln, &bahnen, &teil})
        t->open();
    // Odd courses get two parts and even courses one (1 + b % 2). Course 3 has parts of 2.0 + 1.05
    // + 0.125 = 3.175 and 3.3, which the SQL version sums to 6.475.
    for (int b = 1; b <= Courses; ++b) {
        bahnen.append();
        bahnen.setValue("BahnNr", b);
        bahnen.setValue("Bez", QString("Bahn %1").arg(b));
        bahnen.setValue("StartTyp1", 1);
        bahnen.post();
        for (int tb = 1; tb <= 1 + b % 2; ++tb) {
            teil.append();
            teil.setValue("BahnNr", b);
            teil.setValue("TbNr", tb);
            teil.setValue("BahnKm", 2.0 + (b % 17) * 0.35 + tb * 0.125);
            teil.setValue("BahnHm", 40 + b * 5);
            teil.post();
        }
    }
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        // The ampersand puts a character into every category list that HTML and XML must escape.
        kat.setValue("KatLang", QString("Kategorie %1 & Co").arg(k));
        kat.setValue("BahnNr1", courseOf(k));
        kat.setValue("Startbox1", 1 + k % 6);
        // Categories share a first start in blocks of six (k / 6): categories 6 to 11 all begin at
        // 36600, and Startbox 1 + k % 6 spreads that block over boxes 1 to 6.
        kat.setValue("StartZ11", 36000 + (k / 6) * 600);
        // Every tenth category gets start type 0 and the others 1.
        kat.setValue("StartTyp1", k % 10 == 0 ? 0 : 1);
        kat.setValue("StartInt1", 600);
        kat.post();
    }
    for (int c = 1; c <= Clubs; ++c) {
        adress.append();
        adress.setValue("IdNr", c);
        adress.setValue("Name", QString("Meldestelle %1").arg(c));
        adress.setValue("Ort", QString("Ort %1").arg(c));
        adress.setValue("EMail", QString("ol%1@verein.de").arg(c));
        adress.post();
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Abk", QString("OL%1").arg(c));
        // Two clubs in three get one nation and every third club the other, so the country element
        // varies.
        club.setValue("Nat", c % 3 ? "GER" : "AUT");
        club.setValue("AdressIdNr", c);
        club.post();
    }
    // Counts the participants given to each category so far, indexed by KatNr; slot 0 stays
    // unused.
    std::vector<int> inKat(size_t(Categories) + 1, 0);
    for (int id = 1; id <= Participants; ++id) {
        // Participants are dealt round-robin over the categories: with 300 categories, id 301 goes
        // to category 2. n is the runner's position within its category.
        const int k = 1 + id % Categories;
        const int n = inKat[size_t(k)]++;
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("KatNr", k);
        // 7 and 200 share no factor, so 7 * id mod 200 runs through every residue in each block of
        // 200 ids, and every club gets the same number of runners (100 at full size). Id 30 goes
        // to club 11.
        teiln.setValue("ClubNr", 1 + (id * 7) % Clubs);
        // Umlauts in the names put non-ASCII text through every writer.
        teiln.setValue("Name", QString("Müller-%1").arg(id));
        teiln.setValue("Vorname", QString("Jörg %1").arg(id % 97));
        teiln.setValue("Jgg", 1950 + id % 60);
        teiln.setValue("Maennlich", id % 2 == 0);
        teiln.setValue("SIKartenNr1", 100000 + id);
        teiln.setValue("StartNr", id);
        // Start1 steps by the category's interval of 600 from its first start: in category 2
        // (first start 36000) the runner with n = 1 starts at 36600.
        teiln.setValue("Start1", 36000 + (k / 6) * 600 + n * 600);
        teiln.post();
    }
    tx.commit();
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
// Takes the smallest run. v must not be empty, and each caller passes the five kept runs.
double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

// Report order of the category list by start time and of the course list by
// start time, read straight from the file (the order is not what is measured).
QList<int> reportOrder(const QString &folder, bool byCourse)
{
    QList<int> ids;
    Sql db(folder);
    // By category the order is KatNr, then start time, then start number. By course it is the
    // category's first course, then start time and start number, so runners from categories that
    // share a course interleave by start time.
    db.select(byCourse ? "SELECT t.IdNr FROM Teiln t JOIN Kat k ON k.KatNr = t.KatNr ORDER BY k.BahnNr1, t.Start1, "
                         "t.StartNr"
                       : "SELECT IdNr FROM Teiln ORDER BY KatNr, Start1, StartNr",
              [&](sqlite3_stmt *s) { ids << sqlite3_column_int(s, 0); });
    return ids;
}

// ---- the same XML straight from SQLite -------------------------------------

// One joined SELECT of every participant with category, course and club,
// the course lengths summed by SQL, then the same elements in report order.
double straightXml(const QString &folder, const QString &file, bool byCourse, const QList<int> &ids)
{
    // The clock covers opening the connection, the read and the whole file write.
    QElapsedTimer t;
    t.start();
    Sql db(folder);
    struct Person
    {
        QString name, given, katLang, bahnBez, clubShort, nat;
        qint64 id = 0, jgg = -1, clubNr = -1, katNr = -1, bahnNr = -1, startNr = -1, card = -1, start = -1;
        bool male = false;
        double km = 0;
    };
    // Keyed by IdNr so the report order can be walked afterwards by lookup.
    std::unordered_map<qint64, Person> people;
    people.reserve(size_t(ids.size()));
    // The LEFT JOINs keep a runner who has no category, course or club. The correlated subquery
    // sums the parts of the category's first course and counts a negative length as 0. A course
    // without parts gives NULL, which sqlite3_column_double reads as 0.0.
    db.select("SELECT t.IdNr, t.Name, t.Vorname, t.Jgg, t.Maennlich, t.ClubNr, t.KatNr, t.StartNr, t.SIKartenNr1, "
              "t.Start1, k.KatLang, k.BahnNr1, b.Bez, c.Abk, c.Ort, c.Nat, "
              "(SELECT SUM(MAX(bt.BahnKm, 0)) FROM BahnTeil bt WHERE bt.BahnNr = k.BahnNr1) "
              "FROM Teiln t LEFT JOIN Kat k ON k.KatNr = t.KatNr LEFT JOIN Bahnen b ON b.BahnNr = k.BahnNr1 "
              "LEFT JOIN Club c ON c.ClubNr = t.ClubNr",
              [&](sqlite3_stmt *s) {
                  Person p;
                  p.id = ColumnNumber(s, 0, -1);
                  p.name = ColumnText(s, 1);
                  p.given = ColumnText(s, 2);
                  p.jgg = ColumnNumber(s, 3, -1);
                  p.male = ColumnNumber(s, 4, 0) != 0;
                  p.clubNr = ColumnNumber(s, 5, -1);
                  p.katNr = ColumnNumber(s, 6, -1);
                  p.startNr = ColumnNumber(s, 7, -1);
                  p.card = ColumnNumber(s, 8, -1);
                  p.start = ColumnNumber(s, 9, -1);
                  p.katLang = ColumnText(s, 10);
                  p.bahnNr = ColumnNumber(s, 11, -1);
                  p.bahnBez = ColumnText(s, 12);
                  // The short name is Abk and Ort joined by a space, for example "OL11 Ort 11".
                  p.clubShort = ColumnText(s, 13) + ' ' + ColumnText(s, 14);
                  p.nat = ColumnText(s, 15);
                  p.km = sqlite3_column_double(s, 16);
                  people.emplace(p.id, std::move(p));
              });
    QFile out(file);
    // A file that cannot be opened ends the program with code 2.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(2);
    QByteArray buffer;
    // Each line is converted to Latin-1 and ended with CRLF. The buffer goes to the file once it
    // passes 1 MiB, and whatever remains is written after the last element.
    const auto put = [&](const QString &line) {
        buffer += line.toLatin1();
        buffer += "\r\n";
        if (buffer.size() > (1 << 20)) {
            out.write(buffer);
            buffer.clear();
        }
    };
    put(XMLHeader("StartList"));
    // Group of the ClassStart element that is open now; empty before the first runner.
    std::optional<qint64> open;
    for (int id : ids) {
        const auto it = people.find(id);
        // Ids from the order list that have no joined row are skipped.
        if (it == people.end())
            continue;
        const Person &p = it->second;
        const qint64 group = byCourse ? p.bahnNr : p.katNr;
        // The ids arrive sorted by group, so a change of group closes the open ClassStart and
        // opens the next, and each group gets one element. An empty ids list writes only the
        // header and the StartList end tag.
        if (!open || *open != group) {
            if (open)
                put(XMLEndTag("ClassStart"));
            put(XMLStartTag("ClassStart"));
            put(XMLElement("ClassShortName", byCourse ? p.bahnBez : p.katLang));
            open = group;
        }
        QString x = XMLStartTag("PersonStart") + "\r\n" + XMLStartTagAttr("Person", "sex", p.male ? "M" : "F")
                    + "\r\n<PersonName>\r\n" + XMLElement("Family", p.name) + "\r\n" + XMLElement("Given", p.given)
                    + "\r\n</PersonName>\r\n" + XMLElement("PersonId", QString()) + "\r\n";
        // The birth element is written only for a positive year.
        if (p.jgg > 0)
            x += "<BirthDate>\r\n" + XMLElement("Date", QString::number(p.jgg)) + "\r\n</BirthDate>\r\n";
        x += "</Person>\r\n";
        // The club block is written only when ClubNr is not negative.
        if (p.clubNr >= 0)
            x += "<Club>\r\n" + XMLElement("ClubId", QString::number(p.clubNr)) + "\r\n"
                 + XMLElement("ShortName", p.clubShort) + "\r\n" + XMLCountry(p.nat) + "</Club>\r\n";
        // The course length is km * 1000 rounded to the nearest whole number: 6.475 gives 6475.
        x += "<Start>\r\n" + XMLElement("StartNumber", QString::number(p.startNr)) + "\r\n<CCard>\r\n"
             + XMLElement("CCardId", QString::number(p.card)) + "\r\n"
             + XMLEmptyElementAttr("PunchingUnitType", "value", "SI") + "\r\n</CCard>\r\n<StartTime>\r\n"
             + XMLElement("Clock", WKZeitToClockStr(WKCfg().StZT[1], TWKZeit(p.start), SSMMSS)) + "\r\n</StartTime>\r\n"
             + XMLElement("CourseLength", QString::number(qint64(std::nearbyint(p.km * 1000.0))))
             + "\r\n</Start>\r\n</PersonStart>";
        put(x);
    }
    if (open)
        put(XMLEndTag("ClassStart"));
    put(XMLEndTag("StartList"));
    // Writes what is left in the buffer below the flush threshold.
    out.write(buffer);
    out.close();
    return ms(t);
}


void settle()
{
    // Delivers posted events and then processes pending ones, so the window's deferred work is
    // done before a timer is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One list kind on the window: the report built, published as HTML with a
// page per group, and (category and course lists) written as IOF XML.
struct KindFigures
{
    // One entry per kept round. xml stays empty for the kinds that write no XML file.
    std::vector<double> build, html, xml;
};

// The start-list window as the benchmark runs it: its publish and interface
// actions go at once, without their dialogs.
class TBenchStlListenForm : public TPXStlListenForm
{
public:
    using TPXStlListenForm::TPXStlListenForm;
    // Turns off the publish and interface dialogs of the window's report. runKind calls it after
    // each build, before Publish and WriteInterface.
    void RunQuietly()
    {
        m_report.ShowPublishDialog = false;
        m_report.ShowInterfaceDialog = false;
    }
};

// Builds one list kind on the window, publishes it as HTML, and for the category and course
// variants writes the XML interface file, timing each step. Times are added to f only when keep is
// set, which is false in the warm-up round. The program ends with code 2 if the report is not
// built or the XML file is missing.
void runKind(TBenchStlListenForm &form, QRadioButton *TBereichPXStartlistenForm::*kind, const QString &out,
             KindFigures &f, bool keep)
{
    QElapsedTimer t;
    // An open report is ended first, so each round starts from the same state.
    if (form.InReportMode())
        form.miReportEndeClick();
    // Answers the choice dialog in place of a user: clicks the kind's radio button through the
    // member pointer and returns true.
    form.RunReportChoice = [kind](TBereichPXStartlistenForm &dialog) {
        (dialog.*kind)->click();
        return true;
    };
    t.start();
    form.miReportClick();
    // settle counts toward the build time, so the events the build posts are included.
    settle();
    const double build = ms(t);
    if (!form.InReportMode()) {
        std::fprintf(stderr, "the report was not built\n");
        std::exit(2);
    }
    TChildFormReports &reports = form.Reports();
    TReportGrid &grid = *reports.CurrentGrid;
    form.RunQuietly();
    // HTML only, one page per group, nothing sent to the web; the file is named after out.
    grid.PublishAsHTML = true;
    grid.HTMLSeparatePages = true;
    grid.PublishToWeb = false;
    grid.InterfaceToWeb = false;
    grid.HTMLFile = out + ".htm";
    t.start();
    reports.Publish();
    const double html = ms(t);
    double xml = -1;
    // Only these two variants write XML. For the others xml stays -1, which keeps them out of
    // f.xml.
    if (reports.Settings().ReportVariant == StlListKat || reports.Settings().ReportVariant == StlListBahn) {
        grid.InterfaceType = 2;
        grid.XMLFile = out + ".xml";
        t.start();
        reports.WriteInterface();
        xml = ms(t);
        if (!QFile::exists(grid.XMLFile)) {
            std::fprintf(stderr, "the XML start list was not written\n");
            std::exit(2);
        }
    }
    if (keep) {
        f.build.push_back(build);
        f.html.push_back(html);
        if (xml >= 0)
            f.xml.push_back(xml);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the window and its progress box run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Points the program's home variable at a temporary folder that is removed when main returns.
    qputenv("PENDRIX_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The program's own boxes: the progress box repaints as the lists are written.
    QtMessageService messages;
    MessageService::install(&messages);
    EnsureTranslationTable();
    InstallDefaultLayouts();
    // BENCH_DIR chooses where the temporary competition folder is made, and the system temp folder
    // is used otherwise. The folder and every list file in it are removed on exit.
    QTemporaryDir dir(qEnvironmentVariable("BENCH_DIR", QDir::tempPath()) + "/startlist_bench-XXXXXX");
    const QString db = dir.filePath("wk");
    QDir().mkpath(db);
    // Set before fill and before the window opens, so both see this competition. straightXml also
    // reads StZT[1] for its clock strings.
    WKDaten().WKFolder = db;
    WKCfg().Name = "Großer Lauf";
    WKCfg().StZT[1] = 9 * 36000;
    {
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filling the competition: %.0f ms\n", ms(t));
    }

    // QPointer becomes null if the window is deleted; a null result ends the program with code 2.
    QPointer<TBenchStlListenForm> form = TChildFormAllg::Create<TBenchStlListenForm>(nullptr, nullptr);
    if (!form) {
        std::fprintf(stderr, "the start-list window did not open\n");
        return 2;
    }
    form->show();
    settle();
    const struct
    {
        const char *name;
        QRadioButton *TBereichPXStartlistenForm::*kind;
    } kinds[] = {
        {"single participants", &TBereichPXStartlistenForm::rb_TypTeiln},
        {"categories", &TBereichPXStartlistenForm::rb_TypKat},
        {"clubs", &TBereichPXStartlistenForm::rb_TypClub},
        {"starter list", &TBereichPXStartlistenForm::rb_TypStartZ},
        {"courses", &TBereichPXStartlistenForm::rb_TypBahn},
    };
    // Round 0 warms up. The kinds alternate within each round, so a kind's five kept figures come
    // from five different rounds.
    std::vector<KindFigures> figures(std::size(kinds));
    for (int i = 0; i <= Runs; ++i)
        for (size_t k = 0; k < std::size(kinds); ++k)
            runKind(*form, kinds[k].kind, dir.filePath(QString("liste%1").arg(k + 1)), figures[k], i > 0);
    form->miReportEndeClick();
    // The window is deleted directly, and settle then lets deferred events run before the SQLite
    // passes read the file.
    delete form.data();
    settle();

    // The same XML straight from SQLite, in the order the window wrote.
    const QList<int> byKat = reportOrder(db, false), byCourse = reportOrder(db, true);
    std::vector<double> sqlKat, sqlCourse;
    // The orders are read by SQL outside the timed part, and straightXml writes the runners in
    // them. Round 0 is discarded here as well.
    for (int i = 0; i <= Runs; ++i) {
        const double c = straightXml(db, dir.filePath("kat-sql.xml"), false, byKat);
        const double d = straightXml(db, dir.filePath("bahn-sql.xml"), true, byCourse);
        if (i > 0) {
            sqlKat.push_back(c);
            sqlCourse.push_back(d);
        }
    }

    std::printf("\n%d categories, %d courses, %d clubs, %d participants; best of %d, goal under 1000 ms each\n",
                Categories, Courses, Clubs, Participants, Runs);
    std::printf("%-22s %12s %14s %12s %12s %14s\n", "list", "report rows", "HTML (pages)", "rows+HTML", "IOF XML",
                "XML on SQLite");
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const KindFigures &f = figures[k];
        const double build = best(f.build), html = best(f.html);
        std::printf("%-22s %9.1f ms %11.1f ms %9.1f ms", kinds[k].name, build, html, build + html);
        if (!f.xml.empty()) {
            // Kind index 1 is the category list and is set beside the category file; the other
            // kind with XML figures is set beside the course file. A ratio above 1 means the
            // window took longer.
            const double straight = best(k == 1 ? sqlKat : sqlCourse);
            std::printf(" %9.1f ms %11.1f ms  (ratio %.2f)", best(f.xml), straight, best(f.xml) / straight);
        }
        std::printf("\n");
    }
    // Counts the HTML pages of the third list (clubs), one file per group.
    std::printf("HTML pages of the club list: %lld files\n",
                qint64(QDir(dir.path()).entryList({"liste3*.htm"}, QDir::Files).size()));
    return 0;
}
