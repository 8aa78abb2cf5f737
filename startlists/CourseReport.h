#pragma once

#include <QList>
#include <QString>

class TRptDocument;

// The report of the course window ("Strecken") as report rows, without a
// screen: per chosen course its number and name (line 1), the categories
// that run it in the stage, spread over the layout's category columns
// (line 2), and each discipline with its length and climb (line 3) followed
// by its timing points over the point columns (line 4); at the end the
// number of courses chosen out of all. The document's layout names the cells
// (field ids); the course window hands in its choice and keeps the returned
// course numbers as its report rows.
QList<int> BuildCourseReport(const QString &folder, const QList<int> &courses, int stage, TRptDocument &doc);
