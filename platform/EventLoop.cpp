#include "platform/EventLoop.h"
#include "platform/SteadyClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace plat {

namespace {

thread_local int t_pumps = 0;

// Counts a pump of this thread for as long as it runs.
struct PumpScope {
    PumpScope() { ++t_pumps; }
    ~PumpScope() { --t_pumps; }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
};

void serveNow() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

int servingDepth() {
    return t_pumps + QThread::currentThread()->loopLevel();
}

void processMessages() {
    const PumpScope pump;
    serveNow();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const PumpScope pump;
    // On the steady clock in use, so a test's clock decides when it ends.
    const std::int64_t deadline = steadyMs() + std::max(timeoutMs, 0);
    // done() may change on another thread without any event for this one;
    // the ticker bounds each sleep in the event loop.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    ticker.start();
    serveNow();
    for (;;) {
        if (done())
            return true;
        if (timeoutMs >= 0 && steadyMs() >= deadline)
            return false;
        // One turn at a time, as the main loop turns: a pass over posted
        // events forced between turns would keep timers (and with them the
        // window's pulse) waiting while other threads post without a pause.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

} // namespace plat
