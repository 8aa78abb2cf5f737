/*
 * Builds and maintains the rows of the speaker's live list for one category: run times, places,
 * split times at up to five chosen points, gaps to the leader, the sort order, cell texts and
 * highlighting. TSpeakerReader::Read fills a TSpeakerSource with the category's participants,
 * their stored punches and the course controls; SpeakerRows turns that into rows and ranks them;
 * SpeakerPass is then called repeatedly with the current time to update times and splits from a
 * fresh source and to re-rank only what changed. ApplySortOrder reorders the rows for display, and
 * the text and highlight functions read the computed fields.
 */
#include "finish/SpeakerList.h"

#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "finish/LiveTables.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <algorithm>
#include <tuple>

namespace {

// Appends the stage number to a field name, so ("Ziel", 2) gives "Ziel2".
QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }

int intOr(const BatchRows &rows, int row, int column, int fallback)
{
    return rows.isNull(row, column) ? fallback : int(rows.integer(row, column));
}

// Copies the participant's data and resets every computed field (gaps, splits, places, highlight)
// so that ranking starts from nothing.
TSpeakerRow rowOf(const TSpeakerTeiln &t)
{
    TSpeakerRow r;
    r.IdNr = t.IdNr;
    r.KatNr = t.KatNr;
    r.ClubNr = t.ClubNr;
    r.StartNr = t.StartNr;
    r.Name = t.Name;
    r.Vorname = t.Vorname;
    r.Text = t.Text;
    r.Num = t.Num;
    r.Start = t.Start;
    r.Ziel = t.Ziel;
    r.ncKen = t.NCKen;
    r.AK = t.AK;
    r.Zeit = t.Zeit;
    r.Diff = WKZeitNone;
    r.SIZeit.fill(WKZeitNone);
    r.SIDiff.fill(WKZeitNone);
    r.SIPl.fill(-1);
    r.Pl = -1;
    r.SelTime = SelTimeNone;
    r.Sel = false;
    r.ZeitOffz = true;
    return r;
}

// Stable, so rows with equal keys keep their previous relative order.
template <class Key> void sortBy(std::vector<TSpeakerRow> &rows, Key key)
{
    std::stable_sort(rows.begin(), rows.end(), [&key](const TSpeakerRow &a, const TSpeakerRow &b) {
        return key(a) < key(b);
    });
}

// The order of the sort choice "Zeit": status, then time; a runner out of
// competition after everybody else, as the result lists list him.
std::tuple<bool, int, TWKZeit> timeOrder(const TSpeakerRow &r) { return {r.AK, r.ncKen, r.Zeit}; }

// Prefixes the formatted gap with "+".
QString gapText(TWKZeit gap, int format)
{
    return QLatin1Char('+') + WKZeitToStr(gap, format);
}

} // namespace

// Index maps an IdNr to its position in Teiln; an unknown number gives nullptr.
const TSpeakerTeiln *TSpeakerSource::find(int idNr) const
{
    const auto it = Index.constFind(idNr);
    return it == Index.constEnd() ? nullptr : &Teiln[size_t(*it)];
}

// Only overall places are computed here; split places are left at -1 until SpeakerPass finds
// splits.
std::vector<TSpeakerRow> SpeakerRows(const TSpeakerSource &source)
{
    std::vector<TSpeakerRow> rows;
    rows.reserve(source.Teiln.size());
    for (const TSpeakerTeiln &t : source.Teiln)
        rows.push_back(rowOf(t));
    CalcPlaces(rows);
    return rows;
}

