/*
 * Exercises the table builders and parsers against each other and against an independent decoder.
 * A build call hands back transport packets and their size in bytes; the section is gathered from
 * them by PID into a buffer the test owns, and that buffer goes to the matching parser. Parsed
 * records belong to the test and are freed there, while the packet bytes are only read. The
 * refusal tests start from valid records or sections and spoil one thing, writing a right CRC
 * again where the CRC is not what is tested. LastSectionSize tells about the latest build, so it
 * is read before another one runs.
 */
#include "sectora/Sectora.h"

#include "common/Crc32Mpeg2.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

// What one build call produced.
struct Built {
    // Counted in bytes, not packets: 188 for one packet, and 0 when nothing was built.
    int count = 0;
    const uint8_t* bytes = nullptr;
    Bytes section(unsigned pid) const { return sectionFromPackets(bytes, count, pid); }
};

Bytes longDescriptorPayload(uint8_t seed, int n) {
    Bytes b(n);
    // Values count up from seed and wrap at 256, so a shifted or cut payload shows in a dump. Seed
    // 1 with 255 bytes gives 1 to 255.
    for (int i = 0; i < n; ++i) b[i] = uint8_t(seed + i);
    return b;
}

// An SDT of n services with a 255-byte descriptor each (257 bytes a service).
TSdtInfo* sdtOfLongServices(int n) {
    // Each service is put in front of the earlier ones, so the ids run down: n = 3 gives 2, 1, 0.
    TServiceInfo* services = nullptr;
    for (int i = 0; i < n; ++i)
        services = service(uint16_t(i), 0, 0, 4, 0,
                           descriptors({{0x80, longDescriptorPayload(1, 255)}}), services);
    return sdt(1, 1, services);
}

// Builds a table, checks its packets and parses the section back; the parsed
// record (or null) is the caller's.
template <typename T>
T* buildAndParse(std::function<int(const uint8_t**)> build, unsigned pid,
                 int (*parse)(int32_t*, const uint8_t*, T**), int32_t& version, int& count) {
    Built b;
    // count is set even if parsing fails later, so the caller can still check the packet size.
    b.count = count = build(&b.bytes);
    const Bytes s = b.section(pid);
    T* parsed = nullptr;
    // -1 is no possible version, so a parser that forgets to write it is noticed.
    version = -1;
    // The parser gets a bare pointer and no size, so an empty section must stop here. The length
    // it works with is the one in the section header.
    if (s.empty() || parse(&version, s.data(), &parsed) != 1) return nullptr;
    return parsed;
}

void fixCrc(Bytes& s) {
    // The last four bytes are overwritten, not added to, and their place comes from the vector's
    // size. A change to the section must therefore keep section_length and the vector in step, and
    // has to be finished before this runs.
    const std::size_t n = s.size() - 4;
    const uint32_t crc = hd::Crc32Mpeg2(s.data(), n);
    for (int i = 0; i < 4; ++i) s[n + i] = uint8_t(crc >> (24 - 8 * i));
}

// ------------------------------------------------------------ round trips

TEST(SectoraRoundTrip, PatWithNetworkEntry) {
    TPatInfo* list = patList({{0, 0x0010}, {1, 0x0100}, {2, 0x0200}, {0x1234, 0x1FFE}});
    Built b;
    // The PID in the last argument adds no entry of its own: the length checked below leaves room
    // for just the four entries of the list.
    b.count = CreatePAT(&b.bytes, 0, list, 7, 0x0ABC, 0x0010);
    ASSERT_EQ(b.count, 188);
    EXPECT_EQ(hex(b.bytes, 6), "474000100000"); // PID 0, start, payload only, pointer 0
    const Bytes s = b.section(kPatPid);
    ASSERT_FALSE(s.empty());
    // 25 is 5 header bytes after the length, 4 entries of 4 bytes and the 4-byte CRC. Version 7
    // shows up as 0xCF: reserved bits 0xC0, 7 << 1, and the current bit.
    EXPECT_EQ(hex(s.data(), 8), "00B0190ABCCF0000"); // section_length 25, version 7

    int32_t version = -1, tsid = -1;
    TPatInfo* parsed = nullptr;
    ASSERT_EQ(ParsePAT(&version, s.data(), &parsed, &tsid), 1);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(tsid, 0x0ABC);
    EXPECT_EQ(dump(parsed), dump(list));
    FreePatList(parsed);
    FreePatList(list);
}

