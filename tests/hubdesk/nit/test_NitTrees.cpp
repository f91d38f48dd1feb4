/*
 * Tests the trees and property grids that show and edit the NIT values stored for a device. List
 * values are written under keys, an editor for one page builds its tree from them, and the tree is
 * compared as lines of indented text. Output keys and their "in_" counterparts hold sections, one
 * for each channel or section node, and a section holds slots that belong together across keys by
 * position. Storing a value does not touch a tree that is already built, so a build call has to
 * follow the store. Later tests search hand-made trees, copy input channels to the output, and
 * edit through the grid, comparing both the stored values and the raw settings file.
 */
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/nit/NitTreeTestHelpers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

using plat::TTreeNode;
using plat::TTreeView;

namespace {

using namespace nittests;

// Walks the top level only, counting down i from the first root, so i is zero-based: 0 is "CH1" in
// a channel tree and 1 is "CH2". An index past the last root gives null, and the callers use the
// result without a check. The test of n comes first in the condition, so i is no longer counted
// once the siblings run out.
TTreeNode* rootAt(const TTreeView* tree, int i) {
    TTreeNode* n = tree->Items.GetFirstNode();
    // A zero or negative i leaves the loop at once, which means that such an index gives the first
    // root and not null.
    while (n && i-- > 0)
        n = n->getNextSibling();
    return n;
}
// Searches the whole tree in item order and returns the first node with exactly this text at
// exactly this level, roots being level 0. Where a text repeats, as "NIT" does below each input
// channel, the first channel's node wins; a test that needs another channel has to look up that
// channel and go down from it.
TTreeNode* nodeText(const TTreeView* tree, const QString& text, int level) {
    for (TTreeNode* n : tree->Items)
        if (n->Text() == text && n->Level() == level)
            return n;
    // Callers mostly go straight on to a member of the result, so a text or level that is not in
    // the tree ends in a null dereference and not in a failed expectation.
    return nullptr;
}

// Adds a chain of new nodes below parent; gives the last.
TTreeNode* add(TTreeView* tree, TTreeNode* parent, const QStringList& texts) {
    // Each new node becomes the parent of the next, so the list describes a path downwards and not
    // a row of siblings. Siblings are made by calling add again with the same parent. An empty
    // list returns parent itself. Nodes that exist already are not reused: adding "section:0"
    // twice gives two of them.
    for (const QString& t : texts)
        parent = tree->Items.AddChild(parent, t);
    return parent;
}

// Shifts the expected lines by two blanks a level, the step used in the dumped trees. It lets one
// expected section serve both as a tree of its own and as a branch below a channel or "NIT" node.
QStringList indent(const QStringList& lines, int levels = 1) {
    QStringList out;
    for (const QString& l : lines)
        out << QString(levels * 2, ' ') + l;
    return out;
}

// What follows section 1 in a value after a whole-output copy: a copied net_id of 0002 is stored
// as 0002 and these four backslashes, so the other sections are empty. On its own it is the value
// of a key whose sections are all empty.
const QString kFourEmpty(4, '\\');
// One network-level descriptor: decimal tag, decimal length, then the bytes in hex with a dot
// after each, closed by a comma and a bar. Further descriptors are simply appended, which is why
// the tests can join these constants with a plus sign.
const QString kName = "64,7,64.65.66.61.75.6C.74.,|"; // "default"
// A private descriptor in the same form. Its decimal tag 254 is hex FE, so the trees show it as
// "user_descriptor:0XFE"; its length 1 matches the single byte 00.
const QString kPrivate = "254,1,00.,|";

// Gives object names and not captions, in the order of the menu's actions, so the expected lists
// do not depend on the window's language. It reads the visible flag of each action and does not
// need the menu to be open.
QStringList visibleItems(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}

// Adds one well-filled section to the device fixture. Its streams cover the cases a build has to
// join: 5 has a cable entry, a service list and a private descriptor, 6 and 7 have only a delivery
// entry, 9 stands twice in the service lists alone, and 11 has only a private descriptor. The same
// data serves output and input, since the keys differ just by the "in_" prefix.
class NitTreesTest : public nittests::NitDeviceFixture {
protected:
    // A rich section s of the output values (or the "in_" ones).
    void storeRichSection(int s, const QString& prefix = QString()) const {
        // With the prefix "in_" the name "net_id" becomes "in_net_id"; with the default null
        // prefix the output key itself is used.
        auto key = [&](const char* k) { return (prefix + k); };
        // Slots pair up by position: slot 2 of service_list_ts_id is stream 9, with network id
        // 0009 and the list 65.7. Inside a slot dots and dashes separate the parts, because commas
        // already separate the slots. The seven bytes of that list are read in threes, two for the
        // id and one for the type: 00-02-02 is service 2 of type 02, 00-03-0D is service 3 of type
        // 0D, and the single FF left over makes no service.
        for (const auto& [k, v] : std::initializer_list<std::pair<const char*, QString>>{
                 {"net_id", "0002"},
                 {"net_name", kName + kPrivate},
                 {"net_lcn_des", "1,1,1,|7,0,3,|"},
                 {"qam_ts_id", "5,"},
                 {"qam_net_id", "0001,"},
                 {"qpsk_ts_id", "6,"},
                 {"qpsk_net_id", "0002,"},
                 {"cofdm_ts_id", "7,"},
                 {"cofdm_net_id", "0003,"},
                 {"service_list_ts_id", "5,9,9,"},
                 {"service_list_net_id", "0001,0009,0008,"},
                 {"service_list", "65.3.00-01-01-.,65.7.00-02-02-00-03-0D-FF-.,65.3.00-04-03-.,"},
                 {"private_des_ts_id", "5,11,"},
                 {"private_des_net_id", ",000B,"},
                 {"private_des", "254.1.00-.|,5.0.|,"}})
            set("Dev", key(k), in(s, v));
    }
    // The raw file and not a parsed value, so that a comparison before and after an action also
    // catches a write that stores the same value in another form, or a write to some other key.
    QByteArray settingsBytes() const { return readBytes(settingsPath()); }
};

// What storeRichSection shows below its section node.
const QStringList kRichSection = {
    "section:0",
    "  network_id:0002",
    "  network_descriptor",
    "    network_name:default",
    "    logical_channel_descriptor",
    "      service_id:1",
    "      service_id:7",
    "    user_descriptor:0XFE",
    "  transport_stream_loop",
    "    transport_stream_id:5",
    "      original_network_id:0001",
    "      QAM_descriptor",
    "      service_list",
    "        service_id:1->Digital-TV",
    "      user_descriptor",
    "        tag:0XFE",
    "    transport_stream_id:6",
    "      original_network_id:0002",
    "      QPSK_descriptor",
    "    transport_stream_id:7",
    "      original_network_id:0003",
    "      COFDM_descriptor",
    // Listed twice in the service-list values: two streams, both reading
    // the first slot holding the id.
    "    transport_stream_id:9",
    "      original_network_id:0009",
    "      service_list",
    "        service_id:2->Digital-audio",
    "        service_id:3->Type-0X0D",
    "    transport_stream_id:9",
    "      original_network_id:0009",
    "      service_list",
    "        service_id:2->Digital-audio",
    "        service_id:3->Type-0X0D",
    "    transport_stream_id:11",
    "      original_network_id:000B",
    "      user_descriptor",
    "        tag:0X05",
};

// Builds run twice: first with section 1 stored, then with the settings file removed. The second
// round shows that a build clears what the earlier one added even when there is nothing to put in
// its place, and that the fixed nodes, such as the channel roots or "CAT" and "PMT", survive.
TEST_F(NitTreesTest, EmptyDeviceLeavesEveryBranchEmpty) {
    // Something to throw away first.
    storeRichSection(1);
    // Builds all four channels though only section 1 holds values, so the later rebuild covers
    // channels that were empty before as well as the one that was full.
    for (int s = 1; s <= 4; ++s) {
        nit().editor(NitPage::Qam4).BuildNitTree(s);
        nit().editor(NitPage::Qam4).BuildInputNitTree(s);
    }
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    nit().editor(NitPage::Scrambler).BuildNitTree();
    // Guards the test itself: the trees must hold a section here, or finding them empty further
    // down would prove nothing.
    EXPECT_EQ(rootAt(nit().TreeView12, 0)->Count(), 1);
    EXPECT_EQ(rootAt(nit().tv2, 0)->Count(), 1);

    // Without the file the device has no values left. The trees still show the old branches at
    // this point, so every one that is gone below was removed by a build.
    QFile::remove(settingsPath());
    for (int s = 1; s <= 4; ++s) {
        nit().editor(NitPage::Qam4).BuildNitTree(s);
        nit().editor(NitPage::Qam4).BuildInputNitTree(s);
    }
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    nit().editor(NitPage::Dvbt).BuildInputNitTree(1);
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    nit().editor(NitPage::Scrambler).BuildNitTree();
    nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
    nit().editor(NitPage::SingleMux).BuildInputNitTree(8);
    EXPECT_EQ(dump(nit().TreeView12), QStringList({"CH1", "CH2", "CH3", "CH4"}));
    EXPECT_EQ(dump(nit().TreeView11), QStringList({"CH1", "CH2", "CH3", "CH4"}));
    EXPECT_EQ(dump(nit().tv2), QStringList{"NIT"});
    EXPECT_EQ(dump(nit().tv1), QStringList{"NIT"});
    EXPECT_EQ(dump(nit().TreeView10), QStringList{"NIT"});
    EXPECT_EQ(dump(frm->parts.mux().RzCheckTree1), QStringList({"Output Information", "  CAT", "  PMT", "  NIT"}));
    EXPECT_EQ(nodeText(frm->parts.mux().TreeView8, "NIT", 2)->Count(), 0);
    // 49 items: one root, and six for each of eight channels, counting the channel node itself. A
    // NIT branch left below channel 8 would raise the number.
    EXPECT_EQ(frm->parts.singleMux().TreeView5->Items.Count(), 1 + 8 * 6);
}

// The same stored section is shown by every page, with differences only in the section's title,
// its depth and, on the scrambler, the logical channels. The expected lists are therefore derived
// from kRichSection, and a change to the shared data has to be made there alone.
TEST_F(NitTreesTest, EachPageShowsTheSectionInItsOwnShape) {
    storeRichSection(2);
    storeRichSection(2, "in_");
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    nit().editor(NitPage::Qam4).BuildInputNitTree(2);
    // The dump of a node begins with the node's own text, so the channel name comes first and the
    // section's lines follow one level deeper.
    EXPECT_EQ(below(rootAt(nit().TreeView12, 1)), QStringList{"CH2"} + indent(kRichSection));
    EXPECT_EQ(below(rootAt(nit().TreeView11, 1)), QStringList{"CH2"} + indent(kRichSection));

    // The section-1 pages, under their own section texts.
    storeRichSection(1);
    storeRichSection(1, "in_");
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    nit().editor(NitPage::Dvbt).BuildInputNitTree(1);
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    // Only the title line differs here. Since the comparison starts at the section node and not at
    // the root, no extra indentation is needed.
    QStringList dvbt = kRichSection;
    dvbt[0] = "Section";
    EXPECT_EQ(below(rootAt(nit().tv2, 0)->Item(0)), dvbt);
    EXPECT_EQ(below(rootAt(nit().tv1, 0)->Item(0)), dvbt);
    EXPECT_EQ(below(rootAt(nit().TreeView10, 0)), QStringList{"NIT"} + indent(kRichSection));

    // The scrambling multiplexer: descriptors in stored order, no logical
    // channels.
    nit().editor(NitPage::Scrambler).BuildNitTree();
    // Whole lines are removed, blanks included, so the service list's "service_id:1->Digital-TV"
    // is not affected by taking out "service_id:1". The rich section stores its name before its
    // private descriptor, so stored order and names-first order look alike here; the test with the
    // private descriptor in front tells them apart.
    QStringList scrambler = kRichSection;
    scrambler.removeAll("    logical_channel_descriptor");
    scrambler.removeAll("      service_id:1");
    scrambler.removeAll("      service_id:7");
    EXPECT_EQ(below(nodeText(frm->parts.mux().RzCheckTree1, "NIT", 1)), QStringList{"NIT"} + indent(scrambler));
}

// A build may replace the branch of its own channel and nothing else. The test keeps a copy of
// channel 1, plants a node by hand in channel 3, builds channel 2 and looks at all four roots.
TEST_F(NitTreesTest, BuildingOneChannelLeavesTheOthers) {
    storeRichSection(1);
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    const QStringList ch1 = below(rootAt(nit().TreeView12, 0));
    // Channel 3 of the tree holds what an earlier build left.
    nit().TreeView12->Items.AddChild(rootAt(nit().TreeView12, 2), "section:0");
    storeRichSection(2);
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    EXPECT_EQ(below(rootAt(nit().TreeView12, 0)), ch1);
    EXPECT_EQ(below(rootAt(nit().TreeView12, 1)), QStringList{"CH2"} + indent(kRichSection));
    EXPECT_EQ(below(rootAt(nit().TreeView12, 2)), QStringList({"CH3", "  section:0"}));
    EXPECT_EQ(rootAt(nit().TreeView12, 3)->Count(), 0);
    // A second build gives the same tree.
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    // Were the old branch not cleared first, channel 2 would now hold two sections.
    EXPECT_EQ(below(rootAt(nit().TreeView12, 1)), QStringList{"CH2"} + indent(kRichSection));

    // Channels the tree does not have build nothing: nothing selected in
    // the input tree gives 0.
    const QStringList before = dump(nit().TreeView12);
    // Valid channels are 1 to 4, so these are the values just below, just above and a negative
    // one. They have to be ignored without clearing anything, which comparing the whole dump
    // shows.
    for (int s : {0, 5, -1}) {
        nit().editor(NitPage::Qam4).BuildNitTree(s);
        nit().editor(NitPage::Qam4).BuildInputNitTree(s);
    }
    EXPECT_EQ(dump(nit().TreeView12), before);
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    const QStringList dvbt = dump(nit().tv2);
    // The file goes before the calls with sections 2 and 0, so that a call which did rebuild would
    // read an empty device. The output tree has to stay as it was until section 1 is asked for.
    QFile::remove(settingsPath());
    nit().editor(NitPage::Dvbt).BuildNitTree(2);
    nit().editor(NitPage::Dvbt).BuildInputNitTree(0);
    EXPECT_EQ(dump(nit().tv2), dvbt);
    // Section 1 emptied: the DVB-T tree clears its root.
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    EXPECT_EQ(dump(nit().tv2), QStringList{"NIT"});
}

// The stored order is private, name, private with tag 5. Trees that put names first move the name
// up and keep the others in their stored order, giving name, 0XFE, 0X05; the scrambler's output
// tree keeps 0XFE, name, 0X05. The multiplexers' input trees are filled separately because they
// read the "in_" keys.
TEST_F(NitTreesTest, NetworkDescriptorsNamesFirstExceptOnTheScrambler) {
    put({{"net_id", in(1, "0001")},
         {"net_name", in(1, kPrivate + kName + "5,0,,|")},
         {"in_net_id", secs({"0001", "0002"})},
         {"in_net_name", secs({kPrivate + kName, kPrivate + kName})}});
    const QStringList namesFirst = {"network_name:default", "user_descriptor:0XFE", "user_descriptor:0X05"};
    // Relies on the fixed order below a section node: item 0 is the network id, item 1 the network
    // descriptors, item 2 the stream loop. It takes the direct children only, so the services
    // below a logical channel node would not be listed.
    auto descriptorsOf = [](TTreeNode* section) {
        QStringList out;
        TTreeNode* d = section->Item(1);
        for (int i = 0; i < d->Count(); ++i)
            out << d->Item(i)->Text();
        return out;
    };
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    EXPECT_EQ(descriptorsOf(rootAt(nit().TreeView12, 0)->Item(0)), namesFirst);
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    EXPECT_EQ(descriptorsOf(rootAt(nit().TreeView10, 0)->Item(0)), namesFirst);
    nit().editor(NitPage::Scrambler).BuildNitTree();
    // The output tree of the scrambler is the exception: the name stays second, where it is
    // stored.
    EXPECT_EQ(descriptorsOf(nodeText(frm->parts.mux().RzCheckTree1, "NIT", 1)->Item(0)),
              QStringList({"user_descriptor:0XFE", "network_name:default", "user_descriptor:0X05"}));
    // The multiplexers' input trees put names first too.
    nit().editor(NitPage::Scrambler).BuildInputNitTree(2);
    nit().editor(NitPage::SingleMux).BuildInputNitTree(1);
    const QStringList input = {"network_name:default", "user_descriptor:0XFE"};
    // The search finds the "NIT" of channel 1, the first at that level. Two steps up lead to the
    // root, then down to its second channel, that channel's third child, which is its "NIT", and
    // the section below it.
    EXPECT_EQ(descriptorsOf(nodeText(frm->parts.mux().TreeView8, "NIT", 2)->Parent()->Parent()->Item(1)->Item(2)->Item(0)),
              input);
    TTreeNode* ch1 = nodeText(frm->parts.singleMux().TreeView5, "CH1", 1);
    // In the single multiplexer's input tree "NIT" is the fourth child of a channel, index 3,
    // where the scrambler's input tree has it at index 2.
    EXPECT_EQ(descriptorsOf(ch1->Item(3)->Item(0)), input);
    EXPECT_EQ(ch1->Item(3)->Item(0)->Item(0)->Text(), "network_id:0001");
}

// Fixes the limit on how many network descriptors are read, using a name placed just behind it.
// Output: 20 private ones and then the name, so the name is the 21st and is lost. Input channel 1
// has the same 21 and shows them all; input channel 2 has 40 private ones first, so its name is
// the 41st and is lost.
TEST_F(NitTreesTest, TwentiethDescriptorShownTwentyFirstNot) {
    // 20 private descriptors, then the name: output trees read 20 fields,
    // the channel input trees 40.
    put({{"net_id", in(1, "0001")},
         {"net_name", in(1, kPrivate.repeated(20) + kName)},
         {"in_net_id", secs({"0001", "0001"})},
         {"in_net_name", secs({kPrivate.repeated(20) + kName, kPrivate.repeated(40) + kName})}});
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    TTreeNode* descriptors = rootAt(nit().TreeView12, 0)->Item(0)->Item(1);
    EXPECT_EQ(descriptors->Count(), 20);
    // The name lookup works on the tree and not on the stored value, so a name that was cut off
    // while building is not found, and 0 stands for that.
    EXPECT_EQ(nit().editor(NitPage::Qam4).FindNetworkNameNode(1), 0);
    nit().editor(NitPage::Scrambler).BuildNitTree();
    EXPECT_EQ(nit().editor(NitPage::Scrambler).FindNitNetworkNameNode(), 0);
    nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
    nit().editor(NitPage::Scrambler).BuildInputNitTree(2);
    TTreeView* input = frm->parts.mux().TreeView8;
    TTreeNode* ch1 = nodeText(input, "CH1", 1)->Item(2)->Item(0)->Item(1);
    TTreeNode* ch2 = nodeText(input, "CH2", 1)->Item(2)->Item(0)->Item(1);
    EXPECT_EQ(ch1->Count(), 21);
    // The name was stored last of 21 but is shown first, so reading up to the limit comes before
    // the sorting. In channel 2 the first node is a private descriptor, as no name was read at
    // all.
    EXPECT_EQ(ch1->Item(0)->Text(), "network_name:default");
    EXPECT_EQ(ch2->Count(), 40);
    EXPECT_EQ(ch2->Item(0)->Text(), "user_descriptor:0XFE");
}

// Streams are collected in the order delivery lists, service lists, private descriptors, and one
// that is already there gets its further branches added to the same node. Stream 4 is in slot 1 of
// the cable list and slot 3 of the service lists, so slots must be matched by id and not by
// position across the two kinds. The empty first slot of the service lists makes no stream.
TEST_F(NitTreesTest, StreamsInDeliveryAndDescriptorListsAreOneNode) {
    // Stream 4 in both lists; 8 only with a service list and its onid; 9
    // only with private descriptors.
    put({{"net_id", in(1, "0001")},
         {"qam_ts_id", in(1, "4,3,")},
         {"qam_net_id", in(1, "00AA,00BB,")},
         {"service_list_ts_id", in(1, ",8,4,")},
         {"service_list_net_id", in(1, ",0088,0044,")},
         {"service_list", in(1, ",65.4.00-08-02-05-.,65.3.01-00-0C-.,")},
         {"private_des_ts_id", in(1, "9,")},
         {"private_des_net_id", in(1, "0099,")},
         {"private_des", in(1, "1.0.|2.1.00-.|,")}});
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    // Stream 4 shows 00AA from the cable list and not 0044 from the service lists, since the first
    // source to create the node sets its network id. Its list 01-00-0C gives service 256, hex
    // 0100, of type 0C. Stream 9 has two descriptors in one slot, each ended by a bar, and so gets
    // two tags.
    EXPECT_EQ(below(rootAt(nit().TreeView12, 0)->Item(0)->Item(2)),
              QStringList({"transport_stream_loop",
                           "  transport_stream_id:4",
                           "    original_network_id:00AA",
                           "    QAM_descriptor",
                           "    service_list",
                           "      service_id:256->Data-broadcast",
                           "  transport_stream_id:3",
                           "    original_network_id:00BB",
                           "    QAM_descriptor",
                           "  transport_stream_id:8",
                           "    original_network_id:0088",
                           // The incomplete second service is left out.
                           "    service_list",
                           "      service_id:8->Digital-audio",
                           "  transport_stream_id:9",
                           "    original_network_id:0099",
                           "    user_descriptor",
                           "      tag:0X01",
                           "      tag:0X02"}));
}

// Calls the decoders directly, without a tree. A service list comes back as id and type name in
// turn, each closed by a bar, with the id in decimal: FF-FF-0C gives "65535|Data-broadcast|".
// Private descriptors come back as their tags in hex, so the decimal tags 16 and 17 give "10|11|".
TEST_F(NitTreesTest, DecodersReadOneSlot) {
    put({{"service_list", secs({"65.3.00-01-01-.,65.0.,", "", "65.6.FF-FF-0C-00-00-0E-.,"})},
         {"private_des", in(1, "254.1.00-.|,,,")},
         {"in_service_list", secs({"", "65.3.00-02-03-.,"})},
         {"in_private_des", secs({"", ",16.2.00-00-.|17.0.|,"})}});
    // Kind 1 reads service lists and kind 2 private descriptors; 7 stands for any other kind and
    // gives an empty text. Section and slot both count from 1, and input chooses between the two
    // decoders, which read the "in_" keys or the output ones.
    struct Case {
        bool input;
        int kind, section, slot;
        QString expected;
    } cases[] = {
        {false, 1, 1, 1, "1|Digital-TV|"},
        {false, 1, 1, 2, ""}, // length 0
        {false, 1, 1, 3, ""}, // a free slot
        {false, 1, 3, 1, "65535|Data-broadcast|0|Type-0X0E|"},
        {false, 2, 1, 1, "FE|"},
        {false, 7, 1, 2, ""},
        {true, 1, 2, 1, "2|Teletext|"},
        {true, 2, 2, 2, "10|11|"},
    };
    for (const Case& c : cases) {
        const QString got = c.input ? nit().InputServiceListToTree(c.kind, c.section, c.slot)
                                    : nit().ServiceListToTree(c.kind, c.section, c.slot);
        // The case's numbers are printed because all cases share this one line, and a bare
        // mismatch of two texts would not say which one failed.
        EXPECT_EQ(got, c.expected) << c.input << " " << c.kind << " " << c.section << " " << c.slot;
    }
    put({{"service_list", in(1, "65.x.00-01-01-.,")}});
    // A length that is no number throws, unlike a length of 0 or a free slot, which just give an
    // empty text. The tree builds do not catch this exception either.
    EXPECT_THROW(nit().ServiceListToTree(1, 1, 1), nitvalues::EConvertError);
}

// A build that meets a bad number throws midway and leaves the tree partly filled. The expected
// dumps thus record the order of the work: the section, its network id and the two group nodes
// come first, then the network descriptors one by one, then the streams with their delivery nodes,
// then the service lists.
TEST_F(NitTreesTest, NonDecimalNumberStopsTheBuildWithWhatWasAdded) {
    // A network name whose length is no number: the nodes before it stay.
    put({{"net_id", in(1, "0001")},
         {"net_name", in(1, kName + "64,x,41.,|")},
         {"qam_ts_id", in(1, "4,")},
         {"qam_net_id", in(1, "0001,")}});
    QByteArray before = settingsBytes();
    EXPECT_THROW(nit().editor(NitPage::Qam4).BuildNitTree(1), nitvalues::EConvertError);
    EXPECT_EQ(settingsBytes(), before);
    // The good name before the bad one is kept. The loop node is there but stays empty although
    // stream 4 is stored, so it was added before the descriptors were read and the streams had not
    // been started.
    EXPECT_EQ(below(rootAt(nit().TreeView12, 0)),
              QStringList({"CH1", "  section:0", "    network_id:0001", "    network_descriptor",
                           "      network_name:default", "    transport_stream_loop"}));
    // A service list whose length is no number stops at the service lists.
    put({{"net_name", in(1, kName)}, {"service_list_ts_id", in(1, "4,")}, {"service_list", in(1, "65.3x.00-01-01-.,")}});
    before = settingsBytes();
    EXPECT_THROW(nit().editor(NitPage::Scrambler).BuildNitTree(), nitvalues::EConvertError);
    // The network part is now good, so the scrambler's build gets as far as the delivery entries;
    // the service list that follows has the length "3x" and gets no node. Level 4 counts root,
    // "NIT", section, loop, stream.
    EXPECT_EQ(below(nodeText(frm->parts.mux().RzCheckTree1, "transport_stream_id:4", 4)),
              QStringList({"transport_stream_id:4", "  original_network_id:0001", "  QAM_descriptor"}));
    // No box below "NIT" even then; the store is untouched.
    for (TTreeNode* n : frm->parts.mux().RzCheckTree1->Items) {
        // Levels 0 and 1 are the root and the fixed nodes, which may have boxes. The streams'
        // nodes must have none even though the build was cut short, so the boxes cannot be taken
        // away in a last step that an exception would skip.
        if (n->Level() >= 2) {
            EXPECT_EQ(n->StateIndex(), 0) << n->Text().toStdString();
        }
    }
    EXPECT_EQ(settingsBytes(), before);
    put({{"net_name", in(1, kName + "64,x,41.,|")}});
    // Through the window's event guard the user sees nothing.
    frm->text.Guarded([&] { nit().editor(NitPage::Dvbt).BuildNitTree(1); });
    // The guarded call returns normally, and the tree keeps the one name read before the bad
    // length.
    EXPECT_EQ(rootAt(nit().tv2, 0)->Item(0)->Item(1)->Count(), 1);
}

// The check tree of the scrambler is shared: programs below "PMT" carry boxes the user sets, while
// the NIT branch is for display only. The test sets states on both sides, rebuilds, and expects
// the states of "PMT", its program and "NIT" itself to be kept and every node below "NIT" to have
// no box.
TEST_F(NitTreesTest, ScramblerBuildTakesTheBoxesBelowNitOnly) {
    plat::TCheckTree* tree = frm->parts.mux().RzCheckTree1;
    TTreeNode* pmt = nodeText(tree, "PMT", 1);
    TTreeNode* program = tree->Items.AddChild(pmt, "1-0001:News");
    program->SetStateIndex(plat::csChecked);
    pmt->SetStateIndex(plat::csPartlyChecked);
    TTreeNode* nitNode = nodeText(tree, "NIT", 1);
    nitNode->SetStateIndex(plat::csChecked);
    // An old node with a checked box stands in the branch before the build. It must go, or the
    // count below would be one too high.
    tree->Items.AddChild(nitNode, "section:0")->SetStateIndex(plat::csChecked);
    storeRichSection(1);
    nit().editor(NitPage::Scrambler).BuildNitTree();
    EXPECT_EQ(program->StateIndex(), plat::csChecked);
    EXPECT_EQ(pmt->StateIndex(), plat::csPartlyChecked);
    EXPECT_EQ(nitNode->StateIndex(), plat::csChecked);
    int belowNit = 0;
    for (TTreeNode* n : tree->Items)
        if (n->Level() >= 2 && n->Parent() != pmt) {
            // Counting guards against a loop that passes because it met no nodes. The number
            // expected is the rich section less its three logical channel lines, which this tree
            // does not show.
            ++belowNit;
            EXPECT_EQ(n->StateIndex(), plat::csNoBox) << n->Text().toStdString();
        }
    EXPECT_EQ(belowNit, kRichSection.size() - 3);
    // A click where a box would be changes nothing below "NIT".
    tree->ToggleByUser(nitNode->Item(0));
    EXPECT_EQ(nitNode->Item(0)->StateIndex(), plat::csNoBox);
}

// This page shows all the stored sections in one tree, where the others show one section for each
// root. Sections 1 and 3 hold values and 2 and 4 are empty: the empty ones get no node, but the
// numbers are not closed up, so the titles are "section:0" and "section:2", the zero-based
// positions in the stored value.
TEST_F(NitTreesTest, EncoderMuxShowsEverySectionStored) {
    put({{"net_id", secs({"0001", "", "0003", ""})},
         {"qam_ts_id", secs({"1,", "", "3,", ""})},
         {"qam_net_id", secs({"0001,", "", "0003,", ""})}});
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    EXPECT_EQ(dump(nit().TreeView10),
              QStringList({"NIT", "  section:0", "    network_id:0001", "    network_descriptor",
                           "    transport_stream_loop", "      transport_stream_id:1", "        original_network_id:0001",
                           "        QAM_descriptor", "  section:2", "    network_id:0003", "    network_descriptor",
                           "    transport_stream_loop", "      transport_stream_id:3", "        original_network_id:0003",
                           "        QAM_descriptor"}));
}

// ----- Lookups -------------------------------------------------------------------------------

class NitLookupsTest : public NitTreesTest {
protected:
    // Turns a lookup's item index into "parent/node", which shows that the hit lies in the right
    // branch, as texts like "QAM_descriptor" repeat. An index without a node gives an empty text.
    // The node must have a parent, so the index of a root may not be passed.
    static QString at(TTreeView* tree, int index) {
        TTreeNode* n = tree->Items.Item(index);
        return n ? n->Parent()->Text() + "/" + n->Text() : QString();
    }
};

// Zero means "not found" for each lookup, on each page, and none may fail on a tree that has only
// its fixed nodes.
TEST_F(NitLookupsTest, EmptyTreesFindNothing) {
    // Every lookup of every page's editor.
    std::vector<int> results{frm->parts.singleMux().FindCatNodeSingleMux("CAT")};
    for (NitPage page : {NitPage::Scrambler, NitPage::EncoderMux, NitPage::Qam4, NitPage::Dvbt, NitPage::SingleMux}) {
        const NitEditor& e = nit().editor(page);
        results.insert(results.end(),
                       {e.FindNetworkNameNode(1), e.FindLcnNode(1), e.FindNitNetworkNameNode(1),
                        e.FindOrigNetIdNode("1", 1), e.FindTsUserDescriptorNode("1", 1), e.FindTsDeliveryNode("1", 1),
                        e.FindTsServiceListNode("transport_stream_id:1", 1)});
    }
    // One CAT lookup plus seven lookups for each of five pages, 1 + 5 * 7 = 36. The number has to
    // be raised when a lookup or a page is added to the lists above.
    EXPECT_EQ(results.size(), 36u);
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], 0) << i;
}

