// The scrambling multiplexer's output composed by hand: "Send" of the input
// tree's menu, "Delete" of the output tree's menu, and which commands the
// output tree's menu offers for a node.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/devmgr/devices/TreeRightClick.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/TreePath.h"
#include "tests/hubdesk/mux/MuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>

namespace {

using testsupport::ScriptedDialogs;

class ScramblerOutputEditsTest : public MuxFixture {
protected:
    void SetUp() override {
        MuxFixture::SetUp();
        device();
        trees();
    }
    // Two programs on each channel, none in the output; CA 0B00 on both.
    void device() const {
        put("O_Pro_No", "0001,0002,\\0004,0005,\\");
        put("N_Pro_No", ",,\\,,\\");
        put("O_Pro_Name", "A,B,\\C,D,\\");
        put("O_pmt_pid", "0100,0200,\\0100,1FF5,\\");
        put("N_pmt_pid", ",,\\,,\\");
        put("O_pcr_pid", "0101,0201,\\0101,0301,\\");
        put("N_pcr_pid", ",,\\,,\\");
        put("O_video_pid", "0101,0201,\\0101,0301,\\");
        put("N_video_pid", ",,\\,,\\");
        put("O_audio_pid", "0102.0102.,0202.,\\0102.,0302.,\\");
        put("N_audio_pid", ",,\\,,\\");
        put("O_Pri_PID", ",,\\,,\\");
        put("N_Pri_PID", ",,\\,,\\");
        put("CA_Sys_ID", "0B00.,0B00.,\\0B00.,,\\");
        put("O_ECM_PID", "0110.,0110.,\\0110.,,\\");
        put("N_ECM_PID", ",,\\,,\\");
        for (const char* key : {"ena_out", "video_pid_stat", "audio_pid_stat", "Pri_PID_stat", "ECM_PID_stat"})
            put(key, "0,0,\\0,0,\\");
        put("CA_ID", "0B00,\\0B00,\\");
        put("sf_flag", "0\\0\\");
        put("o_mux_info", QString(140, '0'));
        put("o_i_td", "");
        put("o_i_pg", "");
        put("o_pid", "\\\\");
    }
    void trees() const {
        mux().BuildInputTreeScrambler(1);
        mux().BuildInputTreeScrambler(2);
        mux().BuildPmtCatTreeScrambler();
    }
    plat::TTreeNode* input(int channel, const char* table, int index) const {
        plat::TTreeNode* ch = mux().TreeView8->Items.GetFirstNode()->Item(channel - 1);
        for (int i = 0; i < ch->Count(); ++i)
            if (ch->Item(i)->Text() == table)
                return ch->Item(i)->Item(index);
        return nullptr;
    }
    // The user selects an input node and chooses "Send".
    void send(int channel, const char* table, int index) const {
        plat::TTreeNode* n = input(channel, table, index);
        ASSERT_NE(n, nullptr);
        mux().TreeView8->SetSelected(n);
        mux().Sendjrj->trigger();
    }
    // The window shown on the page's "Output" tab, as the user opens it.
    void showOutputTab() {
        frm->window.resize(1600, 900);
        frm->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm->window));
        frm->frame.ShowDevicePages(DeviceKind::ScramblerMux);
        ScriptedDialogs boxes;
        testsupport::ClickTab(mux().PageControl7, 2);
        EXPECT_EQ(boxes.count(), 0u);
    }
    // A click on an output node of the shown tree.
    void clickOutput(plat::TTreeNode* n) const {
        plat::TTreeView* tree = mux().RzCheckTree1;
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
    }
    plat::TTreeNode* output(const QString& text) const {
        for (plat::TTreeNode* n : mux().RzCheckTree1->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // The user selects an output node (a click) and chooses "Delete".
    void remove(const QString& text) const {
        plat::TTreeNode* n = output(text);
        ASSERT_NE(n, nullptr) << text.toStdString();
        mux().RzCheckTree1->SetSelected(n);
        mux().UpdateOutputTreeMenuScrambler();
        ASSERT_TRUE(mux().N12->isVisible()) << text.toStdString();
        mux().N12->trigger();
    }
};

TEST_F(ScramblerOutputEditsTest, SendHandsOutNumbersAndPidsAndListsTheProgram) {
    send(2, "PMT", 1); // D: O_Pro_No 0005, PMT PID 1FF5
    expectValues({
        {"Scr", "N_Pro_No", ",,\\,000F,\\"},
        // 1FF5 + 10 lies past 1FFE: 5 + 20 + 10.
        {"Scr", "N_pmt_pid", ",,\\,0035,\\"},
        // The PCR on the video PID: one output PID for both.
        {"Scr", "N_pcr_pid", ",,\\,0311,\\"},
        {"Scr", "N_video_pid", ",,\\,0311,\\"},
        // C's item takes the shape of its input PIDs as D's change passes
        // over the channel.
        {"Scr", "N_audio_pid", ",,\\.,0312.,\\"},
        {"Scr", "o_pid", "\\0035,0311,0312,\\"},
        {"Scr", "o_i_td", "1,"},
        {"Scr", "o_i_pg", "1,"},
        {"Scr", "ena_out", "0,0,\\0,1,\\"},
        {"Scr", "video_pid_stat", "0,0,\\0,3,\\"},
        {"Scr", "audio_pid_stat", "0,0,\\0,3,\\"},
    });
    EXPECT_EQ(get("o_mux_info").mid(70, 2), "01");
    EXPECT_EQ(input(2, "PMT", 1)->Text(), "0005:D*");
    EXPECT_EQ(frm->state.OutputProgramNumberTable.first(), "000F");
    // Sent again: nothing more.
    const QByteArray once = readBytes(settingsPath());
    send(2, "PMT", 1);
    EXPECT_EQ(readBytes(settingsPath()), once);

    // C: 0004 + 10 is 000E, taken; 000F is D's; the PMT PID 10 above the
    // input's. Listed after D.
    frm->state.OutputProgramNumberTable[1] = "000E";
    send(2, "PMT", 0);
    expectValues({
        {"Scr", "N_Pro_No", ",,\\0010,000F,\\"},
        {"Scr", "N_pmt_pid", ",,\\0110,0035,\\"},
        {"Scr", "o_i_td", "1,1,"},
        {"Scr", "o_i_pg", "1,0,"},
    });
}

TEST_F(ScramblerOutputEditsTest, WithAKindNodeOrFrequencyPointSelectedSendAndDeleteStoreNothing) {
    // The page stays shown when the user clicks the frequency point or
    // another kind's node; its commands must not write into that node's
    // section, which is no device's.
    send(2, "PMT", 1);
    mux().BuildPmtCatTreeScrambler();
    ASSERT_NE(output("2-0005:D"), nullptr);
    for (const char* other : {"F1", "single channel Mux"}) {
        SCOPED_TRACE(other);
        clickNode(other);
        ASSERT_EQ(frm->tree.SelectedNodeText(), other);
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        send(1, "PMT", 0);
        EXPECT_EQ(input(1, "PMT", 0)->Text(), "0001:A");
        const QString ca = input(1, "CAT", 0)->Text();
        send(1, "CAT", 0);
        EXPECT_EQ(input(1, "CAT", 0)->Text(), ca);
        remove("2-0005:D");
        EXPECT_NE(output("2-0005:D"), nullptr);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(readBytes(settingsPath()), before);
    }
}

TEST_F(ScramblerOutputEditsTest, EachPidHandedOutIsSeenByTheNextSearch) {
    // Listed before the two empty items.
    put("o_i_td", "1,1,,,");
    put("o_i_pg", "0,1,,,");
    send(1, "PMT", 0); // A: its two audio streams share one input PID
    expectValues({
        {"Scr", "N_Pro_No", "0001,,\\,,\\"},
        {"Scr", "N_audio_pid", "0102.0103.,.,\\,,\\"},
        {"Scr", "N_ECM_PID", "0110.,0110.,\\,,\\"},
        {"Scr", "o_pid", "0100,0101,0102,0103,0110,\\\\"},
        {"Scr", "audio_pid_stat", "15,0,\\0,0,\\"},
        {"Scr", "o_i_td", "1,1,0,,,"},
        {"Scr", "o_i_pg", "0,1,0,,,"},
    });
    // The list handed out last.
    EXPECT_EQ(mux().NewOutputPidText, "0110.");
}

TEST_F(ScramblerOutputEditsTest, ARefusedSendWritesNothing) {
    struct Case {
        const char* what;
        std::function<void()> before;
        QString message;
    } cases[] = {
        {"an input number that is no number", [this] { put("O_Pro_No", "zz,0002,\\0004,0005,\\"); }, ""},
        {"an audio state that is no number", [this] { put("audio_pid_stat", "x,0,\\0,0,\\"); }, ""},
        {"32 programs in the output", [this] {
             QString td;
             for (int i = 0; i < 32; ++i)
                 td += "1,";
             put("o_i_td", td);
         },
         "Exceed maximum program number!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device();
        trees();
        frm->state.OutputProgramNumberTable = QStringList(40, "0");
        c.before();
        const QStringList table = frm->state.OutputProgramNumberTable;
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        send(1, "PMT", 0);
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(frm->state.OutputProgramNumberTable, table);
        EXPECT_FALSE(input(1, "PMT", 0)->Text().endsWith('*'));
    }
}

TEST_F(ScramblerOutputEditsTest, SendGoesOutWhenEveryProgramNumberSlotHoldsANumber) {
    // The first output program deleted, the tree built again, the program
    // sent back: each round leaves one slot with the number of a program
    // listed twice, while the output holds one or two programs all along.
    ScriptedDialogs boxes;
    send(1, "PMT", 0);
    send(1, "PMT", 1);
    const QStringList names{"1-0001:A", "1-0002:B"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        mux().BuildPmtCatTreeScrambler();
        const int first = get("o_i_pg").section(',', 0, 0).toInt();
        remove(names[first]);
        ASSERT_EQ(output(names[first]), nullptr);
        EXPECT_EQ(get("o_mux_info").mid(first, 1), "0");
        mux().BuildPmtCatTreeScrambler();
        send(1, "PMT", first);
        EXPECT_TRUE(input(1, "PMT", first)->Text().endsWith('*'));
        EXPECT_EQ(get("o_mux_info").left(2), "11");
        EXPECT_EQ(get("ena_out"), "1,1,\\0,0,\\");
        EXPECT_EQ(get("o_i_pg").section(',', 0, 1), first == 0 ? "1,0" : "0,1");
    }
    EXPECT_FALSE(frm->state.OutputProgramNumberTable.contains("0")) << "the rounds used every slot up";
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ScramblerOutputEditsTest, DeleteTakesOutWhatNoOtherProgramUses) {
    put("O_audio_pid", "0102.0103.,0202.,\\0102.,0302.,\\");
    send(1, "PMT", 0); // A
    send(1, "PMT", 1); // B shares A's ECM PID
    expectValues({
        {"Scr", "N_ECM_PID", "0110.,0110.,\\,,\\"},
        {"Scr", "o_pid", "0100,0101,0102,0103,0110,0200,0201,0202,\\\\"},
    });
    mux().BuildPmtCatTreeScrambler();
    remove("1-0001:A");
    expectValues({
        {"Scr", "o_i_td", "0,,"},
        {"Scr", "o_i_pg", "1,,"},
        {"Scr", "o_pid", "0110,0200,0201,0202,\\\\"},
        {"Scr", "ena_out", "0,1,\\0,0,\\"},
        {"Scr", "audio_pid_stat", "0,3,\\0,0,\\"},
    });
    EXPECT_EQ(get("o_mux_info").left(2), "01");
    EXPECT_EQ(input(1, "PMT", 0)->Text(), "0001:A");
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 2), (QStringList{"0", "0002"}));
    EXPECT_EQ(output("1-0001:A"), nullptr);

    // A stream node, then a PID node of another stream.
    remove("Video_PID:0201");
    EXPECT_EQ(get("video_pid_stat"), "0,0,\\0,0,\\");
    remove("0202");
    EXPECT_EQ(get("audio_pid_stat"), "0,0,\\0,0,\\");

    // A CA system chosen on both inputs, taken out of channel 2's only.
    send(1, "CAT", 0);
    send(2, "CAT", 0);
    EXPECT_EQ(get("sf_flag"), "1\\1\\");
    mux().BuildPmtCatTreeScrambler();
    remove("2-1-0B00");
    EXPECT_EQ(get("sf_flag"), "1\\0\\");
    EXPECT_EQ(input(1, "CAT", 0)->Text(), "0B00*");
    EXPECT_EQ(input(2, "CAT", 0)->Text(), "0B00");
}

