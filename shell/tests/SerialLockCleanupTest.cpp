// The clean-up CI runs as root before it hands the tests to an ordinary user:
// the serial lock files whose process no longer runs go, every other file
// stays.

#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SerialLockCleanup, OnlyLockFilesOfProcessesThatAreGoneAreRemoved)
{
    const QByteArray gone = QByteArray::number(EndedProcessId());
    ASSERT_NE(gone, "0");
    const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());
    struct Case
    {
        const char *file;
        QByteArray content;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"LCK..pts_5", gone + "\npendrix\nhost\n", true},      // as the port component writes it
        {"LCK..ttyUSB0", "      " + gone + "\n", true},         // padded, as older serial programs write it
        {"LCK..pts_6", alive + "\nshell_tests\nhost\n", false}, // its process runs
        {"LCK..pts_7", "", false},                              // names no process
        {"LCK..pts_8", "kein Prozess\n", false},
        {"pts_9", gone + "\n", false},                          // no lock file of a serial port
    };
    QTemporaryDir folder;
    for (const Case &c : cases)
        writeFileBytes(folder.filePath(c.file), c.content);

    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(PENDRIX_SOURCE_DIR "/scripts/remove-stale-serial-locks.sh"), folder.path()});
    ASSERT_TRUE(script.waitForFinished(30000));
    const QString output = QString::fromUtf8(script.readAll());
    EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(QFile::exists(folder.filePath(c.file)), !c.removed);
        EXPECT_EQ(output.contains(QStringLiteral("/%1:").arg(c.file)), c.removed) << output.toStdString();
    }
}

} // namespace
