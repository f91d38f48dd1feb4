// The single-channel multiplexer's exchanges over the main window's UDP
// socket: input search, capture read in segments, settings image upload.
// Every datagram starts 20 12, channel, 01, operation, the count of bytes
// after byte 6, 00, sub-command.
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include <cstdint>
#include "hubdesk/singlemux/SingleMux.h"

namespace {

constexpr uint8_t kOutputChannel = 0x30;
constexpr int kChunk = 1024;
constexpr int kRejectedLimit = 100;
// "搜索完成" in GBK: the search has finished.
const QByteArray kSearchDone = QByteArray::fromHex("CBD1CBF7CDEAB3C9");

void stepBar(QProgressBar* bar) {
    bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
}

// A transfer request (read or write) of the payload's length.
QByteArray transfer(uint8_t channel, uint8_t operation, int segment, int last, const QByteArray& payload) {
    const int n = int(payload.size());
    QByteArray d;
    d.reserve(13 + n);
    for (int b : {0x20, 0x12, int(channel), 0x01, int(operation), (n + 6) >> 8, (n + 6) & 0xFF, 0x00, 0x90,
                  (n + 2) >> 8, (n + 2) & 0xFF, segment, last})
        d += char(b);
    return d + payload;
}

} // namespace

int SingleMux::SearchInput(int channel) {
    stepBar(ProgressBar9);
    QByteArray request = QByteArray::fromHex("2012000103000500" "1B000100");
    if (channel > 0) {
        request[2] = char(channel - 1);
        request[8] = char(0x1C);
    }
    frm.udp.UdpSend(request);
    for (int poll = 1; poll <= SearchPollLimit; ++poll) {
        frm.link.WaitMs(100);
        if (poll % 100 == 0)
            stepBar(ProgressBar9);
        if (frm.udp.UdpReceive().mid(11, kSearchDone.size()) == kSearchDone) {
            ProgressBar9->setValue(12);
            ProgressBar9->setValue(0);
            return 0;
        }
    }
    return 1;
}

bool SingleMux::ReadCaptureBuffer(QByteArray& capture) {
    return ReadCapture(kOutputChannel, 500, false, capture);
}

bool SingleMux::ReadChannelCaptureBuffer(int channel, QByteArray& capture) {
    return ReadCapture(uint8_t(channel), 100, true, capture);
}

bool SingleMux::ReadCapture(uint8_t channelByte, int waitMs, bool waitAfterReject, QByteArray& capture) {
    QByteArray buffer(singlemux::kCaptureSize, '\0');
    int segment = 0;
    int last = 0;
    int total = 0;
    int rejected = 0;
    const auto fail = [&] {
        frm.text.Say(QStringLiteral("Error"), QStringLiteral("错误"));
        capture = buffer;
        frm.sections.LastLength = 0;
        return false;
    };
    for (;;) {
        const QByteArray request = transfer(channelByte, 0x02, segment, last, QByteArray());
        frm.udp.UdpSend(request);
        frm.link.WaitMs(waitMs);
        int payload = -1;
        QByteArray reply;
        for (;;) {
            int length = 0;
            reply = frm.udp.UdpReceive(&length);
            const auto* r = reinterpret_cast<const uint8_t*>(reply.constData());
            // Its own header and segment, and no more payload than it carries.
            const int declared = length >= 13 ? (r[9] << 8) | r[10] : 0;
            if (length >= 13 && reply.left(4) == request.left(4) && r[11] == uint8_t(segment) && declared >= 2 &&
                declared - 2 <= kChunk && 13 + declared - 2 <= length) {
                payload = declared - 2;
                break;
            }
            if (++rejected > kRejectedLimit)
                return fail();
            if (waitAfterReject)
                frm.link.WaitMs(100);
        }
        if (total + payload > singlemux::kCaptureSize)
            return fail();
        buffer.replace(total, payload, reply.constData() + 13, payload);
        total += payload;
        last = uint8_t(reply[12]);
        // A device that names a last segment already passed has no more.
        if (segment >= last)
            break;
        ++segment;
    }
    capture = buffer;
    frm.sections.LastLength = total;
    return true;
}

int SingleMux::UploadImage(const QByteArray& image, int length) {
    if (length < 0 || length > singlemux::kCaptureSize || length > image.size())
        return 1;
    const int datagrams = (length + kChunk - 1) / kChunk;
    for (int k = 0; k < datagrams; ++k) {
        const QByteArray chunk = image.mid(qsizetype(k) * kChunk, std::min(kChunk, length - k * kChunk));
        if (frm.udp.UdpSend(transfer(kOutputChannel, 0x01, k, datagrams - 1, chunk)) != 0)
            return 1;
        frm.link.WaitMs(300);
        // Devices differ in whether and how they answer a chunk: the reply
        // is taken off the socket and not looked at.
        frm.udp.UdpReceive();
    }
    return 0;
}
