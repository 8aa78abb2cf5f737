#include "finish/PrewarnList.h"

#include "core/PXWKZeiten.h"
#include "finish/LiveTables.h"
#include "platform/ChangeWatch.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace {

QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }

int intOr(const BatchRows &rows, int row, int column, int fallback)
{
    return rows.isNull(row, column) ? fallback : int(rows.integer(row, column));
}

struct RowKey
{
    int idNr, tbNr, pNr;
    bool operator==(const RowKey &) const = default;
};
size_t qHash(const RowKey &k, size_t seed = 0) { return qHashMulti(seed, k.idNr, k.tbNr, k.pNr); }

TPrewarnRow fillPrewarnRow(const TPrewarnTeiln &t, const TPrewarnCourse *course, TWKZeit at, int pNr, int tbNr)
{
    TPrewarnRow r;
    r.IdNr = t.IdNr;
    r.KatNr = t.KatNr;
    r.ClubNr = t.ClubNr;
    r.StartNr = t.StartNr;
    r.Name = t.Name;
    r.Vorname = t.Vorname;
    r.Text = t.Text;
    r.Num = t.Num;
    r.TbNr = tbNr;
    r.PNr = pNr;
    r.Bez = course ? course->bezAt(tbNr, pNr) : QString();
    r.SIZiel = at;
    r.SIZeit = SubWKZeit(at, t.Start);
    r.SelTime = -1;
    r.Sel = false;
    return r;
}

} // namespace

std::vector<TPrewarnArrival> PrewarnArrivals(const std::vector<TTeilnZeit> &punches, const TPrewarnCourse *course,
                                             int control)
{
    std::vector<TPrewarnArrival> arrivals;
    if (!course)
        return arrivals;
    TTeilnZeitSatz satz;
    satz.Controls = course->Controls;
    satz.SetStoredPunches(punches);
    satz.AssignPunches();
    for (auto it = satz.Controls.rbegin(); it != satz.Controls.rend(); ++it)
        if (it->CodeNr == control && it->Zeit < WKZeitNone)
            arrivals.push_back({it->TbNr, it->PNr, it->Zeit});
    return arrivals;
}

