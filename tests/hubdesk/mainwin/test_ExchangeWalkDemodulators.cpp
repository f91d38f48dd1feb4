// Every exchange of the demodulators' pages, found by pressing what the page
// offers, stays on the demodulator it started for whichever way the tree's
// selection moves during its waits.
#include "hubdesk/demod/DemodFrames.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"
#include "tests/support/FakeDemodulator.h"

namespace exchangewalkdemodulators {

using exchangewalk::Bench;
using testsupport::FakeDemodulator;
using testsupport::FakeTcpDevice;

struct Demodulator {
    FakeTcpDevice dev;
    FakeDemodulator fake;
    explicit Demodulator(int deviceClass) : fake(dev, deviceClass) {}
};

Bench demodulator(DeviceKind kind, const char* kindText, int deviceClass) {
    return {kind, QString::fromLatin1(kindText), [deviceClass](std::shared_ptr<void>& keep) {
                auto d = std::make_shared<Demodulator>(deviceClass);
                FakeDemodulator::Tuner locked;
                for (int channel = 1; channel <= 7; ++channel)
                    d->fake.SetTuner(channel, locked);
                d->dev.start();
                keep = d;
                return d->dev.address();
            }};
}

class ExchangeWalkDemodulators : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkDemodulators, FourChannelDemodulator) {
    walk(demodulator(DeviceKind::QpskDemodulator4, "QPSK Demodulator-4", demod::FourChannel));
}

TEST_F(ExchangeWalkDemodulators, SixChannelDemodulator) {
    walk(demodulator(DeviceKind::QpskDemodulator6, "QPSK Demodulator-6(6B)", demod::SixChannel));
}

TEST_F(ExchangeWalkDemodulators, SevenChannelDemodulator) {
    walk(demodulator(DeviceKind::QpskDemodulator7, "QPSK Demodulator(7 in 1)", demod::SixChannel));
}

} // namespace exchangewalkdemodulators
