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
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir).isWritable())
            return exeDir;
    }
    const QString fallback = QDir::homePath() + "/.local/share/Pendrix";
    QDir().mkpath(fallback);
    return fallback;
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
