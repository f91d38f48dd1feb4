// "Send Setting" of the MPEG-2 encoders against fake encoders that keep a
// status block: what they are sent is written into the block, so the read
// back after a send shows what really arrived.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/EncoderStatusBlock.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <mutex>

namespace {

using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;
using encoderstatus::fixtureBlock;

const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kCompletion = hexBytes("01 08 00 00");
// Status reads are told from writes by comparing whole requests with these eight bytes: writes()
// leaves them out and statusRequests() counts them.
const QByteArray kStatusRequest = hexBytes("01 02 00 04 02 FF 00 00");

// Where the status block holds each register the encoder is sent: register,
// length, offset of channel 1, the step to the next channel.
struct Place {
    int reg, length, at, step;
};
// Built once, on the first call, from rows that describe channel 1 and a step. Row {24, 4, 24, 4}
// becomes registers 24 to 27 at offsets 24, 28, 32 and 36, so channel 3's hue is register 26 at
// offset 32. The expanded entries carry step 0, as their offset is already final.
const std::vector<Place>& places() {
    static const std::vector<Place> p = [] {
        std::vector<Place> out;
        const Place perChannel[] = {{0, 1, 0, 1},    {4, 1, 4, 1},    {8, 1, 8, 1},     {12, 1, 12, 1},
                                    {16, 1, 16, 1},  {20, 1, 20, 1},  {24, 4, 24, 4},   {28, 1, 40, 1},
                                    {32, 1, 44, 1},  {36, 1, 48, 1},  {40, 4, 52, 4},   {44, 1, 68, 1},
                                    {48, 4, 72, 4},  {52, 4, 88, 4},  {56, 4, 104, 4},  {60, 4, 120, 4},
                                    {64, 20, 136, 20}, {72, 20, 222, 20}, {80, 2, 323, 2}};
        for (const Place& r : perChannel)
            for (int c = 0; c < 4; ++c)
                out.push_back({r.reg + c, r.length, r.at + c * r.step, 0});
        // These registers exist once for the device, not per channel. The last one ends at offset
        // 333, so it fits a block of 336 bytes but not one of 332.
        out.push_back({68, 1, 216, 0});
        out.push_back({69, 4, 217, 0});
        out.push_back({70, 1, 221, 0});
        out.push_back({71, 2, 321, 0});
        out.push_back({0x60, 2, 331, 0});
        return out;
    }();
    return p;
}

// An encoder that answers the status request with its block, writes every
// register of a set frame into it, acknowledges a set with 01 08 00 00 when
// its version asks for one, and answers the audio-rate message. A failing
// one drops the link after the header of its first set.
class FakeEncoder {
public:
    FakeTcpDevice dev;

