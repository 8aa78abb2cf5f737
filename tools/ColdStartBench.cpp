// Start-up of the program with a big event after the race: 20,000
// participants in 300 categories with their own courses of 15 controls, each
// with a start, finish and time, its stored punches and its card. The program
// (`pendrix`, beside this tool in the build) is started as a whole process
// with the event as the last competition, offscreen, and ends by itself at
// the first turn of its event loop, once the main window is shown with the
// competition open: the figure is start to end of that process.
//
// Beside it the same start straight on SQLite (this tool run as
// `cold_start_bench --straight HOME`): a process that starts the same GUI
// application, opens the event's file, the templates and the archive with the
// same settings, reads what opening the competition reads (each table's
// definition and the identities of its records in key order), shows a main
// window with the program's menus, and ends at its first event-loop turn.
//
// The processes are fresh each time; the file cache of the system is warm
// after the first. Each side is started alternately RUNS times; the figures
// are the median and the best. Prints both and their ratio; not a test.
//
// Usage: cold_start_bench [runs]   (default 9; BENCH_SMALL set: 2,000 participants)
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenDB.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/AppDir.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Categories = qEnvironmentVariableIsSet("BENCH_SMALL") ? 30 : 300;
const int Participants = qEnvironmentVariableIsSet("BENCH_SMALL") ? 2000 : 20000;
constexpr int Controls = 15;

int startOf(int id) { return 360000 + (id % 500) * 600; }
int punchTime(int id, int control) { return startOf(id) + control * 1200 + id % 97; }
int finishOf(int id) { return punchTime(id, Controls) + 600 + id % 31; }

// The event after the race, written through the table layer into the
// competition the program made.
void fillEvent(const QString &db)
{
    Database &d = Database::open(db);
    Transaction tx(d);
    Table kat(db, "Kat"), club(db, "Club"), bahnen(db, "Bahnen"), bahnTeil(db, "BahnTeil"),
        bahnPosten(db, "BahnPosten"), teiln(db, "Teiln"), teilnZeit(db, "TeilnZeit");
    for (Table *t : {&kat, &club, &bahnen, &bahnTeil, &bahnPosten, &teiln, &teilnZeit})
        t->open();
    for (int c = 1; c <= 400; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Verein %1").arg(c));
        club.setValue("Abk", QString("V%1").arg(c));
        club.post();
    }
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("BahnNr1", k);
        kat.setValue("StartZ11", 360000);
        kat.setValue("StartTyp1", 1);
        kat.post();
        bahnen.append();
        bahnen.setValue("BahnNr", k);
        bahnen.post();
        bahnTeil.append();
        bahnTeil.setValue("BahnNr", k);
        bahnTeil.setValue("TbNr", 1);
        bahnTeil.post();
        for (int p = 1; p <= Controls; ++p) {
            bahnPosten.append();
            bahnPosten.setValue("BahnNr", k);
            bahnPosten.setValue("TbNr", 1);
            bahnPosten.setValue("PNr", p);
            bahnPosten.setValue("CodeNr", 30 + p);
            bahnPosten.post();
        }
    }
    for (int id = 1; id <= Participants; ++id) {
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("StartNr", id);
        teiln.setValue("KatNr", 1 + id % Categories);
        teiln.setValue("ClubNr", 1 + id % 400);
        teiln.setValue("Name", QString("Name %1").arg(id));
        teiln.setValue("Vorname", QString("Vorname %1").arg(id % 700));
        teiln.setValue("SIKartenNr1", 100000 + id);
        teiln.setValue("Start1", startOf(id));
        teiln.setValue("Ziel1", finishOf(id));
        teiln.setValue("Zeit1", finishOf(id) - startOf(id));
        teiln.post();
        teilnZeit.append();
        teilnZeit.setValue("TeilnIdNr", id);
        for (int p = 1; p <= Controls; ++p) {
            teilnZeit.setValue(QString("CodeNr%1").arg(p), 30 + p);
            teilnZeit.setValue(QString("Zeit%1").arg(p), punchTime(id, p));
        }
        teilnZeit.post();
    }
    tx.commit();
    for (Table *t : {&kat, &club, &bahnen, &bahnTeil, &bahnPosten, &teiln, &teilnZeit})
        t->close();
    // The cards, read as they were stored; the component is opened anew now
    // and then, it keeps every record it appended.
    Table siTeiln(db, "SITeiln");
    siTeiln.open();
    Transaction cards(d);
    for (int id = 1; id <= Participants; ++id) {
        if (id % 2000 == 0) {
            siTeiln.close();
            siTeiln.open();
        }
        TDBSITeilnSatz card(id, 0, QDate(2026, 12, 13), 0, false);
        card.CardNumber = 100000 + id;
        card.StartPunch = {0, -1, startOf(id)};
        card.FinishPunch = {0, -1, finishOf(id)};
        for (int p = 1; p <= Controls; ++p)
            card.Punches.Add(quint16(30 + p), punchTime(id, p));
        card.WriteToTable(siTeiln);
    }
    cards.commit();
    siTeiln.close();
}

