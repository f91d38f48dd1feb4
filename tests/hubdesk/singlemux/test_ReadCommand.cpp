// "Read" of the input tree's menu against a fake single-channel multiplexer
// serving eight input captures and a settings image made of real sections.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "common/MuxControlTables.h"
#include "sectora/Sectora.h"
#include "tests/hubdesk/singlemux/ReadDeviceFixture.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/ScriptedDialogs.h"

#include <QMenu>
#include <QTimer>

#include <functional>


namespace {

using namespace readtest;
using singlemuxtest::dump;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

class ReadTest : public SingleMuxFixture {
protected:
    SingleMux& sm() const { return frm->parts.singleMux(); }
    // An input the fake never answers for.
    int silentInput = -1;
    void spoilCapture(int channel, testsupport::ReplyFault fault);
    void SetUp() override {
        SingleMuxFixture::SetUp();
        for (int c = 0; c < 8; ++c)
            if (c != silentInput)
                device.setCapture(uint8_t(c), inputCapture(c));
        device.setCapture(0x30, settingsImage(kMapWord));
        set("S", "Flag", "0");
    }
    static constexpr uint32_t kMapWord = (2u << 30) | (0u << 26) | (0x101u << 13) | 0x1001u;
    qsizetype seen = 0;
    // The capture requests the device received since `seen`, by channel byte.
    QList<int> captureChannels() {
        QList<int> out;
        const auto all = device.peer().received();
        for (qsizetype i = seen; i < all.size(); ++i)
            if (const QByteArray& d = all[i].data;
                d.size() == 13 && d.startsWith(hexBytes("20 12")) && d[4] == 0x02 && d[11] == 0)
                out << uint8_t(d[2]);
        return out;
    }
};

// The ninth entry of a program key after the read-back put item 1 there.
QString ninth(const QString& first) {
    return first + QString(40, ',') + "\\";
}

TEST_F(ReadTest, ReadsEightInputsAndTheRunningImageIntoTheKeysAndTrees) {
    ScriptedDialogs boxes;
    frm->text.LanguageFlag = 1;
    sm().Read1->trigger();
    EXPECT_EQ(boxes.count(), 0u);

    // On the wire: the hello (which reads like segment 0 of CH1), each
    // input's capture in channel order, then the settings image.
    EXPECT_EQ(captureChannels(), (QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 0x30}));
    bool sawCh4 = false;
    for (const auto& d : device.peer().received())
        sawCh4 = sawCh4 || d.data == hexBytes("20 12 03 01 02 00 06 00 90 00 02 00 00");
    EXPECT_TRUE(sawCh4);

