#pragma once

#include "core/SIControlCard.h"
#include "platform/Table.h"

#include <QList>
#include <QMap>
#include <QString>

// The rules of the on-the-day entry window (entries/PXMldDirektForm.h) that
// need no screen: the values a new entry starts with, the checks before it
// is stored, the row it leaves in the log, when a sheet of labels is due,
// and what a SportIdent card read at the desk writes into the entry.

// What the next new entry takes over from the one stored before it.
struct DirektNewValues
{
    int katNr = -1;
    int clubNr = -1;
    bool maennlich = true;
};

// The values of the entry the cursor stands on (just stored); with
// creating the empty defaults: no category, no club, male.
DirektNewValues RememberDirektValues(Table &teiln, bool creating);

// Fills the row being inserted: the participant defaults, the remembered
// category, club and sex, the next start number (when shown), paid, every
// stage without a start time, then the start time the course gives.
void FillNewDirektRecord(Table &teiln, Table &bahnen, Table &kat, const DirektNewValues &values, int stage,
                         bool showStno);

struct DirektCheckSettings
{
    bool showStno = false;   // the start number field is on: required and unique
    bool showStart = false;  // the start time field is on: required
    int stage = 1;
};

// The entry teiln is typing, checked in this order:
//  1 start number required (showStno)     5 start number unique (above 0)
//  2 Name, Maennlich, KatNr required      6 card held by another entry: error,
//  3 start time given (showStart)           then the question (No default)
//  4 IstStartGeld required                7 category exists
//                                         8 club exists (negative: no club)
// A refusal has been shown through the message service; the result is the
// field to focus. Empty: store it.
QString CheckDirektRecord(Table &teiln, Table &kat, Table &club, const DirektCheckSettings &settings);

// The cells of one log row by report field id.
struct DirektLogSettings
{
    int stage = 1;
    int nameLayout = 0;
    int timeFormat = 0;
    bool clockTime = false;
    int zeroTime = 0;     // the stage's zero time, for clock times
};
QMap<int, QString> DirektLogCells(Table &teiln, Table &kat, Table &club, Table &adress,
                                  const DirektLogSettings &settings);

// Whether leaving the card number looks the card up in the archive: the
// archive window is shown and the entry has a card number of the stage but
// no name yet (a typed name is never overwritten).
bool DirektLooksUpCard(bool archiveShown, const Table &teiln, int stage);

// Whether a sheet of labels is due: automatic labels on and at least a
// sheet's worth of rows waiting (a sheet of 0 labels never fills).
bool DirektLabelsDue(bool autoLabels, int waiting, int labelsPerSheet);

// Whether the card carries its holder's personal data (a name).
bool CardHasPersonalData(const TControlCard &card);

struct DirektCardSettings
{
    int stage = 1;
    bool personalData = false;  // "Name von SI-Karte"
    bool copyClubno = false;    // "Club-Nr. uebernehmen": new clubs numbered from 90001
};

// Writes a card read at the desk into the entry teiln is typing (put into
// edit mode when it was only shown): the stage's card number and, when the
// card carries them and personal data are asked for, name, first name, year,
// sex, database id, the holder's address and club. A card without personal
// data leaves what was typed. club and adress: the competition's tables; a
// new address or club is stored at once. Returns the field to focus.
QString ApplySICardToEntry(Table &teiln, Table &club, Table &adress, const TControlCard &card,
                           const DirektCardSettings &settings);
