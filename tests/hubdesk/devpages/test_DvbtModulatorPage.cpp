// The DVB-T modulator's "Parameters" tab against a fake modulator: the page
// filled from the identity reply, "Read Setting" and "Send Setting" of the
// page, the set frame byte for byte with the corrections of the RF and
// centre frequencies, and the key filter of the numeric edits.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtValues.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/ModulatorReplies.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::ChecksummedReply;
using testsupport::crcOf;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;
using testsupport::withCrc;

// Serves both as the greeting on connection and as the first part of the answer to a set. The set
// counts as acknowledged only when kDone follows.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kDone = hexBytes("01 08 00 00");
// The start of a parameter frame, used to pick these frames out of the other sets and to match
// them in a reply rule.
const QByteArray kSetHead = hexBytes("01 01 00 38 0D");

using namespace modreplies;

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Runs the window against a fake modulator on a local connection, with T1 as the one device in the
// tree and its address pointing at the fake. SetUp leaves the window closed, so that a test can
// choose the replies and the language before it calls openWith().
class DvbtPageTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tDVB-T Modulator", "\t\tT1"});
        dev.setGreeting(kHeader);
        dev.start();
        set("T1", "IP Address", dev.address());
    }
    // Clearing the old rules first lets a test call this again midway to change what the device
    // reports from the next read on. The default set reply is a complete acknowledgement.
    void answer(const QByteArray& identity, const QByteArray& setReply = kHeader + kDone) {
        dev.rules().clear();
        for (const FakeRule& rule : dvbtAnswers(identity, setReply))
            dev.addRule(rule);
    }
    // The parameter frames among the sets.
    QList<QByteArray> parameterSets() const {
        // Looks through what the device has received so far, so a test calls clearReceived()
        // before the send it wants to count.
        QList<QByteArray> out;
        for (const QByteArray& f : sets(dev))
            if (f.startsWith(kSetHead))
                out << f;
        return out;
    }
    // Takes single fields by name and leaves the rest at their defaults, as in answer({.gain =
    // 205}). A call without arguments can only mean this overload.
    void answer(const Identity& i = {}) { answer(identityReply(i)); }
    void openWith(const char* language = "0") {
        set("system", "language", language);
        // The language has to be stored before this call, and the link can be set up only after
        // it, because the window that owns the link is created here.
        open();
        frm->link.IdTCPClient.setReadTimeout(200);
    }
    // The user clicks the device in the tree: its page, then "Read Setting".
    void clickDevice() {
        select("T1");
        frm->tree.TreeView1Click();
    }
    DeviceParameterPages& page() { return frm->parts.devPages(); }
    void send() {
        // A failed ASSERT leaves only this helper, not the calling test. The test then goes on
        // without a send, and its checks on dialogs and frames fail as well.
        ASSERT_TRUE(frm->frame.SendButton->isEnabled());
        frm->frame.SendButton->trigger();
    }
    // Goes through key events, so the key filter of the edit sees every character. SetText()
    // bypasses that filter, which is how other tests put letters into a numeric edit.
    static void type(plat::TEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
};

// ---- Frame and value corrections

