#include "common/Crc32Mpeg2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Update = uint32_t (*)(uint32_t, const uint8_t*, std::size_t);

// The definition itself, one bit at a time.
uint32_t bitwise(uint32_t crc, const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

struct Engine {
    const char* name;
    Update update;
};

const Engine kEngines[] = {{"project", hd::Crc32Mpeg2Update},
                           {"portable", hd::Crc32Mpeg2UpdatePortable}};

std::vector<uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
}

TEST(Crc32Mpeg2, KnownVectors) {
    struct Case { const char* text; uint32_t crc; };
    const Case cases[] = {{"123456789", 0x0376E6E7u}, // the catalogued check value
                          {"abc", 0x9B73448Cu},
                          {"", 0xFFFFFFFFu}};
    for (const Engine& e : kEngines)
        for (const Case& c : cases)
            EXPECT_EQ(e.update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)),
                      c.crc)
                << e.name << " \"" << c.text << "\"";
    EXPECT_EQ(hd::Crc32Mpeg2(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32Mpeg2, SectionFollowedByItsCrcGivesZero) {
    // An empty CAT section: 01 B0 09 FF FF C1 00 00 and its CRC.
    std::vector<uint8_t> s = {0x01, 0xB0, 0x09, 0xFF, 0xFF, 0xC1, 0x00, 0x00};
    const uint32_t crc = hd::Crc32Mpeg2(s.data(), s.size());
    EXPECT_EQ(crc, 0xD66DA242u);
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    EXPECT_EQ(hd::Crc32Mpeg2(s.data(), s.size()), 0u);
}

// Every length from 0 to 4096 at every start alignment of a word: the folding
// and sliced loops have head, body and tail paths that only some lengths and
// offsets reach.
TEST(Crc32Mpeg2, MatchesTheBitwiseDefinitionOnEveryLengthAndAlignment) {
    const std::vector<uint8_t> bytes = randomBytes(4096 + 64, 1);
    for (const Engine& e : kEngines)
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const uint8_t* p = bytes.data() + offset;
            uint32_t want = 0xFFFFFFFFu; // the definition over the first n bytes
            for (std::size_t n = 0; n <= 4096; want = bitwise(want, p + n, 1), ++n)
                ASSERT_EQ(e.update(0xFFFFFFFFu, p, n), want) << e.name << " offset " << offset << " length " << n;
        }
}

// A running CRC split anywhere, with any start value, gives the same as in
// one run: the section library continues a CRC over a changed table_id.
TEST(Crc32Mpeg2, RunningCrcContinuesAcrossRandomSplits) {
    std::mt19937 rng(7);
    for (const Engine& e : kEngines)
        for (int round = 0; round < 300; ++round) {
            const std::size_t n = rng() % 4097;
            const std::vector<uint8_t> bytes = randomBytes(n, unsigned(round) + 100);
            const std::size_t cut = n ? rng() % (n + 1) : 0;
            const uint32_t start = rng();
            const uint32_t want = bitwise(start, bytes.data(), n);
            const uint32_t head = e.update(start, bytes.data(), cut);
            ASSERT_EQ(e.update(head, bytes.data() + cut, n - cut), want)
                << e.name << " length " << n << " cut " << cut;
        }
}

TEST(Crc32Mpeg2, LargeBufferMatchesThePortableTables) {
    const std::vector<uint8_t> bytes = randomBytes(1 << 20, 3);
    EXPECT_EQ(hd::Crc32Mpeg2(bytes.data(), bytes.size()),
              hd::Crc32Mpeg2UpdatePortable(0xFFFFFFFFu, bytes.data(), bytes.size()))
        << hd::Crc32Mpeg2Engine();
}

} // namespace
