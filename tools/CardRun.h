// What the card programs of tools/ (card_fault_run, card_outage_run and
// finish_bench card) share: the competition their runners belong to, the
// runners' cards the station simulator plays, the card entry as a
// workstation at the finish sets it up, the reading process they start again
// as a process of its own, and the check that a card is stored whole. And
// what the runs on a database server of their own (card_outage_run,
// clock_outage_run) share: the server made ready and its outage.
#pragma once

#include "core/WKZeit.h"
#include "finish/CardEntry.h"
#include "platform/MessageService.h"

#include <QByteArray>
#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class OwnTestServer;
class QDateTime;
class QElapsedTimer;
class SIStationSimulator;
class Table;
class TCardReadout;
class TPXWKCfg;

const QDate CardRunZeroDate(2026, 12, 13); // a Sunday
constexpr TWKZeit CardRunZeroTime = 360000; // 10:00

// A new row of the open table with these values.
void AppendRow(Table &table, const std::map<QString, QVariant> &values);

// One course of the given controls (its start time in the course), the
// categories on it (runner id goes to category 1 + id % categories) and the
// runners, each with his card and his start.
struct CardRunCompetition
{
    int runners = 0;
    std::vector<int> controls;
    int categories = 1;
    std::function<qint32(int id)> cardOf;
};
void MakeCardRunCompetition(const QString &folder, const CardRunCompetition &competition);

// A punch of the runner's card: the control's code and the seconds of the day.
struct CardRunPunch
{
    int code = 0;
    int seconds = 0;
};
// The runner's punches at the controls: the first a minute and his id's
// share of 25 minutes after 10:00, then one every five minutes.
std::vector<CardRunPunch> RunnerPunches(int id, const std::vector<int> &controls);
// Puts the card into the station: a card 5 (its times on the 12-hour clock)
// or a card 6 with these punches, no start, finish or check.
void InsertRunnerCard(SIStationSimulator &station, bool card5, qint32 card, const std::vector<CardRunPunch> &punches);

// The card entry of a finish workstation that asks nobody: split times and
// the finish read from the card, each card appended to the log file.
TCardEntrySettings CardRunEntrySettings(const QString &logFile);

// The reading process: the real driver on the device (errors its own, the
// station asked again after anything but a read error), the card entry on the
// competition's folder and the readout that enters each card read; prints
// "ready" (or "no station") once the station has answered, then runs until
// it is stopped. more adds what a run watches besides.
int RunCardReader(const QString &folder, const QString &device, const QString &logFile, TCardQuestions *questions,
                  const std::function<void(TCardReadout &)> &more = {});

// The reading process as the run sees it: this program started again with
// its reader arguments. A process killed with the port open leaves the port's
// lock file; the next start takes it over, and the one the last process left
// is removed when this object goes: a lock file of root's left behind keeps
// every other user from that pseudo-terminal.
class CardReaderProcess
{
public:
    // device: the port the reading process opens.
    CardReaderProcess(QString program, QStringList args, QString device);
    ~CardReaderProcess();
    // Started and its station answered ("ready").
    bool start();
    // What it said when it started ("ready", "no station: " and why).
    const QByteArray &firstLine() const { return m_firstLine; }
    // SIGKILL: as a crash or a pulled plug.
    void kill();
    // Asked to end (SIGTERM), killed when it does not.
    void stop();
    // What it printed after "ready" (read once it was stopped).
    const QByteArray &output() const { return m_output; }

private:
    QString m_program;
    QStringList m_args;
    QString m_device;
    qint64 m_lastPid = 0;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_firstLine;
};

// Whether the runner's card is stored whole in the open tables: the card in
// SITeiln, its punches up to the last control in TeilnZeit, card number and
// finish in Teiln.
bool CardStoredWhole(Table &siTeiln, Table &teilnZeit, Table &teiln, int id, qint32 card,
                     const std::vector<int> &controls);

// ---- a run's own database server -------------------------------------------

// The run's own server (testing/pg-server.sh) started; null, with the reason
// on stderr, when it cannot be.
std::unique_ptr<OwnTestServer> StartRunServer();
// The program's server is the one at address ("127.0.0.1:port"), the
// competitions its databases.
void UseRunServer(const QString &address);

