// The card readout window "SI-Karten lesen" on a database server that
// stalls or goes silent while runners read their cards: a server of this
// run's own (testing/pg-server.sh) with a competition of N runners; the
// program (its own start-up, offscreen) as a process of its own with its
// readout window open on the station simulator's pseudo-terminal.
//
// A runner puts his card in every --interval-ms (2000 unless told), waits
// for the beep up to --wait-ms (1500) and takes it out, heard or not. After
// a few cards the server's processes behind the program's sessions are
// stopped (SIGSTOP, --stall-seconds S: the server still takes new sessions)
// or its network goes silent (--silence-seconds S: a proxy between the
// program and the server passes nothing, refuses nothing) for S seconds;
// the runners come on meanwhile and after it.
//
// The program notes the longest stretch in which its window's thread did
// not answer (a timer of 20 ms that did not come) and the texts its status
// bar showed. Right after each beep the run looks on the server (a session
// of its own) whether that card is stored: one that is not was acknowledged
// before it was stored. Once the program says nothing waits any more, each
// card sent must be in SITeiln once, stored whole.
// Prints the figures; exit code 1 when a card is not stored once, was
// acknowledged before it was stored, or the window's thread did not answer
// for longer than --longest-ms (1000 unless told).
//
// Usage: card_desk_outage_run --stall-seconds S|--silence-seconds S [--cards N] [--interval-ms MS]
//                             [--wait-ms MS] [--longest-ms MS]
#include "app/ProgramWindows.h"
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "devices/SIV3ReadDriv.h"
#include "finish/PXZielSIKartenLesen.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/MessageService.h"
#include "platform/SerialPort.h"
#include "platform/Table.h"
#include "shell/PXMainForm.h"
#include "shell/Startup.h"
#include "testing/SilentServerProxy.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "tools/CardRun.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

const std::vector<int> Controls = {31, 32, 33};

qint32 cardOf(int id) { return 700000 + id; }

// ---- the program with its readout window ---------------------------------

// Opens "SI-Karten lesen" on the device and says "ready" once the station
// answered; on "go" notes from then on the longest stretch its thread did
// not answer and every text of the window's status bar; on "settle" waits
// until no card waits any more (two minutes at most) and says "settled
// <waiting>; longest <ms> ms; status: <texts>"; on "close" ends.
int runDesk(const QString &device)
{
    RunMessages messages(false);
    MessageService::setDefault(&messages);
    return RunProgram([&] {
        std::unique_ptr<QWidget> window = CreateProgramMainForm();
        auto *main = static_cast<TPXMainForm *>(window.get());
        QTimer::singleShot(0, main, [&, main, device] {
            {
                SerialPort line;
                line.Settings.Device = device;
                line.SavePortSettings();
            }
            main->miSIKartenLesen->trigger();
            QPointer<TPXZielSIKartenLesenForm> form;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TPXZielSIKartenLesenForm *>(top); f && f->isVisible())
                    form = f;
            auto *driver = form ? form->findChild<TSIV3LeseTreiber *>() : nullptr;
            if (!driver) {
                SayLine("no window");
                main->close();
                return;
            }
            driver->ClosePort();
            driver->ComPort->Settings.Device = device;
            driver->Timeouts.ProbeMs = 3000;
            QSignalSpy probed(driver, &TSIV3LeseTreiber::StationProbed);
            form->miSIrestartClick();
            if (!QTest::qWaitFor([&] { return !probed.isEmpty(); }, 30000) || !probed.first().value(0).toBool()) {
                SayLine("no station");
                main->close();
                return;
            }
            struct Watch
            {
                QElapsedTimer last;
                qint64 longestMs = 0;
                QStringList texts;
            };
            auto watch = std::make_shared<Watch>();
            auto *beat = new QTimer(main);
            QObject::connect(beat, &QTimer::timeout, main, [watch, form] {
                if (!watch->last.isValid())
                    return;
                watch->longestMs = std::max(watch->longestMs, watch->last.restart());
                // Once for each wording and count, whatever moment it names.
                static const QRegularExpression moment(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));
                const QString text =
                    form ? form->StatusText(1).simplified().replace(moment, QStringLiteral("hh:mm:ss")) : QString();
                if (!text.isEmpty() && !watch->texts.contains(text))
                    watch->texts << text;
            });
            beat->start(20);
            SayLine("ready");
            auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, main);
            QObject::connect(input, &QSocketNotifier::activated, main, [main, form, input, watch] {
                const QByteArray command = ReadRunCommand();
                if (command == "go") {
                    watch->last.start();
                    SayLine("going");
                } else if (command == "settle") {
                    (void)QTest::qWaitFor([&] { return !form || form->CardsWaiting() == 0; }, 120000);
                    SayLine("settled " + QByteArray::number(form ? form->CardsWaiting() : -1) + "; longest "
                        + QByteArray::number(watch->longestMs) + " ms; status: "
                        + watch->texts.join(QStringLiteral(" | ")).toUtf8());
                } else if (command == "close") {
                    input->setEnabled(false);
                    if (form)
                        form->close();
                    SayLine("closed");
                    main->close();
                }
            });
        });
        return window;
    });
}

