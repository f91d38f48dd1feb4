// The scrambling multiplexer page's "Read" against a fake device on port
// 8192: the requests on the wire, the keys stored, and what a device that
// falls silent, a name holding separators, too many programs or a busy link
// do.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageHost.h"
#include "common/Crc32Mpeg2.h"
#include "common/IPEdit.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/scrconsole/ProgramAcDialog.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/CheckTree.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/MaskEdit.h"
#include "platform/StringGrid.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/TreePath.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/hubdesk/devpages/ScramblerMuxFake.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QTabBar>
#include <QMap>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace scramblermuxread {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyFault;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");

void putBe16(QByteArray& b, int at, int v) {
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

struct Program {
    QByteArray name;
    int number = 0;
    bool output = false;
    QByteArray raw = {}; // the whole record, when given
};

// A record with these items (every other one 0 or empty) and ena_out.
QByteArray recordOf(std::initializer_list<std::pair<const char*, QString>> items, bool output) {
    QMap<QString, QString> m;
    for (const QString& key : frames::ProgramRecordKeys())
        m.insert(key, key.endsWith("_stat") || key.endsWith("_flag") || key == "running_status" ||
                              key == "Pro_Type" || key == "CA_State"
                          ? "0"
                          : "");
    for (const auto& [key, value] : items)
        m.insert(QString::fromLatin1(key), value);
    QByteArray r = frames::ProgramRecordBlock(m);
    r.append('\0');
    r.append(char(output ? 1 : 0));
    return r;
}

QByteArray record(const Program& p) {
    if (!p.raw.isEmpty())
        return p.raw;
    QByteArray r(frames::kProgramRecordReadBytes, '\0');
    r.replace(0, p.name.size(), p.name);
    r.replace(24, p.name.size(), p.name);
    putBe16(r, 77, p.number);
    putBe16(r, 250, p.output ? 1 : 0);
    return r;
}

QByteArray channelBlock(int count, int rate, int emmPid, const QList<int>& caIds = {}, int sfFlag = 3) {
    QByteArray b(frames::kChannelInfoBytes, '\0');
    putBe16(b, 2, count);
    for (int i = 0; i < caIds.size(); ++i)
        putBe16(b, 8 + 2 * i, caIds[i]);
    b[4] = char((rate >> 24) & 0xFF);
    b[5] = char((rate >> 16) & 0xFF);
    b[6] = char((rate >> 8) & 0xFF);
    b[7] = char(rate & 0xFF);
    putBe16(b, 28, emmPid);
    putBe16(b, 68, sfFlag);
    return b;
}

class ScramblerMuxReadTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    // Per channel: the CA systems of its CAT, which of them the output
    // carries, and the program-AC associations of each CA.
    QList<int> caIds[2];
    int sfFlag[2] = {3, 3};
    QString associations[2][4];
    // The selectors served: the current settings, or those of the last run.
    uint8_t channelSelector = 0x02, programSelector = 0x03;
    // How long CA1's settings take to come.
    int ca1DelayMs = 0;
    // The version bytes the device reports, a then b.
    std::shared_ptr<std::atomic<int>> deviceVersion = std::make_shared<std::atomic<int>>(0);

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        dev.setGreeting(kHeader);
    }
    void answerGet(const QByteArray& request, const QByteArray& data) { answerGet(dev, request, data); }
    static void answerGet(FakeTcpDevice& d, const QByteArray& request, const QByteArray& data) {
        d.addRule(FakeRule::exact(request, kHeader + request + data));
    }
    // What selecting the device reads ("Read Setting"): its version bytes
    // as deviceVersion holds them.
    void serveSelection(FakeTcpDevice& d) {
        answerGet(d, frames::ScramblerCryptoPeriodRequest(), hexBytes("00 0A") + QByteArray(9, '\0'));
        const QByteArray rate = frames::ScramblerRateRequest();
        answerGet(d, rate, QByteArray(4, '\0') + hexBytes("00 00 0F 0A"));
        testsupport::ServeScramblerTsParameters(d, deviceVersion);
        const QByteArray net = frames::ScramblerNetConfigRequest();
        answerGet(d, net, hexBytes("0A 01 02 03 FF FF FF 00 0A 01 02 01 00 1A 2B 3C 4D 5E EF 01 01 01 04 D2 01 00 5E 01 01 "
                                   "01 01"));
        const QByteArray ca1 = frames::ScramblerCaSettingsRequest(0);
        d.addRule(FakeRule::exact(
            ca1, {{kHeader + ca1 + frames::CaSettingsBlock("1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;"),
                   ca1DelayMs}}));
        for (int ca = 1; ca < 4; ++ca)
            answerGet(d, frames::ScramblerCaSettingsRequest(ca),
                      frames::CaSettingsBlock("0;0.0.0.0;0;0;00000000;0;0;0;0000;;"));
    }
    // A device with these programs on CH1 and CH2 (count: what it reports,
    // records: those it answers with the selectors served; the settings
    // of the last run hold all of them).
    void serve(const QList<Program>& ch1, const QList<Program>& ch2, int count1 = -1, int recordsServed = -1) {
        const QList<QList<Program>> channels{ch1, ch2};
        for (int c = 0; c < 2; ++c) {
            const int count = c == 0 && count1 >= 0 ? count1 : int(channels[c].size());
            answerGet(frames::ScramblerChannelInfoRequest(c, channelSelector),
                      channelBlock(count, 3850, 0x100 + c, caIds[c], sfFlag[c]));
            answerGet(frames::ScramblerChannelInfoRequest(c, 0x0E), channelBlock(count, 3850, 0x100 + c, caIds[c], sfFlag[c]));
            for (int p = 0; p < channels[c].size(); ++p) {
                if (recordsServed < 0 || c > 0 || p < recordsServed)
                    answerGet(frames::ScramblerProgramRecordRequest(c, p, programSelector), record(channels[c][p]));
                answerGet(frames::ScramblerProgramRecordRequest(c, p, 0x0F), record(channels[c][p]));
            }
            for (int ca = 0; ca < 4; ++ca)
                answerGet(frames::ScramblerCaAssociationsRequest(c, ca), frames::AssociationsBlock(associations[c][ca]));
            for (int s = 0; s < 2; ++s)
                answerGet(frames::ScramblerNitRequest(uint8_t(0x10 + c), uint8_t(s)), QByteArray(1024, char(0xFF)));
        }
        answerGet(frames::ScramblerNitRequest(frames::kOutputNitSelector, 0), QByteArray(1024, char(0xFF)));
        // AC indexes 9 and 4, of which 4 holds nothing; one PID pair on CH1.
        QByteArray indexes(frames::kAcIndexesBytes, '\0');
        indexes[0] = 2;
        indexes[1] = 9;
        indexes[2] = 4;
        answerGet(frames::ScramblerAcIndexesRequest(), indexes);
        QByteArray ac(frames::kAcRecordReadBytes, '\0');
        ac[0] = 2;
        ac[1] = 1;
        ac[2] = 0x01;
        ac[3] = 0x02;
        ac[257] = char(0x9F);
        answerGet(frames::ScramblerAcRecordRequest(9), ac);
        answerGet(frames::ScramblerAcRecordRequest(4), QByteArray(frames::kAcRecordReadBytes, '\0'));
        answerGet(frames::ScramblerPidMapRequest(0),
                  hexBytes("01 00 02 00") + QByteArray(4 * (frames::kScramblerPidPairs - 1), '\0'));
        answerGet(frames::ScramblerPidMapRequest(1), QByteArray(4 * frames::kScramblerPidPairs, '\0'));
        serveSelection(dev);
        dev.start();
        set("Scr", "IP Address", dev.address());
    }
    ScramblerMuxPage& page() const { return frm->parts.devPages().scramblerMuxPage(); }
    // The window open on the device, as the user selects it.
    void selected() {
        open();
        clickNode("Scr");
        // A reply head is read on the link's time-out: long enough for a
        // busy machine's fake, short for a device that never answers.
        frm->link.IdTCPClient.setReadTimeout(500);
    }
    void read() {
        if (!frm)
            selected();
        frm->parts.mux().Readjrj->trigger();
    }
    // A reply that is `first` until `second` is set, then `then`.
    std::shared_ptr<std::atomic<bool>> second = std::make_shared<std::atomic<bool>>(false);
    FakeRule changing(const QByteArray& request, const QByteArray& first, const QByteArray& then) const {
        return FakeRule::computed(request, [request, first, then, flag = second](const QByteArray&) {
            return std::optional<testsupport::ComputedReply>(
                testsupport::ComputedReply{request.size(), {{kHeader + request + (flag->load() ? then : first), 0}}});
        });
    }
    static QStringList shape(plat::TTreeView* tree) {
        QStringList out;
        for (plat::TTreeNode* n : tree->Items)
            out << QString::number(n->Level()) + ':' + n->Text();
        return out;
    }
};

TEST_F(ScramblerMuxReadTest, ReadStoresBothChannelsProgramsAndTheOutputLists) {
    serve({{"One", 0x11, false}, {"Two", 0x12, true}, {"Three", 0x13, true}}, {{"Four", 0x21, true}});
    ScriptedDialogs boxes;
    read();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Finish");
    // The current settings' selectors on the wire.
    const QByteArray sent = dev.received();
    EXPECT_TRUE(sent.contains(frames::ScramblerChannelInfoRequest(1, 0x02)));
    EXPECT_TRUE(sent.contains(frames::ScramblerProgramRecordRequest(0, 2, 0x03)));
    expectValues({
        {"Scr", "O_Pro_Name", "One,Two,Three,\\Four,\\"},
        {"Scr", "O_Pro_No", "0011,0012,0013,\\0021,\\"},
        {"Scr", "ena_out", "0,1,1,\\1,\\"},
        {"Scr", "o_i_td", "0,0,1,"},
        {"Scr", "o_i_pg", "1,2,0,"},
        {"Scr", "o_mux_info", "011" + QString(67, '0') + "1" + QString(69, '0')},
        {"Scr", "O_EMM_PID", "0100,\\0101,\\"},
        {"Scr", "sf_flag", "3\\3\\"},
    });
    EXPECT_EQ(page().ChannelRateText, "38.5\\38.5\\");
    EXPECT_EQ(page().CaTabs[0].stat->Text(), "ON");
    EXPECT_EQ(page().CaTabs[0].emmMode->Text(), "UDP+TCP");
    EXPECT_EQ(page().CaTabs[1].stat->Text(), "OFF");
    EXPECT_EQ(page().CaTabs[1].emmMode->Text(), "TCP");
    EXPECT_EQ(page().CaTabId[0], "0B00");
    // The CA tabs' EMM PIDs (CA1's shown since selecting the device read
    // it), the output programs' PMT and PCR PIDs (0000 here) booked by the
    // output tree, the PID map's output PID.
    EXPECT_EQ(value("Scr", "o_pid"), "0000,0200,\\1FF0,0000,\\");
    // The AC table and the PID maps, shown in their grids.
    EXPECT_EQ(frm->state.AcListText, "9,0102,9F,\\");
    EXPECT_EQ(frm->state.PidMapText, "01000200,\\\\");
    frm->parts.scrConsole().ShowAcTable(); // what the "AC Info" tab shows
    const plat::TStringGrid* ac = frm->parts.scrConsole().StringGrid1;
    EXPECT_EQ(QStringList({ac->Cells(0, 1), ac->Cells(1, 1), ac->Cells(2, 1), ac->Cells(3, 1)}),
              QStringList({"1", "9", "0102", "9F"}));
    EXPECT_EQ(ac->Cells(1, 2), "");
    EXPECT_EQ(ac->Cells(1, 0), "    AC Index");
    const plat::TStringGrid* pids = frm->parts.scrConsole().StringGrid2;
    EXPECT_EQ(QStringList({pids->Cells(0, 1), pids->Cells(1, 1), pids->Cells(2, 1)}),
              QStringList({"1", "0100", "0200"}));
    EXPECT_EQ(pids->Cells(0, 2), "");
    EXPECT_EQ(frm->parts.scrConsole().EcmPidTable[3][254], "1DFF;0;");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
}

