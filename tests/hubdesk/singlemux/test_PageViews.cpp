// The single-channel multiplexer's input and output trees shown in their
// grids, after a Read from a fake device: the rows of each node kind and
// the menu items a right click offers, by click, arrow key and tab switch.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/ReadDeviceFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QTabBar>

#include <functional>

namespace {

using singlemuxtest::gridRows;
using singlemuxtest::pathNode;
using PageViewsTest = singlemuxtest::ReadDeviceFixture;

// A node selected by the user: what the grid and the menu show then.
struct NodeCase {
    // Names the case in the trace, since the loop's checks are shared by the whole table.
    const char* what;
    // Node texts from below the root downwards, matched with their marks such as the trailing * of
    // something in the output. An empty path means the root itself.
    QStringList path;
    // May be left empty, so the loops test it before the call. It runs ahead of the click because
    // rows and menu are worked out when the node is selected.
    std::function<void()> arrange; // before the click
    // A category stands without indent and its rows are indented. A row reads caption=value,
    // followed by its choices in brackets if it has a list, and <null> stands for a row without a
    // value.
    QStringList rows;
    // Menu items by name, in menu order. The same item carries a trailing - where the action no
    // longer applies: Send1 for program 2, which is not in the output, but Send1- for 1:News*,
    // which is.
    QStringList items;
};
using singlemuxtest::visibleItems;
using testsupport::ScriptedDialogs;

TEST_F(PageViewsTest, InputNodesShowTheirRowsAndOfferWhatFits) {
    // CH1's NIT read again with a network user descriptor and two streams:
    // one on cable with a service list, one on satellite.
    {
        using namespace readtest;
        // Frequency and symbol rate are written as decimal digits in the bytes: 04 74 00 00 is the
        // 474.0000 expected in the cable rows, and 00 68 75 0 the 6.8750.
        const Bytes cable{0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x03};
        const Bytes satellite{0x01, 0x17, 0x27, 0x50, 0x01, 0x92, 0xE1, 0x02, 0x75, 0x00, 0x03};
        const Bytes services{0x00, 0x01, 0x01, 0x00, 0x02, 0x02};
        // The second entry is handed to the first as its successor, so the loop lists both
        // streams. Stream ids are shown in decimal and network ids in hex: 0x0101 becomes
        // transport_stream_id:257 and 0x0102 becomes 258, while the network stays 0001.
        TTsInfo* streams = tsEntry(0x0101, 0x0001, descriptors({{0x44, cable}, {0x41, services}}),
                                   tsEntry(0x0102, 0x0002, descriptors({{0x43, satellite}})));
        TDescriptorInfo* network = descriptors({{0x40, {'I', 'n'}}, {0xFE, {0x12, 0xAB}}});
        // The capture has to be in place before readSelected, since the tree is filled from what
        // that Read gets from the device.
        device.setCapture(0, inputCapture(0, nitSection(0x0001, nit(0x0001, network, streams))));
        readSelected();
    }
    // Wide enough for the deepest nodes.
    frm->window.resize(1600, 900);
    clickTab(0);
    sm().TreeView5->FullExpand();
    // The other kinds of PID a channel can report.
    for (const char* pid : {"SDT/BAT:0011", "EIT:0012", "RST:0013", "TDT/TOT:0014", "SI:001E", "PCR:0105",
                            "Unknown:0200", "SDT/BAT:0011*"})
        sm().TreeView5->Items.AddChild(pathNode(sm().TreeView5, {"CH1", "PIDs"}), pid);
    // A table PID passed through by CH2.
    auto passedByCh2 = [&](const QString& pid) {
        // The case table runs this after passedByCh2 has returned, so the PID is captured by
        // value. The leading backslash leaves CH1's list empty and puts the item in CH2's. An item
        // is the input PID and the output PID of four digits each, as in 00110011.
        return [=, this] { set("S", "pass_pid", "\\" + pid + pid + ",\\\\\\\\\\\\\\"); };
    };
    // ECM, audio and private PIDs are lists: the caption row has no value of its own and the PIDs
    // follow below it, indexed from 0. PCR and video PID are single values in the row itself.
    const QStringList newsRows{"1.PAT",
                               "  1.program_number/service_id=1",
                               "  2.PMT_PID=0100",
                               "2.PMT",
                               "  1.PCR_PID=0101",
                               "  2.ECM_PID=<null>",
                               "    [0]=0150",
                               "    [1]=0160",
                               "  3.Video_PID=0101",
                               "  4.Audio_PID=<null>",
                               "    [0]=0102",
                               "    [1]=0103",
                               "  5.Private_PID=<null>",
                               "    [0]=0104",
                               "3.SDT",
                               "  1.EIT_schedule_flag=YES [YES|NO]",
                               "  2.EIT_present_following_flag=YES [YES|NO]",
                               "  3.running_status=Running [Stop|Run after a moment|Pause|Running]",
                               "  4.free_CA_mode=Free [Scramble|Free]",
                               "  5.Service_Type=Digital-TV [Digital-TV|Digital-audio|teletext|NVOD-reference|"
                               "NVOD-timer-shift|mosaic|PAL-encode|SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|"
                               "data-broadcast]",
                               "  6.Program Name=News",
                               "  7.Provider=P1"};
    const QStringList stream257{"CH1", "NIT", "section:0", "transport_stream_loop", "transport_stream_id:257"};
    // Passing by another channel turns Send1 into Send1- for NIT and SDT; a pass by the node's own
    // channel does not. EIT and TDT count as one: 0012 passed elsewhere blocks 0014 and the other
    // way round, but 0011 does not block 0014. RST stays Send1 even when passed elsewhere. With 40
    // programs in the output, an input program and the SDT's ids offer nothing at all.
    const NodeCase cases[] = {
        {"the input root", {}, {}, {}, {"Search1", "Read1"}},
        {"a channel", {"CH3"}, {}, {}, {"Search1", "Read1"}},
        {"CH3 of another kind of device", {"CH3"}, [&] { frm->tree.DeviceTypeCode = DeviceKind::QamModulator; }, {}, {}},
        {"a program in the output, its name and provider without the guard", {"CH1", "PMT", "1:News*"}, {},
         newsRows, {"Send1-"}},
        {"a program without CA and SDT values", {"CH1", "PMT", "2:"}, {},
         {"1.PAT", "  1.program_number/service_id=2", "  2.PMT_PID=0200", "2.PMT", "  1.PCR_PID=0201",
          "  2.ECM_PID=<null>", "  3.Video_PID=0201", "  4.Audio_PID=<null>", "  5.Private_PID=<null>", "3.SDT"},
         {"Send1"}},
        {"with 40 programs in the output", {"CH1", "PMT", "2:"}, [&] { set("S", "o_i_td", QString("0,").repeated(40)); },
         {"1.PAT", "  1.program_number/service_id=2", "  2.PMT_PID=0200", "2.PMT", "  1.PCR_PID=0201",
          "  2.ECM_PID=<null>", "  3.Video_PID=0201", "  4.Audio_PID=<null>", "  5.Private_PID=<null>", "3.SDT"},
         {}},
        {"a CA system in the output", {"CH1", "CAT", "2816*"}, {}, {"CAT", "  CA_system_id=2816", "  EMM_PID=0300"},
         {"Send1-"}},
        {"a stream PID", {"CH1", "PIDs", "Audio_PID:0102"}, {}, {}, {"Send1"}},
        {"a stream PID in the output", {"CH1", "PIDs", "Video_PID:0101*"}, {}, {}, {"Send1-"}},
        {"the NIT PID", {"CH1", "PIDs", "NIT:0010"}, {}, {}, {"Send1"}},
        {"the NIT PID another channel passes", {"CH1", "PIDs", "NIT:0010"},
         [&] { set("S", "pass_pid", "\\00100010,\\\\\\\\\\\\\\"); }, {}, {"Send1-"}},
        {"the NIT PID passed by its own channel", {"CH1", "PIDs", "NIT:0010"},
         [&] { set("S", "pass_pid", "00100010,\\\\\\\\\\\\\\\\"); }, {}, {"Send1"}},
        {"the SDT PID", {"CH1", "PIDs", "SDT/BAT:0011"}, {}, {}, {"Send1"}},
        {"the SDT PID another channel passes", {"CH1", "PIDs", "SDT/BAT:0011"}, passedByCh2("0011"), {},
         {"Send1-"}},
        {"the SDT PID in the output", {"CH1", "PIDs", "SDT/BAT:0011*"}, {}, {}, {"Send1-"}},
        {"the EIT PID", {"CH1", "PIDs", "EIT:0012"}, {}, {}, {"Send1"}},
        {"the EIT PID while another channel passes the TDT", {"CH1", "PIDs", "EIT:0012"}, passedByCh2("0014"), {},
         {"Send1-"}},
        {"the TDT PID while another channel passes the EIT", {"CH1", "PIDs", "TDT/TOT:0014"}, passedByCh2("0012"), {},
         {"Send1-"}},
        {"the TDT PID while another channel passes the SDT", {"CH1", "PIDs", "TDT/TOT:0014"}, passedByCh2("0011"), {},
         {"Send1"}},
        {"the RST PID another channel passes", {"CH1", "PIDs", "RST:0013"}, passedByCh2("0013"), {}, {"Send1"}},
        {"another SI PID", {"CH1", "PIDs", "SI:001E"}, {}, {}, {"Send1"}},
        {"a PCR PID", {"CH1", "PIDs", "PCR:0105"}, {}, {}, {"Send1"}},
        {"an unknown PID", {"CH1", "PIDs", "Unknown:0200"}, {}, {}, {"Send1"}},
        {"the SDT branch", {"CH1", "SDT"}, {}, {}, {}},
        {"a channel's NIT", {"CH1", "NIT"}, {}, {}, {"Savetooutput1"}},
        {"a channel's NIT without children", {"CH2", "NIT"}, {}, {}, {}},
        {"the NIT's network id", {"CH1", "NIT", "section:0", "network_id:0001"}, {},
         {"network_id", "  network_id=0001"}, {}},
        {"the NIT's network name", {"CH1", "NIT", "section:0", "network_descriptor", "network_name:In"}, {},
         {"network_descriptor", "  network_name=In"}, {}},
        {"a channel's CAT", {"CH1", "CAT"}, {}, {}, {}},
        {"a channel's PMT", {"CH1", "PMT"}, {}, {}, {}},
        {"a channel's PIDs", {"CH1", "PIDs"}, {}, {}, {}},
        {"a channel's PMT without programs", {"CH3", "PMT"}, {}, {}, {}},
        {"the SDT's stream id", {"CH1", "SDT", "transport_stream_id:257"}, {}, {}, {"Send1"}},
        {"the SDT's network id", {"CH1", "SDT", "network_id:0001"}, {}, {}, {"Send1"}},
        {"the SDT's stream id with 40 programs in the output", {"CH1", "SDT", "transport_stream_id:257"},
         [&] { set("S", "o_i_td", QString("0,").repeated(40)); }, {}, {}},
        {"the NIT's section", {"CH1", "NIT", "section:0"}, {}, {}, {}},
        {"the NIT's network descriptors", {"CH1", "NIT", "section:0", "network_descriptor"}, {}, {}, {}},
        {"the NIT's user descriptor", {"CH1", "NIT", "section:0", "network_descriptor", "user_descriptor:0XFE"}, {},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=12-AB"}, {}},
        {"the NIT's stream loop", {"CH1", "NIT", "section:0", "transport_stream_loop"}, {}, {}, {}},
        {"a stream of the NIT", stream257, {}, {"transport_descriptor", "  transport_stream_id=257"}, {}},
        {"its network id", stream257 + QStringList{"original_network_id:0001"}, {},
         {"transport_descriptor", "  original_network_id=0001"}, {}},
        {"its cable delivery", stream257 + QStringList{"QAM_descriptor"}, {},
         {"DVB-C", "  1.Frequency(MHz)=474.0000", "  2.FEC_outer=RS(204/188) [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator=QAM64 [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=6.8750",
          "  5.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"},
         {}},
        {"its service list", stream257 + QStringList{"service_list"}, {}, {}, {}},
        {"a service of the list", stream257 + QStringList{"service_list", "service_id:2->Digital-audio"}, {}, {}, {}},
        {"a satellite delivery",
         {"CH1", "NIT", "section:0", "transport_stream_loop", "transport_stream_id:258", "QPSK_descriptor"}, {},
         {"DVB-S", "  1.Frequency(GHz)=11.72750", "  2.oribital_position=19.2",
          "  3.west_east_flag=Eastern [Eastern|Western]", "  4.modulator=QPSK [QPSK|Undefined]",
          "  5.polarization=Cirular right [Cirular right|Cirular left|Liner vertical|Liner horizontal]",
          "  6.symbol_rate(Msymbol/s)=27.5000", "  7.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"},
         {}},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.arrange)
            c.arrange();
        // Without this, a case on the node that is already selected, such as CH3 twice in a row,
        // would bring no change of selection, and the grid and menu could still be those from
        // before arrange.
        sm().TreeView5->SetSelected(nullptr);
        if (c.path.isEmpty())
            clickPath(sm().TreeView5, {});
        else
            clickPath(sm().TreeView5, c.path);
        EXPECT_EQ(gridRows(sm().cxVerticalGrid1), c.rows);
        EXPECT_EQ(visibleItems(sm().PopupMenu4), c.items);
        // What a right click on it offers.
        EXPECT_EQ(rightClickPath(sm().TreeView5, c.path), c.items);
        // The right click must leave the node selected, because the menu commands work on the
        // selection.
        EXPECT_EQ(sm().TreeView5->Selected(), pathNode(sm().TreeView5, c.path));
        // The input grid only shows.
        for (plat::TGridRow* r : sm().cxVerticalGrid1->Rows())
            EXPECT_TRUE(r->ReadOnly()) << r->Caption().toStdString();
        // The cases share one fixture. The device kind, the passed PIDs and the order list are put
        // back here whether or not the case changed them, so the next case starts from the same
        // state.
        frm->tree.DeviceTypeCode = DeviceKind::SingleMux;
        set("S", "pass_pid", "\\\\\\\\\\\\\\\\");
        set("S", "o_i_td", "0,1,8,7,");
    }
}

TEST_F(PageViewsTest, OutputNodesShowTheirRowsAndOfferWhatFits) {
    // The running NIT read again with a network user descriptor and two more
    // streams: 6 on cable with a service list and a private descriptor, 7
    // terrestrial.
    {
        using namespace readtest;
        const Bytes cable{0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x03};
        // Unlike the cable and satellite descriptors, this one holds its frequency as a binary
        // number in units of 10 Hz: 0x02D34440 is the 47400000 expected in the terrestrial rows.
        const Bytes terrestrial{0x02, 0xD3, 0x44, 0x40, 0x1F, 0x82, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
        const Bytes services{0x00, 0x65, 0x01, 0x00, 0x66, 0x02};
        // Stream 6 gets both a service list and a private descriptor, so its menu is down to
        // Delete. Stream 7 has only its delivery and is still offered both additions, as is the
        // satellite stream 5 that outputNit supplies.
        TTsInfo* streams = tsEntry(6, 0x0002, descriptors({{0x44, cable}, {0x41, services}, {0xFE, {0x12, 0xAB}}}),
                                   tsEntry(7, 0x0002, descriptors({{0x5A, terrestrial}})));
        device.setCapture(0x30, settingsImage(kMapWord, 5, true, outputNit(5, {{0xFE, {0x0A, 0x0B}}}, streams)));
        readSelected();
    }
    // Wide enough for the deepest nodes.
    frm->window.resize(1600, 900);
    set("S", "port", "6001");
    // The port is set before the tab is opened because the root's rows are filled on the switch.
    // They appear without a click, as the switch selects the first node.
    clickTab(1);
    // The tab shows the root's rows and the NIT file commands.
    EXPECT_TRUE(frm->frame.Nit1->isVisible());
    EXPECT_TRUE(frm->frame.Nit2->isVisible());
    EXPECT_EQ(sm().TreeView6->Selected(), sm().TreeView6->Items.GetFirstNode());
    const QStringList rootRows{"IE", "  1:IP address=" + device.address(), "  2:Port=6001", "TS",
                               "  Out Total Rate(Mbps)=38"};
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2), rootRows);
    sm().TreeView6->FullExpand();
    // A PID node reads channel-kind:input->output. From 3-Unknown:0100->0120 the grid takes input
    // channel 3, input PID 0100 and output PID 0120, so the added texts must keep this form.
    plat::TTreeNode* pids = pathNode(sm().TreeView6, {"PIDs"});
    sm().TreeView6->Items.AddChild(pids, "3-NIT:0010->0010");
    sm().TreeView6->Items.AddChild(pids, "2-PCR:0301->0311");
    sm().TreeView6->Items.AddChild(pids, "3-Unknown:0100->0120");
    for (const char* pid : {"3-SDT/BAT:0011->0011", "3-EIT:0012->0012", "3-RST:0013->0013", "3-TDT/TOT:0014->0014",
                            "3-SI:001E->001E", "1-Audio_PID:0102->1002"})
        sm().TreeView6->Items.AddChild(pids, pid);

