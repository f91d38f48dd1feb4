// The scrambling multiplexer page's property grids: the output grid beside
// RzCheckTree1 showing and storing the selected output program or NIT node,
// the input grid beside TreeView8 showing (never storing) the input, with
// the input tree's menu.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nitstore/NitStore.h"
#include "tests/devmgr/devices/TreeRightClick.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/TreePath.h"
#include "tests/hubdesk/mux/MuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>

namespace {

using testsupport::ScriptedDialogs;

// The NIT of section 1 of the output (and channel 1's input): network 0002
// named "default" with one more descriptor; streams 5 (QAM, services) and
// 6 (QPSK).
const QString kName = "64,7,64.65.66.61.75.6C.74.,|";
// Each row is a key with the content of its first entry, still without an entry end. device()
// stores it twice, plain for the output and with "in_" in front for channel 1's input. In net_name
// a descriptor is its tag in decimal, its length and its bytes in hex, closed by a bar; the grid
// shows the tag in hex, so 254 appears as FE.
const QString kOutputNit[][2] = {
    {"net_id", "0002"},
    {"net_name", kName + "254,2,12.AB.,|"},
    {"qam_ts_id", "5,"},
    {"qam_net_id", "0001,"},
    {"qam_rf", "474,"},
    {"qam_FEC_outer", "RS(204/188),"},
    {"qam_parameter", "QAM64,"},
    {"qam_symbol_rate", "6.875,"},
    {"qam_FEC_inner", "3/4,"},
    {"qpsk_ts_id", "6,"},
    {"qpsk_net_id", "0002,"},
    {"service_list_ts_id", "5,"},
    {"service_list_net_id", "0001,"},
    {"service_list", "65.9.00-01-03-00-02-00-03-E8-06-.,"},
};

class ScramblerGridsTest : public MuxFixture {
protected:
    // The keys must be written before the page is shown, because the trees are built from them and
    // do not follow later changes to the file by themselves.
    void SetUp() override {
        MuxFixture::SetUp();
        device();
        showPage();
    }
    // The window on screen with the page, its trees built from the keys.
    void showPage() {
        // Real mouse clicks are sent to the trees later, so the window needs a size and has to be
        // visible for the nodes to have a place on screen.
        frm->window.resize(1024, 768);
        frm->window.show();
        frm->frame.ShowDevicePages(DeviceKind::ScramblerMux);
        // The input tree is filled one channel at a time. A test that changes a single channel's
        // keys can rebuild that branch alone.
        mux().BuildInputTreeScrambler(1);
        mux().BuildInputTreeScrambler(2);
        mux().BuildPmtCatTreeScrambler();
        frm->parts.nit().editor(NitPage::Scrambler).BuildNitTree();
        frm->parts.nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
        // The loop's list needs one pointer type, hence the cast of the check tree to its base.
        // Nodes under a collapsed parent have no rectangle to click, so both trees are opened
        // fully.
        for (plat::TTreeView* tree : {mux().TreeView8, static_cast<plat::TTreeView*>(mux().RzCheckTree1)})
            tree->FullExpand();
    }
    // Two programs on CH1 and one on CH2, all three in the output.
    void device() const {
        // Rewrites the keys that the tests edit, so calling it again undoes the edits of an
        // earlier case. The values are uneven on purpose: the three programs differ in their
        // states, flags and number of streams.
        put("O_Pro_No", "0101,0201,\\0301,\\");
        put("N_Pro_No", "0101,0201,\\0301,\\");
        put("O_Pro_Name", "News,Sport,\\Film,\\");
        put("N_Pro_Name", "News,Sport,\\Film,\\");
        put("Provider", "P1,,\\P3,\\");
        put("O_pmt_pid", "0100,0200,\\0300,\\");
        put("N_pmt_pid", "0100,0200,\\0300,\\");
        // Sport takes its PCR from News's stream.
        put("O_pcr_pid", "0101,0101,\\0301,\\");
        put("N_pcr_pid", "0101,0101,\\0301,\\");
        put("O_video_pid", "0101,0201,\\0301,\\");
        put("N_video_pid", "0101,0201,\\0301,\\");
        // Film has state 0, so its video row stays empty although 0301 is stored as its video PID.
        put("video_pid_stat", "3,3,\\0,\\");
        put("O_audio_pid", "0102.0103.,0202.,\\0302.,\\");
        // 1FFF as the second audio output means no PID; the output grid keeps that row but shows
        // it empty, while the input grid shows 0103.
        put("N_audio_pid", "0102.1FFF.,0202.,\\0302.,\\");
        put("audio_pid_stat", "5,3,\\3,\\");
        put("O_Pri_PID", ",,\\,\\");
        put("N_Pri_PID", ",,\\,\\");
        put("Pri_PID_stat", "0,0,\\0,\\");
        put("CA_Sys_ID", "0B00.0C00.0D00.,,\\,\\");
        put("O_ECM_PID", "0110.0111.0112.,,\\,\\");
        put("N_ECM_PID", "0110.0111.0112.,,\\,\\");
        // The 5 is read bit by bit: bits 0 and 2 are set, so the output grid lists ECM streams 0
        // and 2 and leaves out stream 1. The input grid lists all three.
        put("ECM_PID_stat", "5,0,\\0,\\");
        // An empty item means that the grid has no row for the flag, while 0 gives a row reading
        // NO. The later rows keep their numbers, so News starts its SDT group at 2.
        put("EIT_schedule_flag", ",0,\\-1,\\");
        // -1 is the stored form of YES and 0 that of NO. An edit writes those numbers, and the
        // "True" of channel 2 has to come through edits of channel 1 unchanged.
        put("EIT_present_following_flag", "-1,0,\\True,\\");
        // The number counts the choices from 1, so 4 is "Running". The x of Sport is no number and
        // has to give an empty row without stopping the rows after it.
        put("running_status", "4,x,\\1,\\");
        // Here 0 shows as "Free" and -1 as "Scramble", although "Scramble" comes first in the list
        // of choices.
        put("CA_State", "0,-1,\\1,\\");
        // Service types count from 1 in the list of choices: 3 is teletext, 6 mosaic and 12
        // data-broadcast.
        put("Pro_Type", "3,12,\\6,\\");
        put("CA_ID", "0B00,0C00,\\\\");
        put("O_EMM_PID", "0120,0121,\\\\");
        put("sf_flag", "1\\0\\");
        // The text is 140 flags, 70 for each channel. Indexes 0 and 1 select the two programs of
        // channel 1, and index 70 selects the first program of channel 2.
        put("o_mux_info", "11" + QString(68, '0') + "1" + QString(69, '0'));
        // Together with o_i_pg this gives the output order as channel and program counted from 0:
        // News, Sport, then Film on channel 2.
        put("o_i_td", "0,0,1,");
        put("o_i_pg", "0,1,0,");
        put("o_pid", "\\\\");
        // Output values get four entry ends and input values two. The first one closes the given
        // content, and the rest are empty entries.
        for (const auto& kv : kOutputNit) {
            put(kv[0], kv[1] + "\\\\\\\\");
            put("in_" + kv[0], kv[1] + "\\\\");
        }
    }
    GridUser output() const { return GridUser{mux().cxVerticalGrid4}; }
    GridUser input() const { return GridUser{mux().cxVerticalGrid3}; }
    // The node at that path of texts below the tree's top node.
    plat::TTreeNode* node(plat::TTreeView* tree, const QStringList& path) const {
        // An empty path stands for the top node itself; the tests use it to move the selection
        // away from the node under test.
        return hubdesktest::pathNode(tree, path);
    }
    // The user selects the node (the trees' selection event).
    void selectOutput(const QStringList& path) const {
        plat::TTreeNode* n = node(mux().RzCheckTree1, path);
        // A fatal assertion leaves only this helper, not the test that called it. The path is
        // printed because the checks that follow would otherwise fail against the node selected
        // before.
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        mux().RzCheckTree1->SetSelected(n);
    }
    void selectInput(const QStringList& path) const {
        plat::TTreeNode* n = node(mux().TreeView8, path);
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        mux().TreeView8->SetSelected(n);
    }
    // The user clicks an input node, then right-clicks it: the items of the
    // popup it opens.
    QStringList clickAndRightClickInput(const QStringList& path) const {
        plat::TTreeView* tree = mux().TreeView8;
        plat::TTreeNode* n = node(tree, path);
        // The odd text makes the comparison of menus fail with a readable reason instead of using
        // a null node.
        if (!n)
            return {"(no node)"};
        // The rectangle is relative to the visible part of the tree, so a node scrolled out of
        // view would be clicked at the wrong place or not at all.
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
        // Confirms that the click hit the intended node; otherwise the popup checked next could
        // belong to a neighbour.
        EXPECT_EQ(tree->Selected(), n);
        return devmgrtest::RightClickNode(tree, n, true);
    }
    // Returns the object names of the actions that are visible now, in menu order. Comparing names
    // and not captions keeps the checks independent of the language shown.
    QStringList visibleMenu() const {
        QStringList out;
        for (QAction* a : mux().PopupMenu6->actions())
            if (a->isVisible())
                out << a->objectName();
        return out;
    }
    // The output tree has one NIT section in these tests, so paths are given from below it.
    static QStringList nitPath(const QStringList& below) {
        return QStringList{"NIT", "section:0"} + below;
    }
};

TEST_F(ScramblerGridsTest, OutputGridShowsEachKindOfNode) {
    // A case's rows list the whole grid: group rows without indent, then the rows under them as
    // caption, value and, for lists, the choices in brackets. No rows under PMT means that only
    // the video row is checked; no rows elsewhere means that the grid must be empty.
    struct Case {
        const char* what;
        QStringList path;
        QStringList rows;
    } cases[] = {
        {"ECM streams 0 and 2 of state 5, an audio 1FFF empty, no EIT schedule row",
         {"PMT", "1-0101:News"},
         {"1.PAT", "  1.program_number/service_id=0101", "  2.PMT_PID=0100", "2.PMT", "  1.PCR_PID=0101",
          "  2.ECM_PID=<null>", "  [0]=0110", "  [2]=0112", "  3.Video_PID=0101", "  4.Audio_PID=<null>", "  [0]=0102",
          "  [1]=", "  5.Private_PID=<null>", "3.SDT", "  2.EIT_present_following_flag=YES [YES|NO]",
          "  3.running_status=Running [Stop|Run after a moment|Pause|Running]", "  4.free_CA_mode=Free [Scramble|Free]",
          "  5.Service_Type=teletext [Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|"
          "PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]",
          "  6.Program Name=News", "  7.Provider=P1"}},
        {"a running status that is no number shows empty, the rows after it filled",
         {"PMT", "1-0201:Sport"},
         {"1.PAT", "  1.program_number/service_id=0201", "  2.PMT_PID=0200", "2.PMT", "  1.PCR_PID=0101",
          "  2.ECM_PID=<null>", "  3.Video_PID=0201", "  4.Audio_PID=<null>", "  [0]=0202", "  5.Private_PID=<null>",
          "3.SDT", "  1.EIT_schedule_flag=NO [YES|NO]", "  2.EIT_present_following_flag=NO [YES|NO]",
          "  3.running_status= [Stop|Run after a moment|Pause|Running]", "  4.free_CA_mode=Scramble [Scramble|Free]",
          "  5.Service_Type=data-broadcast [Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|"
          "PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]",
          "  6.Program Name=Sport", "  7.Provider="}},
        {"video state 0 leaves the video row empty", {"PMT", "2-0301:Film"}, {}},
        {"the NIT node while the version is automatic", {"NIT"}, {}},
        {"network name", nitPath({"network_descriptor", "network_name:default"}),
         {"network_descriptor", "  network_name=default"}},
        {"network user descriptor", nitPath({"network_descriptor", "user_descriptor:0XFE"}),
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=12-AB"}},
        {"delivery rows", nitPath({"transport_stream_loop", "transport_stream_id:5", "QAM_descriptor"}),
         {"DVB-C", "  1.Frequency(MHz)=474", "  2.FEC_outer=RS(204/188) [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator=QAM64 [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=6.875",
          "  5.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"}},
        {"a service of type 3 by the list's name",
         nitPath({"transport_stream_loop", "transport_stream_id:5", "service_list", "service_id:1->Teletext"}),
         {"service_descriptor", "  service_id=1",
          "  service_type=Teletext [Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|"
          "PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectOutput(c.path);
        // Film's other rows are of no interest, so only the row that its video state controls is
        // compared.
        if (c.rows.isEmpty() && c.path.first() == "PMT")
            EXPECT_EQ(output().shown("3.Video_PID"), "");
        else
            EXPECT_EQ(gridRows(mux().cxVerticalGrid4), c.rows);
    }
    // Set by hand, the version shows.
    frm->state.NitVersionAutoOff = 1;
    // With the automatic version switched off, the NIT node that gave an empty grid in the table
    // above has to show this number.
    frm->sections.NitVersion = 7;
    selectOutput({"CAT"});
    selectOutput({"NIT"});
    EXPECT_EQ(gridRows(mux().cxVerticalGrid4), (QStringList{"NIT Version[0-31]", "  Version Number=7"}));
}

TEST_F(ScramblerGridsTest, InputGridAndMenuFollowTheSelectedNode) {
    // Path down to the cable stream of channel 1, shared by the deeper cases below.
    const QStringList stream5{"CH1", "NIT", "section:0", "transport_stream_loop", "transport_stream_id:5"};
    // A star after a node's text marks something already used for the output. A program with the
    // star offers nothing, whereas a CA system offers Sendjrj with or without it. The menu holds
    // object names, and an empty list means that no item may be visible.
    struct Case {
        const char* what;
        QStringList path;
        QStringList menu;
        QStringList rows; // empty: none
    } cases[] = {
        {"the top node", {}, {"Searchjrj", "Readjrj", "Readlasttimeinfo1"}, {}},
        {"a channel", {"CH2"}, {"Searchjrj", "Readjrj", "Readlasttimeinfo1"}, {}},
        {"CAT itself", {"CH1", "CAT"}, {}, {}},
        {"a CA system chosen for the output", {"CH1", "CAT", "0B00*"}, {"Sendjrj"},
         {"CAT", "  CA_system_id=0B00", "  EMM_PID=0120"}},
        {"a program in the output", {"CH1", "PMT", "0101:News*"}, {},
         {"1.PAT", "  1.program_number/service_id=0101", "  2.PMT_PID=0100", "2.PMT", "  1.PCR_PID=0101",
          "  2.ECM_PID=<null>", "  [0]=0110", "  [1]=0111", "  [2]=0112", "  3.Video_PID=0101", "  4.Audio_PID=<null>",
          "  [0]=0102", "  [1]=0103", "  5.Private_PID=<null>", "3.SDT", "  2.EIT_present_following_flag=YES [YES|NO]",
          "  3.running_status=Running [Stop|Run after a moment|Pause|Running]", "  4.free_CA_mode=Free [Scramble|Free]",
          "  5.Service_Type=teletext [Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|"
          "PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]",
          "  6.Program Name=News", "  7.Provider=P1"}},
        {"an input NIT's name", {"CH1", "NIT", "section:0", "network_descriptor", "network_name:default"},
         {}, {"network_descriptor", "  network_name=default"}},
        {"an input NIT's QPSK stream", {"CH1", "NIT", "section:0", "transport_stream_loop", "transport_stream_id:6"},
         {}, {"transport_descriptor", "  transport_stream_id=6"}},
        {"the channel's NIT", {"CH1", "NIT"}, {"Savetooutput2"}, {}},
        {"PMT itself", {"CH1", "PMT"}, {}, {}},
        {"a CA system not in the output", {"CH1", "CAT", "0C00"}, {"Sendjrj"},
         {"CAT", "  CA_system_id=0C00", "  EMM_PID=0121"}},
        {"a NIT without children", {"CH2", "NIT"}, {}, {}},
        {"the input NIT's section", {"CH1", "NIT", "section:0"}, {}, {}},
        {"its network id", {"CH1", "NIT", "section:0", "network_id:0002"}, {}, {"network_id", "  network_id=0002"}},
        {"its network descriptors", {"CH1", "NIT", "section:0", "network_descriptor"}, {}, {}},
        {"its user descriptor", {"CH1", "NIT", "section:0", "network_descriptor", "user_descriptor:0XFE"}, {},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=12-AB"}},
        {"its stream loop", {"CH1", "NIT", "section:0", "transport_stream_loop"}, {}, {}},
        {"a cable stream", stream5, {}, {"transport_descriptor", "  transport_stream_id=5"}},
        {"its network id", stream5 + QStringList{"original_network_id:0001"}, {},
         {"transport_descriptor", "  original_network_id=0001"}},
        {"its delivery", stream5 + QStringList{"QAM_descriptor"}, {},
         {"DVB-C", "  1.Frequency(MHz)=474", "  2.FEC_outer=RS(204/188) [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator=QAM64 [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=6.875",
          "  5.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"}},
        {"its service list", stream5 + QStringList{"service_list"}, {}, {}},
        {"a service", stream5 + QStringList{"service_list", "service_id:1->Teletext"}, {}, {}},
        // The satellite values are not in the input keys: empty rows.
        {"a satellite delivery",
         {"CH1", "NIT", "section:0", "transport_stream_loop", "transport_stream_id:6", "QPSK_descriptor"}, {},
         {"DVB-S", "  1.Frequency(GHz)=", "  2.oribital_position=", "  3.west_east_flag= [Eastern|Western]",
          "  4.modulator= [QPSK|Undefined]",
          "  5.polarization= [Cirular right|Cirular left|Liner vertical|Liner horizontal]",
          "  6.symbol_rate(Msymbol/s)=", "  7.FEC_inner= [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"}},
    };
    // The user opens the page's "input" tab, wide enough for the deepest
    // nodes.
    frm->window.resize(1600, 900);
    {
        // The recorder lives only in this block, so it covers the tab change alone and proves that
        // opening the tab asks the user nothing.
        ScriptedDialogs boxes;
        testsupport::ClickTab(mux().PageControl7, 1);
        EXPECT_EQ(boxes.count(), 0u);
    }
    mux().TreeView8->FullExpand();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same list is checked twice: as the popup opened by the right click, and as the
        // visible actions of the menu object. An item hidden in one but offered in the other fails
        // here.
        EXPECT_EQ(clickAndRightClickInput(c.path), c.menu);
        EXPECT_EQ(visibleMenu(), c.menu);
        EXPECT_EQ(gridRows(mux().cxVerticalGrid3), c.rows);    }
    // A program not yet in the output offers "Send" while the output does
    // not hold exactly 32 programs; above 32 (read from the device) "Send"
    // says why it puts nothing in.
    put("o_mux_info", QString(140, '0'));
    // The flags were just cleared, and the rebuild is what removes the star from Film; the next
    // path looks it up without one.
    mux().BuildInputTreeScrambler(2);
    selectInput({"CH2", "PMT", "0301:Film"});
    EXPECT_EQ(visibleMenu(), QStringList{"Sendjrj"});
    EXPECT_EQ(input().shown("6.Program Name"), "Film");
    EXPECT_EQ(input().shown("7.Provider"), "P3");
    // The counts stand just below, at and just above 32. Only o_i_td is changed, one item for each
    // program, so the offer follows the length of that list.
    const struct {
        int programs;
        bool offered;
    } counts[] = {{31, true}, {32, false}, {33, true}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.programs);
        QString full;
        for (int i = 0; i < c.programs; ++i)
            full += "0,";
        put("o_i_td", full);
        EXPECT_EQ(mux().IsOutputProgramListFull(), c.programs == 32);
        // The menu is set when a node is selected. Selecting Film while it is still selected would
        // leave the menu of the previous count, so the selection visits the channel first.
        selectInput({"CH1"});
        selectInput({"CH2", "PMT", "0301:Film"});
        EXPECT_EQ(visibleMenu(), c.offered ? QStringList{"Sendjrj"} : QStringList{});
        EXPECT_EQ(clickAndRightClickInput({"CH2", "PMT", "0301:Film"}),
                  c.offered ? QStringList{"Sendjrj"} : QStringList{});
        if (c.programs < 33)
            continue;
        // The file is compared byte by byte, so a write to a key that this test does not name
        // would show as well.
        const QByteArray kept = readBytes(settingsPath());
        ScriptedDialogs boxes;
        mux().Sendjrj->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{"Exceed maximum program number!"});
        EXPECT_EQ(readBytes(settingsPath()), kept);
        // The refused command must also leave the tree as it was: no star on Film, and the same
        // node selected.
        EXPECT_EQ(mux().TreeView8->Selected()->Text(), "0301:Film");
    }
    put("o_i_td", "0,");

    // Nothing typed stays; the lists cannot be changed.
    selectInput({"CH2", "PMT", "0301:Film"});
    const QByteArray before = readBytes(settingsPath());
    // 0999 would be a valid PID, so its disappearance comes from the input grid itself and not
    // from a range check.
    input().type("1.PCR_PID", "0999");
    EXPECT_EQ(input().shown("1.PCR_PID"), "0301");
    // List rows are locked, while text rows take typing and then show the stored value again.
    EXPECT_TRUE(input().editorRow("3.running_status")->ReadOnly());
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(ScramblerGridsTest, OutputEditsAreCheckedAndStoredWhole) {
    // News and Sport share the input PCR 0101, which is also the video PID of News; the PCR cases
    // below rely on that.
    const QStringList news{"PMT", "1-0101:News"}, sport{"PMT", "1-0201:Sport"};
    const QStringList ts5 = nitPath({"transport_stream_loop", "transport_stream_id:5"});
    const QString kRange = "Please input hex No.(from 0020 to 1FFE)";
    const QString kPidRepeat = "PID Repeat,please set other value!";
    const QString kRepeat = "Repeat,please set other value!";
    // A case is one edit with four results: the keys written, the message, the text the row ends
    // with and, when no key is named, a file without a changed byte. Refused values go back to the
    // stored one. Changing the PCR of News to 0105 also moves the PCR of Sport and the video of
    // News, because all three come from input PID 0101.
    struct Case {
        const char* what;
        QStringList path;
        QString caption;
        QString typed;
        QList<QPair<const char*, QString>> stored; // empty: the file stays as it was
        // A refusal can also be silent: a NIT version of 32 gives no message, and the row just
        // returns to 7.
        QString message;                            // "" none
        QString cell;                               // the row afterwards
        // Needed where a caption occurs twice in one grid: "[2]" alone does not say whether an ECM
        // or an audio row is meant.
        QString category = QString();
        // List rows take a choice instead of typed text.
        bool pick = false;
        // 1 selects the Chinese messages. The 13 characters of the long name count as 26 bytes
        // there, two for each character, so the limit of 24 refuses it.
        int language = 0;
    } cases[] = {
        {"NIT version stored", {"NIT"}, "Version Number", "31", {{"nit_version", "31"}}, "", "31"},
        {"NIT version above 31", {"NIT"}, "Version Number", "32", {}, "", "7"},
        {"NIT version below 0", {"NIT"}, "Version Number", "-1", {}, "", "7"},
        // Neither stored nor refused: the row keeps it until shown again.
        {"NIT version no number", {"NIT"}, "Version Number", "abc", {}, "", "abc"},
        {"PMT PID 1FFF", news, "2.PMT_PID", "1FFF", {}, kRange, "0100"},
        {"PMT PID of two digits", news, "2.PMT_PID", "20", {}, kRange, "0100"},
        {"PMT PID in Chinese", news, "2.PMT_PID", "1FFF", {}, "参数值范围：0x0020至0x1FFE！", "0100", {}, false, 1},
        {"PMT PID 0020", news, "2.PMT_PID", "0020",
         {{"N_pmt_pid", "0020,0200,\\0300,\\"},
          {"o_pid", "0101,0200,0201,0102,1FFF,0202,0110,0111,0112,0020,\\0300,0301,0302,\\"}},
         "", "0020"},
        {"PCR PID another program has only as video", news, "1.PCR_PID", "0201", {}, kPidRepeat, "0101"},
        {"PCR PID followed by the programs sharing the input PID", news, "1.PCR_PID", "0105",
         {{"N_pcr_pid", "0105,0105,\\0301,\\"}, {"N_video_pid", "0105,0201,\\0301,\\"}}, "", "0105"},
        {"the third ECM stream", news, "[2]", "0113", {{"N_ECM_PID", "0110.0111.0113.,,\\,\\"}}, "", "0113",
         "2.ECM_PID"},
        {"program number equal in value to one on the output", news, "1.program_number/service_id", "00A", {},
         kRepeat, "0101"},
        // 0 matches the free slots.
        {"program number 0", news, "1.program_number/service_id", "0", {}, kRepeat, "0101"},
        {"program number stored as typed", news, "1.program_number/service_id", "12g",
         {{"N_Pro_No", "12g,0201,\\000A,\\"}}, "", "12g"},
        {"program number stored", news, "1.program_number/service_id", "0102",
         {{"N_Pro_No", "0102,0201,\\000A,\\"}}, "", "0102"},
        {"EIT flag NO", news, "2.EIT_present_following_flag", "NO",
         {{"EIT_present_following_flag", "0,0,\\True,\\"}}, "", "NO", {}, true},
        {"EIT flag YES", sport, "2.EIT_present_following_flag", "YES",
         {{"EIT_present_following_flag", "-1,-1,\\True,\\"}}, "", "YES", {}, true},
        {"running status", news, "3.running_status", "Pause", {{"running_status", "3,x,\\1,\\"}}, "", "Pause", {},
         true},
        {"free CA mode", news, "4.free_CA_mode", "Scramble", {{"CA_State", "-1,-1,\\1,\\"}}, "", "Scramble", {},
         true},
        {"service type", news, "5.Service_Type", "mosaic", {{"Pro_Type", "6,12,\\6,\\"}}, "", "mosaic", {}, true},
        {"program name", news, "6.Program Name", "Newsroom", {{"N_Pro_Name", "Newsroom,Sport,\\Film,\\"}}, "",
         "Newsroom"},
        {"a name with a separator", news, "6.Program Name", "A,B", {}, "Invalid value, please set other value!",
         "News"},
        {"a name longer than the record carries", news, "7.Provider", QString(25, 'p'), {},
         "At most 24 bytes, please set other value!", "P1"},
        {"a name of 26 bytes", news, "6.Program Name", "一二三四五六七八九十一二三", {},
         "最多24个字节！请设置其它值！", "News", {}, false, 1},
        {"stream id not decimal", ts5, "transport_stream_id", "12.5", {}, "", "5"},
        {"stream id of letters", ts5, "transport_stream_id", "abc", {}, "", "5"},
        {"stream id of the QPSK stream", ts5, "transport_stream_id", "6", {}, kRepeat, "5"},
        {"stream id stored in every list of the stream", ts5, "transport_stream_id", "8",
         {{"qam_ts_id", "8,\\\\\\\\"}, {"service_list_ts_id", "8,\\\\\\\\"}}, "", "8"},
        {"bytes without dashes", nitPath({"network_descriptor", "user_descriptor:0XFE"}), "3:Bytes(HEX)", "12AB", {},
         "Format:00-00", "12-AB"},
        {"bytes cut at the last whole byte", nitPath({"network_descriptor", "user_descriptor:0XFE"}), "3:Bytes(HEX)",
         "34-CD-5", {{"net_name", kName + "254,2,34.CD.,|\\\\\\\\"}}, "", "34-CD"},
        // The rebuilt entry has no closing ".".
        {"service id 1000", ts5 + QStringList{"service_list", "service_id:1->Teletext"}, "service_id", "1000",
         {{"service_list", "65.9.03-E8-03-00-02-00-03-E8-06-,\\\\\\\\"}}, "", "1000"},
        // The NIT rows store what they are not given in the form they read
        // as typed; only a number its field cannot hold is refused.
        {"original network id stored as typed", ts5 + QStringList{"original_network_id:0001"}, "original_network_id",
         "XYZ", {{"qam_net_id", "XYZ,\\\\\\\\"}, {"service_list_net_id", "XYZ,\\\\\\\\"}}, "", "XYZ"},
        {"network id stored as typed", nitPath({"network_id:0002"}), "network_id", "G1",
         {{"net_id", "G1\\\\\\\\"}}, "", "G1"},
        {"delivery value stored as typed", ts5 + QStringList{"QAM_descriptor"}, "1.Frequency(MHz)", "abc",
         {{"qam_rf", "abc,\\\\\\\\"}}, "", "abc"},
        {"service id no number", ts5 + QStringList{"service_list", "service_id:1->Teletext"}, "service_id", "abc", {},
         "", "abc"},
        {"tag no number", nitPath({"network_descriptor", "user_descriptor:0XFE"}), "1:tag(HEX)", "ZZ", {}, "", "FE"},
        {"tag past FF", nitPath({"network_descriptor", "user_descriptor:0XFE"}), "1:tag(HEX)", "1FF", {},
         "Invalid value, please set other value!", "FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same keys, so an edit stored by one cannot change what the
        // next expects.
        device();
        // Film gets the number 000A so that typing 00A, a different text of equal value, has
        // something to collide with.
        put("N_Pro_No", "0101,0201,\\000A,\\");
        // The numbers left by the previous case would count as taken. The table is emptied here
        // and filled again while the page's trees are built, so this has to come before showPage.
        frm->state.OutputProgramNumberTable = QStringList(40, "0");
        frm->state.NitVersionAutoOff = 1;
        // 7 differs from the versions typed in the cases, so a row that falls back to the current
        // version can be recognised.
        frm->sections.NitVersion = 7;
        frm->text.LanguageFlag = c.language;
        showPage();
        selectOutput({}); // the selection moves, so the grid shows the node afresh
        selectOutput(c.path);
        // Taken after the page is built, so that anything written while the trees are set up is
        // not blamed on the edit.
        const QByteArray before = readBytes(settingsPath());
        // Starts recording just before the edit, so the message counted below can only come from
        // it.
        ScriptedDialogs boxes;
        if (c.pick)
            output().pick(c.caption, c.typed);
        else
            output().type(c.caption, c.typed, c.category);
        // This also proves the number of boxes: a refusal shows its message once, and a stored
        // value shows none.
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(output().shown(c.caption, c.category), c.cell);
        if (c.stored.isEmpty()) {
            EXPECT_EQ(readBytes(settingsPath()), before);
        }
        // Only the named keys are compared here, so a case lists those that matter for its edit.
        for (const auto& [key, v] : c.stored)
            EXPECT_EQ(get(key), v) << key;
    }
}

TEST_F(ScramblerGridsTest, NitEditsThatFindNothingToChangeStoreNothingAndKeepTheText) {
    // What the node stands for changed in the file after it was shown.
    const QStringList ts5 = nitPath({"transport_stream_loop", "transport_stream_id:5"});
    const QStringList service = ts5 + QStringList{"service_list", "service_id:1->Teletext"};
    // "behind" is the value put under the key while the grid still shows the old node. It either
    // removes the stream from its list or spoils the length in the service list: x is no number,
    // and 0 leaves no room for the first service.
    const struct {
        const char* what;
        QStringList path;
        const char* key;
        QString behind;
        QString caption;
        QString typed;
    } cases[] = {
        {"a delivery row of a stream gone from its list", ts5 + QStringList{"QAM_descriptor"}, "qam_ts_id",
         "\\\\\\\\", "1.Frequency(MHz)", "500"},
        {"a service whose stream has no service list", service, "service_list_ts_id", "\\\\\\\\", "service_id", "7"},
        {"a service list length that is no number", service, "service_list", "65.x.00-01-03-.,\\\\\\\\",
         "service_id", "7"},
        {"a service past the stored length", service, "service_list", "65.0..,\\\\\\\\", "service_type", "mosaic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device();
        showPage();
        selectOutput({});
        selectOutput(c.path);
        // This has to follow the selection. Written earlier, the change would already be in the
        // tree and the node could not be selected.
        put(c.key, c.behind);
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        // service_type is the list row among these cases, so it is picked while the others are
        // typed.
        if (c.caption == "service_type")
            output().pick(c.caption, c.typed);
        else
            output().type(c.caption, c.typed);
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        // Unlike a refused value, which is replaced by the stored one, text whose target has gone
        // stays in the row as typed.
        EXPECT_EQ(output().shown(c.caption), c.typed);
        EXPECT_EQ(readBytes(settingsPath()), before);
    }
    // No node selected: nothing stored, nothing refused.
    mux().RzCheckTree1->SetSelected(nullptr);
    const QByteArray before = readBytes(settingsPath());
    // With no node selected there is no row to type into, so the edit is applied by a direct call.
    // It has to return false, because it cannot know which key the value belongs to.
    frm->parts.nit().EditedRowValue = "9";
    EXPECT_FALSE(mux().ApplyScramblerOutputGridEdit("5"));
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(ScramblerGridsTest, NetworkUserDescriptorRowsShowWhatTheStoreHolds) {
    // The descriptor is replaced by one of tag 2, and the page is built again so that the node's
    // text, and with it the path used below, carries 0X02.
    put("net_name", kName + "2,1,00.,|\\\\\\\\");
    showPage();
    selectOutput({});
    selectOutput(nitPath({"network_descriptor", "user_descriptor:0X02"}));
    EXPECT_EQ(gridRows(mux().cxVerticalGrid4),
              (QStringList{"user_define", "  1:tag(HEX)=02", "  2:Length=1", "  3:Bytes(HEX)=00"}));
    // The tag is typed in hex and stored in decimal. The node's text contains the tag too, so the
    // tree has to be renamed along with the file.
    output().type("1:tag(HEX)", "03");
    EXPECT_EQ(get("net_name"), kName + "3,1,00.,|\\\\\\\\");
    EXPECT_EQ(mux().RzCheckTree1->Selected()->Text(), "user_descriptor:0X03");
    EXPECT_EQ(gridRows(mux().cxVerticalGrid4),
              (QStringList{"user_define", "  1:tag(HEX)=03", "  2:Length=1", "  3:Bytes(HEX)=00"}));
    // Another program changes the descriptor; the rows after the next edit
    // are read back from the file.
    put("net_name", kName + "3,2,00.11.,|\\\\\\\\");
    // The typed 5 is not kept: the row shows 2, the length in the file, and the bytes written by
    // the other program appear at the same time.
    output().type("2:Length", "5");
    EXPECT_EQ(gridRows(mux().cxVerticalGrid4),
              (QStringList{"user_define", "  1:tag(HEX)=03", "  2:Length=2", "  3:Bytes(HEX)=00-11"}));
}

TEST_F(ScramblerGridsTest, ProgramNumbersAndSharedPcrFollowTheOutput) {
    // The table: the new number in the first free slot, the old one freed.
    frm->state.OutputProgramNumberTable = QStringList(40, "0");
    // Building the tree enters the output numbers 0101, 0201 and 0301 into the first three slots
    // of the empty table.
    mux().BuildPmtCatTreeScrambler();
    selectOutput({"PMT", "1-0101:News"});
    output().type("1.program_number/service_id", "0102");
    // 0102 sits in the fourth slot because it was entered before 0101 was freed. In the other
    // order it would have landed in the first slot.
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 4), (QStringList{"0", "0201", "0301", "0102"}));

    // Another program's PCR is this one's input PCR: its output PCR may be
    // shared.
    put("N_pcr_pid", "0101,0109,\\0301,\\");
    // Sport now has 0109 as its output PCR while its input PCR is still 0101, the same as that of
    // News. That common input is what allows both to use 0101 at the output.
    selectOutput({"PMT", "1-0201:Sport"});
    ScriptedDialogs boxes;
    output().type("1.PCR_PID", "0101");
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(get("N_pcr_pid"), "0101,0101,\\0301,\\");
    EXPECT_EQ(output().shown("1.PCR_PID"), "0101");

    // Whether a program is left out of the output, from the tree's boxes:
    // News only partly ticked (its audio is not output), Sport and Film
    // ticked until the user unticks Sport.
    EXPECT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(0, 0), 1);
    EXPECT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(0, 1), 0);
    // The space key toggles the box of the selected node, which is Sport since the selection
    // above.
    QTest::keyClick(mux().RzCheckTree1, Qt::Key_Space);
    EXPECT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(0, 1), 1);
    EXPECT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(1, 0), 0);
    // Index 70 is past the channel's programs, and a program that does not exist counts as not
    // selected.
    EXPECT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(0, 70), 1);
}

} // namespace
