#pragma once
// Device command frames as the network management program writes them, and
// the checksummed replies of the newer device classes, as plain functions:
// the page routines write what these build and hand them what they read.
// Length fields are passed in as each command fixes them (what they count
// differs by device class), never recomputed here.
#include "common/DecimalText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace frames {

// 0x01, the operation (0x01 set, 0x02 get), the length high byte first, the body.
QByteArray DeviceCommandFrame(uint8_t operation, uint16_t length, const QByteArray& body);
// The same frame followed by the CRC-32/MPEG-2 of all bytes before it, high
// byte first; the length passed counts the CRC as its command says.
QByteArray ChecksummedDeviceFrame(uint8_t operation, uint16_t length, const QByteArray& body);

// ---- Checksummed replies: a 4-byte block head whose bytes 2 and 3 give LEN,
// then LEN data bytes whose last four are the CRC. The head and the data are
// read into a 1400-byte buffer.
constexpr int kReplyHeadSize = 4;
constexpr int kReplyBufferSize = 1400;
constexpr int kMaxReplyLen = kReplyBufferSize - kReplyHeadSize;
constexpr int kReplyCrcSize = 4;

// LEN of a block head (at least 4 bytes).
int ChecksummedReplyLen(const QByteArray& head);

enum class ReplyFault {
    None,
    Length, // LEN above the buffer, or not the size of the data read
    Short,  // fewer data bytes before the CRC than the reader takes
    Crc,    // the CRC over head and data does not give 0
};
// Checks a whole block (head and LEN bytes). A reader that takes the data
// bytes 0 .. dataBytes - 1 passes dataBytes.
ReplyFault CheckChecksummedReply(const QByteArray& block, int dataBytes);

// ---- Class 0x0D reads.
QByteArray DeviceIdentityRequest();
QByteArray DvbtModulatorStatusRequest();
// Data bytes (after the block head) the readers take.
int DeviceIdentityDataBytes();
constexpr int kDvbtStatusByte = 5;
// The fourteen ";"-ended decimal fields of an identity reply's data; id
// 000C as "high.low" nibbles.
QString DeviceIdentityText(const QByteArray& data);

// ---- Encoder register batch (class 0x02).
// Entries "channel\value\" (decimal channel from 1, hex value). Nothing when
// an entry is of another form or the frame cannot hold them all.
std::optional<QByteArray> EncoderRegisterBatchFrame(const QStringList& entries);
// What follows the write: pauses (ms) and whether to wait for the completion.
struct BatchPacing {
    std::vector<int> pausesMs;
    bool waitCompletion = false;
};
BatchPacing EncoderBatchPacing(int version, int entries);

// ---- QPSK modulator registers (class 0x04).
// Mode 255: registers 0x00 .. 0x10 from values[0..4]; mode 0: register 0x1A
// from the low byte of values[0]; any other mode: no item.
QByteArray ModulatorRegisterFrame(int mode, const std::array<int32_t, 5>& values);
QByteArray ModulatorRegisterReadRequest();
constexpr int kModulatorBlockSize = 31;
constexpr int kModulatorExtendedBlockSize = 32;
constexpr int kModulatorExtendedVersion = 185;
// R[28] in decimal and R[29] as two upper-case hex digits (block of >= 30 bytes).
QString ModulatorVersionText(const QByteArray& block);
// Field 0..7 of a register block as text (fields 0-4 unsigned 32-bit, 5 and
// 7 one byte, 6 the version); empty for a field the block does not hold.
QString ModulatorFieldText(const QByteArray& block, int field);

// ---- MPEG-2 encoder parameter set (class 0x02).
// The items of every flagged parameter (flag 1) in the register order; a
// shorter flag or value array counts as unset or 0 beyond its end.
QByteArray EncoderParameterItems(const std::vector<int32_t>& flags, const std::vector<int32_t>& values);
constexpr int kEncoderParameterFlags = 85;
constexpr int kEncoderParameterValues = 243;

// ---- QAM modulator parameter block (class 0x03): read with a get request,
// written with a 19-byte set frame whose lead byte is the version code.
QByteArray QamParameterRequest();
constexpr int kQamParameterBlockSize = 23;
constexpr uint8_t kQamRefused = 0x05;
constexpr uint8_t kQamPortAsi = 0x05;
constexpr uint8_t kQamPortSpi = 0x0A;
struct QamParameters {
    uint8_t versionCode = 0;
    uint8_t status = 0;
    uint16_t order = 0;       // 4 .. 256
    uint16_t symbolRate = 0;  // ksymbol/s
    uint16_t ifKhz = 0;
    uint8_t port = 0;
    uint32_t rfKhz = 0;       // 24 bits
    uint8_t attenuation = 0;  // tenths of a dB
    uint32_t tsRate = 0;      // bytes/s, 24 bits
};
// Block of at least kQamParameterBlockSize bytes.
QamParameters DecodeQamParameters(const QByteArray& block);
QByteArray QamParameterFrame(const QamParameters& p);
// The constellations in the order of the page's list.
constexpr std::array<uint16_t, 6> kQamOrders{4, 16, 32, 64, 128, 256};

} // namespace frames

// ---- Value checks the pages make before they build frames (texts).
// At least four upper-case hex digits; "FFFFFFFF" for a text that is not hex.
QString HexTo4Digits(const QString& text);
bool IsNotHexText(const QString& text);
// Below 0x0020 or above 0x1FFE, or not hex.
bool IsPidOutOfRange(const QString& text);
// A decimal text's value; throws std::invalid_argument when it is not a number.
qint64 DecimalOrThrow(const QString& text);
// Decimal texts; throws std::invalid_argument when one is not a number.
bool IsOutOfRange(const QString& value, const QString& low, const QString& high);
