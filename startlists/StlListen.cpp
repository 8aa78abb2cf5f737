/*
 * Builds start-list report documents from one stage of a competition folder. Load reads
 * categories, courses with their summed lengths, clubs, address places and participants into
 * memory, and keeps reserve-category participants only as a set of IdNrs. Build calls Load on
 * first use, then hands the selection to one builder per list kind. Each builder groups
 * participants by club, category, course or start channel, orders them by a table index or by
 * start time, and writes header rows plus one line row per participant. All participant lines go
 * through teilnLine, whose time comes from StartTimeOf, and every builder returns the IdNrs in the
 * order their rows were added.
 */
#include "startlists/StlListen.h"

#include "core/ListValues.h"
#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"

#include <algorithm>

namespace {

// The reserve category: its participants and the category itself are dropped on load, so no list
// shows them.
constexpr int ReserveKat = 11000;
// Cell text for a reference whose record was not loaded, e.g. a KatNr or ClubNr with no matching
// row.
const QString Unknown = QStringLiteral("???");

// Appends the stage number to a field name, e.g. stageField("Start", 2) gives "Start2".
QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }



// Appends the entry count to a header text, e.g. withCount("Herren", 12) gives "Herren  (12)".
QString withCount(const QString &text, int n) { return text + QStringLiteral("  (") + QString::number(n) + QLatin1Char(')'); }

} // namespace

// The length is always shown with one decimal; the climb part is added only for a positive climb,
// so km 4.0 with climb 0 gives just "4.0" and the translated kilometre unit.
QString StlCourseLengthText(double km, int climb)
{
    QString text = QString::number(km, 'f', 1).trimmed() + QLatin1Char(' ') + MLTranslate(QStringLiteral("km_Kilometer"));
    if (climb > 0)
        text += QStringLiteral("  ") + QString::number(climb) + QLatin1Char(' ')
                + MLTranslate(QStringLiteral("Hm_Climbmeter"));
    return text;
}

QString StlListCaption(int kind)
{
    // Any kind other than the club and starter lists gets the general caption.
    switch (kind) {
    case StlListClub: return MLTranslate(QStringLiteral("Vereins-Startliste"));
    case StlListStarter: return MLTranslate(QStringLiteral("Starter-Startliste"));
    default: return MLTranslate(QStringLiteral("Startliste"));
    }
}

TStlListBuilder::TStlListBuilder(const QString &wkFolder, const TStlListSettings &settings)
    : m_folder(wkFolder), m_settings(settings)
{
    // A stage below 1 is raised to 1, so every stage field name read by Load gets a number of at
    // least 1.
    m_settings.stage = std::max(1, m_settings.stage);
}

