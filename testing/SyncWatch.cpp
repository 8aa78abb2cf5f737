/*
 * Stands in for the C library's rename, link and sync calls by defining functions of the same
 * names, each forwarding to the next definition found by dlsym. While watching is set, each
 * successful call appends an Event under eventsMutex, naming what it touched by device and inode
 * rather than by path, so later renames do not confuse them. SyncWatch's constructor clears the
 * list and starts watching; its queries walk the list in call order. errno is kept across the
 * bookkeeping so callers see the real call's error.
 */
#include "testing/SyncWatch.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name put in place (by a rename or a link), or a sync.
struct Event
{
    bool isRename = false; // a name put in place
    bool leaves = false;   // a rename: the old name goes
    std::string name;     // the new name, or what was synced
    dev_t dev = 0;        // what was renamed or synced
    ino_t ino = 0;
    // Only a regular file has data whose sync unsynced() demands.
    bool isFile = false;
    dev_t folderDev = 0;  // a rename's folders: the new one and the old one
    ino_t folderIno = 0;
    dev_t fromFolderDev = 0;
    ino_t fromFolderIno = 0;
};

std::mutex eventsMutex;
std::vector<Event> events;
// Read on every call without the mutex so an unwatched call costs one load; events is only touched
// under eventsMutex.
std::atomic<bool> watching{false};

template <typename F>
F systemCall(const char *name)
{
    // RTLD_NEXT skips this program's own definition, so a wrapper reaches the system's function
    // instead of calling itself.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string linkTarget(const std::string &link)
{
    char buffer[PATH_MAX];
    // One byte is kept spare and the returned length is used; a failed or empty readlink gives an
    // empty string.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The absolute name of path as a call relative to dirfd sees it, its folder's links resolved.
std::string absoluteName(int dirfd, const char *path)
{
    std::string name = path;
    // An empty or relative path is prefixed with the working folder or with the folder behind
    // dirfd, read from its /proc/self/fd link.
    if (name.empty() || name[0] != '/') {
        std::string base;
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "";
        } else {
            base = linkTarget("/proc/self/fd/" + std::to_string(dirfd));
        }
        name = base + "/" + name;
    }
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.find_last_of('/');
    // Only the folder goes through realpath, as the last part may not exist yet; "/tmp/a/x" gives
    // "/tmp/a", "/x" gives "/". When realpath fails the unresolved name is returned.
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved))
        return std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name.substr(slash + 1);
    return name;
}

std::string folderOf(const std::string &name)
{
    const size_t slash = name.find_last_of('/');
    return slash == 0 ? "/" : name.substr(0, slash);
}

void identify(const std::string &name, dev_t &dev, ino_t &ino)
{
    struct stat st = {};
    // lstat names a symbolic link itself; on failure dev and ino keep what the caller set.
    if (::lstat(name.c_str(), &st) == 0) {
        dev = st.st_dev;
        ino = st.st_ino;
    }
}

// statFlags: how fstatat finds what from names (a link follows /proc/self/fd/N).
int watchedPlace(int oldDir, const char *from, int statFlags, bool leaves, int newDir, const char *to,
                 const std::function<int()> &call)
{
    if (!watching.load())
        return call();
    Event e;
    e.isRename = true;
    e.leaves = leaves;
    const std::string oldName = absoluteName(oldDir, from);
    struct stat st = {};
    // The old name is looked up before the call, as after a rename it no longer exists.
    if (::fstatat(oldDir, from, &st, statFlags) == 0) {
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.isFile = S_ISREG(st.st_mode);
    }
    identify(folderOf(oldName), e.fromFolderDev, e.fromFolderIno);
    const int result = call();
    // Saved at once: absoluteName, lstat and allocation below may change errno before it is
    // restored.
    const int error = errno;
    // A failed call notes nothing.
    if (result == 0) {
        e.name = absoluteName(newDir, to);
        identify(folderOf(e.name), e.folderDev, e.folderIno);
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(std::move(e));
    }
    errno = error;
    return result;
}

int watchedSync(int fd, int (*call)(int))
{
    if (!watching.load())
        return call(fd);
    const int result = call(fd);
    const int error = errno;
    Event e;
    struct stat st = {};
    // A sync is noted by the inode of fd; the /proc link gives the name only as text.
    if (result == 0 && ::fstat(fd, &st) == 0) {
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.name = linkTarget("/proc/self/fd/" + std::to_string(fd));
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(std::move(e));
    }
    errno = error;
    return result;
}

// Searches the half-open range [from, to) for a sync of that device and inode.
bool syncedBetween(const std::vector<Event> &list, size_t from, size_t to, dev_t dev, ino_t ino)
{
    for (size_t k = from; k < to; ++k)
        if (!list[k].isRename && list[k].dev == dev && list[k].ino == ino)
            return true;
    return false;
}

} // namespace

