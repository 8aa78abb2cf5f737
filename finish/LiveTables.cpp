#include "finish/LiveTables.h"

TLiveTables::TLiveTables(const QString &folder, int stage) : folder(folder), stage(stage < 1 ? 1 : stage)
{
    teiln.setTableName(QStringLiteral("Teiln")); // primary order: the participants as their lists run
    teilnZeit.setTableName(QStringLiteral("TeilnZeit"));
    kat.setTableName(QStringLiteral("Kat"));
    bahnen.setTableName(QStringLiteral("Bahnen"));
    bahnPosten.setTableName(QStringLiteral("BahnPosten"));
    bahnPosten.setIndexName(QStringLiteral("PNr"));
}

void TLiveTables::open()
{
    for (Table *t : {&teiln, &teilnZeit, &kat, &bahnen, &bahnPosten}) {
        if (t->active())
            continue;
        t->setDatabaseName(folder);
        t->open();
    }
}

bool TLiveTables::due(Database &db, int choice, DataChangeStamp &now) const
{
    // Taken before the read: a write in between makes the next pass read again.
    now = ReadChangeStamp(db);
    return fresh || choice != lastChoice || now != stamp;
}

void TLiveTables::done(int choice, const DataChangeStamp &now)
{
    fresh = false;
    lastChoice = choice;
    stamp = now;
}
