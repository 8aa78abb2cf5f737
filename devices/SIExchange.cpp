/*
 * Runs the lifecycle every station exchange shares. Start calls Begin once, Request sends through
 * the driver and arms the single-shot timer, and the answer arrives through a subclass's Offer or
 * the timeout through TimedOut. Finish marks the exchange done and emits Finished. TSICommand
 * sends one command, takes the first offered message as its answer, and counts silence as link
 * failure.
 */
#include "devices/SIExchange.h"

#include "devices/AESDriv.h"

TSIExchange::TSIExchange(TAESTreiber &driver)
    : QObject(&driver)
    , m_driver(driver)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_done)
            TimedOut();
    });
}

TSIExchange::~TSIExchange() = default;

void TSIExchange::Start()
{
    // A cancelled or finished exchange never begins, and a second Start does nothing.
    if (m_started || m_done)
        return;
    m_started = true;
    Begin();
}

void TSIExchange::Cancel()
{
    m_done = true;
    m_ok = false;
    m_timer.stop();
}

bool TSIExchange::Request(const QByteArray &command, int ms)
{
    m_timer.stop();
    if (m_done)
        return false;
    if (!m_driver.Send(command)) {
        Finish(false);
        return false;
    }
    m_timer.start(ms);
    return true;
}

void TSIExchange::Wait(int ms)
{
    if (!m_done)
        m_timer.start(ms);
}

void TSIExchange::Finish(bool ok)
{
    // Finish is idempotent, so Finished is emitted once at most.
    if (m_done)
        return;
    m_done = true;
    m_ok = ok;
    m_timer.stop();
    emit Finished(ok);
}

TSICommand::TSICommand(TAESTreiber &driver, QByteArray command, int timeoutMs)
    : TSIExchange(driver)
    , m_command(std::move(command))
    , m_timeoutMs(timeoutMs)
{
}

void TSICommand::Begin()
{
    Request(m_command, m_timeoutMs);
}

bool TSICommand::Offer(const QByteArray &message)
{
    m_answer = message;
    Finish(true);
    return true;
}

void TSICommand::TimedOut()
{
    m_driver.LinkFailed();
    Finish(false);
}
