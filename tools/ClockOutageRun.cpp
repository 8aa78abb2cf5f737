// PC-clock presses while the database server is away, then the program gone
// before it is back: a server of this run's own (testing/pg-server.sh) with a
// competition of N runners; the program (its own start-up, its PC-clock
// finish window "Zeitnahme", offscreen) runs as a process of its own that
// this run drives. Once its window is open the server is stopped; the
// process takes N presses about --interval-ms apart, each with the runner's
// start number typed before it, and notes the moment of each key. Then,
// with the server still away, the window is closed and the program ended
// (--close, the close question answered "Ja"), or the process is killed with
// SIGKILL (--kill). The server is started again --outage-seconds after it
// was stopped, and the program is started again, as the operator starts it:
// it must store what the window kept without being told.
//
// With --windows 2 the program opens "Zeitnahme" twice (two timing points)
// and the presses go to its two windows in turn; the second window is
// closed (the question answered "Ja") while the server is still away,
// before the program ends. With --copies 2 two copies of the program run on
// the one program folder (each with its runtime folder, as two logins), each
// taking its share of the presses; the first copy is killed (SIGKILL), the
// last one ends as --close or --kill say. One start of the program
// afterwards must store what every window and copy kept.
//
// Afterwards the run reads the journal (FinishLog) on the server: each
// press's runner must be there once, with the moment of the key (the
// record's read time within 100 ms of it, its time the key's time of day in
// tenths, or its whole second in a format without tenths).
// Prints "presses: N, in the journal once: N, twice or more: 0, missing: 0,
// time differs: 0"; exit code 1 when a press is not there exactly once with
// its time.
//
// With --start-while-away the program is started again while the server is
// still away (a restart after a crash or a power cut during the outage): it
// must say so, wait for the server without changing its settings (the INI
// file as it was, server mode and the last competition), and store what the
// windows kept once the server answers, without a further start; the server
// comes back --outage-seconds after the new start.
//
// With --silence-seconds S the server is not stopped: its network goes
// silent (a proxy between the program and the server passes nothing, refuses
// nothing) for S seconds while the program runs, its windows taking the
// presses (--windows 0: the main window alone, no presses). The program
// notes the longest stretch in which its window's thread did not answer (a
// timer of 20 ms that did not come), the longest press and when it said the
// server is away; once the network answers again it stores what waits by
// itself. Exit code 1 when a press is not there once, the window's thread
// did not answer for longer than --longest-ms (1000 unless told) or the
// program did not say the server is away while it was silent.
//
// With --stall-seconds S the network answers, but the server's processes
// behind the program's sessions are stopped (SIGSTOP) for S seconds, while
// the server still takes new sessions: a server that is busy, not silent.
// The same figures are printed and the same marks apply, but for "away"
// (the server answers): the window must not wait for it.
//
// With --open-at-seconds K (and --stall-seconds or --silence-seconds)
// another "Zeitnahme" window is asked for K seconds into the outage; the run
// prints how long the opening took, the boxes it showed and when. The
// window's longest stretch without an answer includes that opening. With
// --program-binary PATH the program's side is that build of this tool (the
// same run against another state of the program).
//
// With --end-at-seconds K (and --stall-seconds S) the program is told to end
// K seconds into the stall (its windows closed, the question answered "Ja"),
// its periodic looks out on the stopped processes; the run prints how long
// it took to be gone. Exit code 1 when it was not gone within 10 s.
//
// With --live speaker|prewarn (and --stall-seconds or --silence-seconds) the
// program opens that live list window instead of the PC-clock window, a pass
// every half second, and takes no presses; as the outage begins, another
// session of the run writes what the list must show once the server answers
// again (runner 1 finished, or his time at the finish). The same figures are
// printed; exit code 1 also when the list does not show the change.
//
// With --refuse-seconds S the server stays, but the password of the
// program's login role changes on it and it restarts while the PC-clock
// window is open: the window takes the presses and another window is asked
// for meanwhile. The run prints the refused logins in the server's log over
// S seconds, the boxes and the lines the program shows; then the password is
// mended on the server, and after 5 quiet seconds "Wiederholen" is pressed
// (on the box that waits, else in the main window's status line). Exit
// code 1 when a press is not in the journal once with its time.
//
// Usage: clock_outage_run --close|--kill [--start-while-away] [--presses N] [--outage-seconds S]
//                         [--interval-ms MS] [--windows 1|2] [--copies 1|2]
//        clock_outage_run --silence-seconds S|--stall-seconds S [--presses N] [--interval-ms MS]
//                         [--windows 0|1|2] [--longest-ms MS] [--open-at-seconds K]
//                         [--program-binary PATH] [--live speaker|prewarn] [--end-at-seconds K]
//        clock_outage_run --refuse-seconds S [--presses N] [--interval-ms MS]
#include "app/ProgramWindows.h"
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "finish/FinishJournal.h"
#include "finish/LiveList.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielSpeaker.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "shell/PXMainForm.h"
#include "shell/Startup.h"
#include "testing/SilentServerProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "tools/CardRun.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

TPXZielFinishPCForm *finishWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TPXZielFinishPCForm *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// A file's bytes, as a short digest.
QByteArray iniDigestOf(const QString &path)
{
    QFile ini(path);
    if (!ini.open(QIODevice::ReadOnly))
        return "none";
    return QCryptographicHash::hash(ini.readAll(), QCryptographicHash::Sha1).toHex().left(12);
}

// The program INI file's.
QByteArray iniDigest() { return iniDigestOf(AppIniName()); }

// Notes the moment of the key of a program's line "press <nr> <ms since
// 1970>"; false for any other line.
bool notePress(const QByteArray &line, std::map<int, qint64> &keyAt)
{
    if (!line.startsWith("press "))
        return false;
    const QList<QByteArray> f = line.split(' ');
    keyAt[f.value(1).toInt()] = f.value(2).toLongLong();
    return true;
}

// ---- the program that takes the presses ----------------------------------

