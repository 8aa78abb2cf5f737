/*
 * Builds result lists into a report document. TResultListBuilder loads categories, courses, clubs,
 * addresses and participants in one read snapshot, and ranks every category as the official list
 * does. For variants that need them it also computes split and discipline placings from the stored
 * punches. Build*Results then group the participants, sort them by ranking time, give tied times
 * the same place and emit header and line rows, returning each participant's printed place and
 * gap. The automatic variant compares per-category counts with those stored in Kat, prints only
 * categories whose counts changed, and StoreAutoResultCounts or ResetAutoResults write those
 * counts back.
 */
#include "finish/ResultList.h"

#include "core/ListValues.h"
#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/Placings.h"
#include "core/Ranking.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "core/TextUtil.h"
#include "core/WarteBox.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "startlists/StlListen.h"

#include <QTime>

#include <algorithm>

namespace {

// Category number excluded everywhere: it is skipped when categories load, and its participants
// are skipped too.
constexpr int ReserveKat = 11000;
// Shown in the first cell of a result row whose participant is unknown.
const QString Unknown = QStringLiteral("???");

QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }


// A null time column reads as WKZeitNone, not as 0.
TWKZeit timeOr(const BatchRows &rows, int row, int column)
{
    return rows.isNull(row, column) ? WKZeitNone : TWKZeit(rows.integer(row, column));
}


// Used by the ResultVariant tests below: true when v is in the given set.
bool oneOf(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

} // namespace

namespace ResultVariant {
// Each ResultVariant test below only checks the variant number against a fixed set. Disciplines is
// true for every variant above 100.
bool StoredPlace(int v) { return oneOf(v, {3, 7, 32, 34, 35, 36, 72, 103, 132, 134, 135, 136}); }
bool LargeFormat(int v) { return oneOf(v, {12, 13, 14, 15, 51, 52, 112, 113, 114, 115, 151, 152}); }
bool PreliminaryCategory(int v) { return oneOf(v, {1, 5, 12, 14, 51, 52, 101, 105, 112, 114, 151, 152}); }
bool IntermediateStanding(int v)
{
    // True for the listed variants and for every variant that PreliminaryCourse accepts.
    return oneOf(v, {1, 12, 14, 101, 112, 114}) || PreliminaryCourse(v);
}
bool PreliminaryCourse(int v) { return oneOf(v, {11, 13, 15, 111, 113, 115}); }
bool Annulment(int v) { return oneOf(v, {31, 71, 131}); }
bool SplitTimes(int v) { return oneOf(v, {7, 71, 72, 73}); }
bool Automatic(int v) { return oneOf(v, {5, 51, 52, 105, 151, 152}); }
bool XMLInterface(int v)
{
    return oneOf(v, {1, 5, 11, 12, 13, 14, 15, 31, 33, 51, 52, 71, 73, 101, 105, 111, 112, 113, 114, 115, 131, 133,
                     151, 152});
}
bool ClubMail(int v) { return oneOf(v, {32, 72}); }
bool Built(int v)
{
    return oneOf(v, {1,  2,   3,   5,   6,   7,   11,  12,  13,  14,  15,  31,  32,  33,  34,  35,  36,  51, 52,
                     71, 72, 73, 101, 103, 105, 111, 112, 113, 114, 115, 131, 132, 133, 134, 135, 136, 151, 152});
}
bool Disciplines(int v) { return v > 100; }

// Maps a menu choice and options to a variant. For example menu 1 by course, large but not very
// large, gives 13, and with disciplines that becomes 113. Menu 7 gives 7 for groups without their
// own number. Any other menu value passes through unchanged.
int Chosen(int menuVariant, TResultGroup group, bool large, bool veryLarge, bool disciplines)
{
    int v = menuVariant;
    switch (menuVariant) {
    case 1: {
        const bool courses = group == TResultGroup::Courses;
        // Menu 1 picks the size first (normal, large, very large), then category or course. By
        // category this gives 1, 12 or 14; by course 11, 13 or 15.
        v = !large ? (courses ? 11 : 1) : veryLarge ? (courses ? 15 : 14) : (courses ? 13 : 12);
        break;
    }
    case 3:
        switch (group) {
        case TResultGroup::Clubs: v = 32; break;
        case TResultGroup::ClubsExtended: v = 34; break;
        case TResultGroup::Press: v = 35; break;
        case TResultGroup::Nations: v = 36; break;
        case TResultGroup::Categories: v = 31; break;
        case TResultGroup::Courses: v = 33; break;
        case TResultGroup::Single: v = 3; break;
        }
        break;
    case 7:
        v = group == TResultGroup::Clubs        ? 72
            : group == TResultGroup::Categories ? 71
            : group == TResultGroup::Courses    ? 73
                                                : 7;
        break;
    default: break;
    }
    // Discipline columns come with the preliminary and official lists only.
    if (disciplines && (menuVariant == 1 || menuVariant == 3))
        v += 100;
    return v;
}
} // namespace ResultVariant

// Sort key for ranking. Valid run times sort first. A status gives WKZeitNone plus the status's
// sort rank. A run that is not a valid time gives WKZeitNone, which callers treat as not ranked.
TWKZeit ResultRankingTime(bool outOfCompetition, int status, TWKZeit finish, TWKZeit start)
{
    // A finish field holding one of the reserved values above the times is
    // no finish: such a run is not ranked, as one without a finish.
    if (outOfCompetition && IsWKZeit(finish))
        return ResultOutOfCompetition;
    // Any positive status outranks the times, even when a finish was stored.
    if (status > 0)
        return WKZeitNone + StatusSortRank(status);
    // When the finish or start is missing, the difference is no valid time and the run is not
    // ranked.
    const TWKZeit run = SubWKZeit(finish, start);
    return IsWKZeit(run) ? run : WKZeitNone;
}

TResultListBuilder::TResultListBuilder(const QString &wkFolder, const TResultListSettings &settings)
    : m_folder(wkFolder), m_settings(settings)
{
    // The stage is raised to at least 1, so stage field names never end in 0 or a negative number.
    m_settings.stage = std::max(1, m_settings.stage);
}

