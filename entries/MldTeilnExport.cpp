/*
 * Participant counts for the count reports and the IOF XML entry list. CountTeilnBy reads one
 * field across the whole table in a single batch, and CountTeilnByClub folds those counts into the
 * club report's numbers. EntryListRecords answers WriteXMLList per participant id: MoveTo puts the
 * teiln cursor on the participant, GroupKey groups consecutive participants by ClubNr into
 * ClubEntry elements, and GroupHead and Record write the club and the participant from the tables'
 * current rows.
 */
#include "entries/MldTeilnExport.h"

#include "core/TableHelpers.h"
#include "core/XMLList.h"
#include "core/XMLUtil.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"


QHash<int, int> CountTeilnBy(const Table &teiln, const QString &field)
{
    QHash<int, int> counts;
    const BatchRows rows = teiln.readBatch({field});
    for (int i = 0; i < rows.size(); ++i)
        ++counts[rows.isNull(i, 0) ? -1 : int(rows.integer(i, 0))];
    return counts;
}

TeilnClubCounts CountTeilnByClub(const Table &teiln, const QList<int> &clubNrs)
{
    const QHash<int, int> counts = CountTeilnBy(teiln, QStringLiteral("ClubNr"));
    TeilnClubCounts result;
    // Every negative key (-1, -10 and any other) is summed into withoutClub.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.key() < 0)
            result.withoutClub += it.value();
    result.total = result.withoutClub;
    for (int nr : clubNrs) {
        // A negative chosen number counts 0, so participants without a club are not added to the
        // total a second time.
        const int n = nr < 0 ? 0 : counts.value(nr);
        result.perClub.append({nr, n});
        result.total += n;
    }
    return result;
}

namespace {

// The entry list's records: a ClubEntry per run of participants of one club,
// the Entry records from WriteTeiln.
class EntryListRecords : public TXMLListRecords
{
public:
    EntryListRecords(const EntryListTables &t, int stage, int timeFormat)
        : m_t(t), m_stage(stage), m_timeFormat(timeFormat)
    {
    }
    QString Root() const override { return QStringLiteral("EntryList"); }
    QString GroupElement() const override { return QStringLiteral("ClubEntry"); }
    // False when no participant has this IdNr; WriteXMLList then leaves it out.
    bool MoveTo(int id) override { return m_t.teiln.locate(QStringLiteral("IdNr"), id); }
    int GroupKey() override { return FieldAsInt(m_t.teiln.fieldByName(QStringLiteral("ClubNr"))); }
    QString GroupHead() override
    {
        // A ClubEntry needs a club: participants without one get an empty club id.
        const int clubNr = GroupKey();
        // locate puts the club cursor on the club, which WriteClub then reads.
        if (clubNr >= 0 && m_t.club.locate(QStringLiteral("ClubNr"), clubNr))
            return WriteClub(m_t.club, m_t.adress);
        return XMLElement(QStringLiteral("ClubId"), QString());
    }
    QString Record() override
    {
        return WriteTeiln(m_stage, m_timeFormat, m_t.bahnen, m_t.kat, m_t.club, m_t.adress, m_t.teiln);
    }

private:
    // A copy of the struct of references: the tables must outlive the records.
    EntryListTables m_t;
    int m_stage, m_timeFormat;
};

} // namespace

std::unique_ptr<TXMLListRecords> EntryListXMLRecords(const EntryListTables &tables, int stage, int timeFormat)
{
    return std::make_unique<EntryListRecords>(tables, stage, timeFormat);
}

bool WriteEntryListXML(const QString &fileName, const QList<int> &teilnIds, const EntryListTables &tables, int stage,
                       int timeFormat, TWarteBox *box)
{
    EntryListRecords records(tables, stage, timeFormat);
    return static_cast<bool>(WriteXMLList(fileName, records, teilnIds, box));
}
