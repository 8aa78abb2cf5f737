// Many workstations on one competition at the finish: N real processes of
// this program, each opening the competition's tables as a workstation does,
// store a card about once per second through StoreReadCard (the card, its
// punches and the participant's finish time in one transaction) and between
// the cards edit participants (one more in Num1), and whenever another
// workstation changed a record first (8708) they refresh and store again.
// Afterwards every stored card is checked: there exactly once, with its
// punches, its finish time in Ziel1 and its card number, no card stored that
// was not acknowledged, and no edit lost. Prints the percentiles of opening,
// storing and editing and the findings of the check; exit code 1 when the
// check finds anything.
//
// Usage: load_sim [--workstations N] [--seconds S] [--runners R]
//                 [--server host:port | --server-file FILE | --folder DIR]
//                 [--stagger-ms M]
// Without a server the workstations share a folder (a fresh temporary one
// unless --folder names one). On a server the competition is a database of
// its own, dropped again at the end.
#include "core/SIKartenDB.h"
#include "core/TableDefs.h"
#include "core/TeilnZeitSatz.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/MessageService.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int Controls = 5;
constexpr int MaxAttempts = 50;      // a card or an edit not stored after so many tries counts as lost
constexpr int HotRunners = 10;       // half of the edits go to these few runners, to meet each other
const QDate ZeroDate(2026, 12, 13);
constexpr TWKZeit ZeroTime = 0;

struct Options
{
    int workstations = 4;
    int seconds = 20;
    int runners = 200;
    int staggerMs = 50;
    QString server;   // host:port
    QString folder;
    QString database; // the competition's name on the server
};

// ---- what every workstation and the check agree on ---------------------------

int cardNumberOf(int id) { return 100000 + id; }
TWKZeit startOf(int id) { return 360000 + (id % 600) * 600; }
TWKZeit punchTimeOf(int id, int control) { return startOf(id) + control * 1800 + id % 97; }
TWKZeit finishOf(int id) { return punchTimeOf(id, Controls) + 900 + id % 13; }

TDBSITeilnSatz cardOf(int id)
{
    TDBSITeilnSatz card(id, SSMMSS, ZeroDate, ZeroTime, false);
    card.CardType = 6;
    card.CardNumber = cardNumberOf(id);
    card.StartPunch = {0, -1, startOf(id)};
    card.FinishPunch = {0, -1, finishOf(id)};
    for (int p = 1; p <= Controls; ++p)
        card.Punches.Add(quint16(30 + p), punchTimeOf(id, p));
    return card;
}

std::vector<TWKZeit> punchTimes(const TSITeilnSatz &card)
{
    std::vector<TWKZeit> v{card.StartPunch.Time, card.FinishPunch.Time};
    for (const TTeilnStempel &p : card.Punches)
        v.push_back(p.Time);
    return v;
}

// ---- a workstation ----------------------------------------------------------

// Boxes are not shown: the workstation notes what they said.
class NotedMessages : public MessageService
{
public:
    ModalResult showMessage(const MessageBoxRequest &request) override
    {
        texts << request.text;
        return request.focused != ModalResult::None ? request.focused : ModalResult::OK;
    }
    void progressOpen(const QString &, const QString &) override {}
    void progressUpdate(const QString &, const QString &, int, int) override {}
    void progressClose() override {}
    QStringList texts;
};

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

