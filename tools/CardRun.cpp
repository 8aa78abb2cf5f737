/*
 * Sets up and drives the card-readout runs: it builds a one-course competition on the database
 * server, makes runners' punches and puts their cards into the station simulator, and runs the
 * reader as a child process that reports "ready" once its station answers. It also starts a run's
 * own server and times a stop and restart of it, stops and resumes the server's session processes,
 * and builds a competition through the program's global configuration. For the program run as a
 * child, it exchanges line commands and answers message boxes. Several helpers change process-wide
 * state (the database server, environment variables, the global configuration), so a run sets
 * these before it opens tables.
 */
#include "tools/CardRun.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "devices/SIV3ReadDriv.h"
#include "finish/CardReadout.h"
#include "platform/Database.h"
#include "platform/MessageService.h"
#include "platform/SerialPort.h"
#include "platform/Table.h"
#include "testing/ServerSessions.h"
#include "testing/TestServer.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

void AppendRow(Table &table, const std::map<QString, QVariant> &values)
{
    // The row is only written by post(), after every field is set; the caller's transaction
    // decides when it is committed.
    table.append();
    for (const auto &[field, value] : values)
        table.setValue(field, value);
    table.post();
}

void MakeCardRunCompetition(const QString &folder, const CardRunCompetition &c)
{
    // Every competition table is created before the transaction starts, so the rows below only
    // ever go into existing tables.
    Database &d = Database::open(folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table bahnen(folder, "Bahnen"), teil(folder, "BahnTeil"), posten(folder, "BahnPosten"), kat(folder, "Kat"),
        teiln(folder, "Teiln");
    for (Table *t : {&bahnen, &teil, &posten, &kat, &teiln})
        t->open();
    AppendRow(bahnen, {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"StartZ11", 36000001}, {"StartTyp1", 1}});
    AppendRow(teil, {{"BahnNr", 1}, {"TbNr", 1}});
    int p = 0;
    for (int code : c.controls)
        AppendRow(posten, {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
    // Category numbers run from 1 to c.categories, and runner id gets 1 + id % categories: with 3
    // categories, runner 3 goes to K1 and runner 1 to K2. Every category uses course 1.
    for (int k = 1; k <= c.categories; ++k)
        AppendRow(kat, {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"KatLang", QString("Kategorie %1").arg(k)},
                        {"BahnNr1", 1}, {"StartTyp1", 1}});
    for (int id = 1; id <= c.runners; ++id)
        AppendRow(teiln, {{"IdNr", id}, {"StartNr", id}, {"Name", QString("Läufer %1").arg(id)},
                          {"KatNr", 1 + id % c.categories}, {"SIKartenNr1", c.cardOf(id)}, {"Start1", 600}});
    tx.commit();
}

std::vector<CardRunPunch> RunnerPunches(int id, const std::vector<int> &controls)
{
    std::vector<CardRunPunch> punches;
    // The time is seconds of the day: 10:01 plus 30 s per step of id % 50, plus 300 s per control.
    // For id 7 and controls {31, 32, 33}, the base is 36060 + 210 = 36270, and the punches are
    // 36570, 36870 and 37170.
    for (size_t k = 0; k < controls.size(); ++k)
        punches.push_back({controls[k], 36000 + 60 + (id % 50) * 30 + int(k + 1) * 300});
    return punches;
}

void InsertRunnerCard(SIStationSimulator &station, bool card5, qint32 card, const std::vector<CardRunPunch> &punches)
{
    if (card5) {
        std::vector<SIStationSimulator::Punch5> on12Hours;
        for (const CardRunPunch &p : punches)
            on12Hours.push_back({p.code, p.seconds % 43200});
        station.insertCard5(SIStationSimulator::card5Image(card, 0, -1, -1, -1, on12Hours));
    } else {
        std::vector<SIStationSimulator::Punch6> ofTheDay;
        for (const CardRunPunch &p : punches)
            ofTheDay.push_back({p.code, p.seconds, 0});
        station.insertCard6(card, SIStationSimulator::card6Blocks(card, 0, -1, -1, ofTheDay));
    }
}

TCardEntrySettings CardRunEntrySettings(const QString &logFile)
{
    TCardEntrySettings s;
    s.mode = TCardEntryMode::Silent;
    s.zeroTime = CardRunZeroTime;
    s.zeroDate = CardRunZeroDate;
    s.readSplitTimes = true;
    s.readFinishTime = true;
    s.logFile = logFile;
    return s;
}

int RunCardReader(const QString &folder, const QString &device, const QString &logFile, TCardQuestions *questions,
                  const std::function<void(TCardReadout &)> &more)
{
    LogMessageService quiet;
    MessageService::install(&quiet);
    TSIV3LeseTreiber driver;
    driver.ComPort->Settings.Device = device;
    driver.OwnerHandlesErrors = true;
    // Block set "6" has the station send block 0 and then only the punch blocks that the card
    // needs.
    driver.BlockSet = QStringLiteral("6");
    TCardEntry entry(folder, QString(), CardRunEntrySettings(logFile), questions);
    TCardReadout readout(driver, entry);
    // Each batch of cards that the driver announces goes straight into the readout, which enters
    // it through the card-entry service.
    QObject::connect(&driver, &TAESTreiber::WM_SIDATA, &readout, [&] { readout.ProcessReadCards(); });
    // A spoilt frame is a read error: the runner puts his card in again.
    QObject::connect(&driver, &TAESTreiber::WM_SIERROR, &driver, [&] {
        // Any other error means the station or port went away, so the station is probed again; the
        // "ready" line then appears once more.
        if (driver.LastError != TAESTreiber::ErrRead)
            driver.StartStation();
    });
    // "no station" says why: a lock file of another program names itself.
    QObject::connect(&driver, &TSIV3LeseTreiber::StationProbed, [&driver](bool found) {
        // The first line on stdout is what CardReaderProcess::start waits for, and only "ready"
        // counts as a start.
        if (found)
            std::printf("ready\n");
        else
            std::printf("no station: %s\n", qPrintable(driver.LastErrorText));
        std::fflush(stdout);
    });
    // The hook runs before the station is started, so its callbacks are in place before the first
    // card can arrive.
    if (more)
        more(readout);
    driver.StartStation();
    return QCoreApplication::exec();
}

CardReaderProcess::CardReaderProcess(QString program, QStringList args, QString device)
    : m_program(std::move(program)), m_args(std::move(args)), m_device(std::move(device))
{
}

CardReaderProcess::~CardReaderProcess()
{
    stop();
    if (m_lastPid <= 0)
        return;
    // A reader that was killed cannot remove its own serial-port lock. The lock file is removed
    // only when it names that last reader and its process is no longer running, so that the next
    // reader can open the device.
    const std::optional<SerialPortLock> lock = FindSerialPortLock(m_device);
    if (lock && lock->Pid == m_lastPid && !lock->Running)
        QFile::remove(lock->File);
}

bool CardReaderProcess::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(m_program, m_args);
    if (!m_process->waitForStarted(10000))
        return false;
    m_lastPid = m_process->processId();
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Output is read until a full line arrives, 20 s pass, or the reader exits, whichever comes
    // first.
    while (!out.contains('\n') && t.elapsed() < 20000 && m_process->state() == QProcess::Running)
        if (m_process->waitForReadyRead(200))
            out += m_process->readAllStandardOutput();
    // When no newline came, indexOf gives -1 and left() returns all the bytes that were read.
    m_firstLine = out.left(out.indexOf('\n'));
    if (m_firstLine.isEmpty())
        m_firstLine = "nothing within 20 s";
    return out.startsWith("ready");
}

