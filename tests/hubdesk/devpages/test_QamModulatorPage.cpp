// The QAM modulator's page against a fake modulator: the parameter block
// read into the page and the panel, and the page checked and sent back.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

#include <optional>
#include <vector>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyFault;
using testsupport::ScriptedDialogs;

// Runs the QAM page inside an opened main window against scripted TCP devices, checking both the
// texts shown and the exact bytes sent. A Block goes through bytes() into the device's reply, and
// the expected page texts are those fields in display units. The first fixture serves the reads;
// QamSetTest builds on it, reads a good block and then swaps the rules for one that answers the
// set frame. Rules must be in place before the call that sends the request, since setting a new
// answer clears the old ones.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kGet = hexBytes("01 02 00 04 03 FF 00 00");

// The values of one reply in wire units, with defaults that the page accepts. Cases name fields
// with designated initializers, which must follow declaration order, so reordering the members
// breaks them.
struct Block {
    // A code, not the version text: 1 is shown as version 20 and 2 as 30, and it also decides the
    // scope label.
    uint8_t version = 1;
    // 0x05 here makes the page treat the reply as a refusal.
    uint8_t status = 0;
    uint16_t order = 64;
    uint16_t symbolRate = 6875;
    uint16_t ifKhz = 36125;
    uint8_t port = 0x05;
    uint32_t rfKhz = 474000;
    uint8_t attenuation = 25;
    // Shown in Mbit/s: 3801500 times 8 is 30412000 bits, so the page reads 30.412. Only three
    // bytes travel, so a value above 16777215 would lose its top byte.
    uint32_t tsRate = 3801500; // bytes/s
};

// Lays the fields out at fixed offsets in 23 bytes. Offsets 6 and 7 are not written and stay zero.
QByteArray bytes(const Block& b) {
    QByteArray r(23, '\0');
    // Writes the low n bytes of v, highest first: 6875 is 0x1ADB, so put(10, 6875, 2) stores 1A at
    // 10 and DB at 11. The range from at to at + n must stay inside the 23 bytes.
    auto put = [&r](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            r[at + i] = char(v >> (8 * (n - 1 - i)));
    };
    put(0, b.version, 1);
    put(1, b.status, 1);
    put(2, 0xA5A5A5A5, 4); // not used
    put(8, b.order, 2);
    put(10, b.symbolRate, 2);
    put(12, b.ifKhz, 2);
    put(14, b.port, 1);
    put(15, b.rfKhz, 3);
    put(18, b.attenuation, 1);
    put(19, 0x77, 1); // not used
    put(20, b.tsRate, 3);
    return r;
}

class QamModulatorPageTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    // A modulator beside, for a key toward it.
    FakeTcpDevice beside;

    // Both devices are started, but only the first one's address goes into the settings. Qam2 has
    // none until a test sets it.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tQAM Modulator", "\t\tQam", "\t\tQam2"});
        dev.setGreeting(kHeader);
        dev.start();
        beside.setGreeting(kHeader);
        beside.start();
        set("Qam", "IP Address", dev.address());
    }
    // Clearing first leaves the last block as the only reply in force. A rule for the set frame
    // goes too and must be added again afterwards.
    void answerGet(const Block& b) {
        dev.rules().clear();
        dev.addRule(FakeRule::exact(kGet, kHeader + bytes(b)));
    }
    // The user clicks the modulator in the tree.
    void clickQam() {
        select("Qam");
        frm->tree.TreeView1Click();
    }
    DeviceParameterPages& page() { return frm->parts.devPages(); }
};

