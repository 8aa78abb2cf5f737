#include "finish/CardReadout.h"

#include "devices/SIV3ReadDriv.h"

TCardReadout::TCardReadout(TSIV3LeseTreiber &driver, TCardEntry &entry, QObject *parent)
    : QObject(parent), m_driver(driver), m_entry(entry)
{
    // A card taken out or another put in: every card queued so far has left
    // the station.
    connect(&driver, &TAESTreiber::CardPresenceChanged, this, [this] {
        m_gone = m_driver.CardList.Count();
        m_currentGone = true;
    });
}

void TCardReadout::ProcessReadCards()
{
    if (m_busy)
        return;
    if (m_driver.CardList.isEmpty()) {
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
            readout->m_driver.SetLED(0);
        }
    } done{this};
    while (std::unique_ptr<TControlCard> card = m_driver.CardList.TakeFirst()) {
        m_currentGone = m_gone > 0;
        if (m_gone > 0)
            --m_gone;
        const TCardEntryResult result = m_entry.Enter(*card);
        // Taken out during a question (another card may be in the station now): no answer.
        if (!m_currentGone)
            m_driver.Acknowledge(result.Acknowledge());
        if (OnCard) {
            try {
                OnCard(*card, result);
            } catch (...) {
                // The card is stored and answered; what the window shows of it is no reason to stop.
            }
        }
    }
}
