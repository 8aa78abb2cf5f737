#pragma once

// What the batch works on a competition's times share (start and run times,
// placings, the check of stored cards): reading the categories, courses,
// participants and stored punches once each, and finding a participant's
// start from them. Only for core/PXWKZeiten.cpp, core/Placings.cpp and
// core/SITimeCheck.cpp.

#include "core/KeepPosition.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pxwkzeiten {

inline QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

using ::moveTo;
using ::onRecord;

// What decides a participant's start; empty: the field holds no value.
using OptInt = std::optional<qint64>;
struct StartFacts
{
    OptInt teilnKatNr, teilnStart;
    bool katFound = false;
    OptInt katBahnNr, katStartZ1, katStartTyp;
    bool courseFound = false;
    OptInt bahnStartZ1, bahnStartTyp;
};

// The course's first start for a mass start, else the participant's own;
// whatever is missing on the way gives no time and counts as mass start.
inline TWKZeit startTimeFrom(const StartFacts &f, bool &mass)
{
    mass = true;
    if (!f.teilnKatNr || !f.katFound || !f.katBahnNr)
        return WKZeitNone;
    if (f.courseFound) {
        if (!f.bahnStartZ1)
            return WKZeitNone;
        if (*f.bahnStartZ1 < WKZeitNone) {
            if (!f.bahnStartTyp)
                return WKZeitNone;
            if (*f.bahnStartTyp == 0)
                return TWKZeit(*f.bahnStartZ1);
            if (!f.teilnStart)
                return WKZeitNone;
            mass = false;
            return TWKZeit(*f.teilnStart);
        }
    }
    if (!f.katStartZ1)
        return WKZeitNone;
    if (*f.katStartZ1 < WKZeitNone) {
        if (!f.katStartTyp)
            return WKZeitNone;
        if (*f.katStartTyp == 0)
            return TWKZeit(*f.katStartZ1);
    }
    if (!f.teilnStart)
        return WKZeitNone;
    mass = false;
    return TWKZeit(*f.teilnStart);
}

inline OptInt optOf(const Table &t, const QString &name)
{
    const Field &f = t.fieldByName(name);
    return f.isNull() ? OptInt() : OptInt(f.asInteger());
}
inline OptInt optOf(const BatchRows &rows, int row, int column)
{
    return rows.isNull(row, column) ? OptInt() : OptInt(rows.integer(row, column));
}

inline TWKZeit startTimeOf(Table &teiln, Table &bahnen, bool &mass, int s, Table &kat)
{
    StartFacts f;
    try {
        f.teilnKatNr = optOf(teiln, QStringLiteral("KatNr"));
        f.teilnStart = optOf(teiln, sf("Start", s));
        f.katFound = f.teilnKatNr && moveTo(kat, QStringLiteral("KatNr"), int(*f.teilnKatNr));
        if (f.katFound) {
            f.katBahnNr = optOf(kat, sf("BahnNr", s));
            f.katStartZ1 = optOf(kat, sf("StartZ1", s));
            f.katStartTyp = optOf(kat, sf("StartTyp", s));
        }
        f.courseFound = f.katBahnNr && moveTo(bahnen, QStringLiteral("BahnNr"), int(*f.katBahnNr));
        if (f.courseFound) {
            f.bahnStartZ1 = optOf(bahnen, sf("StartZ1", s));
            f.bahnStartTyp = optOf(bahnen, sf("StartTyp", s));
        }
    } catch (const std::exception &) {
        mass = true;
        return WKZeitNone;
    }
    return startTimeFrom(f, mass);
}

// The rows of a batch read grouped by category, each group in the order read:
// `rows` holds row numbers category by category, `ranges` where each category's
// lie in it. A participant without category belongs to none.
struct ByCategory
{
    std::vector<int> rows;
    std::unordered_map<qint64, std::pair<int, int>> ranges;   // [begin, end) in rows

    ByCategory(const BatchRows &batch, int katColumn)
    {
        rows.reserve(size_t(batch.size()));
        for (int r = 0; r < batch.size(); ++r)
            if (!batch.isNull(r, katColumn))
                rows.push_back(r);
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return batch.integer(a, katColumn) < batch.integer(b, katColumn); });
        for (size_t i = 0; i < rows.size();) {
            const qint64 katNr = batch.integer(rows[i], katColumn);
            size_t e = i + 1;
            while (e < rows.size() && batch.integer(rows[e], katColumn) == katNr)
                ++e;
            ranges.emplace(katNr, std::make_pair(int(i), int(e)));
            i = e;
        }
    }
};

// The table components of the competition an operation works on.
struct WKTables
{
    explicit WKTables(const QString &db)
        : teiln(db, QStringLiteral("Teiln")), teilnZeit(db, QStringLiteral("TeilnZeit")), kat(db, QStringLiteral("Kat")),
          bahnen(db, QStringLiteral("Bahnen")), bahnTeil(db, QStringLiteral("BahnTeil")),
          bahnPosten(db, QStringLiteral("BahnPosten")), siTeiln(db, QStringLiteral("SITeiln"))
    {
        teiln.setIndexName(QStringLiteral("KatNr"));
        bahnTeil.setIndexName(QStringLiteral("TbNr"));
        bahnPosten.setIndexName(QStringLiteral("PNr"));
    }
    // Opens the tables (for batch work only: no cursor moves); an engine
    // error is shown and answers false.
    bool open(bool withCards, bool batchOnly = false)
    {
        try {
            for (Table *t : {&teiln, &teilnZeit, &kat, &bahnen, &bahnTeil, &bahnPosten})
                batchOnly ? t->openForBatch() : t->open();
            // Whether any card is stored is known from the cursor's list of
            // records, which reads only an index.
            if (withCards)
                siTeiln.open();
            return true;
        } catch (const EngineError &e) {
            ShowDBISAMError(e, e.tableName());
            return false;
        }
    }

