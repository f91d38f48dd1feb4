#pragma once
// The steady clock every time-out of this layer is measured on: the event
// pump's deadline and the TCP client's sliced waits. A test may put a clock
// of its own in its place and move it itself, so a time-out ends after the
// steps the test chose, however loaded the machine is.
#include <cstdint>

namespace plat {

// Milliseconds on the clock in use; only differences mean anything.
std::int64_t steadyMs();

// Puts `clock` in place of the system's steady clock for every thread
// (nullptr: the system's again).
using SteadyClockFn = std::int64_t (*)();
void setSteadyClock(SteadyClockFn clock);

} // namespace plat
