/*
 * Builds the finish journal's report rows and keeps the lookups the journal uses to show each row.
 * TFinishLookups reads runner names, course part and point names and each course's last point once
 * in Reload. It then fills a runner's start and finish per start number on first request, from
 * Teiln and a start time book. FollowRunners and ForgetChangedStarts keep these caches in step
 * with changes from other workstations. BuildFinishLogRows walks FinishLog over a time range,
 * optionally for one code, and adds one report line per record. The remaining helpers give the
 * replaced-finish note, parse typed numbers and find a start entry whose start time a runner
 * keeps.
 */
#include "finish/FinishLogReport.h"

#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "finish/FinishJournal.h"
#include "platform/ChangeWatch.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "reports/RptValues.h"

#include <optional>

namespace {

// Packs course, part and position into one key: a from bit 40 up, b and c masked to 20 bits each.
// For example, key(3, 2, 5) is (3 << 40) | (2 << 20) | 5. Within one course, keys order by part
// and then by position, which lets the highest key stand for the last point.
qint64 key(int a, int b, int c = 0) { return (qint64(a) << 40) | (qint64(b & 0xFFFFF) << 20) | (c & 0xFFFFF); }

} // namespace

// The runners, categories and courses a start is worked out of, and where
// the change log stood at the last look at them.
struct TFinishLookups::TRunnerTables
{
    // Opens the three tables the change log is read over, in the order teiln, kat, bahnen.
    // ForgetChangedStarts relies on that order when it reads the changes by index 0, 1 and 2.
    TRunnerTables(const QString &folder, int stage)
        : teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat")),
          bahnen(folder, QStringLiteral("Bahnen")),
          runnerFields{QStringLiteral("KatNr"), QStringLiteral("Start") + QString::number(stage),
                       QStringLiteral("Ziel") + QString::number(stage)}
    {
        // Start() and Finish() take the first runner in start-number order, so Teiln is opened on
        // that index.
        teiln.setIndexName(QStringLiteral("StartNr"));
        for (Table *t : {&teiln, &kat, &bahnen})
            t->open();
        // Made only after the tables are open.
        log = std::make_unique<ChangeLogReader>(std::vector<const Table *>{&teiln, &kat, &bahnen});
    }
    Table teiln, kat, bahnen;
    // What a runner's start and finish are worked out of.
    const QStringList runnerFields;
    std::unique_ptr<ChangeLogReader> log;
    // Empty until ForgetChangedStarts first takes a mark; empty means every kept start is
    // forgotten at the next look.
    ChangeMark mark;
};

// A stage below 1 is read as stage 1, so the runner fields are always Start1/Ziel1 or later.
TFinishLookups::TFinishLookups(const QString &folder, int stage) : m_folder(folder), m_stage(stage < 1 ? 1 : stage)
{
    Reload();
}

TFinishLookups::~TFinishLookups() = default;