    // The rules go in before start(), so that no connection meets a device lacking some of them.
    // They capture this, so the object has to stay where it was built.
    FakeEncoder(QByteArray block, bool acknowledges, bool failsSets = false) : block_(std::move(block)) {
        dev.setGreeting(kHeader);
        dev.addRule(FakeRule::computed(kStatusRequest, [this](const QByteArray&) {
            std::lock_guard lk(m_);
            const int n = int(block_.size());
            // The reply is the header, six zero bytes, the block's length with the high byte
            // first, and the block: 336 bytes give 01 50. The 8 is the size of the request being
            // answered.
            return ComputedReply{8, {{kHeader + QByteArray(6, '\0') + char(n >> 8) + char(n & 0xFF) + block_, 0}}};
        }));
        dev.addRule(FakeRule::computed(hexBytes("27"), [](const QByteArray& pending) -> std::optional<ComputedReply> {
            // Gives no answer until all nine bytes are pending, as TCP may deliver a message in
            // pieces.
            if (pending.size() < 9)
                return std::nullopt;
            return ComputedReply{9, {{kHeader, 0}}};
        }));
        if (failsSets) {
            dev.addRule(FakeRule{hexBytes("01 01"), FakeRule::Match::Prefix, FakeRule::Action::Drop, {{kHeader, 0}}});
        } else {
            dev.addRule(FakeRule::computed(hexBytes("01 01"), [this, acknowledges](const QByteArray& pending)
                                                                  -> std::optional<ComputedReply> {
                if (pending.size() < 4)
                    return std::nullopt;
                // High byte first. For 00 20 the frame is 4 + 32 = 36 bytes, and nothing is
                // applied or answered before all of them are there; half a frame would put cut
                // values into the block.
                const int length = (uint8_t(pending[2]) << 8) | uint8_t(pending[3]);
                if (pending.size() < 4 + length)
                    return std::nullopt;
                // The block changes before the reply is handed back, so a status read that follows
                // the acknowledgement finds the new values.
                apply(pending.mid(4, length));
                return ComputedReply{4 + length, {{acknowledges ? kHeader + kCompletion : kHeader, 0}}};
            }));
        }
        dev.start();
    }
    QByteArray block() const {
        std::lock_guard lk(m_);
        return block_;
    }
    // Everything but the status requests, in arrival order.
    QList<QByteArray> writes() const {
        QList<QByteArray> out;
        for (const QByteArray& r : dev.requests())
            if (r != kStatusRequest)
                out << r;
        return out;
    }
    int statusRequests() const { return int(dev.requests().count(kStatusRequest)); }

private:
    void apply(const QByteArray& items) {
        std::lock_guard lk(m_);
        // Walks the items in the order sent, so when a register occurs twice the later value
        // stands: in a PID batch the final PIDs overwrite the temporary ones. The bound makes sure
        // the four bytes of an item's head are there to read.
        for (qsizetype i = 0; i + 4 <= items.size();) {
            const int reg = uint8_t(items[i + 1]);
            const int length = (uint8_t(items[i + 2]) << 8) | uint8_t(items[i + 3]);
            const QByteArray data = items.mid(i + 4, length);
            // A register without a place, such as 76, changes nothing in the block but still shows
            // up in writes().
            for (const Place& p : places())
                if (p.reg == reg)
                    // A 4-byte register of a narrower field keeps its low bytes.
                    block_.replace(p.at, p.length, data.right(p.length));
            i += 4 + length;
        }
    }
    // Guards block_, which the rules read and change and the test reads through block(); mutable
    // because block() is const.
    mutable std::mutex m_;
    QByteArray block_;
};

class EncoderSendSettingTest : public MainWindowFixture {
public: // the case tables' edits drive the page through these
    std::vector<int> waits;

    // The window shown over a tree with a four-channel encoder "Enc" and a
    // single encoder "One".
    void openWith(const QString& encAddress, const QString& oneAddress, const char* language = "0") {
        writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc", "\tmpeg-2 Encoder", "\t\tOne"});
        set("system", "language", language);
        openShown();
        set("Enc", "IP Address", encAddress);
        set("One", "IP Address", oneAddress);
        // Keeps the wait short when a reply or completion does not come.
        frm->link.IdTCPClient.setReadTimeout(300);
        frm->link.OnWaitMs = [this](int ms) {
            // Exactly 1000 ms counts as a long wait, which the single page's expected list relies
            // on.
            if (ms >= 1000)
                waits.push_back(ms);
        };
    }
    // The user picks the device and reads it.
    void readDevice(const QString& name) {
        select(name);
        frm->tree.TreeView1Click();
        // Enabled by hand first, because triggering a disabled button would do nothing and the
        // page would stay unread.
        frm->frame.ReadButton->setEnabled(true);
        frm->frame.ReadButton->trigger();
    }
    void send() {
        // Cleared so that waits holds this send's alone, not those of the read before. A failing
        // ASSERT below leaves just this helper; the calling test goes on.
        waits.clear();
        ASSERT_TRUE(frm->frame.SendButton->isEnabled());
        frm->frame.SendButton->trigger();
    }
    Mpeg2EncoderPage& pages() { return frm->parts.devPages().mpeg2Page(); }
    // Index 0 is the single encoder's channel; 1 to 4 are the channels of the four-channel page.
    EncoderChannel& ch(int c) { return pages().EncoderChannels[std::size_t(c)]; }