// The trees are filled by hand and not by builds, so they can hold shapes that the stored values
// would not give: a name without a colon, a stream outside the loop, extra roots. First come
// yes-or-no cases, then checks that a hit is the right node, then the routines made for single
// pages.
TEST_F(NitLookupsTest, EdgeCasesOverOneTree) {
    NitEditors& e = nit();
    const NitEditor& qam = e.editor(NitPage::Qam4);
    const NitEditor& encoder = e.editor(NitPage::EncoderMux);
    const NitEditor& dvbt = e.editor(NitPage::Dvbt);
    // The same stream 5 under "CH1" and "CH2" of the QAM output tree.
    TTreeView* q = e.TreeView12;
    // Both channels get the same stream, so a search that ignores the channel would stop in "CH1".
    // Channel 2 has a QPSK node in front of its QAM node, and the delivery lookup has to give the
    // first of the two. The name goes below the section, beside the loop, and lacks its colon on
    // purpose.
    for (int ch : {0, 1}) {
        TTreeNode* loop = add(q, rootAt(q, ch), {"section:0", "transport_stream_loop"});
        TTreeNode* ts = add(q, loop, {"transport_stream_id:5"});
        add(q, ts, {"original_network_id:0001"});
        add(q, ts, {ch == 1 ? "QPSK_descriptor" : "QAM_descriptor"});
        add(q, ts, {"QAM_descriptor"});
        add(q, ts, {"service_list"});
        add(q, ts, {"user_descriptor"});
        add(q, loop->Parent(), {"network_descriptor", "network_name"});
    }
    // An id under a node that is not the loop does not count.
    add(q, rootAt(q, 2), {"section:0", "not_a_loop", "transport_stream_id:7"});
    // The encoder multiplexer tree's branch checks.
    TTreeView* g = e.TreeView10;
    TTreeNode* ts3 = add(g, rootAt(g, 0), {"section:0", "transport_stream_loop", "transport_stream_id:3"});
    add(g, ts3, {"QAM_descriptor"});
    add(g, ts3->Parent()->Parent(), {"network_descriptor", "network_name:abc"});
    // Two more roots next to "NIT": "nit" must not count as a NIT branch, while "NIT*" must, since
    // the check is case-sensitive and looks at the beginning of the text. Each root holds a
    // different stream, so a hit tells which branch was accepted.
    TTreeNode* lower = g->Items.Add(nullptr, "nit");
    add(g, lower, {"section:0", "transport_stream_loop", "transport_stream_id:4", "QAM_descriptor"});
    TTreeNode* starred = g->Items.Add(nullptr, "NIT*");
    add(g, starred, {"section:0", "transport_stream_loop", "transport_stream_id:6", "service_list"});
    // DVB-T: the logical channel node only by its whole text, at any depth.
    TTreeView* t = e.tv2;
    // The longer text comes first, so a search by beginning would stop at it. The real node sits
    // five levels down, below four nodes with meaningless texts, to show that depth does not
    // matter.
    add(t, rootAt(t, 0), {"logical_channel_descriptor2"});
    add(t, rootAt(t, 0), {"x", "y", "z", "w", "logical_channel_descriptor"});

    // Hits are folded to 1, because the exact index would change with every node added above;
    // misses are left as the plain 0. The result is then compared as text with the last column.
    struct Case {
        const char* what;
        int result;
        QString expected; // parent/node of the index found, "" for 0
    } cases[] = {
        {"found in channel 2", qam.FindOrigNetIdNode("5", 2) ? 1 : 0, "1"},
        {"not in channel 3 (not in a loop)", qam.FindOrigNetIdNode("7", 3), "0"},
        {"not in channel 4", qam.FindOrigNetIdNode("5", 4), "0"},
        {"delivery of channel 2 is its QPSK", QString::number(qam.FindTsDeliveryNode("5", 2)) == "0" ? 0 : 1, "1"},
        {"ids are texts", qam.FindOrigNetIdNode("05", 1), "0"},
        {"loose name without colon", qam.FindNetworkNameNode(2) ? 1 : 0, "1"},
        {"strict name needs the colon", qam.FindNitNetworkNameNode(2), "0"},
        {"strict name of the NIT branch", encoder.FindNitNetworkNameNode() ? 1 : 0, "1"},
        {"lowercase branch fails the NIT test", encoder.FindTsDeliveryNode("4"), "0"},
        {"a branch beginning NIT passes", encoder.FindTsServiceListNode("transport_stream_id:6") ? 1 : 0, "1"},
        {"lcn by whole text at any depth", dvbt.FindLcnNode() ? 1 : 0, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::number(c.result), c.expected) << c.what;

    // The nodes found are the right ones.
    EXPECT_EQ(at(q, qam.FindTsDeliveryNode("5", 2)), "transport_stream_id:5/QPSK_descriptor");
    // Four steps up from a delivery node pass the stream, the loop and the section and end at the
    // channel, which is the only place where the two copies of stream 5 differ for certain.
    EXPECT_EQ(q->Items.Item(qam.FindTsDeliveryNode("5", 2))->Parent()->Parent()->Parent()->Parent()->Text(), "CH2");
    EXPECT_EQ(at(q, qam.FindTsDeliveryNode("5", 1)), "transport_stream_id:5/QAM_descriptor");
    EXPECT_EQ(at(q, qam.FindOrigNetIdNode("5", 2)), "transport_stream_id:5/original_network_id:0001");
    EXPECT_EQ(q->Items.Item(qam.FindTsServiceListNode("transport_stream_id:5", 2))->Parent()->Parent()->Parent()
                  ->Parent()->Text(),
              "CH2");
    EXPECT_EQ(at(q, qam.FindTsUserDescriptorNode("5", 1)), "transport_stream_id:5/user_descriptor");
    EXPECT_EQ(at(g, encoder.FindTsDeliveryNode("3")), "transport_stream_id:3/QAM_descriptor");
    EXPECT_EQ(at(t, dvbt.FindLcnNode()), "w/logical_channel_descriptor");
    EXPECT_EQ(qam.FindTsDeliveryNode("5", 3), 0);

    // The routines by page: channels by s (1..4) or by index t (0..3).
    EXPECT_EQ(e.TsNodeExistsQam4("5", 2), 100);
    EXPECT_EQ(e.TsNodeExistsQam4("5", 3), 0);
    EXPECT_EQ(e.TsNodeExistsQam4("7", 3), 0); // not below the loop
    EXPECT_EQ(e.TsNodeExistsQam4("05", 1), 0);
    EXPECT_EQ(at(q, e.FindTsDeliveryNodeQam4("5", 1)), "transport_stream_id:5/QPSK_descriptor");
    EXPECT_EQ(e.FindTsDeliveryNodeQam4("5", 2), 0);
    EXPECT_EQ(e.TsNodeExistsEncoderMux("3"), 100);
    EXPECT_EQ(e.TsNodeExistsEncoderMux("9"), 0);
    EXPECT_EQ(e.FindLcnNodeDvbt(), dvbt.FindLcnNode());
    EXPECT_EQ(e.FindTsUserDescriptorNodeDvbtGrid("5"), e.FindTsUserDescriptorNodeDvbt("5"));
}

// In the multiplexers' trees "NIT" is one branch among others, so a lookup has to stay inside it,
// and the CAT lookup inside "CAT". The input tree repeats the branch for each channel, and there
// the channel number decides which one is searched.
TEST_F(NitLookupsTest, BranchTreesOfTheMultiplexers) {
    NitEditors& e = nit();
    const NitEditor& single = e.editor(NitPage::SingleMux);
    TTreeView* out = frm->parts.singleMux().TreeView6;
    TTreeNode* nitNode = nodeText(out, "NIT", 1);
    TTreeNode* ts = add(out, nitNode, {"section:0", "transport_stream_loop", "transport_stream_id:2"});
    add(out, ts, {"original_network_id:00FF"});
    add(out, ts, {"COFDM_descriptor"});
    add(out, nitNode->Item(0), {"network_descriptor", "network_name:x"});
    add(out, nodeText(out, "CAT", 1), {"1-1-0B00"});
    EXPECT_EQ(at(out, single.FindOrigNetIdNode("2")), "transport_stream_id:2/original_network_id:00FF");
    EXPECT_EQ(at(out, single.FindTsDeliveryNode("2")), "transport_stream_id:2/COFDM_descriptor");
    EXPECT_EQ(at(out, single.FindNitNetworkNameNode()), "network_descriptor/network_name:x");
    EXPECT_EQ(at(out, frm->parts.singleMux().FindCatNodeSingleMux("1-1-0B00")), "CAT/1-1-0B00");
    EXPECT_EQ(e.TsNodeExistsSingleMux("2"), 100);

    // The input tree: a stream below input 2's "NIT" only.
    TTreeView* in = frm->parts.singleMux().TreeView5;
    // Each channel has a node called "NIT", so the parent's text must be compared too. The search
    // by text and level would stop at channel 1.
    TTreeNode* ch2Nit = nullptr;
    for (TTreeNode* n : in->Items)
        if (n->Text() == "NIT" && n->Parent() && n->Parent()->Text() == "CH2")
            ch2Nit = n;
    ASSERT_NE(ch2Nit, nullptr);
    add(in, ch2Nit, {"section:0", "transport_stream_loop", "transport_stream_id:9"});
    // The stream is found under channel 2 alone. Asking for channel 3 or the output tree gives 0,
    // which shows that the three searches do not run into each other's branches.
    EXPECT_EQ(e.TsNodeExistsSingleMuxInput(2, "9"), 100);
    EXPECT_EQ(e.TsNodeExistsSingleMuxInput(3, "9"), 0);
    EXPECT_EQ(e.TsNodeExistsSingleMux("9"), 0);
}

// ----- Channel input trees ------------------------------------------------------------------

TEST_F(NitTreesTest, SingleMuxChannelInputs) {
    // Channel 3 lists stream 7 only in its service-list values; channel 2
    // has cable and satellite streams and service lists.
    QStringList ids(8), nets(8), lists(8), netIds(8), names(8), qam(8), qamNet(8), qpsk(8), qpskNet(8);
    // The lists have eight entries, one for each input channel, and count from 0: entry 1 is
    // channel 2 and entry 2 is channel 3. Entries that are not set stay empty and become empty
    // sections.
    netIds[1] = "0002";
    netIds[2] = "0003";
    names[1] = kPrivate + kName;
    ids[1] = "1,";
    nets[1] = "00A1,";
    lists[1] = "65.3.00-0A-02-.,";
    qam[1] = "1,";
    qamNet[1] = "0001,";
    qpsk[1] = "2,";
    qpskNet[1] = "0002,";
    ids[2] = "7,";
    nets[2] = "0007,";
    lists[2] = "65.3.00-0B-01-.,";
    put({{"in_net_id", secs(netIds)},
         {"in_net_name", secs(names)},
         {"in_qam_ts_id", secs(qam)},
         {"in_qam_net_id", secs(qamNet)},
         {"in_qpsk_ts_id", secs(qpsk)},
         {"in_qpsk_net_id", secs(qpskNet)},
         {"in_service_list_ts_id", secs(ids)},
         {"in_service_list_net_id", secs(nets)},
         {"in_service_list", secs(lists)},
         // Private descriptors are not shown below the input streams.
         {"in_private_des_ts_id", secs({"", "2,"})},
         {"in_private_des", secs({"", "1.0.|,"})}});
    TTreeView* tree = frm->parts.singleMux().TreeView5;
    // Taken before the first build, this is the bare tree with its fixed nodes. It serves twice:
    // for counting the lines added and as the state that clearing must bring back.
    const QStringList before = dump(tree);
    nit().editor(NitPage::SingleMux).BuildInputNitTree(3);
    TTreeNode* ch3 = nodeText(tree, "CH3", 1)->Item(3);
    // A stream known from its service list alone still gets a node, with the network id from the
    // same slot. The bytes 00-0B are service 11 and type 01 is "Digital-TV".
    EXPECT_EQ(below(ch3), QStringList({"NIT", "  section:0", "    network_id:0003", "    network_descriptor",
                                       "    transport_stream_loop", "      transport_stream_id:7",
                                       "        original_network_id:0007", "        service_list",
                                       "          service_id:11->Digital-TV"}));
    nit().editor(NitPage::SingleMux).BuildInputNitTree(2);
    // The private descriptor stored for stream 2 does not appear, though the one among the network
    // descriptors does. The name is stored after that one and still shown before it.
    EXPECT_EQ(below(nodeText(tree, "CH2", 1)->Item(3)),
              QStringList({"NIT", "  section:0", "    network_id:0002", "    network_descriptor",
                           "      network_name:default", "      user_descriptor:0XFE", "    transport_stream_loop",
                           "      transport_stream_id:1", "        original_network_id:0001", "        QAM_descriptor",
                           "        service_list", "          service_id:10->Digital-audio",
                           "      transport_stream_id:2", "        original_network_id:0002",
                           "        QPSK_descriptor"}));
    // Other channels untouched; a second build shows the channel once.
    nit().editor(NitPage::SingleMux).BuildInputNitTree(3);
    // There are eight channels, so 9 must be ignored.
    nit().editor(NitPage::SingleMux).BuildInputNitTree(9);
    QStringList after = dump(tree);
    // Channel 3 adds 8 lines below its "NIT" and channel 2 adds 14. As channel 3 was built twice,
    // an old branch that stayed would give 8 more.
    EXPECT_EQ(after.size(), before.size() + 8 + 14);
    EXPECT_EQ(nodeText(tree, "CH1", 1)->Item(3)->Count(), 0);

    // Leaving a single-channel multiplexer empties both trees' entries.
    TTreeView* out = frm->parts.singleMux().TreeView6;
    add(out, nodeText(out, "PMT", 1), {"prog", "video"});
    // Clearing works on both trees: the input tree returns to its first dump, and the output tree
    // loses the program and stream below "PMT" but keeps its five fixed branches.
    frm->parts.singleMux().ClearMuxTreeNodes();
    EXPECT_EQ(dump(tree), before);
    EXPECT_EQ(dump(out), QStringList({"Output Information", "  CAT", "  PMT", "  SDT", "  NIT", "  PIDs"}));
}

// Here the trees are built by selecting the device in the main tree and not by a direct call. One
// selection has to fill both input channels of the scrambler.
TEST_F(NitTreesTest, ScramblerSelectionBuildsBothInputChannels) {
    writeTree({"F1", "	Stand Alone Scrambler(Mux)", "		Scr", "	QAM Modulator", "		Q"});
    open();
    clickNode("Scr");
    // The selection wrote the device's empty lists; give both channels a NIT.
    set("Scr", "in_net_id", secs({"0001", "0002"}));
    // The values changed after "Scr" was selected, and its trees still show the old ones.
    // Selecting another device and coming back makes the selection happen again, so the new values
    // are read.
    clickNode("Q");
    clickNode("Scr");
    TTreeView* tree = frm->parts.mux().TreeView8;
    EXPECT_EQ(below(nodeText(tree, "CH1", 1)->Item(2)).mid(0, 3), QStringList({"NIT", "  section:0", "    network_id:0001"}));
    EXPECT_EQ(below(nodeText(tree, "CH2", 1)->Item(2)).mid(0, 3), QStringList({"NIT", "  section:0", "    network_id:0002"}));
}

// ----- Copies to the output ---------------------------------------------------------------

class NitCopyTest : public NitTreesTest {
protected:
    // Keys replaced by all the copies tested here, each taken from its "in_" counterpart. The list
    // of logical channels, net_lcn_des, is left out because the copies keep the output's own.
    const QStringList copied = {"net_id", "net_name", "net_private_des", "qam_ts_id", "qam_ts_private_des",
                                "qam_net_id", "qam_rf", "qam_symbol_rate", "qam_parameter", "qam_FEC_outer",
                                "qam_FEC_inner", "qpsk_ts_id", "qpsk_ts_private_des", "qpsk_net_id", "qpsk_rf",
                                "qpsk_symbol_rate", "qpsk_parameter", "qpsk_oribital_position",
                                "qpsk_west_east_flag", "qpsk_FEC_inner", "qpsk_modulation", "service_list_ts_id",
                                "service_list_net_id", "service_list", "private_des_ts_id", "private_des_net_id",
                                "private_des"};
    // The terrestrial keys are kept apart because the copies differ: copying one QAM channel or
    // the DVB-T input takes them along, while the scrambler's copy to the whole output leaves them
    // as they were.
    const QStringList terrestrial = {"cofdm_ts_id",   "cofdm_net_id",    "cofdm_rf",   "cofdm_width",
                                     "cofdm_constellation", "cofdm_hierarchy", "cofdm_rate", "cofdm_interval",
                                     "cofdm_mode",    "cofdm_other"};
    // Input channel c of every input value marked with its key, c and a
    // stream; the output holds "old" values.
    void storeInput(int channels) {
        // Every value carries its key and channel, as in "qam_rf-in2,", so a copy that mixes up
        // two keys or takes the wrong channel shows in the comparison. A key missing from the
        // lists would not be noticed here.
        for (const QString& key : copied + terrestrial) {
            QStringList parts;
            for (int c = 1; c <= channels; ++c)
                parts << inputSlot(key, c);
            set("Dev", "in_" + key, secs(parts));
        }
        QStringList nets;
        for (int c = 1; c <= channels; ++c)
            nets << QString("000%1").arg(c);
        // These two replace the marked texts written just before, because the trees need a plain
        // id and a well-formed name. The pattern puts c behind three zeros, so four digits come
        // out for channels 1 to 9.
        put({{"in_net_id", secs(nets)}, {"in_net_name", secs(QStringList(channels, kName))}});
        for (const QString& key : copied + terrestrial)
            set("Dev", key, secs(oldSections(key)));
        // Sections 1 and 3 of the output's net_id are empty and 2 and 4 are taken. That decides
        // which copies ask first: a copy to section 1 or 3 goes straight through, and one to
        // section 2 has to be confirmed.
        put({{"net_id", secs({"", "0B02", "", "0B04"})}, {"net_lcn_des", secs({"1,1,1,|", "2,1,2,|", "", ""})}});
    }
    // The output's sections before a copy.
    static QStringList oldSections(const QString& key) {
        // Values that a tree decodes must stay readable, or a rebuild after the copy would throw:
        // a service list of length 0, an empty private slot, a private descriptor in the name
        // list. The rest can be any text that names its section, such as "old3,".
        if (key == "service_list")
            return {"65.0.,", "65.0.,", "65.0.,", "65.0.,"};
        if (key == "private_des")
            return {",", ",", ",", ","};
        if (key == "net_name")
            return {kPrivate, kPrivate, kPrivate, kPrivate};
        return {"old1,", "old2,", "old3,", "old4,"};
    }
    // Slot 1 of channel c's section of an input value: a marked text, a
    // well-formed descriptor where the trees decode one.
    static QString inputSlot(const QString& key, int c) {
        // The channel number goes into the low digit of a hex byte, so for channel 2 the service
        // list is "65.3.00-02-01-.,", service 2 of type 01. This works for one-digit channels
        // only; all callers stay within 8.
        if (key == "service_list")
            return QString("65.3.00-0%1-01-.,").arg(c);
        if (key == "private_des")
            return QString("254.1.0%1-.|,").arg(c);
        return QString("%1-in%2,").arg(key).arg(c);
    }
};

// The scrambler has one output, so the chosen input channel becomes section 1 and the other
// sections are emptied. The test starts the copy from the menu action and then checks the values,
// the keys that must not change, and the tree that the copy redraws.
TEST_F(NitCopyTest, ScramblerChannelBecomesTheWholeOutput) {
    storeInput(2);
    // The output tree holds an old branch.
    plat::TCheckTree* out = frm->parts.mux().RzCheckTree1;
    out->Items.AddChild(nodeText(out, "NIT", 1), "section:0");
    nodeText(out, "NIT", 1)->SetStateIndex(plat::csChecked);
    nit().editor(NitPage::Scrambler).BuildInputNitTree(2);
    TTreeView* in8 = frm->parts.mux().TreeView8;
    // The copy takes its channel from the node selected in the input tree. Nothing else tells it
    // that channel 2 is meant.
    in8->SetSelected(nodeText(in8, "CH2", 1)->Item(2));
    testsupport::ScriptedDialogs dialogs; // output section 1 is empty: no question
    frm->parts.mux().Savetooutput2->trigger();
    EXPECT_EQ(dialogs.count(), 0u);
    // The old texts of sections 2 to 4 must be gone as well, so the whole value is compared and
    // not just its first section.
    for (const QString& key : copied)
        EXPECT_EQ(value("Dev", key), key == "net_id"     ? QString("0002") + kFourEmpty
                                     : key == "net_name" ? kName + kFourEmpty
                                                         : inputSlot(key, 2) + kFourEmpty)
            << key.toStdString();
    // The logical channels and terrestrial streams are no part of the copy.
    EXPECT_EQ(value("Dev", "net_lcn_des"), secs({"1,1,1,|", "2,1,2,|", "", ""}));
    for (const QString& key : terrestrial)
        EXPECT_EQ(value("Dev", key), secs(oldSections(key))) << key.toStdString();
    // The first three lines are the root, "CAT" and "PMT". The dump with states shows that "NIT"
    // keeps the box it had, state 2, and that the new nodes below it have state 0.
    EXPECT_EQ(dump(out, true).mid(3, 6),
              QStringList({"  NIT [2]", "    section:0 [0]", "      network_id:0002 [0]",
                           "      network_descriptor [0]", "        network_name:default [0]",
                           "      transport_stream_loop [0]"}));
    // The old terrestrial stream "old1" is still stored but is not in this list, and neither are
    // the logical channels, so the tree drawn by the copy shows only what was copied. The marked
    // texts also show that stream ids are handled as texts and need not be numbers.
    EXPECT_EQ(dump(out).mid(3),
              QStringList({"  NIT",
                           "    section:0",
                           "      network_id:0002",
                           "      network_descriptor",
                           "        network_name:default",
                           "      transport_stream_loop",
                           "        transport_stream_id:qam_ts_id-in2",
                           "          original_network_id:qam_net_id-in2",
                           "          QAM_descriptor",
                           "        transport_stream_id:qpsk_ts_id-in2",
                           "          original_network_id:qpsk_net_id-in2",
                           "          QPSK_descriptor",
                           "        transport_stream_id:service_list_ts_id-in2",
                           "          original_network_id:service_list_net_id-in2",
                           "          service_list",
                           "            service_id:2->Digital-TV",
                           // The copy shows a stream's private descriptors
                           // directly below it.
                           "        transport_stream_id:private_des_ts_id-in2",
                           "          original_network_id:private_des_net_id-in2",
                           "          user_descriptor:0XFE"}));
}

// An output that already has a NIT is overwritten only after a yes. What counts is section 1 of
// net_id, which is filled here while the other sections are empty.
TEST_F(NitCopyTest, QuestionWhenTheOutputHasANit) {
    storeInput(2);
    set("Dev", "net_id", secs({"0B01", "", "", ""}));
    TTreeView* in8 = frm->parts.mux().TreeView8;
    nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
    in8->SetSelected(nodeText(in8, "CH1", 1)->Item(2));
    const QByteArray before = settingsBytes();
    {
        testsupport::ScriptedDialogs dialogs;
        dialogs.answer(plat::MsgResult::No);
        // Called directly and not through the menu action; the selected input node is the same as
        // for the action.
        nit().Savetooutput2Click();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, "Output nit already exist,Continue(Y/N)?");
        EXPECT_EQ(dialogs.last().buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Information);
    }
    // After a no the whole file must be unchanged, not only net_id.
    EXPECT_EQ(settingsBytes(), before);
    {
        testsupport::ScriptedDialogs dialogs;
        dialogs.answer(plat::MsgResult::Yes);
        // A new dialog script is used for each answer, so the count and the last text belong to
        // this one question. After the yes the output holds 0001, which is why the next copy has
        // to ask again.
        nit().Savetooutput2Click();
    }
    EXPECT_EQ(value("Dev", "net_id"), QString("0001") + kFourEmpty);
    // Chinese window, Chinese question.
    frm->text.LanguageFlag = 1;
    testsupport::ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::No);
    // The answer is no once more, so the only trace of this call is the question itself, with text
    // and caption in Chinese. The stored id stays what the yes above made it.
    nit().CopyWholeOutput(2, frm->parts.mux().RzCheckTree1, 20, true);
    EXPECT_EQ(dialogs.last().text, "输出NIT表已经存在，是否继续(Y/N)?");
    EXPECT_EQ(dialogs.last().caption, "提示");
    EXPECT_EQ(value("Dev", "net_id"), QString("0001") + kFourEmpty);
}

