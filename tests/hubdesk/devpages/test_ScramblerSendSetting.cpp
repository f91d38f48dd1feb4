// "Send Setting" of the scrambling multiplexer from the tool button against
// a fake device: the frames on the wire in their order, the checks that
// refuse before the first frame, the CA ids of the associations, the alarm
// row of a failed run, and a window that keeps answering meanwhile.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "common/IPEdit.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/NetworkConfigFrames.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/ScramblerMuxFake.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WarningLog.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace scramblersend {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");
// An acknowledgement comes with its header, or never: these tries only
// bound how long a silent step holds the run.
constexpr int kSilentTries = 100;
const QString kNetText = "10.1.2.3;255.255.255.0;10.1.2.1;00-1A-2B-3C-4D-5E;239.1.1.1;1234;01-00-5E-01-01-01;1";

class ScramblerSendSettingTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    const QDateTime clock{QDate(2009, 3, 5), QTime(10, 20)};
    int replyDelayMs = 0;
    // The version bytes the device reports, a then b.
    std::shared_ptr<std::atomic<int>> deviceVersion = std::make_shared<std::atomic<int>>(0x021D);

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        dev.setGreeting(kHeader);
    }
    // What "Read Setting" reads (without the transport stream parameters
    // the version is never read); every set acknowledged, the NIT blocks
    // kept.
    void serve(bool tsParameters = true) {
        serveRules(tsParameters);
        dev.start();
        set("Scr", "IP Address", dev.address());
    }
    void serveRules(bool tsParameters = true) {
        testsupport::ServeScramblerSettings(dev, deviceVersion, replyDelayMs, tsParameters);
    }
    ScramblerMuxPage& page() const { return frm->parts.devPages().scramblerMuxPage(); }
    MuxPrograms& mux() const { return frm->parts.mux(); }
    // The user clicks the device (its first read, CA1), then "Read Setting"
    // (all four CA tabs).
    void selectedAndRead(ScriptedDialogs& boxes) {
        open();
        frm->link.IdTCPClient.setReadTimeout(300);
        clickNode("Scr");
        page().Clock = [this] { return clock; };
        frm->frame.ReadButton->trigger();
        boxes.clear();
        dev.clearReceived();
    }
    void type(QLineEdit* edit, const QString& text) const {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void typeIp(TIPEdit* ip, const QString& text) const {
        const QStringList parts = text.split('.');
        for (int i = 0; i < 4; ++i)
            type(ip->Field(i), parts[i]);
    }
    // "ON" or "OFF" chosen with the keyboard.
    void choose(plat::TComboBox* box, int index) const {
        box->setFocus();
        for (int i = 0; i < box->count(); ++i)
            QTest::keyClick(box, Qt::Key_Up);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }
    void send() const { frm->frame.SendButton->trigger(); }
    QStringList hexOf(const QList<QByteArray>& frames) const {
        QStringList out;
        for (const QByteArray& f : frames)
            out << QString::fromLatin1(f.toHex(' '));
        return out;
    }
    void expectRunEnded() const {
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
};

// The frames a send puts out before the multiplexing configuration, built
// from the texts the page must compose.
QList<QByteArray> framesBeforeConfiguration(bool net, const QDateTime& clock, const QString& hours) {
    QList<QByteArray> out;
    if (net)
        out << frames::ScramblerNetConfigFrame(kNetText);
    out << frames::ScramblerCryptoPeriodFrame("15");
    out << frames::ScramblerTsParametersFrame("00A1;0002;38000;1;1;", clock, hours);
    out << frames::ScramblerCaSettingsFrame(0, "1;10.0.0.5.;5000;1;0C000001;1;6000;6001;1FF0;9F01;");
    out << frames::ScramblerCaSettingsFrame(1, "0;10.0.0.6.;5002;2;0C000002;0;6002;6003;01F1;;");
    return out;
}

TEST_F(ScramblerSendSettingTest, AFullSendPutsEveryFrameOutInOrder) {
    struct Case {
        const char* what;
        int version;
        bool net;
        int language;
        const char* finish;
    } cases[] = {
        {"version 2.30", 0x021E, true, 0, "Finish"},
        {"version 2.29", 0x021D, false, 0, "Finish"},
        {"version 2.30 in Chinese", 0x021E, true, 1, "完成！"},
    };
    serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deviceVersion->store(c.version);
        ScriptedDialogs boxes;
        selectedAndRead(boxes);
        frm->text.LanguageFlag = c.language;
        // The "Parameter" tab and CA1's id typed; CA2 is "OFF" with an
        // ECMG address: it still goes out. CA3 and CA4 stay at 0.0.0.0.
        type(page().CAP3, "15");
        type(page().CAP4, "38000");
        QTest::keyClick(page().CAP6, Qt::Key_Space); // "Insert TOT" on
        type(mux().tdttime, "8");
        type(page().CaTabs[0].superCasId, "0C000001");
        type(page().CaTabs[1].emmPid, "1F1");
        frm->state.CaAssociationText[0] = "0001.3.0B00.1A05.,\\0002.4.0B00.1A06.,\\";
        boxes.answer(plat::MsgResult::Yes); // "No program continue(Y/N)?"
        send();
        const QList<QByteArray> expected = framesBeforeConfiguration(c.net, clock, "8");
        const QList<QByteArray> got = sets(dev);
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(hexOf(got.mid(0, expected.size())), hexOf(expected));
        // Then the configuration: associations of both channels and four
        // CAs, the NIT, 0010, both channels' EMM and the multiplexer.
        EXPECT_EQ(got.size(), expected.size() + 8 + 1 + 1 + 2 + 1);
        EXPECT_EQ(got.last(), frames::ScramblerSetMuxFrame());
        EXPECT_EQ(boxes.texts().count(QString::fromUtf8(c.finish)), 1);
        EXPECT_EQ(boxes.texts().last(), QString::fromUtf8(c.finish));
        EXPECT_EQ(value("System", "tdttime"), "8");
        expectRunEnded();
        frm.reset();
    }
}

