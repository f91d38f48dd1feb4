/*
 * Builds the rules that make a fake device store 1024-byte blocks and serve them back. Each Serve
 * function adds a pair, one rule that stores and one that reads, and both capture the same
 * shared_ptr, so the block store lives at least as long as the rules. The store locks its own
 * mutex, so a test can put or read blocks while the device's thread runs the rules.
 */
#include "tests/support/FakeNitMux.h"

namespace testsupport {
namespace {

constexpr int kBlockBytes = 1024;
const QByteArray kHeader = hexBytes("01 06 00 00");

// A frame of head bytes, a block number and 1024 bytes: kept and answered.
FakeRule keeper(const QByteArray& head, int selector, const QByteArray& answer,
                const std::shared_ptr<KeptNitBlocks>& kept) {
    const int frameBytes = int(head.size()) + 1 + kBlockBytes;
    return FakeRule::computed(head, [=](const QByteArray& pending) -> std::optional<ComputedReply> {
        // Nothing is kept until the whole frame is in: the rule runs again with more input after
        // returning nothing, so keeping earlier would note the block twice.
        if (pending.size() < frameBytes)
            return std::nullopt;
        kept->Keep(selector, uint8_t(pending.at(head.size())), pending.mid(head.size() + 1, kBlockBytes));
        return ComputedReply{frameBytes, {{kHeader + answer, 0}}};
    });
}

// A request of head bytes, then the selector (when withSelector) and the
// section number: the kept block served.
FakeRule server(const QByteArray& head, bool withSelector, const std::shared_ptr<KeptNitBlocks>& kept) {
    const int requestBytes = int(head.size()) + (withSelector ? 2 : 1);
    return FakeRule::computed(head, [=](const QByteArray& pending) -> std::optional<ComputedReply> {
        if (pending.size() < requestBytes)
            return std::nullopt;
        // The cast keeps the byte in 0..255; where char is signed, 0x99 would otherwise become
        // -103 and miss kOutput.
        const int selector = withSelector ? uint8_t(pending.at(head.size())) : 0;
        const int section = uint8_t(pending.at(requestBytes - 1));
        return ComputedReply{requestBytes, {{kHeader + pending.left(requestBytes) + kept->Get(selector, section), 0}}};
    });
}

} // namespace

void KeptNitBlocks::Put(int selector, int block, const QByteArray& bytes) {
    std::lock_guard lk(m_);
    blocks_[{selector, block}] = bytes;
}

QByteArray KeptNitBlocks::Get(int selector, int block) const {
    std::lock_guard lk(m_);
    const auto it = blocks_.find({selector, block});
    return it == blocks_.end() ? QByteArray(kBlockBytes, char(0xFF)) : it->second;
}

void KeptNitBlocks::Keep(int selector, int block, const QByteArray& bytes) {
    std::lock_guard lk(m_);
    // Written out here rather than through Put, which would lock the same non-recursive mutex
    // again.
    blocks_[{selector, block}] = bytes;
    sent_.push_back(block);
}

std::vector<int> KeptNitBlocks::Sent() const {
    std::lock_guard lk(m_);
    return sent_;
}

void ServeScramblerNit(FakeTcpDevice& dev, const std::shared_ptr<KeptNitBlocks>& kept) {
    dev.addRule(keeper(hexBytes("01 01 00 07 0A FF 00 03 00 04"), KeptNitBlocks::kOutput,
                       QByteArray(8, '\0') + "hasrece", kept));
    dev.addRule(server(hexBytes("01 02 00 08 0A FF 00 04 00 05"), true, kept));
}

void ServeEncoderMuxNit(FakeTcpDevice& dev, const std::shared_ptr<KeptNitBlocks>& kept) {
    dev.addRule(keeper(hexBytes("01 01 00 05 0B FF 00 06"), 0, QByteArray(8, '\0'), kept));
    dev.addRule(server(hexBytes("01 02 00 05 0B FF 00 07"), false, kept));
}

} // namespace testsupport
