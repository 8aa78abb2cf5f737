#pragma once

#include "startlists/StlDraw.h"

#include <QString>

#include <functional>
#include <vector>

class TWarteBox;

// Start numbers without a screen: by category (or course), a block of
// consecutive numbers in start order whose first number the unit keeps in
// StartNr1; by club, club after club with the vacancies last; and the check
// that a unit's block holds exactly its participants. Each run is one
// transaction. The reserve category 11000 is never numbered.

// 1 for the second place of a double-start pair, else 0 (the rows of the
// shown start list decide).
using TSecondOfPair = std::function<int(qint32 idNr)>;

// The numbering order of one unit's participants (indices): start time (plus
// secondOfPair, when given, for the timed ones), then IdNr; no time last.
std::vector<int> NumberingOrder(const std::vector<TDrawTeiln> &teiln, const TSecondOfPair &secondOfPair);

// Numbers the unit from counter on and sets its StartNr1 := counter; the
// counter advances by the number of its participants (vacancies included).
// secondOfPair is used for a double-start unit only.
bool AssignStnoKat(const QString &folder, const TDrawSettings &settings, int unitNr, int &counter,
                   const TSecondOfPair &secondOfPair = {});
// Every unit in number order from `first`, the counter running on. The unit
// `shownUnit` (the one a window shows) numbers its double-start pairs by
// secondOfPair, every other unit by IdNr.
bool AssignStnoAllKat(const QString &folder, const TDrawSettings &settings, int first, TWarteBox *box = nullptr,
                      int shownUnit = -1, const TSecondOfPair &secondOfPair = {});
// The participants of one club in the order of the ClubNrName index.
bool AssignStnoClub(const QString &folder, int clubNr, int &counter);
// Clubs above 0 in number order, then the vacancy club 0.
bool AssignStnoAllClubs(const QString &folder, int first, TWarteBox *box = nullptr);

// True when the unit has no first number or no places, or when exactly
// entries + vacant places participants of the competition hold the numbers
// StartNr1 .. StartNr1 + n - 1. counts: the entry counts to use (none: counted now).
bool CheckStnoRange(const QString &folder, const TDrawSettings &settings, int unitNr,
                    const TKatAnzList *counts = nullptr);
