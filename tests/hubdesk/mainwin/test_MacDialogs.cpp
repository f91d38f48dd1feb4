/*
 * Drives the three MAC dialogs (TForm9 from the popup item, TForm4 by F1, TForm18 by F3) against
 * fake TCP devices and compares the exact bytes sent, the boxes shown and the state left behind. A
 * case gives the fakes their reply rules, points the devices' sections at them, queues the
 * password and then opens the dialog, since the prompt comes up inside the trigger or key press.
 * What the fake received is cleared before a click, so that an equality check covers that click
 * alone. The link's DeviceBusy and TwoMuxBusy flags are shared with other exchanges: a handler
 * waits while they are held and has to leave them at 0.
 */
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "common/IPEdit.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "platform/EventLoop.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// Answers the maintenance prompt as long as the settings store no maintenance_password that
// differs; the refusals case stores one to make it fail.
const char* const kPassword = "90619072";

// One tree serves all the cases. ENC and ENC2 are of the same type, so that a case can move the
// link to a like device and see which of the two gets the frame.
class MacDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // One tab marks a device type and two tabs a device under it. The tree is written before
        // open(), so the window comes up with these devices in it.
        writeTree({"F1", "\tTwo Separate Outputs Mux", "\t\tMUX", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC", "\t\tENC2",
                   "\tQPSK Modulator(250-750M)", "\t\tQPSK", "\tH.264 HD Encoder", "\t\tH264",
                   "\tLow Rate Encoder(4 in 1)", "\t\tLOW", "\tStand Alone Scrambler(Mux)", "\t\tSCR"});
        open();
    }
    // A greeting device at its own address, the device's section pointing at it.
    void device(FakeTcpDevice& fake, const QString& name) {
        // The greeting is in place before the fake starts, so that even the first connection finds
        // it.
        fake.setGreeting(hexBytes("01 06 00 00"));
        fake.start();
        set(name, "IP Address", fake.address());
    }
    // The selected device's key press behind the maintenance password.
    void press(const QString& node, const QString& code, Qt::Key key, ScriptedDialogs& boxes) {
        // The type code is set after the selection, so that the key press finds the kind the case
        // names whatever selecting the node left there. The password is queued before the key,
        // because the prompt is answered while the key is being handled.
        select(node);
        frm->tree.DeviceTypeCode = devkind::FromCode(code);
        boxes.answerInput(kPassword);
        QTest::keyClick(frm->tree.TreeView1, key);
    }
    QAction* popupMac() const { return frm->frame.MAC1; }
    // An encoder answering the status read with that block.
    static void answerStatus(FakeTcpDevice& enc, const QByteArray& status = QByteArray(336, '\0')) {
        // The reply is 12 bytes of head and echoed request, then the block. The last two of the
        // 12, 01 50, give the block's length: 0x0150 = 336. A status of another size would
        // contradict them.
        enc.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                    hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + status));
    }
    // Every tab on the way to w made current, as the user clicks them.
    static void showTabsOf(QWidget* w) {
        // Collects the tab widgets from w upwards. A page of a QTabWidget sits in an inner stack,
        // so the tab widget is the page's grandparent; the cast yields null, and the step is
        // passed over, for other parents. Prepending puts the outermost pair first.
        QList<std::pair<QTabWidget*, QWidget*>> path;
        for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget());
                tabs && tabs->indexOf(child) >= 0)
                path.prepend({tabs, child});
        // Outermost first, because an inner tab bar cannot be clicked while the page that holds it
        // is hidden.
        for (const auto& [tabs, page] : path) {
            const int i = tabs->indexOf(page);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
            // A failed ASSERT leaves this helper, not the test that called it.
            ASSERT_EQ(tabs->currentIndex(), i);
        }
    }
};

// ---- TForm9 through "Edit MAC Address" ----

