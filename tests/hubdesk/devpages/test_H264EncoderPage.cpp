// The H.264 HD encoder page against a fake encoder: the parameter block
// shown in the page's controls, the controls the version number shows, the
// alarm rows, and the two frames "Send Setting" writes.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "common/IPEdit.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/H264Block.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;
using h264block::block;

// Serves both as the greeting after a connect and as the first four bytes of a good reply.
const QByteArray kHeader = hexBytes("01 06 00 00");
// Follows the header when a set frame has been carried out; a parameter frame answered by the
// header alone ends in "Error!".
const QByteArray kDone = hexBytes("01 08 00 00");

// The parameter frame of block(1, 7, 0) with the video rate typed as 25000
// (capped at 20000).
QByteArray cappedParameterFrame() {
    // After the four-byte frame head come items of a two-byte number, a two-byte length and the
    // value. The head's 0x88 counts the 136 bytes behind it, 140 in all. The capped rate is item
    // 08 03, where 00 00 4E 20 is 20000; the two names are filled up with spaces to 20 bytes
    // (0x14).
    return hexBytes(
        "01 01 00 88"
        " 08 00 00 01 01  08 01 00 01 02  08 02 00 01 01  08 03 00 04 00 00 4E 20  08 04 00 01 03"
        " 08 05 00 02 01 00  08 06 00 02 01 01  08 07 00 02 01 02  08 08 00 02 01 03"
        " 08 09 00 14 50 72 6F 76 69 64 65 72 20 41 20 20 20 20 20 20 20 20 20 20"
        " 08 0A 00 01 00  08 0B 00 04 00 00 27 10  08 0C 00 02 00 21  08 0D 00 02 00 31"
        " 08 0E 00 14 43 68 61 6E 6E 65 6C 20 4F 6E 65 20 20 20 20 20 20 20 20 20"
        " 08 10 00 02 00 07  08 11 00 01 07");
}

// Puts one encoder, "Enc", into the device tree with the address of a fake device that already
// runs. The fake has no answers at first: a test adds its rules before the step that sends the
// request, then opens the window through connected() or takeBothFramesAndClick(), or by hand when
// it needs another order.
class H264EncoderPageTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tH.264 HD Encoder", "\t\tEnc"});
        dev.setGreeting(kHeader);
        dev.start();
        set("Enc", "IP Address", dev.address());
    }
    // The block starts at byte 12 of the reply, behind the header and eight zero bytes.
    void answerBlock(const QByteArray& b) {
        dev.addRule(FakeRule::exact(frames::H264BlockRequest(), kHeader + QByteArray(8, '\0') + b));
    }
    // Shown: on screen with the page open, as the user types into it.
    PageServices& connected(bool shown = false) {
        // Key presses need a window on screen, so tests that type pass true; tests that only read
        // or set controls do without it.
        if (shown) {
            set("Enc", "IP Address", ""); // the start-up pass ends at once
            openShown();
            set("Enc", "IP Address", dev.address());
            frm->frame.ShowDevicePages(DeviceKind::H264Encoder);
        } else {
            open();
        }
        select("Enc");
        // The page's read and send are called directly by these tests, so the link has to be up
        // before they start; 0 means it connected.
        EXPECT_EQ(frm->link.ConnectTcpDevice("Enc"), 0);
        return *frm;
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }
    // Both set frames taken and completed; the window on screen, the encoder
    // clicked in the tree (its block read).
    void takeBothFramesAndClick() {
        // Matched by their first four bytes, so the frames are taken whatever values they carry.
        // The caller must have added the block's answer before, since the click at the end already
        // asks for it.
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 88"), kHeader + kDone));
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 1C"), kHeader + kDone));
        set("Enc", "IP Address", "");
        openShown();
        set("Enc", "IP Address", dev.address());
        clickNode("Enc");
    }
    // At a position, or over the whole text (position -1).
    void typeInto(QLineEdit* edit, int position, const QString& keys, int deletes = 0) {
        edit->setFocus();
        if (position < 0)
            edit->selectAll();
        else
            edit->setCursorPosition(position);
        for (int i = 0; i < deletes; ++i)
            QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, keys);
    }
};