TEST_F(ScramblerMuxReadTest, TheNextScramblerStartsWithAnEmptyPidGridAndSetSendsOnlyItsRows) {
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    serve({{"One", 0x11, true}}, {});
    FakeTcpDevice other;
    other.setGreeting(kHeader);
    serveSelection(other);
    answerGet(other, frames::ScramblerPidMapRequest(0), QByteArray(4 * frames::kScramblerPidPairs, '\0'));
    answerGet(other, frames::ScramblerPidMapRequest(1),
              hexBytes("03 00 03 10") + QByteArray(4 * (frames::kScramblerPidPairs - 1), '\0'));
    other.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader + QByteArray(8, '\0') + "hasrece"));
    other.start();
    set("Scr2", "IP Address", other.address());
    ScriptedDialogs boxes;
    read(); // Scr's map in the grid
    const plat::TStringGrid* pids = frm->parts.scrConsole().StringGrid2;
    ASSERT_EQ(pids->Cells(1, 1), "0100");

    clickNode("Scr2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "Scr2");
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(pids->Cells(c, 1), "") << c;
    EXPECT_EQ(frm->state.PidMapText, "");
    const qsizetype heard = dev.received().size();
    QTest::mouseClick(page().pidset, Qt::LeftButton);
    EXPECT_EQ(sets(other), (QList<QByteArray>{frames::ScramblerPidMapFrame(0, ""), frames::ScramblerPidMapFrame(1, "")}));
    // Its own map, got and set back.
    other.clearReceived();
    QTest::mouseClick(page().pidget, Qt::LeftButton);
    EXPECT_EQ(pids->Cells(1, 1), "0300");
    QTest::mouseClick(page().pidset, Qt::LeftButton);
    EXPECT_EQ(sets(other),
              (QList<QByteArray>{frames::ScramblerPidMapFrame(0, ""), frames::ScramblerPidMapFrame(1, "03000310,")}));
    EXPECT_EQ(dev.received().size(), heard);
}

TEST_F(ScramblerMuxReadTest, AClickDuringReadSettingPutsTheSelectionBackOnTheScrambler) {
    writeTree({"F", "\tQAM Modulator", "\t\tQam", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
    ca1DelayMs = 50; // the window serves the user meanwhile
    serve({}, {});
    selected();
    // After "DisConnect" the window names no shown device.
    frm->frame.SpeedButton1->trigger();
    ASSERT_EQ(frm->tree.ShownDeviceName, "");
    // The click comes while the scrambler's own reads run.
    const QByteArray rate = frames::ScramblerRateRequest();
    const qsizetype rates = dev.received().count(rate);
    bool clicked = false;
    frm->link.OnWaitMs = [&](int) {
        if (dev.received().count(rate) > rates && !std::exchange(clicked, true))
            QTimer::singleShot(0, frm.get(), [this] { clickNode("Qam"); });
    };
    frm->frame.ReadButton->trigger();
    frm->link.OnWaitMs = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(frm->tree.SelectedNodeText(), "Scr");
    EXPECT_EQ(frm->tree.ReadingDeviceIndex, 0); // only while the read runs
    EXPECT_EQ(frm->tree.DeviceTypeCode, DeviceKind::ScramblerMux);
}

// A read the device refuses leaves its text empty: the fields it fills
// are filled empty, and the first of them read as a number (the TS
// parameters' TDT flag, the network settings' scramble flag) ends "Read
// Setting" with "Error!" before the CA tabs; the next click on the device
// is a new selection and reads it again. TS parameters whose data never
// come whole do the same after the reader's "Read error!" row.
TEST_F(ScramblerMuxReadTest, ARefusedReadFillsItsFieldsEmptyAndEndsTheRead) {
    deviceVersion->store(0x0203); // 230: "TS over IP" read
    serve({}, {});
    selected();
    const MuxPrograms::NetworkBoxes& net = frm->parts.mux().ScramblerNet;
    ASSERT_EQ(net.port->Text(), "1234");
    const QByteArray tsRequest = frames::ScramblerTsParametersRequest();
    struct Case {
        QByteArray refused;
        QByteArray reply;
        bool tsParameters; // the TS parameters' fields emptied
        bool network;      // the network settings' fields emptied
        bool readError;    // the reader gave up: its alarm row
    } cases[] = {
        {frames::ScramblerNetConfigRequest(), hexBytes("01 07 00 00"), false, true, false},
        {tsRequest, hexBytes("01 07 00 00"), true, false, false},
        // The header and 5 of the 12 data bytes, then nothing.
        {tsRequest, kHeader + tsRequest + hexBytes("00 A1 00 02 00"), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toHex(' ').toStdString());
        FakeTcpDevice refusing;
        refusing.setGreeting(kHeader);
        refusing.addRule(FakeRule::exact(c.refused, c.reply)); // before the answer of the same request
        serveSelection(refusing);
        refusing.start();
        set("Scr", "IP Address", refusing.address());
        const int alarmRows = frm->alarms.ListView1->Items.Count();
        {
            ScriptedDialogs boxes;
            frm->frame.ReadButton->trigger();
            EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
        }
        // After the TS data that never came whole, the crypto period's reply
        // is read from what is left of them: the request may still be on
        // its way to the device when the read has ended.
        EXPECT_TRUE(refusing.waitForRequests(1, frames::ScramblerCryptoPeriodRequest(), 5000));
        EXPECT_FALSE(refusing.received().contains(frames::ScramblerCaSettingsRequest(0)));
        EXPECT_EQ(refusing.received().contains(frames::ScramblerNetConfigRequest()), c.network);
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), alarmRows + (c.readError ? 1 : 0));
        if (c.readError) {
            EXPECT_EQ(alarmRow(alarmRows).value(2), "Read error!");
        }
        EXPECT_EQ(page().CAP1->Text(), c.tsParameters ? "" : "00A1");
        EXPECT_EQ(page().CAP2->Text(), c.tsParameters ? "" : "0002");
        EXPECT_EQ(page().CAP4->Text(), c.tsParameters ? "" : "60000");
        if (!c.readError) {
            EXPECT_EQ(page().CAP3->Text(), "10"); // read between the two
        }
        if (c.network) {
            EXPECT_EQ(net.port->Text(), "");
            EXPECT_NE(net.streamMac->Text(), "00-1A-2B-3C-4D-5E");
            EXPECT_EQ(frm->state.MacAddressText1, "");
            EXPECT_EQ(frm->state.MacAddressText2, "");
        }
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->tree.ShownDeviceName, "");

        // The next click reads the device anew.
        set("Scr", "IP Address", dev.address());
        dev.clearReceived();
        clickNode("Scr");
        EXPECT_TRUE(dev.received().contains(frames::ScramblerTsParametersRequest()));
        EXPECT_EQ(net.port->Text(), "1234");
        EXPECT_EQ(page().CAP1->Text(), "00A1");
    }
}

// The steps of "Read" and of "Read last times info" as a whole read sends
// them: the first request of each kind refused (its head alone), and the
// first, a middle and the last request of the whole read gone wrong in
// every way, another head before the data included. Each fails the read
// with "Error!" alone: the settings file (programs, output composition,
// channel keys), the AC table, the PID map, the associations, the input
// rates and the CA tabs stay as the whole read before left them, so a
// refused program record is no empty program taken out of the output.
// "Read last times info" runs the kinds of its own selectors and its last
// request.
TEST_F(ScramblerMuxReadTest, AStepThatFailsFailsTheWholeReadAndStoresNothing) {
    associations[0][0] = "0012.9.0B00.1A05.,";
    // A scrambler beside, for the key toward it.
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    FakeTcpDevice beside;
    beside.setGreeting(kHeader);
    beside.start();
    serve({{"One", 0x11, false}, {"Two", 0x12, true}, {"Three", 0x13, true}}, {{"Four", 0x21, true}});
    set("Scr2", "IP Address", beside.address());
    selected();
    frm->link.ReplyTryPercent = pagefaults::kReplyTryPercent;
    MuxPrograms& mux = frm->parts.mux();
    const struct {
        const char* what;
        QAction* action;
    } commands[] = {{"Read", mux.Readjrj}, {"Read last times info", mux.Readlasttimeinfo1}};
    std::set<QByteArray> kindsRun;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        dev.clearReceived();
        {
            ScriptedDialogs boxes;
            command.action->trigger();
            ASSERT_FALSE(boxes.texts().contains("Error!"));
        }
        const QList<QByteArray> requests = dev.requests();
        ASSERT_GT(requests.size(), 10);
        struct Step {
            int at; // in the whole read's requests
            std::vector<ReplyFault> faults;
        };
        std::vector<Step> steps;
        // A kind of request: its command (the current settings' or the
        // last run's).
        for (int i = 0; i < int(requests.size()); ++i)
            if (kindsRun.insert(requests[i].left(10)).second)
                steps.push_back({i, {ReplyFault::Bare}});
        const int last = int(requests.size()) - 1;
        if (command.action == mux.Readjrj)
            for (const int i : {0, last / 2, last})
                steps.push_back({i, testsupport::readFaults()});
        else
            steps.push_back({last, {ReplyFault::NoReply}});

        const auto runStep = [&](const Step& step, ReplyFault fault) {
            const QByteArray& request = requests[step.at];
            // The same request asked for earlier in the read is answered whole.
            const int earlier = int(std::count(requests.begin(), requests.begin() + step.at, request));
            SCOPED_TRACE(testing::Message() << "request " << step.at << " " << request.toHex(' ').constData() << " "
                                            << testsupport::replyFaultName(fault));
            const QByteArray settings = readBytes(settingsPath());
            const auto tables = std::tuple(frm->state.AcListText, frm->state.PidMapText, frm->state.CaAssociationText,
                                           page().ChannelRateText);
            const ScramblerMuxPage::CaTab& ca1 = page().CaTabs[0];
            const QStringList tab{ca1.ecmgIp->GetIPString(), ca1.superCasId->Text(), ca1.emmPid->Text()};
            // A late rest comes once the read has failed.
            const bool late = fault == ReplyFault::CutRestLate;
            dev.rules().setFault(testsupport::FaultSwitch{
                fault, request, late ? testsupport::kHeldUntilReleased : pagefaults::kLateRestMs, 1, earlier});
            ScriptedDialogs boxes;
            command.action->trigger();
            if (late)
                dev.releaseHeld();
            EXPECT_EQ(dev.rules().spoiledCount(), 1);
            dev.rules().setFault(ReplyFault::None);
            EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
            EXPECT_EQ(readBytes(settingsPath()), settings);
            EXPECT_TRUE(std::tuple(frm->state.AcListText, frm->state.PidMapText, frm->state.CaAssociationText,
                                   page().ChannelRateText) == tables);
            EXPECT_EQ(QStringList({ca1.ecmgIp->GetIPString(), ca1.superCasId->Text(), ca1.emmPid->Text()}), tab);
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            EXPECT_EQ(mux.ProgressBar12->value(), 0);
        };
        for (const Step& step : steps)
            for (const ReplyFault fault : step.faults)
                runStep(step, fault);
        // The key column: the last step's reply gone wrong, and a key toward
        // Scr2 while the read waits.
        SCOPED_TRACE("a key toward Scr2");
        beside.clearReceived();
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Scr2",
            command.action == mux.Readjrj ? selectionmoves::Move::Down : selectionmoves::Move::Letter, "Scr",
            [this] { return dev.rules().spoiledCount() > 0; },
            [&] { runStep(steps.back(), steps.back().faults.front()); });
        EXPECT_TRUE(beside.received().isEmpty());
    }
    expectValues({
        {"Scr", "O_Pro_Name", "One,Two,Three,\\Four,\\"},
        {"Scr", "o_i_td", "0,0,1,"},
        {"Scr", "o_i_pg", "1,2,0,"},
    });
}

TEST_F(ScramblerMuxReadTest, NoProgramsLeaveEmptyEntries) {
    serve({}, {});
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(boxes.last().text, "Finish");
    expectValues({
        {"Scr", "O_Pro_Name", "\\\\"},
        {"Scr", "o_i_td", ""},
        {"Scr", "o_i_pg", ""},
        {"Scr", "o_mux_info", QString(140, '0')},
    });
}

TEST_F(ScramblerMuxReadTest, NameWithSeparatorsIsStoredWithBlanks) {
    serve({{"A,B", 1, false}, {"C;D\\E", 2, false}, {"F", 3, false}}, {});
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(value("Scr", "O_Pro_Name"), "A B,C D E,F,\\\\");
    EXPECT_EQ(value("Scr", "O_Pro_No"), "0001,0002,0003,\\\\");
}

TEST_F(ScramblerMuxReadTest, DeviceFallingSilentLeavesTheSettingsFileAsItWas) {
    serve({{"P0", 1, true}, {"P1", 2, false}, {"P2", 3, false}, {"P3", 4, false}}, {}, -1, 3);
    set("Scr", "O_Pro_Name", "Old,\\\\");
    selected();
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    read();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Error!");
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
}

