/*
 * Builds the device's datagrams as upper-case hex text and takes its answers apart from raw bytes.
 * The builders share one head and one data-transfer form, so a segment request and a write chunk
 * differ in operation, channel and data. The readers check kind and size before touching a field,
 * and IsCutShort tells a truncated answer from one of another kind.
 */
#include "devmgr/devices/MuxOneDatagrams.h"

#include "common/ContinuityCounters.h"
#include "common/MuxControlTables.h"

#include <algorithm>

namespace muxone {
namespace {

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray header(int channel, int operation, int afterByte6) {
    QByteArray d;
    for (int b : {0x20, 0x12, channel, 0x01, operation, afterByte6 >> 8, afterByte6 & 0xFF})
        d += char(b);
    return d;
}

// A data transfer: sub-command 00 90, the count after byte 10, segment, last.
QByteArray transfer(int channel, int operation, int segment, int last, const QByteArray& data) {
    // Both counts follow from the data: n + 6 covers sub-command, second count, segment, last and
    // data, while n + 2 covers segment, last and data. For 376 bytes they are 382 (017E) and 378
    // (017A), and the datagram is 13 + 376 = 389 bytes long.
    const int n = int(data.size());
    QByteArray d = header(channel, operation, n + 6);
    for (int b : {0x00, 0x90, (n + 2) >> 8, (n + 2) & 0xFF, segment, last})
        d += char(b);
    return d + data;
}

// Big-endian, without a bounds check: the callers make sure of at least at + 2 bytes first.
int word(const QByteArray& d, int at) {
    return (uint8_t(d[at]) << 8) | uint8_t(d[at + 1]);
}

bool isKind(const QByteArray& d, int operation, int subCommand) {
    return d.size() >= 9 && uint8_t(d[0]) == 0x20 && uint8_t(d[1]) == 0x12 && uint8_t(d[3]) == 0x01 &&
           uint8_t(d[4]) == operation && word(d, 7) == subCommand;
}

} // namespace

QString HelloDatagram() {
    return QStringLiteral("201200010200020010");
}

QString SearchAllDatagram() {
    return QStringLiteral("20120001030005001B000100");
}

QString ChannelReadDatagram(int channel) {
    return SegmentRequestDatagram(channel, 0, 0);
}

QString SegmentRequestDatagram(int channel, int segment, int last) {
    return hex(transfer(channel & 0xFF, 0x02, segment & 0xFF, last & 0xFF, QByteArray()));
}

QString WriteChunkDatagram(int chunk, int last, const QByteArray& data) {
    return hex(transfer(kOutputChannel, 0x01, chunk & 0xFF, last & 0xFF, data.left(kChunkBytes)));
}

QString OutputResetDatagram(uint8_t flags, uint8_t rate, int version) {
    const QByteArray section =
        singlemux::BuildWordTableSection(uint16_t(flags << 8 | rate), uint8_t(version & 0x1F), 0, 0, {});
    hd::ContinuityCounters counters;
    QByteArray packets = singlemux::PacketizeSection(section, int(section.size()), 0x1FFF, counters);
    packets += QByteArray::fromHex("471FFF10") + QByteArray(184, char(0xFF));
    // The datagram's two length fields are those of a write of 376 bytes,
    // its segment and last segment both 0.
    return hex(transfer(kOutputChannel, 0x01, 0, 0, packets));
}

// The payload starts at byte 13. Two of the counted bytes are segment and last, so a count of 2
// gives an empty payload, and a smaller one is raised to 0 rather than going negative.
std::optional<DataSegment> ReadDataSegment(const QByteArray& d) {
    if (d.size() < 13 || !isKind(d, 0x02, 0x0090))
        return std::nullopt;
    // The count may claim more than came: only what came is taken.
    const int declared = std::max(0, word(d, 9) - 2);
    const int n = std::min<int>(declared, int(d.size()) - 13);
    return DataSegment{uint8_t(d[2]), uint8_t(d[11]), uint8_t(d[12]), d.mid(13, n)};
}

bool IsCutShort(const QByteArray& d) {
    // Every datagram of the device carries its head up to the sub-command.
    if (d.size() < 9)
        return true;
    if (!(isKind(d, 0x02, 0x0090) || isKind(d, 0x05, 0x6000)))
        return false;
    // The count starts after byte 10, hence the 11. A datagram longer than its count is not cut
    // short; the readers leave the surplus out.
    return d.size() < 11 || 11 + qsizetype(word(d, 9)) > d.size();
}

std::optional<QByteArray> ReadTextMessage(const QByteArray& d) {
    if (d.size() < 11 || !isKind(d, 0x05, 0x6000))
        return std::nullopt;
    const int n = std::min({word(d, 9), 100, int(d.size()) - 11});
    QByteArray text = d.mid(11, n);
    const int zero = int(text.indexOf('\0'));
    return zero >= 0 ? text.left(zero) : text;
}

} // namespace muxone
