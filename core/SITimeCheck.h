#pragma once

#include "core/SICardPunches.h"
#include "core/WKZeit.h"

#include <QDate>
#include <QString>

// The check of stored SportIdent cards against the participants' stored
// punches, after the settings that place card times have changed.

// The settings against which stored cards are placed.
struct TSICheckSettings
{
    bool clockTime = true;          // StZAbs
    TWKZeit zeroTime = WKZeitNone;  // StZT of the stage
    QDate zeroDate;                 // StZTDate of the stage
    bool readStartTime = false;
    bool readSplitTimes = true;
    bool readFinishTime = false;
    TSICardSettings card;           // how the chip times unwrap
};
// Those of the open competition's stage (program and competition settings).
TSICheckSettings SICheckSettingsOf(int stage);
// Compares every participant's stored punches with its stored card under the
// current settings; after asking, stores the card's version where they differ.
void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings);
