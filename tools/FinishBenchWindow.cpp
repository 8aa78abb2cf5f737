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

// The straight durable press on the competition file: what the window's
// press must write, and no more.
class StraightPress
{
public:
    explicit StraightPress(const QString &folder) : m_sql(folder)
    {
        m_sql.useProgramCollations();
        m_runner = m_sql.prepare("SELECT IdNr, KatNr, Start1 FROM Teiln WHERE StartNr = ?");
        m_course = m_sql.prepare("SELECT BahnNr1 FROM Kat WHERE KatNr = ?");
        m_punchesOf = m_sql.prepare("SELECT CodeNr1, Zeit1 FROM TeilnZeit WHERE TeilnIdNr = ?");
        m_insert = m_sql.prepare("INSERT INTO FinishLog (IdNr, SILesezeit, SIManzeit, SICnt, StartNr, LNr, CodeNr, "
                                 "Zeit, BahnNr, TbNr, PNr, FCode, SIKartenNr, SITag, SIZeit) VALUES ((SELECT "
                                 "coalesce(MAX(IdNr), 0) + 1 FROM FinishLog), 0, 0, 100, ?, -1, 100, ?, ?, 1, 3, 0, -1, "
                                 "-1, 36000001)");
        m_punch = m_sql.prepare("INSERT INTO TeilnZeit (TeilnIdNr, Start, Ziel, Zeit, CodeNr1, Zeit1) VALUES (?1, ?2, "
                                "?3, ?3 - ?2, 100, ?3) ON CONFLICT (TeilnIdNr) DO UPDATE SET Start = ?2, Ziel = ?3, "
                                "Zeit = ?3 - ?2, CodeNr1 = 100, Zeit1 = ?3");
        m_finish = m_sql.prepare("UPDATE Teiln SET Ziel1 = ?, Zeit1 = ? WHERE IdNr = ?");
    }
    ~StraightPress()
    {
        for (sqlite3_stmt *s : {m_runner, m_course, m_punchesOf, m_insert, m_punch, m_finish})
            sqlite3_finalize(s);
    }
    // Milliseconds for one press of the runner with this start number.
    double press(int startNr, TWKZeit time)
    {
        QElapsedTimer t;
        t.start();
        m_sql.exec("BEGIN IMMEDIATE");
        qint64 id = -1, kat = -1, start = 0;
        sqlite3_bind_int(m_runner, 1, startNr);
        if (sqlite3_step(m_runner) == SQLITE_ROW) {
            id = sqlite3_column_int64(m_runner, 0);
            kat = sqlite3_column_int64(m_runner, 1);
            start = sqlite3_column_int64(m_runner, 2);
        }
        sqlite3_reset(m_runner);
        qint64 bahn = -1;
        sqlite3_bind_int64(m_course, 1, kat);
        if (sqlite3_step(m_course) == SQLITE_ROW)
            bahn = sqlite3_column_int64(m_course, 0);
        sqlite3_reset(m_course);
        sqlite3_bind_int64(m_punchesOf, 1, id);
        while (sqlite3_step(m_punchesOf) == SQLITE_ROW) {
        }
        sqlite3_reset(m_punchesOf);
        sqlite3_bind_int64(m_punch, 1, id);
        sqlite3_bind_int64(m_punch, 2, start);
        sqlite3_bind_int(m_punch, 3, time);
        m_sql.step(m_punch);
        sqlite3_bind_int(m_insert, 1, startNr);
        sqlite3_bind_int(m_insert, 2, time);
        sqlite3_bind_int64(m_insert, 3, bahn);
        m_sql.step(m_insert);
        sqlite3_bind_int(m_finish, 1, time);
        sqlite3_bind_int64(m_finish, 2, time - start);
        sqlite3_bind_int64(m_finish, 3, id);
        m_sql.step(m_finish);
        m_sql.exec("COMMIT");
        return msOf(t);
    }

private:
    Sql m_sql;
    sqlite3_stmt *m_runner, *m_course, *m_punchesOf, *m_insert, *m_punch, *m_finish;
};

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

    StraightPress straight(folder);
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