    QString muxInfo(560, '0');
    muxInfo[0] = muxInfo[71] = muxInfo[490] = '1';
    const QString added = QString(40, ',') + "\\";
    expectValues({
        // Inputs: CH3 sent nothing and keeps its place; CH2's two PMT
        // sections on one PID are two programs; CH4-CH7 have no tables.
        {"S", "allpidlist", R"(0,16,256,257,\768,769,\\\\\\2048,2049,\\)"},
        {"S", "O_Service_Id", R"(1,2,\10,11,\\\\\\80,\)" + ninth("103")},
        {"S", "O_pmt_pid", R"(0100,0200,\0300,0300,\\\\\\0800,\)" + ninth("1020")},
        {"S", "O_pcr_pid", R"(0101,0201,\0301,0311,\\\\\\0801,\)" + added},
        {"S", "PCR_sch", R"(0,0,\1,1,\\\\\\7,\)" + added},
        {"S", "O_video_pid", R"(0101,0201,\0301,0311,\\\\\\0801,\)" + added},
        {"S", "V_sch", R"(0,0,\1,1,\\\\\\7,\)" + added},
        {"S", "O_audio_pid", R"(0102.0103.,,\,,\\\\\\,\)" + added},
        {"S", "A_sch", R"(0.0.,,\,,\\\\\\,\)" + added},
        {"S", "O_Pri_PID", R"(0104.,,\,,\\\\\\,\)" + added},
        {"S", "P_sch", R"(0.,,\,,\\\\\\,\)" + added},
        // The ECM PID of both audio streams once, after the program's own.
        {"S", "O_ECM_PID", R"(0150.0160.,,\,,\\\\\\,\)" + added},
        {"S", "CA_Sys_ID", R"(2816.,,\,,\\\\\\,\)" + added},
        {"S", "SrcCmpParamter", R"(1326344,394498,\593154,605698,\\\\\\1594114,\)" + QString("0,").repeated(40) + "\\"},
        {"S", "o_ca_sys_id", R"(2816,\\\\\\\\)"},
        {"S", "n_ca_sys_id", R"(2816,\\\\\\\\)"},
        {"S", "o_emm_pid", R"(0300,\\\\\\\\)"},
        {"S", "n_emm_pid", R"(0300,\\\\\\\\)"},
        {"S", "private_data", R"(6-9-4-11-0-227-0-,\\\\\\\\)"},
        {"S", "SDT_INFO", R"(257,0001\1,0001\\\\\\2056,0008\)"},
        {"S", "O_Pro_Name", R"(aNews,,\unknown,unknown,\\\\\\Eight,\)" + added},
        {"S", "in_net_id", R"(0001\\\\\\\\)"},
        // Output: the service map put CH1's program 1, CH2's program 11,
        // an added program and CH8's program 80 out, in that order.
        {"S", "o_i_td", "0,1,8,7,"},
        {"S", "o_i_pg", "0,1,0,0,"},
        {"S", "o_mux_info", muxInfo},
        {"S", "max_ts", "38"},
        {"S", "N_Service_Id", R"(101,2,\10,102,\\\\\\104,\)" + ninth("103")},
        {"S", "N_pmt_pid", R"(1000,0200,\0300,1010,\\\\\\1030,\)" + ninth("1020")},
        {"S", "N_pcr_pid", R"(1001,0201,\0301,1011,\\\\\\1031,\)" + ninth("1021")},
        {"S", "N_video_pid", R"(1001,1FFF,\1FFF,1011,\\\\\\1031,\)" + ninth("1021")},
        {"S", "N_audio_pid", R"(1002.1003.,,\,,\\\\\\,\)" + added},
        {"S", "N_Pri_PID", R"(1004.,,\,,\\\\\\,\)" + added},
        {"S", "N_ECM_PID", R"(1150.,,\,,\\\\\\,\)" + added},
        {"S", "EIT_schedule_flag", R"(-1,,\0,0,\\\\\\0,\)" + ninth("0")},
        {"S", "EIT_present_following_flag", R"(-1,,\0,0,\\\\\\0,\)" + ninth("0")},
        {"S", "Service_Type", R"(1,,\1,1,\\\\\\1,\)" + ninth("1")},
        {"S", "Provider", R"(aP1,,\,,\\\\\\,\)" + added},
        {"S", "Pro_Name", R"(aAlpha,,\unknown,Beta,\\\\\\Delta,\)" + ninth("Gamma")},
        {"S", "OUT_CA_Sys_ID", "2816,"},
        {"S", "OUT_EMM_PID", "0300,"},
        {"S", "OUT_SDT_INFO", "5,0002,"},
        {"Mux_Descriptor", "Descriptor", R"(9,4,11.0.241.80.,;||\||\\\\\\|\)" + QString(40, '|') + "\\"},
        // The output NIT: two LCN entries from a descriptor of 8 bytes, the
        // satellite delivery with byte 7 = E1.
        {"S", "net_id", R"(0010\\\\)"},
        {"S", "net_lcn_des", R"(101,1,1,|102,0,2,|\\\\)"},
        {"S", "qpsk_west_east_flag", "Eastern" + QString(40, ',') + R"(\\\\)"},
        {"S", "qpsk_parameter", "Cirular right" + QString(40, ',') + R"(\\\\)"},
        {"S", "qpsk_modulation", "QPSK" + QString(40, ',') + R"(\\\\)"},
        {"S", "qpsk_ts_id", "5" + QString(40, ',') + R"(\\\\)"},
    });
    const QString pdes = value("Mux_Descriptor", "pdes");
    EXPECT_EQ(frm->store.GetField(pdes, '\\', 2),
              "10,0,0,4,0,72.10.1-0-7-117-110-107-110-111-119-110-.,|102,0,0,4,0,72.7.1-0-4-66-101-116-97-.," +
                  QString(69, '|'));
    EXPECT_EQ(frm->store.GetField(pdes, '\\', 3), QString(70, '|'));

    EXPECT_EQ(sm().CapturedChannelMask, (1u << 9) | (1u << 8) | (1u << 2));
    QStringList numbers(40, "0");
    numbers[0] = "101", numbers[1] = "102", numbers[2] = "103", numbers[3] = "104";
    EXPECT_EQ(frm->state.OutputProgramNumberTable, numbers);
    EXPECT_EQ(sm().MapWordText, QString::number(kMapWord) + ",");
    EXPECT_EQ(frm->tree.TablesDeviceName, "S");
    EXPECT_EQ(sm().InputProgramNameText, R"(News,,\unknown,unknown,\\\\\\Eight,\)");
    EXPECT_EQ(sm().ProgressBar9->value(), 0);

