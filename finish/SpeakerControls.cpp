/*
 * Turns the speaker's choice of timing points for a category into dialog items and back into SpKat
 * records, and yields the chosen points the speaker window shows. The category's course comes from
 * Kat (SpeakerKatCourse), its points from BahnPosten (coursePoints), and SpKat decides which are
 * checked. An item's text carries its three numbers in fixed four-character columns:
 * SpeakerControlItemText writes them and ParseSpeakerControlItem reads them back, so SaveControls
 * depends on that format.
 */
#include "finish/SpeakerControls.h"

#include "core/DWDBAutoInc.h"
#include "core/MsgBox.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"

#include <map>
#include <tuple>

namespace {

// Field name shared by Kat and SpKat, used both to locate and to filter by category.
const QString KatNrF = QStringLiteral("KatNr");

// Reads the four characters from position from; a blank or non-numeric slice, or one past the end,
// gives -1. For example "  31" gives 31.
int numberIn(const QString &text, int from)
{
    bool ok = false;
    const int v = text.mid(from, 4).trimmed().toInt(&ok);
    return ok ? v : -1;
}

// A null cell gives fallback instead of the integer.
int intOr(const BatchRows &rows, int row, int column, int fallback)
{
    return rows.isNull(row, column) ? fallback : int(rows.integer(row, column));
}

struct CoursePoint
{
    int tbNr, pNr, codeNr;
    QString bez;
};

// A negative course number returns no points without opening the table; points come in the order
// of the PNr index.
std::vector<CoursePoint> coursePoints(const QString &folder, int courseNr)
{
    std::vector<CoursePoint> points;
    if (courseNr < 0)
        return points;
    Table posten(folder, QStringLiteral("BahnPosten"));
    posten.setIndexName(QStringLiteral("PNr"));
    posten.open();
    posten.setFilter({{QStringLiteral("BahnNr"), courseNr}});
    const BatchRows r = posten.readBatch(
        {QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr"), QStringLiteral("Bez")});
    for (int i = 0; i < r.size(); ++i)
        points.push_back({intOr(r, i, 0, -1), intOr(r, i, 1, -1), intOr(r, i, 2, -1), r.text(i, 3)});
    return points;
}

} // namespace

// Each number fills four right-aligned characters, so (1, 2, 31, "Brücke") gives "   1   2  31
// Brücke"; ParseSpeakerControlItem expects exactly these columns.
QString SpeakerControlItemText(int tbNr, int pNr, int codeNr, const QString &bez)
{
    return QStringLiteral("%1%2%3 %4").arg(tbNr, 4).arg(pNr, 4).arg(codeNr, 4).arg(bez);
}

void ParseSpeakerControlItem(const QString &text, int &tbNr, int &pNr, int &codeNr)
{
    tbNr = numberIn(text, 0);
    pNr = numberIn(text, 4);
    codeNr = numberIn(text, 8);
}

// A category number of 0 or below, or one Kat does not hold, gives -1; a stage below 1 reads
// BahnNr1, stage 2 reads BahnNr2.
int SpeakerKatCourse(const QString &folder, int katNr, int stage)
{
    if (katNr <= 0)
        return -1;
    Table kat(folder, QStringLiteral("Kat"));
    kat.open();
    if (!kat.locate(KatNrF, katNr))
        return -1;
    const Field &f = kat.fieldByName(QStringLiteral("BahnNr") + QString::number(stage < 1 ? 1 : stage));
    return f.isNull() ? -1 : f.asInteger();
}

// The read transaction spans the Kat, BahnPosten and SpKat reads of one load.
QList<TSpeakerControlItem> LoadSpeakerControlItems(const QString &folder, int katNr, int stage)
{
    ReadTransaction read(Database::open(folder));
    QList<TSpeakerControlItem> items;
    const std::vector<CoursePoint> points = coursePoints(folder, SpeakerKatCourse(folder, katNr, stage));
    if (points.empty())
        return items;
    Table spKat(folder, QStringLiteral("SpKat"));
    spKat.open();
    spKat.setFilter({{KatNrF, katNr}});
    const BatchRows s = spKat.readBatch({QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("Show")});
    std::map<std::pair<int, int>, bool> shown; // the first record of a point counts, as a search finds it
    for (int i = 0; i < s.size(); ++i)
        shown.emplace(std::pair{intOr(s, i, 0, -1), intOr(s, i, 1, -1)}, !s.isNull(i, 2) && s.boolean(i, 2));
    for (const CoursePoint &p : points) {
        const auto it = shown.find({p.tbNr, p.pNr});
        // A point with no SpKat record for this category is listed unchecked.
        items.append({p.tbNr, p.pNr, p.codeNr, p.bez, it != shown.end() && it->second});
    }
    return items;
}

// Five checked points pass, six are refused with the message shown.
bool CheckMax(int checkedCount)
{
    if (checkedCount < MaxSpeakerControls + 1)
        return true;
    ShowError(QStringLiteral("Maximal dürfen 5 Zwischenzeiten angezeigt werden"));
    return false;
}

// All of the category's records are deleted and rewritten inside one transaction, committed only
// after the last record is posted.
void SaveControls(const QString &folder, int katNr, const QStringList &itemTexts, const QList<bool> &checked)
{
    Table spKat(folder, QStringLiteral("SpKat"));
    spKat.setIndexName(KatNrF);
    spKat.open();
    TDWDBAutoInc autoInc;
    autoInc.SetDataSet(&spKat);
    Transaction tx(spKat);
    spKat.setFilter({{KatNrF, katNr}});
    spKat.first();
    // Each delete removes a record the filter shows, so the loop ends once no record of the
    // category is left.
    while (!spKat.isEmpty())
        spKat.deleteRecord();
    spKat.clearFilter();
    for (int i = 0; i < itemTexts.size(); ++i) {
        int tbNr, pNr, codeNr;
        ParseSpeakerControlItem(itemTexts[i], tbNr, pNr, codeNr);
        // A text that does not parse gives -1, so it is skipped along with any zero number.
        if (tbNr <= 0 || pNr <= 0 || codeNr <= 0)
            continue;
        spKat.append();
        spKat.setValue(KatNrF, katNr);
        spKat.setValue(QStringLiteral("TbNr"), tbNr);
        spKat.setValue(QStringLiteral("PNr"), pNr);
        spKat.setValue(QStringLiteral("CodeNr"), codeNr);
        // An item with no matching check entry is stored with Show false.
        spKat.setValue(QStringLiteral("Show"), i < checked.size() && checked[i]);
        spKat.post();
    }
    tx.commit();
}

// A category of 0 or below gives an empty list before the database is opened.
QList<TSpeakerPoint> LoadSpeakerControls(const QString &folder, int katNr, int stage)
{
    QList<TSpeakerPoint> chosen;
    if (katNr <= 0)
        return chosen;
    ReadTransaction read(Database::open(folder));
    const std::vector<CoursePoint> points = coursePoints(folder, SpeakerKatCourse(folder, katNr, stage));
    Table spKat(folder, QStringLiteral("SpKat"));
    spKat.setIndexName(KatNrF);
    spKat.open();
    spKat.setFilter({{KatNrF, katNr}});
    const BatchRows s = spKat.readBatch({QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("Show")});
    // Records are taken in table order, stopping once five are chosen, so a sixth shown record is
    // ignored.
    for (int i = 0; i < s.size() && chosen.size() < MaxSpeakerControls; ++i) {
        if (s.isNull(i, 2) || !s.boolean(i, 2))
            continue;
        const int tbNr = intOr(s, i, 0, -1), pNr = intOr(s, i, 1, -1);
        for (const CoursePoint &p : points)
            if (p.tbNr == tbNr && p.pNr == pNr) {
                // A chosen point with code 31 named "Brücke" gets the text "31 Brücke".
                chosen.append({p.codeNr, QString::number(p.codeNr) + QLatin1Char(' ') + p.bez, tbNr, pNr});
                break;
            }
    }
    return chosen;
}
