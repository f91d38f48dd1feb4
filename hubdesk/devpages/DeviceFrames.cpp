/*
 * Turns parameters into the byte frames that go to the devices, and reply blocks back into numbers
 * or text, without touching the link. Builders collect big-endian items in a byte array and pass
 * it to DeviceCommandFrame for the head; ChecksummedDeviceFrame puts a CRC behind that, while
 * QamParameterFrame writes its own head because its lead byte varies. A checksummed reply goes
 * through CheckChecksummedReply first, and only then do the decoders index its data. Nothing is
 * kept between calls but constant tables, whose order fixes the layout on the wire. The text
 * checks at the end serve input before any frame is built.
 */
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <array>
#include <vector>
#include <cstdint>

#include "common/Crc32Mpeg2.h"
#include "common/HexText.h"

#include <stdexcept>

namespace frames {

namespace {

void appendBe16(QByteArray& out, uint32_t v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void appendBe32(QByteArray& out, uint32_t v) {
    appendBe16(out, v >> 16);
    appendBe16(out, v & 0xFFFF);
}

// The cast matters where char is signed: without it a byte such as 0xFF would widen to -1 and
// spoil every shift and sum built on it.
uint8_t byteAt(const QByteArray& b, int i) {
    return uint8_t(b[i]);
}

// Reads bytes i to i + 3 with no bounds check, so callers compare the block size first. Widening
// to uint32_t before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
uint32_t be32At(const QByteArray& b, int i) {
    return (uint32_t(byteAt(b, i)) << 24) | (uint32_t(byteAt(b, i + 1)) << 16) | (uint32_t(byteAt(b, i + 2)) << 8) |
           byteAt(b, i + 3);
}

uint32_t crcOf(const QByteArray& bytes) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

// The ids of the identity read, in request order, with their value sizes.
struct IdentityId {
    uint16_t id;
    int size;
};
// This one table drives the request, the expected data size and the decoding, so its order is also
// the order of the text fields. A new row also changes the request size, and the fixed length in
// DeviceIdentityRequest must then change with it.
constexpr IdentityId kIdentityIds[] = {
    {0x0000, 1}, {0x0001, 1}, {0x0002, 1}, {0x0003, 1}, {0x0004, 1}, {0x0005, 1}, {0x0006, 4},
    {0x0007, 4}, {0x0008, 1}, {0x000C, 1}, {0x0101, 1}, {0x0102, 1}, {0x0103, 4}, {0x0104, 4},
};
constexpr uint8_t kDvbtClass = 0x0D;
// The reply's data open with one byte (the class); each item is id (2),
// length (2), value.
constexpr int kIdentityLeadBytes = 1;
constexpr int kIdentityItemHead = 4;

} // namespace

QByteArray DeviceCommandFrame(uint8_t operation, uint16_t length, const QByteArray& body) {
    QByteArray out;
    // Room for the CRC is reserved here so that ChecksummedDeviceFrame can append it without a
    // second allocation.
    out.reserve(4 + body.size() + kReplyCrcSize);
    out.append(char(0x01));
    out.append(char(operation));
    appendBe16(out, length);
    out.append(body);
    return out;
}

QByteArray ChecksummedDeviceFrame(uint8_t operation, uint16_t length, const QByteArray& body) {
    QByteArray out = DeviceCommandFrame(operation, length, body);
    // The CRC covers the head as well as the body, so it can only be taken once the length field
    // is in place.
    appendBe32(out, crcOf(out));
    return out;
}

// Gives 0 to 65535, high byte first: 01 2C is 300. The limit of kMaxReplyLen is left to the
// caller, which must test it before reading that many bytes.
int ChecksummedReplyLen(const QByteArray& head) {
    return (int(byteAt(head, 2)) << 8) | byteAt(head, 3);
}

// The tests run from cheap to costly, and each relies on the one before: the size proves the head
// and LEN, then LEN proves that the data reach dataBytes. With None returned, a reader may index
// data bytes 0 to dataBytes - 1 without further checks.
ReplyFault CheckChecksummedReply(const QByteArray& block, int dataBytes) {
    if (block.size() < kReplyHeadSize)
        return ReplyFault::Length;
    const int len = ChecksummedReplyLen(block);
    if (len > kMaxReplyLen || block.size() != kReplyHeadSize + len)
        return ReplyFault::Length;
    if (len < dataBytes + kReplyCrcSize)
        return ReplyFault::Short;
    // This CRC has no final inversion, so running it on over its own four big-endian bytes leaves
    // 0. No separate comparison with the stored value is needed.
    if (crcOf(block) != 0)
        return ReplyFault::Crc;
    return ReplyFault::None;
}

QByteArray DeviceIdentityRequest() {
    QByteArray body(1, char(kDvbtClass));
    for (const IdentityId& i : kIdentityIds)
        appendBe16(body, i.id);
    // The length counts the whole frame: 4 head bytes, 1 class byte, 14 ids of 2 bytes and 4 CRC
    // bytes make 37, which is 0x25.
    return ChecksummedDeviceFrame(0x02, 0x0025, body);
}

QByteArray DvbtModulatorStatusRequest() {
    // Class 0x0D and the single id 0x0102; 4 + 3 + 4 bytes give the length 0x0B. In the reply the
    // value follows the lead byte and a 4-byte item head, hence kDvbtStatusByte is 5.
    return ChecksummedDeviceFrame(0x02, 0x000B, QByteArray("\x0D\x01\x02", 3));
}

// For the present table this is 1 + 14 x 4 + 26 = 83 bytes, the CRC not counted.
int DeviceIdentityDataBytes() {
    int n = kIdentityLeadBytes;
    for (const IdentityId& i : kIdentityIds)
        n += kIdentityItemHead + i.size;
    return n;
}

// Walks the items by the sizes in the table; the id and length stored in the reply's item heads
// are skipped, not compared. Data that are too short give an empty text rather than a partial one.
QString DeviceIdentityText(const QByteArray& data) {
    if (data.size() < DeviceIdentityDataBytes())
        return QString();
    QString text;
    int pos = kIdentityLeadBytes;
    for (const IdentityId& i : kIdentityIds) {
        const int at = pos + kIdentityItemHead;
        if (i.size == 4) {
            text += QString::number(be32At(data, at));
        } else if (i.id == 0x000C) {
            // One byte holds both parts: 0x25 becomes "2.5", and a low nibble of 0x0C becomes
            // ".12".
            const uint8_t v = byteAt(data, at);
            text += QString::number(v >> 4) + QLatin1Char('.') + QString::number(v & 0x0F);
        } else {
            text += QString::number(byteAt(data, at));
        }
        text += QLatin1Char(';');
        pos = at + i.size;
    }
    return text;
}

// The first bad entry drops the whole batch. An empty list is no error and gives a frame with
// length 0.
std::optional<QByteArray> EncoderRegisterBatchFrame(const QStringList& entries) {
    constexpr int kItemSize = 8;
    // The length field has 16 bits, so 8191 entries (65528 bytes) are the most that fit.
    if (qsizetype(entries.size()) * kItemSize > 0xFFFF)
        return std::nullopt;
    QByteArray items;
    items.reserve(entries.size() * kItemSize);
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('\\'));
        // The closing backslash makes split return an empty third part, so "3\1F4\" passes and
        // "3\1F4" does not.
        if (parts.size() != 3 || !parts[2].isEmpty() || parts[1].isEmpty())
            return std::nullopt;
        const auto channel = hd::ParseDecimal(parts[0], 256);
        const std::optional<quint32> value = hd::ParseHexWord(parts[1]);
        if (!channel || *channel < 1 || !value)
            return std::nullopt;
        items.append(char(0x02));
        // Channels count from 1 in the text and from 0 on the wire: "3\1F4\" becomes 02 02 00 04
        // 00 00 01 F4.
        items.append(char(*channel - 1));
        appendBe16(items, 4);
        appendBe32(items, *value);
    }
    return DeviceCommandFrame(0x01, uint16_t(items.size()), items);
}

