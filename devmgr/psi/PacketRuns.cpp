#include "devmgr/psi/PacketRuns.h"

#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace psi {

namespace {

bool startsRun(const uint8_t* header) {
    static const uint8_t null[4] = {0x47, 0x1F, 0xFF, 0x10};
    return (header[1] & 0x40) != 0 || std::memcmp(header, null, 4) == 0;
}

} // namespace

void WalkPacketRuns(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                    const std::function<void(const uint8_t* run, int size)>& onRun) {
    if (!packets || packetCount <= 0 || maxRunBytes <= 0)
        return;
    const int walked = std::min(walkedPackets, packetCount);
    std::vector<uint8_t> run;
    run.reserve(size_t(maxRunBytes));
    bool tooLong = false;
    for (int p = 0; p < walked; ++p) {
        const uint8_t* packet = packets + size_t(p) * kTsPacketSize;
        const int skip = run.empty() && !tooLong ? 0 : 4;
        const int add = kTsPacketSize - skip;
        if (tooLong || int(run.size()) + add > maxRunBytes) {
            tooLong = true;
        } else {
            run.insert(run.end(), packet + skip, packet + kTsPacketSize);
        }
        // The last packet of the memory ends its run too.
        const bool last = p + 1 >= packetCount;
        if (!last && !startsRun(packet + kTsPacketSize))
            continue;
        if (!tooLong && !run.empty())
            onRun(run.data(), int(run.size()));
        run.clear();
        tooLong = false;
    }
}

TNitInfo* ParseLastNit(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                       const std::function<void(int32_t version)>& onNit) {
    TNitInfo* found = nullptr;
    WalkPacketRuns(packets, packetCount, walkedPackets, maxRunBytes, [&](const uint8_t* run, int size) {
        if (size <= 5 || run[5] != 0x40)
            return;
        std::vector<uint8_t> section =
            SectionWithParseRoom(QByteArrayView(reinterpret_cast<const char*>(run), size), 5);
        int32_t version = 0;
        TNitInfo* nit = nullptr;
        ParseNIT(&version, section.data(), &nit);
        if (onNit)
            onNit(version);
        // A later NIT replaces an earlier one.
        FreeNit(found);
        found = nit;
    });
    return found;
}

} // namespace psi