// One outage of the run's server, its moments in milliseconds of the run's
// clock (-1: not yet): stopped (fast: the sessions are told; immediate:
// dropped without a word), kept away until `seconds` after the stop began,
// started again.
class RunServerOutage
{
public:
    RunServerOutage(OwnTestServer &server, const QElapsedTimer &clock) : m_server(server), m_clock(clock) {}
    bool Halt(bool immediate);
    // Waits until the server has been away `seconds` since the stop began, then starts it.
    bool Resume(int seconds);
    // Both in one go (on a thread of its own while the run goes on).
    bool Run(bool immediate, int seconds) { return Halt(immediate) && Resume(seconds); }

    std::atomic<qint64> haltBegan{-1}, haltDone{-1}, resumeBegan{-1}, resumeDone{-1};
    std::atomic<bool> ok{true};

private:
    OwnTestServer &m_server;
    const QElapsedTimer &m_clock;
};

// Competition 1 made on the server at address by the program's own means
// (the program folder home's "server" folder for its files): `settings`
// fills in its settings before it is made, `rows` its tables after. The
// program's settings are ended again before this returns. Its database's
// name; empty when it could not be made.
QString MakeRunCompetition(const QString &home, const QString &address,
                           const std::function<void(TPXWKCfg &)> &settings,
                           const std::function<void(const QString &db)> &rows);

// What a run on a server of its own begins with: the server started
// (StartRunServer), a program folder for the program the run starts
// (UseRunHome) and competition 1 made on the server by `make`, given that
// folder and the server's address (its database's name, as
// MakeRunCompetition gives it). ready() is false, the reason said on
// stderr, when any of it failed.
class RunOnOwnServer
{
public:
    explicit RunOnOwnServer(const std::function<QString(const QString &home, const QString &address)> &make);
    bool ready() const { return m_server && !m_db.isEmpty(); }
    OwnTestServer &server() { return *m_server; }
    QString home() const { return m_home.path(); }
    const QString &db() const { return m_db; }

private:
    std::unique_ptr<OwnTestServer> m_server;
    QTemporaryDir m_home;
    QString m_db;
};

// Stops the server's processes of the sessions the program holds now (its
// sessions begun since it was started: not those the run left from making
// the competition; asked by a session of the run's own named runName) with
// SIGSTOP while each waits for its next statement: the server still takes
// new sessions. Returns them.
QList<pid_t> StopProgramBackends(const QString &address, const QDateTime &since, const char *runName);
// Lets them go on (SIGCONT).
void ContinueBackends(const QList<pid_t> &pids);

// ---- the program as a process of its own, driven by a run --------------------

// The workstation's settings in the program folder home: client/server on
// the server at address, competition 1 the last one used.
void WriteRunSettings(const QString &home, const QString &address, const QByteArray &user = "pendrix");

// The program started by the run keeps its files in home, its secrets in
// memory, and draws off screen unless told otherwise.
void UseRunHome(const QString &home);
// Asks the program to close ("close"), waits for its "closed" (its lines
// into lines) and its end; killed when it does not end.
void CloseRunProgram(QProcess &program, QList<QByteArray> &lines);
// A line on stdout, at once.
void SayLine(const QByteArray &line);
// The command the run wrote on the program's stdin (one read, trimmed);
// "close" once stdin has ended.
QByteArray ReadRunCommand();
// Writes a command line to the program.
void TellProgram(QProcess &program, const QByteArray &command);
// The program's line that begins with "ready", waiting for it up to ms
// (its lines into lines). When none came: says on stderr that the program
// did not `what` and what it said, kills it and returns "".
QByteArray ProgramReady(QProcess &program, int ms, QList<QByteArray> &lines, const char *what);

// The boxes of a program a run drives and nobody sits at: each is said on
// stdout ("box: " and its text); an answer given (answer()) is a button
// pressed at once. A box that waits for the data is said with its caption
// (and its buttons where sayButtons) and stands until they answer, or until
// the run presses one of its buttons (press).
class RunMessages : public ScriptedMessageService
{
public:
    explicit RunMessages(bool sayButtons);
    ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready) override;
    // Presses the button of the box that waits now; false when none stands
    // or it has no such button.
    bool press(ModalResult button);

private:
    bool m_sayButtons;
    const MessageBoxRequest *m_waiting = nullptr;
    std::optional<ModalResult> m_pressed;
};

// A line the process says, waiting for it up to ms; "" when none came.
QByteArray LineOf(QProcess &process, int ms);
// Its lines up to the one that begins with `until` (all into lines); ""
// when that never came within ms.
QByteArray LinesUntil(QProcess &process, const QByteArray &until, int ms, QList<QByteArray> &lines);
