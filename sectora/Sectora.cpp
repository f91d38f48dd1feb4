#include "sectora/Sectora.h"

#include "common/Crc32Mpeg2.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kPacketSize = 188;
constexpr int kPayloadSize = 184;
// Every section built is at most 1024 bytes (EN 300 468 and ISO/IEC 13818-1):
// receivers that follow the standards drop longer ones. Parses still take an
// SDT or NIT up to a full 12-bit section_length, as devices may hold one.
constexpr std::size_t kMaxBuiltSection = kMaxSectionBytes;
constexpr std::size_t kMaxPsiSection = 1024;
constexpr std::size_t kMaxSiSection = 4096;
// pointer_field + the largest section, cut into 184-byte payloads.
constexpr int kMaxPackets = (1 + kMaxBuiltSection + kPayloadSize - 1) / kPayloadSize;

// The build result: valid until the next build on this thread.
thread_local uint8_t tOutPackets[kMaxPackets * kPacketSize];
// The size of the last section built, or refused for its length alone.
thread_local int tLastSectionSize = 0;

// ---------------------------------------------------------------- writing

// Writes at most kMaxBuiltSection bytes but goes on counting past them, so a
// section refused for its length can still say how long it would have been.
// ok() is false only for a value that does not fit its field.
class SectionWriter {
public:
    void put8(unsigned v) {
        if (pos_ < kMaxBuiltSection) buf_[pos_] = static_cast<uint8_t>(v);
        ++pos_;
    }
    void put16(unsigned v) { put8(v >> 8); put8(v & 0xFF); }
    void putBytes(const uint8_t* p, std::size_t n) {
        if (n && !p) { ok_ = false; return; }
        if (n && pos_ + n <= kMaxBuiltSection) std::memcpy(buf_ + pos_, p, n);
        pos_ += n;
    }
    // A 13-bit PID after three reserved one bits.
    void putPid(unsigned pid) {
        if (pid > 0x1FFF) ok_ = false;
        put16(0xE000 | (pid & 0x1FFF));
    }
    // A 12-bit length field after four fixed bits, patched by endLength.
    std::size_t beginLength() { const std::size_t at = pos_; put16(0); return at; }
    void endLength(std::size_t at, unsigned highBits) {
        if (!ok_ || tooLong()) return;
        const std::size_t len = pos_ - at - 2;
        buf_[at] = static_cast<uint8_t>(highBits | (len >> 8));
        buf_[at + 1] = static_cast<uint8_t>(len & 0xFF);
    }
    void fail() { ok_ = false; }
    void orAt(std::size_t at, unsigned bits) {
        if (ok_ && at < pos_ && at < kMaxBuiltSection) buf_[at] |= static_cast<uint8_t>(bits);
    }

    bool ok() const { return ok_; }
    bool tooLong() const { return pos_ > kMaxBuiltSection; }
    std::size_t size() const { return pos_; }
    const uint8_t* data() const { return buf_; }

    // Long section header: table_id, lengths, table_id_extension, version.
    std::size_t beginSection(unsigned tableId, unsigned lengthBits, unsigned extension,
                             int version) {
        if (version < 0 || version > 31 || extension > 0xFFFF) ok_ = false;
        put8(tableId);
        lengthBits_ = lengthBits;
        const std::size_t at = beginLength();
        put16(extension);
        put8(0xC1 | ((version & 0x1F) << 1)); // reserved 11, current_next 1
        put8(0);                              // section_number
        put8(0);                              // last_section_number
        return at;
    }
    // section_length (it counts the CRC) and the CRC itself.
    void endSection(std::size_t lengthAt) {
        if (!ok_) return;
        if (pos_ + 4 > kMaxBuiltSection) { pos_ += 4; return; }
        const std::size_t len = pos_ + 4 - 3;
        buf_[lengthAt] = static_cast<uint8_t>(lengthBits_ | (len >> 8));
        buf_[lengthAt + 1] = static_cast<uint8_t>(len & 0xFF);
        const uint32_t crc = hd::Crc32Mpeg2(buf_, pos_);
        put16(crc >> 16);
        put16(crc & 0xFFFF);
    }

private:
    uint8_t buf_[kMaxBuiltSection];
    std::size_t pos_ = 0;
    unsigned lengthBits_ = 0;
    bool ok_ = true;
};

