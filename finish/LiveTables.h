#pragma once

#include "platform/ChangeStamp.h"
#include "platform/Table.h"

#include <QString>

// The tables the speaker and pre-warning lists read on each pass, and when a
// pass has to read them again: the first time, after Forget, for another
// choice (category or control), or when the database changed since.
struct TLiveTables
{
    TLiveTables(const QString &folder, int stage);

    // Opens what is not open yet.
    void open();
    // Whether a read for that choice is due now, the stamp to keep in `now`.
    bool due(Database &db, int choice, DataChangeStamp &now) const;
    void done(int choice, const DataChangeStamp &now);

    QString folder;
    int stage = 1;
    Table teiln, teilnZeit, kat, bahnen, bahnPosten;
    bool fresh = true;
    int lastChoice = -1;
    DataChangeStamp stamp;
};