// Versions below 122, and 126, get timed pauses; 122 and those above 126 are waited for. Versions
// 123 to 125 get neither, so the sender goes on at once.
BatchPacing EncoderBatchPacing(int version, int entries) {
    BatchPacing p;
    if (version < 122 || version == 126) {
        p.pausesMs.push_back(2000);
        // 8 * entries + 4 is the size of the batch frame in bytes. Ten entries give 84 / 6 = 14,
        // which passes steps 4 and 12, so the pauses are 2000 + 3000 + 3000 ms. The total stops
        // growing at 14 seconds.
        const int k = (8 * entries + 4) / 6;
        for (int step : {4, 12, 18, 24})
            if (k > step)
                p.pausesMs.push_back(3000);
    } else if (version == 122 || version > 126) {
        p.waitCompletion = true;
    }
    return p;
}

QByteArray ModulatorRegisterFrame(int mode, const std::array<int32_t, 5>& values) {
    QByteArray items;
    if (mode == 255) {
        constexpr uint8_t kRegisters[] = {0x00, 0x04, 0x08, 0x0C, 0x10};
        for (int i = 0; i < 5; ++i) {
            items.append(char(0x04));
            items.append(char(kRegisters[i]));
            appendBe16(items, 4);
            // The cast keeps the bit pattern, so -1 goes out as FF FF FF FF.
            appendBe32(items, uint32_t(values[i]));
        }
    } else if (mode == 0) {
        // The explicit size is needed because the literal contains a zero byte, at which a plain
        // conversion from a C string would stop.
        items.append(QByteArray("\x04\x1A\x00\x01", 4));
        items.append(char(values[0] & 0xFF));
    }
    return DeviceCommandFrame(0x01, uint16_t(items.size()), items);
}

