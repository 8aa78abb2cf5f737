/*
 * Implements the course rules against the competition folder's tables Bahnen, BahnTeil, BahnPosten
 * and Kat. The proposal and limit functions work only on the numbers and counts the caller passes
 * in. The Fill and Check functions work on a record that the course window is editing. The
 * cascades open their own cursors on the folder, filter them to one course or discipline, and
 * rewrite or delete what matches inside a Transaction that is committed at the end. Disciplines
 * are tied to their course only by BahnNr, and points to their discipline by TbNr, so every
 * renumbering or deletion of a parent is carried down to its details here.
 */
#include "startlists/CourseRules.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "entries/RecordChecks.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <algorithm>

namespace {

// The category number that CategoryWithoutCourse leaves out of its check.
constexpr int kReserveCategory = 11000;

// Wraps MLTranslate for UTF-8 literals, which may hold umlauts.
QString T(const char *text) { return MLTranslate(QString::fromUtf8(text)); }

// A cursor on one competition table, filtered to one course (and discipline).
void OpenFiltered(Table &t, const QString &folder, const QString &table, int bahnNr, int tbNr = -1)
{
    // A tbNr below 0 leaves the discipline out of the filter, so the view covers the whole course;
    // the refresh at the end makes the cursor read the filtered rows.
    t.setDatabaseName(folder);
    t.setTableName(table);
    OpenTable(t);
    QList<FilterCondition> filter{{QStringLiteral("BahnNr"), bahnNr}};
    if (tbNr >= 0)
        filter << FilterCondition{QStringLiteral("TbNr"), tbNr};
    t.setFilter(filter);
    t.refresh();
}

// Reads one integer field of every row the cursor sees, in view order. A null becomes -1, so the
// list keeps one entry per row and its size serves as a record count for the limit checks.
QList<int> Numbers(Table &t, const QString &field)
{
    QList<int> result;
    const BatchRows rows = t.readBatch({field});
    for (int i = 0; i < rows.size(); ++i)
        result << (rows.isNull(i, 0) ? -1 : int(rows.integer(i, 0)));
    return result;
}

// Sets one field of every record in the filtered view; each record leaves
// the view when it is posted, so the first remaining one is taken each time.
void MoveAll(Table &t, const QList<std::pair<QString, int>> &values)
{
    for (t.refresh(); !t.isEmpty(); t.refresh()) {
        t.first();
        t.edit();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    }
}

void DeleteAll(Table &t)
{
    // Taking the first record each time, with a refresh before every test, empties the filtered
    // view whatever its order.
    for (t.refresh(); !t.isEmpty(); t.refresh()) {
        t.first();
        t.deleteRecord();
    }
}

// Appends a discipline's finish: point number and code number are both kCourseFinishPoint (99) and
// the name is the translated "Ziel", on top of the InitBahnPostenRecord defaults. The caller
// supplies the open cursor; no transaction is opened here.
void AppendFinish(Table &posten, int bahnNr, int tbNr)
{
    posten.append();
    WKDaten().InitBahnPostenRecord(posten);
    posten.setValue(QStringLiteral("BahnNr"), bahnNr);
    posten.setValue(QStringLiteral("TbNr"), tbNr);
    posten.setValue(QStringLiteral("PNr"), kCourseFinishPoint);
    posten.setValue(QStringLiteral("CodeNr"), kCourseFinishPoint);
    posten.setValue(QStringLiteral("Bez"), T("Ziel"));
    posten.post();
}

// Appends the Bahnen record for a new course through its own unfiltered cursor; course 4, for
// example, is named with the translated "Strecke_PX" followed by " 4".
void AppendCourse(const QString &folder, int bahnNr)
{
    Table bahnen(folder, QStringLiteral("Bahnen"));
    OpenTable(bahnen);
    bahnen.append();
    WKDaten().InitBahnenRecord(bahnen);
    bahnen.setValue(QStringLiteral("BahnNr"), bahnNr);
    bahnen.setValue(QStringLiteral("Bez"), T("Strecke_PX") + QLatin1Char(' ') + QString::number(bahnNr));
    bahnen.post();
}

} // namespace