TEST_F(ScramblerSendSettingTest, FramesCarryTheTypedValuesByteForByte) {
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    type(page().CAP3, "15");
    type(page().CAP4, "38000");
    type(mux().tdttime, "8");
    type(page().CaTabs[0].superCasId, "0C000001");
    boxes.answer(plat::MsgResult::No);
    send();
    const QList<QByteArray> got = sets(dev);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].toHex(' '), "01 01 00 06 0a ff 00 02 00 08 00 0f 00 00 00 00 00 00 00 00 00");
    // 10:20 on 5 March 2009 plus eight hours.
    EXPECT_EQ(got[1].toHex(' '), "01 01 00 06 0a ff 00 02 00 06 00 a1 00 02 00 00 94 70 01 00 "
                                 "30 33 30 35 31 38 32 30 32 30 30 39");
    EXPECT_EQ(got[2].toHex(' '), "01 01 00 06 0a ff 00 02 00 07 00 01 0a 00 00 05 13 88 00 01 0c 00 00 01 01 17 70 "
                                 "17 71 1f f0 02 9f 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(got[3].mid(0, 12).toHex(' '), "01 01 00 06 0a ff 00 02 00 07 01 00");
    EXPECT_EQ(boxes.texts(), QStringList{"No program continue(Y/N)?"});
    expectRunEnded();
}

TEST_F(ScramblerSendSettingTest, ASendBeforeAnyVersionWasReadEndsInOneSendErrorRow) {
    serve(false); // the version is never read
    ScriptedDialogs boxes;
    open();
    frm->link.IdTCPClient.setReadTimeout(300);
    clickNode("Scr");
    ASSERT_TRUE(frm->tree.HardwareVersionText.isEmpty());
    page().Clock = [this] { return clock; };
    boxes.clear();
    dev.clearReceived();
    type(page().CAP3, "15");
    type(page().CAP4, "38000");
    type(mux().tdttime, "8");
    set("System", "tdttime", "5");
    const int rows = frm->alarms.ListView1->Items.Count(); // the failed read's
    send();
    // An empty version is no number: nothing is sent, nothing checked.
    EXPECT_TRUE(sets(dev).isEmpty());
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), rows + 1);
    EXPECT_EQ(alarmRow(rows).mid(0, 3), (QStringList{"Scr", dev.address(), "send error!"}));
    EXPECT_EQ(value("System", "tdttime"), "5");
    expectRunEnded();
}

