// The PSI upload of a full multiplexer output (8 inputs of 5 checked
// programmes with services, a CA entry each, the time tables and a remap
// grid of 64 rows: 48 of the 49 slots) and the encoders' read-back of 49
// packets into tables.
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSFrame.h"
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace fixtures;

namespace {

// Times two directions of PSI handling: an output editor building its upload commands, and a TDTV
// parsing a buffer of transport packets into tables. Each benchmark prepares its input once,
// outside the timed loop, from fixture records that it frees before timing starts. Failures are
// gathered in ok and reported after the loop.
constexpr int kInputs = 8;
constexpr int kPrograms = 5;

// Builds a DVB service descriptor with service type 1, an empty provider name and the given
// service name: "A" gives the bytes 1, 0, 1, 0x41. The name's length must fit in one byte.
TDescriptorInfo* named(const std::string& name) {
    Bytes b = {1, 0, uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return descriptors({{0x48, b}});
}

void BM_BuildPsiUpload(benchmark::State& state) {
    TForm_Multi_Fun_MuL window;
    window.InputCount = kInputs;
    window.OutputCount = 1;
    // The input and output counts are set before this call, and at(0) below needs the editor it
    // creates.
    window.CreateOutputEditors();
    TTS_TFrom* e = window.OutputEditors.at(0);
    for (int i = 0; i < kInputs; ++i) {
        TPatInfo* pat = nullptr;
        TServiceInfo* services = nullptr;
        std::vector<TPmtInfo*> pmts;
        // Counts down because each entry goes in front of the list, which leaves programmes 1 to 5
        // in ascending order.
        for (int p = kPrograms; p >= 1; --p) {
            // Keeps the PIDs of all programmes apart: input 0, programme 1 gets 0x108 with streams
            // on 0x109 and 0x10A, and input 7, programme 5 gets 0x828.
            const uint16_t base = uint16_t(0x100 * (i + 1) + 8 * p);
            TPatInfo* entry = patList({{uint16_t(p), base}});
            entry->next = pat;
            pat = entry;
            services = service(uint16_t(p), 0, 1, 4, 0, named(std::string{char(0x40 + p)}), services);
            pmts.push_back(pmt(uint16_t(p), uint16_t(base + 1), nullptr,
                               stream(0x02, uint16_t(base + 1), nullptr, stream(0x04, uint16_t(base + 2)))));
        }
        TSdtInfo* sdtRecord = sdt(1, 1, services);
        TCatInfo* cat = catList({{uint16_t(0x0B00 + i), uint16_t(0x1E00 + i)}});
        window.ShowInputInEditor(e, i, pat, sdtRecord, {pmts.begin(), pmts.end()}, cat);
        FreePatList(pat);
        FreeSdt(sdtRecord);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeCatList(cat);
        for (int p = 0; p < kPrograms; ++p)
            e->InputNode(i)->Item(p)->SetStateIndex(plat::csChecked);
    }
    // Runs after the input loop, so that the CA entries of all inputs are ticked.
    for (int c = 0; c < e->GroupNode("CAT")->Count(); ++c)
        e->GroupNode("CAT")->Item(c)->SetStateIndex(plat::csChecked);
    // The rows go round the inputs, eight to each.
    for (int r = 0; r < 64; ++r)
        window.AddGridRow(0, r % kInputs, "0100", "0200");
    e->CheckBox1->SetChecked(true);
    e->CheckBox2->SetChecked(true);
    bool ok = true;
    // The call stands left of && so that it still runs after an earlier failure; the other way
    // round, later iterations would time nothing.
    for (auto _ : state)
        ok = e->BuildPsiUpload() && ok;
    if (!ok)
        state.SkipWithError("the output was refused");
    state.counters["commands"] = double(e->UploadCommands.size());
}
BENCHMARK(BM_BuildPsiUpload)->Unit(benchmark::kMillisecond);

void BM_LoadSections(benchmark::State& state) {
    TDTV set;
    uint8_t null[188];
    psi::NullPacketHex(null);
    // Fills every slot with a null packet first, so the slots left over below still hold valid
    // packets.
    for (int s = 0; s < TDTV::kReadBackPackets; ++s)
        std::memcpy(set.ReadBack.data() + 188 * s, null, 188);
    // A PAT of 30 programmes, then their PMTs, one packet each.
    TPatInfo* pat = nullptr;
    for (int p = 30; p >= 1; --p) {
        TPatInfo* entry = patList({{uint16_t(p), uint16_t(0x100 + p)}});
        entry->next = pat;
        pat = entry;
    }
    const uint8_t* out = nullptr;
    int at = 0;
    int n = CreatePAT(&out, 0, pat, 1, 1, 0x10);
    // Copied at once, before the next Create call sets out again.
    std::memcpy(set.ReadBack.data(), out, n);
    at += n;
    // Stops before a packet would pass slot 44. The PAT and 30 PMTs of one packet each take 31
    // slots, so the limit is not reached here.
    for (int p = 1; p <= 30 && at + 188 <= 44 * 188; ++p) {
        TPmtInfo* record = pmt(uint16_t(p), uint16_t(0x200 + p), nullptr, stream(0x02, uint16_t(0x200 + p)));
        // Uses the PID that the PAT above gives for this programme, such as 0x103 for programme 3.
        n = CreatePMT(&out, 0x100 + p, 1, 0, record);
        FreePmt(record);
        std::memcpy(set.ReadBack.data() + at, out, n);
        at += n;
    }
    FreePatList(pat);
    bool ok = true;
    for (auto _ : state)
        ok = set.LoadSections() && ok;
    if (!ok)
        state.SkipWithError("no PAT read back");
    state.counters["pmts"] = double(set.OutPmts.size());
}
BENCHMARK(BM_LoadSections)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