TEST(DvbtValues, SetFrameAndTheValuesItRefuses) {
    // Each of the nine fields becomes an entry of a two-byte index, a two-byte length and the
    // value. The two frequencies take four bytes and the others one, so 35000 in field 6 gives 00
    // 06 00 04 00 00 88 B8. With five bytes of head, 51 of entries and four of CRC the frame has
    // 60 bytes.
    const QByteArray frame = dvbt::ParametersFrame("2;4;3;1;1;2;35000;474000;35;");
    EXPECT_EQ(frame.toHex(' '), withCrc("01 01 00 38 0D 00 00 00 01 02 00 01 00 01 04 00 02 00 01 03"
                                        " 00 03 00 01 01 00 04 00 01 01 00 05 00 01 02"
                                        " 00 06 00 04 00 00 88 B8 00 07 00 04 00 07 3B 90 00 08 00 01 23")
                                    .toHex(' '));
    EXPECT_EQ(frame.size(), 60);
    // In order: a field missing at the end, 256 in a one-byte field, a letter in a number, an
    // empty first field, and 4294967296, which is one more than four bytes can hold.
    for (const char* bad : {"2;4;3;1;1;2;35000;474000;", "2;4;3;1;1;2;35000;474000;256;", "2;4;3;1;1;2;35000;47a;35;",
                            ";4;3;1;1;2;35000;474000;35;", "2;4;3;1;1;2;35000;4294967296;35;"})
        EXPECT_THROW(dvbt::ParametersFrame(bad), frames::BadValue) << bad;

    // Values are held between 48000 and 862000 and otherwise cut down to a step of 250, never
    // rounded up: 474249.9 becomes 474000, though 474250 is far nearer. Spaces around the number
    // do no harm.
    struct Case {
        const char* typed;
        const char* sent;
    } rf[] = {{"47000", "48000"}, {"900000", "862000"},  {"474100", "474000"}, {"474250", "474250"},
              {"48000", "48000"}, {"862000", "862000"},  {"862249", "862000"}, {"474249.9", "474000"},
              {"-5", "48000"},    {" 474000 ", "474000"}};
    for (const Case& c : rf)
        EXPECT_EQ(dvbt::FitRfFrequency(c.typed), c.sent) << c.typed;
    // Text that is no number is refused instead of being pulled to the lower limit as -5 is.
    for (const char* bad : {"", "47a", "4.7.4"})
        EXPECT_THROW(dvbt::FitRfFrequency(bad), frames::BadValue) << bad;
    // The list shows dB while the frame carries tenths, so 3.5 travels as 35.
    EXPECT_EQ(dvbt::GainTenths("3.5"), "35");
    EXPECT_EQ(dvbt::GainTenths("0"), "0");
    EXPECT_THROW(dvbt::GainTenths(""), frames::BadValue);

    // From 0 to 20 in steps of 0.5 makes 41 items. Whole numbers appear without a decimal part.
    const QStringList gains = dvbt::GainItems();
    EXPECT_EQ(gains.size(), 41);
    EXPECT_EQ(gains.mid(0, 4), (QStringList{"0", "0.5", "1", "1.5"}));
    EXPECT_EQ(gains.value(7), "3.5");
    EXPECT_EQ(gains.last(), "20");
    // The arguments are the device value, the step between items and the number of items. 200 in
    // steps of 5 is item 40, the last of 41, while 205 would be item 41 and gives -1, as does an
    // empty value.
    EXPECT_EQ(dvbt::ListItem("4", 2, 3), 2);
    EXPECT_EQ(dvbt::ListItem("6", 2, 3), -1);
    EXPECT_EQ(dvbt::ListItem("200", 5, 41), 40);
    EXPECT_EQ(dvbt::ListItem("205", 5, 41), -1);
    EXPECT_EQ(dvbt::ListItem("", 1, 3), -1);
}

// ---- Read Setting

