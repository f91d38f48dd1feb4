// Packets of a PSI memory cut into section runs: a run ends before a packet
// that starts a section or is a null packet, continuation headers are
// dropped, and a run longer than its buffer is dropped whole.
#include "devmgr/psi/PacketRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One packet: 'S' starts a section, 'C' continues one, 'N' is a null packet;
// the payload bytes carry the packet's number.
std::vector<uint8_t> packets(const std::string& kinds) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < kinds.size(); ++i) {
        std::vector<uint8_t> p(psi::kTsPacketSize, uint8_t(i));
        p[0] = 0x47;
        if (kinds[i] == 'N') {
            p[1] = 0x1F, p[2] = 0xFF, p[3] = 0x10;
        } else {
            p[1] = kinds[i] == 'S' ? 0x40 : 0x00;
            p[2] = 0x10;
            p[3] = 0x10;
        }
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct PacketRun {
    int size;
    uint8_t first; // number of the run's first packet
    bool operator==(const PacketRun&) const = default;
};

std::vector<PacketRun> runs(const std::string& kinds, int walked, int maxBytes) {
    const std::vector<uint8_t> bytes = packets(kinds);
    std::vector<PacketRun> out;
    psi::WalkPacketRuns(bytes.data(), int(kinds.size()), walked, maxBytes,
                        [&](const uint8_t* run, int size) { out.push_back({size, run[4]}); });
    return out;
}

} // namespace

TEST(PacketRuns, RunsEndAtSectionStartsAndNullPacketsAndStayInTheirBuffer) {
    struct Row {
        const char* what;
        std::string kinds;
        int walked;
        int maxBytes;
        std::vector<PacketRun> expected;
    };
    const std::vector<Row> rows = {
        {"one packet each, ended by the next start", "SSN", 3, 1400, {{188, 0}, {188, 1}, {188, 2}}},
        {"continuations lose their headers", "SCCN", 4, 1400, {{188 + 2 * 184, 0}, {188, 3}}},
        {"a null packet ends a run, and runs as one packet", "SCNSN", 5, 1400, {{372, 0}, {188, 2}, {188, 3}, {188, 4}}},
        {"seven packets fit 1400 bytes, eight do not", "SCCCCCCN" "SCCCCCCCN", 17, 1400, {{1292, 0}, {188, 7}, {188, 16}}},
        {"the walk stops early: a run left open is not handed on", "SCSC", 3, 1400, {{372, 0}}},
        {"the last packet of the memory ends its run", "SC", 2, 1400, {{372, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(runs(row.kinds, row.walked, row.maxBytes), row.expected);
    }
}
