// The page table of the NIT editors, and their tree lookups: the commands
// keep no node references and find a node again by its text, its level and
// its ancestors, in the page's tree.
#include "hubdesk/nit/NitEditor.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <utility>
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitTreeShapes.h"
#include "platform/CheckTree.h"

#include <QAction>

using plat::TTreeNode;

namespace {

// No real node has this level; FindNode then lets nodes of every depth reach the test.
constexpr int kAnyLevel = -1;
// Both prefixes are 20 characters long, so one constant cuts the id out of either text.
constexpr int kIdStart = 20; // after "transport_stream_id:" / "original_network_id:"

// This page has no input tree: a lookup with input set finds a null tree and returns 0. The
// showSelected function refers to e itself, so e must outlive the returned controls.
NitPageControls encoderMuxControls(const PageServices&, NitEditors& e) {
    return {.tree = e.TreeView10,
            .grid = e.cxVerticalGrid5,
            .inputTree = nullptr,
            .inputGrid = nullptr,
            .saveToOutput = nullptr,
            .section = e.g4Section,
            .ts = e.g4ts,
            .netname = e.g4netname,
            .priv = e.g4privatedescriptor,
            .lcn = e.g4lnc,
            .qam = e.g4qam,
            .qpsk = e.g4qpsk,
            .cofdm = e.g4COFDM,
            .services = e.g4Serivicelist,
            .del = e.g4delete,
            .read = e.N13,
            .extra = e.g4send,
            .hideAfterDelivery = {e.g4qam, e.g4qpsk, e.g4COFDM},
            .showAfterDelivery = {},
            .hideAfterName = {e.g4netname},
            .showAfterName = {},
            .showSelected = [&e] { e.editor(NitPage::EncoderMux).ShowNitNode(); }};
}

// Both trees are filled in here, so lookups with input set search TreeView11 and the others
// TreeView12.
NitPageControls qam4Controls(const PageServices&, NitEditors& e) {
    return {.tree = e.TreeView12,
            .grid = e.cxVerticalGrid7,
            .inputTree = e.TreeView11,
            .inputGrid = e.cxVerticalGrid6,
            .saveToOutput = e.MenuItem25,
            .section = e.q4Section,
            .ts = e.q4ts,
            .netname = e.q4netname,
            .priv = e.q4privatedescriptor,
            .lcn = e.q4lnc,
            .qam = e.q4qam,
            .qpsk = e.q4qpsk,
            .cofdm = e.q4COFDM,
            .services = e.q4Serivicelist,
            .del = e.q4delete,
            .hideAfterDelivery = {e.q4qam, e.q4qpsk, e.q4COFDM},
            .showAfterDelivery = {},
            .hideAfterName = {e.q4netname},
            .showAfterName = {},
            .showSelected = [&e] { e.editor(NitPage::Qam4).ShowNitNode(); }};
}

// Input lookups go to tv1 and output lookups to tv2. As on the other pages, showSelected reaches
// the editor through e only when it is called.
NitPageControls dvbtControls(const PageServices&, NitEditors& e) {
    return {.tree = e.tv2,
            .grid = e.cxVerticalGrid9,
            .inputTree = e.tv1,
            .inputGrid = e.cxVerticalGrid8,
            .saveToOutput = e.T_save_nit,
            .section = e.TSection,
            .ts = e.Tts,
            .netname = e.Tnetname,
            .priv = e.Tprivatedescriptor,
            .lcn = e.Tlnc,
            .qam = e.Tqam,
            .qpsk = e.Tqpsk,
            .cofdm = e.TCOFDM,
            .services = e.TSerivicelist,
            .del = e.Tdelete,
            .read = e.Treadnit,
            .extra = e.Tenabled,
            .hideAfterDelivery = {e.Tqam, e.Tqpsk, e.TCOFDM},
            .showAfterDelivery = {},
            .hideAfterName = {e.Tnetname},
            .showAfterName = {},
            .showSelected = [&e] { e.editor(NitPage::Dvbt).ShowNitNode(); }};
}

using Reset = NitPageTable::SectionReset;

// The scrambling multiplexer's NIT keeps the encoder multiplexer's rules.
const NitPageTable kScrambler{.page = NitPage::Scrambler,
                              .treeOptions = nittree::ScramblerOutputTree,
                              .inputChannels = 2,
                              .shift = 1,
                              .inputShift = 2,
                              .nitBranch = true,
                              .firstSection = true,
                              .encoderRules = true,
                              .itemsHideAfterUse = true,
                              .checkTree = true,
                              .muxChecksEdits = true,
                              .inputShowsLess = true};
// Its nitBranch makes strict lookups accept only nodes below a node whose text starts with "NIT".
const NitPageTable kEncoderMux{.page = NitPage::EncoderMux,
                               .controls = encoderMuxControls,
                               .treeOptions = nittree::OutputTree,
                               .nitBranch = true,
                               .firstSection = true,
                               .encoderRules = true};
// With channels set, FindNode compares the top node's index with s, and this rule goes before the
// branch rule.
const NitPageTable kQam4{.page = NitPage::Qam4,
                         .controls = qam4Controls,
                         .treeOptions = nittree::OutputTree,
                         .inputChannels = 4,
                         .channels = true,
                         .sectionReset = Reset::ChannelNit,
                         .deleteResetsTsCounter = true};
// Neither channels nor nitBranch is set here, so lookups take the first node that matches,
// whatever s or strict say.
const NitPageTable kDvbt{.page = NitPage::Dvbt,
                         .controls = dvbtControls,
                         .treeOptions = nittree::OutputTree,
                         .sectionText = "Section",
                         .keepsPrivateItem = true,
                         .extraItemAlways = true,
                         .sectionReset = Reset::OneSection,
                         .deleteResetsTsCounter = true};
// The NIT stands one level deeper in the output tree and two levels deeper in the input tree.
// FindNode adds these shifts to the levels its callers name.
const NitPageTable kSingleMux{.page = NitPage::SingleMux,
                              .treeOptions = nittree::SingleMuxOutputTree,
                              .copiedDescriptorFields = 40,
                              .inputChannels = 8,
                              .nitSwitchStar = true,
                              .shift = 1,
                              .inputShift = 2,
                              .nitBranch = true,
                              .newNetworkId = "1",
                              .newSectionFirstForm = true,
                              .firstSection = true,
                              .itemsHideAfterUse = true,
                              .fullSlotsAddNodes = true,
                              .quietLimits = true};

// The node k levels up; null when the tree is not that deep there.
TTreeNode* ancestor(TTreeNode* n, int k) {
    // Stops early at a missing parent, so callers have to test the result for null. With k = 0 the
    // node itself comes back.
    for (; n && k > 0; --k)
        n = n->Parent();
    return n;
}

// A top node has no parent and gives false; n itself must not be null.
bool childOf(TTreeNode* n, const QString& parentText) {
    return n->Parent() && n->Parent()->Text() == parentText;
}

QString tsText(const QString& tsId) {
    return QStringLiteral("transport_stream_id:") + tsId;
}

// The page's output (input) tree, null when the page has none, and how many
// levels its NIT stands below the top there.
std::pair<plat::TTreeView*, int> lookupTree(const NitPageControls& c, const NitPageTable& t, bool input) {
    return input ? std::pair{c.inputTree, t.inputShift} : std::pair{c.tree, t.shift};
}

} // namespace