TEST_F(MacDialogTest, MultiplexerMacIsReadBehindThePasswordAndWrittenBack) {
    FakeTcpDevice mux;
    // The reply is 18 bytes: 4 of head, the 8 of the request echoed, then the 6 of the MAC that
    // fill the edits from left to right.
    mux.addRule(FakeRule::exact(hexBytes("01 02 00 0A 03 38 00 06"),
                                hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E")));
    // Matches the set whose MAC ends in 5F and accepts it with 01 07 00 00 after the head.
    mux.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5F"), hexBytes("01 08 00 00 01 07 00 00")));
    // A MAC that starts with FF is answered 01 08 00 00 instead, which the dialog must report as a
    // failure.
    mux.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 03 38 00 06 FF"), hexBytes("01 08 00 00 01 08 00 00")));
    device(mux, "MUX");
    select("MUX");
    ScriptedDialogs boxes;
    boxes.answerInput(kPassword);
    popupMac()->trigger();
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "System Setting");
    EXPECT_EQ(boxes.shown()[0].text, "Please input password：    ");
    EXPECT_EQ(boxes.shown()[0].echo, plat::EchoMode::Password);
    // The flag covers the read, not the life of the dialog: it is free again while the dialog is
    // still open.
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    TForm9* d = shell().equipmentDialogs().Form9;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled()); // the dialog disables nothing
    QStringList shown;
    for (plat::TEdit* e : d->Edits)
        shown << e->Text();
    EXPECT_EQ(shown, (QStringList{"00", "1A", "2B", "3C", "4D", "5E"})); // reply byte 8 leftmost

    // Typed keys: hex digits only.
    d->Edits[5]->selectAll();
    // Of the five keys g, x and the colon are dropped, leaving "5f"; the edit keeps the lower
    // case, and the byte goes out as 5F.
    QTest::keyClicks(d->Edits[5], "g5x:f");
    EXPECT_EQ(d->Edits[5]->Text(), "5f");
    mux.clearReceived();
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // 14 bytes are 8 of command head and 6 of MAC.
    ASSERT_TRUE(mux.waitForReceived(14, 2000));
    EXPECT_EQ(mux.received(), hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5F"));
    EXPECT_EQ(boxes.last().text, "MAC address revising!");
    EXPECT_TRUE(d->isVisible()); // it stays open

    // A field with one digit is read as hex; an empty one makes OK do
    // nothing, and says nothing.
    mux.clearReceived();
    d->Edits[5]->SetText("5");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    ASSERT_TRUE(mux.waitForReceived(14, 2000));
    EXPECT_EQ(mux.received(), hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 05"));
    // Counted after the set ending in 05, for which the fake has no rule, so that whatever that
    // click said does not weigh on the check of the empty field.
    const std::size_t said = boxes.count();
    mux.clearReceived();
    d->Edits[5]->SetText("");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), said);
    EXPECT_TRUE(mux.received().isEmpty());

    // Another answer than 01 07 00 00.
    d->Edits[0]->SetText("FF");
    // The last field has to be filled again, since an empty one would stop OK before it sends; the
    // FF in the first field then picks the refusing rule.
    d->Edits[5]->SetText("5F");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, "MAC address revisin failed!");

    QTest::mouseClick(d->Button2, Qt::LeftButton); // "Cancel" closes and frees it
    // The dialog frees itself by a deferred delete, which needs an event loop to be carried out.
    // Delivering it by hand lets Form9 be checked for null right away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell().equipmentDialogs().Form9, nullptr);
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(MacDialogTest, MultiplexerMacRefusalsLeaveTheTimeTableFlagAsTheyFoundIt) {
    FakeTcpDevice mux;
    // 01 07 00 00 is an answer, but not the 01 06 00 00 with data that the read needs, so an item
    // that gets past the password still fails.
    mux.addRule(FakeRule::exact(hexBytes("01 02 00 0A 03 38 00 06"), hexBytes("01 07 00 00")));
    device(mux, "MUX");
    select("MUX");
    ScriptedDialogs boxes;

    // The time-table sender holds the multiplexer: the item waits its turn
    // with the window served (nothing asked, sent or said) and runs once
    // the sender lets go.
    frm->link.TwoMuxBusy = 1;
    // Queued while the item is still waiting, for the prompt that comes up once the flag is
    // released.
    boxes.cancelInput();
    popupMac()->trigger();
    // Twenty turns of the event loop give the waiting item ample chance to run too early.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 1);
    frm->link.ReleaseTwoMuxBusy();
    plat::pumpUntil([&] { return boxes.count() > 0; }, 10000); // a hang guard only
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please input password：    ");
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    // The password comes before the connection: a cancelled prompt leaves the multiplexer without
    // a single connect.
    EXPECT_EQ(mux.connectionCount(), 0);

    // The connections column is a running total, since the fake's count is not reset between rows:
    // 0, 0, then 1 for the row that gets as far as the read.
    const struct {
        const char* name;
        std::function<void()> answer;
        QString said;
        int connections;
    } cases[] = {
        {"cancelled", [&] { boxes.cancelInput(); }, QString(), 0},
        {"the built-in password no longer fits a stored one",
         [&] {
             set("system", "maintenance_password", "0a40f1944bc82f6beb339de1e6c11745");
             boxes.answerInput(kPassword);
         },
         "Password error!", 0},
        {"the device has no MAC to give",
         [&] {
             set("system", "maintenance_password", "");
             // Undoes what the row before it stored, so that the built-in password fits again. The
             // rows therefore depend on their order.
             TMyIniFile(settingsPath()).DeleteKey("system", "maintenance_password");
             boxes.answerInput(kPassword);
         },
         "MAC address Revising failed!", 1},
    };
    for (const auto& c : cases) {
        boxes.clear();
        c.answer();
        popupMac()->trigger();
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0) << c.name;
        // One box is the prompt alone, two are the prompt and the message that ends the item.
        EXPECT_EQ(boxes.count(), c.said.isEmpty() ? 1u : 2u) << c.name;
        if (!c.said.isEmpty()) {
            EXPECT_EQ(boxes.last().text, c.said) << c.name;
        }
        EXPECT_EQ(mux.connectionCount(), c.connections) << c.name;
        EXPECT_EQ(shell().equipmentDialogs().Form9, nullptr) << c.name;
        EXPECT_TRUE(frm->window.isEnabled()) << c.name;
    }

    // Another exchange has the device link: the item waits its turn before
    // the password (nothing asked or said), and asks it once when its turn
    // comes.
    boxes.clear();
    frm->link.DeviceBusy = 1;
    popupMac()->trigger();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count(), 0u);
    // While it waits for the link the item does not hold the multiplexer's flag, so the time-table
    // sender would not be kept out by an item that has yet to start.
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    EXPECT_EQ(mux.connectionCount(), 1);
    // The answer has to be queued before the link is let go, because the pump below is what brings
    // the prompt up.
    boxes.answerInput(kPassword);
    frm->link.DeviceBusy = 0;
    plat::pumpUntil([&] { return boxes.count() >= 2; }, 10000); // a hang guard only
    EXPECT_EQ(boxes.texts(), (QStringList{"Please input password：    ", "MAC address Revising failed!"}));
    // One more than after the last row of the table: the item that waited made its own connection
    // when it ran.
    EXPECT_EQ(mux.connectionCount(), 2);
    EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// Replies of the multiplexer that do not come whole within the link's read
