#include "tests/support/LoopbackAddress.h"

#include <atomic>
#include <unistd.h>

namespace testsupport {

QString LoopbackAddress::next() {
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++;
    const unsigned pid = static_cast<unsigned>(::getpid());
    // 254 * 256 process slots. After 254 addresses in one binary the counter
    // moves on to a slot far from its own: test binaries started side by side
    // have neighbouring process ids, so the next slot is likely taken.
    constexpr unsigned kSlots = 254u * 256u;
    const unsigned slot = (pid + (n / 254) * 32749u) % kSlots;
    const unsigned a = 1 + slot / 256;
    const unsigned b = slot % 256;
    const unsigned c = 1 + n % 254;
    return QStringLiteral("127.%1.%2.%3").arg(a).arg(b).arg(c);
}

} // namespace testsupport
