// What the set-up script installs: the program's command installs what the
// build and the program need, the test command adds the test peers. Run on a
// machine where dpkg reports every package missing and apt-get only notes
// what it was asked for.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeTool(const QString &path, const QByteArray &body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The packages apt-get was asked to install by install-deps.sh with args.
QStringList requestedPackages(const QStringList &args)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin"), log = dir.filePath("apt.log");
    QDir().mkpath(bin);
    writeTool(bin + "/dpkg-query", "echo not-installed");
    // A sudo this user may use without a password: its options, as "-n", are
    // passed over.
    writeTool(bin + "/sudo", "while [ \"${1#-}\" != \"$1\" ]; do shift; done; exec \"$@\"");
    writeTool(bin + "/apt-get", "[ \"$1\" = update ] || echo \"$@\" >>'" + log.toUtf8() + "'");
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":" + env.value("PATH"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("bash", QStringList{PENDRIX_SOURCE_DIR "/scripts/install-deps.sh"} + args);
    EXPECT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAll().toStdString();
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList words = QString::fromUtf8(f.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    words.removeIf([](const QString &w) { return w.startsWith('-') || w == "install"; });
    return words;
}

struct InstallCase
{
    const char *name;
    QStringList args;
    QStringList installed;
    QStringList notInstalled;
};

TEST(InstallDeps, TheProgramGetsWhatItNeedsAndTheTestsAddTheirPeers)
{
    // The build and the program: compiler, Qt, the PostgreSQL client library
    // for client/server mode, the virtual screen.
    const QStringList program = {"g++", "cmake", "qt6-base-dev", "qt6-serialport-dev", "libpq-dev", "xvfb",
                                 "qt6-translations-l10n"};
    // Peers only the tests use; the database server would otherwise start a
    // system service at every boot that nothing of the program uses.
    const QStringList peers = {"postgresql", "socat", "poppler-utils", "libxml2-utils", "python3-aiosmtpd",
                               "python3-pyftpdlib", "clang-14", "libclang-rt-14-dev"};
    const std::vector<InstallCase> cases = {
        {"Program", {}, program, peers},
        {"Tests", {"--tests"}, program + peers, {}},
    };
    for (const InstallCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList requested = requestedPackages(c.args);
        for (const QString &p : c.installed)
            EXPECT_TRUE(requested.contains(p)) << p.toStdString();
        for (const QString &p : c.notInstalled)
            EXPECT_FALSE(requested.contains(p)) << p.toStdString();
    }
}

// An ordinary user on a machine where packages are missing: who may not use
// sudo (none installed, or he is not in the group sudo and sudo wants his
// password) is told to install them as root and nothing is tried; a member of
// the group sudo installs through sudo. Only the script's own tools are on
// the path, so a sudo of the machine does not count.
TEST(InstallDeps, AUserWhoMayNotUseSudoIsToldToInstallAsRoot)
{
    struct Case
    {
        const char *name;
        bool sudoInstalled;
        QByteArray groups;
        bool installs;
    };
    const std::vector<Case> cases = {
        {"sudo not installed", false, "anna users", false},
        {"not in the group sudo", true, "anna users", false},
        {"in the group sudo", true, "anna users sudo", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString bin = dir.filePath("bin"), log = dir.filePath("apt.log");
        QDir().mkpath(bin);
        for (const char *tool : {"tr", "grep"}) {
            const QString path = QStandardPaths::findExecutable(tool);
            ASSERT_FALSE(path.isEmpty()) << tool;
            ASSERT_TRUE(QFile::link(path, bin + "/" + tool));
        }
        writeTool(bin + "/dpkg-query", "echo not-installed");
        writeTool(bin + "/id", "case \"$1\" in -u) echo 1000 ;; -un) echo anna ;; -nG) echo '" + c.groups
                                   + "' ;; esac");
        writeTool(bin + "/apt-get", "[ \"$1\" = update ] || echo \"$@\" >>'" + log.toUtf8() + "'");
        if (c.sudoInstalled)
            // sudo asks for the password first, also of who may not use it.
            writeTool(bin + "/sudo", "[ \"$1\" = -n ] && { echo 'sudo: a password is required' >&2; exit 1; }\n"
                                     "echo '" + c.groups + "' | grep -qw sudo || "
                                     "{ echo 'anna is not in the sudoers file.' >&2; exit 1; }\n"
                                     "exec \"$@\"");
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin);
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("/bin/bash", QStringList{PENDRIX_SOURCE_DIR "/scripts/install-deps.sh"});
        ASSERT_TRUE(script.waitForFinished(30000));
        const QString output = QString::fromUtf8(script.readAll());
        if (c.installs) {
            EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(QFile(log).exists()) << output.toStdString();
        } else {
            EXPECT_EQ(script.exitCode(), 1) << output.toStdString();
            EXPECT_TRUE(output.contains("Install them as root (su -c 'apt-get install ")) << output.toStdString();
            EXPECT_FALSE(output.contains("sudoers")) << output.toStdString();
            EXPECT_FALSE(QFile(log).exists());
        }
    }
}

} // namespace
