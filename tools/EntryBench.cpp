// Speed of the participant entry window on a big event: 300 categories, 500
// clubs and 20,000 participants. Prints how long the window takes to open
// (tables, lists, grid painted), to jump to a name by the participant search
// in the order "Name", and to store a new entry (checks, write, the grid
// refreshed and the next new row opened), each beside the same work done
// straight on SQLite on the same file and the ratio. Best and median of
// several runs; not a test. BENCH_POSTS sets the number of posts, BENCH_PARTS
// adds the cost of a refresh and of drawing the next number.
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/TeilnSearch.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/MessageService.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Participants = 20000;
constexpr int Categories = 300;
constexpr int Clubs = 500;
constexpr int Opens = 5;
constexpr int Jumps = 50;
const int Posts = qEnvironmentVariableIntValue("BENCH_POSTS") > 0 ? qEnvironmentVariableIntValue("BENCH_POSTS") : 50;

QString nameOf(int i) { return QString("Läufer %1").arg(i, 5, 10, QChar('0')); }

void fill(const QString &folder)
{
    Database &d = Database::open(folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(folder, "Kat"), club(folder, "Club"), teiln(folder, "Teiln");
    for (Table *t : {&kat, &club, &teiln})
        t->open();
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("Startgeld", 10.0);
        kat.post();
    }
    for (int c = 1; c <= Clubs; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Abk", QString("V%1").arg(c));
        club.post();
    }
    for (int id = 1; id <= Participants; ++id) {
        teiln.append();
        WKDaten().InitTeilnRecord(teiln);
        teiln.setValue("IdNr", id);
        teiln.setValue("Name", nameOf((id * 7919) % Participants));
        teiln.setValue("Vorname", "Eva");
        teiln.setValue("KatNr", 1 + id % Categories);
        teiln.setValue("ClubNr", 1 + id % Clubs);
        teiln.setValue("StartNr", id);
        teiln.setValue("SIKartenNr1", 100000 + id);
        teiln.setValue("IstStartGeld", 10.0);
        teiln.post();
    }
    tx.commit();
}

struct Figures
{
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

void print(const char *what, const Figures &ours, const Figures &sql)
{
    std::printf("%-34s best %8.3f ms  median %8.3f ms | SQLite best %7.3f ms  median %7.3f ms | ratio %5.1f\n", what,
                ours.best(), ours.median(), sql.best(), sql.median(), ours.median() / std::max(sql.median(), 1e-6));
}

double elapsedMs(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- the same work straight on SQLite -------------------------------------

int collateCi(void *, int na, const void *a, int nb, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, true);
}
int collateCs(void *, int na, const void *a, int nb, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, false);
}

class Sql
{
public:
    explicit Sql(const QString &folder)
    {
        const QByteArray path = (folder + "/" + Database::fileName()).toUtf8();
        sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
        // The index on Name sorts with the program's collation: register the
        // same comparison under the name the index uses.
        const QString indexSql = text("SELECT sql FROM sqlite_master WHERE name='Teiln$Name'");
        const QRegularExpressionMatch m = QRegularExpression("COLLATE (\\w+)").match(indexSql);
        m_collation = m.hasMatch() ? m.captured(1).toUtf8() : QByteArray("NOCASE");
        sqlite3_create_collation_v2(m_db, m_collation.constData(), SQLITE_UTF8, nullptr,
                                    m_collation.endsWith("_CI") ? collateCi : collateCs, nullptr);
    }
    ~Sql() { sqlite3_close_v2(m_db); }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    QString text(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        QString out;
        if (sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // Runs a statement with text parameters, stepping through every row.
    int rows(const QByteArray &sql, const QList<QByteArray> &params = {})
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr);
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(s, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(s);
        return n;
    }
    const QByteArray &collation() const { return m_collation; }

private:
    sqlite3 *m_db = nullptr;
    QByteArray m_collation;
};

// The window with its participant table in reach of the benchmark.
class TBenchForm : public TPXMldTeilnehmerForm
{
public:
    using TPXMldTeilnehmerForm::TPXMldTeilnehmerForm;
    Table &Teiln() { return *ChildDB; }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    ScriptedMessageService messages; // nothing is asked; a refusal would show here
    MessageService::install(&messages);
    EnsureTranslationTable();
    InstallDefaultLayouts();
    // BENCH_DIR=/dev/shm puts the competition into memory: the figures then
    // show the program's own work without the wait for the disk.
    QTemporaryDir dir(qEnvironmentVariable("BENCH_DIR", QDir::tempPath()) + "/entry_bench-XXXXXX");
    const QString folder = dir.path();
    std::printf("competition in %s\n", qPrintable(folder));
    WKDaten().WKFolder = folder;
    WKCfg().Name = "Großer Lauf";
    std::printf("filling %d participants, %d categories, %d clubs ...\n", Participants, Categories, Clubs);
    fill(folder);

