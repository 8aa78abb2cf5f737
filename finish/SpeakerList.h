#pragma once

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"
#include "finish/SpeakerControls.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// The live list of the speaker window ("Sprecher-Unterstützung"), without a
// screen: one row per participant of the chosen category with start,
// finish, running time, place and gap, and the times, places and gaps at up
// to five chosen timing points. A pass takes what the tables say now (one
// category's participants with their punches, read by TSpeakerReader) and
// the time of day, and brings the rows up to date, marking what changed. The
// window shows the rows and runs a pass on its timer; tests run the pass on
// plain rows.

// Highlight of a row: none; the finish, status or start changed (or the user
// marked the row); k + 4: a new time at chosen point k (1 to 5).
constexpr int SelTimeNone = -1;
constexpr int SelTimeChanged = 0;

struct TSpeakerRow
{
    int IdNr = 0;
    int KatNr = -1;
    int StartNr = -1;
    QString Name, Vorname;
    int ClubNr = -1;
    TWKZeit Start = WKZeitNone;
    TWKZeit Ziel = WKZeitNone;
    int ncKen = 0;
    bool AK = false;           // out of competition: shown, never placed
    TWKZeit Zeit = WKZeitNone; // run time, or the running time of a runner on the course
    int Pl = -1;
    bool Sel = false;          // the user's mark
    std::array<TWKZeit, MaxSpeakerControls> SIZeit{};
    std::array<int, MaxSpeakerControls> SIPl{};
    std::array<TWKZeit, MaxSpeakerControls> SIDiff{};
    std::array<QString, 3> Text;
    std::array<int, 3> Num{-1, -1, -1};
    int SelTime = SelTimeNone;
    TWKZeit Diff = WKZeitNone;
    bool ZeitOffz = true;
};

// What the tables hold for one participant of the category at a pass.
struct TSpeakerTeiln
{
    int IdNr = 0;
    int KatNr = -1;
    int StartNr = -1;
    QString Name, Vorname;
    int ClubNr = -1;
    std::array<QString, 3> Text;
    std::array<int, 3> Num{-1, -1, -1};
    TWKZeit Start = WKZeitNone; // as the start organisation gives it (mass start or own start)
    TWKZeit Ziel = WKZeitNone;  // Ziel + stage
    TWKZeit Zeit = WKZeitNone;  // the stored run time
    int NCKen = 0;
    bool AK = false; // AKKen + stage: out of competition
    std::vector<TTeilnZeit> Punches; // the stored pairs of TeilnZeit, up to the first unset code
};

// One category as the tables hold it: its participants in primary order and
// its course's controls (hasCourse false: the category or its course is
// unknown, so no point has a time).
struct TSpeakerSource
{
    std::vector<TSpeakerTeiln> Teiln;
    QHash<int, int> Index; // IdNr -> position in Teiln
    TBahnZeitList Course;
    bool HasCourse = false;
    const TSpeakerTeiln *find(int idNr) const;
};

// The sort choices in their order: "Zeit", "Startzeit", "Startnr.", "Zielzeit",
// "Name", then "Zwischenzeit" 1 to 5.
enum TSpeakerSort
{
    SortZeit = 0,
    SortStart,
    SortStartNr,
    SortZiel,
    SortName,
    SortSplit1,
};

// One row per participant of the source, in its order, places computed.
std::vector<TSpeakerRow> SpeakerRows(const TSpeakerSource &source);

// What a pass changed.
struct TSpeakerPassResult
{
    bool placesChanged = false;
    bool splitsChanged = false;
};

// The pass: every row whose participant the source holds takes its run or
// running time (against `now`), start, finish and status, and its times at
// the chosen points; what changed is highlighted unless `highlight` is false;
// places and split places are computed again where their times changed. The
// caller sorts afterwards (ApplySortOrder). No event is processed inside.
TSpeakerPassResult SpeakerPass(std::vector<TSpeakerRow> &rows, const TSpeakerSource &source,
                               const QList<TSpeakerPoint> &points, TWKZeit now, bool highlight);

// Places and gaps to the leader of the finishers, as the preliminary result
// list ranks them: only a finisher with a run time, without a status and in
// competition is placed; equal times share a place, the next gets the place
// after all of them. A runner on the course, one with a finish but no start,
// one with a status and one out of competition gets none. Leaves the rows in
// the order of the sort choice "Zeit".
void CalcPlaces(std::vector<TSpeakerRow> &rows);
// The place column: the place, "AK" for a runner out of competition (as the
// result lists show him), else nothing.
QString SpeakerPlaceText(const TSpeakerRow &row);
// The same at chosen point k (1 to 5), by the time at the point alone; the
// status is not considered. Leaves the rows in that order.
void CalcSplitPlaces(std::vector<TSpeakerRow> &rows, int k);
// Sorts the rows by the sort choice; a split choice for a point that is not
// chosen leaves the order as it is. Stable: rows of equal keys keep theirs.
void ApplySortOrder(std::vector<TSpeakerRow> &rows, int sortChoice, int pointCount);

// The cells of a row as the grid shows them.
QString SpeakerDiffText(TWKZeit diff, int format);
// The time at point k, or "+" and the gap when the row does not lead there,
// followed by " (place)" when it has one.
QString SpeakerSplitText(const TSpeakerRow &row, int k, int format);
// The gap at point k alone ("D1" to "D5").
QString SpeakerSplitDiffText(const TSpeakerRow &row, int k, int format);

// Which cells of a row are cyan.
enum class TSpeakerCell
{
    Name,
    Place,
    Split, // with its point number
    Other,
};
bool SpeakerCellHighlighted(const TSpeakerRow &row, TSpeakerCell cell, int k = 0);

class Table;

// Reads what a speaker pass needs from a competition: one category's
// participants (Teiln through its KatNr index), their TeilnZeit records
// alone (asked by their numbers, so a pass costs what the category holds,
// however big the event), the
// categories' and courses' start organisation for the start times, the
// category's course (its controls kept until Forget or until the change log
// tells that a course or a control was written). Each read is one short read
// transaction that writes nothing and locks nothing another workstation
// waits for; a read when the database has not changed since the last one
// answers false and leaves the source as it is.
class TSpeakerReader
{
public:
    TSpeakerReader(const QString &folder, int stage);
    ~TSpeakerReader();

    // True when the source was read anew.
    bool Read(int katNr, TSpeakerSource &source);
    // The next Read reads whatever happened (the category, the course, the
    // timing points changed).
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
