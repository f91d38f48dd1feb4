/*
 * Keeps an encoder's settings as one flat byte block and translates between it, editable values
 * and the device's write command. Spec is the one table of where a field lies and which id writes
 * it; the accessors and the command builder go through it. A block is filled by Take from a reply
 * or by Defaults, then edited, and WriteCommand compares it with the device's block to send what
 * differs.
 */
#include "devmgr/devices/Encoder4Block.h"

#include "common/HexText.h"
#include "platform/Codepage.h"

#include <algorithm>

namespace enc4 {

const TFieldSpec& Spec(TField field) {
    // The columns are offset, size in bytes, write id, distance between channels, and whether the
    // field is sent even when unchanged. A distance of 0 marks a field that exists once for the
    // device. Rows are indexed by TField, so their order must follow the enum.
    static const TFieldSpec specs[FieldCount] = {
        {0, 1, 0x0200, 1, false},    // video mode
        {4, 1, 0x0204, 1, false},    // audio sampling rate
        {8, 1, 0x0208, 1, false},    // GOP structure
        {12, 1, 0x020C, 1, false},   // brightness
        {16, 1, 0x0210, 1, false},   // contrast
        {20, 1, 0x0214, 1, false},   // saturation
        {24, 4, 0x0218, 4, false},   // hue
        {40, 1, 0x021C, 1, false},   // resolution
        {44, 1, 0x0220, 1, false},   // audio layer
        {48, 1, 0x0224, 1, false},   // audio bit rate
        {52, 4, 0x0228, 4, false},   // channel output bit rate
        {68, 1, 0x022C, 1, false},   // audio mode
        {72, 4, 0x0230, 4, false},   // PMT PID
        {88, 4, 0x0234, 4, false},   // video PID
        {104, 4, 0x0238, 4, false},  // audio PID
        {120, 4, 0x023C, 4, false},  // PCR PID
        {136, 20, 0x0240, 20, true}, // program provider name
        {216, 1, 0x0244, 0, true},   // SDT insertion
        {217, 4, 0x0245, 0, false},  // total output bit rate
        {221, 1, 0x0246, 0, false},  // channel switches
        {222, 20, 0x0248, 20, true}, // program name
        {321, 2, 0x0247, 0, false},  // transport stream id
        {323, 2, 0x0250, 2, false},  // program number
    };
    return specs[field];
}

bool PerChannel(TField field) {
    return Spec(field).stride != 0;
}

// Hue of channel 2 lies at 24 + 4 * 2 = 32. For a field without a stride, c has no effect.
int OffsetOf(TField field, int c) {
    const TFieldSpec& s = Spec(field);
    return s.offset + s.stride * c;
}

// The channels of a field have consecutive ids: hue of channel 2 is 0x0218 + 2 = 0x021A. The total
// rate stays 0x0245 for any c.
int WriteIdOf(TField field, int c) {
    const TFieldSpec& s = Spec(field);
    return s.writeId + (s.stride ? c : 0);
}

// Reads the highest byte first, so 00 00 1F 40 gives 8000. Longer fields give only their first
// four bytes; use Text for those.
quint32 Encoder4Block::Value(TField field, int c) const {
    const int at = OffsetOf(field, c);
    quint32 v = 0;
    for (int i = 0; i < std::min(Spec(field).size, 4); ++i)
        v = (v << 8) | data()[at + i];
    return v;
}

// Mirrors Value. What does not fit the field is cut off at the top: 0x0100 in a one-byte field
// stores 00.
void Encoder4Block::SetValue(TField field, int c, quint32 value) {
    const int at = OffsetOf(field, c);
    const int size = std::min(Spec(field).size, 4);
    for (int i = 0; i < size; ++i)
        data()[at + i] = uint8_t(value >> (8 * (size - 1 - i)));
}

// Returns a copy, which stays valid after the block changes.
QByteArray Encoder4Block::FieldBytes(TField field, int c) const {
    return QByteArray(reinterpret_cast<const char*>(data()) + OffsetOf(field, c), Spec(field).size);
}

// The text ends at the first zero byte; one that fills the whole field has none and is taken in
// full.
QString Encoder4Block::Text(TField field, int c) const {
    const QByteArray bytes = FieldBytes(field, c);
    const qsizetype end = bytes.indexOf('\0');
    return plat::fromCp936(end < 0 ? bytes : bytes.left(end));
}

// Pads to four digits, so 0x101 gives 0101. A value above 0xFFFF becomes longer and so matches no
// four-digit entry.
QString Hex4(quint32 value) {
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The limit applies to the encoded bytes, where a Chinese character takes two. Empty text is valid
// and differs from the nullopt of a text that is too long.
std::optional<QByteArray> StoredText(const QString& text) {
    const QByteArray bytes = plat::toCp936(text.trimmed());
    if (bytes.size() > kTextSize)
        return std::nullopt;
    return bytes;
}

// Meant for the text fields: the length is checked against kTextSize and not against the field's
// own size. A text that is too long leaves the block as it was.
bool Encoder4Block::SetText(TField field, int c, const QString& text) {
    const auto bytes = StoredText(text);
    if (!bytes)
        return false;
    uint8_t* at = data() + OffsetOf(field, c);
    // Clears the field first, so that a shorter text does not keep the tail of the old one.
    std::fill_n(at, Spec(field).size, uint8_t(0));
    std::copy(bytes->begin(), bytes->end(), at);
    return true;
}

Encoder4Block Encoder4Block::Defaults() {
    Encoder4Block b;
    for (int c = 0; c < kChannels; ++c) {
        // Numbering from 1 gives the channels distinct PIDs: 0x101 to 0x104 for the first, 0x201
        // to 0x204 for the second.
        const quint32 n = quint32(c + 1);
        b.SetValue(VideoMode, c, 0);
        b.SetValue(SamplingRate, c, 1);
        b.SetValue(Gop, c, 2);
        b.SetValue(Brightness, c, 88);
        b.SetValue(Contrast, c, 145);
        b.SetValue(Saturation, c, 137);
        b.SetValue(Hue, c, 0);
        b.SetValue(Resolution, c, 0);
        b.SetValue(Layer, c, 1);
        b.SetValue(AudioRate, c, 0);
        b.SetValue(ChannelRate, c, 8000);
        b.SetValue(AudioMode, c, 0);
        b.SetValue(PmtPid, c, n * 0x100 + 1);
        b.SetValue(VideoPid, c, n * 0x100 + 2);
        b.SetValue(AudioPid, c, n * 0x100 + 3);
        b.SetValue(PcrPid, c, n * 0x100 + 4);
        b.SetText(Provider, c, QStringLiteral("DVB"));
        b.SetText(ProgramName, c, QStringLiteral("1"));
        b.SetValue(ProgramNumber, c, n);
    }
    b.SetValue(SdtInsertion, 0, 0);
    b.SetValue(TotalRate, 0, 54000);
    b.SetValue(Switches, 0, 0x0F);
    b.SetValue(TsId, 0, 0x0001);
    return b;
}

// Tells whether a field lies completely within the first bytes of the data, for use with short
// replies. The transport stream id at 321 needs 321 + 2 = 323 bytes.
bool FieldWithin(TField field, int c, int bytes) {
    return OffsetOf(field, c) + Spec(field).size <= bytes;
}

// Writes the item header and copies the data behind it. Data beyond the block is dropped, while a
// short item leaves the remaining bytes unchanged. The header keeps the received length, up to
// 0xFFFF, and the result is the number of bytes copied.
int Encoder4Block::Take(const QByteArray& itemData) {
    const int taken = int(std::min<qsizetype>(itemData.size(), kDataSize));
    const int length = int(std::min<qsizetype>(itemData.size(), 0xFFFF));
    bytes[0] = uint8_t(kItemId >> 8);
    bytes[1] = uint8_t(kItemId & 0xFF);
    bytes[2] = uint8_t(length >> 8);
    bytes[3] = uint8_t(length & 0xFF);
    std::copy_n(reinterpret_cast<const uint8_t*>(itemData.constData()), taken, data());
    return taken;
}

// Adds an item for each field and channel that changed or is marked to go always, unless sendable
// rejects its id; an empty sendable lets all pass. Every item adds four bytes of id and length
// plus its data to the count, so hue of channel 2 adds 8.
QString WriteCommand(const Encoder4Block& edited, const Encoder4Block& device,
                     const std::function<bool(int writeId)>& sendable) {
    QString items;
    int count = 0;
    for (int f = 0; f < FieldCount; ++f) {
        const auto field = TField(f);
        const TFieldSpec& s = Spec(field);
        for (int c = 0; c < (s.stride ? kChannels : 1); ++c) {
            const QByteArray bytes = edited.FieldBytes(field, c);
            if (!s.always && bytes == device.FieldBytes(field, c))
                continue;
            if (sendable && !sendable(WriteIdOf(field, c)))
                continue;
            items += hd::ToHex(quint64(WriteIdOf(field, c)), 4) + hd::ToHex(quint64(s.size), 4) + hd::BytesToHex(bytes);
            count += 4 + s.size;
        }
    }
    return QStringLiteral("0101") + hd::ToHex(quint64(count), 4) + items;
}

// Looks for the PID in all channels except the field being edited. PCR and video may match only
// within one channel; the same pair across two channels is a duplicate. The digits must be upper
// case and padded, as Hex4 writes them.
bool IsDuplicate(const Encoder4Block& block, int c, TField field, const QString& fourHexDigits) {
    for (int other = 0; other < kChannels; ++other) {
        for (TField pid : {PmtPid, VideoPid, AudioPid, PcrPid}) {
            if (other == c && pid == field)
                continue;
            // A channel's PCR may ride on its own video PID.
            if (other == c && ((field == PcrPid && pid == VideoPid) || (field == VideoPid && pid == PcrPid)))
                continue;
            if (Hex4(block.Value(pid, other)) == fourHexDigits)
                return true;
        }
    }
    return false;
}

// The channel itself is skipped, so entering its present number again is accepted.
bool ProgramInUse(const Encoder4Block& block, int c, const QString& fourHexDigits) {
    for (int other = 0; other < kChannels; ++other)
        if (other != c && Hex4(block.Value(ProgramNumber, other)) == fourHexDigits)
            return true;
    return false;
}

// Both parts are hex, and only the minor one is padded: bytes 0x01 and 0x05 give 1.05.
QString VersionText(const Encoder4Block& block) {
    return QString::number(block.Byte(kVersionMajorAt), 16).toUpper() + QLatin1Char('.') +
           hd::ToHex(block.Byte(kVersionMinorAt), 2);
}

// State 0 also has a text, but with the alarm flag off. An unknown state gives nullopt before the
// table is indexed.
std::optional<TAlarmText> AlarmText(int state, bool chinese) {
    static const char* const texts[3][2] = {
        {"No alarm .", "系统正常"},
        {"TS rate Overflow!", "复用码率溢出! "},
        {"No video signal!", "无视频信号输入！ "},
    };
    if (state < 0 || state > 2)
        return std::nullopt;
    return TAlarmText{state != 0, QString::fromUtf8(texts[state][chinese ? 1 : 0])};
}

} // namespace enc4
