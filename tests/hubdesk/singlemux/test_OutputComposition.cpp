// The single-channel multiplexer's output composed through the trees'
// menus after a Read from a fake device: the keys and trees after each
// command, the refusals that change nothing, and the output tables built
// from the keys read back by a standard decoder.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/ReadDeviceFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"

#include <QSet>
#include <QTimer>

#include <functional>

namespace {

using singlemuxtest::dump;
using singlemuxtest::pathNode;
using testsupport::ScriptedDialogs;

class OutputCompositionTest : public singlemuxtest::ReadDeviceFixture {
protected:
    // The user picks a menu item the selection offers.
    static void choose(QAction* item) {
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
        ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        item->trigger();
    }
    void sendInput(const QStringList& path) {
        clickTab(0);
        sm().TreeView5->FullExpand();
        clickPath(sm().TreeView5, path);
        choose(sm().Send1);
    }
    void onOutput(const QStringList& path, QAction* SingleMux::*item) {
        clickTab(1);
        sm().TreeView6->FullExpand();
        clickPath(sm().TreeView6, path);
        choose(sm().*item);
    }
    QString entry(const char* key, int c) const { return frm->store.GetField(value("S", key), '\\', c); }
    QStringList branch(const char* text) const {
        const plat::TTreeNode* root = sm().TreeView6->Items.GetFirstNode();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Item(i)->Text().startsWith(text))
                return QStringList{root->Item(i)->Text()} + dump(root->Item(i), 1);
        return {};
    }
};

TEST_F(OutputCompositionTest, SendingProgramsPutsTheirIdsAndPidsIntoTheOutput) {
    const QString oPid = value("S", "o_pid");
    ScriptedDialogs boxes;
    // CH1's second program: PCR and video share their input PID.
    sendInput({"CH1", "PMT", "2:"});
    // CH2's first program searches from its input PIDs + 0x10.
    sendInput({"CH2", "PMT", "10:unknown"});
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(sm().Send1->isEnabled());
    QString muxInfo(560, '0');
    muxInfo[0] = muxInfo[1] = muxInfo[70] = muxInfo[71] = muxInfo[490] = '1';
    expectValues({
        {"S", "o_i_td", "0,1,8,7,0,1,"},
        {"S", "o_i_pg", "0,1,0,0,1,0,"},
        {"S", "o_mux_info", muxInfo},
    });
    EXPECT_EQ(entry("N_Service_Id", 1), "101,2,");
    EXPECT_EQ(entry("N_Service_Id", 2), "20,102,");
    EXPECT_EQ(entry("N_pmt_pid", 1), "1000,0200,");
    EXPECT_EQ(entry("N_pmt_pid", 2), "0310,1010,");
    EXPECT_EQ(entry("N_pcr_pid", 1), "1001,0201,");
    EXPECT_EQ(entry("N_pcr_pid", 2), "0311,1011,");
    EXPECT_EQ(entry("N_video_pid", 1), "1001,0201,");
    EXPECT_EQ(entry("N_video_pid", 2), "0311,1011,");
    EXPECT_EQ(entry("o_pid", 1), frm->store.GetField(oPid, '\\', 1) + "0200,0201,");
    EXPECT_EQ(entry("o_pid", 2), frm->store.GetField(oPid, '\\', 2) + "0310,0311,");
    QStringList numbers(40, "0");
    numbers[0] = "101", numbers[1] = "102", numbers[2] = "103", numbers[3] = "104", numbers[4] = "2", numbers[5] = "20";
    EXPECT_EQ(frm->state.OutputProgramNumberTable, numbers);
    EXPECT_EQ(sm().OutputProgramCount, 6);

    EXPECT_EQ(branch("PMT"), (QStringList{"PMT", "  1-1:News", "  2-11:unknown", "  Add-103:Gamma", "  8-80:Eight",
                                          "  1-2:", "  2-10:unknown"}));
    EXPECT_EQ(branch("PIDs"), (QStringList{"PIDs", "  1-Video_PID:0101->1001", "  1-Video_PID:0201->0201",
                                           "  1-PCR:0201->0201", "  2-Video_PID:0301->0311", "  2-PCR:0301->0311"}));
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH1", "PMT"})->Item(1)->Text(), "2:*");
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH2", "PMT"})->Item(0)->Text(), "10:unknown*");
}

