#pragma once

#include <QtGlobal>

class Database;

// Whether anything was written to a database since a moment: a live screen
// reads its tables again only when the stamp it took after its last read
// differs from the one now. Taking a stamp is one tiny statement and locks
// nothing. A stamp never misses a write (by another workstation, another
// connection or this one); it may change without one that matters to the
// caller (a write to another table, or on the server to another database).
struct DataChangeStamp
{
    qint64 others = -1; // commits by other connections
    qint64 own = -1;    // rows written by this thread's connection
    bool operator==(const DataChangeStamp &) const = default;
};

DataChangeStamp ReadChangeStamp(Database &db);