// time-out (the head alone, the head late, the data cut) end the MAC item
// and the dialog's "OK" where they stand: no alarm row, no box, no frame
// after the request, nothing stored.
TEST_F(MacDialogTest, MultiplexerMacRepliesThatDoNotComeWholeEndTheHandler) {
    FakeTcpDevice mux;
    device(mux, "MUX");
    set("MUX", "Flag", "0"); // as each connect writes it
    select("MUX");
    const QByteArray get = hexBytes("01 02 00 0A 03 38 00 06");
    const QByteArray macReply = hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E");
    // The same MAC as in the read's reply, since the dialog sends its edits back untouched. From
    // here on this name hides the fixture's set(), which is why the Flag is written further up.
    const QByteArray set = hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E");
    const QByteArray revised = hexBytes("01 08 00 00 01 07 00 00");
    const QString prompt = "Please input password：    ";
    // A row holds the same fault for both exchanges. For "data cut" the 18-byte read reply stops
    // after 9 bytes, 5 past the head, and the 8-byte set reply after 6, 2 past the head.
    const struct {
        const char* what;
        std::vector<testsupport::ReplyPiece> item, ok; // the replies to the read and to the set
    } faults[] = {
        {"head alone", {{macReply.left(4)}}, {{revised.left(4)}}},
        {"head late", {{macReply, testsupport::kHeldUntilReleased}}, {{revised, testsupport::kHeldUntilReleased}}},
        {"data cut", {{macReply.left(9)}}, {{revised.left(6)}}},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "item");
            // Rules of the round before would still match the same requests, so the list starts
            // empty.
            mux.rules().clear();
            // In the OK round the read is answered whole, because the dialog must open before its
            // set can meet the fault.
            mux.addRule(ok ? FakeRule::exact(get, macReply) : FakeRule::exact(get, f.item));
            mux.addRule(FakeRule::exact(set, f.ok));
            ScriptedDialogs boxes;
            TForm9* d = nullptr;
            // The dialog is opened ahead of the manual clock, and its prompt is cleared from the
            // boxes, so that the checks below see the OK click alone.
            if (ok) {
                boxes.answerInput(kPassword);
                popupMac()->trigger();
                d = shell().equipmentDialogs().Form9;
                ASSERT_NE(d, nullptr);
                boxes.clear();
            }
            frm->alarms.ListView1->Items.Clear();
            mux.clearReceived();
            // Taken after the dialog has opened and just before the faulty exchange. The Flag
            // already holds what a connect writes, so the connect itself does not change the
            // bytes.
            const QByteArray settings = readBytes(settingsPath());
            testsupport::ManualClock clock;
            {
                // The inner block limits the clock turns to the one exchange under test; the
                // clean-up clicks further down run without them.
                const testsupport::ClockTurns turns(clock, 50);
                if (ok) {
                    QTest::mouseClick(d->Button1, Qt::LeftButton);
                } else {
                    boxes.answerInput(kPassword);
                    popupMac()->trigger();
                }
            }
            // At least 1000 ms on the clock show that the handler waited for the missing bytes and
            // did not give up at once.
            EXPECT_GE(clock.ms(), 1000) << "the link's read time-out";
            // The item shows its password prompt and nothing after it; OK has no prompt, so its
            // list is empty.
            EXPECT_EQ(boxes.texts(), ok ? QStringList() : QStringList{prompt});
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
            EXPECT_EQ(mux.received(), ok ? set : get);
            EXPECT_EQ(readBytes(settingsPath()), settings);
            EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            if (ok) {
                EXPECT_TRUE(d->isVisible());
                // Cancel and the delivered delete take the dialog away, so that the next round
                // opens a new one and Form9 is null after both kinds of round.
                QTest::mouseClick(d->Button2, Qt::LeftButton);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            EXPECT_EQ(shell().equipmentDialogs().Form9, nullptr);
            // The held reply is let go after the checks, so that it cannot reach the handler while
            // the time-out is being tested.
            mux.releaseHeld();
        }
    }
}

// ---- TForm4 through F1 ----

