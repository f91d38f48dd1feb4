#include "platform/CrossThread.h"
#include "platform/EventLoop.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

TEST(EventLoop, ProcessMessagesServesPendingEventsAndReturns) {
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
    plat::processMessages();
    EXPECT_EQ(ran, 2);
    plat::processMessages(); // nothing pending: returns at once
    EXPECT_EQ(ran, 2);
}

TEST(EventLoop, NestedPumpingInsideAHandlerReturnsToTheOuterPump) {
    // Like a wait inside a button handler: the handler pumps until an inner
    // timer fires and returns; the outer pump then goes on serving events.
    std::vector<QString> order;
    bool innerDone = false;
    bool outerDone = false;
    QTimer::singleShot(0, [&] {
        order.push_back("handler starts");
        QTimer::singleShot(10, [&] {
            order.push_back("inner timer");
            innerDone = true;
        });
        EXPECT_TRUE(plat::pumpUntil([&] { return innerDone; }, 2000));
        plat::processMessages();
        order.push_back("handler ends");
        QTimer::singleShot(0, [&] {
            order.push_back("after the handler");
            outerDone = true;
        });
    });
    ASSERT_TRUE(plat::pumpUntil([&] { return outerDone; }, 2000));
    EXPECT_EQ(order, (std::vector<QString>{"handler starts", "inner timer", "handler ends", "after the handler"}));
}

TEST(EventLoop, NestedPumpServesCrossThreadSends) {
    // A handler that pumps while a second worker sends: the second event is
    // handled inside the first handler's pump and both workers go on.
    std::atomic<int> depth{0};
    int maxDepth = 0;
    std::future<std::optional<std::intptr_t>> second;
    plat::EventReceiver receiver;
    receiver.setHandler([&](unsigned, std::intptr_t w, std::intptr_t) -> std::intptr_t {
        maxDepth = std::max(maxDepth, ++depth);
        if (w == 1) {
            second = std::async(std::launch::async, [t = receiver.target()] { return t.send(0x401, 2, 0); });
            plat::pumpUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 1000);
        }
        --depth;
        return w * 10;
    });
    auto first = std::async(std::launch::async, [t = receiver.target()] { return t.send(0x401, 1, 0); });
    ASSERT_TRUE(plat::pumpUntil([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 2000));
    EXPECT_EQ(first.get(), std::optional<std::intptr_t>(10));
    EXPECT_EQ(second.get(), std::optional<std::intptr_t>(20));
    EXPECT_EQ(maxDepth, 2);
}

TEST(EventLoop, PumpUntilSeesChangesFromOtherThreadsAndKeepsItsDeadline) {
    // On a clock that moves only when the test moves it.
    testsupport::ManualClock clock;
    // A flag set by another thread, with no event for this one: the pump sees
    // it while its clock stands still. A guard moves the clock past the
    // deadline after 10 s of wall time, so a pump that never looked fails.
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        flag = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { clock.advance(100000); });
    guard.start(10000);
    EXPECT_TRUE(plat::pumpUntil([&] { return flag.load(); }, 2000));
    EXPECT_EQ(clock.ms(), 0);
    guard.stop();
    setter.join();

    // Nothing comes: the pump ends once its clock has moved its 30 ms, the
    // clock moving 1 ms a turn.
    QTimer step;
    step.setInterval(1);
    QObject::connect(&step, &QTimer::timeout, [&] { clock.advance(1); });
    step.start();
    EXPECT_FALSE(plat::pumpUntil([] { return false; }, 30));
    EXPECT_GE(clock.ms(), 30);
    EXPECT_LE(clock.ms(), 31);
}
