#pragma once
// Test seam: how long a TCP client's waits may hold their thread between two
// runs of its wait hook, told as the waits are asked for rather than timed,
// so a test bounds how long a window goes without a turn however loaded the
// machine is.
#include <functional>

namespace plat {

class TcpClient;

// Told, on the waiting thread, after each wait of `client`: the
// milliseconds it asked for (-1: without limit) and whether it may have
// held the thread that long (a wait without a hook, or a slice that ran to
// its end) rather than ending early on the bytes it waited for. An empty
// probe, or another client, ends it.
void setTcpHoldProbe(const TcpClient* client, std::function<void(int ms, bool whole)> probe);

} // namespace plat
