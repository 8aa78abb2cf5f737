#include "core/PXWKZeiten.h"

#include "core/PXWKZeiten_p.h"
#include "core/WarteBox.h"
#include "platform/Database.h"

using namespace pxwkzeiten;

TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat)
{
    KeepPosition keepKat(kat), keepBahnen(bahnen);
    // This program runs a single stage, so the current stage is stage 1.
    return startTimeOf(teiln, bahnen, mass, stage < 1 ? 1 : stage, kat);
}

int RecalcTimes(const QString &wkDatabase, int stage)
{
    if (stage < 1)
        stage = 1;
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Prüfe Zeiten..."));
    WKTables t(wkDatabase);
    if (!t.open(false, true))
        return 0;

    int changed = 0;
    const QString start = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
    try {
        // One write for the whole run: the participants of a category lie
        // scattered over the file, so a commit per category would write most
        // pages again and again. A failure takes back the whole run. Everything
        // is read under the write lock: a card another workstation stored just
        // before must not be computed from its old punches.
        Transaction tx(t.teiln);

        const CourseBook book(t, stage);
        const BatchRows &kats = book.kats;
        box.SetRange(1, kats.size());
        box.Show();
        enum { IdNr, TKatNr, Start, Ziel, Zeit };
        const BatchRows teiln = t.teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), start, ziel, zeit},
                                                  Table::BatchOrder::Stored);
        const StoredPunchBook punches(t.teilnZeit, size_t(teiln.size()));
        const ByCategory byKat(teiln, TKatNr);
        const auto &ranges = byKat.ranges;
        BatchWrite write(t.teiln, {ziel, start, zeit});
        std::unordered_map<qint64, bool> done;
        TTeilnZeitSatz course, times;
        for (int k = 0; k < kats.size(); ++k) {
            box.SetStatus(kats.text(k, CourseBook::KatLang));
            box.Step();
            const qint64 katNr = kats.integer(k, CourseBook::KatNr);
            const qint64 courseNr = kats.integer(k, CourseBook::KatBahnNr);
            const auto range = ranges.find(katNr);
            if (courseNr <= 0 || range == ranges.end() || !done.emplace(katNr, true).second)
                continue;
            if (!book.courseRow.count(courseNr))
                continue;
            // Every participant of the category runs the same course: it is put
            // together once, and each participant's punches go to a copy of it.
            book.loadCourse(courseNr, course);
            StartFacts facts = book.factsOf(k);
            for (int i = range->second.first; i < range->second.second; ++i) {
                const int r = byKat.rows[size_t(i)];
                // Without stored punches there is nothing to compute from: a finish
                // time entered or imported by hand must not be wiped.
                const StoredPunchBook::Entry *stored = punches.find(teiln.integer(r, IdNr));
                if (!stored)
                    continue;
                facts.teilnKatNr = katNr;
                facts.teilnStart = optOf(teiln, r, Start);
                bool mass;
                const TWKZeit s = startTimeFrom(facts, mass);
                times = course;
                times.TeilnIdNr = qint32(teiln.integer(r, IdNr));
                times.SetStoredPunches(punches.pairsOf(stored));
                times.AssignPunches();
                times.SetStartFinish(s, WKZeitNone);
                const TWKZeit finish = times.Finish;
                const TWKZeit runTime = SubWKZeit(finish, s);
                if (teiln.integer(r, Ziel) == finish && teiln.integer(r, Zeit) == runTime && teiln.integer(r, Start) == s)
                    continue;
                write.setInteger(0, finish);
                write.setInteger(1, s);
                write.setInteger(2, runTime);
                write.write(teiln.bookmark(r), teiln.changeCount(r));
                ++changed;
            }
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return 0;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        return 0;
    }
    return changed;
}
