/*
 * Runs the wait on the platform's event pump, which takes the condition first.
 */
#include "serlink/WaitClock.h"

#include "platform/EventLoop.h"

namespace serlink {

bool EventLoopClock::wait(int ms, const std::function<bool()>& done) {
    return plat::pumpUntil(done, ms);
}

} // namespace serlink
