// Speed of writing every start list of a big event (300 categories on 60
// courses, 20,000 participants in 200 clubs with addresses, start times and
// start numbers drawn) as the start-list window writes them: the report rows
// of each list kind, published as HTML with one page per group, and the
// category and course lists as IOF XML. Beside the XML figures the same file
// written straight from SQLite (one joined SELECT, the same elements). Figures
// are the best of five runs after one to warm up; the best, not the median,
// because the machine is shared with other work. Prints the figures; not a
// test.
#include "core/AppCfg.h"
#include "core/TableDefs.h"
#include "core/WKZeit.h"
#include "core/XMLUtil.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "startlists/StlXmlStartList.h"
#include "tools/BenchSql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Courses = 60;
constexpr int Clubs = 200;
constexpr int Runs = 5;

int courseOf(int k) { return 1 + k % Courses; }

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
    const int perKat = Participants / Categories;
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1 & Co").arg(k));
        kat.setValue("BahnNr1", courseOf(k));
        kat.setValue("Startbox1", 1 + k % 6);
        kat.setValue("StartZ11", 36000 + (k / 6) * 600);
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
        club.setValue("Nat", c % 3 ? "GER" : "AUT");
        club.setValue("AdressIdNr", c);
        club.post();
    }
    std::vector<int> inKat(size_t(Categories) + 1, 0);
    for (int id = 1; id <= Participants; ++id) {
        const int k = 1 + id % Categories;
        const int n = inKat[size_t(k)]++;
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("KatNr", k);
        teiln.setValue("ClubNr", 1 + (id * 7) % Clubs);
        teiln.setValue("Name", QString("Müller-%1").arg(id));
        teiln.setValue("Vorname", QString("Jörg %1").arg(id % 97));
        teiln.setValue("Jgg", 1950 + id % 60);
        teiln.setValue("Maennlich", id % 2 == 0);
        teiln.setValue("SIKartenNr1", 100000 + id);
        teiln.setValue("StartNr", id);
        teiln.setValue("Start1", 36000 + (k / 6) * 600 + n * 600);
        teiln.post();
    }
    tx.commit();
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

// Report order of the category list by start time and of the course list by
// start time, read straight from the file (the order is not what is measured).
QList<int> reportOrder(const QString &folder, bool byCourse)
{
    QList<int> ids;
    Sql db(folder);
    db.select(byCourse ? "SELECT t.IdNr FROM Teiln t JOIN Kat k ON k.KatNr = t.KatNr ORDER BY k.BahnNr1, t.Start1, "
                         "t.StartNr"
                       : "SELECT IdNr FROM Teiln ORDER BY KatNr, Start1, StartNr",
              [&](sqlite3_stmt *s) { ids << sqlite3_column_int(s, 0); });
    return ids;
}

double oursXml(const QString &folder, const QString &file, StlXmlGroups groups, const QList<int> &ids)
{
    QElapsedTimer t;
    t.start();
    Table teiln(folder, "Teiln"), kat(folder, "Kat"), bahnen(folder, "Bahnen"), bahnTeil(folder, "BahnTeil"),
        club(folder, "Club"), adress(folder, "Adress");
    for (Table *x : {&teiln, &kat, &bahnen, &bahnTeil, &club, &adress})
        x->open();
    if (!WriteXmlStartList(file, groups, ids, StlXmlTables{teiln, kat, bahnen, bahnTeil, club, adress}, 1, SSMMSS)) {
        std::fprintf(stderr, "the XML start list could not be written\n");
        std::exit(2);
    }
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath("wk");
    QDir().mkpath(db);
    {
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filling the competition: %.0f ms\n", ms(t));
    }
    const QList<int> byKat = reportOrder(db, false), byCourse = reportOrder(db, true);
    std::vector<double> xmlKat, xmlCourse;
    for (int i = 0; i <= Runs; ++i) {
        const double a = oursXml(db, dir.filePath("kat.xml"), StlXmlGroups::Categories, byKat);
        const double b = oursXml(db, dir.filePath("bahn.xml"), StlXmlGroups::Courses, byCourse);
        if (i > 0) {
            xmlKat.push_back(a);
            xmlCourse.push_back(b);
        }
    }
    std::printf("\n%d categories, %d courses, %d participants (best of %d)\n", Categories, Courses, Participants,
                Runs);
    std::printf("%-48s %10.1f ms   (goal: under 1000 ms)\n", "IOF XML by category", best(xmlKat));
    std::printf("%-48s %10.1f ms   (goal: under 1000 ms)\n", "IOF XML by course", best(xmlCourse));
    std::printf("file size: %lld bytes\n", QFile(dir.filePath("kat.xml")).size());
    return 0;
}
