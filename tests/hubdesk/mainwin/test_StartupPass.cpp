#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/RateChartState.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "platform/IniFile.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include "tests/support/FakeUdpPeer.h"

#include <QFile>
#include <QTimer>
#include <QUdpSocket>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

// A 336-byte encoder status block: channel 1 named, PIDs, hardware 1.25.
QByteArray statusReply() {
    QByteArray block(336, '\0');
    const QByteArray name = QByteArray("CH1 Name").leftJustified(20, ' ');
    block.replace(136, 20, name);
    block[74] = 0x01; // PMT PID of channel 1: 0x100
    block[321] = 0x00;
    block[322] = 0x01; // transport stream id 0001
    block[4] = 2;      // channel 1 audio sampling 48K
    block[68] = 0;     // channel 1 stereo
    block[333] = 0x01;
    block[334] = 0x25;
    block[335] = 0;
    return hexBytes("01 06 00 00") + hexBytes("00 00 00 00 00 00 01 50") + block;
}

class StartupPassTest : public MainWindowFixture {
protected:
    FakeTcpDevice answering;
    FakeTcpDevice silent;
    FakeTcpDevice refusing; // never started: connections are refused
    FakeTcpDevice encoder;

    void SetUp() override {
        MainWindowFixture::SetUp();
        answering.setGreeting(hexBytes("01 06 00 00"));
        answering.start();
        silent.setGreeting(QByteArray());
        silent.start();
        encoder.setGreeting(hexBytes("01 06 00 00"));
        encoder.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"), statusReply()));
        encoder.start();
    }
    void language(const char* flag) { set("system", "language", flag); }
};

TEST_F(StartupPassTest, FlagsImagesAndAlarmRowsFollowEachDeviceAnswer) {
    writeTree({"Head-end", "\tQAM Modulator", "\t\tAnswering", "\t\tSilent", "\t\tRefusing",
               "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tsingle channel Mux", "\t\tSingle",
               "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc"});
    set("system", "auto", "1");
    set("Answering", "IP Address", answering.address());
    set("Silent", "IP Address", silent.address());
    set("Refusing", "IP Address", refusing.address());
    set("Scr", "IP Address", refusing.address());
    set("Scr", "o_mux_info", "111");
    set("Single", "IP Address", "127.0.0.1");
    set("Enc", "IP Address", encoder.address());
    open();
    shell().FormShow();

    struct Expect {
        const char* name;
        const char* flag;
        int image;
    } expected[] = {{"Answering", "0", 1}, {"Silent", "1", 2}, {"Refusing", "1", 2}, {"Scr", "1", 2}, {"Enc", "0", 1}};
    for (const Expect& e : expected) {
        EXPECT_EQ(value(e.name, "Flag"), e.flag) << e.name;
        EXPECT_EQ(node(e.name)->StateIndex(), e.image) << e.name;
    }
    // With auto other than "0" the single-channel multiplexer is not probed.
    EXPECT_EQ(value("Single", "Flag", "untouched"), "untouched");
    EXPECT_EQ(node("Single")->StateIndex(), -1);

    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 3);
    const char* failedNames[] = {"Silent", "Refusing", "Scr"};
    for (int r = 0; r < 3; ++r) {
        const QStringList row = alarmRow(r);
        ASSERT_EQ(row.size(), 4);
        EXPECT_EQ(row[0], failedNames[r]);
        EXPECT_EQ(row[2], "Equipment connecting failed!");
        EXPECT_FALSE(row[3].isEmpty());
    }
    EXPECT_EQ(alarmRow(1)[1], refusing.address());

    // Keys of the multiplexers are emptied whatever the answer.
    EXPECT_EQ(value("Scr", "o_mux_info"), QString(140, '0'));
    EXPECT_EQ(value("Scr", "o_pid"), "\\\\");
    EXPECT_EQ(value("Scr", "o_i_td", "missing"), "");
    EXPECT_EQ(value("Single", "o_mux_info"), QString(560, '0'));
    EXPECT_EQ(value("Single", "CA_State"), QString(10, '\\'));
    EXPECT_EQ(value("Single", "in_qam_rf"), (QString(40, ',') + "\\").repeated(8));
    EXPECT_EQ(value("Single", "service_list"), QString(80, ',') + "\\\\\\\\");
    EXPECT_EQ(value("Single", "OUT_SDT_INFO"), "1,0001,");

    // The encoder's status block went into its section.
    EXPECT_EQ(value("Enc", "p_name1"), "CH1 Name");
    EXPECT_EQ(value("Enc", "pmt_pid1"), "0100");
    EXPECT_EQ(value("Enc", "TS_ID"), "0001");
    EXPECT_EQ(value("Enc", "audio_samp_rate1"), "2");
    EXPECT_EQ(value("Enc", "org_net_id"), "0000");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().OrgNetIdEnabled, 1);
    EXPECT_EQ(frm->tree.HardwareVersionText, "125");

    // The last device that answered is selected and its page shown.
    EXPECT_EQ(frm->tree.SelectedNodeText(), "Enc");
    EXPECT_EQ(frm->tree.RememberedDeviceIndex, node("Enc")->AbsoluteIndex());
    EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "1");
    EXPECT_EQ(frm->frame.PageControl1->ActivePage(), frm->frame.Pages.at("TabSheet1"));
    EXPECT_TRUE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("TabSheet9")));
    EXPECT_FALSE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("TabSheet35")));
    EXPECT_EQ(infoPanel(), (QStringList{"", "  Equipment Type:mpeg-2 Encoder(4 in 1)", "", "  IPAddress:" + encoder.address(),
                                        "", "  Hardware Version:V 1.25"}));
}

