#pragma once
// A PID remap entry of the transport-stream editors, and an output's
// program map block.
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TPID {
    uint8_t InputChannel = 0;   // source input channel, 0-based
    uint8_t OutputOrdinal = 0;  // 0-based among the outputs
    uint8_t InputPid[2] = {};   // high byte first
    uint8_t OutputPid[2] = {};  // high byte first
    QString Name;               // kind 28: the CA_system_id as 4 hex digits
    uint8_t Kind = 0;
};
using TPIDS = std::vector<TPID>;

// Kinds of remap entries.
enum : uint8_t {
    PidKindPcr = 0,
    PidKindPmt = 1,
    PidKindStream = 2,
    PidKindEmm = 28,
    PidKindEcm = 29,
    PidKindUser = 33,
    PidKindOther = 39,
};

// An output's program map: a 16-bit count (high byte first), then up to 100
// entries of 5 bytes: source input channel, input program number, output
// program number (numbers high byte first).
constexpr int ProgramMapSize = 502;
constexpr int ProgramMapEntries = 100;
using TProgramMap = std::array<uint8_t, ProgramMapSize>;
