#pragma once
// One input through every parser of the section library, from a heap buffer of
// exactly section_length + 3 bytes, so that a read past the section is a read
// past the allocation. Whatever parses is built again and must parse back to
// the same records; an SDT or NIT read past the 1024 bytes a built section
// holds must be refused for its length instead.
#include "common/Crc32Mpeg2.h"
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"

#include <array>
#include <cstring>
#include <memory>

namespace fixtures {

struct ParseCounts {
    std::array<int, 5> parsed{};   // PAT, PMT, SDT, NIT, CAT
    int rebuildMismatches = 0;
};

template <typename T, typename Parse, typename Build, typename Free>
void parseAndRebuild(const uint8_t* section, unsigned pid, Parse parse, Build build, Free release,
                     int& parsed, int& mismatches) {
    T* rec = nullptr;
    int32_t version = 0;
    if (!parse(&version, section, &rec)) return;
    ++parsed;
    const uint8_t* bytes = nullptr;
    const int count = build(&bytes, rec, version);
    const std::size_t size = 3 + (((section[1] & 0x0F) << 8) | section[2]);
    if (size > std::size_t(kMaxSectionBytes) && count == 0 && LastSectionSize() > kMaxSectionBytes) {
        release(rec);
        return;
    }
    const Bytes again = sectionFromPackets(bytes, count, pid);
    T* back = nullptr;
    int32_t v2 = -1;
    if (again.empty() || !parse(&v2, again.data(), &back) || v2 != version ||
        dump(back) != dump(rec))
        ++mismatches;
    release(back);
    release(rec);
}

// fixCrc: write a right CRC_32 at the end of the section first.
inline void parseAll(const uint8_t* data, std::size_t size, bool fixCrc, ParseCounts& counts) {
    if (size < 3) {
        int32_t v = 0, t = 0;
        TPatInfo* pat = nullptr;
        TPmtInfo* pmt = nullptr;
        TSdtInfo* sdt = nullptr;
        TNitInfo* nit = nullptr;
        TCatInfo* cat = nullptr;
        ParsePAT(&v, nullptr, &pat, &t);
        ParsePMT(&v, nullptr, &pmt);
        ParseSDT(&v, nullptr, &sdt);
        ParseNIT(&v, nullptr, &nit);
        ParseCAT(&v, nullptr, &cat);
        return;
    }
    const std::size_t len = 3 + (((data[1] & 0x0F) << 8) | data[2]);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[len]);
    std::memset(exact.get(), 0, len);
    std::memcpy(exact.get(), data, size < len ? size : len);
    if (fixCrc && len >= 7) { // the CRC must not cover the length bytes
        const uint32_t crc = hd::Crc32Mpeg2(exact.get(), len - 4);
        for (int i = 0; i < 4; ++i) exact[len - 4 + i] = uint8_t(crc >> (24 - 8 * i));
    }
    const uint8_t* s = exact.get();

    TPatInfo* pat = nullptr;
    int32_t v = 0, tsid = 0;
    if (ParsePAT(&v, s, &pat, &tsid)) {
        ++counts.parsed[0];
        const uint8_t* bytes = nullptr;
        const int count = CreatePAT(&bytes, 0, pat, v, tsid, 0x10);
        const Bytes again = sectionFromPackets(bytes, count, kPatPid);
        TPatInfo* back = nullptr;
        int32_t v2 = -1, t2 = -1;
        if (again.empty() || !ParsePAT(&v2, again.data(), &back, &t2) || v2 != v || t2 != tsid ||
            dump(back) != dump(pat))
            ++counts.rebuildMismatches;
        FreePatList(back);
        FreePatList(pat);
    }
    const unsigned pmtPid = 0x0100;
    parseAndRebuild<TPmtInfo>(
        s, pmtPid, ParsePMT,
        [&](const uint8_t** o, TPmtInfo* r, int ver) { return CreatePMT(o, pmtPid, ver, 0, r); },
        [](TPmtInfo* r) { FreePmt(r); }, counts.parsed[1], counts.rebuildMismatches);
    parseAndRebuild<TSdtInfo>(
        s, kSdtPid, ParseSDT,
        [](const uint8_t** o, TSdtInfo* r, int ver) { return CreateSDT(o, r, nullptr, ver); },
        [](TSdtInfo* r) { FreeSdt(r); }, counts.parsed[2], counts.rebuildMismatches);
    parseAndRebuild<TNitInfo>(
        s, kNitPid, ParseNIT,
        [](const uint8_t** o, TNitInfo* r, int ver) {
            return CreateNIT(o, r, nullptr, ver, PsiGet16(r->network_id));
        },
        [](TNitInfo* r) { FreeNit(r); }, counts.parsed[3], counts.rebuildMismatches);
    parseAndRebuild<TCatInfo>(
        s, kCatPid, ParseCAT,
        [](const uint8_t** o, TCatInfo* r, int ver) { return CreateCAT(o, r, 0, ver); },
        [](TCatInfo* r) { FreeCatList(r); }, counts.parsed[4], counts.rebuildMismatches);
}

} // namespace fixtures