TEST_F(QamModulatorPageTest, TheBlockFillsThePageTheScopeAndThePanel) {
    struct Case {
        const char* what;
        int language;
        Block block;
        QString version, scope, versionRow;
    } cases[] = {
        {"version code 1", 0, {}, "20", "Scope(110~862)", "  Hardware Version:V 2.0"},
        {"version code 1, Chinese", 1, {}, "20", "范围(110～862)", "  硬件版本：V 2.0"},
        {"version code 2", 0, {.version = 2}, "30", "Scope(48-862)", "  Hardware Version:V 3.0"},
        {"version code 2, Chinese", 1, {.version = 2}, "30", "范围(48～862)", "  硬件版本：V 3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("system", "language", QString::number(c.language));
        answerGet(c.block);
        open();
        // Before a read the label is the same in both languages; the version code in the reply
        // gives it the version's own range.
        EXPECT_EQ(page().qamPage().Label210->text(), "Scope(110-862)");
        clickQam();
        EXPECT_EQ(frm->tree.HardwareVersionText, c.version);
        EXPECT_EQ(page().qamPage().Label210->text(), c.scope);
        const QStringList panel = infoPanel();
        ASSERT_EQ(panel.size(), 6);
        EXPECT_EQ(panel[1], c.language ? "  设备类型：QAM Modulator" : "  Equipment Type:QAM Modulator");
        EXPECT_EQ(panel[3], (c.language ? "  IP地址：" : "  IPAddress:") + dev.address());
        EXPECT_EQ(panel[5], c.versionRow);
        EXPECT_EQ(page().qamPage().WQABox->Text(), "64QAM");
        EXPECT_EQ(page().qamPage().WSREdit->Text(), "6875");
        EXPECT_EQ(page().qamPage().WRFEdit->Text(), "36125");
        EXPECT_EQ(page().qamPage().ComboBox1->Text(), "ASI");
        EXPECT_EQ(page().qamPage().Edit33->Text(), "474");
        EXPECT_EQ(page().qamPage().WATEdit->Text(), "2.5");
        EXPECT_EQ(page().qamPage().Edit35->Text(), "30.412");
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        frm.reset();
    }
}

// The cases share one window and build on each other: the second expects 256QAM only because the
// first left it in the box, so their order must stay.
TEST_F(QamModulatorPageTest, FieldValuesAsTheDeviceGivesThem) {
    open();
    struct Case {
        const char* what;
        Block block;
        const char* mode;
        const char* port;
        const char* rf;
    } cases[] = {
        {"256QAM, SPI", {.order = 0x0100, .port = 0x0A, .rfKhz = 474125}, "256QAM", "SPI", "474.125"},
        {"an order not in the list keeps the mode; any port but 05 is SPI", {.order = 7, .port = 0x00, .rfKhz = 48000},
         "256QAM", "SPI", "48"},
        {"4QAM, ASI", {.order = 4, .port = 0x05, .rfKhz = 862000}, "4QAM", "ASI", "862"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerGet(c.block);
        page().qamPage().GetQAMSetinfo("Qam");
        EXPECT_EQ(page().qamPage().WQABox->Text(), c.mode);
        EXPECT_EQ(page().qamPage().ComboBox1->Text(), c.port);
        EXPECT_EQ(page().qamPage().Edit33->Text(), c.rf);
    }
}

// The refused block has an order and a symbol rate of its own, 256 and 5000, so a page filled in
// spite of the refusal would lose the 6900 put in here.
TEST_F(QamModulatorPageTest, ARefusalShowsItsMessageAndLeavesThePageAndPanel) {
    answerGet({.status = 0x05, .order = 256, .symbolRate = 5000});
    open();
    select("Qam");
    frm->frame.FillInfoPanel("before", "1.2.3.4");
    page().qamPage().WSREdit->SetText("6900");
    ScriptedDialogs dialogs;
    page().qamPage().GetQAMSetinfo("Qam");
    EXPECT_EQ(dialogs.texts(), QStringList{"Paramerter acquiring failed!"});
    EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::None);
    EXPECT_EQ(infoPanel().value(1), "  Equipment Type:before");
    EXPECT_EQ(page().qamPage().WSREdit->Text(), "6900");
    EXPECT_EQ(frm->tree.HardwareVersionText, "20"); // the version and scope are taken first
    EXPECT_EQ(page().qamPage().Label210->text(), "Scope(110~862)");
}

// A reply that goes wrong ends the read on the link's read time-out (1 s),
// whoever asked: nothing shown from it, no alarm row, the next click reads
// again. A device that takes the frame of "Send Setting" and answers wrong
// gets that command's own box.
TEST_F(QamModulatorPageTest, RepliesThatGoWrongEndTheReadAfterTheLinkTimeOutWithoutAnAlarmRow) {
    const std::vector<ReplyFault> faults{ReplyFault::NoReply, ReplyFault::Cut, ReplyFault::CutRestLate,
                                         ReplyFault::ClosedMidReply};
    enum class Caller { TreeClick, ReadSetting, SendSetting };
    // keyed: the key column, a key toward Qam2 while the exchange waits.
    const auto runRow = [&](Caller caller, ReplyFault fault, bool keyed) {
            SCOPED_TRACE(testing::Message() << int(caller) << " " << testsupport::replyFaultName(fault)
                                            << (keyed ? ", a key toward Qam2" : ""));
            // The rules may still hold the previous row's fault, and the first read must be
            // answered whole.
            dev.rules().setFault(ReplyFault::None);
            answerGet({});
            dev.addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), kHeader));
            set("Qam2", "IP Address", "");
            open();
            // After the start-up pass, which would probe it too.
            set("Qam2", "IP Address", beside.address());
            clickQam();
            ASSERT_EQ(page().qamPage().WSREdit->Text(), "6875");
            // The device's block says 6875, so 6900 still showing after the exchange means that
            // nothing was written to the edit.
            page().qamPage().WSREdit->SetText("6900");
            const QByteArray request = caller == Caller::SendSetting ? hexBytes("01 01 00 0F") : kGet;
            // A late rest comes 1.5 s after the cut, in real time: the read's
            // time-out, on the test's clock, ends first.
            dev.rules().setFault(testsupport::FaultSwitch{fault, request, 1500, 1});
            ScriptedDialogs dialogs;
            std::int64_t waitedMs = 0;
            const QByteArray qam2 = selectionmoves::SectionBytes(settingsPath(), "Qam2");
            beside.clearReceived();
            std::optional<selectionmoves::KeyDuringHold> key;
            frm->tree.TreeView1->expandAll(); // Qam2 within a key's reach
            // The key waits until the device has spoiled a reply, which puts it inside the wait
            // and not before the request.
            if (keyed)
                key.emplace(frm->link, frm->tree.TreeView1, "Qam2", selectionmoves::Move::Down,
                            [this] { return dev.rules().spoiledCount() > 0; });
            {
                testsupport::ManualClock clock;
                const testsupport::ClockTurns turns(clock, 50);
                switch (caller) {
                case Caller::TreeClick:
                    // Qam is already shown from the click above, so the name is emptied for this
                    // click to read again.
                    frm->tree.ShownDeviceName.clear();
                    clickQam();
                    break;
                case Caller::ReadSetting:
                    frm->frame.ReadButton->trigger();
                    break;
                case Caller::SendSetting:
                    frm->frame.SendButton->trigger();
                    break;
                }
                waitedMs = clock.ms();
            }
            if (key) {
                // Without a key really pressed, the selection checks below would prove nothing
                // about it.
                key->expectPressed();
                key.reset();
            }
            EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), "Qam2"), qam2);
            EXPECT_TRUE(beside.received().isEmpty());
            EXPECT_EQ(selectionmoves::SelectedText(frm->tree.TreeView1), "Qam");
            // One reply was spoiled and no more, so the closing read gets a whole one from the
            // same rules.
            EXPECT_EQ(dev.rules().spoiledCount(), 1);
            // A closed link can end the read early; the other faults must last the full time-out.
            if (fault != ReplyFault::ClosedMidReply) {
                EXPECT_GE(waitedMs, 1000);
            }
            EXPECT_LT(waitedMs, 3000) << "one read time-out, not the reply reader's 400 tries";
            if (fault == ReplyFault::CutRestLate) {
                // The rest comes in after the read gave up.
                const std::size_t before = frm->link.IdTCPClient.pullArrived();
                // Once more bytes have arrived, the stale rest is there before the next request
                // goes out, the case in which it could be taken for the start of the new reply.
                EXPECT_TRUE(plat::pumpUntil([&] { return frm->link.IdTCPClient.pullArrived() > before; }, 5000));
            }
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            if (caller == Caller::SendSetting) {
                EXPECT_EQ(dialogs.texts(), QStringList{"send Error!"});
            } else {
                EXPECT_EQ(dialogs.count(), 0u);
                // The tree click starts from an empty page; a Read keeps what it showed.
                EXPECT_EQ(page().qamPage().WSREdit->Text(), caller == Caller::TreeClick ? "" : "6900");
                EXPECT_EQ(frm->tree.ShownDeviceName, "");
            }
            // The next read takes the device's reply, not what came of the broken one.
            dialogs.clear();
            // A tree click has left the edit empty. With 6900 put in, 6875 can come only from a
            // fresh reply.
            page().qamPage().WSREdit->SetText("6900");
            frm->frame.ReadButton->trigger();
            EXPECT_EQ(page().qamPage().WSREdit->Text(), "6875");
            EXPECT_EQ(dialogs.count(), 0u);
            frm.reset();
    };
    // Each caller meets each fault without a key, and the cut reply once more with one: 3 x 4 + 3
    // = 15 rows.
    for (const Caller caller : {Caller::TreeClick, Caller::ReadSetting, Caller::SendSetting}) {
        for (const ReplyFault fault : faults)
            runRow(caller, fault, false);
        runRow(caller, ReplyFault::Cut, true);
    }
}

