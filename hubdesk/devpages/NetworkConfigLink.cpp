// The TS-over-IP network settings frames and their sending on the link.
#include "hubdesk/devpages/NetworkConfigFrames.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"

namespace frames {

namespace {

// Fields 1 to 7 as the 30 bytes of the block.
QByteArray netBlock(const QString& text) {
    auto f = [&text](int n) { return SettingsStore::GetField(text, QLatin1Char(';'), n); };
    QByteArray block = Ipv4Bytes(f(1), QStringLiteral("stream IP")) + Ipv4Bytes(f(2), QStringLiteral("netmask")) +
                       Ipv4Bytes(f(3), QStringLiteral("gateway")) + MacBytes(f(4), QStringLiteral("stream MAC")) +
                       Ipv4Bytes(f(5), QStringLiteral("destination IP"));
    AppendBe16(block, Dec16(f(6), QStringLiteral("UDP port")));
    return block + MacBytes(f(7), QStringLiteral("target MAC"));
}

} // namespace

QByteArray EncoderMuxNetConfigFrame(const QString& text) {
    // The length field counts the class, address and command bytes only.
    return DeviceCommandFrame(0x01, 0x0004, QByteArray("\x0B\xFF\x00\x09", 4) + netBlock(text));
}

QByteArray ScramblerNetConfigFrame(const QString& text) {
    // The flag may end the text without its ";".
    const QString flag = SettingsStore::GetField(text + QLatin1Char(';'), QLatin1Char(';'), 8);
    const QByteArray body = netBlock(text) + char(Dec8(flag, QStringLiteral("scramble")));
    return DeviceCommandFrame(0x01, 0x0025, QByteArray("\x0A\xFF\x00\x21\x00\x12", 6) + body);
}

} // namespace frames

// A value too large for its field leaves these settings out, said in a box,
// and the caller's other steps go on; a text that is no number ends the
// caller on its exception path before anything of them is written.
int EncoderMuxPage::SendEncoderMuxNetConfig(const QString& text) {
    const auto frame = BuiltFitting([&] { return frames::EncoderMuxNetConfigFrame(text); }, NetworkSettingsLeftOut());
    if (!frame)
        return 1;
    SendFrame(*frame);
    frm.link.WaitMs(600);
    frm.link.IdTCPClient.read(4);
    frm.link.IdTCPClient.read(4); // replies not examined
    return 0;
}

int ScramblerMuxPage::SendScramblerNetConfig(const QString& text) {
    const auto frame = BuiltFitting([&] { return frames::ScramblerNetConfigFrame(text); }, NetworkSettingsLeftOut());
    if (!frame)
        return 1;
    SendFrame(*frame);
    frm.link.WaitMs(600);
    frm.link.IdTCPClient.read(15); // not examined
    return 0;
}

int EncoderMuxPage::SendEncoderNetSettings() {
    return SendEncoderMuxNetConfig(frm.parts.mux().EncoderNetSettingsText());
}

int ScramblerMuxPage::SendScramblerNetSettings() {
    return SendScramblerNetConfig(frm.parts.mux().ScramblerNetSettingsText());
}
