/*
 * Builds the start list check report. TCheckData reads the categories, the courses (in course mode
 * only), the clubs and the stage's participants into memory, one batch per table, leaving out the
 * reserve category. TCheckWriter then writes its sections in a fixed order into a TRptDocument.
 * Each participant is mapped to a unit, his category or its course, and the time checks measure
 * him against that unit's first start, interval, channel and start type. Both classes hold
 * references to the settings and the data, so BuildStlCheckReport keeps everything alive for the
 * one Build call.
 */
#include "startlists/StlCheckReport.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// Participants and categories with this number are left out of every section.
constexpr int ReserveKatNr = 11000;

// Field ids of the report cells.
enum : int {
    FName = 1,
    FClub = 2,
    FKat = 3,
    FStart = 4,
    FStno = 5,
    FKatKurz = 15,
    FCourse = 27,
    FChannel = 66,
};

// Builds a stage field name, e.g. sf("Start", 2) gives "Start2".
QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// A null cell answers none, so -1 or WKZeitNone mark absent values throughout.
qint64 intOr(const BatchRows &rows, int r, int c, qint64 none) { return rows.isNull(r, c) ? none : rows.integer(r, c); }

QString tr(const char *text) { return MLTranslate(QString::fromUtf8(text)); }

// One category: its short and long text, its course number (-1 when null) and its organisation for
// the stage.
struct TKatInfo
{
    QString kurz, lang;
    int bahnNr = -1;
    TStlOrg org;
};

struct TPart
{
    qint32 idNr = -1;
    qint32 katNr = -1;
    qint32 clubNr = -1;
    qint32 startNr = -1;
    TWKZeit start = WKZeitNone;
    QString name, vorname;

    // WKZeitNone and anything above it count as no start time.
    bool HasStart() const { return start < WKZeitNone; }
    // A number of 0 or less is no number.
    qint32 Number() const { return startNr > 0 ? startNr : 0; }
};

// One entry of a start list: where and when a participant starts.
struct TStart
{
    qint64 key = 0;   // channel, or the start number in the last section
    TWKZeit time = WKZeitNone;
    int unit = -1;
    qint32 idNr = -1;
    int part = -1;   // index of the participant

    // Orders by channel (or by number), then by time, so entries with equal channel and time sit
    // next to each other after sorting; unit and IdNr make the order fixed.
    bool operator<(const TStart &o) const
    {
        return std::tie(key, time, unit, idNr) < std::tie(o.key, o.time, o.unit, o.idNr);
    }
};

// The competition as the report needs it, read in one batch per table.
class TCheckData
{
public:
    TCheckData(const QString &folder, const TStlCheckSettings &s) : m_s(s), m_folder(folder) {}

    // Categories come first; courses are read only in course mode, so in category mode no course
    // lookup finds anything.
    void Read()
    {
        readKats();
        if (course())
            readCourses();
        readClubs();
        readParts();
    }

    bool course() const { return m_s.kind == TDrawUnitKind::Bahn; }

    // The unit numbers in number order (categories without the reserve, or courses).
    std::vector<int> Units() const
    {
        std::vector<int> units;
        if (course()) {
            for (const auto &[nr, org] : m_courses)
                units.push_back(nr);
        } else {
            for (const auto &[nr, kat] : m_kats)
                units.push_back(nr);
        }
        // The maps are unordered, so this sort is what puts the sections in unit number order.
        std::sort(units.begin(), units.end());
        return units;
    }
    // Answers null for an unknown unit, including the -1 from UnitOf.
    const TStlOrg *Org(int unit) const
    {
        if (course()) {
            const auto it = m_courses.find(unit);
            return it == m_courses.end() ? nullptr : &it->second;
        }
        const auto it = m_kats.find(unit);
        return it == m_kats.end() ? nullptr : &it->second.org;
    }
    // The unit a participant starts in: his category, or its course; -1 none.
    int UnitOf(const TPart &p) const
    {
        // A participant in an unknown category, or in the reserve category that was never read,
        // has no unit.
        const auto it = m_kats.find(p.katNr);
        if (it == m_kats.end())
            return -1;
        if (!course())
            return p.katNr;
        const int bahn = it->second.bahnNr;
        // In course mode, a category without a course, or whose course is not in the table, also
        // gives -1.
        return bahn > 0 && m_courses.count(bahn) ? bahn : -1;
    }

