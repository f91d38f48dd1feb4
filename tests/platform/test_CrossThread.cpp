/*
 * Checks how a call sent from one thread runs in a receiver on another: the sender blocks until
 * the handler has run there, then gets its return value, or nullopt when nothing handled it. In
 * most tests a worker sends through a copied EventTarget while the main thread owns the receiver.
 * That thread serves events only while it pumps, so it must pump until the worker's future is
 * ready; calling get() first would leave both threads waiting for each other. The remaining cases
 * end the receiver early, leave out the handler, or swap the two threads' roles.
 */
#include "platform/CrossThread.h"
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using plat::EventReceiver;
using plat::EventTarget;

namespace {

constexpr unsigned kDeviceEvent = 0x401;

// The lambda copies its captures, so the worker holds its own target. Only `started` is shared,
// and it must outlive the task. A future from std::async also joins in its destructor, so a send
// that never returns hangs the test.
std::future<std::optional<std::intptr_t>> sendFromWorker(EventTarget target, std::intptr_t wParam, std::intptr_t lParam,
                                                         std::atomic<bool>* started = nullptr) {
    return std::async(std::launch::async, [=] {
        // Set before the send, so true means the worker is running, not that it already waits.
        if (started)
            *started = true;
        return target.send(kDeviceEvent, wParam, lParam);
    });
}

} // namespace

TEST(CrossThread, WorkerWaitsUntilTheHandlerHasRunOnTheReceiversThread) {
    int sideEffect = 0; // plain int: the send itself must order the accesses
    QThread* handlerThread = nullptr;
    EventReceiver receiver([&](unsigned msg, std::intptr_t w, std::intptr_t l) -> std::intptr_t {
        handlerThread = QThread::currentThread();
        sideEffect = static_cast<int>(w + l);
        return msg == kDeviceEvent ? 42 : -1;
    });
    std::atomic<bool> seenBySender{false};
    // The init-capture calls receiver.target() on the main thread, before the worker starts.
    auto done = std::async(std::launch::async, [&, target = receiver.target()] {
        const auto result = target.send(kDeviceEvent, 0x402, 7);
        // Reads 1026 + 7 = 1033 straight after the send returns; an earlier return could still see
        // 0.
        seenBySender = sideEffect == 0x402 + 7;
        return result;
    });
    // The zero wait only polls, leaving this thread free to serve the event between checks.
    ASSERT_TRUE(plat::pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 2000));
    EXPECT_EQ(done.get(), std::optional<std::intptr_t>(42));
    EXPECT_TRUE(seenBySender);
    EXPECT_EQ(handlerThread, QThread::currentThread());
}

TEST(CrossThread, SendOnTheReceiversOwnThreadRunsDirectly) {
    int calls = 0;
    EventReceiver receiver([&](unsigned, std::intptr_t w, std::intptr_t) -> std::intptr_t {
        ++calls;
        return w * 2;
    });
    // No event loop involved: the result is there at once.
    EXPECT_EQ(receiver.target().send(kDeviceEvent, 21, 0), std::optional<std::intptr_t>(42));
    EXPECT_EQ(calls, 1);

    receiver.close();
    // The handler is no longer called after close(), so the count below stays at 1.
    EXPECT_EQ(receiver.target().send(kDeviceEvent, 21, 0), std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(CrossThread, ClosingOrDestroyingTheReceiverReleasesWaitingSenders) {
    enum class End { Close, Destroy };
    for (End end : {End::Close, End::Destroy}) {
        SCOPED_TRACE(end == End::Close ? "close" : "destroy");
        std::atomic<int> calls{0};
        auto receiver = std::make_unique<EventReceiver>([&](unsigned, std::intptr_t, std::intptr_t) -> std::intptr_t {
            ++calls;
            return 1;
        });
        // Taken while the receiver exists, because the Destroy round still sends through it
        // afterwards.
        const EventTarget target = receiver->target();
        std::atomic<bool> started{false};
        auto pending = sendFromWorker(target, 1, 2, &started);
        while (!started)
            std::this_thread::yield();
        // The main thread serves no events, so the worker stays blocked.
        EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);

        if (end == End::Close)
            receiver->close();
        else
            receiver.reset();
        ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
        EXPECT_EQ(pending.get(), std::nullopt);

        // Later sends return at once, and the dropped event never runs.
        auto later = sendFromWorker(target, 3, 4);
        ASSERT_EQ(later.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
        EXPECT_EQ(later.get(), std::nullopt);
        // Gives a wrongly kept event its chance to run before the count is checked.
        plat::pumpFor(10);
        EXPECT_EQ(calls, 0);
    }
}

TEST(CrossThread, HandlerThatEndsItsOwnReceiverStillReturnsItsResult) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "close");
        // Declared before it is filled so that the handler can capture the variable it will reset.
        std::unique_ptr<EventReceiver> receiver;
        receiver = std::make_unique<EventReceiver>([&, destroy](unsigned, std::intptr_t, std::intptr_t) -> std::intptr_t {
            // Past this branch the handler uses no captures, only a constant, since its receiver
            // may be gone.
            if (destroy)
                receiver.reset();
            else
                receiver->close();
            return 9;
        });
        auto done = sendFromWorker(receiver->target(), 0, 0);
        ASSERT_TRUE(plat::pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 2000));
        EXPECT_EQ(done.get(), std::optional<std::intptr_t>(9));
        plat::processMessages();
    }
}

TEST(CrossThread, NothingIsDeliveredWithoutAHandlerOrReceiver) {
    EXPECT_EQ(EventTarget().send(kDeviceEvent, 0, 0), std::nullopt);
    EXPECT_FALSE(EventTarget().invoke([] {}));
    EventReceiver receiver;
    EXPECT_EQ(receiver.target().send(kDeviceEvent, 0, 0), std::nullopt);
    EXPECT_TRUE(receiver.target().invoke([] {})) << "plain calls need no handler";
}

TEST(CrossThread, ReceiverOnAnotherThreadServesSendsFromTheMainThread) {
    // A receiver may live on a thread other than the one creating it.
    QThread worker;
    // The worker's own event loop must serve the send, as the main thread blocks in it without
    // pumping.
    worker.start();
    QThread* ranOn = nullptr;
    {
        EventReceiver receiver(
            [&](unsigned, std::intptr_t w, std::intptr_t) -> std::intptr_t {
                ranOn = QThread::currentThread();
                return w + 1;
            },
            &worker);
        EXPECT_EQ(receiver.target().send(kDeviceEvent, 1, 0), std::optional<std::intptr_t>(2));
    }
    // The receiver's scope has ended by now, while the loop still ran. wait() also makes `ranOn`
    // readable here, and a QThread must not be destroyed while running.
    worker.quit();
    worker.wait();
    EXPECT_EQ(ranOn, &worker);
}
