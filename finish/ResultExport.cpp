/*
 * Turns a result list into what leaves the program: lines of the text interface file, the records
 * of an XML ResultList, and the fields of a result label. The interface line and the label look
 * each participant up by moving the caller's table cursors, while ResultRecords reads every table
 * once, on a cursor of its own or in batches, and answers each record from hash maps. Places, gaps
 * and split or discipline times come from the caller: a place map, or the TResultListBuilder that
 * built the list. writeResults joins record building and WriteXMLList, so one failed table open
 * only returns false.
 */
#include "finish/ResultExport.h"

#include "core/CourseInfo.h"
#include "core/InterfaceLine.h"
#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/XMLList.h"
#include "core/XMLUtil.h"
#include "finish/ResultList.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/TeilnExport.h"

#include <cmath>

namespace {

// Line break put between the XML elements appended to a record.
const QString CRLF = QStringLiteral("\r\n");
const QString IdNrF = QStringLiteral("IdNr");

// Name of a per-stage field: for example ("BahnNr", 2) gives "BahnNr2".
QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }

// Course of a category: found is set only when both the category and the course were located. nr
// may hold a number whose course is missing, and it stays -1 when the category itself is missing.
struct CourseValues
{
    bool found = false;
    int nr = -1;
    QString bez;
    double km = 0;
    int climb = 0;
};

// The course of the category kat stands on, when kat and the course are found.
CourseValues courseOfCategory(const ResultExportTables &t, int stage)
{
    // Reads KatNr from the current teiln record, so the caller must have located the participant
    // first. A negative KatNr, or one not in kat, returns the default with found false.
    CourseValues c;
    const int katNr = FieldAsInt(t.teiln.fieldByName(QStringLiteral("KatNr")));
    if (katNr < 0 || !t.kat.locate(QStringLiteral("KatNr"), katNr))
        return c;
    // Only a positive course number is searched. When it is 0 or less, or the course is absent, nr
    // keeps that number but found stays false.
    c.nr = FieldAsInt(t.kat.fieldByName(stageField("BahnNr", stage)));
    if (c.nr <= 0 || !t.bahnen.locate(QStringLiteral("BahnNr"), c.nr))
        return c;
    c.found = true;
    c.bez = t.bahnen.fieldByName(QStringLiteral("Bez")).asString();
    // Climb and length are summed over the course's parts in bahnTeil.
    SumCourseLength(c.nr, t.bahnTeil, c.climb, c.km);
    return c;
}

