// The program started as a second process and ended by a signal, as a
// logout or a timeout ends it: it closes like "Beenden" (the settings are
// stored) and leaves neither its lock file nor its socket behind.

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

QString programPath() { return QCoreApplication::applicationDirPath() + "/../app/pendrix"; }

// From the translation table to the main window: well under half a second on
// an idle machine, several times that on one loaded three times its cores.
constexpr unsigned long kWindowMadeMs = 3000;

bool waitFor(const std::function<bool()> &condition, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(Termination, SignalClosesTheWindowsAndRemovesLockAndSocket)
{
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    const std::vector<std::pair<const char *, int>> signalsToSend = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto &[name, number] : signalsToSend) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString home = dir.filePath("home"), runtime = dir.filePath("run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PENDRIX_HOME", home);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PENDRIX_SECRET_STORE", "memory");
        env.remove("PENDRIX_AUTOCLOSE_MS");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(programPath(), {});
        ASSERT_TRUE(program.waitForStarted(10000));

        const QString lock = runtime + "/pendrix.lock", socket = runtime + "/pendrix.socket";
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(lock) && QFileInfo::exists(socket); }, 20000));
        // The translation table is made just before the main window; a
        // signal before the window ends the start at once. The window gives
        // no outward sign of its own, so a pause that a loaded machine needs
        // not to outrun follows the table.
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(home + "/Pendrix.MLF"); }, 20000));
        QThread::msleep(kWindowMadeMs);

        ::kill(pid_t(program.processId()), number);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(lock));
        EXPECT_FALSE(QFileInfo::exists(socket));
        // Stored on closing, as "Beenden" stores it.
        const QRect window = IniFile(home + "/Pendrix.ini").ReadRect("General", "Window", QRect());
        EXPECT_GT(window.width(), 100);
    }
}

// Started through the start script on a virtual screen and ended as
// `timeout 60 bash scripts/run.sh` ends it: a SIGTERM to the script's whole
// process group. The program ends before its screen goes, so it closes as
// "Beenden" does instead of losing its X11 connection, and leaves neither
// lock file nor socket behind.
TEST(Termination, SignalToTheStartScriptsGroupEndsTheProgramBeforeItsScreen)
{
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    QTemporaryDir dir;
    const QString home = dir.filePath("home"), runtime = dir.filePath("run");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("PENDRIX_PROGRAM", programPath());
    env.insert("PENDRIX_SECRET_STORE", "memory");
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PENDRIX_AUTOCLOSE_MS"})
        env.remove(name);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    // A process group of its own, as `timeout` makes one.
    script.setChildProcessModifier([] { ::setpgid(0, 0); });
    script.start("bash", {PENDRIX_SOURCE_DIR "/scripts/start.sh"});
    ASSERT_TRUE(script.waitForStarted(10000));

    const QString lock = runtime + "/pendrix.lock", socket = runtime + "/pendrix.socket";
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(lock) && QFileInfo::exists(socket); }, 30000))
        << script.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(home + "/Pendrix.MLF"); }, 30000));
    QThread::msleep(kWindowMadeMs);

    ::kill(-pid_t(script.processId()), SIGTERM);
    ASSERT_TRUE(script.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(script.readAll());
    EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("X11 connection")) << output.toStdString();
    // Whoever started it on a machine without a desktop learns where it runs
    // and how it ends, instead of a data folder and then silence.
    EXPECT_TRUE(output.contains("virtual screen")) << output.toStdString();
    EXPECT_TRUE(output.contains("Ctrl+C")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(socket));
    const QRect window = IniFile(home + "/Pendrix.ini").ReadRect("General", "Window", QRect());
    EXPECT_GT(window.width(), 100) << "stored on closing";
}

} // namespace
