// "Read Setting": the selected device's page brought up to date from the
// device, one exchange at a time on the device link, with the alarm poll
// quiet meanwhile.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/KindPages.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include <QAction>
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include <QLabel>
#include <QScopeGuard>

#include <stdexcept>

void DeviceParameterPages::refurClick() {
    frm.tree.HardwareVersionText.clear();
    mpeg2Page().StatusByteCount = 0;
    frm.alarms.Timer1->SetEnabled(false);
    bool buttonsDisabled = false;
    // Whichever way the command ends. Declared before the link's hold, so
    // the hold (and its wait cursor) is gone first.
    const auto ending = qScopeGuard([&] {
        frm.alarms.Timer1->SetEnabled(true);
        if (buttonsDisabled) {
            frm.frame.SendButton->setEnabled(true);
            frm.frame.ReadButton->setEnabled(true);
        }
    });

    const KindPage& page = PageOfKind(frm.tree.DeviceTypeCode);
    if (frm.tree.TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = frm.tree.TreeView1->Selected();
    if (!node || node->Level() != 2) {
        if (!page.ownReadMessages)
            ShowPlain(QStringLiteral("please Choose Equipment!"));
        return;
    }
    // A read that comes during another exchange runs once that one has ended.
    const BusyHold link(frm.link.DeviceBusy, [this] { refurClick(); }, QStringLiteral("refurClick"));
    if (!link.held())
        return;
    // The read is for the shown page's device, taken once here.
    node = frm.tree.PageDeviceNode();
    if (!node)
        return;
    KindRead read{frm, node->Text(), node->Parent()->Text(), QString(), buttonsDisabled};
    const bool hasChildren = node->HasChildren();

    if (page.readsAlone) {
        frm.frame.SendButton->setEnabled(false);
        frm.frame.ReadButton->setEnabled(false);
        buttonsDisabled = true;
    }
    if (frm.link.ConnectTcpDevice(read.name) != 0)
        return; // reported by the connection
    const int alarmRows = frm.alarms.ListView1->Items.Count();
    try {
        if (page.readVersion)
            page.readVersion(*this, read);
        if (page.readsAlone)
            return; // its own panel; the command ends after it
        read.ip = frm.store.OpenSettings().ReadString(read.name, QStringLiteral("IP Address"), QString());
        bool numeric = false;
        const int version = frm.tree.HardwareVersionText.toInt(&numeric);
        if (numeric && version >= 125)
            mpeg2Page().EnableOrgNetId();
        frm.frame.FillInfoPanel(read.typeText, read.ip, QStringLiteral("  硬件版本:V "));
        if (hasChildren)
            return;
        if (page.readValues)
            page.readValues(*this, read);
    } catch (const std::exception&) {
        if (page.ownReadMessages) {
            frm.tree.ShownDeviceName.clear();
            frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
        } else if (page.quietReadFailure) {
            frm.tree.ShownDeviceName.clear();
        } else {
            // Tree clicks and start-up run this too: a row, not a box.
            ReportReadFailure(read.name, alarmRows);
        }
    }
}