    const QStringList input = dump(sm().TreeView5->Items.GetFirstNode());
    const QStringList ch1{"CH1", "  CAT", "    2816*", "  PMT", "    1:News*", "    2:", "  SDT",
                          "    transport_stream_id:257", "    network_id:0001", "  NIT", "    section:0",
                          "      network_id:0001", "      network_descriptor", "        network_name:In",
                          "      transport_stream_loop", "  PIDs", "    Video_PID:0101*", "    Video_PID:0201",
                          "    Audio_PID:0102", "    Audio_PID:0103", "    Private_PID:0104", "    NIT:0010"};
    EXPECT_EQ(input.mid(0, ch1.size()), ch1);
    const QStringList ch2{"CH2", "  CAT", "  PMT", "    10:unknown", "    11:unknown*", "  SDT", "    transport_stream_id:1",
                          "    network_id:0001", "  NIT", "  PIDs", "    Video_PID:0301", "    Video_PID:0311",
                          "CH3", "  CAT", "  PMT", "  SDT", "  NIT", "  PIDs", "CH4"};
    EXPECT_EQ(input.mid(ch1.size(), ch2.size()), ch2);
    const QStringList output = dump(sm().TreeView6->Items.GetFirstNode());
    const QStringList expectedOutput{
        "CAT", "  2816", "PMT", "  1-1:News", "  2-11:unknown", "  Add-103:Gamma", "  8-80:Eight", "SDT*", "  transport_stream_id:5",
        "  network_id:0002", "  service_id:101", "    tag:0x48(Alpha)", "  service_id:102", "    tag:0x48(Beta)",
        "  service_id:103", "    tag:0x48(Gamma)", "  service_id:104", "    tag:0x48(Delta)", "NIT", "  section:0",
        "    network_id:0010", "    network_descriptor", "      network_name:Out", "      logical_channel_descriptor",
        "        service_id:101", "        service_id:102", "    transport_stream_loop", "      transport_stream_id:5",
        "        original_network_id:0002", "        QPSK_descriptor", "PIDs", "  1-Video_PID:0101->1001"};
    EXPECT_EQ(output, expectedOutput);
}

// A corrupted CRC in the first section of a table.
QByteArray corrupted(QByteArray section) {
    section[section.size() - 1] = char(section[section.size() - 1] ^ 0x01);
    return section;
}

// A capture's first segment (CH1's comes after the hello, which reads the
// same) whose reply goes wrong by fault; the capture then gets no answer.
void ReadTest::spoilCapture(int channel, testsupport::ReplyFault fault) {
    // A capture gives up after 100 empty reads, 100 ms apart: kept short,
    // each wait still finds the fake's answers in.
    frm->link.WaitPercent = 1;
    QByteArray request = hexBytes("20 12 00 01 02 00 06 00 90 00 02 00");
    request[2] = char(channel);
    device.peer().rules().setFault(testsupport::FaultSwitch{fault, request, 1500, 1, channel == 0 ? 1 : 0});
}

// "S" beside a second multiplexer "S2" on a fake of its own, "S" selected.
class ReadStopsTest : public ReadTest {
protected:
    testsupport::FakeSingleMux second;
    void SetUp() override {
        second.start();
        moreTree = {"\t\tS2"};
        ReadTest::SetUp();
        set("S2", "IP Address", second.address());
        set("S2", "port", QString::number(second.port()));
        select("S");
    }
};

