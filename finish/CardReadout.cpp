#include "finish/CardReadout.h"

#include "core/LoginRefusal.h"
#include "core/MLTranslator.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/OutsideSignals.h"
#include "platform/ServerStatus.h"

#include <QSet>
#include <QTime>
#include <QTimer>

#include <utility>

QString CardsWaitingText(int count, qint32 firstCard, const QTime &now)
{
    // A server that refused the login is not away: the refusal is said, with its way on.
    if (const std::unique_ptr<ServerLoginRefused> refused =
            Database::server().enabled() ? ServerStatus::heldRefusal() : nullptr) {
        const QString cards = count == 1 ? MLTranslate(QStringLiteral("1 SI-Karte wartet:"))
                                         : MLTranslate(QStringLiteral("%1 SI-Karten warten, die erste:")).arg(count);
        return cards + QLatin1Char(' ') + QString::number(firstCard) + QStringLiteral("  ")
               + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" – ") + LoginRefusedLine(*refused);
    }
    const QString cards = count == 1
                              ? MLTranslate(QStringLiteral("Datenbank nicht erreichbar, 1 SI-Karte wartet:"))
                              : MLTranslate(QStringLiteral("Datenbank nicht erreichbar, %1 SI-Karten warten, die erste:"))
                                    .arg(count);
    return cards + QLatin1Char(' ') + QString::number(firstCard) + QStringLiteral("  ")
           + now.toString(QStringLiteral("HH:mm:ss"));
}

QString CardsWaitingForLockText(int count, bool serverSlow)
{
    const QString cards = count == 1 ? MLTranslate(QStringLiteral("1 SI-Karte wartet"))
                                     : MLTranslate(QStringLiteral("%1 SI-Karten warten")).arg(count);
    return cards + QStringLiteral(": ")
           + (serverSlow ? MLTranslate(QStringLiteral("Server antwortet langsam – wird gleich wieder versucht"))
                         : MLTranslate(QStringLiteral("eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht")));
}

TCardReadout::TCardReadout(TSIV3LeseTreiber &driver, TCardEntry &entry, QObject *parent)
    : QObject(parent), m_driver(driver), m_entry(entry), m_retry(new QTimer(this))
{
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &TCardReadout::ProcessReadCards);
    // The window holding the readout drops this first when it goes: the
    // driver and the card entry are its.
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::reachableChanged, this, [this](bool reachable) {
        if (reachable && Waiting())
            ProcessReadCards();
    });
}

TCardReadout::~TCardReadout() { DropOutsideConnections(this); }

int TCardReadout::CardsWaiting() const
{
    if (!Waiting())
        return 0;
    // A runner who hears no beep puts the card in again, and again: each
    // time it is read anew, but it is one card.
    QSet<qint32> cards{m_waiting->CardNumber};
    for (int i = 0; i < m_driver.CardList.Count(); ++i)
        cards.insert(m_driver.CardList.Items(i).CardNumber);
    return int(cards.size());
}

qint32 TCardReadout::FirstCardWaiting() const { return Waiting() ? m_waiting->CardNumber : 0; }

TReadResult TCardReadout::LastCardWaiting()
{
    if (!Waiting())
        return {};
    const TControlCardList &list = m_driver.CardList;
    const qint32 last = list.isEmpty() ? m_waiting->CardNumber : list.Items(list.Count() - 1).CardNumber;
    if (last == m_waiting->CardNumber)
        return m_waitingOwner;
    // No look-up waits for a server that is away or too slow to answer.
    if (!m_waitingLocked || m_waitingSlow) {
        TReadResult number;
        number.SIKartenNr = last;
        return number;
    }
    // Looked up once per card, not at every attempt at the card before it.
    if (m_behindOwner.SIKartenNr == last && m_behindOwner.IdNr > 0)
        return m_behindOwner;
    // Looking is allowed under another workstation's write lock; a moment's
    // wait at most, as for a store.
    const LockWaitLimit limit(LockWaitMs);
    m_behindOwner = m_entry.CardOwner(last);
    return m_behindOwner;
}

int TCardReadout::LogWaitingCards(int *notLogged)
{
    int handed = 0, failed = 0;
    QSet<qint32> seen;
    const auto hand = [&](const TControlCard &card, bool logged) {
        if (seen.contains(card.CardNumber))
            return;
        seen.insert(card.CardNumber);
        ++handed;
        if (logged || m_entry.Settings.logFile.isEmpty())
            return;
        try {
            m_entry.LogCard(card);
        } catch (const std::exception &) {
            ++failed;
        }
    };
    m_retry->stop();
    if (m_waiting)
        hand(*std::exchange(m_waiting, nullptr), m_waitingLogged);
    while (std::unique_ptr<TControlCard> card = m_driver.TakeCard())
        hand(*card, false);
    if (notLogged)
        *notLogged = failed;
    return handed;
}

void TCardReadout::ProcessReadCards()
{
    if (m_busy)
        return;
    if (m_driver.CardsWaiting() == 0 && !Waiting()) {
        m_driver.SetLED(0);
        return;
    }
    m_busy = true;
    m_driver.SetLED(2);
    struct Done
    {
        TCardReadout *readout;
        ~Done()
        {
            readout->m_busy = false;
            // Red while a card waits for the database.
            readout->m_driver.SetLED(readout->Waiting() ? 1 : 0);
        }
    } done{this};
    for (;;) {
        std::unique_ptr<TControlCard> card;
        bool logged = false;
        const bool again = m_waiting != nullptr;
        if (m_waiting) {
            // Its place in the station was followed since it was read.
            card = std::move(m_waiting);
            logged = m_waitingLogged;
        } else {
            card = m_driver.TakeCard();
            if (!card)
                break;
        }
        TCardEntryResult result;
        if (BeforeCard)
            BeforeCard();
        {
            // The window's thread never waits for another workstation: the card does.
            const LockWaitLimit limit(LockWaitMs);
            result = m_entry.Enter(*card, logged);
        }
        if (result.databaseAway || result.locked) {
            // Neither answered nor dropped: kept before the cards read after it.
            if (!again) {
                m_waitingSince.start();
                m_toldLong = false;
            }
            m_waiting = std::move(card);
            m_waitingLogged = result.logged;
            m_waitingOwner = result.read;
            m_waitingOwner.SIKartenNr = m_waiting->CardNumber;
            m_waitingLocked = result.locked;
            m_waitingSlow = result.serverSlow;
            m_retry->start(result.locked ? LockRetryMs : RetryMs);
            if (OnWaiting) {
                try {
                    OnWaiting(*m_waiting, result);
                } catch (...) {
                }
            }
            if (result.locked && !m_toldLong && m_waitingSince.elapsed() > LockPatienceMs && OnWaitedLong) {
                m_toldLong = true;
                // Told outside the batch: a box waits for the volunteer while
                // the card is tried again behind it.
                const qint32 number = m_waiting->CardNumber;
                const bool slow = result.serverSlow;
                QTimer::singleShot(0, this, [this, number, slow] {
                    if (Waiting() && m_waiting->CardNumber == number)
                        OnWaitedLong(number, slow);
                });
            }
            return;
        }
        m_retry->stop();
        // Taken out during a question or while the store waited (another card
        // may be in the station now): no answer.
        const bool answered = m_driver.AcknowledgeCard(*card, result.Acknowledge());
        if (!answered && result.outcome == TCardOutcome::Stored)
            result.read.TakenOutBeforeAnswer = true;
        if (OnCard) {
            try {
                OnCard(*card, result);
            } catch (...) {
                // The card is stored and answered; what the window shows of it is no reason to stop.
            }
        }
    }
}
