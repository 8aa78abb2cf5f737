// Table I/O of the participant time record: courses from Bahnen, BahnTeil and
// BahnPosten, punches from and to TeilnZeit.
#include "core/PXWKDaten.h"
#include "core/SICardPunches.h"
#include "core/TeilnZeitSatz.h"
#include "core/WKCfg.h"

#include "platform/Table.h"

namespace {

// A null code cell reads as -1, so an empty pair slot ends the pair list just as a negative code
// written by Save does.
int intOrMinus1(const Field &f) { return f.isNull() ? -1 : f.asInteger(); }

// The pair fields' names, made once: reading every participant's punches asks for them all.
const QString &pairField(const char *base, int i)
{
    // Built on the first call: the 50 code names at indexes 0 to 49, then the 50 time names at 50
    // to 99.
    static const auto names = [] {
        std::vector<QString> n;
        for (const char *b : {"CodeNr", "Zeit"})
            for (int k = 1; k <= TTeilnZeitSatz::MaxPairs; ++k)
                n.push_back(QLatin1String(b) + QString::number(k));
        return n;
    }();
    // Only the first letter of base chooses the run, 'C' for codes and anything else for times; i
    // is 1-based and must lie in 1 to MaxPairs, e.g. pairField("Zeit", 3) is names[52], "Zeit3".
    const size_t offset = base[0] == 'C' ? 0 : size_t(TTeilnZeitSatz::MaxPairs);
    return names[offset + size_t(i - 1)];
}
const QString &codeField(int i) { return pairField("CodeNr", i); }
const QString &zeitField(int i) { return pairField("Zeit", i); }

// The pair fields of a punch record table, as field objects: code i at
// 2 * (i - 1), time at 2 * (i - 1) + 1. Found by name once for each layout
// of fields (a finish time saves a runner's pairs, and checks them again).
// A DatabaseError when the table lacks one.
struct PairFields
{
    // Code and time of each pair sit side by side: pair 1 at 0 and 1, pair 50 at 98 and 99.
    std::vector<Field *> fields;
    Field &code(int i) const { return *fields[size_t(2 * (i - 1))]; }
    Field &zeit(int i) const { return *fields[size_t(2 * (i - 1) + 1)]; }
};
PairFields pairFields(const Table &teilnZeit)
{
    struct Known
    {
        std::shared_ptr<const void> layout;
        std::vector<int> indexes;
    };
    // The cache is kept per thread and holds only indexes; the Field pointers are taken from the
    // given table on every call, so tables sharing one layout share the indexes.
    thread_local Known known;
    std::shared_ptr<const void> layout = teilnZeit.fieldLayout();
    // Without a layout object nothing can be compared, so the 100 names are looked up again on
    // every call; otherwise only when the layout differs from the cached one.
    if (!layout || known.layout != layout) {
        std::vector<int> indexes;
        for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i) {
            indexes.push_back(teilnZeit.fieldByName(codeField(i)).index());
            indexes.push_back(teilnZeit.fieldByName(zeitField(i)).index());
        }
        known = Known{std::move(layout), std::move(indexes)};
    }
    PairFields pairs;
    pairs.fields.reserve(known.indexes.size());
    for (const int index : known.indexes)
        pairs.fields.push_back(&teilnZeit.field(index));
    return pairs;
}

} // namespace

