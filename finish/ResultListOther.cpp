// The result lists besides those by category and course: by club, by club
// with the leaders of each category, the press lists, single participants,
// the winners and the closing statistics.
#include "finish/ResultList.h"

#include "core/ListValues.h"
#include "core/MLTranslator.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"

#include <QSet>

#include <algorithm>

namespace {
bool placedUpTo(const std::optional<qint64> &place, int n) { return place && *place >= 1 && *place <= n; }
int placeOrNone(const std::optional<qint64> &place) { return place ? int(*place) : -1; }
} // namespace

// Appends every row to the place memory, but m_gaps keeps only the first gap recorded for an IdNr
// across all lists this builder has built. So a participant first written with WKZeitNone keeps
// that gap even when a later block computes one.
void TResultListBuilder::addPlace(QList<TResultPlace> &places, int idNr, int place, TWKZeit gap)
{
    places << TResultPlace{idNr, place, gap};
    if (!m_gaps.contains(idNr))
        m_gaps.insert(idNr, gap);
}

// Prints with place 0 and disciplineLimit -1, and takes the gap from m_gaps rather than from an
// argument. addPlace must therefore run before this for the same participant, as every caller here
// does.
void TResultListBuilder::storedRow(TRptDocument &doc, const Teiln *t)
{
    QString row;
    resultRow(doc, row, t, 0, 1, WKZeitNone, m_gaps.value(t->idNr, WKZeitNone), -1);
    doc.AddLineRow(1, row);
}

// Reads only the IdNr column of the participant table, in the named index's order or the table's
// own order when the name is empty. IdNrs that Load did not read are skipped, and a repeated IdNr
// is kept once.
std::vector<const TResultListBuilder::Teiln *> TResultListBuilder::inIndexOrder(const QString &indexName) const
{
    Table teiln(m_folder, QStringLiteral("Teiln"));
    if (!indexName.isEmpty())
        teiln.setIndexName(indexName);
    teiln.open();
    const BatchRows rows = teiln.readBatch({QStringLiteral("IdNr")});
    std::vector<const Teiln *> list;
    list.reserve(size_t(rows.size()));
    QSet<int> seen;
    for (int r = 0; r < rows.size(); ++r) {
        const Teiln *t = teilnOf(int(rows.integer(r, 0)));
        if (t && !seen.contains(t->idNr)) {
            seen.insert(t->idNr);
            list.push_back(t);
        }
    }
    return list;
}

// Returns pointers into m_teiln in the order of m_teiln; they stay valid only while m_teiln is not
// reassigned. A category with no members gives an empty vector.
std::vector<const TResultListBuilder::Teiln *> TResultListBuilder::membersOf(int katNr) const
{
    std::vector<const Teiln *> list;
    const auto members = m_katMembers.constFind(katNr);
    if (members == m_katMembers.constEnd())
        return list;
    list.reserve(members->size());
    for (int i : *members)
        list.push_back(&m_teiln[size_t(i)]);
    return list;
}

QList<TResultPlace> TResultListBuilder::BuildClubResults(const QList<int> &clubs, const QString &sortIndex,
                                                         TRptDocument &doc)
{
    m_splitColumns = doc.CountVisibleColumns(2, 23);
    const bool split = m_settings.variant == 72;
    std::vector<const Teiln *> order;
    // The index order is read inside prepare, so it comes from the same read snapshot as the
    // tables and the stored places.
    prepare([&] { order = inIndexOrder(sortIndex); });
    QList<TResultPlace> places;
    for (int club : clubs) {
        std::vector<const Teiln *> members;
        for (const Teiln *t : order)
            if (t->clubNr == club && rankingTime(*t) != WKZeitNone)
                members.push_back(t);
        // A club without any result is left out.
        if (members.empty())
            continue;
        doc.AddKeepTogether(split ? 13 : 5);
        AddClubHeader(doc, club);
        doc.AddEmptyRow();
        for (const Teiln *t : members) {
            // The place is the one stored by the official list by category, and no gap is
            // recorded.
            addPlace(places, t->idNr, placeOrNone(t->place), WKZeitNone);
            if (split)
                splitParticipant(doc, t, 0, ControlCount(CourseOf(t->idNr)), true);
            else
                storedRow(doc, t);
        }
        // Three empty rows separate one club from the next.
        for (int i = 0; i < 3; ++i)
            doc.AddEmptyRow();
    }
    return places;
}

