// NIT trees of the device pages: the output and input trees built from the
// stored values, the multiplexers' channel input trees, the copies of an
// input NIT to the output, and the table keys of a tables device.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/SectionRecords.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <vector>
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitTreeShapes.h"
#include "hubdesk/nit/NitValues.h"
#include "platform/CheckTree.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

using namespace nitvalues;

namespace {

// Put before an output key, this gives the key of the same list on the input side: "net_id"
// becomes "in_net_id". Reads and copies depend on both sides sharing the names after the prefix.
const QString kInput = QStringLiteral("in_");
// The output branch may also read "NIT*", so it is matched by this prefix; a channel's node in an
// input tree is compared for the whole text.
const QString kNit = QStringLiteral("NIT");

// Top-level node i from 0; null when the tree has fewer.
plat::TTreeNode* root(plat::TTreeView* tree, int i) {
    plat::TTreeNode* n = tree->Items.GetFirstNode();
    // The walk stops at whichever comes first, the end of the siblings or i at 0. With one
    // top-level node and i = 3, n is null while i is still 2.
    for (; n && i > 0; --i)
        n = n->getNextSibling();
    // A count that has not reached 0 means the tree ran out first; a negative i ends here too and
    // gives null.
    return i == 0 ? n : nullptr;
}

// Copies a plain node and its subtree depth first, because a child can only be added once its
// parent exists in the tree. A negative stateIndex leaves the state of the whole subtree unset.
void insertNodes(plat::TTreeView* tree, plat::TTreeNode* parent, const nittree::Node& node, int stateIndex) {
    plat::TTreeNode* n = tree->Items.AddChild(parent, node.text);
    if (stateIndex >= 0)
        n->SetStateIndex(stateIndex);
    for (const nittree::Node& child : node.children)
        insertNodes(tree, n, child, stateIndex);
}

// The values a whole-output copy writes, in its order: the channel's input
// section becomes section 1 of each, sections 2 to 4 empty.
QStringList copiedKeys() {
    QStringList keys = nitkeys::Network();
    keys << nitkeys::QamQpsk();
    keys << QStringList{"service_list_ts_id", "service_list_net_id", "service_list", "private_des_ts_id",
                        "private_des_net_id", "private_des"};
    return keys;
}

} // namespace

// ----- Building -------------------------------------------------------------------------

QHash<QString, QString> NitEditors::ReadNitSection(bool input, int s) const {
    QHash<QString, QString> values;
    // The results are filed under the plain key even when the "in_" value was read, so the tree
    // builder handles input and output sections alike.
    for (const QString& key : nittree::SourceKeys())
        values.insert(key, Section(ReadValue(input ? kInput + key : key), s));
    return values;
}

// Builds the section as plain nodes first and touches the tree afterwards. When a stored number
// does not convert, the nodes finished so far are still inserted and the error then goes on to the
// caller.
void NitEditors::AddSectionNode(plat::TTreeView* tree, plat::TTreeNode* parent, const QString& text,
                                const QHash<QString, QString>& values, const nittree::Options& options,
                                int stateIndex) {
    nittree::Node section{text, {}};
    // Captures the section by reference, so it inserts whatever has been built when it is called.
    // The build runs outside BeginUpdate and EndUpdate, so a conversion error cannot leave the
    // update open.
    auto put = [&] {
        tree->Items.BeginUpdate();
        insertNodes(tree, parent, section, stateIndex);
        tree->Items.EndUpdate();
    };
    try {
        nittree::BuildSection(values, options, section);
    } catch (...) {
        put();
        throw;
    }
    put();
}

void NitEditors::BuildSingleSectionTree(plat::TTreeView* tree, bool input, int s, plat::TTreeNode* parent,
                                        const QString& sectionText) {
    const QHash<QString, QString> values = ReadNitSection(input, s);
    // An empty net_id marks a section that is not there; no node is added for it, not even an
    // empty one.
    if (!values.value(QStringLiteral("net_id")).isEmpty())
        AddSectionNode(tree, parent, sectionText, values, nittree::OutputTree());
}

