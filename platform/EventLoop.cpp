#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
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
        if (deadline.hasExpired())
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