// Works on its own sorted copy, so the order given does not matter; only the highest number and
// the one below it decide the result.
int ProposePointNumber(QList<int> pointNumbers)
{
    if (pointNumbers.isEmpty())
        return kCourseFinishPoint;
    std::sort(pointNumbers.begin(), pointNumbers.end());
    const int highest = pointNumbers.last();
    if (highest > kCourseFinishPoint)
        return highest + 1;
    // Examples: {1, 2, 99} has its highest number at the finish, so the one before it, 2, plus 1
    // gives 3. {99} alone gives 1. {1, 98, 99} would give 99, which is moved to 100. {3, 99, 120}
    // gives 121 because the highest number lies above the finish.
    const int proposal = pointNumbers.size() == 1 ? 1 : pointNumbers[pointNumbers.size() - 2] + 1;
    return proposal == kCourseFinishPoint ? kCourseFinishPoint + 1 : proposal;
}

// Takes the maximum plus one and returns at least 1: {2, 5} gives 6, and {-1} gives 0, which is
// raised to 1.
int ProposeDisciplineNumber(const QList<int> &disciplineNumbers)
{
    if (disciplineNumbers.isEmpty())
        return 1;
    return std::max(*std::max_element(disciplineNumbers.begin(), disciplineNumbers.end()) + 1, 1);
}

// The limit counts as reached, not only exceeded: a course that already has 10 disciplines refuses
// the eleventh.
QString DisciplineInsertProblem(int disciplinesInCourse)
{
    if (disciplinesInCourse >= kMaxDisciplinesPerCourse)
        return T("Es sind max. 10 Disziplinen erlaubt.");
    return {};
}

// The course-wide limit is tested first, so a course with 50 points reports that text even when
// the discipline is full too; a discipline with 20 points refuses the 21st.
QString PointInsertProblem(int pointsInCourse, int pointsInDiscipline)
{
    if (pointsInCourse >= kMaxPointsPerCourse)
        return T("Es sind max. 50 Zeitnahmepunkte für die gesamte Strecke erlaubt.");
    if (pointsInDiscipline >= kMaxPointsPerDiscipline)
        return T("Es sind max. 20 Zeitnahmepunkte pro Disziplin erlaubt.");
    return {};
}

// At 1 or fewer, deleting would leave the course without a discipline.
QString DisciplineDeleteProblem(int disciplinesInCourse)
{
    if (disciplinesInCourse <= 1)
        return T("Es muss mindestens 1 Disziplin definiert werden.");
    return {};
}

// At 1 or fewer, deleting would leave the discipline without a timing point.
QString PointDeleteProblem(int pointsInDiscipline)
{
    if (pointsInDiscipline <= 1)
        return T("Es muss mindestens 1 Zeitnahmepunkt pro Disziplin definiert werden.");
    return {};
}

// Stage 0 or a negative stage maps to stage 1: stages 0 and 1 both give "BahnNr1", and stage 3
// gives "BahnNr3".
QString CategoryCourseField(int stage)
{
    return QStringLiteral("BahnNr") + QString::number(std::max(stage, 1));
}

// Asks NextFreeNumber on Bahnen with 1 as its last argument; no transaction is opened, so a caller
// that appends with the number does so in its own transaction.
int NextCourseNumber(const QString &folder)
{
    Table bahnen(folder, QStringLiteral("Bahnen"));
    return NextFreeNumber(bahnen, QString(), 1);
}

// Filtered to the course only; the size of the list is the discipline count used by the insert and
// delete limits.
QList<int> DisciplineNumbers(const QString &folder, int bahnNr)
{
    Table t;
    OpenFiltered(t, folder, QStringLiteral("BahnTeil"), bahnNr);
    return Numbers(t, QStringLiteral("TbNr"));
}

// With tbNr -1 OpenFiltered drops the discipline condition and the list spans the whole course;
// that is how the course-wide point limit is counted.
QList<int> PointNumbers(const QString &folder, int bahnNr, int tbNr)
{
    Table t;
    OpenFiltered(t, folder, QStringLiteral("BahnPosten"), bahnNr, tbNr);
    return Numbers(t, QStringLiteral("PNr"));
}

// Uses locate on an unfiltered Kat cursor, so the reserve category counts too. Stage 0 tries
// BahnNr1 up to the stage-MaxStages field and stops at the first match: a course run only in stage
// 2 is found by stages 0 and 2 but not by stage 1.
bool CourseUsedByCategory(const QString &folder, int bahnNr, int stage)
{
    Table kat(folder, QStringLiteral("Kat"));
    OpenTable(kat);
    if (stage > 0)
        return kat.locate(CategoryCourseField(stage), bahnNr);
    for (int s = 1; s <= TPXWKCfg::MaxStages; ++s)
        if (kat.locate(CategoryCourseField(s), bahnNr))
            return true;
    return false;
}