// Updates each row from the source and returns which rankings were redone; rows whose participant
// is missing from the source are left unchanged.
TSpeakerPassResult SpeakerPass(std::vector<TSpeakerRow> &rows, const TSpeakerSource &source,
                               const QList<TSpeakerPoint> &points, TWKZeit now, bool highlight)
{
    TSpeakerPassResult result;
    // More than five points are cut off at five.
    const int pointCount = std::min<int>(int(points.size()), MaxSpeakerControls);
    // One punch record is reused for all rows and reset for each participant.
    TTeilnZeitSatz satz;
    for (TSpeakerRow &row : rows) {
        const TSpeakerTeiln *t = source.find(row.IdNr);
        if (!t)
            continue;
        // A runner still on the course is timed up to now, giving a running time that grows with
        // each pass.
        const TWKZeit finish = t->Ziel < WKZeitNone ? t->Ziel : now;
        // Any non-competitive status gives no time at all.
        const TWKZeit time = t->NCKen != 0 ? WKZeitNone : SubWKZeit(finish, t->Start);
        // A finisher whose time here differs from the one the places were
        // computed from (the stored run time at a reload) is ranked anew.
        if (time != row.Zeit && t->Ziel < WKZeitNone)
            result.placesChanged = true;
        row.Zeit = time;
        // A change of start, finish, status or out-of-competition flag clears the gap, marks the
        // row as changed when highlighting and forces new places.
        if (t->Ziel != row.Ziel || t->NCKen != row.ncKen || t->Start != row.Start || t->AK != row.AK) {
            row.Start = t->Start;
            row.Ziel = t->Ziel;
            row.ncKen = t->NCKen;
            row.AK = t->AK;
            row.Diff = WKZeitNone;
            if (highlight)
                row.SelTime = SelTimeChanged;
            result.placesChanged = true;
        }
        // Without chosen points, the punch assignment is skipped entirely.
        if (pointCount == 0)
            continue;
        // Punches are matched against the course controls when the source has a course.
        satz.Reset(row.IdNr);
        if (source.HasCourse)
            satz.Controls = source.Course;
        satz.SetStoredPunches(t->Punches);
        satz.AssignPunches();
        for (int k = 0; k < pointCount; ++k) {
            const TWKZeit at = satz.TimeAt(points[k].TbNr, points[k].PNr);
            const TWKZeit split = SubWKZeit(at, row.Start);
            // An unchanged split keeps its place and gap, so only new or changed splits trigger
            // re-ranking.
            if (split == row.SIZeit[size_t(k)])
                continue;
            const TWKZeit before = row.SIZeit[size_t(k)];
            row.SIZeit[size_t(k)] = split;
            row.SIDiff[size_t(k)] = WKZeitNone;
            result.splitsChanged = true;
            // A point reached for the first time highlights split k+1 by storing k+1+4, the value
            // SpeakerCellHighlighted compares with.
            if (highlight && before >= WKZeitNone && at < WKZeitNone)
                row.SelTime = k + 1 + 4;
        }
    }
    // Places and split places are recomputed only when something feeding them changed.
    if (result.placesChanged)
        CalcPlaces(rows);
    if (result.splitsChanged)
        for (int k = 1; k <= pointCount; ++k)
            CalcSplitPlaces(rows, k);
    return result;
}

// Sorts by timeOrder and gives equal times the same place, so three finishers with 100, 100 and
// 120 get places 1, 1, 3 and gaps 0, 0, 20.
void CalcPlaces(std::vector<TSpeakerRow> &rows)
{
    sortBy(rows, timeOrder);
    int place = 1, count = 1;
    // count advances only for placed rows, so unplaced rows do not take up places.
    TWKZeit previous = 0, leader = WKZeitNone;
    for (TSpeakerRow &r : rows) {
        if (r.Zeit != previous) {
            place = count;
            if (place == 1)
                leader = r.Zeit;
        }
        // A finish without a start is no run time, and a runner out of
        // competition is listed without a place: what the speaker announces
        // is what the result list prints.
        if (r.ncKen <= 0 && !r.AK && r.Ziel < WKZeitNone && IsWKZeit(r.Zeit)) {
            r.Pl = place;
            r.Diff = SubWKZeit(r.Zeit, leader);
            ++count;
            previous = r.Zeit;
        } else {
            r.Pl = -1;
            r.Diff = WKZeitNone;
        }
    }
}

// A point number outside 1 to five is ignored.
void CalcSplitPlaces(std::vector<TSpeakerRow> &rows, int k)
{
    if (k < 1 || k > MaxSpeakerControls)
        return;
    const size_t i = size_t(k - 1);
    sortBy(rows, [i](const TSpeakerRow &r) { return r.SIZeit[i]; });
    // Every row advances number, so split times 60, 60, 75 give places 1, 1, 3; a row without a
    // time gets no place.
    int place = 1, number = 0;
    TWKZeit previous = 0, leader = WKZeitNone;
    for (TSpeakerRow &r : rows) {
        ++number;
        const TWKZeit t = r.SIZeit[i];
        if (t != previous) {
            place = number;
            if (place == 1)
                leader = t;
        }
        if (t < WKZeitNone) {
            r.SIPl[i] = place;
            r.SIDiff[i] = SubWKZeit(t, leader);
        } else {
            r.SIPl[i] = -1;
            r.SIDiff[i] = WKZeitNone;
        }
        previous = t;
    }
}

// Named choices sort by their fields; any other value is taken as a split column, SortSplit1 being
// point 1.
void ApplySortOrder(std::vector<TSpeakerRow> &rows, int sortChoice, int pointCount)
{
    switch (sortChoice) {
    case SortZeit:
        sortBy(rows, timeOrder);
        break;
    case SortStart:
        sortBy(rows, [](const TSpeakerRow &r) { return std::pair{r.Start, r.StartNr}; });
        break;
    case SortStartNr:
        sortBy(rows, [](const TSpeakerRow &r) { return r.StartNr; });
        break;
    case SortZiel:
        sortBy(rows, [](const TSpeakerRow &r) { return r.Ziel; });
        break;
    case SortName:
        std::stable_sort(rows.begin(), rows.end(), [](const TSpeakerRow &a, const TSpeakerRow &b) {
            return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
        });
        break;
    default: {
        const int k = sortChoice - SortSplit1 + 1;
        // For example SortSplit1 + 2 sorts by point 3 only when at least three points are shown;
        // otherwise the order stays as it was.
        if (k >= 1 && k <= std::min(pointCount, MaxSpeakerControls)) {
            const size_t i = size_t(k - 1);
            sortBy(rows, [i](const TSpeakerRow &r) { return r.SIZeit[i]; });
        }
        break;
    }
    }
}