// The result list's records: the start list's grouping (a ClassResult per
// category or per course), each participant's record made by WriteTeilnXML
// as the start list's is, finished with the place and the course length.
// Everything the records show is read once for the whole list when it
// starts: the participants' fields in one batch and each field taken by its
// column, the categories, courses and starts, each club's element made once;
// a record costs no search and no move of a table (a list of 20,000 took a
// bookmark move, some thirty look-ups of a field by its name and a club
// search per participant).
class ResultRecords : public TXMLListRecords
{
public:
    // Keeps copies of the place map and the table references. Course lengths are computed here,
    // before any record is asked for.
    ResultRecords(const ResultExportTables &t, bool byCourse, const QHash<int, int> &places, int stage,
                  int timeFormat)
        : m_t(t), m_byCourse(byCourse), m_places(places), m_stage(stage), m_timeFormat(timeFormat)
    {
        // Every participant, whatever the caller's view shows, as a search
        // by IdNr on a cursor of its own would find him.
        m_teiln.openAlongside(t.teiln);
        readLengths();
    }
    QString Root() const override { return QStringLiteral("ResultList"); }
    QString GroupElement() const override { return QStringLiteral("ClassResult"); }
    // Only participants in the batch can be moved to: an IdNr missing from it returns false and
    // the current row stays as it was.
    bool MoveTo(int key) override
    {
        // Read here, while the list is written: the club elements follow its kind.
        if (!m_read)
            read();
        const auto it = m_rowOf.constFind(key);
        if (it == m_rowOf.constEnd())
            return false;
        m_id = key;
        m_row = *it;
        // A null category maps to key -1, which is never a KatNr in m_kats, so m_kat becomes end()
        // and the participant counts as having no category.
        const qint64 katNr = m_rows.isNull(m_row, Kat) ? -1 : m_rows.integer(m_row, Kat);
        m_kat = m_kats.constFind(katNr);
        return true;
    }
    // Grouping key: the KatNr, or -1 when it is null. By course it is the category's course
    // number, or -1 when the category is unknown or has no course.
    int GroupKey() override
    {
        if (!m_byCourse)
            return m_rows.isNull(m_row, Kat) ? -1 : int(m_rows.integer(m_row, Kat));
        return m_kat == m_kats.constEnd() ? -1 : int(m_kat->course);
    }
    // Group name: the category's KatLang, or by course the course's Bez. A missing category or
    // course gives an empty ClassShortName element.
    QString GroupHead() override
    {
        QString name;
        if (!m_byCourse) {
            if (m_kat != m_kats.constEnd())
                name = m_kat->name;
        } else if (m_kat != m_kats.constEnd() && m_kat->course >= 0) {
            name = m_courseNames.value(m_kat->course);
        }
        return XMLElement(QStringLiteral("ClassShortName"), name);
    }
    QString Record() override
    {
        const BatchRows &r = m_rows;
        const int i = m_row;
        // Null columns become an invalid QVariant, so WriteTeilnXML and the start-time book can
        // tell "no value" from 0.
        const auto number = [&](int c) { return r.isNull(i, c) ? QVariant() : QVariant(r.integer(i, c)); };
        TeilnXMLValues v;
        v.male = r.boolean(i, Male);
        v.name = r.text(i, Name);
        v.vorname = r.text(i, Vorname);
        v.dbId = r.text(i, DBId);
        v.jgg = r.isNull(i, Jgg) ? -1 : int(r.integer(i, Jgg));
        v.card = number(Card);
        v.startNr = number(StartNr);
        // The start comes from the book built in read(): the category and the stored start field
        // together give the start time.
        v.start = m_starts->Of(number(Kat), number(Start));
        v.ziel = TWKZeit(r.integer(i, Ziel));
        v.status = r.isNull(i, Status) ? -1 : int(r.integer(i, Status));
        v.ak = r.boolean(i, AK);
        v.katFound = m_kat != m_kats.constEnd();
        if (v.katFound)
            v.katLang = m_kat->name;
        if (!r.isNull(i, Club))
            v.club = m_clubs.value(r.integer(i, Club));
        if (!r.isNull(i, Adress))
            v.address = address(r.integer(i, Adress));
        QString x = WriteTeilnXML(v, m_stage, m_timeFormat);
        const int place = m_places.value(m_id, -1);
        // The record text carries the placeholder "$$$$$" for the place. A place above 0 replaces
        // it; otherwise an empty string does, so unplaced participants get an empty place.
        x.replace(QStringLiteral("$$$$$"), place > 0 ? QString::number(place) : QString());
        // CourseLength is appended before the end tags of Result and PersonResult that close the
        // record, so the length ends up inside the Result element.
        x += XMLElement(QStringLiteral("CourseLength"), metres()) + CRLF;
        x += XMLEndTag2(QStringLiteral("Result")) + CRLF + XMLEndTag2(QStringLiteral("PersonResult"));
        return x;
    }

private:
    // The participants' columns read.
    enum Column { Id, Kat, Club, Adress, Male, Name, Vorname, DBId, Jgg, Card, StartNr, Start, Ziel, Status, AK };
    struct Category
    {
        QString name;
        qint64 course = -1;
    };

