// The MPEG-2 encoders' exchanges against each way a reply goes wrong (cut
// and nothing after, cut with the rest late, garbled, the link closed
// mid-reply, no reply): the handler's failure path, nothing shown or stored
// from the broken reply, no frame to the device beside it, the window
// served.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/devpages/EncoderStatusBlock.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <map>

namespace encoderfaults {

using testsupport::FakeRule;
using testsupport::hexBytes;
using testsupport::ReplyFault;

using pagefaults::kCompletion;
using pagefaults::kHeader;
const QByteArray kStatusRequest = hexBytes("01 02 00 04 02 FF 00 00");

// Version 1.28: a set is acknowledged with the completion.
QByteArray statusReply() {
    const QByteArray block = encoderstatus::fixtureBlock(336, "01 28");
    return kHeader + QByteArray(6, '\0') + encoderstatus::be(uint32_t(block.size()), 2) + block;
}

class EncoderFaultsTest : public pagefaults::PageFaultsFixture {
protected:
    void SetUp() override {
        PageFaultsFixture::SetUp();
        serve({FakeRule::exact(kStatusRequest, statusReply()),
               FakeRule::prefix(hexBytes("01 01"), kHeader + kCompletion), FakeRule::prefix(hexBytes("27"), kHeader)});
    }
    plat::TEdit* edit(const QString& name) const { return frm->window.findChild<plat::TEdit*>(name); }
    // F1 on the tree behind the maintenance password: the MAC dialog of
    // the selected encoder.
    void openMacDialog() {
        testsupport::ScriptedDialogs password;
        password.answerInput("90619072");
        QTest::keyClick(frm->tree.TreeView1, Qt::Key_F1);
        ASSERT_NE(macDialog(), nullptr);
    }
    TForm4* macDialog() const { return shell().equipmentDialogs().Form4; }
    // The first channel of the page shown (the single page's is slot 0).
    EncoderChannel& firstChannel(bool single) const {
        return frm->parts.devPages().mpeg2Page().EncoderChannels[single ? 0 : 1];
    }
};

TEST_F(EncoderFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    struct Kind {
        const char* kind;
        const char* brightness; // the edit of the first channel
        QStringList sendFailed;
        bool single;
    } kinds[] = {{"mpeg-2 Encoder", "luminance", {"Error!"}, true},
                 // The four-channel page adds its own box to the frame's.
                 {"mpeg-2 Encoder(4 in 1)", "luminance1", {"Error!", "Error!"}, false}};
    const QStringList readError{"Read error!"};
    for (const Kind& k : kinds) {
        openOn(QString::fromLatin1(k.kind), pagefaults::kAckTries);
        plat::TEdit* brightness = edit(k.brightness);
        ASSERT_NE(brightness, nullptr);
        struct Exchange : pagefaults::Exchange {
            bool read;
            const char* shown; // the brightness after it
        };
        const pagefaults::FaultTexts allReadError = pagefaults::every(readError);
        const QStringList& error = k.sendFailed;
        std::vector<Exchange> exchanges = {
            pagefaults::headNotExamined<Exchange>(
                {{"tree click",
                  kStatusRequest,
                  [&] {
                      frm->tree.ShownDeviceName.clear();
                      clickNode("D");
                  },
                  {},
                  allReadError},
                 true,
                 "77"}), // the click shows the stored keys before it reads
            pagefaults::headNotExamined<Exchange>(
                {{"Read Setting", kStatusRequest, [&] { frm->frame.ReadButton->trigger(); }, {}, allReadError},
                 true,
                 "120"}),
            // The parameter frame's reply header is not examined; a header
            // that does not come within the link's read time-out, or a
            // completion that does not come whole, fails the send without
            // an alarm row.
            {{"Send Setting", hexBytes("01 01"), [&] { frm->frame.SendButton->trigger(); }, pagefaults::every(error), {}},
             false,
             "120"},
            // A new PMT PID goes out in the register batch after the
            // parameters; its head is read the same way, and a batch that
            // fails says so, and the send after it.
            {{"Send Setting: PID batch",
              hexBytes("01 01"),
              [&] {
                  firstChannel(k.single).pmt_pid->SetText("0123");
                  frm->frame.SendButton->trigger();
              },
              {{ReplyFault::NoReply, {"Error!", "Error!"}}},
              {},
              pagefaults::kLateRestMs,
              1,
              {ReplyFault::NoReply}},
             false,
             "120"},
            // A new audio bit rate: the rate message's answer first.
            {{"Send Setting: audio rate message",
              hexBytes("27"),
              [&] {
                  for (plat::TRadioButton* rate : firstChannel(k.single).audio_rate)
                      if (!rate->Checked()) {
                          rate->click();
                          break;
                      }
                  frm->frame.SendButton->trigger();
              },
              {{ReplyFault::NoReply, {"send Error!"}}},
              {},
              pagefaults::kLateRestMs,
              0,
              {ReplyFault::NoReply}},
             false,
             "120"},
        };
        // The MAC dialog's "Confirm" sends through the same routine, for
        // either kind.
        if (&k == &kinds[0])
            exchanges.push_back({{"MAC dialog Confirm",
                                  hexBytes("01 01"),
                                  [&] {
                                      macDialog()->Edit1->SetText("0A-1B-2C-3D-4E-5F");
                                      QTest::mouseClick(macDialog()->Button1, Qt::LeftButton);
                                  },
                                  pagefaults::every({"Error!"}),
                                  {}},
                                 false,
                                 "120"});
        // The reply heads of these steps are read on the link's read time-out.
        exchanges = pagefaults::onLinkTimeOut(std::move(exchanges), pagefaults::LinkTimeOut::Head);
        runPageRows<Exchange>(
            exchanges,
            [&](const Exchange& x) {
                // The rate a row chose was kept by its failed send: read again.
                if (std::string(x.what) == "Send Setting: audio rate message")
                    frm->tree.ShownDeviceName.clear();
                showDevice("128");
                // The user's change, not yet sent; the key holds what was read.
                brightness->SetText("120");
                set("D", k.brightness, "77");
                if (std::string(x.what) == "MAC dialog Confirm")
                    openMacDialog();
            },
            [&](const Exchange& x, ReplyFault, const QByteArray& settings) {
                expectSettings(settings);
                EXPECT_EQ(brightness->Text(), x.shown);
                // A failed read forgets the shown device; a failed send keeps it.
                EXPECT_EQ(frm->tree.ShownDeviceName, x.read ? "" : "D");
            });
        frm.reset();
    }
}

// A field read whose status block comes behind another head, or not at all
// (the head alone), is a failed exchange, for the start-up pass and "Read
// Setting" alike, both encoder kinds: not one key written (no empty name,
// no PID 0000, no "1" for std_in), the caller's one failure row, no further
// status request, and nothing of that reply read as the next one's head.
// The whole reply stores the block's values.
TEST_F(EncoderFaultsTest, AFieldReadWithAnotherHeadStoresNoKey) {
    struct Kind {
        const char* kind;
        QStringList keys;    // a name, the PMT and video PIDs, std_in
        QStringList device;  // what the block holds for them
    } kinds[] = {{"mpeg-2 Encoder(4 in 1)", {"p_name1", "pmt_pid1", "v_pid1", "std_in"}, {"CH1", "0030", "0100", "0"}},
                 {"mpeg-2 Encoder", {"p_name", "pmt_pid", "v_pid", "std_in"}, {"CH1", "0031", "0200", "0"}}};
    const QStringList before{"News", "0100", "0AAA", "1"};
    // Each reads the block (not examined), then fetches it again for its
    // fields: the version's at start-up, the storing pass's in "Read
    // Setting" (the version's comes from the block the click read).
    struct Caller {
        const char* what;
        const char* row;
    } callers[] = {{"start-up", "Equipment connecting failed!"}, {"Read Setting", "Read error!"}};
    for (const Kind& k : kinds)
        for (const Caller& c : callers)
            for (const ReplyFault fault : {ReplyFault::Bare, ReplyFault::OtherHead, ReplyFault::None}) {
                SCOPED_TRACE(std::string(k.kind) + ", " + c.what + ", " + testsupport::replyFaultName(fault));
                const bool startUp = c.row[0] == 'E';
                frm.reset();
                writeTree({"F", QLatin1Char('\t') + QString::fromLatin1(k.kind), "\t\tD"});
                set("system", "language", "0");
                set("system", "auto", "1");
                set("D", "IP Address", dev.address());
                open();
                shortenWaits();
                if (!startUp) {
                    clickNode("D");
                    ASSERT_EQ(frm->tree.HardwareVersionText, "128");
                }
                for (int i = 0; i < k.keys.size(); ++i)
                    set("D", k.keys[i], before[i]);
                frm->alarms.ListView1->Items.Clear();
                dev.clearReceived();
                dev.rules().setFault(testsupport::FaultSwitch{fault, kStatusRequest, 1500, 1, 1});
                if (startUp)
                    shell().FormShow();
                else
                    frm->frame.ReadButton->trigger();
                const int statusReads = int(dev.requests().count(kStatusRequest));
                dev.rules().setFault(ReplyFault::None);
                QStringList stored;
                for (const QString& key : k.keys)
                    stored << value("D", key);
                if (fault == ReplyFault::None) {
                    EXPECT_EQ(stored, k.device);
                    EXPECT_EQ(alarmTexts(), QStringList());
                    continue;
                }
                EXPECT_EQ(stored, before);
                EXPECT_EQ(alarmTexts(), QStringList{c.row});
                EXPECT_EQ(statusReads, 2);
                // The link carries the next reply whole.
                QString state;
                frm->parts.devPages().mpeg2Page().GetEncoderStatusField(0, 17, state);
                EXPECT_EQ(state, "Insert");
            }
}

// The alarm poll's status read of an encoder: a reply that goes wrong ends
// the poll of that tick, adds no row from what came, and the encoder after
// it in the tree is not polled; the next tick polls both again.
TEST_F(EncoderFaultsTest, AReplyThatGoesWrongEndsTheAlarmPoll) {
    // Both encoders report a bit rate overflow.
    QByteArray overflow = statusReply();
    overflow[overflow.size() - 1] = 1;
    for (testsupport::FakeTcpDevice* d : {&dev, &bystander}) {
        d->rules().clear();
        d->addRule(FakeRule::exact(kStatusRequest, overflow));
    }
    openOn("mpeg-2 Encoder(4 in 1)", pagefaults::kAckTries);
    // A late rest comes after the read has given up, but soon.
    frm->link.IdTCPClient.setReadTimeout(200);
    const auto tick = [&] { frm->alarms.Timer1->OnTimer(); };
    frm->alarms.ListView1->Items.Clear();
    tick();
    const QStringList whole{"Bit rate overflow", "Bit rate overflow"};
    ASSERT_EQ(alarmTexts(), whole);
    const std::vector<pagefaults::Exchange> rows{{"alarm poll", kStatusRequest, tick, {}, {}, 300}};
    runPageRows<pagefaults::Exchange>(
        rows, {}, [&](const pagefaults::Exchange&, ReplyFault, const QByteArray& settings) {
            expectSettings(settings);
            // What is left of the broken reply is not the next tick's.
            QTest::qWait(350);
            frm->alarms.ListView1->Items.Clear();
            tick();
            EXPECT_EQ(alarmTexts(), whole);
        });
}

} // namespace encoderfaults