void TResultListBuilder::Load()
{
    // Every table of the list in one state of the database.
    ReadTransaction snapshot(Database::open(m_folder));
    // Every cache is emptied first. A second Load therefore replaces the data in full instead of
    // merging old and new.
    const int s = m_settings.stage;
    m_kats.clear();
    m_katIndex.clear();
    m_bahnen.clear();
    m_bahnIndex.clear();
    m_clubs.clear();
    m_adressOrt.clear();
    m_teiln.clear();
    m_teilnIndex.clear();
    m_katMembers.clear();

    Table kat(m_folder, QStringLiteral("Kat"));
    kat.open();
    {
        const BatchRows rows = kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz"), QStringLiteral("KatLang"),
                                              QStringLiteral("KatTx"), stageField("BahnNr", s), stageField("EtOK", s)});
        for (int r = 0; r < rows.size(); ++r) {
            Kat k;
            k.nr = int(rows.integer(r, 0));
            // A category number seen before keeps its first record. m_katIndex stores positions in
            // m_kats.
            if (k.nr == ReserveKat || m_katIndex.contains(k.nr))
                continue;
            k.kurz = rows.text(r, 1);
            k.lang = rows.text(r, 2);
            k.tx = rows.text(r, 3);
            k.bahnNr = OptionalInteger(rows, r, 4);
            // A category is annulled only when that is set: an empty field counts.
            k.annulled = !rows.isNull(r, 5) && !rows.boolean(r, 5);
            m_katIndex.insert(k.nr, int(m_kats.size()));
            m_kats.push_back(k);
        }
    }
    Table bahnen(m_folder, QStringLiteral("Bahnen"));
    bahnen.open();
    {
        // Lengths and climbs of the disciplines; a negative value counts as 0.
        struct Sum
        {
            double km = 0;
            int hm = 0;
            QList<std::pair<qint64, QString>> parts;
        };
        QHash<qint64, Sum> sums;
        Table teil(m_folder, QStringLiteral("BahnTeil"));
        teil.open();
        const BatchRows parts = teil.readBatch({QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("Bez"),
                                                QStringLiteral("BahnKm"), QStringLiteral("BahnHm")},
                                               Table::BatchOrder::Stored);
        for (int r = 0; r < parts.size(); ++r) {
            // Part sums are grouped by BahnNr, so a course gets the totals of all of its parts
            // whatever order they are stored in.
            Sum &sum = sums[parts.integer(r, 0)];
            sum.km += std::max(0.0, parts.real(r, 3));
            sum.hm += int(std::max<qint64>(0, parts.isNull(r, 4) ? 0 : parts.integer(r, 4)));
            sum.parts.append({parts.integer(r, 1), parts.text(r, 2)});
        }
        const BatchRows rows = bahnen.readBatch({QStringLiteral("BahnNr"), QStringLiteral("Bez")});
        for (int r = 0; r < rows.size(); ++r) {
            Bahn b;
            b.nr = int(rows.integer(r, 0));
            // A repeated course number keeps its first record. A course with no parts gets zero
            // length and climb and an empty list of part names.
            if (m_bahnIndex.contains(b.nr))
                continue;
            b.bez = rows.text(r, 1);
            Sum sum = sums.value(b.nr);
            b.km = sum.km;
            b.hm = sum.hm;
            b.text = StlCourseLengthText(sum.km, sum.hm);
            // Part names are ordered by TbNr. The stable sort keeps stored order for equal
            // numbers, and the position of a name in parts is the discipline number minus 1.
            std::stable_sort(sum.parts.begin(), sum.parts.end(),
                             [](const auto &a, const auto &c) { return a.first < c.first; });
            for (const auto &part : sum.parts)
                b.parts << part.second;
            m_bahnIndex.insert(b.nr, int(m_bahnen.size()));
            m_bahnen.push_back(b);
        }
        // The timing points in the order of the course part and position, the
        // order a time record puts its controls in.
        Table posten(m_folder, QStringLiteral("BahnPosten"));
        posten.setIndexName(QStringLiteral("PNr"));
        posten.open();
        const BatchRows points = posten.readBatch({QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("PNr"),
                                                   QStringLiteral("CodeNr"), QStringLiteral("Bez")});
        for (int r = 0; r < points.size(); ++r) {
            // Timing points of unknown or null courses are dropped. controlNames grows in step
            // with the controls, so position i names control i.
            const auto it = points.isNull(r, 0) ? m_bahnIndex.constEnd() : m_bahnIndex.constFind(points.integer(r, 0));
            if (it == m_bahnIndex.constEnd())
                continue;
            Bahn &b = m_bahnen[size_t(*it)];
            b.controls.AddControl(qint32(points.integer(r, 1)), qint32(points.integer(r, 2)), qint32(points.integer(r, 3)));
            b.controlNames << points.text(r, 4);
        }
    }
    {
        Table club(m_folder, QStringLiteral("Club"));
        club.open();
        const BatchRows rows = club.readBatch({QStringLiteral("ClubNr"), QStringLiteral("Abk"), QStringLiteral("Ort"),
                                               QStringLiteral("Nat")});
        // For a repeated club number the first record wins, and for addresses the first IdNr wins.
        for (int r = 0; r < rows.size(); ++r)
            if (!m_clubs.contains(rows.integer(r, 0)))
                m_clubs.insert(rows.integer(r, 0),
                               Club{int(rows.integer(r, 0)), rows.text(r, 1), rows.text(r, 2), rows.text(r, 3)});
        Table adress(m_folder, QStringLiteral("Adress"));
        adress.open();
        const BatchRows places = adress.readBatch({QStringLiteral("IdNr"), QStringLiteral("Ort")});
        for (int r = 0; r < places.size(); ++r)
            if (!m_adressOrt.contains(places.integer(r, 0)))
                m_adressOrt.insert(places.integer(r, 0), places.text(r, 1));
    }
    {
        // Built from the kat and bahnen tables opened above, inside the snapshot, for this stage.
        // Each participant's start is derived from its category and stored start.
        const TStartTimeBook starts(kat, bahnen, s);
        Table teiln(m_folder, QStringLiteral("Teiln"));
        teiln.open();
        const QStringList fields{QStringLiteral("IdNr"),    QStringLiteral("KatNr"),   QStringLiteral("ClubNr"),
                                 QStringLiteral("AdressIdNr"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                                 QStringLiteral("StartNr"), QStringLiteral("Jgg"),     stageField("SIKartenNr", s),
                                 QStringLiteral("Text1"),   QStringLiteral("Text2"),   QStringLiteral("Text3"),
                                 QStringLiteral("Num1"),    QStringLiteral("Num2"),    QStringLiteral("Num3"),
                                 stageField("AKKen", s),    stageField("NCKen", s),    stageField("Ziel", s),
                                 stageField("MldKen", s),   stageField("Start", s)};
        const BatchRows rows = teiln.readBatch(fields, Table::BatchOrder::Stored);
        m_teiln.reserve(size_t(rows.size()));
        m_teilnIndex.reserve(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            Teiln t;
            t.idNr = int(rows.integer(r, 0));
            t.katNr = OptionalInteger(rows, r, 1);
            t.clubNr = OptionalInteger(rows, r, 2);
            // Participants are skipped when their category is the reserve category, when their
            // ClubNr is 0, or when their IdNr was already read. A null ClubNr is kept.
            if (ValueOr(t.katNr, -1) == ReserveKat || t.clubNr == 0 || m_teilnIndex.contains(t.idNr))
                continue;
            t.adressIdNr = OptionalInteger(rows, r, 3);
            t.name = rows.text(r, 4);
            t.vorname = rows.text(r, 5);
            t.startNr = OptionalInteger(rows, r, 6);
            t.jgg = OptionalInteger(rows, r, 7);
            t.card = OptionalInteger(rows, r, 8);
            for (int i = 0; i < 3; ++i) {
                t.text[i] = rows.text(r, 9 + i);
                t.num[i] = OptionalInteger(rows, r, 12 + i);
            }
            // A null out-of-competition flag or entered flag reads as false.
            t.ak = !rows.isNull(r, 15) && rows.boolean(r, 15);
            t.status = OptionalInteger(rows, r, 16);
            t.finish = timeOr(rows, r, 17);
            t.entered = !rows.isNull(r, 18) && rows.boolean(r, 18);
            t.start = starts.Of(rows.isNull(r, 1) ? QVariant() : QVariant(rows.integer(r, 1)),
                                rows.isNull(r, 19) ? QVariant() : QVariant(rows.integer(r, 19)));
            // Indices are stored, not pointers, because m_teiln is still growing. m_katMembers
            // lists each category's participants in stored order.
            m_teilnIndex.insert(t.idNr, int(m_teiln.size()));
            if (t.katNr)
                m_katMembers[*t.katNr].push_back(int(m_teiln.size()));
            m_teiln.push_back(std::move(t));
        }
    }
    // The places in t.place are ranked here, inside the snapshot, from the times just read.
    placeAsTheOfficialList();
    // Punches read later would be of another state than the finish times.
    m_punchesLoaded = false;
    if (needsPunches())
        loadPunches();
    m_loaded = true;
}

