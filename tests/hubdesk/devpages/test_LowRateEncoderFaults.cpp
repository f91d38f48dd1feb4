// The low-rate encoder 4 in 1's exchanges against each way a reply goes
// wrong (cut and nothing after, cut with the rest late, garbled, the link
// closed mid-reply, no reply): the handler's failure path, nothing shown or
// stored from the broken reply, no success text for it, no frame to the
// device beside it, the window served.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/devpages/EncoderMuxFake.h"
#include "tests/hubdesk/devpages/LowRateEncoderDevice.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/support/FakeNitMux.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/support/QtPrinters.h"

#include <QAction>

#include <functional>
#include <map>

namespace lowratefaults {

using pagefaults::every;
using testsupport::hexBytes;
using testsupport::ReplyFault;

class LowRateEncoderFaultsTest : public pagefaults::FaultRows<lowratefixture::LowRateEncoderFixture> {
protected:
    testsupport::FakeTcpDevice bystander;
    QList<QByteArray> setFrames;

    void SetUp() override {
        LowRateEncoderFixture::SetUp();
        // PIDs a send takes.
        for (int n = 1; n <= 4; ++n)
            channels[std::size_t(n - 1)] = encmuxfake::channelText(n);
        // The sets of "Send Setting": the channels, the stream settings, the
        // network settings, the command after the channels and the input
        // interface, each answered.
        encmuxfake::recordSets(dev, m, setFrames,
                               {{"01 01 00 4B 0B", 79},
                                {"01 01 00 04 0B FF 00 07", 16},
                                {"01 01 00 04 0B FF 00 09", 38},
                                {"01 01 00 04 0B FF 00 0B", 8},
                                {"01 01 00 05 0B FF 00 0C", 9}},
                               [](const QByteArray&) {
                                   return std::vector<testsupport::ReplyPiece>{
                                       {lowratefixture::header() + QByteArray(8, '\0'), 0}};
                               });
        bystander.setGreeting(lowratefixture::header());
        bystander.start();
        openPage();
        set("Other", "IP Address", bystander.address());
        shortenWaits(pagefaults::kAckTries);
    }
    LowRateEncoderPage& page() const { return frm->parts.devPages().lowRatePage(); }
};

TEST_F(LowRateEncoderFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    const QStringList readError{"Read error!"}, finish{"Finish"};
    struct Exchange : pagefaults::Exchange {
        QStringList shown; // empty: as before the step
    };
    const QStringList sendError{"send Error!"};
    // A step whose replies are read without being judged, on the link's
    // read time-out: a garbled one goes on; one that does not come whole
    // ends the send on its handler's box, without an alarm row.
    pagefaults::FaultTexts endsSend = pagefaults::notWhole(sendError);
    endsSend[ReplyFault::Garbled] = finish;
    // A frame whose completion block is waited for long enough for a late
    // rest; one that does not come is the reply reader's row and the send
    // goes on, unless the link is gone. A head that does not come ends the
    // send without a row.
    const pagefaults::FaultTexts goesOn = {{ReplyFault::Cut, finish},
                                           {ReplyFault::CutRestLate, finish},
                                           {ReplyFault::Garbled, finish},
                                           {ReplyFault::ClosedMidReply, sendError},
                                           {ReplyFault::NoReply, sendError}};
    const pagefaults::FaultTexts goesOnRows = {{ReplyFault::Cut, readError}, {ReplyFault::ClosedMidReply, readError}};
    const auto send = [&] { frm->frame.SendButton->trigger(); };
    const auto read = [&] { frm->frame.ReadButton->trigger(); };
    // "Read Setting" empties the version text before it reads; the channels
    // go into the page only once all four came whole. Its reads are plain
    // reads on the link's read time-out; the command's failure row reports
    // any of them.
    const QStringList noChannel{"Typed", "Enc4", "777", ""};
    // Every reply is read on the link's read time-out, but the completion
    // blocks of the channels, of command 0B and of the input interface.
    const std::vector<Exchange> exchanges = pagefaults::onLinkTimeOut(pagefaults::onLinkTimeOut<Exchange>({
        // The click starts from an empty page.
        {{"tree click: channel 1",
          lowrate::ChannelReadRequest(1),
          [&] {
              frm->tree.ShownDeviceName.clear();
              clickNode("Enc");
          },
          {},
          every(readError)},
         {"", "", "", ""}},
        pagefaults::headTested<Exchange>(
            {{"Read Setting: channel 1", lowrate::ChannelReadRequest(1), read, {}, every(readError)}, noChannel}),
        pagefaults::headTested<Exchange>(
            {{"Read Setting: channel 4", lowrate::ChannelReadRequest(4), read, {}, every(readError)}, noChannel}),
        pagefaults::refusable<Exchange>(
            {{"Read Setting: TS settings", lowrate::TsConfigRequest(), read, {}, every(readError)},
                                         {"Enc1", "Enc4", "777", ""}}),
        pagefaults::refusable<Exchange>(
            {{"Read Setting: network", lowrate::NetConfigRequest(), read, {}, every(readError)},
                                         {"Enc1", "Enc4", "00A1", "30"}}),
        {{"Send Setting: TS settings", hexBytes("01 01 00 04 0B FF 00 07"), send, endsSend, {}}, {}},
        {{"Send Setting: channel 1", hexBytes("01 01 00 4B 0B"), send, goesOn, goesOnRows}, {}},
        {{"Send Setting: command 0B", hexBytes("01 01 00 04 0B FF 00 0B"), send, goesOn, goesOnRows}, {}},
        {{"Send Setting: network", hexBytes("01 01 00 04 0B FF 00 09"), send, endsSend, {}}, {}},
        // The last frame: a link closed after it took the frame ends as sent.
        {{"Send Setting: input interface", hexBytes("01 01 00 05 0B FF 00 0C"), send,
          pagefaults::lastFrame(finish, sendError), goesOnRows},
         {}},
    }, pagefaults::LinkTimeOut::Whole), pagefaults::LinkTimeOut::Head,
        {"Send Setting: channel 1", "Send Setting: command 0B", "Send Setting: input interface"});
    const auto shown = [&] {
        return QStringList{page().Channels[0].name->Text(), page().Channels[3].name->Text(), page().g4ertsid->Text(),
                           frm->tree.HardwareVersionText};
    };
    QStringList before;
    runRows<Exchange>(
        dev, bystander, exchanges,
        [&](const Exchange&) {
            if (frm->tree.ShownDeviceName != "Enc")
                clickNode("Enc");
            ASSERT_EQ(frm->tree.ShownDeviceName, "Enc");
            page().Channels[0].name->SetText("Typed");
            page().g4ertsid->SetText("777");
            before = shown();
        },
        [&](const Exchange& x, ReplyFault fault, const QByteArray& settings) {
            EXPECT_EQ(shown(), x.shown.isEmpty() ? before : x.shown);
            expectSettings(settings);
            // What came of a reply cut short is never read as the next one's
            // head: the next command reads the device whole.
            if (fault == ReplyFault::Cut) {
                frm->alarms.ListView1->Items.Clear();
                testsupport::ScriptedDialogs boxes;
                read();
                EXPECT_EQ(shown(), (QStringList{"Enc1", "Enc4", "00A1", "30"}));
                EXPECT_EQ(alarmTexts(), QStringList());
            }
        });
}

} // namespace lowratefaults

