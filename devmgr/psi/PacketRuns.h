#pragma once
// Transport-stream packets read back from a device's PSI memory cut into
// runs, one run a section: a run starts with a whole packet (header,
// pointer_field, section bytes) and takes the following packets without
// their 4-byte headers, until the packet after it starts a section
// (payload_unit_start_indicator set) or is a null packet. A run that would
// grow past its buffer is dropped whole; nothing is copied past it.
#include "sectora/PsiRecords.h"

#include <cstdint>
#include <functional>

namespace psi {

inline constexpr int kTsPacketSize = 188;

// Walks the first `walkedPackets` of `packetCount` packets and hands each
// finished run (at most maxRunBytes) to onRun. Byte 5 of a run is the
// table_id when the first packet's pointer_field is 0.
void WalkPacketRuns(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                    const std::function<void(const uint8_t* run, int size)>& onRun);

// The last NIT (table_id 0x40) among those runs, parsed: a record the
// caller owns, or null; `version` its version_number. onNit sees the
// version of every NIT parsed.
TNitInfo* ParseLastNit(const uint8_t* packets, int packetCount, int walkedPackets, int maxRunBytes,
                       const std::function<void(int32_t version)>& onNit = {});

} // namespace psi