bool TResultListBuilder::needsPunches() const
{
    const int v = m_settings.variant;
    return ResultVariant::Disciplines(v) || ResultVariant::SplitTimes(v)
           || (m_settings.discipline > 0 && (ResultVariant::IntermediateStanding(v) || ResultVariant::Automatic(v)));
}

void TResultListBuilder::placeAsTheOfficialList()
{
    // The lists by club, press, nations and single participants show a
    // category only in part: each participant gets the place the official
    // list by category prints, ranked over the whole category as that list
    // ranks it (vacant places and reserve cards are not read; an annulled
    // category has no places).
    QHash<qint64, std::vector<Teiln *>> byKat;
    // Places are cleared first. Only participants whose category is known, is not annulled and who
    // have a ranking time other than WKZeitNone are ranked.
    for (Teiln &t : m_teiln) {
        t.place.reset();
        const Kat *k = katOf(t.katNr);
        if (k && !k->annulled && rankingTime(t) != WKZeitNone)
            byKat[k->nr].push_back(&t);
    }
    std::vector<TRankRow> list;
    for (auto members = byKat.begin(); members != byKat.end(); ++members) {
        list.clear();
        for (const Teiln *t : *members)
            list.push_back({t->idNr, rankingTime(*t), true});
        // RankPlaces returns one place per row, in the order of the list. Only places above 0 are
        // stored, so the others stay empty.
        const std::vector<int> places = RankPlaces(list);
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i] > 0)
                (*members)[i]->place = places[i];
    }
}

void TResultListBuilder::loadPunches()
{
    // A second call reads nothing. Load clears the flag, so the next load reads the punches again.
    if (m_punchesLoaded)
        return;
    m_pairs.clear();
    m_punchesOf.clear();
    Table teilnZeit(m_folder, QStringLiteral("TeilnZeit"));
    teilnZeit.open();
    teilnZeit.forEachBatchRow(
        TTeilnZeitSatz::StoredPunchFields(),
        [&](const BatchRow &row) {
            // Only the first TeilnZeit record of each IdNr is kept. Rows with a null IdNr are
            // skipped.
            if (row.isNull(0) || m_punchesOf.contains(int(row.integer(0))))
                return;
            const size_t first = m_pairs.size();
            TTeilnZeitSatz::ReadStoredPunches(row, 1, m_pairs);
            // Each participant's punches are kept as an offset and count into the shared m_pairs
            // vector, which is filled once for all participants.
            m_punchesOf.insert(int(row.integer(0)), {first, m_pairs.size() - first});
        },
        Table::BatchOrder::Stored);
    m_punchesLoaded = true;
}

// Fills record from the cached punches, made relative to the start. It returns false when there is
// no course, which leaves the record reset and hasPunches false. A participant without punches
// still gets a record built from its course.
bool TResultListBuilder::timeRecord(const Teiln &t, const Bahn *course, TTeilnZeitSatz &record, bool &hasPunches)
{
    loadPunches();
    record.Reset(t.idNr);
    record.TeilnIdNr = t.idNr;
    hasPunches = false;
    if (!course)
        return false;
    // The record gets a copy of the course's controls and its number of parts before punches are
    // assigned, so the punches are matched against this course.
    record.Controls = course->controls;
    record.PartCount = int(course->parts.size());
    const auto punches = m_punchesOf.constFind(t.idNr);
    if (punches != m_punchesOf.constEnd()) {
        hasPunches = true;
        record.SetStoredPunches(std::span(m_pairs).subspan(punches->first, punches->second));
        record.AssignPunches();
    }
    // The finish is left to the punches: the values are those of the
    // controls, whatever the finish field says.
    record.SetStartFinish(t.start, WKZeitNone);
    record.MakeRelative();
    return true;
}

bool TResultListBuilder::LoadTimeRecord(int idNr, TTeilnZeitSatz &record, bool &hasPunches)
{
    if (!m_loaded)
        Load();
    hasPunches = false;
    const Teiln *t = teilnOf(idNr);
    // Unknown participants give false with a reset record. A known participant whose category or
    // course is unknown gets false from timeRecord instead.
    const Kat *k = t ? katOf(t->katNr) : nullptr;
    if (!t) {
        record.Reset(idNr);
        return false;
    }
    return timeRecord(*t, k ? bahnOf(k->bahnNr) : nullptr, record, hasPunches);
}

int TResultListBuilder::ControlCount(int courseNr) const
{
    const Bahn *b = bahnOf(courseNr);
    // Capped at TSplitTimes::Count, so row builders never index beyond the split arrays.
    return b ? std::min(int(b->controls.size()), TSplitTimes::Count) : 0;
}

QStringList TResultListBuilder::ControlNames(int courseNr) const
{
    const Bahn *b = bahnOf(courseNr);
    return b ? b->controlNames.mid(0, TSplitTimes::Count) : QStringList();
}

QStringList TResultListBuilder::DisciplineNames(int courseNr) const
{
    const Bahn *b = bahnOf(courseNr);
    return b ? b->parts : QStringList();
}

int TResultListBuilder::CourseOf(int idNr) const
{
    const Teiln *t = teilnOf(idNr);
    const Kat *k = t ? katOf(t->katNr) : nullptr;
    const Bahn *b = k ? bahnOf(k->bahnNr) : nullptr;
    return b ? b->nr : -1;
}

// The three lookups below return null for participants no placing run kept. A returned pointer
// points into the builder's hash and stays valid only until that hash changes.
const TDisciplineTimes *TResultListBuilder::DisciplineTimes(int idNr) const
{
    const auto it = m_disciplines.constFind(idNr);
    return it == m_disciplines.constEnd() ? nullptr : &*it;
}

const TSplitTimes *TResultListBuilder::SplitTimes(int idNr) const
{
    const auto it = m_splits.constFind(idNr);
    return it == m_splits.constEnd() ? nullptr : &*it;
}

const TSplitTimes *TResultListBuilder::LegTimes(int idNr) const
{
    const auto it = m_legs.constFind(idNr);
    return it == m_legs.constEnd() ? nullptr : &*it;
}

void TResultListBuilder::keepDisciplinePlaces(const std::vector<const Teiln *> &members, const Bahn *course)
{
    std::vector<TDisciplineTimes> rows;
    TTeilnZeitSatz record;
    // The part count is taken from the last record that loaded. Every member shares the course, so
    // all records have the same count.
    int parts = 0;
    for (const Teiln *t : members) {
        bool punches = false;
        if (!timeRecord(*t, course, record, punches))
            continue;
        rows.emplace_back(t->idNr);
        FillDisciplineTimes(record, rows.back());
        parts = record.PartCount;
    }
    for (int k = 1; k <= std::min(parts, TDisciplineTimes::Count); ++k)
        CalcDisciplinePlaceColumn(rows, k);
    // A participant kept earlier keeps those values, so a second run does not overwrite the first
    // run's places.
    for (const TDisciplineTimes &row : rows)
        if (!m_disciplines.contains(row.idNr))
            m_disciplines.insert(row.idNr, row);
}

