// The clock of the keys that take times: how old a key event is when it is
// handled, and the moment of the key being handled on the program's clock.
#include "finish/KeyClock.h"

#include "platform/Clock.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// How old a key event is when it is handled: the window system's times
// against ours, the soonest handling ever seen as the offset.
TEST(EventMoment, AKeyHandledLateIsAsOldAsItsDelay)
{
    const struct
    {
        const char *name;
        quint64 stamp; // the window system's time of the event
        qint64 now;    // ours when it is handled
        qint64 age;
    } steps[] = {
        {"the first key sets the offset", 5000, 105000, 0},
        {"one handled at once", 5400, 105400, 0},
        {"one handled 300 ms late", 6000, 106300, 300},
        {"one handled sooner than any before refines the offset", 7000, 106990, 0},
        {"after that, 4 s late", 8000, 111990, 4000},
        {"an event without a time is as old as its handling", 0, 112000, 0},
        {"a window system's clock set anew is taken afresh", 900000, 113000, 0},
        {"and measured from there", 900500, 113700, 200},
        {"a clock that wrapped is taken afresh too", 100, 114000, 0},
        {"and measured from there as well", 150, 114100, 50},
    };
    TEventMoment moment;
    for (const auto &s : steps)
        EXPECT_EQ(moment.Age(s.stamp, s.now), s.age) << s.name;
}

// Keys tell the clock how old they are; while one is handled the window's
// time is its key's moment, nested handlings keep their own, and outside
// them it is the program's clock again. Anything but a key tells nothing.
TEST(KeyClock, TheMomentOfTheKeyBeingHandledAndNoOther)
{
    const QDateTime now(QDate(2024, 9, 15), QTime(15, 0, 10));
    SetClock([now] { return now; });
    TKeyClock clock;
    QMouseEvent mouse(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mouse.setTimestamp(1);
    EXPECT_EQ(clock.Seen(mouse), 0);

    QKeyEvent first(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    first.setTimestamp(100000);
    EXPECT_EQ(clock.Seen(first), 0);
    // A key that went down 4 s before the first but is handled after it.
    QKeyEvent late(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    late.setTimestamp(96000);
    const qint64 age = clock.Seen(late);
    EXPECT_GE(age, 4000);
    EXPECT_LT(age, 4000 + TEventMoment::MaxAgeMs);

    EXPECT_EQ(clock.Now(), now);
    {
        const TKeyClock::Press press(clock, age);
        EXPECT_EQ(clock.Now(), now.addMSecs(-age));
        {
            const TKeyClock::Press inner(clock, 50);
            EXPECT_EQ(clock.Now(), now.addMSecs(-50));
        }
        EXPECT_EQ(clock.Now(), now.addMSecs(-age));
    }
    EXPECT_EQ(clock.Now(), now);
    EXPECT_EQ(clock.PressAgeMs(), 0);
    SetClock({});
}

} // namespace