int runWorkstation(const Options &o, int number, qint64 startAtMs, const QString &resultFile)
{
    NotedMessages messages;
    MessageService::install(&messages);
    // The first sentence of the box the program shows for 8708.
    const QString changedText = DBISAMErrorText(EngineError(EngineCode::RecordChanged, {}, {})).section(QLatin1Char('.'), 0, 0);
    const QString db = o.server.isEmpty() ? o.folder : o.database;
    QJsonObject result;
    QJsonArray storeMs, editMs, cards, errors;
    std::map<int, int> edits;
    int storeConflicts = 0, editConflicts = 0, lockConflicts = 0, lostCards = 0, lostEdits = 0;

    // The workstation opens the competition as the finish window does.
    QElapsedTimer opening;
    opening.start();
    Table teiln(db, "Teiln"), siTeiln(db, "SITeiln"), teilnZeit(db, "TeilnZeit");
    Table kat(db, "Kat"), club(db, "Club"), bahnen(db, "Bahnen"), bahnPosten(db, "BahnPosten");
    for (Table *t : {&teiln, &siTeiln, &teilnZeit, &kat, &club, &bahnen, &bahnPosten})
        t->open();
    result["openMs"] = msSince(opening);

    // The cards of this workstation: every N-th runner, spread evenly over the run.
    std::vector<int> mine;
    for (int id = 1 + number; id <= o.runners; id += o.workstations)
        mine.push_back(id);
    const qint64 runMs = qint64(o.seconds) * 1000;
    const qint64 interval = mine.empty() ? runMs : std::max<qint64>(1000, runMs / qint64(mine.size()));
    const qint64 phase = interval * number / std::max(1, o.workstations);
    QRandomGenerator random(quint32(number * 7919 + 17));

    while (QDateTime::currentMSecsSinceEpoch() < startAtMs)
        QThread::msleep(1);
    QElapsedTimer run;
    run.start();
    size_t next = 0;
    while (run.elapsed() < runMs) {
        const qint64 due = phase + qint64(next) * interval;
        if (next < mine.size() && run.elapsed() >= due) {
            const int id = mine[next++];
            TDBSITeilnSatz card = cardOf(id);
            TTeilnZeitSatz times(id);
            for (const TTeilnStempel &p : card.Punches)
                times.Extras.AddZeit(p.Code, p.Time);
            QElapsedTimer store;
            store.start();
            bool stored = false;
            for (int attempt = 0; attempt < MaxAttempts && !stored; ++attempt) {
                messages.texts.clear();
                try {
                    if (!teiln.locate("IdNr", id))
                        throw DatabaseError("participant missing", "Teiln");
                    stored = StoreReadCard(card, times, siTeiln, teilnZeit, teiln, [&](Table &t) {
                        t.setValue("SIKartenNr1", card.CardNumber);
                        t.setValue("Ziel1", card.FinishPunch.Time);
                    });
                } catch (const std::exception &e) {
                    messages.texts << QString::fromUtf8(e.what());
                }
                if (stored)
                    break;
                if (messages.texts.join('\n').contains(changedText)) {
                    ++storeConflicts;
                } else {
                    if (messages.texts.join(' ').contains("Zugriffskonflikt"))
                        ++lockConflicts;
                    errors.append(QString("card %1: %2").arg(id).arg(messages.texts.join(" / ")));
                }
                // Read the runner fresh and store again.
                for (Table *t : {&teiln, &siTeiln, &teilnZeit})
                    t->refresh();
            }
            if (stored) {
                storeMs.append(msSince(store));
                cards.append(id);
            } else {
                ++lostCards;
            }
            continue;
        }
        // Between two cards: one edit of a participant, as the entry window does.
        const int id = random.bounded(2) == 0 ? 1 + random.bounded(std::min(HotRunners, o.runners))
                                              : 1 + random.bounded(o.runners);
        QElapsedTimer edit;
        edit.start();
        bool done = false;
        for (int attempt = 0; attempt < MaxAttempts && !done; ++attempt) {
            try {
                if (!teiln.locate("IdNr", id))
                    throw DatabaseError("participant missing", "Teiln");
                teiln.edit();
                teiln.setValue("Num1", teiln.fieldByName("Num1").asInteger() + 1);
                teiln.post();
                done = true;
            } catch (const EngineError &e) {
                if (teiln.state() != TableState::Browse)
                    teiln.cancel();
                if (e.code() == EngineCode::RecordChanged) {
                    ++editConflicts;
                } else {
                    if (e.code() == EngineCode::LockFailed)
                        ++lockConflicts;
                    errors.append(QString("edit %1: %2 %3").arg(id).arg(e.code()).arg(e.detail()));
                }
                teiln.refresh();
            } catch (const std::exception &e) {
                if (teiln.state() != TableState::Browse)
                    teiln.cancel();
                errors.append(QString("edit %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
                teiln.refresh();
            }
        }
        if (done) {
            ++edits[id];
            editMs.append(msSince(edit));
        } else {
            ++lostEdits;
        }
        // An edit every few hundred milliseconds, not back to back.
        const qint64 pause = 150 + random.bounded(300);
        const qint64 until = std::min<qint64>(run.elapsed() + pause, next < mine.size() ? phase + qint64(next) * interval : runMs);
        while (run.elapsed() < until)
            QThread::msleep(1);
    }
    QJsonObject editCounts;
    for (const auto &[id, n] : edits)
        editCounts[QString::number(id)] = n;
    result["storeMs"] = storeMs;
    result["editMs"] = editMs;
    result["cards"] = cards;
    result["edits"] = editCounts;
    result["storeConflicts"] = storeConflicts;
    result["editConflicts"] = editConflicts;
    result["lockConflicts"] = lockConflicts;
    result["lostCards"] = lostCards;
    result["lostEdits"] = lostEdits;
    result["unfinishedCards"] = int(mine.size() - next);
    result["errors"] = errors;
    for (Table *t : {&teiln, &siTeiln, &teilnZeit, &kat, &club, &bahnen, &bahnPosten})
        t->close();
    QFile out(resultFile);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact));
    return 0;
}

