#pragma once
// PSI/SI records shared by the section library and the programs that use it.
// Their layout is an interface: field order is fixed and every table field
// wider than 8 bits is kept as separate bytes, high byte first (the order of
// the section). References are native pointers.
//
// Allocation: every record is made with `new T{}` and every payload block
// with `new uint8_t[kPsiBlockSize]` (NewPsiBlock); the free routines below
// use the matching delete. The library and the programs share the C++
// runtime, so whoever made a record, the same routines release it.
#include <cstdint>
#include <vector>

#if defined(_WIN32)
#  if defined(SECTORA_BUILDING)
#    define SECTORA_API __declspec(dllexport)
#  else
#    define SECTORA_API __declspec(dllimport)
#  endif
#else
#  define SECTORA_API __attribute__((visibility("default")))
#endif

// A descriptor's payload and a CA record's private data live in a block of
// this many bytes that belongs to that record alone.
inline constexpr int kPsiBlockSize = 256;

struct TDescriptorInfo {
    uint8_t descriptor_tag;
    uint8_t descriptor_length;      // payload bytes in use, 0..255
    uint8_t unused[2];
    uint8_t* payload;               // kPsiBlockSize bytes
    TDescriptorInfo* next;
};

// One program loop entry of a PAT; a PAT is the list of its entries.
struct TPatInfo {
    uint8_t program_number[2];      // 0 marks the network entry
    uint8_t pid[2];                 // program_map_PID, or the network PID
    TPatInfo* next;
};

struct TStreamInfo {
    uint8_t stream_type;
    uint8_t elementary_pid[2];
    uint8_t unused;
    TDescriptorInfo* descriptors;
    TStreamInfo* next;
};

// One PMT (one program).
struct TPmtInfo {
    uint8_t program_number[2];
    uint8_t pcr_pid[2];
    TDescriptorInfo* descriptors;   // program descriptors
    TStreamInfo* streams;
};

struct TServiceInfo {
    uint8_t service_id[2];
    uint8_t eit_schedule_flag;          // 0 or 1
    uint8_t eit_present_following_flag; // 0 or 1
    uint8_t running_status;             // 1..4 as the editors offer it
    uint8_t free_ca_mode;               // 0 free, 1 scrambled
    uint8_t unused[2];
    TDescriptorInfo* descriptors;
    TServiceInfo* next;
};

// One SDT section.
struct TSdtInfo {
    uint8_t transport_stream_id[2];
    uint8_t original_network_id[2];
    TServiceInfo* services;
};

// One transport-stream loop entry of a NIT.
struct TTsInfo {
    uint8_t transport_stream_id[2];
    uint8_t original_network_id[2];
    TDescriptorInfo* descriptors;
    TTsInfo* next;
};

// One NIT section.
struct TNitInfo {
    uint8_t network_id[2];
    uint8_t unused[2];
    TDescriptorInfo* descriptors;   // network descriptors
    TTsInfo* transport_streams;
    uint32_t word;                  // every writer sets it to 0 and passes it on
};

// One CA_descriptor of a CAT; a CAT is the list of its records.
struct TCatInfo {
    uint8_t ca_system_id[2];
    uint8_t ca_pid[2];              // the EMM PID
    uint8_t private_length;         // 0..255
    uint8_t unused[3];
    uint8_t* private_data;          // kPsiBlockSize bytes
    TCatInfo* next;
};

// 16-bit fields, high byte first.
inline uint16_t PsiGet16(const uint8_t (&b)[2]) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }
inline void PsiSet16(uint8_t (&b)[2], uint16_t v) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v & 0xFF);
}

// Per-channel arrays of the editors: (array of the kind)[channel][i].
using PPAT_INFOS = std::vector<TPatInfo*>;    // heads of PAT entry lists
using PCAT_INFOS = std::vector<TCatInfo*>;    // heads of CAT record lists
using PPMT_INFOS = std::vector<TPmtInfo*>;
using PSDT_INFOS = std::vector<TSdtInfo*>;
using PNIT_INFOS = std::vector<TNitInfo*>;
using PEIT_INFOS = std::vector<void*>;        // nothing fills these
using TArray_of_Array_of_Unit = std::vector<std::vector<uint32_t>>;
using TRateS = std::vector<long double>;
using ABuffer = std::vector<uint8_t>;

// --- Making records ---------------------------------------------------------

// A fresh payload block (zero-filled).
SECTORA_API uint8_t* NewPsiBlock();
// A descriptor with its own block holding `length` bytes of `payload`
// (payload may be null for length 0).
SECTORA_API TDescriptorInfo* NewDescriptor(uint8_t tag, uint8_t length, const uint8_t* payload);
// A CAT record with its own private-data block.
SECTORA_API TCatInfo* NewCatInfo(uint16_t caSystemId, uint16_t caPid, uint8_t privateLength,
                                 const uint8_t* privateData);

// --- Deep copies ------------------------------------------------------------
// firstOnly: copy the given record alone; headerOnly: copy without the lists.
// A null source gives null (CopyServiceList excepted).

SECTORA_API TDescriptorInfo* CopyDescriptorList(const TDescriptorInfo* descriptor, bool firstOnly);
SECTORA_API TPatInfo* CopyPatList(const TPatInfo* entry, bool firstOnly);
SECTORA_API TStreamInfo* CopyStreamList(const TStreamInfo* entry, bool firstOnly);
// With a null source: one new service idHigh:idLow, running_status 4, flags 0,
// and a service descriptor of type 1, no provider, name "None".
SECTORA_API TServiceInfo* CopyServiceList(const TServiceInfo* service, bool firstOnly,
                                          uint8_t idHigh, uint8_t idLow);
SECTORA_API TPmtInfo* CopyPmt(const TPmtInfo* pmt, bool headerOnly);
SECTORA_API TSdtInfo* CopySdt(const TSdtInfo* sdt, bool headerOnly);
SECTORA_API TNitInfo* CopyNit(const TNitInfo* nit, bool headerOnly);
SECTORA_API TTsInfo* CopyNitTsEntries(const TTsInfo* entry, bool firstOnly);
SECTORA_API TCatInfo* CopyCatList(const TCatInfo* record, bool firstOnly);

// --- Free routines ----------------------------------------------------------
// Each releases the list from the given record on, with everything its records
// own, and sets the reference to null. A null reference is left alone.

SECTORA_API void FreeDescriptorList(TDescriptorInfo*& list);
SECTORA_API void FreeStreamList(TStreamInfo*& list);
SECTORA_API void FreeStreamList(TTsInfo*& list);
SECTORA_API void FreeCatList(TCatInfo*& list);
// Header records and PAT lists, released the way their holders must
// (their lists first, then the record).
SECTORA_API void FreePatList(TPatInfo*& list);
SECTORA_API void FreeServiceList(TServiceInfo*& list);
SECTORA_API void FreePmt(TPmtInfo*& pmt);
SECTORA_API void FreeSdt(TSdtInfo*& sdt);
SECTORA_API void FreeNit(TNitInfo*& nit);
