#pragma once
#include <QString>

namespace testsupport {

// Hands out loopback addresses for fake devices: 127.a.b.c with a.b taken
// from the process id, so test binaries running side by side don't meet,
// and c from a counter, so each call gives a new one. Never 127.0.0.1.
class LoopbackAddress {
public:
    static QString next();
};

} // namespace testsupport