TEST(SectoraRoundTrip, EmptyListsParseToNull) {
    Built pat, cat;
    pat.count = CreatePAT(&pat.bytes, 0, nullptr, 0, 1, 0x10);
    const Bytes patSection = pat.section(kPatPid);
    cat.count = CreateCAT(&cat.bytes, nullptr, 0, 0);
    const Bytes catSection = cat.section(kCatPid);

    TPatInfo* none = nullptr;
    int32_t v = -1, tsid = -1;
    // Success with a null list: the return value, not the list pointer, tells an empty table from
    // a refused one.
    EXPECT_EQ(ParsePAT(&v, patSection.data(), &none, &tsid), 1);
    EXPECT_EQ(none, nullptr);
    TCatInfo* cats = nullptr;
    EXPECT_EQ(ParseCAT(&v, catSection.data(), &cats), 1);
    EXPECT_EQ(cats, nullptr);
}

TEST(SectoraRoundTrip, MultiPacketPmtWithDescriptorLoops) {
    TStreamInfo* streams = nullptr;
    // Counting down while adding in front leaves the streams in rising PID order.
    for (int i = 5; i >= 0; --i)
        streams = stream(uint8_t(i % 2 ? 0x04 : 0x02), uint16_t(0x100 + i),
                         descriptors({{0x0A, {'c', 'h', 'i', 0}},
                                      {0x09, longDescriptorPayload(uint8_t(i), 60)}}),
                         streams);
    // 0x1FFF is the largest 13-bit PID, so every PID bit is set. With no descriptors its
    // ES_info_length is 0, and the parser must go straight on to the next stream.
    streams = stream(0x06, 0x1FFF, nullptr, streams); // a stream without descriptors
    // The second program descriptor has an empty payload, so a descriptor of just tag and length
    // has to survive too.
    TPmtInfo* p = pmt(0x0065, 0x0100,
                      descriptors({{0x09, {0x0B, 0x00, 0xE1, 0x00}}, {0x05, {}}}), streams);
    int32_t version = -1;
    int count = 0;
    TPmtInfo* parsed = buildAndParse<TPmtInfo>(
        [&](const uint8_t** o) { return CreatePMT(o, 0x0123, 31, 0, p); }, 0x0123, ParsePMT,
        version, count);
    // The section is 467 bytes: 12 up to the program descriptors, 8 of those, 443 of streams and 4
    // of CRC. Two packets carry only 183 + 184 = 367.
    EXPECT_GT(count, 2 * 188);
    ASSERT_NE(parsed, nullptr);
    // 31 is the top of the 5-bit version field.
    EXPECT_EQ(version, 31);
    EXPECT_EQ(dump(parsed), dump(p));
    FreePmt(parsed);
    FreePmt(p);
}

TEST(SectoraRoundTrip, SdtServicesKeepFlagsAndDescriptors) {
    TServiceInfo* services = nullptr;
    // The three flags are the low three bits of i, and running_status goes round 1 to 4, so a
    // swapped field shows up. i = 5 gives flags 1, 0, 1 and status 2. Every third service has no
    // descriptors.
    for (int i = 40; i >= 1; --i)
        services = service(uint16_t(i), uint8_t(i % 2), uint8_t(i / 2 % 2), uint8_t(1 + i % 4),
                           uint8_t(i / 4 % 2),
                           i % 3 ? descriptors({{0x48, {0x01, 0x02, 'V', 'Q', 0x04, 'N', 'a', 'm', 'e'}}})
                                 : nullptr,
                           services);
    TSdtInfo* table = sdt(0x0001, 0x00A1, services);
    // The builder takes a pointer to a cell here; other tests pass null in its place and the table
    // is built as well.
    intptr_t cell = 0;
    int32_t version = -1;
    int count = 0;
    TSdtInfo* parsed = buildAndParse<TSdtInfo>(
        [&](const uint8_t** o) { return CreateSDT(o, table, &cell, 3); }, kSdtPid, ParseSDT,
        version, count);
    // 15 fixed bytes, 40 services of 5 and 27 descriptors of 11 make 512 bytes, so entries run
    // across packet borders.
    EXPECT_GT(count, 188);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(dump(parsed), dump(table));
    FreeSdt(parsed);
    FreeSdt(table);
}

TEST(SectoraRoundTrip, NitTakesTheNetworkIdArgument) {
    TTsInfo* streams = nullptr;
    // The transport stream number is also written into the second descriptor, which makes a mix-up
    // between entries visible.
    for (int i = 20; i >= 1; --i)
        streams = tsEntry(uint16_t(i), 0x00A1,
                          descriptors({{0x44, {0x08, 0, 0, 0, 0xFF, 0xF2, 3, 0, 0x68, 0x75, 3}},
                                       {0x41, {0, uint8_t(i), 1}}}),
                          streams);
    TNitInfo* table = nit(0x00A1, descriptors({{0x40, {'N', 'e', 't'}}}), streams);
    intptr_t cell = 0;
    int32_t version = -1;
    int count = 0;
    // The same record is built twice, first with its own network id and then with another. The
    // second pass shows which of the two wins.
    for (int networkId : {0x00A1, 0x1234}) {
        TNitInfo* parsed = buildAndParse<TNitInfo>(
            [&](const uint8_t** o) { return CreateNIT(o, table, &cell, 30, networkId); }, kNitPid,
            ParseNIT, version, count);
        EXPECT_GT(count, 188);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(version, 30);
        // The network_id argument is the one that ends up in the section.
        EXPECT_EQ(PsiGet16(parsed->network_id), networkId);
        // The id is put back to the record's own, so that the dump compares everything else. It
        // would also differ if the build had changed the caller's table.
        PsiSet16(parsed->network_id, 0x00A1);
        EXPECT_EQ(dump(parsed), dump(table));
        FreeNit(parsed);
    }
    FreeNit(table);
}

