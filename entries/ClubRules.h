#pragma once

#include <QList>
#include <QString>

#include <utility>

class Table;
class TLabelPrintOut;

// The rules of clubs and their addresses that need no screen: the next club
// number, the checks before a club is stored (in their order), what may be
// deleted, the writes of a club together with its addresses (each in one
// transaction), the vacant club 0, and the report, label and interface texts
// of a club. The clubs window (entries/OLMldClubForm.h), the club dialog and
// the entry windows show and call them.

// Club 0 is the vacant club: it holds the vacant start places. Every other
// club is numbered in 1..999999.
constexpr int VacantClubNr = 0;
constexpr int ClubNrMin = 1;
constexpr int ClubNrMax = 999999;
// Clubs numbered by hand stay below this when archive club numbers are taken
// over into the competition, so the two never meet.
constexpr int ArchiveClubNrFloor = 90001;

// The three address links of a club, in order.
inline const char *const ClubAdressFields[3] = {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"};

// The highest ClubNr + 1, at least 1; raised to 90001 when archive club
// numbers are kept (AppCfg().ArchiveCopyClubno) and it lies below.
int NextClubNr(const Table &club, bool archiveClubNumbers);

// Whether the club exists (club 0 included); moves no cursor of the caller.
bool ClubExists(const Table &club, int clubNr);
// Whether a participant of the competition teiln belongs to refers to the club.
bool ClubInUse(const Table &teiln, int clubNr);

struct ClubCheckSettings
{
    // The clubs window and a new club of the dialog: 1..999999 only. The
    // dialog editing the vacant club leaves its 0 alone.
    bool allowVacant = false;
};

// The club that club is editing or inserting, checked in this order: number
// and place required, number range, unique number, Ort and Abk unique
// together (letter case ignored, umlauts too), and no renumbering of the
// vacant club or of a club in use (earlierClubNr: the number when the edit
// began, -1 for a new club). A refusal has been shown; the result is then the
// field to focus. Empty: the club may be stored.
QString CheckClubRecord(Table &club, const Table &teiln, int earlierClubNr, const ClubCheckSettings &settings = {});

// Whether the club club stands on may be deleted: not the vacant club, and no
// participant of teiln's competition in it. A refusal has been shown.
bool MayDeleteClub(const Table &club, const Table &teiln);

// Deletes the club club stands on and its linked addresses (each above 0 and
// found) in one transaction: all gone or nothing changed (the error is
// thrown).
void DeleteClubWithAddresses(Table &club, Table &adress);

// Posts the pending edits of adress (when any) and then of club in one
// transaction. On failure both tables are back in edit with the values typed,
// and the error is thrown.
void PostClubWithAddress(Table &club, Table &adress);

// A new club for the club dialog: number as NextClubNr, Ort "Verein <nr>",
// with a new empty first address, both stored at once (one transaction) so
// that other windows see them while the dialog is open. The tables stand on
// the new rows afterwards; returns the number.
int CreatePlaceholderClub(Table &club, Table &adress, bool archiveClubNumbers);
// Links a new empty address as the club's first one (club stands on it,
// browsing); both stored in one transaction. Returns the address's IdNr.
int AddFirstAddress(Table &club, Table &adress);

// Adds club 0 with the place "Vakant" to the competition of club when it is
// missing. True when it was added.
bool EnsureVacantClub(Table &club);

// Report cells of the club line (field id, text) and of the i-th address line
// (1..3) of the club club stands on; adress is moved.
QList<std::pair<int, QString>> ClubReportCells(const Table &club);
QList<std::pair<int, QString>> ClubAddressReportCells(const Table &club, Table &adress, int i);

// The IdNr of the club's i-th address (1..3) when it is above 0 and found in
// adress (which then stands on it); else -1.
int ClubAddressId(const Table &club, Table &adress, int i);

// One label of the club club stands on for its i-th address (1..3): the club's
// fields, and the address's when it exists.
void FillClubLabel(TLabelPrintOut &out, const Table &club, Table &adress, int i);
