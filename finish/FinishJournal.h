#pragma once

#include "core/WKZeit.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class Table;
class Transaction;

// The finish journal (table FinishLog): every time the finish windows take
// and every card punch still waiting for a time is one record. Storing a
// record with a start number checks it, writes its result code and enters
// the time into the participant's punches (TeilnZeit) and start, finish and
// run time (Teiln); changing the start number or code of a stored time moves
// the time from the participant that had it to the new one, and a finish
// that the time had taken the place of (an imported one) is his again. The
// windows call this service instead of reacting to their grid's posts; it
// works on its own table components on the competition's database.

// Where a record's data came from (FinishLog.SICnt); several may be combined.
namespace FinishSource {
constexpr int Device = 1;          // a SportIdent punch taken as the time, or a timing device
constexpr int PCClock = 4;         // the space bar
constexpr int Start = 8;           // a start record: its code is 1
constexpr int Hand = 16;           // typed in the insert dialog
constexpr int StartNrWithTime = 32; // the start number came with the time
constexpr int CodeKnown = 64;      // the code was known when the time was taken
constexpr int CardMatched = 128;   // the card was matched to the time from a punch
constexpr int PresetStartNr = 256; // the preset start number given with a device time
constexpr int Moved = 512;         // moved or cancelled by the user
} // namespace FinishSource

// Result codes of the check (FinishLog.FCode).
namespace FinishCode {
constexpr int Unchecked = -1;       // no start number, or not checked yet
constexpr int Entered = 0;          // the time is the participant's
constexpr int UnknownStartNr = 1;
constexpr int BeforeStart = 2;      // not later than the participant's start
constexpr int NoCode = 3;
constexpr int NoCourse = 4;
constexpr int MassStart = 5;        // a start record for a participant of a mass start
constexpr int NotAssigned = 6;      // kept without its runner: the runner's side refused the write
constexpr int CodeNotInCourse = 52; // kept as an extra punch
constexpr int ControlTaken = 53;    // every control with the code has another time
} // namespace FinishCode

// One journal record.
struct TFinishRecord
{
    int idNr = -1; // -1: not stored yet
    QDateTime readTime;
    int siCnt = -1;
    int startNr = -1;
    int codeNr = -1;
    TWKZeit zeit = WKZeitNone;
    int bahnNr = -1, tbNr = -1, pNr = -1;
    int fCode = FinishCode::Unchecked;
    int siKartenNr = -1;
    TWKZeit siZeit = WKZeitNone;
    qint64 token = 0; // the token of the item the record was made for; 0: none

    bool isStart() const { return (siCnt & FinishSource::Start) != 0; }
    bool operator==(const TFinishRecord &) const = default;
};

// A PC-clock time as the space bar records it: the start number and code of
// the window's fields when they hold one (0 or below: none).
TFinishRecord PCClockRecord(TWKZeit time, int startNr, int codeNr, const QDateTime &now);

// The text of a result code ("*** Startnummer unbekannt"); empty for none.
QString FinishCodeText(int fCode);

// How a record's row is shown in the journal.
enum class TFinishRowColour { Normal, Start, Error, Warning };
TFinishRowColour FinishRowColour(int fCode, int siCnt);

class TFinishJournal
{
public:
    // wkFolder: the competition's database; stage: the stage whose fields
    // (Start1, Ziel1, ...) the journal writes.
    explicit TFinishJournal(const QString &wkFolder, int stage = 1);
    ~TFinishJournal();
    TFinishJournal(const TFinishJournal &) = delete;
    TFinishJournal &operator=(const TFinishJournal &) = delete;

    // Appends a record as it is, unchecked (a time before its check, a hand
    // insert, a device time without start number, a card punch waiting for
    // its time); returns its IdNr.
    int Append(TFinishRecord record);

    // Stores the record (appends it when it has no IdNr yet) after checking
    // it, then brings its participant's times up to date and, when the start
    // number or code changed, takes the time off the participant that had
    // it. All of it is one write: a failure leaves the journal and every
    // participant as they were (and throws). Returns the record as stored.
    TFinishRecord Store(TFinishRecord record);

    // Writes a stored record as it is, unchecked (a punch time put on a
    // record that waits for it, a record taken off its runner's start).
    void Update(const TFinishRecord &record);

    // Store with a new start number or code for a stored record: the time moves.
    TFinishRecord Reassign(int idNr, int startNr, int codeNr);