    QElapsedTimer t;
    Figures open, jump, post;
    for (int i = 0; i < Opens; ++i) {
        t.start();
        QPointer<TBenchForm> form = TChildFormAllg::Create<TBenchForm>(nullptr, nullptr);
        form->show();
        settle();
        open.ms.push_back(elapsedMs(t));
        delete form.data();
        settle();
    }

    QPointer<TBenchForm> form = TChildFormAllg::Create<TBenchForm>(nullptr, nullptr);
    form->show();
    settle();
    Table *teiln = &form->Teiln();
    teiln->setIndexName("Name");
    settle();
    for (int i = 0; i < Jumps; ++i) {
        const QString wanted = nameOf((i * 397) % Participants);
        t.start();
        SearchTeiln(*teiln, SuchTeilnMode::Name, wanted, "SIKartenNr1");
        settle();
        jump.ms.push_back(elapsedMs(t));
        if (teiln->fieldByName("Name").asString() != wanted)
            std::printf("search missed %s\n", qPrintable(wanted));
    }
    teiln->setIndexName(QString());
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        Figures refresh, next;
        for (int i = 0; i < 20; ++i) {
            t.start();
            teiln->refresh();
            refresh.ms.push_back(elapsedMs(t));
            t.start();
            NextFreeNumber(*teiln, QString(), 1);
            next.ms.push_back(elapsedMs(t));
        }
        print("refresh", refresh, refresh);
        print("next free number", next, next);
    }
    form->miInsertClick();
    for (int i = 0; i < Posts; ++i) {
        teiln->setValue("Name", QString("Neu %1").arg(i));
        teiln->setValue("Vorname", "Nina");
        t.start();
        form->miPostClick();
        settle();
        post.ms.push_back(elapsedMs(t));
    }
    form->miCancelClick();
    if (!messages.shown.isEmpty())
        std::printf("a box was shown: %s\n", qPrintable(messages.shown.first().text));
    delete form.data();
    settle();

    Figures sqlOpen, sqlJump, sqlPost;
    for (int i = 0; i < Opens; ++i) {
        t.start();
        Sql db(folder);
        db.rows("SELECT * FROM Kat");
        db.rows("SELECT * FROM Club");
        db.rows("SELECT count(*) FROM Teiln");
        db.rows("SELECT * FROM Teiln ORDER BY IdNr LIMIT 30");
        sqlOpen.ms.push_back(elapsedMs(t));
    }
    {
        Sql db(folder);
        const QByteArray c = db.collation();
        for (int i = 0; i < Jumps; ++i) {
            const QByteArray wanted = nameOf((i * 397) % Participants).toUtf8();
            t.start();
            db.rows("SELECT _rid FROM Teiln WHERE Name >= ?1 COLLATE " + c + " ORDER BY Name COLLATE " + c
                        + " LIMIT 1",
                    {wanted});
            // The grid shows the row's place in the order.
            db.rows("SELECT count(*) FROM Teiln WHERE Name < ?1 COLLATE " + c, {wanted});
            db.rows("SELECT * FROM Teiln WHERE Name >= ?1 COLLATE " + c + " ORDER BY Name COLLATE " + c
                        + " LIMIT 30",
                    {wanted});
            sqlJump.ms.push_back(elapsedMs(t));
        }
        for (int i = 0; i < Posts; ++i) {
            const QByteArray name = QString("Direkt %1").arg(i).toUtf8();
            t.start();
            db.exec("BEGIN IMMEDIATE");
            db.rows("SELECT 1 FROM Kat WHERE KatNr = 1");
            db.rows("SELECT 1 FROM Club WHERE ClubNr = 1");
            db.rows("INSERT INTO Teiln (IdNr, Name, Vorname, KatNr, ClubNr, Maennlich, IstStartGeld) "
                    "SELECT max(IdNr) + 1, ?1, 'Nina', 1, 1, 1, 10.0 FROM Teiln",
                    {name});
            db.exec("COMMIT");
            db.rows("SELECT * FROM Teiln ORDER BY IdNr DESC LIMIT 30");
            sqlPost.ms.push_back(elapsedMs(t));
        }
    }

    std::printf("%d participants\n", Participants);
    print("open the entry window", open, sqlOpen);
    print("jump to a name by the search", jump, sqlJump);
    print("post a new entry", post, sqlPost);
    std::printf("targets: open and jump under 100 ms, a post under 5 ms\n");
    MessageService::install(nullptr);
    return 0;
}
