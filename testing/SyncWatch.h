// The renames, links and syncs of this process, watched: what a power cut
// in the seconds after an operation would undo of the names it put in place.
//
// The test program's own rename, renameat, renameat2, link, linkat, fsync
// and fdatasync stand between the program (and Qt and the database engine)
// and the system's: each call is passed on as it is and, while a SyncWatch
// lives, noted in order with the file or folder it concerns and its folder.
// A name put in place is a rename's new name or a link's (Qt writes a new
// file without a name and links it in place).
#pragma once

#include <QString>
#include <QStringList>

class SyncWatch
{
public:
    SyncWatch();
    ~SyncWatch();
    SyncWatch(const SyncWatch &) = delete;
    SyncWatch &operator=(const SyncWatch &) = delete;

    // Every name put in place meanwhile (absolute, its folder's links
    // resolved), in order.
    QStringList placed() const;
    // What would not survive a power cut now, one line each: a name put in
    // place whose folder was not synced after it (nor, for a rename into
    // another folder, the folder it left); a file put in its last place
    // whose data was not synced before.
    QStringList unsynced() const;
    // Whether folder was synced after the last name was put in place.
    bool syncedAfterLastRename(const QString &folder) const;
};
