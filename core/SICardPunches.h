#pragma once

#include "core/WKZeit.h"

#include <QtGlobal>

#include <vector>

class Table;

// One punch of a SportIdent card: control code and time.
struct TTeilnStempel
{
    quint16 Code = 0;
    qint32 Time = WKZeitNone;
};

// The punches of a card in the order they were added (card order).
class TTeilnStempelList
{
public:
    void Add(quint16 code, qint32 time) { m_items.push_back({code, time}); }
    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const TTeilnStempel &operator[](int i) const { return m_items[size_t(i)]; }
    TTeilnStempel &operator[](int i) { return m_items[size_t(i)]; }
    void Delete(int i) { m_items.erase(m_items.begin() + i); }
    void Clear() { m_items.clear(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }

private:
    std::vector<TTeilnStempel> m_items;
};

// The competition's SportIdent settings that decide how chip times unwrap.
struct TSICardSettings
{
    bool SC6UseWeekday = false;   // the competition spans more than 24 hours
    bool SC5Use12H = false;       // the competition spans 12 to 24 hours
    bool UseStart = false;        // the card's start punch replaces the drawn start
    bool ReadFinishTime = false;  // SIReadFinishTime: the card's finish punch replaces the given finish
};

// What the time records need of a SportIdent card record (TSITeilnSatz).
class TSICardRecordBase
{
public:
    virtual ~TSICardRecordBase() = default;

    // IdNr of the participant the record belongs to; -1 none.
    qint32 RecNr = -1;
    // Control punches in card order, times in competition time.
    TTeilnStempelList Punches;

    // Places the chip times relative to start and finish (36000001: none).
    virtual void SetStartFinish(TWKZeit start, TWKZeit finish) = 0;
    // Loads the stored card of RecNr from table SITeiln; false when there is none.
    virtual bool LoadFromTable(Table &siTeiln) = 0;
    // The card's start punch, 36000001 when it has none.
    virtual TWKZeit StartPunchTime() const = 0;
    // The time in the card's finish slot (what every finish station writes),
    // 36000001 when it has none.
    virtual TWKZeit FinishPunchTime() const { return WKZeitNone; }
};