namespace lowratefaults {

// The encoder's multiplexer tab: its input read ("Read", and "Search"
// after the device's search).
class EncoderMuxFaultsTest : public pagefaults::PageFaultsFixture {
protected:
    encmuxfake::Device fake;

    void SetUp() override {
        PageFaultsFixture::SetUp();
        fake.change([&] {
            encmuxfake::Program one{QStringLiteral("CCTV1")};
            encmuxfake::Program two{QStringLiteral("News")};
            two.inNo = 2, two.outNo = 0x0011, two.inPmt = 0x0200, two.outPmt = 0x0300;
            two.output = 1;
            fake.programs = {one, two};
            fake.programCount = 2;
        });
        fake.start();
        bystander.setGreeting(lowratefixture::header());
        bystander.start();
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tD", "\t\tD2"});
        set("system", "language", "0");
        set("D", "IP Address", "");
        openShown();
        set("D", "IP Address", fake.dev.address());
        set("D2", "IP Address", bystander.address());
        set("D", "o_pid", "\\\\\\\\\\");
        shortenWaits();
        clickNode("D");
    }
    MuxPrograms& mux() const { return frm->parts.mux(); }
    // The user's click on a button of the tab.
    static std::function<void()> press(plat::TButton* button) {
        return [button] { QTest::mouseClick(button, Qt::LeftButton); };
    }
};

TEST_F(EncoderMuxFaultsTest, RepliesThatGoWrongEndTheInputRead) {
    const QStringList error{"Error!"}, finish{"Finish"}, readError{"Read error!"};
    // The status's data that do not come whole leave the reply reader's
    // row; a head that does not come ends the read on the link's read
    // time-out, without one. The summary, the program records and the
    // search's head are read plainly on the link's read time-out: no row.
    // The status head is not examined: behind the head alone its data never come.
    pagefaults::FaultTexts statusRows = pagefaults::notWhole(readError);
    statusRows.erase(ReplyFault::NoReply);
    const std::vector<pagefaults::Exchange> exchanges =
        pagefaults::onLinkTimeOut(pagefaults::onLinkTimeOut<pagefaults::Exchange>({
        // The status head is not looked at: a garbled status whole is read
        // as the device's, and the second status read follows it.
        pagefaults::headNotExamined<pagefaults::Exchange>(
            {"Read: status", frames::EncoderMuxStatusRequest(), press(mux().BitBtn72), pagefaults::notWhole(error),
             statusRows}),
        // A refused summary or program is a failed read like one gone wrong.
        pagefaults::headTested<pagefaults::Exchange>(
            {"Read: summary", frames::EncoderMuxSummaryRequest(), press(mux().BitBtn72), every(error), {}}),
        pagefaults::headTested<pagefaults::Exchange>(
            {"Read: program 1", frames::EncoderMuxProgramRequest(0), press(mux().BitBtn72), every(error), {}}),
        pagefaults::headTested<pagefaults::Exchange>(
            {"Read: program 2", frames::EncoderMuxProgramRequest(1), press(mux().BitBtn72), every(error), {}}),
        // The read follows whatever the search found, and its "Finish" is
        // the read's; a search head that does not come ends the command.
        {"Search: the search",
         frames::EncoderMuxInputSearchRequest(),
         press(mux().BitBtn77),
         {{ReplyFault::Cut, {"   Error!", "Finish"}},
          {ReplyFault::CutRestLate, finish},
          {ReplyFault::Garbled, finish},
          {ReplyFault::ClosedMidReply, {"   Error!", "Finish"}}},
         {}},
    }, pagefaults::LinkTimeOut::Whole), pagefaults::LinkTimeOut::Head, {"Read: status", "Search: the search"});
    frm->window.activateWindow();
    QTest::mouseClick(mux().BitBtn72, Qt::LeftButton); // a whole read first
    ASSERT_EQ(value("D", "Pro_Name").left(11), "CCTV1,News,");
    runRows<pagefaults::Exchange>(fake.dev, bystander, exchanges, {},
                                  [&](const pagefaults::Exchange&, ReplyFault, const QByteArray& settings) {
                                      expectSettings(settings);
                                      EXPECT_TRUE(mux().BitBtn72->isEnabled());
                                      EXPECT_TRUE(mux().BitBtn77->isEnabled());
                                  });
}

} // namespace lowratefaults

