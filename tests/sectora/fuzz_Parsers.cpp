// Bounded random-input run of every parser: random sections and valid ones
// with a few bytes changed, with and without a right CRC. Fixed seed, so a
// failure repeats.
#include "tests/sectora/ParserFuzzing.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace fixtures;

namespace {

Bytes built(std::function<int(const uint8_t**)> build, unsigned pid) {
    const uint8_t* bytes = nullptr;
    const int count = build(&bytes);
    return sectionFromPackets(bytes, count, pid);
}

std::vector<Bytes> seedSections() {
    std::vector<Bytes> seeds;

    TPatInfo* pat = patList({{0, 0x10}, {1, 0x100}, {2, 0x200}});
    seeds.push_back(built([&](const uint8_t** o) { return CreatePAT(o, 0, pat, 3, 7, 0x10); }, kPatPid));
    FreePatList(pat);

    TPmtInfo* p = pmt(1, 0x100, descriptors({{9, {0x0B, 0, 0xE1, 0}}}),
                      stream(2, 0x101, descriptors({{0x0A, {'e', 'n', 'g', 0}}, {0x52, {1}}}),
                             stream(4, 0x102, descriptors({{0x0A, {'c', 'h', 'i', 0}}}))));
    seeds.push_back(built([&](const uint8_t** o) { return CreatePMT(o, 0x100, 1, 0, p); }, 0x100));
    FreePmt(p);

    TSdtInfo* s = sdt(1, 0xA1, service(1, 1, 0, 4, 0, descriptors({{0x48, {1, 2, 'V', 'Q', 2, 'T', 'V'}}}),
                                       service(2, 0, 1, 1, 1, nullptr)));
    seeds.push_back(built([&](const uint8_t** o) { return CreateSDT(o, s, nullptr, 2); }, kSdtPid));
    FreeSdt(s);

    TNitInfo* n = nit(0xA1, descriptors({{0x40, {'N', 'e', 't'}}}),
                      tsEntry(1, 0xA1, descriptors({{0x41, {0, 1, 1, 0, 2, 1}}, {0x83, {0, 1, 0xFC, 5}}}),
                              tsEntry(2, 0xA1, nullptr)));
    seeds.push_back(built([&](const uint8_t** o) { return CreateNIT(o, n, nullptr, 4, 0xA1); }, kNitPid));
    FreeNit(n);

    TCatInfo* c = catList({{0x0B00, 0x100}, {0x0B01, 0x101}}, {1, 2, 3});
    seeds.push_back(built([&](const uint8_t** o) { return CreateCAT(o, c, 0, 5); }, kCatPid));
    FreeCatList(c);
    return seeds;
}

TEST(SectoraFuzz, RandomAndMutatedSectionsNeverCrash) {
    std::mt19937 rng(20261213);
    auto below = [&](unsigned n) { return unsigned(rng() % n); };
    const std::vector<Bytes> seeds = seedSections();
    for (const Bytes& seed : seeds) ASSERT_FALSE(seed.empty());
    static const uint8_t kTableIds[] = {0x00, 0x01, 0x02, 0x40, 0x41, 0x42, 0x46, 0x70};

    ParseCounts counts;
    // Mutated valid sections.
    for (int round = 0; round < 30000; ++round) {
        Bytes s = seeds[below(unsigned(seeds.size()))];
        const unsigned changes = 1 + below(4);
        for (unsigned k = 0; k < changes; ++k) {
            switch (below(4)) {
            case 0: s[below(unsigned(s.size()))] = uint8_t(rng()); break;
            case 1: s[below(unsigned(s.size()))] ^= uint8_t(1u << below(8)); break;
            case 2: // a length byte of a loop or descriptor
                s[3 + below(unsigned(s.size() - 3))] = uint8_t(below(2) ? below(8) : rng());
                break;
            default: // the section grows or shrinks and says so
                if (below(2) && s.size() > 8) s.resize(s.size() - 1 - below(4));
                else s.insert(s.begin() + 8 + below(unsigned(s.size() - 8)), uint8_t(rng()));
                s[1] = uint8_t((s[1] & 0xF0) | (((s.size() - 3) >> 8) & 0x0F));
                s[2] = uint8_t((s.size() - 3) & 0xFF);
                break;
            }
        }
        parseAll(s.data(), s.size(), below(10) < 8, counts);
    }
    // Random sections, mostly with a length that matches and a right CRC.
    for (int round = 0; round < 15000; ++round) {
        Bytes s(below(8) ? below(300) : below(4200));
        for (auto& b : s) b = uint8_t(rng());
        if (s.size() >= 3) {
            s[0] = kTableIds[below(sizeof kTableIds)];
            if (below(10) < 8) {
                s[1] = uint8_t((s[1] & 0xF0) | (((s.size() - 3) >> 8) & 0x0F));
                s[2] = uint8_t((s.size() - 3) & 0xFF);
            }
        }
        parseAll(s.data(), s.size(), below(10) < 7, counts);
    }

    // The mutations reach the success path of every parser, and whatever
    // parses builds again to the same records.
    for (int i = 0; i < 5; ++i) EXPECT_GT(counts.parsed[i], 100) << "parser " << i;
    EXPECT_EQ(counts.rebuildMismatches, 0);
}

} // namespace