// The turns of the window's thread: the longest time between two of them.
struct Heartbeat
{
    static constexpr int IntervalMs = 20;
    QElapsedTimer since; // from "go"
    QElapsedTimer last;
    qint64 longestMs = 0;
    qint64 longestPressMs = 0;
    qint64 awayAfterMs = -1; // when the program said the server is away, from "go"
    void start()
    {
        since.start();
        last.start();
        longestMs = 0;
    }
    void beat()
    {
        if (!last.isValid())
            return;
        longestMs = std::max(longestMs, last.restart());
    }
    QByteArray said() const
    {
        return "longest stretch without an answer " + QByteArray::number(longestMs) + " ms, longest press "
               + QByteArray::number(longestPressMs) + " ms, away said after "
               + (awayAfterMs < 0 ? QByteArray("-") : QByteArray::number(awayAfterMs) + " ms");
    }
};

// Opens "Zeitnahme" (windows times), says "ready <the zero time>", and on
// "go" (a line on stdin) takes the presses for the start numbers first..,
// in turn in its windows, saying "press <nr> <ms since 1970>" at each key
// and "pressed <waiting>" after the last; on "close-one" closes its last
// window ("closed one <waiting>"); on "settle" waits until its windows keep
// nothing ("settled 0 waiting"), a minute at most; on "close" closes the windows and ends.
// With `live` ("speaker" or "prewarn") it opens that live list window
// instead and takes no presses; "settle" then waits until the list shows
// what the run changed meanwhile (the speaker a place, the pre-warning a row).
int runPresses(int presses, int intervalMs, int windows, int first, const QString &live = {})
{
    // The close question is answered "Ja".
    RunMessages messages(true);
    MessageService::setDefault(&messages);
    return RunProgram([&] {
        std::unique_ptr<QWidget> window = CreateProgramMainForm();
        auto *main = static_cast<TPXMainForm *>(window.get());
        QTimer::singleShot(0, main, [&, main] {
            auto forms = std::make_shared<QList<QPointer<TPXZielFinishPCForm>>>();
            QPointer<TLiveListGrid> liveList;
            if (!live.isEmpty()) {
                (live == QLatin1String("prewarn") ? main->miZielPrewarn : main->miZielSpeaker)->trigger();
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *f = qobject_cast<TLiveListForm *>(top); f && f->isVisible())
                        liveList = f->findChild<TLiveListGrid *>(QStringLiteral("RunningDBGrid"));
                if (!liveList) {
                    SayLine("no window");
                    main->close();
                    return;
                }
            }
            for (int w = 0; w < windows; ++w) {
                main->miZielZeitnahme->trigger();
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *f = qobject_cast<TPXZielFinishPCForm *>(top); f && f->isVisible() && !forms->contains(f))
                        forms->append(f);
            }
            if (forms->size() != windows) {
                SayLine("no window");
                main->close();
                return;
            }
            // How long the window's thread did not answer: a timer that
            // should come every HeartbeatMs notes the longest gap between
            // two of its turns, from "go" on; and when the program said the
            // server is away.
            auto heartbeat = std::make_shared<Heartbeat>();
            auto *beat = new QTimer(main);
            QObject::connect(beat, &QTimer::timeout, main, [heartbeat] { heartbeat->beat(); });
            beat->start(Heartbeat::IntervalMs);
            QObject::connect(&ServerStatus::instance(), &ServerStatus::reachableChanged, main,
                             [heartbeat](bool reachable) {
                                 if (!reachable && heartbeat->awayAfterMs < 0 && heartbeat->since.isValid())
                                     heartbeat->awayAfterMs = heartbeat->since.elapsed();
                             });
            const auto waiting = [forms] {
                int count = 0;
                for (const auto &f : *forms)
                    if (f)
                        count += f->WaitingCount();
                return count;
            };
            SayLine("ready " + QByteArray::number(WKCfg().StZT[1]));
            auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, main);
            QObject::connect(input, &QSocketNotifier::activated, main, [&, main, forms, input, waiting, heartbeat, liveList] {
                const QByteArray command = ReadRunCommand();
                if (command == "settle" && !live.isEmpty()) {
                    // The stretch up to this command counts: the window's
                    // thread may have come back from the server just now.
                    heartbeat->beat();
                    // Until the list shows the change made while the server stood.
                    const auto shows = [&] {
                        if (!liveList)
                            return false;
                        TLiveListModel *m = liveList->listModel();
                        if (live == QLatin1String("prewarn"))
                            return m->rowCount() > 0;
                        for (int r = 0; r < m->rowCount(); ++r)
                            if (m->data(m->index(r, TPXZielSpeakerForm::ColPl), Qt::DisplayRole).toString() == "1")
                                return true;
                        return false;
                    };
                    QElapsedTimer shown;
                    shown.start();
                    const bool came = QTest::qWaitFor(shows, 60000);
                    SayLine(QByteArray("settled 0 waiting; ") + (came ? "the change shown after " : "the change NOT shown in ")
                        + QByteArray::number(shown.elapsed()) + " ms; " + heartbeat->said());
                    return;
                }
                if (command == "settle") {
                    // Until what its windows keep is stored (the server is back).
                    (void)QTest::qWaitFor([&] { return waiting() == 0; }, 60000);
                    SayLine("settled " + QByteArray::number(waiting()) + " waiting; " + heartbeat->said());
                    return;
                }
                if (command == "close-one") {
                    messages.answer(ModalResult::Yes);
                    forms->last()->close();
                    delete forms->last().data();
                    SayLine("closed one " + QByteArray::number(waiting()));
                    return;
                }
                if (command == "open") {
                    // Another window asked for (its box, when it cannot
                    // open, waits in a turn of its own).
                    QTimer::singleShot(0, main, [main] {
                        const int before = int(QApplication::topLevelWidgets().size());
                        QElapsedTimer took;
                        took.start();
                        main->miZielZeitnahme->trigger();
                        SayLine("open done after " + QByteArray::number(took.elapsed()) + " ms, windows before "
                            + QByteArray::number(before) + " after "
                            + QByteArray::number(QApplication::topLevelWidgets().size()));
                    });
                    return;
                }
                if (command == "retry") {
                    // "Wiederholen": on the box that waits, else in the main window.
                    if (messages.press(ModalResult::Retry)) {
                        SayLine("pressed Wiederholen on the box");
                    } else if (auto *button = main->findChild<QAbstractButton *>(QStringLiteral("btn_ServerRetry"));
                               button && button->isVisible()) {
                        button->click();
                        SayLine("pressed Wiederholen in the status line");
                    } else {
                        SayLine("no Wiederholen to press");
                    }
                    return;
                }
                if (command == "status") {
                    auto *label = main->findChild<QLabel *>(QStringLiteral("lbl_Server"));
                    QByteArray line = "status: main window: " + (label ? label->text().toUtf8() : QByteArray("-"));
                    if (label && !label->toolTip().isEmpty())
                        line += " (" + label->toolTip().simplified().toUtf8() + ")";
                    if (!forms->isEmpty() && forms->first())
                        line += " | finish window: " + forms->first()->StatusText(1).simplified().toUtf8();
                    SayLine(line);
                    return;
                }
                if (command == "close") {
                    input->setEnabled(false);
                    for (const auto &f : *forms)
                        if (f) {
                            messages.answer(ModalResult::Yes);
                            f->close();
                        }
                    SayLine("closed");
                    main->close();
                    return;
                }
                if (command != "go")
                    return;
                heartbeat->start();
                SayLine("going");
                if (forms->isEmpty())
                    return; // the main window alone
                auto *timer = new QTimer(main);
                auto k = std::make_shared<int>(0);
                QObject::connect(timer, &QTimer::timeout, main, [=, &presses] {
                    TPXZielFinishPCForm *form = forms->value(*k % forms->size());
                    const int nr = first + *k;
                    ++*k;
                    auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
                    startNr->setText(QString::number(nr));
                    const qint64 at = ClockNow().toMSecsSinceEpoch();
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                    QElapsedTimer handled;
                    handled.start();
                    QApplication::sendEvent(startNr, &key);
                    heartbeat->longestPressMs = std::max(heartbeat->longestPressMs, handled.elapsed());
                    SayLine("press " + QByteArray::number(nr) + ' ' + QByteArray::number(at));
                    if (*k == presses) {
                        timer->stop();
                        SayLine("pressed " + QByteArray::number(waiting()));
                    }
                });
                timer->start(intervalMs);
            });
        });
        return window;
    });
}