    // m_read is set first, so a later MoveTo never reads again. Afterwards all participant values
    // come from m_rows, and categories, courses and clubs come from hashes.
    void read()
    {
        m_read = true;
        m_rows = m_teiln.readBatch({IdNrF, QStringLiteral("KatNr"), QStringLiteral("ClubNr"),
                                    QStringLiteral("AdressIdNr"), QStringLiteral("Maennlich"), QStringLiteral("Name"),
                                    QStringLiteral("Vorname"), QStringLiteral("DBIdNr"), QStringLiteral("Jgg"),
                                    stageField("SIKartenNr", m_stage), QStringLiteral("StartNr"),
                                    stageField("Start", m_stage), stageField("Ziel", m_stage),
                                    stageField("NCKen", m_stage), stageField("AKKen", m_stage)},
                                   Table::BatchOrder::Stored);
        // IdNr to row index. Rows with a null IdNr cannot be reached by MoveTo.
        m_rowOf.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            if (!m_rows.isNull(r, Id))
                m_rowOf.insert(int(m_rows.integer(r, Id)), r);
        // Each number's first record, as a search finds it.
        const BatchRows kats =
            m_t.kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatLang"), stageField("BahnNr", m_stage)});
        for (int r = 0; r < kats.size(); ++r)
            if (!kats.isNull(r, 0) && !m_kats.contains(kats.integer(r, 0)))
                m_kats.insert(kats.integer(r, 0), {kats.text(r, 1), kats.isNull(r, 2) ? -1 : kats.integer(r, 2)});
        const BatchRows courses = m_t.bahnen.readBatch({QStringLiteral("BahnNr"), QStringLiteral("Bez")});
        for (int r = 0; r < courses.size(); ++r)
            if (!courses.isNull(r, 0) && !m_courseNames.contains(courses.integer(r, 0)))
                m_courseNames.insert(courses.integer(r, 0), courses.text(r, 1));
        // The start-time book is built from kat and bahnen for this stage. It is used by Record
        // for each participant's start.
        m_starts = std::make_unique<TStartTimeBook>(m_t.kat, m_t.bahnen, m_stage);
        // The club element of every club, made once.
        for (m_t.club.first(); !m_t.club.eof(); m_t.club.next()) {
            // The club cursor moves through the whole table here. A null or negative ClubNr gets
            // no element, and for a repeated number the first record's element is kept.
            const Field &nr = m_t.club.fieldByName(QStringLiteral("ClubNr"));
            if (!nr.isNull() && nr.asInteger() >= 0 && !m_clubs.contains(nr.asInteger()))
                m_clubs.insert(nr.asInteger(), XMLClubElement(m_t.club, m_t.adress));
        }
    }
    // The address elements of an address, found once.
    QString address(qint64 idNr)
    {
        // A negative address number gives no elements, and no search is made.
        if (idNr < 0)
            return {};
        const auto known = m_addresses.constFind(idNr);
        if (known != m_addresses.constEnd())
            return *known;
        // A failed search is cached as an empty string too, so each unknown address is searched
        // only once.
        const QString x = m_t.adress.locate(IdNrF, idNr) ? XMLAddressAndTele(m_t.adress) : QString();
        m_addresses.insert(idNr, x);
        return x;
    }

    // The course length of every category: the parts of all courses summed
    // in one read.
    void readLengths()
    {
        // Sum of BahnKm per BahnNr over all parts. A negative or missing part length adds 0.
        QHash<qint64, double> km;
        // All parts, whatever the caller's view of them shows.
        Table allParts;
        allParts.openAlongside(m_t.bahnTeil);
        const BatchRows parts =
            allParts.readBatch({QStringLiteral("BahnNr"), QStringLiteral("BahnKm")}, Table::BatchOrder::Stored);
        for (int r = 0; r < parts.size(); ++r)
            if (!parts.isNull(r, 0))
                km[parts.integer(r, 0)] += std::max(0.0, parts.real(r, 1));
        QHash<qint64, QString> ofCourse;
        const BatchRows courses = m_t.bahnen.readBatch({QStringLiteral("BahnNr")});
        for (int r = 0; r < courses.size(); ++r)
            if (!courses.isNull(r, 0) && !ofCourse.contains(courses.integer(r, 0)))
                ofCourse.insert(courses.integer(r, 0), CourseLengthMetres(km.value(courses.integer(r, 0))));
        // Each category is mapped to the metres text of its course for this stage. A category with
        // a null course gets no entry, so metres() returns empty for it.
        const BatchRows kats = m_t.kat.readBatch({QStringLiteral("KatNr"), stageField("BahnNr", m_stage)});
        for (int r = 0; r < kats.size(); ++r)
            if (!kats.isNull(r, 0) && !kats.isNull(r, 1) && !m_metres.contains(kats.integer(r, 0)))
                m_metres.insert(kats.integer(r, 0), ofCourse.value(kats.integer(r, 1)));
    }
    // The participant's category as the list reads it.
    QString metres() const
    {
        // Looks up the current row's KatNr. With no category, or a category with no course, the
        // result is an empty CourseLength.
        if (m_rows.isNull(m_row, Kat))
            return {};
        const auto metres = m_metres.constFind(m_rows.integer(m_row, Kat));
        return metres == m_metres.constEnd() ? QString() : *metres;
    }

    ResultExportTables m_t;
    Table m_teiln;
    bool m_byCourse;
    QHash<int, int> m_places;
    int m_stage, m_timeFormat;
    bool m_read = false;
    BatchRows m_rows;                 // every participant's columns
    QHash<int, int> m_rowOf;          // IdNr -> row
    QHash<qint64, Category> m_kats;   // by KatNr
    QHash<qint64, QString> m_courseNames; // by BahnNr
    QHash<qint64, QString> m_clubs;   // club element by ClubNr
    QHash<qint64, QString> m_addresses; // address elements by IdNr
    std::unique_ptr<TStartTimeBook> m_starts;
    int m_id = 0, m_row = 0;
    QHash<qint64, Category>::const_iterator m_kat;
    QHash<qint64, QString> m_metres; // by KatNr; empty: no course
};

} // namespace

