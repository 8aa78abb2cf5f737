#pragma once

#include <optional>

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class Table;

// Outcomes of a time typed by hand (0: refused, nothing stored).
namespace ManualResult {
constexpr int Refused = 0;
constexpr int Placed = 1;          // on the first control of the code that was empty or had this time
constexpr int NotOnCourse = 11;    // stored as an extra punch
constexpr int AllTaken = 12;       // every control of the code has another time: an extra punch
constexpr int RemovedControl = 50; // no time typed: the latest control time of the code removed
constexpr int RemovedExtra = 51;   // no time typed: the latest extra punch of the code removed
constexpr int NoSuchCode = 52;     // no time typed, the code is not on the course and no extra has it
constexpr int NoTimeLeft = 53;     // no time typed, no control of the code holds a time
} // namespace ManualResult

struct TManualEntryResult
{
    int resultCode = ManualResult::Refused;
    QString focus; // when refused: the field to go to (fld_StartNr, fld_CodeNr, fld_Ziel)
    qint32 idNr = -1;
    int startNr = -1;
    int codeNr = -1;
    int courseNr = -1;
    int part = -1, position = -1; // of the course control concerned; -1 none
    TWKZeit time = WKZeitNone;    // typed
    TWKZeit oldTime = WKZeitNone; // replaced or removed
    TWKZeit start = WKZeitNone;
};

// How the log shows times and names.
struct TManualLogFormat
{
    int timeFormat = SSMMSS;
    bool clockTime = false;
    TWKZeit zeroTime = 0;
    int nameLayout = 0;
};

// One row of the entry log: a participant row (cells by report field id) or,
// when cells is empty, a text row.
struct TManualLogRow
{
    QMap<int, QString> cells;
    QString text;
};

// How long a run the competition's SportIdent time setting allows: 12 hours
// ("weniger als 12 Stunden"), 24 ("12 bis 24 Stunden"), or no bound of its
// own ("mehr als 24 Stunden": WKZeitMax).
TWKZeit CompetitionSpan(bool sc5Use12H, bool sc6UseWeekday);

// The question before storing a typed time that lies outside the
// competition: before its zero time, or a run time from start longer than
// span (a clock time a digit short is read as a time the next morning).
// Empty when the time fits, or when there is no time or no start.
QString TimeOutsideCompetitionQuestion(TWKZeit time, TWKZeit start, TWKZeit span, const TManualLogFormat &format);

// Times typed from paper or a stopwatch: for a timing point (code) and a
// start number, a time goes onto the participant's course, or, with no time
// typed, the latest time of the code comes off; start, finish and run time
// follow. Each entry is checked first (a refusal is shown with its beep and
// changes nothing), then stored in one transaction that reads the
// participant's punches under the write lock, so an entry at another
// workstation in between is kept.
class TManualTimeEntry
{
public:
    TManualTimeEntry(const QString &wkFolder, int stage);
    ~TManualTimeEntry();

    // The competition's span and how the question about a time outside it
    // shows times; a time outside is stored only after "Ja".
    TWKZeit Span = 12 * WKZeitHour;
    TManualLogFormat Format;
    TManualTimeEntry(const TManualTimeEntry &) = delete;
    TManualTimeEntry &operator=(const TManualTimeEntry &) = delete;

    // startNrText and codeText as typed; time 36000001 for none. A refusal
    // has beeped and shown its message. A failed store shows its error and
    // throws, with nothing stored.
    TManualEntryResult SaveEntry(const QString &startNrText, const QString &codeText, TWKZeit time);

    // The runner of a typed start number, in the name layout with the club,
    // said when Enter leaves the start number; nullopt when nobody has the
    // number (beeped and shown "Startnummer unbekannt"). An empty text is no
    // runner yet and is not refused here.
    std::optional<QString> RunnerOf(const QString &startNrText, int nameLayout);

    // The log rows of an entry: the participant row, and for every outcome
    // but 1 a second row (the removed time for 50, a message else).
    QList<TManualLogRow> LogRows(const TManualEntryResult &result, const TManualLogFormat &format);
    // The message row of an outcome; empty for 1 and 50.
    static QString ResultText(int resultCode);

    // The code of the last control of the first course, in PNr order
    // (whichever course it is); -1 when there is no control.
    int LastControlCode();

private:
    QString stageField(const char *base) const;
    TManualEntryResult refuse(const QString &text, const char *focus);
    void store(TManualEntryResult &result);
    std::unique_ptr<Table> m_teiln, m_kat, m_club, m_bahnen, m_bahnTeil, m_bahnPosten, m_teilnZeit;
    TTeilnZeitSatz m_times;
    int m_stage;
};