// The last of the eight input channels is copied, the far end of the range. With "nitsw" set to 1
// the output branch is titled "NIT*", and the redraw after the copy has to find and fill that node
// although its text is not plain "NIT".
TEST_F(NitCopyTest, SingleMuxCopyMarksTheSentNit) {
    storeInput(8);
    set("Dev", "nitsw", "1");
    nit().editor(NitPage::SingleMux).BuildInputNitTree(8);
    TTreeView* in5 = frm->parts.singleMux().TreeView5;
    in5->SetSelected(nodeText(in5, "CH8", 1)->Item(3));
    frm->parts.singleMux().Savetooutput1->trigger();
    EXPECT_EQ(value("Dev", "qam_rf"), QString("qam_rf-in8,") + kFourEmpty);
    TTreeView* out = frm->parts.singleMux().TreeView6;
    EXPECT_EQ(below(nodeText(out, "NIT*", 1)).mid(0, 3), QStringList({"NIT*", "  section:0", "    network_id:0008"}));

    // A channel whose input is empty everywhere empties the output.
    set("Dev", "in_net_id", secs(QStringList(8)));
    for (const QString& key : copied)
        set("Dev", "in_" + key, secs(QStringList(8)));
    testsupport::ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::Yes);
    nit().CopyWholeOutput(3, frm->parts.singleMux().TreeView6, 40, false);
    for (const QString& key : copied)
        EXPECT_EQ(value("Dev", key), kFourEmpty) << key.toStdString();
    EXPECT_EQ(nodeText(out, "NIT*", 1)->Count(), 0);
}