// Clears every cache first, so a second Load replaces the data instead of adding to it; m_loaded
// is set only after all tables were read.
void TStlListBuilder::Load()
{
    const int s = m_settings.stage;
    m_kats.clear();
    m_katIndex.clear();
    m_bahnen.clear();
    m_bahnIndex.clear();
    m_clubs.clear();
    m_adressOrt.clear();
    m_teiln.clear();
    m_teilnIndex.clear();
    m_katCount.clear();
    m_reserve.clear();

    {
        Table kat(m_folder, QStringLiteral("Kat"));
        kat.open();
        const BatchRows rows = kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz"), QStringLiteral("KatLang"),
                                              QStringLiteral("KatTx"), stageField("BahnNr", s), stageField("StartZ1", s),
                                              stageField("StartTyp", s), stageField("Startbox", s),
                                              stageField("StartPlatz", s)});
        for (int r = 0; r < rows.size(); ++r) {
            Kat k;
            k.nr = int(rows.integer(r, 0));
            // Skipping the reserve category here means katOf never finds it, and its participants
            // are already left out further down.
            if (k.nr == ReserveKat)
                continue;
            k.kurz = rows.text(r, 1);
            k.lang = rows.text(r, 2);
            k.tx = rows.text(r, 3);
            // The stage fields may be null; they stay empty optionals, which later code reads as
            // "not set".
            k.bahnNr = OptionalInteger(rows, r, 4);
            k.startZ1 = OptionalInteger(rows, r, 5);
            k.startTyp = OptionalInteger(rows, r, 6);
            k.startbox = OptionalInteger(rows, r, 7);
            k.startPlatz = OptionalInteger(rows, r, 8);
            // Maps KatNr to its position in m_kats; katOf uses it.
            m_katIndex.insert(k.nr, int(m_kats.size()));
            m_kats.push_back(k);
        }
    }
    {
        // Lengths and climbs of the disciplines; a negative value counts as 0.
        QHash<qint64, std::pair<double, int>> sums;
        Table teil(m_folder, QStringLiteral("BahnTeil"));
        teil.open();
        const BatchRows parts =
            teil.readBatch({QStringLiteral("BahnNr"), QStringLiteral("BahnKm"), QStringLiteral("BahnHm")},
                           Table::BatchOrder::Stored);
        for (int r = 0; r < parts.size(); ++r) {
            // Sums per BahnNr over all discipline parts of the course; a null climb counts as 0,
            // and a negative length or climb adds nothing.
            auto &sum = sums[parts.integer(r, 0)];
            sum.first += std::max(0.0, parts.real(r, 1));
            sum.second += int(std::max<qint64>(0, parts.isNull(r, 2) ? 0 : parts.integer(r, 2)));
        }
        Table bahnen(m_folder, QStringLiteral("Bahnen"));
        bahnen.open();
        const BatchRows rows = bahnen.readBatch({QStringLiteral("BahnNr"), QStringLiteral("Bez"), stageField("StartZ1", s),
                                                 stageField("StartTyp", s), stageField("Startbox", s)});
        for (int r = 0; r < rows.size(); ++r) {
            Bahn b;
            b.nr = int(rows.integer(r, 0));
            b.bez = rows.text(r, 1);
            b.startZ1 = OptionalInteger(rows, r, 2);
            b.startTyp = OptionalInteger(rows, r, 3);
            b.startbox = OptionalInteger(rows, r, 4);
            // A course with no discipline parts gets zero sums, so its length text reads "0.0"
            // kilometres with no climb.
            const auto sum = sums.value(b.nr);
            b.length = StlCourseLengthText(sum.first, sum.second);
            m_bahnIndex.insert(b.nr, int(m_bahnen.size()));
            m_bahnen.push_back(b);
        }
    }
    {
        Table club(m_folder, QStringLiteral("Club"));
        club.open();
        const BatchRows rows = club.readBatch(
            {QStringLiteral("ClubNr"), QStringLiteral("Abk"), QStringLiteral("Ort"), QStringLiteral("Nat")},
            Table::BatchOrder::Stored);
        for (int r = 0; r < rows.size(); ++r)
            m_clubs.insert(rows.integer(r, 0), Club{rows.text(r, 1), rows.text(r, 2), rows.text(r, 3)});
        Table adress(m_folder, QStringLiteral("Adress"));
        adress.open();
        const BatchRows places =
            adress.readBatch({QStringLiteral("IdNr"), QStringLiteral("Ort")}, Table::BatchOrder::Stored);
        for (int r = 0; r < places.size(); ++r)
            m_adressOrt.insert(places.integer(r, 0), places.text(r, 1));
    }
    {
        // These names are the column positions of the readBatch below and must stay in the same
        // order as its field list.
        enum {
            IdNr, StartNr, Name, Vorname, KatNr, ClubNr, AdressIdNr, Jgg, Num1, Num2, Num3, Text1, Text2, Text3, AK,
            Card, Start
        };
        Table teiln(m_folder, QStringLiteral("Teiln"));
        teiln.open();
        const BatchRows rows = teiln.readBatch(
            {QStringLiteral("IdNr"), QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("Vorname"),
             QStringLiteral("KatNr"), QStringLiteral("ClubNr"), QStringLiteral("AdressIdNr"), QStringLiteral("Jgg"),
             QStringLiteral("Num1"), QStringLiteral("Num2"), QStringLiteral("Num3"), QStringLiteral("Text1"),
             QStringLiteral("Text2"), QStringLiteral("Text3"), stageField("AKKen", s), stageField("SIKartenNr", s),
             stageField("Start", s)});
        m_teiln.reserve(size_t(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            Teiln t;
            t.katNr = OptionalInteger(rows, r, KatNr);
            t.idNr = int(rows.integer(r, IdNr));
            // Reserve participants are recorded only in m_reserve: teilnOf does not find them, and
            // buildTeiln uses the set to drop them from an explicit selection.
            if (t.katNr == ReserveKat) {
                m_reserve.insert(t.idNr);
                continue;
            }
            t.startNr = OptionalInteger(rows, r, StartNr);
            t.name = rows.text(r, Name);
            t.vorname = rows.text(r, Vorname);
            t.clubNr = OptionalInteger(rows, r, ClubNr);
            t.adressIdNr = OptionalInteger(rows, r, AdressIdNr);
            t.jgg = OptionalInteger(rows, r, Jgg);
            for (int i = 0; i < 3; ++i) {
                t.num[i] = OptionalInteger(rows, r, Num1 + i);
                t.text[i] = rows.text(r, Text1 + i);
            }
            // A null AK flag counts as false.
            t.ak = !rows.isNull(r, AK) && rows.boolean(r, AK);
            t.card = OptionalInteger(rows, r, Card);
            t.start = OptionalInteger(rows, r, Start);
            // Counts per category, shown in column 60 of the club list.
            if (t.katNr)
                ++m_katCount[*t.katNr];
            // QHash::insert replaces, so if an IdNr occurs twice the index points to the later
            // row.
            m_teilnIndex.insert(t.idNr, int(m_teiln.size()));
            m_teiln.push_back(std::move(t));
        }
    }
    m_loaded = true;
}