// section_syntax_indicator 1; '0' and reserved 11 for MPEG tables, reserved
// bits all ones for the DVB ones.
constexpr unsigned kPsiLengthBits = 0xB0;
constexpr unsigned kSiLengthBits = 0xF0;

void putDescriptors(SectionWriter& w, const TDescriptorInfo* d, unsigned highBits) {
    const std::size_t at = w.beginLength();
    for (; d && w.ok(); d = d->next) {
        w.put8(d->descriptor_tag);
        w.put8(d->descriptor_length);
        w.putBytes(d->payload, d->descriptor_length);
    }
    w.endLength(at, highBits);
}

// Cuts the section into packets on pid; the result is the byte count.
int packetize(const SectionWriter& w, unsigned pid, const uint8_t** out) {
    const uint8_t* section = w.data();
    const std::size_t size = w.size();
    std::size_t done = 0;
    int packets = 0;
    bool first = true;
    while (first || done < size) {
        uint8_t* p = tOutPackets + packets * kPacketSize;
        p[0] = 0x47;
        p[1] = static_cast<uint8_t>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
        p[2] = static_cast<uint8_t>(pid & 0xFF);
        p[3] = static_cast<uint8_t>(0x10 | (packets & 0x0F)); // payload only
        std::size_t at = 4;
        if (first) p[at++] = 0; // pointer_field
        const std::size_t room = kPacketSize - at;
        const std::size_t n = (size - done < room) ? size - done : room;
        std::memcpy(p + at, section + done, n);
        std::memset(p + at + n, 0xFF, room - n);
        done += n;
        ++packets;
        first = false;
    }
    *out = tOutPackets;
    return packets * kPacketSize;
}

int finish(SectionWriter& w, std::size_t lengthAt, unsigned pid, const uint8_t** out) {
    w.endSection(lengthAt);
    if (!w.ok() || pid > 0x1FFF) return 0;
    tLastSectionSize = static_cast<int>(w.size());
    if (w.tooLong()) return 0;
    return packetize(w, pid, out);
}

// Runs a build, turning every failure (an exhausted allocator included) into
// the result 0 with a null buffer.
template <typename Build>
int guardedBuild(const uint8_t** out, Build build) {
    tLastSectionSize = 0;
    if (!out) return 0;
    *out = nullptr;
    try {
        const int n = build();
        if (n <= 0) *out = nullptr;
        return n > 0 ? n : 0;
    } catch (...) {
        *out = nullptr;
        tLastSectionSize = 0;
        return 0;
    }
}

// ---------------------------------------------------------------- reading

// Reads within [pos, end) of one section; any read past end marks it bad.
class SectionReader {
public:
    SectionReader(const uint8_t* p, std::size_t end) : p_(p), end_(end) {}