QByteArray ModulatorRegisterReadRequest() {
    return DeviceCommandFrame(0x02, 0x0004, QByteArray("\x04\xFF\x00\x00", 4));
}

QString ModulatorVersionText(const QByteArray& block) {
    if (block.size() < 30)
        return QString();
    // The mix of decimal and hex is read back as one decimal number by the caller: bytes 1 and
    // 0x85 give "185", the value of kModulatorExtendedVersion. A second byte with a hex letter
    // gives a text that is no number.
    return QString::number(byteAt(block, 28)) + hd::ToHex(byteAt(block, 29), 2);
}

QString ModulatorFieldText(const QByteArray& block, int field) {
    // Field n occupies bytes 8 + 4n to 11 + 4n, so field 4 needs at least 28 bytes.
    if (field >= 0 && field <= 4 && block.size() >= 12 + 4 * field)
        return QString::number(be32At(block, 8 + 4 * field));
    if (field == 5 && block.size() > 30)
        return QString::number(byteAt(block, 30));
    if (field == 6)
        return ModulatorVersionText(block);
    // Only the 32-byte block reaches this byte; a 31-byte block gives an empty text.
    if (field == 7 && block.size() > 31)
        return QString::number(byteAt(block, 31));
    return QString();
}

namespace {

// One register of the encoder's set frame: its flag, register number, data
// length, and the value position of its first byte (or its whole value).
struct EncoderRegister {
    int flag;
    uint8_t reg;
    int length;
    int value;
    bool bytes; // one value per data byte, else the value as a number
};

// The registers in the order their items go into the frame.
const std::vector<EncoderRegister>& encoderRegisters() {
    // Built on the first call and then shared. Flag and value positions are indexes into the
    // caller's arrays, and the last ones used, 84 and 242, match kEncoderParameterFlags and
    // kEncoderParameterValues.
    static const std::vector<EncoderRegister> rows = [] {
        std::vector<EncoderRegister> r;
        // Per-channel numbers: flag base (= register and value base) and length.
        // Audio modes (44) go before audio bit rates (36).
        const std::pair<int, int> channelNumbers[] = {{0, 1},  {4, 1},  {8, 1},  {12, 1}, {16, 1}, {20, 1},
                                                      {24, 4}, {28, 1}, {32, 1}, {44, 1}, {36, 1}, {40, 4},
                                                      {48, 4}, {52, 4}, {56, 4}, {60, 4}};
        for (const auto& [base, length] : channelNumbers)
            for (int c = 0; c < 4; ++c)
                r.push_back({base + c, uint8_t(base + c), length, base + c, false});
        for (int c = 0; c < 4; ++c)
            r.push_back({64 + c, uint8_t(0x40 + c), 20, 64 + 20 * c, true}); // program names
        r.push_back({68, 0x44, 1, 144, false}); // SDT insertion
        r.push_back({69, 0x45, 4, 145, false}); // multiplex bit rate
        r.push_back({70, 0x46, 1, 146, false}); // multiplex selection
        r.push_back({71, 0x47, 2, 147, false}); // transport stream id
        r.push_back({84, 0x60, 2, 242, false}); // original network id
        for (int c = 0; c < 4; ++c)
            r.push_back({72 + c, uint8_t(0x48 + c), 20, 148 + 20 * c, true}); // provider names
        r.push_back({76, 0x4C, 6, 228, true});                               // MAC address
        for (int c = 0; c < 4; ++c)
            r.push_back({80 + c, uint8_t(0x50 + c), 2, 234 + 2 * c, true}); // program numbers
        return r;
    }();
    return rows;
}

} // namespace