TEST_F(DvbtPageTest, ReadSettingFillsTheTabLampsAndPanel) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        // The std::string makes this a comparison of text; two plain literals would be compared by
        // address.
        const bool chinese = language == std::string("1");
        answer();
        dev.clearReceived();
        openWith(language);
        // Both buttons stay off while the device answers.
        bool offDuringRead = false;
        // The buttons are on again once the read returns, so their state has to be caught from
        // inside its waits. Seeing both off in one wait is enough to set the flag.
        frm->link.OnWaitMs = [&](int) {
            offDuringRead = offDuringRead || (!frm->frame.SendButton->isEnabled() && !frm->frame.ReadButton->isEnabled());
        };
        clickDevice();
        DeviceParameterPages& p = page();
        EXPECT_EQ(p.dvbtPage().TT1->Text(), "QAM64");
        // The device reports alpha as 4 and the list steps by 2, which gives item 2.
        EXPECT_EQ(p.dvbtPage().TT2->ItemIndex(), 2);
        EXPECT_EQ(p.dvbtPage().TT2->Text(), "4");
        EXPECT_FALSE(p.dvbtPage().TT2->isEnabled());
        EXPECT_EQ(p.dvbtPage().TT3->Text(), "5/6");
        EXPECT_EQ(p.dvbtPage().TT4->Text(), "1/16");
        EXPECT_EQ(p.dvbtPage().TT5->Text(), "8k");
        EXPECT_EQ(p.dvbtPage().TT6->Text(), "8M");
        EXPECT_EQ(p.dvbtPage().TT7->Text(), "36125");
        EXPECT_EQ(p.dvbtPage().TT8->Text(), "474000");
        EXPECT_EQ(p.dvbtPage().TT9->Items.Count(), 41);
        EXPECT_EQ(p.dvbtPage().TT9->ItemIndex(), 7);
        EXPECT_EQ(p.dvbtPage().TT9->Text(), "3.5");
        EXPECT_EQ(p.dvbtPage().TT20->BrushColor(), kGreen); // 127: no overflow
        EXPECT_EQ(p.dvbtPage().TT21->BrushColor(), kRed);   // 0: not locked
        EXPECT_EQ(p.dvbtPage().TT22->Text(), "19906000");
        EXPECT_EQ(p.dvbtPage().TT23->Text(), "24128000");
        EXPECT_EQ(frm->tree.HardwareVersionText, "2.3");
        EXPECT_EQ(infoPanel(),
                  (QStringList{"", (chinese ? "  设备类型：" : "  Equipment Type:") + QString("DVB-T Modulator"), "",
                               (chinese ? "  IP地址：" : "  IPAddress:") + dev.address(), "",
                               chinese ? "  硬件版本:V 2.3" : "  Hardware Version:V 2.3"}));
        EXPECT_TRUE(offDuringRead);
        expectButtonsOn();
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        // Counted since before the window opened, so opening it and selecting the node may not
        // cost a read in addition to the click.
        EXPECT_EQ(dev.requests().count(frames::DeviceIdentityRequest()), 1);

        // 128 is the overflow, any lock value but 0 the lock.
        answer({.overflow = 128, .lock = 3});
        frm->frame.ReadButton->trigger();
        EXPECT_EQ(p.dvbtPage().TT20->BrushColor(), kRed);
        EXPECT_EQ(p.dvbtPage().TT21->BrushColor(), kGreen);
        // Closes the window so that the next language starts with a new one. The reference p is
        // dead from here on.
        frm.reset();
    }
}

TEST_F(DvbtPageTest, DeviceValuesOutsideAListChooseNoItemAndGoBackAsRead) {
    answer();
    openWith();
    clickDevice();
    DeviceParameterPages& p = page();
    // The first read left a valid item in each list, so a list that this read failed to clear
    // would still show it. The gain of 205 is the first step past the last item, 200.
    answer({.constellation = 3, .alpha = 8, .codeRate = 5, .guard = 4, .mode = 2, .bandwidth = 3, .gain = 205});
    frm->frame.ReadButton->trigger();
    for (plat::TComboBox* box : {p.dvbtPage().TT1, p.dvbtPage().TT2, p.dvbtPage().TT3, p.dvbtPage().TT4,
                                 p.dvbtPage().TT5, p.dvbtPage().TT6, p.dvbtPage().TT9}) {
        EXPECT_EQ(box->ItemIndex(), -1) << box->objectName().toStdString();
        EXPECT_EQ(box->Text(), "") << box->objectName().toStdString();
    }
    EXPECT_EQ(p.dvbtPage().TT9->Items.Count(), 41);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    // Neither what the lists showed before nor nothing: the device's own.
    dev.clearReceived();
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    ASSERT_EQ(parameterSets().size(), 1);
    // The values that no list can show are sent all the same, and the untouched centre frequency
    // stays at 36125 instead of becoming 35000.
    EXPECT_EQ(parameterSets()[0], dvbt::ParametersFrame("3;8;5;4;2;3;36125;474000;205;"));
}

