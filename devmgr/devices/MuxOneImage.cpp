/*
 * Turns the editor's output entries into the byte layouts of the settings image: 32-bit map words,
 * EMM records and service map records, then packets for a private section and write datagrams for
 * the finished image. The functions keep no state, so the same input gives the same bytes, which
 * lets the window compare or size an output without sending it.
 */
#include "devmgr/devices/MuxOneImage.h"

#include "common/ContinuityCounters.h"
#include "common/MuxControlTables.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/MuxOneDatagrams.h"
#include "devmgr/devices/Mux_One.h"
#include "devmgr/tseditors/ProgramTransfer.h"

#include <QStringList>

namespace muxone {
namespace {

int pidOf(const uint8_t (&pid)[2]) {
    return ((pid[0] << 8) | pid[1]) & 0x1FFF;
}

void put16(QByteArray& out, int v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

} // namespace

// The fields are joined as binary digits, 2 + 1 + 3 + 13 + 13 = 32. A passed-through PID 0x100 of
// channel 2 going out as 0x200 gives 01 0 010 0000100000000 0001000000000, or 0x48200200. An EMM
// entry has no code of its own and goes as 00.
uint32_t PidMapWord(const TPID& entry, bool sendPmt) {
    uint32_t code = 0;
    if (entry.Kind == PidKindPmt)
        code = sendPmt ? 2 : 0;
    else if (entry.Kind == PidKindEcm)
        code = 3;
    else if (entry.Kind == PidKindUser)
        code = 1;
    // Code, bit 29 zero, input channel, input PID, output PID.
    return uint32_t(TGlobClass::BinToInt(TGlobClass::IntToBin(code, 2) + QLatin1Char('0') +
                                         TGlobClass::IntToBin(entry.InputChannel & 7, 3) +
                                         TGlobClass::IntToBin(pidOf(entry.InputPid), 13) +
                                         TGlobClass::IntToBin(pidOf(entry.OutputPid), 13)));
}

std::vector<uint32_t> PidMapWords(const TPIDS& entries, bool sendPmt) {
    std::vector<uint32_t> words;
    for (const TPID& e : entries)
        words.push_back(PidMapWord(e, sendPmt));
    return words;
}

QByteArray EmmMapRecords(const TPIDS& entries) {
    QByteArray out;
    for (const TPID& e : entries) {
        if (e.Kind != PidKindEmm)
            continue;
        out += char(0x09);
        out += char(0x06);
        // Channel 2 and PID 0x100 pack to 0x4100. The name is read as hex, and text that is not
        // hex becomes 0.
        put16(out, TGlobClass::BinToInt(TGlobClass::IntToBin(e.InputChannel & 7, 3) +
                                        TGlobClass::IntToBin(pidOf(e.InputPid), 13)));
        put16(out, e.Name.toInt(nullptr, 16));
        put16(out, pidOf(e.OutputPid));
    }
    return out;
}

QByteArray ServiceMapRecords(const TProgramMap& map, const std::array<std::vector<PmtPidSum>, 8>& sums) {
    QByteArray out;
    const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
    for (int i = 0; i < count; ++i) {
        const TProgramMapEntry e = ProgramMapEntry(map, i);
        uint32_t sum = 0;
        // The channel is checked before it indexes the sums; outside 0 to 7 the record still goes,
        // with a sum of 0. The first sum noted for a program number wins.
        if (e.InputChannel >= 0 && e.InputChannel < 8)
            for (const PmtPidSum& s : sums[std::size_t(e.InputChannel)])
                if (s.ProgramNumber == e.InputNumber) {
                    sum = s.Sum;
                    break;
                }
        out += singlemux::PackServiceMapRecord(uint8_t(e.InputChannel), e.OutputNumber, e.InputNumber, sum);
    }
    return out;
}

std::optional<QByteArray> PrivateSectionPackets(const QByteArray& section) {
    hd::ContinuityCounters counters;
    QByteArray packets = singlemux::PacketizeSection(section, int(section.size()), 0x1FFF, counters);
    if (section.isEmpty() || packets.size() > kMaxSectionPackets * 188)
        return std::nullopt;
    return packets;
}

QStringList WriteDatagrams(const QByteArray& image) {
    QStringList out;
    // Rounds up: 2500 bytes make three chunks of 1024, 1024 and 452, numbered 0 to 2 with last 2.
    // An empty image makes no datagram.
    const int n = int((image.size() + kChunkBytes - 1) / kChunkBytes);
    for (int k = 0; k < n; ++k)
        out << WriteChunkDatagram(k, n - 1, image.mid(qsizetype(k) * kChunkBytes, kChunkBytes));
    return out;
}

} // namespace muxone
