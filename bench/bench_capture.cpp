// A full 102400-byte capture of a single-channel multiplexer read down to
// its tables: each table filtered out of the capture, assembled, its CRC
// checked and parsed through the section library bound by name (one load
// per parse, as the program does). The counter "sections/s" is the rate of
// tables read per second.
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SectionParsing.h"
#include "common/Crc32Mpeg2.h"
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"

#include <benchmark/benchmark.h>

#include <QList>

#include <array>
#include <functional>

using namespace fixtures;

namespace {

// Builds one synthetic capture before timing starts, then in each iteration searches it for seven
// tables: PAT, SDT, NIT, CAT and the PMTs of three programmes. Each Wanted entry pairs the
// filter's search keys with a closure that parses the section into a record owned by the benchmark
// function. The PIDs, table ids and programme numbers in that list must match what the capture
// builder writes, otherwise the run reports an error instead of a rate.
struct Wanted {
    int pid;
    int tableId;
    int extension;
    // Receives a bare pointer without a length, so the section has to carry its own size. The
    // closures write into records captured by reference and must not outlive them.
    std::function<bool(const uint8_t*)> parse;
};

// Copies the n bytes into an array of its own, so the result no longer depends on the pointer the
// builder handed out or on the record list, which the caller frees right afterwards.
QByteArray built(const std::function<int(const uint8_t**)>& build) {
    const uint8_t* bytes = nullptr;
    const int n = build(&bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), n);
}

// Tables spread over video packets, as a capture of a running output holds them.
QByteArray makeCapture() {
    QList<QByteArray> tables;
    TPatInfo* pat = patList({{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}});
    tables << built([&](const uint8_t** o) { return CreatePAT(o, 0, pat, 1, 1, 0x10); });
    FreePatList(pat);
    for (int p = 1; p <= 3; ++p) {
        // Programme p has its PMT on PID 0x100 * p, as the PAT above announces, with video and PCR
        // on the next PID and audio on the one after: 0x200, 0x201 and 0x202 for programme 2.
        TPmtInfo* rec = pmt(uint16_t(p), uint16_t(0x100 * p + 1), descriptors({{9, {0x0B, 0, 0xE1, 0}}}),
                            stream(2, uint16_t(0x100 * p + 1), descriptors({{0x52, {1}}}),
                                   stream(4, uint16_t(0x100 * p + 2), descriptors({{0x0A, {'c', 'h', 'i', 0}}}))));
        tables << built([&](const uint8_t** o) { return CreatePMT(o, 0x100 * p, 1, 0, rec); });
        FreePmt(rec);
    }
    TServiceInfo* services = nullptr;
    // Counts down because each new service is put in front of the list so far, which leaves them
    // in the order 1, 2, 3.
    for (int i = 3; i >= 1; --i)
        services = service(uint16_t(i), 0, 1, 4, 0, descriptors({{0x48, {1, 2, 'V', 'Q', 4, 'T', 'e', 's', 't'}}}),
                           services);
    TSdtInfo* s = sdt(1, 0xA1, services);
    tables << built([&](const uint8_t** o) { return CreateSDT(o, s, nullptr, 1); });
    FreeSdt(s);
    TNitInfo* n = nit(0xA1, descriptors({{0x40, {'N', 'e', 't'}}}),
                      tsEntry(1, 0xA1, descriptors({{0x41, {0, 1, 1, 0, 2, 1, 0, 3, 1}}})));
    tables << built([&](const uint8_t** o) { return CreateNIT(o, n, nullptr, 1, 0xA1); });
    FreeNit(n);
    TCatInfo* c = catList({{0x0B00, 0x50}, {0x4A02, 0x51}}, {1, 2, 3});
    tables << built([&](const uint8_t** o) { return CreateCAT(o, c, 0, 1); });
    FreeCatList(c);

    // A transport packet header: sync byte 0x47, PID 0x0101 and payload only. That is programme
    // 1's video PID and none of the PIDs searched for, so the filter has to pass over all of this
    // filler.
    QByteArray video(188, char(0xAA));
    video[0] = char(0x47);
    video[1] = char(0x01);
    video[2] = char(0x01);
    video[3] = char(0x10);
    QByteArray capture;
    const int packets = singlemux::kCaptureSize / 188;
    // With 102400 bytes there are 544 whole packets, and seven tables give a spacing of 77. The
    // tables then land at k = 76, 153 and so on up to 538, provided each fills one packet.
    const int every = packets / int(tables.size());
    for (int k = 0, t = 0; capture.size() + 188 <= singlemux::kCaptureSize; ++k) {
        if (k % every == every - 1 && t < tables.size())
            capture += tables[t++];
        else
            capture += video;
    }
    // Whole packets do not fill the capture exactly: 544 * 188 is 102272, so the last 128 bytes
    // are zeros.
    capture.resize(singlemux::kCaptureSize, '\0');
    return capture;
}

void BM_CaptureToTables(benchmark::State& state) {
    const QByteArray capture = makeCapture();
    const QString library = QStringLiteral(SECTORA_LIBRARY_NAME);
    mux_pat_table pat;
    PMT pmtRecord;
    SDT sdtRecord;
    NIT nitRecord;
    mux_cat_table cat;
    std::vector<Wanted> wanted = {
        {0x0000, 0x00, 0, [&](const uint8_t* s) { return singlemux::ParsePat(library, s, pat).parsed; }},
        {0x0011, 0x42, 0, [&](const uint8_t* s) { return singlemux::ParseSdt(library, s, sdtRecord).parsed; }},
        {0x0010, 0x40, 0, [&](const uint8_t* s) { return singlemux::ParseNit(library, s, nitRecord).parsed; }},
        {0x0001, 0x01, 0, [&](const uint8_t* s) { return singlemux::ParseCat(library, s, cat).parsed; }},
    };
    // The closure does not use p, which only sets the PID and the programme number, so it stays
    // valid after the loop variable is gone. All three PMTs parse into the same record.
    for (int p = 1; p <= 3; ++p)
        wanted.push_back(
            {0x100 * p, 0x02, p, [&](const uint8_t* s) { return singlemux::ParsePmt(library, s, pmtRecord).parsed; }});
    // 4096 bytes is the largest size an MPEG-2 section can have; every section copied in below has
    // to fit.
    std::array<uint8_t, 4096> buffer{};
    int64_t sections = 0;
    for (auto _ : state) {
        for (const Wanted& w : wanted) {
            // Both arrays start empty for each table, so their allocations are part of the
            // measured time.
            QByteArray filtered;
            const int kept =
                singlemux::FilterTsSection(capture, int(capture.size()), w.pid, w.tableId, 0, w.extension, filtered);
            QByteArray section;
            const int length = singlemux::AssembleSection(filtered, kept, section);
            // A CRC-32/MPEG-2 taken over a section together with its own trailing CRC field comes
            // out as zero, so any other value means damaged data.
            if (length <= 3 || hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), std::size_t(length)))
                state.SkipWithError("a table was not found");
            std::copy(section.begin(), section.end(), buffer.begin());
            if (!w.parse(buffer.data()))
                state.SkipWithError("a table did not parse");
            ++sections;
        }
    }
    state.counters["sections/s"] = benchmark::Counter(double(sections), benchmark::Counter::kIsRate);
}
// The time shown covers one pass over all seven tables, not a single table.
BENCHMARK(BM_CaptureToTables)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