TEST_F(OutputCompositionTest, DisableUpDownAndAddProgram) {
    ScriptedDialogs boxes;
    const QString oPid1 = entry("o_pid", 1);
    // The first output program leaves: its order items, flag, number, PIDs
    // and nodes go; its input node loses its mark and shows the program's
    // name (Pro_Name, the output's name read back from the device).
    onOutput({"PMT", "1-1:News"}, &SingleMux::Disable2);
    QString muxInfo(560, '0');
    muxInfo[71] = muxInfo[490] = '1';
    expectValues({
        {"S", "o_i_td", "1,8,7,,"},
        {"S", "o_i_pg", "1,0,0,,"},
        {"S", "o_mux_info", muxInfo},
    });
    QString left = oPid1;
    for (const char* pid : {"1000,", "1001,", "1002,", "1003,", "1004,", "1150,"})
        left.remove(pid);
    EXPECT_EQ(entry("o_pid", 1), left);
    // The program keeps its output values for a later Send.
    EXPECT_EQ(entry("N_pmt_pid", 1), "1000,0200,");
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 5), (QStringList{"0", "102", "103", "104", "0"}));
    EXPECT_EQ(sm().OutputProgramCount, 3);
    EXPECT_EQ(branch("PMT"), (QStringList{"PMT", "  2-11:unknown", "  Add-103:Gamma", "  8-80:Eight"}));
    EXPECT_EQ(branch("PIDs"), QStringList{"PIDs"});
    EXPECT_EQ(branch("SDT"), (QStringList{"SDT*", "  transport_stream_id:5", "  network_id:0002", "  service_id:102",
                                          "    tag:0x48(Beta)", "  service_id:103", "    tag:0x48(Gamma)",
                                          "  service_id:104", "    tag:0x48(Delta)"}));
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH1", "PMT"})->Item(0)->Text(), "1:Alpha");

    // The last moves up; the first moves down; the last two never move
    // down and the first never up.
    const struct {
        QStringList node;
        QAction* SingleMux::*item;
        const char* order;
        QStringList programs;
    } moves[] = {
        {{"PMT", "8-80:Eight"}, &SingleMux::Up1, "1,7,8,,", {"2-11:unknown", "8-80:Eight", "Add-103:Gamma"}},
        {{"PMT", "2-11:unknown"}, &SingleMux::Down1, "7,1,8,,", {"8-80:Eight", "2-11:unknown", "Add-103:Gamma"}},
        {{"PMT", "2-11:unknown"}, &SingleMux::Down1, "7,1,8,,", {"8-80:Eight", "2-11:unknown", "Add-103:Gamma"}},
        {{"PMT", "Add-103:Gamma"}, &SingleMux::Down1, "7,1,8,,", {"8-80:Eight", "2-11:unknown", "Add-103:Gamma"}},
        {{"PMT", "8-80:Eight"}, &SingleMux::Up1, "7,1,8,,", {"8-80:Eight", "2-11:unknown", "Add-103:Gamma"}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.node.join('/').toStdString() + " " + m.order);
        onOutput(m.node, m.item);
        EXPECT_EQ(value("S", "o_i_td"), m.order);
        QStringList shown;
        for (const QString& line : branch("PMT").mid(1))
            shown << line.trimmed();
        EXPECT_EQ(shown, m.programs);
    }
    // The SDT follows the order.
    EXPECT_EQ(branch("SDT").mid(3), (QStringList{"  service_id:104", "    tag:0x48(Delta)", "  service_id:102",
                                                 "    tag:0x48(Beta)", "  service_id:103", "    tag:0x48(Gamma)"}));

    // A program of the page's own takes the first free number.
    onOutput({"PMT"}, &SingleMux::Add_program);
    EXPECT_FALSE(sm().Add_program->isEnabled());
    EXPECT_EQ(branch("PMT").last(), "  Add-1:unknown");
    EXPECT_EQ(value("S", "o_i_td"), "7,1,8,8,,");
    // The count "Down" reads follows "Send" and "Disable" only: the second
    // of the four programs does not move down.
    EXPECT_EQ(sm().OutputProgramCount, 3);
    onOutput({"PMT", "2-11:unknown"}, &SingleMux::Down1);
    EXPECT_EQ(value("S", "o_i_td"), "7,1,8,8,,");
    EXPECT_EQ(branch("PMT"),
              (QStringList{"PMT", "  8-80:Eight", "  2-11:unknown", "  Add-103:Gamma", "  Add-1:unknown"}));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(OutputCompositionTest, AddProgramAfterAnInputSearch) {
    // "Search" on the input root empties the output, o_pid as eight empty
    // entries; a Read follows.
    sm().SearchPollLimit = 5;
    device.completeSearchAfterPolls(2);
    clickTab(0);
    clickPath(sm().TreeView5, {});
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        sm().Search1->trigger();
        ASSERT_EQ(boxes.count(), 2u); // the question and "Finish"
    }
    ASSERT_EQ(value("S", "o_pid"), QString(8, '\\'));
    readSelected();
    const QString before = value("S", "o_pid");
    ASSERT_EQ(before.count('\\'), 8);

    ScriptedDialogs boxes;
    onOutput({"PMT"}, &SingleMux::Add_program);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(branch("PMT").last(), "  Add-1:unknown");
    // Entries 1 to 8 as they were, entry 9 made with the PMT PID booked.
    EXPECT_EQ(value("S", "o_pid"), before + "0020,\\");
    EXPECT_EQ(entry("N_pmt_pid", 9).section(',', 1, 1), "0020");
}

