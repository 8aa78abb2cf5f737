#pragma once

#include "core/SIControlCard.h"
#include "core/WKZeit.h"
#include "devices/SILink.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// How the bytes a SportIdent station delivers become card numbers, control
// codes and punch times. Times are tenths of a second on the chip's clock:
// a card 5 runs over 12 hours, a card 6 over a day with a weekday.

// Reserved times produced by the decoders.
constexpr qint32 SITimeNone = WKZeitNone;
constexpr qint32 SITimeEmptyPunch = WKZeitZeroText;   // shown as "0.00"
constexpr qint32 SITimeInvalidRecord = 36000102;      // card 6 record without a usable code


// One punch received online, in arrival order.
struct TOnlineStempel
{
    quint8 TRecord = 0;     // 0xFF when the station sent a 'T' record
    quint16 Code = 0;       // 0 when the record carries none
    qint32 CardNumber = -1; // -1 when the record carries none
    qint32 Weekday = -1;
    qint32 Time = SITimeNone;
};

// Owns its punches and keeps them in arrival order.
class TOnlineStempelList
{
public:
    void Add(quint8 tRecord, quint16 code, qint32 cardNumber, qint32 weekday, qint32 time);
    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    TOnlineStempel &Items(int index) { return *m_items.at(index); }
    const TOnlineStempel &Items(int index) const { return *m_items.at(index); }
    // The oldest punch, removed from the list.
    std::unique_ptr<TOnlineStempel> TakeFirst();
    void Delete(int index);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TOnlineStempel>> m_items;
};

// Owns the decoded cards, oldest first.
class TControlCardList
{
public:
    // Stamps the card's read time (ClockNow) unless it has one.
    void Add(std::unique_ptr<TControlCard> card);
    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    TControlCard &Items(int index) { return *m_items.at(index); }
    const TControlCard &Items(int index) const { return *m_items.at(index); }
    // The oldest card, removed from the list.
    std::unique_ptr<TControlCard> TakeFirst()
    {
        if (m_items.empty())
            return nullptr;
        auto first = std::move(m_items.front());
        m_items.erase(m_items.begin());
        return first;
    }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TControlCard>> m_items;
};

// Type 5 or 6 as given; 0 derives it (6 when b2 is above 4); other values count as 5.
qint32 DecodeSICardNo(quint8 b3, quint8 b2, quint8 b1, quint8 b0, int type);
// Bits 6 and 7 of PTD are bits 8 and 9 of the code.
quint16 DecodeSICodeNo(quint8 ptd, quint8 cn);

struct SIDecodedTime
{
    qint32 Weekday = -1;
    qint32 Time = SITimeNone;
};
SIDecodedTime DecodeSITime(quint8 td, quint8 th, quint8 tl);
qint32 SITimeErrorValue(quint8 th, quint8 tl);
QString SITimeErrorText(qint32 time);
QString SIWeekdayText(int number, bool numeric);

// One card 6 punch record PTD CN TH TL.
TSIPunch DecodeCard6Punch(const char *record);

// The answer of a card 5 read without its command byte: one leading byte, then
// the 128-byte image. nullptr when decoding failed.
std::unique_ptr<TControlCard> DecodeCard5Image(const QByteArray &answer);
// The answer of a card 6 block read without its command byte: two leading
// bytes, then the 128-byte block 0, 1, 6 or 7. The card number of block 0 is
// the one the station announced.
void DecodeCard6Block(const QByteArray &answer, int block, TControlCard &card, qint32 announcedCardNumber);

// Online punch records with their command byte: 'S' or 'T' (12 bytes) and
// '3' (7 bytes). Short records are ignored.
void DecodeOnlinePunch(const QByteArray &message, TOnlineStempelList &list);
void DecodeShortOnlinePunch(const QByteArray &message, TOnlineStempelList &list);
