#pragma once

#include "core/WKZeit.h"
#include "platform/Table.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TFinishJournal;
struct TFinishRecord;
class TStartTimeBook;
class TRptDocument;

// What the finish journal shows beside a record: the participant's name and
// start, the names of the course part and the timing point of the time. The
// participants' names and the courses are read once (Reload); a start and a
// finish are read, by one look at the participant, the first time his start
// number is shown, and kept until they are forgotten (ForgetChangedStarts,
// FollowRunners, ForgetStarts). The grid asks per painted row, so a journal
// of 100,000 rows costs no more than the rows on screen.
class TFinishLookups
{
public:
    TFinishLookups(const QString &folder, int stage = 1);
    ~TFinishLookups();

    void Reload();
    // The runners `teiln` (open on the runners' table) says were written or
    // deleted since: their names anew, their starts and finishes asked
    // afresh. Nothing changes when the read fails.
    void FollowRunners(const Table &teiln, const std::vector<Bookmark> &changed);
    // The starts and finishes are asked afresh from now on.
    void ForgetStarts();
    // The starts and finishes of the runners written since the last look
    // are asked afresh, the others kept: all of them the first time, when
    // the change log cannot tell, inside a write transaction, or when a
    // category or course was written. What the journal shows after a press
    // costs the runner pressed, not every row on screen.
    void ForgetChangedStarts();

    // Empty when the start number is 0 or below or not found.
    QString Name(int startNr, int layout) const;
    // 36000001 when not found or the participant's category has no course.
    TWKZeit Start(int startNr);
    QString PartName(int bahnNr, int tbNr) const;
    QString PointName(int bahnNr, int tbNr, int pNr) const;
    // Whether the point is the course's last, where a time is the finish.
    bool IsFinishPoint(int bahnNr, int tbNr, int pNr) const;
    // The participant's stored finish; 36000001 when he has none or the
    // start number is not found.
    TWKZeit Finish(int startNr);

private:
    QString m_folder;
    int m_stage;
    QHash<int, std::pair<QString, QString>> m_names; // start number -> name, first name
    // The names as shown in the layout asked last (each painted row asks).
    mutable QHash<int, QString> m_shownNames;
    mutable int m_shownLayout = -1;
    QHash<Bookmark, int> m_startNrOf;                // runner's record -> his start number
    QHash<int, Bookmark> m_nameOf;                   // start number -> the record its name came from
    QSet<int> m_sharedNumbers;                       // numbers more than one record may have had since the last Reload
    QHash<int, TWKZeit> m_starts, m_finishes;
    QHash<qint64, QString> m_parts, m_points;
    QHash<int, qint64> m_lastPoints; // course -> its last point
    struct TRunnerTables;
    std::unique_ptr<TRunnerTables> m_tables; // for the starts and finishes
    std::unique_ptr<TStartTimeBook> m_book;   // the categories' and courses' starts
    TRunnerTables &tables();
    // Reads the start and the finish of the runner with this number.
    void readRunner(int startNr);
    // A runner's start and finish from his fields (the category, his own
    // start, his finish) from column `from` of `row` on, by the book of the
    // categories' and courses' starts (readStartBook first).
    struct TRunnerStart
    {
        TWKZeit start = WKZeitNone, finish = WKZeitNone;
    };
    TRunnerStart runnerStart(const BatchRow &row, int from) const;
    void readStartBook();
    void forgetStartsOf(const std::vector<Bookmark> &runners, const std::vector<int> &startNrs);
};

// The mark of a record of the finish clock that was entered for its
// participant at his course's finish but is no longer his finish (a card's
// finish or a time typed later took its place): "Zielzeit ersetzt durch
// 13:53:22", or "Zielzeit entfernt" when he has none now; empty for every
// other record. timeText writes a time as the journal shows times.
QString ReplacedFinishText(TFinishLookups &lookups, const TFinishRecord &record,
                           const std::function<QString(TWKZeit)> &timeText);
// Whether ReplacedFinishText has a mark for the record, without its text.
bool FinishReplaced(TFinishLookups &lookups, const TFinishRecord &record);

// How the journal report is chosen and shown: the times from `von` to `bis`
// (0 to 36000100 takes in the records without a time, after all timed
// ones), one timing point or every one (codeNr 0 or below), and the
// window's time format, clock-time choice and name layout.
struct TFinishLogReportSettings
{
    TWKZeit von = 0;
    TWKZeit bis = WKZeitZeroText;
    int codeNr = -1;
    int timeFormat = SSMMSS;
    bool absolute = false;
    TWKZeit zeroTime = 0;
    int nameLayout = 0;
};

// The journal report: a half-height empty row, then one row of line layout 1
// per record in the order of the time (by code number and time when one
// timing point is chosen) from `von` to `bis`. Returns the rows' IdNr.
QList<int> BuildFinishLogRows(const QString &folder, TFinishLookups &lookups, const TFinishLogReportSettings &settings,
                              TRptDocument &doc);

// A start record taken off its participant (moved, cancelled, its code
// changed) leaves the start it wrote into the participant's record: nothing
// knows the drawn start any more. The start number of that participant when
// `before` was such a record and none of the records after the command is
// a start record entered for the same participant; else -1.
int StartLeftBehind(const TFinishRecord &before, const QList<TFinishRecord> &after);
// The warning about it, with the participant's start number and name.
QString StartLeftWarning(int startNr, const QString &name);

// The number typed into a start-number or code field; -1 when empty or no number.
int TypedNumber(const QString &text);
