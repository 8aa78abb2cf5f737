#include "finish/LiveTables.h"

#include "platform/ChangeWatch.h"

TTablesWatch::TTablesWatch(std::initializer_list<const Table *> tables) : m_tables(tables) {}

bool TTablesWatch::stale()
{
    if (m_taken) {
        // All tables by one statement, the mark moved on to now; nothing
        // when the log cannot tell.
        if (const std::optional<bool> changed = AnyChangedSince(m_tables, m_mark))
            return *changed;
    }
    // One mark serves all (the log is the database's), when every table
    // keeps its log; else none, and every look reads.
    m_mark = TablesMark(m_tables);
    m_taken = true;
    return true;
}

void TTablesWatch::forget() { m_taken = false; }

TLiveTables::TLiveTables(const QString &folder, int stage) : folder(folder), stage(stage < 1 ? 1 : stage)
{
    teiln.setTableName(QStringLiteral("Teiln")); // primary order: the participants as their lists run
    teilnZeit.setTableName(QStringLiteral("TeilnZeit"));
    kat.setTableName(QStringLiteral("Kat"));
    bahnen.setTableName(QStringLiteral("Bahnen"));
    bahnPosten.setTableName(QStringLiteral("BahnPosten"));
    bahnPosten.setIndexName(QStringLiteral("PNr"));
}

QStringList TLiveTables::names()
{
    return {QStringLiteral("Teiln"), QStringLiteral("TeilnZeit"), QStringLiteral("Kat"), QStringLiteral("Bahnen"),
            QStringLiteral("BahnPosten")};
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

bool TLiveTables::due(Database &db, int choice)
{
    const bool written = told ? changeTold : stamp.Changed(db);
    return fresh || choice != lastChoice || written;
}

void TLiveTables::done(int choice)
{
    fresh = false;
    lastChoice = choice;
    if (told)
        changeTold = false;
    else
        stamp.Keep();
}

void TLiveTables::tell()
{
    told = true;
    changeTold = true; // what changed before is not known
}
