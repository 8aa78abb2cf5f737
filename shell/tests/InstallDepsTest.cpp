// What the set-up script installs: the program's command installs what the
// build and the program need, the test command adds the test peers. Run on a
// machine where dpkg reports every package missing and apt-get only notes
// what it was asked for.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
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
    writeTool(bin + "/sudo", "exec \"$@\"");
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

} // namespace