TEST_F(MacDialogTest, MacSettingSendsTheFrameOfTheDeviceKind) {
    // Three kinds of device share one dialog, and the command bytes tell them apart: 02 4C for the
    // encoder, 04 14 for the QPSK modulator, 08 0F for the H.264 encoder, with the same length and
    // MAC after them.
    FakeTcpDevice enc, qpsk, h264;
    QByteArray status(336, '\0');
    // The encoder's MAC lies at bytes 310 to 315 of the status block, counted from 0. The dialog
    // reads it from there when it opens.
    status.replace(310, 6, hexBytes("00 1A 2B 3C 4D 5E"));
    answerStatus(enc, status);
    enc.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 02 4C"), hexBytes("01 08 00 00")));
    qpsk.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 04 14"), hexBytes("01 06 00 00")));
    h264.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 08 0F"), hexBytes("01 06 00 00 01 08 00 00")));
    device(enc, "ENC");
    device(qpsk, "QPSK");
    device(h264, "H264");
    // The same size as the block the fake sends and announces.
    frm->parts.devPages().mpeg2Page().StatusByteCount = 336;

    const struct {
        const char* node;
        const char* code;
        FakeTcpDevice& fake;
        const char* shown; // the MAC the dialog opens with
        const char* frame;
        const char* said;
    } cases[] = {
        {"ENC", "1", enc, "00-1A-2B-3C-4D-5E", "01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F", nullptr},
        {"QPSK", "61", qpsk, "", "01 01 00 0A 04 14 00 06 0A 1B 2C 3D 4E 5F", "succeed!"},
        {"H264", "11", h264, "", "01 01 00 0A 08 0F 00 06 0A 1B 2C 3D 4E 5F", nullptr},
    };
    // Each row opens the dialog anew, so the status read of the encoder comes before the set. The
    // other two have no MAC to show and open with an empty edit.
    for (const auto& c : cases) {
        ScriptedDialogs boxes;
        press(c.node, c.code, Qt::Key_F1, boxes);
        TForm4* d = shell().equipmentDialogs().Form4;
        ASSERT_NE(d, nullptr) << c.node;
        EXPECT_TRUE(d->isVisible()) << c.node;
        // The main window stays usable.
        EXPECT_TRUE(frm->window.isEnabled()) << c.node;
        EXPECT_EQ(d->Edit1->Text(), c.shown) << c.node;
        // Removes what opening the dialog sent; otherwise the encoder's status request would stand
        // in front of the expected frame.
        c.fake.clearReceived();
        d->Edit1->selectAll();
        QTest::keyClicks(d->Edit1, "0a-1b-2c-3d-4e-5f");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        const QByteArray frame = hexBytes(c.frame);
        // Waiting for the full 14 bytes keeps the comparison from running on half a frame.
        ASSERT_TRUE(c.fake.waitForReceived(frame.size(), 2000)) << c.node;
        EXPECT_EQ(c.fake.received(), frame) << c.node;
        if (c.said) {
            EXPECT_EQ(boxes.last().text, c.said) << c.node;
        } else {
            EXPECT_EQ(boxes.count(), 1u) << c.node; // the password prompt only
        }
        EXPECT_TRUE(d->isVisible()) << c.node;
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        EXPECT_TRUE(frm->window.isEnabled()) << c.node;
    }
}

// "Confirm" while a "Read Setting" has the link: no box; the MAC goes out
// once the read has ended.
TEST_F(MacDialogTest, MacSettingConfirmedDuringAReadWaitsItsTurn) {
    FakeTcpDevice enc;
    answerStatus(enc);
    // Kept in a variable because it is added twice: the rules are cleared later to silence the
    // status read, and the set must still be answered.
    const FakeRule macSet = FakeRule::prefix(hexBytes("01 01 00 0A 02 4C"), hexBytes("01 08 00 00"));
    enc.addRule(macSet);
    device(enc, "ENC");
    // A short time-out, since the read below gets no reply and the case has to sit through it.
    frm->link.IdTCPClient.setReadTimeout(200);
    frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    ScriptedDialogs boxes;
    press("ENC", "1", Qt::Key_F1, boxes);
    TForm4* d = shell().equipmentDialogs().Form4;
    ASSERT_NE(d, nullptr);
    d->Edit1->SetText("0A-1B-2C-3D-4E-5F");
    // The encoder keeps its status to itself now: the read waits for it
    // until its reader gives up.
    enc.rules().clear();
    enc.addRule(macSet);
    enc.clearReceived();
    const QByteArray mac = hexBytes("01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F");
    bool clicked = false;
    bool readHeldTheLink = false;
    // Starts as true, the value that fails the check, so that a click that was not made cannot
    // pass for one that waited.
    bool sentAtOnce = true;
    // The hook runs at the waits of the link, and the first of them proves that the read is under
    // way. The flag keeps later waits from posting further clicks.
    frm->link.OnWaitMs = [&](int) {
        if (clicked)
            return;
        clicked = true;
        // The click is posted, not made inside the hook, so that it arrives through the event loop
        // as a user's would, while the read is still waiting.
        QTimer::singleShot(0, frm.get(), [&] {
            readHeldTheLink = frm->link.DeviceBusy.load() != 0;
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            // Looked at as soon as the click returns: the set must not have gone out in the middle
            // of the read.
            sentAtOnce = enc.received().contains(mac);
        });
    };
    boxes.clear();
    // Returns when the read has given up; the posted click is served inside this call.
    frm->frame.ReadButton->trigger();
    // The hook refers to locals of this test and must not outlive them.
    frm->link.OnWaitMs = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(readHeldTheLink);
    EXPECT_FALSE(sentAtOnce);
    EXPECT_FALSE(boxes.texts().contains("Other Operation is in Progress, Please hold on..."));
    plat::pumpUntil([&] { return enc.received().contains(mac); }, 10000); // a hang guard only
    // Compares the end alone, because the read's own request was received before the MAC.
    EXPECT_TRUE(enc.received().endsWith(mac));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(MacDialogTest, MacSettingRefusesAnIncompleteMacAndSendsToItsOwnDevice) {
    FakeTcpDevice enc, enc2;
    answerStatus(enc);
    enc.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 02 4C"), hexBytes("01 08 00 00")));
    device(enc, "ENC");
    device(enc2, "ENC2");
    frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    ScriptedDialogs boxes;
    press("ENC", "1", Qt::Key_F1, boxes);
    TForm4* d = shell().equipmentDialogs().Form4;
    ASSERT_NE(d, nullptr);
    enc.clearReceived(); // the status read the dialog opened with
    // Characters 3, 6, 9, 12 and 15 must be "-", the others hex digits one
    // by one; a position past the end reads as 0.
    const struct {
        const char* text;
        const char* macBytes; // nullptr: refused
    } cases[] = {
        {"0A:1B:2C:3D:4E:5F", nullptr},
        {"0A-1B-2C-3D-4E-5G", nullptr},
        {"0A1B2C3D4E5F", nullptr},
        {"0A-1B-2C-3D-4E", nullptr},
        {"0A-1B-2C-3D-4E-", "0A 1B 2C 3D 4E 00"},
        {"0A-1B-2C-3D-4E-5", "0A 1B 2C 3D 4E 05"},
        {"0a-1b-2c-3d-4e-5f-", "0A 1B 2C 3D 4E 5F"},
    };
    // "0A-1B-2C-3D-4E" has 14 characters and lacks the 15th, the dash, so it is refused. With the
    // dash added the last byte is 00, and with one digit more it is 05, not 50. What follows the
    // 17th character is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        enc.clearReceived();
        const std::size_t before = boxes.count();
        d->Edit1->SetText(c.text);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        if (!c.macBytes) {
            // A refusal adds one box and sends nothing. The count is compared with the one before
            // the click, as boxes of earlier rows stay in the list.
            ASSERT_EQ(boxes.count(), before + 1);
            EXPECT_EQ(boxes.last().text, "MAC Address format error");
            EXPECT_TRUE(enc.received().isEmpty());
            continue;
        }
        const QByteArray frame = hexBytes("01 01 00 0A 02 4C 00 06 ") + hexBytes(c.macBytes);
        ASSERT_TRUE(enc.waitForReceived(frame.size(), 2000));
        EXPECT_EQ(enc.received(), frame);
        EXPECT_EQ(boxes.count(), before);
    }
    enc.clearReceived();

    // Meanwhile the link moved to another encoder: the MAC still goes to
    // the one the dialog was opened for.
    ASSERT_EQ(frm->link.ConnectTcpDevice("ENC2"), 0);
    select("ENC2");
    // Selection, link and type code now all point away from the dialog's device. A dialog that
    // looked at the current kind would send 04 14; the expected frame still has 02 4C.
    frm->tree.DeviceTypeCode = DeviceKind::QpskModulator250;
    d->Edit1->SetText("0A-1B-2C-3D-4E-5F");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    ASSERT_TRUE(enc.waitForReceived(14, 2000));
    EXPECT_EQ(enc.received(), hexBytes("01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F"));
    EXPECT_TRUE(enc2.received().isEmpty());
    // The first connection was made when the dialog opened and carried all the sends of the table;
    // the second was needed to come back from ENC2.
    EXPECT_EQ(enc.connectionCount(), 2);
}

