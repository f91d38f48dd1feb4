// The time table frame of the two-output multiplexer and its send on the
// time-table sender's own client.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "platform/TcpClient.h"
#include <functional>

namespace {
constexpr int kPacket = 188;
constexpr int kPackets = 6;
// The length field counts the frame up to the fifth packet's end plus 184:
// the last four bytes of the sixth packet are not sent.
constexpr int kSent = 1132;
} // namespace

QByteArray DeviceParameterPages::TimeTableFrame(const QString& code, const QByteArray& section) {
    char reg = 0;
    if (code == QLatin1String("FE"))
        reg = 0x2E;
    else if (code == QLatin1String("FF"))
        reg = 0x2F;
    else
        return QByteArray();
    if (section.size() > kPacket - 5)
        return QByteArray();
    QByteArray frame;
    frame.reserve(8 + kPackets * kPacket);
    frame += QByteArray::fromHex("0101");
    frame += char(kSent >> 8);
    frame += char(kSent & 0xFF);
    frame += char(0x03);
    frame += reg;
    frame += char((kPackets * kPacket) >> 8);
    frame += char((kPackets * kPacket) & 0xFF);
    QByteArray first = QByteArray::fromHex("4740141000") + section;
    first.append(kPacket - first.size(), char(0xFF));
    frame += first;
    for (int i = 1; i < kPackets; ++i)
        frame += QByteArray::fromHex("471FFF10") + QByteArray(kPacket - 4, char(0xFF));
    return frame.left(kSent);
}

void DeviceParameterPages::SendTdtToMux(const QString& code, const std::function<void(int ms)>& pause) {
    if (code != QLatin1String("FE") && code != QLatin1String("FF"))
        return;
    try {
        QString text;
        frm.tdt.BuildTimeOffsetSection(text);
        const QByteArray frame = TimeTableFrame(code, QByteArray::fromHex(text.toLatin1()));
        plat::TcpClient& client = frm.link.idtcpclnt_TDT;
        // Its multiplexer deleted meanwhile: nothing more goes to it.
        if (!frm.tdt.SendWhileListed(client.host(), code == QLatin1String("FE") ? 1 : 2,
                                     [&] { client.write(frame); }))
            return;
        client.read(4);
        pause(1000);
        client.read(4);
    } catch (const std::exception&) {
        // A frame the multiplexer did not answer ends here; the sender holds
        // the busy flag to the end of its entry and goes on.
    }
}
