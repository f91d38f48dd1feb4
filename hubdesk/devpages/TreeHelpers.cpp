// What the time-table sender and the equipment tree need of the device
// pages: the time-table target list, kind tests by name, the selection after start-up.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/mainwin/PageHost.h"

void DeviceParameterPages::BuildTdtTargetList() {
    PageHost& f = frm;
    TMyIniFile ini(f.SettingsPath);
    QString list;
    for (plat::TTreeNode* n : f.TreeView1->Items) {
        if (n->Level() != 2 || devkind::Named(n->Parent()) != DeviceKind::TwoOutputMux)
            continue;
        const QString s = n->Text();
        list += ini.ReadString(s, QStringLiteral("IP Address"), QString()) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT1"), QStringLiteral("1")) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT2"), QStringLiteral("1")) + QStringLiteral(",;");
    }
    f.SetTdtTargetList(list);
}

bool DeviceParameterPages::IsNotTwoOutputMux(const QString& name) const {
    return devkind::OfDevice(frm.TreeView1, name) != DeviceKind::TwoOutputMux;
}

bool DeviceParameterPages::IsNotScramblerMux(const QString& name) const {
    return devkind::OfDevice(frm.TreeView1, name) != DeviceKind::ScramblerMux;
}

void DeviceParameterPages::RestoreTreeSelection() {
    PageHost& f = frm;
    for (plat::TTreeNode* n : f.TreeView1->Items)
        if (n->Level() == 1)
            n->Collapse(false);
    plat::TTreeNode* node = f.TreeView1->Items.Item(f.RememberedDeviceIndex);
    if (!node)
        return;
    if (plat::TTreeNode* parent = node->Parent())
        parent->Expand(false);
    f.TreeView1->SetSelected(node);
}
