#pragma once
// The NIT side of a scrambling multiplexer and of a low-rate encoder
// multiplexer: every NIT block sent is acknowledged and kept, and each
// section request is served the kept block of that number (0xFF bytes when
// there is none), so a NIT sent can be read back. Tests may also put blocks
// of their own (sections they made) in place before a read.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

class KeptNitBlocks {
public:
    // Scrambling multiplexer: selector 0x10 + channel, or 0x99 the output
    // NIT (where the blocks sent go). The encoder multiplexer has one NIT,
    // kept under selector 0.
    static constexpr int kOutput = 0x99;
    void Put(int selector, int block, const QByteArray& bytes);
    // A block the program sent: put, and its number noted.
    void Keep(int selector, int block, const QByteArray& bytes);
    QByteArray Get(int selector, int block) const;
    // Block numbers of the blocks sent, in order.
    std::vector<int> Sent() const;

private:
    mutable std::mutex m_;
    std::map<std::pair<int, int>, QByteArray> blocks_;
    std::vector<int> sent_;
};

// Set 0x0004 (1035 bytes) answered by 01 06 00 00 and the 15-byte
// "hasrece" acknowledgement; get 0x0005 by 01 06 00 00, the request and the
// 1024 bytes.
void ServeScramblerNit(FakeTcpDevice& dev, const std::shared_ptr<KeptNitBlocks>& kept);
// Set 6 (1033 bytes) answered by 01 06 00 00 and eight bytes; get 7 by
// 01 06 00 00, the request and the 1024 bytes.
void ServeEncoderMuxNit(FakeTcpDevice& dev, const std::shared_ptr<KeptNitBlocks>& kept);

} // namespace testsupport
