#include "core/PXWKZeiten.h"

#include "core/MLTranslator.h"
#include "core/AppCfg.h"
#include "core/MsgBox.h"
#include "core/WKCfg.h"
#include "core/SICardPunches.h"
#include "core/Ranking.h"
#include "core/SIKartenDB.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/TeilnZeitSatz.h"
#include "core/WarteBox.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/Table.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

namespace {

QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

bool onRecord(const Table &t, const QString &field, int value)
{
    return !t.isEmpty() && !t.eof() && t.fieldByName(field).asInteger() == value;
}
bool moveTo(Table &t, const QString &field, int value)
{
    return onRecord(t, field, value) || t.locate(field, value);
}

// Puts a caller's table back on the record it was on.
class KeepPosition
{
public:
    explicit KeepPosition(Table &t) : m_t(t), m_bookmark(t.active() ? t.bookmark() : 0) {}
    ~KeepPosition()
    {
        try {
            if (m_bookmark && m_t.active() && m_t.state() == TableState::Browse && m_t.bookmark() != m_bookmark)
                (void)m_t.gotoBookmark(m_bookmark);
        } catch (...) {
        }
    }

private:
    Table &m_t;
    Bookmark m_bookmark;
};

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
TWKZeit startTimeFrom(const StartFacts &f, bool &mass)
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

OptInt optOf(const Table &t, const QString &name)
{
    const Field &f = t.fieldByName(name);
    return f.isNull() ? OptInt() : OptInt(f.asInteger());
}
OptInt optOf(const BatchRows &rows, int row, int column)
{
    return rows.isNull(row, column) ? OptInt() : OptInt(rows.integer(row, column));
}

TWKZeit startTimeOf(Table &teiln, Table &bahnen, bool &mass, int s, Table &kat)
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

bool sameVersion(const TTeilnZeitSatz &a, const TTeilnZeitSatz &b)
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

} // namespace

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

int CalcPlacings(Table &kat, Table &teiln, int n)
{
    RecalcTimes(teiln.databaseName(), n);
    return StorePlacings(kat, teiln, n);
}

int StorePlacings(Table &kat, Table &teiln, int n)
{
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Berechne Platzierungen ..."));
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
            if (range == ranges.end() || !done.emplace(katNr, true).second)
                continue;
            const int first = range->second.first, end = range->second.second;
            for (int s = 1; s <= n; ++s) {
                const int c = 2 + (s - 1) * 4;
                list.clear();
                for (int i = first; i < end; ++i) {
                    const int r = byKat.rows[size_t(i)];
                    list.push_back({qint32(rows.integer(r, 0)), TWKZeit(rows.integer(r, c + 2)),
                                    !rows.boolean(r, c) && rows.integer(r, c + 1) == 0});
                }
                const std::vector<int> places = RankPlaces(list);
                for (int i = first; i < end; ++i) {
                    const int r = byKat.rows[size_t(i)];
                    const int place = places[size_t(i - first)];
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
        written = 0;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        written = 0;
    }
    try {
        if (teiln.active() && teiln.state() == TableState::Browse)
            teiln.refresh();
    } catch (...) {
    }
    return written;
}

TSICheckSettings SICheckSettingsOf(int stage)
{
    const size_t s = size_t(qBound(1, stage, 6));
    const TPXWKCfg &cfg = WKCfg();
    TSICheckSettings r;
    r.clockTime = AppCfg().StZAbs;
    r.zeroTime = cfg.StZT[s];
    r.zeroDate = DaysToDate(cfg.StZTDate[s]);
    r.readStartTime = cfg.SIReadStartTime;
    r.readSplitTimes = cfg.SIReadSplitTimes;
    r.readFinishTime = cfg.SIReadFinishTime;
    r.card = SICardSettingsOf(cfg);
    return r;
}

namespace {

// A participant whose stored punches differ from its card's under the
// settings: what the correction writes.
struct Correction
{
    int teilnRow;                     // in the read of Teiln
    std::vector<TTeilnZeit> pairs;    // the card's version, as saved
    bool withStart;                   // the start punch of the card replaces the start
    TWKZeit start, finish;
};

// Both versions of every participant that has a stored card, from one read
// of each table: the card's (the card merged into the stored punches as the
// settings ask) and the stored one. Hands each participant whose versions
// differ to `differs`, until that answers false.
class SICheck
{
public:
    SICheck(WKTables &t, int stage, const TSICheckSettings &settings)
        : m_t(t), m_settings(settings), m_start(sf("Start", stage)),
          m_card(-1, 0, settings.zeroDate, settings.zeroTime, settings.clockTime, settings.card),
          m_book(t, stage),
          m_teiln(t.teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), m_start},
                                    Table::BatchOrder::Stored)),
          m_punches(t.teilnZeit, size_t(m_teiln.size()))
    {
        m_teilnRow.reserve(size_t(m_teiln.size()));
        for (int r = 0; r < m_teiln.size(); ++r)
            m_teilnRow.emplace(m_teiln.integer(r, IdNr), r);
    }

    enum { IdNr, KatNr, Start };
    const BatchRows &teiln() const { return m_teiln; }
    const StoredPunchBook &punches() const { return m_punches; }

    void run(TWarteBox &box, const std::function<bool(Correction &&)> &differs)
    {
        bool more = true;
        m_t.siTeiln.forEachBatchRow(
            TDBSITeilnSatz::StoredFields(),
            [&](const BatchRow &card) {
                if (!more || card.isNull(0))
                    return;
                const auto r = m_teilnRow.find(card.integer(0));
                if (r == m_teilnRow.end())
                    return;
                box.Step();
                if (std::optional<Correction> c = compare(r->second, card))
                    more = differs(std::move(*c));
            },
            Table::BatchOrder::Stored);
    }

