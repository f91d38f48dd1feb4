// The walk over the pages' exchanges covers every kind the kind table gives
// a page: a kind that joins the table joins the walk.
#include "tests/hubdesk/mainwin/ExchangeWalk.h"

#include <set>

namespace exchangewalkkinds {

// The kinds the ExchangeWalk* cases walk.
const std::set<DeviceKind> kWalked = {
    DeviceKind::DvbtModulator,     DeviceKind::Qam4Modulator,     DeviceKind::QamModulator,
    DeviceKind::QpskModulator250,  DeviceKind::QpskModulator450,  DeviceKind::QpskModulator950,
    DeviceKind::QpskModulator67,   DeviceKind::QpskModulator1700, DeviceKind::Mpeg2Encoder4,
    DeviceKind::Mpeg2Encoder,      DeviceKind::H264Encoder,       DeviceKind::QpskDemodulator4,
    DeviceKind::QpskDemodulator6,  DeviceKind::QpskDemodulator7,  DeviceKind::ScramblerMux,
    DeviceKind::LowRateEncoderMux, DeviceKind::TwoOutputMux,      DeviceKind::SingleMux,
};

// Pages that never take this program's device link: the stand-alone
// scrambler's console talks on a socket of its own, and other equipment is
// the device-management program's window.
const std::set<DeviceKind> kWithoutLink = {DeviceKind::Scrambler, DeviceKind::OtherEquipment};

TEST(ExchangeWalkKinds, EveryKindWithAPageIsWalked) {
    const std::vector<DeviceKind> kinds = exchangewalk::KindsWithPages();
    EXPECT_EQ(kinds.size(), kWalked.size() + kWithoutLink.size());
    for (const DeviceKind kind : kinds)
        EXPECT_TRUE(kWalked.count(kind) || kWithoutLink.count(kind))
            << "kind " << devkind::Code(kind).toStdString() << " has a page but no walk";
}

} // namespace exchangewalkkinds