void PrewarnPass(std::vector<TPrewarnRow> &rows, const TPrewarnSource &source, int control, TWKZeit now,
                 int watchTime, bool highlight)
{
    Q_UNUSED(control);
    const TWKZeit windowStart = now - TWKZeit(watchTime) * 600;
    // The list is ordered by the time at the point since the last pass: the
    // rows that left the watch time are the first ones.
    const auto keep = std::find_if(rows.begin(), rows.end(),
                                   [windowStart](const TPrewarnRow &r) { return r.SIZiel >= windowStart; });
    rows.erase(rows.begin(), keep);

    QHash<RowKey, size_t> at;
    at.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        at.insert({rows[i].IdNr, rows[i].TbNr, rows[i].PNr}, i);

    for (const auto &[idNr, record] : source.Records) {
        // Most records reached the code before the watch time: nothing of
        // theirs to look up.
        if (record.Latest < windowStart)
            continue;
        const auto teiln = source.Teiln.constFind(idNr);
        if (teiln == source.Teiln.constEnd())
            continue;
        for (const TPrewarnArrival &a : record.Arrivals) {
            if (a.At < windowStart)
                continue;
            const RowKey key{idNr, a.TbNr, a.PNr};
            const auto found = at.constFind(key);
            if (found != at.constEnd()) {
                TPrewarnRow &row = rows[*found];
                if (row.SIZiel != a.At) {
                    row.SIZiel = a.At;
                    row.SIZeit = SubWKZeit(a.At, teiln->Start);
                    if (highlight)
                        row.SelTime = 0;
                }
            } else {
                const auto course = source.Courses.constFind(teiln->CourseNr);
                rows.push_back(fillPrewarnRow(*teiln, course == source.Courses.constEnd() ? nullptr : &*course, a.At,
                                              a.PNr, a.TbNr));
                if (highlight)
                    rows.back().SelTime = 0;
                at.insert(key, rows.size() - 1);
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TPrewarnRow &a, const TPrewarnRow &b) { return a.SIZiel < b.SIZiel; });
}

bool PrewarnRowShown(const TPrewarnRow &row) { return !row.Sel && row.SIZiel < WKZeitNone; }

QList<TPrewarnPoint> PrewarnPoints(const QList<TCoursePointName> &points)
{
    QList<TPrewarnPoint> entries;
    QHash<int, qsizetype> byCode;
    for (const TCoursePointName &p : points) {
        const auto it = byCode.constFind(p.CodeNr);
        if (it == byCode.constEnd()) {
            byCode.insert(p.CodeNr, entries.size());
            entries.append({p.CodeNr, QString::number(p.CodeNr) + QLatin1Char(' ') + p.Bez});
        } else if (!entries[*it].Text.contains(p.Bez)) {
            entries[*it].Text += QStringLiteral("; ") + p.Bez;
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TPrewarnPoint &a, const TPrewarnPoint &b) { return a.Text < b.Text; });
    return entries;
}

QList<TPrewarnPoint> PrewarnPoints(const QString &folder)
{
    Table posten(folder, QStringLiteral("BahnPosten"));
    posten.open();
    const BatchRows r = posten.readBatch({QStringLiteral("CodeNr"), QStringLiteral("Bez")});
    QList<TCoursePointName> points;
    for (int i = 0; i < r.size(); ++i)
        points.append({intOr(r, i, 0, -1), r.text(i, 1)});
    return PrewarnPoints(points);
}

// ---------------------------------------------------------------- reading

namespace {

// More changes than this since the last read: the source is read whole.
constexpr int ChangesReadAlone = 2000;

const QStringList &teilnFields(int stage)
{
    static QHash<int, QStringList> fields;
    auto it = fields.find(stage);
    if (it == fields.end())
        it = fields.insert(stage, {QStringLiteral("IdNr"), QStringLiteral("KatNr"), QStringLiteral("StartNr"),
                                   QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("ClubNr"),
                                   QStringLiteral("Text1"), QStringLiteral("Text2"), QStringLiteral("Text3"),
                                   QStringLiteral("Num1"), QStringLiteral("Num2"), QStringLiteral("Num3"),
                                   stageField("Start", stage)});
    return *it;
}

// Whether the record holds the code before its first unset code field.
bool holdsCode(const BatchRow &row, int control)
{
    for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i) {
        const qint64 code = row.isNull(i) ? -1 : row.integer(i);
        if (code < 0)
            return false;
        if (code == control)
            return true;
    }
    return false;
}

} // namespace

struct TPrewarnReader::Impl : TLiveTables
{
    using TLiveTables::TLiveTables;
    QHash<int, TPrewarnCourse> courses; // kept while no course or control is written
    TTablesWatch courseTables{&bahnen, &bahnPosten};

    // What the source read last rests on, to bring it up to date.
    const TPrewarnSource *kept = nullptr;
    std::unique_ptr<TStartTimeBook> starts;
    QHash<int, int> katCourse;           // category -> its course of the stage
    QHash<qint64, int> recordOf;         // TeilnZeit record -> participant, of the records kept
    QHash<qint64, int> teilnOf;          // Teiln record -> participant, of the participants kept
    // What was written since the last read, of every table the source rests
    // on, asked at once. A change of the start organisation (Kat), the
    // categories' courses (Kat) or the courses' controls moves the starts
    // and arrivals of many: read whole.
    enum LoggedTable { LogZeit, LogTeiln, LogKat, LogBahnen, LogBahnPosten };
    ChangeLogReader log{{&teilnZeit, &teiln, &kat, &bahnen, &bahnPosten}};
    ChangeMark logMark;

    void readCourses()
    {
        courses.clear();
        const BatchRows b = bahnen.readBatch({QStringLiteral("BahnNr")});
        for (int r = 0; r < b.size(); ++r)
            if (!b.isNull(r, 0))
                courses.insert(int(b.integer(r, 0)), TPrewarnCourse());
        const BatchRows p = bahnPosten.readBatch({QStringLiteral("BahnNr"), QStringLiteral("TbNr"),
                                                  QStringLiteral("PNr"), QStringLiteral("CodeNr"),
                                                  QStringLiteral("Bez")});
        for (int r = 0; r < p.size(); ++r) {
            const auto it = courses.find(intOr(p, r, 0, -1));
            if (it == courses.end())
                continue;
            const int tbNr = intOr(p, r, 1, -1), pNr = intOr(p, r, 2, -1);
            it->Controls.AddControl(tbNr, pNr, intOr(p, r, 3, -1));
            it->Bez.insert(qint64(tbNr) * 65536 + pNr, p.text(r, 4));
        }
    }

