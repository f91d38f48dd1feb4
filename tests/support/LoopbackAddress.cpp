#include "tests/support/LoopbackAddress.h"

#include <atomic>
#include <unistd.h>

namespace testsupport {

QString LoopbackAddress::next() {
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++;
    const unsigned pid = static_cast<unsigned>(::getpid());
    // 254 * 256 process slots; the counter's overflow walks on to the next
    // slot, which only matters after 254 addresses in one binary.
    const unsigned slot = (pid + n / 254) % (254u * 256u);
    const unsigned a = 1 + slot / 256;
    const unsigned b = slot % 256;
    const unsigned c = 1 + n % 254;
    return QStringLiteral("127.%1.%2.%3").arg(a).arg(b).arg(c);
}

} // namespace testsupport