// ---- the run ---------------------------------------------------------------

struct Options
{
    int stallSeconds = 0;
    int silenceSeconds = 0;
    int cards = 0; // 0: enough to come before, during and 10 s after the outage
    int intervalMs = 2000;
    int waitMs = 1500;
    int longestMs = 1000;
};

// Competition 1 on the server: the course 31, 32, 33, the runners 1..N with
// their cards, cards read with their split times and finish. Returns its
// database name.
QString makeCompetition(const QString &home, const QString &address, int runners)
{
    return MakeRunCompetition(
        home, address,
        [](TPXWKCfg &cfg) {
            cfg.SetDefaults();
            cfg.Name = QStringLiteral("Kartenlauf");
            cfg.StZTDate[1] = cfg.ZTDate = DateToDays(CardRunZeroDate);
            cfg.StZT[1] = cfg.ZT = CardRunZeroTime;
            cfg.ChipSystem = 1;
            cfg.SIOptionsOK = true;
            cfg.SIReadSplitTimes = true;
            cfg.SIReadFinishTime = true;
        },
        [runners](const QString &db) {
            AddRow(db, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"StartTyp1", 1}});
            AddRow(db, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
            int p = 0;
            for (int code : Controls)
                AddRow(db, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}});
            AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
            for (int id = 1; id <= runners; ++id)
                AddRow(db, "Teiln", {{"IdNr", id}, {"KatNr", 1}, {"StartNr", id}, {"Start1", 600},
                                     {"SIKartenNr1", cardOf(id)}, {"Name", QString("Läufer %1").arg(id)}});
        });
}

// How often each card is in SITeiln, and whether the runner's is stored
// whole; read by this run's sessions, opened before the program started
// (their server processes are never stopped).
struct Stored
{
    explicit Stored(const QString &db) : si(db, "SITeiln"), zeit(db, "TeilnZeit"), teiln(db, "Teiln")
    {
        for (Table *t : {&si, &zeit, &teiln})
            t->open();
    }
    void refresh()
    {
        for (Table *t : {&si, &zeit, &teiln})
            t->refresh();
    }
    int count(qint32 card)
    {
        int n = 0;
        for (si.first(); !si.eof(); si.next())
            n += si.fieldByName("SIKartenNr").asInteger() == card;
        return n;
    }
    bool whole(int id) { return CardStoredWhole(si, zeit, teiln, id, cardOf(id), Controls); }
    Table si, zeit, teiln;
};

