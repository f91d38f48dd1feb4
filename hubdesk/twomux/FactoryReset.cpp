// "Factory Setting": the two-output multiplexer restores its factory
// settings on one command frame and tells with two replies.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The length field says 4 although two bytes follow: the devices take it so.
const QByteArray kResetFrame("\x01\x01\x00\x04\x03\x35", 6);
const QByteArray kTaken("\x01\x06\x00\x00", 4);
const QByteArray kRestored("\x01\x07\x00\x00", 4);

// The next 4-byte reply, waited for up to ms in slices of at most a second
// with the window served; empty when it did not come whole, the link went
// or the window closed.
QByteArray waitReply(const PageServices& frm, int ms) {
    for (int waited = 0; waited < ms && !frm.link.Closing; waited += 1000) {
        frm.link.WaitLinkBytesMs(std::min(1000, ms - waited), 4);
        if (frm.link.IdTCPClient.buffered() >= 4)
            return frm.link.IdTCPClient.take(4);
        if (!frm.link.IdTCPClient.connected())
            break;
    }
    return {};
}

} // namespace

void TwoOutputMux::N11Click() {
    frm.store.OpenSettings();
    plat::TTreeNode* node = frm.tree.TreeView1->Selected();
    if (!node || node->Level() != 2) {
        ShowPlain(QStringLiteral("Please choose equipment!"));
        return;
    }
    const BusyHold link(frm.link.DeviceBusy, [this] { N11Click(); }, QStringLiteral("N11Click"));
    if (!link.held())
        return;
    if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    if (plat::messageBox(QStringLiteral("Continue to Renew initial fixing?"), QCoreApplication::applicationName(),
                         plat::MsgIcon::Information, plat::MsgButtons::OKCancel, &frm.window) != plat::MsgResult::OK)
        return;
    // Only this kind has the command; any other ends here without a word.
    if (frm.tree.DeviceTypeCode != DeviceKind::TwoOutputMux)
        return;
    try {
        frm.link.IdTCPClient.write(kResetFrame);
    } catch (const plat::SocketError&) {
        return;
    }
    // No reply, or a restore that does not end with its own reply, ends
    // the command without a message.
    const QByteArray taken = waitReply(frm, frm.link.IdTCPClient.readTimeout());
    if (frm.link.Closing || taken.isEmpty())
        return;
    if (taken != kTaken) {
        ShowPlain(QStringLiteral("Renew initial fixing error!"));
        return;
    }
    if (waitReply(frm, FactoryResetMs) == kRestored && !frm.link.Closing)
        ShowPlain(QStringLiteral("Renew setting success!"));
}
