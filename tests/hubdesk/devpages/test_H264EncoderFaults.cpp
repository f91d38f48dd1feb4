// The H.264 HD encoder's exchanges against each way a reply goes wrong (cut
// and nothing after, cut with the rest late, garbled, the link closed
// mid-reply, no reply): the handler's failure path, nothing shown from the
// broken reply, no frame to the device beside it, the window served.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/devpages/H264Block.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/support/QtPrinters.h"

#include <functional>
#include <map>

namespace h264faults {

using testsupport::FakeRule;
using testsupport::hexBytes;
using testsupport::ReplyFault;

using pagefaults::kCompletion;
using pagefaults::kHeader;
const QByteArray kParameters = hexBytes("01 01 00 88");
const QByteArray kNetwork = hexBytes("01 01 00 1C");

class H264EncoderFaultsTest : public pagefaults::PageFaultsFixture {
protected:
    void SetUp() override {
        PageFaultsFixture::SetUp();
        serve({FakeRule::exact(frames::H264BlockRequest(), kHeader + QByteArray(8, '\0') + h264block::block(1, 7, 0)),
               FakeRule::prefix(kParameters, kHeader + kCompletion), FakeRule::prefix(kNetwork, kHeader + kCompletion)});
        openOn("H.264 HD Encoder", pagefaults::kAckTries);
    }
    H264EncoderPage& page() const { return frm->parts.devPages().h264Page(); }
};

TEST_F(H264EncoderFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    const QStringList readError{"Read error!"}, finish{"Finish"}, failedFinish{"Error!", "Finish"};
    const pagefaults::FaultTexts allReadError = pagefaults::every(readError);
    struct Exchange : pagefaults::Exchange {
        const char* rate; // the video rate shown after it
    };
    // The block's head is read on the link's read time-out, its data by
    // the reply reader; the sends wait for the device's greeting in their
    // own tries.
    const std::vector<Exchange> exchanges = pagefaults::onLinkTimeOut<Exchange>({
        // The click starts from an empty page.
        pagefaults::headNotExamined<Exchange>(
            {{"tree click",
              frames::H264BlockRequest(),
              [&] {
                  frm->tree.ShownDeviceName.clear();
                  clickNode("D");
              },
              {},
              allReadError},
             ""}),
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting", frames::H264BlockRequest(), [&] { frm->frame.ReadButton->trigger(); }, {}, allReadError},
             "9000"}),
        // The results of both frames are not examined by the send: the
        // parameters' missing completion says "Error!", and the send ends
        // with its "Finish"; a greeting that does not come says nothing. A
        // link lost before the network frame ends the send on its handler's
        // report.
        {{"Send Setting: parameters",
          kParameters,
          [&] { frm->frame.SendButton->trigger(); },
          {{ReplyFault::Cut, failedFinish},
           {ReplyFault::CutRestLate, failedFinish},
           {ReplyFault::Garbled, finish},
           {ReplyFault::ClosedMidReply, {"Error!", "send Error!"}},
           {ReplyFault::NoReply, finish}},
          {}},
         "9000"},
        {{"Send Setting: network", kNetwork, [&] { frm->frame.SendButton->trigger(); }, pagefaults::every(finish), {}},
         "9000"},
    }, pagefaults::LinkTimeOut::Head, {"tree click", "Read Setting"});
    runPageRows<Exchange>(
        exchanges,
        [&](const Exchange&) {
            showDevice("123");
            page().h2649->SetText("9000");
        },
        [&](const Exchange& x, ReplyFault, const QByteArray& settings) {
            expectSettings(settings);
            EXPECT_EQ(page().h2649->Text(), x.rate);
            if (!alarmTexts().isEmpty()) {
                EXPECT_EQ(frm->tree.ShownDeviceName, "");
            }
        });
}

} // namespace h264faults