// ---- the program started again ---------------------------------------------

// Starts the program and waits until the finish window it opens by itself
// keeps nothing waiting; says "stored <status bar text>" (or "no window"),
// closes it and ends.
int runAgain()
{
    // The close question is answered "Ja".
    RunMessages messages(true);
    MessageService::setDefault(&messages);
    return RunProgram([&] {
        // The settings as the start left them, before the main window.
        SayLine("settings " + iniDigest());
        std::unique_ptr<QWidget> window = CreateProgramMainForm();
        auto *main = static_cast<TPXMainForm *>(window.get());
        QTimer::singleShot(0, main, [&, main] {
            TPXZielFinishPCForm *form = nullptr;
            if (!QTest::qWaitFor([&] { return (form = finishWindow()) != nullptr; }, 30000)) {
                SayLine("no window");
            } else {
                const bool none = QTest::qWaitFor([&] { return form->WaitingCount() == 0; }, 60000);
                SayLine(QByteArray(none ? "stored " : "still waiting: ") + QByteArray::number(form->WaitingCount()) + " waiting; status: "
                    + form->StatusText(1).toUtf8());
                messages.answer(ModalResult::Yes);
                form->close();
            }
            main->close();
        });
        return window;
    });
}

// ---- the run ---------------------------------------------------------------

struct Options
{
    bool kill = false;
    bool startWhileAway = false;
    int presses = 20;
    int outageSeconds = 20;
    int intervalMs = 500;
    int windows = 1;
    int copies = 1;
    int silenceSeconds = 0; // the server's network silent instead of the server stopped
    int refuseSeconds = 0;  // the server refuses the login instead
    int stallSeconds = 0;   // the server's processes of the program's sessions stopped instead
    int longestMs = 1000;   // the pass mark of the window's longest stretch without an answer
    int openAtSeconds = -1; // another "Zeitnahme" window asked for this long into the outage
    QString programBinary;  // the program's side run by another build of this tool (a comparison)
    QString live;           // "speaker" or "prewarn": that live list window instead of the PC-clock window
    int endAtSeconds = -1;  // the program told to end this long into a stall
};

// Competition 1 on the server: one course with the finish (code 100), the
// runners 1..N with their start. Returns its database name.
QString makeCompetition(const QString &home, const QString &address, int runners)
{
    return MakeRunCompetition(
        home, address, [](TPXWKCfg &cfg) { cfg.Name = QStringLiteral("Uhrlauf"); },
        [runners](const QString &db) {
            AddRow(db, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
            AddRow(db, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
            AddRow(db, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}});
            AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
            for (int nr = 1; nr <= runners; ++nr)
                AddRow(db, "Teiln", {{"IdNr", nr}, {"KatNr", 1}, {"StartNr", nr}, {"Start1", 600}});
        });
}

// One copy of the program taking presses.
struct Copy
{
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTemporaryDir> runtime; // its runtime folder: the single-copy guard is per runtime folder
    QByteArray pressed, closedOne, ending, question;
};

