#pragma once

#include <QByteArray>
#include <QtGlobal>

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

    bool operator==(const DataChangeStamp &) const = default;
};

DataChangeStamp ReadChangeStamp(Database &db);

// Taken inside a writing transaction right before its commit: what tells
// that transaction's end from others' (on a server its ids, its savepoints'
// too; nothing to ask on a file).
struct OwnCommit
{
    QByteArray ids;
};
OwnCommit BeforeOwnCommit(Database &db);

// For a reader that writes too (the finish journal): the stamp to keep after
// a commit of its own, when its tables were last read at `read`. The stamp
// now when nothing but that transaction ended since `read`, so the reader's
// next look reads nothing; else `read`, so that it reads what another
// connection committed meanwhile.
DataChangeStamp StampAfterOwnCommit(Database &db, const DataChangeStamp &read, const OwnCommit &own);