    // The start organisation and the categories' courses.
    void readCategories()
    {
        starts = std::make_unique<TStartTimeBook>(kat, bahnen, stage);
        katCourse.clear();
        const BatchRows k = kat.readBatch({QStringLiteral("KatNr"), stageField("BahnNr", stage)});
        for (int r = 0; r < k.size(); ++r)
            if (!k.isNull(r, 0) && !katCourse.contains(int(k.integer(r, 0)))) // the first of a number counts
                katCourse.insert(int(k.integer(r, 0)), intOr(k, r, 1, -1));
    }

    // A record read: kept when it holds the code.
    void takeRecord(const BatchRow &row, int control, TPrewarnSource &source)
    {
        if (!holdsCode(row, control))
            return;
        TPrewarnRecord record;
        record.TeilnIdNr = int(row.integer(0));
        TTeilnZeitSatz::ReadStoredPunches(row, 1, record.Punches);
        recordOf.insert(row.bookmark(), record.TeilnIdNr);
        source.Records.insert_or_assign(record.TeilnIdNr, std::move(record));
    }

    // A participant read: kept when a record holding the code is his, and he
    // is not a vacant place (club 0), who is nobody to announce, as in the
    // result lists.
    void takeTeiln(const BatchRow &row, TPrewarnSource &source)
    {
        const int id = int(row.integer(0));
        if (!source.Records.count(id) || (!row.isNull(5) && row.integer(5) == 0))
            return;
        const auto num = [&row](int c) { return row.isNull(c) ? -1 : int(row.integer(c)); };
        TPrewarnTeiln t;
        t.IdNr = id;
        t.KatNr = num(1);
        t.StartNr = num(2);
        t.Name = row.text(3);
        t.Vorname = row.text(4);
        t.ClubNr = num(5);
        for (int i = 0; i < 3; ++i) {
            t.Text[size_t(i)] = row.text(6 + i);
            t.Num[size_t(i)] = num(9 + i);
        }
        t.Start = starts->Of(row.isNull(1) ? QVariant() : QVariant(row.integer(1)),
                             row.isNull(12) ? QVariant() : QVariant(row.integer(12)));
        const auto course = katCourse.constFind(t.KatNr);
        if (course != katCourse.constEnd() && courses.contains(*course))
            t.CourseNr = *course;
        teilnOf.insert(row.bookmark(), id);
        source.Teiln.insert(id, t);
    }

    void arrivals(TPrewarnRecord &record, int control, const TPrewarnSource &source)
    {
        const auto teiln = source.Teiln.constFind(record.TeilnIdNr);
        const auto course =
            teiln == source.Teiln.constEnd() ? courses.constEnd() : courses.constFind(teiln->CourseNr);
        record.Arrivals = PrewarnArrivals(record.Punches, course == courses.constEnd() ? nullptr : &*course, control);
        record.Latest = std::numeric_limits<TWKZeit>::min();
        for (const TPrewarnArrival &a : record.Arrivals)
            record.Latest = std::max(record.Latest, a.At);
    }

    void readWhole(int control, TPrewarnSource &source)
    {
        source = TPrewarnSource();
        recordOf.clear();
        teilnOf.clear();
        logMark = ChangeMark();
        if (control < 0)
            return;
        // Before the reads, in the same state: what is written afterwards is
        // in the log after this mark.
        logMark = log.mark();
        // The courses of the read before serve while nobody wrote a course
        // or a control since (here or at another workstation).
        if (courseTables.stale())
            readCourses();
        source.Courses = courses;
        teilnZeit.forEachBatchRow(
            TTeilnZeitSatz::StoredPunchFields(), [&](const BatchRow &row) { takeRecord(row, control, source); },
            Table::BatchOrder::Stored);
        readCategories();
        if (!source.Records.empty())
            teiln.forEachBatchRow(
                teilnFields(stage), [&](const BatchRow &row) { takeTeiln(row, source); }, Table::BatchOrder::Stored);
        for (auto &[id, record] : source.Records)
            arrivals(record, control, source);
    }

