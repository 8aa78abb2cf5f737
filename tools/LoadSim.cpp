// Many workstations on one competition at the finish: N real processes of
// this program, each opening the competition's tables as a workstation does.
// Each workstation has one kind of work, by its number in turns of five:
// - cards: enters a card about once per second through the card desk the
//   readout uses (TCardEntry::Enter: the owner found by the card number, the
//   card appended to the workstation's card log, the punches placed on the
//   course, card, punches and the participant's card number, finish and run
//   time in one transaction) and between the cards edits participants (one
//   more in Num1);
// - finish punches: presses the PC clock for its runners as they finish
//   (TFinishJournal::Store: the journal record, the punch and the finish
//   time), editing participants between the presses;
// - time evaluations: loads a runner's times, corrects the first control and
//   saves them (TTimeEvaluation), a runner every second or two;
// - station memories: enters the stored cards of a readout station's memory,
//   up to five cards at a time (EnterStationCards, cards without question;
//   its figures are those of the whole memory);
// - result lists: builds the official result of the category (variant 31)
//   every two to four seconds.
// Whenever another workstation changed a record first (8708) a workstation
// reads fresh and stores again. Afterwards every acknowledged card, punch
// and time evaluation is checked: there exactly once with its punches,
// finish time and card number, nothing stored that was not acknowledged, and
// no edit lost. Prints the percentiles of opening and of each kind of work
// and the findings of the check; exit code 1 when the check finds anything.
//
// Usage: load_sim [--workstations N] [--seconds S] [--runners R]
//                 [--server host:port | --server-file FILE | --folder DIR]
//                 [--stagger-ms M]
// Without a server the workstations share a folder (a fresh temporary one
// unless --folder names one). On a server the competition is a database of
// its own, dropped again at the end.
#include "core/MLTranslator.h"
#include "core/SIKartenDB.h"
#include "core/TableDefs.h"
#include "core/TeilnZeitSatz.h"
#include "core/TableHelpers.h"
#include "finish/CardEntry.h"
#include "finish/FinishJournal.h"
#include "finish/ResultList.h"
#include "finish/TimeEvaluation.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/MessageService.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "tools/CardRun.h"
#include "tools/Figures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// The finish control of the course, after the controls 31 to 35.
constexpr int FinishControl = 100;

// The kinds of work, a workstation's by its number in turns of five; the
// runners of the first four kinds by their number in turns of four.
enum Role { Cards, FinishPunches, Evaluations, Stations, Lists, Roles };
const char *const RoleNames[Roles] = {"cards", "finish punches", "time evaluations", "station memories",
                                      "result lists"};
Role roleOf(int workstation) { return Role(workstation % Roles); }
Role kindOf(int id) { return Role(id % 4); }
int workstationsOf(Role role, int workstations) { return std::max(0, (workstations - int(role) + Roles - 1) / Roles); }
// The workstation that handles a runner; -1 when none has its kind of work.
int ownerOf(int id, int workstations)
{
    const Role kind = kindOf(id);
    const int n = workstationsOf(kind, workstations);
    return n == 0 ? -1 : int(kind) + Roles * ((id / 4) % n);
}

// A runner of a station memory: the card of the runner as the station
// stored it (card 6, times of the day on a Sunday, as the competition's),
// with the finish unit's punch as the course's last control.
TControlCard stationCardOf(int id)
{
    TControlCard card;
    card.CardType = 6;
    card.CardNumber = cardNumberOf(id);
    card.Valid = true;
    card.ClearPunch = card.CheckPunch = card.LastPunch = TSIPunch{0, -1, WKZeitNone};
    card.StartPunch = TSIPunch{0, 0, startOf(id)};
    card.FinishPunch = TSIPunch{0, 0, finishOf(id)};
    card.PunchCount = Controls + 1;
    for (int p = 1; p <= Controls; ++p)
        card.Punches[size_t(p - 1)] = TSIPunch{quint16(30 + p), 0, punchTimeOf(id, p)};
    card.Punches[Controls] = TSIPunch{quint16(FinishControl), 0, finishOf(id)};
    return card;
}

// A time evaluation moves the first control of its runner by n tenths.
TWKZeit evaluatedTimeOf(int id, int n) { return punchTimeOf(id, 1) + n * 10; }

