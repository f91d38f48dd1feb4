// The single-channel multiplexer's input and output program trees filled
// from the keys and page texts a Read leaves: node texts and images, the
// marks, the keys the output fill writes, and the output NIT branch against
// the NIT the builder makes from the same keys.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"

#include <algorithm>
#include <map>

namespace {

using singlemuxtest::dump;
using singlemuxtest::entries;

// Finds the first direct child whose text matches exactly. A null node gives null, so calls can be
// nested, as inputTable does.
plat::TTreeNode* child(const plat::TTreeNode* n, const QString& text) {
    for (int i = 0; n && i < n->Count(); ++i)
        if (n->Item(i)->Text() == text)
            return n->Item(i);
    return nullptr;
}

using singlemuxtest::word;

// Three input channels as a Read leaves them: CH1 with three programs,
// CH2 with three, CH3 with one; CH2 and CH5 delivered data.
class ProgramTreeTest : public SingleMuxValuesFixture {
protected:
    // SetUp reads this before it opens the window, so a derived fixture has to set it before
    // calling the base SetUp.
    bool chinese = false;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tsingle channel Mux", "\t\tS", "\t\tOther"});
        if (chinese)
            set("system", "language", "1");
        open();
        select("S");
        // Each list has one entry per input channel, and within an entry one comma-ended value per
        // program. CH1's second program therefore has PMT PID 0200 here, and video PID 0110 in the
        // next list.
        put("O_pmt_pid", entries({"0100,0200,0300,", "0400,0410,0420,", "0500,"}));
        put("O_video_pid", entries({"0110,0110,1FFF,", "0310,,,", "0510,"}));
        put("O_pcr_pid", entries({"0110,0120,0130,", "0310,,,", "0510,"}));
        // A program can have several audio PIDs, each ended by a dot: CH1's first program has 0111
        // and 0112.
        put("O_audio_pid", entries({"0111.0112.,0121.,0131.,", "0311.,,,", "0511.,"}));
        put("O_Pri_PID", entries({",,0132.01ab.,", ",,,", ","}));
        put("O_EMM_PID", entries({}));
        put("O_ECM_PID", entries({}));
        // One flag per program, 70 to a channel: two strings of 3 + 67 and 420 more for the other
        // six channels make 560. Flags 1 and 2 mark CH1's first two programs; the third flag of
        // CH2 is 70 + 3 = 73.
        put("o_mux_info", "110" + QString(67, '0') + "001" + QString(67, '0') + QString(420, '0'));
        put("o_ca_sys_id", entries({"300,", "", "300,500,"}, 8));
        put("n_emm_pid", entries({"0100,", "", "0100,0200,"}, 8));
        // Decides the star on a CA system: CH3's 300 has 1FFF in this list and stays plain, while
        // its 500 has 500 here and is shown as "500*".
        put("n_ca_sys_id", entries({"1FFF,", "", "1FFF,500,"}, 8));
        SingleMux& sm = frm->parts.singleMux();
        // CH1 reports 0, 1, NIT, its PMT PID 0100, 0FFF, EIT, its stream
        // PIDs and 01AB (stored in lower case as a private PID).
        sm.AllPidListText =
            entries({"0,1,16,256,4095,272,273,274,288,289,304,305,306,427,18,", "768,784,785,", "1296,"}, 8);
        sm.InputServiceIdText = entries({"101,102,103,", "201,202,203,", "301,"}, 8);
        sm.InputProgramNameText = entries({" News ,Sport, Music,", "A,B,C,", "Film,"}, 8);
        sm.InputCaSystemText = entries({"300,", "", "300,500,"}, 8);
        sm.InputSdtInfoText = entries({"", "5,00A1", "6,00A2"}, 8);
        // Channel c has bit 10 - c, so bits 8 and 5 stand for CH2 and CH5.
        sm.CapturedChannelMask = (1u << 8) | (1u << 5);
    }
    void put(const QString& key, const QString& v) const { set("S", key, v); }
    QString get(const QString& key) const { return value("S", key, QStringLiteral("missing")); }
    // Walks from the root over the channel node to the named branch and gives null when either is
    // absent.
    plat::TTreeNode* inputTable(int channel, const char* table) const {
        return child(child(frm->parts.singleMux().TreeView5->Items.GetFirstNode(), QStringLiteral("CH%1").arg(channel)),
                     table);
    }
    // The fill a Read runs: every channel, then the CAT branches.
    void fillInput() {
        SingleMux& sm = frm->parts.singleMux();
        for (int n = 1; n <= 8; ++n) {
            sm.BuildProgramTrees(n);
            frm->parts.nit().editor(NitPage::SingleMux).BuildInputNitTree(n);
        }
        sm.BuildProgramTrees(0);
    }
};