private:
    std::optional<Correction> compare(int r, const BatchRow &cardRow)
    {
        const qint64 id = m_teiln.integer(r, IdNr);
        m_card.RecNr = qint32(id);
        m_card.LoadFromRow(cardRow);

        // The category as a search by the participant's number finds it, and
        // its course when that exists.
        StartFacts facts;
        qint64 courseNr = -1;
        if (const auto k = m_book.katRow.find(m_teiln.integer(r, KatNr)); k != m_book.katRow.end()) {
            facts = m_book.factsOf(k->second);
            const qint64 bahnNr = m_book.kats.integer(k->second, CourseBook::KatBahnNr);
            if (m_book.courseRow.count(bahnNr))
                courseNr = bahnNr;
        }
        facts.teilnKatNr = optOf(m_teiln, r, KatNr);
        facts.teilnStart = optOf(m_teiln, r, Start);
        bool mass;
        TWKZeit start = startTimeFrom(facts, mass);
        if (m_settings.readStartTime && !mass && m_card.StartPunchTime() < WKZeitNone)
            start = m_card.StartPunchTime();
        m_card.SetStartFinish(start, WKZeitNone);

        const StoredPunchBook::Entry *stored = m_punches.find(id);
        const bool split = m_settings.readSplitTimes, finish = m_settings.readFinishTime;
        loadCourse(courseNr, m_fromCard, id);
        if (!(split && finish))
            m_fromCard.SetStoredPunches(m_punches.pairsOf(stored));
        try {
            m_fromCard.MergeCardPunches(m_card, split, finish);
        } catch (const std::exception &) {
            // Only the split or only the finish punches from the card, and no
            // course to tell them apart: there is no card version, and saving
            // an empty one would wipe the stored punches.
            return std::nullopt;
        }
        m_fromCard.HasPunches = !m_fromCard.Extras.empty();
        m_fromCard.AssignPunches();
        m_fromCard.SetStartFinish(start, WKZeitNone);

        loadCourse(courseNr, m_stored, id);
        m_stored.SetStoredPunches(m_punches.pairsOf(stored));
        m_stored.AssignPunches();
        m_stored.SetStartFinish(start, WKZeitNone);
        if (sameVersion(m_fromCard, m_stored))
            return std::nullopt;
        return Correction{r, m_fromCard.PairsToSave(), !mass && m_settings.readStartTime && start < WKZeitNone,
                          m_fromCard.Start, m_fromCard.Finish};
    }

    // The record with the course's controls, or none without a course.
    void loadCourse(qint64 courseNr, TTeilnZeitSatz &record, qint64 id) const
    {
        if (courseNr > 0)
            m_book.loadCourse(courseNr, record);
        else
            record.Reset(-1);
        record.TeilnIdNr = qint32(id);
    }

    WKTables &m_t;
    const TSICheckSettings &m_settings;
    const QString m_start;
    TDBSITeilnSatz m_card;
    const CourseBook m_book;
    const BatchRows m_teiln;
    const StoredPunchBook m_punches;
    std::unordered_map<qint64, int> m_teilnRow;   // by IdNr
    TTeilnZeitSatz m_fromCard, m_stored;
};

} // namespace

