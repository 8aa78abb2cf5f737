#include "shell/Startup.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "shell/PXMainForm.h"
#include "shell/SplashForm.h"
#include "testing/RealMessageBoxes.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// A private runtime folder for the guard's lock and socket while the object
// lives, so tests running side by side never meet.
class PrivateRuntimeDir
{
public:
    PrivateRuntimeDir() : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    }
    ~PrivateRuntimeDir() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A pendrix process with its own program folder and runtime folder, its
// guard's log lines on stderr.
class ProgramRun
{
public:
    ProgramRun(const QString &home, const QString &runtime, int autoCloseMs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_HOME", home);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PENDRIX_SECRET_STORE", "memory");
        env.insert("QT_LOGGING_RULES", "pendrix.instance.info=true");
        env.insert("PENDRIX_AUTOCLOSE_MS", QString::number(autoCloseMs));
        process.setProcessEnvironment(env);
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    void start(const QStringList &args = {}) { process.start(PENDRIX_BINARY, args); }

    // Waits (up to a generous bound) until the log holds the text.
    bool waitForLog(const QString &text)
    {
        QElapsedTimer waited;
        waited.start();
        while (!log.contains(text)) {
            if (waited.elapsed() > 60000)
                return false;
            if (process.state() == QProcess::NotRunning) {
                log += QString::fromLocal8Bit(process.readAllStandardError());
                return log.contains(text);
            }
            process.waitForReadyRead(200);
            log += QString::fromLocal8Bit(process.readAllStandardError());
        }
        return true;
    }

    bool finish()
    {
        const bool done = process.waitForFinished(60000);
        log += QString::fromLocal8Bit(process.readAllStandardError());
        return done;
    }

    QProcess process;
    QString log;
};

} // namespace

TEST(SingleInstanceProcess, SecondStartHandsOverAndEndsAndACrashedCopyDoesNotBlock)
{
    QTemporaryDir home, runtime;
    ProgramRun first(home.path(), runtime.path(), 120000);
    first.start();
    ASSERT_TRUE(first.waitForLog("listening")) << first.log.toStdString();

    ProgramRun second(home.path(), runtime.path(), 120000);
    second.start({"--von-zwei", "mit Leerzeichen"});
    ASSERT_TRUE(second.finish()) << "the second copy must end on its own";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.log.contains("listening")) << second.log.toStdString();

    ASSERT_TRUE(first.waitForLog("another copy reported in")) << first.log.toStdString();
    EXPECT_TRUE(first.log.contains("--von-zwei \\\"mit Leerzeichen\\\"")) << first.log.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // A crash leaves the lock file and the socket behind.
    first.process.kill();
    ASSERT_TRUE(first.finish());
    EXPECT_TRUE(QFileInfo::exists(runtime.filePath("pendrix.lock")));

    ProgramRun third(home.path(), runtime.path(), 300);
    third.start();
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.process.exitCode(), 0);
    EXPECT_TRUE(third.log.contains("listening")) << third.log.toStdString();
}

// A running copy that hangs (stopped here) cannot take the command line: the
// second start says so and ends with an exit code that is no hand-over's.
TEST(SingleInstanceProcess, SecondStartBesideAHangingCopySaysSoAndFails)
{
    QTemporaryDir home, runtime;
    ProgramRun first(home.path(), runtime.path(), 120000);
    first.start();
    ASSERT_TRUE(first.waitForLog("listening")) << first.log.toStdString();
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGSTOP), 0);

    // Its box closes on its own after a moment.
    ProgramRun second(home.path(), runtime.path(), 300);
    second.start();
    const bool ended = second.finish();
    ::kill(pid_t(first.process.processId()), SIGCONT);
    ASSERT_TRUE(ended) << "the second copy must end on its own";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.process.exitCode(), 0);
    EXPECT_TRUE(second.log.contains(QString::fromUtf8("Pendrix läuft schon, antwortet aber nicht")))
        << second.log.toStdString();
    EXPECT_FALSE(second.log.contains("listening")) << second.log.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// Ctrl+C (which the start script offers) or a SIGTERM ends a second start
