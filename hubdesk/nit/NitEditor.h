#pragma once
// One page's output NIT editor: the add and delete commands of its NIT tree
// and the lookups they use. Every page with an output NIT tree has one,
// made from this class and its row of the page table (NitPageTable), which
// says what differs between the pages. The stored NIT itself is reached
// through NitEditors.
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/PageServices.h"
#include "platform/TreeView.h"
#include "platform/VerticalGrid.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class NitEditors;
namespace nittree {
struct Options;
}
class QAction;

// The pages with an output NIT tree.
enum class NitPage { Scrambler, EncoderMux, Qam4, Dvbt, SingleMux };

// A page's controls, looked up when a command runs. The multiplexers own
// theirs and hand them over once made (NitEditor::SetControls).
struct NitPageControls {
    plat::TTreeView* tree = nullptr;
    plat::TVerticalGrid* grid = nullptr;
    // The input tree beside it, its grid and its "Save to output" item.
    plat::TTreeView* inputTree = nullptr;
    plat::TVerticalGrid* inputGrid = nullptr;
    QAction* saveToOutput = nullptr;
    // The menu's items by what they do; null where the page has none.
    QAction *section = nullptr, *ts = nullptr, *netname = nullptr, *priv = nullptr, *lcn = nullptr, *qam = nullptr,
            *qpsk = nullptr, *cofdm = nullptr, *services = nullptr, *del = nullptr, *read = nullptr,
            *extra = nullptr;
    // What the menu offers after a delivery descriptor or a network name
    // was added, until the next selection.
    QList<QAction*> hideAfterDelivery, showAfterDelivery, hideAfterName, showAfterName;
    // The grid and menu shown again for the node selected after a deletion.
    std::function<void()> showSelected;
    // Where the multiplexer checks and stores its output grid's edits
    // itself: the edit the grids' edit state describes, true when refused.
    std::function<bool(const QString& oldValue)> applyEdit;
};

// What differs between the pages.
struct NitPageTable {
    NitPage page;
    // The controls of the pages the NIT editors own; null where the page's
    // owner hands them over.
    NitPageControls (*controls)(const PageServices&, NitEditors&) = nullptr;
    // What the output tree shows of a section, and a copied NIT's network
    // descriptors shown.
    nittree::Options (*treeOptions)() = nullptr;
    int copiedDescriptorFields = 20;
    // The channels of the input tree (QAM 4 in 1: also of the output tree).
    int inputChannels = 1;
    // A branch "NIT" becomes "NIT*" on a rebuild when the device's NIT
    // switch is on.
    bool nitSwitchStar = false;
    // Levels above the section nodes: 1 where the NIT is the "NIT" branch
    // of an output tree that shows other tables too.
    int shift = 0;
    // The same for the input tree: 2 where each channel node has its "NIT".
    int inputShift = 0;
    // One NIT per top node "CH1".."CH4": a node's section is its channel.
    bool channels = false;
    // The finders of a stream's nodes and of the network name look only
    // below a branch whose text begins with "NIT".
    bool nitBranch = false;
    // The text of a section node and a new section's network id, written
    // as section 1 of four empty ones or into the stored sections.
    const char* sectionText = "section:0";
    const char* newNetworkId = "0001";
    bool newSectionFirstForm = false;
    // The page's values are those of section 1, written in the section-1
    // form.
    bool firstSection = false;
    // The encoder multiplexer's rules: a delivery descriptor goes into the
    // section of the stream's section node; a node of another section node,
    // or of no kind, leaves the tree alone on Delete.
    bool encoderRules = false;
    // "Add serivice_list" goes after every use, "Add private_descriptor"
    // after adding to a user descriptor too.
    bool itemsHideAfterUse = false;
    // "Add private_descriptor" stays offered.
    bool keepsPrivateItem = false;
    // A check tree: every add command leaves the NIT branch without boxes.
    bool checkTree = false;
    // The multiplexer checks its output grid's edits first (a stream id
    // that is no plain number refused) and stores them itself.
    bool muxChecksEdits = false;
    // The input grid shows no terrestrial delivery, logical channels,
    // services or private descriptors.
    bool inputShowsLess = false;
    // The root's last menu item is offered also on an empty tree.
    bool extraItemAlways = false;
    // What deleting a section node empties.
    enum class SectionReset { ChannelNit, OneSection, OutputNit } sectionReset = SectionReset::OutputNit;
    // Deleting the section starts the stream numbers afresh.
    bool deleteResetsTsCounter = false;
    // With every service-list (private descriptor) slot of the section
    // taken, a stream's first service (descriptor) is not stored, and its
    // nodes are added all the same, without a word.
    bool fullSlotsAddNodes = false;
    // A full delivery list, or a next service id or logical channel number
    // out of range, refuses the add without a word.
    bool quietLimits = false;