// Sets only the defaults of a record the caller has already appended.
void FillNewCourse(Table &bahnen, int bahnNr)
{
    WKDaten().InitBahnenRecord(bahnen);
    bahnen.setValue(QStringLiteral("BahnNr"), bahnNr);
    bahnen.setValue(QStringLiteral("Bez"), T("Strecke_PX") + QLatin1Char(' ') + QString::number(bahnNr));
}

// Returns what Refuse or RefuseIncomplete answer, which the form uses as the field to focus; an
// empty result accepts. Required fields are checked first, then that no other record has the
// number. Kat is searched in every stage only when an existing course (earlierNr 0 or more)
// changes its number, so a new course or an unchanged number never reaches the category lookup.
QString CheckCourseRecord(Table &bahnen, int earlierNr)
{
    for (const char *name : {"BahnNr", "Bez"})
        if (FieldMissing(bahnen.fieldByName(QLatin1String(name))))
            return RefuseIncomplete(bahnen.fieldByName(QLatin1String(name)));
    const int nr = FieldAsInt(bahnen.fieldByName(QStringLiteral("BahnNr")));
    if (OtherRecordMatches(bahnen, {{QStringLiteral("BahnNr"), nr}}))
        return Refuse(T("Strecken-Nr. schon vorhanden"), QStringLiteral("BahnNr"));
    // The categories and the finish journal name the course by its number.
    if (earlierNr >= 0 && nr != earlierNr && CourseUsedByCategory(bahnen.databaseName(), earlierNr))
        return Refuse(QStringLiteral("Strecke wird noch verwendet"), QStringLiteral("BahnNr"));
    return {};
}

// Only defaults for a record the caller has appended; the name is the translated "Disziplin" plus
// the number.
void FillNewDiscipline(Table &teil, int bahnNr, int tbNr)
{
    WKDaten().InitBahnTeilRecord(teil);
    teil.setValue(QStringLiteral("BahnNr"), bahnNr);
    teil.setValue(QStringLiteral("TbNr"), tbNr);
    teil.setValue(QStringLiteral("Bez"), T("Disziplin") + QLatin1Char(' ') + QString::number(tbNr));
}

// Uniqueness holds per course: the same TbNr may appear in other courses, but not twice under one
// BahnNr.
QString CheckDisciplineRecord(Table &teil)
{
    for (const char *name : {"TbNr", "Bez"})
        if (FieldMissing(teil.fieldByName(QLatin1String(name))))
            return RefuseIncomplete(teil.fieldByName(QLatin1String(name)));
    if (OtherRecordMatches(teil, {{QStringLiteral("BahnNr"), teil.value(QStringLiteral("BahnNr"))},
                                  {QStringLiteral("TbNr"), teil.value(QStringLiteral("TbNr"))}}))
        return Refuse(T("Nummer der Disziplin wird bereits benutzt"), QStringLiteral("TbNr"));
    return {};
}

void FillNewPoint(Table &posten, int bahnNr, int tbNr, int pNr)
{
    WKDaten().InitBahnPostenRecord(posten);
    posten.setValue(QStringLiteral("BahnNr"), bahnNr);
    posten.setValue(QStringLiteral("TbNr"), tbNr);
    posten.setValue(QStringLiteral("PNr"), pNr);
    posten.setValue(QStringLiteral("Bez"), T("Zeit") + QLatin1Char(' ') + QString::number(pNr));
}

// A point number must be unique within its course and discipline; CodeNr must be filled but may
// repeat.
QString CheckPointRecord(Table &posten)
{
    for (const char *name : {"CodeNr", "PNr", "Bez"})
        if (FieldMissing(posten.fieldByName(QLatin1String(name))))
            return RefuseIncomplete(posten.fieldByName(QLatin1String(name)));
    if (OtherRecordMatches(posten, {{QStringLiteral("BahnNr"), posten.value(QStringLiteral("BahnNr"))},
                                    {QStringLiteral("TbNr"), posten.value(QStringLiteral("TbNr"))},
                                    {QStringLiteral("PNr"), posten.value(QStringLiteral("PNr"))}}))
        return Refuse(T("Nummer des Punktes wird bereits benutzt"), QStringLiteral("PNr"));
    return {};
}