    // The sheet holding w shown, and the view of its channel that holds it.
    void reveal(QWidget* w) {
        // Simulated clicks and focus need a shown widget, so the sheet that contains w is made
        // visible and active before the channel views are looked at.
        for (auto& [pageName, page] : frm->frame.Pages)
            if (page->isAncestorOf(w)) {
                frm->frame.PageControl1->SetTabVisible(page, true);
                frm->frame.PageControl1->SetActivePage(page);
            }
        // A channel has three panels with one view button each. The button is clicked just when
        // its panel contains w and is hidden, so a panel already in view is left alone.
        for (EncoderChannel& c : pages().EncoderChannels)
            for (int v = 0; v < 3; ++v)
                if (c.Panels[std::size_t(v)]->isAncestorOf(w) && c.Panels[std::size_t(v)]->isHidden())
                    QTest::mouseClick(c.Views[std::size_t(v)], Qt::LeftButton, {}, QPoint(6, c.Views[std::size_t(v)]->height() / 2));
    }
    // The user replaces the edit's whole text by typing.
    void type(plat::TEdit* e, const QString& keys) {
        reveal(e);
        e->setFocus();
        e->selectAll();
        // keyClicks with an empty string sends no key and would leave the old text, so clearing
        // takes a Backspace on the selection. Real key events also pass through the edit's key
        // filter, which SetText does not.
        if (keys.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, keys);
    }
    void click(QAbstractButton* b) {
        reveal(b);
        // Aims near the left edge: a radio button or check box reacts on its indicator and label,
        // and the middle of a wide one can lie outside both.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
};

TEST_F(EncoderSendSettingTest, AnUnchangedPageSendsNothingButIsReadBack) {
    struct Case {
        const char* what;
        int blockBytes;
        const char* version;
        bool acknowledges;
        // Without a version two waits of 3000 ms are asked for, although no frame is written.
        std::vector<int> waits;
    } cases[] = {
        {"version 1.27", 336, "01 27", true, {}},
        {"an encoder without a version", 332, "", false, {3000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEncoder enc(fixtureBlock(c.blockBytes, c.version), c.acknowledges);
        openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
        readDevice("Enc");
        EXPECT_EQ(ch(2).v_pid->Text(), "0200");
        EXPECT_EQ(ch(3).p_name->Text(), "CH3");
        // Taken after the read, whose own status request is already counted, so a higher number
        // later has to come from the send.
        const int statusBefore = enc.statusRequests();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        EXPECT_EQ(enc.writes(), QList<QByteArray>{});
        EXPECT_GT(enc.statusRequests(), statusBefore); // the read back
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(pages().EncoderParameterBytes, 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        // The window goes before the encoder it talks to, which ends with this pass of the loop;
        // the next pass opens its own.
        frm.reset();
    }
}

TEST_F(EncoderSendSettingTest, TheSinglePageAlwaysSendsItsChannelThenTheSdtSwitch) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        FakeEncoder one(fixtureBlock(336, "01 24"), false);
        openWith(testsupport::LoopbackAddress::next(), one.dev.address(), language);
        readDevice("One");
        EXPECT_EQ(ch(0).pmt_pid->Text(), "0031"); // channel 2's
        EXPECT_EQ(ch(0).p_name->Text(), "CH1");   // channel 1's
        ScriptedDialogs dialogs;
        send();
        // Nothing was edited, yet two frames go out: register 70 (0x46) with 02, then register 68
        // (0x44) with the SDT switch.
        ASSERT_EQ(one.writes().size(), 2);
        EXPECT_EQ(one.writes()[0].toHex(' '), "01 01 00 05 02 46 00 01 02");
        EXPECT_EQ(one.writes()[1].toHex(' '), "01 01 00 05 02 44 00 01 00");
        EXPECT_EQ(dialogs.texts(), QStringList{*language == '1' ? "完成！" : "Finish"});
        EXPECT_EQ(waits, std::vector<int>{1000});
        EXPECT_EQ(pages().EncoderPidsSent[0], "0031");
        EXPECT_EQ(pages().EncoderPidsInUse.size(), 36);
        frm.reset();
    }
}

TEST_F(EncoderSendSettingTest, SwappedVideoPidsPassThroughFreePids) {
    FakeEncoder enc(fixtureBlock(336, "01 27"), true);
    openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
    readDevice("Enc");
    // Channels 1 and 2 exchange their video PIDs. The "100" lacks its leading zero and comes back
    // from the encoder as 0100.
    type(ch(1).v_pid, "0200");
    type(ch(2).v_pid, "100");
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    ASSERT_EQ(enc.writes().size(), 1);
    // Done one register at a time, a straight swap would give both channels the same PID in
    // between. Registers 52 and 53 (0x34, 0x35) therefore first take the free PIDs 0020 and 0021,
    // then their final ones: four items of 8 bytes, length 0x20.
    EXPECT_EQ(enc.writes()[0].toHex(' '), "01 01 00 20 "
                                          "02 34 00 04 00 00 00 20 02 35 00 04 00 00 00 21 "
                                          "02 34 00 04 00 00 02 00 02 35 00 04 00 00 01 00");
    // Read back: the page and the keys hold what the encoder reports.
    EXPECT_EQ(ch(1).v_pid->Text(), "0200");
    EXPECT_EQ(ch(2).v_pid->Text(), "0100");
    expectValues({{"Enc", "v_pid1", "0200"}, {"Enc", "v_pid2", "0100"}, {"Enc", "pcr_pid1", "0100"}});
    // The list has four entries per channel, PMT first and video second: channel 1's video PID is
    // at 1, channel 2's at 4 + 1 = 5.
    EXPECT_EQ(pages().EncoderPidsSent[1], "0200");
    EXPECT_EQ(pages().EncoderPidsSent[5], "0100");
    EXPECT_EQ(pages().EncoderPidsInUse.size(), 48);
    // Of the 48 entries, those from 32 on note the temporary PIDs; this send used two, so the
    // third is still empty.
    EXPECT_EQ(pages().EncoderPidsInUse.mid(32, 3), (QStringList{"0020", "0021", ""}));

    // The temporary PIDs avoid the page's PIDs too.
    type(ch(4).pmt_pid, "0034");
    // 0020 is now a PID the page itself wants, so the temporary ones become 0021 and 0022.
    // Registers 0x30 and 0x33 are the PMT PIDs of channels 1 and 4.
    type(ch(1).pmt_pid, "0020");
    // Drops the first send's frame, so that writes() holds the second send's alone.
    enc.dev.clearReceived();
    send();
    ASSERT_EQ(enc.writes().size(), 1);
    EXPECT_EQ(enc.writes()[0].toHex(' '), "01 01 00 20 "
                                          "02 30 00 04 00 00 00 21 02 33 00 04 00 00 00 22 "
                                          "02 30 00 04 00 00 00 20 02 33 00 04 00 00 00 34");
}

TEST_F(EncoderSendSettingTest, AnAudioBitRateGoesWithItsModeAfterTheRateMessage) {
    FakeEncoder enc(fixtureBlock(336, "01 27"), true);
    openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
    readDevice("Enc");
    click(ch(3).audio_rate[2]);
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    const QList<QByteArray> w = enc.writes();
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[0].toHex(' '), "27 00 00 00 00 40 00 00 00");
    // Channel 3 adds 2 to the first channel's register: 44 + 2 = 0x2e is its audio mode, 36 + 2 =
    // 0x26 its bit rate. The mode goes along with its present value 00, ahead of the new rate 02.
    EXPECT_EQ(w[1].toHex(' '), "01 01 00 0a 02 2e 00 01 00 02 26 00 01 02");
    // A send with changed parameters ends with the SDT switch in a frame of its own; one that
    // changes PIDs alone, as in the swap above, has no such frame.
    EXPECT_EQ(w[2].toHex(' '), "01 01 00 05 02 44 00 01 00");
    EXPECT_TRUE(ch(3).audio_rate[2]->Checked());
    EXPECT_EQ(value("Enc", "audio_rate3"), "2");
}

// Channel 4 reports a combination the page's interlocks never let the
// operator choose (Layer1, 256Kbps, Single Audio): the page shows it as it
// is, and sends with nothing changed send nothing, the first and the next.
TEST_F(EncoderSendSettingTest, ShownDeviceValuesAreNeverTheOperatorsChange) {
    QByteArray block = fixtureBlock(336, "01 27");
    block[44 + 3] = 0; // Layer1
    block[48 + 3] = 1; // 256Kbps
    block[68 + 3] = 3; // Single Audio Channel
    FakeEncoder enc(block, true);
    openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
    readDevice("Enc");
    EXPECT_TRUE(ch(4).aud_lay[0]->Checked());
    EXPECT_TRUE(ch(4).audio_rate[1]->Checked());
    // The button's index is not the device's code: button 0 stands for code 3, button 1 for code 2
    // and button 3 for code 1.
    EXPECT_TRUE(ch(4).audio_mode[0]->Checked());
    expectValues({{"Enc", "aud_lay4", "0"}, {"Enc", "audio_rate4", "1"}, {"Enc", "audio_mode4", "3"}});
    // The first round ends with a read back that sets the controls again; the second shows that
    // this is not taken for an edit either.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        EXPECT_EQ(enc.writes(), QList<QByteArray>{});
        EXPECT_EQ(enc.block().mid(48 + 3, 1), QByteArray(1, 1));
        EXPECT_TRUE(ch(4).audio_rate[1]->Checked());
    }
    // The operator's own choice still runs the interlocks (384Kbps picks
    // Dual Audio, which with Layer1 moves the rate to 256Kbps), and what
    // changed is sent.
    click(ch(4).audio_rate[2]);
    EXPECT_TRUE(ch(4).audio_mode[1]->Checked());
    EXPECT_TRUE(ch(4).audio_rate[1]->Checked());
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    ASSERT_FALSE(enc.writes().isEmpty());
    // The rate went to 384Kbps and back to 256Kbps, so it equals the device's value and is not
    // sent. What remains is the mode, register 44 + 3 = 0x2f with code 2.
    EXPECT_EQ(enc.writes()[0].toHex(' '), "01 01 00 05 02 2f 00 01 02");
    EXPECT_EQ(enc.block().mid(68 + 3, 1), QByteArray(1, 2)); // Dual Audio Channel
}

TEST_F(EncoderSendSettingTest, EveryValueReachesItsRegisterAndASecondSendHasNothingLeft) {
    FakeEncoder enc(fixtureBlock(336, "01 27"), true);
    openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
    readDevice("Enc");
    // org_net_id is edited below, so stopping here keeps a missing flag from turning up later as a
    // puzzling mismatch in the block.
    ASSERT_EQ(pages().OrgNetIdEnabled, 1);
    Mpeg2EncoderPage& p = pages();
    type(p.TS_ID, "abc");
    type(p.org_net_id, "2A");
    type(p.mux_ts_rate, "30000");
    click(p.std_in[1]);
    // Takes channel 2's bit out of the four: 1111 becomes 1101, the 13 expected at offset 221 and
    // under mux_select.
    click(p.mux_select[1][1]); // CH2 "NO"
    // The leading blanks reach the block, where the name is filled up to 20 bytes with spaces;
    // after the read back the page and its key show plain "News".
    type(ch(2).p_name, "  News ");
    type(ch(4).provide, "Net");
    type(ch(3).Program_id, "0A0B");
    click(ch(1).v_standard[2]);
    click(ch(2).audio_samp_rate[0]);
    click(ch(3).gop[1]);
    type(ch(4).luminance, "7");
    type(ch(1).contrast, "8");
    type(ch(2).chroma, "9");
    type(ch(3).hue, "-3");
    ch(4).resolution->setFocus();
    // One step on from the shown entry; the block should then hold 1 at offset 40 + 3 = 43.
    QTest::keyClick(ch(4).resolution, Qt::Key_Right);
    click(ch(1).aud_lay[0]);
    type(ch(2).chan__ts_rate, "5000");
    click(ch(4).audio_mode[3]);
    type(ch(3).au_pid, "0333");
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    // Layer1 moved channel 1 to 256Kbps, its rate already: no rate message.
    const QList<QByteArray> w = enc.writes();
    // The order is parameters, then PIDs, then the SDT switch. Even a single changed PID goes by
    // way of a free one: register 56 + 2 = 0x3a takes 0020 before 0333.
    ASSERT_EQ(w.size(), 3);
    EXPECT_TRUE(w[0].startsWith(hexBytes("01 01")));
    EXPECT_EQ(w[1].toHex(' '), "01 01 00 10 02 3a 00 04 00 00 00 20 02 3a 00 04 00 00 03 33");
    EXPECT_EQ(w[2].toHex(' '), "01 01 00 05 02 44 00 01 01");

    // The offsets follow places(): 5000 is 0x1388 at 88 - 36 + 4 = 56, channel 2's place in the
    // row that starts at 52, and -3 is ff ff ff fd at 24 + 2 * 4 = 32. The rate 30000 is 0x7530 at
    // 217.
    const QByteArray b = enc.block();
    EXPECT_EQ(b.mid(321, 2).toHex(' '), "0a bc");
    EXPECT_EQ(b.mid(331, 2).toHex(' '), "00 2a");
    EXPECT_EQ(b.mid(217, 4).toHex(' '), "00 00 75 30");
    EXPECT_EQ(b[216], 1);
    EXPECT_EQ(b[221], 13);
    EXPECT_EQ(b.mid(156, 20), QByteArray("  News").leftJustified(20, ' '));
    EXPECT_EQ(b.mid(282, 20), QByteArray("Net").leftJustified(20, ' '));
    EXPECT_EQ(b.mid(327, 2).toHex(' '), "0a 0b");
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[10], 1);
    EXPECT_EQ(uint8_t(b[15]), 7);
    EXPECT_EQ(b[16], 8);
    EXPECT_EQ(b[21], 9);
    EXPECT_EQ(b.mid(32, 4).toHex(' '), "ff ff ff fd");
    EXPECT_EQ(b[43], 1);
    EXPECT_EQ(b[44], 0);
    EXPECT_EQ(b.mid(56, 4).toHex(' '), "00 00 13 88");
    EXPECT_EQ(b[71], 1);
    EXPECT_EQ(b.mid(112, 4).toHex(' '), "00 00 03 33");

