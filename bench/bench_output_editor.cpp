// The output editor's whole-output renumbering over 8 inputs of 50
// programmes (PMT, PCR on the video PID, video, audio, a CA descriptor on
// the programme) and 8 CA entries, as the rules see the tree.
#include "devmgr/tseditors/OutputPidRules.h"
#include "tests/sectora/PsiFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace fixtures;

namespace {

// Builds a synthetic output tree and times two operations of the view on it: renumbering
// everything, and finding free numbers for a single programme. Every input repeats the same
// programme numbers and PIDs, so the inputs clash with one another and the rules have real
// conflicts to resolve. Each benchmark builds its own tree before its timed loop and keeps it
// through all iterations.
constexpr int kInputs = 8;
constexpr int kPrograms = 50;

// The three vectors own the node data, and the view holds plain pointers into it. Those stay valid
// while the vectors grow because each object has its own heap allocation. The view is declared
// last and is therefore destroyed first, before the data it points to.
struct Output {
    std::vector<std::unique_ptr<ProgramNodeData>> programs;
    std::vector<std::unique_ptr<StreamNodeData>> streams;
    std::vector<std::unique_ptr<CatNodeData>> cats;
    TOutputView view;

    Output() {
        for (int i = 0; i < kInputs; ++i) {
            for (int p = 1; p <= kPrograms; ++p) {
                auto data = std::make_unique<ProgramNodeData>();
                // A step of 8 keeps the programmes of one input apart. Programme 1 has its PMT on
                // 0x108, video and PCR on 0x109, audio on 0x10A and the CA descriptor's PID 0x10B;
                // programme 50 starts at 0x290.
                const uint16_t base = uint16_t(0x100 + p * 8);
                data->InputPat = patList({{uint16_t(p), base}});
                data->OutputPat = CopyPatList(data->InputPat, true);
                data->InputPmt = pmt(uint16_t(p), uint16_t(base + 1),
                                     descriptors({{0x09, {0x0B, 0x00, uint8_t(0xE0 | (base >> 8)), uint8_t(base + 3)}}}),
                                     stream(0x02, uint16_t(base + 1), nullptr, stream(0x04, uint16_t(base + 2))));
                data->OutputPmt = CopyPmt(data->InputPmt, false);
                TOutputProgram program{i, p % 2 == 0, data.get(), {}};
                // Walks both stream lists in step, which pairs each input stream with its output
                // copy because the copy keeps the order.
                for (TStreamInfo *in = data->InputPmt->streams, *out = data->OutputPmt->streams; in && out;
                     in = in->next, out = out->next) {
                    auto& s = streams.emplace_back(std::make_unique<StreamNodeData>());
                    s->Input = in;
                    s->Output = out;
                    program.Streams.push_back(s.get());
                }
                // The view's entry already holds the raw pointer taken above; moving the owner
                // into its vector leaves the object where it is.
                view.Programs.push_back(std::move(program));
                programs.push_back(std::move(data));
            }
            auto cat = std::make_unique<CatNodeData>();
            cat->Input = NewCatInfo(0x0B00, 0x1F00, 0, nullptr);
            cat->Output = NewCatInfo(0x0B00, 0x1F00, 0, nullptr);
            // The pointer has to be taken before the next line moves cat away and leaves it null.
            view.Cats.push_back({i, true, cat.get()});
            cats.push_back(std::move(cat));
        }
    }
};

void BM_AllocateOutputPids(benchmark::State& state) {
    Output output;
    int steps = 0;
    for (auto _ : state) {
        // The tree is not rebuilt between iterations, so from the second one on the renumbering
        // starts from the numbers the previous one left.
        output.view.AllocateOutputPids([&] { ++steps; });
        benchmark::DoNotOptimize(steps);
    }
    state.counters["programmes"] = kInputs * kPrograms;
}
BENCHMARK(BM_AllocateOutputPids)->Unit(benchmark::kMillisecond);

// Checking one more programme: its number and its five PIDs found free.
void BM_CheckOneProgramme(benchmark::State& state) {
    Output output;
    // This is programme 50 of the last input, checked with the other 399 programmes in the view.
    TOutputProgram& last = output.view.Programs.back();
    for (auto _ : state) {
        output.view.AssignProgramNumber(*last.Data);
        for (const TPidElement& e : TOutputView::ElementsOf(last))
            output.view.FindFreePid(e);
    }
}
BENCHMARK(BM_CheckOneProgramme)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
