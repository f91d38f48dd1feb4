#pragma once
// The "Real Time Data" tab of the six-channel and seven-in-one demodulator
// pages: the output rate charted once a second over the last 26 samples,
// with the current, highest and set rates beside it.
#include <cstdint>

class QBoxLayout;
namespace plat {
class TChart;
class TChartSeries;
class TEdit;
}

namespace demod {

struct RealTimeTab {
    plat::TChart* chart = nullptr;
    plat::TChartSeries* series = nullptr; // red
    plat::TEdit *current = nullptr, *maximum = nullptr, *set = nullptr;
};
// Object names: chart, current, maximum, set.
struct RealTimeNames {
    const char *chart, *current, *maximum, *set;
};
// The chart (left axis 0..150 Mbit/s in steps of 10, bottom 0..25, no
// legend) and the three rate boxes, each followed by "Mbps".
RealTimeTab BuildRealTimeTab(QBoxLayout* tab, const RealTimeNames& names);
// The curve and the three rates emptied.
void ClearRealTimeTab(const RealTimeTab& tab);

// Rate in Mbit/s of a set rate R (kbit/s) less N stuffing packets of 1504
// bits, each division truncating toward zero. N is a 24-bit count: the
// product is taken in 64 bits.
inline int RateOf(int setKbits, int stuffingPackets) {
    return int((int64_t(setKbits) - int64_t(stuffingPackets) * 1504 / 1000) / 1000);
}

} // namespace demod
