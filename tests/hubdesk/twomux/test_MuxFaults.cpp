// Exchanges of the two-output multiplexer's page against each way a reply
// goes wrong (cut and nothing after, cut with the rest late, garbled, the
// link closed mid-reply, no reply): the failure path of the handler,
// nothing stored or shown from the broken reply, no success text for a
// read, no frame to the multiplexer beside it.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/twomux/MuxFrames.h"
#include "platform/Chart.h"
#include "platform/Timer.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/hubdesk/SelectionMoves.h"

#include <QGuiApplication>

#include <functional>
#include <map>

namespace {

using testsupport::FaultSwitch;
using testsupport::ReplyFault;
using testsupport::ScriptedDialogs;

class MuxFaultsTest : public TwoMuxFixture {
protected:
    FakeTcpDevice otherDev;
    FakeTwoOutputMux other{otherDev};

    // The step with the first reply to `request` spoiled by the fault: it
    // showed the row's boxes (none for a fault not named), and the fault
    // struck once.
    void runSpoiled(ReplyFault fault, const QByteArray& request, int lateMs, const std::function<void()>& step,
                    const std::map<ReplyFault, QStringList>& boxes) {
        otherDev.clearReceived();
        fake.ClearLog();
        dev.rules().setFault(FaultSwitch{fault, request, lateMs, 1});
        ScriptedDialogs dialogs;
        pagefaults::WindowHolds served(frm->link.IdTCPClient);
        step();
        // Served throughout.
        EXPECT_LE(served.longestMs(), pagefaults::kLongestHoldMs);
        const int spoiled = dev.rules().spoiledCount();
        dev.rules().setFault(ReplyFault::None);
        const auto want = boxes.find(fault);
        EXPECT_EQ(dialogs.texts(), want == boxes.end() ? QStringList{} : want->second);
        EXPECT_EQ(spoiled, 1);
    }
    // The key column: a key toward Mux2 while the exchange waits, once
    // the fault has struck, or, for a write that waits for nothing after
    // its reply, at its first wait.
    void withKeyTowardMux2(const char* what, selectionmoves::Move key, const QString& selectedWithout,
                           const std::function<void()>& row, bool afterFault = true) {
        SCOPED_TRACE(std::string(what) + ", a key toward Mux2");
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Mux2", key, selectedWithout,
            [this, afterFault] { return !afterFault || dev.rules().spoiledCount() > 0; }, row);
    }
};

