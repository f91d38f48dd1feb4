// The untouched round trips with the most rows: the low-rate encoder's
// channels and stream settings, the two-output multiplexer's reads and Send
// Setting (the other kinds in test_UntouchedRoundTrip).
#include "tests/hubdesk/devpages/UntouchedRoundTrip.h"

namespace roundtrip {
namespace {

class UntouchedRoundTripLongTest : public RoundTripFixture {};

TEST_F(UntouchedRoundTripLongTest, TheLongTripsSendTheDevicesOwnValuesAndOnlyWhatTheOperatorChanged) {
    walk([](DeviceKind kind) { return kLongTrips.count(kind) > 0; });
}

} // namespace
} // namespace roundtrip