// Reads KatNr and the stage's course field of every category in one batch. A null or non-positive
// course counts as none, so -1 from AssignCourseToCategories also counts as unassigned.
bool CategoryWithoutCourse(const QString &folder, int stage)
{
    Table kat(folder, QStringLiteral("Kat"));
    OpenTable(kat);
    const BatchRows rows = kat.readBatch({QStringLiteral("KatNr"), CategoryCourseField(stage)});
    for (int i = 0; i < rows.size(); ++i)
        if (rows.integer(i, 0) != kReserveCategory && (rows.isNull(i, 1) || rows.integer(i, 1) <= 0))
            return true;
    return false;
}

// Creates discipline 1, named "Disziplin 1", with its finish point 99/99: the minimum that the
// delete limits keep.
void AddCourseDetails(const QString &folder, int bahnNr)
{
    Transaction tx(folder);
    Table teil(folder, QStringLiteral("BahnTeil"));
    OpenTable(teil);
    teil.append();
    WKDaten().InitBahnTeilRecord(teil);
    teil.setValue(QStringLiteral("BahnNr"), bahnNr);
    teil.setValue(QStringLiteral("TbNr"), 1);
    teil.setValue(QStringLiteral("Bez"), T("Disziplin") + QStringLiteral(" 1"));
    teil.post();
    Table posten(folder, QStringLiteral("BahnPosten"));
    OpenTable(posten);
    AppendFinish(posten, bahnNr, 1);
    tx.commit();
}

// Opens no transaction; the discipline's post cascade, which calls it, runs in that record's own
// transaction.
void AddFinishPoint(const QString &folder, int bahnNr, int tbNr)
{
    Table posten(folder, QStringLiteral("BahnPosten"));
    OpenTable(posten);
    AppendFinish(posten, bahnNr, tbNr);
}

// Equal numbers return before any transaction is opened. Disciplines are moved before points; both
// cursors filter on the old number, so each record leaves its view as soon as it is posted with
// newNr.
void RenumberCourseDetails(const QString &folder, int oldNr, int newNr)
{
    if (oldNr == newNr)
        return;
    Transaction tx(folder);
    Table teil, posten;
    OpenFiltered(teil, folder, QStringLiteral("BahnTeil"), oldNr);
    MoveAll(teil, {{QStringLiteral("BahnNr"), newNr}});
    OpenFiltered(posten, folder, QStringLiteral("BahnPosten"), oldNr);
    MoveAll(posten, {{QStringLiteral("BahnNr"), newNr}});
    tx.commit();
}

// BahnNr is set to its own value; only the new TbNr moves each record out of the (course, oldTb)
// view.
void RenumberDisciplinePoints(const QString &folder, int bahnNr, int oldTb, int newTb)
{
    if (oldTb == newTb)
        return;
    Transaction tx(folder);
    Table posten;
    OpenFiltered(posten, folder, QStringLiteral("BahnPosten"), bahnNr, oldTb);
    MoveAll(posten, {{QStringLiteral("BahnNr"), bahnNr}, {QStringLiteral("TbNr"), newTb}});
    tx.commit();
}

// Points are matched by BahnNr alone, so the points of every discipline go at once.
void DeleteCourseDetails(const QString &folder, int bahnNr)
{
    Transaction tx(folder);
    Table teil, posten;
    OpenFiltered(teil, folder, QStringLiteral("BahnTeil"), bahnNr);
    DeleteAll(teil);
    OpenFiltered(posten, folder, QStringLiteral("BahnPosten"), bahnNr);
    DeleteAll(posten);
    tx.commit();
}

void DeleteDisciplinePoints(const QString &folder, int bahnNr, int tbNr)
{
    Transaction tx(folder);
    Table posten;
    OpenFiltered(posten, folder, QStringLiteral("BahnPosten"), bahnNr, tbNr);
    DeleteAll(posten);
    tx.commit();
}

// Deletes the details first, then the Bahnen record if locate finds it; a course number without a
// record still loses any details filed under it.
void DeleteCourse(const QString &folder, int bahnNr)
{
    Transaction tx(folder);
    DeleteCourseDetails(folder, bahnNr);
    Table bahnen(folder, QStringLiteral("Bahnen"));
    OpenTable(bahnen);
    if (bahnen.locate(QStringLiteral("BahnNr"), bahnNr))
        bahnen.deleteRecord();
    tx.commit();
}

