/*
 * Builds the two start-organisation reports as rows of a TRptDocument. BuildStlOrgReport opens the
 * unit table (Kat or Bahnen) and the course table of the competition folder, orders the units with
 * OrgReportOrder and writes one line row per unit whose record it finds, with an empty row
 * wherever the channel changes; it answers the unit numbers in row order. BuildStlOrgCheckReport
 * writes three sections: units without a first start, mass starts, and the overlapping cells that
 * OrgOverlaps reads from the grid. Each section prints its "none" text as a header when it lists
 * nothing.
 */
#include "startlists/StlOrgReport.h"

#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "core/TimeTexts.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "startlists/StlDraw.h"
#include "startlists/StlOrgGrid.h"

#include <algorithm>
#include <functional>

namespace {

// Stage field name, e.g. sf("StartPlatz", 2) gives "StartPlatz2".
QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

QString startText(const TStlOrgReportSettings &s, TWKZeit t)
{
    return WKZeitToClockOrStr(t, s.timeFormat, s.clockTime, s.zeroTime);
}

void headerRow(TRptDocument &doc, const char *text)
{
    QString row;
    doc.NewHeaderRow(row);
    // The German text goes through MLTranslate before it becomes the header cell.
    doc.SetHeaderCell(row, MLTranslate(QString::fromUtf8(text)), 0, 1);
    doc.AddHeaderRow(row);
}

// One section of the check report: its title, the units the test picks, or
// the text for none.
void unitSection(TRptDocument &doc, const std::vector<TStlOrg> &units, bool course, const char *title,
                 const char *none, const std::function<bool(const TStlOrg &)> &picks)
{
    doc.AddEmptyRow();
    headerRow(doc, title);
    doc.AddEmptyRow();
    // Tracks whether `picks` chose any unit; when none did, the `none` text stands in the section
    // as a header.
    bool any = false;
    for (const TStlOrg &u : units) {
        if (!picks(u))
            continue;
        QString row;
        doc.NewLineRow(1, row);
        // Courses are listed by their short name, categories by their long name.
        doc.SetLineCell(1, row, 1, 3, course ? u.Kurz : u.Lang);
        doc.AddLineRow(1, row);
        any = true;
    }
    if (!any)
        headerRow(doc, none);
    doc.AddEmptyRow();
}

} // namespace

QList<int> BuildStlOrgReport(const std::vector<TStlOrg> &units, const TKatAnzList &entries,
                             const TStlOrgReportSettings &s, TRptDocument &doc)
{
    const QString keyField = s.course ? QStringLiteral("BahnNr") : QStringLiteral("KatNr");
    Table own(s.folder, s.course ? QStringLiteral("Bahnen") : QStringLiteral("Kat"));
    Table bahnen(s.folder, QStringLiteral("Bahnen"));
    OpenTable(own);
    OpenTable(bahnen);
    // Courses have no start place, so they always answer -1, as does a category missing from the
    // table; the locate moves `own`, which the main loop locates again for each row.
    const auto startPlace = [&](int nr) {
        if (s.course || !own.locate(keyField, nr))
            return -1;
        return FieldAsInt(own.fieldByName(sf("StartPlatz", s.stage)));
    };
    // Dereferences the find without a check: each number must be the Nr of a unit in `units`,
    // which holds for numbers that OrgReportOrder takes from the same list.
    const auto unitOf = [&units](int nr) -> const TStlOrg & {
        return *std::find_if(units.begin(), units.end(), [nr](const TStlOrg &u) { return u.Nr == nr; });
    };
    const std::vector<int> order = OrgReportOrder(units, startPlace);
    QList<int> written;
    doc.AddEmptyRow();
    // With no organised unit the report is a single message and the answered list is empty.
    if (order.empty()) {
        headerRow(doc, "*** keine Angaben zur Startlisten-Organisation gefunden");
        return written;
    }
    // `channel` is set before the record check below, so a skipped unit still counts for the
    // channel break, and `first` keeps the empty row from coming before the first row.
    int channel = -1;
    bool first = true;
    for (int nr : order) {
        const TStlOrg &u = unitOf(nr);
        if (!first && u.Startbox != channel)
            doc.AddEmptyRow();
        first = false;
        channel = u.Startbox;
        // A unit without a record in its table gets no row and is not answered; the locate also
        // puts `own` on the record read below for the course and start place.
        if (!own.locate(keyField, nr))
            continue;
        const int count = entries.Count(nr);
        QString row;
        doc.NewLineRow(1, row);
        QString course;
        // For courses the course column holds the unit's own long name and there is no start
        // place; for categories the course name comes from the stage's BahnNr field through the
        // Bahnen table.
        if (s.course) {
            course = u.Lang;
        } else {
            doc.SetLineCell(1, row, 1, 3, u.Lang);
            const int bahn = FieldAsInt(own.fieldByName(sf("BahnNr", s.stage)));
            // A course number of 0 or below, or one not found, leaves the course column empty.
            if (bahn > 0 && bahnen.locate(QStringLiteral("BahnNr"), bahn))
                course = bahnen.fieldByName(QStringLiteral("Bez")).asString();
            const int place = FieldAsInt(own.fieldByName(sf("StartPlatz", s.stage)));
            doc.SetLineCell(1, row, 1, 51, place > 0 ? QString::number(place) : QString());
        }
        doc.SetLineCell(1, row, 1, 27, course);
        doc.SetLineCell(1, row, 1, 66, u.Startbox > 0 ? QString::number(u.Startbox) : QString());
        doc.SetLineCell(1, row, 1, 4, startText(s, u.StartZ1));
        doc.SetLineCell(1, row, 2, 4, startText(s, OrgLastStart(u, count)));
        doc.SetLineCell(1, row, 1, 74, WKZeitToStr(u.StartInt, s.timeFormat));
        // A Vakant below 0 (never organised) is shown as 0.
        doc.SetLineCell(1, row, 1, 75, QString::number(std::max(0, u.Vakant)));
        doc.SetLineCell(1, row, 1, 60, QString::number(count));
        doc.SetLineCell(1, row, 1, 135, StartTypeText(u.StartTyp));
        // Numbers are appended in the same order as the rows, so index i of the answer matches the
        // i-th unit row.
        written << nr;
        doc.AddLineRow(1, row);
    }
    doc.AddEmptyRow();
    return written;
}