// ---- the competition ----------------------------------------------------------

void createCompetition(const QString &db, int runners)
{
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Table teiln(db, "Teiln"), kat(db, "Kat");
    teiln.open();
    kat.open();
    Transaction tx(d);
    kat.append();
    kat.setValue("KatNr", 1);
    kat.setValue("KatKurz", "H21");
    kat.post();
    for (int id = 1; id <= runners; ++id) {
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("StartNr", id);
        teiln.setValue("Name", QString("Läufer %1").arg(id));
        teiln.setValue("KatNr", 1);
        teiln.setValue("Start1", startOf(id));
        teiln.setValue("Num1", 0);
        teiln.post();
    }
    tx.commit();
}

// ---- the check ------------------------------------------------------------------

struct Findings
{
    int cards = 0, missing = 0, twice = 0, wrongTimes = 0, wrongPunches = 0, wrongZiel = 0, unacknowledged = 0;
    qint64 edits = 0, lostEdits = 0;
    bool clean() const
    {
        return missing == 0 && twice == 0 && wrongTimes == 0 && wrongPunches == 0 && wrongZiel == 0
               && unacknowledged == 0 && lostEdits == 0;
    }
};

Findings check(const QString &db, const QSet<int> &acknowledged, const std::map<int, qint64> &edits)
{
    Findings f;
    f.cards = int(acknowledged.size());
    // Through the table layer, each table read once.
    std::map<int, int> cardRows;
    std::map<int, TDBSITeilnSatz> stored;
    {
        Table siTeiln(db, "SITeiln");
        siTeiln.open();
        siTeiln.forEachBatchRow(TDBSITeilnSatz::StoredFields(), [&](const BatchRow &row) {
            const int id = int(row.integer(0));
            if (++cardRows[id] == 1) {
                TDBSITeilnSatz card(id, SSMMSS, ZeroDate, ZeroTime, false);
                card.LoadFromRow(row);
                stored.emplace(id, card);
            }
        });
    }
    for (const auto &[id, n] : cardRows) {
        if (!acknowledged.contains(id))
            ++f.unacknowledged;
        if (n > 1)
            ++f.twice;
    }
    std::map<int, std::vector<std::pair<int, TWKZeit>>> pairs;
    std::map<int, int> timeRows;
    {
        Table teilnZeit(db, "TeilnZeit");
        teilnZeit.open();
        QStringList fields{"TeilnIdNr"};
        for (int p = 1; p <= Controls + 1; ++p)
            fields << QString("CodeNr%1").arg(p) << QString("Zeit%1").arg(p);
        const BatchRows rows = teilnZeit.readBatch(fields, Table::BatchOrder::Stored);
        for (int r = 0; r < rows.size(); ++r) {
            const int id = int(rows.integer(r, 0));
            ++timeRows[id];
            for (int p = 0; p <= Controls; ++p)
                pairs[id].push_back({int(rows.integer(r, 1 + 2 * p)), TWKZeit(rows.integer(r, 2 + 2 * p))});
        }
    }
    std::map<int, std::pair<qint64, qint64>> zielAndCard;
    std::map<int, qint64> num1;
    {
        Table teiln(db, "Teiln");
        teiln.open();
        const BatchRows rows = teiln.readBatch({"IdNr", "Ziel1", "SIKartenNr1", "Num1"}, Table::BatchOrder::Stored);
        for (int r = 0; r < rows.size(); ++r) {
            const int id = int(rows.integer(r, 0));
            zielAndCard[id] = {rows.integer(r, 1), rows.integer(r, 2)};
            num1[id] = rows.integer(r, 3);
        }
    }
    for (int id : acknowledged) {
        const auto card = stored.find(id);
        if (card == stored.end()) {
            ++f.missing;
            continue;
        }
        const TDBSITeilnSatz expected = cardOf(id);
        if (card->second.CardNumber != expected.CardNumber || punchTimes(card->second) != punchTimes(expected))
            ++f.wrongPunches;
        std::vector<std::pair<int, TWKZeit>> want;
        for (int p = 1; p <= Controls; ++p)
            want.push_back({30 + p, punchTimeOf(id, p)});
        want.push_back({-1, WKZeitNone});
        if (timeRows[id] != 1 || pairs[id] != want)
            ++f.wrongTimes;
        if (zielAndCard[id] != std::pair<qint64, qint64>(finishOf(id), cardNumberOf(id)))
            ++f.wrongZiel;
    }
    for (const auto &[id, value] : num1) {
        const auto it = edits.find(id);
        const qint64 want = it == edits.end() ? 0 : it->second;
        f.edits += want;
        if (value != want)
            f.lostEdits += std::abs(want - value);
    }
    return f;
}