TEST_F(ProgramTreeTest, InputChannelBranchesAndImages) {
    fillInput();
    // Stream PIDs come first, grouped by kind, and the remaining reported PIDs follow in their
    // reported order. A PID is shown once: 0110 serves two programs and is also a PCR PID, yet has
    // one node. The reported 427 is 01AB and matches the private 01ab whatever the case, so it
    // does not turn up again as unknown. PIDs 0 and 1 and the PMT PID 0100 (256) get no node.
    EXPECT_EQ(dump(inputTable(1, "PIDs")),
              QStringList({"Video_PID:0110", "Video_PID:1FFF", "Audio_PID:0111", "Audio_PID:0112", "Audio_PID:0121",
                           "Audio_PID:0131", "Private_PID:0132", "Private_PID:01ab", "PCR:0120", "PCR:0130",
                           "NIT:0010", "Unknown:0FFF", "EIT:0012"}));
    // The stars come from flags 1 and 2 of o_mux_info; the third program's flag is 0.
    EXPECT_EQ(dump(inputTable(1, "PMT")), QStringList({"101:News*", "102:Sport*", "103: Music"}));
    EXPECT_EQ(dump(inputTable(1, "SDT")), QStringList());
    // Program 3 of CH2 is flag 73.
    EXPECT_EQ(dump(inputTable(2, "PMT")), QStringList({"201:A", "202:B", "203:C*"}));
    EXPECT_EQ(dump(inputTable(2, "SDT")), QStringList({"transport_stream_id:5", "network_id:00A1"}));
    // The reported 768, 784 and 785 are 0300, 0310 and 0311. The last two are known video and
    // audio PIDs, which leaves 0300 unknown.
    EXPECT_EQ(dump(inputTable(2, "PIDs")),
              QStringList({"Video_PID:0310", "Audio_PID:0311", "Unknown:0300"}));
    EXPECT_EQ(dump(inputTable(1, "CAT")), QStringList({"300"}));
    EXPECT_EQ(dump(inputTable(3, "CAT")), QStringList({"300", "500*"}));

    const plat::TTreeNode* root = frm->parts.singleMux().TreeView5->Items.GetFirstNode();
    EXPECT_EQ(root->ImageIndex(), 5);
    for (int c = 1; c <= 8; ++c) {
        // Image 6 marks the channels whose bit is set in CapturedChannelMask, image 4 the others.
        // ImageIndex and SelectedIndex are kept equal, so selecting a node does not change its
        // picture.
        const int image = c == 2 || c == 5 ? 6 : 4;
        EXPECT_EQ(root->Item(c - 1)->ImageIndex(), image) << c;
        EXPECT_EQ(root->Item(c - 1)->SelectedIndex(), image) << c;
        EXPECT_EQ(inputTable(c, "PIDs")->ImageIndex(), 7);
    }

    // A refill shows each node once; the CAT branches after a second call
    // with 0 list each CA system once.
    frm->parts.singleMux().CapturedChannelMask = 1u << 9;
    // The mask now has bit 9 alone, which is CH1.
    frm->parts.singleMux().BuildProgramTrees(1);
    frm->parts.singleMux().BuildProgramTrees(0);
    frm->parts.singleMux().BuildProgramTrees(0);
    EXPECT_EQ(dump(inputTable(1, "PIDs")).size(), 13);
    EXPECT_EQ(dump(inputTable(1, "PMT")).size(), 3);
    EXPECT_EQ(dump(inputTable(3, "CAT")), QStringList({"300", "500*"}));
    EXPECT_EQ(root->Item(0)->ImageIndex(), 6);
    // CH2 drops back to image 4 although its own branch was not filled again, so the images are
    // renewed beyond the channel being filled.
    EXPECT_EQ(root->Item(1)->ImageIndex(), 4);
}

