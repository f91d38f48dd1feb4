// The single-channel multiplexer's output NIT built node by node through
// the output tree's menu after a Read from a fake device: the keys and the
// tree after each command, and the commands that have no room left.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/ReadDeviceFixture.h"

namespace {

using singlemuxtest::dump;
using singlemuxtest::pathNode;
using singlemuxtest::visibleItems;
using testsupport::ScriptedDialogs;

// The device read, its output NIT emptied: the "NIT" branch has no section.
class OutputNitCommandsTest : public singlemuxtest::ReadDeviceFixture {
protected:
    // The order matters: the base class does its set-up first, ClearOutputNit then empties the
    // stored NIT keys, and BuildNitTree redraws the branch, so that keys and tree agree before the
    // first command. net_lcn_des is not among the emptied keys, which the first test relies on.
    void SetUp() override {
        ReadDeviceFixture::SetUp();
        frm->parts.nit().ClearOutputNit();
        frm->parts.nit().editor(NitPage::SingleMux).BuildNitTree();
        clickTab(1);
    }
    QStringList nitBranch() const { return dump(pathNode(sm().TreeView6, {"NIT"})); }
    // A key holds four sections divided by backslashes, counted here from 1, so this is the text
    // before the first backslash; the tree calls the same section section:0.
    QString section1(const char* key) const { return nitvalues::Section(value("S", key), 1); }
    // Slots divide a section further and also count from 1: with "1,2," in section 1, slot 2 is
    // "2". Delivery lists have 40 slots, service and private descriptor lists 80.
    QString slot1(const char* key, int n) const { return nitvalues::SectionSlot(value("S", key), 1, n); }
};

TEST_F(OutputNitCommandsTest, TheNitBuiltNodeByNode) {
    ScriptedDialogs boxes;
    // Paths name nodes by their text, so each one resolves only after an earlier command has added
    // its nodes: the section, then the stream, then the descriptors.
    const QStringList ts{"NIT", "section:0", "transport_stream_loop", "transport_stream_id:1"};
    const QStringList network{"NIT", "section:0", "network_descriptor"};
    command({"NIT"}, &SingleMux::Section);
    EXPECT_EQ(section1("net_id"), "1");
    command({"NIT", "section:0", "transport_stream_loop"}, &SingleMux::AddTs);
    // The new stream took id 1 and the counter moved on, so NextTsId is the next id to hand out,
    // not the last one used.
    EXPECT_EQ(frm->state.NextTsId, 2);
    command(ts, &SingleMux::QAM);
    // The stream's menu now offers what fits a stream with its delivery.
    EXPECT_EQ(visibleItems(sm().PopupMenu5), (QStringList{"private_descriptor", "serivice_list", "Delete"}));
    command(ts, &SingleMux::serivice_list);
    // The same menu item serves two nodes: on the stream it starts the list with service 1, on the
    // existing list it appends service 2. private_descriptor does likewise below, which gives two
    // tags under one user_descriptor.
    command(ts + QStringList{"service_list"}, &SingleMux::serivice_list);
    command(ts, &SingleMux::private_descriptor);
    command(ts + QStringList{"user_descriptor"}, &SingleMux::private_descriptor);
    command(network, &SingleMux::Addnetworkname);
    command(network, &SingleMux::muxlnc);
    command(network, &SingleMux::private_descriptor);
    command({"SDT*", "service_id:102"}, &SingleMux::private_descriptor);
    EXPECT_EQ(boxes.count(), 0u);

    // Only one logical channel shows, though the key still holds the device's two: the new entry
    // counts on from the last stored one, 102 with number 2, and becomes 103 with number 3.
    EXPECT_EQ(nitBranch(), (QStringList{"section:0", "  network_id:1", "  network_descriptor",
                                        "    network_name:default", "    logical_channel_descriptor",
                                        "      service_id:103", "    user_descriptor:0XFE", "  transport_stream_loop",
                                        "    transport_stream_id:1", "      original_network_id:0001",
                                        "      QAM_descriptor", "      service_list",
                                        "        service_id:1->Digital-TV", "        service_id:2->Digital-TV",
                                        "      user_descriptor", "        tag:0XFE", "        tag:0XFE"}));
    // One descriptor is spread over parallel keys that are joined by slot number alone: slot 1 of
    // qam_ts_id and qam_net_id names the stream whose frequency is in slot 1 of qam_rf. Code that
    // moves one of these slots must move them all.
    const struct {
        const char* key;
        QString value;
    } stored[] = {
        {"qam_ts_id", "1"},
        {"qam_net_id", "0001"},
        {"qam_rf", "211.125"},
        {"qam_FEC_outer", "RS(204/188)"},
        {"qam_parameter", "QAM64"},
        {"qam_symbol_rate", "6.875"},
        {"qam_FEC_inner", "Not FEC_inner"},
        {"service_list_ts_id", "1"},
        {"service_list_net_id", "0001"},
        {"service_list", "65.6.00-01-01-00-02-01-."},
        {"private_des_ts_id", "1"},
        {"private_des_net_id", "0001"},
        {"private_des", "254.1.00-.|254.1.00-.|"},
    };
    // service_list reads as tag 65 (0x41), length 6, then three hex bytes for each service: 00-01
    // is service 1 and 01 its type. A private descriptor is tag 254 (0xFE), length 1 and the byte
    // 00, closed by a bar.
    for (const auto& s : stored)
        EXPECT_EQ(slot1(s.key, 1), s.value) << s.key;
    // Tag and length are decimal but the text bytes are hex: 64 (0x40), 7, then the letters of
    // "default". The logical channels have a key of their own, so the user descriptor follows the
    // name directly here, unlike in the tree.
    EXPECT_EQ(section1("net_name"), "64,7,64.65.66.61.75.6C.74.,|254,1,00.,|");
    // The logical channels stay through the emptying: one more entry.
    EXPECT_EQ(value("S", "net_lcn_des"), R"(101,1,1,|102,0,2,|103,1,3,|\\\\)");
    // The program descriptor of the second output program (CH2's 11).
    EXPECT_EQ(pathNode(sm().TreeView6, {"SDT*", "service_id:102"})->Item(1)->Text(), "tag:0xFE");
    // The cut at the backslash comes first, since bars divide the entries inside one backslash
    // field. The entry sought has tag 254, length 2 and two zero bytes, where the NIT commands
    // above store a single 00.
    EXPECT_TRUE(frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', 2), '|', 2).contains("254.2.0-0-."));
}

TEST_F(OutputNitCommandsTest, CommandsWithoutRoomAddNothing) {
    ScriptedDialogs boxes;
    command({"NIT"}, &SingleMux::Section);
    // A second section: nothing.
    const QByteArray before = readBytes(settingsPath());
    const QStringList tree = nitBranch();
    command({"NIT"}, &SingleMux::Section);
    // The whole settings file is compared, so a change to any key would show, not just to the
    // NIT's.
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(nitBranch(), tree);

    // 80 streams, then an 81st: nothing.
    for (int i = 0; i < 80; ++i)
        command({"NIT", "section:0", "transport_stream_loop"}, &SingleMux::AddTs);
    // Counting before the extra command as well shows that the loop really reached 80, so the
    // unchanged count afterwards can only mean a refusal.
    EXPECT_EQ(pathNode(sm().TreeView6, {"NIT", "section:0", "transport_stream_loop"})->Count(), 80);
    command({"NIT", "section:0", "transport_stream_loop"}, &SingleMux::AddTs);
    EXPECT_EQ(pathNode(sm().TreeView6, {"NIT", "section:0", "transport_stream_loop"})->Count(), 80);

    // Every service-list (private descriptor) slot taken: the new entry is
    // not stored, and its nodes are added all the same, without a word.
    QString ids;
    // Ids 900 to 979 fill all 80 slots of section 1 with streams the tree does not have, so no
    // slot is free and none belongs to stream 5. The four backslashes added after them close the
    // section and leave the others empty.
    for (int i = 0; i < 80; ++i)
        ids += QString::number(900 + i) + ",";
    set("S", "service_list_ts_id", ids + "\\\\\\\\");
    set("S", "private_des_ts_id", ids + "\\\\\\\\");
    // Taken after both set calls, so that the seeded lists do not count as a change made by the
    // commands.
    const QByteArray full = readBytes(settingsPath());
    const QStringList ts{"NIT", "section:0", "transport_stream_loop", "transport_stream_id:5"};
    command(ts, &SingleMux::serivice_list);
    command(ts, &SingleMux::private_descriptor);
    EXPECT_EQ(readBytes(settingsPath()), full);
    EXPECT_EQ(dump(pathNode(sm().TreeView6, ts)),
              (QStringList{"original_network_id:0001", "service_list", "  service_id:1->Digital-TV",
                           "user_descriptor", "  tag:0XFE"}));
    EXPECT_EQ(boxes.count(), 0u);
}

// At a limit of its lists the page does nothing and says nothing: a 41st
// delivery descriptor of one kind, a service past 65535, a logical channel
// entry past service_id 65535 or number 1023.
TEST_F(OutputNitCommandsTest, CommandsAtALimitDoNothingAndSayNothing) {
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    const QStringList ts = loop + QStringList{"transport_stream_id:1"};
    const QStringList network{"NIT", "section:0", "network_descriptor"};
    ScriptedDialogs boxes;
    // These four commands add the nodes that the paths in the table below lead to; without the
    // list and logical channel nodes the last three cases would have nothing to click.
    command({"NIT"}, &SingleMux::Section);
    command(loop, &SingleMux::AddTs);
    command(ts, &SingleMux::serivice_list);
    command(network, &SingleMux::muxlnc);
    ASSERT_EQ(boxes.count(), 0u);
    // Asserted because the service_id case swaps exactly this text for another: if it differed,
    // replace would change nothing and the case would run far from its limit.
    const QString firstService = slot1("service_list", 1);
    ASSERT_EQ(firstService, "65.3.00-01-01-.");
    // Forty ids, 900 to 939, take every slot a delivery kind has, and none of them is stream 1,
    // the one the command is tried on.
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += QString::number(900 + i) + ",";
    const QString sections = "\\\\\\\\"; // section 1 of four
    const struct {
        const char* what;
        const char* key;
        QString value;
        QStringList path;
        // A pointer to member lets the table name the menu item, and command finds it in the page
        // when the case runs.
        QAction* SingleMux::*item;
    } cases[] = {
        {"41st cable descriptor", "qam_ts_id", forty + sections, ts, &SingleMux::QAM},
        {"41st satellite descriptor", "qpsk_ts_id", forty + sections, ts, &SingleMux::QPSK},
        {"41st terrestrial descriptor", "cofdm_ts_id", forty + sections, ts, &SingleMux::AddCOFDMdescriptor1},
        {"service_id 65536", "service_list",
         value("S", "service_list").replace(firstService, "65.6.FF-FE-01-FF-FF-01-."),
         ts + QStringList{"service_list"}, &SingleMux::serivice_list},
        {"logical channel number 1024", "net_lcn_des", "1,1,1023,|" + sections,
         network + QStringList{"logical_channel_descriptor"}, &SingleMux::muxlnc},
        {"logical channel service_id 65536", "net_lcn_des", "65535,1,2,|" + sections,
         network + QStringList{"logical_channel_descriptor"}, &SingleMux::muxlnc},
    };
    // The cases share one page and one store, so a key filled by an earlier case stays filled. The
    // service case ends in FF-FF, 65535, so the next id would be 65536; the channel cases hold
    // number 1023 and service_id 65535 in the same way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set("S", c.key, c.value);
        // Each baseline is read after the case's key is seeded and before its command, so a
        // difference can come only from the command.
        const QByteArray before = readBytes(settingsPath());
        const QStringList tree = nitBranch();
        const int nextTs = frm->state.NextTsId;
        command(c.path, c.item);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(nitBranch(), tree);
        EXPECT_EQ(frm->state.NextTsId, nextTs);
    }
}

TEST_F(OutputNitCommandsTest, DeletingNitNodesTakesTheirValuesOut) {
    ScriptedDialogs boxes;
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    const QStringList ts = loop + QStringList{"transport_stream_id:1"};
    const QStringList network{"NIT", "section:0", "network_descriptor"};
    // The deletions below run from single entries up to the whole section, and each expects what
    // the one before it left. Both streams get a QPSK descriptor so that deleting the first has
    // something to move up.
    command({"NIT"}, &SingleMux::Section);
    command(loop, &SingleMux::AddTs);
    command(loop, &SingleMux::AddTs);
    command(ts, &SingleMux::QPSK);
    command(loop + QStringList{"transport_stream_id:2"}, &SingleMux::QPSK);
    command(ts, &SingleMux::serivice_list);
    command(ts + QStringList{"service_list"}, &SingleMux::serivice_list);
    command(ts, &SingleMux::private_descriptor);
    // Added first, so that the user descriptor's place under network_descriptor differs from its
    // place in net_name, which does not hold the logical channels.
    command(network, &SingleMux::muxlnc);
    command(network, &SingleMux::private_descriptor);
    command(network, &SingleMux::Addnetworkname);
    ASSERT_EQ(boxes.count(), 0u);

    // The first of two services: the other stays, length 3.
    command(ts + QStringList{"service_list", "service_id:1->Digital-TV"}, &SingleMux::Delete);
    EXPECT_EQ(slot1("service_list", 1), "65.3.00-02-01-.");
    // The user descriptor after the logical channels: the stored one goes,
    // the name stays.
    command(network + QStringList{"user_descriptor:0XFE"}, &SingleMux::Delete);
    EXPECT_EQ(section1("net_name"), "64,7,64.65.66.61.75.6C.74.,|");
    command(network + QStringList{"logical_channel_descriptor"}, &SingleMux::Delete);
    // The node showed only the entry added here, but deleting it empties the whole list, the
    // device's 101 and 102 included. Four bare backslashes mean four empty sections.
    EXPECT_EQ(value("S", "net_lcn_des"), R"(\\\\)");
    command(ts + QStringList{"user_descriptor"}, &SingleMux::Delete);
    EXPECT_EQ(slot1("private_des", 1), "");
    // The id goes with the descriptor; an id left behind would keep the slot taken.
    EXPECT_EQ(slot1("private_des_ts_id", 1), "");
    // The first stream: the second's delivery moves to slot 1.
    command(ts, &SingleMux::Delete);
    // The list closes up: "1,2," followed by empty slots becomes "2," with one more empty slot at
    // the end, so the slot count stays at 40.
    EXPECT_EQ(slot1("qpsk_ts_id", 1), "2");
    EXPECT_EQ(slot1("qpsk_ts_id", 2), "");
    // Stream 2 has no service list, so nothing moves into the slot that stream 1 gave up.
    EXPECT_EQ(slot1("service_list_ts_id", 1), "");
    EXPECT_EQ(nitBranch(), (QStringList{"section:0", "  network_id:1", "  network_descriptor", "    network_name:default",
                                        "  transport_stream_loop", "    transport_stream_id:2",
                                        "      original_network_id:0001", "      QPSK_descriptor"}));
    // The section: every NIT value empty, and the section offered again.
    command({"NIT", "section:0"}, &SingleMux::Delete);
    for (const char* key : {"net_id", "net_name", "net_lcn_des"})
        EXPECT_EQ(value("S", key), R"(\\\\)") << key;
    // Emptied slot lists keep their commas in section 1, 40 for delivery keys and 80 for the two
    // below, so slot numbers still resolve when the section is built again.
    for (const char* key : {"qpsk_ts_id", "qpsk_rf", "cofdm_ts_id"})
        EXPECT_EQ(value("S", key), QString(40, ',') + R"(\\\\)") << key;
    for (const char* key : {"service_list", "private_des_ts_id"})
        EXPECT_EQ(value("S", key), QString(80, ',') + R"(\\\\)") << key;
    EXPECT_TRUE(nitBranch().isEmpty());
    clickPath(sm().TreeView6, {"NIT"});
    EXPECT_TRUE(sm().Section->isVisible());
    EXPECT_EQ(boxes.count(), 0u);
}

// The device's output NIT as a Read shows it.
using ReadAgainTest = singlemuxtest::ReadDeviceFixture;

TEST_F(ReadAgainTest, AddTsAfterAReadHandsOutAnIdTheDeviceDoesNotUse) {
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    // The node is looked up on each call because a Read replaces the streams in the tree, and a
    // pointer kept from before could be stale. A missing path gives an empty list.
    const auto streams = [&] {
        QStringList out;
        const plat::TTreeNode* n = pathNode(sm().TreeView6, loop);
        for (int i = 0; n && i < n->Count(); ++i)
            out << n->Item(i)->Text();
        return out;
    };
    clickTab(1);
    command(loop, &SingleMux::AddTs);
    EXPECT_EQ(streams(), (QStringList{"transport_stream_id:5", "transport_stream_id:6"}));
    // Meanwhile the device's output came to carry stream 7 alone.
    device.setCapture(0x30, readtest::settingsImage(kMapWord, 7));
    readSelected();
    clickTab(1);
    command(loop, &SingleMux::AddTs);
    // Had the counter simply run on after handing out 6, this stream would be 7, the same as the
    // device's own. The Read sets it past the highest id in use, and the unsent stream 6 is gone.
    EXPECT_EQ(streams(), (QStringList{"transport_stream_id:7", "transport_stream_id:8"}));
}

} // namespace