// ---- figures ---------------------------------------------------------------------

void printPercentiles(const char *what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%-6s n=0\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    std::printf("%-6s n=%-6zu p50 %7.1f ms  p95 %7.1f ms  p99 %7.1f ms  max %7.1f ms\n", what, v.size(), at(0.50),
                at(0.95), at(0.99), v.back());
}

Options parse(const QStringList &args, int *worker, qint64 *startAt, QString *resultFile)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &k = args[i], &v = args[i + 1];
        if (k == "--workstations")
            o.workstations = std::max(1, v.toInt());
        else if (k == "--seconds")
            o.seconds = std::max(1, v.toInt());
        else if (k == "--runners")
            o.runners = std::max(1, v.toInt());
        else if (k == "--stagger-ms")
            o.staggerMs = std::max(0, v.toInt());
        else if (k == "--server")
            o.server = v;
        else if (k == "--server-file") {
            QFile f(v);
            if (f.open(QIODevice::ReadOnly))
                o.server = QString::fromUtf8(f.readAll()).trimmed();
            if (o.server.isEmpty()) {
                std::fprintf(stderr, "load_sim: no server address in %s\n", qPrintable(v));
                std::exit(2);
            }
        } else if (k == "--folder")
            o.folder = v;
        else if (k == "--database")
            o.database = v;
        else if (k == "--worker" && worker)
            *worker = v.toInt();
        else if (k == "--start-at" && startAt)
            *startAt = v.toLongLong();
        else if (k == "--result" && resultFile)
            *resultFile = v;
    }
    return o;
}