// The user clicks the encoder in the tree: "Read Setting" reads the block
// and the panel shows the version it holds.
TEST_F(H264EncoderPageTest, ATreeClickReadsTheBlockIntoThePageAndPanel) {
    answerBlock(block(1, 7, 0));
    set("Enc", "IP Address", "");
    openShown();
    set("Enc", "IP Address", dev.address());
    clickNode("Enc");
    EXPECT_EQ(pages().h264Page().h2649->Text(), "8000");
    EXPECT_EQ(frm->tree.HardwareVersionText, "123");
    // The version is kept as plain digits, and the panel sets the point: "123" shows as "V 1.23".
    EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 1.23");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectButtonsOn();
}

TEST_F(H264EncoderPageTest, ReadFillsEveryControlFromTheBlock) {
    answerBlock(block(1, 7, 0));
    connected();
    pages().h264Page().ReadH264EncoderSettings();
    const DeviceParameterPages& p = pages();
    // Filled after the read, as the texts are taken from the controls at this moment. The name in
    // front tells in a failure which control is off.
    struct Field {
        const char* control;
        QString shown;
        QString expected;
    } fields[] = {
        {"h2649", p.h264Page().h2649->Text(), "8000"},
        {"h264A", p.h264Page().h264A->Text(), "128"},
        {"h264B", p.h264Page().h264B->Text(), "0100"},
        {"h264C", p.h264Page().h264C->Text(), "0101"},
        {"h264D", p.h264Page().h264D->Text(), "0102"},
        {"h264E", p.h264Page().h264E->Text(), "0103"},
        {"h264G", p.h264Page().h264G->Text(), "Provider A"},
        {"h2643", p.h264Page().h2643->Text(), "10000"},
        {"h2644", p.h264Page().h2644->Text(), "0021"},
        {"h2645", p.h264Page().h2645->Text(), "0031"},
        {"h264H", p.h264Page().h264H->Text(), "Channel One"},
        {"h264F", p.h264Page().h264F->Text(), "0007"},
        {"IPEdit4", p.h264Page().IPEdit4->IPString(), "239.1.2.3"},
        {"IPEdit1", p.h264Page().IPEdit1->IPString(), "192.168.1.50"},
        {"IPEdit3", p.h264Page().IPEdit3->IPString(), "192.168.1.1"},
        {"IPEdit2", p.h264Page().IPEdit2->IPString(), "255.255.255.0"},
        {"h264udp", p.h264Page().h264udp->Text(), "1234"},
        {"MaskEdit3", p.h264Page().MaskEdit3->Text(), "00-1A-2B-3C-4D-5E"},
        {"MaskEdit1", p.h264Page().MaskEdit1->Text(), "00-11-22-33-44-55"},
        {"main MAC", frm->state.MacAddressText1, "00-1A-2B-3C-4D-5E"},
        {"extension-board MAC", frm->state.MacAddressText2, "00-11-22-33-44-55"},
        {"hardware version", frm->tree.HardwareVersionText, "123"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.shown, f.expected) << f.control;
    // The first byte of the block, 1 here, picks the input button with that index.
    EXPECT_TRUE(p.h264Page().h2641[1]->Checked());
    EXPECT_TRUE(p.h264Page().h2642[1]->Checked());
    EXPECT_TRUE(p.h264Page().h26482->Checked());
    EXPECT_TRUE(p.h264Page().h2646->Checked()); // 0: the SDT is inserted
    EXPECT_EQ(p.h264Page().H264VersionNumber, 7);
}

// In these rows bit 1 of the version (value 2) shows the SDI input with its label and disables
// both audio buttons, and bit 2 (value 4) shows the IP tab. Version 5 is 4 + 1: the IP tab is
// there, audio is enabled and SDI is hidden. Alarm code 0 adds no row; 1 and 2 add one.
TEST_F(H264EncoderPageTest, VersionBitsInputAndAlarmCode) {
    struct Case {
        uint8_t input, version, alarm;
        int language;
        int ticked; // input button
        bool audio, ipTab, sdi;
        QString alarmText;
    } cases[] = {
        {0, 5, 0, 0, 0, true, true, false, ""},
        {2, 3, 1, 0, 2, false, false, true, "Rate overflow!"},
        {3, 7, 2, 0, 3, false, true, true, "Input no signal!"},
        {1, 0, 1, 1, 1, true, false, false, "码流溢出!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        // The request is the same in each case, so the previous case's block must not stay behind
        // as a second answer to it.
        dev.rules().clear();
        answerBlock(block(c.input, c.version, c.alarm));
        connected();
        // Set before the read, since the read is what writes the alarm row, in the language chosen
        // by then.
        frm->text.LanguageFlag = c.language;
        pages().h264Page().ReadH264EncoderSettings();
        const DeviceParameterPages& p = pages();
        EXPECT_TRUE(p.h264Page().h2641[std::size_t(c.ticked)]->Checked());
        EXPECT_EQ(p.h264Page().h2642[0]->isEnabled(), c.audio);
        EXPECT_EQ(p.h264Page().h2642[1]->isEnabled(), c.audio);
        EXPECT_EQ(p.h264Page().PageControl46->TabVisible(p.h264Page().IpInOutTab), c.ipTab);
        EXPECT_EQ(p.h264Page().IpInOutTab->objectName(), "TabSheet51");
        // This window is not on screen, so isVisible() would be false for every control;
        // isHidden() tells whether the control itself was hidden.
        EXPECT_EQ(!p.h264Page().h2641[3]->isHidden(), c.sdi);
        EXPECT_EQ(!p.h264Page().Label306->isHidden(), c.sdi);
        if (c.alarmText.isEmpty()) {
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
        } else {
            // Stops here without a row, since the next line reads row 0.
            ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
            const QStringList row = alarmRow(0);
            EXPECT_EQ(row.mid(0, 3), (QStringList{"Enc", dev.address(), c.alarmText}));
        }
        // Drops the window together with its alarm list and language, so the next case starts on a
        // new one.
        frm.reset();
    }
}

TEST_F(H264EncoderPageTest, AReadWithoutABlockStopsAtTheFirstField) {
    // Four bytes that are not the usual header, with no block behind them.
    dev.addRule(FakeRule::exact(frames::H264BlockRequest(), hexBytes("01 07 00 00")));
    connected();
    // A marker text: if the failed read had written anything into the first control, it would be
    // gone.
    pages().h264Page().h2649->SetText("unchanged");
    EXPECT_THROW(pages().h264Page().ReadH264EncoderSettings(), std::invalid_argument);
    EXPECT_EQ(pages().h264Page().h2649->Text(), "unchanged");
}

TEST_F(H264EncoderPageTest, SendWritesBothFramesWithTheRateCappedAt20000) {
    answerBlock(block(1, 7, 0));
    const QByteArray parameters = cappedParameterFrame();
    // The network frame holds one item, 08 12, of 30 bytes (0x1E): four addresses of four bytes,
    // the UDP port (04 D2 is 1234) and two MACs of six bytes. With four bytes each for frame head
    // and item head that makes 38.
    const QByteArray network = hexBytes(
        "01 01 00 1C 08 12 00 1E  EF 01 02 03  C0 A8 01 32  C0 A8 01 01  FF FF FF 00  04 D2"
        "  00 1A 2B 3C 4D 5E  00 11 22 33 44 66");
    ASSERT_EQ(parameters.size(), 140);
    ASSERT_EQ(network.size(), 38);
    // Exact rules: a frame that differs in one byte would get no completion.
    dev.addRule(FakeRule::exact(parameters, kHeader + kDone));
    dev.addRule(FakeRule::exact(network, kHeader + kDone));
    connected(true);
    pages().h264Page().ReadH264EncoderSettings();
    // The edit has to be on the tab in front to take the focus and the keys.
    pages().h264Page().PageControl46->SetActivePage(pages().h264Page().SystemParameterTab);
    typeInto(pages().h264Page().h2649, -1, "25000");
    pages().h264Page().PageControl46->SetActivePage(pages().h264Page().IpInOutTab);
    // Position 15 is the first digit of the last pair, so the keys turn 55 into 66; the expected
    // frame ends in 66 for that reason.
    typeInto(pages().h264Page().MaskEdit1, 15, "66", 0);
    ScriptedDialogs boxes;
    // Drops the block request of the read, leaving just what the send writes.
    dev.clearReceived();
    pages().h264Page().SendH264EncoderSettings();
    // The cap is written back into the control, not just into the frame.
    EXPECT_EQ(pages().h264Page().h2649->Text(), "20000");
    // Gives the fake device a moment to take in the last bytes before they are compared.
    frm->link.WaitMs(20);
    EXPECT_EQ(dev.received().toHex(' '), (parameters + network).toHex(' '));
    EXPECT_EQ(frm->state.MacAddressText2, "00-11-22-33-44-66");
    // Called directly, a good send raises no box; "Finish" appears in the tests that go through
    // the tool button.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(H264EncoderPageTest, ATargetMacWithABlankSaysSoAndSendsTheStoredOne) {
    answerBlock(block(1, 7, 0));
    // Prefix rules, as this test compares just the end of what was sent.
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 88"), kHeader + kDone));
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 1C"), kHeader + kDone));
    connected(true);
    pages().h264Page().ReadH264EncoderSettings();
    pages().h264Page().PageControl46->SetActivePage(pages().h264Page().IpInOutTab);
    typeInto(pages().h264Page().MaskEdit3, 9, "", 1); // "00-1A-2B- C-4D-5E"
    EXPECT_EQ(pages().h264Page().MaskEdit3->Text(), "00-1A-2B- C-4D-5E");
    // Leaving the incomplete entry raises the masked edit's error.
    EXPECT_THROW(pages().h264Page().MaskEdit3->ValidateEdit(), plat::EMaskEditError);
    ScriptedDialogs boxes;
    dev.clearReceived();
    pages().h264Page().SendH264EncoderSettings();
    EXPECT_EQ(boxes.texts(), QStringList{"MAC Address error"});
    // The send puts the stored MAC back into the control, so the page shows what went out.
    EXPECT_EQ(pages().h264Page().MaskEdit3->Text(), "00-1A-2B-3C-4D-5E");
    frm->link.WaitMs(20);
    EXPECT_TRUE(dev.received().endsWith(hexBytes("00 1A 2B 3C 4D 5E  00 11 22 33 44 55")))
        << dev.received().toHex(' ').toStdString();
}

// "Send Setting" from the tool button, the encoder clicked in the tree
// first: both frames, two seconds for the encoder, then "Finish"; a
// parameter frame without its completion is said by its own "Error!".
// The choices no button or item shows and a rate past the cap go back as
// the device sent them; a choice the operator made goes as made.
TEST_F(H264EncoderPageTest, AnUntouchedSendWritesTheEncodersOwnChoicesAndRate) {
    // Values that the page has no choice for. Block bytes 0, 1, 2, 3 to 6, 7 and 16 come back in
    // the items 08 00, 08 01, 08 02, 08 03, 08 04 and 08 0A; the rate index 20, for instance, has
    // to return as 08 04 00 01 14.
    QByteArray b = block(7, 7, 0);
    b[1] = 5;                                  // audio choice
    b[2] = 4;                                  // video mode
    b.replace(3, 4, hexBytes("00 01 86 A1"));  // 100001 kbit/s
    b[7] = 20;                                 // audio rate index
    b[16] = 2;                                 // SDT switch
    answerBlock(b);
    takeBothFramesAndClick();
    H264EncoderPage& p = pages().h264Page();
    // An index beyond the list selects nothing, so the send cannot take its value from the
    // control.
    EXPECT_EQ(p.h264A->ItemIndex(), -1);
    // Gives the first parameter frame sent since the last clear, or an empty array if there was
    // none.
    const auto parameters = [&] {
        for (const QByteArray& f : sets(dev))
            if (f.startsWith(hexBytes("01 01 00 88")))
                return f;
        return QByteArray();
    };
    // The order matters: the untouched send goes first, and the pick then changes the page for
    // good. In the second round just the video mode may differ, 01 from the clicked button in
    // place of the device's 04, while the other items stay as read.
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "video mode picked" : "untouched");
        if (picked) {
            p.PageControl46->SetActivePage(p.SystemParameterTab);
            QTest::mouseClick(p.h26482, Qt::LeftButton);
        }
        dev.clearReceived();
        ScriptedDialogs boxes;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{"Finish"});
        const QByteArray f = parameters();
        ASSERT_FALSE(f.isEmpty());
        // The rate 00 01 86 A1 is 100001, far above 20000, and still goes out whole: the cap shown
        // in the other tests is for a typed rate.
        for (const char* item : {"08 00 00 01 07", "08 01 00 01 05", "08 03 00 04 00 01 86 A1", "08 04 00 01 14",
                                 "08 0A 00 01 02"})
            EXPECT_TRUE(f.contains(hexBytes(item))) << item;
        EXPECT_TRUE(f.contains(hexBytes(picked ? "08 02 00 01 01" : "08 02 00 01 04")));
    }
}

