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

// Syncs the data of the open file fd; a file system without a sync of its
// own (EINVAL) has nothing more to do.
bool syncData(int fd)
{
    if (fd < 0)
        return false;
    int result;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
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

PlaceResult RenameIntoPlace(const QString &from, const QString &to)
{
    if (!syncPath(from))
        return {};
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return {};
    const QString target = folderOf(to), source = folderOf(from);
    bool synced = SyncFolder(target);
    if (source != target)
        synced = SyncFolder(source) && synced;
    return {true, synced};
}

PlaceResult CommitIntoPlace(QSaveFile &file)
{
    // QSaveFile::commit() syncs the data too but renames whatever that sync
    // said: after a failed sync (a disk that reports a write error) the new
    // name would stand on bytes that may never reach the disk. The data is
    // synced here first, and the old file stays when that fails.
    if (!file.isOpen() || !file.flush() || !syncData(file.handle())) {
        file.cancelWriting();
        return {};
    }
    if (!file.commit())
        return {};
    return {true, SyncFolder(folderOf(file.fileName()))};
}

PlaceResult WriteIntoPlace(const QString &fileName, const std::function<bool(QIODevice &)> &write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // A throw leaves through the save file's end, which removes what was
    // written beside.
    if (!write(file)) {
        file.cancelWriting();
        return {};
    }
    return CommitIntoPlace(file);
}