// The QAM page has four outputs, so a copy goes from input channel n to output section n and must
// leave the other three alone. The test goes through an empty section, a refused copy, a call with
// nothing selected and an accepted one. One dialog script serves for all, so its count adds up
// over the steps.
TEST_F(NitCopyTest, QamChannelCopyReplacesItsSectionOnly) {
    storeInput(4);
    nit().editor(NitPage::Qam4).BuildInputNitTree(3);
    TTreeView* in11 = nit().TreeView11;
    in11->SetSelected(rootAt(in11, 2));
    testsupport::ScriptedDialogs dialogs; // section 3 of the output is empty
    nit().MenuItem25->trigger();
    EXPECT_EQ(dialogs.count(), 0u);
    for (const QString& key : copied + terrestrial) {
        // The id and the name were not stored as marked texts, so the general comparison does not
        // fit them; net_id is checked separately below, and the name through the tree.
        if (key == "net_id" || key == "net_name")
            continue;
        QStringList expected = oldSections(key);
        // Index 2 is section 3. The other entries keep their old texts, which is what sets this
        // copy apart from the one to the whole output.
        expected[2] = inputSlot(key, 3);
        EXPECT_EQ(value("Dev", key), secs(expected)) << key.toStdString();
    }
    EXPECT_EQ(value("Dev", "net_id"), secs({"", "0B02", "0003", "0B04"}));
    EXPECT_EQ(value("Dev", "net_lcn_des"), secs({"1,1,1,|", "2,1,2,|", "", ""}));
    EXPECT_EQ(below(rootAt(nit().TreeView12, 2)).mid(0, 5),
              QStringList({"CH3", "  section:0", "    network_id:0003", "    network_descriptor",
                           "      network_name:default"}));

    // Channel 2 exists in the output: No keeps the values and rebuilds.
    in11->SetSelected(rootAt(in11, 1));
    EXPECT_EQ(rootAt(in11, 1)->Count(), 0); // never built: not offered
    nit().editor(NitPage::Qam4).BuildInputNitTree(2);
    const QByteArray before = settingsBytes();
    // Section 2 already has the id 0B02, so the question is asked. A no keeps the file as it is,
    // yet the output branch is still rebuilt, and from the old values, which the id in the tree
    // shows.
    dialogs.answer(plat::MsgResult::No);
    nit().MenuItem25Click();
    EXPECT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(below(rootAt(nit().TreeView12, 1)).mid(0, 3), QStringList({"CH2", "  section:0", "    network_id:0B02"}));

    // Nothing selected: nothing asked, written or built.
    in11->SetSelected(nullptr);
    nit().MenuItem25Click();
    EXPECT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(settingsBytes(), before);

    // Yes on channel 2: its section is the input's, its logical channel
    // list stays and the rebuilt tree still shows it.
    in11->SetSelected(rootAt(in11, 1));
    dialogs.answer(plat::MsgResult::Yes);
    nit().MenuItem25->trigger();
    EXPECT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(value("Dev", "net_id"), secs({"", "0002", "0003", "0B04"}));
    EXPECT_EQ(value("Dev", "net_lcn_des"), secs({"1,1,1,|", "2,1,2,|", "", ""}));
    // The logical channel entry "2,1,2,|" belongs to the output and not to the input. It outlives
    // the copy and is shown again, as service 2, behind the copied name.
    EXPECT_EQ(below(rootAt(nit().TreeView12, 1)).mid(0, 7),
              QStringList({"CH2", "  section:0", "    network_id:0002", "    network_descriptor",
                           "      network_name:default", "      logical_channel_descriptor",
                           "        service_id:2"}));
}

