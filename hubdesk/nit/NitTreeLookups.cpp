// NIT tree lookups: the procedures keep no node references and find a node
// again by its text, its level and its ancestors. Every member is the one
// walk with its tree, level, text test and scope test.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"

using plat::TTreeNode;

namespace {

constexpr int kExists = 100;
constexpr int kAnyLevel = -1;
constexpr int kIdStart = 20; // after "transport_stream_id:" / "original_network_id:"

// The node k levels up; null when the tree is not that deep there.
TTreeNode* ancestor(TTreeNode* n, int k) {
    for (; n && k > 0; --k)
        n = n->Parent();
    return n;
}

using Test = std::function<bool(TTreeNode*)>;

Test beginsWith(const char* literal) {
    return [text = QString::fromLatin1(literal)](TTreeNode* n) { return n->Text().startsWith(text); };
}
Test is(const QString& text) {
    return [text](TTreeNode* n) { return n->Text() == text; };
}
Test isOneOf(const QStringList& texts) {
    return [texts](TTreeNode* n) { return texts.contains(n->Text()); };
}

// Scope tests.
Test anywhere() {
    return [](TTreeNode*) { return true; };
}
// The ancestor k levels up begins with "NIT" (the NIT branch of a tree
// with other tables).
Test inNitBranch(int k) {
    return [k](TTreeNode* n) {
        TTreeNode* a = ancestor(n, k);
        return a && a->Text().startsWith(QLatin1String("NIT"));
    };
}
// QAM channel s (1-4): the channel node three levels up.
Test inChannel(int s) {
    return [s](TTreeNode* n) {
        TTreeNode* a = ancestor(n, 3);
        return a && a->Index() + 1 == s;
    };
}
// The index t (0-3) of the channel node four levels up.
Test inChannelIndex(int t) {
    return [t](TTreeNode* n) {
        TTreeNode* a = ancestor(n, 4);
        return a && a->Index() == t;
    };
}
// Input channel n: the channel node four levels up reads "CH" n.
Test inInput(int n) {
    return [n](TTreeNode* node) {
        TTreeNode* a = ancestor(node, 4);
        return a && a->Text() == QStringLiteral("CH%1").arg(n);
    };
}

// Node tests of the kinds.
Test tsNode(const QString& tsId) {
    return [tsId](TTreeNode* n) {
        return n->Text().startsWith(QLatin1String("transport_stream_id:")) && n->Parent() &&
               n->Parent()->Text() == QLatin1String("transport_stream_loop") && n->Text().mid(kIdStart) == tsId;
    };
}
Test origNetIdOf(const QString& tsId) {
    return [tsId](TTreeNode* n) {
        return n->Text().startsWith(QLatin1String("original_network_id:")) && n->Parent() &&
               n->Parent()->Text().mid(kIdStart) == tsId;
    };
}
Test childOf(const QString& parentText, Test own) {
    return [parentText, own](TTreeNode* n) { return own(n) && n->Parent() && n->Parent()->Text() == parentText; };
}
QString tsText(const QString& tsId) {
    return QStringLiteral("transport_stream_id:") + tsId;
}
Test userDescriptorOf(const QString& tsId) {
    return childOf(tsText(tsId), is(QStringLiteral("user_descriptor")));
}
Test deliveryOf(const QString& tsId) {
    return childOf(tsText(tsId), isOneOf({"QAM_descriptor", "QPSK_descriptor", "COFDM_descriptor"}));
}
Test serviceListOf(const QString& tsNodeText) {
    return childOf(tsNodeText, is(QStringLiteral("service_list")));
}
const QString kLcn = QStringLiteral("logical_channel_descriptor");

} // namespace

int NitEditors::FindNode(plat::TTreeView* tree, int level, const NodeTest& text, const NodeTest& scope) {
    int index = 0;
    for (TTreeNode* n : tree->Items) {
        if ((level == kAnyLevel || n->Level() == level) && text(n) && scope(n))
            return index;
        ++index;
    }
    return 0;
}

plat::TTreeView* NitEditors::ScramblerOutputTree() const {
    return frm.mux().RzCheckTree1;
}

plat::TTreeView* NitEditors::SingleMuxOutputTree() const {
    return frm.singleMux().TreeView6;
}

