#pragma once

#include "finish/CardEntry.h"

#include <memory>

class Table;
class TDBSITeilnSatz;

enum class TCardMoveOutcome {
    Moved,   // stored
    Refused, // refused with a message; nothing changed
    Kept,    // the user said "Nein"; nothing changed
    NoCard,  // there is no stored card to move; nothing changed
};

struct TCardMoveResult
{
    TCardMoveOutcome outcome = TCardMoveOutcome::NoCard;
    qint32 reserve = -1;         // the reserve place made for a card
    bool reserveDeleted = false; // the card's old reserve place is gone
    bool twoOwners = false;      // the card now belongs to two real participants
};

// Moves stored SportIdent cards (SITeiln) between participants, as the
// time evaluation's chip panel asks: a card given to a participant carries
// its punches into his times (start, finish, run time, status 0); a card
// taken away, or pushed aside by another, goes to a new reserve place with
// its own times; an emptied reserve place goes. Every question is asked
// before the write; each move is one transaction, so a failure leaves the
// participants, reserve places, cards and punches as they were (and throws).
class TCardMove
{
public:
    // questions: not owned; null asks through the message service.
    TCardMove(const QString &wkFolder, const TCardEntrySettings &settings, TCardQuestions *questions);
    ~TCardMove();
    TCardMove(const TCardMove &) = delete;
    TCardMove &operator=(const TCardMove &) = delete;

    // Gives the card stored for cardOwner to target. A card of somebody else
    // is refused for a reserve place; a target with a card of his own is
    // asked about, and his card goes to a new reserve place. The card's old
    // reserve place goes; an old owner who is a real participant keeps it
    // too, and that is reported after the move.
    TCardMoveResult Assign(qint32 cardOwner, qint32 target);
    // Takes the participant's card away: a reserve place goes with it
    // (asked); a real participant's card goes to a new reserve place (asked)
    // and he keeps his times with card number -1.
    TCardMoveResult Delete(qint32 participant);

    TCardEntrySettings Settings;

private:
    std::unique_ptr<TDBSITeilnSatz> newCard() const;
    QString stageField(const char *base) const;
    int courseOf(Table &teiln);
    TWKZeit cardStart(Table &teiln, const TDBSITeilnSatz &card, bool &mass);
    // The card's punches into the participant's times and the card, Teiln on him.
    void storeCardFor(qint32 idNr, TDBSITeilnSatz &card, bool setCardNumber);
    void toNewReserve(qint32 owner, TCardMoveResult &result);
    void deleteParticipant(qint32 idNr);
    void refreshAll();

    TMessageCardQuestions m_messageQuestions;
    TCardQuestions *m_questions;
    std::unique_ptr<Table> m_teiln, m_kat, m_bahnen, m_bahnTeil, m_bahnPosten, m_teilnZeit, m_siTeiln;
};
