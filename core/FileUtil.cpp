/*
 * Small file-system helpers built on QDir: counting the files of a folder, finding a temporary
 * name that no file holds yet, and deleting every file of one base name. CountFiles and
 * DeleteFilesByMask strip trailing separators from the folder before listing it, and all three
 * list plain, hidden and system files alike.
 */
#include "core/FileUtil.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

namespace {
QString withoutTrailingSeparator(const QString &folder)
{
    QString f = folder;
    // At least one character is kept, so a root such as "/" stays "/" rather than becoming empty;
    // "C:\data\\" loses both backslashes.
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
        f.chop(1);
    return f;
}
} // namespace

int CountFiles(const QString &folder)
{
    const QDir dir(withoutTrailingSeparator(folder));
    if (!dir.exists())
        return 0;
    return int(dir.entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

QString MakeTempName()
{
    // The seconds of the day keep names readable; the process id and a counter
    // make them unique, the existence check covers leftovers of earlier runs.
    static QAtomicInt counter;
    // The seconds since midnight make up the stem: at 13:05:07 that is 47107, so names look like
    // TEMP47107_<pid>_0.
    const QString stem = QDir::tempPath() + "/TEMP" + QString::number(QTime::currentTime().msecsSinceStartOfDay() / 1000)
                         + '_' + QString::number(QCoreApplication::applicationPid()) + '_';
    for (;;) {
        // The counter is shared by every call in the process and is never reset, so the suffix
        // keeps rising even when the stem changes.
        const QString name = stem + QString::number(counter.fetchAndAddRelaxed(1));
        const QFileInfo info(name);
        if (info.exists())
            continue;
        const QDir dir = info.dir();
        // A name also counts as taken when any file name.<ext> exists, because callers add their
        // extension to it.
        const QStringList taken = dir.entryList({info.fileName() + ".*"}, QDir::Files | QDir::Hidden | QDir::System);
        if (taken.isEmpty())
            return name;
    }
}

int DeleteFilesByMask(const QString &name, const QString &folder)
{
    const QDir dir(withoutTrailingSeparator(folder));
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : files) {
        // The name itself matches, and so does the name followed by a dot and anything. For the
        // name "run", "RUN.txt" and "run.a.b" match, but "runner.txt" does not, because the
        // character after the prefix is 'n'.
        const bool match = file.compare(name, Qt::CaseInsensitive) == 0
                           || (file.size() > name.size() && file.at(name.size()) == '.'
                               && file.left(name.size()).compare(name, Qt::CaseInsensitive) == 0);
        // A failed remove stops the loop at once, and files removed before it stay removed.
        if (match && !QFile::remove(dir.filePath(file)))
            return -1;
    }
    return 0;
}