void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings)
{
    if (stage < 1)
        stage = 1;
    WKTables t(wkDatabase);
    if (!t.open(true, true))
        return;

    try {
        if (t.siTeiln.isEmpty())
            return;
        bool differs = false;
        {
            TWarteBox box(QStringLiteral("Überprüfe SPORTident Stempelzeiten ..."), QStringLiteral("SPORTident Prüfung"));
            SICheck check(t, stage, settings);
            box.SetRange(1, check.teiln().size() + 1);
            box.Show();
            check.run(box, [&](Correction &&) {
                differs = true;
                return false;
            });
        }
        if (!differs)
            return;
        if (!AskYesNo(QStringLiteral("Einstellungen für SPORTident wurden geändert"),
                      QStringLiteral("Einige Zwischenzeiten unterscheiden sich von den Zeitstempeln auf den Chips.\\\\nSie "
                                     "werden jetzt korrigiert.")))
            return;

        TWarteBox box(QStringLiteral("Korrigiere SPORTident Zeiten ..."), QStringLiteral("SPORTident Prüfung"));
        // Every correction from the cards as they are stored under the write
        // lock (another workstation may have read a card again since the
        // question), and all of them or none.
        Transaction tx(t.teiln);
        SICheck check(t, stage, settings);
        box.SetRange(1, check.teiln().size() + 1);
        box.Show();
        std::vector<Correction> corrections;
        check.run(box, [&](Correction &&c) {
            corrections.push_back(std::move(c));
            return true;
        });

        const QString startField = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
        const QStringList pairFields = TTeilnZeitSatz::StoredPunchFields().mid(1);
        BatchWrite writePairs(t.teilnZeit, pairFields);
        BatchWrite writeTimes(t.teiln, {ziel, zeit});
        BatchWrite writeStartAndTimes(t.teiln, {ziel, zeit, startField});
        std::optional<Table> newPunches;   // for participants without stored punches, rarely needed
        const BatchRows &teiln = check.teiln();
        for (const Correction &c : corrections) {
            const qint64 id = teiln.integer(c.teilnRow, SICheck::IdNr);
            if (const StoredPunchBook::Entry *stored = check.punches().find(id)) {
                for (int i = 0; i < TTeilnZeitSatz::MaxPairs; ++i) {
                    const bool used = size_t(i) < c.pairs.size();
                    writePairs.setInteger(i, used ? c.pairs[size_t(i)].CodeNr : -1);
                    writePairs.setInteger(TTeilnZeitSatz::MaxPairs + i, used ? c.pairs[size_t(i)].Zeit : WKZeitNone);
                }
                writePairs.write(stored->row, stored->changeCount);
            } else {
                if (!newPunches) {
                    newPunches.emplace(wkDatabase, QStringLiteral("TeilnZeit"));
                    newPunches->open();
                }
                TTeilnZeitSatz record{qint32(id)};
                record.Extras.assign(c.pairs.begin(), c.pairs.end());
                if (!record.Save(*newPunches))
                    throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), newPunches->tableName());
            }
            BatchWrite &w = c.withStart ? writeStartAndTimes : writeTimes;
            w.setInteger(0, c.finish);
            w.setInteger(1, SubWKZeit(c.finish, c.start));
            if (c.withStart)
                w.setInteger(2, c.start);
            w.write(teiln.bookmark(c.teilnRow), teiln.changeCount(c.teilnRow));
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    }
}

void CollectTeilnOfCourse(Table &bahnen, Table &kat, Table &teiln, QList<qint32> &list, int stage)
{
    list.clear();
    if (stage < 1)
        stage = 1;
    const int bahnNr = bahnen.fieldByName(QStringLiteral("BahnNr")).asInteger();
    Table ownKat(kat.databaseName(), kat.tableName());
    Table ownTeiln(teiln.databaseName(), teiln.tableName());
    ownTeiln.setIndexName(QStringLiteral("KatNr"));
    ownKat.open();
    ownTeiln.open();
    const QString bahnField = sf("BahnNr", stage);
    for (ownKat.first(); !ownKat.eof(); ownKat.next()) {
        if (ownKat.fieldByName(bahnField).asInteger() != bahnNr)
            continue;
        const int katNr = ownKat.fieldByName(QStringLiteral("KatNr")).asInteger();
        ownTeiln.setRange({katNr}, {katNr});
        for (ownTeiln.first(); !ownTeiln.eof(); ownTeiln.next())
            list.append(ownTeiln.fieldByName(QStringLiteral("IdNr")).asInteger());
    }
}

QString StartTypeText(int startType)
{
    switch (startType & 0xFF) {
    case 0: return MLTranslate(QStringLiteral("Massenstart"));
    case 1: return MLTranslate(QStringLiteral("Einzelstart"));
    case 2: return MLTranslate(QStringLiteral("Doppelstart"));
    default: return {};
    }
}

