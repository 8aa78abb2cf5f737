#pragma once

#include "core/Money.h"
#include "platform/Table.h"

#include <QList>
#include <QString>

// The rules of the participant entry window that need no screen: the values
// a new row starts with, the fee of a category, the checks before a row is
// stored (in their fixed order), the narrowing of the grid after a new entry
// and the step to the next participant without a card. The window
// (entries/PXMldTeilnehmerForm.h) shows and calls them.

// The view options that switch checks on (program INI, [General]).
struct TeilnCheckSettings
{
    bool showStno = false;      // start numbers: required and unique
    bool showStart = false;     // start times: required; the run time is computed
    bool showClubTIdnr = false; // the runner's id within the club: required for a new row, unique per club
    bool showSICardno = false;  // card numbers: a duplicate is asked about
    int stage = 1;              // the per-stage fields: SIKartenNr + digit, Start + digit, ...
    int pendingClubNr = -1;     // a club of the archive that is copied when the row is stored
};

// What the checks keep between two rows: the club and category of the last
// row that came as far as being stored (for the insert filter); -1 when none.
struct TeilnLastStored
{
    int clubNr = -1;
    int katNr = -1;
};

// The row teiln is editing or inserting, checked in this order:
//  1 start number required (showStno)       8 remember club and category
//  2 start time required (showStart)        9 duplicate card: error, then the
//  3 Name, Maennlich, KatNr required          question (No is the default)
//  4 ClubIdNr required for a new row       10 category exists
//  5 IstStartGeld not null                 11 club exists (a negative ClubNr is no club)
//  6 start number unique (showStno)        12 vacant club (0): the name "Vakant"
//  7 club id unique in the club            13 run time := finish - start (showStart)
// A refusal has been shown through the message service; the result is then
// the name of the field to focus and the row must stay open. Empty: store it.
QString CheckTeilnRecord(Table &teiln, Table &kat, Table &club, const TeilnCheckSettings &settings,
                         TeilnLastStored &last);

// The fee of the participant's category: 0 when KatNr is below 1 or unknown,
// else Startgeld2 of the category when startgeld2 is set, otherwise Startgeld.
// kat's cursor moves.
Money GetKatStartgeld(const Table &teiln, Table &kat, bool startgeld2);

// What a new row takes over from the row the cursor stands on before the
// insert; the plain values (no category, no club, no block, male) when the
// table is empty.
struct TeilnNewValues
{
    int startNr = -1; // the next start number; -1 when start numbers are not shown
    int katNr = -1;
    int clubNr = -1;
    int stBlock = -1;
    bool maennlich = true;
};
TeilnNewValues RememberTeilnValues(Table &teiln, bool showStno, int stage);

// Fills the row being inserted: the record defaults of a participant, then
// the remembered values; the start time the course or category gives, when
// it gives one. bahnen and kat: the competition's tables (their cursors move).
void FillNewTeilnRecord(Table &teiln, Table &bahnen, Table &kat, const TeilnNewValues &values, int stage);

// The start time GetStartTime gives for the row in the stage; none: WKZeitNone.
int TeilnStartTime(Table &teiln, Table &bahnen, Table &kat, int stage);

// The filter that narrows the grid to the group just entered, by the sort
// order: the club for "ClubIdNr" and "ClubNrName", the category for "KatNr",
// none for every other order.
QList<FilterCondition> InsertFilterFor(const QString &indexName, const TeilnLastStored &last);

// Moves teiln forward from its current row (which is not tested) to the next
// one whose card number of the stage is not above 0. False when there is
// none: the cursor then stands on the last row.
bool JumpToNextWithoutCard(Table &teiln, int stage);

// The next IdNr for a new participant: the highest IdNr + 1, at least 1.
// ids is a cursor of the participant table in its primary order, kept open
// for this; hint is the last number drawn with it (0 at first). Only the
// records from the hint up are read, so a table of many thousand rows is not
// read whole for each new entry; when they are gone (deleted elsewhere) the
// whole table decides. Call it inside the insert's write transaction.
int NextTeilnIdNr(Table &ids, int &hint);

// A per-stage field name: base + stage digit (Start1, SIKartenNr1).
QString StageField(const char *base, int stage);
