#pragma once

#include "core/SIKarten.h"

#include <QStringList>

#include <functional>

class BatchRow;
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

    // Stores the record under RecNr; a record without an owner (RecNr 0 or
    // less) is a failure. A failure is shown and leaves SITeiln as it was; the
    // result says whether it stored. The record's own times stay as they are.
    bool SaveToTable(Table &siTeiln);
    // The same without messages; throws on failure (for a caller's transaction).
    void WriteToTable(Table &siTeiln);
    bool LoadFromTable(Table &siTeiln) override;
    // The fields a card is loaded from, IdNr first, for a batch read of
    // SITeiln; LoadFromRow loads one such row from column `first` on (IdNr
    // there). RecNr stays as the caller set it.
    static const QStringList &StoredFields();
    void LoadFromRow(const BatchRow &row, int first = 0);
    // Takes over a record read from the card log; RecNr and Settings stay.
    bool AssignFromTxt(const TTxtSITeilnSatz &log);

private:
    template <typename Columns> void readStored(const Columns &columns);
};

// True when the participant has a stored card (SICnt and SIKartenNr above 0);
// the table is left on that record.
bool SICardAlreadyRead(qint32 idNr, Table &siTeiln);

// Stores a card read at the finish: the card in SITeiln, the time record in
// TeilnZeit and, through setTeilnFields on the participant's Teiln record in
// edit state, the participant: all three or none. Teiln must be on the
// participant. A card without an owner, or of another participant than the
// time record, is a failure. A failure is shown; the result says whether it stored.
bool StoreReadCard(TDBSITeilnSatz &card, const TTeilnZeitSatz &times, Table &siTeiln, Table &teilnZeit, Table &teiln,
                   const std::function<void(Table &teiln)> &setTeilnFields);
