#pragma once
// Lays out a checksummed device reply by value, the way the newer device
// classes answer: a 4-byte reply header, a block head (0x01, operation,
// LEN), the data (a leading byte, then id / length / value items) and the
// CRC-32/MPEG-2 of head and data, high byte first, counted in LEN.
#include <QByteArray>
#include <cstdint>

namespace testsupport {

// CRC-32/MPEG-2 of the bytes; 0 over a frame that ends with its own.
uint32_t crcOf(const QByteArray& bytes);
// The hex bytes with their CRC appended, high byte first.
QByteArray withCrc(const char* hex);

class ChecksummedReply {
public:
    explicit ChecksummedReply(uint8_t leadingByte);

    // One item: 16-bit id, 16-bit length, the value.
    ChecksummedReply& item(uint16_t id, const QByteArray& value);
    ChecksummedReply& item8(uint16_t id, uint8_t value);
    ChecksummedReply& item32(uint16_t id, uint32_t value);
    // Raw data bytes after what is there.
    ChecksummedReply& data(const QByteArray& bytes);
    ChecksummedReply& header(const QByteArray& fourBytes);
    ChecksummedReply& operation(uint8_t op);

    // Block head, data and CRC.
    QByteArray block() const;
    // The reply header, then the block.
    QByteArray bytes() const;
    operator QByteArray() const { return bytes(); }

private:
    QByteArray header_;
    uint8_t operation_ = 0x02;
    QByteArray data_;
};

} // namespace testsupport