TEST_F(OutputCompositionTest, TheNitAndSdtSwitches) {
    const struct {
        QStringList node;
        QAction* SingleMux::*item;
        const char* key;
        const char* stored;
        const char* text;
    } steps[] = {
        {{"SDT*"}, &SingleMux::Disable2, "sdtsw", "0", "SDT"},
        {{"SDT"}, &SingleMux::Send2, "sdtsw", "1", "SDT*"},
        {{"NIT"}, &SingleMux::Send2, "nitsw", "1", "NIT*"},
        {{"NIT*"}, &SingleMux::Disable2, "nitsw", "0", "NIT"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        onOutput(s.node, s.item);
        EXPECT_EQ(value("S", s.key), s.stored);
        EXPECT_NE(pathNode(sm().TreeView6, {s.text}), nullptr);
        // The node offers the other switch now.
        EXPECT_EQ(sm().Send2->isVisible(), QString(s.text).size() == 3);
        EXPECT_EQ(sm().Disable2->isVisible(), QString(s.text).size() == 4);
    }
}

TEST_F(OutputCompositionTest, SendingPidsAndCaSystems) {
    ScriptedDialogs boxes;
    const QString oPid1 = entry("o_pid", 1);
    // A table passes through on its own PID; a stream PID gets one.
    sendInput({"CH1", "PIDs", "NIT:0010"});
    sendInput({"CH1", "PIDs", "Video_PID:0201"});
    EXPECT_EQ(entry("pass_pid", 1), "00100010,02010201,");
    EXPECT_EQ(entry("o_pid", 1), oPid1 + "0201,");
    EXPECT_EQ(branch("PIDs"), (QStringList{"PIDs", "  1-Video_PID:0101->1001", "  1-NIT:0010->0010",
                                           "  1-Video_PID:0201->0201"}));
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH1", "PIDs"})->Item(1)->Text(), "Video_PID:0201*");
    EXPECT_NE(pathNode(sm().TreeView5, {"CH1", "PIDs", "NIT:0010*"}), nullptr);

    // The CA system leaves the output (as "Delete" of its node does), then
    // is sent again.
    ASSERT_TRUE(frm->parts.mux().RemoveOutputCaSystemSingleMux(1));
    pathNode(sm().TreeView6, {"CAT", "2816"})->Delete();
    frm->parts.singleMux().UnmarkInputCatEntrySingleMux("2816");
    sendInput({"CH1", "CAT", "2816"});
    expectValues({{"S", "OUT_CA_Sys_ID", "2816,"}, {"S", "OUT_EMM_PID", "0300,"}});
    EXPECT_EQ(entry("n_ca_sys_id", 1), "2816,");
    EXPECT_EQ(branch("CAT"), (QStringList{"CAT", "  2816"}));
    EXPECT_NE(pathNode(sm().TreeView5, {"CH1", "CAT", "2816*"}), nullptr);

    // The same CA system on another channel: nothing changes, and "Send" is
    // off all the same.
    set("S", "o_ca_sys_id", R"(2816,\\\\\\\2816,\)");
    set("S", "n_emm_pid", R"(0300,\\\\\\\0400,\)");
    set("S", "n_ca_sys_id", R"(2816,\\\\\\\1FFF,\)");
    sm().InputCaSystemText = R"(2816,\\\\\\\2816,\)";
    sm().BuildProgramTrees(0);
    const QByteArray before = readBytes(settingsPath());
    sendInput({"CH8", "CAT", "2816"});
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(branch("CAT"), (QStringList{"CAT", "  2816"}));
    EXPECT_NE(pathNode(sm().TreeView5, {"CH8", "CAT", "2816"}), nullptr);
    EXPECT_FALSE(sm().Send1->isEnabled());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(OutputCompositionTest, APidSendServesTheWindowWithTheCommandsOff) {
    int waits = 0;
    bool commandsOff = true;
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        ++waits;
        commandsOff = commandsOff && !sm().Send1->isEnabled() && !sm().Read1->isEnabled() && sm().PageCommandRunning;
        // A second Send or a Read asked for meanwhile does not start.
        sm().Send1Click();
        sm().Read1Click();
    };
    const qsizetype requests = device.peer().received().size();
    sendInput({"CH1", "PIDs", "Audio_PID:0103"});
    EXPECT_GE(waits, 1);
    EXPECT_TRUE(commandsOff);
    EXPECT_EQ(device.peer().received().size(), requests);
    EXPECT_EQ(entry("pass_pid", 1), "01030103,");
    EXPECT_FALSE(sm().Send1->isEnabled());
    EXPECT_FALSE(sm().PageCommandRunning);
    // The root offers "Read" again.
    clickPath(sm().TreeView5, {});
    EXPECT_TRUE(sm().Read1->isEnabled());
}

TEST_F(OutputCompositionTest, ASendThatCannotBeDoneWholeChangesNothing) {
    const struct {
        const char* what;
        int language;
        std::function<void()> arrange;
        QStringList path;
        const char* message; // nullptr: the command ends without a word
    } cases[] = {
        {"no output PID left for the PMT", 0,
         [&] {
             frm->parts.mux().OutputPidSearchTries = 4;
             set("S", "o_pid", R"(\0200,0201,0202,0203,\\\\\\\\)");
         },
         {"CH1", "PMT", "2:"}, "PID Repeat,please set other value!"},
        {"the same in Chinese", 1,
         [&] {
             frm->parts.mux().OutputPidSearchTries = 4;
             set("S", "o_pid", R"(\0200,0201,0202,0203,\\\\\\\\)");
         },
         {"CH1", "PMT", "2:"}, "重复！请设置其它值！"},
        {"no output PID left for a passed PID", 0,
         [&] {
             frm->parts.mux().OutputPidSearchTries = 2;
             set("S", "o_pid", R"(\0201,0202,\\\\\\\\)");
         },
         {"CH1", "PIDs", "Video_PID:0201"}, "PID Repeat,please set other value!"},
        {"a service id that is no number", 0, [&] { set("S", "O_Service_Id", R"(1,2x,\10,11,\\\\\\80,\,\)"); },
         {"CH1", "PMT", "2:"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frm->text.LanguageFlag = c.language;
        const QString oPid = value("S", "o_pid");
        const QString ids = value("S", "O_Service_Id");
        const QStringList numbers = frm->state.OutputProgramNumberTable;
        c.arrange();
        const QStringList tableBefore = frm->state.OutputProgramNumberTable;
        const QByteArray before = readBytes(settingsPath());
        const QStringList outputBefore = dump(sm().TreeView6->Items.GetFirstNode());
        const QStringList inputBefore = dump(sm().TreeView5->Items.GetFirstNode());
        ScriptedDialogs boxes;
        sendInput(c.path);
        if (c.message) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, c.message);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
        }
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(frm->state.OutputProgramNumberTable, tableBefore);
        EXPECT_EQ(dump(sm().TreeView6->Items.GetFirstNode()), outputBefore);
        EXPECT_EQ(dump(sm().TreeView5->Items.GetFirstNode()), inputBefore);
        frm->parts.mux().OutputPidSearchTries = 8190;
        set("S", "o_pid", oPid);
        set("S", "O_Service_Id", ids);
        frm->state.OutputProgramNumberTable = numbers;
    }
    // An order list that is no number: "Disable" takes nothing out and
    // says nothing.
    set("S", "o_i_td", "0,x,8,7,");
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    onOutput({"PMT", "2-11:unknown"}, &SingleMux::Disable2);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_NE(pathNode(sm().TreeView6, {"PMT", "2-11:unknown"}), nullptr);
}

TEST_F(OutputCompositionTest, CommandsOnValuesThatCannotBeReadEndWithoutAWord) {
    // Nodes to delete: a passed table and a program descriptor.
    sendInput({"CH1", "PIDs", "NIT:0010"});
    onOutput({"SDT*", "service_id:101"}, &SingleMux::private_descriptor);
    ASSERT_NE(pathNode(sm().TreeView6, {"SDT*", "service_id:101", "tag:0xFE"}), nullptr);
    const struct {
        QStringList path;
        QAction* SingleMux::*item;
        bool input;
    } rows[] = {
        {{"SDT*", "service_id:101", "tag:0xFE"}, &SingleMux::Delete, false},
        {{"CAT", "2816"}, &SingleMux::Delete, false},
        {{"PIDs", "1-NIT:0010->0010"}, &SingleMux::Delete, false},
        {{"PIDs", "1-Video_PID:0101->1001"}, &SingleMux::Delete, false},
        {{"PMT", "1-1:News"}, &SingleMux::Disable2, false},
        {{"SDT*", "service_id:101"}, &SingleMux::private_descriptor, false},
        {{"CH1", "PIDs", "Video_PID:0201"}, &SingleMux::Send1, true},
        {{"CH1", "PMT", "2:"}, &SingleMux::Send1, true},
    };
    // The user clicks the kind node or the frequency point in the equipment
    // tree: the page stays, and the values read are that node's, empty.
    for (const char* other : {"single channel Mux", "F"}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(other) + ": " + r.path.join('/').toStdString());
            clickNode(other);
            ASSERT_EQ(frm->tree.SelectedNodeText(), other);
            const QByteArray before = readBytes(settingsPath());
            ScriptedDialogs boxes;
            if (r.input)
                sendInput(r.path);
            else
                onOutput(r.path, r.item);
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(readBytes(settingsPath()), before);
            EXPECT_NE(pathNode(r.input ? sm().TreeView5 : sm().TreeView6, r.path), nullptr);
        }
    }
}

