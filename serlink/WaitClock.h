#pragma once
// The one seam both waits of the control go through: the frame delay and
// the wait for the device's ready sign.
#include <functional>

namespace serlink {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Serves the host's events for up to ms milliseconds, ending early once
    // done() holds; returns done(). Each wait keeps its own deadline, so a
    // host call served during it neither cuts nor stretches it.
    virtual bool wait(int ms, const std::function<bool()>& done) = 0;
};

// Real time: sleeps in the event loop between looks at done().
class EventLoopClock : public WaitClock {
public:
    bool wait(int ms, const std::function<bool()>& done) override;
};

} // namespace serlink
