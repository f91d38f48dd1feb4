#include "tests/support/FakeEncoder.h"

namespace testsupport {

namespace {

QByteArray be(quint64 v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

int u16(const QByteArray& b, int at) {
    return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]);
}

// The length a frame takes: a get by its length field, a set by its whole items.
qsizetype frameSize(const QByteArray& pending) {
    if (pending.size() < 4)
        return -1;
    const int declared = u16(pending, 2);
    if (uint8_t(pending[1]) != 0x01)
        return pending.size() >= 4 + declared ? 4 + declared : -1;
    qsizetype at = 4;
    while (at - 4 < declared) {
        if (pending.size() < at + 4)
            return -1;
        at += 4 + u16(pending, int(at) + 2);
    }
    return pending.size() >= at ? at : -1;
}

} // namespace

FakeEncoder::FakeEncoder(FakeTcpDevice& device, bool h264, uint8_t edition) {
    for (int k = 0; k < 4; ++k) {
        const quint64 base = quint64(k + 1) * 0x0100;
        params_[0x0900 + k] = be(0, 1);
        params_[0x0910 + k] = be(4000 + 1000 * k, 4);
        params_[0x0920 + k] = be(h264 ? 2 : 4, 1);
        params_[0x0930 + k] = be(base, 2);
        params_[0x0940 + k] = be(base + 2, 2);
        params_[0x0950 + k] = be(base + 3, 2);
        params_[0x0960 + k] = be(base + 4, 2);
        if (h264)
            params_[0x0970 + k] = QByteArray::fromHex("8A7B80");
        else
            params_[0x0980 + k] = QByteArray::fromHex("020001026091890000000000");
        params_[0x0990 + k] = be(k + 1, 2);
    }
    params_[0x09A1] = be(38014, 4);
    params_[0x09A2] = be(0x0001, 2);
    params_[0x09A3] = be(0x0000, 2);
    params_[0x09A4] = QByteArray::fromHex("00000000");
    params_[0x09A5] = QByteArray::fromHex("001122334455");
    params_[0x09A6] = QByteArray(1, char(edition)) + QByteArray::fromHex("0000");
    params_[0x09A8] = QByteArray::fromHex("06060606");
    params_[0x09A9] = QByteArray::fromHex("0101010101");
    params_[0x09AA] = be(0, 1);
    params_[0x09AB] = be(0x947E, 4);
    params_[0x09AC] = be(0x0F, 1);
    params_[0x09D4] = be(12500, 4);
    params_[0x09D5] = QByteArray(1024, char(0xFF));
    params_[0xFFF0] = QByteArray::fromHex(h264 ? "01010514" : "02010514");
    params_[0xFFF1] = be(0, 1);
    // The IP output: id and length, then the settings; output 1 open.
    QByteArray block = QByteArray::fromHex("09F20524") + QByteArray(1316, char(0));
    block[1284] = 1;
    for (int i = 0; i < 6; ++i)
        block[1302 + i] = char(0x10 + i);
    params_[0x09F2] = block.mid(4);
    params_[0x09F0] = QByteArray::fromHex("C0A80164C0A80102C0A80101FFFFFF00138800000000000001020304050A");

    device.addRule(FakeRule::computed(QByteArray::fromHex("01"), [this](const QByteArray& pending)
                                                                     -> std::optional<ComputedReply> {
        const qsizetype size = frameSize(pending);
        if (size < 0)
            return std::nullopt;
        std::lock_guard lock(m_);
        const QByteArray frame = pending.left(size);
        return ComputedReply{size, {{answer(frame), 0}}};
    }));
}

QByteArray FakeEncoder::answer(const QByteArray& frame) {
    frames_ << QString::fromLatin1(frame.toHex().toUpper());
    const QByteArray ack = QByteArray::fromHex("01080000");
    if (uint8_t(frame[1]) == 0x01) {
        qsizetype at = 4;
        while (at + 4 <= frame.size()) {
            const int id = u16(frame, int(at));
            const int n = u16(frame, int(at) + 2);
            params_[id] = frame.mid(at + 4, n);
            at += 4 + n;
        }
        return ack;
    }
    if (frame.size() < 6)
        return ack;
    const int id = u16(frame, 4);
    const QByteArray data = params_.count(id) ? params_[id] : QByteArray();
    return QByteArray::fromHex("0103") + be(quint64(data.size() + 4), 2) + be(quint64(id), 2) +
           be(quint64(data.size()), 2) + data + ack;
}

void FakeEncoder::setParam(int id, const QByteArray& data) {
    std::lock_guard lock(m_);
    params_[id] = data;
}

QByteArray FakeEncoder::param(int id) const {
    std::lock_guard lock(m_);
    const auto it = params_.find(id);
    return it == params_.end() ? QByteArray() : it->second;
}

QStringList FakeEncoder::frames() const {
    std::lock_guard lock(m_);
    return frames_;
}

QStringList FakeEncoder::sets() const {
    QStringList out;
    for (const QString& f : frames())
        if (f.startsWith(QLatin1String("0101")))
            out << f;
    return out;
}

void FakeEncoder::clearFrames() {
    std::lock_guard lock(m_);
    frames_.clear();
}

} // namespace testsupport