TEST_F(ScramblerSendSettingTest, TheNetworkSettingsGoFirstThenChecksRefuseBeforeTheOtherFrames) {
    deviceVersion->store(0x021E);
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    enum Outcome { Sent, Refused, SendError };
    struct Case {
        const char* what;
        std::function<void()> typed;
        Outcome outcome;
        const char* english; // the refusal
        const char* chinese;
        const char* storedHours;
        int frames; // the frames sent in all (Sent: 5, or 6 with CA3)
        const char* sentTime = "030518202009"; // the TS parameters' date (Sent)
    } cases[] = {
        {"CA2 OFF with EMM PID 0000", [&] { type(page().CaTabs[1].emmPid, "0000"); }, Sent, nullptr, nullptr, "8", 5},
        {"CA2 ON with EMM PID 2000",
         [&] {
             choose(page().CaTabs[1].stat, 0);
             type(page().CaTabs[1].emmPid, "2000");
         },
         Refused, "EMM PID scope(from 0x0020 to 0x1FFE)", "EMM PID 取值范围：0x0020至0x1FFE！", "5", 1},
        {"bit rate 0", [&] { type(page().CAP4, "0"); }, Refused, "Output Bit Rate scope(from 1 to 100000)",
         "输出码率取值范围：1至100000！", "5", 1},
        {"bit rate 100001", [&] { type(page().CAP4, "100001"); }, Refused, "Output Bit Rate scope(from 1 to 100000)",
         "输出码率取值范围：1至100000！", "5", 1},
        {"bit rate 100000", [&] { type(page().CAP4, "100000"); }, Sent, nullptr, nullptr, "8", 5},
        {"empty time difference", [&] { type(mux().tdttime, ""); }, Sent, nullptr, nullptr, "0", 5, "030510202009"},
        // Any difference whose date keeps a four-digit year goes out.
        {"time difference of 25 hours", [&] { type(mux().tdttime, "25"); }, Sent, nullptr, nullptr, "25", 5,
         "030611202009"},
        {"time difference of -30 hours", [&] { type(mux().tdttime, "-30"); }, Sent, nullptr, nullptr, "-30", 5,
         "030404202009"},
        {"CA3 ON at 0.0.0.0 with EMM PID 0000",
         [&] {
             choose(page().CaTabs[2].stat, 0);
             type(page().CaTabs[2].emmPid, "0000");
         },
         Refused, "EMM PID scope(from 0x0020 to 0x1FFE)", "EMM PID 取值范围：0x0020至0x1FFE！", "5", 1},
        {"CA3 ON at 0.0.0.0 with EMM PID 0100",
         [&] {
             choose(page().CaTabs[2].stat, 0);
             type(page().CaTabs[2].emmPid, "0100");
         },
         Sent, nullptr, nullptr, "8", 5},
        {"CA3 given an ECMG address goes out",
         [&] {
             typeIp(page().CaTabs[2].ecmgIp, "10.0.0.7");
             type(page().CaTabs[2].superCasId, "0D000003");
         },
         Sent, nullptr, nullptr, "8", 6},
        // Sent as it stands: the frame carries 00 00 0B 00.
        {"SuperCASID of 4 digits", [&] { type(page().CaTabs[0].superCasId, "0B00"); }, Sent, nullptr, nullptr, "8", 5},
        {"EMMG UDP port 65535", [&] { type(page().CaTabs[0].emmgUdpPort, "65535"); }, Sent, nullptr, nullptr, "8", 5},
        // What a frame cannot carry is refused before the first of them.
        {"ECMG port above 65535", [&] { type(page().CaTabs[0].ecmgPort, "65536"); }, Refused,
         "Invalid value for ECMG port: \"65536\". Nothing from the crypto period on was sent.",
         "ECMG port 的值无效：\"65536\"，密钥周期及其后的设置均未发送。", "5", 1},
        // Pasted past the key filter: a year past 9999 cannot be sent.
        {"time difference past the year 9999", [&] { mux().tdttime->SetText("1e9"); }, Refused,
         "Invalid value for Time difference: \"1e9\". Nothing from the crypto period on was sent.",
         "Time difference 的值无效：\"1e9\"，密钥周期及其后的设置均未发送。",
         "5", 1},
        // A text that is no number ends the run where its frame is built.
        {"crypto period empty", [&] { type(page().CAP3, ""); }, SendError, nullptr, nullptr, "8", 1},
        {"SuperCASID not hex", [&] { type(page().CaTabs[1].superCasId, "0G000002"); }, SendError, nullptr, nullptr,
         "8", 4},
        {"channel id empty", [&] { type(page().CaTabs[1].channelId, ""); }, SendError, nullptr, nullptr, "8", 4},
        {"time difference no number", [&] { mux().tdttime->SetText("x"); }, SendError, nullptr, nullptr, "x", 2},
    };
    for (int language : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language ? " (Chinese)" : ""));
            // "Read Setting" puts the device's values back first.
            frm->text.LanguageFlag = 0;
            frm->frame.ReadButton->trigger();
            frm->text.LanguageFlag = language;
            type(page().CAP3, "15");
            type(page().CAP4, "38000");
            type(mux().tdttime, "8");
            set("System", "tdttime", "5");
            c.typed();
            boxes.clear();
            dev.clearReceived();
            frm->alarms.ListView1->Items.Clear();
            if (c.outcome == Sent)
                boxes.answer(plat::MsgResult::No);
            send();
            const QList<QByteArray> got = sets(dev);
            ASSERT_EQ(got.size(), c.frames);
            EXPECT_EQ(got[0], frames::ScramblerNetConfigFrame(kNetText));
            switch (c.outcome) {
            case Sent:
                EXPECT_EQ(boxes.texts().size(), 1);
                // Net settings, crypto period, TS parameters, CA1, CA2 (and CA3).
                EXPECT_EQ(got[2].mid(10, 4), hexBytes("00 A1 00 02"));
                EXPECT_EQ(got[2].right(12), c.sentTime);
                EXPECT_EQ(got.last().mid(10, 1).toHex(), c.frames == 6 ? "02" : "01");
                EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
                break;
            case Refused:
                EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(language ? c.chinese : c.english)});
                EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
                break;
            case SendError:
                EXPECT_EQ(boxes.count(), 0u);
                ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
                EXPECT_EQ(alarmRow(0).value(2), language ? "发送错误!" : "send error!");
                break;
            }
            EXPECT_EQ(value("System", "tdttime"), c.storedHours);
            expectRunEnded();
        }
    }
}

