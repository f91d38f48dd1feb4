// Every exchange of the scrambling multiplexer's page, found by pressing
// what the page offers, stays on the multiplexer it started for whichever
// way the tree's selection moves during its waits (a case of its own: its
// many reads make it the longest of the walk).
#include "tests/hubdesk/devpages/ScramblerMuxFake.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"

namespace exchangewalkscramblingmux {

using exchangewalk::Bench;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

const QByteArray kHeader = hexBytes("01 06 00 00");

Bench scramblerMux() {
    return {DeviceKind::ScramblerMux, QStringLiteral("Stand Alone Scrambler(Mux)"), [](std::shared_ptr<void>& keep) {
                auto d = std::make_shared<FakeTcpDevice>();
                d->setGreeting(kHeader);
                testsupport::ServeScramblerSettings(*d, std::make_shared<std::atomic<int>>(0x0102), 0);
                d->start();
                keep = d;
                return d->address();
            }};
}

class ExchangeWalkScramblingMux : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkScramblingMux, ScramblingMultiplexer) {
    walk(scramblerMux());
}

} // namespace exchangewalkscramblingmux
