// The low-rate encoder multiplexer's output programs sent to the device:
// the opening command, the EMM PIDs, one frame per output program, the
// closing command; and the command "Send Setting" gives after the encoder
// channels.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/EncoderMuxRun.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/EncoderMuxKeys.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <QProgressBar>

namespace {

namespace pr = programrecords;

} // namespace

QStringList EncoderMuxPage::OutputProgramFields(int position) const {
    MuxPrograms& mux = frm.parts.mux();
    QStringList fields;
    for (const QString& key : encmux::ProgramKeys())
        fields << pr::Item(mux.ReadValue(key), 1, position + 1);
    return fields;
}

void EncoderMuxPage::SendEncoderCommand0A() {
    SendFrame(frames::EncoderMuxCommand(0x000A));
    frm.link.IdTCPClient.read(8); // not examined
}

void EncoderMuxPage::SendEncoderMuxEmmPids(int channel) {
    const QString emm = pr::ChannelEntry(frm.parts.mux().ReadValue(QStringLiteral("O_EMM_PID")), channel + 1);
    if (SendFrame(frames::EncoderMuxEmmPidFrame(emm, channel)) == QByteArray("\x01\x06\x00\x00", 4))
        frm.link.IdTCPClient.read(8);
    else
        DropReplyRest(8); // what follows another head is never the next reply's head
}

void EncoderMuxPage::SendEncoderMuxProgram(int channel, int position) {
    Q_UNUSED(channel); // the page has one input stream: channel 1's entries
    SendFrame(frames::EncoderMuxProgramFrame(position, OutputProgramFields(position)));
    frm.link.IdTCPClient.read(8); // not examined
}

void EncoderMuxPage::SendEncoderCommand08() {
    // Each reply that does not come leaves its "Read error!" row; the send
    // goes on to its end.
    frm.link.IdTCPClient.write(frames::EncoderMuxCommand(0x0008));
    ReadUnexamined(4);
    ReadUnexamined(8);
}

int EncoderMuxPage::SendEncoderCommand0B() {
    frm.link.IdTCPClient.write(frames::EncoderMuxCommand(0x000B));
    frm.link.WaitMs(100);
    frm.link.IdTCPClient.read(4);
    DeviceLink::DeviceBlock block;
    return frm.link.ReadDeviceReplyLong(0, 8, block) ? 0 : 1;
}

bool EncoderMuxPage::SendEncoderMuxPrograms() {
    MuxPrograms& mux = frm.parts.mux();
    const QString flags = mux.ReadValue(QStringLiteral("o_mux_info")).left(encmux::kInputPrograms);
    QList<int> positions;
    for (int p = 0; p < flags.size(); ++p)
        if (flags[p] == QLatin1Char('1'))
            positions << p;
    // Every frame made before the first goes out.
    const bool built = Built([&] {
                           frames::EncoderMuxEmmPidFrame(
                               pr::ChannelEntry(mux.ReadValue(QStringLiteral("O_EMM_PID")), 1), 0);
                           for (int p : positions)
                               frames::EncoderMuxProgramFrame(p, OutputProgramFields(p));
                           return QByteArray();
                       }).has_value();
    if (!built)
        return false;
    QProgressBar* bar = mux.ProgressBar14;
    try {
        SendEncoderCommand0A();
        SendEncoderMuxEmmPids(0);
        if (!positions.isEmpty()) {
            bar->setMaximum(int(positions.size()) + 2);
            for (int p : positions) {
                SendEncoderMuxProgram(0, p);
                bar->setValue(bar->value() + 1);
            }
        }
        SendEncoderCommand08();
    } catch (const std::exception&) {
        // A lost link or a reply time-out ends the send with nothing shown.
        bar->setValue(0);
        throw;
    }
    bar->setValue(bar->maximum());
    bar->setValue(0);
    return true;
}

void EncoderMuxPage::BitBtn75Click() {
    const encmux::CommandRun run(frm, [this] { BitBtn75Click(); }, QStringLiteral("BitBtn75Click"));
    if (!run.held())
        return;
    // The link may have been moved to another device meanwhile.
    if (frm.link.KeepLinkTo(frm.link.DeviceSection()) != 0)
        return;
    if (SendEncoderMuxPrograms())
        frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}