int run(const Options &o, const QString &self)
{
    RunOnOwnServer own(
        [&](const QString &home, const QString &address) { return makeCompetition(home, address, o.presses); });
    if (!own.ready())
        return 2;
    OwnTestServer &server = own.server();
    const QString &db = own.db();
    WriteRunSettings(own.home(), server.address());

    // The copies, each with its share of the runners.
    std::vector<Copy> copies(size_t(o.copies));
    int first = 1;
    for (int c = 0; c < o.copies; ++c) {
        Copy &copy = copies[size_t(c)];
        const int share = o.presses / o.copies + (c < o.presses % o.copies ? 1 : 0);
        copy.runtime = std::make_unique<QTemporaryDir>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), copy.runtime->path());
        copy.process = std::make_unique<QProcess>();
        copy.process->setProcessEnvironment(env);
        copy.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.process->start(self, {"--program", QString::number(share), QString::number(o.intervalMs),
                                   QString::number(o.windows), QString::number(first)});
        first += share;
    }
    TWKZeit zero = 0;
    for (Copy &copy : copies) {
        QList<QByteArray> said;
        const QByteArray ready = ProgramReady(*copy.process, 60000, said, "open its finish windows");
        if (ready.isEmpty()) {
            for (Copy &c : copies) {
                c.process->kill();
                c.process->waitForFinished();
            }
            return 2;
        }
        zero = ready.mid(6).toInt();
    }
    QElapsedTimer clock;
    clock.start();
    RunServerOutage outage(server, clock);
    if (!outage.Halt(false)) {
        std::fprintf(stderr, "the server could not be stopped\n");
        return 2;
    }
    const qint64 halted = clock.elapsed();
    for (Copy &copy : copies)
        TellProgram(*copy.process, "go");
    std::map<int, qint64> keyAt; // start number -> the moment of its key
    for (Copy &copy : copies) {
        QList<QByteArray> said;
        copy.pressed = LinesUntil(*copy.process, "pressed", 60000 + o.presses * o.intervalMs, said);
        for (const QByteArray &line : said)
            notePress(line, keyAt);
    }
    const qint64 pressesDone = clock.elapsed();
    // One window of each copy closed while the server is still away.
    if (o.windows > 1)
        for (Copy &copy : copies) {
            TellProgram(*copy.process, "close-one");
            QList<QByteArray> said;
            copy.closedOne = LinesUntil(*copy.process, "closed one", 60000, said);
            for (const QByteArray &line : said)
                if (line.startsWith("box: "))
                    copy.question += line.mid(5) + ' ';
        }
    // The first of two copies is killed while the server is away.
    const auto end = [&](Copy &copy, bool kill) {
        QProcess &process = *copy.process;
        if (kill) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(30000);
            copy.ending += "killed (SIGKILL)";
        } else {
            TellProgram(process, "close");
            QList<QByteArray> closing;
            LinesUntil(process, "closed", 60000, closing);
            process.waitForFinished(60000);
            for (const QByteArray &line : closing)
                if (line.startsWith("box: "))
                    copy.question += line.mid(5) + ' ';
            copy.ending += "window closed, program ended (exit " + QByteArray::number(process.exitCode()) + ")";
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    };
    for (size_t c = 0; c + 1 < copies.size(); ++c)
        end(copies[c], true);
    const qint64 ended = clock.elapsed();
    const QString iniPath = QDir(own.home()).filePath(QStringLiteral("Pendrix.ini"));
    QByteArray iniBefore;
    QProcess again;
    QList<QByteArray> againSaid;
    qint64 resumed = -1, startedAgain = -1, lastEnded = -1;
    QByteArray awayBox;
    const auto startAgain = [&] {
        iniBefore = iniDigestOf(iniPath);
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start(self, {"--again"});
        startedAgain = clock.elapsed();
    };
    Copy &last = copies.back();
    if (o.startWhileAway) {
        // The last copy ends too while the server is away, and the program
        // is started again at once: its start says so and waits.
        end(last, o.kill);
        lastEnded = clock.elapsed();
        startAgain();
        awayBox = LinesUntil(again, "box: ", 60000, againSaid).mid(5);
        while (clock.elapsed() < startedAgain + qint64(o.outageSeconds) * 1000)
            QThread::msleep(20);
        if (!outage.Resume(0)) {
            std::fprintf(stderr, "the server could not be started again\n");
            return 2;
        }
        resumed = clock.elapsed();
    } else {
        if (!outage.Resume(o.outageSeconds)) {
            std::fprintf(stderr, "the server could not be started again\n");
            return 2;
        }
        resumed = clock.elapsed();
        // The last copy lives on: its window stores what it keeps itself, the
        // kept items of the window closed and of the copy killed stay where
        // they are. Then it ends as asked.
        TellProgram(*last.process, "settle");
        QList<QByteArray> settling;
        const QByteArray settled = LinesUntil(*last.process, "settled", 90000, settling);
        last.ending = (settled.isEmpty() ? QByteArray("no answer") : settled) + " after the server was back; ";
        end(last, o.kill);
        lastEnded = clock.elapsed();
        startAgain();
    }
    const QByteArray stored = LinesUntil(again, "stored", 120000, againSaid);
    again.waitForFinished(60000);
    if (again.state() != QProcess::NotRunning) {
        again.kill();
        again.waitForFinished();
    }

    // The settings: as they were when the program started again, and still
    // naming the server and the competition after it ended.
    QByteArray iniAtStart;
    for (const QByteArray &line : againSaid)
        if (line.startsWith("settings "))
            iniAtStart = line.mid(9);
    const IniFile iniAfter(iniPath);
    const bool iniKept = iniAtStart == iniBefore && iniAfter.ReadBool(QStringLiteral("Remote"), QStringLiteral("IsRemote"), false)
                         && iniAfter.ReadBool(QStringLiteral("Remote"), QStringLiteral("IsClientServer"), false)
                         && iniAfter.ReadString(QStringLiteral("Remote"), QStringLiteral("Servername"), QString()) == server.address()
                         && iniAfter.ReadInteger(QStringLiteral("General"), QStringLiteral("WKI"), 0) == 1;

    // The journal on the server.
    UseRunServer(server.address());
    std::map<int, QList<TFinishRecord>> recordsOf;
    int others = 0;
    try {
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next()) {
            const TFinishRecord r = TFinishJournal::RecordOf(log);
            if (keyAt.count(r.startNr))
                recordsOf[r.startNr] << r;
            else
                ++others;
        }
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "the journal could not be read: %s\n", qPrintable(e.message()));
        return 2;
    }
    int once = 0, twice = 0, missing = 0, differs = 0;
    qint64 worstMs = 0;
    for (int nr = 1; nr <= o.presses; ++nr) {
        const QList<TFinishRecord> records = recordsOf.count(nr) ? recordsOf[nr] : QList<TFinishRecord>();
        once += records.size() == 1;
        twice += records.size() > 1;
        missing += records.isEmpty();
        if (!keyAt.count(nr))
            continue;
        const QDateTime key = QDateTime::fromMSecsSinceEpoch(keyAt[nr]);
        // In tenths, or in whole seconds in a format without tenths.
        const TWKZeit tenths = DateTimeToWKZeit(zero, MMMSSZ, key.time());
        const TWKZeit seconds = DateTimeToWKZeit(zero, MMMSS, key.time());
        bool wrong = false;
        for (const TFinishRecord &r : records) {
            const qint64 off = r.readTime.isValid() ? std::abs(r.readTime.toMSecsSinceEpoch() - keyAt[nr]) : -1;
            worstMs = std::max(worstMs, off);
            const bool sameTime = r.zeit == tenths || r.zeit == seconds;
            wrong = wrong || off < 0 || off > 100 || !sameTime;
        }
        differs += wrong;
    }
    std::printf("clock_outage_run --%s%s, %d window(s) in each of %d copy(ies) of the program on one program "
                "folder: server stopped (in %.1f s) once the windows were open; presses until %.1f s; %s at %.1f s; "
                "the last copy ended at %.1f s; started again at %.1f s; server back at %.1f s; the program started "
                "again: %s\n",
                o.kill ? "kill" : "close", o.startWhileAway ? " --start-while-away" : "", o.windows, o.copies,
                halted / 1000.0, pressesDone / 1000.0, o.copies > 1 ? "the first copy killed" : "nothing ended",
                ended / 1000.0, lastEnded / 1000.0, startedAgain / 1000.0, resumed / 1000.0,
                stored.isEmpty() ? againSaid.join(" | ").constData() : stored.constData());
    if (o.startWhileAway)
        std::printf("its start while the server was away said: %s\n", awayBox.isEmpty() ? "nothing" : awayBox.constData());
    std::printf("settings file before the start %s, at the main window %s; after the run server mode, server and "
                "competition 1 %s: %s\n",
                iniBefore.constData(), iniAtStart.isEmpty() ? "-" : iniAtStart.constData(),
                iniKept ? "kept" : "NOT kept", iniKept ? "unchanged" : "CHANGED");
    for (size_t c = 0; c < copies.size(); ++c) {
        const Copy &copy = copies[c];
        std::printf("copy %d said after its last press: %s; %s%s; %s\n", int(c + 1), copy.pressed.constData(),
                    copy.closedOne.isEmpty() ? "" : "after one window's close: ",
                    copy.closedOne.isEmpty() ? "" : copy.closedOne.constData(), copy.ending.constData());
        if (!copy.question.isEmpty())
            std::printf("  its close questions: %s\n", copy.question.trimmed().constData());
    }
    std::printf("presses: %d, in the journal once: %d, twice or more: %d, missing: %d, time differs: %d\n",
                o.presses, once, twice, missing, differs);
    std::printf("largest distance of a record's read time from its key: %lld ms; records of no press: %d\n",
                static_cast<long long>(worstMs), others);
    Database::closeAll(db);
    return once == o.presses && twice == 0 && missing == 0 && differs == 0 && int(keyAt.size()) == o.presses && iniKept
               ? 0
               : 1;
}

