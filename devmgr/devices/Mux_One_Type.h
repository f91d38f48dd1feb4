#pragma once
// The single-channel multiplexer's own sections as read back from a channel:
// the settings section (flags, rate, and an input's PID list or the
// output's PID map words) and the map section's EMM and service records.
// Its TPID is not the editors' remap entry: the namespace keeps them apart.
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace mux_one_type {

struct TPID {
    uint32_t Word = 0; // the output's map word, or an input's 16-bit PID
    QString PID;       // 4 hex digits
    QString Text;
};

// Settings section (table_id 0x00).
struct TAllPIDList {
    uint8_t table_id = 0;
    uint32_t section_length = 0;
    uint8_t Flags = 0; // bit 7 send NIT, bit 6 send SDT
    uint8_t Rate = 0;  // Mbps
    uint8_t version_number = 0;
    uint8_t current_next_indicator = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    std::vector<TPID> PIDs;
    uint8_t CRC[4] = {};
};

// One EMM record of the map section (09 06 ...).
struct TmpEcM_PID {
    uint8_t Tag = 0;
    uint8_t Length = 0;
    uint8_t InputChannel = 0;
    QString InputPid;
    QString OutputPid;
    QString CaSystemId;
};

// One service record of the map section (09 09 ...).
struct TProgram {
    uint8_t Tag = 0;
    uint8_t Length = 0;
    uint8_t InputChannel = 0;
    QString OutputProgram;
    QString InputProgram;
    QString Sum;
};

// The records of a map section (table_id 0x01), in section order by kind.
struct TMuxMap {
    std::vector<TmpEcM_PID> Emms;
    std::vector<TProgram> Programs;
};

// The settings section from its table_id. An input's data are 16-bit PIDs
// (PID filled), the output's 32-bit map words (Word filled). Nothing is read
// past the section's length or the bytes given.
TAllPIDList ReadAllPidList(QByteArrayView section, bool output);
// The map section's records while whole ones remain: the first record of
// another length ends the read.
TMuxMap ReadMuxMap(QByteArrayView section);

} // namespace mux_one_type
