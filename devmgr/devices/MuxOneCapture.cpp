/*
 * Cuts a captured stream of transport packets into its PSI sections and hands each to a callback
 * with its PID, using the shared run walker. The two other functions work on what such a capture
 * yields: one turns a section of a longer SDT into a table of its own, the other condenses a
 * parsed PMT into one number for the service map.
 */
#include "devmgr/devices/MuxOneCapture.h"

#include "common/Crc32Mpeg2.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PacketRuns.h"

#include <algorithm>

namespace muxone {

namespace {

int sectionLength(QByteArrayView s) {
    return (uint8_t(s[1]) & 0x0F) << 8 | uint8_t(s[2]);
}

} // namespace

void WalkCaptureSections(
    const QByteArray& capture,
    const std::function<void(int pid, QByteArrayView run, uint8_t tableId, QByteArrayView section)>& onSection) {
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = int(capture.size() / psi::kTsPacketSize);
    walk.maxRunBytes = kSectionBuffer;
    walk.followPmts = true;
    walk.stuffingNeedsFill = true;
    psi::WalkPacketRuns(reinterpret_cast<const uint8_t*>(capture.constData()), walk, [&](const uint8_t* run, int size) {
        const QByteArrayView whole(run, size);
        psi::WalkRunSections(run, size, walk, [&](uint8_t tableId, QByteArrayView section) {
            onSection((run[1] & 0x1F) << 8 | run[2], whole, tableId, section);
        });
    });
}

QByteArray SdtAsWholeTable(QByteArrayView section) {
    QByteArray s = section.toByteArray();
    if (s.size() < 8)
        return s;
    auto* b = reinterpret_cast<uint8_t*>(s.data());
    const qsizetype size = sectionLength(section) + 3;
    // A CRC taken over a section together with its own CRC field gives 0 when it is right. This
    // has to be tested before bytes 6 and 7 change, so a section that came damaged is not given a
    // matching CRC.
    const bool crcChecked = size >= 12 && size <= s.size() && hd::Crc32Mpeg2(b, std::size_t(size)) == 0;
    b[6] = 0;
    b[7] = 0;
    if (crcChecked) {
        const uint32_t crc = hd::Crc32Mpeg2(b, std::size_t(size - 4));
        for (int k = 0; k < 4; ++k)
            b[size - 4 + k] = uint8_t(crc >> (24 - 8 * k));
    }
    return s;
}

// Program 1 with PCR PID 0x100 and one stream of type 2 on 0x100 gives 1 + 256 + 2 × 256 = 769 and
// a count of 2, so 0x00030102. The PID counts twice because it serves twice; the program number is
// summed but not counted.
uint32_t PmtPidSumOf(const TPmtInfo& pmt) {
    uint32_t sum = PsiGet16(pmt.program_number);
    uint32_t count = 0;
    const auto add = [&](uint32_t v) {
        sum += v;
        ++count;
    };
    const auto addCaPids = [&](const TDescriptorInfo* list) {
        for (const TDescriptorInfo* d = list; d; d = d->next) {
            QString system, pid, data;
            if (d->descriptor_tag != 0x09 || !psi::SplitCaDescriptor(d, system, pid, data))
                continue;
            if (const uint32_t p = pid.toUInt(nullptr, 16); p < 0x1FFF)
                add(p);
        }
    };
    if (const uint32_t pcr = PsiGet16(pmt.pcr_pid) & 0x1FFF; pcr < 0x1FFF)
        add(pcr);
    addCaPids(pmt.descriptors);
    for (const TStreamInfo* s = pmt.streams; s; s = s->next) {
        if (const uint32_t pid = PsiGet16(s->elementary_pid) & 0x1FFF; pid < 0x1FFF)
            add(pid * s->stream_type);
        addCaPids(s->descriptors);
    }
    return sum << 8 | count;
}

} // namespace muxone