TEST_F(MuxFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    otherDev.start();
    openOnDevice(false, {"\t\tMux2", "\tQAM Modulator", "\t\tQ"});
    set("Mux2", "IP Address", otherDev.address());
    frm->link.IdTCPClient.setReadTimeout(150);
    serveAllInputs();
    fake.SetRegister(0x2C, hexBytes("00 00 94 70"));
    const QString finish = "Finish!", inputFailed = "Refresh input failed!", sendFailed = "Sending setting failed!";
    two().MuxAckTryLimit = 3;
    struct Exchange {
        const char* what;
        QByteArray request;
        int tab; // of the page's tabs, -1 none
        std::function<void()> run;
        std::map<ReplyFault, QStringList> boxes; // none for a fault not named
        std::function<void()> check;
        // A read's reply may also come with another head, or that head alone.
        std::vector<ReplyFault> faults = testsupport::replyFaults();
    };
    const Exchange exchanges[] = {
        // The version read when the device is clicked: none kept from a
        // broken reply.
        {"identity on the click", twomux::GetRequest(0x80), -1,
         [&] {
             clickNode("Q");
             clickNode(device);
         },
         {},
         [&] { EXPECT_EQ(frm->tree.HardwareVersionText, ""); },
         testsupport::readFaults()},
        // Input 3's first table reply: refused, gone wrong or broken off,
        // it ends the read-out with its failure text; input 3 keeps its keys.
        {"Read out input", twomux::GetRequest(0x02), 0, [&] { clickButton(two().BitBtn2); },
         pagefaults::every({inputFailed}),
         [&] { EXPECT_EQ(key("iprogram_id").split('\\').value(2), "OLD,"); },
         testsupport::readFaults()},
        {"Remote Data read", twomux::GetRequest(0x2C), 1,
         [&] { clickButton(frm->window.findChild<QWidget*>(QStringLiteral("BitBtn3"))); },
         {},
         [&] { EXPECT_EQ(two().Edit4->text(), "77"); },
         testsupport::readFaults()},
        // The page's "Send": a register not completed ends it with its
        // failure text, whatever became of the reply.
        {"page Send", twomux::SetFrame(0x30, QByteArray(900, char(0xFF))).left(6), 0,
         [&] { clickButton(two().Button34); },
         {{ReplyFault::Cut, {sendFailed}},
          {ReplyFault::CutRestLate, {sendFailed}},
          {ReplyFault::Garbled, {sendFailed}},
          {ReplyFault::ClosedMidReply, {sendFailed}},
          {ReplyFault::NoReply, {sendFailed}}},
         [&] { EXPECT_EQ(two().Bar2->Position(), 0); }},
        // The slot frames' replies are not judged: a frame the device took
        // is sent. With "same NIT" output 2's frame follows, which a link
        // closed after output 1's cannot carry.
        {"NIT Send", hexBytes("01 01 04 6C 03 2E"), 3,
         [&] {
             two().pgver->SetText(QStringLiteral("3")); // an empty version sends nothing
             clickButton(two().BitBtn24);
         },
         {{ReplyFault::Cut, {finish}},
          {ReplyFault::CutRestLate, {finish}},
          {ReplyFault::Garbled, {finish}},
          {ReplyFault::ClosedMidReply, {"Sending failed: the device could not be reached."}},
          {ReplyFault::NoReply, {finish}}},
         [&] { EXPECT_EQ(key("disNIT1"), "1"); }},
    };
    set("system", "qam_ts_id_1", "1,");
    set("system", "qam_net_id_1", "1,");
    set("system", "qam_rf_1", "474,");
    set("system", "qam_symbol_rate_1", "6.875,");
    set("system", "qam_parameter_1", "64QAM,");
    int rowIndex = 0;
    for (const Exchange& x : exchanges) {
        QString selectedAfterCut;
        const auto runRow = [&](ReplyFault fault) {
            SCOPED_TRACE(std::string(x.what) + " " + testsupport::replyFaultName(fault));
            if (frm->tree.ShownDeviceName != device)
                clickNode(device);
            frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet2"));
            if (x.tab >= 0)
                two().PageControl2->setCurrentIndex(x.tab);
            setKey("iprogram_id", "A,\\B,\\OLD,\\D,\\E,\\F,\\G,\\H,\\");
            setKey("disNIT1", "0");
            two().Edit4->setText("77");
            runSpoiled(fault, x.request, 1500, x.run, x.boxes);
            x.check();
            EXPECT_TRUE(otherDev.received().isEmpty());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        };
        for (const ReplyFault fault : x.faults) {
            runRow(fault);
            if (fault == ReplyFault::Cut)
                selectedAfterCut = selectionmoves::SelectedText(frm->tree.TreeView1);
        }
        withKeyTowardMux2(x.what, rowIndex++ % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter,
                          selectedAfterCut, [&] { runRow(ReplyFault::Cut); });
    }
}

