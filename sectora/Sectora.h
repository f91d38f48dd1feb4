#pragma once
// Sectora: PSI/SI records to table sections in transport-stream packets and
// back, with C entry points so that a program may link it or load it by name.
//
// Build entries return the byte count of whole 188-byte packets carrying one
// section (sync byte, the table's PID, payload_unit_start and pointer_field 0
// in the first packet, continuity counter from 0, 0xFF stuffing) and set *out
// to the library's buffer. The buffer stays valid until the next build call on
// the same thread; callers copy it and never free it. Anything that does not
// fit its field or its section (a PID above 0x1FFF, a version above 31, too
// many entries) builds nothing: the result is 0 and *out is null.
//
// A built section is at most 1024 bytes (section_length up to 1021), the
// standards' limit for every table built here; a longer one builds nothing,
// and LastSectionSize says how long it would have been.
//
// Parse entries take the table_id byte of one complete section. They read at
// most section_length + 3 bytes (never more than 1024, 4096 for SDT and NIT), test table_id, syntax,
// lengths, section numbers and CRC_32, and return 1 with newly made records
// (owned by the caller, released with the free routines of PsiRecords.h) or 0
// with the out arguments untouched.
//
// Every build numbers its packets from continuity counter 0: whoever joins
// builds into one entry or stream on one PID renumbers them
// (hd::ContinuityCounters of common/), or a demultiplexer drops the repeats.
//
// current_next_indicator is not tested: callers rely on a section marked
// "next" (0) parsing as if it were current.
#include "sectora/PsiRecords.h"

#include <cstdint>

// Plain name for loading the library at run time (plat::Library).
#define SECTORA_LIBRARY_NAME "Sectora"

// Fixed PIDs of the tables built here.
inline constexpr uint16_t kPatPid = 0x0000;
inline constexpr uint16_t kCatPid = 0x0001;
inline constexpr uint16_t kNitPid = 0x0010;
inline constexpr uint16_t kSdtPid = 0x0011;

// The longest section a build entry makes, in bytes.
inline constexpr int kMaxSectionBytes = 1024;

extern "C" {

// reserved: 0. networkPid: taken as given by the callers; the PAT holds the
// list's entries as they are (a network entry is the list's program 0).
SECTORA_API int CreatePAT(const uint8_t** out, int reserved, const TPatInfo* list, int version,
                          int transportStreamId, int networkPid);
// The PMT goes out on pmtPid. reserved: 0.
SECTORA_API int CreatePMT(const uint8_t** out, int pmtPid, int version, int reserved,
                          const TPmtInfo* pmt);
// cell: a pointer-sized cell the callers zero and never read; left alone.
SECTORA_API int CreateSDT(const uint8_t** out, const TSdtInfo* sdt, intptr_t* cell, int version);
// The section's network_id is the networkId argument.
SECTORA_API int CreateNIT(const uint8_t** out, const TNitInfo* nit, intptr_t* cell, int version,
                          int networkId);
// reserved: 0.
SECTORA_API int CreateCAT(const uint8_t** out, const TCatInfo* list, int reserved, int version);
// The byte count of the section that the last build entry on this thread
// built, or would have built when it refused the section only for being
// longer than kMaxSectionBytes; 0 after a build refused for anything else.
SECTORA_API int LastSectionSize();

// table_id 0x00. A PAT without entries parses to a null list. A section
// whose current_next_indicator is 0 parses as if current.
SECTORA_API int ParsePAT(int32_t* version, const uint8_t* section, TPatInfo** list,
                         int32_t* transportStreamId);
// table_id 0x02. A section whose current_next_indicator is 0 parses as if
// current.
SECTORA_API int ParsePMT(int32_t* version, const uint8_t* section, TPmtInfo** pmt);
// table_id 0x42 or 0x46. A section sent as 0x46 whose table_id the caller set
// to 0x42 for the call still passes its CRC test. A section whose
// current_next_indicator is 0 parses as if current.
SECTORA_API int ParseSDT(int32_t* version, const uint8_t* section, TSdtInfo** sdt);
// table_id 0x40 or 0x41. A section whose current_next_indicator is 0 parses
// as if current.
SECTORA_API int ParseNIT(int32_t* version, const uint8_t* section, TNitInfo** nit);
// table_id 0x01. Only CA descriptors become records; others are passed over.
// A CAT without CA descriptors parses to a null list. A section whose
// current_next_indicator is 0 parses as if current.
SECTORA_API int ParseCAT(int32_t* version, const uint8_t* section, TCatInfo** list);

} // extern "C"

// Entry types for callers that look the entries up by name.
using CreatePatFn = int (*)(const uint8_t**, int, const TPatInfo*, int, int, int);
using CreatePmtFn = int (*)(const uint8_t**, int, int, int, const TPmtInfo*);
using CreateSdtFn = int (*)(const uint8_t**, const TSdtInfo*, intptr_t*, int);
using CreateNitFn = int (*)(const uint8_t**, const TNitInfo*, intptr_t*, int, int);
using CreateCatFn = int (*)(const uint8_t**, const TCatInfo*, int, int);
using LastSectionSizeFn = int (*)();
using ParsePatFn = int (*)(int32_t*, const uint8_t*, TPatInfo**, int32_t*);
using ParsePmtFn = int (*)(int32_t*, const uint8_t*, TPmtInfo**);
using ParseSdtFn = int (*)(int32_t*, const uint8_t*, TSdtInfo**);
using ParseNitFn = int (*)(int32_t*, const uint8_t*, TNitInfo**);
using ParseCatFn = int (*)(int32_t*, const uint8_t*, TCatInfo**);
