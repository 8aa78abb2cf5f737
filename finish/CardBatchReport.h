#pragma once

#include "finish/CardEntry.h"

#include <QList>
#include <QString>

class TRptDocument;

// The report of the cards entered in batches (a station's memory, a card
// log), written into the card desk's report; the entry itself
// (EnterStationCards, EnterLogCards) knows no report.

// Per block an empty row, its header and an empty row, one row of line
// layout 1 per card (LogLine), and after a station's lines another empty row.
void BuildCardBatchReport(const QList<TCardBatchBlock> &blocks, TRptDocument &doc);
// The row of line layout 1 of one card, by report field id: 76 read time,
// 140 card number, 0 the translated result; a card entered shows its
// participant (2 club, 46 its nation, 1 name, 3 and 15 category, 48 year of
// birth, 5 start number, 140 the card number stored, 40 to 45 Num and Text),
// one that was not its own start number in 5.
QString LogLine(const TCardBatchLine &line, TRptDocument &doc);