// The DVB-T page has one section, and only section 1 may change. Both answers are scripted ahead:
// the no leaves the file alone but still redraws the output tree from the stored values, and the
// yes replaces section 1 and redraws again.
TEST_F(NitCopyTest, DvbtNoStillRebuildsTheOutput) {
    storeInput(1);
    set("Dev", "net_id", secs({"0B01", "", "", ""}));
    set("Dev", "qam_ts_id", secs({"3,", "", "", ""}));
    set("Dev", "qam_net_id", secs({"0001,", "", "", ""}));
    const QByteArray before = settingsBytes();
    testsupport::ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::No).answer(plat::MsgResult::Yes);
    nit().T_save_nit->trigger();
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(below(rootAt(nit().tv2, 0)->Item(0)).mid(0, 2), QStringList({"Section", "  network_id:0B01"}));
    nit().T_save_nitClick();
    // The terrestrial keys are part of this copy. Their sections 2 to 4 keep the old texts,
    // although this page never shows them.
    EXPECT_EQ(value("Dev", "cofdm_rf"), secs({"cofdm_rf-in1,", "old2,", "old3,", "old4,"}));
    // The operator's logical channels stay, and the rebuilt tree shows them.
    EXPECT_EQ(value("Dev", "net_lcn_des"), secs({"1,1,1,|", "2,1,2,|", "", ""}));
    EXPECT_EQ(below(rootAt(nit().tv2, 0)->Item(0)).mid(0, 6),
              QStringList({"Section", "  network_id:0001", "  network_descriptor", "    network_name:default",
                           "    logical_channel_descriptor", "      service_id:1"}));
}

// ----- Clearing and the page --------------------------------------------------------------

TEST_F(NitTreesTest, ClearQam4TreesKeepsTheChannels) {
    // Output and input are both filled, so that clearing one can be seen to leave the other. The
    // argument chooses the tree: 1 clears the output tree and 0 the input tree.
    storeRichSection(1);
    storeRichSection(1, "in_");
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    nit().editor(NitPage::Qam4).BuildInputNitTree(1);
    frm->parts.devPages().ClearQam4NitTree(1);
    EXPECT_EQ(dump(nit().TreeView12), QStringList({"CH1", "CH2", "CH3", "CH4"}));
    EXPECT_EQ(rootAt(nit().TreeView11, 0)->Count(), 1);
    frm->parts.devPages().ClearQam4NitTree(0);
    // The second call meets a tree that is already empty and must leave the four channel roots in
    // place.
    frm->parts.devPages().ClearQam4NitTree(0);
    EXPECT_EQ(dump(nit().TreeView11), QStringList({"CH1", "CH2", "CH3", "CH4"}));
}