void TResultListBuilder::keepSplitPlaces(const std::vector<const Teiln *> &members, const Bahn *course,
                                         bool withoutPunches)
{
    std::vector<TSplitTimes> splits, legs;
    TTeilnZeitSatz record;
    for (const Teiln *t : members) {
        bool punches = false;
        // With withoutPunches false, participants without punches are left out, so they neither
        // get split places nor take part in ranking the others.
        if (!timeRecord(*t, course, record, punches) || (!punches && !withoutPunches))
            continue;
        splits.emplace_back(t->idNr);
        legs.emplace_back(t->idNr);
        FillSplitTimes(record, splits.back(), legs.back());
    }
    // Places are ranked over the participants passed in, for at most ControlCount controls. With
    // no course, 0 controls are ranked.
    CalcSplitPlaces(splits, legs, course ? ControlCount(course->nr) : 0);
    for (size_t i = 0; i < splits.size(); ++i) {
        // The split and leg rows are parallel by index, so both are stored or both skipped. The
        // first run's values for an IdNr stay.
        if (m_splits.contains(splits[i].idNr))
            continue;
        m_splits.insert(splits[i].idNr, splits[i]);
        m_legs.insert(legs[i].idNr, legs[i]);
    }
}

void TResultListBuilder::CalcDisciplinePlacings()
{
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Berechne Platzierungen Disziplinen..."));
    placingsByCategory(box, [this](const std::vector<const Teiln *> &members, const Bahn *course) {
        keepDisciplinePlaces(members, course);
    });
}

void TResultListBuilder::CalcSplitPlacings()
{
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Berechne Platzierungen Zwischenzeiten..."));
    placingsByCategory(box, [this](const std::vector<const Teiln *> &members, const Bahn *course) {
        keepSplitPlaces(members, course, true);
    });
}

void TResultListBuilder::placingsByCategory(
    TWarteBox &box, const std::function<void(const std::vector<const Teiln *> &, const Bahn *)> &keep)
{
    // Places are computed over every ranked member of each category, not only the listed ones.
    // Categories with no ranked members are stepped in the progress box and skipped.
    if (!m_loaded)
        Load();
    QHash<int, std::vector<const Teiln *>> byKat;
    for (const Teiln &t : m_teiln)
        if (t.katNr && rankingTime(t) != WKZeitNone)
            byKat[int(*t.katNr)].push_back(&t);
    // The progress box takes one step per category, from 1 to the number of categories.
    box.SetRange(1, int(m_kats.size()));
    box.Show();
    for (const Kat &k : m_kats) {
        box.SetStatus(k.lang);
        box.Step();
        const auto members = byKat.constFind(k.nr);
        const Bahn *course = bahnOf(k.bahnNr);
        // Without its course no participant's time record loads.
        if (members == byKat.constEnd() || !course)
            continue;
        keep(*members, course);
    }
}

const TResultListBuilder::Teiln *TResultListBuilder::teilnOf(int idNr) const
{
    const auto it = m_teilnIndex.constFind(idNr);
    return it == m_teilnIndex.constEnd() ? nullptr : &m_teiln[size_t(*it)];
}

const TResultListBuilder::Kat *TResultListBuilder::katOf(const OptInt &nr) const
{
    // A missing number and an unknown number both give null, as in bahnOf and clubOf below.
    // Pointers go into vectors that Load replaces.
    const auto it = nr ? m_katIndex.constFind(*nr) : m_katIndex.constEnd();
    return it == m_katIndex.constEnd() ? nullptr : &m_kats[size_t(*it)];
}

const TResultListBuilder::Bahn *TResultListBuilder::bahnOf(const OptInt &nr) const
{
    const auto it = nr ? m_bahnIndex.constFind(*nr) : m_bahnIndex.constEnd();
    return it == m_bahnIndex.constEnd() ? nullptr : &m_bahnen[size_t(*it)];
}

const TResultListBuilder::Club *TResultListBuilder::clubOf(const OptInt &nr) const
{
    const auto it = nr ? m_clubs.constFind(*nr) : m_clubs.constEnd();
    return it == m_clubs.constEnd() ? nullptr : &*it;
}

QString TResultListBuilder::timeText(TWKZeit t) const { return WKZeitToStr(t, m_settings.timeFormat); }

TWKZeit TResultListBuilder::rankingTime(const Teiln &t) const
{
    return ResultRankingTime(t.ak, int(ValueOr(t.status, 0)), t.finish, t.start);
}

TWKZeit TResultListBuilder::RankingTime(int idNr) const
{
    const Teiln *t = teilnOf(idNr);
    return t ? rankingTime(*t) : WKZeitNone;
}

QString TResultListBuilder::CourseText(int courseNr) const
{
    const Bahn *b = bahnOf(courseNr);
    return b ? b->text : QString();
}

// The discipline an intermediate standing is ranked after, or 0 for the final result. A discipline
// is used only when it is positive, the variant is intermediate or automatic, and the course has
// more parts than that number. name gets that part's name, for example d 2 names parts[1].
int TResultListBuilder::standingDiscipline(const Bahn *course, QString &name) const
{
    name.clear();
    const int d = m_settings.discipline;
    const int v = m_settings.variant;
    if (d <= 0 || !(ResultVariant::IntermediateStanding(v) || ResultVariant::Automatic(v)) || !course
        || d >= course->parts.size())
        return 0;
    name = course->parts[d - 1];
    return d;
}

QHash<int, TWKZeit> TResultListBuilder::disciplineTimes(const std::vector<const Teiln *> &members, int courseNr,
                                                        int d)
{
    QHash<int, TWKZeit> times;
    const Bahn *course = bahnOf(courseNr);
    TTeilnZeitSatz record;
    for (const Teiln *t : members) {
        TWKZeit time = WKZeitNone;
        bool punches = false;
        // Time at the end of discipline d, taken from the record. Participants without a record,
        // or with fewer parts than d, keep WKZeitNone.
        if (timeRecord(*t, course, record, punches) && d <= record.PartCount)
            time = record.PartEnd[size_t(d)];
        times.insert(t->idNr, time);
    }
    return times;
}

void TResultListBuilder::PrepareResultReport() { prepare({}); }

