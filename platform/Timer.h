#pragma once
// A window timer: fires OnTimer every Interval ms while Enabled. Like the
// original it starts enabled with a 1000 ms interval; interval 0 never fires.
#include <QObject>
#include <QTimer>

#include <functional>

namespace plat {

class TTimer : public QObject {
public:
    explicit TTimer(QObject* parent = nullptr, int interval = 1000, bool enabled = true);

    std::function<void()> OnTimer;

    int Interval() const { return m_interval; }
    // A new interval re-arms a running timer: the next tick comes a whole
    // new interval after the change.
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    // Enabling an enabled timer changes nothing; enabling a disabled one
    // counts a whole interval from now.
    void SetEnabled(bool on);
    // Whether ticks are coming (enabled with an interval above 0).
    bool Running() const { return m_timer.isActive(); }

private:
    void rearm();

    QTimer m_timer;
    int m_interval;
    bool m_enabled;
};

} // namespace plat