TEST_F(ScramblerOutputEditsTest, MenuOffersWhatFitsTheNodeAndNitNodesGoWithTheirValues) {
    put("net_id", "0002\\\\\\\\");
    put("net_name", "64,7,64.65.66.61.75.6C.74.,|254,2,12.AB.,|\\\\\\\\");
    put("qam_ts_id", "5,\\\\\\\\");
    put("qam_net_id", "0001,\\\\\\\\");
    put("qpsk_ts_id", "6,\\\\\\\\");
    put("qpsk_net_id", "0002,\\\\\\\\");
    put("service_list_ts_id", "5,\\\\\\\\");
    put("service_list_net_id", "0001,\\\\\\\\");
    put("service_list", "65.3.00-01-01-.,\\\\\\\\");
    put("cofdm_ts_id", "7,\\\\\\\\");
    put("cofdm_net_id", "0002,\\\\\\\\");
    // Stream 8 has private descriptors and nothing else.
    put("private_des_ts_id", "7,8,\\\\\\\\");
    put("private_des_net_id", "0002,0002,\\\\\\\\");
    put("private_des", "254.2.12-AB-.|,254.1.00-.|,\\\\\\\\");
    // A has a private stream; a program of the system's own follows it.
    put("O_Pri_PID", "0104.,,\\,,\\");
    send(1, "PMT", 0);
    send(1, "CAT", 0);
    put("o_i_td", get("o_i_td") + "8,");
    put("o_i_pg", get("o_i_pg") + "0,");
    put("N_Pro_No", get("N_Pro_No") + QString("\\").repeated(6) + "0103,\\");
    put("N_Pro_Name", QString("\\").repeated(8) + "Own,\\");
    showOutputTab();
    mux().BuildPmtCatTreeScrambler();
    frm->parts.nit().editor(NitPage::Scrambler).BuildNitTree();
    mux().RzCheckTree1->FullExpand();
    const QStringList a{"PMT", "1-0001:A"};
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    const QStringList names{"NIT", "section:0", "network_descriptor"};
    struct Case {
        QStringList path;
        QStringList shown;
    } cases[] = {
        {{}, {}},
        {{"CAT"}, {}},
        {{"PMT"}, {}},
        {{"CAT", "1-1-0B00"}, {"N12"}},
        {a, {"N12"}},
        {{"PMT", "Add-0103:Own"}, {"N12"}},
        {a + QStringList{"Video_PID:0101"}, {"N12"}},
        {a + QStringList{"Audio_PID"}, {"N12"}},
        {a + QStringList{"Audio_PID", "0102"}, {"N12"}},
        {a + QStringList{"Private_PID"}, {"N12"}},
        {a + QStringList{"Private_PID", "0104"}, {"N12"}},
        {a + QStringList{"CA_SYS_ID"}, {}},
        {a + QStringList{"CA_SYS_ID", "0B00"}, {}},
        {a + QStringList{"ECM"}, {}},
        {a + QStringList{"ECM", "0110"}, {}},
        {{"NIT"}, {"jrjSection"}},
        {{"NIT", "section:0"}, {"N12"}},
        {{"NIT", "section:0", "network_id:0002"}, {}},
        {names, {"jrjprivatedescriptor"}},
        {names + QStringList{"network_name:default"}, {"N12"}},
        {names + QStringList{"user_descriptor:0XFE"}, {"N12"}},
        {loop, {"jrjts"}},
        {loop + QStringList{"transport_stream_id:5"}, {"jrjprivatedescriptor", "N12"}},
        {loop + QStringList{"transport_stream_id:5", "original_network_id:0001"}, {}},
        {loop + QStringList{"transport_stream_id:5", "QAM_descriptor"}, {}},
        {loop + QStringList{"transport_stream_id:5", "service_list"}, {"jrjSerivicelist", "N12"}},
        {loop + QStringList{"transport_stream_id:5", "service_list", "service_id:1->Digital-TV"}, {"N12"}},
        {loop + QStringList{"transport_stream_id:6"}, {"jrjprivatedescriptor", "jrjSerivicelist", "N12"}},
        {loop + QStringList{"transport_stream_id:6", "QPSK_descriptor"}, {}},
        {loop + QStringList{"transport_stream_id:7"}, {"jrjSerivicelist", "N12"}},
        {loop + QStringList{"transport_stream_id:7", "COFDM_descriptor"}, {}},
        {loop + QStringList{"transport_stream_id:7", "user_descriptor"}, {"jrjprivatedescriptor", "N12"}},
        {loop + QStringList{"transport_stream_id:7", "user_descriptor", "tag:0XFE"}, {"N12"}},
        {loop + QStringList{"transport_stream_id:8"}, {"jrjqam", "jrjqpsk", "jrjCOFDM", "jrjSerivicelist", "N12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        // The user clicks the node, then right-clicks it.
        plat::TTreeNode* n = hubdesktest::pathNode(mux().RzCheckTree1, c.path);
        ASSERT_NE(n, nullptr);
        clickOutput(n);
        EXPECT_EQ(mux().RzCheckTree1->Selected(), n);
        EXPECT_EQ(devmgrtest::RightClickNode(mux().RzCheckTree1, n, true), c.shown);
    }
    // The last service of a list empties its slot; "section:0" the whole NIT,
    // the terrestrial lists too.
    remove("service_id:1->Digital-TV");
    EXPECT_EQ(get("service_list").left(2), ",\\");
    remove("section:0");
    EXPECT_EQ(get("net_id"), "\\\\\\\\");
    EXPECT_FALSE(get("cofdm_ts_id").startsWith("7,"));
    EXPECT_FALSE(get("qam_ts_id").startsWith("5,"));
}


// Both trees' menus show their items in the window's language.
TEST_F(ScramblerOutputEditsTest, TreeMenusShowTheirItemsInTheWindowsLanguage) {
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    struct Case {
        bool output;
        QStringList path;
        QStringList english, chinese;
    } cases[] = {
        {false, {"CH1"}, {"Search", "Read", "Read last times info"}, {"搜索", "读取", "读取上次复用信息"}},
        {false, {"CH1", "CAT", "0B00"}, {"Send"}, {"发送"}},
        {false, {"CH1", "NIT"}, {"Save to output"}, {"发送到输出"}},
        {true, {"PMT", "1-0001:A"}, {"Delete"}, {"删除"}},
        {true, {"NIT"}, {"Add Section"}, {"增加Section"}},
        {true, {"NIT", "section:0", "network_descriptor"}, {"Add network_name", "Add private_descriptor"},
         {"网络名称", "增加私有描述"}},
        {true, loop, {"Add TS"}, {"增加TS流"}},
        {true, loop + QStringList{"transport_stream_id:5"},
         {"Add QAM_descriptor", "Add QPSK_descriptor", "Add COFDM_descriptor", "Add serivice_list", "Delete"},
         {"增加QAM描述", "增加QPSK描述", "增加COFDM描述", "增加Serivice_list", "删除"}},
    };
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        frm.reset();
        set("system", "language", language);
        open();
        select("Scr");
        device();
        // A NIT on channel 1 and in the output: stream 5 with a private
        // descriptor alone.
        for (const char* key : {"net_id", "in_net_id"})
            put(key, QStringLiteral("0002\\\\\\\\"));
        put("private_des_ts_id", "5,\\\\\\\\");
        put("private_des_net_id", "0001,\\\\\\\\");
        put("private_des", "254.1.00-.|,\\\\\\\\");
        trees();
        send(1, "PMT", 0);
        showOutputTab();
        trees();
        frm->parts.nit().editor(NitPage::Scrambler).BuildNitTree();
        frm->parts.nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
        for (plat::TTreeView* tree : {mux().TreeView8, static_cast<plat::TTreeView*>(mux().RzCheckTree1)})
            tree->FullExpand();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path.join('/').toStdString());
            plat::TTreeView* tree = c.output ? static_cast<plat::TTreeView*>(mux().RzCheckTree1) : mux().TreeView8;
            plat::TTreeNode* n = hubdesktest::pathNode(tree, c.path);
            ASSERT_NE(n, nullptr);
            // The user shows the node's tab, clicks the node, then right-clicks it.
            {
                ScriptedDialogs boxes;
                testsupport::ClickTab(mux().PageControl7, c.output ? 2 : 1);
            }
            tree->scrollToItem(n);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            ASSERT_EQ(tree->Selected(), n);
            EXPECT_EQ(devmgrtest::RightClickNode(tree, n, false, true), QString(language) == "1" ? c.chinese : c.english);
        }
    }
}

} // namespace