namespace lowratefaults {

TEST_F(EncoderMuxFaultsTest, RepliesThatGoWrongInTheOutputSend) {
    frm->window.activateWindow();
    QTest::mouseClick(mux().BitBtn72, Qt::LeftButton); // a whole read: News in the output
    const QByteArray set = hexBytes("01 01 00 04 0B FF 00 ");
    const QStringList finish{"Finish"}, readError{"Read error!"};
    // A reply read on the link's read time-out that does not come whole
    // ends the send with nothing shown and no row; a garbled one is read
    // without being judged. The closing command's replies go through the
    // reply reader: they leave its rows and the send goes on to its end.
    const pagefaults::FaultTexts notCome = pagefaults::notWhole(readError);
    pagefaults::FaultTexts closingRows = notCome;
    closingRows[ReplyFault::NoReply] = {"Read error!", "Read error!"};
    const std::function<void()> send = press(mux().BitBtn75);
    const std::vector<pagefaults::Exchange> steps = pagefaults::onLinkTimeOut<pagefaults::Exchange>({
        {"opening command", set + '\x0A', send, {{ReplyFault::Garbled, finish}}, {}},
        {"EMM PIDs", set + '\x03', send, {{ReplyFault::Garbled, finish}}, {}},
        {"program", hexBytes("01 01 00 05 0B FF 00 04"), send, {{ReplyFault::Garbled, finish}}, {}},
        {"closing command", set + '\x08', send, every(finish), closingRows},
    }, pagefaults::LinkTimeOut::Whole, {"opening command", "EMM PIDs", "program"});
    runRows<pagefaults::Exchange>(
        fake.dev, bystander, steps, {}, [&](const pagefaults::Exchange&, ReplyFault fault, const QByteArray&) {
            // The late rest comes once the step has given up: the next
            // command starts with it waiting on the link, behind what the
            // step's read left of the reply's start (the reader drops that).
            if (fault == ReplyFault::CutRestLate) {
                const std::size_t left = frm->link.IdTCPClient.pullArrived();
                plat::pumpUntil([&] { return frm->link.IdTCPClient.pullArrived() > left; }, 5000);
            }
            EXPECT_TRUE(mux().BitBtn75->isEnabled());
            // Nothing of a broken reply is read as the next one's head: a
            // reply cut short leaves its start on the link, and the next
            // send reads its own replies all the same.
            if (fault == ReplyFault::Cut || fault == ReplyFault::CutRestLate) {
                frm->alarms.ListView1->Items.Clear();
                testsupport::ScriptedDialogs boxes;
                send();
                EXPECT_EQ(boxes.texts(), finish);
                EXPECT_EQ(alarmTexts(), QStringList());
            } else if (fault != ReplyFault::ClosedMidReply) {
                frm->link.IdTCPClient.pullArrived();
                EXPECT_EQ(frm->link.IdTCPClient.buffered(), 0u);
            }
        });
}

} // namespace lowratefaults

