// `finish_bench window [--runners N]`: the space press as the volunteer
// makes it, through the real finish window: the program's settings and a
// competition of N runners (2,000, 20,000 and 50,000 unless told) opened, the
// window "Zeitnahme (PC-Uhr)" made as the menu makes it, a start number and
// the finish code typed, and a space key event that carries the moment of
// its key sent to the start number's field. Timed from the key until the
// time is in the journal (the clock's feed holds nothing), the window has
// read its grid after it (the read it posts for once the key is handled)
// and the rows the grid shows are read as its paint asks for them (each
// cell's text and colours). Between two presses the event loop has its
// turn, untimed (painting, timers), as between two runners at a finish.
// Beside it the same work straight on SQLite through its own connection:
// the runner, his category's course and his punches read, the record
// inserted, his punch record and finish written, one commit; then the rows
// the grid shows (as many as the window's grid shows), each with its
// runner's name, start and finish and its part's and point's names, and
// each row's texts made as the window's grid shows them (its time format,
// its name layout). The two run in alternate blocks, so the
// disk's other load meets both alike; medians and the ratio, of the time
// and of the processor time each side took. With `--up-to press` each
// side times its press alone (the window leaves its grid read to the event
// loop, the straight side reads no rows); with `--up-to grid` the window's
// grid read is timed but not the rows asked as the paint asks them.
// After every press of either side the same pause, idle (`--pause MS`, 20
// unless told; the window's event loop has its turn before it): no press at
// a finish follows another within a few milliseconds, and one that does
// finds the disk and the processor still warm from it, so back to back
// (`--pause 0`) the straight side, which has no event loop between its
// presses, would be timed in a state the window's presses never meet.
//
// `finish_bench catchup [--runners N] [--presses N] [--server]`: presses
// kept while the competition refuses every write (a trigger, as a file that
// does not answer), then stored once it takes them again: the catch-up
// timed from the moment the feed may store until every kept press is in the
// journal and the window has shown it; in the window that took them, and
// in a window opened again after them, which reads them back from the
// workstation's file (each looked up by its token before it is written).
// With --server the competition is on a PostgreSQL server of the bench's
// own (testing/pg-server.sh), and the presses are kept while that server is
// stopped; the catch-up is timed from the moment the program finds it
// answering again (its probe, up to two seconds after the start).
#include "tools/FinishBenchCard.h"

#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "finish/FinishJournal.h"
#include "finish/FinishWindows.h"
#include "finish/PXZielFinishPC.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "shell/FormRegistry.h"
#include "testing/TestServer.h"
#include "tools/BenchSql.h"
#include "tools/CardRun.h"
#include "tools/FinishBenchPress.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

constexpr int Courses = 50;
// The code of every course's finish, as the straight press takes it.
constexpr int FinishCode = StraightPress::FinishCode;

double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The processor time this thread has taken, in milliseconds: what a press
// costs without the waits for the disk, which a loaded machine stretches
// for both sides alike.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void appendRow(Table &table, const std::map<QString, QVariant> &values)
{
    table.append();
    for (const auto &[field, value] : values)
        table.setValue(field, value);
    table.post();
}