    unsigned get8() {
        if (pos_ + 1 > end_) { ok_ = false; return 0; }
        return p_[pos_++];
    }
    unsigned get16() { const unsigned h = get8(); return (h << 8) | get8(); }
    const uint8_t* take(std::size_t n) {
        if (n > end_ - pos_) { ok_ = false; return nullptr; }
        const uint8_t* at = p_ + pos_;
        pos_ += n;
        return at;
    }
    // A loop of `length` bytes from here: returns its end, or 0 when it lies.
    std::size_t loopEnd(std::size_t length) {
        if (length > end_ - pos_) { ok_ = false; return 0; }
        return pos_ + length;
    }
    void skipTo(std::size_t at) { pos_ = at; }
    std::size_t pos() const { return pos_; }
    bool ok() const { return ok_; }

private:
    const uint8_t* p_;
    std::size_t end_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

struct SectionHeader {
    std::size_t end = 0;     // bytes before the CRC
    unsigned extension = 0;  // table_id_extension
    int version = 0;
};

constexpr uint8_t kSdtActual = 0x42;
constexpr uint8_t kSdtOther = 0x46;

// CRC_32 over the section. Callers holding an SDT of the other transport
// stream set its table_id to that of the actual one for the parse, so such a
// section checks with the table_id it was sent with.
bool crcOk(const uint8_t* s, std::size_t size) {
    if (hd::Crc32Mpeg2(s, size) == 0) return true;
    if (s[0] != kSdtActual) return false;
    return hd::Crc32Mpeg2Update(hd::Crc32Mpeg2(&kSdtOther, 1), s + 1, size - 1) == 0;
}

// Tests table_id, syntax, lengths and CRC of a long-form section.
bool readHeader(const uint8_t* s, std::initializer_list<unsigned> tableIds,
                std::size_t maxSection, SectionHeader& h) {
    if (!s) return false;
    bool idOk = false;
    for (unsigned id : tableIds) idOk = idOk || s[0] == id;
    if (!idOk || !(s[1] & 0x80)) return false;
    const std::size_t length = ((s[1] & 0x0F) << 8) | s[2];
    if (length < 9 || length + 3 > maxSection) return false;
    if (!crcOk(s, length + 3)) return false;
    if (s[6] > s[7]) return false; // section_number past last_section_number
    h.end = length + 3 - 4;
    h.extension = (s[3] << 8) | s[4];
    h.version = (s[5] >> 1) & 0x1F;
    return true;
}

// Reads a 12-bit loop length and the descriptors within it, in order.
bool readDescriptors(SectionReader& r, TDescriptorInfo*& head) {
    const std::size_t end = r.loopEnd(r.get16() & 0x0FFF);
    if (!r.ok()) return false;
    TDescriptorInfo** tail = &head;
    while (r.ok() && r.pos() < end) {
        if (end - r.pos() < 2) return false;
        const unsigned tag = r.get8();
        const unsigned len = r.get8();
        if (len > end - r.pos()) return false;
        const uint8_t* payload = r.take(len);
        *tail = NewDescriptor(static_cast<uint8_t>(tag), static_cast<uint8_t>(len), payload);
        tail = &(*tail)->next;
    }
    return r.ok();
}

template <typename T>
void setOut(int32_t* at, T value) {
    if (at) *at = static_cast<int32_t>(value);
}

// The frame of every parse: header tests, a reader over the section body,
// the record released unless the body reads it whole, the outputs written
// only on success, and every failure (an exhausted allocator included) 0.
template <typename T, typename Body>
int parseSection(int32_t* version, const uint8_t* section, T** out,
                 std::initializer_list<unsigned> tableIds, std::size_t maxSection,
                 void (*release)(T*&), Body body) {
    T* rec = nullptr;
    try {
        SectionHeader h;
        if (!out || !readHeader(section, tableIds, maxSection, h)) return 0;
        SectionReader r(section, h.end);
        r.skipTo(8);
        if (body(h, r, rec) && r.ok()) {
            setOut(version, h.version);
            *out = rec;
            return 1;
        }
    } catch (...) {
    }
    if (rec) release(rec);
    return 0;
}

} // namespace

// ---------------------------------------------------------------- builds

int CreatePAT(const uint8_t** out, int, const TPatInfo* list, int version, int transportStreamId,
              int) {
    return guardedBuild(out, [&] {
        if (transportStreamId < 0) return 0;
        SectionWriter w;
        const std::size_t at = w.beginSection(0x00, kPsiLengthBits,
                                               static_cast<unsigned>(transportStreamId), version);
        for (const TPatInfo* e = list; e && w.ok(); e = e->next) {
            w.put16(PsiGet16(e->program_number));
            w.putPid(PsiGet16(e->pid));
        }
        return finish(w, at, kPatPid, out);
    });
}

int CreatePMT(const uint8_t** out, int pmtPid, int version, int, const TPmtInfo* pmt) {
    return guardedBuild(out, [&] {
        if (!pmt || pmtPid < 0) return 0;
        SectionWriter w;
        const std::size_t at =
            w.beginSection(0x02, kPsiLengthBits, PsiGet16(pmt->program_number), version);
        w.putPid(PsiGet16(pmt->pcr_pid));
        putDescriptors(w, pmt->descriptors, 0xF0);
        for (const TStreamInfo* s = pmt->streams; s && w.ok(); s = s->next) {
            w.put8(s->stream_type);
            w.putPid(PsiGet16(s->elementary_pid));
            putDescriptors(w, s->descriptors, 0xF0);
        }
        return finish(w, at, static_cast<unsigned>(pmtPid), out);
    });
}