// beside a copy that hangs, before any main window exists: while it waits for
// the running copy's answer and once it shows its box, which here nobody
// closes. The hung copy is played by this test: it holds the lock, takes the
// connection and never answers.
TEST(SingleInstanceProcess, ASignalEndsASecondStartBesideAHungCopy)
{
    struct Case
    {
        const char *name;
        int signal;
        bool inTheBox;
    };
    const std::vector<Case> cases = {
        {"SIGTERM while it waits for the answer", SIGTERM, false},
        {"Ctrl+C while it waits for the answer", SIGINT, false},
        {"SIGTERM in its box", SIGTERM, true},
        {"Ctrl+C in its box", SIGINT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, runtime;
        QLockFile held(runtime.filePath("pendrix.lock"));
        ASSERT_TRUE(held.tryLock(0));
        QLocalServer hung;
        ASSERT_TRUE(hung.listen(runtime.filePath("pendrix.socket"))) << hung.errorString().toStdString();

        ProgramRun second(home.path(), runtime.path(), 0);
        second.start();
        ASSERT_TRUE(hung.waitForNewConnection(60000)) << "the second start never reported in";
        QLocalSocket *socket = hung.nextPendingConnection();
        // Its command line has come: it waits for the answer now.
        QElapsedTimer waited;
        waited.start();
        while (socket->bytesAvailable() < 4 && waited.elapsed() < 60000)
            socket->waitForReadyRead(200);
        ASSERT_GE(socket->bytesAvailable(), 4);
        if (c.inTheBox) {
            socket->abort(); // no answer at all: it gives up and says so
            ASSERT_TRUE(second.waitForLog(QString::fromUtf8("Pendrix läuft schon, antwortet aber nicht")))
                << second.log.toStdString();
        }
        ASSERT_EQ(::kill(pid_t(second.process.processId()), c.signal), 0);
        ASSERT_TRUE(second.finish()) << "the signal did not end the second start";
        // Ended by the signal, as a program without handlers would be.
        EXPECT_EQ(second.process.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(second.log.contains("listening")) << second.log.toStdString();
    }
}

TEST(SingleInstance, HandOverWithinOneProcess)
{
    PrivateRuntimeDir runtime;
    InstanceManager running("pendrix-test");
    ASSERT_EQ(running.start("first"), InstanceManager::Outcome::First) << running.errorString().toStdString();
    int shown = 0;
    SetOnShowOnce([&shown] { ++shown; });

    InstanceManager::Outcome outcome = InstanceManager::Outcome::Failed;
    QThread *second = QThread::create([&outcome] {
        InstanceManager other("pendrix-test");
        outcome = other.start("pendrix --zweite");
    });
    QEventLoop loop;
    QObject::connect(second, &QThread::finished, &loop, &QEventLoop::quit);
    second->start();
    loop.exec();
    second->wait();
    delete second;
    SetOnShowOnce({});

    EXPECT_EQ(outcome, InstanceManager::Outcome::HandedOver);
    EXPECT_EQ(running.receivedText(), "pendrix --zweite");
    EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, RunningCopyThatNeverAnswersLeavesTheSecondBusy)
{
    PrivateRuntimeDir runtime;
    InstanceManager probe("pendrix-test");
    // A lock held by a live process (this one) with nobody listening: a
    // first copy that hangs before it answers.
    QLockFile held(probe.lockFileName());
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(probe.start("x", 300), InstanceManager::Outcome::Busy);
}

TEST(SingleInstance, LeftoversOfACrashedCopyAreTakenOver)
{
    PrivateRuntimeDir runtime;
    InstanceManager guard("pendrix-test");

    // The lock of a process that has ended, and its socket file.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForStarted(30000));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(30000));
    writeFileBytes(guard.lockFileName(), QByteArray::number(deadPid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    writeFileBytes(guard.socketName(), "stale");

    ASSERT_EQ(guard.start("x", 300), InstanceManager::Outcome::First) << guard.errorString().toStdString();
    QLocalSocket socket;
    socket.connectToServer(guard.socketName());
    EXPECT_TRUE(socket.waitForConnected(30000));
}

// A copy that died between making its lock file and writing its process
// into it leaves a file that names nobody: it must not stop later starts,
// while a copy that is just making its lock keeps it.
TEST(SingleInstance, LockFileThatNamesNoProcessIsTakenOverOnceItIsOld)
{
    PrivateRuntimeDir runtime;
    {
        InstanceManager starting("pendrix-test");
        writeFileBytes(starting.lockFileName(), "");
        EXPECT_EQ(starting.start("x", 300), InstanceManager::Outcome::Busy);
    }
    InstanceManager guard("pendrix-test");
    QFile lock(guard.lockFileName());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    EXPECT_EQ(guard.start("x", 300), InstanceManager::Outcome::First) << guard.errorString().toStdString();
}

TEST(SingleInstance, AnotherProgramFileNameIsAnotherProgram)
{
    PrivateRuntimeDir runtime;
    InstanceManager one("pendrix");
    InstanceManager other("pendrix-copy");
    EXPECT_EQ(one.start("a", 300), InstanceManager::Outcome::First);
    EXPECT_EQ(other.start("b", 300), InstanceManager::Outcome::First);
}

TEST(Startup, SequenceBuildsSettingsBeforeTheMainWindowAndFreesThemAfter)
{
    TempHome home;
    ScriptedMessages messages;
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nLanguage=2\r\nWKI=4\r\n");
    bool splashShown = false;
    int language = 0;
    std::uint8_t kind = 0;
    int stages = 0;
    QPointer<QWidget> mainForm;

    const int exitCode = RunProgram([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TSplashForm *>(w) && w->isVisible())
                splashShown = true;
        language = AppCfg().Language;
        kind = AppCfg().ProgTyp;
        stages = WKCfg().NumStages;
        auto window = std::make_unique<QWidget>();
        window->show();
        QTimer::singleShot(0, window.get(), &QWidget::close);
        mainForm = window.get();
        return window;
    });

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(splashShown);
    EXPECT_EQ(language, 2);
    EXPECT_EQ(kind, '3');
    EXPECT_EQ(stages, 1);
    EXPECT_TRUE(mainForm.isNull()) << "the main window is destroyed when the loop ends";
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TSplashForm *>(w)) << "the splash window is freed";
}

namespace {
// The program's main window, closed as soon as the loop runs; calls probe first.
MainFormFactory mainFormClosingAtOnce(std::function<void()> probe)
{
    return [probe] {
        std::unique_ptr<QWidget> window(TPXMainForm::Create());
        QTimer::singleShot(0, window.get(), [probe, w = window.get()] {
            probe();
            w->close();
        });
        return window;
    };
}
} // namespace

TEST(Startup, LastCompetitionIsReopened)
{
    TempHome home;
    ScriptedMessages messages;
    {
        TPXAppCfg app;
        TPXWKCfg wk;
        auto data = TPXWKDaten::Create(app, wk);
        wk.WKNr = 4;
        wk.Name = QStringLiteral("Vier");
        ASSERT_EQ(data->CreateWK(wk), 0);
    }
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=4\r\n");

    QString folder, name;
    const int exitCode = RunProgram(mainFormClosingAtOnce([&] {
        folder = WKDaten().WKFolder;
        name = WKCfg().Name;
    }));

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(folder, home.path() + "/PXWK0004");
    EXPECT_EQ(name, "Vier");
    EXPECT_FALSE(messages.texts().contains("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden"));
    EXPECT_FALSE(HasWKDaten()) << "freed with the main window";
    HelpViewer::Quit();
}

// The run before worked locally in a competition of this workstation: the
// start with the network folder back says so once.
TEST(Startup, AStartAfterALocalRunSaysOnceWhereItsTimesAre)
{
    TempHome home;
    ScriptedMessages messages;
    const QString net = home.file("Netz");
    ASSERT_TRUE(QDir().mkpath(net));
    writeFileBytes(home.file("Pendrix.ini"), "[Remote]\r\nIsRemote=1\r\nDir=" + net.toUtf8()
                                                 + "\r\nLocalRuns=3 14.12.2026 15:10\r\n");
    for (int start = 0; start < 2; ++start)
        RunProgram(mainFormClosingAtOnce([] {}));
    const QStringList notes = messages.texts().filter("Beim letzten Start hat Pendrix nur lokal gearbeitet");
    ASSERT_EQ(notes.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(notes[0], "Beim letzten Start hat Pendrix nur lokal gearbeitet (Wettkampf 3 dieses Arbeitsplatzes, "
                        "14.12.2026 15:10). Was damals eingegeben und gemessen wurde, auch jede Zeit, ist nur in der "
                        "Wettkampfdatei dieses Arbeitsplatzes, nicht im Netzwerk-Ordner "
                        + net + ".");
    HelpViewer::Quit();
}

// The boxes of the start (the last competition gone, the note about the
// local run before) come up while the main window is made, with the start
// screen still there: it stays on top of every window, so it steps aside
// before any box instead of covering its text and its button.
TEST(Startup, BoxesOfTheStartAreNotCoveredByTheStartScreen)
{
    TempHome home;
    ScriptedMessages messages;
    RealMessageBoxes boxes(messages);
    const QString net = home.file("Netz");
    ASSERT_TRUE(QDir().mkpath(net));
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=4\r\n[Remote]\r\nIsRemote=1\r\nDir=" + net.toUtf8()
                                                 + "\r\nLocalRuns=3 14.12.2026 15:10\r\n");
    struct Seen
    {
        QString text;
        bool underStartScreen;
    };
    QList<Seen> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        bool covered = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            covered = covered || (qobject_cast<TSplashForm *>(w) && w->isVisible());
        seen.append({box->text(), covered});
        box->accept();
    });
    poll.start();
    RunProgram(mainFormClosingAtOnce([] {}));
    poll.stop();
    QStringList texts;
    for (const Seen &s : seen)
        texts << s.text;
    ASSERT_TRUE(texts.contains("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden")) << texts.join('\n').toStdString();
    ASSERT_FALSE(texts.filter("Beim letzten Start hat Pendrix nur lokal gearbeitet").isEmpty())
        << texts.join('\n').toStdString();
    for (const Seen &s : seen)
        EXPECT_FALSE(s.underStartScreen) << s.text.toStdString();
    HelpViewer::Quit();
}

TEST(Startup, MissingLastCompetitionIsReportedAndForgotten)
{
    TempHome home;
    ScriptedMessages messages;
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=4\r\n");

    QString folder = "unset";
    RunProgram(mainFormClosingAtOnce([&] { folder = WKDaten().WKFolder; }));

    EXPECT_TRUE(messages.texts().contains("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden"));
    EXPECT_EQ(folder, "");
    IniFile ini(home.file("Pendrix.ini"));
    EXPECT_EQ(ini.ReadInteger("General", "WKI", -1), 0);
    // A fresh program folder is a working data root after the first start.
    EXPECT_TRUE(QFileInfo(home.file("DB")).isDir());
    EXPECT_TRUE(QFileInfo(home.file("Archive")).isDir());
    HelpViewer::Quit();
}
