#pragma once
// The four-channel encoder keeps every setting in one parameter item,
// 0x02FF: a 4-byte header and 334 data bytes, numbers big-endian, texts in
// code page 936. Written back item by item, one parameter id per field and
// channel. This is that item as plain data: its fields, the defaults, the
// write command from the fields that changed, the duplicate rules and the
// texts of its version and alarm bytes.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace enc4 {

constexpr int kItemId = 0x02FF;
constexpr int kHeaderSize = 4;
constexpr int kDataSize = 334;
constexpr int kBlockSize = kHeaderSize + kDataSize;
constexpr int kChannels = 4;
constexpr int kTextSize = 20;
constexpr const char* kReadCommand = "0102000202FF";

// The written fields, in the order the write command takes them.
enum TField {
    VideoMode,
    SamplingRate,
    Gop,
    Brightness,
    Contrast,
    Saturation,
    Hue,
    Resolution,
    Layer,
    AudioRate,
    ChannelRate,
    AudioMode,
    PmtPid,
    VideoPid,
    AudioPid,
    PcrPid,
    Provider,
    SdtInsertion,
    TotalRate,
    Switches,
    ProgramName,
    TsId,
    ProgramNumber,
    FieldCount
};

struct TFieldSpec {
    int offset;  // data offset of channel 1 (or of the one field)
    int size;    // bytes
    int writeId; // parameter id of channel 1
    int stride;  // data bytes from one channel to the next; 0: not per channel
    bool always; // sent whether it changed or not
};
const TFieldSpec& Spec(TField field);
// The data offset and parameter id of the field of channel c (0..3).
int OffsetOf(TField field, int c = 0);
int WriteIdOf(TField field, int c = 0);
bool PerChannel(TField field);

// Read-only bytes.
constexpr int kVersionMajorAt = 331;
constexpr int kVersionMinorAt = 332;
constexpr int kAlarmAt = 333;

struct Encoder4Block {
    // The item as received: id, length, data.
    std::array<uint8_t, kBlockSize> bytes{};

    const uint8_t* data() const { return bytes.data() + kHeaderSize; }
    uint8_t* data() { return bytes.data() + kHeaderSize; }

    // A field's bytes as an unsigned big-endian number, and set so.
    quint32 Value(TField field, int c = 0) const;
    void SetValue(TField field, int c, quint32 value);
    // The hue, a signed 32-bit number.
    int HueOf(int c) const { return int32_t(Value(Hue, c)); }
    QByteArray FieldBytes(TField field, int c = 0) const;
    // A text field: up to its first zero byte.
    QString Text(TField field, int c) const;
    // The trimmed text in code page 936, zero-padded; false (nothing
    // stored) when it takes more than 20 bytes.
    bool SetText(TField field, int c, const QString& text);

    uint8_t Byte(int dataOffset) const { return data()[dataOffset]; }

    // The values a new window starts from.
    static Encoder4Block Defaults();
    // An item 0x02FF's data: header and up to 334 bytes taken; the bytes a
    // shorter item does not carry keep what they held. The bytes taken.
    int Take(const QByteArray& itemData);
    bool operator==(const Encoder4Block&) const = default;
};

// At least four upper-case hex digits.
QString Hex4(quint32 value);

// The trimmed text in code page 936 when it fits 20 bytes.
std::optional<QByteArray> StoredText(const QString& text);

// Whether the field of channel c lies within the item's first `bytes` data bytes.
bool FieldWithin(TField field, int c, int bytes);

// "0101", the items' byte count, then every field whose bytes differ
// between the two copies or that is always sent, as id, length and data;
// only the write ids `sendable` takes, when given.
QString WriteCommand(const Encoder4Block& edited, const Encoder4Block& device,
                     const std::function<bool(int writeId)>& sendable = {});

// Whether a PID typed for channel c into `field` (PmtPid..PcrPid), as four
// upper-case hex digits, is taken: by any PID of another channel, or by
// another PID of channel c, except that a channel's PCR and video PID may
// be equal.
bool IsDuplicate(const Encoder4Block& block, int c, TField field, const QString& fourHexDigits);
// Whether another channel than c has this program number (four hex digits).
bool ProgramInUse(const Encoder4Block& block, int c, const QString& fourHexDigits);

// The firmware version: the major part in hex, ".", the minor part as two
// hex digits ("1.05").
QString VersionText(const Encoder4Block& block);

struct TAlarmText {
    bool alarm = false;
    QString text;
};
// The tile's text for an alarm state: none for an unknown state.
std::optional<TAlarmText> AlarmText(int state, bool chinese);

} // namespace enc4
