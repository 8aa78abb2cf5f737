#pragma once

#include "finish/FinishJournal.h"

#include "devices/SIDecode.h"
#include "devices/TimeDriv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

// What reaches the finish journal from a device: a SportIdent punch, a
// timing device's record, or a time the operator took with the PC clock.
using TFeedItem = std::variant<TOnlineStempel, TTimeOnlineStempel, TFinishRecord>;

// An item with the token it got when it arrived: a number of its own that
// goes with it into the journal, so a store whose answer was lost can be
// looked up before it is written again.
struct TFeedEntry
{
    quint64 token = 0;
    TFeedItem item;
    // When it arrived (milliseconds since 1970, UTC): the order of items
    // of one feed that waited in different places. 0: not known (kept
    // before the moment was kept with it).
    qint64 arrived = 0;
};

// A new token: random, never 0.
quint64 NewFeedToken();

// A feed file that another workstation left in its folder, no lock holding
// it, with items waiting in it.
struct TForeignFeedFile
{
    QString host;    // the workstation's folder name (its host name)
    QString path;
    int waiting = 0; // items in it
};

// The items of a feed that are not stored yet, kept in a small file of the
// workstation. Each item is appended the moment it arrives and flushed to the
// disk before anyone is told it was taken; a stored item is struck off by a
// line of its own, and a file whose items are all stored is emptied. What the
// file still holds when a window opens (after a close, the end of the
// program, a crash) is what still waits.
//
// The file is text, one line per change, LF ends, kept at a length of its
// own: the lines are followed by blanks up to it, so a line written and
// flushed does not change the file's size (nor anything else the disk keeps
// beside the data); the length grows only when the lines need more room,
// and a file with nothing waiting begins anew at its header now and then.
// Blanks without an LF read as no line.
//   PXFEED 1                                   the first line
//   + <token> P <TRecord> <Code> <Card> <Weekday> <Time>     a station punch
//   + <token> T <Kind> <Bib> <Channel> <Time>                a timing device's record
//   + <token> C <read ms> <SICnt> <StartNr> <CodeNr> <Zeit>  a PC-clock time
//   @ <token> <arrived ms>                     when the item arrived (before its "+" line)
//   - <token>                                  the item is stored
// Tokens are 16 hex digits, numbers decimal; <read ms> is the time of the
// press in milliseconds since 1970 (UTC), -1 when unknown. A line that does
// not read so (the last one, torn by a crash while written) is passed over.
//
// A file belongs to one feed: the feed holds a lock on it (Own) for as long
// as it lives, so no other window and no other copy of the program writes
// or empties it. Feeds of one kind (two windows of one class, two copies on
// one program folder) each get a file of their own beside the first one
// (Claim); a file whose owner is gone (closed, ended, crashed: the lock went
// with its process or its window) is taken over by the next feed of its
// kind that starts.
//
// The files of a workstation lie in a folder of its own below the folder the
// path names (its host name): two machines that share one program folder on
// a network never take over each other's files, whatever their locks show
// of each other. Files that lie in the path's own folder (from before the
// folders per workstation) are taken over as those of a feed that is gone.
//
// A file that another workstation left in its folder and no lock holds
// is taken over only when asked for (Foreign names them, a feed's
// TakeOver takes them): its workstation may still run on a share whose
// locks do not reach this one, so the volunteer decides.
//
// A file is made and removed together with a sync of its folder: a new name
// survives a power cut. Before an item counts as kept, the file it went into
// must still be the one at its name (not removed, the folder not replaced);
// otherwise the write fails as for a folder that cannot be written.
class TFeedFile
{
public:
    explicit TFeedFile(const QString &path);
    ~TFeedFile();
    TFeedFile(const TFeedFile &) = delete;
    TFeedFile &operator=(const TFeedFile &) = delete;

