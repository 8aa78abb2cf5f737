#pragma once

#include "core/SIKarten.h"

#include <QString>

#include <stdexcept>

class QFile;

// The card log: every card entered into a competition is first appended to a
// file of fixed 960-byte records (little-endian, no header), so cards can be
// listed or entered again later, also into another copy of the competition.
// Times are stored as chip clock values: the 12-hour clock of a card 5, day
// and time of day of a card 6.
class TTxtSITeilnSatz : public TSITeilnSatz
{
public:
    using TSITeilnSatz::TSITeilnSatz;
};

constexpr int SILogRecordSize = 960;

// Byte offsets inside a record.
namespace SILogOffset {
constexpr int CardType = 0;
constexpr int ProdDate = 1;
constexpr int StartNumber = 9;
constexpr int CardNumber = 13;
constexpr int ReadTime = 17;
constexpr int ManualTime = 25;
constexpr int WriteCount = 33;
constexpr int Marker = 35;
constexpr int StartNumber16 = 36;
constexpr int Card5Byte1 = 38;
constexpr int Card5Word2 = 39;
constexpr int CardSeries = 41;
constexpr int Reserved = 42;
constexpr int Surname = 55;
constexpr int FirstName = 76;
constexpr int BirthDate = 97;
constexpr int Sex = 105;
constexpr int Club = 110;
constexpr int Country = 147;
constexpr int UserId = 152;
constexpr int ExtraText = 169;
constexpr int EMail = 186;
constexpr int Street = 223;
constexpr int City = 244;
constexpr int PostCode = 261;
constexpr int ClearPunch = 270;
constexpr int CheckPunch = 280;
constexpr int StartPunch = 290;
constexpr int LastPunch = 300;
constexpr int FinishPunch = 310;
constexpr int Punches = 320;
constexpr int PunchSize = 10;   // code int16, day int32, time int32
constexpr int PunchCount = 64;
} // namespace SILogOffset
static_assert(SILogOffset::PostCode + 1 + 8 == SILogOffset::ClearPunch);
static_assert(SILogOffset::Punches + SILogOffset::PunchSize * SILogOffset::PunchCount == SILogRecordSize);

// A write to the card log failed.
class SILogError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file's size is a multiple of the record size (an empty file counts).
bool IsSILogCurrent(const QString &fileName);
// Keeps a copy of a log of an older version under the name + "V96" (never
// overwriting an earlier copy) and, when copied, starts the log anew.
// Returns the copy's name, empty when the copy failed.
QString RenameOldSILog(const QString &fileName);
// Empties a card log after keeping its bytes in a copy beside it, on the
// disk, under a name no earlier copy has ("silog0001_1.sid", "_2", ...); a
// log that is empty or missing is only made. False when the copy or the
// emptying failed; a failed copy leaves the log as it was. copyName: the
// copy made, empty when none.
bool ClearSILog(const QString &fileName, QString *copyName = nullptr);
// Binds the file to the name and opens it for reading and writing; a missing
// file is created, one of an older version saved away first.
bool OpenSILog(const QString &fileName, QFile &file);
// Writes at record RecNr; a negative RecNr appends and becomes the record's
// number. Throws SILogError when the file cannot be written.
void WriteSILogRecord(TTxtSITeilnSatz &record, QFile &file);
// Reads record RecNr; an unreadable record leaves an empty one with card number -5.
// Times come back as competition times, not yet placed relative to a start.
void ReadSILogRecord(TTxtSITeilnSatz &record, QFile &file);