TEST(SectoraRoundTrip, CatRecordsAndTheEmptyCatBytes) {
    Built empty;
    empty.count = CreateCAT(&empty.bytes, nullptr, 0, 0);
    ASSERT_EQ(empty.count, 188);
    // Five bytes of packet header and pointer, then the whole 12-byte section. section_length 9 is
    // the 5 remaining header bytes and the CRC; 0xFFFF stands where other tables have an id.
    EXPECT_EQ(hex(empty.bytes, 17), "474001100001B009FFFFC10000D66DA242");
    // What the section leaves free in the packet is filled with 0xFF up to the last byte.
    EXPECT_EQ(empty.bytes[17], 0xFF);
    EXPECT_EQ(empty.bytes[187], 0xFF);

    TCatInfo* list = catList({{0x0B00, 0x0100}, {0x0B01, 0x1FFE}}, {0x12, 0x34});
    Built b;
    b.count = CreateCAT(&b.bytes, list, 0, 5);
    const Bytes s = b.section(kCatPid);
    ASSERT_FALSE(s.empty());
    // 0xCB is the reserved bits 0xC0, 5 << 1 = 0x0A and the current bit.
    EXPECT_EQ(s[5], 0xCB); // version 5
    // Descriptor length 6 is the CA system id, the PID and two private bytes; PID 0x0100 is sent
    // as 0xE100.
    EXPECT_EQ(hex(s.data() + 8, 8), "09060B00E1001234"); // reserved bits set above the PID

    int32_t version = -1;
    int count = 0;
    TCatInfo* parsed = buildAndParse<TCatInfo>(
        [&](const uint8_t** o) { return CreateCAT(o, list, 0, 5); }, kCatPid, ParseCAT, version,
        count);
    EXPECT_EQ(version, 5);
    EXPECT_EQ(dump(parsed), dump(list));
    FreeCatList(parsed);
    FreeCatList(list);
}

TEST(SectoraRoundTrip, LargestSdtSpreadsOverPackets) {
    // Three services of 262 bytes: an 801-byte section in 5 packets.
    TSdtInfo* table = sdtOfLongServices(3);
    int32_t version = -1;
    int count = 0;
    TSdtInfo* parsed = buildAndParse<TSdtInfo>(
        [&](const uint8_t** o) { return CreateSDT(o, table, nullptr, 0); }, kSdtPid, ParseSDT,
        version, count);
    // The first packet holds 183 bytes of the section and the next three 184 each, 735 in all,
    // which leaves 66 for the fifth.
    EXPECT_EQ(count, 5 * 188);
    EXPECT_EQ(dump(parsed), dump(table));
    FreeSdt(parsed);
    FreeSdt(table);
}

// ------------------------------------------------------------ refusals