// ---- a workstation ----------------------------------------------------------

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// What a workstation did, for the main process.
struct Work
{
    QJsonArray ms[Roles], editMs, errors;
    QJsonArray saveMs; // of a time evaluation: the save alone, without reading the runner
    QJsonArray acknowledged; // runner ids of the cards, punches or station cards stored
    QJsonObject evaluations; // runner id: the last evaluation saved
    std::map<int, int> edits;
    int conflicts = 0, editConflicts = 0, lockConflicts = 0, lost = 0, lostEdits = 0, unfinished = 0;
};

class Workstation
{
public:
    Workstation(const Options &o, int number, const QString &scratch)
        : m_o(o), m_number(number), m_role(roleOf(number)), m_db(o.server.isEmpty() ? o.folder : o.database),
          m_scratch(scratch), m_random(quint32(number * 7919 + 17))
    {
        // The first sentence of the box the program shows for 8708.
        m_changedText = DBISAMErrorText(EngineError(EngineCode::RecordChanged, {}, {})).section(QLatin1Char('.'), 0, 0);
    }

    // Opens the competition as the finish window does; the time it took.
    double open()
    {
        QElapsedTimer opening;
        opening.start();
        for (const char *name : {"Teiln", "SITeiln", "TeilnZeit", "Kat", "Club", "Bahnen", "BahnPosten"}) {
            m_tables.push_back(std::make_unique<Table>(m_db, name));
            m_tables.back()->open();
        }
        switch (m_role) {
        case FinishPunches: m_journal = std::make_unique<TFinishJournal>(m_db); break;
        case Evaluations: m_evaluation = std::make_unique<TTimeEvaluation>(m_db, 1); break;
        case Cards:
        case Stations: {
            // A readout asks nobody about a card whose owner has it entered;
            // a station's memory asks nobody at all.
            TCardEntrySettings s;
            s.mode = m_role == Cards ? TCardEntryMode::Silent : TCardEntryMode::Batch;
            s.zeroTime = ZeroTime;
            s.zeroDate = ZeroDate;
            s.readFinishTime = true;
            s.logFile = QDir(m_scratch).filePath(QString("silog%1.sid").arg(m_number));
            m_entry = std::make_unique<TCardEntry>(m_db, QString(), s, nullptr);
            break;
        }
        default: break;
        }
        return msSince(opening);
    }

    void run(qint64 startAtMs)
    {
        for (int id = 1; id <= m_o.runners; ++id)
            if (m_role != Lists && kindOf(id) == m_role && ownerOf(id, m_o.workstations) == m_number)
                m_mine.push_back(id);
        while (QDateTime::currentMSecsSinceEpoch() < startAtMs)
            QThread::msleep(1);
        m_run.start();
        switch (m_role) {
        case Cards:
        case FinishPunches: runnersAsTheyFinish(); break;
        case Evaluations: evaluations(); break;
        case Stations: stationMemories(); break;
        case Lists: resultLists(); break;
        case Roles: break;
        }
    }

    Work work;

private:
    qint64 runMs() const { return qint64(m_o.seconds) * 1000; }
    void pauseUntil(qint64 until)
    {
        while (m_run.elapsed() < std::min(until, runMs()))
            QThread::msleep(1);
    }
    Table &table(const char *name)
    {
        for (auto &t : m_tables)
            if (t->tableName() == QLatin1String(name))
                return *t;
        throw DatabaseError("no such table", name);
    }
    void noteError(const QString &what, const EngineError *error = nullptr)
    {
        const QString text = m_messages.join(" / ");
        if (text.contains(m_changedText) || (error && error->code() == EngineCode::RecordChanged)) {
            ++work.conflicts;
            return;
        }
        if (text.contains("Zugriffskonflikt") || (error && error->code() == EngineCode::LockFailed))
            ++work.lockConflicts;
        work.errors.append(what + ": " + text);
    }

