#pragma once

#include <optional>

#include "core/ReservePlaces.h"
#include "core/SICardPunches.h"
#include "core/SIControlCard.h"
#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"
#include "finish/StationCards.h"
#include "platform/ChangeStamp.h"

#include <QDate>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

class ReadTransaction;
class Table;
class TDBSITeilnSatz;
class TPXAppCfg;
class TPXWKCfg;
class TTablesWatch;
class TTxtSITeilnSatz;

// The questions the card entry asks about a card whose owner is not clear.
// Captions and texts are German keys.
class TCardQuestions
{
public:
    virtual ~TCardQuestions() = default;
    // The owner's start number of the card read, the card's own start number
    // offered; 0 or less: none given.
    virtual int OwnerStartNo(int startNo, qint32 cardNumber) = 0;
    virtual bool YesNo(const QString &caption, const QString &text) = 0;
};

// The questions through the message service (its number question and AskYesNo).
class TMessageCardQuestions : public TCardQuestions
{
public:
    int OwnerStartNo(int startNo, qint32 cardNumber) override;
    bool YesNo(const QString &caption, const QString &text) override;
};

enum class TCardEntryMode {
    Interactive, // unknown owners are asked for, a reserve place only after asking
    Silent,      // a card without owner goes to a reserve place without a question
    Batch,       // stored cards of a station or a log file: no question at all
};

// How cards are entered: the stage, the window's time and name settings, the
// competition's SportIdent settings and card log, and how a reserve place is
// made. The services read nothing else of the competition: the window (or the
// tool) that makes them fills this in.
struct TCardEntrySettings
{
    int stage = 1;
    TCardEntryMode mode = TCardEntryMode::Interactive;
    int timeFormat = SSMMSS;
    bool clockTime = false;
    int nameLayout = 0;
    TWKZeit zeroTime = 0;
    QDate zeroDate;
    bool readStartTime = false;
    bool readSplitTimes = true;
    bool readFinishTime = false;
    TSICardSettings card;
    // The card log each entered card is appended to; empty: none.
    QString logFile;
    // Makes the reserve place of a card without owner (and of a card moved
    // off its runner); it runs inside the card's transaction.
    TReservePlaceMaker makeReservePlace = AddReserveTeiln;

    // How a card record of these settings places its times: card's finish
    // punch included when the finish time is read from the card.
    TSICardSettings CardSettings() const
    {
        TSICardSettings c = card;
        c.ReadFinishTime = readFinishTime;
        return c;
    }

    // The competition's SportIdent settings of the stage, the window's
    // formats from the program settings, and the competition's card log.
    static TCardEntrySettings Of(const TPXWKCfg &wk, const TPXAppCfg &app, int stage, const QString &logFile);
};

enum class TCardOutcome {
    Stored,   // stored in every table: acknowledge the card
    Repeated, // the card entered last, read again: acknowledge it, nothing stored
    Dropped,  // no owner and no reserve place: neither stored nor acknowledged
    BadCard,  // not read completely: read it again
    Failed,   // not stored (the log may hold it); read it again
};

// What the log of the readout shows of a stored card, read after the store.
struct TReadResult
{
    qint32 IdNr = -1;
    qint32 StartNr = -1;
    qint32 SIKartenNr = -1;
    qint32 KatNr = -1;
    QString Name, ClubName, KatKurz, KatLang;
    bool Rented = false;
    TWKZeit Start = WKZeitNone;
    TWKZeit Finish = WKZeitNone;
    bool Missing = false;
    QString MissingText;
    bool HasControls = false;
    bool Lost = false;
    QDate LostDate;
    QString LostText;
    // The archive of lost cards could not be asked (not open yet, or it did
    // not answer): nobody knows whether the card was reported lost.
    bool LostUnchecked = false;
    // What the report of a batch shows besides.
    QString ClubNat;
    qint32 Jgg = -1;
    QString Text1, Text2, Text3;
    qint32 Num1 = -1, Num2 = -1, Num3 = -1;
    // Stored, but the card had left the station before its answer: it heard
    // no beep (the runner may come back with it).
    bool TakenOutBeforeAnswer = false;
    // The card's finish lay before the start: the chip clock's turn (12 or
    // 24 hours, tenths of seconds) the finish was moved on by; 0 when it did not.
    TWKZeit FinishBeforeStartTurn = 0;
    // A card without a finish took away the finish the runner had (a time of
    // the finish clock, still shown assigned in its journal); 36000001: none.
    TWKZeit ReplacedFinish = WKZeitNone;
    // The card's finish took the place of the finish the runner had (from
    // the finish clock or typed); 36000001: none.
    TWKZeit FinishReplacedByCard = WKZeitNone;
    // The replaced finish is a time of the finish clock's journal, entered there for him.
    bool ReplacedOnFinishClock = false;
};