TEST_F(ProgramTreeTest, LongListsAreShownWhole) {
    // 600 reported PIDs and 600 audio PIDs on CH4: nothing is dropped.
    QString reported, audio;
    // The two ranges do not overlap: reported PIDs run from 1000 to 1257 and audio PIDs from 0800
    // to 0A57. No node is merged with another, and 600 + 600 must give exactly 1200.
    for (int i = 0; i < 600; ++i) {
        reported += QString::number(0x1000 + i) + ",";
        audio += QStringLiteral("%1.").arg(0x0800 + i, 4, 16, QChar('0')).toUpper();
    }
    // One comma after the whole run puts all 600 audio PIDs into a single program of CH4.
    put("O_audio_pid", entries({"", "", "", audio + ","}));
    frm->parts.singleMux().AllPidListText = entries({"", "", "", reported}, 8);
    frm->parts.singleMux().BuildProgramTrees(4);
    const QStringList shown = dump(inputTable(4, "PIDs"));
    // Has to stop the test on a wrong count, since at() below needs those indexes to exist.
    ASSERT_EQ(shown.size(), 1200);
    EXPECT_EQ(shown.at(599), "Audio_PID:0A57");
    EXPECT_EQ(shown.at(1199), "Unknown:1257");
}

TEST_F(ProgramTreeTest, ServiceNamesUnderTheInputSdtServices) {
    fillInput();
    SingleMux& sm = frm->parts.singleMux();
    // The fill leaves CH2's SDT branch without service nodes, so there is nothing to hang a name
    // under and the branch must stay as it is.
    const QStringList before = dump(inputTable(2, "SDT"));
    sm.AddInputServiceTagsSingleMux(2);
    EXPECT_EQ(dump(inputTable(2, "SDT")), before);
    // Services hung by another fill take the names by their place.
    plat::TTreeView* tree = sm.TreeView5;
    for (const char* s : {"service_id:201", "service_id:202", "service_id:203"})
        tree->Items.AddChild(inputTable(2, "SDT"), s);
    // The second name is empty. Service 202 then gets no tag, and C still goes to 203, because
    // names are matched by position and empty ones keep their place.
    sm.InputProgramNameText = entries({"", "A,,C,"}, 8);
    sm.AddInputServiceTagsSingleMux(2);
    // The repeated call must leave one name tag per service, not two.
    sm.AddInputServiceTagsSingleMux(2);
    EXPECT_EQ(dump(inputTable(2, "SDT")),
              QStringList({"transport_stream_id:5", "network_id:00A1", "service_id:201", "  tag:0x48(A)",
                           "service_id:202", "service_id:203", "  tag:0x48(C)"}));
}

class ProgramTreeChineseTest : public ProgramTreeTest {
protected:
    void SetUp() override {
        chinese = true;
        ProgramTreeTest::SetUp();
    }
};

TEST_F(ProgramTreeChineseTest, CaptionsOfTheWindowsLanguage) {
    fillInput();
    EXPECT_EQ(dump(inputTable(2, "PIDs")), QStringList({"视频PID:0310", "音频PID:0311", "未知PID:0300"}));
    EXPECT_EQ(dump(inputTable(1, "PIDs")).at(6), "私有PID:0132");
    // The second argument of word() is the input channel counted from 0, while the node text
    // counts from 1: index 1 is shown as "2-". The text ends with input PID and output PID.
    frm->parts.singleMux().MapWordText = word(1, 1, 0x300, 0x400) + word(0, 0, 0x110, 0x500);
    frm->parts.singleMux().BuildOutputTreeSingleMux();
    EXPECT_EQ(dump(outputTable("PIDs")), QStringList({"2-未知PID:0300->0400", "1-视频PID:0110->0500"}));
    // Filling the output tree also puts a star on the input node of each PID that the map uses.
    EXPECT_EQ(inputTable(2, "PIDs")->Item(2)->Text(), "未知PID:0300*");
    EXPECT_EQ(inputTable(1, "PIDs")->Item(0)->Text(), "视频PID:0110*");
}