void NitEditors::BuildSectionsBelow(plat::TTreeView* tree, plat::TTreeNode* branch, const nittree::Options& options,
                                    int stateIndex) {
    // Each section from its own values: the pages fill only section 1.
    std::vector<QHash<QString, QString>> values;
    std::vector<nittree::Node> sections;
    // The label keeps the stored position, counted from 0, even when sections are left out: with
    // only sections 1 and 3 filled, the tree shows "section:0" and "section:2".
    for (int s = 1; s <= 4; ++s) {
        QHash<QString, QString> v = ReadNitSection(false, s);
        if (v.value(QStringLiteral("net_id")).isEmpty())
            continue;
        values.push_back(std::move(v));
        sections.push_back(nittree::Node{QStringLiteral("section:%1").arg(s - 1), {}});
    }
    // The pointers are taken only after the loop, since a push_back may move the vector's
    // elements. The sections vector must not grow again until BuildSections has returned.
    std::vector<nittree::Node*> nodes;
    for (nittree::Node& n : sections)
        nodes.push_back(&n);
    auto put = [&] {
        tree->Items.BeginUpdate();
        for (const nittree::Node& n : sections)
            insertNodes(tree, branch, n, stateIndex);
        tree->Items.EndUpdate();
    };
    // Section 1 is read again on its own because values[0] is the first section that has a net_id.
    // If only section 2 is filled, values[0] holds section 2, while shared walks still need
    // section 1.
    const QHash<QString, QString> first = ReadNitSection(false, 1);
    try {
        nittree::BuildSections(values, options, nodes, &first);
    } catch (...) {
        // All sections go in, including the one where the build stopped and those after it, before
        // the error is passed on.
        put();
        throw;
    }
    put();
}

plat::TTreeNode* NitEditors::NitBranch(plat::TTreeView* tree) {
    // Takes the first match directly below a top-level node; the prefix test also finds a branch
    // already marked "NIT*".
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 1 && n->Text().startsWith(kNit))
            return n;
    return nullptr;
}

// Serves three page layouts; s matters only in the last one, as the other two rebuild all four
// output sections below a single node.
void NitEditor::BuildNitTree(int s) {
    plat::TTreeView* tree = Controls().tree;
    if (t.shift > 0) {
        // Every section below the tree's "NIT" branch.
        if (t.nitSwitchStar)
            plat::processMessages();
        // Looked up after the pending events have been handled, because they could change the tree
        // and leave an earlier pointer stale.
        plat::TTreeNode* branch = NitEditors::NitBranch(tree);
        if (!branch)
            return;
        // The old children go first, otherwise each rebuild would add the sections a second time.
        branch->DeleteChildren();
        // Switched on here, never off: the page's NIT switch sets it back.
        if (t.nitSwitchStar && branch->Text() == kNit && nit.ReadValue(QStringLiteral("nitsw")) == QLatin1String("1"))
            branch->SetText(QStringLiteral("NIT*"));
        // A check tree's boxes are its program branches'.
        nit.BuildSectionsBelow(tree, branch, t.treeOptions(), t.checkTree ? plat::csNoBox : -1);
    } else if (t.firstSection) {
        plat::TTreeNode* branch = root(tree, 0);
        branch->DeleteChildren();
        nit.BuildSectionsBelow(tree, branch, t.treeOptions(), -1);
    } else {
        // Section s below its channel node, or the one section below "NIT".
        if (s < 1 || s > t.inputChannels)
            return;
        // Sections count from 1 and top-level nodes from 0, so section 3 hangs below the third
        // node, root(tree, 2).
        plat::TTreeNode* top = root(tree, s - 1);
        top->DeleteChildren();
        nit.BuildSingleSectionTree(tree, false, s, top, QString::fromLatin1(t.sectionText));
    }
}

