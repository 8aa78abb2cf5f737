#pragma once

#include "core/SICardPunches.h"
#include "core/SIControlCard.h"
#include "core/WKZeit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// One column of a line of the station dialog's card list: the text is drawn
// right-aligned between left and right.
struct TStationLineColumn
{
    int left = 0;
    int right = 0;
    QString text;
};

// The columns of a list line in an item width: u = width / 29, the columns
// run from u to 6u, 7u to 15u, 16u to 18u and 19u to 28u. The fields before
// the first three tabs fill the first columns in order; what follows the last
// of them, trimmed, goes to the fourth. A card line "n, start number, card
// number" thus puts the card number into the wide fourth column.
std::array<TStationLineColumn, 4> StationLineColumns(int itemWidth, const QString &line);

// How the cards of a station turn into card records (the competition's zero
// time and date, its time format, the card settings).
struct TStationCardSettings
{
    TWKZeit zeroTime = 0;
    QDate zeroDate;
    int timeFormat = 0;
    bool clockTime = false;
    TSICardSettings card;
};

// The list of a station's cards: one line per valid card, "n<tab>start
// number<tab>card number" (numbers empty when 0 or below), the faulty cards
// only counted, and the punches of each card for the trace. A card that
// cannot be made into a record is left out.
struct TStationCardLines
{
    QStringList lines;
    int faulty = 0;
    QStringList trace;
};
TStationCardLines StationCardLines(const QList<TControlCard> &cards, const TStationCardSettings &settings);

