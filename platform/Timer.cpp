/*
 * Calls OnTimer at a fixed interval through a QTimer, which is started only while the timer is
 * enabled and its interval is above 0.
 */
#include "platform/Timer.h"

namespace plat {

TTimer::TTimer(QObject* parent, int interval, bool enabled)
    : QObject(parent), m_interval(interval < 0 ? 0 : interval), m_enabled(enabled) {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer) {
            auto handler = OnTimer; // the handler may replace itself
            handler();
        }
    });
    rearm();
}

void TTimer::SetInterval(int ms) {
    if (ms < 0)
        ms = 0;
    // Setting the same value again leaves the running period undisturbed.
    if (ms == m_interval)
        return;
    m_interval = ms;
    rearm();
}

void TTimer::SetEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    rearm();
}

void TTimer::rearm() {
    // The period starts afresh: 400 ms into 1000, a change to 500 fires 500 ms from now.
    m_timer.stop();
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
}

} // namespace plat
