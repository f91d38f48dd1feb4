#pragma once
// The settings image the single-channel multiplexer takes in one upload: its
// private control tables on PID 0x1FFF (map words, EMM records, service map)
// followed by the output PSI/SI it plays out. The record and section types,
// the rules its keys are read by, the limits of the format and the image of
// an empty output. Plain functions.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace singlemux {

// kind 0 remap (elementary, PCR or EMM PID), 1 pass-through, 2 PMT PID, 3
// ECM PID; channel the zero-based input channel.
struct MuxMapWord {
    int kind = 0;
    int channel = 0;
    int oldPid = 0;
    int newPid = 0;
    // Nothing when a field does not fit.
    std::optional<uint32_t> Packed() const;
};

// One selected output program: 09 09, channel, output and input service_id,
// source compare parameter, big-endian (11 bytes).
inline constexpr int kServiceMapRecordSize = 11;

// One CA system: 09 06, channel x 2^13 + input EMM PID, CA_system_id, output
// EMM PID, big-endian (8 bytes).
struct EmmMapRecord {
    int channel = 0;
    int inputPid = 0;
    uint16_t caSystemId = 0;
    int outputPid = 0;
    QByteArray Bytes() const;
    static constexpr int kSize = 8;
};

// Private sections with the long header: table_id 0x00 of 32-bit words, and
// table_id 0x01 (extension FF FF) of record bytes.
struct MuxWordSection {
    uint16_t tableIdExtension = 0;
    uint8_t version = 0;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
    std::vector<uint32_t> words;
    QByteArray Bytes() const;
};
struct MuxRecordSection {
    uint8_t version = 0;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
    QByteArray records;
    QByteArray Bytes() const;
};

// The whole upload: 188-byte packets.
struct MuxConfigImage {
    QByteArray packets;
};

// What the device's format holds. A private section takes at most five
// packets (183 + 4 x 184 bytes).
inline constexpr int kMaxPrivateSectionBytes = 919;
inline constexpr int kMaxControlWords = (kMaxPrivateSectionBytes - 12) / 4; // 226
inline constexpr int kMaxRecordBytes = kMaxPrivateSectionBytes - 12;         // 907
inline constexpr int kMaxImageBytes = 102400;
// max_ts shares the control table's extension with the two switch bits.
inline constexpr int kMaxTsLimit = 0x4000;

// Why an image was not made, in both languages.
struct ImageRefusal {
    QString english;
    QString chinese;
};

// ===== Key reading =====
// Values hold one "\"-ended entry per input channel, one ","-ended item per
// program; list items hold "."-ended PIDs or channels.
// A PID text of the keys: four hex digits, read as two hex pairs.
std::optional<int> KeyPid(const QString& text);
// "1FFF" and the empty item stand for no stream.
bool IsNoStream(const QString& text);
// Decimal digits only, at most max.
std::optional<uint32_t> KeyDecimal(const QString& text, uint32_t max);
// The "."-ended items of a list item.
QStringList DotItems(const QString& item);
// max_ts: a decimal number below kMaxTsLimit.
std::optional<uint16_t> ReadMaxTs(const QString& text);

// The image of an empty output: an empty control table (extension max_ts),
// an empty EMM record table, an empty PAT (transport_stream_id 1) and a null
// packet, four packets.
QByteArray EmptyOutputImage(uint16_t maxTs);

} // namespace singlemux