void TResultListBuilder::prepare(const std::function<void()> &alsoRead)
{
    // The print time is taken once, when no time text was given, and is reused by every title and
    // header that follows.
    if (m_settings.timeText.isEmpty())
        m_settings.timeText = ClockNow().time().toString(QStringLiteral("hh:mm"));
    // The times and places are stored before the snapshot: nothing may be
    // written inside it. The places printed are ranked in the snapshot, so
    // they are those of the times printed whatever came in between.
    if (ResultVariant::StoredPlace(m_settings.variant)) {
        Table kat(m_folder, QStringLiteral("Kat"));
        Table teiln(m_folder, QStringLiteral("Teiln"));
        kat.open();
        teiln.open();
        // Placings are written to the database before the snapshot opens. m_loaded is cleared so
        // Load runs again and reads the places just stored.
        CalcPlacings(kat, teiln, m_settings.stage);
        m_loaded = false;
    }
    {
        ReadTransaction snapshot(Database::open(m_folder));
        if (!m_loaded)
            Load();
        // Extra reads run in the same snapshot as Load, so the stored counts match the results
        // being compared with them.
        if (alsoRead)
            alsoRead();
    }
    const int v = m_settings.variant;
    // These variants satisfy needsPunches, so the punches used here were read by Load inside the
    // snapshot.
    if (oneOf(v, {103, 132, 134, 135, 136}))
        CalcDisciplinePlacings();
    if (v == 7 || v == 72)
        CalcSplitPlacings();
}

QList<TResultPlace> TResultListBuilder::BuildCategoryResults(const QList<int> &kats, TRptDocument &doc)
{
    // Number of visible line layout 2 columns with field 23. It sets how many controls fit in one
    // split row, and 0 turns split rows off.
    m_splitColumns = doc.CountVisibleColumns(2, 23);
    PrepareResultReport();
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    std::vector<Group> groups;
    for (int nr : kats) {
        Group g;
        g.kat = katOf(nr);
        // Category numbers that are unknown are skipped, and no header is written for them.
        if (!g.kat)
            continue;
        g.members = membersOf(nr);
        buildGroup(g, doc, places);
        groups.push_back(std::move(g));
    }
    // When no category produced a placed row, every requested category is listed with its header
    // and counts, followed by the "no results" line.
    if (places.isEmpty())
        noResults(groups, doc);
    return places;
}

void TResultListBuilder::noResults(const std::vector<Group> &groups, TRptDocument &doc) const
{
    // Text rows that start with the character in bold are printed in bold.
    const QChar bold(1);
    if (!m_settings.caption.isEmpty())
        doc.AddTextRow(bold + m_settings.caption + QStringLiteral("  ") + m_settings.timeText, false);
    doc.AddEmptyRow();
    for (const Group &g : groups) {
        int entered = 0;
        // entered counts participants flagged as entered, whether or not they have a time.
        for (const Teiln *t : g.members)
            entered += t->entered ? 1 : 0;
        groupHeader(doc, g, 0, entered, QString());
    }
    doc.AddEmptyRow();
    doc.AddTextRow(bold + MLTranslate(QStringLiteral("+++ keine Ergebnisse")), false);
}

void TResultListBuilder::PrepareNewResults()
{
    // The discipline is clamped to 0–10, which picks the ErgDr/ErgDrOW field pair; for example 12
    // uses ErgDr10.
    const int d = std::clamp(m_settings.discipline, 0, 10);
    m_printedCounts.clear();
    // The numbers of the last print in the snapshot of the results.
    prepare([&] {
        Table kat(m_folder, QStringLiteral("Kat"));
        kat.open();
        const QString ranked = QStringLiteral("ErgDr%1").arg(d), status = QStringLiteral("ErgDrOW%1").arg(d);
        // A competition made before the numbers for the finish existed has
        // no such fields: every category with results prints.
        if (kat.fieldIndex(ranked) >= 0 && kat.fieldIndex(status) >= 0) {
            const BatchRows rows = kat.readBatch({QStringLiteral("KatNr"), ranked, status});
            for (int r = 0; r < rows.size(); ++r)
                if (!rows.isNull(r, 0) && !m_printedCounts.contains(int(rows.integer(r, 0))))
                    m_printedCounts.insert(int(rows.integer(r, 0)),
                                           {OptionalInteger(rows, r, 1), OptionalInteger(rows, r, 2)});
        }
    });
    // BuildNewResults uses this flag to skip its own preparation once. It then clears the flag, so
    // the next build prepares again.
    m_newResultsRead = true;
}

QList<TResultPlace> TResultListBuilder::BuildNewResults(TRptDocument &doc)
{
    if (!m_newResultsRead)
        PrepareNewResults();
    m_newResultsRead = false;
    m_newCounts.clear();
    // m_automatic makes buildGroup compare each category with the stored counts and skip unchanged
    // ones. It is set only during this loop.
    m_automatic = true;
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    // Every category is tried here, in loaded order, not only a chosen set.
    for (const Kat &k : m_kats) {
        Group g;
        g.kat = &k;
        g.members = membersOf(k.nr);
        buildGroup(g, doc, places);
    }
    m_automatic = false;
    // No category changed: the document gets the title and the "no new results" line in place of
    // any list.
    if (m_newCounts.isEmpty()) {
        const QChar bold(1);
        doc.AddEmptyRow();
        doc.AddTextRow(bold + MLTranslate(QStringLiteral("Vorlaeufiges Ergebnis")) + QStringLiteral("  ")
                           + m_settings.timeText,
                       false);
        doc.AddTextRow(bold + MLTranslate(QStringLiteral("+++ keine neuen Ergebnisse")), false);
    }
    return places;
}

void StoreAutoResultCounts(const QString &wkFolder, int discipline, const QList<TAutoResultCount> &counts)
{
    // An empty list writes nothing. A competition without the fields is also left untouched.
    if (counts.isEmpty())
        return;
    const int d = std::clamp(discipline, 0, 10);
    Table kat(wkFolder, QStringLiteral("Kat"));
    kat.open();
    const QString ranked = QStringLiteral("ErgDr%1").arg(d), status = QStringLiteral("ErgDrOW%1").arg(d);
    if (kat.fieldIndex(ranked) < 0 || kat.fieldIndex(status) < 0)
        return;
    // One transaction for all categories. A KatNr that is not found is skipped.
    Transaction tx(kat);
    for (const TAutoResultCount &c : counts) {
        if (!kat.locate(QStringLiteral("KatNr"), c.katNr))
            continue;
        kat.edit();
        kat.setValue(ranked, c.ranked);
        kat.setValue(status, c.withStatus);
        kat.post();
    }
    tx.commit();
}

void ResetAutoResults(const QString &wkFolder, int discipline)
{
    const int d = std::clamp(discipline, 0, 10);
    Table kat(wkFolder, QStringLiteral("Kat"));
    kat.open();
    const QString ranked = QStringLiteral("ErgDr%1").arg(d), status = QStringLiteral("ErgDrOW%1").arg(d);
    if (kat.fieldIndex(ranked) < 0 || kat.fieldIndex(status) < 0)
        return;
    Transaction tx(kat);
    for (kat.first(); !kat.eof(); kat.next()) {
        kat.edit();
        // -1 never equals a count, so after a reset every category with results counts as new at
        // the next automatic print.
        kat.setValue(ranked, -1);
        kat.setValue(status, -1);
        kat.post();
    }
    tx.commit();
}

QList<TResultPlace> TResultListBuilder::BuildCourseResults(const QList<int> &courses, TRptDocument &doc)
{
    m_splitColumns = doc.CountVisibleColumns(2, 23);
    PrepareResultReport();
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    std::vector<Group> groups;
    for (int nr : courses) {
        Group g;
        g.bahn = bahnOf(nr);
        if (!g.bahn)
            continue;
        // The members are every participant whose category runs this course, in loaded order,
        // whatever their category.
        for (const Teiln &t : m_teiln) {
            const Kat *k = katOf(t.katNr);
            if (k && k->bahnNr == nr)
                g.members.push_back(&t);
        }
        buildGroup(g, doc, places);
        groups.push_back(std::move(g));
    }
    if (places.isEmpty())
        noResults(groups, doc);
    return places;
}

