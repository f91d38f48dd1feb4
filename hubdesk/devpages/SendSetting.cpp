// "Send Setting": what the selected device's page shows written into the
// device, one branch per device kind, one exchange at a time on the link.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/KindPages.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <array>
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QAction>
#include <QScopeGuard>

#include <stdexcept>

void DeviceParameterPages::N5Click() {
    if (frm.tree.TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = frm.tree.TreeView1->Selected();
    if (!node || node->Level() != 2) {
        ShowPlain(QStringLiteral("Please Choose Equipment"));
        return;
    }
    // One exchange at a time: a second send, a read or a tree click during
    // this one's waits must not reconnect the link, and a send that comes
    // during another exchange goes out once that one has ended.
    const BusyHold link(frm.link.DeviceBusy, [this] { N5Click(); }, QStringLiteral("N5Click"));
    if (!link.held())
        return;
    // The send is for the shown page's device, taken once here.
    node = frm.tree.PageDeviceNode();
    if (!node)
        return;
    const QString name = node->Text();
    const KindPage& page = PageOfKind(frm.tree.DeviceTypeCode);
    frm.store.OpenSettings();
    if (!node->HasChildren())
        frm.state.NextTsId = 0;

    // Whatever a branch disabled comes back however it ends.
    const std::array<QAction*, 4> buttons{frm.frame.SendButton, frm.frame.PopSend, frm.frame.ReadButton, frm.frame.PopRead};
    std::array<bool, 4> enabled{};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        enabled[i] = buttons[i]->isEnabled();
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setEnabled(enabled[i]);
    });
    try {
        KindSend send{frm, name, node->HasChildren(), enabled[0]};
        if (page.send)
            page.send(*this, send);
    } catch (const std::exception&) {
        ShowPlain(QStringLiteral("send Error!"));
    }
}

void DeviceParameterPages::SendSingleMuxSetting(const QString& name) {
    DisableSendButtons(false);
    if (frm.parts.singleMux().SendMuxConfigImage(name) == SingleMux::SendOutcome::Failed)
        ShowPlain(QStringLiteral("send Error!"));
}