// A program folder with the event as the competition the program reopens.
QString makeHome(const QString &home)
{
    qputenv("PENDRIX_HOME", home.toLocal8Bit());
    auto appCfg = std::make_unique<TPXAppCfg>();
    appCfg->ProgTyp = '3';
    auto wkCfg = std::make_unique<TPXWKCfg>();
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    std::unique_ptr<TPXWKDaten> data = TPXWKDaten::Create(*appCfg, *wkCfg);
    wkCfg->SetDefaults();
    wkCfg->WKNr = 1;
    wkCfg->Name = QStringLiteral("Großer Lauf");
    if (data->CreateWK(*wkCfg) != 0)
        return {};
    const QString folder = data->GetWKFolder(1);
    fillEvent(folder);
    Database::closeAll(folder);
    appCfg->WKI = 1;
    appCfg->Save();
    return QDir::cleanPath(folder);
}

// ---- the straight side --------------------------------------------------------

int straightStart(const QString &competition)
{
    const QString dataRoot = QFileInfo(competition).path();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "cold_start_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char *menu : {"Wettkampf", "Einstellungen", "Meldungen", "Startliste", "SportIdent", "Ziel",
                             "Auswertung", "Fenster", "Hilfe"}) {
        QMenu *m = window.menuBar()->addMenu(QString::fromLatin1(menu));
        for (int i = 0; i < 8; ++i)
            m->addAction(QString("Eintrag %1").arg(i));
    }
    window.setStatusBar(new QStatusBar(&window));
    window.resize(1024, 768);
    window.show();
    window.repaint();
    long rows = 0, definitionBytes = 0;
    for (const QString &folder : {dataRoot + "/DB", dataRoot + "/Archive", competition}) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QString(folder + "/" + Database::fileName()).toUtf8().constData(), &db,
                            SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            return 2;
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; PRAGMA cache_size=-16384", nullptr,
                     nullptr, nullptr);
        // Each table's definition, and for the competition's tables the
        // identities in key order, as opening a table component reads them.
        sqlite3_stmt *tables = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, def FROM _pxtables", -1, &tables, nullptr);
        std::vector<QByteArray> names;
        while (sqlite3_step(tables) == SQLITE_ROW) {
            names.push_back(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)));
            definitionBytes += sqlite3_column_bytes(tables, 1);
        }
        sqlite3_finalize(tables);
        if (folder == competition) {
            for (const QByteArray &table : names) {
                const TableDef *def = FindTableDef(QString::fromUtf8(table));
                QByteArray order = "_rid";
                if (def && !def->indexes.isEmpty() && def->indexes.first().name.isEmpty())
                    order = def->indexes.first().fields.join(", ").toUtf8();
                sqlite3_stmt *ids = nullptr;
                sqlite3_prepare_v2(db, "SELECT _rid FROM \"" + table + "\" ORDER BY " + order, -1, &ids, nullptr);
                while (sqlite3_step(ids) == SQLITE_ROW)
                    ++rows;
                sqlite3_finalize(ids);
            }
        }
        sqlite3_close(db);
    }
    window.setWindowTitle(QString("Pendrix - %1 Datensätze, %2 Bytes Definitionen").arg(rows).arg(definitionBytes));
    window.repaint();
    QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}

double runOnce(const QString &program, const QStringList &args, const QString &home, bool *ok)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PENDRIX_SECRET_STORE", "memory");
    env.insert("PENDRIX_AUTOCLOSE_MS", "1");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        *ok = false;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        *ok = false;
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The straight side: the competition's folder (templates and archive beside it).
    if (argc == 3 && QByteArray(argv[1]) == "--straight")
        return straightStart(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString program = QCoreApplication::applicationDirPath() + "/../app/pendrix";
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "cold_start_bench: %s not found (build the program first)\n", qPrintable(program));
        return 2;
    }
    QTemporaryDir dir;
    const QString home = dir.path();
    QDir(home).mkpath("run");
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer making;
    making.start();
    const QString folder = makeHome(home);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cold_start_bench: cannot create the event\n");
        return 2;
    }
    const qint64 size = QFileInfo(folder + "/" + Database::fileName()).size();
    std::printf("cold_start_bench: %d participants after the race, %.1f MB, made in %.1f s; %d runs each side\n",
                Participants, double(size) / 1e6, double(making.elapsed()) / 1e3, runs);

    std::vector<double> program_ms, straight_ms;
    bool ok = true;
    // One of each first, not counted: the system's file cache holds the files then.
    runOnce(program, {}, home, &ok);
    runOnce(QCoreApplication::applicationFilePath(), {"--straight", folder}, home, &ok);
    for (int i = 0; i < runs; ++i) {
        program_ms.push_back(runOnce(program, {}, home, &ok));
        straight_ms.push_back(runOnce(QCoreApplication::applicationFilePath(), {"--straight", folder}, home, &ok));
    }
    if (!ok) {
        std::fprintf(stderr, "cold_start_bench: a run did not end normally\n");
        return 1;
    }
    const double p = median(program_ms), s = median(straight_ms);
    const double pb = *std::min_element(program_ms.begin(), program_ms.end());
    const double sb = *std::min_element(straight_ms.begin(), straight_ms.end());
    std::printf("program   start to shown main window, whole process: median %6.1f ms  best %6.1f ms\n", p, pb);
    std::printf("straight  SQLite, same opening reads, same window:   median %6.1f ms  best %6.1f ms\n", s, sb);
    std::printf("ratio     median %.2fx  best %.2fx\n", p / s, pb / sb);
    return 0;
}
