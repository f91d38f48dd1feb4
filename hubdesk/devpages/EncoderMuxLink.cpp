// Commands of the low-rate encoder multiplexer on the link.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include <cstdint>
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"

namespace {
const QByteArray kDataHeader("\x01\x06\x00\x00", 4);
}

void EncoderMuxPage::ReadEncoderMuxStatus(QString& text) {
    text = frames::EncoderMuxStatusText(
        Exchange(frames::EncoderMuxStatusRequest(), frames::kEncoderMuxStatusBytes, false));
}

void EncoderMuxPage::ReadEncoderMuxNit(int section, QByteArray& data) {
    const QByteArray request = frames::EncoderMuxNitRequest(uint8_t(section));
    frm.link.IdTCPClient.write(request);
    // The head on the link's read time-out (one that does not come raises
    // without a row), the section through the reader.
    if (frm.link.IdTCPClient.read(4) != kDataHeader) {
        // A reply that cannot be read is a failed read, as a section that
        // does not come: its row, and none of it taken for a section.
        const int rows = frm.alarms.ListView1->Items.Count();
        DropReplyRest(int(request.size()) + 1024);
        ReportReadFailure(frm.link.DeviceSection(), rows);
        throw plat::SocketError(plat::SocketError::Kind::Other, "NIT reply with a broken header");
    }
    frm.link.WaitMs(500);
    ReadReplyBytes(int(request.size()));
    data = ReadReplyBytes(1024);
}

void EncoderMuxPage::ReadEncoderMuxPidMap(QString& text) {
    // Another header is a failed read: the map shown and sent stays.
    const QByteArray pairs = Exchange(frames::EncoderMuxPidMapRequest(), 4 * frames::kEncoderMuxPidPairs, true);
    QStringList newPids;
    text = frames::PidMapPairsText(pairs, newPids);
    for (const QString& pid : newPids)
        frm.parts.mux().AddOutputPid(5, pid);
}

int EncoderMuxPage::SendEncoderMuxPidMap() {
    const auto frame = Built([&] { return frames::EncoderMuxPidMapFrame(frm.state.PidMapText); });
    if (!frame)
        return 1;
    frm.link.IdTCPClient.write(*frame);
    for (int i = 0; i < 3; ++i)
        frm.link.IdTCPClient.read(4); // not examined
    return 0;
}

int EncoderMuxPage::SendEncoderMuxNitBlock(int block, const QByteArray& data1024) {
    SendFrame(frames::EncoderMuxNitBlockFrame(uint8_t(block), data1024));
    // A lost link raises at the next read or write.
    ReadUnexamined(8, true);
    return 0;
}
