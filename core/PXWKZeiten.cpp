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

        enum { KatNr, KatLang, KatBahnNr, KatStartZ1, KatStartTyp };
        const BatchRows kats = t.kat.readBatch(
            {QStringLiteral("KatNr"), QStringLiteral("KatLang"), sf("BahnNr", stage), sf("StartZ1", stage), sf("StartTyp", stage)});
        box.SetRange(1, kats.size());
        box.Show();
        enum { BahnNr, BahnStartZ1, BahnStartTyp };
        const BatchRows courses = t.bahnen.readBatch({QStringLiteral("BahnNr"), sf("StartZ1", stage), sf("StartTyp", stage)});
        std::unordered_map<qint64, int> courseRow;   // the first in the table's order, as a search finds it
        for (int r = 0; r < courses.size(); ++r)
            if (!courses.isNull(r, BahnNr))
                courseRow.emplace(courses.integer(r, BahnNr), r);
        std::unordered_map<qint64, int> partCount;
        const BatchRows parts = t.bahnTeil.readBatch({QStringLiteral("BahnNr")});
        for (int r = 0; r < parts.size(); ++r)
            if (!parts.isNull(r, 0))
                ++partCount[parts.integer(r, 0)];
        std::unordered_map<qint64, TBahnZeitList> controls;
        const BatchRows posts = t.bahnPosten.readBatch(
            {QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr")});
        for (int r = 0; r < posts.size(); ++r)
            if (!posts.isNull(r, 0))
                controls[posts.integer(r, 0)].AddControl(qint32(posts.integer(r, 1)), qint32(posts.integer(r, 2)),
                                                         qint32(posts.integer(r, 3)));

        // Every participant's stored punches, one after the other in one list.
        std::vector<TTeilnZeit> pairs;
        std::unordered_map<qint64, std::pair<size_t, size_t>> punches;   // TeilnIdNr: where in pairs, how many
        t.teilnZeit.forEachBatchRow(
            TTeilnZeitSatz::StoredPunchFields(),
            [&](const BatchRow &row) {
                if (row.isNull(0))
                    return;
                const size_t first = pairs.size();
                TTeilnZeitSatz::ReadStoredPunches(row, 1, pairs);
                punches.emplace(row.integer(0), std::make_pair(first, pairs.size() - first));
            },
            Table::BatchOrder::Stored);

        enum { IdNr, TKatNr, Start, Ziel, Zeit };
        const BatchRows teiln = t.teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), start, ziel, zeit},
                                                  Table::BatchOrder::Stored);
        const ByCategory byKat(teiln, TKatNr);
        const auto &ranges = byKat.ranges;
        BatchWrite write(t.teiln, {ziel, start, zeit});
        std::unordered_map<qint64, bool> done;
        TTeilnZeitSatz course, times;
        for (int k = 0; k < kats.size(); ++k) {
            box.SetStatus(kats.text(k, KatLang));
            box.Step();
            const qint64 katNr = kats.integer(k, KatNr);
            const qint64 courseNr = kats.integer(k, KatBahnNr);
            const auto range = ranges.find(katNr);
            if (courseNr <= 0 || range == ranges.end() || !done.emplace(katNr, true).second)
                continue;
            const auto c = courseRow.find(courseNr);
            if (c == courseRow.end())
                continue;
            // Every participant of the category runs the same course: it is put
            // together once, and each participant's punches go to a copy of it.
            course.Reset(-1);
            const auto ctl = controls.find(courseNr);
            if (ctl != controls.end())
                course.Controls = ctl->second;
            course.PartCount = partCount[courseNr];

            StartFacts facts;
            facts.katFound = true;
            facts.katBahnNr = courseNr;
            facts.katStartZ1 = optOf(kats, k, KatStartZ1);
            facts.katStartTyp = optOf(kats, k, KatStartTyp);
            facts.courseFound = true;
            facts.bahnStartZ1 = optOf(courses, c->second, BahnStartZ1);
            facts.bahnStartTyp = optOf(courses, c->second, BahnStartTyp);
            for (int i = range->second.first; i < range->second.second; ++i) {
                const int r = byKat.rows[size_t(i)];
                // Without stored punches there is nothing to compute from: a finish
                // time entered or imported by hand must not be wiped.
                const auto stored = punches.find(teiln.integer(r, IdNr));
                if (stored == punches.end())
                    continue;
                facts.teilnKatNr = katNr;
                facts.teilnStart = optOf(teiln, r, Start);
                bool mass;
                const TWKZeit s = startTimeFrom(facts, mass);
                times = course;
                times.TeilnIdNr = qint32(stored->first);
                times.SetStoredPunches(std::span(pairs).subspan(stored->second.first, stored->second.second));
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

void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings)
{
    if (stage < 1)
        stage = 1;
    auto card = std::make_unique<TDBSITeilnSatz>(-1, 0, settings.zeroDate, settings.zeroTime, settings.clockTime,
                                                 settings.card);
    TTeilnZeitSatz fromCard, stored;
    WKTables t(wkDatabase);
    if (!t.open(true))
        return;
    if (t.siTeiln.isEmpty())
        return;

    // Builds both versions of the current participant; none when it has no
    // stored card or no card version can be built.
    bool mass = true;
    TWKZeit start = WKZeitNone;
    auto compareCurrent = [&]() {
        const int id = t.teiln.fieldByName(QStringLiteral("IdNr")).asInteger();
        card->RecNr = id;
        if (!card->LoadFromTable(t.siTeiln))
            return std::optional<bool>();
        int courseNr = -1;
        if (t.kat.locate(QStringLiteral("KatNr"), t.teiln.fieldByName(QStringLiteral("KatNr")).asInteger())) {
            const int bahnNr = t.kat.fieldByName(sf("BahnNr", stage)).asInteger();
            if (t.bahnen.locate(QStringLiteral("BahnNr"), bahnNr))
                courseNr = bahnNr;
        }
        start = startTimeOf(t.teiln, t.bahnen, mass, stage, t.kat);
        if (settings.readStartTime && !mass && card->StartPunchTime() < WKZeitNone)
            start = card->StartPunchTime();
        card->SetStartFinish(start, WKZeitNone);
        // Without a card version (only the split or only the finish punches
        // from the card, and no course to tell them apart) there is nothing to
        // compare: saving the empty record would wipe the stored punches.
        if (!fromCard.LoadWithCardUsing(id, *card, t.teilnZeit, t.bahnPosten, t.bahnTeil, t.bahnen, courseNr,
                                        settings.readSplitTimes, settings.readFinishTime))
            return std::optional<bool>();
        fromCard.SetStartFinish(start, WKZeitNone);
        fromCard.CollectMissing();
        stored.Load(id, t.teilnZeit, t.bahnPosten, t.bahnTeil, t.bahnen, courseNr);
        stored.SetStartFinish(start, WKZeitNone);
        stored.CollectMissing();
        return std::optional<bool>(sameVersion(fromCard, stored));
    };

    try {
        bool differs = false;
        {
            TWarteBox box(QStringLiteral("Überprüfe SPORTident Stempelzeiten ..."), QStringLiteral("SPORTident Prüfung"));
            box.SetRange(1, t.teiln.recordCount() + 1);
            box.Show();
            for (t.teiln.first(); !t.teiln.eof() && !differs; t.teiln.next()) {
                box.Step();
                const std::optional<bool> same = compareCurrent();
                differs = same.has_value() && !*same;
            }
        }
        if (!differs)
            return;
        if (!AskYesNo(QStringLiteral("Einstellungen für SPORTident wurden geändert"),
                      QStringLiteral("Einige Zwischenzeiten unterscheiden sich von den Zeitstempeln auf den Chips.\\\\nSie "
                                     "werden jetzt korrigiert.")))
            return;

        TWarteBox box(QStringLiteral("Korrigiere SPORTident Zeiten ..."), QStringLiteral("SPORTident Prüfung"));
        box.SetRange(1, t.teiln.recordCount() + 1);
        box.Show();
        const QString startField = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
        // Every correction from the cards as they are stored under the write
        // lock (another workstation may have read a card again since the
        // question), and all of them or none.
        Transaction tx(t.teiln);
        for (Table *table : {&t.teiln, &t.teilnZeit, &t.siTeiln})
            table->refresh();
        for (t.teiln.first(); !t.teiln.eof(); t.teiln.next()) {
            box.Step();
            if (const std::optional<bool> same = compareCurrent(); !same.has_value() || *same)
                continue;
            if (!fromCard.Save(t.teilnZeit))
                throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), t.teilnZeit.tableName());
            t.teiln.edit();
            if (!mass && settings.readStartTime && start < WKZeitNone)
                t.teiln.setValue(startField, fromCard.Start);
            t.teiln.setValue(ziel, fromCard.Finish);
            t.teiln.setValue(zeit, SubWKZeit(fromCard.Finish, start));
            t.teiln.post();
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