TEST_F(OutputCompositionTest, SwitchesAndEditsWithAKindNodeSelectedStoreNothing) {
    // The page stays shown when the user clicks its kind node or frequency
    // point; a switch or an edit then must not land in that node's section
    // while the tree says it was made.
    clickTab(1);
    sm().TreeView6->FullExpand();
    const int lcnEntries =
        pathNode(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"})->Count();
    for (const char* other : {"single channel Mux", "F"}) {
        SCOPED_TRACE(other);
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        clickNode(other);
        ASSERT_EQ(frm->tree.SelectedNodeText(), other);
        onOutput({"NIT"}, &SingleMux::Send2);
        EXPECT_NE(pathNode(sm().TreeView6, {"NIT"}), nullptr);
        onOutput({"SDT*"}, &SingleMux::Disable2);
        EXPECT_NE(pathNode(sm().TreeView6, {"SDT*"}), nullptr);
        clickPath(sm().TreeView6, {});
        typeInto("2:Port", "7000");
        typeInto("Out Total Rate(Mbps)", "50");
        clickPath(sm().TreeView6, {"SDT*", "network_id:0002"});
        typeInto("network_id", "0003");
        EXPECT_NE(pathNode(sm().TreeView6, {"SDT*", "network_id:0002"}), nullptr);
        // The NIT's own commands alike.
        onOutput({"NIT", "section:0"}, &SingleMux::Delete);
        EXPECT_NE(pathNode(sm().TreeView6, {"NIT", "section:0"}), nullptr);
        onOutput({"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"}, &SingleMux::muxlnc);
        const plat::TTreeNode* lcn =
            pathNode(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"});
        ASSERT_NE(lcn, nullptr);
        EXPECT_EQ(lcn->Count(), lcnEntries);
        // "Save to output" on the input tree: the output NIT stays the
        // device's, stored and shown.
        const QStringList nitBefore = branch("NIT");
        clickTab(0);
        sm().TreeView5->FullExpand();
        clickPath(sm().TreeView5, {"CH1", "NIT"});
        choose(sm().Savetooutput1);
        EXPECT_EQ(branch("NIT"), nitBefore);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(readBytes(settingsPath()), before);
    }
}

TEST_F(OutputCompositionTest, AFullServiceIdTableDoesNotKeepAProgramOut) {
    for (int i = 0; i < 40; ++i)
        frm->state.OutputProgramNumberTable[i] = QString::number(500 + i);
    const QStringList table = frm->state.OutputProgramNumberTable;
    ScriptedDialogs boxes;
    sendInput({"CH1", "PMT", "2:"});
    EXPECT_EQ(boxes.count(), 0u);
    // The id is written, only the table does not record it.
    EXPECT_EQ(entry("N_Service_Id", 1), "101,2,");
    EXPECT_EQ(frm->state.OutputProgramNumberTable, table);
    EXPECT_EQ(branch("PMT").last(), "  1-2:");
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH1", "PMT"})->Item(1)->Text(), "2:*");
}

TEST_F(OutputCompositionTest, APidSendGoesOnWithItsNodeAfterItsWait) {
    // The user moves to another node of the same device during the wait:
    // the PID started on still goes out.
    plat::TTreeNode* started = nullptr;
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        started = sm().TreeView5->Selected();
        sm().TreeView5->SetSelected(sm().TreeView5->Items.GetFirstNode());
    };
    sendInput({"CH1", "PIDs", "Audio_PID:0103"});
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->Text(), "Audio_PID:0103*");
    EXPECT_EQ(entry("pass_pid", 1), "01030103,");
    EXPECT_TRUE(branch("PIDs").contains("  1-Audio_PID:0103->0103"));

    // The node gone during the wait (the channel refilled): nothing is
    // written.
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        sm().TreeView5->Selected()->Delete();
    };
    const QByteArray before = readBytes(settingsPath());
    const QStringList output = dump(sm().TreeView6->Items.GetFirstNode());
    sendInput({"CH1", "PIDs", "Video_PID:0201"});
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(dump(sm().TreeView6->Items.GetFirstNode()), output);
    EXPECT_EQ(pathNode(sm().TreeView5, {"CH1", "PIDs", "Video_PID:0201"}), nullptr);
}

