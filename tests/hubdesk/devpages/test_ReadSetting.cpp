// "Read Setting" from the tool button against fake devices: its guards, the
// common part with the information panel, the encoder, QAM and QPSK reads,
// and how it ends whatever happened.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QTimer>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// Triggers one tool-bar action and compares what it leaves in the pages, the panel, the stored
// settings and the alarm list. Apart from the guard test, each test opens a window on a single
// device with oneDevice(), runs readSetting() and closes with expectEnded(), which demands the
// same end state after success and failure. Replies are built byte by byte and must be in the
// fake's rules before the read. The fake outlives the windows, so tests that loop clear its rules
// and reset the window for each case.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kStatusRequest = hexBytes("01 02 00 04 02 FF 00 00");

// An encoder's status reply: the header, the block head announcing n bytes,
// the block with the given bytes put in.
QByteArray statusReply(int n, std::initializer_list<std::pair<int, const char*>> puts) {
    // Bytes not named in puts stay zero. Each put replaces as many bytes as it brings, so the
    // block keeps its length only while the put ends within n.
    QByteArray block(n, '\0');
    for (const auto& [at, hex] : puts)
        block.replace(at, hexBytes(hex).size(), hexBytes(hex));
    // The length goes high byte first: 335 is 0x014F, sent as 01 4F.
    return kHeader + hexBytes("00 00 00 00 00 00") + char(n >> 8) + char(n & 0xFF) + block;
}

// A QPSK modulator's register reply: five registers, the version bytes and,
// for version 185 on, the 10 MHz direction byte.
QByteArray registerReply(const std::array<uint32_t, 5>& regs, uint8_t v28, uint8_t v29, uint8_t direction) {
    // The version bytes are compared as they travel, 1 and 0x85 for version 1.85; from there on
    // the reply has a 32nd byte.
    const bool extended = v28 > 1 || (v28 == 1 && v29 >= 0x85);
    QByteArray r(extended ? 32 : 31, '\0');
    // Registers start at offset 8, four bytes each, high byte first: 27500 in register 1 is
    // 0x6B6C, which puts 6B at 14 and 6C at 15.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            r[8 + 4 * i + b] = char(regs[std::size_t(i)] >> (24 - 8 * b));
    r[28] = char(v28);
    r[29] = char(v29);
    // For an older version the direction argument is dropped, so a caller may pass 1 and still get
    // 31 bytes.
    if (extended)
        r[31] = char(direction);
    return kHeader + r;
}

class ReadSettingTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    void SetUp() override {
        MainWindowFixture::SetUp();
        dev.setGreeting(kHeader);
        dev.start();
    }
    // One device of the kind under the frequency point, at the fake's address.
    void oneDevice(const char* kind, const char* language = "0") {
        writeTree({"F", QStringLiteral("\t") + QString::fromUtf8(kind), "\t\tD"});
        set("system", "language", language);
        set("D", "IP Address", dev.address());
        open();
        // Keeps a silent device from holding the test up, yet leaves time for input to be served
        // during the wait. The link belongs to the window, so this comes after open().
        frm->link.IdTCPClient.setReadTimeout(200);
        // Long enough that the timer can be seen switched on again without firing in the middle of
        // a check.
        frm->alarms.Timer1->SetInterval(60000);
    }
    // The user picks the node, then "Read Setting" on the tool bar.
    void readSetting(const QString& nodeText) {
        if (!nodeText.isEmpty()) {
            select(nodeText);
            // The type code decides which read is made, so it is mapped from the chosen node
            // before the trigger.
            frm->tree.MapDeviceTypeCode(node(nodeText));
        }
        // Switched off here so that expectEnded() can tell that the read turned it on again.
        frm->alarms.Timer1->SetEnabled(false);
        // A disabled action ignores trigger().
        frm->frame.ReadButton->setEnabled(true);
        frm->frame.ReadButton->trigger();
    }
    // A link left busy would stop the next read at its guard, and a null override cursor means
    // that no wait cursor stays behind.
    void expectEnded() {
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // Rows 0, 2 and 4 are blank, 1 is the kind and 3 the address. The version row is added only
    // when given, so a list of five also checks that no version is shown.
    static QStringList panel(const QString& kind, const QString& ip, const QString& versionRow, bool chinese) {
        QStringList rows{QString(), (chinese ? "  设备类型：" : "  Equipment Type:") + kind, QString(),
                         (chinese ? "  IP地址：" : "  IPAddress:") + ip, QString()};
        if (!versionRow.isEmpty())
            rows << versionRow;
        return rows;
    }
};

// No guard may open a connection, and each must still turn the timer back on. Forcing code 2 gives
// the type node and the empty selection a known kind, so the refusal comes from the selection.
TEST_F(ReadSettingTest, GuardsEndItWithoutTouchingADevice) {
    struct Case {
        const char* what;
        const char* language;
        const char* node;  // selected; "" none
        const char* code;  // forced after selection; "" as the node maps
        bool busy;
        QStringList boxes;
    } cases[] = {
        {"frequency point", "0", "F", "", false, {"please Choose Equipment!"}},
        {"frequency point, Chinese", "1", "F", "", false, {"please Choose Equipment!"}},
        {"type node", "0", "mpeg-2 Encoder", "2", false, {"please Choose Equipment!"}},
        {"no node at all", "0", "", "2", false, {"please Choose Equipment!"}},
        {"frequency point of a scrambling multiplexer", "0", "F", "10", false, {}},
        {"busy link", "0", "D", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeTree({"F", "\tmpeg-2 Encoder", "\t\tD"});
        set("system", "language", c.language);
        set("D", "IP Address", dev.address());
        open();
        frm->tree.TreeView1->SetSelected(nullptr);
        if (*c.node) {
            select(c.node);
            frm->tree.MapDeviceTypeCode(node(c.node));
        }
        if (*c.code)
            frm->tree.DeviceTypeCode = devkind::FromCode(c.code);
        // Stands for an exchange already running, which the read must neither join nor end.
        frm->link.DeviceBusy = c.busy ? 1 : 0;
        frm->alarms.Timer1->SetEnabled(false);
        ScriptedDialogs dialogs;
        // Called directly, so the guards are reached whether or not the tool button is enabled.
        frm->parts.devPages().refurClick();
        EXPECT_EQ(dialogs.texts(), c.boxes);
        if (!c.boxes.isEmpty()) {
            EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::None);
        }
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), c.busy ? 1 : 0); // a running exchange keeps its flag
        EXPECT_EQ(dev.connectionCount(), 0);
        frm.reset();
    }

    // An empty tree: nothing at all.
    writeTree({});
    open();
    frm->alarms.Timer1->SetEnabled(false);
    ScriptedDialogs dialogs;
    // With an empty tree not even the box asking for a choice appears.
    frm->parts.devPages().refurClick();
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());
}

TEST_F(ReadSettingTest, AKindWithoutItsOwnReadGetsOneConnectionAndThePanel) {
    oneDevice("Two Separate Outputs Mux");
    // A version left by another device must be cleared, or the panel would show it as this one's.
    frm->tree.HardwareVersionText = "20"; // from an earlier device
    readSetting("D");
    EXPECT_EQ(dev.connectionCount(), 1);
    EXPECT_EQ(infoPanel(), panel("Two Separate Outputs Mux", dev.address(), "", false));
    EXPECT_EQ(frm->tree.HardwareVersionText, "");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectEnded();
}

// The block's length decides whether there is a version: 335 bytes include offsets 333 and 334 and
// still give none, 336 bytes give 1.25. In these cases each version byte appears in hex without a
// leading zero: 01 25 gives 125, 20 00 gives 200 and 02 00 gives 20.
TEST_F(ReadSettingTest, EncodersTakeTheVersionFromTheirBlockAndStoreTheirFields) {
    struct Case {
        const char* what;
        const char* kind;
        const char* language;
        QByteArray reply;
        QString version;
        QString versionRow;
        // The two kinds show the TS ID in different edits, so each case names the one to look at.
        plat::TEdit* Mpeg2EncoderPage::*tsId;
    } cases[] = {
        {"single encoder, 335 bytes: no version", "mpeg-2 Encoder", "0",
         statusReply(335, {{321, "12 34"}, {333, "01 25"}}), "", "", &Mpeg2EncoderPage::d_TS_ID},
        {"single encoder, 336 bytes", "mpeg-2 Encoder", "0", statusReply(336, {{321, "12 34"}, {333, "01 25"}}),
         "125", "  Hardware Version:V 1.25", &Mpeg2EncoderPage::d_TS_ID},
        {"single encoder, Chinese", "mpeg-2 Encoder", "1", statusReply(336, {{321, "12 34"}, {333, "20 00"}}),
         "200", "  硬件版本:V 2.00", &Mpeg2EncoderPage::d_TS_ID},
        {"four-channel encoder, 334 bytes: field 28", "mpeg-2 Encoder(4 in 1)", "0",
         statusReply(334, {{321, "12 34"}, {331, "02 00"}}), "20", "  Hardware Version:V 2.0",
         &Mpeg2EncoderPage::TS_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.addRule(FakeRule::exact(kStatusRequest, c.reply));
        oneDevice(c.kind, c.language);
        readSetting("D");
        EXPECT_EQ(frm->tree.HardwareVersionText, c.version);
        EXPECT_EQ(infoPanel(), panel(c.kind, dev.address(), c.versionRow, *c.language == '1'));
        EXPECT_EQ((frm->parts.devPages().mpeg2Page().*c.tsId)->Text(), "1234");
        EXPECT_EQ(value("D", "TS_ID"), "1234");
        // The limit is version 125: 125 and 200 switch it on, 20 does not, and an empty text
        // converts to 0.
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().OrgNetIdEnabled, c.version.toInt() >= 125 ? 1 : 0);
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        expectEnded();
        frm.reset();
    }
}

// The version comes from the block the status read has just fetched while
// the stored block still counts: one status request for it, one for the
// fields; after a send the version's field read fetches the block anew.
TEST_F(ReadSettingTest, TheVersionIsTakenFromTheBlockJustRead) {
    for (const char* kind : {"mpeg-2 Encoder", "mpeg-2 Encoder(4 in 1)"}) {
        SCOPED_TRACE(kind);
        dev.rules().clear();
        // The version bytes stand at both 331 and 333, where the four-channel and the single
        // encoder have them, so one reply serves both kinds.
        dev.addRule(FakeRule::exact(kStatusRequest, statusReply(336, {{321, "12 34"}, {331, "01 25"}, {333, "01 25"}})));
        oneDevice(kind);
        const auto statusRequests = [this] { return int(dev.requests().count(kStatusRequest)); };
        readSetting("D");
        EXPECT_EQ(frm->tree.HardwareVersionText, "125");
        // The first read only fetches the block to be stored; its requests are left out of the
        // count.
        dev.clearReceived();
        readSetting("D");
        EXPECT_EQ(statusRequests(), 2);
        EXPECT_EQ(frm->tree.HardwareVersionText, "125");
        EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 1.25");
        // A send leaves the stored block stale.
        frm->parts.devPages().mpeg2Page().ReplyHeaderCache.fill(0);
        dev.clearReceived();
        readSetting("D");
        EXPECT_EQ(statusRequests(), 3);
        EXPECT_EQ(frm->tree.HardwareVersionText, "125");
        expectEnded();
        frm.reset();
    }
}

// The registers show as follows: 1000000 is 1.000000, 25 is 2.5, 3 is 5/6 and 0 is OFF. Direction
// 1 is passed for each version, but the reply for 1.84 does not carry it.
TEST_F(ReadSettingTest, QpskModulatorsFillTheirPageWithTheVersionRow) {
    struct Case {
        const char* what;
        const char* language;
        uint8_t v29;
        bool tenMhz;
        QString versionRow;
    } cases[] = {
        {"version 185", "0", 0x85, true, "  Hardware Version:V 1.85"},
        {"version 185, Chinese", "1", 0x85, true, "  硬件版本：V 1.85"},
        {"version 184", "0", 0x84, false, "  Hardware Version:V 1.84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(),
                                    registerReply({1000000, 27500, 25, 3, 0}, 1, c.v29, 1)));
        oneDevice("QPSK Modulator(250-750M)", c.language);
        // Starts at the other entry, so index 1 afterwards proves that the direction byte was
        // read, and index 0 that the box was left alone.
        frm->parts.devPages().qpskPage().ComboBoxIO->SetItemIndex(0);
        readSetting("D");
        DeviceParameterPages& p = frm->parts.devPages();
        EXPECT_EQ(p.qpskPage().qpsk1->Text(), "1.000000");
        EXPECT_EQ(p.qpskPage().qpsk2->Text(), "27500");
        EXPECT_EQ(p.qpskPage().qpsk3->Text(), "2.5");
        EXPECT_EQ(p.qpskPage().qpsk4->Text(), "5/6");
        EXPECT_EQ(p.qpskPage().qpsk5->Text(), "OFF");
        // isHidden() reports the widget's own state; isVisible() would also be false when just a
        // parent is not shown.
        EXPECT_EQ(!p.qpskPage().ComboBoxIO->isHidden(), c.tenMhz);
        EXPECT_EQ(!p.qpskPage().Label10M->isHidden(), c.tenMhz);
        EXPECT_EQ(p.qpskPage().ComboBoxIO->ItemIndex(), c.tenMhz ? 1 : 0);
        EXPECT_EQ(infoPanel(), panel("QPSK Modulator(250-750M)", dev.address(), c.versionRow, *c.language == '1'));
        expectEnded();
        frm.reset();
    }
}

TEST_F(ReadSettingTest, TheQamModulatorRefillsThePanelWithItsVersion) {
    // Only the version code at 0 and the low byte of the mode at 9 are set. The zero at offset 1
    // lets the page accept the reply.
    QByteArray block(23, '\0');
    block[0] = 1;
    block[9] = 64;
    dev.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + block));
    oneDevice("QAM Modulator", "1");
    readSetting("D");
    EXPECT_EQ(infoPanel(), panel("QAM Modulator", dev.address(), "  硬件版本：V 2.0", true));
    EXPECT_EQ(frm->parts.devPages().qamPage().WQABox->Text(), "64QAM");
    EXPECT_EQ(frm->parts.devPages().qamPage().Label210->text(), "范围(110～862)");
    EXPECT_EQ(dev.connectionCount(), 2); // the page's read connects again
    expectEnded();
}

// Lost replies and unreadable versions must end alike, with one row and no box. The bytes 1A and
// A5 hold hex letters, so the text made from them is not a number.
TEST_F(ReadSettingTest, AFailedReadLeavesOneAlarmRowAndTheWindowServed) {
    struct Case {
        const char* what;
        const char* kind;
        FakeRule rule;
        const char* language;
        const char* row;
        bool silent = false; // the read waits for its time-out
    } cases[] = {
        {"encoder silent after its greeting", "mpeg-2 Encoder", FakeRule::silent(kStatusRequest), "0", "Read error!", true},
        {"encoder silent, Chinese", "mpeg-2 Encoder", FakeRule::silent(kStatusRequest), "1", "读取设备信息错误!", true},
        {"encoder drops the link", "mpeg-2 Encoder(4 in 1)", FakeRule::drop(kStatusRequest), "0", "Read error!"},
        {"encoder version not a number", "mpeg-2 Encoder", FakeRule::exact(kStatusRequest, statusReply(336, {{333, "1A 00"}})),
         "0", "Read error!"},
        {"QPSK version not a number", "QPSK Modulator(450-1000M)",
         FakeRule::exact(frames::ModulatorRegisterReadRequest(), registerReply({}, 1, 0xA5, 0)), "0", "Read error!"},
        {"QPSK silent", "QPSK Modulator(450-1000M)", FakeRule::silent(frames::ModulatorRegisterReadRequest()), "0",
         "Read error!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        dev.addRule(c.rule);
        oneDevice(c.kind, c.language);
        // Input that comes during the read is served while the link is held.
        int servedWhileBusy = -1;
        // Fires after 20 ms, inside the 200 ms wait of a silent read; a value still at -1 means
        // that no events were served. The window is the timer's context, so frm.reset() cancels a
        // shot that a quick case left pending, which would otherwise write to a variable that is
        // gone.
        QTimer::singleShot(20, frm.get(), [&] { servedWhileBusy = frm->link.DeviceBusy.load(); });
        ScriptedDialogs dialogs;
        readSetting("D");
        if (c.silent) {
            EXPECT_EQ(servedWhileBusy, 1);
        }
        EXPECT_EQ(dialogs.count(), 0u);
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
        EXPECT_EQ(alarmRow(0).mid(0, 3), (QStringList{"D", dev.address(), QString::fromUtf8(c.row)}));
        expectEnded();
        EXPECT_TRUE(frm->alarms.Timer1->Running());
        frm.reset();
    }
}

// The failed connection has written its own row, so the read must not add "Read error!" to it; the
// count of one checks that.
TEST_F(ReadSettingTest, AFailedConnectionKeepsItsOwnReport) {
    oneDevice("mpeg-2 Encoder");
    set("D", "IP Address", testsupport::LoopbackAddress::next()); // nothing listens there
    readSetting("D");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0).value(2), "Equipment Connecting failed!");
    EXPECT_EQ(value("D", "Flag"), "1");
    expectEnded();
}

} // namespace
