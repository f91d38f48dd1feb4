// Every exchange of the single-channel multiplexer's page, found by pressing
// what the page offers, stays on the multiplexer it started for whichever
// way the tree's selection moves during its waits.
#include "hubdesk/MyIniFiles.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/support/FakeSingleMux.h"

namespace exchangewalksinglemux {

using exchangewalk::Bench;

// The single-channel multiplexer on UDP, and Kay at a fake of its own.
struct SingleChannel {
    testsupport::FakeSingleMux device, twin;
};

Bench singleMux() {
    auto bench = Bench{DeviceKind::SingleMux, QStringLiteral("single channel Mux"), [](std::shared_ptr<void>& keep) {
                           auto d = std::make_shared<SingleChannel>();
                           // A search ends at its second poll; a read finds
                           // every input and the settings image.
                           d->device.completeSearchAfterPolls(2);
                           for (int c = 0; c < 8; ++c)
                               d->device.setCapture(uint8_t(c), readtest::inputCapture(c));
                           d->device.setCapture(0x30, readtest::settingsImage((2u << 30) | (0x101u << 13) | 0x1001u));
                           d->device.start();
                           d->twin.start();
                           keep = d;
                           return d->device.address();
                       }};
    bench.opened = [](PageServices& frm, const QString& settings, std::shared_ptr<void>& keep) {
        auto* d = static_cast<SingleChannel*>(keep.get());
        TMyIniFile ini(settings);
        ini.WriteString(QStringLiteral("Jay"), QStringLiteral("port"), QString::number(d->device.port()));
        ini.WriteString(QStringLiteral("Kay"), QStringLiteral("IP Address"), d->twin.address());
        ini.WriteString(QStringLiteral("Kay"), QStringLiteral("port"), QString::number(d->twin.port()));
        frm.link.OnWaitMs = [d](int) { d->device.settle(); };
        // Each run's search ends as the first did.
        return Bench::Others{[d] {
                                 d->twin.peer().clearReceived();
                                 d->device.completeSearchAfterPolls(2);
                             },
                             [d] { return qsizetype(d->twin.peer().received().size()); }};
    };
    return bench;
}

class ExchangeWalkSingleMux : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkSingleMux, SingleChannelMultiplexer) {
    walk(singleMux());
}

} // namespace exchangewalksinglemux
