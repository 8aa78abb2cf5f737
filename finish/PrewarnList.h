#pragma once

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

// The live list of the pre-warning window ("Ankündigung"), without a screen:
// everybody timed at a point with the chosen code within the last minutes
// (the watch time), ordered by the time at the point, so the speaker can
// announce them before they reach the finish. A pass takes the TeilnZeit
// records that hold the code (read by TPrewarnReader) and the time of day,
// drops rows older than the watch time, updates corrected times and adds new
// arrivals highlighted. The window shows the rows and runs a pass on its
// timer; tests run the pass on plain rows.

struct TPrewarnRow
{
    int IdNr = 0;
    int KatNr = -1;
    int StartNr = -1;
    QString Name, Vorname;
    int ClubNr = -1;
    bool Sel = false;            // the user's mark: the row is hidden
    TWKZeit SIZeit = WKZeitNone; // from the start to the point
    TWKZeit SIZiel = WKZeitNone; // competition time at the point
    int PNr = -1;
    int TbNr = -1;
    std::array<QString, 3> Text;
    std::array<int, 3> Num{-1, -1, -1};
    int SelTime = -1; // -1 none, 0 new or changed
    QString Bez;      // name of the timing point
};

// A participant as the list needs it.
struct TPrewarnTeiln
{
    int IdNr = 0;
    int KatNr = -1;
    int StartNr = -1;
    QString Name, Vorname;
    int ClubNr = -1;
    std::array<QString, 3> Text;
    std::array<int, 3> Num{-1, -1, -1};
    TWKZeit Start = WKZeitNone;
    int CourseNr = -1; // the category's course; -1 when the category or course is unknown
};

// A course: its controls in course order and the names of its points.
struct TPrewarnCourse
{
    TBahnZeitList Controls;
    QHash<qint64, QString> Bez; // by part * 65536 + position
    QString bezAt(int tbNr, int pNr) const { return Bez.value(qint64(tbNr) * 65536 + pNr); }
};

// A time at a control of the participant's course with the code.
struct TPrewarnArrival
{
    int TbNr = -1;
    int PNr = -1;
    TWKZeit At = WKZeitNone;
};

// A TeilnZeit record that holds the code before its first unset code field,
// and the times at the code that its punches give on the participant's
// course (the course's last such control first), worked out when the record
// or its participant was read.
struct TPrewarnRecord
{
    int TeilnIdNr = 0;
    std::vector<TTeilnZeit> Punches;
    std::vector<TPrewarnArrival> Arrivals;
    // The latest of the arrivals, so that a pass passes over a record whose
    // arrivals are all before its watch time; WKZeitNone when not worked out.
    TWKZeit Latest = WKZeitNone;
};

struct TPrewarnSource
{
    std::map<int, TPrewarnRecord> Records; // by participant
    QHash<int, TPrewarnTeiln> Teiln;
    QHash<int, TPrewarnCourse> Courses;
};

// The times at the controls with the code of the course that the punches give
// (none without a course), the course's last such control first.
std::vector<TPrewarnArrival> PrewarnArrivals(const std::vector<TTeilnZeit> &punches, const TPrewarnCourse *course,
                                             int control);

// The pass: rows older than now - watchTime minutes go; each recorded time
// at a course control with the code, from that moment on, updates its row
// (participant, part, position) when it differs or adds one; both are
// highlighted unless `highlight` is false. The rows end ordered by the time
// at the point. The source is the one read for `control`. No event is
// processed inside.
void PrewarnPass(std::vector<TPrewarnRow> &rows, const TPrewarnSource &source, int control, TWKZeit now,
                 int watchTime, bool highlight);

// Whether the list shows the row: not marked, with a time.
bool PrewarnRowShown(const TPrewarnRow &row);

// The timing-point choice: one entry per code number of all courses, "code
// name", a further name of the same code joined by "; " unless the entry's
// text already contains it; sorted as texts.
struct TPrewarnPoint
{
    int CodeNr = -1;
    QString Text;
    bool operator==(const TPrewarnPoint &) const = default;
};
struct TCoursePointName
{
    int CodeNr = -1;
    QString Bez;
};
QList<TPrewarnPoint> PrewarnPoints(const QList<TCoursePointName> &points);
// The same from every BahnPosten record of the competition, in table order.
QList<TPrewarnPoint> PrewarnPoints(const QString &folder);

// Reads what a pre-warning pass needs: the TeilnZeit records holding the
// code (each record read only up to its first unset code field unless it
// holds the code), their participants, the start organisation and the
// courses (kept until Forget or until the change log tells that a course or
// a control was written). One short read transaction; a read when the
// database has not changed since the last one answers false and leaves the
// source as it is. The source read last is kept up to date: a later read
// takes from the change log which participants and TeilnZeit records were
// written or deleted since and reads those alone; the whole source is read
// again for another control, another source, after Forget, after a change
// of the categories, courses or controls, or when the change log cannot
// tell.
class TPrewarnReader
{
public:
    TPrewarnReader(const QString &folder, int stage);
    ~TPrewarnReader();

    bool Read(int control, TPrewarnSource &source);
    void Forget();
    // The caller asks itself whether the tables changed (on a server from
    // another thread, ChangeLook on TLiveTables::names()) and says so by
    // Changed(): Read then asks the database nothing when nothing was said,
    // and reads again once it was, for another choice or after Forget; a
    // change said stays due until a Read is done.
    void FollowChangesTold();
    void Changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
