// The add and delete commands of the output NIT trees, used as the user
// does: select a node, take the command its menu offers. Each test checks
// the tree and the stored values; refusals leave both as they were and say
// why; a NIT made from nothing is built and read back by a standard decoder.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/nit/NitTreeTestHelpers.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>

using plat::TTreeNode;
using plat::TTreeView;

namespace {

using namespace nittests;

// n slots, the given ones first.
QString slotList(QStringList first, int n = 40) {
    while (first.size() < n)
        first << QString();
    // A comma follows the last slot too, so n slots always give n commas: slotList({"3", "7"}) is
    // "3,7," and 38 more commas. With no values it equals QString(40, ','), the emptied form. A
    // list longer than n is not cut.
    return first.join(',') + ',';
}

// A descriptor of the network loop is written as tag, length and bytes, closed by "|". Tag and
// length are decimal, the bytes hexadecimal, each followed by a dot. Here tag 64 (0x40) has 7
// bytes that spell "default". kPrivate is tag 254, shown in the trees as 0XFE, with the single
// byte 00.
const QString kName = "64,7,64.65.66.61.75.6C.74.,|";
const QString kPrivate = "254,1,00.,|";


// Commands are run through use() and again(), and their results are read twice: from the tree with
// pathNode() and below(), and from the store with sec() and slot(). Checking one side alone would
// not notice a tree that shows something the device never got.
class NitCommandsTest : public nittests::NitDeviceFixture {
protected:
    QString sec(const char* key, int s = 1) const { return nitvalues::Section(value("Dev", key), s); }
    // Slots and sections both count from 1, and the slot comes before the section:
    // slot("service_list", 1, 2) is the first slot of section 2.
    QString slot(const char* key, int n, int s = 1) const { return nitvalues::SectionSlot(value("Dev", key), s, n); }
    QByteArray settingsBytes() const { return readBytes(settingsPath()); }

    // The user selects the node and takes the menu's item, which must be
    // offered there.
    void use(TTreeView* tree, const QStringList& path, QAction* item) {
        // The selection has to come before the visibility check, because selecting a node is what
        // updates the items its menu offers. A failed ASSERT leaves this helper but not the test
        // that called it, so later expectations may fail as a consequence of the first one.
        TTreeNode* n = pathNode(tree, path);
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        tree->SetSelected(n);
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString() << " on " << path.join('/').toStdString();
        item->trigger();
    }
    // The same command again on the node still selected (the menu opened
    // again without a new selection).
    static void again(QAction* item) { item->trigger(); }

