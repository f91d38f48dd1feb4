/*
 * Lets a test write a table as nested calls and check it as text after a trip through packets. The
 * builders allocate records linked through next in the order given, and a parent stores the
 * pointers it is passed without copying, so a list must not be put under two parents.
 * sectionFromPackets() takes the section back out of built packets so that it can be parsed again.
 * The dumps then turn the original and the parsed records into strings that can be compared
 * directly.
 */
#pragma once
// Record builders, record dumps and packet reassembly for the PSI tests and
// the section benchmark.
#include "sectora/PsiRecords.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct Desc {
    uint8_t tag;
    Bytes payload;
};

// tail points at the pointer to fill next, first head and then the last record's next, so order is
// kept without a special first case. An empty list gives null. A payload may have at most 255
// bytes, since 256 would be cast to a length of 0.
inline TDescriptorInfo* descriptors(std::initializer_list<Desc> list) {
    TDescriptorInfo* head = nullptr;
    TDescriptorInfo** tail = &head;
    for (const Desc& d : list) {
        *tail = NewDescriptor(d.tag, static_cast<uint8_t>(d.payload.size()), d.payload.data());
        tail = &(*tail)->next;
    }
    return head;
}

inline TPatInfo* patList(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
    TPatInfo* head = nullptr;
    TPatInfo** tail = &head;
    for (auto [program, pid] : entries) {
        *tail = new TPatInfo{};
        // 16-bit fields are written with PsiSet16 and read with PsiGet16 throughout, so no code
        // here depends on how they are stored.
        PsiSet16((*tail)->program_number, program);
        PsiSet16((*tail)->pid, pid);
        tail = &(*tail)->next;
    }
    return head;
}

// The last argument is the stream that follows this one, so stream(2, ..., stream(4, ...)) lists
// type 2 ahead of type 4.
inline TStreamInfo* stream(uint8_t type, uint16_t pid, TDescriptorInfo* descs = nullptr,
                           TStreamInfo* next = nullptr) {
    auto* s = new TStreamInfo{};
    s->stream_type = type;
    PsiSet16(s->elementary_pid, pid);
    s->descriptors = descs;
    s->next = next;
    return s;
}

inline TPmtInfo* pmt(uint16_t program, uint16_t pcrPid, TDescriptorInfo* descs,
                     TStreamInfo* streams) {
    auto* p = new TPmtInfo{};
    PsiSet16(p->program_number, program);
    PsiSet16(p->pcr_pid, pcrPid);
    p->descriptors = descs;
    p->streams = streams;
    return p;
}

inline TServiceInfo* service(uint16_t id, uint8_t schedule, uint8_t presentFollowing,
                             uint8_t running, uint8_t freeCa, TDescriptorInfo* descs = nullptr,
                             TServiceInfo* next = nullptr) {
    auto* s = new TServiceInfo{};
    PsiSet16(s->service_id, id);
    // Flags and status are stored as given, without a range check, so the caller must keep them
    // within their bit fields.
    s->eit_schedule_flag = schedule;
    s->eit_present_following_flag = presentFollowing;
    s->running_status = running;
    s->free_ca_mode = freeCa;
    s->descriptors = descs;
    s->next = next;
    return s;
}

inline TSdtInfo* sdt(uint16_t tsid, uint16_t onid, TServiceInfo* services) {
    auto* s = new TSdtInfo{};
    PsiSet16(s->transport_stream_id, tsid);
    PsiSet16(s->original_network_id, onid);
    s->services = services;
    return s;
}

inline TTsInfo* tsEntry(uint16_t tsid, uint16_t onid, TDescriptorInfo* descs = nullptr,
                        TTsInfo* next = nullptr) {
    auto* t = new TTsInfo{};
    PsiSet16(t->transport_stream_id, tsid);
    PsiSet16(t->original_network_id, onid);
    t->descriptors = descs;
    t->next = next;
    return t;
}

inline TNitInfo* nit(uint16_t networkId, TDescriptorInfo* descs, TTsInfo* streams) {
    auto* n = new TNitInfo{};
    PsiSet16(n->network_id, networkId);
    n->descriptors = descs;
    n->transport_streams = streams;
    return n;
}

// Every entry gets the same private data, at most 255 bytes because its length is cast to one
// byte.
inline TCatInfo* catList(std::initializer_list<std::pair<uint16_t, uint16_t>> ids,
                         const Bytes& privateData = {}) {
    TCatInfo* head = nullptr;
    TCatInfo** tail = &head;
    for (auto [system, pid] : ids) {
        *tail = NewCatInfo(system, pid, static_cast<uint8_t>(privateData.size()),
                           privateData.data());
        tail = &(*tail)->next;
    }
    return head;
}

// Descriptors of `total` bytes in all (tag and length bytes counted), at most
// 257 bytes each: tunes a table to an exact section size. total 1 cannot be
// made and gives none.
inline TDescriptorInfo* descriptorsOfBytes(int total, uint8_t tag = 0x80) {
    TDescriptorInfo* head = nullptr;
    TDescriptorInfo** tail = &head;
    while (total >= 2) {
        int take = total < 257 ? total : 257;
        // A rest of 1 could not hold a tag and a length byte, so this descriptor gives up 2 bytes.
        // For 258 bytes, 257 would leave 1; taking 255 leaves 3, which makes a valid last
        // descriptor.
        if (total - take == 1) take -= 2;
        // Two of the bytes taken are tag and length, so the payload is at most 255 bytes and fits
        // the length byte.
        const Bytes payload(static_cast<std::size_t>(take - 2), 0x5A);
        *tail = NewDescriptor(tag, static_cast<uint8_t>(take - 2), payload.data());
        tail = &(*tail)->next;
        total -= take;
    }
    return head;
}

