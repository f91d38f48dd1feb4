#pragma once
// The fault rows of a device page's exchanges: one step run while the
// fake's first reply to a request goes wrong, with what it showed and how
// long the window went without a turn meanwhile.
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace pagefaults {

using testsupport::FakeTcpDevice;
using testsupport::FaultSwitch;
using testsupport::ReplyFault;

// The window is never held longer than this between two turns.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kLongestTurnMs = 300;
#else
inline constexpr qint64 kLongestTurnMs = 100;
#endif

// A timer of the window ticking every 5 ms: the longest time between two
// of its turns (from the start to the first, and from the last to the end
// included).
class WindowTurns {
public:
    WindowTurns() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() {
        tick();
        return m_longest;
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct FaultyStep {
    QStringList boxes;
    int spoiled = 0;
    qint64 longestTurnMs = 0;
};

// Runs step while the first reply of dev to a request that begins with
// request goes wrong by fault (a late rest lateMs after the first part).
inline FaultyStep runFaulty(FakeTcpDevice& dev, ReplyFault fault, const QByteArray& request,
                            const std::function<void()>& step, int lateMs = 1500) {
    dev.rules().setFault(FaultSwitch{fault, request, lateMs, 1});
    testsupport::ScriptedDialogs dialogs;
    FaultyStep out;
    {
        WindowTurns turns;
        step();
        out.longestTurnMs = turns.longestMs();
    }
    out.spoiled = dev.rules().spoiledCount();
    dev.rules().setFault(ReplyFault::None);
    out.boxes = dialogs.texts();
    return out;
}

} // namespace pagefaults