TEST_F(ScramblerSendSettingTest, TheCaIdFollowsItsTabIntoTheAssociations) {
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    ASSERT_EQ(page().CaTabId[0], "0B00");
    const QString before = "0001.3.0B00.1A05.,0003.3.0A00.1A07.,\\0002.4.0b00.1A06.,\\";
    struct Case {
        const char* typed;
        QString after;
        const char* kept;
    } cases[] = {
        {"0C000001", "0001.3.0C00.1A05.,0003.3.0A00.1A07.,\\0002.4.0C00.1A06.,\\", "0C00"},
        // The same value written otherwise is no change.
        {"0b000001", before, "0b00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        page().CaTabId[0] = "0B00";
        frm->state.CaAssociationText[0] = before;
        frm->state.CaAssociationText[1] = "0002.4.0B00.1B06.,\\\\";
        type(page().CaTabs[0].superCasId, c.typed);
        boxes.answer(plat::MsgResult::No);
        send();
        EXPECT_EQ(frm->state.CaAssociationText[0], c.after);
        EXPECT_EQ(frm->state.CaAssociationText[1], "0002.4.0B00.1B06.,\\\\");
        EXPECT_EQ(page().CaTabId[0], c.kept);
    }
}

TEST_F(ScramblerSendSettingTest, ReplaceCaEntryIdRewritesOnlyThatIdOfThatCa) {
    serve();
    open();
    ScramblerConsole& console = frm->parts.scrConsole();
    struct Case {
        int ca;
        QString before;
        const char* oldId;
        const char* newId;
        QString after;
    } cases[] = {
        {1, "0001.3.0B00.1A05.,0003.3.0A00.1A07.,\\0002.4.B00.1A06.,\\", "0B00", "0C00",
         "0001.3.0C00.1A05.,0003.3.0A00.1A07.,\\0002.4.0C00.1A06.,\\"},
        {2, "0001.3.0B00.1B05.,\\\\", "0B00", "0c00", "0001.3.0c00.1B05.,\\\\"},
        {1, "0001.3.0A00.1A05.,\\0002.4.0A01.1A06.,\\", "0B00", "0C00", "0001.3.0A00.1A05.,\\0002.4.0A01.1A06.,\\"},
        // No "\": both channel parts come out.
        {3, "", "0B00", "0C00", "\\\\"},
        // An old id that is no hex number matches no entry.
        {4, "0001.3.zz.1D05.,\\\\", "zz", "0C00", "0001.3.zz.1D05.,\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        for (QString& text : frm->state.CaAssociationText)
            text = "0009.1.0B00.1F00.,\\\\";
        frm->state.CaAssociationText[std::size_t(c.ca - 1)] = c.before;
        console.ReplaceCaEntryId(c.ca, c.oldId, c.newId);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(frm->state.CaAssociationText[std::size_t(n - 1)], n == c.ca ? c.after : "0009.1.0B00.1F00.,\\\\");
    }
}

TEST_F(ScramblerSendSettingTest, ACommandWithoutItsAcknowledgementIsNamedAndTheRunGoesOn) {
    struct Case {
        const char* what;
        int language;
        const char* silent; // the set that gets its header, never "hasrece"
        bool beforeQuestion; // sent before "No program continue(Y/N)?"
        const char* finish;
        const char* logged; // the step the log line names
    } cases[] = {
        {"crypto period", 0, "01 01 00 06 0a ff 00 02 00 08", true, "Finish", "crypto period"},
        {"CA2's settings", 1, "01 01 00 06 0a ff 00 02 00 07 01", true, "完成！", "CA2"},
        {"channel 1's association of CA2", 0, "01 01 00 08 0a ff 00 04 00 0a 10 01", false, "Finish",
         "AC CH1 CA2"},
    };
    serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.addRule(FakeRule::prefix(hexBytes(c.silent), kHeader));
        serveRules();
        ScriptedDialogs boxes;
        selectedAndRead(boxes);
        frm->link.WaitPercent = 1;
        frm->link.PollReplyTries = kSilentTries;
        frm->text.LanguageFlag = c.language;
        type(page().CAP3, "15");
        const QString question = c.language ? QStringLiteral("无节目，是否发送(Y/N)?") : QStringLiteral("No program continue(Y/N)?");
        QStringList texts{question, "Error!"};
        if (c.beforeQuestion)
            texts.swapItemsAt(0, 1);
        for (const QString& text : texts)
            boxes.answer(text == question ? plat::MsgResult::Yes : plat::MsgResult::OK);
        const testsupport::WarningLog log;
        send();
        // The silent command's "Error!", then the end's own text alone; the
        // log names the command.
        EXPECT_EQ(boxes.texts(), texts + QStringList{QString::fromUtf8(c.finish)});
        const QStringList lines = log.containing("not acknowledged by");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains("Scr")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QString::fromLatin1(c.logged))) << lines[0].toStdString();
        // Every frame went out: crypto period, TS parameters, two CAs, then
        // the associations, the NIT, 0010, both channels' EMM and the
        // multiplexer.
        const QList<QByteArray> got = sets(dev);
        EXPECT_EQ(got.size(), 4 + 8 + 1 + 1 + 2 + 1);
        EXPECT_EQ(got.value(0).left(10), hexBytes("01 01 00 06 0a ff 00 02 00 08"));
        EXPECT_EQ(got.last(), frames::ScramblerSetMuxFrame());
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        expectRunEnded();
        frm.reset();
        dev.clearReceived();
    }
}