// Output programs: CH1 program 1 (its name behind the guard), CH3 program
// 1, one program added by hand and CH1 program 2.
class OutputTreeTest : public ProgramTreeTest {
protected:
    void SetUp() override {
        ProgramTreeTest::SetUp();
        // The two lists are read in parallel, one pair per output program: input channel and
        // program, both counted from 0. The pairs are 0/0, 2/0, 8/0 and 0/1, and channel 8 is the
        // ninth entry of the lists below, which holds the programs added by hand.
        put("o_i_td", "0,2,8,0,");
        put("o_i_pg", "0,0,0,1,");
        put("O_Service_Id", entries({"101,102,103,", "201,202,203,", "301,", "", "", "", "", "", "900,"}));
        // These are the ids on the output side. The SDT branch shows them, while the PMT branch
        // shows the input ids from O_Service_Id, except for the program added by hand, which
        // appears there as 1900.
        put("N_Service_Id", entries({"1101,1102,1103,", "", "1301,", "", "", "", "", "", "1900,"}));
        put("O_Pro_Name", entries({"aNews,Sport,Music,", "A,B,C,", "Film,"}));
        put("Pro_Name", entries({"aNews,Sport,Music,", "A,B,C,", "Film,", "", "", "", "", "", "Manual,"}));
        put("OUT_SDT_INFO", "7,00A1");
        put("OUT_CA_Sys_ID", "300,500,");
        // Output video PIDs. CH1's first two programs share 0500, so a map word with that output
        // PID concerns both.
        put("N_video_pid", entries({"0500,0500,1FFF,", "", "0510,", "", "", "", "", "", "1FFF,"}));
        put("O_video_pid", entries({"0110,0110,1FFF,", "0310,,,", "0510,", "", "", "", "", "", "0710,"}));
        // Source channel of each program's video counted from 0, with 8 for programs added by
        // hand. The output fill rewrites it together with O_video_pid.
        put("V_sch", entries({"0,0,0,", "", "2,", "", "", "", "", "", "8,"}));
        put("pass_pid", entries({}, 8));
        put("o_pid", entries({}, 9));
        set("Mux_Descriptor", "pdes",
            entries({"1101,0,0,4,0,72.3.1-0-0-.254.2.0-0-.,|1102,0,0,4,0,10.1.5-.,|1103,0,0,4,0,|", "",
                     "1301,0,0,4,0,254.1.7-.,|", "", "", "", "", "", "1900,0,0,4,0,|"}));
        // The input trees must be there first, because the output fill sets stars on their nodes.
        fillInput();
    }
};