struct TCardEntryResult
{
    TCardOutcome outcome = TCardOutcome::Failed;
    qint32 owner = -1;
    bool reserveMade = false;
    bool alreadyRead = false; // the owner had a card stored before
    TReadResult read;         // a stored card; of a card that waits (databaseAway, locked): its owner when found
    QString error;            // why a card failed
    bool databaseAway = false; // failed because the database could not be reached: try the card again
    bool locked = false;       // another workstation held the write lock: try the card again soon
    // The server did not answer within the thread's patience (its statement
    // cancelled; locked is set too): try the card again soon.
    bool serverSlow = false;
    // The card's store went out and its answer was given up or lost (locked
    // and serverSlow are set too): it may be stored. Tried again, it is
    // looked up first and taken as stored when it went in.
    bool notKnown = false;
    bool logged = false;      // the card is in the card log (also when it failed after that)
    int retries = 0;          // stores repeated over a change by another workstation
    double readTime = 0;      // when the card entered was read (a log record: as logged)
    // A card read again for a runner who had one read: the volunteer kept the
    // first read (outcome Repeated); `read` names the runner.
    bool keptFirstRead = false;

    bool Acknowledge() const { return outcome == TCardOutcome::Stored || outcome == TCardOutcome::Repeated; }
};

// The log of a stored card: the row's cells by report field id and the text
// rows below it; errorSound for a card reported lost.
struct TReadResultFormat
{
    int timeFormat = SSMMSS;
    bool clockTime = false;
    TWKZeit zeroTime = 0;
    QTime now;
};
struct TReadResultLines
{
    QMap<int, QString> cells;
    QStringList texts;
    bool errorSound = false;
};
TReadResultLines ReadResultLines(const TReadResult &result, const TReadResultFormat &format);
// The log line of a card read again whose first read was kept (keptFirstRead).
QString KeptFirstReadText(const TCardEntryResult &result);
// What the readout tells the volunteer about a card that was not stored: a
// card not read whole is to be read again; a card read right that could not
// be stored (the card log, the database) names the cause, so that the fault
// is mended before the card is read again.
QString CardEntryFailureText(const TCardEntryResult &result);
// A time of day in the window's format: a clock time when clock times are shown.
QString FinishTimeText(TWKZeit t, const TReadResultFormat &format);

// Enters SportIdent cards into a competition: finds the owner (by card
// number, by a start number asked for, or a new reserve place), appends the
// card to the card log, and stores the card in SITeiln, its punches in
// TeilnZeit and card number, finish and run time in Teiln, with the reserve
// place, in one transaction: a card is stored whole or not at all. Every
// question is answered before that transaction opens; inside it nothing
// asks, shows or waits for events. Under its write lock the store looks
// again at what was written since the look (a question may have been open
// meanwhile). A store that meets a change by another workstation (his record
// changed, the row of his punches made by another) reads the participant
// fresh and stores again; when what he was found by changed (his card
// number, his category), the owner is looked up and asked about again first.
//
// The caller acknowledges a card to the station only when the result says so.
class TCardEntry
{
public:
    // The tables of the competition in wkFolder; lost cards come from the
    // archive in archiveFolder (none when empty). questions: not owned; null
    // asks through the message service.
    TCardEntry(const QString &wkFolder, const QString &archiveFolder, const TCardEntrySettings &settings,
               TCardQuestions *questions);
    ~TCardEntry();