// An out-of-competition runner shows the translated marker instead of a place; a row without a
// place shows nothing.
QString SpeakerPlaceText(const TSpeakerRow &row)
{
    if (row.AK)
        return MLTranslate(QStringLiteral("AK_notclass"));
    return row.Pl > 0 ? QString::number(row.Pl) : QString();
}

// A real gap shows with "+"; a zero gap (the leader) or no gap is shown as the formatter writes
// it.
QString SpeakerDiffText(TWKZeit diff, int format)
{
    if (diff != 0 && diff < WKZeitNone)
        return gapText(diff, format);
    return WKZeitToStr(diff, format);
}

// The split leader and a row without a split show the split time itself; everyone else shows "+"
// and the gap to the leader.
QString SpeakerSplitDiffText(const TSpeakerRow &row, int k, int format)
{
    if (k < 1 || k > MaxSpeakerControls)
        return {};
    const size_t i = size_t(k - 1);
    if (row.SIPl[i] != 1 && row.SIZeit[i] < WKZeitNone)
        return gapText(row.SIDiff[i], format);
    return WKZeitToStr(row.SIZeit[i], format);
}

// The place is appended in brackets when there is one, as in "+0:12 (3)".
QString SpeakerSplitText(const TSpeakerRow &row, int k, int format)
{
    if (k < 1 || k > MaxSpeakerControls)
        return {};
    QString text = SpeakerSplitDiffText(row, k, format);
    const int place = row.SIPl[size_t(k - 1)];
    if (place > 0)
        text += QStringLiteral(" (%1)").arg(place);
    return text;
}

// A negative SelTime highlights nothing; any other value highlights the name.
bool SpeakerCellHighlighted(const TSpeakerRow &row, TSpeakerCell cell, int k)
{
    if (row.SelTime < 0)
        return false;
    switch (cell) {
    case TSpeakerCell::Name: return true;
    // The place is highlighted only after a status change, and only when the row has a place.
    case TSpeakerCell::Place: return row.SelTime == SelTimeChanged && row.Pl > 0;
    // Matches the value SpeakerPass stores for a newly reached point k.
    case TSpeakerCell::Split: return k >= 1 && row.SelTime == k + 4;
    case TSpeakerCell::Other: return false;
    }
    return false;
}

// ---------------------------------------------------------------- reading

struct TSpeakerReader::Impl : TLiveTables
{
    using TLiveTables::TLiveTables;
    // By course number, kept while no course or control is written.
    QHash<int, TBahnZeitList> courses;
    // Watches Bahnen and BahnPosten so that Read can tell when the cached courses are out of date.
    TTablesWatch courseTables{&bahnen, &bahnPosten};