// Shows the real window, because visibility, tab texts, item rectangles and popup menus depend on
// widgets that are laid out and on the right pages being in front. Output channel 1 and input
// channel 2 are filled, so the two trees cannot be mistaken for each other.
TEST_F(NitTreesTest, QamPageShowsBothTrees) {
    storeRichSection(1);
    storeRichSection(2, "in_");
    openShown();
    select("Dev");
    frm->frame.ShowDevicePages(DeviceKind::Qam4Modulator);
    frm->parts.devPages().qam4Page().PageControl17->SetActivePageIndex(1); // the "NIT" tab
    nit().editor(NitPage::Qam4).BuildNitTree(1);
    nit().editor(NitPage::Qam4).BuildInputNitTree(2);
    EXPECT_TRUE(nit().PageControl20->isVisible());
    nit().PageControl20->setCurrentIndex(1);
    EXPECT_TRUE(nit().TreeView12->isVisible());
    EXPECT_EQ(nit().PageControl20->tabText(0), "Input");
    EXPECT_EQ(nit().PageControl20->tabText(1), "Output");
    nit().TreeView12->FullExpand();
    EXPECT_TRUE(nit().TreeView12->visualItemRect(rootAt(nit().TreeView12, 0)->Item(0)).isValid());
    nit().PageControl20->setCurrentIndex(0);
    EXPECT_TRUE(nit().TreeView11->isVisible());
    EXPECT_EQ(rootAt(nit().TreeView11, 1)->Count(), 1);
    // A right click on the input tree offers "Save to output"; the output
    // tree's commands sit on the page control and show none yet.
    auto rightClick = [](QWidget* w) {
        // The event goes to the viewport because that is the widget of a Qt item view which
        // receives the mouse. It needs both the local and the global position, and sendEvent
        // handles it before returning, so the menu's state can be checked right after the call.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 10), w->mapToGlobal(QPoint(20, 10)));
        QCoreApplication::sendEvent(w, &e);
    };
    rightClick(nit().TreeView11->viewport());
    EXPECT_TRUE(nit().MenuItem25->isVisible());
    EXPECT_TRUE(nit().PopupMenu10->isVisible());
    EXPECT_TRUE(nit().MenuItem25->isVisible());
    // The menu is closed before the other tab is tried, so that what is checked next comes from
    // the second click alone.
    nit().PopupMenu10->hide();
    nit().PageControl20->setCurrentIndex(1);
    rightClick(nit().TreeView12->viewport());
    // The ten commands exist but none has been switched on, as no node of the output tree has been
    // selected yet. The menu therefore does not open.
    EXPECT_EQ(nit().PopupMenu9->actions().size(), 10);
    EXPECT_FALSE(nit().q4Section->isVisible());
    EXPECT_FALSE(nit().PopupMenu9->isVisible());
    nit().PageControl20->setCurrentIndex(0);
    // A cable delivery node fills the grid beside the output tree.
    nit().PageControl20->setCurrentIndex(1);
    // Selecting a node is what fills the grid. The output tab has to be in front for the grid
    // beside it to be visible, hence the change of page just before.
    nit().TreeView12->SetSelected(
        pathNode(nit().TreeView12, {"CH1", "section:0", "transport_stream_loop", "transport_stream_id:5", "QAM_descriptor"}));
    EXPECT_TRUE(nit().cxVerticalGrid7->isVisible());
    // One category row, "DVB-C", and the five values of a cable delivery entry.
    EXPECT_EQ(nit().cxVerticalGrid7->Rows().size(), 6u);
    EXPECT_EQ(nit().cxVerticalGrid7->Rows().front()->Caption(), "DVB-C");
    // Saves a picture only when the environment variable names a file, and otherwise does nothing,
    // so a normal run leaves no file behind.
    if (!qEnvironmentVariableIsEmpty("HUBDESK_SCREENSHOT")) {
        frm->window.grab().save(qEnvironmentVariable("HUBDESK_SCREENSHOT"));
    }
}

} // namespace

// ----- Property grids -------------------------------------------------------------------------


TEST_F(NitTreesTest, QamGridShowsEachNodeKind) {
    // Goes through the kinds of node in the QAM output tree and checks three things that follow
    // from selecting one: the grid's rows, the commands offered, and the descriptor text
    // remembered for a later edit. Section 3 is used so that a display which always read section 1
    // would come out empty.
    storeRichSection(3);
    // The modulator QAM512 is on purpose not among the values the grid offers: it must be shown as
    // stored and not replaced by one from the list.
    put({{"qam_rf", in(3, "474,")},
         {"qam_FEC_outer", in(3, "RS(204/188),")},
         {"qam_parameter", in(3, "QAM512,")},
         {"qam_symbol_rate", in(3, "6.875,")},
         {"qam_FEC_inner", in(3, "3/4,")}});
    nit().editor(NitPage::Qam4).BuildNitTree(3);
    TTreeView* tree = nit().TreeView12;
    // A stream whose id is in no delivery list.
    add(tree, pathNode(tree, {"CH3", "section:0", "transport_stream_loop"}), {"transport_stream_id:99", "QAM_descriptor"});
    const QString fec = " [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]";
    // The menu depends on what the node already has. Stream 5 has a service list and a private
    // descriptor, so it offers only deleting, whereas stream 7 has neither and offers both. A
    // channel offers a new section only while it has none. Descriptor texts have two forms, commas
    // at network level as in "254,1,00.," and dots below a stream as in "254.1.00-.".
    struct Case {
        QStringList path;
        QStringList rows;
        QStringList menu;
        QString descriptor; // CurrentDescriptorText afterwards, "-" unchanged
    } cases[] = {
        {{"CH3"}, {}, {}, "-"},
        {{"CH4"}, {}, {"q4Section"}, "-"},
        {{"CH3", "section:0"}, {}, {"q4delete"}, "-"},
        {{"CH3", "section:0", "network_id:0002"}, {"network_id", "  network_id=0002"}, {}, "-"},
        {{"CH3", "section:0", "network_descriptor"}, {}, {"q4privatedescriptor"}, "-"},
        {{"CH3", "section:0", "transport_stream_loop"}, {}, {"q4ts"}, "-"},
        {{"CH3", "section:0", "network_descriptor", "network_name:default"},
         {"network_descriptor", "  network_name=default"},
         {"q4delete"},
         "-"},
        {{"CH3", "section:0", "network_descriptor", "logical_channel_descriptor", "service_id:7"},
         {"logical_channel_descriptor", "  service_id=7", "  visible_service_flag=0 [0|1]",
          "  logical_channel_number=3"},
         {"q4delete"},
         "-"},
        {{"CH3", "section:0", "network_descriptor", "user_descriptor:0XFE"},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=1", "  3:Bytes(HEX)=00"},
         {"q4delete"},
         "254,1,00.,"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5"},
         {"transport_descriptor", "  transport_stream_id=5"},
         {"q4delete"},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:7"},
         {"transport_descriptor", "  transport_stream_id=7"},
         {"q4privatedescriptor", "q4Serivicelist", "q4delete"},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5", "original_network_id:0001"},
         {"transport_descriptor", "  original_network_id=0001"},
         {},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5", "QAM_descriptor"},
         {"DVB-C", "  1.Frequency(MHz)=474", "  2.FEC_outer=RS(204/188) [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator=QAM512 [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=6.875",
          "  5.FEC_inner=3/4" + fec},
         {},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:99", "QAM_descriptor"},
         {"DVB-C", "  1.Frequency(MHz)=", "  2.FEC_outer= [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator= [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=",
          "  5.FEC_inner=" + fec},
         {},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:7", "COFDM_descriptor"},
         {"DVB-T", "  1.centre_frequency(10Hz)=", "  2.bandwidth= [8MHz|7MHz|6MHz]", "  3.constellation= [QPSK|QAM16|QAM64]",
          "  4.hierarchy_information= [non hierarchy|1|2|4]", "  5.code_rate= [1/2|2/3|3/4|5/6|7/8]",
          "  6.guard_interval= [1/32|1/16|1/8|1/4]", "  7.transmission_mode= [2k|8k]",
          "  8.other_frequency_flag= [1|0]"},
         {},
         "-"},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5", "service_list", "service_id:1->Digital-TV"},
         {"service_descriptor", "  service_id=1",
          "  service_type=Digital-TV [Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|"
          "PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]"},
         {"q4delete"},
         "65.3.00-01-01-."},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5", "user_descriptor", "tag:0XFE"},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=1", "  3:Bytes(HEX)=00"},
         {"q4delete"},
         "254.1.00-."},
        {{"CH3", "section:0", "transport_stream_loop", "transport_stream_id:5", "user_descriptor"},
         {},
         {"q4privatedescriptor", "q4delete"},
         "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        // A mark put in before each selection. If it is still there afterwards, this kind of node
        // does not touch the descriptor text; without it, a text left by the case before would
        // look like a result.
        nit().CurrentDescriptorText = "-";
        TTreeNode* n = pathNode(tree, c.path);
        ASSERT_NE(n, nullptr);
        // Selecting does all the work: the grid, the menu and the descriptor text are checked with
        // no further call.
        tree->SetSelected(n);
        EXPECT_EQ(gridRows(nit().cxVerticalGrid7), c.rows);
        EXPECT_EQ(visibleItems(nit().PopupMenu9), c.menu);
        EXPECT_EQ(nit().CurrentDescriptorText, c.descriptor);
    }
}

// The stored list is name, FE, name, FD, but the tree shows both names, the logical channels, then
// FE and FD. Neither a node's place in the tree nor a count that includes the names gives the
// right descriptor. FD is the second user descriptor, and only counting the user nodes leads to
// it.
TEST_F(NitTreesTest, GridNumbersNetworkUserDescriptorsByTheirOwnNodes) {
    // Two names (a parsed NIT may carry them), logical channels, then two
    // private descriptors: the second user node is descriptor 2.
    put({{"net_id", in(1, "0001")},
         {"net_name", in(1, kName + kPrivate + kName + "253,1,01.,|")},
         {"net_lcn_des", in(1, "1,1,1,|")},
         {"service_list_ts_id", in(1, "3,")},
         {"service_list", in(1, "65.6.00-01-03-00-02-10-.,")}});
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    TTreeView* tree = nit().tv2;
    tree->SetSelected(pathNode(tree, {"NIT", "Section", "network_descriptor", "user_descriptor:0XFD"}));
    EXPECT_EQ(gridRows(nit().cxVerticalGrid9),
              QStringList({"user_define", "  1:tag(HEX)=FD", "  2:Length=1", "  3:Bytes(HEX)=01"}));
    tree->SetSelected(pathNode(tree, {"NIT", "Section", "network_descriptor", "user_descriptor:0XFE"}));
    EXPECT_EQ(gridRows(nit().cxVerticalGrid9).value(1), "  1:tag(HEX)=FE");
    // "Teletext" is shown though the list spells it "teletext"; a type the
    // table does not name shows its code.
    tree->SetSelected(pathNode(tree, {"NIT", "Section", "transport_stream_loop", "transport_stream_id:3", "service_list",
                                      "service_id:1->Teletext"}));
    // The value comes from the node's text, here with a capital T, though the choices of the grid
    // spell the type with a small one. A type without a name, hex 10, is likewise shown by its
    // code.
    EXPECT_EQ(nit().cxVerticalGrid9->FindRow("service_type")->Value(), QString("Teletext"));
    tree->SetSelected(pathNode(tree, {"NIT", "Section", "transport_stream_loop", "transport_stream_id:3", "service_list",
                                      "service_id:2->Type-0X10"}));
    EXPECT_EQ(nit().cxVerticalGrid9->FindRow("service_type")->Value(), QString("Type-0X10"));
    // The remembered text is the whole service list of the stream and not just the selected
    // service, since an edit has to write back the bytes of the other services too.
    EXPECT_EQ(nit().CurrentDescriptorText, "65.6.00-01-03-00-02-10-.");

    // A service whose slot is gone: the display stops, nothing to edit on.
    put({{"service_list", in(1, ",")}});
    tree->SetSelected(pathNode(tree, {"NIT", "Section", "transport_stream_loop", "transport_stream_id:3", "service_list",
                                      "service_id:1->Teletext"}));
    EXPECT_TRUE(gridRows(nit().cxVerticalGrid9).isEmpty());
    EXPECT_EQ(nit().CurrentDescriptorText, "");
}