// The user turns Auto Register on while the read waits for the device,
// which then falls silent: the read writes nothing of its own, and the
// user's setting stays in the file.
TEST_F(ScramblerMuxReadTest, AFailedReadKeepsWhatTheUserSetMeanwhile) {
    serve({{"P0", 1, true}, {"P1", 2, false}, {"P2", 3, false}, {"P3", 4, false}}, {}, -1, 3);
    selected();
    ASSERT_FALSE(frm->frame.N10->isChecked());
    const QStringList device = plat::IniFile(settingsPath()).sectionValues("Scr");
    // Once the programs are being read.
    clickAutoRegisterDuringAWait(
        [&](int) { return dev.received().contains(frames::ScramblerProgramRecordRequest(0, 0, 0x03)); },
        [&] { return frm->link.DeviceBusy.load() == 1; });
    ScriptedDialogs boxes;
    read();
    ASSERT_TRUE(clickedWhileRunning);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Error!");
    EXPECT_TRUE(frm->frame.N10->isChecked());
    EXPECT_EQ(value("system", "auto"), "0");
    EXPECT_EQ(plat::IniFile(settingsPath()).sectionValues("Scr"), device);
}

// The device refuses the AC indexes (its head alone): the read takes no AC
// record and fails there, the AC table and the programs as they were.
TEST_F(ScramblerMuxReadTest, RefusedAcIndexesFailTheReadAndKeepTheAcTable) {
    dev.addRule(FakeRule::exact(frames::ScramblerAcIndexesRequest(), hexBytes("01 07 00 00")));
    serve({{"One", 0x11, true}}, {});
    selected();
    frm->state.AcListText = "5,0A0B,,\\";
    set("Scr", "O_Pro_Name", "Old,\\\\");
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
    EXPECT_EQ(frm->state.AcListText, "5,0A0B,,\\");
    EXPECT_FALSE(dev.received().contains(frames::ScramblerAcRecordRequest(9)));
    EXPECT_EQ(value("Scr", "O_Pro_Name"), "Old,\\\\");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// A Read that fails after its PID map and CA1 steps came whole: the PID
// grid, the program trees, the tables and the CA tabs show what they showed
// before it, and the settings file is as it was.
TEST_F(ScramblerMuxReadTest, AReadThatFailsLateShowsTheKeptTreesPidMapAndCaTabs) {
    // The second Read finds another map and other CA1 settings.
    const QByteArray rest = QByteArray(4 * (frames::kScramblerPidPairs - 1), '\0');
    dev.addRule(changing(frames::ScramblerPidMapRequest(0), hexBytes("01 00 02 00") + rest, hexBytes("01 11 02 22") + rest));
    dev.addRule(changing(frames::ScramblerCaSettingsRequest(0),
                         frames::CaSettingsBlock("1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;"),
                         frames::CaSettingsBlock("1;10.0.0.9;5009;9;0B000009;0;6009;6009;1FF9;;")));
    dev.addRule(changing(frames::ScramblerProgramRecordRequest(0, 0, 0x03), record({"One", 0x11, true}),
                         record({"Uno", 0x51, false})));
    // A scrambler beside, for the key toward it.
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    FakeTcpDevice beside;
    beside.setGreeting(kHeader);
    beside.start();
    serve({{"One", 0x11, true}}, {});
    set("Scr2", "IP Address", beside.address());
    {
        ScriptedDialogs boxes;
        read();
        ASSERT_EQ(boxes.texts(), QStringList{"Finish"});
    }
    const QStringList input = shape(frm->parts.mux().TreeView8), output = shape(frm->parts.mux().RzCheckTree1);
    ASSERT_TRUE(input.contains("3:0011:One*")) << input.join('|').toStdString();
    const QByteArray settings = readBytes(settingsPath());
    const plat::TStringGrid* pids = frm->parts.scrConsole().StringGrid2;
    const auto pidRow = [pids] { return QStringList({pids->Cells(0, 1), pids->Cells(1, 1), pids->Cells(2, 1)}); };
    ASSERT_EQ(pidRow(), QStringList({"1", "0100", "0200"}));
    const ScramblerMuxPage::CaTab& ca1 = page().CaTabs[0];
    ASSERT_EQ(ca1.ecmgIp->GetIPString(), "10.0.0.5");
    const QString map = frm->state.PidMapText, acList = frm->state.AcListText;

    // CA3's settings, the last step, come garbled, and a key toward Scr2
    // while the read waits.
    second->store(true);
    dev.rules().setFault(testsupport::FaultSwitch{ReplyFault::Garbled, frames::ScramblerCaSettingsRequest(2), 1500, 1});
    dev.clearReceived();
    beside.clearReceived();
    ScriptedDialogs boxes;
    selectionmoves::RunWithKeyToward(
        frm->link, frm->tree.TreeView1, settingsPath(), "Scr2", selectionmoves::Move::Down, "Scr",
        {}, [this] { read(); });
    EXPECT_TRUE(beside.received().isEmpty());
    EXPECT_EQ(dev.rules().spoiledCount(), 1);
    EXPECT_TRUE(dev.received().contains(frames::ScramblerPidMapRequest(1)));
    EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
    EXPECT_EQ(frm->state.PidMapText, map);
    EXPECT_EQ(frm->state.AcListText, acList);
    EXPECT_EQ(pidRow(), QStringList({"1", "0100", "0200"}));
    EXPECT_EQ(pids->Cells(1, 2), "");
    EXPECT_EQ(QStringList({ca1.ecmgIp->GetIPString(), ca1.ecmgPort->Text(), ca1.superCasId->Text(), ca1.emmMode->Text()}),
              QStringList({"10.0.0.5", "5000", "0B000001", "UDP+TCP"}));
    EXPECT_EQ(page().CaTabId[0], "0B00");
    // The trees show the programs of the settings kept, which were not written.
    EXPECT_EQ(shape(frm->parts.mux().TreeView8), input);
    EXPECT_EQ(shape(frm->parts.mux().RzCheckTree1), output);
    EXPECT_EQ(readBytes(settingsPath()), settings);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// A Read that finds other programs on CH1 and fails after its program steps:
// the trees, the program keys and the input rates are those of the Read
// before, and "Send" on a program of the tree puts that program in the output.
TEST_F(ScramblerMuxReadTest, AReadOfOtherProgramsThatFailsLateLeavesTreesAndKeysAgreeing) {
    const QByteArray ch1 = frames::ScramblerChannelInfoRequest(0, 0x02);
    dev.addRule(changing(ch1, channelBlock(2, 3850, 0x100), channelBlock(3, 4125, 0x100)));
    dev.addRule(changing(frames::ScramblerProgramRecordRequest(0, 0, 0x03), record({"One", 0x11, true}),
                         record({"Uno", 0x51, false})));
    dev.addRule(changing(frames::ScramblerProgramRecordRequest(0, 1, 0x03), record({"Two", 0x12, false}),
                         record({"Dos", 0x52, false})));
    answerGet(frames::ScramblerProgramRecordRequest(0, 2, 0x03), record({"Tres", 0x53, true}));
    // A scrambler beside, for the key toward it.
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    FakeTcpDevice beside;
    beside.setGreeting(kHeader);
    beside.start();
    serve({{"One", 0x11, true}, {"Two", 0x12, false}}, {});
    set("Scr2", "IP Address", beside.address());
    {
        ScriptedDialogs boxes;
        read();
        ASSERT_EQ(boxes.texts(), QStringList{"Finish"});
    }
    MuxPrograms& mux = frm->parts.mux();
    const QStringList input = shape(mux.TreeView8), output = shape(mux.RzCheckTree1);
    ASSERT_TRUE(input.contains("3:0011:One*") && input.contains("3:0012:Two")) << input.join('|').toStdString();
    ASSERT_EQ(page().ChannelRateText, "38.5\\38.5\\");

    second->store(true);
    dev.rules().setFault(testsupport::FaultSwitch{ReplyFault::Garbled, frames::ScramblerCaSettingsRequest(2), 1500, 1});
    dev.clearReceived();
    beside.clearReceived();
    {
        // A key toward Scr2 while the read waits.
        ScriptedDialogs boxes;
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Scr2", selectionmoves::Move::Letter, "Scr",
            {}, [this] { read(); });
        EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
        EXPECT_TRUE(beside.received().isEmpty());
    }
    EXPECT_TRUE(dev.received().contains(frames::ScramblerProgramRecordRequest(0, 2, 0x03)));
    expectValues({
        {"Scr", "O_Pro_Name", "One,Two,\\\\"},
        {"Scr", "ena_out", "1,0,\\\\"},
        {"Scr", "o_i_td", "0,"},
        {"Scr", "o_i_pg", "0,"},
    });
    EXPECT_EQ(shape(mux.TreeView8), input);
    EXPECT_EQ(shape(mux.RzCheckTree1), output);
    EXPECT_EQ(page().ChannelRateText, "38.5\\38.5\\");

    // "Send" on the second program the tree shows: Two goes to the output.
    plat::TTreeNode* two = hubdesktest::pathNode(mux.TreeView8, {"CH1", "PMT", "0012:Two"});
    ASSERT_NE(two, nullptr);
    mux.TreeView8->SetSelected(two);
    mux.Sendjrj->trigger();
    EXPECT_EQ(two->Text(), "0012:Two*");
    expectValues({
        {"Scr", "ena_out", "1,1,\\\\"},
        {"Scr", "o_i_td", "0,0,"},
        {"Scr", "o_i_pg", "0,1,"},
        {"Scr", "o_mux_info", "11" + QString(138, '0')},
    });
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// A NIT that comes whole but cannot be taken (its network loop past the
// section, a cable descriptor whose frequency is no packed decimal) is a
// reply gone wrong: "Read" and "Read last times info" end with "Error!"
// alone, the settings file as the read before left it.
TEST_F(ScramblerMuxReadTest, ANitThatCannotBeTakenFailsTheReadWithoutABoxOfItsOwn) {
    // Which NIT comes broken: none, or the one of this selector.
    auto brokenAt = std::make_shared<std::atomic<int>>(0);
    const auto nitBlock = [](const QByteArray& networkDescriptors, const QByteArray& loop, int networkLength) {
        QByteArray s = hexBytes("40 F0 00 00 A1 C9 00 00");
        s += char(0xF0 | (networkLength >> 8));
        s += char(networkLength & 0xFF);
        s += networkDescriptors;
        s += char(0xF0 | (loop.size() >> 8));
        s += char(loop.size() & 0xFF);
        s += loop;
        s[2] = char(s.size() - 3 + 4);
        const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
        for (int i = 3; i >= 0; --i)
            s += char(crc >> (8 * i));
        return s + QByteArray(1024 - s.size(), char(0xFF));
    };
    const QByteArray overrun = nitBlock(hexBytes("40 01 41"), QByteArray(), 0x40);
    const QByteArray cable =
        nitBlock(hexBytes("40 01 41"), hexBytes("00 01 00 A1 F0 0D 44 0B 0A 11 12 50 FF F2 03 00 68 75 0F"), 3);
    auto broken = std::make_shared<QByteArray>();
    for (const int selector : {0x10, 0x11, int(frames::kOutputNitSelector)}) {
        const QByteArray request = frames::ScramblerNitRequest(uint8_t(selector), 0);
        dev.addRule(FakeRule::computed(request, [request, selector, brokenAt, broken](const QByteArray&) {
            const QByteArray data = brokenAt->load() == selector ? *broken : QByteArray(1024, char(0xFF));
            return std::optional<testsupport::ComputedReply>(
                testsupport::ComputedReply{request.size(), {{kHeader + request + data, 0}}});
        }));
    }
    serve({{"One", 0x11, true}}, {{"Two", 0x21, false}});
    {
        ScriptedDialogs boxes;
        read();
        ASSERT_EQ(boxes.texts(), QStringList{"Finish"});
    }
    MuxPrograms& mux = frm->parts.mux();
    const struct {
        const char* what;
        QAction* action;
        int selector;
        QByteArray block;
    } cases[] = {
        {"Read, CH2's NIT", mux.Readjrj, 0x11, overrun},
        {"Read, output NIT", mux.Readjrj, frames::kOutputNitSelector, overrun},
        {"Read, output NIT", mux.Readjrj, frames::kOutputNitSelector, cable},
        {"Read last times info, output NIT", mux.Readlasttimeinfo1, frames::kOutputNitSelector, cable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.block.left(24).toHex(' ').constData());
        const QByteArray settings = readBytes(settingsPath());
        *broken = c.block;
        brokenAt->store(c.selector);
        dev.clearReceived();
        ScriptedDialogs boxes;
        c.action->trigger();
        brokenAt->store(0);
        EXPECT_TRUE(dev.received().contains(frames::ScramblerNitRequest(uint8_t(c.selector), 0)));
        EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
        EXPECT_EQ(readBytes(settingsPath()), settings);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(mux.ProgressBar12->value(), 0);
    }
}

TEST_F(ScramblerMuxReadTest, MoreThanSeventyProgramsReadsSeventyAndSaysSo) {
    QList<Program> programs;
    for (int p = 0; p < 70; ++p)
        programs << Program{"P" + QByteArray::number(p), p + 1, p == 69};
    serve(programs, {{"Q", 0x99, true}}, 71);
    ScriptedDialogs boxes;
    read();
    EXPECT_EQ(boxes.last().text, "Finish");
    EXPECT_FALSE(dev.received().contains(frames::ScramblerProgramRecordRequest(0, 70, 0x03)));
    const QString flags = value("Scr", "o_mux_info");
    ASSERT_EQ(flags.size(), 140);
    EXPECT_EQ(flags.mid(69, 2), "11"); // CH1's 70th, CH2's first
    EXPECT_EQ(value("Scr", "o_i_pg"), "69,0,");
    bool said = false;
    for (int i = 0; i < frm->alarms.ListView1->Items.Count(); ++i)
        for (int c = 0; c < frm->alarms.ListView1->columnCount(); ++c)
            said = said || frm->alarms.ListView1->Items.Item(i)->text(c).contains("71 programs");
    EXPECT_TRUE(said);
}

TEST_F(ScramblerMuxReadTest, ReadDuringAnotherExchangeReturnsAtOnce) {
    serve({{"One", 1, true}}, {});
    open();
    clickNode("Scr");
    const QByteArray before = readBytes(settingsPath());
    const int sentBefore = int(dev.received().size());
    {
        const BusyHold running(frm->link.DeviceBusy);
        ASSERT_TRUE(running.held());
        ScriptedDialogs boxes;
        // Served inside the running exchange's wait: it must not wait for it.
        QTimer::singleShot(0, frm.get(), [this] { frm->parts.mux().Readjrj->trigger(); });
        frm->link.WaitMs(200);
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_EQ(int(dev.received().size()), sentBefore);
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxReadTest, SearchOnAChannelNodeSearchesThatChannelAndNoReadsNothingMore) {
    dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(1), kHeader + QByteArray(9, '\0') + "hasprog"));
    serve({}, {});
    selected();
    plat::TTreeView* tree = frm->parts.mux().TreeView8;
    plat::TTreeNode* ch2 = nullptr;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 1 && n->Text() == "CH2")
            ch2 = n;
    ASSERT_NE(ch2, nullptr);
    tree->SetSelected(ch2);
    const int sentBefore = int(dev.received().size());
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::No);
    frm->parts.mux().Searchjrj->trigger();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Read the program or not(Y/N)?");
    const QByteArray sent = dev.received().mid(sentBefore);
    EXPECT_EQ(sent, frames::ScramblerInputSearchRequest(1));
    EXPECT_EQ(ch2->ImageIndex(), 6);
    EXPECT_EQ(frm->state.ScramblerProgramMask, 4);
    // A program node does nothing.
    plat::TTreeNode* pmt = ch2->getFirstChild();
    ASSERT_NE(pmt, nullptr);
    tree->SetSelected(pmt);
    frm->parts.mux().Searchjrj->trigger();
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxReadTest, SearchButtonShowsTheRatesAndSearchesBothChannels) {
    for (int channel : {0, 1})
        dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(channel),
                                    kHeader + QByteArray(9, '\0') + (channel == 0 ? "hasprog" : "noprog!")));
    serve({}, {});
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        selected();
        frm->text.LanguageFlag = language;
        frm->parts.mux().PageControl7->setCurrentIndex(0);
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        QTest::mouseClick(page().btn1, Qt::LeftButton);
        EXPECT_EQ(frm->parts.mux().PageControl7->currentIndex(), 1);
        EXPECT_EQ(page().scs_rate->text(), "  Rate  CH1: 38.5 Mbps  CH2: 38.5 Mbps");
        EXPECT_EQ(page().ChannelRateText, "38.5\\38.5\\");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, language ? QStringLiteral("是否要读取节目(Y/N)?")
                                              : QStringLiteral("Read the program or not(Y/N)?"));
        EXPECT_EQ(frm->state.ScramblerProgramMask, 8);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        frm.reset();
    }
}

