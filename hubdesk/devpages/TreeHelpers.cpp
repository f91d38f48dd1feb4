// What the equipment tree needs of the device pages: kind tests by name,
// the selection after start-up.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mainwin/NodeKinds.h"

// The kind is looked up in the tree by the device's name; every result but TwoOutputMux gives
// true.
bool DeviceParameterPages::IsNotTwoOutputMux(const QString& name) const {
    return devkind::OfDevice(frm.tree.TreeView1, name) != DeviceKind::TwoOutputMux;
}

bool DeviceParameterPages::IsNotScramblerMux(const QString& name) const {
    return devkind::OfDevice(frm.tree.TreeView1, name) != DeviceKind::ScramblerMux;
}

// Closes all level 1 nodes, then opens only the parent of the remembered device and selects that
// device. The collapsing has to come first, or it would close the parent again.
void DeviceParameterPages::RestoreTreeSelection() {
    const PageServices& f = frm;
    for (plat::TTreeNode* n : f.tree.TreeView1->Items)
        if (n->Level() == 1)
            n->Collapse(false);
    // No node at the remembered index leaves the tree collapsed and its selection not set here.
    plat::TTreeNode* node = f.tree.TreeView1->Items.Item(f.tree.RememberedDeviceIndex);
    if (!node)
        return;
    if (plat::TTreeNode* parent = node->Parent())
        parent->Expand(false);
    f.tree.TreeView1->SetSelected(node);
}
