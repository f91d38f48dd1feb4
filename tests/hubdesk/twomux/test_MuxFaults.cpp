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
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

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
         [&] { EXPECT_EQ(frm->tree.HardwareVersionText, ""); }},
        // Input 3's first table reply: a refused one passes the input over,
        // a read that breaks off ends the read-out; input 3 keeps its keys.
        {"Read out input", twomux::GetRequest(0x02), 0, [&] { clickButton(two().BitBtn2); },
         {{ReplyFault::Cut, {inputFailed}},
          {ReplyFault::CutRestLate, {inputFailed}},
          {ReplyFault::ClosedMidReply, {inputFailed}},
          {ReplyFault::NoReply, {inputFailed}}},
         [&] { EXPECT_EQ(key("iprogram_id").split('\\').value(2), "OLD,"); }},
        {"Remote Data read", twomux::GetRequest(0x2C), 1,
         [&] { clickButton(frm->window.findChild<QWidget*>(QStringLiteral("BitBtn3"))); },
         {},
         [&] { EXPECT_EQ(two().Edit4->text(), "77"); }},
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
        {"NIT Send", hexBytes("01 01 04 6C 03 2E"), 3, [&] { clickButton(two().BitBtn24); },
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
    for (const Exchange& x : exchanges) {
        for (const ReplyFault fault : testsupport::replyFaults()) {
            SCOPED_TRACE(std::string(x.what) + " " + testsupport::replyFaultName(fault));
            if (frm->tree.ShownDeviceName != device)
                clickNode(device);
            frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet2"));
            if (x.tab >= 0)
                two().PageControl2->setCurrentIndex(x.tab);
            setKey("iprogram_id", "A,\\B,\\OLD,\\D,\\E,\\F,\\G,\\H,\\");
            setKey("disNIT1", "0");
            two().Edit4->setText("77");
            otherDev.clearReceived();
            fake.ClearLog();
            dev.rules().setFault(FaultSwitch{fault, x.request, 1500, 1});
            ScriptedDialogs dialogs;
            x.run();
            const int spoiled = dev.rules().spoiledCount();
            dev.rules().setFault(ReplyFault::None);
            const auto want = x.boxes.find(fault);
            EXPECT_EQ(dialogs.texts(), want == x.boxes.end() ? QStringList{} : want->second);
            EXPECT_EQ(spoiled, 1);
            x.check();
            EXPECT_TRUE(otherDev.received().isEmpty());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
    }
}

} // namespace
