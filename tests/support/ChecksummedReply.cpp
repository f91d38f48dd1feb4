/*
 * Keeps a reply as separate pieces (header, operation, data) and turns them into a frame on
 * demand. The setters append to the data or replace a piece and return the object, so calls chain.
 * block() works out LEN and CRC from the current state, and bytes() puts the header in front, so
 * neither has to be kept up to date between calls.
 */
#include "tests/support/ChecksummedReply.h"

#include "common/Crc32Mpeg2.h"
#include "tests/support/FakeRules.h"

namespace testsupport {

namespace {
void be16(QByteArray& out, uint32_t v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}
} // namespace

uint32_t crcOf(const QByteArray& bytes) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

QByteArray withCrc(const char* hex) {
    QByteArray b = hexBytes(hex);
    const uint32_t crc = crcOf(b);
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char(crc >> shift));
    return b;
}

// The explicit size 4 keeps the two zero bytes, which would otherwise end the literal as a C
// string.
ChecksummedReply::ChecksummedReply(uint8_t leadingByte)
    : header_("\x01\x06\x00\x00", 4), data_(1, char(leadingByte)) {}

ChecksummedReply& ChecksummedReply::item(uint16_t id, const QByteArray& value) {
    be16(data_, id);
    be16(data_, uint32_t(value.size()));
    data_.append(value);
    return *this;
}

ChecksummedReply& ChecksummedReply::item8(uint16_t id, uint8_t value) {
    return item(id, QByteArray(1, char(value)));
}

// Two big-endian halves: 0x12345678 becomes 12 34 56 78, with an item length of 4.
ChecksummedReply& ChecksummedReply::item32(uint16_t id, uint32_t value) {
    QByteArray v;
    be16(v, value >> 16);
    be16(v, value & 0xFFFF);
    return item(id, v);
}

ChecksummedReply& ChecksummedReply::data(const QByteArray& bytes) {
    data_.append(bytes);
    return *this;
}

ChecksummedReply& ChecksummedReply::header(const QByteArray& fourBytes) {
    header_ = fourBytes;
    return *this;
}

ChecksummedReply& ChecksummedReply::operation(uint8_t op) {
    operation_ = op;
    return *this;
}

QByteArray ChecksummedReply::block() const {
    QByteArray out;
    out.append(char(0x01));
    out.append(char(operation_));
    // The 4 is the CRC still to come: a leading byte plus one item8 is 1 + 5 data bytes, so LEN is
    // 10.
    be16(out, uint32_t(data_.size() + 4));
    out.append(data_);
    // Taken before the CRC bytes are appended; header_ stays outside the sum.
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(out.constData()), std::size_t(out.size()));
    be16(out, crc >> 16);
    be16(out, crc & 0xFFFF);
    return out;
}

QByteArray ChecksummedReply::bytes() const {
    return header_ + block();
}

} // namespace testsupport
