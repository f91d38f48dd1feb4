// The MPEG-2 encoders' exchanges against each way a reply goes wrong (cut
// and nothing after, cut with the rest late, garbled, the link closed
// mid-reply, no reply): the handler's failure path, nothing shown or stored
// from the broken reply, no frame to the device beside it, the window
// served.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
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
               FakeRule::prefix(hexBytes("01 01"), kHeader + kCompletion)});
    }
    plat::TEdit* edit(const QString& name) const { return frm->window.findChild<plat::TEdit*>(name); }
};

TEST_F(EncoderFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    struct Kind {
        const char* kind;
        const char* brightness; // the edit of the first channel
        QStringList sendFailed;
    } kinds[] = {{"mpeg-2 Encoder", "luminance", {"Error!"}},
                 // The four-channel page adds its own box to the frame's.
                 {"mpeg-2 Encoder(4 in 1)", "luminance1", {"Error!", "Error!"}}};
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
        const std::vector<Exchange> exchanges = {
            {{"tree click",
              kStatusRequest,
              [&] {
                  frm->tree.ShownDeviceName.clear();
                  clickNode("D");
              },
              {},
              allReadError},
             true,
             "77"}, // the click shows the stored keys before it reads
            {{"Read Setting", kStatusRequest, [&] { frm->frame.ReadButton->trigger(); }, {}, allReadError},
             true,
             "120"},
            // The parameter frame's reply header is not examined; the
            // completion that does not come whole fails the send. Only a
            // header that does not come is the reply reader's row.
            {{"Send Setting",
              hexBytes("01 01"),
              [&] { frm->frame.SendButton->trigger(); },
              pagefaults::every(error),
              {{ReplyFault::NoReply, readError}}},
             false,
             "120"},
        };
        runPageRows<Exchange>(
            exchanges,
            [&](const Exchange&) {
                showDevice("128");
                // The user's change, not yet sent; the key holds what was read.
                brightness->SetText("120");
                set("D", k.brightness, "77");
            },
            [&](const Exchange& x, ReplyFault, const QByteArray& settings) {
                expectSettings(settings);
                EXPECT_EQ(brightness->Text(), x.shown);
                if (x.read) {
                    EXPECT_EQ(frm->tree.ShownDeviceName, "");
                }
            });
        frm.reset();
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
