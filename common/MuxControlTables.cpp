/*
 * Builds and reads table sections made of 32-bit words or plain bytes, packs the words and records
 * for PID and service maps, and cuts sections into 188-byte transport packets. tableSection gives
 * both section builders their header and CRC; its result can go on to PacketizeSection, where an
 * empty one yields no packets. The two readers turn the words of a section into decimal text.
 * Numbers of several bytes are stored high byte first.
 */
#include "common/MuxControlTables.h"

#include "common/ContinuityCounters.h"
#include "common/Crc32Mpeg2.h"

#include <algorithm>

namespace singlemux {
namespace {

constexpr int kPacketSize = 188;

// section_length is 12 bits, at most 4093 for a private section.
constexpr int kMaxPrivateSection = 4093 + 3;

// Header, payload and CRC of a table of ours.
QByteArray tableSection(uint8_t tableId, uint16_t extension, uint8_t version, uint8_t sectionNumber,
                        uint8_t lastSectionNumber, const QByteArray& payload) {
    // 8 header bytes and 4 of CRC surround the payload, which can thus have at most 4084 bytes.
    // Anything larger gives an empty array instead of a section.
    const int length = 12 + int(payload.size());
    if (length > kMaxPrivateSection)
        return QByteArray();
    // section_length counts the bytes after its own field, the CRC included.
    const int sectionLength = length - 3;
    QByteArray s;
    s.reserve(length);
    s += char(tableId);
    s += char(0xB0 | (sectionLength >> 8));
    s += char(sectionLength & 0xFF);
    s += char(extension >> 8);
    s += char(extension & 0xFF);
    // The version sits in bits 5 to 1 and wraps at 32; version 3 gives 0xC7.
    s += char(0xC1 | ((version & 0x1F) << 1));
    s += char(sectionNumber);
    s += char(lastSectionNumber);
    s += payload;
    // The CRC covers every byte before it, so it must be taken after the last change to header or
    // payload.
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((crc >> shift) & 0xFF);
    return s;
}

uint32_t wordAt(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

std::optional<uint32_t> PackMapWord(int kind, int channel, int oldPid, int newPid) {
    // An oversized value would spill into the bits of its neighbour, so it is refused rather than
    // masked.
    if (kind < 0 || kind > 3 || channel < 0 || channel > 15 || oldPid < 0 || oldPid > 0x1FFF || newPid < 0 ||
        newPid > 0x1FFF)
        return std::nullopt;
    // Kind 1, channel 2, old PID 0x100 and new PID 0x200 give 0x48200200.
    return (uint32_t(kind) << 30) | (uint32_t(channel) << 26) | (uint32_t(oldPid) << 13) | uint32_t(newPid);
}

QByteArray PackServiceMapRecord(uint8_t channel, uint16_t newServiceId, uint16_t oldServiceId,
                                uint32_t sourceCompareParameter) {
    QByteArray r;
    r += char(0x09);
    r += char(0x09);
    r += char(channel);
    r += char(newServiceId >> 8);
    r += char(newServiceId & 0xFF);
    r += char(oldServiceId >> 8);
    r += char(oldServiceId & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
        r += char((sourceCompareParameter >> shift) & 0xFF);
    return r;
}

QByteArray BuildWordTableSection(uint16_t tableIdExtension, uint8_t version, uint8_t sectionNumber,
                                 uint8_t lastSectionNumber, const std::vector<uint32_t>& words) {
    QByteArray payload;
    payload.reserve(qsizetype(words.size()) * 4);
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            payload += char((w >> shift) & 0xFF);
    return tableSection(0x00, tableIdExtension, version, sectionNumber, lastSectionNumber, payload);
}

QByteArray BuildByteTableSection(uint8_t version, uint8_t sectionNumber, uint8_t lastSectionNumber,
                                 const QByteArray& bytes) {
    return tableSection(0x01, 0xFFFF, version, sectionNumber, lastSectionNumber, bytes);
}

QByteArray PacketizeSection(const QByteArray& section, int count, int pid, hd::ContinuityCounters& counters) {
    // A negative count gives no packets, and one past the end stops at the section's size.
    count = std::clamp(count, 0, int(section.size()));
    // Higher bits would run into the flag bits of the second packet byte.
    pid &= 0x1FFF;
    QByteArray packets;
    // One byte more for pointer_field, then rounded up: 183 bytes fit one packet, 184 need two.
    packets.reserve((count + 1 + 183) / 184 * kPacketSize);
    int pos = 0;
    bool first = true;
    while (pos < count) {
        // Starting from 0xFF leaves the space after the section's end as stuffing.
        QByteArray packet(kPacketSize, char(0xFF));
        packet[0] = char(0x47);
        packet[1] = char((first ? 0x40 : 0x00) | (pid >> 8));
        packet[2] = char(pid & 0xFF);
        packet[3] = char(0x10);
        int at = 4;
        if (first)
            packet[at++] = 0x00; // pointer_field
        first = false;
        const int n = std::min(kPacketSize - at, count - pos);
        packet.replace(at, n, section.constData() + pos, n);
        pos += n;
        packets += packet;
    }
    counters.Stamp(packets);
    return packets;
}

QString ReadWordTableText(const QByteArray& section, int length, int& words) {
    words = 0;
    length = std::min(length, int(section.size()));
    if (length < 3)
        return QString();
    const auto* s = reinterpret_cast<const uint8_t*>(section.constData());
    // section_length includes 5 header bytes and 4 of CRC. A value below 9 makes this negative,
    // and the loop reads nothing.
    const int payload = (((s[1] & 0x0F) << 8) | s[2]) - 9;
    QString text;
    // Whole words only, and never into the last byte given.
    for (int read = 0, pos = 8; read < payload && pos + 4 <= length - 1; read += 4, pos += 4) {
        text += QString::number(wordAt(s + pos)) + QLatin1Char(',');
        ++words;
    }
    return text;
}

QStringList ReadPidPairTable(const QByteArray& section, int length) {
    QStringList pids;
    length = std::min(length, int(section.size()));
    if (length < 12)
        return pids;
    const auto* s = reinterpret_cast<const uint8_t*>(section.constData());
    const int sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    // Unlike ReadWordTableText, which reads the words that are there, this takes nothing from a
    // section that is cut short or has another table id.
    if (s[0] != 0x00 || sectionLength < 9 || sectionLength + 3 > length)
        return pids;
    // Rounds down to whole words: section_length 19 leaves 10 bytes, so 8 are read and end is 16.
    const int end = 8 + (sectionLength - 9) / 4 * 4;
    for (int pos = 8; pos + 4 <= end; pos += 4) {
        const uint32_t w = wordAt(s + pos);
        // Each word is taken as two 16-bit halves, high half first, and the masks drop the top 3
        // bits of each.
        for (uint32_t pid : {(w >> 16) & 0x1FFF, w & 0x1FFF}) {
            // 0x1FFF, the null packet PID, is left out, and the list stops growing at 1024
            // entries. Duplicates stay.
            if (pid < 0x1FFF && pids.size() < 1024)
                pids << QString::number(pid);
        }
    }
    return pids;
}

} // namespace singlemux
