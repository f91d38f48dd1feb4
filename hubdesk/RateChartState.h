#pragma once
// The state behind a rate chart of the device pages: the sample counter
// (from 1), the 26 samples in Mbit/s, whether the window of 26 is full,
// the selected output and the highest rate seen. Reset when a chart's tab
// or output is entered.
#include <array>

struct RateChartState {
    int counter = 1;
    std::array<int, 26> samples{};
    bool full = false;
    int selectedOutput = 0;
    int maximum = 0;
};