    // Brings the source up to date from the records written or deleted
    // since the last read; false when it has to be read whole.
    bool readChanges(int control, TPrewarnSource &source)
    {
        ChangeMark mark = logMark;
        const auto changes = log.changesSince(mark, ChangesReadAlone);
        if (!changes || !(*changes)[LogKat].empty() || !(*changes)[LogBahnen].empty()
            || !(*changes)[LogBahnPosten].empty())
            return false;
        logMark = mark;
        const std::vector<Bookmark> &zeitChanged = (*changes)[LogZeit], &teilnChanged = (*changes)[LogTeiln];

        std::set<int> touched; // records to work out again
        for (Bookmark rid : zeitChanged) {
            const auto it = recordOf.find(rid);
            if (it == recordOf.end())
                continue;
            source.Records.erase(*it);
            recordOf.erase(it);
        }
        if (!zeitChanged.empty())
            teilnZeit.forEachRecord(zeitChanged, TTeilnZeitSatz::StoredPunchFields(), [&](const BatchRow &row) {
                takeRecord(row, control, source);
                if (holdsCode(row, control))
                    touched.insert(int(row.integer(0)));
            });
        for (Bookmark rid : teilnChanged) {
            const auto it = teilnOf.find(rid);
            if (it == teilnOf.end())
                continue;
            source.Teiln.remove(*it);
            touched.insert(*it);
            teilnOf.erase(it);
        }
        if (!teilnChanged.empty())
            teiln.forEachRecord(teilnChanged, teilnFields(stage), [&](const BatchRow &row) {
                takeTeiln(row, source);
                touched.insert(int(row.integer(0)));
            });
        // The participants of records new to the list, unless just read.
        QVariantList unknown;
        for (int id : touched)
            if (source.Records.count(id) && !source.Teiln.contains(id))
                unknown << id;
        if (!unknown.isEmpty())
            teiln.forEachRowIn(QStringLiteral("IdNr"), unknown, teilnFields(stage),
                               [&](const BatchRow &row) { takeTeiln(row, source); });
        for (int id : touched) {
            const auto record = source.Records.find(id);
            if (record != source.Records.end())
                arrivals(record->second, control, source);
        }
        return true;
    }
};

TPrewarnReader::TPrewarnReader(const QString &folder, int stage) : d(std::make_unique<Impl>(folder, stage)) {}

TPrewarnReader::~TPrewarnReader() = default;

void TPrewarnReader::FollowChangesTold() { d->tell(); }

void TPrewarnReader::Changed() { d->changed(); }

void TPrewarnReader::Forget()
{
    d->fresh = true;
    d->courseTables.forget();
    d->kept = nullptr;
}

bool TPrewarnReader::Read(int control, TPrewarnSource &source)
{
    // The tables' own database: no look-up of the folder at each pass.
    d->open();
    Database &db = d->teiln.database();
    // On a file the stamp is taken inside the read transaction (no other
    // connection commits while it reads): one lock of the file for the look
    // and the read. A server's stamp is asked before, by itself, so that a
    // pass with nothing to read opens no transaction there.
    std::optional<ReadTransaction> read;
    if (!db.isServer())
        read.emplace(db);
    const bool same = d->kept == &source && !d->fresh && control == d->lastChoice;
    const bool due = d->due(db, control);
    if (same && !due)
        return false;
    try {
        if (!read)
            read.emplace(db);
        if (!same || control < 0 || !d->readChanges(control, source))
            d->readWhole(control, source);
        read.reset();
    } catch (...) {
        // Read in part (the server slow, a lock): the next read reads the
        // whole source and the courses, nothing of this one is built on.
        d->kept = nullptr;
        d->courseTables.forget();
        throw;
    }
    d->kept = &source;
    d->done(control);
    return true;
}