    // Empty NIT values of every section, as a reset leaves them.
    void resetValues() const {
        // These four values have no slots, so four bare backslashes are four empty sections. The
        // keys in the second loop hold slots and get 40 commas in each section.
        for (const char* key : {"net_id", "net_name", "net_private_des", "net_lcn_des"})
            set("Dev", key, QString(4, '\\'));
        for (const char* key : {"qam_ts_id", "qam_ts_private_des", "qam_net_id", "qam_rf", "qam_symbol_rate",
                                "qam_parameter", "qam_FEC_outer", "qam_FEC_inner", "qpsk_ts_id", "qpsk_ts_private_des",
                                "qpsk_net_id", "qpsk_rf", "qpsk_symbol_rate", "qpsk_parameter",
                                "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_FEC_inner", "qpsk_modulation",
                                "cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation",
                                "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other",
                                "service_list_ts_id", "service_list_net_id", "service_list", "private_des",
                                "private_des_ts_id", "private_des_net_id"})
            set("Dev", key, secs(QStringList(4, QString(40, ','))));
    }
    // A DVB-T section with its stream, built from what is stored.
    TTreeView* dvbtWith(std::initializer_list<std::pair<const char*, QString>> values) {
        // The order matters: the reset removes what an earlier call stored, the caller's values
        // may replace the network id given here, and the tree is built last because it is drawn
        // from the store. A value stored afterwards is not visible in the tree until the next
        // BuildNitTree, which some tests use on purpose.
        resetValues();
        put({{"net_id", in(1, "0001")}});
        put(values);
        nit().editor(NitPage::Dvbt).BuildNitTree(1);
        return nit().tv2;
    }
};

// The DVB-T tree names its only section "Section". The other output trees write "section:" and a
// number from 0, so "section:2" stands for stored section 3.
const QStringList kDvbt{"NIT", "Section"};
const QStringList kLoop = kDvbt + QStringList{"transport_stream_loop"};
const QStringList kNetwork = kDvbt + QStringList{"network_descriptor"};

// ----- Sections, streams, delivery descriptors -----------------------------------------------

TEST_F(NitCommandsTest, DvbtSectionAndStreamsFromNothing) {
    // Nothing stored at all: the device was never reset.
    TTreeView* tv2 = nit().tv2;
    // Adding the section must work on a value that does not exist yet: the network id lands in
    // section 1 even though "net_id" has no backslashes to start with.
    use(tv2, {"NIT"}, nit().TSection);
    EXPECT_FALSE(nit().TSection->isVisible());
    EXPECT_EQ(sec("net_id"), "0001");
    use(tv2, kLoop, nit().Tts);
    again(nit().Tts);
    EXPECT_EQ(below(tv2->Items.GetFirstNode()), QStringList({"NIT", "  Section", "    network_id:0001",
                                                             "    network_descriptor", "    transport_stream_loop",
                                                             "      transport_stream_id:1",
                                                             "        original_network_id:0001",
                                                             "      transport_stream_id:2",
                                                             "        original_network_id:0001"}));
    // The counter holds the id the next stream will get. Two streams, 1 and 2, have been added, so
    // it stands at 3.
    EXPECT_EQ(frm->state.NextTsId, 3);
    // "Add TS" stores nothing; "Add Section" on a node with a child does
    // nothing.
    EXPECT_EQ(value("Dev", "qam_ts_id"), "");
    const QByteArray before = settingsBytes();
    // The item is triggered directly, as use() would fail here: the item is hidden once the
    // section exists. The handler has to refuse by itself as well.
    tv2->SetSelected(tv2->Items.GetFirstNode());
    nit().TSection->trigger();
    EXPECT_EQ(tv2->Items.GetFirstNode()->Count(), 1);
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(NitCommandsTest, QamChannelsCountTheirOwnStreams) {
    resetValues();
    // Only the second section has streams, so CH2 must go on from its highest id, 7, while CH1
    // starts at 1. The adds alternate between the channels to show that neither moves the other's
    // counter.
    put({{"net_id", in(2, "0001")},
         {"qam_ts_id", in(2, slotList({"3", "7"}))},
         {"qam_net_id", in(2, slotList({"0001", "0001"}))}});
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    TTreeView* t = nit().TreeView12;
    use(t, {"CH2", "section:0", "transport_stream_loop"}, nit().q4ts);
    use(t, {"CH1"}, nit().q4Section);
    use(t, {"CH1", "section:0", "transport_stream_loop"}, nit().q4ts);
    use(t, {"CH2", "section:0", "transport_stream_loop"}, nit().q4ts);
    // The filter keeps the stream lines and drops the loop's own line and the original_network_id
    // lines, so just the ids and their order are compared.
    EXPECT_EQ(below(pathNode(t, {"CH2", "section:0", "transport_stream_loop"})).filter("transport_stream_id"),
              QStringList({"  transport_stream_id:3", "  transport_stream_id:7", "  transport_stream_id:8",
                           "  transport_stream_id:9"}));
    EXPECT_EQ(below(pathNode(t, {"CH1", "section:0", "transport_stream_loop"})).filter("transport_stream_id"),
              QStringList({"  transport_stream_id:1"}));
    // Each counter is one above the last id given: CH1 added 1 and stands at 2, CH2 added 8 and 9
    // and stands at 10. CH3 and CH4 have added nothing and remain 0.
    EXPECT_EQ(frm->state.NextTsIdQam4, (std::array<int, 4>{2, 10, 0, 0}));
    // "Add Section" under "CH3" writes the third section alone.
    use(t, {"CH3"}, nit().q4Section);
    EXPECT_EQ(value("Dev", "net_id"), "0001\\0001\\0001\\\\");
}

TEST_F(NitCommandsTest, EightyFirstStreamIsNotAdded) {
    TTreeView* tv2 = dvbtWith({});
    use(tv2, kLoop, nit().Tts);
    // use() added the first stream, and 79 repeats bring the loop to 80.
    for (int i = 1; i < 80; ++i)
        again(nit().Tts);
    EXPECT_EQ(pathNode(tv2, kLoop)->Count(), 80);
    EXPECT_EQ(frm->state.NextTsId, 81);
    // The refused add must not use up an id either, so the counter stays at 81 along with the 80
    // nodes.
    again(nit().Tts);
    EXPECT_EQ(pathNode(tv2, kLoop)->Count(), 80);
    EXPECT_EQ(frm->state.NextTsId, 81);
}

TEST_F(NitCommandsTest, DeliveryDescriptorsWriteTheNextItemWithTheirDefaults) {
    struct Case {
        // A pointer to member lets the table name a menu item without an editor object. It is
        // applied with nit().*c.item when the case runs.
        QAction* NitEditors::*item;
        const char* node;
        QStringList keys; // id key, net key, then the defaults' keys
        QStringList values;
    } cases[] = {
        {&NitEditors::Tqam, "QAM_descriptor",
         {"qam_ts_id", "qam_net_id", "qam_rf", "qam_FEC_outer", "qam_parameter", "qam_symbol_rate", "qam_FEC_inner"},
         {"5", "0001", "211.125", "RS(204/188)", "QAM64", "6.875", "Not FEC_inner"}},
        {&NitEditors::Tqpsk, "QPSK_descriptor",
         {"qpsk_ts_id", "qpsk_net_id", "qpsk_rf", "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_parameter",
          "qpsk_symbol_rate", "qpsk_FEC_inner", "qpsk_modulation"},
         {"5", "0001", "0.008", "0", "Western", "Liner horizontal", "27", "3/4", "QPSK"}},
        {&NitEditors::TCOFDM, "COFDM_descriptor",
         {"cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation", "cofdm_hierarchy",
          "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other"},
         {"5", "0001", "500", "8MHz", "QPSK", "non hierarchy", "1/2", "1/32", "2k", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // Two streams of the kind stored; stream 5 exists in the tree only.
        TTreeView* tv2 = dvbtWith({{c.keys[0].toLatin1().constData(), in(1, slotList({"1", "2"}))}});
        // Set after dvbtWith(), which has just rebuilt the tree. With ids 1 and 2 stored and the
        // counter at 5, the next stream is 5. It is in no stored list yet, so its descriptor has
        // to open a new slot.
        frm->state.NextTsId = 5;
        use(tv2, kLoop, nit().Tts);
        use(tv2, kLoop + QStringList{"transport_stream_id:5"}, nit().*c.item);
        // Slots 1 and 2 are taken, so the new descriptor belongs in slot 3 of every key, id and
        // network id included. A key written at another index would attach its value to a
        // different stream. The empty slot 4 shows that exactly one slot was used.
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(slot(c.keys[i].toLatin1().constData(), 3), c.values[i]) << c.keys[i].toStdString();
        EXPECT_EQ(slot(c.keys[0].toLatin1().constData(), 4), "");
        EXPECT_EQ(pathNode(tv2, kLoop + QStringList{"transport_stream_id:5"})->GetLastChild()->Text(), c.node);
        // No second delivery descriptor is offered on the same node; another
        // stream without one offers them again.
        for (QAction* a : {nit().Tqam, nit().Tqpsk, nit().TCOFDM})
            EXPECT_FALSE(a->isVisible());
        // This adds stream 6, which has no delivery descriptor. Selecting it must bring back the
        // three items that the command on stream 5 hid.
        use(tv2, kLoop, nit().Tts);
        tv2->SetSelected(pathNode(tv2, kLoop + QStringList{"transport_stream_id:6"}));
        for (QAction* a : {nit().Tqam, nit().Tqpsk, nit().TCOFDM})
            EXPECT_TRUE(a->isVisible());
    }
}

TEST_F(NitCommandsTest, ScramblerAndEncoderMuxWriteTheSectionOfTheirSectionNode) {
    // Sections 1 and 3 stored: the trees show "section:0" and "section:2".
    resetValues();
    // The text is "0001", an empty section, "0003" and another empty section. The streams of
    // "section:2" come from two lists: 9 and 8 from the cable slots, 7 from the service list
    // slots. Stream 7 therefore has no delivery descriptor yet and can take one.
    put({{"net_id", "0001\\\\0003\\\\"},
         {"qam_ts_id", secs({slotList({"4"}), slotList({}), slotList({"9", "8"}), slotList({})})},
         {"qam_net_id", secs({slotList({"0001"}), slotList({}), slotList({"0003", "0003"}), slotList({})})},
         {"service_list_ts_id", secs({slotList({}, 80), slotList({}, 80), slotList({"7"}, 80), slotList({}, 80)})},
         {"service_list_net_id", secs({slotList({}, 80), slotList({}, 80), slotList({"0003"}, 80), slotList({}, 80)})},
         {"service_list", secs({slotList({}, 80), slotList({}, 80), slotList({"65.3.00-01-01-."}, 80), slotList({}, 80)})}});
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    nit().editor(NitPage::Scrambler).BuildNitTree();
    // The QPSK lists are empty, so the descriptor goes into the first slot, but of section 3.
    // Section 1 is checked to be untouched, since a handler that ignored the section node would
    // write there.
    use(nit().TreeView10, {"NIT", "section:2", "transport_stream_loop", "transport_stream_id:7"}, nit().g4qpsk);
    EXPECT_EQ(sec("qpsk_ts_id", 3), slotList({"7"}));
    EXPECT_EQ(sec("qpsk_net_id", 3), slotList({"0003"}));
    EXPECT_EQ(sec("qpsk_ts_id", 1), slotList({}));
    // The scrambler: the third slot of section 3, none of section 1; no
    // check box below "NIT" afterwards, the new node included.
    plat::TCheckTree* scr = frm->parts.mux().RzCheckTree1;
    scr->SetSelected(pathNode(scr, {"Output Information", "NIT", "section:2", "transport_stream_loop",
                                    "transport_stream_id:7"}));
    frm->parts.mux().jrjqam->trigger();
    EXPECT_EQ(sec("qam_ts_id", 3), slotList({"9", "8", "7"}));
    EXPECT_EQ(sec("qam_net_id", 3), slotList({"0003", "0003", "0003"}));
    // The two streams stored before have no frequency. Their slots must stay empty while the third
    // gets the default, which keeps the slot number the same across all the cable keys.
    EXPECT_EQ(sec("qam_rf", 3), slotList({"", "", "211.125"}));
    EXPECT_EQ(sec("qam_ts_id", 1), slotList({"4"}));
    EXPECT_FALSE(frm->parts.mux().jrjqam->isVisible());
    // dump() indents two spaces for each level, so four spaces select nodes at level 2 and deeper.
    // CAT and PMT lines are left out, and the rest must end in state 0, which stands for no check
    // box.
    for (const QString& line : dump(scr, true))
        if (line.startsWith("    ") && !line.contains("CAT") && !line.contains("PMT")) {
            EXPECT_TRUE(line.endsWith("[0]")) << line.toStdString();
        }
    // Ten spaces are level 5: output root, "NIT", section, loop, stream, descriptor. This proves
    // that the loop above did see the newly added node.
    EXPECT_TRUE(dump(scr, true).contains("          QAM_descriptor [0]"));
}

// ----- Service lists ----------------------------------------------------------------------------

TEST_F(NitCommandsTest, ServicesAppendOnePastTheLast) {
    // Slot 1 belongs to another stream, 9, so that a command which wrote to the first slot instead
    // of the first free one would be noticed. The values are given without backslashes and are
    // read as section 1.
    TTreeView* tv2 = dvbtWith({{"service_list_ts_id", slotList({"9"}, 80)}, {"service_list_net_id", slotList({"0009"}, 80)},
                               {"service_list", slotList({"65.3.00-09-01-."}, 80)}});
    // Fixes the id of the next stream at 4, which the paths below rely on.
    frm->state.NextTsId = 4;
    use(tv2, kLoop, nit().Tts);
    const QStringList ts = kLoop + QStringList{"transport_stream_id:4"};
    use(tv2, ts, nit().TSerivicelist);
    EXPECT_FALSE(nit().TSerivicelist->isVisible());
    // Slot 1 is taken: the first free one gets the list and both ids.
    EXPECT_EQ(slot("service_list", 2), "65.3.00-01-01-.");
    EXPECT_EQ(slot("service_list_ts_id", 2), "4");
    EXPECT_EQ(slot("service_list_net_id", 2), "0001");
    use(tv2, ts + QStringList{"service_list"}, nit().TSerivicelist);
    again(nit().TSerivicelist);
    again(nit().TSerivicelist);
    // The second field is the length in bytes, and each service takes three: two for its id, high
    // byte first, and one for its type. Four services make 12. The list has to be rewritten with
    // its new length on each add, not just extended.
    EXPECT_EQ(slot("service_list", 2), "65.12.00-01-01-00-02-01-00-03-01-00-04-01-.");
    EXPECT_EQ(below(pathNode(tv2, ts + QStringList{"service_list"})),
              QStringList({"service_list", "  service_id:1->Digital-TV", "  service_id:2->Digital-TV",
                           "  service_id:3->Digital-TV", "  service_id:4->Digital-TV"}));
    EXPECT_EQ(slot("service_list", 1), "65.3.00-09-01-.");
    // After 255 comes 256, stored as 01 00.
    set("Dev", "service_list", in(1, slotList({"65.3.00-09-01-.", "65.6.00-09-01-00-FF-01-."}, 80)));
    // The node is still selected, but its stored list has been replaced by services 9 and 255. The
    // next id is taken from the store, 255 + 1 = 256, and not from the four nodes the tree shows.
    // The length becomes 9 for three services.
    again(nit().TSerivicelist);
    EXPECT_EQ(slot("service_list", 2), "65.9.00-09-01-00-FF-01-01-00-01-.");
    EXPECT_EQ(pathNode(tv2, ts + QStringList{"service_list"})->GetLastChild()->Text(), "service_id:256->Digital-TV");
}

TEST_F(NitCommandsTest, QamChannelsKeepSeparateServiceLists) {
    resetValues();
    TTreeView* t = nit().TreeView12;
    // Both channels get a stream with the same id, 1. Only the section tells their lists apart, so
    // a lookup by stream id alone would mix them up.
    for (const char* ch : {"CH1", "CH2"}) {
        use(t, {ch}, nit().q4Section);
        use(t, {ch, "section:0", "transport_stream_loop"}, nit().q4ts);
        use(t, {ch, "section:0", "transport_stream_loop", "transport_stream_id:1"}, nit().q4Serivicelist);
    }
    use(t, {"CH2", "section:0", "transport_stream_loop", "transport_stream_id:1", "service_list"}, nit().q4Serivicelist);
    // CH2 had its item used twice and holds two services, six bytes. CH1 must still hold the one
    // service of its first use.
    EXPECT_EQ(slot("service_list", 1, 1), "65.3.00-01-01-.");
    EXPECT_EQ(slot("service_list", 1, 2), "65.6.00-01-01-00-02-01-.");
    EXPECT_EQ(slot("service_list_ts_id", 1, 2), "1");
    EXPECT_EQ(pathNode(t, {"CH1", "section:0", "transport_stream_loop", "transport_stream_id:1", "service_list"})->Count(), 1);
}

TEST_F(NitCommandsTest, ServiceListMenuHideRules) {
    resetValues();
    put({{"net_id", in(1, "0001")},
         {"qam_ts_id", in(1, slotList({"3"}))},
         {"qam_net_id", in(1, slotList({"0001"}))}});
    nit().editor(NitPage::Scrambler).BuildNitTree();
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    // The scrambler hides its item after every use, also when nothing was
    // added; the encoder multiplexer only when it added a "service_list".
    plat::TCheckTree* scr = frm->parts.mux().RzCheckTree1;
    QAction* jrj = frm->parts.mux().jrjSerivicelist;
    // A loop node is not a stream, so there is nothing to add a service to. The item is made
    // visible by hand, so that finding it hidden afterwards is the work of the handler and not
    // left over from the selection.
    scr->SetSelected(pathNode(scr, {"Output Information", "NIT", "section:0", "transport_stream_loop"}));
    jrj->setVisible(true);
    jrj->trigger();
    EXPECT_FALSE(jrj->isVisible());
    EXPECT_EQ(slot("service_list", 1), "");
    scr->SetSelected(pathNode(scr, {"Output Information", "NIT", "section:0", "transport_stream_loop",
                                    "transport_stream_id:3"}));
    jrj->setVisible(true);
    jrj->trigger();
    EXPECT_FALSE(jrj->isVisible());
    // On the stream node the same command does add: the first slot gets the id 3, and the new
    // "service_list" node has state 0, no check box.
    EXPECT_EQ(slot("service_list_ts_id", 1), "3");
    EXPECT_EQ(pathNode(scr, {"Output Information", "NIT", "section:0", "transport_stream_loop",
                             "transport_stream_id:3", "service_list"})
                  ->StateIndex(),
              0);

    // The encoder multiplexer's tree was built before: its stream 3 gets a
    // "service_list" node and the stored list its next service.
    const QStringList encTs{"NIT", "section:0", "transport_stream_loop", "transport_stream_id:3"};
    use(nit().TreeView10, encTs, nit().g4Serivicelist);
    EXPECT_FALSE(nit().g4Serivicelist->isVisible());
    // The scrambler has already stored service 1 for stream 3, which this older tree does not
    // show. The command finds the stream's slot in the store and appends service 2 there, giving
    // six bytes in place of a second list for the same stream.
    EXPECT_EQ(slot("service_list", 1), "65.6.00-01-01-00-02-01-.");
    // On the "service_list" node a service is added but no new list node, so here the item stays
    // available for the next one.
    use(nit().TreeView10, encTs + QStringList{"service_list"}, nit().g4Serivicelist);
    EXPECT_TRUE(nit().g4Serivicelist->isVisible());
    EXPECT_EQ(slot("service_list", 1), "65.9.00-01-01-00-02-01-00-03-01-.");
}

// ----- Network names, logical channels, private descriptors --------------------------------

TEST_F(NitCommandsTest, NetworkNameComesFirstAndAlone) {
    // "children" lists what the tree shows below the network descriptor, "section" what is stored.
    // The new name must come first in both, ahead of private descriptors that were there before.
    struct Case {
        QString stored;
        QStringList children; // below "network_descriptor" after the command
        QString section;
    } cases[] = {
        {"", {"network_name:default"}, kName},
        {kPrivate, {"network_name:default", "user_descriptor:0XFE"}, kName + kPrivate},
        // A name past the twenty descriptors the tree shows goes: one name
        // is left.
        {kPrivate.repeated(20) + "64,1,41.,|", QStringList(20, "user_descriptor:0XFE").mid(0), kName + kPrivate.repeated(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        TTreeView* tv2 = dvbtWith({{"net_name", in(1, c.stored)}});
        use(tv2, kNetwork, nit().Tnetname);
        QStringList expected;
        for (const QString& x : c.children)
            expected << "  " + x;
        // Applies to the last case, where the list holds just the twenty private descriptors. With
        // the new name in front the tree has 21 nodes. The old name "A", stored in place 21, is
        // gone from the stored value.
        if (c.children.size() == 20)
            expected.prepend("  network_name:default");
        EXPECT_EQ(below(pathNode(tv2, kNetwork)).mid(1), expected);
        EXPECT_EQ(sec("net_name"), c.section);
        EXPECT_FALSE(nit().Tnetname->isVisible());
    }
}

TEST_F(NitCommandsTest, LogicalChannelNodePlacementAndEntries) {
    // An entry is service id, visible flag and channel number. The new descriptor node goes after
    // the network name when there is one and before the user descriptors. With "1,1,1,|7,0,3,|"
    // stored, the highest service is 7 and the highest number 3, so the entry added is "8,1,4,|".
    struct Case {
        QString names;
        QString lcn;
        QStringList children;
        QString stored;
    } cases[] = {
        {kName + kPrivate, "",
         {"network_name:default", "logical_channel_descriptor", "  service_id:1", "user_descriptor:0XFE"}, "1,1,1,|"},
        {kPrivate, "", {"logical_channel_descriptor", "  service_id:1", "user_descriptor:0XFE"}, "1,1,1,|"},
        {kName, "", {"network_name:default", "logical_channel_descriptor", "  service_id:1"}, "1,1,1,|"},
        {"", "", {"logical_channel_descriptor", "  service_id:1"}, "1,1,1,|"},
        // Entries stored without their node: each maximum goes on by one.
        {kPrivate + kPrivate, "1,1,1,|7,0,3,|",
         {"logical_channel_descriptor", "  service_id:8", "user_descriptor:0XFE", "user_descriptor:0XFE"},
         "1,1,1,|7,0,3,|8,1,4,|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.toStdString());
        // The tree is built before the logical channels are stored. In the last case it therefore
        // has no descriptor node and still offers the item, although entries exist. The new node
        // shows just the added service 8, while the stored text keeps all three.
        TTreeView* tv2 = dvbtWith({{"net_name", in(1, c.names)}});
        set("Dev", "net_lcn_des", in(1, c.lcn));
        use(tv2, kNetwork, nit().Tlnc);
        QStringList expected{"network_descriptor"};
        for (const QString& x : c.children)
            expected << "  " + x;
        EXPECT_EQ(below(pathNode(tv2, kNetwork)), expected);
        EXPECT_EQ(sec("net_lcn_des"), c.stored);
        EXPECT_FALSE(nit().Tlnc->isVisible());
    }
    // On the descriptor node: an entry, no second node; other sections kept.
    set("Dev", "net_lcn_des", "1,1,1,|7,0,3,|\\2,1,2,|\\\\\\");
    // The rebuild makes the stored entries visible, so the command can be used on the descriptor
    // node itself. Section 2 holds an entry of its own that a DVB-T add must carry over unchanged.
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    use(nit().tv2, kNetwork + QStringList{"logical_channel_descriptor"}, nit().Tlnc);
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|7,0,3,|8,1,4,|\\2,1,2,|\\\\\\");
    EXPECT_EQ(below(pathNode(nit().tv2, kNetwork + QStringList{"logical_channel_descriptor"})),
              QStringList({"logical_channel_descriptor", "  service_id:1", "  service_id:7", "  service_id:8"}));
    // The encoder multiplexer keeps its channels in section 1 alone.
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    use(nit().TreeView10, {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"}, nit().g4lnc);
    // The encoder multiplexer writes the whole value anew: the entry 9 with number 5 joins section
    // 1, and the entry that section 2 held is dropped.
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|7,0,3,|8,1,4,|9,1,5,|\\\\\\\\");
}

TEST_F(NitCommandsTest, PrivateDescriptorsOnStreamsAndTheNetworkLoop) {
    // Stream 2 occupies slot 1, so the descriptors of stream 4 must open slot 2 and leave the
    // first as it is.
    TTreeView* tv2 = dvbtWith({{"private_des_ts_id", slotList({"2"}, 80)}, {"private_des_net_id", slotList({"0002"}, 80)},
                               {"private_des", slotList({"5.0.|"}, 80)}});
    frm->state.NextTsId = 4;
    use(tv2, kLoop, nit().Tts);
    const QStringList ts = kLoop + QStringList{"transport_stream_id:4"};
    use(tv2, ts, nit().Tprivatedescriptor);
    // DVB-T keeps the item; on the same stream it adds nothing more.
    EXPECT_TRUE(nit().Tprivatedescriptor->isVisible());
    // On the stream node the command creates the first descriptor and nothing more. Further ones
    // are added on the "user_descriptor" node, as the next step does, which is why two tags are
    // expected after three uses.
    again(nit().Tprivatedescriptor);
    use(tv2, ts + QStringList{"user_descriptor"}, nit().Tprivatedescriptor);
    EXPECT_EQ(below(pathNode(tv2, ts)), QStringList({"transport_stream_id:4", "  original_network_id:0001",
                                                     "  user_descriptor", "    tag:0XFE", "    tag:0XFE"}));
    // Commas separate the slots of this value, so a descriptor inside a slot is written with dots
    // between its fields and dashes after its bytes. The network loop stores the same descriptor
    // as "254,1,00.,|". The two forms are not interchangeable.
    EXPECT_EQ(slot("private_des", 2), "254.1.00-.|254.1.00-.|");
    EXPECT_EQ(slot("private_des_ts_id", 2), "4");
    EXPECT_EQ(slot("private_des_net_id", 2), "0001");
    EXPECT_EQ(slot("private_des", 1), "5.0.|");
    use(tv2, kNetwork, nit().Tprivatedescriptor);
    again(nit().Tprivatedescriptor);
    EXPECT_EQ(sec("net_name"), kPrivate + kPrivate);
    EXPECT_EQ(below(pathNode(tv2, kNetwork)),
              QStringList({"network_descriptor", "  user_descriptor:0XFE", "  user_descriptor:0XFE"}));

    // A stream whose last descriptor was deleted keeps its slot for the
    // next one (a second slot of its id would never be read).
    use(tv2, ts + QStringList{"user_descriptor", "tag:0XFE"}, nit().Tdelete);
    // Both tags have the same text and pathNode() returns the first match, so the same path
    // removes first one and then the other.
    use(tv2, ts + QStringList{"user_descriptor", "tag:0XFE"}, nit().Tdelete);
    EXPECT_EQ(slot("private_des", 2), "");
    EXPECT_EQ(slot("private_des_ts_id", 2), "4");
    use(tv2, ts + QStringList{"user_descriptor"}, nit().Tprivatedescriptor);
    EXPECT_EQ(slot("private_des", 2), "254.1.00-.|");
    // The id must not have been stored a second time: the new descriptor returned to slot 2, which
    // still carried the id 4.
    EXPECT_EQ(slot("private_des_ts_id", 3), "");

    // The QAM 4 in 1 hides the item after a stream's first descriptor.
    resetValues();
    TTreeView* t = nit().TreeView12;
    use(t, {"CH4"}, nit().q4Section);
    use(t, {"CH4", "section:0", "transport_stream_loop"}, nit().q4ts);
    use(t, {"CH4", "section:0", "transport_stream_loop", "transport_stream_id:1"}, nit().q4privatedescriptor);
    EXPECT_FALSE(nit().q4privatedescriptor->isVisible());
    // CH4 stands for section 4, so the descriptor is in the first slot there and section 1 stays
    // empty.
    EXPECT_EQ(slot("private_des", 1, 4), "254.1.00-.|");
    EXPECT_EQ(slot("private_des", 1, 1), "");
}

TEST_F(NitCommandsTest, SingleMuxMembersForItsPageHandlers) {
    resetValues();
    // Section 2 has a logical channel entry, so that the test can see whether the single
    // multiplexer keeps the other sections when it adds to the first.
    put({{"net_lcn_des", "1,1,1,|\\5,1,5,|\\\\\\"}, {"o_i_td", "0,1,5,"}, {"o_i_pg", "1,0,0,"}});
    set("Mux_Descriptor", "pdes", "1,0,0,4,0,|2,0,0,4,0,|\\9,0,0,1,0,|\\");
    // The page's output NIT and SDT branches as its code builds them.
    TTreeView* t = frm->parts.singleMux().TreeView6;
    // The output branch is put together by hand and not by BuildNitTree, so the tree and the store
    // differ at first: the stored channel entry 1 has no node. The stream's original network is
    // 0009, different from the network id 0001, to show which of them is stored.
    TTreeNode* section = t->Items.AddChild(pathNode(t, {"Output Information", "NIT"}), "section:0");
    t->Items.AddChild(section, "network_id:0001");
    TTreeNode* network = t->Items.AddChild(section, "network_descriptor");
    TTreeNode* ts = t->Items.AddChild(t->Items.AddChild(section, "transport_stream_loop"), "transport_stream_id:3");
    t->Items.AddChild(ts, "original_network_id:0009");
    t->Items.AddChild(ts, "service_list");
    t->Items.AddChild(ts, "user_descriptor");
    TTreeNode* sdt = pathNode(t, {"Output Information", "SDT"});
    for (const char* text : {"transport_stream_id:1", "network_id:0001"})
        t->Items.AddChild(sdt, text);
    // Each service node keeps the program it stands for, as the page makes it.
    const struct { const char* text; int channel, program; } services[] = {
        {"service_id:5", 1, 2}, {"service_id:6", 2, 1}, {"service_id:7", 6, 1}};
    for (const auto& s : services)
        programtree::KeepServiceProgram(t->Items.AddChild(sdt, s.text), s.channel, s.program);

    t->SetSelected(network);
    NitEditor& single = nit().editor(NitPage::SingleMux);
    single.AddLcnDescriptor();
    // The next entry, 2 with number 2, joins section 1, and the entry 5 of section 2 is dropped,
    // as on the encoder multiplexer.
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|2,1,2,|\\\\\\\\");
    EXPECT_TRUE(single.AddNetworkPrivateDescriptor());
    EXPECT_EQ(sec("net_name"), kPrivate);
    // The network descriptor was the last node selected here. The stream is found by the id passed
    // in, so these two calls do not depend on a selection inside the stream.
    EXPECT_TRUE(single.AddService("3"));
    EXPECT_TRUE(single.AddTsPrivateDescriptor("3"));
    EXPECT_EQ(below(network), QStringList({"network_descriptor", "  logical_channel_descriptor", "    service_id:2",
                                           "  user_descriptor:0XFE"}));
    EXPECT_EQ(below(ts), QStringList({"transport_stream_id:3", "  original_network_id:0009", "  service_list",
                                      "    service_id:1->Digital-TV", "  user_descriptor", "    tag:0XFE"}));
    // The network id stored with a service list is the stream's original_network_id, 0009, and not
    // the 0001 of the section.
    EXPECT_EQ(slot("service_list_net_id", 1), "0009");
    EXPECT_EQ(slot("private_des", 1), "254.1.00-.|");

    // Program descriptors go to the program each service node keeps.
    t->SetSelected(pathNode(t, {"Output Information", "SDT", "service_id:5"}));
    EXPECT_TRUE(frm->parts.singleMux().AddProgramDescriptorSingleMux());
    t->SetSelected(pathNode(t, {"Output Information", "SDT", "service_id:6"}));
    EXPECT_TRUE(frm->parts.singleMux().AddProgramDescriptorSingleMux());
    // "service_id:5" keeps channel 1, program 2, so the second entry before the first backslash
    // gets the descriptor. "service_id:6" keeps channel 2, program 1, the first entry after that
    // backslash. The entry of channel 1, program 1 is unchanged.
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), "1,0,0,4,0,|2,0,0,4,0,254.2.0-0-.,|\\9,0,0,1,0,254.2.0-0-.,|\\");
    EXPECT_EQ(below(sdt).filter("tag"), QStringList({"    tag:0xFE", "    tag:0xFE"}));
    // A program the list does not hold: nothing.
    const QByteArray before = settingsBytes();
    // This node keeps channel 6, for which "pdes" has no entry. The call must report false and
    // leave both the node and the file as they were.
    t->SetSelected(pathNode(t, {"Output Information", "SDT", "service_id:7"}));
    EXPECT_FALSE(frm->parts.singleMux().AddProgramDescriptorSingleMux());
    EXPECT_EQ(pathNode(t, {"Output Information", "SDT", "service_id:7"})->Count(), 0);
    EXPECT_EQ(settingsBytes(), before);
}

// ----- Refusals -----------------------------------------------------------------------------------

// A service list slot of `count` Digital-TV services from firstId on.
QString services(int count, int firstId) {
    QString bytes;
    // Each id is written as two hexadecimal bytes, high byte first, followed by type 01.
    // services(2, 65534) gives "65.6.FF-FE-01-FF-FF-01-.", the highest two ids that fit.
    for (int i = 0; i < count; ++i)
        bytes += QString("%1-%2-01-").arg((firstId + i) >> 8, 2, 16, QChar('0')).arg((firstId + i) & 0xFF, 2, 16, QChar('0')).toUpper();
    return QString("65.%1.%2.").arg(count * 3).arg(bytes);
}

// `count` logical channel entries 1..count, the last with lastNumber.
QString lcn(int count, int lastNumber) {
    QString out;
    // The last entry's number can differ from its place, so a test reaches the limit with few
    // entries: lcn(2, 1023) is "1,1,1,|2,1,1023,|".
    for (int i = 1; i <= count; ++i)
        out += QString("%1,1,%2,|").arg(i).arg(i == count ? lastNumber : i);
    return out;
}

TEST_F(NitCommandsTest, CommandsThatWouldNotFitAreRefused) {
    // Ids 101 to 180 fill all 80 slots and none of them is 4, the stream the commands work on. The
    // command finds neither a slot of that stream nor a free one. The 40 ids below do the same for
    // the delivery descriptors.
    const QString full80 = [] {
        QStringList ids;
        for (int i = 1; i <= 80; ++i)
            ids << QString::number(100 + i);
        return slotList(ids, 80);
    }();
    const QString fortyIds = [] {
        QStringList ids;
        for (int i = 1; i <= 40; ++i)
            ids << QString::number(100 + i);
        return slotList(ids);
    }();
    // Full lists go into "behind": they are stored once the tree stands, so stream 4 is still
    // there to select although the store no longer holds its id. Values whose own nodes are
    // selected, such as a service list, go into "shown".
    struct Case {
        const char* what;
        // Stored before the tree is built (its nodes show them) and after.
        std::vector<std::pair<const char*, QString>> shown, behind;
        QStringList path;
        QAction* NitEditors::*item;
        QString message;
    } cases[] = {
        {"41st cable descriptor", {}, {{"qam_ts_id", in(1, fortyIds)}}, kLoop + QStringList{"transport_stream_id:4"},
         &NitEditors::Tqam, "This section holds no more delivery descriptors of this kind!"},
        {"81st service list", {}, {{"service_list_ts_id", in(1, full80)}}, kLoop + QStringList{"transport_stream_id:4"},
         &NitEditors::TSerivicelist, "This section holds no more transport streams with descriptors!"},
        {"81st private slot", {}, {{"private_des_ts_id", in(1, full80)}}, kLoop + QStringList{"transport_stream_id:4"},
         &NitEditors::Tprivatedescriptor, "This section holds no more transport streams with descriptors!"},
        {"service_id 65536",
         {{"service_list_ts_id", in(1, slotList({"4"}, 80))}, {"service_list", in(1, slotList({services(2, 65534)}, 80))}},
         {},
         kLoop + QStringList{"transport_stream_id:4", "service_list"},
         &NitEditors::TSerivicelist,
         "The next service_id would be above 65535!"},
        {"logical channel 1024", {{"net_lcn_des", in(1, lcn(2, 1023))}}, {},
         kDvbt + QStringList{"network_descriptor", "logical_channel_descriptor"}, &NitEditors::Tlnc,
         "The next service_id or logical channel number would not fit (65535, 1023)!"},
        {"value past what the store reads back", {{"net_name", in(1, kPrivate.repeated(32760 / kPrivate.size()))}}, {},
         kNetwork, &NitEditors::Tprivatedescriptor, "The stored NIT of this device would grow too long!"},
    };
    // In the last case kPrivate is 11 characters, and 32760 / 11 gives 2978 copies, 32758
    // characters. With four backslashes the value has 32762, and one more descriptor would make it
    // 32773. The case has to start just below the limit, so that this single add is what goes over
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stream 4 with its cable descriptor (taken off the tree where the
        // command adds one).
        TTreeView* tv2 = dvbtWith({{"qam_ts_id", in(1, slotList({"4"}))}, {"qam_net_id", in(1, slotList({"0001"}))}});
        for (const auto& [key, v] : c.shown)
            set("Dev", key, v);
        nit().editor(NitPage::Dvbt).BuildNitTree(1);
        for (const auto& [key, v] : c.behind)
            set("Dev", key, v);
        // A stream that has a delivery descriptor is not offered another, so use() would stop at
        // the hidden item. Removing the node alone leaves the full stored list, which is what the
        // command must refuse.
        if (c.item == &NitEditors::Tqam)
            pathNode(tv2, kLoop + QStringList{"transport_stream_id:4", "QAM_descriptor"})->Delete();
        // Taken after all preparation, so that any difference comes from the command. The dialog
        // script starts here as well and counts this refusal alone.
        const QByteArray before = settingsBytes();
        const QStringList shape = dump(tv2);
        testsupport::ScriptedDialogs dialogs;
        use(tv2, c.path, nit().*c.item);
        // Exactly one message is expected. None would leave the user without a reason, and two
        // would mean that the refusal is reported at more than one level.
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, c.message);
        EXPECT_EQ(settingsBytes(), before);
        EXPECT_EQ(dump(tv2), shape);
    }
    // In Chinese the same refusal says it in Chinese.
    frm->text.LanguageFlag = 1;
    // All 40 cable slots are taken again, this time with their streams in the tree. The counter is
    // moved to 200, so the added stream is new and has no descriptor yet.
    TTreeView* tv2 = dvbtWith({{"qam_ts_id", in(1, fortyIds)}});
    frm->state.NextTsId = 200;
    use(tv2, kLoop, nit().Tts);
    testsupport::ScriptedDialogs dialogs;
    use(tv2, kLoop + QStringList{"transport_stream_id:200"}, nit().Tqam);
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().text, "本段已没有空位存放此类传送系统描述符！");
    EXPECT_EQ(dialogs.last().caption, "提示");
}

TEST_F(NitCommandsTest, AFullServiceListOrLogicalChannelDescriptorTakesOneMore) {
    // The 86th service and the 64th logical channel entry are added like
    // the first: what the descriptor can carry is the NIT builder's matter.
    TTreeView* tv2 = dvbtWith({{"qam_ts_id", in(1, slotList({"4"}))},
                               {"qam_net_id", in(1, slotList({"0001"}))},
                               {"service_list_ts_id", in(1, slotList({"4"}, 80))},
                               {"service_list", in(1, slotList({services(85, 1)}, 80))},
                               {"net_lcn_des", in(1, lcn(63, 63))}});
    testsupport::ScriptedDialogs dialogs;
    const QStringList list = kLoop + QStringList{"transport_stream_id:4", "service_list"};
    use(tv2, list, nit().TSerivicelist);
    EXPECT_EQ(slot("service_list", 1), services(86, 1));
    EXPECT_EQ(pathNode(tv2, list)->Count(), 86);
    EXPECT_EQ(pathNode(tv2, list)->GetLastChild()->Text(), "service_id:86->Digital-TV");
    const QStringList channels = kNetwork + QStringList{"logical_channel_descriptor"};
    use(tv2, channels, nit().Tlnc);
    EXPECT_EQ(sec("net_lcn_des"), lcn(63, 63) + "64,1,64,|");
    EXPECT_EQ(pathNode(tv2, channels)->GetLastChild()->Text(), "service_id:64");
    EXPECT_EQ(dialogs.count(), 0u);
}

// ----- Deletes ------------------------------------------------------------------------------------

class NitDeleteTest : public NitCommandsTest {
protected:
    // CH2 of the QAM 4 in 1 with names, channels, streams and lists.
    void SetUp() override {
        // The base class opens the window and selects "Dev" before anything is stored. The tree is
        // built last, after the values it is to show.
        NitCommandsTest::SetUp();
        resetValues();
        // The neighbours are filled as well, so that a delete which hits the wrong section or slot
        // is noticed: sections 1 and 3 have logical channels, streams 1 and 6 surround stream 5,
        // and the service lists have an empty slot 2.
        put({{"net_id", in(2, "0002")},
             {"net_name", in(2, kName + kPrivate + "5,1,01.,|")},
             {"net_lcn_des", "9,1,9,|\\1,1,1,|2,1,2,|\\3,1,3,|\\\\"},
             {"qam_ts_id", in(2, slotList({"1", "5", "6"}))},
             {"qam_net_id", in(2, slotList({"0001", "0005", "0006"}))},
             {"qam_rf", in(2, slotList({"100", "500", "600"}))},
             {"service_list_ts_id", in(2, slotList({"1", "", "2", "3", "5", "6"}, 80))},
             {"service_list_net_id", in(2, slotList({"0001", "", "0002", "0003", "0005", "0006"}, 80))},
             {"service_list", in(2, slotList({"65.3.00-01-01-.", "", "65.3.00-02-01-.", "65.3.00-03-01-.",
                                            "65.9.00-0A-01-00-0B-02-00-0C-01-.", "65.3.00-06-01-."},
                                           80))},
             {"private_des_ts_id", in(2, slotList({"5"}, 80))},
             {"private_des_net_id", in(2, slotList({"0005"}, 80))},
             {"private_des", in(2, slotList({"254.1.00-.|7.1.AA-.|"}, 80))}});
        nit().editor(NitPage::Qam4).BuildNitTree(2);
    }
    QStringList ch2(const QStringList& path) const { return QStringList{"CH2", "section:0"} + path; }
    // Stream 5 is the one most tests delete from. It is cable slot 2, service list slot 5 and
    // private slot 1, so a handler that used one index for all the lists would go wrong.
    QStringList ts5(const QStringList& path = {}) const {
        return ch2(QStringList{"transport_stream_loop", "transport_stream_id:5"} + path);
    }
};

TEST_F(NitDeleteTest, ServicesFromTheStoredSlot) {
    TTreeView* t = nit().TreeView12;
    // The grid showed another stream's list last: the delete does not use it.
    t->SetSelected(pathNode(t, ch2({"transport_stream_loop", "transport_stream_id:6", "service_list", "service_id:6->Digital-TV"})));
    use(t, ts5({"service_list", "service_id:11->Digital-audio"}), nit().q4delete);
    // Service 11 is 00-0B-02, the middle one of three. Its three bytes go, the length falls from 9
    // to 6, and services 10 and 12 keep their order.
    EXPECT_EQ(slot("service_list", 5, 2), "65.6.00-0A-01-00-0C-01-.");
    EXPECT_EQ(below(pathNode(t, ts5({"service_list"}))),
              QStringList({"service_list", "  service_id:10->Digital-TV", "  service_id:12->Digital-TV"}));
    // The only service of a list: its slot empties in place, the node
    // "service_list" stays without children.
    use(t, ch2({"transport_stream_loop", "transport_stream_id:6", "service_list", "service_id:6->Digital-TV"}),
        nit().q4delete);
    // The list of stream 6 is emptied with both its ids, but slot 5 before it does not move.
    // Deleting a whole stream is different: there the slots close up.
    for (const char* key : {"service_list", "service_list_ts_id", "service_list_net_id"})
        EXPECT_EQ(slot(key, 6, 2), "") << key;
    EXPECT_EQ(slot("service_list_ts_id", 5, 2), "5");
    EXPECT_EQ(pathNode(t, ch2({"transport_stream_loop", "transport_stream_id:6", "service_list"}))->Count(), 0);
}

TEST_F(NitDeleteTest, StreamLeavesEveryList) {
    TTreeView* t = nit().TreeView12;
    use(t, ts5(), nit().q4delete);
    // The second cable slot is removed from each key, so stream 6 moves to slot 2 together with
    // its frequency and network id. If one key were left out, the stream would take over the
    // values of stream 5.
    EXPECT_EQ(sec("qam_ts_id", 2), slotList({"1", "6"}));
    EXPECT_EQ(sec("qam_rf", 2), slotList({"100", "600"}));
    EXPECT_EQ(sec("qam_net_id", 2), slotList({"0001", "0006"}));
    // Service list slot 5 goes, the later ones move up.
    EXPECT_EQ(sec("service_list_ts_id", 2), slotList({"1", "2", "3", "6"}, 80));
    // Slot 2, empty from the start, is closed up along with the deleted one. The list of stream 6
    // therefore moves two places, from slot 6 to slot 4.
    EXPECT_EQ(slot("service_list", 4, 2), "65.3.00-06-01-.");
    EXPECT_EQ(sec("private_des_ts_id", 2), slotList({}, 80));
    EXPECT_EQ(pathNode(t, ts5()), nullptr);
    EXPECT_EQ(sec("qam_ts_id", 1), "");
    // A stream with nothing but its original_network_id: the tree only.
    use(t, ch2({"transport_stream_loop"}), nit().q4ts);
    const QByteArray before = settingsBytes();
    // The highest id left is 6, so the stream just added is 7. It was never stored, and deleting
    // it must not rewrite the file.
    use(t, ch2({"transport_stream_loop", "transport_stream_id:7"}), nit().q4delete);
    EXPECT_EQ(pathNode(t, ch2({"transport_stream_loop", "transport_stream_id:7"})), nullptr);
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(NitDeleteTest, NetworkDescriptorsByWhichOfTheirKind) {
    TTreeView* t = nit().TreeView12;
    // name, logical channels, two user descriptors: the first user node
    // (position 2) is stored descriptor 2.
    use(t, ch2({"network_descriptor", "user_descriptor:0XFE"}), nit().q4delete);
    // pathNode() finds the first user node. In the tree it comes after the logical channel node,
    // which is not part of "net_name", so the node's position cannot be used directly as an index
    // into the stored text.
    EXPECT_EQ(sec("net_name", 2), kName + "5,1,01.,|");
    // Without the logical channel node the first user node sits at 1.
    use(t, ch2({"network_descriptor", "logical_channel_descriptor"}), nit().q4delete);
    // Only section 2 is emptied. The entries of sections 1 and 3 stay, unlike on the encoder
    // multiplexer.
    EXPECT_EQ(value("Dev", "net_lcn_des"), "9,1,9,|\\\\3,1,3,|\\\\");
    use(t, ch2({"network_descriptor", "user_descriptor:0X05"}), nit().q4delete);
    EXPECT_EQ(sec("net_name", 2), kName);

    // A parsed NIT in another order: private, name, private. The tree
    // shows the name first; each node removes its own descriptor.
    set("Dev", "net_name", in(2, kPrivate + kName + "5,1,01.,|"));
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    use(t, ch2({"network_descriptor", "network_name:default"}), nit().q4delete);
    // The name is the first node but the second stored descriptor. Deleting by position would have
    // removed the private one in front of it.
    EXPECT_EQ(sec("net_name", 2), kPrivate + "5,1,01.,|");
    set("Dev", "net_name", in(2, kPrivate + kName + "5,1,01.,|"));
    nit().editor(NitPage::Qam4).BuildNitTree(2);
    use(t, ch2({"network_descriptor", "user_descriptor:0X05"}), nit().q4delete);
    // Here the second user node is the third stored descriptor, so it has to be counted among its
    // own kind.
    EXPECT_EQ(sec("net_name", 2), kPrivate + kName);
}

TEST_F(NitDeleteTest, LogicalChannelsAndPrivateDescriptors) {
    TTreeView* t = nit().TreeView12;
    use(t, ch2({"network_descriptor", "logical_channel_descriptor", "service_id:1"}), nit().q4delete);
    // One entry of section 2 goes and the other remains, with the sections around it unchanged.
    EXPECT_EQ(value("Dev", "net_lcn_des"), "9,1,9,|\\2,1,2,|\\3,1,3,|\\\\");
    // The second of two private descriptors, then the stream's node.
    use(t, ts5({"user_descriptor", "tag:0X07"}), nit().q4delete);
    EXPECT_EQ(slot("private_des", 1, 2), "254.1.00-.|");
    // Deleting the "user_descriptor" node gives up the slot, ids included. Deleting its last tag
    // one by one would have kept the id.
    use(t, ts5({"user_descriptor"}), nit().q4delete);
    for (const char* key : {"private_des", "private_des_ts_id", "private_des_net_id"})
        EXPECT_EQ(slot(key, 1, 2), "") << key;
    // The encoder multiplexer empties every section's logical channels.
    set("Dev", "net_id", in(1, "0001"));
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    set("Dev", "net_lcn_des", "9,1,9,|\\1,1,1,|\\3,1,3,|\\\\");
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    use(nit().TreeView10, {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"}, nit().g4delete);
    // The entries of sections 2 and 3 are gone too, although the node deleted is below
    // "section:0".
    EXPECT_EQ(value("Dev", "net_lcn_des"), "\\\\\\\\");
}

TEST_F(NitDeleteTest, NodeWhoseSlotIsMissingStays) {
    TTreeView* t = nit().TreeView12;
    // The ids were changed behind the tree's back.
    set("Dev", "service_list_ts_id", in(2, slotList({"1"}, 80)));
    set("Dev", "private_des_ts_id", in(2, slotList({}, 80)));
    const QByteArray before = settingsBytes();
    // The paths cover a whole list, one service, a whole descriptor group and one tag. With no
    // slot of stream 5 in the store, each delete must leave the node too, or the tree would show a
    // removal that never took place.
    for (const QStringList& path : {ts5({"service_list"}), ts5({"service_list", "service_id:10->Digital-TV"}),
                                    ts5({"user_descriptor"}), ts5({"user_descriptor", "tag:0XFE"})}) {
        use(t, path, nit().q4delete);
        EXPECT_NE(pathNode(t, path), nullptr) << path.join('/').toStdString();
    }
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(NitDeleteTest, SectionNodes) {
    TTreeView* t = nit().TreeView12;
    use(t, {"CH1"}, nit().q4Section);
    use(t, {"CH3"}, nit().q4Section);
    // Stored after the sections were added, so the tree does not show these streams. The next add
    // under CH3 still takes the stored 4 into account: the stream becomes 5 and the counter 6.
    put({{"qam_ts_id", secs({slotList({"1"}), slotList({"1", "5", "6"}), slotList({"4"}), slotList({"8"})})}});
    use(t, {"CH3", "section:0", "transport_stream_loop"}, nit().q4ts);
    EXPECT_EQ(frm->state.NextTsIdQam4[2], 6);
    use(t, {"CH3", "section:0"}, nit().q4delete);
    EXPECT_EQ(value("Dev", "net_id"), "0001\\0002\\\\\\");
    // One section's slots are emptied in place. Sections 1, 2 and 4 must keep theirs, even section
    // 4, which has a stream but no network id.
    EXPECT_EQ(value("Dev", "qam_ts_id"), secs({slotList({"1"}), slotList({"1", "5", "6"}), slotList({}), slotList({"8"})}));
    EXPECT_EQ(frm->state.NextTsIdQam4[2], 0);
    EXPECT_FALSE(pathNode(t, {"CH3"})->HasChildren());
    use(t, {"CH3"}, nit().q4Section);
    use(t, {"CH3", "section:0", "transport_stream_loop"}, nit().q4ts);
    // With section 3 emptied and its counter back at 0, numbering starts again at 1.
    EXPECT_NE(pathNode(t, {"CH3", "section:0", "transport_stream_loop", "transport_stream_id:1"}), nullptr);

    // DVB-T: every NIT value of the device empties, the counter with them.
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    frm->state.NextTsId = 12;
    use(nit().tv2, kDvbt, nit().Tdelete);
    EXPECT_EQ(value("Dev", "net_id"), "\\\\\\\\");
    // The DVB-T delete clears the device's whole output NIT, so CH1 and CH2 values stored earlier
    // go as well. The commas remain in the first section alone, the form ClearOutputNit leaves.
    EXPECT_EQ(value("Dev", "cofdm_rf"), QString(40, ',') + "\\\\\\\\");
    EXPECT_EQ(value("Dev", "qam_ts_id"), QString(40, ',') + "\\\\\\\\");
    EXPECT_EQ(frm->state.NextTsId, 0);
    EXPECT_FALSE(nit().tv2->Items.GetFirstNode()->HasChildren());
}

TEST_F(NitDeleteTest, EncoderMuxSections) {
    put({{"net_id", "0001\\0002\\\\\\"}, {"qam_ts_id", secs({slotList({"3"}), slotList({"1", "5", "6"}), slotList({}), slotList({})})},
         {"qam_net_id", secs({slotList({"0001"}), slotList({"0001", "0005", "0006"}), slotList({}), slotList({})})}});
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    TTreeView* t = nit().TreeView10;
    // A value that no add in this test produces, so the check at the end can tell a counter left
    // alone from one that was recomputed.
    frm->state.NextTsId = 9;
    // A node of section 2 stands for no section-1 value: the tree only.
    QByteArray before = settingsBytes();
    // Stream 1 is stored in section 2, but this page's deletes act on section 1. The node
    // disappears while the stored stream stays, and so does the section itself in the next step.
    use(t, {"NIT", "section:1", "transport_stream_loop", "transport_stream_id:1"}, nit().g4delete);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(pathNode(t, {"NIT", "section:1", "transport_stream_loop", "transport_stream_id:1"}), nullptr);
    use(t, {"NIT", "section:1"}, nit().g4delete);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(pathNode(t, {"NIT", "section:1"}), nullptr);
    // "section:0" empties every NIT value, sections 2 to 4 too; the
    // counter stays.
    use(t, {"NIT", "section:0"}, nit().g4delete);
    EXPECT_EQ(value("Dev", "net_id"), "\\\\\\\\");
    EXPECT_EQ(value("Dev", "qam_ts_id"), QString(40, ',') + "\\\\\\\\");
    EXPECT_EQ(value("Dev", "cofdm_other"), QString(40, ',') + "\\\\\\\\");
    EXPECT_EQ(value("Dev", "private_des_net_id"), QString(80, ',') + "\\\\\\\\");
    EXPECT_EQ(frm->state.NextTsId, 9);
    EXPECT_FALSE(t->Items.GetFirstNode()->HasChildren());
    // Rebuilding from the store shows that the sections are really gone and were not just taken
    // off the tree.
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    EXPECT_FALSE(t->Items.GetFirstNode()->HasChildren());
}

// ----- A NIT made from nothing ----------------------------------------------------------------

std::vector<uint8_t> hex(const char* text) {
    std::vector<uint8_t> out;
    // Takes bytes as two-digit hexadecimal text with spaces between them. Empty parts are skipped,
    // so extra spaces do no harm.
    for (const QString& b : QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts))
        out.push_back(uint8_t(b.toInt(nullptr, 16)));
    return out;
}

TEST_F(NitCommandsTest, DvbtNitFromNothingReadsBackAsTheTreeShows) {
    resetValues();
    TTreeView* tv2 = nit().tv2;
    use(tv2, {"NIT"}, nit().TSection);
    use(tv2, kLoop, nit().Tts);
    again(nit().Tts);
    const QStringList ts1 = kLoop + QStringList{"transport_stream_id:1"};
    const QStringList ts2 = kLoop + QStringList{"transport_stream_id:2"};
    // The streams get different kinds of descriptors, and the network loop gets a name, channels
    // and a private one. The commands are used in an order unlike that of the finished tree, so
    // the expected lines also check where each node is inserted.
    use(tv2, ts1, nit().Tqam);
    use(tv2, ts2, nit().TCOFDM);
    use(tv2, ts1, nit().TSerivicelist);
    use(tv2, ts1 + QStringList{"service_list"}, nit().TSerivicelist);
    use(tv2, kNetwork, nit().Tnetname);
    use(tv2, kNetwork, nit().Tlnc);
    use(tv2, kNetwork + QStringList{"logical_channel_descriptor"}, nit().Tlnc);
    use(tv2, kNetwork, nit().Tprivatedescriptor);
    use(tv2, ts2, nit().Tprivatedescriptor);
    EXPECT_EQ(below(tv2->Items.GetFirstNode()),
              QStringList({"NIT", "  Section", "    network_id:0001", "    network_descriptor",
                           "      network_name:default", "      logical_channel_descriptor", "        service_id:1",
                           "        service_id:2", "      user_descriptor:0XFE", "    transport_stream_loop",
                           "      transport_stream_id:1", "        original_network_id:0001", "        QAM_descriptor",
                           "        service_list", "          service_id:1->Digital-TV",
                           "          service_id:2->Digital-TV", "      transport_stream_id:2",
                           "        original_network_id:0001", "        COFDM_descriptor", "        user_descriptor",
                           "          tag:0XFE"}));
    // What the tree shows is what it is built from again.
    const QStringList shown = dump(tv2);
    // A rebuild replaces the nodes the commands made with nodes made from the stored values. A
    // command that showed something without storing it, or stored it in another order, would
    // change the dump.
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    EXPECT_EQ(dump(tv2), shown);

    QByteArray block;
    ASSERT_TRUE(frm->parts.singleMux().BuildNit(0, 1, 0, block)) << frm->parts.singleMux().LastBuildError.toStdString();
    // The block consists of transport packets. The sections are collected from PID 0x0010, where
    // DVB carries the NIT, and read by a decoder that knows nothing of the stored text.
    const auto nit = fixtures::DecodeNit(
        fixtures::SectionsFromPackets(std::vector<uint8_t>(block.begin(), block.end()), 0x0010));
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 1);
    std::vector<std::pair<int, std::vector<uint8_t>>> network;
    for (const auto& d : nit->descriptors)
        network.push_back({d.tag, d.data});
    // Name and private descriptor arrive in the order shown, tag 64 as 0x40. The logical channels
    // are absent here although the tree shows them below the network descriptor.
    EXPECT_EQ(network, (std::vector<std::pair<int, std::vector<uint8_t>>>{{0x40, hex("64 65 66 61 75 6C 74")},
                                                                         {0xFE, hex("00")}}));
    ASSERT_EQ(nit->streams.size(), 2u);
    auto descriptors = [&](int i) {
        std::vector<std::pair<int, std::vector<uint8_t>>> out;
        for (const auto& d : nit->streams[std::size_t(i)].descriptors)
            out.push_back({d.tag, d.data});
        return out;
    };
    EXPECT_EQ(nit->streams[0].tsId, 1);
    EXPECT_EQ(nit->streams[0].originalNetworkId, 1);
    ASSERT_EQ(descriptors(0).size(), 2u);
    EXPECT_EQ(descriptors(0)[0].first, 0x44);
    // The digits are binary-coded decimal: 02 11 12 50 is 211.1250 MHz. In FF F2 the last digit 2
    // is RS(204/188), 03 is QAM64, and 00 68 75 0 is 6.8750 Msymbol/s. The final F means no inner
    // code. These are the defaults the menu command stored.
    EXPECT_EQ(descriptors(0)[0].second, hex("02 11 12 50 FF F2 03 00 68 75 0F"));
    EXPECT_EQ(descriptors(0)[1], (std::pair{0x41, hex("00 01 01 00 02 01")}));
    // The builder carries the logical channels with the last stream.
    EXPECT_EQ(nit->streams[1].tsId, 2);
    ASSERT_EQ(descriptors(1).size(), 3u);
    EXPECT_EQ(descriptors(1)[0].first, 0x5A);
    EXPECT_EQ(descriptors(1)[1], (std::pair{0xFE, hex("00")}));
    // Each entry takes four bytes: the service id, then 16 bits that hold the visible flag, five
    // reserved ones and a ten-bit channel number. Visible with number 1 gives FC 01, number 2
    // gives FC 02.
    EXPECT_EQ(descriptors(1)[2], (std::pair{0x83, hex("00 01 FC 01 00 02 FC 02")}));
}

} // namespace

// ----- Each control runs its own handler --------------------------------------------------------

namespace {

// The first node of the tree with that text below a node with the parent
// text; null when none.
TTreeNode* childOf(const TTreeView* tree, const QString& parent, const QString& text) {
    // The parent's text is needed because the same text can occur in more than one place. A top
    // node never matches.
    for (TTreeNode* n : tree->Items)
        if (n->Text() == text && n->Parent() && n->Parent()->Text() == parent)
            return n;
    return nullptr;
}

int childrenStartingWith(const TTreeNode* node, const QString& prefix) {
    int count = 0;
    // A null node counts as 0, so a path that is no longer there shows up as a wrong count and not
    // as a crash. An empty prefix matches each child.
    for (int i = 0; node && i < node->Count(); ++i)
        count += node->Item(i)->Text().startsWith(prefix) ? 1 : 0;
    return count;
}

class NitHandlersTest : public NitCommandsTest {
protected:
    // Section 1 with network 0001 and the stream 7 of the service-list
    // slots, without services, shown in every output tree.
    void buildOutputTrees() {
        resetValues();
        // Stream 7 has ids in a service list slot but no services and no delivery descriptor. That
        // makes it a node in the tree to which each kind of descriptor can still be added, and one
        // whose deletion changes a stored value.
        put({{"net_id", in(1, "0001")},
             {"service_list_ts_id", in(1, slotList({"7"}, 80))},
             {"service_list_net_id", in(1, slotList({"0001"}, 80))}});
        for (NitPage page : {NitPage::EncoderMux, NitPage::Qam4, NitPage::Dvbt, NitPage::Scrambler})
            nit().editor(page).BuildNitTree(1);
    }
};

TEST_F(NitHandlersTest, EachMenuItemAddsOrDeletesInItsOwnTree) {
    MuxPrograms& mux = frm->parts.mux();
    NitEditors& e = nit();
    struct Case {
        QAction* item;
        TTreeView* tree;
        QStringList path;
        // The child the item adds to the selected node; empty: the node goes.
        QString added;
        // Set for the items that add a section. They do nothing on a node that already has a
        // child, so they need trees without one.
        bool fromNothing = false;
    };
    std::vector<Case> cases;
    struct Page {
        TTreeView* tree;
        QStringList section;
        QString sectionText;
        // The cases below pick items by index: 0 section, 1 stream, 2 to 4 network loop, 5 to 8
        // stream descriptors, 9 delete. Changing the order in one page's list would pair its items
        // with the wrong nodes.
        std::array<QAction*, 10> items; // as the menus list them
    };
    for (const Page& p : {Page{e.TreeView10, {"NIT", "section:0"}, "section:0",
                               {e.g4Section, e.g4ts, e.g4netname, e.g4privatedescriptor, e.g4lnc, e.g4qam, e.g4qpsk,
                                e.g4COFDM, e.g4Serivicelist, e.g4delete}},
                          Page{e.TreeView12, {"CH1", "section:0"}, "section:0",
                               {e.q4Section, e.q4ts, e.q4netname, e.q4privatedescriptor, e.q4lnc, e.q4qam, e.q4qpsk,
                                e.q4COFDM, e.q4Serivicelist, e.q4delete}},
                          Page{e.tv2, {"NIT", "Section"}, "Section",
                               {e.TSection, e.Tts, e.Tnetname, e.Tprivatedescriptor, e.Tlnc, e.Tqam, e.Tqpsk, e.TCOFDM,
                                e.TSerivicelist, e.Tdelete}}}) {
        const QStringList network = p.section + QStringList{"network_descriptor"};
        const QStringList loop = p.section + QStringList{"transport_stream_loop"};
        const QStringList ts = loop + QStringList{"transport_stream_id:7"};
        cases.push_back({p.items[0], p.tree, {p.section.front()}, p.sectionText, true});
        cases.push_back({p.items[1], p.tree, loop, "transport_stream_id:"});
        cases.push_back({p.items[2], p.tree, network, "network_name:"});
        cases.push_back({p.items[3], p.tree, network, "user_descriptor:0XFE"});
        cases.push_back({p.items[4], p.tree, network, "logical_channel_descriptor"});
        cases.push_back({p.items[5], p.tree, ts, "QAM_descriptor"});
        cases.push_back({p.items[6], p.tree, ts, "QPSK_descriptor"});
        cases.push_back({p.items[7], p.tree, ts, "COFDM_descriptor"});
        cases.push_back({p.items[8], p.tree, ts, "service_list"});
        // The empty last field marks a delete: the case then expects the selected node itself to
        // be gone.
        cases.push_back({p.items[9], p.tree, ts, ""});
    }
    const QStringList scrambler{"Output Information", "NIT", "section:0"};
    const QStringList scramblerTs = scrambler + QStringList{"transport_stream_loop", "transport_stream_id:7"};
    const QStringList scramblerNetwork = scrambler + QStringList{"network_descriptor"};
    for (auto [item, path, added] : {std::tuple{mux.jrjqam, scramblerTs, "QAM_descriptor"},
                                     std::tuple{mux.jrjqpsk, scramblerTs, "QPSK_descriptor"},
                                     std::tuple{mux.jrjCOFDM, scramblerTs, "COFDM_descriptor"},
                                     std::tuple{mux.jrjSerivicelist, scramblerTs, "service_list"},
                                     std::tuple{mux.jrjnetname, scramblerNetwork, "network_name:"},
                                     std::tuple{mux.jrjprivatedescriptor, scramblerNetwork, "user_descriptor:0XFE"}})
        cases.push_back({item, mux.RzCheckTree1, path, QString::fromLatin1(added)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        if (c.fromNothing) {
            // The scrambler's tree is not rebuilt here, since none of its cases starts from
            // nothing.
            resetValues();
            for (NitPage page : {NitPage::EncoderMux, NitPage::Qam4, NitPage::Dvbt})
                e.editor(page).BuildNitTree(1);
        } else {
            buildOutputTrees();
        }
        // Looked up after the trees were rebuilt for this case, because a node pointer from before
        // the rebuild would no longer be valid.
        TTreeNode* node = pathNode(c.tree, c.path);
        ASSERT_NE(node, nullptr) << c.path.join('/').toStdString();
        c.tree->SetSelected(node);
        const int before = childrenStartingWith(node, c.added);
        c.item->trigger();
        if (c.added.isEmpty()) {
            EXPECT_EQ(pathNode(c.tree, c.path), nullptr);
            EXPECT_EQ(sec("service_list_ts_id"), slotList({}, 80));
        } else {
            // Found again by path, as the command may have rebuilt the tree. Exactly one more
            // child is expected: an item wired to another page's handler would add nothing here.
            EXPECT_EQ(childrenStartingWith(pathNode(c.tree, c.path), c.added), before + 1);
        }
    }
}

TEST_F(NitHandlersTest, EachTreeEventShowsTheNodeInItsOwnGrid) {
    NitEditors& e = nit();
    buildOutputTrees();
    // The input network is 0002 and the output network 0001, so a tree showing the wrong side
    // would not contain the node looked for.
    put({{"in_net_id", in(1, "0002")}});
    e.editor(NitPage::Qam4).BuildInputNitTree(1);
    e.editor(NitPage::Dvbt).BuildInputNitTree(1);
    const std::array<plat::TVerticalGrid*, 5> grids{e.cxVerticalGrid5, e.cxVerticalGrid6, e.cxVerticalGrid7,
                                                    e.cxVerticalGrid8, e.cxVerticalGrid9};
    struct Case {
        const char* event;
        TTreeView* tree;
        QString parent, text;
        plat::TVerticalGrid* grid;
        bool click;
    } cases[] = {
        {"TreeView10Change", e.TreeView10, "section:0", "network_id:0001", e.cxVerticalGrid5, false},
        {"TreeView11Change", e.TreeView11, "section:0", "network_id:0002", e.cxVerticalGrid6, false},
        {"TreeView12Change", e.TreeView12, "section:0", "network_id:0001", e.cxVerticalGrid7, false},
        {"tv1Change", e.tv1, "Section", "network_id:0002", e.cxVerticalGrid8, false},
        {"tv1Click", e.tv1, "Section", "network_id:0002", e.cxVerticalGrid8, true},
        {"tv2Change", e.tv2, "Section", "network_id:0001", e.cxVerticalGrid9, false},
        {"tv2Click", e.tv2, "Section", "network_id:0001", e.cxVerticalGrid9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        TTreeNode* node = childOf(c.tree, c.parent, c.text);
        ASSERT_NE(node, nullptr);
        // The two events need opposite starts. For a click the node is selected first, so that
        // only the click can fill the grid once it is cleared. For a change nothing is selected,
        // so that selecting the node really is a change.
        if (c.click)
            c.tree->SetSelected(node);
        else
            c.tree->SetSelected(nullptr);
        for (plat::TVerticalGrid* g : grids)
            g->ClearRows();
        if (c.click)
            c.tree->OnClick();
        else
            c.tree->SetSelected(node);
        // Exactly the expected grid may have rows. An event connected to a neighbouring page's
        // handler would fail twice: its own grid is empty and another one is filled.
        for (plat::TVerticalGrid* g : grids)
            EXPECT_EQ(!g->Rows().empty(), g == c.grid) << g->objectName().toStdString();
    }
}

TEST_F(NitHandlersTest, EachSaveToOutputCopiesItsChannelIntoItsOwnOutput) {
    NitEditors& e = nit();
    SingleMux& sm = frm->parts.singleMux();
    // Each case pairs a save command with the input tree it reads and the output tree that must
    // show the result. The multiplexer trees have "NIT" below each channel, so there the parent
    // text is needed to pick CH1.
    struct Case {
        QAction* item;
        NitPage page;
        TTreeView* input;
        QString inputParent, inputText; // the node selected; empty parent: a top node
        TTreeView* output;
    } cases[] = {
        {e.MenuItem25, NitPage::Qam4, e.TreeView11, "", "CH1", e.TreeView12},
        {e.T_save_nit, NitPage::Dvbt, e.tv1, "", "NIT", e.tv2},
        {frm->parts.mux().Savetooutput2, NitPage::Scrambler, frm->parts.mux().TreeView8, "CH1", "NIT", frm->parts.mux().RzCheckTree1},
        {sm.Savetooutput1, NitPage::SingleMux, sm.TreeView5, "CH1", "NIT", sm.TreeView6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        resetValues();
        put({{"in_net_id", in(1, "0002")}, {"in_net_name", in(1, kName)}});
        // Every output tree shows the empty output.
        for (NitPage page : {NitPage::Qam4, NitPage::Dvbt, NitPage::Scrambler, NitPage::SingleMux})
            e.editor(page).BuildNitTree(1);
        // Makes sure that the network looked for at the end is not already there. The cast gives
        // the list one element type, as the scrambler's tree is of a derived class.
        for (TTreeView* out : {e.TreeView12, e.tv2, static_cast<TTreeView*>(frm->parts.mux().RzCheckTree1), sm.TreeView6})
            for (TTreeNode* n : out->Items)
                ASSERT_NE(n->Text(), "network_id:0002");
        e.editor(c.page).BuildInputNitTree(1);
        TTreeNode* node = nullptr;
        for (TTreeNode* n : c.input->Items)
            if (!node && n->Text() == c.inputText &&
                (c.inputParent.isEmpty() ? !n->Parent() : n->Parent() && n->Parent()->Text() == c.inputParent))
                node = n;
        ASSERT_NE(node, nullptr);
        c.input->SetSelected(node);
        testsupport::ScriptedDialogs dialogs; // the output is empty: no question
        c.item->trigger();
        EXPECT_EQ(dialogs.count(), 0u);
        EXPECT_EQ(sec("net_id"), "0002");
        int shown = 0;
        // The copied network must be shown once: 0 would mean that the tree was not refreshed, 2
        // that the copy was added to the old nodes.
        for (TTreeNode* n : c.output->Items)
            shown += n->Text() == "network_id:0002" ? 1 : 0;
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(NitHandlersTest, WithAKindOrFrequencyPointNodeSelectedNothingIsStored) {
    // A click on the kind node or the frequency point leaves the page shown
    // as it was; its NIT commands must not write into that node's section,
    // which is no device's, nor show a change the device never got.
    NitEditors& e = nit();
    MuxPrograms& mux = frm->parts.mux();
    SingleMux& sm = frm->parts.singleMux();
    struct Case {
        QAction* item;
        TTreeView* tree; // the tree whose node is selected
        QStringList path;
        bool fromNothing = false;
    };
    std::vector<Case> cases;
    for (const auto& [tree, section, items] :
         {std::tuple{e.TreeView10, QStringList{"NIT", "section:0"},
                     std::array{e.g4Section, e.g4ts, e.g4netname, e.g4privatedescriptor, e.g4lnc, e.g4qam, e.g4qpsk,
                                e.g4COFDM, e.g4Serivicelist, e.g4delete}},
          std::tuple{e.TreeView12, QStringList{"CH1", "section:0"},
                     std::array{e.q4Section, e.q4ts, e.q4netname, e.q4privatedescriptor, e.q4lnc, e.q4qam, e.q4qpsk,
                                e.q4COFDM, e.q4Serivicelist, e.q4delete}},
          std::tuple{e.tv2, QStringList{"NIT", "Section"},
                     std::array{e.TSection, e.Tts, e.Tnetname, e.Tprivatedescriptor, e.Tlnc, e.Tqam, e.Tqpsk, e.TCOFDM,
                                e.TSerivicelist, e.Tdelete}}}) {
        const QStringList network = section + QStringList{"network_descriptor"};
        const QStringList loop = section + QStringList{"transport_stream_loop"};
        const QStringList ts = loop + QStringList{"transport_stream_id:7"};
        cases.push_back({items[0], tree, {section.front()}, true});
        cases.push_back({items[1], tree, loop});
        for (QAction* item : {items[2], items[3], items[4]})
            cases.push_back({item, tree, network});
        for (QAction* item : {items[5], items[6], items[7], items[8], items[9]})
            cases.push_back({item, tree, ts});
        // Deleting is tried on the section node too, since that path clears many values at once
        // and must refuse in the same way.
        cases.push_back({items[9], tree, section});
    }
    const QStringList scrambler{"Output Information", "NIT", "section:0"};
    const QStringList scramblerTs = scrambler + QStringList{"transport_stream_loop", "transport_stream_id:7"};
    const QStringList scramblerNetwork = scrambler + QStringList{"network_descriptor"};
    for (QAction* item : {mux.jrjqam, mux.jrjqpsk, mux.jrjCOFDM, mux.jrjSerivicelist, mux.N12})
        cases.push_back({item, mux.RzCheckTree1, scramblerTs});
    for (QAction* item : {mux.jrjnetname, mux.jrjprivatedescriptor})
        cases.push_back({item, mux.RzCheckTree1, scramblerNetwork});
    cases.push_back({mux.N12, mux.RzCheckTree1, scrambler});
    cases.push_back({mux.jrjSection, mux.RzCheckTree1, {"Output Information", "NIT"}, true});
    cases.push_back({mux.jrjts, mux.RzCheckTree1, scrambler + QStringList{"transport_stream_loop"}});
    // "Save to output" of each input tree: the output stays as shown.
    for (const auto& [item, tree, path] :
         {std::tuple{e.MenuItem25, e.TreeView11, QStringList{"CH1"}}, std::tuple{e.T_save_nit, e.tv1, QStringList{"NIT"}},
          std::tuple{mux.Savetooutput2, mux.TreeView8, QStringList{"Input Information", "CH1", "NIT"}},
          std::tuple{sm.Savetooutput1, sm.TreeView5, QStringList{"Input Information", "CH1", "NIT"}}})
        cases.push_back({item, tree, path});

    const std::array<TTreeView*, 5> outputs{e.TreeView10, e.TreeView12, e.tv2, mux.RzCheckTree1, sm.TreeView6};
    // All five output trees are put into one list, so a command that changed another page's tree
    // is noticed as well.
    const auto shownOutputs = [&] {
        QStringList out;
        for (TTreeView* tree : outputs)
            out << dump(tree);
        return out;
    };
    // Both kinds of node that are no device are tried: the modulator kind and the frequency point
    // above it.
    for (const char* other : {"QAM Modulator(4in1)", "F1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(other) + ": " + c.item->objectName().toStdString() + " on " +
                         c.path.join('/').toStdString());
            // The device's NIT shown, its input NIT too.
            select("Dev");
            resetValues();
            if (!c.fromNothing)
                put({{"net_id", in(1, "0001")},
                     {"service_list_ts_id", in(1, slotList({"7"}, 80))},
                     {"service_list_net_id", in(1, slotList({"0001"}, 80))}});
            put({{"in_net_id", in(1, "0002")}, {"in_net_name", in(1, kName)}});
            e.editor(NitPage::EncoderMux).BuildNitTree(1);
            for (NitPage page : {NitPage::Qam4, NitPage::Dvbt, NitPage::Scrambler, NitPage::SingleMux}) {
                e.editor(page).BuildNitTree(1);
                e.editor(page).BuildInputNitTree(1);
            }
            // From here on the trees still show the NIT of "Dev" while no device is selected. The
            // node in the NIT tree is selected afterwards, as a user could do on the page that
            // stayed open.
            clickNode(other);
            ASSERT_EQ(frm->tree.SelectedNodeText(), other);
            TTreeNode* node = pathNode(c.tree, c.path);
            ASSERT_NE(node, nullptr);
            c.tree->SetSelected(node);
            const QStringList shown = shownOutputs();
            const QByteArray stored = settingsBytes();
            testsupport::ScriptedDialogs dialogs;
            // Triggered directly, without asking whether the item is offered: the handler itself
            // must do nothing, and without a message.
            c.item->trigger();
            EXPECT_EQ(dialogs.count(), 0u);
            EXPECT_EQ(settingsBytes(), stored);
            EXPECT_EQ(shownOutputs(), shown);
        }
    }

    // An edit in an output grid is undone.
    frm->window.show();
    // Typing needs the grid on screen, so the page and both of its tabs are brought to the front
    // first.
    frm->frame.ShowDevicePages(DeviceKind::Qam4Modulator);
    frm->parts.devPages().qam4Page().PageControl17->SetActivePageIndex(1);
    e.PageControl20->setCurrentIndex(1);
    select("Dev");
    resetValues();
    put({{"net_id", in(1, "0001")}});
    e.editor(NitPage::Qam4).BuildNitTree(1);
    const GridUser user{e.cxVerticalGrid7};
    for (const char* other : {"QAM Modulator(4in1)", "F1"}) {
        SCOPED_TRACE(other);
        clickNode(other);
        e.TreeView12->SetSelected(pathNode(e.TreeView12, {"CH1", "section:0", "network_id:0001"}));
        // Read after the other node was clicked, so the check compares with what the grid shows in
        // that state and does not assume a value.
        const QString before = user.shown("network_id");
        const QByteArray stored = settingsBytes();
        testsupport::ScriptedDialogs dialogs;
        user.type("network_id", "0009");
        EXPECT_EQ(dialogs.count(), 0u);
        EXPECT_EQ(settingsBytes(), stored);
        EXPECT_EQ(user.shown("network_id"), before);
        // The tree must keep its old text too: a node renamed to 0009 would show a change that the
        // store does not have.
        EXPECT_NE(pathNode(e.TreeView12, {"CH1", "section:0", "network_id:0001"}), nullptr);
    }
}

} // namespace