    // The read back put the device's values on the page and under the keys.
    EXPECT_EQ(ch(2).p_name->Text(), "News");
    EXPECT_EQ(p.TS_ID->Text(), "0ABC");
    expectValues({{"Enc", "TS_ID", "0ABC"},
                  {"Enc", "org_net_id", "002A"},
                  {"Enc", "std_in", "1"},
                  {"Enc", "mux_select", "13"},
                  {"Enc", "p_name2", "News"},
                  {"Enc", "provide4", "Net"},
                  {"Enc", "Program_id3", "0A0B"},
                  {"Enc", "v1_standard", "2"},
                  {"Enc", "hue3", "-3"},
                  {"Enc", "resolution4", "1"},
                  {"Enc", "audio_mode4", "1"},
                  {"Enc", "au_pid3", "0333"}});

    // The second send is judged against what was just read back. The name is the telling case: the
    // block holds two leading blanks that the page no longer shows, and still nothing may go out.
    enc.dev.clearReceived();
    dialogs.clear();
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    EXPECT_EQ(enc.writes(), QList<QByteArray>{});
}

TEST_F(EncoderSendSettingTest, RefusedPagesLeaveTheDeviceUntouchedAndSharedPidsGoOut) {
    struct Case {
        const char* what;
        bool single;
        std::function<void(EncoderSendSettingTest&)> edit;
        QStringList english, chinese; // empty chinese: as english
        bool sends = false;
    };
    // Makes an edit from a channel number, a pointer to one of the channel's edits and the keys.
    // The edit is looked up through t when the case runs, after the device has been read.
    auto typed = [](int c, plat::TEdit* EncoderChannel::*e, const char* keys) {
        return [c, e, keys](EncoderSendSettingTest& t) { t.type(t.ch(c).*e, keys); };
    };
    const std::vector<Case> cases = {
        {"CH1 PMT = CH3 video", false, typed(1, &EncoderChannel::pmt_pid, "0300"), {"CH1 PID repeat!"}, {}},
        {"CH1 video = CH2 PCR", false,
         [](EncoderSendSettingTest& t) {
             t.type(t.ch(2).pcr_pid, "0222");
             t.type(t.ch(1).v_pid, "0222");
         },
         {"Finish"}, {"完成！"}, true},
        // Video and PCR PIDs may be shared across channels.
        {"CH1 video = CH2 video", false, typed(1, &EncoderChannel::v_pid, "0200"), {"Finish"}, {"完成！"}, true},
        {"CH3 PCR = CH4 PCR", false,
         [](EncoderSendSettingTest& t) {
             t.type(t.ch(3).v_pid, "0345");
             t.type(t.ch(3).pcr_pid, "0400");
         },
         {"Finish"}, {"完成！"}, true},
        {"CH1 PID empty", false, typed(1, &EncoderChannel::au_pid, ""), {"CH1PID scope:20-1FFE!"}, {}},
        {"CH4 PID 1FFF", false, typed(4, &EncoderChannel::pcr_pid, "1FFF"), {"CH4PID scope:20-1FFE!"}, {}},
        {"program number of 2 digits", false, typed(2, &EncoderChannel::Program_id, "12"), {"Format:0x xxxx"}, {}},
        // Pasted: the key filter stops these being typed.
        {"program number 0", false, [](EncoderSendSettingTest& t) { t.ch(2).Program_id->SetText("0000"); },
         {"scope:1-65535"}, {}},
        {"equal program numbers", false, [](EncoderSendSettingTest& t) { t.ch(2).Program_id->SetText("0001"); },
         {"program no repeat!"}, {"节目号重复！"}},
        // One number in two letter cases is one program number.
        {"equal program numbers in other letter cases", false,
         [](EncoderSendSettingTest& t) {
             t.type(t.ch(3).Program_id, "0A0B");
             t.type(t.ch(4).Program_id, "0a0b");
         },
         {"program no repeat!"}, {"节目号重复！"}},
        {"a picture value that is no number", false, typed(1, &EncoderChannel::luminance, "x"), {"send Error!"}, {}},
        // One-byte registers: kept on the page, refused here rather than cut.
        {"brightness above a byte", false, typed(1, &EncoderChannel::luminance, "300"),
         {"Invalid value for Video Brightness: \"300\". Nothing was sent."},
         {"Video Brightness 的值无效：\"300\"，未发送。"}},
        {"contrast below zero", false, typed(3, &EncoderChannel::contrast, "-5"),
         {"Invalid value for Video Contrast: \"-5\". Nothing was sent."},
         {"Video Contrast 的值无效：\"-5\"，未发送。"}},
        {"saturation 256", false, typed(4, &EncoderChannel::chroma, "256"),
         {"Invalid value for Video Saturation: \"256\". Nothing was sent."},
         {"Video Saturation 的值无效：\"256\"，未发送。"}},
        {"saturation 255", false, typed(4, &EncoderChannel::chroma, "255"), {"Finish"}, {"完成！"}, true},
        {"single: audio = PMT", true, typed(0, &EncoderChannel::au_pid, "0031"), {"PID repeat!"}, {"重复！"}},
        // The single page has no range check: the PIDs go out as typed.
        {"single: PID 0", true, typed(0, &EncoderChannel::v_pid, "0"), {"Finish"}, {"完成！"}, true},
        {"single: PID 1FFF", true, typed(0, &EncoderChannel::pcr_pid, "1FFF"), {"Finish"}, {"完成！"}, true},
        {"single: empty transport stream id", true, [](EncoderSendSettingTest& t) { t.type(t.pages().d_TS_ID, ""); },
         {"send Error!"}, {}},
    };
    for (const char* language : {"0", "1"}) {
        // Both encoders live through all cases of one language. What an accepted case sends stays
        // in the block, so later cases start from it and the order of the table matters.
        FakeEncoder enc(fixtureBlock(336, "01 27"), true);
        FakeEncoder one(fixtureBlock(336, "01 27"), true);
        openWith(enc.dev.address(), one.dev.address(), language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*language == '1' ? ", Chinese" : ""));
            FakeEncoder& device = c.single ? one : enc;
            // Reading again replaces whatever a refused case left typed on the page.
            readDevice(c.single ? "One" : "Enc");
            c.edit(*this);
            device.dev.clearReceived();
            ScriptedDialogs dialogs;
            send();
            // An empty chinese list means that the text is the same in both languages, so the
            // English one is expected.
            EXPECT_EQ(dialogs.texts(), *language == '1' && !c.chinese.isEmpty() ? c.chinese : c.english);
            // A refused page must put nothing on the wire, not even its other values or the SDT
            // switch.
            EXPECT_EQ(device.writes().isEmpty(), !c.sends);
            EXPECT_TRUE(frm->frame.SendButton->isEnabled());
            EXPECT_TRUE(frm->frame.PopSend->isEnabled());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            // Matches the cases "of 2 digits" and "0" but not the equal-number ones, whose names
            // begin differently. After these two refusals the field shows 0002 again instead of
            // the refused text.
            if (QString(c.what).startsWith("program number ")) {
                EXPECT_EQ(ch(2).Program_id->Text(), "0002");
            }
        }
        frm.reset();
    }
}