void TFinishLookups::Reload()
{
    // Read whole before anything is replaced: a read that fails (another
    // workstation's lock) leaves the lookups as they were.
    QHash<int, std::pair<QString, QString>> names;
    // Both maps are kept so a renumbered or deleted record can find the number it had and whether
    // it was the one that gave that number its name.
    QHash<Bookmark, int> startNrOf;
    QHash<int, Bookmark> nameOf;
    QHash<qint64, QString> partNames, pointNames;
    QHash<int, qint64> lastPoints;
    Table teiln(m_folder, QStringLiteral("Teiln")), teil(m_folder, QStringLiteral("BahnTeil")),
        posten(m_folder, QStringLiteral("BahnPosten"));
    for (Table *t : {&teiln, &teil, &posten})
        t->open();
    const BatchRows people = teiln.readBatch({QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("Vorname")});
    QSet<int> shared;
    for (int i = 0; i < people.size(); ++i)
        if (!people.isNull(i, 0) && people.integer(i, 0) > 0) {
            const int startNr = int(people.integer(i, 0));
            // A number seen on a second record is marked as shared. The later record's name and
            // bookmark replace the earlier one.
            if (names.contains(startNr))
                shared.insert(startNr);
            names.insert(startNr, {people.text(i, 1), people.text(i, 2)});
            startNrOf.insert(people.bookmark(i), startNr);
            nameOf.insert(startNr, people.bookmark(i));
        }
    // Part names, keyed by course and part with position 0.
    const BatchRows parts = teil.readBatch({QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("Bez")});
    for (int i = 0; i < parts.size(); ++i)
        partNames.insert(key(int(parts.integer(i, 0)), int(parts.integer(i, 1))), parts.text(i, 2));
    const BatchRows points = posten.readBatch(
        {QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("Bez")});
    for (int i = 0; i < points.size(); ++i) {
        const qint64 point = key(int(points.integer(i, 0)), int(points.integer(i, 1)), int(points.integer(i, 2)));
        pointNames.insert(point, points.text(i, 3));
        // Parts and positions in course order: the highest of both is the last.
        const int course = int(points.integer(i, 0));
        // Keeps each course's highest key. That key is taken as its finish point by IsFinishPoint.
        if (const auto last = lastPoints.constFind(course); last == lastPoints.cend() || *last < point)
            lastPoints.insert(course, point);
    }
    m_names = std::move(names);
    m_sharedNumbers = std::move(shared);
    // Cached display names may be stale after the new names, so they are built again on demand.
    m_shownNames.clear();
    m_startNrOf = std::move(startNrOf);
    m_nameOf = std::move(nameOf);
    m_parts = std::move(partNames);
    m_points = std::move(pointNames);
    m_lastPoints = std::move(lastPoints);
    // The tables anew (the competition may have been made anew meanwhile).
    ForgetStarts();
    // The runner tables are dropped here and reopened lazily by tables(); the start book goes with
    // ForgetStarts.
    m_tables.reset();
}

TFinishLookups::TRunnerTables &TFinishLookups::tables()
{
    // Created on first use, and again after Reload reset it.
    if (!m_tables)
        m_tables = std::make_unique<TRunnerTables>(m_folder, m_stage);
    return *m_tables;
}

void TFinishLookups::ForgetStarts()
{
    m_starts.clear();
    m_finishes.clear();
    // The start book is rebuilt by readStartBook on the next look, so category and course changes
    // are read again.
    m_book.reset();
}

// Brings names and numbers up to date for the Teiln records in `changed`. A null start number is
// read as 0, so it takes no name.
void TFinishLookups::FollowRunners(const Table &teiln, const std::vector<Bookmark> &changed)
{
    struct TRunner
    {
        int startNr;
        QString name, firstName;
    };
    QHash<Bookmark, TRunner> read;
    teiln.forEachRecord(changed, {QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("Vorname")},
                        [&](const BatchRow &row) {
                            read.insert(row.bookmark(),
                                        {row.isNull(0) ? 0 : int(row.integer(0)), row.text(1), row.text(2)});
                        });
    std::vector<int> numbers;
    for (const auto &runner : std::as_const(read))
        numbers.push_back(runner.startNr);
    // Drops the kept starts and finishes of both the old and the new numbers, before the maps that
    // give the old ones are changed.
    forgetStartsOf(changed, numbers);
    for (const Bookmark record : changed) {
        // The number the record had goes with its name (a renumbered or
        // deleted runner), unless another record gave that name.
        if (const auto had = m_startNrOf.constFind(record); had != m_startNrOf.cend()) {
            // The name is removed only if this record gave it; for a shared number another record
            // keeps it.
            if (m_nameOf.value(*had) == record) {
                m_names.remove(*had);
                m_shownNames.remove(*had);
                m_nameOf.remove(*had);
            }
            m_startNrOf.erase(had);
        }
        const auto now = read.constFind(record);
        // A record that was not read back, or that now has no positive number, only loses its old
        // number.
        if (now == read.cend() || now->startNr <= 0)
            continue;
        // If the number's name belongs to another record, the number becomes shared; this record's
        // name then replaces it.
        if (const auto other = m_nameOf.constFind(now->startNr); other != m_nameOf.cend() && *other != record)
            m_sharedNumbers.insert(now->startNr);
        m_names.insert(now->startNr, {now->name, now->firstName});
        m_shownNames.remove(now->startNr);
        m_startNrOf.insert(record, now->startNr);
        m_nameOf.insert(now->startNr, record);
    }
}