// SingleMux leaves the switch and shares the last return with any value outside the enum, so a
// reference is returned in every case.
const NitPageTable& NitPageTable::of(NitPage page) {
    switch (page) {
    case NitPage::Scrambler: return kScrambler;
    case NitPage::EncoderMux: return kEncoderMux;
    case NitPage::Qam4: return kQam4;
    case NitPage::Dvbt: return kDvbt;
    case NitPage::SingleMux: break;
    }
    return kSingleMux;
}

NitEditor::NitEditor(const PageServices& f, NitEditors& n, const NitPageTable& table) : frm(f), nit(n), t(table) {}

// A page whose table has no controls function needs this call before the first Controls(): calling
// an empty std::function throws.
void NitEditor::SetControls(std::function<NitPageControls()> controls) {
    ownerControls = std::move(controls);
}

QString NitEditor::Device() const {
    return frm.tree.PageDeviceName;
}

// While no page device is set, any selected device node counts; otherwise the selected node's text
// must be the device's name.
bool NitEditor::OnPageDevice() const {
    const QString page = Device();
    return frm.tree.DeviceNodeSelected() && (page.isEmpty() || frm.tree.SelectedNodeText() == page);
}

// Collects the controls anew at each call, so the pointers are those the owner holds at that
// moment. The table's own function goes before the one set by SetControls.
NitPageControls NitEditor::Controls() const {
    return t.controls ? t.controls(frm, nit) : ownerControls();
}

// Returns the node's position in Items, and 0 when nothing matches or the page has no such tree.
// The level is counted without the page's shift: level 3 with a shift of 1 means tree level 4,
// whose ancestor three levels up stands at level 1. When several nodes match, the first in tree
// order wins.
int NitEditor::FindNode(int level, const std::function<bool(TTreeNode*)>& test, bool strict, int s,
                        bool input) const {
    // The scope is told by the ancestor as many levels up as the node's
    // kind stands below the top (the channel, or the branch) .
    const int distance = level == kAnyLevel ? 3 : level;
    const auto [tree, shift] = lookupTree(Controls(), t, input);
    if (!tree)
        return 0;
    int index = 0;
    for (TTreeNode* n : tree->Items) {
        // The level is compared first, so a test sees only nodes of the wanted depth unless
        // kAnyLevel is asked for.
        if ((level == kAnyLevel || n->Level() == level + shift) && test(n)) {
            TTreeNode* a = ancestor(n, distance);
            // Three rules in this order: on a page with channels the ancestor must be channel s (s
            // = 2 needs index 1); a strict search on a page with a NIT branch needs an ancestor
            // whose text starts with "NIT"; otherwise every match counts. A node without an
            // ancestor that high fails the first two.
            const bool inScope = t.channels                ? a && a->Index() + 1 == s
                                 : strict && t.nitBranch ? a && a->Text().startsWith(QLatin1String("NIT"))
                                                           : true;
            if (inScope)
                return index;
        }
        // Counts the nodes passed over as well, because the result is a position among all items
        // and not among the matches.
        ++index;
    }
    return 0;
}

