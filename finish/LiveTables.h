#pragma once

#include "platform/ChangeStamp.h"
#include "platform/Table.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// Whether what a reader keeps from some tables across its reads (courses,
// categories) still holds: the change log tells whether any of them was
// written since it was read.
class TTablesWatch
{
public:
    explicit TTablesWatch(std::initializer_list<const Table *> tables);

    // Inside the read transaction the reader reads in: true when what it
    // keeps from the tables has to be read again (the first time, after
    // forget(), a table written since, or the log cannot tell). Either way
    // the marks stand afterwards at the state that transaction reads.
    bool stale();
    void forget();

private:
    std::vector<const Table *> m_tables;
    ChangeMark m_mark; // one for all: the change log is the database's
    bool m_taken = false;
};

// The tables the speaker and pre-warning lists read on each pass, and when a
// pass has to read them again: the first time, after Forget, for another
// choice (category or control), or when the database changed since.
struct TLiveTables
{
    TLiveTables(const QString &folder, int stage);

    // The names of the tables, as a look at the change log asks for them.
    static QStringList names();

    // Opens what is not open yet.
    void open();
    // Whether a read for that choice is due now: the look, its stamp taken
    // before the read, so that a write in between makes the next pass read
    // again. done() keeps it once the read is done. Once told() the reader
    // takes no stamp: a change counts when the caller said so (changed()),
    // until a read is done.
    bool due(Database &db, int choice);
    void done(int choice);
    void tell();
    void changed() { changeTold = true; }

    QString folder;
    int stage = 1;
    Table teiln, teilnZeit, kat, bahnen, bahnPosten;
    bool fresh = true;
    int lastChoice = -1;
    SeenStamp stamp;
    bool told = false;       // the caller says what changed
    bool changeTold = false; // said, not read yet
};