// Checks that commands follow the state of the page. A root without a section offers to add one.
// Once section 1 exists that command disappears, and on the encoder multiplexer the command g4send
// appears in its place.
TEST_F(NitTreesTest, TopNodeMenusOfEachPage) {
    TTreeView* dvbt = nit().tv2;
    dvbt->SetSelected(rootAt(dvbt, 0));
    EXPECT_EQ(visibleItems(nit().PopupMenu11), QStringList({"TSection", "Treadnit", "Tenabled"}));
    TTreeView* enc = nit().TreeView10;
    enc->SetSelected(rootAt(enc, 0));
    EXPECT_EQ(visibleItems(nit().PopupMenu8), QStringList({"g4Section", "N13"}));
    put({{"net_id", in(1, "0001")}});
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    // The root stays selected during the builds, so the selection does not change by itself. The
    // handlers are called directly to work out the menu again, by click on one page and by change
    // on the other.
    nit().tv2->OnClick();
    EXPECT_EQ(visibleItems(nit().PopupMenu11), QStringList({"Treadnit", "Tenabled"}));
    nit().TreeView10->OnChange(nit().TreeView10->Selected());
    EXPECT_EQ(visibleItems(nit().PopupMenu8), QStringList({"N13", "g4send"}));
    enc->SetSelected(rootAt(enc, 0)->Item(0));
    EXPECT_EQ(visibleItems(nit().PopupMenu8), QStringList({"g4delete"}));

    // Input pages: "Save to output" on a channel with a NIT only; their
    // rows cannot be edited.
    put({{"in_net_id", in(2, "0002")}});
    nit().editor(NitPage::Qam4).BuildInputNitTree(2);
    TTreeView* input = nit().TreeView11;
    input->SetSelected(rootAt(input, 0));
    EXPECT_FALSE(nit().MenuItem25->isVisible());
    // Channel 1 has no NIT and channel 2 has one, so the copy command comes and goes with the
    // selection. It belongs to the channel node only: it is hidden again on the network id below.
    input->SetSelected(rootAt(input, 1));
    EXPECT_TRUE(nit().MenuItem25->isVisible());
    input->SetSelected(rootAt(input, 1)->Item(0)->Item(0));
    EXPECT_EQ(gridRows(nit().cxVerticalGrid6), QStringList({"network_id", "  network_id=0002"}));
    EXPECT_TRUE(nit().cxVerticalGrid6->FindRow("network_id")->ReadOnly());
    EXPECT_FALSE(nit().MenuItem25->isVisible());
}