TEST_F(EncoderSendSettingTest, AFrameWithoutCompletionEndsInError) {
    struct Case {
        const char* what;
        bool single;
        const char* language;
        std::function<void(EncoderSendSettingTest&)> edit;
        // A failed send on the four-channel page shows two boxes, the first in English whatever
        // the language; the single page shows one.
        QStringList boxes;
    } cases[] = {
        {"parameter frame", false, "0", [](EncoderSendSettingTest& t) { t.type(t.ch(1).luminance, "9"); },
         {"Error!", "Error!"}},
        {"parameter frame, Chinese", false, "1", [](EncoderSendSettingTest& t) { t.type(t.ch(1).luminance, "9"); },
         {"Error!", "错误!"}},
        {"batch", false, "0", [](EncoderSendSettingTest& t) { t.type(t.ch(1).v_pid, "0222"); }, {"Error!", "Error!"}},
        {"batch, Chinese", false, "1", [](EncoderSendSettingTest& t) { t.type(t.ch(1).v_pid, "0222"); },
         {"Error!", "错误!"}},
        {"single page frame", true, "1", [](EncoderSendSettingTest&) {}, {"Error!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEncoder good(fixtureBlock(336, "01 27"), true);
        openWith(good.dev.address(), good.dev.address(), c.language);
        readDevice(c.single ? "One" : "Enc");
        // The page is filled from the good encoder and the address switched afterwards, so the
        // failing one starts with no status request and a read back would show in its count.
        FakeEncoder failing(fixtureBlock(336, "01 27"), true, true);
        set(c.single ? "One" : "Enc", "IP Address", failing.dev.address());
        c.edit(*this);
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), c.boxes);
        // A single write means that the send stops at the failed frame and the SDT switch does not
        // follow.
        EXPECT_EQ(failing.writes().size(), 1);
        EXPECT_EQ(failing.statusRequests(), 0); // no read back
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        frm.reset();
    }
}

} // namespace

