/*
 * Keeps the 26-point history behind a rate chart and adds it to a series.
 */
#include "hubdesk/RateChartState.h"
#include "platform/Chart.h"

#include <QString>

#include <algorithm>

void FillRateHistory(RateChartState& s) {
    // The reset also zeroes point 0, which the fill skips.
    s = {};
    std::fill(s.samples.begin() + 1, s.samples.end(), -5);
}

void DrawRateSample(RateChartState& s, plat::TChartSeries& series, int rate) {
    if (s.counter > 25)
        s.full = true;
    if (!s.full) {
        s.samples[std::size_t(s.counter)] = rate;
        series.Add(0, QStringLiteral("0"));
        for (int i = 1; i <= s.counter; ++i)
            series.Add(s.samples[std::size_t(i)], QString::number(i));
        return;
    }
    // Shifts left by one. At counter 26 sample 1 replaces the leading 0, and labels run 1 to 26.
    std::copy(s.samples.begin() + 1, s.samples.end(), s.samples.begin());
    s.samples[25] = rate;
    for (int i = 0; i <= 25; ++i)
        series.Add(s.samples[std::size_t(i)], QString::number(s.counter - 25 + i));
}
