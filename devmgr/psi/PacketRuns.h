#pragma once
// Transport-stream packets read back from a device's PSI memory cut into
// runs, one run a section: a run starts with a whole packet (header,
// pointer_field, section bytes) and takes the following packets without
// their 4-byte headers, until the packet after it starts a section
// (payload_unit_start_indicator set) or is a null packet. A run that would
// grow past its buffer is dropped whole; nothing is copied past it.
//
// Every read-back of packet memory goes through this one walker; what the
// devices' memories differ in is a TRunWalk.
#include "sectora/PsiRecords.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace psi {

inline constexpr int kTsPacketSize = 188;

struct TRunWalk {
    // Packets in the data, and how many of the first ones are scanned. A
    // run open after the last scanned packet ends when the packet after it
    // starts a section or is a null packet.
    int packetCount = 0;
    int walkedPackets = 0;
    // A run longer than this is dropped whole.
    int maxRunBytes = 1400;
    // The last packet of the data ends its run (else a run still open there
    // is dropped).
    bool dataEndClosesRun = true;
    // A run whose first packet is a null packet is not handed on.
    bool skipNullRuns = false;
    // Sections only: the section starts at 5 + pointer_field (byte 4 of the
    // run); else at 5, the pointer_field taken as 0.
    bool usePointerField = false;
    // Sections only: PMT sections straight behind a PMT in the same run
    // (table_id 0x02, then section_syntax_indicator 1 and the next bit 0)
    // are handed on too, each on its own, up to one that did not come whole.
    bool followPmts = false;
    // Only a null packet whose payload starts FF (47 1F FF 10 FF) ends a
    // run: a device that carries sections of its own on PID 0x1FFF heads
    // their later packets 47 1F FF 10.
    bool stuffingNeedsFill = false;
};

// Hands each finished run (header included) to onRun.
void WalkPacketRuns(const uint8_t* packets, const TRunWalk& walk,
                    const std::function<void(const uint8_t* run, int size)>& onRun);
// The same walk with the data's end closing its run and null runs handed on.
void WalkPacketRuns(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                    const std::function<void(const uint8_t* run, int size)>& onRun);

// Hands on the section of each run, from its table_id byte, its 3 +
// section_length bytes (give the section library SectionWithParseRoom of
// this view); a section that runs past its run has not come whole and is
// passed over, and so is a run too short for a table_id.
void WalkSections(const uint8_t* packets, const TRunWalk& walk,
                  const std::function<void(uint8_t tableId, QByteArrayView section)>& onSection);

// The sections of one run (header included), as WalkSections hands them on.
void WalkRunSections(const uint8_t* run, int size, const TRunWalk& walk,
                     const std::function<void(uint8_t tableId, QByteArrayView section)>& onSection);

// The last NIT (table_id 0x40) among those runs, parsed: a record the
// caller owns, or null; `version` its version_number. onNit sees the
// version of every NIT parsed.
TNitInfo* ParseLastNit(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                       const std::function<void(int32_t version)>& onNit = {});

} // namespace psi