TEST_F(ScramblerMuxReadTest, ReadButtonShowsTheRatesAndReadsFromTheRoot) {
    serve({{"One", 0x11, true}}, {});
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        selected();
        frm->text.LanguageFlag = language;
        plat::TTreeView* tree = frm->parts.mux().TreeView8;
        tree->SetSelected(tree->Items.GetFirstNode()->Item(1)->Item(1)); // CH2's "PMT": a read would skip
        ScriptedDialogs boxes;
        QTest::mouseClick(page().btn2, Qt::LeftButton);
        EXPECT_EQ(frm->parts.mux().PageControl7->currentIndex(), 1);
        EXPECT_EQ(page().scs_rate->text(), "  Rate  CH1: 38.5 Mbps  CH2: 38.5 Mbps");
        EXPECT_EQ(tree->Selected(), tree->Items.GetFirstNode());
        EXPECT_EQ(boxes.texts(), QStringList{language ? QStringLiteral("完成！") : QStringLiteral("Finish")});
        EXPECT_EQ(value("Scr", "O_Pro_Name"), "One,\\\\");
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        frm.reset();
    }
}

TEST_F(ScramblerMuxReadTest, ReadLastTimesInfoAsksForTheStoredSettingsAndResetsNothing) {
    channelSelector = 0x0E;
    programSelector = 0x0F;
    serve({{"Old", 0x31, true}}, {});
    selected();
    set("Scr", "pass_pid", "01000200,\\\\");
    ScriptedDialogs boxes;
    frm->parts.mux().Readlasttimeinfo1->trigger();
    const QByteArray sent = dev.received();
    for (int c : {0, 1})
        EXPECT_TRUE(sent.contains(frames::ScramblerChannelInfoRequest(c, 0x0E))) << c;
    EXPECT_TRUE(sent.contains(frames::ScramblerProgramRecordRequest(0, 0, 0x0F)));
    EXPECT_FALSE(sent.contains(frames::ScramblerChannelInfoRequest(0, 0x02)));
    EXPECT_FALSE(sent.contains(frames::ScramblerProgramRecordRequest(0, 0, 0x03)));
    expectValues({
        {"Scr", "O_Pro_Name", "Old,\\\\"},
        {"Scr", "o_i_td", "0,"},
        {"Scr", "pass_pid", "01000200,\\\\"},
    });
    EXPECT_EQ(boxes.count(), 0u); // no completion message
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(frm->parts.mux().ProgressBar12->value(), 0);
}

TEST_F(ScramblerMuxReadTest, TheWindowAnswersWhileReadWaitsForTheDevice) {
    // The first program's record comes late.
    dev.addRule(FakeRule::exact(frames::ScramblerProgramRecordRequest(0, 0, 0x03),
                                std::vector<testsupport::ReplyPiece>{
                                    {kHeader + frames::ScramblerProgramRecordRequest(0, 0, 0x03) +
                                         record({"Late", 1, false}),
                                     600}}));
    serve({{"Late", 1, false}, {"Next", 2, false}}, {});
    selected();
    frm->link.IdTCPClient.setReadTimeout(2000);
    // A timer of the window, counting its turns while the late record is
    // awaited (asked for, the next one not yet).
    int turnsWhileWaiting = 0;
    QTimer timer(frm.get());
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QByteArray sent = dev.received();
        if (frm->link.DeviceBusy.load() == 1 && sent.contains(frames::ScramblerProgramRecordRequest(0, 0, 0x03)) &&
            !sent.contains(frames::ScramblerProgramRecordRequest(0, 1, 0x03)))
            ++turnsWhileWaiting;
    });
    timer.start();
    ScriptedDialogs boxes;
    frm->parts.mux().Readjrj->trigger();
    timer.stop();
    EXPECT_GE(turnsWhileWaiting, 2);
    EXPECT_EQ(boxes.last().text, "Finish");
    EXPECT_EQ(value("Scr", "O_Pro_Name"), "Late,Next,\\\\");
}

