// Every exchange of the encoders' pages, found by pressing what the page
// offers, stays on the encoder it started for whichever way the tree's
// selection moves during its waits.
#include "hubdesk/devpages/DeviceFrames.h"
#include "tests/hubdesk/devpages/EncoderStatusBlock.h"
#include "tests/hubdesk/devpages/H264Block.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"

namespace exchangewalkencoders {

using testsupport::FakeRule;
using testsupport::hexBytes;

const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kDone = hexBytes("01 08 00 00");

std::vector<FakeRule> mpeg2Rules() {
    const QByteArray status =
        kHeader + QByteArray(6, '\0') + hexBytes("01 50") + encoderstatus::fixtureBlock(336, "01 28");
    return {FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"), status),
            FakeRule::prefix(hexBytes("01 01"), kHeader + kDone)};
}

std::vector<FakeRule> h264Rules() {
    return {FakeRule::exact(frames::H264BlockRequest(), kHeader + QByteArray(8, '\0') + h264block::block(0, 7, 0)),
            FakeRule::prefix(hexBytes("01 01"), kHeader + kDone)};
}

class ExchangeWalkEncoders : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkEncoders, FourChannelMpeg2Encoder) {
    walk(exchangewalk::Answering(DeviceKind::Mpeg2Encoder4, "mpeg-2 Encoder(4 in 1)", mpeg2Rules));
}

TEST_F(ExchangeWalkEncoders, Mpeg2Encoder) {
    walk(exchangewalk::Answering(DeviceKind::Mpeg2Encoder, "mpeg-2 Encoder", mpeg2Rules));
}

TEST_F(ExchangeWalkEncoders, H264Encoder) {
    walk(exchangewalk::Answering(DeviceKind::H264Encoder, "H.264 HD Encoder", h264Rules));
}

} // namespace exchangewalkencoders