// On success Controls holds the course's controls and PartCount its parts, and Bahnen is left on
// the course; false when Bahnen has no such BahnNr or a table call throws, with Controls emptied.
bool TTeilnZeitSatz::LoadCourse(qint32 courseNr, Table &bahnen, Table &bahnPosten, Table &bahnTeil)
{
    Controls.clear();
    try {
        // The search runs only when Bahnen is not already on this course, so loading the same
        // course again skips it.
        if (bahnen.isEmpty() || bahnen.fieldByName(QStringLiteral("BahnNr")).asInteger() != courseNr) {
            if (!bahnen.locate(QStringLiteral("BahnNr"), courseNr))
                return false;
        }
        // The remembered course counts only while both tables' data generations equal those stored
        // with it; any change to either makes the course be read again below.
        if (!KeepCourseView && RememberCourses) {
            const auto known = m_knownCourses.find(courseNr);
            if (known != m_knownCourses.end() && known->second.bahnTeil == bahnTeil.dataGeneration()
                && known->second.bahnPosten == bahnPosten.dataGeneration()) {
                PartCount = known->second.parts;
                Controls = known->second.controls;
                return true;
            }
        }
        const QList<FilterCondition> ofCourse{{QStringLiteral("BahnNr"), courseNr}};
        if (!KeepCourseView) {
            int parts = 0;
            // No columns are asked for, since only the number of the course's BahnTeil rows
            // matters.
            bahnTeil.forEachRowWhere(ofCourse, {}, [&](const BatchRow &) { ++parts; });
            PartCount = parts;
            // Controls keep the order in which the rows arrive; columns 0, 1 and 2 of each row are
            // the three fields asked for here.
            bahnPosten.forEachRowWhere(ofCourse, {QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr")},
                                       [&](const BatchRow &r) {
                                           Controls.AddControl(qint32(r.integer(0)), qint32(r.integer(1)),
                                                               qint32(r.integer(2)));
                                       });
            if (RememberCourses)
                m_knownCourses[courseNr] = {bahnTeil.dataGeneration(), bahnPosten.dataGeneration(), parts, Controls};
            return true;
        }
        // These filters stay set after the return, which is how KeepCourseView leaves the tables
        // showing only this course.
        bahnTeil.setFilter(ofCourse);
        PartCount = bahnTeil.recordCount();
        bahnPosten.setFilter(ofCourse);
        Field &tbNr = bahnPosten.fieldByName(QStringLiteral("TbNr"));
        Field &pNr = bahnPosten.fieldByName(QStringLiteral("PNr"));
        Field &codeNr = bahnPosten.fieldByName(QStringLiteral("CodeNr"));
        for (bahnPosten.first(); !bahnPosten.eof(); bahnPosten.next())
            Controls.AddControl(tbNr.asInteger(), pNr.asInteger(), codeNr.asInteger());
        return true;
    } catch (const std::exception &) {
        Controls.clear();
        return false;
    }
}

// Stops at the first null or negative code, so pairs after a gap are never read: codes 31, 32, -1,
// 45 give two pairs.
std::vector<TTeilnZeit> TTeilnZeitSatz::ReadStoredPunches(const Table &teilnZeit)
{
    std::vector<TTeilnZeit> pairs;
    for (int i = 1; i <= MaxPairs; ++i) {
        const int code = intOrMinus1(teilnZeit.fieldByName(codeField(i)));
        if (code < 0)
            break;
        pairs.push_back({code, teilnZeit.fieldByName(zeitField(i)).asInteger()});
    }
    return pairs;
}

// TeilnIdNr is column 0, codes 1 to 50 and times 51 to 100; the row overload depends on this,
// finding the time of pair i MaxPairs columns after its code.
const QStringList &TTeilnZeitSatz::StoredPunchFields()
{
    static const QStringList fields = [] {
        QStringList f{QStringLiteral("TeilnIdNr")};
        for (int i = 1; i <= MaxPairs; ++i)
            f << codeField(i);
        for (int i = 1; i <= MaxPairs; ++i)
            f << zeitField(i);
        return f;
    }();
    return fields;
}

void TTeilnZeitSatz::ReadStoredPunches(const BatchRow &row, int first, std::vector<TTeilnZeit> &appendTo)
{
    for (int i = 0; i < MaxPairs; ++i) {
        // A code of 0 is rare: only then ask whether the cell is empty.
        const qint64 value = row.integer(first + i);
        const int code = value == 0 && row.isNull(first + i) ? -1 : int(value);
        if (code < 0)
            break;
        appendTo.push_back({code, TWKZeit(row.integer(first + MaxPairs + i))});
    }
}

// AddZeit puts the pairs in time order, equal times staying in the order given; HasPunches is set
// only when at least one pair is kept.
void TTeilnZeitSatz::SetStoredPunches(std::span<const TTeilnZeit> pairs)
{
    Extras.clear();
    for (const TTeilnZeit &p : pairs)
        Extras.AddZeit(p.CodeNr, p.Zeit);
    HasPunches = !Extras.empty();
}

// False when TeilnZeit has no record for TeilnIdNr or reading throws; Extras is then empty and
// HasPunches keeps its earlier value.
bool TTeilnZeitSatz::LoadPunches(Table &teilnZeit)
{
    Extras.clear();
    try {
        if (!teilnZeit.locate(QStringLiteral("TeilnIdNr"), TeilnIdNr, LocateOptions{.readsRecord = true}))
            return false;
        SetStoredPunches(ReadStoredPunches(teilnZeit));
        return true;
    } catch (const std::exception &) {
        Extras.clear();
        return false;
    }
}

// Only course controls (TbNr not -1) are copied, dropping appended extra punches and all assigned
// times; course and part count are put back after Reset so the saved pairs are assigned to the
// same course.
void TTeilnZeitSatz::ReloadPunches(std::span<const TTeilnZeit> saved)
{
    TBahnZeitList course;
    for (const TBahnZeit &c : Controls)
        if (c.TbNr != -1)
            course.AddControl(c.TbNr, c.PNr, c.CodeNr);
    const qint32 parts = PartCount;
    Reset(TeilnIdNr);
    Controls = std::move(course);
    PartCount = parts;
    SetStoredPunches(saved);
    AssignPunches();
}

// True only when a course number above 0 was given and found; with none the punches are still read
// and assigned but the result is false. A missing TeilnZeit record is not a failure: Extras simply
// stays empty.
bool TTeilnZeitSatz::Load(qint32 id, Table &teilnZeit, Table &bahnPosten, Table &bahnTeil, Table &bahnen,
                          qint32 courseNr)
{
    Reset(id);
    try {
        const bool withCourse = courseNr > 0;
        if (withCourse && !LoadCourse(courseNr, bahnen, bahnPosten, bahnTeil)) {
            Reset(id);
            return false;
        }
        LoadPunches(teilnZeit);
        AssignPunches();
        return withCourse;
    } catch (const std::exception &) {
        Reset(id);
        return false;
    }
}

// Unlike Load this returns true without a course (courseNr below 1); the stored punches are read
// only when the card is not taken alone, and HasPunches is set again because the merge changes
// Extras.
bool TTeilnZeitSatz::LoadWithCardUsing(qint32 id, const TSICardRecordBase &card, Table &teilnZeit,
                                       Table &bahnPosten, Table &bahnTeil, Table &bahnen, qint32 courseNr,
                                       bool readSplitTimes, bool readFinishTime, bool cardFinish)
{
    Reset(id);
    try {
        if (courseNr >= 1 && !LoadCourse(courseNr, bahnen, bahnPosten, bahnTeil)) {
            Reset(id);
            return false;
        }
        if (!(readSplitTimes && readFinishTime))
            LoadPunches(teilnZeit);
        MergeCardPunches(card, readSplitTimes, readFinishTime, cardFinish);
        HasPunches = !Extras.empty();
        AssignPunches();
        return true;
    } catch (const std::exception &) {
        Reset(id);
        return false;
    }
}

bool TTeilnZeitSatz::LoadWithCard(qint32 id, const TSICardRecordBase &card, Table &teilnZeit, Table &bahnPosten,
                                  Table &bahnTeil, Table &bahnen, qint32 courseNr)
{
    // The card finish flag follows readFinishTime through the nine-argument overload.
    return LoadWithCardUsing(id, card, teilnZeit, bahnPosten, bahnTeil, bahnen, courseNr, WKCfg().SIReadSplitTimes,
                             WKCfg().SIReadFinishTime);
}

namespace {

// Whether the current row of TeilnZeit holds exactly these pairs, the
// unused ones empty as a save writes them.
bool holdsPairs(const Table &teilnZeit, const std::vector<TTeilnZeit> &pairs)
{
    // A null cell in any slot counts as a difference, so a record not written by Save is always
    // written again; unused slots must hold -1 and WKZeitNone, e.g. with two pairs slots 3 to 50.
    const PairFields fields = pairFields(teilnZeit);
    for (int i = 1; i <= TTeilnZeitSatz::MaxPairs; ++i) {
        const bool used = size_t(i) <= pairs.size();
        const Field &code = fields.code(i);
        const Field &zeit = fields.zeit(i);
        if (code.isNull() || zeit.isNull())
            return false;
        if (code.asInteger() != (used ? pairs[size_t(i - 1)].CodeNr : -1)
            || zeit.asInteger() != (used ? pairs[size_t(i - 1)].Zeit : WKZeitNone))
            return false;
    }
    return true;
}

} // namespace

void TTeilnZeitSatz::Save(Table &teilnZeit) const
{
    // The pairs are worked out before the table is touched, so an exception from them leaves the
    // table as it was.
    const std::vector<TTeilnZeit> pairs = PairsToSave();
    try {
        if (teilnZeit.locate(QStringLiteral("TeilnIdNr"), TeilnIdNr, LocateOptions{.readsRecord = true})) {
            // Saved again unchanged (the punches of a runner whose finish was
            // worked out anew): nothing to write.
            if (holdsPairs(teilnZeit, pairs))
                return;
            teilnZeit.edit();
        } else {
            teilnZeit.append();
            // A new record gets the competition's initial values first, when competition data
            // exist, and TeilnIdNr after them.
            if (HasWKDaten())
                WKDaten().InitTeilnZeitRecord(teilnZeit);
            teilnZeit.setValue(QStringLiteral("TeilnIdNr"), TeilnIdNr);
        }
        const PairFields fields = pairFields(teilnZeit);
        // Every one of the 50 slots is written, so a shorter list clears the pairs an earlier save
        // left behind.
        for (int i = 1; i <= MaxPairs; ++i) {
            const bool used = size_t(i) <= pairs.size();
            fields.code(i).setValue(used ? pairs[size_t(i - 1)].CodeNr : -1);
            fields.zeit(i).setValue(used ? pairs[size_t(i - 1)].Zeit : WKZeitNone);
        }
        teilnZeit.post();
    } catch (...) {
        // Cancel only while an edit or append is pending, which leaves the table browsing; the
        // original exception is then passed on unchanged.
        if (teilnZeit.active() && teilnZeit.state() != TableState::Browse)
            teilnZeit.cancel();
        throw;
    }
}
