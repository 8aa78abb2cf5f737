// Syncs that fail as on a disk that reports a write error (FailSync.c): a
// test program linked with the library chooses here what fails; another
// program gets the library with LD_PRELOAD and the choice from its
// environment.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PENDRIX_FAIL_SYNC_ALL = 0,     // files and folders at or below the path
    PENDRIX_FAIL_SYNC_DATA = 1,    // files at or below the path
    PENDRIX_FAIL_SYNC_FOLDERS = 2, // folders at or below the path
    PENDRIX_FAIL_SYNC_FOLDER = 3   // the folder path itself
};

// From now on fsync and fdatasync of what kind chooses at path fail with
// EIO; a null or empty path stops that. Counts failed syncs from 0.
void pendrix_fail_sync(const char *path, int kind);
// How many syncs failed since the last choice.
unsigned pendrix_failed_syncs(void);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(PENDRIX_FAIL_SYNC_LIBRARY)
#include <QFile>
#include <QString>

// Syncs failing while it lives.
class FailingSyncs
{
public:
    FailingSyncs(const QString &path, int kind) { pendrix_fail_sync(QFile::encodeName(path).constData(), kind); }
    ~FailingSyncs() { pendrix_fail_sync(nullptr, 0); }
    FailingSyncs(const FailingSyncs &) = delete;
    FailingSyncs &operator=(const FailingSyncs &) = delete;
    unsigned failed() const { return pendrix_failed_syncs(); }
};
#endif
