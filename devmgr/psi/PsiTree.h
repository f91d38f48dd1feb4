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

// "48:Service_Descriptor"; with nameAloneForLogicalChannel the
// logical-channel descriptors are named alone ("Logical_Channel_Descriptor").
QString DescriptorNodeText(const TDescriptorInfo* d, bool nameAloneForLogicalChannel = false);

// One section's subtree below parent, every node with this image and state
// index 0 (PMT programs and streams with `box`); the section's node.
void AddDescriptorNodes(plat::TTreeView* tree, plat::TTreeNode* parent, const TDescriptorInfo* list, int image);
plat::TTreeNode* AddPatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPatInfo* list,
                                uint32_t tsId, const QString& word, int image);
plat::TTreeNode* AddCatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* list, int image);
// "CAS_SYS_ID" + assign + id + " EMM_PID" + assign + PID, both 4 hex digits.
plat::TTreeNode* AddCaRecordNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* record, int image,
                                 const QString& assign = QStringLiteral(":"));
plat::TTreeNode* AddSdtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TSdtInfo* sdt,
                            const QString& word, int image);
plat::TTreeNode* AddServiceNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TServiceInfo* service,
                                const QString& word, int image);
// How a NIT's nodes read: the editors' form by default; the input trees put
// the network id and the two groups side by side below the parent, name
// the streams "transport_stream_id:" in decimal, and give each node its
// record as data.
struct TNitNodeStyle {
    QString networkWord = QStringLiteral("NIT:NetWork_ID:");
    bool groupsBeside = false;
    QString streamWord = QStringLiteral("Transport_Stream_ID:");
    bool decimalStreamIds = false;
    bool nameAloneForLogicalChannel = false;
    bool recordsAsData = false;
};
// The node of the network id.
plat::TTreeNode* AddNitNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TNitInfo* nit, int image,
                            const TNitNodeStyle& style = {});
plat::TTreeNode* AddPmtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPmtInfo* pmt,
                            const QString& word, int image, int box = 0);

// ---- Input trees of the modulator windows ----
// An input's root holds the groups "CAT", "PMT" and "NIT"; each builder
// works below its group (the root itself when the group is missing),
// expands it, and adds nodes of state index 0 with `image`. Program nodes
// carry their program number as data.
plat::TTreeNode* InputGroup(plat::TTreeNode* root, const QString& group);
// The group "PMT" emptied, then "<programLabel>:<n>" per program n > 0.
void ShowInputPat(plat::TTreeView* tree, plat::TTreeNode* root, const TPatInfo* list, const QString& programLabel,
                  int image);
// " <name>" appended to each program node per service_descriptor of its service.
void ShowInputSdt(plat::TTreeView* tree, plat::TTreeNode* root, const TSdtInfo* sdt);
// The group "CAT" emptied, then "CAS_SYS_ID=XXXX EMM_PID=XXXX" per entry.
void ShowInputCat(plat::TTreeView* tree, plat::TTreeNode* root, const TCatInfo* list, int image);
// The group "NIT" emptied, then the NIT's nodes with its records as data;
// "Network_Descriptors" and "Transport_Stream_Descriptors" beside the
// network node or below it.
void ShowInputNit(plat::TTreeView* tree, plat::TTreeNode* root, const TNitInfo* nit, int image,
                  bool groupsBeside = true);
// " PcrPid:XXXX" appended to the PMT's program node, one child a stream
// ("<stream type> PID:XXXX").
void ShowInputPmt(plat::TTreeView* tree, plat::TTreeNode* root, const TPmtInfo* pmt, int image);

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
