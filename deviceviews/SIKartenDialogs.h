#pragma once

#include <QString>

class QListWidget;
class TSITeilnSatz;

// Modal number dialogs over the active window: the start number of a card's
// owner and a card number; -1 when cancelled.
// The owner's start number is asked for naming the card read (cardNumber, none for 0).
int AskOwnerStartNo(int startNo, qint32 cardNumber = 0);
int AskSICardNo(int cardNo);

// Shows the card's punches in a window's list, keeping the selected line.
void FillPunchList(const TSITeilnSatz &card, QListWidget *list);