// "Confirm" and "OK" for a device that cannot be reached any more end
// without a word; TForm18 stays open, as after a failed send.
TEST_F(MacDialogTest, ConfirmAndOkForADeviceGoneAwaySayNothing) {
    // Held by pointer so that it can be destroyed in the middle of the case, after which nothing
    // answers at its address.
    auto enc = std::make_unique<FakeTcpDevice>();
    answerStatus(*enc);
    device(*enc, "ENC");
    FakeTcpDevice enc2, low; // low never started
    device(enc2, "ENC2");
    set("LOW", "IP Address", low.address());
    ScriptedDialogs boxes;
    press("ENC", "1", Qt::Key_F1, boxes);
    TForm4* d4 = shell().equipmentDialogs().Form4;
    ASSERT_NE(d4, nullptr);
    // With the link on ENC2, Confirm has to connect to ENC again, which fails once the fake is
    // gone. The MAC must not go to ENC2, which is still within reach.
    ASSERT_EQ(frm->link.ConnectTcpDevice("ENC2"), 0);
    enc.reset();
    boxes.clear();
    d4->Edit1->SetText("0A-1B-2C-3D-4E-5F");
    QTest::mouseClick(d4->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(enc2.received().isEmpty());

    // TForm18 opens even though nothing listens at this address, because opening it makes no
    // connection; the failure comes with OK.
    press("LOW", "12", Qt::Key_F3, boxes);
    TForm18* d18 = shell().equipmentDialogs().Form18;
    ASSERT_NE(d18, nullptr);
    boxes.clear();
    d18->MaskEdit1->SetText("00-1A-2B-3C-4D-5F");
    QTest::mouseClick(d18->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(d18->isVisible());
}

TEST_F(MacDialogTest, TheMacDialogsEnglishOnlyTextsStayEnglishInChineseMode) {
    // The set-up has already opened a window, so it is dropped and a new one opened after the
    // language is stored; the check on Chinese() makes sure that the setting took hold.
    frm.reset();
    set("system", "language", "1");
    open();
    ASSERT_TRUE(frm->text.Chinese());
    FakeTcpDevice enc;
    answerStatus(enc);
    device(enc, "ENC");
    frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    ScriptedDialogs boxes;
    press("ENC", "1", Qt::Key_F1, boxes);
    TForm4* d = shell().equipmentDialogs().Form4;
    ASSERT_NE(d, nullptr);
    enc.clearReceived();
    d->Edit1->SetText("0A:1B:2C:3D:4E:5F");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, "MAC Address format error");
    EXPECT_TRUE(enc.received().isEmpty());

    // The multiplexer's MAC read that does not answer 01 06 00 00.
    FakeTcpDevice mux;
    // Another refusal than the 01 07 00 00 of the refusals case, with the same message.
    mux.addRule(FakeRule::exact(hexBytes("01 02 00 0A 03 38 00 06"), hexBytes("01 08 00 00")));
    device(mux, "MUX");
    select("MUX");
    boxes.answerInput(kPassword);
    popupMac()->trigger();
    EXPECT_EQ(boxes.last().text, "MAC address Revising failed!");
}

// Both encoders report through the same page, so a status kept from the last poll could belong to
// the wrong one. F1 on ENC must show the MAC of ENC although ENC2 was read later.
TEST_F(MacDialogTest, MacSettingShowsItsOwnEncodersMacAfterTheAlarmPollReadAnother) {
    FakeTcpDevice enc, enc2;
    for (auto [fake, mac] : {std::pair{&enc, "00 1A 2B 3C 4D 5E"}, std::pair{&enc2, "00 AA BB CC DD EE"}}) {
        QByteArray status(336, '\0');
        status.replace(310, 6, hexBytes(mac));
        answerStatus(*fake, status);
    }
    device(enc, "ENC");
    device(enc2, "ENC2");
    frm->alarms.Timer1Timer(); // ENC, then ENC2 polled
    // Without this the case would prove nothing: the poll must have reached the second encoder for
    // its MAC to be the last one read.
    ASSERT_TRUE(enc2.received().contains(hexBytes("01 02 00 04 02 FF 00 00")));
    ScriptedDialogs boxes;
    press("ENC", "1", Qt::Key_F1, boxes);
    TForm4* d = shell().equipmentDialogs().Form4;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Edit1->Text(), "00-1A-2B-3C-4D-5E");
    QTest::mouseClick(d->Button2, Qt::LeftButton);
}

