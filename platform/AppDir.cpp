#include "platform/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &cached()
{
    static QString dir;
    return dir;
}

QString findAppDir()
{
    const QString home = qEnvironmentVariable("PENDRIX_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return QDir(home).absolutePath();
    }
    // A portable installation (a USB stick) keeps its INI file beside the
    // program. A build folder never does, so a clean rebuild cannot take
    // the user's competitions with it.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir + '/' + ProgramBaseName() + QStringLiteral(".ini")).isFile())
            return exeDir;
    }
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = dataHome + QStringLiteral("/Pendrix");
    QDir().mkpath(folder);
    return folder;
}
} // namespace

QString AppDir()
{
    if (cached().isEmpty())
        cached() = findAppDir();
    return cached();
}

QString AppFile(const QString &name) { return AppDir() + '/' + name; }

QString ProgramBaseName() { return QStringLiteral("Pendrix"); }

void ResetAppDir() { cached().clear(); }