    // There is an archive of lost cards that is not open yet (its server not
    // asked, or it did not answer): until OpenArchive each card's result
    // says its lost-card check was not made. The check decides nothing about
    // storing a card; it only tells the operator.
    void SetArchivePending(bool pending) { m_archivePending = pending; }
    bool ArchivePending() const { return m_archivePending && !m_siLost; }
    // Opens the archive's lost cards; false (still pending) when it failed.
    bool OpenArchive(const QString &archiveFolder);
    TCardEntry(const TCardEntry &) = delete;
    TCardEntry &operator=(const TCardEntry &) = delete;

    // alreadyLogged: the card is in the log from an attempt that failed
    // (result.logged): it is not written there again.
    TCardEntryResult Enter(const TControlCard &card, bool alreadyLogged = false);
    // The card appended to the card log only (Settings.logFile), as it is
    // appended before its store: "Log-Datei / Eintragen" enters it later.
    // Throws SILogError when the log cannot be written.
    void LogCard(const TControlCard &card);
    // A record of a card log (its times already competition times): entered
    // like a station's stored card, without writing the log.
    TCardEntryResult EnterLogRecord(const TTxtSITeilnSatz &log);
    // The runner who has this card number (number, start number, name), as
    // far as a look-up finds him now; nothing is asked, written or waited
    // for beyond the thread's lock limit. Only the card's number when none.
    TReadResult CardOwner(qint32 cardNumber);

    TCardEntrySettings Settings;
    // The card shown as entered last, and whether its entry was complete: the
    // same card read again then is only acknowledged.
    qint32 LastCardNumber = -1;
    bool LastCardDone = false;

    // How many stores have to be repeated before a card counts as failed.
    static constexpr int MaxStoreAttempts = 8;

private:
    struct Owner
    {
        qint32 id = -1;       // the owner, when reserve is false
        bool reserve = false; // a new reserve place is the owner
        bool keptFirst = false; // no owner: the runner's first read stays
        // What he was found and asked about by: his card number of the
        // stage and his category as the look-up read them.
        qint32 cardNumber = -1;
        qint32 katNr = -1;
        // This very reading is what the runner has stored: this entry's own
        // store whose answer did not come went in.
        bool ownStoreFound = false;
    };
    // A store of this entry that went out and whose answer was given up or
    // lost: the card and the runner it was for. The same card tried again
    // looks whether it went in before it asks or writes anything.
    struct UnknownStore
    {
        qint32 cardNumber = -1;
        qint32 owner = -1;
    };
    std::optional<UnknownStore> m_unknownStore;
    bool storedReadingIs(TDBSITeilnSatz &card, qint32 owner);
    std::unique_ptr<TDBSITeilnSatz> newCardRecord() const;
    bool findOwner(TDBSITeilnSatz &card, qint32 startNumber, Owner &owner, bool &alreadyRead);
    bool locateOwner(int pass, qint32 cardNumber, qint32 startNumber);
    bool readForSomebodyElse(qint32 cardNumber, qint32 owner);
    // Looks up the card's owner and stores the card for him; looked up
    // again when a refused post finds him changed in what he was found by.
    TCardEntryResult enterRecord(TDBSITeilnSatz &card, const TControlCard *fromStation, qint32 startNumber);
    // The look at runners, cards and punches and the questions; false when
    // nothing is to be stored (result says why).
    bool lookUpOwner(TDBSITeilnSatz &card, qint32 startNumber, Owner &owner, TCardEntryResult &result);
    void appendLog(const TControlCard &card, double readTime);
    void store(TDBSITeilnSatz &card, const Owner &owner, TCardEntryResult &result);
    // After a refused post, with the runners read afresh: whether the owner
    // is still the one the look-up found (his card number and category as
    // they were when he was found).
    bool stillOwner(const Owner &owner);
    void readRunnersAfresh();
    // Under the card's write lock: the runners, cards and punches read again
    // when anything was written since the look, and the owner checked.
    void lookAgainUnderWriteLock(const Owner &owner, TCardEntryResult &result);
    void storeOnce(TDBSITeilnSatz &card, const Owner &owner, TCardEntryResult &result, bool coursesFresh);
    // The owner's course of the stage, -1 when his category has none. A
    // category or course not found in look-ups that were not just read
    // afresh is no answer: it throws, and the store reads them again.
    int courseOfOwner(bool coursesFresh);
    void readCoursesAfresh();
    void readAllAfterFailure();
    TReadResult readResult();
    QString participantText();
    // The questions. Asking one ends the read of the look-ups first, and the
    // thread's lock patience is lifted while the box is up.
    int askOwnerStartNo(int startNo, qint32 cardNumber);
    bool askYesNo(const QString &caption, const QString &text);