QString ResultPlaceText(bool outOfCompetition, int listPlace)
{
    // A place below 1 (0, or -1 for unplaced) shows nothing, except that an out-of-competition
    // runner gets the translated "AK_notclass" text. A place of 1 or more is shown as its number.
    if (listPlace < 1)
        return outOfCompetition ? MLTranslate(QStringLiteral("AK_notclass")) : QString();
    return QString::number(listPlace);
}

QString CourseLengthMetres(double km)
{
    // Rounds half to even. For example 2.5 m (km 0.0025) stays 2, 3.5 m goes to 4, and 1234.6 m
    // gives 1235. The 1e-6 tolerance also catches values such as 1234.4999999 produced by km *
    // 1000.
    const double metres = km * 1000.0;
    const double below = std::floor(metres);
    double whole = std::round(metres);
    if (std::abs(metres - below - 0.5) < 1e-6)
        whole = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    return QString::number(qint64(whole));
}

QString ResultInterfaceHeader(const InterfaceLineFormat &format)
{
    // The participant columns come first, then the five course and place columns, each led by the
    // format's delimiter.
    QString line = TeilnHeader();
    for (const char *key : {"Strecke Nr", "Strecke_PX", "km_Kilometer", "Hm_Climbmeter", "Pl_Place"})
        line += format.delimiter + MLTranslate(QLatin1String(key));
    return line;
}

QString GetInterfaceResultLine(const ResultExportTables &t, int idNr, int place, int stage, int timeFormat,
                               const InterfaceLineFormat &format)
{
    // Moves the teiln cursor to the participant. Everything after this line reads that record.
    if (!t.teiln.locate(IdNrF, idNr))
        return QStringLiteral("???");
    const QString person = WriteTeiln(stage, timeFormat, t.bahnen, t.kat, t.club, t.adress, t.teiln, &t.bahnTeil);
    const bool ak = t.teiln.fieldByName(stageField("AKKen", stage)).asBoolean();
    const CourseValues c = courseOfCategory(t, stage);
    InterfaceLineWriter w(format);
    // Column widths are 5, 20, 12, 5 and 5. With no course found the course columns are empty, yet
    // still padded or delimited. Kilometres get one decimal, so 12.34 gives "12.3", and a negative
    // climb is written as 0.
    w.plain(c.found ? QString::number(c.nr) : QString(), 5, true);
    w.text(c.bez, 20);
    w.plain(c.found ? QString::number(c.km, 'f', 1) : QString(), 12, true);
    w.plain(c.found ? QString::number(std::max(0, c.climb)) : QString(), 5, true);
    w.plain(ResultPlaceText(ak, place), 5, true);
    return person + w.line();
}

std::unique_ptr<TXMLListRecords> ResultListXMLRecords(const ResultExportTables &t, bool byCourse,
                                                      const QHash<int, int> &places, int stage, int timeFormat)
{
    // The stage is clamped to 1–6 before any stage field name is built: 0 becomes 1, and 9 becomes
    // 6.
    return std::make_unique<ResultRecords>(t, byCourse, places, qBound(1, stage, 6), timeFormat);
}

namespace {
bool writeResults(const QString &fileName, const ResultExportTables &t, bool byCourse, const QList<int> &ids,
                  const QHash<int, int> &places, int stage, int timeFormat, TWarteBox *box)
{
    // Building the records opens the participant cursor, which can throw. That case returns false
    // before WriteXMLList is called.
    std::unique_ptr<TXMLListRecords> records;
    try {
        records = ResultListXMLRecords(t, byCourse, places, stage, timeFormat);
    } catch (const std::exception &) {
        return false;
    }
    return static_cast<bool>(WriteXMLList(fileName, *records, ids, box));
}
} // namespace

bool WriteXMLResultsByCategory(const QString &fileName, const ResultExportTables &t, const QList<int> &ids,
                               const QHash<int, int> &places, int stage, int timeFormat, TWarteBox *box)
{
    return writeResults(fileName, t, false, ids, places, stage, timeFormat, box);
}

bool WriteXMLResultsByCourse(const QString &fileName, const ResultExportTables &t, const QList<int> &ids,
                             const QHash<int, int> &places, int stage, int timeFormat, TWarteBox *box)
{
    return writeResults(fileName, t, true, ids, places, stage, timeFormat, box);
}

namespace {
// Times below 1, or above WKZeitMax, show as "-----" instead of a formatted time.
QString labelTime(TWKZeit t, int format) { return t < 1 || t > WKZeitMax ? QStringLiteral("-----") : WKZeitToStr(t, format); }
// A place of 0 or less gives an empty cell, and 3 gives "(3)".
QString inBrackets(int place) { return place > 0 ? QStringLiteral("(%1)").arg(place) : QString(); }
} // namespace