int CreateSDT(const uint8_t** out, const TSdtInfo* sdt, intptr_t*, int version) {
    return guardedBuild(out, [&] {
        if (!sdt) return 0;
        SectionWriter w;
        const std::size_t at =
            w.beginSection(0x42, kSiLengthBits, PsiGet16(sdt->transport_stream_id), version);
        w.put16(PsiGet16(sdt->original_network_id));
        w.put8(0xFF); // reserved_future_use
        for (const TServiceInfo* s = sdt->services; s && w.ok(); s = s->next) {
            if (s->running_status > 7) w.fail();
            w.put16(PsiGet16(s->service_id));
            w.put8(0xFC | (s->eit_schedule_flag ? 0x02 : 0) |
                   (s->eit_present_following_flag ? 0x01 : 0));
            const std::size_t loopAt = w.size();
            putDescriptors(w, s->descriptors, 0);
            // running_status and free_CA_mode share the loop length's top bits.
            w.orAt(loopAt, (s->running_status << 5) | (s->free_ca_mode ? 0x10 : 0));
        }
        return finish(w, at, kSdtPid, out);
    });
}

int CreateNIT(const uint8_t** out, const TNitInfo* nit, intptr_t*, int version, int networkId) {
    return guardedBuild(out, [&] {
        if (!nit || networkId < 0) return 0;
        SectionWriter w;
        const std::size_t at =
            w.beginSection(0x40, kSiLengthBits, static_cast<unsigned>(networkId), version);
        putDescriptors(w, nit->descriptors, 0xF0);
        const std::size_t loopAt = w.beginLength();
        for (const TTsInfo* t = nit->transport_streams; t && w.ok(); t = t->next) {
            w.put16(PsiGet16(t->transport_stream_id));
            w.put16(PsiGet16(t->original_network_id));
            putDescriptors(w, t->descriptors, 0xF0);
        }
        w.endLength(loopAt, 0xF0);
        return finish(w, at, kNitPid, out);
    });
}

int CreateCAT(const uint8_t** out, const TCatInfo* list, int, int version) {
    return guardedBuild(out, [&] {
        SectionWriter w;
        const std::size_t at = w.beginSection(0x01, kPsiLengthBits, 0xFFFF, version);
        for (const TCatInfo* c = list; c && w.ok(); c = c->next) {
            if (c->private_length > 255 - 4) w.fail();
            w.put8(0x09);
            w.put8(c->private_length + 4u);
            w.put16(PsiGet16(c->ca_system_id));
            w.putPid(PsiGet16(c->ca_pid));
            w.putBytes(c->private_data, c->private_length);
        }
        return finish(w, at, kCatPid, out);
    });
}

int LastSectionSize() {
    return tLastSectionSize;
}

// ---------------------------------------------------------------- parses

int ParsePAT(int32_t* version, const uint8_t* section, TPatInfo** list,
             int32_t* transportStreamId) {
    return parseSection(version, section, list, {0x00}, kMaxPsiSection, FreePatList,
                        [&](const SectionHeader& h, SectionReader& r, TPatInfo*& head) {
        if ((h.end - 8) % 4 != 0) return false;
        TPatInfo** tail = &head;
        while (r.ok() && r.pos() < h.end) {
            auto* e = new TPatInfo{};
            *tail = e;
            tail = &e->next;
            PsiSet16(e->program_number, static_cast<uint16_t>(r.get16()));
            PsiSet16(e->pid, static_cast<uint16_t>(r.get16() & 0x1FFF));
        }
        if (!r.ok()) return false;
        setOut(transportStreamId, h.extension);
        return true;
    });
}