void useServer(const Options &o)
{
    if (o.server.isEmpty())
        return;
    ServerSettings s = ServerSettings::fromServerName(o.server, QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int worker = -1;
    qint64 startAt = 0;
    QString resultFile;
    Options o = parse(args, &worker, &startAt, &resultFile);
    useServer(o);
    if (worker >= 0) {
        try {
            return runWorkstation(o, worker, startAt, resultFile);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "workstation %d: %s\n", worker, e.what());
            return 2;
        }
    }

    QTemporaryDir scratch;
    std::unique_ptr<QTemporaryDir> shared;
    if (o.server.isEmpty() && o.folder.isEmpty()) {
        shared = std::make_unique<QTemporaryDir>();
        o.folder = shared->path();
    }
    if (o.database.isEmpty())
        o.database = QString("LOADSIM_%1").arg(QCoreApplication::applicationPid());
    const QString db = o.server.isEmpty() ? o.folder : o.database;
    std::printf("load_sim: %d workstations, %s, %d s, %d runners\n", o.workstations,
                o.server.isEmpty() ? qPrintable("shared folder " + o.folder) : qPrintable("server " + o.server),
                o.seconds, o.runners);
    try {
        if (!o.server.isEmpty())
            Database::dropServerDatabase(db);
        createCompetition(db, o.runners);
        Database::closeAll(db);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "load_sim: cannot create the competition: %s\n", e.what());
        return 2;
    }

    // The workstations open one after the other, a little apart, and all
    // begin storing at one moment once every one of them is open.
    const qint64 startAtMs = QDateTime::currentMSecsSinceEpoch() + 1000 + qint64(o.workstations) * o.staggerMs
                             + qint64(o.workstations) * 100;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList common{"--workstations", QString::number(o.workstations), "--seconds", QString::number(o.seconds),
                       "--runners", QString::number(o.runners), "--start-at", QString::number(startAtMs)};
    if (!o.server.isEmpty())
        common << "--server" << o.server << "--database" << o.database;
    else
        common << "--folder" << o.folder;
    for (int i = 0; i < o.workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 QStringList(common) << "--worker" << QString::number(i) << "--result"
                                     << scratch.filePath(QString("ws%1.json").arg(i)));
        processes.push_back(std::move(p));
        QThread::msleep(quint64(o.staggerMs));
    }
    bool workersOk = true;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess &p = *processes[i];
        if (!p.waitForFinished(int(o.seconds) * 1000 + 600000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0) {
            std::fprintf(stderr, "load_sim: workstation %zu ended with %d\n", i, p.exitCode());
            workersOk = false;
        }
    }

    std::vector<double> openMs, storeMs, editMs;
    QSet<int> acknowledged;
    std::map<int, qint64> edits;
    int storeConflicts = 0, editConflicts = 0, lockConflicts = 0, lostCards = 0, lostEditTries = 0, unfinished = 0;
    QStringList errors;
    for (int i = 0; i < o.workstations; ++i) {
        QFile f(scratch.filePath(QString("ws%1.json").arg(i)));
        if (!f.open(QIODevice::ReadOnly)) {
            workersOk = false;
            continue;
        }
        const QJsonObject r = QJsonDocument::fromJson(f.readAll()).object();
        openMs.push_back(r["openMs"].toDouble());
        for (const QJsonValue &v : r["storeMs"].toArray())
            storeMs.push_back(v.toDouble());
        for (const QJsonValue &v : r["editMs"].toArray())
            editMs.push_back(v.toDouble());
        for (const QJsonValue &v : r["cards"].toArray())
            acknowledged.insert(v.toInt());
        const QJsonObject e = r["edits"].toObject();
        for (auto it = e.begin(); it != e.end(); ++it)
            edits[it.key().toInt()] += it.value().toInt();
        storeConflicts += r["storeConflicts"].toInt();
        editConflicts += r["editConflicts"].toInt();
        lockConflicts += r["lockConflicts"].toInt();
        lostCards += r["lostCards"].toInt();
        lostEditTries += r["lostEdits"].toInt();
        unfinished += r["unfinishedCards"].toInt();
        for (const QJsonValue &v : r["errors"].toArray())
            errors << v.toString();
    }

    printPercentiles("open", openMs);
    printPercentiles("store", storeMs);
    printPercentiles("edit", editMs);
    std::printf("refused as changed by another workstation (8708), read fresh and stored again: %d cards, %d edits\n",
                storeConflicts, editConflicts);
    QElapsedTimer checking;
    checking.start();
    Findings f;
    try {
        f = check(db, acknowledged, edits);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "load_sim: check failed: %s\n", e.what());
        return 1;
    }
    const double checkMs = msSince(checking);
    std::printf("check  cards acknowledged %d: missing %d, stored twice %d, wrong punches %d, wrong TeilnZeit %d, "
                "wrong Ziel1/card number %d, stored but not acknowledged %d\n",
                f.cards, f.missing, f.twice, f.wrongPunches, f.wrongTimes, f.wrongZiel, f.unacknowledged);
    std::printf("check  edits acknowledged %lld: lost %lld; cards given up %d, edits given up %d, cards not reached in "
                "time %d; deadlocks or lock time-outs %d, other errors %lld (check %.0f ms)\n",
                f.edits, f.lostEdits, lostCards, lostEditTries, unfinished, lockConflicts,
                qint64(errors.size()) - lockConflicts, checkMs);
    for (int i = 0; i < std::min<int>(10, int(errors.size())); ++i)
        std::printf("  %s\n", qPrintable(errors[i]));
    try {
        Database::closeAll(db);
        if (!o.server.isEmpty())
            Database::dropServerDatabase(db);
    } catch (const std::exception &) {
    }
    const bool ok = workersOk && f.clean() && lostCards == 0 && lostEditTries == 0 && errors.isEmpty();
    std::printf("%s\n", ok ? "ok: nothing lost" : "FAILED");
    return ok ? 0 : 1;
}
