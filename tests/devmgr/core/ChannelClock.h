#pragma once
// A clock of the test's for a command channel that runs on its own thread:
// the time rules count turns by it, and it moves only when the test says,
// always while the thread sleeps.
#include "devmgr/core/TSendTThread.h"
#include "platform/EventLoop.h"

#include <atomic>
#include <chrono>

namespace devmgrtest {

struct ChannelClock {
    std::atomic<long long> ms{0};

    // Before the thread starts.
    void drive(TSendThread& channel) {
        channel.Now = [this] { return TSendThread::Clock::time_point(std::chrono::milliseconds(ms.load())); };
    }
    // The thread waits for work now: every event of its last turn has been
    // handed to the window and taken.
    static bool sleeping(const TSendThread& channel) { return channel.Waits > channel.Wakeups; }
    static bool asleep(const TSendThread& channel) {
        return plat::pumpUntil([&] { return sleeping(channel); }, 3000);
    }
    // Time passes while the thread sleeps; whatever wakes it next (bytes, a
    // command) finds it passed.
    bool pass(const TSendThread& channel, long long more) {
        if (!asleep(channel))
            return false;
        ms += more;
        return true;
    }
    // The clock reaches `to` and the thread, woken as by its own deadline,
    // has counted the time. A wake while the thread hands the window an
    // event is dropped (it needs none then): asked again until taken.
    bool moveTo(TSendThread& channel, long long to) {
        if (!asleep(channel))
            return false;
        const long long woken = channel.Wakeups;
        ms = to;
        return plat::pumpUntil(
            [&] {
                if (channel.Wakeups > woken)
                    return true;
                channel.Wake();
                return false;
            },
            3000);
    }
};

} // namespace devmgrtest