// ---- TForm18 through F3 ----

TEST_F(MacDialogTest, SystemSettingOfTheH264EncoderKeepsVersionAndMacForItsSend) {
    // No fake stands behind this device: OK puts the version and the MAC into the encoder's page
    // and needs no connection. The two values set here are what the dialog opens with.
    frm->parts.devPages().h264Page().H264VersionNumber = 5;
    frm->state.MacAddressText2 = "00-11-22-33-44-55";
    ScriptedDialogs boxes;
    press("H264", "11", Qt::Key_F3, boxes);
    TForm18* d = shell().equipmentDialogs().Form18;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "系统设置");
    // This dialog disables the main window, unlike TForm9 and TForm4.
    EXPECT_FALSE(frm->window.isEnabled());
    EXPECT_EQ(d->Edit1->Text(), "5");
    EXPECT_EQ(d->MaskEdit1->Text(), "00-11-22-33-44-55");
    EXPECT_FALSE(d->MaskEdit1->isVisibleTo(d)); // "IP In/Out" is hidden

    d->Edit1->selectAll();
    QTest::keyClicks(d->Edit1, "2468"); // none of them taken
    EXPECT_EQ(d->Edit1->Text(), "5");
    // The refused keys left the selection in place, so the 3 replaces the 5 and does not follow
    // it.
    QTest::keyClicks(d->Edit1, "3");
    EXPECT_EQ(d->Edit1->Text(), "3");
    d->Edit1->SetText("2"); // pasted
    // SetText goes round the key filter, so OK checks the version again. The 2 is refused, the
    // edit gets the stored 5 back and the page keeps its number.
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, "版本错误！");
    EXPECT_EQ(boxes.last().caption, "提示");
    EXPECT_EQ(d->Edit1->Text(), "5");
    EXPECT_EQ(frm->parts.devPages().h264Page().H264VersionNumber, 5);

    // A partly filled MAC: the box, the extension board's MAC back in the
    // edit, the version kept, and the dialog closes all the same.
    H264EncoderPage& page = frm->parts.devPages().h264Page();
    page.MaskEdit1->SetText("00-11-22-33-44-55");
    d->MaskEdit1->SetText("00-11-22-33-44-  ");
    d->Edit1->SetText("7");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.last().text, "MAC地址错误！");
    EXPECT_EQ(boxes.last().caption, "提示");
    EXPECT_EQ(d->MaskEdit1->Text(), "00-11-22-33-44-55");
    // The 7 is taken although the MAC beside it was refused; a bad MAC does not undo the version.
    EXPECT_EQ(page.H264VersionNumber, 7);
    EXPECT_EQ(page.MaskEdit1->Text(), "00-11-22-33-44-55");
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());

    press("H264", "11", Qt::Key_F3, boxes);
    d = shell().equipmentDialogs().Form18;
    ASSERT_NE(d, nullptr);
    // The dialog opens with the number the page kept from the refused round.
    EXPECT_EQ(d->Edit1->Text(), "7");
    d->MaskEdit1->SetText("00-11-22-33-44-66");
    d->Edit1->SetText("3");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(page.H264VersionNumber, 3);
    EXPECT_EQ(page.MaskEdit1->Text(), "00-11-22-33-44-66");
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(MacDialogTest, SystemSettingSendsTheNetworkSettingsOfTheMultiplexers) {
    FakeTcpDevice low, scr;
    low.addRule(FakeRule::prefix(hexBytes("01 01 00 04 0B FF 00 09"), hexBytes("01 08 00 00 01 08 00 00 01 08 00 00")));
    // The length is passed because the text holds zero bytes: without it the array would end after
    // two. It is 8 escaped bytes and the 7 letters, 15 in all.
    scr.addRule(FakeRule::prefix(hexBytes("01 01 00 25 0A FF 00 21 00 12"),
                                 hexBytes("01 08 00 00") + QByteArray("\x01\x01\x00\x00\x00\x00\x00\x00hasrece", 15)));
    device(low, "LOW");
    device(scr, "SCR");
    MuxPrograms& mux = frm->parts.mux();
    // Both multiplexers get the same values, so that their frames differ in the head and the last
    // byte alone. The stream MAC is left out, as it comes from the dialog.
    for (MuxPrograms::NetworkBoxes* b : {&mux.EncoderNet, &mux.ScramblerNet}) {
        b->ip->SetIPString("192.168.1.10");
        b->mask->SetIPString("255.255.255.0");
        b->gateway->SetIPString("192.168.1.1");
        b->destination->SetIPString("239.1.1.1");
        b->port->SetText("5004");
        b->targetMac->SetText("00-11-22-33-44-55");
    }
    // Checked, this box gives the 00 that ends the scrambler's frame; unchecked, the settings text
    // ends in 1.
    mux.scs8->SetChecked(true);
    frm->state.MacAddressText1 = "00-1A-2B-3C-4D-5E";

    const struct {
        const char* node;
        const char* code;
        FakeTcpDevice& fake;
        plat::TMaskEdit* pageMac;
        const char* frame;
    } cases[] = {
        {"LOW", "12", low, mux.EncoderNet.streamMac,
         "01 01 00 04 0B FF 00 09 C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5F EF 01 01 01 13 8C "
         "00 11 22 33 44 55"},
        {"SCR", "10", scr, mux.ScramblerNet.streamMac,
         "01 01 00 25 0A FF 00 21 00 12 C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5F EF 01 01 01 13 8C "
         "00 11 22 33 44 55 00"},
    };
    for (const auto& c : cases) {
        ScriptedDialogs boxes;
        press(c.node, c.code, Qt::Key_F3, boxes);
        TForm18* d = shell().equipmentDialogs().Form18;
        ASSERT_NE(d, nullptr) << c.node;
        EXPECT_FALSE(d->Edit1->isVisibleTo(d)) << c.node;
        EXPECT_EQ(d->MaskEdit1->Text(), "00-1A-2B-3C-4D-5E") << c.node;

        // A partly filled MAC is refused and the old one put back. Here the dialog stays open for
        // another try, whereas for the H.264 encoder it closes.
        d->MaskEdit1->SetText("00-1A-2B-3C-4D-  ");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        EXPECT_EQ(boxes.last().text, "MAC地址错误！") << c.node;
        EXPECT_EQ(d->MaskEdit1->Text(), "00-1A-2B-3C-4D-5E") << c.node;
        // The MAC is checked before the device is contacted, and opening the dialog does not
        // connect either.
        EXPECT_EQ(c.fake.connectionCount(), 0) << c.node;

        d->MaskEdit1->SetText("00-1A-2B-3C-4D-5F");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        const QByteArray frame = hexBytes(c.frame);
        ASSERT_TRUE(c.fake.waitForReceived(frame.size(), 2000)) << c.node;
        EXPECT_EQ(c.fake.received(), frame) << c.node;
        EXPECT_EQ(c.pageMac->Text(), "00-1A-2B-3C-4D-5F") << c.node;
        // The password prompt and the MAC error; the send that followed said nothing.
        EXPECT_EQ(boxes.count(), 2u) << c.node;
        EXPECT_FALSE(d->isVisible()) << c.node;
        EXPECT_TRUE(frm->window.isEnabled()) << c.node;
        // The next row expects the dialog to open with the address ending in 5E, so the starting
        // value is put back after the send.
        frm->state.MacAddressText1 = "00-1A-2B-3C-4D-5E";
    }

    // A port too large for its field: said, nothing sent, the dialog closes
    // as after a send. A port that is no number ends the handler where it
    // stands: no box, nothing sent, the dialog stays.
    for (const auto& c : cases) {
        for (const char* port : {"70000", "abc"}) {
            // Tells the two bad ports apart: 70000 is a number above 65535, the most a two-byte
            // port can hold, while "abc" is none. The count of boxes and the state of the dialog
            // both follow from it.
            const bool number = QByteArray(port) == "70000";
            (c.code == QByteArray("12") ? mux.EncoderNet : mux.ScramblerNet).port->SetText(port);
            c.fake.clearReceived();
            ScriptedDialogs boxes;
            press(c.node, c.code, Qt::Key_F3, boxes);
            TForm18* d = shell().equipmentDialogs().Form18;
            ASSERT_NE(d, nullptr) << c.node;
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            // The password's box, then the refusal's.
            ASSERT_EQ(boxes.count(), number ? 2u : 1u) << c.node << port;
            if (number)
                EXPECT_EQ(boxes.last().text, "Invalid value for UDP port: \"70000\". The network settings were not sent.")
                    << c.node;
            EXPECT_TRUE(c.fake.received().isEmpty()) << c.node << port;
            EXPECT_EQ(d->isVisible(), !number) << c.node << port;
            if (d->isVisible())
                QTest::mouseClick(d->Button2, Qt::LeftButton);
            // Holds for both ports: the main window comes back whether OK closed the dialog or
            // Cancel did.
            EXPECT_TRUE(frm->window.isEnabled()) << c.node << port;
        }
    }
}

