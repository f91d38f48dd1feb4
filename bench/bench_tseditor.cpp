// The transport-stream editor filled as a device window fills it: 8 inputs
// of 200 programs each (PAT, PMT with 2 streams, SDT with a named service)
// shown in the tree, then the texts of one channel refreshed; beside it the
// IP-to-QAM unit's channel editor with 128 inputs of 20 programs each, and
// its 12 outputs filled with 50 copied programs each and built to sections.
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSForm_Unit12.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "tests/sectora/PsiFixtures.h"

#include "OffscreenBenchMain.h"
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace fixtures;

namespace {

TPatInfo* nth(TPatInfo* list, int n) {
    for (; list && n > 0; --n)
        list = list->next;
    return list;
}

constexpr int kInputs = 8;
constexpr int kPrograms = 200;
constexpr int kQamInputs = 128;
constexpr int kQamPrograms = 20;

// The records of one input; they belong to the benchmark, not the editor.
struct Input {
    TPatInfo* pat = nullptr;
    std::vector<TPmtInfo*> pmts;
    TSdtInfo* sdt = nullptr;

    explicit Input(int programs) {
        pat = patList({{0, 0x10}});
        TPatInfo** patTail = &pat->next;
        TServiceInfo* services = nullptr;
        TServiceInfo** serviceTail = &services;
        for (int p = 1; p <= programs; ++p) {
            *patTail = patList({{uint16_t(p), uint16_t(0x100 + p)}});
            patTail = &(*patTail)->next;
            pmts.push_back(pmt(uint16_t(p), uint16_t(0x1000 + p), nullptr,
                               stream(0x02, uint16_t(0x1000 + p), nullptr, stream(0x04, uint16_t(0x1400 + p)))));
            const std::string name = "Channel " + std::to_string(p);
            Bytes payload = {0x01, 0x00, uint8_t(name.size())};
            payload.insert(payload.end(), name.begin(), name.end());
            *serviceTail = service(uint16_t(p), 0, 1, 4, 0, descriptors({{0x48, payload}}));
            serviceTail = &(*serviceTail)->next;
        }
        sdt = fixtures::sdt(1, 1, services);
    }
    ~Input() {
        FreePatList(pat);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeSdt(sdt);
    }
};

// The single-channel multiplexer's editor (8 inputs, 1 output), or the
// IP-to-QAM unit's (128 inputs, 12 outputs, scrambling on).
struct Editor {
    QWidget tab;
    std::unique_ptr<TTS_Class> owner;
    explicit Editor(bool ipQam = false) {
        if (ipQam)
            owner = std::make_unique<TTS_Class12>(&tab, nullptr, nullptr);
        else
            owner = std::make_unique<TTS_Class>(&tab, nullptr, nullptr);
        owner->Editor()->InputCount = ipQam ? kQamInputs : kInputs;
        owner->Editor()->OutputCount = ipQam ? 12 : 1;
        owner->Editor()->ScrambleSelect = ipQam;
        owner->BuildChannelTree();
    }
    void fill(const Input& in, int channel) {
        TTSForm* f = owner->Editor();
        f->PatLists[channel] = {in.pat};
        f->PatTsIds[channel] = {1};
        f->PmtLists[channel] = in.pmts;
        f->SdtActual[channel] = {in.sdt};
    }
};

// Every input filled and shown in a new editor.
void showAll(benchmark::State& state, bool ipQam, int inputs, int programs) {
    const Input input(programs);
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<Editor>(ipQam);
        state.ResumeTiming();
        for (int ch = 0; ch < inputs; ++ch) {
            e->fill(input, ch);
            e->owner->ShowChannelTables(ch);
        }
        benchmark::DoNotOptimize(e->owner->Editor()->TSTreeView->Items.Count());
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["programs"] = inputs * programs;
}

// One channel's texts refreshed in a filled editor.
void refreshOne(benchmark::State& state, bool ipQam, int inputs, int programs) {
    const Input input(programs);
    Editor e(ipQam);
    for (int ch = 0; ch < inputs; ++ch) {
        e.fill(input, ch);
        e.owner->ShowChannelTables(ch);
    }
    for (auto _ : state)
        e.owner->Editor()->RefreshChannelTexts(int(state.iterations() % inputs));
    state.counters["programs"] = programs;
}

void BM_ShowEightInputs(benchmark::State& state) {
    showAll(state, false, kInputs, kPrograms);
}
BENCHMARK(BM_ShowEightInputs)->Unit(benchmark::kMillisecond);

void BM_RefreshChannelTexts(benchmark::State& state) {
    refreshOne(state, false, kInputs, kPrograms);
}
BENCHMARK(BM_RefreshChannelTexts)->Unit(benchmark::kMillisecond);

void BM_ShowIpQamInputs(benchmark::State& state) {
    showAll(state, true, kQamInputs, kQamPrograms);
}
BENCHMARK(BM_ShowIpQamInputs)->Unit(benchmark::kMillisecond);

void BM_RefreshIpQamChannelTexts(benchmark::State& state) {
    refreshOne(state, true, kQamInputs, kQamPrograms);
}
BENCHMARK(BM_RefreshIpQamChannelTexts)->Unit(benchmark::kMillisecond);

// 600 programs copied into the 12 outputs (50 each, from inputs whose PIDs
// collide), then every output's PAT, CAT, PMTs, SDT and NIT built.
void BM_IpQamCopiesAndBuilds(benchmark::State& state) {
    constexpr int kOutputPrograms = 50;
    const Input input(kQamPrograms);
    int64_t copies = 0, builds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<Editor>(true);
        auto* f = static_cast<TTSForm12*>(e->owner->Editor());
        for (int ch = 0; ch < kQamInputs; ++ch) {
            e->fill(input, ch);
            e->owner->ShowChannelTables(ch);
        }
        state.ResumeTiming();
        for (int o = 0; o < 12; ++o)
            for (int k = 0; k < kOutputPrograms; ++k) {
                const int in = (o * kOutputPrograms + k) / kQamPrograms % kQamInputs;
                const int p = k % kQamPrograms;
                f->AddProgramToOutput(nth(input.pat, p + 1), input.pmts[p], kQamInputs + o, in, nullptr);
                ++copies;
            }
        for (int o = 0; o < 12; ++o) {
            QString pat, sdt, nit;
            QStringList cat, pmts;
            const int ch = kQamInputs + o;
            const bool ok = f->BuildPatSection(ch, pat) && f->BuildCatSections(ch, cat) &&
                            f->BuildPmtSections(ch, pmts) && f->BuildSdtSection(ch, sdt) && f->BuildNitSections(ch, nit);
            benchmark::DoNotOptimize(ok);
            ++builds;
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["copies"] = benchmark::Counter(double(copies), benchmark::Counter::kIsRate);
    state.counters["output_builds"] = benchmark::Counter(double(builds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IpQamCopiesAndBuilds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
