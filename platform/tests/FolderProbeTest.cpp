// A look at a folder that may never come back (a hard network mount whose
// server is gone) is taken off the asking thread: the asker gets an answer
// at once every time, one look runs at a time, and what the look finds
// is there once it comes back.
#include "platform/FolderProbe.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr int kPatience = 15000;

// A look that hangs until it is let go, and counts how often it began.
struct HangingLook
{
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    bool answer = true;
    std::atomic<int> looks{0};

    void release()
    {
        std::lock_guard lock(mutex);
        letGo = true;
        released.notify_all();
    }
};

TEST(FolderProbe, TheAskerNeverWaitsForALookThatHangs)
{
    // Shared with the look's thread, which may outlive the test's scope
    // only until it is let go.
    auto look = std::make_shared<HangingLook>();
    FolderProbe probe([look] {
        ++look->looks;
        std::unique_lock lock(look->mutex);
        look->released.wait(lock, [&] { return look->letGo; });
        return look->answer;
    });
    // Asked again and again (a box polling it) while the look hangs: each
    // answer comes at once, and no second look begins.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(probe.Ready());
    EXPECT_FALSE(probe.WaitReady(50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return look->looks == 1; }, kPatience));
    EXPECT_EQ(look->looks, 1);
    look->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Ready(); }, kPatience));
}

TEST(FolderProbe, ARealFolderIsFoundAndAMissingOrAFileIsNot)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a file");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct
    {
        const char *name;
        QString path;
        bool there;
    } cases[] = {
        {"a folder", dir.path(), true},
        {"missing", dir.filePath("missing"), false},
        {"a file", file, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FolderProbe probe(FolderProbe::IsDir(c.path));
        EXPECT_EQ(probe.WaitReady(kPatience), c.there);
    }
}

} // namespace
