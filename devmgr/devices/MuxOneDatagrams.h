#pragma once
// The single-channel multiplexer's datagrams: 20 12, channel (00-07 an
// input, 30 the output), 01, operation, the count of bytes after byte 6,
// the sub-command, and for a data transfer the count of bytes after byte 10,
// the segment and the last segment. One function a kind; the texts are upper-case hex
// as the window queues them.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace muxone {

inline constexpr int kOutputChannel = 0x30;
inline constexpr int kChunkBytes = 1024;

QString HelloDatagram();
QString SearchAllDatagram();
// The first segment of a channel's capture.
QString ChannelReadDatagram(int channel);
QString SegmentRequestDatagram(int channel, int segment, int last);
// A chunk of the settings image (1 to 1024 bytes), chunk k of last + 1.
QString WriteChunkDatagram(int chunk, int last, const QByteArray& data);
// After a search: the output's settings section without words (one
// packet: flags, rate and version as given) and a null packet, 389 bytes.
QString OutputResetDatagram(uint8_t flags, uint8_t rate, int version);

// A data segment: never more payload than the datagram carries.
struct DataSegment {
    int channel = 0;
    int segment = 0;
    int last = 0;
    QByteArray payload;
};
// Nothing unless the datagram is a data segment of at least 13 bytes.
std::optional<DataSegment> ReadDataSegment(const QByteArray& datagram);
// A datagram shorter than the 9 bytes of its head, or a data segment or
// text message shorter than its count (bytes 9-10) says.
bool IsCutShort(const QByteArray& datagram);
// The text of a text message up to its first zero byte, at most 100 bytes
// and never past the datagram; nothing unless it is one of at least 11 bytes.
std::optional<QByteArray> ReadTextMessage(const QByteArray& datagram);

} // namespace muxone