void TFinishLookups::forgetStartsOf(const std::vector<Bookmark> &runners, const std::vector<int> &startNrs)
{
    // A number the record had and the number it has now: a start or finish
    // kept for either may have been this runner's.
    for (const Bookmark record : runners)
        if (const auto had = m_startNrOf.constFind(record); had != m_startNrOf.cend()) {
            m_starts.remove(*had);
            m_finishes.remove(*had);
        }
    for (const int startNr : startNrs) {
        m_starts.remove(startNr);
        m_finishes.remove(startNr);
    }
}

// Catches the start and finish caches up with what the change log shows. Runner changes are
// handled per runner. No earlier mark, no answer from the log, or any category or course change
// makes it forget every start.
void TFinishLookups::ForgetChangedStarts()
{
    try {
        TRunnerTables &w = tables();
        // Inside a write transaction the log may hold what is rolled back:
        // no mark is taken there.
        if (w.teiln.database().inTransaction()) {
            // The mark is cleared, so the first look after the transaction forgets every start
            // again.
            w.mark = ChangeMark();
            ForgetStarts();
            return;
        }
        ReadTransaction read(w.teiln);
        std::optional<std::vector<std::vector<Bookmark>>> changed;
        if (!w.mark.empty())
            changed = w.log->changesSince(w.mark, 500);
        // Index 1 and 2 are Kat and Bahnen: any such change can move every runner's start, so all
        // are forgotten.
        if (!changed || !(*changed)[1].empty() || !(*changed)[2].empty()) {
            w.mark = w.log->mark();
            ForgetStarts();
            return;
        }
        const std::vector<Bookmark> &runners = (*changed)[0];
        if (runners.empty())
            return;
        // Each runner's number, start and finish as written now, by one look.
        std::vector<int> numbers;
        struct TNow
        {
            int startNr;
            TWKZeit start, finish;
        };
        std::vector<TNow> known;
        // runnerStart needs the start book, so it is built before the records are read.
        readStartBook();
        // Column 0 is StartNr, followed by the runner fields, so runnerStart reads them from
        // column 1.
        w.teiln.forEachRecord(runners, QStringList{QStringLiteral("StartNr")} + w.runnerFields, [&](const BatchRow &row) {
            if (row.isNull(0))
                return;
            const int startNr = int(row.integer(0));
            numbers.push_back(startNr);
            if (startNr <= 0)
                return;
            // A number new to its record (a runner renumbered or entered
            // since the names were read) may be another's too.
            if (const auto had = m_startNrOf.constFind(row.bookmark()); had == m_startNrOf.cend() || *had != startNr)
                m_sharedNumbers.insert(startNr);
            // Only the record that gives the number its name is what Start() finds for that
            // number.
            if (m_nameOf.value(startNr, -1) != row.bookmark())
                return;
            const TRunnerStart read = runnerStart(row, 1);
            known.push_back({startNr, read.start, read.finish});
        });
        forgetStartsOf(runners, numbers);
        // Only where the number is this record's alone is it what a look by
        // the number finds; the others are asked again when shown.
        for (const TNow &runner : known)
            if (!m_sharedNumbers.contains(runner.startNr)) {
                m_starts.insert(runner.startNr, runner.start);
                m_finishes.insert(runner.startNr, runner.finish);
            }
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        // After a failure the mark is cleared, so the next call forgets every start instead of
        // trusting a partial catch-up. SilentAbort is passed on untouched.
        if (m_tables)
            m_tables->mark = ChangeMark();
        ForgetStarts();
    }
}

// Display names are cached per layout. Asking with another layout clears the cache, and each name
// is built by PersonName once.
QString TFinishLookups::Name(int startNr, int layout) const
{
    if (startNr <= 0)
        return QString();
    if (layout != m_shownLayout) {
        m_shownNames.clear();
        m_shownLayout = layout;
    }
    if (const auto shown = m_shownNames.constFind(startNr); shown != m_shownNames.cend())
        return *shown;
    const auto it = m_names.constFind(startNr);
    if (it == m_names.cend())
        return QString();
    return *m_shownNames.insert(startNr, PersonName(it->first, it->second, layout));
}

void TFinishLookups::readStartBook()
{
    if (!m_book) {
        TRunnerTables &t = tables();
        m_book = std::make_unique<TStartTimeBook>(t.kat, t.bahnen, m_stage);
    }
}