// The server's network goes silent (SilentServerProxy between the program
// and the server) while the program runs: its windows take the presses
// meanwhile; then it answers again, and the program stores what waits by
// itself. Prints how long the window's thread did not answer.
// How often each of the presses 1..presses is in the journal, and how many
// of those with a key noted have another time than their key's.
struct JournalCount
{
    bool read = false;
    int once = 0, twice = 0, missing = 0, differs = 0;
};

JournalCount countJournal(const QString &db, TWKZeit zero, const std::map<int, qint64> &keyAt, int presses)
{
    JournalCount c;
    std::map<int, int> timesOf;
    try {
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next()) {
            const TFinishRecord r = TFinishJournal::RecordOf(log);
            ++timesOf[r.startNr];
            const auto at = keyAt.find(r.startNr);
            if (at == keyAt.end())
                continue;
            const QTime key = QDateTime::fromMSecsSinceEpoch(at->second).time();
            if (r.zeit != DateTimeToWKZeit(zero, MMMSSZ, key) && r.zeit != DateTimeToWKZeit(zero, MMMSS, key))
                ++c.differs;
        }
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "the journal could not be read: %s\n", qPrintable(e.message()));
        return c;
    }
    Database::closeAll(db);
    for (int nr = 1; nr <= presses; ++nr) {
        const int n = timesOf.count(nr) ? timesOf[nr] : 0;
        c.once += n == 1;
        c.twice += n > 1;
        c.missing += n == 0;
    }
    c.read = true;
    return c;
}