TEST_F(OutputCompositionTest, TwoProgramsSharingAnInputPcrShareItsOutputPid) {
    // CH1's second program takes the first one's PCR as its own.
    set("S", "O_pcr_pid", R"(0101,0101,\0301,0311,\\\\\\0801,\)" + QString(40, ',') + "\\");
    onOutput({"PMT", "1-1:News"}, &SingleMux::Disable2);
    sendInput({"CH1", "PMT", "1:Alpha"});
    sendInput({"CH1", "PMT", "2:"});
    const QString pcr = frm->store.GetField(entry("N_pcr_pid", 1), ',', 1);
    EXPECT_EQ(entry("N_pcr_pid", 1), pcr + "," + pcr + ",");
    // One PCR node a program, both on one output PID.
    EXPECT_TRUE(branch("PIDs").contains("  1-PCR:0101->" + pcr));
    EXPECT_EQ(entry("o_pid", 1).count(pcr), 1);
}

std::vector<uint8_t> composedBytes(const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

TEST_F(OutputCompositionTest, TheOutputTablesDecodeWithNoPidOnTwoStreams) {
    sendInput({"CH1", "PMT", "2:"});
    sendInput({"CH2", "PMT", "10:unknown"});
    sendInput({"CH1", "PIDs", "NIT:0010"});
    QByteArray block;
    ASSERT_TRUE(sm().BuildPat(block, sm().OutputPrograms())) << sm().LastBuildError.toStdString();
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(composedBytes(block), 0x0000));
    ASSERT_TRUE(pat);
    const QList<MuxPrograms::OutputProgram> programs = frm->parts.mux().OutputProgramList();
    ASSERT_EQ(pat->programs.size(), size_t(programs.size()));
    QSet<int> pids;
    auto take = [&pids](int pid, const std::string& what) {
        EXPECT_FALSE(pids.contains(pid)) << what << " " << pid;
        pids.insert(pid);
    };
    for (qsizetype i = 0; i < programs.size(); ++i) {
        const auto [number, pmtPid] = pat->programs[size_t(i)];
        SCOPED_TRACE(number);
        take(pmtPid, "PMT");
        // The streams carry their output PIDs, as the image's build sets them.
        const int c = programs[i].channel, p = programs[i].program;
        MuxPrograms& mux = frm->parts.mux();
        if (!mux.ProgramValue("N_video_pid", c, p).isEmpty())
            sm().SetDescriptorPid(c, p, 1, 2, mux.ProgramValue("N_video_pid", c, p));
        const QStringList audio = mux.ProgramSubValues("N_audio_pid", c, p);
        for (int n = 1; n <= audio.size(); ++n)
            sm().SetDescriptorPid(c, p, n, 3, audio[n - 1]);
        const QStringList other = mux.ProgramSubValues("N_Pri_PID", c, p);
        for (int n = 1; n <= other.size(); ++n)
            sm().SetDescriptorPid(c, p, n, 4, other[n - 1]);
        ASSERT_TRUE(sm().BuildPmt(c, p, block)) << sm().LastBuildError.toStdString();
        const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(composedBytes(block), unsigned(pmtPid)), number);
        ASSERT_TRUE(pmt);
        for (const auto& stream : pmt->streams)
            take(stream.pid, "stream");
        EXPECT_TRUE(pmt->pcrPid == 0x1FFF || pids.contains(pmt->pcrPid)) << pmt->pcrPid;
    }
}

