#pragma once

#include "platform/FolderSync.h"

#include <QString>
#include <QStringList>

#include <functional>

// Files of competition folders on disk: back-up and restore copies, and the
// deletion of a competition folder. No windows here: the back-up dialog and
// the choose/delete dialog call these and show what they report. What they
// report as written is on the disk: every file and folder they put in place
// has its folder synced after it.
//
// A back-up is a plain folder: every file of the competition folder but the
// lock files, the database written as a consistent copy, and the card log of
// the competition under the name "silog.sid".

// One step of the progress bar per file found, copied or skipped.
using FileStep = std::function<void()>;

// Writes bytes to file (its folder made when missing) when it does not hold
// them already; an existing file is replaced only by a whole one. False when
// it cannot be written or not synced into its folder.
bool WriteFileCopy(const QString &file, const QByteArray &bytes);

// Copies from over whatever lies at to. The copy goes to a side name first,
// so an existing file is replaced only by a whole one, and is on the disk
// under its name when this returns true. On failure detail says why.
PlaceResult CopyFileReplacing(const QString &from, const QString &to, QString *detail = nullptr);

// Why a file whose opening, writing or sync failed was not written, as the
// user is told it beside the file's name (in place of the errorString of its
// QFile or QSaveFile, the system's or Qt's English words): its folder
// missing, the file or folder write-protected, or else a full disk or a
// write error of the disk; and that the file there before stays as it was.
QString NotWrittenReason(const QString &fileName);

// What the user is told of a file or folder that was put in place and is used
// from now on, but whose folder could not be synced: a power cut now may bring
// what was there before back.
QString NotYetSafeText(const QString &what);

// The card log's name inside a back-up.
QString BackupCardLogName();   // "silog.sid"

// Lock files of the table layer: extension ".lck" in any letter case.
bool IsLockFile(const QString &fileName);

// The plain files of a folder (hidden and read-only ones included, no folders).
int CountFolderFiles(const QString &folder);

struct FileCopyResult
{
    bool complete = true;   // every file that should be copied was copied
    QString failedFile;     // the first one that was not
    QString detail;         // why, as far as known
    bool synced = true;     // complete, and every folder synced after the files put in it
};

// Copies every plain file of source but lock files (and the names in skip,
// compared without letter case) into target under the same name, replacing
// what is there. Stops at the first file that cannot be copied; a file in
// place whose folder could not be synced counts as copied, not synced.
FileCopyResult CopyFolderFiles(const QString &source, const QString &target, const FileStep &step,
                               const QStringList &skip = {});

// Backs the competition folder up into target (which must exist): the
// database as a consistent copy taken while others may write, every other
// file but lock files and the engine's journal, and cardLog (when it exists)
// as "silog.sid". A failure says which file. A back-up complete but with a
// folder that could not be synced (its own or the one above) is there but
// not yet safe: synced is false. In client/server mode
// serverDatabase names the competition's database on the server, which the
// back-up then holds as the same file a local one does.
FileCopyResult BackupWKFolder(const QString &wkFolder, const QString &cardLog, const QString &target,
                              const FileStep &step, const QString &serverDatabase = {});

// Where a restore stands when it ends.
enum class RestoreStatus {
    Done,             // the back-up replaced the competition
    NoDatabase,       // the back-up folder holds no database: nothing touched
    CopyFailed,       // the copy into the new folder failed: nothing touched
    SwapFailed,       // the new folder could not take the competition's place: nothing touched
    NotSynced         // the back-up took the competition's place, but not all of it is whole
                      // on the disk: a folder's sync failed (synced false), a power cut
                      // may undo it; or the card log was kept (cardLogKept)
};

struct RestoreResult
{
    RestoreStatus status = RestoreStatus::Done;
    QString detail;
    // NotSynced: whether what was put in place is on the disk.
    bool synced = true;
    // NotSynced: the back-up's card log could not take the place of the
    // workstation's, which is as it was before the restore.
    bool cardLogKept = false;
};

// Restores a back-up over the competition folder wkFolder: the back-up is
// copied into a new folder beside the competition first, and only when that
// copy is complete does it take the competition's place (the old folder is
// removed afterwards). Then the card log: the competition's one is replaced
// by the back-up's "silog.sid"; a back-up without one leaves it as it is.
// Every table of this program open on the competition is closed before the
// swap. Done means the restored folder and card log are on the disk. On any
// failure but NotSynced the competition and its card log stay as they were;
// NotSynced with cardLogKept has the back-up's competition beside the
// workstation's card log as it was.
// In client/server mode serverDatabase names the competition's database on
// the server: the back-up's tables replace its tables there (in one
// transaction, before the folder is swapped), and the folder takes every
// other file of the back-up.
RestoreResult RestoreWKFolder(const QString &backupFolder, const QString &wkFolder, const QString &cardLog,
                              const FileStep &step, const QString &serverDatabase = {});

// True when folder is a competition folder of dataRoot: the data root itself
// + "PXWK" + four digits (0001 to 9999), no symbolic link, after the paths are
// made absolute and cleaned. Nothing else may ever be deleted as a competition.
bool IsWKFolder(const QString &dataRoot, const QString &folder);

enum class DeleteStatus {
    Deleted,
    Refused,       // not a competition folder of the data root: nothing deleted
    Incomplete     // some files could not be deleted; what could be stays deleted
};

// Deletes a competition folder with everything in it (read-only files
// included; symbolic links inside are removed, never followed). Closes this
// program's tables on its database first. In client/server mode
// serverDatabase names the competition's database on the server, which goes too.
DeleteStatus DeleteWKFolder(const QString &dataRoot, const QString &folder, const QString &serverDatabase = {});
