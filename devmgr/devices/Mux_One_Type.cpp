/*
 * Decodes the device's settings section and map section into plain records. Both readers take
 * their limit from readerOf and keep the last four bytes, the CRC, out of their data loops. Input
 * that is too short gives default or empty results instead of an error.
 */
#include "devmgr/devices/Mux_One_Type.h"

#include "common/HexText.h"

#include <algorithm>

namespace mux_one_type {

namespace {

// The accessors check no bounds, so a caller compares its offset with end first.
struct Reader {
    QByteArrayView s;
    int end = 0; // bytes that may be read
    uint8_t at(int i) const { return uint8_t(s[i]); }
    int get16(int i) const { return at(i) << 8 | at(i + 1); }
    uint32_t get32(int i) const { return uint32_t(get16(i)) << 16 | uint32_t(get16(i + 2)); }
};

// The section's bytes that its length and the bytes given both cover.
Reader readerOf(QByteArrayView section) {
    Reader r{section, 0};
    // Length 0x015 gives 21 + 3 = 24 bytes, fewer if the buffer is shorter. Under 3 bytes end
    // stays 0.
    if (section.size() >= 3)
        r.end = int(std::min<qsizetype>(section.size(), ((uint8_t(section[1]) & 0x0F) << 8 | uint8_t(section[2])) + 3));
    return r;
}

} // namespace

TAllPIDList ReadAllPidList(QByteArrayView section, bool output) {
    TAllPIDList l;
    const Reader r = readerOf(section);
    if (r.end < 8)
        return l;
    l.table_id = r.at(0);
    l.section_length = uint32_t(r.get16(1) & 0x0FFF);
    l.Flags = r.at(3);
    l.Rate = r.at(4);
    l.version_number = uint8_t((r.at(5) >> 1) & 0x1F);
    l.current_next_indicator = uint8_t(r.at(5) & 1);
    l.section_number = r.at(6);
    l.last_section_number = r.at(7);
    // An input section with end 16 has dataEnd 12, so PIDs are read at 8 and 10.
    const int dataEnd = std::max(8, r.end - 4);
    const int size = output ? 4 : 2;
    for (int at = 8; at + size <= dataEnd; at += size) {
        TPID p;
        p.Word = output ? r.get32(at) : uint32_t(r.get16(at));
        if (!output)
            p.PID = hd::ToHex(p.Word, 4);
        l.PIDs.push_back(p);
    }
    if (r.end - 4 >= 8)
        std::copy_n(section.begin() + (r.end - 4), 4, l.CRC);
    return l;
}

TMuxMap ReadMuxMap(QByteArrayView section) {
    TMuxMap m;
    const Reader r = readerOf(section);
    const int dataEnd = r.end - 4;
    for (int at = 8; at + 8 <= dataEnd;) {
        const uint8_t length = r.at(at + 1);
        if (length == 6) {
            TmpEcM_PID e;
            e.Tag = r.at(at);
            e.Length = length;
            // The word packs the input above a 13-bit PID: 0x6123 is input 3, PID 0x0123.
            e.InputChannel = uint8_t(r.at(at + 2) >> 5);
            e.InputPid = hd::ToHex(r.get16(at + 2) & 0x1FFF, 4);
            e.CaSystemId = hd::ToHex(r.get16(at + 4), 4);
            e.OutputPid = hd::ToHex(r.get16(at + 6), 4);
            m.Emms.push_back(e);
            at += 8;
        } else if (length == 9 && at + 11 <= dataEnd) {
            TProgram p;
            p.Tag = r.at(at);
            p.Length = length;
            p.InputChannel = r.at(at + 2);
            p.OutputProgram = hd::ToHex(r.get16(at + 3), 4);
            p.InputProgram = hd::ToHex(r.get16(at + 5), 4);
            p.Sum = hd::ToHex(r.get32(at + 7), 8);
            m.Programs.push_back(p);
            at += 11;
        } else {
            // Without a known length the next record's start is unknown; the records read so far
            // are kept.
            break;
        }
    }
    return m;
}

} // namespace mux_one_type