// The program told to end (its windows closed, the question answered "Ja")
// endAtSeconds into the stall of its server processes, its periodic looks
// out on them: how long it takes to be gone. Exit code 1 when it was not
// gone within EndLimitMs.
int endInStall(QProcess &program, const Options &o, const QList<pid_t> &stopped, const QElapsedTimer &clock)
{
    constexpr qint64 EndLimitMs = 10000;
    QList<QByteArray> said;
    while (clock.elapsed() < qint64(o.endAtSeconds) * 1000)
        if (const QByteArray line = LineOf(program, 100); !line.isEmpty())
            said << line;
    const qint64 told = clock.elapsed();
    TellProgram(program, "close");
    const QByteArray closed = LinesUntil(program, "closed", o.stallSeconds * 1000, said);
    const qint64 closedAt = clock.elapsed();
    program.waitForFinished(int(std::max<qint64>(1000, qint64(o.stallSeconds) * 1000 - closedAt)));
    const bool gone = program.state() == QProcess::NotRunning;
    const qint64 goneAt = clock.elapsed();
    ContinueBackends(stopped);
    if (!gone) {
        program.kill();
        program.waitForFinished();
    }
    std::printf("clock_outage_run --stall-seconds %d --end-at-seconds %d: the program told to end at %.1f s, "
                "its windows closed %lld ms later; %s %lld ms after they closed (%lld ms after it was told)%s\n",
                o.stallSeconds, o.endAtSeconds, told / 1000.0, static_cast<long long>(closedAt - told),
                gone ? "the process ended" : "the process still ran at the stall's end", 
                static_cast<long long>(goneAt - closedAt), static_cast<long long>(goneAt - told),
                gone && program.exitStatus() == QProcess::CrashExit ? ", crashed" : "");
    if (closed.isEmpty())
        std::printf("the program did not say its windows closed: %s\n", said.join(" | ").constData());
    return gone && goneAt - told <= EndLimitMs ? 0 : 1;
}


