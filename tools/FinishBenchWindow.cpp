// `finish_bench window [--runners N]`: the space press as the volunteer
// makes it, through the real finish window: the program's settings and a
// competition of N runners (2,000, 20,000 and 50,000 unless told) opened, the
// window "Zeitnahme (PC-Uhr)" made as the menu makes it, a start number and
// the finish code typed, and a space key event that carries the moment of
// its key sent to the start number's field. Timed from the key to the end of
// its handling: the time is in the journal (the clock's feed holds nothing)
// and the window has done what it does after a press. Between two presses
// the event loop has its turn, untimed (painting, timers), as between two
// runners at a finish. Beside it a straight durable insert on SQLite through
// its own connection: the runner, his category's course and his punches
// read, the record inserted, his punch record and finish written, one
// commit. The two run in alternate blocks, so the disk's other load meets
// both alike; medians and the ratio.
#include "tools/FinishBenchCard.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "finish/FinishWindows.h"
#include "finish/PXZielFinishPC.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "shell/FormRegistry.h"
#include "tools/BenchSql.h"
#include "tools/FinishBenchPress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Courses = 50;
constexpr int FinishCode = 100;

double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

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
void fillCompetition(const QString &folder, int runners)
{
    Transaction tx(folder);
    Table bahnen(folder, "Bahnen"), teil(folder, "BahnTeil"), posten(folder, "BahnPosten"), kat(folder, "Kat"),
        teiln(folder, "Teiln");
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

struct WindowFigures
{
    double ours = 0, straight = 0, oursWorst = 0;
};

// One competition of `runners`, opened as competition `wkNr`; presses of
// each side. Returns false (with the reason on stderr) when a press was not
// stored.
bool pressThroughWindow(int wkNr, int runners, int presses, WindowFigures &figures)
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
    const QString folder = WKDaten().WKFolder;
    fillCompetition(folder, runners);

    // The clock runs from 15:00 on the competition's day.
    QElapsedTimer running;
    running.start();
    const QDateTime base(QDate(2024, 9, 15), QTime(15, 0, 0));
    SetClock([base, running] { return base.addMSecs(running.elapsed()); });

    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXZielFinishPCForm"), nullptr, nullptr);
    auto *form = qobject_cast<TPXZielFinishPCForm *>(window.data());
    if (!form) {
        std::fprintf(stderr, "the finish window could not be made\n");
        return false;
    }
    auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
    auto *code = form->findChild<QLineEdit *>(QStringLiteral("fld_CodeNr"));
    code->setText(QString::number(FinishCode));
    QCoreApplication::processEvents();

    Sql sql(folder);
    sql.useProgramCollations();
    StraightPress straight(sql, 3); // the finish: the third control of every course
    std::vector<double> ours, beside;
    constexpr int Block = 25;
    bool ok = true;
    for (int i = 0; i < presses && ok; ++i) {
        // Each press another runner, not in the order of their numbers.
        const int nr = 1 + (i * 7919) % runners;
        startNr->setText(QString::number(nr));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        key.setTimestamp(quint64(running.elapsed()));
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(startNr, &key);
        const double ms = msOf(t);
        ours.push_back(ms);
        if (form->ClockFeed()->Count() != 0) {
            std::fprintf(stderr, "press %d for %d through the window: not stored\n", i, nr);
            ok = false;
        }
        QCoreApplication::processEvents();
        if ((i + 1) % Block == 0)
            for (int k = i + 1 - Block; k <= i; ++k) {
                // Runners the window's presses do not take.
                const int other = 1 + (k * 7919 + runners / 2) % runners;
                beside.push_back(straight.press(other, 5 * WKZeitHour + k));
            }
    }
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetClock({});
    figures.ours = medianOf(ours);
    figures.oursWorst = ours.empty() ? 0 : *std::max_element(ours.begin(), ours.end());
    figures.straight = medianOf(beside);
    return ok;
}

} // namespace

int RunWindowPressBench(const QStringList &args)
{
    std::vector<int> sizes = {2000, 20000, 50000};
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--runners"))
            sizes = {args[i + 1].toInt()};
    const int presses = qEnvironmentVariableIsSet("BENCH_SMALL") ? 50 : 300;
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    SetAppCfg(std::make_unique<TPXAppCfg>());
    SetWKCfg(std::make_unique<TPXWKCfg>());
    SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    RegisterFinishWindows();
    std::printf("the space press through the finish window (key event with its moment -> stored, the window's "
                "work after it), %d presses, beside a straight durable insert; load average %s\n",
                presses, qPrintable(loadAverage()));
    std::printf("%10s %14s %14s %8s %14s\n", "runners", "ours ms", "straight ms", "ratio", "ours worst ms");
    int wkNr = 0;
    for (const int runners : sizes) {
        WindowFigures f;
        if (!pressThroughWindow(++wkNr, runners, presses, f))
            return 1;
        std::printf("%10d %14.2f %14.2f %7.2fx %14.2f\n", runners, f.ours, f.straight, f.ours / f.straight,
                    f.oursWorst);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