void BuildStlOrgCheckReport(const std::vector<TStlOrg> &units, const TOrgGrid &grid,
                            const TStlOrgReportSettings &s, TRptDocument &doc)
{
    unitSection(doc, units, s.course,
                s.course ? "Strecken mit unvollstaendigen Angaben" : "Kategorien mit unvollstaendigen Angaben",
                "+++ keine Fehler", [](const TStlOrg &u) { return !u.HasFirstStart(); });
    // A mass start here is start type 0 with interval 0.
    unitSection(doc, units, s.course, s.course ? "Strecken mit Massenstart" : "Kategorien mit Massenstart",
                "+++ keine gefunden", [](const TStlOrg &u) { return u.StartTyp == 0 && u.StartInt == 0; });
    doc.AddEmptyRow();
    headerRow(doc, "Ueberschneidung von Startzeiten");
    doc.AddEmptyRow();
    // Column titles of the overlap table, in line style 2 like its rows.
    QString titles;
    doc.NewLineRow(2, titles);
    doc.SetLineCell(2, titles, 1, 66, MLTranslate(QStringLiteral("Kanal")));
    doc.SetLineCell(2, titles, 1, 4, MLTranslate(QStringLiteral("StartZ")));
    doc.SetLineCell(2, titles, 1, 3, MLTranslate(s.course ? QStringLiteral("Strecken") : QStringLiteral("Kategorien")));
    doc.AddLineRow(2, titles);
    doc.AddEmptyRow();
    // Without any organised unit there is nothing to overlap, so only the message and two empty
    // rows are written.
    if (grid.IsOrgEmpty()) {
        headerRow(doc, "+++ keine Kategorien mit Startzeiten gefunden");
        doc.AddEmptyRow();
        doc.AddEmptyRow();
        return;
    }
    const std::vector<TOrgOverlap> overlaps = OrgOverlaps(grid);
    for (const TOrgOverlap &o : overlaps) {
        QString row;
        doc.NewLineRow(2, row);
        doc.SetLineCell(2, row, 1, 66, QString::number(o.channel));
        doc.SetLineCell(2, row, 1, 4, startText(s, o.time));
        doc.SetLineCell(2, row, 1, 3, o.names);
        doc.AddLineRow(2, row);
    }
    // No overlapping cell in the grid.
    if (overlaps.empty())
        headerRow(doc, "+++ keine Fehler");
    doc.AddEmptyRow();
    doc.AddEmptyRow();
}
