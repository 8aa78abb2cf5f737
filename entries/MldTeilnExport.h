#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class Table;
class TWarteBox;
class TXMLListRecords;

// The participant lists that need no screen: the counts of the count
// reports and the IOF XML 2.0.3 entry list of the participant window.

// The number of participants per value of an integer field (ClubNr, KatNr)
// over the whole table, read in one pass; a null value counts as -1.
QHash<int, int> CountTeilnBy(const Table &teiln, const QString &field);

// The club count report in numbers: participants without a club (every
// negative club number: -1 entered without club, -10 taken from the archive
// without club), one count per chosen club (club 0, the vacant places,
// included), and the total of both.
struct TeilnClubCounts
{
    int withoutClub = 0;
    QList<std::pair<int, int>> perClub; // ClubNr, count, in the order chosen
    int total = 0;
};
TeilnClubCounts CountTeilnByClub(const Table &teiln, const QList<int> &clubNrs);

// The tables an entry list reads; each cursor moves.
struct EntryListTables
{
    Table &teiln, &club, &adress, &kat, &bahnen;
};

// Writes the entry list of the participants with these IdNr, in this order
// (a participant no longer there is left out): one ClubEntry per run of
// participants of one club, with the club's element, or an empty ClubId for
// participants without a club. The frame, the encoding and the file are
// WriteXMLList's (core/XMLList.h). The box, when given, steps once per
// participant. False, with the previous file untouched, when the file could
// not be written.
bool WriteEntryListXML(const QString &fileName, const QList<int> &teilnIds, const EntryListTables &tables, int stage,
                       int timeFormat, TWarteBox *box = nullptr);
// The same list's records for WriteXMLList (the participant window hands
// them to the base's interface step).
std::unique_ptr<TXMLListRecords> EntryListXMLRecords(const EntryListTables &tables, int stage, int timeFormat);
