#pragma once

#include "core/SICardPunches.h"
#include "core/SIControlCard.h"
#include "core/WKZeit.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// A date-time as the card log and the tables keep it: days since
// 30 December 1899, the fraction being the time of day (local time).
using TDateTimeValue = double;   // the same count as TSIDateTime of the decoder
TDateTimeValue QDateTimeToValue(const QDateTime &dt);
QDateTime ValueToQDateTime(TDateTimeValue value);   // invalid for 0
TDateTimeValue NowValue();

// One special punch of a card (clear, check, start, last, finish).
struct TSIPunchSlot
{
    quint16 Code = 0;
    qint32 Weekday = -1;
    qint32 Time = WKZeitNone;
};

constexpr TWKZeit SIHalfDay = 432000;
constexpr TWKZeit SIWeek = 6048000;

// The card settings of a competition's settings (WK.CFG).
class TPXWKCfg;
TSICardSettings SICardSettingsOf(const TPXWKCfg &cfg);

// A card's times on the chip clock, as the table SITeiln and the card log keep
// them: a card 5 counts 12 hours, a card 6 keeps a weekday (Weekday) and a
// time of day. Codes and times of the punches in card order.
struct TSIChipTimes
{
    TSIPunchSlot Clear, Check, Start, Last, Finish;
    std::vector<TSIPunchSlot> Punches;
};

// The question for the owner of a card whose owner is not found, translated:
// its caption (by whether the card brought a start number) and its label,
// both naming the card read (none for 0 or less), so that the volunteer
// types the start number of this card's runner and not of the one shown last.
QString OwnerStartNoCaption(int startNo, qint32 cardNumber);
QString OwnerStartNoLabel(qint32 cardNumber);

// Competition time of a card 6 weekday time: the day counts from the zero
// weekday; -1 when it cannot be placed.
TWKZeit DayTimeToWKZeit(int zeroWeekday, TWKZeit zeroTime, int weekday, TWKZeit t, bool useWeekday);

// One SportIdent card as the competition sees it: card data, the five special
// punches and the control punches, every time turned from the chip clock into
// competition time (tenths since the stage's zero time) and placed relative to
// start and finish. Card 5 chips count 12 hours, card 6 chips a time of day
// with a weekday. The owner sets Settings from the competition's settings.
class TSITeilnSatz : public TSICardRecordBase
{
public:
    TSITeilnSatz(int recNr, int timeFormat, const QDate &zeroDate, TWKZeit zeroTime, bool clockTime,
                 const TSICardSettings &settings = {});

    TSICardSettings Settings;

    quint8 CardType = 5;
    TDateTimeValue ProdDate = 0;
    qint32 ZeroTime = WKZeitNone;
    qint32 ZeroTime12 = 0;
    qint32 ZeroWeekday = 0;
    QDate ZeroDate;
    int TimeFormat = SSMMSS;
    bool ClockTime = false;
    qint32 StartNumber = 0;
    quint8 Reserved = 0;
    qint32 CardNumber = 0;
    TDateTimeValue ReadTime = 0;
    TDateTimeValue ManualTime = 0;
    qint16 StoreCount = 0;
    QString Surname, FirstName;
    TDateTimeValue BirthDate = 0;
    QString Sex, Club, Country, UserId, ExtraText, EMail, Street, City, PostCode;
    TSIPunchSlot ClearPunch, CheckPunch, StartPunch, LastPunch, FinishPunch;
    quint8 Card5Byte1 = 0;
    quint16 Card5Word2 = 0;
    quint8 CardSeries = 0;
    qint16 StartNumber16 = 0;
    qint32 StartRef = WKZeitNone;
    qint32 FinishRef = WKZeitNone;
    qint32 DayCount = 0;

    // Empties the record with these time settings; RecNr stays.
    virtual void Init(int timeFormat, TWKZeit zeroTime, const QDate &zeroDate, bool clockTime);
    // Init with the record's own settings.
    void Reinit() { Init(TimeFormat, ZeroTime, ZeroDate, ClockTime); }
    bool IsCard6() const { return CardType >= 6; }

    // Fills the record from a decoded card; every time in competition time.
    // RecNr (the owner) stays as the caller set it.
    void AssignCard(const TControlCard &card);
    void SetStartFinish(TWKZeit start, TWKZeit finish) override;
    TWKZeit StartPunchTime() const override { return StartPunch.Time; }
    TWKZeit FinishPunchTime() const override { return FinishPunch.Time; }
    bool LoadFromTable(Table &) override { return false; }

    QString ZeitText(TWKZeit t) const;
    virtual QString PunchCodeText(int i) const;
    QString PunchZeitText(int i) const;
    // The lines of a window's punch list: an empty first line, then tab, code, tab, time.
    QStringList PunchListLines() const;
    // The punches as lines of at most 255 characters for the driver's trace.
    QStringList TraceLines() const;
    // Removes punches with codes above 998 (unreadable card 6 slots).
    void DropInvalidCodes();

    TWKZeit Card5ToWKZeit(TWKZeit t) const;
    TWKZeit WKZeitToCard5(TWKZeit t) const;
    TWKZeit Card6ToWKZeit(int weekday, TWKZeit t) const;
    void WKZeitToCard6(TWKZeit t, qint32 &day, qint32 &time) const;

    // The times turned into chip times, in a copy: the record stays as it is.
    TSIChipTimes ChipTimes() const;
    // Takes the special punches and punches from chip times (codes as given).
    void SetChipTimes(const TSIChipTimes &chip);

    TWKZeit UnwrapBeforeStart(TWKZeit t) const;
    TWKZeit UnwrapAfterStart(TWKZeit t) const;

protected:
    void UnwrapTimes();
};
