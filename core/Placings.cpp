/*
 * Recomputes and stores each category's places for every stage. CalcPlacings first recomputes run
 * times from the punches, then ranks them. StorePlacings reads the categories and participants
 * once on its own table objects, groups the participants by category and ranks each stage with
 * RankPlaces. It writes only the places that changed, all in one transaction, then refreshes the
 * caller's browsing participant table.
 */
#include "core/Placings.h"

#include "core/PXWKZeiten.h"
#include "core/PXWKZeiten_p.h"
#include "core/Ranking.h"
#include "core/WarteBox.h"
#include "platform/Database.h"

#include <memory>

using namespace pxwkzeiten;

int CalcPlacings(Table &kat, Table &teiln, int n)
{
    // The count RecalcTimes returns is dropped; the answer is the number of places written.
    RecalcTimes(teiln.databaseName(), n);
    return StorePlacings(kat, teiln, n);
}

int StorePlacings(Table &kat, Table &teiln, int n)
{
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Berechne Platzierungen ..."));
    // Separate table objects on the same database leave the caller's position, index and filter as
    // they were.
    Table ownKat(kat.databaseName(), kat.tableName());
    Table ownTeiln(teiln.databaseName(), teiln.tableName());
    ownTeiln.setIndexName(QStringLiteral("KatNr"));
    int written = 0;
    try {
        ownKat.openForBatch();
        ownTeiln.openForBatch();
        // One write for all categories (see RecalcTimes); a failure takes back
        // every place. Read under the write lock, as the places are written.
        Transaction tx(ownTeiln);
        const BatchRows kats = ownKat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatLang")});
        box.SetRange(1, kats.size());
        box.Show();
        // Per stage: AKKen, NCKen, Zeit, Pl after IdNr and KatNr.
        QStringList fields{QStringLiteral("IdNr"), QStringLiteral("KatNr")};
        for (int s = 1; s <= n; ++s)
            fields << sf("AKKen", s) << sf("NCKen", s) << sf("Zeit", s) << sf("Pl", s);
        const BatchRows rows = ownTeiln.readBatch(fields, Table::BatchOrder::Stored);
        const ByCategory byKat(rows, 1);
        const auto &ranges = byKat.ranges;
        std::vector<qint64> changeCount(size_t(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            changeCount[size_t(r)] = rows.changeCount(r);
        std::vector<std::unique_ptr<BatchWrite>> writes;
        for (int s = 1; s <= n; ++s)
            writes.push_back(std::make_unique<BatchWrite>(ownTeiln, QStringList{sf("Pl", s)}));
        std::unordered_map<qint64, bool> done;
        std::vector<TRankRow> list;
        for (int k = 0; k < kats.size(); ++k) {
            box.SetStatus(kats.text(k, 1));
            box.Step();
            const qint64 katNr = kats.integer(k, 0);
            const auto range = ranges.find(katNr);
            // A category with no participants is skipped, and a KatNr listed twice in Kat is
            // ranked only once.
            if (range == ranges.end() || !done.emplace(katNr, true).second)
                continue;
            const int first = range->second.first, end = range->second.second;
            for (int s = 1; s <= n; ++s) {
                const int c = 2 + (s - 1) * 4;
                list.clear();
                for (int i = first; i < end; ++i) {
                    const int r = byKat.rows[size_t(i)];
                    // A participant is ranked only when AKKen is false and NCKen is 0.
                    list.push_back({qint32(rows.integer(r, 0)), TWKZeit(rows.integer(r, c + 2)),
                                    !rows.boolean(r, c) && rows.integer(r, c + 1) == 0});
                }
                const std::vector<int> places = RankPlaces(list);
                for (int i = first; i < end; ++i) {
                    const int r = byKat.rows[size_t(i)];
                    const int place = places[size_t(i - first)];
                    // An unchanged place is neither written nor counted.
                    if (rows.integer(r, c + 3) == place)
                        continue;
                    BatchWrite &w = *writes[size_t(s - 1)];
                    w.setInteger(0, place);
                    w.write(rows.bookmark(r), changeCount[size_t(r)]++);
                    ++written;
                }
            }
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        // After a failure the transaction is not committed, so 0 places count as written.
        written = 0;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        written = 0;
    }
    try {
        // The caller's table is reread only when it is open and browsing, so pending edits are not
        // disturbed; any error here is ignored.
        if (teiln.active() && teiln.state() == TableState::Browse)
            teiln.refresh();
    } catch (...) {
    }
    return written;
}
