// Every exchange of the low-rate encoder and two-output multiplexers' pages,
// found by pressing what the page offers, stays on the multiplexer it
// started for whichever way the tree's selection moves during its waits.
#include "tests/hubdesk/devpages/EncoderMuxFake.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"
#include "tests/support/FakeTwoOutputMux.h"

namespace exchangewalkmultiplexers {

using exchangewalk::Bench;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

const QByteArray kHeader = hexBytes("01 06 00 00");

Bench lowRateEncoderMux() {
    return {DeviceKind::LowRateEncoderMux, QStringLiteral("Low Rate Encoder(4 in 1)"),
            [](std::shared_ptr<void>& keep) {
                auto d = std::make_shared<encmuxfake::Device>();
                d->start();
                keep = d;
                return d->dev.address();
            }};
}

struct TwoOutput {
    FakeTcpDevice dev;
    testsupport::FakeTwoOutputMux fake{dev};
};

Bench twoOutputMux() {
    Bench bench{DeviceKind::TwoOutputMux, QStringLiteral("Two Separate Outputs Mux"), [](std::shared_ptr<void>& keep) {
                    auto d = std::make_shared<TwoOutput>();
                    d->fake.SetRegister(0x80, hexBytes("01 82"));
                    d->dev.start();
                    keep = d;
                    return d->dev.address();
                }};
    bench.afterTimeTableSender = true;
    return bench;
}

class ExchangeWalkMultiplexers : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkMultiplexers, LowRateEncoderMultiplexer) {
    walk(lowRateEncoderMux());
}

TEST_F(ExchangeWalkMultiplexers, TwoOutputMultiplexer) {
    walk(twoOutputMux());
}

} // namespace exchangewalkmultiplexers
