#pragma once
// A four-channel encoder on its own loopback address, port 8192. It keeps
// item 0x02FF (334 data bytes): a get "0102000202FF" is answered with the
// item and "01080000"; a set ("0101", length, items) is stored field by
// field under the device's write ids and acknowledged "01080000". Every
// frame is logged as hex.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QStringList>

#include <mutex>

namespace testsupport {

// Where the device keeps each written parameter: ids first..first+count-1,
// the first at `offset` of the data, the next `stride` bytes on.
struct Encoder4Slot {
    int firstId;
    int count;
    int offset;
    int stride;
    int size;
};
inline const Encoder4Slot kEncoder4Slots[] = {
    {0x0200, 4, 0, 1, 1},     {0x0204, 4, 4, 1, 1},     {0x0208, 4, 8, 1, 1},     {0x020C, 4, 12, 1, 1},
    {0x0210, 4, 16, 1, 1},    {0x0214, 4, 20, 1, 1},    {0x0218, 4, 24, 4, 4},    {0x021C, 4, 40, 1, 1},
    {0x0220, 4, 44, 1, 1},    {0x0224, 4, 48, 1, 1},    {0x0228, 4, 52, 4, 4},    {0x022C, 4, 68, 1, 1},
    {0x0230, 4, 72, 4, 4},    {0x0234, 4, 88, 4, 4},    {0x0238, 4, 104, 4, 4},   {0x023C, 4, 120, 4, 4},
    {0x0240, 4, 136, 20, 20}, {0x0244, 1, 216, 0, 1},   {0x0245, 1, 217, 0, 4},   {0x0246, 1, 221, 0, 1},
    {0x0248, 4, 222, 20, 20}, {0x0247, 1, 321, 0, 2},   {0x0250, 4, 323, 2, 2},
};

class FakeEncoder4 {
public:
    explicit FakeEncoder4(FakeTcpDevice& device, QByteArray block) : block_(std::move(block)) {
        device.addRule(FakeRule::computed(QByteArray::fromHex("01"), [this](const QByteArray& pending)
                                                                         -> std::optional<ComputedReply> {
            if (pending.size() < 4)
                return std::nullopt;
            const int declared = (uint8_t(pending[2]) << 8) | uint8_t(pending[3]);
            if (pending.size() < 4 + declared)
                return std::nullopt;
            std::lock_guard lock(m_);
            const QByteArray frame = pending.left(4 + declared);
            frames_ << QString::fromLatin1(frame.toHex().toUpper());
            const QByteArray ack = QByteArray::fromHex("01080000");
            if (uint8_t(frame[1]) == 0x01) {
                store(frame);
                return ComputedReply{frame.size(), {{ack, 0}}};
            }
            if (sent_ == kCompletionAlone)
                return ComputedReply{frame.size(), {{ack, 0}}};
            return ComputedReply{frame.size(), {{Reply(sent_ < 0 ? block_ : block_.left(sent_)) + ack, 0}}};
        }));
    }

    // The data frame that carries a block.
    static QByteArray Reply(const QByteArray& data) {
        const int item = int(data.size());
        const int total = item + 4;
        return QByteArray::fromHex("0103") + char(total >> 8) + char(total & 0xFF) + QByteArray::fromHex("02FF") +
               char(item >> 8) + char(item & 0xFF) + data;
    }

    QByteArray block() const {
        std::lock_guard lock(m_);
        return block_;
    }
    // Gets answered with the item's first n bytes only (-1: whole;
    // kCompletionAlone: no item, the completion alone).
    static constexpr int kCompletionAlone = -2;
    void sendOnly(int n) {
        std::lock_guard lock(m_);
        sent_ = n;
    }
    QStringList frames() const {
        std::lock_guard lock(m_);
        return frames_;
    }
    void clearFrames() {
        std::lock_guard lock(m_);
        frames_.clear();
    }

private:
    void store(const QByteArray& frame) {
        int at = 4;
        while (at + 4 <= frame.size()) {
            const int id = (uint8_t(frame[at]) << 8) | uint8_t(frame[at + 1]);
            const int n = (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]);
            for (const Encoder4Slot& s : kEncoder4Slots)
                if (id >= s.firstId && id < s.firstId + s.count && n == s.size)
                    block_.replace(s.offset + s.stride * (id - s.firstId), n, frame.mid(at + 4, n));
            at += 4 + n;
        }
    }

    mutable std::mutex m_;
    QByteArray block_;
    int sent_ = -1;
    QStringList frames_;
};

} // namespace testsupport