// Both the ranking key and the IdNr sort the items, so two entries for the same participant end up
// next to each other, which the previous check below relies on.
void TResultListBuilder::leadersBlock(TRptDocument &doc, std::vector<const Teiln *> items,
                                      QList<TResultPlace> &places, const std::function<void()> &header)
{
    struct Item
    {
        TWKZeit time;
        const Teiln *t;
    };
    std::vector<Item> ranked;
    ranked.reserve(items.size());
    for (const Teiln *t : items)
        ranked.push_back({rankingTime(*t), t});
    std::stable_sort(ranked.begin(), ranked.end(), [](const Item &a, const Item &b) {
        return a.time != b.time ? a.time < b.time : a.t->idNr < b.t->idNr;
    });
    // The block asks to keep its rows together, capped at 12: 4 items give 6, 20 items give 12.
    doc.AddKeepTogether(std::min(int(ranked.size()) + 2, 12));
    header();
    doc.AddEmptyRow();
    // front() needs a non-empty list; every caller skips a category before calling when its items
    // are empty.
    const TWKZeit first = ranked.front().time;
    int previous = -1;
    for (const Item &item : ranked) {
        // A club member among the leaders is collected twice.
        if (item.t->idNr == previous)
            continue;
        previous = item.t->idNr;
        // The gap is SubWKZeit of this key and the first key, so the first row's gap is computed
        // from two equal keys.
        addPlace(places, item.t->idNr, placeOrNone(item.t->place), SubWKZeit(item.time, first));
        storedRow(doc, item.t);
    }
    for (int i = 0; i < 3; ++i)
        doc.AddEmptyRow();
}

QList<TResultPlace> TResultListBuilder::BuildClubExtResults(const QList<int> &clubs, int leaders, TRptDocument &doc)
{
    // PrepareResultReport fills each participant's place, which placedUpTo and placeOrNone read
    // below.
    PrepareResultReport();
    const int n = std::max(1, leaders);
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    for (int club : clubs) {
        // A club is skipped only when no participant read belongs to it; one whose participants
        // have no result still gets its header.
        const bool any = std::any_of(m_teiln.begin(), m_teiln.end(), [&](const Teiln &t) { return t.clubNr == club; });
        if (!any)
            continue;
        AddClubHeader(doc, club);
        doc.AddEmptyRow();
        for (const Kat &k : m_kats) {
            const std::vector<const Teiln *> all = membersOf(k.nr);
            std::vector<const Teiln *> items;
            for (const Teiln *t : all)
                if (t->clubNr == club)
                    items.push_back(t);
            if (items.empty())
                continue;
            // Other clubs' leaders are added after the club's own members; the club's own leaders
            // are already in items, so they are not collected again here.
            for (const Teiln *t : all)
                if (t->clubNr != club && placedUpTo(t->place, n))
                    items.push_back(t);
            // The sub-header counts every member of the category, not only those printed.
            const int count = int(all.size());
            leadersBlock(doc, items, places, [&] { AddCategorySubHeader(doc, k.nr, count); });
        }
        // Each club printed ends with a page break.
        doc.AddPageBreak();
    }
    return places;
}

QList<TResultPlace> TResultListBuilder::BuildPressResults(const QList<int> &clubs, int leaders, TRptDocument &doc)
{
    PrepareResultReport();
    const int n = std::max(1, leaders);
    // Clubs without any participant are dropped, and the order given is kept.
    QList<int> chosen;
    for (int club : clubs)
        if (std::any_of(m_teiln.begin(), m_teiln.end(), [&](const Teiln &t) { return t.clubNr == club; }))
            chosen << club;
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    for (const Kat &k : m_kats) {
        const std::vector<const Teiln *> all = membersOf(k.nr);
        if (all.empty())
            continue;
        std::vector<const Teiln *> items;
        // Chosen clubs' members come in the order of the clubs, then the leaders; a leader from a
        // chosen club is collected twice, and leadersBlock prints it once.
        for (int club : chosen)
            for (const Teiln *t : all)
                if (t->clubNr == club)
                    items.push_back(t);
        for (const Teiln *t : all)
            if (placedUpTo(t->place, n))
                items.push_back(t);
        if (items.empty())
            continue;
        // Only kat is set, so groupHeader writes a category header, with listed and entered both
        // set to the category's size.
        Group g;
        g.kat = &k;
        const int count = int(all.size());
        leadersBlock(doc, items, places, [&] { groupHeader(doc, g, count, count, QString()); });
    }
    return places;
}

QList<TResultPlace> TResultListBuilder::BuildNationResults(const QStringList &nations, int leaders, TRptDocument &doc)
{
    PrepareResultReport();
    const int n = std::max(1, leaders);
    QSet<QString> chosen;
    // Both sides are trimmed, so a nation given as "SUI " matches a club nation "SUI".
    for (const QString &nat : nations)
        chosen.insert(nat.trimmed());
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    for (const Kat &k : m_kats) {
        const std::vector<const Teiln *> all = membersOf(k.nr);
        std::vector<const Teiln *> items;
        int counted = 0;
        for (const Teiln *t : all) {
            // A leader is taken as a leader even when his club's nation is chosen, so counted
            // counts only chosen-nation runners outside the first n places. A category whose
            // chosen-nation runners are all leaders is skipped as well.
            if (placedUpTo(t->place, n)) {
                items.push_back(t);
            } else if (const Club *c = clubOf(t->clubNr); c && chosen.contains(c->nat.trimmed())) {
                items.push_back(t);
                ++counted;
            }
        }
        // Only the leaders: nothing of the nations chosen to report.
        if (counted == 0)
            continue;
        Group g;
        g.kat = &k;
        const int count = int(all.size());
        leadersBlock(doc, items, places, [&] { groupHeader(doc, g, count, count, QString()); });
    }
    return places;
}