// The pointers returned by these lookups point into the loaded vectors and stay valid until the
// next Load.
const TStlListBuilder::Teiln *TStlListBuilder::teilnOf(int idNr) const
{
    const auto it = m_teilnIndex.constFind(idNr);
    return it == m_teilnIndex.constEnd() ? nullptr : &m_teiln[size_t(*it)];
}

const TStlListBuilder::Kat *TStlListBuilder::katOf(const OptInt &nr) const
{
    if (!nr)
        return nullptr;
    const auto it = m_katIndex.constFind(int(*nr));
    return it == m_katIndex.constEnd() ? nullptr : &m_kats[size_t(*it)];
}

const TStlListBuilder::Bahn *TStlListBuilder::bahnOf(const OptInt &nr) const
{
    if (!nr)
        return nullptr;
    const auto it = m_bahnIndex.constFind(int(*nr));
    return it == m_bahnIndex.constEnd() ? nullptr : &m_bahnen[size_t(*it)];
}

const TStlListBuilder::Club *TStlListBuilder::clubOf(const OptInt &nr) const
{
    if (!nr)
        return nullptr;
    const auto it = m_clubs.constFind(*nr);
    return it == m_clubs.constEnd() ? nullptr : &*it;
}

TWKZeit TStlListBuilder::StartTimeOf(int idNr) const
{
    // The same steps as the competition data object's start time: whatever
    // is missing on the way gives no time.
    const Teiln *t = teilnOf(idNr);
    if (!t || !t->katNr)
        return WKZeitNone;
    const Kat *k = katOf(t->katNr);
    if (!k || !k->bahnNr)
        return WKZeitNone;
    const auto own = [t] { return t->start ? TWKZeit(*t->start) : WKZeitNone; };
    // A course with a valid first start decides: a mass start (type 0) gives the course's first
    // start to everyone, any other type gives the participant's own Start; a null first start or
    // null type gives no time.
    if (const Bahn *b = bahnOf(k->bahnNr)) {
        if (!b->startZ1)
            return WKZeitNone;
        // A course whose first start is WKZeitNone or above counts as having none, and the
        // category's organisation is used instead; the same happens when the category's course is
        // not loaded.
        if (*b->startZ1 < WKZeitNone) {
            if (!b->startTyp)
                return WKZeitNone;
            return *b->startTyp == 0 ? TWKZeit(*b->startZ1) : own();
        }
    }
    if (!k->startZ1)
        return WKZeitNone;
    // Only a valid category first start with StartTyp 0 gives the common time; otherwise,
    // including an unset first start, the participant's own Start is returned.
    if (*k->startZ1 < WKZeitNone) {
        if (!k->startTyp)
            return WKZeitNone;
        if (*k->startTyp == 0)
            return TWKZeit(*k->startZ1);
    }
    return own();
}