    QString KatLang(int katNr) const { return katText(katNr, &TKatInfo::lang); }
    QString KatKurz(int katNr) const { return katText(katNr, &TKatInfo::kurz); }
    // The name of the category's course; empty when the category has none.
    QString CourseOfKat(int katNr) const
    {
        const auto it = m_kats.find(katNr);
        if (it == m_kats.end() || it->second.bahnNr <= 0)
            return {};
        const auto c = m_courses.find(it->second.bahnNr);
        return c == m_courses.end() ? QStringLiteral("???") : c->second.Lang;
    }
    QString ClubText(int clubNr) const
    {
        if (clubNr < 0)
            return {};
        const auto it = m_clubs.find(clubNr);
        return it == m_clubs.end() ? QStringLiteral("???") : it->second;
    }

    std::vector<TPart> parts;   // in start-number order

private:
    QString katText(int katNr, QString TKatInfo::*field) const
    {
        if (katNr < 0)
            return {};
        const auto it = m_kats.find(katNr);
        return it == m_kats.end() ? QStringLiteral("???") : it->second.*field;
    }

    void readKats()
    {
        const int s = m_s.stage;
        Table t(m_folder, QStringLiteral("Kat"));
        t.openForBatch();
        enum { Nr, Kurz, Lang, Bahn, StartZ1, StartInt, StartTyp, Startbox, Vakant, StartNr1 };
        const BatchRows r = t.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatKurz"), QStringLiteral("KatLang"),
                                         sf("BahnNr", s), sf("StartZ1", s), sf("StartInt", s), sf("StartTyp", s),
                                         sf("Startbox", s), QStringLiteral("Vakant"), QStringLiteral("StartNr1")},
                                        Table::BatchOrder::Stored);
        for (int i = 0; i < r.size(); ++i) {
            if (r.isNull(i, Nr))
                continue;
            const int nr = int(r.integer(i, Nr));
            // The reserve category is dropped, and among rows with the same number the first
            // stored row wins.
            if (nr == ReserveKatNr || m_kats.count(nr))
                continue;
            TKatInfo k;
            k.kurz = r.text(i, Kurz);
            k.lang = r.text(i, Lang);
            k.bahnNr = int(intOr(r, i, Bahn, -1));
            // Vakant and StartNr1 are read without a stage suffix; the other organisation fields
            // are read per stage.
            k.org = orgOf(r, i, nr, k.kurz, k.lang, {StartZ1, StartInt, StartTyp, Startbox, Vakant, StartNr1});
            m_kats.emplace(nr, std::move(k));
        }
    }

    void readCourses()
    {
        const int s = m_s.stage;
        Table t(m_folder, QStringLiteral("Bahnen"));
        t.openForBatch();
        enum { Nr, Bez, StartZ1, StartInt, StartTyp, Startbox, Vakant, StartNr1 };
        const BatchRows r = t.readBatch({QStringLiteral("BahnNr"), QStringLiteral("Bez"), sf("StartZ1", s),
                                         sf("StartInt", s), sf("StartTyp", s), sf("Startbox", s),
                                         QStringLiteral("Vakant"), QStringLiteral("StartNr1")},
                                        Table::BatchOrder::Stored);
        for (int i = 0; i < r.size(); ++i) {
            if (r.isNull(i, Nr))
                continue;
            const int nr = int(r.integer(i, Nr));
            if (m_courses.count(nr))
                continue;
            // A course has one text, which serves as both its short and long name.
            const QString bez = r.text(i, Bez);
            m_courses.emplace(nr, orgOf(r, i, nr, bez, bez, {StartZ1, StartInt, StartTyp, Startbox, Vakant, StartNr1}));
        }
    }

    // c gives the batch columns for start, interval, start type, channel, vacancies and first
    // number, in that order; null cells become WKZeitNone, 0 for the start type, and -1 for the
    // rest.
    static TStlOrg orgOf(const BatchRows &r, int i, int nr, const QString &kurz, const QString &lang,
                         std::array<int, 6> c)
    {
        TStlOrg o;
        o.Nr = nr;
        o.Kurz = kurz;
        o.Lang = lang;
        o.StartZ1 = TWKZeit(intOr(r, i, c[0], WKZeitNone));
        o.StartInt = TWKZeit(intOr(r, i, c[1], WKZeitNone));
        o.StartTyp = int(intOr(r, i, c[2], 0));
        o.Startbox = int(intOr(r, i, c[3], -1));
        o.Vakant = int(intOr(r, i, c[4], -1));
        o.StartNr1 = int(intOr(r, i, c[5], -1));
        return o;
    }

    void readClubs()
    {
        Table t(m_folder, QStringLiteral("Club"));
        t.openForBatch();
        const BatchRows r = t.readBatch({QStringLiteral("ClubNr"), QStringLiteral("Ort"), QStringLiteral("Abk")},
                                        Table::BatchOrder::Stored);
        for (int i = 0; i < r.size(); ++i) {
            if (r.isNull(i, 0))
                continue;
            const QString abk = r.text(i, 2), ort = r.text(i, 1);
            // The display text is "Abk Ort", or the place alone when there is no abbreviation; the
            // first row of a club number wins.
            m_clubs.emplace(int(r.integer(i, 0)), abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort);
        }
    }

    // In the order of the StartNr index: the first and the fourth section
    // list participants the way the start list shows them.
    void readParts()
    {
        const int s = m_s.stage;
        Table t(m_folder, QStringLiteral("Teiln"));
        // No batch order is passed, so the rows follow the StartNr index;
        // duplicateOrMissingNumbers depends on that order.
        t.setIndexName(QStringLiteral("StartNr"));
        t.openForBatch();
        enum { IdNr, KatNr, ClubNr, StartNr, Start, Name, Vorname };
        const BatchRows r = t.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), QStringLiteral("ClubNr"),
                                         QStringLiteral("StartNr"), sf("Start", s), QStringLiteral("Name"),
                                         QStringLiteral("Vorname")});
        parts.reserve(size_t(r.size()));
        for (int i = 0; i < r.size(); ++i) {
            TPart p;
            p.katNr = qint32(intOr(r, i, KatNr, -1));
            if (p.katNr == ReserveKatNr)
                continue;
            p.idNr = qint32(intOr(r, i, IdNr, -1));
            p.clubNr = qint32(intOr(r, i, ClubNr, -1));
            p.startNr = qint32(intOr(r, i, StartNr, -1));
            p.start = TWKZeit(intOr(r, i, Start, WKZeitNone));
            p.name = r.text(i, Name);
            p.vorname = r.text(i, Vorname);
            parts.push_back(std::move(p));
        }
    }

    const TStlCheckSettings &m_s;
    QString m_folder;
    std::unordered_map<int, TKatInfo> m_kats;
    std::unordered_map<int, TStlOrg> m_courses;
    std::unordered_map<int, QString> m_clubs;
};

