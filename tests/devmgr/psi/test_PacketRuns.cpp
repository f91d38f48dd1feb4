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

namespace {

// A packet whose payload is a section head: pointer field, table_id, then
// the syntax bits and a section_length.
std::vector<uint8_t> sectionPacket(uint8_t pointer, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(psi::kTsPacketSize, 0xFF);
    p[0] = 0x47, p[1] = 0x40, p[2] = 0x20, p[3] = 0x10, p[4] = pointer;
    std::copy(payload.begin(), payload.end(), p.begin() + 5);
    return p;
}

std::vector<std::pair<int, int>> sectionsOf(const std::vector<uint8_t>& bytes, const psi::TRunWalk& walk) {
    std::vector<std::pair<int, int>> out; // table_id, where in its run (188-byte runs here)
    psi::WalkPacketRuns(bytes.data(), walk, [&](const uint8_t* run, int size) {
        psi::WalkRunSections(run, size, walk, [&](uint8_t tableId, QByteArrayView section) {
            out.emplace_back(tableId, int(reinterpret_cast<const uint8_t*>(section.data()) - run));
        });
    });
    return out;
}

} // namespace

TEST(PacketRuns, WalkOptionsOfTheDevicesMemories) {
    struct Row {
        const char* what;
        std::string kinds;
        bool dataEndCloses;
        bool skipNull;
        std::vector<PacketRun> expected;
    };
    const std::vector<Row> rows = {
        {"the data's end closes the open run", "SC", true, false, {{372, 0}}},
        {"a run open at the data's end is dropped", "SCSC", false, false, {{372, 0}}},
        {"null runs handed on", "SNN", true, false, {{188, 0}, {188, 1}, {188, 2}}},
        {"null runs skipped", "SNNS", true, true, {{188, 0}, {188, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> bytes = packets(row.kinds);
        psi::TRunWalk walk;
        walk.packetCount = int(row.kinds.size());
        walk.walkedPackets = walk.packetCount;
        walk.dataEndClosesRun = row.dataEndCloses;
        walk.skipNullRuns = row.skipNull;
        std::vector<PacketRun> out;
        psi::WalkPacketRuns(bytes.data(), walk, [&](const uint8_t* run, int size) { out.push_back({size, run[4]}); });
        EXPECT_EQ(out, row.expected);
    }
}

TEST(PacketRuns, SectionsStartAtThePointerFieldAndFollowPmts) {
    // Two PMT sections of 12 bytes back to back, then a third table.
    const std::vector<uint8_t> pmts = {0x02, 0xB0, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                       0x02, 0xB0, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                       0x42, 0xF0, 0x01, 0};
    std::vector<uint8_t> bytes = sectionPacket(0, pmts);
    const std::vector<uint8_t> shifted = sectionPacket(2, {0xAA, 0xBB, 0x40, 0xF0, 0x01});
    bytes.insert(bytes.end(), shifted.begin(), shifted.end());
    struct Row {
        const char* what;
        bool pointer;
        bool follow;
        std::vector<std::pair<int, int>> expected;
    } const rows[] = {
        // Byte 5 of the second packet claims 2880 bytes: no section of its run.
        {"table_id at byte 5", false, false, {{0x02, 5}}},
        {"after the pointer field", true, false, {{0x02, 5}, {0x40, 7}}},
        {"PMTs behind a PMT followed, up to another table", true, true, {{0x02, 5}, {0x02, 17}, {0x40, 7}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        psi::TRunWalk walk;
        walk.packetCount = walk.walkedPackets = 2;
        walk.usePointerField = row.pointer;
        walk.followPmts = row.follow;
        EXPECT_EQ(sectionsOf(bytes, walk), row.expected);
    }
}

TEST(PacketRuns, AStuffingPacketNeedsItsFillByteWhereTheDeviceCarriesSectionsOnItsPid) {
    // 'N' packets here carry their number, not FF: with the fill byte
    // required they continue the run before them.
    std::vector<uint8_t> bytes = packets("SNSN");
    bytes[3 * psi::kTsPacketSize + 4] = 0xFF; // the last one is a stuffing packet
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = 4;
    walk.maxRunBytes = 8192;
    walk.stuffingNeedsFill = true;
    std::vector<PacketRun> out;
    psi::WalkPacketRuns(bytes.data(), walk, [&](const uint8_t* run, int size) { out.push_back({size, run[4]}); });
    EXPECT_EQ(out, (std::vector<PacketRun>{{188 + 184, 0}, {188, 2}, {188, 0xFF}}));
}