TEST_F(StartupPassTest, ChineseRowsTellASilentDeviceFromARefusingOne) {
    writeTree({"F", "\tQAM调制器", "\t\t静默", "\t\t拒绝"});
    language("1");
    set("静默", "IP Address", silent.address());
    set("拒绝", "IP Address", refusing.address());
    open();
    shell().FormShow();
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 2);
    EXPECT_EQ(alarmRow(0)[2], "设备连接失败！");
    EXPECT_EQ(alarmRow(1)[2], "设备连接失败!");
}

TEST_F(StartupPassTest, ADeviceWithoutAddressEndsThePass) {
    writeTree({"F", "\tQAM Modulator", "\t\tA", "\t\tNoIp", "\t\tB"});
    set("A", "IP Address", answering.address());
    set("B", "IP Address", refusing.address());
    open();
    shell().FormShow();
    EXPECT_EQ(value("A", "Flag"), "0");
    EXPECT_EQ(value("B", "Flag", "not visited"), "not visited");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "0"); // no page opened
}

TEST_F(StartupPassTest, AnAlarmPeriodOrNitModeThatIsNoWholeNumberEndsTheFirstShow) {
    writeTree({"F", "\tQAM Modulator", "\t\tA"});
    set("A", "IP Address", answering.address());
    const struct {
        const char* alarm;
        const char* nitMode;
        bool timerOn;
    } cases[] = {{"abc", "1", false}, {"", "1", false}, {"2", "1.5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alarm) + " / " + c.nitMode);
        set("System", "Alarm", c.alarm);
        set("System", "nit_ver_auto", c.nitMode);
        TMyIniFile(settingsPath()).DeleteKey("A", "Flag");
        open();
        shell().FormShow();
        EXPECT_EQ(frm->alarms.Timer1->Enabled(), c.timerOn);
        EXPECT_EQ(frm->state.NitVersionAutoOff, 0);
        // Neither the start-up pass nor the first page ran.
        EXPECT_EQ(value("A", "Flag", "not visited"), "not visited");
        EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "0");
        frm.reset();
    }

    set("System", "Alarm", "2");
    set("System", "nit_ver_auto", "1");
    open();
    shell().FormShow();
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());
    EXPECT_EQ(frm->alarms.Timer1->Interval(), 120000);
    EXPECT_EQ(frm->state.NitVersionAutoOff, 1);
    EXPECT_EQ(value("A", "Flag"), "0");
    // The two rate histories: 25 points of -5.
    for (const RateChartState* chart : {&frm->state.RateChart, &frm->parts.twoMux().RateChart2}) {
        EXPECT_EQ(std::count(chart->samples.begin(), chart->samples.end(), -5), 25);
        EXPECT_EQ(chart->counter, 1);
    }
}