QString CourseNameByNr(int courseNr, Table &bahnen)
{
    if (courseNr < 0)
        return {};
    KeepPosition keep(bahnen);
    try {
        if (moveTo(bahnen, QStringLiteral("BahnNr"), courseNr))
            return bahnen.fieldByName(QStringLiteral("Bez")).asString();
    } catch (const std::exception &) {
    }
    return QStringLiteral("???");
}

void SumCourseLength(int courseNr, Table &bahnTeil, int &climb, double &length)
{
    climb = 0;
    length = 0.0;
    const QList<FilterCondition> previousFilter = bahnTeil.filter();
    KeepPosition keep(bahnTeil);
    try {
        bahnTeil.setFilter({{QStringLiteral("BahnNr"), courseNr}});
        for (bahnTeil.first(); !bahnTeil.eof(); bahnTeil.next()) {
            climb += std::max(0, bahnTeil.fieldByName(QStringLiteral("BahnHm")).asInteger());
            length += std::max(0.0, bahnTeil.fieldByName(QStringLiteral("BahnKm")).asFloat());
        }
    } catch (const std::exception &) {
        climb = 0;
        length = 0.0;
    }
    try {
        bahnTeil.setFilter(previousFilter);
    } catch (const std::exception &) {
    }
}

QString FinishInputErrorText(int code)
{
    if (code <= 0)
        return {};
    const QString stars = QStringLiteral("*** ");
    switch (code & 0xFF) {
    case 1: return stars + MLTranslate(QStringLiteral("Startnummer unbekannt"));
    case 2: return stars + MLTranslate(QStringLiteral("Zeit früher als Startzeit"));
    case 3: return MLTranslate(QStringLiteral("*** Codenr fehlt"));
    case 4: return stars + MLTranslate(QStringLiteral("Keine Strecke definiert"));
    case 5: return stars + MLTranslate(QStringLiteral("Massenstart; keine individuelle Startzeit möglich"));
    case 52:
        return MLTranslate(QStringLiteral("*** Codenr ist nicht in der Strecke enthalten, bitte Streckendefinition prüfen!"));
    case 53:
        return MLTranslate(
            QStringLiteral("*** Teilnehmer hatte schon alle Zeiten von diesem Punkt. Bitte in Auswertung überprüfen!"));
    default: return {};
    }
}

void FillArchiveCatMap(Table &map, Table &arKat)
{
    KeepPosition keep(arKat);
    for (arKat.first(); !arKat.eof(); arKat.next()) {
        map.append();
        map.setValue(QStringLiteral("ArKatNr"), arKat.fieldByName(QStringLiteral("KatNr")).asInteger());
        map.setValue(QStringLiteral("ArKatKurz"), arKat.fieldByName(QStringLiteral("KatKurz")).asString());
        map.setValue(QStringLiteral("KatNr"), -1);
        map.setValue(QStringLiteral("KatKurz"), QString());
        map.post();
    }
}

void LoadArchiveCatMap(Table &map, Table &kat, const QString &wkCfgFile)
{
    const IniFile ini(wkCfgFile);
    KeepPosition keepMap(map), keepKat(kat);
    for (map.first(); !map.eof(); map.next()) {
        const int katNr = ini.ReadInteger(QStringLiteral("AltClasses"),
                                          map.fieldByName(QStringLiteral("ArKatNr")).asString(), -1);
        map.edit();
        if (katNr > 0) {
            map.setValue(QStringLiteral("KatNr"), katNr);
            if (kat.locate(QStringLiteral("KatNr"), katNr))
                map.setValue(QStringLiteral("KatKurz"), kat.fieldByName(QStringLiteral("KatKurz")).asString());
        } else {
            map.setValue(QStringLiteral("KatNr"), -1);
        }
        map.post();
    }
}

void SaveArchiveCatMap(Table &map, const QString &wkCfgFile)
{
    IniFile ini(wkCfgFile);
    ini.EraseSection(QStringLiteral("AltClasses"));
    KeepPosition keep(map);
    for (map.first(); !map.eof(); map.next()) {
        const int katNr = map.fieldByName(QStringLiteral("KatNr")).asInteger();
        if (katNr > 0)
            ini.WriteInteger(QStringLiteral("AltClasses"), map.fieldByName(QStringLiteral("ArKatNr")).asString(), katNr);
    }
    ini.UpdateFile();
}

void LoadArchiveCatMap(Table &map, Table &kat) { LoadArchiveCatMap(map, kat, WKCfg().FileName); }

void SaveArchiveCatMap(Table &map) { SaveArchiveCatMap(map, WKCfg().FileName); }