namespace {

// Values the page cannot show, or would refuse if typed, as the device sent
// them: an untouched send leaves each as it is (nothing of it on the wire,
// no refusal); a typed neighbour goes out alone, the device's own beside it.
TEST_F(EncoderSendSettingTest, WhatTheDeviceSentGoesBackAsSentUnlessTyped) {
    QByteArray block = fixtureBlock(336, "01 27");
    // 0xF5 is 1111 0101: the low four bits are channels 1 to 4, with 1 and 3 on, and the high four
    // belong to no channel but have to survive a change.
    block[221] = char(0xF5);           // bits above CH4's
    block[216] = 5;                    // "No Insert", code 5
    block.replace(72, 4, encoderstatus::be(0x1FFF, 4)); // CH1 PMT PID out of range
    block.replace(325, 2, hexBytes("00 01"));          // CH2's program number = CH1's
    struct Case {
        const char* what;
        std::function<void(EncoderSendSettingTest&)> edit;
        QList<QByteArray> writes;
    };
    // Clicking CH2's YES sets its bit alone: F5 | 02 = F7. The closing SDT frame repeats the
    // device's own code 5 unless Insert was clicked; then 00 goes out twice, as the changed
    // parameter and as the switch that ends the send.
    const std::vector<Case> cases = {
        {"untouched", [](EncoderSendSettingTest&) {}, {}},
        {"CH2 YES clicked",
         [](EncoderSendSettingTest& t) { t.click(t.pages().mux_select[1][0]); },
         {hexBytes("01 01 00 05 02 46 00 01 f7"), hexBytes("01 01 00 05 02 44 00 01 05")}},
        {"CH3 brightness typed",
         [](EncoderSendSettingTest& t) { t.type(t.ch(3).luminance, "7"); },
         {hexBytes("01 01 00 05 02 0e 00 01 07"), hexBytes("01 01 00 05 02 44 00 01 05")}},
        {"Insert clicked",
         [](EncoderSendSettingTest& t) { t.click(t.pages().std_in[0]); },
         {hexBytes("01 01 00 05 02 44 00 01 00"), hexBytes("01 01 00 05 02 44 00 01 00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh encoder per case, since an edit that was sent would alter the block for the next
        // one.
        FakeEncoder enc(block, true);
        openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
        readDevice("Enc");
        c.edit(*this);
        enc.dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        // Comparing the whole list also catches an extra frame for the PID out of range or the
        // repeated program number.
        EXPECT_EQ(enc.writes(), c.writes);
        frm.reset();
    }
    // Typed, the checks judge them: the PID out of range is refused.
    FakeEncoder enc(block, true);
    openWith(enc.dev.address(), testsupport::LoopbackAddress::next());
    readDevice("Enc");
    // Typing the very value the device reported makes it the operator's, so the range check
    // refuses it here, while the untouched page above was sent without complaint.
    type(ch(1).pmt_pid, "1FFF");
    enc.dev.clearReceived();
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"CH1PID scope:20-1FFE!"});
    EXPECT_EQ(enc.writes(), QList<QByteArray>{});
}

} // namespace