QList<TResultPlace> TResultListBuilder::BuildSingleResults(const QList<int> &teiln, TRptDocument &doc)
{
    m_splitColumns = doc.CountVisibleColumns(2, 23);
    PrepareResultReport();
    QList<TResultPlace> places;
    for (int id : teiln) {
        const Teiln *t = teilnOf(id);
        // IdNrs not read or without a ranking key are skipped; the order given is kept.
        if (!t || rankingTime(*t) == WKZeitNone)
            continue;
        addPlace(places, id, placeOrNone(t->place), WKZeitNone);
        // Only variant 7 prints split blocks here.
        if (m_settings.variant == 7)
            splitParticipant(doc, t, 0, ControlCount(CourseOf(id)), true);
        else
            storedRow(doc, t);
    }
    return places;
}

QList<TResultPlace> TResultListBuilder::BuildWinnerList(const QList<int> &kats, TRptDocument &doc)
{
    // No places to compute: the winner is the best time.
    if (!m_loaded)
        Load();
    QList<TResultPlace> places;
    doc.AddEmptyRow();
    for (int nr : kats) {
        std::vector<std::pair<TWKZeit, const Teiln *>> items;
        for (const Teiln *t : membersOf(nr)) {
            const TWKZeit time = rankingTime(*t);
            // Every key below WKZeitNone counts, status keys included, so items.size() is the
            // number of ranked participants, which the first row prints.
            if (time < WKZeitNone)
                items.push_back({time, t});
        }
        if (items.empty())
            continue;
        std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second->idNr < b.second->idNr;
        });
        // Every participant tied with the best key is printed with place 1: keys 3600, 3600, 3700
        // give two rows.
        for (size_t i = 0; i < items.size() && items[i].first == items.front().first; ++i) {
            const Teiln *t = items[i].second;
            addPlace(places, t->idNr, 1, WKZeitNone);
            QString row;
            // The first winner's row counts the finishers; a tie shares the
            // category's line.
            resultRow(doc, row, t, i == 0 ? int(items.size()) : -1, 1, WKZeitNone, WKZeitNone, -1);
            if (i > 0) {
                // A tied winner's row has the cells of field ids 3 and 15 emptied.
                doc.SetLineCell(1, row, 0, 3, QString());
                doc.SetLineCell(1, row, 0, 15, QString());
            }
            doc.AddLineRow(1, row);
        }
    }
    return places;
}

void TResultListBuilder::BuildStatistics(TRptDocument &doc)
{
    if (!m_loaded)
        Load();
    // Status 1 counts as did not start, 2 as gave up, and 3 or 4 as disqualified; status 0 without
    // a finish counts as not recorded.
    int entered = 0, notRecorded = 0, didNotStart = 0, gaveUp = 0, disqualified = 0;
    for (const Teiln &t : m_teiln) {
        ++entered;
        const int status = int(ValueOr(t.status, 0));
        if (status == 0 && t.finish == WKZeitNone)
            ++notRecorded;
        didNotStart += status == 1;
        gaveUp += status == 2;
        disqualified += status == 3 || status == 4;
    }
    doc.AddEmptyRow();
    doc.AddEmptyRow();
    // The derived rows subtract: with 100 entered, 5 not started and 10 not recorded, "Am Start"
    // is 85; with 3 more gave up, "Im Ziel" is 82. Disqualified runners stay in "Im Ziel".
    const std::pair<const char *, int> rows[] = {
        {"Gemeldet", entered},
        {"Nicht erfasst", notRecorded},
        {"Nicht angetreten", didNotStart},
        {"Am Start", entered - didNotStart - notRecorded},
        {"Aufgegeben", gaveUp},
        {"Im Ziel", entered - didNotStart - gaveUp - notRecorded},
        {"Disqualifiziert", disqualified},
    };
    for (const auto &[label, count] : rows) {
        // Each label is translated in GetStatisticsRow, and each row is followed by an empty row.
        doc.AddLineRow(1, GetStatisticsRow(doc, QLatin1String(label), count));
        doc.AddEmptyRow();
    }
}

QString TResultListBuilder::GetStatisticsRow(TRptDocument &doc, const QString &label, int count) const
{
    QString row;
    // The row starts as an empty line-1 row; only field ids 0 and 60 are filled.
    doc.NewLineRow(1, row);
    doc.SetLineCell(1, row, 0, 0, MLTranslate(label));
    doc.SetLineCell(1, row, 0, 60, QString::number(count));
    return row;
}