TEST_F(ScramblerSendSettingTest, AProgramWithoutAcIsSaidAloneAfterAnUnansweredStep) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 06 0a ff 00 02 00 08"), kHeader)); // crypto period: no "hasrece"
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    frm->link.WaitPercent = 1;
    frm->link.PollReplyTries = kSilentTries;
    type(page().CAP3, "15");
    // One program in the output; CA1 is on and covers none.
    set("Scr", "o_mux_info", "1" + QString(139, '0'));
    set("Scr", "o_i_td", "0,");
    set("Scr", "o_i_pg", "0,");
    set("Scr", "O_Pro_No", "0101,\\\\");
    set("Scr", "N_Pro_No", "0201,\\\\");
    set("Scr", "N_Pro_Name", "News,\\\\");
    mux().BuildPmtCatTreeScrambler();
    frm->state.CaAssociationText[0].clear();
    const testsupport::WarningLog log;
    send();
    EXPECT_EQ(boxes.texts(), (QStringList{"Error!", "scrambled program:\"News\"not associated with AC!"}));
    EXPECT_EQ(log.containing("not acknowledged by").size(), 1);
    expectRunEnded();
}

TEST_F(ScramblerSendSettingTest, ALinkLostDuringTheRunEndsInASendErrorRow) {
    dev.addRule(FakeRule::drop(hexBytes("01 01 00 06 0a ff 00 02 00 06"), FakeRule::Match::Prefix));
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        frm->text.LanguageFlag = language;
        frm->alarms.ListView1->Items.Clear();
        mux().ProgressBar12->setValue(mux().ProgressBar12->maximum());
        mux().ProgressBar13->setValue(mux().ProgressBar13->maximum());
        send();
        EXPECT_EQ(boxes.count(), 0u);
        // The reply head read on the link raises without a row of its own:
        // the run's row is the one.
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
        const QStringList row = alarmRow(0);
        EXPECT_EQ(row.mid(0, 3), (QStringList{"Scr", dev.address(), language ? "发送错误!" : "send error!"}));
        EXPECT_FALSE(row.value(3).isEmpty());
        EXPECT_EQ(mux().ProgressBar12->value(), 0);
        EXPECT_EQ(mux().ProgressBar13->value(), 0);
        expectRunEnded();
    }
}