    // Indexed together with the first four captions in sdtRows, so the two must stay in the same
    // order. The fifth row takes its choices from types.
    const QStringList sdtLists{"[YES|NO]", "[YES|NO]", "[Stop|Run after a moment|Pause|Running]", "[Scramble|Free]"};
    const QString types = "[Digital-TV|Digital-audio|teletext|NVOD-reference|NVOD-timer-shift|mosaic|PAL-encode|"
                          "SECAM-encode|D/D2-AC|FM-wireless|NTSC-encode|data-broadcast]";
    // The rows up to the SDT heading, kept apart from the SDT rows because a bad SDT value cuts
    // off only what comes after that heading.
    const QStringList alphaPmt{"1.PAT", "  1.program_number/service_id=101", "  2.PMT_PID=1000", "2.PMT",
                               "  1.PCR_PID=1001", "  2.ECM_PID=<null>", "    [0]=1150", "  3.Video_PID=1001",
                               "  4.Audio_PID=<null>", "    [0]=1002", "    [1]=1003", "  5.Private_PID=<null>",
                               "    [0]=1004", "3.SDT"};
    // Builds the expected SDT rows. A value of - leaves its row out, while <null> keeps the row
    // with no value. Name and provider are added regardless, so a case whose rows end early has to
    // cut them off with mid.
    auto sdtRows = [&](const QStringList& values, const QString& name, const QString& provider) {
        QStringList out;
        const char* captions[] = {"1.EIT_schedule_flag", "2.EIT_present_following_flag", "3.running_status",
                                  "4.free_CA_mode", "5.Service_Type"};
        for (int i = 0; i < 5; ++i)
            if (values[i] != "-")
                out << QString("  ") + captions[i] + "=" + values[i] + " " + (i < 4 ? sdtLists[i] : types);
        return out << "  6.Program Name=" + name << "  7.Provider=" + provider;
    };
    // Program keys of CH1's first program changed for one case.
    auto program = [&](const char* key, const QString& item) {
        // The list is read when the case runs, not when the table is made, so several changes to
        // one key's list build on each other.
        return [=, this] {
            // Replaces the text before the first comma, which is CH1's first program, and keeps
            // the comma and the rest: x put into 4,1, gives x,1, and the other programs stay as
            // they were.
            const QString v = value("S", key);
            set("S", key, item + v.mid(v.indexOf(',')));
        };
    };
    // The five SDT values of that program, in the rows' order.
    auto sdtValues = [&](const QStringList& items) {
        // Returned for a later call, so the items are copied into it; a reference to the argument
        // would no longer be valid by then.
        return std::function<void()>([=] {
            const char* keys[] = {"EIT_schedule_flag", "EIT_present_following_flag", "running_status",
                                  "free_CA_mode", "Service_Type"};
            for (int i = 0; i < 5; ++i)
                program(keys[i], items[i])();
        });
    };
    const QStringList disableUpDown{"Disable2", "Up1", "Down1"};
    const QStringList alpha{"PMT", "1-1:News"};
    const QStringList loop{"NIT", "section:0", "transport_stream_loop"};
    // Values are traced through the choices: running status 5 is beyond the four texts and shows
    // <null>, service type 10 is the tenth text counted from 1, FM-wireless, and type 0 is <null>.
    // Text that is no number ends the rows at that point: x as the first flag leaves only the SDT
    // heading, and x as running status leaves the two flags. In the order list it leaves no rows
    // at all. Adding is still offered at 39 programs and blocked at 40.
    const NodeCase cases[] = {
        {"the root", {}, {}, rootRows, {}},
        {"PMT with four programs", {"PMT"}, {}, {}, {"Add_program"}},
        {"PMT with 39 programs", {"PMT"}, [&] { set("S", "o_i_td", QString("0,").repeated(39)); }, {}, {"Add_program"}},
        {"PMT with 40 programs", {"PMT"}, [&] { set("S", "o_i_td", QString("0,").repeated(40)); }, {}, {"Add_program-"}},
        {"SDT switched on", {"SDT*"}, {}, {}, {"Disable2"}},
        {"NIT switched off", {"NIT"}, {}, {}, {"Send2", "Section"}},
        {"CAT", {"CAT"}, {}, {}, {}},
        {"a CA system", {"CAT", "2816"}, {}, {"CAT", "  CA_system_id=2816", "  EMM_PID=0300"}, {"Delete"}},
        {"the first program, its name and provider without the guard", alpha, {},
         alphaPmt + sdtRows({"YES", "YES", "Running", "Free", "Digital-TV"}, "Alpha", "P1"), disableUpDown},
        {"flags stored as 1 and 0, running status 5, service type 10", alpha, sdtValues({"1", "0", "5", "1", "10"}),
         alphaPmt + sdtRows({"YES", "NO", "<null>", "Scramble", "FM-wireless"}, "Alpha", "P1"), disableUpDown},
        {"empty SDT values show no rows, service type 0 an empty one", alpha, sdtValues({"", "", "", "", "0"}),
         alphaPmt + sdtRows({"-", "-", "-", "-", "<null>"}, "Alpha", "P1"), disableUpDown},
        {"a stored flag that is no number ends the rows", alpha, program("EIT_schedule_flag", "x"), alphaPmt,
         disableUpDown},
        {"a running status that is no number ends the rows after the flags", alpha, program("running_status", "x"),
         alphaPmt + sdtRows({"YES", "YES", "-", "-", "-"}, "", "").mid(0, 2), disableUpDown},
        {"video 1FFF and an audio list ending in 1FFF", alpha,
         [&] {
             // 1FFF stands for no PID. The row stays and shows <null>, and in the audio list the
             // index [1] stays as well, so later entries would keep their places.
             program("N_video_pid", "1FFF")();
             // Points separate the PIDs within one program's item, so the change of everything
             // before the first comma replaces the whole audio list.
             program("N_audio_pid", "1002.1FFF.")();
         },
         QStringList{"1.PAT", "  1.program_number/service_id=101", "  2.PMT_PID=1000", "2.PMT", "  1.PCR_PID=1001",
                     "  2.ECM_PID=<null>", "    [0]=1150", "  3.Video_PID=<null>", "  4.Audio_PID=<null>",
                     "    [0]=1002", "    [1]=<null>", "  5.Private_PID=<null>", "    [0]=1004", "3.SDT"} +
             sdtRows({"YES", "YES", "Running", "Free", "Digital-TV"}, "Alpha", "P1"),
         disableUpDown},
        {"a program of CH8: its name whole", {"PMT", "8-80:Eight"}, {},
         QStringList{"1.PAT", "  1.program_number/service_id=104", "  2.PMT_PID=1030", "2.PMT", "  1.PCR_PID=1031",
                     "  2.ECM_PID=<null>", "  3.Video_PID=1031", "  4.Audio_PID=<null>", "  5.Private_PID=<null>",
                     "3.SDT"} +
             sdtRows({"NO", "NO", "Running", "Free", "Digital-TV"}, "Delta", ""),
         disableUpDown},
        {"an order list that is no number: no rows", {"PMT", "8-80:Eight"},
         [&] { set("S", "o_i_td", "0,1,8,x,"); }, {}, disableUpDown},
        {"the SDT's stream id", {"SDT*", "transport_stream_id:5"}, {}, {"SDT", "  transport_stream_id=5"}, {}},
        {"the SDT's network id", {"SDT*", "network_id:0002"}, {}, {"SDT", "  network_id=0002"}, {}},
        {"a service", {"SDT*", "service_id:101"}, {}, {}, {"private_descriptor"}},
        {"a service descriptor", {"SDT*", "service_id:101", "tag:0x48(Alpha)"}, {}, {}, {}},
        {"the NIT's section", {"NIT", "section:0"}, {}, {}, {"Delete"}},
        {"the NIT's network id", {"NIT", "section:0", "network_id:0010"}, {}, {"network_id", "  network_id=0010"}, {}},
        {"a network descriptor with name and logical channels", {"NIT", "section:0", "network_descriptor"}, {}, {},
         {"private_descriptor"}},
        {"the network name", {"NIT", "section:0", "network_descriptor", "network_name:Out"}, {},
         {"network_descriptor", "  network_name=Out"}, {"Delete"}},
        {"the logical channels", {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"}, {}, {},
         {"muxlnc", "Delete"}},
        {"a logical channel", {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor", "service_id:102"},
         {},
         {"logical_channel_descriptor", "  service_id=102", "  visible_service_flag=0 [0|1]",
          "  logical_channel_number=2"},
         {"Delete"}},
        {"the stream loop", {"NIT", "section:0", "transport_stream_loop"}, {}, {}, {"AddTs"}},
        {"a stream with a satellite delivery", {"NIT", "section:0", "transport_stream_loop", "transport_stream_id:5"},
         {}, {"transport_descriptor", "  transport_stream_id=5"}, {"private_descriptor", "serivice_list", "Delete"}},
        {"its network id", {"NIT", "section:0", "transport_stream_loop", "transport_stream_id:5", "original_network_id:0002"},
         {}, {"transport_descriptor", "  original_network_id=0002"}, {}},
        {"its satellite delivery", {"NIT", "section:0", "transport_stream_loop", "transport_stream_id:5", "QPSK_descriptor"},
         {},
         {"DVB-S", "  1.Frequency(GHz)=11.72750", "  2.oribital_position=19.2",
          "  3.west_east_flag=Eastern [Eastern|Western]", "  4.modulator=QPSK [QPSK|Undefined]",
          "  5.polarization=Cirular right [Cirular right|Cirular left|Liner vertical|Liner horizontal]",
          "  6.symbol_rate(Msymbol/s)=27.5000", "  7.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"},
         {}},
        {"PIDs", {"PIDs"}, {}, {}, {}},
        {"a video PID", {"PIDs", "1-Video_PID:0101->1001"}, {}, {}, {"Delete", "AddtoPMT1"}},
        {"a passed NIT", {"PIDs", "3-NIT:0010->0010"}, {}, {}, {"Delete"}},
        {"a PCR", {"PIDs", "2-PCR:0301->0311"}, {}, {}, {"Delete", "AddtoPMT1"}},
        {"an unknown PID", {"PIDs", "3-Unknown:0100->0120"}, {},
         {"Selected PID", "  Input channel=3", "  Input PID=0100", "  Output PIDs=0120"}, {"Delete", "AddtoPMT1"}},
        {"a passed SDT", {"PIDs", "3-SDT/BAT:0011->0011"}, {}, {}, {"Delete"}},
        {"a passed EIT", {"PIDs", "3-EIT:0012->0012"}, {}, {}, {"Delete"}},
        {"a passed TDT", {"PIDs", "3-TDT/TOT:0014->0014"}, {}, {}, {"Delete"}},
        {"a passed RST", {"PIDs", "3-RST:0013->0013"}, {}, {}, {"Delete", "AddtoPMT1"}},
        {"another passed SI PID", {"PIDs", "3-SI:001E->001E"}, {}, {}, {"Delete", "AddtoPMT1"}},
        {"an audio PID", {"PIDs", "1-Audio_PID:0102->1002"}, {}, {}, {"Delete", "AddtoPMT1"}},
        {"an added program", {"PMT", "Add-103:Gamma"}, {},
         QStringList{"1.PAT", "  1.program_number/service_id=103", "  2.PMT_PID=1020", "2.PMT", "  1.PCR_PID=1021",
                     "  2.ECM_PID=<null>", "  3.Video_PID=1021", "  4.Audio_PID=<null>", "  5.Private_PID=<null>",
                     "3.SDT"} +
             sdtRows({"NO", "NO", "Running", "Free", "Digital-TV"}, "Gamma", ""),
         disableUpDown},
        {"the network's user descriptor", {"NIT", "section:0", "network_descriptor", "user_descriptor:0XFE"}, {},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=0A-0B"}, {"Delete"}},
        {"a stream with all it can hold", loop + QStringList{"transport_stream_id:6"}, {},
         {"transport_descriptor", "  transport_stream_id=6"}, {"Delete"}},
        {"its cable delivery", loop + QStringList{"transport_stream_id:6", "QAM_descriptor"}, {},
         {"DVB-C", "  1.Frequency(MHz)=474.0000", "  2.FEC_outer=RS(204/188) [RS(204/188)|Not FEC_outer|Undefined]",
          "  3.modulator=QAM64 [QAM256|QAM128|QAM64|QAM32|QAM16|Undefined]", "  4.symbol_rate(Msymbol/s)=6.8750",
          "  5.FEC_inner=3/4 [Not FEC_inner|7/8|5/6|3/4|2/3|1/2|Undefined]"},
         {}},
        {"its service list", loop + QStringList{"transport_stream_id:6", "service_list"}, {}, {},
         {"serivice_list", "Delete"}},
        {"a service of the list",
         loop + QStringList{"transport_stream_id:6", "service_list", "service_id:102->Digital-audio"}, {},
         {"service_descriptor", "  service_id=102", "  service_type=Digital-audio " + types}, {"Delete"}},
        {"its private descriptors", loop + QStringList{"transport_stream_id:6", "user_descriptor"}, {}, {},
         {"private_descriptor", "Delete"}},
        {"a private descriptor", loop + QStringList{"transport_stream_id:6", "user_descriptor", "tag:0XFE"}, {},
         {"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=12-AB"}, {"Delete"}},
        {"a terrestrial stream", loop + QStringList{"transport_stream_id:7"}, {},
         {"transport_descriptor", "  transport_stream_id=7"}, {"private_descriptor", "serivice_list", "Delete"}},
        {"its terrestrial delivery", loop + QStringList{"transport_stream_id:7", "COFDM_descriptor"}, {},
         {"DVB-T", "  1.centre_frequency(10Hz)=47400000", "  2.bandwidth=8MHz [8MHz|7MHz|6MHz]",
          "  3.constellation=QAM64 [QPSK|QAM16|QAM64]", "  4.hierarchy_information=non hierarchy [non hierarchy|1|2|4]",
          "  5.code_rate=3/4 [1/2|2/3|3/4|5/6|7/8]", "  6.guard_interval=1/8 [1/32|1/16|1/8|1/4]",
          "  7.transmission_mode=8k [2k|8k]", "  8.other_frequency_flag=0 [1|0]"},
         {}},
        // The switches last: they change the branches' texts.
        {"SDT switched off", {"SDT"}, [&] { command({"SDT*"}, &SingleMux::Disable2); }, {}, {"Send2"}},
        {"NIT switched on", {"NIT*"}, [&] { command({"NIT"}, &SingleMux::Send2); }, {}, {"Section", "Disable2"}},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before arrange so that the loop can put back the fixture's own values, whatever
        // they are. What the last two cases switch in the tree is not restored, so a case added
        // after them would have to use the changed branch texts.
        const QString order = value("S", "o_i_td");
        QStringList saved;
        for (const char* key : {"EIT_schedule_flag", "EIT_present_following_flag", "running_status", "free_CA_mode",
                                "Service_Type", "N_video_pid", "N_audio_pid"})
            saved << value("S", key);
        if (c.arrange)
            c.arrange();
        // Clears the selection first, since many cases follow one another on the same program node
        // and would otherwise click a node that is already selected.
        sm().TreeView6->SetSelected(nullptr);
        clickPath(sm().TreeView6, c.path);
        EXPECT_EQ(gridRows(sm().cxVerticalGrid2), c.rows);
        EXPECT_EQ(visibleItems(sm().PopupMenu5), c.items);
        // What a right click on it offers.
        EXPECT_EQ(rightClickPath(sm().TreeView6, c.path), c.items);
        EXPECT_EQ(sm().TreeView6->Selected(), pathNode(sm().TreeView6, c.path));
        set("S", "o_i_td", order);
        // The values are matched to their keys by position alone, so this list must name the same
        // keys in the same order as the one that saved them. A key changed by a new case has to be
        // added to both.
        int i = 0;
        for (const char* key : {"EIT_schedule_flag", "EIT_present_following_flag", "running_status", "free_CA_mode",
                                "Service_Type", "N_video_pid", "N_audio_pid"})
            set("S", key, saved[i++]);
    }
}

TEST_F(PageViewsTest, AProgramDescriptorAndANetworkDescriptorAreTheContextOfTheEdits) {
    clickTab(1);
    sm().TreeView6->FullExpand();
    // A second descriptor after the service descriptor of the first output
    // program (CH1's first program).
    const QString pdes = value("Mux_Descriptor", "pdes");
    // The first bar ends the first program's item. The text is cut one character before it, at the
    // comma that closes the descriptors, so the new descriptor joins the existing one and brings
    // its own closing comma.
    const int end = pdes.indexOf('|');
    set("Mux_Descriptor", "pdes", pdes.left(end - 1) + "10.4.101-110-103-0-.," + pdes.mid(end));
    // Changing the stored text does not change the nodes, so the SDT branch is rebuilt. It has to
    // be expanded again afterwards for the new nodes to be clickable.
    frm->parts.singleMux().RebuildOutputSdtSingleMux();
    sm().TreeView6->FullExpand();
    clickPath(sm().TreeView6, {"SDT*", "service_id:101", "tag:0x0A"});
    // The stored form is decimal and the tree and grid show hex: tag 10 is 0x0A, and 101-110-103-0
    // becomes 65-6E-67-00.
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2),
              (QStringList{"user_define", "  1:tag(HEX)=0A", "  2:Length=4", "  3:Bytes(HEX)=65-6E-67-00"}));
    EXPECT_EQ(visibleItems(sm().PopupMenu5), QStringList{"Delete"});
    EXPECT_EQ(sm().CurrentProgramDescriptorText, "10.4.101-110-103-0-.");
    // Counted from 1, unlike the order list: CH1's first program is 0 and 0 there, but 1 and 1
    // here.
    EXPECT_EQ(sm().SelectedServiceChannel, 1);
    EXPECT_EQ(sm().SelectedServiceProgram, 1);
    // Another kind of node leaves the context as it was.
    clickPath(sm().TreeView6, {"SDT*", "service_id:102"});
    EXPECT_EQ(sm().CurrentProgramDescriptorText, "10.4.101-110-103-0-.");

    // A network user descriptor: its rows and stored form.
    const QString names = value("S", "net_name");
    set("S", "net_name", names.left(names.indexOf('\\')) + "254,2,0A.0B.,|" + names.mid(names.indexOf('\\')));
    // The descriptor was put in front of the first backslash, at the end of the first network's
    // names. The NIT tree is then built anew, as the nodes do not follow the stored text by
    // themselves.
    frm->parts.nit().editor(NitPage::SingleMux).BuildNitTree();
    sm().TreeView6->FullExpand();
    clickPath(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "user_descriptor:0XFE"});
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2),
              (QStringList{"user_define", "  1:tag(HEX)=FE", "  2:Length=2", "  3:Bytes(HEX)=0A-0B"}));
    // This form differs from the program's: commas between the fields, hex bytes each ended by a
    // point, and the closing comma kept. Tag 254 is the node's 0XFE. The bar that separates
    // descriptors is not part of it.
    EXPECT_EQ(frm->parts.nit().CurrentDescriptorText, "254,2,0A.0B.,");
    EXPECT_EQ(visibleItems(sm().PopupMenu5), QStringList{"Delete"});
    // Without the name and the logical channels the network descriptor
    // offers both.
    pathNode(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "network_name:Out"})->Delete();
    pathNode(sm().TreeView6, {"NIT", "section:0", "network_descriptor", "logical_channel_descriptor"})->Delete();
    clickPath(sm().TreeView6, {"NIT", "section:0", "network_descriptor"});
    // Only the nodes were deleted and no stored value was written, so the menu goes by the
    // children present in the tree.
    EXPECT_EQ(visibleItems(sm().PopupMenu5), (QStringList{"Addnetworkname", "private_descriptor", "muxlnc"}));
}

