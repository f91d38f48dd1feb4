#pragma once
// Node lookups and labels both program trees of the single-channel
// multiplexer use. Own folder only.
#include "platform/TreeView.h"

#include <QString>

#include <optional>
#include <utility>

namespace programtree {

// Channel node n (1-8) of the input tree; null when missing.
plat::TTreeNode* ChannelNode(plat::TTreeView* tree, int n);
// The first child of parent with that text; null when none (or no parent).
plat::TTreeNode* ChildWithText(plat::TTreeNode* parent, const QString& text);
// "NIT:" for 0010 ... "TDT/TOT:" for 0014, "SI:" for another SI PID.
QString SiLabel(int pid);
// Four upper-case hex digits.
QString PidText(int pid);

// The program (channel entry and item, from 1) an output SDT service node
// stands for, kept with the node when it is made: its editors find the
// program by it, never by the node's place below the stream's ids.
void KeepServiceProgram(plat::TTreeNode* service, int channel, int program);
// None for a node that stands for no program (or no node).
std::optional<std::pair<int, int>> ServiceProgramOf(const plat::TTreeNode* service);
// Which of its program's descriptors (other than the service descriptor,
// from 1) a descriptor node below a service stands for, kept with the node:
// descriptors left out of the tree shift no node onto another's.
void KeepDescriptorNumber(plat::TTreeNode* descriptor, int n);
// None for a node that stands for no such descriptor (or no node).
std::optional<int> DescriptorNumberOf(const plat::TTreeNode* descriptor);
// The "tag:0x" + tag nodes of a program's descriptors below its service,
// each keeping its number.
void AddDescriptorTagNodes(plat::TTreeView* tree, plat::TTreeNode* service, const QStringList& tags);

} // namespace programtree