TEST_F(StartupPassTest, NoAnsweringDeviceFallsBackToOtherEquipment) {
    writeTree({"F", "\tQAM Modulator", "\t\tA", "\t其它设备"});
    set("A", "IP Address", refusing.address());
    open();
    frm->parts.twoMux().PageControl2->SetActivePageIndex(3);
    shell().FormShow();
    EXPECT_EQ(frm->tree.SelectedNodeText(), "其它设备");
    EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "16");
    EXPECT_TRUE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("h264")));
    EXPECT_EQ(host().EmbeddedWindowShown, 1);
    // The two-output multiplexer's page is on its "CH Data" tab.
    EXPECT_EQ(frm->parts.twoMux().PageControl2->ActivePageIndex(), 0);
}

TEST_F(StartupPassTest, SingleChannelMuxWhoseProbeCannotOpenItsPortFails) {
    // The probe binds the device's port locally; a peer holding it makes the
    // open fail, which counts as no answer.
    testsupport::FakeUdpPeer holder;
    holder.start();
    writeTree({"F", "\tsingle channel Mux", "\t\tS"});
    set("system", "auto", "0");
    set("S", "IP Address", holder.address());
    set("S", "port", QString::number(holder.port()));
    open();
    shell().FormShow();
    EXPECT_EQ(value("S", "Flag"), "1");
    EXPECT_EQ(node("S")->StateIndex(), 2);
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0)[2], "Equipment Connecting failed!");
    EXPECT_EQ(frm->udp.UdpSocket, nullptr); // closed again after the probe
    EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "4");
    EXPECT_TRUE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("TabSheet32")));
    EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 2.03");
}

TEST_F(StartupPassTest, SingleChannelMuxThatOnlyEchoesOurHelloHasNotAnswered) {
    // Nobody at the address: as both ends use one port, the hello comes back
    // to the probe's own socket, which must not count as the device.
    QUdpSocket finder;
    ASSERT_TRUE(finder.bind(QHostAddress::LocalHost, 0));
    const quint16 port = finder.localPort();
    finder.close();
    writeTree({"F", "\tsingle channel Mux", "\t\tS"});
    set("system", "auto", "0");
    set("S", "IP Address", testsupport::LoopbackAddress::next());
    set("S", "port", QString::number(port));
    open();
    // Handlers that run during the probe's wait open the settings afresh.
    QTimer reopen;
    QObject::connect(&reopen, &QTimer::timeout, [this] { frm->store.OpenSettings(); });
    reopen.start(0);
    shell().FormShow();
    reopen.stop();
    EXPECT_EQ(value("S", "Flag"), "1");
    EXPECT_EQ(node("S")->StateIndex(), 2);
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0)[2], "Equipment Connecting failed!");
}

TEST_F(StartupPassTest, TwoOutputMuxOpensWithFreshProgramKeysAndItsTimeTableTimer) {
    FakeTcpDevice mux;
    startTwoOutputMux(mux, "01 82");
    writeTree({"F", "\tMultiplexer", "\t\tM"});
    set("M", "IP Address", mux.address());
    set("M", "TDT2", "0");
    for (const char* key : {"iprogram_id", "o_mux_info", "oprogram_name", "i_emm_pid", "i_share_pid_1", "input"})
        set("M", key, "old");
    open();
    shell().FormShow();
    EXPECT_EQ(devkind::Code(frm->tree.DeviceTypeCode), "3");
    EXPECT_EQ(frm->tree.HardwareVersionText, "182");
    EXPECT_TRUE(frm->frame.Timer4->Enabled());
    const QString slots29 = QString(29, ',') + "\\";
    expectValues({
        {"M", "iprogram_id", QString(8, '\\')},
        {"M", "o_mux_info", QString(480, '0')},
        {"M", "oprogram_name", slots29 + slots29},
        {"M", "input", "1"},
        {"M", "out", "1"},
        {"M", "i_emm_pid", "old"},     // not among a new device's keys
        {"M", "i_share_pid_1", "old"}, // the shared PIDs stay
    });
}