    // Cards or PC-clock presses of the runners, spread evenly over the run,
    // edits between them.
    void runnersAsTheyFinish()
    {
        const qint64 interval = m_mine.empty() ? runMs() : std::max<qint64>(1000, runMs() / qint64(m_mine.size()));
        const qint64 phase = interval * m_number / std::max(1, m_o.workstations);
        size_t next = 0;
        while (m_run.elapsed() < runMs()) {
            const qint64 due = phase + qint64(next) * interval;
            if (next < m_mine.size() && m_run.elapsed() >= due) {
                const int id = m_mine[next++];
                QElapsedTimer store;
                store.start();
                if (m_role == Cards ? storeCard(id) : pressClock(id)) {
                    work.ms[m_role].append(msSince(store));
                    work.acknowledged.append(id);
                } else {
                    ++work.lost;
                }
                continue;
            }
            edit();
            // An edit every few hundred milliseconds, not back to back.
            const qint64 pause = 150 + m_random.bounded(300);
            pauseUntil(std::min<qint64>(m_run.elapsed() + pause,
                                        next < m_mine.size() ? phase + qint64(next) * interval : runMs()));
        }
        work.unfinished += int(m_mine.size() - next);
    }

    // The runner's card as the readout enters it: tried again while it
    // fails, as the readout does with a card that stays in the station
    // (never written to the card log twice).
    bool storeCard(int id)
    {
        const TControlCard card = stationCardOf(id);
        bool logged = false;
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            m_messages.clear();
            try {
                const TCardEntryResult r = m_entry->Enter(card, logged);
                work.conflicts += r.retries;
                if (r.outcome == TCardOutcome::Stored && r.owner == id)
                    return true;
                logged = logged || r.logged;
                m_messages << QString("outcome %1 owner %2 %3").arg(int(r.outcome)).arg(r.owner).arg(r.error);
                noteError(QString("card %1").arg(id));
                if (r.outcome == TCardOutcome::Stored || r.outcome == TCardOutcome::Repeated)
                    return false;   // stored for somebody else: the check counts it
            } catch (const std::exception &e) {
                m_messages << QString::fromUtf8(e.what());
                noteError(QString("card %1").arg(id));
            }
        }
        return false;
    }

    bool pressClock(int id)
    {
        const QDateTime now = QDateTime::currentDateTime();
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            m_messages.clear();
            try {
                const TFinishRecord r = m_journal->Store(PCClockRecord(finishOf(id), id, FinishControl, now));
                if (r.fCode == FinishCode::Entered)
                    return true;
                m_messages << QString("result code %1").arg(r.fCode);
                noteError(QString("finish punch %1").arg(id));
                return false;
            } catch (const EngineError &e) {
                // Nothing of the press was stored: read fresh and press again.
                m_messages << QString::fromUtf8(e.what());
                noteError(QString("finish punch %1").arg(id), &e);
            } catch (const std::exception &e) {
                m_messages << QString::fromUtf8(e.what());
                noteError(QString("finish punch %1").arg(id));
            }
            m_journal->Refresh();
        }
        return false;
    }

    // One edit of a participant, as the entry window does.
    void edit()
    {
        Table &teiln = table("Teiln");
        const int id = m_random.bounded(2) == 0 ? 1 + m_random.bounded(std::min(HotRunners, m_o.runners))
                                                : 1 + m_random.bounded(m_o.runners);
        QElapsedTimer edit;
        edit.start();
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            try {
                if (!teiln.locate("IdNr", id))
                    throw DatabaseError("participant missing", "Teiln");
                teiln.edit();
                teiln.setValue("Num1", teiln.fieldByName("Num1").asInteger() + 1);
                teiln.post();
                ++work.edits[id];
                work.editMs.append(msSince(edit));
                return;
            } catch (const EngineError &e) {
                if (teiln.state() != TableState::Browse)
                    teiln.cancel();
                if (e.code() == EngineCode::RecordChanged) {
                    ++work.editConflicts;
                } else {
                    if (e.code() == EngineCode::LockFailed)
                        ++work.lockConflicts;
                    work.errors.append(QString("edit %1: %2 %3").arg(id).arg(e.code()).arg(e.detail()));
                }
                teiln.refresh();
            } catch (const std::exception &e) {
                if (teiln.state() != TableState::Browse)
                    teiln.cancel();
                work.errors.append(QString("edit %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
                teiln.refresh();
            }
        }
        ++work.lostEdits;
    }

    // The runners one after the other, round and round: the first control
    // moved on by a tenth each time.
    void evaluations()
    {
        std::map<int, int> done;
        size_t next = 0;
        while (!m_mine.empty() && m_run.elapsed() < runMs()) {
            const int id = m_mine[next++ % m_mine.size()];
            const int n = done[id] + 1;
            QElapsedTimer store;
            store.start();
            bool saved = false;
            for (int attempt = 0; attempt < MaxAttempts && !saved; ++attempt) {
                m_messages.clear();
                try {
                    if (!m_evaluation->Load(id) || !m_evaluation->EditControl(0, evaluatedTimeOf(id, n)))
                        throw DatabaseError("participant or course missing", "Teiln");
                    QElapsedTimer saving;
                    saving.start();
                    m_evaluation->Save(m_evaluation->Start, -1);
                    work.saveMs.append(msSince(saving));
                    saved = true;
                } catch (const EngineError &e) {
                    m_messages << QString::fromUtf8(e.what());
                    noteError(QString("time evaluation %1").arg(id), &e);
                } catch (const std::exception &e) {
                    m_messages << QString::fromUtf8(e.what());
                    noteError(QString("time evaluation %1").arg(id));
                }
            }
            if (saved) {
                work.ms[Evaluations].append(msSince(store));
                done[id] = n;
                work.evaluations[QString::number(id)] = n;
            } else {
                ++work.lost;
            }
            // A person at the time evaluation: a runner every second or two.
            pauseUntil(m_run.elapsed() + 1000 + m_random.bounded(1000));
        }
    }

    // The runners' cards in memories of up to five, spread evenly over the run.
    void stationMemories()
    {
        constexpr int PerMemory = 5;
        const int memories = int((m_mine.size() + PerMemory - 1) / PerMemory);
        const qint64 interval = memories == 0 ? runMs() : std::max<qint64>(1000, runMs() / memories);
        const qint64 phase = interval * m_number / std::max(1, m_o.workstations);
        int entered = 0;
        for (int k = 0; k < memories && m_run.elapsed() < runMs(); ++k) {
            pauseUntil(phase + k * interval);
            if (m_run.elapsed() >= runMs())
                break;
            TStationCards station;
            station.BoardNumber = QString::number(m_number);
            for (size_t i = size_t(k) * PerMemory; i < std::min(m_mine.size(), size_t(k + 1) * PerMemory); ++i)
                station.Cards << stationCardOf(m_mine[i]);
            m_messages.clear();
            QElapsedTimer store;
            store.start();
            const TCardBatchBlock block = EnterStationCards(*m_entry, station, QDateTime::currentDateTime());
            work.ms[Stations].append(msSince(store));
            for (const TCardBatchLine &line : block.lines) {
                if (line.ok) {
                    work.acknowledged.append(line.owner.IdNr);
                } else {
                    ++work.lost;
                    work.errors.append(QString("station card %1: %2 %3").arg(line.cardNumber).arg(line.text,
                                                                                                  m_messages.join(" / ")));
                }
            }
            entered += int(block.lines.size());
        }
        work.unfinished += int(m_mine.size()) - entered;
    }

    // The official result of the category, again and again.
    void resultLists()
    {
        const QString layout = QDir(m_scratch).filePath("Report/Default/005050031.rpf");
        while (m_run.elapsed() < runMs()) {
            TRptDocument doc;
            if (!doc.LoadLayout(layout)) {
                work.errors.append("result list: no layout " + layout);
                return;
            }
            TResultListSettings s;
            s.variant = 31;
            QElapsedTimer build;
            build.start();
            try {
                TResultListBuilder(m_db, s).BuildCategoryResults({1}, doc);
                work.ms[Lists].append(msSince(build));
            } catch (const std::exception &e) {
                work.errors.append(QString("result list: %1").arg(QString::fromUtf8(e.what())));
            }
            // A list every two to four seconds, as a results desk prints them.
            pauseUntil(m_run.elapsed() + 2000 + m_random.bounded(2000));
        }
    }

    class Noted : public MessageService
    {
    public:
        explicit Noted(QStringList &texts) : m_texts(texts) {}
        ModalResult showMessage(const MessageBoxRequest &request) override
        {
            m_texts << request.text;
            return request.focused != ModalResult::None ? request.focused : ModalResult::OK;
        }
        void progressOpen(const QString &, const QString &) override {}
        void progressUpdate(const QString &, const QString &, int, int) override {}
        void progressClose() override {}

    private:
        QStringList &m_texts;
    };

    const Options &m_o;
    int m_number;
    Role m_role;
    QString m_db, m_scratch, m_changedText;
    QRandomGenerator m_random;
    QStringList m_messages;
    Noted m_service{m_messages};
    struct Installed
    {
        explicit Installed(MessageService *s) { MessageService::install(s); }
        ~Installed() { MessageService::install(nullptr); }
    } m_installed{&m_service};
    std::vector<std::unique_ptr<Table>> m_tables;
    std::unique_ptr<TFinishJournal> m_journal;
    std::unique_ptr<TTimeEvaluation> m_evaluation;
    std::unique_ptr<TCardEntry> m_entry;
    std::vector<int> m_mine;
    QElapsedTimer m_run;
};