TEST(SectoraBuild, ValuesThatDoNotFitBuildNothing) {
    struct Case {
        const char* what;
        std::function<int(const uint8_t**)> build;
    };
    // The first value that needs a 14th bit.
    TPatInfo* badPid = patList({{1, 0x2000}});
    // 300 entries do not fit a PAT section (1021 bytes).
    TPatInfo* many = nullptr;
    // 300 entries would make 12 + 4 * 300 = 1212 bytes.
    for (int i = 0; i < 300; ++i) {
        TPatInfo* e = patList({{uint16_t(i + 1), 0x100}});
        e->next = many;
        many = e;
    }
    TPmtInfo* goodPmt = pmt(1, 0x100, nullptr, stream(2, 0x101));
    // running_status has 3 bits, so 8 is the first value too large for it.
    TSdtInfo* badRunning = sdt(1, 1, service(1, 0, 0, 8, 0));
    // The one-byte descriptor length also counts the 4 bytes of system id and PID: 252 + 4 = 256
    // is one too many, and 251 is the most that fits.
    TCatInfo* longPrivate = NewCatInfo(0x0B00, 0x100, 252, nullptr);
    TCatInfo* badCaPid = catList({{0x0B00, 0x2000}});
    TNitInfo* goodNit = nit(1, nullptr, nullptr);

    // Apart from the value named, the arguments are ones that build elsewhere: a null PAT list,
    // for instance, is legal. So each refusal has a single cause. The lambdas hold the records by
    // reference, which is why these are freed only after the loop.
    const Case cases[] = {
        {"PAT PID above 0x1FFF", [&](const uint8_t** o) { return CreatePAT(o, 0, badPid, 0, 1, 16); }},
        {"PAT version 32", [&](const uint8_t** o) { return CreatePAT(o, 0, nullptr, 32, 1, 16); }},
        {"PAT version -1", [&](const uint8_t** o) { return CreatePAT(o, 0, nullptr, -1, 1, 16); }},
        {"PAT tsid above 16 bits", [&](const uint8_t** o) { return CreatePAT(o, 0, nullptr, 0, 0x10000, 16); }},
        {"PAT of 300 entries", [&](const uint8_t** o) { return CreatePAT(o, 0, many, 0, 1, 16); }},
        {"PMT PID above 0x1FFF", [&](const uint8_t** o) { return CreatePMT(o, 0x2000, 0, 0, goodPmt); }},
        {"PMT null record", [&](const uint8_t** o) { return CreatePMT(o, 0x100, 0, 0, nullptr); }},
        {"SDT running_status 8", [&](const uint8_t** o) { return CreateSDT(o, badRunning, nullptr, 0); }},
        {"SDT null record", [&](const uint8_t** o) { return CreateSDT(o, nullptr, nullptr, 0); }},
        {"NIT network_id above 16 bits", [&](const uint8_t** o) { return CreateNIT(o, goodNit, nullptr, 0, 0x10000); }},
        {"CAT private data of 252 bytes", [&](const uint8_t** o) { return CreateCAT(o, longPrivate, 0, 0); }},
        {"CAT PID above 0x1FFF", [&](const uint8_t** o) { return CreateCAT(o, badCaPid, 0, 0); }},
    };
    for (const Case& c : cases) {
        // Starts at a non-null address, so the null check proves that a refused build clears the
        // output and leaves no stale packets behind.
        const uint8_t* out = reinterpret_cast<const uint8_t*>(&c);
        EXPECT_EQ(c.build(&out), 0) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    // Without a place for the packets the call must return 0 and not write through the null
    // pointer.
    EXPECT_EQ(CreatePAT(nullptr, 0, nullptr, 0, 1, 16), 0);

    FreePatList(badPid);
    FreePatList(many);
    FreePmt(goodPmt);
    FreeSdt(badRunning);
    FreeCatList(longPrivate);
    FreeCatList(badCaPid);
    FreeNit(goodNit);
}

// Every table ends at 1024 bytes (section_length 1021): exactly 1024 builds
// and a standard decoder reads it; a longer one builds nothing and its size
// is told, also far past the 12-bit length field.
TEST(SectoraBuild, EveryTableEndsAt1024Bytes) {
    // A PAT of n entries is 12 + 4n bytes: 253 entries make 1024.
    const auto patOf = [](int n) {
        TPatInfo* head = nullptr;
        // Counting down and adding in front gives program numbers 1 to n in order.
        for (int i = n; i >= 1; --i) {
            TPatInfo* e = patList({{uint16_t(i), 0x100}});
            e->next = head;
            head = e;
        }
        return head;
    };
    // Fixed parts: PMT 16 bytes + 5 a stream, SDT 15 + 5 a service, NIT 16,
    // CAT 12 + 6 a CA system; descriptors fill the rest.
    const auto pmtOf = [](int size) { return pmt(1, 0x100, descriptorsOfBytes(size - 21), stream(2, 0x101)); };
    // For 1024 the descriptors take 1004 bytes, tags and lengths included, next to 15 fixed bytes
    // and 5 for the service.
    const auto sdtOf = [](int size) { return sdt(1, 1, service(1, 0, 0, 4, 0, descriptorsOfBytes(size - 20))); };
    const auto nitOf = [](int size) { return nit(1, descriptorsOfBytes(size - 16, 0x40), nullptr); };
    const auto catOf = [](int size) {
        TCatInfo* head = nullptr;
        // tail points at the link to fill next, so records are appended in order and the first
        // needs no special case.
        TCatInfo** tail = &head;
        for (int rest = size - 12; rest > 0;) {
            // A record is 6 bytes plus at most 251 private ones, 257 in all. If taking 257 would
            // leave fewer than the 6 bytes a record needs, less is taken so that exactly 6 remain:
            // a rest of 260 becomes 254 and 6. For size 1024 the rest of 1012 becomes 257, 257,
            // 257 and 241.
            const int take = rest > 257 ? (rest - 257 < 6 ? rest - 6 : 257) : rest;
            const Bytes data(std::size_t(take - 6), 0x11);
            *tail = NewCatInfo(uint16_t(rest), 0x50, uint8_t(data.size()), data.data());
            tail = &(*tail)->next;
            rest -= take;
        }
        return head;
    };
    struct Case {
        const char* what;
        // Size the whole section would have, CRC included, whether or not it may be built.
        int size;
        std::function<int(const uint8_t**)> build;
        unsigned pid;
        std::function<bool(const SectionList&)> decodes;
        // Frees the case's record, which has to live until its build has run.
        std::function<void()> release;
    };
    std::vector<Case> cases;
    // The largest size allowed, the first one over, and one whose section_length of 4221 would be
    // cut to 125 in 12 bits and so look small enough to pass.
    for (int size : {1024, 1025, 4224}) {
        TPmtInfo* p = pmtOf(size);
        TSdtInfo* s = sdtOf(size);
        TNitInfo* n = nitOf(size);
        TCatInfo* c = catOf(size);
        // The pointers are captured by value because p, s, n and c end with this pass of the loop,
        // long before the cases run. release is mutable since the free functions clear the pointer
        // they are given.
        cases.push_back({"PMT", size, [=](const uint8_t** o) { return CreatePMT(o, 0x20, 1, 0, p); }, 0x20,
                         [](const SectionList& l) { return DecodePmt(l, 1).has_value(); },
                         [p]() mutable { FreePmt(p); }});
        cases.push_back({"SDT", size, [=](const uint8_t** o) { return CreateSDT(o, s, nullptr, 1); }, kSdtPid,
                         [](const SectionList& l) { return DecodeSdt(l).has_value(); },
                         [s]() mutable { FreeSdt(s); }});
        cases.push_back({"NIT", size, [=](const uint8_t** o) { return CreateNIT(o, n, nullptr, 1, 1); }, kNitPid,
                         [](const SectionList& l) { return DecodeNit(l).has_value(); },
                         [n]() mutable { FreeNit(n); }});
        cases.push_back({"CAT", size, [=](const uint8_t** o) { return CreateCAT(o, c, 0, 1); }, kCatPid,
                         [](const SectionList& l) { return DecodeCat(l).has_value(); },
                         [c]() mutable { FreeCatList(c); }});
    }
    // 253 entries give 1024 bytes. A PAT grows by 4 at a time, so the next size is 1028.
    for (int entries : {253, 254}) {
        TPatInfo* l = patOf(entries);
        cases.push_back({"PAT", 12 + 4 * entries, [=](const uint8_t** o) { return CreatePAT(o, 0, l, 1, 1, 16); },
                         kPatPid, [](const SectionList& s) { return DecodePat(s).has_value(); },
                         [l]() mutable { FreePatList(l); }});
    }
    for (Case& c : cases) {
        Built b;
        b.count = c.build(&b.bytes);
        const std::string what = std::string(c.what) + " of " + std::to_string(c.size) + " bytes";
        // Read straight after the build, and expected both for a table that was built and for one
        // that was too long.
        EXPECT_EQ(LastSectionSize(), c.size) << what;
        if (c.size <= kMaxSectionBytes) {
            // Five packets carry 183 + 4 * 184 = 919 bytes, so 1024 need a sixth.
            EXPECT_EQ(b.count, 6 * 188) << what;
            const Bytes section = b.section(c.pid);
            EXPECT_EQ(int(section.size()), c.size) << what;
            // The standard decoder judges the section here, so a mistake shared by our builder and
            // parser would not stay hidden.
            EXPECT_TRUE(c.decodes({section})) << what;
        } else {
            EXPECT_EQ(b.count, 0) << what;
            EXPECT_EQ(b.bytes, nullptr) << what;
        }
        // The checks above are EXPECTs, which do not leave the test, so a failed case still frees
        // its record.
        c.release();
    }
}

// A build refused for a value that does not fit tells no size.
TEST(SectoraBuild, RefusalForAFieldTellsNoSize) {
    TPatInfo* good = patList({{1, 0x100}});
    const uint8_t* out = nullptr;
    // A good build goes first so that a size is on record; otherwise the 0 below could simply be a
    // value never set.
    ASSERT_GT(CreatePAT(&out, 0, good, 1, 1, 16), 0);
    EXPECT_EQ(LastSectionSize(), 16);
    EXPECT_EQ(CreatePAT(&out, 0, good, 32, 1, 16), 0);
    // The 16 from the build before must be gone. A size of 0 is what tells a bad value from a
    // table that is too long.
    EXPECT_EQ(LastSectionSize(), 0);
    FreePatList(good);
}

// ------------------------------------------------------------ malformed input

Bytes builtSection(std::function<int(const uint8_t**)> build, unsigned pid) {
    Built b;
    b.count = build(&b.bytes);
    // The section comes back without the packet count. It is empty if nothing was gathered, so
    // indexing it is valid only after a successful build.
    return b.section(pid);
}

TEST(SectoraParse, MalformedSectionsGiveZeroAndLeaveTheOutputs) {
    // The changes below rely on fixed offsets in these small sections. In this PMT, bytes 10 and
    // 11 are program_info_length, 13 the first descriptor's length, and 21 and 22 ES_info_length.
    // Adding a descriptor or stream moves them, and the cases would then spoil other fields than
    // they name.
    TPmtInfo* p = pmt(1, 0x100, descriptors({{0x09, {0x0B, 0, 0xE1, 0}}}),
                      stream(2, 0x101, descriptors({{0x0A, {'e', 'n', 'g', 0}}})));
    const Bytes goodPmt = builtSection([&](const uint8_t** o) { return CreatePMT(o, 0x20, 1, 0, p); }, 0x20);
    FreePmt(p);
    TSdtInfo* sd = sdt(1, 1, service(7, 1, 0, 4, 0, descriptors({{0x48, {1, 0, 1, 'A'}}})));
    const Bytes goodSdt = builtSection([&](const uint8_t** o) { return CreateSDT(o, sd, nullptr, 1); }, kSdtPid);
    FreeSdt(sd);
    TNitInfo* ni = nit(1, descriptors({{0x40, {'N'}}}), tsEntry(1, 1, descriptors({{0x41, {0, 1, 1}}})));
    const Bytes goodNit = builtSection([&](const uint8_t** o) { return CreateNIT(o, ni, nullptr, 1, 1); }, kNitPid);
    FreeNit(ni);
    TCatInfo* ca = catList({{0x0B00, 0x100}});
    const Bytes goodCat = builtSection([&](const uint8_t** o) { return CreateCAT(o, ca, 0, 1); }, kCatPid);
    FreeCatList(ca);
    TPatInfo* pa = patList({{1, 0x20}});
    const Bytes goodPat = builtSection([&](const uint8_t** o) { return CreatePAT(o, 0, pa, 1, 1, 16); }, kPatPid);
    FreePatList(pa);

    // Each case: a good section, a change, and whether the CRC is made right
    // again afterwards (so that the lie itself is what gets caught).
    struct Case {
        const char* what;
        const Bytes* base;
        std::function<void(Bytes&)> change;
        bool fixCrcAfter;
    };
    // Changes that alter the size also adjust section_length, since the parser sees only that. In
    // the PAT cut in half, two of the four CRC bytes are removed and the length drops from 13 to
    // 11; the new CRC then covers the entry's last two bytes, leaving half an entry. The oversized
    // cases grow the buffer to the full length they claim, 1025 + 3 or 4094 + 3 bytes, so reading
    // it all stays within bounds.
    const Case cases[] = {
        {"PAT wrong CRC", &goodPat, [](Bytes& s) { s.back() ^= 1; }, false},
        {"PAT wrong table_id", &goodPat, [](Bytes& s) { s[0] = 0x02; }, true},
        {"PAT syntax indicator clear", &goodPat, [](Bytes& s) { s[1] &= 0x7F; }, true},
        {"PAT entry cut in half", &goodPat, [](Bytes& s) { s.erase(s.begin() + 12, s.begin() + 14); s[2] -= 2; }, true},
        {"PAT section_length below the header", &goodPat, [](Bytes& s) { s.resize(11); s[2] = 8; }, true},
        {"PAT section_length past 1021", &goodPat, [](Bytes& s) { s.resize(1025 + 3, 0); s[1] = 0xB4; s[2] = 0x01; }, true},
        {"PMT wrong CRC", &goodPmt, [](Bytes& s) { s[9] ^= 0x40; }, false},
        {"PMT program_info_length past the section", &goodPmt, [](Bytes& s) { s[10] = 0xF0; s[11] = 0x40; }, true},
        {"PMT ES_info_length past the section", &goodPmt, [](Bytes& s) { s[21] = 0xF0; s[22] = 0x30; }, true},
        {"PMT descriptor length past its loop", &goodPmt, [](Bytes& s) { s[13] = 0x05; }, true},
        {"PMT stream entry cut short", &goodPmt, [](Bytes& s) { s.erase(s.end() - 10, s.end() - 4); s[2] -= 6; }, true},
        {"SDT wrong table_id", &goodSdt, [](Bytes& s) { s[0] = 0x4A; }, true},
        {"SDT descriptor loop past the section", &goodSdt, [](Bytes& s) { s[14] = 0x80; s[15] = 0x60; }, true},
        {"SDT descriptor length past its loop", &goodSdt, [](Bytes& s) { s[17] = 0x20; }, true},
        {"NIT network descriptors length lies", &goodNit, [](Bytes& s) { s[8] = 0xF0; s[9] = 0x50; }, true},
        {"NIT transport loop length lies", &goodNit, [](Bytes& s) { s[13] = 0x02; }, true},
        {"NIT section_length past 4093", &goodNit, [](Bytes& s) { s.resize(4094 + 3, 0); s[1] = 0xFF; s[2] = 0xFE; }, true},
        {"SDT section_length past 4093", &goodSdt, [](Bytes& s) { s.resize(4094 + 3, 0); s[1] = 0xFF; s[2] = 0xFE; }, true},
        {"PAT section_number past last_section_number", &goodPat, [](Bytes& s) { s[6] = 1; }, true},
        {"NIT section_number past last_section_number", &goodNit, [](Bytes& s) { s[6] = 3; s[7] = 2; }, true},
        {"CAT CA descriptor shorter than 4 bytes", &goodCat, [](Bytes& s) { s[9] = 2; }, true},
        {"CAT descriptor past the section", &goodCat, [](Bytes& s) { s[9] = 40; }, true},
        {"CAT wrong CRC", &goodCat, [](Bytes& s) { s[s.size() - 2] ^= 0x80; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so changes do not add up from case to case.
        Bytes s = *c.base;
        c.change(s);
        if (c.fixCrcAfter) fixCrc(s);
        // -7 is neither a version nor a stream id, so finding it again afterwards proves that a
        // refused parse wrote nothing.
        int32_t version = -7, tsid = -7;
        TPatInfo* pat = nullptr;
        TPmtInfo* pm = nullptr;
        TSdtInfo* sdtOut = nullptr;
        TNitInfo* nitOut = nullptr;
        TCatInfo* cat = nullptr;
        int result = -1;
        // The address of the base section picks the parser; whatever is not one of the first four
        // is the CAT.
        switch (c.base == &goodPat ? 0 : c.base == &goodPmt ? 1 : c.base == &goodSdt ? 2 : c.base == &goodNit ? 3 : 4) {
        case 0: result = ParsePAT(&version, s.data(), &pat, &tsid); break;
        case 1: result = ParsePMT(&version, s.data(), &pm); break;
        case 2: result = ParseSDT(&version, s.data(), &sdtOut); break;
        case 3: result = ParseNIT(&version, s.data(), &nitOut); break;
        default: result = ParseCAT(&version, s.data(), &cat); break;
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(version, -7) << c.what;
        EXPECT_EQ(tsid, -7) << c.what;
        // Each pointer started as null, so this also catches a parser that hands out a half-built
        // record.
        EXPECT_TRUE(!pat && !pm && !sdtOut && !nitOut && !cat) << c.what;
    }

    // The good sections themselves parse.
    int32_t v = 0, t = 0;
    // Without this, a parser that refused everything would pass all the cases above.
    TPatInfo* pat = nullptr;
    ASSERT_EQ(ParsePAT(&v, goodPat.data(), &pat, &t), 1);
    FreePatList(pat);
    TNitInfo* n = nullptr;
    ASSERT_EQ(ParseNIT(&v, goodNit.data(), &n), 1);
    FreeNit(n);
}

TEST(SectoraParse, NullArgumentsGiveZero) {
    int32_t v = 0, t = 0;
    TPatInfo* pat = nullptr;
    TPmtInfo* pm = nullptr;
    TSdtInfo* sd = nullptr;
    TNitInfo* ni = nullptr;
    TCatInfo* ca = nullptr;
    EXPECT_EQ(ParsePAT(&v, nullptr, &pat, &t), 0);
    EXPECT_EQ(ParsePMT(&v, nullptr, &pm), 0);
    EXPECT_EQ(ParseSDT(&v, nullptr, &sd), 0);
    EXPECT_EQ(ParseNIT(&v, nullptr, &ni), 0);
    EXPECT_EQ(ParseCAT(&v, nullptr, &ca), 0);
    // section_length 0 is below the 9 bytes that the rest of the header and the CRC need. The
    // buffer ends where that length says, so the parser has to refuse before reading further.
    const uint8_t empty[3] = {0x00, 0xB0, 0x00};
    EXPECT_EQ(ParsePAT(&v, empty, nullptr, &t), 0);
    // Every output is given this time, so the refusal comes from the section itself.
    EXPECT_EQ(ParsePAT(&v, empty, &pat, &t), 0);
}

TEST(SectoraParse, SdtOfTheOtherTransportStream) {
    TSdtInfo* table = sdt(2, 0x00A1, service(7, 0, 1, 4, 1, descriptors({{0x48, {1, 0, 1, 'A'}}})));
    Bytes other = builtSection([&](const uint8_t** o) { return CreateSDT(o, table, nullptr, 4); }, kSdtPid);
    // 0x46 is the table_id for the SDT of another transport stream. The CRC covers this byte and
    // is made anew for it.
    other[0] = 0x46;
    fixCrc(other);
    Bytes patched = other; // as the callers hand it over: table_id set to 0x42, CRC as sent
    patched[0] = 0x42;
    Bytes patchedAndBroken = patched;
    // The byte before the first service. After this change the CRC fits neither with table_id 0x42
    // nor with 0x46, so accepting the patched form must not mean skipping the check.
    patchedAndBroken[10] ^= 0x01;
    struct Case {
        const char* what;
        const Bytes* section;
        int result;
    };
    // The second case passes only if the parser, on seeing 0x42, also tries the CRC as if the byte
    // were 0x46.
    const Case cases[] = {
        {"sent as 0x46", &other, 1},
        {"sent as 0x46, parsed as 0x42", &patched, 1},
        {"sent as 0x46, parsed as 0x42, a byte changed", &patchedAndBroken, 0},
    };
    for (const Case& c : cases) {
        int32_t v = -1;
        TSdtInfo* parsed = nullptr;
        EXPECT_EQ(ParseSDT(&v, c.section->data(), &parsed), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(v, 4) << c.what;
            EXPECT_EQ(dump(parsed), dump(table)) << c.what;
        }
        // After a refusal parsed is still null, and the free call takes that as well.
        FreeSdt(parsed);
    }
    FreeSdt(table);
}

TEST(SectoraParse, NitAcceptsOtherNetworkTableId) {
    TNitInfo* ni = nit(5, nullptr, tsEntry(1, 2));
    Bytes s = builtSection([&](const uint8_t** o) { return CreateNIT(o, ni, nullptr, 1, 5); }, kNitPid);
    // 0x41 marks a NIT that describes another network; the builder itself writes the table for the
    // actual one.
    s[0] = 0x41;
    fixCrc(s);
    int32_t v = 0;
    TNitInfo* parsed = nullptr;
    ASSERT_EQ(ParseNIT(&v, s.data(), &parsed), 1);
    EXPECT_EQ(dump(parsed), dump(ni));
    FreeNit(parsed);
    FreeNit(ni);
}

// Callers rely on a section marked "next" (current_next_indicator 0) being
// taken as the current one.
TEST(SectoraParse, NextSectionsParseAsCurrent) {
    TPatInfo* patRec = patList({{1, 0x100}});
    TPmtInfo* pmtRec = pmt(1, 0x100, nullptr, stream(2, 0x101));
    TSdtInfo* sdtRec = sdt(1, 2, service(7, 0, 1, 4, 0));
    TNitInfo* nitRec = nit(5, nullptr, tsEntry(1, 2));
    TCatInfo* catRec = catList({{0x0B00, 0x100}});
    struct Case {
        const char* table;
        std::function<int(const uint8_t**)> build;
        unsigned pid;
        std::function<int(const uint8_t*)> parse;
    };
    // Each parse lambda frees what it got and returns the version, or -1 on refusal, so one
    // comparison with 3 checks both. The build lambdas refer to the records above, which must stay
    // alive until the loop ends.
    const Case cases[] = {
        {"PAT", [&](const uint8_t** o) { return CreatePAT(o, 0, patRec, 3, 1, 0x10); }, kPatPid,
         [](const uint8_t* s) { TPatInfo* r = nullptr; int32_t v, t; const int ok = ParsePAT(&v, s, &r, &t); FreePatList(r); return ok ? v : -1; }},
        {"PMT", [&](const uint8_t** o) { return CreatePMT(o, 0x100, 3, 0, pmtRec); }, 0x100,
         [](const uint8_t* s) { TPmtInfo* r = nullptr; int32_t v; const int ok = ParsePMT(&v, s, &r); FreePmt(r); return ok ? v : -1; }},
        {"SDT", [&](const uint8_t** o) { return CreateSDT(o, sdtRec, nullptr, 3); }, kSdtPid,
         [](const uint8_t* s) { TSdtInfo* r = nullptr; int32_t v; const int ok = ParseSDT(&v, s, &r); FreeSdt(r); return ok ? v : -1; }},
        {"NIT", [&](const uint8_t** o) { return CreateNIT(o, nitRec, nullptr, 3, 5); }, kNitPid,
         [](const uint8_t* s) { TNitInfo* r = nullptr; int32_t v; const int ok = ParseNIT(&v, s, &r); FreeNit(r); return ok ? v : -1; }},
        {"CAT", [&](const uint8_t** o) { return CreateCAT(o, catRec, 0, 3); }, kCatPid,
         [](const uint8_t* s) { TCatInfo* r = nullptr; int32_t v; const int ok = ParseCAT(&v, s, &r); FreeCatList(r); return ok ? v : -1; }},
    };
    for (const Case& c : cases) {
        Bytes s = builtSection(c.build, c.pid);
        // The next step writes to byte 5, which an empty section does not have.
        ASSERT_FALSE(s.empty()) << c.table;
        // Clears only the lowest bit, current_next_indicator: with version 3 the byte goes from
        // 0xC7 to 0xC6. The CRC is then redone, so that this bit alone is tested.
        s[5] &= 0xFE;
        fixCrc(s);
        EXPECT_EQ(c.parse(s.data()), 3) << c.table;
    }
    FreePatList(patRec);
    FreePmt(pmtRec);
    FreeSdt(sdtRec);
    FreeNit(nitRec);
    FreeCatList(catRec);
}

} // namespace