// The courses (each ending at the finish code), a category on each and the
// runners, each with his start.
void fillCompetition(const QString &database, int runners)
{
    Transaction tx(database);
    Table bahnen(database, "Bahnen"), teil(database, "BahnTeil"), posten(database, "BahnPosten"), kat(database, "Kat"),
        teiln(database, "Teiln");
    for (Table *t : {&bahnen, &teil, &posten, &kat, &teiln})
        t->open();
    for (int k = 1; k <= Courses; ++k) {
        appendRow(bahnen, {{"BahnNr", k}, {"Bez", QString("Bahn %1").arg(k)}});
        appendRow(teil, {{"BahnNr", k}, {"TbNr", 1}, {"Bez", "Lauf"}});
        int p = 0;
        for (int code : {31 + k % 20, 60 + k % 30, FinishCode})
            appendRow(posten, {{"BahnNr", k}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
        appendRow(kat, {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"BahnNr1", k}, {"StartTyp1", 1}});
    }
    for (int id = 1; id <= runners; ++id)
        appendRow(teiln, {{"IdNr", id}, {"StartNr", id}, {"KatNr", 1 + id % Courses},
                          {"Name", QString("Läufer %1").arg(id)}, {"Vorname", "Bench"}, {"Start1", 600 + (id % 400) * 30}});
    tx.commit();
}

// How much of the window's work after the key each press times.
enum class UpTo { Press, Grid, Shown };

struct WindowFigures
{
    double ours = 0, straight = 0, oursWorst = 0;
    double oursCpu = 0, straightCpu = 0; // the medians of the processor time
    int rowsShown = 0;
    int notRead = 0; // cells shown as not read after a press
};

// The competition `wkNr` of `runners` made and opened.
bool openCompetition(int wkNr, int runners)
{
    TPXWKCfg cfg;
    cfg.WKNr = wkNr;
    cfg.Name = QStringLiteral("Bench %1").arg(runners);
    cfg.ChipSystem = 0;
    cfg.StZTDate[1] = cfg.ZTDate = DateToDays(QDate(2024, 9, 15));
    cfg.StZT[1] = cfg.ZT = 10 * WKZeitHour;
    if (WKDaten().CreateWK(cfg) != 0) {
        std::fprintf(stderr, "competition %d could not be made\n", wkNr);
        return false;
    }
    WKCfg().WKNr = wkNr;
    if (WKDaten().OpenWK() != 0) {
        std::fprintf(stderr, "competition %d could not be opened\n", wkNr);
        return false;
    }
    fillCompetition(WKDaten().WKDatabase(), runners);
    return true;
}

// "Zeitnahme (PC-Uhr)" as the menu makes it, shown, the finish code typed.
TPXZielFinishPCForm *openFinishWindow()
{
    auto *form = qobject_cast<TPXZielFinishPCForm *>(CreateChildForm(QStringLiteral("TPXZielFinishPCForm"), nullptr, nullptr));
    if (!form) {
        std::fprintf(stderr, "the finish window could not be made\n");
        return nullptr;
    }
    form->resize(1000, 700);
    form->show();
    form->findChild<QLineEdit *>(QStringLiteral("fld_CodeNr"))->setText(QString::number(FinishCode));
    QCoreApplication::processEvents();
    return form;
}

void closeWindow(TPXZielFinishPCForm *form)
{
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first and last row the grid shows, as its paint finds them: after the
// view's pending layout (a jump far down scrolls only then). False when it
// shows none.
bool shownRange(const TDWDBGrid &grid, int &first, int &last)
{
    first = grid.indexAt(QPoint(0, 0)).row();
    if (first < 0)
        return false;
    last = grid.indexAt(QPoint(0, grid.viewport()->height() - 1)).row();
    if (last < 0)
        last = grid.tableModel()->rowCount() - 1;
    return true;
}

int shownRows(const TDWDBGrid &grid)
{
    int first = 0, last = 0;
    return shownRange(grid, first, last) ? last - first + 1 : 0;
}

// The rows the grid shows, asked as its paint asks them: each cell's text
// and colours. The number of rows; `notRead` counts the cells shown as not
// read (the window's work left to its timer, which a fair press has none of).
int askShownRows(const TDWDBGrid &grid, int &notRead)
{
    const TDWTableModel *model = grid.tableModel();
    // As the paint asks them.
    const TDWTableModel::Painting painting(*model);
    int first = 0, last = 0;
    if (!shownRange(grid, first, last))
        return 0;
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            for (const int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole)})
                if (role == Qt::DisplayRole && model->data(cell, role).toString() == TDWTableModel::NotReadText())
                    ++notRead;
                else
                    model->data(cell, role);
        }
    return last - first + 1;
}

// The space key with the moment of its key, sent to the start number's field.
void pressSpace(QLineEdit *startNr, const QElapsedTimer &running)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    key.setTimestamp(quint64(running.elapsed()));
    QApplication::sendEvent(startNr, &key);
}

// The clock runs from 15:00 on the competition's day. Made from the moment
// since the epoch, as the system's clock is: adding to a local time would
// look up the time zone at every reading, which the program's clock never
// does and the straight side never pays for.
QElapsedTimer startClock()
{
    QElapsedTimer running;
    running.start();
    const qint64 base = QDateTime(QDate(2024, 9, 15), QTime(15, 0, 0)).toMSecsSinceEpoch();
    SetClock([base, running] { return QDateTime::fromMSecsSinceEpoch(base + running.elapsed()); });
    return running;
}

