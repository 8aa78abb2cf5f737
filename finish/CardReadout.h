#pragma once

#include "finish/CardEntry.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QTime;
class QTimer;
class TSIV3LeseTreiber;

// What the status bar of the readout says while cards wait for the database:
// how many, the first of them and when it was last tried.
QString CardsWaitingText(int count, qint32 firstCard, const QTime &now);
// The same while another workstation holds the write lock, or while the
// server answers too slowly for the window to wait (serverSlow).
QString CardsWaitingForLockText(int count, bool serverSlow = false);

// The cards a reader driver has read, entered one after the other, oldest
// first: each card is stored (TCardEntry) and only then acknowledged to the
// station; a card that is not stored is refused. While a batch runs (also
// while a question about one of its cards is open), further reads only queue
// in the driver's card list and are entered after it, in the order read: no
// card leaves the list without being handled. A card that has left the
// station meanwhile (also while its store waited for the database) is
// entered but not answered, so the station never beeps "good" for another
// runner's card; the result says so (TReadResult::TakenOutBeforeAnswer).
//
// A card that cannot be stored because the database cannot be reached (the
// server away) is kept, unanswered, and entered again every few seconds and
// as soon as the server is back, before the cards read after it: it is
// stored then, and answered when it is still in the station. A card that
// meets another workstation's write lock waits the same way (a store never
// waits for a lock longer than LockWaitMs) and is tried again every
// LockRetryMs until the lock goes; so does a card whose store the server
// did not answer within that patience and the way there and back (its
// statement cancelled, the session kept): a stalled server holds the
// window's thread no longer than for a lock.
class TCardReadout : public QObject
{
    Q_OBJECT
public:
    // Neither is owned.
    TCardReadout(TSIV3LeseTreiber &driver, TCardEntry &entry, QObject *parent = nullptr);
    ~TCardReadout() override;

    // What the window does with each handled card (its log row, messages,
    // labels); runs after the card was answered. Its exceptions are dropped.
    std::function<void(const TControlCard &card, const TCardEntryResult &result)> OnCard;
    // A card kept because the database cannot be reached (each attempt).
    std::function<void(const TControlCard &card, const TCardEntryResult &result)> OnWaiting;
    // Before each attempt at a card: the window brings the entry's settings
    // up to date (the zero time another workstation changed meanwhile).
    std::function<void()> BeforeCard;
    // The card kept has waited for another workstation's lock, or for a
    // server that answers too slowly (serverSlow: its last attempt's
    // cause), longer than LockPatienceMs (once per card, after the attempt,
    // while it still waits).
    std::function<void(qint32 cardNumber, bool serverSlow)> OnWaitedLong;

    // The driver's card list, until it is empty. A call while a batch runs
    // returns at once: that batch takes the new cards too.
    void ProcessReadCards();
    bool Busy() const { return m_busy; }
    // A card is kept until the database can be reached again.
    bool Waiting() const { return m_waiting != nullptr; }
    // The cards that wait for the database: the one kept and those read
    // after it, each card once however often it was put in (0 when none is kept).
    int CardsWaiting() const;
    // The number of the card kept (0 when none is kept).
    qint32 FirstCardWaiting() const;
    // The card put in last of those that wait (the one kept, or the newest
    // read behind it) and its runner as far as known: what the volunteer
    // sees as the card just read. While the database is away only the card
    // read behind is named by its number: no look-up waits for the server.
    TReadResult LastCardWaiting();

    // The cards that wait (the one kept and those read after it, each card
    // once) handed over to the card log, where "Log-Datei / Eintragen"
    // enters them: those not in it yet are appended. They wait here no
    // longer and are never answered. For the window's close: no card read
    // goes with it. Returns how many were handed over; those the log could
    // not take are counted in notLogged.
    int LogWaitingCards(int *notLogged = nullptr);

    // Milliseconds between two attempts at a kept card.
    static constexpr int RetryMs = 2000;
    // The same for a card kept for another workstation's lock.
    static constexpr int LockRetryMs = 250;
    // How long one attempt waits for another workstation's lock.
    static constexpr int LockWaitMs = 50;
    // How long a card may wait for a lock before the volunteer is told.
    static constexpr int LockPatienceMs = 10000;

private:
    TSIV3LeseTreiber &m_driver;
    TCardEntry &m_entry;
    bool m_busy = false;
    // The card kept while the database is away, and whether it is in the log.
    std::unique_ptr<TControlCard> m_waiting;
    bool m_waitingLogged = false;
    TReadResult m_waitingOwner;   // the kept card's runner, as its last attempt found him
    bool m_waitingLocked = false; // the kept card's last attempt met a lock (else the database was away)
    bool m_waitingSlow = false;   // that lock was a server too slow to answer
    TReadResult m_behindOwner;    // the card read behind the kept one that was shown last, with its runner
    QElapsedTimer m_waitingSince; // the kept card's first attempt
    bool m_toldLong = false;      // OnWaitedLong has run for the kept card
    QTimer *m_retry = nullptr;
};