// The category's own box wins when positive; otherwise the box of its course, when the category
// has a positive BahnNr and the course is loaded; else the category's own value, which is -1 when
// null. E.g. own 0 and course box 3 give 3.
int TStlListBuilder::KatStartbox(int katNr) const
{
    const Kat *k = katOf(katNr);
    if (!k)
        return -1;
    const qint64 own = ValueOr(k->startbox, -1);
    if (own > 0)
        return int(own);
    if (ValueOr(k->bahnNr, -1) > 0)
        if (const Bahn *b = bahnOf(k->bahnNr))
            return int(ValueOr(b->startbox, -1));
    return int(own);
}

QString TStlListBuilder::timeText(TWKZeit t) const
{
    // Invalid times, WKZeitNone included, give an empty cell.
    if (!IsWKZeit(t))
        return {};
    return WKZeitToClockOrStr(t, m_settings.timeFormat, m_settings.clockTime, m_settings.zeroTime);
}

// With an empty index name the list keeps load order; otherwise Teiln is opened with that index
// and its IdNrs are mapped to loaded participants, which drops reserve entries and any IdNr not
// loaded.
std::vector<const TStlListBuilder::Teiln *> TStlListBuilder::inIndexOrder(const QString &index) const
{
    std::vector<const Teiln *> list;
    list.reserve(m_teiln.size());
    if (index.isEmpty()) {
        for (const Teiln &t : m_teiln)
            list.push_back(&t);
        return list;
    }
    Table teiln(m_folder, QStringLiteral("Teiln"));
    teiln.setIndexName(index);
    teiln.open();
    teiln.forEachBatchRow({QStringLiteral("IdNr")}, [&](const BatchRow &row) {
        if (const Teiln *t = teilnOf(int(row.integer(0))))
            list.push_back(t);
    });
    return list;
}

void TStlListBuilder::sortByTime(std::vector<Entry> &list, bool byChannel)
{
    // A stable sort, so participants with equal time, channel and start number keep their input
    // order; a missing start number counts as -1 and sorts before numbered ones.
    std::stable_sort(list.begin(), list.end(), [byChannel](const Entry &a, const Entry &b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (byChannel && a.channel != b.channel)
            return a.channel < b.channel;
        return a.startNr < b.startNr;
    });
}

void TStlListBuilder::teilnLine(TRptDocument &doc, QString &row, const Teiln *t, int nr, bool clubList) const
{
    doc.NewLineRow(1, row);
    if (!t) {
        doc.SetLineCell(1, row, 0, 1, Unknown);
        return;
    }
    const Kat *k = katOf(t->katNr);
    const Bahn *b = k ? bahnOf(k->bahnNr) : nullptr;
    const Club *c = clubOf(t->clubNr);
    QString name = PersonName(t->name, t->vorname, m_settings.nameLayout);
    // The translated AK marker goes in front of the name.
    if (t->ak)
        name = MLTranslate(QStringLiteral("AK_notclass")) + QLatin1Char(' ') + name;
    const auto katText = [&](const QString &text) {
        if (ValueOr(t->katNr, -1) < 0)
            return QString();
        return k ? text : Unknown;
    };
    QString clubText;
    if (ValueOr(t->clubNr, -1) >= 0)
        clubText = !c ? Unknown : c->abk.isEmpty() ? c->ort : c->abk + QLatin1Char(' ') + c->ort;
    // The numbers are report column ids; column 60 is filled only for the club list, and column 66
    // only for a positive nr, which the starter list uses for the channel.
    const QList<std::pair<int, QString>> cells = {
        {1, name},
        {2, clubText},
        {3, katText(k ? k->lang : QString())},
        {4, timeText(StartTimeOf(t->idNr))},
        {5, ListNumber(t->startNr, false)},
        {15, katText(k ? k->kurz : QString())},
        {27, b ? b->bez : QString()},
        {40, ListNumber(t->num[0], true)},
        {41, ListNumber(t->num[1], true)},
        {42, ListNumber(t->num[2], true)},
        {43, t->text[0]},
        {44, t->text[1]},
        {45, t->text[2]},
        {46, c ? c->nat : QString()},
        {48, JggToStr(t->jgg)},
        {51, k ? ListNumber(k->startPlatz, false) : QString()},
        {60, clubList ? QString::number(t->katNr ? m_katCount.value(*t->katNr) : 0) : QString()},
        {66, nr > 0 ? QString::number(nr) : QString()},
        {67, ValueOr(t->adressIdNr, -1) > 0 ? m_adressOrt.value(*t->adressIdNr) : QString()},
        {68, b ? b->length : QString()},
        {140, ListNumber(t->card, false)},
    };
    for (const auto &[id, text] : cells)
        doc.SetLineCell(1, row, 0, id, text);
}