// One competition of `runners`, opened as competition `wkNr`; presses of
// each side. Returns false (with the reason on stderr) when a press was not
// stored.
bool pressThroughWindow(int wkNr, int runners, int presses, UpTo upTo, int pauseMs, WindowFigures &figures)
{
    if (!openCompetition(wkNr, runners))
        return false;
    const QElapsedTimer running = startClock();
    TPXZielFinishPCForm *form = openFinishWindow();
    if (!form)
        return false;
    auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
    const auto *grid = form->findChild<TDWDBGrid *>(QStringLiteral("ChildDBGrid"));

    Sql sql(WKDaten().WKFolder);
    sql.useProgramCollations();
    StraightPress straight(sql);
    // Its rows' texts as the window writes its own: its time format, clock
    // or run time, zero time and name layout.
    {
        const int format = form->findChild<TDWWKZeitTypCombo *>()->WKZeitTyp();
        const bool absolute = form->findChild<TDWWKZeitAbsCombo *>()->ZeitAbsolut();
        const TWKZeit zero = WKCfg().StZT[1];
        straight.TimeText = [=](qint64 t) { return FinishTimeText(TWKZeit(t), absolute, zero, format); };
        straight.NameLayout = form->findChild<TDWNameLayoutCombo *>()->NameLayout();
    }
    std::vector<double> ours, beside, oursCpu, besideCpu;
    constexpr int Block = 25;
    bool ok = true;
    for (int i = 0; i < presses && ok; ++i) {
        // Each press another runner, not in the order of their numbers.
        const int nr = 1 + (i * 7919) % runners;
        startNr->setText(QString::number(nr));
        const double cpuBefore = cpuMs();
        QElapsedTimer t;
        t.start();
        pressSpace(startNr, running);
        // What the window does once the key is handled: its grid read.
        if (upTo != UpTo::Press)
            QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
        const int rows = upTo == UpTo::Shown ? askShownRows(*grid, figures.notRead) : 0;
        const double ms = msOf(t);
        oursCpu.push_back(cpuMs() - cpuBefore);
        ours.push_back(ms);
        figures.rowsShown = std::max(figures.rowsShown, rows);
        if (form->ClockFeed()->Count() != 0) {
            std::fprintf(stderr, "press %d for %d through the window: not stored\n", i, nr);
            ok = false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(pauseMs);
        figures.rowsShown = std::max(figures.rowsShown, shownRows(*grid));
        if ((i + 1) % Block == 0) {
            // As many rows as the window's grid shows once it is full.
            straight.ShowRows(upTo == UpTo::Press ? 0 : figures.rowsShown);
            for (int k = i + 1 - Block; k <= i; ++k) {
                // Runners the window's presses do not take.
                const int other = 1 + (k * 7919 + runners / 2) % runners;
                const double cpuBefore = cpuMs();
                beside.push_back(straight.press(other, 5 * WKZeitHour + k));
                besideCpu.push_back(cpuMs() - cpuBefore);
                QThread::msleep(pauseMs);
            }
        }
    }
    closeWindow(form);
    SetClock({});
    figures.ours = medianOf(ours);
    figures.oursWorst = ours.empty() ? 0 : *std::max_element(ours.begin(), ours.end());
    figures.straight = medianOf(beside);
    figures.oursCpu = medianOf(oursCpu);
    figures.straightCpu = medianOf(besideCpu);
    return ok;
}

// Milliseconds from the moment the clock's feed may store again until
// nothing waits in it and the window has shown the last time; the passes
// and the grid's reads it took.
struct CatchUp
{
    double ms = 0;
    int passes = 0, gridReads = 0;
    // Milliseconds a press over the first and over the last tenth of the
    // presses stored: a flat catch-up takes as long for the last ones as
    // for the first.
    double firstTenth = 0, lastTenth = 0;
};

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Follows a catch-up until nothing waits in the clock's feed and the window
// has shown the last time; `from` is the moment (milliseconds since the
// epoch) the feed could store again. With `start` the feed is set to work
// here (as a feed that finds writes taken again does); else it starts by
// itself.
bool followCatchUp(TPXZielFinishPCForm *form, int presses, qint64 from, bool start, CatchUp &figures)
{
    TFinishFeed *feed = form->ClockFeed();
    Table *journal = form->findChild<TDWDBGrid *>(QStringLiteral("ChildDBGrid"))->DataSet();
    int reads = 0;
    // When each pass ended, and how many presses were stored by then.
    std::vector<std::pair<qint64, int>> ends{{from, presses - feed->Count()}};
    journal->hooks.beforeRefresh = [&reads](Table &) { ++reads; };
    const QMetaObject::Connection counting = QObject::connect(
        feed, &TFinishFeed::passEnded, [&ends, feed, presses] { ends.emplace_back(nowMs(), presses - feed->Count()); });
    if (start)
        feed->Work();
    while (feed->Count() > 0 && nowMs() - from < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // What the last pass left for the event loop: the grid's read.
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    const qint64 end = nowMs();
    figures.ms = double(end - from);
    QObject::disconnect(counting);
    journal->hooks.beforeRefresh = nullptr;
    figures.passes = int(ends.size()) - 1;
    figures.gridReads = reads;
    if (feed->Count() != 0) {
        std::fprintf(stderr, "%d of %d kept presses still wait\n", feed->Count(), presses);
        return false;
    }
    const int tenth = std::max(1, presses / 10);
    const auto firstDone = std::find_if(ends.begin(), ends.end(), [&](const auto &e) { return e.second >= tenth; });
    if (firstDone != ends.end() && firstDone->second > 0)
        figures.firstTenth = double(firstDone->first - from) / firstDone->second;
    const auto lastBegun = std::find_if(ends.rbegin(), ends.rend(), [&](const auto &e) { return e.second <= presses - tenth; });
    if (lastBegun != ends.rend() && lastBegun->second < presses)
        figures.lastTenth = double(end - lastBegun->first) / (presses - lastBegun->second);
    return true;
}

void printCatchUp(const char *what, const CatchUp &f, int presses)
{
    std::printf("%-44s %10.0f %12.2f %8d %11d %12.2f %12.2f\n", what, f.ms, f.ms / presses, f.passes, f.gridReads,
                f.firstTenth, f.lastTenth);
    std::fflush(stdout);
}

// `presses` presses taken while every write is refused; false when one was
// stored or is not waiting.
bool pressWhileRefused(TPXZielFinishPCForm *form, int runners, int presses, const QElapsedTimer &running)
{
    auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
    for (int i = 0; i < presses; ++i) {
        startNr->setText(QString::number(1 + (i * 7919) % runners));
        pressSpace(startNr, running);
        QCoreApplication::processEvents();
    }
    if (form->ClockFeed()->Count() != presses) {
        std::fprintf(stderr, "%d presses of %d wait\n", form->ClockFeed()->Count(), presses);
        return false;
    }
    return true;
}

// Whether the journal holds `stored` records; says so when not.
bool journalHolds(int stored)
{
    Table log(WKDaten().WKDatabase(), QStringLiteral("FinishLog"));
    log.open();
    if (log.recordCount() == stored)
        return true;
    std::fprintf(stderr, "the journal holds %d records, not %d\n", log.recordCount(), stored);
    return false;
}

// The catch-up after every write was refused (a trigger on the file): in the
// window that took the presses or, with `reopened`, in a window opened again
// after them, which reads them back from the workstation's file (its first
// try refused too).
bool refusedCatchUp(Sql &sql, int runners, int presses, bool reopened, const QElapsedTimer &running,
                    CatchUp &figures)
{
    TPXZielFinishPCForm *form = openFinishWindow();
    if (!form)
        return false;
    sql.exec("CREATE TRIGGER benchRefuses BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'no answer'); END");
    bool ok = pressWhileRefused(form, runners, presses, running);
    if (ok && reopened) {
        closeWindow(form);
        form = openFinishWindow();
        ok = form && form->ClockFeed()->Count() == presses;
    }
    sql.exec("DROP TRIGGER benchRefuses");
    ok = ok && followCatchUp(form, presses, nowMs(), true, figures);
    if (form)
        closeWindow(form);
    return ok;
}

// The catch-up after the competition's server was away: the window (or, with
// `reopened`, a window opened once the server answers again) stores what it
// kept. Timed from the moment the program found the server answering (for a
// window opened again: from its opening) until nothing waits and the window
// has shown the last time.
bool serverCatchUp(OwnTestServer &server, int runners, int presses, bool reopened, const QElapsedTimer &running,
                   CatchUp &figures)
{
    TPXZielFinishPCForm *form = openFinishWindow();
    if (!form)
        return false;
    if (!server.halt()) {
        std::fprintf(stderr, "the server could not be stopped\n");
        closeWindow(form);
        return false;
    }
    bool ok = pressWhileRefused(form, runners, presses, running);
    if (reopened) {
        // The window goes with its presses kept in the workstation's file.
        closeWindow(form);
        form = nullptr;
    }
    if (!server.resume()) {
        std::fprintf(stderr, "the server could not be started again\n");
        if (form)
            closeWindow(form);
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!ServerStatus::instance().reachable() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!ServerStatus::instance().reachable()) {
        std::fprintf(stderr, "the program did not find the server again\n");
        ok = false;
    }
    qint64 from = ServerStatus::instance().changedAt().toMSecsSinceEpoch();
    if (ok && reopened) {
        from = nowMs();
        form = openFinishWindow();
        ok = form != nullptr;
    }
    if (!form)
        return false;
    ok = ok && followCatchUp(form, presses, from, false, figures);
    closeWindow(form);
    return ok;
}

} // namespace

int RunCatchUpBench(const QStringList &args)
{
    int runners = 20000, presses = 700;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runners"))
            runners = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--presses"))
            presses = args[i + 1].toInt();
    }
    const bool onServer = args.contains(QStringLiteral("--server"));
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    std::unique_ptr<OwnTestServer> server;
    QTemporaryDir serverHome;
    auto app = std::make_unique<TPXAppCfg>();
    if (onServer) {
        server = StartRunServer();
        if (!server)
            return 2;
        app->IsRemote = true;
        app->IsClientServer = true;
        app->Servername = server->address();
        app->ServerUser = QStringLiteral("pendrix");
        app->Dir = QDir(serverHome.path()).filePath(QStringLiteral("server"));
        QDir().mkpath(app->Dir);
    }
    SetAppCfg(std::move(app));
    SetWKCfg(std::make_unique<TPXWKCfg>());
    SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    RegisterFinishWindows();
    std::printf("the catch-up of %d presses kept while %s, %d runners; load average %s\n", presses,
                onServer ? "the competition's PostgreSQL server was stopped" : "every write was refused", runners,
                qPrintable(loadAverage()));
    if (!openCompetition(1, runners))
        return 1;
    const QElapsedTimer running = startClock();
    std::printf("%-44s %10s %12s %8s %11s %12s %12s\n", "", "total ms", "ms a press", "passes", "grid reads",
                "first tenth", "last tenth");
    std::optional<Sql> sql;
    if (!onServer)
        sql.emplace(WKDaten().WKFolder);
    bool ok = true;
    int stored = 0;
    for (const bool reopened : {false, true}) {
        CatchUp f;
        ok = onServer ? serverCatchUp(*server, runners, presses, reopened, running, f)
                      : refusedCatchUp(*sql, runners, presses, reopened, running, f);
        stored += presses;
        ok = ok && journalHolds(stored);
        if (!ok)
            break;
        printCatchUp(!reopened  ? "in the window that took them"
                     : onServer ? "kept, in a window opened once it is back"
                                : "kept, in the window opened again",
                     f, presses);
    }
    SetClock({});
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return ok ? 0 : 1;
}

