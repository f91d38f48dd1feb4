// Every page whose "Send Setting" writes what its reads filled, as the kind
// table lists them, sent untouched and with one control changed per row
// (the long trips in test_UntouchedRoundTripLong).
#include "tests/hubdesk/devpages/UntouchedRoundTrip.h"

namespace roundtrip {
namespace {

class UntouchedRoundTripTest : public RoundTripFixture {};

TEST_F(UntouchedRoundTripTest, EveryPageSendsTheDevicesOwnValuesAndOnlyWhatTheOperatorChanged) {
    walk([](DeviceKind kind) { return !kLongTrips.count(kind); });
}

// Every long trip is a kind the walk finds.
TEST_F(UntouchedRoundTripTest, EveryLongTripIsAWalkedKind) {
    const std::vector<DeviceKind> kinds = kindsThatSendWhatTheyRead();
    for (const DeviceKind kind : kLongTrips)
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << devkind::Code(kind).toStdString();
}

} // namespace
} // namespace roundtrip