void CardReaderProcess::kill()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10000);
    m_process.reset();
}

void CardReaderProcess::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Terminate first, so the reader can close its port; it is killed only after 10 s without an
    // exit. What it printed is collected only here, so output() is complete only after stop().
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_output += m_process->readAllStandardOutput();
}

bool CardStoredWhole(Table &siTeiln, Table &teilnZeit, Table &teiln, int id, qint32 card,
                     const std::vector<int> &controls)
{
    // Each locate positions its table before that table's fields are read, and && stops at the
    // first miss. The punches check only the last control: with controls {31, 32, 33}, CodeNr3
    // must be 33. controls must not be empty.
    return siTeiln.locate("IdNr", id) && siTeiln.fieldByName("SIKartenNr").asInteger() == card
           && teilnZeit.locate("TeilnIdNr", id)
           && teilnZeit.fieldByName(QString("CodeNr%1").arg(controls.size())).asInteger() == controls.back()
           && teiln.locate("IdNr", id) && teiln.fieldByName("SIKartenNr1").asInteger() == card
           && teiln.fieldByName("Ziel1").asInteger() < WKZeitNone;
}

std::unique_ptr<OwnTestServer> StartRunServer()
{
    auto server = std::make_unique<OwnTestServer>();
    QString why;
    if (!server->ready(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return nullptr;
    }
    return server;
}

void UseRunServer(const QString &address)
{
    // The user and the database are both "pendrix"; the setting holds for every Database opened
    // afterwards in this process.
    ServerSettings s = ServerSettings::fromServerName(address, QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
}

bool RunServerOutage::Halt(bool immediate)
{
    haltBegan = m_clock.elapsed();
    const bool halted = m_server.halt(immediate);
    haltDone = m_clock.elapsed();
    // ok stays false once either the halt or the resume has failed.
    ok = ok && halted;
    return halted;
}

bool RunServerOutage::Resume(int seconds)
{
    // The wait counts from the start of the halt, not its end: with 10 s and a halt taking 3 s,
    // the resume begins about 7 s after the server is down.
    while (m_clock.elapsed() < haltBegan + qint64(seconds) * 1000)
        QThread::msleep(20);
    resumeBegan = m_clock.elapsed();
    const bool resumed = m_server.resume();
    resumeDone = m_clock.elapsed();
    ok = ok && resumed;
    return resumed;
}

void WriteRunSettings(const QString &home, const QString &address, const QByteArray &user)
{
    QFile ini(QDir(home).filePath(QStringLiteral("Pendrix.ini")));
    ini.open(QIODevice::WriteOnly);
    // The file uses CRLF line endings and points the program at the given server as a remote
    // client-server, with its data directory in home/server.
    ini.write("[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\nServername=" + address.toUtf8()
              + "\r\nServerUser=" + user + "\r\nDir=" + QDir(home).filePath(QStringLiteral("server")).toUtf8() + "\r\n");
}

QByteArray LineOf(QProcess &process, int ms)
{
    QElapsedTimer t;
    t.start();
    // A timeout, an exited process and a blank line all give an empty result here.
    while (!process.canReadLine() && t.elapsed() < ms && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

QByteArray LinesUntil(QProcess &process, const QByteArray &until, int ms, QList<QByteArray> &lines)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QByteArray line = LineOf(process, int(ms - t.elapsed()));
        // The wait ends early once the process has exited and has no full line left to read.
        if (line.isEmpty() && process.state() == QProcess::NotRunning && !process.canReadLine())
            return {};
        // Blank lines are skipped and not collected.
        if (line.isEmpty())
            continue;
        lines << line;
        if (line.startsWith(until))
            return line;
    }
    return {};
}

RunOnOwnServer::RunOnOwnServer(const std::function<QString(const QString &home, const QString &address)> &make)
    : m_server(StartRunServer())
{
    // With no server, m_server stays null and no competition is made; the caller has to check it.
    if (!m_server)
        return;
    UseRunHome(home());
    m_db = make(home(), m_server->address());
    if (m_db.isEmpty())
        std::fprintf(stderr, "the competition could not be made\n");
}

QList<pid_t> StopProgramBackends(const QString &address, const QDateTime &since, const char *runName)
{
    // Each stopped while it waits for the program's next statement (tried
    // again for up to five seconds): one stopped inside a statement may hold
    // what the server needs to start a new session, and the server would
    // seem silent to the program, not busy.
    for (int tries = 0;; ++tries) {
        const QList<pid_t> pids = ProgramSessionProcesses(address, runName, since);
        for (pid_t pid : pids)
            ::kill(pid, SIGSTOP);
        // After 250 tries the processes are returned still stopped, even if they are busy. Every
        // pid returned is left stopped until it is passed to ContinueBackends.
        if (pids.isEmpty() || tries >= 250 || SessionProcessesIdle(address, runName, pids))
            return pids;
        ContinueBackends(pids);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ContinueBackends(const QList<pid_t> &pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGCONT);
}

QString MakeRunCompetition(const QString &home, const QString &address,
                           const std::function<void(TPXWKCfg &)> &settings,
                           const std::function<void(const QString &db)> &rows)
{
    auto app = std::make_unique<TPXAppCfg>();
    app->IsRemote = true;
    app->IsClientServer = true;
    app->Servername = address;
    app->ServerUser = QStringLiteral("pendrix");
    app->Dir = QDir(home).filePath(QStringLiteral("server"));
    QDir(home).mkpath(QStringLiteral("server"));
    SetAppCfg(std::move(app));
    SetWKCfg(std::make_unique<TPXWKCfg>());
    // WKDaten is built from the AppCfg and WKCfg set just above, and it is freed before them
    // below.
    SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    TPXWKCfg cfg;
    cfg.WKNr = 1;
    settings(cfg);
    QString db;
    // CreateWK returns 0 on success; on failure db stays empty, rows is not called, and the empty
    // name tells the caller.
    if (WKDaten().CreateWK(cfg) == 0) {
        db = WKDaten().WKDatabaseOf(1);
        rows(db);
        Database::closeAll(db);
    }
    FreeWKDaten();
    FreeWKCfg();
    FreeAppCfg();
    // The globals and the server setting are cleared, so later code in this process starts without
    // this competition's configuration.
    Database::setServer({});
    return db;
}

void UseRunHome(const QString &home)
{
    qputenv("PENDRIX_HOME", home.toUtf8());
    qputenv("PENDRIX_SECRET_STORE", "memory");
    // A platform that the caller has already set is kept; only an unset one becomes offscreen.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void CloseRunProgram(QProcess &program, QList<QByteArray> &lines)
{
    program.write("close\n");
    program.waitForBytesWritten();
    // The program is expected to answer "close" with a line starting "closed". After up to 60 s
    // for that line and 60 s for the exit, it is killed.
    LinesUntil(program, "closed", 60000, lines);
    program.waitForFinished(60000);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
}

void SayLine(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    // The flush makes each line reach a parent that reads through a pipe at once, not when the
    // buffer fills.
    std::fflush(stdout);
}

QByteArray ReadRunCommand()
{
    char line[64] = {};
    const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
    // End of input, or a read error, reads as "close", so the run ends when the parent closes its
    // pipe.
    return n > 0 ? QByteArray(line, int(n)).trimmed() : QByteArray("close");
}

void TellProgram(QProcess &program, const QByteArray &command)
{
    program.write(command + "\n");
    program.waitForBytesWritten();
}

QByteArray ProgramReady(QProcess &program, int ms, QList<QByteArray> &lines, const char *what)
{
    const QByteArray ready = LinesUntil(program, "ready", ms, lines);
    if (ready.isEmpty()) {
        std::fprintf(stderr, "the program did not %s: %s\n", what, lines.join(" | ").constData());
        // A program that never became ready is killed, so the caller only has to check for an
        // empty result.
        program.kill();
        program.waitForFinished();
    }
    return ready;
}

RunMessages::RunMessages(bool sayButtons) : m_sayButtons(sayButtons)
{
    onShow = [](const MessageBoxRequest &r) { SayLine("box: " + r.text.simplified().toUtf8()); };
    onUnscripted = [](const MessageBoxRequest &) {};
}

ModalResult RunMessages::waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready)
{
    // While scripted answers remain, the scripted service answers the box. Only boxes without a
    // script are said and wait for press().
    if (!answers.isEmpty())
        return ScriptedMessageService::waitForReady(request, ready);
    shown.append(request);
    QByteArray said = "box: " + request.caption.toUtf8() + ": " + request.text.simplified().toUtf8();
    if (m_sayButtons)
        said += " [buttons: " + request.buttonTexts.join(QStringLiteral(", ")).toUtf8() + "]";
    SayLine(said);
    // m_waiting points to the request only during the wait, so press() is refused at any other
    // time.
    m_waiting = &request;
    m_pressed.reset();
    const bool came = QTest::qWaitFor([&] { return ready() || m_pressed.has_value(); }, WaitLimitMs);
    m_waiting = nullptr;
    if (m_pressed)
        return *std::exchange(m_pressed, std::nullopt);
    SayLine(came ? "box closed by itself" : "box still standing after the wait limit");
    // A box that closed by itself gives None. One still standing after WaitLimitMs counts as
    // answered with its focused button.
    return came ? ModalResult::None : request.focused;
}

bool RunMessages::press(ModalResult button)
{
    // Only a button that the waiting box offers is accepted; the waiting loop returns it and
    // clears it.
    if (!m_waiting || !m_waiting->buttons.contains(button))
        return false;
    m_pressed = button;
    return true;
}