// The RF frequency's floor and grid and the gain's 0.5 dB items are for what
// the operator typed or picked: the device's own values go back as read.
TEST_F(DvbtPageTest, AnUntouchedRfAndGainGoBackAsReadATypedOneAsThePageMakesIt) {
    // One read followed by one send. rf and gain are what the device reports, typedRf and
    // pickedGain what the operator then does, and the wire texts the value bytes expected in the
    // set frame.
    struct Row {
        const char* name;
        uint32_t rf;
        uint8_t gain;
        const char* typedRf;  // nullptr: untouched
        int pickedGain;       // -1: untouched
        const char* rfWire;
        const char* gainWire;
    } rows[] = {
        {"on grid, untouched", 474000, 35, nullptr, -1, "00 07 3b 90", "23"},
        {"off grid, untouched", 474100, 33, nullptr, -1, "00 07 3b f4", "21"},
        {"past the band, untouched", 0xFFFFFFFF, 0xFF, nullptr, -1, "ff ff ff ff", "ff"},
        {"off grid, typed", 474100, 33, "474100", 6, "00 07 3b 90", "1e"},
        {"on grid, typed", 474000, 35, "500000", 2, "00 07 a1 20", "0a"},
        {"below the band, typed", 474000, 35, "47000", 0, "00 00 bb 80", "00"},
    };
    answer();
    openWith();
    clickDevice();
    DvbtModulatorPage& d = page().dvbtPage();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        answer({.rf = r.rf, .gain = r.gain});
        // A new read also drops the edits of the row before, so each row starts with all fields
        // untouched.
        frm->frame.ReadButton->trigger();
        // Typing the number that is already shown still counts as a change: 474100 read and typed
        // again goes out as 474000, while the same value left alone goes out as 474100.
        if (r.typedRf)
            type(d.TT8, r.typedRf);
        if (r.pickedGain >= 0) {
            pickItem(d.TT9, r.pickedGain);
            ASSERT_EQ(d.TT9->ItemIndex(), r.pickedGain);
        }
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QList<QByteArray> frames = parameterSets();
        ASSERT_EQ(frames.size(), 1);
        // Entries start at byte 5. Six short ones of five bytes and the eight bytes of the centre
        // frequency put the RF entry at 43 and its value at 47; the gain entry follows at 51 with
        // its value at 55.
        EXPECT_EQ(frames[0].mid(47, 4).toHex(' '), r.rfWire);
        EXPECT_EQ(frames[0].mid(55, 1).toHex(' '), r.gainWire);
        // The other fields as the device sent them.
        EXPECT_EQ(frames[0].mid(5, 38), dvbt::ParametersFrame("2;4;3;1;1;2;36125;0;0;").mid(5, 38));
    }
}

// A device that counts its CRC another way can still be read: the message,
// then its values.
TEST_F(DvbtPageTest, AnIdentityReplyWithABadCrcIsUsedAfterItsMessage) {
    answer();
    openWith();
    clickDevice();
    DeviceParameterPages& p = page();
    // The values differ from those of the first read, QAM64 and 474000, so finding QPSK and 700000
    // on the page proves that this reply was used.
    QByteArray badCrc = identityReply({.constellation = 0, .rf = 700000, .overflow = 128}).bytes();
    // Flipping one bit of the last byte spoils the CRC alone and leaves the values intact.
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    answer(badCrc);
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"CRC error"});
    EXPECT_EQ(p.dvbtPage().TT1->Text(), "QPSK");
    EXPECT_EQ(p.dvbtPage().TT8->Text(), "700000");
    EXPECT_EQ(p.dvbtPage().TT20->BrushColor(), kRed);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectButtonsOn();
}

// ---- Send Setting

TEST_F(DvbtPageTest, SendSettingPutsThePageOnTheWire) {
    answer();
    openWith();
    clickDevice();
    DeviceParameterPages& p = page();
    struct Case {
        const char* typed;
        const char* sent;
        const char* wire;
    } cases[] = {
        {"47000", "48000", "00 00 bb 80"}, {"900000", "862000", "00 0d 27 30"}, {"474100", "474000", "00 07 3b 90"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(p.dvbtPage().TT8, c.typed);
        // Setting the text from code counts as a change too, so the 36125 that was read is no
        // longer sent back. The page puts 35000 in its place, on the wire and in the edit.
        p.dvbtPage().TT7->SetText("12345");
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        // The correction is written back into the edit, so the operator sees the value that was
        // really sent.
        EXPECT_EQ(p.dvbtPage().TT8->Text(), c.sent);
        EXPECT_EQ(p.dvbtPage().TT7->Text(), "35000");
        const QList<QByteArray> frames = parameterSets();
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0].size(), 60);
        // Run over a whole frame with its own CRC at the end, the calculation comes to zero if the
        // frame is intact.
        EXPECT_EQ(crcOf(frames[0]), 0u);
        EXPECT_EQ(frames[0].mid(47, 4).toHex(' '), c.wire);
        expectButtonsOn();
    }
    // The page as read goes back as the device gave it (alpha item 2 as 4,
    // gain item 7 as 35), the centre frequency as 35000.
    type(p.dvbtPage().TT8, "474000");
    dev.clearReceived();
    ScriptedDialogs dialogs;
    send();
    ASSERT_EQ(parameterSets().size(), 1);
    EXPECT_EQ(parameterSets()[0], dvbt::ParametersFrame("2;4;3;1;1;2;35000;474000;35;"));
    // The alpha entry whole: index 1, length 1, value 4. The list position 2 must not appear here.
    EXPECT_EQ(parameterSets()[0].mid(10, 5).toHex(' '), "00 01 00 01 04");
    EXPECT_EQ(parameterSets()[0].mid(51, 5).toHex(' '), "00 08 00 01 23");

    // The flag is changed on the open window, so the message has to pick its language when it is
    // shown.
    frm->text.LanguageFlag = 1;
    dialogs.clear();
    send();
    EXPECT_EQ(dialogs.texts(), QStringList{"完成！"});
}