    // The commands of the journal window, each one write read under the
    // write lock, so another workstation's change in between is seen:
    // - MoveAssignment (Up, Down): the participant of `from` (start number,
    //   card and punch time) goes to `to`, and `from` belongs to nobody; a
    //   `from` without a time (a card punch waiting for one) is deleted. Both
    //   records and both participants change together or not at all. False,
    //   with nothing changed, when `from` has no participant or `to` already
    //   belongs to one at a timing point or has no time itself.
    // - CancelAssignment: the time belongs to nobody again. False when it has
    //   no participant or no time.
    // - Delete: a time that belongs to nobody, or a punch without a time. False
    //   when the time belongs to a participant (cancel that first).
    bool MoveAssignment(int fromId, int toId);
    bool CancelAssignment(int idNr);
    bool Delete(int idNr);

    // Reads participants, categories and courses anew (another workstation
    // may have changed them since).
    void Refresh();

    // The stored record; idNr -1 when there is none with that IdNr.
    TFinishRecord Record(int idNr) const;
    // The record made or filled for the item with that token (read fresh
    // from the database); -1 when there is none.
    int FindToken(qint64 token);
    // Whether every record written now can be found by its item's token:
    // false while a journal made before tokens were kept could not get the
    // field for them (another workstation held it); every store tries again.
    bool KeepsTokens() const { return m_layoutComplete; }
    // For an item written while the journal kept no tokens: the record that
    // holds its content (a card's punch: card, code and punch time; a time:
    // its time, code, source and, for a PC-clock time, the moment of its
    // key); -1 when there is none.
    int FindContent(const TFinishRecord &item);
    // Something failed on the way (the server went away, a write was
    // refused): the next store reads the journal, the runners, categories
    // and courses anew instead of trusting what its tables read before.
    void ReadAfresh();
    // Reads what another workstation changed since the last store (the
    // journal, the runners, their punches; categories and courses as their
    // change log tells). Every store does it; a caller that opens a
    // transaction around a store calls it before.
    void CatchUp();
    // While set (not 0), every record Append and Store make anew carries
    // this token (the item being stored).
    void SetToken(qint64 token) { m_token = token; }

    // Checks the record in place against the participant, course and punches,
    // and writes the punch into the participant's TeilnZeit record; never
    // refuses it. Part of Store; the device windows call it through Store.
    void CheckRecord(TFinishRecord &record);

    // The participant's start in the stage (mass: a mass start), 36000001
    // when the start number is unknown or there is no start.
    TWKZeit GetStartZeit(int startNr, bool *mass = nullptr);
    // True when the participant's category runs a course that exists.
    bool HasCourse(int startNr);

    const QString &Folder() const { return m_folder; }
    int Stage() const { return m_stage; }

    // The tables of the service, for a window that shows the journal.
    Table &FinishLog();
    // The record a cursor on FinishLog stands on.
    static TFinishRecord RecordOf(const Table &log) { return readRecord(log); }

private:
    struct Tables;
    bool completeLayout();
    void noteToken(int idNr, qint64 recordToken);
    // The store's transaction, opened on the journal's tables as caught up.
    void openCaughtUp(std::optional<Transaction> &tx);
    bool locateTeiln(int startNr);
    void requireRead(int startNr);
    int courseOfTeiln();
    // A finish that a time of the journal took the place of (kept on the
    // time's record).
    struct ReplacedFinish;
    void updateOwner(const TFinishRecord &record, ReplacedFinish &replaced);
    void takeOffPrevious(int startNr, int codeNr, TWKZeit zeit, const ReplacedFinish &replaced);
    void markFreedControls(int startNr, int codeNr, int course, const ReplacedFinish &replaced);
    // Start, finish and run time of the located runner from d->times (after
    // SetStartFinish); false, with nothing written, when they stay as stored.
    // `giveBack`: the finish a time now taken off him had replaced, his again
    // when his punches give none. `replaced`, when given, is set to a finish
    // not from punches that the punches' finish takes the place of.
    bool writeTimes(TWKZeit start, const ReplacedFinish &giveBack, ReplacedFinish *replaced);
    void writeRecord(Table &log, const TFinishRecord &record);
    static TFinishRecord readRecord(const Table &log);

    QString m_folder;
    int m_stage;
    qint64 m_token = 0;
    bool m_layoutComplete = false;
    // The record being stored keeps its runner, code and time: its punch is
    // with the runner already and is not added again.
    bool m_unchanged = false;
    std::unique_ptr<Tables> d;
};

// A time as the journal shows it: the time of day (zero time + time) when
// absolute, else the run time; empty for no time and for a negative time.
QString FinishTimeText(TWKZeit time, bool absolute, TWKZeit zeroTime, int format);