// Always adds exactly one row and records its IdNr in ids, so ids and line rows stay in the same
// order.
int TStlListBuilder::addTeilnRow(TRptDocument &doc, QList<int> &ids, int idNr, int nr, bool clubList) const
{
    QString row;
    teilnLine(doc, row, teilnOf(idNr), nr, clubList);
    ids << idNr;
    doc.AddLineRow(1, row);
    return 1;
}

void TStlListBuilder::katHeader(TRptDocument &doc, const Kat &k, int n) const
{
    QString header;
    doc.NewHeaderRow(header);
    // Both names get the count n, so long and short name layouts show the same entry count.
    doc.SetHeaderCell(header, withCount(k.lang, n), 0, 3);
    doc.SetHeaderCell(header, withCount(k.kurz, n), 0, 15);
    const Bahn *b = ValueOr(k.bahnNr, -1) > 0 ? bahnOf(k.bahnNr) : nullptr;
    doc.SetHeaderCell(header, b ? b->length : QString(), 0, 27);
    // The start place appears only when it is 1 or more.
    if (ValueOr(k.startPlatz, -1) >= 1)
        doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Startplatz")) + QLatin1Char(' ')
                                      + QString::number(*k.startPlatz), 0, 51);
    // The common start time is shown in the header only for a mass start with a valid first start.
    if (k.startTyp == 0 && k.startZ1 && *k.startZ1 < WKZeitNone)
        doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Start")) + QStringLiteral(": ")
                                      + timeText(TWKZeit(*k.startZ1)), 0, 4);
    doc.AddHeaderRow(header);
}

void TStlListBuilder::bahnHeader(TRptDocument &doc, const Bahn &b, int n) const
{
    QString header;
    doc.NewHeaderRow(header);
    doc.SetHeaderCell(header, withCount(b.bez, n), 0, 27);
    doc.SetHeaderCell(header, b.length, 0, 68);
    if (b.startTyp == 0 && b.startZ1 && *b.startZ1 < WKZeitNone)
        doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Start")) + QStringLiteral(": ")
                                      + timeText(TWKZeit(*b.startZ1)), 0, 4);
    doc.AddHeaderRow(header);
}

QList<int> TStlListBuilder::Build(const TStlListSelection &selection, TRptDocument &doc)
{
    // Loading happens once; a later Build reuses the cache even if the tables have changed since.
    if (!m_loaded)
        Load();
    QList<int> ids;
    switch (selection.kind) {
    case StlListTeiln: buildTeiln(selection, doc, ids); break;
    case StlListKat:
        if (selection.byIndex)
            buildKatByIndex(selection, doc, ids);
        else
            buildKatByTime(selection, doc, ids);
        break;
    case StlListClub: buildClub(selection, doc, ids); break;
    case StlListStarter: buildStarter(selection, doc, ids); break;
    case StlListBahn:
        if (selection.byIndex)
            buildBahnByIndex(selection, doc, ids);
        else
            buildBahnByTime(selection, doc, ids);
        break;
    // An unknown kind adds nothing and returns an empty id list.
    default: break;
    }
    return ids;
}

