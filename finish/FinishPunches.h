#pragma once

#include "finish/FinishJournal.h"

#include <QString>

#include <functional>
#include <memory>

class Table;
struct TOnlineStempel;
struct TTimeOnlineStempel;

// How the punches of a SportIdent station and the records of a timing device
// become finish-journal records, without a window: each call takes one punch
// or record, writes it in one transaction and says what became of it. The
// finish windows' feeds (finish/FinishFeed.h) store every punch, device
// record and PC-clock time through it; tests call it with plain punches.
//
// Nothing a device delivered is lost: when the assignment fails, the time (or
// the card's punch) is kept as a record that belongs to nobody and the
// failure is reported; only when even that cannot be written is the outcome
// Failed, and the caller keeps the punch for its next pass.

// The competition time of a device's time of day: a time earlier in the day
// than the zero time belongs to the next day. 36000100 and above (a station's
// error mark, an empty punch) pass through as they are.
TWKZeit DeviceTimeToWKZeit(qint32 timeOfDay, TWKZeit zeroTime);

enum class TPunchResult {
    Dropped, // not a time (an error mark, an empty punch): nothing written
    Stored,  // in the journal as the rules say
    Kept,    // the rules failed: kept as a record that belongs to nobody
    Failed,  // nothing could be written: the caller keeps the punch
};

struct TPunchOutcome
{
    TPunchResult result = TPunchResult::Dropped;
    int idNr = -1;            // the record written or filled
    bool beep = false;        // the window gives the standard beep
    bool clearPreset = false; // the preset start number was used up
    bool waits = false;       // Failed because the database is held by another or away: nothing tried beyond the store
    bool locked = false;      // and it was another connection's lock (it comes free by itself)
    bool tokenKept = false;   // the journal holds the item's token: the item is found again by it
    QString error;            // why the rules failed (Kept, Failed)
};

class TFinishPunches
{
public:
    // zeroTime: the stage's zero time as a time of day.
    TFinishPunches(TFinishJournal &journal, TWKZeit zeroTime);
    // zeroTime: the stage's zero time as it is now, asked for each time
    // stored (another workstation may change it while the window is open).
    TFinishPunches(TFinishJournal &journal, std::function<TWKZeit()> zeroTime);
    ~TFinishPunches();
    TFinishPunches(const TFinishPunches &) = delete;
    TFinishPunches &operator=(const TFinishPunches &) = delete;

    // The PC clock with chips: the card's punch finds the time taken for its
    // runner. A record of the card waiting for its punch time gets it;
    // else, when the card's owner is known, the oldest free time of the code
    // after the last record that belongs to somebody goes to the owner; else
    // the punch waits in the journal as a card punch without a time.
    TPunchOutcome AssignStempel(const TOnlineStempel &punch);
    // The same for a station that takes the times itself (SportIdent or a
    // timing device with chips). At a start point the code is 1 and the
    // punch of a known card waits as a start record for its start impulse.
    TPunchOutcome AssignStempelAtStation(const TOnlineStempel &punch, bool startPoint);

    // SportIdent without chips: every punch is a time (at a start point a
    // start time), with the preset start number when one is given.
    TPunchOutcome AppendStempelZeit(const TOnlineStempel &punch, bool startPoint, int presetStartNr);
    // SportIdent with chips, a 'T' record: a time; at a start point without a
    // preset start number it fills the oldest start record waiting for its time.
    TPunchOutcome AppendStationZeit(const TOnlineStempel &punch, bool startPoint, int presetStartNr);
    // SportIdent with chips, "Stempel direkt als Zeit speichern": the card's
    // punch is the time of its owner.
    TPunchOutcome StoreStempelAsZeit(const TOnlineStempel &punch, bool startPoint);

    // A timing device without chips: a time at codeNr (a start-channel
    // record at the start, code 1) for the device's bib or else the preset
    // start number.
    TPunchOutcome AppendDeviceZeit(const TTimeOnlineStempel &record, int codeNr, int presetStartNr);
    // A timing device with chips: a start-channel record first fills a start
    // record that waits for its time; every other time goes in at the
    // station's code (-1 without a commanded station).
    TPunchOutcome AppendDeviceZeitSI(const TTimeOnlineStempel &record, int stationCode, int presetStartNr);

    // The PC clock: the time the operator took, with the start number and
    // code typed beside it. When it cannot be stored as the rules say, it is
    // kept with the typed number beside it, unchecked.
    TPunchOutcome StorePCZeit(const TFinishRecord &record);
    // A time typed by hand: appended as it is, unchecked (the operator
    // assigns it in the grid), and never twice for one token.
    TPunchOutcome AppendHandZeit(const TFinishRecord &record);

    // The one rule for a time that cannot be stored as the rules say: store
    // runs in its own transaction (all of it or nothing); when it throws,
    // kept goes into the journal unchecked (Kept, with the reason), for the
    // operator to assign in the grid once the cause is gone; when even that
    // cannot be written the outcome is Failed and the caller keeps the item.
    // A store that found the database held by another connection (beyond
    // the thread's LockWaitLimit) or not answering keeps nothing: Failed
    // with waits, for the caller to try again.
    //
    // With a token set (SetToken), the records written carry it, and a
    // store whose item has a record already (its commit was done, but the
    // answer was lost) writes nothing again: Stored, with that record.
    TPunchOutcome StoreOrKeep(const TFinishRecord &kept, const std::function<TPunchOutcome()> &store);

    // The token of the item the next calls store; 0: none.
    // mayBeStored: a try before may have been written (its answer lost, or
    // the program ended before it knew): the journal is looked at first.
    void SetToken(quint64 token, bool mayBeStored)
    {
        m_token = qint64(token);
        m_lookUp = mayBeStored;
    }

    // The stored record the scan chooses, for tests and the windows:
    // the oldest time of the code after the last record that belongs to
    // somebody (start number or card above 0); -1 when there is none.
    int OldestFreeTime(int codeNr);
    // The oldest start record without a time (a start number above 0) after
    // the last start record with a time; -1 when there is none.
    int OldestWaitingStart(int codeNr);

private:
    // The owner's start number of the card, -1 when nobody has it.
    int ownerOf(int card);
    // The record of the item's token, read afresh; -1 when none (or no token).
    int storedBefore();
    // A device's time is kept without a runner.
    TPunchOutcome guarded(const TFinishRecord &fallback, const std::function<TPunchOutcome()> &work);
    TFinishRecord timeRecord(int codeNr, TWKZeit zeit, int siCnt) const;
    TPunchOutcome stored(int idNr, bool beep = false) const;

    TFinishJournal &m_journal;
    std::function<TWKZeit()> m_zeroTime;
    qint64 m_token = 0;
    bool m_lookUp = false;
    std::unique_ptr<Table> m_cardOwners;
};