    // The controls of the course in course order; false when the course is
    // unknown. Read as the tables hold it now: an open cursor would show
    // them as they were when it was opened.
    bool course(int courseNr, TBahnZeitList &controls)
    {
        if (courseNr < 0)
            return false;
        const auto it = courses.constFind(courseNr);
        if (it != courses.constEnd()) {
            controls = *it;
            return true;
        }
        // A course that exists but has no controls is still known and yields an empty list.
        bool known = false;
        bahnen.forEachRowWhere({{QStringLiteral("BahnNr"), courseNr}}, {QStringLiteral("BahnNr")},
                               [&known](const BatchRow &) { known = true; });
        if (!known)
            return false;
        controls.clear();
        // In the order of the index on course part and position.
        bahnPosten.forEachRowWhere({{QStringLiteral("BahnNr"), courseNr}},
                                   {QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr")},
                                   [&controls](const BatchRow &p) {
                                       const auto num = [&p](int c) { return p.isNull(c) ? -1 : int(p.integer(c)); };
                                       controls.AddControl(num(0), num(1), num(2));
                                   });
        // Cached until Forget or a change seen by courseTables clears the cache.
        courses.insert(courseNr, controls);
        return true;
    }

    // The category's course of the stage as the table holds it now (the
    // first record of the number, as a search finds it); -1 without one.
    int courseOf(int katNr)
    {
        // Only the first matching Kat record counts; a null course field gives -1.
        int courseNr = -1;
        bool first = true;
        kat.forEachRowWhere({{QStringLiteral("KatNr"), katNr}}, {stageField("BahnNr", stage)},
                            [&](const BatchRow &k) {
                                if (first && !k.isNull(0))
                                    courseNr = int(k.integer(0));
                                first = false;
                            });
        return courseNr;
    }
};

TSpeakerReader::TSpeakerReader(const QString &folder, int stage) : d(std::make_unique<Impl>(folder, stage)) {}

TSpeakerReader::~TSpeakerReader() = default;

void TSpeakerReader::FollowChangesTold() { d->tell(); }

void TSpeakerReader::Changed() { d->changed(); }

// Clears the course cache and its watch and sets fresh, so the courses are read again.
void TSpeakerReader::Forget()
{
    d->fresh = true;
    d->courses.clear();
    d->courseTables.forget();
}

// Returns false and leaves source untouched when due says no read is needed; otherwise replaces
// source completely.
bool TSpeakerReader::Read(int katNr, TSpeakerSource &source)
{
    Database &db = Database::open(d->folder);
    if (!d->due(db, katNr))
        return false;
    d->open();
    source = TSpeakerSource();
    // A category of 0 or below gives an empty source but is still recorded as done.
    if (katNr > 0) {
        ReadTransaction read(db);
        const int s = d->stage;
        const TStartTimeBook starts(d->kat, d->bahnen, s);
        d->teiln.setFilter({{QStringLiteral("KatNr"), katNr}});
        const BatchRows t = d->teiln.readBatch(
            {QStringLiteral("IdNr"), QStringLiteral("KatNr"), QStringLiteral("StartNr"), QStringLiteral("Name"),
             QStringLiteral("Vorname"), QStringLiteral("ClubNr"), QStringLiteral("Text1"), QStringLiteral("Text2"),
             QStringLiteral("Text3"), QStringLiteral("Num1"), QStringLiteral("Num2"), QStringLiteral("Num3"),
             stageField("Start", s), stageField("Ziel", s), stageField("Zeit", s), stageField("NCKen", s),
             stageField("AKKen", s)});
        source.Teiln.reserve(size_t(t.size()));
        for (int r = 0; r < t.size(); ++r) {
            // A vacant place (club 0) is nobody the speaker announces, as in
            // the result lists.
            if (!t.isNull(r, 5) && t.integer(r, 5) == 0)
                continue;
            TSpeakerTeiln p;
            p.IdNr = intOr(t, r, 0, 0);
            p.KatNr = intOr(t, r, 1, -1);
            p.StartNr = intOr(t, r, 2, -1);
            p.Name = t.text(r, 3);
            p.Vorname = t.text(r, 4);
            p.ClubNr = intOr(t, r, 5, -1);
            for (int i = 0; i < 3; ++i) {
                p.Text[size_t(i)] = t.text(r, 6 + i);
                p.Num[size_t(i)] = intOr(t, r, 9 + i, -1);
            }
            // The start time is derived from the start time book of the stage, given the category
            // and the stored start value, either of which may be null.
            p.Start = starts.Of(t.isNull(r, 1) ? QVariant() : QVariant(t.integer(r, 1)),
                                t.isNull(r, 12) ? QVariant() : QVariant(t.integer(r, 12)));
            p.Ziel = intOr(t, r, 13, WKZeitNone);
            p.Zeit = intOr(t, r, 14, WKZeitNone);
            p.NCKen = intOr(t, r, 15, 0);
            p.AK = !t.isNull(r, 16) && t.boolean(r, 16);
            // Index stores the position each participant gets in Teiln, which find and the punch
            // loop rely on.
            source.Index.insert(p.IdNr, int(source.Teiln.size()));
            source.Teiln.push_back(std::move(p));
        }
        // The punches of the category's participants alone, by their
        // numbers: a pass costs what the category holds, not the event.
        QVariantList ids;
        ids.reserve(qsizetype(source.Teiln.size()));
        for (const TSpeakerTeiln &p : source.Teiln)
            ids << p.IdNr;
        d->teilnZeit.forEachRowIn(QStringLiteral("TeilnIdNr"), ids, TTeilnZeitSatz::StoredPunchFields(),
                                  [&source](const BatchRow &row) {
                                      // Punch rows of numbers not in the index are skipped.
                                      const auto it = source.Index.constFind(int(row.integer(0)));
                                      if (it != source.Index.constEnd())
                                          TTeilnZeitSatz::ReadStoredPunches(row, 1,
                                                                            source.Teiln[size_t(*it)].Punches);
                                  });
        // A course or control written since the courses were read (here
        // or at another workstation) makes them read again.
        if (d->courseTables.stale())
            d->courses.clear();
        source.HasCourse = d->course(d->courseOf(katNr), source.Course);
    }
    d->done(katNr);
    return true;
}
