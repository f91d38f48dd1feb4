// The IP-output multiplexer's write: the whole plan of 128 IP outputs of 40
// programs each (their PAT and SDT, NIT, the four output channels' slots,
// the value registers, remap blocks, routing and program map); prints the
// plans built a second. Then one output channel's 49 slots read back and
// parsed into its PMTs; prints the areas reassembled a second.
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/TreeView.h"
#include "tests/sectora/PsiFixtures.h"

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

using namespace fixtures;

namespace {

constexpr int kInputs = 8;
constexpr int kInputPrograms = 50;

// Input i: programs 1..50 on PMT PIDs 0x100 + n, one video stream each.
void fillInputs(TForm_Ipm128& w) {
    for (int i = 0; i < kInputs; ++i) {
        TPatInfo* head = nullptr;
        for (int n = kInputPrograms; n >= 1; --n) {
            TPatInfo* entry = patList({{uint16_t(n), uint16_t(0x100 + n)}});
            entry->next = head;
            head = entry;
            w.InPmts[size_t(i)].push_back(
                pmt(uint16_t(n), uint16_t(0x800 + n), nullptr, stream(0x02, uint16_t(0x800 + n))));
        }
        w.InPatLists[size_t(i)].push_back(head);
    }
}

// Every IP output carries the same 40 programs (five of each input), so
// the device's four output channels hold them all.
void fillOutputs(TForm_Ipm128& w) {
    for (int o = 0; o < TOutputPrograms::Outputs; ++o) {
        psi::AddChannelNode(QStringLiteral("IP %1").arg(o + 1), w.ChanelList_Out, o, 0, 0);
        for (int k = 0; k < TOutputPrograms::MaxPrograms; ++k) {
            int number = 0;
            w.Outputs.BuildOutputTables(k % kInputs, o, 1 + k / kInputs, number);
        }
    }
}

void BM_WriteConfigPlan(benchmark::State& state) {
    TForm_Ipm128 w;
    w.BuildContent();
    fillInputs(w);
    fillOutputs(w);
    int64_t plans = 0;
    qsizetype commands = 0;
    for (auto _ : state) {
        TWritePlan plan;
        if (!w.BuildOutputWrites(plan)) {
            state.SkipWithError("the write was refused");
            break;
        }
        commands = plan.commands.size();
        for (const auto& commit : plan.commits)
            commit();
        ++plans;
    }
    state.counters["plans_per_s"] = benchmark::Counter(double(plans), benchmark::Counter::kIsRate);
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_WriteConfigPlan)->Unit(benchmark::kMillisecond);

void BM_SlotAreaReassembled(benchmark::State& state) {
    TForm_Ipm128 w;
    w.BuildContent();
    // A PAT, then PMTs of one and two packets up to the last slot.
    QStringList sections = {psi::CreatePatHex(nullptr, 1, 1, 0x10)};
    for (int n = 1; n <= 30; ++n) {
        TPatInfo* entry = patList({{uint16_t(n), uint16_t(0x100 + n)}});
        TPmtInfo* record = pmt(uint16_t(n), uint16_t(0x800 + n), n % 2 ? descriptorsOfBytes(300) : nullptr,
                               stream(0x02, uint16_t(0x800 + n)));
        sections << psi::CreateUploadPmtHex(entry, record, 1);
        FreePmt(record);
        FreePatList(entry);
    }
    while (psi::CheckPsiSlots(sections).problem != psi::TSlotCheck::Fits)
        sections.removeLast();
    const QStringList commands = psi::PackPsiSlots(sections, "1110", "1120", "1130", false);
    std::vector<QByteArray> blocks;
    for (int b = 0; b < 7; ++b)
        blocks.push_back(QByteArray::fromHex(commands[b].mid(18).toLatin1()) + QByteArray(1, char(0)));
    int64_t areas = 0;
    for (auto _ : state) {
        w.ReadGroup = 0;
        w.BlockArrivals = 0;
        for (const QByteArray& block : blocks) {
            w.RegisterImage.Store(0x1110, block);
            w.StoreGroupBlock();
        }
        ++areas;
    }
    state.counters["areas_per_s"] = benchmark::Counter(double(areas), benchmark::Counter::kIsRate);
    state.counters["pmts"] = double(w.GroupPmts[0].size());
}
BENCHMARK(BM_SlotAreaReassembled)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
