#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// A date and time of the Delphi kind: days since 30 December 1899, time of day
// as the fraction. 0 stands for "no date" in the card records.
using TSIDateTime = double;

struct TSIPunch
{
    quint16 Code = 0;
    qint32 Weekday = 0;   // 0 Sunday .. 6 Saturday, -1 none
    qint32 Time = 0;
};

// One card 5 or card 6 as the station's bytes decode it, times on the chip's
// clock. The reader driver queues them until a window takes one and hands it
// to the card record (TSITeilnSatz::AssignCard).
struct TControlCard
{
    TSIDateTime ProdDate = 0;
    quint8 CardType = 0;
    quint8 Card5Byte1 = 0;
    quint16 Card5Word2 = 0;
    qint32 CardNumber = 0;
    quint8 CardSeries = 0;
    qint32 StartNumber = 0;
    qint32 Card6Number = 0;
    // Card 6: the number of punches (at most 64). Card 5: the record counter
    // as read, one more than the punches and not limited.
    quint8 PunchCount = 0;
    bool Valid = false;
    // Punch k of the card is Punches[k - 1].
    std::array<TSIPunch, 64> Punches{};
    QString Surname, FirstName;
    TSIDateTime BirthDate = 0;
    QString Sex, Club, Country, UserId, ExtraText, EMail, Street, City, PostCode;
    TSIPunch ClearPunch, CheckPunch, StartPunch, FinishPunch, LastPunch;
    // Which stay of a card in the reading station it was read during (the
    // reader driver counts them); 0: not read from a card in the station
    // (a station's memory, a card sent unannounced).
    quint32 StationVisit = 0;
    // When the reader driver had the card whole (the card list's time); 0:
    // not known, the card record takes the time it is made.
    TSIDateTime ReadTime = 0;
};

inline bool CardReadOK(const TControlCard &card) { return card.Valid; }