int RunWindowPressBench(const QStringList &args)
{
    std::vector<int> sizes = {2000, 20000, 50000};
    UpTo upTo = UpTo::Shown;
    int pauseMs = 20;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runners"))
            sizes = {args[i + 1].toInt()};
        else if (args[i] == QLatin1String("--pause"))
            pauseMs = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--up-to") && args[i + 1] == QLatin1String("press"))
            upTo = UpTo::Press;
        else if (args[i] == QLatin1String("--up-to") && args[i + 1] == QLatin1String("grid"))
            upTo = UpTo::Grid;
        else if (args[i] == QLatin1String("--up-to")) {
            std::fprintf(stderr, "--up-to takes press or grid, not %s\n", qPrintable(args[i + 1]));
            return 2;
        }
    }
    const int presses = qEnvironmentVariableIsSet("BENCH_SMALL") ? 50 : 300;
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    SetAppCfg(std::make_unique<TPXAppCfg>());
    SetWKCfg(std::make_unique<TPXWKCfg>());
    SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    RegisterFinishWindows();
    const char *timed = upTo == UpTo::Press  ? "stored; the straight side reads no rows"
                        : upTo == UpTo::Grid ? "stored, the grid read after it; not the rows asked as the paint asks"
                                             : "stored, the grid read after it and the rows it shows";
    std::printf("the space press through the finish window (key event with its moment -> %s), %d presses, beside the "
                "same straight on SQLite, %d ms idle after each press of either side; load average %s\n",
                timed, presses, pauseMs, qPrintable(loadAverage()));
    std::printf("%10s %14s %14s %8s %14s %6s %10s %10s %8s\n", "runners", "ours ms", "straight ms", "ratio",
                "ours worst ms", "rows", "ours cpu", "str. cpu", "ratio");
    int wkNr = 0;
    for (const int runners : sizes) {
        WindowFigures f;
        if (!pressThroughWindow(++wkNr, runners, presses, upTo, pauseMs, f))
            return 1;
        std::printf("%10d %14.2f %14.2f %7.2fx %14.2f %6d %10.2f %10.2f %7.2fx\n", runners, f.ours, f.straight,
                    f.ours / f.straight, f.oursWorst, f.rowsShown, f.oursCpu, f.straightCpu, f.oursCpu / f.straightCpu);
        if (f.notRead > 0)
            std::printf("%10s %d cells were shown as not read after a press\n", "", f.notRead);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
