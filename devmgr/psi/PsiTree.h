#pragma once
// The PSI records of one channel as branches of a tree view, and the node
// finders and makers the multiplexer windows use around them.
//
// A channel is a top-level node whose data is the channel number; below it one
// node per table kind, below that the table's entries. Builders add (existing
// children stay); ClearTableNode empties a table node. Table names and the
// word before a program number come from the registered translator (the
// hidden transport-stream editor's), so they follow the interface language.
#include "sectora/PsiRecords.h"

#include <QString>

namespace plat {
class TCheckTree;
class TTreeNode;
class TTreeView;
class Translator;
} // namespace plat

namespace psi {

// The texts the builders name tables with ("PAT", "PMT", "CAT", "SDT_Actual",
// "NIT_Actual", "Service_Id"); without one the key itself is used.
void SetPsiTreeTranslator(const plat::Translator* texts);
QString PsiTreeText(const QString& key);

// Images of the nodes the builders add.
inline constexpr int kTableNodeImage = 3;
inline constexpr int kEntryNodeImage = 4;

// "48:Service_Descriptor".
QString DescriptorNodeText(const TDescriptorInfo* d);

// One section's subtree below parent, every node with this image and state
// index 0 (PMT programs and streams with `box`); the section's node.
void AddDescriptorNodes(plat::TTreeView* tree, plat::TTreeNode* parent, const TDescriptorInfo* list, int image);
plat::TTreeNode* AddPatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPatInfo* list,
                                uint32_t tsId, const QString& word, int image);
plat::TTreeNode* AddCatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* list, int image);
plat::TTreeNode* AddCaRecordNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* record, int image);
plat::TTreeNode* AddSdtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TSdtInfo* sdt,
                            const QString& word, int image);
plat::TTreeNode* AddServiceNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TServiceInfo* service,
                                const QString& word, int image);
plat::TTreeNode* AddNitNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TNitInfo* nit, int image);
plat::TTreeNode* AddPmtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPmtInfo* pmt,
                            const QString& word, int image, int box = 0);

void ShowPatInTree(plat::TTreeView* tree, const std::vector<PPAT_INFOS>& patLists, int channel,
                   const TArray_of_Array_of_Unit& tsIds);
void ShowSdtInTree(plat::TTreeView* tree, const std::vector<PSDT_INFOS>& sdts, int channel);
void ShowCatInTree(plat::TTreeView* tree, const std::vector<PCAT_INFOS>& cats, int channel);
void ShowNitInTree(plat::TTreeView* tree, const std::vector<PNIT_INFOS>& nits, int channel, bool expand);
void ShowPmtInTree(plat::TTreeView* tree, const std::vector<PPMT_INFOS>& pmts, int channel);
// Deletes what hangs below the channel's table node of this key; the table
// node stays. Nothing happens when either node is missing.
void ClearTableNode(plat::TTreeView* tree, int channel, const QString& tableKey);

plat::TTreeNode* FindChannelNode(plat::TTreeView* tree, int channel);
plat::TTreeNode* AddChannelNode(const QString& text, plat::TTreeView* tree, int data, int image, int state);
plat::TTreeNode* AddTreeNode(plat::TTreeView* tree, plat::TTreeNode* parent, const QString& text, int image,
                             int state);
plat::TTreeNode* AddCheckTreeNode(plat::TCheckTree* tree, plat::TTreeNode* parent, const QString& text,
                                  int image, int state);
// Before child `index` of parent; the last child when index is not below
// the number of children.
plat::TTreeNode* InsertTreeNode(plat::TTreeView* tree, plat::TTreeNode* parent, int index,
                                const QString& text, int image, int state);
plat::TTreeNode* FindChildNoCase(plat::TTreeView* tree, plat::TTreeNode* node, const QString& text);
plat::TTreeNode* FindChildByName(plat::TTreeNode* node, const QString& text);
plat::TTreeNode* FindChildExact(plat::TTreeNode* node, const QString& text);
// Null when the node has fewer siblings after it.
plat::TTreeNode* NthSibling(plat::TTreeNode* node, int n);
int CountTopNodes(plat::TTreeView* tree);
void SetNodeImageDeep(plat::TTreeNode* node, int image);

} // namespace psi