TEST_F(DvbtPageTest, SendSettingStopsOnABadValueOrAMissingAcknowledgement) {
    answer();
    openWith();
    clickDevice();
    DeviceParameterPages& p = page();
    struct Case {
        const char* what;
        // Runs after a good read, so it is the only thing wrong with the page. An item set to -1
        // here is a change and gets refused, whereas a -1 left by the read itself lets the
        // device's own value go out.
        std::function<void()> spoil;
        // How many parameter frames may leave: 0 where the value is refused before anything is
        // sent, 1 where the frame goes out and the answer fails.
        int frames;
    } cases[] = {
        {"letters in the RF frequency", [&] { p.dvbtPage().TT8->SetText("47a000"); }, 0},
        {"empty RF frequency", [&] { p.dvbtPage().TT8->SetText(""); }, 0},
        {"no gain", [&] { p.dvbtPage().TT9->SetItemIndex(-1); }, 0},
        {"no constellation", [&] { p.dvbtPage().TT1->SetItemIndex(-1); }, 0},
        // The header, then the device hangs up instead of completing (a
        // silent one ends the same way, only after the whole wait).
        {"no acknowledgement",
         [&] {
             FakeRule hangUp = FakeRule::prefix(kSetHead, kHeader);
             hangUp.action = FakeRule::Action::Drop;
             // The rules from answer() would acknowledge the set as usual, so they have to go. The
             // identity reply goes with them and is added again.
             dev.rules().clear();
             dev.addRule(FakeRule::exact(frames::DeviceIdentityRequest(), identityReply({})));
             dev.addRule(hangUp);
         },
         1},
    };
    frm->link.WaitPercent = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores both the replies and the page, since the case before may have spoilt either.
        answer();
        frm->frame.ReadButton->trigger();
        c.spoil();
        dev.clearReceived();
        ScriptedDialogs dialogs;
        send();
        // The operator gets the same message whether the value was refused or the device failed to
        // acknowledge.
        EXPECT_EQ(dialogs.texts(), QStringList{"send Error!"});
        EXPECT_EQ(parameterSets().size(), c.frames);
        // A failed send must not leave the buttons off, or the operator could not try again.
        expectButtonsOn();
    }
}

// ---- The page's own controls

TEST_F(DvbtPageTest, NumericEditsTakeDigitsOnly) {
    answer();
    openWith();
    DeviceParameterPages& p = page();
    for (plat::TEdit* e : {p.dvbtPage().TT8, p.dvbtPage().TT7, p.dvbtPage().TT103, p.dvbtPage().TT11, p.dvbtPage().TT18}) {
        SCOPED_TRACE(e->objectName().toStdString());
        // Letters, the point, the minus sign and the space are dropped one by one while the digits
        // around them stay, which leaves 4740.
        type(e, "4a7.4-b 0");
        EXPECT_EQ(e->Text(), "4740");
        // Backspace is no digit either, but the filter has to let it through or a typing mistake
        // could not be corrected.
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->Text(), "474");
    }
    EXPECT_TRUE(p.dvbtPage().TT22->ReadOnly());
}

} // namespace