TEST_F(ScramblerSendSettingTest, AnUnreachableDeviceLeavesTheLinkFreeForTheNextSend) {
    FakeTcpDevice refusing; // never started
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
    set("Scr", "IP Address", refusing.address());
    open();
    clickNode("Scr");
    ScriptedDialogs boxes;
    frm->alarms.ListView1->Items.Clear();
    for (int run = 1; run <= 2; ++run) {
        send();
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), run);
        EXPECT_EQ(alarmRow(run - 1).value(2), "Equipment Connecting failed!");
        expectRunEnded();
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ScramblerSendSettingTest, SendDuringReadSettingWaitsForTheReadToFinish) {
    replyDelayMs = 60;
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    page().CAP3->SetText("");
    page().CaTabs[1].superCasId->SetText("");
    // "Send Setting" clicked while the read waits for a reply: the click is
    // served inside the read's wait.
    bool posted = false, clicked = false;
    frm->link.OnWaitMs = [&](int) {
        if (!posted && frm->link.DeviceBusy.load() == 1) {
            posted = true;
            QTimer::singleShot(0, frm.get(), [&] {
                clicked = true;
                send();
            });
        }
    };
    frm->frame.ReadButton->trigger();
    frm->link.OnWaitMs = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(sets(dev).isEmpty());
    EXPECT_EQ(page().CAP3->Text(), "10");
    EXPECT_EQ(page().CaTabs[1].superCasId->Text(), "0C000002");
    EXPECT_EQ(boxes.count(), 0u);
    // The send waits with the wait cursor, then goes out with what the read
    // put on the page (the pump only guards against a hang).
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    plat::pumpUntil([&] { return !sets(dev).isEmpty() && frm->link.DeviceBusy.load() == 0; }, 20000);
    EXPECT_FALSE(sets(dev).isEmpty());
    expectRunEnded();
}

TEST_F(ScramblerSendSettingTest, TheWindowAnswersWhileTheDeviceHoldsEachReply) {
    replyDelayMs = 150;
    deviceVersion->store(0x021E);
    serve();
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    frm->link.WaitPercent = 100;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    boxes.answer(plat::MsgResult::No);
    tick.start();
    send();
    tick.stop();
    EXPECT_EQ(sets(dev).size(), 5);
    // A blocking wait would let the timer fire about once a held reply.
    EXPECT_GE(ticks, 3 * 5);
}


// A rate past the edit's six digits and the operator's range, flags other
// than 0 and 1, a crypto period past the edit's four digits: untouched they
// go back as the device sent them, refused by nothing; a typed rate meets
// the range check.
TEST_F(ScramblerSendSettingTest, TheDevicesOwnParametersGoBackAsSentUnlessTyped) {
    const QByteArray ts = frames::ScramblerTsParametersRequest();
    dev.addRule(FakeRule::exact(ts, kHeader + ts + hexBytes("00 A1 00 02 00 98 96 80 02 FF 02 1D")));
    const QByteArray period = frames::ScramblerCryptoPeriodRequest();
    dev.addRule(FakeRule::exact(period, kHeader + period + hexBytes("C3 50") + QByteArray(9, '\0')));
    serve(false);
    ScriptedDialogs boxes;
    selectedAndRead(boxes);
    EXPECT_EQ(page().CAP4->Text(), "100000"); // 10000000 cut to the edit's six digits
    EXPECT_EQ(page().CAP3->Text(), "5000");
    boxes.answer(plat::MsgResult::No);
    send();
    QList<QByteArray> got = sets(dev);
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got[0].mid(10, 2).toHex(' '), "c3 50");
    EXPECT_EQ(got[1].mid(10, 10).toHex(' '), "00 a1 00 02 00 98 96 80 02 ff");

    type(page().CAP4, "200000");
    dev.clearReceived();
    boxes.clear();
    send();
    EXPECT_EQ(boxes.texts(), QStringList{"Output Bit Rate scope(from 1 to 100000)"});
    got = sets(dev);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const QByteArray& f) {
        return f.startsWith(hexBytes("01 01 00 06 0a ff 00 02 00 06"));
    }));
    expectRunEnded();
}

} // namespace scramblersend