    Table teiln, teilnZeit, kat, bahnen, bahnTeil, bahnPosten, siTeiln;
};

inline bool sameVersion(const TTeilnZeitSatz &a, const TTeilnZeitSatz &b)
{
    if (a.Start != b.Start || a.Finish != b.Finish || a.Controls.size() != b.Controls.size()
        || a.Extras.size() != b.Extras.size())
        return false;
    for (size_t i = 0; i < a.Controls.size(); ++i)
        if (a.Controls[i].CodeNr != b.Controls[i].CodeNr || a.Controls[i].Zeit != b.Controls[i].Zeit)
            return false;
    for (size_t i = 0; i < a.Extras.size(); ++i)
        if (a.Extras[i].CodeNr != b.Extras[i].CodeNr || a.Extras[i].Zeit != b.Extras[i].Zeit)
            return false;
    return true;
}

// What the batch works need of the categories and courses of one stage, each
// table read once.
struct CourseBook
{
    enum { KatNr, KatLang, KatBahnNr, KatStartZ1, KatStartTyp };
    BatchRows kats;
    enum { BahnNr, BahnStartZ1, BahnStartTyp };
    BatchRows courses;
    // The first row of each number in the table's order, as a search finds it.
    std::unordered_map<qint64, int> katRow, courseRow;
    std::unordered_map<qint64, int> partCount;
    std::unordered_map<qint64, TBahnZeitList> controls;

    CourseBook(WKTables &t, int stage)
    {
        kats = t.kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatLang"), sf("BahnNr", stage),
                                sf("StartZ1", stage), sf("StartTyp", stage)});
        for (int r = 0; r < kats.size(); ++r)
            if (!kats.isNull(r, KatNr))
                katRow.emplace(kats.integer(r, KatNr), r);
        courses = t.bahnen.readBatch({QStringLiteral("BahnNr"), sf("StartZ1", stage), sf("StartTyp", stage)});
        for (int r = 0; r < courses.size(); ++r)
            if (!courses.isNull(r, BahnNr))
                courseRow.emplace(courses.integer(r, BahnNr), r);
        const BatchRows parts = t.bahnTeil.readBatch({QStringLiteral("BahnNr")});
        for (int r = 0; r < parts.size(); ++r)
            if (!parts.isNull(r, 0))
                ++partCount[parts.integer(r, 0)];
        // In the order of the index on course part and position, as a course is loaded.
        const BatchRows posts = t.bahnPosten.readBatch(
            {QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr")});
        for (int r = 0; r < posts.size(); ++r)
            if (!posts.isNull(r, 0))
                controls[posts.integer(r, 0)].AddControl(qint32(posts.integer(r, 1)), qint32(posts.integer(r, 2)),
                                                         qint32(posts.integer(r, 3)));
    }

    // The record of course nr with its controls and parts and no punches.
    void loadCourse(qint64 nr, TTeilnZeitSatz &record) const
    {
        record.Reset(-1);
        if (const auto c = controls.find(nr); c != controls.end())
            record.Controls = c->second;
        if (const auto p = partCount.find(nr); p != partCount.end())
            record.PartCount = p->second;
    }

    // The facts of the category in row k and its course.
    StartFacts factsOf(int k) const
    {
        StartFacts f;
        f.katFound = true;
        f.katBahnNr = optOf(kats, k, KatBahnNr);
        f.katStartZ1 = optOf(kats, k, KatStartZ1);
        f.katStartTyp = optOf(kats, k, KatStartTyp);
        const auto c = f.katBahnNr ? courseRow.find(*f.katBahnNr) : courseRow.end();
        f.courseFound = c != courseRow.end();
        if (f.courseFound) {
            f.bahnStartZ1 = optOf(courses, c->second, BahnStartZ1);
            f.bahnStartTyp = optOf(courses, c->second, BahnStartTyp);
        }
        return f;
    }
};

// Every participant's stored punches, one after the other in one list, and
// where each participant's lie in it.
struct StoredPunchBook
{
    struct Entry
    {
        size_t first, count;
        Bookmark row;
        qint64 changeCount;
    };
    std::vector<TTeilnZeit> pairs;
    std::unordered_map<qint64, Entry> of;   // by TeilnIdNr

    // `participants`: about how many records there are. Room for every pair
    // they could hold is reserved, so the list never moves while it grows;
    // the memory only counts once it is written.
    StoredPunchBook(const Table &teilnZeit, size_t participants)
    {
        pairs.reserve(participants * size_t(TTeilnZeitSatz::MaxPairs));
        of.reserve(participants);
        teilnZeit.forEachBatchRow(
            TTeilnZeitSatz::StoredPunchFields(),
            [&](const BatchRow &row) {
                if (row.isNull(0))
                    return;
                const size_t first = pairs.size();
                TTeilnZeitSatz::ReadStoredPunches(row, 1, pairs);
                of.emplace(row.integer(0), Entry{first, pairs.size() - first, row.bookmark(), row.changeCount()});
            },
            Table::BatchOrder::Stored);
    }
    const Entry *find(qint64 id) const
    {
        const auto e = of.find(id);
        return e == of.end() ? nullptr : &e->second;
    }
    std::span<const TTeilnZeit> pairsOf(const Entry *e) const
    {
        return e ? std::span(pairs).subspan(e->first, e->count) : std::span<const TTeilnZeit>();
    }
};

} // namespace pxwkzeiten
