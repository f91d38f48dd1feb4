/*
 * Builds, deep-copies and releases the PSI/SI record trees declared in the header. Two templates
 * do the list walking: copyList takes a callable that clones one record, and freeList takes one
 * that releases what a record owns. The public routines mostly supply those callables and nest, so
 * copying a stream also copies its descriptors, and freeing it frees them first. Payload bytes
 * always pass through copyBlock, so a copy shares no memory with its source and either can be
 * freed first. No state is kept between calls.
 */
#include "sectora/PsiRecords.h"

#include <cstring>

namespace {

// Copies a singly linked list record by record. Iterative, so a long list
// cannot exhaust the stack. copyOne makes the new record without its next.
template <typename T, typename CopyOne>
T* copyList(const T* source, bool firstOnly, CopyOne copyOne) {
    T* head = nullptr;
    // tail points at the link to fill next: first head itself, then the next field of the newest
    // copy. This keeps the source order and needs no special case for the first record; an empty
    // source leaves head null.
    T** tail = &head;
    for (const T* s = source; s; s = s->next) {
        T* c = copyOne(*s);
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
        if (firstOnly) break;
    }
    return head;
}

// freeOwned must release only what the record points to, since the record itself is deleted here.
// The caller's pointer is cleared before the walk, and next is read before the delete because the
// record is gone afterwards.
template <typename T, typename FreeOwned>
void freeList(T*& list, FreeOwned freeOwned) {
    T* r = list;
    list = nullptr;
    while (r) {
        T* next = r->next;
        freeOwned(*r);
        delete r;
        r = next;
    }
}

// length is at most 255, so the copy always fits the 256-byte block. A null source or zero length
// still yields a full zeroed block.
uint8_t* copyBlock(const uint8_t* source, uint8_t length) {
    uint8_t* block = NewPsiBlock();
    if (source && length) std::memcpy(block, source, length);
    return block;
}

} // namespace

uint8_t* NewPsiBlock() { return new uint8_t[kPsiBlockSize](); }

TDescriptorInfo* NewDescriptor(uint8_t tag, uint8_t length, const uint8_t* payload) {
    auto* d = new TDescriptorInfo{};
    d->descriptor_tag = tag;
    d->descriptor_length = length;
    d->payload = copyBlock(payload, payload ? length : 0);
    return d;
}

TCatInfo* NewCatInfo(uint16_t caSystemId, uint16_t caPid, uint8_t privateLength,
                     const uint8_t* privateData) {
    auto* c = new TCatInfo{};
    PsiSet16(c->ca_system_id, caSystemId);
    PsiSet16(c->ca_pid, caPid);
    c->private_length = privateLength;
    c->private_data = copyBlock(privateData, privateData ? privateLength : 0);
    return c;
}

TDescriptorInfo* CopyDescriptorList(const TDescriptorInfo* descriptor, bool firstOnly) {
    return copyList(descriptor, firstOnly, [](const TDescriptorInfo& s) {
        return NewDescriptor(s.descriptor_tag, s.descriptor_length, s.payload);
    });
}

TPatInfo* CopyPatList(const TPatInfo* entry, bool firstOnly) {
    return copyList(entry, firstOnly, [](const TPatInfo& s) {
        auto* c = new TPatInfo{};
        std::memcpy(c->program_number, s.program_number, 2);
        std::memcpy(c->pid, s.pid, 2);
        return c;
    });
}

TStreamInfo* CopyStreamList(const TStreamInfo* entry, bool firstOnly) {
    return copyList(entry, firstOnly, [](const TStreamInfo& s) {
        auto* c = new TStreamInfo{};
        c->stream_type = s.stream_type;
        std::memcpy(c->elementary_pid, s.elementary_pid, 2);
        c->descriptors = CopyDescriptorList(s.descriptors, false);
        return c;
    });
}

TServiceInfo* CopyServiceList(const TServiceInfo* service, bool firstOnly, uint8_t idHigh,
                              uint8_t idLow) {
    if (!service) {
        // Spelled as single characters, so there is no terminating zero: sizeof gives 3 + 4 = 7,
        // which becomes descriptor_length.
        static const uint8_t kNoneService[] = {0x01, 0x00, 0x04, 'N', 'o', 'n', 'e'};
        auto* c = new TServiceInfo{};
        c->service_id[0] = idHigh;
        c->service_id[1] = idLow;
        c->running_status = 4;
        c->descriptors = NewDescriptor(0x48, sizeof kNoneService, kNoneService);
        return c;
    }
    // idHigh and idLow play no part here; copied services keep their own ids.
    return copyList(service, firstOnly, [](const TServiceInfo& s) {
        auto* c = new TServiceInfo{};
        std::memcpy(c->service_id, s.service_id, 2);
        c->eit_schedule_flag = s.eit_schedule_flag;
        c->eit_present_following_flag = s.eit_present_following_flag;
        c->running_status = s.running_status;
        c->free_ca_mode = s.free_ca_mode;
        c->descriptors = CopyDescriptorList(s.descriptors, false);
        return c;
    });
}