// The new number is taken and its Bahnen record appended before copying. Each source table is read
// into a batch through a cursor filtered on the old course. The copies are appended through a
// second, unfiltered cursor with BahnNr set to newNr; fields not copied keep the Init defaults,
// and null climbs or codes are written as -1.
int DuplicateCourse(const QString &folder, int bahnNr)
{
    Transaction tx(folder);
    const int newNr = NextCourseNumber(folder);
    AppendCourse(folder, newNr);

    Table teil;
    OpenFiltered(teil, folder, QStringLiteral("BahnTeil"), bahnNr);
    const QStringList teilFields{QStringLiteral("TbNr"), QStringLiteral("Bez"), QStringLiteral("BahnKm"),
                                 QStringLiteral("BahnHm")};
    const BatchRows parts = teil.readBatch(teilFields);
    Table teilOut(folder, QStringLiteral("BahnTeil"));
    OpenTable(teilOut);
    for (int i = 0; i < parts.size(); ++i) {
        teilOut.append();
        WKDaten().InitBahnTeilRecord(teilOut);
        teilOut.setValue(QStringLiteral("BahnNr"), newNr);
        teilOut.setValue(QStringLiteral("TbNr"), int(parts.integer(i, 0)));
        teilOut.setValue(QStringLiteral("Bez"), parts.text(i, 1));
        teilOut.setValue(QStringLiteral("BahnKm"), parts.real(i, 2));
        teilOut.setValue(QStringLiteral("BahnHm"), parts.isNull(i, 3) ? -1 : int(parts.integer(i, 3)));
        teilOut.post();
    }

    Table posten;
    OpenFiltered(posten, folder, QStringLiteral("BahnPosten"), bahnNr);
    const BatchRows points = posten.readBatch(
        {QStringLiteral("TbNr"), QStringLiteral("PNr"), QStringLiteral("CodeNr"), QStringLiteral("Bez")});
    Table postenOut(folder, QStringLiteral("BahnPosten"));
    OpenTable(postenOut);
    for (int i = 0; i < points.size(); ++i) {
        postenOut.append();
        WKDaten().InitBahnPostenRecord(postenOut);
        postenOut.setValue(QStringLiteral("BahnNr"), newNr);
        postenOut.setValue(QStringLiteral("TbNr"), int(points.integer(i, 0)));
        postenOut.setValue(QStringLiteral("PNr"), int(points.integer(i, 1)));
        postenOut.setValue(QStringLiteral("CodeNr"), points.isNull(i, 2) ? -1 : int(points.integer(i, 2)));
        postenOut.setValue(QStringLiteral("Bez"), points.text(i, 3));
        postenOut.post();
    }
    tx.commit();
    return newNr;
}

// Number first, then the course record, then discipline 1 with its finish; the transaction of
// AddCourseDetails lies inside this one.
int CreateCourse(const QString &folder)
{
    Transaction tx(folder);
    const int nr = NextCourseNumber(folder);
    AppendCourse(folder, nr);
    AddCourseDetails(folder, nr);
    tx.commit();
    return nr;
}

// The Enable guard turns the controls back on at every exit, including when findNearest throws. A
// negative number is searched as 0, which lands on the first course.
void MoveToCourse(Table &bahnen, int bahnNr)
{
    bahnen.disableControls();
    struct Enable
    {
        Table &t;
        ~Enable() { t.enableControls(); }
    } enable{bahnen};
    bahnen.findNearest({std::max(bahnNr, 0)});
}

QString CourseNameOf(Table &bahnen, int bahnNr)
{
    if (bahnen.active() && bahnen.locate(QStringLiteral("BahnNr"), bahnNr))
        return bahnen.fieldByName(QStringLiteral("Bez")).asString();
    return QStringLiteral("???");
}

// Bookmarks that no longer lead to a record are skipped; all edits are committed together at the
// end.
void AssignCourseToCategories(Table &kat, const QList<Bookmark> &categories, const QString &courseField, int bahnNr)
{
    Transaction tx(kat);
    for (Bookmark b : categories) {
        if (!kat.gotoBookmark(b))
            continue;   // deleted meanwhile at another workstation
        kat.edit();
        kat.setValue(courseField, bahnNr);
        kat.post();
    }
    tx.commit();
}