namespace lowratefaults {

// The NIT tree's "Read" and "send" on the encoder's multiplexer: a read
// whose reply goes wrong stores nothing and leaves its row (a head that
// does not come none); the send reads the block's reply without judging
// it, so only a reply head that does not come ends it without "Finish".
TEST_F(EncoderMuxFaultsTest, RepliesThatGoWrongInTheNitReadAndSend) {
    auto kept = std::make_shared<testsupport::KeptNitBlocks>();
    testsupport::ServeEncoderMuxNit(fake.dev, kept);
    // The PID map's set: three replies of four bytes, not examined.
    const QByteArray mapSet = hexBytes("01 01 00 05 0B FF 00 05 05");
    fake.dev.addRule(testsupport::FakeRule::prefix(mapSet, pagefaults::kHeader.repeated(3)));
    NitEditors& nit = frm->parts.nit();
    plat::TTreeView* tree = nit.TreeView10;
    const auto shape = [&] {
        QStringList out;
        for (plat::TTreeNode* n : tree->Items)
            out << QString(n->Level(), ' ') + n->Text();
        return out;
    };
    // The user clicks the tree's root, then picks the menu item.
    const auto pick = [&](QAction* item) {
        for (QWidget* child = tree; child && child->parentWidget(); child = child->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(child);
        plat::TTreeNode* root = tree->Items.GetFirstNode();
        ASSERT_NE(root, nullptr);
        tree->scrollToItem(root);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
        item->trigger();
    };
    {
        // A section of the program's own on the device, read back whole.
        testsupport::ScriptedDialogs dialogs;
        pick(nit.g4Section);
        pick(nit.g4send);
        pick(nit.N13);
        ASSERT_EQ(dialogs.texts(), QStringList{"Finish"});
    }
    const QStringList read = shape();
    ASSERT_EQ(read.mid(0, 3), (QStringList{"NIT", " section:0", "  network_id:0001"}));
    const QString netId = value("D", "net_id");
    ASSERT_TRUE(netId.startsWith("0001\\")) << netId.toStdString();

    const QStringList finish{"Finish"}, readError{"Read error!"};
    // A reply head that came (a late rest in the reader's time) goes on.
    // A head that does not come ends the read or the send on the link's
    // read time-out, without a row.
    pagefaults::FaultTexts sendBoxes = every(finish), sendRows = pagefaults::notWhole(readError),
                           readRows = every(readError);
    sendBoxes.erase(ReplyFault::NoReply);
    sendRows.erase(ReplyFault::CutRestLate);
    sendRows.erase(ReplyFault::NoReply);
    readRows.erase(ReplyFault::NoReply);
    const std::vector<pagefaults::Exchange> exchanges =
        pagefaults::onLinkTimeOut(pagefaults::onLinkTimeOut<pagefaults::Exchange>({
        {"read", hexBytes("01 02 00 05 0B FF 00 07"), [&] { pick(nit.N13); }, {}, readRows},
        {"send", hexBytes("01 01 00 05 0B FF 00 06"), [&] { pick(nit.g4send); }, sendBoxes, sendRows},
        // The PID map's set reads its replies the same way: one that does
        // not come whole ends it without "Finish" or a row.
        {"PID map set",
         mapSet,
         [&] { frm->parts.devPages().encoderMuxPage().BitBtn81->click(); },
         {{ReplyFault::Garbled, finish}},
         {}},
    }, pagefaults::LinkTimeOut::Head), pagefaults::LinkTimeOut::Whole, {"PID map set"});
    runRows<pagefaults::Exchange>(fake.dev, bystander, exchanges, {},
                                  [&](const pagefaults::Exchange&, ReplyFault fault, const QByteArray& settings) {
                                      expectSettings(settings);
                                      // Nothing of a broken reply shown.
                                      EXPECT_EQ(shape(), read);
                                      if (fault != ReplyFault::Cut && fault != ReplyFault::CutRestLate)
                                          return;
                                      // What is left of it is not the head of the next read.
                                      QTest::qWait(fault == ReplyFault::CutRestLate ? pagefaults::kLateRestMs + 100
                                                                                    : 20);
                                      frm->alarms.ListView1->Items.Clear();
                                      {
                                          testsupport::ScriptedDialogs dialogs;
                                          pick(nit.N13);
                                          EXPECT_EQ(dialogs.texts(), QStringList{});
                                      }
                                      EXPECT_EQ(alarmTexts(), QStringList{});
                                      EXPECT_EQ(value("D", "net_id"), netId);
                                  });
}

} // namespace lowratefaults