void TResultListBuilder::buildGroup(const Group &g, TRptDocument &doc, QList<TResultPlace> &places)
{
    // Course groups use their own course; category groups use the category's course. The course
    // can be null, and then no discipline standing applies.
    const Bahn *course = g.bahn ? g.bahn : g.kat ? bahnOf(g.kat->bahnNr) : nullptr;
    QString disciplineName;
    const int d = standingDiscipline(course, disciplineName);
    const QHash<int, TWKZeit> partTimes = d > 0 ? disciplineTimes(g.members, course->nr, d) : QHash<int, TWKZeit>();

    struct Item
    {
        TWKZeit time;
        const Teiln *t;
    };
    std::vector<Item> items;
    int entered = 0;
    for (const Teiln *t : g.members) {
        // For an intermediate standing the time is the end of discipline d, and invalid times
        // count as WKZeitNone. Without a time the participant is not listed but still counts as
        // entered when its flag is set.
        TWKZeit time = d > 0 ? partTimes.value(t->idNr, WKZeitNone) : rankingTime(*t);
        if (d > 0 && !IsWKZeit(time))
            time = WKZeitNone;
        if (time == WKZeitNone) {
            if (t->entered)
                ++entered;
            continue;
        }
        items.push_back({time, t});
        // Each listed participant counts as entered, whatever its flag.
        ++entered;
    }
    if (items.empty())
        return;
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        // Ties keep a fixed order by IdNr, so the same data always prints in the same order.
        return a.time != b.time ? a.time < b.time : a.t->idNr < b.t->idNr;
    });

    if (m_automatic) {
        // Printed again only when the numbers differ from the last print's;
        // a new status counts as much as a new time.
        TAutoResultCount now{g.kat->nr, 0, 0};
        for (const Item &item : items)
            ++(ValueOr(item.t->status, 0) != 0 ? now.withStatus : now.ranked);
        const auto printed = m_printedCounts.value(now.katNr);
        // A pair that was never stored never matches the counts, so such a category always prints.
        if (printed.first == now.ranked && printed.second == now.withStatus)
            return;
        m_newCounts << now;
    }
    const int v = m_settings.variant;
    const bool disciplines = ResultVariant::Disciplines(v);
    const bool split = v == 71 || v == 73;
    std::vector<const Teiln *> listed;
    listed.reserve(items.size());
    for (const Item &item : items)
        listed.push_back(item.t);
    if (disciplines)
        keepDisciplinePlaces(listed, course);
    const int c = split && course ? ControlCount(course->nr) : 0;
    const int n = m_splitColumns;
    // Only participants with punches get split places here. That makes the places on the list
    // relative to those who punched.
    if (split)
        keepSplitPlaces(listed, course, false);

    const bool twoLines = ResultVariant::LargeFormat(v) && m_settings.twoLines;
    const bool textRow = !m_automatic && g.kat && !g.kat->tx.isEmpty() && doc.LineHasVisibleColumns(3);
    // The header keeps its control names rows with it, three rows per row
    // of split columns a participant needs beyond the first.
    const int splitRows = split && n > 0 ? (c - 1) / n * 3 : 0;
    doc.AddKeepTogether(g.kat ? 6 + splitRows + (textRow ? 1 : 0) : 5 + (split && n > 0 ? splitRows + 2 : 0));
    groupHeader(doc, g, int(items.size()), entered, disciplineName);
    if (textRow)
        AddCategoryTextRow(doc, g.kat->nr);
    if (disciplines && !ResultVariant::LargeFormat(v))
        doc.AddLineRow(1, GetDisciplineNamesRow(doc, course ? course->nr : -1));
    if (split && n > 0) {
        // At most five rows of control names. GetControlNamesRow advances position by the names it
        // placed.
        int position = 1;
        for (int rows = 0; position <= c && rows < 5; ++rows)
            doc.AddLineRow(2, GetControlNamesRow(doc, course->nr, position));
    }
    doc.AddEmptyRow();

    // An annulled category prints no places, but only in the annulment variants.
    const bool noPlaces = ResultVariant::Annulment(v) && g.kat && g.kat->annulled;
    int j = 1, p = 1;
    TWKZeit q = 0, best = WKZeitNone;
    for (size_t k = 0; k < items.size(); ++k) {
        const TWKZeit t = items[k].time;
        // Items are sorted, so the first time at or past WKZeitMax is the first unranked one. j
        // and p become -1, which makes every following place -1.
        if (t >= WKZeitMax && j > 0) {
            // The first without a ranked time: the list ends here when only
            // the ranked are wanted, else the unplaced follow after a gap.
            if (!m_automatic && (m_settings.resultType == 1 || m_settings.resultType == 2))
                break;
            j = -1;
            p = -1;
            if (k > 0)
                doc.AddEmptyRow();
        }
        // Equal times share a place. For times 100, 100, 120 the places are 1, 1, 3, because j
        // counts every row while p changes only when the time changes.
        if (t != q)
            p = j;
        // With type 2, the list stops at the first place above resultNum. For resultNum 3 and
        // places 1, 2, 3, 3, 5, both 3s print and it ends at 5.
        if (!m_automatic && m_settings.resultType == 2 && m_settings.resultNum < p)
            break;
        q = t;
        if (k == 0)
            best = t;
        // The gap is measured to the first listed time. The first participant's own gap is
        // therefore SubWKZeit of its time and itself.
        const TWKZeit gap = SubWKZeit(t, best);
        const int printed = noPlaces ? -1 : p;
        // Files and labels carry the place the list prints: an annulled
        // category's ranks must not leave the program by another road.
        places << TResultPlace{items[k].t->idNr, printed, gap};
        // A participant already listed keeps its first gap.
        if (!m_gaps.contains(items[k].t->idNr))
            m_gaps.insert(items[k].t->idNr, gap);
        if (split) {
            // By course every participant gets its gap; by category only a
            // placed one, so the unplaced block stays close.
            splitParticipant(doc, items[k].t, printed, c, g.bahn || printed > 0);
        } else {
            if (twoLines)
                doc.AddKeepTogether(2);
            for (int line = 1; line <= (twoLines ? 2 : 1); ++line) {
                QString row;
                resultRow(doc, row, items[k].t, printed, line, d > 0 ? t : WKZeitNone, gap, d);
                doc.AddLineRow(line, row);
            }
        }
        if (j > 0)
            ++j;
    }
    for (int i = 0; i < 3; ++i)
        doc.AddEmptyRow();
}

int TResultListBuilder::keepSplitRows(int c) const
{
    // Rows kept together for one participant's split block. For example 12 controls in 5 columns
    // keep (12 - 1) / 5 * 2 + 3 = 7 rows; without split columns, 3.
    return m_splitColumns > 0 ? (c - 1) / m_splitColumns * 2 + 3 : 3;
}