TEST_F(OutputTreeTest, ProgramsServicesPidMapAndCat) {
    SingleMux& sm = frm->parts.singleMux();
    // The first argument is 1 for a PID passed through and 0 for a PID that belongs to a program.
    // Then follow the input counted from 0, the input PID and the output PID.
    sm.MapWordText = word(1, 0, 0x12, 0x12)        // EIT passed through
                     + word(1, 1, 0x300, 0x400)    // an unknown PID passed through
                     + word(0, 1, 0x400, 0x600)    // a PMT PID of CH2
                     + word(0, 0, 0x110, 0x500)    // CH1's shared video PID
                     + word(0, 0, 0x110, 0x500)    // the same word again
                     + word(0, 8, 0x710, 0x720);   // a video PID of the programs added by hand
    sm.BuildOutputTreeSingleMux();
    EXPECT_EQ(sm.OutputProgramCount, 4);
    // The order is that of o_i_td, not of the channels, so CH1's second program comes last.
    EXPECT_EQ(dump(outputTable("PMT")), QStringList({"1-101:News", "3-301:Film", "Add-1900:Manual", "1-102:Sport"}));
    EXPECT_EQ(outputTable("SDT")->Text(), "SDT*");
    // Under each service the name from Pro_Name comes first, then the other tags of its pdes
    // program. The tag 72 stored for 1101 is not listed a second time beside the name, 254 shows
    // as 0xFE, and 1102's tag 10 as 0x0A.
    EXPECT_EQ(dump(outputTable("SDT")),
              QStringList({"transport_stream_id:7", "network_id:00A1", "service_id:1101", "  tag:0x48(News)",
                           "  tag:0xFE", "service_id:1301", "  tag:0x48(Film)", "  tag:0xFE", "service_id:1900",
                           "  tag:0x48(Manual)", "service_id:1102", "  tag:0x48(Sport)", "  tag:0x0A"}));
    // Six words give four nodes: 0400 is a PMT PID of CH2 and gets none, and the repeated word for
    // 0110 is shown once.
    EXPECT_EQ(dump(outputTable("PIDs")),
              QStringList({"1-EIT:0012->0012", "2-Unknown:0300->0400", "1-Video_PID:0110->0500",
                           "1-Video_PID:0710->0720"}));
    EXPECT_EQ(dump(outputTable("CAT")), QStringList({"300", "500"}));
    // pass_pid takes input and output PID joined as eight hex digits, in the entry of the input
    // channel: 0300 to 0400 from CH2 becomes "03000400,". o_pid receives the output PID 0400 but
    // not the EIT's 0012.
    expectValues({
        {"S", "pass_pid", entries({"00120012,", "03000400,"}, 8)},
        {"S", "o_pid", entries({"", "0400,"}, 9)},
        // Both programs on the output video PID 0500 come from CH1's 0110.
        {"S", "O_video_pid", entries({"0110,0110,1FFF,", "0310,,,", "0510,", "", "", "", "", "", "0710,"})},
        {"S", "V_sch", entries({"0,0,0,", "", "2,", "", "", "", "", "", "8,"})},
        {"S", "OUT_SDT_INFO", "7,00A1"},
    });
    // The EIT is the last of CH1's 13 PID nodes, hence index 12.
    EXPECT_EQ(inputTable(1, "PIDs")->Item(12)->Text(), "EIT:0012*");
    EXPECT_EQ(inputTable(1, "PIDs")->Item(0)->Text(), "Video_PID:0110*");
    EXPECT_EQ(inputTable(2, "PIDs")->Item(2)->Text(), "Unknown:0300*");
    // The word for PMT PID 0400 adds no star here; the one on 203 still comes from flag 73.
    EXPECT_EQ(dump(inputTable(2, "PMT")), QStringList({"201:A", "202:B", "203:C*"}));

    // The stream source follows the map: a video word from CH3 moves it.
    sm.MapWordText = word(0, 2, 0x510, 0x500);
    sm.BuildOutputTreeSingleMux();
    // Both CH1 programs with output video PID 0500 now take 0510 from channel index 2. The third
    // program has 1FFF as output PID and keeps its values.
    EXPECT_EQ(get("O_video_pid"), entries({"0510,0510,1FFF,", "0310,,,", "0510,", "", "", "", "", "", "0710,"}));
    EXPECT_EQ(get("V_sch"), entries({"2,2,0,", "", "2,", "", "", "", "", "", "8,"}));
    // A new fill shows the new map alone; nodes of the previous map are gone.
    EXPECT_EQ(dump(outputTable("PIDs")), QStringList({"3-Video_PID:0510->0500"}));
}

TEST_F(OutputTreeTest, AProgramWithoutANameLeavesTheOthersTagsUnderTheirOwnServices) {
    // CH3's entry is empty, so service 1301 is left out of the SDT branch. Its tag 0xFE must
    // disappear with it rather than slip under the next service, 1900.
    put("Pro_Name", entries({"aNews,Sport,Music,", "", "", "", "", "", "", "", "Manual,"}));
    // With programs present, an empty value leaves out the transport stream and network nodes.
    put("OUT_SDT_INFO", "");
    put("sdtsw", "0");
    frm->parts.singleMux().BuildOutputTreeSingleMux();
    EXPECT_EQ(outputTable("SDT")->Text(), "SDT");
    EXPECT_EQ(dump(outputTable("SDT")),
              QStringList({"service_id:1101", "  tag:0x48(News)", "  tag:0xFE", "service_id:1900",
                           "  tag:0x48(Manual)", "service_id:1102", "  tag:0x48(Sport)", "  tag:0x0A"}));
}