void NitEditor::BuildInputNitTree(int n) {
    if (n < 1 || n > t.inputChannels)
        return;
    plat::TTreeView* tree = Controls().inputTree;
    // Here the channel's node is found by its text further down the tree; otherwise channel n is
    // simply the n-th top-level node.
    if (t.inputShift > 0) {
        nit.BuildChannelInputTree(tree, n);
        return;
    }
    plat::TTreeNode* top = root(tree, n - 1);
    top->DeleteChildren();
    nit.BuildSingleSectionTree(tree, true, n, top, QString::fromLatin1(t.sectionText));
}

QString NitEditors::ServiceListToTree(int kind, int section, int slot) {
    // Kind 1 picks the service lists and any other kind the private descriptors, the same split
    // DecodeDescriptorSlot makes, so the text read fits the way it is decoded.
    const QString key = kind == 1 ? QStringLiteral("service_list") : QStringLiteral("private_des");
    return nittree::DecodeDescriptorSlot(kind, SectionSlot(ReadValue(key), section, slot));
}

QString NitEditors::InputServiceListToTree(int kind, int section, int slot) {
    const QString key = kind == 1 ? QStringLiteral("in_service_list") : QStringLiteral("in_private_des");
    return nittree::DecodeDescriptorSlot(kind, SectionSlot(ReadValue(key), section, slot));
}

// ----- Channel input trees ------------------------------------------------------------------

void NitEditors::BuildChannelInputTree(plat::TTreeView* tree, int n) {
    const QString channel = QStringLiteral("CH%1").arg(n);
    plat::TTreeNode* nit = nullptr;
    // Both the node's own text and its parent's "CHn" must match, since every channel can have a
    // "NIT" node at this level.
    for (plat::TTreeNode* node : tree->Items)
        if (node->Level() == 2 && node->Text() == kNit && node->Parent()->Text() == channel) {
            nit = node;
            break;
        }
    if (!nit)
        return;
    // What an earlier build left would show the channel's NIT twice.
    nit->DeleteChildren();
    // Read after the old children are gone, so a channel whose input has no net_id ends with an
    // empty "NIT" node instead of outdated content.
    const QHash<QString, QString> values = ReadNitSection(true, n);
    if (values.value(QStringLiteral("net_id")).isEmpty())
        return;
    nittree::Options options = nittree::ChannelInputTree();
    // Ties the slot lookup to channel n, as the tree builder itself passes only the kind and the
    // stream id.
    options.descriptorSlotByPosition = [this, n](int kind, const QString& tsId) {
        return FindInputTsDescriptorSlot(kind, n, tsId);
    };
    // The label stays "section:0" for every channel, because each channel node shows just its own
    // one section.
    AddSectionNode(tree, nit, QStringLiteral("section:0"), values, options);
}

// ----- Copies to the output -------------------------------------------------------------

bool NitEditors::AskReplaceOutputNit() {
    const plat::MsgResult r =
        frm.text.Chinese()
            ? plat::messageBox(QStringLiteral("输出NIT表已经存在，是否继续(Y/N)?"), QStringLiteral("提示"),
                               plat::MsgIcon::Information, plat::MsgButtons::YesNo, &frm.window)
            : plat::messageBox(QStringLiteral("Output nit already exist,Continue(Y/N)?"),
                               QCoreApplication::applicationName(), plat::MsgIcon::Information,
                               plat::MsgButtons::YesNo, &frm.window);
    // Any answer other than Yes counts as a refusal.
    return r == plat::MsgResult::Yes;
}

bool NitEditors::ConfirmOutputReplace(int section) {
    // The question comes up only if the output section already has a net_id; an empty one is
    // replaced without asking.
    return Section(ReadValue(QStringLiteral("net_id")), section).isEmpty() || AskReplaceOutputNit();
}

