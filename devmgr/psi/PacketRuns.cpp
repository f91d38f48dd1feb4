#include "devmgr/psi/PacketRuns.h"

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

} // namespace psi