// Network name, loose form.
int NitEditors::FindNetworkNameNodeEncoderMux() {
    return FindNode(TreeView10, 3, beginsWith("network_name"), anywhere());
}
int NitEditors::FindNetworkNameNodeQam4(int s) {
    return FindNode(TreeView12, 3, beginsWith("network_name"), inChannel(s));
}
int NitEditors::FindNetworkNameNodeDvbt() {
    return FindNode(tv2, 3, beginsWith("network_name"), anywhere());
}
int NitEditors::FindNetworkNameNodeQam4Input(int s) {
    return FindNode(TreeView11, 3, beginsWith("network_name"), inChannel(s));
}
int NitEditors::FindNetworkNameNodeSingleMux() {
    return FindNode(SingleMuxOutputTree(), 4, beginsWith("network_name"), anywhere());
}

// Logical channel descriptor, any level.
int NitEditors::FindLcnNodeQam4(int s) {
    return FindNode(TreeView12, kAnyLevel, is(kLcn), inChannel(s));
}
int NitEditors::FindLcnNodeDvbt() {
    return FindNode(tv2, kAnyLevel, is(kLcn), anywhere());
}
int NitEditors::FindLcnNodeQam4Input(int s) {
    return FindNode(TreeView11, kAnyLevel, is(kLcn), inChannel(s));
}
int NitEditors::FindLcnNodeEncoderMux() {
    return FindNode(TreeView10, kAnyLevel, is(kLcn), anywhere());
}
int NitEditors::FindLcnNodeSingleMux() {
    return FindNode(SingleMuxOutputTree(), kAnyLevel, is(kLcn), anywhere());
}

// Network name of the NIT branch.
int NitEditors::FindNitNetworkNameNodeSingleMux() {
    return FindNode(SingleMuxOutputTree(), 4, beginsWith("network_name:"), inNitBranch(3));
}
int NitEditors::FindNitNetworkNameNodeScrambler() {
    return FindNode(ScramblerOutputTree(), 4, beginsWith("network_name:"), inNitBranch(3));
}
int NitEditors::FindNitNetworkNameNodeEncoderMux() {
    return FindNode(TreeView10, 3, beginsWith("network_name:"), inNitBranch(3));
}
int NitEditors::FindNitNetworkNameNodeQam4(int s) {
    return FindNode(TreeView12, 3, beginsWith("network_name:"), inChannel(s));
}
int NitEditors::FindNitNetworkNameNodeDvbt() {
    return FindNode(tv2, 3, beginsWith("network_name:"), anywhere());
}

// original_network_id of a stream.
int NitEditors::FindOrigNetIdNodeScrambler(const QString& tsId) {
    return FindNode(ScramblerOutputTree(), 5, origNetIdOf(tsId), inNitBranch(4));
}
int NitEditors::FindOrigNetIdNodeEncoderMux(const QString& tsId) {
    return FindNode(TreeView10, 4, origNetIdOf(tsId), inNitBranch(4));
}
int NitEditors::FindOrigNetIdNodeQam4(const QString& tsId, int t) {
    return FindNode(TreeView12, 4, origNetIdOf(tsId), inChannelIndex(t));
}
int NitEditors::FindOrigNetIdNodeSingleMux(const QString& tsId) {
    return FindNode(SingleMuxOutputTree(), 5, origNetIdOf(tsId), inNitBranch(4));
}
int NitEditors::FindOrigNetIdNodeDvbt(const QString& tsId) {
    return FindNode(tv2, 4, origNetIdOf(tsId), anywhere());
}

int NitEditors::FindCatNodeSingleMux(const QString& text) {
    return FindNode(SingleMuxOutputTree(), 2, childOf(QStringLiteral("CAT"), is(text)), anywhere());
}