void TResultListBuilder::splitParticipant(TRptDocument &doc, const Teiln *t, int place, int c,
                                          bool emptyRowsWithoutSplits)
{
    doc.AddKeepTogether(keepSplitRows(c));
    QString row;
    const auto gap = m_gaps.constFind(t->idNr);
    // The first row is a plain result row, with the gap stored by buildGroup and no discipline
    // limit.
    resultRow(doc, row, t, place, 1, WKZeitNone, gap == m_gaps.constEnd() ? WKZeitNone : *gap, -1);
    doc.AddLineRow(1, row);
    if (m_splitColumns > 0 && SplitTimes(t->idNr) && LegTimes(t->idNr)) {
        int position = 1;
        for (int blocks = 0; position <= c && blocks < 5; ++blocks) {
            // at keeps the starting control, because GetSplitTimeRow advances position. The leg
            // row then covers the same controls as the split row above it.
            const int at = position;
            doc.AddLineRow(2, GetSplitTimeRow(doc, t->idNr, position, c));
            doc.AddLineRow(2, GetLegTimeRow(doc, t->idNr, at, c));
        }
        doc.AddEmptyRow();
    } else if (emptyRowsWithoutSplits) {
        doc.AddEmptyRow();
        doc.AddEmptyRow();
    }
}

QString TResultListBuilder::GetDisciplineNamesRow(TRptDocument &doc, int courseNr) const
{
    QString row;
    doc.NewLineRow(1, row);
    const Bahn *b = bahnOf(courseNr);
    // Every one of TDisciplineTimes::Count cells is written; those past the course's parts, or all
    // of them without a course, are empty.
    for (int k = 1; k <= TDisciplineTimes::Count; ++k)
        doc.SetLineCell(1, row, k, 38, b && k <= b->parts.size() ? b->parts[k - 1] : QString());
    return row;
}

QString TResultListBuilder::GetControlNamesRow(TRptDocument &doc, int courseNr, int &position) const
{
    QString row;
    doc.NewLineRow(2, row);
    const Bahn *b = bahnOf(courseNr);
    const int c = ControlCount(courseNr);
    int i = 0;
    // Fills at most m_splitColumns names, starting at control position. It stops after the last
    // control, and position is advanced by the number placed.
    for (; i < m_splitColumns && b && position + i <= c; ++i)
        doc.SetLineCell(2, row, i + 1, 23, b->controlNames.value(position + i - 1));
    position += i;
    return row;
}

namespace {
QString placeInBrackets(int place) { return place > 0 ? QStringLiteral("(%1)").arg(place) : QString(); }
} // namespace

QString TResultListBuilder::GetSplitTimeRow(TRptDocument &doc, int idNr, int &position, int count) const
{
    QString row;
    doc.NewLineRow(2, row);
    const TSplitTimes *times = SplitTimes(idNr);
    const int last = std::min(count, TSplitTimes::Count);
    int i = 0;
    // Each column gets time (23), gap (120) and "(place)" (119) of one control. With no split
    // times the row is empty and position does not move.
    for (; times && i < m_splitColumns && position + i <= last; ++i) {
        const size_t k = size_t(position + i);
        doc.SetLineCell(2, row, i + 1, 23, timeText(times->zeit[k]));
        doc.SetLineCell(2, row, i + 1, 120, timeText(times->zeitDiff[k]));
        doc.SetLineCell(2, row, i + 1, 119, placeInBrackets(times->pl[k]));
    }
    position += i;
    return row;
}

QString TResultListBuilder::GetLegTimeRow(TRptDocument &doc, int idNr, int position, int count) const
{
    QString row;
    doc.NewLineRow(2, row);
    const TSplitTimes *times = LegTimes(idNr);
    const int last = std::min(count, TSplitTimes::Count);
    // Does not advance position: the caller passes the same start as the split row above.
    for (int i = 0; times && i < m_splitColumns && position + i <= last; ++i) {
        const size_t k = size_t(position + i);
        doc.SetLineCell(2, row, i + 1, 23, timeText(times->zeit[k]));
        doc.SetLineCell(2, row, i + 1, 120, timeText(times->zeitDiff[k]));
        doc.SetLineCell(2, row, i + 1, 119, placeInBrackets(times->pl[k]));
    }
    return row;
}

// Result cells are mapped to layout columns once, and the mapping is kept until the layout's field
// ids or the place field change. The place field is 60 for variant 6 and 26 for every other
// variant.
const std::vector<int> &TResultListBuilder::resultColumns(const TRptDocument &doc, int line) const
{
    const TRptLabelListe &layout = doc.LineColumns(line);
    const auto sameLayout = [&] {
        if (m_rowLayout.size() != size_t(layout.Count()))
            return false;
        for (int i = 0; i < layout.Count(); ++i)
            if (m_rowLayout[size_t(i)] != layout.Objects[i].FieldId)
                return false;
        return true;
    };
    const int v = m_settings.variant;
    // The cells of a result row: place, club, nation, name, result, gap,
    // place of the address, category, its short name, year, start number,
    // card, the three texts and the three numbers.
    const int ids[] = {v == 6 ? 60 : 26, 2, 46, 1, 16, 122, 67, 3, 15, 48, 5, 140, 43, 44, 45, 40, 41, 42};
    if (!sameLayout() || m_rowPlaceId != ids[0]) {
        m_rowLayout.clear();
        for (const TRptLabel &l : layout.Objects)
            m_rowLayout.push_back(l.FieldId);
        m_rowColumns.clear();
        // One column index per cell, in the order of ids. A field the layout does not show gives a
        // negative index, and that cell is dropped.
        for (int id : ids)
            m_rowColumns.push_back(layout.FindColumn(0, id));
        m_rowPlaceId = ids[0];
    }
    return m_rowColumns;
}

