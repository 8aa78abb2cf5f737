// A disk that reports write errors at the sync: fsync and fdatasync of the
// chosen files and folders fail with EIO, every other sync is the system's.
// See FailSync.h for the choice made from a test; a program of its own is
// given the library with LD_PRELOAD and the choice in the environment:
//
//   PENDRIX_FAIL_SYNC=<path>          what at or below path is synced fails
//   PENDRIX_FAIL_SYNC_OF=<which>      all (the default), data (files only),
//                                     folders (folders only) or folder (the
//                                     folder path itself only)
// The library itself is plain C++ without Qt.
#define PENDRIX_FAIL_SYNC_LIBRARY
#include "testing/FailSync.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

pthread_mutex_t choiceMutex = PTHREAD_MUTEX_INITIALIZER;
char failingPath[PATH_MAX];
int failingKind = PENDRIX_FAIL_SYNC_ALL;
std::atomic<bool> armed{false};
unsigned failedCount = 0;

int kindOf(const char *which)
{
    if (!which || !*which || strcmp(which, "all") == 0)
        return PENDRIX_FAIL_SYNC_ALL;
    if (strcmp(which, "data") == 0)
        return PENDRIX_FAIL_SYNC_DATA;
    if (strcmp(which, "folders") == 0)
        return PENDRIX_FAIL_SYNC_FOLDERS;
    if (strcmp(which, "folder") == 0)
        return PENDRIX_FAIL_SYNC_FOLDER;
    return -1;
}

} // namespace

extern "C" void pendrix_fail_sync(const char *path, int kind)
{
    pthread_mutex_lock(&choiceMutex);
    armed = false;
    if (path && *path && strlen(path) < sizeof failingPath) {
        // The name the kernel gives an open file: absolute, links resolved.
        if (!realpath(path, failingPath))
            snprintf(failingPath, sizeof failingPath, "%s", path);
        failingKind = kind;
        armed = true;
    }
    failedCount = 0;
    pthread_mutex_unlock(&choiceMutex);
}

extern "C" unsigned pendrix_failed_syncs(void)
{
    pthread_mutex_lock(&choiceMutex);
    const unsigned n = failedCount;
    pthread_mutex_unlock(&choiceMutex);
    return n;
}

namespace {

__attribute__((constructor)) void chooseFromEnvironment()
{
    const char *path = getenv("PENDRIX_FAIL_SYNC");
    if (!path || !*path)
        return;
    const int kind = kindOf(getenv("PENDRIX_FAIL_SYNC_OF"));
    if (kind < 0) {
        fprintf(stderr, "PENDRIX_FAIL_SYNC_OF: all, data, folders or folder\n");
        return;
    }
    pendrix_fail_sync(path, kind);
}

// Whether the sync of fd is to fail, counted when it is.
bool failing(int fd)
{
    if (!armed.load())
        return false;
    char link[64], name[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    struct stat st;
    if (n <= 0 || fstat(fd, &st) != 0)
        return false;
    name[n] = '\0';
    // A file written without a name yet (O_TMPFILE) is "<folder>/#123 (deleted)".
    const bool isFolder = S_ISDIR(st.st_mode);
    bool fail = false;
    pthread_mutex_lock(&choiceMutex);
    if (armed) {
        const size_t len = strlen(failingPath);
        const bool same = std::strcmp(name, failingPath) == 0;
        const bool below = std::strncmp(name, failingPath, len) == 0 && name[len] == '/';
        switch (failingKind) {
        case PENDRIX_FAIL_SYNC_DATA: fail = !isFolder && (same || below); break;
        case PENDRIX_FAIL_SYNC_FOLDERS: fail = isFolder && (same || below); break;
        case PENDRIX_FAIL_SYNC_FOLDER: fail = isFolder && same; break;
        default: fail = same || below; break;
        }
        failedCount += fail ? 1 : 0;
    }
    pthread_mutex_unlock(&choiceMutex);
    return fail;
}

int syncOrFail(int fd, const char *name)
{
    const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, name));
    if (failing(fd)) {
        errno = EIO;
        return -1;
    }
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" {

int fsync(int fd) { return syncOrFail(fd, "fsync"); }

int fdatasync(int fd) { return syncOrFail(fd, "fdatasync"); }

} // extern "C"