TEST_F(ReadStopsTest, AReadThatStopsLeavesTheFileAndThePageAsTheyWere) {
    using testsupport::ReplyFault;
    // The image's service map with its first record naming channel 9.
    const QByteArray ninth = settingsImage(kMapWord).replace(singlemux::PackServiceMapRecord(0, 101, 1, 0),
                                                             singlemux::PackServiceMapRecord(9, 101, 1, 0));
    const QList<int> all{0, 0, 1, 2, 3, 4, 5, 6, 7, 0x30};
    // An image NIT that comes whole, its CRC right, and cannot be taken: its
    // network loop runs past the section, or a cable frequency is no packed
    // decimal.
    QByteArray overrun = outputNit(5);
    overrun[8] = char(0xF0);
    overrun[9] = char(0xFF);
    const QByteArray overrunImage = settingsImage(kMapWord, 5, true, withCrc(overrun));
    const Bytes cable{0x0A, 0x11, 0x12, 0x50, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F};
    const QByteArray cableImage =
        settingsImage(kMapWord, 5, true, outputNit(5, {}, tsEntry(6, 0x0002, descriptors({{0x44, cable}}))));
    // Every capture whose reply goes wrong: the capture's "Error" alone.
    const auto lost = [&](int channel, ReplyFault fault) { return [=, this] { spoilCapture(channel, fault); }; };
    const struct {
        const char* what;
        std::function<void()> arrange;
        int language;
        const char* message; // nullptr: none
        QList<int> captures;
    } cases[] = {
        {"CH1's capture never answers", lost(0, ReplyFault::NoReply), 0, "Error", {0, 0}},
        {"CH5's capture answers another head", lost(4, ReplyFault::OtherHead), 0, "Error", all.mid(0, 6)},
        {"CH5's capture answers its head alone", lost(4, ReplyFault::Bare), 0, "Error", all.mid(0, 6)},
        {"CH5's capture comes cut", lost(4, ReplyFault::Cut), 0, "Error", all.mid(0, 6)},
        {"CH5's capture comes garbled", lost(4, ReplyFault::Garbled), 0, "Error", all.mid(0, 6)},
        {"CH8's capture never answers", lost(7, ReplyFault::NoReply), 0, "Error", all.mid(0, 9)},
        {"the settings image never answers", lost(0x30, ReplyFault::NoReply), 0, "Error", all},
        {"the settings image comes garbled", lost(0x30, ReplyFault::Garbled), 1, "错误", all},
        {"the image's service map names channel 9", [&] { device.setCapture(0x30, ninth); }, 0, "Error!", all},
        {"the image's NIT runs past its section", [&] { device.setCapture(0x30, overrunImage); }, 0, "Error!", all},
        {"the image's NIT cannot go into the keys", [&] { device.setCapture(0x30, cableImage); }, 1, "Error!", all},
        {"CH4's PAT fails its CRC",
         [&] { device.setCapture(3, packets(0, corrupted(pat(9, {{1, 0x0100}})))); }, 0,
         "Input signal error,Please searched again!", {0, 0, 1, 2, 3}},
        {"the same in Chinese", [&] { device.setCapture(3, packets(0, corrupted(pat(9, {{1, 0x0100}})))); }, 1,
         "输入信号错误，请重新搜索！", {0, 0, 1, 2, 3}},
        {"the image's PAT fails its CRC",
         [&] { device.setCapture(0x30, settingsImage(kMapWord).replace(pat(5, {{0, 0x0010}, {101, 0x1000}, {102, 0x1010}, {103, 0x1020}, {104, 0x1030}}), corrupted(pat(5, {{0, 0x0010}, {101, 0x1000}, {102, 0x1010}, {103, 0x1020}, {104, 0x1030}})))); },
         1, "Error!", {0, 0, 1, 2, 3, 4, 5, 6, 7, 0x30}},
        // Last: the silence stays. The connection itself writes Flag "1"
        // and its alarm row.
        {"no answer to the hello",
         [&] {
             set("S", "Flag", "1");
             device.addRule(testsupport::FakeRule::silent(hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00")));
         },
         0, nullptr, {0}},
    };
    const auto runCase = [&](const auto& c) {
        SCOPED_TRACE(c.what);
        seen = device.peer().received().size();
        c.arrange();
        frm->text.LanguageFlag = c.language;
        set("S", "O_Service_Id", R"(7,\\\\\\\\\)");
        set("S", "o_i_td", "0,");
        set("S", "OUT_CA_Sys_ID", "2816,");
        set("Mux_Descriptor", "pdes", "7,0,0,4,0,|\\");
        sm().CapturedChannelMask = 1u << 9;
        frm->state.OutputProgramNumberTable[0] = "7";
        const QByteArray before = readBytes(settingsPath());
        const int alarms = frm->alarms.ListView1->Items.Count();

        ScriptedDialogs boxes;
        sm().Read1->trigger();
        device.peer().rules().setFault(testsupport::ReplyFault::None);
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(captureChannels(), c.captures);
        if (c.message) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, c.message);
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), alarms);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            ASSERT_EQ(frm->alarms.ListView1->Items.Count(), alarms + 1);
            EXPECT_EQ(alarmRow(alarms)[2], "Equipment Connecting failed!");
        }
        EXPECT_EQ(sm().CapturedChannelMask, 1u << 9);
        EXPECT_EQ(frm->state.OutputProgramNumberTable[0], "7");
        EXPECT_EQ(sm().ProgressBar9->value(), 0);
        EXPECT_TRUE(sm().Read1->isEnabled());
        device.setCapture(3, inputCapture(3));
        device.setCapture(0x30, settingsImage(kMapWord));
    };
    // The key column first (the last row's silence stays): CH5's capture
    // cut, and a key toward S2 while the read waits.
    {
        SCOPED_TRACE("a key toward S2");
        second.peer().clearReceived();
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "S2", selectionmoves::Move::Down, selected,
            [this] { return device.peer().rules().spoiledCount() > 0; }, [&] { runCase(cases[3]); });
        EXPECT_TRUE(second.peer().received().isEmpty());
    }
    for (const auto& c : cases)
        runCase(c);
}