// Reads KatNr, own start and finish from columns from, from + 1 and from + 2. The finish is taken
// only when the field holds a valid time.
TFinishLookups::TRunnerStart TFinishLookups::runnerStart(const BatchRow &row, int from) const
{
    TRunnerStart read;
    const QVariant katNr = row.isNull(from) ? QVariant() : QVariant(row.integer(from));
    const QVariant own = row.isNull(from + 1) ? QVariant() : QVariant(row.integer(from + 1));
    // Only a runner whose category has a course has a start here.
    if (m_book->HasCourse(katNr))
        read.start = m_book->Of(katNr, own);
    if (!row.isNull(from + 2) && IsWKZeit(TWKZeit(row.integer(from + 2))))
        read.finish = TWKZeit(row.integer(from + 2));
    return read;
}

// Returns the runner's start from the cache or reads it once. Numbers without a name give
// WKZeitNone without a database look.
TWKZeit TFinishLookups::Start(int startNr)
{
    // A start is kept only for a number that has a name: every row painted
    // asks, so the kept one is looked up first.
    if (const auto kept = m_starts.constFind(startNr); kept != m_starts.cend())
        return *kept;
    if (startNr <= 0 || !m_names.contains(startNr))
        return WKZeitNone;
    readRunner(startNr);
    return m_starts.value(startNr, WKZeitNone);
}

// Always stores a value for the number, even when no row matches. A runner that is not found is
// therefore not looked up again until his start is forgotten.
void TFinishLookups::readRunner(int startNr)
{
    TRunnerTables &t = tables();
    readStartBook();
    // The fields alone, by one look: a runner's whole record, read by a
    // look-up, costs more than the rest of a press.
    TWKZeit start = WKZeitNone, finish = WKZeitNone;
    bool first = true;
    t.teiln.forEachRowWhere({FilterCondition{QStringLiteral("StartNr"), startNr}}, t.runnerFields,
                            [&](const BatchRow &row) {
                                // The first in the order of start numbers, as a look-up finds it.
                                if (!first)
                                    return;
                                first = false;
                                const TRunnerStart read = runnerStart(row, 0);
                                start = read.start;
                                finish = read.finish;
                            });
    m_starts.insert(startNr, start);
    m_finishes.insert(startNr, finish);
}

bool TFinishLookups::IsFinishPoint(int bahnNr, int tbNr, int pNr) const
{
    const auto last = m_lastPoints.constFind(bahnNr);
    // True only for the course's highest point. A course with no positions has no finish point.
    return bahnNr > 0 && tbNr > 0 && pNr > 0 && last != m_lastPoints.cend() && *last == key(bahnNr, tbNr, pNr);
}

// Same path as Start, through the same readRunner look.
TWKZeit TFinishLookups::Finish(int startNr)
{
    if (const auto kept = m_finishes.constFind(startNr); kept != m_finishes.cend())
        return *kept;
    if (startNr <= 0 || !m_names.contains(startNr))
        return WKZeitNone;
    readRunner(startNr);
    return m_finishes.value(startNr, WKZeitNone);
}

namespace {

// The participant's finish now when the record was entered as his finish and
// is no longer it; nothing for every other record.
std::optional<TWKZeit> replacingFinish(TFinishLookups &lookups, const TFinishRecord &r)
{
    // Only an entered, non-start record with a time at its course's finish point qualifies. Its
    // note shows when the runner's finish no longer equals the record's time.
    if (r.fCode != FinishCode::Entered || r.isStart() || r.startNr <= 0 || !IsWKZeit(r.zeit)
        || !lookups.IsFinishPoint(r.bahnNr, r.tbNr, r.pNr))
        return std::nullopt;
    const TWKZeit finish = lookups.Finish(r.startNr);
    if (finish == r.zeit)
        return std::nullopt;
    return finish;
}

} // namespace

QString ReplacedFinishText(TFinishLookups &lookups, const TFinishRecord &r,
                           const std::function<QString(TWKZeit)> &timeText)
{
    const std::optional<TWKZeit> finish = replacingFinish(lookups, r);
    if (!finish)
        return QString();
    // A finish that is no longer a time means the runner has no finish now.
    if (!IsWKZeit(*finish))
        return MLTranslate(QStringLiteral("Zielzeit entfernt"));
    return MLTranslate(QStringLiteral("Zielzeit ersetzt durch %1")).arg(timeText(*finish));
}

bool FinishReplaced(TFinishLookups &lookups, const TFinishRecord &record)
{
    return replacingFinish(lookups, record).has_value();
}

