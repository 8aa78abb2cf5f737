#pragma once

#include "core/WKZeit.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Table;
class TRptDocument;

// One participant of the finish reports' choice: who he is, his start and
// finish in the stage, and whether he is chosen.
struct TZielProtRow
{
    qint32 IdNr = 0;
    QString Name, Vorname;
    qint32 SIKartenNr = 0;
    TWKZeit Start = WKZeitNone;
    TWKZeit Ziel = WKZeitNone;
    int KatNr = 0;
    int ClubNr = 0;
    int StartNr = 0;
    bool Selected = true;
};

// The orders the choice can be sorted in, in the order the sort box offers them.
enum TZielProtOrder : int { ByEingabe, ByStartNr, ByName, ByVerein, ByKategorie, ByChipNr, ByStartzeit, ByZielzeit };
QStringList ZielProtOrderNames();

// The participants of a stage the finish reports and labels are chosen from,
// kept in memory: every participant with a club (a vacant place has club 0)
// with his card, start and finish. Fill reads them all; UpdateList renews
// card, start and finish of the rows it already has (a participant entered
// since is only listed after Fill), so the office's order and the list stay
// as they were while the times come in.
class TZielProtList
{
public:
    TZielProtList(const QString &folder, int stage);

    void SetStage(int stage) { m_stage = stage; }
    int Stage() const { return m_stage; }

    // Every participant with a club anew, in entry order, all chosen.
    void Fill();
    // Fill when the list is empty; else card, start and finish of each row
    // from the table, then the order applied again, which chooses every row.
    void UpdateList();
    // Sorts by the order (stable: equal keys keep entry order) and chooses every row.
    void Sort(int order);
    int Order() const { return m_order; }

    QList<TZielProtRow> &Rows() { return m_rows; }
    const QList<TZielProtRow> &Rows() const { return m_rows; }
    int SelectedCount() const;
    void SelectAll(bool selected);

    // Texts of the club and category columns, read by Fill.
    QString ClubText(int clubNr) const { return m_clubs.value(clubNr, QStringLiteral("???")); }
    QString KatKurz(int katNr) const { return m_kats.value(katNr, QStringLiteral("???")); }

private:
    QList<TZielProtRow> read(bool withLookups);
    QString m_folder;
    int m_stage;
    int m_order = ByEingabe;
    QList<TZielProtRow> m_rows;
    QHash<int, QString> m_clubs, m_kats;
};

// A participant is still out on the course: he has a club, is entered for
// the stage, has no run time and no status.
bool IsMissingAtFinish(int clubNr, bool entered, TWKZeit zeit, int status);
// A participant entered for the stage ends without classification: a status.
bool IsWithoutClassification(int status, bool entered);

// How long a participant who started at `start` (relative to the stage's
// zero time) has been on the course at `now`. With the zero date the days
// since it count, so the time runs on past midnight; without one the clock
// is taken as a time of that same day. No time (36000001) before he started.
TWKZeit TimeOnCourse(const QDateTime &now, const QDate &zeroDate, TWKZeit zeroTime, TWKZeit start);

// How the finish reports show their times and names.
struct TZielReportSettings
{
    int stage = 1;
    int timeFormat = SSMMSS;
    bool clock = false;     // start and finish as times of day
    TWKZeit zeroTime = 0;   // of the stage
    QDate zeroDate;         // of the stage; invalid: none
    int nameLayout = 0;
    QDateTime now;          // for the time on course
};

// The three finish reports over the participants chosen in the list: rows
// of the report document by field id, read from the competition's tables on
// each build, so a report shows the times as they are when it is made.
class TZielReports
{
public:
    TZielReports(const QString &folder, const TZielReportSettings &settings);
    ~TZielReports();

    // The participant line (line layout 1); "???" alone for a participant
    // who is not there any more. With onCourse an empty result shows the
    // time on course.
    void GetTeilnLine(TRptDocument &doc, qint32 idNr, QString &row, bool onCourse = false) const;

    // Start, finish and result of every chosen participant, then the count
    // of the chosen of all participants with a club. Returns the IdNr of the lines.
    QList<qint32> BuildProtocol(TRptDocument &doc, const QList<TZielProtRow> &rows) const;
    // Entered and missing per category and in total (over all participants),
    // then the chosen participants still missing with their time on course.
    QList<qint32> BuildMissingReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const;
    // The chosen participants with a status, the count, or a line saying there is none.
    QList<qint32> BuildNotClassifiedReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const;

    // The number of participants with a club.
    int Count() const { return int(m_teiln.size()); }

private:
    struct Teiln;
    const Teiln *find(qint32 idNr) const;
    QString timeText(TWKZeit t) const;
    void countRow(TRptDocument &doc, const QList<TZielProtRow> &rows) const;
    TZielReportSettings m_s;
    QHash<qint32, Teiln *> m_teiln;
    struct Kat
    {
        int nr;
        QString kurz, lang;
    };
    QList<Kat> m_kats;
    QHash<int, QString> m_clubs, m_nats;
};
