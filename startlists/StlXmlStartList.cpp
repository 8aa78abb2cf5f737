#include "startlists/StlXmlStartList.h"

#include "core/AppCfg.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "core/XMLUtil.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"

#include <QSaveFile>

#include <optional>
#include <unordered_map>

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString BahnNrF = QStringLiteral("BahnNr");

// The record writers follow the program-wide output form and list kind; the
// user's own choice comes back whatever happens on the way.
class XmlListKindScope
{
public:
    XmlListKindScope() : m_kind(AppCfg().XMLListKind), m_format(AppCfg().InterfaceFormat)
    {
        AppCfg().XMLListKind = QStringLiteral("StartList");
        AppCfg().InterfaceFormat = 2;
    }
    ~XmlListKindScope()
    {
        AppCfg().XMLListKind = m_kind;
        AppCfg().InterfaceFormat = m_format;
    }
    XmlListKindScope(const XmlListKindScope &) = delete;
    XmlListKindScope &operator=(const XmlListKindScope &) = delete;

private:
    QString m_kind;
    int m_format;
};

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

} // namespace

bool WriteXmlStartList(const QString &fileName, StlXmlGroups groups, const QList<int> &teilnIds,
                       const StlXmlTables &t0, int stage, int timeFormat, TWarteBox *box)
{
    const XmlListKindScope scope;
    stage = qBound(1, stage, 6);
    // The participants come group by group, in an order of their own inside
    // each group. A cursor in category order keeps the records of one group
    // side by side, so each block the table reads serves a whole run of the
    // list instead of one participant (ten times the speed on a big event).
    Table teiln;
    teiln.setIndexName(KatNrF);
    teiln.openAlongside(t0.teiln);
    const StlXmlTables t{teiln, t0.kat, t0.bahnen, t0.bahnTeil, t0.club, t0.adress};
    const QString courseField = BahnNrF + QString::number(stage);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Every value went through XMLEscape: the text holds Latin-1 characters only.
    TXMLLineWriter out(file);
    try {
        Cursors cursors(t);
        out.put(XMLHeader(QStringLiteral("StartList")));
        if (box)
            box->SetRange(1, int(teilnIds.size()));
        std::optional<int> open; // the group of the open ClassStart
        int row = 0;
        for (int id : teilnIds) {
            if (box) {
                box->SetStatus(QString::number(++row));
                box->Step();
            }
            if (!out.ok())
                break;
            if (!cursors.teiln.moveTo(id))
                continue;
            const Group g = groupOf(t, cursors, groups, courseField);
            if (!open || *open != g.nr) {
                if (open)
                    out.put(XMLEndTag(QStringLiteral("ClassStart")));
                out.put(XMLStartTag(QStringLiteral("ClassStart")));
                out.put(XMLElement(QStringLiteral("ClassShortName"), g.name));
                open = g.nr;
            }
            out.put(WriteTeiln(stage, timeFormat, t.bahnen, t.kat, t.club, t.adress, t.teiln, &t.bahnTeil));
        }
        if (open)
            out.put(XMLEndTag(QStringLiteral("ClassStart")));
        out.put(XMLEndTag(QStringLiteral("StartList")));
    } catch (...) {
        out.fail();
    }
    if (!out.ok()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
