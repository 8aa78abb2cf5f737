#include "platform/FolderSync.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Syncs the file or folder at path (flags: O_DIRECTORY when it must be a
// folder). Some file systems (a few network and user-space ones) cannot sync
// a folder and say so with EINVAL; there is nothing more to do there.
bool syncPath(const QString &path, int flags = 0)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

bool SyncFolder(const QString &folder)
{
    return syncPath(folder, O_DIRECTORY);
}

bool RenameIntoPlace(const QString &from, const QString &to)
{
    if (!syncPath(from))
        return false;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    const QString target = folderOf(to), source = folderOf(from);
    bool synced = SyncFolder(target);
    if (source != target)
        synced = SyncFolder(source) && synced;
    return synced;
}

bool CommitIntoPlace(QSaveFile &file)
{
    return file.commit() && SyncFolder(folderOf(file.fileName()));
}