int runSilent(const Options &o, const QString &self)
{
    const bool live = !o.live.isEmpty();
    const int presses = o.windows > 0 && !live ? o.presses : 0;
    RunOnOwnServer own([&](const QString &home, const QString &address) {
        return makeCompetition(home, address, std::max(live ? 20 : 1, presses));
    });
    if (!own.ready())
        return 2;
    OwnTestServer &server = own.server();
    const QString &db = own.db();
    SilentServerProxy proxy(server.address());
    if (!proxy.ok()) {
        std::fprintf(stderr, "the proxy could not listen\n");
        return 2;
    }
    const bool stall = o.stallSeconds > 0;
    WriteRunSettings(own.home(), stall ? server.address() : proxy.address());
    if (live) {
        // The list of category 1 (the speaker) or of the finish (the
        // pre-warning, the last ten hours), a pass every half second.
        IniFile ini(QDir(own.home()).filePath(QStringLiteral("Pendrix.ini")));
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("SpUpdateInterval"), 500);
        ini.WriteInteger(QStringLiteral("TPXZielSpeakerFormSettings"), QStringLiteral("ClassNo"), 1);
        ini.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("Control"), 100);
        ini.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("UpdateInterval"), 500);
        ini.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("WatchTime"), 600);
        ini.UpdateFile();
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QDateTime programStarted = QDateTime::currentDateTime();
    QStringList programArgs{"--program", QString::number(presses), QString::number(o.intervalMs),
                            QString::number(live ? 0 : o.windows), QStringLiteral("1")};
    // Another build of this tool (--program-binary) may know no live list argument.
    if (live)
        programArgs << o.live;
    program.start(o.programBinary.isEmpty() ? self : o.programBinary, programArgs);
    QList<QByteArray> said;
    const QByteArray ready = ProgramReady(program, 60000, said, "open its windows");
    if (ready.isEmpty())
        return 2;
    const TWKZeit zero = ready.mid(6).toInt();
    // Idle a moment, so that the silence finds the program as a workstation between two presses.
    QThread::msleep(1000);
    // Measured from before the silence: a look already held by it would
    // hold the "go" too.
    TellProgram(program, "go");
    LinesUntil(program, "going", 60000, said);
    QElapsedTimer clock;
    clock.start();
    const qint64 silentFrom = QDateTime::currentMSecsSinceEpoch();
    const int outageSeconds = stall ? o.stallSeconds : o.silenceSeconds;
    QList<pid_t> stopped;
    if (stall)
        stopped = StopProgramBackends(server.address(), programStarted, "clock_outage_run");
    else
        proxy.silence(true);
    if (live) {
        // Another workstation (a session of this run's own, not stopped)
        // writes what the list has to show once the server goes on: runner
        // 1 finished (the speaker places him), or his time at the finish a
        // minute ago (the pre-warning lists him).
        UseRunServer(server.address());
        try {
            if (o.live == QLatin1String("prewarn"))
                AddRow(db, "TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 100},
                                         {"Zeit1", DateTimeToWKZeit(zero, MMMSSZ, QTime::currentTime().addSecs(-60))}});
            else
                SetRowValues(db, "Teiln", "IdNr", 1, {{"Ziel1", 600 + 20 * WKZeitMinute}, {"Zeit1", 20 * WKZeitMinute}});
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the change could not be written: %s\n", e.what());
        }
        Database::closeAll(db);
        Database::setServer({});
    }
    if (stall && o.endAtSeconds >= 0)
        return endInStall(program, o, stopped, clock);
    std::map<int, qint64> keyAt;
    QByteArray pressed;
    qint64 openAskedAt = -1, openDoneAt = -1;
    QByteArray openDone;
    QList<QByteArray> boxes;
    const auto noteOpen = [&](const QByteArray &line) {
        if (line.startsWith("open done")) {
            openDone = line;
            openDoneAt = clock.elapsed();
        } else if (line.startsWith("box: ")) {
            boxes << QByteArray::number(clock.elapsed() / 1000.0, 'f', 1) + " s " + line;
        }
    };
    while (clock.elapsed() < qint64(outageSeconds) * 1000) {
        if (o.openAtSeconds >= 0 && openAskedAt < 0 && clock.elapsed() >= qint64(o.openAtSeconds) * 1000) {
            TellProgram(program, "open");
            openAskedAt = clock.elapsed();
        }
        const QByteArray line = LineOf(program, 100);
        noteOpen(line);
        if (line.startsWith("pressed"))
            pressed = line; // the last press fell in the outage
        else if (!notePress(line, keyAt) && !line.isEmpty())
            said << line;
    }
    if (stall)
        ContinueBackends(stopped);
    else
        proxy.silence(false);
    const qint64 spoke = clock.elapsed();
    const qint64 silentTo = QDateTime::currentMSecsSinceEpoch();
    QList<QByteArray> rest;
    if (presses > 0 && pressed.isEmpty())
        pressed = LinesUntil(program, "pressed", 60000 + presses * o.intervalMs, rest);
    for (const QByteArray &line : std::as_const(rest))
        noteOpen(line);
    if (openAskedAt >= 0 && openDone.isEmpty()) {
        QList<QByteArray> more;
        noteOpen(LinesUntil(program, "open done", 120000, more));
        for (const QByteArray &line : std::as_const(more))
            noteOpen(line);
        rest << more;
    }
    for (const QByteArray &line : std::as_const(rest))
        notePress(line, keyAt);
    TellProgram(program, "settle");
    const QByteArray settled = LinesUntil(program, "settled", 120000, rest);
    const qint64 stored = clock.elapsed();
    CloseRunProgram(program, rest);

    UseRunServer(server.address());
    const JournalCount counted = countJournal(db, zero, keyAt, presses);
    if (!counted.read)
        return 2;
    const int once = counted.once, twice = counted.twice, missing = counted.missing, differs = counted.differs;
    // Stored when the program said nothing waits any more; otherwise its
    // own wait ran out, which is no time of storing.
    const bool allStored = settled.startsWith("settled 0 ");
    const QByteArray storedBy = allStored ? "what waited stored by " + QByteArray::number(stored / 1000.0, 'f', 1) + " s"
                                          : QByteArray("what waited NOT all stored when the program gave up at ")
                                                + QByteArray::number(stored / 1000.0, 'f', 1) + " s";
    std::printf("clock_outage_run --%s %d, %s: %s from 0 to %.1f s; %s\n",
                stall ? "stall-seconds" : "silence-seconds", outageSeconds,
                live ? (o.live == QLatin1String("prewarn") ? "the pre-warning list window" : "the speaker list window")
                : o.windows == 0 ? "the main window alone" : QByteArray::number(o.windows).append(" PC-clock window(s)").constData(),
                stall ? QByteArray("the server's processes of the program's " + QByteArray::number(stopped.size())
                                   + " sessions stopped").constData()
                      : "the server's network silent",
                spoke / 1000.0, storedBy.constData());
    std::printf("the program: %s\n", settled.isEmpty() ? ("no answer: " + rest.join(" | ") + (program.state() == QProcess::NotRunning ? QByteArray(" (ended, exit ") + QByteArray::number(program.exitCode()) + (program.exitStatus() == QProcess::CrashExit ? " crashed" : "") + ")" : QByteArray())).constData() : settled.constData());
    if (presses > 0)
        std::printf("presses: %d (during the outage: %d), in the journal once: %d, twice or more: %d, missing: %d, "
                    "time differs: %d\n",
                    presses, int(std::count_if(keyAt.begin(), keyAt.end(), [&](const auto &k) {
                        return k.second >= silentFrom && k.second <= silentTo;
                    })),
                    once, twice, missing, differs);
    if (openAskedAt >= 0)
        std::printf("another \"Zeitnahme\" window asked for at %.1f s: %s (said at %.1f s); boxes: %s\n",
                    openAskedAt / 1000.0, openDone.isEmpty() ? "no answer" : openDone.constData(),
                    openDoneAt / 1000.0, boxes.isEmpty() ? "none" : boxes.join(" | ").constData());
    const bool whole = presses == 0 || (once == presses && twice == 0 && missing == 0 && differs == 0
                                        && int(keyAt.size()) == presses);
    // The window answered through the outage (no stretch without an answer
    // beyond the mark) and the program said the server is away while it
    // was silent; a server that only stalls is not away.
    static const QRegularExpression figures(QStringLiteral("without an answer (\\d+) ms.*away said after (\\d+|-)"));
    const QRegularExpressionMatch m = figures.match(QString::fromUtf8(settled));
    const qint64 outageMs = qint64(outageSeconds) * 1000;
    const bool answered = m.hasMatch() && m.captured(1).toLongLong() <= o.longestMs;
    const bool awaySaid = m.hasMatch() && m.captured(2) != QLatin1String("-") && m.captured(2).toLongLong() < outageMs;
    std::printf("the window answered through the outage (no stretch over %d ms): %s; \"Server nicht erreichbar\" "
                "said during it: %s\n",
                o.longestMs, answered ? "yes" : "NO", awaySaid ? "yes" : "no");
    const bool changeShown = !live || settled.contains("the change shown");
    return whole && answered && (stall || awaySaid) && allStored && changeShown ? 0 : 1;
}


// The logins the server refused so far, by its log.
int refusedLogins(const OwnTestServer &server)
{
    return int(server.log().count(QStringLiteral("password authentication failed for user \"gast\"")));
}

