#pragma once
// A steady clock that moves only when the test moves it, in place of the
// system's for as long as it lives (one at a time). Time-outs measured on it
// end after the steps the test chose, not after wall time.
#include "platform/SteadyClock.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>

namespace testsupport {

class ManualClock {
public:
    ManualClock() {
        s_ms = 0;
        plat::setSteadyClock(&now);
    }
    ~ManualClock() { plat::setSteadyClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(std::int64_t ms) { s_ms += ms; }
    std::int64_t ms() const { return s_ms; }

private:
    static std::int64_t now() { return s_ms.load(); }
    static inline std::atomic<std::int64_t> s_ms{0};
};

// Turns of the event loop (a 1 ms timer) moving the clock, so a time-out
// measured on it ends after the steps, not after wall time.
class ClockTurns {
public:
    ClockTurns(ManualClock& clock, int msPerTurn) {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [&clock, msPerTurn] { clock.advance(msPerTurn); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace testsupport
