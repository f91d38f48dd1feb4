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
    // the page shown as it was, but its section is no device's: a page's
    // edits store nothing then.
    bool DeviceNodeSelected() const {
        const plat::TTreeNode* n = TreeView1 ? TreeView1->Selected() : nullptr;
        return n && n->Level() == 2;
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
    QString TablesDeviceName;
    // The selected device's hardware version as its last read gave it.
    QString HardwareVersionText;

protected:
    ~EquipmentView() = default;
};