    TMessageCardQuestions m_messageQuestions;
    TCardQuestions *m_questions;
    QString m_wkFolder;
    std::unique_ptr<Table> m_teiln, m_kat, m_club, m_bahnen, m_bahnTeil, m_bahnPosten, m_teilnZeit, m_siTeiln,
        m_siOther, m_siLost;
    bool m_archivePending = false;
    QFile m_log;
    bool m_logged = false; // the card being entered went into the log
    TTeilnZeitSatz m_times;
    // The database as this service last looked at runners, cards and
    // punches: when nobody wrote since, its cursors are current and need no
    // new read.
    SeenStamp m_seen;
    // Categories and courses change seldom: read again when the change log
    // says they were written, and after any failure (a read cut off by a
    // lost connection may have left them half read).
    std::unique_ptr<TTablesWatch> m_courses;
    TWKZeit m_finishBeforeStartTurn = 0; // of the card stored last
    TWKZeit m_replacedFinish = WKZeitNone; // of the card stored last
    TWKZeit m_replacedByCard = WKZeitNone; // of the card stored last
    TReadResult m_owner; // the card being entered: its number and the runner found for it
    // The look-ups of a card before its transaction as one read of a file:
    // its shared lock taken once instead of once per statement. Ended before
    // any question: no workstation could store while the answer is awaited.
    std::unique_ptr<ReadTransaction> m_lookups;
};

// One card of a batch as its report line shows it: entered or why not.
struct TCardBatchLine
{
    bool ok = false;
    QString text;           // the result, a German key ("neu eingetragen", ...)
    double readTime = 0;    // when the card was read; 0: not known
    qint32 cardNumber = 0;
    qint32 startNumber = 0; // the card's own start number
    TReadResult owner;      // the participant it was entered for, when ok
};

// The lines of one batch under their header. A station's block is closed
// by an empty row.
struct TCardBatchBlock
{
    QString header;
    bool station = false;
    QList<TCardBatchLine> lines;
};

// The cards of a station memory, oldest first, each entered like a card read
// at the station, in its own transaction and appended to the card log
// (entry.Settings.logFile), but without any question: an unknown card goes to
// a reserve place. A faulty card, a card without a number and a card that
// fails give "Fehlerhafte SI-Karte", and the next card follows. now: the
// time in the header.
TCardBatchBlock EnterStationCards(TCardEntry &entry, const TStationCards &station, const QDateTime &now);

enum class TLogEntryStatus {
    Entered,
    OlderVersion, // records of another size: nothing entered
    NotOpened,
};
// Every record of a card log file entered like a station's stored card,
// without writing any log: a record that cannot be read (card number 0 or
// below) or fails gives "Fehlerhafte SI-Karte" and the next follows. A card
// entered before is found on the participant or reserve place that got it,
// so entering a file again makes no new reserve place. progress(done, total)
// runs between records, never inside a card's transaction.
TLogEntryStatus EnterLogCards(TCardEntry &entry, const QString &file, TCardBatchBlock &block,
                              const std::function<void(int done, int total)> &progress = {});