TEST_F(ScramblerMuxReadTest, TreesShowWhatWasReadAndSendTakesTheBoxesTheUserLeft) {
    caIds[0] = {0x0B00, 0x0C00};
    sfFlag[0] = 1; // 0B00 into the output
    sfFlag[1] = 0;
    associations[0][0] = "0101.1.0B00.1A05.,0201.1.0B00.1A06.,";
    const QByteArray ack = kHeader + QByteArray(8, '\0') + "hasrece";
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), ack)); // every set
    const QByteArray rate = frames::ScramblerRateRequest();
    dev.addRule(FakeRule::exact(rate, kHeader + rate + hexBytes("00 00 00 00 00 00 0F 0A")));
    serve({{"News", 0, true,
            recordOf({{"O_Pro_Name", "News"}, {"N_Pro_Name", "News"}, {"O_Pro_No", "0101"}, {"N_Pro_No", "0101"},
                      {"O_pmt_pid", "0100"}, {"N_pmt_pid", "0100"}, {"O_pcr_pid", "0101"}, {"N_pcr_pid", "0101"},
                      {"O_video_pid", "0101"}, {"N_video_pid", "0101"}, {"video_pid_stat", "3"},
                      {"O_audio_pid", "0102.0103."}, {"N_audio_pid", "0102.0103."}, {"audio_pid_stat", "13"},
                      {"CA_Sys_ID", "0B00."}, {"O_ECM_PID", "0110."}, {"N_ECM_PID", "0110."}},
                     true)},
           {"Sport", 0, true,
            recordOf({{"O_Pro_Name", "Sport"}, {"O_Pro_No", "0201"}, {"N_Pro_No", "0201"}, {"N_pmt_pid", "0200"},
                      {"O_pcr_pid", "0201"}, {"N_pcr_pid", "0201"}, {"O_video_pid", "0201"}, {"N_video_pid", "0201"},
                      {"video_pid_stat", "3"}, {"O_audio_pid", "0202."}, {"N_audio_pid", "0202."},
                      {"audio_pid_stat", "3"}},
                     true)}},
          {{"Film", 0, true,
            recordOf({{"O_Pro_Name", "Film"}, {"O_Pro_No", "0301"}, {"N_Pro_No", "0301"}, {"N_pmt_pid", "0300"},
                      {"O_video_pid", "0301"}, {"N_video_pid", "0301"}, {"video_pid_stat", "1"},
                      {"O_audio_pid", "0302."}, {"N_audio_pid", "0302."}, {"audio_pid_stat", "1"}},
                     true)}});
    ScriptedDialogs boxes;
    read();
    ASSERT_EQ(boxes.texts(), QStringList{"Finish"});

    MuxPrograms& mux = frm->parts.mux();
    auto shape = [](const plat::TTreeNode* branch) {
        QStringList out;
        for (int i = 0; i < branch->Count(); ++i) {
            const plat::TTreeNode* n = branch->Item(i);
            out << n->Text() + "|" + QString::number(n->StateIndex());
            for (int j = 0; j < n->Count(); ++j) {
                out << "  " + n->Item(j)->Text() + "|" + QString::number(n->Item(j)->StateIndex());
                for (int k = 0; k < n->Item(j)->Count(); ++k)
                    out << "    " + n->Item(j)->Item(k)->Text() + "|" +
                               QString::number(n->Item(j)->Item(k)->StateIndex());
            }
        }
        return out;
    };
    plat::TTreeNode* ch1 = mux.TreeView8->Items.GetFirstNode()->Item(0);
    EXPECT_EQ(shape(ch1), (QStringList{"CAT|-1", "  0B00*|-1", "  0C00|-1", "PMT|-1", "  0101:News*|-1",
                                       "  0201:Sport*|-1", "NIT|-1"}));
    plat::TTreeNode* output = mux.RzCheckTree1->Items.GetFirstNode();
    // 1 unchecked, 2 checked, 3 partly checked, 0 no box.
    EXPECT_EQ(shape(output), (QStringList{
                                 "CAT|1",
                                 "  1-1-0B00|0",
                                 "PMT|1",
                                 "  1-0101:News|3",
                                 "    Video_PID:0101|2",
                                 "    Audio_PID|3",
                                 "    CA_SYS_ID|0",
                                 "    ECM|0",
                                 "  1-0201:Sport|2",
                                 "    Video_PID:0201|2",
                                 "    Audio_PID|2",
                                 "  2-0301:Film|1",
                                 "    Video_PID:0301|1",
                                 "    Audio_PID|1",
                                 "NIT|1",
                             }));

    // The user ticks News's first audio and takes Sport out, with the keys.
    mux.PageControl7->setCurrentIndex(2);
    auto toggle = [&](const QString& text) {
        for (plat::TTreeNode* n : mux.RzCheckTree1->Items)
            if (n->Text() == text) {
                mux.RzCheckTree1->SetSelected(n);
                QTest::keyClick(mux.RzCheckTree1, Qt::Key_Space);
                return;
            }
        ADD_FAILURE() << text.toStdString();
    };
    toggle("0102");
    toggle("1-0201:Sport");
    EXPECT_EQ(output->Item(1)->Item(0)->StateIndex(), plat::csChecked); // News

    dev.clearReceived();
    ASSERT_EQ(frm->link.ConnectTcpDevice("Scr"), 0);
    frm->link.DeviceBusy = 1; // as the Send Setting handler holds it
    EXPECT_EQ(page().SendScramblerSettings(), 0);
    EXPECT_EQ(boxes.texts(), (QStringList{"Finish", "Finish"}));
    expectValues({
        {"Scr", "video_pid_stat", "3,1,\\1,\\"},
        {"Scr", "audio_pid_stat", "15,1,\\1,\\"},
        {"Scr", "ECM_PID_stat", "1,0,\\0,\\"},
    });
    // The association of the program taken out is not sent; each record
    // carries the stream states the boxes gave.
    const QList<QByteArray> requests = dev.requests();
    EXPECT_TRUE(requests.contains(frames::ScramblerCaAssociationsFrame(0, 0, "0101.1.0B00.1A05.,")));
    const QByteArray programSet = hexBytes("01 01 01 02 0A FF 00 FE 00 02");
    struct Sent {
        int channel, program, video;
        uint32_t audio;
    } expected[] = {{0, 0, 3, 15}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (const Sent& e : expected) {
        const QByteArray start = programSet + char(0x10 + e.channel) + char(e.program);
        const auto it = std::find_if(requests.begin(), requests.end(),
                                     [&](const QByteArray& r) { return r.startsWith(start); });
        ASSERT_NE(it, requests.end()) << e.channel << "/" << e.program;
        const QByteArray record = it->mid(start.size());
        EXPECT_EQ(uint8_t(record[95]), e.video) << e.channel << "/" << e.program;
        EXPECT_EQ(uint32_t(uint8_t(record[136])) << 24 | uint32_t(uint8_t(record[137])) << 16 |
                      uint32_t(uint8_t(record[138])) << 8 | uint32_t(uint8_t(record[139])),
                  e.audio);
    }
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// ---- The page's tabs and handlers

// The user switches to tab i with the arrow keys on the tab bar.
void showTab(plat::TPageControl* pages, int i) {
    QTabBar* bar = pages->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    pages->setCurrentIndex(i == 0 ? 1 : i - 1); // from code: no handler
    QTest::keyClick(bar, i == 0 ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_EQ(pages->currentIndex(), i);
}

class ScramblerMuxTabsTest : public ScramblerMuxReadTest {
protected:
    void SetUp() override {
        ScramblerMuxReadTest::SetUp();
        // CA3's lamps: state 5 (ECMG green, EMMG red... as the lamp rule).
        const QByteArray rate = frames::ScramblerRateRequest();
        dev.addRule(FakeRule::exact(rate, kHeader + rate + hexBytes("00 00 05 00 00 00 0F 0A")));
        serve({{"One", 0x11, true}}, {});
        selected();
    }
    int sent(const QByteArray& request) const { return int(dev.received().count(request)); }
    MuxPrograms& mux() const { return frm->parts.mux(); }
};

TEST_F(ScramblerMuxTabsTest, TabsFetchWhatTheyShowOnlyWhileTheLinkIsFree) {
    ScriptedDialogs boxes;
    read();
    const QByteArray rate = frames::ScramblerRateRequest();
    const int rates = sent(rate); // selecting the device read CA1's lamps
    showTab(mux().PageControl7, 2); // "Output"
    EXPECT_EQ(sent(rate), rates + 1);
    EXPECT_EQ(page().scs_out_rate->text(), "  Rate: 38.5 Mbps");
    EXPECT_FALSE(frm->frame.ReadButton->isEnabled());
    EXPECT_TRUE(frm->frame.Nit1->isVisible());
    int programs = 0;
    {
        // Another exchange runs: nothing fetched, the tree as it was.
        const BusyHold running(frm->link.DeviceBusy);
        plat::TTreeNode* pmt = mux().RzCheckTree1->Items.GetFirstNode()->Item(1);
        programs = pmt->Count();
        pmt->Item(0)->Delete();
        // The user's switch served inside the running exchange's wait.
        QTimer::singleShot(0, frm.get(), [this] { showTab(mux().PageControl7, 1); });
        QTimer::singleShot(0, frm.get(), [this] { showTab(mux().PageControl7, 2); });
        frm->link.WaitMs(100);
        EXPECT_EQ(sent(rate), rates + 1);
        EXPECT_EQ(pmt->Count(), programs - 1);
    }
    // Once it has ended, the tab shown then ("Output") fetches, once (the
    // pump only guards against a hang).
    plat::pumpUntil([&] { return sent(rate) > rates + 1; }, 10000);
    frm->link.WaitMs(20);
    EXPECT_EQ(sent(rate), rates + 2);
    EXPECT_EQ(mux().RzCheckTree1->Items.GetFirstNode()->Item(1)->Count(), programs);
    // "input": both rates.
    const int channelReads = sent(frames::ScramblerChannelInfoRequest(1, 0x02));
    showTab(mux().PageControl7, 1);
    EXPECT_EQ(sent(frames::ScramblerChannelInfoRequest(1, 0x02)), channelReads + 1);
    EXPECT_EQ(page().scs_rate->text(), "  Rate  CH1: 38.5 Mbps  CH2: 38.5 Mbps");
    // "PID": its headings in the window's language.
    for (const int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        showTab(mux().PageControl7, 3);
        showTab(mux().PageControl7, 4);
        const plat::TStringGrid* grid = frm->parts.scrConsole().StringGrid2;
        EXPECT_EQ(QStringList({grid->Cells(0, 0), grid->Cells(1, 0), grid->Cells(2, 0)}),
                  language ? QStringList({"         通道", "             旧PID", "             新PID"})
                           : QStringList({"         CH", "            Old_PID", "            New_PID"}));
    }
    showTab(mux().PageControl7, 0);
    EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxTabsTest, ACaTabReadsItsLampsEachTimeAndItsSettingsOnce) {
    const QByteArray rate = frames::ScramblerRateRequest();
    const QByteArray settings = frames::ScramblerCaSettingsRequest(2);
    const int rates = sent(rate);
    showTab(mux().PageControl8, 2); // CA3
    showTab(mux().PageControl8, 1);
    showTab(mux().PageControl8, 2);
    EXPECT_EQ(sent(rate), rates + 3);
    EXPECT_EQ(sent(settings), 1);
    EXPECT_EQ(page().CaTabLoaded[2], 1);
    // State 5: bit 1 clear gives the ECMG lamp colour 1, bit 0 set the EMMG lamp 2.
    EXPECT_EQ(frm->frame.ecm[2]->BrushColor(), PageHost::LampColour(1));
    EXPECT_EQ(frm->frame.emm[2]->BrushColor(), PageHost::LampColour(2));
    EXPECT_EQ(page().CaTabs[2].stat->Text(), "OFF");
}

// A CA settings read the device refuses when the tab is shown gives the
// empty settings, and the tab shows them: "OFF", empty boxes, "TCP", no
// SuperCAS id. In "Read", which stores, the refusal fails the read: "Error!"
// and the tab as it was.
TEST_F(ScramblerMuxReadTest, ARefusedCaSettingsReadEmptiesItsTab) {
    const auto refuse = std::make_shared<std::atomic<bool>>(false);
    const QByteArray ca2 = frames::ScramblerCaSettingsRequest(1);
    const QByteArray values = frames::CaSettingsBlock("1;10.0.0.6;5002;2;0C000002;1;6002;6003;1FF1;9F02;");
    dev.addRule(FakeRule::computed(ca2, [ca2, refuse, values](const QByteArray&) {
        const QByteArray reply = refuse->load() ? hexBytes("01 07 00 00") : kHeader + ca2 + values;
        return std::optional<testsupport::ComputedReply>(testsupport::ComputedReply{ca2.size(), {{reply, 0}}});
    }));
    serve({}, {});
    selected();
    auto tab = [this] {
        const ScramblerMuxPage::CaTab& t = page().CaTabs[1];
        return QStringList{t.stat->Text(),        t.ecmgPort->Text(),    t.channelId->Text(),
                           t.superCasId->Text(),  t.emmMode->Text(),     t.emmgTcpPort->Text(),
                           t.emmgUdpPort->Text(), t.emmPid->Text(),      t.emmDescriptor->Text(),
                           page().CaTabId[1]};
    };
    const QStringList filled{"ON", "5002", "2", "0C000002", "UDP+TCP", "6002", "6003", "1FF1", "9F02", "0C00"};
    const QStringList emptied{"OFF", "", "", "", "TCP", "", "", "", "", ""};
    ScriptedDialogs boxes;
    for (const bool whenShown : {false, true}) {
        SCOPED_TRACE(whenShown ? "tab shown" : "Read");
        refuse->store(false);
        boxes.clear();
        read();
        ASSERT_EQ(boxes.texts(), QStringList{"Finish"});
        ASSERT_EQ(tab(), filled);
        refuse->store(true);
        const qsizetype reads = dev.received().count(ca2);
        boxes.clear();
        if (whenShown) {
            ASSERT_EQ(page().CaTabLoaded[1], 0);
            showTab(frm->parts.mux().PageControl8, 1);
        } else {
            read();
        }
        EXPECT_EQ(dev.received().count(ca2), reads + 1);
        EXPECT_EQ(boxes.texts(), whenShown ? QStringList{} : QStringList{"Error!"});
        EXPECT_EQ(tab(), whenShown ? emptied : filled);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

// A device silent for the rates: the CA tab's lamps and the "input" tab's
// rates are left as they were or empty, without a message; the "input" tab
// still selects the output tree's first node, and "Search" still searches.
// A tab change that cannot connect, or finds the link held, selects nothing.
TEST_F(ScramblerMuxReadTest, ASilentDeviceGivesEmptyRatesWithoutAMessage) {
    const auto silent = std::make_shared<std::atomic<bool>>(false);
    const QByteArray rate = frames::ScramblerRateRequest();
    dev.addRule(FakeRule::computed(rate, [rate, silent](const QByteArray&) {
        std::vector<testsupport::ReplyPiece> replies;
        if (!silent->load())
            replies.push_back({kHeader + rate + hexBytes("00 00 05 00 00 00 0F 0A"), 0});
        return std::optional<testsupport::ComputedReply>(testsupport::ComputedReply{rate.size(), replies});
    }));
    for (int channel : {0, 1})
        dev.addRule(FakeRule::exact(frames::ScramblerInputSearchRequest(channel),
                                    kHeader + QByteArray(9, '\0') + (channel == 0 ? "hasprog" : "noprog!")));
    // No answer to the channel blocks: the input rates go unanswered.
    serveSelection(dev);
    dev.start();
    set("Scr", "IP Address", dev.address());
    selected();
    MuxPrograms& mux = frm->parts.mux();
    silent->store(true);
    ScriptedDialogs boxes;
    const int rates = int(dev.received().count(rate));
    showTab(mux.PageControl8, 2); // CA3: its lamps first
    EXPECT_EQ(dev.received().count(rate), rates + 1);
    EXPECT_FALSE(dev.received().contains(frames::ScramblerCaSettingsRequest(2))); // the reads ended there
    EXPECT_EQ(boxes.texts(), QStringList());

    plat::TCheckTree* output = mux.RzCheckTree1;
    plat::TTreeNode* first = output->Items.GetFirstNode();
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->Count(), 0);
    plat::TTreeNode* other = first->Item(0);
    const auto inputTab = [&] {
        showTab(mux.PageControl7, 0);
        output->SetSelected(other);
        showTab(mux.PageControl7, 1);
    };
    showTab(mux.PageControl7, 0);
    output->SetSelected(other);
    {
        // Another exchange holds the link: the user's switch, served inside
        // its wait, reads and selects nothing.
        const BusyHold running(frm->link.DeviceBusy);
        QTimer::singleShot(0, frm.get(), [&] { showTab(mux.PageControl7, 1); });
        frm->link.WaitMs(100);
        EXPECT_EQ(output->Selected(), other);
    }
    // Its turn comes once that exchange has ended (the pump only guards
    // against a hang).
    plat::pumpUntil([&] { return output->Selected() == first; }, 10000);
    EXPECT_EQ(output->Selected(), first);
    const int channelReads = int(dev.received().count(frames::ScramblerChannelInfoRequest(0, 0x02)));
    page().scs_rate->setText("before");
    set("Scr", "IP Address", "");
    inputTab();
    EXPECT_EQ(output->Selected(), other);
    EXPECT_EQ(page().scs_rate->text(), "before");
    set("Scr", "IP Address", dev.address());
    inputTab();
    EXPECT_EQ(dev.received().count(frames::ScramblerChannelInfoRequest(0, 0x02)), channelReads + 1);
    EXPECT_EQ(output->Selected(), first);
    EXPECT_EQ(page().scs_rate->text(), "  Rate  CH1:  Mbps  CH2:  Mbps");
    EXPECT_EQ(page().ChannelRateText, "\\\\");
    EXPECT_EQ(boxes.texts(), QStringList());

    // "Search" on the "Parameter" tab: the empty rates, then both searches.
    showTab(mux.PageControl7, 0);
    page().ChannelRateText = "38.5\\38.5\\";
    dev.clearReceived();
    boxes.answer(plat::MsgResult::No);
    QTest::mouseClick(page().btn1, Qt::LeftButton);
    EXPECT_EQ(mux.PageControl7->currentIndex(), 1);
    EXPECT_EQ(page().ChannelRateText, "\\\\");
    EXPECT_TRUE(dev.received().contains(frames::ScramblerInputSearchRequest(0)));
    EXPECT_TRUE(dev.received().contains(frames::ScramblerInputSearchRequest(1)));
    EXPECT_EQ(boxes.texts(), QStringList{"Read the program or not(Y/N)?"});
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxTabsTest, EmmPidEditsMoveTheirPidInTheOutputList) {
    set("Scr", "o_pid", "0100,\\1F20,\\");
    plat::TEdit* edit = page().CaTabs[1].emmPid; // CA29
    edit->SetText("1F20");
    auto typeAndLeave = [&](const QString& text) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    };
    struct Case {
        QString typed;
        QString message;
        QString shown;
        QString opid;
    } cases[] = {
        {"1F21", "", "1F21", "0100,\\1F21,\\"},
        {"0100", "PID repeat!", "1F21", "0100,\\1F21,\\"},
        {"0000", "", "0000", "0100,\\1F21,\\"},
        // No form is asked for: what is typed is listed as typed.
        {"1f22", "", "1f22", "0100,\\1F21,1f22,\\"},
        {"0010", "", "0010", "0100,\\1F21,0010,\\"},
        {"1F21", "PID repeat!", "0010", "0100,\\1F21,0010,\\"},
        // Emptied: the old PID goes.
        {"", "", "", "0100,\\1F21,\\"},
        // A text that would break the list: nothing written.
        {"1,2", "", "1,2", "0100,\\1F21,\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ScriptedDialogs boxes;
        typeAndLeave(c.typed);
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_EQ(value("Scr", "o_pid"), c.opid);
    }
}

TEST_F(ScramblerMuxTabsTest, F8SwitchesTheNitVersionModeBothWays) {
    for (const auto& [question, stored, off] :
         {std::tuple{"disable nit version number autoincrement(Y/N)?", "1", 1},
          std::tuple{"enable nit version number autoincrement(Y/N)?", "0", 0}}) {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::keyClick(mux().TreeView8, Qt::Key_F8);
        EXPECT_EQ(boxes.texts(), QStringList{question});
        EXPECT_EQ(value("System", "nit_ver_auto"), stored);
        EXPECT_EQ(frm->state.NitVersionAutoOff, off);
    }
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::No);
    QTest::keyClick(mux().TreeView8, Qt::Key_F8);
    EXPECT_EQ(value("System", "nit_ver_auto"), "0");
}

TEST_F(ScramblerMuxTabsTest, SectionOnceAndEightyStreams) {
    plat::TTreeNode* nit = mux().RzCheckTree1->Items.GetFirstNode()->Item(2);
    ASSERT_EQ(nit->Text(), "NIT");
    ASSERT_EQ(nit->Count(), 0);
    mux().RzCheckTree1->SetSelected(nit);
    mux().UpdateOutputTreeMenuScrambler();
    ASSERT_TRUE(mux().jrjSection->isVisible());
    mux().jrjSection->trigger();
    mux().jrjSection->trigger();
    ASSERT_EQ(nit->Count(), 1);
    EXPECT_EQ(value("Scr", "net_id").left(5), "0001\\");
    plat::TTreeNode* loop = nit->Item(0)->Item(2);
    ASSERT_EQ(loop->Text(), "transport_stream_loop");
    mux().RzCheckTree1->SetSelected(loop);
    for (int i = 0; i < 81; ++i)
        mux().jrjts->trigger();
    EXPECT_EQ(loop->Count(), 80);
    EXPECT_EQ(loop->Item(0)->Text(), "transport_stream_id:1");
    EXPECT_EQ(loop->Item(79)->Text(), "transport_stream_id:80");
    EXPECT_EQ(loop->Item(0)->Item(0)->Text(), "original_network_id:0001");
    EXPECT_EQ(loop->Item(0)->StateIndex(), plat::csNoBox);
}

TEST_F(ScramblerMuxTabsTest, FieldsTakeOnlyTheirCharacters) {
    page().CAP3->SetText(""); // shown since the device was read
    page().CAP4->SetText("");
    QTest::keyClicks(page().CAP3, "1a2-");
    EXPECT_EQ(page().CAP3->Text(), "12");
    QTest::keyClicks(page().CAP4, "38.5k");
    EXPECT_EQ(page().CAP4->Text(), "385");
    plat::TEdit* tdt = mux().tdttime;
    tdt->SetText("");
    QTest::keyClicks(tdt, "-1.5h");
    EXPECT_EQ(tdt->Text(), "-1.5");
    tdt->SetText("");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(tdt, &out);
    EXPECT_EQ(tdt->Text(), "0");
}

TEST_F(ScramblerMuxTabsTest, ReadSettingReadsCa1FirstAndAllFourAfter) {
    // Selecting the device was its first read: CA1 only.
    EXPECT_EQ(page().CAP1->Text(), "00A1");
    EXPECT_EQ(page().CAP2->Text(), "0002");
    EXPECT_EQ(page().CAP4->Text(), "60000");
    EXPECT_EQ(page().CAP3->Text(), "10");
    EXPECT_TRUE(page().CAP5->isChecked());
    EXPECT_FALSE(page().CAP6->isChecked());
    EXPECT_TRUE(infoPanel().join('|').contains("V 2.00"));
    EXPECT_FALSE(mux().PageControl7->isTabVisible(6));
    EXPECT_EQ(page().CaTabs[0].stat->Text(), "ON");
    EXPECT_EQ(page().CaTabs[1].superCasId->Text(), "");
    EXPECT_FALSE(dev.received().contains(frames::ScramblerCaSettingsRequest(1)));
    auto readSetting = [&] {
        ScriptedDialogs boxes;
        frm->frame.ReadButton->trigger();
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    };
    deviceVersion->store(0x0203); // 230: "TS over IP" read
    page().CaTabLoaded = {1, 1, 1, 1};
    readSetting();
    EXPECT_EQ(page().CaTabs[1].superCasId->Text(), "00000000");
    EXPECT_EQ(page().LastCaEnableMask, 8);
    EXPECT_EQ(page().CaTabLoaded, (std::array<int, 4>{}));
    EXPECT_TRUE(mux().PageControl7->isTabVisible(6));
    const MuxPrograms::NetworkBoxes& boxes = mux().ScramblerNet;
    EXPECT_EQ(boxes.ip->IPString(), "10.1.2.3");
    EXPECT_EQ(boxes.destination->IPString(), "239.1.1.1");
    EXPECT_EQ(boxes.port->Text(), "1234");
    EXPECT_EQ(frm->state.MacAddressText1, "00-1A-2B-3C-4D-5E");
    EXPECT_FALSE(mux().scs8->isChecked()); // flag 1: not scrambled

    // Selected anew after "DisConnect": its first read again, CA1 only.
    const QByteArray ca1 = frames::ScramblerCaSettingsRequest(0), ca2 = frames::ScramblerCaSettingsRequest(1);
    const qsizetype ca1Reads = dev.received().count(ca1), ca2Reads = dev.received().count(ca2);
    frm->frame.SpeedButton1->trigger();
    clickNode("Scr");
    EXPECT_EQ(dev.received().count(ca1), ca1Reads + 1);
    EXPECT_EQ(dev.received().count(ca2), ca2Reads);
}

// The AC table and the PID map, their grids typed into and their buttons.
class ScramblerMuxTablesTest : public ScramblerMuxTabsTest {
protected:
    const QByteArray ack = kHeader + QByteArray(8, '\0') + "hasrece";
    plat::TStringGrid* ac() const { return frm->parts.scrConsole().StringGrid1; }
    plat::TStringGrid* pids() const { return frm->parts.scrConsole().StringGrid2; }
    // The user types into a cell and presses Enter.
    void typeCell(plat::TStringGrid* grid, int col, int row, const QString& text) const {
        // The grid on screen, as the user sees it.
        if (!frm->window.isVisible()) {
            frm->window.resize(1024, 768);
            frm->window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        }
        frm->parts.mux().PageControl7->setCurrentIndex(4); // "PID"
        QCoreApplication::processEvents();
        grid->setFocus();
        grid->setCurrentCell(row, col);
        QTest::keyClick(grid, Qt::Key_F2);
        QCoreApplication::processEvents();
        auto* edit = grid->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        GridUser::settle(); // the editor commits as it closes
    }
    QList<QByteArray> setsSent() const { return sets(dev); }
};

TEST_F(ScramblerMuxTablesTest, AcTableIsEditedAndSetAsTheGridShowsIt) {
    frm->state.AcListText.clear();
    frm->parts.scrConsole().ShowAcTable();
    QTest::mouseClick(page().acadd, Qt::LeftButton);
    QTest::mouseClick(page().acadd, Qt::LeftButton);
    EXPECT_EQ(frm->state.AcListText, "0,,,\\1,,,\\");
    EXPECT_EQ(ac()->Cells(1, 2), "1");
    // Only hex digits reach a cell, kept as typed; "Add" collects the grid.
    typeCell(ac(), 2, 1, "0A0B");
    typeCell(ac(), 3, 1, "9fG12");
    QTest::mouseClick(page().acadd, Qt::LeftButton);
    EXPECT_EQ(frm->state.AcListText, "0,0A0B,9f12,\\1,,,\\2,,,\\");
    typeCell(ac(), 3, 1, "");

    struct Case {
        const char* what;
        std::function<void()> grid;
        QStringList messages;
        QList<QByteArray> sent;
    } cases[] = {
        // The table as it was before the repeat goes out.
        {"a repeated index", [&] { typeCell(ac(), 1, 2, "0"); }, {"AC Index Repeat:0", "Finish"},
         {frames::ScramblerClearAcTableFrame(), frames::ScramblerAcRecordFrame("0,0A0B,9f12,")}},
        {"a numbered row without its index is left out", [&] { typeCell(ac(), 1, 2, ""); }, {"Finish"},
         {frames::ScramblerClearAcTableFrame(), frames::ScramblerAcRecordFrame("0,0A0B,,")}},
        {"the table cleared, then each entry with AC data", [&] { typeCell(ac(), 1, 2, "3"); }, {"Finish"},
         {frames::ScramblerClearAcTableFrame(), frames::ScramblerAcRecordFrame("0,0A0B,,")}},
    };
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), ack));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.grid();
        dev.clearReceived();
        ScriptedDialogs boxes;
        QTest::mouseClick(frm->parts.mux().acset, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), c.messages);
        EXPECT_EQ(setsSent(), c.sent);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    }
    // A record the device refuses says "Error!"; the next still goes out and
    // the end is "Finish".
    typeCell(ac(), 2, 2, "0C");
    dev.rules().clear();
    dev.clearReceived();
    dev.addRule(FakeRule::exact(frames::ScramblerClearAcTableFrame(), ack));
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader + QByteArray(8, '\0') + "hasfail"));
    ScriptedDialogs boxes;
    QTest::mouseClick(frm->parts.mux().acset, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (QStringList{"Error!", "Error!", "Finish"}));
    EXPECT_EQ(setsSent(), (QList<QByteArray>{frames::ScramblerClearAcTableFrame(),
                                              frames::ScramblerAcRecordFrame("0,0A0B,,"),
                                              frames::ScramblerAcRecordFrame("3,0C,,")}));

    // Delete and Clear.
    ac()->setCurrentCell(1, 1);
    QTest::mouseClick(page().acdel, Qt::LeftButton);
    EXPECT_EQ(frm->state.AcListText, "3,0C,,\\2,,,\\");
    QTest::mouseClick(page().acclea, Qt::LeftButton);
    EXPECT_EQ(frm->state.AcListText, "");
    EXPECT_EQ(ac()->Cells(1, 1), "");
}