    // The page's row.
    static const NitPageTable& of(NitPage page);
};

class NitEditor {
public:
    NitEditor(const PageServices& frm, NitEditors& nit, const NitPageTable& table);
    // The controls of a page another subsystem owns, handed over by it.
    void SetControls(std::function<NitPageControls()> controls);

    // ----- The page's device -----
    // The page shows the NIT of the device whose page is shown (the tree's
    // PageDeviceName): a key moves the equipment tree's selection without a
    // click, and the page stays that device's. Its commands may store only
    // while the selected node is that device (any device before a page was
    // first shown).
    bool OnPageDevice() const;
    QString Device() const;

    // ----- Lookups -----
    // The absolute index of the first matching node of the page's tree, 0
    // when none. s is the section: the channel (1-4) on QAM 4 in 1, else
    // ignored. The loose ones look at the whole tree (QAM: the channel);
    // input: in the page's input tree.
    int FindNetworkNameNode(int s = 1, bool input = false) const; // loose: any "network_name..."
    int FindLcnNode(int s = 1, bool input = false) const;
    int FindNitNetworkNameNode(int s = 1) const; // "network_name:" of the NIT
    int FindOrigNetIdNode(const QString& tsId, int s = 1) const;
    int FindTsUserDescriptorNode(const QString& tsId, int s = 1) const;
    int FindTsDeliveryNode(const QString& tsId, int s = 1) const;
    int FindTsServiceListNode(const QString& tsNodeText, int s = 1) const;
    // 100 when a stream node of that id stands in the transport stream loop
    // (QAM: of channel s), else 0; input: in the input tree, where the
    // multiplexers' trees look below input channel s.
    int TsNodeExists(const QString& tsId, int s = 1, bool input = false) const;

    // ----- Add commands -----
    // Each works on the selected node of the page's tree and the selected
    // device; a node of another kind, or a node it needs that the tree does
    // not hold, changes nothing. What would not fit (a full list, a
    // descriptor longer than its length byte, a number past its field, a
    // value longer than the store reads back) is refused with a message,
    // tree and settings unchanged. All of a command's values are written
    // together.
    void AddNitSection();
    // Numbered from the page's counter (frm.state.NextTsId, QAM: its channel's),
    // MaxTsId + 1 when 0; no setting written until a descriptor is added.
    void AddNitTs();
    // The delivery descriptors with their defaults.
    void AddQamDescriptor();
    void AddQpskDescriptor();
    void AddCofdmDescriptor();
    // A "service_list" on a stream, or the next service on one.
    void AddServiceList();
    void AddNetworkName();
    // "logical_channel_descriptor" placed below a "network_descriptor" that
    // has none, then in every case the next entry.
    void AddLcnDescriptor();
    // One service for the stream tsId; false when nothing was added.
    bool AddService(const QString& tsId, int s = 1);
    // The next entry of section s (each number one past the largest);
    // false when nothing was added.
    bool AddLcnEntry(int s = 1);
    // A private descriptor (tag 0xFE) on the network loop or a stream.
    void AddPrivateDescriptor();
    bool AddTsPrivateDescriptor(const QString& tsId, int s = 1);
    bool AddNetworkPrivateDescriptor(int s = 1);
    // Every node of the NIT branch without a box (the check tree's).
    void ClearNitCheckStates();