TEST_F(PageViewsTest, ArrowKeysShowWhatClicksShow) {
    for (int tab : {0, 1}) {
        clickTab(tab);
        plat::TTreeView* tree = tab == 0 ? sm().TreeView5 : sm().TreeView6;
        plat::TVerticalGrid* grid = tab == 0 ? sm().cxVerticalGrid1 : sm().cxVerticalGrid2;
        QMenu* menu = tab == 0 ? sm().PopupMenu4 : sm().PopupMenu5;
        // Down moves to the next visible row. With the tree fully expanded that is the next node
        // in Items, which lets the keys and the clicks be compared by the same index.
        tree->FullExpand();
        // What a click on each node shows.
        QList<std::pair<QStringList, QStringList>> clicked;
        for (plat::TTreeNode* n : tree->Items) {
            // The click goes to a position inside the viewport, so a node that is scrolled out of
            // view would be missed.
            tree->scrollToItem(n);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            clicked.append({gridRows(grid), visibleItems(menu)});
        }
        tree->setFocus();
        // The keys start from the first node, so the loop begins at 1: the first node is reached
        // by this call and not by a key.
        tree->SetSelected(tree->Items.GetFirstNode());
        for (int i = 1; i < tree->Items.Count(); ++i) {
            QTest::keyClick(tree, Qt::Key_Down);
            // Stops the test if the selection is not where the index says, since the comparisons
            // after it would then set one node against another.
            ASSERT_EQ(tree->Selected(), tree->Items.Item(i));
            SCOPED_TRACE(tree->Selected()->Text().toStdString());
            EXPECT_EQ(gridRows(grid), clicked[i].first);
            EXPECT_EQ(visibleItems(menu), clicked[i].second);
        }
    }
    // Back on "Input" the NIT file commands go.
    clickTab(0);
    // Checked after the output tab was open, where these commands are shown, so this covers hiding
    // them and not just their state at the start.
    EXPECT_FALSE(frm->frame.Nit1->isVisible());
    EXPECT_FALSE(frm->frame.Nit2->isVisible());
}