    const QString &Path() const { return m_path; }
    // The waiting items, in arrival order.
    QList<TFeedEntry> Load() const;
    // Appends an arrived item, flushed to the disk; false when the file
    // cannot be written (Error says why; the item then waits in memory only).
    bool Add(const TFeedEntry &entry);
    // Appends several in their order, flushed once; false as Add.
    bool Add(const QList<TFeedEntry> &entries);
    // Appends several in their order without flushing them: the caller
    // stores them at once. Stored, they need no flush (Forget); otherwise
    // Flushed flushes them. False as Add.
    bool AddUnflushed(const QList<TFeedEntry> &entries);
    // The lines AddUnflushed wrote need no flush: their items are stored.
    void Forget() { m_unflushed = false; }
    // Flushes what AddUnflushed wrote; false when that failed (Error says
    // why: the items may not be on the disk). True when none was due.
    bool Flushed();
    // Strikes a stored item off; with none left waiting, the file is emptied.
    // Without sync the line is not flushed by itself (the next flush takes
    // it): for an item the journal finds again by its token, a strike-off
    // lost in a crash only makes the item be looked up once more.
    bool Remove(quint64 token, bool noneLeft, bool sync = true);
    // Why the last write failed, in the operator's words.
    const QString &Error() const { return m_error; }

    // Takes the file for this object: a lock held until the object goes.
    // False when another feed (of this program or another) holds it, the
    // name is a symbolic link, the file is of a later format, or it cannot be
    // opened (Error says why).
    bool Own();
    // Takes the file as Own does, but only one that is there (none is made).
    bool Take() { return own(false); }
    bool Owned() const { return m_fd >= 0; }
    // Whether the owned file is still the one at its name (not removed, not
    // replaced, its folder not replaced); true for a file not owned.
    bool Intact() const;
    // A write failed because the owned file was removed or replaced: what
    // it held is not on the disk any more.
    bool Lost() const { return m_lost; }
    // The folder of this workstation's feed files below folder.
    static QString HostFolder(const QString &folder);
    // Where a feed asking for path keeps its file (path's name in the host
    // folder of path's folder).
    static QString Place(const QString &path);
    // Whether bytes begin as a feed file of a later format than this
    // program writes (such a file is left as it is).
    static bool LaterFormat(const QByteArray &bytes);
    // Removes the owned file (nothing in it waits any more).
    void Discard();
    // Whether another feed holds the file at path now.
    static bool InUse(const QString &path);
    // The files of the kind of path: path itself and those beside it that
    // more feeds of the kind made, the first first.
    static QStringList Kind(const QString &path);
    // A file of path's kind for one feed, at Place(path): the first one
    // nobody holds, or a new one beside them. The items of every other file
    // of the kind whose owner is gone (there, or at path itself from before
    // the folders per workstation) are taken over: written into the claimed
    // file behind its own, and their files removed. waiting: the claimed
    // file's items then, each token once. Null when no file of the kind can
    // be written (error says why). later: the files of the kind of a later
    // format, left untouched.
    static std::unique_ptr<TFeedFile> Claim(const QString &path, QList<TFeedEntry> &waiting, QString *error = nullptr,
                                            QStringList *later = nullptr);
    // The files of path's kind in the folders of the other workstations
    // beside this one's (below path's folder) that no lock holds and that
    // keep items, by workstation and name.
    static QList<TForeignFeedFile> Foreign(const QString &path);

    // The waiting items of a file's bytes (the parser of Load).
    static QList<TFeedEntry> Parse(const QByteArray &bytes);
    // One item's line, with its LF.
    static QByteArray Line(const TFeedEntry &entry);

private:
    // Appends bytes (with none waiting any more, renew: the file may begin
    // anew at its header).
    bool write(const QByteArray &bytes, bool renew, bool sync = true);
    bool own(bool create);
    bool fail(int error);
    QString m_path;
    QString m_error;
    int m_fd = -1;       // open and locked while owned
    bool m_held = false; // the last own() found the name taken (another's lock, a link, a later format)
    bool m_later = false; // ... by a file of a later format
    bool m_lost = false; // the owned file was removed or replaced
    qint64 m_end = -1;   // of an owned file: where the next line goes (-1: not read yet)
    qint64 m_size = -1;  // of an owned file: its length
    bool m_unflushed = false; // lines AddUnflushed wrote that Flushed still flushes
};
