#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Another workstation's transaction that overlaps this program's: on a
// connection of its own (another thread's) it begins a transaction, makes its
// write (on a server that gives the transaction its id) and keeps it open
// until commit(), while this program's connection goes on writing and
// reading.
class HeldWrite
{
public:
    // Returns once the write is made (or failed: see ok()).
    HeldWrite(const QString &folder, std::function<void()> write);
    // Commits when not done yet.
    ~HeldWrite();
    HeldWrite(const HeldWrite &) = delete;
    HeldWrite &operator=(const HeldWrite &) = delete;

    // Whether the write and (after commit()) the commit went through.
    bool ok() const;
    // Commits the transaction and returns once it is committed.
    void commit();

private:
    enum class Step { Writing, Written, Commit, Done };
    void waitFor(Step step);

    QString m_folder;
    std::function<void()> m_write;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Step m_step = Step::Writing;
    bool m_ok = true;
    std::thread m_thread;
};
