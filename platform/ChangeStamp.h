#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class Database;

// Whether anything was written to a database since a moment: a live screen
// reads its tables again only when the stamp it took after its last read
// differs from the one now. Taking a stamp is one tiny statement and locks
// nothing. A stamp never misses a write (by another workstation, another
// connection or this one); it may change without one that matters to the
// caller (a write to another table, or on the server to another database).
//
// Stamps are only ever compared for equality: on the server a stamp is the
// set of transactions running and ended, which has no order.
struct DataChangeStamp
{
    qint64 others = -1; // file: commits by other connections
    qint64 own = -1;    // file: rows written by this thread's connection
    // Server: the transactions the server had not ended yet ("xmin:xmax:ids"
    // of its current snapshot). Any transaction that ends changes it, also one
    // that began before others that ended first.
    QByteArray running;
    // Server: taken inside a transaction (ids that transaction took before
    // may lie below the snapshot's xmax). Not part of what the stamp says.
    bool inTransaction = false;

    bool operator==(const DataChangeStamp &o) const
    {
        return others == o.others && own == o.own && running == o.running;
    }
};

DataChangeStamp ReadChangeStamp(Database &db);

// Taken inside a writing transaction right before its commit: what tells
// that transaction's end from others' (on a server its ids, its savepoints'
// too; on a file the rows it wrote).
struct OwnCommit
{
    QByteArray ids;
    // Server: the released savepoints that wrote (each took an id that no
    // lock shows any more).
    int savepointIds = 0;
    qint64 rows = -1; // file: rows this connection wrote since the transaction began
    // File: the stamp taken under the transaction's write lock. No other
    // connection commits before that lock goes with the commit, and the own
    // commit leaves the stamp as it was: it is the stamp after the commit.
    std::optional<DataChangeStamp> after;
};
OwnCommit BeforeOwnCommit(Database &db);

// For a reader that writes too: the stamp to keep after a commit of its own,
// when its tables were last read at `read`. The stamp now when nothing but
// that transaction ended since `read`, so the reader's next look reads
// nothing; else `read`, so that it reads what another connection, or another
// window of this program on the same connection, committed meanwhile.
DataChangeStamp StampAfterOwnCommit(Database &db, const DataChangeStamp &read, const OwnCommit &own);

// What a reader that keeps what it read between its reads (cursors, rows of
// a list) has seen of a database. Take the stamp at the look, read, keep the
// look's stamp:
//
//     if (seen.Changed(db))
//         readAgain();
//     seen.Keep();
//
// The stamp kept is the look's, never one taken later (after a question, or
// inside the reader's own write transaction): a commit that ended between
// the look and then would count as read. After a commit of its own the
// reader keeps the stamp after it only when nothing but that commit ended
// since the look (KeepAfterOwnCommit); else the next look reads again.
class SeenStamp
{
public:
    // Takes the stamp now as the look's: true when anything was written since
    // the stamp kept (always before the first Keep and after Forget).
    bool Changed(Database &db);
    // What the look found is held now: its stamp is kept.
    void Keep();
    // After a commit of the reader's own; `own` taken right before it.
    void KeepAfterOwnCommit(Database &db, const OwnCommit &own);
    // What was read may be incomplete (a read cut off): the next look reads.
    void Forget();

private:
    DataChangeStamp m_look;
    std::optional<DataChangeStamp> m_kept;
};