TEST_F(OutputTreeTest, EmptyOrBrokenProgramLists) {
    // Reading stops at the first pair that is incomplete or not a number, and the pairs before it
    // count. "x" in second place hides the valid 2 behind it, and a program list with one value
    // ends the run after one program.
    const struct {
        const char* td;
        const char* pg;
        int count;
        QStringList pmt;
    } rows[] = {
        {"", "", 0, {}},
        {"0,x,2,", "0,0,0,", 1, {"1-101:News"}},
        {"0,2,", "0,", 1, {"1-101:News"}},
    };
    for (const auto& r : rows) {
        put("o_i_td", r.td);
        put("o_i_pg", r.pg);
        // Stored anew for each row, because a fill without any program overwrites it, as the
        // checks after the loop show.
        put("OUT_SDT_INFO", "7,00A1");
        frm->parts.singleMux().BuildOutputTreeSingleMux();
        EXPECT_EQ(frm->parts.singleMux().OutputProgramCount, r.count) << r.td;
        EXPECT_EQ(dump(outputTable("PMT")), r.pmt) << r.td;
    }
    put("o_i_td", "");
    frm->parts.singleMux().BuildOutputTreeSingleMux();
    // Without output programs the fill does not show the stored 7 and 00A1; it falls back to
    // stream 1 and network 0001 and writes them to the key.
    EXPECT_EQ(dump(outputTable("SDT")), QStringList({"transport_stream_id:1", "network_id:0001"}));
    EXPECT_EQ(get("OUT_SDT_INFO"), "1,0001");
    EXPECT_EQ(dump(outputTable("PIDs")), QStringList());
}

// The output NIT: a section with cable streams 1 and 2 and satellite
// stream 3; stream 1 also has a service-list slot, stream 2 a private one.
class OutputNitTest : public OutputTreeTest {
protected:
    // Pads the first section to its fixed number of slots, 40 by default, and then writes four '\'
    // section ends, so the other three sections are empty. The position of a value matters: the
    // same slot in each qam_ list describes the same stream.
    static QString slotList(const QStringList& first, int count = 40) {
        QStringList all = first;
        while (all.size() < count)
            all << QString();
        return all.join(',') + ",\\\\\\\\";
    }
    void SetUp() override {
        OutputTreeTest::SetUp();
        put("net_id", "0001\\\\\\\\");
        // Unlike pdes, the bytes here are hex, each followed by a dot, while the tag is decimal:
        // 254 is shown as 0XFE. Tag 64 is the network name.
        put("net_name", "64,7,64.65.66.61.75.6C.74.,|254,1,00.,|\\\\\\\\");
        put("net_lcn_des", "1101,1,5,|1102,1,6,|\\\\\\\\");
        put("qam_ts_id", slotList({"1", "2"}));
        put("qam_net_id", slotList({"00A1", "00A2"}));
        put("qam_rf", slotList({"306.0000", "314.0000"}));
        put("qam_FEC_outer", slotList({"RS(204/188)", "RS(204/188)"}));
        put("qam_parameter", slotList({"QAM64", "QAM64"}));
        put("qam_symbol_rate", slotList({"6.8750", "6.8750"}));
        put("qam_FEC_inner", slotList({"Not FEC_inner", "Not FEC_inner"}));
        put("qpsk_ts_id", slotList({"3"}));
        put("qpsk_net_id", slotList({"00A3"}));
        put("qpsk_rf", slotList({"12.5"}));
        put("qpsk_oribital_position", slotList({"0"}));
        put("qpsk_west_east_flag", slotList({"Eastern"}));
        put("qpsk_parameter", slotList({"Liner vertical"}));
        put("qpsk_modulation", slotList({"QPSK"}));
        put("qpsk_symbol_rate", slotList({"27"}));
        put("qpsk_FEC_inner", slotList({"3/4"}));
        // A service list is tied to its stream by transport stream id and network id, not by slot.
        // The pair 1 and 00A1 is the first cable stream, and the private descriptor further down
        // names 2 and 00A2.
        put("service_list_ts_id", slotList({"1"}, 80));
        put("service_list_net_id", slotList({"00A1"}, 80));
        // Tag and length are decimal, the bytes hex, three to a service: two for the id, high byte
        // first, and one for the type. 04-4D is 4 * 256 + 77 = 1101 with type 01, and 04-4E is
        // 1102 with type 02.
        put("service_list", slotList({"65.6.04-4D-01-04-4E-02-."}, 80));
        put("private_des_ts_id", slotList({"2"}, 80));
        put("private_des_net_id", slotList({"00A2"}, 80));
        put("private_des", slotList({"254.1.00-.|"}, 80));
    }
};

