#pragma once
#include <functional>

namespace plat {

// Serves every event now pending for the calling thread (input, timers,
// posted and cross-thread events) and returns; safe to call from inside an
// event handler.
void processMessages();

// Serves events until done() is true or timeoutMs has passed on the steady
// clock in use (timeoutMs < 0: no limit). Returns done(). Never spins: it
// sleeps in the event loop and looks at done() and the clock at least every
// millisecond or so.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

// Serves events for ms milliseconds.
void pumpFor(int ms);

// How deep the calling thread is in serving events: its running event loops
// (modal dialogs and menus included) plus the processMessages and pumpUntil
// calls in progress. A function called directly by a handler runs at the
// handler's depth; a handler served during one of its waits runs deeper.
int servingDepth();

} // namespace plat