// "FreeSend", a Remote Data "Set", "Factory Setting" and the rate
// monitor's tick against each way a reply goes wrong. Writes whose replies
// the page does not judge go on and say nothing; a refused first reply of
// the reset is its error; the tick that fails stops the chart and the alarm
// poll, and the chart entered again reads whole replies.
TEST_F(MuxFaultsTest, WritesAndTheRateTickAgainstRepliesThatGoWrong) {
    otherDev.start();
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "IP Address", otherDev.address());
    frm->link.IdTCPClient.setReadTimeout(150);
    two().MuxAckTryLimit = 3;
    fake.SetRegister(0x2C, hexBytes("00 00 94 70"));
    fake.SetRegister(0x2D, hexBytes("00 00 94 70"));
    fake.SetRegister(0x33, hexBytes("00 00 00 00"));
    fake.SetRegister(0x34, hexBytes("00 00 00 00"));
    const QByteArray resetFrame = hexBytes("01 01 00 04 03 35");
    dev.addRule(testsupport::FakeRule::exact(resetFrame, {{hexBytes("01 06 00 00"), 0}, {hexBytes("01 07 00 00"), 20}}));
    setKey("input", "0");
    const QString question = "Continue to Renew initial fixing?";
    auto showTab = [&](int tab) {
        if (frm->tree.ShownDeviceName != device)
            clickNode(device);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet2"));
        two().PageControl2->setCurrentIndex(tab);
    };

    // The frames of a whole "FreeSend": the first one's head names the row.
    showTab(4);
    fake.ClearLog();
    clickButton(two().Button25);
    const QList<QByteArray> pidTables = fake.Sets();
    ASSERT_EQ(pidTables.size(), 16);

    struct Exchange {
        const char* what;
        QByteArray request;
        int tab;
        std::function<void()> run;
        std::map<ReplyFault, QStringList> boxes; // none for a fault not named
        std::function<void(ReplyFault)> check;
        int lateMs = 1500;
        bool waitsAfterReply = true; // the key column's key comes after the reply
    };
    const Exchange exchanges[] = {
        // Every table goes out whatever became of the one before, but over
        // a link the device closed.
        {"FreeSend", pidTables[0].left(6), 4, [&] { clickButton(two().Button25); },
         {},
         [&](ReplyFault f) {
             if (f != ReplyFault::ClosedMidReply) {
                 EXPECT_EQ(fake.Sets(), pidTables);
             }
             EXPECT_EQ(two().Bar3->Position(), 0);
             EXPECT_TRUE(two().Button25->isEnabled());
             EXPECT_TRUE(frm->window.isEnabled());
         }},
        {"Remote Data Set", twomux::SetFrame(0x2C, hexBytes("00 01 2C C8")), 1,
         [&] { clickButton(frm->window.findChild<QWidget*>(QStringLiteral("BitBtn7"))); },
         {},
         [&](ReplyFault) {
             EXPECT_EQ(fake.Sets(), QList<QByteArray>{twomux::SetFrame(0x2C, hexBytes("00 01 2C C8"))});
             EXPECT_EQ(two().Edit4->text(), "77");
         },
         1500,
         false},
        // The first reply refused is the reset's error; no second reply
        // in time ends it without a word.
        {"Factory Setting", resetFrame, 0,
         [&] {
             // The 100 s wait for the second reply takes two, in slices the
             // window is served between.
             frm->link.WaitPercent = 2;
             frm->link.IdTCPClient.setReadTimeout(1000);
             frm->frame.N11->trigger();
             frm->link.WaitPercent = 5;
             frm->link.IdTCPClient.setReadTimeout(150);
         },
         {{ReplyFault::Cut, {question}},
          {ReplyFault::CutRestLate, {question}},
          {ReplyFault::Garbled, {question, "Renew initial fixing error!"}},
          {ReplyFault::ClosedMidReply, {question}},
          {ReplyFault::NoReply, {question}}},
         [&](ReplyFault) { EXPECT_EQ(dev.received().count(resetFrame), 1); },
         5000},
        {"rate tick", twomux::GetRequest(0x2C), 2, [&] { two().Timer3Timer(); },
         {},
         [&](ReplyFault) {
             EXPECT_FALSE(two().Timer3->Enabled());
             EXPECT_FALSE(frm->alarms.Timer1->Enabled());
             EXPECT_EQ(two().Edit30->text(), "");
             EXPECT_EQ(two().Series1->Count(), 0);
             // Entered again: a new chart on whole replies.
             two().PageControl2->setCurrentIndex(0);
             two().PageControl2->setCurrentIndex(2);
             two().Timer3Timer();
             EXPECT_EQ(two().Edit30->text(), "Current TS:38");
             EXPECT_TRUE(two().Timer3->Enabled());
         }},
    };
    int rowIndex = 0;
    for (const Exchange& x : exchanges) {
        QString selectedAfterCut;
        const auto runRow = [&](ReplyFault fault) {
            SCOPED_TRACE(std::string(x.what) + " " + testsupport::replyFaultName(fault));
            showTab(x.tab);
            two().Edit4->setText("77");
            two().Edit30->setText("");
            dev.clearReceived();
            runSpoiled(fault, x.request, x.lateMs, x.run, x.boxes);
            x.check(fault);
            EXPECT_TRUE(otherDev.received().isEmpty());
            EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            if (x.tab != 2) {
                EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            }
        };
        for (const ReplyFault fault : testsupport::replyFaults()) {
            runRow(fault);
            if (fault == ReplyFault::Cut)
                selectedAfterCut = selectionmoves::SelectedText(frm->tree.TreeView1);
        }
        withKeyTowardMux2(x.what, rowIndex++ % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter,
                          selectedAfterCut, [&] { runRow(ReplyFault::Cut); }, x.waitsAfterReply);
    }
}

} // namespace