// The user turns Auto Register on while the read waits for the device, and
// the read then stops on a bad input: it writes nothing of its own, and the
// user's setting stays in the file.
TEST_F(ReadTest, AFailedReadKeepsWhatTheUserSetMeanwhile) {
    device.setCapture(3, packets(0, corrupted(pat(9, {{1, 0x0100}}))));
    set("S", "o_i_td", "0,");
    seen = device.peer().received().size();
    // Once the inputs are being read.
    clickAutoRegisterDuringAWait([&](int) { return !captureChannels().isEmpty(); },
                                 [&] { return sm().PageCommandRunning; });
    ScriptedDialogs boxes;
    sm().Read1->trigger();
    ASSERT_TRUE(clickedWhileRunning);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Input signal error,Please searched again!");
    EXPECT_TRUE(frm->frame.N10->isChecked());
    EXPECT_EQ(value("system", "auto"), "0");
    EXPECT_EQ(value("S", "o_i_td"), "0,");
}

class ReadWithSilentInput : public ReadTest {
protected:
    void SetUp() override {
        silentInput = 4;
        ReadTest::SetUp();
    }
};

// An input that never answers its capture is no channel without data:
// the capture says "Error" and the Read stores nothing, whether the image
// puts a program of that input out (CH2's program 11, second) or none
// (CH5): keys, trees and output composition as the whole Read before left
// them, nothing written onto a program the Read did not find.
TEST_F(ReadWithSilentInput, AFailedCaptureFailsTheReadAndKeepsKeysAndTrees) {
    device.setCapture(4, inputCapture(4));
    {
        ScriptedDialogs boxes;
        sm().Read1->trigger();
        ASSERT_EQ(boxes.count(), 0u);
    }
    ASSERT_EQ(value("S", "o_i_td"), "0,1,8,7,");
    const QByteArray file = readBytes(settingsPath());
    const QStringList input = dump(sm().TreeView5->Items.GetFirstNode());
    const QStringList output = dump(sm().TreeView6->Items.GetFirstNode());
    ASSERT_FALSE(output.isEmpty());
    for (const int silent : {4, 1}) {
        SCOPED_TRACE(silent);
        spoilCapture(silent, testsupport::ReplyFault::NoReply);
        ScriptedDialogs boxes;
        sm().Read1->trigger();
        EXPECT_EQ(device.peer().rules().spoiledCount(), 1);
        device.peer().rules().setFault(testsupport::ReplyFault::None);
        EXPECT_EQ(boxes.texts(), QStringList{"Error"});
        EXPECT_EQ(readBytes(settingsPath()), file);
        EXPECT_EQ(dump(sm().TreeView5->Items.GetFirstNode()), input);
        EXPECT_EQ(dump(sm().TreeView6->Items.GetFirstNode()), output);
        EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 4), QStringList({"101", "102", "103", "104"}));
        EXPECT_EQ(sm().ProgressBar9->value(), 0);
    }
}

TEST_F(ReadTest, TheWindowAnswersDuringAReadAndASecondReadDoesNotStart) {
    // An event posted as a wait begins is served by that same wait, not by a
    // later one nor after the Read.
    int waits = 0, postedIn = -1, firedIn = -1;
    bool firedWhileReading = false;
    int menuStates = 0;
    frm->link.OnWaitMs = [&](int) {
        device.settle();
        ++waits;
        if (postedIn < 0) {
            postedIn = waits;
            QTimer::singleShot(0, frm.get(), [&] {
                firedIn = waits;
                firedWhileReading = sm().PageCommandRunning;
            });
            // A second start, from the menu and by the handler itself.
            menuStates = int(sm().Read1->isEnabled()) + int(sm().Search1->isEnabled());
            sm().Read1->trigger();
            sm().Read1Click();
            sm().Search1Click();
        }
    };
    ScriptedDialogs boxes;
    sm().Read1->trigger();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(menuStates, 0);
    EXPECT_TRUE(firedWhileReading);
    EXPECT_EQ(firedIn, postedIn);
    EXPECT_EQ(captureChannels(), (QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 0x30}));
    EXPECT_TRUE(sm().Read1->isEnabled());
    EXPECT_TRUE(sm().Search1->isEnabled());
}

