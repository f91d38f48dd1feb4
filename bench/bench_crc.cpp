// CRC-32/MPEG-2 against memory speed over one 64 MiB buffer: the project's
// CRC (whatever it runs on), the portable tables and memcpy. The counter
// "GB" is shown per second: 10^9 bytes a second.
#include "common/Crc32Mpeg2.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times three passes over the same pseudo-random buffer, so that the two CRC rates can be read
// against a plain copy. Each benchmark fetches the buffer before its loop, which keeps the filling
// out of the timing, and reports through one shared rate function.
constexpr std::size_t kSize = std::size_t(64) << 20;

const std::vector<uint8_t>& buffer() {
    // Filled once, on the first call; the fixed seed gives every run the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kSize);
        std::mt19937_64 rng(1);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

void rate(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    // One iteration counts as 0.0671 GB, so 100 iterations in a second show as 6.71.
    state.counters["GB"] =
        benchmark::Counter(double(state.iterations()) * double(kSize) / 1e9, benchmark::Counter::kIsRate);
}

void BM_Crc(benchmark::State& state) {
    const auto& b = buffer();
    state.SetLabel(hd::Crc32Mpeg2Engine());
    for (auto _ : state) benchmark::DoNotOptimize(hd::Crc32Mpeg2(b.data(), b.size()));
    rate(state);
}

void BM_CrcPortable(benchmark::State& state) {
    const auto& b = buffer();
    state.SetLabel("slicing-by-8");
    // 0xFFFFFFFF is the start value of CRC-32/MPEG-2, which the update form takes from its caller.
    for (auto _ : state) benchmark::DoNotOptimize(hd::Crc32Mpeg2UpdatePortable(0xFFFFFFFFu, b.data(), b.size()));
    rate(state);
}

void BM_Memcpy(benchmark::State& state) {
    const auto& b = buffer();
    // Zero-filling touches every page before the loop, so first-touch page faults are not timed.
    std::vector<uint8_t> copy(kSize, 0);
    for (auto _ : state) {
        std::memcpy(copy.data(), b.data(), b.size());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(copy.data());
    rate(state);
}

BENCHMARK(BM_Crc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace
