// The QAM modulator 4 in 1's "Output" tab against a fake modulator: the
// checksummed get and set frames byte for byte, the page filled from the
// replies, "Read Setting" and "Send Setting" of the page, the corrections of
// the output edits and the channel frequency list.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/Qam4Values.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/ModulatorReplies.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QComboBox>
#include <QTimer>

namespace {

using testsupport::ChecksummedReply;
using testsupport::crcOf;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;
using testsupport::withCrc;

// A set acknowledgement is kHeader followed by kDone. kHeader also serves as the greeting, and
// alone it stands for an acknowledgement that never completes.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kDone = hexBytes("01 08 00 00");

using namespace modreplies;

// Lamp colours: an overflow count of 0 and a lock code of 1 are expected green. An overflow of 1
// and lock codes 0 and 2 are expected red.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Joins the main window to a fake modulator. The usual order in a test is answer(), openWith(),
// clickDevice(): the replies must be in place before the click, because the click already reads
// the page. After that a test edits the controls, calls dev.clearReceived() so that only new
// frames count, and calls send().
class Qam4PageTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    // Stores the fake device's address under the tree node "Q4", the same name clickDevice()
    // selects. This has to happen before openWith() brings up the window.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tQAM Modulator(4in1)", "\t\tQ4"});
        dev.setGreeting(kHeader);
        dev.start();
        set("Q4", "IP Address", dev.address());
    }
    // Replaces the whole rule set, so a later call changes what the next read returns while the
    // page stays open. It also drops rules a test added itself, which is why tests add theirs
    // after calling it.
    void answer(const QByteArray& output, const QByteArray& channels) {
        dev.rules().clear();
        dev.addRule(FakeRule::exact(kGetOutput, output));
        dev.addRule(FakeRule::exact(kGetChannels, channels));
        // Set frames are matched by their head only, since the values after it vary. Bytes 2 and 3
        // hold the length of what follows the first four bytes: 0x2A is 42 for the 46-byte output
        // frame, 0x45 is 69 for the 73-byte channel frame.
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 2A 0E"), kHeader + kDone));
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 45 0E"), kHeader + kDone));
    }
    void answer(const Output& o = {}, const Channels& c = {}) { answer(outputReply(o), channelReply(c)); }
    // The language is stored before open() so that the new window starts with it. The read timeout
    // comes after, because it is set on the link of the window that open() creates.
    void openWith(const char* language = "0") {
        set("system", "language", language);
        open();
        frm->link.IdTCPClient.setReadTimeout(200);
    }
    // The user clicks the device in the tree: its page, then "Read Setting".
    void clickDevice() {
        // The read runs to its end inside the click handler, so a caller can check the filled
        // controls right after this helper returns.
        select("Q4");
        frm->tree.TreeView1Click();
    }
    Qam4ModulatorPage& page() { return frm->parts.devPages().qam4Page(); }
    // One text per row, the caption and the first sub item joined by a space, such as "CH1
    // 800.25".
    QStringList channelList() const {
        QStringList out;
        for (int i = 0; i < frm->parts.devPages().qam4Page().ListView23->Items.Count(); ++i) {
            plat::TListItem* item = frm->parts.devPages().qam4Page().ListView23->Items.Item(i);
            out << item->Caption() + " " + item->SubItems.Strings(0);
        }
        return out;
    }
    // Triggering a disabled button would do nothing, and a test that expects no frames would then
    // pass for the wrong reason. A failed assertion leaves only this helper; the calling test goes
    // on.
    void send() {
        ASSERT_TRUE(frm->frame.SendButton->isEnabled());
        frm->frame.SendButton->trigger();
    }
    // Sends real key events, so the edit sees an operator's change, which SetText() alone need not
    // look like. The old text is cleared first because the keys insert at the cursor.
    static void type(plat::TEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
};

// ---- Frames and value texts

TEST(Qam4Values, RequestsAreTheDevicesBytesWithTheirCrc) {
    EXPECT_EQ(qam4::OutputValuesRequest(), kGetOutput);
    EXPECT_EQ(qam4::ChannelValuesRequest(), kGetChannels);
    EXPECT_EQ(kGetOutput.size(), 27);
    EXPECT_EQ(kGetChannels.size(), 65);
    // The CRC over a frame that ends in its own CRC is 0, which checks the trailing four bytes
    // without spelling them out.
    EXPECT_EQ(crcOf(kGetOutput), 0u);
}

TEST(Qam4Values, RepliesReadIntoValueTexts) {
    // mid(4) drops the block's leading four bytes and left(size - 4) the CRC at the end, leaving
    // the items. The next check keeps the CRC on, so the reader must also cope with bytes after
    // the last item.
    const QByteArray output = outputReply({}).block().mid(4);
    EXPECT_EQ(qam4::OutputValuesText(output.left(output.size() - 4)), "800.250;4;6.050;1;10.5;4;2.3;1.0;1.1;");
    // A fraction of 0 is the plain number; thousandths are padded.
    EXPECT_EQ(qam4::OutputValuesText(outputReply({.mhzFraction = 0, .thousandths = 900}).block().mid(4)).left(16),
              "800.0;4;6.900;1;");
    Channels c{};
    // Each channel gives seven fields: on, gain, overflow, lock, two rates and the NIT code. The
    // pairs are joined by a point, so gain 10 and 5 read "10.5" and rate 1 and 2 read "1.2".
    c[1] = {.on = 0, .gain = 10, .gainFraction = 5, .overflow = 3, .lock = 0, .rate1 = 1, .rate1b = 2, .nit = 255};
    const QStringList f = qam4::ChannelValuesText(channelReply(c).block().mid(4)).split(';');
    EXPECT_EQ(f.mid(0, 7), QStringList({"1", "5.0", "0", "1", "30.412", "38.1", "0"}));
    EXPECT_EQ(f.mid(7, 7), QStringList({"0", "10.5", "3", "0", "1.2", "38.1", "255"}));
    // Four channels of seven fields make 28, and the closing semicolon adds one empty piece in the
    // split.
    EXPECT_EQ(f.size(), 29);
    // Data too short for the readers gives nothing.
    EXPECT_EQ(qam4::OutputValuesText(output.left(qam4::OutputDataBytes() - 1)), "");
}

TEST(Qam4Values, SetFramesAndTheValuesTheyRefuse) {
    // The fields are start, constellation, symbol rate, bandwidth, gain and mode. On the wire each
    // is a two-byte number, a two-byte length and the data: 800.125 becomes 03 20 00 7D (800 and
    // 125), 6.9 becomes 00 06 03 84 (6 and 900 thousandths), and gain 10.5 becomes 0A 05.
    const QByteArray out = qam4::OutputValuesFrame("800.125;4;6.9;0;10.5;4;");
    EXPECT_EQ(out.toHex(' '), (withCrc("01 01 00 2A 0E 00 00 00 04 03 20 00 7D 00 01 00 01 04 00 02 00 04 00 06 03 84"
                                       " 00 03 00 01 00 00 04 00 02 0A 05 00 05 00 01 04"))
                                  .toHex(' '));
    EXPECT_EQ(out.size(), 46);
    // A start without a point gets the fraction 0. Offset 9 is the first data byte, after the
    // five-byte head and the first item's number and length.
    EXPECT_EQ(qam4::OutputValuesFrame("800;1;7;1;0;1;").mid(9, 4).toHex(' '), "03 20 00 00");
    // Three fields per channel: on, gain, NIT code. Each channel takes 16 bytes, with the channel
    // number repeated before each of its three items, so the size is 5 + 4 * 16 + 4 CRC bytes =
    // 73. Channel 2 starts at offset 21.
    const QByteArray ch = qam4::ChannelValuesFrame("1;10.5;0;0;0;255;1;5;0;0;0.5;255;");
    EXPECT_EQ(ch.size(), 73);
    EXPECT_EQ(crcOf(ch), 0u);
    EXPECT_EQ(ch.mid(0, 21).toHex(' '), "01 01 00 45 0e 01 00 00 01 01 01 01 00 02 0a 05 01 08 00 01 00");
    EXPECT_EQ(ch.mid(21, 16).toHex(' '), "02 00 00 01 00 02 01 00 02 00 00 02 08 00 01 ff");

    // The output flag picks the builder to try. One bad field must refuse the whole frame with
    // BadValue, so that no partly filled frame comes back.
    struct Case {
        const char* text;
        bool output;
    } bad[] = {
        {";4;6.9;0;10.5;4;", true},         // empty start frequency
        {"80a;4;6.9;0;10.5;4;", true},      // not a number
        {"70000;4;6.9;0;10.5;4;", true},    // beyond 16 bits
        {"800;4;6.9999;0;10.5;4;", true},   // finer than thousandths
        {"800;4;6.9;0;;4;", true},          // no gain
        {"800;256;6.9;0;10.5;4;", true},    // code beyond a byte
        {"800;4;6.9;0;10.5;", true},        // a field short
        {"1;x;0;0;0;255;1;5;0;0;0.5;255;", false},
        {"1;10.5;0;0;0;255;1;5;0;0;0.5;", false},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        if (c.output)
            EXPECT_THROW(qam4::OutputValuesFrame(c.text), frames::BadValue);
        else
            EXPECT_THROW(qam4::ChannelValuesFrame(c.text), frames::BadValue);
    }
}

TEST(Qam4Values, SendCorrectionsInTheirOrder) {
    // The limits apply to the slots in use, not to the start itself. Five slots lie one bandwidth
    // apart and the mode leaves one out. The highest used slot may reach 860: mode 1 uses slot 5,
    // so 860 - 4 * 8 = 828, while mode 5 ends at slot 4, so 860 - 3 * 8 = 836. The lowest used
    // slot must reach 48: mode 1 begins at slot 2, so 48 - 6 = 42 is enough at 6 MHz and 40 at 8
    // MHz.
    struct Case {
        const char* what;
        const char* start;
        int bandwidth;
        int mode;
        const char* expected;
    } starts[] = {
        {"band top, 8 MHz, mode 1", "900", 8, 1, "828"},
        {"band top, 8 MHz, mode 5", "900", 8, 5, "836"},
        {"band top, 6 MHz, no mode", "850.5", 6, 0, "836"},
        {"band top just fits", "828", 8, 1, "828"},
        {"band bottom, 6 MHz, mode 1", "30", 6, 1, "42"},
        {"band bottom, 8 MHz, mode 1", "39.875", 8, 1, "40"},
        {"band bottom, 6 MHz, mode 2", "30", 6, 2, "48"},
        {"mode 1 allows below 48", "42", 6, 1, "42"},
        {"within the band", "474.250", 8, 3, "474.250"},
    };
    for (const Case& c : starts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qam4::FitStartToBand(c.start, c.bandwidth, c.mode), c.expected);
    }
    // The fraction goes down to a step of 0.125, never up: .300 gives .250 and .9999 gives .875.
    // The text form matters too: a fraction below the first step becomes "800.0", a bare point is
    // dropped, and a number without a point stays as it is.
    struct Floor {
        const char* start;
        const char* expected;
    } floors[] = {{"800.300", "800.250"}, {"800.5", "800.500"}, {"800.05", "800.0"}, {"800.", "800"},
                  {"800", "800"},         {"800.125", "800.125"}, {"800.9999", "800.875"}};
    for (const Floor& f : floors)
        EXPECT_EQ(qam4::FloorStartFrequency(f.start), f.expected) << f.start;
    EXPECT_THROW(qam4::FloorStartFrequency("8x0.5"), frames::BadValue);
    // The cap is 5.217 at 6 MHz and 7 at 8 MHz. A rate at or below the cap keeps its text, and one
    // above it is replaced by the cap, so 5.218 already becomes 5.217.
    struct Rate {
        const char* rate;
        bool eightMhz;
        const char* expected;
    } rates[] = {{"6", false, "5.217"}, {"6", true, "6"}, {"7.5", true, "7"}, {"5.217", false, "5.217"},
                 {"5.218", false, "5.217"}, {"7", true, "7"}};
    for (const Rate& r : rates)
        EXPECT_EQ(qam4::CapSymbolRate(r.rate, r.eightMhz), r.expected) << r.rate;
    EXPECT_THROW(qam4::CapSymbolRate("", true), frames::BadValue);
}

TEST(Qam4Values, DeviceCodesOutsideTheListsAreNoItem) {
    // The codes are not list positions: code 1 is item 0 and code 16 is item 4. Codes between the
    // valid ones, beyond them or not numeric give -1, the value for no item.
    EXPECT_EQ(qam4::ConstellationItem("16"), 4);
    EXPECT_EQ(qam4::ConstellationItem("1"), 0);
    for (const char* code : {"0", "3", "32", "x", ""})
        EXPECT_EQ(qam4::ConstellationItem(code), -1) << code;
    // The bandwidth codes run against the list: code 1 is the first item, "6MHz", and code 0 the
    // second, "8MHz".
    EXPECT_EQ(qam4::BandwidthItem("1"), 0);
    EXPECT_EQ(qam4::BandwidthItem("0"), 1);
    EXPECT_EQ(qam4::BandwidthItem("2"), -1);
    // Gains step by 0.5 from 0, so the item is twice the gain: 10.5 is item 21 and 20.0 is item
    // 40. The second argument is the list's length: 20.5 would be item 41 of 41 and falls outside,
    // as 10.5 does in the 21-item channel list. 10.25 lies between two items.
    EXPECT_EQ(qam4::GainItem("10.5", 41), 21);
    EXPECT_EQ(qam4::GainItem("20.0", 41), 40);
    EXPECT_EQ(qam4::GainItem("20.5", 41), -1);
    EXPECT_EQ(qam4::GainItem("10.5", 21), -1);
    EXPECT_EQ(qam4::GainItem("10.25", 41), -1);
    EXPECT_EQ(qam4::GainItems(20).size(), 41);
    EXPECT_EQ(qam4::GainItems(10).value(21 - 1), "10");
}

// ---- Read Setting

TEST_F(Qam4PageTest, ReadSettingFillsTheOutputTabLampsListAndPanel) {
    // Runs the same read in both languages. The lamps and values must not depend on the language;
    // only the panel and the list captions do.
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        const bool chinese = language == std::string("1");
        Channels c{};
        // Channel 2 differs from the defaults in each checked control, so a mix-up of channels
        // would show. Channel 3 has a lock code that is neither 0 nor 1.
        c[1] = {.on = 0, .gain = 9, .gainFraction = 5, .overflow = 1, .lock = 0, .nit = 255};
        c[2] = {.overflow = 0, .lock = 2};
        answer({}, c);
        openWith(language);
        // Both buttons stay off while the device answers.
        bool offDuringRead = false;
        // The hook runs while the link waits for the device, the one moment a test can look at the
        // page in mid-read. The flag latches once both buttons are seen off.
        frm->link.OnWaitMs = [&](int) {
            offDuringRead = offDuringRead || (!frm->frame.SendButton->isEnabled() && !frm->frame.ReadButton->isEnabled());
        };
        clickDevice();
        Qam4ModulatorPage& p = page();
        EXPECT_EQ(p.PageControl17->ActivePageIndex(), 0);
        EXPECT_EQ(p.qam4o1->Text(), "800.250");
        EXPECT_EQ(p.qam4o2->Text(), "64 QAM");
        EXPECT_EQ(p.qam4o3->Text(), "6.050");
        EXPECT_EQ(p.qam4o4->Text(), "6MHz");
        EXPECT_EQ(p.qam4o5->ItemIndex(), 21);
        EXPECT_EQ(p.qam4o5->Text(), "10.5");
        EXPECT_TRUE(p.qam4o6[2]->Checked());
        EXPECT_EQ(frm->tree.HardwareVersionText, "2.3");
        EXPECT_EQ(infoPanel(), (QStringList{"", (chinese ? "  设备类型：" : "  Equipment Type:") + QString("QAM Modulator(4in1)"),
                                            "", (chinese ? "  IP地址：" : "  IPAddress:") + dev.address(), "",
                                            chinese ? "  硬件版本:V 2.3" : "  Hardware Version:V 2.3"}));
        const Qam4OutputChannel& ch1 = p.Qam4Channels[0];
        const Qam4OutputChannel& ch2 = p.Qam4Channels[1];
        const Qam4OutputChannel& ch3 = p.Qam4Channels[2];
        EXPECT_TRUE(ch1.enable->Checked());
        EXPECT_EQ(ch1.gain->Text(), "5");
        EXPECT_EQ(ch1.overflow->BrushColor(), kGreen);
        EXPECT_EQ(ch1.locked->BrushColor(), kGreen);
        EXPECT_EQ(ch1.rate1->Text(), "30.412");
        EXPECT_EQ(ch1.rate2->Text(), "38.1");
        EXPECT_TRUE(ch1.nitEnable->Checked());
        EXPECT_FALSE(ch2.enable->Checked());
        // 9 and 5 make 9.5, which is item 19 in steps of 0.5.
        EXPECT_EQ(ch2.gain->ItemIndex(), 19);
        EXPECT_EQ(ch2.gain->Text(), "9.5");
        EXPECT_EQ(ch2.overflow->BrushColor(), kRed);
        EXPECT_EQ(ch2.locked->BrushColor(), kRed);
        EXPECT_FALSE(ch2.nitEnable->Checked());
        EXPECT_EQ(ch3.locked->BrushColor(), kRed); // only 1 is locked
        EXPECT_EQ(p.Qam4Channels[1].locked->objectName(), "qam4ch24");
        // mode3 leaves the third slot out.
        const QString chName = chinese ? "通道" : "CH";
        // At 6 MHz the five slots are 800.25, 806.25, 812.25, 818.25 and 824.25. Without 812.25
        // the remaining four are numbered on without a gap, so CH3 is the fourth slot.
        EXPECT_EQ(channelList(), (QStringList{chName + "1 800.25", chName + "2 806.25", chName + "3 818.25",
                                              chName + "4 824.25"}));
        EXPECT_TRUE(offDuringRead);
        expectButtonsOn();
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        // Closes the window before the next language opens its own, and while offDuringRead, which
        // the wait hook refers to, still exists.
        frm.reset();
    }
}

TEST_F(Qam4PageTest, DeviceCodesOutsideAListLeaveTheirControl) {
    // The first read puts known items in the controls. The second must leave them as they are,
    // which an empty or cleared control would give away.
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    Channels c{};
    c[0].gain = 10;
    c[0].gainFraction = 5; // 10.5 is beyond the channel list
    // None of these has an item: constellation 3 lies between two codes, bandwidth 2 is beyond
    // both, 20.5 is past the end of the gain list, and mode 3 belongs to no radio button.
    answer({.constellation = 3, .bandwidth = 2, .gain = 20, .gainFraction = 5, .mode = 3}, c);
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(p.qam4o2->Text(), "64 QAM");
    EXPECT_EQ(p.qam4o4->Text(), "6MHz");
    EXPECT_EQ(p.qam4o5->Text(), "10.5");
    EXPECT_TRUE(p.qam4o6[2]->Checked());
    EXPECT_EQ(p.Qam4Channels[0].gain->Text(), "5");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
}

TEST_F(Qam4PageTest, AReplyWithTooFewItemsFillsNothingAndOneWithABadCrcIsUsed) {
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    // Flips one bit in the last CRC byte and leaves the values readable, so only the checksum is
    // wrong. The start of 700 tells this reply from the first one.
    QByteArray badCrc = outputReply({.mhz = 700}).bytes();
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    // Two well-formed items with new values, 700 and code 16. Neither may reach the page, because
    // a reply that lacks the other items is dropped as a whole.
    ChecksummedReply shortReply(0x0E);
    shortReply.item(0x0000, be16(700) + be16(0)).item8(0x0001, 16);
    answer(shortReply.bytes(), channelReply({}));
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(p.qam4o1->Text(), "800.250");
    EXPECT_EQ(p.qam4o2->Text(), "64 QAM");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    // An incomplete reply is reported in the alarm list and opens no dialog, while the bad CRC
    // below does the opposite.
    EXPECT_EQ(alarmRow(0).value(2), "Read error!");
    // Emptied so that the count after the next read covers that read alone.
    frm->alarms.ListView1->Items.Clear();
    expectButtonsOn();

    // A device that counts its CRC another way is still read.
    answer(badCrc, channelReply({}));
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"CRC error"});
    EXPECT_EQ(p.qam4o1->Text(), "700.250");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectButtonsOn();
}

TEST_F(Qam4PageTest, TheOutputNitTabReadsTheNitNotTheParameters) {
    answer();
    // Every channel's packet area holds no NIT.
    for (int ch = 1; ch <= 4; ++ch)
        for (int command : {0x09, 0x0A})
            dev.addRule(FakeRule::exact(
                withCrc(QStringLiteral("01 02 00 07 0E %1 %2").arg(ch, 2, 10, QChar('0')).arg(command, 2, 16, QChar('0')).toLatin1().constData()),
                ChecksummedReply(0x0E).data(QByteArray(1, char(ch)) + char(command) + hexBytes("03 B0") +
                                            QByteArray(940, char(0xFF)))));
    openWith();
    clickDevice();
    page().PageControl17->SetActivePageIndex(1);
    frm->parts.nit().PageControl20->SetActivePageIndex(1);
    // Forgets the requests of clickDevice(), which did read the parameters and would otherwise
    // satisfy the search for kGetOutput.
    dev.clearReceived();
    // A marker: a parameter read would overwrite it with 800.250.
    page().qam4o1->SetText("1");
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    // Four channels, each asked with the two commands 0x09 and 0x0A.
    EXPECT_EQ(dev.requests().size(), 8);
    EXPECT_FALSE(dev.requests().contains(kGetOutput));
    EXPECT_EQ(page().qam4o1->Text(), "1");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectButtonsOn();
}

// ---- Send Setting

TEST_F(Qam4PageTest, SendSettingPutsThePageOnTheWire) {
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    // Both typed values already suit the corrections: .125 is on the frequency grid and 6.9 is
    // under the 8 MHz cap of 7. They must therefore reach the wire as typed.
    type(p.qam4o1, "800.125");
    type(p.qam4o3, "6.9");
    p.qam4o2->SetItemIndex(2);
    p.qam4o4->SetItemIndex(1); // "8MHz"
    p.qam4o5->SetItemIndex(21);
    p.qam4o6[2]->SetChecked(true);
    // One change per channel, so each shows in its own group of the second frame: a NIT switched
    // off is sent as FF, a disabled channel as 00, and gain item 1 as 00 05, that is 0.5.
    p.Qam4Channels[1].nitEnable->SetChecked(false);
    p.Qam4Channels[2].enable->SetChecked(false);
    p.Qam4Channels[3].gain->SetItemIndex(1);
    dev.clearReceived();
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    const QList<QByteArray> frames = sets(dev);
    ASSERT_EQ(frames.size(), 2);
    // List items turn into codes here: constellation item 2 is 04, "8MHz" is 00, and the third
    // mode button is 04.
    EXPECT_EQ(frames[0], withCrc("01 01 00 2A 0E 00 00 00 04 03 20 00 7D 00 01 00 01 04 00 02 00 04 00 06 03 84"
                                 " 00 03 00 01 00 00 04 00 02 0A 05 00 05 00 01 04"));
    EXPECT_EQ(frames[1], withCrc("01 01 00 45 0E"
                                 " 01 00 00 01 01 01 01 00 02 05 00 01 08 00 01 00"
                                 " 02 00 00 01 01 02 01 00 02 05 00 02 08 00 01 FF"
                                 " 03 00 00 01 00 03 01 00 02 05 00 03 08 00 01 00"
                                 " 04 00 00 01 01 04 01 00 02 00 05 04 08 00 01 00"));
    EXPECT_EQ(crcOf(frames[0]), 0u);
    EXPECT_EQ(crcOf(frames[1]), 0u);
    // Steps of 8 from 800.125 with the third slot, 816.125, left out.
    EXPECT_EQ(channelList(), (QStringList{"CH1 800.125", "CH2 808.125", "CH3 824.125", "CH4 832.125"}));
    expectButtonsOn();

    // Chinese mode: its "Finish", and the list's captions.
    frm->text.LanguageFlag = 1;
    // Only the language flag changes between the two sends, so the Chinese caption in the list
    // shows that a send refills it.
    dialogs.clear();
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"完成！"});
    EXPECT_EQ(channelList().value(0), "通道1 800.125");
}

TEST_F(Qam4PageTest, SendSettingCorrectsTheEditsFirst) {
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    // With 6 MHz and the second mode the first slot is in use, so the start may not go below 48.
    // The rate of 6 is over the 5.217 cap.
    p.qam4o4->SetItemIndex(0); // "6MHz"
    p.qam4o6[1]->SetChecked(true);
    type(p.qam4o3, "6");
    type(p.qam4o1, "30.3");
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(p.qam4o3->Text(), "5.217");
    EXPECT_EQ(p.qam4o1->Text(), "48");
    ASSERT_EQ(sets(dev).size(), 2);
    // The corrected values are sent as well as shown: 0x30 is 48, and 00 05 00 d9 is 5 and 217
    // thousandths.
    EXPECT_EQ(sets(dev)[0].mid(9, 4).toHex(' '), "00 30 00 00");
    EXPECT_EQ(sets(dev)[0].mid(22, 4).toHex(' '), "00 05 00 d9");
    dev.clearReceived();
    // Now the start is well inside the band and only the grid applies: .300 goes down to .250,
    // which is 0xFA.
    type(p.qam4o1, "800.300");
    send();
    EXPECT_EQ(p.qam4o1->Text(), "800.250");
    EXPECT_EQ(sets(dev).value(0).mid(9, 4).toHex(' '), "03 20 00 fa");
}

// An untouched Send Setting writes every field as the device sent it, on a
// list, grid or cap or off it; the corrections and the lists judge only what
// the operator changed, and a changed field alone differs.
TEST_F(Qam4PageTest, AnUntouchedSendWritesTheDevicesOwnValues) {
    // Builds the plain values in wire order, without item numbers or lengths, to compare with what
    // wireOutput cuts from a sent frame.
    const auto outputBytes = [](const Output& o) {
        return be16(o.mhz) + be16(o.mhzFraction) + QByteArray(1, char(o.constellation)) + be16(o.mbaud) +
               be16(o.thousandths) + QByteArray(1, char(o.bandwidth)) + twoBytes(o.gain, o.gainFraction) +
               QByteArray(1, char(o.mode));
    };
    // Picks the data of the six items by offset and skips their headers: start at 9, constellation
    // at 17, symbol rate at 22, bandwidth at 30, gain at 35, mode at 41.
    const auto wireOutput = [](const QByteArray& f) {
        return f.mid(9, 4) + f.mid(17, 1) + f.mid(22, 4) + f.mid(30, 1) + f.mid(35, 2) + f.mid(41, 1);
    };
    const auto channelBytes = [](const Channels& c) {
        QByteArray b;
        for (const Channel& ch : c)
            b += QByteArray(1, char(ch.on)) + twoBytes(ch.gain, ch.gainFraction) + QByteArray(1, char(ch.nit));
        return b;
    };
    // Each channel's group is 16 bytes long after the five-byte head. Within it, the on byte is at
    // 4, the gain at 9 and 10, and the NIT code at 15.
    const auto wireChannels = [](const QByteArray& f) {
        QByteArray b;
        for (int n = 0; n < 4; ++n)
            b += f.mid(5 + 16 * n + 4, 1) + f.mid(5 + 16 * n + 9, 2) + f.mid(5 + 16 * n + 15, 1);
        return b;
    };
    Channels onList{}, offList{};
    offList[0].gain = 10;
    offList[0].gainFraction = 5; // past the channel list's 10 dB
    offList[1].gain = 3;
    offList[1].gainFraction = 3; // between its items
    // The page itself writes 0 or 1 for the switch and 0 or 255 for the NIT. 7 and 9 can therefore
    // come back only if the device's own bytes are kept.
    offList[2].on = 7;
    offList[3].nit = 9;
    const struct Row {
        const char* what;
        Output output;
        Channels channels;
    } rows[] = {
        {"on every list and grid", {.mhz = 800, .mhzFraction = 250, .constellation = 4, .mbaud = 5, .thousandths = 0,
                                    .bandwidth = 1, .gain = 10, .gainFraction = 5, .mode = 4}, onList},
        // 800.100 off the 0.125 grid, 64 QAM code 3, 6.050 Mbaud past the
        // 6 MHz cap, a bandwidth, gain and mode no item holds.
        {"off every list, grid and cap", {.mhz = 800, .mhzFraction = 100, .constellation = 3, .mbaud = 6,
                                          .thousandths = 50, .bandwidth = 1, .gain = 20, .gainFraction = 7,
                                          .mode = 3}, offList},
        {"codes past the lists", {.mhz = 65535, .mhzFraction = 65535, .constellation = 255, .mbaud = 65535,
                                  .thousandths = 65535, .bandwidth = 9, .gain = 255, .gainFraction = 255, .mode = 255},
         offList},
    };
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    // Each row is read and sent straight back. The received frames are cleared between the two
    // steps, so sets() holds this send alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        answer(row.output, row.channels);
        frm->frame.ReadButton->trigger();
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QList<QByteArray> frames = sets(dev);
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(wireOutput(frames[0]).toHex(' '), outputBytes(row.output).toHex(' '));
        EXPECT_EQ(wireChannels(frames[1]).toHex(' '), channelBytes(row.channels).toHex(' '));
    }
    // A typed start frequency goes through the Part's floor; the rest stays.
    const Row& last = rows[1];
    answer(last.output, last.channels);
    frm->frame.ReadButton->trigger();
    type(p.qam4o1, "800.300");
    dev.clearReceived();
    ScriptedDialogs dialogs;
    send();
    const QList<QByteArray> frames = sets(dev);
    ASSERT_EQ(frames.size(), 2);
    Output expected = last.output;
    // 800.300 is floored to 800.250. The symbol rate of 6.050 still goes out above the 6 MHz cap,
    // and the gain and mode that have no item are kept, because only the start was edited.
    expected.mhzFraction = 250;
    EXPECT_EQ(wireOutput(frames[0]).toHex(' '), outputBytes(expected).toHex(' '));
    EXPECT_EQ(wireChannels(frames[1]).toHex(' '), channelBytes(last.channels).toHex(' '));
}

TEST_F(Qam4PageTest, SendSettingOnTheInputNitTabDoesNothing) {
    answer();
    openWith();
    clickDevice();
    page().PageControl17->SetActivePageIndex(1);
    frm->parts.nit().PageControl20->SetActivePageIndex(0);
    // Counted before the send, to show that it does not even connect to the device.
    const int connections = dev.connectionCount();
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_TRUE(sets(dev).isEmpty());
    EXPECT_EQ(dev.connectionCount(), connections);
    expectButtonsOn();
}

TEST_F(Qam4PageTest, TheOutputNitFollowsTheParametersOnItsTab) {
    answer();
    // The heads of the two NIT set frames. They are added after answer(), which clears the rules,
    // so that these frames are acknowledged too.
    for (const char* head : {"01 01 03 B5 0E", "01 01 00 15 0E"})
        dev.addRule(FakeRule::prefix(hexBytes(head), kHeader + kDone));
    openWith();
    clickDevice();
    frm->parts.nit().PageControl20->SetActivePageIndex(1);
    struct Case {
        int tab; // of PageControl17
        // The output NIT takes three frames for each of the four channels. On the parameter tab
        // the two parameter frames come on top, which makes 14.
        int frames;
    } cases[] = {{0, 2 + 4 * 3}, {1, 4 * 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        page().PageControl17->SetActivePageIndex(c.tab);
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        EXPECT_EQ(sets(dev).size(), c.frames);
        expectButtonsOn();
    }
}

TEST_F(Qam4PageTest, SendSettingStopsWithoutWritingOnABadEdit) {
    answer();
    openWith();
    clickDevice();
    Qam4ModulatorPage& p = page();
    // Each entry spoils one control. The last one belongs to the second frame, yet the first must
    // not go out either: the values are checked before anything is written.
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"empty start frequency", [&] { p.qam4o1->SetText(""); }},
        {"letters in the symbol rate", [&] { p.qam4o3->SetText("6.a"); }},
        {"no bandwidth", [&] { p.qam4o4->SetItemIndex(-1); }},
        {"no constellation", [&] { p.qam4o2->SetItemIndex(-1); }},
        {"no channel gain", [&] { p.Qam4Channels[3].gain->SetItemIndex(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the page afresh so that the previous case's bad edit is gone and only one control
        // is wrong at a time.
        answer();
        frm->frame.ReadButton->trigger();
        c.spoil();
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"send Error!"});
        EXPECT_TRUE(sets(dev).isEmpty());
        expectButtonsOn();
    }
}