class ChinesePageViewsTest : public PageViewsTest {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp so that the window is already made with this language;
        // captions are not expected to change later.
        chinese = true;
        PageViewsTest::SetUp();
    }
};

TEST_F(ChinesePageViewsTest, CaptionsInTheWindowsLanguage) {
    EXPECT_EQ(sm().PageControl6->tabText(0), "输入");
    EXPECT_EQ(sm().PageControl6->tabText(1), "输出");
    clickTab(1);
    sm().TreeView6->FullExpand();
    plat::TTreeNode* pids = pathNode(sm().TreeView6, {"PIDs"});
    // The node's kind is written in the window's language too. The PID rows must come from the
    // channel and the numbers in the text, not from matching an English word.
    sm().TreeView6->Items.AddChild(pids, "3-未知PID:0100->0120");
    clickPath(sm().TreeView6, {"PMT", "8-80:Eight"});
    // The first ten rows run up to the SDT heading. A program of CH8 without ECM, audio or private
    // PIDs is used, so those lists are one row each and the count holds.
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2).mid(0, 10),
              (QStringList{"1.PAT", "  1.节目号/业务编号=104", "  2.PMT_PID=1030", "2.PMT", "  1.PCR_PID=1031",
                           "  2.ECM_PID=<null>", "  3.视频PID=1031", "  4.音频PID=<null>", "  5.私有PID=<null>", "3.SDT"}));
    // Skips the five SDT rows at 10 to 14, whose values are not checked here, and takes the two
    // that are left: the name, and a provider that is empty text and not <null>.
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2).mid(15), (QStringList{"  6.节目名称=Delta", "  7.提供商="}));
    clickPath(sm().TreeView6, {"PIDs", "3-未知PID:0100->0120"});
    EXPECT_EQ(gridRows(sm().cxVerticalGrid2),
              (QStringList{"当前选择PID", "  输入通道=3", "  输入PID=0100", "  输出PID=0120"}));
}

} // namespace
