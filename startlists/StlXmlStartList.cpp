#include "startlists/StlXmlStartList.h"

#include "core/TableHelpers.h"
#include "core/XMLList.h"
#include "core/XMLUtil.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"

#include <optional>
#include <unordered_map>

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString BahnNrF = QStringLiteral("BahnNr");

// Moves a table to the record with a key, by its position read once for the
// whole list: a look-up costs no statement, where a locate per participant
// and table would take the file's read lock some hundred thousand times on
// a big event. The record writer then finds each table already on its record.
class KeyedCursor
{
public:
    KeyedCursor(Table &table, const QString &field) : m_table(table)
    {
        // A batch read in view order: row i is record number i + 1.
        const BatchRows rows = table.readBatch({field});
        m_records.reserve(size_t(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            if (!rows.isNull(i, 0))
                m_records.try_emplace(rows.integer(i, 0), Record{i + 1, rows.bookmark(i)}); // the first, as locate
    }
    bool moveTo(qint64 key)
    {
        const auto it = m_records.find(key);
        if (it == m_records.end())
            return false;
        const Record &r = it->second;
        if (m_table.bookmark() == r.bookmark)
            return true;
        // The record number is checked against the record: a view that
        // changed meanwhile is searched by the bookmark instead.
        if (m_table.bookmarkAt(r.recNo) == r.bookmark) {
            m_table.setRecNo(r.recNo);
            return true;
        }
        return m_table.gotoBookmark(r.bookmark);
    }

private:
    struct Record
    {
        int recNo;
        Bookmark bookmark;
    };
    Table &m_table;
    std::unordered_map<qint64, Record> m_records;
};

struct Cursors
{
    explicit Cursors(const StlXmlTables &t)
        : teiln(t.teiln, IdNrF), kat(t.kat, KatNrF), bahnen(t.bahnen, BahnNrF), club(t.club, QStringLiteral("ClubNr")),
          adress(t.adress, IdNrF)
    {
    }
    KeyedCursor teiln, kat, bahnen, club, adress;
};

// The group number of the participant teiln stands on and, when the group's
// record is found, its name; -1 and an empty name when not.
struct Group
{
    int nr = -1;
    QString name;
};

// Also puts kat, bahnen, club and adress on the participant's records.
Group groupOf(const StlXmlTables &t, Cursors &c, StlXmlGroups groups, const QString &courseField)
{
    const int katNr = FieldAsInt(t.teiln.fieldByName(KatNrF));
    const bool katFound = katNr >= 0 && c.kat.moveTo(katNr);
    const int courseNr = katFound ? FieldAsInt(t.kat.fieldByName(courseField)) : -1;
    const bool courseFound = courseNr >= 0 && c.bahnen.moveTo(courseNr);
    c.club.moveTo(FieldAsInt(t.teiln.fieldByName(QStringLiteral("ClubNr"))));
    c.adress.moveTo(FieldAsInt(t.teiln.fieldByName(QStringLiteral("AdressIdNr"))));
    Group g;
    if (groups == StlXmlGroups::Categories) {
        g.nr = katNr;
        if (katFound)
            g.name = t.kat.fieldByName(QStringLiteral("KatLang")).asString();
    } else {
        g.nr = courseNr;
        if (courseFound)
            g.name = t.bahnen.fieldByName(QStringLiteral("Bez")).asString();
    }
    return g;
}

// The start list's records: a ClassStart per category or course, the
// PersonStart records from WriteTeiln.
class StartListRecords : public TXMLListRecords
{
public:
    StartListRecords(const StlXmlTables &t0, StlXmlGroups groups, int stage, int timeFormat)
        : m_teiln(), m_t{m_teiln, t0.kat, t0.bahnen, t0.bahnTeil, t0.club, t0.adress}, m_groups(groups),
          m_stage(stage), m_timeFormat(timeFormat), m_courseField(BahnNrF + QString::number(stage))
    {
        // The participants come group by group, in an order of their own
        // inside each group. A cursor in category order keeps the records of
        // one group side by side, so each block the table reads serves a
        // whole run of the list instead of one participant (ten times the
        // speed on a big event).
        m_teiln.setIndexName(KatNrF);
        m_teiln.openAlongside(t0.teiln);
        m_cursors.emplace(m_t);
    }
    QString Root() const override { return QStringLiteral("StartList"); }
    QString GroupElement() const override { return QStringLiteral("ClassStart"); }
    bool MoveTo(int id) override
    {
        if (!m_cursors->teiln.moveTo(id))
            return false;
        m_group = groupOf(m_t, *m_cursors, m_groups, m_courseField);
        return true;
    }
    int GroupKey() override { return m_group.nr; }
    QString GroupHead() override { return XMLElement(QStringLiteral("ClassShortName"), m_group.name); }
    QString Record() override
    {
        return WriteTeiln(m_stage, m_timeFormat, m_t.bahnen, m_t.kat, m_t.club, m_t.adress, m_t.teiln, &m_t.bahnTeil);
    }

private:
    Table m_teiln;
    StlXmlTables m_t;
    StlXmlGroups m_groups;
    int m_stage, m_timeFormat;
    QString m_courseField;
    std::optional<Cursors> m_cursors;
    Group m_group;
};

} // namespace

std::unique_ptr<TXMLListRecords> StartListXMLRecords(const StlXmlTables &tables, StlXmlGroups groups, int stage,
                                                     int timeFormat)
{
    return std::make_unique<StartListRecords>(tables, groups, qBound(1, stage, 6), timeFormat);
}

bool WriteXmlStartList(const QString &fileName, StlXmlGroups groups, const QList<int> &teilnIds,
                       const StlXmlTables &tables, int stage, int timeFormat, TWarteBox *box)
{
    std::unique_ptr<TXMLListRecords> records;
    try {
        records = StartListXMLRecords(tables, groups, stage, timeFormat);
    } catch (const std::exception &) {
        return false;
    }
    return static_cast<bool>(WriteXMLList(fileName, *records, teilnIds, box));
}
