// What the time-table sender and the equipment tree need of the device
// pages: the time-table target list, kind tests by name, the selection after start-up.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mainwin/NodeKinds.h"

void DeviceParameterPages::BuildTdtTargetList() {
    const PageServices& f = frm;
    TMyIniFile ini(f.store.SettingsPath);
    QString list;
    for (plat::TTreeNode* n : f.tree.TreeView1->Items) {
        if (n->Level() != 2 || devkind::Named(n->Parent()) != DeviceKind::TwoOutputMux)
            continue;
        const QString s = n->Text();
        list += ini.ReadString(s, QStringLiteral("IP Address"), QString()) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT1"), QStringLiteral("1")) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT2"), QStringLiteral("1")) + QStringLiteral(",;");
    }
    f.tdt.SetTdtTargetList(list);
}

bool DeviceParameterPages::IsNotTwoOutputMux(const QString& name) const {
    return devkind::OfDevice(frm.tree.TreeView1, name) != DeviceKind::TwoOutputMux;
}

bool DeviceParameterPages::IsNotScramblerMux(const QString& name) const {
    return devkind::OfDevice(frm.tree.TreeView1, name) != DeviceKind::ScramblerMux;
}

void DeviceParameterPages::RestoreTreeSelection() {
    const PageServices& f = frm;
    for (plat::TTreeNode* n : f.tree.TreeView1->Items)
        if (n->Level() == 1)
            n->Collapse(false);
    plat::TTreeNode* node = f.tree.TreeView1->Items.Item(f.tree.RememberedDeviceIndex);
    if (!node)
        return;
    if (plat::TTreeNode* parent = node->Parent())
        parent->Expand(false);
    f.tree.TreeView1->SetSelected(node);
}