TEST_F(OutputCompositionTest, DeletingCaSystemsPidsAndProgramDescriptors) {
    ScriptedDialogs boxes;
    const QString oPid1 = entry("o_pid", 1);
    // The output CA system: the output CAT lists empty, the input unmarked.
    onOutput({"CAT", "2816"}, &SingleMux::Delete);
    expectValues({{"S", "OUT_CA_Sys_ID", ""}, {"S", "OUT_EMM_PID", ""}});
    EXPECT_EQ(entry("n_ca_sys_id", 1), "1FFF,");
    EXPECT_EQ(branch("CAT"), QStringList{"CAT"});
    EXPECT_NE(pathNode(sm().TreeView5, {"CH1", "CAT", "2816"}), nullptr);

    // A stream PID: its programs' output PID becomes 1FFF, it leaves o_pid,
    // the input node loses its mark.
    onOutput({"PIDs", "1-Video_PID:0101->1001"}, &SingleMux::Delete);
    EXPECT_EQ(entry("N_pcr_pid", 1), "1FFF,0201,");
    EXPECT_EQ(entry("N_video_pid", 1), "1FFF,1FFF,");
    EXPECT_EQ(entry("o_pid", 1), QString(oPid1).remove("1001,"));
    EXPECT_NE(pathNode(sm().TreeView5, {"CH1", "PIDs", "Video_PID:0101"}), nullptr);

    // A table PID: its pass entry goes, the input table is unmarked.
    sendInput({"CH1", "PIDs", "NIT:0010"});
    ASSERT_EQ(entry("pass_pid", 1), "00100010,");
    onOutput({"PIDs", "1-NIT:0010->0010"}, &SingleMux::Delete);
    EXPECT_EQ(entry("pass_pid", 1), "");
    EXPECT_NE(pathNode(sm().TreeView5, {"CH1", "PIDs", "NIT:0010"}), nullptr);
    EXPECT_EQ(branch("PIDs"), QStringList{"PIDs"});

    // A program descriptor added to a service and deleted again.
    const QString pdes = value("Mux_Descriptor", "pdes");
    onOutput({"SDT*", "service_id:101"}, &SingleMux::private_descriptor);
    ASSERT_NE(value("Mux_Descriptor", "pdes"), pdes);
    onOutput({"SDT*", "service_id:101", "tag:0xFE"}, &SingleMux::Delete);
    EXPECT_EQ(value("Mux_Descriptor", "pdes"), pdes);
    EXPECT_EQ(pathNode(sm().TreeView6, {"SDT*", "service_id:101"})->Count(), 1);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(OutputCompositionTest, AServicesEditorsActOnItsOwnProgramWhateverStandsBeforeIt) {
    // Every output program gets a second descriptor of its own after its
    // service descriptor: a byte naming the program, so an editor that
    // reaches another program's descriptor shows in the stored list.
    const std::pair<int, int> programs[] = {{1, 1}, {2, 2}, {9, 1}, {8, 1}};
    auto part = [this](int c, int p) {
        return frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', c), '|', p);
    };
    for (const auto& [c, p] : programs)
        ASSERT_TRUE(sm().SetDescriptorListItem(0, c, p, part(c, p).chopped(1) + QString("10.1.%1-.,").arg(c * 16 + p)));
    const QString prepared = value("Mux_Descriptor", "pdes");
    const QString names = value("S", "Pro_Name");
    // The last service: the program of CH8, whose own descriptor carries 129.
    const QString own = "10.1.129-.";
    const QStringList last{"SDT*", "service_id:104"}, tag = last + QStringList{"tag:0x0A"};

    const struct Setup {
        const char* what;
        QString sdtInfo, names;
        QStringList services; // the SDT branch's level-2 nodes
    } setups[] = {
        {"every service below the stream's ids", "5,0002,", names,
         {"transport_stream_id:5", "network_id:0002", "service_id:101", "service_id:102", "service_id:103",
          "service_id:104"}},
        // A Read whose image gave no SDT identity.
        {"no SDT identity", "", names, {"service_id:101", "service_id:102", "service_id:103", "service_id:104"}},
        // CH2's programs are nameless: its program has no service node.
        {"a program without a service node", "5,0002,", QString(names).replace(R"(\unknown,Beta,\)", R"(\\)"),
         {"transport_stream_id:5", "network_id:0002", "service_id:101", "service_id:103", "service_id:104"}},
    };
    const struct Edit {
        const char* what;
        std::function<void()> run;
        QString becomes; // the program's own descriptor afterwards
    } edits[] = {
        {"Delete", [&] { onOutput(tag, &SingleMux::Delete); }, ""},
        {"its tag typed", [&] { clickPath(sm().TreeView6, tag); typeInto("1:tag(HEX)", "FE"); }, "254.1.129-."},
        {"its bytes typed", [&] { clickPath(sm().TreeView6, tag); typeInto("3:Bytes(HEX)", "01-02"); }, "10.2.1-2-."},
        {"Add private_descriptor", [&] { onOutput(last, &SingleMux::private_descriptor); }, own + "254.2.0-0-."},
    };
    for (const Setup& setup : setups)
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(setup.what) + ": " + edit.what);
            ScriptedDialogs boxes;
            set("Mux_Descriptor", "pdes", prepared);
            set("S", "OUT_SDT_INFO", setup.sdtInfo);
            set("S", "Pro_Name", setup.names);
            clickTab(1);
            sm().RebuildOutputSdtSingleMux();
            sm().TreeView6->FullExpand();
            QStringList services;
            for (const QString& line : branch("SDT").mid(1))
                if (!line.startsWith("    "))
                    services << line.trimmed();
            ASSERT_EQ(services, setup.services);
            // The service offers its command wherever it stands; its tag
            // shows its own program's descriptor.
            clickPath(sm().TreeView6, last);
            EXPECT_EQ(singlemuxtest::visibleItems(sm().PopupMenu5), QStringList{"private_descriptor"});
            clickPath(sm().TreeView6, tag);
            ASSERT_NE(outputRow("3:Bytes(HEX)"), nullptr);
            EXPECT_EQ(outputRow("3:Bytes(HEX)")->Value().value_or(""), "81");

            edit.run();
            EXPECT_EQ(value("Mux_Descriptor", "pdes"), QString(prepared).replace(own, edit.becomes));
            EXPECT_EQ(boxes.count(), 0u);
        }
    // "Disable" takes the program's own service out, and no other.
    set("Mux_Descriptor", "pdes", prepared);
    set("S", "OUT_SDT_INFO", "");
    set("S", "Pro_Name", setups[2].names);
    sm().RebuildOutputSdtSingleMux();
    onOutput({"PMT", "8-80:Eight"}, &SingleMux::Disable2);
    EXPECT_EQ(branch("SDT").mid(1), (QStringList{"  service_id:101", "    tag:0x48(Alpha)", "    tag:0x0A",
                                                 "  service_id:103", "    tag:0x48(Gamma)", "    tag:0x0A"}));
}

