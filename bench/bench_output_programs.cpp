// The IP-output multiplexer's outputs filled: eight inputs of 50 programs
// each put onto 128 outputs, 40 programs an output; prints the programs
// placed a second. Then one PID renamed on every output that sends it, as
// the editor does; prints the renames a second.
#include "devmgr/devices/OutputPrograms.h"
#include "devmgr/psi/RecordLists.h"

#include <benchmark/benchmark.h>

namespace {

// Input i: programs 1..50, PMT PID 0x100 + n, one stream 0x800 + n, PCR on it.
struct Inputs {
    std::array<PPAT_INFOS, 8> pats;
    std::array<PPMT_INFOS, 8> pmts;
    std::array<PSDT_INFOS, 8> sdts;
    std::array<PCAT_INFOS, 8> cats;
    Inputs() {
        for (int i = 0; i < 8; ++i) {
            TPatInfo* head = nullptr;
            for (int n = 50; n >= 1; --n) {
                TPatInfo entry{};
                PsiSet16(entry.program_number, uint16_t(n));
                PsiSet16(entry.pid, uint16_t(0x100 + n));
                TPatInfo* copy = CopyPatList(&entry, true);
                copy->next = head;
                head = copy;
                TStreamInfo stream{};
                stream.stream_type = 0x02;
                PsiSet16(stream.elementary_pid, uint16_t(0x800 + n));
                TPmtInfo pmt{};
                PsiSet16(pmt.program_number, uint16_t(n));
                PsiSet16(pmt.pcr_pid, uint16_t(0x800 + n));
                pmt.streams = &stream;
                pmts[i].push_back(CopyPmt(&pmt, false));
            }
            pats[i].push_back(head);
        }
    }
    ~Inputs() {
        for (int i = 0; i < 8; ++i) {
            psi::FreeRecords(pats[i]);
            psi::FreeRecords(pmts[i]);
        }
    }
};

void FillAllOutputs(benchmark::State& state) {
    Inputs in;
    int64_t placed = 0;
    for (auto _ : state) {
        TOutputPrograms model({&in.pats, &in.pmts, &in.sdts, &in.cats});
        for (int o = 0; o < TOutputPrograms::Outputs; ++o)
            for (int k = 0; k < TOutputPrograms::MaxPrograms; ++k) {
                const int input = (o + k) % 8;
                const int number = 1 + (o * 7 + k) % 50;
                int n = 0;
                if (model.BuildOutputTables(input, o, number, n) == TPlaceResult::Added)
                    ++placed;
            }
    }
    state.counters["programs_placed_per_s"] = benchmark::Counter(double(placed), benchmark::Counter::kIsRate);
}
BENCHMARK(FillAllOutputs)->Unit(benchmark::kMillisecond)->Iterations(1);

void RenamePidAcrossOutputs(benchmark::State& state) {
    Inputs in;
    TOutputPrograms model({&in.pats, &in.pmts, &in.sdts, &in.cats});
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (int k = 0; k < TOutputPrograms::MaxPrograms; ++k) {
            int n = 0;
            model.BuildOutputTables((o + k) % 8, o, 1 + (o * 7 + k) % 50, n);
        }
    // Input 1's program 1 stream, back and forth between two free PIDs.
    int from = 0x0801, to = 0x1F00;
    int64_t renames = 0;
    for (auto _ : state) {
        if (!model.IsPidRenameTaken(0, from, to) && !model.RenamePid(from, to).empty())
            ++renames;
        std::swap(from, to);
    }
    state.counters["pid_renames_per_s"] = benchmark::Counter(double(renames), benchmark::Counter::kIsRate);
}
BENCHMARK(RenamePidAcrossOutputs)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
