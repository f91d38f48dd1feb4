#include "platform/CrossThread.h"
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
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
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        flag = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(plat::pumpUntil([&] { return flag.load(); }, 2000));
    EXPECT_LT(timer.elapsed(), 500);
    setter.join();

    timer.restart();
    EXPECT_FALSE(plat::pumpUntil([] { return false; }, 30));
    EXPECT_GE(timer.elapsed(), 30);
    EXPECT_LT(timer.elapsed(), 500);
}
