#pragma once

#include "devices/SIKarten.h"

#include <functional>

class Table;
class TTeilnZeitSatz;
class TTxtSITeilnSatz;

// The card record stored in table SITeiln, which keeps the last card read for
// each participant (key IdNr = RecNr). Stored times are chip clock values;
// loading turns them back into competition times.
class TDBSITeilnSatz : public TSITeilnSatz
{
public:
    using TSITeilnSatz::TSITeilnSatz;

    // Stores the record under RecNr (nothing for RecNr 0 or less). A failure
    // is shown and leaves SITeiln as it was; the result says whether it stored.
    // The record's times are chip times afterwards: load it again before use.
    bool SaveToTable(Table &siTeiln);
    // The same without messages; throws on failure (for a caller's transaction).
    void WriteToTable(Table &siTeiln);
    bool LoadFromTable(Table &siTeiln) override;
    // Takes over a record read from the card log.
    bool AssignFromTxt(const TTxtSITeilnSatz &log);
};

// True when the participant has a stored card (SICnt and SIKartenNr above 0);
// the table is left on that record.
bool SICardAlreadyRead(qint32 idNr, Table &siTeiln);

// Stores a card read at the finish: the card in SITeiln, the time record in
// TeilnZeit and, through setTeilnFields on the participant's Teiln record in
// edit state, the participant: all three or none. Teiln must be on the
// participant. A failure is shown; the result says whether it stored.
bool StoreReadCard(TDBSITeilnSatz &card, const TTeilnZeitSatz &times, Table &siTeiln, Table &teilnZeit, Table &teiln,
                   const std::function<void(Table &teiln)> &setTeilnFields);

// Makes the card record of table SITeiln known to the competition data's time checks.
void RegisterSICardRecord();
