#include "finish/PrewarnList.h"

#include "core/PXWKZeiten.h"
#include "finish/LiveTables.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <algorithm>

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

void PrewarnPass(std::vector<TPrewarnRow> &rows, const TPrewarnSource &source, int control, TWKZeit now,
                 int watchTime, bool highlight)
{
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

    TTeilnZeitSatz satz;
    for (const TPrewarnRecord &record : source.Records) {
        const auto teiln = source.Teiln.constFind(record.TeilnIdNr);
        if (teiln == source.Teiln.constEnd())
            continue;
        const auto course = source.Courses.constFind(teiln->CourseNr);
        const TPrewarnCourse *c = course == source.Courses.constEnd() ? nullptr : &*course;
        satz.Reset(record.TeilnIdNr);
        if (c)
            satz.Controls = c->Controls;
        satz.SetStoredPunches(record.Punches);
        satz.AssignPunches();
        for (auto it = satz.Controls.rbegin(); it != satz.Controls.rend(); ++it) {
            if (it->CodeNr != control || it->Zeit < windowStart || it->Zeit >= WKZeitNone)
                continue;
            const RowKey key{record.TeilnIdNr, it->TbNr, it->PNr};
            const auto found = at.constFind(key);
            if (found != at.constEnd()) {
                TPrewarnRow &row = rows[*found];
                if (row.SIZiel != it->Zeit) {
                    row.SIZiel = it->Zeit;
                    row.SIZeit = SubWKZeit(it->Zeit, teiln->Start);
                    if (highlight)
                        row.SelTime = 0;
                }
            } else {
                rows.push_back(fillPrewarnRow(*teiln, c, it->Zeit, it->PNr, it->TbNr));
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

struct TPrewarnReader::Impl : TLiveTables
{
    using TLiveTables::TLiveTables;
    QHash<int, TPrewarnCourse> courses; // kept until Forget
    bool coursesRead = false;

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
        coursesRead = true;
    }
};

TPrewarnReader::TPrewarnReader(const QString &folder, int stage) : d(std::make_unique<Impl>(folder, stage)) {}

TPrewarnReader::~TPrewarnReader() = default;

void TPrewarnReader::Forget()
{
    d->fresh = true;
    d->coursesRead = false;
}

bool TPrewarnReader::Read(int control, TPrewarnSource &source)
{
    Database &db = Database::open(d->folder);
    DataChangeStamp now;
    if (!d->due(db, control, now))
        return false;
    d->open();
    source = TPrewarnSource();
    if (control >= 0) {
        ReadTransaction read(db);
        const int s = d->stage;
        if (!d->coursesRead)
            d->readCourses();
        source.Courses = d->courses;

        // The records holding the code before their first unset code field.
        QHash<int, int> wanted; // participant -> its record
        d->teilnZeit.forEachBatchRow(
            TTeilnZeitSatz::StoredPunchFields(),
            [&](const BatchRow &row) {
                for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i) {
                    const qint64 code = row.isNull(i) ? -1 : row.integer(i);
                    if (code < 0)
                        return;
                    if (code == control)
                        break;
                    if (i == TTeilnZeitSatz::MaxPairs)
                        return;
                }
                TPrewarnRecord record;
                record.TeilnIdNr = int(row.integer(0));
                TTeilnZeitSatz::ReadStoredPunches(row, 1, record.Punches);
                wanted.insert(record.TeilnIdNr, int(source.Records.size()));
                source.Records.push_back(std::move(record));
            },
            Table::BatchOrder::Stored);
        if (!source.Records.empty()) {
            const TStartTimeBook starts(d->kat, d->bahnen, s);
            QHash<int, int> katCourse;
            const BatchRows k = d->kat.readBatch({QStringLiteral("KatNr"), stageField("BahnNr", s)});
            for (int r = 0; r < k.size(); ++r)
                if (!k.isNull(r, 0) && !katCourse.contains(int(k.integer(r, 0)))) // the first of a number counts
                    katCourse.insert(int(k.integer(r, 0)), intOr(k, r, 1, -1));
            d->teiln.forEachBatchRow(
                {QStringLiteral("IdNr"), QStringLiteral("KatNr"), QStringLiteral("StartNr"), QStringLiteral("Name"),
                 QStringLiteral("Vorname"), QStringLiteral("ClubNr"), QStringLiteral("Text1"),
                 QStringLiteral("Text2"), QStringLiteral("Text3"), QStringLiteral("Num1"), QStringLiteral("Num2"),
                 QStringLiteral("Num3"), stageField("Start", s)},
                [&](const BatchRow &row) {
                    const int id = int(row.integer(0));
                    // A vacant place (club 0) is nobody to announce, as in the result lists.
                    if (!wanted.contains(id) || source.Teiln.contains(id) || (!row.isNull(5) && row.integer(5) == 0))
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
                    t.Start = starts.Of(row.isNull(1) ? QVariant() : QVariant(row.integer(1)),
                                        row.isNull(12) ? QVariant() : QVariant(row.integer(12)));
                    const auto course = katCourse.constFind(t.KatNr);
                    if (course != katCourse.constEnd() && d->courses.contains(*course))
                        t.CourseNr = *course;
                    source.Teiln.insert(id, t);
                },
                Table::BatchOrder::Stored);
        }
    }
    d->done(control, now);
    return true;
}
