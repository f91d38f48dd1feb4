// Every exchange of the six-channel demodulator's page against each way a
// reply goes wrong (cut and nothing after, cut with the rest late, garbled,
// the link closed mid-reply, no reply): the failure path of its routine and
// handler, nothing stored or shown from the broken reply, no success text
// for the step, no frame to the demodulator beside it.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/demod/DemodRealTime.h"
#include "platform/Timer.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "platform/Controls.h"

#include <QGuiApplication>
#include <QTabBar>

#include <functional>
#include <map>

namespace {

class Demod6FaultsTest : public DemodFixture {
protected:
    FakeTcpDevice dev, bystander;
    FakeDemodulator fake{dev, demod::SixChannel};
    FakeDemodulator other{bystander, demod::SixChannel};
    static constexpr int readMs = 150;

    void SetUp() override {
        DemodFixture::SetUp();
        fake.SetVersionCode(26);
        fake.SetTsData(0x0102, 0x0A0B, 38000);
        fake.SetChannelBlock(0, FakeDemodulator::Block(1, {0x0604}, {0x0100}, {0x0100}));
        fake.SetProgram(0, 0, programRecord({"Alpha", "P1", "1", "0", "", "0001", "0001", "0100", "0100", "0101", "0101",
                                      "0101", "0101", "0102.", "0102.", "", "", "", ""},
                                     true));
        QByteArray pass(49, '\0');
        pass.replace(9, 4, hexBytes("00 50 00 60"));
        fake.SetPassReply(1, pass);
        openOnDevices({"F", "\tQPSK Demodulator-6(6B)", "\t\tD", "\t\tD2", "\tQAM Modulator", "\t\tQ"},
                      {{"D", &dev}, {"D2", &bystander}});
        frm->link.IdTCPClient.setReadTimeout(readMs);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        showTab(1);
        click(page6().BitBtn35);
        ASSERT_EQ(key("Pro_Name"), "Alpha,\\\\\\\\\\\\");
        // Short waits; the send steps' polls and the tuner's run out soon.
        frm->link.WaitPercent = 0;
        frm->parts.demod().BeginPolls = 20;
        frm->parts.demod().EndPolls = 20;
        frm->parts.demod().ApplyPolls = 20;
        frm->link.OnWaitMs = [this](int ms) {
            if (ms >= 200)
                frm->link.IdTCPClient.setReadTimeout(20);
        };
    }
    void TearDown() override {
        if (frm)
            frm->link.OnWaitMs = nullptr;
        DemodFixture::TearDown();
    }
    void showTab(int index) const { page6().PageControl4->SetActivePageIndex(index); }