int runWorkstation(const Options &o, int number, qint64 startAtMs, const QString &resultFile)
{
    Workstation ws(o, number, QFileInfo(resultFile).absolutePath());
    QJsonObject result;
    result["openMs"] = ws.open();
    ws.run(startAtMs);
    const Work &w = ws.work;
    QJsonObject editCounts;
    for (const auto &[id, n] : w.edits)
        editCounts[QString::number(id)] = n;
    QJsonArray ms;
    for (const QJsonArray &kind : w.ms)
        ms.append(kind);
    result["role"] = int(roleOf(number));
    result["ms"] = ms;
    result["editMs"] = w.editMs;
    result["saveMs"] = w.saveMs;
    result["acknowledged"] = w.acknowledged;
    result["evaluations"] = w.evaluations;
    result["edits"] = editCounts;
    result["conflicts"] = w.conflicts;
    result["editConflicts"] = w.editConflicts;
    result["lockConflicts"] = w.lockConflicts;
    result["lost"] = w.lost;
    result["lostEdits"] = w.lostEdits;
    result["unfinished"] = w.unfinished;
    result["errors"] = w.errors;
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
    Table teiln(db, "Teiln"), kat(db, "Kat"), bahnen(db, "Bahnen"), teil(db, "BahnTeil"), posten(db, "BahnPosten"),
        teilnZeit(db, "TeilnZeit");
    for (Table *t : {&teiln, &kat, &bahnen, &teil, &posten, &teilnZeit})
        t->open();
    Transaction tx(d);
    // One course: the controls 31 to 35 and the finish.
    AppendRow(bahnen, {{"BahnNr", 1}, {"Bez", "Bahn A"}});
    AppendRow(teil, {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.0}});
    for (int p = 1; p <= Controls + 1; ++p)
        AppendRow(posten, {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", p}, {"CodeNr", p <= Controls ? 30 + p : FinishControl}});
    AppendRow(kat, {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    for (int id = 1; id <= runners; ++id) {
        std::map<QString, QVariant> values{{"IdNr", id},          {"StartNr", id}, {"Name", QString("Läufer %1").arg(id)},
                                           {"KatNr", 1},          {"ClubNr", 1},   {"Start1", startOf(id)},
                                           {"Num1", 0},           {"MldKen1", true}};
        // A station's runner is found by its card; a time evaluation's runner
        // has its card stored already.
        if (kindOf(id) == Cards || kindOf(id) == Stations || kindOf(id) == Evaluations)
            values["SIKartenNr1"] = cardNumberOf(id);
        if (kindOf(id) == Evaluations) {
            values["Ziel1"] = finishOf(id);
            values["Zeit1"] = finishOf(id) - startOf(id);
            std::map<QString, QVariant> punches{{"TeilnIdNr", id}};
            for (int p = 1; p <= Controls + 1; ++p) {
                punches[QString("CodeNr%1").arg(p)] = p <= Controls ? 30 + p : FinishControl;
                punches[QString("Zeit%1").arg(p)] = p <= Controls ? punchTimeOf(id, p) : finishOf(id);
            }
            AppendRow(teilnZeit, punches);
        }
        AppendRow(teiln, values);
    }
    tx.commit();
}

// ---- the check ------------------------------------------------------------------

struct Findings
{
    int acknowledged[Roles] = {};
    int missing = 0, twice = 0, wrongTimes = 0, wrongPunches = 0, wrongZiel = 0, unacknowledged = 0,
        wrongJournal = 0, wrongEvaluations = 0;
    qint64 edits = 0, lostEdits = 0;
    bool clean() const
    {
        return missing == 0 && twice == 0 && wrongTimes == 0 && wrongPunches == 0 && wrongZiel == 0
               && unacknowledged == 0 && wrongJournal == 0 && wrongEvaluations == 0 && lostEdits == 0;
    }
};

Findings check(const QString &db, const QSet<int> &acknowledged, const std::map<int, int> &evaluations,
               const std::map<int, qint64> &edits)
{
    Findings f;
    for (int id : acknowledged)
        ++f.acknowledged[kindOf(id)];
    f.acknowledged[Evaluations] = 0;
    for (const auto &[id, n] : evaluations)
        f.acknowledged[Evaluations] += n;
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
        for (int p = 1; p <= Controls + 2; ++p)
            fields << QString("CodeNr%1").arg(p) << QString("Zeit%1").arg(p);
        const BatchRows rows = teilnZeit.readBatch(fields, Table::BatchOrder::Stored);
        for (int r = 0; r < rows.size(); ++r) {
            const int id = int(rows.integer(r, 0));
            ++timeRows[id];
            for (int p = 0; p <= Controls + 1; ++p)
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
    // The journal: one record for each press, entered for its runner.
    std::map<int, int> journalRows;
    {
        Table log(db, "FinishLog");
        log.open();
        const BatchRows rows = log.readBatch({"StartNr", "CodeNr", "Zeit", "FCode"}, Table::BatchOrder::Stored);
        for (int r = 0; r < rows.size(); ++r) {
            const int id = int(rows.integer(r, 0));
            ++journalRows[id];
            if (!acknowledged.contains(id) || kindOf(id) != FinishPunches)
                ++f.unacknowledged;
            else if (rows.integer(r, 1) != FinishControl || rows.integer(r, 2) != finishOf(id) || rows.integer(r, 3) != 0)
                ++f.wrongJournal;
        }
    }
    // The course controls and the finish, each with its time; the card's
    // punches alone when no course was loaded for them.
    const auto coursePairs = [](int id, TWKZeit first) {
        std::vector<std::pair<int, TWKZeit>> v;
        for (int p = 1; p <= Controls; ++p)
            v.push_back({30 + p, p == 1 ? first : punchTimeOf(id, p)});
        v.push_back({FinishControl, finishOf(id)});
        v.push_back({-1, WKZeitNone});
        return v;
    };
    // One punch record, beginning with these pairs.
    const auto storedAs = [&](int id, const std::vector<std::pair<int, TWKZeit>> &want) {
        const auto &have = pairs[id];
        return timeRows[id] == 1 && have.size() >= want.size() && std::equal(want.begin(), want.end(), have.begin());
    };
    for (int id : acknowledged) {
        const Role kind = kindOf(id);
        if (kind == FinishPunches) {
            if (journalRows[id] != 1)
                ++(journalRows[id] == 0 ? f.missing : f.twice);
            if (!storedAs(id, {{FinishControl, finishOf(id)}, {-1, WKZeitNone}}))
                ++f.wrongTimes;
            if (zielAndCard[id].first != finishOf(id))
                ++f.wrongZiel;
            continue;
        }
        const auto card = stored.find(id);
        if (card == stored.end()) {
            ++f.missing;
            continue;
        }
        // Cards at the readout and from a station's memory: the card with
        // the finish unit's punch, the punches placed on the course.
        TDBSITeilnSatz expected = cardOf(id);
        expected.Punches.Add(quint16(FinishControl), finishOf(id));
        if (card->second.CardNumber != expected.CardNumber || punchTimes(card->second) != punchTimes(expected))
            ++f.wrongPunches;
        if (!storedAs(id, coursePairs(id, punchTimeOf(id, 1))))
            ++f.wrongTimes;
        if (zielAndCard[id] != std::pair<qint64, qint64>(finishOf(id), cardNumberOf(id)))
            ++f.wrongZiel;
    }
    // Every runner of the time evaluations has the last correction saved.
    for (int id = 1; id <= int(num1.size()); ++id) {
        if (kindOf(id) != Evaluations)
            continue;
        const auto n = evaluations.find(id);
        if (!storedAs(id, coursePairs(id, evaluatedTimeOf(id, n == evaluations.end() ? 0 : n->second)))
            || zielAndCard[id].first != finishOf(id))
            ++f.wrongEvaluations;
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
    // The program's folder of every workstation (translations, layouts of
    // the result lists, card logs): the scratch folder, never the user's.
    qputenv("PENDRIX_HOME", scratch.path().toUtf8());
    EnsureTranslationTable();
    if (InstallDefaultLayouts(scratch.filePath("Report")).isEmpty()) {
        std::fprintf(stderr, "load_sim: cannot write the report layouts\n");
        return 2;
    }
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

    std::vector<double> openMs, editMs, saveMs, ms[Roles];
    QSet<int> acknowledged;
    std::map<int, int> evaluations;
    std::map<int, qint64> edits;
    int conflicts = 0, editConflicts = 0, lockConflicts = 0, lost = 0, lostEditTries = 0, unfinished = 0;
    QStringList errors;
    for (int i = 0; i < o.workstations; ++i) {
        QFile f(scratch.filePath(QString("ws%1.json").arg(i)));
        if (!f.open(QIODevice::ReadOnly)) {
            workersOk = false;
            continue;
        }
        const QJsonObject r = QJsonDocument::fromJson(f.readAll()).object();
        openMs.push_back(r["openMs"].toDouble());
        const QJsonArray kinds = r["ms"].toArray();
        for (int k = 0; k < Roles && k < kinds.size(); ++k)
            for (const QJsonValue &v : kinds[k].toArray())
                ms[k].push_back(v.toDouble());
        for (const QJsonValue &v : r["editMs"].toArray())
            editMs.push_back(v.toDouble());
        for (const QJsonValue &v : r["saveMs"].toArray())
            saveMs.push_back(v.toDouble());
        for (const QJsonValue &v : r["acknowledged"].toArray())
            acknowledged.insert(v.toInt());
        const QJsonObject ev = r["evaluations"].toObject();
        for (auto it = ev.begin(); it != ev.end(); ++it)
            evaluations[it.key().toInt()] = it.value().toInt();
        const QJsonObject e = r["edits"].toObject();
        for (auto it = e.begin(); it != e.end(); ++it)
            edits[it.key().toInt()] += it.value().toInt();
        conflicts += r["conflicts"].toInt();
        editConflicts += r["editConflicts"].toInt();
        lockConflicts += r["lockConflicts"].toInt();
        lost += r["lost"].toInt();
        lostEditTries += r["lostEdits"].toInt();
        unfinished += r["unfinished"].toInt();
        for (const QJsonValue &v : r["errors"].toArray())
            errors << v.toString();
    }

    PrintPercentiles("open", openMs);
    for (int k = 0; k < Roles; ++k) {
        PrintPercentiles(RoleNames[k], ms[k]);
        if (k == Evaluations)
            PrintPercentiles("  their saves", saveMs);
    }
    PrintPercentiles("edits", editMs);
    std::printf("refused as changed by another workstation (8708), read fresh and stored again: %d cards, punches "
                "or evaluations, %d edits\n",
                conflicts, editConflicts);
    QElapsedTimer checking;
    checking.start();
    Findings f;
    try {
        f = check(db, acknowledged, evaluations, edits);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "load_sim: check failed: %s\n", e.what());
        return 1;
    }
    const double checkMs = msSince(checking);
    std::printf("check  acknowledged: %d cards, %d finish punches, %d station cards, %d time evaluations; "
                "missing %d, stored twice %d, wrong punches %d, wrong TeilnZeit %d, wrong Ziel1/card number %d, "
                "wrong journal records %d, evaluations not as last saved %d, stored but not acknowledged %d\n",
                f.acknowledged[Cards], f.acknowledged[FinishPunches], f.acknowledged[Stations],
                f.acknowledged[Evaluations], f.missing, f.twice, f.wrongPunches, f.wrongTimes, f.wrongZiel,
                f.wrongJournal, f.wrongEvaluations, f.unacknowledged);
    std::printf("check  edits acknowledged %lld: lost %lld; work given up %d, edits given up %d, cards or punches not "
                "reached in time %d; deadlocks or lock time-outs %d, other errors %lld (check %.0f ms)\n",
                f.edits, f.lostEdits, lost, lostEditTries, unfinished, lockConflicts,
                qint64(errors.size()) - lockConflicts, checkMs);
    for (int i = 0; i < std::min<int>(10, int(errors.size())); ++i)
        std::printf("  %s\n", qPrintable(errors[i]));
    try {
        Database::closeAll(db);
        if (!o.server.isEmpty())
            Database::dropServerDatabase(db);
    } catch (const std::exception &) {
    }
    const bool ok = workersOk && f.clean() && lost == 0 && lostEditTries == 0 && errors.isEmpty();
    std::printf("%s\n", ok ? "ok: nothing lost" : "FAILED");
    return ok ? 0 : 1;
}