// Writes the sections into the document.
class TCheckWriter
{
public:
    // Holds references only, so the data and settings must outlive the writer.
    TCheckWriter(const TCheckData &data, const TStlCheckSettings &s, TRptDocument &doc) : d(data), m_s(s), m_doc(doc) {}

    // The sections appear in this order; the rising-numbers section is added only when numbers are
    // given by category or course.
    void Build()
    {
        missingNumberOrTime();
        overlappingTimes();
        timesOutsideOrganisation();
        duplicateOrMissingNumbers();
        numberingMode();
        if (m_s.startNoCat)
            numbersNotRising();
    }

private:
    // ---- the sections ----

    void missingNumberOrTime()
    {
        // Participants are listed in start number order, and those in unknown categories are
        // checked here too.
        beginSection("Teilnehmer ohne Startnummer oder Startzeit", 1);
        bool any = false;
        for (const TPart &p : d.parts)
            if (!p.HasStart() || p.Number() == 0) {
                partRow(1, p);
                any = true;
            }
        endSection(any);
    }

    void overlappingTimes()
    {
        beginSection("Ueberschneidung von Startzeiten", 2);
        std::vector<TStart> list;
        for (size_t i = 0; i < d.parts.size(); ++i) {
            const TPart &p = d.parts[i];
            const int unit = d.UnitOf(p);
            const TStlOrg *org = d.Org(unit);
            // Only participants with a time, in a unit with a first start and a nonzero interval,
            // take part. The channel is the unit's Startbox, so units sharing a channel are
            // compared with each other.
            if (!p.HasStart() || !org || !org->HasFirstStart() || org->StartInt == 0)
                continue;
            list.push_back({org->Startbox, p.start, unit, p.idNr, int(i)});
        }
        std::sort(list.begin(), list.end());
        bool any = false;
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            const TStart &a = list[i], &b = list[i + 1];
            // After sorting, clashes sit next to each other: same channel and same time.
            if (a.key != b.key || a.time != b.time)
                continue;
            // A double-start pair shares its time; a third one at that time does not belong.
            const bool third = i + 2 < list.size() && list[i + 2].time == b.time && list[i + 2].unit == b.unit;
            // Example: three participants of one double-start unit on channel 1 at one time. The
            // first pair sees a third behind it and is listed; the second pair sees none and is
            // skipped.
            if (a.unit == b.unit && d.Org(a.unit)->StartTyp == 2 && !third)
                continue;
            // A participant who clashes with both neighbours is listed once for each pair.
            startRow(a);
            startRow(b);
            any = true;
        }
        endSection(any);
    }

    void timesOutsideOrganisation()
    {
        beginSection("Startzeiten, die nicht in die Startlisten-Organisation passen", 2);
        std::unordered_map<int, std::vector<TStart>> byUnit;
        for (size_t i = 0; i < d.parts.size(); ++i) {
            const TPart &p = d.parts[i];
            const int unit = d.UnitOf(p);
            const TStlOrg *org = d.Org(unit);
            // Unlike the overlap section, units with interval 0 are checked here, and all their
            // starts must equal the first start.
            if (p.HasStart() && org && org->HasFirstStart())
                byUnit[unit].push_back({org->Startbox, p.start, unit, p.idNr, int(i)});
        }
        bool any = false;
        for (int unit : d.Units()) {
            const auto it = byUnit.find(unit);
            if (it == byUnit.end())
                continue;
            const TStlOrg &org = *d.Org(unit);
            std::vector<TStart> &list = it->second;
            std::sort(list.begin(), list.end());
            for (const TStart &e : list) {
                // Example: StartZ1 1000 and interval 60: time 1120 gives offset 120 and fits; 1090
                // leaves a remainder of 30 and 940 is negative, so both are listed.
                const qint64 offset = qint64(e.time) - org.StartZ1;
                const bool fits = org.StartInt == 0 ? offset == 0 : offset >= 0 && offset % org.StartInt == 0;
                if (!fits) {
                    startRow(e);
                    any = true;
                }
            }
        }
        endSection(any);
    }

    void duplicateOrMissingNumbers()
    {
        beginSection("Doppelte oder fehlende Startnummern", 1);
        bool any = false;
        // prev is the participant before this one in start number order; if it has no number (0),
        // neither check is made for the next participant.
        const TPart *prev = nullptr;
        qint32 prevNr = 0;
        for (const TPart &p : d.parts) {
            const qint32 nr = p.Number();
            // Example: three participants numbered 7 form the pairs (1st, 2nd) and (2nd, 3rd), so
            // the middle one appears twice.
            if (nr != 0 && nr == prevNr) {
                partRow(1, *prev);
                partRow(1, p);
                any = true;
            } else if (nr != 0 && prevNr != 0 && nr - prevNr > 1) {
                // Example: 5 followed by 8 adds rows for 6 and 7; numbers below the first number
                // given are never reported.
                for (qint32 missing = prevNr + 1; missing < nr; ++missing) {
                    QString row;
                    m_doc.NewLineRow(1, row);
                    m_doc.SetLineCell(1, row, 1, FStno, QString::number(missing));
                    m_doc.SetLineCell(1, row, 1, FName, tr("*** fehlt"));
                    m_doc.AddLineRow(1, row);
                }
                any = true;
            }
            prev = &p;
            prevNr = nr;
        }
        endSection(any);
    }

    void numberingMode()
    {
        m_doc.AddEmptyRow();
        m_doc.AddEmptyRow();
        // With startNoCat off, numbering goes by club; with it on, by course or category according
        // to the kind.
        const char *mode = !m_s.startNoCat ? "nach Vereinen" : d.course() ? "nach Strecken" : "nach Kategorien";
        header(tr("Modus der Startnummern-Vergabe:") + QStringLiteral("  ") + tr(mode));
        m_doc.AddEmptyRow();
    }

    void numbersNotRising()
    {
        m_doc.AddEmptyRow();
        m_doc.AddEmptyRow();
        header(tr(d.course() ? "Strecken mit nicht aufsteigenden Startnummern"
                             : "Kategorien mit nicht aufsteigenden Startnummern"));
        m_doc.AddEmptyRow();
        unitRow(MLTranslate(d.course() ? QStringLiteral("Strecke_PX") : QStringLiteral("Kategorie")));
        m_doc.AddEmptyRow();
        // Here the key is the start number, so sorting puts each unit's starts in number order and
        // the loop below checks that the times rise with it.
        std::unordered_map<int, std::vector<TStart>> byUnit;
        for (size_t i = 0; i < d.parts.size(); ++i) {
            const TPart &p = d.parts[i];
            const int unit = d.UnitOf(p);
            // Participants without a unit collect under -1, which Units never yields, so they are
            // not checked.
            if (p.HasStart() && p.Number() > 0)
                byUnit[unit].push_back({p.startNr, p.start, unit, p.idNr, int(i)});
        }
        bool any = false;
        for (int unit : d.Units()) {
            const TStlOrg &org = *d.Org(unit);
            const auto it = byUnit.find(unit);
            if (!org.HasFirstStart() || org.StartInt == 0 || it == byUnit.end())
                continue;
            std::vector<TStart> &list = it->second;
            std::sort(list.begin(), list.end());
            // Example: numbers 10, 11, 12 at times 100, 160, 160: number 12 does not start after
            // 11, so the unit is listed once, by its long name.
            for (size_t i = 0; i + 1 < list.size(); ++i)
                if (list[i + 1].time <= list[i].time) {
                    unitRow(org.Lang);
                    any = true;
                    break;
                }
        }
        if (!any)
            header(tr("+++ keine Fehler"));
        m_doc.AddEmptyRow();
        m_doc.AddEmptyRow();
    }

    // ---- rows ----

    void header(const QString &text)
    {
        QString row;
        m_doc.NewHeaderRow(row);
        m_doc.SetHeaderCell(row, text, 0, FName);
        m_doc.AddHeaderRow(row);
    }

    // Two empty rows, the title, an empty row, the column titles of the
    // section's line layout and an empty row.
    void beginSection(const char *title, int line)
    {
        m_doc.AddEmptyRow();
        m_doc.AddEmptyRow();
        header(tr(title));
        m_doc.AddEmptyRow();
        QString row;
        m_doc.NewLineRow(line, row);
        // Line layout 2 carries the channel column; layout 1 does not.
        if (line == 2)
            m_doc.SetLineCell(line, row, 1, FChannel, tr("Kanal"));
        // Course mode shows the short category and the course; category mode shows the long
        // category name.
        if (d.course()) {
            m_doc.SetLineCell(line, row, 1, FKatKurz, tr("Kategorie"));
            m_doc.SetLineCell(line, row, 1, FCourse, MLTranslate(QStringLiteral("Strecke_PX")));
        } else {
            m_doc.SetLineCell(line, row, 1, FKat, tr("Kategorie"));
        }
        m_doc.SetLineCell(line, row, 1, FClub, tr("Verein"));
        m_doc.SetLineCell(line, row, 1, FStno, tr("Stnr"));
        m_doc.SetLineCell(line, row, 1, FStart, tr("Start"));
        m_doc.SetLineCell(line, row, 1, FName, tr("Name"));
        m_doc.AddLineRow(line, row);
        m_doc.AddEmptyRow();
    }

    void endSection(bool found)
    {
        if (!found)
            header(tr("+++ keine Fehler"));
    }

    void fillPart(int line, QString &row, const TPart &p)
    {
        if (d.course()) {
            m_doc.SetLineCell(line, row, 1, FKatKurz, d.KatKurz(p.katNr));
            m_doc.SetLineCell(line, row, 1, FCourse, d.CourseOfKat(p.katNr));
        } else {
            m_doc.SetLineCell(line, row, 1, FKat, d.KatLang(p.katNr));
        }
        m_doc.SetLineCell(line, row, 1, FClub, d.ClubText(p.clubNr));
        // A number of 0 or less shows empty.
        m_doc.SetLineCell(line, row, 1, FStno, p.startNr > 0 ? QString::number(p.startNr) : QString());
        m_doc.SetLineCell(line, row, 1, FStart, formatStart(p.start));
        m_doc.SetLineCell(line, row, 1, FName, PersonName(p.name, p.vorname, m_s.nameLayout));
    }

    void partRow(int line, const TPart &p)
    {
        QString row;
        m_doc.NewLineRow(line, row);
        fillPart(line, row, p);
        m_doc.AddLineRow(line, row);
    }

    void startRow(const TStart &e)
    {
        QString row;
        m_doc.NewLineRow(2, row);
        fillPart(2, row, d.parts[size_t(e.part)]);
        // A channel of 0 or less, such as an unset Startbox of -1, shows empty.
        m_doc.SetLineCell(2, row, 1, FChannel, e.key > 0 ? QString::number(e.key) : QString());
        m_doc.AddLineRow(2, row);
    }

    // Layout 3 holds one text in the category column, used both for the column title and for each
    // listed unit.
    void unitRow(const QString &text)
    {
        QString row;
        m_doc.NewLineRow(3, row);
        m_doc.SetLineCell(3, row, 1, FKat, text);
        m_doc.AddLineRow(3, row);
    }

    QString formatStart(TWKZeit t) const { return m_s.formatStart ? m_s.formatStart(t) : WKZeitToStr(t, 1); }

    const TCheckData &d;
    const TStlCheckSettings &m_s;
    TRptDocument &m_doc;
};

} // namespace

TStlCheckSettings StlCheckSettingsOf(TDrawUnitKind kind, std::function<QString(TWKZeit)> formatStart)
{
    TStlCheckSettings s;
    s.kind = kind;
    // The stage is at least 1, so a configured stage of 0 still builds field names ending in 1.
    s.stage = std::max(1, WKCfg().CurStage);
    s.nameLayout = AppCfg().NameLayout;
    s.startNoCat = WKCfg().StartNoCat;
    s.formatStart = std::move(formatStart);
    return s;
}

void BuildStlCheckReport(const QString &folder, const TStlCheckSettings &settings, TRptDocument &doc)
{
    doc.ColumnsEditable = false;
    TCheckData data(folder, settings);
    // All tables are read before any section is written, so the writer works from memory alone.
    data.Read();
    TCheckWriter(data, settings, doc).Build();
}