// Draws the rows from the remembered text alone, with no node selected. The flag gives the form of
// the text: true for the comma form of network descriptors, false for the dotted form used below
// streams. The tag is shown in hex, so 254 becomes FE and 5 becomes 05, and a length of 0 gives an
// empty row of bytes.
TEST_F(NitTreesTest, RefreshShowsTheStoredUserDescriptor) {
    struct Case {
        bool network;
        QString text;
        QStringList rows;
    } cases[] = {
        {false, "254.3.AB-CD-EF-.", {"user_define", "  1:tag(HEX)=FE", "  2:Length=3", "  3:Bytes(HEX)=AB-CD-EF"}},
        {false, "5.0..", {"user_define", "  1:tag(HEX)=05", "  2:Length=0", "  3:Bytes(HEX)="}},
        {true, "254,2,0A.0B.,", {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=0A-0B"}},
        {true, "x,1,00.,", {}},
        {false, "1.y.00-.", {}},
    };
    for (const Case& c : cases) {
        // An old row is put in first to show that the grid is cleared in every case. When the tag
        // or the length is no number, as with "x" and "y", the grid ends up empty and does not
        // keep the old row.
        nit().cxVerticalGrid7->AddCategory("old");
        nit().CurrentDescriptorText = c.text;
        if (c.network)
            nit().editor(NitPage::Qam4).ShowUserDescriptorRows(true);
        else
            nit().editor(NitPage::Qam4).ShowUserDescriptorRows(false);
        EXPECT_EQ(gridRows(nit().cxVerticalGrid7), c.rows) << c.text.toStdString();
    }
}

// ----- Grid editing -------------------------------------------------------------------------

class NitGridEditTest : public NitTreesTest {
protected:
    // Prepares section 3 with values for each grid, puts something into section 1 as well, and
    // brings the output tree of the QAM page to the front. Edits are then made in a visible grid,
    // through the same editors a user would open.
    void SetUp() override {
        NitTreesTest::SetUp();
        storeRichSection(3);
        put({{"qam_rf", in(3, "474,")},
             {"qam_FEC_outer", in(3, "RS(204/188),")},
             {"qam_parameter", in(3, "QAM64,")},
             {"qam_symbol_rate", in(3, "6.875,")},
             {"qam_FEC_inner", in(3, "3/4,")},
             {"cofdm_hierarchy", in(3, "non hierarchy,")}});
        // Other channels' values that no edit under "CH3" may touch.
        for (const char* key : {"net_id", "qam_ts_id", "qam_rf", "service_list_ts_id", "net_lcn_des"}) {
            // The rich values fill only section 3, so the text begins with an empty section 1, and
            // putting "ch1" in front fills that section. An edit that wrote to section 1 by
            // mistake would then change a value the tests compare.
            QString v = value("Dev", key);
            set("Dev", key, "ch1" + v.mid(0));
        }
        // The build comes after all the values are stored, or the nodes would not match what the
        // edits look up.
        nit().editor(NitPage::Qam4).BuildNitTree(3);
        frm->window.resize(1024, 768);
        frm->window.show();
        frm->frame.ShowDevicePages(DeviceKind::Qam4Modulator);
        frm->parts.devPages().qam4Page().PageControl17->SetActivePageIndex(1); // the "NIT" tab
        nit().PageControl20->setCurrentIndex(1);
    }
    plat::TVerticalGrid* grid() const { return nit().cxVerticalGrid7; }
    // Takes the path below channel 3's section, which is common to all these tests. A missing node
    // fails the test but leaves only this helper, so the calling test goes on with the selection
    // it had.
    void selectPath(const QStringList& path) {
        TTreeNode* n = pathNode(nit().TreeView12, QStringList{"CH3", "section:0"} + path);
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        nit().TreeView12->SetSelected(n);
    }
    // The user at the grid: F2, typing and Enter, or a pick from a list.
    GridUser user() const { return GridUser{grid()}; }
    // The helpers from here on are short names for the grid user, made anew for each call on the
    // output grid, so they keep no state between steps.
    plat::TGridRow* editorRow(const QString& caption) const { return user().editorRow(caption); }
    QWidget* openEditor(const QString& caption) { return user().openEditor(caption); }
    static void settle() { GridUser::settle(); }
    void type(const QString& caption, const QString& text) { user().type(caption, text); }
    void pick(const QString& caption, const QString& item) { user().pick(caption, item); }
    QString shown(const QString& caption) const { return user().shown(caption); }
    // Reads one section of a stored value, counted from 1. It comes from the store and not from
    // the grid, so it shows what an edit really wrote.
    QString sec3(const char* key) const { return nitvalues::Section(value("Dev", key), 3); }
    QString sec1(const char* key) const { return nitvalues::Section(value("Dev", key), 1); }
};

// A refused value must leave the file unchanged and put the old value back into the row. The cases
// fall into three groups: a repeated stream id, texts that are not decimal digits and are refused
// without a word, and values too large or malformed, which get a message. Stream 7 is the
// terrestrial one, so an id counts as repeated across the delivery lists and not just within the
// cable list.
TEST_F(NitGridEditTest, RefusalsWriteNothingAndShowTheOldValue) {
    struct Case {
        QStringList path;
        QString caption;
        QString typed;
        QString message; // "" none
    } cases[] = {
        // A repeat of the cable, satellite or terrestrial lists.
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7", "Repeat,please set other value!"},
        // The same number written with leading zeros is a repeat too.
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "007", "Repeat,please set other value!"},
        // Not decimal digits: no word.
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7a", ""},
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7.0", ""},
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7,0", ""},
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7\\0", ""},
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "7|0", ""},
        // What the fields cannot hold.
        {{"transport_stream_loop", "transport_stream_id:5"}, "transport_stream_id", "65536", "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "original_network_id:0001"}, "original_network_id", "12345",
         "Invalid value, please set other value!"},
        {{"network_id:0002"}, "network_id", "10000", "Invalid value, please set other value!"},
        {{"network_descriptor", "network_name:default"}, "network_name", "a,b", "Invalid value, please set other value!"},
        {{"network_descriptor", "network_name:default"}, "network_name", QString(256, 'n'),
         "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "QAM_descriptor"}, "1.Frequency(MHz)", "12345.1",
         "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "QAM_descriptor"}, "4.symbol_rate(Msymbol/s)", "6.87501",
         "Invalid value, please set other value!"},
        {{"network_descriptor", "logical_channel_descriptor", "service_id:7"}, "service_id", "65536",
         "Invalid value, please set other value!"},
        {{"network_descriptor", "logical_channel_descriptor", "service_id:7"}, "logical_channel_number", "1024",
         "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "service_list", "service_id:1->Digital-TV"}, "service_id",
         "65536", "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "user_descriptor", "tag:0XFE"}, "1:tag(HEX)", "1FF",
         "Invalid value, please set other value!"},
        {{"transport_stream_loop", "transport_stream_id:5", "user_descriptor", "tag:0XFE"}, "3:Bytes(HEX)", "ABC",
         "Format:00-00"},
        {{"network_descriptor", "user_descriptor:0XFE"}, "3:Bytes(HEX)", "A|-", "Invalid value, please set other value!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path.join('/') + " " + c.caption + "=" + c.typed).toStdString());
        selectPath(c.path);
        const QString before = shown(c.caption);
        // Both the shown value and the file are recorded after the selection and before typing, so
        // each case is compared with its own starting point.
        const QByteArray stored = settingsBytes();
        // A new script for each case, so that the texts collected belong to this edit alone and an
        // empty list really means no message.
        testsupport::ScriptedDialogs dialogs;
        type(c.caption, c.typed);
        EXPECT_EQ(settingsBytes(), stored);
        EXPECT_EQ(shown(c.caption), before);
        EXPECT_EQ(dialogs.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // In Chinese.
    frm->text.LanguageFlag = 1;
    selectPath({"transport_stream_loop", "transport_stream_id:5"});
    testsupport::ScriptedDialogs dialogs;
    type("transport_stream_id", "7");
    type("transport_stream_id", "x");
    type("transport_stream_id", "70000");
    // Three edits but two messages: the repeat and the value that is too large. The letter in
    // between is refused silently in this language too.
    EXPECT_EQ(dialogs.texts(), QStringList({"重复！请设置其它值！", "无效的值！请设置其它值！"}));
}

// The counterpart of the refusals: texts in an unusual form are accepted and stored unchanged,
// such as a network id that is not hex or a frequency in words. The steps build on each other,
// since stream 5 becomes stream 9 at the start and the later paths use the new id.
TEST_F(NitGridEditTest, ValuesOfAnotherFormAreStoredAsTyped) {
    testsupport::ScriptedDialogs dialogs;
    // A transport stream id found only in the descriptor-slot lists is no
    // repeat.
    selectPath({"transport_stream_loop", "transport_stream_id:5"});
    type("transport_stream_id", "9");
    EXPECT_EQ(sec3("qam_ts_id"), "9,");
    // The node's text must follow the edit, because the later steps find the stream by its new
    // name.
    EXPECT_TRUE(pathNode(nit().TreeView12, {"CH3", "section:0", "transport_stream_loop", "transport_stream_id:9"}));

    selectPath({"network_id:0002"});
    type("network_id", "G1");
    EXPECT_EQ(sec3("net_id"), "G1");
    EXPECT_TRUE(pathNode(nit().TreeView12, {"CH3", "section:0", "network_id:G1"}));
    selectPath({"transport_stream_loop", "transport_stream_id:9", "original_network_id:0001"});
    type("original_network_id", "XYZ");
    EXPECT_EQ(sec3("qam_net_id"), "XYZ,");
    selectPath({"transport_stream_loop", "transport_stream_id:9", "QAM_descriptor"});
    type("1.Frequency(MHz)", "about 474");
    EXPECT_EQ(sec3("qam_rf"), "about 474,");
    selectPath({"network_descriptor", "logical_channel_descriptor", "service_id:7"});
    type("logical_channel_number", "n");
    EXPECT_EQ(sec3("net_lcn_des"), "1,1,1,|7,0,n,|");
    EXPECT_EQ(dialogs.count(), 0u);

    // A service id or a tag that is no number ends the edit with nothing
    // stored: the service row keeps the text until the node is shown again,
    // the descriptor's rows show it as stored.
    const QByteArray stored = settingsBytes();
    selectPath({"transport_stream_loop", "transport_stream_id:9", "service_list", "service_id:1->Digital-TV"});
    type("service_id", "abc");
    // The two rows behave differently: the service row keeps the rejected text, while the tag goes
    // back to the stored FE. The file stays the same for both, and neither asks or warns.
    EXPECT_EQ(shown("service_id"), "abc");
    selectPath({"transport_stream_loop", "transport_stream_id:9", "user_descriptor", "tag:0XFE"});
    type("1:tag(HEX)", "ZZ");
    EXPECT_EQ(shown("1:tag(HEX)"), "FE");
    EXPECT_EQ(settingsBytes(), stored);
    EXPECT_EQ(dialogs.count(), 0u);
    // One hex digit is a tag; the node shows it as typed.
    type("1:tag(HEX)", "f");
    // Hex f is stored as decimal 15 in front of the unchanged length and byte. Only the first slot
    // is compared, as the second belongs to another stream.
    EXPECT_EQ(sec3("private_des").section(',', 0, 0), "15.1.00-.|");
    EXPECT_EQ(nit().TreeView12->Selected()->Text(), "tag:0xf");
}

// Between refused and stored there is a third outcome: the edit finds no place to write, so the
// file stays as it is, no message comes, and the typed text remains in the row. The test reaches
// it by changing the stored list after the service has been displayed.
TEST_F(NitGridEditTest, EditsThatFindNothingToChangeKeepTheTypedText) {
    // The stream's service list changed in the file after its node was
    // shown: nothing is stored, nothing refused, the row keeps the text.
    const QString others = ",65.7.00-02-02-00-03-0D-FF-.,65.3.00-04-03-.,";
    const struct {
        const char* what;
        QString slot;
        QString typed;
    } cases[] = {
        {"a stored length that is no number", "65.x.00-01-01-.", "12"},
        {"a service past the stored length", "65.0..", "13"},
    };
    const QString shownList = value("Dev", "service_list");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set("Dev", "service_list", shownList);
        // The list was just put back to its good state, and the detour over another node makes the
        // next selection a real change, so the service row is read again and does not keep the
        // text typed in the case before.
        selectPath({"network_id:0002"});
        selectPath({"transport_stream_loop", "transport_stream_id:5", "service_list", "service_id:1->Digital-TV"});
        // Only the first slot is changed; the other two are stored as they were. The length x
        // cannot be read, and a length of 0 means that the first service lies beyond the end.
        put({{"service_list", in(3, c.slot + others)}});
        const QByteArray stored = settingsBytes();
        testsupport::ScriptedDialogs dialogs;
        type("service_id", c.typed);
        EXPECT_EQ(shown("service_id"), c.typed);
        EXPECT_EQ(settingsBytes(), stored);
        EXPECT_EQ(dialogs.count(), 0u);
    }
    // No node selected: a node of no kind.
    nit().TreeView12->SetSelected(nullptr);
    // These three fields describe an edit as the grid would pass it on: category, row within the
    // category, and new value. EditNitNode takes the row's former text. With no node selected it
    // returns 0, the same as for a successful edit, so only the file shows that nothing was
    // written.
    nit().EditedRowCategory = "network_id";
    nit().EditedRowIndex = 0;
    nit().EditedRowValue = "0009";
    const QByteArray stored = settingsBytes();
    EXPECT_EQ(nit().editor(NitPage::Qam4).EditNitNode("0002"), 0);
    EXPECT_EQ(settingsBytes(), stored);
}

// Edits that are undone without a message. Two streams are added to the tree only: 60 has no
// descriptor that tells which list it belongs to, and 99 has a cable node but is in no delivery
// list. In both cases the old value returns and nothing is written.
TEST_F(NitGridEditTest, SilentRefusals) {
    // A stream with only its original network id; the hierarchy; a stream
    // missing from its delivery list.
    TTreeView* tree = nit().TreeView12;
    TTreeNode* loop = pathNode(tree, {"CH3", "section:0", "transport_stream_loop"});
    // The inner call returns the new stream node, which the outer one uses as the parent for its
    // network id.
    add(tree, add(tree, loop, {"transport_stream_id:60"}), {"original_network_id:0001"});
    add(tree, loop, {"transport_stream_id:99", "QAM_descriptor"});
    const QByteArray stored = settingsBytes();
    testsupport::ScriptedDialogs dialogs;
    selectPath({"transport_stream_loop", "transport_stream_id:60"});
    type("transport_stream_id", "61");
    EXPECT_EQ(shown("transport_stream_id"), "60");
    selectPath({"transport_stream_loop", "transport_stream_id:60", "original_network_id:0001"});
    type("original_network_id", "0002");
    EXPECT_EQ(shown("original_network_id"), "0001");
    selectPath({"transport_stream_loop", "transport_stream_id:7", "COFDM_descriptor"});
    // The hierarchy row offers choices, but picking one does not change the stored value: the row
    // returns to "non hierarchy".
    pick("4.hierarchy_information", "2");
    EXPECT_EQ(shown("4.hierarchy_information"), "non hierarchy");
    selectPath({"transport_stream_loop", "transport_stream_id:99", "QAM_descriptor"});
    pick("3.modulator", "QAM16");
    EXPECT_EQ(shown("3.modulator"), "");
    // Emptied: the old value again.
    selectPath({"network_id:0002"});
    type("network_id", "");
    EXPECT_EQ(shown("network_id"), "0002");
    EXPECT_EQ(settingsBytes(), stored);
    EXPECT_EQ(dialogs.count(), 0u);
}

// One long series of accepted edits, each checked in the stored section 3. The order matters,
// because stream 5 is renamed to 8 first and all later paths use the new id. At the end section 1
// is compared with the texts saved at the start.
TEST_F(NitGridEditTest, EditsUnderCh3WriteSectionThreeOnly) {
    const QString ch1Ids = sec1("qam_ts_id"), ch1Rf = sec1("qam_rf"), ch1Net = sec1("net_id"),
                  ch1Lcn = sec1("net_lcn_des"), ch1Services = sec1("service_list_ts_id");
    selectPath({"transport_stream_loop", "transport_stream_id:5"});
    type("transport_stream_id", "8");
    EXPECT_EQ(sec3("qam_ts_id"), "8,");
    // The id is a key that joins several lists. Changing it in the cable list alone would part the
    // stream from its service list and private descriptors, so the matching slots there change as
    // well, while those of streams 9 and 11 stay.
    EXPECT_EQ(sec3("service_list_ts_id"), "8,9,9,");
    EXPECT_EQ(sec3("private_des_ts_id"), "8,11,");
    EXPECT_TRUE(pathNode(nit().TreeView12, {"CH3", "section:0", "transport_stream_loop", "transport_stream_id:8"}));

    selectPath({"transport_stream_loop", "transport_stream_id:8", "original_network_id:0001"});
    type("original_network_id", "00AB");
    EXPECT_EQ(sec3("qam_net_id"), "00AB,");
    EXPECT_EQ(sec3("service_list_net_id"), "00AB,0009,0008,");
    // This slot was empty before. The edit fills it because its stream id is 8, so the new network
    // id is written wherever the stream stands and does not depend on finding the old one.
    EXPECT_EQ(sec3("private_des_net_id"), "00AB,000B,");

    selectPath({"network_id:0002"});
    type("network_id", "0A0B");
    EXPECT_EQ(sec3("net_id"), "0A0B");
    selectPath({"network_descriptor", "network_name:default"});
    type("network_name", "abc");
    // The length is worked out from the new name, 3 for "abc", and the private descriptor behind
    // it is kept.
    EXPECT_EQ(sec3("net_name"), "64,3,61.62.63.,|254,1,00.,|");

    selectPath({"transport_stream_loop", "transport_stream_id:8", "QAM_descriptor"});
    type("1.Frequency(MHz)", "474.5");
    pick("3.modulator", "QAM16");
    EXPECT_EQ(sec3("qam_rf"), "474.5,");
    EXPECT_EQ(sec3("qam_parameter"), "QAM16,");
    EXPECT_EQ(shown("3.modulator"), "QAM16");

    selectPath({"network_descriptor", "logical_channel_descriptor", "service_id:7"});
    type("logical_channel_number", "5");
    pick("visible_service_flag", "1");
    type("service_id", "70");
    // The entry was "7,0,3,|": service id, visible flag, channel number. The three edits change
    // one field each, and the id goes last because it is also the node's text, which the path used
    // for the selection.
    EXPECT_EQ(sec3("net_lcn_des"), "1,1,1,|70,1,5,|");
    EXPECT_TRUE(pathNode(nit().TreeView12,
                         {"CH3", "section:0", "network_descriptor", "logical_channel_descriptor", "service_id:70"}));

    selectPath({"transport_stream_loop", "transport_stream_id:8", "user_descriptor", "tag:0XFE"});
    type("3:Bytes(HEX)", "AB-CD-EF");
    // The user typed only the bytes; the length 3 in front of them comes from counting them. The
    // next slot, for stream 11, is not touched.
    EXPECT_EQ(sec3("private_des"), "254.3.AB-CD-EF-.|,5.0.|,");
    // The refresh shows the stored length.
    EXPECT_EQ(shown("2:Length"), "3");
    EXPECT_EQ(shown("3:Bytes(HEX)"), "AB-CD-EF");
    type("1:tag(HEX)", "f0");
    EXPECT_EQ(sec3("private_des"), "240.3.AB-CD-EF-.|,5.0.|,");
    EXPECT_EQ(shown("1:tag(HEX)"), "F0");
    // A length typed alone is undone by the refresh.
    type("2:Length", "9");
    // The length cannot be set by itself, as it always follows from the bytes: 9 is replaced by
    // the stored 3.
    EXPECT_EQ(shown("2:Length"), "3");

    selectPath({"network_descriptor", "user_descriptor:0XFE"});
    type("1:tag(HEX)", "FD");
    type("3:Bytes(HEX)", "01-02");
    // The same two edits at network level use the other form: FD is stored as decimal 253, and the
    // bytes typed with a dash are stored with a dot after each.
    EXPECT_EQ(sec3("net_name"), "64,3,61.62.63.,|253,2,01.02.,|");
    EXPECT_TRUE(pathNode(nit().TreeView12, {"CH3", "section:0", "network_descriptor", "user_descriptor:0XFD"}));

    // Nothing of channel 1 changed.
    EXPECT_EQ(sec1("qam_ts_id"), ch1Ids);
    EXPECT_EQ(sec1("qam_rf"), ch1Rf);
    EXPECT_EQ(sec1("net_id"), ch1Net);
    EXPECT_EQ(sec1("net_lcn_des"), ch1Lcn);
    EXPECT_EQ(sec1("service_list_ts_id"), ch1Services);
}

// The selected node stays the same between the two edits, so the second must start from the list
// as the first one left it. If it used the text read on selection, the id would fall back to 3.
TEST_F(NitGridEditTest, TwoServiceEditsInARowBothStay) {
    selectPath({"transport_stream_loop", "transport_stream_id:9", "service_list", "service_id:3->Type-0X0D"});
    type("service_id", "300");
    // 300 is hex 012C, so the two id bytes of the second service become 01-2C. The first service,
    // the type 0D and the odd last byte FF stay, and the length is still 7. Slot 2 is the first of
    // the two that hold stream 9, the one its nodes read.
    EXPECT_EQ(sec3("service_list").section(',', 1, 1), "65.7.00-02-02-01-2C-0D-FF-.");
    // The node is the same; the second edit builds on what is stored.
    pick("service_type", "teletext");
    EXPECT_EQ(sec3("service_list").section(',', 1, 1), "65.7.00-02-02-01-2C-03-FF-.");
    TTreeNode* node = nit().TreeView12->Selected();
    // The grid's name of the type.
    EXPECT_EQ(node->Text(), "service_id:300->teletext");
    // A type not in the table stores 00.
    nit().EditedRowCategory = "service_descriptor";
    // Row 1 of this category is the type; row 0 is the service id.
    nit().EditedRowIndex = 1;
    nit().EditedRowValue = "Undefined";
    EXPECT_EQ(nit().editor(NitPage::Qam4).EditNitNode("teletext"), 0);
    EXPECT_EQ(sec3("service_list").section(',', 1, 1), "65.7.00-02-02-01-2C-00-FF-.");
    // Without a display to build on, an edit is refused.
    nit().CurrentDescriptorText.clear();
    nit().EditedRowValue = "Digital-TV";
    EXPECT_EQ(nit().editor(NitPage::Qam4).EditNitNode("Undefined"), 100);
}

// The tree of this page shows all the stored sections, but only the first can be changed. Trying
// the second returns 100 and writes nothing, and the same edit on the first returns 0 and leaves
// section 2 as it was.
TEST_F(NitGridEditTest, EncoderMuxEditsOnlyItsFirstSection) {
    put({{"net_id", secs({"0001", "0002", "", ""})}, {"net_lcn_des", secs({"1,1,1,|", "", "", ""})}});
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    TTreeView* tree = nit().TreeView10;
    tree->SetSelected(pathNode(tree, {"NIT", "section:1", "network_id:0002"}));
    nit().EditedRowCategory = "network_id";
    nit().EditedRowIndex = 0;
    nit().EditedRowValue = "0009";
    const QByteArray before = settingsBytes();
    EXPECT_EQ(nit().editor(NitPage::EncoderMux).EditNitNode("0002"), 100);
    EXPECT_EQ(settingsBytes(), before);
    tree->SetSelected(pathNode(tree, {"NIT", "section:0", "network_id:0001"}));
    EXPECT_EQ(nit().editor(NitPage::EncoderMux).EditNitNode("0001"), 0);
    EXPECT_EQ(value("Dev", "net_id"), secs({"0009", "0002", "", ""}));
    // Its logical channel setter keeps section 1 alone.
    EXPECT_TRUE(nit().editor(NitPage::EncoderMux).SetLcnField(1, 3, "4"));
    EXPECT_EQ(value("Dev", "net_lcn_des"), secs({"1,1,4,|", "", "", ""}));
    EXPECT_FALSE(nit().editor(NitPage::EncoderMux).SetLcnField(2, 3, "4"));
}