void FillResultLabel(TLabelPrintOut &out, const ResultExportTables &t, TResultListBuilder &builder, int idNr,
                     int place, qint32 gap, const ResultLabelSettings &s)
{
    // A positive IdNr that is not in teiln leaves the label untouched. For every other participant
    // the fields below come from the located records.
    if (idNr > 0 && !t.teiln.locate(IdNrF, idNr))
        return;
    const int stage = qBound(1, s.stage, 6);
    const bool ak = t.teiln.fieldByName(stageField("AKKen", stage)).asBoolean();
    out.SetField(s.competition, 12);
    out.SetField(ResultPlaceText(ak, place), 26);
    out.SetField(WKZeitToStr(gap, s.timeFormat), 122);
    PrintTeiln(stage, s.clock, t.bahnen, t.kat, s.nameLayout, t.teiln, out, s.timeFormat);
    // The address is printed only for a positive AdressIdNr that is found, and the club only for a
    // ClubNr of 0 or more that is found. The kat and bahnen cursors move as well.
    const int adress = FieldAsInt(t.teiln.fieldByName(QStringLiteral("AdressIdNr")));
    if (adress > 0 && t.adress.locate(IdNrF, adress))
        PrintAdress(out, t.adress, false);
    const int katNr = FieldAsInt(t.teiln.fieldByName(QStringLiteral("KatNr")));
    if (katNr >= 0 && t.kat.locate(QStringLiteral("KatNr"), katNr)) {
        PrintKat(out, t.kat, false);
        const int course = FieldAsInt(t.kat.fieldByName(stageField("BahnNr", stage)));
        if (course > 0 && t.bahnen.locate(QStringLiteral("BahnNr"), course))
            PrintCourse(out, t.bahnen, t.bahnTeil);
    }
    const int clubNr = FieldAsInt(t.teiln.fieldByName(QStringLiteral("ClubNr")));
    if (clubNr >= 0 && t.club.locate(QStringLiteral("ClubNr"), clubNr))
        PrintClub(out, t.club, false);

    TTeilnZeitSatz record;
    bool punches = false;
    // The builder loads its own data on first use. When the participant or its course is unknown
    // there, the label keeps only the fields set above.
    if (!builder.LoadTimeRecord(idNr, record, punches))
        return;
    const int course = builder.CourseOf(idNr);
    const TSplitTimes *split = builder.SplitTimes(idNr);
    const TSplitTimes *leg = builder.LegTimes(idNr);
    // Split and leg times exist only for participants that a split-time placing run kept. Without
    // both, no card, control or time fields are written.
    if (split && leg) {
        const qint64 card = t.teiln.fieldByName(stageField("SIKartenNr", stage)).asInteger();
        out.SetField(card > 0 ? QString::number(card) : QString(), 140);
        const QStringList names = builder.ControlNames(course);
        // Controls are numbered from 1, which matches the index into the zeit arrays, and each
        // control is written as occurrence i of its fields. A split time at or above WKZeitNone
        // marks the control as missed with a leading "*".
        for (int i = 1; i <= names.size(); ++i) {
            const size_t k = size_t(i);
            out.SetField((split->zeit[k] >= WKZeitNone ? QStringLiteral("*") : QString()) + names[i - 1], 139, i);
            out.SetField(labelTime(split->zeit[k], s.timeFormat), 23, i);
            out.SetField(labelTime(leg->zeit[k], s.timeFormat), 24, i);
            out.SetField(WKZeitToStr(split->zeitDiff[k], s.timeFormat), 120, i);
            out.SetField(inBrackets(split->pl[k]), 119, i);
        }
    }
    const TDisciplineTimes *parts = builder.DisciplineTimes(idNr);
    // Discipline fields are written only for variants above 100, and only when the builder kept
    // discipline times. At most TDisciplineTimes::Count disciplines are written, even if the
    // course names more.
    if (ResultVariant::Disciplines(s.variant) && parts) {
        const QStringList names = builder.DisciplineNames(course);
        for (int i = 1; i <= std::min(int(names.size()), TDisciplineTimes::Count); ++i) {
            const size_t k = size_t(i);
            out.SetField(WKZeitToStr(parts->zeit[k], s.timeFormat), 38, i);
            out.SetField(WKZeitToStr(record.PartEnd[k], s.timeFormat), 37, i);
            out.SetField(inBrackets(parts->pl[k]), 39, i);
            out.SetField(names[i - 1], 137, i);
        }
    }
}