// The password of the program's role changes on the server and the server
// restarts while the program runs with its PC-clock window: the window
// takes presses meanwhile, and another window is asked for. Prints the
// refused logins in the server's log over S seconds, the boxes and what the
// program's lines say; then the password is mended on the server, and after
// a few quiet seconds "Wiederholen" is pressed: what waits must be stored
// and the window asked for open.
int runRefused(const Options &o, const QString &self)
{
    const int presses = o.presses;
    RunOnOwnServer own(
        [&](const QString &home, const QString &address) { return makeCompetition(home, address, presses); });
    if (!own.ready())
        return 2;
    OwnTestServer &server = own.server();
    const QString &db = own.db();
    // The workstation logs in as "gast" with the password of its password file.
    if (!server.requirePassword(QStringLiteral("gast"), QStringLiteral("richtig"))
        || !server.sql(QStringLiteral("ALTER ROLE gast SUPERUSER"))) {
        std::fprintf(stderr, "the role could not be made\n");
        return 2;
    }
    const QString passwordFile = QDir(own.home()).filePath(QStringLiteral("pgpass"));
    {
        QFile file(passwordFile);
        file.open(QIODevice::WriteOnly);
        file.write(server.address().toUtf8() + ":pendrix:gast:richtig\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile));
    WriteRunSettings(own.home(), server.address(), "gast");
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(self, {"--program", QString::number(presses), QString::number(o.intervalMs), QStringLiteral("1"),
                         QStringLiteral("1")});
    QList<QByteArray> said;
    const QByteArray ready = ProgramReady(program, 60000, said, "open its window");
    if (ready.isEmpty())
        return 2;
    const TWKZeit zero = ready.mid(6).toInt();
    const auto tell = [&](const QByteArray &command) { TellProgram(program, command); };
    std::map<int, qint64> keyAt;
    QList<QByteArray> shown;
    // The program's lines for ms: presses noted, the rest printed.
    const auto listen = [&](qint64 ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QByteArray line = LineOf(program, int(std::max<qint64>(1, std::min<qint64>(100, ms - t.elapsed()))));
            if (!notePress(line, keyAt) && !line.isEmpty()) {
                std::printf("  program: %s\n", line.constData());
                std::fflush(stdout);
                shown << line;
            }
        }
    };
    listen(1000);
    // The password changes on the server, which restarts.
    if (!server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'anderes-Passwort'")) || !server.halt()
        || !server.resume()) {
        std::fprintf(stderr, "the server could not be restarted\n");
        return 2;
    }
    const int before = refusedLogins(server);
    QElapsedTimer clock;
    clock.start();
    tell("go");
    listen(3000);
    tell("open");
    listen(2000);
    tell("status");
    listen(qint64(o.refuseSeconds) * 1000 - clock.elapsed());
    const int during = refusedLogins(server) - before;
    const qint64 duringMs = clock.elapsed();
    std::printf("refused logins in the server's log over %.1f s with the PC-clock window open: %d (%.2f a second)\n",
                duringMs / 1000.0, during, during * 1000.0 / double(std::max<qint64>(1, duringMs)));
    std::fflush(stdout);
    // The password is mended on the server; nothing is tried until "Wiederholen".
    server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'richtig'"));
    const int mendedAt = refusedLogins(server);
    QElapsedTimer quiet;
    quiet.start();
    listen(5000);
    tell("status");
    listen(500);
    const int quietRefused = refusedLogins(server) - mendedAt;
    std::printf("after the password was mended, %.1f s without Wiederholen: %d refused logins more\n",
                quiet.elapsed() / 1000.0, quietRefused);
    tell("retry");
    listen(3000);
    tell("status");
    listen(500);
    tell("settle");
    QList<QByteArray> rest;
    const QByteArray settled = LinesUntil(program, "settled", 120000, rest);
    for (const QByteArray &line : std::as_const(rest))
        if (!notePress(line, keyAt))
            std::printf("  program: %s\n", line.constData());
    CloseRunProgram(program, rest);
    const int total = refusedLogins(server) - before;

    UseRunServer(server.address());
    const JournalCount counted = countJournal(db, zero, keyAt, presses);
    if (!counted.read)
        return 2;
    const int once = counted.once, twice = counted.twice, missing = counted.missing, differs = counted.differs;
    std::printf("refused logins in all: %d; the program: %s\n", total,
                settled.isEmpty() ? "no answer" : settled.constData());
    std::printf("presses: %d, in the journal once: %d, twice or more: %d, missing: %d, time differs: %d\n", presses,
                once, twice, missing, differs);
    return once == presses && twice == 0 && missing == 0 && differs == 0 && settled.startsWith("settled 0 ") ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 6 || args.size() == 7) && args[1] == QLatin1String("--program"))
        return runPresses(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt(), args.value(6));
    if (args.size() == 2 && args[1] == QLatin1String("--again"))
        return runAgain();
    Options o;
    bool chosen = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &key = args[i];
        const QString value = args.value(i + 1);
        if (key == "--start-while-away") {
            o.startWhileAway = true;
            continue;
        }
        if (key == "--kill" || key == "--close") {
            o.kill = key == "--kill";
            chosen = true;
            continue;
        }
        if (key == "--presses")
            o.presses = std::max(1, value.toInt());
        else if (key == "--outage-seconds")
            o.outageSeconds = std::max(1, value.toInt());
        else if (key == "--interval-ms")
            o.intervalMs = std::max(1, value.toInt());
        else if (key == "--windows")
            o.windows = std::clamp(value.toInt(), 0, 2);
        else if (key == "--silence-seconds")
            o.silenceSeconds = std::max(1, value.toInt());
        else if (key == "--refuse-seconds")
            o.refuseSeconds = std::max(8, value.toInt());
        else if (key == "--stall-seconds")
            o.stallSeconds = std::max(1, value.toInt());
        else if (key == "--program-binary")
            o.programBinary = value;
        else if (key == "--end-at-seconds")
            o.endAtSeconds = std::max(0, value.toInt());
        else if (key == "--open-at-seconds")
            o.openAtSeconds = std::max(0, value.toInt());
        else if (key == "--longest-ms")
            o.longestMs = std::max(1, value.toInt());
        else if (key == "--copies")
            o.copies = std::clamp(value.toInt(), 1, 2);
        else if (key == "--live" && (value == QLatin1String("speaker") || value == QLatin1String("prewarn")))
            o.live = value;
        ++i;
    }
    if (o.silenceSeconds > 0 || o.stallSeconds > 0)
        return runSilent(o, QCoreApplication::applicationFilePath());
    if (o.refuseSeconds > 0)
        return runRefused(o, QCoreApplication::applicationFilePath());
    if (!chosen || o.windows == 0) {
        std::fprintf(stderr, "usage: clock_outage_run --close|--kill [--start-while-away] [--presses N] "
                             "[--outage-seconds S] [--interval-ms MS] [--windows 1|2] [--copies 1|2]\n");
        return 2;
    }
    return run(o, QCoreApplication::applicationFilePath());
}
