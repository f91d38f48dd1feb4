#pragma once
// The state behind a rate chart of the device pages: the sample counter
// (from 1), the 26 samples in Mbit/s, whether the window of 26 is full,
// the selected output and the highest rate seen. Reset when a chart's tab
// or output is entered.
#include <array>

namespace plat {
class TChartSeries;
}

struct RateChartState {
    int counter = 1;
    std::array<int, 26> samples{};
    bool full = false;
    int selectedOutput = 0;
    int maximum = 0;
};

// The history the main window's first show leaves: 25 points, every one -5.
void FillRateHistory(RateChartState& state);

// One sample drawn: the window of 26 fills from sample 1 behind a first
// point 0 labelled "0"; once more than 25 samples came it scrolls, the
// labels counting on. The series holds the window afterwards; the caller
// moves the counter on.
void DrawRateSample(RateChartState& state, plat::TChartSeries& series, int rate);