void TStlListBuilder::buildTeiln(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    // Keeps the selection's order and repeats; only reserve participants are left out.
    for (int idNr : s.teiln)
        if (!m_reserve.contains(idNr))
            addTeilnRow(doc, ids, idNr, 0, false);
}

void TStlListBuilder::buildClub(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QHash<qint64, std::vector<const Teiln *>> byClub;
    // Participants without ClubNr are left out; within a club they keep the order of the chosen
    // index.
    for (const Teiln *t : inIndexOrder(s.subIndex))
        if (t->clubNr)
            byClub[*t->clubNr].push_back(t);
    // Clubs appear in the order of s.groups, and a club without any loaded participant gets no
    // block.
    for (int clubNr : s.groups) {
        const auto members = byClub.constFind(clubNr);
        if (members == byClub.constEnd() || members->empty())
            continue;
        const int n = int(members->size());
        doc.AddKeepTogether(keepTogether(n, 7));
        QString header;
        doc.NewHeaderRow(header);
        const Club *c = clubOf(clubNr);
        // A negative club number leaves the number cell empty.
        doc.SetHeaderCell(header, clubNr >= 0 ? QString::number(clubNr) : QString(), 0, 6);
        doc.SetHeaderCell(header, !c ? Unknown : c->abk.isEmpty() ? c->ort : c->abk + QLatin1Char(' ') + c->ort, 0, 2);
        doc.SetHeaderCell(header, c ? c->nat : QString(), 0, 46);
        doc.AddHeaderRow(header);
        doc.AddEmptyRow();
        for (const Teiln *t : *members)
            addTeilnRow(doc, ids, t->idNr, 0, true);
        for (int i = 0; i < 3; ++i)
            doc.AddEmptyRow();
    }
}

void TStlListBuilder::buildKatByTime(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QHash<qint64, std::vector<Entry>> byKat;
    for (const Teiln &t : m_teiln) {
        const TWKZeit time = StartTimeOf(t.idNr);
        // Only participants with a category and a start time from StartTimeOf take part in the
        // time-ordered list.
        if (t.katNr && time != WKZeitNone)
            byKat[*t.katNr].push_back(Entry{t.idNr, time, 0, ValueOr(t.startNr, -1)});
    }
    const bool textRows = doc.LineHasVisibleColumns(2);
    for (int katNr : s.groups) {
        const Kat *k = katOf(katNr);
        auto it = byKat.find(katNr);
        // Categories with no record or no timed participant are skipped.
        if (!k || it == byKat.end() || it->empty())
            continue;
        std::vector<Entry> &list = *it;
        sortByTime(list, false);
        const int n = int(list.size());
        QString text;
        if (textRows && !k->tx.isEmpty()) {
            doc.NewLineRow(2, text);
            doc.SetLineCell(2, text, 0, 35, k->tx);
        }
        doc.AddKeepTogether(keepTogether(n, 5) + (text.isEmpty() ? 0 : 1));
        katHeader(doc, *k, n);
        if (!text.isEmpty())
            doc.AddLineRow(2, text);
        doc.AddEmptyRow();
        for (const Entry &e : list)
            addTeilnRow(doc, ids, e.idNr, 0, false);
        for (int i = 0; i < 3; ++i)
            doc.AddEmptyRow();
    }
}

void TStlListBuilder::buildKatByIndex(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QHash<qint64, std::vector<const Teiln *>> byKat;
    for (const Teiln *t : inIndexOrder(s.subIndex))
        if (t->katNr)
            byKat[*t->katNr].push_back(t);
    for (int katNr : s.groups) {
        const Kat *k = katOf(katNr);
        const auto members = byKat.constFind(katNr);
        if (!k || members == byKat.constEnd() || members->empty())
            continue;
        const int n = int(members->size());
        // Unlike the time-ordered list, this one needs no start time: every participant of the
        // category in index order is listed.
        doc.AddKeepTogether(keepTogether(n, 5));
        katHeader(doc, *k, n);
        doc.AddEmptyRow();
        for (const Teiln *t : *members)
            addTeilnRow(doc, ids, t->idNr, 0, false);
        doc.AddEmptyRow();
        doc.AddEmptyRow();
    }
}