int ParsePMT(int32_t* version, const uint8_t* section, TPmtInfo** pmt) {
    return parseSection(version, section, pmt, {0x02}, kMaxPsiSection, FreePmt,
                        [](const SectionHeader& h, SectionReader& r, TPmtInfo*& rec) {
        rec = new TPmtInfo{};
        PsiSet16(rec->program_number, static_cast<uint16_t>(h.extension));
        PsiSet16(rec->pcr_pid, static_cast<uint16_t>(r.get16() & 0x1FFF));
        if (!readDescriptors(r, rec->descriptors)) return false;
        TStreamInfo** tail = &rec->streams;
        while (r.ok() && r.pos() < h.end) {
            auto* s = new TStreamInfo{};
            *tail = s;
            tail = &s->next;
            s->stream_type = static_cast<uint8_t>(r.get8());
            PsiSet16(s->elementary_pid, static_cast<uint16_t>(r.get16() & 0x1FFF));
            if (!readDescriptors(r, s->descriptors)) return false;
        }
        return true;
    });
}

int ParseSDT(int32_t* version, const uint8_t* section, TSdtInfo** sdt) {
    return parseSection(version, section, sdt, {kSdtActual, kSdtOther}, kMaxSiSection, FreeSdt,
                        [&](const SectionHeader& h, SectionReader& r, TSdtInfo*& rec) {
        rec = new TSdtInfo{};
        PsiSet16(rec->transport_stream_id, static_cast<uint16_t>(h.extension));
        PsiSet16(rec->original_network_id, static_cast<uint16_t>(r.get16()));
        r.get8(); // reserved_future_use
        TServiceInfo** tail = &rec->services;
        while (r.ok() && r.pos() < h.end) {
            auto* s = new TServiceInfo{};
            *tail = s;
            tail = &s->next;
            PsiSet16(s->service_id, static_cast<uint16_t>(r.get16()));
            const unsigned flags = r.get8();
            s->eit_schedule_flag = (flags >> 1) & 1;
            s->eit_present_following_flag = flags & 1;
            if (r.pos() + 2 > h.end) return false;
            // running_status and free_CA_mode sit above the loop length.
            const unsigned top = section[r.pos()];
            s->running_status = static_cast<uint8_t>(top >> 5);
            s->free_ca_mode = (top >> 4) & 1;
            if (!readDescriptors(r, s->descriptors)) return false;
        }
        return true;
    });
}

int ParseNIT(int32_t* version, const uint8_t* section, TNitInfo** nit) {
    return parseSection(version, section, nit, {0x40, 0x41}, kMaxSiSection, FreeNit,
                        [](const SectionHeader& h, SectionReader& r, TNitInfo*& rec) {
        rec = new TNitInfo{};
        PsiSet16(rec->network_id, static_cast<uint16_t>(h.extension));
        if (!readDescriptors(r, rec->descriptors)) return false;
        const std::size_t loopEnd = r.loopEnd(r.get16() & 0x0FFF);
        if (!r.ok() || loopEnd != h.end) return false;
        TTsInfo** tail = &rec->transport_streams;
        while (r.ok() && r.pos() < loopEnd) {
            auto* t = new TTsInfo{};
            *tail = t;
            tail = &t->next;
            PsiSet16(t->transport_stream_id, static_cast<uint16_t>(r.get16()));
            PsiSet16(t->original_network_id, static_cast<uint16_t>(r.get16()));
            if (!readDescriptors(r, t->descriptors)) return false;
        }
        return true;
    });
}

int ParseCAT(int32_t* version, const uint8_t* section, TCatInfo** list) {
    return parseSection(version, section, list, {0x01}, kMaxPsiSection, FreeCatList,
                        [](const SectionHeader& h, SectionReader& r, TCatInfo*& head) {
        TCatInfo** tail = &head;
        while (r.ok() && r.pos() < h.end) {
            const unsigned tag = r.get8();
            const unsigned len = r.get8();
            const uint8_t* body = r.take(len);
            if (!r.ok()) return false;
            if (tag != 0x09) continue;
            if (len < 4) return false;
            *tail = NewCatInfo(static_cast<uint16_t>((body[0] << 8) | body[1]),
                               static_cast<uint16_t>(((body[2] & 0x1F) << 8) | body[3]),
                               static_cast<uint8_t>(len - 4), body + 4);
            tail = &(*tail)->next;
        }
        return true;
    });
}