TEST_F(OutputNitTest, TheBranchShowsWhatTheBuilderSends) {
    frm->parts.singleMux().BuildOutputTreeSingleMux();
    const plat::TTreeNode* nit = outputTable("NIT");
    EXPECT_EQ(nit->Text(), "NIT");
    // Cable streams come before the satellite stream, and the logical channels appear under the
    // network descriptors although they are sent inside a stream's descriptors.
    EXPECT_EQ(dump(nit), QStringList({"section:0",
                                      "  network_id:0001",
                                      "  network_descriptor",
                                      "    network_name:default",
                                      "    logical_channel_descriptor",
                                      "      service_id:1101",
                                      "      service_id:1102",
                                      "    user_descriptor:0XFE",
                                      "  transport_stream_loop",
                                      "    transport_stream_id:1",
                                      "      original_network_id:00A1",
                                      "      QAM_descriptor",
                                      "      service_list",
                                      "        service_id:1101->Digital-TV",
                                      "        service_id:1102->Digital-audio",
                                      "    transport_stream_id:2",
                                      "      original_network_id:00A2",
                                      "      QAM_descriptor",
                                      "      user_descriptor",
                                      "        tag:0XFE",
                                      "    transport_stream_id:3",
                                      "      original_network_id:00A3",
                                      "      QPSK_descriptor"}));

    // The builder's NIT from the same keys, read back by a standard decoder.
    QByteArray block;
    ASSERT_TRUE(frm->parts.singleMux().BuildNit(0, 1, 0, block)) << frm->parts.singleMux().LastBuildError.toStdString();
    // Reassembles the sections from the transport packets on PID 0010, which DVB reserves for the
    // NIT.
    const auto decoded = fixtures::DecodeNit(
        fixtures::SectionsFromPackets(std::vector<uint8_t>(block.begin(), block.end()), 0x0010));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->networkId, 0x0001);
    // Section 0 is the first child; its children are the network id, the network descriptors and
    // the stream loop, in that order.
    const plat::TTreeNode* loop = nit->Item(0)->Item(2);
    // Must stop the test on a difference, since the loop below uses the tree's index for the
    // decoded streams too.
    ASSERT_EQ(int(decoded->streams.size()), loop->Count());
    // DVB descriptor tags for cable, satellite and terrestrial delivery.
    const std::map<int, QString> delivery{{0x44, "QAM_descriptor"}, {0x43, "QPSK_descriptor"},
                                          {0x5A, "COFDM_descriptor"}};
    for (int i = 0; i < loop->Count(); ++i) {
        const fixtures::DecodedNitStream& s = decoded->streams[size_t(i)];
        const plat::TTreeNode* ts = loop->Item(i);
        SCOPED_TRACE(ts->Text().toStdString());
        EXPECT_EQ(ts->Text(), QStringLiteral("transport_stream_id:%1").arg(s.tsId));
        EXPECT_EQ(ts->Item(0)->Text(),
                  "original_network_id:" + QStringLiteral("%1").arg(s.originalNetworkId, 4, 16, QChar('0')).toUpper());
        QStringList shown, sent;
        // Starts at 1 because child 0 is the original network id, compared just above.
        for (int k = 1; k < ts->Count(); ++k)
            shown << ts->Item(k)->Text();
        for (const fixtures::PsiDescriptor& d : s.descriptors) {
            // The logical channels show under the network descriptors.
            if (d.tag == 0x83)
                continue;
            if (delivery.count(d.tag))
                sent << delivery.at(d.tag);
            else if (d.tag == 0x41)
                sent << "service_list";
            else
                sent << "user_descriptor";
        }
        // Compares kind and order, so a descriptor shown but not sent, or sent in another place,
        // fails here.
        EXPECT_EQ(shown, sent);
        if (const plat::TTreeNode* list = child(ts, "service_list")) {
            const fixtures::PsiDescriptor& d =
                *std::find_if(s.descriptors.begin(), s.descriptors.end(), [](const auto& x) { return x.tag == 0x41; });
            // Stream 1 sends 6 bytes for its two services. Each id is rebuilt from its two bytes
            // and compared with the start of the node text; the type name after the arrow is not
            // compared.
            ASSERT_EQ(int(d.data.size()), 3 * list->Count());
            for (int k = 0; k < list->Count(); ++k)
                EXPECT_TRUE(list->Item(k)->Text().startsWith(
                    QStringLiteral("service_id:%1->").arg(d.data[size_t(3 * k)] * 256 + d.data[size_t(3 * k + 1)])));
        }
    }
}

