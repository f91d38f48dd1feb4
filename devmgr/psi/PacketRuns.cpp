/*
 * Joins transport packets into runs, cuts the runs into sections and, in ParseLastNit, parses the
 * NITs among them. WalkPacketRuns collects a run and passes it to a callback, WalkRunSections
 * hands on the whole sections in it, and WalkSections chains the two. The run's bytes lie in one
 * buffer that is reused, so a callback must copy what it wants to keep.
 */
#include "devmgr/psi/PacketRuns.h"

#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace psi {

namespace {

bool isNullPacket(const uint8_t* header, bool needsFill = false) {
    static const uint8_t null[5] = {0x47, 0x1F, 0xFF, 0x10, 0xFF};
    return std::memcmp(header, null, needsFill ? 5 : 4) == 0;
}

// Bit 0x40 of the second header byte is the payload unit start indicator. A null packet opens a
// run as well, and so ends the one before it.
bool startsRun(const uint8_t* header, bool stuffingNeedsFill) {
    return (header[1] & 0x40) != 0 || isNullPacket(header, stuffingNeedsFill);
}

} // namespace

void WalkPacketRuns(const uint8_t* packets, const TRunWalk& walk,
                    const std::function<void(const uint8_t* run, int size)>& onRun) {
    if (!packets || walk.packetCount <= 0 || walk.maxRunBytes <= 0)
        return;
    const int walked = std::min(walk.walkedPackets, walk.packetCount);
    std::vector<uint8_t> run;
    run.reserve(size_t(walk.maxRunBytes));
    bool tooLong = false;
    bool nullRun = false;
    for (int p = 0; p < walked; ++p) {
        const uint8_t* packet = packets + size_t(p) * kTsPacketSize;
        const bool first = run.empty() && !tooLong;
        if (first)
            nullRun = isNullPacket(packet);
        // The first packet keeps its 4-byte header, which puts the pointer field at run[4]; later
        // packets add payload only. Three 188-byte packets make 188 + 184 + 184 = 556 bytes.
        const int skip = first ? 0 : 4;
        const int add = kTsPacketSize - skip;
        if (tooLong || int(run.size()) + add > walk.maxRunBytes) {
            // The flag stays set until the run ends, so the rest of an overlong run is skipped and
            // not taken for a new one.
            tooLong = true;
        } else {
            run.insert(run.end(), packet + skip, packet + kTsPacketSize);
        }
        // Measured against packetCount, not the walked count: with 10 packets and 8 walked, the
        // eighth still looks at the ninth's header. A run still open when the walk stops is not
        // delivered.
        const bool last = p + 1 >= walk.packetCount;
        if (last ? !walk.dataEndClosesRun : !startsRun(packet + kTsPacketSize, walk.stuffingNeedsFill))
            continue;
        if (!tooLong && !run.empty() && !(walk.skipNullRuns && nullRun))
            onRun(run.data(), int(run.size()));
        run.clear();
        tooLong = false;
    }
}

void WalkPacketRuns(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                    const std::function<void(const uint8_t* run, int size)>& onRun) {
    TRunWalk walk;
    walk.packetCount = packetCount;
    walk.walkedPackets = walkedPackets;
    walk.maxRunBytes = maxRunBytes;
    WalkPacketRuns(packets, walk, onRun);
}

void WalkSections(const uint8_t* packets, const TRunWalk& walk,
                  const std::function<void(uint8_t tableId, QByteArrayView section)>& onSection) {
    WalkPacketRuns(packets, walk, [&](const uint8_t* run, int size) { WalkRunSections(run, size, walk, onSection); });
}

void WalkRunSections(const uint8_t* run, int size, const TRunWalk& walk,
                     const std::function<void(uint8_t tableId, QByteArrayView section)>& onSection) {
    if (!run || size <= 4)
        return;
    // Sections start after the header and the pointer byte, plus the pointer's value if used: a
    // pointer of 3 gives 8. The size test above makes run[4] readable.
    const int at = 5 + (walk.usePointerField ? run[4] : 0);
    // Each section only when it came whole within the run; PMTs behind a PMT
    // when the walk follows them.
    const hd::SectionReader sections =
        ReadSections(walk.followPmts ? SectionBuffer::PacketRunPmts : SectionBuffer::PacketRun,
                     QByteArrayView(run, size), at);
    for (QByteArrayView section : sections.WholeSections())
        onSection(uint8_t(section[0]), section);
}

TNitInfo* ParseLastNit(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                       const std::function<void(int32_t version)>& onNit) {
    TNitInfo* found = nullptr;
    TRunWalk walk;
    walk.packetCount = packetCount;
    walk.walkedPackets = walkedPackets;
    walk.maxRunBytes = maxRunBytes;
    WalkSections(packets, walk, [&](uint8_t tableId, QByteArrayView whole) {
        if (tableId != 0x40)
            return;
        std::vector<uint8_t> section = SectionWithParseRoom(whole);
        int32_t version = 0;
        TNitInfo* nit = nullptr;
        ParseNIT(&version, section.data(), &nit);
        // Told for each section with table id 0x40, not just for the NIT that is returned.
        if (onNit)
            onNit(version);
        // A later NIT replaces an earlier one.
        FreeNit(found);
        found = nit;
    });
    // The caller owns the result, which is null when no section with table id 0x40 came.
    return found;
}

} // namespace psi