// ---- dumps: one text per record tree, for comparing built and parsed records

inline std::string hex(const uint8_t* p, int n) {
    std::string s;
    // Two hex digits and the terminating zero fit, as each value is a single byte.
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

inline std::string num(unsigned v) { return std::to_string(v); }

// Tag in decimal, payload in hex: tag 9 with bytes 0B 00 gives [9:0B00;]. A null list gives [], so
// an absent list still shows in the parent's text.
inline std::string dump(const TDescriptorInfo* d) {
    std::string s = "[";
    for (; d; d = d->next)
        s += num(d->descriptor_tag) + ":" + hex(d->payload, d->descriptor_length) + ";";
    return s + "]";
}

// An empty list gives an empty text, unlike the dumps of single records, which give null as a
// word.
inline std::string dump(const TPatInfo* e) {
    std::string s;
    for (; e; e = e->next)
        s += num(PsiGet16(e->program_number)) + "->" + num(PsiGet16(e->pid)) + ";";
    return s;
}

inline std::string dump(const TPmtInfo* p) {
    // No real record gives this text, so comparing a missing record with a present one fails
    // cleanly instead of reading through null.
    if (!p) return "null";
    std::string s = num(PsiGet16(p->program_number)) + " pcr " + num(PsiGet16(p->pcr_pid)) +
                    dump(p->descriptors);
    for (const TStreamInfo* st = p->streams; st; st = st->next)
        s += " {" + num(st->stream_type) + " " + num(PsiGet16(st->elementary_pid)) +
             dump(st->descriptors) + "}";
    return s;
}

inline std::string dump(const TSdtInfo* p) {
    if (!p) return "null";
    std::string s = num(PsiGet16(p->transport_stream_id)) + "/" +
                    num(PsiGet16(p->original_network_id));
    for (const TServiceInfo* v = p->services; v; v = v->next)
        s += " {" + num(PsiGet16(v->service_id)) + " " + num(v->eit_schedule_flag) +
             num(v->eit_present_following_flag) + num(v->running_status) +
             num(v->free_ca_mode) + dump(v->descriptors) + "}";
    return s;
}

inline std::string dump(const TNitInfo* p) {
    if (!p) return "null";
    std::string s = num(PsiGet16(p->network_id)) + dump(p->descriptors) + " w" + num(p->word);
    for (const TTsInfo* t = p->transport_streams; t; t = t->next)
        s += " {" + num(PsiGet16(t->transport_stream_id)) + "/" +
             num(PsiGet16(t->original_network_id)) + dump(t->descriptors) + "}";
    return s;
}

inline std::string dump(const TCatInfo* c) {
    std::string s;
    for (; c; c = c->next)
        s += num(PsiGet16(c->ca_system_id)) + "@" + num(PsiGet16(c->ca_pid)) + ":" +
             hex(c->private_data, c->private_length) + ";";
    return s;
}

// ---- packets

// The section carried by packets built for one table: checks the packet
// headers on the way (sync, PID, payload_unit_start only first, pointer 0,
// continuity counter from 0, FF stuffing after the section). Empty on a fault.
inline Bytes sectionFromPackets(const uint8_t* bytes, int count, unsigned pid) {
    // count is in bytes and must be whole 188-byte packets. A build that returned 0 ends here too,
    // so callers need only test for an empty result.
    if (!bytes || count <= 0 || count % 188 != 0) return {};
    Bytes payload;
    for (int k = 0; k < count / 188; ++k) {
        const uint8_t* p = bytes + 188 * k;
        const bool first = k == 0;
        // The fourth byte must be 0x10 plus the counter: payload only, not scrambled. The counter
        // has four bits, so packet 16 is expected to carry 0x10 again.
        if (p[0] != 0x47 || (p[1] & 0x40) != (first ? 0x40 : 0) ||
            (((p[1] & 0x1F) << 8) | p[2]) != pid || p[3] != (0x10 | (k & 0x0F)))
            return {};
        if (first && p[4] != 0) return {};
        // The first packet has a pointer byte after its 4-byte header and so carries 183 section
        // bytes; later ones carry 184.
        payload.insert(payload.end(), p + (first ? 5 : 4), p + 188);
    }
    if (payload.size() < 3) return {};
    // The 12-bit length counts what follows the first three bytes: a length field of 0x00D means
    // 13 + 3 = 16 bytes in all.
    const std::size_t size = 3 + (((payload[1] & 0x0F) << 8) | payload[2]);
    // The section must fit and may not be followed by a whole packet of stuffing. A section of 183
    // bytes fills one packet; 184 bytes need two, with 367 - 184 = 183 bytes of stuffing, the most
    // allowed.
    if (size > payload.size() || payload.size() - size >= 184) return {};
    for (std::size_t i = size; i < payload.size(); ++i)
        if (payload[i] != 0xFF) return {};
    // Cuts off the stuffing, so the result ends with the section's own last byte.
    payload.resize(size);
    return payload;
}

} // namespace fixtures