int run(const Options &o, const QString &self)
{
    const bool stall = o.stallSeconds > 0;
    const int outageSeconds = stall ? o.stallSeconds : o.silenceSeconds;
    const int before = 3; // cards read before the outage
    const int cards = o.cards > 0 ? o.cards : before + (outageSeconds + 10) * 1000 / o.intervalMs;
    RunOnOwnServer own([&](const QString &home, const QString &address) { return makeCompetition(home, address, cards); });
    if (!own.ready())
        return 2;
    OwnTestServer &server = own.server();
    const QString &db = own.db();
    UseRunServer(server.address());
    Stored stored(db);
    SilentServerProxy proxy(server.address());
    if (!proxy.ok()) {
        std::fprintf(stderr, "the proxy could not listen\n");
        return 2;
    }
    SIStationSimulator station;
    if (!station.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    WriteRunSettings(own.home(), stall ? server.address() : proxy.address());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QThread::msleep(20);
    const QDateTime programStarted = QDateTime::currentDateTime();
    program.start(self, {"--desk", station.devicePath()});
    QList<QByteArray> said;
    if (ProgramReady(program, 90000, said, "open its readout window").isEmpty()) {
        station.releaseLine();
        return 2;
    }
    // Idle a moment, as a workstation between two runners.
    QThread::msleep(1000);
    TellProgram(program, "go");
    LinesUntil(program, "going", 60000, said);

    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> outageFrom{-1}, outageTo{-1};
    std::atomic<int> stopped{0};
    std::thread outage;
    struct Read
    {
        int id;
        qint64 insertedAt, ackedAt; // ms of the run; ackedAt -1: no beep
        bool storedAtBeep = false;
    };
    QList<Read> reads;
    for (int id = 1; id <= cards; ++id) {
        const qint64 slot = qint64(id - 1) * o.intervalMs;
        while (clock.elapsed() < slot) {
            if (const QByteArray line = LineOf(program, 10); !line.isEmpty())
                said << line;
        }
        if (id == before + 1)
            outage = std::thread([&] {
                QList<pid_t> pids;
                outageFrom = clock.elapsed();
                if (stall) {
                    pids = StopProgramBackends(server.address(), programStarted, "card_desk_outage_run");
                    stopped = int(pids.size());
                } else {
                    proxy.silence(true);
                }
                while (clock.elapsed() < outageFrom + qint64(outageSeconds) * 1000)
                    QThread::msleep(20);
                if (stall)
                    ContinueBackends(pids);
                else
                    proxy.silence(false);
                outageTo = clock.elapsed();
            });
        const int acksBefore = station.ackCount();
        Read r{id, clock.elapsed(), -1};
        InsertRunnerCard(station, false, cardOf(id), RunnerPunches(id, Controls));
        while (station.ackCount() == acksBefore && clock.elapsed() - r.insertedAt < o.waitMs)
            QThread::msleep(2);
        if (station.ackCount() > acksBefore) {
            r.ackedAt = clock.elapsed();
            // At once: the beep may only come for a stored card.
            stored.refresh();
            r.storedAtBeep = stored.count(cardOf(id)) > 0;
        }
        station.removeCard();
        reads << r;
    }
    if (outage.joinable())
        outage.join();
    const qint64 sent = clock.elapsed();
    TellProgram(program, "settle");
    QList<QByteArray> rest;
    const QByteArray settled = LinesUntil(program, "settled", 180000, rest);
    const qint64 settledAt = clock.elapsed();
    CloseRunProgram(program, rest);
    station.releaseLine();

    stored.refresh();
    int acked = 0, early = 0, once = 0, twice = 0, missing = 0, notWhole = 0, duringOutage = 0, ackedDuring = 0;
    qint64 longestBeep = 0;
    QList<int> earlyCards, lostCards, doubled;
    for (const Read &r : std::as_const(reads)) {
        const bool during = r.insertedAt >= outageFrom && r.insertedAt <= outageTo;
        duringOutage += during;
        if (r.ackedAt >= 0) {
            ++acked;
            ackedDuring += during;
            longestBeep = std::max(longestBeep, r.ackedAt - r.insertedAt);
            if (!r.storedAtBeep) {
                ++early;
                earlyCards << r.id;
            }
        }
        const int n = stored.count(cardOf(r.id));
        once += n == 1;
        twice += n > 1;
        missing += n == 0;
        if (n == 0)
            lostCards << r.id;
        if (n > 1)
            doubled << r.id;
        if (n == 1 && !stored.whole(r.id))
            ++notWhole;
    }
    Database::closeAll(db);
    const QByteArray what = stall ? "the server's processes of the program's " + QByteArray::number(stopped.load())
                                        + " sessions stopped"
                                  : QByteArray("the server's network silent");
    std::printf("card_desk_outage_run --%s %d: a card every %d ms, each waiting %d ms for its beep; %s from %.1f "
                "to %.1f s; cards sent until %.1f s; the program settled at %.1f s\n",
                stall ? "stall-seconds" : "silence-seconds", outageSeconds, o.intervalMs, o.waitMs, what.constData(),
                outageFrom / 1000.0, outageTo / 1000.0, sent / 1000.0, settledAt / 1000.0);
    for (const QByteArray &line : std::as_const(said))
        if (line.startsWith("box"))
            std::printf("  program: %s\n", line.constData());
    std::printf("the program: %s\n", settled.isEmpty() ? ("no answer: " + rest.join(" | ")).constData() : settled.constData());
    std::printf("cards sent: %d (during the outage: %d), acknowledged: %d (during the outage: %d), stored once: %d, "
                "twice or more: %d, missing: %d, not whole: %d, acknowledged before stored: %d; longest wait for a "
                "beep %lld ms\n",
                cards, duringOutage, acked, ackedDuring, once, twice, missing, notWhole, early,
                static_cast<long long>(longestBeep));
    for (int id : earlyCards.mid(0, 20))
        std::printf("  acknowledged before stored: card %d\n", cardOf(id));
    for (int id : lostCards.mid(0, 20))
        std::printf("  missing: card %d\n", cardOf(id));
    for (int id : doubled.mid(0, 20))
        std::printf("  stored twice or more: card %d\n", cardOf(id));
    static const QRegularExpression figures(QStringLiteral("^settled (\\d+); longest (\\d+) ms"));
    const QRegularExpressionMatch m = figures.match(QString::fromUtf8(settled));
    const bool allHandled = m.hasMatch() && m.captured(1).toInt() == 0;
    const bool answered = m.hasMatch() && m.captured(2).toLongLong() <= o.longestMs;
    std::printf("the window answered through the outage (no stretch over %d ms): %s; every card handled: %s\n",
                o.longestMs, answered ? "yes" : "NO", allHandled ? "yes" : "NO");
    return answered && allHandled && once == cards && early == 0 && notWhole == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--desk"))
        return runDesk(args[2]);
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &key = args[i];
        const int value = args.value(i + 1).toInt();
        if (key == "--stall-seconds")
            o.stallSeconds = std::max(1, value);
        else if (key == "--silence-seconds")
            o.silenceSeconds = std::max(1, value);
        else if (key == "--cards")
            o.cards = std::max(1, value);
        else if (key == "--interval-ms")
            o.intervalMs = std::max(200, value);
        else if (key == "--wait-ms")
            o.waitMs = std::max(100, value);
        else if (key == "--longest-ms")
            o.longestMs = std::max(1, value);
        ++i;
    }
    if ((o.stallSeconds > 0) == (o.silenceSeconds > 0)) {
        std::fprintf(stderr, "usage: card_desk_outage_run --stall-seconds S|--silence-seconds S [--cards N] "
                             "[--interval-ms MS] [--wait-ms MS] [--longest-ms MS]\n");
        return 2;
    }
    o.waitMs = std::min(o.waitMs, o.intervalMs - 100);
    return run(o, QCoreApplication::applicationFilePath());
}