// ---- SetQAMSetinfo

class QamSetTest : public QamModulatorPageTest {
protected:
    // The read comes first, as it sets the version text and fills the page that the frame is built
    // from. answerSet() then drops the read's rule, and clearing the received bytes makes a count
    // of 19 mean the set frame alone.
    void SetUp() override {
        QamModulatorPageTest::SetUp();
        answerGet({});
        open();
        clickQam(); // version text 20, the page from the device
        answerSet(kHeader);
        dev.clearReceived();
    }
    void answerSet(const QByteArray& reply) {
        dev.rules().clear();
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), reply));
    }
    // The user types into an edit.
    static void type(plat::TEdit* e, const QString& text) {
        e->clear();
        // Key clicks pass through the edit's key filter; SetText, used in other tests, puts the
        // text in without it.
        QTest::keyClicks(e, text);
    }
};

// 47.875 and 862.125 lie on the 125 kHz grid, so only the range refuses them; 474.1 is in range,
// but 474100 / 125 is 3792.8. The last case must be one that is sent, because its frame is
// compared after the loop.
TEST_F(QamSetTest, ChecksInOrderThenTheFrameAsTheDeviceReceivesIt) {
    struct Case {
        const char* what;
        const char* symbolRate;
        const char* rf;
        const char* message; // nullptr: sent
    } cases[] = {
        {"upper symbol rate", "7000", "474", nullptr},
        {"above", "7001", "474", "Output Sysmbol Rate range(100-7000)!"},
        {"below", "99", "474", "Output Sysmbol Rate range(100-7000)!"},
        {"the symbol rate is checked first", "99", "9999", "Output Sysmbol Rate range(100-7000)!"},
        {"version 20 allows 48 MHz", "6875", "48", nullptr},
        {"below 48", "6875", "47.875", "RF Output frequency range(48-862)!"},
        {"above 862", "6875", "862.125", "RF Output frequency range(48-862)!"},
        {"off the 125 kHz grid", "6875", "474.1", "RF frequency step 0.125!"},
        {"on the grid", "6875", "474.125", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.clearReceived();
        type(page().qamPage().WSREdit, c.symbolRate);
        type(page().qamPage().Edit33, c.rf);
        ScriptedDialogs dialogs;
        page().qamPage().SetQAMSetinfo("Qam");
        if (c.message) {
            EXPECT_EQ(dialogs.texts(), QStringList{c.message});
            // The device gets 50 ms in which a frame sent by mistake could still arrive.
            EXPECT_FALSE(dev.waitForReceived(1, 50));
        } else {
            EXPECT_EQ(dialogs.count(), 0u);
            ASSERT_TRUE(dev.waitForReceived(19, 2000));
            EXPECT_EQ(dev.received().size(), 19);
        }
    }
    // The last case's frame: the version code read from the device leads.
    EXPECT_EQ(dev.received().toHex(' '), "01 01 00 0f 03 ff 00 0b 00 40 1a db 8d 1d 05 07 3c 0d 19");
}

TEST_F(QamSetTest, EveryControlGoesIntoItsField) {
    page().qamPage().WQABox->SetItemIndex(5);
    page().qamPage().ComboBox1->SetItemIndex(1);
    page().qamPage().WRFEdit->SetText("44000");
    page().qamPage().WATEdit->SetText("20");
    page().qamPage().WSREdit->SetText("100");
    page().qamPage().Edit33->SetText("862");
    ScriptedDialogs dialogs;
    page().qamPage().SetQAMSetinfo("Qam");
    ASSERT_TRUE(dev.waitForReceived(19, 2000));
    // 00 0B counts the 11 bytes behind it: 0100 is 256, 0064 is 100, ABE0 is 44000, 0A is SPI,
    // 0D2730 is 862000 kHz and C8 is 200 tenths.
    EXPECT_EQ(dev.received().toHex(' '), "01 01 00 0f 03 ff 00 0b 01 00 00 64 ab e0 0a 0d 27 30 c8");
    EXPECT_EQ(dialogs.count(), 0u);

    // No mode chosen sends 0.
    page().qamPage().WQABox->SetItemIndex(-1);
    dev.clearReceived();
    page().qamPage().SetQAMSetinfo("Qam");
    ASSERT_TRUE(dev.waitForReceived(19, 2000));
    // Bytes 8 and 9 are the mode, the first field after the eight leading bytes.
    EXPECT_EQ(dev.received().mid(8, 2).toHex(), "0000");
}

// 100 MHz is refused for version 10 but lies inside the range for 20, so with the edit unchanged
// the second box can come only from the device's 01 05 answer.
TEST_F(QamSetTest, OlderVersionsKeepToTheNarrowRangeAndARefusalIsShown) {
    frm->tree.HardwareVersionText = "10";
    page().qamPage().Edit33->SetText("100");
    ScriptedDialogs dialogs;
    page().qamPage().SetQAMSetinfo("Qam");
    EXPECT_EQ(dialogs.texts(), QStringList{"RF Output frequency range(110-862)!"});

    frm->tree.HardwareVersionText = "20";
    answerSet(hexBytes("01 05 00 00"));
    dialogs.clear();
    page().qamPage().SetQAMSetinfo("Qam");
    EXPECT_EQ(dialogs.texts(), QStringList{"Parameter setting  failed!"});
}

// The values fail for not being whole in wire units, not for their range: 100.5 lies between 100
// and 7000, 474.0005 MHz is 474000.5 kHz and 2.25 is 22.5 tenths. The page throws before a byte is
// sent.
TEST_F(QamSetTest, ValuesThatAreNotWholeWhereTheFrameNeedsThemSendNothing) {
    struct Case {
        const char* what;
        plat::TEdit* QamModulatorPage::*edit;
        const char* text;
    } cases[] = {
        {"symbol rate with a fraction", &QamModulatorPage::WSREdit, "100.5"},
        {"symbol rate not a number", &QamModulatorPage::WSREdit, "abc"},
        {"RF with a fraction of a kHz", &QamModulatorPage::Edit33, "474.0005"},
        {"attenuation with two decimals", &QamModulatorPage::WATEdit, "2.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh read puts good values back, so each case has just its own edit wrong.
        answerGet({});
        page().qamPage().GetQAMSetinfo("Qam");
        dev.clearReceived();
        (page().qamPage().*c.edit)->SetText(c.text);
        ScriptedDialogs dialogs;
        EXPECT_THROW(page().qamPage().SetQAMSetinfo("Qam"), frames::BadValue);
        EXPECT_FALSE(dev.waitForReceived(1, 50));
    }
    frm->tree.HardwareVersionText.clear();
    EXPECT_THROW(page().qamPage().SetQAMSetinfo("Qam"), frames::BadValue);
}

// The filters differ: WSREdit and Edit33 keep the point, so 6a8.7-5 leaves 68.75, while Edit35
// drops it too, so 3.8x leaves 38.
TEST_F(QamSetTest, KeyFiltersKeepTheEditsNumeric) {
    struct Case {
        plat::TEdit* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        {page().qamPage().WSREdit, "6a8.7-5", "68.75"},
        {page().qamPage().Edit35, "3.8x", "38"},
        {page().qamPage().Edit33, "474.125", "474.125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.edit, c.typed);
        EXPECT_EQ(c.edit->Text(), c.shown);
    }
    // The spin buttons' edits take no typing at all.
    for (plat::TEdit* e : {page().qamPage().WRFEdit, page().qamPage().WATEdit}) {
        const QString before = e->Text();
        QTest::keyClicks(e, "12");
        EXPECT_EQ(e->Text(), before);
    }
    // As typing does not change these edits, the handler is called directly: a key it keeps comes
    // back unchanged, one it drops comes back as the null character.
    QChar key('.');
    QamModulatorPage::WRFEditKeyPress(key);
    EXPECT_EQ(key, QChar('.'));
    key = 'x';
    QamModulatorPage::WRFEditKeyPress(key);
    EXPECT_TRUE(key.isNull());
}

} // namespace