void TResultListBuilder::resultRow(TRptDocument &doc, QString &row, const Teiln *t, int place, int line,
                                   TWKZeit shown, TWKZeit diff, int disciplineLimit) const
{
    doc.NewLineRow(line, row);
    if (!t) {
        doc.SetLineCell(line, row, 0, 1, Unknown);
        return;
    }
    const int v = m_settings.variant;
    QString placeText;
    // Stored-place variants show the place ranked in Load, or "AK_notclass" for runners out of
    // competition. The other variants show the place passed in, or nothing when it is negative.
    if (ResultVariant::StoredPlace(v))
        placeText = t->ak ? MLTranslate(QStringLiteral("AK_notclass")) : ListNumber(t->place, false);
    else if (place < 0)
        placeText = t->ak ? MLTranslate(QStringLiteral("AK_notclass")) : QString();
    else
        placeText = QString::number(place);
    // A shown time, from an intermediate standing, replaces the result. Otherwise the run time, or
    // the status text, is formatted.
    const QString result = shown != WKZeitNone
                               ? timeText(shown)
                               : ResultToStr(SubWKZeit(t->finish, t->start), int(ValueOr(t->status, 0)),
                                             m_settings.timeFormat);
    const Club *c = clubOf(t->clubNr);
    const Kat *k = katOf(t->katNr);
    QString clubText;
    // A null or negative ClubNr shows no club. Otherwise the club shows its short name and place,
    // or only the place when the short name is empty.
    if (ValueOr(t->clubNr, -1) >= 0)
        clubText = !c ? QString() : c->abk.isEmpty() ? c->ort : c->abk + QLatin1Char(' ') + c->ort;
    // In the order of resultColumns().
    const QString cells[] = {
        placeText,
        clubText,
        c ? c->nat : QString(),
        PersonName(t->name, t->vorname, m_settings.nameLayout),
        result,
        timeText(diff),
        ValueOr(t->adressIdNr, -1) > 0 ? m_adressOrt.value(*t->adressIdNr) : QString(),
        k ? k->lang : QString(),
        k ? k->kurz : QString(),
        JggToStr(t->jgg),
        ListNumber(t->startNr, false),
        ListNumber(t->card, false),
        t->text[0],
        t->text[1],
        t->text[2],
        ListNumber(t->num[0], true),
        ListNumber(t->num[1], true),
        ListNumber(t->num[2], true),
    };
    // The row put together once: each cell in its column, each column ended by a tab.
    const std::vector<int> &columns = resultColumns(doc, line);
    const int count = doc.LineColumns(line).Count();
    std::vector<const QString *> inColumn(size_t(count), nullptr);
    // Capacity is one tab per column plus the lengths of the placed cells, so the row is built
    // without reallocating.
    qsizetype size = count;
    for (size_t i = 0; i < std::size(cells); ++i)
        if (columns[i] >= 0 && !inColumn[size_t(columns[i])]) {
            inColumn[size_t(columns[i])] = &cells[i];
            size += cells[i].size();
        }
    row.clear();
    row.reserve(size);
    for (const QString *cell : inColumn) {
        if (cell)
            row += *cell;
        row += QLatin1Char('\t');
    }
    if (ResultVariant::Disciplines(v)) {
        // A participant whose time record did not load has empty cells.
        const TDisciplineTimes *times = DisciplineTimes(t->idNr);
        for (int k = 1; k <= TDisciplineTimes::Count && times; ++k) {
            // A positive limit stops the discipline cells after that discipline, so an
            // intermediate standing shows no later disciplines.
            if (disciplineLimit > 0 && k > disciplineLimit)
                break;
            doc.SetLineCell(line, row, k, 38, timeText(times->zeit[size_t(k)]));
            doc.SetLineCell(line, row, k, 39, placeInBrackets(times->pl[size_t(k)]));
        }
    }
}

QString TResultListBuilder::title(const QString &disciplineName) const
{
    const QString after = MLTranslate(QStringLiteral("nach_After"));
    // The large title shows only the time, or "after" with the discipline name and then the time.
    // The normal title puts the translated "preliminary result" before the same text.
    if (m_settings.largeTitle)
        return disciplineName.isEmpty() ? m_settings.timeText
                                        : after + QLatin1Char(' ') + disciplineName + QStringLiteral("  ")
                                              + m_settings.timeText;
    const QString preliminary = MLTranslate(QStringLiteral("Vorlaeufiges Ergebnis"));
    return disciplineName.isEmpty()
               ? preliminary + QStringLiteral("  ") + m_settings.timeText
               : preliminary + QLatin1Char(' ') + after + QLatin1Char(' ') + disciplineName + QStringLiteral("  ")
                     + m_settings.timeText;
}

void TResultListBuilder::groupHeader(TRptDocument &doc, const Group &g, int listed, int entered,
                                     const QString &disciplineName) const
{
    const int v = m_settings.variant;
    QString header;
    doc.NewHeaderRow(header);
    // Preliminary headers show the counts as "(listed/entered)", and the others as "(listed)" with
    // the annulled mark where it applies.
    const QString counts = QStringLiteral("  (") + QString::number(listed);
    if (g.kat) {
        if (ResultVariant::PreliminaryCategory(v)) {
            const QString c = counts + QLatin1Char('/') + QString::number(entered) + QLatin1Char(')');
            doc.SetHeaderCell(header, g.kat->lang + c, 0, 3);
            doc.SetHeaderCell(header, g.kat->kurz + c, 0, 15);
            doc.SetHeaderCell(header, title(disciplineName), 0, 16);
        } else {
            const QString mark = annulledMark(*g.kat);
            doc.SetHeaderCell(header, g.kat->lang + counts + QLatin1Char(')') + mark, 0, 3);
            doc.SetHeaderCell(header, g.kat->kurz + counts + QLatin1Char(')') + mark, 0, 15);
            doc.SetHeaderCell(header, g.kat->bahnNr ? CourseText(int(*g.kat->bahnNr)) : QString(), 0, 68);
        }
    } else if (ResultVariant::PreliminaryCourse(v)) {
        doc.SetHeaderCell(header, g.bahn->bez + counts + QLatin1Char('/') + QString::number(entered) + QLatin1Char(')'),
                          0, 27);
        doc.SetHeaderCell(header, title(disciplineName), 0, 16);
    } else {
        doc.SetHeaderCell(header, g.bahn->bez + counts + QLatin1Char(')'), 0, 27);
        doc.SetHeaderCell(header, g.bahn->text, 0, 68);
    }
    doc.AddHeaderRow(header);
}

QString TResultListBuilder::annulledMark(const Kat &k) const
{
    return k.annulled ? QStringLiteral("  ") + MLTranslate(QStringLiteral("Anulliert")) : QString();
}

void TResultListBuilder::AddResultRow(TRptDocument &doc, int idNr, int place, int line, TWKZeit shown,
                                      int disciplineLimit)
{
    if (!m_loaded)
        Load();
    QString row;
    // A participant listed twice keeps the gap of its first row.
    const auto gap = m_gaps.constFind(idNr);
    resultRow(doc, row, teilnOf(idNr), place, line, shown, gap == m_gaps.constEnd() ? WKZeitNone : *gap,
              disciplineLimit);
    doc.AddLineRow(line, row);
}

void TResultListBuilder::AddClubHeader(TRptDocument &doc, int clubNr) const
{
    const Club *c = clubOf(clubNr);
    QString header;
    doc.NewHeaderRow(header);
    // The club number is always written. Short name, place and nation are written only when the
    // club is known.
    doc.SetHeaderCell(header, QString::number(clubNr), 0, 6);
    if (c) {
        doc.SetHeaderCell(header, c->abk.isEmpty() ? c->ort : c->abk + QLatin1Char(' ') + c->ort, 0, 2);
        doc.SetHeaderCell(header, c->nat, 0, 46);
    }
    doc.AddHeaderRow(header);
}

void TResultListBuilder::AddCategorySubHeader(TRptDocument &doc, int katNr, int count) const
{
    const Kat *k = katOf(katNr);
    if (!k)
        return;
    // The count is given by the caller, and the mark is added only for annulled categories.
    const QString tail = QStringLiteral("  (") + QString::number(count) + QLatin1Char(')') + annulledMark(*k);
    QString row;
    doc.NewLineRow(3, row);
    doc.SetLineCell(3, row, 0, 3, k->lang + tail);
    doc.SetLineCell(3, row, 0, 15, k->kurz + tail);
    doc.SetLineCell(3, row, 0, 68, k->bahnNr ? CourseText(int(*k->bahnNr)) : QString());
    doc.AddLineRow(3, row);
}

bool TResultListBuilder::AddCategoryTextRow(TRptDocument &doc, int katNr) const
{
    const Kat *k = katOf(katNr);
    // Nothing is added for an unknown category or one without text, and the false result tells the
    // caller so.
    if (!k || k->tx.isEmpty())
        return false;
    QString row;
    doc.NewLineRow(3, row);
    doc.SetLineCell(3, row, 0, 35, k->tx);
    doc.AddLineRow(3, row);
    return true;
}
