/*
 * Runs the write inside a Transaction on a thread of its own and parks that thread between the
 * write and the commit, passing steps through m_step under m_mutex with m_changed. The constructor
 * waits for Written, commit() moves Written to Commit and waits for Done, and the destructor
 * commits and joins.
 */
#include "testing/HeldWrite.h"

#include "platform/Database.h"

#include <exception>

HeldWrite::HeldWrite(const QString &folder, std::function<void()> write) : m_folder(folder), m_write(std::move(write))
{
    m_thread = std::thread([this] {
        bool ok = true;
        try {
            Transaction tx(m_folder);
            m_write();
            {
                std::unique_lock lock(m_mutex);
                m_step = Step::Written;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_step == Step::Commit; });
            }
            tx.commit();
        } catch (const std::exception &) {
            ok = false;
        }
        Database::release(m_folder);
        std::lock_guard lock(m_mutex);
        m_ok = m_ok && ok;
        m_step = Step::Done;
        m_changed.notify_all();
    });
    waitFor(Step::Written);
}

HeldWrite::~HeldWrite()
{
    commit();
    m_thread.join();
}

bool HeldWrite::ok() const
{
    std::lock_guard lock(m_mutex);
    return m_ok;
}

void HeldWrite::commit()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_step == Step::Written)
            m_step = Step::Commit;
        m_changed.notify_all();
    }
    waitFor(Step::Done);
}

void HeldWrite::waitFor(Step step)
{
    std::unique_lock lock(m_mutex);
    // Done also ends the wait for Written: a write that failed commits nothing.
    m_changed.wait(lock, [&] { return m_step == step || m_step == Step::Done; });
}
