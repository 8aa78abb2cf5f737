#pragma once

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class Table;

// The longest text a time field of the format takes (8 for MMMSS, 9 SSMMSS,
// 5 MMM and SSMM, 10 MMMSSZ, 11 SSMMSSZ): the time column of the time lists
// is that many units wide.
int ZeitInputLength(int format);

// The column edges of an owner-drawn time list: a unit u := width / (length
// + extra), then each step of `steps` (in units; 0 stands for `length`)
// rounded on its own, half to even, and added up. The first edge is the
// first step.
QList<int> ZeitListEdges(int width, int length, int extra, const QList<int> &steps);

// How a line of the time list is drawn: a line without time stands out
// (fuchsia), an extra punch too (red), the rest in the window's text colour.
enum class TZeitLineKind { Normal, NoTime, Extra };
TZeitLineKind ZeitLineKind(const QString &line, bool extra);

// True when the times of the record follow each other: the first control
// (even one without time) not before the start, every control not before
// the one before it. A control without time counts as later than any time;
// equal times are ascending; no start, or no controls, is ascending.
bool TimesAscending(const TTeilnZeitSatz &record, TWKZeit start);

// One participant's times as the time evaluation reviews them: the controls
// of the category's course with the punch assigned to each, the punches that
// fit no control (extras), start, finish, run time and status. The edits
// change only this work copy; Save writes it back in one transaction.
//
// A participant whose category has no course, or names a course that is
// missing, shows every punch as an extra punch, so a save keeps them all.
class TTimeEvaluation
{
public:
    TTimeEvaluation(const QString &wkFolder, int stage);
    ~TTimeEvaluation();
    TTimeEvaluation(const TTimeEvaluation &) = delete;
    TTimeEvaluation &operator=(const TTimeEvaluation &) = delete;

    // Reads the participant with its punches and course afresh; false (an
    // empty record) when there is no participant with that IdNr.
    bool Load(qint32 idNr);

    qint32 IdNr = -1;
    TTeilnZeitSatz Record;
    // Bez of each control of the course, in course order.
    QStringList ControlNames;
    bool HasCourse = false;
    int CourseNr = -1;
    QString CourseName; // "31 Bahn A"; empty without course
    double Length = 0;  // km
    int Climb = 0;      // m
    // The participant's start in the stage (a mass start of the category or
    // course when Mass), the stored finish, run time and status.
    TWKZeit Start = WKZeitNone;
    bool Mass = false;
    TWKZeit Ziel = WKZeitNone;
    TWKZeit Zeit = WKZeitNone;
    int Status = 0;

    int ControlCount() const { return int(Record.Controls.size()); }
    int LineCount() const { return ControlCount() + int(Record.Extras.size()); }
    // One line per control: code, tab, name, tab, time text; then one per
    // extra punch: code, tab, tab, time text.
    QStringList Lines(const std::function<QString(TWKZeit)> &timeText) const;

    // The edits of the time list; false, with nothing changed, when the line
    // is not one they work on.
    // The control's time becomes `time`.
    bool EditControl(int line, TWKZeit time);
    // Adds the punch and gives every punch, in time order, to the first
    // control of its code that has none or the same time: an insertion
    // re-assigns all punches.
    bool InsertPunch(int line, TWKZeit time);
    // Removes the extra punch on that line.
    bool DeleteExtra(int line);

    // Writes the work copy: the punches into TeilnZeit (course punches in
    // course order, then the extras, at most 50), the start, the finish (the
    // last control's time; without controls the latest extra punch; when the
    // punches give none, a finish they did not give either stays, see
    // ZielQuelle::FinishOfPunches), the run time and the status into
    // Teiln, in one transaction. status below 0
    // keeps the stored one (a status the list does not offer). A punch that
    // another workstation stored for the participant since the load is
    // kept: it goes onto its control when that is free, else it stays an
    // extra punch. Reads the record back as stored. Throws with nothing
    // written when it fails.
    void Save(TWKZeit start, int status);
    // What the window says when Save threw: that nothing was stored, why
    // and what to do ("nochmals versuchen" after another workstation's
    // change: the next save stores over the participant as he is then).
    static QString SaveFailureText(const std::exception &error);

private:
    QString stageField(const char *base) const;
    // The runner's punches as stored; TeilnZeit read again first unless the
    // caller has just done so.
    std::vector<TTeilnZeit> storedPairs(bool refresh = true);
    std::vector<TTeilnZeit> m_loaded; // the stored punches as loaded
    std::unique_ptr<Table> m_teiln, m_kat, m_bahnen, m_bahnTeil, m_bahnPosten, m_teilnZeit;
    int m_stage;
};
