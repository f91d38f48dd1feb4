#pragma once
// Tables decoded by a standard DVB decoder (libdvbpsi), so tests check what
// we build against a reader we did not write. Each call starts a fresh
// decoder, carries the sections in 188-byte packets on one PID with running
// continuity counters, and returns the table only when the decoder accepted
// it: a wrong CRC, a section missing from a multi-section table or a
// malformed length gives no value.
#include <cstdint>
#include <optional>
#include <utility>
#include <set>
#include <vector>

namespace fixtures {

using SectionList = std::vector<std::vector<uint8_t>>;

struct PsiDescriptor {
    int tag = 0;
    std::vector<uint8_t> data;
};

struct DecodedPat {
    int tsId = 0;
    int version = 0;
    bool currentNext = false;
    std::vector<std::pair<int, int>> programs; // program_number, PID
};

struct DecodedPmtStream {
    int type = 0;
    int pid = 0;
    std::vector<PsiDescriptor> descriptors;
};

struct DecodedPmt {
    int programNumber = 0;
    int version = 0;
    int pcrPid = 0;
    std::vector<PsiDescriptor> descriptors;
    std::vector<DecodedPmtStream> streams;
};

struct DecodedSdtService {
    int serviceId = 0;
    bool eitSchedule = false;
    bool eitPresent = false;
    int runningStatus = 0;
    bool freeCa = false;
    std::vector<PsiDescriptor> descriptors;
};

struct DecodedSdt {
    int tableId = 0;
    int tsId = 0;
    int version = 0;
    int originalNetworkId = 0;
    std::vector<DecodedSdtService> services;
};

struct DecodedNitStream {
    int tsId = 0;
    int originalNetworkId = 0;
    std::vector<PsiDescriptor> descriptors;
};

struct DecodedNit {
    int tableId = 0;
    int networkId = 0;
    int version = 0;
    std::vector<PsiDescriptor> descriptors;
    std::vector<DecodedNitStream> streams;
};

struct DecodedCat {
    int version = 0;
    std::vector<PsiDescriptor> descriptors;
};

// TDT (0x70, no descriptors) or TOT (0x73, its CRC checked).
struct DecodedTot {
    int tableId = 0;
    uint64_t utcTime = 0; // 16-bit MJD then 24 bits of BCD hh mm ss
    std::vector<PsiDescriptor> descriptors;
};

// Every section of one table (one section is `{bytes}`); a table of several
// sections needs all of them, in any order. A PAT without programs, which
// the decoder's PAT layer passes over, is read from the section its packet
// layer accepted.
std::optional<DecodedPat> DecodePat(const SectionList& sections);
std::optional<DecodedPmt> DecodePmt(const SectionList& sections, int programNumber);
std::optional<DecodedSdt> DecodeSdt(const SectionList& sections);
std::optional<DecodedNit> DecodeNit(const SectionList& sections);
std::optional<DecodedCat> DecodeCat(const SectionList& sections);
std::optional<DecodedTot> DecodeTot(const SectionList& sections);

// The sections a demultiplexer gathers on one PID of a run of 188-byte
// packets (duplicates dropped, a counter jump losing the section in progress).
SectionList SectionsFromPackets(const std::vector<uint8_t>& packets, int pid);

// What a receiver finds of the programs in an upload's packets: the PAT's
// programs (program 0 left out) in order, those of them whose PMT decodes
// on their PID, the SDT's services in order, and the PMT, PCR and stream
// PIDs of the programs whose PMT decodes.
struct DecodedPrograms {
    std::vector<int> pat, withPmt, sdt;
    std::set<int> pids;
};
DecodedPrograms DecodePrograms(const std::vector<uint8_t>& packets);

// The sections carried in packets: PID, payload_unit_start and pointer_field
// on the first, counters running modulo 16, 0xFF stuffing.
std::vector<uint8_t> PacketsFromSections(const SectionList& sections, int pid);

} // namespace fixtures