// "S" beside a second multiplexer "S2" and a QAM 4-in-1 modulator "Q",
// each on a fake of its own, the window on screen.
class ReadBesideOthersTest : public ReadTest {
protected:
    testsupport::FakeSingleMux second;
    testsupport::FakeTcpDevice qam;
    void SetUp() override {
        second.start();
        qam.setGreeting(hexBytes("01 06 00 00"));
        qam.start();
        moreTree = {"\t\tS2", "\tQAM Modulator(4in1)", "\t\tQ"};
        ReadTest::SetUp();
        frm->window.resize(1024, 768);
        frm->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        QCoreApplication::processEvents(); // the first show's pass
        plat::pumpUntil([this] { return frm->link.DeviceBusy.load() == 0; }, 10000);
        set("S2", "IP Address", second.address());
        set("S2", "port", QString::number(second.port()));
        set("Q", "IP Address", qam.address());
        set("S2", "net_id", "0777\\\\");
        select("S");
    }
};

// The Read belongs to the multiplexer it started for: whichever way the
// tree's selection is moved at its hello, a capture or the image's wait,
// toward a second multiplexer or a modulator, it is put back, their
// sections stay as they were and get no frame, and S's keys are as a Read
// with no move leaves them.
TEST_F(ReadBesideOthersTest, TheReadStaysOnItsMultiplexerWhereverTheSelectionIsMoved) {
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    const selectionmoves::ExchangeRow row{
        "Read", "S", {"S2", "Q"}, [this] { sm().Read1->trigger(); },
        [&] {
            second.peer().clearReceived();
            qam.clearReceived();
        },
        [&] { return second.peer().received().size() + qam.received().size(); }};
    EXPECT_GT(selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row), 0);
    EXPECT_EQ(value("S2", "net_id"), "0777\\\\");
    EXPECT_EQ(value("S", "o_i_td"), "0,1,8,7,");
}

} // namespace

namespace readtest {

// CH2 with its PAT, SDT and NIT in two sections each; sdtSections and
// nitBroken change the SDT and the NIT's second section.
QByteArray multiSectionInput(int sdtSections, bool nitBroken) {
    QByteArray ts = pidList({{0x0300, 0x0320}});
    ts += packets(0, numbered(pat(0x0102, {{10, 0x0300}}), 0, 1));
    ts += packets(0, numbered(pat(0x0102, {{12, 0x0320}}), 1, 1));
    ts += packets(0x300, pmtSection(0x300, pmt(10, 0x301, nullptr, stream(2, 0x301))));
    ts += packets(0x320, pmtSection(0x320, pmt(12, 0x321, nullptr, stream(2, 0x321))));
    if (sdtSections == 2) {
        ts += packets(kSdtPid, numbered(sdtSection(sdt(0x0102, 0x0001, service(10, 0, 0, 4, 0,
                                                                               descriptors({{0x48, named(1, "", "Ten")}})))),
                                        0, 1));
        ts += packets(kSdtPid, numbered(sdtSection(sdt(0x0102, 0x0001, service(12, 0, 0, 4, 0,
                                                                               descriptors({{0x48, named(1, "", "Twelve")}})))),
                                        1, 1));
    } else {
        // Sections of about 1000 bytes each: together past 4096 bytes.
        for (int n = 0; n < sdtSections; ++n) {
            TDescriptorInfo* d = descriptors({{0x48, named(1, "", "Ten")}});
            d->next = descriptorsOfBytes(950);
            ts += packets(kSdtPid, numbered(sdtSection(sdt(0x0102, 0x0001, service(10, 0, 0, 4, 0, d))), n,
                                            sdtSections - 1));
        }
    }
    const QByteArray second = numbered(
        nitSection(0x0002, nit(0x0002, nullptr, tsEntry(2, 0x0001, descriptors({{0x41, {0x00, 0x0C, 0x01}}})))), 1, 1);
    ts += packets(kNitPid, numbered(nitSection(0x0002, nit(0x0002, descriptors({{0x40, {'T', 'w', 'o'}}}),
                                                           tsEntry(1, 0x0001, descriptors({{0x41, {0x00, 0x0A, 0x01}}})))),
                                    0, 1));
    ts += packets(kNitPid, nitBroken ? corrupted(second) : second);
    return ts;
}

} // namespace readtest

