#pragma once
// The kind every node of the equipment tree keeps from the moment it is made
// or its text changes, so nobody reads a kind back from node text.
#include "hubdesk/DeviceKind.h"

namespace plat {
class TTreeNode;
class TTreeView;
} // namespace plat

namespace devkind {

// From now on every node the tree gets, and every node whose text (or whose
// parent's text) changes, keeps its kinds.
void KeepWithNodes(plat::TTreeView* tree);
// The page a click on the node opens: OfNode's kind, or QpskDemodulator7 for
// a device under the 7-in-1 demodulator's kind name. None for a node of
// another tree.
DeviceKind Of(const plat::TTreeNode* node);
// The kind the node's own text names as a kind node (QpskDemodulator7 for the
// 7-in-1 demodulator's name); None for another text or a null node.
DeviceKind Named(const plat::TTreeNode* node);
// The kind of the device node named `name` (its kind node's); None when the
// tree has no such device.
DeviceKind OfDevice(const plat::TTreeView* tree, const QString& name);

} // namespace devkind
