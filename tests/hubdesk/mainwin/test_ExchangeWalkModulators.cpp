// Every exchange of the modulators' pages, found by pressing what the page
// offers, stays on the modulator it started for whichever way the tree's
// selection moves during its waits.
#include "hubdesk/devpages/DeviceFrames.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"

namespace exchangewalkmodulators {

using exchangewalk::Bench;
using testsupport::FakeRule;
using testsupport::hexBytes;

// Four bytes that open the replies in both rule tables below, whether a block follows them or not.
const QByteArray kHeader = hexBytes("01 06 00 00");

// Makes a bench around a fake modulator of the given class. The maker puts the fake into keep,
// because the address it returns is of use just as long as the fake lives.
Bench modulator(DeviceKind kind, const char* kindText, uint8_t deviceClass) {
    return {kind, QString::fromLatin1(kindText), [deviceClass](std::shared_ptr<void>& keep) {
                auto m = std::make_shared<fakemod::FakeModulator>(deviceClass);
                m->setLocked(true);
                // All four channels are locked as well as the device itself, before the fake
                // starts to answer.
                for (int channel = 1; channel <= 4; ++channel)
                    m->setChannelLocked(channel, true);
                m->dev.start();
                keep = m;
                return m->dev.address();
            }};
}

// The exact register read gets header and block, 4 + 23 = 27 bytes; a set is matched by its first
// four bytes, whatever it carries, and gets the bare header.
std::vector<FakeRule> qamRules() {
    QByteArray block(23, '\0');
    block[0] = 1;
    return {FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + block),
            FakeRule::prefix(hexBytes("01 01 00 0F"), kHeader)};
}

std::vector<FakeRule> qpskRules() {
    QByteArray block(32, '\0');
    block[28] = 1;
    // The cast is needed because 0x85 does not fit a signed char.
    block[29] = char(0x85);
    return {FakeRule::exact(frames::ModulatorRegisterReadRequest(), kHeader + block),
            FakeRule::prefix(hexBytes("01 01"), kHeader)};
}

class ExchangeWalkModulators : public exchangewalk::ExchangeWalkFixture {};

TEST_F(ExchangeWalkModulators, DvbtModulator) {
    walk(modulator(DeviceKind::DvbtModulator, "DVB-T Modulator", 0x0D));
}

TEST_F(ExchangeWalkModulators, Qam4Modulator) {
    walk(modulator(DeviceKind::Qam4Modulator, "QAM Modulator(4in1)", 0x0E));
}

TEST_F(ExchangeWalkModulators, QamModulator) {
    walk(exchangewalk::Answering(DeviceKind::QamModulator, "QAM Modulator", qamRules));
}

TEST_F(ExchangeWalkModulators, QpskModulators) {
    const std::pair<DeviceKind, const char*> bands[] = {{DeviceKind::QpskModulator250, "QPSK Modulator(250-750M)"},
                                                        {DeviceKind::QpskModulator450, "QPSK Modulator(450-1000M)"},
                                                        {DeviceKind::QpskModulator950, "QPSK Modulator(950-2150M)"},
                                                        {DeviceKind::QpskModulator67, "QPSK Modulator(67-73M)"},
                                                        {DeviceKind::QpskModulator1700, "QPSK Modulator(950-1700M)"}};
    for (const auto& [kind, text] : bands) {
        walk(exchangewalk::Answering(kind, text, qpskRules));
        // Drops the finished band's window, so that the next walk does not start on its pages and
        // link.
        frm.reset();
    }
}

} // namespace exchangewalkmodulators
