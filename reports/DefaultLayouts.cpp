#include "reports/DefaultLayouts.h"

#include "core/AppCfg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Resources of a static library must be registered by hand before use.
static void initReportResources() { Q_INIT_RESOURCE(reports); }

QStringList InstallDefaultLayouts(const QString &reportDir)
{
    initReportResources();
    const QString target = (reportDir.isEmpty() ? AppCfg().ReportDir : reportDir) + QStringLiteral("/Default");
    QStringList written;
    QDirIterator it(QStringLiteral(":/reports/Default"), QDir::Files);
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