void TStlListBuilder::buildBahnByTime(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QHash<qint64, std::vector<Entry>> byKat;
    for (const Teiln &t : m_teiln) {
        const TWKZeit time = StartTimeOf(t.idNr);
        if (t.katNr && time != WKZeitNone)
            byKat[*t.katNr].push_back(Entry{t.idNr, time, 0, ValueOr(t.startNr, -1)});
    }
    for (int bahnNr : s.groups) {
        const Bahn *b = bahnOf(bahnNr);
        if (!b)
            continue;
        std::vector<Entry> list;
        // The timed participants of every category that runs the course are merged before sorting,
        // so categories interleave by start time.
        for (const Kat &k : m_kats)
            if (k.bahnNr == bahnNr) {
                const auto members = byKat.constFind(k.nr);
                if (members != byKat.constEnd())
                    list.insert(list.end(), members->begin(), members->end());
            }
        if (list.empty())
            continue;
        sortByTime(list, false);
        const int n = int(list.size());
        doc.AddKeepTogether(keepTogether(n, 5));
        bahnHeader(doc, *b, n);
        doc.AddEmptyRow();
        for (const Entry &e : list)
            addTeilnRow(doc, ids, e.idNr, 0, false);
        for (int i = 0; i < 3; ++i)
            doc.AddEmptyRow();
    }
}

void TStlListBuilder::buildBahnByIndex(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QHash<qint64, std::vector<const Teiln *>> byBahn;
    for (const Teiln *t : inIndexOrder(s.subIndex))
        if (const Kat *k = katOf(t->katNr); k && k->bahnNr)
            byBahn[*k->bahnNr].push_back(t);
    for (int bahnNr : s.groups) {
        const Bahn *b = bahnOf(bahnNr);
        const auto members = byBahn.constFind(bahnNr);
        if (!b || members == byBahn.constEnd() || members->empty())
            continue;
        const int n = int(members->size());
        doc.AddKeepTogether(keepTogether(n, 5));
        bahnHeader(doc, *b, n);
        doc.AddEmptyRow();
        for (const Teiln *t : *members)
            addTeilnRow(doc, ids, t->idNr, 0, false);
        doc.AddEmptyRow();
        doc.AddEmptyRow();
    }
}

void TStlListBuilder::buildStarter(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const
{
    QSet<int> channels;
    // Channels outside 0..255 are ignored; with none left the document stays untouched.
    for (int c : s.channels)
        if (c >= 0 && c <= 255)
            channels.insert(c);
    if (channels.isEmpty())
        return;
    // An empty "von" starts at 0; an empty "bis" holds no time, which lies
    // above every valid one.
    const TWKZeit von = s.von >= WKZeitNone ? 0 : s.von;
    const TWKZeit bis = s.bis;
    // The two leading empty rows are added even when no participant falls into the range.
    doc.AddEmptyRow();
    doc.AddEmptyRow();
    QHash<qint64, int> katChannel;
    for (const Kat &k : m_kats) {
        const int channel = KatStartbox(k.nr);
        // A category's channel is its start box from KatStartbox; with a positive start place
        // requested, only categories with exactly that start place count.
        if (channel < 0 || channel > 255 || !channels.contains(channel))
            continue;
        if (s.startPlace > 0 && ValueOr(k.startPlatz, -1) != s.startPlace)
            continue;
        katChannel.insert(k.nr, channel);
    }
    std::vector<Entry> list;
    for (const Teiln &t : m_teiln) {
        if (!t.katNr)
            continue;
        const auto channel = katChannel.constFind(*t.katNr);
        if (channel == katChannel.constEnd())
            continue;
        const TWKZeit time = StartTimeOf(t.idNr);
        // Both limits are inclusive, e.g. von 0 and an unset bis take every valid time.
        if (time != WKZeitNone && time >= von && time <= bis)
            list.push_back(Entry{t.idNr, time, *channel, ValueOr(t.startNr, -1)});
    }
    // Ordered by time, then channel, then start number; the channel goes into column 66, which
    // stays empty for channel 0.
    sortByTime(list, true);
    for (const Entry &e : list)
        addTeilnRow(doc, ids, e.idNr, e.channel, false);
}