TEST_F(StartupPassTest, ClicksAndAlarmPollsDuringThePassLeaveTheLinkToIt) {
    FakeTcpDevice qam;
    qam.setGreeting(hexBytes("01 06 00 00"));
    qam.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), hexBytes("01 06 00 00") + QByteArray(24, '\0')));
    qam.start();
    writeTree({"F", "\tQAM Modulator", "\t\tSilent", "\t\tQam"});
    set("Silent", "IP Address", silent.address());
    set("Qam", "IP Address", qam.address());
    open();
    frm->link.IdTCPClient.setReadTimeout(200);
    // While the pass waits for the silent device's greeting.
    QTimer::singleShot(0, frm.get(), [this] {
        select("Qam");
        frm->tree.TreeView1Click();
        frm->alarms.Timer1Timer();
    });
    shell().FormShow();
    EXPECT_EQ(qam.connectionCount(), 2); // the pass's own probe, then its page's read
    EXPECT_EQ(value("Silent", "Flag"), "1");
    EXPECT_EQ(value("Qam", "Flag"), "0");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1); // the silent device's row, no poll rows
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(StartupPassTest, ClosingTheWindowEndsThePassAtItsNextWait) {
    writeTree({"F", "\tQAM Modulator", "\t\tSilent", "\t\tNext", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
    set("Silent", "IP Address", silent.address());
    set("Next", "IP Address", answering.address());
    set("Scr", "IP Address", answering.address());
    set("Scr", "o_mux_info", "111");
    open();
    int waits = 0;
    frm->link.OnWaitMs = [&](int) {
        // The user closes the window while the pass waits for the silent
        // device's greeting.
        if (++waits == 3)
            frm->window.close();
    };
    shell().FormShow();
    EXPECT_TRUE(frm->link.Closing);
    // The silent device's tries end with the pass, far short of its 100.
    EXPECT_GE(waits, 3);
    EXPECT_LT(waits, 50);
    EXPECT_FALSE(frm->link.IdTCPClient.connected());
    // Nothing more written: no flags, no resets, no alarm rows, also for the
    // devices whose probes had ended (they come after the silent one).
    EXPECT_EQ(value("Silent", "Flag", "untouched"), "untouched");
    EXPECT_EQ(value("Next", "Flag", "untouched"), "untouched");
    EXPECT_EQ(value("Scr", "o_mux_info"), "111");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
}

// The devices are probed side by side, each with its own tries, while the
// results are applied in tree order: images, Flags and alarm rows as one
// device after the other gave them. A greeting in parts is waited for
// within the tries, and a device whose status is read after its greeting is
// read over the connection that greeted.
TEST_F(StartupPassTest, DevicesAreProbedSideBySideAndTheirResultsAppliedInTreeOrder) {
    FakeTcpDevice half;
    half.setGreeting(hexBytes("01 06"));
    half.start();
    FakeTcpDevice halfCompleted;
    halfCompleted.setGreeting(hexBytes("01 06"));
    halfCompleted.start();
    FakeTcpDevice otherBytesFirst;
    otherBytesFirst.setGreeting(hexBytes("01 08 00 00 01 06 00 00"));
    otherBytesFirst.start();
    writeTree({"F", "\tQAM Modulator", "\t\tSilent", "\t\tHalf", "\t\tAnswering", "\t\tRefusing", "\t\tCompleted",
               "\t\tOther", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc"});
    language("1");
    const std::pair<const char*, QString> addresses[] = {
        {"Silent", silent.address()},       {"Half", half.address()},
        {"Answering", answering.address()}, {"Refusing", refusing.address()},
        {"Completed", halfCompleted.address()}, {"Other", otherBytesFirst.address()},
        {"Enc", encoder.address()}};
    for (const auto& [name, ip] : addresses)
        set(name, "IP Address", ip);
    open();
    int waits = 0;
    struct Seen {
        int answeringConnections = -1, encoderConnections = -1;
        QString answeringFlag, silentFlag;
    } seen;
    bool pushed = false;
    frm->link.OnWaitMs = [&](int) {
        ++waits;
        // The rest of its greeting, some tries after the first part.
        if (!pushed && halfCompleted.openConnections() == 1) {
            halfCompleted.push(hexBytes("00 00"));
            pushed = true;
        }
        // Well into the silent device's tries.
        if (waits == 120) {
            seen = {answering.connectionCount(), encoder.connectionCount(), value("Answering", "Flag", "untouched"),
                    value("Silent", "Flag", "untouched")};
        }
    };
    shell().FormShow();
    frm->link.OnWaitMs = nullptr;
    // The later devices were connected while the first still had tries to go,
    // but nothing of theirs was applied before it.
    EXPECT_EQ(seen.answeringConnections, 1);
    EXPECT_EQ(seen.encoderConnections, 1);
    EXPECT_EQ(seen.answeringFlag, "untouched");
    EXPECT_EQ(seen.silentFlag, "untouched");

    struct Expect {
        const char* name;
        const char* flag;
        int image;
    } expected[] = {{"Silent", "1", 2},    {"Half", "1", 2},  {"Answering", "0", 1}, {"Refusing", "1", 2},
                    {"Completed", "0", 1}, {"Other", "0", 1}, {"Enc", "0", 1}};
    for (const Expect& e : expected) {
        EXPECT_EQ(value(e.name, "Flag"), e.flag) << e.name;
        EXPECT_EQ(node(e.name)->StateIndex(), e.image) << e.name;
    }
    // In tree order; a connection without greeting and a connection refused
    // tell themselves apart by their mark.
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 3);
    const QStringList rows[] = {{"Silent", silent.address(), "设备连接失败！"},
                                {"Half", half.address(), "设备连接失败！"},
                                {"Refusing", refusing.address(), "设备连接失败!"}};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(alarmRow(r).mid(0, 3), rows[r]) << r;
    // One connection each: the encoder's status came over the one that greeted.
    for (const FakeTcpDevice* d : {&answering, &half, &halfCompleted, &otherBytesFirst, &encoder})
        EXPECT_EQ(d->connectionCount(), 1) << d->address().toStdString();
    EXPECT_EQ(value("Enc", "p_name1"), "CH1 Name");
    EXPECT_EQ(frm->tree.HardwareVersionText, "125");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "Enc");
    EXPECT_EQ(frm->tree.RememberedDeviceIndex, node("Enc")->AbsoluteIndex());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// What another program reads while the pass runs: the devices' writes reach
// the file between two devices, so a device's Flag and the resets that
// follow it, and a single-channel multiplexer's many reset keys, are there
// whole or not at all; at the end all of them are.
TEST_F(StartupPassTest, AnotherProgramSeesEachDevicesWritesWholeWhileThePassRuns) {
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tsingle channel Mux", "\t\tSingle",
               "\tQAM Modulator", "\t\tSilent"});
    set("system", "auto", "1");
    set("Scr", "IP Address", refusing.address());
    set("Single", "IP Address", "127.0.0.1");
    set("Silent", "IP Address", silent.address());
    open();
    const QString copy = dir.filePath(QStringLiteral("other.vqs"));
    struct Seen {
        bool scrFlag, scrReset, singleFirst, singleLast;
    };
    const auto look = [&] {
        // Read as another program would: this thread's own reads see the
        // pass's pending writes.
        QFile::remove(copy);
        writeBytes(copy, readBytes(settingsPath()));
        const plat::IniFile other(copy);
        return Seen{other.readString("Scr", "Flag") == "1", other.readString("Scr", "o_mux_info") == QString(140, '0'),
                    other.readString("Single", "PCR_sch") == QString(9, '\\'),
                    other.readString("Single", "in_private_des") == QString(QString(80, ',') + '\\').repeated(8)};
    };
    int looks = 0;
    frm->link.OnWaitMs = [&](int) {
        ++looks;
        const Seen seen = look();
        EXPECT_EQ(seen.scrFlag, seen.scrReset) << looks;
        EXPECT_EQ(seen.singleFirst, seen.singleLast) << looks;
    };
    shell().FormShow();
    EXPECT_GE(looks, 100); // the silent device's tries
    frm->link.OnWaitMs = nullptr;
    const Seen end = look();
    EXPECT_TRUE(end.scrFlag && end.scrReset && end.singleFirst && end.singleLast);
    EXPECT_EQ(value("Silent", "Flag"), "1");
}

TEST_F(StartupPassTest, AnEmptyTreeShowsOnlyThePicturePage) {
    open();
    shell().FormShow();
    for (const auto& [name, page] : frm->frame.Pages)
        EXPECT_EQ(frm->frame.PageControl1->TabVisible(page), name == "TabSheet35") << name.toStdString();
}

} // namespace
