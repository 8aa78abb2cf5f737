#pragma once

#include "finish/CardEntry.h"

#include <QObject>

#include <functional>

class TSIV3LeseTreiber;

// The cards a reader driver has read, entered one after the other, oldest
// first: each card is stored (TCardEntry) and only then acknowledged to the
// station; a card that is not stored is refused. While a batch runs (also
// while a question about one of its cards is open), further reads only queue
// in the driver's card list and are entered after it, in the order read: no
// card leaves the list without being handled. A card that has left the
// station meanwhile is entered but not answered, so the station never beeps
// "good" for another runner's card.
class TCardReadout : public QObject
{
    Q_OBJECT
public:
    // Neither is owned.
    TCardReadout(TSIV3LeseTreiber &driver, TCardEntry &entry, QObject *parent = nullptr);

    // What the window does with each handled card (its log row, messages,
    // labels); runs after the card was answered. Its exceptions are dropped.
    std::function<void(const TControlCard &card, const TCardEntryResult &result)> OnCard;

    // The driver's card list, until it is empty. A call while a batch runs
    // returns at once: that batch takes the new cards too.
    void ProcessReadCards();
    bool Busy() const { return m_busy; }

private:
    TSIV3LeseTreiber &m_driver;
    TCardEntry &m_entry;
    bool m_busy = false;
    // The first cards of the list that are no longer in the station, and
    // whether the card being entered has left it.
    int m_gone = 0;
    bool m_currentGone = false;
};