TEST_F(Qam4PageTest, AMissingAcknowledgementIsNamedAndTheChannelsFollow) {
    answer();
    openWith();
    clickDevice();
    // The page was read with full replies; only now is the output frame left with a bare header
    // for its acknowledgement.
    dev.rules().clear();
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 2A 0E"), kHeader)); // and never completes
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 45 0E"), kHeader + kDone));
    // Cuts the waiting time and the number of tries, so that the acknowledgement that never
    // completes does not hold up the test.
    frm->link.WaitPercent = 1;
    frm->link.TcpAckTries = 3;
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"}); // the log names the parameters
    // The channel frame goes out even though the output frame before it was never fully
    // acknowledged.
    ASSERT_EQ(sets(dev).size(), 2);
    EXPECT_TRUE(sets(dev)[0].startsWith(hexBytes("01 01 00 2A")));
    EXPECT_TRUE(sets(dev)[1].startsWith(hexBytes("01 01 00 45")));
    expectButtonsOn();
}

// ---- The page's own controls

TEST_F(Qam4PageTest, ModeBandwidthAndStartRefillTheChannelList) {
    answer();
    openWith();
    frm->window.resize(1024, 768);
    // Leaving an edit is part of what is tested here, and Qt moves the keyboard focus only within
    // an active window, hence the waits.
    frm->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    frm->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    clickDevice();
    Qam4ModulatorPage& p = page();
    p.PageControl18->SetActivePageIndex(1);
    // The user picks "8MHz", clicks mode1, and types a start then leaves.
    p.qam4o4->setFocus();
    QTest::keyClick(p.qam4o4, Qt::Key_Down);
    EXPECT_EQ(p.qam4o4->Text(), "8MHz");
    EXPECT_EQ(channelList(), (QStringList{"CH1 800.25", "CH2 808.25", "CH3 824.25", "CH4 832.25"}));
    // Each mode leaves its own slot of the five out; mode1 last.
    const QStringList starts{"800.25", "808.25", "816.25", "824.25", "832.25"};
    // Counts down because the device's reply selected the third button: starting at 5 makes each
    // click a real change, and ending at 1 leaves the state the next checks need.
    for (int mode = 5; mode >= 1; --mode) {
        SCOPED_TRACE(mode);
        plat::TRadioButton* radio = p.qam4o6[std::size_t(mode - 1)];
        // Clicks near the left edge, where the button's circle is; the middle of a wide control
        // may lie beyond its text.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
        QStringList expected;
        // CH numbers count the slots kept, not the slots themselves: with mode 2, CH2 is the third
        // slot, 816.25.
        for (int slot = 1; slot <= 5; ++slot)
            if (slot != mode)
                expected << QStringLiteral("CH%1 %2").arg(expected.size() + 1).arg(starts[slot - 1]);
        EXPECT_EQ(channelList(), expected);
    }
    EXPECT_EQ(channelList(), (QStringList{"CH1 808.25", "CH2 816.25", "CH3 824.25", "CH4 832.25"}));
    p.qam4o1->setFocus(Qt::OtherFocusReason);
    // The list follows when the focus leaves the edit. Mode 1 skips the first slot, so CH1 is 474
    // + 8 = 482.
    type(p.qam4o1, "474");
    p.qam4o3->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(channelList().value(0), "CH1 482");
    // A start that is no number leaves the list as it was.
    p.qam4o1->setFocus(Qt::OtherFocusReason);
    type(p.qam4o1, "4x");
    p.qam4o3->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(channelList().value(0), "CH1 482");
    // No mode chosen: all five slots.
    p.qam4o6[0]->SetChecked(false);
    p.qam4o1->SetText("800");
    // Called directly, because SetText() moves no focus and the list would not be refilled by
    // leaving the edit. The fifth slot is 800 + 4 * 8 = 832.
    p.FillChannelList();
    EXPECT_EQ(channelList().size(), 5);
    EXPECT_EQ(channelList().value(4), "CH5 832");
}

} // namespace