QString TFinishLookups::PartName(int bahnNr, int tbNr) const
{
    return bahnNr > 0 && tbNr > 0 ? m_parts.value(key(bahnNr, tbNr)) : QString();
}

QString TFinishLookups::PointName(int bahnNr, int tbNr, int pNr) const
{
    return bahnNr > 0 && tbNr > 0 && pNr > 0 ? m_points.value(key(bahnNr, tbNr, pNr)) : QString();
}

// With a code, reads FinishLog on the CodeNr index from {codeNr, von}; without one, on the Zeit
// index from von. It stops at the first record of another code or with a time past bis. The
// returned IdNrs follow the order of the line rows added after the leading empty row.
QList<int> BuildFinishLogRows(const QString &folder, TFinishLookups &lookups, const TFinishLogReportSettings &s,
                              TRptDocument &doc)
{
    const bool onePoint = s.codeNr > 0;
    Table log(folder, QStringLiteral("FinishLog"));
    log.setIndexName(onePoint ? QStringLiteral("CodeNr") : QStringLiteral("Zeit"));
    log.open();
    if (onePoint)
        log.findNearest({s.codeNr, s.von});
    else
        log.findNearest({s.von});
    const auto text = [&s](TWKZeit t) { return FinishTimeText(t, s.absolute, s.zeroTime, s.timeFormat); };
    const auto number = [](int n) { return IntToRptStr(n, false); };
    QList<int> ids;
    doc.AddEmptyRow();
    for (; !log.eof(); log.next()) {
        const TFinishRecord r = TFinishJournal::RecordOf(log);
        if ((onePoint && r.codeNr != s.codeNr) || r.zeit > s.bis)
            break;
        QString row;
        doc.NewLineRow(1, row);
        doc.SetLineCell(1, row, 1, 16, text(r.zeit));
        doc.SetLineCell(1, row, 1, 5, r.startNr > 0 ? number(r.startNr) : QString());
        doc.SetLineCell(1, row, 1, 0, FinishCodeText(r.fCode));
        doc.SetLineCell(1, row, 1, 76,
                        r.readTime.isValid() ? r.readTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString());
        const TWKZeit start = lookups.Start(r.startNr);
        // A start of WKZeitNone or above is left blank.
        doc.SetLineCell(1, row, 1, 4, start < WKZeitNone ? text(start) : QString());
        doc.SetLineCell(1, row, 1, 1, lookups.Name(r.startNr, s.nameLayout));
        doc.SetLineCell(1, row, 1, 137, lookups.PartName(r.bahnNr, r.tbNr));
        doc.SetLineCell(1, row, 1, 138, r.codeNr > 0 ? number(r.codeNr) : QString());
        doc.SetLineCell(1, row, 1, 139, lookups.PointName(r.bahnNr, r.tbNr, r.pNr));
        doc.SetLineCell(1, row, 1, 23, text(r.siZeit));
        doc.SetLineCell(1, row, 1, 140, r.siKartenNr > 0 ? number(r.siKartenNr) : QString());
        doc.AddLineRow(1, row);
        ids.append(r.idNr);
    }
    return ids;
}

int TypedNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Trimmed text to int, -1 when it is not a number. For example, " 42 " gives 42 and "4a" gives
    // -1.
    return ok ? n : -1;
}

// Returns the start number of an entered start record, `before`, when none of the stored records
// in `after` is still an entered start for that number. Otherwise it returns -1. For example, a
// start for 12 moved to 15 leaves 12 with its start time, so the result is 12.
int StartLeftBehind(const TFinishRecord &before, const QList<TFinishRecord> &after)
{
    if (!before.isStart() || before.startNr <= 0 || before.fCode != FinishCode::Entered)
        return -1;
    for (const TFinishRecord &r : after)
        if (r.idNr >= 0 && r.isStart() && r.startNr == before.startNr && r.fCode == FinishCode::Entered)
            return -1;
    return before.startNr;
}

QString StartLeftWarning(int startNr, const QString &name)
{
    // The name, when given, follows the number in parentheses.
    return QStringLiteral("Startnummer %1%2 behält die Startzeit, die dieser Start-Eintrag gesetzt hat. "
                          "Bitte die Startzeit prüfen.")
        .arg(startNr)
        .arg(name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')'));
}