TEST_F(H264EncoderPageTest, SendSettingFromTheToolButtonEndsInFinish) {
    // How the fake treats the parameter frame: header and completion, header alone, or no reply.
    // The network frame is completed in each case.
    enum Answer { Done, HeaderOnly, Silent };
    struct Case {
        const char* what;
        Answer parameters;
        bool badMac;
        int language;
        QStringList boxes;
    } cases[] = {
        {"both taken", Done, false, 0, {"Finish"}},
        {"both taken, in Chinese", Done, false, 1, {"完成！"}},
        {"a target MAC with a blank", Done, true, 0, {"MAC Address error", "Finish"}},
        {"parameters without their completion", HeaderOnly, false, 0, {"Error!", "Finish"}},
        {"parameters never answered", Silent, false, 0, {"Finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules are rebuilt for each case, because the answer to the same parameter frame changes.
        dev.rules().clear();
        answerBlock(block(1, 7, 0));
        if (c.parameters == Done)
            dev.addRule(FakeRule::prefix(hexBytes("01 01 00 88"), kHeader + kDone));
        else if (c.parameters == HeaderOnly)
            dev.addRule(FakeRule::prefix(hexBytes("01 01 00 88"), kHeader));
        else
            dev.addRule(FakeRule::silent(hexBytes("01 01 00 88"), FakeRule::Match::Prefix));
        dev.addRule(FakeRule::prefix(hexBytes("01 01 00 1C"), kHeader + kDone));
        set("Enc", "IP Address", "");
        openShown();
        set("Enc", "IP Address", dev.address());
        clickNode("Enc");
        frm->text.LanguageFlag = c.language;
        pages().h264Page().PageControl46->SetActivePage(pages().h264Page().SystemParameterTab);
        typeInto(pages().h264Page().h2649, -1, "25000");
        if (c.badMac) {
            pages().h264Page().PageControl46->SetActivePage(pages().h264Page().IpInOutTab);
            typeInto(pages().h264Page().MaskEdit3, 9, "", 1); // "00-1A-2B- C-4D-5E"
        }
        std::vector<int> waits;
        // Records waits of a second or more, so short waits during the exchange do not count; what
        // remains must be a single one of 2000 ms.
        frm->link.OnWaitMs = [&waits](int ms) {
            if (ms >= 1000)
                waits.push_back(ms);
        };
        // Keeps the case without an answer short.
        frm->link.TcpAckTries = 3;
        ScriptedDialogs boxes;
        dev.clearReceived();
        frm->frame.SendButton->trigger();
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(waits, std::vector<int>{2000});
        const QList<QByteArray> frames = sets(dev);
        // Both frames go out in each case, even when the parameter frame was never answered.
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].toHex(' '), cappedParameterFrame().toHex(' '));
        // The same bytes are expected for the MAC with a blank, as the stored MAC is sent in its
        // place.
        EXPECT_EQ(frames[1].toHex(' '), hexBytes("01 01 00 1C 08 12 00 1E  EF 01 02 03  C0 A8 01 32  C0 A8 01 01"
                                                 "  FF FF FF 00  04 D2  00 1A 2B 3C 4D 5E  00 11 22 33 44 55")
                                            .toHex(' '));
        // However the exchange went, the link is released, the button enabled again and the wait
        // cursor taken away.
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        frm.reset();
    }
}

// A value too large for its field leaves out the frame it belongs to, said
// by what was left out, and the other frame goes out before "Finish".
TEST_F(H264EncoderPageTest, AValueThatDoesNotFitLeavesOutItsFrameOnly) {
    // Must come before the click in the next call, which reads this block.
    answerBlock(block(1, 7, 0));
    takeBothFramesAndClick();
    H264EncoderPage& page = pages().h264Page();
    // Both fields are two bytes wide, so 65535 is the largest value that fits: hexadecimal 1FFFF
    // is 131071, and the decimal port 70000 is above it too. Each row names the frame that still
    // goes out, which is the one without the bad field.
    struct Case {
        QWidget* tab;
        QLineEdit* edit;
        const char* typed;
        const char* message;
        const char* sent; // the frame that goes out
    } cases[] = {
        {page.SystemParameterTab, page.h264B, "1FFFF",
         "Invalid value for PMT PID: \"1FFFF\". The encoder parameters were not sent.", "01 01 00 1C"},
        {page.IpInOutTab, page.h264udp, "70000",
         "Invalid value for destination UDP port: \"70000\". The network settings were not sent.", "01 01 00 88"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page.PageControl46->SetActivePage(c.tab);
        // Kept to be put back at the end: a PMT PID left at 1FFFF would hold back the parameter
        // frame that the second case expects.
        const QString before = c.edit->text();
        typeInto(c.edit, -1, QString::fromLatin1(c.typed));
        ScriptedDialogs boxes;
        dev.clearReceived();
        frm->frame.SendButton->trigger();
        EXPECT_EQ(boxes.texts(), (QStringList{c.message, "Finish"}));
        const QList<QByteArray> frames = sets(dev);
        ASSERT_EQ(frames.size(), 1);
        EXPECT_TRUE(frames[0].startsWith(hexBytes(c.sent)));
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        c.edit->setText(before);
    }
}

// A field that is no number ends "Send Setting" on its error path, as the
// conversion that meets it does: "send Error!" and nothing after it, no
// "Finish". A second encoder whose block could not be read shows no choice
// and no text: its send writes nothing, rather than the values read from
// the first.
TEST_F(H264EncoderPageTest, AFieldThatIsNoNumberEndsTheSendWithSendError) {
    FakeTcpDevice other;
    other.setGreeting(kHeader);
    // The second encoder greets as usual but answers the block request without a block.
    other.addRule(FakeRule::exact(frames::H264BlockRequest(), hexBytes("01 07 00 00")));
    other.start();
    // Written before the window opens, in place of the tree with one encoder from SetUp().
    writeTree({"F", "\tH.264 HD Encoder", "\t\tEnc", "\t\tEnc2"});
    answerBlock(block(1, 7, 0));
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 88"), kHeader + kDone));
    dev.addRule(FakeRule::prefix(hexBytes("01 01 00 1C"), kHeader + kDone));
    set("Enc", "IP Address", "");
    set("Enc2", "IP Address", "");
    openShown();
    set("Enc", "IP Address", dev.address());
    set("Enc2", "IP Address", other.address());
    H264EncoderPage& page = pages().h264Page();
    struct Case {
        const char* what;
        QWidget* tab;
        QLineEdit* emptied;
        // The parameter frame is built and sent before the network values are converted. An empty
        // bit rate therefore stops both frames, while an empty port stops the send when the
        // parameters are already out.
        QList<QByteArray> sent; // the starts of the frames that go out
    } cases[] = {
        {"video bit rate emptied", page.SystemParameterTab, page.h2649, {}},
        {"destination UDP port emptied", page.IpInOutTab, page.h264udp, {hexBytes("01 01 00 88")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Going to the other encoder and back reads the first one's block again, which fills the
        // field that the previous case emptied; the check on "8000" confirms it.
        clickNode("Enc2");
        clickNode("Enc");
        ASSERT_EQ(page.h2649->text(), "8000");
        page.PageControl46->SetActivePage(c.tab);
        // Emptied by key presses, one delete per character from the start, as a user would do it.
        typeInto(c.emptied, 0, "", int(c.emptied->text().size()));
        ASSERT_EQ(c.emptied->text(), "");
        ScriptedDialogs boxes;
        dev.clearReceived();
        frm->frame.SendButton->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{"send Error!"});
        const QList<QByteArray> frames = sets(dev);
        // Stops on a different count, since the loop below uses the same index for both lists.
        ASSERT_EQ(frames.size(), c.sent.size());
        for (qsizetype i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(frames[i].startsWith(c.sent[i]));
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }

    SCOPED_TRACE("the second encoder, its block not read");
    clickNode("Enc2");
    // The text is gone although the first encoder's "8000" was shown before, so nothing of that
    // device can be sent to this one.
    EXPECT_EQ(page.h2649->text(), "");
    ScriptedDialogs boxes;
    frm->frame.SendButton->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{"send Error!"});
    // Counted at the second device, the one now selected: its send ended before the first frame.
    EXPECT_EQ(sets(other).size(), 0);
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());
}

} // namespace