TEST_F(ScramblerMuxTablesTest, ALinkLostDuringTheAcSetEndsItWithNothingMoreShown) {
    frm->state.AcListText = "0,0A0B,,\\1,0C0D,,\\";
    frm->parts.scrConsole().ShowAcTable();
    dev.addRule(FakeRule::exact(frames::ScramblerClearAcTableFrame(), ack));
    dev.addRule(FakeRule::drop(frames::ScramblerAcRecordFrame("0,0A0B,,").left(12), FakeRule::Match::Prefix));
    frm->link.WaitPercent = 1;
    ScriptedDialogs boxes;
    QTest::mouseClick(frm->parts.mux().acset, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(setsSent().size(), 2);
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    EXPECT_TRUE(frm->parts.mux().acset->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxTablesTest, PidMapIsCheckedBeforeItIsSet) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), ack));
    QTest::mouseClick(page().pidclea, Qt::LeftButton);
    EXPECT_EQ(frm->state.PidMapText, "");
    const QStringList row1{"1", "0100", "0200"}, row2{"2", "0300", "03G0"};
    for (int c = 0; c < 3; ++c) {
        pids()->SetCells(c, 1, row1[c]);
        pids()->SetCells(c, 2, row2[c]);
    }
    frm->state.PidMapText = "before\\";
    ScriptedDialogs boxes;
    QTest::mouseClick(page().pidset, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Please input hex No:xxxx"});
    EXPECT_TRUE(setsSent().isEmpty());
    EXPECT_EQ(frm->state.PidMapText, "before\\");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());

    pids()->SetCells(2, 2, "0310");
    QTest::mouseClick(page().pidset, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, "Finish");
    EXPECT_EQ(setsSent(), (QList<QByteArray>{frames::ScramblerPidMapFrame(0, "01000200,"),
                                              frames::ScramblerPidMapFrame(1, "03000310,")}));
    // Delete moves the rows up.
    pids()->setCurrentCell(1, 0);
    QTest::mouseClick(page().piddel, Qt::LeftButton);
    EXPECT_EQ(pids()->Cells(1, 1), "0300");
    EXPECT_EQ(frm->state.PidMapText, "\\03000310,\\");
}