    // ----- Trees -----
    // The output tree rebuilt from the stored values, which it only reads:
    // every section below its "NIT" branch or root, or section s below its
    // channel node s (below "NIT": s 1). An s outside the tree's channels
    // builds nothing.
    void BuildNitTree(int s = 1);
    // Input channel n's NIT in the input tree, from section n of the "in_"
    // values.
    void BuildInputNitTree(int n = 1);
    // The channel whose NIT "Save to output" copies: the multiplexers' input
    // channel of a selected "NIT" node with children, the channel node
    // selected on QAM 4 in 1, 1 on DVB-T; 0 when none is.
    int SelectedInputChannel() const;
    // Input channel n's NIT made the whole output NIT once the user agrees
    // to replace one, and the output tree built again (the multiplexers).
    void CopyWholeOutput(int n);

    // ----- Grid -----
    // The selected node of the output (input) tree in its grid, every value
    // read afresh; the output menu offers the commands that fit it, the
    // input menu "Save to output" only on a channel with a NIT.
    void ShowNitNode(bool input = false);
    // The rows of the selected node added to the grid (an input grid reads
    // the channel of the node's channel node).
    void ShowSelectedNodeRows(bool input);
    // The rows of a node of section s; a stored text that cannot be read
    // ends them (and then no output edit may build on them). An input
    // grid's rows are read-only.
    void ShowNodeRows(plat::TTreeNode* node, int s, bool input);
    // The output menu's commands that fit the node.
    void ShowOutputMenu(plat::TTreeNode* node, int s = 1);
    // An edit of an output grid's row (EditedRowCategory, EditedRowIndex,
    // EditedRowValue of NitEditors) on the selected node, checked and
    // stored; 100 when refused (the row shows oldValue again), else 0. A
    // value that does not fit its row is refused with a message.
    int EditNitNode(const QString& oldValue);
    // The output grid's edit event: an emptied or unchanged row undone, a
    // refused edit undone. edit: the page's edit routine (else EditNitNode,
    // or the multiplexer's own); refresh: the page's user descriptor rows
    // again (else ShowUserDescriptorRows).
    void GridEdited(plat::TGridRow* row, const QString& category, int index, const std::optional<QString>& value,
                    const std::function<int(const QString&)>& edit = {},
                    const std::function<void(bool network)>& refresh = {});
    // The "user_define" rows again from CurrentDescriptorText after an edit
    // stored a user descriptor; an unreadable text leaves the grid empty.
    void ShowUserDescriptorRows(bool network);
    // Item i (1 service_id, 2 visible_service_flag, 3 logical channel
    // number) of logical channel entry n of section s; the selected node
    // shows a new service_id. False, nothing written, for an entry or item
    // the value does not hold or a text with a separator.
    bool SetLcnField(int n, int i, const QString& text, int s = 1);

    // ----- Delete -----
    // The selected node goes with what it stands for in the stored NIT. A
    // node whose stored part cannot be found keeps its place and nothing is
    // written; true when the node went.
    bool DeleteNitNode();

private:
    NitPageControls Controls() const;
    int FindNode(int level, const std::function<bool(plat::TTreeNode*)>& test, bool strict, int s,
                 bool input = false) const;
    // The section of a node of the page's tree.
    int SectionOf(plat::TTreeNode* node) const;
    int& TsCounter(int s);
    void AddDeliveryDescriptor(int kind);
    void AfterAdd();
    // Rows of the node's kind; throws on a stored text that cannot be read.
    void AddNodeRows(plat::TTreeNode* node, int s, bool input);
    int EditService(plat::TTreeNode* node, int s);
    int EditUserDescriptor(plat::TTreeNode* node, int s, bool network);

    PageServices frm;
    NitEditors& nit;
    const NitPageTable& t;
    std::function<NitPageControls()> ownerControls;
};
