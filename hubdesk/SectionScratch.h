#pragma once
// Parsed sections. A caller puts the section (from its table_id byte) in
// SectionBuffer and calls a parse wrapper of the single-channel multiplexer;
// its routines leave their count or length in LastLength, which the caller
// reads at once. The versions are the last parsed ones of each table (a
// builder sends the next). The main window holds the one copy (PageHost).
#include "hubdesk/SectionRecords.h"

#include <array>
#include <cstdint>

struct SectionScratch {
    std::array<uint8_t, 4096> SectionBuffer{};
    int32_t LastLength = 0;
    int32_t PatVersion = 0;
    int32_t PmtVersion = 0;
    int32_t SdtVersion = 0;
    int32_t NitVersion = 0;
    int32_t CatVersion = 0;
    int32_t PatTransportStreamId = 0;
    // Records the NIT readers, the NIT editors and store, and the device
    // parameter pages fill and read.
    NIT NitRecord;
    mux_pat_table PatTable;
    PMT PmtRecord;
    SDT SdtRecord;
};