TEST_F(ScramblerMuxTablesTest, PidMapOfMorePairsThanAChannelTakesSendsTheFirstSixteen) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), ack));
    QTest::mouseClick(page().pidclea, Qt::LeftButton);
    // Seventeen rows of CH1, one of CH2.
    QString ch1;
    for (int r = 1; r <= 17; ++r) {
        const QString old = QStringLiteral("%1").arg(0x100 + r, 4, 16, QLatin1Char('0')).toUpper();
        const QString now = QStringLiteral("%1").arg(0x200 + r, 4, 16, QLatin1Char('0')).toUpper();
        for (int c = 0; c < 3; ++c)
            pids()->SetCells(c, r, QStringList{"1", old, now}[c]);
        if (r <= 16)
            ch1 += old + now + ",";
    }
    for (int c = 0; c < 3; ++c)
        pids()->SetCells(c, 18, QStringList{"2", "0300", "0310"}[c]);
    ScriptedDialogs boxes;
    QTest::mouseClick(page().pidset, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (QStringList{"The device takes 16 PID pairs; left out: CH1 0111->0211", "Finish"}));
    EXPECT_EQ(setsSent(), (QList<QByteArray>{frames::ScramblerPidMapFrame(0, ch1),
                                              frames::ScramblerPidMapFrame(1, "03000310,")}));
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxTablesTest, GetsWaitForARunningExchangeAndGiveUpOnAnUnreachableDevice) {
    const QByteArray indexes = frames::ScramblerAcIndexesRequest(), map = frames::ScramblerPidMapRequest(1);
    const int indexesBefore = sent(indexes), mapsBefore = sent(map);
    {
        const BusyHold running(frm->link.DeviceBusy);
        QTimer::singleShot(0, frm.get(), [this] { QTest::mouseClick(page().acget, Qt::LeftButton); });
        QTimer::singleShot(0, frm.get(), [this] { QTest::mouseClick(page().pidget, Qt::LeftButton); });
        frm->link.WaitMs(100);
        // Nothing goes out while the other exchange runs.
        EXPECT_EQ(sent(indexes), indexesBefore);
        EXPECT_EQ(sent(map), mapsBefore);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Then each runs once, in turn (the pump only guards against a hang).
    plat::pumpUntil([&] { return sent(map) > mapsBefore; }, 10000);
    EXPECT_EQ(sent(indexes), indexesBefore + 1);
    EXPECT_EQ(sent(map), mapsBefore + 1);
    EXPECT_TRUE(page().acget->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // No device at the address.
    FakeTcpDevice absent;
    set("Scr", "IP Address", absent.address());
    ScriptedDialogs boxes;
    QTest::mouseClick(page().acget, Qt::LeftButton);
    EXPECT_TRUE(page().acget->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(ScramblerMuxReadTest, SetsWhoseAckNeverComesSendEveryRecordAndKeepTheLink) {
    // A QAM modulator that the alarm poll visits whenever the link is free.
    FakeTcpDevice qam;
    qam.start();
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tQAM Modulator", "\t\tQam"});
    const QByteArray ack = kHeader + QByteArray(8, '\0') + "hasrece";
    dev.addRule(FakeRule::exact(frames::ScramblerClearAcTableFrame(), ack));
    // Every record and PID map: taken, then never acknowledged.
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
    dev.start();
    set("Scr", "IP Address", dev.address());
    {
        ScriptedDialogs boxes; // this device answers no reads
        selected();
    }
    set("Qam", "IP Address", qam.address());
    frm->link.WaitPercent = 1;
    // Each acknowledgement's wait runs its tries out: a few keep it short.
    frm->link.PollReplyTries = 20;
    // Every click connects again; the greeting always comes, however late
    // a loaded machine lets the device's thread send it.
    frm->link.IdTCPClient.setReadTimeout(30000);
    int ticks = 0;
    const std::function<void()> poll = frm->alarms.Timer1->OnTimer;
    frm->alarms.Timer1->OnTimer = [&] {
        ++ticks;
        poll();
    };
    ScramblerMuxPage& scr = page();
    struct Case {
        const char* what;
        std::function<void()> click;
        QList<QByteArray> sent;
    } cases[] = {
        {"AC Set",
         [&] {
             frm->state.AcListText = "0,0A0B,,\\1,0C0D,,\\";
             frm->parts.scrConsole().ShowAcTable();
             frm->parts.mux().acset->click();
         },
         {frames::ScramblerClearAcTableFrame(), frames::ScramblerAcRecordFrame("0,0A0B,,"),
          frames::ScramblerAcRecordFrame("1,0C0D,,")}},
        {"PID Set",
         [&] {
             plat::TStringGrid* grid = frm->parts.scrConsole().StringGrid2;
             for (int c = 0; c < 3; ++c) {
                 grid->SetCells(c, 1, QStringList{"1", "0100", "0200"}[c]);
                 grid->SetCells(c, 2, QStringList{"2", "0300", "0310"}[c]);
             }
             scr.pidset->click();
         },
         {frames::ScramblerPidMapFrame(0, "01000200,"), frames::ScramblerPidMapFrame(1, "03000310,")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.clearReceived();
        ticks = 0;
        // The poll ticks all through the acknowledgement's wait.
        frm->alarms.Timer1->SetInterval(1);
        frm->alarms.Timer1->SetEnabled(true);
        ScriptedDialogs boxes;
        c.click();
        frm->alarms.Timer1->SetEnabled(false);
        EXPECT_GT(ticks, 0);
        // Each wait gave up with "Error!" and the next record went out; the
        // link stayed with this device all along.
        EXPECT_EQ(sets(dev), c.sent);
        EXPECT_EQ(qam.connectionCount(), 0);
        EXPECT_EQ(boxes.texts(), QStringList(2, "Error!") << "Finish"); // two records each
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

// The page's gets whose replies reach the output PID list or the tables'
// grids, each reply whole or gone wrong: a broken reply stores nothing, the
// PID grid and the output PID list keep their text, and "Set" sends the map
// the grid showed before.
TEST_F(ScramblerMuxTablesTest, BrokenRepliesToTheGetsKeepThePidMapAndTheOutputPids) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), ack));
    struct Get {
        const char* what;
        QByteArray request;
        std::function<void()> run;
        QStringList brokenBoxes; // what a broken reply shows
    };
    const std::vector<Get> gets{
        {"PID map of CH2", frames::ScramblerPidMapRequest(1),
         [this] { QTest::mouseClick(page().pidget, Qt::LeftButton); }, {"Error!"}},
        {"AC indexes", frames::ScramblerAcIndexesRequest(),
         [this] { QTest::mouseClick(page().acget, Qt::LeftButton); }, {"Error!"}},
        // Its head garbled among the rows: the record is read only after the data head.
        {"AC record 9", frames::ScramblerAcRecordRequest(9),
         [this] { QTest::mouseClick(page().acget, Qt::LeftButton); }, {"Error!"}},
        {"CA3 settings", frames::ScramblerCaSettingsRequest(2),
         [this] {
             page().CaTabLoaded[2] = 0;
             showTab(mux().PageControl8, 0);
             showTab(mux().PageControl8, 2);
         },
         {}},
        {"associations of CH1 CA1", frames::ScramblerCaAssociationsRequest(0, 0), [this] { read(); }, {"Error!"}},
    };
    std::vector<ReplyFault> faults{ReplyFault::None};
    for (const ReplyFault f : testsupport::replyFaults())
        faults.push_back(f);
    const QStringList oldRows{"1", "0100", "0200", "2", "0300", "0310"};
    const QString oldPids = "0100,0200,\\0300,0310,1FF0,\\";
    const QString oldAc = "5,0A0B,,\\";
    // A scrambler beside, for the key toward it.
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    selected();
    FakeTcpDevice beside;
    beside.setGreeting(kHeader);
    beside.start();
    set("Scr2", "IP Address", beside.address());
    const auto getRow = [&](const Get& get, ReplyFault fault) {
            SCOPED_TRACE(testing::Message() << get.what << " " << (fault == ReplyFault::None ? "whole" : testsupport::replyFaultName(fault)));
            // A late rest comes once the get is over: the page's wait ends first.
            const bool late = fault == ReplyFault::CutRestLate;
            dev.rules().setFault(
                testsupport::FaultSwitch{fault, get.request, late ? testsupport::kHeldUntilReleased : 1500, 1});
            QTest::mouseClick(page().pidclea, Qt::LeftButton);
            for (int c = 0; c < 3; ++c) {
                pids()->SetCells(c, 1, oldRows[c]);
                pids()->SetCells(c, 2, oldRows[3 + c]);
            }
            frm->state.PidMapText = "01000200,\\03000310,\\";
            frm->state.AcListText = oldAc;
            frm->parts.scrConsole().ShowAcTable();
            set("Scr", "o_pid", oldPids);
            dev.clearReceived();
            {
                ScriptedDialogs boxes;
                get.run();
                EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
                if (fault == ReplyFault::None) {
                    EXPECT_FALSE(boxes.texts().contains("Error!")) << boxes.texts().join('|').toStdString();
                    EXPECT_TRUE(dev.received().contains(get.request));
                    return;
                }
                EXPECT_EQ(dev.rules().spoiledCount(), 1);
                EXPECT_EQ(boxes.texts(), get.brokenBoxes);
            }
            // The head is read on the link's read time-out, the data by the
            // reply reader: only data that never come whole leave its row.
            const bool dataCut = fault == ReplyFault::Cut || fault == ReplyFault::CutRestLate ||
                                 fault == ReplyFault::ClosedMidReply;
            EXPECT_EQ(alarmTexts(), dataCut ? QStringList{"Read error!"} : QStringList());
            frm->alarms.ListView1->Items.Clear();
            if (fault == ReplyFault::CutRestLate) {
                // The rest comes in after the get gave up; the "Set" below
                // must not take it for its acknowledgement.
                const std::size_t before = frm->link.IdTCPClient.pullArrived();
                dev.releaseHeld();
                EXPECT_TRUE(plat::pumpUntil([&] { return frm->link.IdTCPClient.pullArrived() > before; }, 5000));
            }
            EXPECT_EQ(value("Scr", "o_pid"), oldPids);
            EXPECT_EQ(frm->state.AcListText, oldAc);
            EXPECT_EQ(ac()->Cells(2, 1), "0A0B");
            QStringList rows;
            for (int r = 1; r <= 3; ++r)
                for (int c = 0; c < 3; ++c)
                    rows << pids()->Cells(c, r);
            EXPECT_EQ(rows, oldRows + QStringList({"", "", ""}));
            dev.rules().setFault(ReplyFault::None);
            dev.clearReceived();
            ScriptedDialogs boxes;
            QTest::mouseClick(page().pidset, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{"Finish"});
            EXPECT_EQ(setsSent(), (QList<QByteArray>{frames::ScramblerPidMapFrame(0, "01000200,"),
                                                      frames::ScramblerPidMapFrame(1, "03000310,")}));
    };
    int rowIndex = 0;
    for (const Get& get : gets) {
        for (const ReplyFault fault : faults)
            getRow(get, fault);
        // The key column: the reply cut, and a key toward Scr2 while the
        // get waits for its rest.
        SCOPED_TRACE(std::string(get.what) + ", a key toward Scr2");
        beside.clearReceived();
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Scr2",
            rowIndex++ % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter, selected,
            [this] { return dev.rules().spoiledCount() > 0; }, [&] { getRow(get, ReplyFault::Cut); });
        EXPECT_TRUE(beside.received().isEmpty());
    }
}

// A device that stops answering: each get, set and search of the page ends
// on the link's read time-out (1 s) with its handler's own word, not after
// the reply reader's tries, and leaves no alarm row of a read: "Send
// Setting" its own "send error!" row. Only a failed "Read Setting" forgets
// the shown device.
TEST_F(ScramblerMuxTablesTest, ExchangesOfASilentDeviceEndOnTheLinksReadTimeOut) {
    const struct {
        const char* what;
        std::function<void()> run;
        QStringList boxes, rows;
        bool forgetsDevice = false;
    } steps[] = {
        {"Read Setting", [this] { frm->frame.ReadButton->trigger(); }, {"Error!"}, {}, true},
        {"PID Get", [this] { QTest::mouseClick(page().pidget, Qt::LeftButton); }, {"Error!"}, {}},
        {"AC Get", [this] { QTest::mouseClick(page().acget, Qt::LeftButton); }, {"Error!"}, {}},
        {"CA3 tab",
         [this] {
             page().CaTabLoaded[2] = 0;
             showTab(mux().PageControl8, 2);
         },
         {},
         {}},
        {"input tab", [this] { showTab(mux().PageControl7, 1); }, {}, {}},
        {"output tab", [this] { showTab(mux().PageControl7, 2); }, {}, {}},
        {"PID Set", [this] { QTest::mouseClick(page().pidset, Qt::LeftButton); }, {}, {}},
        {"AC Set", [this] { QTest::mouseClick(mux().acset, Qt::LeftButton); }, {}, {}},
        {"Search of CH1",
         [this] {
             plat::TTreeView* tree = mux().TreeView8;
             for (plat::TTreeNode* n : tree->Items)
                 if (n->Level() == 1 && n->Text() == "CH1")
                     tree->SetSelected(n);
             mux().Searchjrj->trigger();
         },
         {},
         {}},
        // The version a whole read would have left.
        {"Send Setting",
         [this] {
             frm->tree.HardwareVersionText = "200";
             frm->frame.SendButton->trigger();
         },
         {},
         {"send error!"}},
    };
    frm->link.IdTCPClient.setReadTimeout(1000);
    dev.rules().setFault(ReplyFault::NoReply);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        frm->alarms.ListView1->Items.Clear();
        const QString shown = frm->tree.ShownDeviceName;
        ScriptedDialogs boxes;
        testsupport::ManualClock clock;
        {
            const testsupport::ClockTurns turns(clock, 50);
            step.run();
        }
        EXPECT_GE(clock.ms(), 1000);
        EXPECT_LT(clock.ms(), 3000) << "one read time-out, not the reply reader's 400 tries";
        EXPECT_EQ(boxes.texts(), step.boxes);
        EXPECT_EQ(alarmTexts(), step.rows);
        EXPECT_EQ(frm->tree.ShownDeviceName, step.forgetsDevice ? QString() : shown);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(ScramblerMuxTablesTest, ProgramAcListOpensTheDialogOnlyForATickedProgram) {
    ScriptedDialogs boxes;
    read(); // "One" on CH1, in the output
    frm->state.CaAssociationText[0] = "0011.3.0B00.1A05.,\\\\";
    showTab(frm->parts.mux().PageControl7, 5);
    plat::TListView* list = frm->parts.scrConsole().ListView11;
    ASSERT_EQ(list->Items.Count(), 1);
    EXPECT_EQ(list->Items.Item(0)->SubItems.Strings(0), "3");
    EXPECT_EQ(list->Items.Item(0)->SubItems.Strings(1), "1A05");
    // Its streams all output: ticked.
    list->SetItemIndex(0);
    frm->parts.scrConsole().ListView11DblClick();
    ASSERT_NE(frm->frame.equipmentDialogs().Form16.data(), nullptr);
    EXPECT_TRUE(frm->frame.equipmentDialogs().Form16->isVisible());
    frm->frame.equipmentDialogs().Form16->close();
    // Unticked in the output tree.
    plat::TTreeNode* program = frm->parts.mux().RzCheckTree1->Items.GetFirstNode()->Item(1)->Item(0);
    frm->parts.mux().RzCheckTree1->SetSelected(program);
    QTest::keyClick(frm->parts.mux().RzCheckTree1, Qt::Key_Space);
    const auto before = boxes.count();
    // Closing the dialog rebuilt the list: the double click selects the row again.
    list->SetItemIndex(0);
    frm->parts.scrConsole().ListView11DblClick();
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_EQ(boxes.last().text, "please select scrambled program!");
}

// The user double-clicks a scrambled program's row of the "Program AC" list:
// the dialog opens on it with the main window disabled, so a click on another
// scrambler in the tree goes nowhere, and "OK" stores the program's CA values
// for the scrambler it was opened on.
TEST_F(ScramblerMuxReadTest, ProgramAcRowDoubleClickedOpensTheDialogOnItsScramblerOnly) {
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    openShown();
    serve({{"One", 0x11, true}}, {});
    FakeTcpDevice other;
    other.setGreeting(kHeader);
    serveSelection(other);
    other.start();
    set("Scr2", "IP Address", other.address());
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    clickNode("Scr");
    frm->link.IdTCPClient.setReadTimeout(300);
    read(); // "One" on CH1, ticked in the output
    page().CaSwitches[0]->SetItemIndex(0); // CA1 "ON"
    frm->state.CaAssociationText[0] = "\\\\";

    // The program, selected in the output tree.
    plat::TCheckTree* out = frm->parts.mux().RzCheckTree1;
    showTab(frm->parts.mux().PageControl7, 2);
    plat::TTreeNode* program = out->Items.GetFirstNode()->Item(1)->Item(0);
    ASSERT_NE(program, nullptr);
    for (QTreeWidgetItem* up = program->parent(); up; up = up->parent())
        up->setExpanded(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(out->isVisible());
    out->scrollToItem(program);
    const QRect at = out->visualItemRect(program);
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(out->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_EQ(out->Selected(), program);
    ASSERT_EQ(frm->parts.nitStore().IsProgramNotSelectedScrambler(0, 0), 0);

    showTab(frm->parts.mux().PageControl7, 5);
    plat::TListView* list = frm->parts.scrConsole().ListView11;
    ASSERT_EQ(list->Items.Count(), 1);
    plat::TListItem* row = list->Items.Item(0);
    list->scrollToItem(row);
    const QRect r = list->visualItemRect(row);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    TForm16* d = frm->frame.equipmentDialogs().Form16;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->name->text(), "One");
    EXPECT_EQ(d->ProgramPos, 1);
    EXPECT_EQ(d->ac[0]->Text(), "");
    EXPECT_TRUE(d->ac[0]->isEnabled());
    EXPECT_FALSE(frm->window.isEnabled());

    // A click on the other scrambler does not move the window to it.
    const qsizetype heard = other.received().size();
    clickNode("Scr2");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "Scr");
    EXPECT_EQ(frm->tree.ShownDeviceName, "Scr");
    EXPECT_EQ(other.received().size(), heard);

    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    d->ac[0]->setFocus();
    QTest::keyClicks(d->ac[0], "9");
    d->ecm[0]->setFocus();
    const QString pid = d->ecm[0]->Text();
    EXPECT_FALSE(pid.isEmpty());
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_EQ(frm->tree.ShownDeviceName, "Scr");
    EXPECT_EQ(frm->state.CaAssociationText[0], "0011.9.0B00." + pid + ".,\\\\");
    ASSERT_EQ(list->Items.Count(), 1);
    EXPECT_EQ(list->Items.Item(0)->SubItems.Strings(0), "9");
    EXPECT_EQ(list->Items.Item(0)->SubItems.Strings(1), pid);
    EXPECT_EQ(other.received().size(), heard);

    // The other scrambler, now clicked, starts without them.
    clickNode("Scr2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "Scr2");
    for (const QString& text : frm->state.CaAssociationText)
        EXPECT_FALSE(text.contains("0011.9.")) << text.toStdString();
}

// A read belongs to the scrambler it started for: whichever way the tree's
// selection is moved at its first, a middle or its last wait, toward a
// second scrambler or a modulator, it is put back, their sections stay as
// they were and get no frame, and the read stores what it stores unmoved.
TEST_F(ScramblerMuxReadTest, AReadStaysOnItsScramblerWhereverTheSelectionIsMoved) {
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2", "\tQAM Modulator", "\t\tQam"});
    serve({{"Late", 0x11, true}, {"Next", 0x12, false}}, {{"Four", 0x21, true}});
    FakeTcpDevice scr2, qam;
    for (FakeTcpDevice* d : {&scr2, &qam}) {
        d->setGreeting(kHeader);
        d->start();
    }
    set("Scr2", "IP Address", scr2.address());
    set("Qam", "IP Address", qam.address());
    set("Scr2", "O_Pro_Name", "Mine,\\\\");
    selected();
    ScriptedDialogs boxes;
    int cases = 0;
    const std::vector<std::pair<std::string, QAction*>> reads{{"Read", frm->parts.mux().Readjrj},
                                                              {"Read last times info", frm->parts.mux().Readlasttimeinfo1}};
    for (const auto& read : reads) {
        QAction* action = read.second;
        const selectionmoves::ExchangeRow row = selectionmoves::RowBeside<FakeTcpDevice>(
            read.first, "Scr", {"Scr2", "Qam"}, [action] { action->trigger(); }, {&scr2, &qam});
        cases += selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row);
    }
    EXPECT_GT(cases, 0);
    expectValues({{"Scr2", "O_Pro_Name", "Mine,\\\\"}});
}

// Keys move the selection, not the page: a Read and a Read Setting after
// Down are the shown scrambler's, and the device the keys reached gets
// nothing and keeps its section.
TEST_F(ScramblerMuxReadTest, AReadAfterAKeyMoveIsTheShownScramblersOwn) {
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\t\tScr2"});
    serve({{"Late", 0x11, true}, {"Next", 0x12, false}}, {{"Four", 0x21, true}});
    FakeTcpDevice scr2;
    scr2.setGreeting(kHeader);
    scr2.start();
    set("Scr2", "IP Address", scr2.address());
    set("Scr2", "O_Pro_Name", "Mine,\\\\");
    selected();
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    for (QAction* command : {frm->parts.mux().Readjrj, frm->frame.ReadButton}) {
        SCOPED_TRACE(command->objectName().toStdString());
        select("Scr");
        QTest::keyClick(frm->tree.TreeView1, Qt::Key_Down);
        ASSERT_EQ(frm->tree.SelectedNodeText(), "Scr2");
        const QByteArray kept = selectionmoves::SectionBytes(settingsPath(), "Scr2");
        dev.clearReceived();
        scr2.clearReceived();
        command->trigger();
        EXPECT_FALSE(dev.received().isEmpty());
        EXPECT_TRUE(scr2.received().isEmpty());
        EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), "Scr2"), kept);
        EXPECT_EQ(frm->tree.SelectedNodeText(), "Scr2");
    }
    EXPECT_EQ(value("Scr", "O_Pro_Name").left(10), "Late,Next,");
}

} // namespace scramblermuxread
