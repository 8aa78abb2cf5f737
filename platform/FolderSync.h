#pragma once

#include <QString>

#include <functional>

class QIODevice;
class QSaveFile;

// What a file or folder put in place by a rename needs to survive a power
// cut. A rename changes only the folder's entries; until the folder is
// synced the file system may keep the change in memory for seconds, and a
// cut in that time brings the old name (or none) back. Everything the
// program renames into place goes through RenameIntoPlace or
// CommitIntoPlace, so that what it reports as done is on the disk.

// Syncs the entries of folder: a name made, renamed or removed in it
// survives a power cut. False when the folder cannot be opened or the sync
// fails; a file system that offers no sync of a folder counts as synced.
bool SyncFolder(const QString &folder);

// How far putting a file or folder in place by a rename got. As a truth
// value: done, in place and on the disk.
struct PlaceResult
{
    bool inPlace = false; // the new one is under its name and is what is read from now on
    bool synced = false;  // and the folders are synced: a power cut keeps it

    explicit operator bool() const { return inPlace && synced; }
    // In place and in use, but a power cut now may bring the old one (or
    // none) back: the folder's sync failed after the rename.
    bool notYetSafe() const { return inPlace && !synced; }
};

// Puts the file or folder from in the place of to (both in one file system;
// a file at to is replaced in one step, a folder at to must be empty). First
// from itself is synced (the data of a file, the entries of a folder), then
// renamed, then the folder of to (and that of from, when another) synced.
// Not in place when the first sync or the rename failed: to is as it was.
PlaceResult RenameIntoPlace(const QString &from, const QString &to);

// Commits file: its data synced (the old file stays when that fails), then
// renamed into place, then its folder synced.
PlaceResult CommitIntoPlace(QSaveFile &file);

// Writes a file beside fileName through write, which gets it open and says
// whether every byte went out, and commits it into place (CommitIntoPlace)
// only then. Otherwise, and when write throws (the exception goes on to the
// caller), the file under fileName is as it was and nothing is left beside
// it: a list cut short is never taken for the whole one.
PlaceResult WriteIntoPlace(const QString &fileName, const std::function<bool(QIODevice &)> &write);
