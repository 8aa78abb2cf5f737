/*
 * Builds the course report in a TRptDocument from the Bahnen, BahnTeil, BahnPosten and Kat tables
 * of the given folder. For each requested course number found in Bahnen, it writes a header line,
 * then the categories whose course field for the stage holds that number, then one block per
 * discipline: a line with length and climb, followed by the discipline's points. Categories are
 * read once up front, while disciplines and points are read again through filters for each course.
 * The returned list holds only the course numbers actually written, and a closing line shows the
 * requested count over all courses in the table.
 */
#include "startlists/CourseReport.h"

#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "startlists/CourseRules.h"

#include <algorithm>

namespace {

// The categories of the course over the category columns, as many rows as needed.
void categoryRows(TRptDocument &doc, const BatchRows &kat, int bahnNr, int columns)
{
    // With no visible category column, no category rows are written at all.
    if (columns <= 0)
        return;
    QString row;
    int used = 0;
    for (int i = 0; i < kat.size(); ++i) {
        // Column 0 is the stage's course field; categories with no course or a different course
        // are skipped.
        if (kat.isNull(i, 0) || kat.integer(i, 0) != bahnNr)
            continue;
        // With 3 columns and 5 matching categories, one full row of 3 is added inside the loop and
        // the remaining row of 2 is added after it.
        if (used == 0)
            doc.NewLineRow(2, row);
        doc.SetLineCell(2, row, ++used, 3, kat.text(i, 1));
        if (used == columns) {
            doc.AddLineRow(2, row);
            used = 0;
        }
    }
    if (used > 0)
        doc.AddLineRow(2, row);
}

QString lengthText(const BatchRows &parts, int p)
{
    // One decimal place, so 7 km prints as 7.0; climb is appended after two spaces only when it is
    // set and above 0.
    QString length = QString::number(parts.real(p, 2), 'f', 1) + QLatin1Char(' ')
                   + MLTranslate(QStringLiteral("km_Kilometer"));
    if (!parts.isNull(p, 3) && parts.integer(p, 3) > 0)
        length += QStringLiteral("  ") + QString::number(parts.integer(p, 3)) + QLatin1Char(' ')
                + MLTranslate(QStringLiteral("Hm_Climbmeter"));
    return length;
}

// One discipline: its line, then its points over the point columns; a
// layout without a point column still gets one row per discipline.
void disciplineRows(TRptDocument &doc, const BatchRows &parts, int p, const BatchRows &points, int pointColumns)
{
    doc.AddKeepTogether(int(points.size()) + 1);
    QString row;
    doc.NewLineRow(3, row);
    doc.SetLineCell(3, row, 1, 61, QString::number(parts.integer(p, 0)));
    doc.SetLineCell(3, row, 1, 0, parts.text(p, 1));
    doc.SetLineCell(3, row, 1, 68, lengthText(parts, p));
    doc.AddLineRow(3, row);
    // At least one cell per row keeps the loop advancing, and the do-while gives a discipline
    // without points one empty point row; for example, 5 points over 2 columns give rows of 2, 2
    // and 1.
    const int perRow = std::max(pointColumns, 1);
    int i = 0;
    do {
        doc.NewLineRow(4, row);
        for (int c = 1; c <= perRow && i < points.size(); ++c, ++i) {
            doc.SetLineCell(4, row, c, 138, points.isNull(i, 0) ? QString() : QString::number(points.integer(i, 0)));
            doc.SetLineCell(4, row, c, 139, points.text(i, 1));
        }
        doc.AddLineRow(4, row);
    } while (i < points.size());
}

} // namespace

QList<int> BuildCourseReport(const QString &folder, const QList<int> &courses, int stage, TRptDocument &doc)
{
    Table bahnen(folder, QStringLiteral("Bahnen")), teil(folder, QStringLiteral("BahnTeil")),
        posten(folder, QStringLiteral("BahnPosten")), kat(folder, QStringLiteral("Kat"));
    // These indexes set the order: disciplines by TbNr, points by PNr.
    teil.setIndexName(QStringLiteral("TbNr"));
    posten.setIndexName(QStringLiteral("PNr"));
    for (Table *t : {&bahnen, &teil, &posten, &kat})
        OpenTable(*t);
    // Read once for all courses; categoryRows uses column 0 as the course and column 1 as the
    // name.
    const BatchRows katRows = kat.readBatch({CategoryCourseField(stage), QStringLiteral("KatLang")});
    const int katColumns = doc.CountVisibleColumns(2, 3);
    const int pointColumns = doc.CountVisibleColumns(4, 139);
    QList<int> written;
    doc.AddEmptyRow();
    for (int bahnNr : courses) {
        // A number not found in Bahnen is skipped and left out of the returned list, but it still
        // counts in the total line.
        if (!bahnen.locate(QStringLiteral("BahnNr"), bahnNr))
            continue;
        teil.setFilter({{QStringLiteral("BahnNr"), bahnNr}});
        teil.refresh();
        // Keeps the header, the category rows and the discipline lines together, estimated as the
        // number of disciplines plus 3.
        doc.AddKeepTogether(teil.recordCount() + 3);
        QString line;
        doc.NewLineRow(1, line);
        // A course number of zero or below prints an empty number cell.
        doc.SetLineCell(1, line, 1, 10, bahnNr > 0 ? QString::number(bahnNr) : QString());
        doc.SetLineCell(1, line, 1, 27, bahnen.fieldByName(QStringLiteral("Bez")).asString());
        doc.AddLineRow(1, line);
        written << bahnNr;
        categoryRows(doc, katRows, bahnNr, katColumns);
        const BatchRows parts = teil.readBatch(
            {QStringLiteral("TbNr"), QStringLiteral("Bez"), QStringLiteral("BahnKm"), QStringLiteral("BahnHm")});
        for (int p = 0; p < parts.size(); ++p) {
            // Points are filtered by both course and discipline, so each discipline lists only its
            // own points.
            posten.setFilter({{QStringLiteral("BahnNr"), bahnNr}, {QStringLiteral("TbNr"), parts.integer(p, 0)}});
            posten.refresh();
            disciplineRows(doc, parts, p, posten.readBatch({QStringLiteral("CodeNr"), QStringLiteral("Bez")}),
                           pointColumns);
        }
        doc.AddEmptyRow();
    }
    doc.AddEmptyRow();
    // For example, 3 requested courses out of 10 in the table print 3/10, even if one of the 3 was
    // not found.
    doc.AddTextRow(MLTranslate(QStringLiteral("Anzahl Strecken gesamt:")) + QStringLiteral("  ")
                       + QString::number(courses.size()) + QLatin1Char('/') + QString::number(bahnen.recordCount()),
                   false);
    doc.AddEmptyRow();
    return written;
}
