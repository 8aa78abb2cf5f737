#pragma once

#include "core/SIControlCard.h"

#include <QList>
#include <QString>

// What one read of a readout station's memory hands to the window that enters
// it: the station as the dialog shows it, and its stored cards oldest first.
// Faulty cards are included: whoever enters them reports them.
struct TStationCards
{
    QString BoardNumber; // the station's serial number as shown
    QString ModeText;
    QString CodeNumber;
    QList<TControlCard> Cards;
};

// Enters the cards of a station memory ("Speichern" of the station dialog).
// Runs synchronously: when it returns every card is entered or reported.
class TStationCardsOwner
{
public:
    virtual ~TStationCardsOwner() = default;
    virtual void EnterStationCards(const TStationCards &station) = 0;
};