namespace {

TEST_F(ReadTest, APmtRunThatFillsTheSectionBufferIsReadWithinIt) {
    // A PMT of 1021 bytes (program 1, PCR 0100, one private stream on 0100
    // with 1000 bytes of descriptors), then a section of length 0 right
    // behind it: together the 1024 bytes that a section is joined in.
    QByteArray pmt = hexBytes("02 B3 FA 00 01 C1 00 00 E1 00 F0 00 06 E1 00 F3 E8");
    for (int length : {255, 255, 255, 227}) {
        pmt += char(0x05);
        pmt += char(length);
        pmt += QByteArray(length, 'A');
    }
    pmt = withCrc(pmt + QByteArray(4, '\0'));
    ASSERT_EQ(pmt.size(), 1021);
    QByteArray ts = pidList({{0x0300, 0x0301}});
    ts += packets(0, pat(0x0102, {{1, 0x0300}}));
    ts += packets(0x300, pmt + hexBytes("02 00 00"));
    device.setCapture(1, ts);
    ScriptedDialogs boxes;
    sm().Read1->trigger();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(frm->store.GetField(value("S", "O_Service_Id"), '\\', 2), "1,");
    EXPECT_EQ(frm->store.GetField(value("S", "O_pmt_pid"), '\\', 2), "0300,");
    EXPECT_EQ(frm->store.GetField(value("S", "O_pcr_pid"), '\\', 2), "0100,");
    EXPECT_EQ(frm->store.GetField(value("S", "O_Pri_PID"), '\\', 2), "0100.,");
}

TEST_F(ReadTest, TablesInSeveralSectionsAndTablesPastTheSectionBuffer) {
    const struct {
        const char* what;
        int sdtSections;
        bool nitBroken;
        const char* names;     // entry 2 of "O_Pro_Name"
        const char* networkId; // section 2 of "in_net_id"
        const char* services;  // section 2 of "in_service_list_ts_id", first slots
    } cases[] = {
        {"PAT, SDT and NIT in two sections each", 2, false, "Ten,Twelve,", "0002", "1,2,"},
        {"an SDT past the section buffer: the default names", 5, false, "unknown,unknown,", "0002", "1,2,"},
        {"a later NIT section failing its CRC: no NIT", 2, true, "Ten,Twelve,", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setCapture(1, multiSectionInput(c.sdtSections, c.nitBroken));
        ScriptedDialogs boxes;
        sm().Read1->trigger();
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(frm->store.GetField(value("S", "O_Service_Id"), '\\', 2), "10,12,");
        EXPECT_EQ(frm->store.GetField(value("S", "O_pmt_pid"), '\\', 2), "0300,0320,");
        EXPECT_EQ(frm->store.GetField(value("S", "O_Pro_Name"), '\\', 2), QString(c.names));
        EXPECT_EQ(frm->store.GetField(value("S", "in_net_id"), '\\', 2), QString(c.networkId));
        EXPECT_TRUE(frm->store.GetField(value("S", "in_service_list_ts_id"), '\\', 2).startsWith(c.services));
    }
}

// The running image's NIT of one stream, numbered; section 0 carries the
// network descriptors.
QByteArray imageNit(int tsId, int number, int last) {
    const Bytes satellite{0x01, 0x17, 0x27, 0x50, 0x01, 0x92, 0xE1, 0x02, 0x75, 0x00, 0x03};
    TDescriptorInfo* network =
        number == 0 ? descriptors({{0x40, {'O', 'u', 't'}}, {0x83, {0x00, 0x65, 0xFC, 0x01, 0x00, 0x66, 0x7C, 0x02}}})
                    : nullptr;
    return numbered(
        nitSection(0x0010, nit(0x0010, network, tsEntry(uint16_t(tsId), 0x0002, descriptors({{0x43, satellite}})))),
        number, last);
}

TEST_F(ReadTest, TheImagesNitInTwoSectionsStopsTheReadOnlyOnItsLastSection) {
    const struct {
        const char* what;
        bool firstBroken, lastBroken;
    } cases[] = {
        {"the first section fails its CRC: used, the read goes on", true, false},
        {"the last section fails its CRC: \"Error!\"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image = settingsImage(kMapWord);
        const QByteArray one = packets(kNitPid, imageNit(5, 0, 0));
        ASSERT_TRUE(image.contains(one));
        const QByteArray first = imageNit(5, 0, 1), second = imageNit(6, 1, 1);
        image.replace(one, packets(kNitPid, c.firstBroken ? corrupted(first) : first) +
                               packets(kNitPid, c.lastBroken ? corrupted(second) : second));
        device.setCapture(0x30, image);
        set("S", "o_i_td", "0,");
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        sm().Read1->trigger();
        if (c.lastBroken) {
            EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
            EXPECT_EQ(readBytes(settingsPath()), before);
            continue;
        }
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(frm->store.GetField(value("S", "net_id"), '\\', 1), "0010");
        EXPECT_TRUE(frm->store.GetField(value("S", "qpsk_ts_id"), '\\', 1).startsWith("5,6,"))
            << value("S", "qpsk_ts_id").toStdString();
        EXPECT_EQ(value("S", "o_i_td"), "0,1,8,7,");
        // The trees were built again from what was read.
        EXPECT_NE(hubdesktest::pathNode(sm().TreeView6, {"NIT", "section:0", "transport_stream_loop",
                                                           "transport_stream_id:6"}),
                  nullptr);
    }
}

// "S" read from its fake; "B", a second multiplexer on a fake of its own,
// whose CH4 carries CH8's program too and whose output has no program
// added by hand.
class TwoMultiplexersTest : public singlemuxtest::ReadDeviceFixture {
protected:
    testsupport::FakeSingleMux other;
    void SetUp() override {
        for (int c = 0; c < 8; ++c)
            other.setCapture(uint8_t(c), inputCapture(c == 3 ? 7 : c));
        other.setCapture(0x30, settingsImage(kMapWord, 5, false));
        other.start();
        // Known before the window's start-up pass, which gives it its keys.
        set("B", "IP Address", other.address());
        set("B", "port", QString::number(other.port()));
        moreTree = {"\t\tB"};
        ReadDeviceFixture::SetUp();
        frm->link.OnWaitMs = [this](int) {
            device.settle();
            other.settle();
        };
    }
    static int nodesAt(plat::TTreeView* tree, int level) {
        int n = 0;
        for (const plat::TTreeNode* node : tree->Items)
            n += node->Level() == level ? 1 : 0;
        return n;
    }
    QStringList section(const QString& name) const {
        QStringList values;
        TMyIniFile(settingsPath()).ReadSectionValues(name, values);
        return values;
    }
    QString outputRows() const { return singlemuxtest::gridRows(sm().cxVerticalGrid2).join('\n'); }
};

TEST_F(TwoMultiplexersTest, TheNextMultiplexerShowsSendsAndEditsOnlyItsOwnData) {
    ScriptedDialogs boxes;
    ASSERT_EQ(frm->tree.TablesDeviceName, "S");
    ASSERT_GT(nodesAt(sm().TreeView5, 3), 0);
    clickTab(1);
    ASSERT_TRUE(outputRows().contains(device.address()));

    // None of S's programs, tables or address on B's page.
    clickNode("B");
    EXPECT_EQ(frm->tree.TablesDeviceName, "B");
    EXPECT_EQ(nodesAt(sm().TreeView5, 3), 0);
    EXPECT_EQ(nodesAt(sm().TreeView6, 2), 0);
    EXPECT_FALSE(outputRows().contains(device.address()));
    EXPECT_TRUE(outputRows().contains(other.address()));

    // B read, a program sent to its output, its settings sent: none of it
    // reaches S's device or S's section.
    const QStringList kept = section("S");
    const qsizetype heard = device.peer().received().size();
    readSelected();
    EXPECT_EQ(singlemuxtest::pathNode(sm().TreeView5, {"CH4", "PMT"})->Count(), 1);
    sm().TreeView5->FullExpand();
    clickPath(sm().TreeView5, {"CH2", "PMT", "10:unknown"});
    ASSERT_TRUE(sm().Send1->isVisible() && sm().Send1->isEnabled());
    const qsizetype outputs = value("B", "o_i_td").count(',');
    sm().Send1->trigger();
    EXPECT_EQ(value("B", "o_i_td").count(','), outputs + 1);
    ASSERT_TRUE(frm->frame.SendButton->isEnabled());
    frm->frame.SendButton->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{"Finish"});
    EXPECT_FALSE(other.writtenChunks().isEmpty());
    EXPECT_TRUE(device.writtenChunks().isEmpty());
    EXPECT_EQ(device.peer().received().size(), heard);
    EXPECT_EQ(section("S"), kept);

    // Back on S, none of B's programs stay.
    clickNode("S");
    EXPECT_EQ(frm->tree.TablesDeviceName, "S");
    EXPECT_EQ(nodesAt(sm().TreeView5, 3), 0);
    EXPECT_EQ(nodesAt(sm().TreeView6, 2), 0);
}

} // namespace