TEST_F(OutputNitTest, SwitchDescriptorLimitAndSections) {
    put("nitsw", "1");
    QString many;
    // The tags run from 200 to 221, two more than the 20 the tree shows. The last one shown is
    // 219, or DB.
    for (int i = 0; i < 22; ++i)
        many += QStringLiteral("%1,1,00.,|").arg(200 + i);
    put("net_name", many + "\\\\\\\\");
    // Without logical channels, the nodes counted below come from net_name alone.
    put("net_lcn_des", "\\\\\\\\");
    frm->parts.singleMux().BuildOutputTreeSingleMux();
    const plat::TTreeNode* nit = outputTable("NIT");
    EXPECT_EQ(nit->Text(), "NIT*");
    ASSERT_EQ(nit->Count(), 1);
    const plat::TTreeNode* descriptors = nit->Item(0)->Item(1);
    ASSERT_EQ(descriptors->Count(), 20);
    EXPECT_EQ(descriptors->Item(19)->Text(), "user_descriptor:0XDB");
    // Switched off later: the tree keeps "NIT*" until the page's switch.
    put("nitsw", "0");
    frm->parts.nit().editor(NitPage::SingleMux).BuildNitTree();
    EXPECT_EQ(outputTable("NIT")->Text(), "NIT*");

    // A second section: its delivery streams continue the first one's
    // counters, its list streams are the first section's.
    put("net_id", "0001\\0002\\\\\\");
    // Both sections keep 40 slots: two values and 38 commas more, then one value and 39 more.
    // Stream 9 is in the second section's first slot.
    put("qam_ts_id", "1,2," + QString(38, ',') + "\\9," + QString(39, ',') + "\\\\\\");
    // The second section has three network ids here so that the counter shows: the first section's
    // two streams have been counted, so stream 9 takes the third id, 00B3, and not 00B1.
    put("qam_net_id", "00A1,00A2," + QString(38, ',') + "\\00B1,00B2,00B3," + QString(37, ',') + "\\\\\\");
    frm->parts.nit().editor(NitPage::SingleMux).BuildNitTree();
    const QStringList shown = dump(outputTable("NIT"));
    EXPECT_TRUE(shown.contains("section:1"));
    const qsizetype second = shown.indexOf("section:1");
    EXPECT_EQ(shown.mid(second, 6), QStringList({"section:1", "  network_id:0002", "  network_descriptor",
                                                 "  transport_stream_loop", "    transport_stream_id:9",
                                                 "      original_network_id:00B3"}));
}

} // namespace
