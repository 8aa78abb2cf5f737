#include "reports/DefaultLayouts.h"

#include "core/AppCfg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Resources of a static library must be registered by hand before use.
static void initReportResources() { Q_INIT_RESOURCE(reports); }

namespace {
// Copies every file of the resource folder that the target folder lacks.
QStringList installMissing(const QString &resourceFolder, const QString &target)
{
    initReportResources();
    QStringList written;
    QDirIterator it(resourceFolder, QDir::Files);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString file = target + '/' + it.fileName();
        if (QFile::exists(file))
            continue;
        QDir().mkpath(target);
        QFile in(source);
        QFile out(file);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            continue;
        const QByteArray bytes = in.readAll();
        if (out.write(bytes) == bytes.size() && out.flush()) {
            out.close();
            // Resource files are read-only; the copy must stay editable.
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther);
            written.append(file);
        } else {
            out.close();
            out.remove();
        }
    }
    written.sort();
    return written;
}
} // namespace

QStringList InstallDefaultLayouts(const QString &reportDir)
{
    return installMissing(QStringLiteral(":/reports/Default"),
                          (reportDir.isEmpty() ? AppCfg().ReportDir : reportDir) + QStringLiteral("/Default"));
}

QStringList InstallDefaultLabelLayouts(const QString &layoutDir)
{
    return installMissing(QStringLiteral(":/reports/Label"), layoutDir.isEmpty() ? AppCfg().LayoutDir : layoutDir);
}