// Does a transport stream node exist.
int NitEditors::TsNodeExistsSingleMux(const QString& tsId) {
    return FindNode(SingleMuxOutputTree(), 4, tsNode(tsId), anywhere()) ? kExists : 0;
}
int NitEditors::TsNodeExistsScrambler(const QString& tsId) {
    return FindNode(ScramblerOutputTree(), 4, tsNode(tsId), anywhere()) ? kExists : 0;
}
int NitEditors::TsNodeExistsEncoderMux(const QString& tsId) {
    return FindNode(TreeView10, 3, tsNode(tsId), anywhere()) ? kExists : 0;
}
int NitEditors::TsNodeExistsQam4(const QString& tsId, int s) {
    return FindNode(TreeView12, 3, tsNode(tsId), inChannel(s)) ? kExists : 0;
}
int NitEditors::TsNodeExistsDvbt(const QString& tsId) {
    return FindNode(tv2, 3, tsNode(tsId), anywhere()) ? kExists : 0;
}
int NitEditors::TsNodeExistsQam4Input(const QString& tsId, int s) {
    return FindNode(TreeView11, 3, tsNode(tsId), inChannel(s)) ? kExists : 0;
}
int NitEditors::TsNodeExistsDvbtInput(const QString& tsId) {
    return FindNode(tv1, 3, tsNode(tsId), anywhere()) ? kExists : 0;
}
int NitEditors::TsNodeExistsSingleMuxInput(int n, const QString& tsId) {
    return FindNode(frm.singleMux().TreeView5, 5, tsNode(tsId), inInput(n)) ? kExists : 0;
}
int NitEditors::TsNodeExistsScramblerInput(int n, const QString& tsId) {
    return FindNode(frm.mux().TreeView8, 5, tsNode(tsId), inInput(n)) ? kExists : 0;
}

// A stream's "user_descriptor" node.
int NitEditors::FindTsUserDescriptorNodeSingleMux(const QString& tsId) {
    return FindNode(SingleMuxOutputTree(), 5, userDescriptorOf(tsId), inNitBranch(4));
}
int NitEditors::FindTsUserDescriptorNodeDvbt(const QString& tsId) {
    return FindNode(tv2, 4, userDescriptorOf(tsId), anywhere());
}
int NitEditors::FindTsUserDescriptorNodeScrambler(const QString& tsId) {
    return FindNode(ScramblerOutputTree(), 5, userDescriptorOf(tsId), inNitBranch(4));
}
int NitEditors::FindTsUserDescriptorNodeEncoderMux(const QString& tsId) {
    return FindNode(TreeView10, 4, userDescriptorOf(tsId), inNitBranch(4));
}
int NitEditors::FindTsUserDescriptorNodeQam4(const QString& tsId, int t) {
    return FindNode(TreeView12, 4, userDescriptorOf(tsId), inChannelIndex(t));
}
int NitEditors::FindTsUserDescriptorNodeDvbtGrid(const QString& tsId) {
    return FindTsUserDescriptorNodeDvbt(tsId);
}

// A stream's delivery descriptor node.
int NitEditors::FindTsDeliveryNodeScrambler(const QString& tsId) {
    return FindNode(ScramblerOutputTree(), 5, deliveryOf(tsId), inNitBranch(4));
}
int NitEditors::FindTsDeliveryNodeEncoderMux(const QString& tsId) {
    return FindNode(TreeView10, 4, deliveryOf(tsId), inNitBranch(4));
}
int NitEditors::FindTsDeliveryNodeQam4(const QString& tsId, int t) {
    return FindNode(TreeView12, 4, deliveryOf(tsId), inChannelIndex(t));
}
int NitEditors::FindTsDeliveryNodeDvbt(const QString& tsId) {
    return FindNode(tv2, 4, deliveryOf(tsId), anywhere());
}
int NitEditors::FindTsDeliveryNodeSingleMux(const QString& tsId) {
    return FindNode(SingleMuxOutputTree(), 5, deliveryOf(tsId), inNitBranch(4));
}

// A stream's "service_list" node.
int NitEditors::FindTsServiceListNodeSingleMux(const QString& tsNodeText) {
    return FindNode(SingleMuxOutputTree(), 5, serviceListOf(tsNodeText), inNitBranch(4));
}
int NitEditors::FindTsServiceListNodeScrambler(const QString& tsNodeText) {
    return FindNode(ScramblerOutputTree(), 5, serviceListOf(tsNodeText), inNitBranch(4));
}
int NitEditors::FindTsServiceListNodeEncoderMux(const QString& tsNodeText) {
    return FindNode(TreeView10, 4, serviceListOf(tsNodeText), inNitBranch(4));
}
int NitEditors::FindTsServiceListNodeQam4(const QString& tsNodeText, int t) {
    return FindNode(TreeView12, 4, serviceListOf(tsNodeText), inChannelIndex(t));
}
int NitEditors::FindTsServiceListNodeDvbt(const QString& tsNodeText) {
    return FindNode(tv2, 4, serviceListOf(tsNodeText), anywhere());
}