    // The section's values a broken reply must not touch.
    QStringList stored() const {
        QStringList out;
        for (const char* k : {"Pro_Name", "N_pcr_pid", "o_mux_info", "o_i_td", "CA_ID", "O_EMM_PID", "pass_pid",
                              "o_pid"})
            out << key(k);
        return out;
    }
};

TEST_F(Demod6FaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    Demod6Page& p = page6();
    const QString finish = "Finish!", error = "Error!";
    const QByteArray tuner = hexBytes("01 01 00 0D 06 FF 00 09");
    struct Exchange {
        const char* what;
        QByteArray request;
        int tab;
        std::function<void()> run;
        std::map<ReplyFault, QStringList> boxes; // none for a fault not named
        int lateMs = 1500;
        // A read's reply may also come with another head, or that head alone.
        std::vector<ReplyFault> faults = testsupport::replyFaults();
    };
    std::map<ReplyFault, QStringList> allError;
    for (const ReplyFault f : testsupport::readFaults())
        allError[f] = {error};
    const Exchange exchanges[] = {
        {"channel 2 status", demod::GetRequest(6, 2), 0, [&] { click(p.ch6[1]); }, {}},
        {"Get: TS data", demod::GetRequest(6, 0x51), 0, [&] { click(p.BitBtn33); }, {}},
        {"Get: channel 1 status", demod::GetRequest(6, 1), 0, [&] { click(p.BitBtn33); }, {}},
        // The answer comes in two parts: the second, late but whole, is it.
        {"tuner Set", tuner, 0, [&] { click(p.BitBtn34); },
         {{ReplyFault::Cut, {"   Error!"}},
          {ReplyFault::CutRestLate, {"Sending setting succeed!"}},
          {ReplyFault::Garbled, {"Sending setting failed!"}}},
         15},
        {"TS data Read", demod::GetRequest(6, 0x51), 2, [&] { click(p.BitBtn49); }, {}},
        // Replies read without being judged: a whole one, garbled or not,
        // ends with the handler's text; one that does not come whole ends
        // the handler without a word.
        {"TS data Set", hexBytes("01 01 00 0D 06 FF 00 09 51"), 2, [&] { click(p.BitBtn50); },
         {{ReplyFault::Garbled, {finish}}}},
        {"NIT Send", hexBytes("01 01 04 6D 06 FF 04 69 50"), 3, [&] { click(p.Nit.send); },
         {{ReplyFault::Garbled, {finish}}}},
        {"FreeSend", hexBytes("01 01 00 2D 06 FF 00 29 40"), 4, [&] { click(p.BitBtn48); },
         {{ReplyFault::Garbled, {finish}}}},
        {"Read: channel block", demod::GetRequest(6, 0x20), 1, [&] { click(p.BitBtn35); }, allError, 1500,
         testsupport::readFaults()},
        {"Read: program record", demod::ProgramRequest(0, 0), 1, [&] { click(p.BitBtn35); }, allError, 1500,
         testsupport::readFaults()},
        // A pass-through reply that cannot be read gives an empty entry; the
        // read goes on.
        {"Read: pass-through", demod::PassPidRequest(0), 1, [&] { click(p.BitBtn35); },
         {{ReplyFault::ClosedMidReply, {error}}, {ReplyFault::NoReply, {error}}},
         100},
        {"Send: begin", demod::BeginChannelFrame(0), 1, [&] { click(p.BitBtn38); },
         {{ReplyFault::Cut, {error}}, {ReplyFault::Garbled, {error}}},
         15},
        {"Send: EMM PIDs", hexBytes("01 01 00 05 06 FF 00 01 20"), 1, [&] { click(p.BitBtn38); }, {}},
        {"Send: program", hexBytes("01 01 00 06 06 FF 00 02 30 00"), 1, [&] { click(p.BitBtn38); }, {}},
        {"Send: apply", demod::ApplyOutputFrame(), 1, [&] { click(p.BitBtn38); },
         {{ReplyFault::Cut, {error}}, {ReplyFault::Garbled, {error}}},
         15},
    };
    int rowIndex = 0;
    for (const Exchange& x : exchanges) {
        const auto runRow = [&](ReplyFault fault) {
            SCOPED_TRACE(std::string(x.what) + " " + testsupport::replyFaultName(fault));
            // Channel 1 read whole: the fields as the device has them.
            showTab(0);
            if (p.ch6[0]->Checked())
                click(p.BitBtn33);
            else
                click(p.ch6[0]);
            frm->link.IdTCPClient.setReadTimeout(readMs);
            ASSERT_EQ(p.Edit6->Text(), "0102");
            ASSERT_EQ(frm->tree.HardwareVersionText, "26");
            // What a whole reply would change.
            FakeDemodulator::Tuner t;
            t.frequency = 11000;
            fake.SetTuner(1, t);
            fake.SetTuner(2, t);
            p.Edit6->SetText("BEEF");
            showTab(x.tab);
            const QString frequency = p.Frequency6->Text();
            const QStringList before = stored();
            const int alarms = frm->alarms.ListView1->Items.Count();
            bystander.clearReceived();
            const SpoiledStep step = runSpoiled(dev, fault, x.request, x.lateMs, x.run);
            frm->link.IdTCPClient.setReadTimeout(readMs);
            fake.SetTuner(1, {});
            fake.SetTuner(2, {});

            const auto want = x.boxes.find(fault);
            EXPECT_EQ(step.boxes, want == x.boxes.end() ? QStringList{} : want->second);
            EXPECT_TRUE(step.spoiled);
            EXPECT_LE(step.longestHoldMs, pagefaults::kLongestHoldMs);
            EXPECT_EQ(p.Frequency6->Text(), frequency);
            if (x.request == demod::GetRequest(6, 0x51)) {
                EXPECT_EQ(p.Edit6->Text(), "BEEF");
            }
            EXPECT_EQ(frm->tree.HardwareVersionText, "26");
            EXPECT_EQ(stored(), before);
            for (int i = alarms; i < frm->alarms.ListView1->Items.Count(); ++i)
                EXPECT_EQ(frm->alarms.ListView1->Items.Item(i)->SubItems.Strings(1), "Read error!");
            EXPECT_TRUE(bystander.received().isEmpty());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            EXPECT_TRUE(p.BitBtn35->isEnabled());
            EXPECT_TRUE(p.BitBtn38->isEnabled());
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        };
        for (const ReplyFault fault : x.faults)
            runRow(fault);
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        SCOPED_TRACE(std::string(x.what) + ", a key toward D2");
        keyToward(dev, rowIndex++, selected, [&] { runRow(ReplyFault::Cut); });
    }
}

// "Search" (the program search of channel 1, then "Read") and the real-time
// tick (its TS data and real-time reads) against each fault. A search reply
// that comes whole late is the answer; one cut for good ends the polls with
// "   Error!" and the read that follows finds none of its bytes; a refused
// head ends the search quietly; a lost or silent link ends the handler. A
// tick that fails skips the rest of itself and switches the alarm poll off,
// and the next tick reads whole replies.
TEST_F(Demod6FaultsTest, SearchAndTheRealTimeTickAgainstRepliesThatGoWrong) {
    Demod6Page& p = page6();
    frm->parts.demod().SearchPolls = 10;
    const QString alpha = "Alpha,\\\\\\\\\\\\", cleared = "\\\\\\\\\\\\";
    const struct {
        ReplyFault fault;
        QStringList boxes;
        QString names; // Pro_Name after the search
    } search[] = {
        {ReplyFault::Cut, {"   Error!"}, alpha},
        {ReplyFault::CutRestLate, {}, alpha},
        {ReplyFault::Garbled, {}, alpha},
        {ReplyFault::ClosedMidReply, {}, cleared},
        {ReplyFault::NoReply, {}, cleared},
    };
    ASSERT_EQ(std::size(search), testsupport::replyFaults().size());
    const auto searchRow = [&](const auto& row) {
        SCOPED_TRACE(std::string("Search ") + testsupport::replyFaultName(row.fault));
        showTab(1);
        clickTreeNode(p.TreeView261, p.TreeView261->Items.GetFirstNode()->Item(0));
        bystander.clearReceived();
        const SpoiledStep step = runSpoiled(dev, row.fault, demod::GetRequest(6, 0x10), 100, [&] { click(p.BitBtn40); });
        frm->link.IdTCPClient.setReadTimeout(readMs);
        EXPECT_TRUE(step.spoiled);
        EXPECT_LE(step.longestHoldMs, pagefaults::kLongestHoldMs);
        EXPECT_EQ(step.boxes, QStringList{"If Continue,All Setting will be Clear(Y/N)?"} + row.boxes);
        EXPECT_EQ(key("Pro_Name"), row.names);
        EXPECT_TRUE(p.BitBtn40->isEnabled());
        EXPECT_EQ(p.ProgressBar2->Position(), 0);
        EXPECT_TRUE(bystander.received().isEmpty());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    };
    for (const auto& row : search)
        searchRow(row);
    {
        SCOPED_TRACE("Search, a key toward D2");
        keyToward(dev, 1, "D", [&] { searchRow(search[0]); });
    }

    fake.SetRealTime(0, 0);
    QTabBar* tabs = p.PageControl4->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(5).center());
    ASSERT_TRUE(frm->frame.Timer6->Enabled());
    const demod::RealTimeTab& chart = p.RealTime;
    for (const auto& [what, request] : {std::pair{"TS data", demod::GetRequest(6, 0x51)},
                                        std::pair{"real-time count", demod::GetRequest(6, 0x52)}}) {
        const auto tickRow = [&](ReplyFault fault) {
            SCOPED_TRACE(std::string("tick: ") + what + " " + testsupport::replyFaultName(fault));
            fake.SetRealTime(0, 0);
            p.Timer6Timer();
            ASSERT_EQ(chart.current->Text(), "Current TS:38");
            const int counter = frm->state.RateChart.counter;
            // A whole reply would show 33.
            fake.SetRealTime(0, 3000);
            frm->alarms.Timer1->SetEnabled(true);
            bystander.clearReceived();
            // The rest comes after the read gave up (readMs).
            const SpoiledStep step = runSpoiled(dev, fault, request, 2 * readMs, [&] { p.Timer6Timer(); });
            frm->link.IdTCPClient.setReadTimeout(readMs);
            EXPECT_TRUE(step.spoiled);
            EXPECT_LE(step.longestHoldMs, pagefaults::kLongestHoldMs);
            EXPECT_TRUE(step.boxes.isEmpty());
            // A garbled count comes whole but is no count: nothing drawn.
            EXPECT_FALSE(frm->alarms.Timer1->Enabled());
            EXPECT_EQ(chart.current->Text(), "Current TS:38");
            EXPECT_EQ(frm->state.RateChart.counter, counter);
            // The rest of a late reply comes between ticks; the next tick
            // reads whole replies.
            QTest::qWait(2 * readMs);
            p.Timer6Timer();
            EXPECT_EQ(chart.current->Text(), "Current TS:33");
            EXPECT_EQ(chart.set->Text(), "Set TS:38");
            EXPECT_TRUE(bystander.received().isEmpty());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        };
        for (const ReplyFault fault : testsupport::replyFaults())
            tickRow(fault);
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        SCOPED_TRACE(std::string("tick: ") + what + ", a key toward D2");
        keyToward(dev, request == demod::GetRequest(6, 0x51) ? 0 : 1, selected, [&] { tickRow(ReplyFault::Cut); });
    }
}

} // namespace