TPmtInfo* CopyPmt(const TPmtInfo* pmt, bool headerOnly) {
    if (!pmt) return nullptr;
    auto* c = new TPmtInfo{};
    std::memcpy(c->program_number, pmt->program_number, 2);
    std::memcpy(c->pcr_pid, pmt->pcr_pid, 2);
    // A header-only copy keeps the null lists that value-initialisation gave it, so FreePmt
    // handles it like a full one.
    if (!headerOnly) {
        c->descriptors = CopyDescriptorList(pmt->descriptors, false);
        c->streams = CopyStreamList(pmt->streams, false);
    }
    return c;
}

TSdtInfo* CopySdt(const TSdtInfo* sdt, bool headerOnly) {
    if (!sdt) return nullptr;
    auto* c = new TSdtInfo{};
    std::memcpy(c->transport_stream_id, sdt->transport_stream_id, 2);
    std::memcpy(c->original_network_id, sdt->original_network_id, 2);
    // The test for null services matters: CopyServiceList would answer a null list with a made-up
    // service, and an empty SDT would gain an entry. The two zero ids are therefore never used.
    if (!headerOnly && sdt->services) c->services = CopyServiceList(sdt->services, false, 0, 0);
    return c;
}

TNitInfo* CopyNit(const TNitInfo* nit, bool headerOnly) {
    if (!nit) return nullptr;
    auto* c = new TNitInfo{};
    std::memcpy(c->network_id, nit->network_id, 2);
    // The source's word is deliberately not carried over.
    c->word = 0;
    if (!headerOnly) {
        c->descriptors = CopyDescriptorList(nit->descriptors, false);
        c->transport_streams = CopyNitTsEntries(nit->transport_streams, false);
    }
    return c;
}

TTsInfo* CopyNitTsEntries(const TTsInfo* entry, bool firstOnly) {
    return copyList(entry, firstOnly, [](const TTsInfo& s) {
        auto* c = new TTsInfo{};
        std::memcpy(c->transport_stream_id, s.transport_stream_id, 2);
        std::memcpy(c->original_network_id, s.original_network_id, 2);
        c->descriptors = CopyDescriptorList(s.descriptors, false);
        return c;
    });
}

TCatInfo* CopyCatList(const TCatInfo* record, bool firstOnly) {
    return copyList(record, firstOnly, [](const TCatInfo& s) {
        // The byte pairs are joined and split again unchanged: 0x12, 0x34 becomes 0x1234, then
        // 0x12, 0x34.
        return NewCatInfo(PsiGet16(s.ca_system_id), PsiGet16(s.ca_pid), s.private_length,
                          s.private_data);
    });
}

void FreeDescriptorList(TDescriptorInfo*& list) {
    freeList(list, [](TDescriptorInfo& d) { delete[] d.payload; });
}

void FreeStreamList(TStreamInfo*& list) {
    freeList(list, [](TStreamInfo& s) { FreeDescriptorList(s.descriptors); });
}

void FreeStreamList(TTsInfo*& list) {
    freeList(list, [](TTsInfo& s) { FreeDescriptorList(s.descriptors); });
}

void FreeCatList(TCatInfo*& list) {
    freeList(list, [](TCatInfo& c) { delete[] c.private_data; });
}

void FreePatList(TPatInfo*& list) {
    // A PAT entry owns no further memory, so there is nothing to release before the record.
    freeList(list, [](TPatInfo&) {});
}

void FreeServiceList(TServiceInfo*& list) {
    freeList(list, [](TServiceInfo& s) { FreeDescriptorList(s.descriptors); });
}

// The null test is needed because the lists are reached through the record; for the same reason
// they are freed before it.
void FreePmt(TPmtInfo*& pmt) {
    if (!pmt) return;
    FreeDescriptorList(pmt->descriptors);
    FreeStreamList(pmt->streams);
    delete pmt;
    pmt = nullptr;
}

void FreeSdt(TSdtInfo*& sdt) {
    if (!sdt) return;
    FreeServiceList(sdt->services);
    delete sdt;
    sdt = nullptr;
}

void FreeNit(TNitInfo*& nit) {
    if (!nit) return;
    FreeDescriptorList(nit->descriptors);
    FreeStreamList(nit->transport_streams);
    delete nit;
    nit = nullptr;
}