void NitEditors::CopyWholeOutput(int n, plat::TTreeView* tree, int descriptorFields, bool checkTree) {
    if (!frm.tree.DeviceNodeSelected() || !ConfirmOutputReplace(1))
        return;
    for (plat::TTreeNode* node : tree->Items)
        if (node->Level() == 1 && node->Text().startsWith(kNit))
            node->DeleteChildren();

    // Every new value first, then the writes: a value the store could not
    // read back stops the copy before anything is written.
    QList<std::pair<QString, QString>> writes;
    // Appended straight after the channel's section, so the first empty section's end closes it:
    // section 1 is filled, 2 to 4 are empty.
    const QString empty4 = EmptySections(4);
    for (const QString& key : copiedKeys())
        writes.append({key, Section(ReadValue(kInput + key), n) + empty4});
    // The operator's logical channel list and terrestrial streams are no
    // part of the copy: they stay as they are.
    for (const auto& [key, value] : writes)
        if (value.size() > MaxValueLength)
            return;
    for (const auto& [key, value] : writes)
        WriteValue(key, value);

    plat::TTreeNode* branch = NitBranch(tree);
    if (!branch)
        return;
    if (!checkTree && branch->Text() == kNit && ReadValue(QStringLiteral("nitsw")) == QLatin1String("1"))
        branch->SetText(QStringLiteral("NIT*"));
    // Must follow the writes, because the tree is built from the output values read back from the
    // store, not from the list gathered above.
    BuildSectionsBelow(tree, branch, nittree::CopiedOutputTree(descriptorFields), checkTree ? plat::csNoBox : -1);
}

void NitEditors::CopyInputNitToOutput(int n) {
    // Replaces only output section n and keeps the other three, unlike the whole-output copy. It
    // also takes the terrestrial keys, and it leaves the tree as it is.
    if (n < 1 || n > 4 || !frm.tree.DeviceNodeSelected() || !ConfirmOutputReplace(n))
        return;
    // The operator's logical channel list is no part of the copy.
    QList<std::pair<QString, QString>> writes;
    for (const QString& key : copiedKeys() + nitkeys::Cofdm()) {
        const QString output = ReadValue(key);
        const QString input = Section(ReadValue(kInput + key), n);
        QString value;
        // Rebuilds the value from all four sections, each closed by its end mark. For n = 2 that
        // gives output 1, input 2, output 3, output 4.
        for (int k = 1; k <= 4; ++k)
            value += (k == n ? input : Section(output, k)) + SectionEnd;
        // One value that is too long gives up the whole copy; the writes start only after this
        // loop, so the stored output is still unchanged.
        if (value.size() > MaxValueLength)
            return;
        writes.append({key, value});
    }
    for (const auto& [key, value] : writes)
        WriteValue(key, value);
}

// ----- "Save to output" ----------------------------------------------------------------

namespace {

// Input channel of a selected channel "NIT" node with children; 0 otherwise.
int channelOfNitNode(plat::TTreeView* tree) {
    plat::TTreeNode* n = tree->Selected();
    if (!n || n->Level() != 2 || n->Text() != kNit || !n->HasChildren())
        return 0;
    // The channel comes from the parent's position among its siblings, not from its text: the
    // first one, index 0, is channel 1.
    return n->Parent()->Index() + 1;
}

} // namespace

// Gives 0 when the selection names no channel whose NIT has been built into the tree.
int NitEditor::SelectedInputChannel() const {
    const NitPageControls c = Controls();
    if (t.inputShift > 0) {
        const int n = channelOfNitNode(c.inputTree);
        return n >= 1 && n <= t.inputChannels ? n : 0;
    }
    // Without channel nodes there is one input, so the answer is 1 whatever is selected.
    if (!t.channels)
        return 1;
    plat::TTreeNode* n = c.inputTree->Selected();
    return n && n->Level() == 0 && n->HasChildren() ? n->Index() + 1 : 0;
}

void NitEditor::CopyWholeOutput(int n) {
    // The 0 that SelectedInputChannel gives for no choice fails the range test, so nothing is
    // copied then.
    if (n >= 1 && n <= t.inputChannels && OnPageDevice())
        nit.CopyWholeOutput(n, Controls().tree, t.copiedDescriptorFields, t.checkTree);
}
