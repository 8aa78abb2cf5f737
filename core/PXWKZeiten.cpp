#include "core/PXWKZeiten.h"

#include "core/PXWKZeiten_p.h"
#include "core/WarteBox.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"

#include <algorithm>

using namespace pxwkzeiten;

TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat)
{
    KeepPosition keepKat(kat), keepBahnen(bahnen);
    // This program runs a single stage, so the current stage is stage 1.
    return startTimeOf(teiln, bahnen, mass, stage < 1 ? 1 : stage, kat);
}

struct TStartTimeBook::Impl
{
    struct Kat
    {
        OptInt bahnNr, startZ1, startTyp;
    };
    struct Course
    {
        OptInt startZ1, startTyp;
    };
    std::unordered_map<qint64, Kat> kats;
    std::unordered_map<qint64, Course> courses;
};

TStartTimeBook::TStartTimeBook(const Table &kat, const Table &bahnen, int stage) : d(std::make_unique<Impl>())
{
    const int s = stage < 1 ? 1 : stage;
    const BatchRows k = kat.readBatch({QStringLiteral("KatNr"), sf("BahnNr", s), sf("StartZ1", s), sf("StartTyp", s)});
    for (int r = 0; r < k.size(); ++r)
        if (!k.isNull(r, 0))
            d->kats.emplace(k.integer(r, 0), Impl::Kat{optOf(k, r, 1), optOf(k, r, 2), optOf(k, r, 3)});
    const BatchRows b = bahnen.readBatch({QStringLiteral("BahnNr"), sf("StartZ1", s), sf("StartTyp", s)});
    for (int r = 0; r < b.size(); ++r)
        if (!b.isNull(r, 0))
            d->courses.emplace(b.integer(r, 0), Impl::Course{optOf(b, r, 1), optOf(b, r, 2)});
}

TStartTimeBook::~TStartTimeBook() = default;

TWKZeit TStartTimeBook::Of(const QVariant &katNr, const QVariant &start, bool &mass) const
{
    const auto opt = [](const QVariant &v) { return !v.isValid() || v.isNull() ? OptInt() : OptInt(v.toLongLong()); };
    StartFacts f;
    f.teilnKatNr = opt(katNr);
    f.teilnStart = opt(start);
    // A number beyond the field's range is no number a search could find.
    const auto kat = f.teilnKatNr && *f.teilnKatNr == qint64(int(*f.teilnKatNr)) ? d->kats.find(*f.teilnKatNr)
                                                                                  : d->kats.end();
    f.katFound = kat != d->kats.end();
    if (f.katFound) {
        f.katBahnNr = kat->second.bahnNr;
        f.katStartZ1 = kat->second.startZ1;
        f.katStartTyp = kat->second.startTyp;
    }
    const auto course = f.katBahnNr ? d->courses.find(*f.katBahnNr) : d->courses.end();
    f.courseFound = course != d->courses.end();
    if (f.courseFound) {
        f.bahnStartZ1 = course->second.startZ1;
        f.bahnStartTyp = course->second.startTyp;
    }
    return startTimeFrom(f, mass);
}

bool TStartTimeBook::HasCourse(const QVariant &katNr) const
{
    if (!katNr.isValid() || katNr.isNull())
        return false;
    const qint64 nr = katNr.toLongLong();
    const auto kat = nr == qint64(int(nr)) ? d->kats.find(nr) : d->kats.end();
    if (kat == d->kats.end() || !kat->second.bahnNr || *kat->second.bahnNr <= 0)
        return false;
    return d->courses.find(*kat->second.bahnNr) != d->courses.end();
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
    const QString quelle = ZielQuelle::Field(stage);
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
        enum { IdNr, TKatNr, Start, Ziel, Zeit, Quelle };
        const BatchRows teiln = t.teiln.readBatch(
            {QStringLiteral("IdNr"), QStringLiteral("KatNr"), start, ziel, zeit, quelle}, Table::BatchOrder::Stored);
        const StoredPunchBook punches(t.teilnZeit, size_t(teiln.size()));
        const ByCategory byKat(teiln, TKatNr);
        const auto &ranges = byKat.ranges;
        BatchWrite write(t.teiln, {ziel, start, zeit, quelle});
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
                const std::span<const TTeilnZeit> pairs = punches.pairsOf(stored);
                times = course;
                times.TeilnIdNr = qint32(teiln.integer(r, IdNr));
                times.SetStoredPunches(pairs);
                times.AssignPunches();
                times.SetStartFinish(s, WKZeitNone);
                // Punches without the course's last control hold no finish; a
                // finish set another way (imported, or stored by an earlier
                // version) stays then, also when it is the time of a punch (the
                // last control's, when the finish unit missed the runner). One
                // the punches gave, on the course as it was then, goes: after
                // the course or the category changed it is no finish of the
                // course run now.
                const OptInt storedFinish = optOf(teiln, r, Ziel);
                const int storedSource = int(optOf(teiln, r, Quelle).value_or(ZielQuelle::Unbekannt));
                // A finish the punches give is theirs from now on, also one an
                // earlier version stored without saying where it came from.
                const auto [finish, source] = ZielQuelle::FinishOfPunches(
                    times, storedFinish ? std::optional<TWKZeit>(TWKZeit(*storedFinish)) : std::nullopt,
                    storedSource);
                const TWKZeit runTime = SubWKZeit(finish, s);
                const bool sameTimes =
                    teiln.integer(r, Ziel) == finish && teiln.integer(r, Zeit) == runTime && teiln.integer(r, Start) == s;
                if (sameTimes && source == storedSource)
                    continue;
                write.setInteger(0, finish);
                write.setInteger(1, s);
                write.setInteger(2, runTime);
                write.setInteger(3, source);
                write.write(teiln.bookmark(r), teiln.changeCount(r));
                // Only a time counts as changed.
                if (!sameTimes)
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
