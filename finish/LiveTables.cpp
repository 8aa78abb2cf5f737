#include "finish/LiveTables.h"

TTablesWatch::TTablesWatch(std::initializer_list<const Table *> tables)
{
    for (const Table *t : tables)
        m_marks.emplace_back(t, ChangeMark());
}

bool TTablesWatch::stale()
{
    bool stale = !m_taken;
    for (auto &[table, mark] : m_marks) {
        if (stale)
            break;
        // Moves the mark on to now; nothing when the log cannot tell.
        const auto changed = table->changesSince(mark, 0);
        stale = !changed || !changed->empty();
    }
    if (stale) {
        for (auto &[table, mark] : m_marks)
            mark = table->changeMark();
        m_taken = true;
    }
    return stale;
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