// Not strict, so on a page without channels the first name node at this depth is taken, whichever
// branch it belongs to.
int NitEditor::FindNetworkNameNode(int s, bool input) const {
    return FindNode(
        3, [](TTreeNode* n) { return n->Text().startsWith(QLatin1String("network_name")); }, false, s, input);
}

// The text alone identifies the node, so its depth is left open; on a page with channels the
// ancestor three levels up still has to be channel s.
int NitEditor::FindLcnNode(int s, bool input) const {
    return FindNode(kAnyLevel, [](TTreeNode* n) { return n->Text() == QLatin1String("logical_channel_descriptor"); },
                    false, s, input);
}

// Answers yes or no, as 100 or 0; unlike the Find methods it gives no position. It has its own
// loop because the input trees with a shift tell their channels by text and not by index.
int NitEditor::TsNodeExists(const QString& tsId, int s, bool input) const {
    const auto [tree, shift] = lookupTree(Controls(), t, input);
    if (!tree)
        return 0;
    // The multiplexers' input trees hold a "NIT" below each channel node.
    const bool channelNode = input && t.inputShift > 0;
    for (TTreeNode* n : tree->Items) {
        // The whole text is compared, so id 1 does not match a stream with id 10. The parent's
        // text shuts out nodes of the same depth elsewhere.
        if (n->Level() != 3 + shift || n->Text() != tsText(tsId) || !childOf(n, QStringLiteral("transport_stream_loop")))
            continue;
        // With an input shift of 2 a stream stands at level 5, and four levels up is the channel
        // node at level 1. For s = 2 its text must be "CH2". In the other trees three levels up is
        // the top of the NIT, compared by index where the page has channels.
        TTreeNode* a = ancestor(n, channelNode ? 4 : 3);
        const bool inScope = channelNode ? a && a->Text() == QStringLiteral("CH%1").arg(s)
                             : t.channels ? a && a->Index() + 1 == s
                                          : true;
        if (inScope)
            return 100;
    }
    return 0;
}

// The strict form of FindNetworkNameNode: it also asks for the colon and, where the page has a NIT
// branch, for an ancestor in it.
int NitEditor::FindNitNetworkNameNode(int s) const {
    return FindNode(3, [](TTreeNode* n) { return n->Text().startsWith(QLatin1String("network_name:")); }, true, s);
}

// Takes the bare id and compares it with what follows the 20-character prefix of the parent
// stream's text.
int NitEditor::FindOrigNetIdNode(const QString& tsId, int s) const {
    return FindNode(
        4,
        [&](TTreeNode* n) {
            return n->Text().startsWith(QLatin1String("original_network_id:")) && n->Parent() &&
                   n->Parent()->Text().mid(kIdStart) == tsId;
        },
        true, s);
}

// Finds the node that groups a stream's private descriptors. Single descriptors, whose text goes
// on after "user_descriptor", do not match.
int NitEditor::FindTsUserDescriptorNode(const QString& tsId, int s) const {
    return FindNode(
        4, [&](TTreeNode* n) { return n->Text() == QLatin1String("user_descriptor") && childOf(n, tsText(tsId)); },
        true, s);
}

// Gives the first of the three kinds below the stream. To learn which kind it is, the caller has
// to look at the node's text.
int NitEditor::FindTsDeliveryNode(const QString& tsId, int s) const {
    static const QStringList kinds{"QAM_descriptor", "QPSK_descriptor", "COFDM_descriptor"};
    return FindNode(4, [&](TTreeNode* n) { return kinds.contains(n->Text()) && childOf(n, tsText(tsId)); }, true, s);
}

// Expects the stream node's full text, prefix included, where the other stream lookups take the
// bare id.
int NitEditor::FindTsServiceListNode(const QString& tsNodeText, int s) const {
    return FindNode(
        4, [&](TTreeNode* n) { return n->Text() == QLatin1String("service_list") && childOf(n, tsNodeText); }, true,
        s);
}

// Takes the check boxes off the nodes below a level 1 node named exactly "NIT". The page must have
// an output tree.
void NitEditor::ClearNitCheckStates() {
    for (TTreeNode* n : Controls().tree->Items) {
        if (n->Level() < 2 || n->Level() > 6)
            continue;
        // Nodes here are at level 2 or deeper, so the climb to level 1 always has a parent to go
        // to. The "NIT" node itself is skipped by the level test and keeps its state.
        TTreeNode* a = n;
        while (a->Level() > 1)
            a = a->Parent();
        if (a->Text() == QLatin1String("NIT"))
            n->SetStateIndex(plat::csNoBox);
    }
}
