#pragma once

#include "platform/Table.h"

#include <QList>
#include <QString>

// The rules of courses ("Strecken"), their disciplines (BahnTeil) and their
// timing points (BahnPosten), without a screen: number proposals, limits,
// and the cascades that keep the three tables together. Every cascade runs
// in one transaction of the competition folder, so a failure leaves no
// course with half of its disciplines renumbered, deleted or copied; when
// the caller already holds a transaction, the cascade joins it.

inline constexpr int kCourseFinishPoint = 99;   // point and code number of a discipline's finish
inline constexpr int kMaxDisciplinesPerCourse = 10;
inline constexpr int kMaxPointsPerCourse = 50;
inline constexpr int kMaxPointsPerDiscipline = 20;

// The number proposed for a new timing point of a discipline whose point
// numbers are given (in any order): 99 for none; above the finish the next
// after the highest; else the one after the point before the highest (1 when
// the highest stands alone), never 99 itself.
int ProposePointNumber(QList<int> pointNumbers);
// The highest discipline number plus 1, 1 for a course without disciplines.
int ProposeDisciplineNumber(const QList<int> &disciplineNumbers);

// Refusal texts (German, for ShowError); empty when allowed.
QString DisciplineInsertProblem(int disciplinesInCourse);
QString PointInsertProblem(int pointsInCourse, int pointsInDiscipline);
QString DisciplineDeleteProblem(int disciplinesInCourse);
QString PointDeleteProblem(int pointsInDiscipline);

// The field of a category that names its course for the stage ("BahnNr1").
QString CategoryCourseField(int stage);

// ---- reading the competition folder ----
// The next free course number, at least 1.
int NextCourseNumber(const QString &folder);
QList<int> DisciplineNumbers(const QString &folder, int bahnNr);
// tbNr < 0: the points of every discipline of the course.
QList<int> PointNumbers(const QString &folder, int bahnNr, int tbNr = -1);
// True when some category (the reserve category included) runs the course
// in the stage; stage 0: in any stage.
bool CourseUsedByCategory(const QString &folder, int bahnNr, int stage = 0);
// True when some category other than the reserve has no course yet.
bool CategoryWithoutCourse(const QString &folder, int stage);

// ---- the records of the course window: new values and checks ----
// A check shows its refusal through the message service and answers the
// field to focus; empty: store the record. Checks never write.
void FillNewCourse(Table &bahnen, int bahnNr);
// Number and name entered, the number free; a course that a category runs
// (in any stage) keeps its number: "Strecke wird noch verwendet".
// earlierNr: the number the course had when its edit began, -1 for a new one.
QString CheckCourseRecord(Table &bahnen, int earlierNr);
void FillNewDiscipline(Table &teil, int bahnNr, int tbNr);
// Number and name entered, the number free in the course.
QString CheckDisciplineRecord(Table &teil);
void FillNewPoint(Table &posten, int bahnNr, int tbNr, int pNr);
// Code, number and name entered, the number free in the discipline.
QString CheckPointRecord(Table &posten);

// ---- cascades ----
// Discipline 1 with its finish point, for a course just created.
void AddCourseDetails(const QString &folder, int bahnNr);
// The finish point 99/99 of a discipline just created.
void AddFinishPoint(const QString &folder, int bahnNr, int tbNr);
// Gives every discipline and point of course oldNr the number newNr (a
// course that a category runs is not renumbered: CheckCourseRecord).
void RenumberCourseDetails(const QString &folder, int oldNr, int newNr);
// Gives every point of (course, oldTb) the discipline number newTb.
void RenumberDisciplinePoints(const QString &folder, int bahnNr, int oldTb, int newTb);
// Deletes every discipline and point of the course (tbNr < 0) or the points of one discipline.
void DeleteCourseDetails(const QString &folder, int bahnNr);
void DeleteDisciplinePoints(const QString &folder, int bahnNr, int tbNr);
// Deletes the course with its disciplines and points.
void DeleteCourse(const QString &folder, int bahnNr);
// A new course (next free number, name "Strecke n", no start organisation)
// with copies of the disciplines and points of the given one; its number.
int DuplicateCourse(const QString &folder, int bahnNr);
// A new course with its discipline 1 and finish point; its number.
int CreateCourse(const QString &folder);

// Moves the course table to the course with the number, or to the next
// higher one in the table's order (0 and less: the first course).
void MoveToCourse(Table &bahnen, int bahnNr);
// The name of the course, "???" when there is none with the number.
QString CourseNameOf(Table &bahnen, int bahnNr);
// Gives the categories (by bookmark) the course; -1 takes it away. One transaction.
void AssignCourseToCategories(Table &kat, const QList<Bookmark> &categories, const QString &courseField, int bahnNr);
