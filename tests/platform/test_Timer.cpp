#include "platform/Timer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using plat::TTimer;

TEST(Timer, StartsLikeTheOriginalAndStopsWhenDisabledOrZero) {
    TTimer fresh;
    EXPECT_EQ(fresh.Interval(), 1000);
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_TRUE(fresh.Running());

    struct Row {
        const char* what;
        int interval;
        bool enabled;
        bool running;
    };
    const Row rows[] = {
        {"enabled", 250, true, true},
        {"disabled", 250, false, false},
        {"zero interval", 0, true, false},
        {"negative interval", -5, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TTimer t(nullptr, 1000, false);
        t.SetInterval(r.interval);
        t.SetEnabled(r.enabled);
        EXPECT_EQ(t.Running(), r.running);
    }
}

TEST(Timer, TicksWhileEnabledAndNotAfterDisabling) {
    TTimer t(nullptr, 5, true);
    int ticks = 0;
    t.OnTimer = [&] {
        if (++ticks == 3)
            t.SetEnabled(false); // a handler may stop its own timer
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.Running());
}

TEST(Timer, ZeroIntervalNeverFires) {
    TTimer t(nullptr, 0, true);
    int ticks = 0;
    t.OnTimer = [&] { ++ticks; };
    QTest::qWait(20);
    EXPECT_EQ(ticks, 0);
}

TEST(Timer, NewIntervalReArmsARunningTimer) {
    // A long interval changed to a short one while running: the timer fires
    // on the short one, counted from the change.
    TTimer t(nullptr, 10000, true);
    int ticks = 0;
    t.OnTimer = [&] { ++ticks; };
    QElapsedTimer clock;
    clock.start();
    t.SetInterval(15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 2000));
    EXPECT_GE(clock.elapsed(), 14);
    EXPECT_TRUE(t.Running());

    // Short to long: no tick comes during what would have been the old period.
    t.SetInterval(10000);
    const int before = ticks;
    QTest::qWait(40);
    EXPECT_EQ(ticks, before);

    // Disabled then enabled again runs with the interval it has.
    t.SetEnabled(false);
    t.SetInterval(5);
    EXPECT_FALSE(t.Running());
    t.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > before; }, 2000));
}
