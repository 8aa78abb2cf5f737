#include "platform/FolderProbe.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct FolderProbe::State
{
    std::mutex mutex;
    std::condition_variable answered;
    bool looking = false;
    bool there = false;
};

FolderProbe::FolderProbe(std::function<bool()> look) : m_state(std::make_shared<State>()), m_look(std::move(look)) {}

FolderProbe::~FolderProbe() = default;

std::function<bool()> FolderProbe::IsDir(const QString &folder)
{
    return [folder] { return QFileInfo(folder).isDir(); };
}

bool FolderProbe::Ready()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->looking) {
        m_state->looking = true;
        // Detached: a look that hangs must not hold up the probe's owner, nor
        // the program's end; it keeps what it writes to alive by itself.
        std::thread([state = m_state, look = m_look] {
            const bool there = look();
            std::lock_guard lock(state->mutex);
            state->there = there;
            state->looking = false;
            state->answered.notify_all();
        }).detach();
    }
    return m_state->there;
}

bool FolderProbe::WaitReady(int ms)
{
    if (Ready())
        return true;
    std::unique_lock lock(m_state->mutex);
    m_state->answered.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_state->looking; });
    return m_state->there;
}
