#pragma once

#include "finish/FinishJournal.h"

#include "devices/SIDecode.h"
#include "devices/TimeDriv.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
};

// A new token: random, never 0.
quint64 NewFeedToken();

// The items of a feed that are not stored yet, kept in a small file of the
// workstation. Each item is appended the moment it arrives and flushed to the
// disk before anyone is told it was taken; a stored item is struck off by a
// line of its own, and a file whose items are all stored is emptied. What the
// file still holds when a window opens (after a close, the end of the
// program, a crash) is what still waits.
//
// The file is text, one line per change, LF ends:
//   PXFEED 1                                   the first line
//   + <token> P <TRecord> <Code> <Card> <Weekday> <Time>     a station punch
//   + <token> T <Kind> <Bib> <Channel> <Time>                a timing device's record
//   + <token> C <read ms> <SICnt> <StartNr> <CodeNr> <Zeit>  a PC-clock time
//   - <token>                                  the item is stored
// Tokens are 16 hex digits, numbers decimal; <read ms> is the time of the
// press in milliseconds since 1970 (UTC), -1 when unknown. A line that does
// not read so (the last one, torn by a crash while written) is passed over.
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
    // cannot be written (the item then waits in memory only).
    bool Add(const TFeedEntry &entry);
    // Strikes a stored item off; with none left waiting, the file is emptied.
    bool Remove(quint64 token, bool noneLeft);

    // The waiting items of a file's bytes (the parser of Load).
    static QList<TFeedEntry> Parse(const QByteArray &bytes);
    // One item's line, with its LF.
    static QByteArray Line(const TFeedEntry &entry);

private:
    bool write(const QByteArray &bytes, bool truncate);
    QString m_path;
};