extern "C" {

int rename(const char *from, const char *to) noexcept
{
    static const auto real = systemCall<int (*)(const char *, const char *)>("rename");
    return watchedPlace(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW, true, AT_FDCWD, to, [&] { return real(from, to); });
}

int renameat(int oldDir, const char *from, int newDir, const char *to) noexcept
{
    static const auto real = systemCall<int (*)(int, const char *, int, const char *)>("renameat");
    return watchedPlace(oldDir, from, AT_SYMLINK_NOFOLLOW, true, newDir, to, [&] { return real(oldDir, from, newDir, to); });
}

int renameat2(int oldDir, const char *from, int newDir, const char *to, unsigned flags) noexcept
{
    static const auto real = systemCall<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return watchedPlace(oldDir, from, AT_SYMLINK_NOFOLLOW, true, newDir, to,
                        [&] { return real(oldDir, from, newDir, to, flags); });
}

// A link makes a name for a file, as Qt puts a file written without a name
// (O_TMPFILE) in place.
int link(const char *from, const char *to) noexcept
{
    static const auto real = systemCall<int (*)(const char *, const char *)>("link");
    return watchedPlace(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW, false, AT_FDCWD, to, [&] { return real(from, to); });
}

int linkat(int oldDir, const char *from, int newDir, const char *to, int flags) noexcept
{
    static const auto real = systemCall<int (*)(int, const char *, int, const char *, int)>("linkat");
    // AT_SYMLINK_FOLLOW maps to following the link; AT_EMPTY_PATH passes through so an empty from
    // looks at oldDir itself.
    const int statFlags = (flags & AT_SYMLINK_FOLLOW ? 0 : AT_SYMLINK_NOFOLLOW) | (flags & AT_EMPTY_PATH);
    return watchedPlace(oldDir, from, statFlags, false, newDir, to,
                        [&] { return real(oldDir, from, newDir, to, flags); });
}

int fsync(int fd)
{
    static const auto real = systemCall<int (*)(int)>("fsync");
    // fsync and fdatasync are noted alike; neither is told apart from the other.
    return watchedSync(fd, real);
}

int fdatasync(int fd)
{
    static const auto real = systemCall<int (*)(int)>("fdatasync");
    return watchedSync(fd, real);
}

} // extern "C"

SyncWatch::SyncWatch()
{
    std::lock_guard<std::mutex> lock(eventsMutex);
    // Events of an earlier watch are dropped, so each watch sees only calls made while it lives.
    events.clear();
    watching.store(true);
}

SyncWatch::~SyncWatch()
{
    // The list is kept after watching stops; placed() and the other queries still read it.
    watching.store(false);
}

QStringList SyncWatch::placed() const
{
    std::lock_guard<std::mutex> lock(eventsMutex);
    QStringList names;
    for (const Event &e : events)
        if (e.isRename)
            names << QString::fromStdString(e.name);
    return names;
}

QStringList SyncWatch::unsynced() const
{
    std::lock_guard<std::mutex> lock(eventsMutex);
    QStringList lines;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event &e = events[i];
        if (!e.isRename)
            continue;
        const QString name = QString::fromStdString(e.name);
        // Only a folder sync after the placement counts.
        if (!syncedBetween(events, i + 1, events.size(), e.folderDev, e.folderIno))
            lines << QStringLiteral("the folder is not synced after %1 was put in place").arg(name);
        // A rename within one folder is already covered by the check above.
        if (e.leaves && e.fromFolderIno != e.folderIno
            && !syncedBetween(events, i + 1, events.size(), e.fromFolderDev, e.fromFolderIno))
            lines << QStringLiteral("the folder left is not synced after the rename to %1").arg(name);
        bool last = true;
        for (size_t k = i + 1; k < events.size() && last; ++k)
            last = !(events[k].isRename && events[k].dev == e.dev && events[k].ino == e.ino);
        // A data sync anywhere before this placement counts, searched in [0, i).
        if (e.isFile && last && !syncedBetween(events, 0, i, e.dev, e.ino))
            lines << QStringLiteral("the data is not synced before %1 was put in place").arg(name);
    }
    return lines;
}

bool SyncWatch::syncedAfterLastRename(const QString &folder) const
{
    dev_t dev = 0;
    ino_t ino = 0;
    identify(folder.toStdString(), dev, ino);
    std::lock_guard<std::mutex> lock(eventsMutex);
    // last is the index just after the final placement, or 0 when there was none, so then any sync
    // counts.
    size_t last = 0;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].isRename)
            last = i + 1;
    // An ino of 0 means the folder could not be looked up, and the answer is false.
    return ino != 0 && syncedBetween(events, last, events.size(), dev, ino);
}
