#pragma once

#include <QList>
#include <QString>

class Table;

// What the windows look up about a course: its name, its length and climb,
// and the participants that run it.

// IdNr of every participant of the categories that run the course Bahnen is on.
void CollectTeilnOfCourse(Table &bahnen, Table &kat, Table &teiln, QList<qint32> &list, int stage);

QString CourseNameByNr(int courseNr, Table &bahnen);
void SumCourseLength(int courseNr, Table &bahnTeil, int &climb, double &length);
