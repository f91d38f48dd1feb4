// Builds and parses each table many times; the counter "sections/s" is the
// rate of sections built (or parsed) per second.
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace fixtures;

namespace {

// One table of a typical size: its records, a build and a parse-and-free.
struct Table {
    // Handed to sectionFromPackets in BM_Parse, so it must match the PID the build puts on its
    // packets.
    unsigned pid;
    // Returns the count that sectionFromPackets needs and sets the pointer to the output.
    std::function<int(const uint8_t**)> build;
    // Frees the records it parsed before it returns, so repeated runs pile nothing up; the rate
    // therefore includes the free.
    std::function<bool(const uint8_t*)> parse;
};

// The payload holds two texts with a length byte before each: 3 for VQX, 6 for Channl. A changed
// text needs its length changed too.
TDescriptorInfo* serviceDescriptor() {
    return descriptors({{0x48, {1, 3, 'V', 'Q', 'X', 6, 'C', 'h', 'a', 'n', 'n', 'l'}}});
}

// The first call builds the records of all five tables, whichever one is asked for. They are
// static, so the lambdas reach them without a capture and stay usable after the return.
Table makeTable(int which) {
    // Program 0 points to PID 0x10, then programs 1 to 30 follow at 0x101 to 0x11E. tail holds the
    // address of the last next pointer, so each entry is appended without walking the list.
    static TPatInfo* pat = [] {
        TPatInfo* l = patList({{0, 0x10}});
        TPatInfo** tail = &l->next;
        for (int i = 1; i <= 30; ++i) { *tail = patList({{uint16_t(i), uint16_t(0x100 + i)}}); tail = &(*tail)->next; }
        return l;
    }();
    static TPmtInfo* pmtRec = pmt(1, 0x101, descriptors({{9, {0x0B, 0, 0xE1, 0}}}),
                                  stream(2, 0x101, descriptors({{0x52, {1}}}),
                                         stream(4, 0x102, descriptors({{0x0A, {'c', 'h', 'i', 0}}}),
                                                stream(4, 0x103, descriptors({{0x0A, {'e', 'n', 'g', 0}}})))));
    // Counts down because each new service goes in front of the list so far; the finished list
    // runs from 1 to 30.
    static TSdtInfo* sdtRec = [] {
        TServiceInfo* s = nullptr;
        for (int i = 30; i >= 1; --i) s = service(uint16_t(i), 0, 1, 4, 0, serviceDescriptor(), s);
        return sdt(1, 0xA1, s);
    }();
    // Built back to front like the services. The 0x41 payload is three entries of three bytes, a
    // 16-bit service id and a type: 1, 2 and 3, each of type 1.
    static TNitInfo* nitRec = [] {
        TTsInfo* t = nullptr;
        for (int i = 8; i >= 1; --i)
            t = tsEntry(uint16_t(i), 0xA1,
                        descriptors({{0x44, {0x08, 0, 0, 0, 0xFF, 0xF2, 3, 0, 0x68, 0x75, 3}},
                                     {0x41, {0, 1, 1, 0, 2, 1, 0, 3, 1}}}),
                        t);
        return nit(0xA1, descriptors({{0x40, {'N', 'e', 't'}}}), t);
    }();
    static TCatInfo* catRec = catList({{0x0B00, 0x100}, {0x0B01, 0x101}, {0x4A02, 0x102}}, {1, 2});

    switch (which) {
    case 0:
        return {kPatPid, [](const uint8_t** o) { return CreatePAT(o, 0, pat, 1, 1, 0x10); },
                [](const uint8_t* s) { TPatInfo* r = nullptr; int32_t v, t; const bool ok = ParsePAT(&v, s, &r, &t); FreePatList(r); return ok; }};
    case 1:
        return {0x100, [](const uint8_t** o) { return CreatePMT(o, 0x100, 1, 0, pmtRec); },
                [](const uint8_t* s) { TPmtInfo* r = nullptr; int32_t v; const bool ok = ParsePMT(&v, s, &r); FreePmt(r); return ok; }};
    case 2:
        return {kSdtPid, [](const uint8_t** o) { return CreateSDT(o, sdtRec, nullptr, 1); },
                [](const uint8_t* s) { TSdtInfo* r = nullptr; int32_t v; const bool ok = ParseSDT(&v, s, &r); FreeSdt(r); return ok; }};
    case 3:
        return {kNitPid, [](const uint8_t** o) { return CreateNIT(o, nitRec, nullptr, 1, 0xA1); },
                [](const uint8_t* s) { TNitInfo* r = nullptr; int32_t v; const bool ok = ParseNIT(&v, s, &r); FreeNit(r); return ok; }};
    default:
        return {kCatPid, [](const uint8_t** o) { return CreateCAT(o, catRec, 0, 1); },
                [](const uint8_t* s) { TCatInfo* r = nullptr; int32_t v; const bool ok = ParseCAT(&v, s, &r); FreeCatList(r); return ok; }};
    }
}

// Same order as the cases of makeTable. DenseRange includes both ends, so 0 to 4 must stay valid
// here and there.
const char* const kNames[] = {"PAT", "PMT", "SDT", "NIT", "CAT"};

void BM_Build(benchmark::State& state) {
    const Table t = makeTable(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        const uint8_t* out = nullptr;
        benchmark::DoNotOptimize(t.build(&out));
    }
    state.counters["sections/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Builds the section once before the loop, so only the parse is timed.
void BM_Parse(benchmark::State& state) {
    const Table t = makeTable(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    const uint8_t* out = nullptr;
    const int count = t.build(&out);
    const Bytes section = sectionFromPackets(out, count, t.pid);
    // A failed parse would still give a rate, so one trial run comes first. The empty test must
    // precede it: parse reads through the pointer without a length.
    if (section.empty() || !t.parse(section.data())) {
        state.SkipWithError("table did not build");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(t.parse(section.data()));
    state.counters["sections/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Build)->DenseRange(0, 4);
BENCHMARK(BM_Parse)->DenseRange(0, 4);

} // namespace

// Stays outside the unnamed namespace, since it defines the program's main.
BENCHMARK_MAIN();