// A MAC address left half typed: Tab is refused by the edit, the error ends
// in the window's handler, which says nothing, and the program goes on with
// the user still in the field; the value is not taken.
TEST_F(MacDialogTest, AHalfTypedMacIsRefusedWhenTheUserLeavesItAndTheProgramGoesOn) {
    // Focus and tab clicks need a window that is really on the screen, so this case shows it and
    // waits for it.
    frm->window.resize(1024, 768);
    frm->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    MuxPrograms& mux = frm->parts.mux();
    H264EncoderPage& h264 = frm->parts.devPages().h264Page();
    const struct {
        const char* what;
        const char* node;
        // A function and not a pointer, because the field is fetched after the node has been
        // clicked, and the dialog's edit does not exist until F3 has opened it.
        std::function<plat::TMaskEdit*()> field;
    } cases[] = {
        {"system setting dialog", "LOW",
         [&]() -> plat::TMaskEdit* {
             // Its own set of answers, gone when the dialog is open, so that the password prompt
             // is not counted among the boxes below.
             ScriptedDialogs password;
             press("LOW", "12", Qt::Key_F3, password);
             TForm18* d = shell().equipmentDialogs().Form18;
             return d ? d->MaskEdit1 : nullptr;
         }},
        {"low-rate encoder, TS over IP", "LOW", [&] { return mux.EncoderNet.targetMac; }},
        {"scrambling multiplexer, TS over IP", "SCR", [&] { return mux.ScramblerNet.targetMac; }},
        // Its stream MAC is disabled for typing.
        {"H.264 encoder, target MAC", "H264",
         [&] {
             h264.H264VersionNumber = 5; // the clicked device has the "IP In/Out" tab
             h264.ApplyH264Visibility();
             return h264.MaskEdit3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clickNode(c.node);
        plat::TMaskEdit* mac = c.field();
        ASSERT_NE(mac, nullptr);
        // An edit on a hidden page cannot take the focus, so its tabs are brought to the front
        // first.
        showTabsOf(mac);
        QWidget* window = mac->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ScriptedDialogs boxes; // any box would be a failure here
        QTest::mouseClick(mac, Qt::LeftButton, {}, QPoint(4, mac->height() / 2));
        ASSERT_TRUE(mac->hasFocus());
        const QString before = mac->Text();
        // Home puts the cursor on the first position whatever the click chose, so Delete blanks
        // one character there and the MAC is no longer complete.
        QTest::keyClick(mac, Qt::Key_Home);
        QTest::keyClick(mac, Qt::Key_Delete);
        ASSERT_FALSE(mac->Complete()) << mac->Text().toStdString();
        QTest::keyClick(mac, Qt::Key_Tab);
        // Lets events still queued after the Tab run, so that a late change of focus or a late box
        // would be seen.
        plat::processMessages();
        EXPECT_TRUE(mac->hasFocus());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(boxes.count(), 0u);
        // The half-typed text stays as the user left it; the earlier value is not put back.
        EXPECT_NE(mac->Text(), before);
        // Once complete, the user may leave it.
        QTest::keyClick(mac, Qt::Key_Home);
        // Twelve digits without dashes are enough, as the mask supplies the separators.
        QTest::keyClicks(mac, "001A2B3C4D5E");
        ASSERT_TRUE(mac->Complete()) << mac->Text().toStdString();
        QTest::keyClick(mac, Qt::Key_Tab);
        plat::processMessages();
        EXPECT_FALSE(mac->hasFocus());
        if (window != frm.get())
            window->close();
        // The dialog had disabled the main window, and the next row must be able to click in it.
        frm->window.setEnabled(true);
    }
}

// Building the settings text checks both MACs. A good one is remembered in the shared state, and a
// bad one is replaced by the address remembered for its field, with a box to say so.
TEST_F(MacDialogTest, NetworkSettingsSendTheLastAcceptedMacInPlaceOfABadOne) {
    MuxPrograms& mux = frm->parts.mux();
    mux.EncoderNet.ip->SetIPString("10.0.0.2");
    mux.EncoderNet.streamMac->SetText("00-1A-2B-3C-4D-5E");
    mux.EncoderNet.targetMac->SetText("00-11-22-33-44-5G");
    frm->state.MacAddressText2 = "00-11-22-33-44-55";
    ScriptedDialogs boxes;
    EXPECT_EQ(mux.EncoderNetSettingsText(),
              "10.0.0.2;0.0.0.0;0.0.0.0;00-1A-2B-3C-4D-5E;0.0.0.0;0;00-11-22-33-44-55;");
    EXPECT_EQ(boxes.texts(), QStringList{"MAC Address error"});
    EXPECT_EQ(mux.EncoderNet.targetMac->Text(), "00-11-22-33-44-55");
    EXPECT_EQ(frm->state.MacAddressText1, "00-1A-2B-3C-4D-5E"); // accepted

    // The box as it starts fails, and the accepted one goes instead.
    boxes.clear();
    mux.ScramblerNet.streamMac->SetText("00-  -  -  -  -  ");
    // Unchecked, so the text must end in 1.
    mux.scs8->SetChecked(false);
    EXPECT_TRUE(mux.ScramblerNetSettingsText().endsWith(";1"));
    EXPECT_EQ(boxes.count(), 2u); // both boxes of the untouched page
}

} // namespace