// Returns the items without a frame head. With flag 69 set and value 145 at 38000000, the item is
// 02 45 00 04 02 43 D5 80.
QByteArray EncoderParameterItems(const std::vector<int32_t>& flags, const std::vector<int32_t>& values) {
    auto at = [](const std::vector<int32_t>& a, int i) { return i >= 0 && i < int(a.size()) ? a[std::size_t(i)] : 0; };
    QByteArray items;
    for (const EncoderRegister& r : encoderRegisters()) {
        // Exactly 1 selects a register; any other number, or a missing flag, leaves it out.
        if (at(flags, r.flag) != 1)
            continue;
        items.append(char(0x02));
        items.append(char(r.reg));
        appendBe16(items, uint16_t(r.length));
        if (r.bytes) {
            for (int i = 0; i < r.length; ++i)
                items.append(char(at(values, r.value + i) & 0xFF));
        } else {
            const uint32_t v = uint32_t(at(values, r.value));
            for (int i = r.length - 1; i >= 0; --i)
                items.append(char((v >> (8 * i)) & 0xFF));
        }
    }
    return items;
}

QByteArray QamParameterRequest() {
    return DeviceCommandFrame(0x02, 0x0004, QByteArray("\x03\xFF\x00\x00", 4));
}

// The size test covers the highest byte read, 22, so the reads below need no checks. Bytes 2 to 7
// and 19 are not used.
QamParameters DecodeQamParameters(const QByteArray& b) {
    if (b.size() < kQamParameterBlockSize)
        throw std::invalid_argument("QAM parameter block too short");
    auto u = [&b](int at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | byteAt(b, at + i);
        return v;
    };
    QamParameters p;
    p.versionCode = byteAt(b, 0);
    p.status = byteAt(b, 1);
    p.order = uint16_t(u(8, 2));
    p.symbolRate = uint16_t(u(10, 2));
    p.ifKhz = uint16_t(u(12, 2));
    p.port = byteAt(b, 14);
    // Three bytes, high first: 07 3B 90 is 474000.
    p.rfKhz = u(15, 3);
    p.attenuation = byteAt(b, 18);
    p.tsRate = u(20, 3);
    return p;
}

// Writes back the fields that DecodeQamParameters read, except status and tsRate, which have no
// place in the set frame.
QByteArray QamParameterFrame(const QamParameters& p) {
    QByteArray f;
    auto put = [&f](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            f.append(char((v >> (8 * i)) & 0xFF));
    };
    put(p.versionCode, 1);
    put(0x01, 1);
    // Counts all that follows: a 4-byte item head and 11 value bytes. The 0x000B below counts the
    // value bytes alone.
    put(0x000F, 2);
    put(0x03, 1);
    put(0xFF, 1);
    put(0x000B, 2);
    put(p.order, 2);
    put(p.symbolRate, 2);
    put(p.ifKhz, 2);
    put(p.port, 1);
    // Only the low 24 bits are sent.
    put(p.rfKhz, 3);
    put(p.attenuation, 1);
    return f;
}

} // namespace frames

// Pads but never cuts: "1F" gives "001F", while a five-digit value keeps its five digits.
QString HexTo4Digits(const QString& text) {
    // A text that is not hex reads as -1: all ones.
    return QString::number(uint32_t(SettingsStore::HexToInt(text)), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool IsNotHexText(const QString& text) {
    return SettingsStore::HexToInt(text) == -1;
}

bool IsPidOutOfRange(const QString& text) {
    const int32_t v = SettingsStore::HexToInt(text);
    // Text that is not hex reads as -1 and so fails the lower bound without a test of its own.
    // Both limits themselves are accepted.
    return v < 0x20 || v > 0x1FFE;
}

// A number too large for 64 bits throws as well, since the conversion reports it as failed.
qint64 DecimalOrThrow(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
    return v;
}

// Both bounds belong to the range. The high text is parsed only when the value is not below the
// low one.
bool IsOutOfRange(const QString& value, const QString& low, const QString& high) {
    const qint64 v = DecimalOrThrow(value);
    return v < DecimalOrThrow(low) || v > DecimalOrThrow(high);
}