TEST_F(OutputCompositionTest, AProgramGoneFromItsInputLeavesEveryOutputNodeOnItsOwnProgram) {
    // The device still runs CH2's input service 99, which its input no
    // longer carries: that output program names no input program of CH2,
    // and its service node has no number.
    auto readAgain = [this] {
        device.setCapture(0x30, readtest::settingsImage(kMapWord, 5, true, {}, 99));
        readSelected();
        clickTab(1);
        sm().TreeView6->FullExpand();
    };
    readAgain();
    ASSERT_EQ(value("S", "o_i_td"), "0,1,8,7,");
    ASSERT_EQ(value("S", "o_i_pg"), "0,2,0,0,");
    const QStringList programs = branch("PMT").mid(1);
    ASSERT_EQ(programs.size(), 4);
    const QString gone = programs[1].trimmed(), eight = programs[3].trimmed();
    ASSERT_TRUE(gone.startsWith("2-")) << gone.toStdString();
    ASSERT_EQ(eight, "8-80:Eight");

    const QStringList watched{"o_i_td", "o_i_pg", "o_mux_info", "N_Service_Id", "Pro_Name"};
    // Flag of input program p of channel c.
    auto flagged = [](QString flags, int c, int p, QChar f) {
        flags[70 * (c - 1) + p - 1] = f;
        return flags;
    };
    const struct Row {
        const char* what;
        std::function<void()> run;
        // The watched values that change, from those before.
        std::function<QMap<QString, QString>(const QMap<QString, QString>&)> changed;
        QStringList services; // the SDT's services afterwards
        QString pdesFrom = {}, pdesTo = {}; // the one change of [Mux_Descriptor] pdes
    } rows[] = {
        {"the program after it edited",
         [&] {
             clickPath(sm().TreeView6, {"PMT", eight});
             typeInto("1.program_number/service_id", "150");
         },
         [](const QMap<QString, QString>& b) {
             return QMap<QString, QString>{
                 {"N_Service_Id", QString(b["N_Service_Id"]).replace(R"(\\\\\\104,\)", R"(\\\\\\150,\)")}};
         },
         {"service_id:101", "service_id:", "service_id:103", "service_id:104"},
         "\\104,0,0,4,0,", "\\150,0,0,4,0,"},
        {"the program after it taken out", [&] { onOutput({"PMT", eight}, &SingleMux::Disable2); },
         [&](const QMap<QString, QString>& b) {
             return QMap<QString, QString>{{"o_i_td", "0,1,8,,"}, {"o_i_pg", "0,2,0,,"},
                                           {"o_mux_info", flagged(b["o_mux_info"], 8, 1, '0')}};
         },
         {"service_id:101", "service_id:", "service_id:103"}},
        {"the gone program taken out", [&] { onOutput({"PMT", gone}, &SingleMux::Disable2); },
         [&](const QMap<QString, QString>& b) {
             return QMap<QString, QString>{{"o_i_td", "0,8,7,,"}, {"o_i_pg", "0,0,0,,"},
                                           {"o_mux_info", flagged(b["o_mux_info"], 2, 3, '0')}};
         },
         {"service_id:101", "service_id:103", "service_id:104"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedDialogs boxes;
        readAgain();
        QMap<QString, QString> before;
        for (const QString& key : watched)
            before[key] = value("S", key);
        ASSERT_EQ(before["o_mux_info"].mid(70 + 2, 1), "1");
        const QString pdes = value("Mux_Descriptor", "pdes");
        row.run();
        QMap<QString, QString> expected = before;
        const QMap<QString, QString> changes = row.changed(before);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            expected[it.key()] = it.value();
        for (const QString& key : watched)
            EXPECT_EQ(value("S", key), expected[key]) << key.toStdString();
        EXPECT_EQ(value("Mux_Descriptor", "pdes"), QString(pdes).replace(row.pdesFrom, row.pdesTo));
        QStringList services;
        for (const QString& line : branch("SDT").mid(1))
            if (line.startsWith("  service_id:"))
                services << line.trimmed();
        EXPECT_EQ(services, row.services);
        EXPECT_EQ(boxes.count(), 0u);
    }
}

TEST_F(OutputCompositionTest, TheDescriptorsAddedToAServiceThatShowsNoneAreTheirOwn) {
    // CH8's program has no name, so its service shows no descriptor; it
    // has a language descriptor all the same.
    set("S", "Pro_Name", QString(value("S", "Pro_Name")).replace(R"(\Delta,\)", R"(\,\)"));
    ASSERT_TRUE(sm().SetDescriptorListItem(0, 8, 1, "104,0,0,4,0,10.1.129-.,"));
    auto stored = [this] {
        return frm->store.GetField(frm->store.GetField(value("Mux_Descriptor", "pdes"), '\\', 8), '|', 1);
    };
    clickTab(1);
    sm().RebuildOutputSdtSingleMux();
    const QStringList service{"SDT*", "service_id:104"};
    ASSERT_NE(pathNode(sm().TreeView6, service), nullptr);
    ASSERT_EQ(pathNode(sm().TreeView6, service)->Count(), 0);
    ScriptedDialogs boxes;
    onOutput(service, &SingleMux::private_descriptor);
    onOutput(service, &SingleMux::private_descriptor);
    const QString head = "104,0,0,4,0,10.1.129-.254.2.0-0-.";
    ASSERT_EQ(stored(), head + "254.2.0-0-.,");
    // The descriptor node as the user clicks it, by its place below the service.
    auto click = [&](int place) {
        plat::TTreeNode* n = pathNode(sm().TreeView6, service)->Item(place);
        ASSERT_NE(n, nullptr);
        sm().TreeView6->scrollToItem(n);
        QTest::mouseClick(sm().TreeView6->viewport(), Qt::LeftButton, {}, sm().TreeView6->visualItemRect(n).center());
    };
    // The second added descriptor shows and takes its own bytes.
    click(1);
    ASSERT_NE(outputRow("3:Bytes(HEX)"), nullptr);
    EXPECT_EQ(outputRow("3:Bytes(HEX)")->Value().value_or(""), "00-00");
    EXPECT_EQ(singlemuxtest::visibleItems(sm().PopupMenu5), QStringList{"Delete"});
    typeInto("3:Bytes(HEX)", "01-02");
    EXPECT_EQ(stored(), head + "254.2.1-2-.,");
    // Deleted, each takes its own descriptor out, the first after the second.
    click(1);
    sm().Delete->trigger();
    EXPECT_EQ(stored(), head + ",");
    click(0);
    EXPECT_EQ(outputRow("3:Bytes(HEX)")->Value().value_or(""), "00-00");
    sm().Delete->trigger();
    EXPECT_EQ(stored(), "104,0,0,4,0,10.1.129-.,");
    EXPECT_EQ(pathNode(sm().TreeView6, service)->Count(), 0);
    EXPECT_EQ(boxes.count(), 0u);
}


// "S" read; a scrambling multiplexer "X" beside it, whose page keeps its own
// output program numbers.
class OutputAfterAnotherPageTest : public OutputCompositionTest {
protected:
    void SetUp() override {
        moreTree = {"\tStand Alone Scrambler(Mux)", "\t\tX"};
        OutputCompositionTest::SetUp();
    }
};

TEST_F(OutputAfterAnotherPageTest, AProgramAddedAfterAnotherPageTakesANumberTheOutputDoesNotHave) {
    ScriptedDialogs boxes;
    onOutput({"PMT"}, &SingleMux::Add_program);
    ASSERT_EQ(branch("PMT").last(), "  Add-1:unknown");
    // The user looks at the scrambling multiplexer and comes back.
    clickNode("X");
    clickNode("S");
    ASSERT_EQ(frm->tree.DeviceTypeCode, DeviceKind::SingleMux);
    onOutput({"PMT"}, &SingleMux::Add_program);
    // No two output programs with one number.
    EXPECT_EQ(branch("PMT").last(), "  Add-2:unknown");
    const QList<MuxPrograms::OutputProgram> programs = frm->parts.mux().OutputProgramList();
    QSet<QString> numbers;
    for (const MuxPrograms::OutputProgram& p : programs)
        numbers.insert(frm->parts.mux().ProgramValue("N_Service_Id", p.channel, p.program));
    EXPECT_EQ(numbers.size(), programs.size());
}

class DisableWhileEventsRunTest : public OutputCompositionTest {
protected:
    void SetUp() override {
        moreTree = {"\tQAM Modulator", "\t\tQ"};
        OutputCompositionTest::SetUp();
    }
};

// "Disable" serves pending events before it reads its program node: what
// runs then (the output tree drawn again, a click on another kind of
// device) takes the node or the device away, and nothing is taken out of
// the output, nor written into the other device's section.
TEST_F(DisableWhileEventsRunTest, AProgramWhoseNodeOrDeviceWentStaysInTheOutput) {
    enum class Meanwhile { Nothing, TreeRebuilt, OtherKind };
    const struct {
        const char* what;
        Meanwhile meanwhile;
    } rows[] = {{"nothing", Meanwhile::Nothing},
                {"the output tree drawn again", Meanwhile::TreeRebuilt},
                {"another kind of device clicked", Meanwhile::OtherKind}};
    const QByteArray before = readBytes(settingsPath());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeBytes(settingsPath(), before);
        clickNode("S");
        sm().BuildOutputTreeSingleMux();
        clickTab(1);
        sm().TreeView6->FullExpand();
        clickPath(sm().TreeView6, {"PMT", "1-1:News"});
        ScriptedDialogs boxes;
        bool acted = false;
        QTimer::singleShot(0, [&] {
            acted = true;
            if (row.meanwhile == Meanwhile::OtherKind)
                clickNode("Q");
            else if (row.meanwhile == Meanwhile::TreeRebuilt)
                sm().BuildOutputTreeSingleMux();
        });
        choose(sm().Disable2);
        ASSERT_TRUE(acted);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(value("S", "o_i_td"), row.meanwhile == Meanwhile::Nothing ? "1,8,7,," : "0,1,8,7,");
        EXPECT_EQ(value("Q", "o_i_td"), "");
        EXPECT_EQ(value("Q", "o_mux_info"), "");
    }
}

} // namespace
