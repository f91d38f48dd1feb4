/*
 * Reads time through a replaceable function pointer kept in one atomic, and falls back to
 * std::chrono::steady_clock while that pointer is null.
 */
#include "platform/SteadyClock.h"

#include <atomic>
#include <chrono>

namespace plat {

namespace {

std::atomic<SteadyClockFn> g_clock{nullptr};

} // namespace

std::int64_t steadyMs() {
    // Loaded once, so a reset to nullptr on another thread cannot come between the test and the
    // call.
    if (const SteadyClockFn clock = g_clock.load(std::memory_order_acquire))
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setSteadyClock(SteadyClockFn clock) {
    g_clock.store(clock, std::memory_order_release);
}

} // namespace plat
