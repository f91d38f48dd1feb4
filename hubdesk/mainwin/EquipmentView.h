#pragma once
// The equipment tree as the pages see it: the selected device, its kind and
// name, the device nodes and the tree's load, save and selection. The main
// window implements it (TFrmMain, mainwin/EquipmentTree.cpp and
// mainwin/DevicePages.cpp).
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"

#include <QString>

class EquipmentView {
public:
    EquipmentView() = default;
    EquipmentView(const EquipmentView&) = delete;
    EquipmentView& operator=(const EquipmentView&) = delete;

    // Text of the selected tree node; empty when none.
    virtual QString SelectedNodeText() const = 0;
    // The selected node is a device. A kind or frequency-point node leaves
    // the page shown as it was; its section is no device's: the page's
    // edits that want a device node store nothing then, the others store
    // into the shown device (DeviceLink::DeviceSection).
    bool DeviceNodeSelected() const {
        const plat::TTreeNode* n = TreeView1 ? TreeView1->Selected() : nullptr;
        return n && n->Level() == 2;
    }
    // While a device node is selected: the node of the device whose page is
    // shown (PageDeviceName), else the selected one. Null while a kind or
    // frequency-point node is selected (no device's section). An exchange's
    // start takes its device from here, and so does a page's store outside
    // one (DeviceLink::DeviceSection): keys move the selection, not the page.
    plat::TTreeNode* PageDeviceNode() const {
        plat::TTreeNode* n = TreeView1 ? TreeView1->Selected() : nullptr;
        if (!n || n->Level() != 2)
            return nullptr;
        plat::TTreeNode* page = ShownPageNode();
        return page ? page : n;
    }
    // The node of the device whose page is shown (PageDeviceName), whatever
    // node is selected; null when no click has shown a device's page.
    plat::TTreeNode* ShownPageNode() const {
        const int i = PageDeviceName.isEmpty() || !TreeView1 ? 0 : FindDeviceNode(PageDeviceName);
        return i != 0 ? TreeView1->Items.Item(i) : nullptr;
    }
    // Empties the tree and reads it from the file; a line more than one
    // level deeper than the one before stops the load (returns false), the
    // nodes read so far staying, and the user is told which line it was.
    virtual bool LoadEquipmentTree(const QString& path) = 0;
    // Writes the whole tree; false when the file could not be written.
    // After a load that stopped, the file as it was is first kept as a copy
    // beside it (no copy, no write), so the unread nodes are never lost.
    virtual bool SaveEquipmentTree() = 0;
    // DeviceTypeCode := the kind of the node (its parent's kind, or its own
    // text for the kinds chosen on the kind node).
    virtual void MapDeviceTypeCode(plat::TTreeNode* node) = 0;
    virtual void UpdateDeviceNodeState(int index) = 0;
    // Position of the first device node (level 2) with that text; 0 when none.
    virtual int FindDeviceNode(const QString& name) const = 0;
    // Kind name of the device node with that text (the first one), empty when none.
    virtual QString DeviceKindText(const QString& name) const = 0;
    // Makes the clicked node the device the window works on: its page, its
    // buttons, its connection or first read, its temporary keys.
    virtual void TreeView1Click() = 0;
    // Direct register reads of a QPSK modulator; key reset of a two-output
    // multiplexer.
    virtual void TreeView1DblClick() = 0;
    // A device renamed to `to`, or deleted (`to` empty): a page that keeps
    // what it shows for a device by name keeps it under the new name, or
    // for nobody, never for a device later given the old name.
    virtual void FollowDeviceName(const QString& from, const QString& to) = 0;

    plat::TTreeView* TreeView1 = nullptr;
    plat::TImageList StateImages;
    // The kind of the selected device.
    DeviceKind DeviceTypeCode = DeviceKind::None;
    int RememberedDeviceIndex = 0;
    int ReadingDeviceIndex = 0;
    QString ShownDeviceName;
    // The device whose page is shown: set by the click (or the start-up
    // pass) that built the page, kept while keys move the selection. An
    // exchange a page starts works on it.
    QString PageDeviceName;
    QString TablesDeviceName;
    // The selected device's hardware version as its last read gave it.
    QString HardwareVersionText;

protected:
    ~EquipmentView() = default;
};

// A page's tree node that a handler holds while the window's events run (a
// box, a pass of pending messages): the handler has it back only while it
// still exists, is still its tree's selection and the device selected then
// is the one selected before. A click on another device ends the hold even
// where that device's page leaves this tree as it was.
class HeldSelection {
public:
    HeldSelection(const EquipmentView& equipment, plat::TTreeNode* node)
        : m_equipment(equipment), m_node(node),
          m_device(equipment.TreeView1 ? equipment.TreeView1->Selected() : nullptr) {}
    // Null when the node, its selection or the device is gone.
    plat::TTreeNode* Again() const {
        plat::TTreeNode* node = m_node.Node();
        plat::TTreeNode* device = m_device.Node();
        if (!node || !device || !node->Selected() || m_equipment.TreeView1->Selected() != device)
            return nullptr;
        return node;
    }

private:
    const EquipmentView& m_equipment;
    plat::TKeptNode m_node;
    plat::TKeptNode m_device;
};
