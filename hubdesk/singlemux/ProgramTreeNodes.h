#pragma once
// Node lookups and labels both program trees of the single-channel
// multiplexer use. Own folder only.
#include "platform/TreeView.h"

#include <QString>

namespace programtree {

// Channel node n (1-8) of the input tree; null when missing.
plat::TTreeNode* ChannelNode(plat::TTreeView* tree, int n);
// The first child of parent with that text; null when none (or no parent).
plat::TTreeNode* ChildWithText(plat::TTreeNode* parent, const QString& text);
// "NIT:" for 0010 ... "TDT/TOT:" for 0014, "SI:" for another SI PID.
QString SiLabel(int pid);
// Four upper-case hex digits.
QString PidText(int pid);

} // namespace programtree
